#include "model/mask_raster.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <float.h>
#include <new>
#include <utility>
#include <emmintrin.h>

#include <atomic>
#include <mutex>

#include "framework/parallel.h"
#include "include/thread_slot.h"
#include "nksync.h"

namespace {

constexpr double kNone = -DBL_MAX;
constexpr int kSub = 16;

// Round to nearest, ties to even: the conversion follows the rounding mode the mask code sets.
inline double RoundEven(double v) { return static_cast<double>(_mm_cvtsd_si32(_mm_set_sd(v))); }
inline uint8_t ToByte(double v) { return static_cast<uint8_t>(_mm_cvtsd_si32(_mm_set_sd(std::clamp(v, 0.0, 255.0)))); }
inline double RoundAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

tMASKXY Lerp(const tMASKXY& a, const tMASKXY& b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

void SetupSegment(tMASKSEGMENT* s)
{
    const tMASKXY* p = s->p;
    s->straight = std::fabs(p[0].x - p[1].x) < 1e-6 && std::fabs(p[0].y - p[1].y) < 1e-6 &&
                  std::fabs(p[2].x - p[3].x) < 1e-6 && std::fabs(p[2].y - p[3].y) < 1e-6;
    if (s->straight) {
        s->a = {0, 0};
        s->b = {0, 0};
        s->c = {p[3].x - p[0].x, p[3].y - p[0].y};
        return;
    }
    s->a = {p[3].x - 3 * p[2].x + 3 * p[1].x - p[0].x, p[3].y - 3 * p[2].y + 3 * p[1].y - p[0].y};
    s->b = {3 * p[2].x - 6 * p[1].x + 3 * p[0].x, 3 * p[2].y - 6 * p[1].y + 3 * p[0].y};
    s->c = {3 * p[1].x - 3 * p[0].x, 3 * p[1].y - 3 * p[0].y};
}

// Roots in (0, 1) of the y derivative, ascending.
int DerivativeRoots(const tMASKSEGMENT& s, double roots[2])
{
    const double A = s.a.y, B = s.b.y, K = s.c.y;
    int n = 0;
    auto keep = [&](double t) {
        if (t > 0.0 && t < 1.0)
            roots[n++] = t;
    };
    if (A != 0.0 && K != 0.0) {
        const double disc = B * B - 3 * A * K;
        if (disc > 0) {
            const double r = std::sqrt(disc);
            double t1 = (-B - r) / (3 * A), t2 = (-B + r) / (3 * A);
            if (t1 > t2)
                std::swap(t1, t2);
            keep(t1);
            keep(t2);
        }
    } else if (A != 0.0) {
        if (B != 0.0)
            keep(-2 * B / (3 * A));
    } else if (B != 0.0 && K != 0.0) {
        keep(-K / (2 * B));
    }
    return n;
}

void Split(const tMASKXY in[4], double t, tMASKXY first[4], tMASKXY second[4])
{
    const tMASKXY q0 = Lerp(in[0], in[1], t), q1 = Lerp(in[1], in[2], t), q2 = Lerp(in[2], in[3], t);
    const tMASKXY r0 = Lerp(q0, q1, t), r1 = Lerp(q1, q2, t);
    const tMASKXY s = Lerp(r0, r1, t);
    const tMASKXY a[4] = {in[0], q0, r0, s}, b[4] = {s, r1, q2, in[3]};
    std::memcpy(first, a, sizeof a);
    std::memcpy(second, b, sizeof b);
}

void AddEdge(CMaskRaster* r, const tMASKXY p[4])
{
    tMASKEDGE e = {};
    if (p[0].y > p[3].y) {
        for (int i = 0; i < 4; ++i)
            e.seg.p[i] = p[3 - i];
        e.direction = 1;
    } else {
        std::memcpy(e.seg.p, p, sizeof e.seg.p);
    }
    SetupSegment(&e.seg);
    MaskSolver_Setup(&e.solver, e.seg.a.y, e.seg.b.y, e.seg.c.y, e.seg.p[0].y);
    e.left = std::min({e.seg.p[0].x, e.seg.p[1].x, e.seg.p[2].x, e.seg.p[3].x});
    e.right = std::max({e.seg.p[0].x, e.seg.p[1].x, e.seg.p[2].x, e.seg.p[3].x});
    e.top = e.seg.p[0].y;
    e.bottom = e.seg.p[3].y;
    r->edges.push_back(e);
}

void BuildRuns(CMaskRaster* r)
{
    r->runs.clear();
    const int32_t n = static_cast<int32_t>(r->edges.size());
    for (int32_t i = 0; i < n;) {
        int32_t j = i;
        while (j + 1 < n && r->edges[j + 1].direction == r->edges[i].direction)
            ++j;
        tMASKRUN run = {i, j, DBL_MAX, r->edges[i].top, -DBL_MAX, r->edges[j].bottom, -1};
        for (int32_t k = i; k <= j; ++k) {
            run.left = std::min(run.left, r->edges[k].left);
            run.right = std::max(run.right, r->edges[k].right);
        }
        r->runs.push_back(run);
        i = j + 1;
    }
    std::stable_sort(r->runs.begin(), r->runs.end(), [](const tMASKRUN& a, const tMASKRUN& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
}

void Sample(CMaskRaster* r, tMASKRUN* run, int antiAlias, double y, tMASKCROSSING* c)
{
    c->antiAlias = antiAlias;
    c->count = 0;
    c->minX = DBL_MAX;
    c->maxX = -DBL_MAX;
    c->top = y;
    c->bottom = y + 1;
    const int bands = antiAlias ? kSub : 1;
    const double h = 1.0 / bands;
    for (int j = 0; j < bands; ++j) {
        const double x = MaskRun_XAt(r, run, y + j * h, y + (j + 1) * h);
        c->x[j] = x;
        if (x != kNone) {
            ++c->count;
            c->minX = std::min(c->minX, x);
            c->maxX = std::max(c->maxX, x);
        }
    }
    for (int j = bands; j < kSub; ++j)
        c->x[j] = kNone;
}

void FillSpans(std::vector<tMASKCROSSING>& list, uint8_t* row, int32_t width)
{
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        const double x0 = RoundAway(list[i].x[0]), x1 = RoundAway(list[i + 1].x[0]);
        if (x0 >= width)
            break;
        const int32_t a = static_cast<int32_t>(std::max(x0, 0.0));
        const int32_t b = static_cast<int32_t>(std::min(x1, static_cast<double>(width)));
        if (b > a)
            std::memset(row + a, 255, b - a);
    }
}

void FillSpansAA(std::vector<tMASKCROSSING>& list, uint8_t* row, int32_t width)
{
    const double c = 255.0 / kSub;
    const int w = static_cast<int>(RoundAway(c));
    bool fast = true;
    for (size_t i = 0; i < list.size() && fast; ++i) {
        if (list[i].count != kSub)
            fast = false;
        if (i > 0 && list[i].minX < list[i - 1].maxX)
            fast = false;
    }
    if (fast) {
        for (size_t i = 0; i + 1 < list.size(); i += 2) {
            const tMASKCROSSING& L = list[i];
            const tMASKCROSSING& R = list[i + 1];
            const double pf = std::max(std::floor(L.minX), 0.0);
            if (pf >= width)
                break;
            const int32_t p = static_cast<int32_t>(pf);
            const int32_t n = static_cast<int32_t>(std::min(std::ceil(R.maxX), static_cast<double>(width)));
            const int32_t h = std::clamp(static_cast<int32_t>(std::ceil(L.maxX)), p, std::max(p, n));
            const int32_t m = std::clamp(static_cast<int32_t>(std::floor(R.minX)), h, std::max(h, n));
            for (int32_t x = p; x < h; ++x) {
                double sum = 0;
                for (int j = 0; j < kSub; ++j)
                    if (x + 1 > L.x[j])
                        sum += std::min(x + 1.0, R.x[j]) - std::max(static_cast<double>(x), L.x[j]);
                row[x] = ToByte(c * sum);
            }
            if (m > h)
                std::memset(row + h, 255, m - h);
            for (int32_t x = std::max(m, h); x < n; ++x) {
                double sum = 0;
                for (int j = 0; j < kSub; ++j)
                    if (x < R.x[j])
                        sum += std::min(R.x[j], x + 1.0) - std::max(static_cast<double>(x), L.x[j]);
                row[x] = ToByte(c * sum);
            }
        }
        return;
    }
    std::vector<const tMASKCROSSING*> order(list.size());
    for (int j = 0; j < kSub; ++j) {
        for (size_t i = 0; i < list.size(); ++i)
            order[i] = &list[i];
        std::stable_sort(order.begin(), order.end(), [j](const tMASKCROSSING* a, const tMASKCROSSING* b) {
            const bool ha = a->x[j] != kNone, hb = b->x[j] != kNone;
            if (ha != hb)
                return ha;
            return ha && a->x[j] < b->x[j];
        });
        for (size_t i = 0; i + 1 < order.size(); i += 2) {
            const double lx = order[i]->x[j], rx = order[i + 1]->x[j];
            if (lx == kNone || rx == kNone)
                break;
            if (std::floor(lx) >= width)
                break;
            const int32_t l = static_cast<int32_t>(std::max(std::floor(lx), 0.0));
            const int32_t e = std::max(static_cast<int32_t>(std::ceil(lx)), l);
            const int32_t n = static_cast<int32_t>(std::min(std::ceil(rx), static_cast<double>(width)));
            const int32_t o = std::min(static_cast<int32_t>(std::floor(rx)), n);
            for (int32_t x = l; x < e && x < width; ++x)
                row[x] = ToByte(row[x] + c * (std::min(x + 1.0, rx) - lx));
            for (int32_t x = e; x < o; ++x)
                row[x] = static_cast<uint8_t>(std::min(row[x] + w, 255));
            for (int32_t x = std::max(o, e); x < n; ++x)
                row[x] = ToByte(row[x] + c * (rx - std::max(static_cast<double>(x), lx)));
        }
    }
}

const uint8_t kOut[128] = {
    0,   1,   3,   6,   9,   12,  16,  20,  24,  29,  33,  38,  42,  47,  52,  56,  61,  66,  71,  75,  80,  84,
    89,  93,  98,  102, 106, 111, 115, 119, 123, 127, 130, 134, 138, 141, 145, 148, 151, 155, 158, 161, 164, 167,
    170, 172, 175, 178, 180, 183, 185, 188, 190, 192, 194, 196, 198, 201, 202, 204, 206, 208, 210, 211, 213, 214,
    216, 217, 219, 220, 222, 223, 224, 225, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 236, 237, 238, 239,
    239, 240, 241, 242, 242, 243, 243, 244, 245, 245, 246, 246, 247, 247, 247, 248, 248, 249, 249, 249, 250, 250,
    250, 251, 251, 251, 252, 252, 252, 252, 253, 253, 253, 253, 253, 254, 254, 254, 254, 254};

struct tFEATHERTABLES {
    uint8_t in[256], out[256];
    tFEATHERTABLES()
    {
        for (int i = 0; i < 128; ++i) {
            out[i] = kOut[i];
            out[128 + i] = 255;
            in[i] = 0;
            in[128 + i] = static_cast<uint8_t>(255 - kOut[127 - i]);
        }
    }
};
const tFEATHERTABLES g_tables;

// Two neighbouring samples as doubles.
inline __m128d PairAt(const float* p)
{
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// v, or 0 where |v| is not above 1e-15 (NaN included).
inline __m128d DropTiny(__m128d v)
{
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
    return _mm_and_pd(v, _mm_cmpgt_pd(magnitude, _mm_set1_pd(1e-15)));
}

// One step of the recurrence over count lines: out = k0 x0 + k1 x1 + k2 x2 + k3 x3 - d1 y1 - d2 y2
// - d3 y3 - d4 y4, summed in that order (two lines at a time, the same sums as one at a time).
void FilterStep(const double k[4], const double d[5], int32_t count, const float* x0, const float* x1,
                const float* x2, const float* x3, const double* y1, const double* y2, const double* y3,
                const double* y4, double* out)
{
    const __m128d k0 = _mm_set1_pd(k[0]), k1 = _mm_set1_pd(k[1]), k2 = _mm_set1_pd(k[2]), k3 = _mm_set1_pd(k[3]);
    const __m128d d1 = _mm_set1_pd(d[1]), d2 = _mm_set1_pd(d[2]), d3 = _mm_set1_pd(d[3]), d4 = _mm_set1_pd(d[4]);
    int32_t c = 0;
    for (; c + 2 <= count; c += 2) {
        __m128d v = _mm_add_pd(_mm_mul_pd(k0, PairAt(x0 + c)), _mm_mul_pd(k1, PairAt(x1 + c)));
        v = _mm_add_pd(v, _mm_mul_pd(k2, PairAt(x2 + c)));
        v = _mm_add_pd(v, _mm_mul_pd(k3, PairAt(x3 + c)));
        v = _mm_sub_pd(v, _mm_mul_pd(d1, _mm_loadu_pd(y1 + c)));
        v = _mm_sub_pd(v, _mm_mul_pd(d2, _mm_loadu_pd(y2 + c)));
        v = _mm_sub_pd(v, _mm_mul_pd(d3, _mm_loadu_pd(y3 + c)));
        v = _mm_sub_pd(v, _mm_mul_pd(d4, _mm_loadu_pd(y4 + c)));
        _mm_storeu_pd(out + c, DropTiny(v));
    }
    for (; c < count; ++c) {
        const double v = k[0] * x0[c] + k[1] * x1[c] + k[2] * x2[c] + k[3] * x3[c] - d[1] * y1[c] - d[2] * y2[c] -
                         d[3] * y3[c] - d[4] * y4[c];
        out[c] = std::fabs(v) > 1e-15 ? v : 0.0;
    }
}

// FilterStep where every input sample is nought: the same sums without their nought terms (their
// total is nought, and nought less a product is that product negated).
void FilterTail(const double d[5], int32_t count, const double* y1, const double* y2, const double* y3,
                const double* y4, double* out)
{
    const __m128d d1 = _mm_set1_pd(d[1]), d2 = _mm_set1_pd(d[2]), d3 = _mm_set1_pd(d[3]), d4 = _mm_set1_pd(d[4]);
    int32_t c = 0;
    for (; c + 2 <= count; c += 2) {
        __m128d v = _mm_sub_pd(_mm_setzero_pd(), _mm_mul_pd(d1, _mm_loadu_pd(y1 + c)));
        v = _mm_sub_pd(v, _mm_mul_pd(d2, _mm_loadu_pd(y2 + c)));
        v = _mm_sub_pd(v, _mm_mul_pd(d3, _mm_loadu_pd(y3 + c)));
        v = _mm_sub_pd(v, _mm_mul_pd(d4, _mm_loadu_pd(y4 + c)));
        _mm_storeu_pd(out + c, DropTiny(v));
    }
    for (; c < count; ++c) {
        const double v = 0.0 - d[1] * y1[c] - d[2] * y2[c] - d[3] * y3[c] - d[4] * y4[c];
        out[c] = std::fabs(v) > 1e-15 ? v : 0.0;
    }
}

// dst[k] = ToByte(c[k] + a[k]), through table when there is one; four at a time.
void SumsToBytes(const double* c, const double* a, int32_t count, const uint8_t* table, uint8_t* dst)
{
    const __m128d zero = _mm_setzero_pd(), full = _mm_set1_pd(255.0);
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128d v0 = _mm_add_pd(_mm_loadu_pd(c + k), _mm_loadu_pd(a + k));
        const __m128d v1 = _mm_add_pd(_mm_loadu_pd(c + k + 2), _mm_loadu_pd(a + k + 2));
        const __m128i i0 = _mm_cvtpd_epi32(_mm_max_pd(_mm_min_pd(v0, full), zero));
        const __m128i i1 = _mm_cvtpd_epi32(_mm_max_pd(_mm_min_pd(v1, full), zero));
        __m128i q = _mm_unpacklo_epi64(i0, i1);
        q = _mm_packs_epi32(q, q);
        q = _mm_packus_epi16(q, q);
        const uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(q));
        if (table) {
            dst[k] = table[four & 0xFF];
            dst[k + 1] = table[(four >> 8) & 0xFF];
            dst[k + 2] = table[(four >> 16) & 0xFF];
            dst[k + 3] = table[four >> 24];
        } else {
            std::memcpy(dst + k, &four, 4);
        }
    }
    for (; k < count; ++k) {
        const uint8_t v = ToByte(c[k] + a[k]);
        dst[k] = table ? table[v] : v;
    }
}

// Whether every one of count outputs is zero.
bool AllZero(const double* p, int32_t count)
{
    __m128d any = _mm_setzero_pd();
    int32_t c = 0;
    for (; c + 2 <= count; c += 2)
        any = _mm_or_pd(any, _mm_cmpneq_pd(_mm_loadu_pd(p + c), _mm_setzero_pd()));
    bool zero = _mm_movemask_pd(any) == 0;
    for (; c < count; ++c)
        zero = zero && p[c] == 0.0;
    return zero;
}

void ZeroLines(double* p, int32_t count, int32_t from, int32_t to)
{
    if (to > from)
        std::memset(p + static_cast<ptrdiff_t>(from) * count, 0, sizeof(double) * count * (to - from));
}

// Where the n bytes at p are not nought: [*lo, *hi), empty when all are.
void NonZeroSpan(const uint8_t* p, int32_t n, int32_t* lo, int32_t* hi)
{
    int32_t a = 0, b = n;
    const __m128i zero = _mm_setzero_si128();
    auto blank = [&](int32_t i) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero)) ==
               0xFFFF;
    };
    while (a + 16 <= n && blank(a))
        a += 16;
    while (a < n && !p[a])
        ++a;
    while (b - 16 >= a && blank(b - 16))
        b -= 16;
    while (b > a && !p[b - 1])
        --b;
    *lo = a;
    *hi = b;
}

