/*
 * Draws, blends, resamples and adjusts frames that are described by views: a pointer to the top
 * row, a signed pitch, a size and a pixel type number. A drawing call first fills in missing
 * rectangles, then tries whole rows without scaling, then gathered rows for scaled pictures, and
 * last a walk that reads and writes one pixel at a time. Between reading and writing, pixels
 * travel as premultiplied bytes in the order blue, green, red, alpha, except where a float path
 * keeps floats. The row helpers decline type pairs they can't handle by returning false before
 * they touch the destination, so the order of attempts matters. No state is kept between calls,
 * and the views own neither their pixels nor their palette.
 */
#include "video/video_pixels.h"

#include "framework/parallel.h"
#include "model/keyframe_lanes.h"
#include "video/pixel_rows.h"

#include <emmintrin.h>
#include <xmmintrin.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Rows [0, rows) through fn(first, end): in bands on a few threads for frames large enough to pay.
void ForRows(int32_t rows, int32_t width, const std::function<void(int32_t, int32_t)>& fn)
{
    // Bands may run at the same time, so fn must write only to its own rows and keep its scratch
    // storage inside the call, as GatherRows does with its vector. Row numbers count from 0
    // whatever rectangle is drawn, and the callers add their own top.
    Parallel_ForBands(rows, width, fn);
}

inline uint8_t ToByte(float v)
{
    // Written as a negated test so that a NaN also ends up as 0; with v <= 0 it would slip through
    // to the cast below.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    // Adding a half rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The two tests above
    // keep the sum below 256, so the cast can't wrap.
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// One pixel as premultiplied BGRA bytes.
inline void ReadPixel(const tPIXVIEW* v, const uint8_t* row, int32_t x, uint8_t out[4])
{
    switch (v->pixelType) {
    case 8: {
        // The byte is an index into the palette, or a grey level when the view has no palette.
        uint8_t i = row[x];
        if (v->colours) {
            out[0] = v->colours[i].rgbBlue;
            out[1] = v->colours[i].rgbGreen;
            out[2] = v->colours[i].rgbRed;
        } else {
            out[0] = out[1] = out[2] = i;
        }
        out[3] = 255;
        break;
    }
    case 16: {
        // Two bytes, low one first, hold five bits each of blue, green and red from the bottom up;
        // the top bit is ignored. Shifting by 3 puts a value of 31 at 248.
        uint16_t p = static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
        out[0] = static_cast<uint8_t>((p & 0x1F) << 3);
        out[1] = static_cast<uint8_t>(((p >> 5) & 0x1F) << 3);
        out[2] = static_cast<uint8_t>(((p >> 10) & 0x1F) << 3);
        out[3] = 255;
        break;
    }
    case 24:
        out[0] = row[x * 3];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3 + 2];
        out[3] = 255;
        break;
    case 27:
        // The fourth byte of this type carries no alpha, so it is skipped and the pixel is read as
        // opaque.
        memcpy(out, row + x * 4, 3);
        out[3] = 255;
        break;
    case 32: {
        // Four floats a pixel in the same channel order. ToByte clamps them, so values outside 0
        // to 1 are lost whenever a float frame is read through here.
        const float* f = reinterpret_cast<const float*>(row) + x * 4;
        for (int c = 0; c < 4; ++c)
            out[c] = ToByte(f[c]);
        break;
    }
    default:
        // The remaining types are taken byte for byte, which means their colours must be
        // premultiplied already.
        memcpy(out, row + x * 4, 4);
        break;
    }
}

// The counterpart of ReadPixel: it takes premultiplied bytes and stores them in the view's own
// layout. A 24-bit destination drops the alpha, and a float one gets each byte divided by 255, so
// 255 comes back as 1.0.
inline void WritePixel(const tPIXVIEW* v, uint8_t* row, int32_t x, const uint8_t in[4])
{
    switch (v->pixelType) {
    case 24:
        memcpy(row + x * 3, in, 3);
        break;
    case 32: {
        float* f = reinterpret_cast<float*>(row) + x * 4;
        for (int c = 0; c < 4; ++c)
            f[c] = in[c] * (1.0f / 255.0f);
        break;
    }
    case 8:
    case 16:
        break;   // never a destination
    default:
        memcpy(row + x * 4, in, 4);
        break;
    }
}

// Cuts r down to the frame in place and tells whether anything is left. {-10, 0, 50, 20} in a
// frame 40 wide and 30 high becomes {0, 0, 40, 20}. After false the rectangle may be inverted, so
// callers must stop there and not use its size.
bool Clip(RECT* r, int32_t width, int32_t height)
{
    r->left = std::max<LONG>(r->left, 0);
    r->top = std::max<LONG>(r->top, 0);
    r->right = std::min<LONG>(r->right, width);
    r->bottom = std::min<LONG>(r->bottom, height);
    return r->left < r->right && r->top < r->bottom;
}

// A null rectangle stands for the whole frame. One that is given comes back as it is, even if it
// sticks out of the frame, because the scaling needs its full size.
RECT WholeOr(const tPIXVIEW* v, const RECT* r)
{
    return r ? *r : RECT{0, 0, v->width, v->height};
}

// Type numbers are not bit counts: type 32 is four floats, 16 bytes, while the types not listed
// take four bytes.
inline int32_t BytesPerPixel(int32_t type)
{
    switch (type) {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 16;
    default: return 4;
    }
}

// The nearest-pixel mapping of a destination rectangle d onto a source rectangle s, clipped to
// both frames: the source column of each destination column of [left, right) and the rows whose
// source row lies inside the source.
struct tNEAREST {
    RECT c = {};                  // the destination pixels drawn (columns outside the source left out)
    // Both rectangles are kept unclipped, since the scale is the ratio of their full sizes.
    RECT d = {}, s = {};
    // Heights are held in 64 bits so that the product in Row can't overflow for large rectangles.
    int64_t sh = 0, dh = 0;
    std::vector<int32_t> columns; // source column of c.left + i
    bool Make(const tPIXVIEW* dst, const RECT* dstRect, const tPIXVIEW* src, const RECT* srcRect)
    {
        d = WholeOr(dst, dstRect);
        s = WholeOr(src, srcRect);
        const int64_t dw = d.right - d.left, sw = s.right - s.left;
        dh = d.bottom - d.top;
        sh = s.bottom - s.top;
        // Empty and inverted rectangles stop here, which also keeps the divisions by dw and dh
        // from dividing by zero.
        if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
            return false;
        // Only the copy is clipped. With a destination 100 wide starting at -10 and a source 50
        // wide, column 0 takes source column (10 * 50) / 100 = 5, so a picture partly off the
        // frame keeps its scale and position.
        c = d;
        if (!Clip(&c, dst->width, dst->height))
            return false;
        // The source column grows with the destination's: those outside the source are at the ends.
        columns.clear();
        columns.reserve(static_cast<size_t>(c.right - c.left));
        // c.right can't be a drawn column, so it serves as the mark for "no column found yet".
        LONG first = c.right;
        for (int32_t x = c.left; x < c.right; ++x) {
            // x is at least d.left after the clipping, so the quotient is not negative and the
            // division rounds down. The 64-bit sw makes the product 64-bit as well.
            const int64_t sx = s.left + ((x - d.left) * sw) / dw;
            if (sx < 0 || sx >= src->width)
                continue;
            if (first == c.right)
                first = x;
            columns.push_back(static_cast<int32_t>(sx));
        }
        // The kept columns form one unbroken run, so a start and a count describe them, and
        // columns[x - c.left] holds for each x in the range. If none was kept, left equals right
        // and Make reports false.
        c.left = first;
        c.right = first + static_cast<LONG>(columns.size());
        return c.left < c.right;
    }
    // The source row of destination row y, or -1.
    int32_t Row(int32_t y, const tPIXVIEW* src) const
    {
        // The same mapping as for columns, worked out when a row is drawn. y must come from the
        // rows of c, so that y - d.top is not negative.
        const int64_t sy = s.top + ((y - d.top) * sh) / dh;
        return sy < 0 || sy >= src->height ? -1 : static_cast<int32_t>(sy);
    }
};

