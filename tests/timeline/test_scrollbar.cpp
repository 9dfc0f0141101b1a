// The view's own scroll bars and middle-button panning, in a real window driven by messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <windowsx.h>

#include "include/prefs.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

// Hands the pane all the space in remaining but does not shrink remaining, so a pane laid out
// after this one would be offered the same rectangle.
void AreaLayout(tTRACKVIEW*, tTVPANE* pane, RECT* remaining)
{
    pane->rect = *remaining;
    pane->width = remaining->right - remaining->left;
    pane->height = remaining->bottom - remaining->top;
}

// Fills just the clip rectangle; the white brush is a stock object, so nothing has to be freed.
void AreaPaint(tTRACKVIEW*, tTVPANE*, HDC dc, const RECT* clip)
{
    FillRect(dc, clip, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

int g_AreaInits;
int AreaInit(tTRACKVIEW*, tTVPANE*, int teardown)
{
    if (!teardown)
        ++g_AreaInits;
    return 1;
}

// kArea and kZoomTool hold the same callbacks but have different addresses, so the Zoom slot in
// the tool table can be told from the others by its pointer.
const tTVPANEHANDLERS kArea = {AreaInit, AreaLayout, nullptr, nullptr, AreaPaint, nullptr, nullptr, nullptr, nullptr};
const tTVPANEHANDLERS kZoomTool = {AreaInit, AreaLayout, nullptr, nullptr, AreaPaint, nullptr, nullptr, nullptr,
                                   nullptr};

// Times count in units of 100 ns: 60 s x 10,000,000 = 600,000,000.
const int64_t kMinute = 600000000;

// Puts the real scroll bar handlers around a stub track area. SetUp builds only the view, and each
// test calls Create itself, so it can first choose a window size or change the view, as the
// vertical test does with rowCount. Input then goes through HoverAt, Down, Move and Up as sent
// messages, which have been handled by the time the helper returns.
class ScrollBars : public ::testing::Test {
protected:
    // Runs once for the suite, since Create can make no window before the class it names is
    // registered.
    static void SetUpTestSuite() { ASSERT_NE(0, TrackView_RegisterClass(GetModuleHandleW(nullptr))); }

    void SetUp() override
    {
        // g_Prefs is global, so a change left behind by another test has to be wiped first.
        g_Prefs = g_DefaultPrefs;
        view_ = new tTRACKVIEW;
        TrackView_Init(view_, nullptr);
        tTVPANE* area = view_->panes[TVP_TRACKAREA];
        area->handlers = &kArea;
        // Each tool slot gets a handler table, so switching tools through the corner box finds one
        // for the area.
        for (int t = 0; t < TVT_COUNT; ++t)
            area->tools[t] = t == TVT_ZOOM ? &kZoomTool : &kArea;
        view_->panes[TVP_HSCROLL]->handlers = &g_TrackViewHScrollBar;
        view_->panes[TVP_HSCROLL]->flags = 0x3;   // the Zoom-tool corner box
        view_->panes[TVP_VSCROLL]->handlers = &g_TrackViewVScrollBar;
        view_->rightMargin = 24;
        TrackView_SetTimeExtent(view_, 10 * kMinute);
    }

    void TearDown() override
    {
        // The window goes first: DestroyWindow sends its last messages to a window that was
        // created with view_, so the view must still exist then.
        if (hwnd_)
            DestroyWindow(hwnd_);
        delete view_;
    }

    // A WS_POPUP window without a border has a client area as large as the window, so tests can
    // compare pane edges with width and height directly. On failure it returns null and leaves
    // hwnd_ null.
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

    // Empties this thread's queue without waiting. PeekMessageW does not take WM_PAINT off the
    // queue while part of the window is invalid, so the loop ends only once painting has validated
    // it.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    // WM_NCHITTEST carries screen coordinates, hence the conversion. It leaves its result in
    // view_->hitCode, which HitH and several tests read.
    void HoverAt(int x, int y)
    {
        POINT pt = {x, y};
        ClientToScreen(hwnd_, &pt);
        SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }

    // Hovers first, as Windows does a hit test before it delivers a press. The button message
    // itself takes client coordinates, unlike the hit test.
    void Down(int x, int y, UINT msg = WM_LBUTTONDOWN, WPARAM keys = MK_LBUTTON)
    {
        HoverAt(x, y);
        SendMessageW(hwnd_, msg, keys, MAKELPARAM(x, y));
    }
    // Sends no hit test, just as Windows sends none while the mouse is captured; a drag therefore
    // goes on from what Down hit.
    void Move(int x, int y, WPARAM keys = MK_LBUTTON) { SendMessageW(hwnd_, WM_MOUSEMOVE, keys, MAKELPARAM(x, y)); }
    void Up(int x, int y, UINT msg = WM_LBUTTONUP) { SendMessageW(hwnd_, msg, 0, MAKELPARAM(x, y)); }

    tTVPANE* H() const { return view_->panes[TVP_HSCROLL]; }
    tTVPANE* V() const { return view_->panes[TVP_VSCROLL]; }
    int MidY() const { return (H()->rect.top + H()->rect.bottom) / 2; }
    int MidX() const { return (V()->rect.left + V()->rect.right) / 2; }
    // lo and hi run along the bar, so the result is an x for H() and a y for V().
    int PartMid(const tTVPANE* pane, uint32_t part) const { return (pane->bar.lo[part] + pane->bar.hi[part]) / 2; }
    // The code holds the pane in its upper 16 bits and the part in its lower 16.
    uint32_t HitH(int x)
    {
        HoverAt(x, MidY());
        return view_->hitCode;
    }

    tTRACKVIEW* view_ = nullptr;
    HWND hwnd_ = nullptr;
};

TEST_F(ScrollBars, HorizontalBarLaysOutItsPartsAndHitTestsThemInOrder)
{
    ASSERT_NE(nullptr, Create());
    const tTVPANE* h = H();
    const tTVBARLAYOUT& b = h->bar;
    EXPECT_GE(h->height, 14);
    EXPECT_EQ(h->rect.bottom, 316);
    // Left arrow, track, right arrow, zoom in, slider, zoom out, corner, from left to right.
    EXPECT_EQ(h->rect.left, b.lo[TVB_ARROWLO]);
    EXPECT_EQ(b.hi[TVB_ARROWLO], b.trackStart);
    EXPECT_EQ(b.trackEnd, b.lo[TVB_ARROWHI]);
    EXPECT_EQ(b.hi[TVB_ARROWHI], b.lo[TVB_ZOOMIN]);
    EXPECT_EQ(b.hi[TVB_ZOOMIN], b.lo[TVB_SLIDER]);
    EXPECT_EQ(6, b.hi[TVB_SLIDER] - b.lo[TVB_SLIDER]);
    EXPECT_EQ(b.hi[TVB_SLIDER], b.lo[TVB_ZOOMOUT]);
    EXPECT_EQ(b.hi[TVB_ZOOMOUT], b.lo[TVB_CORNER]);
    EXPECT_EQ(h->rect.right, b.hi[TVB_CORNER]);
    // trackLength is not the full width of the track: it leaves out 12 pixels, the least size of
    // the thumb, and serves as the scale for thumb drags.
    EXPECT_EQ(b.trackEnd - b.trackStart - 12, b.trackLength);

    const uint32_t code = (uint32_t)TVP_HSCROLL << 16;
    struct {
        int x;
        uint32_t part;
    } cases[] = {
        {PartMid(h, TVB_ARROWLO), TVB_ARROWLO}, {PartMid(h, TVB_ARROWHI), TVB_ARROWHI},
        {PartMid(h, TVB_ZOOMIN), TVB_ZOOMIN},   {PartMid(h, TVB_SLIDER), TVB_SLIDER},
        {PartMid(h, TVB_ZOOMOUT), TVB_ZOOMOUT}, {PartMid(h, TVB_CORNER), TVB_CORNER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code | c.part, HitH(c.x)) << "x " << c.x;
    // All in view: the thumb fills the track, its grips at its ends.
    EXPECT_EQ(code | TVB_THUMB, HitH((b.trackStart + b.trackEnd) / 2));
    // The right edge is exclusive, so trackEnd - 2 is the second pixel from the end, the mirror of
    // trackStart + 1.
    EXPECT_EQ(code | TVB_GRIPLO, HitH(b.trackStart + 1));
    EXPECT_EQ(code | TVB_GRIPHI, HitH(b.trackEnd - 2));
    // The corner's tooltip names the Zoom tool.
    HitH(PartMid(h, TVB_CORNER));
    EXPECT_TRUE(view_->state & TVS_TIPWANTED);
}

TEST_F(ScrollBars, NarrowOrLowBarsDropTheirControls)
{
    // A part that was dropped has equal lo and hi, so it has no pixel that could be hit; the
    // arrows keep their width.
    ASSERT_NE(nullptr, Create(80, 316));
    const tTVBARLAYOUT& b = H()->bar;
    // Too narrow for the zoom controls (140 < 12 + 2 * 16 + 2 * 16 + 6 + 15 + ...): no zoom, no corner.
    EXPECT_EQ(b.lo[TVB_ZOOMIN], b.hi[TVB_ZOOMIN]);
    EXPECT_EQ(b.lo[TVB_CORNER], b.hi[TVB_CORNER]);
    EXPECT_LT(b.lo[TVB_ARROWLO], b.hi[TVB_ARROWLO]);
    // The view outlives its first window and is then given to a second one.
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    ASSERT_NE(nullptr, Create(824, 10));
    // A client area 10 pixels high leaves no room for the bar, so its height becomes 0. MidY would
    // have no meaning here, which is why the hover uses fixed coordinates.
    EXPECT_EQ(0, H()->height);
    HoverAt(400, 5);
    EXPECT_NE((uint32_t)TVP_HSCROLL, view_->hitCode >> 16);
}

TEST_F(ScrollBars, ZoomInAtLevelZeroDoesNothingAndShowsNothingPressed)
{
    ASSERT_NE(nullptr, Create());
    // The span of level 0 grows with the width of the view, so it is asked for after Create has
    // laid the view out.
    TrackView_SetVisibleRange(view_, kMinute, TrackView_ZoomLevelToSpan(view_, 0), TVR_SYSTEM);
    ASSERT_EQ(0, H()->zoomLevel);
    const int64_t left = view_->leftTime, span = view_->visibleSpan;
    Down(PartMid(H(), TVB_ZOOMIN), MidY());
    EXPECT_EQ(0u, H()->bar.pressedPart);
    // With nothing to zoom, the press must not start a mouse mode or take the capture; otherwise
    // the view would wait for a release that has nothing to finish.
    EXPECT_EQ(0, view_->mouseMode);
    EXPECT_NE(hwnd_, GetCapture());
    Up(PartMid(H(), TVB_ZOOMIN), MidY());
    EXPECT_EQ(left, view_->leftTime);
    EXPECT_EQ(span, view_->visibleSpan);
    // Zoom out takes one level and shows the button pressed until the release.
    Down(PartMid(H(), TVB_ZOOMOUT), MidY());
    // The level changes on the press, not on the release; the release only clears pressedPart,
    // where 0 means no part.
    EXPECT_EQ(1, H()->zoomLevel);
    EXPECT_EQ((uint32_t)TVB_ZOOMOUT, H()->bar.pressedPart);
    Up(PartMid(H(), TVB_ZOOMOUT), MidY());
    EXPECT_EQ(0u, H()->bar.pressedPart);
    EXPECT_EQ(0, view_->mouseMode);
    EXPECT_NE(hwnd_, GetCapture());
}

TEST_F(ScrollBars, SliderDraggedHundredPixelsRightReachesFullyOut)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetVisibleRange(view_, 0, TrackView_ZoomLevelToSpan(view_, 0), TVR_SYSTEM);
    ASSERT_EQ(0, H()->zoomLevel);
    const int x = PartMid(H(), TVB_SLIDER);
    // The whole range of levels lies within 100 pixels of slider travel, so 50 pixels must land
    // strictly between the two ends.
    Down(x, MidY());
    Move(x + 50, MidY());
    EXPECT_GT(H()->zoomLevel, 0);
    EXPECT_LT(H()->zoomLevel, H()->maxZoomLevel);
    Move(x + 100, MidY());
    EXPECT_EQ(H()->maxZoomLevel, H()->zoomLevel);
    EXPECT_EQ(TrackView_GetTimeExtent(view_), view_->visibleSpan);
    Up(x + 100, MidY());
    EXPECT_EQ(0, view_->mouseMode);
}

TEST_F(ScrollBars, ThumbMiddleScrollsAndItsGripsChangeTheSpan)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetVisibleRange(view_, 0, kMinute, TVR_SYSTEM);
    // Runs any pending paint at once, before the thumb's rectangle is read.
    UpdateWindow(hwnd_);
    const tTVBARLAYOUT& b = H()->bar;
    // A copy, because b refers to the live layout, which changes as the view scrolls.
    const RECT thumb = b.thumb;
    // The thumb has to be wide enough for its middle to lie clear of both grips, or the press
    // would change the span instead of scrolling.
    ASSERT_GT(thumb.right - thumb.left, 24);
    // The middle: 40 pixels move the view by 40 pixels' worth of the extent.
    const int mid = (thumb.left + thumb.right) / 2;
    Down(mid, MidY());
    EXPECT_EQ(((uint32_t)TVP_HSCROLL << 16) | TVB_THUMB, view_->hitCode);
    Move(mid + 40, MidY());
    // With a trackLength of 500, for example, 40 pixels would be 40 x 6,000,000,000 / 500 =
    // 480,000,000, or 48 seconds.
    EXPECT_EQ(Time_MulDivRound(40, 10 * kMinute, b.trackLength), view_->leftTime);
    EXPECT_EQ(kMinute, view_->visibleSpan);
    // Far to the right: held where three quarters of the span may show past the end.
    Move(mid + 5000, MidY());
    // A quarter of the one-minute span stays before the end: 10 min - 15 s = 9 min 45 s.
    EXPECT_EQ(10 * kMinute - kMinute / 4, view_->leftTime);
    Up(mid + 5000, MidY());

    // The left grip keeps the right end and moves the left.
    TrackView_SetVisibleRange(view_, 2 * kMinute, kMinute, TVR_SYSTEM);
    UpdateWindow(hwnd_);
    const int gripX = H()->bar.thumb.left + 2;
    Down(gripX, MidY());

    EXPECT_EQ(((uint32_t)TVP_HSCROLL << 16) | TVB_GRIPLO, view_->hitCode);
    Move(gripX - 30, MidY());
    EXPECT_EQ(3 * kMinute, view_->leftTime + view_->visibleSpan);
    EXPECT_GT(view_->visibleSpan, kMinute);
    // Dragged past the right end the span stays at its least.
    Move(gripX + 3000, MidY());
    // Both ends of the rule hold together: the span stops at its least, and the left edge stops
    // that far before minute 3 instead of crossing it.
    EXPECT_EQ((int64_t)view_->timeWidth * TV_MIN_UNITS_PER_PX, view_->visibleSpan);
    EXPECT_EQ(3 * kMinute, view_->leftTime + view_->visibleSpan);
    Up(gripX + 3000, MidY());
}

TEST_F(ScrollBars, ThumbStaysTwelvePixelsAndItsGripsReachOutsideIt)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetTimeExtent(view_, (int64_t)1 << 50);
    // In proportion, the thumb would be far less than a pixel wide, so the minimum decides its
    // size. Starting at half the extent leaves free track on both sides.
    TrackView_SetVisibleRange(view_, (int64_t)1 << 49, TrackView_ZoomLevelToSpan(view_, 0), TVR_SYSTEM);
    UpdateWindow(hwnd_);
    const RECT t = H()->bar.thumb;
    EXPECT_GE(t.right - t.left, 12);
    const uint32_t code = (uint32_t)TVP_HSCROLL << 16;
    // A small thumb would be nearly all grip, so the grips reach outwards: 5 pixels away still
    // hits one, 7 pixels away is already the page area.
    EXPECT_EQ(code | TVB_GRIPLO, HitH(t.left - 5));
    EXPECT_EQ(code | TVB_PAGELO, HitH(t.left - 7));
    EXPECT_EQ(code | TVB_GRIPHI, HitH(t.right + 5));
    EXPECT_EQ(code | TVB_PAGEHI, HitH(t.right + 7));
}

