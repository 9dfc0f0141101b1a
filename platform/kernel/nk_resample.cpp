// The band-limited resampler: a Kaiser-windowed sinc, one table row per filter phase.
//
// Output frame j is centred on input position c + j x step (step = 1 / factor) in frames of the
// history; its taps cover the input frames floor(c) - H + 1 .. floor(c) + H. When the factor is a
// ratio L/M of small whole numbers the centre moves in exact steps of M/L and every phase has its
// own row; otherwise the centre keeps a 32-bit fraction and neighbouring rows are interpolated.
// Tables depend only on the mode and the ratio, so resamplers of the same kind share one.
#include "nkaudio.h"
#include "nkcpu.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The rows of one filter: taps coefficients each; for stereo each coefficient twice over too
// (h0 h0 h1 h1 ...), so that a stereo sum needs no shuffles.
struct tRESAMPLETABLE {
    std::vector<float> rows;
    std::vector<float> pairs;
};

} // namespace

struct tNKRESAMPLER {
    int32_t channels = 0;
    double factor = 1.0;
    uint32_t mode = 0;
    int32_t half = 0;           // H: taps on each side of the centre, in input frames
    int32_t taps = 0;           // 2 x H
    bool exact = false;
    uint32_t phases = 0;        // table rows in use (exact: L; else a power of two, plus one row)
    uint32_t phaseShift = 0;    // interpolated: the fraction's bits above the row index
    uint64_t stepWhole = 0;     // step = stepWhole + stepFrac / den
    uint64_t stepFrac = 0;
    uint64_t den = 1;           // exact: L; else 2^32
    int64_t centre = 0;         // integer part of the next output's centre, in history frames
    uint64_t frac = 0;          // its fraction, over den
    std::shared_ptr<const tRESAMPLETABLE> filter;
    const float* table = nullptr;   // the filter's rows
    const float* pairs = nullptr;   // exact stereo: its paired rows
    std::vector<float> history; // interleaved input frames
    int32_t held = 0;           // frames in the history
    std::vector<float> row;     // the interpolated rows of up to two output frames
};

