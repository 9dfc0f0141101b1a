// Event effects through the frame: Tools > Apply Non-Real-Time Event FX runs the Plug-In Chooser on
// the empty chain, then the take chain dialog (the chain window's take form) opens on it; a slider
// sets the effect, OK renders a new take that plays what the effect played live, and one Undo puts
// the old take and the event's settings back. The dialog previews the event through the chain it
// edits. Open Copy in Audio Editor renders a plain copy and hands it to the sound editor.
#include "frame/frame_fixture.h"

#include <windows.h>
#include <commctrl.h>

#include <stdlib.h>

#include <stdio.h>
#include <string>
#include <vector>

#include "audio/bus/bus_engine.h"
#include "editing/fx_drop.h"
#include "editing/tools.h"
#include "media/open_list.h"
#include "model/project.h"
#include "persist/undo_buffer.h"
#include "plugins/chooser/plugin_drag.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkplugin.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/chooser_driver.h"
#include "plugins/fxchain/fx_chain.h"
#include "render/event_fx.h"
#include "render/event_fx_graph.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "resources/command_ids.h"
#include "resources/render_res.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/mainframe_glue.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "transport/transport.h"

using fixtures::RenderManager;
using fixtures::FirstEvent;
using fixtures::MaxDifference16;
using fixtures::RenderProject;

namespace {

const int64_t kSecond = 10000000;


std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

std::wstring ReadAll(const std::wstring& path)
{
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return L"";
    std::wstring text;
    wchar_t line[1024];
    while (fgetws(line, 1024, f))
        text += line;
    fclose(f);
    return text;
}

// What the dialog showed, and the steps the test takes in it.
struct tSEEN {
    std::wstring title;
    HWND dialog = nullptr;
    bool chose = false;
    bool applied = false;
    int listed = -1;
} g_Seen;

// The plug-ins the dialog's strip shows.
int Tabs(HWND dlg)
{
    return static_cast<int>(SendMessageW(GetDlgItem(dlg, IDC_FXWND_STRIP), TCM_GETITEMCOUNT, 0, 0));
}

void OnDialog(HWND dlg, CEventFxGraph*)
{
    wchar_t text[300] = L"";
    GetWindowTextW(dlg, text, 300);
    g_Seen.title = text;
    g_Seen.dialog = dlg;
}

plugintest::tSCRIPT g_Chooser;

// Once the chooser has added the gain: the gain's slider to a half (0 .. 4 over 1000 steps), then OK.
void CALLBACK SetGainAndApply(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = EventFx_GetTakeChainDialog();
    if (!dlg || g_Seen.applied || PlugInChooser_GetCurrent())
        return;
    const int count = Tabs(dlg);
    if (count < 1)
        return;
    g_Seen.listed = count;
    HWND page = GetDlgItem(dlg, IDC_FXWND_PAGE);
    HWND slider = page ? GetDlgItem(page, IDC_FXWND_PARAM0) : nullptr;
    if (!slider)
        return;
    g_Seen.applied = true;
    SendMessageW(slider, TBM_SETPOS, TRUE, 125);
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 125), reinterpret_cast<LPARAM>(slider));
    plugintest::Post(dlg, IDOK);
    KillTimer(nullptr, id);
}

class EventFxWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_Seen = tSEEN();
    }
    void TearDown() override
    {
        EventFx_SetTakeChainDialogHook(nullptr);
        PlugInChooser_SetOpenedHook(nullptr, nullptr);
        App_SetCurrentProject(nullptr);
        FrameTest::TearDown();
    }
    // The frame takes the project in; then the event is the one selected.
    void Select(tEVENT* e)
    {
        App_FlushChangesForced();
        Pump();
        ASSERT_EQ(e->pTrack->pProject, g_MainTrackView->project);
        TrackView_DeselectAllEvents(g_MainTrackView);
        TrackView_SelectEvent(g_MainTrackView, e);
        TrackView_CommitEventSelection(g_MainTrackView);
        App_FlushChangesForced();
        Pump();
        ASSERT_EQ(1, g_MainTrackView->selectedEvents ? g_MainTrackView->selectedEvents->nCount : 0);
    }
};

