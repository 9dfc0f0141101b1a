// MPEG-1 video: I and P pictures, one slice a macroblock row, macroblocks predicted from the
// same place in the reference picture or coded intra where that costs less. The quantiser scale
// follows the bit rate slice by slice.
#include "platform/fileio/fio_mpeg.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include <algorithm>

namespace fio {
namespace mpeg {

void CBitWriter::Put(uint32_t value, int bits)
{
    // Up to a byte at a time: the partial byte is topped up, then whole bytes go out.
    while (bits > 0) {
        const int take = bits < 8 - m_used ? bits : 8 - m_used;
        bits -= take;
        m_acc = (m_acc << take) | ((value >> bits) & ((1u << take) - 1));
        m_used += take;
        if (m_used == 8) {
            m_bytes.push_back(static_cast<uint8_t>(m_acc));
            m_acc = 0;
            m_used = 0;
        }
    }
}

void CBitWriter::AlignZero()
{
    if (m_used)
        Put(0, 8 - m_used);
}

void CBitWriter::StartCode(uint32_t code)
{
    AlignZero();
    Put(0x000001, 24);
    Put(code & 0xFF, 8);
}

void CBitWriter::Flush()
{
    AlignZero();
}

namespace {

constexpr double kPi = 3.14159265358979323846;

struct tVLC {
    uint16_t code;
    uint8_t bits;
};

// Coded block patterns 1 to 63 (bit 5 the first luminance block, bit 0 Cr).
const tVLC kCodedBlockPattern[64] = {
    {0, 0},      {0xB, 5},    {0x9, 5},    {0xD, 6},    {0xD, 4},    {0x17, 7},   {0x13, 7},   {0x1F, 8},
    {0xC, 4},    {0x16, 7},   {0x12, 7},   {0x1E, 8},   {0x13, 5},   {0x1B, 8},   {0x17, 8},   {0x13, 8},
    {0xB, 4},    {0x15, 7},   {0x11, 7},   {0x1D, 8},   {0x11, 5},   {0x19, 8},   {0x15, 8},   {0x11, 8},
    {0xF, 6},    {0xF, 8},    {0xD, 8},    {0x3, 9},    {0xF, 5},    {0xB, 8},    {0x7, 8},    {0x7, 9},
    {0xA, 4},    {0x14, 7},   {0x10, 7},   {0x1C, 8},   {0xE, 6},    {0xE, 8},    {0xC, 8},    {0x2, 9},
    {0x10, 5},   {0x18, 8},   {0x14, 8},   {0x10, 8},   {0xE, 5},    {0xA, 8},    {0x6, 8},    {0x6, 9},
    {0x12, 5},   {0x1A, 8},   {0x16, 8},   {0x12, 8},   {0xD, 5},    {0x9, 8},    {0x5, 8},    {0x5, 9},
    {0xC, 5},    {0x8, 8},    {0x4, 8},    {0x4, 9},    {0x7, 3},    {0xA, 5},    {0x8, 5},    {0xC, 6},
};

// DCT coefficients as (run, level) pairs with level 1 to 4 and short codes; the sign bit follows.
// Anything else is escaped. (0, 1) has its own code as a block's first coefficient.
struct tCOEFVLC {
    uint8_t run, level;
    uint16_t code;
    uint8_t bits;
};
const tCOEFVLC kCoefficients[] = {
    {0, 1, 0x3, 2},    {1, 1, 0x3, 3},    {0, 2, 0x4, 4},    {2, 1, 0x5, 4},    {0, 3, 0x5, 5},
    {3, 1, 0x7, 5},    {4, 1, 0x6, 5},    {1, 2, 0x6, 6},    {5, 1, 0x7, 6},    {6, 1, 0x5, 6},
    {7, 1, 0x4, 6},    {0, 4, 0x6, 7},    {2, 2, 0x4, 7},    {8, 1, 0x7, 7},    {9, 1, 0x5, 7},
    {0, 5, 0x26, 8},   {0, 6, 0x21, 8},   {1, 3, 0x25, 8},   {3, 2, 0x24, 8},   {10, 1, 0x27, 8},
    {11, 1, 0x23, 8},  {12, 1, 0x22, 8},  {13, 1, 0x20, 8},  {0, 7, 0xA, 10},   {1, 4, 0xC, 10},
    {2, 3, 0xB, 10},   {4, 2, 0xF, 10},   {5, 2, 0x9, 10},   {14, 1, 0xE, 10},  {15, 1, 0xD, 10},
    {16, 1, 0x8, 10},
};

// The lookup by run and level (level 1 to 5 kept; 0 bits: escape).
struct tCOEFTABLE {
    tVLC at[64][8] = {};
    tCOEFTABLE()
    {
        for (const tCOEFVLC& c : kCoefficients)
            at[c.run][c.level] = {c.code, c.bits};
    }
};
const tCOEFTABLE kCoef;

const tVLC kDcLuma[9] = {{0x4, 3}, {0x0, 2}, {0x1, 2}, {0x5, 3}, {0x6, 3}, {0xE, 4}, {0x1E, 5}, {0x3E, 6}, {0x7E, 7}};
const tVLC kDcChroma[9] = {{0x0, 2}, {0x1, 2}, {0x2, 2}, {0x6, 3}, {0xE, 4}, {0x1E, 5}, {0x3E, 6}, {0x7E, 7}, {0xFE, 8}};

// The intra weights, sent in every sequence header (row by row).
const uint8_t kIntraWeights[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34, 34, 38,
    22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

// The zig-zag order: scan position to row-major index.
struct tZIGZAG {
    uint8_t at[64];
    tZIGZAG()
    {
        int32_t i = 0;
        for (int32_t s = 0; s < 15; ++s) {
            for (int32_t k = 0; k <= s; ++k) {
                const int32_t a = (s & 1) ? k : s - k;   // row
                const int32_t b = s - a;
                if (a < 8 && b < 8)
                    at[i++] = static_cast<uint8_t>(a * 8 + b);
            }
        }
    }
};
const tZIGZAG kZigzag;

struct tDCTBASIS {
    alignas(16) float c[8][8];    // c[u][x]
    alignas(16) float t[8][8];    // t[x][u] = c[u][x]
    tDCTBASIS()
    {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x) {
                c[u][x] = static_cast<float>((u == 0 ? sqrt(0.5) : 1.0) * 0.5 * cos((2 * x + 1) * u * kPi / 16.0));
                t[x][u] = c[u][x];
            }
    }
};
const tDCTBASIS kBasis;

// Both transforms are the separable sums row by row, four columns at a time; each sum is taken
// in the same order as one column at a time would, so the results are the same to the bit.
void ForwardDct(const float in[64], float out[64])
{
    __m128 t[8][2];
    for (int y = 0; y < 8; ++y) {
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        for (int x = 0; x < 8; ++x) {
            const __m128 p = _mm_set1_ps(in[y * 8 + x]);
            a = _mm_add_ps(a, _mm_mul_ps(_mm_load_ps(&kBasis.t[x][0]), p));
            b = _mm_add_ps(b, _mm_mul_ps(_mm_load_ps(&kBasis.t[x][4]), p));
        }
        t[y][0] = a;
        t[y][1] = b;
    }
    for (int v = 0; v < 8; ++v) {
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        for (int y = 0; y < 8; ++y) {
            const __m128 c = _mm_set1_ps(kBasis.c[v][y]);
            a = _mm_add_ps(a, _mm_mul_ps(c, t[y][0]));
            b = _mm_add_ps(b, _mm_mul_ps(c, t[y][1]));
        }
        _mm_storeu_ps(out + v * 8, a);
        _mm_storeu_ps(out + v * 8 + 4, b);
    }
}

// Zero coefficients add nothing and rows of them are skipped: a coded residual is mostly zeros.
void InverseDct(const int32_t in[64], float out[64])
{
    __m128 t[8][2];
    bool any[8];
    for (int v = 0; v < 8; ++v) {
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        any[v] = false;
        for (int u = 0; u < 8; ++u) {
            if (!in[v * 8 + u])
                continue;
            any[v] = true;
            const __m128 k = _mm_set1_ps(static_cast<float>(in[v * 8 + u]));
            a = _mm_add_ps(a, _mm_mul_ps(_mm_load_ps(&kBasis.c[u][0]), k));
            b = _mm_add_ps(b, _mm_mul_ps(_mm_load_ps(&kBasis.c[u][4]), k));
        }
        t[v][0] = a;
        t[v][1] = b;
    }
    for (int y = 0; y < 8; ++y) {
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        for (int v = 0; v < 8; ++v) {
            if (!any[v])
                continue;
            const __m128 c = _mm_set1_ps(kBasis.c[v][y]);
            a = _mm_add_ps(a, _mm_mul_ps(c, t[v][0]));
            b = _mm_add_ps(b, _mm_mul_ps(c, t[v][1]));
        }
        _mm_storeu_ps(out + y * 8, a);
        _mm_storeu_ps(out + y * 8 + 4, b);
    }
}

// Rounds to the nearest, ties to even, as lrintf does in the default mode, without the call.
int32_t RoundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// Sum of absolute differences of a 16x16 area.
int32_t Sad16(const uint8_t* a, const uint8_t* b, int32_t stride)
{
    __m128i s = _mm_setzero_si128();
    for (int32_t y = 0; y < 16; ++y, a += stride, b += stride)
        s = _mm_add_epi64(s, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
    return _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
}

// The same of a 16x16 area and one value.
int32_t Sad16To(const uint8_t* a, int32_t stride, uint8_t value)
{
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    __m128i s = _mm_setzero_si128();
    for (int32_t y = 0; y < 16; ++y, a += stride)
        s = _mm_add_epi64(s, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), v));
    return _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
}

void PutCoefficient(CBitWriter& w, int32_t run, int32_t level, bool first)
{
    const int32_t a = level < 0 ? -level : level;
    if (first && run == 0 && a == 1) {
        w.Put(0x2 | (level < 0 ? 1u : 0u), 2);
        return;
    }
    if (a < 8 && kCoef.at[run][a].bits) {
        w.Put(kCoef.at[run][a].code, kCoef.at[run][a].bits);
        w.Put(level < 0 ? 1 : 0, 1);
        return;
    }
    w.Put(0x1, 6);   // escape
    w.Put(static_cast<uint32_t>(run), 6);
    if (a < 128) {
        w.Put(static_cast<uint32_t>(level) & 0xFF, 8);
    } else if (level > 0) {
        w.Put(0x00, 8);
        w.Put(static_cast<uint32_t>(level), 8);
    } else {
        w.Put(0x80, 8);
        w.Put(static_cast<uint32_t>(level + 256), 8);
    }
}

void PutDc(CBitWriter& w, int32_t diff, bool chroma)
{
    const int32_t a = diff < 0 ? -diff : diff;
    int32_t size = 0;
    while ((1 << size) <= a)
        ++size;
    const tVLC& v = chroma ? kDcChroma[size] : kDcLuma[size];
    w.Put(v.code, v.bits);
    if (size)
        w.Put(static_cast<uint32_t>(diff > 0 ? diff : diff + (1 << size) - 1), size);
}

// The intra weights as floats, for the quantiser's sums.
struct tWEIGHTS {
    alignas(16) float at[64];
    tWEIGHTS()
    {
        for (int i = 0; i < 64; ++i)
            at[i] = kIntraWeights[i];
    }
};
const tWEIGHTS kWeights;

// The intra weights times each quantiser scale, as 16-bit values.
struct tSTEPS {
    alignas(16) int16_t at[32][64];
    tSTEPS()
    {
        for (int q = 0; q < 32; ++q)
            for (int i = 0; i < 64; ++i)
                at[q][i] = static_cast<int16_t>(q * kIntraWeights[i]);
    }
};
const tSTEPS kSteps;

// Eight 32-bit values as 16-bit ones, and back.
__m128i Narrow(const int32_t* v)
{
    return _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4)));
}
void Widen(__m128i w, int32_t* v)
{
    const __m128i sign = _mm_srai_epi16(w, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm_unpacklo_epi16(w, sign));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 4), _mm_unpackhi_epi16(w, sign));
}

