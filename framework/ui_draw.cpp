/*
 * Paints shared interface pieces straight into a caller's device context and helps place and
 * animate opening windows. A button is drawn in two layers, the face and then the glyph, and both
 * choose between visual-style and classic drawing by the same test of the global theme record.
 * Routines that change the context's colours, font, alignment or brush put the old ones back
 * before they return. The one state kept here between calls is the animation's caption window,
 * created on first use and held until it is explicitly destroyed.
 */
#include "framework/ui_draw.h"

#include <wchar.h>

#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "framework/skin.h"
#include "framework/xptheme.h"
#include "nkkernel.h"

namespace {

constexpr int kSmallCaptionFont = 104;
constexpr int kStatusFont = 110;
// Emboss: paints the brush where the glyph's mask is set (PSDPxax).
constexpr DWORD kRopEmboss = 0xB8074A;

HWND g_AnimTipWindow;

// Needs the toolbar theme handle as well as the active flag, since the themed face is drawn with
// that handle.
bool Themed()
{
    return g_XPTheme.active && g_XPTheme.handles[XPTHEME_TOOLBAR];
}

// Being hot changes a button's frame only when the skin asks for it; Ui_DrawButton still picks the
// hot glyph either way.
bool HotFramed(BOOL isHot)
{
    return isHot && g_Skin.frameHotButtons;
}

// The glyph of an enabled button, half blended when asked.
void DrawGlyph(HIMAGELIST list, int image, HDC dc, int x, int y, BOOL blend)
{
    if (!list)
        return;
    // The zero sizes draw the whole image, and with CLR_NONE as foreground the blend mixes the
    // glyph with what is already in the DC.
    if (blend)
        ImageList_DrawEx(list, image, dc, x, y, 0, 0, CLR_NONE, CLR_NONE, ILD_BLEND50);
    else
        ImageList_Draw(list, image, dc, x, y, ILD_NORMAL);
}

void DrawGreyedIcon(HIMAGELIST list, int image, HDC dc, int x, int y)
{
    if (!list)
        return;
    // ImageList_GetIcon makes a new icon that belongs to the caller, hence the DestroyIcon below.
    HICON icon = ImageList_GetIcon(list, image, ILD_NORMAL);
    if (!icon)
        return;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, cx, cy, DST_ICON | DSS_DISABLED);
    DestroyIcon(icon);
}

// The glyph's mask painted twice, highlight one pixel down and right under shadow: an embossed look.
void DrawEmbossed(HIMAGELIST list, int image, HDC dc, int x, int y)
{
    int cx = 0, cy = 0;
    if (!list || !ImageList_GetIconSize(list, &cx, &cy))
        return;
    HDC maskDc = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(cx, cy, 1, 1, nullptr);
    if (maskDc && mask) {
        // Black where the glyph is, white where it is transparent.
        HGDIOBJ oldMask = SelectObject(maskDc, mask);
        PatBlt(maskDc, 0, 0, cx, cy, WHITENESS);
        ImageList_Draw(list, image, maskDc, 0, 0, ILD_MASK);
        // Blitting a monochrome bitmap to a colour DC turns its 0 bits into the text colour and
        // its 1 bits into the background colour. The raster operation needs pure black and white
        // there: black takes the brush and white keeps the destination, whatever colours the
        // caller had set.
        const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
        const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
        HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_3DHILIGHT));
        BitBlt(dc, x + 1, y + 1, cx, cy, maskDc, 0, 0, kRopEmboss);
        // The shadow goes on second so that it covers the highlight where the two overlap. The
        // system brushes are shared and are not deleted.
        SelectObject(dc, GetSysColorBrush(COLOR_3DSHADOW));
        BitBlt(dc, x, y, cx, cy, maskDc, 0, 0, kRopEmboss);
        SelectObject(dc, oldBrush);
        SetBkColor(dc, oldBack);
        SetTextColor(dc, oldText);
        // A bitmap still selected into a DC cannot be deleted, so the mask is taken out first.
        SelectObject(maskDc, oldMask);
    }
    // Either creation may have failed alone, so each object is released on its own test.
    if (mask)
        DeleteObject(mask);
    if (maskDc)
        DeleteDC(maskDc);
}

