// The ramped stereo pan: the law's gains at both ends of a pan segment, moved frame by frame with
// the segment ramp, and the pan-envelope mixer that drives it.
#include <algorithm>
#include <climits>

#include "audio/mix/audio_pan.h"
#include "framework/helpers.h"

namespace {

constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kDbFloor = -96.0;

// Sums in double and rounds once. Without add the old sample is not read, so dst may hold
// anything.
inline float Out(float* d, double v, int add)
{
    return add ? static_cast<float>(*d + v) : static_cast<float>(v);
}

// Two ramps side by side; frame(out, l, r, a, b) writes one output frame.
template <typename FFrame>
void TwoRamps(const tRAMPSEG* a, const tRAMPSEG* b, const float* src, float* dst, int32_t frames, FFrame frame)
{
    if (frames <= 0)
        return;
    tRAMPSTATE ra, rb;
    RampSeg_GetDifferences(a, &ra);
    RampSeg_GetDifferences(b, &rb);
    for (int32_t k = 0; k < frames; ++k) {
        // Both input samples are passed by value before the output frame is written, so src and
        // dst may be the same block.
        frame(dst + 2 * k, src[2 * k], src[2 * k + 1], ra.v, rb.v);
        // Forward differences: each term takes the next one before that one moves, so a cubic
        // costs three additions a frame. With v 0, d1 1, d2 2 and d3 0 the values run 0, 1, 4, 9.
        ra.v += ra.d1, ra.d1 += ra.d2, ra.d2 += ra.d3;
        rb.v += rb.d1, rb.d1 += rb.d2, rb.d2 += rb.d3;
    }
}

inline double ValueAt(const tRAMPSEG* seg)
{
    tRAMPSTATE r;
    RampSeg_GetDifferences(seg, &r);
    return r.v;
}

// Sine and cosine by their series about 0 to the a^9 and a^8 terms: no library call in the loop.
inline void SinCos(long double a, long double* s, long double* c)
{
    // Accurate for angles up to a quarter pi either way, where the first dropped term is below
    // 3e-8; further out the error grows fast.
    const long double a2 = a * a;
    *s = a * (1 - a2 / 6 * (1 - a2 / 20 * (1 - a2 / 42 * (1 - a2 / 72))));
    *c = 1 - a2 / 2 * (1 - a2 / 12 * (1 - a2 / 30 * (1 - a2 / 56)));
}

inline void PowerGains(double angle, double gl, double gr, double* ol, double* orr)
{
    long double s, c;
    SinCos(angle, &s, &c);
    *ol = static_cast<double>(0.707L * (c + s) * gl);
    *orr = static_cast<double>(0.707L * (c - s) * gr);
}

// The balance law worked in dB, where gains add up. With c at -3, pan -0.5 brings the left side to
// -1.5 dB and pan -1 to 0; a pan to the right adds the dB of the linear fade instead.
double BalanceLeftDb(double gain, double c, double p)
{
    double db = AudioMix_GainToDb(gain, kDbFloor) + c;
    if (p < 0)
        db += c * p;
    else if (p > 0)
        db += AudioMix_GainToDb(1.0 - p, kDbFloor);
    return db;
}

double BalanceRightDb(double gain, double c, double p)
{
    double db = AudioMix_GainToDb(gain, kDbFloor) + c;
    if (p < 0)
        db += AudioMix_GainToDb(1.0 + p, kDbFloor);
    else if (p > 0)
        db -= c * p;
    return db;
}

// A non-linear segment that crosses the centre is not split, so no single side's formulas hold for
// all of it: the far channel's fold-in would turn negative. Here the side is chosen per frame.
void AddChannelsAcross(const tRAMPSEG* seg, const float* src, float* dst, int32_t frames, double gl, double gr,
                       int add)
{
    tRAMPSEG pan = *seg;
    pan.fStart = seg->fPanStart;
    pan.fEnd = seg->fPanEnd;
    TwoRamps(&pan, &pan, src, dst, frames, [&](float* d, double l, double r, double p, double) {
        double ol, orr;
        // The two branches meet at pan 0, so changing side makes no step. At -0.25 with unity
        // gains the left output is l + 0.25 r and the right 0.75 r.
        if (p < 0) {
            ol = gl * l - p * gl * r;
            orr = (p + 1.0) * gr * r;
        } else {
            ol = (1.0 - p) * gl * l;
            orr = gr * r + p * gr * l;
        }
        d[0] = Out(d, ol, add);
        d[1] = Out(d + 1, orr, add);
    });
}

} // namespace