TEST_F(EventFxWindow, AppliedEffectsBecomeANewTakeThatOneUndoTakesBack)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    tPROJECT* project = rp.project;
    tTRACK* track = static_cast<tTRACK**>(project->pTracks->pItems)[0];
    tEVENT* e = FirstEvent(project);
    // What the gain at a half sounds like on the track, live.
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    TrackFx_GetAt(track, 0)->pPlugIn->SetParamValue(0, 0.5f);
    const std::vector<uint8_t> live = rp.Reference(48000, 16, 0, kSecond);
    TrackFx_Clear(track);

    tTAKE* old = e->pActiveTake;
    Event_EditAudioProps(e)->nChannelMode = 1006;   // swapped: the new file carries it, the event no longer
    Select(e);
    EventFx_SetTakeChainDialogHook(OnDialog);
    g_Chooser.run = [](HWND chooser, HWND explorer) {
        plugintest::Pick(explorer, L"Tovin Gain");
        plugintest::Post(chooser, IDC_CHOOSER_ADD);
        plugintest::Post(chooser, IDC_CHOOSER_OK);
    };
    PlugInChooser_SetOpenedHook(plugintest::OnOpened, &g_Chooser);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, SetGainAndApply);
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_AUDIO_APPLY_EVENT_FX, 0);
    EXPECT_TRUE(PumpUntil([&] { return e->pActiveTake != old && !IsJobRunning(); }, 30000));
    KillTimer(nullptr, timer);
    for (const auto& b : s_Boxes)
        ADD_FAILURE() << "box: " << std::hex << b.result << " " << b.detail.c_str();
    EXPECT_EQ(L"Take: <Unnamed Take>", g_Seen.title);
    EXPECT_EQ(1, g_Seen.listed) << "the chooser ran first on the empty chain";
    EXPECT_EQ(0, BusEngine_GetPreviewFxCount()) << "the preview strip lets the chain go";
    EXPECT_EQ(nullptr, EventFx_GetTakeChainDialog());
    ASSERT_NE(old, e->pActiveTake);
    const std::wstring made = rp.dir.Path(L"ramp Take 2.wav");
    EXPECT_EQ(0, _wcsicmp(made.c_str(), e->pActiveTake->pMedia->szPath));
    EXPECT_EQ(1000, e->props.pAudio->nChannelMode) << "the channels are in the file";
    // The take plays the effect as it sounded live, with the event's swap of channels in it (set
    // after the track's segments were built, the swap was not heard live).
    std::vector<uint8_t> swapped = live;
    for (size_t i = 0; i + 3 < swapped.size(); i += 4) {
        std::swap(swapped[i], swapped[i + 2]);
        std::swap(swapped[i + 1], swapped[i + 3]);
    }
    EXPECT_LE(MaxDifference16(swapped, rp.Reference(48000, 16, 0, kSecond)), 1);
    EXPECT_EQ(0, g_ActiveRenders.load());

    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    EXPECT_EQ(old, e->pActiveTake) << "one step takes the new take away";
    EXPECT_EQ(1006, e->props.pAudio->nChannelMode) << "and gives the event its channels back";
}