namespace {

struct tMODEPARAMS {
    uint32_t mode;
    double width;    // the window's half width in frames of the lower rate
    double cutoff;   // the -6 dB point, of the lower rate's Nyquist frequency
    double beta;     // Kaiser window
};

// FAST and the old trade-offs aside, the render's filters keep the whole audible band: at 44.1 to
// 48 kHz GOOD is flat within 0.001 dB to 20 kHz, 6 dB down at 21.1 kHz and at least 125 dB down
// from 22.05 kHz on (the transition the window's length buys at that depth); BEST is the same band
// 145 dB down.
const tMODEPARAMS kModes[] = {
    {NKRESAMPLE_FAST, 8.0, 0.80, 5.0},
    {NKRESAMPLE_GOOD, 99.5, 21097.0 / 22050.0, 13.0},
    {NKRESAMPLE_BEST, 107.0, 21097.0 / 22050.0, 15.0},
};

const int32_t kMaxHalf = 1024;
const uint32_t kMaxExactPhases = 1024;
const size_t kMaxTableFloats = 1u << 20;
const uint32_t kInterpolatedRows = 2048;

// The series of I0 to double precision, its divisions taken out: a table is tens of thousands of
// window values.
struct tBESSELTERMS {
    double inverse[64];   // 1 / k^2
    tBESSELTERMS()
    {
        inverse[0] = 1.0;
        for (int k = 1; k < 64; ++k)
            inverse[k] = 1.0 / (static_cast<double>(k) * k);
    }
};
const tBESSELTERMS kBessel;

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    const double q = x * x * 0.25;
    for (int k = 1; k < 64; ++k) {
        term *= q * kBessel.inverse[k];
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// The filter at x = m / spacing input frames from the centre, m = 0 .. count - 1 (it is even).
// The window is smooth across many frames: it is computed on a grid of sixteenths of a frame and
// read between grid points by a cubic (within about -140 dB of it), not once per point.
std::vector<double> Prototype(size_t count, double spacing, double fc, double halfWidth, double beta)
{
    std::vector<double> v(count, 0.0);
    const double i0beta = BesselI0(beta), pi = 3.14159265358979323846, grid = 16.0;
    const int32_t points = static_cast<int32_t>(ceil(halfWidth * grid)) + 3;
    std::vector<double> window(static_cast<size_t>(points) + 1);
    for (int32_t g = 0; g <= points; ++g) {
        const double r = (g - 1) / grid / halfWidth;   // one point before the centre, for the cubic
        window[g] = r * r < 1.0 ? BesselI0(beta * sqrt(1.0 - r * r)) / i0beta : 0.0;
    }
    for (size_t m = 0; m < count; ++m) {
        const double x = static_cast<double>(m) / spacing;
        if (x >= halfWidth)
            break;
        const double at = x * grid + 1.0;
        const int32_t g = static_cast<int32_t>(at);
        const double t = at - g;
        const double* q = &window[g - 1];
        const double w = q[1] + 0.5 * t * (q[2] - q[0] + t * (2.0 * q[0] - 5.0 * q[1] + 4.0 * q[2] - q[3] +
                                                                t * (3.0 * (q[1] - q[2]) + q[3] - q[0])));
        v[m] = (m == 0 ? 2.0 * fc : sin(2.0 * pi * fc * x) / (pi * x)) * w;
    }
    return v;
}

// What a table is made from; equal keys make equal tables.
struct tTABLEKEY {
    uint32_t mode;
    uint32_t phases;
    bool exact;
    bool paired;
    double scale;   // the factor where it shrinks the band (below 1), else 1
    bool operator==(const tTABLEKEY& o) const
    {
        return mode == o.mode && phases == o.phases && exact == o.exact && paired == o.paired && scale == o.scale;
    }
};

struct tCACHEDTABLE {
    tTABLEKEY key;
    std::shared_ptr<const tRESAMPLETABLE> table;
};

std::mutex g_tablesLock;
std::vector<tCACHEDTABLE> g_tables;   // the most recently used last
const size_t kCachedTables = 8;

std::shared_ptr<const tRESAMPLETABLE> BuildTable(const tTABLEKEY& k, const tMODEPARAMS& p, int32_t half,
                                                 double halfWidth)
{
    std::shared_ptr<tRESAMPLETABLE> t;
    try {
        t = std::make_shared<tRESAMPLETABLE>();
        const int32_t taps = 2 * half;
        t->rows.assign(static_cast<size_t>(k.phases) * taps, 0.0f);
        // Row i is centred i / spacing after a frame, so its tap j lies (j - H + 1) x spacing - i
        // steps of the prototype from the centre.
        const int32_t spacing = static_cast<int32_t>(k.exact ? k.phases : k.phases - 1);
        const std::vector<double> proto = Prototype(static_cast<size_t>(half + 1) * spacing + 1, spacing,
                                                    0.5 * p.cutoff * k.scale, halfWidth, p.beta);
        std::vector<double> v(static_cast<size_t>(taps));
        for (uint32_t i = 0; i < k.phases; ++i) {
            double sum = 0;
            for (int32_t j = 0; j < taps; ++j) {
                const int64_t m = static_cast<int64_t>(j - half + 1) * spacing - static_cast<int64_t>(i);
                v[j] = proto[static_cast<size_t>(m < 0 ? -m : m)];
                sum += v[j];
            }
            // Each row passes a constant exactly.
            float* row = &t->rows[static_cast<size_t>(i) * taps];
            const double scale = sum != 0 ? 1.0 / sum : 0.0;
            for (int32_t j = 0; j < taps; ++j)
                row[j] = static_cast<float>(v[j] * scale);
        }
        if (k.paired) {
            t->pairs.resize(t->rows.size() * 2);
            for (size_t i = 0; i < t->rows.size(); ++i)
                t->pairs[2 * i] = t->pairs[2 * i + 1] = t->rows[i];
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return t;
}

// The table for the key: a cached one, else built (outside the lock) and cached.
std::shared_ptr<const tRESAMPLETABLE> TableFor(const tTABLEKEY& k, const tMODEPARAMS& p, int32_t half,
                                               double halfWidth)
{
    {
        std::lock_guard<std::mutex> hold(g_tablesLock);
        for (size_t i = 0; i < g_tables.size(); ++i)
            if (g_tables[i].key == k) {
                tCACHEDTABLE found = g_tables[i];
                g_tables.erase(g_tables.begin() + static_cast<ptrdiff_t>(i));
                g_tables.push_back(found);
                return found.table;
            }
    }
    std::shared_ptr<const tRESAMPLETABLE> t = BuildTable(k, p, half, halfWidth);
    if (!t)
        return nullptr;
    try {
        std::lock_guard<std::mutex> hold(g_tablesLock);
        if (g_tables.size() >= kCachedTables)
            g_tables.erase(g_tables.begin());
        g_tables.push_back({k, t});
    } catch (const std::bad_alloc&) {
    }
    return t;
}

HRESULT Configure(tNKRESAMPLER* r, int32_t channels, double factor, uint32_t mode)
{
    if (channels <= 0 || channels > 64 || !(factor >= 1.0 / 64 && factor <= 64.0))
        return E_INVALIDARG;
    const tMODEPARAMS* p = &kModes[1];
    for (const tMODEPARAMS& m : kModes)
        if (m.mode == mode)
            p = &m;
    double halfWidth = p->width;
    if (factor < 1.0)
        halfWidth = p->width / factor > kMaxHalf ? kMaxHalf : p->width / factor;
    const int32_t half = static_cast<int32_t>(ceil(halfWidth - 1e-9));
    const int32_t taps = 2 * half;

    // A ratio of small whole numbers steps exactly.
    bool exact = false;
    uint32_t L = 0, M = 0;
    for (uint32_t l = 1; l <= kMaxExactPhases; ++l) {
        double m = floor(l / factor + 0.5);
        if (m >= 1 && fabs(l / m - factor) <= 1e-12 * factor) {
            L = l;
            M = static_cast<uint32_t>(m);
            break;
        }
    }
    uint32_t phases = 0, phaseShift = 0;
    uint64_t den = 0, stepWhole = 0, stepFrac = 0;
    if (L && static_cast<size_t>(L) * taps <= kMaxTableFloats) {
        exact = true;
        phases = L;
        den = L;
        stepWhole = M / L;
        stepFrac = M % L;
    } else {
        // Rows close enough that a row between two is their mean to about -130 dB; a narrower band
        // (a rate decrease) bends the filter less between rows and needs fewer.
        uint32_t rows = kInterpolatedRows;
        while (rows > 256 && factor < 1.0 && rows / 2 >= kInterpolatedRows * factor)
            rows /= 2;
        while (rows > 16 && static_cast<size_t>(rows + 1) * taps > kMaxTableFloats)
            rows /= 2;
        uint32_t bits = 0;
        while ((1u << bits) < rows)
            ++bits;
        phases = rows + 1;
        phaseShift = 32 - bits;
        den = 1ull << 32;
        uint64_t step = static_cast<uint64_t>(floor(4294967296.0 / factor + 0.5));
        stepWhole = step >> 32;
        stepFrac = step & 0xFFFFFFFFull;
    }
    const tTABLEKEY key = {p->mode, phases, exact, exact && channels == 2, factor < 1.0 ? factor : 1.0};
    std::shared_ptr<const tRESAMPLETABLE> filter = TableFor(key, *p, half, halfWidth);
    if (!filter)
        return E_OUTOFMEMORY;
    try {
        r->row.assign(static_cast<size_t>(taps) * 2, 0.0f);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    r->channels = channels;
    r->factor = factor;
    r->mode = p->mode;
    r->half = half;
    r->taps = taps;
    r->exact = exact;
    r->phases = phases;
    r->phaseShift = phaseShift;
    r->den = den;
    r->stepWhole = stepWhole;
    r->stepFrac = stepFrac;
    r->filter = filter;
    r->table = filter->rows.data();
    r->pairs = filter->pairs.empty() ? nullptr : filter->pairs.data();
    return S_OK;
}

void ClearState(tNKRESAMPLER* r)
{
    r->held = 0;
    r->centre = r->half;
    r->frac = 0;
}

// Drops history frames no later output can reach.
void Compact(tNKRESAMPLER* r)
{
    int64_t drop = r->centre - r->half + 1;
    if (drop > r->held)
        drop = r->held;
    if (drop <= 0)
        return;
    size_t keep = static_cast<size_t>(r->held - drop) * r->channels;
    memmove(r->history.data(), r->history.data() + static_cast<size_t>(drop) * r->channels, keep * sizeof(float));
    r->held -= static_cast<int32_t>(drop);
    r->centre -= drop;
}

// The row of an output frame whose centre has the fraction; interpolated rows go to the row
// buffer's slot (0 or 1).
const float* RowFor(tNKRESAMPLER* r, uint64_t frac, int32_t slot)
{
    const int32_t taps = r->taps;
    if (r->exact)
        return r->table + static_cast<size_t>(frac) * taps;
    uint32_t index = static_cast<uint32_t>(frac >> r->phaseShift);
    const uint32_t below = static_cast<uint32_t>(frac & ((1ull << r->phaseShift) - 1));
    // (A power of two: its reciprocal is exact, so the product is the quotient.)
    float w = static_cast<float>(below) * (1.0f / static_cast<float>(1ull << r->phaseShift));
    const float* a = r->table + static_cast<size_t>(index) * taps;
    const float* b = a + taps;
    float* o = r->row.data() + static_cast<size_t>(slot) * taps;
    int32_t j = 0;
    if (NkGetCPUSupport(0) & NKCPU_SSE2) {
        const __m128 wv = _mm_set1_ps(w);
        for (; j + 4 <= taps; j += 4) {
            const __m128 av = _mm_loadu_ps(a + j);
            _mm_storeu_ps(o + j, _mm_add_ps(av, _mm_mul_ps(wv, _mm_sub_ps(_mm_loadu_ps(b + j), av))));
        }
    }
    for (; j < taps; ++j)
        o[j] = a[j] + w * (b[j] - a[j]);
    return o;
}

// The four lanes of a sum added up as (0 + 2) + (1 + 3).
inline float Sum(__m128 v)
{
    const __m128 pair = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
}

inline void DotStereo(const float* h, const float* x, int32_t taps, float* o)
{
    __m128 a = _mm_setzero_ps(), b = a, c = a, d = a;
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        const __m128 h0 = _mm_loadu_ps(h + j), h1 = _mm_loadu_ps(h + j + 4);
        a = _mm_add_ps(a, _mm_mul_ps(_mm_unpacklo_ps(h0, h0), _mm_loadu_ps(x + 2 * j)));
        b = _mm_add_ps(b, _mm_mul_ps(_mm_unpackhi_ps(h0, h0), _mm_loadu_ps(x + 2 * j + 4)));
        c = _mm_add_ps(c, _mm_mul_ps(_mm_unpacklo_ps(h1, h1), _mm_loadu_ps(x + 2 * j + 8)));
        d = _mm_add_ps(d, _mm_mul_ps(_mm_unpackhi_ps(h1, h1), _mm_loadu_ps(x + 2 * j + 12)));
    }
    for (; j + 2 <= taps; j += 2) {
        const __m128 hp = _mm_setr_ps(h[j], h[j], h[j + 1], h[j + 1]);
        a = _mm_add_ps(a, _mm_mul_ps(hp, _mm_loadu_ps(x + 2 * j)));
    }
    __m128 t = _mm_add_ps(_mm_add_ps(a, b), _mm_add_ps(c, d));   // l r l r
    t = _mm_add_ps(t, _mm_movehl_ps(t, t));
    float lr[4];
    _mm_storeu_ps(lr, t);
    for (; j < taps; ++j) {
        lr[0] += h[j] * x[2 * j];
        lr[1] += h[j] * x[2 * j + 1];
    }
    o[0] = lr[0];
    o[1] = lr[1];
}

// The end of a stereo sum on paired taps: the taps left after the eights, then each channel's two
// lanes added up. (Always inlined: vectors are passed by value.)
__attribute__((always_inline)) inline void FinishStereoPairs(__m128 a, __m128 b, __m128 c, __m128 d, int32_t j,
                                                             const float* hp, const float* x, int32_t taps, float* o)
{
    for (; j + 2 <= taps; j += 2)
        a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(hp + 2 * j), _mm_loadu_ps(x + 2 * j)));
    __m128 t = _mm_add_ps(_mm_add_ps(a, b), _mm_add_ps(c, d));   // l r l r
    t = _mm_add_ps(t, _mm_movehl_ps(t, t));
    float lr[4];
    _mm_storeu_ps(lr, t);
    for (; j < taps; ++j) {
        lr[0] += hp[2 * j] * x[2 * j];
        lr[1] += hp[2 * j] * x[2 * j + 1];
    }
    o[0] = lr[0];
    o[1] = lr[1];
}

// DotStereo on the row's coefficient pairs: the same products summed in the same order.
inline void DotStereoPairs(const float* hp, const float* x, int32_t taps, float* o)
{
    __m128 a = _mm_setzero_ps(), b = a, c = a, d = a;
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(hp + 2 * j), _mm_loadu_ps(x + 2 * j)));
        b = _mm_add_ps(b, _mm_mul_ps(_mm_loadu_ps(hp + 2 * j + 4), _mm_loadu_ps(x + 2 * j + 4)));
        c = _mm_add_ps(c, _mm_mul_ps(_mm_loadu_ps(hp + 2 * j + 8), _mm_loadu_ps(x + 2 * j + 8)));
        d = _mm_add_ps(d, _mm_mul_ps(_mm_loadu_ps(hp + 2 * j + 12), _mm_loadu_ps(x + 2 * j + 12)));
    }
    FinishStereoPairs(a, b, c, d, j, hp, x, taps, o);
}

