// The four-pane view on a window of its own: the panes' layout at several sizes, the visible range
// and its extent, zoom levels, the drawn scroll bar (thumb drags, arrows held, the bar hidden while
// all is shown), hit codes and the routing of mouse messages, tooltips, the hot highlight, the
// keyboard's context request and the paint pass; the vertical bar placed in a view of its own.
#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "framework/xptheme.h"
#include "include/prefs.h"
#include "mixer/pane_view.h"
#include "timeline/trackview.h"

namespace {

// Runs pane views inside real popup windows whose window procedures pass messages on to a view
// stored in the window's user data. The content and the header row are recording panes: they note
// the messages they get and fill their area with one colour, so a test sends input and then reads
// the view's fields, the notes or the pixels. Layout comes first in these tests, because the page
// length follows the window's width; then the extent is set, then the visible range, which is
// clamped to both. The paint preference, the theme table and the list of recorded theme parts are
// process-wide, so the tests that change them reset them.
constexpr int kHeaderH = 20;
// The paint test compares these exactly with GetPixel, so the two must stay different and each
// pane must fill with its plain colour.
const COLORREF kHeaderColour = RGB(200, 40, 40), kContentColour = RGB(40, 160, 40);

// What a pane heard and how often it painted; it paints in its own colour.
struct tHEARD {
    explicit tHEARD(COLORREF c) : colour(c) {}
    // Messages are kept in arrival order, so back() is the latest one. The 0 becomes the pane's
    // answer to the message.
    LRESULT Note(UINT msg)
    {
        messages.push_back(msg);
        return 0;
    }
    void Fill(HDC dc, const RECT& r)
    {
        ++paints;
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    COLORREF colour;
    std::vector<UINT> messages;
    int paints = 0;
};

// A header row of a fixed height; parts 1 (left half) and 2 (right half); it notes its messages.
class CRowPane : public CViewPane {
public:
    // Takes the row from the top of the room left over and moves rest->top down, so whatever is
    // laid out next starts below it. With only 12 pixels left, h is 12 and rest becomes empty
    // instead of turning negative. Only the corner and the size are set here; the layout test
    // expects m_rc's right and bottom to be filled in afterwards.
    void Layout(CPaneView*, RECT* rest) override
    {
        const int h = std::min<int>(kHeaderH, rest->bottom - rest->top);
        m_rc = {rest->left, rest->top, 0, 0};
        m_nWidth = rest->right - rest->left;
        m_nHeight = h;
        rest->top += h;
    }
    // In a row 200 wide starting at 0, x 99 is part 1 and x 100 is part 2. The part is only the
    // low word of the view's hit code; the pane's index, 3 here, is the high word, which gives
    // 0x30001 and 0x30002.
    int32_t HitTest(CPaneView*, int x, int) override { return x < m_rc.left + m_nWidth / 2 ? 1 : 2; }
    LRESULT Message(CPaneView*, UINT msg, WPARAM, LPARAM) override { return heard.Note(msg); }
    void Paint(CPaneView*, HDC dc, const RECT& r) override { heard.Fill(dc, r); }
    tHEARD heard{kHeaderColour};
};

// The content: part 5 left of x 50 with a tooltip, part 6 elsewhere without one.
class CTestView : public CPaneView {
public:
    CTestView()
    {
        // Auto-hide is what lets the tests expect a bar of height 0 while the whole extent is in
        // view.
        m_hscroll.m_dwOptions = HSCROLL_NOZOOM | HSCROLL_NOEDGES | HSCROLL_AUTOHIDE;
        // The row is a member, so it is already constructed when this body runs, and it lives as
        // long as the derived view does.
        SetPane(3, &row);
    }
    // The tip text is set during the hit test itself. Part 6 sets none, and that is how moving
    // there is expected to end a tip that part 5 started.
    int32_t HitTest(CPaneView*, int x, int) override
    {
        if (x < 50) {
            SetTipText(L"Left Part");
            return 5;
        }
        return 6;
    }
    // WM_CONTEXTMENU carries screen coordinates, which are negative on a monitor left of or above
    // the primary one. The casts to short keep the sign: a low word of 0xFFF6 is -10, not 65526.
    // Other messages pack other things in lParam, so they are only noted.
    LRESULT Message(CPaneView*, UINT msg, WPARAM, LPARAM lParam) override
    {
        if (msg == WM_CONTEXTMENU)
            context = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        return heard.Note(msg);
    }
    void Paint(CPaneView*, HDC dc, const RECT& r) override { heard.Fill(dc, r); }
    CRowPane row;
    tHEARD heard{kContentColour};
    POINT context = {};
};

// The view arrives as the last argument of CreateWindowExW and is stored at WM_NCCREATE. It passes
// through void*, so the pointer given there must be a CTestView*. Messages before that find no
// view and get the default handling, as do WM_NCCREATE, which must return TRUE for creation to go
// on, and WM_NCDESTROY.
LRESULT CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* view = reinterpret_cast<CTestView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!view || msg == WM_NCCREATE || msg == WM_NCDESTROY)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    return view->WndProc(hwnd, msg, wParam, lParam);
}

