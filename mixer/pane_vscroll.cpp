// The view's vertical scroll bar pane: the horizontal bar's geometry, hit test and gestures along
// the other axis, over the view's vertical range.
#include "mixer/pane_view.h"

#include <algorithm>

#include "nkui.h"
#include "timeline/trackview.h"

namespace {

// Maps the view's vertical range onto pixels and back. Layout fixes the track and the scale,
// ThumbRect turns start and length into a thumb, and a drag in Message turns pixels back into a
// start; steps, repeats and drags change the start through MoveTo, which clamps it. The thumb
// length below is taken off the scale and added back to the thumb's bottom, so a range ending at
// the extent ends at the track's bottom.
constexpr int kMinThumb = 12;

} // namespace

// Takes a strip from the right edge, or no width if the room is narrower than the bar or if
// auto-hide is on and the range covers the extent.
void CViewVScrollBar::Layout(CPaneView* view, RECT* remaining)
{
    const int bar = std::max(14, GetSystemMetrics(SM_CXVSCROLL));
    int width = remaining->right - remaining->left < bar ? 0 : bar;
    if ((m_dwOptions & HSCROLL_AUTOHIDE) && view->m_nVStart == 0 && view->m_nVLength >= m_nExtent)
        width = 0;
    m_rc = {remaining->right - width, remaining->top, remaining->right, remaining->bottom};
    m_nWidth = width;
    m_nHeight = std::max<int32_t>(0, remaining->bottom - remaining->top);
    remaining->right -= width;
    m_nArrow = GetSystemMetrics(SM_CYVSCROLL);
    // Without room for both arrows and a thumb the arrows are dropped, and the track then fills
    // the height.
    if (m_nHeight < 2 * m_nArrow + std::max(kMinThumb, GetSystemMetrics(SM_CYVTHUMB)))
        m_nArrow = 0;
    m_nBottomEnd = m_rc.top + m_nHeight;
    m_nTrackTop = m_rc.top + m_nArrow;
    m_nTrackBottom = m_nBottomEnd - m_nArrow;
    m_nScale = m_nTrackBottom - m_nTrackTop - kMinThumb;
    // Kept at 1 or more because a drag divides by it.
    if (m_nScale <= 0)
        m_nScale = 1;
}

RECT CViewVScrollBar::ThumbRect(const CPaneView* view) const
{
    if (m_nExtent <= 0)
        return RECT{};
    // With the track at 17, scale 200 and extent 1000, start 250 and length 500 give top 17 + 50 =
    // 67 and bottom 17 + 150 + 12 = 179.
    int top = m_nTrackTop + Int_MulDivRound(view->m_nVStart, m_nScale, m_nExtent);
    int bottom = m_nTrackTop + Int_MulDivRound(view->m_nVStart + view->m_nVLength, m_nScale, m_nExtent) + kMinThumb;
    if (bottom > m_nTrackBottom) {
        bottom = m_nTrackBottom;
        top = std::max(0, std::min(top, bottom - 8));
    }
    return RECT{m_rc.left, top, m_rc.left + m_nWidth, bottom};
}

// Ignores x, so callers that care about the sideways position test it themselves. It also
// refreshes m_rcThumb.
int32_t CViewVScrollBar::HitTest(CPaneView* view, int, int y)
{
    if (y < m_rc.top || y >= m_nBottomEnd)
        return 0;
    if (y < m_nTrackTop)
        return PART_UP;
    if (y >= m_nTrackBottom)
        return PART_DOWN;
    m_rcThumb = ThumbRect(view);
    if (y < m_rcThumb.top)
        return PART_PAGEUP;
    if (y >= m_rcThumb.bottom)
        return PART_PAGEDOWN;
    return PART_THUMB;
}

void CViewVScrollBar::MoveTo(CPaneView* view, int32_t start)
{
    // A length at or above the extent leaves 0 as the one possible start.
    start = std::clamp(start, 0, std::max(0, m_nExtent - view->m_nVLength));
    if (start == view->m_nVStart)
        return;
    view->m_nVStart = start;
    InvalidateRect(view->m_hwnd, nullptr, FALSE);
}

