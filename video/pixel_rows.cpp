#include "video/pixel_rows.h"

#include <emmintrin.h>
#include <string.h>

#include <algorithm>

namespace {

// The level as OverFour takes it: L / 2 in 1/32768 steps (a full level is one step short).
inline __m128i HalfLevel(uint32_t L)
{
    return _mm_set1_epi16(static_cast<int16_t>(std::min<uint32_t>(L, 65534) >> 1));
}

// Four pixels of s over d (bytes, premultiplied) at the level half (L / 2, 1/32768 steps):
// d + ((s - e) * L + 32768) / 65536, floored, with e = d * alpha / 255 rounded: what is left of d
// under s. For opaque sources e is d, and this is the exact sum above for an even L.
template <bool kOpaque>
inline __m128i OverFour(__m128i s, __m128i d, __m128i half)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i r128 = _mm_set1_epi16(128), r32 = _mm_set1_epi16(32);
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i sw = h ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
        const __m128i dw = h ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
        __m128i e = dw;
        if (!kOpaque) {
            const __m128i aw = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sw, 0xFF), 0xFF);
            const __m128i t = _mm_add_epi16(_mm_mullo_epi16(dw, aw), r128);
            e = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        }
        const __m128i diff = _mm_slli_epi16(_mm_sub_epi16(sw, e), 7);
        const __m128i m = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(diff, half), r32), 6);
        out[h] = _mm_add_epi16(dw, m);
    }
    return _mm_packus_epi16(out[0], out[1]);
}

// The last n pixels of a row (four at most): sp over them as one block of four, the same sums as
// the blocks before them.
void OverTail(uint8_t* o, const uint32_t sp[4], int32_t n, __m128i half)
{
    uint32_t dp[4] = {};
    memcpy(dp, o, static_cast<size_t>(n) * 4);
    const __m128i r = OverFour<false>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sp)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp)), half);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), r);
    memcpy(o, dp, static_cast<size_t>(n) * 4);
}

// Four 24-bit pixels from p as four-byte words, the fourth byte of each that of the next pixel:
// one 16-byte read, which must end inside the row.
inline __m128i Load24(const uint8_t* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    const __m128i hi = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    return _mm_unpacklo_epi64(lo, hi);
}

// The same from four 4-byte reads, for the last pixels of a row but one.
inline __m128i Load24Short(const uint8_t* i)
{
    uint32_t p[4];
    memcpy(&p[0], i, 4);
    memcpy(&p[1], i + 3, 4);
    memcpy(&p[2], i + 6, 4);
    memcpy(&p[3], i + 9, 4);
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sixteen bytes weighed: the SSE2 sums of PixRow_Weigh.
inline __m128i WeighSixteen(__m128i va, __m128i vb, __m128i wa, __m128i wb)
{
    const __m128i zero = _mm_setzero_si128(), r128 = _mm_set1_epi16(128);
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
        // Bytes into the high half of words: the unsigned high product is x * k / 256.
        const __m128i xa = h ? _mm_unpackhi_epi8(zero, va) : _mm_unpacklo_epi8(zero, va);
        const __m128i xb = h ? _mm_unpackhi_epi8(zero, vb) : _mm_unpacklo_epi8(zero, vb);
        const __m128i sum = _mm_adds_epu16(_mm_adds_epu16(_mm_mulhi_epu16(xa, wa), _mm_mulhi_epu16(xb, wb)), r128);
        out[h] = _mm_srli_epi16(sum, 8);
    }
    return _mm_packus_epi16(out[0], out[1]);
}

inline uint8_t WeighOne(uint8_t a, uint32_t ka, uint8_t b, uint32_t kb)
{
    return static_cast<uint8_t>(std::min<uint32_t>(255, (a * ka + b * kb + 32768) >> 16));
}

inline __m128i WeightWord(uint32_t k)
{
    return _mm_set1_epi16(static_cast<int16_t>(std::min<uint32_t>(k, 65535)));
}

// Pixel x of a row as four bytes: 24-bit and type 27 opaque, the others as they are.
inline uint32_t PixelAt(const uint8_t* row, int32_t x, int32_t type)
{
    if (type == 24)
        return row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16) | 0xFF000000u;
    uint32_t v;
    memcpy(&v, row + x * 4, 4);
    return type == 27 ? v | 0xFF000000u : v;
}

// Pixels x to x + 3 of a row of w pixels as PixelAt gives them.
inline __m128i FourAt(const uint8_t* row, int32_t x, int32_t type, int32_t w)
{
    if (type != 24) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4));
        return type == 27 ? _mm_or_si128(v, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))) : v;
    }
    const __m128i full = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    if (x + 6 <= w)
        return _mm_or_si128(Load24(row + x * 3), full);
    if (x + 5 <= w)
        return _mm_or_si128(Load24Short(row + x * 3), full);
    uint32_t p[4];
    for (int k = 0; k < 4; ++k)
        p[k] = PixelAt(row, x + k, 24);
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
} // namespace

