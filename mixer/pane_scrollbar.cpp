// What the view's two scroll bar panes share: the held part and its repeat, and the parts' look.
#include "mixer/pane_view.h"

#include "nkui.h"

namespace {
// Also the wait before the first repetition, as the timer has no longer initial delay.
constexpr UINT kRepeatMs = 75;
}

// The held part is recorded before Step, which scrolls and repaints at once and so already shows
// it pressed. The thumb needs no timer: it stores the press point and start from which later mouse
// moves are measured.
void CViewScrollPane::Press(CPaneView* view, int32_t part, int x, int y, int32_t start)
{
    m_nPressed = part;
    m_bShown = true;
    view->BeginCapture();
    if (part == PART_THUMB) {
        view->m_ptPress = {x, y};
        view->m_nPressStart = start;
        InvalidateRect(view->m_hwnd, &m_rc, FALSE);
        return;
    }
    Step(view, part);
    SetTimer(view->m_hwnd, PANE_TIMER_REPEAT, kRepeatMs, nullptr);
}

// A thumb drag first handles the release point as one last move, which works only while m_nPressed
// is still set.
void CViewScrollPane::Release(CPaneView* view, WPARAM wParam, LPARAM lParam)
{
    if (m_nPressed == PART_THUMB)
        Message(view, WM_MOUSEMOVE, wParam, lParam);
    else if (m_nPressed)
        KillTimer(view->m_hwnd, PANE_TIMER_REPEAT);
    const bool held = m_nPressed != 0;
    // Cleared before the capture ends, so a WM_CAPTURECHANGED arriving from that finds nothing for
    // Cancel to do.
    m_nPressed = 0;
    if (held)
        view->EndCapture();
    view->m_ptHover = {INT_MIN, INT_MIN};
    view->MouseOver((short)LOWORD(lParam), (short)HIWORD(lParam));
    InvalidateRect(view->m_hwnd, &m_rc, FALSE);
}

// A thumb drag has no timer running, and KillTimer then simply fails.
void CViewScrollPane::Cancel(CPaneView* view)
{
    if (!m_nPressed)
        return;
    KillTimer(view->m_hwnd, PANE_TIMER_REPEAT);
    m_nPressed = 0;
    InvalidateRect(view->m_hwnd, nullptr, FALSE);
    UpdateWindow(view->m_hwnd);
}

// Paging also stops by itself once the thumb arrives under the pointer, because the hit part is
// then no longer the held one.
void CViewScrollPane::Repeat(CPaneView* view, bool nearBar, int32_t partHere)
{
    // Off the held part (or more than 10 pixels off the bar) the repetition pauses; the capture stays.
    if (IsStepPart(m_nPressed) && nearBar && partHere == m_nPressed)
        Step(view, m_nPressed);
}

void CViewScrollPane::PaintParts(CPaneView* view, HDC dc, const tSCROLLPARTS& parts)
{
    if (PaneScroll_PaintThemed(view->m_hwnd, dc, parts))
        return;
    HBRUSH pattern = NkGetUIBrush(10001);
    // A monochrome pattern brush takes its two colours from the text and background colours, so
    // both are set for the fill and put back after it.
    const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_SCROLLBAR));
    const COLORREF oldBk = SetBkColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    FillRect(dc, &parts.track, pattern ? pattern : GetSysColorBrush(COLOR_SCROLLBAR));
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
    if (m_nExtent > 0) {
        // DrawEdge and DrawFrameControl want a writable rectangle, hence the copies of the
        // constant parts.
        RECT thumb = parts.thumb;
        FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    }
    if (m_nArrow > 0) {
        RECT first = parts.first, second = parts.second;
        DrawFrameControl(dc, &first, DFC_SCROLL,
                         (parts.vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | (m_bShown && m_nPressed == 1 ? DFCS_PUSHED : 0));
        DrawFrameControl(dc, &second, DFC_SCROLL,
                         (parts.vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | (m_bShown && m_nPressed == 4 ? DFCS_PUSHED : 0));
    }
}
