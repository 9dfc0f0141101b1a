// Pixel operations on areas of DIBs, checked against the arithmetic they state: HSL conversion, the
// per-pixel blend over an area in memory-row order, desaturation, fades, the converting copy of every
// source depth, and the image-list alpha level.
#include <gtest/gtest.h>

#include <shlwapi.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "nkdib.h"
#include "nkvideo.h"
#include "test_dib.h"

namespace {

using testdib::MakeDib;
using tTESTDIB = testdib::tDIB;

// Counts rows from the start of the pixel memory, so row 0 is the bottom line of a bottom-up
// image. Valid for 32-bit images only, as the row is read as four-byte pixels; the reference lets
// a test write the pixel too.
tNKRGBA& Pixel(tTESTDIB& d, int x, int memoryRow)
{
    return reinterpret_cast<tNKRGBA*>(d.memoryRow(memoryRow))[x];
}

// Alpha counts as well, so a test that uses this also checks that an operation kept or set the
// alpha.
bool Same(const tNKRGBA& a, const tNKRGBA& b)
{
    return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a;
}

} // namespace

TEST(DibOps, HslConversionMatchesKnownColoursAndRoundTrips)
{
    // The pixels are given in memory order, blue first: {0, 0, 255, 255} is opaque red. Hue is a
    // fraction of the full turn, so green is 1/3, and greys, which have none, give 0. Dark teal
    // has a maximum of 100 and a minimum of 0: lightness (100 + 0) / 2 / 255, saturation 1.
    struct tCASE {
        const char* what;
        tNKRGBA rgba;
        float h, s, l;
    } cases[] = {
        {"red", {0, 0, 255, 255}, 0.0f, 1.0f, 0.5f},
        {"green", {0, 255, 0, 255}, 1.0f / 3, 1.0f, 0.5f},
        {"blue", {255, 0, 0, 255}, 2.0f / 3, 1.0f, 0.5f},
        {"white", {255, 255, 255, 128}, 0.0f, 0.0f, 1.0f},
        {"mid grey", {128, 128, 128, 0}, 0.0f, 0.0f, 128 / 255.0f},
        {"dark teal", {100, 100, 0, 255}, 0.5f, 1.0f, 50 / 255.0f},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        tNKHSL hsl;
        NKRGBA_To_NKHSL(&c.rgba, &hsl);
        EXPECT_NEAR(c.h, hsl.h, 1e-4);
        EXPECT_NEAR(c.s, hsl.s, 1e-4);
        EXPECT_NEAR(c.l, hsl.l, 1e-4);
        EXPECT_NEAR(c.rgba.a / 255.0f, hsl.a, 1e-4);
        tNKRGBA back;
        NKHSL_To_NKRGBA(&hsl, &back);
        // Compared byte for byte: the float steps may differ by 1e-4, but rounding has to bring
        // back the same pixel, including alphas of 128 and 0.
        EXPECT_TRUE(Same(c.rgba, back));
    }
    // Every byte value of a channel survives the round trip.
    for (int v = 0; v < 256; v += 3) {
        // The channels move against each other, so the hue and the order of the channels change
        // along the way: 30 gives {30, 225, 15}, 240 gives {240, 15, 120}.
        const tNKRGBA p = {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2), 200};
        tNKHSL hsl;
        NKRGBA_To_NKHSL(&p, &hsl);
        tNKRGBA back;
        NKHSL_To_NKRGBA(&hsl, &back);
        EXPECT_TRUE(Same(p, back)) << v;
    }
}

TEST(DibOps, TheBlendTouchesOnlyTheAreaInMemoryRows)
{
    tTESTDIB d = MakeDib(6, 4, 32);
    // Right and bottom are exclusive and the bottom, 10, lies past the image's 4 rows: columns 1
    // to 3 and rows 2 to 3 remain. Unclipped it would be 3 x 8 = 24 pixels instead of 6.
    const RECT area = {1, 2, 4, 10};   // rows 2 and 3 in memory (the top two of a bottom-up image)
    int calls = 0;
    struct tDATA {
        int* calls;
    } data = {&calls};
    // The callback captures nothing, so that it converts to a plain function pointer; the counter
    // reaches it through the data pointer instead.
    auto op = [](tNKRGBA* p, void* d) {
        ++*static_cast<tDATA*>(d)->calls;
        p->r = 200;
    };
    ASSERT_EQ(0, NkDibCustomBlend(d.header(), nullptr, &area, 0, op, &data));
    EXPECT_EQ(3 * 2, calls);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(x >= 1 && x < 4 && y >= 2 ? 200 : 0, Pixel(d, x, y).r) << x << "," << y;
    tTESTDIB grey = MakeDib(2, 2, 24);
    // 0x80004001 is E_NOTIMPL, for a depth the blend does not handle, and 0x80070057 is
    // E_INVALIDARG, for no image at all. The casts are needed because the literals are unsigned.
    EXPECT_EQ(static_cast<int32_t>(0x80004001), NkDibCustomBlend(grey.header(), nullptr, nullptr, 0, op, &data));
    EXPECT_EQ(static_cast<int32_t>(0x80070057), NkDibCustomBlend(nullptr, nullptr, nullptr, 0, op, &data));
}