// Walks the destination rectangle with the source pixel each one takes (nearest pixel).
template <class F>
void Walk(const tPIXVIEW* dst, const RECT* dstRect, const tPIXVIEW* src, const RECT* srcRect, F&& f)
{
    // Made once before the bands start; they only read it.
    tNEAREST m;
    if (!m.Make(dst, dstRect, src, srcRect))
        return;
    const RECT& c = m.c;
    ForRows(c.bottom - c.top, c.right - c.left, [&](int32_t y0, int32_t y1) {
        for (int32_t y = c.top + y0; y < c.top + y1; ++y) {
            const int32_t sy = m.Row(y, src);
            if (sy < 0)
                continue;
            // The pitch may be negative for frames stored bottom up, so the offset is worked out
            // as a signed value of pointer size.
            const uint8_t* srow = src->top + static_cast<intptr_t>(src->pitch) * sy;
            uint8_t* drow = dst->top + static_cast<intptr_t>(dst->pitch) * y;
            const int32_t* sx = m.columns.data();
            for (int32_t x = c.left; x < c.right; ++x)
                f(drow, x, srow, sx[x - c.left]);
        }
    });
}

// Scaled rows of a 24-bit or four-byte source onto four-byte rows: each row's nearest source
// pixels gathered as four bytes (24-bit ones opaque), then drawn by row(out, gathered, count).
template <class F>
bool GatherRows(const tPIXVIEW* dst, const RECT* dstRect, const tPIXVIEW* src, const RECT* srcRect, F&& row)
{
    // False means that this pair of types is not handled here and nothing was drawn, so the caller
    // has to go on to its slower path.
    if (!PixType_FourBytes(dst->pixelType) || (src->pixelType != 24 && !PixType_FourBytes(src->pixelType)))
        return false;
    tNEAREST m;
    // Nothing visible counts as done: true keeps the caller from trying another path for an empty
    // area.
    if (!m.Make(dst, dstRect, src, srcRect))
        return true;
    const RECT& c = m.c;
    const int32_t w = c.right - c.left;
    const bool wide = src->pixelType == 24;
    ForRows(c.bottom - c.top, w, [&](int32_t y0, int32_t y1) {
        // One buffer for each band, made inside the callback because bands may run side by side.
        std::vector<uint32_t> gathered(static_cast<size_t>(w));
        for (int32_t y = c.top + y0; y < c.top + y1; ++y) {
            const int32_t sy = m.Row(y, src);
            if (sy < 0)
                continue;
            const uint8_t* srow = src->top + static_cast<intptr_t>(src->pitch) * sy;
            uint32_t* g = gathered.data();
            const int32_t* sx = m.columns.data();
            if (wide) {
                // Four bytes read at once, the fourth the next pixel's; the row's last pixel by bytes.
                const int32_t last = src->width - 1;
                // In a row of 4 pixels the last one is bytes 9 to 11, and a four-byte read there
                // would touch byte 12, past the row's pixels and possibly past the buffer. The OR
                // sets the top byte to 255 whatever the neighbour's byte was.
                for (int32_t i = 0; i < w; ++i) {
                    const uint8_t* p = srow + static_cast<size_t>(sx[i]) * 3;
                    if (sx[i] < last) {
                        uint32_t v;
                        memcpy(&v, p, 4);
                        g[i] = v | 0xFF000000u;
                    } else {
                        g[i] = p[0] | (p[1] << 8) | (p[2] << 16) | 0xFF000000u;
                    }
                }
            } else {
                const uint32_t* p = reinterpret_cast<const uint32_t*>(srow);
                for (int32_t i = 0; i < w; ++i)
                    g[i] = p[sx[i]];
            }
            // The output pointer is already at the first drawn column, so row gets matching starts
            // and must handle exactly w pixels of four bytes.
            row(dst->top + static_cast<intptr_t>(dst->pitch) * y + static_cast<intptr_t>(c.left) * 4,
                reinterpret_cast<const uint8_t*>(g), w);
        }
    });
    return true;
}

bool FourBytes(int32_t type)
{
    return PixType_FourBytes(type);
}

// Rectangles of one size inside both frames: whole rows can be walked without scaling.
bool Unscaled(const tPIXVIEW* dst, const RECT& d, const tPIXVIEW* src, const RECT& s)
{
    // Because neither rectangle sticks out of its frame, the row loops that depend on this test
    // need no clipping. Rectangles that fail it go to the scaled paths, where tNEAREST clips.
    return d.right - d.left == s.right - s.left && d.bottom - d.top == s.bottom - s.top && d.left >= 0 &&
           d.top >= 0 && s.left >= 0 && s.top >= 0 && d.right <= dst->width && d.bottom <= dst->height &&
           s.right <= src->width && s.bottom <= src->height && d.right > d.left && d.bottom > d.top;
}

// Rows of a 24-bit or opaque 32-bit frame onto 4-byte rows: opaque pixels.
bool CopyOpaqueRows(const tPIXVIEW* dst, const RECT& d, const tPIXVIEW* src, const RECT& s)
{
    // Callers must have passed Unscaled first, since the rectangles are not checked again here.
    // False leaves the destination untouched.
    if (!FourBytes(dst->pixelType) || (src->pixelType != 24 && src->pixelType != 27 && !FourBytes(src->pixelType)))
        return false;
    const int32_t w = d.right - d.left, sb = BytesPerPixel(src->pixelType);
    ForRows(d.bottom - d.top, w, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* o = dst->top + static_cast<intptr_t>(dst->pitch) * (d.top + y) + d.left * 4;
            const uint8_t* i = src->top + static_cast<intptr_t>(src->pitch) * (s.top + y) + s.left * sb;
            PixRow_CopyOpaque(o, i, w, src->pixelType);
        }
    });
    return true;
}