// The end of a mono sum: a four of taps left after the eights, the lanes added up, then the taps
// left over one by one. (Always inlined: vectors are passed by value.)
__attribute__((always_inline)) inline float FinishMono(__m128 a, __m128 b, int32_t j, const float* h, const float* x,
                                                       int32_t taps)
{
    if (j + 4 <= taps) {
        a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(h + j), _mm_loadu_ps(x + j)));
        j += 4;
    }
    float sum = Sum(_mm_add_ps(a, b));
    for (; j < taps; ++j)
        sum += h[j] * x[j];
    return sum;
}

// One mono output frame: four taps a vector in two sums (the even and the odd fours), then their
// lanes added up as Sum does. An output is the same whether it is computed alone or beside
// another, so that how the input is cut into calls never changes it.
inline float DotMono(const float* h, const float* x, int32_t taps)
{
    __m128 a = _mm_setzero_ps(), b = a;
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(h + j), _mm_loadu_ps(x + j)));
        b = _mm_add_ps(b, _mm_mul_ps(_mm_loadu_ps(h + j + 4), _mm_loadu_ps(x + j + 4)));
    }
    return FinishMono(a, b, j, h, x, taps);
}

// Two mono output frames, each summed exactly as DotMono sums it, their four sums in flight
// together (few enough pointers for the processor's registers).
inline void DotMono2(const float* h0, const float* x0, const float* h1, const float* x1, int32_t taps, float* o)
{
    __m128 a0 = _mm_setzero_ps(), b0 = a0, a1 = a0, b1 = a0;
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(h0 + j), _mm_loadu_ps(x0 + j)));
        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(h1 + j), _mm_loadu_ps(x1 + j)));
        b0 = _mm_add_ps(b0, _mm_mul_ps(_mm_loadu_ps(h0 + j + 4), _mm_loadu_ps(x0 + j + 4)));
        b1 = _mm_add_ps(b1, _mm_mul_ps(_mm_loadu_ps(h1 + j + 4), _mm_loadu_ps(x1 + j + 4)));
    }
    if (j + 4 <= taps) {
        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(h0 + j), _mm_loadu_ps(x0 + j)));
        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(h1 + j), _mm_loadu_ps(x1 + j)));
        j += 4;
    }
    float s0 = Sum(_mm_add_ps(a0, b0)), s1 = Sum(_mm_add_ps(a1, b1));
    for (; j < taps; ++j) {
        s0 += h0[j] * x0[j];
        s1 += h1[j] * x1[j];
    }
    o[0] = s0;
    o[1] = s1;
}

