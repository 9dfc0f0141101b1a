// Skin image processing: palette images recoloured to the system colours, the selection colours and
// background brushes, glyph strips cut into image lists with tinted, hot and disabled variants, and
// the track colour swatches.
#include "framework/skin.h"
#include "framework/skin_internal.h"
#include "framework/tab_skin.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nkdib.h"
#include "nkvideo.h"

namespace {

// Turns loaded skin DIBs into what the controls draw with, along two paths. Skin_ColorizeAll maps
// palettes through a brightness ramp anchored on system colours, computes the selection colours
// and only then makes brushes and device bitmaps from the results. Skin_LoadGlyphSet and
// Skin_LoadTrackColorSwatches cut a 32-bit strip into row sections, run pixel callbacks over them
// and let AddRow append them to image lists. SkinDib_Layout is the shared gate: its sound flag has
// to be tested before a DIB's bits or colour table are used. Preferences come from the record on
// the first path and from Skin_ActivePrefs on the second.
constexpr uint32_t kMagenta = 0xFF00FF;   // COLORREF and DIB order alike

struct tRGB {
    int r, g, b;
};

tRGB Rgb(COLORREF c)
{
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

int Lum(const tRGB& c)
{
    return (c.r + c.g + c.b) / 3;
}

// The anchors of a colourising ramp: colours A and B at indexes e < f.
struct tANCHORS {
    tRGB a, b;
    int e, f;
};

// Ordinary images put the shadow colour at level 128 and the face colour at 192. Selected headers
// (kind 3) start from the average of shadow and highlight instead, brought to the shadow's
// brightness, with a colour half as bright again as the upper anchor.
tANCHORS Anchors(int kind)
{
    if (kind != 3)
        return {Rgb(GetSysColor(COLOR_3DSHADOW)), Rgb(GetSysColor(COLOR_3DFACE)), 128, 192};
    const tRGB s = Rgb(GetSysColor(COLOR_3DSHADOW)), h = Rgb(GetSysColor(COLOR_HIGHLIGHT));
    const tRGB m = {(s.r + h.r) / 2, (s.g + h.g) / 2, (s.b + h.b) / 2};
    const int lumS = Lum(s), lumM = Lum(m);
    tRGB a = m;
    // Shadow (160,160,160) and highlight (0,120,215) average to (80,140,187), brightness 135
    // against 160. That is more than 20 apart, so it is scaled to (94,165,221), and raise makes
    // the upper anchor (141,247,255). The test for lumM above zero keeps the division valid.
    if ((lumM < lumS - 20 || lumM > lumS + 20) && lumM > 0) {
        auto scale = [&](int c) { return std::min(255, c * lumS / lumM); };
        a = {scale(m.r), scale(m.g), scale(m.b)};
    }
    auto raise = [](int c) { return c > 170 ? 255 : c * 3 / 2; };
    const tRGB b = {raise(a.r), raise(a.g), raise(a.b)};
    // When the mix lands within 20 of the shadow in all three channels, moving the indexes sets it
    // apart: with a light shadow level 128 falls below A and gets darker, with a dark one it falls
    // above A and gets lighter.
    const bool nearShadow = std::abs(a.r - s.r) <= 20 && std::abs(a.g - s.g) <= 20 && std::abs(a.b - s.b) <= 20;
    if (!nearShadow)
        return {a, b, 128, 192};
    return lumS > 127 ? tANCHORS{a, b, 146, 204} : tANCHORS{a, b, 110, 180};
}

// 256 levels through 0, A at e, B at f and 255, straight between neighbouring anchors.
void BuildRamp(uint8_t ramp[256], int a, int b, int e, int f)
{
    const int index[4] = {0, e, f, 255}, value[4] = {0, a, b, 255};
    for (int i = 0; i < 4; ++i)
        ramp[index[i]] = static_cast<uint8_t>(value[i]);
    for (int i = 0; i < 3; ++i) {
        const int lo = index[i], hi = index[i + 1];
        for (int k = lo + 1; k < hi; ++k)
            ramp[k] = static_cast<uint8_t>(value[i] + static_cast<int>(static_cast<double>(k - lo) *
                                                                         (value[i + 1] - value[i]) / (hi - lo + 1)));
    }
}

// A DIB of the skin's own block: resource images and file views are read-only, so a palette to be
// changed is first copied into a block of the record's own.
bool MakeOwn(tSKINIMAGE* image)
{
    if (!image->dib || (image->flags & SKINIMG_GLOBAL))
        return image->dib != nullptr;
    BITMAPINFOHEADER* copy = Skin_CopyDib(image->dib);
    if (!copy)
        return false;
    // The copy exists before the old DIB goes, so a failed allocation leaves the image as it was.
    // The release has to see the old flags, because they tell how the DIB was obtained; they
    // change afterwards.
    SkinImage_ReleaseDib(image);
    image->dib = copy;
    image->flags = (image->flags & ~SKINIMG_RESOURCE) | SKINIMG_GLOBAL;
    return true;
}

void Colorize(tSKINIMAGE* image, int kind)
{
    if (!(image->flags & SKINIMG_COLORIZE) || !image->dib)
        return;
    if (image->dib->biBitCount > 8 || !MakeOwn(image))
        return;
    Skin_ColorizePalette(image->dib, &image->savedPalette, kind, (image->flags & SKINIMG_MASK) != 0);
}

// Runs again on each recolouring, so the previous object is deleted first. SKINIMG_BRUSH must
// agree with what gdiObject holds, since Skin_DrawBitmap casts by it: set when there is no DIB,
// clear when there is one.
void MakeBrush(const tSKIN* skin, tSKINIMAGE* image, int kind)
{
    if (image->dib)
        image->flags &= ~SKINIMG_BRUSH;
    else
        image->flags |= SKINIMG_BRUSH;
    if (image->gdiObject)
        DeleteObject(image->gdiObject);
    image->gdiObject = nullptr;
    if (!image->dib) {
        image->gdiObject = CreateSolidBrush(kind == 3 ? skin->selectedHeaderColor : GetSysColor(COLOR_3DFACE));
        return;
    }
    const tSKINDIBLAYOUT l = SkinDib_Layout(image->dib);
    if (!l.sound)
        return;
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(image->dib);
    const void* bits = Skin_GetDibBits(image->dib);
    HDC screen = GetDC(nullptr);
    // Either way the result is a bitmap in the screen's format with the palette already applied,
    // so later palette changes do not reach it until it is made again.
    if (skin->prefs.optionFlags & SKIN_OPTION_DEVICEBITMAPS) {
        image->gdiObject = CreateDIBitmap(screen, image->dib, CBM_INIT, bits, info, DIB_RGB_COLORS);
    } else if (HBITMAP bitmap = CreateCompatibleBitmap(screen, l.width, l.height)) {
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        StretchDIBits(dc, 0, 0, l.width, l.height, 0, 0, l.width, l.height, bits, info, DIB_RGB_COLORS, SRCCOPY);
        SelectObject(dc, old);
        DeleteDC(dc);
        image->gdiObject = bitmap;
    }
    ReleaseDC(nullptr, screen);
}

uint32_t Pack(const tNKRGBA& p)
{
    return static_cast<uint32_t>(p.b) | (static_cast<uint32_t>(p.g) << 8) | (static_cast<uint32_t>(p.r) << 16) |
           (static_cast<uint32_t>(p.a) << 24);
}

tNKRGBA Unpack(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// ---- Pixel operations ----

struct tTINT {
    tNKRGBA colour;
    int opacity;            // 0 to 255
    float saturation;       // below 0.99999 the pixel's saturation is scaled first
};

// The tint colour blended over the pixel with the tint's opacity; the pixel keeps its alpha.
void NKCALL TintPixel(tNKRGBA* p, void* data)
{
    const tTINT& t = *static_cast<const tTINT*>(data);
    // At opacity 128 a channel of 100 under a tint of 200 becomes 100 + 100 * 128 / 255 = 150; 0
    // keeps the pixel and 255 replaces its colour.
    auto over = [&](int c, int tc) { return static_cast<uint8_t>(c + (tc - c) * t.opacity / 255); };
    p->b = over(p->b, t.colour.b);
    p->g = over(p->g, t.colour.g);
    p->r = over(p->r, t.colour.r);
}

void NKCALL TintPixelDesaturated(tNKRGBA* p, void* data)
{
    const tTINT& t = *static_cast<const tTINT*>(data);
    // Full saturation skips the round trip through HSL and its rounding. Alpha is put aside
    // because the conversion back writes to the same pixel.
    if (t.saturation < 0.99999f) {
        tNKHSL hsl;
        NKRGBA_To_NKHSL(p, &hsl);
        hsl.s *= t.saturation;
        const uint8_t alpha = p->a;
        NKHSL_To_NKRGBA(&hsl, p);
        p->a = alpha;
    }
    TintPixel(p, data);
}

void NKCALL HotPixel(tNKRGBA* p, void*)
{
    *p = Unpack(Skin_HotPixel(Pack(*p)));
}

void NKCALL PremultiplyOnFace(tNKRGBA* p, void* data)
{
    *p = Unpack(Skin_PremultiplyOnFace(Pack(*p), *static_cast<const COLORREF*>(data)));
}

void NKCALL Premultiply(tNKRGBA* p, void*)
{
    p->b = static_cast<uint8_t>(p->b * p->a / 255);
    p->g = static_cast<uint8_t>(p->g * p->a / 255);
    p->r = static_cast<uint8_t>(p->r * p->a / 255);
}

// ---- Glyph rows ----

// A 32-bit section of one strip row, the strip's way up.
struct tROWSECTION {
    BITMAPINFO info = {};
    void* bits = nullptr;
    HBITMAP bitmap = nullptr;
    ~tROWSECTION()
    {
        if (bitmap)
            DeleteObject(bitmap);
    }
};

bool MakeRowSection(tROWSECTION* s, int32_t width, int32_t height, bool topDown)
{
    if (NkVideo_InitBitmapInfo(&s->info, NKPIXEL_BGRA32S, width, topDown ? -height : height, nullptr, 0, 0) != 0)
        return false;
    s->bitmap = CreateDIBSection(nullptr, &s->info, DIB_RGB_COLORS, &s->bits, nullptr, 0);
    return s->bitmap != nullptr;
}

// Visual row r of the strip (rows of rowHeight from the top) into the section.
void CopyRow(const tSKINDIBLAYOUT& l, const BITMAPINFOHEADER* strip, int32_t rowHeight, int r, tROWSECTION* s)
{
    // The source rectangle counts rows as they lie in memory. In a bottom-up strip of 48 rows with
    // rowHeight 16 the top visual row 0 starts at 48 - 16 = 32.
    const int32_t top = l.topDown ? r * rowHeight : l.height - (r + 1) * rowHeight;
    const RECT src = {0, top, l.width, top + rowHeight};
    (void)NkDibCopy(&s->info.bmiHeader, s->bits, nullptr, 0, strip, Skin_GetDibBits(strip), &src, l.stride,
                    NKDIBCOPY_CONVERT);
}

HIMAGELIST* ListOf(tSKINGLYPHSET* set, int r)
{
    return r == 0 ? &set->normal : r == 1 ? &set->hot : &set->disabled;
}

// The list, made when missing or when its cells have another size.
HIMAGELIST EnsureList(HIMAGELIST* list, int32_t cx, int32_t cy, UINT flags, int initial)
{
    // A list of another cell size is destroyed with its images, so handles to it become invalid
    // and indexes start again at 0.
    if (*list) {
        int w = 0, h = 0;
        ImageList_GetIconSize(*list, &w, &h);
        if (w == cx && h == cy)
            return *list;
        ImageList_Destroy(*list);
    }
    *list = ImageList_Create(cx, cy, flags, initial, 0);
    return *list;
}

void AddRow(tSKINGLYPHSET* set, int r, tROWSECTION* s, int32_t across, bool masked)
{
    const RECT all = {0, 0, s->info.bmiHeader.biWidth, std::abs(s->info.bmiHeader.biHeight)};
    GdiFlush();
    // When NkOSVersionOK(6) fails or masked is asked for, the glyph is blended onto the current
    // face colour and fully transparent pixels, turned magenta, are masked out. Such a list
    // carries the face colour in its pixels and has to be rebuilt when that changes.
    if (!NkOSVersionOK(6) || masked) {
        COLORREF face = GetSysColor(COLOR_3DFACE);
        (void)NkDibCustomBlend(&s->info.bmiHeader, s->bits, &all, 0, PremultiplyOnFace, &face);
        if (HIMAGELIST list = EnsureList(ListOf(set, r), set->cellWidth, set->rowHeight, ILC_COLOR24 | ILC_MASK, across))
            ImageList_AddMasked(list, s->bitmap, kMagenta);
        return;
    }
    (void)NkDibCustomBlend(&s->info.bmiHeader, s->bits, &all, 0, Premultiply, nullptr);
    if (HIMAGELIST list = EnsureList(ListOf(set, r), set->cellWidth, set->rowHeight, ILC_COLOR32, across))
        ImageList_Add(list, s->bitmap, nullptr);
}

int32_t NormalCount(const tSKINGLYPHSET* set)
{
    return set->normal ? ImageList_GetImageCount(set->normal) : 0;
}

tTINT CaptionTint(const tSKINPREFS& prefs)
{
    const COLORREF c = Skin_TintColor();
    tTINT t;
    t.colour = {GetBValue(c), GetGValue(c), GetRValue(c), 255};
    t.opacity = std::clamp(static_cast<int>(prefs.blendLevel * 255), 0, 255);
    t.saturation = prefs.saturationLevel;
    return t;
}

} // namespace

// ---- DIB layout ----

tSKINDIBLAYOUT SkinDib_Layout(const BITMAPINFOHEADER* dib)
{
    tSKINDIBLAYOUT l = {};
    // Core headers of 12 bytes are refused by size. BI_BITFIELDS is refused as well, because its
    // masks would sit where the colour table is expected and shift the pixel bits.
    if (!dib || dib->biSize < sizeof(BITMAPINFOHEADER) || dib->biSize > sizeof(BITMAPV5HEADER) ||
        dib->biCompression != BI_RGB)
        return l;
    const WORD bits = dib->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return l;
    // Widened to 64 bits first, since the most negative 32-bit height has no positive counterpart
    // in 32 bits.
    const int64_t w = dib->biWidth, h = dib->biHeight < 0 ? -static_cast<int64_t>(dib->biHeight) : dib->biHeight;
    if (w < 1 || h < 1 || w > NKDIB_MAXSIDE || h > NKDIB_MAXSIDE || w * h > NKDIB_MAXPIXELS)
        return l;
    uint32_t colours = dib->biClrUsed;
    if (bits <= 8) {
        // A count of 0 means the full table, 256 entries at 8 bits; a count above what the depth
        // can index is marked with 0xFFFFFFFF and refused below.
        if (colours == 0 || colours > (1u << bits))
            colours = colours == 0 ? 1u << bits : 0xFFFFFFFFu;
    } else if (colours > 256) {
        colours = 0xFFFFFFFFu;
    }
    if (colours == 0xFFFFFFFFu)
        return l;
    l.colours = colours;
    l.width = static_cast<int32_t>(w);
    l.height = static_cast<int32_t>(h);
    l.topDown = dib->biHeight < 0;
    // Rows are padded to 4 bytes: 25 pixels at 24 bits are 600 bits, rounded up to 608, which is
    // 76 bytes.
    l.stride = static_cast<int32_t>(((w * bits + 31) & ~31) / 8);
    l.bitsOffset = dib->biSize + 4u * colours;
    l.size = l.bitsOffset + static_cast<size_t>(l.stride) * static_cast<size_t>(h);
    l.sound = true;
    return l;
}

void* Skin_GetDibBits(const BITMAPINFOHEADER* dib)
{
    if (!dib)
        return nullptr;
    // Has to agree with bitsOffset in SkinDib_Layout. A 4-bit DIB with biClrUsed 0 has 16 entries,
    // so with a 40-byte header its bits start at 40 + 64 = 104.
    uint32_t colours = dib->biClrUsed;
    if (colours == 0 && dib->biBitCount <= 8)
        colours = 1u << dib->biBitCount;
    return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(dib) + dib->biSize + 4u * colours);
}

BITMAPINFOHEADER* Skin_CopyDib(const BITMAPINFOHEADER* dib)
{
    const tSKINDIBLAYOUT l = SkinDib_Layout(dib);
    if (!l.sound)
        return nullptr;
    auto* copy = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, l.size));
    if (copy)
        memcpy(copy, dib, l.size);
    return copy;
}

