// The scrolling window and its scroll-bar helper.
#include "framework/scrollwnd.h"

#include <algorithm>

namespace {

constexpr int kWheelLine = 120;

// Any bar number other than NKSB_VERT counts as horizontal, including the 0 a bar holds before
// WM_CREATE has set it.
int SystemBar(const CNkScrollBar* bar)
{
    return bar->m_nBar == NKSB_VERT ? SB_VERT : SB_HORZ;
}

// The top of a range: maximum - (page - 1) for a page of at least 2, never below the minimum.
int32_t LastOf(int32_t minimum, int32_t maximum, int32_t page)
{
    // With maximum 99 and page 20 the last position is 99 - 19 = 80, where the page shows 80 to
    // 99. A page larger than the range would land below the minimum, hence the max.
    int32_t last = page >= 2 ? maximum - (page - 1) : maximum;
    return std::max(last, minimum);
}

// Step 2 of the snapping: below the top a position falls to the minimum or to a multiple of the
// granularity; at or above it, to the maximum.
int32_t SnapWithin(int32_t position, int32_t minimum, int32_t maximum, int32_t top, int32_t granularity)
{
    // The answer is the maximum, not the top, so callers must clamp it back to the last position,
    // as CNkScrollBar_Snap and CNkScrollBar_ScrollBy do. The end is exempt from the granularity;
    // otherwise it would be out of reach whenever the top is no multiple.
    if (position >= top)
        return maximum;
    if (granularity > 0 && position < minimum + granularity)
        return minimum;
    // Multiples count from 0, not from the minimum. Adding the granularity before the second
    // modulo keeps the remainder non-negative, so negative positions round down too: with
    // granularity 10 and minimum -50, 37 becomes 30 and -13 becomes -20.
    if (granularity > 0)
        return position - ((position % granularity) + granularity) % granularity;
    return position;
}

struct tNEEDED {
    bool horz;
    bool vert;
};

// Which bars a content size needs in a client area of the window's present style.
tNEEDED NeededBars(HWND wnd, const RECT& client, int32_t contentW, int32_t contentH)
{
    // The client rectangle leaves out the bars shown now, so their thickness is added back first;
    // without that the answer would depend on which bars happen to be visible.
    const LONG style = GetWindowLongW(wnd, GWL_STYLE);
    const int barH = GetSystemMetrics(SM_CYHSCROLL), barW = GetSystemMetrics(SM_CXVSCROLL);
    int width = client.right - client.left, height = client.bottom - client.top;
    // The area without bars.
    if (style & WS_HSCROLL)
        height += barH;
    if (style & WS_VSCROLL)
        width += barW;
    tNEEDED n;
    n.vert = std::max(height, 0) < contentH;
    n.horz = std::max(width - (n.vert ? barW : 0), 0) < contentW;
    // A horizontal bar takes height, so the vertical need is tested again. For an area of 300 by
    // 200, bars 17 thick and content 310 by 190, the height suffices at first, the width does not,
    // and the remaining 183 is short of 190: both bars are needed.
    if (n.horz && !n.vert)
        n.vert = std::max(height - barH, 0) < contentH;
    return n;
}

// One bar set for a content extent in a client extent, or emptied when not needed.
void FitBar(CNkScrollBar* bar, bool needed, int32_t content, int32_t client, int32_t lineStep, int32_t pageStep,
            int32_t granularity)
{
    if (!needed) {
        // With equal minimum and maximum the system hides the bar, or shows it disabled when
        // m_bDisable is 1.
        CNkScrollBar_SetRange(bar, 0, 0, 0, 0, 0, 1, FALSE);
        CNkScrollBar_SetPos(bar, 0, TRUE);
        return;
    }
    // The same value CNkScrollBar_LastPos gives for the new range: content 500 in a client of 200
    // gives 499 - 199 = 300, so an old position of 350 is pulled back to 300.
    const int32_t highest = (content - 1) - std::max(client - 1, 0);
    const int32_t keep = std::clamp(bar->m_nPos, 0, std::max(highest, 0));
    // No redraw here, because the position set next redraws the bar once for both changes.
    CNkScrollBar_SetRange(bar, 0, content - 1, client, lineStep, pageStep, granularity > 0 ? granularity : 1, FALSE);
    CNkScrollBar_SetPos(bar, keep, TRUE);
}

// If the derived class answers 0, whatever it wrote is dropped: line and page steps are then 0 and
// both granularities 1. A granularity of 0 or less is raised to 1 in either case.
tNKSCROLLSTEPS StepsFor(CNkScrollWnd* w, const RECT& client)
{
    tNKSCROLLSTEPS steps = {};
    if (!w->GetScrollSteps(&client, &steps))
        steps = {};
    if (steps.hGranularity <= 0)
        steps.hGranularity = 1;
    if (steps.vGranularity <= 0)
        steps.vGranularity = 1;
    return steps;
}

} // namespace

