/*
 * Answers start-up questions about the display, OLE and the interface font, and restores and
 * repairs saved window placements. NkLoadWindowPlacement rejects a record of the wrong size, while
 * NkFixWindowPlacement replaces a tiny rectangle and passes the result through
 * NkForceRectOntoDesktop. The Windows 95 test, the wheel set-up and the session notification calls
 * have fixed or empty bodies.
 */
#include "shell/pending_kernel.h"

#include <objbase.h>

int NkIsWin95()
{
    return 0;
}

int NkIsHighColor()
{
    HDC dc = GetDC(nullptr);
    int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    return bits > 8;
}

int NkOleInit(int init)
{
    // S_FALSE (already initialised) counts as success too, and each success needs its own call
    // with 0.
    if (init)
        return SUCCEEDED(OleInitialize(nullptr));
    OleUninitialize();
    return 1;
}

void NkWheel_Initialize(HINSTANCE, int)
{
}

int NkLoadWindowPlacement(HNKMETRIC store, int32_t n, int32_t, WINDOWPLACEMENT* placement)
{
    WINDOWPLACEMENT stored = {};
    if (!store || NkGetMetricBinary(store, n, &stored, sizeof(stored)) != sizeof(stored) ||
        stored.length != sizeof(stored))
        return 0;
    *placement = stored;
    return stored.showCmd == SW_SHOWMAXIMIZED ? 1 : 0;
}

void NkFixWindowPlacement(WINDOWPLACEMENT* placement)
{
    placement->length = sizeof(WINDOWPLACEMENT);
    RECT& rc = placement->rcNormalPosition;
    if (rc.right - rc.left < 200 || rc.bottom - rc.top < 150) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // An eighth is left free on each side: a work area 1920 wide gives 240 to 1680.
        rc.left = work.left + (work.right - work.left) / 8;
        rc.top = work.top + (work.bottom - work.top) / 8;
        rc.right = work.right - (work.right - work.left) / 8;
        rc.bottom = work.bottom - (work.bottom - work.top) / 8;
    }
    NkForceRectOntoDesktop(&rc, 80, 80);
}

void NkForceRectOntoDesktop(RECT* rect, int marginX, int marginY)
{
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int w = rect->right - rect->left;
    int h = rect->bottom - rect->top;
    if (rect->left > work.right - marginX)
        rect->left = work.right - marginX;
    if (rect->top > work.bottom - marginY)
        rect->top = work.bottom - marginY;
    // Keeps marginX pixels in view: with a work area from 0, a margin of 80 and a width of 300, a
    // left of -1000 becomes -220, so the right edge is at 80.
    if (rect->left + w < work.left + marginX)
        rect->left = work.left + marginX - w;
    if (rect->top < work.top)
        rect->top = work.top;
    rect->right = rect->left + w;
    rect->bottom = rect->top + h;
}

void NkGetUIFontSize(int, int* width, int* height)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (width)
        *width = tm.tmAveCharWidth;
    if (height)
        *height = tm.tmHeight;
}

int32_t NkWtsRegisterSessionNotification(HWND, DWORD)
{
    return 0;
}

int32_t NkWtsUnRegisterSessionNotification(HWND)
{
    return 0;
}