// The centre of the next output frame, in locals while a call runs: with the compiler's aliasing
// rules off, every stored sample would otherwise make it read the state again.
struct tCURSOR {
    int64_t centre;
    uint64_t frac;
    const uint64_t stepFrac, den;
    const int64_t stepWhole;
    explicit tCURSOR(const tNKRESAMPLER* r)
        : centre(r->centre), frac(r->frac), stepFrac(r->stepFrac), den(r->den),
          stepWhole(static_cast<int64_t>(r->stepWhole))
    {
    }
    void Advance()
    {
        frac += stepFrac;
        centre += stepWhole;
        if (frac >= den) {
            frac -= den;
            centre += 1;
        }
    }
};

// The exact loops on 256-bit vectors: each vector holds what two of the 128-bit sums above hold,
// so that every lane adds the same products in the same order and the outputs are the same to
// the bit. (No fused multiply-add: it would round once where the sums above round twice.)
__attribute__((target("avx"))) inline float DotMonoAvx(const float* h, const float* x, int32_t taps)
{
    __m256 ab = _mm256_setzero_ps();
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8)
        ab = _mm256_add_ps(ab, _mm256_mul_ps(_mm256_loadu_ps(h + j), _mm256_loadu_ps(x + j)));
    __m128 a = _mm256_castps256_ps128(ab);
    const __m128 b = _mm256_extractf128_ps(ab, 1);
    return FinishMono(a, b, j, h, x, taps);
}

