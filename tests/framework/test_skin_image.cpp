// Skin image processing and drawing against the arithmetic they state: palette ramps and colour
// blends, the pixel operations of the glyph lists, glyph strips cut into lists, the track colour
// swatches, stretched and tiled backgrounds, edges over the skin, three-slice copies and silks; and a
// header that lies about its size is refused.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <vector>

#include "framework/skin.h"
#include "framework/skin_internal.h"
#include "memory_dc.h"
#include "nkdib.h"
#include "nkvideo.h"
#include "skin_fixture.h"

using skintest::At;
using skintest::Count;
using skintest::Fill;
using skintest::MakeDib;
using skintest::tDIB;

namespace {

// Builds small packed DIBs in memory, runs them through the skin code and compares palettes, image
// lists or drawn pixels with values worked out here. Expected colours come from the current system
// colours through Sys, Ramp, OnFace and Opaque, so no colour scheme is assumed. The fixture makes
// its preferences active before a test, then withdraws them and frees its skin record afterwards.
// Images handed over with Give are copies: those kept in a local record are released with
// Skin_FreeImage, and image lists are destroyed separately.
const COLORREF kWhite = RGB(255, 255, 255);

COLORREF Sys(int index)
{
    return GetSysColor(index) & 0xFFFFFF;
}

// The ramp of one channel as the colourising states it, computed apart from the code under test.
int Ramp(int level, int a, int b, int e, int f)
{
    // The ramp runs through four anchors: 0 gives 0, e gives a, f gives b and 255 gives 255. With
    // a = 160, b = 240, e = 128 and f = 192, level 64 gives 64 * 160 / 129 = 79 and level 160
    // gives 160 + 32 * 80 / 65 = 199.
    const int index[4] = {0, e, f, 255}, value[4] = {0, a, b, 255};
    for (int i = 0; i < 3; ++i) {
        if (level == index[i])
            return value[i];
        // The divisor is one more than the distance between the anchors, so the last level before
        // an anchor stays short of a plain interpolation.
        if (level > index[i] && level < index[i + 1])
            return value[i] + static_cast<int>(static_cast<double>(level - index[i]) * (value[i + 1] - value[i]) /
                                               (index[i + 1] - index[i] + 1));
    }
    // Level 255 ends up here: the loop uses the last anchor only as an upper end and never
    // compares the level with it.
    return 255;
}

uint32_t Bgra(int r, int g, int b, int a)
{
    // Blue is the lowest byte, as in a 32-bit DIB pixel and the reverse of a COLORREF: Bgra(1, 2,
    // 3, 4) is 0x04010203.
    return static_cast<uint32_t>(b) | (g << 8) | (r << 16) | (static_cast<uint32_t>(a) << 24);
}

// The skin record of a test, freed afterwards, with the preferences set for the glyph work.
struct SkinImage : testing::Test {
    tSKIN skin = {};
    void SetUp() override
    {
        skin.prefs = skintest::DefaultPrefs();
        Skin_SetActivePrefs(&skin.prefs);
    }
    void TearDown() override
    {
        // The active preferences lie inside the record, so they are withdrawn before it is freed
        // and before the fixture goes.
        Skin_SetActivePrefs(nullptr);
        Skin_Free(&skin);
    }
};

// An image of the record whose DIB is a copy in a global block (as decoded files are).
void Give(tSKINIMAGE* image, tDIB& d, uint32_t flags)
{
    // The record gets a copy of its own, so the test may go on using or changing d and still has
    // to free the image.
    image->dib = Skin_CopyDib(d.header());
    ASSERT_NE(nullptr, image->dib);
    image->flags = flags | SKINIMG_GLOBAL;
}

// A 32-bit strip whose pixels f gives (visual rows, 0 at the top).
tDIB Strip32(int width, int height, uint32_t (*f)(int x, int y))
{
    // f is a plain function pointer, so only lambdas without captures can be passed. The positive
    // height makes the strip bottom-up, and pixel32 hides that.
    tDIB d = MakeDib(width, height, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d.pixel32(x, y) = f(x, y);
    return d;
}

COLORREF OnFace(COLORREF c, int alpha)
{
    const COLORREF face = Sys(COLOR_3DFACE);
    // Even alpha 255 does not reach the pixel's own colour because the divisor is 256: 30 over a
    // face of 240 gives 240 - 210 * 255 / 256 = 31.
    auto ch = [alpha](int p, int f) { return f + (p - f) * alpha / 256; };
    return RGB(ch(GetRValue(c), GetRValue(face)), ch(GetGValue(c), GetGValue(face)), ch(GetBValue(c), GetBValue(face)));
}

// An opaque glyph pixel as a list that is not masked shows it: kept with its alpha where image lists
// blend it, else blended over the face.
COLORREF Opaque(COLORREF c)
{
    return NkOSVersionOK(6) ? c : OnFace(c, 255);
}

} // namespace

TEST_F(SkinImage, PalettesFollowTheSystemColoursThroughRamps)
{
    const COLORREF a = Sys(COLOR_3DSHADOW), b = Sys(COLOR_3DFACE);
    // Both kinds are expected to use the same anchors, with the shadow colour at 128 and the face
    // colour at 192.
    for (int kind : {1, 2}) {
        tDIB d = skintest::GreyRamp8(16, 16, [](int x, int y) { return y * 16 + x; });
        // The fields are in the order blue, green, red. The last argument of the call below is
        // what protects this entry.
        d.colours()[7] = {255, 0, 255, 0};   // magenta
        void* saved = nullptr;
        Skin_ColorizePalette(d.header(), &saved, kind, true);
        ASSERT_NE(nullptr, saved);
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD q = d.colours()[i];
            if (i == 7) {
                EXPECT_EQ(255, q.rgbBlue);
                EXPECT_EQ(0, q.rgbGreen);
                EXPECT_EQ(255, q.rgbRed);
                continue;
            }
            EXPECT_EQ(Ramp(i, GetRValue(a), GetRValue(b), 128, 192), q.rgbRed) << i;
            EXPECT_EQ(Ramp(i, GetGValue(a), GetGValue(b), 128, 192), q.rgbGreen) << i;
            EXPECT_EQ(Ramp(i, GetBValue(a), GetBValue(b), 128, 192), q.rgbBlue) << i;
        }
        // The call allocated the saved table, and it is the caller's to free.
        free(saved);
    }
    // Without protection the magenta entry is recoloured by its grey level (255 + 0 + 255) / 3.
    tDIB d = skintest::GreyRamp8(4, 4, [](int, int) { return 0; });
    d.colours()[0] = {255, 0, 255, 0};
    void* saved = nullptr;
    Skin_ColorizePalette(d.header(), &saved, 1, false);
    // 170 lies between the anchors 128 and 192, so the entry ends up 42 / 65 of the way from the
    // shadow to the face colour.
    EXPECT_EQ(Ramp(170, GetRValue(a), GetRValue(b), 128, 192), d.colours()[0].rgbRed);
    free(saved);
}

