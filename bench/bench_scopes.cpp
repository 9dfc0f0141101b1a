// Times the Video Scopes' analysis of a 1080p frame (colour bars over a ramp, 32-bit) in a
// 1000 x 700 scope view: each instrument filling the view alone, and all four at once, as the
// preview renderer's callback runs them (the data areas cleared, the trace, the graticule runs
// applied again). Milliseconds per frame, next to the 33.3 ms between frames at 30 frames/s.
#include "bench/bench_clock.h"
#include <windows.h>

#include <math.h>

#include <cstdio>
#include <vector>

#include "preview/scopes.h"

namespace {

constexpr int kW = 1920, kH = 1080, kViewW = 1000, kViewH = 700;

std::vector<uint32_t> Frame()
{
    static const double bars[7][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                      {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75}};
    std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t r, g, b;
            // The bars fill rows 0 to 719 and the grey ramp the remaining 360, so the instruments
            // get both flat colours and every grey level.
            if (y < kH * 2 / 3) {
                // Stays within 0 to 6 without a clamp: x = 274 gives 1918 / 1920 = 0, x = 275
                // gives 1, and x = 1919 gives 13433 / 1920 = 6.
                const int k = x * 7 / kW;
                // Maps a fraction to studio range, 16 to 235: 0.75 gives 180.25, cut to 180, and 0
                // gives 16.
                r = static_cast<uint32_t>(16 + 219 * bars[k][0]);
                g = static_cast<uint32_t>(16 + 219 * bars[k][1]);
                b = static_cast<uint32_t>(16 + 219 * bars[k][2]);
            } else {
                // The ramp runs the full 0 to 255, so its ends lie outside the studio range of the
                // bars.
                r = g = b = static_cast<uint32_t>(x * 255 / (kW - 1));
            }
            px[static_cast<size_t>(y) * kW + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return px;
}

} // namespace

int main()
{
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kViewW, kViewH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bitmap);
    // A positive biHeight makes the DIB bottom-up, so the top row is the last in memory. The
    // picture starts there, 699 rows of 4000 bytes in, and steps down the view with a negative
    // stride.
    const tAAPICTURE picture = {static_cast<uint8_t*>(bits) + kViewW * 4 * (kViewH - 1), -kViewW * 4, kViewW, kViewH};
    const std::vector<uint32_t> px = Frame();
    const tSCOPEFRAME frame = {reinterpret_cast<const uint8_t*>(px.data()), kW * 4, kW, kH};
    const tSCOPELEVELS levels = Scope_LevelsOf(SCOPEF_STUDIORGB);

    std::printf("bench_scopes: a %dx%d frame into a %dx%d view; 30 frames/s leave 33.3 ms a frame\n", kW, kH,
                kViewW, kViewH);
    const char* names[5] = {"vectorscope", "waveform", "histogram", "RGB parade", "all four"};
    for (int layout = 0; layout < 5; ++layout) {
        tSCOPEPANE panes[SCOPE_PANES] = {};
        int count = 0;
        for (int kind = 0; kind < SCOPE_PANES; ++kind) {
            // Layouts 0 to 3 keep the one kind of the same number, so names must follow the order
            // of the kinds; layout 4 keeps them all.
            if (layout < 4 && kind != layout)
                continue;
            tSCOPEPANE& p = panes[count++];
            p.kind = kind;
            p.ops = Scope_GetOps(kind);
            p.optionId = Scope_DefaultOption(kind);
            const int halfW = kViewW / 2, halfH = kViewH / 2;
            // Four panes form a two by two grid, with bit 0 of kind as the column and bit 1 as the
            // row: kind 3 gets left 502, top 380, right 998, bottom 698.
            p.scope = layout < 4 ? RECT{2, 30, kViewW - 2, kViewH - 2}
                                 : RECT{(kind & 1) * halfW + 2, (kind >> 1) * halfH + 30, (kind & 1) * halfW + halfW - 2,
                                        (kind >> 1) * halfH + halfH - 2};
            p.data = p.scope;
            p.ops->drawGraticule(&p, dc, &picture, &levels);
            // GDI may batch its drawing, so it has to be flushed before the pixels of the DIB are
            // used directly.
            GdiFlush();
            Scope_SaveRuns(&p, &picture);
        }
        const int rounds = 20;
        double best = 1e9, total = 0;
        for (int i = 0; i < rounds; ++i) {
            const double t0 = Now();
            for (int k = 0; k < count; ++k)
                Scope_Fill(&picture, panes[k].data, kScopeBackground);
            for (int k = 0; k < count; ++k)
                panes[k].ops->analyse(&panes[k], dc, &picture, &levels, &frame);
            // Counts any batched drawing in this round, and finishes it before the next round
            // fills the same pixels.
            GdiFlush();
            const double t = (Now() - t0) * 1000.0;
            best = t < best ? t : best;
            total += t;
        }
        std::printf("%-12s %6.2f ms a frame (best %.2f ms), %.0f%% of the 33.3 ms frame interval\n", names[layout],
                    total / rounds, best, total / rounds / 33.3 * 100.0);
    }
    // The bitmap is still selected into the DC, and GDI does not delete a selected bitmap, so the
    // DC goes first.
    DeleteDC(dc);
    DeleteObject(bitmap);
    return 0;
}