// Lines are filtered in strips this many wide, side by side: every step of a strip is one cache
// line of floats, and its sums are independent of each other.
constexpr int32_t kStrip = 32;
// Anti-causal outputs kept: the four the next step reads and the four samples handed on at once.
constexpr int32_t kRing = 16;

// A strip's samples where there are none: every line nought.
const float kNoughtSamples[kStrip] = {};
const double kNoughtSums[kStrip] = {};

// The recursive filter over count lines of n samples each: line(i) gives sample i of the count
// lines side by side, and they are nought outside [lo, hi) (line(i) need not be asked there).
// The causal outputs go to yc (count a sample); the anti-causal ones live in ring (kRing samples
// of count) only until they are handed on. Both are nought outside [*first, *end): a sum of zeros
// stays zero, so the filter starts where the samples do and stops once its last four outputs are
// nought. Each line starts and ends as if its edge sample went on for ever.
//
// emit(i0, i1, causal, anti) gets the samples of [*first, *end) from the last down, in groups of
// at most four that never cross a multiple of four: causal(i) and anti(i) give sample i's two
// outputs of the count lines.
//
// Only the outputs of [low, high) are wanted: the filter need not go on outside.
template <class LINE, class EMIT>
void FilterLines(const tMASKGAUSS& g, int32_t n, int32_t count, const LINE& line, int32_t lo, int32_t hi, double* yc,
                 double* ring, const EMIT& emit, int32_t low, int32_t high, int32_t* first, int32_t* end)
{
    *first = *end = 0;
    if (lo >= hi)
        return;
    auto x = [&](int32_t i) { return i >= lo && i < hi ? line(i) : kNoughtSamples; };
    const double causal[4] = {g.n[0], g.n[1], g.n[2], g.n[3]};
    const double anti[4] = {g.m[1], g.m[2], g.m[3], g.m[4]};
    // Causal: nought before lo (the edge sample too when lo > 0).
    const int32_t cFirst = lo >= 4 ? lo : 0;
    ZeroLines(yc, count, std::max(0, cFirst - 4), cFirst);
    int32_t cEnd = std::min(n, std::max(high, cFirst)), zeros = 0;
    for (int32_t i = cFirst; i < cEnd; ++i) {
        double* out = yc + static_cast<ptrdiff_t>(i) * count;
        if (i >= 4) {
            if (i - 3 >= hi)
                FilterTail(g.d, count, out - count, out - 2 * count, out - 3 * count, out - 4 * count, out);
            else
                FilterStep(causal, g.d, count, x(i), x(i - 1), x(i - 2), x(i - 3), out - count, out - 2 * count,
                           out - 3 * count, out - 4 * count, out);
        } else {
            for (int32_t c = 0; c < count; ++c) {
                const double edge = x(0)[c];
                double v = 0;
                for (int k = 0; k < 5; ++k) {
                    const int32_t j = i - k;
                    if (j < 0)
                        v += edge * (g.n[k] - g.bc[k]);
                    else
                        v += g.n[k] * x(j)[c] - (k ? g.d[k] * yc[static_cast<ptrdiff_t>(j) * count + c] : 0.0);
                }
                out[c] = std::fabs(v) > 1e-15 ? v : 0.0;
            }
        }
        if (i - 3 >= hi) {
            zeros = AllZero(out, count) ? zeros + 1 : 0;
            if (zeros == 4) {
                cEnd = i - 3;
                break;
            }
        }
    }
    // Anti-causal: nought from hi on (the edge sample too when hi < n).
    const int32_t aEnd = hi + 4 <= n ? hi : n;
    const int32_t last = std::max(cEnd, aEnd);
    auto at = [&](int32_t i) { return ring + static_cast<ptrdiff_t>(i & (kRing - 1)) * count; };
    int32_t aFirst = std::clamp(low, 0, aEnd), aLow = aEnd;   // outputs known from aLow on, nought below aFirst
    auto causalAt = [&](int32_t i) { return i >= cFirst && i < cEnd ? yc + static_cast<ptrdiff_t>(i) * count : kNoughtSums; };
    auto antiAt = [&](int32_t i) { return i >= aFirst && i >= aLow && i < aEnd ? at(i) : kNoughtSums; };
    // The groups wholly past the anti-causal outputs, then each as its lowest sample is made.
    int32_t next = last;   // samples from next on handed on
    auto emitDownTo = [&](int32_t to, int32_t floor) {
        while (next > to) {
            const int32_t i0 = std::max((next - 1) & ~3, floor);
            emit(i0, next, causalAt, antiAt);
            next = i0;
        }
    };
    emitDownTo(std::max((aEnd + 3) & ~3, 0), 0);
    for (int32_t i = aEnd; i < std::min(n, aEnd + 4); ++i)
        ZeroLines(at(i), count, 0, 1);
    zeros = 0;
    for (int32_t i = aEnd - 1; i >= aFirst; --i) {
        double* out = at(i);
        if (i + 4 < n) {
            if (i + 1 >= hi || i + 4 < lo)
                FilterTail(g.d, count, at(i + 1), at(i + 2), at(i + 3), at(i + 4), out);
            else
                FilterStep(anti, g.d, count, x(i + 1), x(i + 2), x(i + 3), x(i + 4), at(i + 1), at(i + 2),
                           at(i + 3), at(i + 4), out);
        } else {
            for (int32_t c = 0; c < count; ++c) {
                const double edge = x(n - 1)[c];
                double v = 0;
                for (int k = 0; k < 5; ++k) {
                    const int32_t j = i + k;
                    if (j >= n)
                        v += edge * (g.m[k] - g.ba[k]);
                    else
                        v += g.m[k] * x(j)[c] - (k ? g.d[k] * at(j)[c] : 0.0);
                }
                out[c] = std::fabs(v) > 1e-15 ? v : 0.0;
            }
        }
        aLow = i;
        if (i + 3 < lo) {
            zeros = AllZero(out, count) ? zeros + 1 : 0;
            if (zeros == 4) {
                aFirst = i + 4;
                break;
            }
        }
        if ((i & 3) == 0)
            emitDownTo(i, 0);
    }
    *first = std::min(cFirst, aFirst);
    *end = last;
    emitDownTo(*first, *first);
}

