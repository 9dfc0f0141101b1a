// The image loaders over the program's own resources and over files on disk.
#include <gtest/gtest.h>

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "framework/image_loaders.h"
#include "nkdib.h"
#include "nklang.h"
#include "resources/product_res.h"
#include "result.h"

namespace {

class ImageLoaders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, NkLang_Open(&lang_, GetModuleHandleW(nullptr), 0, 0)); }
    void TearDown() override { NkLang_Close(lang_); }
    HNKLANG lang_ = nullptr;
};

std::wstring TempPath(const wchar_t* name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

TEST_F(ImageLoaders, ProductImagesLoadWithTheirSizes)
{
    struct tCASE {
        UINT id;
        LONG width;
        LONG height;
    } cases[] = {{IDB_LOGO, 128, 128}, {IDB_SPLASH, 520, 300}, {IDB_SPLASH_LOCALE1, 520, 300}};
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.id);
        BITMAPINFOHEADER* dib = NkLoadResourcePngDib(lang_, MAKEINTRESOURCEW(c.id));
        ASSERT_NE(nullptr, dib);
        EXPECT_EQ(c.width, dib->biWidth);
        EXPECT_EQ(c.height, dib->biHeight);
        EXPECT_EQ(32, dib->biBitCount);
        NkDibFree(dib, 0);
    }
    // The logo keeps its transparent corners.
    BITMAPINFOHEADER* logo = nullptr;
    ASSERT_EQ(0, NkLoadResourcePngDibEx(lang_, MAKEINTRESOURCEW(IDB_LOGO), &logo));
    const BYTE* corner = static_cast<const BYTE*>(NkDibGetBits(logo));
    EXPECT_EQ(0, corner[3]);
    NkDibFree(logo, 0);
}

// An image decoded by GDI+ itself: 32-bit pixels (blue, green, red, alpha), bottom row first.
std::vector<BYTE> DecodeWithGdiplus(const void* bytes, UINT size, UINT* width, UINT* height)
{
    using namespace Gdiplus;
    static ULONG_PTR token = [] {
        ULONG_PTR t = 0;
        GdiplusStartupInput input;
        GdiplusStartup(&t, &input, nullptr);
        return t;
    }();
    (void)token;
    std::vector<BYTE> out;
    IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
    GpBitmap* bitmap = nullptr;
    if (stream && DllExports::GdipCreateBitmapFromStream(stream, &bitmap) == Ok && bitmap) {
        DllExports::GdipGetImageWidth(bitmap, width);
        DllExports::GdipGetImageHeight(bitmap, height);
        out.resize(static_cast<size_t>(*width) * *height * 4);
        GpRect rect(0, 0, static_cast<INT>(*width), static_cast<INT>(*height));
        BitmapData data = {};
        data.Width = *width;
        data.Height = *height;
        data.Stride = -static_cast<INT>(*width * 4);
        data.PixelFormat = PixelFormat32bppARGB;
        data.Scan0 = out.data() + static_cast<size_t>(*width) * 4 * (*height - 1);
        if (DllExports::GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead | ImageLockModeUserInputBuf,
                                           PixelFormat32bppARGB, &data) == Ok)
            DllExports::GdipBitmapUnlockBits(bitmap, &data);
        else
            out.clear();
        DllExports::GdipDisposeImage(bitmap);
    }
    if (stream)
        stream->Release();
    return out;
}

// The program's own images are decoded without GDI+: every pixel as GDI+ gives it, for the
// truecolour splash and the logo's palette with transparency.
TEST_F(ImageLoaders, ProductImagesDecodeAsGdiplusDecodesThem)
{
    for (UINT id : {IDB_LOGO, IDB_SPLASH}) {
        SCOPED_TRACE(id);
        HRSRC res = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), L"PNG");
        ASSERT_NE(nullptr, res);
        const void* png = LockResource(LoadResource(GetModuleHandleW(nullptr), res));
        UINT w = 0, h = 0;
        const std::vector<BYTE> viaGdiplus = DecodeWithGdiplus(png, SizeofResource(GetModuleHandleW(nullptr), res), &w, &h);
        BITMAPINFOHEADER* ours = NkLoadResourcePngDib(lang_, MAKEINTRESOURCEW(id));
        ASSERT_FALSE(viaGdiplus.empty());
        ASSERT_NE(nullptr, ours);
        EXPECT_EQ(static_cast<LONG>(w), ours->biWidth);
        EXPECT_EQ(static_cast<LONG>(h), ours->biHeight);
        ASSERT_EQ(viaGdiplus.size(), ours->biSizeImage);
        const BYTE* b = static_cast<const BYTE*>(NkDibGetBits(ours));
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < ours->biSizeImage; ++i)
            if (viaGdiplus[i] != b[i] && differ++ == 0)
                first = i;
        EXPECT_EQ(0u, differ) << "first at byte " << first;
        NkDibFree(ours, 0);
    }
}