TEST_F(SkinImage, SelectedHeaderPalettesRampThroughTheHighlightMix)
{
    // The anchors as stated: the shadow and highlight average, scaled to the shadow's grey level.
    const COLORREF s = Sys(COLOR_3DSHADOW), h = Sys(COLOR_HIGHLIGHT);
    int m[3] = {(GetRValue(s) + GetRValue(h)) / 2, (GetGValue(s) + GetGValue(h)) / 2, (GetBValue(s) + GetBValue(h)) / 2};
    const int lumS = (GetRValue(s) + GetGValue(s) + GetBValue(s)) / 3, lumM = (m[0] + m[1] + m[2]) / 3;
    int a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        // Scaled only when the mix is more than 20 grey levels away from the shadow and not black,
        // which would divide by zero. With a shadow of 160 and a highlight of (0, 120, 215) the
        // mix is (80, 140, 187), grey 135; that is below 140, so it becomes (94, 165, 221).
        a[c] = (lumM < lumS - 20 || lumM > lumS + 20) && lumM > 0 ? std::min(255, m[c] * lumS / lumM) : m[c];
        // One and a half times the first anchor, held at 255: 170 gives exactly 255, and anything
        // above would pass it. The 94, 165 and 221 of the example give 141, 247 and 255.
        b[c] = a[c] > 170 ? 255 : a[c] * 3 / 2;
    }
    const int sc[3] = {GetRValue(s), GetGValue(s), GetBValue(s)};
    const bool nearShadow = std::abs(a[0] - sc[0]) <= 20 && std::abs(a[1] - sc[1]) <= 20 && std::abs(a[2] - sc[2]) <= 20;
    // When all three channels are within 20 of the shadow the anchors move, upwards for a light
    // shadow and downwards for a dark one. Otherwise they are the 128 and 192 of the other kinds.
    const int e = nearShadow ? (lumS > 127 ? 146 : 110) : 128, f = nearShadow ? (lumS > 127 ? 204 : 180) : 192;
    tDIB d = skintest::GreyRamp8(16, 16, [](int x, int y) { return y * 16 + x; });
    void* saved = nullptr;
    Skin_ColorizePalette(d.header(), &saved, 3, false);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(Ramp(i, a[0], b[0], e, f), d.colours()[i].rgbRed) << i;
        EXPECT_EQ(Ramp(i, a[2], b[2], e, f), d.colours()[i].rgbBlue) << i;
    }
    free(saved);
}

