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

void ValuePopup_DrawDropArrow(HDC dc, const RECT& rect, bool pressed)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    RECT r = rect;
    DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (pressed ? DFCS_PUSHED | DFCS_FLAT : 0));
}
