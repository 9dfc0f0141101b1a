// The band tools of the track area: the Selection tool selects the events under a dragged rubber
// band (and clicks and moves as the Normal tool does), the Zoom tool zooms to a dragged band or fully
// out on a click, and the Marker tool hands the first press back to the tool it replaced.
#include "editing/tools.h"

#include <stdlib.h>

#include <algorithm>
#include <windowsx.h>

#include "editing/main_timeline.h"
#include "include/event.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/ripple.h"
#include "nklist.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"

namespace {

// Turns mouse messages into a band that is anchored in time and row position rather than in
// pixels, so it stays on its content while the view scrolls. The band goes through Begin, Follow
// or MoveTo, and End, and view->mouseMode says which gesture is running and so what an update or
// the end does. Drawing inverts the screen, so Hide and Show must alternate around each change of
// the rectangle. What the tools do not handle themselves they pass to NormalTool_Mouse, with which
// they share the view's tool state.
const int kZoomClick = 10;   // pixels: a zoom band this small is a click

// Zero when the view has no project or the project no track list.
int TrackCount(tTRACKVIEW* view)
{
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    return tracks ? tracks->nCount : 0;
}

// True while this view's window holds the mouse; the drag branches test it so that moves after a
// lost capture do nothing.
bool Captured(tTRACKVIEW* view)
{
    return view->hwnd && GetCapture() == view->hwnd;
}

void Capture(tTRACKVIEW* view)
{
    if (view->hwnd)
        SetCapture(view->hwnd);
}

void ReleaseIfCaptured(tTRACKVIEW* view)
{
    if (Captured(view))
        ReleaseCapture();
}

// Inverts the band on the screen: once shows it, again hides it.
void InvertOnScreen(tTRACKVIEW* view)
{
    if (!view->hwnd)
        return;
    if (HDC dc = GetDC(view->hwnd)) {
        RubberBand_Draw(dc, view);
        ReleaseDC(view->hwnd, dc);
    }
}

// Must run while b.rect still holds what was drawn. Inverting a changed rectangle would leave the
// old band on the screen and draw a second one.
void Hide(tTRACKVIEW* view)
{
    tTVRUBBERBAND& b = view->rubberBand;
    if (b.shown)
        InvertOnScreen(view);
    b.shown = false;
}

// A band without width or height is not drawn and shown stays false, so the next Hide does not
// invert anything either.
void Show(tTRACKVIEW* view)
{
    tTVRUBBERBAND& b = view->rubberBand;
    if (!b.shown && b.rect.right > b.rect.left && b.rect.bottom > b.rect.top) {
        InvertOnScreen(view);
        b.shown = true;
    }
}

int VerticalExtent(const tTRACKVIEW* view)
{
    const tTVPANE* vbar = view->panes[TVP_VSCROLL];
    return vbar ? vbar->verticalExtent : 0;
}

// The track the band's y names: the row under it, the track count below the last.
int BandTrackAt(tTRACKVIEW* view, int y)
{
    const int t = TrackView_TrackAtY(view, y);
    return t >= 0 ? t : TrackCount(view);
}

// Holds y to the track area's rows. The bottom is exclusive: an area from 20 to 120 turns 150 into
// 119, and an empty area gives its top.
int HoldY(const tTRACKVIEW* view, int y)
{
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    return std::clamp<int>(y, area.top, area.bottom > area.top ? area.bottom - 1 : area.top);
}

// Works out the rectangle from the anchor and the last pointer position without drawing. Callers
// hide the band before and show it after.
void RubberBand_Compute(tTRACKVIEW* view)
{
    tTVRUBBERBAND& b = view->rubberBand;
    const tTOOLSTATE* st = Tools_Of(view);
    RECT bounds = view->panes[TVP_TRACKAREA]->rect;
    // On each side where content continues past the view, the limit moves one pixel out, so a band
    // dragged beyond that side has its edge just outside the area instead of along its border.
    if (view->leftTime > 0)
        --bounds.left;
    if (view->leftTime + view->visibleSpan < TrackView_GetTimeExtent(view))
        ++bounds.right;
    if (view->verticalTop > 0)
        --bounds.top;
    if (view->verticalTop + view->verticalSpan < VerticalExtent(view))
        ++bounds.bottom;
    auto holdX = [&](int x) { return std::clamp<int>(x, bounds.left, bounds.right); };
    auto holdY = [&](int y) { return std::clamp<int>(y, bounds.top, bounds.bottom); };
    // The anchor's pixels are worked out anew from its time and row position, so after a scroll
    // the band still starts at the same content. A negative row result falls back to the y of the
    // press.
    const int anchorX = holdX(TrackView_TimeToX(view, view->dragState.dragAnchor));
    const int anchorYAt = TrackArea_YAtRowPos(view, b.anchorPos);
    const int anchorY = holdY(anchorYAt < 0 ? st->press.y : anchorYAt);
    RECT r = {anchorX, anchorY, holdX(st->last.x), holdY(st->last.y)};
    // Axis 1 selects by time alone and takes the full height; axis 2 selects by track alone and
    // takes the full width; 0 leaves both free.
    if (b.axis == 1) {
        r.top = bounds.top;
        r.bottom = bounds.bottom;
    } else if (b.axis == 2) {
        r.left = bounds.left;
        r.right = bounds.right;
    }
    // A drag to the left or upwards puts the pointer before the anchor; the swaps keep the
    // rectangle in order, which Show needs to see it as non-empty.
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    b.rect = r;
}

// Hides the band before the position changes and shows it after the rectangle is new, so that each
// inversion is undone exactly.
void RubberBand_MoveTo(tTRACKVIEW* view, int x, int y)
{
    Hide(view);
    Tools_Of(view)->last = {x, y};
    RubberBand_Compute(view);
    Show(view);
}

// The band's selection: the tracks and times between the anchor and the pointer.
void RubberBand_Update(tTRACKVIEW* view, WPARAM keys, int x, int y)
{
    // Just the range mode changes the selection; a zoom band goes straight to the move below.
    if (view->mouseMode == TAM_RANGE) {
        const tTVRUBBERBAND& b = view->rubberBand;
        int track1 = b.anchorTrack, track2 = BandTrackAt(view, HoldY(view, y));
        int64_t time1 = view->dragState.dragAnchor, time2 = TrackView_XToTime(view, x);
        // The free axis widens the selection as it widens the band: all tracks for axis 1, the
        // whole time extent for axis 2.
        if (b.axis == 1) {
            track1 = 0;
            track2 = TrackCount(view) - 1;
        } else if (b.axis == 2) {
            time1 = 0;
            time2 = TrackView_GetTimeExtent(view);
        }
        const bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
        // Each update starts again, from the flags saved at the press when Control or Shift is
        // held and from nothing otherwise. Events that a shrinking band has left therefore fall
        // back to their earlier state.
        if (ctrl || shift)
            TrackView_RestoreEventSelectionFlags(view);
        else
            TrackView_DeselectAllEvents(view);
        TrackView_SelectEventsInRect(view, time1, time2, track1, track2, ctrl ? 1 : 0);
    }
    RubberBand_MoveTo(view, x, y);
}

void RubberBand_Follow(tTRACKVIEW* view, WPARAM keys, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    // Windows can send a move message without a movement; skipping it avoids a needless redraw and
    // selection pass.
    if (x == st->last.x && y == st->last.y)
        return;
    RubberBand_Update(view, keys, x, y);
    RECT inset = {0, 0, 0, 0};
    TrackView_StartAutoScroll(view, x, y, &view->panes[TVP_TRACKAREA]->rect, &inset, 15);
    st->last = {x, y};
}

// Starts a band at x, y in the given mode. The anchor, the mode, the anchor track and the saved
// selection flags must be set before the first update, which reads them all. A mode other than
// range or zoom is dropped and leaves the view idle, without capture.
void RubberBand_Begin(tTRACKVIEW* view, int x, int y, WPARAM keys, int mode)
{
    tTOOLSTATE* st = Tools_Of(view);
    tTVRUBBERBAND& b = view->rubberBand;
    b.axis = 0;   // every band starts over time and tracks
    view->dragState.dragAnchor = TrackView_XToTime(view, x);
    b.anchorPos = TrackArea_RowPosAtY(view, y);
    st->press = st->last = {x, y};
    st->delta = 0;
    view->mouseMode = mode;
    if (mode == TAM_RANGE) {
        y = HoldY(view, y);
        b.anchorTrack = BandTrackAt(view, y);
        TrackView_SaveEventSelectionFlags(view);
        RubberBand_Update(view, keys, x, y);
    } else if (mode != TAM_ZOOMBAND) {
        view->mouseMode = 0;
        return;
    }
    b.active = true;
    b.shown = false;
    if (!b.pen)
        b.pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    // Scrolls repaint instead of moving pixels, which would carry the band along.
    if (!(view->state & TVS_NOSCROLLBLIT)) {
        view->state |= TVS_NOSCROLLBLIT;
        // Notes that the band itself set the flag, so that the end clears it then and leaves a
        // flag set by others alone.
        st->bandSetNoBlit = true;
    }
    RubberBand_Compute(view);
    Show(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    Capture(view);
}

void RubberBand_CycleAxis(tTRACKVIEW* view, WPARAM keys, int x, int y)
{
    tTVRUBBERBAND& b = view->rubberBand;
    Hide(view);
    // Steps 0, 1, 2 and back to 0: free, full height, full width, free.
    b.axis = (b.axis + 1) % 3;
    RubberBand_Compute(view);
    Show(view);
    if (!Captured(view))
        return;
    // The selection must be redone for the new axis although the pointer has not moved, and Follow
    // would return early in that case. The zoom band has no selection, so the redraw above was
    // enough.
    if (view->mouseMode == TAM_RANGE)
        RubberBand_Update(view, keys, x, y);
    else
        RubberBand_Follow(view, keys, x, y);
}

// Goes back to the tool that was active before this one; when none is recorded, the current tool
// stays.
void ReturnToPreviousTool(tTRACKVIEW* view)
{
    const int previous = view->panes[TVP_TRACKAREA]->previousTool;
    if (previous >= 0 && previous < TVT_COUNT) {
        TrackView_SelectTool(view, previous);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    }
}

// Takes the band down and carries out its result, unless cancel is set. The band is hidden first,
// while its rectangle and pen are still those it was drawn with.
void RubberBand_End(tTRACKVIEW* view, int x, int y, int cancel)
{
    tTOOLSTATE* st = Tools_Of(view);
    tTVRUBBERBAND& b = view->rubberBand;
    Hide(view);
    if (b.pen)
        DeleteObject(b.pen);
    b.pen = nullptr;
    b.active = false;
    if (st->bandSetNoBlit) {
        view->state &= ~TVS_NOSCROLLBLIT;
        st->bandSetNoBlit = false;
    }
    TrackView_StopAutoScroll(view);
    ReleaseIfCaptured(view);
    const int mode = view->mouseMode;
    if (mode == TAM_ZOOMBAND && !cancel) {
        // More than 10 pixels in either direction makes a band. From a press at 100, 50, a release
        // at 110, 60 is still a click, and one at 111, 50 zooms.
        if (abs(x - st->press.x) > kZoomClick || abs(y - st->press.y) > kZoomClick) {
            // Both ends are read in time and row position before the first zoom call, because that
            // call changes what the pixels stand for.
            const int64_t t1 = view->dragState.dragAnchor, t2 = TrackView_XToTime(view, x);
            const int p1 = b.anchorPos, p2 = TrackArea_RowPosAtY(view, y);
            // Equal times would ask for a range of no length, so the time scale is then left as it
            // is. Axis 2 skips the time zoom and axis 1 the track zoom, as the band spans the
            // whole view there.
            if (b.axis != 2 && t1 != t2)
                TrackView_SetVisibleRange(view, std::min(t1, t2), llabs(t2 - t1), 0);
            if (b.axis != 1)
                TrackList_ZoomToVerticalRange(view, std::min(p1, p2), abs(p2 - p1));
        } else if (view->ownerCallbacks && view->ownerCallbacks->zoom) {
            view->ownerCallbacks->zoom(view, TV_ZOOM_FULLOUT, TV_ZOOM_FULLOUT);
        } else {
            TrackView_ZoomBySteps(view, TV_ZOOM_FULLOUT, TV_ZOOM_FULLOUT);
        }
    } else if (mode == TAM_RANGE && cancel) {
        TrackView_RestoreEventSelectionFlags(view);
        TrackView_CommitEventSelection(view);
    }
    if (mode == TAM_RANGE || mode == TAM_ZOOMBAND) {
        ReturnToPreviousTool(view);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    }
    view->mouseMode = 0;
}

// A press reads what lies under it now (the hit record then names live events).
void HitAtPress(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    // Replaces the low 16 bits, the hit code, and keeps the high half: 0x00050002 with a new code
    // 3 becomes 0x00050003.
    view->hitCode = (view->hitCode & 0xffff0000u) | (TrackArea_HitTest(view, pane, x, y) & 0xffff);
    view->hitX = x;
    view->hitY = y;
}

// Leaves the gesture. After RubberBand_End the capture is already gone, so a second call does no
// more than set the mode to 0 again.
void EndCapture(tTRACKVIEW* view)
{
    view->mouseMode = 0;
    if (Captured(view)) {
        TrackView_StopAutoScroll(view);
        ReleaseCapture();
    }
}

} // namespace

// A press waits in one of two modes until the pointer passes the drag threshold: TAM_PRESSED turns
// into a move of the selected events, TAM_SELPENDING into a band. A release before that is a
// click.
LRESULT SelectionTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam)
{
    tTOOLSTATE* st = Tools_Of(view);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const int mode = view->mouseMode;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Another gesture is running; its anchor and press point must not be overwritten.
        if (mode != 0)
            return 0;
        // Must come before st->hit is read below, or the test would use what lay under an earlier
        // pointer position.
        HitAtPress(view, pane, x, y);
        TrackView_StopFollowingPlayback(view);
        st->doubleClick = msg == WM_LBUTTONDBLCLK;
        view->dragState.dragAnchor = TrackView_XToTime(view, x);
        view->rubberBand.anchorPos = TrackArea_RowPosAtY(view, y);
        st->pressTime = view->dragState.dragAnchor;
        st->pressY = y;
        st->press = st->last = {x, y};
        st->delta = 0;
        const bool selected = st->hit.event && TrackView_IsEventSelected(view, st->hit.trackIndex, st->hit.eventIndex);
        // An unmodified press on a selected event can start a move. With Shift or Control, on an
        // unselected event or on empty space, it can start a band.
        view->mouseMode = (keys & (MK_SHIFT | MK_CONTROL)) || !selected ? TAM_SELPENDING : TAM_PRESSED;
        Capture(view);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (!Captured(view))
            return 0;
        if (mode == TAM_PRESSED) {
            // With the right button down as well, the pointer must go twice as far: a threshold of
            // 4 becomes 8.
            const int threshold = view->dragThresholdX * ((keys & MK_RBUTTON) ? 2 : 1);
            if (abs(x - st->press.x) <= threshold && abs(y - st->press.y) <= threshold)
                return 0;
            if (keys & MK_RBUTTON)
                return NormalTool_Mouse(view, pane, msg, keys, lParam);
            tEVENT* e = st->hit.event;
            if ((view->hitCode & 0xffff) == HIT_BODY && e && view->selectedEvents) {
                // A copy of the selection's pointers, so the move works from its own list and not
                // from the view's.
                std::vector<tEVENT*> events(static_cast<tEVENT**>(view->selectedEvents->pItems),
                                            static_cast<tEVENT**>(view->selectedEvents->pItems)
                                                + view->selectedEvents->nCount);
                if (EventMove_Begin(view, events)) {
                    Ripple_Record(view->project, e->pTrack, e->nStart, e->nStart, 0, 1, 0, 1);
                    for (const tMOVEITEM& m : st->moving)
                        Ripple_AddEvent(view->project, m.event);
                    // The mode changes before the message is passed on, so the Normal tool treats
                    // this same movement as the first step of the move.
                    view->mouseMode = TAM_MOVING;
                    return NormalTool_Mouse(view, pane, msg, keys, lParam);
                }
            }
            return 0;
        }
        if (mode == TAM_RANGE) {
            RubberBand_Follow(view, keys, x, y);
            return 0;
        }
        if (mode == TAM_SELPENDING) {
            // The band starts at the press once the pointer has left it, so that a click stays one.
            if (abs(x - st->press.x) <= view->dragThresholdX && abs(y - st->press.y) <= view->dragThresholdX)
                return 0;
            // Begun at the press and then drawn out to the pointer, so the distance covered inside
            // the threshold is part of the band.
            RubberBand_Begin(view, st->press.x, st->press.y, keys, TAM_RANGE);
            RubberBand_Follow(view, keys, x, y);
            return 0;
        }
        return NormalTool_Mouse(view, pane, msg, keys, lParam);
    case WM_LBUTTONUP:
        if (mode == TAM_PRESSED || mode == TAM_SELPENDING) {
            NormalTool_Click(view, keys, x, y);
            EndCapture(view);
            return 0;
        }
        if (mode == TAM_RANGE) {
            RubberBand_End(view, x, y, 0);
            EndCapture(view);
            return 0;
        }
        return NormalTool_Mouse(view, pane, msg, keys, lParam);
    case WM_RBUTTONDOWN:
        // A right press during a band, with the left button still held, changes its axis instead
        // of doing what the Normal tool would.
        if ((keys & MK_LBUTTON) && mode == TAM_RANGE) {
            RubberBand_CycleAxis(view, keys, x, y);
            return 0;
        }
        return NormalTool_Mouse(view, pane, msg, keys, lParam);
    case WM_CANCELMODE:
        // With no gesture to cancel, the message stops playback through the transport, if there is
        // one.
        if (mode == 0) {
            if (view->transport && view->transport->stop)
                view->transport->stop(view, 0);
        } else if (mode == TAM_RANGE) {
            RubberBand_End(view, st->last.x, st->last.y, 1);
        } else {
            NormalTool_Mouse(view, pane, msg, keys, lParam);
            TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        }
        EndCapture(view);
        return 0;
    case TVQ_AUTOSCROLL:
        if (mode == TAM_RANGE && Captured(view)) {
            // The modifiers are read from the keyboard state, where the high bit means the key is
            // down, and not from the message. Update is called directly since the content has
            // moved under a pointer that may be still, which Follow would ignore.
            const WPARAM held = ((GetKeyState(VK_CONTROL) & 0x8000) ? MK_CONTROL : 0)
                                | ((GetKeyState(VK_SHIFT) & 0x8000) ? MK_SHIFT : 0);
            RubberBand_Update(view, held, x, y);
            return 0;
        }
        return NormalTool_Mouse(view, pane, msg, keys, lParam);
    default:
        return NormalTool_Mouse(view, pane, msg, keys, lParam);
    }
}