TEST_F(ScrollBars, ArrowsAndPagesScrollAndAReleaseOutsideKeepsTheLastStep)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetVisibleRange(view_, 4 * kMinute, kMinute, TVR_SYSTEM);
    Down(PartMid(H(), TVB_ARROWHI), MidY());
    // An arrow moves the view by a twentieth of the span: 600,000,000 / 20 = 30,000,000, or 3
    // seconds.
    EXPECT_EQ(4 * kMinute + kMinute / 20, view_->leftTime);
    EXPECT_EQ(hwnd_, GetCapture());
    // Moved off the arrow, it no longer shows pressed; released there, the view stays.
    Move(400, 100);
    EXPECT_EQ(0u, H()->bar.pressedPart);
    Up(400, 100);
    EXPECT_EQ(4 * kMinute + kMinute / 20, view_->leftTime);
    EXPECT_NE(hwnd_, GetCapture());
    EXPECT_EQ(0, view_->mouseMode);

    UpdateWindow(hwnd_);
    const int pageX = H()->bar.trackStart + 2;
    Down(pageX, MidY());
    // A page is half the span, so the view goes from 4 min 3 s back to 3 min 33 s.
    EXPECT_EQ(4 * kMinute + kMinute / 20 - kMinute / 2, view_->leftTime);
    Up(pageX, MidY());
}