// fixed is the near side's gain, which the pan does not move. a has to hold the right channel's
// own gain and b its fold-in to the left, as AudioMix_RampPan sets them.
void AudioMix_RampAddChannelsLeft(const tRAMPSEG* a, const tRAMPSEG* b, const float* src, float* dst, int32_t frames,
                                  double fixed, int add)
{
    TwoRamps(a, b, src, dst, frames, [&](float* d, double l, double r, double va, double vb) {
        d[0] = Out(d, fixed * l + vb * r, add);
        d[1] = Out(d + 1, va * r, add);
    });
}

void AudioMix_RampAddChannelsRight(const tRAMPSEG* a, const tRAMPSEG* b, const float* src, float* dst, int32_t frames,
                                   double fixed, int add)
{
    TwoRamps(a, b, src, dst, frames, [&](float* d, double l, double r, double va, double vb) {
        d[0] = Out(d, va * l, add);
        d[1] = Out(d + 1, fixed * r + vb * l, add);
    });
}

// The law is worked out at the two ends alone; between them the gains follow the segment's own
// curve. fStart and fEnd are overwritten in both segments, a for the left output and b for the
// right.
void AudioMix_RampBalance(tRAMPSEG* a, tRAMPSEG* b, const float* src, float* dst, int32_t frames, float gainL,
                          float gainR, int oneValue, int add, double c)
{
    a->fStart = static_cast<float>(AudioMix_DbToGain(BalanceLeftDb(gainL, c, a->fPanStart), kDbFloor));
    a->fEnd = static_cast<float>(AudioMix_DbToGain(BalanceLeftDb(gainL, c, a->fPanEnd), kDbFloor));
    b->fStart = static_cast<float>(AudioMix_DbToGain(BalanceRightDb(gainR, c, b->fPanStart), kDbFloor));
    b->fEnd = static_cast<float>(AudioMix_DbToGain(BalanceRightDb(gainR, c, b->fPanEnd), kDbFloor));
    if (oneValue) {
        const tPANMATRIX m = {static_cast<float>(ValueAt(a)), static_cast<float>(ValueAt(b)), 0.0f, 0.0f};
        AudioMix_ApplyPanMatrix(dst, src, frames, &m, add);
        return;
    }
    TwoRamps(a, b, src, dst, frames, [&](float* d, double l, double r, double va, double vb) {
        d[0] = Out(d, va * l, add);
        d[1] = Out(d + 1, vb * r, add);
    });
}

void AudioMix_RampConstantPower(tRAMPSEG* a, float gainL, float gainR, const float* src, float* dst, int32_t frames,
                                int oneValue, int add)
{
    // The segment ramps the negated pan; scaled to the angle in double so that a hard pan's far
    // side stays at the series' own small remainder.
    a->fStart = -a->fPanStart;
    a->fEnd = -a->fPanEnd;
    tRAMPSTATE r;
    RampSeg_GetDifferences(a, &r);
    // Stepping only adds, so scaling the value and its differences once scales all later values
    // too.
    r.v *= kQuarterPi, r.d1 *= kQuarterPi, r.d2 *= kQuarterPi, r.d3 *= kQuarterPi;
    const double gl = gainL, gr = gainR;
    if (oneValue) {
        double l, rt;
        PowerGains(r.v, gl, gr, &l, &rt);
        AudioMix_ApplyGains(dst, src, frames, static_cast<float>(l), static_cast<float>(rt), add);
        return;
    }
    for (int32_t k = 0; k < frames; ++k) {
        double ol, orr;
        PowerGains(r.v, gl, gr, &ol, &orr);
        dst[2 * k] = Out(dst + 2 * k, ol * src[2 * k], add);
        dst[2 * k + 1] = Out(dst + 2 * k + 1, orr * src[2 * k + 1], add);
        r.v += r.d1, r.d1 += r.d2, r.d2 += r.d3;
    }
}