// With ms at 0 the queue is emptied once, since no elapsed time is below 0. Otherwise it keeps
// dispatching until ms have passed, sleeping between rounds so it doesn't spin. The unsigned
// subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
void Pump(DWORD ms = 0)
{
    const DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (ms)
            Sleep(5);
    } while (GetTickCount() - start < ms);
}

// The condition is checked before the clock, so one that already holds returns at once and one met
// during the last round still counts. Each round pumps messages, because timer-driven changes only
// happen when WM_TIMER is dispatched.
template <class F>
bool WaitFor(F&& done, DWORD timeoutMs = 10000)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Pump(10);
    }
    return true;
}

class PaneView : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = TestProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovinPaneViewTest";
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The class stays registered for the life of the process, so from the second test on this
        // call fails and the existing class is used; the result is therefore not checked.
        RegisterClassW(&wc);
        // A popup without a border has a client area as large as the window, so the sizes given
        // here and to Resize are also client sizes. It must be visible for UpdateWindow to produce
        // a paint.
        hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"TovinPaneViewTest", L"", WS_POPUP | WS_VISIBLE, 40, 40, 200, 120,
                                nullptr, nullptr, GetModuleHandleW(nullptr), &view_);
        ASSERT_NE(nullptr, hwnd_);
        Pump();
    }
    // A test that stopped in the middle of a drag may still hold the mouse capture, so that goes
    // first. The window is destroyed while view_, a member of the fixture, is still alive to
    // handle the closing messages.
    void TearDown() override
    {
        if (GetCapture() == hwnd_)
            ReleaseCapture();
        DestroyWindow(hwnd_);
        Pump();
    }
    void Resize(int w, int h)
    {
        SetWindowPos(hwnd_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
    }
    // The message is handled before this returns, and the real pointer doesn't move. Coordinates
    // are packed into 16 bits each, so -5 travels as 0xFFFB and has to be read back as signed.
    void Mouse(UINT msg, int x, int y, WPARAM keys = 0)
    {
        SendMessageW(hwnd_, msg, keys, MAKELPARAM(x, y));
    }
    // A 200-pixel-wide view of the extent from its start, a page long; its bar.
    const CViewHScrollBar& ShowFromStart(int32_t extent)
    {
        // The order matters: the resize settles m_nPage, and the extent must be in place before
        // the range, which is clamped to it. The returned reference is to the view's own bar, so
        // it shows later changes.
        Resize(200, 120);
        view_.SetExtent(extent);
        view_.SetVisibleRange(0, view_.m_nPage, 0);
        return view_.m_hscroll;
    }
    // The height expected of a shown bar: the system's setting, but no less than 14 pixels. It
    // varies with the machine, so the tests compute from it.
    int BarHeight() const { return std::max(14, GetSystemMetrics(SM_CYHSCROLL)); }

    CTestView view_;
    HWND hwnd_ = nullptr;
};

