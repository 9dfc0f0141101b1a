// The display palette and DIBs from the language module.
#include "shell/app.h"

#include <vfw.h>

#include "nkdib.h"
#include "nkkernel.h"
#include "nklang.h"
#include "preview/video_preview.h"

namespace {

// The range of bitmap resources used in place: those are never freed.
const uint8_t* g_InPlaceLow;
const uint8_t* g_InPlaceHigh;

} // namespace

HPALETTE App_GetPalette()
{
    HPALETTE preview = VideoPreview_GetPalette();
    return preview ? preview : g_Palette;
}

LRESULT App_OnPaletteMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg != WM_QUERYNEWPALETTE && msg != WM_PALETTECHANGED)
        return 0;
    HPALETTE palette = App_GetPalette();
    VideoPreview_SetPalette();
    HDC dc = GetDC(wnd);
    if (!dc)
        return 0;
    if (g_hDrawDib) {
        if (DrawDibRealize(static_cast<HDRAWDIB>(g_hDrawDib), dc, msg == WM_PALETTECHANGED) > 0)
            InvalidateRect(wnd, nullptr, TRUE);
    }
    // This very window changed the palette: realising again would start an endless exchange of repaints.
    if (msg == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) == wnd) {
        ReleaseDC(wnd, dc);
        return 0;
    }
    UINT mapped = 0;
    if (palette) {
        HPALETTE previous = SelectPalette(dc, palette, msg == WM_PALETTECHANGED);
        mapped = RealizePalette(dc);
        if (mapped > 0 || msg == WM_PALETTECHANGED)
            InvalidateRect(wnd, nullptr, TRUE);
        SelectPalette(dc, previous, TRUE);
    }
    ReleaseDC(wnd, dc);
    return static_cast<LRESULT>(mapped == GDI_ERROR ? 0 : mapped);
}

BITMAPINFOHEADER* Res_LoadDib(UINT id, SIZE* size, const LPCWSTR* types, int typeCount)
{
    static const LPCWSTR kDefaultTypes[] = {MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(32), L"BINARY"};
    if (!types || typeCount <= 0) {
        types = kDefaultTypes;
        typeCount = 3;
    }
    if (size) {
        size->cx = 0;
        size->cy = 0;
    }
    int32_t matched = -1;
    HRSRC resource = NkFindResourceMulti(g_hLang, id, types, typeCount, &matched);
    if (!resource || matched < 0)
        return nullptr;
    const uint8_t* data = static_cast<const uint8_t*>(NkLoadResource(g_hLang, resource));
    DWORD bytes = NkSizeofResource(g_hLang, resource);
    if (!data || bytes < sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPINFOHEADER* dib = nullptr;
    if (types[matched] == MAKEINTRESOURCEW(2)) {
        dib = reinterpret_cast<BITMAPINFOHEADER*>(const_cast<uint8_t*>(data));
        if (!g_InPlaceLow || data < g_InPlaceLow)
            g_InPlaceLow = data;
        if (data > g_InPlaceHigh)
            g_InPlaceHigh = data;
    } else {
        dib = NkDibFromPng(data, bytes);
        if (!dib)
            dib = reinterpret_cast<BITMAPINFOHEADER*>(const_cast<uint8_t*>(data));
    }
    if (size && dib && dib->biSize >= sizeof(BITMAPINFOHEADER)) {
        size->cx = dib->biWidth;
        size->cy = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    }
    return dib;
}

void Res_FreeDib(BITMAPINFOHEADER* dib)
{
    if (!dib)
        return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(dib);
    if (g_InPlaceLow && p >= g_InPlaceLow && p <= g_InPlaceHigh)
        return;
    // Resource data that could not be decoded was handed out in place too.
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(p), &module))
        return;
    NkDibFree(dib, 0);
}
