// skins.ini and the skin record: the built-in defaults of both sets, the keys read as a table of
// cases, image values naming resources or files, the track headers' inheritance, the script glyphs,
// the private fonts, and bad input (missing sections, very long lines, missing or damaged images,
// images that lie about their size, a missing font) falling back to the default look.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/skin.h"
#include "framework/skin_internal.h"
#include "framework/tab_skin.h"
#include "memory_dc.h"
#include "nkdib.h"
#include "nkkernel.h"
#include "nktab.h"
#include "skin_fixture.h"

using skintest::MakeDib;
using skintest::tDIB;

namespace {

// A 32-bit strip of cells of a width, one row of a height, opaque.
tDIB Glyphs(int cells, int cell, int height)
{
    // The channel value grows by 5 per column, so neighbouring columns differ. From x = 52 on, x *
    // 5 passes 255 (260) and carries into the next byte; the strips used here are at most 80
    // pixels wide (395), so the carry stays far below the alpha byte, which remains 0xFF.
    tDIB d = MakeDib(cells * cell, height, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < cells * cell; ++x)
            d.pixel32(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 5);
    return d;
}

// The skin record of a test with a skins.ini of its own and the skin's resources.
struct SkinIni : testing::Test {
    skintest::TempFolder folder;
    skintest::SkinResources resources;
    // One record serves the whole test and starts zeroed. Tests call Load on it again and again
    // without freeing it in between, so each load also has to cope with what the previous one left
    // there.
    tSKIN skin = {};
    // Passed by pointer at each Load, so a test changes a field here first and then loads to see
    // its effect.
    tSKINPREFS prefs = skintest::DefaultPrefs();

    // The path is set before the first Load. The file itself need not exist: a test that never
    // calls Ini runs with a path to nothing.
    void SetUp() override { Skin_SetIniPath(folder.Path(L"skins.ini").c_str()); }
    void TearDown() override
    {
        // The skin is freed before the count of live resources is taken, since a loaded skin may
        // still hold some. A test that has already freed the skin comes through here with a zeroed
        // record, so freeing twice must do no harm.
        Skin_Free(&skin);
        EXPECT_EQ(0, resources.live());
        // Takes back the path into this test's folder, so that no later load reads from it.
        Skin_SetIniPath(nullptr);
    }
    // Replaces the whole text, so keys of an earlier call are gone. Nothing changes in the record
    // until the next Load.
    void Ini(const std::wstring& text) { folder.WriteText(L"skins.ini", text); }
    void Load(int id = 0) { Skin_Load(&skin, id, &prefs); }
};

// The face the font mapper gives for the logo font's description.
std::wstring LogoFaceChosen()
{
    // CreateFontW does not fail for an unknown face name; the mapper quietly picks another font,
    // here among the TrueType ones. The handle therefore says nothing about NkLogo being
    // installed, and the face has to be read back from a device context.
    HFONT font = CreateFontW(40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS,
                             PROOF_QUALITY, DEFAULT_PITCH | FF_MODERN, L"NkLogo");
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, face);
    // The old font goes back in before the delete, because GDI does not delete a font that is
    // still selected into a device context.
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return face;
}

} // namespace

TEST_F(SkinIni, WithoutSkinsIniTheDefaultSetsApply)
{
    // The edges are what tells the sets apart: 1, 0, 0 for set 0 and 2, 3, 3 for set 1. ID 7 shows
    // a number other than 0 and 1 ending in set 0.
    struct tCASE {
        int skinId;
        int set;
        int scribbleEdge, horzFaderEdge, vertFaderEdge;
    } cases[] = {{0, 0, 1, 0, 0}, {1, 1, 2, 3, 3}, {7, 0, 1, 0, 0}};
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.skinId);
        // The order of the cases matters: ID 7 is loaded over the record of ID 1, so edges of set
        // 1 left behind (2, 3, 3) would fail the last case.
        Load(c.skinId);
        EXPECT_EQ(c.set, skin.defaultSet);
        EXPECT_EQ(c.scribbleEdge, skin.scribblePadEdge);
        EXPECT_EQ(c.horzFaderEdge, skin.horzFaderSilkEdge);
        EXPECT_EQ(c.vertFaderEdge, skin.vertFaderSilkEdge);
        EXPECT_EQ(0, skin.horzAssignSilkEdge);
        EXPECT_EQ(0, skin.horzScrubSilkEdge);
        EXPECT_EQ(1, skin.frameHotButtons);
        EXPECT_EQ(16, skin.mainButtonGlyphs.cellWidth);
        EXPECT_EQ(18, skin.stockMenuButtonGlyphs.cellWidth);
        EXPECT_EQ(25, skin.panSpeakerGlyphs.cellWidth);
        EXPECT_EQ(9, skin.panSpeaker2Glyphs.cellWidth);
        EXPECT_EQ(22, skin.busBlockGlyphs.cellWidth);
        EXPECT_EQ(10, skin.dockWinButtons.cellWidth);
        EXPECT_EQ(13, skin.thumbs.vertSizeX);
        EXPECT_EQ(19, skin.thumbs.vertSizeY);
        // The three thumb sets share their fields but not their defaults: the vertical Y size is
        // 19, 27 and 11.
        EXPECT_EQ(27, skin.speedThumbs.vertSizeY);
        EXPECT_EQ(11, skin.speedSetThumbs.vertSizeY);
        // No background image: the plain brushes; the time display keeps the preferences'.
        EXPECT_TRUE(skin.background.flags & SKINIMG_BRUSH);
        EXPECT_TRUE(skin.background.flags & SKINIMG_TILE);
        EXPECT_EQ(prefs.timeTextColor, skin.timeTextColor);
        EXPECT_STREQ(L"Arial", skin.timeFontFace);
    }
}

