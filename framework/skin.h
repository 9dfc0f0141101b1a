// The skin: the images, glyph lists, sizes and colours the editor's own controls draw with. Built-in
// defaults (the language module's images) that skins.ini beside the program may replace image by
// image and number by number; palette images follow the system colours, glyph strips become image
// lists with hot and disabled variants. Loaded by the frame at creation, on every system colour or
// settings change and when the skin preferences change. User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include "include/result.h"
#include "nklang.h"

// tSKINIMAGE flags.
enum : uint32_t {
    SKINIMG_TILE = 0x1,       // tiled rather than stretched
    SKINIMG_RESOURCE = 0x2,   // the DIB came from the resource loader (released through it)
    SKINIMG_COLORIZE = 0x4,   // the palette follows the system colours
    SKINIMG_MASK = 0x8,       // magenta 0xFF00FF is transparent
    SKINIMG_GLOBAL = 0x10,    // the DIB is a global-memory block of its own
    SKINIMG_BRUSH = 0x20,     // gdiObject is a brush
};
// A DIB with neither SKINIMG_RESOURCE nor SKINIMG_GLOBAL is a mapped view of a BMP file.

struct tSKINIMAGE {
    BITMAPINFOHEADER* dib;    // the image, or null
    void* savedPalette;       // the colour table as loaded, kept while the image is colourised
    uint32_t flags;
    HGDIOBJ gdiObject;        // a device bitmap made from the DIB, a brush (SKINIMG_BRUSH), or null
};

// The built-in default of an image.
struct tSKINIMAGEDEFAULT {
    uint32_t resourceId;      // 0 for none
    uint8_t tile, colorize, mask, edge;
};

// A glyph strip cut into up to three image lists (normal, hot, disabled), image k of each the same cell.
struct tSKINGLYPHSET {
    int32_t count;            // images in each list
    int32_t cellWidth;
    int32_t rowHeight;        // written by the glyph loader
    HIMAGELIST normal, hot, disabled;
};

// Fader and trackbar thumbs: their glyph lists and the sizes of the vertical and horizontal thumb.
struct tSKINTHUMBSET {
    tSKINGLYPHSET glyphs;
    int32_t vertSizeX, vertSizeY, horzSizeX, horzSizeY;
};

// The preferences a load reads, handed over by the shell (this floor keeps no preference record).
struct tSKINPREFS {
    int32_t highColor;              // the display shows more than 256 colours
    uint32_t optionFlags;           // "Skin Option Flags": bit 0 device bitmaps, bit 31 skins.ini not read
    uint32_t eventColor;            // the event colour word the light selection starts from
    int32_t lightSelectionAlpha;    // "Light Selection Alpha"
    int32_t headerSelectionAlpha;   // "Header Selection Alpha"
    float blendLevel;               // "UI Blend Level": the glyph tint's opacity
    float saturationLevel;          // "UI Saturation Level"
    uint32_t trackColors[8];        // "UI Track colors" (0x00BBGGRR)
    uint32_t timeTextColor;         // "Time Text Color" and "Time Background Color" in effect
    uint32_t timeBackColor;
    wchar_t timeFontFace[64];       // "Font for Time display" in effect
};
#define SKIN_OPTION_DEVICEBITMAPS 0x1u
#define SKIN_OPTION_NOINI 0x80000000u

