// Track composite modes and fades on small frames, against values worked out here in floats.
#include "model/keyframe_lanes.h"
#include "video/video_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct tPX {
    uint8_t c[4];
};

tPIXVIEW View(tPX* px, int32_t n)
{
    return tPIXVIEW{reinterpret_cast<uint8_t*>(px), 4 * n, n, 1, 29, nullptr};
}

// Premultiplied floats for one pixel of each mode.
void Expected(int32_t mode, float level, const float s[4], const float d[4], float out[4])
{
    float sl[4];
    for (int c = 0; c < 4; ++c)
        sl[c] = s[c] * level;
    const float alphaOver = sl[3] + d[3] * (1 - sl[3]);
    switch (mode) {
    case COMPOSITE_ADD:
        for (int c = 0; c < 3; ++c)
            out[c] = std::min(1.0f, d[c] + sl[c]);
        out[3] = alphaOver;
        break;
    case COMPOSITE_SUBTRACT:
        for (int c = 0; c < 3; ++c)
            out[c] = std::max(0.0f, d[c] - sl[c]);
        out[3] = alphaOver;
        break;
    case COMPOSITE_MULTIPLY:
        for (int c = 0; c < 4; ++c)
            out[c] = d[c] * (1 - level + level * s[c]);
        break;
    default:
        for (int c = 0; c < 4; ++c)
            out[c] = sl[c] + d[c] * (1 - sl[3]);
        break;
    }
}

TEST(VideoPixelsTest, EveryCompositeModeAndLevelMatchesItsArithmetic)
{
    // Below: opaque and half-transparent pixels; above: opaque, half and fully transparent ones.
    const tPX below[] = {{{200, 100, 30, 255}}, {{60, 120, 90, 128}}, {{255, 255, 255, 255}}, {{0, 0, 0, 0}}};
    const tPX above[] = {{{100, 200, 250, 255}}, {{64, 32, 100, 128}}, {{0, 0, 0, 0}}, {{40, 80, 120, 200}}};
    const int32_t modes[] = {0, COMPOSITE_ADD, COMPOSITE_SUBTRACT, COMPOSITE_MULTIPLY, COMPOSITE_SRCALPHA,
                             COMPOSITE_CUSTOM, COMPOSITE_3DSRCALPHA};
    for (int32_t mode : modes)
        for (float level : {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " level " << level);
            tPX d[4], s[4];
            std::copy(std::begin(below), std::end(below), d);
            std::copy(std::begin(above), std::end(above), s);
            const tPIXVIEW dv = View(d, 4), sv = View(s, 4);
            Pixels_Composite(&dv, nullptr, &sv, nullptr, mode, level);
            for (int i = 0; i < 4; ++i) {
                float sf[4], df[4], want[4];
                for (int c = 0; c < 4; ++c) {
                    sf[c] = above[i].c[c] / 255.0f;
                    df[c] = below[i].c[c] / 255.0f;
                }
                Expected(mode, level, sf, df, want);
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(want[c] * 255.0f, d[i].c[c], 1.01f) << "pixel " << i << " channel " << c;
            }
        }
}

TEST(VideoPixelsTest, FadeToColourMovesEveryChannelTowardsTheColour)
{
    for (float amount : {0.0f, 0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(amount);
        tPX px[] = {{{200, 100, 0, 255}}, {{0, 0, 0, 0}}};
        const tPIXVIEW v = View(px, 2);
        const tPIXCOLOR half = {0.4f, 0.2f, 0.0f, 0.5f};   // premultiplied, half alpha
        Pixels_FadeToColour(&v, half, amount);
        const float start[2][4] = {{200, 100, 0, 255}, {0, 0, 0, 0}};
        const float target[4] = {0.4f * 255, 0.2f * 255, 0, 0.5f * 255};
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(start[i][c] + (target[c] - start[i][c]) * amount, px[i].c[c], 1.01f);
    }
}

} // namespace