namespace {

// A pan that does not move. Constant power keeps the ramps' own curve, so that the gain does not
// step where an automated pan comes to rest; the other laws are the static law itself.
void StillPan(float* dst, const float* src, int32_t frames, float gainL, float gainR, double pan, int add,
              int32_t type)
{
    // At pan 0.5 the static law would give 0.460 and 0.850 where this curve gives about 0.383 and
    // 0.924. Film goes the same way because its stereo form is the constant-power law.
    if (type == PANTYPE_CONSTANTPOWER || type == PANTYPE_FILM) {
        tRAMPSEG seg = {};
        seg.nCurve = ENVCURVE_HOLD;
        seg.fPanStart = seg.fPanEnd = static_cast<float>(pan);
        seg.nLength = 1;
        AudioMix_RampConstantPower(&seg, gainL, gainR, src, dst, frames, 1, add);
    } else if (pan == 0 && type == PANTYPE_ADDCHANNELS) {
        AudioMix_ApplyGains(dst, src, frames, gainL, gainR, add);
    } else {
        const tPANINPUT in = {gainL, gainR, static_cast<float>(pan), 0.0f, 0.0f, 0.0f, 0};
        tPANMATRIX m = {};
        PanLaw_Compute(&in, &m, type, PANGROUP_STEREO);
        AudioMix_ApplyPanMatrix(dst, src, frames, &m, add);
    }
}

} // namespace

// a and b arrive with the same pan ends; add-channels and the balance laws then write different
// gains into each, so they must be two separate segments. An unknown type leaves dst untouched.
void AudioMix_RampPan(tRAMPSEG* a, tRAMPSEG* b, const float* src, float* dst, int32_t frames, float gainL, float gainR,
                      int oneValue, int add, int sideLeft, int32_t type)
{
    const double gl = gainL, gr = gainR;
    const double p0 = a->fPanStart, p1 = a->fPanEnd;
    switch (type) {
    case PANTYPE_ADDCHANNELS: {
        // One value sits on a single side, so only a true ramp needs the choice per frame.
        // AudioMix_PanEnvelope has already split linear crossings, and an end at exactly 0 does
        // not count as crossing.
        if (!oneValue && ((p0 < 0 && p1 > 0) || (p0 > 0 && p1 < 0))) {
            AddChannelsAcross(a, src, dst, frames, gl, gr, add);
            return;
        }
        // On the left side a is the right channel's own gain and b its share sent left. From pan 0
        // to -0.5 at unity gains, a runs from 1 to 0.5 and b from 0 to 0.5. The right side mirrors
        // this.
        if (sideLeft) {
            a->fStart = static_cast<float>((p0 + 1.0) * gr), a->fEnd = static_cast<float>((p1 + 1.0) * gr);
            b->fStart = static_cast<float>(-p0 * gl), b->fEnd = static_cast<float>(-p1 * gl);
        } else {
            a->fStart = static_cast<float>((1.0 - p0) * gl), a->fEnd = static_cast<float>((1.0 - p1) * gl);
            b->fStart = static_cast<float>(p0 * gr), b->fEnd = static_cast<float>(p1 * gr);
        }
        if (oneValue) {
            const float va = static_cast<float>(ValueAt(a)), vb = static_cast<float>(ValueAt(b));
            const tPANMATRIX m = sideLeft ? tPANMATRIX{gainL, va, 0.0f, vb} : tPANMATRIX{va, gainR, vb, 0.0f};
            AudioMix_ApplyPanMatrix(dst, src, frames, &m, add);
        } else if (sideLeft) {
            AudioMix_RampAddChannelsLeft(a, b, src, dst, frames, gl, add);
        } else {
            AudioMix_RampAddChannelsRight(a, b, src, dst, frames, gr, add);
        }
        return;
    }
    case PANTYPE_CONSTANTPOWER:
    case PANTYPE_FILM: AudioMix_RampConstantPower(a, gainL, gainR, src, dst, frames, oneValue, add); return;
    case PANTYPE_BALANCE0: AudioMix_RampBalance(a, b, src, dst, frames, gainL, gainR, oneValue, add, 0.0); return;
    case PANTYPE_BALANCE3: AudioMix_RampBalance(a, b, src, dst, frames, gainL, gainR, oneValue, add, -3.0); return;
    case PANTYPE_BALANCE6: AudioMix_RampBalance(a, b, src, dst, frames, gainL, gainR, oneValue, add, -6.0); return;
    default: return;
    }
}