TEST_F(SkinImage, ColourisingTwiceGivesWhatOnceGives)
{
    tDIB d = skintest::GreyRamp8(8, 8, [](int x, int y) { return (x * 37 + y * 11) % 256; });
    // A table that is not grey, so an entry's grey level differs from its index: entry 0 is (0 +
    // 255 + 0) / 3 = 85.
    for (int i = 0; i < 256; ++i)
        d.colours()[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
    void* saved = nullptr;
    Skin_ColorizePalette(d.header(), &saved, 2, false);
    std::vector<RGBQUAD> once(d.colours(), d.colours() + 256);
    // The second call finds the saved table and has to start from it. Starting from the recoloured
    // entries would run them through the ramp twice.
    Skin_ColorizePalette(d.header(), &saved, 2, false);
    EXPECT_EQ(0, memcmp(once.data(), d.colours(), 256 * sizeof(RGBQUAD)));
    // The saved table is the one first loaded.
    EXPECT_EQ(255, static_cast<RGBQUAD*>(saved)[0].rgbGreen);
    free(saved);
    // Only palette images take part.
    tDIB deep = MakeDib(2, 2, 24);
    void* none = nullptr;
    // A 24-bit image has no table to save, so the pointer stays null and there is nothing to free.
    Skin_ColorizePalette(deep.header(), &none, 1, false);
    EXPECT_EQ(nullptr, none);
}

TEST_F(SkinImage, BlendedColoursMoveTowardTheirTarget)
{
    // A channel moves by (b - a) * amount / 256 with the fraction dropped: 0 toward 255 by 128
    // gives 127, and 255 toward 0 by 200 gives 255 - 199 = 56. With raise set, the amount may grow
    // for close colours but does not shrink for distant ones.
    struct tCASE {
        COLORREF a, b;
        int amount;
        bool raise;
        COLORREF expected;
    } cases[] = {
        {RGB(0, 0, 0), RGB(255, 255, 255), 128, false, RGB(127, 127, 127)},
        {RGB(200, 100, 0), RGB(0, 100, 200), 64, false, RGB(150, 100, 50)},
        {RGB(10, 20, 30), RGB(10, 20, 30), 90, true, RGB(10, 20, 30)},
        // Close colours: the amount grows to 255 x min(1, 80 / 6.1) + 0.5 = 255.
        {RGB(100, 100, 100), RGB(102, 102, 102), 10, true, RGB(101, 101, 101)},
        // Far colours keep the amount: 80 / 300.1 x 255 = 68 beats 64.
        {RGB(0, 0, 0), RGB(100, 100, 100), 64, true, RGB(26, 26, 26)},
        {RGB(255, 0, 0), RGB(0, 0, 255), 200, true, RGB(56, 0, 199)},
    };
    for (const tCASE& c : cases)
        EXPECT_EQ(c.expected, Skin_BlendColor(c.a, c.b, c.amount, c.raise));
}

TEST_F(SkinImage, BackgroundsWithoutImagesAreBrushesOfTheirColours)
{
    // Has to run before the table below is built, since it works out the selected header colour
    // that the third row reads.
    Skin_ColorizeAll(&skin);
    EXPECT_EQ(Skin_BlendColor(Sys(COLOR_3DFACE), Sys(COLOR_HIGHLIGHT), 64, true), skin.selectedHeaderColor);
    EXPECT_EQ(Skin_BlendColor(0xFFFFFF, Sys(COLOR_HIGHLIGHT), 90, false), skin.lightSelectionColor);
    struct {
        tSKINIMAGE* image;
        COLORREF colour;
    } cases[] = {{&skin.background, Sys(COLOR_3DFACE)},
                 {&skin.trackHeader, Sys(COLOR_3DFACE)},
                 {&skin.selectedTrackHeader, skin.selectedHeaderColor}};
    for (const auto& c : cases) {
        EXPECT_TRUE(c.image->flags & SKINIMG_BRUSH);
        ASSERT_NE(nullptr, c.image->gdiObject);
        CMemoryDC dc(10, 10);
        const RECT r = {1, 1, 9, 9};
        Skin_DrawBitmap(dc, &r, nullptr, c.image);
        // The rectangle is 8 x 8, so all 64 of its pixels must have the brush's colour.
        EXPECT_EQ(64, Count(dc, r, c.colour));
    }
    // With an image the brush flag goes and a bitmap is made.
    tDIB d = skintest::GreyRamp8(4, 4, [](int x, int) { return x * 60; });
    Give(&skin.background, d, SKINIMG_TILE | SKINIMG_COLORIZE);
    // Run again on the same record, it has to replace the brush by a bitmap; the palette image
    // asked to be colourised also gets its table saved.
    Skin_ColorizeAll(&skin);
    EXPECT_FALSE(skin.background.flags & SKINIMG_BRUSH);
    EXPECT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(skin.background.gdiObject));
    ASSERT_NE(nullptr, skin.background.savedPalette);
}

TEST_F(SkinImage, PixelOperationsOfTheGlyphLists)
{
    const COLORREF face = RGB(200, 100, 50);
    // A fully transparent pixel becomes plain magenta whatever its colour was, the colour that
    // stands for transparent.
    EXPECT_EQ(0xFF00FFu, Skin_PremultiplyOnFace(Bgra(1, 2, 3, 0), face));
    // face + (pixel - face) x alpha / 256, alpha 0.
    EXPECT_EQ(Bgra(200 + (0 - 200) * 128 / 256, 100 + (255 - 100) * 128 / 256, 50, 0),
              Skin_PremultiplyOnFace(Bgra(0, 255, 50, 128), face));
    // At alpha 255 the result is (11, 21, 31) and not (10, 20, 30), since 255 / 256 falls just
    // short of the whole way.
    EXPECT_EQ(Bgra(200 + (10 - 200) * 255 / 256, 100 + (20 - 100) * 255 / 256, 50 + (30 - 50) * 255 / 256, 0),
              Skin_PremultiplyOnFace(Bgra(10, 20, 30, 255), face));
    // Hot: saturation up by 0.25 when above 0.05, lightness down by 0.1; alpha kept.
    for (uint32_t in : {Bgra(200, 100, 100, 77), Bgra(128, 128, 128, 255), Bgra(20, 200, 250, 3)}) {
        // Unpacks the value in the byte order Bgra packs it: blue, green, red, alpha.
        auto hsl = [](uint32_t v) {
            const tNKRGBA p = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                               static_cast<uint8_t>(v >> 24)};
            tNKHSL h;
            NKRGBA_To_NKHSL(&p, &h);
            return h;
        };
        const uint32_t out = Skin_HotPixel(in);
        const tNKHSL before = hsl(in), after = hsl(out);
        // The tolerance covers the rounding back to 8 bits. For (200, 100, 100) the saturation
        // goes from about 0.48 to 0.73 and the lightness from 0.59 to 0.49; the grey pixel has no
        // saturation and must stay grey.
        EXPECT_NEAR(before.s > 0.05f ? std::min(1.0f, before.s + 0.25f) : before.s, after.s, 0.01);
        EXPECT_NEAR(std::max(0.0f, before.l - 0.1f), after.l, 0.01);
        EXPECT_EQ(in >> 24, out >> 24);
    }
    // Tinting at full opacity gives the tint's colour with the pixel's own alpha.
    tDIB d = Strip32(2, 1, [](int, int) { return Bgra(10, 20, 30, 99); });
    // Covers only the second pixel, so the first shows that nothing outside the rectangle is
    // tinted.
    const RECT one = {1, 0, 2, 1};
    Skin_TintDibCells(d.header(), d.bits(), &one, RGB(250, 40, 7), 255.0f, false);
    EXPECT_EQ(Bgra(10, 20, 30, 99), d.pixel32(0, 0));
    EXPECT_EQ(Bgra(250, 40, 7, 99), d.pixel32(1, 0));
    // The caption tint: the average of the two caption colours, or a light blue when that is grey.
    const COLORREF a = Sys(COLOR_ACTIVECAPTION), b = Sys(COLOR_GRADIENTACTIVECAPTION);
    // The channels are averaged one by one and listed blue first, the order the structure takes
    // them in.
    const tNKRGBA mid = {static_cast<uint8_t>((GetBValue(a) + GetBValue(b)) / 2),
                         static_cast<uint8_t>((GetGValue(a) + GetGValue(b)) / 2),
                         static_cast<uint8_t>((GetRValue(a) + GetRValue(b)) / 2), 255};
    tNKHSL h;
    NKRGBA_To_NKHSL(&mid, &h);
    EXPECT_EQ(h.s < 0.1f ? RGB(140, 190, 255) : RGB(mid.r, mid.g, mid.b), Skin_TintColor());
}

