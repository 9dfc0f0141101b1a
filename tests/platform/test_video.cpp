// Bitmap headers of the pixel types, palette conversion, the default keyframe type and the video
// plug-in host with its folder of plug-in modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nkkernel.h"
#include "nkvideo.h"
#include "result.h"

namespace {

TEST(VideoBitmapInfo, TypesGiveTheirHeaders)
{
    struct tCASE {
        int32_t type;
        int32_t width;
        int32_t height;
        WORD bits;
        DWORD compression;
        DWORD image;
    } cases[] = {
        {NKPIXEL_BGR24, 3, 2, 24, BI_RGB, 24},           // rows padded to 12 bytes
        {NKPIXEL_BGRX32, 64, 64, 32, BI_RGB, 64 * 64 * 4},
        {NKPIXEL_BGRA32S, 5, -3, 32, BI_RGB, 60},       // top-down keeps its sign
        {NKPIXEL_BGRA32P, 1, 1, 32, BI_RGB, 4},
        {NKPIXEL_FLOAT128, 2, 2, 128, NKPIXEL_FLOAT_FOURCC, 64},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.type);
        tNKBITMAPINFO info;
        memset(&info, 0xCD, sizeof info);
        ASSERT_EQ(0, NkVideo_InitBitmapInfo(reinterpret_cast<BITMAPINFO*>(&info), c.type, c.width, c.height, nullptr,
                                            0, 0));
        EXPECT_EQ(sizeof(BITMAPINFOHEADER), info.bmiHeader.biSize);
        EXPECT_EQ(c.width, info.bmiHeader.biWidth);
        EXPECT_EQ(c.height, info.bmiHeader.biHeight);
        EXPECT_EQ(1, info.bmiHeader.biPlanes);
        EXPECT_EQ(c.bits, info.bmiHeader.biBitCount);
        EXPECT_EQ(c.compression, info.bmiHeader.biCompression);
        EXPECT_EQ(c.image, info.bmiHeader.biSizeImage);
        EXPECT_EQ(0u, info.bmiHeader.biClrUsed);
    }
}

TEST(VideoBitmapInfo, RefusesWhatIsNoImage)
{
    tNKBITMAPINFO info = {};
    auto* bi = reinterpret_cast<BITMAPINFO*>(&info);
    tNKRGBA colours[2] = {};
    EXPECT_EQ(NK_E_INVALIDARG, NkVideo_InitBitmapInfo(bi, 99, 4, 4, nullptr, 0, 0));
    EXPECT_EQ(NK_E_INVALIDARG, NkVideo_InitBitmapInfo(bi, NKPIXEL_BGRX32, 0, 4, nullptr, 0, 0));
    EXPECT_EQ(NK_E_INVALIDARG, NkVideo_InitBitmapInfo(bi, NKPIXEL_BGRX32, 4, 0, nullptr, 0, 0));
    EXPECT_EQ(NK_E_INVALIDARG, NkVideo_InitBitmapInfo(bi, NKPIXEL_BGRX32, 32769, 4, nullptr, 0, 0));
    EXPECT_EQ(NK_E_INVALIDARG, NkVideo_InitBitmapInfo(bi, NKPIXEL_BGRX32, 4, 4, colours, 257, 0));
    EXPECT_EQ(NK_E_INVALIDARG, NkVideo_InitBitmapInfo(nullptr, NKPIXEL_BGRX32, 4, 4, nullptr, 0, 0));
}

TEST(VideoBitmapInfo, AHalftonePaletteMakesAnIndexedHeader)
{
    HDC screen = GetDC(nullptr);
    HPALETTE palette = CreateHalftonePalette(screen);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(nullptr, palette);
    PALETTEENTRY entries[256] = {};
    UINT count = GetPaletteEntries(palette, 0, 256, entries);
    DeleteObject(palette);
    ASSERT_GT(count, 0u);
    tNKRGBA colours[256] = {};
    ASSERT_EQ(static_cast<int32_t>(count), NkVideo_PaletteRGBAFromEntry(colours, entries, static_cast<int32_t>(count)));
    for (UINT i = 0; i < count; ++i) {
        ASSERT_EQ(entries[i].peRed, colours[i].r) << i;
        ASSERT_EQ(entries[i].peGreen, colours[i].g) << i;
        ASSERT_EQ(entries[i].peBlue, colours[i].b) << i;
        ASSERT_EQ(0xFF, colours[i].a) << i;
    }
    EXPECT_EQ(0, NkVideo_PaletteRGBAFromEntry(colours, entries, 0));
    EXPECT_EQ(0, NkVideo_PaletteRGBAFromEntry(nullptr, entries, 4));

    // As start-up builds it for the DrawDib context: 8 bits, the colours after the header.
    tNKBITMAPINFO info = {};
    ASSERT_EQ(0, NkVideo_InitBitmapInfo(reinterpret_cast<BITMAPINFO*>(&info), NKPIXEL_BGRX32, 64, 64, colours,
                                        static_cast<int32_t>(count), 0));
    EXPECT_EQ(8, info.bmiHeader.biBitCount);
    EXPECT_EQ(count, info.bmiHeader.biClrUsed);
    EXPECT_EQ(64u * 64u, info.bmiHeader.biSizeImage);
    EXPECT_EQ(0, memcmp(colours, info.bmiColors, count * sizeof(tNKRGBA)));
}