TEST_F(SkinIni, KeysAreReadFromTheSectionInUse)
{
    // Each case carries its own check as a function, because the cases look at different fields.
    // The check runs on the record right after the load.
    struct tCASE {
        const char* what;
        std::wstring ini;
        int skinId;
        std::function<void(const tSKIN&)> check;
    } cases[] = {
        {"numbers of the default section",
         L"[skins]\r\nFrameHotButtons=0\r\nMainButtonGlyphSize=20\r\nThumbVertSizeY=31\r\nScribblePadEdge=4\r\n", 0,
         [](const tSKIN& s) {
             EXPECT_EQ(0, s.frameHotButtons);
             EXPECT_EQ(20, s.mainButtonGlyphs.cellWidth);
             EXPECT_EQ(31, s.thumbs.vertSizeY);
             EXPECT_EQ(4, s.scribblePadEdge);
         }},
        {"another section by UseSection",
         L"[skins]\r\nUseSection=Night\r\nFrameHotButtons=0\r\n[Night]\r\nBusBlockWidth=30\r\n", 0,
         [](const tSKIN& s) {
             // The default section does say 0 here, so the built-in 1 proves that the two sections
             // are not merged.
             EXPECT_EQ(1, s.frameHotButtons);   // the default section is not read then
             EXPECT_EQ(30, s.busBlockGlyphs.cellWidth);
         }},
        {"a missing section: defaults", L"[skins]\r\nUseSection=Nowhere\r\n", 0,
         [](const tSKIN& s) {
             EXPECT_EQ(1, s.frameHotButtons);
             EXPECT_EQ(16, s.trackButtonGlyphs.cellWidth);
         }},
        {"no sections at all", L"FrameHotButtons=0\r\n", 0, [](const tSKIN& s) { EXPECT_EQ(1, s.frameHotButtons); }},
        {"one speed key sets both thumb sets", L"[skins]\r\nSpeedThumbVertSizeX=17\r\n", 0,
         [](const tSKIN& s) {
             // Only the X key is given. Both sets take 17 from it, while the Y size below stays at
             // the built-in 11.
             EXPECT_EQ(17, s.speedThumbs.vertSizeX);
             EXPECT_EQ(17, s.speedSetThumbs.vertSizeX);
             EXPECT_EQ(11, s.speedSetThumbs.vertSizeY);
         }},
        {"BaseSkin 1 with a skin ID of 2 to 9: set 1", L"[skins]\r\nBaseSkin=1\r\n", 5,
         [](const tSKIN& s) {
             // The ID itself is rewritten, from 5 to 1, and the set follows it. The scribble edge
             // of 2 is that of set 1, the same as with a plain ID of 1.
             EXPECT_EQ(1, s.skinId);
             EXPECT_EQ(1, s.defaultSet);
             EXPECT_EQ(2, s.scribblePadEdge);
         }},
        {"BaseSkin 1 with skin ID 0 stays set 0", L"[skins]\r\nBaseSkin=1\r\n", 0,
         [](const tSKIN& s) { EXPECT_EQ(0, s.defaultSet); }},
        {"BaseSkin 2 has no effect", L"[skins]\r\nBaseSkin=2\r\n", 5,
         [](const tSKIN& s) { EXPECT_EQ(0, s.defaultSet); }},
        {"time display values", L"[skins]\r\nTimeTextColor=255\r\nTimeBackColor=65280\r\nTimeFontFaceName=Courier New\r\n",
         0,
         [](const tSKIN& s) {
             EXPECT_EQ(255u, s.timeTextColor);
             EXPECT_EQ(65280u, s.timeBackColor);
             EXPECT_STREQ(L"Courier New", s.timeFontFace);
         }},
        {"an empty face name keeps the preference's", L"[skins]\r\nTimeFontFaceName=\r\n", 0,
         [](const tSKIN& s) { EXPECT_STREQ(L"Arial", s.timeFontFace); }},
        {"a face name of 100 characters is cut to 63", L"[skins]\r\nTimeFontFaceName=" + std::wstring(100, L'F') + L"\r\n",
         0, [](const tSKIN& s) { EXPECT_EQ(std::wstring(63, L'F'), s.timeFontFace); }},
        {"lines of 100,000 characters", L"[skins]\r\nFrameHotButtons=0" + std::wstring(100000, L'7') + L"\r\n" +
                                            L"Background=" + std::wstring(100000, L'x') + L"\r\nMainButtonGlyphSize=12\r\n",
         0,
         [](const tSKIN& s) {
             // This key stands after both long lines, so reading 12 shows that neither of them
             // swallows or shifts what follows. The value of the long number is left unchecked;
             // the long file name merely gives no image.
             EXPECT_EQ(12, s.mainButtonGlyphs.cellWidth);
             EXPECT_EQ(nullptr, s.background.dib);
         }},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes a new file and loads over the record of the case before, so a key that
        // is absent now must return to its default and not keep the earlier value.
        Ini(c.ini);
        Load(c.skinId);
        c.check(skin);
    }
}