TEST_F(PaneView, ThePanesTakeTheirRoomAndTheContentKeepsTheRestAtEverySize)
{
    const int bar = BarHeight();
    const struct {
        int w, h, extent;
        bool barShown;
    } cases[] = {
        {400, 200, 300, false},   // every unit in view: no bar, the content to the bottom
        {200, 200, 300, true},    // narrower than the extent: the bar along the bottom
        {200, 12, 300, false},    // too low for a bar: the header row takes what there is
        {150, 90, 0, false},      // nothing to show
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " extent " << c.extent);
        view_.SetExtent(c.extent);
        view_.SetVisibleRange(0, 0, 0);
        Resize(c.w, c.h);
        // The page is known only after the resize, so the range is asked for again at exactly one
        // page.
        view_.SetVisibleRange(0, view_.m_nPage, 0);
        const int barH = c.barShown ? bar : 0;
        // The bar is served before the header. With a 17-pixel bar, the 200x200 case has the
        // header at 0 to 20, the content at 20 to 183 and the bar at 183 to 200. At 200x12 the
        // header takes all 12 pixels and the content is empty, its top and bottom both 12.
        const int headerH = std::min(kHeaderH, c.h - barH);
        EXPECT_EQ(headerH, view_.row.m_rc.bottom);
        EXPECT_EQ(c.w, view_.row.m_rc.right);
        EXPECT_EQ(barH, view_.m_hscroll.m_nHeight);
        EXPECT_EQ(c.h, view_.m_hscroll.m_rc.bottom);
        EXPECT_EQ(headerH, view_.m_rcContent.top);
        EXPECT_EQ(c.h - barH, view_.m_rcContent.bottom);
        EXPECT_EQ(c.w, view_.m_rcContent.right);
        EXPECT_EQ(c.w, view_.m_nPage) << "no right margin reserved";
        EXPECT_EQ(c.extent ? std::min(c.w, c.extent) : 0, view_.m_nLength);
    }
}

TEST_F(PaneView, TheVisibleRangeStaysInsideTheExtentAndIsAtLeastAPage)
{
    Resize(100, 120);
    ASSERT_EQ(100, view_.m_nPage);
    view_.SetExtent(1000);
    const struct {
        int32_t start, length, wantStart, wantLength;
    } cases[] = {
        {0, 10, 0, 100},        // below a page: a page
        {-50, 200, 0, 200},     // before the start: at 0
        {950, 200, 800, 200},   // past the end: the last range that fits
        {10, 5000, 0, 1000},    // longer than the extent: all of it
    };
    for (const auto& c : cases) {
        view_.SetVisibleRange(c.start, c.length, 0);
        EXPECT_EQ(c.wantStart, view_.m_nStart) << c.start << "," << c.length;
        EXPECT_EQ(c.wantLength, view_.m_nLength) << c.start << "," << c.length;
    }
    EXPECT_TRUE(view_.m_dwViewFlags & PVF_RANGESET);
    // A shorter extent keeps the length and pulls the start back; a longer one keeps both.
    view_.SetVisibleRange(700, 200, 0);
    // The range 700 to 900 no longer fits, so the start moves back to 800 - 200 = 600. Growing the
    // extent afterwards doesn't restore 700.
    view_.SetExtent(800);
    EXPECT_EQ(600, view_.m_nStart);
    EXPECT_EQ(200, view_.m_nLength);
    view_.SetExtent(5000);
    EXPECT_EQ(600, view_.m_nStart);
    view_.SetExtent(0x2000000);
    EXPECT_EQ(0x1000000, view_.m_hscroll.m_nExtent) << "clamped";
    // Scrolling stays inside [0, extent - length] and tells whether it moved.
    view_.SetExtent(1000);
    view_.SetVisibleRange(0, 100, 0);
    EXPECT_EQ(0, view_.Scroll(-10));
    // A move that is cut short still counts as a move: 2000 asked from 0 ends at 1000 - 100 = 900
    // and returns 1. The next call is already at the limit, changes nothing and returns 0.
    EXPECT_EQ(1, view_.Scroll(2000));
    EXPECT_EQ(900, view_.m_nStart);
    EXPECT_EQ(0, view_.Scroll(1));
    // No extent, no range.
    view_.SetExtent(0);
    EXPECT_EQ(0, view_.m_nStart);
    EXPECT_EQ(0, view_.m_nLength);
    EXPECT_EQ(0, view_.m_hscroll.m_nHeight);
}