// ---- CNkScrollBar ----

CNkScrollBar::CNkScrollBar()
    : m_nMax(0), m_nMin(0), m_nPage(0), m_nLineStep(0), m_nPageStep(0), m_nGranularity(0), m_bDisable(0), m_nPos(0),
      m_nBar(0), m_hWnd(nullptr)
{
}

CNkScrollBar::~CNkScrollBar() = default;

void CNkScrollBar::Reserved() {}

namespace {

void StoreRange(CNkScrollBar* bar, int32_t minimum, int32_t maximum, int32_t page, int32_t lineStep, int32_t pageStep,
                int32_t granularity)
{
    bar->m_nMin = minimum;
    bar->m_nMax = maximum;
    bar->m_nPage = page;
    bar->m_nLineStep = lineStep;
    bar->m_nPageStep = pageStep;
    bar->m_nGranularity = granularity;
}

} // namespace

// Leaves the bar without a window, so that range and position are merely stored until WM_CREATE
// supplies the handle.
void CNkScrollBar_Construct(CNkScrollBar* bar, int32_t minimum, int32_t maximum, int32_t page, int32_t lineStep,
                            int32_t pageStep, int32_t granularity, int32_t disable)
{
    StoreRange(bar, minimum, maximum, page, lineStep, pageStep, granularity);
    bar->m_bDisable = disable;
    bar->m_nPos = 0;
    bar->m_nBar = 0;
    bar->m_hWnd = nullptr;
}

// The stored position is not adjusted to the new range; callers follow up with
// CNkScrollBar_SetPos, as FitBar does.
void CNkScrollBar_SetRange(CNkScrollBar* bar, int32_t minimum, int32_t maximum, int32_t page, int32_t lineStep,
                           int32_t pageStep, int32_t granularity, BOOL redraw)
{
    StoreRange(bar, minimum, maximum, page, lineStep, pageStep, granularity);
    if (!bar->m_hWnd)
        return;
    SCROLLINFO si = {sizeof(si)};
    si.fMask = SIF_RANGE | SIF_PAGE | (bar->m_bDisable == 1 ? SIF_DISABLENOSCROLL : 0);
    si.nMin = minimum;
    si.nMax = maximum;
    // nPage is unsigned, and a negative page would turn into a huge one.
    si.nPage = static_cast<UINT>(std::max(page, 0));
    SetScrollInfo(bar->m_hWnd, SystemBar(bar), &si, redraw);
}

int32_t CNkScrollBar_LastPos(const CNkScrollBar* bar)
{
    return LastOf(bar->m_nMin, bar->m_nMax, bar->m_nPage);
}

int32_t CNkScrollBar_Snap(const CNkScrollBar* bar, int32_t position)
{
    const int32_t top = CNkScrollBar_LastPos(bar);
    // std::clamp needs ordered bounds, which holds because the last position is never below the
    // minimum.
    int32_t p = std::clamp(position, bar->m_nMin, top);
    p = SnapWithin(p, bar->m_nMin, bar->m_nMax, top, bar->m_nGranularity);
    // Brings the maximum answered for the end back to the last position: in a range of 0 to 99
    // with page 20, a request for 85 is clamped to 80, snapped to 99 and clamped to 80 again.
    return std::clamp(p, bar->m_nMin, top);
}

