// tovin.exe as a child process: the order of start-up and shutdown, the start-up mutex, a failing step,
// the crash guard and what a NOWINDOW run leaves in the preference store; the display palette handler.
#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>
#include <mmsystem.h>
#include <oleauto.h>
#include <vfw.h>
#include <stdio.h>
#include <ctype.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nkdib.h"
#include "nkkernel.h"
#include "nklang.h"
#include "nkmetric.h"
#include "include/prefs.h"
#include "framework/image_loaders.h"
#include "media/media_frame.h"
#include "resources/command_ids.h"
#include "shell/app.h"
#include "shell/brand.h"
#include "shell/mainframe.h"
#include "shell/mainframe_status.h"
#include "shell_test_util.h"
#include "window_shot.h"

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

// The place of a process's step among the lines of every process, or -1.
int LineOf(const std::vector<tTRACELINE>& lines, DWORD pid, const char* step)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].pid == pid && lines[i].step == step)
            return static_cast<int>(i);
    }
    return -1;
}

// No step of the run showed an error box.
bool NoErrorBox(const std::vector<std::string>& steps)
{
    for (const std::string& step : steps) {
        if (step.rfind("ErrorBox", 0) == 0)
            return false;
    }
    return true;
}

// Writes a value of any registry type straight into a test store, bypassing the kernel's checks.
void SetRawValue(const wchar_t* root, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    std::wstring key = std::wstring(L"Software\\") + root + L"\\5.0";
    HKEY hkey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hkey,
                                             nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(hkey, name, 0, type, static_cast<const BYTE*>(data), bytes));
    RegCloseKey(hkey);
}

// The visible dialog boxes of a process.
std::vector<HWND> DialogsOf(DWORD pid)
{
    return WindowsOf(pid, L"#32770", true);
}

// Writes text as UTF-16 without a byte-order mark, as response files are read.
bool WriteText(const std::wstring& path, const std::wstring& text)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &n, nullptr);
    CloseHandle(f);
    return ok != 0;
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
    ASSERT_TRUE(child.StartOnOwnDesktop(L"/NOWINDOW /EXIT" + NotifyArg(notify.hwnd()), Env()));
    ASSERT_EQ(0, child.Wait(kTimeout));
    std::vector<std::string> steps = Steps(child.pid());
    ExpectInOrder(steps, {
        "WinMain", "Mutex.Acquired", "App_Init", "NkLang_Open", "NkKernel_CheckVersion", "App_ParseCommandLine",
        "NkMetric_Open", "NkMetric_OpenSubKey", "Brand_Tokens", "LoadPreferences", "NkWheel_Initialize", "App_InitDisplayAndFileIO", "StartJobThread", "VideoEngine_Create",
        "NkVideoKeyframe_SetDefaultKeyframeType", "VideoCache_Startup", "Project_Create", "App_SetCurrentProject",
        "NkLoadWindowPlacement", "MainFrame_Create", "App_OpenJoystick", "Frame.Shown",
        // What the frame does not need comes after its show, in its own order.
        "NkOleInit", "NkVideoPlugin_CreateInstance", "NkLoadResourcePngDib.Logo 128x128",
        "Render_CleanupPreviewFiles", "Transport_Startup", "KeyframeCurves_Init",
        "AudioEngine_Init", "Publish_Load", "App_CreateFrameworkApp", "Frame.InitCompletePosted",
        "Project_CaptureSavedMuteSolo",
        "VideoDevice_Startup", "NkWtsRegisterSessionNotification", "ScriptHost_Create", "App_Init.Done",
        "Mutex.Released", "App_MessageLoop.Done",
        "App_Shutdown", "ScriptHost_Destroy", "NkWtsUnRegisterSessionNotification", "Publish_Release",
        "VideoDevice_Shutdown", "ExtCtl_Shutdown", "App_OpenJoystick.Close", "MainFrame_Teardown",
        "AudioEngine_Shutdown", "Project_Destroy", "MediaPool_CloseAppPool", "Transport_Shutdown",
        "StopJobThread", "VideoCache_Shutdown", "App_DestroyFrameworkApp", "KeyframeCurves_Free",
        "NkVideoPlugin.Release", "NkLang_Close", "NkOleInit.End", "App_Shutdown.Done"});
    // The palette and the file-I/O manager come from the second worker, beside the preferences.
    ExpectInOrder(steps, {"Brand_Tokens", "Palette", "NkFileIO_CreateFileIOManagerKeyedEx2", "NkWheel_Initialize"});
    // Automation, the common controls and dialogs, Video for Windows, the media objects and the sound
    // API load after the show, on their first calls. (COM itself may come earlier: the system's input
    // method starts it on a thread whose window is activated.)
    for (const std::string& step : steps)
        EXPECT_NE(0u, step.rfind("Frame.EarlyDll ", 0)) << step;
    // With nothing to do it shows no splash, begins no DrawDib context, loads no common controls and
    // registers no control host.
    for (const char* step : {"Splash_Show", "DrawDibBegin", "InitCommonControlsEx", "AtlAxWinInit"})
        EXPECT_EQ(-1, IndexOf(steps, step)) << step;
    EXPECT_EQ(-1, IndexOf(steps, "SavePreferences"));
    EXPECT_EQ(-1, IndexOf(steps, "SaveKeyboardMaps"));
    EXPECT_EQ(-1, IndexOf(steps, "TestHook.Fail"));
    // It takes no hand-over: files a second start gave it would be lost with its exit.
    EXPECT_EQ(-1, IndexOf(steps, "HandOver_Publish"));
    // A run that ends with its command line shows no Get Photo: it does not look for the scanners'
    // manager, which would hold up the line's first job.
    EXPECT_EQ(-1, IndexOf(steps, "Frame.TwainLoad"));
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

