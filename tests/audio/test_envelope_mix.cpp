// Envelope ramps, the volume-envelope mixer and the point searches.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/mix/audio_mix.h"
#include "framework/helpers.h"
#include "model/envelope.h"
#include "mix_fixtures.h"

namespace {

// Tests the envelope code from the bottom up: ramp kernels frame by frame, the two point searches,
// the constant-run query, then the volume mixer. Expected gains come from tables or from the
// closed forms in Curve, and are compared with what the kernels leave in a buffer when the source
// is all ones. CTestEnvelope owns one envelope: the constructor builds it from a point list, Get
// lends it out and the destructor frees it, so a borrowed pointer must not outlive the object.
// Positions are frames at the fixtures' unit rate, where they equal the point times, except in the
// twin-search test, which runs at 44100.
class CTestEnvelope {
public:
    explicit CTestEnvelope(std::vector<tNKENVELOPE_PT> points, int32_t kind = ENVKIND_VOLUME)
    {
        // A constructor cannot hold a fatal ASSERT, so a failed create is recorded and the test
        // goes on with whatever m_e then holds.
        EXPECT_EQ(NK_S_OK, Envelope_Create(&m_e, 0.0f, 2.0f, 1.0f, kind, static_cast<int32_t>(points.size()),
                                           points.data()));
    }
    ~CTestEnvelope() { Envelope_Free(m_e); }
    tENVELOPE* Get() const { return m_e; }

private:
    tENVELOPE* m_e = nullptr;
};

// The gains a ramp kernel applies, read back from a source of ones.
std::vector<double> LeftGains(const tRAMPSEG& seg, int frames)
{
    // Interleaved stereo, two floats a frame. With a source of ones the product is the gain
    // itself, and the last argument 0 makes the kernel replace dst instead of adding to it.
    std::vector<float> src(2 * frames, 1.0f), dst(2 * frames, 0.0f);
    AudioMix_RampGains(&seg, src.data(), dst.data(), frames, 0);
    std::vector<double> g;
    for (int k = 0; k < frames; ++k) {
        // Exact equality is intended: both sides must get the same gain, bit for bit.
        EXPECT_EQ(dst[2 * k], dst[2 * k + 1]);
        g.push_back(dst[2 * k]);
    }
    return g;
}

// The offset is the place in the segment where the first output frame lies; a negative one starts
// the call before the segment. A dScale of 1.0 leaves the gains as they are.
tRAMPSEG Segment(int32_t curve, float start, float end, int32_t length, int64_t offset = 0)
{
    tRAMPSEG s = {};
    s.nCurve = curve;
    s.fStart = start;
    s.fEnd = end;
    s.nLength = length;
    s.nOffset = offset;
    s.dScale = 1.0;
    return s;
}

// t is the fraction of the segment passed and may be negative, in which case the same polynomial
// is simply extended. FAST mirrors SLOW: from 0 to 1 at t = 0.25, SLOW gives 0.0625 and FAST 1 -
// 0.5625 = 0.4375. SMOOTH is flat at both ends, SHARP is flat in the middle.
double Curve(int32_t curve, double start, double end, double t)
{
    const double d = end - start;
    switch (curve) {
    case ENVCURVE_SMOOTH: return start + d * (3 * t * t - 2 * t * t * t);
    case ENVCURVE_SHARP: return start + d * (4 * t * t * t - 6 * t * t + 3 * t);
    case ENVCURVE_FAST: return end - d * (1 - t) * (1 - t);
    case ENVCURVE_SLOW: return start + d * t * t;
    case ENVCURVE_LINEAR: return start + d * t;
    default: return start;
    }
}

} // namespace

TEST(EnvelopeRamps, QuadraticAndHoldShapesFrameByFrame)
{
    // Frame k of 4 stands at t = k / 4, so the end value is not reached inside the segment: SLOW
    // stops at 0.75 squared = 0.5625.
    struct {
        int32_t curve;
        float end;
        std::vector<double> gains;
    } const cases[] = {
        {ENVCURVE_SLOW, 1.0f, {0.0, 0.0625, 0.25, 0.5625}},
        {ENVCURVE_FAST, 1.0f, {0.0, 0.4375, 0.75, 0.9375}},
        {ENVCURVE_HOLD, 7.0f, {0.5, 0.5, 0.5, 0.5}},
        {3, 1.0f, {0.0, 0.4375, 0.75, 0.9375}},      // unknown codes shaped by their bits: 3 as fast
        {-1, 1.0f, {0.0, 0.25, 0.5, 0.75}},          // -1 as linear
    };
    for (const auto& c : cases) {
        // HOLD runs from 0.5 with an end value of 7, so any leak of the end value into the gains
        // would show at once.
        const std::vector<double> g = LeftGains(Segment(c.curve, c.curve == ENVCURVE_HOLD ? 0.5f : 0.0f, c.end, 4), 4);
        for (size_t k = 0; k < g.size(); ++k)
            EXPECT_NEAR(c.gains[k], g[k], 1e-7) << "curve " << c.curve << " frame " << k;
    }
}

