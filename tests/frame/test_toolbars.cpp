// The application toolbars: the button sets and their stored form, the main toolbar under the menu
// with its tooltips, customisation kept between runs, the press-and-hold transport buttons and the
// buttons following the application's state.
#include "frame_fixture.h"

#include <commctrl.h>
#include <string.h>

#include <string>
#include <vector>

#include "resources/command_ids.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/toolbar_buttons.h"
#include "shell/time_display.h"
#include "shell/toolbars.h"
#include "shell/dispatch_unbuilt.h"
#include "include/prefs.h"
#include "nkdib.h"
#include "modal_driver.h"
#include "view_picture.h"

namespace {

constexpr int kMainSetMetric = TOOLBAR_MAIN + TOOLBAR_SETMETRIC;   // 300

// The built-in main set, written out here as a user sees it.
const uint32_t kBuiltInMain[] = {
    ID_FILE_NEW_QUICK, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_PROPERTIES, 0, ID_EDIT_CUT, ID_EDIT_COPY,
    ID_EDIT_PASTE, 0, ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_OPTIONS_ENABLE_SNAPPING, ID_OPTIONS_AUTO_CROSSFADE,
    ID_OPTIONS_DO_AUTO_RIPPLE, ID_OPTIONS_LOCK_ENVELOPES_TO_EVENTS, ID_OPTIONS_IGNORE_EVENT_GROUPING, 0,
    ID_EDIT_TOOL_NORMAL, ID_EDIT_TOOL_ENVELOPE, ID_EDIT_TOOL_SELECTION, ID_EDIT_TOOL_ZOOM, 0, ID_HELP_WHATS_THIS,
};

std::vector<uint32_t> Commands(const tTOOLBARENTRY* e, int n)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i)
        out.push_back(e[i].command);
    return out;
}

std::vector<uint32_t> BuiltInMain()
{
    return std::vector<uint32_t>(std::begin(kBuiltInMain), std::end(kBuiltInMain));
}

// A stored block as the preference store keeps it: little-endian command, group, per entry.
std::vector<uint8_t> Block(const std::vector<uint32_t>& commands)
{
    std::vector<uint8_t> bytes;
    for (uint32_t c : commands)
        for (uint32_t word : {c, 0u})
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
    return bytes;
}

std::vector<uint32_t> ShownButtons(HWND tb)
{
    tTOOLBARENTRY e[TOOLBAR_MAXBUTTONS];
    const int n = Toolbar_ReadButtons(tb, e, TOOLBAR_MAXBUTTONS);
    return Commands(e, n);
}

LRESULT Notify(HWND tb, UINT code, int item = 0)
{
    NMTOOLBARW nm = {};
    nm.hdr.hwndFrom = tb;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tb));
    nm.hdr.code = code;
    nm.iItem = item;
    return SendMessageW(GetParent(tb), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// The frame's commands with a notification code, recorded instead of run.
std::vector<std::pair<int, int>> s_Held;
WNDPROC s_FrameProc;

LRESULT CALLBACK RecordingFrame(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && HIWORD(wParam) >= TOOLBAR_HOLD_PRESSED && lParam) {
        s_Held.push_back({LOWORD(wParam), HIWORD(wParam)});
        return 0;
    }
    return CallWindowProcW(s_FrameProc, hwnd, msg, wParam, lParam);
}

