// The surround pan envelope: the quadratic fit, the matrix ramps and the stretches they mix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/mix/audio_pan.h"
#include "model/envelope.h"
#include "mix_fixtures.h"

namespace {




// The four envelopes of a surround pan: pan, front/back, smoothness, centre amount.
class CSurroundEnvelopes {
public:
    CSurroundEnvelopes(std::vector<tNKENVELOPE_PT> pan, std::vector<tNKENVELOPE_PT> depth,
                       std::vector<tNKENVELOPE_PT> centre = {MixPoint(0, 1.0f)})
    {
        const std::vector<tNKENVELOPE_PT> smooth = {MixPoint(0, 0.0f)};
        Make(0, ENVKIND_PAN, pan);
        Make(1, ENVKIND_SURROUNDPAN, depth);
        Make(2, ENVKIND_SMOOTHNESS, smooth);
        Make(3, ENVKIND_CENTER, centre);
    }
    ~CSurroundEnvelopes()
    {
        for (tENVELOPE* e : m_e)
            Envelope_Free(e);
    }
    tENVELOPE* const* Get() const { return m_e; }

private:
    void Make(int k, int32_t kind, const std::vector<tNKENVELOPE_PT>& points)
    {
        EXPECT_EQ(NK_S_OK, Envelope_Create(&m_e[k], -1.0f, 4.0f, 0.0f, kind, static_cast<int32_t>(points.size()),
                                           points.data()));
    }
    tENVELOPE* m_e[4] = {};
};

tMATRIXSAMPLE Sample(int64_t offset, float ll, float rr = 0, float lr = 0, float rl = 0)
{
    return {offset, {ll, rr, lr, rl}};
}


tPANMATRIX Law(int32_t type, float x, float y, float ce, uint32_t mask, float gain = 1.0f)
{
    const tPANINPUT in = {gain, gain, x, y, ce, 1.0f, PANSPK_ALL};
    tPANMATRIX m = {};
    PanLaw_Compute(&in, &m, type, mask);
    return m;
}

} // namespace

