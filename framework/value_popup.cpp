// The parts every value popup shares: building it from a template in memory, placing it, the
// focus test of its focus check, and the drop arrow it paints.
#include "framework/value_popup.h"

#include "framework/itemlist.h"
#include "framework/nkapp.h"
#include "nkkernel.h"
#include "nkui.h"

// Helpers that carry a value popup through one run: its dialog is built from an in-memory
// template, its owner, cookie and screen rectangle are recorded, and its outcome goes to the
// listener. ValuePopup_Begin has to come before ValuePopup_TellEnd, which turns the stored end
// reason into a code. The rest handle focus, painting and placement, and chain a control's window
// procedure through a window property.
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

CNkValuePopup::CNkValuePopup()
    : CNkPopupDlg(NKPOPUP_VALUEFLAGS), m_pOwner(nullptr), m_nCookie(-1), m_pListener(nullptr), m_rcShown{}
{
}

CNkValuePopup::~CNkValuePopup() = default;

void CNkValuePopup::Notify(void*, int32_t, int32_t) {}

void ValuePopup_Begin(CNkValuePopup* popup, const RECT& rect, HWND toScreenFrom, void* owner, int32_t cookie)
{
    popup->m_pOwner = owner;
    popup->m_nCookie = cookie;
    // Preset so that a run in which nothing records another reason is reported by
    // ValuePopup_TellEnd as committed.
    popup->m_nEndReason = NKPOPUP_OUTSIDE;
    popup->m_rcShown = rect;
    // The RECT is mapped in place as two POINTs, a null target meaning the screen: with the client
    // origin at (100, 200), {5, 5, 25, 15} becomes {105, 205, 125, 215}.
    if (toScreenFrom)
        MapWindowPoints(toScreenFrom, nullptr, reinterpret_cast<POINT*>(&popup->m_rcShown), 2);
}

void ValuePopup_Tell(CNkValuePopup* popup, int32_t code)
{
    if (popup->m_pListener)
        popup->m_pListener->Notify(popup, popup->m_nCookie, code);
}

void ValuePopup_TellEnd(CNkValuePopup* popup)
{
    ValuePopup_Tell(popup, popup->m_nEndReason == NKPOPUP_ESC ? NKPOPUPCODE_CANCELLED : NKPOPUPCODE_COMMITTED);
}

tNKDLGHEADER ValuePopup_Header(DWORD style)
{
    tNKDLGHEADER header = {};
    header.style = style;
    header.exStyle = WS_EX_CONTROLPARENT;
    header.cx = 10, header.cy = 10;  // each popup moves itself to its rectangle
    return header;
}

tNKDLGITEM ValuePopup_Item(const wchar_t* className, DWORD style, int id)
{
    tNKDLGITEM item = {};
    item.className = className;
    item.style = style;
    item.cx = 10, item.cy = 10;  // laid out at WM_SIZE
    item.id = id;
    return item;
}

HBRUSH ValuePopup_Background()
{
    constexpr int kWindowBrush = 5;
    return NkGetUIBrush(kWindowBrush);
}

void ValuePopup_PaintDropButton(HWND wnd, const RECT& button, bool pressed)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    FillRect(dc, &ps.rcPaint, ValuePopup_Background());
    Draw_ComboButton(dc, &button, pressed);
    EndPaint(wnd, &ps);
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
    // GetFocus returns null when the focus belongs to another thread's window, which counts as
    // outside. IsChild accepts descendants at any depth.
    HWND focus = GetFocus();
    return wnd && focus && (focus == wnd || IsChild(wnd, focus));
}

bool ValuePopup_CheckFocus(CNkPopupDlg* popup)
{
    if (ValuePopup_HasFocusWithin(popup->m_hWnd))
        return false;
    CNkPopupDlg_PostEnd(popup, NKPOPUP_ENTER);
    return true;
}

void ValuePopup_CentreOnLine(RECT* rect)
{
    const int height = NkGetUIFontSize(NKPOPUP_FONT).cy;
    // The + 1 puts an odd spare pixel above the text: top 10, bottom 31 and height 16 give (21 -
    // 16 + 1) / 2 = 3, so the line runs from 13 to 29.
    rect->top += (rect->bottom - rect->top - height + 1) / 2;
    rect->bottom = rect->top + height;
}

bool ValuePopup_Subclass(HWND control, WNDPROC proc)
{
    const LONG_PTR previous = control ? GetWindowLongPtrW(control, GWLP_WNDPROC) : 0;
    // Stored before the procedure is swapped, so proc finds it from its first message. There is
    // one slot per control, so subclass a control only once.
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
    // The local copy still delivers WM_DESTROY after the property is gone; later messages such as
    // WM_NCDESTROY go straight to the restored procedure.
    if (msg == WM_DESTROY) {
        RemovePropW(control, kPrevProcProp);
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
    return CallWindowProcW(previous, control, msg, wParam, lParam);
}
