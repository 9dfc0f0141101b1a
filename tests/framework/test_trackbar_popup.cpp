// The trackbar popup: where it opens, how the kernel trackbar's range follows the values, and what
// each way of ending it reports (Esc puts the opening value back); keys, the wheel and a drag of
// the thumb move the value and report tracking at every move.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_app.h"
#include "framework/trackbar_popup.h"
#include "nktrackbar.h"
#include "popup_driver.h"

namespace {

// Keeps each notice together with the value the popup holds at that moment, so a test can check
// the order of the reports as well as the end state. Notify reads through popup, so that pointer
// has to be set before the run; Setup does it.
struct CRecorder : INkPopupListener {
    std::vector<int32_t> codes;
    std::vector<double> values;
    CNkTrackbarPopup* popup = nullptr;
    void Notify(void* source, int32_t cookie, int32_t code) override
    {
        EXPECT_EQ(popup, source);
        // 7 is the cookie the tests here hand to TrackbarPopup_Run, and it has to come back
        // unchanged.
        EXPECT_EQ(7, cookie);
        codes.push_back(code);
        values.push_back(popup->m_dValue);
    }
};

class TrackbarPopupTest : public testing::Test {
protected:
    CTestApp app{L"TovinTrackbarPopupTest"};
    HWND owner = nullptr;
    std::vector<UINT> ownerClicks;
    // A window procedure is a plain function without a test object, so this pointer leads
    // OwnerProc to the running test. It is null outside SetUp and TearDown, and OwnerProc checks
    // for that.
    static TrackbarPopupTest* s_this;

    void SetUp() override
    {
        s_this = this;
        WNDCLASSW wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovinTrackbarPopupOwner";
        // The class stays registered after a test. In a process that runs several of them the
        // later calls fail and CreateWindowExW uses the class already there, so the check that
        // counts is the one on owner.
        RegisterClassW(&wc);
        owner = CreateWindowExW(0, wc.lpszClassName, L"owner", WS_POPUP | WS_VISIBLE, 200, 150, 400, 300, nullptr,
                                nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, owner);
        SetForegroundWindow(owner);
        SetFocus(owner);
    }
    void TearDown() override
    {
        DestroyWindow(owner);
        MSG m;
        // Empties the thread's queue while s_this is still set, so nothing posted in one test is
        // handled in the next.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        s_this = nullptr;
    }
    static LRESULT CALLBACK OwnerProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_LBUTTONDOWN && s_this)
            s_this->ownerClicks.push_back(msg);
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    static void Setup(CNkTrackbarPopup& popup, CRecorder& rec, double value)
    {
        // A value maps to the position (value - min) x scale. These numbers give (30 + 10) x 10 =
        // 400 positions, and a value of 0 sits at position 100.
        popup.m_dMin = -10, popup.m_dMax = 30, popup.m_dDefault = 5, popup.m_dScale = 10;
        popup.m_dValue = value;
        // The popup keeps a plain pointer to the recorder, and the recorder one back to the popup,
        // so both have to live until the run has ended.
        popup.m_pListener = &rec;
        rec.popup = &popup;
    }
    // Gives null as long as no popup is open, which lets the first step of each test use it as the
    // condition to wait for.
    static HWND Bar()
    {
        HWND popup = g_NkApp ? g_NkApp->m_hPopupWnd : nullptr;
        return popup ? GetDlgItem(popup, NKTRACKPOPUP_TRACKBAR) : nullptr;
    }
};
TrackbarPopupTest* TrackbarPopupTest::s_this;

LPARAM Point(int x, int y)
{
    return MAKELPARAM(x, y);
}