// A size no glyph can have keeps the built-in size of each field (it once became a cell of one
// pixel); the smallest and largest sizes taken are kept as written.
TEST_F(SkinIni, SizesOutOfRangeKeepTheBuiltInSize)
{
    // Sizes from 1 to 1024 are taken, with both ends and their neighbours 0 and 1025 in the table.
    // 4294967295 would become -1 if cut to 32 bits, and 99999999999 does not fit in 32 bits at
    // all; text and an empty value count as no size.
    const struct {
        const wchar_t* value;
        int32_t taken;   // 0: every field keeps its built-in size
    } cases[] = {
        {L"0", 0},        {L"-1", 0},   {L"-2147483648", 0}, {L"1025", 0}, {L"100000", 0}, {L"4294967295", 0},
        {L"99999999999", 0}, {L"wide", 0}, {L"", 0},         {L"1", 1},    {L"24", 24},    {L"1024", 1024},
    };
    for (const auto& c : cases) {
        // The value is narrowed character by character for the message, which is enough because
        // the values are plain ASCII.
        SCOPED_TRACE(testing::Message() << "\"" << std::string(c.value, c.value + wcslen(c.value)) << "\"");
        const std::wstring v = c.value;
        // Four keys reach five fields, since the speed thumb key serves two sets. The built-in
        // sizes differ (16, 25, 13, 11), so a single common fallback size would be noticed.
        Ini(L"[skins]\r\nTrackButtonGlyphSize=" + v + L"\r\nExplorerIconSize=" + v + L"\r\nPanSpeakerSize=" + v +
            L"\r\nSpeedThumbVertSizeX=" + v + L"\r\n");
        Load();
        // Zero can mark the refused values because 0 is itself refused. For "24" the result is 24
        // in all fields; for "1025" it is the built-in size passed in.
        auto want = [&](int32_t builtIn) { return c.taken ? c.taken : builtIn; };
        EXPECT_EQ(want(16), skin.trackButtonGlyphs.cellWidth);
        EXPECT_EQ(want(16), skin.explorerIcons.cellWidth);
        EXPECT_EQ(want(25), skin.panSpeakerGlyphs.cellWidth);
        EXPECT_EQ(want(13), skin.speedThumbs.vertSizeX);
        EXPECT_EQ(want(11), skin.speedSetThumbs.vertSizeX) << "the same key, its own built-in size";
        EXPECT_EQ(16, skin.mainButtonGlyphs.cellWidth) << "a key not in the file";
    }
}

TEST_F(SkinIni, SkinsIniIsNotReadWhenTheOptionsSaySoOrTheDisplayIsPoor)
{
    // Each of the three keys would leave a visible trace if it were read: a frame flag of 0,
    // another set for IDs from 2 to 9, and a time colour of 5.
    Ini(L"[skins]\r\nFrameHotButtons=0\r\nBaseSkin=1\r\nTimeTextColor=5\r\n");
    prefs.optionFlags = SKIN_OPTION_NOINI;
    // ID 3 is chosen because BaseSkin=1 would move it to set 1. Set 0 below thus shows that this
    // key was passed over too.
    Load(3);
    EXPECT_EQ(1, skin.frameHotButtons);
    EXPECT_EQ(0, skin.defaultSet);
    EXPECT_EQ(prefs.timeTextColor, skin.timeTextColor);
    // Without high colour the skin ID becomes 0 whatever skins.ini says.
    prefs.optionFlags = 0;
    prefs.highColor = 0;
    // ID 1 would select set 1 on its own, so the 0 in both checks comes from the missing high
    // colour.
    Load(1);
    EXPECT_EQ(0, skin.skinId);
    EXPECT_EQ(0, skin.defaultSet);
    // The 0 comes from the file: in this state its keys still count, and only the skin ID is
    // overruled.
    EXPECT_EQ(0, skin.frameHotButtons);
}

