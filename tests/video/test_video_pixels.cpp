// Track composite modes and fades on small frames, against values worked out here in floats.
#include "model/keyframe_lanes.h"
#include "video/video_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Four bytes with no padding, so an array of these can be handed over as one packed row. Index 3
// is read as alpha; the other three are treated alike, so their colour order doesn't matter here.
struct tPX {
    uint8_t c[4];
};

// Builds a frame one row high whose stride is exactly its n pixels of four bytes. The view points
// into px, so that array must outlive it, and whatever is drawn into the view appears in the
// array.
tPIXVIEW View(tPX* px, int32_t n)
{
    return tPIXVIEW{reinterpret_cast<uint8_t*>(px), 4 * n, n, 1, 29, nullptr};
}

// Premultiplied floats for one pixel of each mode.
void Expected(int32_t mode, float level, const float s[4], const float d[4], float out[4])
{
    // Level scales the source's alpha along with its colour, which keeps it premultiplied: a
    // half-strength opaque pixel behaves just like a half-transparent one.
    float sl[4];
    for (int c = 0; c < 4; ++c)
        sl[c] = s[c] * level;
    // Coverage of two layers: 0.5 over 0.5 gives 0.75. Add and subtract change only how colour
    // mixes, so both share this alpha.
    const float alphaOver = sl[3] + d[3] * (1 - sl[3]);
    switch (mode) {
    case COMPOSITE_ADD:
        // The sum can pass full brightness and has to stop there: 200 + 100 at level 1 gives 255,
        // not 300.
        for (int c = 0; c < 3; ++c)
            out[c] = std::min(1.0f, d[c] + sl[c]);
        out[3] = alphaOver;
        break;
    case COMPOSITE_SUBTRACT:
        // Stops at zero: 30 - 250 in the first pixel gives 0 rather than wrapping round.
        for (int c = 0; c < 3; ++c)
            out[c] = std::max(0.0f, d[c] - sl[c]);
        out[3] = alphaOver;
        break;
    case COMPOSITE_MULTIPLY:
        // The factor slides from 1 at level 0 to the source value at level 1, so the unscaled s is
        // used; sl would apply the level twice. Alpha is multiplied too, so a fully transparent
        // source at level 1 clears the pixel below.
        for (int c = 0; c < 4; ++c)
            out[c] = d[c] * (1 - level + level * s[c]);
        break;
    default:
        // Source-over for premultiplied colour. At level 1, 64 with alpha 128 over 60 gives 64 +
        // 60 * (1 - 128/255), about 94. No clamp is needed while the source colour stays at or
        // below its alpha.
        for (int c = 0; c < 4; ++c)
            out[c] = sl[c] + d[c] * (1 - sl[3]);
        break;
    }
}

TEST(VideoPixelsTest, EveryCompositeModeAndLevelMatchesItsArithmetic)
{
    // Below: opaque and half-transparent pixels; above: opaque, half and fully transparent ones.
    const tPX below[] = {{{200, 100, 30, 255}}, {{60, 120, 90, 128}}, {{255, 255, 255, 255}}, {{0, 0, 0, 0}}};
    // Paired by index with the pixels below. The third shows what an empty source does in each
    // mode, and the fourth lands on an empty destination, where source-over must give back the
    // source times the level.
    const tPX above[] = {{{100, 200, 250, 255}}, {{64, 32, 100, 128}}, {{0, 0, 0, 0}}, {{40, 80, 120, 200}}};
    // Mode 0, COMPOSITE_CUSTOM and COMPOSITE_3DSRCALPHA have no case of their own in Expected, so
    // they are required to draw exactly as COMPOSITE_SRCALPHA does.
    const int32_t modes[] = {0, COMPOSITE_ADD, COMPOSITE_SUBTRACT, COMPOSITE_MULTIPLY, COMPOSITE_SRCALPHA,
                             COMPOSITE_CUSTOM, COMPOSITE_3DSRCALPHA};
    for (int32_t mode : modes)
        for (float level : {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " level " << level);
            // Fresh copies for each combination, because the composite writes into d. The expected
            // values are worked out from the untouched below and above.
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
                // One step of a byte is allowed for rounding, and the extra 0.01 absorbs float
                // error in the comparison itself.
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
        // As bytes this is 102, 51, 0 with alpha 127.5, which stands for a straight colour of 0.8,
        // 0.4, 0.
        const tPIXCOLOR half = {0.4f, 0.2f, 0.0f, 0.5f};   // premultiplied, half alpha
        Pixels_FadeToColour(&v, half, amount);
        const float start[2][4] = {{200, 100, 0, 255}, {0, 0, 0, 0}};
        const float target[4] = {0.4f * 255, 0.2f * 255, 0, 0.5f * 255};
        // A plain mix in which alpha takes part as well. At 0.25 the first channel goes from 200
        // to 175.5 and its alpha from 255 to about 223, while the empty pixel rises to 25.5 with
        // alpha about 32.
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(start[i][c] + (target[c] - start[i][c]) * amount, px[i].c[c], 1.01f);
    }
}

