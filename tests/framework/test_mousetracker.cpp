// The mouse tracker: presses, drags, releases, double clicks, capture, cancelling and the non-client
// operations, driven by real input through the display and by the messages themselves.
#include <gtest/gtest.h>

#include <windowsx.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/mousetracker.h"
#include "park_cursor.h"
#include "tracker_window.h"

namespace {

using Ops = std::vector<std::string>;

// Used by the non-client test: without NKMT_NONCLIENT those messages would stay the window's, and
// its last check depends on NKMT_DBLCLKASPRESS.
constexpr uint32_t kPopupFlags =
    NKMT_CAPTURE | NKMT_ESCCANCELS | NKMT_FOCUSONPRESS | NKMT_DBLCLKASPRESS | NKMT_KEEPCURSOR | NKMT_NONCLIENT;

// Each coordinate is cut to 16 bits, so a negative one survives only if it is read back as signed:
// -20 travels as 0xFFEC.
LPARAM At(int x, int y)
{
    return MAKELPARAM(x, y);
}

// The window belongs to the test's own thread, so the message is handled before this returns and
// the results can be checked on the next line without pumping.
LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(wnd, msg, wParam, lParam);
}

// ---- Real input through the display ----

class TrackerInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window is given a raw pointer to the tracker, so the tracker is made first and must
        // outlive the window.
        tracker_ = std::make_unique<CRecordingTracker>(NKMT_CAPTURE | NKMT_ESCCANCELS | NKMT_FOCUSONPRESS);
        window_ = std::make_unique<CTrackerWindow>(tracker_.get(), WS_POPUP | WS_VISIBLE, 200, 200, 300, 200);
        ASSERT_NE(nullptr, window_->Handle());
        // Keyboard input goes to the foreground window's thread, so Esc would miss the tracker
        // without this.
        ASSERT_TRUE(Input_Foreground(window_->Handle()));
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early, perhaps with the button still down, and the next
        // test would then start in the middle of a press.
        if (GetKeyState(VK_LBUTTON) & 0x8000)
            Input_Button(MOUSEEVENTF_LEFTUP);
        // Lets the release reach the window while it and its tracker still exist.
        PumpPending();
        window_.reset();
        TestDisplay_ParkCursor();
    }
    HWND Wnd() const { return window_->Handle(); }
    void MoveTo(int x, int y) { Input_MoveTo(window_->ScreenOf(x, y)); }
    // Waits until the tracker has seen the operation.
    bool WaitFor(const char* op) { return PumpUntil([&] { return tracker_->Last(op) != nullptr; }); }

    std::unique_ptr<CRecordingTracker> tracker_;
    std::unique_ptr<CTrackerWindow> window_;
};