// The levels of a block, eight coefficients at a time by the same single-precision sums (and
// divisions) as one at a time: intra ones rounded to the nearest by the weights, the DC by its
// fixed step; inter ones towards zero with a dead zone. Returns whether any level is not zero.
bool Quantise(const float coef[64], bool intra, int32_t q, int32_t l[64])
{
    const __m128 qf = _mm_set1_ps(static_cast<float>(q)), eight = _mm_set1_ps(8.0f);
    const __m128 half = _mm_set1_ps(0.5f * q), step = _mm_set1_ps(2.0f * q), zerof = _mm_setzero_ps();
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128i top = _mm_set1_epi16(255), bottom = _mm_set1_epi16(-255);
    __m128i any = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8) {
        const __m128 c0 = _mm_loadu_ps(coef + i), c1 = _mm_loadu_ps(coef + i + 4);
        __m128i v;
        if (intra) {
            const __m128 a = _mm_div_ps(_mm_mul_ps(c0, eight), _mm_mul_ps(qf, _mm_load_ps(kWeights.at + i)));
            const __m128 b = _mm_div_ps(_mm_mul_ps(c1, eight), _mm_mul_ps(qf, _mm_load_ps(kWeights.at + i + 4)));
            v = _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)), top), bottom);
        } else {
            const __m128 a = _mm_div_ps(_mm_add_ps(_mm_and_ps(c0, magnitude), half), step);
            const __m128 b = _mm_div_ps(_mm_add_ps(_mm_and_ps(c1, magnitude), half), step);
            v = _mm_min_epi16(_mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)), top);
            const __m128i negative = _mm_packs_epi32(_mm_castps_si128(_mm_cmplt_ps(c0, zerof)),
                                                     _mm_castps_si128(_mm_cmplt_ps(c1, zerof)));
            v = _mm_sub_epi16(_mm_xor_si128(v, negative), negative);
            any = _mm_or_si128(any, v);
        }
        Widen(v, l + i);
    }
    if (intra)
        l[0] = std::clamp(RoundToInt(coef[0] / 8.0f), 0, 255);
    return _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF;
}