TEST_F(SkinIni, ImageValuesNameResourcesOrFiles)
{
    // The widths identify the source of a loaded image: 4 pixels for a resource, 6 for a file.
    tDIB resource = skintest::GreyRamp8(4, 4, [](int, int) { return 50; });
    tDIB file = skintest::GreyRamp8(6, 2, [](int, int) { return 90; });
    // Resource 150 is for the value "150". Resource 104, added next with the same width, is what
    // the missing file name falls back to, so the 4 in the last case comes from 104.
    resources.Add(150, resource);
    resources.Add(104, resource);   // the built-in vertical fader thumb
    for (const wchar_t* name : {L"050", L"1500", L"art.bmp"})
        folder.Write(name, skintest::BmpFile(file));
    struct tCASE {
        const char* what;
        const wchar_t* value;
        // The two failures end differently. "151" has the form of a resource number and leaves the
        // image empty, although the default resource exists; a file name that is not found brings
        // that default in.
        int width;           // 0: no image; 4 the resource's, 6 the file's
    } cases[] = {
        {"150 is resource 150", L"150", 4},
        {"050 is a file name", L"050", 6},
        {"1500 is a file name", L"1500", 6},
        {"a path relative to skins.ini", L"art.bmp", 6},
        {"a resource that is missing and no file: empty", L"151", 0},
        {"a file that is missing: the default resource", L"nothere.bmp", 4},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        Ini(std::wstring(L"[skins]\r\nVertFaderThumb=") + c.value + L"\r\n");
        Load();
        // Nothing more can be checked without an image, and the checks below read through the dib
        // pointer.
        if (!c.width) {
            EXPECT_EQ(nullptr, skin.vertFaderThumb.dib);
            continue;
        }
        ASSERT_NE(nullptr, skin.vertFaderThumb.dib);
        EXPECT_EQ(c.width, skin.vertFaderThumb.dib->biWidth);
        // Colourised, it is the skin's own copy either way.
        EXPECT_TRUE(skin.vertFaderThumb.flags & SKINIMG_COLORIZE);
        EXPECT_TRUE(skin.vertFaderThumb.flags & SKINIMG_GLOBAL);
    }
    // No key: the default's resource with the default's flags.
    Ini(L"[skins]\r\n");
    // Loads over a record whose last image came from a case above. The width of 4 is now that of
    // resource 104, reached without any key.
    Load();
    ASSERT_NE(nullptr, skin.vertFaderThumb.dib);
    EXPECT_EQ(4, skin.vertFaderThumb.dib->biWidth);
    EXPECT_EQ(static_cast<uint32_t>(SKINIMG_COLORIZE), skin.vertFaderThumb.flags & (SKINIMG_TILE | SKINIMG_COLORIZE | SKINIMG_MASK));
}

TEST_F(SkinIni, FileImagesTakeTheirFlagsFromTheirOwnKeys)
{
    tDIB file = skintest::GreyRamp8(8, 8, [](int x, int) { return x * 30; });
    folder.Write(L"back.bmp", skintest::BmpFile(file));
    folder.Write(L"knob.bmp", skintest::BmpFile(file));
    // The background tiles by default, so TileBackground=0 has to clear a flag and
    // MaskBackground=1 has to set one. No key for colourising is given, so that flag comes from
    // the default. The thumb has no flag keys at all.
    Ini(L"[skins]\r\nBackground=back.bmp\r\nTileBackground=0\r\nMaskBackground=1\r\n"
        L"HorzFaderThumb=knob.bmp\r\n");
    Load();
    ASSERT_NE(nullptr, skin.background.dib);
    EXPECT_EQ(static_cast<uint32_t>(SKINIMG_COLORIZE | SKINIMG_MASK),
              skin.background.flags & (SKINIMG_TILE | SKINIMG_COLORIZE | SKINIMG_MASK));
    // Keys not given take the default's flags.
    EXPECT_EQ(static_cast<uint32_t>(SKINIMG_COLORIZE),
              skin.horzFaderThumb.flags & (SKINIMG_TILE | SKINIMG_COLORIZE | SKINIMG_MASK));
    // The palette follows the system colours; the file's own table is kept aside.
    EXPECT_NE(nullptr, skin.background.savedPalette);
}