// The band starts at the press without a threshold; whether it was a click is settled on release
// by RubberBand_End.
LRESULT ZoomTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam)
{
    tTOOLSTATE* st = Tools_Of(view);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (view->mouseMode != 0)
            return 0;
        TrackView_StopFollowingPlayback(view);
        st->doubleClick = msg == WM_LBUTTONDBLCLK;
        RubberBand_Begin(view, x, y, keys, TAM_ZOOMBAND);
        return 0;
    case WM_MOUSEMOVE:
        if (Captured(view) && view->mouseMode == TAM_ZOOMBAND)
            RubberBand_Follow(view, keys, x, y);
        return 0;
    case WM_LBUTTONUP:
        if (view->mouseMode == TAM_ZOOMBAND)
            RubberBand_End(view, x, y, 0);
        return 0;
    case WM_RBUTTONDOWN:
        if ((keys & MK_LBUTTON) && view->mouseMode == TAM_ZOOMBAND) {
            RubberBand_CycleAxis(view, keys, x, y);
            return 0;
        }
        return NormalTool_Mouse(view, pane, msg, keys, lParam);
    case TVQ_AUTOSCROLL:
        // The band is redrawn from its anchor after the scroll; there is no selection to bring up
        // to date.
        if (view->mouseMode == TAM_ZOOMBAND && Captured(view))
            RubberBand_MoveTo(view, x, y);
        else
            TrackView_StopAutoScroll(view);
        return 0;
    case WM_CANCELMODE:
        TrackView_StopAutoScroll(view);
        if (view->mouseMode == TAM_ZOOMBAND)
            RubberBand_End(view, st->last.x, st->last.y, 1);
        return 0;
    default:
        return NormalTool_Mouse(view, pane, msg, keys, lParam);
    }
}