// Source alpha over a frame in 1/65536 steps: out = s * L + d * (1 - a * L), a the source's alpha;
// within half a code value of the real sums.
inline uint8_t OverByte(uint32_t sum)
{
    // Adding 32768, half a step, rounds to nearest. The limit of 255 matters when a source colour
    // is larger than its alpha allows, where the sum can pass one byte.
    return static_cast<uint8_t>(std::min<uint32_t>(255, (sum + 32768) >> 16));
}

// What is left of the frame below under a source alpha at level L.
inline uint32_t UnderFactor(uint32_t alpha, uint32_t L)
{
    // Alpha 255 at full level gives exactly 0, so an opaque source fully replaces what is below.
    // Alpha 128 gives 65536 - 32897 = 32639, about 127/255 of the scale. The largest product, 255
    // * 65536, fits in 32 bits.
    return 65536 - (alpha * L + 127) / 255;
}

// s over d (premultiplied) with s times the level L (1/65536 steps).
inline void OverPixel(const uint8_t s[4], uint8_t d[4], uint32_t L)
{
    // One factor serves all four channels because both pixels are premultiplied. Blue 100 with
    // alpha 128 over an opaque blue of 200 at full level gives (100 * 65536 + 200 * 32639 + 32768)
    // >> 16 = 200, and the alpha stays 255.
    const uint32_t k = UnderFactor(s[3], L);
    for (int c = 0; c < 4; ++c)
        d[c] = OverByte(s[c] * L + d[c] * k);
}

// s onto d by add, subtract or multiply at the level lv (1/256 steps); s may be changed.
inline void ModePixel(uint8_t s[4], uint8_t d[4], int32_t mode, uint32_t lv)
{
    if (mode == COMPOSITE_MULTIPLY) {
        // d * (1 - L + L * s) with s and the factor in 1/255 steps of a byte.
        for (int c = 0; c < 4; ++c) {
            // At lv 0 the factor is 255 and d is unchanged; at lv 256 it is s[c] itself. Half way,
            // with lv 128 and s[c] 0, it is 128, which takes a d[c] of 200 to 100. The alpha
            // channel is multiplied like the colours.
            const uint32_t f = ((256 - lv) * 255 + lv * s[c] + 128) >> 8;
            d[c] = static_cast<uint8_t>((d[c] * f + 127) / 255);
        }
        return;
    }
    // The level goes into s first, alpha included, because the alpha sum at the end needs the
    // alpha already scaled.
    for (int c = 0; c < 4; ++c)
        s[c] = static_cast<uint8_t>((s[c] * lv + 128) >> 8);
    // Signed arithmetic lets a subtraction go below 0 before it is clamped; in unsigned bytes it
    // would wrap to a bright value.
    for (int c = 0; c < 3; ++c) {
        const int32_t v = mode == COMPOSITE_ADD ? d[c] + s[c] : d[c] - s[c];
        d[c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    // For add and subtract alike the alpha follows the rule for one layer over another: 128 on 128
    // gives 128 + (128 * 127 + 127) / 255 = 192.
    d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, s[3] + (d[3] * (255u - s[3]) + 127) / 255));
}

// Blends rectangles of equal size row by row. As with CopyOpaqueRows, Unscaled must have held
// before the call, and false means the types don't fit and nothing was drawn.
bool AlphaOverRows(const tPIXVIEW* dst, const RECT& d, const tPIXVIEW* src, const RECT& s, uint32_t L)
{
    if (!FourBytes(dst->pixelType) || (src->pixelType != 24 && !FourBytes(src->pixelType)))
        return false;
    const int32_t w = d.right - d.left, sb = BytesPerPixel(src->pixelType);
    // These two types have no alpha to read, so the row routine is told to treat their pixels as
    // opaque.
    const bool opaque = src->pixelType == 24 || src->pixelType == 27;
    ForRows(d.bottom - d.top, w, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* o = dst->top + static_cast<intptr_t>(dst->pitch) * (d.top + y) + d.left * 4;
            const uint8_t* i = src->top + static_cast<intptr_t>(src->pitch) * (s.top + y) + s.left * sb;
            PixRow_Over(o, i, w, sb, opaque, L);
        }
    });
    return true;
}

} // namespace

// Describes a bitmap as a view without copying anything: the view points into the caller's bits
// and, for 8-bit bitmaps, into the header's palette, so both must outlive it. The const is cast
// away, so a view of read-only bits may serve only as a source.
bool PixView_FromDib(tPIXVIEW* view, const BITMAPINFOHEADER* h, const void* bits, int32_t stride)
{
    // Cleared before the first test, so a refused bitmap leaves a zeroed view and no stale
    // pointers.
    memset(view, 0, sizeof(*view));
    // A height of INT32_MIN is refused because it can't be negated further down. A plane count of
    // 0 is accepted along with 1.
    if (!h || h->biWidth <= 0 || h->biHeight == 0 || h->biHeight == INT32_MIN || h->biPlanes > 1)
        return false;
    int32_t type;
    switch (h->biBitCount) {
    case 8: type = 8; break;
    case 16: type = 16; break;
    case 24: type = 24; break;
    case 32: type = 28; break;
    case 128: type = 32; break;
    default: return false;
    }
    // BI_BITFIELDS is accepted only with 32 bits a pixel; a 16-bit bitmap that uses it is refused,
    // in keeping with the fixed five-bit layout in ReadPixel.
    if (h->biCompression != BI_RGB && !(type == 32 && h->biCompression == 0x34464B4Eu) &&
        !(type == 28 && h->biCompression == BI_BITFIELDS))
        return false;
    const int32_t height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, so (120 + 31)
    // / 32 = 4 words, or 16 bytes.
    const int32_t rowBytes = ((h->biWidth * h->biBitCount + 31) / 32) * 4;
    uint32_t colours = 0;
    // A colour count of 0 in the header means a full palette of 256 entries.
    if (type == 8)
        colours = h->biClrUsed ? h->biClrUsed : 256;
    const uint8_t* base = static_cast<const uint8_t*>(bits);
    // Without a separate pointer the pixels are taken to follow the header, after the palette and,
    // for BI_BITFIELDS, three masks of four bytes. An 8-bit bitmap with a 40-byte header and a
    // full palette has its pixels at 40 + 1024 = 1064.
    if (!base) {
        base = reinterpret_cast<const uint8_t*>(h) + h->biSize + colours * 4 +
               (h->biCompression == BI_BITFIELDS ? 12 : 0);
    }
    view->width = h->biWidth;
    view->height = height;
    view->pixelType = type;
    view->colours = type == 8 ? reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize)
                              : nullptr;
    if (stride == 0) {
        // A positive height means the bottom row is stored first, so the top row is the last one
        // in memory and the pitch runs backwards. With 10 rows of 16 bytes, top is base + 144 and
        // the pitch is -16.
        if (h->biHeight > 0) {
            view->top = const_cast<uint8_t*>(base) + static_cast<intptr_t>(rowBytes) * (height - 1);
            view->pitch = -rowBytes;
        } else {
            view->top = const_cast<uint8_t*>(base);
            view->pitch = rowBytes;
        }
    } else {
        // A stride from the caller overrides the sign of the height: the bits are taken to begin
        // at the top row, and a negative stride is what describes a bottom-up frame.
        view->top = const_cast<uint8_t*>(base);
        view->pitch = stride;
    }
    return true;
}

