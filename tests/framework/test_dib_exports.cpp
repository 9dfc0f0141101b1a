// The exported DIB helpers against the pixel arithmetic they promise: the dual-alpha blend, the
// checkerboard, the data rectangle, the adjusting copy from every source depth, and the scaling
// rectangles of every mode.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <ostream>
#include <random>

#include "framework/dib_exports.h"
#include "test_dib.h"

// Failure messages from the EXPECT and ASSERT macros print through this. The channels are cast to
// int because a uint8_t would stream as a character, not a number.
std::ostream& operator<<(std::ostream& os, const tBGRA& p)
{
    return os << "(" << int(p.b) << "," << int(p.g) << "," << int(p.r) << "," << int(p.a) << ")";
}

// Prints left, top, right, bottom, the order in which the RECT literals below are written, so a
// failure can be compared with its table row.
std::ostream& operator<<(std::ostream& os, const RECT& r)
{
    return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

// RECT is a plain C struct without comparison, and EXPECT_EQ needs one. It has to stand in the
// global namespace, where RECT is declared: argument-dependent lookup from inside gtest would not
// find it in the unnamed namespace below.
static bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

// ---- PMBlend_DUALALPHACH ----

// The blend worked out by hand from its definition.
tNKRGBA BlendByHand(tNKRGBA d, tNKRGBA s)
{
    // The joint coverage of both alphas. It stays within 0 to 255 and is 0 only when both are 0;
    // alphas 128 and 128 give 256 - 64 = 192.
    const int u = d.a + s.a - d.a * s.a / 255;
    if (u == 0)
        return d;
    // Alphas 0 and 1 average to 0 in whole numbers, so the lower bound of 1 keeps the next
    // division defined.
    const int mean = std::max((s.a + d.a) / 2, 1);
    // 255 stands for a factor of one. Two opaque pixels give 255 x 255 / 255 = 255, while an
    // opaque one over a transparent one gives 255 x 255 / 127 = 512, about double.
    const int k = 255 * u / mean;
    // The mix t lies between the two channels and so is never negative; just the upper end needs a
    // clamp. For 140 over 0 with u = 255 and k = 512, t is 139 and 139 x 512 / 255 = 279 is cut to
    // 255.
    auto c = [&](int dc, int sc) {
        int t = dc + (sc - dc) * u / 256;   // C++ division rounds toward zero, as defined
        return static_cast<uint8_t>(std::min(t * k / 255, 255));
    };
    return {c(d.b, s.b), c(d.g, s.g), c(d.r, s.r), static_cast<uint8_t>(u)};
}

// Compares the exported blend with BlendByHand over 4096 pairs, then checks one opaque pair
// against written numbers. The match must be exact, so the order of the integer divisions and
// their rounding are part of what is tested.
TEST(DibBlend, DualAlphaBlendFollowsItsArithmetic)
{
    // A fixed seed makes each run use the same pixels, so a failing index can be reproduced.
    std::mt19937 random(46);
    std::vector<tNKRGBA> dest(4096), source(4096);
    for (size_t i = 0; i < dest.size(); ++i) {
        // Premultiplied pairs and arbitrary ones alike.
        const uint8_t da = static_cast<uint8_t>(random()), sa = static_cast<uint8_t>(random());
        // The remainder by a + 1 gives 0 to a, so a channel never exceeds its alpha, as
        // premultiplied colour requires. Alpha 0 gives 0 without dividing by zero.
        auto pm = [&](uint8_t a) { return static_cast<uint8_t>(random() % (a + 1u)); };
        dest[i] = {pm(da), pm(da), pm(da), da};
        // Odd places get a premultiplied source and even ones free channels that may exceed their
        // alpha, which drives the sums towards the clamp at 255.
        source[i] = i % 2 ? tNKRGBA{pm(sa), pm(sa), pm(sa), sa}
                          : tNKRGBA{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                    static_cast<uint8_t>(random()), sa};
    }
    // The edges: both transparent, an opaque source over a transparent destination, alphas 0 and 1.
    dest[0] = {10, 20, 30, 0};
    // The colours differ although both alphas are 0, so a blend that took the source's 40 instead
    // of keeping 10 would show.
    source[0] = {40, 50, 60, 0};
    dest[1] = {0, 0, 0, 0};
    // Here k is 512, so blue 100 becomes 99 x 512 / 255 = 198 and red 140 reaches the clamp.
    source[1] = {100, 120, 140, 255};
    dest[2] = {0, 0, 0, 0};
    // The pair that needs the lower bound on the mean: (1 + 0) / 2 is 0. The colour comes to 0 and
    // the alpha to 1.
    source[2] = {1, 1, 1, 1};
    // The blend writes its result over dest, so the expected values have to be worked out before
    // it is called.
    std::vector<tNKRGBA> expected(dest.size());
    for (size_t i = 0; i < dest.size(); ++i)
        expected[i] = BlendByHand(dest[i], source[i]);
    PMBlend_DUALALPHACH(dest.data(), source.data(), static_cast<unsigned>(dest.size()), 0);
    for (size_t i = 0; i < dest.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].b, dest[i].b);
        EXPECT_EQ(expected[i].g, dest[i].g);
        EXPECT_EQ(expected[i].r, dest[i].r);
        EXPECT_EQ(expected[i].a, dest[i].a);
    }
    // Both transparent: unchanged. Equal opaque alphas: the source wins nearly whole.
    EXPECT_EQ(10, dest[0].b);
    EXPECT_EQ(0, dest[0].a);
    // With both alphas 255, k is 255 and drops out, leaving the mix alone: 200 x 255 / 256 = 199,
    // one short of the source.
    tNKRGBA d = {0, 0, 0, 255}, s = {200, 100, 50, 255};
    PMBlend_DUALALPHACH(&d, &s, 1, 7);
    EXPECT_EQ(255, d.a);
    EXPECT_EQ(0 + 200 * 255 / 256, d.b);
}