// An audio effect dragged from the Plug-In Manager onto an audio event opens the take chain dialog
// with the effect in it; OK renders the event through it into a new take, one undo step.
TEST_F(EventFxWindow, AnAudioEffectDroppedOnAnEventBecomesItsNewTake)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    tEVENT* e = FirstEvent(rp.project);
    tTAKE* old = e->pActiveTake;
    Select(e);
    tTRACKVIEW* view = g_MainTrackView;
    e->pTrack->nHeight = 60;
    App_FlushChangesForced();
    Pump();
    UpdateWindow(view->hwnd);
    RECT r = {};
    ASSERT_TRUE(TrackArea_EventRect(view, e, &r));
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(view->hwnd, &p);
    static tPLUGINNODE node = {};
    auto* item = static_cast<tPLUGINDRAGITEM*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tPLUGINDRAGITEM)));
    item->info.guid = CLSID_NkGainPlugIn;
    item->pNode = &node;
    tNKLIST* list = nullptr;
    ASSERT_EQ(NK_S_OK, OpenList_AddEntry(&list, L"Plug-In", 0, 0, -1, 0, reinterpret_cast<intptr_t>(item),
                                         OPENKIND_PLUGIN, 0));
    EXPECT_EQ(PLUGINDROP_YES, TrackView_PlugInDrop(view, list, p.x, p.y, PLUGINDROP_OVER));
    EXPECT_EQ(1, TrackView_PlugInDrop(view, list, p.x, p.y, PLUGINDROP_DROPRIGHT));
    EXPECT_EQ(old, e->pActiveTake) << "a right-button drop does nothing";
    EventFx_SetTakeChainDialogHook([](HWND dlg, CEventFxGraph* graph) {
        g_Seen.dialog = dlg;
        g_Seen.listed = graph ? graph->Count() : -1;
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    const uint32_t steps = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(rp.project)));
    EXPECT_EQ(1, TrackView_PlugInDrop(view, list, p.x, p.y, PLUGINDROP_DROP));
    EXPECT_TRUE(PumpUntil([&] { return e->pActiveTake != old && !IsJobRunning(); }, 30000));
    PlugInDrag_FreeList(list);
    for (const auto& b : s_Boxes)
        ADD_FAILURE() << "box: " << std::hex << b.result << " " << b.detail.c_str();
    EXPECT_EQ(1, g_Seen.listed) << "the dialog opens on the dropped effect";
    ASSERT_NE(old, e->pActiveTake);
    EXPECT_EQ(steps + 1, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(rp.project))));
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    EXPECT_EQ(old, e->pActiveTake) << "one step takes the new take away";
}

// A chooser cancelled on the empty chain opens no dialog; Cancel, and "Remove" from the menu of the
// only plug-in (which would leave the chain empty), end the dialog: nothing is rendered.
TEST_F(EventFxWindow, CancelOrAnEmptyChainRendersNothing)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    tEVENT* e = FirstEvent(rp.project);
    tTAKE* old = e->pActiveTake;
    Select(e);
    enum { kChooserCancelled, kCancel, kRemoveOnly };
    for (int way : {kChooserCancelled, kCancel, kRemoveOnly}) {
        g_Seen = tSEEN();
        static int s_Way;
        s_Way = way;
        g_Chooser.run = [](HWND chooser, HWND explorer) {
            if (s_Way != kChooserCancelled) {
                plugintest::Pick(explorer, L"Tovin Gain");
                plugintest::Post(chooser, IDC_CHOOSER_ADD);
            }
            plugintest::Post(chooser, s_Way == kChooserCancelled ? IDC_CHOOSER_CANCEL : IDC_CHOOSER_OK);
        };
        PlugInChooser_SetOpenedHook(plugintest::OnOpened, &g_Chooser);
        EventFx_SetTakeChainDialogHook([](HWND dlg, CEventFxGraph*) {
            g_Seen.dialog = dlg;
            if (s_Way == kCancel)
                PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            else
                FxChainWnd_OnPlugInMenu(0, ID_FXMENU_REMOVE);
        });
        SendMessageW(frame_, WM_COMMAND, ID_TOOLS_AUDIO_APPLY_EVENT_FX, 0);
        EXPECT_TRUE(PumpUntil([] { return !IsJobRunning(); }, 10000));
        EXPECT_EQ(way != kChooserCancelled, g_Seen.dialog != nullptr) << way;
        EXPECT_EQ(nullptr, EventFx_GetTakeChainDialog()) << way;
        EXPECT_EQ(old, e->pActiveTake) << way;
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(rp.dir.Path(L"ramp Take 2.wav").c_str()));
    EXPECT_TRUE(s_Boxes.empty());
}

