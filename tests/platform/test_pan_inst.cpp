// The kernel's surround pan control without a window of its own: a drag moves its puck and is
// reported as one gesture, Ctrl+click on a speaker turns it off or on (one stays on), a cancel
// puts the position back, the Film look holds positions to the circle, and disabled it takes nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <math.h>

#include <vector>

#include "nkpan.h"

namespace {

// Holds the control together with a log of its callbacks. The two vectors grow in step, so the
// same index in both belongs to one call.
struct tHOST {
    tNKPANINST pan = {};
    std::vector<int> codes;
    std::vector<int> passive;
};

void CALLBACK OnChange(tNKPANINST*, uint32_t id, void* user, int code, int passive)
{
    // The id must be the 3 given to PanInst_Init, and user is the tHOST passed there.
    EXPECT_EQ(3u, id);
    static_cast<tHOST*>(user)->codes.push_back(code);
    static_cast<tHOST*>(user)->passive.push_back(passive);
}

class PanInst : public testing::Test {
protected:
    void SetUp() override
    {
        wnd_ = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 40, 40, 200, 200, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, wnd_);
        ASSERT_LE(sizeof(tNKPANINST), PanInst_GetSize());
        // 101 pixels a side. If the range -1 to 1 spans the square, one pixel is worth about 0.02,
        // which is why positions taken from the mouse are compared with a tolerance of 0.03.
        const RECT rect = {20, 20, 121, 121};
        ASSERT_EQ(0, PanInst_Init(&host_.pan, 5, &rect, wnd_, 3, OnChange, &host_));
        PanInst_Message(&host_.pan, NKPAN_SETLAYOUT, 0, NKPAN_SPK_ALL & ~NKPAN_SPK_LFE);
    }
    void TearDown() override
    {
        // The control goes before the window it was given at initialisation. Its state pointer
        // must be null afterwards.
        PanInst_Deinit(&host_.pan);
        EXPECT_EQ(nullptr, host_.pan.state);
        DestroyWindow(wnd_);
    }
    LRESULT Send(UINT msg, POINT p, WPARAM keys = 0)
    {
        return PanInst_Message(&host_.pan, msg, keys, MAKELPARAM(p.x, p.y));
    }
    // Turns a pan position into the client point to click. The rectangle has to equal the one in
    // SetUp, or the clicks would miss their targets.
    POINT At(double x, double y)
    {
        const RECT rect = {20, 20, 121, 121};
        POINT p = {};
        NkPan_PointOfPos(&rect, x, y, &p);
        return p;
    }
    // The control writes the position through the pointer carried in the LPARAM and answers 1.
    tNKPANPOS Pos()
    {
        tNKPANPOS pos = {};
        EXPECT_EQ(1, PanInst_Message(&host_.pan, NKPAN_GETPOS, 0, reinterpret_cast<LPARAM>(&pos)));
        return pos;
    }
    HWND wnd_ = nullptr;
    tHOST host_;
};