struct tSKIN {
    tSKINIMAGE background, trackHeader, selectedTrackHeader, scribblePad, busBackground;
    tSKINIMAGE horzFaderSilk, vertFaderSilk, vertStereoFaderSilk, horzAssignSilk, horzScrubSilk;
    tSKINIMAGE horzFaderThumb, vertFaderThumb, vertStereoFaderThumb, horzAssignThumb;
    tSKINIMAGE scrubThumb, scrubSetThumb, envelopeHandles;
    int32_t glyphBase[6];           // [4] firstScriptGlyph: the first script glyph of the main lists
    tSKINIMAGE horzMeter, vertMeter;
    tSKINGLYPHSET trackButtonGlyphs, mainButtonGlyphs, stockMenuButtonGlyphs, explorerButtonGlyphs, explorerIcons;
    tSKINGLYPHSET panSpeakerGlyphs;
    tSKINIMAGE panSpeakers, panBackground;
    tSKINGLYPHSET panSpeaker2Glyphs;
    tSKINIMAGE panSpeakers2, panBackground2;
    tSKINGLYPHSET dockWinButtons;
    tSKINTHUMBSET thumbs, autoThumbs, speedThumbs, speedSetThumbs;
    tSKINGLYPHSET videoMotionButtons;
    tSKINIMAGE videoMotionButtonGlyphs;
    int32_t scribblePadEdge, horzFaderSilkEdge, horzAssignSilkEdge, horzScrubSilkEdge, vertFaderSilkEdge;
    int32_t frameHotButtons;
    HFONT handleFont;               // the private handle font, or null
    SIZE tabTransitionSize0;
    HIMAGELIST tabTransitions0;
    SIZE tabTransitionSize1;
    HIMAGELIST tabTransitions1;
    tSKINIMAGE busButtons, busBlocks, fxBlocks;
    tSKINGLYPHSET busButtonGlyphs, busBlockGlyphs, fxBlockGlyphs;
    tSKINGLYPHSET trackColorSwatches;
    tSKINGLYPHSET eventPanCropButtons;
    tSKINIMAGE eventPanCropButtonGlyphs;

    // Computed with the skin.
    COLORREF lightSelectionColor;
    COLORREF selectedHeaderColor;
    // skins.ini's time display values, or the preferences' when it has none (the shell writes them back).
    uint32_t timeTextColor, timeBackColor;
    wchar_t timeFontFace[64];
    // What the load read: the preferences, the skin ID in effect and the default set.
    tSKINPREFS prefs;
    int32_t skinId;
    int32_t defaultSet;
};
#define SKIN_FIRSTSCRIPTGLYPH 4

extern tSKIN g_Skin;

// Where the built-in images and fonts come from: the shell's resource loaders over its language
// module. Without them the skin has no built-in images.
struct tSKINRESOURCES {
    HNKLANG lang;
    BITMAPINFOHEADER* (*loadDib)(UINT id);      // null when missing
    void (*freeDib)(BITMAPINFOHEADER* dib);
};
void Skin_SetResources(const tSKINRESOURCES* resources);
// Test hook: the skins.ini to read instead of the one beside the program (null: that one).
void Skin_SetIniPath(const wchar_t* path);

// ---- Loading (skin.cpp) ----

// (Re)loads the whole skin for the ID (0 to 9) with the preferences given. Missing or unreadable
// values, files and resources fall back to the built-in default or to no image; nothing is reported.
void Skin_Load(tSKIN* skin, int32_t skinId, const tSKINPREFS* prefs);
// Releases every image list, GDI object, font and DIB of the record and zeroes it.
void Skin_Free(tSKIN* skin);
// One image: from the ini value (a three-character resource id 100 to 999, or a BMP or PNG path),
// else the default. path empty: the default only.
void Skin_LoadImage(tSKINIMAGE* image, const tSKINIMAGEDEFAULT* def, const wchar_t* path, const wchar_t* section,
                    const wchar_t* key);
// A BMP (used in place from a mapped view when it is sound) or PNG file; the image stays empty when
// the file is neither or lies about its size.
void Skin_LoadImageFile(const wchar_t* path, tSKINIMAGE* image);
void Skin_FreeImage(tSKINIMAGE* image);
// Appends a BMP or PNG strip's glyphs to the three main button lists; the index of the first glyph
// added (0 when nothing was added).
int32_t Skin_AddScriptGlyphs(tSKIN* skin, const wchar_t* path);
// Removes the glyphs after the first script glyph from the main lists.
void Skin_TrimScriptGlyphs(tSKIN* skin);
// The tab transition list of kind 0 (tabs opening downwards) or 1 (upwards), made by the kernel at
// the first request after a load; its image size in the record (and out when asked).
HIMAGELIST Skin_GetTabTransitions(tSKIN* skin, int kind, SIZE* size);

