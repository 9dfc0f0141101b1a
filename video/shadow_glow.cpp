/*
 * Draws a shadow or glow by using a source picture's alpha as a mask: the mask is blurred,
 * steepened if asked, scaled by the colour's opacity and then used to mix the colour into the
 * destination. ShadowGlow_Apply runs these stages in order on 8-bit or float pixels, with
 * Pixels_BlurAlpha for the blur and ShadowGlow_BuildLevelsTable for the steepening. The blur works
 * in place, so the source's alpha stays changed after a call, and a second call with the same
 * source blurs it again.
 */
#include "video/shadow_glow.h"

#include "video/video_pixels.h"

#include <math.h>

#include <algorithm>
#include <vector>

namespace {

// Halves move away from zero, since the cast alone truncates: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundAway(double v)
{
    return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

// A Gaussian of standard deviation size / 3 (the size is its reach), 16-bit weights summing to 65536.
std::vector<uint32_t> Kernel(double size)
{
    // A size of 3 gives a radius of 3, a sigma of 1 and seven weights. The floors keep at least
    // three weights and a sigma that can be divided by.
    const int32_t r = std::max(1, RoundAway(size));
    const double sigma = std::max(size / 3.0, 0.3);
    std::vector<double> w(2 * r + 1);
    double sum = 0;
    for (int32_t i = -r; i <= r; ++i)
        sum += w[i + r] = exp(-0.5 * (i / sigma) * (i / sigma));
    std::vector<uint32_t> k(w.size());
    uint32_t total = 0;
    for (size_t i = 0; i < w.size(); ++i)
        total += k[i] = static_cast<uint32_t>(w[i] / sum * 65536.0 + 0.5);
    // The rounded weights may add up to more than 65536; the unsigned difference then wraps, and
    // the addition wraps back to the right value. The exact sum keeps a fully opaque area at 255
    // after the blur.
    k[r] += 65536 - total;   // the rounding goes to the centre
    return k;
}

// One line of a channel blurred with the weights (outside the rectangle: transparent); T is the
// channel's type, each result limited to full coverage.
template <class T>
void BlurLine(T* alpha, int32_t count, intptr_t step, const std::vector<uint32_t>& k, std::vector<T>& line)
{
    const int32_t r = static_cast<int32_t>(k.size() / 2);
    // The results overwrite the channel, so the weights must read from this copy, or later pixels
    // would pick up values already blurred.
    line.resize(count);
    for (int32_t i = 0; i < count; ++i)
        line[i] = alpha[step * i];
    for (int32_t i = 0; i < count; ++i) {
        double s = 0;
        uint32_t n = 0;
        for (int32_t j = -r; j <= r; ++j) {
            const int32_t at = i + j;
            // Skipped neighbours count as zero and the other weights are not rescaled, so coverage
            // fades towards the ends of the line.
            if (at < 0 || at >= count)
                continue;
            if constexpr (sizeof(T) == 1)
                n += k[j + r] * line[at];
            else
                s += k[j + r] * static_cast<double>(line[at]);
        }
        if constexpr (sizeof(T) == 1)
            alpha[step * i] = static_cast<T>(std::min<uint32_t>(255, (n + 32768) >> 16));
        else
            alpha[step * i] = static_cast<T>(std::min(1.0, s / 65536.0));
    }
}

// The Gaussian is separable: rows are blurred first, then columns over that result. The step
// counts floats, hence 4 along a row and pitch / 4 down a column.
void BlurAlphaFloat(const tPIXVIEW* f, const RECT& r, double sizeX, double sizeY)
{
    std::vector<float> line;
    auto at = [&](int32_t x, int32_t y) {
        return reinterpret_cast<float*>(f->top + static_cast<intptr_t>(f->pitch) * y + x * 16) + 3;
    };
    if (sizeX > 0.00001) {
        const std::vector<uint32_t> k = Kernel(sizeX);
        for (int32_t y = r.top; y < r.bottom; ++y)
            BlurLine(at(r.left, y), r.right - r.left, 4, k, line);
    }
    if (sizeY > 0.00001) {
        const std::vector<uint32_t> k = Kernel(sizeY);
        for (int32_t x = r.left; x < r.right; ++x)
            BlurLine(at(x, r.top), r.bottom - r.top, f->pitch / 4, k, line);
    }
}

// The float pixels' effect: coverage U = alpha (through the 16-bit levels table) times the opacity.
void ApplyFloat(const tPIXVIEW* dst, int32_t left, int32_t top, const tPIXVIEW* src, const tSHADOWGLOWPARAMS* p,
                int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    std::vector<uint16_t> levels;
    if (p->intensity > 0.0) {
        levels.resize(65536);
        ShadowGlow_BuildLevelsTable(levels.data(), 16, 0, 1 - 0.9 * static_cast<float>(p->intensity), 0, 1, 1);
    }
    const bool shadow = p->kind == SHADOWGLOW_SHADOW;
    for (int32_t y = y0; y < y1; ++y) {
        float* d = reinterpret_cast<float*>(dst->top + static_cast<intptr_t>(dst->pitch) * y) + x0 * 4;
        const float* s = reinterpret_cast<const float*>(src->top + static_cast<intptr_t>(src->pitch) * (y - top)) +
                         (x0 - left) * 4;
        for (int32_t x = x0; x < x1; ++x, d += 4, s += 4) {
            // The clamp also keeps the table index below within 0 to 65535.
            float a = std::clamp(s[3], 0.0f, 1.0f);
            if (!levels.empty())
                a = levels[static_cast<uint32_t>(a * 65535.0f)] / 65535.0f;
            const float U = a * p->colour[3];
            if (U == 0.0f)
                continue;
            for (int c = 0; c < 3; ++c) {
                const float K = p->colour[c];
                if (shadow)
                    d[c] = U == 1.0f ? d[c] * K : d[c] + U * (d[c] * K - d[c]);
                else
                    d[c] = U == 1.0f ? K : d[c] + U * (K - d[c]);
            }
            // Coverage can only raise the destination's alpha, so the effect also shows where the
            // destination was transparent.
            d[3] = std::max(d[3], U);
        }
    }
}

} // namespace

// A null rect means the whole frame, and a rect reaching past the frame is clipped. Alpha outside
// the rect is neither read nor written, so it counts as transparent even where the frame has
// pixels there.
void Pixels_BlurAlpha(const tPIXVIEW* f, const RECT* rect, double sizeX, double sizeY)
{
    RECT r = rect ? *rect : RECT{0, 0, f->width, f->height};
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, f->width);
    r.bottom = std::min<LONG>(r.bottom, f->height);
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    if (f->pixelType == 32) {
        BlurAlphaFloat(f, r, sizeX, sizeY);
        return;
    }
    std::vector<uint8_t> line;
    // Kernel never returns fewer than three weights, so an axis with no blur has to be skipped
    // here to stay unchanged.
    if (sizeX > 0.00001) {
        const std::vector<uint32_t> k = Kernel(sizeX);
        for (int32_t y = r.top; y < r.bottom; ++y)
            BlurLine(f->top + static_cast<intptr_t>(f->pitch) * y + r.left * 4 + 3, r.right - r.left, 4, k, line);
    }
    if (sizeY > 0.00001) {
        const std::vector<uint32_t> k = Kernel(sizeY);
        for (int32_t x = r.left; x < r.right; ++x)
            BlurLine(f->top + static_cast<intptr_t>(f->pitch) * r.top + x * 4 + 3, r.bottom - r.top, f->pitch, k, line);
    }
}

