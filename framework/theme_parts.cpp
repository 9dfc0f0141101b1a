// The part renderers of the theme record: visual-style drawing through the record's entry points and
// the classic drawing of tool buttons, combo-box drop buttons and tree-view glyphs.
#include "framework/xptheme.h"

#include "framework/helpers.h"
#include "nkui.h"

tXPTHEME g_XPTheme;

namespace {

// Brushes of the kernel's table: the two-colour halftone and the face colour.
constexpr int kHalftoneBrush = 10001;
constexpr int kFaceBrush = 15;

bool Shifted(int state)
{
    return state == XPSTATE_PRESSED || state == XPSTATE_CHECKED || state == XPSTATE_HOTCHECKED;
}

// a moved toward b by amount / 256 per channel, the division truncating toward zero.
COLORREF MoveToward(COLORREF a, COLORREF b, int amount)
{
    auto channel = [amount](int x, int y) { return x + (y - x) * amount / 256; };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

} // namespace

void ThemeParts_DrawCheckedHalftone(HDC dc, const RECT* rect)
{
    POINT oldOrigin;
    SetBrushOrgEx(dc, rect->left, rect->top, &oldOrigin);
    HGDIOBJ oldBrush = SelectObject(dc, NkGetUIBrush(kHalftoneBrush));
    const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(COLOR_3DFACE));
    PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
    SelectObject(dc, oldBrush);
    SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
    RECT inner = {rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1};
    FrameRect(dc, &inner, NkGetUIBrush(kFaceBrush));
}

// ---- Visual styles ----

HRESULT CThemePartVisualStyle::DrawBackground(HDC dc, int part, int state, const RECT* rect, const RECT* clip)
{
    auto fn = reinterpret_cast<PFNXPDRAWTHEMEBACKGROUND>(theme->entry[XPTHEMEFN_DRAWTHEMEBACKGROUND]);
    return fn ? fn(*handleSlot, dc, part, state, rect, clip) : E_FAIL;
}

HRESULT CThemePartVisualStyle::DrawText(HDC dc, int part, int state, const wchar_t* text, int count, DWORD flags,
                                        DWORD flags2, const RECT* rect)
{
    auto fn = reinterpret_cast<PFNXPDRAWTHEMETEXT>(theme->entry[XPTHEMEFN_DRAWTHEMETEXT]);
    return fn ? fn(*handleSlot, dc, part, state, text, count, flags, flags2, rect) : E_FAIL;
}

HRESULT CThemePartVisualStyle::DrawEdge(HDC dc, int part, int state, const RECT* rect, UINT edge, UINT flags,
                                        RECT* content)
{
    auto fn = reinterpret_cast<PFNXPDRAWTHEMEEDGE>(theme->entry[XPTHEMEFN_DRAWTHEMEEDGE]);
    return fn ? fn(*handleSlot, dc, part, state, rect, edge, flags, content) : E_FAIL;
}

HRESULT CThemePartVisualStyle::DrawIcon(HDC dc, int part, int state, const RECT* rect, HIMAGELIST list, int index)
{
    auto fn = reinterpret_cast<PFNXPDRAWTHEMEICON>(theme->entry[XPTHEMEFN_DRAWTHEMEICON]);
    return fn ? fn(*handleSlot, dc, part, state, rect, list, index) : E_FAIL;
}

// ---- Classic tool buttons ----

HRESULT CToolbarPartClassic::DrawBackground(HDC dc, int part, int state, const RECT* rect, const RECT*)
{
    if (part < XPPART_TOOLBUTTON || part > XPPART_TOOLSPLITDROPDOWN || !rect)
        return S_OK;
    RECT r = *rect;
    if (state == XPSTATE_HOT)
        ::DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
    else if (state == XPSTATE_PRESSED)
        ::DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_MIDDLE);
    else if (state == XPSTATE_CHECKED || state == XPSTATE_HOTCHECKED) {
        ThemeParts_DrawCheckedHalftone(dc, rect);
        ::DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    }
    if (part == XPPART_TOOLDROPDOWN || part == XPPART_TOOLSPLITDROPDOWN) {
        const int shift = Shifted(state) ? 1 : 0;
        const int cx = rect->left + (rect->right - rect->left) / 2 + shift;
        const int cy = rect->top + (rect->bottom - rect->top) / 2 + shift;
        const COLORREF old = SetBkColor(dc, GetSysColor(state == XPSTATE_DISABLED ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        Gdi_FillRect(dc, cx - 2, cy - 1, 5, 1);
        Gdi_FillRect(dc, cx - 1, cy, 3, 1);
        Gdi_FillRect(dc, cx, cy + 1, 1, 1);
        SetBkColor(dc, old);
    }
    return S_OK;
}

HRESULT CToolbarPartClassic::DrawText(HDC dc, int part, int state, const wchar_t* text, int count, DWORD flags, DWORD,
                                      const RECT* rect)
{
    if ((part != XPPART_TOOLBUTTON && part != XPPART_TOOLSPLIT) || !rect || !text)
        return S_OK;
    RECT r = *rect;
    if (Shifted(state))
        OffsetRect(&r, 1, 1);
    ::DrawTextW(dc, text, count, &r, flags);
    return S_OK;
}

HRESULT CToolbarPartClassic::DrawEdge(HDC, int, int, const RECT*, UINT, UINT, RECT*)
{
    return S_OK;
}

HRESULT CToolbarPartClassic::DrawIcon(HDC dc, int part, int, const RECT* rect, HIMAGELIST list, int index)
{
    if ((part != XPPART_TOOLBUTTON && part != XPPART_TOOLSPLIT) || !rect || !list)
        return S_OK;
    ImageList_Draw(list, index, dc, rect->left, rect->top, ILD_NORMAL);
    return S_OK;
}

// ---- Classic combo-box drop button ----

HRESULT CComboPartClassic::DrawBackground(HDC dc, int, int state, const RECT* rect, const RECT*)
{
    if (!rect)
        return S_OK;
    const COLORREF old = SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    RECT r = *rect;
    DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (state == XPSTATE_PRESSED ? DFCS_FLAT : 0));
    SetBkColor(dc, GetSysColor(COLOR_3DFACE));
    Gdi_FillRect(dc, rect->left - 1, rect->top, 1, rect->bottom - rect->top);
    SetBkColor(dc, old);
    return S_OK;
}

