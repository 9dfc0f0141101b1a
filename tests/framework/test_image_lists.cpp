// Image lists from DIBs and from TGA resources, drawn into DIB sections and device contexts, and the
// DIB-section record; TGA images that lie about their size are refused without reading past them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/image_lists.h"
#include "guarded_bytes.h"
#include "memory_dc.h"
#include "nkdib.h"
#include "nkpixel.h"
#include "test_dib.h"
#include "test_framework_res.h"

namespace {

// The pixels the test TGAs carry, by visual row (0 the top).
tBGRA TgaPixel(int x, int y)
{
    return {static_cast<uint8_t>(10 * x + 1), static_cast<uint8_t>(100 + y), 200, static_cast<uint8_t>(50 * x + 20)};
}

tBGRA StripPixel(const tNKIMAGELIST* list, int x, int row)
{
    const uint8_t* bits = static_cast<const uint8_t*>(NkDibGetBits(list->pStrip));
    tBGRA p;
    memcpy(&p, bits + static_cast<size_t>(row) * NkDibGetStride(list->pStrip) + x * 4, 4);
    return p;
}

std::vector<uint8_t> ResourceBytes(UINT id)
{
    HRSRC res = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), NKIMAGE_TGATYPE);
    if (!res)
        return {};
    const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(GetModuleHandleW(nullptr), res)));
    return std::vector<uint8_t>(p, p + SizeofResource(GetModuleHandleW(nullptr), res));
}

TEST(ImageListTga, TopDownAndBottomUpImagesGiveTheSameBottomUpStrip)
{
    std::vector<tNKIMAGELIST*> lists;
    for (UINT id : {IDT_TEST_TGA_TOPDOWN, IDT_TEST_TGA_BOTTOMUP, IDT_TEST_TGA_WITHID}) {
        SCOPED_TRACE(id);
        tNKIMAGELIST* list = reinterpret_cast<tNKIMAGELIST*>(1);
        ASSERT_EQ(NK_S_OK, NkImageList_CreateFromTGA(&list, id, 2, 1));
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(4, list->pStrip->biWidth);
        EXPECT_EQ(2, list->pStrip->biHeight);   // bottom-up
        EXPECT_EQ(NKPIXEL_BGRA32S, NkGetPixelType(list->pStrip));
        EXPECT_EQ(2, list->nColumns);
        EXPECT_EQ(2, list->nRows);
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(TgaPixel(x, 1 - row), StripPixel(list, x, row)) << x << "," << row;
        lists.push_back(list);
    }
    for (tNKIMAGELIST* list : lists)
        NkImageList_Destroy(list);
}

TEST(ImageListTga, TgaImagesOfOtherFormsAreRefused)
{
    const UINT refused[] = {IDT_TEST_TGA_24BIT, IDT_TEST_TGA_RLE, IDT_TEST_TGA_RIGHTTOLEFT, IDT_TEST_TGA_SHORT,
                            IDT_TEST_TGA_TOOWIDE, 4242};
    for (UINT id : refused) {
        SCOPED_TRACE(id);
        tNKIMAGELIST* list = reinterpret_cast<tNKIMAGELIST*>(1);
        EXPECT_EQ(NK_E_INVALIDARG, NkImageList_CreateFromTGA(&list, id, 2, 1));
        EXPECT_EQ(nullptr, list);
    }
    tNKIMAGELIST* list = nullptr;
    EXPECT_EQ(NK_E_INVALIDARG, NkImageList_CreateFromTGA(&list, IDT_TEST_TGA_TOPDOWN, 0, 1));
    EXPECT_EQ(NK_E_POINTER, NkImageList_CreateFromTGA(nullptr, IDT_TEST_TGA_TOPDOWN, 1, 1));
}