// How far the filter's outputs reach: past its last sample of at most top in size (or before its
// first, for the anti-causal half), from this distance on every output is below size. From the
// sizes of both halves' responses to one sample.
int32_t FilterReach(const tMASKGAUSS& g, double top, double size)
{
    int32_t reach = 0;
    for (int half = 0; half < 2; ++half) {
        // h[k]: the output k samples on from the sample (the anti-causal one starts a sample on).
        const double* in = half ? g.m + 1 : g.n;
        auto run = [&](const auto& visit) {
            double h[4] = {0, 0, 0, 0};   // h[0] the latest
            for (int32_t k = 0; k < (1 << 20); ++k) {
                double v = k < 4 ? in[k] : 0.0;
                for (int j = 1; j <= 4; ++j)
                    v -= g.d[j] * h[j - 1];
                h[3] = h[2];
                h[2] = h[1];
                h[1] = h[0];
                h[0] = v;
                if (!visit(k, std::fabs(v)))
                    return;
                if (k >= 4 && std::fabs(h[0]) + std::fabs(h[1]) + std::fabs(h[2]) + std::fabs(h[3]) < 1e-30)
                    return;
            }
        };
        double total = 0;
        run([&](int32_t, double v) {
            total += v;
            return true;
        });
    double left = total;   // the sizes from k on
        bool found = false;
        run([&](int32_t k, double v) {
            if (top * left < size) {
                reach = std::max(reach, k + half);
                found = true;
                return false;
            }
            left -= v;
            return true;
        });
        if (!found)
            return INT32_MAX / 4;   // never seen to fall so low: all the way
    }
    return reach;
}

