// The display palette and DIBs from the language module.
#include "shell/app.h"

#include <vfw.h>

#include "nkdib.h"
#include "nkkernel.h"
#include "nklang.h"
#include "nkvideo.h"
#include "shell/app_trace.h"
#include "preview/video_preview.h"

namespace {

// The range of bitmap resources used in place: those are never freed.
const uint8_t* g_InPlaceLow;
const uint8_t* g_InPlaceHigh;

// Whether the context was asked for since the last close: one that cannot be opened is not asked again.
bool g_DrawDibAsked;

} // namespace

HANDLE App_GetDrawDib()
{
    if (g_hDrawDib || g_DrawDibAsked)
        return g_hDrawDib;
    g_DrawDibAsked = true;
    // An 8-bit header of the halftone colours.
    g_hDrawDib = DrawDibOpen();
    if (g_Palette && g_hDrawDib) {
        HDC screen = GetDC(nullptr);
        PALETTEENTRY entries[256] = {};
        UINT count = GetPaletteEntries(g_Palette, 0, 256, entries);
        tNKRGBA colours[256] = {};
        int32_t converted = NkVideo_PaletteRGBAFromEntry(colours, entries, static_cast<int32_t>(count));
        tNKBITMAPINFO info = {};
        if (NK_SUCCEEDED(NkVideo_InitBitmapInfo(reinterpret_cast<BITMAPINFO*>(&info), NKPIXEL_BGRX32, 64, 64, colours,
                                                converted, 0)))
            DrawDibBegin(static_cast<HDRAWDIB>(g_hDrawDib), screen, -1, -1, &info.bmiHeader, 64, 64, DDF_HALFTONE);
        ReleaseDC(nullptr, screen);
    }
    App_TraceStep("DrawDibBegin");
    return g_hDrawDib;
}

void App_EndDrawDib()
{
    if (g_hDrawDib)
        DrawDibClose(static_cast<HDRAWDIB>(g_hDrawDib));
    g_hDrawDib = nullptr;
    g_DrawDibAsked = false;
}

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
    // Only a display of palette colours has a palette to realise: the context is begun on one.
    const bool paletteDisplay = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
    if (HANDLE drawDib = paletteDisplay ? App_GetDrawDib() : g_hDrawDib) {
        if (DrawDibRealize(static_cast<HDRAWDIB>(drawDib), dc, msg == WM_PALETTECHANGED) > 0)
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
