// The command dispatcher and the menu state: built commands reach their handlers, a recorded
// message is shown once, and items grey and check by state.
#include "frame_fixture.h"

#include "framework/keymap.h"
#include "include/event.h"
#include "include/track.h"
#include "media/media.h"
#include "include/prefs.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/project.h"
#include "model/track.h"
#include "nkengine.h"
#include "nkerror.h"
#include "persist/undo_buffer.h"
#include "render/render.h"
#include "resources/command_ids.h"
#include "shell/current_project.h"
#include "shell/dispatch.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/track_selection.h"
#include "transport/transport.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

class Dispatch : public FrameTest {
protected:
    void Command(int id, int kind = 0) { SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, kind), 0); }

    // The submenu of the main menu (at any depth) whose first item is the command.
    HMENU PopupStartingWith(UINT id, HMENU menu = nullptr)
    {
        if (!menu)
            menu = GetMenu(frame_);
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            HMENU sub = GetSubMenu(menu, i);
            if (!sub)
                continue;
            if (GetMenuItemID(sub, 0) == id || (GetSubMenu(sub, 0) == nullptr && GetMenuItemID(sub, 0) == id))
                return sub;
            if (HMENU deeper = PopupStartingWith(id, sub))
                return deeper;
        }
        return nullptr;
    }
    UINT Open(HMENU popup, UINT id)
    {
        SendMessageW(frame_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        return GetMenuState(popup, id, MF_BYCOMMAND);
    }
    bool FocusTimeline()
    {
        SetFocus(g_MainFrame->timelineWindow);
        return GetFocus() == g_MainFrame->timelineWindow;
    }
};

WNDPROC g_TimelineProc;
NKRESULT g_Recorded;
std::vector<std::pair<int, int>> s_Taken;

// Stands for a routine of the timeline that leaves a result with the kernel's error handler.
LRESULT CALLBACK RecordingTimeline(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == TVM_SELECTALL) {
        NkErrorHandler_SetLastError(g_Recorded);
        return 0;
    }
    return CallWindowProcW(g_TimelineProc, hwnd, msg, wParam, lParam);
}

} // namespace

