// Every command of the frame's and the timeline's menus sent to a frame with a project of audio and
// video tracks and selected events: none answers "not implemented" but those still to be built.
#include "timeline_tools_fixture.h"

#include "include/event.h"
#include "include/track.h"
#include "media/media.h"
#include "include/prefs.h"
#include "model/event.h"
#include "model/project.h"
#include "model/track.h"
#include "nkerror.h"
#include "framework/keymap.h"
#include "resources/command_ids.h"
#include "timeline/inplace_edit.h"
#include "resources/editing_res.h"
#include "resources/frame_res.h"
#include "shell/current_project.h"
#include "shell/shell.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/frame_help.h"
#include "model/app_state.h"
#include "transport/transport.h"
#include "tracks/record_arm.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

void CollectIds(HMENU menu, std::set<UINT>& ids)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectIds(sub, ids);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id != 0 && id != static_cast<UINT>(-1))
            ids.insert(id);
    }
}

// A modal dialog or message loop a command opens is cancelled from another thread, as a user
// pressing Escape would.
class CDismisser {
public:
    CDismisser(DWORD uiThread, HWND frame) : ui_(uiThread), frame_(frame), thread_([this] { Run(); }) {}
    ~CDismisser()
    {
        stop_ = true;
        thread_.join();
    }

private:
    static BOOL CALLBACK Visit(HWND w, LPARAM self)
    {
        auto* me = reinterpret_cast<CDismisser*>(self);
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (GetWindowThreadProcessId(w, nullptr) != me->ui_ || !IsWindowVisible(w))
            return TRUE;
        // A dialog, or any window that holds its owner or the frame disabled as a modal loop does.
        const HWND owner = GetWindow(w, GW_OWNER);
        if (w != me->frame_ && (wcscmp(cls, L"#32770") == 0 || (owner && !IsWindowEnabled(owner)) ||
                                !IsWindowEnabled(me->frame_))) {
            PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
            PostMessageW(w, WM_CLOSE, 0, 0);
        } else if (wcscmp(cls, L"#32768") == 0) {
            PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
        }
        return TRUE;
    }
    void Run()
    {
        while (!stop_) {
            EnumWindows(Visit, reinterpret_cast<LPARAM>(this));
            Sleep(40);
        }
    }
    DWORD ui_;
    HWND frame_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The commands that replace the project or take its tracks and media away go last, so that the
// rest find its tracks and events.
const std::set<UINT> kReplaceProject = {ID_FILE_NEW, ID_FILE_NEW_QUICK, ID_FILE_CLOSE, ID_EDIT_DELETE_TRACKS,
                                        ID_TOOLS_CLEAN_MEDIA_POOL};

// Commands that end the run or crash it on purpose.
const std::set<UINT> kSkipped = {ID_FILE_EXIT, ID_HELP_DEBUG_EXCEPTION_TEST};

class CommandSweep : public TimelineTools {
protected:
    void SetUp() override
    {
        // The commands flip switches that outlive the test: what they were comes back after it.
        savedPrefs_ = g_Prefs;
        bypassed_ = App_IsAudioFxBypassed();
        TimelineTools::SetUp();
        tTRACK* video = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, -1, L"Picture"));
        tEVENT* v = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&v, project_, video, 3 * kSecond, 2 * kSecond));
        Flush();
        TrackView_DeselectAllEvents(View());
        for (tEVENT* e : {a_, c_, v})
            TrackView_SelectEvent(View(), e);
        TrackView_CommitEventSelection(View());
        (void)TrackView_SetCursor(View(), 3 * kSecond, 0);
        SetFocus(g_MainFrame->timelineWindow);
        Flush();
    }
    void TearDown() override
    {
        Transport_StopAll(1, 1);
        PumpUntil([] { return !IsJobRunning(); });
        // A new project took the place of the fixture's, which went with it.
        if (g_CurrentProject != project_)
            project_ = g_CurrentProject;
        TimelineTools::TearDown();
        g_Prefs = savedPrefs_;
        if (App_IsAudioFxBypassed() != bypassed_)
            App_ToggleAudioFxBypass();
        g_AppFlags = 0;
    }
    // What the commands before may have moved: every event selected, the first track and the
    // timeline focused, so that each command finds what it acts on.
    void Restore(bool selectEvents)
    {
        if (!IsWindow(frame_) || !View() || View()->project != g_CurrentProject || !g_CurrentProject)
            return;
        if (g_MainFrame && g_MainFrame->timelineWindow)
            SetFocus(g_MainFrame->timelineWindow);
        tNKLIST* tracks = Project_GetTracks(g_CurrentProject);
        if (!tracks || tracks->nCount == 0)
            return;
        TrackView_DeselectAllEvents(View());
        for (int t = 0; selectEvents && t < tracks->nCount; ++t) {
            tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
            for (int k = 0; k < Track_GetEventCount(track); ++k)
                TrackView_SelectEvent(View(), Track_Events(track)[k]);
        }
        TrackView_CommitEventSelection(View());
        if (View()->mainExt)
            View()->mainExt->focusTrack = 0;
        if (g_MainFrame && g_MainFrame->timelineWindow)
            SetFocus(g_MainFrame->timelineWindow);
    }
    // Every command of the frame's menus and of the timeline's, and those only a key reaches (every
    // name of the keyboard file's global and timeline tables), each sent to the frame with what the
    // project holds restored before it: the commands that answered "not implemented".
    std::vector<UINT> Sweep(bool selectEvents)
    {
        std::set<UINT> ids;
        for (UINT menuId : {IDM_MAINMENU, IDM_TIMELINE_POPUPS}) {
            HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(menuId));
            EXPECT_NE(nullptr, menu) << menuId;
            CollectIds(menu, ids);
            DestroyMenu(menu);
        }
        EXPECT_GT(ids.size(), 200u);
        for (int context : {KEYCTX_GLOBAL, KEYCTX_TRACKVIEW}) {
            int count = 0;
            const tKEYCOMMANDNAME* names = KeyMap_GetCommandNames(context, &count);
            for (int i = 0; names && i < count; ++i)
                ids.insert(names[i].command);
        }
        // The commands that replace the project go last, so that the rest find its tracks and events.
        std::vector<UINT> order;
        for (UINT id : ids)
            if (!kReplaceProject.count(id))
                order.push_back(id);
        for (UINT id : ids)
            if (kReplaceProject.count(id))
                order.push_back(id);
        std::vector<UINT> unbuilt;
        CDismisser dismisser(GetCurrentThreadId(), frame_);
        // An edit in place is cancelled as Esc would.
        const auto savedEdit = g_InPlaceEditHook;
        g_InPlaceEditHook = [](const RECT*, wchar_t*, int) { return false; };
        for (UINT id : order) {
            // Names each command before it goes, to find one that hangs.
            if (getenv("TOVIN_SWEEP_TRACE"))
                fprintf(stderr, "command %u\n", id);
            if (kSkipped.count(id))
                continue;
            Restore(selectEvents);
            s_Boxes.clear();
            SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            Pump(5);
            // What's This? waits for a click; Esc ends it before the next command.
            if (id == ID_HELP_WHATS_THIS) {
                EXPECT_TRUE(HelpMode_IsOn(g_MainFrame));
                SendMessageW(frame_, WM_KEYDOWN, VK_ESCAPE, 0);
                EXPECT_FALSE(HelpMode_IsOn(g_MainFrame));
            }
            for (const tBOXRECORD& box : s_Boxes)
                if (box.result == NK_E_NOTIMPL) {
                    unbuilt.push_back(id);
                    break;
                }
            Transport_StopAll(1, 1);
            // The frame may have been closed by a command; the rest have nothing to go to.
            if (!IsWindow(frame_))
                break;
        }
        g_InPlaceEditHook = savedEdit;
        return unbuilt;
    }
    static std::string List(const std::vector<UINT>& ids)
    {
        std::string list;
        for (UINT id : ids)
            list += std::to_string(id) + " ";
        return list;
    }
    // The fixture's project replaced by a new one, current on the timeline.
    tPROJECT* ReplaceProject()
    {
        tPROJECT* fresh = Project_Create();
        EXPECT_NE(nullptr, fresh);
        App_SetCurrentProject(fresh);
        Flush();
        Project_Destroy(project_);
        project_ = fresh;
        return fresh;
    }
    tPREFS savedPrefs_ = {};
    bool bypassed_ = false;
};


