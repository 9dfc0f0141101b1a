// The product's images through the language module: the about bitmap used in place, PNG images
// decoded, the main icon.
#include <gtest/gtest.h>

#include "nkdib.h"
#include "nklang.h"
#include "resources/frame_res.h"
#include "resources/product_res.h"
#include "shell/app.h"
#include "shell/brand.h"

namespace {

class ProductResources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, NkLang_Open(&g_hLang, GetModuleHandleW(nullptr), 0, 0)); }
    void TearDown() override
    {
        NkLang_Close(g_hLang);
        g_hLang = nullptr;
    }
};

bool InsideProgram(const void* p)
{
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(p), &module) &&
           module == GetModuleHandleW(nullptr);
}

TEST_F(ProductResources, TheBrandNamesImagesThatExist)
{
    EXPECT_EQ(static_cast<uint32_t>(IDI_APPICON), Brand_GetResourceId(BRAND_RES_ICON));
    EXPECT_EQ(static_cast<uint32_t>(IDB_SPLASH), Brand_GetResourceId(BRAND_RES_SPLASH));
    EXPECT_EQ(static_cast<uint32_t>(IDB_ABOUT), Brand_GetResourceId(BRAND_RES_ABOUT));
    HICON icon = NkLoadIcon(g_hLang, Brand_GetResourceId(BRAND_RES_ICON));
    EXPECT_NE(nullptr, icon);
    DestroyIcon(icon);
}

TEST_F(ProductResources, BitmapsAreUsedInPlaceAndPngImagesDecoded)
{
    SIZE size = {};
    BITMAPINFOHEADER* about = Res_LoadDib(Brand_GetResourceId(BRAND_RES_ABOUT), &size, nullptr, 0);
    ASSERT_NE(nullptr, about);
    EXPECT_EQ(360, size.cx);
    EXPECT_EQ(160, size.cy);
    EXPECT_EQ(8, about->biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), about->biCompression);
    EXPECT_TRUE(InsideProgram(about));
    Res_FreeDib(about);          // not freed: it is the resource itself
    EXPECT_EQ(360, about->biWidth);

    const LPCWSTR png[] = {L"PNG"};
    BITMAPINFOHEADER* splash = Res_LoadDib(IDB_SPLASH, &size, png, 1);
    ASSERT_NE(nullptr, splash);
    EXPECT_EQ(520, size.cx);
    EXPECT_EQ(300, size.cy);
    EXPECT_EQ(32, splash->biBitCount);
    EXPECT_FALSE(InsideProgram(splash));
    Res_FreeDib(splash);

    EXPECT_EQ(nullptr, Res_LoadDib(1, &size, nullptr, 0));
    EXPECT_EQ(0, size.cx);
    EXPECT_EQ(0, size.cy);
}

} // namespace
