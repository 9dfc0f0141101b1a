// The four-pane view: layout of the panes, the visible range and zoom levels, hover, tooltips and
// the hot highlight, message routing and the off-screen paint pass.
#include "mixer/pane_view.h"

#include <algorithm>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "model/app_state.h"

namespace {

// Turns the messages of one window into calls on its panes. WndProc refreshes the hover point
// through MouseOver, which stores a hit code, and routing, cursor, timer and context menu then
// find their pane in the high half of that code. While the mouse is captured WndProc leaves the
// code alone, so a gesture stays with the pane it began in. Scrolling, zooming and extent changes
// end in SetVisibleRange, which clamps the range and lays the panes out again when the scroll bar
// has to appear or go. The hover window is shared by the views of the process and names one window
// at a time.
HWND s_HoverWindow = nullptr;

// Right and bottom edges are outside, so neighbouring panes never both claim a pixel and a pane of
// zero width or height cannot be hit.
bool Contains(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The range ends at the vertical wheel: the extra buttons and the horizontal wheel have higher
// numbers and fall through to DefWindowProc.
bool IsMouseMessage(UINT msg)
{
    return msg >= WM_MOUSEFIRST && msg <= WM_MOUSEWHEEL;
}

} // namespace

HWND PaneView_GetHoverWindow()
{
    return s_HoverWindow;
}

// ---- CViewPane: the defaults ----

int CViewPane::Init(CPaneView*, int) { return 1; }
// Takes an empty rectangle at the corner and leaves the remaining room untouched, so a pane
// without its own Layout costs no space and is not hit.
void CViewPane::Layout(CPaneView*, RECT* remaining)
{
    m_rc = {remaining->left, remaining->top, remaining->left, remaining->top};
    m_nWidth = m_nHeight = 0;
}
int32_t CViewPane::HitTest(CPaneView*, int, int) { return 0; }
LRESULT CViewPane::Drop(CPaneView*, int, int, const void*, int) { return PANE_NODROP; }
int32_t CViewPane::Cursor(CPaneView*, uint32_t) { return PANE_ARROW; }
LRESULT CViewPane::Message(CPaneView*, UINT, WPARAM, LPARAM) { return 0; }
void CViewPane::Paint(CPaneView*, HDC, const RECT&) {}
void CViewPane::Timer(CPaneView*, UINT_PTR) {}
void CViewPane::ContextHelp(CPaneView*, POINT) {}
void CViewPane::Spare(CPaneView*, intptr_t, intptr_t) {}
void CViewPane::Created(CPaneView*) {}
void CViewPane::Destroying(CPaneView*) {}
void CViewPane::Attached(CPaneView*, int) {}

// ---- CPaneView ----

CPaneView::CPaneView()
{
    // Must agree with the slot in m_apPanes: pane 1 has base 1 << 16, so its thumb (part 10) gives
    // the hit code 0x1000A.
    m_hscroll.m_dwHitBase = 0x10000;
    m_apPanes[0] = this;
    m_apPanes[1] = &m_hscroll;
    m_apPanes[2] = &m_empty;
    m_apPanes[3] = nullptr;
    ReadDragThresholds();
}

// Virtual calls made from here reach no override of a derived view. DestroyAndFree detaches while
// the object is still whole, and this Detach then returns at once.
CPaneView::~CPaneView()
{
    Detach();
}

void CPaneView::Layout(CPaneView*, RECT* remaining)
{
    m_rc = *remaining;
    m_nWidth = std::max<int32_t>(0, remaining->right - remaining->left);
    m_nHeight = std::max<int32_t>(0, remaining->bottom - remaining->top);
}

void CPaneView::DestroyAndFree(int free)
{
    Detach();
    if (free)
        delete this;
}

// Stores the pointer without taking ownership or calling Init or Layout. Slot 0 is refused because
// it has to stay the view itself. Slot 2 gets base 0, so hits on it are routed to pane 0, while
// slot 3 gets 0x30000.
void CPaneView::SetPane(int index, CViewPane* pane)
{
    if (index < 1 || index > 3)
        return;
    m_apPanes[index] = pane;
    if (pane)
        pane->m_dwHitBase = index == 2 ? 0 : (uint32_t)index << 16;
}

// Half the system drag size, rounded up: 4 gives 2 and 5 gives 3.
void CPaneView::ReadDragThresholds()
{
    m_nDragX = (GetSystemMetrics(SM_CXDRAG) + 1) / 2;
    m_nDragY = (GetSystemMetrics(SM_CYDRAG) + 1) / 2;
}

// The tooltip is a popup owned by m_hwnd, so a change of window needs a new one. If creation fails
// m_hTip stays null, and the other methods test for that before sending to it.
void CPaneView::MakeTip()
{
    if (m_hTip && IsWindow(m_hTip))
        DestroyWindow(m_hTip);
    m_dwViewFlags &= ~PVF_TIPACTIVE;
    m_hTip = CreateWindowExW(WS_EX_NOPARENTNOTIFY, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                             m_hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!m_hTip)
        return;
    // Starts inactive to match the PVF_TIPACTIVE bit cleared above; MouseOver compares that bit
    // with the wanted state and would otherwise skip the activation.
    SendMessageW(m_hTip, TTM_ACTIVATE, FALSE, 0);
    SendMessageW(m_hTip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 60000);
    // No subclassing flag is set, so the tooltip sees no mouse input by itself and WndProc has to
    // relay it.
    m_tool = TOOLINFOW{};
    m_tool.cbSize = sizeof(m_tool);
    m_tool.hwnd = m_hwnd;
    m_tool.uId = 1;
    m_tool.hinst = GetModuleHandleW(nullptr);
    // Points at the member buffer, so a new text needs just a rewrite of m_szTip and
    // TTM_UPDATETIPTEXTW.
    m_tool.lpszText = m_szTip;
    SendMessageW(m_hTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&m_tool));
    SendMessageW(m_hTip, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
}

// A null window or the current one is ignored. The order matters to the hooks: m_hwnd and the
// tooltip are in place before Attached runs, and on the first attach each pane gets Init before
// FirstAttach, and Created after it.
void CPaneView::Attach(HWND hwnd)
{
    if (!hwnd || hwnd == m_hwnd)
        return;
    const HWND old = m_hwnd;
    m_hwnd = hwnd;
    // Read before MakeTip replaces the handle, so the panes learn whether an earlier tooltip
    // existed.
    const bool tipAgain = m_hTip != nullptr;
    MakeTip();
    for (CViewPane* p : m_apPanes)
        if (p)
            p->Attached(this, tipAgain ? 1 : 0);
    if (!m_bAttachedOnce) {
        m_bAttachedOnce = true;
        for (CViewPane* p : m_apPanes)
            if (p)
                (void)p->Init(this, 0);
        FirstAttach(hwnd);
        for (CViewPane* p : m_apPanes)
            if (p)
                p->Created(this);
    } else if (old) {
        Reparented(old, hwnd);
    }
    // The window may have had its WM_SIZE before the view was attached, so the layout is made from
    // its present client size.
    RECT c = {};
    GetClientRect(hwnd, &c);
    LayoutPanes(SIZE_RESTORED, c.right, c.bottom);
}

// A second call finds both handles null and does nothing. The hooks run before m_hwnd is cleared,
// so a pane's teardown can still use the window.
void CPaneView::Detach()
{
    if (!m_hwnd && !m_hTip)
        return;
    if (s_HoverWindow == m_hwnd)
        s_HoverWindow = nullptr;
    // An owned popup is destroyed together with its owner, so the handle may already be dead here.
    if (m_hTip && IsWindow(m_hTip))
        DestroyWindow(m_hTip);
    m_hTip = nullptr;
    for (CViewPane* p : m_apPanes)
        if (p)
            (void)p->Init(this, 1);
    Detached();
    m_hwnd = nullptr;
}

// Minimized or empty sizes are ignored, which keeps the last real layout and range for the
// restore.
void CPaneView::LayoutPanes(UINT type, int width, int height)
{
    if ((width == 0 && height == 0) || type == SIZE_MINIMIZED)
        return;
    m_nClientW = width;
    m_nClientH = height;
    RECT rest = {0, 0, width, height};
    // Pane 0 goes last because it takes whatever the others have left in rest.
    for (int i : {1, 2, 3, 0}) {
        CViewPane* p = m_apPanes[i];
        if (!p)
            continue;
        p->Layout(this, &rest);
        // A pane's Layout has to set left, top, width and height; right and bottom are derived
        // here and overwrite what it stored.
        p->m_rc.right = p->m_rc.left + p->m_nWidth;
        p->m_rc.bottom = p->m_rc.top + p->m_nHeight;
    }
    m_rcContent = rest;
    m_nContentW = std::max<int32_t>(1, rest.right - rest.left);
    m_nContentH = std::max<int32_t>(1, rest.bottom - rest.top);
    // At least 1, since the page is a divisor in the rescaling below and in later layouts.
    const int32_t page = std::max<int32_t>(1, m_nContentW - m_nMargin);
    const int32_t vpage = std::max<int32_t>(1, m_nContentH - m_nVMargin);
    if (page != m_nPage) {
        // Keeps the scale when the width changes: a length of 1000 on a page of 400 becomes 1500
        // on a page of 600. The product is taken in 64 bits, and the result is not clamped to the
        // extent here.
        m_nLength = (int32_t)((int64_t)m_nLength * page / m_nPage);
        m_nPage = page;
        m_hscroll.m_nZoom = ZoomForLength(m_nLength);
    }
    if (vpage != m_nVPage) {
        m_nVPage = vpage;
        m_nVZoom = VZoomForLength(m_nVLength);
    }
}

// Bit 1 of flags keeps the call from being recorded as PVF_RANGESET, and bit 2 lets an unchanged
// range return without a repaint. Without an extent the range becomes 0, 0.
void CPaneView::SetVisibleRange(int32_t start, int32_t length, uint32_t flags)
{
    const int32_t extent = m_hscroll.m_nExtent;
    if (extent >= 1) {
        // The extent wins over the page: with a page of 400 a length of 100 grows to 400, but an
        // extent of 300 cuts it to 300.
        length = std::min(std::max(length, m_nPage), extent);
        start = std::max(0, start);
        if ((int64_t)start + length > extent)
            start = std::max(0, extent - length);
    } else {
        start = length = 0;
    }
    m_hscroll.m_nZoom = ZoomForLength(length);
    if (!(flags & 1))
        m_dwViewFlags |= PVF_RANGESET;
    if ((flags & 2) && start == m_nStart && length == m_nLength)
        return;
    auto hidden = [&](int32_t s, int32_t l) {
        return (m_hscroll.m_dwOptions & HSCROLL_AUTOHIDE) && s == 0 && l >= extent;
    };
    // Against what the last layout gave the bar, not the old range: a rescaled length can hide
    // a change.
    const bool wasHidden = m_hscroll.m_nHeight == 0;
    m_nStart = start;
    m_nLength = length;
    m_nCentre = start + length / 2;
    if (m_hwnd)
        InvalidateRect(m_hwnd, nullptr, FALSE);
    // A new layout is needed just when the bar's visibility flips, and not before a first layout
    // has given a client size.
    if (wasHidden != hidden(start, length) && m_nClientW > 0)
        LayoutPanes(SIZE_RESTORED, m_nClientW, m_nClientH);
}

// Keeps the shown length where it can and slides the start back: start 800 and length 200 become
// start 700 when the extent drops to 900. A zero length, or one beyond the old extent, is replaced
// by the whole new extent.
void CPaneView::SetExtent(int32_t extent)
{
    extent = std::clamp(extent, 0, 0x1000000);
    const int32_t old = m_hscroll.m_nExtent;
    if (extent == old)
        return;
    m_hscroll.m_nExtent = extent;
    int32_t start = m_nStart, length = m_nLength;
    if (length != 0 && length <= old) {
        if ((int64_t)start + length > extent)
            start = length > extent ? 0 : extent - length;
    } else {
        length = extent;
        start = 0;
    }
    // A shown range was clamped against the old extent: the visibility test must see the change.
    SetVisibleRange(start, length, 1);
}

// Returns 1 if the range moved and 0 if it was already at that end, so a caller can tell when
// scrolling has stopped.
int CPaneView::Scroll(int32_t delta)
{
    const int32_t top = std::max(0, m_hscroll.m_nExtent - m_nLength);
    const int32_t start = std::clamp(m_nStart + delta, 0, top);
    if (start == m_nStart)
        return 0;
    SetVisibleRange(start, m_nLength, 0);
    return 1;
}

// Counts half pages and gives two levels per doubling, with an odd level for the step between.
// With a page of 100, length 300 is 6 halves: one halving gives level 2 and leaves 3, so level 3;
// length 400 gives level 4. Showing exactly the whole extent adds one more level.
int32_t CPaneView::ZoomForLength(int32_t length)
{
    const double exact = (double)length / std::max<int32_t>(1, m_nPage) * 2.0;
    int64_t r = (int64_t)(exact + 0.5);
    if (r < 2)
        return 0;
    int32_t level = 0;
    while (r > 3) {
        level += 2;
        r /= 2;
    }
    if (r > 2)
        ++level;
    if (length == m_hscroll.m_nExtent)
        ++level;
    return level;
}

int32_t CPaneView::LengthForZoom(int32_t level)
{
    const int64_t length = (int64_t)level * m_nPage / 2;
    return (int32_t)std::min<int64_t>(length, m_hscroll.m_nExtent);
}

// The special steps are compared before any arithmetic, as adding such values to a level could
// overflow.
void CPaneView::Zoom(int32_t step)
{
    const int32_t all = ZoomForLength(m_hscroll.m_nExtent);
    int32_t level;
    if (step == PANEZOOM_ALL)
        level = all;
    else if (step == PANEZOOM_NONE)
        level = 0;
    else if (step == PANEZOOM_DEFAULT)
        level = std::min(g_Prefs.defaultHorzZoom, all);
    else
        level = std::clamp(m_hscroll.m_nZoom + step, 0, all);
    // The content width is the lower bound, so level 0, whose computed length is 0, still shows a
    // usable range.
    const int32_t length = step == PANEZOOM_ALL ? m_hscroll.m_nExtent : std::max(LengthForZoom(level), m_nContentW);
    // Zooms about the stored centre: centre 500 and length 200 ask for start 400. SetVisibleRange
    // clamps this and stores the centre it really got.
    SetVisibleRange(m_nCentre - length / 2, length, 0);
}

// Returns 0 when a pane took the request; WndProc passes 1 on to DefWindowProc.
LRESULT CPaneView::OnHelp(HELPINFO* info)
{
    if (!info || !m_hwnd)
        return 1;
    POINT pt = info->MousePos;
    ScreenToClient(m_hwnd, &pt);
    for (CViewPane* p : m_apPanes)
        if (p && Contains(p->m_rc, pt.x, pt.y)) {
            p->ContextHelp(this, pt);
            return 0;
        }
    return 1;
}

void CPaneView::SetTipText(const wchar_t* text)
{
    if (!text)
        return;
    wcsncpy(m_szTip, text, 259);
    // wcsncpy writes no terminator when the text fills the 259 characters.
    m_szTip[259] = 0;
    m_dwViewFlags |= PVF_TIPREADY | PVF_TIPCHANGED;
}

// An unchanged point returns early, so the WM_MOUSEMOVE that follows a WM_NCHITTEST at the same
// place costs nothing.
void CPaneView::MouseOver(int x, int y)
{
    if (x == m_ptHover.x && y == m_ptHover.y)
        return;
    m_ptHover = {x, y};
    // Cleared before the hit test because a pane asks for a tip by calling SetTipText from
    // HitTest; the bit afterwards tells whether this point has one.
    m_dwViewFlags &= ~PVF_TIPREADY;
    m_dwHitCode = 0;
    CViewPane* hit = nullptr;
    for (CViewPane* p : m_apPanes)
        if (p && Contains(p->m_rc, x, y)) {
            hit = p;
            m_dwHitCode = p->m_dwHitBase | (uint32_t)p->HitTest(this, x, y);
            break;
        }
    const bool ready = (m_dwViewFlags & PVF_TIPREADY) != 0;
    if (m_hTip && ready != ((m_dwViewFlags & PVF_TIPACTIVE) != 0)) {
        m_dwViewFlags = ready ? (m_dwViewFlags | PVF_TIPACTIVE) : (m_dwViewFlags & ~PVF_TIPACTIVE);
        SendMessageW(m_hTip, TTM_ACTIVATE, ready, 0);
        if (ready && hit) {
            // The tip area is the whole pane; changes of text inside it go through the branch
            // below.
            m_tool.rect = hit->m_rc;
            SendMessageW(m_hTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&m_tool));
            SendMessageW(m_hTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&m_tool));
        }
    } else if (m_hTip && (m_dwViewFlags & PVF_TIPCHANGED)) {
        SendMessageW(m_hTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&m_tool));
    }
    m_dwViewFlags &= ~PVF_TIPCHANGED;
}

