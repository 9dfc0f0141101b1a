// Pan laws, the ramped stereo pan and the pan-envelope mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/mix/audio_pan.h"
#include "model/envelope.h"
#include "mix_fixtures.h"

namespace {




class CPanEnvelope {
public:
    explicit CPanEnvelope(std::vector<tNKENVELOPE_PT> points, int32_t kind = ENVKIND_PAN)
    {
        EXPECT_EQ(NK_S_OK, Envelope_Create(&m_e, -1.0f, 1.0f, 0.0f, kind, static_cast<int32_t>(points.size()),
                                           points.data()));
    }
    ~CPanEnvelope() { Envelope_Free(m_e); }
    tENVELOPE* Get() const { return m_e; }

private:
    tENVELOPE* m_e = nullptr;
};

tPANMATRIX Law(int32_t type, float pan, float depth = 0.0f, float centre = 0.0f, uint32_t mask = PANGROUP_STEREO,
               uint32_t speakers = PANSPK_ALL, float gl = 1.0f, float gr = 1.0f)
{
    const tPANINPUT in = {gl, gr, pan, depth, centre, 0.0f, speakers};
    tPANMATRIX m = {};
    EXPECT_EQ(0, PanLaw_Compute(&in, &m, type, mask));
    return m;
}

// What an automated pan applies: constant power keeps the ramps' own curve, moving or at rest.
tPANMATRIX AutomatedLaw(int32_t type, float pan, float gain = 1.0f)
{
    if (type != PANTYPE_CONSTANTPOWER && type != PANTYPE_FILM)
        return Law(type, pan, 0, 0, PANGROUP_STEREO, PANSPK_ALL, gain, gain);
    const double a = -pan * 0.7853981633974483;
    return {static_cast<float>(0.707 * (std::cos(a) + std::sin(a)) * gain),
            static_cast<float>(0.707 * (std::cos(a) - std::sin(a)) * gain), 0, 0};
}


void ExpectMatrix(const tPANMATRIX& want, const tPANMATRIX& got, double tol, const char* what)
{
    EXPECT_NEAR(want.fLL, got.fLL, tol) << what;
    EXPECT_NEAR(want.fRR, got.fRR, tol) << what;
    EXPECT_NEAR(want.fLR, got.fLR, tol) << what;
    EXPECT_NEAR(want.fRL, got.fRL, tol) << what;
}

} // namespace

TEST(PanLaw, StereoPositionsPerLaw)
{
    struct tCase {
        int32_t type;
        float pan;
        tPANMATRIX want;
    };
    const double k3 = std::pow(10.0, -3.0 / 20.0), k6 = std::pow(10.0, -6.0 / 20.0);
    const tCase cases[] = {
        {PANTYPE_ADDCHANNELS, -1.0f, {1, 0, 0, 1}},
        {PANTYPE_ADDCHANNELS, -0.5f, {1, 0.5f, 0, 0.5f}},
        {PANTYPE_ADDCHANNELS, 0.0f, {1, 1, 0, 0}},
        {PANTYPE_ADDCHANNELS, 1.0f, {0, 1, 1, 0}},
        {PANTYPE_CONSTANTPOWER, 0.0f, {0.70711f, 0.70711f, 0, 0}},
        {PANTYPE_CONSTANTPOWER, -1.0f, {1, 0, 0, 0}},
        {PANTYPE_CONSTANTPOWER, 1.0f, {0, 1, 0, 0}},
        {PANTYPE_FILM, 0.0f, {0.70711f, 0.70711f, 0, 0}},
        {PANTYPE_BALANCE0, 0.0f, {1, 1, 0, 0}},
        {PANTYPE_BALANCE0, -1.0f, {1, 0, 0, 0}},
        {PANTYPE_BALANCE0, -0.5f, {1, 0.5f, 0, 0}},
        {PANTYPE_BALANCE3, 0.0f, {0.70795f, 0.70795f, 0, 0}},
        {PANTYPE_BALANCE3, -1.0f, {1, 0, 0, 0}},
        {PANTYPE_BALANCE3, 0.5f, {static_cast<float>(k3 * 0.5), static_cast<float>(std::pow(10.0, -1.5 / 20)), 0, 0}},
        {PANTYPE_BALANCE6, 0.0f, {static_cast<float>(k6), static_cast<float>(k6), 0, 0}},
        {PANTYPE_BALANCE6, 1.0f, {0, 1, 0, 0}},
    };
    for (const tCase& c : cases) {
        const tPANMATRIX m = Law(c.type, c.pan);
        ExpectMatrix(c.want, m, 1e-5, ("type " + std::to_string(c.type) + " pan " + std::to_string(c.pan)).c_str());
    }
    // Exact values where the law promises them.
    EXPECT_EQ(1.0f, Law(PANTYPE_BALANCE0, -1.0f).fLL);
    EXPECT_EQ(0.0f, Law(PANTYPE_CONSTANTPOWER, 1.0f).fLL);
    EXPECT_EQ(0.0f, Law(PANTYPE_CONSTANTPOWER, -1.0f).fRR);
    // Gains scale the matrix.
    const tPANMATRIX g = Law(PANTYPE_ADDCHANNELS, -1.0f, 0, 0, PANGROUP_STEREO, PANSPK_ALL, 0.5f, 0.25f);
    ExpectMatrix({0.5f, 0.0f, 0.0f, 0.5f}, g, 1e-7, "gains");
}

