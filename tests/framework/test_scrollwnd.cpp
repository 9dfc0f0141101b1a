// The scrolling window and its scroll-bar helper: clamping and snapping as a table, the bars a
// content size needs, the scroll codes, the wheel, and a window scrolled by real input.
#include <gtest/gtest.h>

#include <memory>

#include "framework/scrollwnd.h"
#include "park_cursor.h"
#include "tracker_window.h"

namespace {

// Checks the scroll-bar helper by itself, then a real popup window whose content size and steps
// the test dictates. The fixture registers the window class once for the suite; Make creates the
// window, which asks CContentWnd for its size and sets up its bars. The tests send scroll messages
// or queue real mouse input, then compare the position Windows holds with the one kept in
// m_VertBar. Real input arrives later than the call that queues it, so those steps wait in
// PumpUntil.
const wchar_t kClass[] = L"TovinScrollTestWindow";

// Answers the window's questions from plain fields, so a test can change size or steps between
// calls. The window notices such a change only when it asks again.
class CContentWnd : public CNkScrollWnd {
public:
    NKRESULT GetContentSize(int32_t* width, int32_t* height) override
    {
        if (!hasContent)
            return NK_E_NOTIMPL;
        *width = contentW;
        *height = contentH;
        return NK_S_OK;
    }
    // The base fills the structure first and only the line steps and granularities are replaced,
    // so the page step stays the base's own, half the client as the scroll code test expects.
    int GetScrollSteps(const RECT* client, tNKSCROLLSTEPS* steps) override
    {
        CNkScrollWnd::GetScrollSteps(client, steps);
        steps->hLine = steps->vLine = line;
        steps->hGranularity = steps->vGranularity = granularity;
        return 1;
    }
    LRESULT WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Notices are counted per bar and end here; every other message goes on to the base.
        if (msg == NKWM_SCROLLED) {
            ++(wParam == NKSB_VERT ? vertNotices : horzNotices);
            return 0;
        }
        return CNkScrollWnd::WindowProc(wnd, msg, wParam, lParam);
    }

    bool hasContent = true;
    int32_t contentW = 1000;
    int32_t contentH = 2000;
    int32_t line = 10;
    int32_t granularity = 1;
    int horzNotices = 0;
    int vertNotices = 0;
};

class ScrollWnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSEXW wc = {sizeof(wc)};
        wc.lpszClassName = kClass;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        ASSERT_EQ(NK_S_OK, CNkWnd_RegisterClass(&wc));
    }
    static void TearDownTestSuite() { (void)CNkWnd_UnregisterClass(kClass); }
    void TearDown() override
    {
        // A test may have made no window at all. The object itself goes later, together with the
        // fixture, when its window is already destroyed.
        if (wnd_ && wnd_->m_hWnd)
            DestroyWindow(wnd_->m_hWnd);
        // Handles what the destruction left in the queue before the next test starts.
        PumpPending();
        TestDisplay_ParkCursor();
    }
    // A window whose client area is width x height while it shows no bar.
    void Make(int width, int height, int32_t contentW, int32_t contentH, bool hasContent = true)
    {
        // This deletes the previous object, so a test calling Make more than once has to destroy
        // the earlier window first.
        wnd_ = std::make_unique<CContentWnd>();
        // The fields are set before the window is created, since it decides about its bars while
        // Make runs.
        wnd_->contentW = contentW;
        wnd_->contentH = contentH;
        wnd_->hasContent = hasContent;
        RECT r = {0, 0, width, height};
        // Adds the borders only and reserves nothing for scroll bars, so a bar that appears takes
        // its room from the client area.
        AdjustWindowRectEx(&r, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOPMOST);
        ASSERT_EQ(NK_S_OK, CNkWnd_Create(wnd_.get(), WS_EX_TOPMOST, kClass, L"scroll", WS_POPUP | WS_BORDER | WS_VISIBLE,
                                         240, 160, r.right - r.left, r.bottom - r.top, nullptr, nullptr));
        PumpPending();
    }
    HWND Wnd() const { return wnd_->m_hWnd; }
    bool Shows(DWORD bit) const { return (GetWindowLongW(Wnd(), GWL_STYLE) & bit) != 0; }
    // Asks Windows, not the helper, so that the two can be checked against each other.
    int Pos(int bar) const
    {
        SCROLLINFO si = {sizeof(si), SIF_POS};
        GetScrollInfo(Wnd(), bar, &si);
        return si.nPos;
    }
    SIZE Client() const
    {
        RECT r;
        GetClientRect(Wnd(), &r);
        return {r.right, r.bottom};
    }

    std::unique_ptr<CContentWnd> wnd_;
};