HFONT CreateLogoFont(int height)
{
    LOGFONTW lf = {};
    // A positive height asks for the cell height rather than the character height, so ascent and
    // descent together match the requested size.
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_MODERN;
    wcscpy(lf.lfFaceName, L"NkLogo");
    return CreateFontIndirectW(&lf);
}

} // namespace

// ---- Buttons ----

int Ui_ThemedButtonState(BOOL enabled, BOOL isHot, BOOL pressed, BOOL checked)
{
    // The order of the tests sets the priority: disabled, pressed, checked, then hot. A disabled
    // button that is checked borrows the pressed look, so it can still be told from an unchecked
    // one.
    if (!enabled)
        return checked ? XPSTATE_PRESSED : XPSTATE_DISABLED;
    if (pressed)
        return XPSTATE_PRESSED;
    if (checked)
        return HotFramed(isHot) ? XPSTATE_HOTCHECKED : XPSTATE_CHECKED;
    return HotFramed(isHot) ? XPSTATE_HOT : XPSTATE_NORMAL;
}

void Ui_DrawThemedButtonFace(HDC dc, const RECT* rect, BOOL enabled, BOOL isHot, BOOL pressed, BOOL checked)
{
    auto draw = reinterpret_cast<PFNXPDRAWTHEMEBACKGROUND>(g_XPTheme.entry[XPTHEMEFN_DRAWTHEMEBACKGROUND]);
    // Without the theme function nothing is drawn. The toolbar handle is not tested here; callers
    // in this file check Themed() first.
    if (draw && rect)
        draw(g_XPTheme.handles[XPTHEME_TOOLBAR], dc, XPPART_TOOLBUTTON,
             Ui_ThemedButtonState(enabled, isHot, pressed, checked), rect, nullptr);
}

void Ui_DrawButtonFrame(HDC dc, const RECT* rect, BOOL enabled, BOOL isHot, BOOL pressed, BOOL checked)
{
    if (!rect)
        return;
    if (Themed()) {
        Ui_DrawThemedButtonFace(dc, rect, enabled, isHot, pressed, checked);
        return;
    }
    RECT r = *rect;
    // A checked button leaves out BF_MIDDLE, because filling the middle would wipe out the
    // halftone that Ui_DrawButton has just painted beneath it.
    if (pressed || checked)
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | (checked ? 0 : BF_MIDDLE));
    else if (HotFramed(isHot))
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
}

void Ui_DrawButton(HDC dc, const RECT* rect, int iconX, int iconY, int image, HIMAGELIST normal, HIMAGELIST hot,
                   HIMAGELIST disabled, BOOL enabled, BOOL isHot, BOOL pressed, BOOL checked, BOOL blend)
{
    if (!dc || !rect)
        return;
    const bool themed = Themed();
    if (themed)
        Ui_DrawThemedButtonFace(dc, rect, enabled, isHot, pressed, checked);
    else {
        if (checked)
            ThemeParts_DrawCheckedHalftone(dc, rect);
        Ui_DrawButtonFrame(dc, rect, enabled, isHot, pressed, checked);
    }
    const int shift = pressed || checked ? 1 : 0;
    // Without a hot list, the normal glyph serves for hot, pressed and checked buttons too.
    HIMAGELIST chosen = (pressed || checked || isHot) && hot ? hot : normal;
    const int x = rect->left + iconX + shift, y = rect->top + iconY + shift;
    if (enabled) {
        DrawGlyph(chosen, image, dc, x, y, blend);
        return;
    }
    // A disabled list equal to the normal one counts as none, otherwise the button would look
    // enabled. In the classic look disabled glyphs ignore the one-pixel shift.
    if (disabled && disabled != normal) {
        if (themed)
            ImageList_Draw(disabled, image, dc, x, y, ILD_NORMAL);
        else
            ImageList_Draw(disabled, image, dc, rect->left + iconX, rect->top + iconY, ILD_NORMAL);
        return;
    }
    if (themed)
        DrawGreyedIcon(chosen, image, dc, x, y);
    else
        DrawEmbossed(normal, image, dc, rect->left + iconX, rect->top + iconY);
}

