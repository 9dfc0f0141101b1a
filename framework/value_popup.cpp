// The parts every value popup shares: building it from a template in memory, placing it, the
// focus test of its focus check, and the drop arrow it paints.
#include "framework/value_popup.h"

#include "framework/nkapp.h"
#include "nkkernel.h"

NKRESULT ValuePopup_Create(CNkPopupDlg* popup, const tNKDLGHEADER& header, const tNKDLGITEM* items, int32_t count,
                           HWND parent, int controlId)
{
    DLGTEMPLATE* tmpl = NkCreateDialogTemplate(NkApp_GetLanguage(), &header, items, count);
    if (!tmpl)
        return NK_E_OUTOFMEMORY;
    const NKRESULT hr = CNkPopupDlg_CreateIndirect(popup, tmpl, (header.style & WS_CHILD) ? parent : nullptr,
                                                   controlId);
    NkFreeDialogTemplate(tmpl);
    return hr;
}

namespace {

const wchar_t kPrevProcProp[] = L"WndProc";

} // namespace

void ValuePopup_MoveTo(HWND popup, const RECT& rect)
{
    SetWindowPos(popup, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool ValuePopup_HasFocusWithin(HWND wnd)
{
    HWND focus = GetFocus();
    return wnd && focus && (focus == wnd || IsChild(wnd, focus));
}

void ValuePopup_CentreOnLine(RECT* rect)
{
    const int height = NkGetUIFontSize(NKPOPUP_FONT).cy;
    rect->top += (rect->bottom - rect->top - height + 1) / 2;
    rect->bottom = rect->top + height;
}

bool ValuePopup_Subclass(HWND control, WNDPROC proc)
{
    const LONG_PTR previous = control ? GetWindowLongPtrW(control, GWLP_WNDPROC) : 0;
    if (!previous || !SetPropW(control, kPrevProcProp, reinterpret_cast<HANDLE>(previous)))
        return false;
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    return true;
}

LRESULT ValuePopup_CallPrevious(HWND control, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto previous = reinterpret_cast<WNDPROC>(GetPropW(control, kPrevProcProp));
    if (!previous)
        return DefWindowProcW(control, msg, wParam, lParam);
    if (msg == WM_DESTROY) {
        RemovePropW(control, kPrevProcProp);
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
    return CallWindowProcW(previous, control, msg, wParam, lParam);
}