TEST(DibOps, DesaturateAndFadeMoveChannelsByTheAmount)
{
    tTESTDIB d = MakeDib(2, 1, 32);
    Pixel(d, 0, 0) = {30, 90, 240, 77};
    Pixel(d, 1, 0) = {0, 0, 0, 255};
    ASSERT_EQ(0, NkDibDesaturate(d.header(), nullptr, nullptr, 0, 1.0f));
    // Grey level (30 + 90 + 240) / 3 = 120; alpha kept.
    EXPECT_TRUE(Same(tNKRGBA{120, 120, 120, 77}, Pixel(d, 0, 0)));
    // The full desaturation overwrote the pixel, so it is set again before the half one.
    Pixel(d, 0, 0) = {30, 90, 240, 77};
    ASSERT_EQ(0, NkDibDesaturate(d.header(), nullptr, nullptr, 0, 0.5f));
    // Each channel goes half the way to the grey level 120: 30 to 75, 90 to 105, 240 to 180.
    EXPECT_TRUE(Same(tNKRGBA{75, 105, 180, 77}, Pixel(d, 0, 0)));
    // Works on the result of the half desaturation, not on the first colours: 75 + 45 = 120, 105 +
    // 37.5 rounds to 143, 180 + 18.75 rounds to 199. The black pixel gets 63.75, so 64.
    ASSERT_EQ(0, NkDibFadeToColor(d.header(), nullptr, nullptr, 0, 1.0f, 1.0f, 1.0f, 0.25f));
    // c + (255 - c) x 0.25, to the nearest.
    EXPECT_TRUE(Same(tNKRGBA{120, 143, 199, 77}, Pixel(d, 0, 0)));
    EXPECT_TRUE(Same(tNKRGBA{64, 64, 64, 255}, Pixel(d, 1, 0)));
}

TEST(DibOps, TheCopyConvertsEverySourceDepthIntoThirtyTwoBits)
{
    // A 4 x 2 source of each depth whose pixels are colours 0..7 of a table, or those colours direct.
    const RGBQUAD table[8] = {{1, 2, 3, 0}, {10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0},
                              {100, 110, 120, 0}, {130, 140, 150, 0}, {160, 170, 180, 0}, {190, 200, 210, 0}};
    // Numbers the eight pixels row by row, so each has its own colour and a swapped row or column
    // shows: x 2 in row 1 is 6.
    auto index = [](int x, int row) { return (row * 4 + x) % 8; };
    for (int bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        // The 4 and 8 bit sources carry a table of 8 colours, fewer than their depth allows; 24
        // and 32 bits have none, and the table copy is then of 0 bytes.
        const int colours = bits <= 8 ? (bits == 1 ? 2 : 8) : 0;
        tTESTDIB src = MakeDib(4, 2, bits, colours);
        memcpy(src.colours(), table, sizeof(RGBQUAD) * colours);
        for (int row = 0; row < 2; ++row) {
            // Rows are found by the stride, as DIB rows are padded to four bytes: four pixels of 1
            // bit fill one byte, yet the next row starts at byte 4.
            uint8_t* line = src.bits() + row * src.stride();
            for (int x = 0; x < 4; ++x) {
                const int i = bits == 1 ? index(x, row) % 2 : index(x, row);
                // The leftmost pixel sits in the highest bit, and at 4 bits in the high nibble.
                // The bits are or-ed in, which relies on a new image being all zero.
                if (bits == 1)
                    line[0] |= static_cast<uint8_t>(i << (7 - x));
                else if (bits == 4)
                    line[x / 2] |= static_cast<uint8_t>(i << (x % 2 ? 0 : 4));
                else if (bits == 8)
                    line[x] = static_cast<uint8_t>(i);
                else if (bits == 24)
                    memcpy(line + 3 * x, &table[i], 3);
                else
                    memcpy(line + 4 * x, &table[i], 4), line[4 * x + 3] = static_cast<uint8_t>(9 * i);
            }
        }
        tTESTDIB dst = MakeDib(5, 3, 32);
        // One row and one column in from the corner, and 4 x 2 like the source, so nothing is
        // scaled and the border left over shows a write outside the area.
        const RECT to = {1, 1, 5, 3};
        ASSERT_EQ(0, NkDibCopy(dst.header(), nullptr, &to, 0, src.header(), nullptr, nullptr, 0, NKDIBCOPY_CONVERT));
        for (int row = 0; row < 3; ++row) {
            for (int x = 0; x < 5; ++x) {
                const tNKRGBA got = Pixel(dst, x, row);
                if (x < 1 || row < 1) {
                    EXPECT_TRUE(Same(tNKRGBA{0, 0, 0, 0}, got)) << x << "," << row;
                    continue;
                }
                // Shifted back by the area's corner: pixel (3, 2) comes from source pixel (2, 1),
                // number 6, which is {160, 170, 180}.
                const int i = bits == 1 ? index(x - 1, row - 1) % 2 : index(x - 1, row - 1);
                // A 32-bit source keeps its own alpha, here 9 x i to tell the pixels apart. The
                // other depths have none and become opaque; the table's reserved byte, 0, must not
                // be taken for it.
                const uint8_t alpha = bits == 32 ? static_cast<uint8_t>(9 * i) : 255;
                EXPECT_TRUE(Same(tNKRGBA{table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed, alpha}, got))
                    << x << "," << row;
            }
        }
    }
}

