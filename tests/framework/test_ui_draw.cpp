// The shared drawing routines, read back pixel by pixel: tool buttons in the classic and the visual-
// style look (through the theme record's own entry point), patterned frames, fills and bands, fitted
// text, the logo mark of the private font, the opening animation's window and the placement of a new
// window over its owner.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "framework/skin.h"
#include "framework/ui_draw.h"
#include "framework/xptheme.h"
#include "memory_dc.h"
#include "nkkernel.h"
#include "skin_fixture.h"

using skintest::At;
using skintest::Count;
using skintest::Fill;

namespace {

// The canvas colour of most tests here: a pixel that still has it counts as not painted.
const COLORREF kWhite = RGB(255, 255, 255);

// The theme record and the skin's hot-frame switch for one test, restored afterwards.
class UiDraw : public testing::Test {
protected:
    void SetUp() override
    {
        // The drawing routines read these globals, so they are saved by plain copy and put back in
        // TearDown. Handles inside the record are neither duplicated nor closed by that.
        savedTheme = g_XPTheme;
        savedHotButtons = g_Skin.frameHotButtons;
        // A zeroed record means no visual styles, so a test gets the classic look unless it calls
        // UseFakeStyles or puts a real record in place.
        memset(&g_XPTheme, 0, sizeof(g_XPTheme));
        g_Skin.frameHotButtons = 1;
    }
    void TearDown() override
    {
        g_XPTheme = savedTheme;
        g_Skin.frameHotButtons = savedHotButtons;
    }
    tXPTHEME savedTheme;
    int32_t savedHotButtons;
};

// What a fake visual-style library was asked to draw.
struct tTHEMECALL {
    void* handle;
    int part, state;
    RECT rect;
};
std::vector<tTHEMECALL> s_ThemeCalls;

// Called through an untyped entry of the theme record, so the signature and the calling convention
// must match DrawThemeBackground exactly; the compiler cannot check it.
HRESULT WINAPI RecordBackground(void* theme, HDC, int part, int state, const RECT* rect, const RECT*)
{
    // The rectangle is copied because the pointer belongs to the caller and need not be valid
    // after the call.
    s_ThemeCalls.push_back({theme, part, state, *rect});
    return S_OK;
}

// Switches visual styles on with RecordBackground as the drawing entry. The handle is recorded but
// not followed, so any number will do; null stands for a theme without a toolbar class.
void UseFakeStyles(void* toolbarHandle)
{
    g_XPTheme.active = 1;
    g_XPTheme.handles[XPTHEME_TOOLBAR] = toolbarHandle;
    g_XPTheme.entry[XPTHEMEFN_DRAWTHEMEBACKGROUND] = reinterpret_cast<void*>(RecordBackground);
    s_ThemeCalls.clear();
}

// A 16-pixel list of one glyph: a 4 x 4 square of a colour at (6, 6), the rest transparent.
HIMAGELIST SquareList(COLORREF colour)
{
    // The rectangle's right and bottom are exclusive, so the square covers pixels 6 to 9 both
    // ways. The caller owns the list and has to destroy it.
    return skintest::OneImageList(16, ILC_COLOR24 | ILC_MASK, {6, 6, 10, 10}, colour);
}

// The bounding box of the pixels that differ from a colour.
RECT InkBox(HDC dc, const RECT& area, COLORREF background)
{
    // Starts inside out, so the first differing pixel sets all four sides: a single one at (30,
    // 10) gives {30, 10, 31, 11}. If no pixel differs the box stays inside out and its width is
    // negative or zero.
    RECT box = {area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (At(dc, x, y) != background) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

} // namespace

TEST_F(UiDraw, TheVisualStyleStateFollowsTheButtonFlags)
{
    // The columns are the button's flags, the skin's hot-frame switch and the expected state. A
    // disabled button ignores hot and pressed: {0, 1, 1, 0} gives 4, and checked turns that into
    // 3, the same state as pressed.
    struct tCASE {
        BOOL enabled, hot, pressed, checked;
        int frameHot, state;
    } cases[] = {
        {1, 0, 1, 0, 1, 3}, {1, 1, 1, 1, 1, 3},  // pressed wins
        {1, 1, 0, 1, 1, 6}, {1, 1, 0, 1, 0, 5},  // hot and checked; without hot frames only checked
        {1, 0, 0, 1, 1, 5},
        {1, 1, 0, 0, 1, 2}, {1, 1, 0, 0, 0, 1},  // hot; without hot frames normal
        {1, 0, 0, 0, 1, 1},
        {0, 1, 1, 1, 1, 3}, {0, 0, 0, 1, 1, 3},  // disabled and checked: pressed
        {0, 1, 1, 0, 1, 4}, {0, 0, 0, 0, 1, 4},
    };
    UseFakeStyles(reinterpret_cast<void*>(0x1234));
    for (const tCASE& c : cases) {
        g_Skin.frameHotButtons = c.frameHot;
        EXPECT_EQ(c.state, Ui_ThemedButtonState(c.enabled, c.hot, c.pressed, c.checked));
        // The list is shared by the cases, so it is emptied for each; otherwise the count of one
        // call below would fail from the second case on.
        s_ThemeCalls.clear();
        CMemoryDC dc(20, 20);
        const RECT r = {2, 3, 18, 19};
        // The state is checked twice, once from the function itself and once as it reaches the
        // theme's entry, so the frame cannot use another rule than Ui_ThemedButtonState.
        Ui_DrawButtonFrame(dc, &r, c.enabled, c.hot, c.pressed, c.checked);
        ASSERT_EQ(1u, s_ThemeCalls.size());
        EXPECT_EQ(reinterpret_cast<void*>(0x1234), s_ThemeCalls[0].handle);
        EXPECT_EQ(1, s_ThemeCalls[0].part);
        EXPECT_EQ(c.state, s_ThemeCalls[0].state);
        EXPECT_TRUE(EqualRect(&r, &s_ThemeCalls[0].rect));
    }
}

TEST_F(UiDraw, ClassicFramesAreEdgesOfTheButtonState)
{
    const COLORREF face = GetSysColor(COLOR_3DFACE) & 0xFFFFFF, light = GetSysColor(COLOR_3DHILIGHT) & 0xFFFFFF,
                   shadow = GetSysColor(COLOR_3DSHADOW) & 0xFFFFFF;
    // Each case is judged by three pixels: the top left corner, the bottom right corner and the
    // middle, which tells a filled button from a bare edge.
    struct tCASE {
        const char* what;
        BOOL hot, pressed, checked;
        int frameHot;
        COLORREF topLeft, bottomRight, middle;
    } cases[] = {
        {"pressed: sunken, filled", 0, 1, 0, 1, shadow, light, face},
        {"checked: sunken, the middle left alone", 0, 0, 1, 1, shadow, light, kWhite},
        {"hot: raised inner, filled", 1, 0, 0, 1, light, shadow, face},
        {"hot without hot frames: nothing", 1, 0, 0, 0, kWhite, kWhite, kWhite},
        {"normal: nothing", 0, 0, 0, 1, kWhite, kWhite, kWhite},
    };
    // Visual styles on but the theme has no toolbar class: classic too.
    UseFakeStyles(nullptr);
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        g_Skin.frameHotButtons = c.frameHot;
        CMemoryDC dc(20, 20);
        Fill(dc, {0, 0, 20, 20}, kWhite);
        // Right and bottom are exclusive, so the frame's corners are the pixels (2, 2) and (17,
        // 17), and (1, 1) lies just outside and has to stay white.
        const RECT r = {2, 2, 18, 18};
        Ui_DrawButtonFrame(dc, &r, 1, c.hot, c.pressed, c.checked);
        EXPECT_EQ(c.topLeft, At(dc, 2, 2));
        EXPECT_EQ(c.bottomRight, At(dc, 17, 17));
        EXPECT_EQ(c.middle, At(dc, 10, 10));
        EXPECT_EQ(kWhite, At(dc, 1, 1));
    }
    // The recording entry was in place all the time, so an empty list shows that without a toolbar
    // handle the theme is not called at all.
    EXPECT_TRUE(s_ThemeCalls.empty());
}

TEST_F(UiDraw, ClassicButtonsDrawTheirGlyphFromTheListOfTheirState)
{
    const COLORREF red = RGB(200, 0, 0), blue = RGB(0, 0, 200), green = RGB(0, 160, 0);
    // One colour for each list, so the colour found on the canvas tells which list the glyph came
    // from.
    HIMAGELIST normal = SquareList(red), hot = SquareList(blue), disabled = SquareList(green);
    struct tCASE {
        const char* what;
        BOOL enabled, isHot, pressed;
        HIMAGELIST disabledList;
        COLORREF colour;
        int shift;
    } cases[] = {
        {"normal", 1, 0, 0, disabled, red, 0},
        {"hot: the hot list", 1, 1, 0, disabled, blue, 0},
        {"pressed: the hot list, a pixel down and right", 1, 0, 1, disabled, blue, 1},
        {"disabled: the disabled list, not moved", 0, 0, 1, disabled, green, 0},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryDC dc(40, 40);
        Fill(dc, {0, 0, 40, 40}, kWhite);
        const RECT r = {4, 4, 36, 36};
        Ui_DrawButton(dc, &r, 2, 3, 0, normal, hot, c.disabledList, c.enabled, c.isHot, c.pressed, 0, 0);
        // The square sits at rect + offset + (6, 6) + shift.
        const int x = 4 + 2 + 6 + c.shift, y = 4 + 3 + 6 + c.shift;
        // Two opposite corners of the 4 x 4 square are in the colour and the pixels diagonally
        // beyond them are not, which pins the glyph to the pixel.
        EXPECT_EQ(c.colour, At(dc, x, y));
        EXPECT_EQ(c.colour, At(dc, x + 3, y + 3));
        EXPECT_NE(c.colour, At(dc, x - 1, y - 1));
        EXPECT_NE(c.colour, At(dc, x + 4, y + 4));
    }
    // Disabled without a disabled list: the glyph's shape embossed in highlight and shadow.
    CMemoryDC dc(40, 40);
    // Yellow, because the highlight is white on many systems and would not show on a white canvas.
    Fill(dc, {0, 0, 40, 40}, RGB(255, 255, 0));
    const RECT r = {4, 4, 36, 36};
    Ui_DrawButton(dc, &r, 2, 3, 0, normal, hot, nullptr, 0, 0, 0, 0, 0);
    const int x = 4 + 2 + 6, y = 4 + 3 + 6;
    // The shadow copy covers the glyph's own place, (12, 13) to (15, 16). The highlight copy lies
    // one pixel further down and right, so it alone reaches (16, 17).
    EXPECT_EQ(GetSysColor(COLOR_3DSHADOW) & 0xFFFFFF, At(dc, x, y));
    EXPECT_EQ(GetSysColor(COLOR_3DSHADOW) & 0xFFFFFF, At(dc, x + 3, y + 3));
    EXPECT_EQ(GetSysColor(COLOR_3DHILIGHT) & 0xFFFFFF, At(dc, x + 4, y + 4));
    // No red at all: the coloured glyph itself may not be drawn, just its shape.
    EXPECT_EQ(0, Count(dc, {0, 0, 40, 40}, red));
    // The lists were made by this test and the button merely draws from them, so they are released
    // here.
    ImageList_Destroy(normal);
    ImageList_Destroy(hot);
    ImageList_Destroy(disabled);
}

TEST_F(UiDraw, ACheckedClassicButtonIsAHalftoneInsideAFaceFrame)
{
    const COLORREF face = GetSysColor(COLOR_3DFACE) & 0xFFFFFF, light = GetSysColor(COLOR_3DHILIGHT) & 0xFFFFFF;
    CMemoryDC dc(30, 30);
    Fill(dc, {0, 0, 30, 30}, kWhite);
    const RECT r = {5, 5, 25, 25};
    // Without image lists there is no glyph, so each pixel inside the rectangle belongs to the
    // button's face.
    Ui_DrawButton(dc, &r, 0, 0, 0, nullptr, nullptr, nullptr, 1, 0, 0, 1, 0);
    // The ring one pixel inside is face; inside it the pattern alternates highlight and face.
    EXPECT_EQ(face, At(dc, 6, 10));
    EXPECT_EQ(face, At(dc, 23, 10));
    int lights = 0, faces = 0;
    for (int y = 8; y < 22; ++y)
        for (int x = 8; x < 22; ++x) {
            lights += At(dc, x, y) == light;
            faces += At(dc, x, y) == face;
            // Neighbours in a row must differ, which a plain mix with the right totals would not
            // ensure.
            EXPECT_NE(At(dc, x, y), At(dc, x + 1, y)) << x << "," << y;
        }
    EXPECT_EQ(14 * 14, lights + faces);
    // Each row of 14 alternating pixels holds 7 of either colour, so the totals are equal, 98
    // each.
    EXPECT_EQ(lights, faces);
}

TEST_F(UiDraw, ThemedButtonsDrawTheirFaceThroughTheTheme)
{
    HIMAGELIST normal = SquareList(RGB(200, 0, 0)), hot = SquareList(RGB(0, 0, 200));
    // The fake entry records and paints nothing, so whatever turns up on the canvas was painted by
    // Ui_DrawButton itself.
    UseFakeStyles(reinterpret_cast<void*>(0x77));
    CMemoryDC dc(40, 40);
    Fill(dc, {0, 0, 40, 40}, kWhite);
    const RECT r = {4, 4, 36, 36};
    Ui_DrawButton(dc, &r, 2, 3, 0, normal, hot, nullptr, 1, 0, 0, 1, 0);
    ASSERT_EQ(1u, s_ThemeCalls.size());
    // Checked, neither hot nor pressed: state 5, as in the table of states above.
    EXPECT_EQ(5, s_ThemeCalls[0].state);
    // No classic halftone under the face; the hot glyph a pixel down and right.
    EXPECT_EQ(kWhite, At(dc, 8, 8));
    EXPECT_EQ(RGB(0, 0, 200), At(dc, 4 + 2 + 6 + 1, 4 + 3 + 6 + 1));
    ImageList_Destroy(normal);
    ImageList_Destroy(hot);
}

TEST_F(UiDraw, TheSystemsVisualStylesDrawTheSameFaceAsAskedDirectly)
{
    tXPTHEME theme = {};
    theme.enable = 1;
    ASSERT_EQ(0, XPTheme_Initialize(&theme, 0, 0));
    if (!theme.active || !theme.handles[XPTHEME_TOOLBAR]) {
        // GTEST_SKIP leaves the function, so the theme has to be released before it.
        XPTheme_Cleanup(&theme);
        GTEST_SKIP() << "the system has no visual styles in use here";
    }
    // A plain copy: the global and the local record share the same handles, and the local one
    // remains the one that is cleaned up.
    g_XPTheme = theme;
    auto draw = reinterpret_cast<PFNXPDRAWTHEMEBACKGROUND>(theme.entry[XPTHEMEFN_DRAWTHEMEBACKGROUND]);
    for (int state : {XPSTATE_HOT, XPSTATE_PRESSED, XPSTATE_CHECKED}) {
        CMemoryDC ours(24, 24), direct(24, 24);
        Fill(ours, {0, 0, 24, 24}, kWhite);
        // Both canvases start out alike because a theme part may be partly transparent and let the
        // background through.
        Fill(direct, {0, 0, 24, 24}, kWhite);
        const RECT r = {2, 2, 22, 22};
        Ui_DrawButtonFrame(ours, &r, 1, state == XPSTATE_HOT, state == XPSTATE_PRESSED, state == XPSTATE_CHECKED);
        draw(theme.handles[XPTHEME_TOOLBAR], direct, 1, state, &r, nullptr);
        // The whole canvas is compared, with the two pixels around the button, so painting outside
        // the rectangle shows as well.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                ASSERT_EQ(At(direct, x, y), At(ours, x, y)) << state << " at " << x << "," << y;
    }
    // The global is emptied before the handles are closed, so that no drawing can reach a closed
    // theme. TearDown then puts the saved record back.
    memset(&g_XPTheme, 0, sizeof(g_XPTheme));
    XPTheme_Cleanup(&theme);
}

TEST_F(UiDraw, PatFramesAreFourBandsOrTheWholeRectangle)
{
    // The first rectangle is 20 x 12 with sides of 3 and 2, which leaves a hole of 14 x 8. The
    // other two are exactly twice a side, 6 wide and 4 high: no hole is left, and the whole
    // rectangle is filled.
    struct tCASE {
        const char* what;
        RECT rect;
        int sideWidth, sideHeight;
        bool framed;
    } cases[] = {
        {"a frame", {2, 2, 22, 14}, 3, 2, true},
        {"too narrow: filled", {2, 2, 8, 14}, 3, 2, false},
        {"too low: filled", {2, 2, 22, 6}, 3, 2, false},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryDC dc(30, 20);
        Fill(dc, {0, 0, 30, 20}, kWhite);
        Ui_PatFrame(dc, &c.rect, c.sideWidth, c.sideHeight, BLACKNESS);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                // PtInRect leaves out the right and bottom edge, just as the painting has to, so
                // both are compared by the same rule.
                const POINT p = {x, y};
                const bool inside = PtInRect(&c.rect, p);
                const RECT hole = {c.rect.left + c.sideWidth, c.rect.top + c.sideHeight, c.rect.right - c.sideWidth,
                                   c.rect.bottom - c.sideHeight};
                const bool painted = inside && !(c.framed && PtInRect(&hole, p));
                ASSERT_EQ(painted ? RGB(0, 0, 0) : kWhite, At(dc, x, y)) << x << "," << y;
            }
    }
    // Inverting twice leaves the picture as it was (ghost frames are drawn this way).
    CMemoryDC dc(30, 20);
    Fill(dc, {0, 0, 30, 20}, RGB(10, 200, 30));
    const RECT r = {1, 1, 29, 19};
    Ui_PatFrame(dc, &r, 2, 2, DSTINVERT);
    // A corner belongs to a horizontal and a vertical side. If two bands both covered it, it would
    // be inverted twice in one call and look untouched, so the bands may not overlap.
    EXPECT_NE(RGB(10, 200, 30), At(dc, 1, 1));
    Ui_PatFrame(dc, &r, 2, 2, DSTINVERT);
    EXPECT_EQ(30 * 20, Count(dc, {0, 0, 30, 20}, RGB(10, 200, 30)));
}