TEST(VideoKeyframe, DefaultTypeTakesOnlyKnownTypes)
{
    EXPECT_EQ(0, NkVideoKeyframe_SetDefaultKeyframeType(4));
    EXPECT_EQ(4, NkVideoKeyframe_GetDefaultKeyframeType());
    for (int32_t bad : {-1, 6, 1000}) {
        EXPECT_EQ(NK_E_INVALIDARG, NkVideoKeyframe_SetDefaultKeyframeType(bad)) << bad;
        EXPECT_EQ(4, NkVideoKeyframe_GetDefaultKeyframeType()) << bad;
    }
    EXPECT_EQ(0, NkVideoKeyframe_SetDefaultKeyframeType(NKKEYFRAME_LINEAR));
    EXPECT_EQ(NKKEYFRAME_LINEAR, NkVideoKeyframe_GetDefaultKeyframeType());
}

// A plug-in folder in the temporary folder, emptied and removed afterwards.
class VideoPluginHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        folder_ = std::wstring(dir) + L"tovin-vplugins-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
    }
    void TearDown() override
    {
        NkVideoPlugin_SetToNonSharedMode(nullptr, nullptr, 0, nullptr);
        for (const std::wstring& f : files_)
            DeleteFileW(f.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    void Put(const wchar_t* name, const char* text)
    {
        std::wstring path = folder_ + L"\\" + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
        CloseHandle(file);
        files_.push_back(path);
    }
    void PutModule(const wchar_t* name)
    {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring source(self);
        source = source.substr(0, source.find_last_of(L'\\') + 1) + L"vplugin_module.dll";
        std::wstring path = folder_ + L"\\" + name;
        ASSERT_TRUE(CopyFileW(source.c_str(), path.c_str(), FALSE)) << GetLastError();
        files_.push_back(path);
    }
    std::vector<std::wstring> Names(int32_t zarnOnly)
    {
        std::vector<std::wstring> names;
        tNKLIST* list = nullptr;
        EXPECT_EQ(0, NkVideoPlugin_EnumeratePlugins(&list, zarnOnly));
        if (!list)
            return names;
        EXPECT_EQ(static_cast<int32_t>(sizeof(tNKVIDEOPLUGININFO)), list->nItemSize);
        auto* items = static_cast<const tNKVIDEOPLUGININFO*>(list->pItems);
        for (int32_t i = 0; i < list->nCount; ++i)
            names.push_back(items[i].szName);
        NkList_Destroy(list);
        return names;
    }
    std::wstring folder_;
    std::vector<std::wstring> files_;
};

TEST_F(VideoPluginHost, HostIsCountedAndAnswersItsInterfaces)
{
    void* raw = nullptr;
    ASSERT_EQ(0, NkVideoPlugin_CreateInstance(&raw));
    auto* host = static_cast<INkVideoPluginHost*>(raw);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, host->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    EXPECT_EQ(static_cast<IUnknown*>(host), unknown);
    INkVideoPluginHost* again = nullptr;
    ASSERT_EQ(0, NkVideoPlugin_GetInterface(unknown, IID_INkVideoPluginHost, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(host, again);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, host->QueryInterface(IID_IStream, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(NK_E_POINTER, NkVideoPlugin_GetInterface(nullptr, IID_IUnknown, &none));
    EXPECT_EQ(NK_E_POINTER, NkVideoPlugin_CreateInstance(nullptr));
    EXPECT_EQ(2u, again->Release());
    EXPECT_EQ(1u, unknown->Release());
    EXPECT_EQ(0u, host->Release());
}

TEST_F(VideoPluginHost, SharedModeAndAnEmptyFolderHaveNoPlugins)
{
    EXPECT_TRUE(Names(0).empty());
    ASSERT_EQ(0, NkVideoPlugin_SetToNonSharedMode(folder_.c_str(), nullptr, 0, nullptr));
    wchar_t got[MAX_PATH] = {};
    EXPECT_EQ(static_cast<int32_t>(folder_.size()), NkVideoPlugin_GetFolder(got, MAX_PATH));
    EXPECT_EQ(folder_, got);
    // Files that are no plug-in modules are passed over without a box.
    Put(L"broken.dll", "this is not a module");
    Put(L"readme.txt", "plug-ins go here");
    EXPECT_TRUE(Names(0).empty());
    // Back to shared mode with all arguments zero.
    ASSERT_EQ(0, NkVideoPlugin_SetToNonSharedMode(nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(0, NkVideoPlugin_GetFolder(got, MAX_PATH));
    EXPECT_STREQ(L"", got);
    std::wstring tooLong(300, L'a');
    EXPECT_EQ(NK_E_INVALIDARG, NkVideoPlugin_SetToNonSharedMode(tooLong.c_str(), nullptr, 0, nullptr));
    EXPECT_EQ(NK_E_POINTER, NkVideoPlugin_EnumeratePlugins(nullptr, 0));
}

TEST_F(VideoPluginHost, ModulesOfTheFolderAreListedOnceEachClass)
{
    PutModule(L"b_effects.dll");
    Put(L"a_broken.dll", "MZ but nothing more");
    ASSERT_EQ(0, NkVideoPlugin_SetToNonSharedMode(folder_.c_str(), nullptr, 0, nullptr));

    std::vector<std::wstring> all = Names(0);
    EXPECT_EQ((std::vector<std::wstring>{L"Zarn Test Glow", L"Other Maker Wipe", L"Zarn Test Colour"}), all);
    EXPECT_EQ((std::vector<std::wstring>{L"Zarn Test Glow", L"Zarn Test Colour"}), Names(1));

    tNKLIST* list = nullptr;
    ASSERT_EQ(0, NkVideoPlugin_EnumeratePlugins(&list, 0));
    auto* items = static_cast<const tNKVIDEOPLUGININFO*>(list->pItems);
    EXPECT_EQ(NKVPKIND_TRANSITION, items[1].nKind);
    EXPECT_EQ(static_cast<uint32_t>(NKVPF_NAMECHANGED), items[0].dwFlags);
    EXPECT_EQ(folder_ + L"\\b_effects.dll", items[0].szModule);
    CLSID colour = items[2].clsid;
    NkList_Destroy(list);

    void* raw = nullptr;
    ASSERT_EQ(0, NkVideoPlugin_CreateInstance(&raw));
    auto* host = static_cast<INkVideoPluginHost*>(raw);
    tNKVIDEOPLUGININFO info = {};
    ASSERT_EQ(0, host->FindPlugin(colour, &info));
    EXPECT_STREQ(L"Zarn Test Colour", info.szName);
    EXPECT_EQ(NKVPKIND_GENERATOR, info.nKind);
    EXPECT_EQ(NK_E_NOTFOUND, host->FindPlugin(IID_IUnknown, &info));
    ASSERT_EQ(0, host->EnumeratePlugins(&list, 1));
    EXPECT_EQ(2, list->nCount);
    NkList_Destroy(list);
    host->Release();
}

TEST_F(VideoPluginHost, SelfRegistrationIsReadFromTheFileAlone)
{
    PutModule(L"module.dll");
    Put(L"text.dll", "not a module at all");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring bin(self);
    bin = bin.substr(0, bin.find_last_of(L'\\') + 1);
    // The first bytes of a module only: headers that point past the end of the file.
    std::wstring cut = folder_ + L"\\cut.dll";
    {
        HANDLE in = CreateFileW((folder_ + L"\\module.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, in);
        char head[700];
        DWORD got = 0;
        ReadFile(in, head, sizeof head, &got, nullptr);
        CloseHandle(in);
        HANDLE out = CreateFileW(cut.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(out, head, got, &written, nullptr);
        CloseHandle(out);
        files_.push_back(cut);
    }
    struct tCASE {
        std::wstring path;
        NKRESULT expect;
    } cases[] = {
        {folder_ + L"\\module.dll", NK_S_OK},
        {bin + L"tovin50k.dll", NK_E_NOTIMPL},        // a module that does not register itself
        {folder_ + L"\\text.dll", NK_E_NOTIMPL},
        {cut, NK_E_NOTIMPL},
        {folder_ + L"\\missing.dll", NK_E_NOTFOUND},
        {L"", NK_E_INVALIDARG},
    };
    for (const tCASE& c : cases)
        EXPECT_EQ(c.expect, NkSelfRegister_IsSupported(c.path.c_str())) << std::string(c.path.begin(), c.path.end());
}

} // namespace
