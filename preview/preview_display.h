// What the preview draws besides the frame: one channel kept (in colour or as grey levels), the
// histogram of one component in place of the picture, and the grid and safe-area frames over it.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tPIXVIEW;

// Display options of a renderer.
enum : int32_t {
    PREVIEWOPT_GRID      = 1,
    PREVIEWOPT_SAFEAREAS = 2,
    PREVIEWOPT_CHANNEL   = 3,   // data: {channel 0 blue .. 3 alpha, grey flag}
    PREVIEWOPT_HISTOGRAM = 4,   // data: {0, mode 1 blue, 2 green, 3 red, 4 alpha, 5 luminance}
};

// Keeps one channel of a 4-byte picture: the others cleared, or every colour channel set to it
// (alpha always as grey levels); the picture becomes opaque.
void PreviewDisplay_IsolateChannel(const tPIXVIEW* picture, int32_t channel, int grey);
// The 256-bin counts of one component (mode as above) of a 4-byte picture.
void PreviewDisplay_CountHistogram(const tPIXVIEW* picture, int32_t mode, uint32_t bins[256]);
// The mean and standard deviation of the values counted in 256 bins out of n.
void PreviewDisplay_HistogramStats(const uint32_t bins[256], double n, double* mean, double* deviation);
// Draws the histogram, its colour strip and its mean and deviation over the whole picture (a
// 4-byte bottom-up DIB); false when the drawing surface could not be had.
bool PreviewDisplay_DrawHistogram(BITMAPINFOHEADER* picture, int32_t mode);
// The grid (divisions from the preferences) and the title-safe and action-safe frames within r.
void PreviewDisplay_DrawOverlays(HDC dc, const RECT& r, bool grid, bool safeAreas);
