// The part renderers: the getters choose the look of the default theme record at every call and the
// visual-style renderer reads its handle slot at the time of each call; the classic tool button, combo
// drop button and tree glyph are read back pixel by pixel.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "framework/xptheme.h"
#include "memory_dc.h"
#include "skin_fixture.h"

using skintest::At;
using skintest::Count;
using skintest::Fill;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

// The mask clears the top byte, so system colours compare equal to plain RGB values and to pixels
// read back.
COLORREF Sys(int index)
{
    return GetSysColor(index) & 0xFFFFFF;
}

struct tCALL {
    void* handle;
    int part, state;
};
// Shared by both fakes, so the order of entries is the order of drawing calls. It outlives each
// test, which is why it is cleared before a count is checked.
std::vector<tCALL> s_Calls;

// Draws nothing and only notes what arrived, so a test can see which handle, part and state a
// renderer passed on. The signature must match the pointer type the renderer calls through: the
// table holds void pointers, and the compiler cannot catch a mismatch.
HRESULT WINAPI FakeBackground(void* theme, HDC, int part, int state, const RECT*, const RECT*)
{
    s_Calls.push_back({theme, part, state});
    return S_OK;
}

HRESULT WINAPI FakeText(void* theme, HDC, int part, int state, const wchar_t*, int, DWORD, DWORD, const RECT*)
{
    s_Calls.push_back({theme, part, state});
    return S_OK;
}

// A record the kernel made the default, then given fake visual styles.
struct tFAKETHEME {
    tXPTHEME theme = {};
    // Initialisation runs with enable at 0, so the record starts with the classic look and each
    // test turns styles on through active. The fakes go into the table afterwards, so nothing
    // initialisation writes there can replace them. EXPECT is used because ASSERT returns from the
    // function, which a constructor does not allow.
    tFAKETHEME()
    {
        theme.enable = 0;
        EXPECT_EQ(0, XPTheme_Initialize(&theme, 0, 0));
        theme.entry[XPTHEMEFN_DRAWTHEMEBACKGROUND] = reinterpret_cast<void*>(FakeBackground);
        theme.entry[XPTHEMEFN_DRAWTHEMETEXT] = reinterpret_cast<void*>(FakeText);
        s_Calls.clear();
    }
    // Must receive the same record that was initialised, so the fixture has to outlive every
    // getter or renderer call that relies on it.
    ~tFAKETHEME() { XPTheme_Cleanup(&theme); }
};

// Moves each channel of a towards b by amount / 256: 0 gives a and 256 gives b. From 100 to 200 by
// 64 gives 100 + 6400 / 256 = 125. Division truncates towards zero, so going down from 200 to 101
// by 64 gives 200 - 24 = 176; a right shift in its place would typically give 175.
COLORREF Toward(COLORREF a, COLORREF b, int amount)
{
    auto c = [amount](int x, int y) { return x + (y - x) * amount / 256; };
    return RGB(c(GetRValue(a), GetRValue(b)), c(GetGValue(a), GetGValue(b)), c(GetBValue(a), GetBValue(b)));
}

} // namespace