__attribute__((target("avx"))) inline void DotStereoPairsAvx(const float* hp, const float* x, int32_t taps, float* o)
{
    __m256 ab = _mm256_setzero_ps(), cd = ab;
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        ab = _mm256_add_ps(ab, _mm256_mul_ps(_mm256_loadu_ps(hp + 2 * j), _mm256_loadu_ps(x + 2 * j)));
        cd = _mm256_add_ps(cd, _mm256_mul_ps(_mm256_loadu_ps(hp + 2 * j + 8), _mm256_loadu_ps(x + 2 * j + 8)));
    }
    __m128 a = _mm256_castps256_ps128(ab);
    const __m128 b = _mm256_extractf128_ps(ab, 1), c = _mm256_castps256_ps128(cd), d = _mm256_extractf128_ps(cd, 1);
    FinishStereoPairs(a, b, c, d, j, hp, x, taps, o);
}

// Two output frames at once, each summed exactly as the single-frame loops above sum it: with
// a filter this long one sum's chain of additions, not the loads, would set the pace.
__attribute__((target("avx"))) inline void DotMono2Avx(const float* h0, const float* x0, const float* h1,
                                                       const float* x1, int32_t taps, float* o)
{
    __m256 s0 = _mm256_setzero_ps(), s1 = s0;
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_loadu_ps(h0 + j), _mm256_loadu_ps(x0 + j)));
        s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_loadu_ps(h1 + j), _mm256_loadu_ps(x1 + j)));
    }
    o[0] = FinishMono(_mm256_castps256_ps128(s0), _mm256_extractf128_ps(s0, 1), j, h0, x0, taps);
    o[1] = FinishMono(_mm256_castps256_ps128(s1), _mm256_extractf128_ps(s1, 1), j, h1, x1, taps);
}

// Each coefficient twice over (h0 h0 h1 h1 h2 h2 h3 h3 | h4 h4 ... h7 h7), made from the plain row:
// half the table's bytes to read, which sets the pace of a stereo sum this long.
__attribute__((target("avx"))) inline void PairUp(const float* h, __m256& low, __m256& high)
{
    const __m256 v = _mm256_loadu_ps(h);
    const __m256 a = _mm256_unpacklo_ps(v, v), b = _mm256_unpackhi_ps(v, v);   // h0h0h1h1 h4h4h5h5, h2h2h3h3 h6h6h7h7
    low = _mm256_permute2f128_ps(a, b, 0x20);
    high = _mm256_permute2f128_ps(a, b, 0x31);
}

// Two stereo frames, each the products and sums of DotStereoPairsAvx in its order.
__attribute__((target("avx"))) inline void DotStereo2Avx(const float* h0, const float* hp0, const float* x0,
                                                         const float* h1, const float* hp1, const float* x1,
                                                         int32_t taps, float* o)
{
    __m256 ab0 = _mm256_setzero_ps(), cd0 = ab0, ab1 = ab0, cd1 = ab0;
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        __m256 low, high;
        PairUp(h0 + j, low, high);
        ab0 = _mm256_add_ps(ab0, _mm256_mul_ps(low, _mm256_loadu_ps(x0 + 2 * j)));
        cd0 = _mm256_add_ps(cd0, _mm256_mul_ps(high, _mm256_loadu_ps(x0 + 2 * j + 8)));
        PairUp(h1 + j, low, high);
        ab1 = _mm256_add_ps(ab1, _mm256_mul_ps(low, _mm256_loadu_ps(x1 + 2 * j)));
        cd1 = _mm256_add_ps(cd1, _mm256_mul_ps(high, _mm256_loadu_ps(x1 + 2 * j + 8)));
    }
    FinishStereoPairs(_mm256_castps256_ps128(ab0), _mm256_extractf128_ps(ab0, 1), _mm256_castps256_ps128(cd0),
                      _mm256_extractf128_ps(cd0, 1), j, hp0, x0, taps, o);
    FinishStereoPairs(_mm256_castps256_ps128(ab1), _mm256_extractf128_ps(ab1, 1), _mm256_castps256_ps128(cd1),
                      _mm256_extractf128_ps(cd1, 1), j, hp1, x1, taps, o + 2);
}

