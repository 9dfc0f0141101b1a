// The keys the frame's menus show, pressed as a user presses them: each key message goes through the
// main loop's key handling to the window with the focus (the timeline), and the command the menu item
// names is carried out, the edits as one undo step each. And the View commands of the tool windows
// sent as keys: a window open on a tab behind another comes to the front.
#include "timeline_tools_fixture.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/keymap.h"
#include "include/track.h"
#include "model/app_state.h"
#include "resources/command_ids.h"
#include "shell/app_loop.h"
#include "shell/frame_help.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/dispatch.h"
#include "shell/dispatch_unbuilt.h"
#include "model/markers.h"

namespace {

// A dialog or modal loop a key opens is cancelled from another thread, as Esc would.
class CCanceller {
public:
    CCanceller(DWORD uiThread, HWND frame) : ui_(uiThread), frame_(frame), thread_([this] { Run(); }) {}
    ~CCanceller()
    {
        stop_ = true;
        thread_.join();
    }

private:
    static BOOL CALLBACK Visit(HWND w, LPARAM self)
    {
        auto* me = reinterpret_cast<CCanceller*>(self);
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (GetWindowThreadProcessId(w, nullptr) != me->ui_ || !IsWindowVisible(w))
            return TRUE;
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

// A menu item that shows a key: its command, its text, and the keys it names.
struct tSHOWNKEY {
    UINT command;
    std::wstring text;
    tKEYBINDING keys;
};

std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s += c == KEYMAP_TEXTSEP ? '\t' : static_cast<char>(c < 128 ? c : '?');
    return s;
}

void CollectShownKeys(HMENU menu, std::vector<tSHOWNKEY>& out)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectShownKeys(sub, out);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        wchar_t text[256] = L"";
        if (id == 0 || id == static_cast<UINT>(-1) || !GetMenuStringW(menu, i, text, 256, MF_BYPOSITION))
            continue;
        const wchar_t* sep = wcschr(text, KEYMAP_TEXTSEP);
        if (!sep)
            sep = wcschr(text, L'\t');
        if (!sep || !sep[1])
            continue;
        tSHOWNKEY shown = {id, text, {}};
        const wchar_t* end = nullptr;
        if (!KeyMap_ParseCombination(sep + 1, &shown.keys, &end)) {
            // A punctuation key is shown as its character: the modifiers, then the key that types it.
            std::wstring rest = sep + 1;
            for (auto [name, bit] : {std::pair<const wchar_t*, uint16_t>{L"Ctrl+", KBF_CTRL}, {L"Shift+", KBF_SHIFT},
                                     {L"Alt+", KBF_ALT}})
                for (size_t at; (at = rest.find(name)) != std::wstring::npos;) {
                    rest.erase(at, wcslen(name));
                    shown.keys.flags |= bit;
                }
            const SHORT vk = rest.size() == 1 ? VkKeyScanW(rest[0]) : -1;
            EXPECT_NE(-1, vk) << "unreadable key text: " << Narrow(sep + 1);
            if (vk == -1)
                continue;
            shown.keys.key = static_cast<uint16_t>(vk & 0xFF);
            end = nullptr;
        }
        tKEYBINDING second = {};
        if (end && *end && KeyMap_ParseCombination(end, &second, nullptr))
            shown.keys.secondKey = second.key;
        out.push_back(shown);
    }
}


std::vector<std::pair<int, int>> s_Ran;

void Watch(int command, int where)
{
    s_Ran.push_back({command, where});
}

const int64_t S = kSecond;