TEST_F(SkinImage, AThirtyTwoBitStripOfOneRowGetsHotAndDisabledLists)
{
    // Three 16-pixel cells: an opaque 8 x 8 square of a colour in each, the rest transparent.
    tDIB d = Strip32(48, 16, [](int x, int y) {
        // In each cell the square covers columns and rows 4 to 11, so (1, 1) is transparent and
        // (8, 8) is inside the glyph.
        const int c = x % 16;
        if (c < 4 || c >= 12 || y < 4 || y >= 12)
            return Bgra(0, 0, 0, 0);
        return x < 16 ? Bgra(200, 30, 30, 255) : x < 32 ? Bgra(30, 200, 30, 255) : Bgra(30, 30, 200, 255);
    });
    tSKINIMAGE image = {};
    Give(&image, d, 0);
    tSKINGLYPHSET set = {};
    // The cell width has to be set before loading: it divides the strip into cells, 48 / 16 = 3,
    // and helps to decide the number of rows.
    set.cellWidth = 16;
    int32_t previous = -1;
    // The strip has a single row, so the hot and disabled lists have to be derived from the normal
    // glyphs.
    EXPECT_EQ(3, Skin_LoadGlyphSet(&image, &set, 3, &previous, true, false, true));
    // Receives how many glyphs the list held before, which is also the index of the first new one:
    // 0 here and 3 after the appending load below.
    EXPECT_EQ(0, previous);
    EXPECT_EQ(16, set.rowHeight);
    for (HIMAGELIST list : {set.normal, set.hot, set.disabled}) {
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(3, ImageList_GetImageCount(list));
        int cx = 0, cy = 0;
        ImageList_GetIconSize(list, &cx, &cy);
        EXPECT_EQ(16, cx);
        EXPECT_EQ(16, cy);
    }
    // Masked: transparent pixels show what lies under the glyph; opaque ones are blended over the face.
    CMemoryDC dc(16, 16);
    // A ground colour that no glyph uses, so a pixel left untouched by the draw can be told from a
    // drawn one.
    Fill(dc, {0, 0, 16, 16}, RGB(1, 2, 3));
    ImageList_Draw(set.normal, 1, dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(RGB(1, 2, 3), At(dc, 1, 1));
    EXPECT_EQ(OnFace(RGB(30, 200, 30), 255), At(dc, 8, 8));
    // Hot is more saturated and darker; disabled is grey and lighter.
    ImageList_Draw(set.hot, 1, dc, 0, 0, ILD_NORMAL);
    const COLORREF hot = At(dc, 8, 8);
    EXPECT_LT(GetGValue(hot), GetGValue(OnFace(RGB(30, 200, 30), 255)));
    ImageList_Draw(set.disabled, 1, dc, 0, 0, ILD_NORMAL);
    const COLORREF grey = At(dc, 8, 8);
    // The small allowance is for rounding in the conversion to grey.
    EXPECT_LE(std::abs(GetRValue(grey) - GetGValue(grey)), 2);
    EXPECT_LE(std::abs(GetBValue(grey) - GetGValue(grey)), 2);

    // Loading again without clearing appends; with clearing starts over.
    EXPECT_EQ(6, Skin_LoadGlyphSet(&image, &set, 3, &previous, false, false, true));
    EXPECT_EQ(3, previous);
    EXPECT_EQ(3, Skin_LoadGlyphSet(&image, &set, 3, nullptr, true, false, true));
    // Freeing the image leaves the lists alone, so they are destroyed one by one.
    Skin_FreeImage(&image);
    for (HIMAGELIST list : {set.normal, set.hot, set.disabled})
        ImageList_Destroy(list);
}

TEST_F(SkinImage, StripRowsAreNormalHotAndDisabledFromTheTop)
{
    // Three 10-pixel rows of 20 x 10 cells: red, green, blue from the top.
    tDIB d = Strip32(40, 30, [](int, int y) {
        return y < 10 ? Bgra(255, 0, 0, 255) : y < 20 ? Bgra(0, 255, 0, 255) : Bgra(0, 0, 255, 255);
    });
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown);
        tDIB src = d;
        if (topDown) {
            // A negative height stores the rows from the top down. Copying by visual row keeps the
            // picture the same, so both runs must give the same lists.
            src = MakeDib(40, -30, 32);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    src.pixel32(x, y) = d.pixel32(x, y);
        }
        tSKINIMAGE image = {};
        Give(&image, src, 0);
        tSKINGLYPHSET set = {};
        set.cellWidth = 20;
        // 30 rows of 20-pixel cells: (30 + 10) / 20 = 2 rows of 15.
        EXPECT_EQ(2, Skin_LoadGlyphSet(&image, &set, 3, nullptr, true, false, false));
        EXPECT_EQ(15, set.rowHeight);
        Skin_FreeImage(&image);
        // With only two rows a list may not have been made, so null is skipped.
        for (HIMAGELIST list : {set.normal, set.hot, set.disabled})
            if (list)
                ImageList_Destroy(list);
        // The lists were just destroyed, so their handles have to go before the set is used again.
        set = {};
        set.cellWidth = 10;
        Give(&image, src, 0);
        // Cells of 10 pixels give 40 / 10 = 4 glyphs, and (30 + 5) / 10 = 3 rows of 10, one for
        // each list.
        EXPECT_EQ(4, Skin_LoadGlyphSet(&image, &set, 3, nullptr, true, false, false));
        EXPECT_EQ(10, set.rowHeight);
        const COLORREF expected[3] = {Opaque(RGB(255, 0, 0)), Opaque(RGB(0, 255, 0)), Opaque(RGB(0, 0, 255))};
        // In the order of the strip's rows from the top: normal, hot, disabled.
        HIMAGELIST lists[3] = {set.normal, set.hot, set.disabled};
        for (int r = 0; r < 3; ++r) {
            CMemoryDC dc(10, 10);
            ImageList_Draw(lists[r], 0, dc, 0, 0, ILD_NORMAL);
            EXPECT_EQ(expected[r], At(dc, 5, 5)) << r;
        }
        Skin_FreeImage(&image);
        for (HIMAGELIST list : lists)
            ImageList_Destroy(list);
    }
}

