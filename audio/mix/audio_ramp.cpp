// Envelope segments as per-frame ramps, the curve kernels, the volume envelope and the point searches.
#include <algorithm>
#include <climits>

#include <emmintrin.h>

#include "audio/mix/audio_mix.h"
#include "framework/helpers.h"
#include "nkcpu.h"

namespace {

enum class EShape { Hold, Linear, Fast, Slow, Smooth, Sharp };

// Bit 2 of the magnitude picks the cubic pair, 0 holds, any other magnitude above 1 picks the
// quadratic pair, and the sign chooses within a pair. So 4 is Smooth and -4 Sharp, 2 Fast and -2
// Slow, while 1 and -1 are both Linear.
EShape ShapeOf(int32_t code)
{
    const uint32_t magnitude = code < 0 ? 0u - static_cast<uint32_t>(code) : static_cast<uint32_t>(code);
    // This test must come before the one for magnitudes above 1, or 4 would come out as Fast.
    if (magnitude & 4)
        return code > 0 ? EShape::Smooth : EShape::Sharp;
    if (code == 0)
        return EShape::Hold;
    if (magnitude > 1)
        return code > 0 ? EShape::Fast : EShape::Slow;
    return EShape::Linear;
}

// Channel factors of the three curve kernels: out = g(k) x factor x sample.
void RampKernel(const tRAMPSEG* seg, const float* src, float* dst, int32_t frames, double fl, double fr, int add)
{
    if (frames <= 0)
        return;
    // The curve is evaluated once, then each frame costs three additions. The state stays in
    // double because rounding errors add up over the block.
    tRAMPSTATE r;
    RampSeg_GetDifferences(seg, &r);
    double v = r.v, d1 = r.d1, d2 = r.d2;
    const double d3 = r.d3;
    int32_t k = 0;
    if (NkGetCPUSupport(0) & NKCPU_SSE2) {
        // A frame a step, both channels in one double pair: the same products and sums as below.
        const __m128d factors = _mm_setr_pd(fl, fr);
        for (; k < frames; ++k) {
            // Loads one frame's two floats as a single 64-bit value, with no alignment needed.
            // Source and destination are read before the store, so mixing in place works.
            const __m128d s = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(src + 2 * k))));
            __m128d o = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(v), factors), s);
            if (add)
                o = _mm_add_pd(_mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(dst + 2 * k)))), o);
            _mm_store_sd(reinterpret_cast<double*>(dst + 2 * k), _mm_castps_pd(_mm_cvtpd_ps(o)));
            // The order matters: each term must add the next one as it stood at this frame, before
            // that one takes its own step.
            v += d1;
            d1 += d2;
            d2 += d3;
        }
        return;
    }
    for (; k < frames; ++k) {
        const double l = v * fl * src[2 * k];
        const double rr = v * fr * src[2 * k + 1];
        if (add) {
            dst[2 * k] = static_cast<float>(dst[2 * k] + l);
            dst[2 * k + 1] = static_cast<float>(dst[2 * k + 1] + rr);
        } else {
            dst[2 * k] = static_cast<float>(l);
            dst[2 * k + 1] = static_cast<float>(rr);
        }
        v += d1;
        d1 += d2;
        d2 += d3;
    }
}

inline int64_t FrameOf(const tNKENVELOPE_PT& p, uint32_t rate)
{
    return Time_ToSampleCount(p.nTime, rate);
}

// Folds a missing list, an empty one and one without items into null. The result may be used just
// while the envelope's section is held.
const tNKLIST* Published(const tENVELOPE* e)
{
    const tNKLIST* list = e->pPublished;
    return list && list->nCount > 0 && list->pItems ? list : nullptr;
}