TEST(VideoPixelsTest, BrightnessAndContrastMatchTheirArithmeticOnPremultipliedPixels)
{
    // Opaque light and dark, half-transparent, and transparent pixels.
    const tPX start[] = {{{200, 100, 30, 255}}, {{20, 60, 128, 255}}, {{100, 20, 64, 128}}, {{0, 0, 0, 0}}};
    // Brightness 0 with contrast 1 must change nothing, and contrast 0 must flatten colour to
    // mid-grey. The stronger contrasts push values past both ends: at 2, byte 200 comes out near
    // 1.07 and byte 30 near -0.26 before the clamp.
    struct {
        float brightness, contrast;
    } cases[] = {{0.0f, 1.0f}, {0.0f, 0.5f}, {0.0f, 0.0f}, {0.0f, 1.5f}, {0.0f, 2.0f}, {0.25f, 1.0f},
                 {-0.25f, 0.5f}, {0.1f, 1.8f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "brightness " << k.brightness << " contrast " << k.contrast);
        tPX px[4];
        std::copy(std::begin(start), std::end(start), px);
        const tPIXVIEW v = View(px, 4);
        Pixels_Brighten(&v, k.brightness, k.contrast);
        // Worked out on the straight colour: about mid-grey, then held to the visible range.
        for (int i = 0; i < 4; ++i) {
            const float a = start[i].c[3] / 255.0f;
            for (int c = 0; c < 3; ++c) {
                // Divides alpha out first, since mid-grey only has meaning for straight colour.
                // Byte 100 with alpha 128 is 0.78; at contrast 0.5 that becomes 0.64, and
                // multiplying by alpha again gives 82. Zero alpha has no straight colour and would
                // divide by zero, so it counts as black.
                const float straight = a > 0 ? start[i].c[c] / 255.0f / a : 0.0f;
                // The clamp comes before alpha is multiplied back in, so the resulting colour
                // can't exceed its alpha.
                const float out = std::clamp((straight - 0.5f) * k.contrast + 0.5f + k.brightness, 0.0f, 1.0f);
                EXPECT_NEAR(out * a * 255.0f, px[i].c[c], 1.01f) << "pixel " << i << " channel " << c;
            }
            EXPECT_EQ(start[i].c[3], px[i].c[3]) << "alpha stays";
        }
    }
    // Float frames the same.
    float f[4] = {0.6f, 0.1f, 0.3f, 0.8f};
    // One pixel of four floats, hence a stride of 16 bytes.
    const tPIXVIEW fv = {reinterpret_cast<uint8_t*>(f), 16, 1, 1, 32, nullptr};
    Pixels_Brighten(&fv, 0.05f, 1.5f);
    // The starting colours again, because f has been overwritten by now. The first channel goes
    // 0.6 / 0.8 = 0.75, then 0.925, then 0.74; the second falls to -0.0125 and is held at 0.
    const float want[3] = {0.6f, 0.1f, 0.3f};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(std::clamp((want[c] / 0.8f - 0.5f) * 1.5f + 0.55f, 0.0f, 1.0f) * 0.8f, f[c], 1e-5f) << c;
    EXPECT_FLOAT_EQ(0.8f, f[3]);
}

} // namespace