TEST(PanLaw, CentreLevelAndPowerSums)
{
    struct tCase {
        int32_t type;
        double centreDb;
    };
    const tCase cases[] = {{PANTYPE_ADDCHANNELS, 0.0}, {PANTYPE_CONSTANTPOWER, -3.0103}, {PANTYPE_BALANCE0, 0.0},
                           {PANTYPE_BALANCE3, -3.0},    {PANTYPE_BALANCE6, -6.0},         {PANTYPE_FILM, -3.0103}};
    for (const tCase& c : cases) {
        const tPANMATRIX m = Law(c.type, 0.0f);
        EXPECT_NEAR(c.centreDb, 20.0 * std::log10(m.fLL), 1e-3) << c.type;
        EXPECT_EQ(m.fLL, m.fRR) << c.type;
    }
    // Constant power keeps the summed power of a mono source within half a decibel across the
    // field (its cubic is exact at the centre and the sides).
    for (int i = -20; i <= 20; ++i) {
        const tPANMATRIX m = Law(PANTYPE_CONSTANTPOWER, i / 20.0f);
        const double power = double(m.fLL) * m.fLL + double(m.fRR) * m.fRR;
        EXPECT_NEAR(0.0, 10.0 * std::log10(power), 0.5) << i;
        if (i == 0 || i == 20 || i == -20) {
            EXPECT_NEAR(1.0, power, 1e-6) << i;
        }
    }
}

TEST(PanLaw, SurroundGroups)
{
    // Constant power with the whole front image sent to the centre: the front pair is silent.
    const tPANMATRIX front = Law(PANTYPE_CONSTANTPOWER, 0.3f, 0.2f, 1.0f, PANGROUP_FRONT);
    ExpectMatrix({0, 0, 0, 0}, front, 0, "cp front");

    // Film straight ahead at full radius: the centre speaker takes the image, no spread.
    tPANMATRIX c = Law(PANTYPE_FILM, 0.0f, 1.0f, 1.0f, PANGROUP_CENTRE);
    EXPECT_NEAR(0.5, c.fLL, 1e-6);
    EXPECT_NEAR(0.5, c.fRL, 1e-6);
    ExpectMatrix({0, 0, 0, 0}, Law(PANTYPE_FILM, 0.0f, 1.0f, 1.0f, PANGROUP_FRONT), 1e-6, "film front");
    ExpectMatrix({0, 0, 0, 0}, Law(PANTYPE_FILM, 0.0f, 1.0f, 1.0f, PANGROUP_REAR), 1e-6, "film rear");

    // Film at the room's middle: every speaker gets its share of the spread, q = 1/sqrt 5 times its
    // weight.
    const double q = 1.0 / std::sqrt(5.0);
    const tPANMATRIX f0 = Law(PANTYPE_FILM, 0.0f, 0.0f, 0.0f, PANGROUP_FRONT);
    const tPANMATRIX r0 = Law(PANTYPE_FILM, 0.0f, 0.0f, 0.0f, PANGROUP_REAR);
    EXPECT_NEAR(q * std::sqrt(1.5), f0.fLL, 1e-6);
    EXPECT_NEAR(q, r0.fRR, 1e-6);

    // Film keeps the total power of a mono source at 1 everywhere in the room.
    for (float ce : {0.0f, 0.5f, 1.0f}) {
        for (int ix = -4; ix <= 4; ++ix) {
            for (int iy = -4; iy <= 4; ++iy) {
                const float x = ix / 4.0f, y = iy / 4.0f;
                const tPANMATRIX fr = Law(PANTYPE_FILM, x, y, ce, PANGROUP_FRONT);
                const tPANMATRIX re = Law(PANTYPE_FILM, x, y, ce, PANGROUP_REAR);
                const tPANMATRIX ct = Law(PANTYPE_FILM, x, y, ce, PANGROUP_CENTRE);
                const double power = double(fr.fLL) * fr.fLL + double(fr.fRR) * fr.fRR + double(re.fLL) * re.fLL +
                                     double(re.fRR) * re.fRR + 4.0 * double(ct.fLL) * ct.fLL;
                EXPECT_NEAR(1.0, power, 1e-4) << x << " " << y << " ce " << ce;
            }
        }
    }

    // Full left at the front: the front-left speaker only.
    const tPANMATRIX hardLeft = Law(PANTYPE_FILM, -0.5f, 0.866f, 0.0f, PANGROUP_FRONT);
    EXPECT_NEAR(1.0, hardLeft.fLL, 1e-3);
    EXPECT_NEAR(0.0, hardLeft.fRR, 1e-3);
}