TEST_F(Dispatch, BuiltCommandsReachTheirHandlersWithoutABox)
{
    tMAINFRAME* frame = g_MainFrame;
    auto shown = [&] { return (GetWindowLongW(frame->statusBar, GWL_STYLE) & WS_VISIBLE) != 0; };
    ASSERT_TRUE(shown());
    Command(ID_VIEW_STATUS_BAR);                                   // View.StatusBar
    EXPECT_FALSE(shown());
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(shown());

    ASSERT_FALSE(MainFrame_IsDockCollapsed());
    Command(ID_VIEW_TOGGLE_DOCK);                                   // View.ToggleDock
    EXPECT_TRUE(MainFrame_IsDockCollapsed());
    Command(ID_VIEW_TOGGLE_DOCK);
    EXPECT_FALSE(MainFrame_IsDockCollapsed());

    bool snapping = Frame_GetPrefBool(10192);
    Command(ID_OPTIONS_ENABLE_SNAPPING);                                   // Options.EnableSnapping
    EXPECT_EQ(!snapping, Frame_GetPrefBool(10192));
    Command(ID_OPTIONS_ENABLE_SNAPPING);

    Command(ID_OPTIONS_SNAP_TO_QUARTER_NOTES);                                   // Options.SnapToQuarterNotes
    EXPECT_EQ(-4, Frame_GetPref(10063));
    Command(ID_OPTIONS_SNAP_TO_SECONDS);                                   // Options.SnapToSeconds
    EXPECT_EQ(10000000, Frame_GetPref(10063));

    uint32_t flags = g_AppFlags;
    Command(ID_HELP_DEBUG_FORCED_ALLOCATION_FAILURES);  // forced allocation failures
    EXPECT_EQ(flags ^ APPF_FAILALLOC, g_AppFlags);
    Command(ID_HELP_DEBUG_FORCED_ALLOCATION_FAILURES);

    g_PendingChanges.store(0);
    Command(ID_OPTIONS_BYPASS_ALL_AUDIO_FX);  // Options.BypassAllAudioFX: the engine's effects switch
    EXPECT_EQ(flags ^ APPF_BYPASSALLFX, g_AppFlags);
    EXPECT_TRUE(Transport_IsFxBypassed());
    EXPECT_TRUE(g_PendingChanges & 0x200) << "the views that show the switch are not told";
    Command(ID_OPTIONS_BYPASS_ALL_AUDIO_FX);
    EXPECT_EQ(flags, g_AppFlags);

    g_PendingChanges.store(0);
    Command(ID_VIEW_EVENT_MEDIA_MARKERS);  // View.EventMediaMarkers: a toggle and a refresh
    EXPECT_TRUE(g_PendingChanges & CHG_GENERAL);
    Command(ID_VIEW_EVENT_MEDIA_MARKERS);

    Command(ID_FILE_EXIT);                                   // File.Exit posts the close
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, frame_, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(Dispatch, TheTimelinesOwnCommandsAndRepeatedOnesShowNoBox)
{
    // The tool commands are the timeline's own: handed to it, they choose the tool, no box.
    s_Boxes.clear();
    Command(ID_EDIT_TOOL_ZOOM);
    EXPECT_TRUE(s_Boxes.empty());
    if (g_MainTrackView) {
        EXPECT_EQ(TVT_ZOOM, g_MainTrackView->panes[TVP_TRACKAREA]->toolIndex);
    }
    Command(ID_EDIT_TOOL_NORMAL);
    // So are the View menu's envelope kinds (shown again by the second command).
    s_Boxes.clear();
    Command(ID_VIEW_ENVELOPE_TRACK_VOLUME);
    Command(ID_VIEW_ENVELOPE_TRACK_VOLUME);
    EXPECT_TRUE(s_Boxes.empty());
    // A box is shown once: the next command starts without the last one's error.
    s_Boxes.clear();
    Command(ID_VIEW_STATUS_BAR);
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(s_Boxes.empty());
    // A command of the script menu without a script file does nothing and shows nothing.
    Command(ID_SCRIPT_FIRST + 21);
    EXPECT_TRUE(s_Boxes.empty());
}

// Record with no input to record from reports once, as a recording failure, and leaves no new track.
TEST_F(Dispatch, RecordWithoutAnInputReportsOnceAndAddsNoTrack)
{
    tPROJECT* project = Project_Create();
    ASSERT_NE(nullptr, project);
    tPROJECT* previous = App_SetCurrentProject(project);
    NkRecordPort_CloseAll();   // no tone port left open by another test
    s_Boxes.clear();
    Command(ID_TRANSPORT_RECORD);
    EXPECT_EQ(1u, s_Boxes.size());
    if (!s_Boxes.empty()) {
        EXPECT_EQ(12, s_Boxes[0].context);
        EXPECT_TRUE(NK_FAILED(s_Boxes[0].result));
    }
    EXPECT_EQ(0, project->pTracks ? project->pTracks->nCount : 0);
    EXPECT_FALSE(Transport_IsRecording());
    App_SetCurrentProject(previous);
    Project_Destroy(project);
}

TEST_F(Dispatch, RenderAsWithoutTracksDoesNothingAndIsGreyed)
{
    Command(ID_FILE_RENDER_AS);
    EXPECT_TRUE(s_Boxes.empty());
    HMENU file = PopupStartingWith(ID_FILE_NEW);
    ASSERT_NE(nullptr, file);
    EXPECT_TRUE(Open(file, ID_FILE_RENDER_AS) & MF_GRAYED);
}

TEST_F(Dispatch, ARecordedMessageIsShownOnceAndTheRangeNeedsTheTimelineFocus)
{
    ASSERT_TRUE(FocusTimeline());
    HWND timeline = g_MainFrame->timelineWindow;
    g_TimelineProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(timeline, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingTimeline)));

    g_Recorded = NK_S_SHOWMESSAGE;
    Command(ID_EDIT_SELECT_ALL);  // Edit.Select.All reaches the focused timeline
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(NK_S_SHOWMESSAGE, s_Boxes[0].result);
    EXPECT_EQ(1, s_Boxes[0].fromLast);

    s_Boxes.clear();
    g_Recorded = 0x4E003;                             // other successes are not shown
    Command(ID_EDIT_SELECT_ALL);
    EXPECT_TRUE(s_Boxes.empty());
    SetWindowLongPtrW(timeline, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_TimelineProc));

    // The track envelope insertions go to the timeline only while it has the focus: the timeline
    // takes one for its focused track.
    tPROJECT* project = Project_Create();
    ASSERT_NE(nullptr, project);
    tPROJECT* previous = App_SetCurrentProject(project);
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project, TRACKTYPE_AUDIO, -1, L"Audio"));
    App_FlushChangesForced();
    TrackList_SetFocusTrack(g_MainTrackView, 0, TLFOCUS_EXCLUSIVE, 0);
    ASSERT_TRUE(FocusTimeline());
    s_Taken.clear();
    KeyMap_SetCommandWatcher([](int command, int where) { s_Taken.push_back({command, where}); });
    auto takenByTimeline = [] {
        for (const auto& t : s_Taken)
            if (t.first == ID_INSERT_ENVELOPE_TRACK_FIRST + 7 && t.second == KEYCMD_TIMELINE)
                return true;
        return false;
    };
    s_Boxes.clear();
    Command(ID_INSERT_ENVELOPE_TRACK_FIRST + 7);
    EXPECT_TRUE(takenByTimeline());
    EXPECT_TRUE(s_Boxes.empty());
    SetFocus(frame_);
    SetFocus(nullptr);
    s_Taken.clear();
    Command(ID_INSERT_ENVELOPE_TRACK_FIRST + 7);
    EXPECT_FALSE(takenByTimeline());
    EXPECT_TRUE(s_Boxes.empty());
    KeyMap_SetCommandWatcher(nullptr);
    App_SetCurrentProject(previous);
    App_FlushChangesForced();
    Project_Destroy(project);
}