TEST_F(UiDraw, FillOutsideLeavesTheInnerRectangleAlone)
{
    CMemoryDC dc(30, 20);
    Fill(dc, {0, 0, 30, 20}, kWhite);
    // Ui_FillOutside takes no colour of its own: it fills with the background colour the DC has,
    // and leaves that setting as it is.
    SetBkColor(dc, RGB(0, 0, 255));
    const RECT outer = {2, 2, 28, 18}, inner = {6, 5, 20, 12};
    Ui_FillOutside(dc, &outer, &inner);
    // The outer rectangle has 416 pixels and the inner one 98, so 318 are filled. The next check
    // makes sure that the 98 are the right ones.
    EXPECT_EQ((26 * 16) - (14 * 7), Count(dc, {0, 0, 30, 20}, RGB(0, 0, 255)));
    EXPECT_EQ(14 * 7, Count(dc, inner, kWhite));
    // An inner rectangle reaching past the outer one on the left: no strip there.
    Fill(dc, {0, 0, 30, 20}, kWhite);
    // The left strip would run from x = 2 to x = 0. It has to be dropped, not painted with its
    // sides swapped, so (2, 8) stays white.
    const RECT wide = {0, 5, 20, 12};
    Ui_FillOutside(dc, &outer, &wide);
    EXPECT_EQ(kWhite, At(dc, 2, 8));
    EXPECT_EQ(RGB(0, 0, 255), At(dc, 25, 8));
    EXPECT_EQ(RGB(0, 0, 255), GetBkColor(dc));
}