class Toolbars : public FrameTest {
protected:
    void SetUp() override
    {
        for (int m : {kMainSetMetric, TOOLBAR_MAIN + TOOLBAR_PLACEMETRIC})
            Frame_WriteMetricBlock(m, nullptr, 0);
        FrameTest::SetUp();
    }
    void Command(int id) { SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    HWND OpenMain()
    {
        if (!MainToolbar_Exists())
            Command(ID_VIEW_TOOLBAR);
        return MainToolbar_GetToolbar();
    }
};

TEST(ToolbarSets, StoredSetsLoadOrFallBackToTheBuiltInSet)
{
    const std::vector<uint32_t> custom = {ID_TRANSPORT_PLAY, 0, ID_TRANSPORT_STOP, ID_FILE_SAVE};
    struct {
        const char* what;
        std::vector<uint8_t> stored;   // empty: none stored
        std::vector<uint32_t> loaded;
    } cases[] = {
        {"nothing stored", {}, BuiltInMain()},
        {"a set of the user's", Block(custom), custom},
        {"fewer than 8 bytes", {0x29, 0x79, 0, 0}, BuiltInMain()},
        {"a command below 256", Block({ID_FILE_SAVE, 12}), BuiltInMain()},
        {"Play twice", Block({ID_TRANSPORT_PLAY, ID_TRANSPORT_STOP, ID_TRANSPORT_PLAY}), BuiltInMain()},
    };
    for (const auto& c : cases) {
        Frame_WriteMetricBlock(kMainSetMetric, c.stored.empty() ? nullptr : c.stored.data(),
                               static_cast<int>(c.stored.size()));
        tTOOLBARENTRY e[TOOLBAR_MAXBUTTONS];
        const int n = Toolbar_LoadSet(TOOLBAR_MAIN, e, TOOLBAR_MAXBUTTONS);
        EXPECT_EQ(c.loaded, Commands(e, n)) << c.what;
    }
    Frame_WriteMetricBlock(kMainSetMetric, nullptr, 0);
}

TEST(ToolbarSets, SavingWritesLittleEndianRecordsAndTheBuiltInSetDeletesTheBlock)
{
    const tTOOLBARENTRY set[] = {{ID_TRANSPORT_PLAY, 0}, {0, 0}, {ID_TRANSPORT_STOP, 5}};
    Toolbar_SaveSet(TOOLBAR_MAIN, set, 3);
    uint8_t bytes[64] = {};
    ASSERT_EQ(24, Frame_ReadMetricBlock(kMainSetMetric, bytes, sizeof(bytes)));
    const uint8_t expected[24] = {0x19, 0x79, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1A, 0x79, 0, 0, 5, 0, 0, 0};
    EXPECT_EQ(0, memcmp(expected, bytes, 24));

    tTOOLBARENTRY builtIn[TOOLBAR_MAXBUTTONS];
    const int n = Toolbar_GetDefaultSet(TOOLBAR_MAIN, builtIn, TOOLBAR_MAXBUTTONS);
    EXPECT_EQ(24, n);
    EXPECT_EQ(1, Toolbar_IsDefaultSet(TOOLBAR_MAIN, builtIn, n));
    Toolbar_SaveSet(TOOLBAR_MAIN, builtIn, n);
    EXPECT_EQ(0, Frame_ReadMetricBlock(kMainSetMetric, bytes, sizeof(bytes)));

    // The Trimmer's bar carries its groups to the owner; an id without a built-in set has none.
    TBBUTTON records[TOOLBAR_MAXBUTTONS];
    ASSERT_EQ(14, Toolbar_GetButtonRecords(TOOLBAR_TRIMMER, records, TOOLBAR_MAXBUTTONS));
    EXPECT_EQ(ID_TRANSPORT_LOOP_PLAYBACK, records[0].idCommand);
    EXPECT_EQ(3u, records[0].dwData);
    EXPECT_EQ(ID_TRIMMER_ADD_UP_TO_CURSOR, records[13].idCommand);
    EXPECT_EQ(2u, records[13].dwData);
    EXPECT_EQ(1, Toolbar_IsDefaultSet(TOOLBAR_LAST, nullptr, 0));
}

TEST(ToolbarSets, ButtonTextsFollowTheTableAndTheAudioEditor)
{
    wchar_t text[128];
    struct {
        int command;
        const wchar_t* text;
    } cases[] = {
        {ID_TRANSPORT_PLAY, L"Play"},
        {ID_OPTIONS_ENABLE_SNAPPING, L"Enable Snapping (Hold Shift to Override)"},
        {ID_KEYFRAME_NEXT, L"Next Keyframe (Ctrl+Right)"},
        {0, L""},
        {12345, L""},
    };
    for (const auto& c : cases) {
        Toolbar_GetCommandText(c.command, text, 128);
        EXPECT_STREQ(c.text, text) << c.command;
    }
}

TEST_F(Toolbars, ViewToolbarShowsTheMainToolbarUnderTheMenuAndHidesItAgain)
{
    tMAINFRAME* frame = g_MainFrame;
    ASSERT_EQ(0, frame->toolbarHeight);
    HWND tb = OpenMain();
    ASSERT_NE(nullptr, tb);
    EXPECT_EQ(BuiltInMain(), ShownButtons(tb));

    // The toolbar row takes the top of the client area; the timeline starts below it.
    HWND window = Toolbar_GetWindow(TOOLBAR_MAIN);
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(2, r.top);
    EXPECT_GE(frame->toolbarHeight, r.bottom);
    EXPECT_GT(frame->toolbarHeight, 20);
    RECT timeline;
    GetWindowRect(frame->timelineWindow, &timeline);
    MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&timeline), 2);
    EXPECT_GT(timeline.top, frame->toolbarHeight);
    // It is wide enough for its buttons, and not the 500 pixels of its first placement.
    SIZE size = {};
    SendMessageW(tb, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    EXPECT_GE(r.right - r.left, size.cx);
    EXPECT_NE(500, r.right - r.left);

    // Its tooltips name the button and its key, as the menus show it; a command without a key
    // shows its name alone.
    for (const auto& [command, text] : {std::pair<int, const wchar_t*>{ID_FILE_SAVE, L"Save (Ctrl+S)"},
                                        {ID_EDIT_TOOL_ZOOM, L"Zoom Edit Tool"}}) {
        NMTTDISPINFOW tip = {};
        tip.hdr.hwndFrom = reinterpret_cast<HWND>(SendMessageW(tb, TB_GETTOOLTIPS, 0, 0));
        tip.hdr.idFrom = static_cast<UINT_PTR>(command);
        tip.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(GetParent(tb), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
        EXPECT_STREQ(text, tip.lpszText);
    }

    // The View menu shows it checked; the command again closes it and gives the room back.
    HMENU menu = GetMenu(frame_);
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        SendMessageW(frame_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu, i)), i);
    EXPECT_TRUE(GetMenuState(menu, ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED);
    Command(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(MainToolbar_Exists());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(0, frame->toolbarHeight);
}

TEST_F(Toolbars, ACustomisedMainToolbarIsKeptAcrossRunsAndResetBringsTheBuiltInButtonsBack)
{
    HWND tb = OpenMain();
    ASSERT_NE(nullptr, tb);
    // The user takes Cut away and drags Play onto the toolbar.
    const int cut = static_cast<int>(SendMessageW(tb, TB_COMMANDTOINDEX, ID_EDIT_CUT, 0));
    ASSERT_GE(cut, 0);
    SendMessageW(tb, TB_DELETEBUTTON, static_cast<WPARAM>(cut), 0);
    TBBUTTON play = *Toolbar_FindButton(ID_TRANSPORT_PLAY);
    SendMessageW(tb, TB_INSERTBUTTONW, 0, reinterpret_cast<LPARAM>(&play));
    Notify(tb, TBN_TOOLBARCHANGE);
    std::vector<uint32_t> expected = BuiltInMain();
    expected.erase(expected.begin() + 5);
    expected.insert(expected.begin(), ID_TRANSPORT_PLAY);
    EXPECT_EQ(expected, ShownButtons(tb));
    uint8_t bytes[TOOLBAR_MAXBUTTONS * 8];
    EXPECT_EQ(static_cast<int>(expected.size()) * 8, Frame_ReadMetricBlock(kMainSetMetric, bytes, sizeof(bytes)));

    // The next run (a new frame) shows the user's buttons.
    CloseFrame();
    MainFrame_Teardown(GetModuleHandleW(nullptr));
    WINDOWPLACEMENT wp = {sizeof(wp), 0, SW_SHOWNORMAL, {}, {}, {20, 20, 1020, 720}};
    frame_ = MainFrame_Create(GetModuleHandleW(nullptr), &wp);
    ASSERT_NE(nullptr, frame_);
    tb = OpenMain();
    ASSERT_NE(nullptr, tb);
    EXPECT_EQ(expected, ShownButtons(tb));

    // Reset brings back the 24 built-in buttons and removes the stored set.
    Notify(tb, TBN_RESET);
    EXPECT_EQ(BuiltInMain(), ShownButtons(tb));
    EXPECT_EQ(0, Frame_ReadMetricBlock(kMainSetMetric, bytes, sizeof(bytes)));
}

TEST_F(Toolbars, TheCustomiseDialogOffersTheButtonTableAndLeavesTheImagesAsTheyWere)
{
    HWND tb = OpenMain();
    ASSERT_NE(nullptr, tb);
    const LRESULT disabled = SendMessageW(tb, TB_GETDISABLEDIMAGELIST, 0, 0);
    // The dialog runs modally; the driver closes it once it is up, noting how many buttons it offers.
    int offered = -1;
    bool seen = false;
    const UINT_PTR timer = modaldrv::Arm([&](HWND dialog) {
        seen = true;
        // The list of available buttons.
        if (HWND available = GetDlgItem(dialog, 200))
            offered = static_cast<int>(SendMessageW(available, LB_GETCOUNT, 0, 0));
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        return true;
    });
    EXPECT_EQ(NK_S_OK, MainToolbar_Customize());
    modaldrv::Disarm(timer);
    EXPECT_TRUE(seen);
    // The table's 63 rows less the 20 buttons shown, and the separator row (an entry of its own).
    if (offered >= 0) {
        EXPECT_GE(offered, 63 - 20);
    }
    EXPECT_EQ(disabled, SendMessageW(tb, TB_GETDISABLEDIMAGELIST, 0, 0));
    EXPECT_EQ(BuiltInMain(), ShownButtons(tb));
}

TEST_F(Toolbars, HoldingSkipForwardTellsTheFramePressedAndReleased)
{
    tTOOLBARENTRY set[] = {{ID_TRANSPORT_FASTFORWARD, 0}, {ID_TRANSPORT_PLAY, 0}};
    Toolbar_SaveSet(TOOLBAR_MAIN, set, 2);
    HWND tb = OpenMain();
    ASSERT_NE(nullptr, tb);
    s_Held.clear();
    s_FrameProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingFrame)));
    Notify(tb, TBN_BEGINDRAG, ID_TRANSPORT_FASTFORWARD);
    // Dragged off the button: it no longer shows pressed, the frame hears released; back on, pressed.
    SendMessageW(tb, TB_SETSTATE, ID_TRANSPORT_FASTFORWARD, MAKELPARAM(TBSTATE_ENABLED, 0));
    Notify(tb, NM_CUSTOMDRAW);
    SendMessageW(tb, TB_SETSTATE, ID_TRANSPORT_FASTFORWARD, MAKELPARAM(TBSTATE_ENABLED | TBSTATE_PRESSED, 0));
    Notify(tb, NM_CUSTOMDRAW);
    Notify(tb, TBN_ENDDRAG, ID_TRANSPORT_FASTFORWARD);
    // Play is no press-and-hold button.
    Notify(tb, TBN_BEGINDRAG, ID_TRANSPORT_PLAY);
    Notify(tb, TBN_ENDDRAG, ID_TRANSPORT_PLAY);
    SetWindowLongPtrW(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_FrameProc));
    const std::vector<std::pair<int, int>> expected = {{ID_TRANSPORT_FASTFORWARD, 2},
                                                       {ID_TRANSPORT_FASTFORWARD, 3},
                                                       {ID_TRANSPORT_FASTFORWARD, 2},
                                                       {ID_TRANSPORT_FASTFORWARD, 3}};
    EXPECT_EQ(expected, s_Held);
}