class MenuKeys : public TimelineTools {
protected:
    void SetUp() override
    {
        savedPrefs_ = g_Prefs;
        bypassed_ = App_IsAudioFxBypassed();
        TimelineTools::SetUp();
        tTRACK* video = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, -1, L"Picture"));
        tEVENT* v = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&v, project_, video, 3 * S, 2 * S));
        Flush();
        KeyMap_SetCommandWatcher(Watch);
        // An edit in place (the name of a new marker) is cancelled as Esc would.
        savedEdit_ = g_InPlaceEditHook;
        g_InPlaceEditHook = [](const RECT*, wchar_t*, int) { return false; };
    }
    void TearDown() override
    {
        g_InPlaceEditHook = savedEdit_;
        KeyMap_SetCommandWatcher(nullptr);
        SetKeys(false, false, false);
        Transport_StopAll(1, 1);
        PumpUntil([] { return !IsJobRunning(); });
        if (g_CurrentProject != project_)
            project_ = g_CurrentProject;
        TimelineTools::TearDown();
        g_Prefs = savedPrefs_;
        if (App_IsAudioFxBypassed() != bypassed_)
            App_ToggleAudioFxBypass();
        g_AppFlags = 0;
    }
    // Every event selected, a time selection of 3-5 s, the first track and the timeline focused.
    void Restore()
    {
        if (!IsWindow(frame_) || !View() || !g_CurrentProject || View()->project != g_CurrentProject)
            return;
        if (HelpMode_IsOn(g_MainFrame))
            SendMessageW(frame_, WM_KEYDOWN, VK_ESCAPE, 0);
        tNKLIST* tracks = Project_GetTracks(g_CurrentProject);
        TrackView_DeselectAllEvents(View());
        for (int t = 0; tracks && t < tracks->nCount; ++t) {
            tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
            for (int k = 0; k < Track_GetEventCount(track); ++k)
                TrackView_SelectEvent(View(), Track_Events(track)[k]);
        }
        TrackView_CommitEventSelection(View());
        if (View()->mainExt)
            View()->mainExt->focusTrack = 0;
        View()->focusPane = TVP_TRACKAREA;
        TrackView_SetSelectionEx(View(), 3 * S, 2 * S, TVSEL_JUMP);
        SetFocus(g_MainFrame->timelineWindow);
        MainFrame_SetFocusSlot(g_MainFrame, SLOT_TRACKVIEW);
    }
    // The keys pressed as the main loop receives them: a key-down to the window with the focus, the
    // modifiers held (Alt makes it a system key), then the chord's second key.
    void PressKeys(const tKEYBINDING& keys)
    {
        const bool ctrl = (keys.flags & KBF_CTRL) != 0, shift = (keys.flags & KBF_SHIFT) != 0,
                   alt = (keys.flags & KBF_ALT) != 0;
        SetKeys(ctrl, shift, alt);
        for (int k : {static_cast<int>(keys.key), static_cast<int>(keys.secondKey)}) {
            if (!k)
                break;
            MSG msg = {};
            msg.hwnd = GetFocus();
            msg.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
            msg.wParam = static_cast<WPARAM>(k);
            msg.lParam = 1 | (alt ? (1 << 29) : 0);
            App_ProcessMessage(&msg);
        }
        SetKeys(false, false, false);
        Pump(5);
    }
    void Press(int vk, bool ctrl = false, bool shift = false, bool alt = false, bool repeat = false)
    {
        SetKeys(ctrl, shift, alt);
        SendMessageW(View()->hwnd, WM_KEYDOWN, vk, repeat ? (1 | (1 << 30)) : 1);
        SetKeys(false, false, false);
        Flush();
    }
    uint32_t UndoCount()
    {
        tPROJECT* p = g_CurrentProject;
        return p ? UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(p))) : 0;
    }

    tPREFS savedPrefs_ = {};
    bool bypassed_ = false;
    decltype(g_InPlaceEditHook) savedEdit_ = nullptr;
};

// Commands that replace the project go last; the rest find its tracks and events.
const std::set<UINT> kReplaceProject = {ID_FILE_NEW, ID_FILE_NEW_QUICK, ID_FILE_OPEN, ID_FILE_CLOSE};

// The edits whose key makes one undo step with the state each key starts from.
const std::set<UINT> kOneUndoStep = {ID_INSERT_MARKER, ID_INSERT_REGION, ID_INSERT_AUDIO_CD_TRACK_REGION,
                                     ID_INSERT_AUDIO_TRACK, ID_INSERT_VIDEO_TRACK};

TEST_F(MenuKeys, EveryKeyAMenuShowsReachesItsCommand)
{
    HMENU menu = GetMenu(frame_);
    ASSERT_NE(nullptr, menu);
    std::vector<tSHOWNKEY> shown;
    CollectShownKeys(menu, shown);
    ASSERT_GT(shown.size(), 40u);
    std::set<UINT> ids;
    for (const tSHOWNKEY& k : shown)
        ids.insert(k.command);
    for (UINT id : {ID_INSERT_MARKER, ID_INSERT_REGION, ID_INSERT_AUDIO_CD_TRACK_REGION})
        EXPECT_TRUE(ids.count(id)) << id << " shows no key";
    std::vector<tSHOWNKEY> order;
    for (const tSHOWNKEY& k : shown)
        if (!kReplaceProject.count(k.command))
            order.push_back(k);
    for (const tSHOWNKEY& k : shown)
        if (kReplaceProject.count(k.command))
            order.push_back(k);
    CCanceller canceller(GetCurrentThreadId(), frame_);
    for (const tSHOWNKEY& k : order) {
        if (!IsWindow(frame_))
            break;
        Restore();
        const uint32_t undo = UndoCount();
        s_Ran.clear();
        PressKeys(k.keys);
        bool reached = false;
        for (const auto& r : s_Ran)
            reached = reached || r.first == static_cast<int>(k.command);
        EXPECT_TRUE(reached) << Narrow(k.text) << ": the key did not reach command " << k.command;
        if (kOneUndoStep.count(k.command)) {
            EXPECT_EQ(undo + 1, UndoCount()) << Narrow(k.text) << ": one undo step";
        }
        Transport_StopAll(1, 1);
        PumpUntil([] { return !IsJobRunning(); });
    }
}