TEST_F(UiDraw, FrameBandsRunAlongTheEdgesAndPutTheColourBack)
{
    struct tCASE {
        const char* what;
        RECT rect;
        int thickness;
        // The number of pixels in the band's colour. 10 x 10 with a band of 2 leaves a 6 x 6 hole:
        // 100 - 36 = 64. At a height of 3 the top band takes two rows and the bottom one the row
        // that remains, 30 in all.
        int painted;
    } cases[] = {
        {"a band", {0, 0, 10, 10}, 2, 100 - 36},
        {"lower than twice the band: top and bottom", {0, 0, 10, 3}, 2, 30},
        {"as low as the band: the top only", {0, 0, 10, 2}, 2, 20},
        {"thicker than wide: no right band", {0, 0, 2, 10}, 2, 20},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryDC dc(12, 12);
        Fill(dc, {0, 0, 12, 12}, kWhite);
        // A colour found nowhere else in the test, so the check below can tell that it was put
        // back.
        SetBkColor(dc, RGB(1, 2, 3));
        Ui_FillFrameBand(dc, &c.rect, c.thickness, RGB(255, 0, 0));
        EXPECT_EQ(c.painted, Count(dc, {0, 0, 12, 12}, RGB(255, 0, 0)));
        EXPECT_EQ(RGB(1, 2, 3), GetBkColor(dc));
    }
}

