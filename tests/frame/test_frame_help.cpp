// The frame's help: the status text of a highlighted menu item, the topics of controls and commands,
// context-help mode (What's This?), and the status bar's disk and memory gauges.
#include "timeline_tools_fixture.h"

#include <algorithm>
#include <stdio.h>

#include <string>
#include <vector>

#include "audio/record/record_file.h"
#include "model/project.h"
#include "nkhelp.h"
#include "resources/command_ids.h"
#include "shell/app_loop.h"
#include "shell/frame_help.h"
#include "shell/mainframe_status.h"

namespace {

std::vector<int32_t> s_Topics;

int NKCALL TakeHelp(const tNKHELPREQUEST* r)
{
    s_Topics.push_back(r->topic);
    return 1;
}

std::wstring StatusText()
{
    wchar_t text[340] = L"";
    StatusBar_GetText(text, 340);
    return text;
}

class FrameHelp : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        s_Topics.clear();
        previousHook_ = NkHelp_SetHook(TakeHelp);
    }
    void TearDown() override
    {
        HelpMode_Leave(g_MainFrame);
        NkHelp_SetHook(previousHook_);
        TimelineTools::TearDown();
    }

    void Select(int id, UINT flags, HMENU menu)
    {
        SendMessageW(frame_, WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(menu));
    }

    // A press at a point of a window, as the frame that holds the capture receives it.
    void ClickThroughFrame(HWND window, int x, int y)
    {
        POINT pt = {x, y};
        ClientToScreen(window, &pt);
        ScreenToClient(frame_, &pt);
        SendMessageW(frame_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        SendMessageW(frame_, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    }

    void EnterHelpMode()
    {
        SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_HELP_WHATS_THIS, 0), 0);
        ASSERT_TRUE(HelpMode_IsOn(g_MainFrame));
        ASSERT_EQ(frame_, GetCapture());
        ASSERT_TRUE(s_Boxes.empty());
    }

    PFNNKHELPHOOK previousHook_ = nullptr;
};

// A highlighted item shows what it does; the items made at run time share a text by range, with
// their letter or number put in.
TEST_F(FrameHelp, AHighlightedMenuItemShowsItsStatusText)
{
    HMENU menu = GetMenu(frame_);
    ASSERT_NE(nullptr, menu);
    const struct {
        int            id;
        const wchar_t* text;
    } cases[] = {
        {ID_HELP_WHATS_THIS, L"Displays help on the selected item."},
        {ID_FILE_OPEN, L"Opens an existing project or media file."},
        {ID_FILE_EXIT, L"Quits Tovin; asks to save the project first."},
        {40140, L"Hides or shows all Bus E envelopes on all tracks."},
        {40235, L"Inserts or removes Bus @ envelopes on the selected tracks."},
        {40105, L"Hides or shows all FX 3 envelopes on all tracks."},
        {40210, L"Inserts or removes FX 8 envelopes on the selected tracks."},
        {43700, L"Changes the record device for that track."},
        {41100, L"Changes the color of the events on the track."},
        {32110, L"Changes the active take in the selected event."},
        {ID_SCRIPT_FIRST + 7, L"Run Script '(None)'"},   // no script behind the command
        {43301, L"Displays the properties for the selected plug-in."},
    };
    for (const auto& c : cases) {
        Select(c.id, MF_STRING, menu);
        EXPECT_EQ(c.text, StatusText()) << c.id;
    }
    // Every item of the main menu says what it does.
    std::vector<UINT> silent;
    std::vector<HMENU> menus = {menu};
    while (!menus.empty()) {
        HMENU m = menus.back();
        menus.pop_back();
        for (int i = 0; i < GetMenuItemCount(m); ++i) {
            if (HMENU sub = GetSubMenu(m, i)) {
                menus.push_back(sub);
                continue;
            }
            const UINT id = GetMenuItemID(m, i);
            wchar_t name[128] = L"";
            GetMenuStringW(m, i, name, 128, MF_BYPOSITION);
            if (id == 0 || id == static_cast<UINT>(-1) || wcsncmp(name, L"Debug:", 6) == 0)
                continue;
            wchar_t text[340];
            MainFrame_GetMenuStatusText(static_cast<int>(id), text, 340);
            if (!text[0])
                silent.push_back(id);
        }
    }
    std::string list;
    for (UINT id : silent)
        list += std::to_string(id) + " ";
    EXPECT_TRUE(silent.empty()) << list;
}