// ---- Colourising ----

COLORREF Skin_BlendColor(COLORREF a, COLORREF b, int amount, bool raise)
{
    const tRGB x = Rgb(a), y = Rgb(b);
    if (raise) {
        // The step is raised until the result differs from a by about 80 in total. From
        // (240,240,240) to (0,120,215) the distance is 385.1, so amount is at least 53, which
        // gives (191,216,235). The 0.1 keeps equal colours from dividing by zero; a distance under
        // 80 gives 255, nearly all the way to b.
        const double distance = std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b) + 0.1;
        amount = std::max(amount, static_cast<int>(255.0 * std::min(1.0, 80.0 / distance) + 0.5));
    }
    auto channel = [amount](int p, int q) { return p + (q - p) * amount / 256; };
    return RGB(channel(x.r, y.r), channel(x.g, y.g), channel(x.b, y.b));
}

void Skin_ColorizePalette(BITMAPINFOHEADER* dib, void** savedPalette, int kind, bool protectMagenta)
{
    const tSKINDIBLAYOUT l = SkinDib_Layout(dib);
    if (!l.sound || dib->biBitCount > 8 || !savedPalette)
        return;
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(dib) + dib->biSize);
    const size_t bytes = sizeof(RGBQUAD) * l.colours;
    // Recolouring starts from the colours as loaded; working on the last result would drift
    // further with each system colour change. The saved table is as long as the palette, so the
    // DIB must keep its colour count between calls.
    if (*savedPalette) {
        memcpy(table, *savedPalette, bytes);
    } else {
        *savedPalette = malloc(bytes);
        if (!*savedPalette)
            return;
    }
    memcpy(*savedPalette, table, bytes);
    const tANCHORS an = Anchors(kind);
    uint8_t red[256], green[256], blue[256];
    BuildRamp(red, an.a.r, an.b.r, an.e, an.f);
    BuildRamp(green, an.a.g, an.b.g, an.e, an.f);
    BuildRamp(blue, an.a.b, an.b.b, an.e, an.f);
    for (uint32_t i = 0; i < l.colours; ++i) {
        RGBQUAD& q = table[i];
        // Skin_BuildCache finds transparent pixels by comparing with pure magenta, so that entry
        // must survive exactly.
        if (protectMagenta && q.rgbBlue == 255 && q.rgbGreen == 0 && q.rgbRed == 255)
            continue;
        const int level = (q.rgbBlue + q.rgbGreen + q.rgbRed) / 3;
        q.rgbRed = red[level];
        q.rgbGreen = green[level];
        q.rgbBlue = blue[level];
    }
}

