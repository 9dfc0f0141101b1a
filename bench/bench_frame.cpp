// Times the program's start-up to a visible frame next to the least one-window program
// (ref_minwindow.exe, the reference, started the same way in the same run), its start-up and
// shutdown without a window (tovin.exe /NOWINDOW /EXIT: from the launch to the init-complete
// notice, and to the process exit) and the round trip of 1,000 empty background jobs through the
// worker and the frame. Prints the figures.
//   bench_frame --visible                 the visible frame alone
//   bench_frame --against OTHER.exe...    this build's program next to other builds of it (or to
//                                         itself with arguments: "tovin.exe /NOLOGO")
//   bench_frame --against --runs N ...    the same over N interleaved runs (15 unless told)
//   bench_frame --steps TRACEFILE [ARGS]  the time from the launch to each start-up step
#include "bench/bench_clock.h"
#include "bench/bench_files.h"
#include "bench/bench_windows.h"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "jobs.h"
#include "nkerror.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The window the program under test sends its notices to.
double g_InitCompleteAt;
LRESULT CALLBACK NoticeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (cds && cds->dwData == 3 && cds->lpData && cds->cbData >= 2 &&
            wcsncmp(static_cast<const wchar_t*>(cds->lpData), L"Init Complete", 13) == 0 && g_InitCompleteAt == 0)
            g_InitCompleteAt = Now();
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RunOnce(HWND notify, double* toInit, double* toExit, DWORD* exitCode)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    wchar_t* slash = wcsrchr(exe, L'\\');
    if (!slash)
        return false;
    wcscpy(slash + 1, L"tovin.exe");
    wchar_t line[512];
    swprintf(line, 512, L"\"%ls\" /NOWINDOW /EXIT /NOTIFYWINDOW:%lX", exe,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(notify)));
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    g_InitCompleteAt = 0;
    double start = Now();
    if (!CreateProcessW(exe, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 60000, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            break;
        if (r == WAIT_TIMEOUT) {
            TerminateProcess(pi.hProcess, 3);
            break;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    double end = Now();
    GetExitCodeProcess(pi.hProcess, exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    *toInit = g_InitCompleteAt ? g_InitCompleteAt - start : 0;
    *toExit = end - start;
    return true;
}

void BenchStartup()
{
    // The children keep their preferences away from the user's.
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", L"TovinBench");
    WNDCLASSW wc = {};
    wc.lpfnWndProc = NoticeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovinBenchNotice";
    RegisterClassW(&wc);
    HWND notify = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);

    const int runs = 7;
    std::vector<double> inits, exits;
    for (int i = 0; i < runs; ++i) {
        double toInit = 0, toExit = 0;
        DWORD code = 0;
        if (!RunOnce(notify, &toInit, &toExit, &code)) {
            std::printf("startup: could not start tovin.exe\n");
            return;
        }
        if (i == 0)
            continue;   // the first run warms the caches
        inits.push_back(toInit * 1000);
        exits.push_back(toExit * 1000);
        if (code != 0)
            std::printf("startup: run %d exited with %lu\n", i, static_cast<unsigned long>(code));
    }
    std::printf("tovin.exe /NOWINDOW /EXIT: launch to init complete %.0f ms, launch to exit %.0f ms "
                "(median of %d runs; fastest exit %.0f ms)\n",
                Median(inits), Median(exits), runs - 1, *std::min_element(exits.begin(), exits.end()));
    DestroyWindow(notify);
}

// Launches the program and returns the time until a visible top-level window of the class shows
// (-1 when none did within 30 s); then closes it. launchedAt, when given, takes the launch's clock.
double TimeToVisible(const wchar_t* program, const wchar_t* cls, double* launchedAt = nullptr)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    wchar_t* slash = wcsrchr(exe, L'\\');
    if (!slash)
        return -1;
    // "name.exe /ARGS": the arguments follow the first space.
    std::wstring name = program, args;
    size_t space = name.find(L' ');
    if (space != std::wstring::npos) {
        args = name.substr(space);
        name.resize(space);
    }
    wcscpy(slash + 1, name.c_str());
    wchar_t line[2 * MAX_PATH];
    swprintf(line, 2 * MAX_PATH, L"\"%ls\"%ls", exe, args.c_str());
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    double start = Now();
    if (launchedAt)
        *launchedAt = start;
    if (!CreateProcessW(exe, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    HWND found = nullptr;
    double shown = -1;
    while (Now() - start < 30) {
        found = FindProcessWindow(pi.dwProcessId, cls, true);
        if (found) {
            shown = Now() - start;
            break;
        }
        if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0)
            break;
    }
    if (found)
        PostMessageW(found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return shown;
}

void BenchVisibleFrame()
{
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", L"TovinBench");
    const int runs = 11;
    std::vector<double> ours, reference;
    for (int i = 0; i <= runs; ++i) {
        double a = TimeToVisible(L"tovin.exe", L"Tovin.Class.Frame");
        double b = TimeToVisible(L"ref_minwindow.exe", L"TovinBenchMinimal");
        if (a < 0 || b < 0) {
            std::printf("visible frame: %ls showed no window\n", a < 0 ? L"tovin.exe" : L"ref_minwindow.exe");
            return;
        }
        if (i == 0)
            continue;   // the first runs warm the caches
        ours.push_back(a * 1000);
        reference.push_back(b * 1000);
    }
    double o = Median(ours), r = Median(reference);
    double of = *std::min_element(ours.begin(), ours.end());
    double rf = *std::min_element(reference.begin(), reference.end());
    std::printf("launch to a visible frame: tovin.exe %.0f ms vs the one-window program %.0f ms: ratio %.2f "
                "(goal at most 1.2; median of %d interleaved runs); fastest runs %.0f vs %.0f ms: %.2f\n",
                o, r, o / r, runs, of, rf, of / rf);
}

// bench_frame --against OTHER.exe...: the visible frame of this build's program next to other
// builds of it (paths from this folder) and the reference, interleaved; medians and fastest runs.
void BenchAgainst(int count, char** others, int runs)
{
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", L"TovinBench");
    std::vector<std::wstring> programs = {L"tovin.exe"};
    for (int i = 0; i < count; ++i) {
        wchar_t path[MAX_PATH];
        MultiByteToWideChar(CP_UTF8, 0, others[i], -1, path, MAX_PATH);
        programs.push_back(path);
    }
    programs.push_back(L"ref_minwindow.exe");
    std::vector<std::vector<double>> times(programs.size());
    for (int i = 0; i <= runs; ++i) {
        for (size_t k = 0; k < programs.size(); ++k) {
            bool reference = k + 1 == programs.size();
            double t = TimeToVisible(programs[k].c_str(), reference ? L"TovinBenchMinimal" : L"Tovin.Class.Frame");
            if (i > 0 && t >= 0)
                times[k].push_back(t * 1000);
        }
    }
    double reference = Median(times.back());
    for (size_t k = 0; k < programs.size(); ++k) {
        double fastest = times[k].empty() ? 0 : *std::min_element(times[k].begin(), times[k].end());
        std::printf("%-40ls median %4.0f ms (ratio %.2f), fastest %4.0f ms (%zu runs)\n", programs[k].c_str(),
                    Median(times[k]), Median(times[k]) / reference, fastest, times[k].size());
    }
}

// bench_frame --steps: where the time to the visible frame goes. The program traces its start-up
// steps with the clock; each step's time from the launch is the median over the runs.
void BenchSteps(const char* tracePath, const char* arguments)
{
    std::wstring program = L"tovin.exe";
    if (arguments) {
        wchar_t args[MAX_PATH];
        MultiByteToWideChar(CP_UTF8, 0, arguments, -1, args, MAX_PATH);
        program = program + L" " + args;
    }
    wchar_t trace[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, tracePath, -1, trace, MAX_PATH);
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", L"TovinBench");
    SetEnvironmentVariableW(L"TOVIN_TRACE", trace);
    SetEnvironmentVariableW(L"TOVIN_TRACE_CLOCK", L"1");
    const int runs = 7;
    std::vector<std::string> order;
    std::vector<std::vector<double>> times;
    std::vector<double> visible;
    // Each run's steps in their order, for the timeline of the median run.
    std::vector<std::vector<std::pair<std::string, double>>> runSteps;
    for (int i = 0; i <= runs; ++i) {
        DeleteFileW(trace);
        double launched = 0;
        double shown = TimeToVisible(program.c_str(), L"Tovin.Class.Frame", &launched);
        if (shown < 0 || i == 0)
            continue;
        visible.push_back(shown * 1000);
        runSteps.emplace_back();
        for (const tBENCHSTEP& s : Bench_ReadTrace(trace)) {
            const double at = s.at - launched;
            size_t k = std::find(order.begin(), order.end(), s.step) - order.begin();
            if (k == order.size()) {
                order.push_back(s.step);
                times.emplace_back();
            }
            times[k].push_back(at * 1000);
            runSteps.back().emplace_back(s.step, at * 1000);
            if (s.step == "Frame.Shown")
                break;
        }
    }
    DeleteFileW(trace);
    SetEnvironmentVariableW(L"TOVIN_TRACE", nullptr);
    SetEnvironmentVariableW(L"TOVIN_TRACE_CLOCK", nullptr);
    for (size_t k = 0; k < order.size(); ++k)
        std::printf("%8.1f ms  %s\n", Median(times[k]), order[k].c_str());
    std::printf("%8.1f ms  visible frame found (median of %zu runs, tracing on)\n", Median(visible), visible.size());
    // The steps of the run whose frame showed at the median, in the order they were traced (the
    // medians above mix runs: a step of another thread may come early in one and late in another).
    if (!visible.empty()) {
        std::vector<size_t> byTime(visible.size());
        for (size_t k = 0; k < byTime.size(); ++k)
            byTime[k] = k;
        std::sort(byTime.begin(), byTime.end(), [&](size_t a, size_t b) { return visible[a] < visible[b]; });
        size_t median = byTime[byTime.size() / 2];
        std::printf("the median run (frame found at %.1f ms):\n", visible[median]);
        for (const auto& [step, at] : runSteps[median])
            std::printf("%8.1f ms  %s\n", at, step.c_str());
    }
}

NKRESULT EmptyRun(tBGJOB*, int)
{
    return NK_S_OK;
}

int NKCALL AnswerNothing(const wchar_t*)
{
    return 0;
}

// An error box the frame would show is printed instead.
void PrintBox(HWND, UINT, int context, NKRESULT result, const wchar_t* detail, int)
{
    std::printf("jobs: error box %d, 0x%08lX %ls\n", context, static_cast<unsigned long>(result), detail ? detail : L"");
}

double RoundTrip(int count, uint32_t flags)
{
    double start = Now();
    for (int i = 0; i < count; ++i) {
        tBGJOB* job = CreateJob(sizeof(tBGJOB));
        job->run = EmptyRun;
        job->flags = flags;
        QueueJob(job);
    }
    while (IsJobRunning() || g_JobQueue->reportCount > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return Now() - start;
}

void BenchJobs()
{
    g_UIThreadId = GetCurrentThreadId();
    NkMsgBoxSetNoUIHook(AnswerNothing);
    Frame_SetErrorBoxHook(PrintBox);
    // The hooks start-up installs before it makes the frame.
    App_InstallModelHooks();
    App_InstallWindowHooks();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    StartJobThread(instance);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.rcNormalPosition = {0, 0, 800, 600};
    HWND frame = MainFrame_Create(instance, &wp);
    if (!frame) {
        std::printf("jobs: the frame was not created\n");
        return;
    }
    RoundTrip(100, 0);   // warm up
    const int count = 1000;
    std::vector<double> posted, reported;
    for (int i = 0; i < 5; ++i) {
        posted.push_back(RoundTrip(count, 0) * 1000);
        reported.push_back(RoundTrip(count, JOBF_REPORT) * 1000);
    }
    std::printf("1,000 empty jobs queued and completed: %.1f ms (%.1f us a job); with the report rendezvous "
                "%.1f ms (%.1f us a job) (median of 5)\n",
                Median(posted), Median(posted), Median(reported), Median(reported));
    DestroyWindow(frame);
    MainFrame_Teardown(instance);
    StopJobThread(instance);
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && strcmp(argv[1], "--steps") == 0) {
        BenchSteps(argv[2], argc == 4 ? argv[3] : nullptr);
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "--against") == 0) {
        int runs = 15;
        int first = 2;
        if (argc >= 5 && strcmp(argv[2], "--runs") == 0) {
            runs = std::max(1, atoi(argv[3]));
            first = 4;
        }
        BenchAgainst(argc - first, argv + first, runs);
        return 0;
    }
    BenchVisibleFrame();
    // bench_frame --visible: the visible frame alone.
    if (argc == 2 && strcmp(argv[1], "--visible") == 0)
        return 0;
    BenchStartup();
    BenchJobs();
    return 0;
}
