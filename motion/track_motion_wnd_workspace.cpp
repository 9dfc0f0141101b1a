// The Track Motion window's workspace: splitters and pane edges, painting and its window procedure.
#include "motion/track_motion_wnd_internal.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "framework/helpers.h"
#include "include/prefs.h"

namespace {

// ---- splitters and pane edges ----
} // namespace

// The tests run in a fixed order and the first match wins: the list splitter, the strip splitter,
// then the pane edges. edges is cleared first, so it holds flags only when SPLIT_PANES is
// returned. x and y are in the main window's client coordinates, like viewArea.
int32_t TrackMotionWnd_HitSplitters(tTRACKMOTIONWND* w, int x, int y, uint32_t edges[TMLAYOUT_PANES])
{
    std::fill(edges, edges + TMLAYOUT_PANES, 0u);
    const RECT& a = w->viewArea;
    // The splitter is the band of kSplitter pixels left of the view area. The ranges are
    // half-open, so x == a.left already belongs to the view area and not to the splitter.
    if (x >= a.left - kSplitter && x < a.left && y >= a.top && y < a.bottom)
        return SPLIT_LIST;
    RECT c;
    GetClientRect(w->main, &c);
    if (w->strip && y >= a.bottom && y < a.bottom + kSplitter && x >= 0 && x < c.right)
        return SPLIT_STRIP;
    if (!w->threeD)
        return SPLIT_NONE;
    bool any = false;
    for (int i = 0; i < TMLAYOUT_PANES; ++i) {
        const tTRACKMOTIONPANE& p = w->panes[i];
        if (!p.view)
            continue;
        const RECT r = TrackMotionWnd_PaneRect(w, p);
        const bool inX = x >= r.left && x < r.right, inY = y >= r.top && y < r.bottom;
        // Each band lies just outside its pane's rectangle. A point in the gap between two panes
        // can therefore hit the right edge of one and the left edge of the other, and both then
        // move together. An edge for which TrackMotionWnd_NearEdge holds cannot be grabbed.
        if (inX && !TrackMotionWnd_NearEdge(p.top) && y >= r.top - kSplitter && y < r.top)
            edges[i] |= EDGE_TOP;
        if (inX && !TrackMotionWnd_NearEdge(p.bottom) && y >= r.bottom && y < r.bottom + kSplitter)
            edges[i] |= EDGE_BOTTOM;
        if (inY && !TrackMotionWnd_NearEdge(p.right) && x >= r.right && x < r.right + kSplitter)
            edges[i] |= EDGE_RIGHT;
        if (inY && !TrackMotionWnd_NearEdge(p.left) && x >= r.left - kSplitter && x < r.left)
            edges[i] |= EDGE_LEFT;
        any = any || edges[i];
    }
    if (!any)
        return SPLIT_NONE;
    // A horizontal edge runs across the rows' panes: every pane on it moves with it.
    for (int i = 0; i < TMLAYOUT_PANES; ++i) {
        if (!(edges[i] & (EDGE_TOP | EDGE_BOTTOM)))
            continue;
        const double f = (edges[i] & EDGE_TOP) ? w->panes[i].top : w->panes[i].bottom;
        for (int j = 0; j < TMLAYOUT_PANES; ++j) {
            if (!w->panes[j].view)
                continue;
            // The edges are fractions kept separately by each pane, so they are matched with a
            // tolerance. With rows meeting at 0.5, a hit on one pane's bottom edge marks
            // EDGE_BOTTOM on every pane ending at 0.5 and EDGE_TOP on every pane starting there,
            // which keeps the rows in contact.
            if (std::fabs(w->panes[j].top - f) < 0.0001)
                edges[j] |= EDGE_TOP;
            if (std::fabs(w->panes[j].bottom - f) < 0.0001)
                edges[j] |= EDGE_BOTTOM;
        }
    }
    return SPLIT_PANES;
}

HCURSOR TrackMotionWnd_SplitCursor(int32_t split, const uint32_t edges[TMLAYOUT_PANES])
{
    bool across = split == SPLIT_LIST, down = split == SPLIT_STRIP;
    // The edge flags are read only for SPLIT_PANES; for the other values the loop does not run. A
    // point where a horizontal and a vertical edge meet gives the four-way cursor.
    for (int i = 0; i < TMLAYOUT_PANES && split == SPLIT_PANES; ++i) {
        across = across || (edges[i] & (EDGE_LEFT | EDGE_RIGHT));
        down = down || (edges[i] & (EDGE_TOP | EDGE_BOTTOM));
    }
    return Wnd_SystemCursor(across && down ? IDC_SIZEALL : across ? IDC_SIZEWE : down ? IDC_SIZENS : IDC_ARROW);
}

