// The compositor's SSE2 row kernels against their sums worked one byte at a time, and frames drawn
// a band of rows at a time against the whole-frame calls one after the other.
#include "video/pixel_rows.h"
#include "video/video_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Checks the row kernels by feeding them pseudo-random bytes and comparing the output with plain
// per-byte arithmetic that repeats their rounding and saturation exactly. Longer step lists are
// then drawn in bands and compared with the same steps done by whole-frame calls. The seed is
// shared by all the tests and moves on with each byte, so the data a test sees depends on what ran
// before it, yet repeats from run to run when the same tests run in the same order.
uint32_t g_seed = 12345;
uint8_t Noise()
{
    // The unsigned product wraps modulo 2^32, which is well defined. The byte comes from bits 16
    // to 23 because the low bits of such a generator repeat after short periods.
    g_seed = g_seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(g_seed >> 16);
}

std::vector<uint8_t> NoiseBytes(size_t n)
{
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = Noise();
    return v;
}

// One channel of OverFour: d + ((s - e) * 128 * half / 65536 + 32) / 64, floored, with e what
// is left of d under the source alpha a (d itself for an opaque source), saturated to a byte.
uint8_t OverByte(uint8_t s, uint8_t d, uint8_t a, bool opaque, uint32_t L)
{
    // Halving keeps the level within a signed 16-bit word: 65536 is capped to 65534 and becomes
    // 32767.
    const int32_t half = static_cast<int32_t>(std::min<uint32_t>(L, 65534) >> 1);
    int32_t e = d;
    if (!opaque) {
        // Rounded division by 255 without dividing: d = 200 and a = 128 give t = 25728, then
        // (25728 + 100) >> 8 = 100. That is the share of d the source covers, so at full level d +
        // (s - e) adds s to what stays of d.
        const uint32_t t = (d * a + 128u) & 0xFFFF;
        e = static_cast<int32_t>(((t + (t >> 8)) & 0xFFFF) >> 8);
    }
    // The difference lies between -255 and 255, so times 128 it is at most 32640 either way and
    // the cast loses nothing.
    const int32_t diff = static_cast<int16_t>((s - e) * 128);
    const int32_t product = diff * half;
    // C++ division rounds towards zero, while taking the high word of a product rounds down. The
    // negative branch makes up for that: a product of -1 gives -1, not 0.
    const int32_t high = product >= 0 ? product / 65536 : -((-product + 65535) / 65536);
    // With s = 200, d = 0 and full level, 25600 * 32767 has the high word 12799, and (12799 + 32)
    // >> 6 is 200 again.
    const int32_t m = (high + 32) >> 6;
    // Noise pixels may have colour above their alpha: s = 255 with alpha 0 over d = 200 would come
    // to 455, so the sum has to saturate.
    return static_cast<uint8_t>(std::clamp(d + m, 0, 255));
}

// A row over another: blocks of four by the SSE2 sums, the last pixels as one padded block; the
// sums are the same either way, so each pixel is worked out alone here.
std::vector<uint8_t> OverRowByBytes(const uint8_t* src, int32_t sb, bool opaque, std::vector<uint8_t> dst,
                                    int32_t w, uint32_t L)
{
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* s = src + x * sb;
        // With alpha 255 the rounded division returns d itself, so opaque pixels need no branch of
        // their own and OverByte can be called with opaque false.
        const uint8_t a = sb == 4 && !opaque ? s[3] : 255;
        uint8_t px[4] = {s[0], s[1], s[2], a};
        for (int c = 0; c < 4; ++c)
            dst[x * 4 + c] = OverByte(px[c], dst[x * 4 + c], a, false, L);
    }
    return dst;
}

// PixRow_Weigh's two sums: sixteen-byte blocks in high words, the rest in plain integers.
uint8_t WeighBlockByte(uint8_t a, uint32_t ka, uint8_t b, uint32_t kb)
{
    // The byte goes into the high half of a 16-bit word and the weight is capped to 65535 to fit
    // one. A full weight still keeps the value: 200 becomes 51199, and adding 128 and shifting
    // gives 200.
    const uint32_t ha = (a * 256u * std::min<uint32_t>(ka, 65535)) >> 16;
    const uint32_t hb = (b * 256u * std::min<uint32_t>(kb, 65535)) >> 16;
    const uint32_t sum = std::min<uint32_t>(65535, std::min<uint32_t>(65535, ha + hb) + 128);
    return static_cast<uint8_t>(sum >> 8);
}

// Rounds once, after adding both products, so it can differ from the block sum. For a = b = 1 with
// weights 32768 and 65536 this gives 2 and the block sum gives 1, which is why the tests must pick
// the right one for each byte.
uint8_t WeighTailByte(uint8_t a, uint32_t ka, uint8_t b, uint32_t kb)
{
    return static_cast<uint8_t>(std::min<uint32_t>(255, (a * ka + b * kb + 32768) >> 16));
}