TEST(MatrixRamp, FitAndForwardDifferences)
{
    // A quadratic through (0, 0), (50, 0.25), (100, 1): x^2 / 10000.
    const tMATRIXSAMPLE quad[3] = {Sample(0, 0.0f), Sample(50, 0.25f), Sample(100, 1.0f)};
    tMATRIXFIT fit;
    MatrixRamp_Fit(quad, &fit);
    EXPECT_EQ(MATRIXRAMP_LL, fit.dwMask);
    EXPECT_EQ(2, fit.entry[0].nKind);
    EXPECT_NEAR(0.0001, fit.entry[0].c[2], 1e-12);
    EXPECT_NEAR(0.0, fit.entry[0].c[1], 1e-12);
    const auto m = MeasureMatrix(100, [&](const float* src, float* dst) { AudioMix_ApplyMatrixRamp(&fit, src, dst, 100, 0); });
    for (int k = 0; k < 100; ++k)
        EXPECT_NEAR(k * k / 10000.0, m[k].fLL, 1e-6) << k;

    // Equal samples hold each entry, cross entries included.
    const tMATRIXSAMPLE flat[3] = {Sample(0, 0.3f, 0.4f, 0.1f, 0.2f), Sample(256, 0.3f, 0.4f, 0.1f, 0.2f),
                                   Sample(512, 0.3f, 0.4f, 0.1f, 0.2f)};
    MatrixRamp_Fit(flat, &fit);
    EXPECT_EQ(0xFu, fit.dwMask);
    for (int k = 0; k < 4; ++k) {
        tRAMPCOMPONENT c;
        RampComponent_FromPolynomial(&fit.entry[k], &c);
        EXPECT_EQ(1, c.nOrder) << k;
    }
    const auto h = MeasureMatrix(512, [&](const float* src, float* dst) { AudioMix_ApplyMatrixRamp(&fit, src, dst, 512, 0); });
    for (int k : {0, 1, 255, 511}) {
        EXPECT_FLOAT_EQ(0.3f, h[k].fLL);
        EXPECT_FLOAT_EQ(0.4f, h[k].fRR);
        EXPECT_FLOAT_EQ(0.1f, h[k].fLR);
        EXPECT_FLOAT_EQ(0.2f, h[k].fRL);
    }

    // A stretch of one frame (offsets 0, 0, 1): linear from the first sample to the last.
    const tMATRIXSAMPLE one[3] = {Sample(0, 0.2f), Sample(0, 0.2f), Sample(1, 0.6f)};
    MatrixRamp_Fit(one, &fit);
    EXPECT_EQ(2, fit.entry[0].nKind);
    EXPECT_NEAR(0.4, fit.entry[0].c[1], 1e-7);
    EXPECT_EQ(0.0, fit.entry[0].c[2]);
    // A stretch of none: constant at the first sample.
    const tMATRIXSAMPLE none[3] = {Sample(0, 0.2f), Sample(0, 0.5f), Sample(0, 0.6f)};
    MatrixRamp_Fit(none, &fit);
    EXPECT_EQ(1, fit.entry[0].nKind);
    EXPECT_FLOAT_EQ(0.2f, static_cast<float>(fit.entry[0].c[0]));
    EXPECT_EQ(0.0, fit.entry[0].c[1]);

    // Orders drop while the highest difference is 0; a cubic keeps all four.
    struct tCase {
        tRAMPPOLY poly;
        int32_t order;
    };
    const tCase cases[] = {{{0, {1, 5, 5, 5}}, 1}, {{1, {1, 0, 0, 0}}, 1}, {{2, {1, 2, 0, 0}}, 2},
                           {{2, {1, 2, 3, 0}}, 3}, {{3, {1, 0, 0, 0}}, 1}, {{3, {1, 1, 1, 1}}, 4}};
    for (const tCase& c : cases) {
        tRAMPCOMPONENT r;
        RampComponent_FromPolynomial(&c.poly, &r);
        EXPECT_EQ(c.order, r.nOrder) << c.poly.nKind;
    }
    tRAMPCOMPONENT cubic;
    const tRAMPPOLY p3 = {3, {1, 1, 1, 1}};
    RampComponent_FromPolynomial(&p3, &cubic);
    EXPECT_EQ(3.0, cubic.dFirst);
    EXPECT_EQ(8.0, cubic.dSecond);
    EXPECT_EQ(6.0, cubic.dThird);
}

TEST(MatrixRamp, EmptyMaskZeroesOrSkips)
{
    const tMATRIXSAMPLE zero[3] = {Sample(0, 0.0f), Sample(5, 0.0f), Sample(10, 0.0f)};
    tMATRIXFIT fit;
    MatrixRamp_Fit(zero, &fit);
    EXPECT_EQ(0u, fit.dwMask);
    std::vector<float> src(20, 1.0f), dst(20, 0.5f);
    AudioMix_ApplyMatrixRamp(&fit, src.data(), dst.data(), 10, 1);
    EXPECT_EQ(std::vector<float>(20, 0.5f), dst);
    AudioMix_ApplyMatrixRamp(&fit, src.data(), dst.data(), 10, 0);
    EXPECT_EQ(std::vector<float>(20, 0.0f), dst);
    // Adding a cross ramp onto what is there.
    const tMATRIXSAMPLE cross[3] = {Sample(0, 0, 0, 0.0f, 1.0f), Sample(5, 0, 0, 0.5f, 1.0f),
                                    Sample(10, 0, 0, 1.0f, 1.0f)};
    MatrixRamp_Fit(cross, &fit);
    std::vector<float> one(20), out(20, 0.25f);
    for (int k = 0; k < 10; ++k)
        one[2 * k] = 1.0f;    // left only: out R = LR(k)
    AudioMix_ApplyMatrixRamp(&fit, one.data(), out.data(), 10, 1);
    for (int k = 0; k < 10; ++k) {
        EXPECT_FLOAT_EQ(0.25f, out[2 * k]);
        EXPECT_NEAR(0.25 + k / 10.0, out[2 * k + 1], 1e-6);
    }
}

