// Drawing skin images: stretched or tiled backgrounds that line up across separately painted areas,
// edges over the skin background, scaled copies with fixed end caps for fader silks.
#include "framework/skin.h"
#include "framework/skin_internal.h"

#include <algorithm>

namespace {

// Paints skin images by two routes. Skin_DrawBitmap draws straight from the DIB, or from the
// device bitmap or brush kept in the record, and takes its image coordinates from the rectangle
// itself unless given an offset, so areas painted separately continue one picture. The silk
// functions work out a rectangle, let Skin_BuildCache make a scaled copy in the control's
// tSKINCACHE when the size has changed, and lay it down with Skin_BlitCached. Both routes read a
// DIB only when SkinDib_Layout finds it sound; otherwise drawing falls back to system colours and
// edges.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// StretchDIBits of an area of the DIB given from its top row (bottom-up DIBs count from the bottom).
void DrawDibArea(HDC dc, int dx, int dy, int dw, int dh, const BITMAPINFOHEADER* dib, const tSKINDIBLAYOUT& l,
                 int sx, int sy, int sw, int sh)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // With 48 rows, the top 16 of a bottom-up DIB give y = 48 - (0 + 16) = 32, while a top-down
    // DIB uses sy as it is.
    const int y = l.topDown ? sy : l.height - (sy + sh);
    StretchDIBits(dc, dx, dy, dw, dh, sx, y, sw, sh, Skin_GetDibBits(dib), reinterpret_cast<const BITMAPINFO*>(dib),
                  DIB_RGB_COLORS, SRCCOPY);
}

// The % operator keeps the sign of v, so a negative offset needs the size added: with size 16, -3
// gives 13 and 35 gives 3. The size must be above zero, which a sound layout guarantees.
int Wrap(int v, int size)
{
    const int r = v % size;
    return r < 0 ? r + size : r;
}

// Tiles the rectangle from a source DC holding the image, the offset wrapped into the image.
void TileFrom(HDC dc, const RECT* rect, HDC source, int w, int h, int ox, int oy)
{
    const int wx = Wrap(ox, w), wy = Wrap(oy, h);
    // Only the first row and column of tiles start inside the image; sy and sx go back to 0
    // afterwards. For a 16-pixel image at offset 10 and a width of 30, the columns copied are 6,
    // 16 and 8 pixels wide.
    for (int y = rect->top, sy = wy; y < rect->bottom; sy = 0) {
        const int rowH = std::min<int>(h - sy, rect->bottom - y);
        for (int x = rect->left, sx = wx; x < rect->right; sx = 0) {
            const int colW = std::min<int>(w - sx, rect->right - x);
            BitBlt(dc, x, y, colW, rowH, source, sx, sy, SRCCOPY);
            x += colW;
        }
        y += rowH;
    }
}

// Draws directly when the wanted area lies within a single copy of the image, which needs no
// temporary bitmap. Otherwise the whole image is rendered once into a screen-compatible bitmap and
// TileFrom repeats that, instead of converting the DIB for every tile.
void TileDib(HDC dc, const RECT* rect, int ox, int oy, const tSKINIMAGE* image, const tSKINDIBLAYOUT& l)
{
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (ox >= 0 && oy >= 0 && ox + w <= l.width && oy + h <= l.height) {
        DrawDibArea(dc, rect->left, rect->top, w, h, image->dib, l, ox, oy, w, h);
        return;
    }
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, l.width, l.height);
    ReleaseDC(nullptr, screen);
    if (mem && bitmap) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        DrawDibArea(mem, 0, 0, l.width, l.height, image->dib, l, 0, 0, l.width, l.height);
        TileFrom(dc, rect, mem, l.width, l.height, ox, oy);
        SelectObject(mem, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (mem)
        DeleteDC(mem);
}

