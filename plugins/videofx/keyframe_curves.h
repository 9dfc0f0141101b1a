// The grey gradients that keyframe strips paint between two keyframes: ten small images made once
// at start-up, stretched into place while painting so that no curve is evaluated per paint.
#pragma once

#include <windows.h>
#include <vfw.h>

#include "result.h"

#define KEYFRAMECURVES_IMAGES 10
#define KEYFRAMECURVES_WIDTH  256
#define KEYFRAMECURVES_HEIGHT 8

struct tKEYFRAMECURVES {
    BITMAPINFOHEADER* images[KEYFRAMECURVES_IMAGES];
    mutable HDRAWDIB  drawDib;   // opened by the first draw (Video for Windows loads then)
    HPALETTE          palette;   // the application's palette, selected around each draw (may be null)
};

// The program's gradients, made by start-up and freed at shutdown.
extern tKEYFRAMECURVES g_KeyframeCurves;

// Clears the record and makes the ten images. On failure everything made so far is freed again and
// the failure code returned.
NKRESULT KeyframeCurves_Init(tKEYFRAMECURVES* curves, HPALETTE palette = nullptr);
void     KeyframeCurves_Free(tKEYFRAMECURVES* curves);
// The grey level (51..240) of column k of an image; -1 for an image that does not exist.
int      KeyframeCurves_Level(int image, int column);
// The image of a curve type and direction; -1 for types without one (Sharp and unknown types).
int      KeyframeCurves_ImageOf(int type, int falling);
// Stretches the part [from, to] (fractions of the segment) of a curve type's gradient into the
// rectangle. Types without an image draw nothing, and so does a record whose DrawDib context cannot
// be opened.
void     KeyframeCurves_Draw(HDC dc, const RECT* rect, double from, double to, int type, int falling);
// The same with an explicit record (tests and benchmarks draw with their own).
void     KeyframeCurves_DrawWith(const tKEYFRAMECURVES* curves, HDC dc, const RECT* rect, double from, double to,
                                 int type, int falling);
