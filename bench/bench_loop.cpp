// The main loop's cost per message, with the change flush after every message, against a bare
// GetMessage/DispatchMessage loop over the same messages in the same run.
#include "bench/bench_clock.h"
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "shell/app_loop.h"
#include "shell/mainframe.h"
#include "shell/shell.h"

namespace {

// Short batches: a long posted-message queue is slow in itself and would hide the loop's own cost.
const int kBatch = 500;
int kBatches = 40;
int kRounds = 5;

LONG g_Handled;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 1) {
        ++g_Handled;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void PostBatch(HWND wnd)
{
    for (int i = 0; i < kBatch; ++i)
        PostMessageW(wnd, WM_USER + 1, 0, 0);
    PostQuitMessage(0);
}

// One batch through each loop; seconds.
double BareBatch(HWND wnd)
{
    PostBatch(wnd);
    double start = Now();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return Now() - start;
}

double ShellBatch(HWND wnd)
{
    PostBatch(wnd);
    double start = Now();
    App_MessageLoop();
    return Now() - start;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int NoOpTick(void*)
{
    return 1;
}

// The three loops take turns batch by batch, so that a change of the machine's load hits all three
// alike; each ratio compares batches run next to each other.
struct tTIMES {
    std::vector<double> bare, plain, periodic, plainRatio, periodicRatio;
};

double PlainBatch(HWND wnd)
{
    App_SetPeriodicCallback(nullptr, 0, nullptr);
    return ShellBatch(wnd);
}

// After start-up the autosave tick holds the periodic slot: the loop then runs its idle path.
double PeriodicBatch(HWND wnd)
{
    App_SetPeriodicCallback(NoOpTick, 1000, nullptr);
    double seconds = ShellBatch(wnd);
    App_SetPeriodicCallback(nullptr, 0, nullptr);
    return seconds;
}

void RunRound(HWND wnd, tTIMES* t)
{
    double (*const loops[3])(HWND) = {BareBatch, PlainBatch, PeriodicBatch};
    for (int b = 0; b < kBatches; ++b) {
        // Each loop takes each place in the turn equally often.
        double seconds[3];
        for (int i = 0; i < 3; ++i) {
            int which = (b + i) % 3;
            seconds[which] = loops[which](wnd);
        }
        t->bare.push_back(seconds[0]);
        t->plain.push_back(seconds[1]);
        t->periodic.push_back(seconds[2]);
        t->plainRatio.push_back(seconds[1] / seconds[0]);
        t->periodicRatio.push_back(seconds[2] / seconds[0]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc > 1)
        kBatches = atoi(argv[1]) > 0 ? atoi(argv[1]) : kBatches;
    if (argc > 2)
        kRounds = atoi(argv[2]) > 0 ? atoi(argv[2]) : kRounds;
    g_UIThreadId = GetCurrentThreadId();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovinBench.Loop";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                               nullptr);
    // A frame record with no cover and no change pending: the flush reads the words and finds nothing.
    static tMAINFRAME frame = {};
    g_MainFrame = &frame;

    tTIMES warm;
    RunRound(wnd, &warm);
    tTIMES t;
    for (int r = 0; r < kRounds; ++r)
        RunRound(wnd, &t);
    const double perMessage = 1e9 / kBatch;
    double b = Median(t.bare) * perMessage;
    double p = Median(t.plain) * perMessage;
    double q = Median(t.periodic) * perMessage;
    printf("bench_loop: %d batches of %d messages per loop, medians\n", kBatches * kRounds, kBatch);
    printf("  bare GetMessage/DispatchMessage loop: %8.1f ns per message\n", b);
    printf("  App_MessageLoop, no periodic slot:    %8.1f ns per message (%+.1f %% batch by batch)\n", p,
           (Median(t.plainRatio) - 1) * 100);
    printf("  App_MessageLoop, periodic slot held:  %8.1f ns per message (%+.1f %% batch by batch)\n", q,
           (Median(t.periodicRatio) - 1) * 100);
    printf("  messages handled: %ld\n", static_cast<long>(g_Handled));
    g_MainFrame = nullptr;
    DestroyWindow(wnd);
    return 0;
}
