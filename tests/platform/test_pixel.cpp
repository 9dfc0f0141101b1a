// The kernel's pixel types of headers, its converters, DIB allocation by type and the composite.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "nkdib.h"
#include "nkpixel.h"
#include "result.h"

namespace {

// A header with masks, the way each header version keeps them.
struct tHEADER {
    // 128 bytes, enough for the largest header used here, 124 bytes, and aligned for its fields.
    // Whatever Header does not set stays zero.
    uint32_t words[32] = {};
    BITMAPINFOHEADER* Get() { return reinterpret_cast<BITMAPINFOHEADER*>(words); }
};

tHEADER Header(WORD bits, DWORD compression, uint32_t size = 40, uint32_t r = 0, uint32_t g = 0, uint32_t b = 0,
               uint32_t a = 0)
{
    tHEADER h;
    BITMAPINFOHEADER* bi = h.Get();
    bi->biSize = size;
    bi->biWidth = 4;
    bi->biHeight = 4;
    bi->biPlanes = 1;
    bi->biBitCount = bits;
    bi->biCompression = compression;
    // After a 40-byte header the masks follow as separate words, while the longer headers contain
    // them as fields at the same offset. One write therefore serves both, and biSize alone tells
    // the reader which kind it has.
    uint32_t* masks = h.words + 10;   // at byte 40 either way
    masks[0] = r;
    masks[1] = g;
    masks[2] = b;
    masks[3] = a;
    return h;
}

TEST(PixelTypes, EachHeaderLayoutHasItsType)
{
    // Type 0 stands for a layout without a type, and its bit count is 0 too. Masks are compared by
    // value, so the RGB order is refused although its fields are as wide as the accepted ones. A
    // 40-byte header with colour masks counts as having alpha, whereas the 108-byte one with a
    // zero alpha mask gives the type without it.
    const struct {
        const char* name;
        tHEADER h;
        int32_t type;
        int32_t bits;
    } cases[] = {
        {"1-bit", Header(1, BI_RGB), NKPIXEL_INDEX1, 1},
        {"4-bit", Header(4, BI_RGB), NKPIXEL_INDEX4, 4},
        {"8-bit", Header(8, BI_RGB), NKPIXEL_INDEX8, 8},
        {"16-bit", Header(16, BI_RGB), NKPIXEL_RGB555, 16},
        {"16-bit 5-5-5 fields", Header(16, BI_BITFIELDS, 40, 0x7C00, 0x3E0, 0x1F), NKPIXEL_RGB555, 16},
        {"16-bit 5-6-5 fields", Header(16, BI_BITFIELDS, 124, 0xF800, 0x7E0, 0x1F), NKPIXEL_RGB565, 16},
        {"16-bit 4-4-4 fields", Header(16, BI_BITFIELDS, 124, 0xF00, 0xF0, 0xF, 0xF000), 0, 0},
        {"24-bit", Header(24, BI_RGB), NKPIXEL_BGR24, 24},
        {"32-bit", Header(32, BI_RGB), NKPIXEL_BGRA32S, 32},
        {"32-bit fields", Header(32, BI_BITFIELDS, 40, 0xFF0000, 0xFF00, 0xFF), NKPIXEL_BGRA32S, 32},
        {"32-bit fields, no alpha", Header(32, BI_BITFIELDS, 108, 0xFF0000, 0xFF00, 0xFF, 0), NKPIXEL_BGRX32, 32},
        {"32-bit fields, alpha", Header(32, BI_BITFIELDS, 124, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), NKPIXEL_BGRA32S, 32},
        {"32-bit fields, RGB order", Header(32, BI_BITFIELDS, 40, 0xFF, 0xFF00, 0xFF0000), 0, 0},
        {"four floats", Header(128, NKPIXEL_FLOAT_FOURCC), NKPIXEL_FLOAT128, 128},
        {"run lengths", Header(8, BI_RLE8), 0, 0},
        {"a short header", Header(24, BI_RGB, 12), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Get is not const, so the lookup works on a copy of the table's entry.
        tHEADER h = c.h;
        EXPECT_EQ(c.type, NkGetPixelType(h.Get()));
        // Despite the function's name, the expected value is the size of a whole pixel: 24 for
        // three bytes, 128 for four floats.
        EXPECT_EQ(c.bits, NkGetPixelBitsPerChannel(c.type));
    }
    EXPECT_EQ(0, NkGetPixelType(nullptr));
}

TEST(PixelTypes, ConvertersTurnIntoThirtyTwoBitsOnly)
{
    tNKXCHGFUNCS f;
    for (int32_t source : {NKPIXEL_INDEX1, NKPIXEL_INDEX4, NKPIXEL_INDEX8, NKPIXEL_RGB555, NKPIXEL_RGB565, NKPIXEL_BGR24,
                           NKPIXEL_BGRX32, NKPIXEL_BGRA32S, NKPIXEL_BGRA32P, NKPIXEL_FLOAT128}) {
        SCOPED_TRACE(source);
        ASSERT_EQ(NK_S_OK, NkXCHGGetFunctionPointers(NKPIXEL_BGRA32S, source, 3, &f, 0));
        EXPECT_NE(nullptr, f.pfnConvert1);
        EXPECT_NE(nullptr, f.pfnConvert4);
    }
    // The refusals one at a time: a target that is not 32-bit, an unknown source type, a third
    // argument of 0 for a pair that succeeds with 3, and a null result pointer, which has an error
    // code of its own.
    EXPECT_EQ(NK_E_NOTIMPL, NkXCHGGetFunctionPointers(NKPIXEL_BGR24, NKPIXEL_BGRA32S, 3, &f, 0));
    EXPECT_EQ(NK_E_NOTIMPL, NkXCHGGetFunctionPointers(NKPIXEL_BGRA32S, 99, 3, &f, 0));
    EXPECT_EQ(NK_E_NOTIMPL, NkXCHGGetFunctionPointers(NKPIXEL_BGRA32S, NKPIXEL_BGR24, 0, &f, 0));
    EXPECT_EQ(NK_E_POINTER, NkXCHGGetFunctionPointers(NKPIXEL_BGRA32S, NKPIXEL_BGR24, 3, nullptr, 0));
    // Four at a time and one at a time give the same pixels, an index past the table black.
    const uint8_t row[4] = {0x12, 0x13, 0xFF, 0x00};
    const tNKRGBA colours[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    ASSERT_EQ(NK_S_OK, NkXCHGGetFunctionPointers(NKPIXEL_BGRA32S, NKPIXEL_INDEX4, 3, &f, 0));
    tNKRGBA four[4], one[4];
    // Starts at pixel 1, in the low half of the first byte, so the four pixels cross byte borders.
    // With the high half first, the indices are 2 from 0x12, then 1 and 3 from 0x13, then 15 from
    // 0xFF. Only the first two are inside the table of three.
    f.pfnConvert4(four, row, 1, colours, 3);
    for (int i = 0; i < 4; ++i)
        f.pfnConvert1(one + i, row, 1 + i, colours, 3);
    EXPECT_EQ(0, memcmp(four, one, sizeof four));
    // Index 2 is the entry 9, 10, 11, 12, and its third byte is red.
    EXPECT_EQ(11, four[0].r);
    EXPECT_EQ(7, four[1].r);
    EXPECT_EQ(0, four[2].r);   // index 3 is past the table of three: black
    EXPECT_EQ(255, four[2].a);
    EXPECT_EQ(255, four[0].a);   // the table's fourth bytes are no alpha
}

TEST(PixelDibs, AllocationByTypeAndTheComposite)
{
    BITMAPINFOHEADER* dest = nullptr;
    // A negative height marks a top-down bitmap, and the source below is bottom-up. The checks
    // pair d[i] with s[i], so they expect rows to be matched in memory order.
    ASSERT_EQ(NK_S_OK, NkDibAlloc(&dest, NKPIXEL_BGRA32S, 3, -2, nullptr, 0, 0));
    EXPECT_EQ(-2, dest->biHeight);
    EXPECT_EQ(32, dest->biBitCount);
    BITMAPINFOHEADER* source = nullptr;
    ASSERT_EQ(NK_S_OK, NkDibAlloc(&source, NKPIXEL_BGRA32S, 3, 2, nullptr, 0, 0));
    auto* d = static_cast<tNKRGBA*>(NkDibGetBits(dest));
    auto* s = static_cast<tNKRGBA*>(NkDibGetBits(source));
    // Three pixels of four bytes make rows of 12 bytes, already a multiple of four, so there is no
    // padding and six pixels can be walked as one array. The source alpha runs from 0 to 255 in
    // steps of 51, covering both ends.
    for (int i = 0; i < 6; ++i) {
        d[i] = {100, 100, 100, 255};
        s[i] = {200, 0, 50, static_cast<uint8_t>(i * 51)};
    }
    const tNKCOMPOSITEPARAMS params = {16, NKCOMPOSITE_SOURCEALPHA, 1.0f, nullptr};
    ASSERT_EQ(NK_S_OK, NkDibComposite(dest, nullptr, nullptr, 0, source, nullptr, nullptr, 0, &params, 3));
    for (int i = 0; i < 6; ++i) {
        const uint32_t a = i * 51;
        // Adding 127 before dividing by 255 rounds to nearest. For i = 1 the alpha is 51, and blue
        // is (200 * 51 + 100 * 204 + 127) / 255 = 120.
        EXPECT_EQ((200 * a + 100 * (255 - a) + 127) / 255, d[i].b) << i;
        EXPECT_EQ((0 * a + 100 * (255 - a) + 127) / 255, d[i].g) << i;
        // The destination was opaque and has to stay so, even where the source alpha is 0.
        EXPECT_EQ(255, d[i].a) << i;
    }
    // The same call with another operation is refused as not implemented, while missing parameters
    // count as an invalid argument.
    const tNKCOMPOSITEPARAMS add = {16, 1, 1.0f, nullptr};
    EXPECT_EQ(NK_E_NOTIMPL, NkDibComposite(dest, nullptr, nullptr, 0, source, nullptr, nullptr, 0, &add, 3));
    EXPECT_EQ(NK_E_INVALIDARG, NkDibComposite(dest, nullptr, nullptr, 0, source, nullptr, nullptr, 0, nullptr, 3));
    NkDibFree(dest, 0);
    NkDibFree(source, 0);
    // Starts as a non-null value, so the null found afterwards proves that a failed allocation
    // clears the caller's pointer.
    BITMAPINFOHEADER* none = reinterpret_cast<BITMAPINFOHEADER*>(1);
    EXPECT_EQ(NK_E_INVALIDARG, NkDibAlloc(&none, 99, 3, 2, nullptr, 0, 0));
    EXPECT_EQ(nullptr, none);
    // 20000 by 20000 pixels of four bytes are 1,600,000,000 bytes. That still fits a signed 32-bit
    // number, but the size is refused as an invalid argument.
    EXPECT_EQ(NK_E_INVALIDARG, NkDibAlloc(&none, NKPIXEL_BGRA32S, 20000, 20000, nullptr, 0, 0));
    EXPECT_EQ(NK_E_POINTER, NkDibAlloc(nullptr, NKPIXEL_BGRA32S, 3, 2, nullptr, 0, 0));
}

} // namespace