// Four rows of bytes (stride apart), samples [i0, i1), into interleaved lines: sample i of row r
// at out[i * step + r].
void RowsToLines(const uint8_t* rows, int32_t stride, int32_t i0, int32_t i1, float* out, int32_t step)
{
    int32_t i = i0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= i1; i += 4) {
        __m128 v[4];
        for (int r = 0; r < 4; ++r) {
            int32_t four;
            std::memcpy(&four, rows + static_cast<ptrdiff_t>(r) * stride + i, 4);
            const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
            v[r] = _mm_cvtepi32_ps(b);
        }
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        for (int j = 0; j < 4; ++j)
            _mm_storeu_ps(out + static_cast<size_t>(i + j) * step, v[j]);
    }
    for (; i < i1; ++i)
        for (int r = 0; r < 4; ++r)
            out[static_cast<size_t>(i) * step + r] = rows[static_cast<ptrdiff_t>(r) * stride + i];
}

// Results of a row below this size, wherever they lie, give sums below half a level down the
// columns (the filter's gain is about 1): such columns come out nought.
constexpr float kFaint = 1e-3f;

// Four samples of count lines (causal plus anti-causal outputs of each) as floats into rows kStrip
// apart, out at the first sample of the first; whether any is kFaint or more in size.
bool LinesToRows(const double* const causal[4], const double* const anti[4], int32_t count, float* out)
{
    const __m128 size = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), faint = _mm_set1_ps(kFaint);
    __m128 any = _mm_setzero_ps();
    for (int32_t c = 0; c < count; c += 4) {
        __m128 v[4];
        for (int j = 0; j < 4; ++j) {
            const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(_mm_loadu_pd(causal[j] + c), _mm_loadu_pd(anti[j] + c)));
            const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(_mm_loadu_pd(causal[j] + c + 2), _mm_loadu_pd(anti[j] + c + 2)));
            v[j] = _mm_movelh_ps(lo, hi);
            any = _mm_or_ps(any, _mm_cmpge_ps(_mm_and_ps(v[j], size), faint));
        }
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        for (int r = 0; r < 4; ++r)
            _mm_storeu_ps(out + static_cast<size_t>(c + r) * kStrip, v[r]);
    }
    return _mm_movemask_ps(any) != 0;
}