TEST(ThemeParts, GettersFollowTheDefaultRecordFromCallToCall)
{
    tFAKETHEME fake;
    EXPECT_NE(nullptr, dynamic_cast<CToolbarPartClassic*>(ThemeParts_GetToolbar()));
    EXPECT_NE(nullptr, dynamic_cast<CComboPartClassic*>(ThemeParts_GetComboBox()));
    EXPECT_NE(nullptr, dynamic_cast<CTreePartClassic*>(ThemeParts_GetTreeView()));

    fake.theme.active = 1;
    // The handles are only numbers to compare: the fakes store them and never look behind them.
    // They differ from one another so that a getter bound to the wrong slot shows up.
    fake.theme.handles[XPTHEME_TOOLBAR] = reinterpret_cast<void*>(0x20);
    fake.theme.handles[XPTHEME_COMBOBOX] = reinterpret_cast<void*>(0x68);
    fake.theme.handles[XPTHEME_TREEVIEW] = reinterpret_cast<void*>(0x52);
    const RECT r = {0, 0, 10, 10};
    CMemoryDC dc(10, 10);
    struct {
        IThemePartRenderer* (*get)();
        void* handle;
    } classes[] = {{ThemeParts_GetToolbar, reinterpret_cast<void*>(0x20)},
                   {ThemeParts_GetComboBox, reinterpret_cast<void*>(0x68)},
                   {ThemeParts_GetTreeView, reinterpret_cast<void*>(0x52)}};
    for (const auto& c : classes) {
        IThemePartRenderer* renderer = c.get();
        // ASSERT rather than EXPECT, since going on with another renderer would make the recorded
        // calls meaningless.
        ASSERT_NE(nullptr, dynamic_cast<CThemePartVisualStyle*>(renderer));
        s_Calls.clear();
        renderer->DrawBackground(dc, 2, 3, &r, nullptr);
        renderer->DrawText(dc, 1, 4, L"x", 1, 0, 0, &r);
        // Exactly one record per drawing call, background first and text second. The check also
        // guards the indexing below.
        ASSERT_EQ(2u, s_Calls.size());
        EXPECT_EQ(c.handle, s_Calls[0].handle);
        EXPECT_EQ(2, s_Calls[0].part);
        EXPECT_EQ(3, s_Calls[0].state);
        EXPECT_EQ(4, s_Calls[1].state);
    }
    // The renderer holds the slot, not the handle: a reopened handle is the one used next.
    IThemePartRenderer* toolbar = ThemeParts_GetToolbar();
    fake.theme.handles[XPTHEME_TOOLBAR] = reinterpret_cast<void*>(0x99);
    s_Calls.clear();
    // The renderer was fetched before the slot changed and is deliberately not fetched again, so
    // the new handle can only come from a read during this call.
    toolbar->DrawBackground(dc, 1, 1, &r, nullptr);
    ASSERT_EQ(1u, s_Calls.size());
    EXPECT_EQ(reinterpret_cast<void*>(0x99), s_Calls[0].handle);
    // Styles switched off: the next call hands out the classic look again.
    fake.theme.active = 0;
    EXPECT_NE(nullptr, dynamic_cast<CToolbarPartClassic*>(ThemeParts_GetToolbar()));
}

TEST(ThemeParts, TheSystemsStylesDrawThroughTheRenderersWhenItHasThem)
{
    tXPTHEME theme = {};
    theme.enable = 1;
    ASSERT_EQ(0, XPTheme_Initialize(&theme, 0, 0));
    if (!theme.active || !theme.handles[XPTHEME_COMBOBOX]) {
        EXPECT_NE(nullptr, dynamic_cast<CComboPartClassic*>(ThemeParts_GetComboBox()));
        // Cleanup has to come before the skip, because GTEST_SKIP returns from the test at once
        // and the record has no destructor here to do it.
        XPTheme_Cleanup(&theme);
        GTEST_SKIP() << "no visual styles in use here: the classic look stands";
    }
    // The same table entry the renderer uses, called directly, supplies the reference picture. No
    // colours or shapes of the current style need to be known.
    auto draw = reinterpret_cast<PFNXPDRAWTHEMEBACKGROUND>(theme.entry[XPTHEMEFN_DRAWTHEMEBACKGROUND]);
    const RECT r = {2, 2, 19, 21};
    for (int state : {XPSTATE_NORMAL, XPSTATE_PRESSED}) {
        CMemoryDC ours(24, 24), direct(24, 24);
        Fill(ours, {0, 0, 24, 24}, kWhite);
        Fill(direct, {0, 0, 24, 24}, kWhite);
        ThemeParts_GetComboBox()->DrawBackground(ours, XPPART_COMBODROP, state, &r, nullptr);
        draw(theme.handles[XPTHEME_COMBOBOX], direct, XPPART_COMBODROP, state, &r, nullptr);
        int differ = 0, drawn = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                differ += At(ours, x, y) != At(direct, x, y);
                drawn += At(ours, x, y) != kWhite;
            }
        EXPECT_EQ(0, differ);
        // Two untouched bitmaps would also have no differing pixels, so something must have been
        // painted for the comparison to count.
        EXPECT_GT(drawn, 0);
    }
    XPTheme_Cleanup(&theme);
}