// Every move is computed from the state saved at the start of the drag, not from the previous
// move. A value held at its limit therefore does not drift, and bringing the pointer back restores
// the starting layout.
void TrackMotionWnd_DragSplitter(tTRACKMOTIONWND* w, int x, int y)
{
    RECT c;
    GetClientRect(w->main, &c);
    const int dx = x - w->splitStart.x, dy = y - w->splitStart.y;
    if (w->split == SPLIT_LIST) {
        // std::max is outermost, so in a window too narrow for both sides the list still gets
        // kMinSplit.
        w->listWidth = std::max(kMinSplit, std::min<int>(w->startList + dx, c.right - kMinSplit));
    } else if (w->split == SPLIT_STRIP) {
        // dy is subtracted because the strip lies below its splitter: dragging up by 20 pixels (dy
        // = -20) makes it 20 pixels taller.
        w->stripHeight = std::max(kMinSplit, std::min<int>(w->startStrip - dy, c.bottom - kToolbarHeight - kMinSplit));
    } else if (w->split == SPLIT_PANES) {
        const double cw = w->viewArea.right - w->viewArea.left, ch = w->viewArea.bottom - w->viewArea.top;
        // Pixels become fractions of the view area: 40 pixels in a width of 400 move an edge by
        // 0.1. A view area under 3 pixels gives no movement, which also avoids a division by zero.
        const double fx = cw < 3 ? 0 : dx / cw, fy = ch < 3 ? 0 : dy / ch;
        const tTRACKMOTIONPANE* s = w->startPanes;
        for (int i = 0; i < TMLAYOUT_PANES; ++i) {
            tTRACKMOTIONPANE& p = w->panes[i];
            const uint32_t e = w->edges[i];
            if (e & EDGE_TOP)
                p.top = std::clamp(s[i].top + fy, 0.1, 0.9);
            if (e & EDGE_BOTTOM)
                p.bottom = std::clamp(s[i].bottom + fy, 0.1, 0.9);
            // The neighbours in the row: the pane to the right and the one to the left.
            double nextRight = 1.0, prevLeft = 0.0;
            // The neighbours are read from the starting panes, not from w->panes, which this loop
            // is changing. The limits thus do not depend on the order in which the panes are
            // visited.
            for (int j = 0; j < TMLAYOUT_PANES; ++j) {
                if (j == i || !s[j].view || s[j].row != s[i].row)
                    continue;
                if (s[j].left > s[i].left + 0.0001)
                    nextRight = std::min(nextRight, s[j].right);
                else if (s[j].left < s[i].left - 0.0001)
                    prevLeft = std::max(prevLeft, s[j].left);
            }
            // A pane keeps at least 0.1 of the width, and so does its right neighbour. A pane from
            // 0 to 0.5 beside one ending at 1.0 can have its right edge moved between 0.1 and 0.9.
            // The inner std::max keeps the upper limit from falling below the lower one, which
            // std::clamp requires.
            if (e & EDGE_RIGHT)
                p.right = std::clamp(s[i].right + fx, s[i].left + 0.1, std::max(s[i].left + 0.1, nextRight - 0.1));
            if (e & EDGE_LEFT)
                p.left = std::clamp(s[i].left + fx, std::min(prevLeft + 0.1, s[i].right - 0.1), s[i].right - 0.1);
        }
    }
    TrackMotionWnd_Layout(w, c.right, c.bottom);
    InvalidateRect(w->main, nullptr, TRUE);
    for (HWND v : w->views)
        if (v)
            InvalidateRect(v, nullptr, FALSE);
}

void TrackMotionWnd_EndSplit(tTRACKMOTIONWND* w)
{
    if (w->split == SPLIT_NONE)
        return;
    // The state is cleared before the capture is released, because ReleaseCapture sends
    // WM_CAPTURECHANGED at once; a call that came back here from it would return at the test
    // above.
    w->split = SPLIT_NONE;
    g_Prefs.trackMotionPropertyPaneWidth = w->listWidth;
    g_TrackMotionKept.stripHeight = w->stripHeight;
    if (GetCapture() == w->main)
        ReleaseCapture();
}