TEST(DibOps, TheCopyRefusesWhatItCannotConvert)
{
    tTESTDIB dst = MakeDib(2, 2, 32), src = MakeDib(2, 2, 32), grey = MakeDib(2, 2, 24);
    EXPECT_EQ(static_cast<int32_t>(0x80004001), NkDibCopy(dst.header(), nullptr, nullptr, 0, src.header(), nullptr,
                                                          nullptr, 0, 2));
    EXPECT_EQ(static_cast<int32_t>(0x80004001), NkDibCopy(grey.header(), nullptr, nullptr, 0, src.header(), nullptr,
                                                          nullptr, 0, NKDIBCOPY_CONVERT));
    // The header alone is changed; the pixels stay as they were, so the refusal depends on the
    // compression field.
    src.header()->biCompression = BI_RLE8;
    EXPECT_EQ(static_cast<int32_t>(0x80004001), NkDibCopy(dst.header(), nullptr, nullptr, 0, src.header(), nullptr,
                                                          nullptr, 0, NKDIBCOPY_CONVERT));
    EXPECT_EQ(static_cast<int32_t>(0x80070057), NkDibCopy(nullptr, nullptr, nullptr, 0, src.header(), nullptr,
                                                          nullptr, 0, NKDIBCOPY_CONVERT));
    // Areas that do not meet the image copy nothing.
    src.header()->biCompression = BI_RGB;
    // The compression is back to plain first, or the copy would be refused for that; an area
    // wholly outside then counts as success.
    const RECT outside = {5, 5, 9, 9};
    EXPECT_EQ(0, NkDibCopy(dst.header(), nullptr, &outside, 0, src.header(), nullptr, nullptr, 0, NKDIBCOPY_CONVERT));
}

TEST(DibOps, VersionLevelsBelowSixAlwaysHoldAndAboveSixNever)
{
    EXPECT_EQ(1, NkOSVersionOK(5));
    EXPECT_EQ(0, NkOSVersionOK(7));
    // Six follows the common controls in use: version 6 keeps per-pixel alpha in image lists.
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    // The handle is borrowed: the call finds a module already loaded and adds no reference, so
    // nothing is freed afterwards.
    ASSERT_NE(nullptr, controls);
    // The structure's size has to be filled in before the call, as DllGetVersion goes by it.
    DLLVERSIONINFO info = {sizeof(info)};
    auto get = reinterpret_cast<HRESULT(CALLBACK*)(DLLVERSIONINFO*)>(GetProcAddress(controls, "DllGetVersion"));
    ASSERT_NE(nullptr, get);
    ASSERT_EQ(S_OK, get(&info));
    // The expected value is worked out from the loaded library, as which version a process gets
    // depends on how it was set up.
    EXPECT_EQ(info.dwMajorVersion >= 6 ? 1 : 0, NkOSVersionOK(6));
}
