// The processor time an idle tovin.exe (a NOWINDOW frame after start-up) uses over 10 seconds, as
// the program itself measures it: under Wine GetProcessTimes of another process answers the
// caller's own times, so the frame is asked for its own (the TOVIN_TEST_TIMES hook). A spinning
// child of the same program shows that the measure sees processor time at all.
#include "bench/bench_clock.h"
#include "bench/bench_windows.h"
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

#include "shell/mainframe.h"

namespace {

// The frame's own report of its process's processor time, or -1.
double ReportedCpuSeconds(HWND frame)
{
    DWORD_PTR micro = 0;
    if (!SendMessageTimeoutW(frame, WM_FRAME_TESTTIMES, 0, 0, SMTO_BLOCK, 10000, &micro) ||
        static_cast<LRESULT>(micro) == -1)
        return -1;
    return static_cast<double>(static_cast<uint32_t>(micro)) * 1e-6;
}

double CpuSeconds(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return -1;
    ULARGE_INTEGER k = {{kernel.dwLowDateTime, kernel.dwHighDateTime}};
    ULARGE_INTEGER u = {{user.dwLowDateTime, user.dwHighDateTime}};
    return static_cast<double>(k.QuadPart + u.QuadPart) * 1e-7;
}

} // namespace

int main()
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *(wcsrchr(path, L'\\') + 1) = 0;
    wchar_t line[MAX_PATH + 64];
    swprintf(line, MAX_PATH + 64, L"\"%lstovin.exe\" /NOWINDOW", path);
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", L"TovinBenchIdle");
    SetEnvironmentVariableW(L"TOVIN_TEST_TIMES", L"1");
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        printf("bench_idle: tovin.exe did not start\n");
        return 1;
    }
    struct {
        HWND frame;
    } find = {nullptr};
    for (int i = 0; i < 300 && !find.frame; ++i) {
        Sleep(100);
        find.frame = FindProcessWindow(pi.dwProcessId, L"Tovin.Class.Frame", false);
    }
    if (!find.frame) {
        printf("bench_idle: no frame window\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    // Let start-up settle (init complete, the first autosave ticks).
    Sleep(2000);
    double before = ReportedCpuSeconds(find.frame);
    double outsideBefore = CpuSeconds(pi.hProcess);
    double t0 = Now();
    Sleep(10000);
    double wall = Now() - t0;
    double after = ReportedCpuSeconds(find.frame);
    double outsideAfter = CpuSeconds(pi.hProcess);
    if (before < 0 || after < 0) {
        printf("bench_idle: the frame did not report its processor time\n");
    } else {
        double cpu = after - before;
        printf("bench_idle: idle NOWINDOW frame, %.1f s of wall time: %.1f ms of processor time (%.3f %%), as the "
               "program measures it\n",
               wall, cpu * 1000, cpu / wall * 100);
        printf("  processor time of start-up and the first 2 s: %.1f ms\n", before * 1000);
    }
    printf("  GetProcessTimes of the child from here: %.1f ms over the same time (under Wine: this process's own)\n",
           (outsideAfter - outsideBefore) * 1000);
    // The measure itself: a frame kept busy for a second of its own shows about a second.
    double busyBefore = ReportedCpuSeconds(find.frame);
    double spin0 = Now();
    while (Now() - spin0 < 1.0)
        SendMessageTimeoutW(find.frame, WM_NULL, 0, 0, SMTO_BLOCK, 1000, nullptr);
    double busyAfter = ReportedCpuSeconds(find.frame);
    if (busyBefore >= 0 && busyAfter >= 0)
        printf("  check: 1 s of messages sent to the frame as fast as it answers costs it %.1f ms of processor time\n",
               (busyAfter - busyBefore) * 1000);
    PostMessageW(find.frame, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    printf("  exit code after WM_CLOSE: %lu\n", code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TovinBenchIdle");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TovinBenchIdle");
    return 0;
}
