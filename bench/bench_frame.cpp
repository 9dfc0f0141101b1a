// Times the program's start-up to a visible frame next to the least one-window program
// (ref_minwindow.exe, the reference, started the same way in the same run), its start-up and
// shutdown without a window (tovin.exe /NOWINDOW /EXIT: from the launch to the init-complete
// notice, and to the process exit, next to the reference's whole run), its close (WM_CLOSE to the
// end of the process, next to notepad's and the reference's) and the round trip of 1,000 empty
// background jobs through the worker and the frame. Prints the figures.
//   bench_frame --visible                 the visible frame alone
//   bench_frame --exit                    the run without a window alone
//   bench_frame --close                   the close alone
//   bench_frame --close-steps TRACEFILE   the time from the WM_CLOSE to each shutdown step
//   bench_frame --exit-steps TRACEFILE    the time from the launch to each step without a window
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

// Launches a program beside this one ("name.exe /ARGS", or a name the search path finds when not
// here) and returns its process; null when it did not start.
bool Launch(const wchar_t* program, PROCESS_INFORMATION* pi)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    wchar_t* slash = wcsrchr(exe, L'\\');
    if (!slash)
        return false;
    std::wstring name = program, args;
    size_t space = name.find(L' ');
    if (space != std::wstring::npos) {
        args = name.substr(space);
        name.resize(space);
    }
    wcscpy(slash + 1, name.c_str());
    const bool beside = GetFileAttributesW(exe) != INVALID_FILE_ATTRIBUTES;
    std::wstring line = L"\"" + (beside ? std::wstring(exe) : name) + L"\"" + args;
    std::vector<wchar_t> text(line.begin(), line.end());
    text.push_back(0);
    STARTUPINFOW si = {sizeof(si)};
    *pi = {};
    return CreateProcessW(beside ? exe : nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi);
}

// Waits for the process's end while this thread's windows take their messages; false after 60 s
// (the process is then ended).
bool WaitPumping(HANDLE process)
{
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, 60000, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            return true;
        if (r == WAIT_TIMEOUT) {
            TerminateProcess(process, 3);
            return false;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
}

HWND MakeNoticeWindow()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = NoticeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovinBenchNotice";
    RegisterClassW(&wc);
    return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
}

std::wstring NotifyArgument(HWND notify)
{
    wchar_t text[64];
    swprintf(text, 64, L" /NOTIFYWINDOW:%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(notify)));
    return text;
}

// tovin.exe /NOWINDOW /EXIT with nothing to do, launch to exit, next to the one-window program's
// whole run (ref_minwindow.exe /EXIT: launch, show, paint, close, exit), interleaved.
void BenchStartup()
{
    // The children keep their preferences away from the user's.
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", L"TovinBench");
    HWND notify = MakeNoticeWindow();
    const std::wstring ours = L"tovin.exe /NOWINDOW /EXIT" + NotifyArgument(notify);

    const int runs = 7;
    std::vector<double> inits, exits, reference;
    for (int i = 0; i <= runs; ++i) {
        PROCESS_INFORMATION pi;
        g_InitCompleteAt = 0;
        double start = Now();
        if (!Launch(ours.c_str(), &pi)) {
            std::printf("startup: could not start tovin.exe\n");
            return;
        }
        WaitPumping(pi.hProcess);
        double end = Now();
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        double refStart = Now();
        if (!Launch(L"ref_minwindow.exe /EXIT", &pi)) {
            std::printf("startup: could not start ref_minwindow.exe\n");
            return;
        }
        WaitPumping(pi.hProcess);
        double refEnd = Now();
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (i == 0)
            continue;   // the first run warms the caches
        inits.push_back(g_InitCompleteAt ? (g_InitCompleteAt - start) * 1000 : 0);
        exits.push_back((end - start) * 1000);
        reference.push_back((refEnd - refStart) * 1000);
        if (code != 0)
            std::printf("startup: run %d exited with %lu\n", i, static_cast<unsigned long>(code));
    }
    const double o = Median(exits), r = Median(reference);
    std::printf("tovin.exe /NOWINDOW /EXIT: launch to init complete %.0f ms, launch to exit %.0f ms; the one-window "
                "program's whole run (ref_minwindow.exe /EXIT) %.0f ms: ratio %.2f (goal at most 1.3; median of %d "
                "interleaved runs; fastest %.0f vs %.0f ms)\n",
                Median(inits), o, r, o / r, runs, *std::min_element(exits.begin(), exits.end()),
                *std::min_element(reference.begin(), reference.end()));
    DestroyWindow(notify);
}

// Closing: each program is launched, left until its window shows and it idles (tovin.exe until its
// init-complete notice as well, then all of them half a second more), and then sent WM_CLOSE; the
// time from the post to the end of the process. The step trace, when named, is tovin.exe's.
double TimeClose(const wchar_t* program, const wchar_t* cls, HWND notify, double* closedAt = nullptr)
{
    const bool ours = notify != nullptr;
    std::wstring line = program;
    if (ours)
        line += NotifyArgument(notify);
    PROCESS_INFORMATION pi;
    g_InitCompleteAt = 0;
    const double start = Now();
    if (!Launch(line.c_str(), &pi))
        return -1;
    HWND found = nullptr;
    while (Now() - start < 30 && !(found && (!ours || g_InitCompleteAt))) {
        if (!found)
            found = FindProcessWindow(pi.dwProcessId, cls, true);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 1, QS_ALLINPUT) == WAIT_OBJECT_0)
            break;
    }
    double took = -1;
    if (found && (!ours || g_InitCompleteAt)) {
        WaitForInputIdle(pi.hProcess, 5000);
        const double settle = Now();
        while (Now() - settle < 0.5) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        const double posted = Now();
        if (closedAt)
            *closedAt = posted;
        PostMessageW(found, WM_CLOSE, 0, 0);
        if (WaitPumping(pi.hProcess))
            took = Now() - posted;
    } else {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 15000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return took;
}