TEST_F(Dispatch, MenuItemsGreyAndCheckByState)
{
    HMENU view = PopupStartingWith(ID_VIEW_TOOLBAR);
    ASSERT_NE(nullptr, view);
    EXPECT_TRUE(Open(view, ID_VIEW_STATUS_BAR) & MF_CHECKED);      // the status bar shows
    MainFrame_ToggleStatusBar(g_MainFrame);
    EXPECT_FALSE(Open(view, ID_VIEW_STATUS_BAR) & MF_CHECKED);
    MainFrame_ToggleStatusBar(g_MainFrame);
    Frame_SetPref(10684, 1);
    EXPECT_TRUE(Open(view, ID_VIEW_EVENT_MEDIA_MARKERS) & MF_CHECKED);
    Frame_SetPref(10684, 0);
    EXPECT_FALSE(Open(view, ID_VIEW_EVENT_MEDIA_MARKERS) & MF_CHECKED);
    EXPECT_TRUE(Open(view, ID_VIEW_MINIMIZE_ALL_TRACKS) & MF_GRAYED);       // no tracks to minimise

    HMENU options = PopupStartingWith(ID_OPTIONS_QUANTIZE_TO_FRAMES);
    ASSERT_NE(nullptr, options);
    Frame_SetPref(10192, 0);
    EXPECT_FALSE(Open(options, ID_OPTIONS_ENABLE_SNAPPING) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(options, ID_OPTIONS_SNAP_TO_GRID, MF_BYCOMMAND) & MF_GRAYED);   // snapping off
    EXPECT_TRUE(GetMenuState(options, ID_OPTIONS_SNAP_TO_MARKERS, MF_BYCOMMAND) & MF_GRAYED);
    Frame_SetPref(10192, 1);
    EXPECT_TRUE(Open(options, ID_OPTIONS_ENABLE_SNAPPING) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(options, ID_OPTIONS_SNAP_TO_GRID, MF_BYCOMMAND) & MF_GRAYED);

    // Grid spacing: a radio mark on the first equal entry, none when nothing matches.
    HMENU grid = PopupStartingWith(ID_OPTIONS_SNAP_TO_RULER_MARKS);
    ASSERT_NE(nullptr, grid);
    Frame_SetPref(10063, -4);
    EXPECT_TRUE(Open(grid, ID_OPTIONS_SNAP_TO_QUARTER_NOTES) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(grid, ID_OPTIONS_SNAP_TO_RULER_MARKS, MF_BYCOMMAND) & MF_CHECKED);
    Frame_SetPref(10063, 12345);
    Open(grid, ID_OPTIONS_SNAP_TO_QUARTER_NOTES);
    for (UINT id = ID_OPTIONS_SNAP_TO_MILLISECONDS; id <= ID_OPTIONS_SNAP_TO_32ND_NOTE_TRIPLETS; ++id) {
        UINT state = GetMenuState(grid, id, MF_BYCOMMAND);
        if (state != static_cast<UINT>(-1)) {   // three entries have no menu item
            EXPECT_FALSE(state & MF_CHECKED) << id;
        }
    }

    // Without the timeline's focus the editing items are greyed.
    SetFocus(nullptr);
    HMENU edit = PopupStartingWith(ID_EDIT_UNDO);
    ASSERT_NE(nullptr, edit);
    for (UINT id : {32162u, 32163u, 32164u, 32357u, 32346u})
        EXPECT_TRUE(Open(edit, id) & MF_GRAYED) << id;
    EXPECT_TRUE(GetMenuState(edit, ID_EDIT_UNDO, MF_BYCOMMAND) & MF_GRAYED);   // nothing to undo
}

TEST_F(Dispatch, IdentifiesEveryPopupOfTheMainMenuByItsFirstItem)
{
    const struct { UINT first; int index; } popups[] = {
        {ID_FILE_NEW, POPUP_FILE}, {ID_EDIT_UNDO, POPUP_EDIT}, {ID_VIEW_TOOLBAR, POPUP_VIEW},
        {ID_INSERT_AUDIO_TRACK, POPUP_INSERT}, {ID_TOOLS_RENDER_TO_NEW, POPUP_TOOLS},
        {ID_OPTIONS_QUANTIZE_TO_FRAMES, POPUP_OPTIONS}, {ID_HELP_CONTENTS, POPUP_HELP},
        {ID_EDIT_EVENT_MUTE, POPUP_SWITCHES}, {ID_EDIT_TAKE_RENAME_ACTIVE, POPUP_TAKE},
        {ID_EDIT_GROUP_CREATE_NEW, POPUP_GROUP}, {ID_EDIT_CHANNELS_BOTH, POPUP_CHANNELS},
        {ID_OPTIONS_SNAP_TO_RULER_MARKS, POPUP_GRIDSPACING},
        {ID_OPTIONS_RULER_FORMAT_SAMPLES, POPUP_RULERFORMAT}, {ID_EDIT_TOOL_NORMAL, POPUP_EDITINGTOOL},
        {ID_VIEW_AUDIO_ENVELOPES_MUTE, POPUP_VIEWAUDIOENV}, {ID_VIEW_VIDEO_ENVELOPES_MUTE, POPUP_VIEWVIDEOENV},
        {ID_INSERT_AUDIO_ENVELOPES_MUTE, POPUP_INSERTAUDIOENV},
        {ID_INSERT_VIDEO_ENVELOPES_MUTE, POPUP_INSERTVIDEOENV},
        {ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR, POPUP_TOOLSAUDIO},
        {ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR, POPUP_TOOLSVIDEO}, {ID_SYNC_GENERATE_MTC, POPUP_TIMECODE},
        {ID_TOOLS_BURN_TRACK_AT_ONCE_AUDIO_CD, POPUP_BURNCD}, {ID_HELP_CHECK_FOR_UPDATES, POPUP_WEB},
        {ID_EDIT_RIPPLE_AFFECTED_TRACKS, POPUP_RIPPLE}, {ID_EDIT_SELECT_ALL, POPUP_SELECT},
        {ID_TOOLS_RUN_SCRIPT, POPUP_SCRIPTING},
    };
    for (const auto& p : popups) {
        HMENU popup = PopupStartingWith(p.first);
        ASSERT_NE(nullptr, popup) << p.first;
        EXPECT_EQ(p.index, MainMenu_IdentifyPopup(popup)) << p.first;
    }
    // Separators and submenus are skipped; the script menu and the second Tools ids are known too.
    HMENU made = CreatePopupMenu();
    AppendMenuW(made, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(made, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), L"sub");
    AppendMenuW(made, MF_STRING, ID_SCRIPT_FIRST + 21, L"script");
    EXPECT_EQ(POPUP_SCRIPTMENU, MainMenu_IdentifyPopup(made));
    ModifyMenuW(made, 2, MF_BYPOSITION | MF_STRING, ID_TOOLS_VIDEO_VIDEO_EVENT_PAN_CROP, L"pan/crop");
    EXPECT_EQ(POPUP_TOOLSVIDEO, MainMenu_IdentifyPopup(made));
    ModifyMenuW(made, 2, MF_BYPOSITION | MF_STRING, 12345, L"other");
    EXPECT_EQ(-1, MainMenu_IdentifyPopup(made));
    DestroyMenu(made);
}