// The code is the identity of the highlight: the same code with another rectangle changes nothing.
// Code 0 or a null rectangle removes it.
void CPaneView::SetHotRect(const RECT* rect, uint32_t code)
{
    if (!rect)
        code = 0;
    if (code == m_dwHotCode)
        return;
    if (m_hwnd && m_dwHotCode)
        InvalidateRect(m_hwnd, &m_rcHot, FALSE);
    if (s_HoverWindow == m_hwnd)
        s_HoverWindow = nullptr;
    m_dwHotCode = code;
    m_rcHot = code ? *rect : RECT{};
    if (code && m_hwnd) {
        s_HoverWindow = m_hwnd;
        // The old area was invalidated above with the old rectangle, so one UpdateWindow repaints
        // both places at once.
        InvalidateRect(m_hwnd, &m_rcHot, FALSE);
        UpdateWindow(m_hwnd);
    }
}

void CPaneView::ClearHot()
{
    SetHotRect(nullptr, 0);
}

// The context fields are filled first so that the pane can read them while it handles the message;
// the code is reset as soon as it returns.
void CPaneView::ContextRequest(int screenX, int screenY, uint32_t code, int fromMouse)
{
    m_dwContextCode = code;
    m_bContextFromMouse = fromMouse;
    m_ptContext = {screenX, screenY};
    const uint32_t pane = PaneView_PaneOf(code);
    if (pane < 4 && m_apPanes[pane])
        m_apPanes[pane]->Message(this, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hwnd), MAKELPARAM(screenX, screenY));
    m_dwContextCode = 0;
}