TEST_F(SkinImage, PaletteStripsGiveOnlyTheirOwnRowsWithMagentaTransparent)
{
    // The left cell holds index 200 throughout and the right one index 7, which the next line
    // makes magenta.
    tDIB d = skintest::GreyRamp8(32, 16, [](int x, int) { return x < 16 ? 200 : 7; });
    d.colours()[7] = {255, 0, 255, 0};
    tSKINIMAGE image = {};
    Give(&image, d, 0);
    tSKINGLYPHSET set = {};
    set.cellWidth = 16;
    EXPECT_EQ(2, Skin_LoadGlyphSet(&image, &set, 3, nullptr, true, true, false));
    EXPECT_NE(nullptr, set.normal);
    // A palette strip of one row gets no derived hot or disabled glyphs, unlike a 32-bit one.
    EXPECT_EQ(nullptr, set.hot);
    EXPECT_EQ(nullptr, set.disabled);
    CMemoryDC dc(16, 16);
    Fill(dc, {0, 0, 16, 16}, RGB(9, 9, 9));
    ImageList_Draw(set.normal, 1, dc, 0, 0, ILD_NORMAL);
    // All 16 x 16 pixels still show the ground, so the magenta cell is transparent throughout.
    EXPECT_EQ(256, Count(dc, {0, 0, 16, 16}, RGB(9, 9, 9)));
    ImageList_Draw(set.normal, 0, dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(256, Count(dc, {0, 0, 16, 16}, RGB(200, 200, 200)));
    Skin_FreeImage(&image);
    ImageList_Destroy(set.normal);
    // No image, or a brush: nothing is added.
    tSKINGLYPHSET empty = {};
    empty.cellWidth = 16;
    tSKINIMAGE brush = {};
    brush.flags = SKINIMG_BRUSH;
    // A record flagged as a brush has no strip to cut, so the count is 0 and no list is created.
    EXPECT_EQ(0, Skin_LoadGlyphSet(&brush, &empty, 3, nullptr, true, true, false));
    EXPECT_EQ(nullptr, empty.normal);
}

TEST_F(SkinImage, TrackColourSwatchesAreTheStripTintedInEachTrackColour)
{
    // White squares 20 pixels wide with 5 clear columns after them and 3 clear rows above. The
    // last 10 columns are too few for a third swatch.
    tDIB d = Strip32(60, 25, [](int x, int y) { return x % 25 < 20 && y > 2 ? Bgra(255, 255, 255, 255) : 0u; });
    tSKINIMAGE image = {};
    Give(&image, d, 0);
    tSKINGLYPHSET set = {};
    // (60 + 12) / 25 = 2 swatches.
    EXPECT_EQ(2, Skin_LoadTrackColorSwatches(&image, &set, 1));
    // The cell size is set by the call; the set was passed in empty.
    EXPECT_EQ(25, set.cellWidth);
    EXPECT_EQ(25, set.rowHeight);
    for (int k = 0; k < 2; ++k) {
        CMemoryDC dc(25, 25);
        Fill(dc, {0, 0, 25, 25}, RGB(3, 3, 3));
        ImageList_Draw(set.normal, k, dc, 0, 0, ILD_NORMAL);
        // White tinted at full strength gives the track colour itself, and column 22 lies in the
        // clear gap.
        EXPECT_EQ(Opaque(skin.prefs.trackColors[k] & 0xFFFFFF), At(dc, 10, 10)) << k;
        EXPECT_EQ(RGB(3, 3, 3), At(dc, 22, 10));
    }
    Skin_FreeImage(&image);
    // A palette strip gives no swatches and empties the list.
    tDIB pal = skintest::GreyRamp8(50, 25, [](int, int) { return 1; });
    Give(&image, pal, 0);
    EXPECT_EQ(0, Skin_LoadTrackColorSwatches(&image, &set, 1));
    Skin_FreeImage(&image);
    ImageList_Destroy(set.normal);
}

TEST_F(SkinImage, TiledBackgroundsWrapTheirOffsetIntoTheImage)
{
    // A 5 x 3 image whose pixel (x, y) is red 10x + 1, green 20y + 1.
    tDIB d = MakeDib(5, 3, 24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // A row is stored as blue, green, red. The colour tells the place in the image, so a
            // wrong offset shows up at once.
            uint8_t* p = d.row(y) + 3 * x;
            p[0] = 7;
            p[1] = static_cast<uint8_t>(20 * y + 1);
            p[2] = static_cast<uint8_t>(10 * x + 1);
        }
    auto expected = [](int ix, int iy) {
        // The remainder of a negative number is negative in C++, hence the second step: -7 % 5 is
        // -2, and (-2 + 5) % 5 gives column 3.
        const int x = ((ix % 5) + 5) % 5, y = ((iy % 3) + 3) % 3;
        return RGB(10 * x + 1, 20 * y + 1, 7);
    };
    struct tCASE {
        const char* what;
        RECT rect;
        RECT offset;
        bool bitmap;
    } cases[] = {
        {"inside the image: one copy", {2, 2, 4, 4}, {1, 0, 0, 0}, false},
        {"larger than the image", {0, 0, 17, 11}, {0, 0, 0, 0}, false},
        {"a negative offset wraps", {3, 1, 20, 12}, {-7, -4, 0, 0}, false},
        {"from the device bitmap", {3, 1, 20, 12}, {-7, -4, 0, 0}, true},
        {"a far offset", {0, 0, 9, 9}, {23, 31, 0, 0}, true},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        tSKINIMAGE image = {};
        Give(&image, d, SKINIMG_TILE);
        if (c.bitmap) {
            // Sent through the skin record so that Skin_ColorizeAll makes the device bitmap, then
            // copied back with it.
            skin.background = image;
            Skin_ColorizeAll(&skin);
            image = skin.background;
            ASSERT_NE(nullptr, image.gdiObject);
        }
        CMemoryDC dc(24, 16);
        Fill(dc, {0, 0, 24, 16}, kWhite);
        Skin_DrawBitmap(dc, &c.rect, &c.offset, &image);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const POINT p = {x, y};
                // The pixel at the rectangle's corner shows the image at the offset. For offset
                // (-7, -4) that is column 3, row 2, so RGB(31, 41, 7). Pixels outside must stay
                // white.
                const COLORREF want = PtInRect(&c.rect, p) ? expected(c.offset.left + x - c.rect.left,
                                                                      c.offset.top + y - c.rect.top)
                                                           : kWhite;
                ASSERT_EQ(want, At(dc, x, y)) << x << "," << y;
            }
        // The record and the local copy hold the same handles. Clearing the record leaves one
        // owner, so the fixture does not free them a second time.
        if (c.bitmap)
            skin.background = {};
        Skin_FreeImage(&image);
    }
}