// With a project that has tracks, the items that need tracks of a kind come alive.
// Cancels the Render As or Save As dialog once it is up.
void CALLBACK CancelSaveDialogs(HWND, UINT, UINT_PTR, DWORD)
{
    for (const wchar_t* title : {L"Render As", L"Save As"})
        if (HWND dialog = FindWindowW(L"#32770", title))
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Dispatch, ItemsFollowTheTracksOfTheCurrentProject)
{
    g_Prefs = g_DefaultPrefs;
    MediaPool_GetAppPool();
    tPROJECT* project = Project_Create();
    ASSERT_NE(nullptr, project);
    tTRACK* audio = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&audio, project, TRACKTYPE_AUDIO, -1, L"Voice"));
    tPROJECT* previous = App_SetCurrentProject(project);

    HMENU tools = PopupStartingWith(ID_TOOLS_RENDER_TO_NEW);
    ASSERT_NE(nullptr, tools);
    EXPECT_FALSE(Open(tools, ID_OPTIONS_MUTE_ALL_AUDIO) & MF_GRAYED);    // mute all audio: there is audio
    EXPECT_TRUE(GetMenuState(tools, ID_OPTIONS_MUTE_ALL_VIDEO, MF_BYCOMMAND) & MF_GRAYED);   // no video to mute
    // the focused track is audio
    EXPECT_FALSE(GetMenuState(tools, ID_TOOLS_AUDIO_EDIT_TRACK_FX, MF_BYCOMMAND) & MF_GRAYED);
    // it is not a video track
    EXPECT_TRUE(GetMenuState(tools, ID_TOOLS_VIDEO_VIDEO_TRACK_FX, MF_BYCOMMAND) & MF_GRAYED);
    // the project has no length
    EXPECT_TRUE(GetMenuState(tools, ID_TOOLS_RENDER_TO_NEW, MF_BYCOMMAND) & MF_GRAYED);
    HMENU file = PopupStartingWith(ID_FILE_NEW);
    EXPECT_FALSE(Open(file, ID_FILE_RENDER_AS) & MF_GRAYED);
    EXPECT_EQ(audio, App_GetFocusTrack());

    // Render As now runs: it opens the Save dialog, which cancelled leaves no box.
    s_Boxes.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CancelSaveDialogs);
    Command(ID_FILE_RENDER_AS);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(s_Boxes.empty());

    App_SetCurrentProject(previous);
    Project_Destroy(project);
}