// Turns a weight into 16-bit fixed point, rounded and clamped: 0.25 becomes 16384 and 1.0 becomes
// 65536, one more than a 16-bit word can hold.
uint32_t Weight(float v)
{
    return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 65536.0f + 0.5f);
}

TEST(PixelRowsTest, OverRowGivesTheBytewiseSumsAtEveryWidth)
{
    // Widths 1 to 13 cover rows shorter than a block of four and every remainder after one or more
    // whole blocks.
    for (int32_t w = 1; w <= 13; ++w)
        for (int32_t sb : {3, 4})
            for (bool opaque : {true, false}) {
                // Three-byte pixels carry no alpha, so there is no blended case for them.
                if (sb == 3 && !opaque)
                    continue;
                // 65536 and 65535 halve to the same 32767, and 1 and 0 both halve to 0, which must
                // leave the row below as it was.
                for (uint32_t L : {65536u, 65535u, 49152u, 32768u, 1u, 0u}) {
                    SCOPED_TRACE(testing::Message() << "width " << w << " bytes " << sb << " level " << L);
                    const std::vector<uint8_t> src = NoiseBytes(static_cast<size_t>(w) * sb);
                    const std::vector<uint8_t> below = NoiseBytes(static_cast<size_t>(w) * 4);
                    std::vector<uint8_t> got = below;
                    PixRow_Over(got.data(), src.data(), w, sb, opaque, L);
                    EXPECT_EQ(OverRowByBytes(src.data(), sb, opaque, below, w, L), got);
                }
            }
}

TEST(PixelRowsTest, CopiedRowsAreOpaqueUnlessTheSourceHasAlpha)
{
    for (int32_t w = 1; w <= 13; ++w)
        for (int32_t type : {24, 27, 28, 29}) {
            const int32_t sb = type == 24 ? 3 : 4;
            const std::vector<uint8_t> src = NoiseBytes(static_cast<size_t>(w) * sb);
            // Both buffers run four bytes past the row and start out equal, so a write beyond the
            // last pixel shows up as a difference.
            std::vector<uint8_t> got = NoiseBytes(static_cast<size_t>(w) * 4 + 4), want = got;
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    want[x * 4 + c] = c == 3 && (type == 24 || type == 27) ? 255 : src[x * sb + c];
            PixRow_CopyOpaque(got.data(), src.data(), w, type);
            EXPECT_EQ(want, got) << "width " << w << " type " << type << " (and the bytes after the row untouched)";
        }
}

TEST(PixelRowsTest, WeighingGivesItsBlockAndTailSums)
{
    // Lengths 1 and 15 are all tail, 16 is one block and no tail, 17 leaves one byte over, and 40
    // is two blocks and eight bytes.
    for (int32_t n : {1, 15, 16, 17, 40}) {
        const std::vector<uint8_t> a = NoiseBytes(n), b = NoiseBytes(n);
        for (float wa : {1.0f, 0.7f, 0.25f, 0.0f}) {
            // The weights add up to more than one unless wa is 0: wa = 1 gives 65536 and 32768, so
            // bright bytes reach the saturation.
            const uint32_t ka = Weight(wa), kb = Weight(1.0f - wa * 0.5f);
            std::vector<uint8_t> got(n);
            PixRow_Weigh(got.data(), a.data(), ka, b.data(), kb, n);
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t want = i < n / 16 * 16 ? WeighBlockByte(a[i], ka, b[i], kb) : WeighTailByte(a[i], ka, b[i], kb);
                ASSERT_EQ(want, got[i]) << "length " << n << " byte " << i << " weight " << wa;
            }
        }
    }
}

