// The snap-offset handle of an event: its hit test, the drag along the event with its tip, and a
// click that puts the cursor on the snap point. One drag at a time for all views.
#include "editing/tools.h"

#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <windowsx.h>

#include "editing/snap.h"
#include "include/event.h"
#include "include/track.h"
#include "model/project.h"
#include "nkkernel.h"
#include "persist/undo_buffer.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"

namespace {

const int32_t kEditKindSnapOffset = 45;   // "Snap Offset Change"

// A left press becomes a drag on the first real movement. SNAP_OTHERBUTTON marks a right or middle
// press: it takes the capture but moves no offset.
enum { SNAP_IDLE = 0, SNAP_PRESSED = 1, SNAP_DRAGGING = 4, SNAP_OTHERBUTTON = 12 };

// The record of the current gesture. The bounds are fixed at the press, while the offset to
// restore on cancel is taken when the drag begins. The tip rectangle is the last one drawn, in
// client coordinates, and is empty until then. The event is a borrowed pointer that must stay
// valid through the gesture.
struct tSNAPDRAG {
    int       state;
    POINT     press;
    bool      doubleClick;
    int64_t   pressTime;
    HWND      window;
    int64_t   lower, upper;
    int64_t   before;
    RECT      tip;
    bool      open;   // the edit transaction is open
    tEVENT*   event;
};
tSNAPDRAG s_Snap;

// Relative to the event's start and not clamped, so a point left of the event gives a negative
// time.
int64_t EventTimeAtX(tTRACKVIEW* view, const tEVENT* e, int x)
{
    return TrackView_XToTime(view, x) - e->nStart;
}

void InvalidateRow(tTRACKVIEW* view, const tEVENT* e, BOOL erase)
{
    if (!view->hwnd || !e->pTrack)
        return;
    const tTRACKROW* row = TrackView_GetTrackRow(view, e->pTrack->nListIndex);
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    // Falls back to the height of the whole track area when the track has no row.
    RECT r = {area.left - 2, (row ? row->top : area.top) - 2, area.right + 2, (row ? row->bottom : area.bottom) + 2};
    InvalidateRect(view->hwnd, &r, erase);
}

void InvalidateTip(HWND window, BOOL erase)
{
    if (window && s_Snap.tip.right > s_Snap.tip.left)
        InvalidateRect(window, &s_Snap.tip, erase);
}

} // namespace

// Returns the number of characters written, or 0 when the formatting fails, for instance because
// the text does not fit. The owner's callback gets no buffer size, so its text must fit in 64
// characters with the terminator.
int TrackView_SnapOffsetText(tTRACKVIEW* view, int64_t offset, wchar_t* text, int capacity)
{
    wchar_t time[64] = L"";
    if (view && view->ownerCallbacks && view->ownerCallbacks->timeToText)
        view->ownerCallbacks->timeToText(view, offset, time);
    else
        swprintf(time, 64, L"%lld", (long long)offset);
    const int n = swprintf(text, (size_t)std::min(capacity, 81), L"Snap offset: %ls", time);
    return n < 0 ? 0 : n;
}

bool SnapOffset_HitTest(tTRACKVIEW* view, tEVENT* e, int x, int y)
{
    const tTVEVENTDISPLAY* d = e ? Event_GetViewDisplay(e) : nullptr;
    if (!d || d->visibleLength <= 0)
        return false;
    const int hx = TrackView_TimeToX(view, e->nStart + e->nSnapOffset);
    const int yb = d->rect.bottom - 1;
    // The handle reaches farther to the right than to the left: at x 100 with the event's bottom
    // at 50, it covers x from 98 to 108 and y from 42 to 50.
    return hx - 2 <= x && x <= hx + 8 && yb - 7 <= y && y <= yb + 1;
}

// Also true while a right or middle press is held, not just during a left-button gesture.
bool SnapOffset_IsActive()
{
    return s_Snap.state != SNAP_IDLE;
}

// Paints straight onto the window, so the tip stays until its area is invalidated; the frame is
// stored at the end for that purpose.
void SnapOffset_DrawTip(tTRACKVIEW* view, HWND window, int x, int y, int64_t offset)
{
    wchar_t text[96];
    const int n = TrackView_SnapOffsetText(view, offset, text, 96);
    HDC dc = window ? GetDC(window) : nullptr;
    if (!dc)
        return;
    RECT client;
    GetClientRect(window, &client);
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, n, &size);
    // Shifts the tip to keep its frame inside the client area: with x at 190, text 60 wide and a
    // right edge of 200, left becomes 137 and the frame ends at 200. In a window too narrow for
    // the text, the left edge takes precedence.
    int left = x;
    if (left + size.cx + 3 > client.right)
        left = client.right - size.cx - 3;
    left = std::max<int>(left, client.left);
    int top = y + 26;
    if (y + size.cy + 28 > client.bottom)
        top = std::max<int>(client.bottom - size.cy - 2, client.top);
    RECT frame = {left - 3, top - 2, left + size.cx + 3, top + size.cy + 2};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FrameRect(dc, &frame, black);
    RECT inner = {frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
    SetBkColor(dc, GetSysColor(COLOR_INFOBK));
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    ExtTextOutW(dc, left, top, ETO_OPAQUE | ETO_CLIPPED, &inner, text, (UINT)n, nullptr);
    SelectObject(dc, oldFont);
    ReleaseDC(window, dc);
    s_Snap.tip = frame;
}

