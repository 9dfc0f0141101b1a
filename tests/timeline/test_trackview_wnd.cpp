// The track view as a window: created for real, driven by messages, its state read back.
#include <gtest/gtest.h>

#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "include/prefs.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

// Drives a real track view window with messages while recording handlers stand in for the panes'
// own, then compares the view's fields and the recorded calls with what is expected. The fixture
// puts the handler tables into the panes before the window exists, because pane initialisation
// during creation already goes through them. The recorders write to file globals shared by the
// tests, which SetUp resets. A typical test calls Create, hovers at a point so that the view
// stores which pane is under it, sends a message and reads the result back.
struct tCALL {
    int pane;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<int> g_Inits, g_Teardowns;
std::vector<tCALL> g_Mouse, g_Messages;
// Pane index whose initialisation RecInit refuses. Pane indexes start at 0, so -1 lets them pass.
int g_FailInitPane = -1;
int g_Paints;
// Not reset by SetUp, so it means something only once g_Paints has risen; the tests assert that
// before they read it.
RECT g_LastPaintClip;
// RecMouse's reply to a wheel message. With 0 the view goes on to its own zoom or scroll, with 105
// the wheel counts as used up.
LRESULT g_WheelAnswer;

// Handlers receive a pane pointer, but the tests compare plain numbers, so the pointer is looked
// up by identity. A pane that isn't in the view gives -1.
int PaneIndex(tTRACKVIEW* view, tTVPANE* pane)
{
    for (int i = 0; i < TVP_COUNT; ++i)
        if (view->panes[i] == pane)
            return i;
    return -1;
}

// Serves both initialisation and teardown. The index is recorded before the result is decided, so
// a refused pane still appears in g_Inits as its last entry. Teardown succeeds whatever
// g_FailInitPane holds.
int RecInit(tTRACKVIEW* view, tTVPANE* pane, int teardown)
{
    const int i = PaneIndex(view, pane);
    (teardown ? g_Teardowns : g_Inits).push_back(i);
    return teardown || i != g_FailInitPane;
}

LRESULT RecMouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_Mouse.push_back({PaneIndex(view, pane), msg, wParam, lParam});
    return msg == WM_MOUSEWHEEL ? g_WheelAnswer : 0;
}

// Only the focus question gets a yes. The 0 for everything else means not handled, which is what
// lets keys go on to the view's own behaviour and commands on to the next pane.
LRESULT RecMessage(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_Messages.push_back({PaneIndex(view, pane), msg, wParam, lParam});
    if (msg == TVQ_FOCUSPANE)
        return 1;
    return 0;
}