TEST_F(UiDraw, FittedTextIsCentredAndFallsBackToTheSmallerFont)
{
    CMemoryDC dc(200, 40);
    Fill(dc, {0, 0, 200, 40}, kWhite);
    SetBkColor(dc, RGB(255, 255, 0));
    SetTextColor(dc, RGB(0, 0, 0));
    const RECT r = {20, 5, 180, 35};
    Ui_DrawFittedText(dc, L"Mix", &r);
    // Opaque over the whole rectangle, nothing outside it.
    EXPECT_EQ(0, Count(dc, r, kWhite));
    // White is left just outside the rectangle: 8000 - 4800 = 3200 pixels.
    EXPECT_EQ(200 * 40 - 160 * 30, Count(dc, {0, 0, 200, 40}, kWhite));
    const RECT ink = InkBox(dc, r, RGB(255, 255, 0));
    // The middle of {20, 5, 180, 35} is (100, 20). The ink may be off by a little, because a glyph
    // does not fill its cell evenly, and by more vertically, where room for descenders is part of
    // the line.
    EXPECT_LE(std::abs((ink.left + ink.right) / 2 - 100), 2);
    EXPECT_LE(std::abs((ink.top + ink.bottom) / 2 - 20), 4);
    EXPECT_EQ(static_cast<UINT>(TA_TOP | TA_LEFT), GetTextAlign(dc));

    // A text wider than the rectangle in the caption font is drawn in the status font (the two may
    // be of one size on a system).
    const wchar_t* text = L"Surround Master Bus";
    HDC screen = GetDC(nullptr);
    SIZE caption = {}, status = {};
    // The text is measured in both fonts on a screen DC. The old font is selected back before the
    // DC is released, and the two fonts are not deleted here because the test did not create them.
    HGDIOBJ old = SelectObject(screen, NkGetUIFont(104));
    GetTextExtentPoint32W(screen, text, static_cast<int>(wcslen(text)), &caption);
    SelectObject(screen, NkGetUIFont(110));
    GetTextExtentPoint32W(screen, text, static_cast<int>(wcslen(text)), &status);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    // One pixel narrower than the text in the caption font, so that font cannot fit.
    const RECT narrow = {0, 0, caption.cx - 1, 40};
    CMemoryDC small(200, 40);
    Fill(small, {0, 0, 200, 40}, kWhite);
    SetBkColor(small, kWhite);
    SetTextColor(small, RGB(0, 0, 0));
    Ui_DrawFittedText(small, text, &narrow);
    const RECT drawn = InkBox(small, narrow, kWhite);
    EXPECT_LE(drawn.right - drawn.left, status.cx + 1);
}

