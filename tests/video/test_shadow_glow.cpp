// 2D shadow and glow: the coverage from the track's blurred alpha, the colour it gives the frame
// below, the levels table and the margin.
#include "video/shadow_glow.h"
#include "video/video_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks that a shadow or glow takes its coverage from a source image's alpha, optionally blurred
// and boosted, and mixes the parameter colour into the frame below by that coverage. The tests
// fill a source and a destination frame, build the parameters, and read the destination after
// ShadowGlow_Apply has written into it. Float frames are held to the results of byte frames, and
// the levels table and margin are also called directly. A frame's view points into its own byte
// vector, so a copied frame would carry a view of the first one's bytes.
struct Frame {
    std::vector<uint8_t> bytes;
    tPIXVIEW view;
    Frame(int32_t w, int32_t h, uint32_t bgra) : bytes(size_t(w) * h * 4)
    {
        // The colour is taken apart from its low byte up: 0x80C08040 is stored as blue 64, green
        // 128, red 192, alpha 128.
        for (size_t i = 0; i < bytes.size(); i += 4)
            for (int c = 0; c < 4; ++c)
                bytes[i + c] = static_cast<uint8_t>(bgra >> (8 * c));
        view = tPIXVIEW{bytes.data(), w * 4, w, h, 29, nullptr};
    }
    uint8_t* At(int32_t x, int32_t y) { return &bytes[(size_t(y) * view.width + x) * 4]; }
};

// The colour goes in as blue, green, red with the opacity as its fourth value, matching the
// channel order of the frames. Blur is a fraction of the scale passed to ShadowGlow_Apply, not a
// number of pixels.
tSHADOWGLOWPARAMS Params(int32_t kind, float b, float g, float r, float opacity, double blur, double intensity)
{
    tSHADOWGLOWPARAMS p = {{b, g, r, opacity}, blur, intensity, kind};
    return p;
}

TEST(ShadowGlow, OpaqueCoverageTakesTheColourAndAlphaNeverFalls)
{
    // With an opaque source and no blur, the coverage is simply the opacity. At 0.5 a black shadow
    // over blue 32, green 64, red 128 gives 16, 32, 64. In the last case alpha 16 rises to the
    // coverage of 127, while in the third it stays at 255.
    const struct {
        int32_t kind;
        uint32_t below;
        tSHADOWGLOWPARAMS p;
        uint8_t want[4];
    } cases[] = {
        {SHADOWGLOW_SHADOW, 0x80C08040u, Params(SHADOWGLOW_SHADOW, 0, 0, 0, 1, 0, 0), {0, 0, 0, 255}},
        {SHADOWGLOW_GLOW, 0x80C08040u, Params(SHADOWGLOW_GLOW, 1, 0.5f, 0, 1, 0, 0), {255, 127, 0, 255}},
        // Half opacity: half way, alpha at least the coverage.
        {SHADOWGLOW_SHADOW, 0xFF804020u, Params(SHADOWGLOW_SHADOW, 0, 0, 0, 0.5f, 0, 0), {16, 32, 64, 255}},
        {SHADOWGLOW_GLOW, 0x10000000u, Params(SHADOWGLOW_GLOW, 1, 1, 1, 0.5f, 0, 0), {127, 127, 127, 127}},
    };
    for (const auto& c : cases) {
        // Both frames are made anew for each case, because the call writes its result over the
        // destination.
        Frame dst(4, 4, c.below), src(4, 4, 0xFFFFFFFFu);
        ASSERT_EQ(NK_S_OK, ShadowGlow_Apply(&dst.view, 0, 0, &src.view, &c.p, 100, 100));
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(c.want[ch], dst.At(1, 2)[ch], 1) << "kind " << c.kind << " channel " << ch;
    }
    // Opacity 0 and no parameters leave the frame as it was.
    Frame dst(4, 4, 0x80C08040u), src(4, 4, 0xFFFFFFFFu);
    // One snapshot serves both calls below: opacity 0 succeeds without drawing, even with a blur
    // set, and null parameters return an error. Neither may change a byte.
    const std::vector<uint8_t> before = dst.bytes;
    const tSHADOWGLOWPARAMS none = Params(SHADOWGLOW_SHADOW, 0, 0, 0, 0, 0.1, 0);
    EXPECT_EQ(NK_S_OK, ShadowGlow_Apply(&dst.view, 0, 0, &src.view, &none, 100, 100));
    EXPECT_EQ(NK_E_INVALIDARG, ShadowGlow_Apply(&dst.view, 0, 0, &src.view, nullptr, 100, 100));
    EXPECT_EQ(before, dst.bytes);
}