void Skin_ColorizeAll(tSKIN* skin)
{
    if (!skin)
        return;
    Colorize(&skin->background, 1);
    if (skin->trackHeader.dib != skin->background.dib)
        Colorize(&skin->trackHeader, 2);
    if (skin->selectedTrackHeader.dib != skin->background.dib &&
        skin->selectedTrackHeader.dib != skin->trackHeader.dib)
        Colorize(&skin->selectedTrackHeader, 3);
    Colorize(&skin->scribblePad, 2);
    Colorize(&skin->busBackground, 1);
    for (tSKINIMAGE* image : {&skin->horzFaderSilk, &skin->horzAssignSilk, &skin->vertFaderSilk,
                              &skin->vertStereoFaderSilk, &skin->horzScrubSilk, &skin->horzFaderThumb,
                              &skin->horzAssignThumb, &skin->vertFaderThumb, &skin->vertStereoFaderThumb,
                              &skin->scrubThumb, &skin->scrubSetThumb, &skin->horzMeter, &skin->vertMeter})
        Colorize(image, 2);
    Colorize(&skin->panBackground, 1);

    const tSKINPREFS& p = skin->prefs;
    skin->lightSelectionColor = Skin_BlendColor(p.eventColor, GetSysColor(COLOR_HIGHLIGHT), p.lightSelectionAlpha, false);
    skin->selectedHeaderColor =
        Skin_BlendColor(GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_HIGHLIGHT), p.headerSelectionAlpha, true);
    // Last, because device bitmaps take in the palettes recoloured above and the brush for kind 3
    // uses selectedHeaderColor.
    MakeBrush(skin, &skin->background, 1);
    MakeBrush(skin, &skin->trackHeader, 2);
    MakeBrush(skin, &skin->selectedTrackHeader, 3);
    // The tab edges follow the system's colours too.
    if (skin->tabTransitions0 || skin->tabTransitions1)
        TabSkin_MakeTransitions(&skin->tabTransitions0, &skin->tabTransitionSize0, &skin->tabTransitions1,
                                &skin->tabTransitionSize1);
}

