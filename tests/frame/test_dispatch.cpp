// The command dispatcher and the menu state: built commands reach their handlers, a command of a
// subsystem not built yet reports once, a recorded message is shown, and items grey and check by state.
#include "frame_fixture.h"

#include "include/event.h"
#include "include/track.h"
#include "media/media.h"
#include "include/prefs.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/project.h"
#include "model/track.h"
#include "nkerror.h"
#include "persist/undo_buffer.h"
#include "shell/current_project.h"
#include "shell/dispatch.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"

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

// Stands for a routine of the timeline that leaves a result with the kernel's error handler.
LRESULT CALLBACK RecordingTimeline(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == 32521) {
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
    Command(32936);                                   // View.StatusBar
    EXPECT_FALSE(shown());
    Command(32936);
    EXPECT_TRUE(shown());

    ASSERT_FALSE(MainFrame_IsDockCollapsed());
    Command(32277);                                   // View.ToggleDock
    EXPECT_TRUE(MainFrame_IsDockCollapsed());
    Command(32277);
    EXPECT_FALSE(MainFrame_IsDockCollapsed());

    bool snapping = Frame_GetPrefBool(10192);
    Command(32309);                                   // Options.EnableSnapping
    EXPECT_EQ(!snapping, Frame_GetPrefBool(10192));
    Command(32309);

    Command(32289);                                   // Options.SnapToQuarterNotes
    EXPECT_EQ(-4, Frame_GetPref(10063));
    Command(32281);                                   // Options.SnapToSeconds
    EXPECT_EQ(10000000, Frame_GetPref(10063));

    uint32_t flags = g_AppFlags;
    Command(32673);                                   // forced allocation failures
    EXPECT_EQ(flags ^ APPF_FAILALLOC, g_AppFlags);
    Command(32673);

    InterlockedExchange(&g_PendingChanges, 0);
    Command(33039);                                   // View.EventMediaMarkers: a toggle and a refresh
    EXPECT_TRUE(g_PendingChanges & CHG_GENERAL);
    Command(33039);

    Command(32142);                                   // File.Exit posts the close
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, frame_, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(Dispatch, ACommandOfASubsystemNotBuiltReportsOnceWithItsContext)
{
    struct Case {
        int id;
        int context;
        const char* what;
    };
    const Case cases[] = {
        {31001, 0, "Transport.Play, whose result the dispatcher does not keep"},
        {32130, 22, "File.Open"},
        {32132, 23, "File.Save"},
        {32219, 0, "View.Explorer"},
        {32313, 0, "Options.Preferences"},
        {32680, 18, "Sync.ListenToMTC"},
        {32636, 46, "Tools.RunScript"},
        {32169, 0, "Insert.AudioTrack"},
        {40100, 0, "View.Envelope.TrackVolume through the range"},
        {32178, 0, "Edit.Tool.Normal, handed to the timeline"},
        {32312, 0, "Options.CustomizeToolbar"},
    };
    for (const Case& c : cases) {
        s_Boxes.clear();
        Command(c.id);
        ASSERT_EQ(1u, s_Boxes.size()) << c.what;
        EXPECT_EQ(NK_E_NOTIMPL, s_Boxes[0].result) << c.what;
        EXPECT_EQ(c.context, s_Boxes[0].context) << c.what;
    }
    // A box is shown once: the next command starts without the last one's error.
    s_Boxes.clear();
    Command(32936);
    Command(32936);
    EXPECT_TRUE(s_Boxes.empty());
    // A command of the script menu without a script file does nothing and shows nothing.
    Command(40321);
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(Dispatch, RenderAsWithoutTracksDoesNothingAndIsGreyed)
{
    Command(32134);
    EXPECT_TRUE(s_Boxes.empty());
    HMENU file = PopupStartingWith(32129);
    ASSERT_NE(nullptr, file);
    EXPECT_TRUE(Open(file, 32134) & MF_GRAYED);
}

TEST_F(Dispatch, ARecordedMessageIsShownOnceAndTheRangeNeedsTheTimelineFocus)
{
    ASSERT_TRUE(FocusTimeline());
    HWND timeline = g_MainFrame->timelineWindow;
    g_TimelineProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(timeline, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingTimeline)));

    g_Recorded = NK_S_SHOWMESSAGE;
    Command(32167);                                   // Edit.Select.All reaches the focused timeline
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(NK_S_SHOWMESSAGE, s_Boxes[0].result);
    EXPECT_EQ(1, s_Boxes[0].fromLast);

    s_Boxes.clear();
    g_Recorded = 0x4E003;                             // other successes are not shown
    Command(32167);
    EXPECT_TRUE(s_Boxes.empty());
    SetWindowLongPtrW(timeline, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_TimelineProc));

    // 40203-40261 go to the timeline only while it has the focus.
    s_Boxes.clear();
    Command(40210);
    EXPECT_EQ(1u, s_Boxes.size());
    SetFocus(frame_);
    SetFocus(nullptr);
    s_Boxes.clear();
    Command(40210);
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(Dispatch, MenuItemsGreyAndCheckByState)
{
    HMENU view = PopupStartingWith(32239);
    ASSERT_NE(nullptr, view);
    EXPECT_TRUE(Open(view, 32936) & MF_CHECKED);      // the status bar shows
    MainFrame_ToggleStatusBar(g_MainFrame);
    EXPECT_FALSE(Open(view, 32936) & MF_CHECKED);
    MainFrame_ToggleStatusBar(g_MainFrame);
    Frame_SetPref(10684, 1);
    EXPECT_TRUE(Open(view, 33039) & MF_CHECKED);
    Frame_SetPref(10684, 0);
    EXPECT_FALSE(Open(view, 33039) & MF_CHECKED);
    EXPECT_TRUE(Open(view, 32216) & MF_GRAYED);       // no tracks to minimise

    HMENU options = PopupStartingWith(32305);
    ASSERT_NE(nullptr, options);
    Frame_SetPref(10192, 0);
    EXPECT_FALSE(Open(options, 32309) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(options, 32310, MF_BYCOMMAND) & MF_GRAYED);   // snapping off
    EXPECT_TRUE(GetMenuState(options, 32311, MF_BYCOMMAND) & MF_GRAYED);
    Frame_SetPref(10192, 1);
    EXPECT_TRUE(Open(options, 32309) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(options, 32310, MF_BYCOMMAND) & MF_GRAYED);

    // Grid spacing: a radio mark on the first equal entry, none when nothing matches.
    HMENU grid = PopupStartingWith(32286);
    ASSERT_NE(nullptr, grid);
    Frame_SetPref(10063, -4);
    EXPECT_TRUE(Open(grid, 32289) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(grid, 32286, MF_BYCOMMAND) & MF_CHECKED);
    Frame_SetPref(10063, 12345);
    Open(grid, 32289);
    for (UINT id = 32280; id <= 32296; ++id) {
        UINT state = GetMenuState(grid, id, MF_BYCOMMAND);
        if (state != static_cast<UINT>(-1)) {   // three entries have no menu item
            EXPECT_FALSE(state & MF_CHECKED) << id;
        }
    }

    // Without the timeline's focus the editing items are greyed.
    SetFocus(nullptr);
    HMENU edit = PopupStartingWith(32159);
    ASSERT_NE(nullptr, edit);
    for (UINT id : {32162u, 32163u, 32164u, 32357u, 32346u})
        EXPECT_TRUE(Open(edit, id) & MF_GRAYED) << id;
    EXPECT_TRUE(GetMenuState(edit, 32159, MF_BYCOMMAND) & MF_GRAYED);   // nothing to undo
}