// One thread's working lines: a strip's samples, its causal outputs and the last anti-causal
// ones. Kept by the thread for the next mask (a few hundred kilobytes a thread, for the largest
// frame seen).
// Each is written before it is read, so none is set when made.
struct tFEATHERLINES {
    std::unique_ptr<float[]> in;
    std::unique_ptr<double[]> causal, ring;
    size_t inCells = 0, causalCells = 0;
    bool Make(int32_t n, bool input)
    {
        const size_t cells = static_cast<size_t>(n) * kStrip;
        try {
            if (input && inCells < cells) {
                in.reset(new float[cells]);
                inCells = cells;
            }
            if (causalCells < cells) {
                causal.reset(new double[cells]);
                causalCells = cells;
            }
            if (!ring)
                ring.reset(new double[static_cast<size_t>(kRing) * kStrip]);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
};
CThreadSlot<tFEATHERLINES> g_Lines;   // per thread: the slices feather at once

// The feather's frame of row results, kept from one mask to the next (the largest one below the
// cap): a frame-sized allocation costs as much as the filter.
const size_t kSpareCap = 16u << 20;
CSrwLock g_spareLock;
tMASKFLOATS g_spare;

void TakeSpare(tMASKFLOATS* buffer, size_t cells)
{
    std::lock_guard<CSrwLock> lock(g_spareLock);
    if (g_spare.size >= cells && g_spare.size > buffer->size)
        buffer->swap(g_spare);
}

void GiveSpare(tMASKFLOATS* buffer)
{
    if (buffer->size > kSpareCap)
        return;
    std::lock_guard<CSrwLock> lock(g_spareLock);
    if (buffer->size > g_spare.size)
        buffer->swap(g_spare);
}

// What a render draws in the feather's own bands: rows(y0, y1) draws those rows (in order, within
// a band), and the coverage it draws lies in columns [left, right).
struct tFEATHERDRAW {
    std::function<void(int32_t, int32_t)> rows;
    int32_t left, right;
};

// The feather of MaskRaster_Feather; with draw, each strip of rows is drawn first by the band
// that filters it.
NKRESULT FeatherCoverage(CMaskRaster* r, const tMASKSIZE& size, uint8_t* coverage, int32_t stride, int32_t type,
                         const tMASKXY& radii, const tFEATHERDRAW* draw);

}  // namespace

CFpuRoundNearest::CFpuRoundNearest() : m_saved(_controlfp(0, 0)) { _controlfp(_RC_NEAR, _MCW_RC); }
CFpuRoundNearest::~CFpuRoundNearest() { _controlfp(m_saved, _MCW_RC); }

void MaskSolver_Setup(tMASKSOLVER* s, double a, double b, double c, double d)
{
    auto small = [](double v) { return std::fabs(v) < 1e-6 ? 0.0 : v; };
    *s = {};
    s->a = small(a);
    s->b = small(b);
    s->c = small(c);
    s->d = d;
    if (s->a != 0.0) {
        s->form = 1;
        s->v = 3 * s->a * s->c - s->b * s->b;
        s->u = 4.5 * s->a * s->b * s->c - s->b * s->b * s->b - 13.5 * s->a * s->a * s->d;
        s->w = 13.5 * s->a * s->a;
        s->bp = s->b;
        s->k = 3 * std::fabs(s->a);
        if (s->a < 0) {
            s->u = -s->u;
            s->w = -s->w;
            s->bp = -s->bp;
        }
        // The same for every y: worked out once.
        s->v3 = s->v * s->v * s->v;
        s->rootV = s->v < 0 ? std::sqrt(-s->v) : 0.0;
        s->rootV3 = s->v3 < 0 ? std::sqrt(-s->v * s->v * s->v) : 0.0;
    } else if (s->b != 0.0) {
        s->form = 2;
    } else if (s->c != 0.0) {
        s->form = 3;
    }
}

bool MaskSolver_Solve(const tMASKSOLVER& s, double Y, double* out)
{
    double roots[3];
    int n = 0;
    switch (s.form) {
    case 1: {
        const double q = s.u + s.w * Y;
        auto t = [&](double sv) { return (sv - s.bp) / s.k; };
        if (std::fabs(s.v) < 1e-6) {
            roots[n++] = std::fabs(q) < 1e-6 ? -s.bp / s.k : t(std::cbrt(2 * q));
        } else {
            const double D = q * q + s.v3;
            if (s.v > 0 || D > 0) {
                const double R = std::cbrt(q + std::sqrt(D));
                roots[n++] = t(R != 0.0 ? R - s.v / R : 0.0);
            } else if (std::fabs(D) < 1e-12) {
                const double r = s.rootV;
                if (q >= 0) {
                    roots[n++] = t(2 * r);
                    roots[n++] = t(-r);
                } else {
                    roots[n++] = t(-2 * r);
                    roots[n++] = t(r);
                }
            } else {
                const double r = s.rootV;
                const double phi = std::acos(std::clamp(q / s.rootV3, -1.0, 1.0));
                const double alpha = std::cos(phi / 3);
                const double beta = std::sqrt(std::max(0.0, 3 - 3 * alpha * alpha));
                roots[n++] = t(-r * (alpha + beta));
                roots[n++] = t(-r * (alpha - beta));
                roots[n++] = t(2 * r * alpha);
            }
        }
        break;
    }
    case 2: {
        const double disc = s.c * s.c - 4 * s.b * (s.d - Y);
        if (std::fabs(disc) < 1e-6) {
            roots[n++] = -s.c / (2 * s.b);
        } else if (disc > 0) {
            const double r = std::sqrt(disc);
            double t1 = (-s.c - r) / (2 * s.b), t2 = (-s.c + r) / (2 * s.b);
            if (t1 > t2)
                std::swap(t1, t2);
            roots[n++] = t1;
            roots[n++] = t2;
        }
        break;
    }
    case 3:
        roots[n++] = (Y - s.d) / s.c;
        break;
    default:
        break;
    }
    for (int i = 0; i < n; ++i) {
        const double t = roots[i];
        if (std::fabs(t) < 1e-6) {
            *out = 0.0;
            return true;
        }
        if (std::fabs(t - 1.0) < 1e-6) {
            *out = 1.0;
            return true;
        }
        if (t > 0.0 && t < 1.0) {
            *out = t;
            return true;
        }
    }
    return false;
}

double MaskRun_XAt(CMaskRaster* r, tMASKRUN* run, double y0, double y1)
{
    const double m = (y0 + y1) / 2;
    if (m < run->top)
        return y1 > run->top ? r->edges[run->first].seg.p[0].x : kNone;
    if (m > run->bottom)
        return y0 < run->bottom ? r->edges[run->last].seg.p[3].x : kNone;
    int32_t i = run->cursor >= 0 && !(m > r->edges[run->cursor].bottom) ? run->cursor : run->first;
    while (m > r->edges[i].bottom && i < run->last)
        ++i;
    run->cursor = i;
    const tMASKEDGE& e = r->edges[i];
    const tMASKXY& p0 = e.seg.p[0];
    const tMASKXY& p3 = e.seg.p[3];
    if (m - p0.y < 0.001)
        return p0.x;
    if (p3.y - m < 0.001)
        return p3.x;
    if (p0.y < m && m < p3.y) {
        double t;
        if (!MaskSolver_Solve(e.solver, m, &t))
            return kNone;
        return ((e.seg.a.x * t + e.seg.b.x) * t + e.seg.c.x) * t + p0.x;
    }
    return kNone;
}

void MaskRaster_Init(CMaskRaster* r)
{
    MaskRaster_Free(r);
}

void MaskRaster_Free(CMaskRaster* r)
{
    std::vector<tMASKEDGE>().swap(r->edges);
    std::vector<tMASKRUN>().swap(r->runs);
    GiveSpare(&r->feather);
    r->feather = {};
    r->bounds.SetEmpty();
}

NKRESULT MaskRaster_Reserve(CMaskRaster* r, const tMASKSIZE* size, int32_t points, int feather)
{
    try {
        if (points >= 1) {
            const size_t capacity = ((static_cast<size_t>(points) * 3 + 15) / 16) * 16;
            if (r->edges.capacity() < capacity)
                r->edges.reserve(capacity);
            if (r->runs.capacity() < capacity)
                r->runs.reserve(capacity);
        }
        if (feather && size) {
            const size_t cells =
                static_cast<size_t>(size->height) * ((static_cast<size_t>(size->width) + kStrip - 1) / kStrip) * kStrip;
            if (r->feather.size < cells)
                TakeSpare(&r->feather, cells);
            if (r->feather.size < cells) {
                r->feather.cells.reset(new float[cells]);
                r->feather.size = cells;
            }
        }
    } catch (const std::exception&) {
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

NKRESULT MaskRaster_BuildEdges(CMaskRaster* r, CMaskPath* path, const tMASKXY* scale)
{
    r->edges.clear();
    r->runs.clear();
    r->bounds.SetEmpty();
    if (path->points.count < 2)
        return NK_S_FALSE;
    try {
        CMaskPoint* q = MaskPath_FirstPoint(path);
        for (int32_t k = 0; k < path->points.count && q; ++k) {
            CMaskPoint* next = MaskPoint_Next(q);
            if (!next)
                break;
            tMASKXY p[4] = {q->anchor, {q->out.x, q->out.y}, {next->in.x, next->in.y}, next->anchor};
            if (scale)
                for (tMASKXY& v : p) {
                    v.x *= scale->x;
                    v.y *= scale->y;
                }
            tMASKSEGMENT seg = {};
            std::memcpy(seg.p, p, sizeof p);
            SetupSegment(&seg);
            double roots[2];
            const int n = seg.straight ? 0 : DerivativeRoots(seg, roots);
            if (n == 0) {
                AddEdge(r, p);
            } else {
                tMASKXY a[4], rest[4];
                Split(p, roots[0], a, rest);
                a[2].y = a[3].y;       // level at the turn
                rest[1].y = rest[0].y;
                AddEdge(r, a);
                if (n == 2) {
                    tMASKXY b[4], c[4];
                    Split(rest, (roots[1] - roots[0]) / (1 - roots[0]), b, c);
                    b[2].y = b[3].y;
                    c[1].y = c[0].y;
                    AddEdge(r, b);
                    AddEdge(r, c);
                } else {
                    AddEdge(r, rest);
                }
            }
            q = next;
        }
    } catch (const std::exception&) {
        return NK_E_OUTOFMEMORY;
    }
    // No run may wrap round the end of the list.
    const size_t n = r->edges.size();
    for (size_t turns = 0; n > 1 && turns < n && r->edges.front().direction == r->edges.back().direction; ++turns)
        std::rotate(r->edges.begin(), r->edges.begin() + 1, r->edges.end());
    // Reversed groups run from top to bottom too.
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j + 1 < n && r->edges[j + 1].direction == r->edges[i].direction)
            ++j;
        if (r->edges[i].direction == 1)
            std::reverse(r->edges.begin() + i, r->edges.begin() + j + 1);
        i = j + 1;
    }
    for (const tMASKEDGE& e : r->edges) {
        r->bounds.left = std::min(r->bounds.left, e.left);
        r->bounds.right = std::max(r->bounds.right, e.right);
        r->bounds.top = std::min(r->bounds.top, e.top);
        r->bounds.bottom = std::max(r->bounds.bottom, e.bottom);
    }
    BuildRuns(r);
    return NK_S_OK;
}

NKRESULT MaskRaster_Render(CMaskRaster* r, CMaskPath* path, const tMASKSIZE* size, uint8_t* coverage, int32_t stride,
                           const tMASKXY* scale, int antiAlias, int32_t featherType, const tMASKXY* radii,
                           tMASKRECT* written)
{
    if (!path || !size || !coverage)
        return NK_E_INVALIDARG;
    if (written)
        *written = {0, 0, 0, 0};
    if (!MaskPath_IsRenderable(path))
        return NK_S_FALSE;
    CFpuRoundNearest round;
    NKRESULT hr = MaskRaster_Reserve(r, size, path->points.count, featherType != MASKFEATHER_NONE);
    if (NK_FAILED(hr))
        return hr;
    hr = MaskRaster_BuildEdges(r, path, scale);
    if (NK_FAILED(hr))
        return hr;
    tMASKRECT clip = {0, 0, 0, 0};
    if (!r->edges.empty() && r->bounds.left <= r->bounds.right) {
        auto fit = [](double v, int32_t hi) { return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(hi))); };
        clip = {fit(std::floor(r->bounds.left), size->width), fit(std::floor(r->bounds.top), size->height),
                fit(std::ceil(r->bounds.right), size->width), fit(std::ceil(r->bounds.bottom), size->height)};
    }
    // Rows in bands, each with its own copy of the runs (their cursors move down its rows). A
    // feather draws in its own bands, each strip of rows just before it filters them.
    auto draw = [&](int32_t first, int32_t end) {
        std::vector<tMASKRUN> runs(r->runs);
        std::vector<tMASKCROSSING> crossings;
        crossings.reserve(16);
        const int32_t y0 = std::max(first, clip.top), y1 = std::min(end, clip.bottom);
        uint8_t* row = coverage + static_cast<ptrdiff_t>(y0) * stride;
        for (int32_t y = y0; y < y1; ++y, row += stride) {
            const double top = y, below = y + 1.0;
            auto it = runs.begin();
            while (it != runs.end()) {
                if (it->bottom < top) {   // finished for good
                    it = runs.erase(it);
                    continue;
                }
                if (it->top >= below)
                    break;
                tMASKCROSSING c;
                Sample(r, &*it, antiAlias, top, &c);
                if (c.count > 0)
                    crossings.push_back(c);
                ++it;
            }
            if (!crossings.empty()) {
                // By minX, ties kept in order: an insertion sort of the row's few crossings, which
                // takes no buffer from the heap as a stable sort does on every row.
                for (size_t i = 1; i < crossings.size(); ++i)
                    for (size_t j = i; j > 0 && crossings[j].minX < crossings[j - 1].minX; --j)
                        std::swap(crossings[j], crossings[j - 1]);
                if (antiAlias)
                    FillSpansAA(crossings, row, size->width);
                else
                    FillSpans(crossings, row, size->width);
                crossings.clear();
            }
        }
    };
    if (featherType != MASKFEATHER_NONE && radii) {
        const tFEATHERDRAW drawn = {draw, clip.left, clip.right};
        hr = FeatherCoverage(r, *size, coverage, stride, featherType, *radii, &drawn);
        if (NK_FAILED(hr))
            return hr;
        clip = {0, 0, size->width, size->height};
    } else {
        std::atomic<bool> failed{false};
        Parallel_ForBands(clip.bottom - clip.top, size->width, [&](int32_t first, int32_t end) {
            CFpuRoundNearest bandRound;
            try {
                draw(clip.top + first, clip.top + end);
            } catch (const std::exception&) {
                failed = true;
            }
        });
        if (failed)
            return NK_E_OUTOFMEMORY;
    }
    if (written)
        *written = clip;
    return NK_S_OK;
}