TEST(SurroundPanEnvelope, StretchEndsAtTheNextPoint)
{
    const WAVEFORMATEX f = MixFormat(kMixUnitRate);
    CSurroundEnvelopes env({MixPoint(0, 0.0f), MixPoint(100, -0.5f)}, {MixPoint(0, 0.0f)});
    std::vector<float> src(1024, 1.0f), dst(1024, 0.0f);
    for (uint32_t mask : {0x3Fu & PANGROUP_FRONT, 0x3Fu & PANGROUP_REAR}) {
        EXPECT_EQ(100, AudioMix_SurroundPanEnvelope(&f, dst.data(), src.data(), 0, 0, 512, 1.0f, 0, 0, 0.5f,
                                                    env.Get(), 0, 0, PANTYPE_FILM, PANSPK_ALL, mask));
        EXPECT_EQ(512, AudioMix_SurroundPanEnvelope(&f, dst.data(), src.data(), 100, 0, 512, 1.0f, 0, 0, 0.5f,
                                                    env.Get(), 0, 0, PANTYPE_FILM, PANSPK_ALL, mask));
    }
    // The centre of Constant Power ignores the left/right pan, so its points do not end a stretch.
    EXPECT_EQ(512, AudioMix_SurroundPanEnvelope(&f, dst.data(), src.data(), 0, 0, 512, 1.0f, 0, 0, 0.5f, env.Get(), 0,
                                                0, PANTYPE_CONSTANTPOWER, PANSPK_ALL, PANGROUP_CENTRE));
    EXPECT_EQ(100, AudioMix_SurroundPanEnvelope(&f, dst.data(), src.data(), 0, 0, 512, 1.0f, 0, 0, 0.5f, env.Get(), 0,
                                                0, PANTYPE_FILM, PANSPK_ALL, PANGROUP_CENTRE));
    // A front/back point ends the centre's stretch under every law.
    CSurroundEnvelopes deep({MixPoint(0, 0.0f)}, {MixPoint(0, 0.0f), MixPoint(64, 1.0f)});
    for (int32_t type : {PANTYPE_ADDCHANNELS, PANTYPE_CONSTANTPOWER, PANTYPE_BALANCE3, PANTYPE_FILM})
        EXPECT_EQ(64, AudioMix_SurroundPanEnvelope(&f, dst.data(), src.data(), 0, 0, 512, 1.0f, 0, 0, 0.5f,
                                                   deep.Get(), 0, 0, type, PANSPK_ALL, PANGROUP_CENTRE))
            << type;
    // A mask of no group mixes nothing and claims the count.
    std::vector<float> keep(1024, 0.75f);
    EXPECT_EQ(512, AudioMix_SurroundPanEnvelope(&f, keep.data(), src.data(), 0, 0, 512, 1.0f, 0, 0, 0.5f, env.Get(),
                                                0, 0, PANTYPE_FILM, PANSPK_ALL, PANSPK_FRONTLEFT));
    EXPECT_EQ(std::vector<float>(1024, 0.75f), keep);
}

