// tovin.exe as a child process: the order of start-up and shutdown, the start-up mutex, a failing step,
// the crash guard and what a NOWINDOW run leaves in the preference store.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "nkkernel.h"
#include "nkmetric.h"
#include "include/prefs.h"
#include "shell_test_util.h"

using namespace shelltest;

namespace {

const wchar_t kRoot[] = L"TovinTestStartup";
const DWORD kTimeout = 90000;

std::wstring NotifyArg(HWND wnd)
{
    wchar_t arg[64];
    swprintf(arg, 64, L" /NOTIFYWINDOW:%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(wnd)));
    return arg;
}

// Every expected step appears, in this order, among the steps.
void ExpectInOrder(const std::vector<std::string>& steps, const std::vector<std::string>& expected)
{
    int at = 0;
    for (const std::string& step : expected) {
        int found = IndexOf(steps, step, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << step;
        if (found >= 0)
            at = found + 1;
    }
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteStoreRoot(kRoot);
        m_trace = TempFile(L"tovin-trace");
    }
    void TearDown() override
    {
        DeleteFileW(m_trace.c_str());
        DeleteStoreRoot(kRoot);
    }
    std::map<std::wstring, std::wstring> Env(const std::map<std::wstring, std::wstring>& extra = {}) const
    {
        std::map<std::wstring, std::wstring> env = {{L"TOVIN_TRACE", m_trace}, {L"TOVIN_TEST_STOREROOT", kRoot}};
        for (const auto& kv : extra)
            env[kv.first] = kv.second;
        return env;
    }
    std::vector<std::string> Steps(DWORD pid) const { return StepsOf(ReadTrace(m_trace), pid); }

    std::wstring m_trace;
};

TEST_F(StartupTest, NoWindowExitRunsTheWholeOrderAndEndsWithZero)
{
    CNotifyWindow notify;
    CChild child;
    ASSERT_TRUE(child.Start(L"/NOWINDOW /EXIT" + NotifyArg(notify.hwnd()), Env()));
    ASSERT_EQ(0, child.Wait(kTimeout));
    std::vector<std::string> steps = Steps(child.pid());
    ExpectInOrder(steps, {
        "WinMain", "Mutex.Acquired", "App_Init", "NkLang_Open", "NkKernel_CheckVersion", "App_ParseCommandLine",
        "NkOleInit", "NkMetric_Open", "NkMetric_OpenSubKey", "Brand_Tokens", "LoadPreferences",
        "NkWheel_Initialize", "App_InitDisplayAndFileIO", "NkVideoPlugin_CreateInstance",
        "NkLoadResourcePngDib.Logo 128x128", "CoCreateInstance.ShellLink", "StartJobThread", "Transport_Startup",
        "VideoEngine_Create", "VfxGradients_Create", "NkVideoKeyframe_SetDefaultKeyframeType", "VideoCache_Startup",
        "Project_Create",
        "App_SetCurrentProject", "NkLoadWindowPlacement", "AudioEngine_Init", "Publish_Load", "MainFrame_Create",
        "App_OpenJoystick", "App_CreateFrameworkApp", "Frame.Shown", "Project_CaptureSavedMuteSolo",
        "VideoDevice_Startup", "NkWtsRegisterSessionNotification", "ScriptHost_Create", "App_Init.Done",
        "Mutex.Released", "App_MessageLoop.Done",
        "App_Shutdown", "ScriptHost_Destroy", "NkWtsUnRegisterSessionNotification", "Publish_Release",
        "VideoDevice_Shutdown", "ExtCtl_Shutdown", "App_OpenJoystick.Close", "MainFrame_Teardown",
        "AudioEngine_Shutdown", "Project_Destroy", "MediaPool_CloseAppPool", "Transport_Shutdown",
        "StopJobThread", "VideoCache_Shutdown", "App_DestroyFrameworkApp", "VfxGradients_Destroy",
        "NkVideoPlugin.Release", "NkLang_Close", "NkOleInit.End", "App_Shutdown.Done"});
    EXPECT_EQ(-1, IndexOf(steps, "SavePreferences"));
    EXPECT_EQ(-1, IndexOf(steps, "SaveKeyboardMaps"));
    EXPECT_EQ(-1, IndexOf(steps, "TestHook.Fail"));
    // No plug-in folder beside the program: the host stays in shared mode.
    EXPECT_EQ(-1, IndexOf(steps, "NkVideoPlugin_SetToNonSharedMode"));
    // The controlling program hears init complete, the end of the command line's work and the idle
    // queue; no box.
    ASSERT_GE(notify.records.size(), 3u);
    EXPECT_EQ(3u, notify.records[0].kind);
    EXPECT_EQ(L"Init Complete: Zarn Tovin 5.0 Version 5.0a (Build 134)", notify.records[0].text);
    EXPECT_EQ(1, notify.Count(2));
    bool idle = false;
    for (const auto& r : notify.records)
        idle = idle || (r.kind == 3 && r.text == L"Idle: Zarn Tovin 5.0 Version 5.0a (Build 134)");
    EXPECT_TRUE(idle);
    EXPECT_EQ(0, notify.Count(0));
}

TEST_F(StartupTest, OnlyAWindowedRunWritesPreferences)
{
    HNKMETRIC store = nullptr;
    ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
    NkSetMetric(store, 10000, 403);
    NkSetMetric(store, 10005, 0);
    NkSetMetricString(store, 10006, L"C:\\keep.tov");
    NkMetric_Close(store);
    std::vector<std::wstring> before = StoreValueNames(kRoot);

    CChild batch;
    ASSERT_TRUE(batch.Start(L"/NOWINDOW /EXIT", Env()));
    ASSERT_EQ(0, batch.Wait(kTimeout));
    EXPECT_EQ(before, StoreValueNames(kRoot));

    CChild windowed;
    ASSERT_TRUE(windowed.Start(L"/EXIT", Env()));
    ASSERT_EQ(0, windowed.Wait(kTimeout));
    std::vector<std::string> steps = Steps(windowed.pid());
    ExpectInOrder(steps, {"StopJobThread", "SavePreferences", "SaveKeyboardMaps", "VideoCache_Shutdown"});
    ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
    EXPECT_EQ(0, NkDoesMetricExist(store, 10073, NKMETRIC_NUMBER));
    EXPECT_EQ(0, NkGetMetric(store, 10005));
    wchar_t last[260] = {};
    NkGetMetricString(store, 10006, last, 260);
    EXPECT_STREQ(L"C:\\keep.tov", last);
    NkMetric_Close(store);
}

TEST_F(StartupTest, ThePluginFolderOfThePreferencesTakesTheHostOutOfSharedMode)
{
    // A folder of its own beside the program, named by "Video  Plug-In Path".
    wchar_t name[64];
    swprintf(name, 64, L"vplugins-%lu", GetCurrentProcessId());
    std::wstring program = ProgramPath();
    std::wstring folder = program.substr(0, program.find_last_of(L'\\') + 1) + name;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    HNKMETRIC store = nullptr;
    ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
    NkSetMetric(store, 10000, PREFS_VERSION);   // a record of this version, so it is not reset
    NkSetMetricString(store, 10605, name);
    // A keyframe type the kernel does not know is refused there; start-up goes on.
    NkSetMetric(store, 10543, 9);
    NkMetric_Close(store);

    CChild child;
    ASSERT_TRUE(child.Start(L"/NOWINDOW /EXIT", Env()));
    EXPECT_EQ(0, child.Wait(kTimeout));
    RemoveDirectoryW(folder.c_str());
    std::vector<std::string> steps = Steps(child.pid());
    ExpectInOrder(steps, {"App_InitDisplayAndFileIO", "NkVideoPlugin_SetToNonSharedMode", "NkVideoPlugin_CreateInstance",
                          "NkLoadResourcePngDib.Logo 128x128", "VfxGradients_Create",
                          "NkVideoKeyframe_SetDefaultKeyframeType", "VideoCache_Startup", "App_Init.Done",
                          "VfxGradients_Destroy", "NkVideoPlugin.Release", "App_Shutdown.Done"});
}

TEST_F(StartupTest, TheSplashShowsItsImageUnlessTurnedOff)
{
    struct tCASE {
        const wchar_t* args;
        int minSplashTime;   // -1: the default
        bool shown;
    } cases[] = {
        {L"/LOGO /EXIT", -1, true},
        {L"/NOLOGO /EXIT", -1, false},
        {L"/LOGO /EXIT", 0, false},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.args, c.args + wcslen(c.args)) << " " << c.minSplashTime);
        DeleteStoreRoot(kRoot);
        DeleteFileW(m_trace.c_str());
        if (c.minSplashTime >= 0) {
            HNKMETRIC store = nullptr;
            ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
            NkSetMetric(store, 10000, PREFS_VERSION);
            NkSetMetric(store, 10059, c.minSplashTime);
            NkMetric_Close(store);
        }
        CChild child;
        ASSERT_TRUE(child.Start(c.args, Env()));
        EXPECT_EQ(0, child.Wait(kTimeout));
        std::vector<std::string> steps = Steps(child.pid());
        EXPECT_EQ(c.shown, IndexOf(steps, "Splash_Show") >= 0);
        EXPECT_EQ(-1, IndexOf(steps, "Splash_Show.NoImage"));
        EXPECT_GE(IndexOf(steps, "App_Init.Done"), 0);
    }
}

