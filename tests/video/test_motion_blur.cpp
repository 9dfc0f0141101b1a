// Motion blur and supersampling: the weight curves, the samples of a frame's window and their
// weights, and the accumulator's sum of weighted frames.
#include "video/motion_blur.h"
#include "video/video_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

double Numeric(double (*curve)(double), double length, double a, double b)
{
    const double lo = std::max(a, 0.0), hi = std::min(b, length);
    if (hi <= lo)
        return 0;
    const int n = 20000;
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += curve(lo + (hi - lo) * (i + 0.5) / n);
    return s * (hi - lo) / n;
}

TEST(MotionBlurCurves, EachCurveIntegratesItsShapeOverTheClampedBounds)
{
    const double D = 0.04;
    auto triangle = [](double u) { return u <= 0.02 ? u / 0.02 : (0.04 - u) / 0.02; };
    const struct {
        double a, b;
    } spans[] = {{0, 0.04}, {-1, 1}, {0, 0.01}, {0.005, 0.015}, {0.015, 0.03}, {0.025, 0.035}, {0.03, 0.5}, {0.02, 0.02},
                 {0.03, 0.01}};
    for (const auto& s : spans) {
        SCOPED_TRACE(testing::Message() << "[" << s.a << ", " << s.b << "]");
        EXPECT_NEAR(std::max(0.0, std::min(s.b, D) - std::max(s.a, 0.0)), MotionBlur_Box(D, s.a, s.b), 1e-12);
        EXPECT_NEAR(Numeric(triangle, D, s.a, s.b), MotionBlur_Pyramid(D, s.a, s.b), 1e-9);
    }
    // The Gaussian is symmetric about the middle of its window and peaks there.
    EXPECT_NEAR(MotionBlur_Gaussian(D, 0, 0.01), MotionBlur_Gaussian(D, 0.03, 0.04), 1e-12);
    EXPECT_GT(MotionBlur_Gaussian(D, 0.015, 0.025), MotionBlur_Gaussian(D, 0.0, 0.01));
    EXPECT_NEAR(MotionBlur_Gaussian(D, 0, 0.04), MotionBlur_Gaussian(D, 0, 0.02) * 2, 1e-4);
    EXPECT_EQ(0.0, MotionBlur_Gaussian(D, 0.05, 0.06));
}

double SumOfWeights(const tACCUMBUFFER& a)
{
    double s = 0;
    for (const tACCUMWEIGHT& w : a.weights)
        s += w.weight;
    return s;
}

TEST(MotionBlurPlan, SamplesCoverTheWindowAroundTheFrameWithNormalisedWeights)
{
    auto* a = new tACCUMBUFFER();
    const double r = 30000.0 / 1001;
    // Supersampling 4 at 29.97: 119.88 samples a second, a box window of one frame centred.
    ASSERT_EQ(NK_S_OK, Accum_Setup(a, 8, 4, BLURCURVE_BOX, 1 / r, 4 * r));
    const int64_t n = 100, t = static_cast<int64_t>(n / r * 1e7 + 0.5);
    int64_t first = 0, last = 0;
    ASSERT_EQ(NK_S_OK, Accum_PlanSamples(a, t, &first, &last));
    EXPECT_EQ(4 * n - 2, first);
    EXPECT_EQ(4 * n + 3, last);
    EXPECT_NEAR(1.0, SumOfWeights(*a), 1e-9);
    const double want[] = {0.125, 0.25, 0.25, 0.25, 0.125, 0};
    for (int64_t k = first; k <= last; ++k)
        EXPECT_NEAR(want[k - first], Accum_GetWeight(a, k), 1e-3) << "sample " << k;
    EXPECT_EQ(0.0, Accum_GetWeight(a, last + 1));

    // A trailing pyramid rises towards the frame time: later samples weigh more.
    ASSERT_EQ(NK_S_OK, Accum_Setup(a, 8, 4, BLURCURVE_PYRAMID_TAIL, 2 / r, 4 * r));
    ASSERT_EQ(NK_S_OK, Accum_PlanSamples(a, t, &first, &last));
    EXPECT_LE(last, 4 * n + 4);
    for (int64_t k = first; k + 1 < last; ++k)
        EXPECT_LE(Accum_GetWeight(a, k), Accum_GetWeight(a, k + 1) + 1e-12) << "sample " << k;
    EXPECT_NEAR(1.0, SumOfWeights(*a), 1e-9);

    // At time 0 a centred window starts at sample 0.
    ASSERT_EQ(NK_S_OK, Accum_Setup(a, 8, 4, BLURCURVE_GAUSSIAN, 1 / r, 4 * r));
    ASSERT_EQ(NK_S_OK, Accum_PlanSamples(a, 0, &first, &last));
    EXPECT_EQ(0, first);
    EXPECT_NEAR(1.0, SumOfWeights(*a), 1e-9);

    // A window of more samples than the table holds uses the first 480.
    ASSERT_EQ(NK_S_OK, Accum_Setup(a, 8, 4, BLURCURVE_BOX, 10.0, 100.0));
    ASSERT_EQ(NK_S_OK, Accum_PlanSamples(a, 100000000, &first, &last));
    EXPECT_GT(last - first + 1, ACCUM_MAXSAMPLES);
    EXPECT_NE(-1, a->weights[ACCUM_MAXSAMPLES - 1].sampleIndex);
    EXPECT_EQ(0.0, Accum_GetWeight(a, first + ACCUM_MAXSAMPLES));
    EXPECT_NEAR(1.0, SumOfWeights(*a), 1e-9);

    // Not set up: no plan.
    auto* empty = new tACCUMBUFFER();
    EXPECT_EQ(NK_E_UNEXPECTED, Accum_PlanSamples(empty, t, &first, &last));
    delete empty;
    delete a;
}