TEST(SurroundPanEnvelope, FollowsTheLawPerGroupAcrossBlocks)
{
    // A pan sweep and a front/back sweep, played in blocks of 48 frames: every group's matrix stays
    // within the fit's error of the law at the envelopes' position, reaches each point's matrix,
    // and does not step where blocks meet.
    const WAVEFORMATEX f = MixFormat(kMixUnitRate);
    CSurroundEnvelopes env({MixPoint(0, 0.8f), MixPoint(200, -0.8f), MixPoint(400, -0.8f)}, {MixPoint(0, 1.0f), MixPoint(300, -1.0f)});
    const auto position = [](int64_t k, float* x, float* y) {
        *x = k < 200 ? -(0.8f - 1.6f * k / 200.0f) : 0.8f;
        *y = k < 300 ? 1.0f - 2.0f * k / 300.0f : -1.0f;
    };
    const int total = 400;
    for (int32_t type : {PANTYPE_ADDCHANNELS, PANTYPE_CONSTANTPOWER, PANTYPE_BALANCE3, PANTYPE_FILM}) {
        for (uint32_t mask : {0x3u, 0x30u, 0xCu}) {
            const auto m = MeasureMatrix(total, [&](const float* src, float* dst) {
                int64_t pos = 0;
                while (pos < total) {
                    const int32_t want = static_cast<int32_t>(std::min<int64_t>(48, total - pos));
                    const int32_t done = AudioMix_SurroundPanEnvelope(&f, dst + 2 * pos, src + 2 * pos, pos, 0, want,
                                                                      0.9f, 0, 0, 0.5f, env.Get(), 0, 0, type,
                                                                      PANSPK_ALL, mask);
                    ASSERT_GT(done, 0);
                    ASSERT_LE(done, want);
                    pos += done;
                }
            });
            for (int k = 0; k < total; ++k) {
                float x, y;
                position(k, &x, &y);
                const tPANMATRIX want = Law(type, x, y, 0.5f, mask, 0.9f);
                // The quadratic rounds the corners every law has where the pan crosses the centre.
                const double tol = 0.035;
                const std::string what = std::to_string(type) + " mask " + std::to_string(mask) + " frame " +
                                         std::to_string(k);
                EXPECT_NEAR(want.fLL, m[k].fLL, tol) << what;
                EXPECT_NEAR(want.fRR, m[k].fRR, tol) << what;
                EXPECT_NEAR(want.fLR, m[k].fLR, tol) << what;
                EXPECT_NEAR(want.fRL, m[k].fRL, tol) << what;
                if (k > 0) {
                    EXPECT_LT(std::fabs(m[k].fLL - m[k - 1].fLL), 0.03f) << what;
                    EXPECT_LT(std::fabs(m[k].fRR - m[k - 1].fRR), 0.03f) << what;
                }
            }
            // Each stretch starts on the law's own matrix.
            for (int k : {0, 200, 300}) {
                // The centre of these laws ignores the pan: its point does not start a stretch.
                if (k == 200 && mask == 0xC && (type == PANTYPE_CONSTANTPOWER || type == PANTYPE_BALANCE3))
                    continue;
                float x, y;
                position(k, &x, &y);
                const tPANMATRIX want = Law(type, x, y, 0.5f, mask, 0.9f);
                EXPECT_NEAR(want.fLL, m[k].fLL, 1e-5) << type << " " << mask << " " << k;
                EXPECT_NEAR(want.fRR, m[k].fRR, 1e-5) << type << " " << mask << " " << k;
            }
        }
    }
}

TEST(SurroundPanEnvelope, OneValueAndStaticOffsets)
{
    const WAVEFORMATEX f = MixFormat(48000);
    // Pan point 0.2 (toward the left), static pan 0.5: x = 0.3; depth 0.4 + static 0.8 clamps to 1;
    // centre amount 0.5 x static 0.6.
    CSurroundEnvelopes env({MixPoint(0, 0.2f)}, {MixPoint(0, 0.4f)}, {MixPoint(0, 0.5f)});
    for (uint32_t mask : {0x3u, 0x30u, 0xCu}) {
        const auto m = MeasureMatrix(64, [&](const float* src, float* dst) {
            EXPECT_EQ(64, AudioMix_SurroundPanEnvelope(&f, dst, src, 480000, 0, 64, 0.7f, 0.5f, 0.8f, 0.6f, env.Get(),
                                                       1, 0, PANTYPE_FILM, PANSPK_ALL, mask));
        });
        const tPANMATRIX want = Law(PANTYPE_FILM, 0.3f, 1.0f, 0.3f, mask, 0.7f);
        for (int k : {0, 63}) {
            EXPECT_NEAR(want.fLL, m[k].fLL, 1e-6) << mask;
            EXPECT_NEAR(want.fRR, m[k].fRR, 1e-6) << mask;
            EXPECT_NEAR(want.fLR, m[k].fLR, 1e-6) << mask;
            EXPECT_NEAR(want.fRL, m[k].fRL, 1e-6) << mask;
        }
    }
    // A missing envelope: the surround position cannot be read.
    tENVELOPE* missing[4] = {env.Get()[0], nullptr, env.Get()[2], env.Get()[3]};
    float x = 5.0f;
    EXPECT_EQ(NK_E_UNEXPECTED, SurroundPan_Evaluate(missing, &x, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(5.0f, x);
}