void AreaPaint(tTRACKVIEW*, tTVPANE*, HDC dc, const RECT* clip)
{
    ++g_Paints;
    g_LastPaintClip = *clip;
    // A stock brush belongs to the system, so there is nothing to delete here.
    FillRect(dc, clip, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

// Takes the whole remainder without shrinking it. The list and the bar must therefore have cut
// their parts off first: an 824 by 316 client then leaves 120..824 by 0..300.
void AreaLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    pane->rect = *remaining;
    pane->width = remaining->right - remaining->left;
    pane->height = remaining->bottom - remaining->top;
}

// Cuts a 120 pixel column off the left and moves the left edge of the remainder, so panes laid out
// later start at x = 120.
void ListLayout(tTRACKVIEW*, tTVPANE* pane, RECT* remaining)
{
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->top;
    pane->width = 120;
    pane->height = remaining->bottom - remaining->top;
    remaining->left += 120;
}

// Cuts 16 pixels off the bottom, so a height of 316 leaves 300 for the track area. Points with y
// from 300 up, such as the tests' (300, 305), fall on this pane.
void BarLayout(tTRACKVIEW*, tTVPANE* pane, RECT* remaining)
{
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->bottom - 16;
    pane->width = remaining->right - remaining->left;
    pane->height = 16;
    remaining->bottom -= 16;
}

// The tests expect this value unchanged in hitCode for pane 0, while panes 1 and 2, which have no
// hit handler, show up as 0x10000 and 0x20000: the pane index sits in the high word.
uint32_t AreaHit(tTRACKVIEW*, tTVPANE*, int, int)
{
    return 0x12;
}

// The only table with a paint handler, so g_Paints counts paints of the track area and of nothing
// else.
const tTVPANEHANDLERS kArea = {RecInit, AreaLayout, AreaHit, RecMouse, AreaPaint, nullptr, nullptr, RecMessage, nullptr};
const tTVPANEHANDLERS kList = {RecInit, ListLayout, nullptr, RecMouse, nullptr, nullptr, nullptr, RecMessage, nullptr};
const tTVPANEHANDLERS kBar = {RecInit, BarLayout, nullptr, RecMouse, nullptr, nullptr, nullptr, RecMessage, nullptr};
// Without a layout handler these panes take nothing from the remaining rectangle, which keeps the
// expected pixel positions down to the list, the bar and the margin.
const tTVPANEHANDLERS kPlain = {RecInit, nullptr, nullptr, RecMouse, nullptr, nullptr, nullptr, RecMessage, nullptr};

// Changes the calling thread's key table, which GetKeyState reads; sending WM_KEYDOWN alone would
// not mark a modifier as held. The table is read first so that the other keys keep their state.
// The 0x80 bit means down.
void SetKey(int key, bool down)
{
    BYTE state[256];
    GetKeyboardState(state);
    state[key] = down ? 0x80 : 0;
    SetKeyboardState(state);
}

// The key table belongs to the thread and outlives a test, so a modifier left down by a failed
// test would change the next one. SetUp and TearDown both call this.
void ReleaseKeys()
{
    for (int k : {VK_SHIFT, VK_CONTROL, VK_MENU})
        SetKey(k, false);
}

class TrackViewWindow : public ::testing::Test {
protected:
    // A window class is registered once per process, so this runs once for the suite and not for
    // each test.
    static void SetUpTestSuite()
    {
        ASSERT_NE(0, TrackView_RegisterClass(GetModuleHandleW(nullptr)));
    }

    void SetUp() override
    {
        g_Inits.clear();
        g_Teardowns.clear();
        g_Mouse.clear();
        g_Messages.clear();
        g_FailInitPane = -1;
        g_Paints = 0;
        g_WheelAnswer = 0;
        // Starts from the defaults so that a preference changed by one test doesn't reach the
        // next. Quantizing and snapping are then switched off, because the tests expect cursor
        // times that are exact multiples of a pixel.
        g_Prefs = g_DefaultPrefs;
        g_Prefs.quantizeToFrames = 0;
        g_Prefs.enableSnapping = 0;
        ReleaseKeys();
        view_ = new tTRACKVIEW;
        TrackView_Init(view_, nullptr);
        // Gives each pane the plain recorder first, then replaces three of them below. This has to
        // follow TrackView_Init and precede Create, which calls the panes' init handlers.
        for (int i = 0; i < TVP_COUNT; ++i)
            view_->panes[i]->handlers = &kPlain;
        view_->panes[TVP_TRACKAREA]->handlers = &kArea;
        // The track area also holds a table for each tool, so the normal tool's entry is pointed
        // at the recorder as well.
        view_->panes[TVP_TRACKAREA]->tools[TVT_NORMAL] = &kArea;
        view_->panes[TVP_TRACKLIST]->handlers = &kList;
        view_->panes[TVP_TRACKLIST]->flags |= 0x08000000;
        view_->panes[TVP_HSCROLL]->handlers = &kBar;
        // Together with the 120 pixel list this fixes the time scale: 824 - 120 - 24 = 680 pixels
        // of time, so a visible span of 68000000 gives a round 100000 units a pixel.
        view_->rightMargin = 24;
        TrackView_SetTimeExtent(view_, 600000000);   // one minute, all in view
    }

    void TearDown() override
    {
        // The window goes first, since its destruction still runs pane teardown on view_. A test
        // that destroys the window itself sets hwnd_ to null to keep this from doing it again.
        if (hwnd_)
            DestroyWindow(hwnd_);
        ReleaseKeys();
        delete view_;
    }

    // A popup without a border has a client area as large as the window, so width and height are
    // the layout's own numbers. The view travels as the creation parameter. Returns null when a
    // pane refuses to initialise; otherwise it also pumps, so the tooltip exists on return.
    HWND Create(int width = 824, int height = 316)
    {
        hwnd_ = CreateWindowExW(0, L"Quorvane_TrackView", L"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                                nullptr, GetModuleHandleW(nullptr), view_);
        if (hwnd_) {
            SetFocus(hwnd_);
            Pump();
        }
        return hwnd_;
    }

    // Handles what is queued now and returns without waiting. A timer that isn't due yet is not
    // seen, so tests of delayed work sleep or loop around this.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // Hover at a client point as the system does before mouse messages.
    void HoverAt(int x, int y)
    {
        // WM_NCHITTEST carries screen coordinates, unlike the button messages. It is sent, not
        // posted, so hitCode is up to date when this returns.
        POINT pt = {x, y};
        ClientToScreen(hwnd_, &pt);
        SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }

    // For wheel and context menu messages, whose lParam holds screen coordinates; button messages
    // take client coordinates directly.
    LPARAM Screen(int x, int y)
    {
        POINT pt = {x, y};
        ClientToScreen(hwnd_, &pt);
        return MAKELPARAM(pt.x, pt.y);
    }

    // Sent straight to the window, so there is no TranslateMessage and no WM_CHAR follows.
    // Modifiers must be set with SetKey beforehand. The key-up value has repeat count 1 with the
    // previous-state and transition bits set, as a real release has.
    void Key(int key)
    {
        SendMessageW(hwnd_, WM_KEYDOWN, key, 1);
        SendMessageW(hwnd_, WM_KEYUP, key, 0xC0000001);
    }

    const RECT& Area() const { return view_->panes[TVP_TRACKAREA]->rect; }

    tTRACKVIEW* view_ = nullptr;
    HWND hwnd_ = nullptr;
};

TEST_F(TrackViewWindow, PanesInitialiseInOrderAndTearDownOnDestroy)
{
    ASSERT_NE(nullptr, Create());
    // Pane 0, the track area, comes last, and teardown uses the same order instead of the reverse.
    const std::vector<int> order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
    EXPECT_EQ(order, g_Inits);
    EXPECT_EQ(hwnd_, view_->hwnd);
    EXPECT_NE(nullptr, view_->tooltip);
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    EXPECT_EQ(order, g_Teardowns);
    EXPECT_EQ(nullptr, view_->hwnd);
    EXPECT_EQ(nullptr, view_->tooltip);
}

// The tooltip is a top-level window: it is made once the view's messages run, not while the
// window (and the frame around it) is being made.
TEST_F(TrackViewWindow, TooltipIsMadeOnceTheMessagesRun)
{
    // Creates the window directly because Create pumps the queue, after which the tooltip would
    // already be there and its absence could not be checked.
    hwnd_ = CreateWindowExW(0, L"Quorvane_TrackView", L"", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr,
                            GetModuleHandleW(nullptr), view_);
    ASSERT_NE(nullptr, hwnd_);
    EXPECT_EQ(nullptr, view_->tooltip);
    Pump();
    ASSERT_NE(nullptr, view_->tooltip);
    // A top-level popup has an owner, not a parent, hence GW_OWNER. Ownership is also what makes
    // the system destroy it along with the view window.
    EXPECT_EQ(hwnd_, GetWindow(view_->tooltip, GW_OWNER));
    wchar_t cls[64] = L"";
    GetClassNameW(view_->tooltip, cls, 64);
    EXPECT_STREQ(TOOLTIPS_CLASSW, cls);
    // A second request (the view recreated its tip meanwhile) makes no second window.
    HWND first = view_->tooltip;
    PostMessageW(hwnd_, TVMSG_MAKETOOLTIP, 0, 0);
    Pump();
    EXPECT_EQ(first, view_->tooltip);
    // It goes with the view.
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    EXPECT_EQ(nullptr, view_->tooltip);
    EXPECT_FALSE(IsWindow(first));
}

TEST_F(TrackViewWindow, FailingPaneInitStopsCreation)
{
    // With the order 1, 2, 3 and so on, refusing pane 6 means panes 7 to 15 and pane 0 are not
    // reached. CreateWindowExW then returns null, which leaves TearDown no window to destroy.
    g_FailInitPane = 6;
    EXPECT_EQ(nullptr, Create());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), g_Inits);
    EXPECT_EQ(nullptr, view_->hwnd);
}