// Hundreds of mangled TGAs: each is refused or gives a list whose pixels lay inside its bytes,
// and none is read one byte past its end.
TEST(ImageListTga, MangledTgaImagesAreRefusedOrReadWithinTheirBytes)
{
    const std::vector<uint8_t> good = ResourceBytes(IDT_TEST_TGA_WITHID);
    ASSERT_FALSE(good.empty());
    std::mt19937 random(1046);
    int made = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = good;
        switch (round % 5) {
        case 0: bytes.resize(random() % (bytes.size() + 1)); break;         // cut anywhere
        case 1: bytes[12 + random() % 4] = static_cast<uint8_t>(random()); break;  // width or height lies
        case 2: bytes[0] = static_cast<uint8_t>(random()); break;             // the identification length
        case 3: bytes[16] = static_cast<uint8_t>(random() % 2 ? 32 : random()); bytes[17] = static_cast<uint8_t>(random()); break;
        default:
            for (int i = 0; i < 4; ++i)
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            break;
        }
        CGuardedBytes guarded(bytes);
        tNKIMAGELIST* list = nullptr;
        NKRESULT hr = ImageList_CreateFromTgaBytes(&list, guarded.Data(), guarded.Size(), 1, 1);
        if (NK_FAILED(hr)) {
            EXPECT_EQ(nullptr, list);
            ++refused;
            continue;
        }
        ++made;
        ASSERT_NE(nullptr, list);
        const uint64_t pixels = static_cast<uint64_t>(list->pStrip->biWidth) * list->pStrip->biHeight * 4;
        EXPECT_LE(18 + bytes[0] + pixels, bytes.size()) << round;
        NkImageList_Destroy(list);
    }
    EXPECT_GT(made, 0);
    EXPECT_GT(refused, 0);
}

TEST(ImageList, ListsAreMadeFromDibsOfAnyDepthInWholeCells)
{
    RGBQUAD palette[2] = {{10, 20, 30, 0}, {200, 210, 220, 0}};
    tTESTDIB indexed = MakeTestDib(8, 10, 7, BI_RGB, palette, 2);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            indexed.Row(y)[x] = static_cast<uint8_t>((x + y) % 2);
    tNKIMAGELIST* list = nullptr;
    ASSERT_EQ(NK_S_OK, NkImageList_Create(&list, indexed.Header(), nullptr, 3, 2));
    // 10 x 7 in cells of 3 x 2: three columns and three rows; the rest is never drawn.
    EXPECT_EQ(3, list->nColumns);
    EXPECT_EQ(3, list->nRows);
    EXPECT_EQ(3, list->nCellWidth);
    EXPECT_EQ(2, list->nCellHeight);
    EXPECT_EQ(3, list->work.bmiHeader.biWidth);
    EXPECT_EQ(2, list->work.bmiHeader.biHeight);
    EXPECT_EQ((tBGRA{10, 20, 30, 255}), StripPixel(list, 0, 0));
    EXPECT_EQ((tBGRA{200, 210, 220, 255}), StripPixel(list, 1, 0));
    NkImageList_Destroy(list);

    // Pixels given apart from the header.
    tTESTDIB rgb = MakeTestDib(24, 2, 2);
    std::vector<uint8_t> pixels(static_cast<size_t>(rgb.stride) * 2, 77);
    ASSERT_EQ(NK_S_OK, NkImageList_Create(&list, rgb.Header(), pixels.data(), 1, 1));
    EXPECT_EQ((tBGRA{77, 77, 77, 255}), StripPixel(list, 1, 1));
    EXPECT_EQ(NK_E_NOTIMPL, NkImageList_Colorize(list, 0x123456u));
    NkImageList_Destroy(list);
    NkImageList_Destroy(nullptr);

    tTESTDIB rle = MakeTestDib(8, 4, 4, BI_RLE8);
    list = reinterpret_cast<tNKIMAGELIST*>(1);
    EXPECT_EQ(NK_E_NOTIMPL, NkImageList_Create(&list, rle.Header(), nullptr, 1, 1));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(NK_E_INVALIDARG, NkImageList_Create(&list, rgb.Header(), nullptr, 1, -1));
}

// The colour a cell pixel gives over a destination pixel at an opacity.
tBGRA Over(tBGRA s, tBGRA d, float opacity)
{
    const uint32_t level = static_cast<uint32_t>(opacity * 255.0f + 0.5f);
    const uint32_t a = (s.a * level + 127) / 255;
    if (a == 0)
        return d;
    auto mix = [&](uint32_t sc, uint32_t dc) { return static_cast<uint8_t>((sc * a + dc * (255 - a) + 127) / 255); };
    return {mix(s.b, d.b), mix(s.g, d.g), mix(s.r, d.r), static_cast<uint8_t>(a + (d.a * (255 - a) + 127) / 255)};
}