// Replaces the destination's pixels and scales to the nearest pixel when the sizes differ. The
// paths run from the quickest to the most general, and each one returns once it has done the work.
void Pixels_Copy(const tPIXVIEW* dst, const RECT* dstRect, const tPIXVIEW* src, const RECT* srcRect)
{
    RECT d = WholeOr(dst, dstRect);
    RECT s = WholeOr(src, srcRect);
    // Same type and size: whole rows at a time.
    if (dst->pixelType == src->pixelType && d.right - d.left == s.right - s.left &&
        d.bottom - d.top == s.bottom - s.top && d.left >= 0 && d.top >= 0 && s.left >= 0 && s.top >= 0 &&
        d.right <= dst->width && d.bottom <= dst->height && s.right <= src->width && s.bottom <= src->height &&
        dst->pixelType != 8) {
        // The bytes go across unchanged, so float values outside 0 to 1 survive here. This is also
        // the one path that fills a type 16 destination, as WritePixel ignores that type.
        const int32_t bpp = BytesPerPixel(dst->pixelType);
        const size_t bytes = static_cast<size_t>(d.right - d.left) * bpp;
        for (int32_t y = 0; y < d.bottom - d.top; ++y) {
            uint8_t* drow = dst->top + static_cast<intptr_t>(dst->pitch) * (d.top + y) + d.left * bpp;
            const uint8_t* srow = src->top + static_cast<intptr_t>(src->pitch) * (s.top + y) + s.left * bpp;
            memcpy(drow, srow, bytes);
        }
        return;
    }
    // The order of the two tests matters: CopyOpaqueRows doesn't clip and may run only after
    // Unscaled has agreed.
    if (Unscaled(dst, d, src, s) && CopyOpaqueRows(dst, d, src, s))
        return;
    // Scaled: the gathered pixels are what the walk below would write (24-bit and type 27 opaque).
    const int32_t type = src->pixelType == 24 ? 27 : src->pixelType;
    // Gathered 24-bit pixels already take up four bytes each, so the row routine has to be given
    // 27; 24 would describe three-byte pixels that the buffer no longer holds.
    if (GatherRows(dst, &d, src, &s, [&](uint8_t* o, const uint8_t* g, int32_t w) { PixRow_CopyOpaque(o, g, w, type); }))
        return;
    // Takes the type pairs the row paths declined, such as a palette source or a 24-bit
    // destination. Pixels pass through bytes here, so a scaled float frame is clamped and rounded
    // to steps of 1/255.
    Walk(dst, &d, src, &s, [&](uint8_t* drow, int32_t x, const uint8_t* srow, int32_t sx) {
        uint8_t p[4];
        ReadPixel(src, srow, sx, p);
        WritePixel(dst, drow, x, p);
    });
}

namespace {

// The taps of one output position along a side of n source pixels shown as m: (first source
// pixel, weights of it and the ones after it), the weights summing to 1.
struct tTAPS {
    int32_t first;
    std::vector<float> weights;
};

// Both counts must be above 0, which Pixels_Resample checks first. Shrinking averages the source
// pixels that an output pixel covers; enlarging mixes the two nearest ones.
std::vector<tTAPS> MakeTaps(int32_t n, int32_t m)
{
    std::vector<tTAPS> taps(m);
    const double scale = static_cast<double>(n) / m;
    for (int32_t i = 0; i < m; ++i) {
        tTAPS& t = taps[i];
        if (scale > 1.0) {
            // The span [i * scale, (i + 1) * scale) of the source, each pixel by its share of it.
            const double a = i * scale, b = (i + 1) * scale;
            // Shrinking 5 pixels to 2 gives a scale of 2.5. Output 0 covers [0, 2.5) and gets the
            // weights 0.4, 0.4, 0.2 from pixel 0 on; output 1 covers [2.5, 5) and gets 0.2, 0.4,
            // 0.4 from pixel 2 on.
            t.first = static_cast<int32_t>(std::floor(a));
            // The limit of n - 1 keeps a rounding error in b from reaching one pixel past the end.
            const int32_t last = std::min<int32_t>(n - 1, static_cast<int32_t>(std::ceil(b)) - 1);
            for (int32_t k = t.first; k <= last; ++k)
                t.weights.push_back(static_cast<float>((std::min<double>(b, k + 1) - std::max<double>(a, k)) / scale));
        } else {
            // Between the two source centres around this output centre.
            const double c = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(n - 1));
            // Enlarging 2 pixels to 4 gives a scale of 0.5. Output 1 lies at 1.5 * 0.5 - 0.5 =
            // 0.25, so pixel 0 weighs 0.75 and pixel 1 weighs 0.25. Output 0 would lie at -0.25
            // and is clamped to pixel 0 alone.
            t.first = static_cast<int32_t>(std::floor(c));
            const float f = static_cast<float>(c - t.first);
            t.weights.push_back(1.0f - f);
            // A weight of zero is left out, so at equal sizes each output has a single tap and no
            // pixel past the edge is read.
            if (t.first + 1 < n && f > 0)
                t.weights.push_back(f);
        }
    }
    return taps;
}

} // namespace