// A close ends the windows where they stand and leaves them to the end of the process; what it
// stores is what the close that destroys every window stores: after a run that moved and sized the
// frame (and with it the docked tool windows), hid the status bar and opened and closed tool
// windows, the store reads back the same values both ways.
TEST_F(StartupTest, ACloseThatLeavesTheWindowsStoresWhatAFullTeardownStores)
{
    std::map<std::wstring, std::vector<uint8_t>> stored[2];
    for (int full = 0; full < 2; ++full) {
        DeleteStoreRoot(kRoot);
        DeleteFileW(m_trace.c_str());
        std::map<std::wstring, std::wstring> extra;
        if (full)
            extra[L"TOVIN_TEST_FULLCLOSE"] = L"1";
        CChild child;
        ASSERT_TRUE(child.Start(L"/NOLOGO", Env(extra)));
        HWND frame = nullptr;
        for (DWORD start = GetTickCount(); !frame && GetTickCount() - start < kTimeout; PumpFor(50)) {
            std::vector<HWND> frames = WindowsOf(child.pid(), L"Tovin.Class.Frame", true);
            frame = frames.empty() ? nullptr : frames[0];
        }
        ASSERT_NE(nullptr, frame);
        CChild::WaitUntilIdle(frame, kTimeout);
        ShowWindow(frame, SW_RESTORE);
        SetWindowPos(frame, nullptr, 40, 30, 900, 640, SWP_NOZORDER | SWP_NOACTIVATE);
        for (int command : {ID_VIEW_STATUS_BAR, ID_VIEW_EXPLORER, ID_VIEW_MIXER, ID_VIEW_MEDIA_POOL,
                            ID_VIEW_SURROUND_PANNER, ID_VIEW_PLUG_IN_MANAGER}) {
            PostMessageW(frame, WM_COMMAND, MAKEWPARAM(command, 0), 0);
            CChild::WaitUntilIdle(frame, kTimeout);
        }
        PostMessageW(frame, WM_CLOSE, 0, 0);
        ASSERT_EQ(0, child.Wait(kTimeout)) << (full ? "every window destroyed" : "windows left to the process");
        std::vector<std::string> steps = Steps(child.pid());
        const bool inPlace = std::find(steps.begin(), steps.end(), "MainFrame_EndWindowsInPlace") != steps.end();
        EXPECT_EQ(!full, inPlace);
        ExpectInOrder(steps, {"Frame.SavePlacement", "App_Shutdown", "Frame.SaveLayout", "SavePreferences"});
        stored[full] = StoreSnapshot(kRoot);
    }
    EXPECT_FALSE(stored[0].empty());
    for (const auto& [name, value] : stored[1]) {
        auto other = stored[0].find(name);
        ASSERT_NE(stored[0].end(), other) << "not stored by the close in place: " << std::string(name.begin(), name.end());
        EXPECT_EQ(value, other->second) << "stored differently: " << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(stored[1].size(), stored[0].size());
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
    ExpectInOrder(steps, {"App_InitDisplayAndFileIO", "NkVideoKeyframe_SetDefaultKeyframeType", "VideoCache_Startup",
                          "Frame.Shown", "NkVideoPlugin_SetToNonSharedMode", "NkVideoPlugin_CreateInstance",
                          "NkLoadResourcePngDib.Logo 128x128", "KeyframeCurves_Init", "App_Init.Done",
                          "KeyframeCurves_Free", "NkVideoPlugin.Release", "App_Shutdown.Done"});
}

// A run with a window still initialises the common controls and registers the control host once
// the frame shows; no DrawDib context is begun on a display without palette colours.
TEST_F(StartupTest, ARunWithAWindowGetsTheCommonControlsAfterTheShow)
{
    CChild child;
    ASSERT_TRUE(child.Start(L"/NOLOGO /EXIT", Env()));
    ASSERT_EQ(0, child.Wait(kTimeout));
    std::vector<std::string> steps = Steps(child.pid());
    ExpectInOrder(steps, {"Frame.Shown", "NkOleInit", "InitCommonControlsEx", "App_Init.Done", "AtlAxWinInit"});
    HDC screen = GetDC(nullptr);
    if (!(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE)) {
        EXPECT_EQ(-1, IndexOf(steps, "DrawDibBegin"));
    }
    ReleaseDC(nullptr, screen);
}

TEST_F(StartupTest, ThePreferencesAndTheLookAreReadyOnceBeforeTheFrame)
{
    CChild child;
    ASSERT_TRUE(child.Start(L"/EXIT", Env()));
    ASSERT_EQ(0, child.Wait(kTimeout));
    std::vector<std::string> steps = Steps(child.pid());
    // Prepared beside the window-system connection, both before start-up goes on; the frame's
    // creation does not prepare its look again.
    const int wheel = IndexOf(steps, "NkWheel_Initialize");
    ASSERT_GE(wheel, 0);
    for (const char* step : {"LoadPreferences", "Frame.Fonts", "Frame.Themes", "Frame.Skin", "Palette",
                             "NkFileIO_CreateFileIOManagerKeyedEx2", "Frame.IconsAndMenu", "WindowSystem.Connected"}) {
        const int at = IndexOf(steps, step);
        EXPECT_GE(at, 0) << step;
        EXPECT_LT(at, wheel) << step;
    }
    EXPECT_EQ(-1, IndexOf(steps, "Frame.Themes", IndexOf(steps, "Frame.Themes") + 1));
    EXPECT_EQ(-1, IndexOf(steps, "Palette", IndexOf(steps, "Palette") + 1));
    ExpectInOrder(steps, {"NkLoadWindowPlacement", "Frame.Modules", "MainFrame_Create", "Frame.Shown"});
    EXPECT_TRUE(NoErrorBox(steps));
}

// The File menu's recent projects are read once the frame shows, before start-up completes: the
// stored entry is there to choose when the frame takes its first command.
TEST_F(StartupTest, TheRecentProjectsAreReadAfterTheShowAndOpenFromTheFileMenu)
{
    const std::wstring missing = TempFile(L"tovin-recent") + L".tov";
    DeleteFileW(missing.c_str());
    HNKMETRIC store = nullptr;
    ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
    NkSetMetric(store, 10000, PREFS_VERSION);
    NkSetMetricString(store, RECENTFILE_METRIC, missing.c_str());
    NkSetMetric(store, RECENTFILE_METRIC + 1, RECENTFILE_MARK);
    NkMetric_Close(store);

    CNotifyWindow notify;
    CChild child;
    ASSERT_TRUE(child.Start(L"/NOLOGO" + NotifyArg(notify.hwnd()), Env()));
    for (DWORD waited = 0; notify.Count(3) == 0 && waited < kTimeout; waited += 50)
        PumpFor(50);
    ASSERT_GE(notify.Count(3), 1);
    std::vector<HWND> frames = WindowsOf(child.pid(), L"Tovin.Class.Frame", true);
    ASSERT_EQ(1u, frames.size());
    std::vector<std::string> steps = Steps(child.pid());
    ExpectInOrder(steps, {"MainFrame_Create", "Frame.Shown", "Frame.RecentFiles", "Frame.MediaExtensions",
                          "App_Init.Done"});

    // The first entry names a project that is gone: choosing it says so.
    PostMessageW(frames[0], WM_COMMAND, RECENTFILE_COMMAND, 0);
    std::vector<HWND> boxes;
    for (DWORD waited = 0; boxes.empty() && waited < kTimeout; waited += 100) {
        PumpFor(100);
        boxes = DialogsOf(child.pid());
    }
    ASSERT_EQ(1u, boxes.size());
    PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
    for (DWORD waited = 0; !DialogsOf(child.pid()).empty() && waited < kTimeout; waited += 100)
        PumpFor(100);
    // The told failure is the run's exit code; the run ends.
    PostMessageW(frames[0], WM_CLOSE, 0, 0);
    EXPECT_EQ(APP_EXIT_FAILED, child.Wait(kTimeout));
}

TEST_F(StartupTest, TheFontFoldersOfEndedRunsGoAfterTheFrameShows)
{
    // A run that ended without removing its font folder (no process has a number that large).
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"Tovin.fonts.4000000000";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring file = folder + L"\\NkHandle.fnt";
    HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);

    CChild child;
    ASSERT_TRUE(child.Start(L"/NOWINDOW /EXIT", Env()));
    EXPECT_EQ(0, child.Wait(kTimeout));
    const bool gone = GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
    EXPECT_TRUE(gone);
    // The sweep's thread is started once the frame shows.
    std::vector<std::string> steps = Steps(child.pid());
    int sweep = -1;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].rfind("NkTempNote_Sweep ", 0) == 0)
            sweep = static_cast<int>(i);
    EXPECT_GT(sweep, IndexOf(steps, "Frame.Shown"));
    EXPECT_GE(IndexOf(steps, "Frame.Shown"), 0);
}