namespace {

// Frames large enough to be worked on in bands by several threads: every row and every path
// (24-bit over 32-bit, 32-bit with alpha over 32-bit, copies, fills) gives what one pixel's
// arithmetic gives.
TEST(VideoPixelsTest, LargeFramesInBandsMatchThePixelArithmetic)
{
    const int32_t W = 1024, H = 600;
    std::vector<uint8_t> rgb(size_t(W) * H * 3), bgra(size_t(W) * H * 4), below(size_t(W) * H * 4);
    // A row is 3072 bytes, a multiple of 256, so i * 7 alone would make the rows identical and a
    // band reading the wrong row would go unnoticed. The slow i / 3001 term makes them differ.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 7 + i / 3001);
    for (size_t p = 0; p < size_t(W) * H; ++p) {
        const uint8_t a = static_cast<uint8_t>(p * 13 / 7);
        // The remainder runs from 0 to a. Adding 1u keeps the divisor from being zero when alpha
        // is 0, and doing it in unsigned int lets alpha 255 give 256 instead of wrapping.
        for (int c = 0; c < 3; ++c)
            bgra[p * 4 + c] = static_cast<uint8_t>((p * (c + 3)) % (a + 1u));   // premultiplied: at most alpha
        bgra[p * 4 + 3] = a;
        for (int c = 0; c < 4; ++c)
            below[p * 4 + c] = static_cast<uint8_t>(p * 5 + c * 60);
        below[p * 4 + 3] = 255;
    }
    const tPIXVIEW src24{rgb.data(), W * 3, W, H, 24, nullptr};
    const tPIXVIEW src32{bgra.data(), W * 4, W, H, 29, nullptr};
    for (const tPIXVIEW* src : {&src24, &src32}) {
        for (float level : {0.3f, 0.75f, 1.0f}) {
            std::vector<uint8_t> out = below;
            const tPIXVIEW dst{out.data(), W * 4, W, H, 29, nullptr};
            Pixels_AlphaOver(&dst, nullptr, src, nullptr, level);
            int wrong = 0;
            for (size_t p = 0; p < size_t(W) * H; ++p) {
                float s[4], d[4], want[4];
                for (int c = 0; c < 4; ++c) {
                    // 24-bit pixels carry no alpha byte, so they count as fully opaque and only
                    // the level lets the destination show through.
                    s[c] = src->pixelType == 24 ? (c < 3 ? rgb[p * 3 + c] : 255) / 255.0f : bgra[p * 4 + c] / 255.0f;
                    d[c] = below[p * 4 + c] / 255.0f;
                }
                Expected(COMPOSITE_SRCALPHA, level, s, d, want);
                // The counter goes up only on a mismatch, because && stops before it otherwise. It
                // therefore counts each bad channel while only the first three are printed, which
                // keeps a broken run readable.
                for (int c = 0; c < 4; ++c)
                    if (std::fabs(want[c] * 255 - out[p * 4 + c]) > 1.01f && wrong++ < 3)
                        ADD_FAILURE() << "type " << src->pixelType << " level " << level << " pixel " << p;
            }
            EXPECT_EQ(0, wrong);
        }
    }
    // A copy from 24 bits makes opaque pixels; a fill reaches every row.
    std::vector<uint8_t> out(below.size());
    const tPIXVIEW dst{out.data(), W * 4, W, H, 29, nullptr};
    Pixels_Copy(&dst, nullptr, &src24, nullptr);
    int wrong = 0;
    // A copy does no arithmetic, so the bytes must match exactly. The buffer started as zeros, so
    // an alpha of 255 can only have been written by the copy.
    for (size_t p = 0; p < size_t(W) * H; ++p)
        if ((memcmp(&out[p * 4], &rgb[p * 3], 3) != 0 || out[p * 4 + 3] != 255) && wrong++ < 3)
            ADD_FAILURE() << "copied pixel " << p;
    Pixels_Fill(&dst, nullptr, tPIXCOLOR{0.0f, 1.0f, 0.0f, 1.0f});
    for (size_t p = 0; p < size_t(W) * H; ++p)
        if ((out[p * 4 + 1] != 255 || out[p * 4] != 0) && wrong++ < 3)
            ADD_FAILURE() << "filled pixel " << p;
    EXPECT_EQ(0, wrong);
}

} // namespace