// Scales a whole frame onto another with filtering, in two passes: each source row needed is
// filtered across to the output width, and those rows are then summed down the columns. The
// weights are worked out once for each side, not for each pixel.
void Pixels_Resample(const tPIXVIEW* dst, const tPIXVIEW* src)
{
    // Also protects MakeTaps from dividing by zero and the ring below from having no room.
    if (dst->width <= 0 || dst->height <= 0 || src->width <= 0 || src->height <= 0)
        return;
    const std::vector<tTAPS> across = MakeTaps(src->width, dst->width);
    const std::vector<tTAPS> down = MakeTaps(src->height, dst->height);
    // Source rows filtered across, as floats, in a ring of as many rows as one output row needs:
    // the rows taken only move down.
    size_t window = 1;
    for (const tTAPS& t : down)
        window = std::max(window, t.weights.size());
    std::vector<float> rows(window * dst->width * 4);
    // Holds the source row kept in each slot; -1 matches no row, so each slot is filled at its
    // first use.
    std::vector<int32_t> held(window, -1);
    std::vector<float> out(static_cast<size_t>(dst->width) * 4);
    for (int32_t y = 0; y < dst->height; ++y) {
        const tTAPS& ty = down[y];
        std::fill(out.begin(), out.end(), 0.0f);
        for (size_t k = 0; k < ty.weights.size(); ++k) {
            const int32_t sy = ty.first + static_cast<int32_t>(k);
            // The rows one output row needs are consecutive and at most window in number, so the
            // remainder gives each its own slot. With a window of 3, rows 2, 3 and 4 go to slots
            // 2, 0 and 1, and a later output row that starts at 4 finds it still in slot 1.
            const size_t slot = static_cast<size_t>(sy) % window;
            float* r = &rows[slot * dst->width * 4];
            if (held[slot] != sy) {
                held[slot] = sy;
                std::fill(r, r + static_cast<size_t>(dst->width) * 4, 0.0f);
                const uint8_t* srow = src->top + static_cast<intptr_t>(src->pitch) * sy;
                for (int32_t x = 0; x < dst->width; ++x) {
                    const tTAPS& tx = across[x];
                    for (size_t j = 0; j < tx.weights.size(); ++j) {
                        float px[4];
                        const int32_t sx = tx.first + static_cast<int32_t>(j);
                        // Float sources skip ReadPixel, which would clamp them and round them to
                        // bytes.
                        if (src->pixelType == 32) {
                            memcpy(px, reinterpret_cast<const float*>(srow) + sx * 4, sizeof(px));
                        } else {
                            uint8_t b[4];
                            ReadPixel(src, srow, sx, b);
                            for (int c = 0; c < 4; ++c)
                                px[c] = b[c] * (1.0f / 255.0f);
                        }
                        for (int c = 0; c < 4; ++c)
                            r[x * 4 + c] += px[c] * tx.weights[j];
                    }
                }
            }
            for (size_t i = 0; i < out.size(); ++i)
                out[i] += r[i] * ty.weights[k];
        }
        uint8_t* drow = dst->top + static_cast<intptr_t>(dst->pitch) * y;
        for (int32_t x = 0; x < dst->width; ++x) {
            if (dst->pixelType == 32) {
                // Float output is stored without clamping; the other types are rounded once, here
                // at the end, so no rounding error builds up between the passes.
                memcpy(reinterpret_cast<float*>(drow) + x * 4, &out[x * 4], 4 * sizeof(float));
                continue;
            }
            const uint8_t b[4] = {ToByte(out[x * 4]), ToByte(out[x * 4 + 1]), ToByte(out[x * 4 + 2]),
                                  ToByte(out[x * 4 + 3])};
            WritePixel(dst, drow, x, b);
        }
    }
}

// Lays the source over the destination by its own alpha times the level. The general walk at the
// end reads the destination pixel as well, since part of it may show through.
void Pixels_AlphaOver(const tPIXVIEW* dst, const RECT* dstRect, const tPIXVIEW* src, const RECT* srcRect, float level)
{
    const bool srcAlpha = src->pixelType == 28 || src->pixelType == 29 || src->pixelType == 32;
    // An opaque source at practically full level hides all that is below it, so blending would
    // give the same as a plain copy. Palette and 16-bit sources count as opaque too.
    if (level >= 0.99999f && !srcAlpha) {
        Pixels_Copy(dst, dstRect, src, srcRect);
        return;
    }
    // The level as a whole number from 0 to 65536, so 0.5 becomes 32768 and the pixel work needs
    // no floats.
    const uint32_t L = static_cast<uint32_t>(std::clamp(level, 0.0f, 1.0f) * 65536.0f + 0.5f);
    {
        const RECT d = WholeOr(dst, dstRect), s = WholeOr(src, srcRect);
        if (Unscaled(dst, d, src, s) && AlphaOverRows(dst, d, src, s, L))
            return;
        // Gathering has already set the alpha of 24-bit pixels to 255, and type 27 has none to
        // read. The 4 passed on is the pixel size in the gathered row, not in the source.
        const bool opaque = src->pixelType == 24 || src->pixelType == 27;
        if (GatherRows(dst, &d, src, &s,
                       [&](uint8_t* o, const uint8_t* g, int32_t w) { PixRow_Over(o, g, w, 4, opaque, L); }))
            return;
    }
    Walk(dst, dstRect, src, srcRect, [&](uint8_t* drow, int32_t x, const uint8_t* srow, int32_t sx) {
        uint8_t s[4], d[4];
        ReadPixel(src, srow, sx, s);
        ReadPixel(dst, drow, x, d);
        OverPixel(s, d, L);
        WritePixel(dst, drow, x, d);
    });
}

void Pixels_Composite(const tPIXVIEW* dst, const RECT* dstRect, const tPIXVIEW* src, const RECT* srcRect, int32_t mode,
                      float level)
{
    // Any mode other than these three is drawn as plain alpha over, so an unknown value still
    // draws the layer.
    if (mode != COMPOSITE_ADD && mode != COMPOSITE_SUBTRACT && mode != COMPOSITE_MULTIPLY) {
        Pixels_AlphaOver(dst, dstRect, src, srcRect, level);
        return;
    }
    // ModePixel works in 1/256 steps, unlike the 1/65536 steps of the alpha paths; the two level
    // numbers must not be mixed up. At 0 all three modes leave the destination as it was.
    const uint32_t lv = static_cast<uint32_t>(std::clamp(level, 0.0f, 1.0f) * 256.0f + 0.5f);
    Walk(dst, dstRect, src, srcRect, [&](uint8_t* drow, int32_t x, const uint8_t* srow, int32_t sx) {
        uint8_t s[4], d[4];
        ReadPixel(src, srow, sx, s);
        ReadPixel(dst, drow, x, d);
        ModePixel(s, d, mode, lv);
        WritePixel(dst, drow, x, d);
    });
}