// ---- Pixel operations ----

COLORREF Skin_TintColor()
{
    const tRGB a = Rgb(GetSysColor(COLOR_ACTIVECAPTION)), b = Rgb(GetSysColor(COLOR_GRADIENTACTIVECAPTION));
    const tNKRGBA c = {static_cast<uint8_t>((a.b + b.b) / 2), static_cast<uint8_t>((a.g + b.g) / 2),
                       static_cast<uint8_t>((a.r + b.r) / 2), 255};
    tNKHSL hsl;
    NKRGBA_To_NKHSL(&c, &hsl);
    // A caption that is nearly grey would give the glyphs hardly any tint, so a fixed light blue
    // stands in.
    if (hsl.s < 0.1f)
        return RGB(140, 190, 255);
    return RGB(c.r, c.g, c.b);
}

void Skin_TintDibCells(const BITMAPINFOHEADER* dib, void* bits, const RECT* area, COLORREF colour, float opacity,
                       bool desaturate)
{
    if (!dib || dib->biBitCount != 32)
        return;
    const tSKINPREFS& prefs = Skin_ActivePrefs();
    tTINT t = CaptionTint(prefs);
    if (colour != static_cast<COLORREF>(-1))
        t.colour = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 255};
    if (opacity > 0)
        t.opacity = std::clamp(static_cast<int>(opacity), 0, 255);
    (void)NkDibCustomBlend(dib, bits, area, 0, desaturate ? TintPixelDesaturated : TintPixel, &t);
}