// Every shape followed across a long segment, from the start, from an offset inside it and from before it.
TEST(EnvelopeRamps, RampsFollowEveryCurve)
{
    const int32_t curves[] = {ENVCURVE_LINEAR, ENVCURVE_FAST, ENVCURVE_SLOW, ENVCURVE_SMOOTH, ENVCURVE_SHARP};
    const int n = 4800;
    for (int32_t curve : curves) {
        for (int64_t offset : {int64_t(0), int64_t(1234), int64_t(-50)}) {
            // A positive offset shortens the run so that it ends on the segment's last frame: 4800
            // - 1234 = 3566 frames. A negative offset keeps all 4800 and stops 50 frames short of
            // the end.
            const int frames = n - static_cast<int>(offset > 0 ? offset : 0);
            const std::vector<double> g = LeftGains(Segment(curve, 0.25f, 1.75f, n, offset), frames);
            double worst = 0;
            for (int k = 0; k < frames; ++k)
                worst = std::max(worst, std::fabs(g[k] - Curve(curve, 0.25, 1.75, double(offset + k) / n)));
            // Quadratics step by exact differences; cubics by derivatives, close to the curve and
            // exact again at the first frame of every call.
            const bool cubic = curve == ENVCURVE_SMOOTH || curve == ENVCURVE_SHARP;
            // 1.5 is the height of the ramp, so the cubic bound is 8 * 1.5 / 4800 = 0.0025, while
            // quadratic and linear shapes must stay within 0.00001.
            EXPECT_LT(worst, cubic ? 8.0 * 1.5 / n : 1e-5) << "curve " << curve << " offset " << offset;
            EXPECT_NEAR(Curve(curve, 0.25, 1.75, double(offset) / n), g[0], 1e-6) << "curve " << curve;
        }
    }
}

TEST(EnvelopeRamps, ScaledFormsAndAdding)
{
    // The gain rises by 0.1 a frame and the source is 2. When added to a dst of 1, frame 4 gives 1
    // + 0.5 * 0.4 * 2 = 1.4 on the scaled left and 1.8 on the right.
    const tRAMPSEG seg = Segment(ENVCURVE_LINEAR, 0.0f, 1.0f, 10);
    std::vector<float> src(20, 2.0f), dst(20, 1.0f);
    AudioMix_RampGainsLeftScaled(&seg, src.data(), dst.data(), 10, 0.5, 1);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(1.0 + 0.5 * 0.1 * k * 2.0, dst[2 * k], 1e-6);
        EXPECT_NEAR(1.0 + 0.1 * k * 2.0, dst[2 * k + 1], 1e-6);
    }
    // The last argument is now 0, so the sums of the first call must be overwritten; that is why
    // the expected values below have no 1.0 term.
    AudioMix_RampGainsRightScaled(&seg, src.data(), dst.data(), 10, 0.25, 0);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(0.1 * k * 2.0, dst[2 * k], 1e-6);
        EXPECT_NEAR(0.25 * 0.1 * k * 2.0, dst[2 * k + 1], 1e-6);
    }
}

TEST(EnvelopeSearch, FindEnvelopePointCases)
{
    // The answer is the last point whose time is not after pos, or 0 when pos lies before the
    // first point. Of points at equal times the later one wins: at 500 the answer is 2, at 499 it
    // is still 0.
    struct {
        std::vector<int64_t> frames;
        int64_t pos;
        uint32_t want;
    } const cases[] = {
        {{0}, -100, 0},
        {{0}, 100000, 0},
        {{0, 1000}, 999, 0},
        {{0, 1000}, 1000, 1},
        {{0, 1000}, -5, 0},
        {{0, 500, 500, 800}, 500, 2},
        {{0, 500, 500, 800}, 499, 0},
        {{0, 500, 500, 800}, 900, 3},
        {{100, 200, 300, 400, 500}, 50, 0},
        {{100, 200, 300, 400, 500}, 350, 2},
    };
    for (const auto& c : cases) {
        std::vector<tNKENVELOPE_PT> p;
        for (int64_t f : c.frames)
            p.push_back(MixPoint(f, 1.0f));
        EXPECT_EQ(c.want, FindEnvelopePoint(p.data(), static_cast<uint32_t>(p.size()), kMixUnitRate, c.pos))
            << "pos " << c.pos << " of " << p.size();
    }
}