namespace {

// Composites src through a quadrilateral of dst: uvAt maps a destination point to the picture's
// unit square (u along corner 0 to 1, v along corner 0 to 3), sq gives the source points of
// the corners. Nearest samples; the edges are covered by four samples a pixel.
template <class UV>
void QuadComposite(const tPIXVIEW* dst, const float dq[4][2], const tPIXVIEW* src, const float sq[4][2], int32_t mode,
                   float level, UV uvAt)
{
    // The box around all four corners, widened to whole pixels, bounds the search; the mapping
    // then decides which of its pixels are inside.
    float l = dq[0][0], r = l, t = dq[0][1], b = t;
    for (int i = 1; i < 4; ++i) {
        l = std::min(l, dq[i][0]);
        r = std::max(r, dq[i][0]);
        t = std::min(t, dq[i][1]);
        b = std::max(b, dq[i][1]);
    }
    RECT box = {static_cast<LONG>(std::floor(l)), static_cast<LONG>(std::floor(t)), static_cast<LONG>(std::ceil(r)),
                static_cast<LONG>(std::ceil(b))};
    if (!Clip(&box, dst->width, dst->height))
        return;
    const bool over = mode != COMPOSITE_ADD && mode != COMPOSITE_SUBTRACT && mode != COMPOSITE_MULTIPLY;
    // Both scales are prepared because OverPixel takes the first and ModePixel the second.
    const uint32_t L = static_cast<uint32_t>(std::clamp(level, 0.0f, 1.0f) * 65536.0f + 0.5f);
    const uint32_t lv = static_cast<uint32_t>(std::clamp(level, 0.0f, 1.0f) * 256.0f + 0.5f);
    for (int32_t y = box.top; y < box.bottom; ++y) {
        uint8_t* drow = dst->top + static_cast<intptr_t>(dst->pitch) * y;
        for (int32_t x = box.left; x < box.right; ++x) {
            int inside = 0;
            // Four points at the quarter positions tell how much of the pixel is covered, from 0
            // to 4. If uvAt returns false, u and v are not set, and the && keeps them from being
            // read. The upper bound is excluded, so a point with u or v of exactly 1 lies outside.
            for (double oy : {0.25, 0.75})
                for (double ox : {0.25, 0.75}) {
                    double u, v;
                    inside += uvAt(x + ox, y + oy, &u, &v) && u >= 0 && u < 1 && v >= 0 && v < 1 ? 1 : 0;
                }
            if (!inside)
                continue;
            // Starting values count here, since uvAt may refuse the centre although a sample point
            // was inside.
            double u = 0, v = 0;
            uvAt(x + 0.5, y + 0.5, &u, &v);
            // At an edge the centre can lie outside while some samples are inside; clamping then
            // takes the nearest edge pixel of the picture.
            u = std::clamp(u, 0.0, 0.999999);
            v = std::clamp(v, 0.0, 0.999999);
            // Corners 0, 1 and 3 alone fix the source area, which makes it a parallelogram; corner
            // 2 of sq is not read.
            const double sxf = sq[0][0] + u * (sq[1][0] - sq[0][0]) + v * (sq[3][0] - sq[0][0]);
            const double syf = sq[0][1] + u * (sq[1][1] - sq[0][1]) + v * (sq[3][1] - sq[0][1]);
            const int32_t sx = std::clamp(static_cast<int32_t>(std::floor(sxf)), 0, src->width - 1);
            const int32_t sy = std::clamp(static_cast<int32_t>(std::floor(syf)), 0, src->height - 1);
            uint8_t sp[4], dp[4];
            ReadPixel(src, src->top + static_cast<intptr_t>(src->pitch) * sy, sx, sp);
            ReadPixel(dst, drow, x, dp);
            // For a premultiplied pixel, scaling all four channels lowers its opacity. With 2 of 4
            // samples inside, 200 becomes (400 + 2) / 4 = 100, which smooths the edge.
            if (inside < 4)
                for (int c = 0; c < 4; ++c)
                    sp[c] = static_cast<uint8_t>((sp[c] * inside + 2) / 4);
            if (over)
                OverPixel(sp, dp, L);
            else
                ModePixel(sp, dp, mode, lv);
            WritePixel(dst, drow, x, dp);
        }
    }
}

} // namespace

// Maps each destination point back by solving p = corner 0 + u * a + v * b with determinants. For
// corners (0,0), (10,0), (10,20), (0,20) the determinant is 200, and the point (5,5) gives u = 100
// / 200 = 0.5 and v = 50 / 200 = 0.25. Corner 2 affects only the bounding box.
void Pixels_AffineComposite(const tPIXVIEW* dst, const float dq[4][2], const tPIXVIEW* src, const float sq[4][2],
                            int32_t mode, float level)
{
    // The destination parallelogram's frame: corner 0 and the edges to corners 1 and 3.
    const double ax = dq[1][0] - dq[0][0], ay = dq[1][1] - dq[0][1];
    const double bx = dq[3][0] - dq[0][0], by = dq[3][1] - dq[0][1];
    const double det = ax * by - ay * bx;
    // The determinant is the signed area of the parallelogram. Near zero it has collapsed to a
    // line, and the divisions below would have no meaning. Mirrored shapes have a negative one and
    // are still drawn.
    if (std::fabs(det) < 1e-9 || src->width <= 0 || src->height <= 0)
        return;
    QuadComposite(dst, dq, src, sq, mode, level, [&](double px, double py, double* u, double* v) {
        const double dx = px - dq[0][0], dy = py - dq[0][1];
        *u = (dx * by - dy * bx) / det;
        *v = (ax * dy - ay * dx) / det;
        return true;
    });
}

void Pixels_ProjectiveComposite(const tPIXVIEW* dst, const float dq[4][2], const tPIXVIEW* src, int32_t mode,
                                float level)
{
    if (src->width <= 0 || src->height <= 0)
        return;
    // The unit square onto the quadrilateral (corners 0, 1, 2, 3 at (0,0), (1,0), (1,1), (0,1)).
    const double x0 = dq[0][0], y0 = dq[0][1], x1 = dq[1][0], y1 = dq[1][1];
    const double x2 = dq[2][0], y2 = dq[2][1], x3 = dq[3][0], y3 = dq[3][1];
    // dx3 and dy3 measure how far the shape is from a parallelogram; both are zero when corner 2
    // equals corner 1 plus corner 3 minus corner 0.
    const double dx1 = x1 - x2, dx2 = x3 - x2, dx3 = x0 - x1 + x2 - x3;
    const double dy1 = y1 - y2, dy2 = y3 - y2, dy3 = y0 - y1 + y2 - y3;
    double g = 0, h = 0;
    const double den = dx1 * dy2 - dx2 * dy1;
    // For a parallelogram g and h stay 0, and the mapping has no perspective. Otherwise a den near
    // zero means that corners 1, 2 and 3 lie on a line, and nothing is drawn.
    if (std::fabs(dx3) > 1e-9 || std::fabs(dy3) > 1e-9) {
        if (std::fabs(den) < 1e-12)
            return;
        g = (dx3 * dy2 - dx2 * dy3) / den;
        h = (dx1 * dy3 - dx3 * dy1) / den;
    }
    // Sends (u, v, 1) to the corners after division by the last component: u = 1, v = 0 gives (x1
    // + g * x1) / (g + 1) = x1.
    const double m[3][3] = {{x1 - x0 + g * x1, x3 - x0 + h * x3, x0}, {y1 - y0 + g * y1, y3 - y0 + h * y3, y0}, {g, h, 1}};
    // Its inverse (the adjugate: the scale does not matter).
    const double inv[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][1] * m[1][2] - m[0][2] * m[1][1]},
        {m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2]},
        {m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1], m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
    const float w = static_cast<float>(src->width), hgt = static_cast<float>(src->height);
    // The whole source is shown, so the unit square spans its full width and height.
    const float sq[4][2] = {{0, 0}, {w, 0}, {w, hgt}, {0, hgt}};
    // Both results are divided by ww, so a common factor in the inverse cancels out. Where ww is
    // near zero the point has no finite place in the picture, and false makes QuadComposite count
    // it as outside.
    QuadComposite(dst, dq, src, sq, mode, level, [&](double px, double py, double* u, double* v) {
        const double uw = inv[0][0] * px + inv[0][1] * py + inv[0][2];
        const double vw = inv[1][0] * px + inv[1][1] * py + inv[1][2];
        const double ww = inv[2][0] * px + inv[2][1] * py + inv[2][2];
        if (std::fabs(ww) < 1e-12)
            return false;
        *u = uw / ww;
        *v = vw / ww;
        return true;
    });
}

