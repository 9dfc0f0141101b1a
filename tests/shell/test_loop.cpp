// The main loop's slots, the periodic timing, mouse-leave synthesis and the modal loop, without a frame.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../thread_dialog.h"
#include "include/prefs.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/mainframe.h"
#include "shell/shell.h"

namespace {

int IdleA(MSG*, void*) { return 0; }
int IdleB(MSG*, void*) { return 0; }
int PeriodicA(void*) { return 1; }
int PeriodicB(void*) { return 1; }

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_UIThreadId = GetCurrentThreadId();
        App_SetIdleHook(nullptr, nullptr);
        App_SetPeriodicCallback(nullptr, 0, nullptr);
        Drain();
    }
    void TearDown() override
    {
        App_SetIdleHook(nullptr, nullptr);
        App_SetPeriodicCallback(nullptr, 0, nullptr);
        g_MouseLeaveWnd = nullptr;
        Drain();
    }
    static void Drain()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT)
                DispatchMessageW(&msg);
        }
    }
};

TEST_F(LoopTest, IdleHookRefusesASecondHolder)
{
    EXPECT_EQ(1, App_SetIdleHook(nullptr, nullptr));
    EXPECT_EQ(1, App_SetIdleHook(IdleA, nullptr));
    EXPECT_EQ(0, App_SetIdleHook(IdleB, nullptr));
    EXPECT_EQ(IdleA, g_IdleHook.fn);
    EXPECT_EQ(1, App_SetIdleHook(nullptr, nullptr));
    EXPECT_EQ(nullptr, g_IdleHook.fn);
    EXPECT_EQ(1, App_SetIdleHook(nullptr, nullptr));
}

TEST_F(LoopTest, PeriodicSlotRefusesASecondHolder)
{
    int data = 5;
    EXPECT_EQ(1, App_SetPeriodicCallback(PeriodicA, 250, &data));
    EXPECT_EQ(0, App_SetPeriodicCallback(PeriodicB, 100, nullptr));
    EXPECT_EQ(PeriodicA, g_Periodic.fn);
    EXPECT_EQ(&data, g_Periodic.data);
    EXPECT_EQ(250u, g_Periodic.period);
    // The autosave tick neither displaces nor removes another holder.
    EXPECT_EQ(1, App_EnableAutoSaveTimer(1));
    EXPECT_EQ(PeriodicA, g_Periodic.fn);
    EXPECT_EQ(0, App_EnableAutoSaveTimer(0));
    EXPECT_EQ(PeriodicA, g_Periodic.fn);
    EXPECT_EQ(1, App_SetPeriodicCallback(nullptr, 0, nullptr));
    EXPECT_EQ(1, App_EnableAutoSaveTimer(1));
    EXPECT_EQ(App_AutoSaveTick, g_Periodic.fn);
    EXPECT_EQ(1000u, g_Periodic.period);
    App_EnableAutoSaveTimer(0);
    EXPECT_EQ(nullptr, g_Periodic.fn);
}

struct tTICKS {
    std::vector<DWORD> calls;
    DWORD start;
};

int RecordTick(void* data)
{
    auto* ticks = static_cast<tTICKS*>(data);
    ticks->calls.push_back(GetTickCount());
    if (ticks->calls.size() == 6)
        PostQuitMessage(7);
    return 1;
}

// Messages that keep arriving (a 30 ms timer) neither hold the callback back nor make it run early.
TEST_F(LoopTest, PeriodicCallbackRunsAtOnceThenEveryPeriod)
{
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetTimer(wnd, 1, 30, nullptr);
    tTICKS ticks;
    ticks.start = GetTickCount();
    ASSERT_EQ(1, App_SetPeriodicCallback(RecordTick, 100, &ticks));
    EXPECT_EQ(7, App_MessageLoop());
    KillTimer(wnd, 1);
    DestroyWindow(wnd);
    ASSERT_EQ(6u, ticks.calls.size());
    EXPECT_LT(ticks.calls[0] - ticks.start, 50u);
    for (size_t i = 1; i < ticks.calls.size(); ++i) {
        DWORD interval = ticks.calls[i] - ticks.calls[i - 1];
        EXPECT_GE(interval, 95u) << "call " << i;
        EXPECT_LE(interval, 400u) << "call " << i;
    }
}

