// The number popup: its edit box and spinner bound by a number field, its drop button, the
// trackbar popup it opens, and what it reports.
#include "framework/number_popup.h"

#include <windowsx.h>

#include <algorithm>

#include "framework/itemlist.h"
#include "nkkernel.h"
#include "nkspinner.h"
#include "nkui.h"

namespace {

int32_t g_NumberPopups;  // open number popups (0 or 1)

// Its listener is told with this cookie by the trackbar popup.
constexpr int32_t kTrackbarCookie = 2;

// Cuts the client area from the right: a drop button as wide as the client is high, then the
// spinner, and what is left is the edit box. A client of 100 by 20 with both flags gives the
// button 80 to 100, the spinner 68 to 80 and the edit box 0 to 68.
void Layout(CNkNumberPopup* p, HWND wnd)
{
    RECT client;
    GetClientRect(wnd, &client);
    const LONG L = client.left, T = client.top, R = client.right, B = client.bottom;
    RECT edit = client;
    RECT drop = {R, T, R, B};
    if (p->m_dwFlags & NKNUMPOPUP_DROPBUTTON) {
        // A client narrower than it is high gives the button the whole width instead of an edge
        // left of the client.
        edit.right = std::max(L, R - (B - T));
        drop = RECT{edit.right, T, R, B};
    }
    ValuePopup_CentreOnLine(&edit);
    // Stays empty without the spinner flag, so the region below leaves it out; the drop rectangle
    // likewise has no width without its flag.
    RECT spin = {};
    if (p->m_dwFlags & NKNUMPOPUP_SPINNERSHOWN) {
        edit.right -= NKNUMPOPUP_SPINNERWIDTH;
        spin = RECT{edit.right, T, drop.left, B + 1};
    }
    p->m_rcDropButton = drop;
    MoveWindow(GetDlgItem(wnd, NKNUMPOPUP_EDIT), edit.left, edit.top, edit.right - edit.left, edit.bottom - edit.top,
               TRUE);
    SetWindowPos(GetDlgItem(wnd, NKNUMPOPUP_SPINNER), nullptr, spin.left, spin.top, spin.right - spin.left,
                 spin.bottom - spin.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Only the three parts show over the cell.
    HRGN region = CreateRectRgnIndirect(&edit);
    for (const RECT* part : {&spin, &drop}) {
        if (IsRectEmpty(part))
            continue;
        HRGN add = CreateRectRgnIndirect(part);
        CombineRgn(region, region, add, RGN_OR);
        // CombineRgn copies the part into the region, so the part's own handle must be freed here.
        DeleteObject(add);
    }
    SetWindowRgn(wnd, region, TRUE);  // the window owns the region now
}

// Runs the trackbar popup from inside the click's handler and comes back only at its end. Its
// reports arrive meanwhile in CNkNumberPopup::Notify, by way of the listener set here.
void OpenTrackbar(CNkNumberPopup* p, HWND wnd)
{
    RECT client;
    GetClientRect(wnd, &client);
    // Directly below the popup, as wide and as high as it.
    const RECT below = {client.left, client.bottom, client.right, 2 * client.bottom - client.top};
    p->m_Trackbar.m_dValue = p->m_Field.m_dValue;
    p->m_Trackbar.m_pListener = p;
    // Set before the run and painted at once: WM_PAINT draws the button by this flag, and a
    // further click on it must not open a second trackbar.
    p->m_dwFlags |= NKNUMPOPUP_TRACKBAROPEN;
    InvalidateRect(wnd, &p->m_rcDropButton, FALSE);
    UpdateWindow(wnd);
    (void)TrackbarPopup_Run(&p->m_Trackbar, &below, wnd, p->m_pOwner, kTrackbarCookie);
    // The popup's window can be destroyed while the trackbar runs, so the handle is checked before
    // it is used again.
    if (!IsWindow(wnd))
        return;
    p->m_dwFlags &= ~NKNUMPOPUP_TRACKBAROPEN;
    InvalidateRect(wnd, &p->m_rcDropButton, FALSE);
}

// The wheel over the edit box is the popup's.
LRESULT CALLBACK EditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MOUSEWHEEL)
        return SendMessageW(GetParent(wnd), msg, wParam, lParam);
    return ValuePopup_CallPrevious(wnd, msg, wParam, lParam);
}