uint32_t Skin_HotPixel(uint32_t bgra)
{
    const tNKRGBA p = Unpack(bgra);
    tNKHSL hsl;
    NKRGBA_To_NKHSL(&p, &hsl);
    // Near-greys keep their saturation and so stay grey; other colours gain 0.25, up to 1.
    // Lightness drops by 0.1 and stops at 0.
    if (hsl.s > 0.05f)
        hsl.s = std::min(1.0f, hsl.s + 0.25f);
    hsl.l = std::max(0.0f, hsl.l - 0.1f);
    tNKRGBA out;
    NKHSL_To_NKRGBA(&hsl, &out);
    out.a = p.a;
    return Pack(out);
}

uint32_t Skin_PremultiplyOnFace(uint32_t bgra, COLORREF face)
{
    const tNKRGBA p = Unpack(bgra);
    if (p.a == 0)
        return kMagenta;
    // A channel of 200 at alpha 128 over a face of 240 becomes 240 - 20 = 220. Alpha is 0 in the
    // result, since the masked list works by magenta alone.
    auto on = [&](int c, int f) { return static_cast<uint8_t>(f + (c - f) * p.a / 256); };
    const tNKRGBA out = {on(p.b, GetBValue(face)), on(p.g, GetGValue(face)), on(p.r, GetRValue(face)), 0};
    return Pack(out);
}