TEST(ThemeParts, ClassicToolButtonBackgroundsByState)
{
    const COLORREF light = Sys(COLOR_3DHILIGHT), shadow = Sys(COLOR_3DSHADOW), face = Sys(COLOR_3DFACE);
    CToolbarPartClassic part;
    struct tCASE {
        const char* what;
        int part, state;
        // A middle of 0 is not a colour here: it selects the halftone checks in the loop below.
        COLORREF topLeft, bottomRight, middle;
    } cases[] = {
        {"normal: nothing", 1, XPSTATE_NORMAL, kWhite, kWhite, kWhite},
        {"disabled: nothing", 1, XPSTATE_DISABLED, kWhite, kWhite, kWhite},
        {"hot: raised inner", 1, XPSTATE_HOT, light, shadow, face},
        {"pressed: sunken outer", 3, XPSTATE_PRESSED, shadow, light, face},
        {"checked: sunken over a halftone", 1, XPSTATE_CHECKED, shadow, light, 0},
        {"hot and checked", 1, XPSTATE_HOTCHECKED, shadow, light, 0},
        {"part 0: nothing", 0, XPSTATE_HOT, kWhite, kWhite, kWhite},
        {"part 5: nothing", 5, XPSTATE_PRESSED, kWhite, kWhite, kWhite},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryDC dc(24, 24);
        Fill(dc, {0, 0, 24, 24}, kWhite);
        // Right and bottom are exclusive, so the button covers pixels 2 to 21 and its last corner
        // is (21, 21). The margin of 2 leaves (1, 1) to show painting outside the rectangle.
        const RECT r = {2, 2, 22, 22};
        part.DrawBackground(dc, c.part, c.state, &r, nullptr);
        EXPECT_EQ(c.topLeft, At(dc, 2, 2));
        EXPECT_EQ(c.bottomRight, At(dc, 21, 21));
        if (c.middle) {
            EXPECT_EQ(c.middle, At(dc, 12, 12));
        } else {
            // The face ring inside the edge, the halftone of highlight and face within it.
            EXPECT_EQ(face, At(dc, 3, 12));
            // Horizontal neighbours must differ, which a solid fill would fail. The count then
            // shows that all 256 pixels from 4 to 19 each way are one of the two colours.
            EXPECT_NE(At(dc, 10, 10), At(dc, 11, 10));
            EXPECT_EQ(16 * 16, Count(dc, {4, 4, 20, 20}, light) + Count(dc, {4, 4, 20, 20}, face));
        }
        EXPECT_EQ(kWhite, At(dc, 1, 1));
    }
}

TEST(ThemeParts, ClassicDropArrowsAreThreeRowsAtTheCentre)
{
    CToolbarPartClassic part;
    struct tCASE {
        const char* what;
        int part, state, shift;
        COLORREF colour;
    } cases[] = {
        {"drop-down, normal", 2, XPSTATE_NORMAL, 0, Sys(COLOR_BTNTEXT)},
        {"split drop-down, disabled: grey", 4, XPSTATE_DISABLED, 0, Sys(COLOR_GRAYTEXT)},
        {"pressed: a pixel down and right", 2, XPSTATE_PRESSED, 1, Sys(COLOR_BTNTEXT)},
        {"checked", 4, XPSTATE_CHECKED, 1, Sys(COLOR_BTNTEXT)},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryDC dc(20, 20);
        Fill(dc, {0, 0, 20, 20}, kWhite);
        // An unlikely background colour, so that the check at the end of the loop notices a
        // renderer that changes it and does not put it back.
        SetBkColor(dc, RGB(9, 8, 7));
        const RECT r = {3, 4, 14, 15};   // centre (3 + 11 / 2, 4 + 11 / 2) = (8, 9)
        part.DrawBackground(dc, c.part, c.state, &r, nullptr);
        const int cx = 8 + c.shift, cy = 9 + c.shift;
        // Rows of 5, 3 and 1 pixels, pointing down. Unshifted, with the centre at (8, 9), they are
        // x 6 to 10 at y 8, x 7 to 9 at y 9 and x 8 at y 10. Pressed and checked move all of them
        // by one each way.
        const RECT rows[3] = {{cx - 2, cy - 1, cx + 3, cy}, {cx - 1, cy, cx + 2, cy + 1}, {cx, cy + 1, cx + 1, cy + 2}};
        int arrow = 0;
        for (const RECT& row : rows) {
            EXPECT_EQ((row.right - row.left), Count(dc, row, c.colour));
            arrow += row.right - row.left;
        }
        // The area is the rectangle without its outermost pixels. Finding just the 9 arrow pixels
        // in it shows that no further row or stray pixel has the arrow's colour.
        EXPECT_EQ(arrow, Count(dc, {4, 5, 13, 14}, c.colour));
        EXPECT_EQ(RGB(9, 8, 7), GetBkColor(dc));
    }
    // A plain button has no arrow.
    CMemoryDC dc(20, 20);
    Fill(dc, {0, 0, 20, 20}, kWhite);
    const RECT r = {3, 4, 14, 15};
    part.DrawBackground(dc, 1, XPSTATE_DISABLED, &r, nullptr);
    EXPECT_EQ(400, Count(dc, {0, 0, 20, 20}, kWhite));
}