// What the decoder makes of the levels, eight at a time: the steps it multiplies them by, the
// odd-value rule and the range.
void Reconstruct(const int32_t l[64], bool intra, int32_t q, int32_t rec[64])
{
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i low = _mm_set1_epi16(-2048), high = _mm_set1_epi16(2047), q16 = _mm_set1_epi16(static_cast<int16_t>(q));
    for (int i = 0; i < 64; i += 8) {
        const __m128i v = Narrow(l + i);
        __m128i t;
        if (intra) {
            // 2 l q w / 16, towards zero; past the 16-bit range only the saturation shows, which
            // the range below clips the same.
            const __m128i qw = _mm_load_si128(reinterpret_cast<const __m128i*>(&kSteps.at[q][i]));
            const __m128i lo = _mm_mullo_epi16(v, qw), hi = _mm_mulhi_epi16(v, qw);
            __m128i a = _mm_slli_epi32(_mm_unpacklo_epi16(lo, hi), 1), b = _mm_slli_epi32(_mm_unpackhi_epi16(lo, hi), 1);
            a = _mm_srai_epi32(_mm_add_epi32(a, _mm_and_si128(_mm_srai_epi32(a, 31), _mm_set1_epi32(15))), 4);
            b = _mm_srai_epi32(_mm_add_epi32(b, _mm_and_si128(_mm_srai_epi32(b, 31), _mm_set1_epi32(15))), 4);
            t = _mm_packs_epi32(a, b);
        } else {
            // (2 l + sign) q, inside 16 bits.
            const __m128i sign = _mm_sub_epi16(_mm_cmplt_epi16(v, zero), _mm_cmpgt_epi16(v, zero));
            t = _mm_mullo_epi16(_mm_add_epi16(_mm_add_epi16(v, v), sign), q16);
        }
        // Even values other than zero move one towards zero.
        const __m128i even = _mm_andnot_si128(_mm_cmpeq_epi16(t, zero), _mm_cmpeq_epi16(_mm_and_si128(t, one), zero));
        t = _mm_sub_epi16(t, _mm_and_si128(even, _mm_or_si128(_mm_srai_epi16(t, 15), one)));
        Widen(_mm_max_epi16(_mm_min_epi16(t, high), low), rec + i);
    }
    if (intra)
        rec[0] = l[0] * 8;
}