// ---- NkDibAlphaToCheckers ----

const tNKDIBPIXEL kLight = {{0.8f, 0.8f, 0.8f, 1.0f}};
// The two board colours come to 204 and 153 as bytes, the numbers used directly in the rectangle
// test below.
const tNKDIBPIXEL kDark = {{0.6f, 0.6f, 0.6f, 1.0f}};

// Fills the image pixel by pixel. With a negative h the loop does not run, so such an image keeps
// the zeros from MakeTestDib whatever the fill.
tTESTDIB Image32(int w, int h, tBGRA fill)
{
    tTESTDIB d = MakeTestDib(32, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel32(d, x, y, fill);
    return d;
}

// The image is its own source here, since no source header is given. 20 x 18 is no multiple of the
// 8 x 8 cells, so cut-off cells at the right and bottom edges are covered too. Null bits and
// stride 0 leave the pixels to be found from the packed header.
TEST(DibCheckers, ATransparentImageBecomesThePureCheckerboard)
{
    tTESTDIB d = Image32(20, 18, {0, 0, 0, 0});
    ASSERT_EQ(NK_S_OK, NkDibAlphaToCheckers(d.Header(), nullptr, nullptr, 0, nullptr, nullptr, 0, 8, 8, &kLight, &kDark));
    const uint8_t light = static_cast<uint8_t>(0.8f * 255), dark = static_cast<uint8_t>(0.6f * 255);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 20; ++x) {
            // Cells alternate by the parity of column plus row: (7,0) is light, (8,0) dark and
            // (8,8) light again.
            const uint8_t c = ((x / 8 + y / 8) % 2 == 0 ? light : dark);
            // A checker channel c under alpha 0 adds (c x 255 + 127) / 256.
            const uint8_t want = static_cast<uint8_t>((c * 255 + 127) / 256);
            // The wanted bytes are 203 and 152, one below the plain colours, because the division
            // is by 256. The extra parentheses keep the macro from splitting the braced pixel at
            // its commas.
            ASSERT_EQ((tBGRA{want, want, want, 255}), PixelAt(d, x, y)) << x << "," << y;
        }
}

TEST(DibCheckers, AnOpaqueImageStaysAsItIsWithAlpha255)
{
    // With alpha 255 nothing of the board shows: it adds (c x 0 + 127) / 256 = 0. Nine pixels each
    // way reach into a second cell, so both colours are tried. This call hands over bits and
    // stride explicitly.
    tTESTDIB d = Image32(9, 9, {11, 22, 33, 255});
    ASSERT_EQ(NK_S_OK, NkDibAlphaToCheckers(d.Header(), d.Bits(), nullptr, d.stride, nullptr, nullptr, 0, 8, 8, &kLight,
                                            &kDark));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ((tBGRA{11, 22, 33, 255}), PixelAt(d, x, y));
}