TEST_F(StartupTest, TwoInstancesStartOneAfterTheOther)
{
    // The first instance holds the mutex for a while; the second must wait for its release.
    auto env = Env({{L"TOVIN_TEST_DELAY", L"LoadPreferences:1500"}});
    CChild first;
    CChild second;
    ASSERT_TRUE(first.Start(L"/NOWINDOW /EXIT", env));
    ASSERT_TRUE(second.Start(L"/NOWINDOW /EXIT", env));
    EXPECT_EQ(0, first.Wait(kTimeout));
    EXPECT_EQ(0, second.Wait(kTimeout));

    std::vector<tTRACELINE> lines = ReadTrace(m_trace);
    auto position = [&](DWORD pid, const char* step) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].pid == pid && lines[i].step == step)
                return static_cast<int>(i);
        }
        return -1;
    };
    int acquiredA = position(first.pid(), "Mutex.Acquired");
    int releasedA = position(first.pid(), "Mutex.Released");
    int acquiredB = position(second.pid(), "Mutex.Acquired");
    int releasedB = position(second.pid(), "Mutex.Released");
    ASSERT_GE(acquiredA, 0);
    ASSERT_GE(releasedA, 0);
    ASSERT_GE(acquiredB, 0);
    ASSERT_GE(releasedB, 0);
    EXPECT_TRUE(acquiredB > releasedA || acquiredA > releasedB)
        << "start-ups overlapped: " << acquiredA << "-" << releasedA << " and " << acquiredB << "-" << releasedB;
    // Each has its own frame.
    EXPECT_GE(IndexOf(Steps(first.pid()), "App_Init.Done"), 0);
    EXPECT_GE(IndexOf(Steps(second.pid()), "App_Init.Done"), 0);
}