// The reconstructed block into the reference rows: intra pixels, or the residual on the
// prediction, rounded and clipped to bytes.
void StoreBlock(const float pix[64], bool intra, uint8_t* r, int32_t stride)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y, r += stride) {
        __m128 a = _mm_loadu_ps(pix + y * 8), b = _mm_loadu_ps(pix + y * 8 + 4);
        if (!intra) {
            const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r)), zero);
            a = _mm_add_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(p, zero)), a);
            b = _mm_add_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(p, zero)), b);
        }
        const __m128i w = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(r), _mm_packus_epi16(w, w));
    }
}

} // namespace

CVideoEncoder::CVideoEncoder(const tVIDEOSETTINGS& settings) : m_s(settings)
{
    m_mbw = (m_s.width + 15) / 16;
    m_mbh = (m_s.height + 15) / 16;
    const size_t luma = static_cast<size_t>(m_mbw) * 16 * m_mbh * 16;
    m_cur[0].assign(luma, 16);
    m_ref[0].assign(luma, 16);
    for (int i = 1; i < 3; ++i) {
        m_cur[i].assign(luma / 4, 128);
        m_ref[i].assign(luma / 4, 128);
    }
}

namespace {

// Four 24-bit pixels as 32-bit lanes (the byte above each is the next pixel's, weighted 0); four
// 32-bit ones as they are (the fourth byte is weighted 0 too).
template <int32_t kBytes>
__m128i FourPixels(const uint8_t* p)
{
    if (kBytes == 4)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    uint32_t a, b, c, d;
    memcpy(&a, p, 4);
    memcpy(&b, p + 3, 4);
    memcpy(&c, p + 6, 4);
    memcpy(&d, p + 9, 4);
    return _mm_setr_epi32(static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c), static_cast<int32_t>(d));
}