void BenchClose()
{
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", L"TovinBench");
    HWND notify = MakeNoticeWindow();
    const int runs = 7;
    std::vector<double> ours, notepad, minimal;
    for (int i = 0; i <= runs; ++i) {
        const double a = TimeClose(L"tovin.exe", L"Tovin.Class.Frame", notify);
        const double b = TimeClose(L"notepad.exe", L"Notepad", nullptr);
        const double c = TimeClose(L"ref_minwindow.exe", L"TovinBenchMinimal", nullptr);
        if (a < 0 || b < 0 || c < 0) {
            std::printf("close: %ls did not show or did not end\n",
                        a < 0 ? L"tovin.exe" : b < 0 ? L"notepad.exe" : L"ref_minwindow.exe");
            DestroyWindow(notify);
            return;
        }
        if (i == 0)
            continue;
        ours.push_back(a * 1000);
        notepad.push_back(b * 1000);
        minimal.push_back(c * 1000);
    }
    const double o = Median(ours), n = Median(notepad), m = Median(minimal);
    std::printf("WM_CLOSE to the end of the process: tovin.exe %.1f ms, notepad %.1f ms, the one-window program "
                "%.1f ms: %.2fx notepad (goal at most 3), %.2fx the one-window program (median of %d interleaved "
                "runs; fastest %.1f, %.1f, %.1f ms)\n",
                o, n, m, o / n, o / m, runs, *std::min_element(ours.begin(), ours.end()),
                *std::min_element(notepad.begin(), notepad.end()), *std::min_element(minimal.begin(), minimal.end()));
    DestroyWindow(notify);
}

