// Pixel types of DIB headers, the pixel converters, DIB allocation by type and the composite of one
// 32-bit area over another.
#include "nkpixel.h"
#include "nkdib.h"
#include "result.h"

#include <algorithm>
#include <cstring>

namespace {

struct tMASKS {
    uint32_t red, green, blue, alpha;
    bool hasAlpha;   // the header has an alpha mask field
};

// Bit-field masks live in the header from its fourth version on, else right after it.
tMASKS MasksOf(const BITMAPINFOHEADER* h)
{
    tMASKS m = {};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(h);
    const uint8_t* at = p + (h->biSize >= 52 ? 40 : h->biSize);
    std::memcpy(&m.red, at, 4);
    std::memcpy(&m.green, at + 4, 4);
    std::memcpy(&m.blue, at + 8, 4);
    if (h->biSize >= 56) {
        std::memcpy(&m.alpha, p + 52, 4);
        m.hasAlpha = true;
    }
    return m;
}

// ---- Converters: n pixels from pixel first of a row. ----

inline tNKRGBA Entry(const tNKRGBA* colours, int32_t count, uint32_t index)
{
    if (!colours || index >= static_cast<uint32_t>(count))
        return {0, 0, 0, 255};
    tNKRGBA c = colours[index];
    c.a = 255;
    return c;
}

inline uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

inline uint8_t FloatByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

template <int kType>
inline tNKRGBA Pixel(const uint8_t* row, int32_t x, const tNKRGBA* colours, int32_t count)
{
    if constexpr (kType == NKPIXEL_INDEX1) {
        return Entry(colours, count, (row[x >> 3] >> (7 - (x & 7))) & 1u);
    } else if constexpr (kType == NKPIXEL_INDEX4) {
        return Entry(colours, count, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u);
    } else if constexpr (kType == NKPIXEL_INDEX8) {
        return Entry(colours, count, row[x]);
    } else if constexpr (kType == NKPIXEL_RGB555) {
        const uint32_t v = row[x * 2] | (static_cast<uint32_t>(row[x * 2 + 1]) << 8);
        return {Expand5(v & 31u), Expand5((v >> 5) & 31u), Expand5((v >> 10) & 31u), 255};
    } else if constexpr (kType == NKPIXEL_RGB565) {
        const uint32_t v = row[x * 2] | (static_cast<uint32_t>(row[x * 2 + 1]) << 8);
        return {Expand5(v & 31u), Expand6((v >> 5) & 63u), Expand5((v >> 11) & 31u), 255};
    } else if constexpr (kType == NKPIXEL_BGR24) {
        return {row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255};
    } else if constexpr (kType == NKPIXEL_BGRX32) {
        return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], 255};
    } else if constexpr (kType == NKPIXEL_FLOAT128) {
        float f[4];
        std::memcpy(f, row + static_cast<size_t>(x) * 16, 16);
        return {FloatByte(f[0]), FloatByte(f[1]), FloatByte(f[2]), FloatByte(f[3])};
    } else {
        tNKRGBA p;
        std::memcpy(&p, row + static_cast<size_t>(x) * 4, 4);
        return p;
    }
}

template <int kType, int kCount>
void NKCALL Convert(tNKRGBA* dest, const void* sourceRow, int32_t first, const tNKRGBA* colours, int32_t count)
{
    const uint8_t* row = static_cast<const uint8_t*>(sourceRow);
    for (int i = 0; i < kCount; ++i)
        dest[i] = Pixel<kType>(row, first + i, colours, count);
}

template <int kType>
constexpr tNKXCHGFUNCS Funcs(uint32_t flags = 0)
{
    return {Convert<kType, 4>, Convert<kType, 1>, flags};
}

struct tCONVERTER {
    int32_t type;
    tNKXCHGFUNCS funcs;
};

// The bit-addressed types convert one pixel at a time.
const tCONVERTER kConverters[] = {
    {NKPIXEL_INDEX1, Funcs<NKPIXEL_INDEX1>(NKXCHG_ONEATATIME)},
    {NKPIXEL_INDEX4, Funcs<NKPIXEL_INDEX4>(NKXCHG_ONEATATIME)},
    {NKPIXEL_INDEX8, Funcs<NKPIXEL_INDEX8>()},
    {NKPIXEL_RGB555, Funcs<NKPIXEL_RGB555>()},
    {NKPIXEL_RGB565, Funcs<NKPIXEL_RGB565>()},
    {NKPIXEL_BGR24, Funcs<NKPIXEL_BGR24>()},
    {NKPIXEL_BGRX32, Funcs<NKPIXEL_BGRX32>()},
    {NKPIXEL_BGRA32S, Funcs<NKPIXEL_BGRA32S>()},
    {NKPIXEL_BGRA32P, Funcs<NKPIXEL_BGRA32P>()},
    {NKPIXEL_FLOAT128, Funcs<NKPIXEL_FLOAT128>()},
};

