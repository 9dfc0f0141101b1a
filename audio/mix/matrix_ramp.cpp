// The surround pan envelope: the pan law sampled at the start, middle and end of a stretch, a
// quadratic fitted through the samples per matrix entry, and kernels that walk the quadratics by
// forward differences.
#include <algorithm>

#include "audio/mix/audio_pan.h"
#include "framework/helpers.h"
#include "model/envelope.h"

namespace {

// Takes just this envelope's section, so the four pan envelopes are read one after another, not as
// one snapshot. An empty list answers the default.
float ValueOf(tENVELOPE* e, int64_t time)
{
    EnterCriticalSection(&e->cs);
    const tNKLIST* list = e->pPublished;
    const double v = list && list->nCount > 0 && list->pItems ? Envelope_Evaluate(list, time, -1, e->fDefault)
                                                              : e->fDefault;
    LeaveCriticalSection(&e->cs);
    return static_cast<float>(v);
}

inline int64_t TimeOfFrame(int64_t frame, uint32_t rate)
{
    // Rounds to the nearest 100-ns unit: frame 441 at 44100 Hz becomes 100000. A rate of 0 answers
    // 0 instead of dividing.
    return rate ? static_cast<int64_t>(static_cast<double>(frame) * 1e7 / rate + 0.5) : 0;
}

// The law's matrix at one time, the static position added and the centre amount scaled.
tPANMATRIX SurroundMatrix(tENVELOPE* const envelopes[4], int64_t time, float gain, float pan, float depth,
                          float centre, int32_t type, uint32_t speakers, uint32_t mask)
{
    float x = 0.0f, y = 0.0f, v = 1.0f;
    if (SurroundPan_Evaluate(envelopes, &x, &y, nullptr, &v, time) < 0) {
        // Centred rather than silent or stale.
        x = y = 0.0f;
        v = 1.0f;
    }
    // Envelope and static position can add up beyond the law's range: 0.7 and 0.6 are held at 1.
    const tPANINPUT in = {gain, gain, std::clamp(x + pan, -1.0f, 1.0f), std::clamp(y + depth, -1.0f, 1.0f),
                          v * centre, 1.0f, speakers};
    // Zeroed because the law leaves the matrix as it was for an unknown type or group; the result
    // is then silence.
    tPANMATRIX m = {};
    PanLaw_Compute(&in, &m, type, mask);
    return m;
}

inline float Entry(const tPANMATRIX& m, int k)
{
    // The order ties the entry index to the MATRIXRAMP bit 1 << k and to the field of tPANMATRIX;
    // all three must change together.
    switch (k) {
    case 0: return m.fLL;
    case 1: return m.fRR;
    case 2: return m.fLR;
    default: return m.fRL;
    }
}

inline void Advance(tRAMPCOMPONENT& c)
{
    c.dValue += c.dFirst;
    c.dFirst += c.dSecond;
    c.dSecond += c.dThird;
}

void MatrixRamp_Prepare(const tMATRIXFIT* fit, tMATRIXRAMP* ramp)
{
    ramp->dwMask = fit->dwMask;
    for (int k = 0; k < 4; ++k) {
        // An absent entry still needs defined zeros: the cross kernel walks all four entries even
        // when the mask holds just one cross bit.
        if (fit->dwMask & (1u << k))
            RampComponent_FromPolynomial(&fit->entry[k], &ramp->entry[k]);
        else
            ramp->entry[k] = {1, 0.0, 0.0, 0.0, 0.0};
    }
}

// Cross: both cross entries walk with the direct ones; otherwise they are 0.
template <bool Cross>
void RampKernel(tMATRIXRAMP r, const float* src, float* dst, int32_t frames, int add)
{
    tRAMPCOMPONENT& ll = r.entry[0];
    tRAMPCOMPONENT& rr = r.entry[1];
    tRAMPCOMPONENT& lr = r.entry[2];
    tRAMPCOMPONENT& rl = r.entry[3];
    for (int32_t k = 0; k < frames; ++k) {
        // Both samples are read before the stores, so dst may be src. r is a copy, so advancing it
        // leaves the caller's ramp alone.
        const double l = src[2 * k], rt = src[2 * k + 1];
        double ol = ll.dValue * l, orr = rr.dValue * rt;
        if (Cross) {
            ol += rl.dValue * rt;
            orr += lr.dValue * l;
            Advance(lr);
            Advance(rl);
        }
        Advance(ll);
        Advance(rr);
        if (add) {
            ol += dst[2 * k];
            orr += dst[2 * k + 1];
        }
        dst[2 * k] = static_cast<float>(ol);
        dst[2 * k + 1] = static_cast<float>(orr);
    }
}

} // namespace