// The lanes of a and b in turn, even ones first: (a0 a2 b0 b2) and (a1 a3 b1 b3).
__m128i EvenLanes(__m128i a, __m128i b)
{
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
__m128i OddLanes(__m128i a, __m128i b)
{
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// Y, Cb and Cr of four pixels, by the same integer sums as one pixel at a time.
template <int32_t kBytes>
void FourToYcc(const uint8_t* p, __m128i* y, __m128i* cb, __m128i* cr)
{
    const __m128i v = FourPixels<kBytes>(p), zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    const __m128i half = _mm_set1_epi32(128);
    auto weigh = [&](__m128i k, int32_t offset) {
        const __m128i a = _mm_madd_epi16(lo, k), b = _mm_madd_epi16(hi, k);
        const __m128i sum = _mm_add_epi32(EvenLanes(a, b), OddLanes(a, b));
        return _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(sum, half), 8), _mm_set1_epi32(offset));
    };
    *y = weigh(_mm_setr_epi16(25, 129, 66, 0, 25, 129, 66, 0), 16);
    *cb = weigh(_mm_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0), 128);
    *cr = weigh(_mm_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0), 128);
}

// The mean of each 2x2 group of chroma of eight pixels on two rows (a, b the first four, c, d the
// next four), as bytes.
uint32_t FourMeans(__m128i a0, __m128i a1, __m128i b0, __m128i b1)
{
    const __m128i first = _mm_add_epi32(a0, b0), next = _mm_add_epi32(a1, b1);
    const __m128i groups = _mm_add_epi32(EvenLanes(first, next), OddLanes(first, next));
    const __m128i mean = _mm_srai_epi32(_mm_add_epi32(groups, _mm_set1_epi32(2)), 2);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(mean, mean), mean);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
}

// Eight 32-bit pixels' Y, and their Cb and Cr before the means, as 16-bit lanes: the same integer
// sums as one pixel at a time, each inside 16 bits (Y's unsigned, the others signed).
void EightToYcc(const uint8_t* p, __m128i* y, __m128i* cb, __m128i* cr)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i b = _mm_packs_epi32(_mm_and_si128(lo, byte), _mm_and_si128(hi, byte));
    const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 8), byte), _mm_and_si128(_mm_srli_epi32(hi, 8), byte));
    const __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 16), byte), _mm_and_si128(_mm_srli_epi32(hi, 16), byte));
    const __m128i round = _mm_set1_epi16(128);
    auto weigh = [&](int16_t kr, int16_t kg, int16_t kb) {
        return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(kr)), _mm_mullo_epi16(g, _mm_set1_epi16(kg))),
                             _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(kb)), round));
    };
    *y = _mm_add_epi16(_mm_srli_epi16(weigh(66, 129, 25), 8), _mm_set1_epi16(16));
    *cb = _mm_add_epi16(_mm_srai_epi16(weigh(-38, -74, 112), 8), round);
    *cr = _mm_add_epi16(_mm_srai_epi16(weigh(112, -94, -18), 8), round);
}

// The means of the 2x2 groups of two rows of eight chroma values, as four bytes.
uint32_t EightMeans(__m128i a, __m128i b)
{
    const __m128i sums = _mm_madd_epi16(_mm_add_epi16(a, b), _mm_set1_epi16(1));
    const __m128i mean = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(2)), 2);
    const __m128i words = _mm_packs_epi32(mean, mean);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// Each 2x2 group of pixels at once: four luminance samples and the mean of their chroma; eight