void MaskGauss_Coefficients(double radius, tMASKGAUSS* g)
{
    double sigma = radius / std::sqrt(-2.0 * std::log(1.0 / 255.0));
    if (sigma < 0.6)
        sigma = 0.6;
    const double a0 = 1.6803f, a1 = 3.735f, b0 = 1.783f, b1 = 1.723f, c0 = -0.6803f, c1 = -0.2598f;
    const double w0 = 0.6318f, w1 = 1.997f;
    const double norm = 1.0 / (sigma * 2.50662827463);
    const double A0 = a0 * norm, A1 = a1 * norm, C0 = c0 * norm, C1 = c1 * norm;
    const double e0 = std::exp(-b0 / sigma), e1 = std::exp(-b1 / sigma);
    const double cw0 = std::cos(w0 / sigma), sw0 = std::sin(w0 / sigma);
    const double cw1 = std::cos(w1 / sigma), sw1 = std::sin(w1 / sigma);
    *g = {};
    g->n[0] = A0 + C0;
    g->n[1] = e0 * (A1 * sw0 - (A0 + 2 * C0) * cw0) + e1 * (C1 * sw1 - (C0 + 2 * A0) * cw1);
    g->n[2] = 2 * e0 * e1 * ((A0 + C0) * cw0 * cw1 - A1 * cw1 * sw0 - C1 * cw0 * sw1) + A0 * e1 * e1 + C0 * e0 * e0;
    g->n[3] = e0 * e1 * e1 * (A1 * sw0 - A0 * cw0) + e0 * e0 * e1 * (C1 * sw1 - C0 * cw1);
    g->n[4] = 0;
    g->d[0] = 0;
    g->d[1] = -2 * (e0 * cw0 + e1 * cw1);
    g->d[2] = e0 * e0 + e1 * e1 + 4 * cw0 * cw1 * e0 * e1;
    g->d[3] = -2 * (cw0 * e0 * e1 * e1 + cw1 * e0 * e0 * e1);
    g->d[4] = e0 * e0 * e1 * e1;
    g->m[0] = 0;
    for (int i = 1; i < 5; ++i)
        g->m[i] = g->n[i] - g->d[i] * g->n[0];
    double sn = 0, sm = 0, sd = 0;
    for (int i = 0; i < 5; ++i) {
        sn += g->n[i];
        sm += g->m[i];
        sd += g->d[i];
    }
    const bool flat = std::fabs(1 + sd) < 1e-15;
    for (int i = 0; i < 5; ++i) {
        g->bc[i] = g->d[i] * (flat ? 1.0 : sn / (1 + sd));
        g->ba[i] = g->d[i] * (flat ? 1.0 : sm / (1 + sd));
    }
}

const uint8_t* MaskFeather_Table(int32_t type)
{
    return type == MASKFEATHER_IN ? g_tables.in : type == MASKFEATHER_OUT ? g_tables.out : nullptr;
}

NKRESULT MaskRaster_Feather(CMaskRaster* r, const tMASKSIZE& size, uint8_t* coverage, int32_t stride, int32_t type,
                            const tMASKXY& radii)
{
    return FeatherCoverage(r, size, coverage, stride, type, radii, nullptr);
}