TEST(PanLaw, SpeakerEnablesAndGroupMasks)
{
    const int32_t types[] = {PANTYPE_ADDCHANNELS, PANTYPE_CONSTANTPOWER, PANTYPE_BALANCE3, PANTYPE_FILM};
    for (int32_t type : types) {
        const tPANMATRIX fl = Law(type, -0.2f, 0.3f, 0.5f, PANGROUP_FRONT, PANSPK_ALL & ~PANSPK_FRONTLEFT);
        EXPECT_EQ(0.0f, fl.fLL) << type;
        EXPECT_EQ(0.0f, fl.fRL) << type;
        EXPECT_NE(0.0f, fl.fRR) << type;
        const tPANMATRIX rr = Law(type, -0.2f, -0.3f, 0.5f, PANGROUP_REAR, PANSPK_ALL & ~PANSPK_REARRIGHT);
        EXPECT_EQ(0.0f, rr.fRR) << type;
        EXPECT_EQ(0.0f, rr.fLR) << type;
        EXPECT_NE(0.0f, rr.fLL) << type;
        // The LFE half of the centre group ignores the position.
        for (float x : {-1.0f, 0.0f, 0.7f}) {
            const tPANMATRIX ct = Law(type, x, 0.4f, 0.5f, PANGROUP_CENTRE, PANSPK_ALL, 1.0f, 0.8f);
            EXPECT_FLOAT_EQ(0.4f, ct.fRR) << type;
            EXPECT_FLOAT_EQ(0.4f, ct.fLR) << type;
            const tPANMATRIX noLfe = Law(type, x, 0.4f, 0.5f, PANGROUP_CENTRE, PANSPK_ALL & ~PANSPK_LFE);
            EXPECT_EQ(0.0f, noLfe.fRR) << type;
        }
    }
    // A mask that selects no group, or an unknown law, leaves the matrix as it was.
    for (uint32_t mask : {0x1u, 0x12u, 0x4u}) {
        tPANMATRIX m = {7, 7, 7, 7};
        const tPANINPUT in = {1, 1, 0.5f, 0, 0, 0, PANSPK_ALL};
        PanLaw_Compute(&in, &m, PANTYPE_FILM, mask);
        ExpectMatrix({7, 7, 7, 7}, m, 0, "mask");
    }
    tPANMATRIX m = {7, 7, 7, 7};
    const tPANINPUT in = {1, 1, 0.5f, 0, 0, 0, PANSPK_ALL};
    PanLaw_Compute(&in, &m, 6, PANGROUP_STEREO);
    ExpectMatrix({7, 7, 7, 7}, m, 0, "type");
}