TEST_F(SkinImage, StretchedImagesAndPlainFills)
{
    tDIB d = MakeDib(4, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            memcpy(d.row(y) + 3 * x, y < 2 ? "\x00\x00\xff" : "\xff\x00\x00", 3);   // red over blue
    tSKINIMAGE image = {};
    Give(&image, d, 0);
    CMemoryDC dc(20, 20);
    Fill(dc, {0, 0, 20, 20}, kWhite);
    // 8 x 16 pixels, four times the image's height, so its two red rows become 8 and its two blue
    // rows another 8.
    const RECT r = {2, 2, 10, 18};
    Skin_DrawBitmap(dc, &r, nullptr, &image);
    EXPECT_EQ(8 * 8, Count(dc, {2, 2, 10, 10}, RGB(255, 0, 0)));
    EXPECT_EQ(8 * 8, Count(dc, {2, 10, 10, 18}, RGB(0, 0, 255)));
    // From an offset: the lower half stretched over the whole rectangle.
    const RECT lower = {0, 2, 0, 0};
    const RECT small = {12, 2, 14, 4};
    Skin_DrawBitmap(dc, &small, &lower, &image);
    EXPECT_EQ(4, Count(dc, small, RGB(0, 0, 255)));
    Skin_FreeImage(&image);
    // No image and no brush: the face colour.
    const tSKINIMAGE none = {};
    Skin_DrawBitmap(dc, &r, nullptr, &none);
    // The rectangle was red and blue before, so the fill has to cover all of its 8 x 16 pixels.
    EXPECT_EQ(8 * 16, Count(dc, r, Sys(COLOR_3DFACE)));
    // An empty rectangle draws nothing.
    const RECT empty = {15, 15, 15, 19};
    Skin_DrawBitmap(dc, &empty, nullptr, &none);
    EXPECT_EQ(kWhite, At(dc, 15, 15));
}

TEST_F(SkinImage, EdgesLayTheSkinBackgroundUnderThemselves)
{
    tDIB d = MakeDib(2, 2, 24);
    for (int y = 0; y < 2; ++y)
        memcpy(d.row(y), "\x10\x80\x20\x10\x80\x20", 6);
    const COLORREF skinColour = RGB(0x20, 0x80, 0x10);
    // Skin_DrawEdge takes no skin argument and draws from the global record, so the test puts its
    // own there and restores the old one at the end.
    tSKIN saved = g_Skin;
    g_Skin = {};
    Give(&g_Skin.background, d, SKINIMG_TILE);
    const COLORREF light = Sys(COLOR_3DHILIGHT);
    {
        // BF_ADJUST: the edge first, the skin inside it.
        CMemoryDC dc(20, 20);
        RECT r = {2, 2, 18, 18};
        EXPECT_TRUE(Skin_DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE | BF_ADJUST));
        // The inner raised edge is one pixel wide, so the rectangle shrinks from 2..18 to 3..17
        // and holds 14 x 14 pixels of skin.
        EXPECT_EQ(3, r.left);
        EXPECT_EQ(light, At(dc, 2, 2));
        EXPECT_EQ(14 * 14, Count(dc, {3, 3, 17, 17}, skinColour));
    }
    {
        // Without it: the skin over the whole rectangle, the edge over it.
        CMemoryDC dc(20, 20);
        RECT r = {2, 2, 18, 18};
        Skin_DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        EXPECT_EQ(light, At(dc, 2, 2));
        EXPECT_EQ(14 * 14, Count(dc, {3, 3, 17, 17}, skinColour));
        // Only the middle asked: no edge at all.
        Fill(dc, {0, 0, 20, 20}, kWhite);
        RECT m = {2, 2, 18, 18};
        // With no edge asked for, the skin reaches the border of the rectangle, 16 x 16 pixels
        // instead of 14 x 14.
        Skin_DrawEdge(dc, &m, 0, BF_MIDDLE);
        EXPECT_EQ(16 * 16, Count(dc, {2, 2, 18, 18}, skinColour));
    }
    // Freed while it is still in the global record, so the calls after it find no image.
    Skin_FreeImage(&g_Skin.background);
    {
        // No skin image: the plain edge with the face colour.
        CMemoryDC dc(20, 20);
        RECT r = {2, 2, 18, 18};
        Skin_DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        EXPECT_EQ(Sys(COLOR_3DFACE), At(dc, 10, 10));
    }
    EXPECT_EQ(GetSysColorBrush(COLOR_3DFACE), Skin_GetBackgroundBrush());
    g_Skin = saved;
}