TEST_F(TrackerInput, APressDragAndReleaseCaptureTheMouseAndReportTheDrag)
{
    MoveTo(50, 60);
    Input_Button(MOUSEEVENTF_LEFTDOWN);
    // Last gives null until the operation has been recorded, so the wait has to succeed before its
    // fields are read.
    ASSERT_TRUE(WaitFor("down"));
    EXPECT_EQ(50, tracker_->Last("down")->x);
    EXPECT_EQ(60, tracker_->Last("down")->y);
    EXPECT_EQ(Wnd(), GetCapture());
    EXPECT_EQ(Wnd(), GetFocus());
    EXPECT_EQ(NKMT_LBUTTON | NKMT_PRESSED, tracker_->m_dwMode);

    // One pixel is no drag yet; ten are.
    MoveTo(51, 60);
    // A move this small records no operation to wait for, so the tracker's last point shows that
    // it has arrived. Without the wait the next check could pass before the move was handled.
    PumpUntil([&] { return tracker_->m_ptLast.x == 51; });
    EXPECT_EQ(nullptr, tracker_->Last("begindrag"));
    MoveTo(61, 60);
    ASSERT_TRUE(WaitFor("move"));
    EXPECT_EQ(NKMT_LBUTTON | NKMT_DRAGGING, tracker_->Last("begindrag")->mode);
    EXPECT_EQ(61, tracker_->Last("move")->x);
    // Dragging outside the window still reaches it while it holds the capture.
    MoveTo(-40, 250);
    ASSERT_TRUE(PumpUntil([&] { return tracker_->Last("move")->x == -40; }));
    EXPECT_EQ(250, tracker_->Last("move")->y);

    Input_Button(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(WaitFor("up"));
    const tTRACKERCALL* up = tracker_->Last("up");
    EXPECT_EQ(WM_LBUTTONUP, up->msg);
    // The up operation still gets the mode that the drag had, although the tracker is idle again
    // afterwards.
    EXPECT_EQ(NKMT_LBUTTON | NKMT_DRAGGING, up->mode);
    EXPECT_EQ(-40, up->x);
    EXPECT_EQ(0u, tracker_->m_dwMode);
    EXPECT_EQ(nullptr, GetCapture());
    // Giving up the capture makes Windows send WM_CAPTURECHANGED on a normal release too, and that
    // must not be taken for a cancel.
    EXPECT_EQ(nullptr, tracker_->Last("cancel"));
}

TEST_F(TrackerInput, EscDuringADragCancelsAndTheReleaseEndsNothing)
{
    MoveTo(100, 100);
    Input_Button(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(WaitFor("down"));
    MoveTo(130, 110);
    ASSERT_TRUE(WaitFor("move"));
    Input_Key(VK_ESCAPE, false);
    Input_Key(VK_ESCAPE, true);
    ASSERT_TRUE(WaitFor("cancel"));
    EXPECT_EQ(NKMT_LBUTTON | NKMT_DRAGGING, tracker_->Last("cancel")->mode);
    EXPECT_EQ(0u, tracker_->m_dwMode);
    EXPECT_EQ(nullptr, GetCapture());
    Input_Button(MOUSEEVENTF_LEFTUP);
    // The thread's key state changes only as it takes the input messages, so this waits for the
    // release to be taken. Checked earlier, the missing "up" would prove nothing.
    PumpUntil([] { return !(GetKeyState(VK_LBUTTON) & 0x8000); });
    EXPECT_EQ(nullptr, tracker_->Last("up"));
}

TEST_F(TrackerInput, LosingTheCaptureToAnotherWindowCancelsTheDrag)
{
    CRecordingTracker otherTracker(0);
    CTrackerWindow other(&otherTracker, WS_POPUP | WS_VISIBLE, 600, 200, 100, 100);
    // Showing the second window may have taken the foreground away.
    ASSERT_TRUE(Input_Foreground(Wnd()));
    MoveTo(100, 100);
    Input_Button(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(WaitFor("down"));
    MoveTo(140, 100);
    ASSERT_TRUE(WaitFor("move"));
    // Windows tells the old owner of the capture with WM_CAPTURECHANGED, and the cancel has to
    // come from that message, as the button is still down.
    SetCapture(other.Handle());
    ASSERT_TRUE(WaitFor("cancel"));
    EXPECT_EQ(0u, tracker_->m_dwMode);
    // A new press starts a new operation instead of being swallowed by a stale one.
    ReleaseCapture();
    Input_Button(MOUSEEVENTF_LEFTUP);
    PumpUntil([] { return !(GetKeyState(VK_LBUTTON) & 0x8000); });
    // Drops the first press, which WaitFor("down") would otherwise find at once.
    tracker_->calls.clear();
    Input_Button(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(WaitFor("down"));
    Input_Button(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(WaitFor("up"));
    EXPECT_EQ((Ops{"down", "up"}), tracker_->Ops());
}

TEST_F(TrackerInput, AWheelTurnGoesToTheWheelOperationWhileIdle)
{
    MoveTo(20, 30);
    PumpUntil([&] { return tracker_->hovers > 0; });
    Input_Wheel(-WHEEL_DELTA);
    ASSERT_TRUE(WaitFor("wheel"));
    // The mode of a wheel call carries the signed turn as an unsigned number: -120 becomes
    // 4294967176.
    EXPECT_EQ(static_cast<uint32_t>(-WHEEL_DELTA), tracker_->Last("wheel")->mode);
    // Wheel messages come in screen coordinates; the operation gets them converted to the client
    // area.
    EXPECT_EQ(20, tracker_->Last("wheel")->x);
    EXPECT_EQ(30, tracker_->Last("wheel")->y);
}

// ---- The messages themselves ----

class TrackerMessages : public ::testing::Test {
protected:
    void Make(uint32_t flags)
    {
        // The old window still points to the old tracker, so it has to go before the next line
        // replaces that tracker.
        window_.reset();
        tracker_ = std::make_unique<CRecordingTracker>(flags);
        // The caption and border set the client area apart from the window's corner, so client and
        // window coordinates differ in the non-client test.
        window_ = std::make_unique<CTrackerWindow>(tracker_.get(), WS_POPUP | WS_VISIBLE | WS_BORDER | WS_CAPTION,
                                                   300, 300, 320, 240);
        ASSERT_NE(nullptr, window_->Handle());
    }
    void TearDown() override
    {
        // A test may end with an operation still running, so the capture is given up while the
        // window and tracker are still there to be told.
        ReleaseCapture();
        window_.reset();
    }
    HWND Wnd() const { return window_->Handle(); }

    std::unique_ptr<CRecordingTracker> tracker_;
    std::unique_ptr<CTrackerWindow> window_;
};

TEST_F(TrackerMessages, AMoveWithinTheSquareAroundThePressIsNoDrag)
{
    const struct {
        int dx, dy;
        bool drag;
    } cases[] = {{-2, 0, false}, {1, 0, false}, {2, 0, true},  {-3, 0, true}, {0, -2, false},
                 {0, 1, false},  {0, 2, true},  {0, -3, true}, {-2, -2, false}, {1, 1, false}};
    Make(NKMT_CAPTURE);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        tracker_->calls.clear();
        Send(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(50, 50));
        // The square includes its left and top edges but not its right and bottom ones. After a
        // press at 50, positions 48 to 51 are no drag, while 47 and 52 start one; both axes follow
        // the same rule.
        Send(Wnd(), WM_MOUSEMOVE, MK_LBUTTON, At(50 + c.dx, 50 + c.dy));
        EXPECT_EQ(c.drag, tracker_->Last("begindrag") != nullptr);
        EXPECT_EQ(c.drag ? NKMT_DRAGGING : NKMT_PRESSED, tracker_->m_dwMode & NKMT_ACTIONMASK);
        // Ends the press or the drag alike, so the next case starts idle.
        Send(Wnd(), WM_LBUTTONUP, 0, At(50, 50));
        EXPECT_EQ(0u, tracker_->m_dwMode);
    }
}

TEST_F(TrackerMessages, ButtonDownAnswersBecomeTheMode)
{
    const struct {
        UINT msg;
        WPARAM wParam;
        // What the down operation returns decides the mode: wait for a move, press without
        // dragging, or drag at once. A refusal, or an unknown answer such as 99, leaves the mode 0
        // and the message unhandled.
        int answer;
        uint32_t mode;
        bool handled;
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, NKMT_MAYDRAG, NKMT_LBUTTON | NKMT_PRESSED, true},
        {WM_RBUTTONDOWN, MK_RBUTTON, NKMT_NODRAGPRESS, NKMT_RBUTTON | NKMT_NODRAG, true},
        {WM_MBUTTONDOWN, MK_MBUTTON, NKMT_DRAGATONCE, NKMT_MBUTTON | NKMT_DRAGGING, true},
        {WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), NKMT_MAYDRAG, NKMT_XBUTTON1 | NKMT_PRESSED, true},
        {WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), NKMT_NODRAGPRESS, NKMT_XBUTTON2 | NKMT_NODRAG, true},
        {WM_LBUTTONDOWN, MK_LBUTTON, NKMT_IGNOREPRESS, 0, false},
        {WM_LBUTTONDOWN, MK_LBUTTON, 99, 0, false},
    };
    Make(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msg << " answer " << c.answer);
        tracker_->downAnswer = c.answer;
        // Starts at 1 so that the check for 0 shows the result was written, for refused presses
        // too.
        LRESULT result = 1;
        EXPECT_EQ(c.handled, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), c.msg, c.wParam, At(10, 10),
                                                           &result) != 0);
        EXPECT_EQ(0, result);
        EXPECT_EQ(c.mode, tracker_->m_dwMode);
        // A press is ignored while another operation runs, so each case has to leave the tracker
        // idle.
        CNkMouseTracker_Cancel(tracker_.get(), Wnd());
    }
}