// A left or right press switches to the previous tool, or to the Normal tool when none is
// recorded, and then gives that same press to the pane's new handler, so the user need not press
// twice. Other messages go to the Normal tool.
LRESULT MarkerTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam)
{
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
        const int previous = pane->previousTool >= 0 && pane->previousTool < TVT_COUNT ? pane->previousTool : TVT_NORMAL;
        TrackView_SelectTool(view, previous);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        // The last test prevents endless recursion when the handler after the switch is still this
        // function.
        if (pane->handlers && pane->handlers->mouse && pane->handlers->mouse != MarkerTool_Mouse)
            return pane->handlers->mouse(view, pane, msg, keys, lParam);
        return 0;
    }
    return NormalTool_Mouse(view, pane, msg, keys, lParam);
}

int SelectionTool_Cursor(tTRACKVIEW*, tTVPANE*, uint32_t)
{
    return CUR_SELECTIONTOOL;
}

int ZoomTool_Cursor(tTRACKVIEW*, tTVPANE*, uint32_t)
{
    return CUR_ZOOMTOOL;
}

void ZoomTool_Activate(tTRACKVIEW* view, tTVPANE*, int, int)
{
    TrackView_InvalidateParts(view, TVPART_HSCROLL);
}

void MarkerTool_Activate(tTRACKVIEW* view, tTVPANE*, int kind, int)
{
    // The marker bar may be absent. Kind 2 gives it the marker focus flag, and other kinds take
    // the flag away.
    if (tTVPANE* bar = view->panes[TVP_MARKERBAR]) {
        if (kind == 2)
            bar->flags |= TVPF_MARKERFOCUS;
        else
            bar->flags &= ~TVPF_MARKERFOCUS;
    }
    TrackView_InvalidateParts(view, TVPART_VSCROLL);
}