namespace {

NKRESULT FeatherCoverage(CMaskRaster* r, const tMASKSIZE& size, uint8_t* coverage, int32_t stride, int32_t type,
                         const tMASKXY& radii, const tFEATHERDRAW* draw)
{
    if (size.width <= 0 || size.height <= 0)
        return NK_S_OK;
    CFpuRoundNearest round;
    NKRESULT hr = MaskRaster_Reserve(r, &size, 0, 1);
    if (NK_FAILED(hr))
        return hr;
    double rx = std::fabs(radii.x), ry = std::fabs(radii.y);
    const uint8_t* table = nullptr;
    if (type == MASKFEATHER_IN || type == MASKFEATHER_OUT) {
        rx *= 2;
        ry *= 2;
        table = MaskFeather_Table(type);
    }
    const int32_t W = size.width, H = size.height;
    tMASKGAUSS gx, gy;
    MaskGauss_Coefficients(rx, &gx);
    MaskGauss_Coefficients(ry, &gy);
    // The rows' results in strips of kStrip columns, each strip's rows one after another: the
    // passes down read their lines in order, kStrip floats a row.
    float* buf = r->feather.data();
    std::atomic<bool> failed{false};
    // Across: strips of rows, each turned into interleaved lines first. Each strip's results are
    // nought outside its span of columns, which the passes down skip.
    const int32_t rowStrips = (H + kStrip - 1) / kStrip;
    const int32_t columnStrips = (W + kStrip - 1) / kStrip;
    // Of each strip of rows: the columns of its coverage, of its results and of its results that
    // are not faint ([lo, hi), [from, to) and [loud, quiet), each empty when there are none).
    struct tROWSPANS {
        int32_t lo, hi, from, to, loud, quiet;
    };
    std::vector<tROWSPANS> spans;
    try {
        spans.resize(rowStrips);
    } catch (const std::exception&) {
        return NK_E_OUTOFMEMORY;
    }
    // Each strip's columns of coverage. The results that are not faint lie near the coverage, and
    // only the strips of columns it reaches are filtered: the rows are filtered within [low, high).
    auto strip = [&](int32_t s) {
        const int32_t y0 = s * kStrip, count = std::min(kStrip, H - y0);
        int32_t lo = W, hi = 0;
        for (int32_t c = 0; c < count; ++c) {
            int32_t a, b;
            NonZeroSpan(coverage + static_cast<ptrdiff_t>(y0 + c) * stride, W, &a, &b);
            if (a < b) {
                lo = std::min(lo, a);
                hi = std::max(hi, b);
            }
        }
        spans[s] = {lo, hi, 0, 0, 0, 0};
    };
    const int32_t reach = FilterReach(gx, 255.0, kFaint / 2);
    int32_t low = 0, high = 0;
    auto across = [&](int32_t lo, int32_t hi) {
        low = lo < hi ? (lo > reach ? (lo - reach) / kStrip * kStrip : 0) : 0;
        high = lo < hi ? (hi < W - reach ? std::min(W, (hi + reach + kStrip - 1) / kStrip * kStrip) : W) : 0;
    };
    // A render's coverage lies where it draws, unless the frame had some already: then the rows
    // are filtered again once all are drawn.
    std::atomic<bool> again{false};
    if (draw)
        across(draw->left, draw->right);
    else
        Parallel_ForBands(rowStrips, static_cast<int64_t>(kStrip) * W / 8, [&](int32_t first, int32_t end) {
            for (int32_t s = first; s < end; ++s)
                strip(s);
        });
    auto gather = [&] {
        int32_t lo = W, hi = 0;
        for (const tROWSPANS& k : spans)
            if (k.lo < k.hi) {
                lo = std::min(lo, k.lo);
                hi = std::max(hi, k.hi);
            }
        across(lo, hi);
    };
    if (!draw)
        gather();
    const int32_t reachDown = FilterReach(gy, 256.0, 0.25);
    auto filterRows = [&](int32_t first, int32_t end, bool drawing) {
        CFpuRoundNearest bandRound;
        tFEATHERLINES& lines = g_Lines.Get();
        if (!lines.Make(W, true)) {
            failed = true;
            return;
        }
        if (drawing) {
            try {
                draw->rows(first * kStrip, std::min(H, end * kStrip));
            } catch (const std::exception&) {
                failed = true;
                return;
            }
        }
        for (int32_t s = first; s < end; ++s) {
            if (drawing) {
                strip(s);
                if (spans[s].lo < spans[s].hi && (spans[s].lo < draw->left || spans[s].hi > draw->right))
                    again = true;
                if (again)
                    continue;
            }
            const int32_t y0 = s * kStrip, count = std::min(kStrip, H - y0);
            const int32_t lo = spans[s].lo, hi = spans[s].hi;
            float* in = lines.in.get();
            for (int32_t i0 = lo; i0 < hi; i0 += 64) {
                const int32_t i1 = std::min(hi, i0 + 64);
                int32_t c = 0;
                for (; c + 4 <= count; c += 4)
                    RowsToLines(coverage + static_cast<ptrdiff_t>(y0 + c) * stride, stride, i0, i1, in + c, count);
                for (; c < count; ++c) {
                    const uint8_t* src = coverage + static_cast<ptrdiff_t>(y0 + c) * stride;
                    for (int32_t i = i0; i < i1; ++i)
                        in[static_cast<size_t>(i) * count + c] = src[i];
                }
            }
            // Only the blocks of columns the results reach are written: the passes down take the
            // others as nought.
            auto block = [&](int32_t i) {
                return buf + (static_cast<size_t>(i / kStrip) * H + y0) * kStrip + i % kStrip;
            };
            int32_t loud = W, quiet = 0;
            auto put = [&](int32_t i0, int32_t i1, const auto& causal, const auto& anti) {
                bool heard = false;
                if (i1 - i0 == 4 && count % 4 == 0) {
                    const double* const c[4] = {causal(i0), causal(i0 + 1), causal(i0 + 2), causal(i0 + 3)};
                    const double* const a[4] = {anti(i0), anti(i0 + 1), anti(i0 + 2), anti(i0 + 3)};
                    heard = LinesToRows(c, a, count, block(i0));
                } else {
                    for (int32_t i = i0; i < i1; ++i) {
                        const double* yc = causal(i);
                        const double* ya = anti(i);
                        float* out = block(i);
                        for (int32_t c = 0; c < count; ++c) {
                            out[c * kStrip] = static_cast<float>(yc[c] + ya[c]);
                            heard = heard || std::fabs(out[c * kStrip]) >= kFaint;
                        }
                    }
                }
                if (heard) {
                    loud = std::min(loud, i0);
                    quiet = std::max(quiet, i1);
                }
            };
            auto line = [&](int32_t i) { return in + static_cast<size_t>(i) * count; };
            int32_t from, to;
            FilterLines(gx, W, count, line, lo, hi, lines.causal.get(), lines.ring.get(), put, low, high, &from,
                        &to);
            spans[s] = {lo, hi, from, to, loud < quiet ? loud : 0, loud < quiet ? quiet : 0};
            if (from < to) {
                // Nought beside the results in their first and last blocks.
                auto clear = [&](int32_t i0, int32_t i1) {
                    for (int32_t i = i0; i < i1; ++i) {
                        float* out = block(i);
                        for (int32_t c = 0; c < count; ++c)
                            out[c * kStrip] = 0.0f;
                    }
                };
                clear(from / kStrip * kStrip, from);
                clear(to, std::min(W, (to + kStrip - 1) / kStrip * kStrip));
            }
        }
    };
    Parallel_ForBands(rowStrips, static_cast<int64_t>(kStrip) * W, [&](int32_t first, int32_t end) {
        filterRows(first, end, draw != nullptr);
    });
    if (!failed && again) {
        gather();
        Parallel_ForBands(rowStrips, static_cast<int64_t>(kStrip) * W,
                          [&](int32_t first, int32_t end) { filterRows(first, end, false); });
    }
    if (failed)
        return NK_E_OUTOFMEMORY;
    // Down: strips of columns of the rows' results, which lie interleaved already.
    Parallel_ForBands(columnStrips, static_cast<int64_t>(kStrip) * H, [&](int32_t first, int32_t end) {
        CFpuRoundNearest bandRound;
        tFEATHERLINES& lines = g_Lines.Get();
        if (!lines.Make(H, false)) {
            failed = true;
            return;
        }
        for (int32_t s = first; s < end; ++s) {
            const int32_t x0 = s * kStrip, count = std::min(kStrip, W - x0);
            // The rows whose results reach these columns.
            auto meets = [&](int32_t a, int32_t b) { return a < x0 + count && b > x0 && a < b; };
            int32_t lo = H, hi = 0;
            bool loud = false, covered = false;
            for (int32_t k = 0; k < rowStrips; ++k)
                if (meets(spans[k].from, spans[k].to)) {
                    lo = std::min(lo, k * kStrip);
                    hi = std::max(hi, std::min(H, (k + 1) * kStrip));
                    loud = loud || meets(spans[k].loud, spans[k].quiet);
                    covered = covered || meets(spans[k].lo, spans[k].hi);
                }
            const uint8_t nought = table ? table[0] : 0;
            if (!loud) {
                // Only faint results here: nought throughout, which the coverage may be already.
                if (covered || nought)
                    for (int32_t i = 0; i < H; ++i)
                        std::memset(coverage + static_cast<ptrdiff_t>(i) * stride + x0, nought, count);
                continue;
            }
            const float* strip = buf + static_cast<size_t>(s) * H * kStrip;
            auto line = [&](int32_t i) {
                const tROWSPANS& k = spans[i / kStrip];
                return meets(k.from, k.to) ? strip + static_cast<size_t>(i) * kStrip : kNoughtSamples;
            };
            auto put = [&](int32_t i0, int32_t i1, const auto& causal, const auto& anti) {
                for (int32_t i = i0; i < i1; ++i)
                    SumsToBytes(causal(i), anti(i), count, table, coverage + static_cast<ptrdiff_t>(i) * stride + x0);
            };
            int32_t from, to;
            // Past reachDown from the rows' results the sums are below half a level: nought.
            const int32_t below = lo > reachDown ? lo - reachDown : 0, above = hi < H - reachDown ? hi + reachDown : H;
            FilterLines(gy, H, count, line, lo, hi, lines.causal.get(), lines.ring.get(), put, below, above, &from,
                        &to);
            // Elsewhere the results are nought, and so was the coverage: the rows' results reach
            // every sample that was not. Only a table whose nought is not nought writes there.
            if (nought)
                for (int32_t i = 0; i < H; ++i)
                    if (i < from || i >= to)
                        std::memset(coverage + static_cast<ptrdiff_t>(i) * stride + x0, nought, count);
        }
    });
    return failed ? NK_E_OUTOFMEMORY : NK_S_OK;
}

}  // namespace

