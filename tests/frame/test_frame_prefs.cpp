// The frame against a preference store of its own: toggles from the menus survive a restart, the
// recent-projects list of the File menu, and popups that end when the application is deactivated.
#include "frame_fixture.h"

#include <wchar.h>

#include <string>
#include <vector>

#include "framework/nkapp.h"
#include "framework/popupdlg.h"
#include "include/prefs.h"
#include "include/track.h"
#include "editing/snap.h"
#include "media/media_frame.h"
#include "model/envelope_kinds.h"
#include "model/track_compute.h"
#include "model/project.h"
#include "persist/persist.h"
#include "nkmetric.h"
#include "resources/command_ids.h"
#include "timeline/trackview.h"
#include "shell/app.h"
#include "shell/file_commands.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"

namespace {

const wchar_t kRoot[] = L"TovinTestFramePrefs";

class FramePrefs : public FrameTest {
protected:
    void SetUp() override
    {
        NkMetric_DeleteStore(kRoot, NK_PRODUCT_VERSION, nullptr);
        ASSERT_EQ(0, NkMetric_Open(&store_, kRoot, NK_PRODUCT_VERSION, nullptr));
        g_hPrefStore = store_;
        LoadPreferences(&g_Prefs);
        FrameTest::SetUp();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        RecentFiles_SetOpener(nullptr);
        g_RecentFiles.store = nullptr;
        g_hPrefStore = nullptr;
        NkMetric_Close(store_);
        NkMetric_DeleteStore(kRoot, NK_PRODUCT_VERSION, nullptr);
        g_Prefs = g_DefaultPrefs;
    }
    // Ends the run as shutdown does (the frame goes, the record is saved) and starts the next one.
    void Restart()
    {
        FrameTest::TearDown();
        SavePreferences(&g_Prefs);
        g_Prefs = g_DefaultPrefs;
        LoadPreferences(&g_Prefs);
        FrameTest::SetUp();
    }
    void Command(int id) { SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    HMENU FileMenu() { return GetSubMenu(GetMenu(frame_), 0); }
    UINT Open(HMENU popup, UINT id)
    {
        SendMessageW(frame_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        return GetMenuState(popup, id, MF_BYCOMMAND);
    }
    HMENU PopupWith(UINT id, HMENU menu = nullptr)
    {
        if (!menu)
            menu = GetMenu(frame_);
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            HMENU sub = GetSubMenu(menu, i);
            if (!sub)
                continue;
            if (GetMenuState(sub, id, MF_BYCOMMAND) != static_cast<UINT>(-1))
                return sub;
        }
        return nullptr;
    }
    // The recent-project entries of the File menu, in menu order, with their command ids.
    std::vector<std::pair<UINT, std::wstring>> RecentEntries()
    {
        std::vector<std::pair<UINT, std::wstring>> out;
        HMENU file = FileMenu();
        for (int i = 0; i < GetMenuItemCount(file); ++i) {
            UINT id = GetMenuItemID(file, i);
            if (id < RECENTFILE_COMMAND || id >= RECENTFILE_COMMAND + RECENTFILE_MAXITEMS)
                continue;
            wchar_t text[300] = {};
            GetMenuStringW(file, static_cast<UINT>(i), text, 300, MF_BYPOSITION);
            out.push_back({id, text});
        }
        return out;
    }
    bool Stored(int32_t metric, int32_t kind) { return NkDoesMetricExist(store_, metric, kind) == 0; }

    HNKMETRIC store_ = nullptr;
};

TEST_F(FramePrefs, TogglesFromTheMenusSurviveARestart)
{
    ASSERT_EQ(1u, g_Prefs.enableSnapping);
    Command(32309);   // Options.EnableSnapping
    Command(32176);   // Options.LockEnvelopesToEvents
    Command(33039);   // View.ShowMediaMarkers
    Restart();
    EXPECT_EQ(0u, g_Prefs.enableSnapping);
    EXPECT_EQ(0u, g_Prefs.lockEnvelopesToEvents);
    EXPECT_EQ(0u, g_Prefs.showMediaMarkers);
    HMENU options = PopupWith(32309);
    ASSERT_NE(nullptr, options);
    EXPECT_FALSE(Open(options, 32309) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(options, 32310, MF_BYCOMMAND) & MF_GRAYED);   // no snapping, no grid snap

    // Back at their defaults, the next save leaves nothing of them in the store.
    Command(32309);
    Command(32176);
    Command(33039);
    Restart();
    EXPECT_TRUE(Open(options = PopupWith(32309), 32309) & MF_CHECKED);
    EXPECT_FALSE(Stored(10192, NKMETRIC_ANY));
    EXPECT_FALSE(Stored(10386, NKMETRIC_ANY));
    EXPECT_FALSE(Stored(10684, NKMETRIC_ANY));
}

// The editing switches the model and the timeline read come from the record: what the Options menu,
// the model and a preference page change is what the next run edits with.
TEST_F(FramePrefs, EditingSettingsReachTheModelAndTheTimelineAfterARestart)
{
    tPROJECT* project = Project_Create();
    ASSERT_NE(nullptr, project);
    Command(ID_OPTIONS_AUTO_CROSSFADE);          // on by default
    Command(ID_OPTIONS_QUANTIZE_TO_FRAMES);      // on by default
    Command(ID_OPTIONS_DO_AUTO_RIPPLE);          // off by default
    Command(ID_OPTIONS_IGNORE_EVENT_GROUPING);   // off by default
    ASSERT_EQ(NK_S_OK, Project_SetTypeSolo(project, TRACKTYPE_VIDEO));
    g_Prefs.maxSupersamples = 4;
    g_Prefs.audioEnvelopeFadeType = -2;
    g_Prefs.envelopeFollowSnapMin = 2000000000;  // beyond its range: kept at 100 s
    Restart();

    EXPECT_EQ(0u, g_Prefs.autoCrossfade);
    EXPECT_EQ(1u, g_Prefs.autoExecutePostEditRipple);
    EXPECT_EQ(1u, g_Prefs.defeatGroupTimelock);
    EXPECT_EQ(TRACKTYPE_VIDEO, Project_GetTypeSolo(project));
    tENVELOPEKINDINFO info = {};
    ASSERT_TRUE(EnvelopeKind_GetInfo(ENVKIND_SUPERSAMPLING, &info));
    EXPECT_EQ(4.0f, info.fMax);
    EXPECT_EQ(-2, EnvelopeKind_DefaultCurve(ENVKIND_VOLUME));
    EXPECT_EQ(1000000000, g_Prefs.envelopeFollowSnapMin);
    // Frame quantize is off: a time between two frames stays where it was put.
    tTRACKVIEW view;
    TrackView_Init(&view, nullptr);
    view.timeFormat.dFrameRate = 25;
    EXPECT_EQ(123456, TrackView_QuantizeToFrames(&view, 123456));
    HMENU options = PopupWith(ID_OPTIONS_DO_AUTO_RIPPLE);
    ASSERT_NE(nullptr, options);
    EXPECT_TRUE(Open(options, ID_OPTIONS_DO_AUTO_RIPPLE) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(options, ID_OPTIONS_AUTO_CROSSFADE, MF_BYCOMMAND) & MF_CHECKED);
    for (int32_t metric : {10025, 10528, 10628, 10366, 10232, 10698, 10626, 10391})
        EXPECT_TRUE(Stored(metric, NKMETRIC_NUMBER) || Stored(metric, NKMETRIC_BINARY)) << metric;

    // Turned back, nothing of them stays in the store.
    Command(ID_OPTIONS_AUTO_CROSSFADE);
    Command(ID_OPTIONS_QUANTIZE_TO_FRAMES);
    Command(ID_OPTIONS_DO_AUTO_RIPPLE);
    Command(ID_OPTIONS_IGNORE_EVENT_GROUPING);
    ASSERT_EQ(NK_S_OK, Project_SetTypeSolo(project, TRACKTYPE_VIDEO));
    EXPECT_EQ(0, Project_GetTypeSolo(project));
    Restart();
    EXPECT_EQ(0, Project_GetTypeSolo(project));
    EXPECT_NE(123456, TrackView_QuantizeToFrames(&view, 123456));
    for (int32_t metric : {10025, 10528, 10628, 10366, 10232})
        EXPECT_FALSE(Stored(metric, NKMETRIC_ANY)) << metric;
    Project_Destroy(project);
}

TEST_F(FramePrefs, RecentProjectsAfterOpeningThree)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::vector<std::wstring> paths;
    for (const wchar_t* name : {L"tovin_recent_a.tov", L"tovin_recent_b.tov", L"tovin_recent_c.tov"}) {
        paths.push_back(std::wstring(dir) + name);
        tPROJECT* project = Project_Create();
        ASSERT_NE(nullptr, project);
        ASSERT_EQ(NK_S_OK, Project_WriteFile(project, paths.back().c_str()));
        Project_Destroy(project);
    }
    for (const std::wstring& path : paths)
        ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(path.c_str()));
    // Opening one already listed keeps its place.
    ASSERT_EQ(NK_S_OK, Cmd_OpenProjectPath(paths[1].c_str()));
    using tENTRIES = std::vector<std::pair<UINT, std::wstring>>;
    auto entry = [&](UINT id, int n, int which) { return std::make_pair(id, L"&" + std::to_wstring(n) + L" " + paths[which]); };
    const tENTRIES three = {entry(32145, 1, 2), entry(32146, 2, 1), entry(32147, 3, 0)};
    EXPECT_EQ(three, RecentEntries());
    // A separator stands before the entries.
    HMENU file = FileMenu();
    int first = -1;
    for (int i = 0; i < GetMenuItemCount(file); ++i) {
        if (GetMenuItemID(file, i) == 32145)
            first = i;
    }
    ASSERT_GT(first, 0);
    EXPECT_TRUE(GetMenuState(file, static_cast<UINT>(first - 1), MF_BYPOSITION) & MF_SEPARATOR);

