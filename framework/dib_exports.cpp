// The exported DIB helpers: the dual-alpha blend, the checkerboard under an alpha, the data
// rectangle, the adjusting copy and the scaling rectangles.
#include "framework/dib_exports.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "framework/helpers.h"

namespace {

// Blends, measures and copies 32-bit pixels, and works out where a picture lands when it is
// scaled, cropped or placed. The bitmap functions first reject pixel types they cannot index, then
// clip the rectangle, resolve bits and stride, and walk the rows. The adjusting copy also builds a
// tone table and converts each source row into a temporary span before it writes. The scaling
// function touches no pixels: it loads one work structure and hands it to small helpers that edit
// the caller's two rectangles in place. Nothing is kept between calls.
constexpr int kCheckerSquare = 8;

bool IsAlpha32(int32_t type)
{
    return type == NKPIXEL_BGRA32S || type == NKPIXEL_BGRA32P;
}

// A negative biHeight marks a top-down bitmap, so the row count is its magnitude.
LONG AbsHeight(const BITMAPINFOHEADER* h)
{
    return h->biHeight < 0 ? -h->biHeight : h->biHeight;
}

RECT Whole(const BITMAPINFOHEADER* h, const RECT* limit)
{
    RECT r;
    NkDibGetArea(h, limit, &r);
    return r;
}

// Row r of a buffer: a negative stride starts at the buffer's last row and steps backward.
uint8_t* RowOf(void* pixels, int32_t stride, LONG height, LONG r)
{
    // With 3 rows and a stride of -16, row 0 starts at byte 32 and row 2 at byte 0, so the pointer
    // passed in is the lowest address either way.
    uint8_t* base = static_cast<uint8_t*>(pixels);
    if (stride < 0)
        base += static_cast<ptrdiff_t>(height - 1) * -static_cast<ptrdiff_t>(stride);
    return base + static_cast<ptrdiff_t>(r) * stride;
}

// The product is cut, not rounded: 0.5 gives 127. Clamping first keeps the cast within a byte.
uint8_t ColourByte(float v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

uint8_t Saturate(uint32_t v)
{
    return static_cast<uint8_t>(v > 255u ? 255u : v);
}

// ---- The adjusting copy ----

struct tADJUSTPLAN {
    bool transposed;
    LONG rows;      // source rows processed
    LONG pixels;    // pixels of each
};

// The copy never scales, so each count is the smaller of the two sides. When transposed, source
// rows become destination columns and are limited by the destination's width: a 100 x 50
// destination and an 80 x 200 source give 100 rows of 50 pixels.
tADJUSTPLAN PlanOf(const tNKDIBADJUST* a, const RECT& d, const RECT& s)
{
    tADJUSTPLAN p;
    p.transposed = a->orientation == 0;
    const LONG dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    if (p.transposed) {
        p.rows = std::min(dw, sh);
        p.pixels = std::min(dh, sw);
    } else {
        p.rows = std::min(dh, sh);
        p.pixels = std::min(dw, sw);
    }
    return p;
}

} // namespace

// Draws a straight line through the point where input 255 - p gives output p, with the contrast as
// its slope, and cuts it off at 0 and 255. Contrast 0 is flat, 0.5 has slope 1, and 1 is nearly a
// step; the tiny constant keeps the divisor above 0. Level and contrast 0.5 give p = 127 and q =
// 128, so input 128 becomes 127 and input 255 becomes 254.
void DibAdjust_MakeToneTable(uint8_t table[256], double level, double contrast, bool invert)
{
    const double a = std::clamp(level, 0.0, 1.0);
    double slope;
    if (contrast < 0.0)
        slope = 0.0;
    else if (contrast > 1.0)
        slope = 1.0 / 0.000001;
    else if (contrast <= 0.5)
        slope = 2.0 * contrast;
    else
        slope = 1.0 / (2.0 * (1.0 - contrast) + 0.000001);
    const int p = static_cast<int>(floor(a * 255.0));
    const int q = 255 - p;
    // The two loops walk outward from q, down to 0 and up to 255, so together they fill the whole
    // table; q itself is written twice with the same value.
    for (int n = 0; q - n >= 0; ++n)
        table[q - n] = static_cast<uint8_t>(floor(std::max(p - slope * n, 0.0)));
    for (int n = 0; q + n <= 255; ++n)
        table[q + n] = static_cast<uint8_t>(floor(std::min(p + slope * n, 255.0)));
    if (invert)
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>(255 - table[i]);
}

NKDIB_EXPORT void __stdcall PMBlend_DUALALPHACH(tNKRGBA* dest, tNKRGBA* source, unsigned int count, unsigned char)
{
    if (!dest || !source)
        return;
    for (unsigned int i = 0; i < count; ++i) {
        tNKRGBA& d = dest[i];
        const tNKRGBA& s = source[i];
        const int u = d.a + s.a - (d.a * s.a) / 255;
        // u is at least the larger of the two alphas, so 0 means both pixels are fully
        // transparent, and the destination keeps its value.
        if (u == 0)
            continue;
        // Two alphas summing to 1 would divide by 0: their mean counts as 1.
        const int mean = std::max((s.a + d.a) / 2, 1);
        // Scales the mixed colour by the combined alpha over the mean alpha. Two alphas of 128
        // give u = 192, mean = 128 and k = 382, so a channel of 100 in both pixels comes out as
        // 149.
        const int k = 255 * u / mean;
        auto channel = [&](uint8_t dc, uint8_t sc) {
            const int t = dc + (sc - dc) * u / 256;
            // Two unequal alphas can scale past a byte: the channel saturates.
            return static_cast<uint8_t>(std::clamp(t * k / 255, 0, 255));
        };
        d.r = channel(d.r, s.r);
        d.g = channel(d.g, s.g);
        d.b = channel(d.b, s.b);
        d.a = static_cast<uint8_t>(u);
    }
}

NKDIB_EXPORT NKRESULT __stdcall NkDibAlphaToCheckers(const BITMAPINFOHEADER* dest, void* destPixels, const RECT* rect,
                                                     int32_t destStride, const BITMAPINFOHEADER* source,
                                                     const void* sourcePixels, int32_t sourceStride, int, int,
                                                     const tNKDIBPIXEL* first, const tNKDIBPIXEL* second)
{
    if (!dest || !first || !second)
        return NK_E_INVALIDARG;
    // Without a source the destination is composed over the checkers in place. That works because
    // the loop copies each pixel before it writes the same position.
    if (!source) {
        source = dest;
        sourcePixels = destPixels;
        sourceStride = destStride;
    }
    if (!IsAlpha32(NkGetPixelType(dest)) || !IsAlpha32(NkGetPixelType(source)) || dest->biWidth != source->biWidth ||
        AbsHeight(dest) != AbsHeight(source))
        return NK_E_NOTIMPL;
    uint8_t checker[2][3];
    // Element 0 of a colour is used for blue below, 1 for green and 2 for red.
    for (int c = 0; c < 3; ++c) {
        checker[0][c] = ColourByte(first->c[c]);
        checker[1][c] = ColourByte(second->c[c]);
    }
    const RECT r = Whole(dest, rect);
    if (IsRectEmpty(&r))
        return NK_S_OK;
    auto* to = static_cast<uint8_t*>(Dib_GetBitsOrGiven(dest, destPixels));
    auto* from = static_cast<const uint8_t*>(Dib_GetBitsOrGiven(source, const_cast<void*>(sourcePixels)));
    const int32_t toStep = Dib_GetStride(dest, destStride), fromStep = Dib_GetStride(source, sourceStride);
    for (LONG y = r.top; y < r.bottom; ++y) {
        auto* out = reinterpret_cast<tNKRGBA*>(to + static_cast<ptrdiff_t>(y) * toStep);
        auto* in = reinterpret_cast<const tNKRGBA*>(from + static_cast<ptrdiff_t>(y) * fromStep);
        for (LONG x = r.left; x < r.right; ++x) {
            // The square comes from bitmap coordinates, not from the rectangle's corner, so areas
            // drawn separately join without a break in the pattern. At x = 9, y = 3 the sum is 1,
            // the second colour; at 9, 9 it is 2, the first again.
            const uint8_t* square = checker[((x / kCheckerSquare) + (y / kCheckerSquare)) % 2];
            const tNKRGBA s = in[x];
            const uint32_t clear = 255u - s.a;
            // The source channel is added without multiplying by its alpha, which suits
            // premultiplied colour. Blue 64 at alpha 128 over a square of 255 gives 64 + 127 =
            // 191. The sum saturates because a channel larger than its alpha could pass 255.
            out[x].b = Saturate(s.b + (square[0] * clear + 127u) / 256u);
            out[x].g = Saturate(s.g + (square[1] * clear + 127u) / 256u);
            out[x].r = Saturate(s.r + (square[2] * clear + 127u) / 256u);
            out[x].a = 255;
        }
    }
    return NK_S_OK;
}

NKDIB_EXPORT NKRESULT __stdcall NkDibGetDataRect(RECT* out, const BITMAPINFOHEADER* header, const void* pixels,
                                                 const RECT* limit, int32_t stride, int32_t channel, int32_t threshold)
{
    if (!header || !out || channel < 0 || channel > 3)
        return NK_E_FAIL;
    if (!IsAlpha32(NkGetPixelType(header)))
        return NK_E_NOTIMPL;
    RECT r = Whole(header, limit);
    *out = r;
    if (IsRectEmpty(&r))
        return NK_S_OK;
    auto* base = static_cast<const uint8_t*>(Dib_GetBitsOrGiven(header, const_cast<void*>(pixels)));
    const int32_t step = Dib_GetStride(header, stride);
    // The channel number is the byte offset inside the four-byte pixel. A threshold of 0 or less
    // matches each pixel, one above 255 none.
    auto has = [&](LONG x, LONG y) { return base[static_cast<ptrdiff_t>(y) * step + x * 4 + channel] >= threshold; };
    auto rowHas = [&](LONG y) {
        for (LONG x = r.left; x < r.right; ++x)
            if (has(x, y))
                return true;
        return false;
    };
    LONG top = r.top;
    while (top < r.bottom && !rowHas(top))
        ++top;
    // No pixel reached the threshold: the result collapses to the area's top left corner, and the
    // call still succeeds.
    if (top == r.bottom) {
        out->bottom = out->top;
        out->right = out->left;
        return NK_S_OK;
    }
    LONG bottom = r.bottom;
    while (bottom > top && !rowHas(bottom - 1))
        --bottom;
    // Columns are searched only between the rows found above, since the rows outside hold no
    // match. At least one column must then match, so the result cannot be empty.
    auto columnHas = [&](LONG x) {
        for (LONG y = top; y < bottom; ++y)
            if (has(x, y))
                return true;
        return false;
    };
    LONG left = r.left;
    while (left < r.right && !columnHas(left))
        ++left;
    LONG right = r.right;
    while (right > left && !columnHas(right - 1))
        --right;
    *out = {left, top, right, bottom};
    return NK_S_OK;
}

NKDIB_EXPORT NKRESULT __stdcall NkDibAdjust(const BITMAPINFOHEADER* dest, void* destPixels, const RECT* destRect,
                                            int32_t destStride, const BITMAPINFOHEADER* source,
                                            const void* sourcePixels, const RECT* sourceRect, int32_t sourceStride,
                                            const tNKDIBADJUST* adjust)
{
    if (!dest || !source || !adjust)
        return NK_E_INVALIDARG;
    const int32_t destType = NkGetPixelType(dest), sourceType = NkGetPixelType(source);
    tNKXCHGFUNCS funcs;
    if (!IsAlpha32(destType) || sourceType < 16 || sourceType > 32 || NkGetPixelBitsPerChannel(sourceType) == 0 ||
        NK_FAILED(NkXCHGGetFunctionPointers(destType, sourceType, 3, &funcs, 0)))
        return NK_E_NOTIMPL;
    const RECT d = Whole(dest, destRect), s = Whole(source, sourceRect);
    const tADJUSTPLAN plan = PlanOf(adjust, d, s);
    if (plan.rows <= 0 || plan.pixels <= 0)
        return NK_S_OK;
    void* to = Dib_GetBitsOrGiven(dest, destPixels);
    void* from = Dib_GetBitsOrGiven(source, const_cast<void*>(sourcePixels));
    const int32_t toStep = Dib_GetStride(dest, destStride), fromStep = Dib_GetStride(source, sourceStride);
    const tNKRGBA* colours = nullptr;
    const int32_t colourCount = NkDibGetColorTable(source, &colours);
    uint8_t tone[256];
    DibAdjust_MakeToneTable(tone, adjust->level, adjust->contrast, (adjust->flags & NKDIBADJUST_INVERT) != 0);
    const bool grey = (adjust->flags & NKDIBADJUST_GREYSCALE) != 0;
    // One row of converted pixels, reused for each source row. The allocation failure is caught
    // here so that no exception leaves the exported function, and nothing has been written yet.
    std::vector<tNKRGBA> span;
    try {
        span.resize(static_cast<size_t>(plan.pixels));
    } catch (...) {
        return NK_E_OUTOFMEMORY;
    }
    const LONG destHeight = AbsHeight(dest), sourceHeight = AbsHeight(source);
    for (LONG i = 0; i < plan.rows; ++i) {
        const uint8_t* row = RowOf(from, fromStep, sourceHeight, s.top + i);
        NkXCHGConvertRow(&funcs, span.data(), row, s.left, plan.pixels, colours, colourCount);
        for (LONG j = 0; j < plan.pixels; ++j) {
            LONG x, y;
            // Only the signs of the adjust fields matter here. Mirroring happens inside the copied
            // block, not the whole destination: with 3 rows transposed and columnsFromRight at -1,
            // source row 0 lands in column d.left + 2 and row 2 in d.left.
            if (plan.transposed) {
                x = d.left + (adjust->columnsFromRight < 0 ? plan.rows - 1 - i : i);
                y = d.top + (adjust->rowsFromBottom < 0 ? plan.pixels - 1 - j : j);
            } else {
                x = d.left + (adjust->orientation < 0 ? plan.pixels - 1 - j : j);
                y = d.top + (adjust->reverseRows < 0 ? plan.rows - 1 - i : i);
            }
            const tNKRGBA p = span[static_cast<size_t>(j)];
            tNKRGBA& o = reinterpret_cast<tNKRGBA*>(RowOf(to, toStep, destHeight, y))[x];
            // Grey is the plain mean of the three channels, taken before the tone table: 30, 60
            // and 90 look up entry 60. The alpha bypasses the table, so inverting does not change
            // transparency.
            if (grey) {
                o.b = o.g = o.r = tone[(p.b + p.g + p.r) / 3];
            } else {
                o.b = tone[p.b];
                o.g = tone[p.g];
                o.r = tone[p.r];
            }
            o.a = p.a;
        }
    }
    return NK_S_OK;
}

namespace {

// d and s point at the caller's rectangles, while the sizes are measured once and do not follow
// later edits. Widths are multiplied by the pixel aspect, heights are plain row counts, so a width
// must be divided by ad or as before it goes back into a rectangle.
struct tSCALE {
    RECT* d;
    RECT* s;
    double wd, hd, ws, hs;   // display sizes
    double ad, as;           // pixel aspects
    double x, y;             // alignments
};

LONG Round(double v)
{
    return static_cast<LONG>(floor(v + 0.5));
}

// w is in destination pixels. The left edge moves by the alignment's share of the spare width and
// must be set before the right edge, which is derived from it: 60 in a width of 100 at 0.5 moves
// left by 20.
void PlaceH(tSCALE& k, LONG w)
{
    k.d->left += static_cast<LONG>(trunc((k.d->right - k.d->left - w) * k.x));
    k.d->right = k.d->left + w;
}

void CropH(tSCALE& k, LONG w)
{
    k.s->left += static_cast<LONG>(floor((k.s->right - k.s->left - w) * k.x));
    k.s->right = k.s->left + w;
}

void PlaceV(tSCALE& k)
{
    k.d->top += static_cast<LONG>(trunc((k.hd - k.hs + 0.001) * k.y));
    k.d->bottom = k.d->top + static_cast<LONG>(trunc(k.hs + 0.001));
}

void CropV(tSCALE& k)
{
    k.s->top += static_cast<LONG>(trunc((k.hs - k.hd + 0.001) * k.y));
    k.s->bottom = k.s->top + static_cast<LONG>(trunc(k.hd + 0.001));
}

// Keeps the whole source and shrinks the destination along the axis with room to spare. With
// square pixels, 200 x 100 into 100 x 100 compares 2 with 1, so the height becomes 50 and a
// centred top moves down 25.
void Fit(tSCALE& k)
{
    if (k.ws / k.wd > k.hs / k.hd) {
        const LONG h = Round(k.hs * k.wd / k.ws);
        k.d->top += static_cast<LONG>(trunc((k.hd - h) * k.y));
        k.d->bottom = k.d->top + h;
    } else {
        PlaceH(k, Round(k.ws * k.hd / (k.ad * k.hs)));
    }
}

// The counterpart of Fit: the destination stays whole and the source loses what would overhang.
// With square pixels, 200 x 100 into 100 x 100 keeps 100 source columns, starting 50 in when
// centred.
void Fill(tSCALE& k)
{
    if (k.ws / k.wd > k.hs / k.hd) {
        CropH(k, Round(k.hs * k.wd / (k.hd * k.as)));
    } else {
        const LONG h = Round(k.ws * k.hd / k.wd);
        k.s->top += static_cast<LONG>(trunc((k.hs - h) * k.y));
        k.s->bottom = k.s->top + h;
    }
}

// Changes just one rectangle: a narrower source shrinks the destination around it, otherwise the
// source is cropped to the width the destination can show.
void NoScaleCropH(tSCALE& k)
{
    const LONG w = Round(k.ws / k.ad);
    if (w < k.d->right - k.d->left)
        PlaceH(k, w);
    else
        CropH(k, Round(k.wd / k.as));
}

void NoScaleCropV(tSCALE& k)
{
    if (k.s->bottom - k.s->top >= k.d->bottom - k.d->top)
        CropV(k);
    else
        PlaceV(k);
}

} // namespace

NKDIB_EXPORT NKRESULT __stdcall NkDibCalculateScalingRectangles(RECT* dest, double destAspect, RECT* source,
                                                                double sourceAspect, const tNKDIBCSRPROPS* props)
{
    if (!dest || !source)
        return NK_S_OK;
    tSCALE k;
    k.d = dest;
    k.s = source;
    k.ad = destAspect;
    k.as = sourceAspect;
    k.wd = (dest->right - dest->left) * destAspect;
    k.hd = dest->bottom - dest->top;
    k.ws = (source->right - source->left) * sourceAspect;
    k.hs = source->bottom - source->top;
    // Without properties the result is a centred fit.
    const int32_t mode = props ? props->mode : NKCSR_FIT;
    k.x = std::clamp(props ? static_cast<double>(props->alignX) : 0.5, 0.0, 1.0);
    k.y = std::clamp(props ? static_cast<double>(props->alignY) : 0.5, 0.0, 1.0);
    // Both sizes are divisors in the ratios below; an empty destination leaves both rectangles as
    // they were.
    if (k.wd == 0 || k.hd == 0)
        return NK_S_OK;
    switch (mode) {
    case NKCSR_FIT: Fit(k); break;
    case NKCSR_FILL: Fill(k); break;
    case NKCSR_NOSCALE:
        // The source is never cropped in this mode, so a larger one pushes the destination past
        // its original bounds.
        PlaceH(k, Round(k.ws / k.ad));
        PlaceV(k);
        break;
    case NKCSR_NOSCALECROP:
        NoScaleCropH(k);
        NoScaleCropV(k);
        break;
    case NKCSR_NOSCALECROPH: NoScaleCropH(k); break;
    case NKCSR_NOSCALECROPV: NoScaleCropV(k); break;
    case NKCSR_FITUNLESSSMALL:
        // Both sides must be strictly smaller to stay unscaled; otherwise Fit decides.
        if (k.ws < k.wd && k.hs < k.hd) {
            PlaceH(k, Round(k.ws / k.ad));
            PlaceV(k);
        } else {
            Fit(k);
        }
        break;
    case NKCSR_CROPVIFSMALL:
        // The source is shorter here, so the helper takes its placing branch: the destination's
        // height shrinks and its width stays.
        if (k.hs < k.hd)
            NoScaleCropV(k);
        break;
    default: break;
    }
    return NK_S_OK;
}