// M, R and N on the timeline: a marker at the cursor, a region and a CD track of the selection; a
// held key inserts once.
TEST_F(MenuKeys, MarkerRegionAndCdTrackKeysInsertOnTheTimeline)
{
    CCanceller canceller(GetCurrentThreadId(), frame_);
    Restore();
    const int markers = Project_GetMarkers(project_)->nCount;
    const uint32_t undo = UndoCount();
    Press('M');
    EXPECT_EQ(markers + 1, Project_GetMarkers(project_)->nCount);
    EXPECT_EQ(undo + 1, UndoCount());
    Press('M', false, false, false, true);
    EXPECT_EQ(markers + 1, Project_GetMarkers(project_)->nCount) << "a repeat inserts nothing";
    Press('R');
    EXPECT_EQ(undo + 2, UndoCount()) << "the region";
    Press('N');
    EXPECT_EQ(undo + 3, UndoCount()) << "the CD track";
}

struct tTABCASE {
    UINT command;
    uint32_t slot;
    const char* what;
    bool tabbedWithExplorer;   // the frame's first layout docks it on the Explorer's tabs
};

// The tool window's column in its bar and whether it is the one the column shows.
bool ShownInColumn(tDOCKITEM* item)
{
    if (!item || !item->bar)
        return false;
    for (int c = 0; c < DockBar_GetColumnCount(item->bar); ++c)
        if (DockBar_GetShownItem(item->bar, c) == item)
            return true;
    return false;
}

bool SameColumn(tDOCKITEM* a, tDOCKITEM* b)
{
    if (!a || !b || a->bar != b->bar || !a->bar)
        return false;
    for (int c = 0; c < DockBar_GetColumnCount(a->bar); ++c) {
        tDOCKITEM* items[32] = {};
        const int n = DockBar_GetColumnItems(a->bar, c, items, 32);
        bool hasA = false, hasB = false;
        for (int i = 0; i < n; ++i) {
            hasA = hasA || items[i] == a;
            hasB = hasB || items[i] == b;
        }
        if (hasA && hasB)
            return true;
    }
    return false;
}

TEST_F(MenuKeys, AToolWindowsViewKeyBringsItsTabInFrontOfTheExplorer)
{
    const tTABCASE cases[] = {
        {ID_VIEW_TRANSITIONS, SLOT_TRANSITIONS, "Transitions", true},
        {ID_VIEW_VIDEO_FX, SLOT_VIDEOFXBROWSER, "Video FX", true},
        {ID_VIEW_MEDIA_GENERATORS, SLOT_MEDIAGEN, "Media Generators", true},
        {ID_VIEW_MEDIA_POOL, SLOT_MEDIAPOOL, "Media Pool", true},
        {ID_VIEW_TRIMMER, SLOT_TRIMMER, "Trimmer", true},
        {ID_VIEW_MIXER, SLOT_MIXER, "Mixer", false},
        {ID_VIEW_VIDEO_PREVIEW, SLOT_VIDEOPREVIEW, "Video Preview", false},
        {ID_VIEW_EDIT_DETAILS, SLOT_EDITDETAILS, "Edit Details", false},
        {ID_VIEW_VIDEO_SCOPES, SLOT_SCOPES, "Video Scopes", false},
    };
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_EXPLORER, CMDKIND_ACCELERATOR), 0);
    Pump();
    tDOCKITEM* explorer = MainFrame_FindDockItemBySlot(SLOT_EXPLORER);
    ASSERT_NE(nullptr, explorer);
    for (const tTABCASE& c : cases) {
        SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(c.command, CMDKIND_ACCELERATOR), 0);
        Pump();
        tDOCKITEM* item = MainFrame_FindDockItemBySlot(c.slot);
        ASSERT_NE(nullptr, item) << c.what;
        if (!SameColumn(item, explorer)) {
            EXPECT_FALSE(c.tabbedWithExplorer) << c.what << " opened outside the Explorer's tabs";
            continue;
        }
        // The Explorer's tab in front, the window behind it.
        SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_EXPLORER, CMDKIND_ACCELERATOR), 0);
        Pump();
        ASSERT_TRUE(ShownInColumn(explorer)) << c.what;
        ASSERT_FALSE(ShownInColumn(item)) << c.what;
        SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(c.command, CMDKIND_ACCELERATOR), 0);
        Pump();
        EXPECT_TRUE(ShownInColumn(item)) << c.what << " stays behind the Explorer";
        EXPECT_FALSE(ShownInColumn(explorer)) << c.what;
        EXPECT_NE(nullptr, MainFrame_FindDockItemBySlot(c.slot)) << c.what << " is still open";
    }
}

} // namespace