// Mixes at most to the end of the current envelope segment and answers the frames done, at least 1
// for a positive count. The lock is held from reading the points to the last frame, because p
// points into the published list; a new early return must release it.
int32_t AudioMix_PanEnvelope(const WAVEFORMATEX* format, float* dst, const float* src, int64_t pos, int32_t count,
                             float gainL, float gainR, float pan, tENVELOPE* envelope, int oneValue, int add,
                             int32_t type)
{
    if (count <= 0)
        return 0;
    EnterCriticalSection(&envelope->cs);
    const uint32_t rate = format->nSamplesPerSec;
    const tNKLIST* list = envelope->pPublished;
    const tNKENVELOPE_PT* p = nullptr;
    uint32_t n = 0;
    if (list && list->nCount > 0 && list->pItems) {
        p = static_cast<const tNKENVELOPE_PT*>(list->pItems);
        n = static_cast<uint32_t>(list->nCount);
    }
    // Point values count toward the left when positive.
    const auto panOf = [&](double value) { return std::clamp(static_cast<double>(pan) - value, -1.0, 1.0); };
    uint32_t i = 0;
    bool next = false;
    double p0, p1;
    if (!p) {
        p0 = p1 = panOf(envelope->fDefault);
    } else {
        i = FindEnvelopePoint(p, n, static_cast<int32_t>(rate), pos);
        next = i + 1 < n;
        // Static pan 0.25 and a point value of 0.5 give -0.25, left of centre. With no following
        // point the last value holds, and equal ends lead to the still path.
        p0 = panOf(p[next ? i : n - 1].fValue);
        p1 = next ? panOf(p[i + 1].fValue) : p0;
    }

    int32_t done = count;
    if (next && p1 != p0) {
        int64_t first = Time_ToSampleCount(p[i].nTime, rate);
        int64_t last = Time_ToSampleCount(p[i + 1].nTime, rate);
        const int32_t curve = p[i].nCurve;
        int64_t limit = last - pos;
        // A linear segment that crosses the centre is mixed in two halves, each on one side.
        if (curve == ENVCURVE_LINEAR && ((p0 > 0 && p1 < 0) || (p0 < 0 && p1 > 0))) {
            const int64_t t0 = p[i].nTime, t1 = p[i + 1].nTime;
            // Finds where the line passes 0: from 0.75 to -0.25 over 1000 time units the fraction
            // is 0.75, so the crossing lies 750 units in. The signs differ, so the divisor cannot
            // be 0.
            const int64_t tc = t0 + static_cast<int64_t>(static_cast<double>(t1 - t0) * p0 / (p0 - p1));
            const int64_t x = Time_ToSampleCount(tc, rate);
            // At or past the crossing the rest runs from 0 to p1. Before it the ramp is cut at x,
            // so the call that starts there takes the other half.
            if (x <= pos) {
                first = x;
                p0 = 0.0;
            } else {
                last = x;
                p1 = 0.0;
                limit = x - pos;
            }
        }
        tRAMPSEG a = {};
        a.nCurve = curve;
        a.fPanStart = static_cast<float>(p0);
        a.fPanEnd = static_cast<float>(p1);
        a.nOffset = pos - first;
        a.nLength = static_cast<int32_t>(std::clamp<int64_t>(last - first, 0, INT_MAX));
        a.dScale = 1.0;
        // One value covers the whole block, so only a real ramp stops at the segment's end. Should
        // the limit come out at 0 or less, one frame is still mixed, so that a caller looping on
        // the answer moves on.
        if (!oneValue && limit < done)
            done = static_cast<int32_t>(std::max<int64_t>(limit, 1));
        const double length = a.nLength < 1 ? 1.0 : a.nLength;
        const double here = p0 + (p1 - p0) * static_cast<double>(a.nOffset) / length;
        // At exactly 0 the side is the one the pan is heading for, so a half that starts at the
        // crossing and goes to -0.5 uses the left formulas from its first frame.
        const int sideLeft = here < 0 || (here == 0 && p1 < 0);
        tRAMPSEG b = a;
        AudioMix_RampPan(&a, &b, src, dst, done, gainL, gainR, oneValue, add, sideLeft, type);
    } else {
        // A still stretch ends where the next segment may start to move.
        if (next && !oneValue) {
            const int64_t left = Time_ToSampleCount(p[i + 1].nTime, rate) - pos;
            if (left < done)
                done = static_cast<int32_t>(std::max<int64_t>(left, 1));
        }
        StillPan(dst, src, done, gainL, gainR, p0, add, type);
    }
    LeaveCriticalSection(&envelope->cs);
    return done;
}
