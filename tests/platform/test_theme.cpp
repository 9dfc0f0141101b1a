// The visual-styles record against the system's own answers: forbidden styles leave it zero, allowed
// ones bind the visual-style functions and say active exactly when the system's styles are in use for
// the program, a theme change reopens the handles, and clean-up forgets the record.
#include <gtest/gtest.h>

#include <string.h>

#include "nktheme.h"

namespace {

bool AllZero(const void* p, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

// What the system says, asked directly.
bool SystemThemed()
{
    HMODULE ux = LoadLibraryW(L"uxtheme.dll");
    if (!ux)
        return false;
    auto active = reinterpret_cast<BOOL(WINAPI*)()>(GetProcAddress(ux, "IsThemeActive"));
    auto app = reinterpret_cast<BOOL(WINAPI*)()>(GetProcAddress(ux, "IsAppThemed"));
    const bool themed = active && app && active() && app();
    FreeLibrary(ux);
    return themed;
}

} // namespace

TEST(XPTheme, ForbiddenStylesLeaveTheRecordZeroButMakeItTheDefault)
{
    tXPTHEME theme;
    memset(&theme, 0x5A, sizeof(theme));
    theme.enable = 0;
    ASSERT_EQ(0, XPTheme_Initialize(&theme, 0, 0));
    EXPECT_EQ(0, theme.active);
    EXPECT_TRUE(AllZero(theme.handles, sizeof(theme.handles)));
    EXPECT_TRUE(AllZero(theme.entry, sizeof(theme.entry)));
    EXPECT_EQ(&theme, XPTheme_GetDefault());
    EXPECT_EQ(0, XPTheme_IsStale(&theme));
    XPTheme_Cleanup(&theme);
    EXPECT_EQ(nullptr, XPTheme_GetDefault());
}

TEST(XPTheme, AllowedStylesBindTheFunctionsAndFollowTheSystem)
{
    tXPTHEME theme = {};
    theme.enable = 1;
    ASSERT_EQ(0, XPTheme_Initialize(&theme, 0, 0));
    // The entry points in the order the visual-styles header declares them.
    HMODULE ux = GetModuleHandleW(L"uxtheme.dll");
    ASSERT_NE(nullptr, ux);
    const struct {
        int slot;
        const char* name;
    } named[] = {{XPTHEMEFN_OPENTHEMEDATA, "OpenThemeData"},
                 {XPTHEMEFN_CLOSETHEMEDATA, "CloseThemeData"},
                 {XPTHEMEFN_DRAWTHEMEBACKGROUND, "DrawThemeBackground"},
                 {XPTHEMEFN_DRAWTHEMETEXT, "DrawThemeText"},
                 {XPTHEMEFN_GETTHEMEBACKGROUNDCONTENTRECT, "GetThemeBackgroundContentRect"},
                 {XPTHEMEFN_DRAWTHEMEEDGE, "DrawThemeEdge"},
                 {XPTHEMEFN_DRAWTHEMEICON, "DrawThemeIcon"},
                 {XPTHEMEFN_ISTHEMEBACKGROUNDPARTIALLYTRANSPARENT, "IsThemeBackgroundPartiallyTransparent"},
                 {XPTHEMEFN_GETTHEMECOLOR, "GetThemeColor"},
                 {XPTHEMEFN_ISAPPTHEMED, "IsAppThemed"},
                 {XPTHEMEFN_DRAWTHEMEPARENTBACKGROUND, "DrawThemeParentBackground"},
                 {XPTHEMEFN_ENABLETHEMING, "EnableTheming"}};
    for (const auto& n : named)
        EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(ux, n.name)), theme.entry[n.slot]) << n.name;
    // Byte offsets the drawing code reads: entry 2 at 88, entry 37 at 228, handle 3 (toolbar) at 20.
    const auto* base = reinterpret_cast<const uint8_t*>(&theme);
    EXPECT_EQ(base + 88, reinterpret_cast<const uint8_t*>(&theme.entry[XPTHEMEFN_DRAWTHEMEBACKGROUND]));
    EXPECT_EQ(base + 228, reinterpret_cast<const uint8_t*>(&theme.entry[XPTHEMEFN_ISAPPTHEMED]));
    EXPECT_EQ(base + 20, reinterpret_cast<const uint8_t*>(&theme.handles[XPTHEME_TOOLBAR]));
    EXPECT_EQ(base + 68, reinterpret_cast<const uint8_t*>(&theme.handles[XPTHEME_COMBOBOX]));
    EXPECT_EQ(base + 52, reinterpret_cast<const uint8_t*>(&theme.handles[XPTHEME_TREEVIEW]));

    const bool themed = SystemThemed();
    EXPECT_EQ(themed ? 1 : 0, theme.active);
    if (themed)
        EXPECT_NE(nullptr, theme.handles[XPTHEME_TOOLBAR]);
    else
        EXPECT_TRUE(AllZero(theme.handles, sizeof(theme.handles)));
    EXPECT_EQ(0, XPTheme_IsStale(&theme));

    // A theme change reads the state again: a record that claimed styles wrongly is put right.
    theme.active = themed ? 0 : 1;
    EXPECT_EQ(1, XPTheme_IsStale(&theme));
    XPTheme_Handle_WM_THEMECHANGED(&theme, nullptr);
    EXPECT_EQ(themed ? 1 : 0, theme.active);
    EXPECT_EQ(0, XPTheme_IsStale(&theme));

    XPTheme_Cleanup(&theme);
    EXPECT_EQ(1, theme.enable);
    EXPECT_EQ(0, theme.active);
    EXPECT_TRUE(AllZero(theme.entry, sizeof(theme.entry)));
    EXPECT_EQ(nullptr, XPTheme_GetDefault());
}