TEST(DibCheckers, ASourceGoesIntoTheDestinationsRectangleOnly)
{
    // Alpha 128 leaves 127 parts of the board to show. The destination's own pixels are unlike
    // anything the blend makes here, so a stray write would be noticed.
    tTESTDIB src = Image32(16, 16, {40, 60, 80, 128});
    tTESTDIB dst = Image32(16, 16, {1, 2, 3, 4});
    const RECT rect = {4, 6, 12, 30};   // cut to the image
    // The cell sizes are passed as 0 and the expected board still has cells of 8, so 0 selects
    // that size.
    ASSERT_EQ(NK_S_OK, NkDibAlphaToCheckers(dst.Header(), nullptr, &rect, 0, src.Header(), nullptr, 0, 0, 0, &kLight,
                                            &kDark));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The upper bound of y needs no test: the rectangle's bottom of 30 lies past the
            // image's 16 rows.
            const bool inside = x >= 4 && x < 12 && y >= 6;
            if (!inside) {
                ASSERT_EQ((tBGRA{1, 2, 3, 4}), PixelAt(dst, x, y)) << x << "," << y;
                continue;
            }
            // The board is counted from the image's corner, not the rectangle's. Row 6 therefore
            // turns from light to dark at x = 8, four pixels into the rectangle.
            const int c = (x / 8 + y / 8) % 2 == 0 ? 204 : 153;
            // A light cell adds (204 x 127 + 127) / 256 = 101 and a dark one 76, so pixel (4,6)
            // becomes 141, 161, 181. The source colour is added unscaled, as premultiplied.
            const uint8_t add = static_cast<uint8_t>((c * 127 + 127) / 256);
            ASSERT_EQ((tBGRA{static_cast<uint8_t>(40 + add), static_cast<uint8_t>(60 + add),
                             static_cast<uint8_t>(80 + add), 255}),
                      PixelAt(dst, x, y))
                << x << "," << y;
        }
    // An empty rectangle writes nothing.
    const RECT none = {30, 30, 40, 40};
    // The rectangle lies wholly outside the 16 x 16 image, so clipping leaves nothing, and that
    // still counts as success.
    EXPECT_EQ(NK_S_OK, NkDibAlphaToCheckers(dst.Header(), nullptr, &none, 0, nullptr, nullptr, 0, 0, 0, &kLight, &kDark));
}

TEST(DibCheckers, OtherTypesAndSizesAreRefused)
{
    tTESTDIB a = Image32(8, 8, {});
    tTESTDIB wider = Image32(9, 8, {});
    tTESTDIB rgb = MakeTestDib(24, 8, 8);
    // The negative height marks a top-down image, with the same eight rows in memory.
    tTESTDIB flipped = Image32(8, -8, {});
    EXPECT_EQ(NK_E_NOTIMPL, NkDibAlphaToCheckers(a.Header(), nullptr, nullptr, 0, wider.Header(), nullptr, 0, 8, 8,
                                                 &kLight, &kDark));
    EXPECT_EQ(NK_E_NOTIMPL, NkDibAlphaToCheckers(rgb.Header(), nullptr, nullptr, 0, nullptr, nullptr, 0, 8, 8, &kLight,
                                                 &kDark));
    // The same absolute height is enough.
    EXPECT_EQ(NK_S_OK, NkDibAlphaToCheckers(a.Header(), nullptr, nullptr, 0, flipped.Header(), nullptr, 0, 8, 8,
                                            &kLight, &kDark));
}

// ---- NkDibGetDataRect ----