TEST(ScrollBarHelper, PositionsAreClampedAndSnapped)
{
    // The last position is max - page + 1, here 99 - 10 + 1 = 90, so 500 comes back as 90.
    // Granularity 10 turns 89 into 80 and leaves 90 alone. A page larger than the range, 5 - 10 +
    // 1 = -4, is held at the minimum 0, and a granularity of 0 snaps nothing.
    const struct {
        int32_t min, max, page, granularity, asked, got;
    } cases[] = {
        {0, 99, 10, 1, -5, 0},    {0, 99, 10, 1, 0, 0},    {0, 99, 10, 1, 45, 45},  {0, 99, 10, 1, 89, 89},
        {0, 99, 10, 1, 90, 90},   {0, 99, 10, 1, 500, 90}, {0, 99, 1, 1, 99, 99},   {0, 99, 0, 1, 120, 99},
        {0, 99, 10, 10, 37, 30},  {0, 99, 10, 10, 9, 0},   {0, 99, 10, 10, 89, 80}, {0, 99, 10, 10, 90, 90},
        {20, 99, 10, 10, 25, 20}, {20, 99, 10, 10, 31, 30}, {0, 5, 10, 1, 3, 0},    {0, 99, 10, 0, 37, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " page " << c.page << " gran " << c.granularity
                                        << " asked " << c.asked);
        CNkScrollBar bar;
        CNkScrollBar_Construct(&bar, c.min, c.max, c.page, 1, 10, c.granularity, 0);
        EXPECT_EQ(c.got, CNkScrollBar_SetPos(&bar, c.asked, FALSE));
        EXPECT_EQ(c.got, bar.m_nPos);
        // Asking again for the same position changes nothing and gives 0, so the result is not
        // simply the position: asking for 45 gives 45 first and 0 the second time.
        EXPECT_EQ(0, CNkScrollBar_SetPos(&bar, c.asked, FALSE));
    }
}

TEST(ScrollBarHelper, TheLastPositionIsTheTopOfTheRange)
{
    CNkScrollBar bar;
    CNkScrollBar_Construct(&bar, 0, 99, 10, 1, 10, 1, 0);
    EXPECT_EQ(90, CNkScrollBar_LastPos(&bar));
    CNkScrollBar_Construct(&bar, 0, 99, 1, 1, 10, 1, 0);
    EXPECT_EQ(99, CNkScrollBar_LastPos(&bar));
    // 60 - 40 + 1 = 21 would lie below the range, so the minimum 50 is the last position.
    CNkScrollBar_Construct(&bar, 50, 60, 40, 1, 10, 1, 0);
    EXPECT_EQ(50, CNkScrollBar_LastPos(&bar));
}

TEST_F(ScrollWnd, AContentSizeFailureHidesBothBars)
{
    Make(200, 150, 1000, 1000, false);
    EXPECT_FALSE(Shows(WS_HSCROLL));
    EXPECT_FALSE(Shows(WS_VSCROLL));
    EXPECT_EQ(0, wnd_->m_HorzBar.m_nPos);
    EXPECT_EQ(0, wnd_->m_VertBar.m_nPos);
    // Content arriving later brings the bars.
    wnd_->hasContent = true;
    // Setting the field tells the window nothing; this call makes it ask for the size again.
    CNkScrollWnd_UpdateScrollBars(wnd_.get());
    EXPECT_TRUE(Shows(WS_HSCROLL));
    EXPECT_TRUE(Shows(WS_VSCROLL));
}