// Enters the envelope's section for a scope: the interface thread swaps lists only inside it.
class CSectionScope {
public:
    explicit CSectionScope(tENVELOPE* e) : m_cs(&e->cs) { EnterCriticalSection(m_cs); }
    ~CSectionScope() { LeaveCriticalSection(m_cs); }
    CSectionScope(const CSectionScope&) = delete;
    CSectionScope& operator=(const CSectionScope&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

} // namespace

void RampSeg_GetDifferences(const tRAMPSEG* seg, tRAMPSTATE* r)
{
    const double start = seg->fStart, end = seg->fEnd;
    const double dv = end - start;
    // A length below 1 would divide by zero or run backwards, so it counts as one frame.
    const double n = seg->nLength < 1 ? 1.0 : static_cast<double>(seg->nLength);
    const double x = static_cast<double>(seg->nOffset);
    const double t = x / n;
    r->d1 = r->d2 = r->d3 = 0.0;
    switch (ShapeOf(seg->nCurve)) {
    case EShape::Hold:
        r->v = start;
        break;
    case EShape::Linear:
        // Measured back from the end, so the value is exactly fEnd when x reaches n. From 0 to 1
        // with n 4 and x 1, v is 1 - 3/4 = 0.25 and d1 is 0.25.
        r->v = end - dv * (n - x) / n;
        r->d1 = dv / n;
        break;
    case EShape::Fast: {
        // The frames left to the end. One frame on, g squared falls by 2g - 1, which gives d1.
        // From 0 to 1 over 4 frames the values are 0, 7/16, 12/16, 15/16, so most of the change
        // comes early.
        const double g = n - x;
        r->v = end - dv * g * g / (n * n);
        r->d1 = dv * (2.0 * g - 1.0) / (n * n);
        r->d2 = -2.0 * dv / (n * n);
        break;
    }
    case EShape::Slow:
        // x squared grows by 2x + 1 a frame, so the same segment reads 0, 1/16, 4/16, 9/16 and
        // changes mostly late.
        r->v = start + dv * x * x / (n * n);
        r->d1 = dv * (2.0 * x + 1.0) / (n * n);
        r->d2 = 2.0 * dv / (n * n);
        break;
    case EShape::Smooth:
        // Level at both ends and steepest halfway: t 0.25 gives 0.15625 of the change.
        r->v = start + dv * (3.0 * t * t - 2.0 * t * t * t);
        r->d1 = dv * (6.0 * t - 6.0 * t * t) / n;
        r->d2 = dv * (6.0 - 12.0 * t) / (n * n);
        r->d3 = -12.0 * dv / (n * n * n);
        break;
    case EShape::Sharp:
        // Steep at both ends and level halfway: t 0.25 gives 0.4375 of the change.
        r->v = start + dv * (4.0 * t * t * t - 6.0 * t * t + 3.0 * t);
        r->d1 = dv * (12.0 * t * t - 12.0 * t + 3.0) / n;
        r->d2 = dv * (24.0 * t - 12.0) / (n * n);
        r->d3 = 24.0 * dv / (n * n * n);
        break;
    }
}

void AudioMix_RampGains(const tRAMPSEG* seg, const float* src, float* dst, int32_t frames, int add)
{
    RampKernel(seg, src, dst, frames, 1.0, 1.0, add);
}

void AudioMix_RampGainsLeftScaled(const tRAMPSEG* seg, const float* src, float* dst, int32_t frames, double ratio,
                                  int add)
{
    RampKernel(seg, src, dst, frames, ratio, 1.0, add);
}

void AudioMix_RampGainsRightScaled(const tRAMPSEG* seg, const float* src, float* dst, int32_t frames, double ratio,
                                   int add)
{
    RampKernel(seg, src, dst, frames, 1.0, ratio, add);
}

uint32_t FindEnvelopePoint(const tNKENVELOPE_PT* points, uint32_t count, int32_t rate, int64_t pos)
{
    if (count == 0 || !points)
        return 0;
    const uint32_t r = static_cast<uint32_t>(rate);
    uint32_t lo = 0, hi = count - 1;
    // Points must be in time order. lo is 0 or a point at or before pos; hi is the last index or a
    // point after pos. With points at frames 0, 100, 200, 300 and pos 250, lo goes to 1, then 2.
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (FrameOf(points[mid], r) <= pos)
            lo = mid;
        else
            hi = mid;
    }
    if (lo == hi)
        return lo;
    // hi may still be the last point, not yet compared. Of points sharing a frame, the later index
    // wins.
    return FrameOf(points[hi], r) <= pos ? hi : lo;
}

bool AudioMix_FindEnvelopeSegment(tENVELOPE* envelope, int64_t pos, uint32_t rate, uint32_t* index)
{
    CSectionScope section(envelope);
    *index = 0;
    const tNKLIST* list = Published(envelope);
    if (!list)
        return true;
    const auto* p = static_cast<const tNKENVELOPE_PT*>(list->pItems);
    const uint32_t count = static_cast<uint32_t>(list->nCount);
    // Starting at the second point gives index 0 for a pos before the first. A false result
    // promises that index + 1 exists, which the surround mixer relies on.
    for (uint32_t i = 1; i < count; ++i) {
        if (FrameOf(p[i], rate) > pos) {
            *index = i - 1;
            return false;
        }
    }
    *index = count - 1;
    return true;
}