// bench_frame --exit-steps TRACEFILE: where the time of tovin.exe /NOWINDOW /EXIT goes, each traced
// step from the launch, and the process's end, in the median run.
void BenchExitSteps(const char* tracePath)
{
    wchar_t trace[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, tracePath, -1, trace, MAX_PATH);
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", L"TovinBench");
    SetEnvironmentVariableW(L"TOVIN_TRACE", trace);
    SetEnvironmentVariableW(L"TOVIN_TRACE_CLOCK", L"1");
    const int runs = 5;
    std::vector<std::vector<std::pair<std::string, double>>> runSteps;
    std::vector<double> totals;
    for (int i = 0; i <= runs; ++i) {
        DeleteFileW(trace);
        PROCESS_INFORMATION pi;
        const double start = Now();
        if (!Launch(L"tovin.exe /NOWINDOW /EXIT", &pi))
            break;
        const bool ended = WaitPumping(pi.hProcess);
        const double end = Now();
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (!ended || i == 0)
            continue;
        totals.push_back((end - start) * 1000);
        runSteps.emplace_back();
        for (const tBENCHSTEP& s : Bench_ReadTrace(trace))
            runSteps.back().emplace_back(s.step, (s.at - start) * 1000);
    }
    DeleteFileW(trace);
    SetEnvironmentVariableW(L"TOVIN_TRACE", nullptr);
    SetEnvironmentVariableW(L"TOVIN_TRACE_CLOCK", nullptr);
    if (totals.empty())
        return;
    std::vector<size_t> byTime(totals.size());
    for (size_t k = 0; k < byTime.size(); ++k)
        byTime[k] = k;
    std::sort(byTime.begin(), byTime.end(), [&](size_t a, size_t b) { return totals[a] < totals[b]; });
    const size_t median = byTime[byTime.size() / 2];
    std::printf("the median run of tovin.exe /NOWINDOW /EXIT (tracing on):\n");
    for (const auto& [step, at] : runSteps[median])
        std::printf("%8.1f ms  %s\n", at, step.c_str());
    std::printf("%8.1f ms  the process ended\n", totals[median]);
}

// bench_frame --close-steps TRACEFILE: where the close's time goes, each traced step from the
// WM_CLOSE (median of the runs), in the order of the median run.
void BenchCloseSteps(const char* tracePath)
{
    wchar_t trace[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, tracePath, -1, trace, MAX_PATH);
    SetEnvironmentVariableW(L"TOVIN_TEST_STOREROOT", L"TovinBench");
    SetEnvironmentVariableW(L"TOVIN_TRACE", trace);
    SetEnvironmentVariableW(L"TOVIN_TRACE_CLOCK", L"1");
    HWND notify = MakeNoticeWindow();
    const int runs = 5;
    std::vector<std::vector<std::pair<std::string, double>>> runSteps;
    std::vector<double> totals;
    for (int i = 0; i <= runs; ++i) {
        DeleteFileW(trace);
        double closed = 0;
        const double took = TimeClose(L"tovin.exe", L"Tovin.Class.Frame", notify, &closed);
        if (took < 0 || i == 0)
            continue;
        totals.push_back(took * 1000);
        runSteps.emplace_back();
        for (const tBENCHSTEP& s : Bench_ReadTrace(trace))
            if (s.at >= closed)
                runSteps.back().emplace_back(s.step, (s.at - closed) * 1000);
    }
    DeleteFileW(trace);
    SetEnvironmentVariableW(L"TOVIN_TRACE", nullptr);
    SetEnvironmentVariableW(L"TOVIN_TRACE_CLOCK", nullptr);
    DestroyWindow(notify);
    if (totals.empty())
        return;
    std::vector<size_t> byTime(totals.size());
    for (size_t k = 0; k < byTime.size(); ++k)
        byTime[k] = k;
    std::sort(byTime.begin(), byTime.end(), [&](size_t a, size_t b) { return totals[a] < totals[b]; });
    const size_t median = byTime[byTime.size() / 2];
    std::printf("the median close (%.1f ms from WM_CLOSE to the end of the process, tracing on):\n", totals[median]);
    for (const auto& [step, at] : runSteps[median])
        std::printf("%8.1f ms  %s\n", at, step.c_str());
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
    if (argc == 3 && strcmp(argv[1], "--exit-steps") == 0) {
        BenchExitSteps(argv[2]);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "--close-steps") == 0) {
        BenchCloseSteps(argv[2]);
        return 0;
    }
    // bench_frame --close: the close alone; --exit: the run without a window alone.
    if (argc == 2 && strcmp(argv[1], "--close") == 0) {
        BenchClose();
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--exit") == 0) {
        BenchStartup();
        return 0;
    }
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
    BenchClose();
    BenchJobs();
    return 0;
}
