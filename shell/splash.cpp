#include "shell/splash.h"

#include <imm.h>
#include <vfw.h>

#include <atomic>
#include <new>

#include "framework/helpers.h"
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

// Asks the splash's own thread to take its window down.
const UINT kSplashCloseMsg = WM_APP + 1;

HANDLE s_SplashThread;
HANDLE s_SplashMade;                    // set once the window is made, or could not be
std::atomic<bool> s_SplashClosing;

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
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        // The flags belong to the user-interface thread: changed here by one indivisible step, so
        // that no flag it sets meanwhile is lost.
        if (LOWORD(wParam) == WA_INACTIVE)
            __atomic_fetch_or(&g_AppFlags, static_cast<uint32_t>(APPF_SPLASHINACTIVE), __ATOMIC_RELAXED);
        else
            __atomic_fetch_and(&g_AppFlags, ~static_cast<uint32_t>(APPF_SPLASHINACTIVE), __ATOMIC_RELAXED);
        return 0;
    case WM_ERASEBKGND:
        if (splash && splash->image) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            if (g_IsHighColor) {
                // Above 256 colours the halftone leaves the image as it is: it is drawn without
                // Video for Windows, whose loading (with the common controls it brings) would hold
                // the loader for tens of milliseconds while the frame is being made.
                StretchDIBits(dc, 0, 0, splash->size.cx, splash->size.cy, 0, 0, splash->size.cx, splash->size.cy,
                              NkDibGetBits(splash->image), reinterpret_cast<const BITMAPINFO*>(splash->image),
                              DIB_RGB_COLORS, SRCCOPY);
            } else {
                HDRAWDIB dd = DrawDibOpen();
                DrawDibDraw(dd, dc, 0, 0, splash->size.cx, splash->size.cy, splash->image, nullptr, 0, 0,
                            splash->size.cx, splash->size.cy, DDF_HALFTONE);
                DrawDibClose(dd);
            }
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
    case kSplashCloseMsg:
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

namespace {

// The splash lives on its own thread, with its own message loop: under Wine the first window of a
// thread costs tens of milliseconds (it opens the thread's own display connection), and start-up
// goes on meanwhile.
DWORD WINAPI Splash_Thread(void* param)
{
    tSPLASH* splash = static_cast<tSPLASH*>(param);
    // Nothing is typed into the splash: without an input method its activation starts no COM on this
    // thread, which under Wine loaded COM's DLLs while the frame was being made.
    ImmDisableIME(0);
    WNDCLASSW wc = {};
    if (!GetClassInfoW(g_hInstance, kSplashClass, &wc)) {
        wc.lpfnWndProc = Splash_WndProc;
        wc.hInstance = g_hInstance;
        wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1);
        wc.lpszClassName = kSplashClass;
        RegisterClassW(&wc);
    }
    // The test hooks stand for an image that does not load.
    if (!App_TestShouldFail("Splash_LoadImage"))
        splash->image = NkLoadResourcePngDib(g_hLang, MAKEINTRESOURCEW(Brand_GetResourceId(BRAND_RES_SPLASH)));
    HWND hwnd = nullptr;
    bool imageLoaded = splash->image != nullptr;
    if (splash->image && !s_SplashClosing.load()) {
        splash->size.cx = splash->image->biWidth;
        splash->size.cy = splash->image->biHeight < 0 ? -splash->image->biHeight : splash->image->biHeight;
        RECT rc = SplashRect(splash);
        hwnd = CreateWindowExW(0x188, kSplashClass, L"", 0x90880000, rc.left, rc.top, rc.right - rc.left,
                               rc.bottom - rc.top, nullptr, nullptr, g_hInstance, splash);
    }
    // The window takes the image; one that was never made leaves it here.
    if (splash->image)
        NkDibFree(splash->image, 0);
    delete splash;
    if (hwnd) {
        g_hSplash = hwnd;
        // Against Splash_Close: it sets the closing flag, then reads the handle.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        NkKernel_SetSplash(hwnd);
        UpdateWindow(hwnd);
    }
    App_TraceStep(hwnd ? "Splash_Show" : !imageLoaded ? "Splash_Show.NoImage" : "Splash_Show.Closed");
    SetEvent(s_SplashMade);
    // A close asked for while the window was being made.
    if (hwnd && s_SplashClosing.load())
        DestroyWindow(hwnd);
    if (hwnd) {
        MSG msg;
        while (IsWindow(hwnd) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return 0;
}

// Waits for the handle while taking the messages other threads send here: the splash's thread may
// be sending to a window of this one (an activation that moves between them).
void WaitTakingSentMessages(HANDLE handle)
{
    while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

bool Splash_IsWanted()
{
    return (g_AppFlags & APPF_SHOWSPLASH) && g_Prefs.minSplashTime != 0;
}

void Splash_Show(const WINDOWPLACEMENT* placement)
{
    if (!Splash_IsWanted() || s_SplashThread)
        return;
    tSPLASH* splash = new (std::nothrow) tSPLASH();
    if (!splash)
        return;
    if (placement) {
        splash->placement = *placement;
        splash->hasPlacement = true;
    }
    s_SplashClosing.store(false);
    s_SplashMade = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    s_SplashThread = s_SplashMade ? CreateThread(nullptr, 0, Splash_Thread, splash, 0, nullptr) : nullptr;
    if (!s_SplashThread) {
        if (s_SplashMade)
            CloseHandle(s_SplashMade);
        s_SplashMade = nullptr;
        delete splash;
        App_TraceStep("Splash_Show.NoThread");
    }
}

bool Splash_WaitShown()
{
    if (s_SplashMade)
        WaitTakingSentMessages(s_SplashMade);
    return g_hSplash != nullptr;
}

bool Splash_IsAsked()
{
    return s_SplashMade != nullptr;
}

void Splash_Close()
{
    s_SplashClosing.store(true);
    if (HWND splash = g_hSplash) {
        // Hidden at once; its own thread destroys it.
        ShowWindowAsync(splash, SW_HIDE);
        PostMessageW(splash, kSplashCloseMsg, 0, 0);
    }
}

void Splash_End()
{
    Splash_Close();
    if (s_SplashThread) {
        WaitTakingSentMessages(s_SplashThread);
        CloseHandle(s_SplashThread);
        s_SplashThread = nullptr;
    }
    if (s_SplashMade) {
        CloseHandle(s_SplashMade);
        s_SplashMade = nullptr;
    }
    g_hSplash = nullptr;
    NkKernel_SetSplash(nullptr);
}