int32_t AudioMix_VolumeEnvelope(const WAVEFORMATEX* format, float* dst, const float* src, int64_t pos, int32_t count,
                                float gainL, float gainR, tENVELOPE* envelope, int oneValue, int add)
{
    if (count <= 0)
        return 0;
    CSectionScope section(envelope);
    const uint32_t rate = format->nSamplesPerSec;
    const tNKLIST* list = Published(envelope);
    if (!list) {
        // No points: the envelope's resting value.
        const float v = envelope->fDefault;
        AudioMix_ApplyGains(dst, src, count, gainL * v, gainR * v, add);
        return count;
    }
    const auto* p = static_cast<const tNKENVELOPE_PT*>(list->pItems);
    const uint32_t n = static_cast<uint32_t>(list->nCount);
    const uint32_t i = FindEnvelopePoint(p, n, static_cast<int32_t>(rate), pos);
    // At or past the last point, or with a single point, its value holds for the whole count.
    if (i + 1 >= n) {
        const float v = p[n - 1].fValue;
        AudioMix_ApplyGains(dst, src, count, gainL * v, gainR * v, add);
        return count;
    }

    // The louder side carries the envelope; the other follows it by the ratio.
    double scale = gainL, ratio = 1.0;
    int form = 0;    // 0 plain, 1 right scaled, 2 left scaled
    // Gains 0.8 and 0.4 give scale 0.8, ratio 0.5 and form 1. Equal gains, both 0 included, skip
    // the division.
    if (gainL > gainR) {
        ratio = static_cast<double>(gainR) / gainL;
        form = 1;
    } else if (gainR > gainL) {
        scale = gainR;
        ratio = static_cast<double>(gainL) / gainR;
        form = 2;
    }
    const int64_t first = FrameOf(p[i], rate);
    const int64_t next = FrameOf(p[i + 1], rate);
    tRAMPSEG seg = {};
    seg.nCurve = p[i].nCurve;
    // The louder gain is folded into the segment's values, so the kernels apply just the ratio on
    // top.
    seg.fStart = static_cast<float>(scale * p[i].fValue);
    seg.fEnd = static_cast<float>(scale * p[i + 1].fValue);
    seg.nOffset = pos - first;
    seg.nLength = static_cast<int32_t>(std::min<int64_t>(next - first, INT_MAX));
    seg.dScale = 1.0;

    if (oneValue) {
        tRAMPSTATE r;
        RampSeg_GetDifferences(&seg, &r);
        const float v = static_cast<float>(r.v);
        const float scaled = static_cast<float>(r.v * ratio);
        AudioMix_ApplyGains(dst, src, count, form == 2 ? scaled : v, form == 1 ? scaled : v, add);
        return count;
    }
    // pos lies before the next point, so at least one frame is left in the segment.
    const int64_t left = static_cast<int64_t>(seg.nLength) - seg.nOffset;
    // With points at frames 1000 and 1480, pos 1400 and count 512, 80 frames are mixed and
    // answered; the caller goes on from 1480 in the next segment. The floor of 1 keeps it moving.
    if (left < count)
        count = static_cast<int32_t>(std::max<int64_t>(left, 1));
    if (form == 1)
        AudioMix_RampGainsRightScaled(&seg, src, dst, count, ratio, add);
    else if (form == 2)
        AudioMix_RampGainsLeftScaled(&seg, src, dst, count, ratio, add);
    else
        AudioMix_RampGains(&seg, src, dst, count, add);
    return count;
}

int32_t Envelope_GetConstantRun(tENVELOPE* envelope, const WAVEFORMATEX* format, int64_t pos, int32_t limit,
                                int32_t* run, int32_t* reserved1, int32_t* reserved2)
{
    CSectionScope section(envelope);
    if (reserved1)
        *reserved1 = 0;
    if (reserved2)
        *reserved2 = 0;
    *run = limit;
    const tNKLIST* list = Published(envelope);
    if (!list)
        return ENVRUN_ON;
    const uint32_t rate = format->nSamplesPerSec;
    const auto* p = static_cast<const tNKENVELOPE_PT*>(list->pItems);
    const uint32_t n = static_cast<uint32_t>(list->nCount);
    const uint32_t i = FindEnvelopePoint(p, n, static_cast<int32_t>(rate), pos);
    const float value = p[i].fValue;
    const int32_t result = value == 0.0f ? ENVRUN_OFF : ENVRUN_ON;
    // Points that repeat the value are passed over, and curves are not read. With values 1, 1, 0
    // at frames 0, 100, 300, pos 50 and limit 512, the run is 250.
    for (uint32_t j = i + 1; j < n; ++j) {
        if (p[j].fValue != value) {
            const int64_t until = FrameOf(p[j], rate) - pos;
            if (until < limit)
                *run = static_cast<int32_t>(until);
            break;
        }
    }
    return result;
}