TEST_F(StartupTest, TheSplashShowsItsImageUnlessTurnedOff)
{
    struct tCASE {
        const wchar_t* args;
        int minSplashTime;   // -1: the default
        int hideSplash;      // -1: the default
        bool shown;
    } cases[] = {
        {L"/LOGO /EXIT", -1, -1, true},
        {L"/NOLOGO /EXIT", -1, -1, false},
        {L"/LOGO /EXIT", 0, -1, false},
        // Without a choice on the command line the preference decides; with one, the command line.
        {L"/EXIT", -1, -1, true},
        {L"/EXIT", -1, 1, false},
        {L"/LOGO /EXIT", -1, 1, true},
        // A windowless run with nothing to do is over before a splash is seen, unless asked for one.
        {L"/NOWINDOW /EXIT", -1, -1, false},
        {L"/LOGO /NOWINDOW /EXIT", -1, -1, true},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.args, c.args + wcslen(c.args)) << " " << c.minSplashTime << " "
                                        << c.hideSplash);
        DeleteStoreRoot(kRoot);
        DeleteFileW(m_trace.c_str());
        if (c.minSplashTime >= 0 || c.hideSplash >= 0) {
            HNKMETRIC store = nullptr;
            ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
            NkSetMetric(store, 10000, PREFS_VERSION);
            if (c.minSplashTime >= 0)
                NkSetMetric(store, 10059, c.minSplashTime);
            if (c.hideSplash >= 0)
                NkSetMetric(store, 10060, c.hideSplash);
            NkMetric_Close(store);
        }
        CChild child;
        ASSERT_TRUE(child.Start(c.args, Env()));
        EXPECT_EQ(0, child.Wait(kTimeout));
        std::vector<std::string> steps = Steps(child.pid());
        EXPECT_EQ(c.shown, IndexOf(steps, "Splash_Show") >= 0);
        EXPECT_EQ(-1, IndexOf(steps, "Splash_Show.NoImage"));
        // Its window is made once the frame shows, not beside the frame's creation.
        if (c.shown)
            ExpectInOrder(steps, {"MainFrame_Create", "Frame.Shown", "Splash_Show"});
        EXPECT_GE(IndexOf(steps, "App_Init.Done"), 0);
    }
}

// The splash window's client area shows its image (the text lies to the right of x 285).
TEST_F(StartupTest, TheSplashDrawsItsImage)
{
    HNKLANG lang = nullptr;
    ASSERT_GE(NkLang_Open(&lang, GetModuleHandleW(nullptr), 0, 0), 0);
    BITMAPINFOHEADER* image = NkLoadResourcePngDib(lang, MAKEINTRESOURCEW(Brand_GetResourceId(BRAND_RES_SPLASH)));
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(32, image->biBitCount);
    const int height = image->biHeight < 0 ? -image->biHeight : image->biHeight;
    auto expected = [&](int x, int y) {
        const int row = image->biHeight < 0 ? y : height - 1 - y;
        const uint8_t* p = static_cast<const uint8_t*>(NkDibGetBits(image)) + row * image->biWidth * 4 + x * 4;
        return RGB(p[2], p[1], p[0]);
    };
    const POINT samples[] = {{12, 12}, {140, 150}, {260, height - 12}, {30, height / 2}};

    // Start-up is held once the splash is being made (after the frame shows), until the pixels were read.
    const wchar_t* const endName = L"TovinTestSplashPixelsRead";
    HANDLE end = CreateEventW(nullptr, TRUE, FALSE, endName);
    ASSERT_NE(nullptr, end);
    CChild child;
    ASSERT_TRUE(child.Start(L"/LOGO /EXIT", Env({{L"TOVIN_TEST_DELAY", L"NkOleInit:20000"},
                                                {L"TOVIN_TEST_DELAY_END", endName}})));
    int matched = 0;
    COLORREF seen[4] = {};
    for (DWORD waited = 0; matched < 4 && waited < 18000; waited += 100) {
        PumpFor(100);
        std::vector<HWND> splash = WindowsOf(child.pid(), L"Tovin.Splash", true);
        if (splash.empty())
            continue;
        POINT origin = {0, 0};
        ClientToScreen(splash[0], &origin);
        HDC screen = GetDC(nullptr);
        matched = 0;
        for (int i = 0; i < 4; ++i) {
            seen[i] = GetPixel(screen, origin.x + samples[i].x, origin.y + samples[i].y);
            matched += seen[i] == expected(samples[i].x, samples[i].y);
        }
        ReleaseDC(nullptr, screen);
    }
    SetEvent(end);
    EXPECT_EQ(0, child.Wait(kTimeout));
    CloseHandle(end);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected(samples[i].x, samples[i].y), seen[i]) << samples[i].x << "," << samples[i].y;
    NkDibFree(image, 0);
    NkLang_Close(lang);
}

// The client area of a window as the screen shows it, once two looks in a row agree (or the last
// look when the limit comes first).
// Where the window's thread shows its caret, in the window's client coordinates (empty when none).
RECT CaretRect(HWND wnd)
{
    RECT rc = {};
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof(gui);
    if (GetGUIThreadInfo(GetWindowThreadProcessId(wnd, nullptr), &gui) && gui.hwndCaret) {
        rc = gui.rcCaret;
        MapWindowPoints(gui.hwndCaret, wnd, reinterpret_cast<POINT*>(&rc), 2);
    }
    return rc;
}

// The Video Preview's window in the frame's client coordinates: its picture is the cursor's frame,
// rendered after the first paint by design.
BOOL CALLBACK FindPreview(HWND child, LPARAM data)
{
    wchar_t text[32] = L"";
    GetWindowTextW(child, text, 32);
    if (wcscmp(text, L"Video Preview") != 0 || !IsWindowVisible(child))
        return TRUE;
    *reinterpret_cast<HWND*>(data) = child;
    return FALSE;
}

RECT PreviewRect(HWND frame)
{
    HWND preview = nullptr;
    EnumChildWindows(frame, FindPreview, reinterpret_cast<LPARAM>(&preview));
    RECT rc = {};
    if (preview) {
        GetWindowRect(preview, &rc);
        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&rc), 2);
    }
    return rc;
}

std::vector<uint32_t> SteadyClientPixels(HWND wnd, SIZE* size)
{
    std::vector<uint32_t> last;
    for (DWORD waited = 0; waited < 10000; waited += 50) {
        RECT rc;
        GetClientRect(wnd, &rc);
        POINT origin = {0, 0};
        ClientToScreen(wnd, &origin);
        size->cx = rc.right;
        size->cy = rc.bottom;
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = rc.right;
        bi.bmiHeader.biHeight = -rc.bottom;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        std::vector<uint32_t> now;
        if (dib && bits) {
            HGDIOBJ old = SelectObject(mem, dib);
            BitBlt(mem, 0, 0, rc.right, rc.bottom, screen, origin.x, origin.y, SRCCOPY);
            GdiFlush();
            now.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + rc.right * rc.bottom);
            SelectObject(mem, old);
            DeleteObject(dib);
        }
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
        if (!now.empty() && now == last)
            return now;
        last = std::move(now);
        PumpFor(50);
    }
    return last;
}