void CViewVScrollBar::Step(CPaneView* view, int32_t part)
{
    const int32_t length = view->m_nVLength;
    // A length of 200 moves 10 by an arrow and 100 by the track; the minimum of 1 keeps short
    // ranges moving.
    const int32_t step = std::max(1, part == PART_UP || part == PART_DOWN ? length / 20 : length / 2);
    MoveTo(view, view->m_nVStart + (part == PART_UP || part == PART_PAGEUP ? -step : step));
    // Needed even when the start did not move, so that the pressed look is drawn.
    InvalidateRect(view->m_hwnd, &m_rc, FALSE);
    UpdateWindow(view->m_hwnd);
}

LRESULT CViewVScrollBar::Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_nExtent < 0 || m_nHeight <= 9)
        return 0;
    const int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    // A double click counts as another press, so quick clicking loses no steps.
    case WM_LBUTTONDBLCLK: {
        const int32_t part = HitTest(view, x, y);
        if (!part)
            return 0;
        Press(view, part, x, y, view->m_nVStart);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_nPressed == PART_THUMB) {
            const int32_t before = view->m_nVStart;
            // Measured from the press and not from the last move, so rounding does not add up: at
            // extent 1000 and scale 200, 30 pixels move the start by 150.
            MoveTo(view, view->m_nPressStart + Int_MulDivRound(y - view->m_ptPress.y, m_nExtent, m_nScale));
            // Holding Ctrl leaves the repaint to the next WM_PAINT.
            if (view->m_nVStart != before && !(wParam & MK_CONTROL))
                UpdateWindow(view->m_hwnd);
        } else if (IsStepPart(m_nPressed)) {
            const bool over = HitTest(view, x, y) == m_nPressed && x >= m_rc.left && x < m_rc.right;
            if (over != m_bShown) {
                m_bShown = over;
                InvalidateRect(view->m_hwnd, &m_rc, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        Release(view, wParam, lParam);
        return 0;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        Cancel(view);
        return 0;
    default:
        return 0;
    }
}

void CViewVScrollBar::Timer(CPaneView* view, UINT_PTR id)
{
    if (id != PANE_TIMER_REPEAT || !IsStepPart(m_nPressed))
        return;
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(view->m_hwnd, &pt);
    // WM_TIMER carries no position, so the cursor is asked; 10 pixels either side still count as
    // near.
    Repeat(view, pt.x >= m_rc.left - 10 && pt.x < m_rc.left + m_nWidth + 10, HitTest(view, m_rc.left, pt.y));
}

void CViewVScrollBar::Paint(CPaneView* view, HDC dc, const RECT&)
{
    if (m_nWidth <= 0)
        return;
    RECT line = {m_rc.right - 1, m_rc.top, m_rc.right, m_rc.bottom};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
    m_rcThumb = ThumbRect(view);
    tSCROLLPARTS parts = {};
    parts.vertical = true;
    parts.track = {m_rc.left, m_nTrackTop, m_rc.right - 1, m_nTrackBottom};
    if (m_nExtent > 0)
        parts.thumb = {m_rc.left, m_rcThumb.top, m_rc.right - 1, m_rcThumb.bottom};
    if (m_nArrow > 0) {
        parts.first = {m_rc.left, m_rc.top, m_rc.right - 1, m_nTrackTop};
        parts.second = {m_rc.left, m_nTrackBottom, m_rc.right - 1, m_nBottomEnd};
    }
    // A dragged thumb looks pressed wherever the pointer is, an arrow just while the pointer is
    // over it, and the track never.
    parts.pressed = m_nPressed == PART_THUMB || (m_bShown && (m_nPressed == PART_UP || m_nPressed == PART_DOWN))
                        ? m_nPressed
                        : 0;
    PaintParts(view, dc, parts);
}