// Float frames take the same colours as 8-bit ones (within a code), and their alpha blurs alike.
TEST(ShadowGlow, FloatFramesGiveTheColoursOfByteFrames)
{
    // Four floats a pixel in the same blue, green, red, alpha order, hence a stride of 16 bytes a
    // pixel. Each channel is the byte value over 255, so both kinds of frame start from the same
    // colours.
    struct FloatFrame {
        std::vector<float> px;
        tPIXVIEW view;
        FloatFrame(int32_t w, int32_t h, uint32_t bgra) : px(size_t(w) * h * 4)
        {
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = static_cast<float>((bgra >> (8 * (i % 4))) & 0xFF) / 255.0f;
            view = tPIXVIEW{reinterpret_cast<uint8_t*>(px.data()), w * 16, w, h, 32, nullptr};
        }
    };
    // The fourth case has a source alpha of 128, so its coverage is about half although the
    // opacity is 1. The last has an alpha of only 30 and relies on the full intensity to raise it.
    const struct {
        uint32_t below, source;
        tSHADOWGLOWPARAMS p;
    } cases[] = {
        {0x80C08040u, 0xFFFFFFFFu, Params(SHADOWGLOW_SHADOW, 0, 0, 0, 1, 0, 0)},
        {0xFF804020u, 0xFFFFFFFFu, Params(SHADOWGLOW_SHADOW, 0.2f, 0.4f, 0.6f, 0.5f, 0, 0)},
        {0x10000000u, 0xFFFFFFFFu, Params(SHADOWGLOW_GLOW, 1, 1, 1, 0.5f, 0, 0)},
        {0xFF204080u, 0x80FFFFFFu, Params(SHADOWGLOW_GLOW, 0, 0.5f, 1, 1, 0, 0)},
        {0xFF204080u, 0x1E000000u, Params(SHADOWGLOW_SHADOW, 0, 0, 0, 1, 0, 1.0)},   // boosted
    };
    for (const auto& c : cases) {
        Frame dst(4, 4, c.below), src(4, 4, c.source);
        FloatFrame fdst(4, 4, c.below), fsrc(4, 4, c.source);
        ASSERT_EQ(NK_S_OK, ShadowGlow_Apply(&dst.view, 0, 0, &src.view, &c.p, 100, 100));
        ASSERT_EQ(NK_S_OK, ShadowGlow_Apply(&fdst.view, 0, 0, &fsrc.view, &c.p, 100, 100));
        // Floats are scaled back to byte codes before comparing. The 1.5 leaves room for the byte
        // path's rounding, which the float path does not share.
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(dst.At(2, 1)[ch], fdst.px[(1 * 4 + 2) * 4 + ch] * 255.0f, 1.5)
                << std::hex << c.below << " channel " << ch;
    }
    // A blurred opaque square: the float coverage follows the byte one.
    Frame src(24, 24, 0), dst(24, 24, 0xFFFFFFFFu);
    FloatFrame fsrc(24, 24, 0), fdst(24, 24, 0xFFFFFFFFu);
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x) {
            src.At(x, y)[3] = 255;
            fsrc.px[(y * 24 + x) * 4 + 3] = 1.0f;
        }
    // Blur 0.03 at scale 100 is 3 pixels. The black shadow over white makes each colour channel
    // read as the inverse of the coverage.
    const tSHADOWGLOWPARAMS p = Params(SHADOWGLOW_SHADOW, 0, 0, 0, 1, 0.03, 0);
    ASSERT_EQ(NK_S_OK, ShadowGlow_Apply(&dst.view, 0, 0, &src.view, &p, 100, 100));
    ASSERT_EQ(NK_S_OK, ShadowGlow_Apply(&fdst.view, 0, 0, &fsrc.view, &p, 100, 100));
    // Columns 5 and 7 lie left of the square, 8 is its first column, and 10 and 12 are inside, so
    // the whole slope of the blur is compared.
    for (int x : {5, 7, 8, 10, 12})
        EXPECT_NEAR(dst.At(x, 12)[0], fdst.px[(12 * 24 + x) * 4] * 255.0f, 1.5) << x;
    EXPECT_LT(fdst.px[(12 * 24 + 7) * 4], 1.0f) << "the blur reaches outside the square";
    // Mixed layouts are refused, the frame kept.
    EXPECT_EQ(NK_E_INVALIDARG, ShadowGlow_Apply(&fdst.view, 0, 0, &src.view, &p, 100, 100));
}