// What the take form's run ends with, by the way it ends: OK 1, OK with Ctrl held 3, OK once the
// chain is empty 2 (as Cancel), Cancel and closing 2.
TEST_F(EventFxWindow, TheTakeFormEndsWithWhatItsButtonsSay)
{
    RenderProject rp(false);
    tEVENT* e = FirstEvent(rp.project);
    enum { kOk, kCtrlOk, kOkEmpty, kCancel, kClose };
    const struct {
        int way;
        int result;
    } cases[] = {{kOk, 1}, {kCtrlOk, 3}, {kOkEmpty, 2}, {kCancel, 2}, {kClose, 2}};
    for (const auto& c : cases) {
        auto* graph = new CEventFxGraph();
        ASSERT_EQ(NK_S_OK, graph->Add(CLSID_NkGainPlugIn));
        static int s_Way;
        static CEventFxGraph* s_Graph;
        s_Way = c.way;
        s_Graph = graph;
        FxChainDlg_SetTakeOpenedHook([](HWND dlg) {
            BYTE keys[256] = {};
            GetKeyboardState(keys);
            if (s_Way == kCtrlOk) {
                keys[VK_CONTROL] = 0x80;
                SetKeyboardState(keys);
            }
            if (s_Way == kOkEmpty)
                (void)s_Graph->Remove(0);
            if (s_Way == kClose)
                SendMessageW(dlg, WM_CLOSE, 0, 0);
            else
                SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(s_Way == kCancel ? IDCANCEL : IDOK, BN_CLICKED), 0);
            keys[VK_CONTROL] = 0;
            SetKeyboardState(keys);
        });
        EXPECT_EQ(c.result, FxChainDlg_RunForTake(frame_, e, graph, 0, 1)) << c.way;
        FxChainDlg_SetTakeOpenedHook(nullptr);
        EXPECT_EQ(nullptr, FxChainDlg_GetTakeWindow());
        EXPECT_TRUE(IsWindowEnabled(frame_)) << "the frame takes input again";
        graph->Release();
    }
}