TEST_F(TrackViewWindow, LayoutGivesTheTrackAreaWhatRemains)
{
    ASSERT_NE(nullptr, Create(824, 316));
    EXPECT_EQ(120, Area().left);
    EXPECT_EQ(0, Area().top);
    EXPECT_EQ(824, Area().right);
    EXPECT_EQ(300, Area().bottom);
    EXPECT_EQ(824 - 120 - 24, view_->timeWidth);
    // The whole minute was in view: it stays in view after a resize.
    EXPECT_EQ(600000000, view_->visibleSpan);
    // SetWindowPos delivers the size change before it returns, so the new layout can be read
    // without pumping.
    SetWindowPos(hwnd_, nullptr, 0, 0, 624, 316, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(624 - 120 - 24, view_->timeWidth);
    EXPECT_EQ(600000000, view_->visibleSpan);
    // Zoomed in, the time per pixel stays instead.
    TrackView_SetVisibleRange(view_, 0, 48000000, TVR_SYSTEM);
    // 624 - 120 - 24 gives 480 pixels, so 48000000 units make 100000 a pixel. At a width of 924
    // there are 780 pixels, and the span has to grow to about 78000000 to keep that scale.
    const double perPixel = view_->timePerPixel;
    SetWindowPos(hwnd_, nullptr, 0, 0, 924, 316, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_NEAR(perPixel, view_->timePerPixel, 1.0);
}

TEST_F(TrackViewWindow, HoverHitTestStoresTheHitCodeAndLowerIndexWins)
{
    ASSERT_NE(nullptr, Create());
    HoverAt(300, 100);
    EXPECT_EQ(0x12u, view_->hitCode);
    HoverAt(10, 100);
    EXPECT_EQ(0x10000u, view_->hitCode);
    HoverAt(300, 305);
    EXPECT_EQ(0x20000u, view_->hitCode);
    // A pane laid over the track area takes the point from it only with a lower index.
    view_->panes[TVP_HSCROLL]->rect = Area();
    // The rectangle was written directly, past the layout code, so the view is told of the change
    // before the same point is tested again. Pane 2 now covers the area, yet pane 0 still wins.
    TrackView_MarkChanged(view_);
    HoverAt(300, 100);
    EXPECT_EQ(0x12u, view_->hitCode);
}

TEST_F(TrackViewWindow, ButtonPressesMoveTheFocusAndReachTheHitPane)
{
    ASSERT_NE(nullptr, Create());
    HoverAt(10, 50);
    SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 50));
    // The track list asks where the focus goes (request 1027) and names itself.
    bool asked = false;
    // Looks through the whole record, since creation and focus changes may have left other
    // messages around the request.
    for (const tCALL& c : g_Messages)
        asked = asked || (c.pane == 1 && c.msg == TVQ_FOCUSPANE && c.lParam == 0x10000);
    EXPECT_TRUE(asked);
    EXPECT_EQ(1, view_->focusPane);
    ASSERT_FALSE(g_Mouse.empty());
    EXPECT_EQ(1, g_Mouse.back().pane);
    EXPECT_EQ((UINT)WM_LBUTTONDOWN, g_Mouse.back().msg);
    HoverAt(300, 305);
    SendMessageW(hwnd_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, 305));
    EXPECT_EQ(0, view_->focusPane);   // any other pane gives the track area the focus
    // Focus and mouse routing are separate: the press still reaches the bar, pane 2, although the
    // keyboard focus went to pane 0.
    EXPECT_EQ(2, g_Mouse.back().pane);
}