TEST(PanLaw, ContourSearchesMeetTheirRatio)
{
    for (int32_t type : {PANTYPE_CONSTANTPOWER, PANTYPE_BALANCE3, PANTYPE_FILM}) {
        for (double db : {0.0, -3.0, -6.0}) {
            float pan = 9.0f;
            EXPECT_EQ(0, PanLaw_FindPanForRatio(type, db, 0.0f, &pan));
            const tPANMATRIX r = Law(type, pan, 0.0f, 0.0f, PANGROUP_REAR, 0xFFFFFFF7u);
            const double ratio = (double(r.fLL) + r.fRL) / (double(r.fRR) + r.fLR);
            EXPECT_NEAR(1.0, ratio / std::pow(10.0, db / 20.0), 0.011) << type << " " << db;
        }
        float depth = 9.0f;
        EXPECT_EQ(0, PanLaw_FindDepthForRatio(type, -3.0, 0.0f, &depth));
        EXPECT_GT(depth, -1.0f);
        EXPECT_LT(depth, 1.0f);
    }
    // A ratio the ends do not bracket still ends, inside the field.
    float pan = 9.0f;
    EXPECT_EQ(0, PanLaw_FindPanForRatio(PANTYPE_CONSTANTPOWER, 400.0, 0.0f, &pan));
    EXPECT_LE(std::fabs(pan), 1.0f);
    float centre = 0.0f;
    EXPECT_EQ(static_cast<int32_t>(0x80004005u), PanLaw_FindCentreForRatio(PANTYPE_FILM, -3.0, 0, 0, &centre));
}

namespace {

tRAMPSEG PanSeg(float p0, float p1, int32_t length, int32_t curve = ENVCURVE_LINEAR, int64_t offset = 0)
{
    tRAMPSEG s = {};
    s.nCurve = curve;
    s.fPanStart = p0;
    s.fPanEnd = p1;
    s.nLength = length;
    s.nOffset = offset;
    s.dScale = 1.0;
    return s;
}

tPANMATRIX RampAt(int32_t type, float pan, int oneValue)
{
    const auto m = MeasureMatrix(4, [&](const float* src, float* dst) {
        tRAMPSEG a = PanSeg(pan, pan, 100), b = a;
        AudioMix_RampPan(&a, &b, src, dst, 4, 1.0f, 1.0f, oneValue, 0, pan < 0, type);
    });
    return m[3];
}

} // namespace

TEST(PanRamp, GainsAtFixedPans)
{
    struct tCase {
        int32_t type;
        float pan;
        tPANMATRIX want;
        double tol;
    };
    const tCase cases[] = {
        {PANTYPE_CONSTANTPOWER, 0.0f, {0.707f, 0.707f, 0, 0}, 1e-6},
        {PANTYPE_CONSTANTPOWER, -1.0f, {0.99985f, 1.6e-8f, 0, 0}, 1e-5},
        {PANTYPE_CONSTANTPOWER, -0.5f, {0.92374f, 0.38263f, 0, 0}, 1e-5},
        {PANTYPE_FILM, -0.5f, {0.92374f, 0.38263f, 0, 0}, 1e-5},
        {PANTYPE_BALANCE3, 0.0f, {0.70795f, 0.70795f, 0, 0}, 1e-5},
        {PANTYPE_BALANCE0, -0.5f, {1.0f, 0.5f, 0, 0}, 1e-5},
        {PANTYPE_BALANCE6, -1.0f, {1.0f, 0.0f, 0, 0}, 0},
        {PANTYPE_ADDCHANNELS, -1.0f, {1, 0, 0, 1}, 0},
        {PANTYPE_ADDCHANNELS, 0.5f, {0.5f, 1, 0.5f, 0}, 1e-6},
    };
    for (const tCase& c : cases) {
        for (int oneValue : {0, 1}) {
            const std::string what = "type " + std::to_string(c.type) + " pan " + std::to_string(c.pan) +
                                     (oneValue ? " one value" : " ramped");
            ExpectMatrix(c.want, RampAt(c.type, c.pan, oneValue), c.tol, what.c_str());
        }
    }
    // The truncated series leaves the far side of a hard pan just above 0.
    EXPECT_GT(RampAt(PANTYPE_CONSTANTPOWER, -1.0f, 0).fRR, 0.0f);
    // An unknown law mixes nothing.
    std::vector<float> src(8, 1.0f), dst(8, 3.0f);
    tRAMPSEG a = PanSeg(0.2f, 0.4f, 10), b = a;
    AudioMix_RampPan(&a, &b, src.data(), dst.data(), 4, 1, 1, 0, 0, 0, 9);
    EXPECT_EQ(std::vector<float>(8, 3.0f), dst);
}

