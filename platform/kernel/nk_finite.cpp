// Finding and clearing non-finite float samples, sixteen at a time: a float is not finite when its
// exponent bits are all set, so a block is clean when no lane's exponent equals the mask.
#include "nkfinite.h"
#include "nkfxfault.h"

#include <emmintrin.h>
#include <float.h>
#include <string.h>

namespace {

constexpr uint32_t kExponent = 0x7F800000u;
constexpr uint32_t kMagnitude = 0x7FFFFFFFu;

inline bool BadBits(uint32_t bits)
{
    return (bits & kExponent) == kExponent;
}

inline bool BadFloat(const float* p)
{
    uint32_t bits;
    memcpy(&bits, p, 4);
    return BadBits(bits);
}

// Lanes whose exponent is all ones, as a mask of 16 bits (one per byte of the four floats).
inline int BadLanes(__m128i v, __m128i exponent)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, exponent), exponent));
}

// Whether a run of 16 samples holds a bad one.
inline bool BadSixteen(const float* p, __m128i e)
{
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    const __m128i a = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(q), e), e);
    const __m128i b = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(q + 1), e), e);
    const __m128i c = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(q + 2), e), e);
    const __m128i d = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(q + 3), e), e);
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0;
}

int32_t ZeroRun(float* p, int32_t n)
{
    int32_t set = 0;
    for (int32_t i = 0; i < n; ++i)
        if (BadFloat(p + i)) {
            const float zero = 0.0f;
            memcpy(p + i, &zero, 4);   // the reader's blocks are not always float-aligned
            ++set;
        }
    return set;
}

} // namespace

int32_t NKCALL NkAudio_HasNonFinite(const float* s, int32_t count)
{
    if (!s || count <= 0)
        return 0;
    const __m128i e = _mm_set1_epi32(static_cast<int>(kExponent));
    int32_t i = 0;
    // Four runs of sixteen folded into one test: clean audio never leaves this loop early.
    for (; i + 64 <= count; i += 64) {
        const __m128i* q = reinterpret_cast<const __m128i*>(s + i);
        __m128i any = _mm_setzero_si128();
        for (int k = 0; k < 16; ++k)
            any = _mm_or_si128(any, _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(q + k), e), e));
        if (_mm_movemask_epi8(any))
            return 1;
    }
    for (; i + 4 <= count; i += 4)
        if (BadLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), e))
            return 1;
    for (; i < count; ++i)
        if (BadFloat(s + i))
            return 1;
    return 0;
}

int32_t NKCALL NkAudio_ZeroNonFinite(float* s, int32_t count)
{
    if (!s || count <= 0)
        return 0;
    const __m128i e = _mm_set1_epi32(static_cast<int>(kExponent));
    int32_t set = 0, i = 0;
    for (; i + 16 <= count; i += 16)
        if (BadSixteen(s + i, e))
            set += ZeroRun(s + i, 16);
    return set + ZeroRun(s + i, count - i);
}

int32_t NKCALL NkAudio_ZeroNonFinite64(double* s, int32_t count)
{
    if (!s || count <= 0)
        return 0;
    // A double at or above 2^127 in magnitude (NaN and infinity included) comes near the float's
    // edge: its high word tells, two samples per compare; the few that do are looked at one by one.
    const __m128i magnitude = _mm_set1_epi32(static_cast<int>(kMagnitude));
    const __m128i edge = _mm_set1_epi32(0x47DFFFFF);
    constexpr int kHighWords = 0xF0F0;
    int32_t set = 0;
    auto fix = [&](int32_t i) {
        double v;
        memcpy(&v, s + i, 8);
        if (!(v <= FLT_MAX && v >= -FLT_MAX)) {
            const double zero = 0.0;
            memcpy(s + i, &zero, 8);
            ++set;
        }
    };
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(_mm_and_si128(v, magnitude), edge)) & kHighWords) {
            fix(i);
            fix(i + 1);
        }
    }
    if (i < count)
        fix(i);
    return set;
}

int32_t NKCALL NkFx_CheckProcess(uint32_t fault, int32_t result, const float* samples, int32_t count, uint32_t* code)
{
    uint32_t c = 0;
    int32_t kind = -1;
    if (fault) {
        c = fault;
        kind = NKFXFAULT_EXCEPTION;
    } else if (FAILED(result)) {
        c = static_cast<uint32_t>(result);
        kind = NKFXFAULT_FAILED;
    } else if (NkAudio_HasNonFinite(samples, count)) {
        kind = NKFXFAULT_NONFINITE;
    }
    if (code)
        *code = c;
    return kind;
}
