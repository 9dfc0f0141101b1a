/*
 * Turns a curve type and a direction into a grey gradient and stretches a slice of it into a
 * rectangle. KeyframeCurves_Init renders the images from the level formula, KeyframeCurves_ImageOf
 * picks one, and KeyframeCurves_DrawWith paints it. The DrawDib context is opened by the first
 * draw and then kept in the record until KeyframeCurves_Free. Init must come before drawing, since
 * a record without images paints nothing.
 */
#include "plugins/videofx/keyframe_curves.h"

#include <math.h>
#include <string.h>

#include "nkdib.h"

tKEYFRAMECURVES g_KeyframeCurves;

namespace {

// Four shapes over x in (0, 1): linear, slow (x^3.4), fast and smooth (smoothstep).
int TableLevel(int table, int i)
{
    // Samples the middle of each of the 256 columns, so x runs from about 0.002 to 0.998 and does
    // not reach 0 or 1.
    const double x = (i + 0.5) / 256.0;
    double f = x;
    switch (table) {
    case 1: f = pow(x, 3.4); break;
    case 2: f = 1.0 - pow(1.0 - x, 3.4); break;
    case 3: f = x * x * (3.0 - 2.0 * x); break;
    default: break;
    }
    // Adding 0.5 before the cast rounds to the nearest level. For the linear table, column 0 gives
    // 0 + 51 = 51 and column 255 gives 189 + 51 = 240.
    return static_cast<int>(f * 189.0 + 0.5) + 51;
}

struct tIMAGESHAPE {
    int table;
    int mode;   // 0 the constant at index 0, 1 the constant at 255, 2 rising, 3 falling
};

// The order is tied to the index tables in KeyframeCurves_ImageOf. A falling slow curve reads the
// fast table backwards: 1 - (1 - x)^3.4 taken at 1 - x is 1 - x^3.4, which leaves its start as
// gently as x^3.4 does.
constexpr tIMAGESHAPE kShapes[KEYFRAMECURVES_IMAGES] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {2, 2}, {1, 3}, {3, 2}, {3, 3},
};

} // namespace

int KeyframeCurves_Level(int image, int column)
{
    if (image < 0 || image >= KEYFRAMECURVES_IMAGES || column < 0 || column > 255)
        return -1;
    const tIMAGESHAPE& s = kShapes[image];
    switch (s.mode) {
    case 0: return TableLevel(s.table, 0);
    case 1: return TableLevel(s.table, 255);
    case 2: return TableLevel(s.table, column);
    default: return TableLevel(s.table, 255 - column);
    }
}

int KeyframeCurves_ImageOf(int type, int falling)
{
    // Type 1 has the two constant images: the dark one when rising, the light one when falling.
    static constexpr int kRising[5] = {2, 0, 4, 6, 8};
    static constexpr int kFalling[5] = {3, 1, 5, 7, 9};
    if (type < 0 || type > 4)
        return -1;
    return falling ? kFalling[type] : kRising[type];
}

NKRESULT KeyframeCurves_Init(tKEYFRAMECURVES* curves, HPALETTE palette)
{
    if (!curves)
        return NK_E_POINTER;
    // The pointers are overwritten without being freed, so the record must not hold images or a
    // context at this point.
    memset(curves, 0, sizeof(*curves));
    curves->palette = palette;
    for (int i = 0; i < KEYFRAMECURVES_IMAGES; ++i) {
        BITMAPINFOHEADER* dib = NkDibCreate32(KEYFRAMECURVES_WIDTH, KEYFRAMECURVES_HEIGHT);
        if (!dib) {
            KeyframeCurves_Free(curves);
            return NK_E_OUTOFMEMORY;
        }
        curves->images[i] = dib;
        uint8_t* bits = static_cast<uint8_t*>(NkDibGetBits(dib));
        const int stride = NkDibGetStride(dib);
        for (int y = 0; y < KEYFRAMECURVES_HEIGHT; ++y) {
            uint8_t* row = bits + y * stride;
            // The same level goes into all four bytes of a pixel, which makes it grey.
            for (int k = 0; k < KEYFRAMECURVES_WIDTH; ++k)
                memset(row + 4 * k, KeyframeCurves_Level(i, k), 4);
        }
    }
    return NK_S_OK;
}

void KeyframeCurves_Free(tKEYFRAMECURVES* curves)
{
    if (!curves)
        return;
    // The loop variable is a reference to the array's slot, so the null is stored in the record
    // itself and a later draw stops at its image test.
    for (BITMAPINFOHEADER*& dib : curves->images) {
        NkDibFree(dib, 0);
        dib = nullptr;
    }
    if (curves->drawDib)
        DrawDibClose(curves->drawDib);
    curves->drawDib = nullptr;
}

void KeyframeCurves_DrawWith(const tKEYFRAMECURVES* curves, HDC dc, const RECT* rect, double from, double to,
                             int type, int falling)
{
    const int image = KeyframeCurves_ImageOf(type, falling);
    if (image < 0 || !curves || !curves->images[image] || !rect)
        return;
    if (!curves->drawDib) {
        curves->drawDib = DrawDibOpen();
        if (!curves->drawDib)
            return;
        if (curves->palette)
            DrawDibSetPalette(curves->drawDib, curves->palette);
    }
    // The previous palette is kept so that the caller's device context can have it back after the
    // draw.
    HPALETTE old = curves->palette ? SelectPalette(dc, curves->palette, FALSE) : nullptr;
    if (curves->palette)
        RealizePalette(dc);
    int e = static_cast<int>(256.0 * from);
    int d = static_cast<int>(256.0 * to);
    // A slice must be at least one column wide. With from and to both 0.5, 128..128 becomes
    // 128..129; with both 1.0 there is no column to the right, so 256..256 becomes 255..256.
    if (d - e < 1) {
        if (d + 1 <= 256)
            d = d + 1;
        else
            e = e - 1;
    }
    if (e < 0)
        e = 0;
    if (d > 256)
        d = 256;
    BITMAPINFOHEADER* dib = curves->images[image];
    DrawDibDraw(curves->drawDib, dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, dib,
                NkDibGetBits(dib), e, 0, d - e, KEYFRAMECURVES_HEIGHT, 0);
    if (old)
        SelectPalette(dc, old, FALSE);
}

void KeyframeCurves_Draw(HDC dc, const RECT* rect, double from, double to, int type, int falling)
{
    KeyframeCurves_DrawWith(&g_KeyframeCurves, dc, rect, from, to, type, falling);
}