// ---- Frames, bands and fills ----

void Ui_PatFrame(HDC dc, const RECT* rect, int sideWidth, int sideHeight, DWORD rop)
{
    if (!rect)
        return;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    // The side bands leave out the corners, so no pixel is painted twice; an inverting operation
    // would otherwise undo itself there. A 10 x 10 rectangle with sides of 2 gets two 10 x 2 bands
    // and two 2 x 6 bands. At 4 x 4 the bands would meet, so it is filled whole.
    if (2 * sideWidth < w && 2 * sideHeight < h) {
        PatBlt(dc, rect->left, rect->top, w, sideHeight, rop);
        PatBlt(dc, rect->left, rect->bottom - sideHeight, w, sideHeight, rop);
        PatBlt(dc, rect->left, rect->top + sideHeight, sideWidth, h - 2 * sideHeight, rop);
        PatBlt(dc, rect->right - sideWidth, rect->top + sideHeight, sideWidth, h - 2 * sideHeight, rop);
        return;
    }
    PatBlt(dc, rect->left, rect->top, w, h, rop);
}

void Ui_FillOutside(HDC dc, const RECT* outer, const RECT* inner)
{
    if (!outer || !inner)
        return;
    // The left and right strips span only the inner height, while the bottom and top ones run the
    // full outer width and take the corners. For an outer 0,0,100,50 and an inner 10,10,90,40 that
    // gives two 10 x 30 and two 100 x 10 strips. Where the inner rectangle touches an outer edge,
    // the strip is empty and is skipped.
    const RECT strips[4] = {
        {outer->left, inner->top, inner->left, inner->bottom},
        {inner->right, inner->top, outer->right, inner->bottom},
        {outer->left, inner->bottom, outer->right, outer->bottom},
        {outer->left, outer->top, outer->right, inner->top},
    };
    for (const RECT& s : strips)
        if (s.right > s.left && s.bottom > s.top)
            Gdi_FillRectOpaque(dc, &s);
}

void Ui_FillFrameBand(HDC dc, const RECT* rect, int thickness, COLORREF colour)
{
    if (!rect)
        return;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    // The fills take their colour from the DC's background colour, so it is swapped in here and
    // put back at the end.
    const COLORREF old = SetBkColor(dc, colour);
    Gdi_FillRect(dc, rect->left, rect->top, w, thickness);
    if (h > thickness)
        Gdi_FillRect(dc, rect->left, rect->bottom - thickness, w, thickness);
    // The sides cover only the height left between the top and bottom bands: 4 rows for a height
    // of 10 and a thickness of 3.
    if (h - 2 * thickness > 0) {
        Gdi_FillRect(dc, rect->left, rect->top + thickness, thickness, h - 2 * thickness);
        if (thickness < w)
            Gdi_FillRect(dc, rect->right - thickness, rect->top + thickness, thickness, h - 2 * thickness);
    }
    SetBkColor(dc, old);
}

void Ui_DrawFittedText(HDC dc, const wchar_t* text, const RECT* rect)
{
    if (!dc || !text || !rect)
        return;
    const int length = static_cast<int>(wcslen(text));
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(kSmallCaptionFont));
    const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);
    SIZE extent = {};
    GetTextExtentPoint32W(dc, text, length, &extent);
    // Asks for two spare pixels: in a box 100 wide, text of 98 keeps the first font and text of 99
    // changes to the other.
    if (extent.cx + 2 > rect->right - rect->left) {
        SelectObject(dc, NkGetUIFont(kStatusFont));
        // Measured again because the vertical centring below uses the height of the font finally
        // chosen.
        GetTextExtentPoint32W(dc, text, length, &extent);
    }
    // With TA_CENTER, x is the middle of the text and not its left edge.
    const int x = (rect->left + rect->right) / 2;
    const int y = rect->top + (rect->bottom - rect->top) / 2 - extent.cy / 2;
    // ETO_OPAQUE fills the whole rectangle with the DC's background colour, and ETO_CLIPPED cuts
    // off text that is too long even in the second font.
    ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, rect, text, static_cast<UINT>(length), nullptr);
    SetTextAlign(dc, oldAlign);
    SelectObject(dc, oldFont);
}