TEST_F(SkinIni, TrackHeadersShowTheSkinBackgroundColourisedApart)
{
    // The largest grey is (7 + 7) * 16 = 224, so the values fit a byte without wrapping.
    tDIB file = skintest::GreyRamp8(8, 8, [](int x, int y) { return (x + y) * 16; });
    folder.Write(L"back.bmp", skintest::BmpFile(file));
    Ini(L"[skins]\r\nBackground=back.bmp\r\n");
    Load();
    ASSERT_NE(nullptr, skin.background.dib);
    ASSERT_NE(nullptr, skin.trackHeader.dib);
    ASSERT_NE(nullptr, skin.selectedTrackHeader.dib);
    // Each header has a copy of its own, recoloured by its own kind.
    EXPECT_NE(skin.background.dib, skin.trackHeader.dib);
    // The three pointers must differ in pairs, because each header gets its own colours and a
    // shared bitmap could hold only one set of them.
    EXPECT_NE(skin.trackHeader.dib, skin.selectedTrackHeader.dib);
    EXPECT_TRUE(skin.trackHeader.flags & SKINIMG_GLOBAL);
    const tSKINDIBLAYOUT l = SkinDib_Layout(skin.background.dib);
    // The pixel bytes are still the same, compared over full rows of stride bytes. Recolouring an
    // 8-bit image changes its colour table and leaves the indices alone.
    EXPECT_EQ(0, memcmp(Skin_GetDibBits(skin.background.dib), Skin_GetDibBits(skin.trackHeader.dib),
                        static_cast<size_t>(l.stride) * l.height));
    EXPECT_FALSE(skin.trackHeader.flags & SKINIMG_BRUSH);
    EXPECT_NE(nullptr, skin.trackHeader.gdiObject);
    // Without a background image the headers stay brushes, the selected one in the selection colour.
    Ini(L"[skins]\r\n");
    // The record goes from images back to brushes here, so the header bitmaps of the first load
    // must not survive.
    Load();
    EXPECT_EQ(nullptr, skin.trackHeader.dib);
    EXPECT_TRUE(skin.selectedTrackHeader.flags & SKINIMG_BRUSH);
    CMemoryDC dc(4, 4);
    const RECT r = {0, 0, 4, 4};
    // The brush case is checked by drawing, as there is no bitmap to look into: a filled 4 by 4
    // rectangle must show the selection colour inside.
    Skin_DrawBitmap(dc, &r, nullptr, &skin.selectedTrackHeader);
    EXPECT_EQ(skin.selectedHeaderColor, skintest::At(dc, 1, 1));
}

TEST_F(SkinIni, RepeatedLoadsShowTheSameColours)
{
    // The sum reaches 7 * 31 + 7 * 7 = 266, so the remainder keeps it within a byte (10 in that
    // corner).
    tDIB file = skintest::GreyRamp8(8, 8, [](int x, int y) { return (x * 31 + y * 7) % 256; });
    folder.Write(L"back.bmp", skintest::BmpFile(file));
    Ini(L"[skins]\r\nBackground=back.bmp\r\nTileBackground=0\r\n");
    Load();
    // Copies the 40 bytes of the info header and the 256 colour entries of 4 bytes each (1024). It
    // has to be a copy, because the next Load may replace the bitmap behind the pointer.
    const std::vector<uint8_t> once(reinterpret_cast<uint8_t*>(skin.background.dib),
                                    reinterpret_cast<uint8_t*>(skin.background.dib) + 40 + 1024);
    for (int i = 0; i < 3; ++i)
        Load();
    EXPECT_EQ(0, memcmp(once.data(), skin.background.dib, once.size()));
    // Calling the colourising again on the loaded record changes nothing either.
    Skin_ColorizeAll(&skin);
    // Comparing the colour table byte by byte shows even a small drift, which recolouring the
    // already recoloured table could cause.
    EXPECT_EQ(0, memcmp(once.data(), skin.background.dib, once.size()));
}

TEST_F(SkinIni, BadImagesFallBackToTheDefaultLook)
{
    tDIB good = skintest::GreyRamp8(8, 8, [](int, int) { return 1; });
    std::vector<uint8_t> bmp = skintest::BmpFile(good);
    // The 54 bytes of the second case are exactly the file header (14) and the info header (40),
    // with no colours or pixels after them.
    struct tCASE {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"random bytes", std::vector<uint8_t>(300, 0x5A)},
        {"a file of 54 bytes", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 54)},
        {"a bitmap cut short", std::vector<uint8_t>(bmp.begin(), bmp.begin() + bmp.size() / 2)},
        {"a PNG signature and nothing after it", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Headers that lie: a file size that covers the file but a DIB header that claims more.
    std::vector<uint8_t> taller = bmp;
    // The info header starts after the 14 bytes of the file header. With 8 bytes to a row, 4000
    // rows would need 32,000 bytes of pixels where the file has 64.
    reinterpret_cast<BITMAPINFOHEADER*>(taller.data() + 14)->biHeight = 4000;
    std::vector<uint8_t> wider = bmp;
    // Eight rows of 30,000 bytes would need 240,000 bytes of pixels.
    reinterpret_cast<BITMAPINFOHEADER*>(wider.data() + 14)->biWidth = 30000;
    std::vector<uint8_t> deeper = bmp;
    // At 32 bits the same 8 by 8 pixels take 256 bytes and not 64.
    reinterpret_cast<BITMAPINFOHEADER*>(deeper.data() + 14)->biBitCount = 32;
    std::vector<uint8_t> statedLonger = bmp;
    // One byte too many is the smallest possible overstatement, so a check that is off by one
    // would let it through.
    reinterpret_cast<BITMAPFILEHEADER*>(statedLonger.data())->bfSize = static_cast<DWORD>(bmp.size() + 1);
    std::vector<tCASE> all(std::begin(cases), std::end(cases));
    all.push_back({"taller than the file", taller});
    all.push_back({"wider than the file", wider});
    all.push_back({"deeper than the file", deeper});
    all.push_back({"a file header stating more than the file holds", statedLonger});
    for (const tCASE& c : all) {
        SCOPED_TRACE(c.what);
        folder.Write(L"bad.bmp", c.bytes);
        // The same bad file goes to three kinds of use: a background, a glyph strip and the track
        // colour swatches. Each has its own empty state, checked below.
        Ini(L"[skins]\r\nBackground=bad.bmp\r\nMainButtonGlyphs=bad.bmp\r\nTrackColors=bad.bmp\r\n");
        Load();
        EXPECT_EQ(nullptr, skin.background.dib);
        EXPECT_TRUE(skin.background.flags & SKINIMG_BRUSH);
        EXPECT_EQ(0, skin.mainButtonGlyphs.count);
        EXPECT_EQ(0, skin.trackColorSwatches.count);
        CMemoryDC dc(8, 8);
        RECT r = {0, 0, 8, 8};
        EXPECT_TRUE(Skin_DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE));
    }
    // The sound file itself is used.
    folder.Write(L"bad.bmp", bmp);
    // The skins.ini of the last case still names this file, so only the bytes have changed. That
    // pins the failures above on the bytes and not on the path or the keys.
    Load();
    EXPECT_NE(nullptr, skin.background.dib);
}