    Restart();
    EXPECT_EQ(three, RecentEntries());
    EXPECT_TRUE(Stored(1000, NKMETRIC_TEXT));
    EXPECT_EQ(RECENTFILE_MARK, NkGetMetric(store_, 1005));
    EXPECT_FALSE(Stored(1006, NKMETRIC_TEXT));

    // Choosing an entry opens it and brings it to the top; one that no longer opens is dropped.
    Command(32147);
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_STREQ(paths[0].c_str(), Project_GetPathName(g_CurrentProject));
    const tENTRIES reordered = {entry(32145, 1, 0), entry(32146, 2, 2), entry(32147, 3, 1)};
    EXPECT_EQ(reordered, RecentEntries());
    DeleteFileW(paths[2].c_str());
    Command(32146);
    EXPECT_EQ(1u, s_Boxes.size());
    const tENTRIES two = {entry(32145, 1, 0), entry(32146, 2, 1)};
    EXPECT_EQ(two, RecentEntries());
    for (const std::wstring& path : paths)
        DeleteFileW(path.c_str());
}

TEST_F(FramePrefs, TheRecentListKeepsToItsMaximumAndItsSwitches)
{
    g_Prefs.maxRecentFiles = 2;
    RecentFiles_Load(frame_, &g_RecentFiles);
    for (const wchar_t* path : {L"C:\\1.tov", L"C:\\2.tov", L"C:\\3.tov"})
        RecentFiles_Add(frame_, path, &g_RecentFiles);
    EXPECT_EQ((std::vector<std::pair<UINT, std::wstring>>{{32145, L"&1 C:\\3.tov"}, {32146, L"&2 C:\\2.tov"}}),
              RecentEntries());
    // With file names only, "&" is doubled so that it shows.
    g_Prefs.recentFullPaths = 0;
    wchar_t text[300];
    RecentFiles_FormatItem(1, L"C:\\a&b\\x&y.tov", text, 300);
    EXPECT_STREQ(L"&1 x&&y.tov", text);
    RecentFiles_FormatItem(12, L"C:\\long.tov", text, 6);
    EXPECT_STREQ(L"&12 l", text);
    // Switched off, the list neither grows nor opens.
    g_Prefs.enableRecentFiles = 0;
    RecentFiles_Add(frame_, L"C:\\4.tov", &g_RecentFiles);
    EXPECT_EQ(2u, RecentEntries().size());
    EXPECT_EQ(NK_E_FAIL, RecentFiles_Open(frame_, 0, &g_RecentFiles));
    g_Prefs.enableRecentFiles = 1;
}

