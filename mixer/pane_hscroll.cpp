// The view's horizontal scroll bar pane: drawn by the view in the classic or the themed look, its
// parts hit-tested here, clicks and drags turned into changes of the view's visible range.
#include "mixer/pane_view.h"

#include <algorithm>

#include "nkui.h"
#include "timeline/trackview.h"

namespace {

// Also the thumb's width for a visible length of zero, since ThumbRect adds it to the scaled
// length.
constexpr int kMinThumb = 12;

} // namespace

// Cuts the bar's strip off the bottom of remaining, so whatever is laid out next gets the rest.
// The height is 0 when the strip does not fit, or with HSCROLL_AUTOHIDE when the view starts at 0
// and shows the whole extent.
void CViewHScrollBar::Layout(CPaneView* view, RECT* remaining)
{
    const int bar = std::max(14, GetSystemMetrics(SM_CYHSCROLL));
    int height = remaining->bottom - remaining->top < bar ? 0 : bar;
    if ((m_dwOptions & HSCROLL_AUTOHIDE) && view->m_nStart == 0 && view->m_nLength >= m_nExtent)
        height = 0;
    m_rc = {remaining->left, remaining->bottom - height, remaining->right, remaining->bottom};
    m_nWidth = std::max<int32_t>(0, remaining->right - remaining->left);
    m_nHeight = height;
    remaining->bottom -= height;
    m_nArrow = GetSystemMetrics(SM_CXHSCROLL);
    // Without room for two arrows and a thumb the arrows go, and the track then spans the full
    // width.
    if (m_nWidth < 2 * m_nArrow + std::max(kMinThumb, GetSystemMetrics(SM_CXHTHUMB)))
        m_nArrow = 0;
    m_nRightEnd = m_rc.left + m_nWidth;
    m_nTrackLeft = m_rc.left + m_nArrow;
    m_nTrackRight = m_nRightEnd - m_nArrow;
    // The pixels that stand for the whole extent. A bar 400 wide with 17 pixel arrows has a track
    // from 17 to 383 and a scale of 366 - 12 = 354. It is kept at 1 or more because thumb drags
    // divide by it.
    m_nScale = m_nTrackRight - m_nTrackLeft - kMinThumb;
    if (m_nScale <= 0)
        m_nScale = 1;
}

// With that scale of 354 and an extent of 1000, start 500 and length 500 give left 17 + 177 = 194
// and right 17 + 354 + 12 = 383, exactly the track's end.
RECT CViewHScrollBar::ThumbRect(const CPaneView* view) const
{
    if (m_nExtent <= 0)
        return RECT{};
    int left = m_nTrackLeft + Int_MulDivRound(view->m_nStart, m_nScale, m_nExtent);
    int right = m_nTrackLeft + Int_MulDivRound(view->m_nStart + view->m_nLength, m_nScale, m_nExtent) + kMinThumb;
    // A visible range reaching past the extent would push the thumb off the track; it is cut there
    // but stays about 8 pixels wide.
    if (right > m_nTrackRight) {
        right = m_nTrackRight;
        left = std::max(0, std::min(left, right - 8));
    }
    return RECT{left, m_rc.top, right, m_rc.top + m_nHeight};
}

// The y coordinate is ignored, so callers that care about it test it themselves. Returns 0 beside
// the bar and refreshes m_rcThumb on the way.
int32_t CViewHScrollBar::HitTest(CPaneView* view, int x, int)
{
    if (x < m_rc.left || x >= m_nRightEnd)
        return 0;
    if (x < m_nTrackLeft)
        return PART_LEFT;
    if (x >= m_nTrackRight)
        return PART_RIGHT;
    m_rcThumb = ThumbRect(view);
    if (x < m_rcThumb.left)
        return PART_PAGELEFT;
    if (x >= m_rcThumb.right)
        return PART_PAGERIGHT;
    return PART_THUMB;
}