int32_t SurroundPan_Evaluate(tENVELOPE* const envelopes[4], float* x, float* y, float* third, float* v, int64_t time)
{
    // All four are checked before an output is written, so a failure leaves the outputs untouched.
    for (int k = 0; k < 4; ++k)
        if (!envelopes[k])
            return NK_E_UNEXPECTED;
    // Pan points count toward the left when positive.
    if (x)
        *x = std::clamp(-ValueOf(envelopes[0], time), -1.0f, 1.0f);
    if (y)
        *y = std::clamp(ValueOf(envelopes[1], time), -1.0f, 1.0f);
    if (third)
        *third = ValueOf(envelopes[2], time);
    if (v)
        *v = ValueOf(envelopes[3], time);
    return 0;
}

void MatrixRamp_Fit(const tMATRIXSAMPLE samples[3], tMATRIXFIT* fit)
{
    const double x0 = static_cast<double>(samples[0].nOffset);
    const double x1 = static_cast<double>(samples[1].nOffset);
    const double x2 = static_cast<double>(samples[2].nOffset);
    // This is 0 when two offsets coincide, as in a one-frame stretch, whose offsets are 0, 0 and
    // 1.
    const double d = (x0 - x1) * (x0 - x2) * (x1 - x2);
    fit->dwMask = 0;
    for (int k = 0; k < 4; ++k) {
        const double y0 = Entry(samples[0].matrix, k), y1 = Entry(samples[1].matrix, k),
                     y2 = Entry(samples[2].matrix, k);
        tRAMPPOLY& p = fit->entry[k];
        p = {};
        if (d != 0.0) {
            // Divided differences: the same quadratic as solving the three rows, and exactly flat
            // when the samples are equal.
            const double d01 = (y1 - y0) / (x1 - x0), d12 = (y2 - y1) / (x2 - x1);
            // With 0, 0.25 and 1 at offsets 0, 50 and 100, d01 is 0.005 and d12 0.015, so c2 is
            // 0.0001 and c1 and c0 are 0; offset 50 gives 0.25 again.
            p.c[2] = (d12 - d01) / (x2 - x0);
            p.c[1] = d01 - p.c[2] * (x0 + x1);
            p.c[0] = y0 - p.c[1] * x0 - p.c[2] * x0 * x0;
            p.nKind = 2;
        } else if (x0 == x2) {
            p.nKind = 1;
            p.c[0] = y0;
        } else {
            // A straight line from the first sample to the last. Taking y0 as c0 requires the
            // first offset to be 0, as the surround mixer sets it.
            p.nKind = 2;
            p.c[0] = y0;
            p.c[1] = (y2 - y0) / (x2 - x0);
        }
        if (p.c[0] != 0.0 || p.c[1] != 0.0 || p.c[2] != 0.0 || p.c[3] != 0.0)
            fit->dwMask |= 1u << k;
    }
}

// Seeds the differences at offset 0: the first is p(1) - p(0), hence the sums of coefficients.
// With c2 0.0001 alone, dFirst is 0.0001 and dSecond 0.0002, and the walk gives 0, 0.0001, 0.0004.
void RampComponent_FromPolynomial(const tRAMPPOLY* poly, tRAMPCOMPONENT* out)
{
    const double* c = poly->c;
    *out = {};
    out->dValue = c[0];
    switch (poly->nKind) {
    case 0: out->nOrder = 1; break;
    case 1:
        out->nOrder = 2;
        out->dFirst = c[1];
        break;
    case 2:
        out->nOrder = 3;
        out->dFirst = c[1] + c[2];
        out->dSecond = 2.0 * c[2];
        break;
    default:
        out->nOrder = 4;
        out->dFirst = c[1] + c[2] + c[3];
        out->dSecond = 2.0 * c[2] + 6.0 * c[3];
        out->dThird = 6.0 * c[3];
        break;
    }
    // Indexed by order. A zero top difference lowers the order, so a flat quadratic ends at 1; the
    // loop stops there, before reaching the null slots.
    const double* highest[] = {nullptr, nullptr, &out->dFirst, &out->dSecond, &out->dThird};
    while (out->nOrder > 1 && *highest[out->nOrder] == 0.0)
        --out->nOrder;
}