// Saving the recent list leaves in the store what the list holds and nothing of a longer list saved
// before it, nor of an entry past any list; switched off, nothing. The same with a kept copy of the
// store, made before the store was last written.
TEST_F(FramePrefs, SavingTheRecentListReplacesWhatTheStoreHeld)
{
    auto listed = [&] {
        std::vector<int32_t> numbers(64);
        numbers.resize(static_cast<size_t>(NkMetric_ListNumbers(store_, NKMETRIC_ANY, numbers.data(), 64)));
        std::vector<int32_t> recent;
        for (int32_t n : numbers)
            if (n >= RECENTFILE_METRIC && n < RECENTFILE_METRIC + 4 * RECENTFILE_MAXITEMS)
                recent.push_back(n);
        return recent;
    };
    for (bool mirror : {false, true}) {
        if (mirror) {
            ASSERT_EQ(0, NkMetric_KeepMirror(store_));
        }
        HNKMETRIC snapshot = nullptr;
        ASSERT_EQ(0, NkMetric_OpenSnapshot(&snapshot, store_));
        NkMetric_Close(snapshot);
        for (int32_t i = 0; i < 5; ++i) {
            NkSetMetricString(store_, RECENTFILE_METRIC + 2 * i, (L"C:\\old" + std::to_wstring(i) + L".tov").c_str());
            NkSetMetric(store_, RECENTFILE_METRIC + 2 * i + 1, RECENTFILE_MARK);
        }
        NkSetMetricString(store_, 1030, L"C:\\stray.tov");
        NkSetMetric(store_, 1039, 7);
        g_Prefs.maxRecentFiles = 9;
        tRECENTFILES list = {};
        list.store = store_;
        RecentFiles_Load(nullptr, &list);
        ASSERT_EQ(5, list.count);
        list.count = 2;
        wcscpy(list.items[1].path, L"C:\\new.tov");
        RecentFiles_Save(&list);
        EXPECT_EQ((std::vector<int32_t>{1000, 1001, 1002, 1003}), listed()) << mirror;
        wchar_t text[64] = L"";
        NkGetMetricString(store_, 1000, text, 64);
        EXPECT_STREQ(L"C:\\old0.tov", text);
        NkGetMetricString(store_, 1002, text, 64);
        EXPECT_STREQ(L"C:\\new.tov", text);
        EXPECT_EQ(RECENTFILE_MARK, NkGetMetric(store_, 1003));

        RecentFiles_Load(nullptr, &list);
        ASSERT_EQ(2, list.count);
        g_Prefs.enableRecentFiles = 0;
        RecentFiles_Save(&list);
        g_Prefs.enableRecentFiles = 1;
        EXPECT_TRUE(listed().empty()) << mirror;
    }
}