TEST_F(SkinImage, ScaledCopiesKeepTheirCapsAndMasks)
{
    // 30 x 6: a 5-pixel red left cap, a blue right cap, green between; the bottom row magenta.
    tDIB d = MakeDib(30, 6, 24);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 30; ++x) {
            uint8_t* p = d.row(y) + 3 * x;
            // The row test comes first, so the bottom row is magenta under the caps as well.
            const COLORREF c = y == 5 ? RGB(255, 0, 255) : x < 5 ? RGB(255, 0, 0) : x >= 25 ? RGB(0, 0, 255) : RGB(0, 255, 0);
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    tSKINIMAGE image = {};
    Give(&image, d, SKINIMG_MASK);
    struct tCASE {
        const char* what;
        int width;
        int red, green, blue;
    } cases[] = {
        {"wider: the middle stretched", 60, 5, 50, 5},
        {"narrower: the middle copied", 20, 5, 10, 5},
        {"narrower than the caps: only the caps", 8, 3, 0, 5},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        tSKINCACHE cache = {};
        // A height of -1 keeps the image's own 6 rows; the 5 is the size of the caps.
        Skin_BuildCache(&cache, c.width, -1, &image, 5, false);
        ASSERT_NE(nullptr, cache.bitmap);
        ASSERT_NE(nullptr, cache.mask);
        EXPECT_EQ(c.width, cache.width);
        EXPECT_EQ(6, cache.height);
        CMemoryDC dc(64, 10);
        Fill(dc, {0, 0, 64, 10}, kWhite);
        // The copy lands on rows 2 to 7, so row 3 shows the image's second row and row 7 its
        // magenta one.
        const RECT at = {2, 2, 2 + c.width, 8};
        Skin_BlitCached(dc, &at, &cache, 0, 0);
        // At width 60 the caps leave 60 - 10 = 50 columns of green, at 20 they leave 10. At 8 the
        // right cap stays whole and the left one is cut to 3.
        EXPECT_EQ(c.red, Count(dc, {0, 3, 64, 4}, RGB(255, 0, 0)));
        EXPECT_EQ(c.green, Count(dc, {0, 3, 64, 4}, RGB(0, 255, 0)));
        EXPECT_EQ(c.blue, Count(dc, {0, 3, 64, 4}, RGB(0, 0, 255)));
        // The magenta row is transparent.
        EXPECT_EQ(64, Count(dc, {0, 7, 64, 8}, kWhite));
        // Frees bitmap and mask together and clears the handles, so the cache can be filled again.
        Gdi_FreeObjectPair(&cache);
        EXPECT_EQ(nullptr, cache.bitmap);
    }
    // Down: the top and bottom caps keep their height.
    tSKINCACHE tall = {};
    // Along the height the caps take 2 rows at either end, so the 2 rows between them are
    // stretched to 20 - 4 = 16.
    Skin_BuildCache(&tall, 10, 20, &image, 2, true);
    CMemoryDC dc(10, 20);
    const RECT all = {0, 0, 10, 20};
    Fill(dc, all, kWhite);
    Skin_BlitCached(dc, &all, &tall, 0, 0);
    // The magenta bottom row stays one row; the rows above it are the image's.
    EXPECT_EQ(kWhite, At(dc, 5, 19));
    // The upper row of the bottom cap, right above the magenta one. Had the cap been stretched
    // with the rest, this row would be transparent too.
    EXPECT_NE(kWhite, At(dc, 5, 18));
    EXPECT_NE(kWhite, At(dc, 5, 10));
    Gdi_FreeObjectPair(&tall);
    Skin_FreeImage(&image);
}

