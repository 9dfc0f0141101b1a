// Gain and pan-matrix kernels, scalar and 128-bit vector forms, and the decibel conversions.
// Scalar forms widen to double and round once per stored sample; the vector forms multiply and add
// in single precision throughout (their unaligned ends too), so the two agree within
// single-precision rounding and touch the same frames.
#include "audio/mix/audio_mix.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "nkcpu.h"

namespace {

bool HasVectors()
{
    return (NkGetCPUSupport(0) & NKCPU_SSE) != 0;
}

inline float Mul(double g, float s, const float* d, int add)
{
    return add ? static_cast<float>(*d + g * s) : static_cast<float>(g * s);
}

// The vector path's floats one at a time (its head and tail), the even ones of the run taking g0:
// single precision as in the vectors, so that where a block is cut never changes a sample.
void GainFloats(float* dst, const float* src, uint32_t n, float g0, float g1, int add)
{
    for (uint32_t i = 0; i < n; ++i) {
        const float p = src[i] * ((i & 1) ? g1 : g0);
        dst[i] = add ? dst[i] + p : p;
    }
}

// Destinations up to this size are a mixer's block that the next track adds into at once: they
// stay in the cache. Larger ones are written past it, so that they do not push out what is in use.
constexpr uint32_t kCachedBytes = 65536;

template <bool Stream> inline void Store(float* d, __m128 v)
{
    if constexpr (Stream)
        _mm_stream_ps(d, v);
    else
        _mm_store_ps(d, v);
}

template <bool Stream>
void GainUnits(float*& d, const float*& s, uint32_t units, __m128 g, int add)
{
    uint32_t u = 0;
    for (; u + 4 <= units; u += 4, s += 16, d += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(s) + 64, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(s) + 96, _MM_HINT_NTA);
        __m128 a = _mm_mul_ps(_mm_loadu_ps(s), g);
        __m128 b = _mm_mul_ps(_mm_loadu_ps(s + 4), g);
        __m128 c = _mm_mul_ps(_mm_loadu_ps(s + 8), g);
        __m128 e = _mm_mul_ps(_mm_loadu_ps(s + 12), g);
        if (add) {
            if constexpr (Stream) {
                _mm_prefetch(reinterpret_cast<const char*>(d) + 64, _MM_HINT_NTA);
                _mm_prefetch(reinterpret_cast<const char*>(d) + 96, _MM_HINT_NTA);
            }
            a = _mm_add_ps(a, _mm_load_ps(d));
            b = _mm_add_ps(b, _mm_load_ps(d + 4));
            c = _mm_add_ps(c, _mm_load_ps(d + 8));
            e = _mm_add_ps(e, _mm_load_ps(d + 12));
        }
        Store<Stream>(d, a);
        Store<Stream>(d + 4, b);
        Store<Stream>(d + 8, c);
        Store<Stream>(d + 12, e);
    }
    for (; u < units; ++u, s += 4, d += 4) {
        __m128 a = _mm_mul_ps(_mm_loadu_ps(s), g);
        if (add)
            a = _mm_add_ps(a, _mm_load_ps(d));
        Store<Stream>(d, a);
    }
}

void ApplyGainsVector(float* dst, const float* src, int32_t frames, float gainL, float gainR, int add)
{
    const uint32_t run = 2u * static_cast<uint32_t>(frames);
    const uint32_t misplaced = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dst) / 4 % 4);
    uint32_t head = misplaced ? 4 - misplaced : 0;
    if (head >= run)
        head = run;
    const uint32_t units = (run - head) / 4;
    const uint32_t tail = run - head - units * 4;

    GainFloats(dst, src, head, gainL, gainR, add);
    // An odd head leaves the vector part starting on a right sample.
    const float g0 = (head & 1) ? gainR : gainL;
    const float g1 = (head & 1) ? gainL : gainR;
    const __m128 g = _mm_setr_ps(g0, g1, g0, g1);
    const float* s = src + head;
    float* d = dst + head;
    if (static_cast<uint64_t>(run) * 4 > kCachedBytes)
        GainUnits<true>(d, s, units, g, add);
    else
        GainUnits<false>(d, s, units, g, add);
    _mm_sfence();
    GainFloats(d, s, tail, g0, g1, add);
}

// One frame of the matrix in single precision, as one lane pair of the vector form.
inline void MatrixFrame(float* d, const float* s, const tPANMATRIX& m, int add)
{
    const float l = s[0], r = s[1];
    float ol = m.fLL * l + m.fRL * r;
    float orr = m.fLR * l + m.fRR * r;
    if (add) {
        ol += d[0];
        orr += d[1];
    }
    d[0] = ol;
    d[1] = orr;
}