TEST(ImageList, ACellIsCompositedIntoADibSectionAtItsPlace)
{
    tNKIMAGELIST* list = nullptr;
    ASSERT_EQ(NK_S_OK, NkImageList_CreateFromTGA(&list, IDT_TEST_TGA_TOPDOWN, 2, 1));
    tNKDIBSECTION section;
    ASSERT_EQ(NK_S_OK, DibSection_Create(&section, 6, 4, NKPIXEL_BGRA32S));
    auto* px = static_cast<tBGRA*>(section.pBits);
    for (int i = 0; i < 24; ++i)
        px[i] = {40, 50, 60, 255};
    for (float opacity : {1.0f, 0.5f}) {
        SCOPED_TRACE(opacity);
        for (int i = 0; i < 24; ++i)
            px[i] = {40, 50, 60, 255};
        // Column 1 of memory row 0 (the strip's bottom row, the image's second) at (3, 2).
        ASSERT_EQ(NK_S_OK, NkImageList_BltToDibSection(list, 1, 0, &section, 3, 2, nullptr, opacity));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool cell = y == 2 && (x == 3 || x == 4);
                const tBGRA want = cell ? Over(TgaPixel(x - 3 + 2, 1), {40, 50, 60, 255}, opacity) : tBGRA{40, 50, 60, 255};
                EXPECT_EQ(want, px[y * 6 + x]) << x << "," << y;
            }
    }
    // A cell past the strip draws nothing.
    for (int i = 0; i < 24; ++i)
        px[i] = {1, 2, 3, 4};
    EXPECT_EQ(NK_S_OK, NkImageList_BltToDibSection(list, 5, 5, &section, 0, 0, nullptr, 1.0f));
    EXPECT_EQ((tBGRA{1, 2, 3, 4}), px[0]);
    DibSection_Free(&section);
    EXPECT_EQ(nullptr, section.hBitmap);
    EXPECT_EQ(nullptr, section.hdc);
    NkImageList_Destroy(list);
}

TEST(ImageList, ACellIsDrawnOverWhatADeviceContextShows)
{
    tNKIMAGELIST* list = nullptr;
    ASSERT_EQ(NK_S_OK, NkImageList_CreateFromTGA(&list, IDT_TEST_TGA_BOTTOMUP, 2, 2));
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    auto* px = static_cast<tBGRA*>(bits);
    for (int i = 0; i < 64; ++i)
        px[i] = {90, 80, 70, 0};
    ASSERT_EQ(NK_S_OK, NkImageList_BltToDC(list, 0, 0, dc, 5, 1, nullptr, 1.0f));
    GdiFlush();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The 2 x 2 cell at (5, 1) of the top-down target: its top row is the image's top row.
            const bool cell = x >= 5 && x < 7 && y >= 1 && y < 3;
            const tBGRA under = {90, 80, 70, 0};
            const tBGRA want = cell ? Over(TgaPixel(x - 5, y - 1), under, 1.0f) : under;
            // GDI keeps only the colours of what it copies.
            EXPECT_EQ(want.b, px[y * 8 + x].b) << x << "," << y;
            EXPECT_EQ(want.g, px[y * 8 + x].g) << x << "," << y;
            EXPECT_EQ(want.r, px[y * 8 + x].r) << x << "," << y;
        }
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    NkImageList_Destroy(list);
}

TEST(DibSection, TheRecordHoldsASectionAndItsOwnContext)
{
    tNKDIBSECTION s;
    ASSERT_EQ(NK_S_OK, DibSection_Create(&s, 33, 7, NKPIXEL_BGRX32));
    EXPECT_NE(nullptr, s.hBitmap);
    EXPECT_NE(nullptr, s.hdc);
    EXPECT_NE(nullptr, s.pBits);
    EXPECT_EQ(33, s.bmiHeader.biWidth);
    EXPECT_EQ(7, s.bmiHeader.biHeight);
    EXPECT_EQ(32, s.bmiHeader.biBitCount);
    DIBSECTION info = {};
    ASSERT_EQ(static_cast<int>(sizeof(info)), GetObjectW(s.hBitmap, sizeof(info), &info));
    EXPECT_EQ(s.pBits, info.dsBm.bmBits);
    DibSection_Free(&s);
    EXPECT_EQ(nullptr, s.pBits);
    // A type the kernel does not know leaves nothing behind.
    memset(&s, 0x5A, sizeof(s));
    EXPECT_EQ(NK_E_INVALIDARG, DibSection_Create(&s, 8, 8, 99));
    EXPECT_EQ(nullptr, s.hdc);
    EXPECT_EQ(nullptr, s.hBitmap);
}

} // namespace