TEST_F(UiDraw, TheLogoMarkNeedsItsPrivateFontAndThirtyTwoPixels)
{
    struct tCASE {
        const char* what;
        RECT rect;
        bool drawn;
    };
    const COLORREF face = GetSysColor(COLOR_3DFACE) & 0xFFFFFF;
    auto draw = [&](const tCASE& c) {
        SCOPED_TRACE(c.what);
        const int w = 240, h = 160;
        CMemoryDC dc(w, h);
        Fill(dc, {0, 0, w, h}, kWhite);
        // Unusual settings on purpose: a colour and an alignment that a fresh DC does not have
        // show below whether they were put back.
        const COLORREF text = SetTextColor(dc, RGB(1, 2, 3));
        const UINT align = SetTextAlign(dc, TA_RIGHT);
        EXPECT_EQ(c.drawn ? 1 : 0, Ui_DrawLogoMark(dc, &c.rect));
        // White pixels outside the rectangle are all the white ones less those inside. For {20,
        // 20, 220, 60} that has to be 38400 - 8000 = 30400, so nothing was painted beyond the
        // area.
        EXPECT_EQ(w * h - (c.rect.right - c.rect.left) * (c.rect.bottom - c.rect.top),
                  Count(dc, {0, 0, w, h}, kWhite) - Count(dc, c.rect, kWhite));
        EXPECT_EQ(c.drawn, Count(dc, c.rect, RGB(0x80, 0x80, 0x80)) > 0);
        EXPECT_EQ(c.drawn, Count(dc, c.rect, face) > 0);
        // What the DC had is put back.
        EXPECT_EQ(RGB(1, 2, 3), GetTextColor(dc));
        EXPECT_EQ(static_cast<UINT>(TA_RIGHT), GetTextAlign(dc));
        SetTextColor(dc, text);
        SetTextAlign(dc, align);
    };
    // Without the private font there is no mark. (Heights not used below: a system may keep a face
    // it chose for a font of the same description.)
    for (const tCASE& c : {tCASE{"not installed", {20, 20, 220, 60}, false},
                           tCASE{"not installed, tall", {10, 10, 230, 75}, false}})
        draw(c);
    skintest::SkinResources resources;
    skintest::ForgetChosenFonts();
    // The two cases above have to run before this point: at 40 and 65 pixels high they would be
    // drawn once the private font is installed.
    Fonts_Install();
    // The limit is tested from both sides: 51 - 20 = 31 is too low, 52 - 20 = 32 is enough. An
    // area without width gives nothing, however tall it is.
    const tCASE cases[] = {
        {"31 pixels high: nothing", {20, 20, 220, 51}, false},
        {"32 pixels high", {20, 20, 220, 52}, true},
        {"a tall area", {10, 10, 230, 150}, true},
        {"no width", {50, 10, 50, 150}, false},
    };
    for (const tCASE& c : cases)
        draw(c);
    Fonts_Uninstall();
}

