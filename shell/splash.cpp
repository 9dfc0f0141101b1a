#include "shell/splash.h"

#include <vfw.h>

#include <new>

#include "framework/image_loaders.h"
#include "include/prefs.h"
#include "nkdib.h"
#include "nkkernel.h"
#include "shell/app.h"
#include "shell/app_trace.h"
#include "shell/brand.h"
#include "shell/shell.h"

namespace {

const wchar_t kSplashClass[] = L"Tovin.Splash";
const UINT_PTR kSplashTimer = 100;
// While it is up the splash keeps itself in front: the frame is mapped after it, and a window system
// without a window manager stacks the last mapped window on top whatever the z-order says.
const UINT_PTR kFrontTimer = 101;
const UINT kFrontPeriodMs = 250;

struct tSPLASH {
    BITMAPINFOHEADER* image;
    SIZE size;
    WINDOWPLACEMENT placement;
    bool hasPlacement;
};

// Where the splash goes: centred over the frame's saved place (its monitor when it was maximised).
RECT SplashRect(const tSPLASH* splash)
{
    RECT ref;
    GetClientRect(GetDesktopWindow(), &ref);
    if (splash->hasPlacement) {
        ref = splash->placement.rcNormalPosition;
        if ((splash->placement.flags & WPF_RESTORETOMAXIMIZED) || splash->placement.showCmd == SW_SHOWMAXIMIZED) {
            if (GetSystemMetrics(SM_CMONITORS) > 1) {
                MONITORINFO mi = {sizeof(mi)};
                if (GetMonitorInfoW(MonitorFromRect(&ref, MONITOR_DEFAULTTONEAREST), &mi))
                    ref = mi.rcMonitor;
            } else {
                GetClientRect(GetDesktopWindow(), &ref);
            }
        }
    }
    int w = splash->size.cx;
    int h = splash->size.cy;
    int refH = ref.bottom - ref.top;
    int side = ((ref.right - ref.left) - w) / 2;
    int d = (refH - h) / 2;
    RECT rc;
    rc.left = ref.left + side;
    rc.right = ref.right - side;
    rc.top = ref.top + refH / 3 - (refH - 2 * d) / 3;
    rc.bottom = rc.top + (refH - 2 * d);
    NkForceRectOntoDesktop(&rc, (640 - w) / 2, (480 - h) / 2);
    return rc;
}

LRESULT CALLBACK Splash_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tSPLASH* splash = reinterpret_cast<tSPLASH*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_CREATE: {
        // Made by Splash_Show with its image, at its place: the window is mapped once, where it stays.
        auto* made = static_cast<tSPLASH*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        splash = made && made->image ? new (std::nothrow) tSPLASH(*made) : nullptr;
        if (!splash)
            return -1;
        made->image = nullptr;  // the window's now
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(splash));
        SetTimer(hwnd, kSplashTimer, g_Prefs.minSplashTime, nullptr);
        SetTimer(hwnd, kFrontTimer, kFrontPeriodMs, nullptr);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, kSplashTimer);
        KillTimer(hwnd, kFrontTimer);
        if (splash) {
            NkDibFree(splash->image, 0);
            delete splash;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        }
        if (g_hSplash == hwnd) {
            g_hSplash = nullptr;
            NkKernel_SetSplash(nullptr);
        }
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            g_AppFlags |= APPF_SPLASHINACTIVE;
        else
            g_AppFlags &= ~APPF_SPLASHINACTIVE;
        return 0;
    case WM_ERASEBKGND:
        if (splash && splash->image) {
            HDRAWDIB dd = DrawDibOpen();
            DrawDibDraw(dd, reinterpret_cast<HDC>(wParam), 0, 0, splash->size.cx, splash->size.cy, splash->image,
                        nullptr, 0, 0, splash->size.cx, splash->size.cy, DDF_HALFTONE);
            DrawDibClose(dd);
            Splash_DrawText(reinterpret_cast<HDC>(wParam), splash->size.cx, splash->size.cy);
        }
        return 1;
    case WM_TIMER:
        if (wParam == kFrontTimer) {
            // Re-stacking makes the window system stack it again, over windows mapped after it.
            SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            return 0;
        }
        DestroyWindow(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        DestroyWindow(hwnd);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

void Splash_DrawText(HDC dc, int width, int height)
{
    (void)width;
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(104));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, RGB(255, 255, 255));
    SIZE title = {};
    int titleLength = static_cast<int>(wcslen(g_AppTitle));
    GetTextExtentPoint32W(dc, g_AppTitle, titleLength, &title);
    // The text block is eight lines and a margin high, centred on the image's height.
    int block = 8 * title.cy + 24;
    int y0 = height - block - (height / 2 - block / 2);
    TextOutW(dc, 285, y0, g_AppTitle, titleLength);
    SelectObject(dc, NkGetUIFont(100));
    TextOutW(dc, 285, y0 + title.cy, g_VersionText, static_cast<int>(wcslen(g_VersionText)));
    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
}

void Splash_Show(const WINDOWPLACEMENT* placement)
{
    if (!(g_AppFlags & APPF_SHOWSPLASH) || g_Prefs.minSplashTime == 0)
        return;
    WNDCLASSW wc = {};
    if (!GetClassInfoW(g_hInstance, kSplashClass, &wc)) {
        wc.lpfnWndProc = Splash_WndProc;
        wc.hInstance = g_hInstance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1);
        wc.lpszClassName = kSplashClass;
        RegisterClassW(&wc);
    }
    tSPLASH splash = {};
    if (placement) {
        splash.placement = *placement;
        splash.hasPlacement = true;
    }
    splash.image = NkLoadResourcePngDib(g_hLang, MAKEINTRESOURCEW(Brand_GetResourceId(BRAND_RES_SPLASH)));
    if (splash.image) {
        splash.size.cx = splash.image->biWidth;
        splash.size.cy = splash.image->biHeight < 0 ? -splash.image->biHeight : splash.image->biHeight;
        RECT rc = SplashRect(&splash);
        g_hSplash = CreateWindowExW(0x188, kSplashClass, L"", 0x90880000, rc.left, rc.top, rc.right - rc.left,
                                    rc.bottom - rc.top, nullptr, nullptr, g_hInstance, &splash);
        // The window takes the image; one that was never made leaves it here.
        if (splash.image)
            NkDibFree(splash.image, 0);
    }
    if (g_hSplash) {
        UpdateWindow(g_hSplash);
        NkKernel_SetSplash(g_hSplash);
    }
    App_TraceStep(g_hSplash ? "Splash_Show" : "Splash_Show.NoImage");
}

void Splash_Close()
{
    if (g_hSplash) {
        HWND splash = g_hSplash;
        ShowWindow(splash, SW_HIDE);
        DestroyWindow(splash);
    }
    g_hSplash = nullptr;
    NkKernel_SetSplash(nullptr);
}
