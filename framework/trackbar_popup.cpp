// The trackbar popup: the kernel trackbar in a top-level window below its opener.
#include "framework/trackbar_popup.h"

#include <cmath>

#include "nktrackbar.h"

namespace {

int32_t g_TrackbarPopups;  // open trackbar popups (0 or 1)

// Non-finite input (a NaN or an infinity) gives 0, and the clamp comes before the cast because
// converting an out-of-range double to int32_t is undefined behaviour.
int32_t Truncated(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::trunc(v))));
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Rounded(double v)
{
    return Truncated(v < 0 ? v - 0.5 : v + 0.5);
}

// The length of the trackbar in positions: a range of 0 to 1 at scale 1000 gives 1000.
double Range(const CNkTrackbarPopup* p)
{
    return (p->m_dMax - p->m_dMin) * p->m_dScale;
}

} // namespace

CNkTrackbarPopup::CNkTrackbarPopup()
    : m_dSaved(0), m_dValue(0), m_dMin(0), m_dMax(1.0), m_dDefault(0.5), m_dScale(1000.0), m_dwFlags(0)
{
}

CNkTrackbarPopup::~CNkTrackbarPopup() = default;


int32_t TrackbarPopup_Position(const CNkTrackbarPopup* popup, double value)
{
    return Rounded((value - popup->m_dMin) * popup->m_dScale);
}

INT_PTR CNkTrackbarPopup::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // Taken before the trackbar can scroll, so WM_DESTROY still has the opening value after
        // Esc.
        m_dSaved = m_dValue;
        m_dwFlags &= ~NKTRACKPOPUP_MOVED;
        HWND bar = GetDlgItem(wnd, NKTRACKPOPUP_TRACKBAR);
        // The control always counts from 0; m_dMin is subtracted on the way in and added back in
        // WM_HSCROLL.
        SendMessageW(bar, NKTRACK_SETMIN, 0, 0);
        SendMessageW(bar, NKTRACK_SETMAX, 0, Truncated(Range(this)));
        SendMessageW(bar, NKTRACK_SETDEFAULT, 0, Truncated((m_dDefault - m_dMin) * m_dScale));
        SendMessageW(bar, NKTRACK_SETPOS, 1, TrackbarPopup_Position(this, m_dValue));
        ValuePopup_MoveTo(wnd, m_rcShown);
        return TRUE;
    }
    case WM_SIZE: {
        RECT rc;
        GetClientRect(wnd, &rc);
        MoveWindow(GetDlgItem(wnd, NKTRACKPOPUP_TRACKBAR), 0, 0, rc.right, rc.bottom, TRUE);
        return TRUE;
    }
    case WM_HSCROLL: {
        const double range = Range(this);
        // The line and page steps are 0.5% and 5% of the range: 5 and 50 positions out of 1000.
        const int32_t position = Trackbar_DefScrollProc(WM_HSCROLL, wParam, lParam, Truncated(range * 0.005),
                                                        Truncated(range * 0.05));
        if (reinterpret_cast<HWND>(lParam) != GetDlgItem(wnd, NKTRACKPOPUP_TRACKBAR))
            return FALSE;
        // The start and the end of a gesture move nothing.
        const int code = LOWORD(wParam);
        if (code == SB_ENDSCROLL || code == NKTRACK_SB_BEGIN)
            return TRUE;
        // The inverse of TrackbarPopup_Position: with minimum 2 and scale 100, position 50 is 2.5.
        // A zero scale falls back to the minimum instead of dividing by zero.
        const double value = m_dScale != 0 ? m_dMin + position / m_dScale : m_dMin;
        m_dValue = std::fmin(m_dMax, std::fmax(m_dMin, value));
        m_dwFlags |= NKTRACKPOPUP_MOVED;
        // Told last, so a listener that reads the popup finds the new value and the moved flag.
        ValuePopup_Tell(this, NKPOPUPCODE_TRACKING);
        return TRUE;
    }
    case WM_DESTROY:
        // The saved value must be back before the listener hears of the end, or it would read the
        // abandoned one.
        if (m_nEndReason == NKPOPUP_ESC)
            m_dValue = m_dSaved;
        ValuePopup_TellEnd(this);
        return FALSE;
    default:
        return FALSE;
    }
}

NKRESULT TrackbarPopup_Run(CNkTrackbarPopup* popup, const RECT* rect, HWND window, void* owner, int32_t cookie)
{
    if (!popup || !rect)
        return NK_E_INVALIDARG;
    CNkPopupCounter counter(g_TrackbarPopups);
    if (!counter.Held())
        return NK_E_FAIL;
    ValuePopup_Begin(popup, *rect, window, owner, cookie);
    const tNKDLGHEADER header = ValuePopup_Header(WS_POPUP | WS_VISIBLE | WS_BORDER);
    const tNKDLGITEM item = ValuePopup_Item(NKTRACKBAR_CLASS, 0x56018000, NKTRACKPOPUP_TRACKBAR);
    const NKRESULT hr = ValuePopup_Create(popup, header, &item, 1, nullptr, 0);
    if (NK_FAILED(hr))
        return hr;
    CNkPopupDlg_Run(popup);
    // Success means only that the popup ran; how it ended is in m_nEndReason.
    return NK_S_OK;
}