namespace {

// Rows of any width, placed anywhere: the pixels after the last whole group of four go through
// the same arithmetic, and nothing outside the rectangle changes. Cross-fades and level scaling
// of large frames keep to their weights.
TEST(VideoPixelsTest, OddWidthsAndPlacedRectanglesKeepTheArithmetic)
{
    const int32_t W = 37, H = 5;
    std::vector<uint8_t> rgb(size_t(W) * H * 3), bgra(size_t(W) * H * 4), below(size_t(W) * H * 4);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 29 + 11);
    for (size_t p = 0; p < size_t(W) * H; ++p) {
        const uint8_t a = static_cast<uint8_t>(p * 41);
        for (int c = 0; c < 3; ++c)
            bgra[p * 4 + c] = static_cast<uint8_t>((p * (c + 5)) % (a + 1u));
        bgra[p * 4 + 3] = a;
        // Alpha varies here too, unlike in the large frames. The colour may exceed it, but
        // source-over still can't pass 1, because the scaled source is at most its own alpha.
        for (int c = 0; c < 4; ++c)
            below[p * 4 + c] = static_cast<uint8_t>(p * 3 + c * 50);
    }
    const tPIXVIEW src24{rgb.data(), W * 3, W, H, 24, nullptr};
    const tPIXVIEW src32{bgra.data(), W * 4, W, H, 29, nullptr};
    // Widths 1 and 3 never fill a group of four, 4 and 32 leave nothing over, and 5, 7, 9 and 37
    // leave one or three pixels. The case at left 5 with width 32 ends exactly on the frame's
    // right edge.
    struct tCASE {
        int32_t left, width;
    } cases[] = {{0, 1}, {0, 3}, {2, 4}, {1, 5}, {3, 7}, {0, 9}, {5, 32}, {0, 37}};
    for (const tPIXVIEW* src : {&src24, &src32})
        for (const tCASE& k : cases)
            for (float level : {0.2f, 0.6f}) {
                SCOPED_TRACE(testing::Message() << "type " << src->pixelType << " left " << k.left << " width "
                                                << k.width << " level " << level);
                std::vector<uint8_t> out = below;
                const tPIXVIEW dst{out.data(), W * 4, W, H, 29, nullptr};
                // Both rectangles have the same size, so nothing is scaled. The source starts one
                // row higher than the destination, which would expose code that used one row
                // number for both.
                const RECT d = {k.left, 1, k.left + k.width, H}, s = {0, 0, k.width, H - 1};
                Pixels_AlphaOver(&dst, &d, src, &s, level);
                int wrong = 0;
                for (int32_t y = 0; y < H; ++y)
                    for (int32_t x = 0; x < W; ++x) {
                        const size_t p = size_t(y) * W + x;
                        const bool inside = x >= d.left && x < d.right && y >= d.top;
                        float want[4];
                        if (!inside) {
                            for (int c = 0; c < 4; ++c)
                                want[c] = below[p * 4 + c] / 255.0f;
                        } else {
                            // Undoes the placement: destination row 1 reads source row 0, and
                            // column k.left reads column 0.
                            const size_t q = size_t(y - 1) * W + (x - k.left);
                            float sf[4], df[4];
                            for (int c = 0; c < 4; ++c) {
                                sf[c] = src->pixelType == 24 ? (c < 3 ? rgb[q * 3 + c] : 255) / 255.0f
                                                             : bgra[q * 4 + c] / 255.0f;
                                df[c] = below[p * 4 + c] / 255.0f;
                            }
                            Expected(COMPOSITE_SRCALPHA, level, sf, df, want);
                        }
                        // Blended pixels may be one step off, but those outside the rectangle get
                        // no tolerance at all.
                        for (int c = 0; c < 4; ++c)
                            if (std::fabs(want[c] * 255 - out[p * 4 + c]) > (inside ? 1.01f : 0.0f) && wrong++ < 3)
                                ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c;
                    }
                EXPECT_EQ(0, wrong);
            }