// A popup's loop ends when the frame relays the application's deactivation to it.
TEST_F(FramePrefs, APopupEndsWhenTheApplicationIsDeactivated)
{
    CNkApp* own = g_NkApp ? nullptr : new CNkApp();
    HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 40, 20, frame_, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, popup);
    struct tSTATE {
        HWND popup;
        int relays;
        bool timedOut;
    } state = {popup, 0, false};
    SetTimer(popup, 1, 3000, nullptr);
    PostMessageW(frame_, WM_ACTIVATEAPP, FALSE, 0);
    CNkApp_RunMessageLoop(
        g_NkApp,
        [](MSG* msg, int phase, void* data) -> int {
            tSTATE* s = static_cast<tSTATE*>(data);
            if (phase != NKLOOP_DISPATCH || !msg)
                return 1;
            if (msg->message == WM_TIMER && msg->hwnd == s->popup) {
                s->timedOut = true;
                return 0;
            }
            if (msg->message == NKWM_ACTIVATERELAY && LOWORD(msg->wParam) == 0) {
                ++s->relays;
                DestroyWindow(s->popup);
                return 0;
            }
            return 1;
        },
        &state, NKLOOP_NOACCELERATORS);
    EXPECT_FALSE(state.timedOut);
    EXPECT_EQ(1, state.relays);
    EXPECT_FALSE(IsWindow(popup));
    // The frame relays twice; the second finds no popup and is let go.
    MSG m;
    int more = 0;
    while (PeekMessageW(&m, frame_, NKWM_ACTIVATERELAY, NKWM_ACTIVATERELAY, PM_REMOVE))
        ++more;
    EXPECT_EQ(1, more);
    if (IsWindow(popup))
        DestroyWindow(popup);
    delete own;
}

void CALLBACK EndAfterWaiting(HWND wnd, UINT, UINT_PTR, DWORD)
{
    PostMessageW(wnd, NKWM_POPUPEND, 77, 0);
}

// The same with a popup of the framework's own: its loop sees the frame's relay and ends.
TEST_F(FramePrefs, AFrameworkPopupEndsWhenTheApplicationIsDeactivated)
{
    CNkApp* own = g_NkApp ? nullptr : new CNkApp();
    // A popup of one static control, built in memory.
    struct alignas(4) {
        DLGTEMPLATE t;
        WORD menu, cls, title;
    } tmpl = {};
    tmpl.t.style = WS_POPUP | WS_VISIBLE;
    tmpl.t.cx = 40;
    tmpl.t.cy = 20;
    CNkPopupDlg popup(NKPOPUP_ENDONESC);
    popup.m_nEndReason = 9;
    ASSERT_EQ(NK_S_OK, CNkPopupDlg_CreateIndirect(&popup, &tmpl.t, frame_, 0));
    HWND window = popup.m_hWnd;
    // Should the relay never come, the popup ends with its own reason after a while.
    SetTimer(window, 1, 3000, EndAfterWaiting);
    PostMessageW(frame_, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(NKPOPUP_OUTSIDE, CNkPopupDlg_Run(&popup));
    EXPECT_FALSE(IsWindow(window));
    delete own;
}

} // namespace