TEST(PixelRowsTest, DissolveOverIsTheMixOfBothLayersLaidOver)
{
    const int32_t types[] = {24, 27, 28, 29};
    for (int32_t w = 1; w <= 11; ++w)
        for (int32_t ta : types)
            for (int32_t tb : types)
                for (float wa : {1.0f, 0.6f, 0.5f, 0.1f})
                    for (uint32_t L : {65536u, 40000u}) {
                        SCOPED_TRACE(testing::Message()
                                     << "width " << w << " types " << ta << "/" << tb << " weight " << wa << " level " << L);
                        const int32_t sa = ta == 24 ? 3 : 4, sbb = tb == 24 ? 3 : 4;
                        const std::vector<uint8_t> a = NoiseBytes(static_cast<size_t>(w) * sa);
                        const std::vector<uint8_t> b = NoiseBytes(static_cast<size_t>(w) * sbb);
                        const std::vector<uint8_t> below = NoiseBytes(static_cast<size_t>(w) * 4);
                        const uint32_t ka = Weight(wa), kb = Weight(1.0f - wa);
                        // Each layer as its own frame of four-byte pixels, mixed, then laid over.
                        std::vector<uint8_t> fa(static_cast<size_t>(w) * 4), fb(fa.size()), mixed(fa.size());
                        for (int32_t x = 0; x < w; ++x)
                            for (int c = 0; c < 4; ++c) {
                                fa[x * 4 + c] = c == 3 && (ta == 24 || ta == 27) ? 255 : a[x * sa + c % sa];
                                fb[x * 4 + c] = c == 3 && (tb == 24 || tb == 27) ? 255 : b[x * sbb + c % sbb];
                            }
                        // Blocks are counted in bytes from the start of the row, wherever it lies
                        // in memory. At width 11 the row has 44 bytes: 32 take the block sum and
                        // the last 12, three pixels, the tail sum.
                        for (int32_t i = 0; i < w * 4; ++i)
                            mixed[i] = i < w * 4 / 16 * 16 ? WeighBlockByte(fa[i], ka, fb[i], kb)
                                                           : WeighTailByte(fa[i], ka, fb[i], kb);
                        const std::vector<uint8_t> want = OverRowByBytes(mixed.data(), 4, false, below, w, L);
                        // The row at every place past a 16-byte boundary a row of four-byte pixels takes.
                        for (size_t skew = 0; skew < 16; skew += 4) {
                            // Alignment uses up to 15 bytes and the skew up to 12, so 32 spare
                            // bytes are enough.
                            std::vector<uint8_t> room(below.size() + 32);
                            uint8_t* row = room.data() + ((16 - reinterpret_cast<uintptr_t>(room.data()) % 16) % 16) + skew;
                            // The kernel draws in place, so the row below is copied in afresh for
                            // each skew.
                            memcpy(row, below.data(), below.size());
                            PixRow_DissolveOver(row, a.data(), ta, ka, b.data(), tb, kb, w, L);
                            ASSERT_EQ(want, std::vector<uint8_t>(row, row + below.size())) << "skew " << skew;
                        }
                    }
}

// A frame of a pixel type over fresh noise bytes.
struct tFRAME {
    std::vector<uint8_t> bytes;
    // Points into bytes, so a copied tFRAME would still show the pixels of the one it was copied
    // from.
    tPIXVIEW view;
    tFRAME(int32_t w, int32_t h, int32_t type, bool bottomUp = false)
    {
        // Rows are padded to a multiple of four bytes: seven 24-bit pixels take 21 bytes and get a
        // pitch of 24.
        const int32_t pitch = ((w * (type == 24 ? 3 : 4)) + 3) & ~3;
        bytes = NoiseBytes(static_cast<size_t>(pitch) * h + 16);
        // In a bottom-up frame the top row is the last in memory and the pitch is negative, so top
        // + y * pitch works for both layouts. With five rows of 24 bytes the top starts at byte 96
        // and row 4 at byte 0.
        uint8_t* top = bottomUp ? bytes.data() + static_cast<size_t>(pitch) * (h - 1) : bytes.data();
        view = tPIXVIEW{top, bottomUp ? -pitch : pitch, w, h, type, nullptr};
    }
};