TEST_F(Dispatch, IdentifiesEveryPopupOfTheMainMenuByItsFirstItem)
{
    const struct { UINT first; int index; } popups[] = {
        {32129, POPUP_FILE},         {32159, POPUP_EDIT},         {32239, POPUP_VIEW},
        {32169, POPUP_INSERT},       {32600, POPUP_TOOLS},        {32305, POPUP_OPTIONS},
        {32650, POPUP_HELP},         {32346, POPUP_SWITCHES},     {32360, POPUP_TAKE},
        {32322, POPUP_GROUP},        {32912, POPUP_CHANNELS},     {32286, POPUP_GRIDSPACING},
        {44501, POPUP_RULERFORMAT},  {32178, POPUP_EDITINGTOOL},  {40102, POPUP_VIEWAUDIOENV},
        {40166, POPUP_VIEWVIDEOENV}, {40202, POPUP_INSERTAUDIOENV}, {40266, POPUP_INSERTVIDEOENV},
        {32326, POPUP_TOOLSAUDIO},   {32066, POPUP_TOOLSVIDEO},   {32681, POPUP_TIMECODE},
        {32625, POPUP_BURNCD},       {32663, POPUP_WEB},          {32192, POPUP_RIPPLE},
        {32167, POPUP_SELECT},       {32636, POPUP_SCRIPTING},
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
    AppendMenuW(made, MF_STRING, 40321, L"script");
    EXPECT_EQ(POPUP_SCRIPTMENU, MainMenu_IdentifyPopup(made));
    ModifyMenuW(made, 2, MF_BYPOSITION | MF_STRING, 32536, L"pan/crop");
    EXPECT_EQ(POPUP_TOOLSVIDEO, MainMenu_IdentifyPopup(made));
    ModifyMenuW(made, 2, MF_BYPOSITION | MF_STRING, 12345, L"other");
    EXPECT_EQ(-1, MainMenu_IdentifyPopup(made));
    DestroyMenu(made);
}

// With a project that has tracks, the items that need tracks of a kind come alive.
TEST_F(Dispatch, ItemsFollowTheTracksOfTheCurrentProject)
{
    g_Prefs = g_DefaultPrefs;
    MediaPool_GetAppPool();
    tPROJECT* project = Project_Create();
    ASSERT_NE(nullptr, project);
    tTRACK* audio = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&audio, project, TRACKTYPE_AUDIO, -1, L"Voice"));
    tPROJECT* previous = App_SetCurrentProject(project);

    HMENU tools = PopupStartingWith(32600);
    ASSERT_NE(nullptr, tools);
    EXPECT_FALSE(Open(tools, 32302) & MF_GRAYED);    // mute all audio: there is audio
    EXPECT_TRUE(GetMenuState(tools, 32303, MF_BYCOMMAND) & MF_GRAYED);   // no video to mute
    EXPECT_FALSE(GetMenuState(tools, 33080, MF_BYCOMMAND) & MF_GRAYED);  // the focused track is audio
    EXPECT_TRUE(GetMenuState(tools, 32610, MF_BYCOMMAND) & MF_GRAYED);   // it is not a video track
    EXPECT_TRUE(GetMenuState(tools, 32600, MF_BYCOMMAND) & MF_GRAYED);   // the project has no length
    HMENU file = PopupStartingWith(32129);
    EXPECT_FALSE(Open(file, 32134) & MF_GRAYED);
    EXPECT_EQ(audio, App_GetFocusTrack());

    // Render As now runs, and its subsystem answers once with the render context.
    s_Boxes.clear();
    Command(32134);
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(7, s_Boxes[0].context);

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
    HMENU edit = PopupStartingWith(32159);
    ASSERT_NE(nullptr, edit);

    // Nothing selected: the event switches are greyed.
    Open(edit, 32346);
    for (UINT id : {32346u, 32349u, 32328u, 32337u, 32338u, 32319u, 32500u})
        EXPECT_TRUE(Grayed(edit, id)) << id;

    // One normalised, locked audio event.
    Select(a_);
    Event_SetFlagBits(a_, EVF_NORMALIZE | EVF_LOCK, 1);
    Open(edit, 32346);
    EXPECT_FALSE(Grayed(edit, 32346));
    EXPECT_TRUE(Checked(edit, 32349));            // locked
    EXPECT_FALSE(Checked(edit, 32346));           // not muted
    EXPECT_FALSE(Grayed(edit, 32319));
    EXPECT_TRUE(Checked(edit, 32319));            // every selected event is normalised
    EXPECT_TRUE(Grayed(edit, 32500));             // an audio event: no video switches
    EXPECT_TRUE(Grayed(edit, 32322));             // grouping needs two events
    EXPECT_TRUE(Grayed(edit, 32323));             // none is grouped
    EXPECT_TRUE(Grayed(edit, 32362));             // no takes to choose from

    // With the video event too: neither kind's switches, grouping allowed.
    Select(v_);
    Open(edit, 32346);
    EXPECT_FALSE(Checked(edit, 32319));
    EXPECT_TRUE(Grayed(edit, 32319));
    EXPECT_TRUE(Grayed(edit, 32500));
    EXPECT_FALSE(Grayed(edit, 32322));

    // Only the video event, with smart resampling and the aspect kept.
    Select(a_, false);
    v_->props.pVideo->dwSwitches = EVVIDEO_SMARTRESAMPLE | EVVIDEO_KEEPASPECT;
    Open(edit, 32346);
    EXPECT_FALSE(Grayed(edit, 32500));
    EXPECT_TRUE(Checked(edit, 32500));
    EXPECT_FALSE(Checked(edit, 32506));
    EXPECT_TRUE(Checked(edit, 32501));
    EXPECT_FALSE(Checked(edit, 32503));
    EXPECT_TRUE(Grayed(edit, 32319));
}