TEST_F(ScrollWnd, TheBarsShowWhenTheContentIsLargerThanTheClient)
{
    const int barW = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
    // A bar appears only when the content is larger than the room left for it, and the bar of one
    // direction takes room from the other. 201 x 150 needs the horizontal bar, which leaves less
    // than 150 rows and so brings the vertical one as well.
    const struct {
        int32_t w, h;
        bool horz, vert;
    } cases[] = {
        {200, 150, false, false},          // exactly the client
        {201, 150, true, true},            // one pixel wider: the bar takes height, so down too
        {201, 150 - barH, true, false},    // room left for the horizontal bar
        {200, 151, true, true},
        {200 - barW, 151, false, true},
        {100, 100, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Make(200, 150, c.w, c.h);
        EXPECT_EQ(c.horz, Shows(WS_HSCROLL));
        EXPECT_EQ(c.vert, Shows(WS_VSCROLL));
        DestroyWindow(Wnd());
    }
}

TEST_F(ScrollWnd, TheContentsEndStaysWithinReachWhenBothBarsCome)
{
    Make(400, 400, 500, 500);
    ASSERT_TRUE(Shows(WS_HSCROLL));
    ASSERT_TRUE(Shows(WS_VSCROLL));
    // Measured after both bars have come. With bars of 17 pixels, for example, the client is 383
    // wide and the last position 500 - 383 = 117, not the 100 that the full 400 would give.
    const SIZE client = Client();
    SendMessageW(Wnd(), WM_HSCROLL, SB_BOTTOM, 0);
    SendMessageW(Wnd(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(500 - client.cx, Pos(SB_HORZ));
    EXPECT_EQ(500 - client.cy, Pos(SB_VERT));
    // A resize keeps the position where it still fits, and lowers it where it does not.
    const int kept = Pos(SB_HORZ);
    SetWindowPos(Wnd(), nullptr, 0, 0, 300, 300, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(kept, Pos(SB_HORZ));
    // The larger client shows more of the content, so the last position drops below the kept one
    // and the position has to follow it down.
    SetWindowPos(Wnd(), nullptr, 0, 0, 480, 480, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(500 - Client().cx, Pos(SB_HORZ));
}

TEST_F(ScrollWnd, ScrollCodesMoveThePositionAndNoticeTheWindow)
{
    Make(200, 150, 1000, 2000);
    const SIZE client = Client();
    const int last = 2000 - client.cy;
    // A line is 10 and a page half the client. A line up at the top, a line down at the end and
    // the end-of-scroll code move nothing.
    const struct {
        int code;
        int from, to;
    } cases[] = {
        {SB_LINEDOWN, 0, 10},   {SB_LINEUP, 10, 0},     {SB_LINEUP, 0, 0},
        {SB_PAGEDOWN, 0, static_cast<int>(client.cy / 2)},   {SB_PAGEUP, static_cast<int>(client.cy / 2), 0},
        {SB_BOTTOM, 0, last},   {SB_LINEDOWN, last, last}, {SB_TOP, last, 0},  {SB_ENDSCROLL, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " from " << c.from);
        SetScrollPos(Wnd(), SB_VERT, c.from, FALSE);
        const int before = wnd_->vertNotices;
        SendMessageW(Wnd(), WM_VSCROLL, MAKEWPARAM(c.code, 0), 0);
        EXPECT_EQ(c.to, Pos(SB_VERT));
        EXPECT_EQ(c.to, wnd_->m_VertBar.m_nPos);
        // A notice comes only when the position really changed, so the rows with equal ends add
        // none.
        EXPECT_EQ(before + (c.to != c.from ? 1 : 0), wnd_->vertNotices);
    }
    EXPECT_EQ(0, wnd_->horzNotices);
}

TEST_F(ScrollWnd, AThumbPositionIsSnappedToTheGranularity)
{
    Make(200, 150, 1000, 2000);
    wnd_->granularity = 10;
    // The granularity was changed after the window was made, so the window has to fetch its steps
    // again.
    CNkScrollWnd_UpdateScrollBars(wnd_.get());
    const int last = 2000 - Client().cy;
    const struct {
        // The last position is reachable even when it is no multiple of 10. If it were 1867, a
        // track at 1866 would snap to 1860 while 1867 would stay.
        int track, got;
    } cases[] = {{37, 30}, {9, 0}, {10, 10}, {last - 1, (last - 1) / 10 * 10}, {last, last}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        SetScrollPos(Wnd(), SB_VERT, c.track, FALSE);   // outside a drag the track position is the position
        SendMessageW(Wnd(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.track), 0);
        EXPECT_EQ(c.got, Pos(SB_VERT));
    }
}

TEST_F(ScrollWnd, TheWheelMovesAtMostOneLineAMessage)
{
    Make(200, 150, 1000, 2000);
    // Goes straight to Windows and past the helper; the 510 that follows shows that the wheel
    // starts from the position Windows holds.
    SetScrollPos(Wnd(), SB_VERT, 500, FALSE);
    // The high word carries the turn. -240 is two notches, yet one message moves one line; the
    // other -120 stays in the sum until a further message, even one of -1, releases it.
    SendMessageW(Wnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -240), 0);
    EXPECT_EQ(510, Pos(SB_VERT));
    EXPECT_EQ(-120, wnd_->m_nWheelSum);
    SendMessageW(Wnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -1), 0);
    EXPECT_EQ(520, Pos(SB_VERT));
    // Up takes the other way; a part of a turn waits.
    SendMessageW(Wnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
    EXPECT_EQ(520, Pos(SB_VERT));
    // Together with the 60 before it this passes a full notch of 120 by far, and still only one
    // line is taken.
    SendMessageW(Wnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 200), 0);
    EXPECT_EQ(510, Pos(SB_VERT));
}

TEST_F(ScrollWnd, RealWheelAndScrollBarInputScrollTheWindow)
{
    Make(200, 150, 1000, 2000);
    // The window has to be in front for the real input to reach it.
    ASSERT_TRUE(Input_Foreground(Wnd()));
    RECT w;
    GetWindowRect(Wnd(), &w);
    POINT inside = {w.left + 50, w.top + 50};
    Input_MoveTo(inside);
    PumpPending();
    Input_Wheel(-WHEEL_DELTA);
    ASSERT_TRUE(PumpUntil([&] { return Pos(SB_VERT) == 10; }));
    EXPECT_EQ(1, wnd_->vertNotices);

    // The down arrow at the bottom of the vertical bar: one line a click.
    SCROLLBARINFO sbi = {sizeof(sbi)};
    ASSERT_TRUE(GetScrollBarInfo(Wnd(), OBJID_VSCROLL, &sbi));
    const int arrow = sbi.dxyLineButton;
    // The middle of the lower arrow button: with the bar's bottom at 300 and a button of 17
    // pixels, 300 - 8 - 1 = 291.
    POINT down = {(sbi.rcScrollBar.left + sbi.rcScrollBar.right) / 2, sbi.rcScrollBar.bottom - arrow / 2 - 1};
    // The bar tracks the mouse in a loop of its own: the whole click is queued before it runs.
    Input_MoveTo(down);
    Input_Button(MOUSEEVENTF_LEFTDOWN);
    Input_Button(MOUSEEVENTF_LEFTUP);
    // Holding the button can repeat the step, so one line or more is accepted, provided it is a
    // whole number of lines.
    ASSERT_TRUE(PumpUntil([&] { return Pos(SB_VERT) >= 20; }));
    EXPECT_EQ(0, Pos(SB_VERT) % 10);

    // Dragging the thumb onto the bar's end takes the position to the last one. (The release stays
    // over the window: input is sent to the window under the pointer when it is queued.)
    ASSERT_TRUE(GetScrollBarInfo(Wnd(), OBJID_VSCROLL, &sbi));
    // The thumb's place is given relative to the top of the bar, and the bar was queried again
    // because the thumb had moved with the scrolling.
    POINT thumb = {down.x, sbi.rcScrollBar.top + (sbi.xyThumbTop + sbi.xyThumbBottom) / 2};
    Input_MoveTo(thumb);
    Input_Button(MOUSEEVENTF_LEFTDOWN);
    // The bottom edge is exclusive, so one pixel up is the last row still on the bar.
    Input_MoveTo({thumb.x, sbi.rcScrollBar.bottom - 1});
    Input_Button(MOUSEEVENTF_LEFTUP);
    const int last = 2000 - Client().cy;
    EXPECT_TRUE(PumpUntil([&] { return Pos(SB_VERT) == last; })) << Pos(SB_VERT);
    EXPECT_EQ(last, wnd_->m_VertBar.m_nPos);
}

} // namespace
