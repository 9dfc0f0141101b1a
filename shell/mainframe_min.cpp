// The frame window until the full frame lands: the least that start-up, the loop and shutdown need.
#include "shell/mainframe.h"

#include <commctrl.h>
#include <stdlib.h>

#include "include/prefs.h"
#include "include/project.h"
#include "script/script_host.h"
#include "shell/app.h"
#include "shell/app_errors.h"
#include "shell/app_loop.h"
#include "shell/brand.h"
#include "shell/cmdline.h"
#include "shell/current_project.h"
#include "shell/keymap.h"
#include "shell/pending_jobs.h"
#include "shell/shell.h"
#include "transport/transport.h"

// Runs the top-level frame window and the one tMAINFRAME that holds its state. MainFrame_Create
// allocates the frame and hands it to CreateWindowExW; WM_CREATE ties it to the window, and
// MainFrame_WndProc looks it up from there. Changes enter through MainFrame_BroadcastChanges,
// which passes them to the script host or holds them while a modal cover window exists. WM_DESTROY
// unties window and frame but keeps the memory, which MainFrame_Teardown frees before it
// unregisters the window classes.
HWND g_hFrame;
tMAINFRAME* g_MainFrame;

namespace {

const wchar_t kFrameClass[] = L"Tovin.Class.Frame";
const wchar_t kCoverClass[] = L"Tovin.Class.Plexi";
const UINT_PTR kFrameTimer = 2;

// Null before WM_CREATE has stored the pointer and again after WM_DESTROY has cleared it, so the
// caller must check.
tMAINFRAME* FrameFromWindow(HWND hwnd)
{
    return reinterpret_cast<tMAINFRAME*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void Layout(tMAINFRAME* frame)
{
    RECT rc;
    GetClientRect(frame->hwnd, &rc);
    frame->clientWidth = rc.right;
    frame->clientHeight = rc.bottom;
    // The status bar's strip is taken off the bottom: a client height of 600 with a bar of 20
    // leaves 580. A height of 10 would give -10, which is raised to 0.
    frame->usableHeight = rc.bottom - frame->statusBarHeight;
    if (frame->usableHeight < 0)
        frame->usableHeight = 0;
    // The status bar control places itself along the parent's bottom edge when it gets WM_SIZE, so
    // the zero arguments suffice.
    if (frame->statusBar)
        SendMessageW(frame->statusBar, WM_SIZE, 0, 0);
    if (frame->coverWindow)
        MoveWindow(frame->coverWindow, 0, 0, frame->clientWidth, frame->usableHeight, TRUE);
}

void OnInitComplete(tMAINFRAME* frame)
{
    if (frame->timelineWindow)
        SetFocus(frame->timelineWindow);
    // Set before either command line below is run, so code reached from there already sees
    // start-up as complete.
    g_AppFlags |= APPF_INITCOMPLETE;
    NotifyWindow_SendNotice(L"Init Complete: $(AppName.Full) %s");
    if (g_AppFlags & APPF_EXIT) {
        UpdateWindow(frame->hwnd);
        CmdLine_RunText(CmdLine_GetProcessCommandLine(), 1);
    } else {
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        App_RunStartupCommandLine(frame);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    }
    App_EnableAutoSaveTimer(1);
    // Starts only here, so no WM_TIMER tick of this timer marks the project before start-up is
    // complete.
    SetTimer(frame->hwnd, kFrameTimer, 2000, nullptr);
}

LRESULT CALLBACK CoverWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_SIZE:
    // Swallowed, since DefWindowProcW would pass it on to the parent, the covered frame.
    case WM_CONTEXTMENU:
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            return 0;
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterClasses(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_APPSTARTING);
    // Without a class brush the background is not erased, so the cover does not paint over what
    // lies beneath it.
    wc.hbrBackground = nullptr;
    wc.lpfnWndProc = CoverWndProc;
    wc.lpszClassName = kCoverClass;
    // A class left from an earlier registration counts as success, so a repeated call does not
    // fail.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // The same structure is used again: size, style and instance carry over, and the fields that
    // differ must be set before the second registration.
    wc.lpfnWndProc = MainFrame_WndProc;
    wc.lpszClassName = kFrameClass;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows takes a system colour index plus one as a class brush, which keeps index 0 apart
    // from "no brush".
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(Brand_GetResourceId(BRAND_RES_ICON)));
    if (!wc.hIcon)
        wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    return true;
}

} // namespace

int StatusBar_GetHeight()
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Font height plus 7 pixels: a font 13 pixels high gives a bar of 20.
    return tm.tmHeight + 7;
}