TEST_F(SelectionMenus, ToolsOfOneEventNeedThatEventsKind)
{
    HMENU tools = PopupStartingWith(32600);
    ASSERT_NE(nullptr, tools);
    Select(v_);
    Open(tools, 32535);
    EXPECT_FALSE(Grayed(tools, 32535));           // one video event selected
    Select(b_);
    Open(tools, 32535);
    EXPECT_TRUE(Grayed(tools, 32535));            // two events
    // An audio event without an active take cannot go to the audio editor.
    Select(v_, false);
    Open(tools, 32341);
    EXPECT_TRUE(Grayed(tools, 32341));
    EXPECT_TRUE(Grayed(tools, 32326));
}

TEST_F(Dispatch, TheAudioEditorItemsNameTheConfiguredEditor)
{
    struct Case {
        int kind;
        const wchar_t* open;
        const wchar_t* copy;
    };
    // Kind 0 leaves the texts of the menu as they are; the open item keeps its shortcut text.
    const Case cases[] = {
        {0, L"&Open in Audio Editor\tCtrl+E", L"Open &Copy in Audio Editor"},
        {1, L"&Open in Brask\tCtrl+E", L"Open &Copy in Brask"},
        {2, L"&Open in Brask XP\tCtrl+E", L"Open &Copy in Brask XP"},
        {7, L"&Open in Audio Editor\tCtrl+E", L"Open &Copy in Sound Editor"},
    };
    HMENU tools = PopupStartingWith(32600);
    ASSERT_NE(nullptr, tools);
    int saved = g_Prefs.soundEditorKind;
    for (const Case& c : cases) {
        g_Prefs.soundEditorKind = c.kind;
        Open(tools, 32326);
        wchar_t text[128] = L"";
        GetMenuStringW(tools, 32326, text, 128, MF_BYCOMMAND);
        EXPECT_STREQ(c.open, text) << c.kind;
        GetMenuStringW(tools, 32342, text, 128, MF_BYCOMMAND);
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
        {32309, 10192, 32305}, {32310, 10062, 32305}, {32305, 10528, 32305}, {32311, 10193, 32305},
        {32783, 10350, 32305}, {32176, 10386, 32305}, {32177, 10366, 32305}, {32174, 10025, 32305},
        {32315, 10251, 32305}, {32550, 10628, 32305}, {32307, 10094, 32239}, {32308, 10132, 32239},
        {32304, 10234, 32239},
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
    HMENU audio = PopupStartingWith(40202);
    HMENU video = PopupStartingWith(40266);
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, video);
    CheckMenuItem(video, 40262, MF_BYCOMMAND | MF_CHECKED);
    Open(audio, 40200);
    EXPECT_FALSE(Grayed(audio, 40200));
    EXPECT_FALSE(Grayed(audio, 40201));
    Open(video, 40262);
    EXPECT_TRUE(Grayed(video, 40262));
    EXPECT_TRUE(Grayed(video, 40263));
    EXPECT_FALSE(Checked(video, 40262));
    // Without a selected video event its event envelopes are greyed; with one they come alive.
    EXPECT_TRUE(Grayed(video, 32538));
    Select(v_);
    Open(video, 32538);
    EXPECT_FALSE(Grayed(video, 32538));
    EXPECT_TRUE(Grayed(video, 32537));       // no transition
}