TEST(DibDataRect, TheRectangleBoundsThePixelsAtTheThreshold)
{
    // Three marked pixels with alphas 200, 100 and 50, the last also with blue 90, so each
    // threshold selects a different set. Threshold 100 still takes the second pixel and 101 drops
    // it, which shows that the comparison includes the threshold itself.
    tTESTDIB d = Image32(30, 20, {0, 0, 0, 0});
    SetPixel32(d, 5, 3, {0, 0, 0, 200});
    SetPixel32(d, 17, 11, {0, 0, 0, 100});
    SetPixel32(d, 9, 15, {90, 0, 0, 50});
    // Right and bottom are exclusive: the pixel (5,3) alone gives {5,3,6,4}. Threshold 0 is met by
    // every pixel and so gives the whole image, while 201 is met by none.
    const struct {
        int channel, threshold;
        const RECT* limit;
        RECT want;
    } cases[] = {
        {3, 1, nullptr, {5, 3, 18, 16}},  {3, 100, nullptr, {5, 3, 18, 12}}, {3, 101, nullptr, {5, 3, 6, 4}},
        {0, 90, nullptr, {9, 15, 10, 16}}, {3, 201, nullptr, {0, 0, 0, 0}},  {0, 0, nullptr, {0, 0, 30, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " threshold " << c.threshold);
        // Starting from -1 shows that the call really wrote the result, even where the wanted
        // rectangle is all zeros.
        RECT got = {-1, -1, -1, -1};
        ASSERT_EQ(NK_S_OK, NkDibGetDataRect(&got, d.Header(), nullptr, c.limit, 0, c.channel, c.threshold));
        EXPECT_EQ(c.want, got);
    }
    // This leaves out the pixels at x = 5 and x = 9. The result stays in image coordinates and is
    // not shifted by the limit's left edge of 10.
    const RECT limit = {10, 0, 30, 20};
    RECT got;
    ASSERT_EQ(NK_S_OK, NkDibGetDataRect(&got, d.Header(), nullptr, &limit, 0, 3, 1));
    EXPECT_EQ((RECT{17, 11, 18, 12}), got);
    // Nothing at the threshold: an empty rectangle, top = bottom and right = left.
    const RECT corner = {20, 0, 30, 5};
    ASSERT_EQ(NK_S_OK, NkDibGetDataRect(&got, d.Header(), nullptr, &corner, 0, 3, 1));
    EXPECT_EQ(got.top, got.bottom);
    EXPECT_EQ(got.left, got.right);
}

// Two kinds of refusal: a null header or a channel outside 0 to 3 gives NK_E_FAIL, whereas a
// 24-bit image gives NK_E_NOTIMPL.
TEST(DibDataRect, BadArgumentsAreRefused)
{
    tTESTDIB d = Image32(4, 4, {});
    tTESTDIB rgb = MakeTestDib(24, 4, 4);
    RECT got;
    EXPECT_EQ(NK_E_FAIL, NkDibGetDataRect(&got, nullptr, nullptr, nullptr, 0, 3, 1));
    EXPECT_EQ(NK_E_FAIL, NkDibGetDataRect(&got, d.Header(), nullptr, nullptr, 0, 4, 1));
    EXPECT_EQ(NK_E_FAIL, NkDibGetDataRect(&got, d.Header(), nullptr, nullptr, 0, -1, 1));
    EXPECT_EQ(NK_E_NOTIMPL, NkDibGetDataRect(&got, rgb.Header(), nullptr, nullptr, 0, 3, 1));
}

// ---- NkDibAdjust ----

TEST(DibAdjust, TheToneTableOfLevelContrastAndInversion)
{
    // The neutral setting is not quite an identity: level 0.5 is 127.5, cut to 127, so input 128
    // gives 127 and other inputs also lose one, with 0 staying 0. Tone() below repeats this rule
    // for the copy tests.
    uint8_t t[256];
    DibAdjust_MakeToneTable(t, 0.5, 0.5, false);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(std::max(i - 1, 0), t[i]) << i;
    EXPECT_EQ(127, t[128]);
    DibAdjust_MakeToneTable(t, 0.5, 0.5, true);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(255 - std::max(i - 1, 0), t[i]) << i;
    // No contrast: every input becomes the level.
    DibAdjust_MakeToneTable(t, 0.25, 0.0, false);
    // 0.25 x 255 = 63.75, cut to 63.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(63, t[i]) << i;
    // Contrast 0.75 doubles the slope around the pivot.
    DibAdjust_MakeToneTable(t, 0.5, 0.75, false);
    EXPECT_EQ(127, t[128]);
    // The tiny addend makes the divisor slightly more than 0.5, so 10 steps up give 19.99996 and
    // the floor is 146, not 147.
    EXPECT_EQ(static_cast<int>(floor(127 + 10 / (2 * 0.25 + 0.000001))), t[138]);
    // Downwards the same addend leaves 107.00004, so the floor is 107. The two sides are not
    // symmetrical around 127.
    EXPECT_EQ(static_cast<int>(floor(127 - 10 / (2 * 0.25 + 0.000001))), t[118]);
    EXPECT_EQ(255, t[255]);
    EXPECT_EQ(0, t[0]);
    // Out of range: the level is clamped; contrast above 1 is a step.
    DibAdjust_MakeToneTable(t, 2.0, 1.5, false);
    // The level of 2.0 counts as 1, so even input 0 comes out white.
    EXPECT_EQ(255, t[0]);
    DibAdjust_MakeToneTable(t, 0.5, 1.5, false);
    // The step has three values: 0 below the pivot, the level's 127 exactly on it and 255 above
    // it.
    EXPECT_EQ(0, t[127]);
    EXPECT_EQ(127, t[128]);
    EXPECT_EQ(255, t[129]);
}

// The settings that leave every pixel in its place. Fields not named stay zero, so there is no
// greyscale, inversion or reversal; tests change single fields from here.
tNKDIBADJUST Straight()
{
    tNKDIBADJUST a = {};
    a.orientation = 1;
    a.level = 0.5;
    a.contrast = 0.5;
    return a;
}

// What the identity tone table of level 0.5 and contrast 0.5 makes of a byte.
uint8_t Tone(int v)
{
    // Just the colour channels go through this; the copy keeps alpha as it is. 0 and 1 both become
    // 0, and 255 becomes 254.
    return static_cast<uint8_t>(std::max(v - 1, 0));
}

// Five and six bits widen to eight by repeating their high bits below them (as ImageMagick reads
// such BMP files: the file tests check the two agree).
uint8_t From5(uint32_t v)
{
    // Reaches both ends of the byte: 31 gives 248 + 7 = 255, and 16 gives 128 + 4 = 132. A plain
    // shift would stop at 248.
    return static_cast<uint8_t>(v * 8 + v / 4);
}

uint8_t From6(uint32_t v)
{
    // The same for six bits: 63 gives 252 + 15 = 255, and 32 gives 128 + 2 = 130.
    return static_cast<uint8_t>(v * 4 + v / 16);
}

// One source of each depth the adjusting copy takes, and the pixel it means at each place.
struct tSOURCE {
    const char* name;
    tTESTDIB dib;
    // These are the pixels before the tone table; the test applies Tone() to the colours when it
    // compares.
    std::vector<tBGRA> want;   // row by row in memory order
};

// An odd width of 7 forces padding at the end of the rows for every depth up to 24 bits, and
// leaves half a byte over at 4 bits, so a wrong stride shows from the second row on.
const int kW = 7, kH = 3;

// Each block writes raw pixels in its own format and notes beside them the 32-bit pixel they mean.
// The 1-bit and 4-bit blocks OR into the rows and so depend on MakeTestDib's zeroed buffer.
std::vector<tSOURCE> SourcesOfEveryDepth()
{
    std::vector<tSOURCE> out;
    RGBQUAD palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = {static_cast<BYTE>(i * 16), static_cast<BYTE>(255 - i * 8), static_cast<BYTE>(i * 5), 0};
    // The table's fourth byte is 0, yet an indexed pixel is expected to be opaque.
    auto colour = [&](int i) { return tBGRA{palette[i].rgbBlue, palette[i].rgbGreen, palette[i].rgbRed, 255}; };
    {
        tSOURCE s{"1-bit indexed", MakeTestDib(1, kW, kH, BI_RGB, palette, 2), {}};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int v = (x + y) % 2;
                // The leftmost pixel sits in the highest bit: x = 0 shifts by 7, x = 6 by 1.
                s.dib.Row(y)[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
                s.want.push_back(colour(v));
            }
        // Moving is harmless to the DIB's address helpers, since they work from the block's
        // current data and keep no pointer.
        out.push_back(std::move(s));
    }
    {
        tSOURCE s{"4-bit indexed", MakeTestDib(4, kW, kH, BI_RGB, palette, 16), {}};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int v = (x * 3 + y * 5) % 16;
                // The left pixel of a pair takes the high half of the byte. In row 1 the values 5
                // and 8 make 0x58.
                s.dib.Row(y)[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
                s.want.push_back(colour(v));
            }
        out.push_back(std::move(s));
    }
    {
        tSOURCE s{"8-bit indexed, a short table", MakeTestDib(8, kW, kH, BI_RGB, palette, 12), {}};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Indexes 12 and 13 occur at the end of row 1. In the packed layout the pixels
                // follow directly after the 12 colours, so reading on past the table would pick up
                // pixel bytes as a colour.
                const int v = (x + y * kW) % 14;   // 12 and 13 are past the table: black
                s.dib.Row(y)[x] = static_cast<uint8_t>(v);
                s.want.push_back(v < 12 ? colour(v) : tBGRA{0, 0, 0, 255});
            }
        out.push_back(std::move(s));
    }
    // Kind 0 has no masks and relies on the 5-5-5 default, kind 1 states that same layout through
    // masks, and kind 2 gives green a sixth bit.
    for (int kind = 0; kind < 3; ++kind) {
        const uint32_t m555[3] = {0x7C00, 0x3E0, 0x1F}, m565[3] = {0xF800, 0x7E0, 0x1F};
        tSOURCE s{kind == 0 ? "16-bit 5-5-5" : kind == 1 ? "16-bit 5-5-5 bit fields" : "16-bit 5-6-5",
                  kind == 0 ? MakeTestDib(16, kW, kH) : MakeTestDib(16, kW, kH, BI_BITFIELDS, nullptr, 0, kind == 1 ? m555 : m565),
                  {}};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t r = (x * 4 + y) % 32, g = (x * 9 + y * 7) % (kind == 2 ? 64 : 32), b = (31 - x * 3) % 32;
                // At x = 1, y = 0 the parts are r 4, g 9, b 28, which pack to 0x213C as 5-6-5 and
                // to 0x113C as 5-5-5.
                const uint16_t v = static_cast<uint16_t>(kind == 2 ? (r << 11) | (g << 5) | b : (r << 10) | (g << 5) | b);
                memcpy(s.dib.Row(y) + x * 2, &v, 2);
                s.want.push_back({From5(b), kind == 2 ? From6(g) : From5(g), From5(r), 255});
            }
        out.push_back(std::move(s));
    }
    {
        tSOURCE s{"24-bit", MakeTestDib(24, kW, kH), {}};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // A row holds 21 bytes of pixels in a stride of 24, so rows have to be reached
                // through Row() and not by running on.
                uint8_t* p = s.dib.Row(y) + x * 3;
                p[0] = static_cast<uint8_t>(x * 30);
                p[1] = static_cast<uint8_t>(y * 70);
                p[2] = static_cast<uint8_t>(255 - x * 20);
                s.want.push_back({p[0], p[1], p[2], 255});
            }
        out.push_back(std::move(s));
    }
    // With alpha the image is plain BI_RGB and its fourth byte counts. Without, a 108-byte header
    // carries an alpha mask of 0 and the pixel is expected to be opaque.
    for (int alpha = 0; alpha < 2; ++alpha) {
        const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, alpha ? 0xFF000000u : 0u};
        tSOURCE s{alpha ? "32-bit with alpha" : "32-bit, the fourth byte unused",
                  alpha ? MakeTestDib(32, kW, kH) : MakeTestDib(32, kW, kH, BI_BITFIELDS, nullptr, 0, masks, 108), {}};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // The fourth byte varies in both images, so copying it where the mask excludes it
                // would be noticed.
                const tBGRA p = {static_cast<uint8_t>(x * 11), static_cast<uint8_t>(y * 90), static_cast<uint8_t>(x * y),
                                 static_cast<uint8_t>(x * 37 + y)};
                SetPixel32(s.dib, x, y, p);
                s.want.push_back({p.b, p.g, p.r, alpha ? p.a : uint8_t(255)});
            }
        out.push_back(std::move(s));
    }
    {
        tSOURCE s{"four floats", MakeTestDib(128, kW, kH, 0x34464B4Eu), {}};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // In memory the floats run blue, green, red, alpha. Red 1.5 becomes 255 and alpha
                // -0.25 becomes 0.
                const float f[4] = {x / 6.0f, y / 2.0f, 1.5f, -0.25f};   // out of range clamps
                memcpy(s.dib.Row(y) + x * 16, f, 16);
                // Values inside the range round to nearest: 0.5 gives 127.5 + 0.5 = 128, where
                // cutting off would give 127.
                auto b = [](float v) { return static_cast<uint8_t>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f); };
                s.want.push_back({b(f[0]), b(f[1]), b(f[2]), b(f[3])});
            }
        out.push_back(std::move(s));
    }
    return out;
}

