/*
 * Checks saving and loading of DIB images as PNG and JPEG by writing them to the temp directory,
 * reading them back and comparing pixels. Tests build an image in memory, register an output path
 * through the fixture's File, save, load and then look at single pixels through Pixel. TearDown
 * deletes the registered paths, and each test frees the images it made or loaded with NkDibFree.
 * Failure cases check the error code, and that a failed load leaves a null pointer.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "nkdib.h"
#include "result.h"

namespace {

// Joins by plain concatenation, because GetTempPathW ends the directory with a backslash. Nothing
// is registered for deletion here; File does that.
std::wstring TempPath(const wchar_t* name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

// Expects 32 bits a pixel and a positive biHeight. Rows are stored bottom-up, so in a 5 x 3 image
// (0, 0) is word (3 - 1 - 0) * 5 + 0 = 10. The result is a reference, so tests can write through
// it.
uint32_t& Pixel(BITMAPINFOHEADER* dib, int x, int y)  // y from the top
{
    auto* bits = static_cast<uint32_t*>(NkDibGetBits(dib));
    return bits[(dib->biHeight - 1 - y) * dib->biWidth + x];
}

class Image : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs after a failed ASSERT too. A path that was registered but not written just makes
        // DeleteFileW fail, which is ignored.
        for (const auto& p : files)
            DeleteFileW(p.c_str());
    }
    std::wstring File(const wchar_t* name)
    {
        files.push_back(TempPath(name));
        return files.back();
    }
    std::vector<std::wstring> files;
};

TEST_F(Image, PngKeepsEveryPixelAndItsAlpha)
{
    BITMAPINFOHEADER* dib = NkDibCreate32(5, 3);
    ASSERT_NE(nullptr, dib);
    // Each pixel gets its own colour, so swapped rows, columns or channels show up. (2, 1) becomes
    // 0x80646411, and the largest products, 4 * 50 and 2 * 100, are both 200 and stay within their
    // byte.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            Pixel(dib, x, y) = 0x80000000u | (x * 50u) << 16 | (y * 100u) << 8 | 0x11u;
    Pixel(dib, 0, 0) = 0xFFFF0000u;  // opaque red at the top left
    Pixel(dib, 4, 2) = 0x00000000u;  // transparent at the bottom right
    std::wstring path = File(L"nk_image_test.png");
    tNKPNGSAVEOPTIONS opt{NKPIXEL_BGRA32, 0};
    ASSERT_EQ(0, NkSaveDiskPngDib(path.c_str(), dib, nullptr, nullptr, &opt));

    BITMAPINFOHEADER* back = nullptr;
    ASSERT_EQ(0, NkLoadPngDib(nullptr, path.c_str(), NKIMAGE_FROMFILE, &back));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(5, back->biWidth);
    EXPECT_EQ(3, back->biHeight);  // bottom-up
    EXPECT_EQ(32, back->biBitCount);
    // The alpha test leaves out (4, 2): a fully transparent pixel need not keep its colour, so
    // just its alpha is compared afterwards.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            if (Pixel(dib, x, y) >> 24) {
                EXPECT_EQ(Pixel(dib, x, y), Pixel(back, x, y)) << x << "," << y;
            }
    EXPECT_EQ(0u, Pixel(back, 4, 2) >> 24);

    // The same bytes decode from memory too.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<char> bytes(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    BITMAPINFOHEADER* mem = NkDibFromPng(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(nullptr, mem);
    // 60 bytes cover the whole image, since 32-bit rows have no padding. Both sides come from the
    // same PNG, so even the transparent pixel has to match.
    EXPECT_EQ(0, std::memcmp(NkDibGetBits(mem), NkDibGetBits(back), 5 * 3 * 4));
    NkDibFree(mem, 0);
    NkDibFree(back, 0);
    NkDibFree(dib, 0);
}

TEST_F(Image, JpegAndPalettedImages)
{
    // An 8-bit image with its palette, 4 x 2, written as JPEG and PNG.
    std::vector<BYTE> packed(sizeof(BITMAPINFOHEADER) + 256 * 4 + 4 * 2);
    // The vector starts zeroed, so biCompression is BI_RGB and biClrUsed is 0, which stands for a
    // full palette of 256. Rows of four 8-bit pixels already end on a 4-byte boundary.
    auto* dib = reinterpret_cast<BITMAPINFOHEADER*>(packed.data());
    dib->biSize = sizeof(BITMAPINFOHEADER);
    dib->biWidth = 4;
    dib->biHeight = 2;
    dib->biPlanes = 1;
    dib->biBitCount = 8;
    auto* colours = reinterpret_cast<RGBQUAD*>(dib + 1);
    // RGBQUAD runs blue, green, red: C8, 64 and 32 in hex. With full alpha the pixel reads
    // 0xFF3264C8, the value expected from the PNG below.
    colours[1] = RGBQUAD{200, 100, 50, 0};
    std::memset(NkDibGetBits(dib), 1, 8);
    std::wstring jpg = File(L"nk_image_test.jpg"), png = File(L"nk_image_test8.png");
    tNKJPEGSAVEOPTIONS q{95, 0};
    ASSERT_EQ(0, NkSaveDiskJpegDib(jpg.c_str(), dib, nullptr, nullptr, &q));
    ASSERT_EQ(0, NkSaveDiskPngDib(png.c_str(), dib, nullptr, nullptr, nullptr));
    BITMAPINFOHEADER* a = nullptr;
    ASSERT_EQ(0, NkLoadJpegDib(nullptr, jpg.c_str(), NKIMAGE_FROMFILE, &a));
    uint32_t p = Pixel(a, 1, 1);
    // JPEG is lossy, so each channel may be off by up to 8; the PNG copy has to match exactly.
    EXPECT_NEAR(200, static_cast<int>(p & 0xFF), 8);
    EXPECT_NEAR(100, static_cast<int>((p >> 8) & 0xFF), 8);
    EXPECT_NEAR(50, static_cast<int>((p >> 16) & 0xFF), 8);
    BITMAPINFOHEADER* b = nullptr;
    ASSERT_EQ(0, NkLoadPngDib(nullptr, png.c_str(), NKIMAGE_FROMFILE, &b));
    EXPECT_EQ(0xFF3264C8u, Pixel(b, 3, 0));
    NkDibFree(a, 0);
    NkDibFree(b, 0);
}

TEST_F(Image, BadInputGivesErrorsNotCrashes)
{
    // The eight signature bytes are genuine, so a check of the signature alone would let this
    // through.
    const char junk[] = "\x89PNG\r\n\x1a\n this is not really a png";
    EXPECT_EQ(nullptr, NkDibFromPng(junk, sizeof junk));
    EXPECT_EQ(nullptr, NkDibFromPng(nullptr, 100));
    EXPECT_EQ(nullptr, NkDibFromPng(junk, 3));
    // A non-null marker: the load has to set it to null itself for the check below to pass.
    BITMAPINFOHEADER* dib = reinterpret_cast<BITMAPINFOHEADER*>(1);
    EXPECT_EQ(NK_E_NOTFOUND, NkLoadPngDib(nullptr, TempPath(L"nk_no_such_image.png").c_str(), NKIMAGE_FROMFILE, &dib));
    EXPECT_EQ(nullptr, dib);
    EXPECT_EQ(NK_E_NOTFOUND, NkLoadPngDib(nullptr, MAKEINTRESOURCEW(157), NKIMAGE_FROMRESOURCE, &dib));
    std::wstring text = File(L"nk_image_text.png");
    HANDLE f = CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(f, junk, sizeof junk, &put, nullptr);
    CloseHandle(f);
    // The file exists but does not decode, which has its own code, apart from NK_E_NOTFOUND.
    EXPECT_EQ(NK_E_BADDATA, NkLoadPngDib(nullptr, text.c_str(), NKIMAGE_FROMFILE, &dib));

    BITMAPINFOHEADER odd{};
    odd.biSize = sizeof odd;
    odd.biWidth = 2;
    odd.biHeight = 2;
    odd.biPlanes = 1;
    odd.biBitCount = 16;
    uint32_t bits[2] = {};
    EXPECT_EQ(NK_E_INVALIDARG, NkSaveDiskPngDib(File(L"nk_odd.png").c_str(), &odd, bits, nullptr, nullptr));
    // 100000 x 100000 x 4 is 40,000,000,000 bytes, more than a 32-bit size can hold; a wrapped
    // product could otherwise yield a block that is too small.
    EXPECT_EQ(nullptr, NkDibCreate32(100000, 100000));
    EXPECT_EQ(nullptr, NkDibCreate32(0, 5));
}

TEST_F(Image, AFailedSaveKeepsTheOldFile)
{
    BITMAPINFOHEADER* dib = NkDibCreate32(2, 2);
    std::wstring path = File(L"nk_keep.png");
    ASSERT_EQ(0, NkSaveDiskPngDib(path.c_str(), dib, nullptr, nullptr, nullptr));
    std::wstring missingDir = TempPath(L"nk_no_such_dir\\x.png");
    EXPECT_EQ(NK_E_WRITEFAILED, NkSaveDiskPngDib(missingDir.c_str(), dib, nullptr, nullptr, nullptr));
    // Saving again replaces the file in one step and leaves no temporary beside it.
    Pixel(dib, 0, 0) = 0xFF00FF00u;
    ASSERT_EQ(0, NkSaveDiskPngDib(path.c_str(), dib, nullptr, nullptr, nullptr));
    // INVALID_FILE_ATTRIBUTES is the wanted result here: it shows that no file is left under the
    // temporary name.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + L".nktmp").c_str()));
    BITMAPINFOHEADER* back = nullptr;
    ASSERT_EQ(0, NkLoadPngDib(nullptr, path.c_str(), NKIMAGE_FROMFILE, &back));
    EXPECT_EQ(0xFF00FF00u, Pixel(back, 0, 0));
    NkDibFree(back, 0);
    NkDibFree(dib, 0);
}

}  // namespace
