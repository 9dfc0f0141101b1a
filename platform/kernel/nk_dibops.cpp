// Pixel operations on areas of packed DIBs: colour conversion to and from HSL, per-pixel blends,
// desaturation, fades and a converting copy.
#include "nkdib.h"
#include "nkvideo.h"

#include <shlwapi.h>

#include <algorithm>
#include <cmath>

#include "nk_hsl.h"

namespace {

// A stride of 0 asks for the packed row size; other values, negative ones included, are passed
// through unchanged.
int32_t Stride(const BITMAPINFOHEADER* dib, int32_t stride)
{
    if (stride)
        return stride;
    // Rounds the row's bits up to a multiple of 32: a 24-bit image 5 pixels wide has 120 bits, 120
    // + 31 = 151 masks down to 128, and 128 / 8 gives 16 bytes. The 64-bit product keeps a wide
    // image from overflowing on the way.
    return static_cast<int32_t>(((static_cast<int64_t>(dib->biWidth) * dib->biBitCount + 31) & ~31) / 8);
}

// The area of the image a rectangle names (null: all of it); empty when they do not meet.
RECT Area(const BITMAPINFOHEADER* dib, const RECT* rect)
{
    RECT all = {0, 0, dib->biWidth, dib->biHeight < 0 ? -dib->biHeight : dib->biHeight};
    if (!rect)
        return all;
    RECT r = {std::max(all.left, rect->left), std::max(all.top, rect->top), std::min(all.right, rect->right),
              std::min(all.bottom, rect->bottom)};
    // A rectangle wholly outside comes out inverted and is collapsed to width 0: left 500 in an
    // image 100 wide gives right 100, which is raised to 500. The loops and the width arithmetic
    // in NkDibCopy rely on right not being less than left.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

uint8_t* Bits(const BITMAPINFOHEADER* dib, const void* pixels)
{
    // Null pixels stand for the bits NkDibGetBits finds for the header. The const is cast away
    // because sources and targets share this helper; NkDibCopy reads its source through a const
    // pointer again.
    return static_cast<uint8_t*>(pixels ? const_cast<void*>(pixels) : NkDibGetBits(dib));
}

// The walk shared by the in-place operations: f gets a reference into the image, so its changes
// land there directly. Depths other than 32 bits are refused before a pixel is touched, and an
// empty area returns 0 without calling f.
template <class F>
int32_t ForEachPixel(const BITMAPINFOHEADER* dib, void* pixels, const RECT* rect, int32_t stride, F f)
{
    if (!dib)
        return E_INVALIDARG;
    if (dib->biBitCount != 32)
        return E_NOTIMPL;
    const RECT a = Area(dib, rect);
    uint8_t* base = Bits(dib, pixels);
    const int32_t step = Stride(dib, stride);
    for (LONG y = a.top; y < a.bottom; ++y) {
        tNKRGBA* row = reinterpret_cast<tNKRGBA*>(base + static_cast<ptrdiff_t>(y) * step);
        for (LONG x = a.left; x < a.right; ++x)
            f(row[x]);
    }
    return 0;
}

uint8_t ToByte(float v)
{
    // Adding 0.5 turns the truncating cast into rounding: 0.5 gives 128, and 1.0 gives 255.5,
    // which truncates to 255 and does not wrap.
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// One source pixel as blue, green, red, alpha.
tNKRGBA SourcePixel(const BITMAPINFOHEADER* src, const uint8_t* row, LONG x, const RGBQUAD* colours, DWORD count)
{
    auto indexed = [&](DWORD i) {
        // Opaque black is the answer for an index at or beyond count, so colours is not read
        // there.
        tNKRGBA p = {0, 0, 0, 255};
        if (i < count) {
            p.b = colours[i].rgbBlue;
            p.g = colours[i].rgbGreen;
            p.r = colours[i].rgbRed;
        }
        return p;
    };
    switch (src->biBitCount) {
    // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 reads byte 1 shifted right by
    // 5; at 4 bits, x = 3 reads the low half of byte 1.
    case 1: return indexed((row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return indexed((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 8: return indexed(row[x]);
    case 24: return {row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255};
    default: return reinterpret_cast<const tNKRGBA*>(row)[x];
    }
}

} // namespace

NKAPI void NKCALL NKRGBA_To_NKHSL(const tNKRGBA* rgba, tNKHSL* hsl)
{
    if (!rgba || !hsl)
        return;
    hsl->a = rgba->a / 255.0f;
    NkHsl_FromRgb(rgba->r / 255.0f, rgba->g / 255.0f, rgba->b / 255.0f, &hsl->h, &hsl->s, &hsl->l);
}

NKAPI void NKCALL NKHSL_To_NKRGBA(const tNKHSL* hsl, tNKRGBA* rgba)
{
    if (!hsl || !rgba)
        return;
    const float h = std::clamp(hsl->h, 0.0f, 1.0f), s = std::clamp(hsl->s, 0.0f, 1.0f);
    const float l = std::clamp(hsl->l, 0.0f, 1.0f);
    rgba->a = ToByte(hsl->a);
    float r, g, b;
    NkHsl_ToRgb(h, s, l, &r, &g, &b);
    rgba->r = ToByte(r), rgba->g = ToByte(g), rgba->b = ToByte(b);
}

NKAPI int32_t NKCALL NkDibCustomBlend(const BITMAPINFOHEADER* dib, void* pixels, const RECT* rect, int32_t stride,
                                      PFNNKPIXELOP op, void* data)
{
    if (!op)
        return E_INVALIDARG;
    return ForEachPixel(dib, pixels, rect, stride, [&](tNKRGBA& p) { op(&p, data); });
}

NKAPI int32_t NKCALL NkDibDesaturate(const BITMAPINFOHEADER* dib, void* pixels, const RECT* rect, int32_t stride,
                                     float amount)
{
    const float k = std::clamp(amount, 0.0f, 1.0f);
    return ForEachPixel(dib, pixels, rect, stride, [k](tNKRGBA& p) {
        // The grey is the plain mean, without luminance weights. Blue 30, green 60, red 210 give
        // 100; with k = 0.5 they move to 65, 80 and 155. Alpha stays as it was.
        const int grey = (p.b + p.g + p.r) / 3;
        auto move = [&](uint8_t c) { return static_cast<uint8_t>(std::lround(c + (grey - c) * k)); };
        p.b = move(p.b);
        p.g = move(p.g);
        p.r = move(p.r);
    });
}

NKAPI int32_t NKCALL NkDibFadeToColor(const BITMAPINFOHEADER* dib, void* pixels, const RECT* rect, int32_t stride,
                                      float blue, float green, float red, float amount)
{
    const float k = std::clamp(amount, 0.0f, 1.0f);
    const float tb = std::clamp(blue, 0.0f, 1.0f) * 255, tg = std::clamp(green, 0.0f, 1.0f) * 255,
                tr = std::clamp(red, 0.0f, 1.0f) * 255;
    return ForEachPixel(dib, pixels, rect, stride, [&](tNKRGBA& p) {
        auto move = [&](uint8_t c, float t) { return static_cast<uint8_t>(std::lround(c + (t - c) * k)); };
        p.b = move(p.b, tb);
        p.g = move(p.g, tg);
        p.r = move(p.r, tr);
    });
}

NKAPI int32_t NKCALL NkDibCopy(const BITMAPINFOHEADER* dst, void* dstPixels, const RECT* dstRect, int32_t dstStride,
                               const BITMAPINFOHEADER* src, const void* srcPixels, const RECT* srcRect,
                               int32_t srcStride, int32_t mode)
{
    if (!dst || !src)
        return E_INVALIDARG;
    const WORD bits = src->biBitCount;
    const bool known = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
    if (mode != NKDIBCOPY_CONVERT || dst->biBitCount != 32 || !known ||
        (src->biCompression != BI_RGB && !(bits == 32 && src->biCompression == BI_BITFIELDS)))
        return E_NOTIMPL;
    const RECT d = Area(dst, dstRect), s = Area(src, srcRect);
    // Nothing is scaled: the smaller width and height of the two clipped areas are copied, and an
    // empty area on either side copies nothing and still returns 0.
    const LONG w = std::min(d.right - d.left, s.right - s.left), h = std::min(d.bottom - d.top, s.bottom - s.top);
    const RGBQUAD* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(src) + src->biSize);
    DWORD count = 0;
    // biClrUsed counts when it is non-zero and below the maximum of the depth: at 8 bits, 16 gives
    // 16 entries, while 0 or 300 gives 256.
    if (bits <= 8)
        count = src->biClrUsed && src->biClrUsed < (1u << bits) ? src->biClrUsed : 1u << bits;
    uint8_t* to = Bits(dst, dstPixels);
    const uint8_t* from = Bits(src, srcPixels);
    const int32_t toStep = Stride(dst, dstStride), fromStep = Stride(src, srcStride);
    for (LONG y = 0; y < h; ++y) {
        tNKRGBA* out = reinterpret_cast<tNKRGBA*>(to + static_cast<ptrdiff_t>(d.top + y) * toStep) + d.left;
        const uint8_t* in = from + static_cast<ptrdiff_t>(s.top + y) * fromStep;
        for (LONG x = 0; x < w; ++x)
            out[x] = SourcePixel(src, in, s.left + x, colours, count);
    }
    return 0;
}

NKAPI int NKCALL NkOSVersionOK(int level)
{
    if (level < 6)
        return 1;
    if (level > 6)
        return 0;
    // The image lists of the common controls in use (asked once they are loaded): version 6 keeps
    // per-pixel alpha.
    static int s_Alpha = -1;
    // -1 means not asked yet. While the library is not loaded the method returns 0 without storing
    // it, so a later call can still find version 6.
    if (s_Alpha < 0) {
        HMODULE controls = GetModuleHandleW(L"comctl32.dll");
        if (!controls)
            return 0;
        auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(controls, "DllGetVersion"));
        DLLVERSIONINFO info = {sizeof(info)};
        s_Alpha = getVersion && SUCCEEDED(getVersion(&info)) && info.dwMajorVersion >= 6;
    }
    return s_Alpha;
}