TEST(PixelRowsTest, FramesDrawnInBandsGiveTheWholeFrameCallsInTurn)
{
    struct tSIZE {
        int32_t w, h;
    } sizes[] = {{7, 5}, {1920, 180}, {333, 1001}};
    for (const tSIZE& z : sizes)
        for (int32_t dstType : {27, 28, 29}) {
            SCOPED_TRACE(testing::Message() << z.w << "x" << z.h << " type " << dstType);
            // Sources a little larger than the frame, shown from an offset.
            tFRAME s24(z.w + 3, z.h + 2, 24, true), s27(z.w, z.h, 27), s28(z.w + 1, z.h, 28), s29(z.w, z.h + 1, 29);
            // Each rectangle is exactly as large as the frame and lies inside its source, so
            // layers are taken row for row without scaling.
            const RECT at24 = {3, 1, z.w + 3, z.h + 1}, whole = {0, 0, z.w, z.h}, at28 = {1, 0, z.w + 1, z.h};
            const RECT at29 = {0, 1, z.w, z.h + 1};
            const tPIXCOLOR grey = {0.5f, 0.25f, 0.75f, 1.0f};
            const tPIXSTEP mixed[] = {
                {PIXSTEP_FILL, grey, nullptr, {}, 0, nullptr, {}, 0, 0},
                {PIXSTEP_OVER, {}, &s24.view, at24, 0, nullptr, {}, 0, 1.0f},
                {PIXSTEP_OVER, {}, &s28.view, at28, 0, nullptr, {}, 0, 0.6f},
                {PIXSTEP_DISSOLVE, {}, &s24.view, at24, 0.3f, &s29.view, at29, 0.7f, 1.0f},
                {PIXSTEP_OVER, {}, &s27.view, whole, 0, nullptr, {}, 0, 0.25f},
                {PIXSTEP_DISSOLVE, {}, &s27.view, whole, 0.8f, &s28.view, at28, 0.4f, 0.5f},
                {PIXSTEP_OVER, {}, &s29.view, at29, 0, nullptr, {}, 0, 1.0f},
            };
            // A fill that an opaque mix at full level covers, and one that shows through a weaker mix.
            const tPIXSTEP dissolves[] = {
                {PIXSTEP_FILL, grey, nullptr, {}, 0, nullptr, {}, 0, 0},
                {PIXSTEP_DISSOLVE, {}, &s24.view, at24, 0.35f, &s27.view, whole, 0.65f, 1.0f},
                {PIXSTEP_FILL, grey, nullptr, {}, 0, nullptr, {}, 0, 0},
                {PIXSTEP_DISSOLVE, {}, &s27.view, whole, 0.2f, &s24.view, at24, 0.5f, 1.0f},
            };
            const std::vector<std::vector<tPIXSTEP>> lists = {{std::begin(mixed), std::end(mixed)},
                                                              {std::begin(dissolves), std::end(dissolves)}};
            for (const std::vector<tPIXSTEP>& steps : lists) {
                // The two frames start with different noise. Both lists open with a fill, which
                // has to cover it before anything is blended.
                tFRAME banded(z.w, z.h, dstType), whole_(z.w, z.h, dstType);
                ASSERT_TRUE(Pixels_DrawRows(&banded.view, steps.data(), static_cast<int32_t>(steps.size())));
                for (const tPIXSTEP& s : steps) {
                    const tPIXVIEW* d = &whole_.view;
                    if (s.kind == PIXSTEP_FILL) {
                        Pixels_Fill(d, nullptr, s.colour);
                    } else if (s.kind == PIXSTEP_OVER) {
                        Pixels_AlphaOver(d, &whole, s.a, &s.aRect, s.level);
                    } else {
                        // Each layer drawn onto transparent black, mixed, and the mix laid over.
                        tFRAME fa(z.w, z.h, 29), fb(z.w, z.h, 29);
                        // The layers must start at zero: over transparent black at full level a
                        // layer comes out as itself, with nothing of the noise mixed in.
                        std::fill(fa.bytes.begin(), fa.bytes.end(), 0);
                        std::fill(fb.bytes.begin(), fb.bytes.end(), 0);
                        Pixels_AlphaOver(&fa.view, &whole, s.a, &s.aRect, 1.0f);
                        Pixels_AlphaOver(&fb.view, &whole, s.b, &s.bRect, 1.0f);
                        // The result goes into fb, which is also the second input, so the mix is
                        // made in place.
                        Pixels_CrossFade(&fb.view, &fa.view, s.wa, &fb.view, s.wb);
                        Pixels_AlphaOver(d, nullptr, &fb.view, nullptr, s.level);
                    }
                }
                // Rows are compared through the pitch and only over their pixels, because the
                // spare bytes after the last row still hold each frame's own noise.
                for (int32_t y = 0; y < z.h; ++y)
                    ASSERT_EQ(0, memcmp(banded.view.top + y * banded.view.pitch, whole_.view.top + y * whole_.view.pitch,
                                        static_cast<size_t>(z.w) * 4))
                        << "row " << y;
            }
        }
}

TEST(PixelRowsTest, DrawingInBandsRefusesLayersItCannotTakeRowForRow)
{
    // The first source is 15 pixels wide against a rectangle of 16, so it is a single column
    // short.
    tFRAME dst(16, 8, 28), small(15, 8, 24), floats(16, 8, 32);
    const RECT whole = {0, 0, 16, 8};
    const tPIXSTEP over = {PIXSTEP_OVER, {}, &small.view, whole, 0, nullptr, {}, 0, 1.0f};
    // Compared again at the end: a refusal has to come before the first pixel is written, not
    // halfway through the steps.
    const std::vector<uint8_t> before = dst.bytes;
    EXPECT_FALSE(Pixels_DrawRows(&dst.view, &over, 1)) << "the rectangle lies outside the source";
    const tPIXSTEP fl = {PIXSTEP_OVER, {}, &floats.view, whole, 0, nullptr, {}, 0, 1.0f};
    EXPECT_FALSE(Pixels_DrawRows(&dst.view, &fl, 1)) << "float pixels";
    tFRAME f24(16, 8, 24);
    const tPIXSTEP onto = {PIXSTEP_OVER, {}, &dst.view, whole, 0, nullptr, {}, 0, 1.0f};
    EXPECT_FALSE(Pixels_DrawRows(&f24.view, &onto, 1)) << "a 24-bit frame to draw onto";
    EXPECT_EQ(before, dst.bytes);
}

} // namespace