TEST_F(PaneView, ZoomLevelsCountHalvingsOfTheLengthInPages)
{
    Resize(100, 120);
    view_.SetExtent(10000);
    const struct {
        int32_t length, level;
    } cases[] = {{40, 0}, {100, 0}, {150, 1}, {200, 2}, {300, 3}, {400, 4}, {10000, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(c.level, view_.ZoomForLength(c.length)) << c.length;
    // The two conversions are not inverses of each other: length 200 has level 2, yet level 4
    // gives length 200. A level can't be turned into a length and back.
    EXPECT_EQ(200, view_.LengthForZoom(4));
    EXPECT_EQ(10000, view_.LengthForZoom(1000)) << "at most the extent";
    view_.Zoom(PANEZOOM_ALL);
    EXPECT_EQ(0, view_.m_nStart);
    EXPECT_EQ(10000, view_.m_nLength);
    view_.Zoom(PANEZOOM_NONE);
    EXPECT_EQ(100, view_.m_nLength) << "level 0 shows at least the content's width";
}

TEST_F(PaneView, DraggingTheThumbScrollsByTheExtentOverTheScale)
{
    const CViewHScrollBar& bar = ShowFromStart(1000);
    ASSERT_GT(bar.m_nHeight, 0);
    const RECT thumb = bar.ThumbRect(&view_);
    EXPECT_EQ(bar.m_nTrackLeft, thumb.left);
    const int x = (thumb.left + thumb.right) / 2, y = (bar.m_rc.top + bar.m_rc.bottom) / 2;
    Mouse(WM_MOUSEMOVE, x, y);
    // The high word 1 is the horizontal bar's pane index; the low word is the part within it.
    EXPECT_EQ(0x10000u | CViewHScrollBar::PART_THUMB, view_.m_dwHitCode);
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    EXPECT_EQ(hwnd_, GetCapture());
    // The distance counts from the press, not from move to move: after 10, 25 and 40 the expected
    // scroll is that of 40 pixels, not of their sum, 75.
    for (int dx : {10, 25, 40})
        Mouse(WM_MOUSEMOVE, x + dx, y + 30, MK_LBUTTON);   // off the bar the drag goes on
    Mouse(WM_LBUTTONUP, x + 40, y, 0);
    EXPECT_EQ(nullptr, GetCapture());
    // The scale turns pixels on the track into units of the extent. If it were 160, 40 pixels
    // would scroll by 40 * 1000 / 160 = 250.
    EXPECT_EQ(Int_MulDivRound(40, 1000, bar.m_nScale), view_.m_nStart);
    // Dragged past the end: the last page.
    const RECT moved = bar.ThumbRect(&view_);
    // The first drag moved the thumb, so its rectangle is read afresh and the press lands just
    // inside its left edge. The 500 pixels then go far beyond the 200-pixel window, which forces
    // the clamp at 1000 - 200 = 800.
    Mouse(WM_MOUSEMOVE, moved.left + 2, y);
    Mouse(WM_LBUTTONDOWN, moved.left + 2, y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, moved.left + 500, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, moved.left + 500, y, 0);
    EXPECT_EQ(1000 - view_.m_nLength, view_.m_nStart);
    EXPECT_TRUE(view_.heard.messages.empty()) << "the bar's messages never reach the content";
}

TEST_F(PaneView, AVeryWideExtentKeepsTheThumbTwelvePixelsWide)
{
    // A page of 200 out of 16777216 units would be far less than a pixel of track, so the minimum
    // width decides.
    const RECT thumb = ShowFromStart(0x1000000).ThumbRect(&view_);
    EXPECT_EQ(12, thumb.right - thumb.left);
    // The start asked for is clamped to the extent less a page. The widened thumb must still end
    // exactly at the track's right end, so its travel has to allow for the minimum width.
    view_.SetVisibleRange(0x1000000, view_.m_nPage, 0);
    const RECT end = view_.m_hscroll.ThumbRect(&view_);
    EXPECT_EQ(view_.m_hscroll.m_nTrackRight, end.right);
}

TEST_F(PaneView, HoldingAnArrowStepsByATwentiethAndRepeatsUntilReleased)
{
    const CViewHScrollBar& bar = ShowFromStart(100000);
    ASSERT_GT(bar.m_nArrow, 0);
    const int x = bar.m_nRightEnd - bar.m_nArrow / 2, y = (bar.m_rc.top + bar.m_rc.bottom) / 2;
    POINT screen = {x, y};
    ClientToScreen(hwnd_, &screen);
    // Sent messages don't move the real pointer, so it is put on the arrow too. The repeat is
    // checked only if the system really placed it there, as the comparison below finds out.
    SetCursorPos(screen.x, screen.y);
    Mouse(WM_MOUSEMOVE, x, y);
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    // 200 units are shown, so a step is 10.
    const int32_t step = view_.m_nLength / 20;
    EXPECT_EQ(step, view_.m_nStart) << "one step at the press";
    POINT at;
    GetCursorPos(&at);
    if (at.x == screen.x && at.y == screen.y) {
        EXPECT_TRUE(WaitFor([&] { return view_.m_nStart >= 3 * step; })) << "the timer repeats the step";
    }
    Mouse(WM_LBUTTONUP, x, y, 0);
    const int32_t released = view_.m_nStart;
    // Long enough for a timer still running after the release to show itself as another step.
    Pump(200);
    EXPECT_EQ(released, view_.m_nStart) << "no step after the release";
    EXPECT_EQ(0, released % step);
    // The page part, left of the thumb: half the visible length back.
    const RECT thumb = bar.ThumbRect(&view_);
    // After a few steps of 10 in 100000 the thumb may still touch the track's start, leaving no
    // page part to press; the check is then skipped.
    if (thumb.left > bar.m_nTrackLeft + 1) {
        Mouse(WM_MOUSEMOVE, bar.m_nTrackLeft + 1, y);
        Mouse(WM_LBUTTONDOWN, bar.m_nTrackLeft + 1, y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, bar.m_nTrackLeft + 1, y, 0);
        EXPECT_EQ(std::max(0, released - view_.m_nLength / 2), view_.m_nStart);
    }
}

TEST_F(PaneView, NarrowingShowsTheBarAndWideningHidesItAgain)
{
    Resize(400, 120);
    view_.SetExtent(300);
    view_.SetVisibleRange(0, view_.m_nPage, 0);
    EXPECT_EQ(0, view_.m_hscroll.m_nHeight);
    EXPECT_EQ(120, view_.m_rcContent.bottom) << "the content gets the whole height";
    Resize(200, 120);
    // Asking for a page again makes the length 200 out of 300, so part of the extent is out of
    // view and the bar is due. At 400 pixels a page covers all 300 units and the bar goes.
    view_.SetVisibleRange(view_.m_nStart, view_.m_nPage, 0);
    EXPECT_EQ(BarHeight(), view_.m_hscroll.m_nHeight) << "the bar comes with the panes laid out again";
    EXPECT_EQ(120 - BarHeight(), view_.m_rcContent.bottom);
    Resize(400, 120);
    view_.SetVisibleRange(view_.m_nStart, view_.m_nPage, 0);
    EXPECT_EQ(0, view_.m_hscroll.m_nHeight);
}

TEST_F(PaneView, MouseMessagesGoToThePaneUnderThePointer)
{
    Resize(200, 120);
    // The extent is shorter than the 200-pixel page, so no bar takes room and only the row and the
    // content are there to hit. The content is pane 0, so its codes are the bare part numbers.
    view_.SetExtent(100);
    view_.SetVisibleRange(0, view_.m_nPage, 0);
    const struct {
        int x, y;
        uint32_t code;
        bool toRow;
    } cases[] = {
        {10, 5, 0x30001, true},     // the header row's left half
        {150, 5, 0x30002, true},
        {10, 60, 5, false},         // the content
        {150, 60, 6, false},
        {-5, -5, 0, false},         // in no pane: code 0, the content hears it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        view_.heard.messages.clear();
        view_.row.heard.messages.clear();
        Mouse(WM_MOUSEMOVE, c.x, c.y);
        EXPECT_EQ(c.code, view_.m_dwHitCode);
        EXPECT_EQ(c.toRow ? 1u : 0u, view_.row.heard.messages.size());
        EXPECT_EQ(c.toRow ? 0u : 1u, view_.heard.messages.size());
    }
}

TEST_F(PaneView, APartWithATipActivatesTheTooltipAndAnotherEndsIt)
{
    Resize(200, 120);
    ASSERT_NE(nullptr, view_.m_hTip);
    Mouse(WM_MOUSEMOVE, 10, 60);
    EXPECT_TRUE(view_.m_dwViewFlags & PVF_TIPACTIVE);
    EXPECT_STREQ(L"Left Part", view_.m_szTip);
    TOOLINFOW ti = {sizeof(ti)};
    // The window and the id together identify a tool, so the query succeeds only if the view
    // registered its tool with this pair.
    ti.hwnd = hwnd_;
    ti.uId = 1;
    ASSERT_TRUE(SendMessageW(view_.m_hTip, TTM_GETTOOLINFOW, 0, (LPARAM)&ti));
    EXPECT_EQ(view_.m_rc.top, ti.rect.top) << "the tool covers the hit pane";
    Mouse(WM_MOUSEMOVE, 150, 60);
    EXPECT_FALSE(view_.m_dwViewFlags & PVF_TIPACTIVE);
    Mouse(WM_MOUSEMOVE, 10, 60);
    EXPECT_TRUE(view_.m_dwViewFlags & PVF_TIPACTIVE);
    Mouse(WM_LBUTTONDOWN, 10, 60, MK_LBUTTON);
    EXPECT_FALSE(view_.m_dwViewFlags & PVF_TIPACTIVE) << "a press ends the tip";
    Mouse(WM_LBUTTONUP, 10, 60);
}

TEST_F(PaneView, TheHotHighlightGoesWithAMoveIntoAnotherPaneOrTheMouseLeaving)
{
    Resize(200, 120);
    Mouse(WM_MOUSEMOVE, 10, 60);
    const RECT hot = {0, 30, 40, 50};
    view_.SetHotRect(&hot, 5);
    EXPECT_EQ(5u, view_.m_dwHotCode);
    EXPECT_EQ(hwnd_, PaneView_GetHoverWindow());
    // This is part 6 while the highlight belongs to part 5: the highlight is tied to the pane, not
    // to the part under the pointer.
    Mouse(WM_MOUSEMOVE, 150, 60);
    EXPECT_EQ(5u, view_.m_dwHotCode) << "the same pane keeps it";
    Mouse(WM_MOUSEMOVE, 10, 5);
    EXPECT_EQ(0u, view_.m_dwHotCode);
    EXPECT_EQ(nullptr, PaneView_GetHoverWindow());
    Mouse(WM_MOUSEMOVE, 10, 60);
    view_.SetHotRect(&hot, 5);
    SendMessageW(hwnd_, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(0u, view_.m_dwHotCode);
    view_.SetHotRect(nullptr, 7);
    EXPECT_EQ(0u, view_.m_dwHotCode) << "no rectangle, no highlight";
}

TEST_F(PaneView, AContextMenuFromTheKeyboardAsksPaneZeroNearTheContentsCorner)
{
    Resize(200, 120);
    Mouse(WM_MOUSEMOVE, 10, 5);   // over the header row
    view_.row.heard.messages.clear();
    // An lParam of -1 is how Windows marks a context menu asked for from the keyboard. The last
    // hit is the header row, so the test also shows that the request ignores it.
    SendMessageW(hwnd_, WM_CONTEXTMENU, (WPARAM)hwnd_, -1);
    ASSERT_FALSE(view_.heard.messages.empty());
    EXPECT_EQ((UINT)WM_CONTEXTMENU, view_.heard.messages.back());
    // 16 pixels in from the content's corner at (0, 20) is (16, 36) in the client area, or (56,
    // 76) on the screen with the window at (40, 40).
    POINT want = {16, kHeaderH + 16};
    ClientToScreen(hwnd_, &want);
    EXPECT_EQ(want.x, view_.context.x);
    EXPECT_EQ(want.y, view_.context.y);
    EXPECT_EQ(0, view_.m_bContextFromMouse);
    EXPECT_EQ(0u, view_.m_dwContextCode) << "cleared after the request";
    EXPECT_TRUE(view_.row.heard.messages.empty());
}

TEST_F(PaneView, PaintingDrawsOnlyThePanesThatMeetTheUpdateRectangleDirectOrBuffered)
{
    Resize(200, 120);
    for (uint32_t direct : {0u, 1u}) {
        SCOPED_TRACE(direct);
        g_Prefs.paintTrackviewDirect = direct;
        view_.heard.paints = view_.row.heard.paints = 0;
        RECT below = {0, 60, 200, 80};
        InvalidateRect(hwnd_, &below, FALSE);
        // UpdateWindow paints before it returns, so the counts can be read straight away. The
        // strip from 60 to 80 lies below the 20-pixel header, hence no paint for the row.
        UpdateWindow(hwnd_);
        EXPECT_EQ(1, view_.heard.paints);
        EXPECT_EQ(0, view_.row.heard.paints) << "the header row lies outside";
        InvalidateRect(hwnd_, nullptr, FALSE);
        UpdateWindow(hwnd_);
        EXPECT_EQ(2, view_.heard.paints);
        EXPECT_EQ(1, view_.row.heard.paints);
        // The picture: the header's colour above, the content's below.
        HDC wdc = GetDC(hwnd_);
        HDC dc = CreateCompatibleDC(wdc);
        // Made from the window's DC, not the memory DC: a new memory DC holds a one-pixel
        // monochrome bitmap, and a bitmap compatible with it would lose the colours.
        HBITMAP bmp = CreateCompatibleBitmap(wdc, 200, 120);
        HGDIOBJ old = SelectObject(dc, bmp);
        ReleaseDC(hwnd_, wdc);
        SendMessageW(hwnd_, WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT);
        EXPECT_EQ(kHeaderColour, GetPixel(dc, 100, kHeaderH / 2));
        EXPECT_EQ(kContentColour, GetPixel(dc, 100, 60));
        // A bitmap can't be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    g_Prefs.paintTrackviewDirect = 0;
}

// A view whose third pane is its vertical bar, over a vertical range of 1000 shown 100 at a time.
class CTallView : public CPaneView {
public:
    CTallView()
    {
        m_hscroll.m_dwOptions = HSCROLL_AUTOHIDE;   // nothing to scroll across
        // The vertical bar is an ordinary pane and has to be given a slot to be laid out; this one
        // uses the slot that the header row has in the other view.
        SetPane(3, &m_vscroll);
        m_vscroll.m_nExtent = 1000;
        m_nVLength = 100;
    }
};

// Separate from TestProc because the pointer stored through void* must be cast back to the type
// that was passed in, here CTallView*.
LRESULT CALLBACK TallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* view = reinterpret_cast<CTallView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!view || msg == WM_NCCREATE || msg == WM_NCDESTROY)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    return view->WndProc(hwnd, msg, wParam, lParam);
}

struct tPARTCALL {
    int part, state;
    RECT rect;
};
std::vector<tPARTCALL> s_Parts;
// Stands in for DrawThemeBackground, so its arguments and calling convention must match: it is
// called through an untyped table entry. The rectangle is copied, since the caller's is only good
// during the call.
HRESULT WINAPI RecordPart(void*, HDC, int part, int state, const RECT* rect, const RECT*)
{
    s_Parts.push_back({part, state, *rect});
    return S_OK;
}
// Gives the first match, or null. The pointer refers into s_Parts and is good only until the list
// is next changed.
const tPARTCALL* FindPart(int part, int state)
{
    for (const tPARTCALL& c : s_Parts)
        if (c.part == part && c.state == state)
            return &c;
    return nullptr;
}

TEST(PaneViewVerticalBar, TheBarAtTheRightScrollsTheVerticalRangeAndDrawsTheVerticalParts)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TallProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovinTallViewTest";
    RegisterClassW(&wc);
    CTallView view;
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, L"TovinTallViewTest", L"", WS_POPUP | WS_VISIBLE, 40, 40, 200, 240,
                                nullptr, nullptr, GetModuleHandleW(nullptr), &view);
    ASSERT_NE(nullptr, hwnd);
    Pump();
    const CViewVScrollBar& bar = view.m_vscroll;
    const int width = std::max(14, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(width, bar.m_nWidth);
    EXPECT_EQ(200 - width, bar.m_rc.left);
    EXPECT_EQ(200 - width, view.m_rcContent.right) << "the content ends where the bar begins";
    EXPECT_EQ(240, bar.m_nHeight);
    ASSERT_GT(bar.m_nArrow, 0);
    const RECT thumb = bar.ThumbRect(&view);
    EXPECT_EQ(bar.m_nTrackTop, thumb.top);
    // The thumb dragged 30 pixels down moves the start by 30 pixels' share of the extent.
    const int x = bar.m_rc.left + width / 2, y = (thumb.top + thumb.bottom) / 2;
    auto mouse = [&](UINT msg, int mx, int my, WPARAM keys) { SendMessageW(hwnd, msg, keys, MAKELPARAM(mx, my)); };
    mouse(WM_MOUSEMOVE, x, y, 0);
    EXPECT_EQ(0x30000u | CViewVScrollBar::PART_THUMB, view.m_dwHitCode);
    mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    EXPECT_EQ(hwnd, GetCapture());
    // Moving 40 pixels sideways leaves the bar, yet only the 30 pixels downwards count.
    mouse(WM_MOUSEMOVE, x - 40, y + 30, MK_LBUTTON);
    mouse(WM_LBUTTONUP, x - 40, y + 30, 0);
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(Int_MulDivRound(30, 1000, bar.m_nScale), view.m_nVStart);
    // The down arrow: a twentieth of the shown length.
    const int32_t before = view.m_nVStart;
    const int down = bar.m_nBottomEnd - bar.m_nArrow / 2;
    mouse(WM_MOUSEMOVE, x, down, 0);
    mouse(WM_LBUTTONDOWN, x, down, MK_LBUTTON);
    mouse(WM_LBUTTONUP, x, down, 0);
    EXPECT_EQ(before + 5, view.m_nVStart);

    // In the themed look: the vertical track either side of the thumb, the thumb, the up and down arrows.
    const tXPTHEME saved = g_XPTheme;
    // Every other entry becomes null. The handle only has to be non-null: RecordPart ignores it.
    memset(&g_XPTheme, 0, sizeof(g_XPTheme));
    g_XPTheme.active = 1;
    g_XPTheme.handles[XPTHEME_SCROLLBAR] = reinterpret_cast<void*>(0x5B);
    g_XPTheme.entry[XPTHEMEFN_DRAWTHEMEBACKGROUND] = reinterpret_cast<void*>(RecordPart);
    s_Parts.clear();
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    // Put back before any ASSERT below, since a failing one returns at once and would leave the
    // recording function in place for later tests.
    g_XPTheme = saved;
    const RECT now = bar.ThumbRect(&view);
    // Parts 6, 7 and 3 are the theme's lower vertical track, upper vertical track and vertical
    // thumb. "Lower" means towards the smaller positions, so that piece is the one above the
    // thumb. The edge checks below make the three pieces fill the track without a gap or an
    // overlap.
    const tPARTCALL* lower = FindPart(6, 1);
    const tPARTCALL* upper = FindPart(7, 1);
    const tPARTCALL* knob = FindPart(3, 1);
    ASSERT_NE(nullptr, lower);
    ASSERT_NE(nullptr, upper);
    ASSERT_NE(nullptr, knob);
    EXPECT_EQ(bar.m_nTrackTop, lower->rect.top);
    EXPECT_EQ(now.top, lower->rect.bottom);
    EXPECT_EQ(now.top, knob->rect.top);
    EXPECT_EQ(now.bottom, knob->rect.bottom);
    EXPECT_EQ(now.bottom, upper->rect.top);
    EXPECT_EQ(bar.m_nTrackBottom, upper->rect.bottom);
    EXPECT_NE(nullptr, FindPart(1, 1)) << "the up arrow";
    EXPECT_NE(nullptr, FindPart(1, 5)) << "the down arrow";
    DestroyWindow(hwnd);
    Pump();
}

} // namespace