// Two stereo frames on the same paired row (outputs a turn of the phases apart), each summed as
// DotStereoPairsAvx sums it; the row's loads serve both.
__attribute__((target("avx"))) inline void DotStereoPairsSameRowAvx(const float* hp, const float* x0, const float* x1,
                                                                    int32_t taps, float* o0, float* o1)
{
    __m256 ab0 = _mm256_setzero_ps(), cd0 = ab0, ab1 = ab0, cd1 = ab0;
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        const __m256 low = _mm256_loadu_ps(hp + 2 * j), high = _mm256_loadu_ps(hp + 2 * j + 8);
        ab0 = _mm256_add_ps(ab0, _mm256_mul_ps(low, _mm256_loadu_ps(x0 + 2 * j)));
        cd0 = _mm256_add_ps(cd0, _mm256_mul_ps(high, _mm256_loadu_ps(x0 + 2 * j + 8)));
        ab1 = _mm256_add_ps(ab1, _mm256_mul_ps(low, _mm256_loadu_ps(x1 + 2 * j)));
        cd1 = _mm256_add_ps(cd1, _mm256_mul_ps(high, _mm256_loadu_ps(x1 + 2 * j + 8)));
    }
    FinishStereoPairs(_mm256_castps256_ps128(ab0), _mm256_extractf128_ps(ab0, 1), _mm256_castps256_ps128(cd0),
                      _mm256_extractf128_ps(cd0, 1), j, hp, x0, taps, o0);
    FinishStereoPairs(_mm256_castps256_ps128(ab1), _mm256_extractf128_ps(ab1, 1), _mm256_castps256_ps128(cd1),
                      _mm256_extractf128_ps(cd1, 1), j, hp, x1, taps, o1);
}

// Two mono frames on the same row, each summed as DotMonoAvx sums it.
__attribute__((target("avx"))) inline void DotMonoSameRowAvx(const float* h, const float* x0, const float* x1,
                                                             int32_t taps, float* o0, float* o1)
{
    __m256 s0 = _mm256_setzero_ps(), s1 = s0;
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        const __m256 hv = _mm256_loadu_ps(h + j);
        s0 = _mm256_add_ps(s0, _mm256_mul_ps(hv, _mm256_loadu_ps(x0 + j)));
        s1 = _mm256_add_ps(s1, _mm256_mul_ps(hv, _mm256_loadu_ps(x1 + j)));
    }
    *o0 = FinishMono(_mm256_castps256_ps128(s0), _mm256_extractf128_ps(s0, 1), j, h, x0, taps);
    *o1 = FinishMono(_mm256_castps256_ps128(s1), _mm256_extractf128_ps(s1, 1), j, h, x1, taps);
}

__attribute__((target("avx"))) int32_t ProcessExactAvx(const tNKRESAMPLER* r, const float* history, float* out,
                                                       int32_t outputFrames, int32_t last, int32_t& centre,
                                                       uint32_t& frac)
{
    const int32_t taps = r->taps, half = r->half;
    const uint32_t den = static_cast<uint32_t>(r->den), stepFrac = static_cast<uint32_t>(r->stepFrac);
    const int32_t stepWhole = static_cast<int32_t>(r->stepWhole);
    int32_t c = centre;
    uint32_t f = frac;
    int32_t done = 0;
    auto advance = [&]() {
        f += stepFrac;
        c += stepWhole;
        if (f >= den) {
            f -= den;
            c += 1;
        }
    };
    // Outputs L apart share a row and lie M input frames apart: with several turns of the phases in
    // the call, they are summed row by row, each row read once from memory (the table is larger
    // than the first-level cache). Every output is summed as it would be alone.
    const int32_t rows = static_cast<int32_t>(den);
    const int32_t turn = static_cast<int32_t>(stepWhole * den + stepFrac);   // M
    int32_t count = 0;
    {
        int32_t cc = c;
        uint32_t ff = f;
        for (; count < outputFrames && cc < last; ++count) {
            ff += stepFrac;
            cc += stepWhole;
            if (ff >= den) {
                ff -= den;
                cc += 1;
            }
        }
    }
    if (count >= 4 * rows) {
        const float *table = r->table, *pairs = r->pairs;
        for (int32_t first = 0; first < rows; ++first) {
            const float* h = table + static_cast<size_t>(f) * taps;
            int32_t d = first, x = c - half + 1;
            if (r->channels == 1) {
                for (; d + rows < count; d += 2 * rows, x += 2 * turn)
                    DotMonoSameRowAvx(h, history + x, history + x + turn, taps, out + d, out + d + rows);
                if (d < count)
                    out[d] = DotMonoAvx(h, history + x, taps);
            } else {
                const float* hp = pairs + 2 * static_cast<size_t>(f) * taps;
                for (; d + rows < count; d += 2 * rows, x += 2 * turn)
                    DotStereoPairsSameRowAvx(hp, history + 2 * static_cast<size_t>(x),
                                             history + 2 * static_cast<size_t>(x + turn), taps,
                                             out + 2 * static_cast<size_t>(d), out + 2 * static_cast<size_t>(d + rows));
                if (d < count)
                    DotStereoPairsAvx(hp, history + 2 * static_cast<size_t>(x), taps, out + 2 * static_cast<size_t>(d));
            }
            advance();
        }
        // Where the output after the last one is centred.
        centre += static_cast<int32_t>((static_cast<uint64_t>(frac) + static_cast<uint64_t>(count) * turn) / den);
        frac = static_cast<uint32_t>((static_cast<uint64_t>(frac) + static_cast<uint64_t>(count) * turn) % den);
        return count;
    }
    if (r->channels == 1) {
        const float* table = r->table;
        while (done < outputFrames && c < last) {
            const float* h0 = table + static_cast<size_t>(f) * taps;
            const float* x0 = history + (c - half + 1);
            advance();
            if (done + 1 < outputFrames && c < last) {
                const float* h1 = table + static_cast<size_t>(f) * taps;
                const float* x1 = history + (c - half + 1);
                advance();
                DotMono2Avx(h0, x0, h1, x1, taps, out + done);
                done += 2;
            } else {
                out[done++] = DotMonoAvx(h0, x0, taps);
            }
        }
    } else {
        const float *table = r->table, *pairs = r->pairs;
        while (done < outputFrames && c < last) {
            const uint32_t f0 = f;
            const float* x0 = history + 2 * static_cast<size_t>(c - half + 1);
            advance();
            float* o = out + 2 * static_cast<size_t>(done);
            if (done + 1 < outputFrames && c < last) {
                const float* x1 = history + 2 * static_cast<size_t>(c - half + 1);
                DotStereo2Avx(table + static_cast<size_t>(f0) * taps, pairs + 2 * static_cast<size_t>(f0) * taps, x0,
                              table + static_cast<size_t>(f) * taps, pairs + 2 * static_cast<size_t>(f) * taps, x1,
                              taps, o);
                advance();
                done += 2;
            } else {
                DotStereoPairsAvx(pairs + 2 * static_cast<size_t>(f0) * taps, x0, taps, o);
                ++done;
            }
        }
    }
    centre = c;
    frac = f;
    return done;
}

