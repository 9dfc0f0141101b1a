// A NOWINDOW start-up inside the test process: change words set on a worker reach the frame's update
// routine once, are held while a modal cover is up and arrive once after it comes down.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "framework/nkapp.h"
#include "nkkernel.h"
#include "nkprintf.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/app_trace.h"
#include "shell/cmdline.h"
#include "shell/current_project.h"
#include "shell/mainframe.h"
#include "shell/shell.h"
#include "shell_test_util.h"

namespace {

const wchar_t kRoot[] = L"TovinTestChanges";

WNDPROC g_FrameProc;
int g_TitleUpdates;

LRESULT CALLBACK CountingFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SETTEXT)
        ++g_TitleUpdates;
    return CallWindowProcW(g_FrameProc, hwnd, msg, wParam, lParam);
}

// Runs the main loop over what is queued now (a few messages, then a quit).
void RunLoopBriefly()
{
    for (int i = 0; i < 3; ++i)
        PostMessageW(g_hFrame, WM_NULL, 0, 0);
    PostQuitMessage(0);
    App_MessageLoop();
}

// The caption is set only when its text changes: a caption other than the frame's own makes the
// next delivery of a change set it again, and so shows (the original procedure takes it, uncounted).
void StaleCaption()
{
    CallWindowProcW(g_FrameProc, g_hFrame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"stale"));
}

void SetOnWorker(uint32_t bits)
{
    StaleCaption();
    std::thread worker([bits] { App_OrChanges(&g_PendingChanges, bits); });
    worker.join();
}

class ChangesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shelltest::DeleteStoreRoot(kRoot);
        SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", kRoot);
        App_ResetTestHooks();
        CmdLine_SetProcessCommandLine(L"tovin.exe /NOWINDOW");
        s_frame = App_Init(GetModuleHandleW(nullptr), SW_SHOW);
        if (!s_frame)
            return;
        RunLoopBriefly();
        g_FrameProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(s_frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingFrameProc)));
    }
    static void TearDownTestSuite()
    {
        if (s_frame && IsWindow(s_frame)) {
            SetWindowLongPtrW(s_frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_FrameProc));
            DestroyWindow(s_frame);
            App_MessageLoop();
        }
        App_Shutdown(GetModuleHandleW(nullptr), 0);
        CmdLine_SetProcessCommandLine(nullptr);
        SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", nullptr);
        App_ResetTestHooks();
        shelltest::DeleteStoreRoot(kRoot);
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_frame) << "start-up failed";
        RunLoopBriefly();
        g_TitleUpdates = 0;
    }
    // The frame's own caption again, for whatever runs next.
    void TearDown() override { App_UpdateWindowTitle(g_CurrentProject, nullptr); }
    static HWND s_frame;
};

HWND ChangesTest::s_frame;

TEST_F(ChangesTest, StartupLeavesAFrameAndTheAutoSaveTick)
{
    wchar_t cls[64];
    GetClassNameW(s_frame, cls, 64);
    EXPECT_STREQ(L"Tovin.Class.Frame", cls);
    EXPECT_TRUE(IsWindowVisible(s_frame));
    // A run without a window still shows a small frame: 60 average characters wide, a caption, two
    // sizing borders and the status bar high.
    RECT rc;
    GetWindowRect(s_frame, &rc);
    EXPECT_EQ(60 * NkGetUIFontSize(100).cx, rc.right - rc.left);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYSIZEFRAME) + StatusBar_GetHeight(),
              rc.bottom - rc.top);
    EXPECT_TRUE(g_AppFlags & APPF_NOWINDOW);
    EXPECT_TRUE(g_AppFlags & APPF_INITCOMPLETE);
    EXPECT_EQ(App_AutoSaveTick, g_Periodic.fn);
    EXPECT_TRUE(g_CurrentProject);
    wchar_t text[128];
    NkPrintFN(text, 128, L"$(AppName)|$(AppName.Full)|$(AppName.Title)");
    EXPECT_STREQ(L"Tovin|Zarn Tovin 5.0|Zarn Tovin 5.0", text);
    GetWindowTextW(s_frame, text, 128);
    EXPECT_NE(nullptr, wcsstr(text, L"Zarn Tovin 5.0"));
    // A run without a window writes nothing to the store, not even the running flag.
    EXPECT_TRUE(shelltest::StoreValueNames(kRoot).empty());
}