    // Cross-fades and scaling on a frame large enough for bands, with a row length not a
    // multiple of sixteen bytes.
    const int32_t BW = 1023, BH = 300;
    std::vector<uint8_t> a(size_t(BW) * BH * 4), b(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint8_t>(i * 7 + i / 4093);
        b[i] = static_cast<uint8_t>(255 - i * 3);
    }
    const tPIXVIEW av{a.data(), BW * 4, BW, BH, 29, nullptr}, bv{b.data(), BW * 4, BW, BH, 29, nullptr};
    for (float wa : {0.0f, 0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(wa);
        std::vector<uint8_t> out(a.size());
        const tPIXVIEW ov{out.data(), BW * 4, BW, BH, 29, nullptr};
        // The weights add up to 1, so the mix stays within byte range. For byte 1, a is 7 and b is
        // 252, and a weight of 0.25 gives 190.75.
        Pixels_CrossFade(&ov, &av, wa, &bv, 1.0f - wa);
        // Scaling works in place, so it gets its own copy; a is still needed as the reference.
        std::vector<uint8_t> scaled = a;
        const tPIXVIEW sv{scaled.data(), BW * 4, BW, BH, 29, nullptr};
        Pixels_Scale(&sv, wa);
        int wrong = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::fabs(a[i] * wa + b[i] * (1.0f - wa) - out[i]) > 1.01f && wrong++ < 3)
                ADD_FAILURE() << "cross-faded byte " << i;
            if (wa < 1.0f && std::fabs(a[i] * wa - scaled[i]) > 1.01f && wrong++ < 3)
                ADD_FAILURE() << "scaled byte " << i;
        }
        EXPECT_EQ(0, wrong);
    }
}

// A filtered resize keeps flat areas flat, averages what it shrinks and mixes what it grows.
TEST(VideoPixelsTest, ResampleAveragesWhenShrinkingAndMixesWhenGrowing)
{
    // Two columns of pixels in a row: 0 and 200 alternate across; shrunk by two every pixel is 100.
    std::vector<uint8_t> src(8 * 2 * 4);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                src[(y * 8 + x) * 4 + c] = c == 3 ? 255 : (x % 2 ? 200 : 0);
    const tPIXVIEW sv{src.data(), 32, 8, 2, 28, nullptr};
    std::vector<uint8_t> half(4 * 2 * 4);
    const tPIXVIEW hv{half.data(), 16, 4, 2, 28, nullptr};
    Pixels_Resample(&hv, &sv);
    for (size_t i = 0; i < half.size(); ++i)
        EXPECT_NEAR(i % 4 == 3 ? 255 : 100, half[i], 1) << i;
    // A step from 0 to 200 grown 4 times: flat at both ends, rising in between.
    std::vector<uint8_t> step = {0, 0, 0, 255, 200, 200, 200, 255};
    const tPIXVIEW tv{step.data(), 8, 2, 1, 28, nullptr};
    std::vector<uint8_t> wide(8 * 4);
    const tPIXVIEW wv{wide.data(), 32, 8, 1, 28, nullptr};
    Pixels_Resample(&wv, &tv);
    EXPECT_EQ(0, wide[0]);
    EXPECT_EQ(200, wide[7 * 4]);
    // Never falling, together with the exact 0 and 200 at the ends, rules out any overshoot around
    // the step.
    for (int32_t x = 1; x < 8; ++x)
        EXPECT_GE(wide[x * 4], wide[(x - 1) * 4]) << x;
    // Pixels 3 and 4 lie on either side of the step, so they must balance around its middle;
    // linear mixing between pixel centres would give 75 and 125.
    EXPECT_NEAR(100, (wide[3 * 4] + wide[4 * 4]) / 2, 1);
    EXPECT_EQ(255, wide[5 * 4 + 3]);
}

} // namespace