TEST_F(Toolbars, ButtonsFollowTheOptionsAndTheEditTool)
{
    HWND tb = OpenMain();
    ASSERT_NE(nullptr, tb);
    for (int round = 0; round < 2; ++round) {
        Command(ID_OPTIONS_ENABLE_SNAPPING);
        MainToolbar_UpdateState();
        const bool on = Frame_GetPrefBool(10192);
        EXPECT_EQ(on, SendMessageW(tb, TB_ISBUTTONCHECKED, ID_OPTIONS_ENABLE_SNAPPING, 0) != 0) << round;
    }
    Command(ID_EDIT_TOOL_ENVELOPE);
    MainToolbar_UpdateState();
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, ID_EDIT_TOOL_ENVELOPE, 0));
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONCHECKED, ID_EDIT_TOOL_NORMAL, 0));
    Command(ID_EDIT_TOOL_NORMAL);
    MainToolbar_UpdateState();
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, ID_EDIT_TOOL_NORMAL, 0));
    // Nothing to undo in a new project: Undo is greyed, as in the Edit menu.
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONENABLED, ID_EDIT_UNDO, 0));
}

TEST_F(Toolbars, TheFrameShowsTheToolbarUnderTheMenuAndTheTimeDisplayAboveIt)
{
    ShowWindow(frame_, SW_SHOWNORMAL);
    HWND tb = OpenMain();
    ASSERT_NE(nullptr, tb);
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_TIME_DISPLAY, 0), 0);
    HWND display = TimeDisplay_GetWindow();
    ASSERT_NE(nullptr, display);
    Pump(100);
    EXPECT_TRUE(IsWindowVisible(tb));
    EXPECT_TRUE(IsWindowVisible(display));
    // The floating window belongs to the frame, so it stays above it.
    EXPECT_EQ(frame_, GetWindow(display, GW_OWNER));
    frametest::WriteWindowShot(frame_, "TOVIN_DESK_SHOT");
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_TIME_DISPLAY, 0), 0);
}