// Moves each channel, alpha included, towards the colour by the amount. The colour is mixed
// directly with premultiplied pixels, so it has to be premultiplied as well. A byte of 200 faded
// by 0.25 towards 0 becomes 150.
void Pixels_FadeToColour(const tPIXVIEW* dst, const tPIXCOLOR& colour, float amount)
{
    const float a = std::clamp(amount, 0.0f, 1.0f);
    if (a <= 0.0f)
        return;
    // Put in the channel order of the pixels, so that one index serves both.
    const float target[4] = {colour.b, colour.g, colour.r, colour.a};
    for (int32_t y = 0; y < dst->height; ++y) {
        uint8_t* row = dst->top + static_cast<intptr_t>(dst->pitch) * y;
        for (int32_t x = 0; x < dst->width; ++x) {
            if (dst->pixelType == 32) {
                // Float pixels are changed in place and not clamped, so values above 1 fade
                // without being cut first.
                float* f = reinterpret_cast<float*>(row) + x * 4;
                for (int c = 0; c < 4; ++c)
                    f[c] += (target[c] - f[c]) * a;
                continue;
            }
            uint8_t p[4];
            ReadPixel(dst, row, x, p);
            for (int c = 0; c < 4; ++c)
                p[c] = ToByte((p[c] * (1.0f / 255.0f)) * (1.0f - a) + target[c] * a);
            WritePixel(dst, row, x, p);
        }
    }
}

// Changes contrast around mid-grey and then shifts the brightness. Alpha is left alone, and both
// settings scale with it, so transparent pixels stay transparent.
void Pixels_Brighten(const tPIXVIEW* dst, float offset, float contrast)
{
    const float k = std::clamp(offset, -1.0f, 1.0f);
    const float c = std::clamp(contrast, 0.0f, 2.0f);
    if (k == 0.0f && c == 1.0f)
        return;
    // In premultiplied terms mid-grey is half the alpha: x' = (x - a/2) * c + a/2 + k * a.
    const float keep = 0.5f - 0.5f * c + k;
    // keep gathers the terms that depend on alpha. With contrast 2 and offset 0 it is -0.5, so an
    // opaque byte of 100 becomes 200 - 127.5 = 72.5, rounded to 73.
    for (int32_t y = 0; y < dst->height; ++y) {
        uint8_t* row = dst->top + static_cast<intptr_t>(dst->pitch) * y;
        for (int32_t x = 0; x < dst->width; ++x) {
            if (dst->pixelType == 32) {
                float* f = reinterpret_cast<float*>(row) + x * 4;
                for (int ch = 0; ch < 3; ++ch)
                    f[ch] = std::clamp(f[ch] * c + keep * f[3], 0.0f, f[3]);
                continue;
            }
            uint8_t p[4];
            ReadPixel(dst, row, x, p);
            // The upper limit is the pixel's alpha and not 255, because a premultiplied colour may
            // not exceed it.
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = static_cast<uint8_t>(std::clamp<int32_t>(
                    static_cast<int32_t>(std::lround(p[ch] * c + keep * p[3])), 0, p[3]));
            WritePixel(dst, row, x, p);
        }
    }
}

// Sets the pixels outright, alpha included, with no blending. The rectangle is clipped, and a null
// one fills the frame.
void Pixels_Fill(const tPIXVIEW* dst, const RECT* rect, const tPIXCOLOR& colour)
{
    RECT c = WholeOr(dst, rect);
    if (!Clip(&c, dst->width, dst->height))
        return;
    const uint8_t p[4] = {ToByte(colour.b), ToByte(colour.g), ToByte(colour.r), ToByte(colour.a)};
    ForRows(c.bottom - c.top, c.right - c.left, [&](int32_t y0, int32_t y1) {
        for (int32_t y = c.top + y0; y < c.top + y1; ++y) {
            uint8_t* row = dst->top + static_cast<intptr_t>(dst->pitch) * y;
            if (dst->pixelType == 32) {
                // Floats take the colour as given, without the clamping to 0 to 1 that the byte
                // types get from ToByte.
                float* f = reinterpret_cast<float*>(row);
                for (int32_t x = c.left; x < c.right; ++x) {
                    f[x * 4] = colour.b;
                    f[x * 4 + 1] = colour.g;
                    f[x * 4 + 2] = colour.r;
                    f[x * 4 + 3] = colour.a;
                }
            } else if (FourBytes(dst->pixelType)) {
                // Copying the four bytes into a word keeps their order in memory, so a whole pixel
                // can be stored at a time.
                uint32_t word;
                memcpy(&word, p, 4);
                uint32_t* q = reinterpret_cast<uint32_t*>(row) + c.left;
                std::fill(q, q + (c.right - c.left), word);
            } else {
                for (int32_t x = c.left; x < c.right; ++x)
                    WritePixel(dst, row, x, p);
            }
        }
    });
}


// Writes a * wa + b * wb for each channel. The weights are independent and need not sum to 1.
void Pixels_CrossFade(const tPIXVIEW* dst, const tPIXVIEW* a, float wa, const tPIXVIEW* b, float wb)
{
    // Only the area common to all three frames is written, from the top left corner and without
    // scaling; the rest of the destination keeps its pixels.
    const int32_t w = std::min({dst->width, a->width, b->width}), h = std::min({dst->height, a->height, b->height});
    // The row routine works on plain bytes with no regard to channels, so all three frames must
    // share one four-byte type.
    const bool bytes = dst->pixelType != 32 && a->pixelType == dst->pixelType && b->pixelType == dst->pixelType &&
                       BytesPerPixel(dst->pixelType) == 4;
    // Weights in 1/65536 steps: exact to well within a code value.
    const uint32_t ka = static_cast<uint32_t>(std::clamp(wa, 0.0f, 1.0f) * 65536.0f + 0.5f);
    const uint32_t kb = static_cast<uint32_t>(std::clamp(wb, 0.0f, 1.0f) * 65536.0f + 0.5f);
    ForRows(h, w, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* drow = dst->top + static_cast<intptr_t>(dst->pitch) * y;
            const uint8_t* arow = a->top + static_cast<intptr_t>(a->pitch) * y;
            const uint8_t* brow = b->top + static_cast<intptr_t>(b->pitch) * y;
            if (bytes) {
                PixRow_Weigh(drow, arow, ka, brow, kb, w * 4);
                continue;
            }
            // Weights of 0.25 and 0.75 are 16384 and 49152, so 100 and 200 mix to 175. The limit
            // of 255 catches weights that add up to more than 1.
            for (int32_t x = 0; x < w; ++x) {
                uint8_t pa[4], pb[4], d[4];
                ReadPixel(a, arow, x, pa);
                ReadPixel(b, brow, x, pb);
                for (int c = 0; c < 4; ++c)
                    d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (pa[c] * ka + pb[c] * kb + 32768) >> 16));
                WritePixel(dst, drow, x, d);
            }
        }
    });
}