// columns at a time where the reads stay inside the row. Columns and rows past the picture's edge
// repeat its last ones.
template <int32_t kBytes>
void PixelsToPlanes(const uint8_t* pixels, ptrdiff_t stride, int32_t width, int32_t height, int32_t W, int32_t H,
                    tPLANES* into)
{
    const int32_t cw = W / 2;
    // 24-bit groups read a byte past their last pixel.
    const int32_t wide = kBytes == 4 ? width : width - 1;
    for (int32_t y = 0; y < H; y += 2) {
        const uint8_t* rows[2] = {pixels + std::min(y, height - 1) * stride, pixels + std::min(y + 1, height - 1) * stride};
        uint8_t* luma = into->at[0].data() + static_cast<size_t>(y) * W;
        uint8_t* cb = into->at[1].data() + static_cast<size_t>(y / 2) * cw;
        uint8_t* cr = into->at[2].data() + static_cast<size_t>(y / 2) * cw;
        int32_t x = 0;
        if (kBytes == 4) {
            for (; x + 8 <= width; x += 8) {
                __m128i ly[2], lb[2], lr[2];
                for (int32_t r = 0; r < 2; ++r) {
                    EightToYcc(rows[r] + 4 * x, &ly[r], &lb[r], &lr[r]);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(luma + r * W + x), _mm_packus_epi16(ly[r], ly[r]));
                }
                const uint32_t b4 = EightMeans(lb[0], lb[1]), r4 = EightMeans(lr[0], lr[1]);
                memcpy(cb + x / 2, &b4, 4);
                memcpy(cr + x / 2, &r4, 4);
            }
        }
        for (; x + 8 <= wide; x += 8) {
            __m128i ly[4], lb[4], lr[4];
            for (int32_t k = 0; k < 4; ++k)
                FourToYcc<kBytes>(rows[k >> 1] + kBytes * (x + 4 * (k & 1)), &ly[k], &lb[k], &lr[k]);
            for (int32_t r = 0; r < 2; ++r) {
                const __m128i words = _mm_packs_epi32(ly[2 * r], ly[2 * r + 1]);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(luma + r * W + x), _mm_packus_epi16(words, words));
            }
            const uint32_t b4 = FourMeans(lb[0], lb[1], lb[2], lb[3]), r4 = FourMeans(lr[0], lr[1], lr[2], lr[3]);
            memcpy(cb + x / 2, &b4, 4);
            memcpy(cr + x / 2, &r4, 4);
        }
        for (; x < W; x += 2) {
            int32_t sb = 0, sr = 0;
            for (int32_t k = 0; k < 4; ++k) {
                const uint8_t* p = rows[k >> 1] + kBytes * std::min(x + (k & 1), width - 1);
                const int32_t b = p[0], g = p[1], r = p[2];
                luma[(k >> 1) * W + x + (k & 1)] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
                sb += ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
                sr += ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
            }
            cb[x / 2] = static_cast<uint8_t>((sb + 2) >> 2);
            cr[x / 2] = static_cast<uint8_t>((sr + 2) >> 2);
        }
    }
}

} // namespace

void CVideoEncoder::ToPlanes(const uint8_t* pixels, int32_t stride, int32_t bytesPerPixel, tPLANES* into) const
{
    const int32_t W = m_mbw * 16, H = m_mbh * 16;
    // Sized by the settings alone: the planes being coded may be changing hands meanwhile.
    for (int32_t i = 0; i < 3; ++i)
        into->at[i].resize(static_cast<size_t>(W) * H / (i ? 4 : 1));
    if (bytesPerPixel == 4)
        PixelsToPlanes<4>(pixels, stride, m_s.width, m_s.height, W, H, into);
    else
        PixelsToPlanes<3>(pixels, stride, m_s.width, m_s.height, W, H, into);
}

void CVideoEncoder::SequenceHeader(CBitWriter& w)
{
    w.StartCode(0xB3);
    w.Put(static_cast<uint32_t>(m_s.width), 12);
    w.Put(static_cast<uint32_t>(m_s.height), 12);
    w.Put(m_s.ntsc ? 12 : 8, 4);          // pel aspect of 525- and 625-line pictures
    w.Put(m_s.ntsc ? 4 : 3, 4);           // 29.97 or 25 pictures a second
    w.Put((m_s.bitRate + 399) / 400, 18);
    w.Put(1, 1);
    w.Put(20, 10);                        // a 40 KB buffer
    w.Put(1, 1);                          // constrained parameters
    w.Put(1, 1);                          // the intra weights follow
    for (int i = 0; i < 64; ++i)
        w.Put(kIntraWeights[kZigzag.at[i]], 8);
    w.Put(0, 1);                          // flat non-intra weights
}