TEST_F(StartupTest, FailingStepShowsOneBoxAndExitsWithFailure)
{
    struct tCASE {
        const wchar_t* step;
        bool frameCreated;
    };
    const tCASE cases[] = {
        {L"NkVideoPlugin_CreateInstance", false},
        {L"VideoCache_Startup", false},
        {L"Transport_Startup", false},
        {L"NkWtsRegisterSessionNotification", true},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "failing step " << std::string(c.step, c.step + wcslen(c.step)));
        DeleteFileW(m_trace.c_str());
        CNotifyWindow notify;
        CChild child;
        ASSERT_TRUE(child.Start(L"/NOWINDOW /EXIT" + NotifyArg(notify.hwnd()), Env({{L"TOVIN_TEST_FAIL", c.step}})));
        EXPECT_EQ(2, child.Wait(kTimeout));
        EXPECT_EQ(1, notify.Count(0)) << "error boxes";
        std::vector<std::string> steps = Steps(child.pid());
        EXPECT_GE(IndexOf(steps, "ErrorBox 26 0x80004005"), 0);
        EXPECT_EQ(c.frameCreated, IndexOf(steps, "MainFrame_Create") >= 0);
        EXPECT_EQ(c.frameCreated, IndexOf(steps, "App_MessageLoop.Done") >= 0);
        // Whatever started is stopped again.
        ExpectInOrder(steps, {"App_Init.Failed", "App_Shutdown", "Transport_Shutdown", "StopJobThread",
                              "VideoCache_Shutdown", "App_Shutdown.Done"});
    }
}

TEST_F(StartupTest, CrashInTheLoopIsReportedAndEndsWith99)
{
    CNotifyWindow notify;
    CChild child;
    ASSERT_TRUE(child.Start(L"/NOWINDOW /EXIT" + NotifyArg(notify.hwnd()),
                            Env({{L"TOVIN_TEST_CRASH", L"CmdLine_RunText"}})));
    EXPECT_EQ(99, child.Wait(kTimeout));
    EXPECT_EQ(1, notify.Count(0)) << "exception reports";
    std::vector<std::string> steps = Steps(child.pid());
    ExpectInOrder(steps, {"App_Init.Done", "TestHook.Crash", "Exception", "ExitProcess 99"});
    EXPECT_EQ(-1, IndexOf(steps, "App_Shutdown"));
}

} // namespace