// ---- The logo mark ----

int Ui_DrawLogoMark(HDC dc, const RECT* rect)
{
    if (!dc || !rect || rect->bottom - rect->top < 32 || rect->right <= rect->left)
        return 0;
    HFONT font = CreateLogoFont(rect->bottom - rect->top);
    if (!font)
        return 0;
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW tm = {};
    int drawn = 0;
    // A missing face is silently replaced: without the private font there is no mark.
    if (_wcsicmp(face, L"NkLogo") == 0 && GetTextMetricsW(dc, &tm)) {
        const int mode = SetBkMode(dc, TRANSPARENT);
        const UINT align = SetTextAlign(dc, TA_CENTER | TA_BASELINE);
        const COLORREF colour = GetTextColor(dc);
        // The baseline sits half a descent above the bottom edge: with a descent of 8 and a bottom
        // of 100, y is 96. Anything reaching below the rectangle is clipped.
        const int x = (rect->left + rect->right) / 2, y = rect->bottom - tm.tmDescent / 2;
        SetTextColor(dc, RGB(0x80, 0x80, 0x80));
        ExtTextOutW(dc, x, y, ETO_CLIPPED, rect, L"a", 1, nullptr);
        SetTextColor(dc, GetSysColor(COLOR_3DFACE));
        // Drawn at the same point as the first glyph and after it, so it lies on top; the
        // transparent mode keeps its background from covering the grey.
        ExtTextOutW(dc, x, y, ETO_CLIPPED, rect, L"e", 1, nullptr);
        SetTextColor(dc, colour);
        SetTextAlign(dc, align);
        SetBkMode(dc, mode);
        drawn = 1;
    }
    // The font is created anew for each call and must leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    return drawn;
}

// ---- Opening windows ----

void Ui_AnimateOpen(HWND window, const wchar_t* text, const RECT* start)
{
    if (!window || !start)
        return;
    // Created once, without WS_VISIBLE and with no size, then reused. If creation fails the
    // animation is skipped, and the next call tries again.
    if (!g_AnimTipWindow) {
        g_AnimTipWindow = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0, nullptr,
                                          nullptr, NkApp_GetInstance(), nullptr);
        if (!g_AnimTipWindow)
            return;
    }
    // Set before the animation starts, since DrawAnimatedRects takes the moving caption from this
    // window.
    SetWindowTextW(g_AnimTipWindow, text ? text : L"");
    RECT to;
    if (GetWindowRect(window, &to))
        DrawAnimatedRects(g_AnimTipWindow, IDANI_CAPTION, start, &to);
}

void Ui_DestroyAnimTip()
{
    if (g_AnimTipWindow)
        DestroyWindow(g_AnimTipWindow);
    // Cleared so that a later Ui_AnimateOpen creates a new window instead of using a dead handle.
    g_AnimTipWindow = nullptr;
}

HWND Ui_GetAnimTipWindow()
{
    return g_AnimTipWindow;
}

void Rect_PlaceOnDesktop(RECT* out, const RECT* owner, int width, int height)
{
    if (!out || !owner)
        return;
    // For an owner at 0,0 of 1000 x 900 and a size of 400 x 300, left is 300 and top is 200. A
    // size larger than the owner gives a negative offset, so the rectangle sticks out on both
    // sides.
    out->left = owner->left + (owner->right - owner->left - width) / 2;
    out->top = owner->top + (owner->bottom - owner->top - height) / 3;
    out->right = out->left + width;
    out->bottom = out->top + height;
    // Comes last because it works on the finished rectangle; an owner near a screen edge could
    // otherwise push the new one partly out of view.
    NkForceRectOntoDesktop(out, 0, 0);
}