// The client area as the screen shows it, as a PNG at the path TOVIN_FIRSTFRAME_SHOT gives plus a suffix.
void WriteClientShot(HWND wnd, const wchar_t* suffix)
{
    const std::wstring path = frametest::ShotPath("TOVIN_FIRSTFRAME_SHOT");
    if (path.empty())
        return;
    RECT rc;
    GetClientRect(wnd, &rc);
    MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    frametest::SaveScreenShot(rc, path + suffix);
}

// The frame as it first comes up is the frame once everything start-up leaves for later is done:
// nothing it makes after the show changes what shows. With TOVIN_FIRSTFRAME_SHOT naming a path,
// both pictures are written beside it (".first.png", ".settled.png").
TEST_F(StartupTest, TheFirstFrameLooksAsTheSettledFrame)
{
    CNotifyWindow notify;
    CChild child;
    ASSERT_TRUE(child.Start(L"/NOLOGO" + NotifyArg(notify.hwnd()), Env()));
    HWND frame = nullptr;
    for (DWORD waited = 0; !frame && waited < 60000; waited += 10) {
        std::vector<HWND> shown = WindowsOf(child.pid(), L"Tovin.Class.Frame", true);
        if (!shown.empty())
            frame = shown[0];
        else
            PumpFor(10);
    }
    ASSERT_NE(nullptr, frame);
    // Other tests' windows come and go on the same screen and take the activation, which the
    // frame's panes show: the frame is kept above them, and active, for both pictures.
    auto bringUp = [frame] {
        SetWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(frame);
        for (DWORD waited = 0; GetForegroundWindow() != frame && waited < 5000; waited += 20)
            PumpFor(20);
        CChild::WaitUntilIdle(frame, 30000);
    };
    CChild::WaitUntilIdle(frame, 30000);
    bringUp();
    SIZE firstSize = {}, settledSize = {};
    const std::vector<uint32_t> first = SteadyClientPixels(frame, &firstSize);
    const RECT firstCaret = CaretRect(frame);
    WriteClientShot(frame, L".first.png");

    auto idle = [&notify] {
        for (const auto& r : notify.records)
            if (r.kind == 3 && r.text.rfind(L"Idle:", 0) == 0)
                return true;
        return false;
    };
    for (DWORD waited = 0; !idle() && waited < 60000; waited += 50)
        PumpFor(50);
    EXPECT_TRUE(idle());
    bringUp();
    const std::vector<uint32_t> settled = SteadyClientPixels(frame, &settledSize);
    const RECT settledCaret = CaretRect(frame);
    const RECT preview = PreviewRect(frame);
    WriteClientShot(frame, L".settled.png");
    // The status bar's fields (the free memory, the record time) follow the system's state: the
    // rows above it are compared.
    int rows = firstSize.cy;
    if (HWND status = FindWindowExW(frame, nullptr, TOVIN_CLASS_STATUSBAR, nullptr)) {
        RECT bar;
        GetWindowRect(status, &bar);
        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&bar), 2);
        rows = bar.top > 0 && bar.top < rows ? bar.top : rows;
    }

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, child.Wait(kTimeout));
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(firstSize.cx, settledSize.cx);
    ASSERT_EQ(firstSize.cy, settledSize.cy);
    // The track view's cursor is the system caret, which blinks: its pixels are left out, and so is
    // the Video Preview's picture.
    size_t differing = 0, at = 0;
    for (size_t i = 0; i < static_cast<size_t>(rows) * firstSize.cx; ++i) {
        const POINT pt = {static_cast<LONG>(i % firstSize.cx), static_cast<LONG>(i / firstSize.cx)};
        if (PtInRect(&firstCaret, pt) || PtInRect(&settledCaret, pt) || PtInRect(&preview, pt))
            continue;
        if ((first[i] & 0xFFFFFF) != (settled[i] & 0xFFFFFF) && differing++ == 0)
            at = i;
    }
    EXPECT_EQ(0u, differing) << "first at " << at % firstSize.cx << "," << at / firstSize.cx << " of "
                             << firstSize.cx << "x" << firstSize.cy;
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
    auto position = [&](DWORD pid, const char* step) { return LineOf(lines, pid, step); };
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

// A second start that names something to open hands its command line to the running instance and
// ends without a frame of its own; the running instance runs the line (here a response file that
// names a notify window, which then hears from it).
TEST_F(StartupTest, ASecondStartHandsItsCommandLineToTheRunningInstance)
{
    CNotifyWindow notify;
    std::wstring rsp = TempFile(L"tovin-handover");
    ASSERT_TRUE(WriteText(rsp, NotifyArg(notify.hwnd())));

    CChild first;
    ASSERT_TRUE(first.Start(L"/NOLOGO", Env()));
    std::vector<HWND> frames;
    for (int i = 0; i < 900 && frames.empty(); ++i) {
        PumpFor(100);
        frames = WindowsOf(first.pid(), L"Tovin.Class.Frame", false);
    }
    ASSERT_FALSE(frames.empty());

    CChild second;
    ASSERT_TRUE(second.Start(L"@\"" + rsp + L"\"", Env()));
    EXPECT_EQ(0, second.Wait(kTimeout));
    std::vector<std::string> steps = Steps(second.pid());
    EXPECT_GE(IndexOf(steps, "App_Init.HandedOver"), 0);
    EXPECT_EQ(-1, IndexOf(steps, "MainFrame_Create")) << "no frame of its own";
    for (int i = 0; i < 300 && notify.Count(2) == 0; ++i)
        PumpFor(100);
    // At least once: when the line arrives before the first instance's own start-up line has run,
    // that run reports to the same notify window too.
    EXPECT_GE(notify.Count(2), 1) << "the running instance ran the handed-over line";
    EXPECT_TRUE(DialogsOf(first.pid()).empty());
    // The frame's tooltip window comes up, owned by the frame, once start-up is complete.
    std::vector<HWND> tips;
    for (int i = 0; i < 600 && tips.empty(); ++i) {
        PumpFor(50);
        tips = WindowsOf(first.pid(), L"tooltips_class32", true);
    }
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(frames[0], GetWindow(tips[0], GW_OWNER));

    // A response file that names itself, handed over the same way: the running instance shows one
    // box and lives on, and the second start is not held by that box.
    std::wstring self = TempFile(L"tovin-self");
    ASSERT_TRUE(WriteText(self, L"@\"" + self + L"\""));
    CChild third;
    ASSERT_TRUE(third.Start(L"@\"" + self + L"\"", Env()));
    EXPECT_EQ(0, third.Wait(kTimeout));
    std::vector<HWND> boxes;
    for (DWORD waited = 0; boxes.empty() && waited < kTimeout; waited += 100) {
        PumpFor(100);
        boxes = DialogsOf(first.pid());
    }
    ASSERT_EQ(1u, boxes.size());
    PumpFor(500);
    EXPECT_EQ(1u, DialogsOf(first.pid()).size());
    PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
    for (DWORD waited = 0; !DialogsOf(first.pid()).empty() && waited < kTimeout; waited += 100)
        PumpFor(100);
    std::vector<std::string> firstSteps = Steps(first.pid());
    // A run that goes on after its command line looks for the scanners' manager once painted.
    EXPECT_GE(IndexOf(firstSteps, "Frame.TwainLoad"), 0);
    int box = IndexOf(firstSteps, "ErrorBox 5 0x8004E008");
    EXPECT_GE(box, 0);
    EXPECT_EQ(-1, IndexOf(firstSteps, "ErrorBox 5 0x8004E008", box + 1));

    ASSERT_TRUE(IsWindow(frames[0]));
    PostMessageW(frames[0], WM_CLOSE, 0, 0);
    EXPECT_EQ(0, first.Wait(kTimeout));
    DeleteFileW(rsp.c_str());
    DeleteFileW(self.c_str());
}