TEST_F(ChangesTest, WorkerChangesReachTheFrameOnce)
{
    SetOnWorker(CHG_MODIFIED);
    RunLoopBriefly();
    EXPECT_EQ(1, g_TitleUpdates);
    EXPECT_EQ(0, g_PendingChanges);
    StaleCaption();
    RunLoopBriefly();
    EXPECT_EQ(1, g_TitleUpdates);
}

TEST_F(ChangesTest, ChangesWaitWhileACoverIsUp)
{
    MainFrame_BeginModalCover(g_MainFrame);
    ASSERT_TRUE(g_MainFrame->coverWindow);
    SetOnWorker(CHG_MODIFIED);
    RunLoopBriefly();
    SetOnWorker(CHG_MEDIAPOOL);
    RunLoopBriefly();
    EXPECT_EQ(0, g_TitleUpdates);
    EXPECT_EQ(CHG_MODIFIED | CHG_MEDIAPOOL, g_MainFrame->deferredChanges);
    MainFrame_EndModalCover(g_MainFrame);
    EXPECT_EQ(0, g_TitleUpdates);
    RunLoopBriefly();
    EXPECT_EQ(1, g_TitleUpdates);
    EXPECT_EQ(0u, g_MainFrame->deferredChanges);
    StaleCaption();
    RunLoopBriefly();
    EXPECT_EQ(1, g_TitleUpdates);
}

TEST_F(ChangesTest, NestedCoversActOnlyAtTheOutermostLevel)
{
    MainFrame_BeginModalCover(g_MainFrame);
    MainFrame_BeginModalCover(g_MainFrame);
    HWND cover = g_MainFrame->coverWindow;
    ASSERT_TRUE(cover);
    MainFrame_EndModalCover(g_MainFrame);
    EXPECT_EQ(cover, g_MainFrame->coverWindow);
    SetOnWorker(CHG_MODIFIED);
    RunLoopBriefly();
    EXPECT_EQ(0, g_TitleUpdates);
    MainFrame_EndModalCover(g_MainFrame);
    EXPECT_EQ(nullptr, g_MainFrame->coverWindow);
    MainFrame_EndModalCover(g_MainFrame);
    EXPECT_EQ(0, g_MainFrame->coverCount);
    RunLoopBriefly();
    EXPECT_EQ(1, g_TitleUpdates);
}

TEST_F(ChangesTest, ForcedFlushDeliversUnderTheCover)
{
    MainFrame_BeginModalCover(g_MainFrame);
    SetOnWorker(CHG_MODIFIED);
    App_FlushChangesForced();
    EXPECT_EQ(1, g_TitleUpdates);
    MainFrame_EndModalCover(g_MainFrame);
    StaleCaption();
    RunLoopBriefly();
    EXPECT_EQ(1, g_TitleUpdates);
}

TEST_F(ChangesTest, TheCaptionIsSetOnlyWhenItsTextChanges)
{
    StaleCaption();
    App_UpdateWindowTitle(g_CurrentProject, nullptr);
    App_UpdateWindowTitle(g_CurrentProject, nullptr);
    EXPECT_EQ(1, g_TitleUpdates);
    wchar_t own[256], text[256];
    GetWindowTextW(s_frame, own, 256);
    EXPECT_NE(nullptr, wcsstr(own, L"Zarn Tovin 5.0"));
    // A job's progress comes before it, and goes again.
    App_UpdateWindowTitle(g_CurrentProject, L"50%");
    GetWindowTextW(s_frame, text, 256);
    EXPECT_EQ(std::wstring(L"50% - ") + own, text);
    App_UpdateWindowTitle(g_CurrentProject, L"");
    GetWindowTextW(s_frame, text, 256);
    EXPECT_STREQ(own, text);
    EXPECT_EQ(3, g_TitleUpdates);
}