int32_t CNkScrollBar_SetPos(CNkScrollBar* bar, int32_t position, BOOL redraw)
{
    const int32_t previous = bar->m_nPos;
    bar->m_nPos = CNkScrollBar_Snap(bar, position);
    if (bar->m_hWnd) {
        SCROLLINFO si = {sizeof(si)};
        si.fMask = SIF_POS | (bar->m_bDisable == 1 ? SIF_DISABLENOSCROLL : 0);
        si.nPos = bar->m_nPos;
        SetScrollInfo(bar->m_hWnd, SystemBar(bar), &si, redraw);
    }
    return bar->m_nPos - previous;
}

// Works from the system bar's range and position, not from the stored ones, and does nothing while
// the bar has no window.
void CNkScrollBar_ScrollBy(CNkScrollBar* bar, int code)
{
    HWND wnd = bar->m_hWnd;
    if (!wnd)
        return;
    SCROLLINFO si = {sizeof(si)};
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(wnd, SystemBar(bar), &si))
        return;
    const int32_t page = static_cast<int32_t>(si.nPage);
    int32_t pos = si.nPos;
    switch (code) {
    case SB_LINEUP: pos -= bar->m_nLineStep; break;
    case SB_LINEDOWN: pos += bar->m_nLineStep; break;
    case SB_PAGEUP: pos -= bar->m_nPageStep; break;
    case SB_PAGEDOWN: pos += bar->m_nPageStep; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // nTrackPos carries the full 32-bit thumb position, while the scroll message itself has
        // room for just 16 bits.
        pos = SnapWithin(si.nTrackPos, si.nMin, si.nMax, LastOf(si.nMin, si.nMax, page), bar->m_nGranularity);
        break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: break;
    }
    // Holds the result inside the range after each code. With range 0 to 499 and page 200,
    // SB_BOTTOM asks for 499 and gets 300; SB_LINEUP at 0 stays at 0.
    pos = std::max(std::min(pos, si.nMax - page + 1), si.nMin);
    SCROLLINFO set = {sizeof(set)};
    set.fMask = SIF_POS;
    set.nPos = pos;
    SetScrollInfo(wnd, SystemBar(bar), &set, TRUE);
    // The helper keeps the position, so that the next fit keeps it too.
    bar->m_nPos = pos;
    // A request at the end of the range, or a code such as SB_ENDSCROLL, moves nothing and so
    // sends no message.
    if (pos == si.nPos)
        return;
    // Positions are pixels here. Going from 30 to 50 gives -20, which moves the image up or left
    // by 20 and invalidates the uncovered strip. The message is sent before UpdateWindow, so the
    // window can react before it paints.
    const int delta = si.nPos - pos;
    ScrollWindowEx(wnd, bar->m_nBar == NKSB_HORZ ? delta : 0, bar->m_nBar == NKSB_VERT ? delta : 0, nullptr, nullptr,
                   nullptr, nullptr, SW_INVALIDATE);
    SendMessageW(wnd, NKWM_SCROLLED, static_cast<WPARAM>(bar->m_nBar), 0);
    UpdateWindow(wnd);
}

// ---- CNkScrollWnd ----

CNkScrollWnd::CNkScrollWnd() : m_aReserved{0, 0}, m_nWheelSum(0), m_bUpdating(0)
{
    CNkScrollBar_Construct(&m_HorzBar, 0, 100, 1, 1, 10, 1, 0);
    CNkScrollBar_Construct(&m_VertBar, 0, 100, 1, 1, 10, 1, 0);
}

CNkScrollWnd::~CNkScrollWnd() = default;

// This failure sends CNkScrollWnd_UpdateScrollBars down the branch that empties and hides both
// bars.
NKRESULT CNkScrollWnd::GetContentSize(int32_t*, int32_t*)
{
    return NK_E_NOTIMPL;
}

int CNkScrollWnd::GetScrollSteps(const RECT* client, tNKSCROLLSTEPS* steps)
{
    steps->hPage = (client->right - client->left) / 2;
    steps->vPage = (client->bottom - client->top) / 2;
    steps->hLine = steps->vLine = 1;
    steps->hGranularity = steps->vGranularity = 1;
    return 1;
}

