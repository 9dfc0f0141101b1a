// The Time Display window: View > Time Display opens and closes it, it follows the timeline's
// cursor, the MIDI modes show their label and sync status (wrong format in black on red), the
// layout turns vertical in a tall window, the width preference is held to its range and the
// colours' Default items store the system colours.
#include "frame_fixture.h"

#include <string.h>

#include <string>
#include <vector>

#include "editing/main_timeline.h"
#include "include/prefs.h"
#include "nktime.h"
#include "resources/command_ids.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/time_display.h"
#include "nkmidi.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "thread_dialog.h"

namespace {

uint32_t s_SyncStatus;

void FakeSync(tTIMEDISPLAYSYNC* sync)
{
    *sync = {};
    sync->status = s_SyncStatus;
    sync->mtcInFrameType = 3;   // 25 fps
    sync->mtcInTime = 10000000; // one second
}

class TimeDisplay : public FrameTest {
protected:
    void SetUp() override
    {
        Frame_WriteMetricBlock(3000, nullptr, 0);
        g_Prefs.pref10238 = TIMEDISPLAY_CURSOR;
        g_Prefs.timeDisplayWidthChars = 9;
        FrameTest::SetUp();
    }
    void TearDown() override
    {
        TimeDisplay_SetSyncSource(nullptr);
        g_Prefs.pref10238 = TIMEDISPLAY_CURSOR;
        FrameTest::TearDown();
    }
    void Command(int id) { SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    HWND Open()
    {
        if (!TimeDisplay_GetWindow())
            Command(ID_VIEW_TIME_DISPLAY);
        return TimeDisplay_GetWindow();
    }
    // The colour of a pixel of the record laid out and painted into a bitmap of the size given.
    static COLORREF PaintedPixel(tTIMEDISPLAY* r, int w, int h, int x, int y)
    {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT rc = {0, 0, w, h};
        TimeDisplay_Layout(r, &rc);
        TimeDisplay_Paint(r, dc, &rc);
        const COLORREF c = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return c;
    }
};

TEST_F(TimeDisplay, ViewTimeDisplayOpensAWindowThatFollowsTheCursorAndClosesAgain)
{
    // The record is there from the frame's creation; the window comes with the command.
    ASSERT_NE(nullptr, g_MainFrame->timeDisplayItem);
    EXPECT_EQ(nullptr, TimeDisplay_GetWindow());
    HWND window = Open();
    ASSERT_NE(nullptr, window);
    wchar_t title[64];
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(L"Time Display", title);
    EXPECT_TRUE(IsWindowVisible(window));

    tTIMEDISPLAY* r = TimeDisplay_GetRecord();
    ASSERT_NE(nullptr, r);
    for (int64_t time : {int64_t(0), int64_t(25000000), int64_t(123456789)}) {
        TrackView_PlaceCursor(g_MainTrackView, time, 0);
        wchar_t expected[NKTIME_MAXCHARS];
        TrackView_GetPosition(g_MainTrackView, expected);
        EXPECT_TRUE(PumpUntil([&] { return !wcscmp(expected, r->text); })) << expected << L" / " << r->text;
    }
    EXPECT_EQ(1, TimeDisplay_GetStatus(r));
    EXPECT_EQ(0, r->label[0]);

    // Closed by the command again; the record stays for the next time.
    Command(ID_VIEW_TIME_DISPLAY);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(r, TimeDisplay_GetRecord());
}

TEST_F(TimeDisplay, ComesBackWhereItWasLeft)
{
    HWND window = Open();
    ASSERT_NE(nullptr, window);
    SetWindowPos(window, nullptr, 210, 160, 300, 120, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT before;
    GetWindowRect(window, &before);
    Command(ID_VIEW_TIME_DISPLAY);
    window = Open();
    ASSERT_NE(nullptr, window);
    RECT after;
    GetWindowRect(window, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(TimeDisplay, ItsPlaceIsKeptInTheToolWindowsFormAndADamagedOneIsPassedOver)
{
    HWND window = Open();
    ASSERT_NE(nullptr, window);
    RECT fresh;
    GetWindowRect(window, &fresh);
    SetWindowPos(window, nullptr, 230, 170, 320, 110, SWP_NOZORDER | SWP_NOACTIVATE);
    Command(ID_VIEW_TIME_DISPLAY);
    ASSERT_FALSE(IsWindow(window));
    uint8_t stored[64];
    EXPECT_EQ(40, Frame_ReadMetricBlock(3000, stored, sizeof stored)) << "the tool windows' own saved state";
    // A block of another size, or one without a width, is no place: the window opens where it first did.
    struct tCASE {
        int bytes;
        RECT normal;
    } const cases[] = {{20, {230, 170, 550, 280}}, {44, {230, 170, 550, 280}}, {40, {550, 170, 230, 280}}};
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.bytes);
        int32_t block[11] = {-1, 1, 0, 0, 320, 110, c.normal.left, c.normal.top, c.normal.right, c.normal.bottom, 0};
        Frame_WriteMetricBlock(3000, block, c.bytes);
        window = Open();
        ASSERT_NE(nullptr, window);
        RECT r;
        GetWindowRect(window, &r);
        EXPECT_TRUE(EqualRect(&fresh, &r));
        Command(ID_VIEW_TIME_DISPLAY);
        ASSERT_FALSE(IsWindow(window));
    }
}

TEST_F(TimeDisplay, TornOffItOpensFloatingAtTheRectangleGiven)
{
    ASSERT_EQ(nullptr, TimeDisplay_GetWindow());
    const RECT at = {300, 200, 560, 300};
    TimeDisplay_TearOff(g_MainFrame->timeDisplayItem, &at, 0);
    HWND window = TimeDisplay_GetWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_TRUE(EqualRect(&at, &r));
}

TEST_F(TimeDisplay, MidiModesShowTheirLabelAndStatusAndAWrongFormatInBlackOnRed)
{
    TimeDisplay_SetSyncSource(FakeSync);
    Open();
    tTIMEDISPLAY* r = TimeDisplay_GetRecord();
    ASSERT_NE(nullptr, r);
    struct {
        int32_t mode;
        uint32_t status;
        const wchar_t* label;
        const wchar_t* statusText;
    } cases[] = {
        {TIMEDISPLAY_MTCIN, 0, L"MTC Input", L" Not Active"},
        {TIMEDISPLAY_MTCIN, TDSYNC_MTCIN_WAITING, L"MTC Input", L" Waiting..."},
        {TIMEDISPLAY_MTCIN, TDSYNC_MTCIN_WRONGFORMAT, L"MTC Input", L" Wrong Format"},
        {TIMEDISPLAY_MTCIN, TDSYNC_MTCIN_LOCKED, L"MTC Input", L" Locked"},
        {TIMEDISPLAY_MTCOUT, 0, L"MTC Output", L" Not Active"},
        {TIMEDISPLAY_MTCOUT, TDSYNC_MTCOUT_OK, L"MTC Output", L" Status OK"},
        {TIMEDISPLAY_CLOCKOUT, 0, L"MIDI Clock Output", L" Not Active"},
        {TIMEDISPLAY_CLOCKOUT, TDSYNC_CLOCKOUT_OK, L"MIDI Clock Output", L" Status OK"},
    };
    for (const auto& c : cases) {
        s_SyncStatus = c.status;
        TimeDisplay_SetMode(r, TIMEDISPLAY_CURSOR);
        TimeDisplay_SetMode(r, c.mode);
        EXPECT_STREQ(c.label, r->label) << c.mode;
        EXPECT_STREQ(c.statusText, r->statusText) << c.mode << L" " << c.status;
        EXPECT_EQ(0, TimeDisplay_GetStatus(r));
    }
    // The received second at 25 fps, as SMPTE EBU shows it.
    s_SyncStatus = TDSYNC_MTCIN_LOCKED;
    TimeDisplay_SetMode(r, TIMEDISPLAY_CURSOR);
    TimeDisplay_SetMode(r, TIMEDISPLAY_MTCIN);
    EXPECT_STREQ(L"00:00:01:00", r->text);

    // A wrong-format stream: black text on red, whatever the colours are.
    r->textCurrent = 0;
    EXPECT_NE(RGB(255, 0, 0), PaintedPixel(r, 200, 80, 198, 78));
    s_SyncStatus = TDSYNC_MTCIN_WRONGFORMAT;
    r->textCurrent = 0;
    EXPECT_EQ(RGB(255, 0, 0), PaintedPixel(r, 200, 80, 198, 78));

    // Without a sync engine running the outputs show time 0 and " Not Active".
    TimeDisplay_SetSyncSource(nullptr);
    TimeDisplay_SetMode(r, TIMEDISPLAY_MTCOUT);
    EXPECT_STREQ(L" Not Active", r->statusText);
    EXPECT_STREQ(L"00:00:00:00", r->text);
    TimeDisplay_SetMode(r, 7);
    EXPECT_EQ(static_cast<NKRESULT>(0x8000FFFF), TimeDisplay_GetStatus(r));
}

TEST_F(TimeDisplay, ATallWindowDrawsTheTimeVerticallyAndAWideOneHorizontally)
{
    HWND window = Open();
    ASSERT_NE(nullptr, window);
    tTIMEDISPLAY* r = TimeDisplay_GetRecord();
    struct {
        int w, h;
        int vertical;
    } cases[] = {{360, 100, 0}, {80, 360, 1}};
    for (const auto& c : cases) {
        RECT rc = {0, 0, c.w, c.h};
        TimeDisplay_Layout(r, &rc);
        EXPECT_EQ(c.vertical, r->vertical) << c.w << "x" << c.h;
        ASSERT_NE(nullptr, r->font);
        LOGFONTW lf = {};
        GetObjectW(r->font, sizeof(lf), &lf);
        EXPECT_EQ(c.vertical ? -900 : 0, lf.lfEscapement);
        EXPECT_STREQ(L"Arial", lf.lfFaceName);
    }
}

TEST_F(TimeDisplay, AWidthOutOfRangeIsResetAndDefaultColoursAreTheSystemColours)
{
    Open();
    tTIMEDISPLAY* r = TimeDisplay_GetRecord();
    g_Prefs.timeDisplayWidthChars = 30;
    TimeDisplay_SetMode(r, TIMEDISPLAY_MTCIN);
    EXPECT_EQ(9u, g_Prefs.timeDisplayWidthChars);
    EXPECT_GE(r->minWidth, 9);

    g_Prefs.timeTextColor = RGB(1, 2, 3);
    g_Prefs.timeBackgroundColor = RGB(4, 5, 6);
    TimeDisplay_SetColor(r, 0, 0);
    TimeDisplay_SetColor(r, 1, 0);
    EXPECT_EQ(0x04000012u, g_Prefs.timeTextColor);   // system colour 18, not the stored default 21
    EXPECT_EQ(0x0400000Fu, g_Prefs.timeBackgroundColor);
    // The background of the painted display is the button face.
    TimeDisplay_SetMode(r, TIMEDISPLAY_CURSOR);
    r->textCurrent = 0;
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), PaintedPixel(r, 200, 80, 198, 78));
}

// What the context menu showed, and the keys pressed in it once it showed.
struct tMENUVISIT {
    std::vector<UINT> keys;
    UINT modeState[TIMEDISPLAY_MODES];
    UINT formatState;
    bool seen;
} s_Visit;

void CALLBACK PressInMenu(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND menuWindow = testdlg::FindThreadWindow(L"#32768");
    if (!menuWindow)
        return;
    KillTimer(nullptr, id);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    for (int m = 0; m < TIMEDISPLAY_MODES; ++m)
        s_Visit.modeState[m] = GetMenuState(menu, ID_TIMEDISPLAY_TIME_AT_CURSOR + m, MF_BYCOMMAND);
    s_Visit.formatState = GetMenuState(menu, 5, MF_BYPOSITION);   // Time Format, after the modes and a separator
    s_Visit.seen = true;
    for (UINT key : s_Visit.keys)
        PostMessageW(menuWindow, WM_KEYDOWN, key, 0);
}

TEST_F(TimeDisplay, ItsContextMenuShowsTheModeAndChoosesAnother)
{
    HWND window = Open();
    ASSERT_NE(nullptr, window);
    // Down to the second mode and chosen.
    s_Visit = {{VK_DOWN, VK_DOWN, VK_RETURN}, {}, 0, false};
    UINT_PTR timer = SetTimer(nullptr, 0, 20, PressInMenu);
    SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(s_Visit.seen);
    EXPECT_TRUE(s_Visit.modeState[TIMEDISPLAY_CURSOR] & MF_CHECKED);
    EXPECT_FALSE(s_Visit.modeState[TIMEDISPLAY_MTCIN] & MF_CHECKED);
    EXPECT_FALSE(s_Visit.formatState & MF_GRAYED);
    EXPECT_EQ(TIMEDISPLAY_MTCIN, g_Prefs.pref10238);
    tTIMEDISPLAY* r = TimeDisplay_GetRecord();
    EXPECT_EQ(TIMEDISPLAY_MTCIN, r->shownMode);
    EXPECT_STREQ(L"MTC Input", r->label);

    // In a MIDI mode the ruler formats do not apply; Escape leaves the menu with nothing chosen.
    s_Visit = {{VK_ESCAPE}, {}, 0, false};
    timer = SetTimer(nullptr, 0, 20, PressInMenu);
    SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(s_Visit.seen);
    EXPECT_TRUE(s_Visit.modeState[TIMEDISPLAY_MTCIN] & MF_CHECKED);
    EXPECT_TRUE(s_Visit.formatState & MF_GRAYED);
    EXPECT_EQ(TIMEDISPLAY_MTCIN, g_Prefs.pref10238);
}

} // namespace