// One macroblock: intra, or predicted from the same place with the residual coded.
void CVideoEncoder::Macroblock(CBitWriter& w, int32_t mx, int32_t my, bool intraPicture, int32_t q, int32_t dc[3])
{
    const int32_t W = m_mbw * 16, cw = m_mbw * 8;
    // The six blocks: four luminance, Cb, Cr.
    struct tBLOCK {
        int32_t plane, x, y, stride;
    } blocks[6] = {
        {0, mx * 16, my * 16, W},     {0, mx * 16 + 8, my * 16, W}, {0, mx * 16, my * 16 + 8, W},
        {0, mx * 16 + 8, my * 16 + 8, W}, {1, mx * 8, my * 8, cw},  {2, mx * 8, my * 8, cw},
    };
    bool intra = intraPicture;
    if (!intraPicture) {
        const uint8_t* cur = m_cur[0].data() + static_cast<size_t>(my * 16) * W + mx * 16;
        const uint8_t* ref = m_ref[0].data() + static_cast<size_t>(my * 16) * W + mx * 16;
        const int32_t sad = Sad16(cur, ref, W);
        const int32_t sum = Sad16To(cur, W, 0);
        const int32_t mean = (sum + 128) / 256;
        const int32_t dev = Sad16To(cur, W, static_cast<uint8_t>(mean));
        intra = sad > dev + 512;
    }
    int32_t levels[6][64];
    int32_t cbp = 0;
    for (int b = 0; b < 6; ++b) {
        const tBLOCK& k = blocks[b];
        int32_t* l = levels[b];
        float pix[64], coef[64];
        const uint8_t* c = m_cur[k.plane].data() + static_cast<size_t>(k.y) * k.stride + k.x;
        const uint8_t* r = m_ref[k.plane].data() + static_cast<size_t>(k.y) * k.stride + k.x;
        if (!intra) {
            // No product of the two passes' weights is above 1/4, so no coefficient is above a
            // quarter of the residual's absolute sum: below 1.5 q (the first step, with room for
            // rounding) every level is zero and the block is left out.
            __m128i sad = _mm_setzero_si128();
            for (int y = 0; y < 8; ++y)
                sad = _mm_add_epi64(sad, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + y * k.stride)),
                                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + y * k.stride))));
            if (_mm_cvtsi128_si32(sad) + 1 < 6 * q)
                continue;
        }
        const __m128i zero = _mm_setzero_si128();
        for (int y = 0; y < 8; ++y) {
            __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + y * k.stride)), zero);
            if (!intra)
                d = _mm_sub_epi16(d, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + y * k.stride)), zero));
            const __m128i sign = _mm_srai_epi16(d, 15);
            _mm_storeu_ps(pix + y * 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(d, sign)));
            _mm_storeu_ps(pix + y * 8 + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(d, sign)));
        }
        ForwardDct(pix, coef);
        const bool any = Quantise(coef, intra, q, l);
        if (!intra && any)
            cbp |= 1 << (5 - b);
    }
    w.Put(1, 1);   // address increment 1
    if (intra) {
        w.Put(intraPicture ? 0x1 : 0x3, intraPicture ? 1 : 5);
    } else if (cbp) {
        w.Put(0x1, 2);   // no motion compensation, coded
        w.Put(kCodedBlockPattern[cbp].code, kCodedBlockPattern[cbp].bits);
    } else {
        w.Put(0x1, 3);   // a zero vector, not coded
        w.Put(1, 1);
        w.Put(1, 1);
    }
    if (!intra)
        dc[0] = dc[1] = dc[2] = 128;
    for (int b = 0; b < 6; ++b) {
        const tBLOCK& k = blocks[b];
        int32_t* l = levels[b];
        if (!intra && !(cbp & (1 << (5 - b))))
            continue;   // the prediction stands as it is
        int32_t first = 0;
        if (intra) {
            int32_t& pred = dc[k.plane];
            PutDc(w, l[0] - pred, k.plane != 0);
            pred = l[0];
            first = 1;
        }
        int32_t run = 0;
        bool firstCoded = !intra;
        for (int i = first; i < 64; ++i) {
            const int32_t v = l[kZigzag.at[i]];
            if (!v) {
                ++run;
                continue;
            }
            PutCoefficient(w, run, v, firstCoded);
            firstCoded = false;
            run = 0;
        }
        w.Put(0x2, 2);   // end of block
        // What the decoder makes of it.
        int32_t rec[64];
        Reconstruct(l, intra, q, rec);
        float pix[64];
        InverseDct(rec, pix);
        StoreBlock(pix, intra, m_ref[k.plane].data() + static_cast<size_t>(k.y) * k.stride + k.x, k.stride);
    }
}

