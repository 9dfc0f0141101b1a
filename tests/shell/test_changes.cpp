// A NOWINDOW start-up inside the test process: change words set on a worker reach the frame's update
// routine once, are held while a modal cover is up and arrive once after it comes down.
#include <gtest/gtest.h>

#include <thread>

#include "nkkernel.h"
#include "nkprintf.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/app_trace.h"
#include "shell/cmdline.h"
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

void SetOnWorker(uint32_t bits)
{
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
    RunLoopBriefly();
    EXPECT_EQ(1, g_TitleUpdates);
}

} // namespace