// With no points the search names no point: the count (0), never an index past the list's end.
TEST(EnvelopeSearch, NoPointsAnswersNone)
{
    // First a valid pointer with a count of 0, then a null one: the count alone must settle the
    // answer.
    tNKENVELOPE_PT one = MixPoint(0, 1.0f);
    EXPECT_EQ(0u, FindEnvelopePoint(&one, 0, kMixUnitRate, 12345));
    EXPECT_EQ(0u, FindEnvelopePoint(nullptr, 0, kMixUnitRate, 0));

    CTestEnvelope env({MixPoint(0, 0.0f), MixPoint(100, 1.0f)});
    tNKLIST* list = env.Get()->pPublished;
    const int32_t kept = list->nCount;
    // The list is emptied in place and its count put back at the end, before the envelope is
    // freed. The checks between are EXPECTs, which carry on after a failure, so the restore is
    // still reached.
    list->nCount = 0;
    // 99 is a marker: reading 0 afterwards proves that the search wrote the index.
    uint32_t index = 99;
    EXPECT_TRUE(AudioMix_FindEnvelopeSegment(env.Get(), 50, kMixUnitRate, &index));
    EXPECT_EQ(0u, index);
    const WAVEFORMATEX f = MixFormat();
    int32_t run = 0, r1 = -1, r2 = -1;
    EXPECT_EQ(ENVRUN_ON, Envelope_GetConstantRun(env.Get(), &f, 50, 777, &run, &r1, &r2));
    EXPECT_EQ(777, run);
    // The volume mixer takes the envelope's resting value (1.0 here).
    std::vector<float> src(8, 1.0f), dst(8, 0.0f);
    EXPECT_EQ(4, AudioMix_VolumeEnvelope(&f, dst.data(), src.data(), 50, 4, 0.5f, 0.25f, env.Get(), 0, 0));
    EXPECT_FLOAT_EQ(0.5f, dst[0]);
    EXPECT_FLOAT_EQ(0.25f, dst[7]);
    list->nCount = kept;
}

// The linear twin answers the same index as the bisection at every position, at a real rate.
TEST(EnvelopeSearch, LinearTwinAgreesWithTheBisection)
{
    // The fixed seed gives the same points on each run, so a failing position can be reproduced.
    std::mt19937 random(7);
    std::vector<tNKENVELOPE_PT> points;
    int64_t t = 0;
    for (int i = 0; i < 40; ++i) {
        points.push_back(MixPoint(t, 1.0f));
        t += (random() % 4 == 0) ? 0 : 1 + random() % 30000;    // some equal times
    }
    CTestEnvelope env(points);
    const uint32_t rate = 44100;
    // t has moved on one more step after the last point was stored, so the sweep also covers the
    // frames after that point.
    const int64_t last = Time_ToSampleCount(t, rate);
    for (int64_t pos = -10; pos <= last + 10; ++pos) {
        uint32_t index = 0;
        // The return value tells whether the index is the last point, which is 39 of the 40 here.
        const bool atEnd = AudioMix_FindEnvelopeSegment(env.Get(), pos, rate, &index);
        const uint32_t want = FindEnvelopePoint(points.data(), 40, rate, pos);
        ASSERT_EQ(want, index) << "pos " << pos;
        ASSERT_EQ(want == 39, atEnd) << "pos " << pos;
    }
}

TEST(EnvelopeSearch, ConstantRunOfAMuteEnvelope)
{
    // Neighbouring points with the same value form one run. From 50 the envelope stays on through
    // the point at 100 until 200, giving 150 frames unless the limit is smaller; from -20 it is
    // 220. After the last point the run is the whole limit.
    CTestEnvelope env({MixPoint(0, 1.0f, ENVCURVE_HOLD), MixPoint(100, 1.0f, ENVCURVE_HOLD), MixPoint(200, 0.0f, ENVCURVE_HOLD),
                       MixPoint(300, 0.0f, ENVCURVE_HOLD), MixPoint(400, 1.0f, ENVCURVE_HOLD)},
                      ENVKIND_MUTE);
    const WAVEFORMATEX f = MixFormat();
    struct {
        int64_t pos;
        int32_t limit, result, run;
    } const cases[] = {
        {50, 1000, ENVRUN_ON, 150},
        {50, 100, ENVRUN_ON, 100},
        {200, 1000, ENVRUN_OFF, 200},
        {250, 1000, ENVRUN_OFF, 150},
        {400, 1000, ENVRUN_ON, 1000},
        {-20, 1000, ENVRUN_ON, 220},
    };
    for (const auto& c : cases) {
        // r1 and r2 start at -1, so the zeros checked below must have been written by the call.
        int32_t run = 0, r1 = -1, r2 = -1;
        EXPECT_EQ(c.result, Envelope_GetConstantRun(env.Get(), &f, c.pos, c.limit, &run, &r1, &r2)) << c.pos;
        EXPECT_EQ(c.run, run) << c.pos;
        EXPECT_EQ(0, r1);
        EXPECT_EQ(0, r2);
    }
}