TEST_F(ImageLoaders, MissingAndUnreadableImagesGiveNullAndTheKernelsResult)
{
    BITMAPINFOHEADER* dib = reinterpret_cast<BITMAPINFOHEADER*>(1);
    EXPECT_EQ(NK_E_NOTFOUND, NkLoadResourcePngDibEx(lang_, MAKEINTRESOURCEW(1), &dib));
    EXPECT_EQ(nullptr, dib);
    EXPECT_EQ(nullptr, NkLoadResourcePngDib(lang_, MAKEINTRESOURCEW(1)));
    EXPECT_EQ(nullptr, NkLoadResourcePngDib(nullptr, MAKEINTRESOURCEW(IDB_LOGO)));
    EXPECT_EQ(nullptr, NkLoadResourceJpegDib(lang_, MAKEINTRESOURCEW(1)));
    EXPECT_EQ(NK_E_POINTER, NkLoadDiskPngDibEx(L"x.png", nullptr));

    std::wstring text = TempPath(L"tovin_loader_not_an_image.png");
    HANDLE file = CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, "plain text, no picture", 22, &written, nullptr);
    CloseHandle(file);
    dib = reinterpret_cast<BITMAPINFOHEADER*>(1);
    EXPECT_EQ(NK_E_BADDATA, NkLoadDiskPngDibEx(text.c_str(), &dib));
    EXPECT_EQ(nullptr, dib);
    EXPECT_EQ(nullptr, NkLoadDiskJpegDib(text.c_str()));
    DeleteFileW(text.c_str());
    EXPECT_EQ(nullptr, NkLoadDiskPngDib(text.c_str()));
}

TEST_F(ImageLoaders, DiskFormsReadWhatTheKernelWrote)
{
    BITMAPINFOHEADER* source = NkDibCreate32(6, 4);
    ASSERT_NE(nullptr, source);
    auto* px = static_cast<BYTE*>(NkDibGetBits(source));
    for (int i = 0; i < 6 * 4; ++i) {
        px[i * 4 + 0] = static_cast<BYTE>(i * 10);
        px[i * 4 + 1] = 200;
        px[i * 4 + 2] = 30;
        px[i * 4 + 3] = 255;
    }
    std::wstring png = TempPath(L"tovin_loader.png");
    std::wstring jpg = TempPath(L"tovin_loader.jpg");
    tNKPNGSAVEOPTIONS options = {NKPIXEL_BGRA32, 0};
    ASSERT_EQ(0, NkSaveDiskPngDib(png.c_str(), source, nullptr, nullptr, &options));
    ASSERT_EQ(0, NkSaveDiskJpegDib(jpg.c_str(), source, nullptr, nullptr, nullptr));
    BITMAPINFOHEADER* back = NkLoadDiskPngDib(png.c_str());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, memcmp(NkDibGetBits(source), NkDibGetBits(back), 6 * 4 * 4));
    NkDibFree(back, 0);
    BITMAPINFOHEADER* photo = nullptr;
    ASSERT_EQ(0, NkLoadDiskJpegDibEx(jpg.c_str(), &photo));
    EXPECT_EQ(6, photo->biWidth);
    EXPECT_EQ(4, photo->biHeight);
    NkDibFree(photo, 0);
    NkDibFree(source, 0);
    DeleteFileW(png.c_str());
    DeleteFileW(jpg.c_str());
}

} // namespace