TEST_F(TrackerMessages, AReleaseOfAnotherButtonEndsNothing)
{
    Make(NKMT_CAPTURE);
    Send(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
    Send(Wnd(), WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, At(20, 20));   // ignored while busy
    Send(Wnd(), WM_RBUTTONUP, MK_LBUTTON, At(20, 20));
    EXPECT_EQ(NKMT_LBUTTON | NKMT_PRESSED, tracker_->m_dwMode);
    EXPECT_EQ(Wnd(), GetCapture());
    Send(Wnd(), WM_LBUTTONUP, 0, At(22, 21));
    EXPECT_EQ((Ops{"down", "up"}), tracker_->Ops());
    // The release lies two pixels to the right, far enough for a drag, but only a move starts one,
    // so the mode is still a plain press.
    EXPECT_EQ(NKMT_LBUTTON | NKMT_PRESSED, tracker_->Last("up")->mode);
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(TrackerMessages, ARefusedDragLeavesTheTrackerIdleWithOneCancel)
{
    Make(NKMT_CAPTURE);
    // Makes the begindrag operation refuse. The tracker then cancels once, and the second move
    // finds it idle although the button is still down, so it adds no call.
    tracker_->allowDrag = 0;
    Send(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
    Send(Wnd(), WM_MOUSEMOVE, MK_LBUTTON, At(40, 20));
    Send(Wnd(), WM_MOUSEMOVE, MK_LBUTTON, At(60, 20));
    EXPECT_EQ((Ops{"down", "begindrag", "cancel"}), tracker_->Ops());
    EXPECT_EQ(0u, tracker_->m_dwMode);
    EXPECT_EQ(nullptr, GetCapture());
    // A drag refused at once starts nothing either.
    tracker_->calls.clear();
    tracker_->downAnswer = NKMT_DRAGATONCE;
    Send(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
    EXPECT_EQ((Ops{"down", "begindrag", "cancel"}), tracker_->Ops());
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(TrackerMessages, LosingTheFocusCancelsBeforeTheFocusOperation)
{
    Make(NKMT_CAPTURE | NKMT_FOCUSONPRESS);
    Send(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
    Send(Wnd(), WM_MOUSEMOVE, MK_LBUTTON, At(40, 20));
    tracker_->calls.clear();
    Send(Wnd(), WM_KILLFOCUS, 0, 0);
    // The cancel comes first, so the drag is already over when the blur operation runs.
    EXPECT_EQ((Ops{"cancel", "blur"}), tracker_->Ops());
    EXPECT_EQ(0u, tracker_->m_dwMode);
}

TEST_F(TrackerMessages, CancelModeAndEscEndAnOperation)
{
    Make(NKMT_CAPTURE | NKMT_ESCCANCELS);
    Send(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
    Send(Wnd(), WM_CANCELMODE, 0, 0);
    EXPECT_EQ((Ops{"down", "cancel"}), tracker_->Ops());
    // Esc without an operation is the window's.
    EXPECT_EQ(0, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), WM_KEYDOWN, VK_ESCAPE, 0, nullptr));
    Send(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
    EXPECT_EQ(1, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), WM_KEYDOWN, VK_ESCAPE, 0, nullptr));
    EXPECT_EQ(0u, tracker_->m_dwMode);
    // Without the flag Esc is never the tracker's.
    Make(NKMT_CAPTURE);
    Send(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
    EXPECT_EQ(0, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), WM_KEYDOWN, VK_ESCAPE, 0, nullptr));
    EXPECT_NE(0u, tracker_->m_dwMode);
}

TEST_F(TrackerMessages, DoubleClicks)
{
    // Handled: no press follows.
    Make(0);
    Send(Wnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(5, 6));
    EXPECT_EQ((Ops{"dblclk"}), tracker_->Ops());
    // The double-click bit is only in the mode handed to the operation; the tracker's own mode
    // stays 0.
    EXPECT_EQ(NKMT_LBUTTON | NKMT_DBLCLK, tracker_->Last("dblclk")->mode);
    EXPECT_EQ(0u, tracker_->m_dwMode);
    // Not handled: it is a press as well.
    tracker_->calls.clear();
    tracker_->dblclkAnswer = 0;
    Send(Wnd(), WM_RBUTTONDBLCLK, MK_RBUTTON, At(5, 6));
    EXPECT_EQ((Ops{"dblclk", "down"}), tracker_->Ops());
    // The press that follows reports WM_RBUTTONDOWN and not the double-click message, so a down
    // operation need not know both.
    EXPECT_EQ(WM_RBUTTONDOWN, tracker_->Last("down")->msg);
    EXPECT_EQ(NKMT_RBUTTON | NKMT_PRESSED, tracker_->m_dwMode);
    CNkMouseTracker_Cancel(tracker_.get(), Wnd());
    // With the flag: a second press and no double-click call.
    Make(NKMT_DBLCLKASPRESS);
    Send(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(5, 6));
    Send(Wnd(), WM_LBUTTONUP, 0, At(5, 6));
    Send(Wnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(5, 6));
    Send(Wnd(), WM_LBUTTONUP, 0, At(5, 6));
    EXPECT_EQ((Ops{"down", "up", "down", "up"}), tracker_->Ops());
    // The third call came from WM_LBUTTONDBLCLK but is reported as an ordinary press.
    EXPECT_EQ(WM_LBUTTONDOWN, tracker_->calls[2].msg);
}

TEST_F(TrackerMessages, TheWheelIsSwallowedDuringAnOperation)
{
    Make(0);
    POINT screen = window_->ScreenOf(7, 8);
    tracker_->wheelAnswer = 0;
    // While idle, the wheel operation's own answer is returned: 0 leaves the message to the
    // window, 1 takes it.
    EXPECT_EQ(0, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120),
                                               At(screen.x, screen.y), nullptr));
    EXPECT_EQ(7, tracker_->Last("wheel")->x);
    tracker_->wheelAnswer = 1;
    EXPECT_EQ(1, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120),
                                               At(screen.x, screen.y), nullptr));
    Send(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
    tracker_->calls.clear();
    EXPECT_EQ(1, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120),
                                               At(screen.x, screen.y), nullptr));
    // The message counts as handled, yet the wheel operation is not called while the button is
    // held.
    EXPECT_TRUE(tracker_->calls.empty());
}

