// The theme record and the part renderers: the framework's controls draw tool buttons, combo-box
// drop buttons and tree-view glyphs through a renderer that uses the system's visual styles while
// they are in effect and the classic look otherwise. Fetch the renderer for every paint: the look
// follows the theme from call to call. User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <stddef.h>
#include <stdint.h>

#include "nktheme.h"

static_assert(offsetof(tXPTHEME, entry) == 80, "entry points at offset 80");

// The program's theme record: zero (no visual styles) until the frame initialises it.
extern tXPTHEME g_XPTheme;

// Visual-style part and state numbers the framework draws (those of the system's classes).
enum {
    XPPART_TOOLBUTTON = 1, XPPART_TOOLDROPDOWN = 2, XPPART_TOOLSPLIT = 3, XPPART_TOOLSPLITDROPDOWN = 4,
    XPSTATE_NORMAL = 1, XPSTATE_HOT = 2, XPSTATE_PRESSED = 3, XPSTATE_DISABLED = 4, XPSTATE_CHECKED = 5,
    XPSTATE_HOTCHECKED = 6,
    XPPART_COMBODROP = 1,
    XPPART_TREEBORDER = 0, XPPART_TREEGLYPH = 2,
    XPSTATE_GLYPHCLOSED = 1, XPSTATE_GLYPHOPEN = 2,
};

// The drawing of one control class. Callers ignore the results.
class IThemePartRenderer {
public:
    virtual ~IThemePartRenderer() = default;
    virtual HRESULT DrawBackground(HDC dc, int part, int state, const RECT* rect, const RECT* clip) = 0;
    virtual HRESULT DrawText(HDC dc, int part, int state, const wchar_t* text, int count, DWORD flags, DWORD flags2,
                             const RECT* rect) = 0;
    virtual HRESULT DrawEdge(HDC dc, int part, int state, const RECT* rect, UINT edge, UINT flags, RECT* content) = 0;
    virtual HRESULT DrawIcon(HDC dc, int part, int state, const RECT* rect, HIMAGELIST list, int index) = 0;
};

// Draws through the theme's entry points with the handle its slot holds at the time of the call, so
// that a theme change (which reopens the handles) is followed.
class CThemePartVisualStyle final : public IThemePartRenderer {
public:
    CThemePartVisualStyle(void* const* handleSlot, const tXPTHEME* theme) : handleSlot(handleSlot), theme(theme) {}
    HRESULT DrawBackground(HDC dc, int part, int state, const RECT* rect, const RECT* clip) override;
    HRESULT DrawText(HDC dc, int part, int state, const wchar_t* text, int count, DWORD flags, DWORD flags2,
                     const RECT* rect) override;
    HRESULT DrawEdge(HDC dc, int part, int state, const RECT* rect, UINT edge, UINT flags, RECT* content) override;
    HRESULT DrawIcon(HDC dc, int part, int state, const RECT* rect, HIMAGELIST list, int index) override;

    void* const* handleSlot;
    const tXPTHEME* theme;
};

// Classic tool buttons: parts XPPART_TOOL*, states XPSTATE_NORMAL to XPSTATE_HOTCHECKED.
class CToolbarPartClassic final : public IThemePartRenderer {
public:
    HRESULT DrawBackground(HDC dc, int part, int state, const RECT* rect, const RECT* clip) override;
    HRESULT DrawText(HDC dc, int part, int state, const wchar_t* text, int count, DWORD flags, DWORD flags2,
                     const RECT* rect) override;
    HRESULT DrawEdge(HDC dc, int part, int state, const RECT* rect, UINT edge, UINT flags, RECT* content) override;
    HRESULT DrawIcon(HDC dc, int part, int state, const RECT* rect, HIMAGELIST list, int index) override;
};

// The classic combo-box drop button (part 1); it paints one pixel column left of its rectangle.
class CComboPartClassic final : public IThemePartRenderer {
public:
    HRESULT DrawBackground(HDC dc, int part, int state, const RECT* rect, const RECT* clip) override;
    HRESULT DrawText(HDC, int, int, const wchar_t*, int, DWORD, DWORD, const RECT*) override { return S_OK; }
    HRESULT DrawEdge(HDC, int, int, const RECT*, UINT, UINT, RECT*) override { return S_OK; }
    HRESULT DrawIcon(HDC, int, int, const RECT*, HIMAGELIST, int) override { return S_OK; }
};

// The classic tree-view border (part 0) and expand glyph (part 2, state 1 plus, 2 minus).
class CTreePartClassic final : public IThemePartRenderer {
public:
    HRESULT DrawBackground(HDC dc, int part, int state, const RECT* rect, const RECT* clip) override;
    HRESULT DrawText(HDC, int, int, const wchar_t*, int, DWORD, DWORD, const RECT*) override { return S_OK; }
    HRESULT DrawEdge(HDC, int, int, const RECT*, UINT, UINT, RECT*) override { return S_OK; }
    HRESULT DrawIcon(HDC, int, int, const RECT*, HIMAGELIST, int) override { return S_OK; }
};

// The renderer of each class for this paint: the visual-style one while the default theme record
// is active, else the classic one. Process-wide instances made on first request.
IThemePartRenderer* ThemeParts_GetToolbar();
IThemePartRenderer* ThemeParts_GetComboBox();
IThemePartRenderer* ThemeParts_GetTreeView();
// The checked look of a classic tool button: a halftone of highlight and face, framed inside in the
// face colour (the edge is the caller's).
void ThemeParts_DrawCheckedHalftone(HDC dc, const RECT* rect);
// At the application object's end: cleans up its embedded record only when it is the default one.
void ThemeParts_ReleaseEmbedded(tXPTHEME* embedded);