// While a menu or a dialog runs its own loop, the frame's WM_ENTERIDLE delivers the changes; the message
// that ends the idle wait stays for that loop.
TEST_F(ChangesTest, EnterIdleDeliversChangesOfTheUserInterfaceThread)
{
    SetOnWorker(CHG_MODIFIED);
    // A dialog of another thread (the desktop's) leaves the changes waiting.
    EXPECT_EQ(0, App_OnEnterIdle(s_frame, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(GetDesktopWindow())));
    EXPECT_EQ(0, g_TitleUpdates);
    PostMessageW(s_frame, WM_NULL, 0, 0);
    EXPECT_EQ(0, App_OnEnterIdle(s_frame, MSGF_MENU, 0));
    EXPECT_EQ(1, g_TitleUpdates);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, s_frame, WM_NULL, WM_NULL, PM_REMOVE));

    // Under a cover they wait for it to come down.
    MainFrame_BeginModalCover(g_MainFrame);
    SetOnWorker(CHG_MODIFIED);
    PostMessageW(s_frame, WM_NULL, 0, 0);
    App_OnEnterIdle(s_frame, MSGF_MENU, 0);
    EXPECT_EQ(1, g_TitleUpdates);
    MainFrame_EndModalCover(g_MainFrame);
    RunLoopBriefly();
    EXPECT_EQ(2, g_TitleUpdates);
}

// ---- The framework application object that start-up attaches ----

struct tFWLOOP {
    int periodic = 0;
    int emptyQueue = 0;
    int timers = 0;
};

int CountPeriodic(void* data)
{
    ++static_cast<tFWLOOP*>(data)->periodic;
    return 1;
}

int EndAfterThreePeriods(MSG*, int phase, void* data)
{
    return phase != NKLOOP_EMPTY || static_cast<tFWLOOP*>(data)->periodic < 3;
}

int EndAfterTwoTimers(MSG* msg, int phase, void* data)
{
    auto* run = static_cast<tFWLOOP*>(data);
    if (phase == NKLOOP_EMPTY)
        ++run->emptyQueue;
    if (phase == NKLOOP_DISPATCH && msg->message == WM_TIMER)
        return ++run->timers < 2;
    return 1;
}

TEST_F(ChangesTest, FrameworkLoopWaitsForThePeriodicCallback)
{
    ASSERT_NE(nullptr, g_NkApp);
    EXPECT_EQ(s_frame, CNkApp_GetMainWindow(g_NkApp));
    EXPECT_STREQ(L"Zarn Tovin 5.0", g_NkApp->m_astrNames[NKAPP_NAME_TITLE]);
    EXPECT_STREQ(L"Tovin.StaticHV.Class", g_NkApp->m_astrClassNames[1]);

    // A popup's loop keeps the periodic work going, in its own time.
    App_SetPeriodicCallback(nullptr, 0, nullptr);
    tFWLOOP run;
    ASSERT_EQ(1, App_SetPeriodicCallback(CountPeriodic, 30, &run));
    DWORD before = GetTickCount();
    CNkApp_RunMessageLoop(g_NkApp, EndAfterThreePeriods, &run, 0);
    DWORD took = GetTickCount() - before;
    EXPECT_EQ(3, run.periodic);
    EXPECT_GE(took, 50u);

    // Without a periodic callback the idle pass gives up at once and the loop waits for messages: two
    // timer ticks 50 ms apart see the queue empty only a few times.
    App_SetPeriodicCallback(nullptr, 0, nullptr);
    run = tFWLOOP();
    SetTimer(s_frame, 77, 50, nullptr);
    CNkApp_RunMessageLoop(g_NkApp, EndAfterTwoTimers, &run, 0);
    KillTimer(s_frame, 77);
    EXPECT_EQ(2, run.timers);
    EXPECT_LE(run.emptyQueue, 10);
    App_EnableAutoSaveTimer(1);
    EXPECT_EQ(App_AutoSaveTick, g_Periodic.fn);
}

} // namespace