void AudioMix_ApplyMatrixRamp(const tMATRIXFIT* fit, const float* src, float* dst, int32_t frames, int add)
{
    if (frames <= 0)
        return;
    tMATRIXRAMP ramp;
    MatrixRamp_Prepare(fit, &ramp);
    // With no entry present the input contributes silence: replacing clears the destination,
    // adding leaves it as it is.
    if (ramp.dwMask == 0) {
        if (!add)
            std::fill(dst, dst + 2 * frames, 0.0f);
        return;
    }
    if (ramp.dwMask & (MATRIXRAMP_LR | MATRIXRAMP_RL))
        RampKernel<true>(ramp, src, dst, frames, add);
    else
        RampKernel<false>(ramp, src, dst, frames, add);
}

int32_t AudioMix_SurroundPanEnvelope(const WAVEFORMATEX* format, float* dst, const float* src, int64_t pos, int64_t,
                                     int32_t count, float gain, float pan, float depth, float centre,
                                     tENVELOPE* const envelopes[4], int oneValue, int add, int32_t type,
                                     uint32_t speakers, uint32_t mask)
{
    if (count <= 0)
        return 0;
    const uint32_t rate = format->nSamplesPerSec;
    if (oneValue) {
        const tPANMATRIX m = SurroundMatrix(envelopes, TimeOfFrame(pos, rate), gain, pan, depth, centre, type,
                                            speakers, mask);
        AudioMix_ApplyPanMatrix(dst, src, count, &m, add);
        return count;
    }

    bool bounds[4] = {true, true, true, true};
    if ((mask & PANGROUP_FRONT) != PANGROUP_FRONT && (mask & PANGROUP_REAR) != PANGROUP_REAR) {
        if ((mask & PANGROUP_CENTRE) != PANGROUP_CENTRE)
            return count;
        // The centre group's laws ignore the left/right position except these two.
        bounds[0] = type == PANTYPE_ADDCHANNELS || type == PANTYPE_FILM;
    }
    // The stretch ends at the nearest next point of the marked envelopes: from pos 1000 with count
    // 512 and next points at 1200 and 1100, it is 100 frames long.
    int64_t end = pos + count;
    for (int k = 0; k < 4; ++k) {
        tENVELOPE* e = envelopes[k];
        if (!bounds[k] || !e)
            continue;
        // Held across the search and the read of p[i + 1], so the index fits the list it came
        // from. The search enters the section again, which a critical section allows its own
        // thread.
        EnterCriticalSection(&e->cs);
        uint32_t i = 0;
        if (!AudioMix_FindEnvelopeSegment(e, pos, rate, &i)) {
            const auto* p = static_cast<const tNKENVELOPE_PT*>(e->pPublished->pItems);
            end = std::min(end, Time_ToSampleCount(p[i + 1].nTime, rate));
        }
        LeaveCriticalSection(&e->cs);
    }
    // Between 1 and count, since a next point lies after pos.
    const int64_t n = end - pos;

    tMATRIXSAMPLE samples[3];
    for (int i = 0; i < 3; ++i) {
        // The last sample lies on the first frame after the stretch, where a following call takes
        // its first, so neighbouring stretches meet at the same position. The middle is cut down
        // to a whole frame: 101 gives 50.
        const int64_t f = pos + static_cast<int64_t>(i * 0.5 * static_cast<double>(n));
        samples[i].nOffset = f - pos;
        samples[i].matrix = SurroundMatrix(envelopes, TimeOfFrame(f, rate), gain, pan, depth, centre, type, speakers,
                                           mask);
    }
    tMATRIXFIT fit;
    MatrixRamp_Fit(samples, &fit);
    AudioMix_ApplyMatrixRamp(&fit, src, dst, static_cast<int32_t>(n), add);
    return static_cast<int32_t>(n);
}
