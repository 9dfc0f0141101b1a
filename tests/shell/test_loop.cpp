// The main loop's slots, the periodic timing, mouse-leave synthesis and the modal loop, without a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

std::vector<std::pair<HWND, UINT>>* g_Log;

LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_Log && (msg == APPMSG_MOUSELEAVE || msg == WM_MOUSEMOVE))
        g_Log->push_back({hwnd, msg});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND CreateLoggingWindow()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = LoggingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovinTest.Logging";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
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

TEST_F(LoopTest, FlushWithoutAFrameKeepsTheChanges)
{
    ASSERT_EQ(nullptr, g_MainFrame);
    InterlockedExchange(&g_PendingChanges, 0x200);
    App_FlushChanges();
    EXPECT_EQ(0x200, g_PendingChanges);
    InterlockedExchange(&g_PendingChanges, 0);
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

} // namespace