namespace {

// Scaled copies and composites take each destination pixel's nearest source pixel, through the
// same arithmetic as unscaled ones; pixels outside the destination rectangle, past the frame or
// whose source lies outside the source frame stay as they were.
TEST(VideoPixelsTest, ScaledRectanglesTakeTheNearestSourcePixel)
{
    // Neither 61 / 23 nor 29 / 11 is a whole number, so source pixels repeat an uneven number of
    // times and a rounding slip in the mapping shows up.
    const int32_t SW = 23, SH = 11, DW = 61, DH = 29;
    std::vector<uint8_t> rgb(size_t(SW) * SH * 3), bgra(size_t(SW) * SH * 4), below(size_t(DW) * DH * 4);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 31 + 7);
    for (size_t p = 0; p < size_t(SW) * SH; ++p) {
        const uint8_t a = static_cast<uint8_t>(p * 37 + 3);
        for (int c = 0; c < 3; ++c)
            bgra[p * 4 + c] = static_cast<uint8_t>((p * (c + 7)) % (a + 1u));
        bgra[p * 4 + 3] = a;
    }
    for (size_t i = 0; i < below.size(); ++i)
        below[i] = static_cast<uint8_t>(i * 13 + 5);
    const tPIXVIEW src24{rgb.data(), SW * 3, SW, SH, 24, nullptr};
    const tPIXVIEW src32{bgra.data(), SW * 4, SW, SH, 29, nullptr};
    // Enlarged, reduced, stretched one way, hanging off the frame's corners, and a source
    // rectangle reaching past the source's edges.
    const struct {
        RECT d, s;
    } cases[] = {
        {{0, 0, DW, DH}, {0, 0, SW, SH}},     {{3, 2, 14, 8}, {0, 0, SW, SH}},    {{5, 1, 52, 4}, {2, 3, 20, 9}},
        {{-9, -4, 40, 20}, {1, 1, SW, SH}},   {{30, 12, 75, 40}, {0, 0, 17, 11}}, {{0, 0, DW, DH}, {-5, -2, SW + 6, SH + 3}},
        {{10, 5, 11, 6}, {4, 4, 9, 9}},
    };
    for (const tPIXVIEW* src : {&src24, &src32})
        for (const auto& k : cases)
            for (float level : {1.0f, 0.45f}) {
                for (bool copy : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "type " << src->pixelType << " rect " << k.d.left << ","
                                                    << k.d.top << " level " << level << (copy ? " copy" : " over"));
                    std::vector<uint8_t> out = below;
                    const tPIXVIEW dst{out.data(), DW * 4, DW, DH, 29, nullptr};
                    if (copy)
                        Pixels_Copy(&dst, &k.d, src, &k.s);
                    else
                        Pixels_AlphaOver(&dst, &k.d, src, &k.s, level);
                    const int64_t dw = k.d.right - k.d.left, dh = k.d.bottom - k.d.top;
                    const int64_t sw = k.s.right - k.s.left, sh = k.s.bottom - k.s.top;
                    int wrong = 0;
                    for (int32_t y = 0; y < DH; ++y)
                        for (int32_t x = 0; x < DW; ++x) {
                            const size_t p = size_t(y) * DW + x;
                            // Whole-number division picks the source pixel: stretching 23 columns
                            // over 61, column 2 gives 46 / 61 = 0 and column 3 gives 69 / 61 = 1.
                            // The offset counts from the unclipped left edge, so with left at -9
                            // frame column 0 reads source column 1 + 9 * 22 / 49 = 5. Left of the
                            // rectangle the quotient means nothing, and drawn excludes it.
                            const int64_t sx = k.s.left + (x - k.d.left) * sw / dw;
                            const int64_t sy = k.s.top + (y - k.d.top) * sh / dh;
                            // For the source rectangle starting at -5, columns 0 to 8 map to -5 up
                            // to -1 and stay untouched; column 9 is the first to reach source
                            // column 0. On the right, column 51 maps to 23, already past the
                            // source.
                            const bool drawn = x >= k.d.left && x < k.d.right && y >= k.d.top && y < k.d.bottom &&
                                               sx >= 0 && sx < SW && sy >= 0 && sy < SH;
                            float want[4], d[4], s[4];
                            // Starts from the old contents, so a pixel that isn't drawn is
                            // expected back unchanged.
                            for (int c = 0; c < 4; ++c)
                                want[c] = d[c] = below[p * 4 + c] / 255.0f;
                            if (drawn) {
                                const size_t q = size_t(sy) * SW + size_t(sx);
                                for (int c = 0; c < 4; ++c)
                                    s[c] = src->pixelType == 24 ? (c < 3 ? rgb[q * 3 + c] : 255) / 255.0f
                                                                : bgra[q * 4 + c] / 255.0f;
                                // A copy replaces alpha along with colour and takes no level, so
                                // its result must be the same for both levels.
                                if (copy)
                                    std::copy(s, s + 4, want);
                                else
                                    Expected(COMPOSITE_SRCALPHA, level, s, d, want);
                            }
                            // Copied and untouched pixels must be exact, with 0.01 covering only
                            // the float round trip through 255; blended ones may be a step off.
                            for (int c = 0; c < 4; ++c)
                                if (std::fabs(want[c] * 255 - out[p * 4 + c]) > (drawn && !copy ? 1.01f : 0.01f) &&
                                    wrong++ < 3)
                                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c;
                        }
                    EXPECT_EQ(0, wrong);
                }
            }
}

} // namespace