TEST_F(SkinIni, GlyphStripsBecomeTheMainListsAndScriptGlyphsAreAppended)
{
    // Square cells of 16 pixels match the built-in glyph size, so the strips split into 5 and 2
    // glyphs.
    tDIB main = Glyphs(5, 16, 16), script = Glyphs(2, 16, 16);
    folder.Write(L"main.bmp", skintest::BmpFile(main));
    folder.Write(L"script.bmp", skintest::BmpFile(script));
    folder.Write(L"more.bmp", skintest::BmpFile(script));
    Ini(L"[skins]\r\nMainButtonGlyphs=main.bmp\r\n");
    Load();
    EXPECT_EQ(5, skin.mainButtonGlyphs.count);
    EXPECT_EQ(0, skin.glyphBase[SKIN_FIRSTSCRIPTGLYPH]);
    // Trimming with no script glyphs leaves the lists alone.
    Skin_TrimScriptGlyphs(&skin);
    // The real image list is asked here, since the count in the record could stay right while the
    // list lost images.
    EXPECT_EQ(5, ImageList_GetImageCount(skin.mainButtonGlyphs.normal));
    Ini(L"[skins]\r\nMainButtonGlyphs=main.bmp\r\nScriptButtonGlyphs=script.bmp\r\n");
    Load();
    EXPECT_EQ(7, skin.mainButtonGlyphs.count);
    // The base is the index of the first script glyph, equal to the number of main glyphs before
    // it: 5 of the 7.
    EXPECT_EQ(5, skin.glyphBase[SKIN_FIRSTSCRIPTGLYPH]);
    for (HIMAGELIST list : {skin.mainButtonGlyphs.normal, skin.mainButtonGlyphs.hot, skin.mainButtonGlyphs.disabled})
        EXPECT_EQ(7, ImageList_GetImageCount(list));
    // The return value is the index of the first glyph added. The list held 7, so the new ones are
    // 7 and 8 and the count becomes 9, while the base stays at the first script glyph, 5.
    EXPECT_EQ(7, Skin_AddScriptGlyphs(&skin, folder.Path(L"more.bmp").c_str()));
    EXPECT_EQ(9, skin.mainButtonGlyphs.count);
    EXPECT_EQ(5, skin.glyphBase[SKIN_FIRSTSCRIPTGLYPH]);
    // A file that is not there gives 0 and adds nothing.
    EXPECT_EQ(0, Skin_AddScriptGlyphs(&skin, folder.Path(L"none.bmp").c_str()));
    // Trimming keeps the first script glyph.
    Skin_TrimScriptGlyphs(&skin);
    // Of the 9 glyphs, the 5 main ones and the first script glyph remain. The normal, hot and
    // disabled lists are used with the same index, so all three must shrink together.
    EXPECT_EQ(6, skin.mainButtonGlyphs.count);
    for (HIMAGELIST list : {skin.mainButtonGlyphs.normal, skin.mainButtonGlyphs.hot, skin.mainButtonGlyphs.disabled})
        EXPECT_EQ(6, ImageList_GetImageCount(list));
    // A reload clears the lists, keeping them.
    HIMAGELIST normal = skin.mainButtonGlyphs.normal;
    Ini(L"[skins]\r\nMainButtonGlyphs=main.bmp\r\n");
    Load();
    // The handle is the same as before the reload, so code that holds on to the list keeps a valid
    // one; only its contents are new.
    EXPECT_EQ(normal, skin.mainButtonGlyphs.normal);
    EXPECT_EQ(5, skin.mainButtonGlyphs.count);
}