void TileBitmap(HDC dc, const RECT* rect, int ox, int oy, HBITMAP bitmap, const tSKINDIBLAYOUT& l)
{
    HDC mem = CreateCompatibleDC(dc);
    if (!mem)
        return;
    HGDIOBJ old = SelectObject(mem, bitmap);
    TileFrom(dc, rect, mem, l.width, l.height, ox, oy);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Three slices across: the caps keep their width, the middle is copied 1:1 when the destination's is
// narrower and stretched when it is wider.
void StretchThreeH(HDC dc, int w, int h, const tSKINIMAGE* image, const tSKINDIBLAYOUT& l, int cap)
{
    const int a = std::clamp(cap, 0, l.width / 2);
    DrawDibArea(dc, 0, 0, a, h, image->dib, l, 0, 0, a, l.height);
    DrawDibArea(dc, w - a, 0, a, h, image->dib, l, l.width - a, 0, a, l.height);
    const int dstMid = w - 2 * a, srcMid = l.width - 2 * a;
    if (dstMid <= 0 || srcMid <= 0)
        return;
    // With a cap of 8 and a 100-pixel image the source middle is 84: a width of 60 takes its first
    // 44 columns unscaled, a width of 200 stretches all 84 over 184.
    if (dstMid < srcMid)
        DrawDibArea(dc, a, 0, dstMid, h, image->dib, l, a, 0, dstMid, l.height);
    else
        DrawDibArea(dc, a, 0, dstMid, h, image->dib, l, a, 0, srcMid, l.height);
}

// Three slices down: the caps keep their height, the middle rows are always stretched.
void StretchThreeV(HDC dc, int w, int h, const tSKINIMAGE* image, const tSKINDIBLAYOUT& l, int cap)
{
    const int a = std::clamp(cap, 0, l.height / 2);
    DrawDibArea(dc, 0, 0, w, a, image->dib, l, 0, 0, l.width, a);
    DrawDibArea(dc, 0, h - a, w, a, image->dib, l, 0, l.height - a, l.width, a);
    if (h - 2 * a > 0 && l.height - 2 * a > 0)
        DrawDibArea(dc, 0, a, w, h - 2 * a, image->dib, l, 0, a, l.width, l.height - 2 * a);
}

void DrawSilk(HDC dc, const RECT& silk, int cap, const tSKINIMAGE* image, tSKINCACHE* cache, bool fitHeight)
{
    const int w = silk.right - silk.left, h = silk.bottom - silk.top;
    // The cache is matched by size alone, so a control must free it with Gdi_FreeObjectPair when
    // the image or its colours change. With fitHeight false the height goes in as -1, meaning the
    // image's own, which is also the height Skin_DrawHorzSilk gave the rectangle.
    if (image && image->dib && cache && (!cache->bitmap || cache->width != w || cache->height != h))
        Skin_BuildCache(cache, w, fitHeight ? h : -1, image, cap, false);
    if (cache && cache->bitmap) {
        Skin_BlitCached(dc, &silk, cache, 0, 0);
        return;
    }
    RECT r = silk;
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_MIDDLE);
}

} // namespace

// Tries the record's contents in a fixed order: a sound DIB, then a brush, then the system face
// colour. Skin_GetPlainColour follows the same order, so a change to one has to be made in the
// other.
void Skin_DrawBitmap(HDC dc, const RECT* rect, const RECT* offset, const tSKINIMAGE* image)
{
    if (!dc || !rect || rect->right <= rect->left || rect->bottom <= rect->top || !image)
        return;
    const RECT* o = offset ? offset : rect;
    const tSKINDIBLAYOUT l = SkinDib_Layout(image->dib);
    if (image->dib && l.sound) {
        const int w = rect->right - rect->left, h = rect->bottom - rect->top;
        if (!(image->flags & SKINIMG_TILE)) {
            // Areas smaller than the image show a 1:1 part of it, larger ones stretch it. For a
            // 200-pixel image, a 50-pixel rectangle at left 180 is clamped to start at 150, and
            // one 300 wide stretches all 200.
            const int sw = std::min(w, l.width), sh = std::min(h, l.height);
            // The source area stays inside the image.
            const int sx = std::clamp<int>(o->left, 0, l.width - sw), sy = std::clamp<int>(o->top, 0, l.height - sh);
            DrawDibArea(dc, rect->left, rect->top, w, h, image->dib, l, sx, sy, sw, sh);
        } else if (image->gdiObject && !(image->flags & SKINIMG_BRUSH)) {
            TileBitmap(dc, rect, o->left, o->top, static_cast<HBITMAP>(image->gdiObject), l);
        } else {
            TileDib(dc, rect, o->left, o->top, image, l);
        }
        return;
    }
    if ((image->flags & SKINIMG_BRUSH) && image->gdiObject) {
        HGDIOBJ old = SelectObject(dc, image->gdiObject);
        PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
        SelectObject(dc, old);
        return;
    }
    RECT r = *rect;
    DrawEdge(dc, &r, 0, BF_MIDDLE);
}