// ---- Classic tree-view border and glyph ----

HRESULT CTreePartClassic::DrawBackground(HDC dc, int part, int state, const RECT* rect, const RECT*)
{
    if (!rect)
        return S_OK;
    if (part == XPPART_TREEBORDER) {
        RECT r = *rect;
        ::DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
        return S_OK;
    }
    if (part != XPPART_TREEGLYPH)
        return S_OK;
    const int x = rect->left, y = rect->top, w = rect->right - rect->left, h = rect->bottom - rect->top;
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    COLORREF border = MoveToward(GetSysColor(COLOR_GRADIENTACTIVECAPTION), GetSysColor(COLOR_ACTIVECAPTION), 64);
    border = MoveToward(border, window, 172);
    const COLORREF old = SetBkColor(dc, border);
    Gdi_FillRect(dc, x, y, 1, h);
    Gdi_FillRect(dc, x + w - 1, y, 1, h);
    Gdi_FillRect(dc, x + 1, y, w - 2, 1);
    Gdi_FillRect(dc, x + 1, y + h - 1, w - 2, 1);
    SetBkColor(dc, MoveToward(border, window, 128));
    Gdi_FillRect(dc, x, y, 1, 1);
    Gdi_FillRect(dc, x + w - 1, y, 1, 1);
    Gdi_FillRect(dc, x, y + h - 1, 1, 1);
    Gdi_FillRect(dc, x + w - 1, y + h - 1, 1, 1);
    SetBkColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    Gdi_FillRect(dc, x + 2, y + (h - 1) / 2, w - 4, 1);
    if (state == XPSTATE_GLYPHCLOSED)
        Gdi_FillRect(dc, x + (w - 1) / 2, y + 2, 1, h - 4);
    SetBkColor(dc, old);
    return S_OK;
}

// ---- Choosing a renderer ----

namespace {

// Made on first request, destroyed at process exit; the two looks of a class exist independently.
struct tRENDERERS {
    CThemePartVisualStyle toolbar{&g_XPTheme.handles[XPTHEME_TOOLBAR], &g_XPTheme};
    CThemePartVisualStyle combo{&g_XPTheme.handles[XPTHEME_COMBOBOX], &g_XPTheme};
    CThemePartVisualStyle tree{&g_XPTheme.handles[XPTHEME_TREEVIEW], &g_XPTheme};
    CToolbarPartClassic classicToolbar;
    CComboPartClassic classicCombo;
    CTreePartClassic classicTree;
};

tRENDERERS& Renderers()
{
    static tRENDERERS s_Renderers;
    return s_Renderers;
}

// The visual-style renderer bound to the default record's slot, or the classic one.
IThemePartRenderer* Choose(CThemePartVisualStyle& styled, int slot, IThemePartRenderer& classic)
{
    const tXPTHEME* theme = XPTheme_GetDefault();
    if (!theme || !theme->active)
        return &classic;
    styled.theme = theme;
    styled.handleSlot = &theme->handles[slot];
    return &styled;
}

} // namespace

IThemePartRenderer* ThemeParts_GetToolbar()
{
    tRENDERERS& r = Renderers();
    return Choose(r.toolbar, XPTHEME_TOOLBAR, r.classicToolbar);
}

IThemePartRenderer* ThemeParts_GetComboBox()
{
    tRENDERERS& r = Renderers();
    return Choose(r.combo, XPTHEME_COMBOBOX, r.classicCombo);
}

IThemePartRenderer* ThemeParts_GetTreeView()
{
    tRENDERERS& r = Renderers();
    return Choose(r.tree, XPTHEME_TREEVIEW, r.classicTree);
}

void ThemeParts_ReleaseEmbedded(tXPTHEME* embedded)
{
    if (embedded && embedded == XPTheme_GetDefault())
        XPTheme_Cleanup(embedded);
}
