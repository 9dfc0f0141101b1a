// The product's images through the language module: the about bitmap used in place, PNG images
// decoded, the main icon.
#include <gtest/gtest.h>

#include <ctype.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "nkdib.h"
#include "nklang.h"
#include "resources/command_ids.h"
#include "resources/frame_res.h"
#include "resources/product_res.h"
#include "shell/app.h"
#include "shell/brand.h"

namespace {

// Checks the program's embedded images, its string tables and the mnemonics of one menu. The image
// tests share a fixture that opens the global language handle on the test executable before each
// test, then closes and clears it, because the icon loader is given that handle. The string test
// looks at no loaded resource: it parses the resource scripts and headers as text, first
// collecting numeric names, then resolving each table entry to its id. The menu test loads the
// main menu and finds its submenu by command id.
class ProductResources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, NkLang_Open(&g_hLang, GetModuleHandleW(nullptr), 0, 0)); }
    void TearDown() override
    {
        NkLang_Close(g_hLang);
        g_hLang = nullptr;
    }
};

// Asks Windows which module holds the address and compares it with the executable. An image in the
// mapped resources gives true; a heap block belongs to no module, so the lookup fails and gives
// false. With the unchanged-refcount flag no FreeLibrary is owed.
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
    // Reads through the pointer after the free call on purpose. That is valid only for an image
    // used in place, never for a decoded one like the splash.
    EXPECT_EQ(360, about->biWidth);

    const LPCWSTR png[] = {L"PNG"};
    BITMAPINFOHEADER* splash = Res_LoadDib(IDB_SPLASH, &size, png, 1);
    ASSERT_NE(nullptr, splash);
    EXPECT_EQ(520, size.cx);
    EXPECT_EQ(300, size.cy);
    EXPECT_EQ(32, splash->biBitCount);
    EXPECT_FALSE(InsideProgram(splash));
    Res_FreeDib(splash);

    // An id without a bitmap gives null and also zeroes size, which still held 520 by 300 from the
    // splash.
    EXPECT_EQ(nullptr, Res_LoadDib(1, &size, nullptr, 0));
    EXPECT_EQ(0, size.cx);
    EXPECT_EQ(0, size.cy);
}

} // namespace