bool Skin_GetPlainColour(const tSKINIMAGE* image, COLORREF* colour)
{
    if (!image || !colour || (image->dib && SkinDib_Layout(image->dib).sound))
        return false;
    if ((image->flags & SKINIMG_BRUSH) && image->gdiObject) {
        LOGBRUSH brush = {};
        // Patterned, hatched or hollow brushes have no single colour, so the caller has to draw
        // them.
        if (GetObjectW(image->gdiObject, sizeof(brush), &brush) != sizeof(brush) || brush.lbStyle != BS_SOLID)
            return false;
        *colour = brush.lbColor & 0xffffff;
        return true;
    }
    // DrawEdge's middle.
    *colour = GetSysColor(COLOR_BTNFACE);
    return true;
}

BOOL Skin_DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags)
{
    if (!g_Skin.background.dib || !(flags & BF_MIDDLE))
        return DrawEdge(dc, rect, edge, flags);
    const UINT edgeFlags = flags & ~BF_MIDDLE;
    // BF_ADJUST makes DrawEdge shrink the rectangle to the inside of the edge, so the background
    // goes in second and fills just that. Otherwise the rectangle keeps its size and the
    // background has to come first, or it would paint over the edge.
    if (flags & BF_ADJUST) {
        const BOOL done = DrawEdge(dc, rect, edge, edgeFlags);
        Skin_DrawBitmap(dc, rect, nullptr, &g_Skin.background);
        return done;
    }
    Skin_DrawBitmap(dc, rect, nullptr, &g_Skin.background);
    if (edgeFlags & (BF_RECT | BF_DIAGONAL))
        return DrawEdge(dc, rect, edge, edgeFlags);
    return TRUE;
}

HBRUSH Skin_GetBackgroundBrush()
{
    if ((g_Skin.background.flags & SKINIMG_BRUSH) && g_Skin.background.gdiObject)
        return static_cast<HBRUSH>(g_Skin.background.gdiObject);
    return GetSysColorBrush(COLOR_3DFACE);
}

void Gdi_FreeObjectPair(tSKINCACHE* cache)
{
    if (!cache)
        return;
    if (cache->bitmap)
        DeleteObject(cache->bitmap);
    if (cache->mask)
        DeleteObject(cache->mask);
    *cache = tSKINCACHE{};
}