TEST(ShadowGlow, TheBlurSpreadsCoverageBeyondTheImageAndTheOffsetPlacesIt)
{
    // An opaque square in the middle of a transparent image, its shadow offset by (3, 3).
    Frame src(32, 32, 0), dst(40, 40, 0xFFFFFFFFu);
    for (int y = 12; y < 20; ++y)
        for (int x = 12; x < 20; ++x)
            src.At(x, y)[3] = 255;
    const tSHADOWGLOWPARAMS p = Params(SHADOWGLOW_SHADOW, 0, 0, 0, 1, 0.04, 0);   // 4 pixels at scale 100
    ASSERT_EQ(NK_S_OK, ShadowGlow_Apply(&dst.view, 3, 3, &src.view, &p, 100, 100));
    // Taking off the offset of 3 gives the source pixel: (15, 15) is inside the square, which
    // spans 12 to 19, column 10 is two pixels left of it, and column 2 is ten away, beyond the
    // reach of the 4 pixel blur.
    EXPECT_LT(dst.At(3 + 15, 3 + 15)[0], 40) << "inside: dark";
    EXPECT_LT(dst.At(3 + 10, 3 + 15)[0], 255) << "two pixels outside the square: some shadow";
    EXPECT_GT(dst.At(3 + 10, 3 + 15)[0], dst.At(3 + 15, 3 + 15)[0]);
    EXPECT_EQ(255, dst.At(3 + 2, 3 + 15)[0]) << "far outside: untouched";
    EXPECT_EQ(255, dst.At(15, 1)[0]) << "above the offset image";
    // Without blur the edge is sharp.
    Frame src2(32, 32, 0), dst2(32, 32, 0xFFFFFFFFu);
    for (int y = 12; y < 20; ++y)
        for (int x = 12; x < 20; ++x)
            src2.At(x, y)[3] = 255;
    const tSHADOWGLOWPARAMS sharp = Params(SHADOWGLOW_SHADOW, 0, 0, 0, 1, 0, 0);
    ASSERT_EQ(NK_S_OK, ShadowGlow_Apply(&dst2.view, 0, 0, &src2.view, &sharp, 100, 100));
    // Column 12 is the square's first and takes the full shadow; its neighbour 11 takes none.
    EXPECT_EQ(0, dst2.At(12, 15)[0]);
    EXPECT_EQ(255, dst2.At(11, 15)[0]);
}

TEST(ShadowGlow, IntensityBoostsCoverageAndWidensTheMargin)
{
    uint8_t table[256];
    // The upper input level of 0.1 falls at 0.1 x 255 = 25.5, so 26 is the first entry that must
    // be full. Entry 12, on a straight ramp, would be about 120, which the bound of 100 allows
    // for.
    ASSERT_EQ(1, ShadowGlow_BuildLevelsTable(table, 4, 0, 1 - 0.9, 0, 1, 1));
    EXPECT_EQ(0, table[0]);
    EXPECT_GE(table[12], 100);
    for (int i = 26; i < 256; ++i)
        EXPECT_EQ(255, table[i]) << i;
    EXPECT_EQ(0, ShadowGlow_BuildLevelsTable(nullptr, 4, 0, 1, 0, 1, 1));
    // Intensity 1: an alpha of 30 covers fully.
    Frame dst(2, 2, 0xFFFFFFFFu), src(2, 2, 0x1E000000u);
    // Alpha 30 lies above the 25.5 at which the table saturates, so white below turns fully black
    // without any blur.
    const tSHADOWGLOWPARAMS p = Params(SHADOWGLOW_SHADOW, 0, 0, 0, 1, 0, 1.0);
    ASSERT_EQ(NK_S_OK, ShadowGlow_Apply(&dst.view, 0, 0, &src.view, &p, 100, 100));
    EXPECT_EQ(0, dst.At(0, 0)[0]);
    int32_t mx = 0, my = 0;
    tSHADOWGLOWPARAMS m = Params(SHADOWGLOW_GLOW, 1, 1, 1, 1, 0.01, 0.5);
    ShadowGlow_GetMargin(&m, &mx, &my, 1920, 1080);
    // The margin follows each dimension separately and is rounded to the nearest pixel: 0.01 x
    // 1920 = 19.2 gives 19, and 0.01 x 1080 = 10.8 gives 11.
    EXPECT_EQ(19, mx);
    EXPECT_EQ(11, my);
    m.intensity = 0.9;
    ShadowGlow_GetMargin(&m, &mx, &my, 1920, 1080);
    // At intensity 0.9 the wanted margins match one and a half times the blur: 28.8 rounds to 29
    // and 16.2 to 16.
    EXPECT_EQ(29, mx);
    EXPECT_EQ(16, my);
}

} // namespace