TEST_F(SkinIni, ThePrivateFontsComeAndGoWithTheirFiles)
{
    skintest::ForgetChosenFonts();
    // Installing comes before loading because the load is what creates the handle font, and that
    // needs the private font to be present.
    Fonts_Install();
    Load();
    // The handle font of the skin is there while the fonts are.
    ASSERT_NE(nullptr, skin.handleFont);
    HDC screen = GetDC(nullptr);
    // A font handle alone would not prove the face, as GDI substitutes silently. Selecting it
    // shows the face and height really used.
    HGDIOBJ old = SelectObject(screen, skin.handleFont);
    TEXTMETRICW tm = {};
    GetTextMetricsW(screen, &tm);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, face);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    EXPECT_STREQ(L"NkHandle", face);
    EXPECT_EQ(10, tm.tmHeight);
    // So is the logo font.
    EXPECT_STREQ(L"NkLogo", LogoFaceChosen().c_str());
    // Their files live in a folder of this process.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wchar_t mine[MAX_PATH], logo[MAX_PATH];
    // GetTempPathW ends its result with a backslash, so the folder name follows directly. The
    // process number at its end keeps programs running side by side apart.
    swprintf(mine, MAX_PATH, L"%lsTovin.fonts.%lu\\NkHandle.fnt", temp, GetCurrentProcessId());
    swprintf(logo, MAX_PATH, L"%lsTovin.fonts.%lu\\NkLogo.ttf", temp, GetCurrentProcessId());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(mine));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(logo));
    Fonts_Uninstall();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(mine));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(logo));
    // Cuts the file name off, leaving the path of the folder, so the check that follows shows that
    // the folder has gone as well as the files.
    mine[wcslen(mine) - wcslen(L"NkHandle.fnt")] = 0;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(mine));
    // Removed, the logo font is no longer chosen.
    skintest::ForgetChosenFonts();
    EXPECT_STRNE(L"NkLogo", LogoFaceChosen().c_str());
}

TEST_F(SkinIni, TheSweepRemovesOnlyTheFontFoldersOfEndedRuns)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // One name is to be removed: the right prefix with the number of no running process. The
    // others each miss on one point: the number is that of this running process, it has a letter
    // in it, or the prefix is different.
    struct tCASE {
        std::wstring name;
        bool removed;
    };
    // (No process has a number that large.)
    const tCASE cases[] = {
        {L"Tovin.fonts.4000000000", true},
        {L"Tovin.fonts." + std::to_wstring(GetCurrentProcessId()), false},
        {L"Tovin.fonts.12x", false},
        {L"Tovin.fontsX.4000000000", false},
    };
    for (const tCASE& c : cases) {
        const std::wstring folder = temp + c.name;
        // A folder that exists already is accepted, for example one left by a run that broke off
        // before its cleanup.
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        // The file makes the folder non-empty, and RemoveDirectoryW refuses such folders, so the
        // sweep has to delete the contents first.
        HANDLE f = CreateFileW((folder + L"\\NkHandle.fnt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                               nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        // The file was opened without sharing, so an open handle would block its deletion and the
        // sweep would seem to fail.
        CloseHandle(f);
    }
    Fonts_SweepLeftovers();
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name.begin(), c.name.end()));
        const std::wstring folder = temp + c.name;
        EXPECT_EQ(c.removed, GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES);
        // Cleans up the folders that the sweep had to leave. For the removed one both calls simply
        // fail, so their results are not looked at.
        DeleteFileW((folder + L"\\NkHandle.fnt").c_str());
        RemoveDirectoryW(folder.c_str());
    }
}

TEST_F(SkinIni, FontsWithoutTheirResourcesLeaveTheFontsOut)
{
    // Takes away the source the fixture has set up, so installing the fonts finds nothing to write
    // out. The load must still go through, only without a handle font.
    Skin_SetResources(nullptr);
    skintest::ForgetChosenFonts();
    Fonts_Install();
    Load();
    EXPECT_EQ(nullptr, skin.handleFont);
    Fonts_Uninstall();
    // The resources back for the fixture's own checks.
    skintest::SkinResources again;
    // The two failures have codes of their own. Here the folder is writable but there is no
    // resource 77; next, resource 1 exists but the target folder does not. The last call joins the
    // two good halves and succeeds.
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E00A), Res_WriteToFile(77, RT_FONT, folder.Path(L"x.fnt").c_str()));
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E007),
              Res_WriteToFile(1, RT_FONT, folder.Path(L"missing\\folder\\x.fnt").c_str()));
    EXPECT_EQ(NK_S_OK, Res_WriteToFile(1, RT_FONT, folder.Path(L"x.fnt").c_str()));
}