TEST_F(TrackViewWindow, WheelZoomsOverTheTrackAreaButNotOverTheTrackList)
{
    ASSERT_NE(nullptr, Create());
    const int64_t whole = view_->visibleSpan;
    // Set directly, so the view doesn't scroll. The middle of the minute is a point the zoomed
    // view has to go on showing.
    view_->cursor = 300000000;
    HoverAt(300, 100);
    SendMessageW(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), Screen(300, 100));
    const int64_t zoomed = view_->visibleSpan;
    EXPECT_LT(zoomed, whole);
    EXPECT_GE(view_->cursor, view_->leftTime);
    EXPECT_LT(view_->cursor, view_->leftTime + zoomed);
    // Shift scrolls by a tenth of the view toward earlier times.
    const int64_t left = view_->leftTime;
    SendMessageW(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 120), Screen(300, 100));
    EXPECT_EQ(zoomed, view_->visibleSpan);
    // Written this way to match the rounding: the step is a tenth rounded up. For a span of 101,
    // 101 * 9 / 10 is 90 and the step is 11, where 101 / 10 would give 10.
    EXPECT_EQ(left - (zoomed - zoomed * 9 / 10), view_->leftTime);
    // Over the track list a wheel its handler does not take changes nothing.
    HoverAt(10, 100);
    const int64_t span = view_->visibleSpan, l2 = view_->leftTime;
    SendMessageW(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), Screen(10, 100));
    EXPECT_EQ(span, view_->visibleSpan);
    EXPECT_EQ(l2, view_->leftTime);
    // A pane that answers 105 consumes it.
    g_WheelAnswer = 105;
    HoverAt(300, 100);
    SendMessageW(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), Screen(300, 100));
    EXPECT_EQ(span, view_->visibleSpan);
}