NKRESULT MaskShape_RenderCoverage(const CMaskShape* cshape, const tMASKSIZE& size, uint8_t* coverage, int32_t stride,
                                  double pixelAspect, const tMASKXY* scale, int useOpacity)
{
    CMaskShape* shape = const_cast<CMaskShape*>(cshape);
    CFpuRoundNearest round;
    std::vector<CMaskPath*> drawn;
    int32_t maxPoints = 0;
    bool feathered = false;
    for (CMaskPath* p = MaskShape_FirstPath(shape); p; p = MaskShape_NextPath(p)) {
        if (!MaskPath_IsRenderable(p) || p->mode == MASKMODE_DISABLED)
            continue;
        const double v = useOpacity ? p->opacity : 1.0;
        if (!(v > 0.0 || (p->mode == MASKMODE_NEGATIVE && drawn.empty())))
            continue;
        drawn.push_back(p);
        maxPoints = std::max(maxPoints, p->points.count);
        if (p->featherType != MASKFEATHER_NONE && p->feather != 0.0)
            feathered = true;
    }
    if (drawn.empty())
        return NK_S_FALSE;
    const size_t bytes = static_cast<size_t>(stride) * size.height;
    std::vector<uint8_t> second;
    CMaskRaster raster;
    MaskRaster_Init(&raster);
    try {
        if (drawn.size() >= 2)
            second.assign(bytes, 0);
    } catch (const std::exception&) {
        return NK_E_OUTOFMEMORY;
    }
    NKRESULT hr = MaskRaster_Reserve(&raster, &size, maxPoints, feathered);
    if (NK_FAILED(hr))
        return hr;
    const double p = pixelAspect == 0.0 ? 1.0 : pixelAspect;
    uint8_t* target = coverage;
    for (size_t i = 0; i < drawn.size() && NK_SUCCEEDED(hr); ++i) {
        CMaskPath* path = drawn[i];
        const bool negative = path->mode == MASKMODE_NEGATIVE;
        const double v = useOpacity ? path->opacity : 1.0;
        if (i == 0 && negative) {
            std::memset(coverage, 255, bytes);
            try {
                if (second.empty())
                    second.assign(bytes, 0);
            } catch (const std::exception&) {
                hr = NK_E_OUTOFMEMORY;
                break;
            }
            target = second.data();
        }
        if (!(v > 0.0)) {
            target = second.empty() ? coverage : second.data();
            continue;
        }
        int32_t featherType = MASKFEATHER_NONE;
        tMASKXY radii = {0, 0};
        if (path->featherType != MASKFEATHER_NONE && path->feather != 0.0) {
            featherType = path->featherType;
            const double g = path->feather * std::min(size.width, size.height);
            radii = p <= 1.0 ? tMASKXY{g, p * g} : tMASKXY{g / p, g};
        }
        tMASKRECT rc;
        hr = MaskRaster_Render(&raster, path, &size, target, stride, scale, path->antiAlias, featherType, &radii, &rc);
        if (NK_FAILED(hr))
            break;
        if (target == coverage) {
            if (v < 1.0)
                for (int32_t y = rc.top; y < rc.bottom; ++y) {
                    uint8_t* d = coverage + static_cast<ptrdiff_t>(y) * stride;
                    for (int32_t x = rc.left; x < rc.right; ++x)
                        d[x] = ToByte(d[x] * v);
                }
        } else {
            const double vv = negative && v < 1.0 ? -v : v;
            for (int32_t y = rc.top; y < rc.bottom; ++y) {
                uint8_t* d = coverage + static_cast<ptrdiff_t>(y) * stride;
                uint8_t* s = second.data() + static_cast<ptrdiff_t>(y) * stride;
                for (int32_t x = rc.left; x < rc.right; ++x) {
                    if (vv < 1.0)
                        d[x] = ToByte(s[x] * vv + d[x]);
                    else if (negative)
                        d[x] = static_cast<uint8_t>(std::max(d[x] - s[x], 0));
                    else
                        d[x] = static_cast<uint8_t>(std::min(d[x] + s[x], 255));
                    s[x] = 0;
                }
            }
        }
        if (!second.empty())
            target = second.data();
    }
    MaskRaster_Free(&raster);
    return hr;
}

NKRESULT PanCrop_RenderMaskRows(const CMaskShape* shape, const tMASKSIZE* maskSize, const tMASKSIZE* frameSize,
                                uint8_t* topRow, ptrdiff_t rowStep, double pixelAspect)
{
    if (!shape || !maskSize || !frameSize || !topRow)
        return NK_E_INVALIDARG;
    bool any = false;
    for (CMaskPath* p = MaskShape_FirstPath(const_cast<CMaskShape*>(shape)); p && !any; p = MaskShape_NextPath(p))
        any = MaskPath_IsRenderable(p);
    if (!any)
        return NK_S_FALSE;
    if (frameSize->width <= 0 || frameSize->height <= 0)
        return NK_E_INVALIDARG;
    CFpuRoundNearest round;
    const int32_t cstride = (frameSize->width + 7) & ~7;
    std::vector<uint8_t> coverage;
    try {
        coverage.assign(static_cast<size_t>(cstride) * frameSize->height, 0);
    } catch (const std::exception&) {
        return NK_E_OUTOFMEMORY;
    }
    tMASKXY factors;
    const tMASKXY* scale = nullptr;
    if (frameSize->width != maskSize->width || frameSize->height != maskSize->height) {
        if (maskSize->width <= 0 || maskSize->height <= 0)
            return NK_E_INVALIDARG;
        factors = {static_cast<double>(frameSize->width) / maskSize->width,
                   static_cast<double>(frameSize->height) / maskSize->height};
        scale = &factors;
    }
    NKRESULT hr = MaskShape_RenderCoverage(shape, *frameSize, coverage.data(), cstride, pixelAspect, scale, 1);
    if (NK_FAILED(hr))
        return hr;
    const double k = 1.0 / 255.0;
    Parallel_ForBands(frameSize->height, frameSize->width, [&](int32_t first, int32_t end) {
        CFpuRoundNearest bandRound;
        for (int32_t y = first; y < end; ++y) {
            uint8_t* row = topRow + static_cast<ptrdiff_t>(y) * rowStep;
            const uint8_t* c = coverage.data() + static_cast<ptrdiff_t>(y) * cstride;
            for (int32_t x = 0; x < frameSize->width; ++x) {
                uint8_t* px = row + x * 4;
                if (c[x] == 0)
                    std::memset(px, 0, 4);
                else if (c[x] != 255)
                    for (int b = 0; b < 4; ++b)
                        px[b] = static_cast<uint8_t>(RoundEven(px[b] * (c[x] * k)));
            }
        }
    });
    return hr;
}

NKRESULT PanCrop_RenderMask(const CMaskShape* shape, const tMASKSIZE* maskSize, const tMASKSIZE* frameSize,
                            const BITMAPINFOHEADER* header, void* bits, int32_t stride, double pixelAspect)
{
    if (!shape || !maskSize || !frameSize || !header || !bits)
        return NK_E_INVALIDARG;
    if (header->biBitCount != 32 || (header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS))
        return NK_E_NOTIMPL;
    if (stride == 0)
        stride = ((header->biBitCount * header->biWidth + 31) / 32) * 4;
    uint8_t* row = static_cast<uint8_t*>(bits);
    // A positive stride walks a bottom-up frame from its last stored row (the picture's top);
    // a negative one is the step from the bits pointer.
    if (stride > 0 && frameSize->height > 0) {
        row += static_cast<ptrdiff_t>(frameSize->height - 1) * stride;
        stride = -stride;
    }
    return PanCrop_RenderMaskRows(shape, maskSize, frameSize, row, stride, pixelAspect);
}