TEST(VolumeEnvelope, RampedModeStopsAtTheSegmentEnd)
{
    CTestEnvelope env({MixPoint(0, 0.0f), MixPoint(100, 1.0f), MixPoint(200, 1.0f)});
    const WAVEFORMATEX f = MixFormat();
    std::vector<float> src(600, 1.0f), dst(600, 0.0f);
    // 300 frames are asked for but 100 come back: a call in ramped mode covers one segment at
    // most, and the caller must use the returned count to advance.
    EXPECT_EQ(100, AudioMix_VolumeEnvelope(&f, dst.data(), src.data(), 0, 300, 1.0f, 1.0f, env.Get(), 0, 0));
    for (int k = 0; k < 100; ++k) {
        ASSERT_NEAR(0.01 * k, dst[2 * k], 1e-6) << k;
        ASSERT_NEAR(0.01 * k, dst[2 * k + 1], 1e-6) << k;
    }
    EXPECT_EQ(0.0f, dst[200]);    // nothing past the segment
    // The caller goes on from where the call stopped.
    EXPECT_EQ(100, AudioMix_VolumeEnvelope(&f, dst.data() + 200, src.data(), 100, 200, 1.0f, 1.0f, env.Get(), 0, 0));
    EXPECT_NEAR(1.0, dst[200], 1e-6);
    // After the last point: the whole count at its value.
    EXPECT_EQ(300, AudioMix_VolumeEnvelope(&f, dst.data(), src.data(), 200, 300, 0.5f, 0.5f, env.Get(), 0, 0));
    EXPECT_FLOAT_EQ(0.5f, dst[599]);
}

TEST(VolumeEnvelope, UnequalGainsScaleTheQuieterSide)
{
    // The envelope is 1.0 throughout, so the output is the channel gains themselves. The pairs
    // cover a quieter left, a quieter right and equal sides, each with oneValue off and on.
    CTestEnvelope env({MixPoint(0, 1.0f), MixPoint(1000, 1.0f)});
    const WAVEFORMATEX f = MixFormat();
    std::vector<float> src(64, 1.0f), dst(64, 0.0f);
    struct {
        float gl, gr;
    } const gains[] = {{0.5f, 1.0f}, {1.0f, 0.25f}, {0.75f, 0.75f}};
    for (const auto& g : gains) {
        for (int oneValue : {0, 1}) {
            EXPECT_EQ(32, AudioMix_VolumeEnvelope(&f, dst.data(), src.data(), 10, 32, g.gl, g.gr, env.Get(), oneValue, 0));
            for (int k = 0; k < 32; ++k) {
                ASSERT_FLOAT_EQ(g.gl, dst[2 * k]);
                ASSERT_FLOAT_EQ(g.gr, dst[2 * k + 1]);
            }
        }
    }
}

TEST(VolumeEnvelope, OneValueModeCoversTheWholeCount)
{
    CTestEnvelope env({MixPoint(0, 0.0f), MixPoint(100, 1.0f)});
    const WAVEFORMATEX f = MixFormat();
    std::vector<float> src(1000, 1.0f), dst(1000, 0.0f);
    // The value is taken once at position 25, which is 25 / 100 = 0.25, and kept for all 500
    // frames, even beyond the point at 100. The right gain of 0.5 makes it 0.125.
    EXPECT_EQ(500, AudioMix_VolumeEnvelope(&f, dst.data(), src.data(), 25, 500, 1.0f, 0.5f, env.Get(), 1, 0));
    for (int k = 0; k < 500; ++k) {
        ASSERT_NEAR(0.25, dst[2 * k], 1e-6);
        ASSERT_NEAR(0.125, dst[2 * k + 1], 1e-6);
    }
    // One point: its value for the whole count.
    CTestEnvelope single({MixPoint(0, 0.5f)});
    // The final argument 1 adds to dst, which still holds 0.125 on the right from the call above,
    // hence 0.125 + 0.5. The position lies far past the single point on purpose.
    EXPECT_EQ(500, AudioMix_VolumeEnvelope(&f, dst.data(), src.data(), 1 << 20, 500, 1.0f, 1.0f, single.Get(), 0, 1));
    EXPECT_NEAR(0.125 + 0.5, dst[999], 1e-6);
}