TEST_F(SelectionMenus, EditUndoAndRedoNameTheStepAndBringTheProjectBack)
{
    HMENU edit = PopupStartingWith(32159);
    ASSERT_NE(nullptr, edit);
    auto text = [&](UINT id) {
        wchar_t buffer[200] = L"";
        GetMenuStringW(edit, id, buffer, 200, MF_BYCOMMAND);
        return std::wstring(buffer);
    };
    Project_SetModified(project_, 0);  // as saved
    EXPECT_FALSE(Project_IsDirty(project_));
    Open(edit, 32159);
    EXPECT_EQ(L"Can't &Undo\tCtrl+Z", text(32159));
    EXPECT_TRUE(Grayed(edit, 32159));
    EXPECT_TRUE(Grayed(edit, 32193));
    EXPECT_TRUE(Grayed(edit, 32194));

    // One edit: a move of an event.
    ASSERT_EQ(NK_S_OK, EditTx_Begin(project_, EDITKIND_MOVEEVENT, nullptr));
    ASSERT_EQ(NK_S_OK, EditTx_SaveEvent(project_, a_, UNDOSAVE_EVENT, 0));
    ASSERT_EQ(NK_S_OK, Event_SetStart(project_, a_, 5000, nullptr, 0));
    EditTx_MarkDirty(project_);
    ASSERT_EQ(NK_S_OK, EditTx_End(project_, 0));
    EXPECT_TRUE(Project_IsDirty(project_));

    Open(edit, 32159);
    EXPECT_EQ(L"&Undo Move Event\tCtrl+Z", text(32159));
    EXPECT_FALSE(Grayed(edit, 32159));
    EXPECT_EQ(L"Can't &Redo\tCtrl+Y", text(32160));
    EXPECT_TRUE(Grayed(edit, 32160));
    EXPECT_FALSE(Grayed(edit, 32193));
    EXPECT_FALSE(Grayed(edit, 32194));

    Command(32159);
    tTRACK* audio = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0));
    ASSERT_EQ(2, Track_GetEventCount(audio));
    EXPECT_EQ(1000, Track_GetEvent(audio, 0)->nStart);
    EXPECT_EQ(3000, Track_GetEvent(audio, 1)->nStart);
    EXPECT_FALSE(Project_IsDirty(project_));
    Open(edit, 32159);
    EXPECT_EQ(L"Can't &Undo\tCtrl+Z", text(32159));
    EXPECT_TRUE(Grayed(edit, 32159));
    EXPECT_EQ(L"&Redo Move Event\tCtrl+Y", text(32160));
    EXPECT_FALSE(Grayed(edit, 32160));

    Command(32160);
    ASSERT_EQ(2, Track_GetEventCount(audio));
    EXPECT_EQ(3000, Track_GetEvent(audio, 0)->nStart);
    EXPECT_EQ(5000, Track_GetEvent(audio, 1)->nStart);
    EXPECT_TRUE(Project_IsDirty(project_));
    Open(edit, 32159);
    EXPECT_EQ(L"&Undo Move Event\tCtrl+Z", text(32159));
    // The event pointers of the fixture were replaced by the restore.
    a_ = b_ = nullptr;
}
