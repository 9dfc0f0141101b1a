/*
 * Records named steps in a trace file and lets tests bend a step's result, timing or survival,
 * steered by environment variables. The settings live in g_Trace, guarded by g_TraceLock;
 * whichever call first needs them loads them through LoadLocked, and later calls use the stored
 * copy. App_TraceResult and App_TestCrashPoint also report through App_TraceStep, which takes the
 * lock itself, so it must not be called with the lock held. App_ResetTestHooks empties the state,
 * and the next call loads it afresh. App_UseTestUserKey stands apart and uses neither the state
 * nor the lock.
 */
#include "shell/app_trace.h"
#include "nksync.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// The default values mean "not loaded, tracing off, no hooks"; App_ResetTestHooks relies on that
// when it assigns a fresh object.
struct tTRACESTATE {
    bool loaded = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE writeLock = nullptr;     // shared by every process that traces
    std::string failSteps;      // ",a,b,"
    std::string delays;         // ",a:10,b:20,"
    // One point only, compared as a whole: the point's name, or the name followed by ":throw".
    std::string crashPoint;
    std::wstring storeRoot;
    bool reportTimes = false;
    bool clock = false;         // each line ends in a tab and the performance counter, in microseconds
};

// Held around every use of g_Trace, file writes included, so threads of this process write one
// line at a time.
CSrwLock g_TraceLock;
tTRACESTATE g_Trace;

// The variable as UTF-8. An unset, empty or too long value (1,024 characters or more with its end)
// gives an empty string, so callers cannot tell these apart.
std::string ReadEnv(const wchar_t* name)
{
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    if (n == 0 || n >= 1024)
        return std::string();
    // One UTF-16 unit takes at most three bytes in UTF-8, so the converted text always fits.
    char out[1024 * 3];
    int len = WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), out, sizeof(out), nullptr, nullptr);
    return std::string(out, len > 0 ? static_cast<size_t>(len) : 0);
}

void LoadLocked()
{
    if (g_Trace.loaded)
        return;
    g_Trace.loaded = true;
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"TOVIN_TRACE", path, MAX_PATH);
    // 0 means unset or empty, and MAX_PATH or more means the path did not fit; tracing stays off
    // in both cases.
    if (n > 0 && n < MAX_PATH) {
        g_Trace.file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Appends of two processes at once are not atomic here: lines got lost or mixed.
        if (g_Trace.file != INVALID_HANDLE_VALUE)
            g_Trace.writeLock = CreateMutexW(nullptr, FALSE, L"Local\\Tovin.TraceWrite");
    }
    std::string fail = ReadEnv(L"TOVIN_TEST_FAIL");
    // The commas at both ends let a search for ",step," match whole names at the first and last
    // place too: "Open" is not found in ",ReOpen,".
    g_Trace.failSteps = fail.empty() ? std::string() : "," + fail + ",";
    std::string delay = ReadEnv(L"TOVIN_TEST_DELAY");
    g_Trace.delays = delay.empty() ? std::string() : "," + delay + ",";
    g_Trace.crashPoint = ReadEnv(L"TOVIN_TEST_CRASH");
    wchar_t root[128];
    DWORD rootLen = GetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", root, 128);
    if (rootLen > 0 && rootLen < 128)
        g_Trace.storeRoot.assign(root, rootLen);
    g_Trace.reportTimes = ReadEnv(L"TOVIN_TEST_TIMES") == "1";
    g_Trace.clock = ReadEnv(L"TOVIN_TRACE_CLOCK") == "1";
}

// The delay the test hooks give the step; the trace lock is held and the state loaded.
DWORD DelayForLocked(const char* step)
{
    if (g_Trace.delays.empty())
        return 0;
    // With delays ",a:10,b:20," and step "b", the key ",b:" is found at 5; the number starts at 5
    // + 3 = 8, and strtoul stops at the comma and gives 20.
    std::string key = std::string(",") + step + ":";
    size_t at = g_Trace.delays.find(key);
    if (at == std::string::npos)
        return 0;
    return static_cast<DWORD>(strtoul(g_Trace.delays.c_str() + at + key.size(), nullptr, 10));
}

} // namespace

bool App_TestReportsTimes()
{
    std::lock_guard<CSrwLock> lock(g_TraceLock);
    LoadLocked();
    return g_Trace.reportTimes;
}

bool App_IsTracing()
{
    std::lock_guard<CSrwLock> lock(g_TraceLock);
    LoadLocked();
    return g_Trace.file != INVALID_HANDLE_VALUE;
}

