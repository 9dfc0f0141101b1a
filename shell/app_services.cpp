// Context menus, the in-place editor and the explorer's folder request.
#include "shell/app_services.h"

#include <wchar.h>

#include "framework/helpers.h"
#include "nkkernel.h"
#include "shell/app_loop.h"
#include "shell/mainframe_glue.h"

HMENU App_LoadPopupMenu(UINT menuId, int position)
{
    HMENU menu = Frame_LoadMenu(menuId);
    if (!menu)
        return nullptr;
    HMENU popup = GetSubMenu(menu, position);
    // Detached, the popup outlives the menu bar it came in.
    if (popup)
        RemoveMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
    DestroyMenu(menu);
    return popup;
}

int App_TrackPopupMenu(HWND owner, HMENU popup, const POINT* point, UINT flags)
{
    if (!popup)
        return 0;
    POINT at;
    if (point) {
        at = *point;
    } else {
        DWORD pos = GetMessagePos();
        at.x = static_cast<short>(LOWORD(pos));
        at.y = static_cast<short>(HIWORD(pos));
    }
    int chosen = static_cast<int>(TrackPopupMenu(popup, flags | TPM_RETURNCMD, at.x, at.y, 0, owner, nullptr));
    DestroyMenu(popup);
    return chosen;
}

namespace {

// Messages that end the edit by accepting it and stay queued for the caller's loop: a press on
// another window, the wheel, a middle press, a quit, a cancel, an Alt key other than Alt+Backspace.
bool EndsEditInQueue(const MSG& msg, HWND edit)
{
    switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        return msg.hwnd != edit;
    case WM_MOUSEWHEEL:
    case WM_MBUTTONDOWN:
    case WM_QUIT:
    case WM_CANCELMODE:
        return true;
    case WM_SYSKEYDOWN:
        return msg.wParam != VK_BACK;
    default:
        return false;
    }
}

// Waits for the next message (the periodic work and the mouse-leave poll go on meanwhile); true with
// the message peeked (not removed) into msg.
bool PeekNext(MSG* msg)
{
    if (PeekMessageW(msg, nullptr, 0, 0, PM_NOREMOVE))
        return true;
    if (g_Periodic.fn)
        App_WaitForPeriodic();
    else if (g_MouseLeaveWnd)
        return App_PeekWhileMouseTracked(msg, PM_NOREMOVE) != 0;
    else
        WaitMessage();
    return false;
}

} // namespace

NKRESULT App_RunInPlaceEditEx(HWND parent, int controlId, const RECT* rect, int fontIndex, wchar_t* text,
                              int capacity, DWORD extraStyle)
{
    if (!rect || !text || capacity < 1)
        return NK_E_INVALIDARG;
    const SIZE font = NkGetUIFontSize(fontIndex);
    const int h = font.cy;
    HWND edit = CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"Edit", text, extraStyle | 0x40800080, rect->left,
                                (rect->top + rect->bottom - h - 4) / 2, rect->right - rect->left, h + 4, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                                reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!edit)
        return NK_E_OUTOFMEMORY;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(fontIndex)), 0);
    SendMessageW(edit, EM_SETSEL, 0, capacity + 2);
    // The buffer holds the terminator too: the user types no more than comes back.
    SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(capacity > 1 ? capacity - 1 : 1), 0);
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);

    NKRESULT outcome = INPLACE_ACCEPTED;
    do {
        MSG msg;
        if (!PeekNext(&msg))
            continue;
        if (EndsEditInQueue(msg, edit))
            break;
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        if (msg.hwnd == edit && msg.message == WM_KEYDOWN) {
            if (msg.wParam == VK_RETURN || msg.wParam == VK_TAB)
                break;
            if (msg.wParam == VK_ESCAPE) {
                outcome = INPLACE_CANCELLED;
                break;
            }
        }
        App_ProcessMessage(&msg);
    } while (IsWindow(edit) && GetFocus() == edit);

    if (outcome == INPLACE_ACCEPTED && IsWindow(edit))
        GetWindowTextW(edit, text, capacity);
    if (IsWindow(edit))
        DestroyWindow(edit);
    SetCursor(Wnd_SystemCursor(IDC_ARROW));
    return outcome;
}

NKRESULT App_InPlaceEdit(HWND parent, int controlId, const RECT* rect, int fontIndex, wchar_t* text, int capacity)
{
    if (!rect)
        return NK_E_INVALIDARG;
    RECT r = *rect;
    r.left -= 2;
    r.top -= 1;
    return App_RunInPlaceEditEx(parent, controlId, &r, fontIndex, text, capacity, 0);
}

LRESULT Explorer_RequestNewFolder(HWND explorer, WPARAM request)
{
    return SendMessageW(explorer, EXPLORER_MSG_NEWFOLDER, request, 0);
}