void CPaneView::BeginCapture()
{
    if (!m_hwnd)
        return;
    SetCapture(m_hwnd);
    m_bCapture = true;
}

void CPaneView::EndCapture()
{
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED before it returns, so the pane
    // already sees the capture as over.
    m_bCapture = false;
    if (m_hwnd && GetCapture() == m_hwnd)
        ReleaseCapture();
}

// A null or empty dirty rectangle means the whole client. Nothing here clears the bitmap and
// WM_ERASEBKGND does no erasing, so the panes have to fill what they are asked to paint.
void CPaneView::PaintView(HDC target, const RECT* dirty)
{
    if (g_AppFlags & APPF_UNDOJOB)
        return;
    RECT all = {0, 0, m_nClientW, m_nClientH};
    RECT update = dirty && dirty->right > dirty->left && dirty->bottom > dirty->top ? *dirty : all;
    if (m_nClientW < 1 || m_nClientH < 1)
        return;
    HDC dc = target;
    HDC mem = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ oldBmp = nullptr;
    // The bitmap covers the full client, so panes draw at client coordinates either way. If it
    // cannot be made, dc stays the target and painting is direct.
    if (!g_Prefs.paintTrackviewDirect) {
        mem = CreateCompatibleDC(target);
        bmp = mem ? CreateCompatibleBitmap(target, m_nClientW, m_nClientH) : nullptr;
        if (bmp) {
            oldBmp = SelectObject(mem, bmp);
            dc = mem;
        }
    }
    auto paintClipped = [&](CViewPane* pane, const RECT& within) {
        RECT meet;
        if (!IntersectRect(&meet, &within, &update))
            return;
        // Saving and restoring the DC keeps one pane's clip and selected objects from reaching the
        // next.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, meet.left, meet.top, meet.right, meet.bottom);
        pane->Paint(this, dc, meet);
        RestoreDC(dc, saved);
    };
    paintClipped(this, m_rcContent);
    for (int i = 1; i < 4; ++i)
        if (m_apPanes[i] && m_apPanes[i]->m_nHeight > 0)
            paintClipped(m_apPanes[i], m_apPanes[i]->m_rc);
    if (dc == mem)
        BitBlt(target, update.left, update.top, update.right - update.left, update.bottom - update.top, mem, update.left,
               update.top, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, hence the order of this cleanup.
    if (oldBmp)
        SelectObject(mem, oldBmp);
    if (bmp)
        DeleteObject(bmp);
    if (mem)
        DeleteDC(mem);
}

void CPaneView::Route(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const uint32_t pane = PaneView_PaneOf(m_dwHitCode);
    CViewPane* p = pane < 4 && m_apPanes[pane] ? m_apPanes[pane] : this;
    *result = p->Message(this, msg, wParam, lParam);
}

LRESULT CPaneView::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (IsMouseMessage(msg)) {
        // The wheel carries screen coordinates, so it leaves the hover point alone and goes to the
        // pane last hit.
        if (msg != WM_MOUSEWHEEL) {
            const int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
            // Posted and sent input has no hit test of its own: the point is the hover point.
            if (!GetCapture())
                MouseOver(x, y);
            if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
                if (m_hTip && (m_dwViewFlags & PVF_TIPACTIVE)) {
                    m_dwViewFlags &= ~PVF_TIPACTIVE;
                    SendMessageW(m_hTip, TTM_ACTIVATE, FALSE, 0);
                }
            } else if (m_hTip && (m_dwViewFlags & PVF_TIPACTIVE)) {
                MSG m = {hwnd, msg, wParam, lParam, (DWORD)GetMessageTime(), {x, y}};
                SendMessageW(m_hTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
            }
            // Leaving the pane that owns the highlight drops it; movement within that pane is left
            // to the pane's own handling.
            if (msg == WM_MOUSEMOVE && m_dwHotCode && PaneView_PaneOf(m_dwHotCode) != PaneView_PaneOf(m_dwHitCode))
                ClearHot();
        }
        Route(msg, wParam, lParam, &result);
        return result;
    }
    switch (msg) {
    case WM_CREATE:
        if (!m_hwnd)
            Attach(hwnd);
        return 0;
    case WM_DESTROY:
        // This notifies the panes and no more: m_hwnd stays set until Detach.
        for (CViewPane* p : m_apPanes)
            if (p)
                p->Destroying(this);
        return 0;
    case WM_SIZE:
        LayoutPanes((UINT)wParam, (short)LOWORD(lParam), (short)HIWORD(lParam));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS:
        FocusGained();
        return 0;
    case WM_KILLFOCUS:
        FocusLost();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintView(dc, &ps.rcPaint);
        EndPaint(hwnd, &ps);
        return 1;
    }
    case WM_PRINTCLIENT:
        if (wParam)
            PaintView(reinterpret_cast<HDC>(wParam), nullptr);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        ReadDragThresholds();
        OnSettingsChange();
        return 0;
    case WM_CANCELMODE:
        // The pane ends its gesture first, because DefWindowProc releases the capture on this
        // message.
        Route(msg, wParam, lParam, &result);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CAPTURECHANGED:
        Route(msg, wParam, lParam, &result);
        m_bCapture = false;
        return result;
    case WM_SETCURSOR: {
        if (LOWORD(lParam) != HTCLIENT)
            break;
        int32_t id = PANE_ARROW;
        // A child window under the pointer gets the plain arrow, as the hit code says nothing
        // about it.
        if (reinterpret_cast<HWND>(wParam) == hwnd) {
            const uint32_t pane = PaneView_PaneOf(m_dwHitCode);
            CViewPane* p = pane < 4 && m_apPanes[pane] ? m_apPanes[pane] : this;
            id = p->Cursor(this, m_dwHitCode);
        }
        HCURSOR cursor = Wnd_SystemCursor(MAKEINTRESOURCEW(id));
        if (cursor && GetCursor() != cursor)
            SetCursor(cursor);
        return 1;
    }
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_HELP:
        if (OnHelp(reinterpret_cast<HELPINFO*>(lParam)) == 0)
            return 0;
        break;
    case WM_CONTEXTMENU: {
        // A position of -1 means the keyboard. The menu is then placed near the content's corner,
        // and the mask strips the pane bits, so pane 0 gets the request: 0x1000A becomes 0xA.
        if (lParam == -1 || wParam == 0) {
            POINT at = {m_rcContent.left + std::min<int32_t>(16, m_nContentW), m_rcContent.top + 16};
            ClientToScreen(hwnd, &at);
            ContextRequest(at.x, at.y, m_dwHitCode & 0xFFFF, 0);
        } else {
            ContextRequest((short)LOWORD(lParam), (short)HIWORD(lParam), m_dwHitCode, 1);
        }
        return 0;
    }
    case WM_NCHITTEST:
        result = DefWindowProcW(hwnd, msg, wParam, lParam);
        // This message comes before WM_SETCURSOR, so the cursor is chosen from a fresh hit code.
        if (!GetCapture()) {
            POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
            ScreenToClient(hwnd, &pt);
            MouseOver(pt.x, pt.y);
        }
        return result;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_KEYUP:
        return OnKey(msg, wParam, lParam);
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), lParam);
    case WM_TIMER:
        // A tick that arrives after the capture has gone is dropped, so a held scroll part cannot
        // go on repeating.
        if (m_bCapture && GetCapture() == hwnd) {
            const uint32_t pane = PaneView_PaneOf(m_dwHitCode);
            CViewPane* p = pane < 4 && m_apPanes[pane] ? m_apPanes[pane] : this;
            p->Timer(this, wParam);
        }
        return 0;
    case WM_MENUSELECT:
    case WM_ENTERIDLE:
        // The test against hwnd keeps a top-level view from sending the message to itself without
        // end.
        if (HWND frame = GetAncestor(hwnd, GA_ROOT); frame && frame != hwnd)
            return SendMessageW(frame, msg, wParam, lParam);
        return 0;
    case WM_MOUSELEAVE:
        ClearHot();
        return 0;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        return OnEdit(msg);
    case WM_QUERYNEWPALETTE:
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
        return OnPalette(msg);
    case PANEVIEW_FIT:
        return OnFit(wParam, lParam);
    default:
        if (msg >= 32522 && msg <= 32526)
            return OnKey(msg, wParam, lParam);
        if (msg >= 32512 && msg <= 32521)
            return OnEdit(msg);
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