TEST_F(ScrollBars, DoubleClickOnTheThumbFullyOutZoomsToTheSelection)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetSelection(view_, 2 * kMinute, kMinute);
    TrackView_Zoom(view_, TV_ZOOM_FULLOUT, 0);
    ASSERT_EQ(10 * kMinute, view_->visibleSpan);
    UpdateWindow(hwnd_);
    const int mid = (H()->bar.thumb.left + H()->bar.thumb.right) / 2;
    // Windows sends WM_LBUTTONDBLCLK in place of the second WM_LBUTTONDOWN, so the part must act
    // on it as a press of its own.
    Down(mid, MidY(), WM_LBUTTONDBLCLK);
    Up(mid, MidY());
    // The bounds are loose on purpose: the selection from 2 to 3 minutes must be fully in view,
    // with some room around it allowed.
    EXPECT_LT(view_->visibleSpan, 2 * kMinute);
    EXPECT_LE(view_->leftTime, 2 * kMinute);
    EXPECT_GE(view_->leftTime + view_->visibleSpan, 3 * kMinute);
}

TEST_F(ScrollBars, CornerBoxTogglesTheZoomTool)
{
    ASSERT_NE(nullptr, Create());
    const int x = PartMid(H(), TVB_CORNER);
    Down(x, MidY());
    Up(x, MidY());
    EXPECT_EQ(TVT_ZOOM, view_->panes[TVP_TRACKAREA]->toolIndex);
    Down(x, MidY());
    Up(x, MidY());
    EXPECT_EQ(TVT_NORMAL, view_->panes[TVP_TRACKAREA]->toolIndex);
}