namespace {

// A current project with two audio events, A [1000, 2000) and B [3000, 4000), and a video event
// V [1500, 2500): the menus read their selected flags.
class SelectionMenus : public Dispatch {
protected:
    void SetUp() override
    {
        Dispatch::SetUp();
        g_Prefs = g_DefaultPrefs;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        tTRACK* audio = nullptr;
        tTRACK* video = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&audio, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
        ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, -1, L"Picture"));
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&a_, project_, audio, 1000, 1000));
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&b_, project_, audio, 3000, 1000));
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&v_, project_, video, 1500, 1000));
        ASSERT_NE(nullptr, v_->props.pVideo);
        previous_ = App_SetCurrentProject(project_);
    }
    void TearDown() override
    {
        App_SetCurrentProject(previous_);
        Project_Destroy(project_);
        Dispatch::TearDown();
    }
    static void Select(tEVENT* e, bool on = true) { Event_SetFlagBits(e, EVF_SELECTED, on ? 1 : 0); }
    bool Grayed(HMENU popup, UINT id) { return (GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
    bool Checked(HMENU popup, UINT id) { return (GetMenuState(popup, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }

    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    tEVENT* a_ = nullptr;
    tEVENT* b_ = nullptr;
    tEVENT* v_ = nullptr;
};

} // namespace

TEST_F(SelectionMenus, SplitNeedsAnEventThatStrictlyContainsTheCursorOrTheSelectionEnd)
{
    struct Case {
        const char* what;
        int64_t cursor, length;
        bool selectB, groupA, defeatGroupLock;
        bool expected;
    };
    const Case cases[] = {
        {"inside A, nothing selected", 1200, 0, false, false, false, true},
        {"on A's start edge", 1000, 0, false, false, false, false},
        {"on B's end edge", 4000, 0, false, false, false, false},
        {"between the events", 2700, 0, false, false, false, false},
        {"the selection ends inside B", 2700, 500, false, false, false, true},
        {"an empty selection does not look at its end", 2700, 0, false, false, false, false},
        {"inside A while only B is selected", 1200, 0, true, false, false, false},
        {"inside B while B is selected", 3500, 0, true, false, false, true},
        {"inside grouped A while B is selected", 1200, 0, true, true, false, true},
        {"inside grouped A, group timelock defeated", 1200, 0, true, true, true, false},
    };
    for (const Case& c : cases) {
        Select(b_, c.selectB);
        if (c.groupA && a_->nGroupCount == 0) {
            tEVENTGROUP* group = nullptr;
            ASSERT_EQ(NK_S_OK, EventGroup_Create(project_, 0, &group, nullptr));
            ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(project_, group, a_));
        } else if (!c.groupA && a_->nGroupCount > 0) {
            EventGroup_RemoveEvent(project_, a_, 1);
        }
        EXPECT_EQ(c.expected, Dispatch_CanSplit(project_, c.cursor, c.length, c.defeatGroupLock)) << c.what;
    }
}

TEST_F(SelectionMenus, TheEditMenuFollowsTheKindsAndSwitchesOfTheSelectedEvents)
{
    ASSERT_TRUE(FocusTimeline());
    HMENU edit = PopupStartingWith(ID_EDIT_UNDO);
    ASSERT_NE(nullptr, edit);

    // Nothing selected: the event switches are greyed.
    Open(edit, ID_EDIT_EVENT_MUTE);
    for (UINT id : {32346u, 32349u, 32328u, 32337u, 32338u, 32319u, 32500u})
        EXPECT_TRUE(Grayed(edit, id)) << id;

    // One normalised, locked audio event.
    Select(a_);
    Event_SetFlagBits(a_, EVF_NORMALIZE | EVF_LOCK, 1);
    Open(edit, ID_EDIT_EVENT_MUTE);
    EXPECT_FALSE(Grayed(edit, ID_EDIT_EVENT_MUTE));
    EXPECT_TRUE(Checked(edit, ID_EDIT_EVENT_LOCK));            // locked
    EXPECT_FALSE(Checked(edit, ID_EDIT_EVENT_MUTE));           // not muted
    EXPECT_FALSE(Grayed(edit, ID_EDIT_EVENT_NORMALIZE));
    EXPECT_TRUE(Checked(edit, ID_EDIT_EVENT_NORMALIZE));            // every selected event is normalised
    EXPECT_TRUE(Grayed(edit, ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO));  // an audio event: no video switches
    EXPECT_TRUE(Grayed(edit, ID_EDIT_GROUP_CREATE_NEW));             // grouping needs two events
    EXPECT_TRUE(Grayed(edit, ID_EDIT_GROUP_REMOVE_FROM));             // none is grouped
    EXPECT_TRUE(Grayed(edit, ID_EDIT_TAKE_CHOOSE_ACTIVE));             // no takes to choose from

    // With the video event too: neither kind's switches, grouping allowed.
    Select(v_);
    Open(edit, ID_EDIT_EVENT_MUTE);
    EXPECT_FALSE(Checked(edit, ID_EDIT_EVENT_NORMALIZE));
    EXPECT_TRUE(Grayed(edit, ID_EDIT_EVENT_NORMALIZE));
    EXPECT_TRUE(Grayed(edit, ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO));
    EXPECT_FALSE(Grayed(edit, ID_EDIT_GROUP_CREATE_NEW));

    // Only the video event, with smart resampling and the aspect kept.
    Select(a_, false);
    v_->props.pVideo->dwSwitches = EVVIDEO_SMARTRESAMPLE | EVVIDEO_KEEPASPECT;
    Open(edit, ID_EDIT_EVENT_MUTE);
    EXPECT_FALSE(Grayed(edit, ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO));
    EXPECT_TRUE(Checked(edit, ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO));
    EXPECT_FALSE(Checked(edit, ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER));
    EXPECT_TRUE(Checked(edit, ID_EDIT_EVENT_SMART_RESAMPLE));
    EXPECT_FALSE(Checked(edit, ID_EDIT_EVENT_DISABLE_RESAMPLE));
    EXPECT_TRUE(Grayed(edit, ID_EDIT_EVENT_NORMALIZE));
}

// The event switches are checked when any selected event has them; Lock in Place (which only the
// event's own menu offers) follows the position lock of the selection, greyed.
TEST_F(SelectionMenus, EventSwitchesAreCheckedWhenAnySelectedEventHasThem)
{
    ASSERT_TRUE(FocusTimeline());
    HMENU popup = CreatePopupMenu();
    for (UINT id : {ID_EDIT_EVENT_MUTE, ID_EDIT_EVENT_LOCK, ID_EDIT_EVENT_LOOP, ID_EDIT_EVENT_LOCK_IN_PLACE})
        AppendMenuW(popup, MF_STRING, id, L"switch");
    auto update = [&]() { MainMenu_UpdateEditMenu(g_MainFrame, popup, project_); };
    Select(a_);
    Select(b_);
    Event_SetFlagBits(a_, EVF_LOOP, 0);
    Event_SetFlagBits(b_, EVF_POSITIONLOCK | EVF_MUTE, 1);
    update();
    EXPECT_TRUE(Checked(popup, ID_EDIT_EVENT_LOCK_IN_PLACE));
    EXPECT_TRUE(Checked(popup, ID_EDIT_EVENT_MUTE));
    EXPECT_FALSE(Checked(popup, ID_EDIT_EVENT_LOCK));
    EXPECT_TRUE(Grayed(popup, ID_EDIT_EVENT_LOCK_IN_PLACE));
    EXPECT_FALSE(Grayed(popup, ID_EDIT_EVENT_MUTE));

    // Only A, which has neither.
    Select(b_, false);
    update();
    EXPECT_FALSE(Checked(popup, ID_EDIT_EVENT_LOCK_IN_PLACE));
    EXPECT_FALSE(Checked(popup, ID_EDIT_EVENT_MUTE));
    Event_SetFlagBits(a_, EVF_POSITIONLOCK | EVF_LOCK, 1);
    update();
    EXPECT_TRUE(Checked(popup, ID_EDIT_EVENT_LOCK_IN_PLACE));
    EXPECT_TRUE(Checked(popup, ID_EDIT_EVENT_LOCK));

    // Nothing selected: the four switches are greyed.
    Select(a_, false);
    update();
    for (UINT id : {ID_EDIT_EVENT_LOOP, ID_EDIT_EVENT_MUTE, ID_EDIT_EVENT_LOCK, ID_EDIT_EVENT_LOCK_IN_PLACE})
        EXPECT_TRUE(Grayed(popup, id)) << id;
    DestroyMenu(popup);
}

TEST_F(SelectionMenus, ToolsOfOneEventNeedThatEventsKind)
{
    HMENU tools = PopupStartingWith(ID_TOOLS_RENDER_TO_NEW);
    ASSERT_NE(nullptr, tools);
    Select(v_);
    Open(tools, ID_TOOLS_VIDEO_VIDEO_EVENT_FX);
    EXPECT_FALSE(Grayed(tools, ID_TOOLS_VIDEO_VIDEO_EVENT_FX));           // one video event selected
    Select(b_);
    Open(tools, ID_TOOLS_VIDEO_VIDEO_EVENT_FX);
    EXPECT_TRUE(Grayed(tools, ID_TOOLS_VIDEO_VIDEO_EVENT_FX));            // two events
    // An audio event without an active take cannot go to the audio editor.
    Select(v_, false);
    Open(tools, ID_TOOLS_AUDIO_APPLY_EVENT_FX);
    EXPECT_TRUE(Grayed(tools, ID_TOOLS_AUDIO_APPLY_EVENT_FX));
    EXPECT_TRUE(Grayed(tools, ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR));
}

TEST_F(Dispatch, TheAudioEditorItemsNameTheConfiguredEditor)
{
    struct Case {
        int kind;
        const wchar_t* open;
        const wchar_t* copy;
    };
    // Kind 0 leaves the texts of the menu as they are; the open item keeps its key text.
    const Case cases[] = {
        {0, L"&Open in Audio Editor\bCtrl+E", L"Open &Copy in Audio Editor"},
        {1, L"&Open in Brask\bCtrl+E", L"Open &Copy in Brask"},
        {2, L"&Open in Brask XP\bCtrl+E", L"Open &Copy in Brask XP"},
        {7, L"&Open in Audio Editor\bCtrl+E", L"Open &Copy in Sound Editor"},
    };
    HMENU tools = PopupStartingWith(ID_TOOLS_RENDER_TO_NEW);
    ASSERT_NE(nullptr, tools);
    int saved = g_Prefs.soundEditorKind;
    for (const Case& c : cases) {
        g_Prefs.soundEditorKind = c.kind;
        Open(tools, ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR);
        wchar_t text[128] = L"";
        GetMenuStringW(tools, ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR, text, 128, MF_BYCOMMAND);
        EXPECT_STREQ(c.open, text) << c.kind;
        GetMenuStringW(tools, ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR, text, 128, MF_BYCOMMAND);
        EXPECT_STREQ(c.copy, text) << c.kind;
    }
    g_Prefs.soundEditorKind = saved;
}

TEST_F(Dispatch, EverySwitchCommandFlipsItsPreferenceOnceAndItsMenuCheckFollows)
{
    struct Case {
        int id;
        int metric;
        UINT popupFirst;    // the first item of the popup that holds it
    };
    const Case cases[] = {
        {ID_OPTIONS_ENABLE_SNAPPING, 10192, ID_OPTIONS_QUANTIZE_TO_FRAMES},
        {ID_OPTIONS_SNAP_TO_GRID, 10062, ID_OPTIONS_QUANTIZE_TO_FRAMES},
        {ID_OPTIONS_QUANTIZE_TO_FRAMES, 10528, ID_OPTIONS_QUANTIZE_TO_FRAMES},
        {ID_OPTIONS_SNAP_TO_MARKERS, 10193, ID_OPTIONS_QUANTIZE_TO_FRAMES},
        {ID_OPTIONS_METRONOME, 10350, ID_OPTIONS_QUANTIZE_TO_FRAMES},
        {ID_OPTIONS_LOCK_ENVELOPES_TO_EVENTS, 10386, ID_OPTIONS_QUANTIZE_TO_FRAMES},
        {ID_OPTIONS_IGNORE_EVENT_GROUPING, 10366, ID_OPTIONS_QUANTIZE_TO_FRAMES},
        {ID_OPTIONS_AUTO_CROSSFADE, 10025, ID_OPTIONS_QUANTIZE_TO_FRAMES},
        {ID_OPTIONS_QUICKFADE_AUDIO_EDITS, 10251, ID_OPTIONS_QUANTIZE_TO_FRAMES},
        {ID_OPTIONS_DO_AUTO_RIPPLE, 10628, ID_OPTIONS_QUANTIZE_TO_FRAMES},
        {ID_VIEW_SHOW_VIDEO_RULER, 10094, ID_VIEW_TOOLBAR},
        {ID_VIEW_SHOW_COMMAND_RULER, 10132, ID_VIEW_TOOLBAR},
        {ID_VIEW_SHOW_KEYFRAME_RULER, 10234, ID_VIEW_TOOLBAR},
    };
    for (const Case& c : cases) {
        HMENU popup = PopupStartingWith(c.popupFirst);
        ASSERT_NE(nullptr, popup) << c.id;
        bool before = Frame_GetPrefBool(c.metric);
        Command(c.id);
        bool after = Frame_GetPrefBool(c.metric);
        EXPECT_NE(before, after) << c.id;
        UINT state = Open(popup, static_cast<UINT>(c.id));
        if (state != static_cast<UINT>(-1)) {   // a command without a menu item is only toggled
            EXPECT_EQ(after, (state & MF_CHECKED) != 0) << c.id;
        }
        Command(c.id);
        EXPECT_EQ(before, Frame_GetPrefBool(c.metric)) << c.id;
    }
}

TEST_F(SelectionMenus, TheFocusedTracksTypeDecidesItsInsertEnvelopeItems)
{
    // The focused track is the first, the audio track.
    HMENU audio = PopupStartingWith(ID_INSERT_AUDIO_ENVELOPES_MUTE);
    HMENU video = PopupStartingWith(ID_INSERT_VIDEO_ENVELOPES_MUTE);
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, video);
    CheckMenuItem(video, ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL, MF_BYCOMMAND | MF_CHECKED);
    Open(audio, ID_INSERT_ENVELOPE_TRACK_VOLUME);
    EXPECT_FALSE(Grayed(audio, ID_INSERT_ENVELOPE_TRACK_VOLUME));
    EXPECT_FALSE(Grayed(audio, ID_INSERT_ENVELOPE_TRACK_PAN));
    Open(video, ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL);
    EXPECT_TRUE(Grayed(video, ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL));
    EXPECT_TRUE(Grayed(video, ID_INSERT_ENVELOPE_TRACK_FADE_TO_COLOR));
    EXPECT_FALSE(Checked(video, ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL));
    // Without a selected video event its event envelopes are greyed; with one they come alive.
    EXPECT_TRUE(Grayed(video, ID_INSERT_VIDEO_ENVELOPES_EVENT_FADE));
    Select(v_);
    Open(video, ID_INSERT_VIDEO_ENVELOPES_EVENT_FADE);
    EXPECT_FALSE(Grayed(video, ID_INSERT_VIDEO_ENVELOPES_EVENT_FADE));
    EXPECT_TRUE(Grayed(video, ID_INSERT_ENVELOPE_TRANSITION_PROGRESS));       // no transition
}

