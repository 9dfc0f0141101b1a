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

double BareLoop(HWND wnd)
{
    double total = 0;
    for (int b = 0; b < kBatches; ++b) {
        PostBatch(wnd);
        double start = Now();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        total += Now() - start;
    }
    return total;
}

double ShellLoop(HWND wnd)
{
    double total = 0;
    for (int b = 0; b < kBatches; ++b) {
        PostBatch(wnd);
        double start = Now();
        App_MessageLoop();
        total += Now() - start;
    }
    return total;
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

    const double messages = static_cast<double>(kBatch) * kBatches;
    std::vector<double> bare, plain, periodic;
    BareLoop(wnd);
    ShellLoop(wnd);
    for (int r = 0; r < kRounds; ++r) {
        bare.push_back(BareLoop(wnd));
        App_SetPeriodicCallback(nullptr, 0, nullptr);
        plain.push_back(ShellLoop(wnd));
        // After start-up the autosave tick holds the periodic slot: the loop then runs its idle path.
        App_SetPeriodicCallback(NoOpTick, 1000, nullptr);
        periodic.push_back(ShellLoop(wnd));
        App_SetPeriodicCallback(nullptr, 0, nullptr);
    }
    double b = Median(bare) / messages * 1e9;
    double p = Median(plain) / messages * 1e9;
    double q = Median(periodic) / messages * 1e9;
    printf("bench_loop: %.0f messages per run, median of %d runs\n", messages, kRounds);
    printf("  bare GetMessage/DispatchMessage loop: %8.1f ns per message\n", b);
    printf("  App_MessageLoop, no periodic slot:    %8.1f ns per message (%+.1f %%)\n", p, (p / b - 1) * 100);
    printf("  App_MessageLoop, periodic slot held:  %8.1f ns per message (%+.1f %%)\n", q, (q / b - 1) * 100);
    printf("  messages handled: %ld\n", static_cast<long>(g_Handled));
    g_MainFrame = nullptr;
    DestroyWindow(wnd);
    return 0;
}