TEST_F(TrackerMessages, TheContextMenuRunsWithItsWordSet)
{
    Make(0);
    Send(Wnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Wnd()), At(400, 380));
    const tTRACKERCALL* menu = tracker_->Last("menu");
    ASSERT_NE(nullptr, menu);
    // Unlike the wheel's, this point stays in screen coordinates: 400 goes in and 400 comes out,
    // although the window starts at 300.
    EXPECT_EQ(400, menu->x);
    EXPECT_EQ(1u, menu->mode);
    // The word is set back to 0 once the menu operation has returned.
    EXPECT_EQ(0, tracker_->m_bInContextMenu);
}

TEST_F(TrackerMessages, NonClientOperationsUseWindowCoordinates)
{
    Make(kPopupFlags);
    RECT w;
    GetWindowRect(Wnd(), &w);
    // Over the caption the tracker's own hit test answers.
    tracker_->answerNcHitTest = true;
    LRESULT result = 0;
    EXPECT_EQ(1, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), WM_NCHITTEST, 0, At(w.left + 30, w.top + 3),
                                               &result));
    EXPECT_EQ(HTCAPTION, result);
    EXPECT_EQ(30, tracker_->Last("nchit")->x);
    EXPECT_EQ(3, tracker_->Last("nchit")->y);
    // Inside the client area the message stays the window's.
    POINT inside = window_->ScreenOf(10, 10);
    // The recorder would still answer a hit test here, so the 0 comes from the point being in the
    // client area.
    EXPECT_EQ(0, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), WM_NCHITTEST, 0, At(inside.x, inside.y),
                                               &result));

    tracker_->calls.clear();
    Send(Wnd(), WM_NCLBUTTONDOWN, HTCAPTION, At(w.left + 30, w.top + 3));
    const tTRACKERCALL* down = tracker_->Last("ncdown");
    ASSERT_NE(nullptr, down);
    EXPECT_EQ(30, down->x);
    // For a non-client press the mode argument is the hit-test code from wParam, not the tracker's
    // mode bits.
    EXPECT_EQ(static_cast<uint32_t>(HTCAPTION), down->mode);
    EXPECT_EQ(NKMT_LBUTTON | NKMT_NCOPERATION | NKMT_PRESSED, tracker_->m_dwMode);
    EXPECT_EQ(Wnd(), GetCapture());
    // The capture brings client messages; the tracker reports them in window coordinates.
    POINT origin = {0, 0};
    ClientToScreen(Wnd(), &origin);
    // The distance from the window's corner to its client origin, that is the border and caption.
    // A client x of 60 - bx is therefore reported as 60, and y works the same way with by.
    const int bx = origin.x - w.left, by = origin.y - w.top;
    Send(Wnd(), WM_MOUSEMOVE, MK_LBUTTON, At(60 - bx, 3 - by));
    const tTRACKERCALL* move = tracker_->Last("ncmove");
    ASSERT_NE(nullptr, move);
    EXPECT_EQ(60, move->x);
    EXPECT_EQ(3, move->y);
    Send(Wnd(), WM_LBUTTONUP, 0, At(70 - bx, 4 - by));
    const tTRACKERCALL* up = tracker_->Last("ncup");
    ASSERT_NE(nullptr, up);
    // The release arrives as WM_LBUTTONUP because of the capture, but the operation is told
    // WM_NCLBUTTONUP to match its start.
    EXPECT_EQ(static_cast<UINT>(WM_NCLBUTTONUP), up->msg);
    EXPECT_EQ(70, up->x);
    EXPECT_EQ(4, up->y);
    EXPECT_EQ(0u, tracker_->m_dwMode);
    // With the double-click flag a non-client double click is the window's.
    EXPECT_EQ(0, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), WM_NCLBUTTONDBLCLK, HTCAPTION,
                                               At(w.left + 30, w.top + 3), nullptr));
}