TEST_F(UiDraw, TheOpeningAnimationCarriesItsCaptionInOneHiddenWindow)
{
    HWND target = CreateWindowExW(0, L"Static", L"target", WS_POPUP | WS_VISIBLE, 300, 200, 200, 150, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, target);
    const RECT button = {10, 10, 30, 30};
    Ui_AnimateOpen(target, L"Video FX", &button);
    // The window outlives the animation, so it can be examined after the call has returned.
    HWND tip = Ui_GetAnimTipWindow();
    ASSERT_NE(nullptr, tip);
    wchar_t cls[32] = {}, text[32] = {};
    GetClassNameW(tip, cls, 32);
    GetWindowTextW(tip, text, 32);
    EXPECT_STREQ(L"Static", cls);
    EXPECT_STREQ(L"Video FX", text);
    const LONG style = GetWindowLongW(tip, GWL_STYLE);
    // WS_VISIBLE is part of the mask but not of the expected value, so this line also checks that
    // the window is hidden.
    EXPECT_EQ(static_cast<LONG>(WS_POPUP | WS_CAPTION | WS_SYSMENU),
              style & static_cast<LONG>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
    // Windows destroys an owned window along with its owner. This one has none, so it does not go
    // away with the target and needs Ui_DestroyAnimTip.
    EXPECT_EQ(nullptr, GetWindow(tip, GW_OWNER));
    Ui_AnimateOpen(target, L"Mixer", &button);
    // The second animation reuses the window and changes its text, so there is one to destroy, not
    // two.
    EXPECT_EQ(tip, Ui_GetAnimTipWindow());
    GetWindowTextW(tip, text, 32);
    EXPECT_STREQ(L"Mixer", text);
    Ui_DestroyAnimTip();
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_EQ(nullptr, Ui_GetAnimTipWindow());
    DestroyWindow(target);
}

TEST_F(UiDraw, NewWindowsArePlacedOverTheirOwnerAndOnTheDesktop)
{
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT out;
    const RECT owner = {100, 100, 700, 500};
    Rect_PlaceOnDesktop(&out, &owner, 200, 100);
    // Centred across, 100 + 200 = 300. Downwards one third of the spare height goes above the
    // window: 100 + 300 / 3 = 200.
    EXPECT_EQ(100 + (600 - 200) / 2, out.left);
    EXPECT_EQ(100 + (400 - 100) / 3, out.top);
    EXPECT_EQ(200, out.right - out.left);
    EXPECT_EQ(100, out.bottom - out.top);
    // An owner hanging off the screen's right: the window comes back onto the desktop.
    const RECT off = {work.right - 50, 200, work.right + 550, 600};
    Rect_PlaceOnDesktop(&out, &off, 200, 100);
    EXPECT_LE(out.right, work.right);
    EXPECT_GE(out.left, work.left);
    // The window is moved back, not cut: its width stays 200.
    EXPECT_EQ(200, out.right - out.left);
}