// Every string of the string tables has an id of its own: two texts under one id leave one of them
// showing where the other was meant (the resource compiler keeps either without a word).
TEST(StringTables, NoTwoStringsShareAnId)
{
    const std::string root = std::string(TOVIN_TEST_DATA) + "/../../resources/";
    // A file that cannot be opened yields an empty string, not an error, so the checks on the main
    // script and on the counts are what expose a wrong path.
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string main = read(root + "tovin.rc");
    ASSERT_FALSE(main.empty()) << root;
    // The names the headers give numbers, then the entries of every string table.
    std::map<std::string, long> values;
    const std::regex define(R"(#define\s+(\w+)\s+(\d+))");
    const std::regex include("#include\\s+\"(\\w+\\.(h|rc))\"");
    std::vector<std::string> rcFiles = {"tovin.rc"};
    // One level deep: only scripts included by tovin.rc itself are added to the list.
    for (std::sregex_iterator i(main.begin(), main.end(), include), end; i != end; ++i)
        if ((*i)[2] == "rc")
            rcFiles.push_back((*i)[1]);
    ASSERT_GT(rcFiles.size(), 10u);
    for (const std::string& rc : rcFiles) {
        const std::string text = read(root + rc);
        for (std::sregex_iterator i(text.begin(), text.end(), include), end; i != end; ++i) {
            if ((*i)[2] != "h")
                continue;
            const std::string header = read(root + std::string((*i)[1]));
            for (std::sregex_iterator d(header.begin(), header.end(), define), e2; d != e2; ++d)
                values[(*d)[1]] = std::stol((*d)[2]);
        }
    }
    // Maps each id to the file and name that used it first, across all scripts, so a clash between
    // two files is found too.
    std::map<long, std::string> seen;
    // Needs multiline so that ^ matches at every line of a block and not just at its start.
    const std::regex entry(R"(^\s+(\w+)\s+L?")", std::regex::multiline);
    for (const std::string& rc : rcFiles) {
        const std::string text = read(root + rc);
        for (size_t at = text.find("STRINGTABLE"); at != std::string::npos; at = text.find("STRINGTABLE", at + 1)) {
            // Without a BEGIN, begin is npos, the search for END fails as well and the assertion
            // stops before substr. The 5 is the length of BEGIN: with begin 20 and end 60 the
            // block is characters 25 to 59.
            const size_t begin = text.find("BEGIN", at), end = text.find("\nEND", begin);
            ASSERT_NE(std::string::npos, end) << rc;
            const std::string block = text.substr(begin + 5, end - begin - 5);
            for (std::sregex_iterator i(block.begin(), block.end(), entry), e2; i != e2; ++i) {
                const std::string name = (*i)[1];
                // A numeric entry is its own id, a known name takes its header value, and any
                // other name gives -1 and is skipped. Testing count first keeps operator[] from
                // inserting an unknown name as 0.
                const long id = isdigit(static_cast<unsigned char>(name[0])) ? std::stol(name)
                                : values.count(name)                          ? values[name]
                                                                              : -1;
                if (id < 0)
                    continue;
                const std::string where = rc + ": " + name;
                EXPECT_TRUE(seen.emplace(id, where).second) << id << " is both " << seen[id] << " and " << where;
            }
        }
    }
    // Guards against a pattern that matches nothing, which would let the test pass without
    // comparing anything.
    EXPECT_GT(seen.size(), 500u);
}

namespace {

// The mnemonic of a menu text: the character after a single '&', upper case; 0 without one.
wchar_t MnemonicOf(const wchar_t* text)
{
    // Needing p[1] means a trailing '&' is no mnemonic. In "A && B&c" the pair is stepped over as
    // a literal ampersand and the result is 'C'.
    for (const wchar_t* p = text; *p && p[1]; ++p) {
        if (*p != L'&')
            continue;
        if (p[1] == L'&') {
            ++p;
            continue;
        }
        return static_cast<wchar_t>(towupper(p[1]));
    }
    return 0;
}

} // namespace

// Alt+O, I and a letter reach one item of Options > Timecode.
TEST(MenuResources, TheTimecodeMenusItemsHaveMnemonicsOfTheirOwn)
{
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_MAINMENU));
    ASSERT_NE(nullptr, menu);
    HMENU timecode = nullptr;
    // Recognises the submenu by the command of its first item, so moving or renaming menus does
    // not matter, but putting another item first does.
    for (int i = 0; i < GetMenuItemCount(menu) && !timecode; ++i)
        if (HMENU sub = GetSubMenu(menu, i))
            for (int k = 0; k < GetMenuItemCount(sub) && !timecode; ++k)
                if (GetSubMenu(sub, k) && GetMenuItemID(GetSubMenu(sub, k), 0) == ID_SYNC_GENERATE_MTC)
                    timecode = GetSubMenu(sub, k);
    ASSERT_NE(nullptr, timecode);
    std::map<wchar_t, UINT> seen;
    for (int i = 0; i < GetMenuItemCount(timecode); ++i) {
        // Cleared on each pass, so an item without text, such as a separator, gives mnemonic 0 and
        // fails the check.
        wchar_t text[128] = L"";
        GetMenuStringW(timecode, i, text, 128, MF_BYPOSITION);
        const wchar_t m = MnemonicOf(text);
        EXPECT_NE(0, m) << i;
        EXPECT_TRUE(seen.emplace(m, GetMenuItemID(timecode, i)).second) << "shared: " << static_cast<char>(m);
    }
    EXPECT_EQ(3u, seen.size());
    DestroyMenu(menu);
}