// A turn of the wheel is a spin of the spinner, one step a notch (a page with Shift).
void Wheel(CNkNumberPopup* p, HWND wnd, WPARAM wParam)
{
    HWND spinner = GetDlgItem(wnd, NKNUMPOPUP_SPINNER);
    // Whole notches only: a delta of 240 gives 2, -120 gives -1, and 60 gives 0, which does
    // nothing.
    const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
    const bool page = (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0;
    const WORD code = notches > 0 ? (page ? SB_PAGEUP : SB_LINEUP) : (page ? SB_PAGEDOWN : SB_LINEDOWN);
    if (!spinner || !notches)
        return;
    const LPARAM from = reinterpret_cast<LPARAM>(spinner);
    // The steps are framed by a begin and an end as one spin. They go to the popup's own window,
    // so DialogProc hands them to the field and reports the changes.
    SendMessageW(wnd, WM_VSCROLL, MAKEWPARAM(NKSPIN_SB_BEGIN, 0), from);
    for (int i = 0; i < std::abs(notches); ++i)
        SendMessageW(wnd, WM_VSCROLL, MAKEWPARAM(code, 0), from);
    SendMessageW(wnd, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), from);
}

} // namespace

CNkNumberPopup::CNkNumberPopup()
    : m_Field(NKNUMPOPUP_EDIT, NKNUMPOPUP_SPINNER), m_rcDropButton{}, m_dwFlags(0)
{
}

CNkNumberPopup::~CNkNumberPopup() = default;

// Only stores the settings and leaves the value and the controls alone. Call it before
// NumberPopup_Run, whose WM_INITDIALOG fills the controls from the field.
void NumberPopup_SetRange(CNkNumberPopup* popup, double minimum, double maximum, double defaultValue, double scale,
                          double fineStep, double smallStep, double largeStep, int32_t spinParam,
                          const wchar_t* format)
{
    CNkNumberField& f = popup->m_Field;
    f.m_dMin = minimum, f.m_dMax = maximum, f.m_dDefault = defaultValue, f.m_dScale = scale;
    f.m_dResolution = fineStep, f.m_dSmallStep = smallStep, f.m_dLargeStep = largeStep;
    f.m_nSpinParam = spinParam;
    f.m_strFormat = format ? format : L"";
    CNkTrackbarPopup& t = popup->m_Trackbar;
    // The same scale on both sides lets OpenTrackbar and Notify copy the value across without
    // converting it.
    t.m_dMin = minimum, t.m_dMax = maximum, t.m_dDefault = defaultValue, t.m_dScale = scale;
}

void CNkNumberPopup::Notify(void*, int32_t cookie, int32_t code)
{
    if (cookie != kTrackbarCookie)
        return;
    // A trackbar that was not moved leaves the field's value as it is. The field is set before the
    // listener is told, so a listener that reads it finds the new value.
    if (m_Trackbar.m_dwFlags & NKTRACKPOPUP_MOVED) {
        CNkNumberField_SetValue(&m_Field, m_Trackbar.m_dValue);
        if (m_hWnd)
            CNkNumberField_ToControls(&m_Field, m_hWnd, FALSE);
    }
    ValuePopup_Tell(this, code);
    if (code == NKPOPUPCODE_COMMITTED) {
        // Posted, not sent, so the focus is checked only after this call has returned to the
        // trackbar.
        if (m_hWnd)
            PostMessageW(m_hWnd, NKPOPUPWM_FOCUSCHECK, 0, 0);
        // The commit has just been told; with the flag left set, WM_DESTROY would report an end
        // for the same change.
        m_dwFlags &= ~NKNUMPOPUP_CHANGED;
    }
}