// A popup, a disabled item and the menu closing clear the text; under a modal cover nothing changes.
TEST_F(FrameHelp, PopupsDisabledItemsAndClosingClearTheTextAndACoverKeepsIt)
{
    HMENU menu = GetMenu(frame_);
    const struct {
        int   id;
        UINT  flags;
        bool  withMenu;
    } clearing[] = {
        {0, MF_POPUP, true}, {ID_FILE_SAVE, MF_DISABLED | MF_GRAYED, true}, {0, 0xFFFF, false}, {0, MF_STRING, true},
    };
    for (const auto& c : clearing) {
        Select(ID_FILE_SAVE, MF_STRING, menu);
        ASSERT_EQ(L"Saves the current project.", StatusText());
        Select(c.id, c.flags, c.withMenu ? menu : nullptr);
        EXPECT_EQ(L"", StatusText()) << c.id << " " << c.flags;
    }
    Select(ID_FILE_SAVE, MF_STRING, menu);
    MainFrame_BeginModalCover(g_MainFrame);
    Select(ID_FILE_OPEN, MF_STRING, menu);
    Select(0, 0xFFFF, nullptr);
    EXPECT_EQ(L"Saves the current project.", StatusText());
    MainFrame_EndModalCover(g_MainFrame);
}

// Help asked for a control or command shows the topic of its range or of its table.
TEST_F(FrameHelp, HelpForAnIdShowsTheTopicOfItsRangeOrTable)
{
    const struct {
        int     id;
        int32_t topic;
    } cases[] = {
        {43700, 11400}, {41600, 11550}, {40800, 11400}, {32150, 1450}, {40140, 3200}, {43400, 11950},
        {40040, 1074},  {40047, 1083},  {40010, 12250}, {40003, 12200}, {ID_FILE_OPEN, 1150}, {ID_FILE_EXIT, 1200},
    };
    for (const auto& c : cases) {
        s_Topics.clear();
        HELPINFO info = {sizeof(info)};
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = c.id;
        EXPECT_EQ(1, SendMessageW(frame_, WM_HELP, 0, reinterpret_cast<LPARAM>(&info)));
        ASSERT_EQ(1u, s_Topics.size()) << c.id;
        EXPECT_EQ(c.topic, s_Topics[0]) << c.id;
        EXPECT_EQ(c.topic, MainFrame_FindHelpTopic(c.id)) << c.id;
    }
}

// What's This?: a command chosen shows its help and does not run; Close from the system menu shows
// its topic and the window stays; Esc leaves the mode; the command again just ends it.
TEST_F(FrameHelp, WhatsThisShowsTheHelpOfACommandInsteadOfRunningIt)
{
    EnterHelpMode();
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_INSERT_AUDIO_TRACK, 0), 0);
    EXPECT_FALSE(HelpMode_IsOn(g_MainFrame));
    EXPECT_NE(frame_, GetCapture());
    EXPECT_EQ(2, Project_CountTracksOfType(project_, TRACKTYPE_AUDIO)) << "the command ran";
    EXPECT_EQ(std::vector<int32_t>{37050}, s_Topics);

    s_Topics.clear();
    EnterHelpMode();
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_FILE_OPEN, 0), 0);
    EXPECT_EQ(std::vector<int32_t>{1150}, s_Topics);
    EXPECT_TRUE(s_Boxes.empty());

    s_Topics.clear();
    EnterHelpMode();
    SendMessageW(frame_, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(std::vector<int32_t>{1055}, s_Topics);
    EXPECT_TRUE(IsWindow(frame_));
    EXPECT_FALSE(HelpMode_IsOn(g_MainFrame));

    s_Topics.clear();
    EnterHelpMode();
    SendMessageW(frame_, WM_KEYDOWN, 'A', 0);   // swallowed: the mode stays
    EXPECT_TRUE(HelpMode_IsOn(g_MainFrame));
    SendMessageW(frame_, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(HelpMode_IsOn(g_MainFrame));
    EXPECT_NE(frame_, GetCapture());

    EnterHelpMode();
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_HELP_WHATS_THIS, 0), 0);
    EXPECT_FALSE(HelpMode_IsOn(g_MainFrame));
    EXPECT_TRUE(s_Topics.empty());
    EXPECT_TRUE(s_Boxes.empty());
}

// What's This? then a click: on an event of the timeline its topic, on the status bar the bar's.
TEST_F(FrameHelp, WhatsThisThenAClickShowsTheTopicOfWhatWasClicked)
{
    ASSERT_TRUE(IsWindowVisible(View()->hwnd));
    EnterHelpMode();
    const int x = X(3 * kSecond), y = MidY(upper_);
    ClickThroughFrame(View()->hwnd, x, y);
    EXPECT_FALSE(HelpMode_IsOn(g_MainFrame));
    EXPECT_EQ(std::vector<int32_t>{37100}, s_Topics);

    s_Topics.clear();
    EnterHelpMode();
    RECT bar;
    GetClientRect(g_MainFrame->statusBar, &bar);
    ClickThroughFrame(g_MainFrame->statusBar, bar.right / 3, bar.bottom / 2);
    EXPECT_EQ(std::vector<int32_t>{1060}, s_Topics);
    EXPECT_FALSE(HelpMode_IsOn(g_MainFrame));
}