TEST_F(TrackbarPopupTest, OpensBelowItsRectangleWithTheRangeAsPositionsFromZero)
{
    CNkTrackbarPopup popup;
    CRecorder rec;
    Setup(popup, rec, 12.34);
    const RECT rect = {20, 40, 180, 62};
    RECT shown = {};
    LRESULT range[4] = {};
    CPopupDriver drive;
    // The steps are set up before the run because TrackbarPopup_Run does not return until the
    // popup has ended. Whatever has to happen while it is open must be done from a step.
    drive.Then("open", [&] { return Bar() != nullptr; })
        .Then("read", [&] {
            GetWindowRect(g_NkApp->m_hPopupWnd, &shown);
            HWND bar = Bar();
            range[0] = SendMessageW(bar, NKTRACK_GETMIN, 0, 0);
            range[1] = SendMessageW(bar, NKTRACK_GETMAX, 0, 0);
            range[2] = SendMessageW(bar, NKTRACK_GETDEFAULT, 0, 0);
            range[3] = SendMessageW(bar, NKTRACK_GETPOS, 0, 0);
            // Posted, not sent: Return is taken from the queue after this step has returned, so
            // the popup does not end in the middle of it.
            PostMessageW(bar, WM_KEYDOWN, VK_RETURN, 0);
            return true;
        });
    drive.Start();
    ASSERT_EQ(NK_S_OK, TrackbarPopup_Run(&popup, &rect, owner, nullptr, 7));
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    // The rectangle is in the owner's client coordinates. The owner is a borderless popup at (200,
    // 150), so its client area starts there too: 200 + 20 = 220 and 150 + 40 = 190.
    EXPECT_EQ(220, shown.left);
    EXPECT_EQ(190, shown.top);
    EXPECT_EQ(160, shown.right - shown.left);
    EXPECT_EQ(22, shown.bottom - shown.top);
    EXPECT_EQ(0, range[0]);
    EXPECT_EQ(400, range[1]) << "(30 - -10) x 10";
    EXPECT_EQ(150, range[2]) << "(5 - -10) x 10";
    EXPECT_EQ(223, range[3]) << "(12.34 + 10) x 10, rounded";
    EXPECT_EQ(NKPOPUP_ENTER, popup.m_nEndReason);
    EXPECT_EQ(std::vector<int32_t>{NKPOPUPCODE_COMMITTED}, rec.codes) << "nothing moved, the end commits";
    // Position 223 would read back as 12.3. The value must still be 12.34, so an end without a
    // move may not write the rounded position into it.
    EXPECT_DOUBLE_EQ(12.34, popup.m_dValue);
}

TEST_F(TrackbarPopupTest, KeysWheelAndDragMoveTheValueAndEscPutsItBack)
{
    CNkTrackbarPopup popup;
    CRecorder rec;
    Setup(popup, rec, 0);
    const RECT rect = {0, 0, 200, 24};
    std::vector<double> seen;
    // Builds a waiting step: false until the value has arrived, then true. The parameters are gone
    // by the time the step runs, so they are captured by value, while popup and seen are captured
    // by reference. The tolerance is there because tenths have no exact binary form.
    auto expect = [&](const char* name, double want) {
        return [&, name, want] {
            if (std::fabs(popup.m_dValue - want) > 1e-9)
                return false;
            seen.push_back(popup.m_dValue);
            return true;
        };
    };
    CPopupDriver drive;
    drive.Then("open", [&] { return Bar() != nullptr; })
        // Line step 400 x 0.005 = 2 positions (0.2), page 400 x 0.05 = 20 positions (2.0).
        .Then("right", [&] { return PostMessageW(Bar(), WM_KEYDOWN, VK_RIGHT, 0) != 0; })
        .Then("a line", expect("a line", 0.2))
        .Then("page up", [&] { return PostMessageW(Bar(), WM_KEYDOWN, VK_PRIOR, 0) != 0; })
        .Then("a page", expect("a page", 2.2))
        .Then("wheel", [&] {
            // The wheel distance is the signed high word, here two notches down. Each notch is a
            // line of 2 positions, so position 122 (2.2) becomes 118 (1.8).
            return PostMessageW(Bar(), WM_MOUSEWHEEL, MAKEWPARAM(0, -2 * WHEEL_DELTA), 0) != 0;
        })
        .Then("two lines back", expect("two lines back", 1.8))
        .Then("home", [&] { return PostMessageW(Bar(), WM_KEYDOWN, VK_HOME, 0) != 0; })
        .Then("the minimum", expect("the minimum", -10))
        .Then("drag", [&] {
            // The groove runs from x = 5 to the width less 6: its far end is the maximum.
            RECT rc;
            GetClientRect(Bar(), &rc);
            // The press is in the middle of the bar and the move ends 50 pixels past its right
            // edge, so the position has to be held at 400, which is 30. The messages go straight
            // to the bar and reach it although the point lies outside.
            PostMessageW(Bar(), WM_LBUTTONDOWN, MK_LBUTTON, Point(rc.right / 2, 5));
            PostMessageW(Bar(), WM_MOUSEMOVE, MK_LBUTTON, Point(rc.right + 50, 5));
            PostMessageW(Bar(), WM_LBUTTONUP, 0, Point(rc.right + 50, 5));
            return true;
        })
        .Then("the maximum", expect("the maximum", 30))
        .Then("esc", [&] { return PostMessageW(Bar(), WM_KEYDOWN, VK_ESCAPE, 0) != 0; });
    drive.Start();
    ASSERT_EQ(NK_S_OK, TrackbarPopup_Run(&popup, &rect, owner, nullptr, 7));
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_EQ(NKPOPUP_ESC, popup.m_nEndReason);
    EXPECT_DOUBLE_EQ(0, popup.m_dValue) << "Esc puts back the value it opened with";
    // back() below needs at least one entry, so an empty list has to end the test here.
    ASSERT_FALSE(rec.codes.empty());
    EXPECT_EQ(NKPOPUPCODE_CANCELLED, rec.codes.back());
    for (size_t i = 0; i + 1 < rec.codes.size(); ++i)
        EXPECT_EQ(NKPOPUPCODE_TRACKING, rec.codes[i]) << i;
    // One report each for Right, Page Up, the wheel and Home, two for the press and the move of
    // the drag, and the closing cancel make 7. It is a lower bound, so a wheel turn reported notch
    // by notch passes too.
    EXPECT_GE(rec.codes.size(), 7u) << "tracking at every move";
    // The flag tells that the thumb was moved, not that the value differs: it is still set after
    // Esc has put 0 back.
    EXPECT_TRUE(popup.m_dwFlags & NKTRACKPOPUP_MOVED);
}

