// Modal covers: while a modal operation runs, a transparent window lies over the frame and over every
// floating tool window, the main menu is greyed and change delivery waits.
#include "shell/mainframe.h"

#include "shell/mainframe_dock.h"
#include "shell/mainframe_services.h"
#include "shell/shell.h"

namespace {

void EnableMenuBar(tMAINFRAME* frame, bool enable)
{
    HMENU menu = frame->hwnd ? GetMenu(frame->hwnd) : nullptr;
    if (!menu)
        return;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
    // Only the bar is painted again: its height stays, and DrawMenuBar would lay out the whole frame
    // anew (some milliseconds each time a cover comes or goes).
    MENUBARINFO bar = {sizeof(bar)};
    if (GetMenuBarInfo(frame->hwnd, OBJID_MENU, 0, &bar)) {
        RECT r = bar.rcBar;
        MapWindowPoints(nullptr, frame->hwnd, reinterpret_cast<POINT*>(&r), 2);
        // The bar's rectangle reaches a row into the client area, which needs nothing.
        if (r.bottom > 0)
            r.bottom = 0;
        RedrawWindow(frame->hwnd, &r, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
    } else {
        DrawMenuBar(frame->hwnd);
    }
}

HWND CreateCover(HWND parent, const RECT& r, DWORD style)
{
    return CreateWindowExW(WS_EX_TRANSPARENT, TOVIN_CLASS_PLEXI, nullptr, WS_CHILD | style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

// Takes a cover away. It paints nothing and the windows beneath paint through it, so they show
// what they hold already: only what lies on the cover (a dialog) leaves something to paint.
void RemoveCover(HWND owner, HWND cover)
{
    for (HWND child = GetWindow(cover, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, owner, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(child, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(owner, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    SetWindowPos(cover, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    DestroyWindow(cover);
}

} // namespace

void MainFrame_CoverFloatingItems(tMAINFRAME* frame)
{
    if (!frame || !frame->items)
        return;
    for (int i = 0; i < frame->items->nCount; ++i) {
        tDOCKITEM* item = static_cast<tDOCKITEM**>(frame->items->pItems)[i];
        if (!item || !item->hwnd || item->cover || (GetWindowLongW(item->hwnd, GWL_STYLE) & WS_CHILD))
            continue;
        UpdateWindow(item->hwnd);
        SendMessageW(item->hwnd, WM_SETREDRAW, FALSE, 0);
        RECT r;
        GetClientRect(item->hwnd, &r);
        item->cover = CreateCover(item->hwnd, r, WS_VISIBLE);
        if (item->cover)
            SetWindowPos(item->cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageW(item->hwnd, WM_SETREDRAW, TRUE, 0);
    }
}

void MainFrame_UncoverFloatingItems(tMAINFRAME* frame)
{
    if (!frame || !frame->items)
        return;
    for (int i = 0; i < frame->items->nCount; ++i) {
        tDOCKITEM* item = static_cast<tDOCKITEM**>(frame->items->pItems)[i];
        if (item && item->cover) {
            RemoveCover(item->hwnd, item->cover);
            item->cover = nullptr;
        }
    }
}

void MainFrame_BeginModalCover(tMAINFRAME* frame)
{
    if (!frame)
        return;
    if (frame->coverCount++ != 0)
        return;
    if (!frame->hwnd)
        return;
    UpdateWindow(frame->hwnd);
    SendMessageW(frame->hwnd, WM_SETREDRAW, FALSE, 0);
    MainFrame_CoverFloatingItems(frame);
    RECT r;
    GetClientRect(frame->hwnd, &r);
    r.bottom = frame->usableHeight;
    frame->coverWindow = CreateCover(frame->hwnd, r, 0);
    if (frame->coverWindow) {
        SetWindowPos(frame->coverWindow, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        SetFocus(frame->coverWindow);
    }
    // Nothing beneath needs painting again: the cover paints nothing, and the frame was updated
    // before its redrawing went off (a whole repaint here held each job's end back by a paint).
    SendMessageW(frame->hwnd, WM_SETREDRAW, TRUE, 0);
    EnableMenuBar(frame, false);
}

void MainFrame_EndModalCover(tMAINFRAME* frame)
{
    if (!frame || frame->coverCount == 0)
        return;
    if (--frame->coverCount != 0)
        return;
    MainFrame_UncoverFloatingItems(frame);
    if (frame->coverWindow) {
        RemoveCover(frame->hwnd, frame->coverWindow);
        frame->coverWindow = nullptr;
    }
    Splash_Close();
    if ((g_AppFlags & APPF_ACTIVE) && frame->hwnd)
        SetFocus(frame->hwnd);
    EnableMenuBar(frame, true);
    if (frame->refreshPending) {
        frame->refreshPending = 0;
        if (frame->hwnd)
            PostMessageW(frame->hwnd, WM_FRAME_REACTIVATE, 1, 0);
    }
}

LRESULT CALLBACK MainFrame_CoverWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE: {
        tMAINFRAME* frame = g_MainFrame;
        if (frame && frame->coverDialog && GetParent(frame->coverDialog) == hwnd) {
            RECT c, d;
            GetClientRect(hwnd, &c);
            GetWindowRect(frame->coverDialog, &d);
            int w = d.right - d.left;
            int h = d.bottom - d.top;
            SetWindowPos(frame->coverDialog, nullptr, (c.left + c.right - w) / 2, (c.top + c.bottom - h) / 3, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && g_MainFrame) {
            MainFrame_OnCommand(g_MainFrame, IDCANCEL, hwnd, 0);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CREATE:
    case WM_DESTROY:
    case WM_CONTEXTMENU:
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}