// Scales colour and alpha together, which fades a premultiplied frame towards transparent. The
// level is clamped, so it can't brighten, and a level of 1 or more returns at once.
void Pixels_Scale(const tPIXVIEW* dst, float level)
{
    const float l = std::clamp(level, 0.0f, 1.0f);
    if (l >= 1.0f)
        return;
    const uint32_t k = static_cast<uint32_t>(l * 65536.0f + 0.5f);
    ForRows(dst->height, dst->width, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* row = dst->top + static_cast<intptr_t>(dst->pitch) * y;
            if (dst->pixelType == 32) {
                float* f = reinterpret_cast<float*>(row);
                for (int32_t i = 0; i < dst->width * 4; ++i)
                    f[i] *= l;
            } else if (BytesPerPixel(dst->pixelType) == 4) {
                // The row serves as its own source and destination, with no second source and a
                // weight of 0 for it.
                PixRow_Weigh(row, row, k, nullptr, 0, dst->width * 4);
            }
        }
    });
}

// Tells whether rect of src can cover all of dst pixel for pixel. Pixels_DrawRows depends on it,
// since its row pointers are not clipped.
bool Pixels_IsRowSource(const tPIXVIEW* dst, const tPIXVIEW* src, const RECT& rect)
{
    const RECT whole = {0, 0, dst->width, dst->height};
    return FourBytes(dst->pixelType) && src && src->top && (src->pixelType == 24 || FourBytes(src->pixelType)) &&
           Unscaled(dst, whole, src, rect);
}

// Draws a stack of layers in the order of the steps, finishing all of them on one row before the
// next. This works because each step needs only its own row of the destination. An empty list
// draws nothing and returns true.
bool Pixels_DrawRows(const tPIXVIEW* dst, const tPIXSTEP* steps, int32_t count)
{
    // All steps are checked before the first pixel is written, so false means the destination is
    // unchanged and the caller can draw the layers another way.
    for (int32_t i = 0; i < count; ++i) {
        const tPIXSTEP& s = steps[i];
        if (!FourBytes(dst->pixelType) || (s.kind != PIXSTEP_FILL && !Pixels_IsRowSource(dst, s.a, s.aRect)) ||
            (s.kind == PIXSTEP_DISSOLVE && !Pixels_IsRowSource(dst, s.b, s.bRect)) ||
            (s.kind != PIXSTEP_FILL && s.kind != PIXSTEP_OVER && s.kind != PIXSTEP_DISSOLVE))
            return false;
    }
    // Each step's numbers as its whole-frame call works them out.
    struct tPLAN {
        uint32_t word;    // the fill
        uint32_t L;       // the level, 1/65536 steps
        uint32_t ka, kb;  // the weights, 1/65536 steps
        bool copy;        // a full-level opaque layer is copied
        bool covers;      // the step sets every pixel without reading what was there
    };
    // Worked out once before the bands start, which then only read it.
    std::vector<tPLAN> plan(static_cast<size_t>(count));
    auto weight = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 65536.0f + 0.5f); };
    for (int32_t i = 0; i < count; ++i) {
        const tPIXSTEP& s = steps[i];
        tPLAN& p = plan[i];
        const uint8_t fill[4] = {ToByte(s.colour.b), ToByte(s.colour.g), ToByte(s.colour.r), ToByte(s.colour.a)};
        memcpy(&p.word, fill, 4);
        p.L = weight(s.level);
        p.ka = weight(s.wa);
        p.kb = weight(s.wb);
        // The same limit and the same two types as in the row paths of Pixels_AlphaOver, so a
        // layer turns into a copy under the same conditions in both.
        p.copy = s.kind == PIXSTEP_OVER && s.level >= 0.99999f && (s.a->pixelType == 24 || s.a->pixelType == 27);
        // The second view is looked at only for a dissolve, as the checks above prove it usable
        // for that kind alone.
        p.covers = p.copy || (s.kind == PIXSTEP_DISSOLVE &&
                              PixRow_DissolveReplaces(s.a->pixelType, p.ka, s.b->pixelType, p.kb, p.L));
    }
    const int32_t w = dst->width;
    auto rowOf = [](const tPIXVIEW* v, const RECT& r, int32_t y) {
        return v->top + static_cast<intptr_t>(v->pitch) * (r.top + y) + r.left * BytesPerPixel(v->pixelType);
    };
    ForRows(dst->height, w, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* o = dst->top + static_cast<intptr_t>(dst->pitch) * y;
            // The band's next row of every layer asked for now: a row's page ends stop the
            // processor's own reading ahead, which a layer's row crosses once or twice.
            if (y + 1 < y1)
                for (int32_t i = 0; i < count; ++i) {
                    // The test on y + 1 keeps these addresses inside the band's own rows. One
                    // request is made for every 64 bytes: a row of 1920 four-byte pixels is 7680
                    // bytes, so 120 requests for each layer.
                    const tPIXSTEP& s = steps[i];
                    for (int32_t k = 0; k < 2 && s.kind != PIXSTEP_FILL; ++k) {
                        const tPIXVIEW* v = k ? s.b : s.a;
                        // The second view may be null for a step that has a single layer.
                        if (!v)
                            continue;
                        const char* r = reinterpret_cast<const char*>(rowOf(v, k ? s.bRect : s.aRect, y + 1));
                        const int32_t n = w * BytesPerPixel(v->pixelType);
                        for (int32_t b = 0; b < n; b += 64)
                            _mm_prefetch(r + b, _MM_HINT_T0);
                    }
                }
            for (int32_t i = 0; i < count; ++i) {
                const tPIXSTEP& s = steps[i];
                const tPLAN& p = plan[i];
                if (s.kind == PIXSTEP_FILL) {
                    // A full-level opaque layer (or mix) next covers every pixel the fill would set.
                    if (i + 1 < count && plan[i + 1].covers)
                        continue;
                    std::fill(reinterpret_cast<uint32_t*>(o), reinterpret_cast<uint32_t*>(o) + w, p.word);
                } else if (s.kind == PIXSTEP_OVER) {
                    const uint8_t* a = rowOf(s.a, s.aRect, y);
                    const int32_t type = s.a->pixelType;
                    // With equal types the bytes can go across as they are; otherwise the row
                    // routine converts them.
                    if (p.copy && type == dst->pixelType)
                        memcpy(o, a, static_cast<size_t>(w) * 4);
                    else if (p.copy)
                        PixRow_CopyOpaque(o, a, w, type);
                    else
                        PixRow_Over(o, a, w, BytesPerPixel(type), type == 24 || type == 27, p.L);
                } else {
                    // Mixes the two layers by their weights and lays the result over the row at
                    // the step's level, without a buffer for the mix in this function.
                    PixRow_DissolveOver(o, rowOf(s.a, s.aRect, y), s.a->pixelType, p.ka, rowOf(s.b, s.bRect, y),
                                        s.b->pixelType, p.kb, w, p.L);
                }
            }
        }
    });
    return true;
}