// The keys go to the frame while the mode is on: the main loop's filter re-addresses them.
TEST_F(FrameHelp, TheLoopFilterSendsKeysToTheFrameWhileTheModeIsOn)
{
    EnterHelpMode();
    PostMessageW(View()->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, View()->hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    // The loop offers each message to its hook before translation.
    ASSERT_NE(nullptr, g_IdleHook.fn);
    EXPECT_EQ(0, g_IdleHook.fn(&msg, g_IdleHook.data));
    App_ProcessMessage(&msg);
    EXPECT_EQ(frame_, msg.hwnd);
    EXPECT_FALSE(HelpMode_IsOn(g_MainFrame));
}

// The gauges: the recording time the record drive's free space holds at the project's format, and
// the memory against the physical memory the system reports.
TEST_F(FrameHelp, TheGaugesShowTheFreeDiskSpaceAndTheMemoryTheSystemReports)
{
    const tAUDIOPROPS& a = project_->audio;
    const uint64_t unit = static_cast<uint64_t>(a.dwSampleRate) * a.dwBitsPerSample * 2 / 8 * 5;
    ASSERT_GT(unit, 0u);
    wchar_t folder[MAX_PATH];
    Record_GetFolder(project_, folder, MAX_PATH);
    // Other programs write to the drive meanwhile: the gauge lies between the free space seen
    // before and after it was worked out.
    ULARGE_INTEGER before = {}, after = {};
    StatusBar_RecomputeRecordTime();   // not the figure an earlier update kept
    ASSERT_TRUE(GetDiskFreeSpaceExW(folder, &before, nullptr, nullptr)) << folder;
    UpdateStatusBar();
    ASSERT_TRUE(GetDiskFreeSpaceExW(folder, &after, nullptr, nullptr)) << folder;
    const int64_t most = static_cast<int64_t>(std::max(before.QuadPart, after.QuadPart) / unit * 5);
    const int64_t least = static_cast<int64_t>(std::min(before.QuadPart, after.QuadPart) / unit * 5);

    wchar_t text[48] = L"";
    int fill = -1;
    COLORREF colour = 1;
    StatusBar_GetPane(STATUSPANE_RECORDTIME, text, 48, &fill, &colour);
    int h = -1, m = -1, s = -1;
    ASSERT_EQ(3, swscanf(text, L"Record Time: %d:%d:%d", &h, &m, &s)) << text;
    EXPECT_LT(m, 60);
    EXPECT_LT(s, 60);
    const int64_t shown = h * 3600LL + m * 60LL + s;
    // Long times show whole minutes.
    EXPECT_GE(shown, least - 60) << text;
    EXPECT_LE(shown, most + 60) << text;
    EXPECT_EQ(0, fill);   // not recording: no gauge

    MEMORYSTATUSEX memory = {sizeof(memory)};
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    const int totalMB = static_cast<int>((memory.ullTotalPhys + 640 * 1024 + 512 * 1024) / (1024 * 1024));
    StatusBar_GetPane(STATUSPANE_RAM, text, 48, &fill, &colour);
    // The numbers are grouped in thousands.
    std::wstring digits;
    for (const wchar_t* p = text; *p; ++p)
        if (*p != L',')
            digits += *p;
    wcscpy(text, digits.c_str());
    int used = -1, total = -1;
    ASSERT_EQ(2, swscanf(text, L"RAM:%d/%d MB", &used, &total)) << text;
    EXPECT_EQ(totalMB, total);
    EXPECT_GE(used, 8);
    EXPECT_EQ(0, fill);

    StatusBar_GetPane(STATUSPANE_DISK, text, 48, &fill, &colour);
    EXPECT_STREQ(L"Disk: 00 %", text);   // the timeline does not follow playback
    EXPECT_EQ(0, fill);
}

// A pane beyond the count is ignored; formatting the same text again changes nothing.
TEST_F(FrameHelp, PaneTextsBeyondTheCountAreIgnoredAndTheSameTextRepaintsNothing)
{
    StatusBar_FormatPane(STATUSPANE_COUNT, 50, STATUS_GAUGE_RED, L"x");
    StatusBar_FormatPane(STATUSPANE_DISK, 50, STATUS_GAUGE_YELLOW, L"Disk: $02d %%", 50);
    UpdateWindow(g_MainFrame->statusBar);
    wchar_t text[48];
    int fill = 0;
    COLORREF colour = 0;
    StatusBar_GetPane(STATUSPANE_DISK, text, 48, &fill, &colour);
    EXPECT_STREQ(L"Disk: 50 %", text);
    EXPECT_EQ(STATUS_GAUGE_YELLOW, colour);
    EXPECT_NEAR(50, fill, 1);
    StatusBar_FormatPane(STATUSPANE_DISK, 90, STATUS_GAUGE_RED, L"Disk: $02d %%", 50);
    EXPECT_FALSE(GetUpdateRect(g_MainFrame->statusBar, nullptr, FALSE));
    StatusBar_GetPane(STATUSPANE_DISK, text, 48, &fill, &colour);
    EXPECT_EQ(STATUS_GAUGE_YELLOW, colour);
}

} // namespace