// The vector loops of an exact ratio, the phase stepped in 32 bits (the history's frames and the
// ratio's denominator both fit): each output is summed as the general loops below sum it.
int32_t ProcessExact(const tNKRESAMPLER* r, const float* history, float* out, int32_t outputFrames, int32_t last,
                     tCURSOR& at)
{
    const int32_t taps = r->taps, half = r->half;
    const uint32_t den = static_cast<uint32_t>(r->den), stepFrac = static_cast<uint32_t>(r->stepFrac);
    const int32_t stepWhole = static_cast<int32_t>(r->stepWhole);
    int32_t centre = static_cast<int32_t>(at.centre);
    uint32_t frac = static_cast<uint32_t>(at.frac);
    if (NkGetCPUSupport(0) & NKCPU_AVX) {
        const int32_t done = ProcessExactAvx(r, history, out, outputFrames, last, centre, frac);
        at.centre = centre;
        at.frac = frac;
        return done;
    }
    auto advance = [&]() {
        frac += stepFrac;
        centre += stepWhole;
        if (frac >= den) {
            frac -= den;
            centre += 1;
        }
    };
    int32_t done = 0;
    if (r->channels == 1) {
        const float* table = r->table;
        while (done < outputFrames && centre < last) {
            const float* h0 = table + static_cast<size_t>(frac) * taps;
            const float* x0 = history + (centre - half + 1);
            advance();
            if (done + 1 < outputFrames && centre < last) {
                const float* h1 = table + static_cast<size_t>(frac) * taps;
                const float* x1 = history + (centre - half + 1);
                advance();
                DotMono2(h0, x0, h1, x1, taps, out + done);
                done += 2;
            } else {
                out[done++] = DotMono(h0, x0, taps);
            }
        }
    } else {
        const float* pairs = r->pairs;
        for (; done < outputFrames && centre < last; ++done) {
            DotStereoPairs(pairs + 2 * static_cast<size_t>(frac) * taps, history + 2 * static_cast<size_t>(centre - half + 1),
                           taps, out + 2 * static_cast<size_t>(done));
            advance();
        }
    }
    at.centre = centre;
    at.frac = frac;
    return done;
}

} // namespace

HRESULT NKCALL NkAudio_Resample2OpenEx(HNKRESAMPLE* handle, int32_t type, int32_t channels, double factor,
                                       uint32_t mode)
{
    if (!handle)
        return E_POINTER;
    *handle = nullptr;
    if (type != NKSAMPLE_F32)
        return E_NOTIMPL;
    tNKRESAMPLER* r = new (std::nothrow) tNKRESAMPLER;
    if (!r)
        return E_OUTOFMEMORY;
    HRESULT hr = Configure(r, channels, factor, mode);
    if (FAILED(hr)) {
        delete r;
        return hr;
    }
    ClearState(r);
    *handle = r;
    return S_OK;
}

HRESULT NKCALL NkAudio_Resample2ResetEx(HNKRESAMPLE r, int32_t type, int32_t channels, double factor, uint32_t mode,
                                        int32_t clear)
{
    if (!r)
        return E_POINTER;
    if (type != NKSAMPLE_F32)
        return E_NOTIMPL;
    bool same = channels == r->channels && factor == r->factor && mode == r->mode;
    if (!same) {
        HRESULT hr = Configure(r, channels, factor, mode);
        if (FAILED(hr))
            return hr;
        clear = 1;
    }
    if (clear)
        ClearState(r);
    return S_OK;
}