TEST_F(SelectionMenus, EditUndoAndRedoNameTheStepAndBringTheProjectBack)
{
    HMENU edit = PopupStartingWith(ID_EDIT_UNDO);
    ASSERT_NE(nullptr, edit);
    auto text = [&](UINT id) {
        wchar_t buffer[200] = L"";
        GetMenuStringW(edit, id, buffer, 200, MF_BYCOMMAND);
        return std::wstring(buffer);
    };
    Project_SetModified(project_, 0);  // as saved
    EXPECT_FALSE(Project_IsDirty(project_));
    Open(edit, ID_EDIT_UNDO);
    EXPECT_EQ(L"Can't &Undo\bCtrl+Z", text(ID_EDIT_UNDO));
    EXPECT_TRUE(Grayed(edit, ID_EDIT_UNDO));
    EXPECT_TRUE(Grayed(edit, ID_EDIT_UNDO_ALL));
    EXPECT_TRUE(Grayed(edit, ID_EDIT_CLEAR_EDIT_HISTORY));

    // One edit: a move of an event.
    ASSERT_EQ(NK_S_OK, EditTx_Begin(project_, EDITKIND_MOVEEVENT, nullptr));
    ASSERT_EQ(NK_S_OK, EditTx_SaveEvent(project_, a_, UNDOSAVE_EVENT, 0));
    ASSERT_EQ(NK_S_OK, Event_SetStart(project_, a_, 5000, nullptr, 0));
    EditTx_MarkDirty(project_);
    ASSERT_EQ(NK_S_OK, EditTx_End(project_, 0));
    EXPECT_TRUE(Project_IsDirty(project_));

    Open(edit, ID_EDIT_UNDO);
    EXPECT_EQ(L"&Undo Move Event\bCtrl+Z", text(ID_EDIT_UNDO));
    EXPECT_FALSE(Grayed(edit, ID_EDIT_UNDO));
    EXPECT_EQ(L"Can't &Redo\bCtrl+Y", text(ID_EDIT_REDO));
    EXPECT_TRUE(Grayed(edit, ID_EDIT_REDO));
    EXPECT_FALSE(Grayed(edit, ID_EDIT_UNDO_ALL));
    EXPECT_FALSE(Grayed(edit, ID_EDIT_CLEAR_EDIT_HISTORY));

    Command(ID_EDIT_UNDO);
    tTRACK* audio = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0));
    ASSERT_EQ(2, Track_GetEventCount(audio));
    EXPECT_EQ(1000, Track_GetEvent(audio, 0)->nStart);
    EXPECT_EQ(3000, Track_GetEvent(audio, 1)->nStart);
    EXPECT_FALSE(Project_IsDirty(project_));
    Open(edit, ID_EDIT_UNDO);
    EXPECT_EQ(L"Can't &Undo\bCtrl+Z", text(ID_EDIT_UNDO));
    EXPECT_TRUE(Grayed(edit, ID_EDIT_UNDO));
    EXPECT_EQ(L"&Redo Move Event\bCtrl+Y", text(ID_EDIT_REDO));
    EXPECT_FALSE(Grayed(edit, ID_EDIT_REDO));

    Command(ID_EDIT_REDO);
    ASSERT_EQ(2, Track_GetEventCount(audio));
    EXPECT_EQ(3000, Track_GetEvent(audio, 0)->nStart);
    EXPECT_EQ(5000, Track_GetEvent(audio, 1)->nStart);
    EXPECT_TRUE(Project_IsDirty(project_));
    Open(edit, ID_EDIT_UNDO);
    EXPECT_EQ(L"&Undo Move Event\bCtrl+Z", text(ID_EDIT_UNDO));
    // The event pointers of the fixture were replaced by the restore.
    a_ = b_ = nullptr;
}