LRESULT CNkScrollWnd::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // The bars reach the system bars from here on. A derived class that handles WM_CREATE itself
    // must pass it on, or its bars store values without showing them.
    case WM_CREATE:
        m_HorzBar.m_nBar = NKSB_HORZ;
        m_HorzBar.m_hWnd = wnd;
        m_VertBar.m_nBar = NKSB_VERT;
        m_VertBar.m_hWnd = wnd;
        return 0;
    case WM_SIZE:
        CNkScrollWnd_UpdateScrollBars(this);
        return 0;
    case WM_HSCROLL:
        CNkScrollBar_ScrollBy(&m_HorzBar, LOWORD(wParam));
        return 0;
    case WM_VSCROLL:
        CNkScrollBar_ScrollBy(&m_VertBar, LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        // At most one line a message; what is left waits for the next turn.
        m_nWheelSum += GET_WHEEL_DELTA_WPARAM(wParam);
        // Small deltas add up: three messages of 50 reach 150, scroll one line up and leave 30.
        if (m_nWheelSum >= kWheelLine) {
            CNkScrollBar_ScrollBy(&m_VertBar, SB_LINEUP);
            m_nWheelSum -= kWheelLine;
        } else if (m_nWheelSum <= -kWheelLine) {
            CNkScrollBar_ScrollBy(&m_VertBar, SB_LINEDOWN);
            m_nWheelSum += kWheelLine;
        }
        return 0;
    default:
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
}

void CNkScrollWnd_UpdateScrollBars(CNkScrollWnd* w)
{
    HWND wnd = w->m_hWnd;
    // Showing or hiding a bar resizes the client area and sends WM_SIZE, which calls this function
    // again before the outer call is done. The flag turns that inner call away, so each exit below
    // must clear it.
    if (!wnd || w->m_bUpdating)
        return;
    w->m_bUpdating = 1;
    int32_t cw = 0, ch = 0;
    RECT client = {};
    GetClientRect(wnd, &client);
    if (NK_FAILED(w->GetContentSize(&cw, &ch))) {
        for (CNkScrollBar* bar : {&w->m_HorzBar, &w->m_VertBar}) {
            CNkScrollBar_SetRange(bar, 0, 0, 0, 0, 0, 1, TRUE);
            CNkScrollBar_SetPos(bar, 0, TRUE);
        }
        ShowScrollBar(wnd, SB_BOTH, FALSE);
        w->m_bUpdating = 0;
        return;
    }
    const tNEEDED needed = NeededBars(wnd, client, cw, ch);
    tNKSCROLLSTEPS steps = StepsFor(w, client);
    LONG fittedWidth = client.right - client.left;
    FitBar(&w->m_HorzBar, needed.horz, cw, fittedWidth, steps.hLine, steps.hPage, steps.hGranularity);

    // The horizontal bar may have changed the client area.
    GetClientRect(wnd, &client);
    // The content size is asked for again, since a derived class may compute it from the client
    // area that has just changed.
    if (NK_FAILED(w->GetContentSize(&cw, &ch)))
        cw = ch = 0;
    steps = StepsFor(w, client);
    const bool vert = client.bottom - client.top < ch;
    FitBar(&w->m_VertBar, vert, ch, client.bottom - client.top, steps.vLine, steps.vPage, steps.vGranularity);

    // The vertical bar coming or going changes the width the horizontal one was fitted to: fit it
    // again, or its last position would leave the content's end out of reach.
    GetClientRect(wnd, &client);
    // With content 400 wide fitted to 300, the last position is 100. A vertical bar 17 thick
    // leaves 283, and the last position must then be 117.
    if (needed.horz && client.right - client.left != fittedWidth && client.right > client.left) {
        steps = StepsFor(w, client);
        FitBar(&w->m_HorzBar, true, cw, client.right - client.left, steps.hLine, steps.hPage, steps.hGranularity);
    }
    if ((!needed.horz && !vert) || IsRectEmpty(&client))
        ShowScrollBar(wnd, SB_BOTH, FALSE);
    w->m_bUpdating = 0;
}