TEST_F(TrackViewWindow, KeyboardContextMenuOpensInsideTheTrackArea)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetVisibleRange(view_, 300000000, 60000000, TVR_SYSTEM);
    view_->cursor = 0;   // scrolled off to the left
    g_Mouse.clear();
    // An lParam of -1 is how Windows marks a context menu asked for from the keyboard, so the view
    // must choose the position itself. The cursor at 0 lies left of a view starting at 300000000,
    // and the menu falls back to 16 pixels inside the area's corner.
    SendMessageW(hwnd_, WM_CONTEXTMENU, 0, -1);
    ASSERT_EQ(1u, g_Mouse.size());
    EXPECT_EQ(0, g_Mouse[0].pane);
    EXPECT_EQ((UINT)WM_CONTEXTMENU, g_Mouse[0].msg);
    POINT expected = {Area().left + 16, Area().top + 16};
    ClientToScreen(hwnd_, &expected);
    // These macros keep the sign, which matters on a monitor left of or above the primary one,
    // where screen coordinates are negative.
    EXPECT_EQ(expected.x, GET_X_LPARAM(g_Mouse[0].lParam));
    EXPECT_EQ(expected.y, GET_Y_LPARAM(g_Mouse[0].lParam));
    EXPECT_EQ(0u, view_->menuRoute.code);   // valid only while routed
}

TEST_F(TrackViewWindow, CursorKeysStepExtendAndReachTheEdges)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetVisibleRange(view_, 0, 68000000, TVR_SYSTEM);   // 100 000 units a pixel
    const int64_t pixel = view_->visibleSpan / view_->timeWidth;
    Key(VK_RIGHT);
    EXPECT_EQ(pixel, view_->cursor);
    EXPECT_EQ(0, view_->selectionLength);
    SetKey(VK_SHIFT, true);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    SetKey(VK_SHIFT, false);
    EXPECT_EQ(3 * pixel, view_->cursor);
    // The length is signed and runs from the cursor to the far end: the cursor at 300000 with
    // -200000 still reaches the starting point at 100000. Home below swaps the ends, giving 100000
    // with +200000.
    EXPECT_EQ(-2 * pixel, view_->selectionLength);   // the far end stayed
    Key(VK_END);   // with a selection: to its end in that direction
    EXPECT_EQ(3 * pixel, view_->cursor);
    Key(VK_HOME);
    EXPECT_EQ(pixel, view_->cursor);
    EXPECT_EQ(2 * pixel, view_->selectionLength);   // the same range stays selected
    TrackView_PlaceCursor(view_, 0, 0);
    Key(VK_END);   // no selection: the right edge of the view
    // The view's end is exclusive, so its last visible time is one unit less: 67999999 here.
    EXPECT_EQ(view_->leftTime + view_->visibleSpan - 1, view_->cursor);
    SetKey(VK_CONTROL, true);
    Key(VK_HOME);
    SetKey(VK_CONTROL, false);
    EXPECT_EQ(0, view_->cursor);
}

TEST_F(TrackViewWindow, TheCKeyCentresOnlyWithoutModifiers)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetVisibleRange(view_, 0, 60000000, TVR_SYSTEM);
    view_->cursor = 400000000;
    SetKey(VK_CONTROL, true);
    SetKey(VK_SHIFT, true);
    Key('C');
    ReleaseKeys();
    EXPECT_EQ(0, view_->leftTime);
    Key('C');
    // The cursor ends up in the middle: with a span of 60000000 the left edge is 400000000 -
    // 30000000 = 370000000.
    EXPECT_EQ(400000000 - view_->visibleSpan / 2, view_->leftTime);
}

TEST_F(TrackViewWindow, UpAndDownZoomAroundTheCursor)
{
    ASSERT_NE(nullptr, Create());
    view_->cursor = 300000000;
    const int64_t whole = view_->visibleSpan;
    Key(VK_UP);
    EXPECT_LT(view_->visibleSpan, whole);
    EXPECT_EQ(300000000 - view_->visibleSpan / 2, view_->leftTime);
    // Two Downs against one Up: the span has to stop at the whole extent and not pass it.
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(whole, view_->visibleSpan);
    SetKey(VK_CONTROL, true);
    Key(VK_UP);   // Ctrl: zoom in close (no selection)
    SetKey(VK_CONTROL, false);
    // The closest zoom is a fixed number of units per pixel, so the span depends on the width: 680
    // pixels give 39473320.
    EXPECT_EQ((int64_t)view_->timeWidth * 58049, view_->visibleSpan);
}