void CVideoEncoder::Picture(CBitWriter& w, bool intra)
{
    w.StartCode(0x00);
    w.Put(static_cast<uint32_t>(m_gopIndex) & 0x3FF, 10);
    w.Put(intra ? 1 : 2, 3);
    w.Put(0xFFFF, 16);                    // variable delay
    if (!intra) {
        w.Put(0, 1);                      // half-pel vectors
        w.Put(1, 3);                      // forward f code 1
    }
    w.Put(0, 1);
    const double fps = m_s.ntsc ? 30000.0 / 1001.0 : 25.0;
    const double perPicture = m_s.bitRate / fps;
    // I pictures take about three times a P picture's share of the group's bits.
    const double gop = m_s.gopLength;
    const double target = (intra ? 3.0 : 1.0) * perPicture * gop / (gop + 2.0);
    const size_t start = w.BitCount();
    // Bits above the budget so far pull the scale up, over about a second.
    double q = m_q * (intra ? 1.6 : 1.0) * (1.0 + m_fullness / m_s.bitRate);
    for (int32_t my = 0; my < m_mbh; ++my) {
        const double expected = target * my / m_mbh;
        const double spent = static_cast<double>(w.BitCount() - start);
        double qs = q * (1.0 + (spent - expected) / target);
        const int32_t iq = std::clamp(static_cast<int32_t>(lrint(qs)), intra ? 2 : 2, 31);
        w.StartCode(static_cast<uint32_t>(my + 1));
        w.Put(static_cast<uint32_t>(iq), 5);
        w.Put(0, 1);
        int32_t dc[3] = {128, 128, 128};
        for (int32_t mx = 0; mx < m_mbw; ++mx)
            Macroblock(w, mx, my, intra, iq, dc);
    }
    w.AlignZero();
    const double spent = static_cast<double>(w.BitCount() - start);
    m_fullness += spent - perPicture;
    if (!intra) {
        // The P scale learns from each P picture.
        const double ratio = std::clamp(spent / target, 0.5, 2.0);
        m_q = std::clamp(m_q * pow(ratio, 0.5), 1.5, 31.0);
    }
}

void CVideoEncoder::Encode(const uint8_t* bgr, int32_t stride, std::vector<uint8_t>* out)
{
    tPLANES planes;
    ToPlanes(bgr, stride, 3, &planes);
    Encode(&planes, out);
}

void CVideoEncoder::Encode(tPLANES* planes, std::vector<uint8_t>* out)
{
    for (int32_t i = 0; i < 3; ++i)
        m_cur[i].swap(planes->at[i]);
    CBitWriter w;
    const bool intra = m_frame % m_s.gopLength == 0;
    if (intra) {
        SequenceHeader(w);
        // The group's time code counts whole seconds of the nominal rate.
        const int32_t fps = m_s.ntsc ? 30 : 25;
        const int64_t f = m_frame;
        const int64_t secs = f / fps;
        w.StartCode(0xB8);
        w.Put(0, 1);
        w.Put(static_cast<uint32_t>((secs / 3600) % 24), 5);
        w.Put(static_cast<uint32_t>((secs / 60) % 60), 6);
        w.Put(1, 1);
        w.Put(static_cast<uint32_t>(secs % 60), 6);
        w.Put(static_cast<uint32_t>(f % fps), 6);
        w.Put(1, 1);                      // closed: no picture refers outside the group
        w.Put(0, 1);
        w.Put(0, 5);
        m_gopIndex = 0;
    }
    Picture(w, intra);
    ++m_gopIndex;
    ++m_frame;
    out->swap(w.Bytes());
}

void CVideoEncoder::Finish(std::vector<uint8_t>* out)
{
    CBitWriter w;
    w.StartCode(0xB7);
    out->swap(w.Bytes());
}

} // namespace mpeg
} // namespace fio