// The dialog plays the event through the chain it edits: Preview starts it with the chain on the
// preview strip; Remove while it plays restarts it through what is left; Remove is unavailable
// with one plug-in; the loop switch, changed while it plays, lets it run out on its own.
TEST_F(EventFxWindow, TheTakeFormPreviewsTheEventThroughItsChain)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    tEVENT* e = FirstEvent(rp.project);
    auto* graph = new CEventFxGraph();
    ASSERT_EQ(NK_S_OK, graph->Add(CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, graph->Add(CLSID_NkGainPlugIn));
    EventFxPreview_SetLooped(true);
    static struct {
        bool playing = false, onStrip = false, restarted = false, oneLeft = false, removeGrey = false;
        bool loopChecked = false, loopOff = false, ranOut = false;
        int tabsAfter = -1;
    } seen;
    seen = {};
    EventFx_SetTakeChainDialogHook([](HWND dlg, CEventFxGraph* g) {
        HWND bar = GetDlgItem(dlg, IDC_FXWND_TOOLBAR);
        seen.loopChecked = SendMessageW(bar, TB_ISBUTTONCHECKED, IDC_FXWND_LOOP, 0) != 0;
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_FXWND_PREVIEW, BN_CLICKED), 0);
        seen.playing = PumpUntil([] { return Transport_IsPreviewPlaying(); }, 10000);
        seen.onStrip = BusEngine_GetPreviewFxCount() == 2;
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_FXWND_REMOVE, BN_CLICKED), 0);
        seen.restarted = Transport_IsPreviewPlaying();
        seen.oneLeft = g->Count() == 1 && BusEngine_GetPreviewFxCount() == 1;
        seen.tabsAfter = Tabs(dlg);
        seen.removeGrey = SendMessageW(bar, TB_ISBUTTONENABLED, IDC_FXWND_REMOVE, 0) == 0 ||
                          SendMessageW(bar, TB_ISBUTTONINDETERMINATE, IDC_FXWND_REMOVE, 0) != 0;
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_FXWND_REMOVE, BN_CLICKED), 0);
        seen.oneLeft = seen.oneLeft && g->Count() == 1;
        // Looping, it goes on; the switch off, it runs out at the media's end.
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_FXWND_LOOP, BN_CLICKED), 0);
        seen.loopOff = SendMessageW(bar, TB_ISBUTTONCHECKED, IDC_FXWND_LOOP, 0) == 0;
        seen.ranOut = PumpUntil([] { return !Transport_IsPreviewPlaying(); }, 30000);
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(TAKECHAIN_CANCEL, EventFx_ShowTakeChainDialog(frame_, e, graph));
    EventFx_SetTakeChainDialogHook(nullptr);
    EXPECT_TRUE(seen.loopChecked) << "the loop switch is on at start";
    EXPECT_TRUE(seen.playing);
    EXPECT_TRUE(seen.onStrip) << "the preview strip plays the chain";
    EXPECT_TRUE(seen.restarted) << "Remove restarts the preview";
    EXPECT_TRUE(seen.oneLeft) << "through the rest of the chain; the last plug-in stays";
    EXPECT_EQ(1, seen.tabsAfter);
    EXPECT_TRUE(seen.removeGrey);
    EXPECT_TRUE(seen.loopOff);
    EXPECT_TRUE(seen.ranOut) << "without the loop the preview ends by itself";
    EXPECT_FALSE(Transport_IsPreviewPlaying());
    EXPECT_EQ(0, BusEngine_GetPreviewFxCount());
    EventFxPreview_SetLooped(true);
    graph->Release();
    for (const auto& b : s_Boxes)
        ADD_FAILURE() << "box: " << std::hex << b.result << " " << b.detail.c_str();
}

TEST_F(EventFxWindow, OpenCopyRendersACopyAndHandsItToTheSoundEditor)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    Frame_SetPref(10401, 1);   // media files may be let go while another program edits them
    tEVENT* e = FirstEvent(rp.project);
    tTAKE* old = e->pActiveTake;
    Select(e);

    // Without an editor: the message, and nothing rendered.
    g_Prefs.soundEditor[0] = 0;
    s_Questions.clear();
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR, 0);
    Pump();
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"There is no audio editor specified in Preferences."));
    EXPECT_EQ(old, e->pActiveTake);

    const std::wstring stub = ProgramFolder() + L"editor_stub.exe";
    wcscpy(g_Prefs.soundEditor, stub.c_str());
    g_Prefs.soundEditorKind = 0;
    s_Questions.clear();
    const std::wstring copy = rp.dir.Path(L"ramp Take 2.wav");
    const std::wstring args = copy + L".args";
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR, 0);
    EXPECT_TRUE(PumpUntil([&] { return ReadAll(args).size() > 0; }, 30000));
    EXPECT_EQ(copy + L"\n", ReadAll(args)) << "the copy, not the original";
    EXPECT_TRUE(s_Questions.empty());
    ASSERT_NE(old, e->pActiveTake) << "the copy is the event's new take";
    EXPECT_EQ(0, _wcsicmp(copy.c_str(), e->pActiveTake->pMedia->szPath));
    RenderManager rm;
    EXPECT_TRUE(fixtures::ReadSamples(rm, rp.wav).bytes == fixtures::ReadSamples(rm, copy).bytes)
        << "a plain copy in the media's own format";
    for (const auto& b : s_Boxes)
        ADD_FAILURE() << "box: " << std::hex << b.result << " " << b.detail.c_str();
    g_Prefs.soundEditor[0] = 0;
}

} // namespace