// ---- Glyph sets ----

int32_t Skin_LoadGlyphSet(const tSKINIMAGE* image, tSKINGLYPHSET* set, int listCount, int32_t* previousCount,
                          bool clear, bool tint, bool masked)
{
    if (!set)
        return 0;
    // Read before the lists are cleared or extended, so a caller appending glyphs learns the index
    // of its first new one.
    if (previousCount)
        *previousCount = NormalCount(set);
    // Without an image the lists keep their glyphs, even when clear is set.
    if (!image || !image->dib || (image->flags & SKINIMG_BRUSH))
        return NormalCount(set);
    listCount = std::clamp(listCount, 1, 3);
    if (clear)
        for (int r = 0; r < listCount; ++r)
            if (HIMAGELIST list = *ListOf(set, r))
                ImageList_Remove(list, -1);
    const tSKINDIBLAYOUT l = SkinDib_Layout(image->dib);
    const int32_t c = std::max(set->cellWidth, 1);
    if (!l.sound || l.width < c)
        return NormalCount(set);
    const int32_t across = l.width / c;
    // Cells are taken to be about square, so the row count is the height over the cell width,
    // rounded: height 46 with 16-pixel cells is (46 + 8) / 16 = 3 rows of 15.
    const int32_t rows = std::max((l.height + c / 2) / c, 1);
    set->rowHeight = l.height / rows;
    if (set->rowHeight < 1)
        return NormalCount(set);
    const BITMAPINFOHEADER* strip = image->dib;

    if (strip->biBitCount == 32) {
        const tTINT caption = CaptionTint(Skin_ActivePrefs());
        for (int r = 0; r < listCount; ++r) {
            tROWSECTION s;
            if (!MakeRowSection(&s, l.width, set->rowHeight, l.topDown))
                break;
            const RECT all = {0, 0, l.width, set->rowHeight};
            tTINT t = caption;
            if (r < rows) {
                CopyRow(l, strip, set->rowHeight, r, &s);
                if (tint)
                    (void)NkDibCustomBlend(&s.info.bmiHeader, s.bits, &all, 0, TintPixelDesaturated, &t);
            } else {
                // The strip has no row for this state, so it is made from the normal row: hot by
                // tinting and Skin_HotPixel, disabled by removing the colour and fading it towards
                // white. A glyph thereby has the same index in the normal list and in the made-up
                // ones.
                CopyRow(l, strip, set->rowHeight, 0, &s);
                if (r == 1) {
                    if (tint)
                        (void)NkDibCustomBlend(&s.info.bmiHeader, s.bits, &all, 0, TintPixelDesaturated, &t);
                    (void)NkDibCustomBlend(&s.info.bmiHeader, s.bits, &all, 0, HotPixel, nullptr);
                } else {
                    (void)NkDibDesaturate(&s.info.bmiHeader, s.bits, &all, 0, 1.0f);
                    (void)NkDibFadeToColor(&s.info.bmiHeader, s.bits, &all, 0, 1.0f, 1.0f, 1.0f, 0.25f);
                }
            }
            AddRow(set, r, &s, across, masked);
        }
        return NormalCount(set);
    }

    // Other depths: drawn as the screen shows them, transparent where magenta; no made-up variants.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(strip);
    // A one-row strip fills the normal list only here and leaves the hot and disabled lists
    // without new glyphs.
    for (int r = 0; r < std::min(rows, listCount); ++r) {
        HBITMAP bitmap = CreateCompatibleBitmap(screen, l.width, set->rowHeight);
        if (!bitmap)
            break;
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The source rectangle of a bottom-up DIB is measured from its bottom row.
        const int32_t y = l.topDown ? r * set->rowHeight : l.height - (r + 1) * set->rowHeight;
        StretchDIBits(dc, 0, 0, l.width, set->rowHeight, 0, y, l.width, set->rowHeight, Skin_GetDibBits(strip), info,
                      DIB_RGB_COLORS, SRCCOPY);
        SelectObject(dc, old);
        if (HIMAGELIST list = EnsureList(ListOf(set, r), c, set->rowHeight, ILC_COLORDDB | ILC_MASK, across))
            ImageList_AddMasked(list, bitmap, kMagenta);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return NormalCount(set);
}

int32_t Skin_LoadTrackColorSwatches(const tSKINIMAGE* image, tSKINGLYPHSET* set, int)
{
    constexpr int32_t kCell = 25;
    if (!set)
        return 0;
    if (set->normal)
        ImageList_Remove(set->normal, -1);
    if (!image || !image->dib || image->dib->biBitCount != 32)
        return NormalCount(set);
    const tSKINDIBLAYOUT l = SkinDib_Layout(image->dib);
    if (!l.sound)
        return NormalCount(set);
    set->cellWidth = kCell;
    // Rounded to the nearest cell: a strip 90 wide counts as (90 + 12) / 25 = 4 cells, and the
    // section below is widened to 100 so that it has room for the last one.
    const int32_t cells = std::max((l.width + 12) / kCell, 1);
    const int32_t rows = std::max((l.height + kCell / 2) / kCell, 1);
    set->rowHeight = l.height / rows;
    tROWSECTION s;
    if (set->rowHeight < 1 || !MakeRowSection(&s, std::max(l.width, cells * kCell), set->rowHeight, l.topDown))
        return NormalCount(set);
    CopyRow(l, image->dib, set->rowHeight, 0, &s);
    const tSKINPREFS& prefs = Skin_ActivePrefs();
    for (int32_t k = 0; k < cells; ++k) {
        const RECT cell = {kCell * k, 0, kCell * (k + 1), set->rowHeight};
        // The mask on the colour keeps a stored 0xFFFFFFFF from being read as -1, the caption
        // tint. At opacity 255 the glyph supplies only its alpha, so its shape shows in the track
        // colour; beyond eight cells the colours repeat.
        Skin_TintDibCells(&s.info.bmiHeader, s.bits, &cell, prefs.trackColors[k % 8] & 0xFFFFFF, 255.0f, false);
    }
    AddRow(set, 0, &s, cells, false);
    return NormalCount(set);
}