TEST_F(StartupTest, AStartUpHeldTooLongIsNotWaitedForBeyondTenSeconds)
{
    // The first holds the mutex for longer than the second waits: the second starts regardless, and
    // does not release a mutex it never obtained.
    CChild first;
    CChild second;
    // The first's hold ends once the second is done (or after 20 s).
    const wchar_t* const endName = L"TovinTestStartupDelayEnd";
    HANDLE end = CreateEventW(nullptr, TRUE, FALSE, endName);
    ASSERT_NE(nullptr, end);
    ASSERT_TRUE(first.Start(L"/NOWINDOW /EXIT",
                            Env({{L"TOVIN_TEST_DELAY", L"LoadPreferences:20000"}, {L"TOVIN_TEST_DELAY_END", endName}})));
    std::vector<std::string> firstSteps;
    for (DWORD waited = 0; IndexOf(firstSteps, "LoadPreferences") < 0 && waited < kTimeout; waited += 50) {
        PumpFor(50);
        firstSteps = Steps(first.pid());
    }
    ASSERT_TRUE(second.Start(L"/NOWINDOW /EXIT", Env()));
    EXPECT_EQ(0, second.Wait(kTimeout));
    SetEvent(end);
    EXPECT_EQ(0, first.Wait(kTimeout));
    CloseHandle(end);

    std::vector<tTRACELINE> lines = ReadTrace(m_trace);
    auto position = [&](DWORD pid, const char* step) { return LineOf(lines, pid, step); };
    EXPECT_GE(position(first.pid(), "Mutex.Acquired"), 0);
    EXPECT_GE(position(second.pid(), "Mutex.NotAcquired"), 0);
    EXPECT_EQ(-1, position(second.pid(), "Mutex.Acquired"));
    // The second's whole run lies inside the first's start-up.
    int secondDone = position(second.pid(), "App_Shutdown.Done");
    EXPECT_GE(secondDone, 0);
    EXPECT_LT(secondDone, position(first.pid(), "Mutex.Released"));
}

TEST_F(StartupTest, FailingStepShowsOneBoxAndExitsWithFailure)
{
    struct tCASE {
        const wchar_t* step;
        bool frameCreated;
        bool loopRuns;
    };
    const tCASE cases[] = {
        {L"NkMetric_Open", false, false},
        {L"VideoCache_Startup", false, false},
        {L"Project_Create", false, false},
        // Steps after the frame's show: the run ends as before it, the frame going after the box.
        {L"NkVideoPlugin_CreateInstance", true, false},
        {L"Transport_Startup", true, false},
        {L"KeyframeCurves_Init", true, false},
        {L"App_CreateFrameworkApp", true, false},
        {L"NkWtsRegisterSessionNotification", true, true},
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
        EXPECT_EQ(c.loopRuns, IndexOf(steps, "App_MessageLoop.Done") >= 0);
        // Whatever started is stopped again.
        ExpectInOrder(steps, {"App_Init.Failed", "App_Shutdown", "Transport_Shutdown", "StopJobThread",
                              "VideoCache_Shutdown", "App_Shutdown.Done"});
    }
}

TEST_F(StartupTest, AFailureBeforeTheCommandLineIsReadShowsARealBox)
{
    // The language module fails before NOWINDOW is known: the one box is a real window.
    CChild child;
    ASSERT_TRUE(child.Start(L"/NOWINDOW /EXIT", Env({{L"TOVIN_TEST_FAIL", L"NkLang_Open"}})));
    std::vector<HWND> boxes;
    for (DWORD waited = 0; boxes.empty() && waited < kTimeout; waited += 100) {
        PumpFor(100);
        boxes = DialogsOf(child.pid());
    }
    ASSERT_EQ(1u, boxes.size());
    PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
    EXPECT_EQ(2, child.Wait(kTimeout));
    std::vector<std::string> steps = Steps(child.pid());
    int box = IndexOf(steps, "ErrorBox 26 0x80004005");
    EXPECT_GE(box, 0);
    EXPECT_EQ(-1, IndexOf(steps, "ErrorBox 26 0x80004005", box + 1));
    EXPECT_EQ(-1, IndexOf(steps, "App_ParseCommandLine"));
    ExpectInOrder(steps, {"NkLang_Open", "App_Init.Failed", "App_Shutdown", "App_Shutdown.Done"});
}

// A response file that does not read as a command line (text of one byte a character) runs nothing
// and ends the run with 2; what is wrong with it is told: to the notify window when there is one,
// else, with a window, in a box on screen.
TEST_F(StartupTest, AResponseFileThatIsNoCommandLineIsToldWhatIsWrongWithIt)
{
    const std::wstring rsp = TempFile(L"tovin-rsp");
    {
        std::string text;
        while (text.size() < (1u << 20))
            text += "/NOLOGO some words of 8-bit text\r\n";
        HANDLE f = CreateFileW(rsp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        DWORD n = 0;
        WriteFile(f, text.data(), 1u << 20, &n, nullptr);
        CloseHandle(f);
    }
    const std::wstring told = rsp + L" is not a command line: it reads as text of one byte a character";
    for (const wchar_t* mode : {L" /NOWINDOW /EXIT", L" /EXIT"}) {
        SCOPED_TRACE(testing::Message() << "with a notify window," << std::string(mode, mode + wcslen(mode)));
        CNotifyWindow notify;
        CChild child;
        ASSERT_TRUE(child.Start(L"\"@" + rsp + L"\"" + mode + NotifyArg(notify.hwnd()), Env()));
        EXPECT_EQ(2, child.Wait(kTimeout));
        ASSERT_EQ(1, notify.Count(0));
        for (const auto& r : notify.records) {
            if (r.kind == 0) {
                EXPECT_NE(std::wstring::npos, r.text.find(told)) << testing::PrintToString(r.text);
            }
        }
    }
    {
        SCOPED_TRACE("with a window and no notify window");
        CChild child;
        ASSERT_TRUE(child.Start(L"\"@" + rsp + L"\" /EXIT", Env()));
        std::vector<HWND> boxes;
        for (DWORD waited = 0; boxes.empty() && waited < kTimeout; waited += 100) {
            PumpFor(100);
            boxes = DialogsOf(child.pid());
        }
        ASSERT_EQ(1u, boxes.size());
        wchar_t text[2048] = L"";
        GetDlgItemTextW(boxes[0], 0xFFFF, text, 2048);
        EXPECT_NE(std::wstring::npos, std::wstring(text).find(told)) << testing::PrintToString(std::wstring(text));
        PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
        EXPECT_EQ(2, child.Wait(kTimeout));
    }
    DeleteFileW(rsp.c_str());
}

TEST_F(StartupTest, RefusalsAndPositiveResultsEndStartUpWithoutABox)
{
    struct tCASE {
        const wchar_t* fail;
        int exitCode;
        bool transportStarted;
    };
    const tCASE cases[] = {
        // The kernel refuses the version (it reports that itself).
        {L"NkKernel_CheckVersion", 2, false},
        {L"NkMetric_Open=1", 1, false},
        {L"NkMetric_OpenSubKey=1", 1, false},
        {L"VideoEngine_Create=1", 1, true},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.fail, c.fail + wcslen(c.fail)));
        DeleteFileW(m_trace.c_str());
        CNotifyWindow notify;
        CChild child;
        ASSERT_TRUE(child.Start(L"/NOWINDOW /EXIT" + NotifyArg(notify.hwnd()), Env({{L"TOVIN_TEST_FAIL", c.fail}})));
        EXPECT_EQ(c.exitCode, child.Wait(kTimeout));
        EXPECT_EQ(0, notify.Count(0)) << "boxes";
        std::vector<std::string> steps = Steps(child.pid());
        EXPECT_TRUE(NoErrorBox(steps));
        EXPECT_EQ(-1, IndexOf(steps, "App_Init.Failed"));
        EXPECT_EQ(-1, IndexOf(steps, "MainFrame_Create"));
        EXPECT_EQ(-1, IndexOf(steps, "App_MessageLoop.Done"));
        ExpectInOrder(steps, {"TestHook.Fail", "App_Init.Ended", "App_Shutdown", "App_Shutdown.Done"});
        if (c.transportStarted)
            ExpectInOrder(steps, {"App_Init.Ended", "Transport_Shutdown", "StopJobThread", "VideoCache_Shutdown"});
    }
}