TEST_F(ScrollBars, VerticalBarScrollsByRowsAndPages)
{
    view_->rowCount = 40;
    ASSERT_NE(nullptr, Create());
    TrackView_SetVerticalExtent(view_, 40 * TV_ROW_UNIT);
    TrackView_SetVerticalRange(view_, 0, 4 * TV_ROW_UNIT, 0);
    ASSERT_EQ(0, view_->verticalTop);
    UpdateWindow(hwnd_);
    const tTVBARLAYOUT& b = V()->bar;
    EXPECT_EQ(V()->rect.top, b.lo[TVB_ARROWLO]);
    Down(MidX(), PartMid(V(), TVB_ARROWHI));
    EXPECT_EQ(TV_ROW_UNIT, view_->verticalTop);
    Up(MidX(), PartMid(V(), TVB_ARROWHI));
    UpdateWindow(hwnd_);
    const int pageY = b.trackEnd - 2;
    Down(MidX(), pageY);
    // A page moves by whole rows: the integer division drops a partly visible row, so a span of
    // 4.5 rows would move 4, from row 1 to row 5. The span is read back from the view because it
    // can be larger than the four rows requested.
    EXPECT_EQ(TV_ROW_UNIT + view_->verticalSpan / TV_ROW_UNIT * TV_ROW_UNIT, view_->verticalTop);
    Up(MidX(), pageY);
    // The thumb's middle drags the rows.
    UpdateWindow(hwnd_);
    const RECT t = b.thumb;
    const int mid = (t.top + t.bottom) / 2;
    const int before = view_->verticalTop;
    Down(MidX(), mid);
    Move(MidX(), mid + 40);
    EXPECT_GT(view_->verticalTop, before);
    Up(MidX(), mid + 40);
}