void App_TraceStep(const char* step)
{
    if (!step)
        return;
    // Copied out under the lock, for use after it is released. The delay applies even when no
    // trace file is open.
    DWORD delay;
    {
        std::lock_guard<CSrwLock> lock(g_TraceLock);
        LoadLocked();
        delay = DelayForLocked(step);
        if (g_Trace.file != INVALID_HANDLE_VALUE) {
            char line[256];
            int len;
            if (g_Trace.clock) {
                LARGE_INTEGER now, frequency;
                QueryPerformanceCounter(&now);
                QueryPerformanceFrequency(&frequency);
                // The product is taken as a double because a 64-bit integer would overflow: at
                // 10,000,000 counts a second, after about 10.7 days of counting. A count of
                // 50,000,000 at that rate gives 5,000,000 microseconds.
                len = snprintf(line, sizeof(line), "%lu %s\t%lld\n", GetCurrentProcessId(), step,
                               static_cast<long long>(now.QuadPart * 1000000.0 / frequency.QuadPart));
            } else {
                len = snprintf(line, sizeof(line), "%lu %s\n", GetCurrentProcessId(), step);
            }
            if (len > 0) {
                // snprintf returns the length the whole text needs, not what it stored; a long
                // step is cut to the 255 characters that are in the buffer.
                if (len >= static_cast<int>(sizeof(line)))
                    len = sizeof(line) - 1;
                // One line at a time among all the processes, each at the end of the file as it is.
                const DWORD held = g_Trace.writeLock ? WaitForSingleObject(g_Trace.writeLock, 5000) : WAIT_FAILED;
                LARGE_INTEGER end = {};
                SetFilePointerEx(g_Trace.file, end, nullptr, FILE_END);
                DWORD written = 0;
                WriteFile(g_Trace.file, line, static_cast<DWORD>(len), &written, nullptr);
                // An abandoned mutex (its owner ended while holding it) also passes to this thread
                // and must be released. After a timeout or a failed wait the line was written
                // without ownership, so there is nothing to release.
                if (held == WAIT_OBJECT_0 || held == WAIT_ABANDONED)
                    ReleaseMutex(g_Trace.writeLock);
            }
        }
    }
    // The sleep comes outside the lock: other threads trace on meanwhile. A test may end it early
    // through the event it names.
    if (delay) {
        wchar_t name[128];
        // Read at each delayed step and not kept in g_Trace. If no event of that name exists, the
        // step sleeps its full time.
        const DWORD n = GetEnvironmentVariableW(L"TOVIN_TEST_DELAY_END", name, 128);
        HANDLE end = n > 0 && n < 128 ? OpenEventW(SYNCHRONIZE, FALSE, name) : nullptr;
        if (end) {
            WaitForSingleObject(end, delay);
            CloseHandle(end);
        } else {
            Sleep(delay);
        }
    }
}

// Leaves *forced untouched when it answers false; App_TraceResult depends on this to keep the real
// result.
bool App_TestShouldFail(const char* step, NKRESULT* forced)
{
    std::lock_guard<CSrwLock> lock(g_TraceLock);
    LoadLocked();
    if (g_Trace.failSteps.empty() || !step)
        return false;
    NKRESULT hr = NK_E_FAIL;
    std::string key = std::string(",") + step;
    // The plain form is looked for first, so a step listed both as "a" and as "a=5" gets
    // NK_E_FAIL.
    size_t at = g_Trace.failSteps.find(key + ",");
    if (at == std::string::npos) {
        at = g_Trace.failSteps.find(key + "=");
        if (at == std::string::npos)
            return false;
        // Skips the key and its "=". Base 0 accepts decimal and 0x notation: "Open=0x10" gives 16.
        hr = static_cast<NKRESULT>(strtoul(g_Trace.failSteps.c_str() + at + key.size() + 1, nullptr, 0));
    }
    if (forced)
        *forced = hr;
    return true;
}

NKRESULT App_TraceResult(const char* step, NKRESULT hr)
{
    // Traced before the hook is asked, so the step's line and its delay come even when its result
    // is then replaced.
    App_TraceStep(step);
    if (App_TestShouldFail(step, &hr))
        App_TraceStep("TestHook.Fail");
    return hr;
}

void App_TestCrashPoint(const char* point)
{
    bool crash;
    bool cpp;
    {
        std::lock_guard<CSrwLock> lock(g_TraceLock);
        LoadLocked();
        const std::string& wanted = g_Trace.crashPoint;
        // With "Init:throw" set, point "Init" makes both flags true, and the throw below comes
        // first. With plain "Init" only crash is true.
        cpp = point && wanted == std::string(point) + ":throw";
        crash = cpp || (point && !wanted.empty() && wanted == point);
    }
    // Acts only after the block above has released the lock, since App_TraceStep takes it again.
    if (cpp) {
        App_TraceStep("TestHook.Throw");
        throw std::runtime_error("test exception at " + std::string(point));
    }
    if (crash) {
        App_TraceStep("TestHook.Crash");
        RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    }
}

void App_UseTestUserKey()
{
    wchar_t name[256];
    const DWORD n = GetEnvironmentVariableW(L"TOVIN_TEST_USERKEY", name, 256);
    HKEY key = nullptr;
    // The name is relative to HKEY_CURRENT_USER, and the key must already exist: it is opened, not
    // created. If that fails, the process keeps its normal user key.
    if (n == 0 || n >= 256 || RegOpenKeyExW(HKEY_CURRENT_USER, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegOverridePredefKey(HKEY_CURRENT_USER, key);
    // The override keeps its own reference to the key, so this handle can be closed at once.
    RegCloseKey(key);
}

// The result may point into g_Trace and outlives the lock: it must not be used after
// App_ResetTestHooks.
const wchar_t* App_TestStoreRoot(const wchar_t* fallback)
{
    std::lock_guard<CSrwLock> lock(g_TraceLock);
    LoadLocked();
    return g_Trace.storeRoot.empty() ? fallback : g_Trace.storeRoot.c_str();
}

void App_ResetTestHooks()
{
    std::lock_guard<CSrwLock> lock(g_TraceLock);
    // The handles must be closed before the assignment below, which overwrites them without
    // closing anything.
    if (g_Trace.file != INVALID_HANDLE_VALUE)
        CloseHandle(g_Trace.file);
    if (g_Trace.writeLock)
        CloseHandle(g_Trace.writeLock);
    g_Trace = tTRACESTATE();
}