TEST_F(StartupTest, AFrameThatCannotBeMadeEndsTheRunAfterTheRemainingSteps)
{
    CNotifyWindow notify;
    CChild child;
    ASSERT_TRUE(child.Start(L"/NOWINDOW /EXIT" + NotifyArg(notify.hwnd()),
                            Env({{L"TOVIN_TEST_FAIL", L"MainFrame_Create"}})));
    EXPECT_EQ(2, child.Wait(kTimeout));
    EXPECT_EQ(0, notify.Count(0)) << "boxes of start-up's own";
    std::vector<std::string> steps = Steps(child.pid());
    EXPECT_TRUE(NoErrorBox(steps));
    ExpectInOrder(steps, {"MainFrame_Create", "App_OpenJoystick", "App_CreateFrameworkApp",
                          "Project_CaptureSavedMuteSolo", "ScriptHost_Create", "App_Init.NoFrame", "App_Shutdown",
                          "Transport_Shutdown", "StopJobThread", "VideoCache_Shutdown", "App_Shutdown.Done"});
    EXPECT_EQ(-1, IndexOf(steps, "Frame.Shown"));
    EXPECT_EQ(-1, IndexOf(steps, "App_MessageLoop.Done"));
}

TEST_F(StartupTest, AStoredMaximisedFrameOpensMaximisedAlsoBehindTheSplash)
{
    HNKMETRIC store = nullptr;
    ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
    NkSetMetric(store, 10000, PREFS_VERSION);
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    wp.showCmd = SW_SHOWMAXIMIZED;
    SetRect(&wp.rcNormalPosition, 120, 100, 920, 700);
    ASSERT_EQ(0, NkSaveWindowPlacementEx(store, 100, &wp));
    NkMetric_Close(store);

    struct tCASE {
        const wchar_t* args;
        const wchar_t* fail;    // TOVIN_TEST_FAIL, or none
        const char* placement;
        bool withoutSplash;     // shown again as without a splash once none came up
    };
    const tCASE cases[] = {
        {L"/NOLOGO /EXIT", nullptr, "Frame.Placement 3", false},
        // Placed hidden behind the splash, then shown without taking the activation from it.
        {L"/LOGO /EXIT", nullptr, "Frame.Placement 0", false},
        // Shown before the splash's window is made; when none comes up it gets its own show.
        {L"/LOGO /EXIT", L"Splash_LoadImage", "Frame.Placement 0", true},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.args, c.args + wcslen(c.args)) << (c.fail ? " without image" : ""));
        DeleteFileW(m_trace.c_str());
        CChild child;
        ASSERT_TRUE(c.fail ? child.Start(c.args, Env({{L"TOVIN_TEST_FAIL", c.fail}})) : child.Start(c.args, Env()));
        EXPECT_EQ(0, child.Wait(kTimeout));
        std::vector<std::string> steps = Steps(child.pid());
        ExpectInOrder(steps, {"MainFrame_Create", c.placement, "Frame.Shown", "App_Init.Done"});
        EXPECT_GE(IndexOf(steps, "Frame.Maximized"), 0);
        EXPECT_EQ(c.withoutSplash, IndexOf(steps, "Splash_Show.NoImage") >= 0);
        EXPECT_EQ(c.withoutSplash, IndexOf(steps, "Frame.ShownWithoutSplash") >= 0);
        if (c.withoutSplash)
            ExpectInOrder(steps, {"Frame.Shown", "Frame.ShownWithoutSplash", "App_Init.Done"});
        // What the run kept of the frame's place: still maximized over the same restored place.
        WINDOWPLACEMENT kept = {};
        ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
        EXPECT_EQ(1, NkLoadWindowPlacement(store, 100, 0, &kept));
        NkMetric_Close(store);
        EXPECT_EQ(SW_SHOWMAXIMIZED, static_cast<int>(kept.showCmd));
        EXPECT_TRUE(EqualRect(&kept.rcNormalPosition, &wp.rcNormalPosition))
            << kept.rcNormalPosition.left << "," << kept.rcNormalPosition.top << " " << kept.rcNormalPosition.right
            << "," << kept.rcNormalPosition.bottom;
    }
}

TEST_F(StartupTest, ForeignAndCorruptStoreValuesStartWithTheDefaults)
{
    // Values of the wrong registry kind or size under the names the program reads.
    const wchar_t text[] = L"not a number";
    const BYTE shortBlock[7] = {1, 2, 3, 4, 5, 6, 7};
    std::vector<BYTE> noise(1064);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<BYTE>(i * 131 + 7);
    const DWORD huge = 0x7FFFFFFF;
    SetRawValue(kRoot, L"10000", REG_SZ, text, sizeof text);
    SetRawValue(kRoot, L"10005", REG_BINARY, shortBlock, sizeof shortBlock);
    SetRawValue(kRoot, L"10059", REG_DWORD, &huge, sizeof huge);
    SetRawValue(kRoot, L"10060", REG_SZ, text, sizeof text);
    SetRawValue(kRoot, L"10006.txt", REG_DWORD, &huge, sizeof huge);
    SetRawValue(kRoot, L"100.bin", REG_BINARY, shortBlock, sizeof shortBlock);
    SetRawValue(kRoot, L"101.bin", REG_BINARY, noise.data(), static_cast<DWORD>(noise.size()));

    for (const wchar_t* args : {L"/NOWINDOW /EXIT", L"/NOLOGO /EXIT"}) {
        SCOPED_TRACE(testing::Message() << std::string(args, args + wcslen(args)));
        DeleteFileW(m_trace.c_str());
        CChild child;
        ASSERT_TRUE(child.Start(args, Env()));
        EXPECT_EQ(0, child.Wait(kTimeout));
        std::vector<std::string> steps = Steps(child.pid());
        EXPECT_TRUE(NoErrorBox(steps));
        ExpectInOrder(steps, {"LoadPreferences", "MainFrame_Create", "App_Init.Done", "App_Shutdown.Done"});
    }
    // The windowed run wrote a sound record back.
    HNKMETRIC store = nullptr;
    ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
    EXPECT_EQ(0, NkDoesMetricExist(store, 10000, NKMETRIC_NUMBER));
    NkMetric_Close(store);
}