// Closed, the Time Display's record draws the timeline's time box: its colours, its text.
TEST_F(TimeDisplay, ClosedItsRecordDrawsTheTimelinesTimeBox)
{
    ASSERT_EQ(nullptr, TimeDisplay_GetWindow());
    tTRACKVIEW* view = g_MainTrackView;
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, view->mainExt);
    const uint32_t savedBack = g_Prefs.timeBackgroundColor;
    g_Prefs.timeBackgroundColor = RGB(10, 20, 30);
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    const RECT box = {list.left, list.top, list.right, view->panes[TVP_TRACKAREA]->rect.top};
    ASSERT_GT(box.right - box.left, 10);
    ASSERT_GT(box.bottom - box.top, 4);
    // The box painted into a bitmap as the track list's paint draws it; the colour of its corner.
    auto paint = [&] {
        RECT client;
        GetClientRect(view->hwnd, &client);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        TrackList_PaintTopBar(view, dc);
        const COLORREF c = GetPixel(dc, box.left + 1, box.top + 1);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return c;
    };
    const COLORREF corner = paint();
    g_Prefs.timeBackgroundColor = savedBack;
    EXPECT_EQ(RGB(10, 20, 30), corner) << "the display's background";
    wchar_t shown[64] = L"";
    TimeDisplay_GetText(shown);
    EXPECT_STREQ(shown, view->mainExt->topBarText) << "the display's text";
    // Open, the window shows the time and the box is empty.
    ASSERT_NE(nullptr, Open());
    (void)paint();
    EXPECT_STREQ(L"", view->mainExt->topBarText);
}