namespace {

// The dispatcher's table gives each command one handler at most: no two entries share a command, a
// run's first command comes before its last, and both ends of a run reach it.
TEST(DispatchTable, EachCommandHasOneHandlerAtMost)
{
    int count = Dispatch_GetCommandEntryCount();
    ASSERT_GT(count, 100);
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < count; ++i) {
        int first = 0, last = 0;
        ASSERT_TRUE(Dispatch_GetCommandEntry(i, &first, &last));
        EXPECT_LE(first, last) << "entry " << i;
        runs.emplace_back(first, last);
    }
    int first = 0, last = 0;
    EXPECT_FALSE(Dispatch_GetCommandEntry(count, &first, &last));
    std::sort(runs.begin(), runs.end());
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_LT(runs[i - 1].second, runs[i].first) << "commands " << runs[i].first << " to " << runs[i - 1].second
                                                     << " have two handlers";
    for (int id : {ID_FILE_SAVE, ID_SCRIPT_FIRST, ID_SCRIPT_LAST, ID_FILE_RECENT_FIRST, ID_FILE_RECENT_LAST,
                   ID_OPTIONS_GRID_LAST, ID_EDIT_SPLIT, IDCANCEL, ID_HELP_ABOUT})
        EXPECT_TRUE(Dispatch_HandlesCommand(id)) << id;
    EXPECT_FALSE(Dispatch_HandlesCommand(0));
    EXPECT_FALSE(Dispatch_HandlesCommand(65535));
}

} // namespace