struct Pixels {
    std::vector<uint8_t> bytes;
    tPIXVIEW view;
    Pixels(int32_t w, int32_t h, uint32_t bgra) : bytes(static_cast<size_t>(w) * h * 4)
    {
        for (size_t i = 0; i < bytes.size(); i += 4)
            for (int c = 0; c < 4; ++c)
                bytes[i + c] = static_cast<uint8_t>(bgra >> (8 * c));
        view = tPIXVIEW{bytes.data(), w * 4, w, h, 28, nullptr};
    }
};

TEST(MotionBlurAccumulator, WeightedFramesSumIntoPremultipliedPixels)
{
    auto* a = new tACCUMBUFFER();
    const double r = 25;
    ASSERT_EQ(NK_S_OK, Accum_Setup(a, 6, 3, BLURCURVE_BOX, 1 / r, 2 * r));
    int64_t first = 0, last = 0;
    ASSERT_EQ(NK_S_OK, Accum_PlanSamples(a, 4000000, &first, &last));   // frame 10: samples 19 to 22
    ASSERT_EQ(19, first);
    Pixels dark(6, 3, 0xFF102030), light(6, 3, 0xFFF0E0D0), out(6, 3, 0);
    EXPECT_EQ(NK_S_OK, Accum_Add(a, &dark.view, 19));   // 0.25
    EXPECT_EQ(NK_S_OK, Accum_Add(a, &light.view, 20));  // 0.5
    EXPECT_EQ(NK_S_OK, Accum_Add(a, &light.view, 21));  // 0.25
    EXPECT_EQ(NK_S_OK, Accum_Add(a, &light.view, 22));  // weight 0: nothing
    EXPECT_EQ(NK_S_FALSE, Accum_Add(a, &light.view, 40)) << "not planned";
    ASSERT_EQ(NK_S_OK, Accum_Resolve(a, &out.view));
    for (int c = 0; c < 4; ++c) {
        const double want = 0.25 * dark.bytes[c] + 0.75 * light.bytes[c];
        EXPECT_NEAR(want, out.bytes[c], 0.51) << "channel " << c;
        EXPECT_EQ(out.bytes[c], out.bytes[4 * 17 + c]) << "last pixel";
    }

    // Half the weight added: scaled up to the whole; colour never above alpha.
    ASSERT_EQ(NK_S_OK, Accum_PlanSamples(a, 4000000, &first, &last));
    Pixels odd(6, 3, 0x80FFFFFF);   // colour above its alpha
    EXPECT_EQ(NK_S_OK, Accum_Add(a, &odd.view, 20));
    ASSERT_EQ(NK_S_OK, Accum_Resolve(a, &out.view));
    EXPECT_EQ(0x80, out.bytes[3]);
    EXPECT_EQ(0x80, out.bytes[0]);

    // Nothing added, or another size: no picture.
    ASSERT_EQ(NK_S_OK, Accum_PlanSamples(a, 4000000, &first, &last));
    EXPECT_EQ(NK_E_UNEXPECTED, Accum_Resolve(a, &out.view));
    Pixels other(5, 3, 0);
    EXPECT_EQ(NK_E_UNEXPECTED, Accum_Add(a, &other.view, 20));
    EXPECT_EQ(NK_E_UNEXPECTED, Accum_Resolve(a, &other.view));
    delete a;
}

} // namespace