// A script folder and a keyboard.ini of the test's own, so that the frame's own files stay as they are.
class ScriptToolbar : public Toolbars {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const std::wstring stamp = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
        ini_ = std::wstring(temp) + L"tovin-tbkeys-" + stamp + L".ini";
        folder_ = std::wstring(temp) + L"tovin-tbscripts-" + stamp;
        CreateDirectoryW(folder_.c_str(), nullptr);
        SetEnvironmentVariableW(L"TOVIN_TEST_KEYBOARDINI", ini_.c_str());
        wcscpy(savedFolder_, g_Prefs.scriptMenuPath);
        wcscpy(g_Prefs.scriptMenuPath, folder_.c_str());
        Toolbars::SetUp();
    }
    void TearDown() override
    {
        for (const wchar_t* name : {L"b.js", L"b.js.png", L"A.vb"})
            DeleteFileW((folder_ + L"\\" + name).c_str());
        (void)RebuildScriptMenu();
        Toolbars::TearDown();
        Frame_WriteMetricBlock(kMainSetMetric, nullptr, 0);
        wcscpy(g_Prefs.scriptMenuPath, savedFolder_);
        SetEnvironmentVariableW(L"TOVIN_TEST_KEYBOARDINI", nullptr);
        RemoveDirectoryW(folder_.c_str());
        DeleteFileW(ini_.c_str());
    }
    void Write(const wchar_t* name, const char* text)
    {
        HANDLE h = CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD written = 0;
        WriteFile(h, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
        CloseHandle(h);
    }
    // The picture beside a script that gives it a toolbar button.
    void WritePicture(const wchar_t* name)
    {
        BITMAPINFOHEADER* dib = NkDibCreate32(16, 16);
        ASSERT_NE(nullptr, dib);
        EXPECT_EQ(NK_S_OK, NkSaveDiskPngDib((folder_ + L"\\" + name).c_str(), dib, nullptr, nullptr, nullptr));
        NkDibFree(dib, 0);
    }
    std::wstring TipOf(HWND tb, int command)
    {
        NMTTDISPINFOW tip = {};
        tip.hdr.hwndFrom = reinterpret_cast<HWND>(SendMessageW(tb, TB_GETTOOLTIPS, 0, 0));
        tip.hdr.idFrom = static_cast<UINT_PTR>(command);
        tip.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(GetParent(tb), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
        return tip.lpszText ? tip.lpszText : L"";
    }

    std::wstring ini_, folder_;
    wchar_t savedFolder_[MAX_PATH] = {};
};

TEST_F(ScriptToolbar, AScriptButtonStaysWithItsScriptWhenARescanRenumbersTheScripts)
{
    Write(L"b.js", "//");
    WritePicture(L"b.js.png");
    ASSERT_EQ(NK_S_OK, RebuildScriptMenu());
    HWND tb = OpenMain();
    ASSERT_NE(nullptr, tb);
    // The user's toolbar: Save and the script's button.
    const tTOOLBARENTRY set[] = {{ID_FILE_SAVE, 0}, {ID_SCRIPT_FIRST, 0}};
    Toolbar_ApplySet(tb, set, 2);
    Notify(tb, TBN_TOOLBARCHANGE);
    ASSERT_EQ((std::vector<uint32_t>{ID_FILE_SAVE, ID_SCRIPT_FIRST}), ShownButtons(tb));
    EXPECT_EQ(L"b", TipOf(tb, ID_SCRIPT_FIRST));

    // A.vb sorts first and takes b's number: after the rescan the button is still b's, now 40301.
    Write(L"A.vb", "'");
    Command(ID_TOOLS_RESCAN_SCRIPT_MENU);
    tb = MainToolbar_GetToolbar();
    ASSERT_NE(nullptr, tb);
    EXPECT_EQ((std::vector<uint32_t>{ID_FILE_SAVE, ID_SCRIPT_FIRST + 1}), ShownButtons(tb));
    EXPECT_EQ(L"b", TipOf(tb, ID_SCRIPT_FIRST + 1));

    // b gone: its button goes with it.
    DeleteFileW((folder_ + L"\\b.js").c_str());
    Command(ID_TOOLS_RESCAN_SCRIPT_MENU);
    EXPECT_EQ((std::vector<uint32_t>{ID_FILE_SAVE}), ShownButtons(MainToolbar_GetToolbar()));
}

} // namespace