HWND MainFrame_Create(HINSTANCE instance, const WINDOWPLACEMENT* placement)
{
    if (!RegisterClasses(instance)) {
        App_ShowError(nullptr, MB_ICONEXCLAMATION, ERRCTX_STARTUP, NK_E_OUTOFMEMORY, nullptr, 0);
        return nullptr;
    }
    // Zeroed memory is the valid starting state: no child windows, coverCount 0 and no deferred
    // changes.
    tMAINFRAME* frame = static_cast<tMAINFRAME*>(calloc(1, sizeof(tMAINFRAME)));
    if (!frame) {
        App_ShowError(nullptr, MB_ICONEXCLAMATION, ERRCTX_STARTUP, NK_E_OUTOFMEMORY, nullptr, 0);
        return nullptr;
    }
    frame->statusBarHeight = StatusBar_GetHeight();
    frame->dockHeightBottom = g_Prefs.dockHeightBottom;
    frame->dockHeightTop = g_Prefs.dockHeightTop;
    frame->rightMargin = g_Prefs.rightMargin;
    frame->leftMargin = g_Prefs.leftMargin;
    frame->collapseLimit = 12;
    frame->dragSourceSlot = -1;
    // Set before the window exists, because CreateWindowExW runs the window procedure before it
    // returns.
    g_MainFrame = frame;

    DWORD style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (placement && placement->showCmd == SW_SHOWMAXIMIZED && !(g_AppFlags & APPF_NOWINDOW))
        style |= WS_MAXIMIZE;
    int x = placement ? placement->rcNormalPosition.left : CW_USEDEFAULT;
    int y = placement ? placement->rcNormalPosition.top : CW_USEDEFAULT;
    HWND hwnd = CreateWindowExW(WS_EX_ACCEPTFILES, kFrameClass, g_AppTitle, style, x, y, 0, 0, nullptr, nullptr,
                                instance, frame);
    if (!hwnd) {
        // The global is cleared along with the memory, so MainFrame_Teardown cannot free the frame
        // twice.
        g_MainFrame = nullptr;
        free(frame);
        App_ShowError(nullptr, MB_ICONEXCLAMATION, ERRCTX_STARTUP, NK_E_NOWINDOW, nullptr, 0);
        return nullptr;
    }
    g_hFrame = hwnd;
    return hwnd;
}

void MainFrame_Teardown(HINSTANCE instance)
{
    if (g_MainFrame) {
        // WM_DESTROY has already stopped the timer and set hwnd to null if the window went the
        // normal way.
        if (g_MainFrame->hwnd)
            KillTimer(g_MainFrame->hwnd, kFrameTimer);
        free(g_MainFrame);
        g_MainFrame = nullptr;
    }
    UnregisterClassW(kFrameClass, instance);
    UnregisterClassW(kCoverClass, instance);
}

LRESULT CALLBACK MainFrame_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* frame = static_cast<tMAINFRAME*>(cs->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
        frame->hwnd = hwnd;
        g_hFrame = hwnd;
        frame->statusBar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                                           reinterpret_cast<HMENU>(100), cs->hInstance, nullptr);
        return 0;
    }
    tMAINFRAME* frame = FrameFromWindow(hwnd);
    // Messages such as WM_NCCREATE arrive before WM_CREATE, and WM_NCDESTROY comes after
    // WM_DESTROY; both find no frame and get default handling.
    if (!frame)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SIZE:
        // A minimised window has an empty client area, so the last real sizes are kept.
        if (wParam != SIZE_MINIMIZED)
            Layout(frame);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            g_AppFlags |= APPF_ACTIVE;
        else
            g_AppFlags &= ~APPF_ACTIVE;
        break;
    case WM_ACTIVATEAPP:
        if (wParam)
            g_AppFlags |= APPF_FOREGROUND;
        else
            g_AppFlags &= ~APPF_FOREGROUND;
        break;
    case WM_ENABLE:
        // EnableWindow sends WM_ENABLE again only if the state changes, so the call back into this
        // window ends there.
        MainFrame_EnableWindows(frame, static_cast<int>(wParam));
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, kFrameTimer);
        if (frame->statusBar)
            DestroyWindow(frame->statusBar);
        frame->statusBar = nullptr;
        // Cut before the frame is freed, so that late messages cannot reach the memory.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        frame->hwnd = nullptr;
        g_hFrame = nullptr;
        PostQuitMessage(GetJobExitCode());
        return 0;
    case WM_ENDSESSION:
        if (lParam && !(g_AppFlags & APPF_NOWINDOW)) {
            SavePreferences(&g_Prefs);
            SaveKeyboardMaps();
        }
        return 0;
    case WM_ENTERIDLE:
        return App_OnEnterIdle(hwnd, wParam, lParam);
    case WM_TIMER:
        // The bit raised here is handled and cleared in MainFrame_BroadcastChanges; no tick counts
        // while a modal cover is open.
        if (wParam == kFrameTimer && g_CurrentProject && frame->coverCount == 0)
            App_OrChanges(g_CurrentProject->pChangeWord, PCHG_FRAMETIMER);
        return 0;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
        return App_OnPaletteMessage(hwnd, msg, wParam, lParam);
    case FRAMEMSG_INITCOMPLETE:
        OnInitComplete(frame);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void MainFrame_BroadcastChanges(tMAINFRAME* frame, uint32_t a, uint32_t b, int force)
{
    if (!frame)
        return;
    if (frame->coverWindow && !force) {
        // Bits are merged, not queued: 0x8 held now and 0x1 passed later go out together as 0x9.
        frame->deferredChanges |= a;
        frame->deferredChanges2 |= b;
        return;
    }
    a |= frame->deferredChanges;
    b |= frame->deferredChanges2;
    // Cleared before delivery, so a nested call does not send the held bits a second time.
    frame->deferredChanges = 0;
    frame->deferredChanges2 = 0;
    ScriptHost_SendChanges(a, b);
    if (a & 0x8)
        App_UpdateWindowTitle(g_CurrentProject, nullptr);
    if (b & PCHG_FRAMETIMER) {
        // Atomic, and it clears just this bit, so that others raised meanwhile survive.
        if (g_CurrentProject && g_CurrentProject->pChangeWord)
            InterlockedAnd(g_CurrentProject->pChangeWord, ~static_cast<LONG>(PCHG_FRAMETIMER));
        if (frame->hwnd)
            UpdateWindow(frame->hwnd);
    }
}