void Skin_BuildCache(tSKINCACHE* cache, int32_t width, int32_t height, const tSKINIMAGE* image, int32_t cap,
                     bool vertical)
{
    // Freed before the image is checked, so an early return below leaves an empty cache and not a
    // copy of an older size.
    Gdi_FreeObjectPair(cache);
    if (!cache || !image || !image->dib)
        return;
    const tSKINDIBLAYOUT l = SkinDib_Layout(image->dib);
    if (!l.sound)
        return;
    const int w = width < 0 ? l.width : width, h = height < 0 ? l.height : height;
    if (w <= 0 || h <= 0)
        return;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    if (!dc || !bitmap) {
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
        return;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    if (w == l.width && h == l.height)
        DrawDibArea(dc, 0, 0, w, h, image->dib, l, 0, 0, w, h);
    else if (vertical)
        StretchThreeV(dc, w, h, image, l, cap);
    else
        StretchThreeH(dc, w, h, image, l, cap);
    if (image->flags & SKINIMG_MASK) {
        // White in the mask where the copy is magenta; those pixels of the copy become black.
        HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
        HDC maskDc = CreateCompatibleDC(dc);
        if (mask && maskDc) {
            HGDIOBJ oldMask = SelectObject(maskDc, mask);
            // Copying colour to monochrome turns pixels equal to the source DC's background colour
            // white and the rest black; with that colour set to magenta the result is the
            // transparency mask.
            const COLORREF back = SetBkColor(dc, kMagenta);
            BitBlt(maskDc, 0, 0, w, h, dc, 0, 0, SRCCOPY);
            // In the other direction black mask bits take the text colour and white bits the
            // background colour, so the AND keeps the opaque pixels and blacks out the magenta
            // ones, as the XOR in Skin_BlitCached needs.
            SetBkColor(dc, RGB(0, 0, 0));
            const COLORREF text = SetTextColor(dc, RGB(255, 255, 255));
            BitBlt(dc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
            SetTextColor(dc, text);
            SetBkColor(dc, back);
            SelectObject(maskDc, oldMask);
            cache->mask = mask;
            mask = nullptr;
        }
        if (mask)
            DeleteObject(mask);
        if (maskDc)
            DeleteDC(maskDc);
    }
    // GDI does not select a bitmap into a second DC while the first still holds it, so it has to
    // leave this one before the cache hands it out.
    SelectObject(dc, old);
    DeleteDC(dc);
    cache->bitmap = bitmap;
    cache->width = w;
    cache->height = h;
}

void Skin_BlitCached(HDC dc, const RECT* rect, const tSKINCACHE* cache, int32_t sourceX, int32_t sourceY)
{
    if (!dc || !rect || !cache || !cache->bitmap)
        return;
    HDC mem = CreateCompatibleDC(dc);
    if (!mem)
        return;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    HGDIOBJ old;
    // The AND leaves the destination alone where the mask is white and blacks out the rest; the
    // XOR then adds the copy, whose transparent pixels are black and change nothing. The text and
    // background colours must be black and white here, since they colour the monochrome mask.
    if (cache->mask) {
        const COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
        const COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
        old = SelectObject(mem, cache->mask);
        BitBlt(dc, rect->left, rect->top, w, h, mem, sourceX, sourceY, SRCAND);
        SelectObject(mem, cache->bitmap);
        BitBlt(dc, rect->left, rect->top, w, h, mem, sourceX, sourceY, SRCINVERT);
        SetBkColor(dc, back);
        SetTextColor(dc, text);
    } else {
        old = SelectObject(mem, cache->bitmap);
        BitBlt(dc, rect->left, rect->top, w, h, mem, sourceX, sourceY, SRCCOPY);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
}

void Skin_DrawHorzSilk(HDC dc, const RECT* rect, const int32_t* cap, const tSKINTHUMB* thumb,
                       const tSKINIMAGE* image, tSKINCACHE* cache)
{
    if (!dc || !rect)
        return;
    const int t = thumb && thumb->width > 0 ? thumb->width : 32;
    const int a = cap ? *cap : 0;
    const tSKINDIBLAYOUT l = SkinDib_Layout(image ? image->dib : nullptr);
    const int s = l.sound ? l.height : 2;
    RECT silk;
    // The silk spans the travel of the thumb's centre plus half a cap at either end. For a
    // rectangle from 0 to 200, a thumb of 32 and a cap of 8 it runs from 12 to 188.
    silk.left = rect->left + t / 2 - a / 2;
    silk.right = silk.left + (rect->right - rect->left) + a - t;
    silk.top = (rect->top + rect->bottom + 1) / 2 - (s + 1) / 2;
    silk.bottom = silk.top + s;
    if (silk.right <= silk.left)
        return;
    DrawSilk(dc, silk, a, l.sound ? image : nullptr, cache, false);
}

void Skin_DrawSilkInRect(HDC dc, const RECT* rect, const int32_t* cap, const tSKINIMAGE* image, tSKINCACHE* cache)
{
    if (!dc || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    const tSKINDIBLAYOUT l = SkinDib_Layout(image ? image->dib : nullptr);
    DrawSilk(dc, *rect, cap ? *cap : 0, l.sound ? image : nullptr, cache, true);
}