TEST_F(StartupTest, EveryMetricReadAtStartUpMayHoldForeignValues)
{
    // A record of this version, so that the values are read rather than reset; then, under every
    // number the program reads, a value of the wrong kind and blocks of noise, some of the right size.
    HNKMETRIC store = nullptr;
    ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
    NkSetMetric(store, 10000, PREFS_VERSION);
    NkMetric_Close(store);
    const wchar_t text[] = L"\x263A not a value";
    const DWORD outOfRange = 0x80000001;
    std::vector<BYTE> noise(2048);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<BYTE>((i * 2654435761u) >> 13);
    auto blockSize = [](int n) -> DWORD {
        if (n == 100 || n == 3000)
            return sizeof(WINDOWPLACEMENT);
        if (n == 101 || (n >= 110 && n <= 119))
            return 1064;
        return static_cast<DWORD>(n % 61 + 1);
    };
    std::vector<int> numbers = {100, 101, 3000, 8001};
    for (int n = 110; n <= 119; ++n)
        numbers.push_back(n);
    for (int n = 300; n <= 310; ++n)
        numbers.push_back(n);
    for (int n = 400; n <= 410; ++n)
        numbers.push_back(n);
    for (int n = 1000; n <= 1039; ++n)
        numbers.push_back(n);
    for (int n = 10001; n <= 10818; ++n)
        numbers.push_back(n);
    for (int n : numbers) {
        std::wstring name = std::to_wstring(n);
        if (n % 2)
            SetRawValue(kRoot, name.c_str(), REG_DWORD, &outOfRange, sizeof outOfRange);
        else
            SetRawValue(kRoot, name.c_str(), REG_SZ, text, sizeof text);
        SetRawValue(kRoot, (name + L".txt").c_str(), REG_DWORD, &outOfRange, sizeof outOfRange);
        SetRawValue(kRoot, (name + L".bin").c_str(), REG_BINARY, noise.data(), blockSize(n));
    }

    for (const wchar_t* args : {L"/NOWINDOW /EXIT", L"/NOLOGO /EXIT"}) {
        SCOPED_TRACE(testing::Message() << std::string(args, args + wcslen(args)));
        DeleteFileW(m_trace.c_str());
        CChild child;
        ASSERT_TRUE(child.Start(args, Env()));
        EXPECT_EQ(0, child.Wait(kTimeout));
        std::vector<std::string> steps = Steps(child.pid());
        EXPECT_TRUE(NoErrorBox(steps));
        ExpectInOrder(steps, {"LoadPreferences", "MainFrame_Create", "Frame.Shown", "App_Init.Done",
                              "App_Shutdown.Done"});
    }
}

TEST_F(StartupTest, CrashInTheLoopIsReportedAndEndsWith99)
{
    struct tCASE {
        const wchar_t* crash;
        const char* hook;
        const wchar_t* detail;   // in the report's text
    } cases[] = {
        {L"CmdLine_RunText", "TestHook.Crash", L"GUI"},
        // A C++ exception cannot unwind through the system's frames: it is reported as a crash too.
        {L"CmdLine_RunText:throw", "TestHook.Throw", L"test exception at CmdLine_RunText"},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.crash, c.crash + wcslen(c.crash)));
        DeleteFileW(m_trace.c_str());
        CNotifyWindow notify;
        CChild child;
        ASSERT_TRUE(child.Start(L"/NOWINDOW /EXIT" + NotifyArg(notify.hwnd()), Env({{L"TOVIN_TEST_CRASH", c.crash}})));
        EXPECT_EQ(99, child.Wait(kTimeout));
        EXPECT_EQ(1, notify.Count(0)) << "exception reports";
        for (const auto& r : notify.records) {
            if (r.kind == 0) {
                EXPECT_NE(std::wstring::npos, r.text.find(c.detail)) << std::string(r.text.begin(), r.text.end());
            }
        }
        std::vector<std::string> steps = Steps(child.pid());
        ExpectInOrder(steps, {"App_Init.Done", c.hook, "Exception", "ExitProcess 99"});
        EXPECT_EQ(-1, IndexOf(steps, "App_Shutdown"));
    }
}

} // namespace

namespace {

// The palette handler with the display palette of start-up and no DrawDib context.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedPalette = g_Palette;
        m_savedDrawDib = g_hDrawDib;
        HDC screen = GetDC(nullptr);
        g_Palette = CreateHalftonePalette(screen);
        ReleaseDC(nullptr, screen);
        g_hDrawDib = nullptr;
        App_EndDrawDib();
        m_wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                nullptr);
        m_other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
        ValidateRect(m_wnd, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(m_wnd);
        DestroyWindow(m_other);
        App_EndDrawDib();
        DeleteObject(g_Palette);
        g_Palette = m_savedPalette;
        g_hDrawDib = m_savedDrawDib;
    }
    bool NeedsPaint() const { return GetUpdateRect(m_wnd, nullptr, FALSE) != FALSE; }

    HWND m_wnd = nullptr;
    HWND m_other = nullptr;
    HPALETTE m_savedPalette = nullptr;
    HANDLE m_savedDrawDib = nullptr;
};

TEST_F(PaletteTest, AChangeMadeByTheWindowItselfIsNotAnsweredWithARepaint)
{
    ASSERT_TRUE(g_Palette);
    EXPECT_EQ(0, App_OnPaletteMessage(m_wnd, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(m_wnd), 0));
    EXPECT_FALSE(NeedsPaint());
    // Another window's change: the palette is realised in the background and the window repaints.
    App_OnPaletteMessage(m_wnd, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(m_other), 0);
    EXPECT_TRUE(NeedsPaint());
}

// Start-up begins no DrawDib context: its first use begins it, once; a display without palette
// colours has nothing to realise and the palette handler begins none there.
TEST_F(PaletteTest, TheDrawDibContextIsBegunOnItsFirstUse)
{
    HDC screen = GetDC(nullptr);
    const bool paletteDisplay = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
    ReleaseDC(nullptr, screen);
    App_OnPaletteMessage(m_wnd, WM_QUERYNEWPALETTE, 0, 0);
    EXPECT_EQ(paletteDisplay, g_hDrawDib != nullptr);
    HANDLE first = App_GetDrawDib();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, App_GetDrawDib());
    App_OnPaletteMessage(m_wnd, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(m_other), 0);
    EXPECT_EQ(first, g_hDrawDib);
    App_EndDrawDib();
    EXPECT_EQ(nullptr, g_hDrawDib);
}