bool Is32(int32_t type)
{
    return type == NKPIXEL_BGRX32 || type == NKPIXEL_BGRA32S || type == NKPIXEL_BGRA32P;
}

RECT AreaOf(const BITMAPINFOHEADER* h, const RECT* rect)
{
    RECT r;
    NkDibGetArea(h, rect, &r);
    return r;
}

int32_t StrideOf(const BITMAPINFOHEADER* h, int32_t stride)
{
    return stride ? stride : NkDibGetStride(h);
}

inline uint8_t Mix(uint32_t source, uint32_t dest, uint32_t a255)
{
    return static_cast<uint8_t>((source * a255 + dest * (255u - a255) + 127u) / 255u);
}

} // namespace

NKAPI void NKCALL NkDibGetArea(const BITMAPINFOHEADER* h, const RECT* limit, RECT* area)
{
    const LONG height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    RECT r = {0, 0, h->biWidth, height};
    if (limit)
        r = {std::max(r.left, limit->left), std::max(r.top, limit->top), std::min(r.right, limit->right),
             std::min(r.bottom, limit->bottom)};
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    *area = r;
}

NKAPI int32_t NKCALL NkGetPixelType(const BITMAPINFOHEADER* h)
{
    if (!h || h->biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    const WORD bits = h->biBitCount;
    if (h->biCompression == NKPIXEL_FLOAT_FOURCC)
        return bits == 128 ? NKPIXEL_FLOAT128 : 0;
    if (h->biCompression == BI_RGB) {
        switch (bits) {
        case 1: return NKPIXEL_INDEX1;
        case 4: return NKPIXEL_INDEX4;
        case 8: return NKPIXEL_INDEX8;
        case 16: return NKPIXEL_RGB555;
        case 24: return NKPIXEL_BGR24;
        case 32: return NKPIXEL_BGRA32S;
        default: return 0;
        }
    }
    if (h->biCompression != BI_BITFIELDS)
        return 0;
    const tMASKS m = MasksOf(h);
    if (bits == 16 && m.red == 0x7C00 && m.green == 0x3E0 && m.blue == 0x1F)
        return NKPIXEL_RGB555;
    if (bits == 16 && m.red == 0xF800 && m.green == 0x7E0 && m.blue == 0x1F)
        return NKPIXEL_RGB565;
    if (bits == 32 && m.red == 0xFF0000 && m.green == 0xFF00 && m.blue == 0xFF)
        return m.hasAlpha && m.alpha == 0 ? NKPIXEL_BGRX32 : NKPIXEL_BGRA32S;
    return 0;
}

NKAPI int32_t NKCALL NkGetPixelBitsPerChannel(int32_t type)
{
    switch (type) {
    case NKPIXEL_INDEX1: return 1;
    case NKPIXEL_INDEX4: return 4;
    case NKPIXEL_INDEX8: return 8;
    case NKPIXEL_RGB555:
    case NKPIXEL_RGB565: return 16;
    case NKPIXEL_BGR24: return 24;
    case NKPIXEL_BGRX32:
    case NKPIXEL_BGRA32S:
    case NKPIXEL_BGRA32P: return 32;
    case NKPIXEL_FLOAT128: return 128;
    default: return 0;
    }
}

NKAPI int32_t NKCALL NkDibGetColorTable(const BITMAPINFOHEADER* h, const tNKRGBA** colours)
{
    if (colours)
        *colours = nullptr;
    if (!h || h->biBitCount > 8 || h->biBitCount == 0)
        return 0;
    const uint32_t most = 1u << h->biBitCount;
    const uint32_t count = h->biClrUsed && h->biClrUsed < most ? h->biClrUsed : most;
    const size_t masks = h->biCompression == BI_BITFIELDS && h->biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
    if (colours)
        *colours = reinterpret_cast<const tNKRGBA*>(reinterpret_cast<const uint8_t*>(h) + h->biSize + masks);
    return static_cast<int32_t>(count);
}

NKAPI int32_t NKCALL NkXCHGGetFunctionPointers(int32_t destType, int32_t sourceType, int32_t mode, tNKXCHGFUNCS* funcs,
                                               uint32_t)
{
    if (!funcs)
        return NK_E_POINTER;
    *funcs = {};
    if (mode != 3 || !Is32(destType))
        return NK_E_NOTIMPL;
    for (const tCONVERTER& c : kConverters) {
        if (c.type == sourceType) {
            *funcs = c.funcs;
            return NK_S_OK;
        }
    }
    return NK_E_NOTIMPL;
}

NKAPI void NKCALL NkXCHGConvertRow(const tNKXCHGFUNCS* funcs, tNKRGBA* dest, const void* sourceRow, int32_t first,
                                   int32_t count, const tNKRGBA* colours, int32_t colourCount)
{
    int32_t i = 0;
    if (!(funcs->dwFlags & NKXCHG_ONEATATIME))
        for (; i + 4 <= count; i += 4)
            funcs->pfnConvert4(dest + i, sourceRow, first + i, colours, colourCount);
    for (; i < count; ++i)
        funcs->pfnConvert1(dest + i, sourceRow, first + i, colours, colourCount);
}

NKAPI int32_t NKCALL NkDibAlloc(BITMAPINFOHEADER** out, int32_t type, int32_t width, int32_t height,
                                const tNKRGBA* colours, int32_t count, uint32_t)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    tNKBITMAPINFO info;
    NKRESULT hr = NkVideo_InitBitmapInfo(reinterpret_cast<BITMAPINFO*>(&info), type, width, height, colours, count, 0);
    if (NK_FAILED(hr))
        return hr;
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    if (static_cast<int64_t>(width) * rows > NKDIB_MAXPIXELS)
        return NK_E_INVALIDARG;
    const size_t table = static_cast<size_t>(info.bmiHeader.biClrUsed) * sizeof(RGBQUAD);
    const size_t bytes = sizeof(BITMAPINFOHEADER) + table + info.bmiHeader.biSizeImage;
    auto* dib = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, bytes));
    if (!dib)
        return NK_E_OUTOFMEMORY;
    std::memcpy(dib, &info, sizeof(BITMAPINFOHEADER) + table);
    *out = dib;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkDibComposite(const BITMAPINFOHEADER* dest, void* destPixels, const RECT* destRect,
                                    int32_t destStride, const BITMAPINFOHEADER* source, const void* sourcePixels,
                                    const RECT* sourceRect, int32_t sourceStride, const tNKCOMPOSITEPARAMS* params,
                                    uint32_t)
{
    if (!dest || !source || !params)
        return NK_E_INVALIDARG;
    if (params->nMode != NKCOMPOSITE_SOURCEALPHA || !Is32(NkGetPixelType(dest)) || !Is32(NkGetPixelType(source)))
        return NK_E_NOTIMPL;
    const RECT d = AreaOf(dest, destRect), s = AreaOf(source, sourceRect);
    const LONG w = std::min(d.right - d.left, s.right - s.left), h = std::min(d.bottom - d.top, s.bottom - s.top);
    if (w <= 0 || h <= 0)
        return NK_S_OK;
    const float level = std::clamp(params->fLevel, 0.0f, 1.0f);
    const uint32_t level255 = static_cast<uint32_t>(level * 255.0f + 0.5f);
    auto* to = static_cast<uint8_t*>(destPixels ? destPixels : NkDibGetBits(dest));
    auto* from = static_cast<const uint8_t*>(sourcePixels ? sourcePixels : NkDibGetBits(source));
    const int32_t toStep = StrideOf(dest, destStride), fromStep = StrideOf(source, sourceStride);
    const bool opaqueSource = NkGetPixelType(source) == NKPIXEL_BGRX32;
    for (LONG y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<tNKRGBA*>(to + static_cast<ptrdiff_t>(d.top + y) * toStep) + d.left;
        auto* in = reinterpret_cast<const tNKRGBA*>(from + static_cast<ptrdiff_t>(s.top + y) * fromStep) + s.left;
        for (LONG x = 0; x < w; ++x) {
            const uint32_t alpha = opaqueSource ? 255u : in[x].a;
            const uint32_t a = (alpha * level255 + 127u) / 255u;
            if (a == 0)
                continue;
            tNKRGBA& o = out[x];
            o.b = Mix(in[x].b, o.b, a);
            o.g = Mix(in[x].g, o.g, a);
            o.r = Mix(in[x].r, o.r, a);
            o.a = static_cast<uint8_t>(a + (o.a * (255u - a) + 127u) / 255u);
        }
    }
    return NK_S_OK;
}