TEST(ThemeParts, ClassicToolTextAndIconsOnlyForButtonParts)
{
    CToolbarPartClassic part;
    HIMAGELIST list = skintest::OneImageList(4, ILC_COLOR24, {0, 0, 4, 4}, RGB(0, 200, 0));
    // Scans column by column, so the first hit is the leftmost column with ink. A blank bitmap
    // gives -1, and two blank ones still fail the comparison below, since -1 + 1 is not -1.
    auto inkLeft = [](HDC dc) {
        for (int x = 0; x < 60; ++x)
            for (int y = 0; y < 30; ++y)
                if (At(dc, x, y) != kWhite)
                    return x;
        return -1;
    };
    const RECT r = {5, 5, 55, 25};
    int plain = -1;
    // Normal has to come first: it sets the position that the pressed text is measured against,
    // one pixel further right.
    for (int state : {XPSTATE_NORMAL, XPSTATE_PRESSED}) {
        CMemoryDC dc(60, 30);
        Fill(dc, {0, 0, 60, 30}, kWhite);
        // Keeps the text's background box from being painted, so only the letters can count as
        // ink.
        SetBkMode(dc, TRANSPARENT);
        part.DrawText(dc, 1, state, L"Go", 2, DT_LEFT | DT_TOP | DT_SINGLELINE, 0, &r);
        if (state == XPSTATE_NORMAL)
            plain = inkLeft(dc);
        else
            EXPECT_EQ(plain + 1, inkLeft(dc));
    }
    for (int p : {2, 4}) {
        CMemoryDC dc(60, 30);
        Fill(dc, {0, 0, 60, 30}, kWhite);
        part.DrawText(dc, p, XPSTATE_NORMAL, L"Go", 2, DT_LEFT, 0, &r);
        part.DrawIcon(dc, p, XPSTATE_NORMAL, &r, list, 0);
        EXPECT_EQ(60 * 30, Count(dc, {0, 0, 60, 30}, kWhite)) << p;
    }
    CMemoryDC dc(60, 30);
    Fill(dc, {0, 0, 60, 30}, kWhite);
    part.DrawIcon(dc, 3, XPSTATE_PRESSED, &r, list, 0);   // never moved
    // The 4 x 4 image sits exactly at the rectangle's top left although the state is pressed,
    // unlike the text, which shifts.
    EXPECT_EQ(16, Count(dc, {5, 5, 9, 9}, RGB(0, 200, 0)));
    part.DrawEdge(dc, 1, XPSTATE_HOT, &r, EDGE_RAISED, BF_RECT, nullptr);
    // The icon's 16 pixels are still the only ones not white, so the classic DrawEdge has drawn
    // nothing.
    EXPECT_EQ(60 * 30 - 16, Count(dc, {0, 0, 60, 30}, kWhite));
    ImageList_Destroy(list);
}