TEST_F(TrackViewWindow, BackspaceReturnsToEarlierSelectionsNewestFirst)
{
    ASSERT_NE(nullptr, Create());
    for (int i = 1; i <= 5; ++i)
        TrackView_SetSelection(view_, i * 10000000, 1000000);
    TrackView_SetSelection(view_, 0, 0);
    std::vector<int64_t> seen;
    for (int i = 0; i < 6; ++i) {
        Key(VK_BACK);
        seen.push_back(view_->cursor);
    }
    // The first five presses walk back from the newest selection to the oldest; the sixth starts
    // again at the newest. Clearing the selection beforehand adds no stop of its own.
    const std::vector<int64_t> expected = {50000000, 40000000, 30000000, 20000000, 10000000, 50000000};
    EXPECT_EQ(expected, seen);
}

TEST_F(TrackViewWindow, PanesTakeKeysFirstAndADeferredKeyIsOvertaken)
{
    ASSERT_NE(nullptr, Create());
    g_Messages.clear();
    SendMessageW(hwnd_, WM_KEYDOWN, 'Q', 1);
    ASSERT_EQ(1u, g_Messages.size());
    EXPECT_EQ(0, g_Messages[0].pane);
    EXPECT_EQ((UINT)WM_KEYDOWN, g_Messages[0].msg);
    ASSERT_EQ(1, TrackView_DeferKey(view_, VK_RIGHT, 1, 50));
    EXPECT_EQ(0, TrackView_DeferKey(view_, VK_LEFT, 1, 50));   // one at a time
    // A key arriving before the 50 ms are over cancels the waiting one. The sleep that follows is
    // longer than the delay, so a surviving timer would be dispatched by Pump and move the cursor.
    SendMessageW(hwnd_, WM_KEYDOWN, 'Q', 1);
    Sleep(120);
    Pump();
    EXPECT_EQ(0, view_->cursor);   // the Right key never came
    EXPECT_EQ(0u, view_->deferredKey.flags);
    // Not overtaken, it arrives when due.
    ASSERT_EQ(1, TrackView_DeferKey(view_, VK_RIGHT, 1, 30));
    DWORD start = GetTickCount();
    // Timer messages can arrive late on a busy machine, so this waits for the result for up to 20
    // seconds instead of a fixed time. The unsigned subtraction stays right when the tick count
    // wraps.
    while (view_->cursor == 0 && GetTickCount() - start < 20000) {
        Pump();
        Sleep(5);
    }
    EXPECT_GT(view_->cursor, 0);
}

TEST_F(TrackViewWindow, KeyboardCommandsGoToTheFocusedPaneThenTheTrackArea)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetFocusPane(view_, TVP_TRACKLIST);
    g_Messages.clear();
    // The result is 0 because both recorders decline. The command and the next argument share
    // wParam as low and high word, 41000 | (2 << 16) = 172072, and the last argument becomes
    // lParam.
    EXPECT_EQ(0, TrackView_KeyDispatchCommand(view_, 41000, 2, 7));
    ASSERT_EQ(2u, g_Messages.size());
    EXPECT_EQ(1, g_Messages[0].pane);
    EXPECT_EQ(0, g_Messages[1].pane);
    EXPECT_EQ((UINT)TVQ_KEYCOMMAND, g_Messages[1].msg);
    EXPECT_EQ((WPARAM)(41000 | (2 << 16)), g_Messages[1].wParam);
    EXPECT_EQ(7, g_Messages[1].lParam);
}