void ApplyPanMatrixVector(float* dst, const float* src, int32_t frames, const tPANMATRIX& m, int add)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(src);
    int32_t single = 0;
    if (at % 8)
        single = frames;
    else if (at % 16)
        single = 1;
    if (single > frames)
        single = frames;
    for (int32_t k = 0; k < single; ++k)
        MatrixFrame(dst + 2 * k, src + 2 * k, m, add);
    const float* s = src + 2 * single;
    float* d = dst + 2 * single;
    const int32_t rest = frames - single;
    const int32_t blocks = rest / 6;
    const __m128 fromL = _mm_setr_ps(m.fLL, m.fLR, m.fLL, m.fLR);
    const __m128 fromR = _mm_setr_ps(m.fRL, m.fRR, m.fRL, m.fRR);
    for (int32_t b = 0; b < blocks; ++b, s += 12, d += 12) {
        _mm_prefetch(reinterpret_cast<const char*>(s) + 48, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(s) + 96, _MM_HINT_NTA);
        if (add)
            _mm_prefetch(reinterpret_cast<const char*>(d) + 48, _MM_HINT_NTA);
        for (int unit = 0; unit < 3; ++unit) {
            const __m128 a = _mm_load_ps(s + 4 * unit);
            const __m128 l = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 0, 0));
            const __m128 r = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 1, 1));
            __m128 o = _mm_add_ps(_mm_mul_ps(l, fromL), _mm_mul_ps(r, fromR));
            if (add)
                o = _mm_add_ps(o, _mm_loadu_ps(d + 4 * unit));
            _mm_storeu_ps(d + 4 * unit, o);
        }
    }
    for (int32_t k = blocks * 6; k < rest; ++k, s += 2, d += 2)
        MatrixFrame(d, s, m, add);
}

} // namespace

void AudioMix_ApplyGainsScalar(float* dst, const float* src, int32_t frames, float gainL, float gainR, int add)
{
    if (frames <= 0)
        return;
    const double gl = gainL, gr = gainR;
    if (gainL != gainR || gainL != 1.0f) {
        int32_t k = 0;
        for (; k + 4 <= frames; k += 4) {
            float* d = dst + 2 * k;
            const float* s = src + 2 * k;
            for (int j = 0; j < 8; j += 2) {
                d[j] = Mul(gl, s[j], d + j, add);
                d[j + 1] = Mul(gr, s[j + 1], d + j + 1, add);
            }
        }
        for (; k < frames; ++k) {
            dst[2 * k] = Mul(gl, src[2 * k], dst + 2 * k, add);
            dst[2 * k + 1] = Mul(gr, src[2 * k + 1], dst + 2 * k + 1, add);
        }
    } else if (add) {
        for (int32_t i = 0; i < 2 * frames; ++i)
            dst[i] = static_cast<float>(static_cast<double>(dst[i]) + src[i]);
    } else if (dst != src) {
        std::memmove(dst, src, static_cast<size_t>(frames) * 8);
    }
}

void AudioMix_ApplyGains(float* dst, const float* src, int32_t frames, float gainL, float gainR, int add)
{
    if (frames <= 0)
        return;
    if (!HasVectors() || (reinterpret_cast<uintptr_t>(dst) & 3) || (gainL == 1.0f && gainR == 1.0f && !add)) {
        AudioMix_ApplyGainsScalar(dst, src, frames, gainL, gainR, add);
        return;
    }
    ApplyGainsVector(dst, src, frames, gainL, gainR, add);
}

void AudioMix_ApplyPanMatrixScalar(float* dst, const float* src, int32_t frames, const tPANMATRIX* m, int add)
{
    const double ll = m->fLL, rr = m->fRR, lr = m->fLR, rl = m->fRL;
    for (int32_t k = 0; k < frames; ++k) {
        const double l = src[2 * k], r = src[2 * k + 1];
        double ol = ll * l, orr = rr * r;
        if (rl != 0.0)
            ol += rl * r;
        if (lr != 0.0)
            orr += lr * l;
        if (add) {
            ol += dst[2 * k];
            orr += dst[2 * k + 1];
        }
        dst[2 * k] = static_cast<float>(ol);
        dst[2 * k + 1] = static_cast<float>(orr);
    }
}

void AudioMix_ApplyPanMatrix(float* dst, const float* src, int32_t frames, const tPANMATRIX* matrix, int add)
{
    if (frames <= 0)
        return;
    if (matrix->fLR == 0.0f && matrix->fRL == 0.0f) {
        AudioMix_ApplyGains(dst, src, frames, matrix->fLL, matrix->fRR, add);
        return;
    }
    if (HasVectors())
        ApplyPanMatrixVector(dst, src, frames, *matrix, add);
    else
        AudioMix_ApplyPanMatrixScalar(dst, src, frames, matrix, add);
}

double AudioMix_GainToDb(double gain, double floor)
{
    if (gain == 1.0)
        return 0.0;
    if (gain == 0.0)
        return floor;
    if (gain < 0.0)
        return floor;
    return 20.0 * std::log10(gain);
}

double AudioMix_DbToGain(double db, double floor)
{
    if (db == 0.0)
        return 1.0;
    if (db <= floor)
        return 0.0;
    return std::pow(10.0, db * 0.05);
}