void PixRow_Over(uint8_t* o, const uint8_t* i, int32_t w, int32_t sb, bool opaque, uint32_t L)
{
    const __m128i half = HalfLevel(L);
    const __m128i full = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t x = 0;
    if (sb == 3) {
        // Four source pixels are 12 bytes; the 4-byte reads end inside the row until its last pixel.
        for (; x + 5 <= w; x += 4, o += 16, i += 12) {
            const __m128i s = _mm_or_si128(x + 6 <= w ? Load24(i) : Load24Short(i), full);
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), OverFour<true>(s, d, half));
        }
    } else if (opaque) {
        for (; x + 4 <= w; x += 4, o += 16, i += 16) {
            const __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(i)), full);
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), OverFour<true>(s, d, half));
        }
    } else {
        for (; x + 4 <= w; x += 4, o += 16, i += 16) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(i));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), OverFour<false>(s, d, half));
        }
    }
    if (x == w)
        return;
    // The last few pixels through the same arithmetic, one block of four.
    uint32_t sp[4] = {};
    const int32_t n = w - x;
    for (int32_t k = 0; k < n; ++k) {
        uint8_t px[4] = {i[k * sb], i[k * sb + 1], i[k * sb + 2], sb == 4 && !opaque ? i[k * sb + 3] : uint8_t(255)};
        memcpy(&sp[k], px, 4);
    }
    OverTail(o, sp, n, half);
}

namespace {

// Two opaque layers whose weights, summed as the blocks sum them, leave the mix's alpha at 255.
bool MixIsOpaque(int32_t aType, uint32_t ka, int32_t bType, uint32_t kb)
{
    const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
    return (aType == 24 || aType == 27) && (bType == 24 || bType == 27) &&
           _mm_movemask_epi8(_mm_cmpeq_epi8(WeighSixteen(full, full, WeightWord(ka), WeightWord(kb)), full)) == 0xFFFF;
}

} // namespace

bool PixRow_DissolveReplaces(int32_t aType, uint32_t ka, int32_t bType, uint32_t kb, uint32_t L)
{
    return L >= 65534 && MixIsOpaque(aType, ka, bType, kb);
}

void PixRow_CopyOpaque(uint8_t* o, const uint8_t* i, int32_t w, int32_t srcType)
{
    const int32_t sb = srcType == 24 ? 3 : 4;
    if (sb == 4 && srcType != 27) {
        memcpy(o, i, static_cast<size_t>(w) * 4);
        return;
    }
    int32_t x = 0;
    const __m128i full = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    if (sb == 3) {
        for (; x + 6 <= w; x += 4, o += 16, i += 12)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(Load24(i), full));
    } else {
        for (; x + 4 <= w; x += 4, o += 16, i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(i)), full));
    }
    // Whole 4-byte reads until the last pixel, whose fourth byte may lie past the row.
    for (; x + 1 < w; ++x, o += 4, i += sb) {
        uint32_t v;
        memcpy(&v, i, 4);
        v |= 0xFF000000u;
        memcpy(o, &v, 4);
    }
    for (; x < w; ++x, o += 4, i += sb) {
        o[0] = i[0];
        o[1] = i[1];
        o[2] = i[2];
        o[3] = 255;
    }
}

void PixRow_Weigh(uint8_t* d, const uint8_t* a, uint32_t ka, const uint8_t* b, uint32_t kb, int32_t n)
{
    const __m128i wa = WeightWord(ka), wb = WeightWord(kb);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = b ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)) : _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), WeighSixteen(va, vb, wa, wb));
    }
    for (; i < n; ++i)
        d[i] = WeighOne(a[i], ka, b ? b[i] : 0, kb);
}

void PixRow_DissolveOver(uint8_t* o, const uint8_t* a, int32_t aType, uint32_t ka, const uint8_t* b, int32_t bType,
                         uint32_t kb, int32_t w, uint32_t L)
{
    const __m128i wa = WeightWord(ka), wb = WeightWord(kb), half = HalfLevel(L);
    // Two opaque layers whose weights leave the mix opaque: what is below shows only through the
    // level (the sums of an opaque source), and not at all at a full level (the over is the mix).
    const bool opaque = MixIsOpaque(aType, ka, bType, kb);
    const bool replace = opaque && L >= 65534;
    int32_t x = 0;
    if (replace && (reinterpret_cast<uintptr_t>(o) & 15) == 8 && w >= 8) {
        // The mixes go past the cache, their lines never read first: 16-byte stores on the
        // boundaries, each of the second half of one block and the first half of the next (the
        // frames' rows lie 8 bytes past a boundary), the row's two ends stored plainly.
        __m128i prev = WeighSixteen(FourAt(a, 0, aType, w), FourAt(b, 0, bType, w), wa, wb);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), prev);
        for (x = 4; x + 4 <= w; x += 4) {
            const __m128i mixed = WeighSixteen(FourAt(a, x, aType, w), FourAt(b, x, bType, w), wa, wb);
            const __m128i across = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(prev), _mm_castsi128_pd(mixed), 1));
            _mm_stream_si128(reinterpret_cast<__m128i*>(o + x * 4 - 8), across);
            prev = mixed;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x * 4 - 8), _mm_srli_si128(prev, 8));
        _mm_sfence();
        o += x * 4;
    }
    for (; x + 4 <= w; x += 4, o += 16) {
        const __m128i mixed = WeighSixteen(FourAt(a, x, aType, w), FourAt(b, x, bType, w), wa, wb);
        if (replace) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), mixed);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), opaque ? OverFour<true>(mixed, d, half)
                                                                : OverFour<false>(mixed, d, half));
    }
    if (x == w)
        return;
    // The last pixels weighed a byte at a time, then laid over as one block of four.
    uint32_t sp[4] = {};
    const int32_t n = w - x;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t pa = PixelAt(a, x + k, aType), pb = PixelAt(b, x + k, bType);
        uint32_t v = 0;
        for (int c = 0; c < 4; ++c)
            v |= static_cast<uint32_t>(WeighOne(static_cast<uint8_t>(pa >> (8 * c)), ka,
                                                static_cast<uint8_t>(pb >> (8 * c)), kb))
                 << (8 * c);
        sp[k] = v;
    }
    OverTail(o, sp, n, half);
}