// The private fonts ("NkHandle" for the skin's handle font, "NkLogo" for the logo mark), added for
// this process only; Fonts_Uninstall removes them and their files.
void Fonts_Install();
void Fonts_Uninstall();
// Removes the font folders of runs that ended without removing theirs (start-up leaves this until
// after the frame shows).
void Fonts_SweepLeftovers();
// Writes a resource of the language module to a file. 0; 0x8004E00A missing; 0x8000FFFF cannot be
// loaded or empty; 0x8004E007 the file cannot be opened; 0x8004E009 short write.
[[nodiscard]] NKRESULT Res_WriteToFile(UINT id, const wchar_t* type, const wchar_t* path);

// ---- Image processing (skin_image.cpp) ----

// Recolours the record's palette images to the system colours, computes the selection colours and
// makes the background brushes or bitmaps.
void Skin_ColorizeAll(tSKIN* skin);
// Kinds of Skin_ColorizePalette: 1 backgrounds, 2 the rest, 3 selected headers.
void Skin_ColorizePalette(BITMAPINFOHEADER* dib, void** savedPalette, int kind, bool protectMagenta);
// a moved toward b by amount / 256 per channel; raise keeps two close colours visibly apart.
COLORREF Skin_BlendColor(COLORREF a, COLORREF b, int amount, bool raise);
// Cuts a strip into the set's lists (1 to 3): the normal list's image count.
int32_t Skin_LoadGlyphSet(const tSKINIMAGE* image, tSKINGLYPHSET* set, int listCount, int32_t* previousCount,
                          bool clear, bool tint, bool masked);
// The track colour swatches: the number of swatches.
int32_t Skin_LoadTrackColorSwatches(const tSKINIMAGE* image, tSKINGLYPHSET* set, int listCount);
// The pixel operations of the glyph lists (32-bit DIB order blue, green, red, alpha).
// colour -1: the caption tint; opacity 0 to 255, 0 meaning "UI Blend Level".
void Skin_TintDibCells(const BITMAPINFOHEADER* dib, void* bits, const RECT* area, COLORREF colour, float opacity,
                       bool desaturate);
uint32_t Skin_HotPixel(uint32_t bgra);
uint32_t Skin_PremultiplyOnFace(uint32_t bgra, COLORREF face);
// The caption tint colour of the glyphs.
COLORREF Skin_TintColor();

// ---- Drawing (skin_draw.cpp) ----

// A scaled copy of a skin image, kept by the control that draws it.
struct tSKINCACHE {
    HBITMAP bitmap;
    HBITMAP mask;             // monochrome, white where the image is transparent; or null
    int32_t width, height;
};

// Fills the rectangle with a skin image; the offset rectangle's left and top (the rectangle's own when
// null) are the image coordinates shown at the rectangle's top-left corner.
void Skin_DrawBitmap(HDC dc, const RECT* rect, const RECT* offset, const tSKINIMAGE* image);
// The one colour Skin_DrawBitmap fills with, when the image draws as a plain colour (no picture, no
// patterned brush); false otherwise.
bool Skin_GetPlainColour(const tSKINIMAGE* image, COLORREF* colour);
// DrawEdge whose BF_MIDDLE is the skin background when the skin has one.
BOOL Skin_DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
// The skin background's brush when it is a solid brush, else the system's face brush.
HBRUSH Skin_GetBackgroundBrush();
void Skin_BuildCache(tSKINCACHE* cache, int32_t width, int32_t height, const tSKINIMAGE* image, int32_t cap,
                     bool vertical);
void Skin_BlitCached(HDC dc, const RECT* rect, const tSKINCACHE* cache, int32_t sourceX, int32_t sourceY);
void Gdi_FreeObjectPair(tSKINCACHE* cache);
// The thumb width the silk leaves for (32 without a record).
struct tSKINTHUMB {
    int32_t width, height;
};
void Skin_DrawHorzSilk(HDC dc, const RECT* rect, const int32_t* cap, const tSKINTHUMB* thumb,
                       const tSKINIMAGE* image, tSKINCACHE* cache);
void Skin_DrawSilkInRect(HDC dc, const RECT* rect, const int32_t* cap, const tSKINIMAGE* image, tSKINCACHE* cache);
// The pixel bits of a packed DIB; a copy of one in a new global block (null when it cannot).
void* Skin_GetDibBits(const BITMAPINFOHEADER* dib);
BITMAPINFOHEADER* Skin_CopyDib(const BITMAPINFOHEADER* dib);