// The field sees each message first, except WM_INITDIALOG, and what it handles goes no further.
// The switch gets the rest.
INT_PTR CNkNumberPopup::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int32_t result = NKFIELD_UNCHANGED;
    if (msg != WM_INITDIALOG && CNkNumberField_OnMessage(&m_Field, wnd, msg, wParam, lParam, &result)) {
        // Only a change is worth telling: a spin that moved nothing or a box left as it was is not.
        if (result == NKFIELD_LIVE || result == NKFIELD_COMMITTED) {
            // Remembered for WM_DESTROY, which reports the end only when this is set.
            m_dwFlags |= NKNUMPOPUP_CHANGED;
            ValuePopup_Tell(this, NKPOPUPCODE_TRACKING);
        }
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG: {
        HWND edit = GetDlgItem(wnd, NKNUMPOPUP_EDIT);
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(NKPOPUP_FONT)), FALSE);
        CNkNumberField_ToControls(&m_Field, wnd, TRUE);
        ValuePopup_MoveTo(wnd, m_rcShown);
        // Selects the whole text, so it has to follow the filling of the box; the first key typed
        // then replaces the old number.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return TRUE;
    }
    case WM_SIZE:
        Layout(this, wnd);
        return TRUE;
    case WM_CTLCOLORDLG:
        // A dialog procedure returns the brush for this message directly, not through
        // DWLP_MSGRESULT.
        return reinterpret_cast<INT_PTR>(ValuePopup_Background());
    case WM_PAINT:
        ValuePopup_PaintDropButton(wnd, m_rcDropButton, (m_dwFlags & NKNUMPOPUP_TRACKBAROPEN) != 0);
        return TRUE;
    case WM_ERASEBKGND:
        // Answers that the background is erased, so the system does not fill it before WM_PAINT.
        SetWindowLongPtrW(wnd, DWLP_MSGRESULT, 1);
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // With the trackbar open, a click moves the focus back to the edit box instead of starting
        // another run.
        if (m_dwFlags & NKNUMPOPUP_TRACKBAROPEN)
            SetFocus(GetDlgItem(wnd, NKNUMPOPUP_EDIT));
        else
            OpenTrackbar(this, wnd);
        return TRUE;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return TRUE;
    case WM_MOUSEWHEEL:
        Wheel(this, wnd, wParam);
        return TRUE;
    case NKPOPUPWM_FOCUSCHECK:
        // An open trackbar ends first: it runs inside this popup's run.
        if (!ValuePopup_HasFocusWithin(wnd) && (m_dwFlags & NKNUMPOPUP_TRACKBAROPEN))
            CNkPopupDlg_PostEnd(&m_Trackbar, NKPOPUP_ENTER);
        ValuePopup_CheckFocus(this);
        return TRUE;
    case WM_HSCROLL:
        return TRUE;
    case WM_DESTROY:
        if (m_dwFlags & NKNUMPOPUP_CHANGED)
            ValuePopup_TellEnd(this);
        return FALSE;
    default:
        return FALSE;
    }
}

NKRESULT NumberPopup_Run(CNkNumberPopup* popup, const RECT* rect, HWND parent, void* owner, int32_t cookie)
{
    if (!popup || !rect)
        return NK_E_INVALIDARG;
    CNkPopupCounter counter(g_NumberPopups);
    if (!counter.Held())
        return NK_E_FAIL;
    ValuePopup_Begin(popup, *rect, nullptr, owner, cookie);
    // Clears a change left from an earlier run, which would otherwise be reported at this one's
    // end. Layout reads the other two flags, so they are set before the window is created.
    popup->m_dwFlags = (popup->m_dwFlags & ~NKNUMPOPUP_CHANGED) | NKNUMPOPUP_DROPBUTTON | NKNUMPOPUP_SPINNERSHOWN;
    const tNKDLGHEADER header = ValuePopup_Header(WS_CHILD | WS_VISIBLE);
    const tNKDLGITEM items[2] = {ValuePopup_Item(L"Edit", 0x56030080, NKNUMPOPUP_EDIT),
                                 ValuePopup_Item(NKSPINNER_CLASS, 0x56015011, NKNUMPOPUP_SPINNER)};
    const NKRESULT hr = ValuePopup_Create(popup, header, items, 2, parent, 0);
    if (NK_FAILED(hr))
        return hr;
    // The edit box exists only once the dialog is created, and its procedure must be in place
    // before the run starts.
    ValuePopup_Subclass(GetDlgItem(popup->m_hWnd, NKNUMPOPUP_EDIT), EditProc);
    CNkPopupDlg_Run(popup);
    // The code does not tell a commit from a cancel; the listener learns that from the reports.
    return NK_S_OK;
}