// Fills 256 bytes for kind 4, otherwise 65536 16-bit entries, which the caller must provide. Black
// and white points are fractions of full scale.
int32_t ShadowGlow_BuildLevelsTable(void* table, int32_t kind, double inBlack, double inWhite, double outBlack,
                                    double outWhite, double power)
{
    if (!table)
        return 0;
    const bool bytes = kind == 4;
    const int64_t e = bytes ? 255 : 65535;
    const int64_t lo = static_cast<int64_t>(e * inBlack);
    int64_t hi = static_cast<int64_t>(e * inWhite);
    // Equal black and white points would divide by zero below; one step apart, they make a hard
    // threshold.
    if (hi == lo)
        hi = lo + 1;
    const int64_t oLo = static_cast<int64_t>(e * outBlack), oHi = static_cast<int64_t>(e * outWhite);
    // The ramp runs in fixed point with 14 fraction bits. For bytes with a white point of 0.55, hi
    // is 140 and step 29842, so entry 70 becomes 127 and entries from 140 up are 255.
    const int64_t step = (oHi - oLo) * 16384 / (hi - lo);
    int64_t acc = oLo * 16384;
    for (int64_t i = 0; i <= e; ++i) {
        int64_t v;
        if (i < lo) {
            v = 0;
        } else if (i < hi) {
            v = power == 1.0 ? acc / 16384
                             : static_cast<int64_t>(pow(static_cast<double>(acc) / (e * 16384.0), 1.0 / power) * e);
            acc += step;
        } else {
            v = oHi;
        }
        v = std::clamp<int64_t>(v, 0, e);
        if (bytes)
            static_cast<uint8_t*>(table)[i] = static_cast<uint8_t>(v);
        else
            static_cast<uint16_t*>(table)[i] = static_cast<uint16_t>(v);
    }
    return 1;
}

