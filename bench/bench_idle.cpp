// The processor time an idle tovin.exe (a NOWINDOW frame after start-up) uses over 10 seconds.
#include "bench/bench_clock.h"
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

namespace {

struct tFINDFRAME {
    DWORD pid;
    HWND frame;
};

BOOL CALLBACK FindFrame(HWND wnd, LPARAM data)
{
    auto* find = reinterpret_cast<tFINDFRAME*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    wchar_t cls[64];
    if (pid == find->pid && GetClassNameW(wnd, cls, 64) && wcscmp(cls, L"Tovin.Class.Frame") == 0) {
        find->frame = wnd;
        return FALSE;
    }
    return TRUE;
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
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        printf("bench_idle: tovin.exe did not start\n");
        return 1;
    }
    tFINDFRAME find = {pi.dwProcessId, nullptr};
    for (int i = 0; i < 300 && !find.frame; ++i) {
        Sleep(100);
        EnumWindows(FindFrame, reinterpret_cast<LPARAM>(&find));
    }
    if (!find.frame) {
        printf("bench_idle: no frame window\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    // Let start-up settle (init complete, the first autosave ticks).
    Sleep(2000);
    double before = CpuSeconds(pi.hProcess);
    double t0 = Now();
    Sleep(10000);
    double wall = Now() - t0;
    double after = CpuSeconds(pi.hProcess);
    double cpu = after - before;
    printf("bench_idle: idle NOWINDOW frame, %.1f s of wall time: %.1f ms of processor time (%.3f %%)\n", wall,
           cpu * 1000, cpu / wall * 100);
    printf("  processor time of start-up and the first 2 s: %.1f ms\n", before * 1000);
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