TEST(DibAdjust, EverySourceDepthCopiesToItsPixels)
{
    for (tSOURCE& s : SourcesOfEveryDepth()) {
        SCOPED_TRACE(s.name);
        // The filler of 9 in all four channels shows up any pixel or alpha the copy fails to
        // write.
        tTESTDIB d = Image32(kW, kH, {9, 9, 9, 9});
        const tNKDIBADJUST a = Straight();
        ASSERT_EQ(NK_S_OK, NkDibAdjust(d.Header(), nullptr, nullptr, 0, s.dib.Header(), nullptr, nullptr, 0, &a));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const tBGRA w = s.want[static_cast<size_t>(y * kW + x)];
                ASSERT_EQ((tBGRA{Tone(w.b), Tone(w.g), Tone(w.r), w.a}), PixelAt(d, x, y)) << x << "," << y;
            }
    }
}

TEST(DibAdjust, GreyscaleAveragesTheChannelsBeforeTheTable)
{
    tTESTDIB s = Image32(2, 1, {30, 60, 91, 7});
    SetPixel32(s, 1, 0, {255, 255, 254, 0});
    tTESTDIB d = Image32(2, 1, {});
    tNKDIBADJUST a = Straight();
    a.flags = NKDIBADJUST_GREYSCALE | NKDIBADJUST_INVERT;
    ASSERT_EQ(NK_S_OK, NkDibAdjust(d.Header(), nullptr, nullptr, 0, s.Header(), nullptr, nullptr, 0, &a));
    // The mean of 30, 60 and 91 is 60, the table takes it to 59 and inversion to 196. The second
    // pixel averages 254 after truncation and ends as 2. The alphas 7 and 0 pass through,
    // untouched by inversion.
    const uint8_t g0 = static_cast<uint8_t>(255 - Tone((30 + 60 + 91) / 3)), g1 = static_cast<uint8_t>(255 - Tone(254));
    EXPECT_EQ((tBGRA{g0, g0, g0, 7}), PixelAt(d, 0, 0));
    EXPECT_EQ((tBGRA{g1, g1, g1, 0}), PixelAt(d, 1, 0));
}