// The MIDI modes read the sync engine itself: the timecode sent at the transport's position, and
// a full frame received on the timecode input.
TEST_F(TimeDisplay, MidiModesShowTheTimecodeTheSyncEngineSendsAndReceives)
{
    CLoopbackSyncEngine engine(L"Display Loop");
    CMidiSyncEngine* e = engine.get();
    ASSERT_NE(nullptr, e);
    const tPREFS saved = g_Prefs;
    wcscpy(g_Prefs.mtcOutputDeviceName, L"Display Loop");
    wcscpy(g_Prefs.mtcInputDeviceName, L"Display Loop");
    g_Prefs.mtcOutputSMPTEFormat = 3;
    g_Prefs.mtcInputSMPTEFormat = 3;
    Transport_ApplySyncSettings();
    Open();
    tTIMEDISPLAY* r = TimeDisplay_GetRecord();
    ASSERT_NE(nullptr, r);

    ASSERT_EQ(0, Transport_EnableSyncOutput(1, 1));
    Transport_SetPosition(5 * 10000000LL);
    TimeDisplay_SetMode(r, TIMEDISPLAY_MTCOUT);
    EXPECT_STREQ(L" Status OK", r->statusText);
    EXPECT_STREQ(L"00:00:05:00", r->text);

    ASSERT_EQ(0, Transport_EnableExternalSync(1, 1));
    TimeDisplay_SetMode(r, TIMEDISPLAY_MTCIN);
    EXPECT_STREQ(L" Waiting...", r->statusText);
    const uint8_t full[] = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0x00, 0x07, 0x0A, 0xF7};   // 00:00:07:10 EBU
    ASSERT_EQ(S_OK, e->FindOutput(L"Display Loop")->SendLong(full, sizeof(full)));
    TimeDisplay_SetMode(r, TIMEDISPLAY_CURSOR);
    TimeDisplay_SetMode(r, TIMEDISPLAY_MTCIN);
    EXPECT_STREQ(L"00:00:07:10", r->text);

    ASSERT_EQ(0, Transport_EnableExternalSync(0, 1));
    ASSERT_EQ(0, Transport_EnableSyncOutput(0, 1));
    TimeDisplay_SetMode(r, TIMEDISPLAY_MTCOUT);
    EXPECT_STREQ(L" Not Active", r->statusText);
    TimeDisplay_SetMode(r, TIMEDISPLAY_CURSOR);
    Transport_SetPosition(0);
    g_Prefs = saved;
}