TEST_F(PaletteTest, OtherMessagesAreNotHandled)
{
    for (UINT msg : {static_cast<UINT>(WM_PALETTEISCHANGING), static_cast<UINT>(WM_PAINT), static_cast<UINT>(WM_SIZE)}) {
        EXPECT_EQ(0, App_OnPaletteMessage(m_wnd, msg, reinterpret_cast<WPARAM>(m_other), 0)) << msg;
        EXPECT_FALSE(NeedsPaint()) << msg;
    }
}

struct tMONITORCALLS {
    int calls = 0;
    HDC dc = nullptr;
    RECT rect = {};
};

BOOL CALLBACK CountMonitor(HMONITOR, HDC dc, LPRECT rect, LPARAM data)
{
    auto* calls = reinterpret_cast<tMONITORCALLS*>(data);
    ++calls->calls;
    calls->dc = dc;
    if (rect)
        calls->rect = *rect;
    return TRUE;
}

TEST(StartupMonitors, TheFallbackCallsBackOnceWithWhatItWasGiven)
{
    uint32_t saved = g_Prefs.useMultiMonitor;
    g_Prefs.useMultiMonitor = 0;
    App_InitMultiMonitor();
    ASSERT_TRUE(g_EnumDisplayMonitors);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    EXPECT_NE(reinterpret_cast<FARPROC>(g_EnumDisplayMonitors), GetProcAddress(user32, "EnumDisplayMonitors"));
    HDC dc = GetDC(nullptr);
    RECT clip = {10, 20, 30, 40};
    tMONITORCALLS calls;
    EXPECT_TRUE(g_EnumDisplayMonitors(dc, &clip, CountMonitor, reinterpret_cast<LPARAM>(&calls)));
    EXPECT_EQ(1, calls.calls);
    EXPECT_EQ(dc, calls.dc);
    EXPECT_TRUE(EqualRect(&clip, &calls.rect));
    ReleaseDC(nullptr, dc);

    g_Prefs.useMultiMonitor = 1;
    App_InitMultiMonitor();
    EXPECT_EQ(reinterpret_cast<FARPROC>(g_EnumDisplayMonitors), GetProcAddress(user32, "EnumDisplayMonitors"));
    g_Prefs.useMultiMonitor = saved;
    App_InitMultiMonitor();
}

TEST(StartupExitCode, AFailedStartUpNeverEndsWithSuccess)
{
    NKRESULT savedResult = g_StartupResult;
    tMAINFRAME* savedFrame = g_MainFrame;
    alignas(8) static char frameRecord[sizeof(void*) * 4];
    struct tCASE {
        NKRESULT startup;
        bool frame;
        int loop;
        int exitCode;
    } cases[] = {
        {NK_S_OK, true, APP_EXIT_SUCCESS, APP_EXIT_SUCCESS},
        {NK_S_OK, true, APP_EXIT_FAILED, APP_EXIT_FAILED},
        // A failed step: the loop's success is not the run's.
        {NK_E_FAIL, true, APP_EXIT_SUCCESS, APP_EXIT_FAILED},
        {NK_E_FAIL, false, APP_EXIT_SUCCESS, APP_EXIT_FAILED},
        {NK_E_FAIL, true, APP_EXIT_CANCELLED, APP_EXIT_CANCELLED},
        // Start-up ended without a failure (a positive result) and no frame: nothing was done.
        {1, false, APP_EXIT_SUCCESS, APP_EXIT_CANCELLED},
        {1, true, APP_EXIT_SUCCESS, APP_EXIT_SUCCESS},
    };
    for (const tCASE& c : cases) {
        g_StartupResult = c.startup;
        g_MainFrame = c.frame ? reinterpret_cast<tMAINFRAME*>(frameRecord) : nullptr;
        EXPECT_EQ(c.exitCode, App_FinalExitCode(c.loop))
            << std::hex << c.startup << " frame " << c.frame << " loop " << c.loop;
    }
    g_StartupResult = savedResult;
    g_MainFrame = savedFrame;
}

// The DLLs of a PE file's import directory, lower case, read from the file.
std::set<std::string> ImportedDlls(const std::wstring& path)
{
    std::set<std::string> names;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return names;
    std::vector<char> bytes(GetFileSize(file, nullptr));
    DWORD got = 0;
    BOOL read = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    if (!read || got != bytes.size() || got < sizeof(IMAGE_DOS_HEADER))
        return names;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    auto offsetOf = [&](DWORD rva) -> size_t {
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i)
            if (rva >= sections[i].VirtualAddress && rva < sections[i].VirtualAddress + sections[i].SizeOfRawData)
                return rva - sections[i].VirtualAddress + sections[i].PointerToRawData;
        return 0;
    };
    size_t at = offsetOf(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
    for (; at && at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= bytes.size(); at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(bytes.data() + at);
        if (!d->Name)
            break;
        std::string name = bytes.data() + offsetOf(d->Name);
        for (char& c : name)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        names.insert(name);
    }
    return names;
}

DWORD WINAPI FirstCalls(void* time)
{
    *static_cast<DWORD*>(time) = timeGetTime();
    BSTR text = SysAllocString(L"four");
    UINT length = SysStringLen(text);
    SysFreeString(text);
    HDRAWDIB drawDib = DrawDibOpen();
    if (!drawDib || !DrawDibClose(drawDib))
        return 1;
    return length == 4 ? CommDlgExtendedError() : 1;
}

// The DLLs start-up does not call before the frame are not imports of the program, its kernel DLL or
// this test (which links as they do): each loads on its first call, and the call then works.
TEST(StartupImportsTest, DllsNotNeededBeforeTheFrameLoadOnFirstCall)
{
    std::wstring program = ProgramPath();
    std::wstring kernel = program.substr(0, program.size() - 9) + L"tovin50k.dll";
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    for (const std::wstring& path : {program, kernel, std::wstring(self)}) {
        std::set<std::string> dlls = ImportedDlls(path);
        ASSERT_TRUE(dlls.count("kernel32.dll")) << "import directory not read";
        for (const char* delayed : {"comctl32.dll", "comdlg32.dll", "msacm32.dll", "msdmo.dll", "msvfw32.dll", "ole32.dll",
                                    "oleaut32.dll", "shell32.dll", "shlwapi.dll", "winmm.dll"})
            EXPECT_EQ(0u, dlls.count(delayed)) << delayed;
    }
    // The first calls bind (from two threads at once here) and answer as the DLLs do.
    DWORD times[2] = {};
    LPTHREAD_START_ROUTINE call = FirstCalls;
    HANDLE other = CreateThread(nullptr, 0, call, &times[1], 0, nullptr);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(0u, call(&times[0]));
    WaitForSingleObject(other, INFINITE);
    DWORD otherError = 1;
    GetExitCodeThread(other, &otherError);
    CloseHandle(other);
    EXPECT_EQ(0u, otherError);
    EXPECT_NE(nullptr, GetModuleHandleW(L"comdlg32.dll"));
    EXPECT_NE(nullptr, GetModuleHandleW(L"winmm.dll"));
    EXPECT_NE(nullptr, GetModuleHandleW(L"oleaut32.dll"));
    EXPECT_NE(nullptr, GetModuleHandleW(L"msvfw32.dll"));
    DWORD later = timeGetTime();
    EXPECT_LE(times[0] - times[1] + 1000u, 2000u) << "both threads read the same clock";
    EXPECT_LT(later - times[0], 60000u);
}

} // namespace