namespace {

void Paint(tTRACKMOTIONWND* w, HDC target)
{
    MotionDock_PaintBuffered(w->workspace, target, [&](HDC dc, const RECT& c) {
        FillRect(dc, &c, GetSysColorBrush(COLOR_APPWORKSPACE));
        tBOUNDINGEDITBOX b;
        if (!TrackMotionWnd_BoxAtCursor(w, &b))
            return;
        const double a = TrackMotionWnd_AspectOf(w);
        // The workspace's y axis points up, so the frame's top left is (-a, 1) and its bottom
        // right (a, -1). For an aspect of 1.5 that is (-1.5, 1) to (1.5, -1).
        const POINT tl = TrackMotionWnd_ToWs(w, -a, 1), br = TrackMotionWnd_ToWs(w, a, -1);
        const RECT frame = {tl.x, tl.y, br.x, br.y};
        FillRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        POINT p[5];
        TrackMotionWnd_Corners(w, b, p);
        // Polyline does not close a figure, so the first corner is repeated as the fifth point.
        p[4] = p[0];
        HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        SetBkColor(dc, RGB(0, 0, 0));
        Polyline(dc, p, 5);
        // The side that is up in the box.
        const POINT top = {(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2}, centre = TrackMotionWnd_ToWs(w, b.centre.x, b.centre.y);
        MoveToEx(dc, centre.x, centre.y, nullptr);
        LineTo(dc, top.x, top.y);
        for (int i = 0; i < 4; ++i) {
            // FillRect leaves out the right and bottom edges, so -4 and +5 give a 9 by 9 square
            // centred on the corner.
            const RECT h = {p[i].x - 4, p[i].y - 4, p[i].x + 5, p[i].y + 5};
            FillRect(dc, &h, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
        SelectObject(dc, oldBrush);
        // The pen must be out of the device context before it is deleted. The stock brushes need
        // no deleting.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    });
}

} // namespace

void TrackMotionWnd_EndDrag(tTRACKMOTIONWND* w)
{
    if (!w->dragging)
        return;
    // dragging is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to this window and
    // so calls this function again. The nested call returns at once, and TrackMotionWnd_EndEdit
    // runs once for the edit begun on the button press.
    w->dragging = false;
    w->hit = TMHIT_NONE;
    if (GetCapture() == w->workspace)
        ReleaseCapture();
    TrackMotionWnd_EndEdit(w);
    TrackMotionWnd_Refresh(w);
}

LRESULT CALLBACK TrackMotionWnd_WorkspaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    if (!w || w->workspace != hwnd)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND:
        // Reporting the background as erased avoids flicker; Paint fills the whole area itself.
        return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // The window's keys are the same wherever the focus is in it.
        return SendMessageW(w->main, msg, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (w->trackId && !TrackMotionWnd_Target(w)) {
            // The track went: so does the window.
            w->trackId = 0;
            // trackId is already 0, so further paints do not post a second close. The message is
            // posted, not sent, so that this paint ends first.
            PostMessageW(w->host, WM_CLOSE, 0, 0);
        }
        Paint(w, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // A press during a drag counts as no hit, so a second edit is not begun inside the first.
        // If the edit cannot begin, no drag state has been set yet.
        const int32_t hit = w->dragging ? TMHIT_NONE : TrackMotionWnd_HitTest(w, x, y);
        if (hit == TMHIT_NONE || NK_FAILED(TrackMotionWnd_BeginEdit(w)))
            return 0;
        w->hit = hit;
        w->dragging = true;
        w->last = w->start = {x, y};
        TrackMotionWnd_BoxAtCursor(w, &w->startBox);
        SetFocus(hwnd);
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        // Windows can send WM_MOUSEMOVE without the pointer having moved, so a position equal to
        // the last one is dropped.
        if (w->dragging && (GET_X_LPARAM(lParam) != w->last.x || GET_Y_LPARAM(lParam) != w->last.y))
            TrackMotionWnd_Drag(w, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        TrackMotionWnd_EndDrag(w);
        return 0;
    case WM_RBUTTONUP:
        if (!w->dragging && TrackMotionWnd_Target(w))
            if (POINT p; GetCursorPos(&p)) {
                p.y += 4;
                if (const int32_t id = TrackMotionWnd_BoxMenu(w, -1, p))
                    SendMessageW(w->main, WM_COMMAND, id, 0);
            }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture to another window ends the drag just as releasing the button does.
        if (w->dragging && reinterpret_cast<HWND>(lParam) != hwnd)
            TrackMotionWnd_EndDrag(w);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            // During a drag the cursor follows the part that was grabbed, not what now lies under
            // the pointer.
            const int32_t hit = w->dragging ? w->hit : TrackMotionWnd_HitTest(w, p.x, p.y);
            SetCursor(Wnd_SystemCursor(hit == TMHIT_MOVE ? IDC_SIZEALL : hit == TMHIT_ROTATE ? IDC_CROSS
                                           : hit != TMHIT_NONE ? IDC_SIZENWSE : IDC_ARROW));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