void MainFrame_EnableWindows(tMAINFRAME* frame, int enable)
{
    if (!frame)
        return;
    if (enable)
        g_AppFlags &= ~APPF_FRAMESDISABLED;
    else
        g_AppFlags |= APPF_FRAMESDISABLED;
    if (frame->hwnd)
        EnableWindow(frame->hwnd, enable ? TRUE : FALSE);
}

void MainFrame_CancelDragSource(const MSG*)
{
}

void MainFrame_ApplyStartupLayout(tMAINFRAME*)
{
}

void MainFrame_BeginModalCover(tMAINFRAME* frame)
{
    if (!frame)
        return;
    // Covers nest by count: only the first Begin makes the window, and only the matching last End
    // removes it. The count rises even if no window can be made, so each Begin still needs its
    // End.
    if (frame->coverCount++ != 0 || !frame->hwnd)
        return;
    SendMessageW(frame->hwnd, WM_SETREDRAW, FALSE, 0);
    frame->coverWindow = CreateWindowExW(WS_EX_TRANSPARENT, kCoverClass, L"", WS_CHILD, 0, 0, frame->clientWidth,
                                         frame->usableHeight, frame->hwnd, nullptr,
                                         reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(frame->hwnd, GWLP_HINSTANCE)),
                                         nullptr);
    if (frame->coverWindow) {
        ShowWindow(frame->coverWindow, SW_SHOWNA);
        SetWindowPos(frame->coverWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetFocus(frame->coverWindow);
    }
    SendMessageW(frame->hwnd, WM_SETREDRAW, TRUE, 0);
}

void MainFrame_EndModalCover(tMAINFRAME* frame)
{
    // An End without a Begin is ignored, which keeps the count from going below zero.
    if (!frame || frame->coverCount == 0)
        return;
    if (--frame->coverCount != 0)
        return;
    if (frame->coverWindow)
        DestroyWindow(frame->coverWindow);
    // Changes are no longer held from here on; those already held go out with the next
    // MainFrame_BroadcastChanges call.
    frame->coverWindow = nullptr;
    // Focus is taken only while the frame is active, so closing a cover does not pull it back from
    // another window.
    if ((g_AppFlags & APPF_ACTIVE) && frame->hwnd)
        SetFocus(frame->hwnd);
    if (frame->refreshPending) {
        frame->refreshPending = 0;
        PostMessageW(frame->hwnd, FRAMEMSG_REACTIVATE, 1, 0);
    }
}

int NotifyWindow_ForwardText(const wchar_t* text)
{
    if (!g_NotifyWnd)
        return 0;
    COPYDATASTRUCT cds = {};
    cds.dwData = 0;
    if (text) {
        // Size in bytes with the terminator: "Idle" gives 4 * 2 + 2 = 10. Null text sends an empty
        // record.
        cds.cbData = static_cast<DWORD>(wcslen(text) * sizeof(wchar_t) + sizeof(wchar_t));
        cds.lpData = const_cast<wchar_t*>(text);
    }
    // WM_COPYDATA must be sent, not posted, since the text has to stay valid until the receiver
    // has handled it; its answer is returned.
    return static_cast<int>(SendMessageW(g_NotifyWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(g_hFrame),
                                         reinterpret_cast<LPARAM>(&cds)));
}