// Which source pixel lands at each destination place, by orientation.
TEST(DibAdjust, OrientationsPlaceTheSourceRowsAndColumns)
{
    // A 3 x 2 source whose pixel (x, y) carries x in blue and y in green.
    tTESTDIB s = MakeTestDib(32, 3, 2);
    // The tags start at 10 because the tone table maps 0 and 1 both to 0, which would make the
    // first two columns or rows look alike.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            SetPixel32(s, x, y, {static_cast<uint8_t>(10 + x), static_cast<uint8_t>(10 + y), 0, 255});
    // An orientation of 0 swaps the axes, so the 3 x 2 source needs a 2 x 3 destination. In
    // "columns from the right", destination (0,0) takes source (0,1): x selects the source row,
    // counted from the last, and y the source column.
    const struct {
        const char* name;
        int8_t o0, o1, o2, o3;
        int w, h;
        // For each destination place (row by row) the source x, y.
        std::vector<std::pair<int, int>> from;
    } cases[] = {
        {"straight", 1, 0, 0, 0, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {"mirrored", -1, 0, 0, 0, 3, 2, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {"rows reversed", 1, 0, 0, -1, 3, 2, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {"transposed", 0, 0, 0, 0, 2, 3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {"transposed, columns from the right", 0, -1, 0, 0, 2, 3, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}},
        {"transposed, rows from the bottom", 0, 0, -1, 0, 2, 3, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tTESTDIB d = Image32(c.w, c.h, {});
        tNKDIBADJUST a = Straight();
        a.orientation = c.o0;
        a.columnsFromRight = c.o1;
        a.rowsFromBottom = c.o2;
        a.reverseRows = c.o3;
        ASSERT_EQ(NK_S_OK, NkDibAdjust(d.Header(), nullptr, nullptr, 0, s.Header(), nullptr, nullptr, 0, &a));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const auto [sx, sy] = c.from[static_cast<size_t>(y * c.w + x)];
                EXPECT_EQ((tBGRA{Tone(10 + sx), Tone(10 + sy), 0, 255}), PixelAt(d, x, y)) << x << "," << y;
            }
    }
}

TEST(DibAdjust, RectanglesNegativeStridesAndRefusals)
{
    // Each blue value is unique, and its + 1 cancels the one lost in the tone table: source (2,3)
    // holds 24 and arrives as 23.
    tTESTDIB s = MakeTestDib(32, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel32(s, x, y, {static_cast<uint8_t>(x * 10 + y + 1), 0, 0, 255});
    // The source's rectangle (1,1)-(3,4) into the destination's (0,2)-(8,8): the common part.
    tTESTDIB d = Image32(8, 8, {});
    // The source part is 2 x 3 and the destination part 8 x 6. Nothing is scaled: the smaller size
    // in each direction is copied to (0,2), covering x 0 to 1 and y 2 to 4. The two zero pixels
    // checked below lie just right of it and just under it.
    const RECT from = {1, 1, 3, 4}, to = {0, 2, 8, 8};
    const tNKDIBADJUST a = Straight();
    ASSERT_EQ(NK_S_OK, NkDibAdjust(d.Header(), nullptr, &to, 0, s.Header(), nullptr, &from, 0, &a));
    EXPECT_EQ(Tone(11 + 1), PixelAt(d, 0, 2).b);
    EXPECT_EQ(Tone(21 + 3), PixelAt(d, 1, 4).b);
    EXPECT_EQ((tBGRA{0, 0, 0, 0}), PixelAt(d, 2, 2));
    EXPECT_EQ((tBGRA{0, 0, 0, 0}), PixelAt(d, 0, 5));
    // A negative stride starts at the buffer's last row: row 0 is the last in memory.
    tTESTDIB flipped = Image32(4, 4, {});
    // The bits pointer still names the start of the buffer, not its last row; the negative stride
    // alone turns the order round. Destination row 0 thus shows source row 3.
    ASSERT_EQ(NK_S_OK, NkDibAdjust(flipped.Header(), nullptr, nullptr, 0, s.Header(), s.Bits(), nullptr, -s.stride, &a));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(Tone(2 * 10 + (3 - y) + 1), PixelAt(flipped, 2, y).b) << y;
    // Nothing to do is success; other types are not.
    const RECT empty = {2, 2, 2, 2};
    EXPECT_EQ(NK_S_OK, NkDibAdjust(d.Header(), nullptr, &empty, 0, s.Header(), nullptr, nullptr, 0, &a));
    // 24 bits are accepted as a source above, but not as a destination.
    tTESTDIB rgb = MakeTestDib(24, 4, 4);
    tTESTDIB rle = MakeTestDib(8, 4, 4, BI_RLE8);
    EXPECT_EQ(NK_E_NOTIMPL, NkDibAdjust(rgb.Header(), nullptr, nullptr, 0, s.Header(), nullptr, nullptr, 0, &a));
    EXPECT_EQ(NK_E_NOTIMPL, NkDibAdjust(d.Header(), nullptr, nullptr, 0, rle.Header(), nullptr, nullptr, 0, &a));
}

// ---- NkDibCalculateScalingRectangles ----

TEST(DibScaling, EveryModeGivesItsRectangles)
{
    const struct {
        const char* name;
        // As the rows show, 1 fits the whole source, 2 fills the destination by cropping the
        // source, 3 and 4 keep the size (4 also crops), 5 keeps just the width and 6 just the
        // height. 8 shrinks a source that is too large, 9 stretches across and keeps a height that
        // fits, and 7 changes nothing.
        int32_t mode;
        // The share of the spare room put before the image. Fitting 640 x 480 into 1920 x 1080
        // gives 1440 x 1080 with 480 columns spare: 0.5 starts at 240, 0 at 0, and 1.5 is held to
        // 1 and starts at 480.
        float ax, ay;
        RECT d, s;
        // Pixel shapes of destination and source. With 0.9, 720 columns count as 648; scaled by
        // 1080 / 480 = 2.25 they take 1458, so the left edge is (1920 - 1458) / 2 = 231.
        double ad, as;
        RECT wantD, wantS;
    } cases[] = {
        {"fit 4:3 in 16:9", 1, 0.5f, 0.5f, {0, 0, 1920, 1080}, {0, 0, 640, 480}, 1, 1, {240, 0, 1680, 1080}, {0, 0, 640, 480}},
        {"fit 4:3 in 16:9 left", 1, 0.0f, 0.5f, {0, 0, 1920, 1080}, {0, 0, 640, 480}, 1, 1, {0, 0, 1440, 1080}, {0, 0, 640, 480}},
        {"fit 4:3 in 16:9 right", 1, 1.5f, 0.5f, {0, 0, 1920, 1080}, {0, 0, 640, 480}, 1, 1, {480, 0, 1920, 1080}, {0, 0, 640, 480}},
        {"fit 16:9 in 4:3", 1, 0.5f, 0.5f, {0, 0, 640, 480}, {0, 0, 1920, 1080}, 1, 1, {0, 60, 640, 420}, {0, 0, 1920, 1080}},
        {"fill 4:3 into 16:9", 2, 0.5f, 0.5f, {0, 0, 1920, 1080}, {0, 0, 640, 480}, 1, 1, {0, 0, 1920, 1080}, {0, 60, 640, 420}},
        {"fill 16:9 into 4:3", 2, 0.5f, 0.5f, {0, 0, 640, 480}, {0, 0, 1920, 1080}, 1, 1, {0, 0, 640, 480}, {240, 0, 1680, 1080}},
        {"no scaling, larger", 3, 0.5f, 0.5f, {0, 0, 100, 100}, {0, 0, 300, 200}, 1, 1, {-100, -49, 200, 151}, {0, 0, 300, 200}},
        {"no scaling, cropped", 4, 0.5f, 0.5f, {0, 0, 100, 100}, {0, 0, 300, 200}, 1, 1, {0, 0, 100, 100}, {100, 50, 200, 150}},
        {"no scaling, cropped, smaller", 4, 0.5f, 0.5f, {0, 0, 100, 100}, {0, 0, 40, 30}, 1, 1, {30, 35, 70, 65}, {0, 0, 40, 30}},
        {"across only", 5, 0.5f, 0.5f, {0, 0, 100, 100}, {0, 0, 40, 30}, 1, 1, {30, 0, 70, 100}, {0, 0, 40, 30}},
        {"down only", 6, 0.5f, 0.5f, {0, 0, 100, 100}, {0, 0, 40, 30}, 1, 1, {0, 35, 100, 65}, {0, 0, 40, 30}},
        {"fit unless small, small", 8, 0.5f, 0.5f, {0, 0, 100, 100}, {0, 0, 40, 30}, 1, 1, {30, 35, 70, 65}, {0, 0, 40, 30}},
        {"fit unless small, large", 8, 0.5f, 0.5f, {0, 0, 1920, 1080}, {0, 0, 6400, 4800}, 1, 1, {240, 0, 1680, 1080}, {0, 0, 6400, 4800}},
        {"down if less high", 9, 0.5f, 0.5f, {0, 0, 100, 100}, {0, 0, 40, 30}, 1, 1, {0, 35, 100, 65}, {0, 0, 40, 30}},
        {"down if less high, higher", 9, 0.5f, 0.5f, {0, 0, 100, 100}, {0, 0, 40, 300}, 1, 1, {0, 0, 100, 100}, {0, 0, 40, 300}},
        {"no mode", 7, 0.5f, 0.5f, {0, 0, 100, 100}, {0, 0, 40, 30}, 1, 1, {0, 0, 100, 100}, {0, 0, 40, 30}},
        {"non-square source pixels", 1, 0.5f, 0.5f, {0, 0, 1920, 1080}, {0, 0, 720, 480}, 1, 0.9, {231, 0, 1689, 1080}, {0, 0, 720, 480}},
        {"an empty destination", 1, 0.5f, 0.5f, {0, 0, 0, 100}, {0, 0, 40, 30}, 1, 1, {0, 0, 0, 100}, {0, 0, 40, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call rewrites both rectangles in place, so it works on copies of the constant table
        // row.
        RECT d = c.d, s = c.s;
        const tNKDIBCSRPROPS props = {c.mode, c.ax, c.ay};
        EXPECT_EQ(NK_S_OK, NkDibCalculateScalingRectangles(&d, c.ad, &s, c.as, &props));
        EXPECT_EQ(c.wantD, d);
        EXPECT_EQ(c.wantS, s);
    }
    // Without properties: fit, centred.
    RECT d = {0, 0, 1920, 1080}, s = {0, 0, 640, 480};
    // Null properties must give the same rectangle as the first table row, mode 1 with both
    // alignments 0.5.
    EXPECT_EQ(NK_S_OK, NkDibCalculateScalingRectangles(&d, 1.0, &s, 1.0, nullptr));
    EXPECT_EQ((RECT{240, 0, 1680, 1080}), d);
}

} // namespace
