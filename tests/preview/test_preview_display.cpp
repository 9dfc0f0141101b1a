// What the preview draws besides the frame: one channel kept, the histogram counts, the grid and
// the safe-area frames at the places the preferences give.
#include "include/prefs.h"
#include "preview/preview_display.h"
#include "video/video_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PreviewDisplay, OneChannelIsKeptInColourOrAsGreyLevels)
{
    const struct {
        int32_t channel;
        int grey;
        uint8_t want[4];
    } cases[] = {
        {2, 0, {0, 0, 30, 255}},     // red in colour
        {2, 1, {30, 30, 30, 255}},   // red as grey levels
        {0, 0, {10, 0, 0, 255}},     // blue
        {1, 1, {20, 20, 20, 255}},
        {3, 0, {128, 128, 128, 255}},   // alpha is always grey
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> px = {10, 20, 30, 128, 10, 20, 30, 128};
        tPIXVIEW v = {px.data(), 8, 2, 1, 28, nullptr};
        PreviewDisplay_IsolateChannel(&v, c.channel, c.grey);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(c.want[k], px[k]) << "channel " << c.channel << " grey " << c.grey << " byte " << k;
            EXPECT_EQ(c.want[k], px[4 + k]);
        }
    }
}

TEST(PreviewDisplay, TheHistogramCountsTheModesComponent)
{
    // Every pixel of luminance 10 (grey 10); blue 200 in one of them.
    std::vector<uint8_t> px(16 * 8 * 4, 10);
    px[0] = 200;
    tPIXVIEW v = {px.data(), 16 * 4, 16, 8, 28, nullptr};
    uint32_t bins[256];
    PreviewDisplay_CountHistogram(&v, 1, bins);
    EXPECT_EQ(127u, bins[10]);
    EXPECT_EQ(1u, bins[200]);
    PreviewDisplay_CountHistogram(&v, 3, bins);
    EXPECT_EQ(128u, bins[10]);
    px[0] = 10;
    PreviewDisplay_CountHistogram(&v, 5, bins);
    EXPECT_EQ(128u, bins[10]);
}

// The columns (or rows) of a picture that carry any drawn pixel.
std::vector<int> Lit(const uint32_t* bits, int w, int h, bool columns)
{
    std::vector<int> out;
    for (int a = 0; a < (columns ? w : h); ++a) {
        int n = 0;
        for (int b = 0; b < (columns ? h : w); ++b)
            n += (columns ? bits[b * w + a] : bits[a * w + b]) != 0;
        // A line across most of the picture, not a frame's corner.
        if (n > (columns ? h : w) / 4)
            out.push_back(a);
    }
    return out;
}

TEST(PreviewDisplay, GridAndSafeAreasLieWhereThePreferencesPutThem)
{
    g_Prefs.gridDivisionsX = 10;
    g_Prefs.gridDivisionsY = 10;
    g_Prefs.titleSafeArea = 0.2;
    g_Prefs.actionSafeArea = 0.1;
    struct {
        int w, h;
        bool grid;
        std::vector<int> columns, rows;
    } cases[] = {
        {640, 480, true, {64, 128, 192, 256, 320, 384, 448, 512, 576}, {48, 96, 144, 192, 240, 288, 336, 384, 432}},
        // Title safe inset 72 x 48, action safe 36 x 24: each frame drawn twice, one pixel apart.
        {720, 480, false, {35, 36, 71, 72, 647, 648, 683, 684}, {23, 24, 47, 48, 431, 432, 455, 456}},
    };
    for (const auto& c : cases) {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), c.w, -c.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(nullptr, bmp);
        HGDIOBJ old = SelectObject(dc, bmp);
        PreviewDisplay_DrawOverlays(dc, RECT{0, 0, c.w, c.h}, c.grid, !c.grid);
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        EXPECT_EQ(c.columns, Lit(p, c.w, c.h, true)) << c.w;
        EXPECT_EQ(c.rows, Lit(p, c.w, c.h, false)) << c.w;
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
}

} // namespace