TEST_F(TrackerMessages, WithoutTheNonClientFlagNonClientMessagesAreTheWindows)
{
    Make(NKMT_CAPTURE);
    RECT w;
    GetWindowRect(Wnd(), &w);
    EXPECT_EQ(0, CNkMouseTracker_HandleMessage(tracker_.get(), Wnd(), WM_NCLBUTTONDOWN, HTCAPTION,
                                               At(w.left + 30, w.top + 3), nullptr));
    EXPECT_EQ(0u, tracker_->m_dwMode);
    // The message is refused before any operation is called, so nothing is recorded and the mode
    // stays 0.
    EXPECT_TRUE(tracker_->calls.empty());
}

TEST(MouseKeyState, ReportsTheButtonsAndModifiersHeldNow)
{
    CRecordingTracker tracker(0);
    CTrackerWindow window(&tracker, WS_POPUP | WS_VISIBLE, 200, 200, 100, 100);
    ASSERT_TRUE(Input_Foreground(window.Handle()));
    SetFocus(window.Handle());
    Input_MoveTo(window.ScreenOf(50, 50));
    Input_Button(MOUSEEVENTF_RIGHTDOWN);
    ASSERT_TRUE(PumpUntil([] { return (Mouse_GetKeyState() & MK_RBUTTON) != 0; }));
    Input_Key(VK_CONTROL, false);
    // EXPECT lets the test go on after a failure here, so the key and the button are still
    // released below.
    EXPECT_TRUE(PumpUntil([] { return (Mouse_GetKeyState() & MK_CONTROL) != 0; }));
    Input_Key(VK_CONTROL, true);
    Input_Button(MOUSEEVENTF_RIGHTUP);
    // Both bits must be clear together, which shows that the releases have arrived before the test
    // ends.
    EXPECT_TRUE(PumpUntil([] { return (Mouse_GetKeyState() & (MK_RBUTTON | MK_CONTROL)) == 0; }));
    TestDisplay_ParkCursor();
}

} // namespace
