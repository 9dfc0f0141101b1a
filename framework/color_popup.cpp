// The colour popup and the colour binder of its button.
#include "framework/color_popup.h"

#include "nkui.h"

namespace {

// Runs a popup made of one colour button and keeps a binder's colour in step with that button.
// ColorPopup_Run makes the window, then the button, loads the colour and runs until the popup
// ends. DialogProc offers each message to the binder first; a live or committed result marks the
// popup changed, and that mark decides whether the end is reported on destruction.
int32_t g_ColorPopups;  // open colour popups (0 or 1)


} // namespace

// ---- CNkColorBinder ----

CNkColorBinder::CNkColorBinder()
    : CNkFieldBinder(NKCOLORPOPUP_BUTTON), m_MixedColor(NkColor_Black()), m_Color(NkColor_Black()),
      m_bChangedSinceOpen(0)
{
}

CNkColorBinder::~CNkColorBinder() = default;

// Claims every WM_COMMAND that comes from its own button: a code it does not know still returns
// TRUE, with the result left at unchanged.
BOOL CNkColorBinder::OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result)
{
    int32_t dummy;
    if (!result)
        result = &dummy;
    *result = NKFIELD_UNCHANGED;
    HWND button = m_nControlId ? GetDlgItem(dialog, m_nControlId) : nullptr;
    if (msg != WM_COMMAND || !button || reinterpret_cast<HWND>(lParam) != button)
        return FALSE;
    auto takeColor = [&] {
        SendMessageW(button, NKCOLORBTN_GETCOLOR, 0, reinterpret_cast<LPARAM>(&m_Color));
        m_dwState &= ~NKFIELD_MIXED;
    };
    switch (HIWORD(wParam)) {
    case NKCOLORBTN_N_DROPPED:
        m_bChangedSinceOpen = 0;
        *result = NKCOLORFIELD_OPENED;
        break;
    case NKCOLORBTN_N_CHANGED:
        m_bChangedSinceOpen = 1;
        takeColor();
        *result = NKFIELD_LIVE;
        break;
    // OK reads no colour itself. It counts as a commit only if a change was noted, and that note
    // is reset when the drop-down opens.
    case NKCOLORBTN_N_OK:
        *result = m_bChangedSinceOpen ? int32_t{NKFIELD_COMMITTED} : int32_t{NKCOLORFIELD_CLOSED};
        break;
    case NKCOLORBTN_N_CANCEL:
        takeColor();
        *result = NKCOLORFIELD_CLOSED;
        break;
    default:
        break;
    }
    return TRUE;
}

void CNkColorBinder::ToControls(HWND dialog, BOOL)
{
    HWND button = m_nControlId ? GetDlgItem(dialog, m_nControlId) : nullptr;
    const tNKDIBPIXEL& shown = (m_dwState & NKFIELD_MIXED) ? m_MixedColor : m_Color;
    if (button)
        SendMessageW(button, NKCOLORBTN_SETCOLOR, 0, reinterpret_cast<LPARAM>(&shown));
}

BOOL CNkColorBinder::FromControls(HWND dialog)
{
    HWND button = m_nControlId ? GetDlgItem(dialog, m_nControlId) : nullptr;
    tNKDIBPIXEL color = m_Color;
    // An unmixed field with the same bits reports no change; a mixed one takes whatever the button
    // holds, even if it equals m_Color.
    if (!button || !SendMessageW(button, NKCOLORBTN_GETCOLOR, 0, reinterpret_cast<LPARAM>(&color)) ||
        (NkColor_Same(color, m_Color) && !(m_dwState & NKFIELD_MIXED)))
        return FALSE;
    m_Color = color;
    m_dwState &= ~NKFIELD_MIXED;
    return TRUE;
}

// ---- CNkColorPopup ----

CNkColorPopup::CNkColorPopup()
    : m_dwFlags(0)
{
}

CNkColorPopup::~CNkColorPopup() = default;

INT_PTR CNkColorPopup::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int32_t result = NKFIELD_UNCHANGED;
    if (m_Binding.OnMessage(wnd, msg, wParam, lParam, &result)) {
        if (result == NKFIELD_LIVE || result == NKFIELD_COMMITTED)
            m_dwFlags |= NKCOLORPOPUP_CHANGED;
        ValuePopup_Tell(this, NKPOPUPCODE_TRACKING);
        // The drop-down or the colour dialog closed: the popup ends when the focus went elsewhere.
        const UINT code = HIWORD(wParam);
        // Posted rather than sent, so the focus check runs after this notification has returned to
        // the button.
        if (code == NKCOLORBTN_N_OK || code == NKCOLORBTN_N_CANCEL)
            PostMessageW(wnd, NKPOPUPWM_FOCUSCHECK, 0, 0);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG:
        return FALSE;
    case WM_SIZE: {
        RECT rc;
        GetClientRect(wnd, &rc);
        // The popup window exists before its button, so a size message can arrive while there is
        // no button window yet.
        if (m_Button.m_hWnd)
            SetWindowPos(m_Button.m_hWnd, nullptr, 0, 0, rc.right, rc.bottom,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        // The system owns the region once it is set, so it must not be deleted here.
        SetWindowRgn(wnd, CreateRectRgnIndirect(&rc), TRUE);
        return TRUE;
    }
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(ValuePopup_Background());
    case NKPOPUPWM_FOCUSCHECK:
        ValuePopup_CheckFocus(this);
        return TRUE;
    case WM_DESTROY:
        if (m_dwFlags & NKCOLORPOPUP_CHANGED)
            ValuePopup_TellEnd(this);
        return FALSE;
    default:
        return FALSE;
    }
}

NKRESULT ColorPopup_Run(CNkColorPopup* popup, const RECT* rect, HWND parent, void* owner, int32_t cookie)
{
    if (!popup || !rect)
        return NK_E_INVALIDARG;
    CNkPopupCounter counter(g_ColorPopups);
    if (!counter.Held())
        return NK_E_FAIL;
    ValuePopup_Begin(popup, *rect, nullptr, owner, cookie);
    // Cleared before the window exists, so a change from an earlier run of the same object cannot
    // cause an end report, not even when the button fails below.
    popup->m_dwFlags &= ~NKCOLORPOPUP_CHANGED;
    const tNKDLGHEADER header = ValuePopup_Header(WS_CHILD | WS_VISIBLE);
    const NKRESULT hr = ValuePopup_Create(popup, header, nullptr, 0, parent, 0);
    if (NK_FAILED(hr))
        return hr;
    HWND wnd = popup->m_hWnd;
    if (NK_FAILED(ColorButton_Create(&popup->m_Button, wnd, NKCOLORPOPUP_BUTTON, NKCOLORPOPUP_BUTTONSTYLE, 0))) {
        // The reason must be set before DestroyWindow, which runs the WM_DESTROY handling before
        // it returns.
        popup->m_nEndReason = NKPOPUP_ESC;
        DestroyWindow(wnd);
        return NK_S_OK;
    }
    // The colour goes to the button before the popup is placed and focused, so it is already right
    // when the loop starts.
    popup->m_Binding.ToControls(wnd, TRUE);
    ValuePopup_MoveTo(wnd, popup->m_rcShown);
    SetFocus(popup->m_Button.m_hWnd);
    CNkPopupDlg_Run(popup);
    return NK_S_OK;
}