TEST(PanRamp, RampsFollowTheLawAndReachTheirEnds)
{
    // Balance and Add Channels ramps between the law's gains at the ends; a linear 100-frame ramp
    // read from its end frame (offset = length) gives the end value exactly.
    for (int32_t type : {PANTYPE_ADDCHANNELS, PANTYPE_BALANCE0, PANTYPE_BALANCE3, PANTYPE_BALANCE6}) {
        const auto m = MeasureMatrix(1, [&](const float* src, float* dst) {
            tRAMPSEG a = PanSeg(-0.2f, -0.8f, 100, ENVCURVE_LINEAR, 100), b = a;
            AudioMix_RampPan(&a, &b, src, dst, 1, 1.0f, 1.0f, 0, 0, 1, type);
        });
        ExpectMatrix(Law(type, -0.8f), m[0], 1e-6, ("end " + std::to_string(type)).c_str());
        const auto s = MeasureMatrix(1, [&](const float* src, float* dst) {
            tRAMPSEG a = PanSeg(-0.2f, -0.8f, 100), b = a;
            AudioMix_RampPan(&a, &b, src, dst, 1, 1.0f, 1.0f, 0, 0, 1, type);
        });
        ExpectMatrix(Law(type, -0.2f), s[0], 1e-6, ("start " + std::to_string(type)).c_str());
    }
}

TEST(PanEnvelope, PointValuesCountTowardTheLeftAndClamp)
{
    const WAVEFORMATEX f = MixFormat(kMixUnitRate);
    struct tCase {
        float stat;
        float value;
        float pan;
    };
    for (const tCase& c : {tCase{0.0f, 0.25f, -0.25f}, tCase{0.8f, -0.6f, 1.0f}, tCase{-0.5f, 0.9f, -1.0f}}) {
        CPanEnvelope env({MixPoint(0, c.value)});
        for (int32_t type : {PANTYPE_ADDCHANNELS, PANTYPE_CONSTANTPOWER, PANTYPE_BALANCE3}) {
            int32_t done = -1;
            const auto m = MeasureMatrix(16, [&](const float* src, float* dst) {
                done = AudioMix_PanEnvelope(&f, dst, src, 40, 16, 1.0f, 1.0f, c.stat, env.Get(), 0, 0, type);
            });
            EXPECT_EQ(16, done);
            ExpectMatrix(AutomatedLaw(type, c.pan), m[15], 1e-6, std::to_string(c.value).c_str());
        }
    }
}

TEST(PanEnvelope, LinearCentreCrossingSplitsTheSegment)
{
    const WAVEFORMATEX f = MixFormat(kMixUnitRate);
    // Pan 0.5 at frame 0 to -0.5 at frame 100 (point values are the negated pan).
    CPanEnvelope env({MixPoint(0, -0.5f), MixPoint(100, 0.5f)});
    std::vector<float> src(400, 1.0f), dst(400, 0.0f);
    EXPECT_EQ(50, AudioMix_PanEnvelope(&f, dst.data(), src.data(), 0, 200, 1, 1, 0, env.Get(), 0, 0,
                                       PANTYPE_ADDCHANNELS));
    EXPECT_EQ(50, AudioMix_PanEnvelope(&f, dst.data(), src.data(), 50, 150, 1, 1, 0, env.Get(), 0, 0,
                                       PANTYPE_ADDCHANNELS));
    // Past the last point the pan is still: the whole count.
    EXPECT_EQ(100, AudioMix_PanEnvelope(&f, dst.data(), src.data(), 100, 100, 1, 1, 0, env.Get(), 0, 0,
                                        PANTYPE_ADDCHANNELS));
    // A still stretch stops where the next segment starts to move.
    CPanEnvelope rest({MixPoint(0, 0.3f), MixPoint(100, 0.3f), MixPoint(200, -0.3f)});
    for (int32_t type : {PANTYPE_ADDCHANNELS, PANTYPE_CONSTANTPOWER, PANTYPE_BALANCE6})
        EXPECT_EQ(20, AudioMix_PanEnvelope(&f, dst.data(), src.data(), 80, 64, 1, 1, 0, rest.Get(), 0, 0, type));
    // One value: the whole count, whatever the segment.
    EXPECT_EQ(200, AudioMix_PanEnvelope(&f, dst.data(), src.data(), 0, 200, 1, 1, 0, env.Get(), 1, 0,
                                        PANTYPE_ADDCHANNELS));
}