TEST_F(TrackbarPopupTest, AClickOutsideCommitsAndStillReachesTheWindowClicked)
{
    CNkTrackbarPopup popup;
    CRecorder rec;
    Setup(popup, rec, 3);
    const RECT rect = {0, 0, 200, 24};
    CPopupDriver drive;
    drive.Then("open", [&] { return Bar() != nullptr; })
        .Then("step", [&] { return PostMessageW(Bar(), WM_KEYDOWN, VK_LEFT, 0) != 0; })
        .Then("stepped", [&] { return !rec.codes.empty(); })
        .Then("click outside", [&] { return PostMessageW(owner, WM_LBUTTONDOWN, MK_LBUTTON, Point(300, 250)) != 0; });
    drive.Start();
    ASSERT_EQ(NK_S_OK, TrackbarPopup_Run(&popup, &rect, owner, nullptr, 7));
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_EQ(NKPOPUP_OUTSIDE, popup.m_nEndReason);
    EXPECT_EQ((std::vector<int32_t>{NKPOPUPCODE_TRACKING, NKPOPUPCODE_COMMITTED}), rec.codes);
    // 3 is position 130, one line to the left is 128, and 128 / 10 - 10 = 2.8.
    EXPECT_NEAR(2.8, popup.m_dValue, 1e-9);
    MSG m;
    // The click may still be waiting in the queue when the run returns. It is dispatched here, and
    // the comparison below wants it to arrive exactly once.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
    EXPECT_EQ(std::vector<UINT>{WM_LBUTTONDOWN}, ownerClicks);
}

TEST_F(TrackbarPopupTest, OnlyOneRunsAtATimeAndASmallRangeHasNoStepOfItsOwn)
{
    CNkTrackbarPopup popup, second;
    CRecorder rec, rec2;
    Setup(popup, rec, 0);
    Setup(second, rec2, 0);
    // 15 positions: a line step of 0 and a page step of 0 (the trackbar still steps by one).
    popup.m_dMin = 0, popup.m_dMax = 1.5, popup.m_dScale = 10;
    const RECT rect = {0, 0, 200, 24};
    // Starts as success, so the check for NK_E_FAIL also fails if the nested call was never made.
    NKRESULT nested = NK_S_OK;
    CPopupDriver drive;
    drive.Then("open", [&] { return Bar() != nullptr; })
        .Then("second", [&] {
            // Called from inside the first popup's run. It has to come back at once with an error,
            // without creating a window or telling its listener anything.
            nested = TrackbarPopup_Run(&second, &rect, owner, nullptr, 7);
            return true;
        })
        .Then("right", [&] { return PostMessageW(Bar(), WM_KEYDOWN, VK_RIGHT, 0) != 0; })
        .Then("moved", [&] { return !rec.codes.empty(); })
        .Then("tab", [&] { return PostMessageW(Bar(), WM_KEYDOWN, VK_TAB, 0) != 0; });
    drive.Start();
    ASSERT_EQ(NK_S_OK, TrackbarPopup_Run(&popup, &rect, owner, nullptr, 7));
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_EQ(NK_E_FAIL, nested);
    EXPECT_EQ(nullptr, second.m_hWnd);
    EXPECT_TRUE(rec2.codes.empty());
    EXPECT_EQ(NKPOPUP_TAB, popup.m_nEndReason);
    // With 15 positions the line step is 15 x 0.005 = 0.075, cut to 0, yet Right still moves one
    // position, and one position is 1 / 10 of a unit.
    EXPECT_NEAR(0.1, popup.m_dValue, 1e-9);
    EXPECT_EQ(NKPOPUPCODE_COMMITTED, rec.codes.back());
}

} // namespace