TEST(ThemeParts, TheClassicComboButtonPaintsAColumnLeftOfItself)
{
    CComboPartClassic part;
    for (int state : {XPSTATE_NORMAL, XPSTATE_PRESSED}) {
        CMemoryDC dc(30, 30);
        Fill(dc, {0, 0, 30, 30}, kWhite);
        SetBkColor(dc, RGB(4, 5, 6));
        const RECT r = {10, 5, 27, 25};
        part.DrawBackground(dc, XPPART_COMBODROP, state, &r, nullptr);
        // The column at x 9 lies just outside the rectangle, which starts at 10, and runs its full
        // height from 5 to 24. Callers must therefore expect one pixel to the left to be
        // overwritten. The next two checks show it goes no higher and no wider.
        EXPECT_EQ(20, Count(dc, {9, 5, 10, 25}, Sys(COLOR_3DFACE))) << state;
        EXPECT_EQ(kWhite, At(dc, 9, 4));
        EXPECT_EQ(kWhite, At(dc, 8, 10));
        EXPECT_LT(Count(dc, r, kWhite), 17 * 20);
        EXPECT_EQ(RGB(4, 5, 6), GetBkColor(dc));
    }
}

TEST(ThemeParts, TheClassicTreeGlyphIsAPlusOrMinusInATintedBox)
{
    CTreePartClassic part;
    const COLORREF window = Sys(COLOR_WINDOW);
    // The blends are nested in this order because each step truncates; merging the two amounts
    // into one could be off by one in a channel. The corners are then half way from the border to
    // the window colour.
    const COLORREF border = Toward(Toward(Sys(COLOR_GRADIENTACTIVECAPTION), Sys(COLOR_ACTIVECAPTION), 64), window, 172);
    const COLORREF corner = Toward(border, window, 128);
    const COLORREF ink = Sys(COLOR_WINDOWTEXT);
    for (int state : {XPSTATE_GLYPHCLOSED, XPSTATE_GLYPHOPEN}) {
        SCOPED_TRACE(state);
        CMemoryDC dc(20, 20);
        // A colour unlike the window's, so that filling the box would show at the inside pixel
        // checked last.
        const COLORREF back = RGB(250, 1, 250);
        Fill(dc, {0, 0, 20, 20}, back);
        const RECT r = {3, 4, 12, 13};   // 9 x 9
        part.DrawBackground(dc, XPPART_TREEGLYPH, state, &r, nullptr);
        for (POINT p : {POINT{3, 4}, POINT{11, 4}, POINT{3, 12}, POINT{11, 12}})
            EXPECT_EQ(corner, At(dc, p.x, p.y));
        // Each side of the 9 x 9 box has 7 border pixels, because the corners have their own
        // softer colour.
        EXPECT_EQ(7, Count(dc, {4, 4, 11, 5}, border));
        EXPECT_EQ(7, Count(dc, {4, 12, 11, 13}, border));
        EXPECT_EQ(7, Count(dc, {3, 5, 4, 12}, border));
        EXPECT_EQ(7, Count(dc, {11, 5, 12, 12}, border));
        // Minus: from left + 2, width - 4 long, at top + (height - 1) / 2; the plus adds the column.
        EXPECT_EQ(5, Count(dc, {5, 8, 10, 9}, ink));
        EXPECT_EQ(state == XPSTATE_GLYPHCLOSED ? 5 : 1, Count(dc, {7, 6, 8, 11}, ink));
        // The strokes cross at (7, 8), which counts once: 5 + 5 - 1 = 9 for the plus. The minus
        // has only its 5, one of which is the single pixel found in the column above.
        EXPECT_EQ(state == XPSTATE_GLYPHCLOSED ? 9 : 5, Count(dc, r, ink));
        // The box's inside is left alone.
        EXPECT_EQ(back, At(dc, 5, 6));
    }
    CMemoryDC dc(20, 20);
    Fill(dc, {0, 0, 20, 20}, kWhite);
    const RECT r = {2, 2, 18, 18};
    part.DrawBackground(dc, 1, 1, &r, nullptr);
    // Checked before the border is drawn, because the same bitmap is used for both and must still
    // be blank here.
    EXPECT_EQ(400, Count(dc, {0, 0, 20, 20}, kWhite));
    part.DrawBackground(dc, XPPART_TREEBORDER, 1, &r, nullptr);
    EXPECT_EQ(Sys(COLOR_3DSHADOW), At(dc, 2, 2));
    EXPECT_EQ(Sys(COLOR_3DFACE), At(dc, 10, 10));
}