TEST_F(TrackViewWindow, CaretFollowsTheCursorInTheTrackArea)
{
    ASSERT_NE(nullptr, Create());
    // The caret shows only while the view has the focus. Tests running beside this one on the same
    // display may take it for a moment: a pass during which the focus left is run again.
    bool kept = false;
    const DWORD start = GetTickCount();
    // Gives up only when five passes and 20 seconds have both been used, so a slow machine still
    // gets its five tries.
    for (int attempt = 0; !kept && (attempt < 5 || GetTickCount() - start < 20000); ++attempt) {
        SetFocus(hwnd_);
        Pump();
        if (GetFocus() != hwnd_) {
            Sleep(20);
            continue;
        }
        TrackView_SetVisibleRange(view_, 0, 68000000, TVR_SYSTEM);
        TrackView_PlaceCursor(view_, 10000000, 0);
        // The readings are stored and judged only after the focus proves to have stayed, because a
        // failed EXPECT can't be taken back when the pass is repeated.
        const bool shown = (view_->state & TVS_CARET) != 0;
        const int wantX = TrackView_TimeToX(view_, 10000000);
        POINT pt = {-1, -1};
        GetCaretPos(&pt);
        const int height = view_->caretHeight;
        // Off screen, the caret hides.
        TrackView_SetVisibleRange(view_, 300000000, 68000000, TVR_SYSTEM);
        const bool hidden = !(view_->state & TVS_CARET);
        kept = GetFocus() == hwnd_;
        if (!kept)
            continue;
        EXPECT_TRUE(shown);
        EXPECT_EQ(wantX, pt.x);
        EXPECT_EQ(Area().top, pt.y);
        EXPECT_EQ(Area().bottom - Area().top, height);
        EXPECT_TRUE(hidden);
    }
    EXPECT_TRUE(kept) << "the focus never stayed for a whole pass";
}

TEST_F(TrackViewWindow, SelectionChangesInvalidateOnlyTheChangedColumns)
{
    g_Prefs.selectionMode = 0;   // the loop region repaints on its own
    ASSERT_NE(nullptr, Create());
    TrackView_SetVisibleRange(view_, 0, 68000000, TVR_SYSTEM);
    // Flushes paints still pending from creation and the range change; otherwise their area would
    // join the next clip rectangle and hide what the selection itself invalidates.
    UpdateWindow(hwnd_);
    g_Paints = 0;
    TrackView_SetSelectionEx(view_, 10000000, 10000000, 0);
    Pump();
    UpdateWindow(hwnd_);
    ASSERT_GE(g_Paints, 1);
    // The strip from the old cursor's column to the new selection's end repaints, not the whole area.
    EXPECT_LE(g_LastPaintClip.left, Area().left + 1);
    // At 100000 units a pixel the selection's end, 20000000, lies 200 pixels into the time area.
    // The few pixels of slack leave room for edges drawn beside the exact column.
    EXPECT_GE(g_LastPaintClip.right, TrackView_TimeToX(view_, 20000000));
    EXPECT_LE(g_LastPaintClip.right, TrackView_TimeToX(view_, 20000000) + 4);
    // A second change repaints only between the two right ends.
    g_Paints = 0;
    TrackView_SetSelectionEx(view_, 10000000, 15000000, 0);
    UpdateWindow(hwnd_);
    ASSERT_GE(g_Paints, 1);
    // The end moves from 20000000 to 25000000, columns 200 to 250, while the start stays.
    // Repainting from the start would put the clip's left edge 100 pixels too far left.
    EXPECT_GE(g_LastPaintClip.left, TrackView_TimeToX(view_, 20000000) - 2);
    EXPECT_LE(g_LastPaintClip.right, TrackView_TimeToX(view_, 25000000) + 4);
}

TEST_F(TrackViewWindow, PaintReachesTheTrackAreaAndNothingWithoutASpan)
{
    ASSERT_NE(nullptr, Create());
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    EXPECT_GE(g_Paints, 1);
    // With extent and visible span both zero there is no time to map to pixels. The window still
    // gets its WM_PAINT, but the track area's handler must not be called.
    view_->panes[TVP_HSCROLL]->timeExtent = 0;
    TrackView_SetVisibleRange(view_, 0, 0, TVR_SYSTEM);
    g_Paints = 0;
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    EXPECT_EQ(0, g_Paints);
}

TEST_F(TrackViewWindow, FrozenDisplayPaintsTheSnapshot)
{
    ASSERT_NE(nullptr, Create());
    TrackView_FreezeDisplay(view_);
    ASSERT_TRUE(view_->state & TVS_FROZEN);
    ASSERT_NE(nullptr, view_->backBuffer.dc);
    g_Paints = 0;
    // The whole window is invalid, yet the handler count must stay at zero: while frozen, the
    // picture comes from the back buffer and not from the panes.
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    EXPECT_EQ(0, g_Paints);
    TrackView_UnfreezeDisplay(view_);
    EXPECT_EQ(nullptr, view_->backBuffer.dc);
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    EXPECT_GE(g_Paints, 1);
}