TEST_F(CommandSweep, NoMenuCommandAnswersNotImplemented)
{
    const std::vector<UINT> unbuilt = Sweep(true);
    EXPECT_TRUE(unbuilt.empty()) << unbuilt.size() << " commands answer not implemented: " << List(unbuilt);
}

// A command whose event, track or selection is missing does nothing, or says what to select; none
// answers "not supported", with nothing in the project or with nothing selected.
TEST_F(CommandSweep, NoCommandAnswersNotSupportedInAnEmptyProject)
{
    ReplaceProject();
    ASSERT_EQ(0, Project_GetTracks(g_CurrentProject)->nCount);
    const std::vector<UINT> unbuilt = Sweep(false);
    EXPECT_TRUE(unbuilt.empty()) << unbuilt.size() << " commands answer not supported: " << List(unbuilt);
}

TEST_F(CommandSweep, NoCommandAnswersNotSupportedWithOneTrackAndOneEventUnselected)
{
    tPROJECT* p = ReplaceProject();
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_VIDEO, -1, L"Picture"));
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, p, track, kSecond, 2 * kSecond));
    Project_UpdateLength(p, 1, 0);
    Flush();
    TrackView_DeselectAllEvents(View());
    TrackView_CommitEventSelection(View());
    // Tools > Event Pan/Crop with no event selected, as the menu would have it greyed.
    s_Boxes.clear();
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_VIDEO_VIDEO_EVENT_PAN_CROP, 0);
    Pump();
    EXPECT_TRUE(s_Boxes.empty()) << "box " << std::hex << (s_Boxes.empty() ? 0 : s_Boxes[0].result);
    const std::vector<UINT> unbuilt = Sweep(false);
    EXPECT_TRUE(unbuilt.empty()) << unbuilt.size() << " commands answer not supported: " << List(unbuilt);
}