TEST_F(ScrollBars, MiddleButtonPanArmsOverTheAreaRunsAndEnds)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetVisibleRange(view_, 4 * kMinute, kMinute, TVR_SYSTEM);
    // Over the scroll bar nothing arms.
    Down(400, MidY(), WM_MBUTTONDOWN, MK_MBUTTON);
    EXPECT_FALSE(view_->state & TVS_WHEELPAN);
    Up(400, MidY(), WM_MBUTTONUP);
    // Over the area: armed; a release inside the origin keeps it armed (click to pan).
    Down(400, 100, WM_MBUTTONDOWN, MK_MBUTTON);
    EXPECT_TRUE(view_->state & TVS_WHEELPAN);
    // Two pixels across and one down still counts as inside the origin.
    Up(402, 101, WM_MBUTTONUP);
    EXPECT_TRUE(view_->state & TVS_WHEELPAN);
    // Out of the origin it runs.
    Move(600, 100, 0);
    EXPECT_EQ(TVM_MODE_WHEELPAN, view_->mouseMode);
    EXPECT_EQ(hwnd_, GetCapture());
    // A key ends it.
    SendMessageW(hwnd_, WM_KEYDOWN, 'A', 1);
    EXPECT_FALSE(view_->state & TVS_WHEELPAN);
    EXPECT_EQ(0, view_->mouseMode);
    EXPECT_NE(hwnd_, GetCapture());
    // With everything in view there is nothing to pan.
    TrackView_SetVisibleRange(view_, 0, 10 * kMinute, TVR_SYSTEM);
    // The same point armed the pan above, so the refusal comes from the range and not from the
    // place.
    Down(400, 100, WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT);
    EXPECT_FALSE(view_->state & TVS_WHEELPAN);
}

TEST_F(ScrollBars, ShiftCtrlWheelStepsTheCursorWhileNothingPlays)
{
    ASSERT_NE(nullptr, Create());
    TrackView_SetVisibleRange(view_, 0, kMinute, TVR_SYSTEM);
    TrackView_PlaceCursor(view_, kMinute / 2, 0);
    const int64_t before = view_->cursor;
    HoverAt(400, 100);
    POINT pt = {400, 100};
    ClientToScreen(hwnd_, &pt);
    // WM_MOUSEWHEEL takes screen coordinates. 120 is one notch, and the cursor starts in the
    // middle of the view so that it can step either way.
    SendMessageW(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT | MK_CONTROL, 120), MAKELPARAM(pt.x, pt.y));
    EXPECT_GT(view_->cursor, before);
    EXPECT_EQ(kMinute, view_->visibleSpan);   // no zoom
    // Two notches back after one forward must end before the starting point.
    SendMessageW(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT | MK_CONTROL, -240), MAKELPARAM(pt.x, pt.y));
    EXPECT_LT(view_->cursor, before);
}

} // namespace