void ShadowGlow_GetMargin(const tSHADOWGLOWPARAMS* p, int32_t* mx, int32_t* my, double sx, double sy)
{
    // Below an intensity of 0.9 the margin is the rounded scaled blur. From 0.9 it grows by half:
    // blur 4 at scale 2 gives 12 instead of 8.
    const double k = p->intensity >= 0.9 ? 1.5 : 1.0;
    *mx = RoundAway(p->blur * sx * k);
    *my = RoundAway(p->blur * sy * k);
}

NKRESULT ShadowGlow_Apply(const tPIXVIEW* dst, int32_t left, int32_t top, const tPIXVIEW* src,
                          const tSHADOWGLOWPARAMS* p, double scaleX, double scaleY)
{
    if (!p)
        return NK_E_INVALIDARG;
    if ((p->kind == SHADOWGLOW_SHADOW || p->kind == SHADOWGLOW_GLOW) && p->colour[3] == 0.0f)
        return NK_S_OK;
    // The overlap of the source placed at (left, top) with the destination.
    const int32_t x0 = std::max(0, left), y0 = std::max(0, top);
    const int32_t x1 = std::min(dst->width, left + src->width), y1 = std::min(dst->height, top + src->height);
    if (x1 <= x0 || y1 <= y0 || (p->kind != SHADOWGLOW_SHADOW && p->kind != SHADOWGLOW_GLOW))
        return NK_S_OK;
    const bool floats = dst->pixelType == 32;
    // Checked before the blur, so a mismatched pair fails with the source untouched.
    if (floats != (src->pixelType == 32))
        return NK_E_INVALIDARG;   // one pixel layout for both
    const float bx = static_cast<float>(scaleX * p->blur), by = static_cast<float>(scaleY * p->blur);
    if (bx > 0.00001f || by > 0.00001f) {
        RECT r = {x0 - left, y0 - top, x1 - left, y1 - top};
        // When the destination cuts the source off, pixels just outside the overlap still spread
        // into it, so the rectangle grows by the blur's reach. A source 100 wide at left -40 with
        // a blur of 6 is blurred from column 34 instead of 40.
        if (r.right - r.left < src->width || r.bottom - r.top < src->height) {
            const int32_t rx = RoundAway(bx), ry = RoundAway(by);
            r = RECT{r.left - rx, r.top - ry, r.right + rx, r.bottom + ry};
        }
        Pixels_BlurAlpha(src, &r, bx, by);
    }
    if (floats) {
        ApplyFloat(dst, left, top, src, p, x0, y0, x1, y1);
        return NK_S_OK;
    }
    uint8_t levels[256];
    // The levels are filled only for a positive intensity, and the loop reads them only when
    // boosted is set.
    const bool boosted = p->intensity > 0.0 &&
                         ShadowGlow_BuildLevelsTable(levels, 4, 0, 1 - 0.9 * static_cast<float>(p->intensity), 0, 1, 1);
    uint8_t K[4];
    for (int c = 0; c < 4; ++c)
        K[c] = static_cast<uint8_t>(std::clamp(p->colour[c], 0.0f, 1.0f) * 255);
    const bool shadow = p->kind == SHADOWGLOW_SHADOW;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* d = dst->top + static_cast<intptr_t>(dst->pitch) * y + x0 * 4;
        const uint8_t* s = src->top + static_cast<intptr_t>(src->pitch) * (y - top) + (x0 - left) * 4;
        for (int32_t x = x0; x < x1; ++x, d += 4, s += 4) {
            const uint32_t a = boosted ? levels[s[3]] : s[3];
            const uint32_t W = a * K[3] / 255;
            if (W == 0)
                continue;
            for (int c = 0; c < 3; ++c) {
                const uint32_t X = d[c];
                if (shadow) {
                    if (W >= 255) {
                        d[c] = static_cast<uint8_t>(X * K[c] / 255);
                    } else {
                        // A shadow multiplies the destination by the colour, in proportion to W.
                        // With X 200, W 127 and K 51, t is 99 and the result is 200 - 99 + 19 =
                        // 120.
                        const uint32_t t = X * W / 255;
                        d[c] = static_cast<uint8_t>(X - t + K[c] * t / 255);
                    }
                } else {
                    // A glow moves the destination towards the colour. The arithmetic is signed
                    // because K may be below X: X 200, K 100 and W 127 give 200 - 49 = 151.
                    d[c] = static_cast<uint8_t>(W >= 255 ? K[c]
                                                         : static_cast<int32_t>(X) +
                                                               (static_cast<int32_t>(K[c]) - static_cast<int32_t>(X)) *
                                                                   static_cast<int32_t>(W) / 255);
                }
            }
            d[3] = static_cast<uint8_t>(std::max<uint32_t>(d[3], W));
        }
    }
    return NK_S_OK;
}