// Commands that come right after a new project, before the change flush binds it to the timeline,
// find the timeline on the new project: the old project's selected events are gone with it.
TEST_F(CommandSweep, ACommandRightAfterANewProjectActsOnTheNewOne)
{
    ASSERT_GT(View()->selectedEvents->nCount, 0);
    SendMessageW(frame_, WM_COMMAND, ID_FILE_NEW_QUICK, 0);
    ASSERT_NE(project_, g_CurrentProject);
    for (UINT id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_DELETE, ID_EDIT_SPLIT})
        SendMessageW(frame_, WM_COMMAND, id, 0);
    EXPECT_EQ(g_CurrentProject, View()->project);
    EXPECT_EQ(0, View()->selectedEvents->nCount);
    EXPECT_EQ(0, Project_GetTracks(g_CurrentProject)->nCount);
}

// Stopping everything (as the Preferences command does) before the timeline rebinds reads nothing
// of the project just replaced, which may be gone.
TEST_F(CommandSweep, StoppingEverythingRightAfterANewProjectLeavesTheReplacedOneAlone)
{
    tNKLIST* tracks = Project_GetTracks(project_);
    ASSERT_GT(tracks->nCount, 0);
    for (int i = 0; i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (t->nType == TRACKTYPE_AUDIO)
            t->dwFlags |= TRKF_ARMED;
    }
    SendMessageW(frame_, WM_COMMAND, ID_FILE_NEW_QUICK, 0);
    ASSERT_NE(project_, g_CurrentProject);
    if (View()->project != g_CurrentProject) {
        EXPECT_EQ(nullptr, TrackView_LiveProject(View())) << "the replaced project is not handed out";
    }
    EXPECT_EQ(NK_S_OK, Transport_StopAll(1, 0));
    EXPECT_EQ(0, TrackList_UpdateInputMeters(View(), 0));
    Flush();
    EXPECT_EQ(g_CurrentProject, TrackView_LiveProject(View()));
}

} // namespace