TEST_F(PanInst, ADragOfThePuckIsOneReportedGesture)
{
    // Grabbed at the centre, taken to the front right.
    EXPECT_EQ(1, Send(WM_LBUTTONDOWN, At(0, 0), MK_LBUTTON));
    // The control has no window, so it captures the mouse for the host's window. Release and
    // cancel both have to give the capture back.
    EXPECT_EQ(wnd_, GetCapture());
    EXPECT_EQ(1, PanInst_Message(&host_.pan, NKPAN_ISDRAGGING, 0, 0));
    Send(WM_MOUSEMOVE, At(0.25, 0.25), MK_LBUTTON);
    // The button comes up at a different point from the last move, and the final position is that
    // of the release, so the release itself moves the puck as well.
    Send(WM_LBUTTONUP, At(0.5, 0.5));
    EXPECT_EQ(nullptr, GetCapture());
    ASSERT_GE(host_.codes.size(), 3u);
    EXPECT_EQ(NKPAN_CODE_BEGIN, host_.codes.front());
    EXPECT_EQ(NKPAN_CODE_END, host_.codes.back());
    for (size_t i = 1; i + 1 < host_.codes.size(); ++i)
        EXPECT_EQ(NKPAN_CODE_MOVE, host_.codes[i]);
    EXPECT_NEAR(0.5, Pos().x, 0.03);
    EXPECT_NEAR(0.5, Pos().y, 0.03);
    // Outside its square the press is the host's.
    EXPECT_EQ(0, PanInst_Message(&host_.pan, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 150)));

    // A second drag, cancelled: the position comes back, the end is not reported.
    host_.codes.clear();
    // The puck is at 0.5, 0.5, yet a press elsewhere brings it to the pointer at once, before any
    // mouse move.
    Send(WM_LBUTTONDOWN, At(-0.8, -0.8), MK_LBUTTON);
    EXPECT_NEAR(-0.8, Pos().x, 0.03);
    EXPECT_EQ(1, PanInst_Message(&host_.pan, NKPAN_CANCEL, 0, 0));
    // Cancelling returns to the position from before this press, not to the centre.
    EXPECT_NEAR(0.5, Pos().x, 0.03);
    EXPECT_NE(NKPAN_CODE_END, host_.codes.back());
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(PanInst, CtrlClickOnASpeakerTurnsItOffButOneStaysOn)
{
    tNKPANPOS pos = {0, 0, -1, NKPAN_SPK_FRONTLEFT | NKPAN_SPK_CENTRE};
    PanInst_Message(&host_.pan, NKPAN_SETPOS, 0, reinterpret_cast<LPARAM>(&pos));
    // Positive y is the front, so 0, 1 is the centre speaker, -1, 1 the front left and 1, -1 the
    // rear right.
    Send(WM_LBUTTONDOWN, At(0, 1), MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(NKPAN_SPK_FRONTLEFT, Pos().speakers) << "the centre went off";
    // Exactly one notification also shows that setting the layout and the position by message is
    // not reported back to the host.
    ASSERT_EQ(1u, host_.codes.size());
    EXPECT_EQ(NKPAN_CODE_SPEAKERS, host_.codes[0]);
    EXPECT_EQ(1, host_.passive[0]) << "no position moved";
    EXPECT_EQ(0, PanInst_Message(&host_.pan, NKPAN_ISDRAGGING, 0, 0));
    Send(WM_LBUTTONDOWN, At(-1, 1), MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(NKPAN_SPK_FRONTLEFT, Pos().speakers) << "the last speaker stays on";
    // The same click works the other way on a speaker that is off: its bit is added to the mask.
    Send(WM_LBUTTONDOWN, At(1, -1), MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(NKPAN_SPK_FRONTLEFT | NKPAN_SPK_REARRIGHT, Pos().speakers);
}

TEST_F(PanInst, FilmHoldsPositionsToTheCircleAndDisabledTakesNothing)
{
    PanInst_Message(&host_.pan, NKPAN_SETFILM, 0, 1);
    tNKPANPOS corner = {1, 1, -1, NKPAN_SPK_ALL};
    PanInst_Message(&host_.pan, NKPAN_SETPOS, 0, reinterpret_cast<LPARAM>(&corner));
    // The corner 1, 1 has a squared distance of 2 from the centre, and the Film look brings it
    // down to 1. The position set by message is limited just as a dragged one is.
    EXPECT_NEAR(1.0, Pos().x * Pos().x + Pos().y * Pos().y, 1e-9);
    Send(WM_LBUTTONDOWN, At(-1, -1), MK_LBUTTON);
    Send(WM_LBUTTONUP, At(-1, -1));
    // On the diagonal the circle is met where x and y are equal in size, at the root of one half,
    // about 0.707.
    EXPECT_NEAR(-sqrt(0.5), Pos().x, 0.03);
    PanInst_Message(&host_.pan, NKPAN_ENABLE, 0, 0);
    host_.codes.clear();
    // A disabled control answers 0, the same as for a press outside its square, and reports
    // nothing.
    EXPECT_EQ(0, Send(WM_LBUTTONDOWN, At(0, 0), MK_LBUTTON));
    EXPECT_TRUE(host_.codes.empty());
}

} // namespace