TEST_F(SkinImage, SilksLeaveRoomForTheThumb)
{
    tDIB d = MakeDib(20, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x)
            memcpy(d.row(y) + 3 * x, "\x00\xff\x00", 3);
    tSKINIMAGE image = {};
    Give(&image, d, 0);
    tSKINCACHE cache = {};
    const int32_t cap = 4;
    const tSKINTHUMB thumb = {12, 20};
    CMemoryDC dc(120, 30);
    Fill(dc, {0, 0, 120, 30}, kWhite);
    const RECT r = {10, 5, 110, 25};
    Skin_DrawHorzSilk(dc, &r, &cap, &thumb, &image, &cache);
    // left = 10 + 6 - 2 = 14, width = 100 + 4 - 12 = 92, top = (5 + 25 + 1) / 2 - (4 + 1) / 2 = 13.
    EXPECT_EQ(92 * 4, Count(dc, {0, 0, 120, 30}, RGB(0, 255, 0)));
    EXPECT_EQ(RGB(0, 255, 0), At(dc, 14, 13));
    // The last column and row drawn: 14 + 92 = 106 and 13 + 4 = 17 are already outside.
    EXPECT_EQ(RGB(0, 255, 0), At(dc, 105, 16));
    EXPECT_EQ(kWhite, At(dc, 13, 13));
    EXPECT_EQ(kWhite, At(dc, 106, 13));
    EXPECT_EQ(92, cache.width);
    HBITMAP built = cache.bitmap;
    Skin_DrawHorzSilk(dc, &r, &cap, &thumb, &image, &cache);
    // The same handle after a second draw means the scaled copy was not built anew.
    EXPECT_EQ(built, cache.bitmap) << "the same size keeps the cached copy";
    // This one takes the whole rectangle and leaves no room for a thumb, so the size changes to
    // 100 x 20 and the cache has to be rebuilt.
    Skin_DrawSilkInRect(dc, &r, &cap, &image, &cache);
    EXPECT_EQ(100, cache.width);
    EXPECT_EQ(20, cache.height);
    // Emptied before the cache is handed to the draw without an image.
    Gdi_FreeObjectPair(&cache);
    // Without an image: a sunken edge two pixels high, a thumb of 32 without a record.
    Fill(dc, {0, 0, 120, 30}, kWhite);
    const tSKINIMAGE none = {};
    Skin_DrawHorzSilk(dc, &r, &cap, nullptr, &none, &cache);
    // left = 10 + 16 - 2 = 24, top = 15 - 1 = 14.
    EXPECT_EQ(Sys(COLOR_3DSHADOW), At(dc, 24, 14));
    EXPECT_EQ(kWhite, At(dc, 23, 14));
    Skin_FreeImage(&image);
}

TEST_F(SkinImage, CopiesAndBitsOfPackedDibs)
{
    tDIB d = skintest::GreyRamp8(3, 2, [](int x, int y) { return x + y; });
    d.header()->biClrUsed = 0;   // a full table of 256 then
    // The bits follow the 40-byte header and 256 table entries of 4 bytes, although the header
    // gives 0 for the number of colours.
    EXPECT_EQ(d.block.data() + 40 + 1024, static_cast<uint8_t*>(Skin_GetDibBits(d.header())));
    BITMAPINFOHEADER* copy = Skin_CopyDib(d.header());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0, memcmp(copy, d.block.data(), d.block.size()));
    NkDibFree(copy, 0);
    tDIB deep = MakeDib(3, 2, 32);
    // A 32-bit image has no colour table, so its bits begin right behind the header.
    EXPECT_EQ(deep.block.data() + 40, static_cast<uint8_t*>(Skin_GetDibBits(deep.header())));
}

TEST_F(SkinImage, HeadersThatLieAreRefused)
{
    // Each row damages one thing in an otherwise valid 4 x 4 image. The lowest height is special
    // because its positive counterpart does not fit into 32 bits; 30000 x 30000 is refused for the
    // product, 900 million pixels.
    struct tCASE {
        const char* what;
        void (*damage)(BITMAPINFOHEADER*);
    } cases[] = {
        {"run-length coded", [](BITMAPINFOHEADER* h) { h->biCompression = BI_RLE8; }},
        {"a core header", [](BITMAPINFOHEADER* h) { h->biSize = 12; }},
        {"a header larger than any", [](BITMAPINFOHEADER* h) { h->biSize = 4000; }},
        {"seven bits", [](BITMAPINFOHEADER* h) { h->biBitCount = 7; }},
        {"no width", [](BITMAPINFOHEADER* h) { h->biWidth = 0; }},
        {"a negative width", [](BITMAPINFOHEADER* h) { h->biWidth = -5; }},
        {"too wide", [](BITMAPINFOHEADER* h) { h->biWidth = 40000; }},
        {"too many pixels", [](BITMAPINFOHEADER* h) { h->biWidth = 30000, h->biHeight = 30000; }},
        {"the lowest height", [](BITMAPINFOHEADER* h) { h->biHeight = INT32_MIN; }},
        {"more colours than eight bits hold", [](BITMAPINFOHEADER* h) { h->biClrUsed = 300; }},
    };
    for (const tCASE& c : cases) {
        tDIB d = skintest::GreyRamp8(4, 4, [](int, int) { return 1; });
        // Only the header changes. The block keeps the size of the small image, so what the header
        // now claims no longer matches the memory behind it.
        c.damage(d.header());
        EXPECT_FALSE(SkinDib_Layout(d.header()).sound) << c.what;
        EXPECT_EQ(nullptr, Skin_CopyDib(d.header())) << c.what;
        tSKINIMAGE image = {};
        // Points straight into the test's own block instead of a copy, so this image must not be
        // given to Skin_FreeImage.
        image.dib = d.header();
        CMemoryDC dc(8, 8);
        Fill(dc, {0, 0, 8, 8}, kWhite);
        const RECT r = {0, 0, 8, 8};
        Skin_DrawBitmap(dc, &r, nullptr, &image);   // a plain face, nothing read from the image
        EXPECT_EQ(64, Count(dc, r, Sys(COLOR_3DFACE))) << c.what;
    }
    tDIB good = skintest::GreyRamp8(4, 4, [](int, int) { return 1; });
    const tSKINDIBLAYOUT l = SkinDib_Layout(good.header());
    ASSERT_TRUE(l.sound);
    // The layout has to account for the whole block: 40 bytes of header, 1024 of table and 4 rows
    // of 4 bytes, 1080 in all.
    EXPECT_EQ(good.block.size(), l.size);
}