TEST_F(SkinIni, FreeingReleasesEverythingAndZeroes)
{
    tDIB strip = Glyphs(3, 16, 16);
    folder.Write(L"strip.bmp", skintest::BmpFile(strip));
    // These resources give the skin images that do not come from files, next to the strip that
    // serves both as glyphs and as thumbs.
    resources.Add(104, skintest::GreyRamp8(4, 4, [](int, int) { return 3; }));
    resources.Add(106, skintest::GreyRamp8(4, 4, [](int, int) { return 3; }));
    Ini(L"[skins]\r\nTrackButtonGlyphs=strip.bmp\r\nThumbs=strip.bmp\r\n");
    Load();
    // Without this the count of 0 after freeing would prove nothing, as it could have been 0 all
    // along.
    EXPECT_GT(resources.live(), 0);
    EXPECT_EQ(3, skin.trackButtonGlyphs.count);
    Skin_Free(&skin);
    EXPECT_EQ(0, resources.live());
    const tSKIN zero = {};
    // Compares the whole record, so a single pointer, count or size left over fails the test.
    EXPECT_EQ(0, memcmp(&zero, &skin, sizeof(skin)));
}

TEST_F(SkinIni, EachLoadMakesTheTabEdgesAndTheTabFontAfresh)
{
    Load();
    HDC screen = GetDC(nullptr);
    // The caption font's height is measured here because the height of the tab edges is derived
    // from it below. A caption height of 13 would give edges 20 pixels high.
    HGDIOBJ old = SelectObject(screen, NkGetUIFont(104));
    TEXTMETRICW caption = {};
    GetTextMetricsW(screen, &caption);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    // The edge lists come at the first request (the common controls load after the frame shows).
    EXPECT_EQ(nullptr, skin.tabTransitions0);
    EXPECT_EQ(nullptr, skin.tabTransitions1);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        SIZE size = {};
        HIMAGELIST list = Skin_GetTabTransitions(&skin, kind, &size);
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(list, kind ? skin.tabTransitions1 : skin.tabTransitions0);
        // The size may be left out by passing null, and the second request returns the list
        // already made.
        EXPECT_EQ(list, Skin_GetTabTransitions(&skin, kind, nullptr)) << "made once";
        EXPECT_EQ(NKTAB_TRANSITIONS, ImageList_GetImageCount(list));
        // As tall as a strip: the caption font and 7 pixels.
        EXPECT_EQ(caption.tmHeight + 7, size.cy);
        int cx = 0, cy = 0;
        ImageList_GetIconSize(list, &cx, &cy);
        EXPECT_EQ(size.cx, cx);
        EXPECT_EQ(size.cy, cy);
    }
    // The tab font is the caption font's twin, owned by the skin.
    ASSERT_NE(nullptr, g_TabFont);
    EXPECT_EQ(g_TabFont, TabSkin_Font());
    // The fonts are compared by their descriptions, since the skin's font is an object of its own
    // with a different handle.
    LOGFONTW mine = {}, theirs = {};
    GetObjectW(g_TabFont, sizeof(mine), &mine);
    GetObjectW(NkGetUIFont(104), sizeof(theirs), &theirs);
    EXPECT_STREQ(theirs.lfFaceName, mine.lfFaceName);
    EXPECT_EQ(theirs.lfHeight, mine.lfHeight);

    // A recolouring makes the lists there again; a second load (a colour change) drops both until
    // asked, and the font the strips still hold lives on until the load after.
    Skin_ColorizeAll(&skin);
    // Both lists had been requested before the recolouring, so they are there again without a new
    // request.
    EXPECT_NE(nullptr, skin.tabTransitions0);
    EXPECT_EQ(NKTAB_TRANSITIONS, ImageList_GetImageCount(skin.tabTransitions0));
    // Keeps the handle of the first font to follow it through two more loads: replaced but alive
    // after the first of them, deleted after the second.
    HFONT firstFont = g_TabFont;
    Load();
    EXPECT_EQ(nullptr, skin.tabTransitions0);
    EXPECT_EQ(NKTAB_TRANSITIONS, ImageList_GetImageCount(Skin_GetTabTransitions(&skin, 0, nullptr)));
    EXPECT_NE(firstFont, g_TabFont);
    EXPECT_EQ(OBJ_FONT, GetObjectType(firstFont));
    Load();
    // GetObjectType gives 0 for a handle that no longer names an object. The replaced font is thus
    // kept for one load and not for good.
    EXPECT_EQ(0u, GetObjectType(firstFont));

    // Freeing the skin takes the lists and the font; strips fall back to the caption font.
    HFONT last = g_TabFont;
    // Freeing must not leave the global pointing to a deleted font. It becomes null, and
    // TabSkin_Font then answers with the caption font.
    Skin_Free(&skin);
    EXPECT_EQ(nullptr, skin.tabTransitions0);
    EXPECT_EQ(nullptr, skin.tabTransitions1);
    EXPECT_EQ(nullptr, g_TabFont);
    EXPECT_EQ(0u, GetObjectType(last));
    EXPECT_EQ(NkGetUIFont(104), TabSkin_Font());
}
