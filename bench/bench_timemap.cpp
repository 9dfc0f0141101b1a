// Times the track view's time-to-pixel mapping: 10 million times at a near zoom, at a far zoom and
// at times past 2^53 (where the exact 128-bit path runs). Prints nanoseconds per call.
#include "bench/bench_clock.h"
#include <windows.h>

#include "timeline/trackview.h"

#include <cstdio>
#include <random>
#include <vector>

int main()
{
    constexpr int kCalls = 10000000;
    struct Setting {
        const char* name;
        int64_t left, span;
    } settings[] = {
        {"near zoom, first minute", 0, 1920 * 11},
        {"far zoom, whole hour", 0, 36000000000LL},
        {"near zoom, past 2^53", (int64_t)1 << 60, 1920 * 1000},
    };
    for (const Setting& s : settings) {
        tTRACKVIEW view;
        TrackView_Init(&view, nullptr);
        view.panes[TVP_TRACKAREA]->rect = RECT{200, 0, 2120, 1080};
        view.timeWidth = 1920;
        TrackView_SetTimeExtent(&view, (int64_t)1 << 62);
        TrackView_SetVisibleRange(&view, s.left, s.span, TVR_SYSTEM);
        std::mt19937_64 random(42);
        std::vector<int64_t> times(4096);
        for (auto& t : times)
            t = view.leftTime + (int64_t)(random() % (uint64_t)(view.visibleSpan * 2)) - view.visibleSpan / 2;
        int64_t sum = 0;
        const double start = Now();
        for (int i = 0; i < kCalls; ++i)
            sum += TrackView_TimeToX(&view, times[i & 4095]);
        const double seconds = Now() - start;
        std::printf("bench_timemap: %-26s %7.1f ns per time-to-pixel call (%d calls, check %lld)\n", s.name,
                    seconds * 1e9 / kCalls, kCalls, (long long)sum);
    }
    return 0;
}