TEST_F(LoopTest, PeriodicCallbackRunsWithoutAnyMessage)
{
    tTICKS ticks;
    ticks.start = GetTickCount();
    ASSERT_EQ(1, App_SetPeriodicCallback(RecordTick, 20, &ticks));
    EXPECT_EQ(7, App_MessageLoop());
    EXPECT_EQ(6u, ticks.calls.size());
}

int CountCalls(void* data)
{
    ++*static_cast<int*>(data);
    return 1;
}

TEST_F(LoopTest, InputEndsThePeriodicWaitWithoutACall)
{
    int calls = 0;
    ASSERT_EQ(1, App_SetPeriodicCallback(CountCalls, 1000, &calls));
    EXPECT_EQ(1, App_WaitForPeriodic());
    EXPECT_EQ(1, calls);
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    DWORD before = GetTickCount();
    EXPECT_EQ(0, App_WaitForPeriodic());
    EXPECT_LT(GetTickCount() - before, 500u);
    EXPECT_EQ(1, calls);
}

struct tIDLELOG {
    int withMessage = 0;
    int withoutMessage = 0;
};

int IdleRecorder(MSG* msg, void* data)
{
    auto* log = static_cast<tIDLELOG*>(data);
    if (msg) {
        ++log->withMessage;
        return 0;
    }
    // Asked again at once while it answers nonzero; then the loop waits.
    if (++log->withoutMessage == 3)
        PostQuitMessage(3);
    return log->withoutMessage < 3;
}

TEST_F(LoopTest, IdleHookSeesMessagesAndIdleCalls)
{
    tIDLELOG log;
    ASSERT_EQ(1, App_SetIdleHook(IdleRecorder, &log));
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    EXPECT_EQ(3, App_MessageLoop());
    // The loop processes the first message itself; the hook is offered the ones that follow.
    EXPECT_EQ(1, log.withMessage);
    EXPECT_EQ(3, log.withoutMessage);
}

// Registers a test window class once (a second registration of the name simply fails) and returns
// its name.
const wchar_t* TestClass(const wchar_t* name, WNDPROC proc, int extraBytes = 0)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extraBytes;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
    return name;
}

std::vector<std::pair<HWND, UINT>>* g_Log;

LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_Log && (msg == APPMSG_MOUSELEAVE || msg == WM_MOUSEMOVE))
        g_Log->push_back({hwnd, msg});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND CreateLoggingWindow()
{
    return CreateWindowExW(0, TestClass(L"TovinTest.Logging", LoggingProc), L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

TEST_F(LoopTest, MouseLeaveReachesTheTrackingWindowFirstAndOnce)
{
    std::vector<std::pair<HWND, UINT>> log;
    g_Log = &log;
    HWND a = CreateLoggingWindow();
    HWND b = CreateLoggingWindow();
    g_MouseLeaveWnd = a;
    MSG own = {a, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
    App_ProcessMessage(&own);
    EXPECT_EQ(a, g_MouseLeaveWnd);
    MSG other = {b, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
    App_ProcessMessage(&other);
    App_ProcessMessage(&other);
    g_Log = nullptr;
    EXPECT_EQ(nullptr, g_MouseLeaveWnd);
    std::vector<std::pair<HWND, UINT>> expected = {
        {a, WM_MOUSEMOVE}, {a, APPMSG_MOUSELEAVE}, {b, WM_MOUSEMOVE}, {b, WM_MOUSEMOVE}};
    EXPECT_EQ(expected, log);
    DestroyWindow(a);
    DestroyWindow(b);
}

// Only mouse messages (client and non-client) for another window tell the tracking window that the
// mouse left it.
TEST_F(LoopTest, MouseLeaveOnlyForMouseMessagesOfOtherWindows)
{
    struct tCASE {
        const char* what;
        UINT msg;
        bool toOther;
        bool leaves;
    } cases[] = {
        {"move over another window", WM_MOUSEMOVE, true, true},
        {"wheel over another window", WM_MOUSEWHEEL, true, true},
        {"non-client move", WM_NCMOUSEMOVE, true, true},
        {"non-client click", WM_NCLBUTTONDOWN, true, true},
        {"non-client double click", WM_NCMBUTTONDBLCLK, true, true},
        {"horizontal wheel", 0x20E, true, false},
        {"non-client extra button", 0xAB, true, false},
        {"key for another window", WM_KEYDOWN, true, false},
        {"timer for another window", WM_TIMER, true, false},
        {"move over the tracking window", WM_MOUSEMOVE, false, false},
    };
    HWND a = CreateLoggingWindow();
    HWND b = CreateLoggingWindow();
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<HWND, UINT>> log;
        g_Log = &log;
        g_MouseLeaveWnd = a;
        MSG msg = {c.toOther ? b : a, c.msg, 0, 0, 0, {0, 0}};
        App_ProcessMessage(&msg);
        g_Log = nullptr;
        bool left = !log.empty() && log.front() == std::make_pair(a, static_cast<UINT>(APPMSG_MOUSELEAVE));
        EXPECT_EQ(c.leaves, left);
        EXPECT_EQ(c.leaves ? nullptr : a, g_MouseLeaveWnd);
    }
    g_MouseLeaveWnd = nullptr;
    DestroyWindow(a);
    DestroyWindow(b);
}

struct tCONSUMING {
    HWND wnd;
    int offered = 0;
};

// Consumes every message for its window.
int ConsumeForWindow(MSG* msg, void* data)
{
    auto* hook = static_cast<tCONSUMING*>(data);
    if (msg && msg->hwnd == hook->wnd) {
        ++hook->offered;
        return 1;
    }
    return 0;
}

TEST_F(LoopTest, MessagesTheIdleHookConsumesAreNotDispatched)
{
    std::vector<std::pair<HWND, UINT>> log;
    g_Log = &log;
    tCONSUMING hook;
    hook.wnd = CreateLoggingWindow();
    HWND other = CreateLoggingWindow();
    ASSERT_EQ(1, App_SetIdleHook(ConsumeForWindow, &hook));
    // The first message goes through the loop itself; the hook is offered the ones that follow.
    PostMessageW(other, WM_MOUSEMOVE, 0, 0);
    PostMessageW(hook.wnd, WM_MOUSEMOVE, 0, 0);
    PostMessageW(hook.wnd, WM_MOUSEMOVE, 0, 0);
    PostMessageW(other, WM_MOUSEMOVE, 0, 0);
    PostQuitMessage(6);
    EXPECT_EQ(6, App_MessageLoop());
    g_Log = nullptr;
    EXPECT_EQ(2, hook.offered);
    std::vector<std::pair<HWND, UINT>> expected = {{other, WM_MOUSEMOVE}, {other, WM_MOUSEMOVE}};
    EXPECT_EQ(expected, log);
    DestroyWindow(hook.wnd);
    DestroyWindow(other);
}

TEST_F(LoopTest, FlushWithoutAFrameKeepsTheChanges)
{
    ASSERT_EQ(nullptr, g_MainFrame);
    g_PendingChanges.store(0x200);
    App_FlushChanges();
    EXPECT_EQ(0x200, g_PendingChanges);
    g_PendingChanges.store(0);
}

struct tMODALRUN {
    HWND wnd;
    int nested;
};

void CALLBACK EndFromTimer(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    KillTimer(hwnd, id);
    auto* run = reinterpret_cast<tMODALRUN*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    run->nested = App_RunModalLoop(other, 0, 0, nullptr, nullptr, nullptr);
    DestroyWindow(other);
    App_EndModal(hwnd, 42);
}

TEST_F(LoopTest, ModalLoopEndsWithTheGivenResultAndRefusesNesting)
{
    tMODALRUN run = {};
    run.wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(run.wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&run));
    SetTimer(run.wnd, 9, 20, EndFromTimer);
    EXPECT_EQ(42, App_RunModalLoop(run.wnd, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(-1, run.nested);
    EXPECT_FALSE(IsWindow(run.wnd));
    EXPECT_EQ(nullptr, g_ModalWnd);
}

TEST_F(LoopTest, ModalLoopLeavesAQuitMessageForTheMainLoop)
{
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    PostQuitMessage(5);
    App_RunModalLoop(wnd, 0, 0, nullptr, nullptr, nullptr);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(5u, msg.wParam);
}

// ---- Popups run by the modal loop ----

const UINT kSentinel = WM_APP + 7;  // ends the popup with 77 when the loop dispatches it

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kSentinel) {
        App_EndModal(hwnd, 77);
        return 0;
    }
    // The usual popup answer to Cancel.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        App_EndModal(hwnd, IDCANCEL);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND CreatePopup(int x, int y)
{
    return CreateWindowExW(WS_EX_TOPMOST, TestClass(L"TovinTest.Popup", PopupProc), L"", WS_POPUP | WS_VISIBLE, x, y,
                           40, 40, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A point of the screen far from the cursor, so no window of the test lies under it.
POINT AwayFromCursor()
{
    POINT cursor;
    GetCursorPos(&cursor);
    return {cursor.x > 300 ? cursor.x - 250 : cursor.x + 250, cursor.y > 300 ? cursor.y - 250 : cursor.y + 250};
}

// Each case posts one message, then the sentinel; a message that ends the popup leaves the sentinel
// unseen and a message for another window queued for it (the popup's own go with its window).
TEST_F(LoopTest, PopupEndsOnOutsideClicksAndAltKeysOnly)
{
    struct tCASE {
        const char* what;
        UINT msg;
        WPARAM wParam;
        bool toOther;        // posted to another window of the program (else to the popup)
        bool exclusionHit;   // the exclusion rectangle lies around the message's point
        int result;
        int clickedInside;
        bool messageQueued;  // the message is still queued for the other window after the loop
    } cases[] = {
        {"left click outside", WM_LBUTTONDOWN, MK_LBUTTON, true, false, 1, 0, true},
        {"right click outside", WM_RBUTTONDOWN, MK_RBUTTON, true, false, 1, 0, true},
        {"non-client click outside", WM_NCLBUTTONDOWN, HTCAPTION, true, false, 1, 0, true},
        {"click on the opening button", WM_LBUTTONDOWN, MK_LBUTTON, true, true, IDCANCEL, 1, false},
        {"click inside the popup", WM_LBUTTONDOWN, MK_LBUTTON, false, false, 77, 0, false},
        {"mouse move outside", WM_MOUSEMOVE, 0, true, false, 77, 0, false},
        {"alt key", WM_SYSKEYDOWN, 'F', true, false, 1, 0, true},
        {"alt key in the popup", WM_SYSKEYDOWN, 'F', false, false, 1, 0, false},
        {"alt backspace", WM_SYSKEYDOWN, VK_BACK, false, false, 77, 0, false},
        {"cancel mode", WM_CANCELMODE, 0, true, false, 1, 0, true},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        POINT away = AwayFromCursor();
        HWND popup = CreatePopup(away.x, away.y);
        HWND other = CreateLoggingWindow();
        SetForegroundWindow(popup);
        SetFocus(popup);
        ASSERT_EQ(popup, GetFocus());
        HWND target = c.toOther ? other : popup;
        PostMessageW(target, c.msg, c.wParam, 0);
        // The rectangle holds the screen point the queued message carries at its top left corner, or
        // ends just before it (right and bottom edges are outside).
        MSG queuedMsg;
        ASSERT_TRUE(PeekMessageW(&queuedMsg, target, c.msg, c.msg, PM_NOREMOVE));
        POINT pt = queuedMsg.pt;
        RECT exclusion = c.exclusionHit ? RECT{pt.x, pt.y, pt.x + 1, pt.y + 1} : RECT{pt.x - 8, pt.y - 8, pt.x, pt.y};
        // The click on the opening button ends the popup by itself.
        if (!c.exclusionHit)
            PostMessageW(popup, kSentinel, 0, 0);
        int clicked = -1;
        EXPECT_EQ(c.result, App_RunModalLoop(popup, 1, 0, &exclusion, &clicked, nullptr));
        EXPECT_EQ(c.clickedInside, clicked);
        EXPECT_FALSE(IsWindow(popup));
        EXPECT_EQ(nullptr, g_ModalWnd);
        EXPECT_FALSE(g_AppFlags & APPF_POPUPLOOP);
        MSG msg;
        bool queued = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == target && msg.message == c.msg)
                queued = true;
        }
        EXPECT_EQ(c.messageQueued, queued);
        DestroyWindow(other);
    }
}

TEST_F(LoopTest, PopupEndsWhenTheFocusLeavesIt)
{
    POINT away = AwayFromCursor();
    HWND popup = CreatePopup(away.x, away.y);
    HWND other = CreateLoggingWindow();
    ShowWindow(other, SW_SHOWNA);
    SetFocus(popup);
    ASSERT_EQ(popup, GetFocus());
    SetFocus(other);
    EXPECT_EQ(1, App_RunModalLoop(popup, 1, 0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(IsWindow(popup));
    DestroyWindow(other);
}

TEST_F(LoopTest, ModalWindowHiddenWithoutEndModalGivesItsWindowLong)
{
    // A window whose extra bytes hold the result at the index that the preference names.
    HWND wnd = CreateWindowExW(0, TestClass(L"TovinTest.ModalResult", DefWindowProcW, 32), L"", WS_POPUP, 0, 0, 10, 10,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongW(wnd, g_Prefs.modalResultIndex, 1234);
    struct tHIDE {
        static void CALLBACK Run(HWND hwnd, UINT, UINT_PTR id, DWORD)
        {
            KillTimer(hwnd, id);
            ShowWindow(hwnd, SW_HIDE);
        }
    };
    SetTimer(wnd, 3, 10, tHIDE::Run);
    EXPECT_EQ(1234, App_RunModalLoop(wnd, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(IsWindow(wnd));
}

TEST_F(LoopTest, RunDialogModalRefusesWhileAModalLoopRuns)
{
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    g_ModalWnd = wnd;
    EXPECT_EQ(-1, App_RunDialogModal(1, nullptr, 0, 1, nullptr, nullptr));
    g_ModalWnd = nullptr;
    // A dialog the language module does not hold.
    EXPECT_EQ(-1, App_RunDialogModal(65000, nullptr, 0, 1, nullptr, nullptr));
    DestroyWindow(wnd);
}

// ---- Dialog navigation of the modeless dialog ----

LRESULT CALLBACK WantsAllKeysProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_GETDLGCODE)
        return DLGC_WANTALLKEYS;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(LoopTest, KeyFilterControlKeepsItsKeys)
{
    HWND dialog = CreateWindowExW(WS_EX_CONTROLPARENT, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND control = CreateWindowExW(0, TestClass(L"TovinTest.AllKeys", WantsAllKeysProc), L"",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 20, dialog, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    struct tCASE {
        const char* what;
        UINT msg;
        WPARAM key;
        bool filtered;  // the control is the key-filter window
        int consumed;
    } cases[] = {
        {"key down, no filter", WM_KEYDOWN, VK_TAB, false, 1},
        {"key down, filter wants all keys", WM_KEYDOWN, VK_TAB, true, 0},
        {"key up, filter wants all keys", WM_KEYUP, VK_TAB, true, 0},
        {"system key, no filter", WM_SYSKEYDOWN, 'X', false, 1},
        {"system key, filter", WM_SYSKEYDOWN, 'X', true, 0},
        {"system char, filter", WM_SYSCHAR, 'x', true, 0},
        {"character, filter", WM_CHAR, 'x', true, 1},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        App_SetModelessDialog(dialog);
        if (c.filtered)
            App_SetKeyFilterWindow(control);
        MSG msg = {control, c.msg, c.key, 0, 0, {0, 0}};
        EXPECT_EQ(c.consumed, App_IsDialogMessage(dialog, &msg, 0));
        // Clearing the dialog clears the filter with it.
        App_SetModelessDialog(nullptr);
        EXPECT_EQ(nullptr, g_KeyFilterWnd);
    }
    DestroyWindow(dialog);
}

// ---- Mouse leave without messages ----

struct tLEAVELOG {
    HWND wnd;
    int leaves;
    bool quitOnLeave;
};
tLEAVELOG* g_Leave;

LRESULT CALLBACK TrackingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_Leave && hwnd == g_Leave->wnd) {
        if (msg == WM_MOUSEMOVE)
            g_MouseLeaveWnd = hwnd;  // the mouse entered: wait for it to leave
        if (msg == APPMSG_MOUSELEAVE) {
            ++g_Leave->leaves;
            if (g_Leave->quitOnLeave)
                PostQuitMessage(4);
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND CreateTrackingWindow(POINT at)
{
    return CreateWindowExW(WS_EX_TOPMOST, TestClass(L"TovinTest.Tracking", TrackingProc), L"", WS_POPUP | WS_VISIBLE,
                           at.x, at.y, 40, 40, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void CALLBACK GiveUpOnTheLeave(HWND, UINT, UINT_PTR, DWORD)
{
    PostQuitMessage(9);
}

TEST_F(LoopTest, LeavingTheProgramIsNoticedWithinThePollInterval)
{
    // With nothing else in the queue, and with a timer waking the loop five times an interval: other
    // input must not put the look at the cursor off.
    for (UINT timerMs : {0u, static_cast<UINT>(APP_MOUSELEAVE_POLL_MS / 5)}) {
        SCOPED_TRACE(timerMs ? "a timer keeps waking the loop" : "no other input");
        tLEAVELOG log = {};
        log.quitOnLeave = true;
        g_Leave = &log;
        log.wnd = CreateTrackingWindow(AwayFromCursor());
        if (timerMs)
            SetTimer(log.wnd, 1, timerMs, nullptr);
        // A leave never noticed ends the loop with another code.
        const UINT_PTR giveUp = SetTimer(nullptr, 0, 60 * APP_MOUSELEAVE_POLL_MS, GiveUpOnTheLeave);
        // The mouse "entered" the window, but the cursor is elsewhere and no mouse message follows.
        PostMessageW(log.wnd, WM_MOUSEMOVE, 0, 0);
        DWORD before = GetTickCount();
        EXPECT_EQ(4, App_MessageLoop());
        DWORD took = GetTickCount() - before;
        KillTimer(nullptr, giveUp);
        g_Leave = nullptr;
        EXPECT_EQ(1, log.leaves);
        EXPECT_EQ(nullptr, g_MouseLeaveWnd);
        // Only the poll can have noticed it: no mouse message came. The upper bound is loose because
        // a loaded machine delays the timer.
        EXPECT_GE(took, APP_MOUSELEAVE_POLL_MS - 100);
        EXPECT_LE(took, 20 * APP_MOUSELEAVE_POLL_MS);
        DestroyWindow(log.wnd);
        Drain();
    }
}

TEST_F(LoopTest, CheckMouseLeaveKeepsAWindowUnderTheCursor)
{
    tLEAVELOG log = {};
    g_Leave = &log;
    POINT cursor;
    GetCursorPos(&cursor);
    log.wnd = CreateTrackingWindow({cursor.x - 20, cursor.y - 20});
    g_MouseLeaveWnd = log.wnd;
    App_CheckMouseLeave();
    EXPECT_EQ(log.wnd, g_MouseLeaveWnd);
    EXPECT_EQ(0, log.leaves);
    SetWindowPos(log.wnd, nullptr, AwayFromCursor().x, AwayFromCursor().y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    App_CheckMouseLeave();
    EXPECT_EQ(nullptr, g_MouseLeaveWnd);
    EXPECT_EQ(1, log.leaves);
    g_Leave = nullptr;
    DestroyWindow(log.wnd);
}

// ---- WM_ENTERIDLE while a menu or a dialog runs its own loop ----

struct tIDLEWORK {
    HWND wnd;
    int timers;
    int periodic;
};

int PeriodicThenInput(void* data)
{
    auto* work = static_cast<tIDLEWORK*>(data);
    // After a few periods some input comes for the menu's own loop.
    if (++work->periodic == 5)
        PostMessageW(work->wnd, WM_APP + 9, 0, 0);
    return 1;
}

TEST_F(LoopTest, EnterIdleRunsTimersAndPeriodicWorkUntilOtherInput)
{
    tIDLEWORK work = {};
    work.wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    struct tTIMER {
        static void CALLBACK Run(HWND hwnd, UINT, UINT_PTR, DWORD)
        {
            ++reinterpret_cast<tIDLEWORK*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))->timers;
        }
    };
    SetWindowLongPtrW(work.wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&work));
    SetTimer(work.wnd, 1, 5, tTIMER::Run);
    ASSERT_EQ(1, App_SetPeriodicCallback(PeriodicThenInput, 20, &work));
    EXPECT_EQ(0, App_OnEnterIdle(nullptr, MSGF_MENU, 0));
    KillTimer(work.wnd, 1);
    EXPECT_EQ(5, work.periodic);
    EXPECT_GT(work.timers, 0);
    // The other message is left for the menu's loop.
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, work.wnd, WM_APP + 9, WM_APP + 9, PM_REMOVE));
    DestroyWindow(work.wnd);
}

// A menu shown while periodic work runs (auto-save, the transport's poll) takes a key that comes
// while the frame's idle work waits: the menu's loop wakes for it.
LRESULT CALLBACK IdleOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ENTERIDLE)
        return App_OnEnterIdle(hwnd, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CALLBACK PressEscapeInMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND menu = testdlg::FindThreadWindow(L"#32768");
    if (!menu)
        return;
    KillTimer(nullptr, timer);
    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(LoopTest, AMenuTakesAKeyThatCameWhileThePeriodicWorkWaited)
{
    WNDCLASSW cls = {};
    cls.lpfnWndProc = IdleOwnerProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"TovinIdleOwner";
    RegisterClassW(&cls);
    HWND owner = CreateWindowExW(0, cls.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                                 cls.hInstance, nullptr);
    ASSERT_NE(nullptr, owner);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"One");
    ASSERT_EQ(1, App_SetPeriodicCallback(PeriodicA, 20, nullptr));
    // Should the menu miss the key, a message from elsewhere wakes it after a while (and the test fails).
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> rescued{false};
    const DWORD thread = GetCurrentThreadId();
    std::thread watchdog([&] {
        if (WaitForSingleObject(ended, 20000) == WAIT_TIMEOUT) {
            rescued = true;
            PostThreadMessageW(thread, WM_NULL, 0, 0);
        }
    });
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, PressEscapeInMenu);
    TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner, nullptr);
    SetEvent(ended);
    watchdog.join();
    KillTimer(nullptr, timer);
    CloseHandle(ended);
    EXPECT_FALSE(rescued) << "the Escape posted while the idle work waited closed the menu";
    DestroyMenu(menu);
    DestroyWindow(owner);
}

// ---- A property sheet run by the modal loop ----

struct tSHEETRUN {
    bool applied = false;
};

INT_PTR CALLBACK EmptyPageProc(HWND wnd, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(wnd, DWLP_USER, reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        return TRUE;
    }
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == static_cast<UINT>(PSN_APPLY)) {
        reinterpret_cast<tSHEETRUN*>(GetWindowLongPtrW(wnd, DWLP_USER))->applied = true;
        SetWindowLongPtrW(wnd, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    return FALSE;
}

void CALLBACK PressOk(HWND sheet, UINT, UINT_PTR id, DWORD)
{
    KillTimer(sheet, id);
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
}

void CALLBACK GiveUp(HWND sheet, UINT, UINT_PTR id, DWORD)
{
    KillTimer(sheet, id);
    App_EndModal(sheet, -5);
}

// A modeless sheet ends the loop when its pages are gone after OK.
TEST_F(LoopTest, PropertySheetEndsWhenItsPagesAreGone)
{
    struct alignas(4) {
        DLGTEMPLATE t;
        WORD menu, cls, title;
    } page = {{WS_CHILD | DS_CONTROL, 0, 0, 0, 0, 100, 50}, 0, 0, 0};
    tSHEETRUN run;
    PROPSHEETPAGEW psp = {};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_DLGINDIRECT;
    psp.hInstance = GetModuleHandleW(nullptr);
    psp.pResource = &page.t;
    psp.pfnDlgProc = EmptyPageProc;
    psp.lParam = reinterpret_cast<LPARAM>(&run);
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&psp);
    ASSERT_NE(nullptr, handle);
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof psh;
    psh.dwFlags = PSH_MODELESS;
    psh.hInstance = GetModuleHandleW(nullptr);
    psh.pszCaption = L"Sheet";
    psh.nPages = 1;
    psh.phpage = &handle;
    auto sheet = reinterpret_cast<HWND>(PropertySheetW(&psh));
    ASSERT_TRUE(IsWindow(sheet));
    SetTimer(sheet, 1, 30, PressOk);
    SetTimer(sheet, 2, 5000, GiveUp);
    EXPECT_NE(-5, App_RunModalLoop(sheet, 0, 1, nullptr, nullptr, nullptr));
    EXPECT_TRUE(run.applied);
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(nullptr, g_ModalWnd);
}

} // namespace