// A relayout (a project opened, a track added) keeps the paints' buffer: making it again would
// cost the first paint after it a fresh bitmap touched page by page. A bigger window still grows it.
TEST_F(TrackViewWindow, ThePaintBufferOutlivesALayoutAndGrowsWithTheWindow)
{
    ASSERT_NE(nullptr, Create(600, 300));
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    const HBITMAP first = view_->paintBuffer.bitmap;
    ASSERT_NE(nullptr, first);
    const int width = view_->paintBuffer.width, height = view_->paintBuffer.height;
    // Layout is called directly while the window keeps its size, once with equal and once with
    // smaller numbers. Comparing the bitmap handle shows that neither call replaced the buffer.
    TrackView_Layout(view_, 600, 300);
    TrackView_Layout(view_, 500, 250);
    EXPECT_EQ(first, view_->paintBuffer.bitmap);
    g_Paints = 0;
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    EXPECT_GE(g_Paints, 1);
    EXPECT_EQ(first, view_->paintBuffer.bitmap);
    SetWindowPos(hwnd_, nullptr, 0, 0, 900, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    EXPECT_GE(view_->paintBuffer.width, width);
    // Compares the product as well, since the width check alone would also pass for a buffer that
    // had not grown.
    EXPECT_GT(view_->paintBuffer.width * view_->paintBuffer.height, width * height);
    // Freezing and thawing the display lets the memory go.
    TrackView_FreezeDisplay(view_);
    TrackView_UnfreezeDisplay(view_);
    EXPECT_EQ(nullptr, view_->paintBuffer.bitmap);
}

TEST_F(TrackViewWindow, TooltipFollowsTheWantedBit)
{
    ASSERT_NE(nullptr, Create());
    ASSERT_NE(nullptr, view_->tooltip);
    // Set by hand because none of the test panes asks for a tip. TrackView_UpdateTooltip then has
    // to turn the wish into the active state.
    view_->state |= TVS_TIPWANTED;
    TrackView_UpdateTooltip(view_);
    EXPECT_TRUE(view_->state & TVS_TIPACTIVE);
    // The next hit test clears the wanted bit (no pane here has a tip).
    TrackView_MarkChanged(view_);
    TrackView_HitTest(view_, 300, 100);
    EXPECT_FALSE(view_->state & TVS_TIPACTIVE);
    // A tracking tip near the right edge stays whole on screen.
    TrackView_ShowTipAt(view_, 820, 10, L"A fairly long tracking tip text", nullptr);
    RECT tip;
    GetWindowRect(view_->tooltip, &tip);
    // The virtual screen covers the monitors together and may begin at a negative x, so its right
    // edge is origin plus width.
    EXPECT_LE(tip.right, GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) + 2);
    TrackView_HideTrackingTip(view_);
}

TEST_F(TrackViewWindow, OutOfRangeMessagesFromOutsideAreIgnored)
{
    ASSERT_NE(nullptr, Create());
    // Starts from values other than zero, so that a handler resetting the cursor or selection
    // would show.
    TrackView_SetSelection(view_, 1000000, 2000000);
    const int64_t cursor = view_->cursor, length = view_->selectionLength, left = view_->leftTime,
                  span = view_->visibleSpan;
    // Unknown timer and button numbers, positions far outside the window, and wheel amounts that
    // are awkward: 60 is half a notch, and 0x8000 reads as -32768 in the signed high word.
    struct { UINT msg; WPARAM wParam; LPARAM lParam; } cases[] = {
        {WM_TIMER, 999, 0},
        {WM_TIMER, TVTIMER_TIP, 0x12345678},
        {WM_XBUTTONDOWN, MAKEWPARAM(0, 7), 0},
        {WM_CONTEXTMENU, (WPARAM)hwnd_, MAKELPARAM(-30000, 30000)},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 0x8000), MAKELPARAM(0x7fff, 0x7fff)},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0},
        {WM_COMMAND, 0xffffffff, 0},
        {WM_NOTIFY, 0, 0},
        {TVQ_KEYCOMMAND, 0xffffffff, -1},
        {32521, 0xffffffff, -1},
        {WM_SETCURSOR, (WPARAM)hwnd_, MAKELPARAM(HTCLIENT, 0)},
        {WM_GETDLGCODE, 0, 0},
    };
    HoverAt(10, 10);   // over the track list: no default wheel
    for (const auto& c : cases)
        PostMessageW(hwnd_, c.msg, c.wParam, c.lParam);
    Pump();
    EXPECT_EQ(cursor, view_->cursor);
    EXPECT_EQ(length, view_->selectionLength);
    EXPECT_EQ(left, view_->leftTime);
    EXPECT_EQ(span, view_->visibleSpan);
    EXPECT_TRUE(IsWindow(hwnd_));
}

} // namespace