namespace {

std::vector<std::pair<HWND, std::wstring>> s_Browsed;

NKRESULT RecordBrowse(HWND owner, const wchar_t* address)
{
    s_Browsed.emplace_back(owner, address);
    return NK_S_OK;
}

// The Help menu's web pages reach the browser with the maker's page and the place the item names.
TEST_F(Dispatch, TheHelpMenusWebPagesOpenTheMakersPagesForTheirPlaces)
{
    Internet_SetBrowseHook(RecordBrowse);
    const std::wstring site = Internet_GetMakerSite();
    const std::wstring info = site + L"/productinfo.asp?Product=tovinvideo&Place=";
    const struct {
        int id;
        std::wstring address;
    } cases[] = {
        {ID_HELP_PRODUCT_HOME_PAGE, info + L"Home&Version=5.0a&Build=134"},
        {ID_HELP_PRODUCT_NEWS, info + L"News&Version=5.0a&Build=134"},
        {ID_HELP_KNOWLEDGE_BASE, info + L"FAQ&Version=5.0a&Build=134"},
        {ID_HELP_PRODUCT_SUPPORT, info + L"Support&Version=5.0a&Build=134"},
        {ID_HELP_FEEDBACK, info + L"Feedback&Version=5.0a&Build=134"},
        {ID_HELP_CHECK_FOR_UPDATES, info + L"Updates&Version=5.0a&Build=134"},
        {ID_FILE_GET_MEDIA_FROM_WEB, info + L"Media"},
        {ID_HELP_COMPANY_HOME_PAGE, site + L"/"},
    };
    for (const auto& c : cases) {
        s_Browsed.clear();
        s_Boxes.clear();
        Command(c.id);
        ASSERT_EQ(1u, s_Browsed.size()) << c.id;
        EXPECT_EQ(c.address, s_Browsed[0].second) << c.id;
        EXPECT_EQ(frame_, s_Browsed[0].first) << c.id;
        EXPECT_TRUE(s_Boxes.empty()) << c.id;
    }
    EXPECT_EQ(0u, site.rfind(L"https://", 0));

    // Only web addresses go to the shell: a file or program named as a page is refused unopened.
    s_Browsed.clear();
    for (const wchar_t* bad : {L"C:\\windows\\notepad.exe", L"file:///c:/boot.ini", L"javascript:alert(1)",
                               L"https://a.example/x\" /c calc", L""}) {
        EXPECT_EQ(NK_E_INVALIDARG, Internet_BrowseWebPage(frame_, bad)) << bad;
    }
    EXPECT_EQ(NK_E_INVALIDARG, Internet_BrowseWebPage(frame_, 7));
    EXPECT_TRUE(s_Browsed.empty());
    Internet_SetBrowseHook(nullptr);
}

} // namespace