TEST(PanEnvelope, BlocksJoinWithoutSteps)
{
    // Played in blocks of 37 frames, the mixed gains equal the law at the envelope's pan at every
    // frame: no step where one call ends and the next begins, and each point's value is reached.
    const WAVEFORMATEX f = MixFormat(kMixUnitRate);
    CPanEnvelope env({MixPoint(0, -0.6f), MixPoint(120, 0.9f), MixPoint(300, 0.9f), MixPoint(340, 0.0f)});
    const auto panAt = [](int64_t k) {
        if (k < 120)
            return -(-0.6 + 1.5 * k / 120.0);
        if (k < 300)
            return -0.9;
        if (k < 340)
            return -(0.9 - 0.9 * (k - 300) / 40.0);
        return 0.0;
    };
    const int total = 400;
    for (int32_t type : {PANTYPE_ADDCHANNELS, PANTYPE_CONSTANTPOWER, PANTYPE_BALANCE0, PANTYPE_BALANCE3}) {
        const auto m = MeasureMatrix(total, [&](const float* src, float* dst) {
            int64_t pos = 0;
            while (pos < total) {
                const int32_t want = static_cast<int32_t>(std::min<int64_t>(37, total - pos));
                const int32_t done = AudioMix_PanEnvelope(&f, dst + 2 * pos, src + 2 * pos, pos, want, 0.8f, 0.8f,
                                                          0.0f, env.Get(), 0, 0, type);
                ASSERT_GT(done, 0);
                ASSERT_LE(done, want);
                pos += done;
            }
        });
        for (int k = 0; k < total; ++k) {
            const float pan = static_cast<float>(panAt(k));
            const tPANMATRIX want = AutomatedLaw(type, pan, 0.8f);
            const double tol = 1e-5;
            if (type != PANTYPE_ADDCHANNELS && type != PANTYPE_CONSTANTPOWER && ((k > 0 && k < 120) || (k > 300 && k < 340))) {
                // Balance ramps between the law's gains at the ends; between them it only keeps
                // the side and stays within the two end values.
                const tPANMATRIX a = Law(type, static_cast<float>(panAt(k < 120 ? 0 : 300)), 0, 0, 0, PANSPK_ALL,
                                         0.8f, 0.8f);
                const tPANMATRIX b = Law(type, static_cast<float>(panAt(k < 120 ? 120 : 340)), 0, 0, 0, PANSPK_ALL,
                                         0.8f, 0.8f);
                EXPECT_GE(m[k].fLL, std::min(a.fLL, b.fLL) - 1e-6f) << k;
                EXPECT_LE(m[k].fLL, std::max(a.fLL, b.fLL) + 1e-6f) << k;
                EXPECT_GE(m[k].fRR, std::min(a.fRR, b.fRR) - 1e-6f) << k;
                EXPECT_LE(m[k].fRR, std::max(a.fRR, b.fRR) + 1e-6f) << k;
                continue;
            }
            ExpectMatrix(want, m[k], tol, (std::to_string(type) + " frame " + std::to_string(k)).c_str());
        }
        // Neighbouring frames never jump by more than the steepest ramp's step.
        for (int k = 1; k < total; ++k) {
            EXPECT_LT(std::fabs(m[k].fLL - m[k - 1].fLL), 0.025f) << type << " " << k;
            EXPECT_LT(std::fabs(m[k].fRR - m[k - 1].fRR), 0.025f) << type << " " << k;
        }
    }
}

TEST(PanEnvelope, CurvedCentreCrossingNeverInvertsTheFoldIn)
{
    // A smooth segment across the centre is mixed in one call; each frame takes its own side, so
    // the far channel's fold-in never turns negative and every frame is the law at its pan.
    const WAVEFORMATEX f = MixFormat(kMixUnitRate);
    CPanEnvelope env({MixPoint(0, -0.5f, ENVCURVE_SMOOTH), MixPoint(100, 0.5f)});
    int32_t done = 0;
    const auto m = MeasureMatrix(100, [&](const float* src, float* dst) {
        done = AudioMix_PanEnvelope(&f, dst, src, 0, 100, 1, 1, 0, env.Get(), 0, 0, PANTYPE_ADDCHANNELS);
    });
    EXPECT_EQ(100, done);
    // The pan as the segment ramp walks it.
    tRAMPSEG seg = {};
    seg.nCurve = ENVCURVE_SMOOTH;
    seg.fStart = 0.5f;
    seg.fEnd = -0.5f;
    seg.nLength = 100;
    tRAMPSTATE r;
    RampSeg_GetDifferences(&seg, &r);
    for (int k = 0; k < 100; ++k) {
        const float pan = static_cast<float>(r.v);
        r.v += r.d1, r.d1 += r.d2, r.d2 += r.d3;
        EXPECT_GE(m[k].fLR, 0.0f) << k;
        EXPECT_GE(m[k].fRL, 0.0f) << k;
        ExpectMatrix(Law(PANTYPE_ADDCHANNELS, pan), m[k], 1e-5, std::to_string(k).c_str());
    }
}