// A visible length of 400 moves by 20 for an arrow and 200 for a page; a length of 10 would give 0
// for an arrow, so at least 1 is used.
void CViewHScrollBar::Step(CPaneView* view, int32_t part)
{
    const int32_t length = view->m_nLength;
    const int32_t step = part == PART_LEFT || part == PART_RIGHT ? length / 20 : length / 2;
    const int32_t delta = std::max(1, step);
    (void)view->Scroll(part == PART_LEFT || part == PART_PAGELEFT ? -delta : delta);
    InvalidateRect(view->m_hwnd, &m_rc, FALSE);
    UpdateWindow(view->m_hwnd);
}

LRESULT CViewHScrollBar::Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A wheel over the bar scrolls as over the content.
    if (msg == WM_MOUSEWHEEL)
        return view->Message(view, msg, wParam, lParam);
    if (m_nExtent < 0 || m_nWidth <= 9)
        return 0;
    const int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const int32_t part = HitTest(view, x, y);
        if (!part)
            return 0;
        Press(view, part, x, y, view->m_nStart);
        return 0;
    }
    case WM_MOUSEMOVE:
        // The start is worked out from the press point, not from the previous move, so rounding
        // does not add up and returning to that point restores the old start. At scale 354 and
        // extent 1000, 177 pixels move it by 500.
        if (m_nPressed == PART_THUMB) {
            const int32_t top = std::max(0, m_nExtent - view->m_nLength);
            const int32_t start =
                std::clamp(view->m_nPressStart + Int_MulDivRound(x - view->m_ptPress.x, m_nExtent, m_nScale), 0, top);
            if (start != view->m_nStart) {
                view->SetVisibleRange(start, view->m_nLength, 0);
                InvalidateRect(view->m_hwnd, &m_rc, FALSE);
                // With Ctrl held, the repaint waits for the normal WM_PAINT instead of happening
                // during each move.
                if (!(wParam & MK_CONTROL))
                    UpdateWindow(view->m_hwnd);
            }
        } else if (IsStepPart(m_nPressed)) {
            // Leaving the held part only shows it released; the press itself lasts until button-up
            // or cancel.
            const bool over = HitTest(view, x, y) == m_nPressed && y >= m_rc.top && y < m_rc.bottom;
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

void CViewHScrollBar::Timer(CPaneView* view, UINT_PTR id)
{
    if (id != PANE_TIMER_REPEAT || !IsStepPart(m_nPressed))
        return;
    // A still mouse sends no messages, so the pointer is asked for its position on each tick.
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(view->m_hwnd, &pt);
    Repeat(view, pt.y >= m_rc.top - 10 && pt.y < m_rc.top + m_nHeight + 10, HitTest(view, pt.x, m_rc.top));
}

void CViewHScrollBar::Paint(CPaneView* view, HDC dc, const RECT&)
{
    if (m_nHeight <= 0)
        return;
    RECT line = {m_rc.left, m_rc.bottom - 1, m_rc.right, m_rc.bottom};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
    m_rcThumb = ThumbRect(view);
    tSCROLLPARTS parts = {};
    parts.track = {m_nTrackLeft, m_rc.top, m_nTrackRight, m_rc.bottom - 1};
    if (m_nExtent > 0)
        parts.thumb = {m_rcThumb.left, m_rc.top, m_rcThumb.right, m_rc.bottom - 1};
    if (m_nArrow > 0) {
        parts.first = {m_rc.left, m_rc.top, m_nTrackLeft, m_rc.bottom - 1};
        parts.second = {m_nTrackRight, m_rc.top, m_nRightEnd, m_rc.bottom - 1};
    }
    // An arrow is reported as pressed only while the pointer is over it, the thumb for as long as
    // it is held, and the page areas not at all.
    parts.pressed = m_nPressed == PART_THUMB || (m_bShown && (m_nPressed == PART_LEFT || m_nPressed == PART_RIGHT))
                        ? m_nPressed
                        : 0;
    PaintParts(view, dc, parts);
}