int32_t NKCALL NkAudio_Resample2GetDelay(HNKRESAMPLE r)
{
    return r ? r->half : 0;
}

int32_t NKCALL NkAudio_Resample2GetPeriod(HNKRESAMPLE r)
{
    return r && r->exact ? static_cast<int32_t>(r->den) : 0;
}

int32_t NKCALL NkAudio_Resample2GetSrcFromDst(HNKRESAMPLE r, int32_t outputFrames)
{
    if (!r || outputFrames <= 0)
        return 0;
    // The centre of the last output frame asked for: centre + (n - 1) x step.
    uint64_t n = static_cast<uint64_t>(outputFrames - 1);
    uint64_t fracSum = r->frac + n * r->stepFrac;
    int64_t last = r->centre + static_cast<int64_t>(n * r->stepWhole + fracSum / r->den);
    int64_t need = last + r->half + 1 - r->held;
    return need > 0 ? static_cast<int32_t>(need) : 0;
}

HRESULT NKCALL NkAudio_Resample2Process(HNKRESAMPLE r, void* output, int32_t outputFrames, int32_t* produced,
                                        const void* input, int32_t inputFrames, int32_t* consumed)
{
    if (produced)
        *produced = 0;
    if (consumed)
        *consumed = 0;
    if (!r || outputFrames < 0 || inputFrames < 0 || (inputFrames && !input) || (outputFrames && !output))
        return E_INVALIDARG;
    const int32_t ch = r->channels;
    Compact(r);
    if (inputFrames) {
        size_t need = static_cast<size_t>(r->held + inputFrames) * ch;
        if (r->history.size() < need) {
            try {
                r->history.resize(need + static_cast<size_t>(r->taps) * ch);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        memcpy(r->history.data() + static_cast<size_t>(r->held) * ch, input, static_cast<size_t>(inputFrames) * ch * 4);
        r->held += inputFrames;
    }
    if (consumed)
        *consumed = inputFrames;

    float* out = static_cast<float*>(output);
    const int32_t taps = r->taps;
    // The scalar loops are the reference the vector ones are tested against.
    const bool vectors = (NkGetCPUSupport(0) & NKCPU_SSE2) != 0;
    int32_t done = 0;
    tCURSOR at(r);
    const int64_t last = static_cast<int64_t>(r->held) - r->half;   // centres before it have every tap
    const float* history = r->history.data();
    const int32_t half = r->half;
    if (vectors && r->exact && (ch == 1 || ch == 2) && at.centre < 0x3FFFFFFF && last < 0x3FFFFFFF)
        done = ProcessExact(r, history, out, outputFrames, static_cast<int32_t>(last), at);
    while (vectors && ch == 1 && done < outputFrames && at.centre < last) {
        const float* h0 = RowFor(r, at.frac, 0);
        const float* x0 = history + static_cast<size_t>(at.centre - half + 1);
        at.Advance();
        if (done + 1 < outputFrames && at.centre < last) {
            const float* h1 = RowFor(r, at.frac, 1);
            const float* x1 = history + static_cast<size_t>(at.centre - half + 1);
            at.Advance();
            DotMono2(h0, x0, h1, x1, taps, out + done);
            done += 2;
        } else {
            out[done++] = DotMono(h0, x0, taps);
        }
    }
    while (done < outputFrames && at.centre < last) {
        const float* h = RowFor(r, at.frac, 0);
        const float* x = history + static_cast<size_t>(at.centre - half + 1) * ch;
        float* o = out + static_cast<size_t>(done) * ch;
        if (vectors && ch == 2) {
            DotStereo(h, x, taps, o);
        } else if (ch == 2) {
            float a0 = 0, a1 = 0, b0 = 0, b1 = 0;
            int32_t j = 0;
            for (; j + 1 < taps; j += 2) {
                a0 += h[j] * x[2 * j];
                a1 += h[j] * x[2 * j + 1];
                b0 += h[j + 1] * x[2 * j + 2];
                b1 += h[j + 1] * x[2 * j + 3];
            }
            o[0] = a0 + b0;
            o[1] = a1 + b1;
        } else if (ch == 1) {
            float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            int32_t j = 0;
            for (; j + 3 < taps; j += 4) {
                a0 += h[j] * x[j];
                a1 += h[j + 1] * x[j + 1];
                a2 += h[j + 2] * x[j + 2];
                a3 += h[j + 3] * x[j + 3];
            }
            for (; j < taps; ++j)
                a0 += h[j] * x[j];
            o[0] = (a0 + a1) + (a2 + a3);
        } else {
            for (int32_t c = 0; c < ch; ++c) {
                float a = 0;
                for (int32_t j = 0; j < taps; ++j)
                    a += h[j] * x[static_cast<size_t>(j) * ch + c];
                o[c] = a;
            }
        }
        at.Advance();
        ++done;
    }
    r->centre = at.centre;
    r->frac = at.frac;
    if (produced)
        *produced = done;
    return S_OK;
}

void NKCALL NkAudio_Resample2Close(HNKRESAMPLE r)
{
    delete r;
}