LRESULT SnapOffset_Mouse(HWND window, tEVENT* e, UINT msg, WPARAM keys, LPARAM lParam, tTRACKVIEW* view)
{
    const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const bool captured = window && GetCapture() == window;
    // Once a gesture runs, the event it began on is used, whichever event the caller passes in.
    if (s_Snap.state != SNAP_IDLE && msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK)
        e = s_Snap.event;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if ((keys & MK_RBUTTON) || !e)
            return 0;
        s_Snap = tSNAPDRAG{};
        s_Snap.press = pt;
        s_Snap.window = window;
        s_Snap.doubleClick = msg == WM_LBUTTONDBLCLK;
        s_Snap.pressTime = EventTimeAtX(view, e, pt.x);
        s_Snap.lower = 0;
        s_Snap.upper = e->nLength;
        s_Snap.state = SNAP_PRESSED;
        s_Snap.event = e;
        if (window)
            SetCapture(window);
        InvalidateRow(view, e, TRUE);
        return 0;
    case WM_MOUSEMOVE: {
        if (!captured || !e)
            return 0;
        if (s_Snap.state == SNAP_PRESSED) {
            // Windows can send a mouse move without any movement; comparing with the press point
            // keeps a plain click from turning into a drag.
            if (pt.x == s_Snap.press.x && pt.y == s_Snap.press.y)
                return 0;
            s_Snap.state = SNAP_DRAGGING;
            // The old offset and the event are saved before the first change below. The open flag
            // remembers whether the transaction began, so that it is ended only in that case.
            s_Snap.before = e->nSnapOffset;
            s_Snap.open = NK_SUCCEEDED(EditTx_Begin(view->project, kEditKindSnapOffset, nullptr));
            EditTx_SaveEvent(view->project, e, UNDOSAVE_EVENT, 0);
        }
        if (s_Snap.state != SNAP_DRAGGING)
            return 0;
        int64_t t = EventTimeAtX(view, e, pt.x);
        // Snapping works on timeline times, so the event's start is added and taken off again:
        // start 1000 and offset 200 ask for 1200, and an answer of 1210 gives 210. Holding Shift
        // skips this, but the bounds below still apply.
        if (!(keys & MK_SHIFT))
            t = std::clamp<int64_t>(TrackView_SnapTimeAll(view, e->nStart + t) - e->nStart, 0, e->nLength);
        t = std::clamp(t, s_Snap.lower, s_Snap.upper);
        e->nSnapOffset = t;
        // The order matters: the old tip and the row are invalidated, UpdateWindow repaints them
        // at once, and only then is the new tip drawn. Drawn sooner, it would be painted over.
        InvalidateTip(window, FALSE);
        InvalidateRow(view, e, FALSE);
        EditTx_MarkDirty(view->project);
        if (window)
            UpdateWindow(window);
        SnapOffset_DrawTip(view, window, pt.x, pt.y, t);
        return 0;
    }
    case WM_LBUTTONUP:
        if (!captured)
            return 0;
        // A press that never became a drag is a click: the cursor goes to the snap point, and
        // Shift extends the selection to it.
        if (s_Snap.state == SNAP_PRESSED && e) {
            TrackView_SetSelectionEx(view, e->nStart + e->nSnapOffset, 0, (keys & MK_SHIFT) ? TVSEL_EXTEND : 0);
        } else if (s_Snap.state == SNAP_DRAGGING) {
            if (s_Snap.open)
                (void)EditTx_End(view->project, 0);
            s_Snap.open = false;
            if (view->project)
                Project_OrChanges(view->project, 0x8);
        }
        ReleaseCapture();
        s_Snap.state = SNAP_IDLE;
        if (e)
            InvalidateRow(view, e, TRUE);
        InvalidateTip(window, TRUE);
        return 0;
    case WM_CANCELMODE:
        if (s_Snap.state == SNAP_DRAGGING) {
            // The offset goes back before the rollback, which may replace the event's record.
            if (e)
                e->nSnapOffset = s_Snap.before;
            if (s_Snap.open)
                (void)EditTx_End(view->project, 1);
            s_Snap.open = false;
            TrackView_RefreshEventSelection(view);
        }
        if (captured)
            ReleaseCapture();
        s_Snap.state = SNAP_IDLE;
        // Repaints the whole window instead of calling InvalidateRow, which would read the event
        // after the rollback.
        if (window)
            InvalidateRect(window, nullptr, FALSE);
        InvalidateTip(window, TRUE);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Accepted only from idle and without the left button, so it cannot disturb a running
        // drag.
        if (s_Snap.state == SNAP_IDLE && !(keys & MK_LBUTTON)) {
            s_Snap.state = SNAP_OTHERBUTTON;
            s_Snap.press = pt;
            s_Snap.window = window;
            if (window)
                SetCapture(window);
        }
        return 0;
    case WM_RBUTTONUP:
        if (!(keys & MK_LBUTTON)) {
            if (s_Snap.window && GetCapture() == s_Snap.window)
                ReleaseCapture();
            s_Snap.state = SNAP_IDLE;
        }
        return 0;
    default:
        return 0;
    }
}
