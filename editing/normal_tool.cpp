// The Normal tool's mouse in the track area: clicks select events and set the cursor, drags move
// the selected events, trim, slide, roll or stretch them, drag fades, or select time.
#include "editing/tools.h"

#include <stdlib.h>

#include <algorithm>
#include <windowsx.h>

#include "editing/event_menu.h"
#include "editing/main_timeline.h"
#include "editing/snap.h"
#include "media/media_meta_readers.h"
#include "model/bus_routing.h"
#include "nkkernel.h"
#include "nkui.h"
#include "tracks/tracks.h"
#include "transport/transport.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/segment.h"
#include "include/track.h"
#include "model/event.h"
#include "model/project.h"
#include "model/ripple.h"
#include "model/segments.h"
#include "model/track.h"
#include "model/video_fx.h"
#include "nklist.h"
#include "timeline/displaylist.h"
#include "timeline/time_ruler.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/keyframe_rows.h"
#include "tracks/keyframes/keyframe_source.h"
#include "motion/pancrop_wnd.h"

namespace {

// Mouse messages carry Ctrl and Shift in their key bits but have no bit for Alt, so it is read
// from the keyboard state. The high bit of GetKeyState means the key is down.
bool AltDown()
{
    return (GetKeyState(VK_MENU) & 0x8000) != 0;
}

// The EVDRAG_ values share view->mouseMode with the TAM_ gesture modes, and this tells them apart.
// A drag type that StartDrag can set must be listed here, or Move, LeftRelease and Cancel would
// pass it by and its drag would neither step nor end.
bool IsDragMode(int mode)
{
    switch (mode) {
    case EVDRAG_OFFSET: case EVDRAG_TRIMSTART: case EVDRAG_TRIMEND: case EVDRAG_STRETCHSTART: case EVDRAG_STRETCHEND:
    case EVDRAG_OFFSETTRIMSTART: case EVDRAG_OFFSETTRIMEND: case EVDRAG_SLIDE: case EVDRAG_ROLL:
        return true;
    default:
        return false;
    }
}

// The length used when a gesture selects everything; without a project the view's own time extent
// stands in.
int64_t ProjectLength(tTRACKVIEW* view)
{
    return view->project ? Project_GetLength(view->project) : TrackView_GetTimeExtent(view);
}

// Copies the event pointers into a vector of its own, so a later change to the view's selection
// list does not disturb the caller's loop. The events are not owned, and a null list gives an
// empty vector.
std::vector<tEVENT*> SelectedEvents(tTRACKVIEW* view)
{
    std::vector<tEVENT*> out;
    if (tNKLIST* list = view->selectedEvents)
        out.assign(static_cast<tEVENT**>(list->pItems), static_cast<tEVENT**>(list->pItems) + list->nCount);
    return out;
}

// Move ignores the pointer unless the view holds the capture, so a press that starts a gesture has
// to call this. Without a window nothing is captured, and moves then do nothing.
void Capture(tTRACKVIEW* view)
{
    if (view->hwnd)
        SetCapture(view->hwnd);
}

// The test keeps a gesture that has already lost the capture from taking it away from another
// window of the thread.
void ReleaseIfCaptured(tTRACKVIEW* view)
{
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
}

bool Captured(tTRACKVIEW* view)
{
    return view->hwnd && GetCapture() == view->hwnd;
}

// The selected hit event stays; an unselected one becomes the only selected event.
void SelectOnlyIfUnselected(tTRACKVIEW* view, tTOOLSTATE* st, int64_t time)
{
    // Keeping an already selected event as it is lets a drag on one member carry the whole
    // selection.
    if (st->hit.event && !(st->hit.event->dwFlags & EVF_SELECTED))
        TrackView_SelectHitEvent(view, &st->hit, time);
}

// One step of a move or an edge drag, used by pointer moves, the release and auto-scroll alike. It
// works from the total distance since the press, not from the last step, so skipped mouse moves
// lose nothing.
void DragStepAt(tTRACKVIEW* view, int x, int y, bool shift)
{
    tTOOLSTATE* st = Tools_Of(view);
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    if (x < area.left)
        x = area.left;
    // The right side of a RECT is exclusive, so the last column inside the area is right - 1.
    if (x >= area.right)
        x = area.right - 1;
    // With a press at time 1000 and the pointer now at 1600 the delta is 600, whatever the steps
    // in between were.
    const int64_t delta = TrackView_XToTime(view, x) - st->pressTime;
    // A plain move starts by shifting the events themselves. Each step asks whether it should turn
    // into a ghost move, and once st->ghost is set the steps go straight to the ghosts.
    if (view->mouseMode == TAM_MOVING) {
        if (st->ghost)
            EventMove_GhostStep(view, delta, y, shift);
        else if (EventMove_SwitchToGhost(view, x, y))
            EventMove_GhostStep(view, delta, y, shift);
        else
            EventMove_Step(view, delta, shift);
    } else if (IsDragMode(view->mouseMode)) {
        TrackView_UpdateEventDrag(view, view->mouseMode, delta, shift);
    }
}

void TrackAreaDragStep(tTRACKVIEW* view, WPARAM keys, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    DragStepAt(view, x, y, (keys & MK_SHIFT) != 0);
    tTVPANE* area = view->panes[TVP_TRACKAREA];
    // Moves and edge drags ask for different margins and flags. EVDRAG_OFFSET starts no
    // auto-scroll at all, and the TVQ_AUTOSCROLL handler leaves that mode out as well.
    if (view->mouseMode == TAM_MOVING) {
        RECT inset = {-5, 0, -20, 0};
        TrackView_StartAutoScroll(view, x, y, &area->rect, &inset, 0x25 | 0x2);
    } else if (view->mouseMode != 0 && view->mouseMode != EVDRAG_OFFSET) {
        RECT inset = {-5, 20, -20, 20};
        TrackView_StartAutoScroll(view, x, y, &area->rect, &inset, 0x25);
    }
    st->last = {x, y};
}

// A click: the hit event is selected and the cursor moves to the snapped click time.
void Click(tTRACKVIEW* view, tTOOLSTATE* st, WPARAM keys, int x, int y)
{
    // The low 16 bits of the hit code name the part under the pointer; the high half carries other
    // data and must be masked off before comparing.
    const uint32_t part = view->hitCode & 0xffff;
    int64_t t = TrackView_XToTime(view, x);
    tEVENT* e = st->hit.event;
    POINT pt = {x, y};
    // On an edge the cursor goes to the event's exact start or end, not to the pointer's time a
    // few pixels beside it.
    if (part == HIT_LEFTEDGE && e) {
        t = e->nStart;
    } else if (part == HIT_RIGHTEDGE && e) {
        t = e->nStart + e->nLength;
    } else if (part == HIT_BODY && e) {
        // In the body the event's own snap point wins, then the media's markers if snapping is on,
        // then the general snap. With start 1000, snap offset 200 and tolerance 50, a click at
        // 1230 lands on 1200, while one at 1260 is 60 away and goes on to the markers.
        const int64_t snapPoint = e->nStart + e->nSnapOffset;
        if (llabs(t - snapPoint) <= view->gridSnapTolerance)
            t = snapPoint;
        else if (!(g_Prefs.enableSnapping && TrackView_SnapToMediaMarkers(view, e, &t)))
            t = TrackView_SnapTime(view, &pt, t);
    } else {
        t = TrackView_SnapTime(view, &pt, t);
    }
    const bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
    // Ctrl alone toggles the hit event and returns without moving the cursor. Ctrl on empty space
    // leaves the selection alone but still moves the cursor. With Shift held too, the click
    // selects as if Ctrl were up.
    if (!ctrl || shift) {
        if (e) {
            TrackView_SelectHitEvent(view, &st->hit, t);
        } else {
            TrackView_DeselectAllEvents(view);
            TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        }
    } else if (e) {
        TrackView_ToggleEventSelection(view, st->hit.trackIndex, st->hit.eventIndex);
        return;
    }
    // Rounding to frames comes after the event selection, so TrackView_SelectHitEvent still gets
    // the snapped time before rounding.
    t = TrackView_QuantizeToFrames(view, t);
    // A double-click has made its own time selection at the press, and setting the cursor here
    // would replace it.
    if (!st->doubleClick) {
        uint32_t flags = 0;
        if (shift)
            flags |= TVSEL_EXTEND;
        if (part == HIT_NOTRACK)
            flags |= TVSEL_JUMP;
        TrackView_SetSelectionEx(view, t, 0, flags);
    }
    TrackView_MarkChanged(view);
    // Once the double-click time is over the hit is read again: the cursor's edges become grips.
    if (g_Prefs.edgeGrabWithoutSelection && !st->doubleClick && view->hwnd
        && (part == HIT_NOTRACK || part == HIT_TRACK || part == HIT_BODY || part == HIT_LOCKED))
        SetTimer(view->hwnd, TVTIMER_HOVER, GetDoubleClickTime() + 10, nullptr);
}

// The nearest boundary of the track's segments before (n < 0) or after (n > 0) the time: 0 and the
// timeline's end past the first and last.
int64_t SegmentBoundary(tTRACKVIEW* view, const tTRACK* track, int64_t t, int n)
{
    // Starting from the outer limit makes the empty cases fall out by themselves: no track, or no
    // boundary on that side, leaves 0 or the time extent.
    int64_t best = n < 0 ? 0 : TrackView_GetTimeExtent(view);
    const int count = track ? Track_GetSegmentCount(track) : 0;
    for (int i = 0; i < count; ++i) {
        const tSEGMENT* seg = Track_GetSegment(track, i);
        const int64_t b = seg->nStart;
        // The loop stops at the first sentinel start, so it relies on the real segments coming
        // before it.
        if (b >= SEGMENT_SENTINEL)
            break;
        // A time exactly on a boundary belongs to the segment that starts there, hence <= here and
        // > below. With boundaries 0, 100 and 250 and t = 100, the one before is 100 and the one
        // after is 250.
        if (n < 0 && b <= t && b > best)
            best = b;
        if (n > 0 && b > t && b < best)
            best = b;
    }
    return best;
}

// Takes the two ends in either order and turns them into a start and a length: 500 and 200 give
// start 200, length 300.
void SetSegmentSelection(tTRACKVIEW* view, int64_t a, int64_t b, uint32_t flags)
{
    TrackView_SetSelectionEx(view, std::min(a, b), std::max(a, b) - std::min(a, b), flags);
}

// A double-click: the fade, the event or the stretch between segment boundaries under the pointer.
void SelectSegmentRange(tTRACKVIEW* view, tTOOLSTATE* st)
{
    // These two state bits stay set for the whole gesture. LeftRelease clears them one by one
    // around its last selection call, while Cancel hands over to TrackView_EndSelectionDrag.
    view->state |= TVS_SELDRAG | TVS_EDGESELECT;
    // Read before the TVSEL_LOOP selection below, so the saved values are the loop range from
    // before the gesture.
    view->savedLoopStart = view->loopStart;
    view->savedLoopLength = view->loopLength;
    st->delta = 0;
    const uint32_t part = view->hitCode & 0xffff;
    tEVENT* e = st->hit.event;
    const int64_t t = st->pressTime;
    int64_t a, b;
    // The band and the fade-in handles count as the left side of the event. With start 1000 and a
    // fade-in of 200 the range is 1000 to 1200; with no fade-in it is the whole event.
    if (e && (part == HIT_LEFTEDGE || part == HIT_BAND || part == ((uint32_t)HITCLASS_FADE | FADE_IN)
              || part == ((uint32_t)HITCLASS_FADE | FADE_INGAIN))) {
        a = e->nStart;
        b = e->pFades->nFadeIn > 0 ? e->nStart + e->pFades->nFadeIn : e->nStart + e->nLength;
    } else if (e && (part == HIT_RIGHTEDGE || part == ((uint32_t)HITCLASS_FADE | FADE_OUT)
                     || part == ((uint32_t)HITCLASS_FADE | FADE_OUTGAIN))) {
        // Mirror of the left side: the range is measured back from the event's end, and the whole
        // event is taken when there is no fade-out.
        b = e->nStart + e->nLength;
        a = e->pFades->nFadeOut > 0 ? b - e->pFades->nFadeOut : e->nStart;
    } else if (e && (part == HIT_BODY || part == HIT_LOCKED)) {
        a = e->nStart;
        b = e->nStart + e->nLength;
    } else {
        // On free track space the range is the stretch between the two boundaries around the
        // press. With no track under the pointer it runs from 0 to the time extent.
        a = SegmentBoundary(view, st->hit.track, t, -1);
        b = SegmentBoundary(view, st->hit.track, t, 1);
    }
    // The range the double-click picked is the smallest the gesture can have: ExtendSegmentRange
    // joins these anchors into each new range, so dragging back shrinks the selection to them but
    // not below.
    st->rangeStartAnchor = std::min(a, b);
    st->rangeEndAnchor = std::max(a, b);
    SetSegmentSelection(view, a, b, TVSEL_LOOP);
    view->mouseMode = TAM_SEGRANGE;
}

void ExtendSegmentRange(tTRACKVIEW* view, tTOOLSTATE* st, int x, bool final)
{
    const int64_t t = TrackView_XToTime(view, x);
    // Away from the press the range grows to whole segments on both sides. With boundaries 0, 100,
    // 250 and 400, a press at 120 and the pointer at 300, d is -1, from is 100 and to is 400. With
    // the pointer at 50, d is 1, from is 250 and to is 0.
    const int d = t >= st->pressTime ? -1 : 1;
    const int64_t from = SegmentBoundary(view, st->hit.track, st->pressTime, d);
    const int64_t to = SegmentBoundary(view, st->hit.track, t, -d);
    const int64_t lo = std::min(std::min(from, to), st->rangeStartAnchor);
    const int64_t hi = std::max(std::max(from, to), st->rangeEndAnchor);
    // The first selection in SelectSegmentRange goes without TVSEL_NOHISTORY; the later steps of
    // the same gesture pass it.
    SetSegmentSelection(view, lo, hi, TVSEL_LOOP | TVSEL_NOHISTORY | (final ? TVSEL_JUMP : 0));
}

// ---- Ctrl+drag scrub: the pointer's distance from where the cursor was sets the play rate ----

struct tCTRLSCRUB {
    tNKWHEELSCROLL wheel;   // the origin icon and the scroll pointer
    // The rate last handed to the transport. ScrubSetRate compares against it, so a tick that
    // changes nothing costs nothing.
    double rate;
    int    lastX;
    // -1, 0 or 1, written by the positional mode: the way it last played, kept while the pointer
    // stands still.
    int    lastDirection;
    // True until the first tick is done; until then lastX holds no pointer position and must not
    // be read as motion.
    bool   first;
};
// One record serves every view, which fits a gesture that runs under the mouse capture. StartScrub
// resets it before use and EndScrub clears it again.
tCTRLSCRUB s_CtrlScrub;

void ScrubSetRate(tTRACKVIEW* view, double rate)
{
    // Mouse moves come far more often than the rate changes, and this keeps them from touching the
    // display and the transport each time.
    if (rate == s_CtrlScrub.rate)
        return;
    s_CtrlScrub.rate = rate;
    if (view->mainExt)
        view->mainExt->shuttleRate = rate;
    TrackList_SetRateDisplay(view, rate);
    // The first rate of a scrub starts the transport, even when that rate is 0. TVS_PLAYAUX is set
    // before the play call and stays until EndScrub clears it.
    if (!(view->state & TVS_PLAYING)) {
        view->state |= TVS_PLAYAUX;
        TrackView_TransportPlay(view, 0);
    }
    Transport_SetPlayRate(rate, 0);
}

void ScrubTick(tTRACKVIEW* view, int x, int y)
{
    tCTRLSCRUB& sc = s_CtrlScrub;
    const POINT pt = {x, y};
    double rate = 0.0;
    if (!g_Prefs.positionalTimelineScrub) {
        NkWheel_AutoScrollSetCursor(&sc.wheel);
        RECT origin;
        NkWheel_AutoScrollOriginRect(&sc.wheel, &origin);
        // Within the width of the origin icon the rate stays 0, so the pointer has a resting
        // place. Only the horizontal distance counts.
        if (x < origin.left || x >= origin.right) {
            // Each pixel from the origin is worth 15 slider units: 40 pixels to the right give
            // 600. The limit of 1536 is reached at 103 pixels, and going further changes nothing.
            const int d = std::clamp<int>((x - (int)sc.wheel.origin.x) * 15, -1536, 1536);
            rate = TrackList_SliderToRate(d);
        }
    } else {
        // Toward the play position in the direction of motion plays that way at normal speed.
        const int motion = sc.first ? 0 : (x > sc.lastX) - (x < sc.lastX);
        const int playX = TrackView_TimeToX(view, TrackView_GetCursorOrPlayPosition(view));
        const int side = (x > playX) - (x < playX);
        int direction = 0;
        // A pointer right of the play position and moving right plays forward; one still right of
        // it but moving left stops. Without motion the last direction holds only while the pointer
        // stays on that side, so play stops once the position has caught up with it.
        if (motion != 0)
            direction = motion == side ? side : 0;
        else
            direction = side == sc.lastDirection ? side : 0;
        sc.lastDirection = direction;
        SetCursor(NkGetUICursor(direction < 0 ? 42 : direction > 0 ? 40 : 48));
        rate = direction;
    }
    (void)pt;
    sc.first = false;
    // Stored only after the motion was worked out, since the next tick compares with it.
    sc.lastX = x;
    ScrubSetRate(view, rate);
}

void StartScrub(tTRACKVIEW* view, int y)
{
    tCTRLSCRUB& sc = s_CtrlScrub;
    sc = tCTRLSCRUB{};
    sc.rate = 1e9;   // any first rate is a change
    sc.first = true;
    // The scrub is centred on the timeline cursor, not on the point that was pressed. The pointer
    // is moved there below, so its distance starts at zero.
    const int x = TrackView_TimeToX(view, view->cursor);
    if (view->hwnd) {
        POINT screen = {x, y};
        ClientToScreen(view->hwnd, &screen);
        SetCursorPos(screen.x, screen.y);
        // Set only when there is a window; EndScrub tests this handle to know whether the wheel
        // helper needs shutting down.
        sc.wheel.hwnd = view->hwnd;
        sc.wheel.instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(view->hwnd, GWLP_HINSTANCE));
    }
    sc.wheel.origin = {x, y};
    sc.wheel.enabled = 0x1;
    for (int32_t& r : sc.wheel.rates)
        r = 9191;
    // If the helper cannot start, the origin icon is left out but the scrub goes on.
    if (view->hwnd && NkWheel_AutoScrollInit(&sc.wheel)) {
        NkWheel_AutoScrollOriginIcon(&sc.wheel, 1);
        NkWheel_AutoScrollSetCursor(&sc.wheel);
    }
    // The first tick runs at once, so the transport is started by the press itself and does not
    // wait for a move.
    ScrubTick(view, x, y);
}

void EndScrub(tTRACKVIEW* view)
{
    // The transport is stopped before the shuttle rate is set below, because that rate depends on
    // whether TVS_PLAYING is still on after the stop: the play rate if so, otherwise 0.
    if (view->state & TVS_PLAYING)
        TrackView_StopTransport(view, 1);
    view->state &= ~TVS_PLAYAUX;
    if (view->mainExt) {
        view->mainExt->shuttleRate = (view->state & TVS_PLAYING) ? view->mainExt->playRate : 0.0;
        TrackList_SetRateDisplay(view, view->mainExt->shuttleRate);
    }
    if (s_CtrlScrub.wheel.hwnd) {
        NkWheel_AutoScrollOriginIcon(&s_CtrlScrub.wheel, 2);
        NkWheel_AutoScrollTerminate(&s_CtrlScrub.wheel);
    }
    s_CtrlScrub = tCTRLSCRUB{};
}

LRESULT LeftPress(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    // Click may have set this timer to read the hit again after the double-click time. A new press
    // overtakes it.
    if (view->hwnd)
        KillTimer(view->hwnd, TVTIMER_HOVER);
    // A gesture already under way, such as a right-button drag, is not disturbed by a second
    // button.
    if (view->mouseMode != 0)
        return 0;
    TrackView_StopFollowingPlayback(view);
    TrackView_SelectTrimEdge(view, 0);
    st->doubleClick = msg == WM_LBUTTONDBLCLK;
    st->quickSecond = false;
    const DWORD now = (DWORD)GetMessageTime();
    if (st->doubleClick) {
        st->lastClickTime = now;
        st->lastClick = {x, y};
    } else if (st->lastClickTime && now - st->lastClickTime <= GetDoubleClickTime()
               && abs(x - st->lastClick.x) <= GetSystemMetrics(SM_CXDOUBLECLK)
               && abs(y - st->lastClick.y) <= GetSystemMetrics(SM_CYDOUBLECLK)) {
        st->quickSecond = true;
        st->lastClickTime = 0;
    }
    st->pressTime = TrackView_XToTime(view, x);
    st->pressY = y;
    st->press = st->last = {x, y};
    st->delta = 0;
    const bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
    const uint32_t part = view->hitCode & 0xffff;
    // Tested before the parts below, so Ctrl near the cursor scrubs even where an event lies under
    // the pointer. The mode is set before StartScrub runs.
    if ((view->viewFlags & TVF_NEARCURSOR) && ctrl && !shift && BusModel_CanEditRouting(view->project)) {
        view->mouseMode = TAM_SCRUB;
        StartScrub(view, y);
        Capture(view);
        return 0;
    }
    // Ctrl+Shift treats the whole area as empty, so time can be selected starting on top of an
    // event.
    if (part == HIT_NOTRACK || part == HIT_TRACK || part == HIT_SELSTART || part == HIT_SELEND
        || (ctrl && shift)) {
        if (st->quickSecond || (st->doubleClick && ctrl)) {
            TrackView_SetSelection(view, 0, ProjectLength(view));
            view->mouseMode = TAM_NOTHING;
        } else if (st->doubleClick && st->hit.track) {
            SelectSegmentRange(view, st);
        } else if (st->doubleClick) {
            TrackView_DragStartSelection(view, keys, x, y, view->hitCode, true);
        } else {
            // Not decided yet: Move turns it into a selection or cursor drag once the pointer has
            // gone far enough, and otherwise the release makes it a click.
            view->mouseMode = TAM_SELPENDING;
        }
        Capture(view);
        return 0;
    }
    // Shift with Ctrl was handled above, so this is Shift alone: events are selected from the
    // press on, and Move keeps the range up to date.
    if (shift) {
        view->mouseMode = TAM_RANGE;
        TrackView_SelectEventRange(view, st->hit.trackIndex, st->pressTime);
    } else {
        view->mouseMode = TAM_NOTHING;
        if (st->hit.track && st->doubleClick) {
            SelectSegmentRange(view, st);
        } else if (st->hit.event) {
            // An unselected event is selected at the press, so a drag carries it. One of several
            // selected events is left as it is until the release, where Click narrows the
            // selection if no drag came. With Ctrl the change is left to Click or StartDrag.
            if (!ctrl && !(st->hit.event->dwFlags & EVF_SELECTED))
                TrackView_SelectHitEvent(view, &st->hit, st->pressTime);
            view->mouseMode = TAM_PRESSED;
        }
    }
    (void)pane;
    Capture(view);
    return 0;
}

// The pointer left the press point in mode 1: what the drag becomes.
void StartDrag(tTRACKVIEW* view, WPARAM keys, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    const bool ctrl = (keys & MK_CONTROL) != 0, alt = AltDown();
    const uint32_t part = view->hitCode & 0xffff;
    tEVENT* e = st->hit.event;
    // Every path that cannot start a drag leaves this mode behind. Further moves then do nothing,
    // and a left release still counts as a click unless the press was a double-click.
    view->mouseMode = TAM_NOTHING;
    if (!e)
        return;
    const bool groups = !g_Prefs.defeatGroupTimelock;
    // A right-button drag moves only ghosts. What becomes of them is chosen from the menu that
    // RightRelease opens.
    if ((keys & MK_RBUTTON) && !(keys & MK_LBUTTON)) {
        st->copy = false;
        if (EventMove_BeginGhost(view, SelectedEvents(view), groups)) {
            st->rightDrag = true;
            view->mouseMode = TAM_MOVING;
        }
        return;
    }
    int type = 0;
    // The keys pick the edge drag: none trims, Alt trims with the offset, Ctrl stretches, and
    // Ctrl+Alt rolls the edge shared with the neighbour.
    if (part == HIT_LEFTEDGE) {
        type = !ctrl ? (alt ? EVDRAG_OFFSETTRIMSTART : EVDRAG_TRIMSTART) : (alt ? EVDRAG_ROLL : EVDRAG_STRETCHSTART);
        TrackView_SelectHitEvent(view, &st->hit, -1);
    } else if (part == HIT_RIGHTEDGE) {
        type = !ctrl ? (alt ? EVDRAG_OFFSETTRIMEND : EVDRAG_TRIMEND) : (alt ? EVDRAG_ROLL : EVDRAG_STRETCHEND);
        TrackView_SelectHitEvent(view, &st->hit, -2);
        // TrackView_BeginEventDrag works on the hit event, so a roll from the right edge moves the
        // hit on to the following event. Pressing the right edge of A with B after it starts the
        // roll on B. Without a follower, or with a locked one, it becomes a plain trim of A's end.
        if (type == EVDRAG_ROLL) {
            tEVENT* next = Event_FindSuccessor(e);
            if (!next || (next->dwFlags & EVF_LOCK)) {
                type = EVDRAG_TRIMEND;
            } else {
                st->hit.event = next;
                st->hit.eventIndex = Track_IndexOfEvent(view->project, next);
            }
        }
    } else if (part == HIT_BODY || (part == HIT_LOCKED && ctrl)) {
        if (alt) {
            TrackView_SelectHitEvent(view, &st->hit, st->pressTime);
            if (ctrl) {
                int sideA = 0, sideB = 0;
                // Over a crossfade Ctrl+Alt trims the side the pointer is on, or rolls when it is
                // on neither. Away from a crossfade it slides the event.
                if (TrackArea_CrossfadeAtPointer(view, &sideA, &sideB))
                    type = sideB ? EVDRAG_TRIMEND : (sideA ? EVDRAG_TRIMSTART : EVDRAG_ROLL);
                else
                    type = EVDRAG_SLIDE;
            } else {
                type = EVDRAG_OFFSET;
            }
        } else if (ctrl) {
            // The toggle runs only on an unselected event, so here it can add to the selection but
            // not take away from it.
            if (!(e->dwFlags & EVF_SELECTED))
                TrackView_ToggleEventSelection(view, st->hit.trackIndex, st->hit.eventIndex);
            st->copy = true;
            if (EventMove_BeginGhost(view, SelectedEvents(view), 0)) {
                st->copy = true;
                view->mouseMode = TAM_MOVING;
            }
            return;
        } else {
            SelectOnlyIfUnselected(view, st, st->pressTime);
            if (EventMove_Begin(view, SelectedEvents(view))) {
                // Recorded before the first step, while e->nStart is still the place the move
                // starts from. The moved events are then added from st->moving.
                Ripple_Record(view->project, e->pTrack, e->nStart, e->nStart, 0, 1, 0, 1);
                for (const tMOVEITEM& m : st->moving)
                    Ripple_AddEvent(view->project, m.event);
                view->mouseMode = TAM_MOVING;
            }
            return;
        }
    } else if (part == HIT_BAND || part == HIT_CUT) {
        TrackView_SelectHitEvent(view, &st->hit, st->pressTime);
        type = EVDRAG_ROLL;
    }
    // A type of 0 means the pressed part has no drag. The mode is set only when the drag really
    // began, since Move and the release decide by it what to step and end.
    if (type && TrackView_BeginEventDrag(view, type, groups))
        view->mouseMode = type;
    (void)x;
    (void)y;
}

LRESULT Move(tTRACKVIEW* view, tTVPANE* pane, WPARAM keys, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    // Moves without the capture are plain hovering, or belong to a gesture that has lost it.
    if (!Captured(view))
        return 0;
    switch (view->mouseMode) {
    case TAM_PRESSED: {
        // The right button needs twice the distance, so a slightly shaky right-click still opens
        // the menu. With a threshold of 4 a left drag starts at 5 pixels and a right drag at 9.
        const int threshold = view->dragThresholdX * ((keys & MK_RBUTTON) ? 2 : 1);
        if (abs(x - st->press.x) <= threshold && abs(y - st->press.y) <= threshold)
            return 0;
        StartDrag(view, keys, x, y);
        // The move that crossed the threshold is applied right away, so the events do not lag
        // until the next one.
        if (view->mouseMode == TAM_MOVING || IsDragMode(view->mouseMode))
            TrackAreaDragStep(view, keys, x, y);
        return 0;
    }
    case TAM_RANGE:
        TrackView_SelectEventRange(view, TrackView_TrackAtY(view, y), TrackView_XToTime(view, x));
        return 0;
    case TAM_SELPENDING:
        if (abs(x - st->press.x) <= 2 * view->dragThresholdX)
            return 0;
        // The selection starts at the press point, not where the threshold was crossed. That call
        // picks the mode, and the present pointer position is then applied as its first step.
        TrackView_DragStartSelection(view, keys, st->press.x, st->press.y, view->hitCode, false);
        if (view->mouseMode == TAM_SELDRAG)
            TrackView_DragSelection(view, pane, keys, x, y);
        else if (view->mouseMode == TAM_CURSORDRAG)
            TrackView_ClickSetCursor(view, pane, keys, x, y);
        return 0;
    case TAM_SELDRAG:
        // A purely vertical move does not change the time range, so it is skipped.
        if (x != st->last.x)
            TrackView_DragSelection(view, pane, keys, x, y);
        st->last = {x, y};
        return 0;
    case TAM_CURSORDRAG:
        TrackView_ClickSetCursor(view, pane, keys, x, y);
        return 0;
    case TAM_SCRUB:
        ScrubTick(view, x, y);
        return 0;
    case TAM_SEGRANGE:
        if (x != st->last.x) {
            ExtendSegmentRange(view, st, x, false);
            RECT inset = {-5, 8192, -5, 8192};
            TrackView_StartAutoScroll(view, x, y, &view->panes[TVP_TRACKAREA]->rect, &inset, 0x9);
        }
        st->last = {x, y};
        return 0;
    default:
        if (view->mouseMode == TAM_MOVING || IsDragMode(view->mouseMode))
            TrackAreaDragStep(view, keys, x, y);
        return 0;
    }
}

void EndGesture(tTRACKVIEW* view)
{
    ReleaseIfCaptured(view);
    view->mouseMode = 0;
    TrackView_MarkChanged(view);
}

LRESULT LeftRelease(tTRACKVIEW* view, tTVPANE* pane, WPARAM keys, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    const int mode = view->mouseMode;
    switch (mode) {
    case TAM_PRESSED:
    case TAM_SELPENDING:
    case TAM_NOTHING:
        // A press that never became a drag acts as a click here. TAM_NOTHING after a double-click
        // is left out, as the press has done its work.
        if (mode != TAM_NOTHING || !st->doubleClick)
            Click(view, st, keys, x, y);
        // Remembered for LeftPress to detect a quick next press. For a double-click the press has
        // already stored its own time and place.
        if (!st->doubleClick)
            st->lastClickTime = (DWORD)GetMessageTime(), st->lastClick = {x, y};
        break;
    case TAM_RANGE:
        TrackView_SelectEventRange(view, TrackView_TrackAtY(view, y), TrackView_XToTime(view, x));
        break;
    case TAM_MOVING:
        // Moved events get a last step at the release point. Ghosts do not: they end where the
        // last step put them.
        if (!st->ghost)
            DragStepAt(view, x, y, (keys & MK_SHIFT) != 0);
        EventMove_End(view, 0);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        break;
    case TAM_SELDRAG:
        TrackView_EndSelectionDrag(view, pane, x, y, 0);
        break;
    case TAM_CURSORDRAG:
        TrackView_DragAbort(view);
        break;
    case TAM_SCRUB:
        EndScrub(view);
        break;
    case TAM_SEGRANGE: {
        int64_t start, length;
        // The range on screen is read back and set once more with TVSEL_JUMP. TVS_SELDRAG is
        // cleared first, while TVS_EDGESELECT stays on until that call is done.
        TrackView_GetSelectionRange(view, &start, &length);
        view->state &= ~TVS_SELDRAG;
        SetSegmentSelection(view, start, start + length, TVSEL_LOOP | TVSEL_NOHISTORY | TVSEL_JUMP);
        view->state &= ~TVS_EDGESELECT;
        break;
    }
    default:
        if (IsDragMode(mode)) {
            // The release point may be newer than the last move, so it is stepped once more. Any
            // auto-scroll this starts is stopped after the switch.
            TrackAreaDragStep(view, keys, x, y);
            // TrackView_EndEventDrag reads the drag type from view->mouseMode, so it must run
            // before EndGesture sets the mode to 0.
            TrackView_EndEventDrag(view, 0);
            TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        }
        break;
    }
    TrackView_StopAutoScroll(view);
    EndGesture(view);
    return 0;
}

// ---- Buttons on events ----

uint32_t PressedFlagOf(uint32_t part)
{
    switch (part) {
    case HIT_FXBUTTON: return TVED_FXPRESSED;
    case HIT_PANBUTTON: return TVED_PANPRESSED;
    case HIT_GENBUTTON: return TVED_GENPRESSED;
    case HIT_INBUTTON: return TVED_INPRESSED;
    case HIT_OUTBUTTON: return TVED_OUTPRESSED;
    // 0 means the part is no button; ShowButtonPressed then does nothing.
    default: return 0u;
    }
}

// Shows the held button pushed in or out and repaints its square.
void ShowButtonPressed(tTRACKVIEW* view, tTOOLSTATE* st, bool pressed)
{
    tTVEVENTDISPLAY* d = st->buttonEvent ? Event_GetViewDisplay(st->buttonEvent) : nullptr;
    const uint32_t flag = PressedFlagOf(st->heldButton);
    if (!d || !flag)
        return;
    const uint32_t was = d->flags;
    d->flags = pressed ? d->flags | flag : d->flags & ~flag;
    // Repaints only on a real change, so the many calls during a gesture do not cause flicker.
    if (d->flags != was && view->hwnd)
        InvalidateRect(view->hwnd, &st->buttonRect, FALSE);
}

// The view shows the held button hot until it is let go; its square is repainted either way.
void HoldButton(tTRACKVIEW* view, tTOOLSTATE* st, bool held)
{
    view->heldButtonEvent = held ? st->buttonEvent : nullptr;
    view->heldButtonPart = held ? st->heldButton : 0u;
    if (view->hwnd)
        InvalidateRect(view->hwnd, &st->buttonRect, FALSE);
}

// What a button does once released over it; the button shows pushed in while it runs.
void ActOnButton(tTRACKVIEW* view, tTOOLSTATE* st, bool alt)
{
    tEVENT* e = st->buttonEvent;
    // The event is looked up in the project again, and a button whose event is no longer found
    // there does nothing.
    if (!e || !view->project || Track_IndexOfEvent(view->project, e) < 0)
        return;
    // A copy is mapped to screen coordinates for the windows opened below; st->buttonRect stays in
    // client coordinates for repainting.
    RECT from = st->buttonRect;
    if (view->hwnd)
        MapWindowPoints(view->hwnd, nullptr, reinterpret_cast<POINT*>(&from), 2);
    ShowButtonPressed(view, st, true);
    // Invalidating only queues a paint. Painting now shows the button pushed in before the call
    // below takes over.
    if (view->hwnd)
        UpdateWindow(view->hwnd);
    // With Alt the button opens the effects of the event's media instead of the event's own.
    const tVIDEOFXHOOKS& fx = VideoFx_GetHooks();
    // Tested before the event's type, so Alt works for audio and video events alike.
    if (st->heldButton == HIT_FXBUTTON && alt) {
        TrackView_OpenMediaFx(view, e, &from);
    } else if (st->heldButton == HIT_FXBUTTON && e->nType == TRACKTYPE_VIDEO) {
        if (fx.pfnWndOpen)
            fx.pfnWndOpen(VFXCHAIN_EVENT, e, &from);
    } else if (st->heldButton == HIT_PANBUTTON && e->nType == TRACKTYPE_VIDEO) {
        tKEYFRAMESOURCE source = {};
        source.kind = KFSOURCE_EVENT;
        source.owner = e;
        source.index = -1;
        PanCropWnd_Show(&source, &from);
    } else if ((st->heldButton == HIT_INBUTTON || st->heldButton == HIT_OUTBUTTON) && e->nType == TRACKTYPE_VIDEO) {
        // A transition's properties: the chain of the event's start or end transition.
        if (fx.pfnWndOpen)
            fx.pfnWndOpen(st->heldButton == HIT_INBUTTON ? VFXCHAIN_FADEIN : VFXCHAIN_FADEOUT, e, &from);
    } else if (st->heldButton == HIT_GENBUTTON) {
        (void)Media_ShowMediaFx(e, &from);
    }
    ShowButtonPressed(view, st, false);
    TrackView_MarkChanged(view);
}

void EndButton(tTRACKVIEW* view, tTOOLSTATE* st)
{
    // The repaint calls need heldButton and buttonEvent, so they come before those are cleared.
    ShowButtonPressed(view, st, false);
    HoldButton(view, st, false);
    st->pressedButton = st->heldButton = 0;
    st->buttonEvent = nullptr;
    // Set before the capture is let go: ReleaseCapture sends WM_CAPTURECHANGED at once, and a
    // handler that still saw TAM_BUTTON would end the button a second time.
    view->mouseMode = 0;
    ReleaseIfCaptured(view);
}

void Cancel(tTRACKVIEW* view)
{
    if (view->mouseMode == TAM_BUTTON) {
        EndButton(view, Tools_Of(view));
        return;
    }
    TrackView_StopAutoScroll(view);
    TrackView_SelectTrimEdge(view, 0);
    // A running gesture is ended with its cancel flag while mouseMode still names it, because
    // TrackView_EndEventDrag reads the mode. The pending modes have changed nothing that needs
    // undoing, so dropping the capture and the mode is enough.
    const int mode = view->mouseMode;
    if (mode == TAM_MOVING)
        EventMove_End(view, 1);
    else if (IsDragMode(mode))
        TrackView_EndEventDrag(view, 1);
    else if (mode == TAM_SELDRAG || mode == TAM_SEGRANGE)
        TrackView_EndSelectionDrag(view, view->panes[TVP_TRACKAREA], 0, 0, 1);
    else if (mode == TAM_SCRUB)
        EndScrub(view);
    TrackView_FreeBackBuffer(view);
    view->state &= ~TVS_MOVING;
    ReleaseIfCaptured(view);
    view->mouseMode = 0;
    if (view->hwnd)
        UpdateWindow(view->hwnd);
}

LRESULT RightPress(tTRACKVIEW* view, UINT msg, WPARAM keys, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    if (view->mouseMode != 0 || (keys & MK_LBUTTON))
        return 0;
    TrackView_StopFollowingPlayback(view);
    TrackView_SelectTrimEdge(view, 0);
    st->doubleClick = msg == WM_RBUTTONDBLCLK;
    st->pressTime = TrackView_XToTime(view, x);
    st->pressY = y;
    st->press = st->last = {x, y};
    st->delta = 0;
    Capture(view);
    // The context menu or drag that follows then works on the event under the pointer, while a
    // selection that holds that event stays whole.
    SelectOnlyIfUnselected(view, st, st->pressTime);
    const uint32_t part = view->hitCode & 0xffff;
    if (part == HIT_NOTRACK || part == HIT_TRACK || part == HIT_SELSTART || part == HIT_SELEND) {
        if (!st->doubleClick)
            view->mouseMode = TAM_SELPENDING;
        else if (!(keys & MK_CONTROL))
            TrackView_DragStartSelection(view, keys, x, y, view->hitCode, true);
        else
            TrackView_SetSelection(view, 0, ProjectLength(view));   // Ctrl+double-click: all of it
    } else if (part == HIT_BODY) {
        // The body can become a ghost drag. A locked event goes to TAM_SELPENDING instead, so a
        // right-drag over it selects time. Other parts leave the mode at 0, and their release just
        // opens the context menu.
        view->mouseMode = TAM_PRESSED;
    } else if (part == HIT_LOCKED) {
        view->mouseMode = TAM_SELPENDING;
    }
    return 0;
}

LRESULT RightRelease(tTRACKVIEW* view, WPARAM keys, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    // While the left button is still down its gesture goes on, and the right release is ignored
    // unless st->ghostLocked is set.
    if ((keys & MK_LBUTTON) && !st->ghostLocked)
        return 0;
    const int mode = view->mouseMode;
    // The mode and the capture are given up before any menu opens, since a popup menu runs its own
    // message loop; the saved mode decides what the release does.
    view->mouseMode = 0;
    ReleaseIfCaptured(view);
    if (mode == TAM_MOVING && st->ghost && st->rightDrag) {
        // The right-drag menu at the release: move, copy or shuffle there. The gesture is over: no
        // edge scroll may move the ghosts while the menu is open.
        st->rightDrag = false;
        TrackView_StopAutoScroll(view);
        const RECT& area = view->panes[TVP_TRACKAREA]->rect;
        // A release above or below the track area still counts as its first or last pixel line, so
        // the row comes from within the area.
        const int row = TrackView_TrackAtY(view, std::clamp<int>(y, area.top, area.bottom - 1));
        const int64_t time = TrackView_XToTime(view, x);
        // Stays 0 when the menu could not be made or was dismissed. EventMove_EndGhostAs is called
        // even then, so the ghost gesture gets its end.
        UINT command = 0;
        if (HMENU menu = EventMove_CreateRightDragMenu(view, row, time)) {
            POINT screen = {x, y};
            if (view->hwnd)
                ClientToScreen(view->hwnd, &screen);
            command = (UINT)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, view->hwnd,
                                           nullptr);
            DestroyMenu(menu);
        }
        EventMove_EndGhostAs(view, command, row, time);
    } else if (mode == TAM_MOVING) {
        st->rightDrag = false;
        EventMove_End(view, 0);
    } else if (mode != TAM_SELDRAG && mode != TAM_CURSORDRAG) {
        TrackView_RouteContextMenu(view, x, y, view->hitCode, 1);
    }
    return 0;
}

} // namespace

LRESULT NormalTool_EventButtons(tTRACKVIEW* view, tTVPANE*, UINT msg, WPARAM, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    const POINT p = {x, y};
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (view->mouseMode != 0 || !st->hit.event)
            return 0;
        TrackView_StopFollowingPlayback(view);
        view->mouseMode = TAM_BUTTON;
        st->heldButton = st->pressedButton = view->hitCode & 0xffff;
        st->buttonEvent = st->hit.event;
        // Copied before TrackView_SetHotRect clears the hot rectangle in the next line. From here
        // on all hit tests and repaints of the button use this copy.
        st->buttonRect = view->hotRect;
        TrackView_SetHotRect(view, nullptr, 0, nullptr, nullptr);
        HoldButton(view, st, true);
        ShowButtonPressed(view, st, true);
        Capture(view);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (view->mouseMode != TAM_BUTTON)
            return 0;
        // Sliding off the held button shows it released and sliding back pushes it in again, so
        // the user can back out by letting go elsewhere.
        const uint32_t now = PtInRect(&st->buttonRect, p) ? st->heldButton : 0u;
        if (now != st->pressedButton) {
            st->pressedButton = now;
            ShowButtonPressed(view, st, now != 0);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (view->mouseMode != TAM_BUTTON) {
            view->mouseMode = 0;
            ReleaseIfCaptured(view);
            return 0;
        }
        const bool over = PtInRect(&st->buttonRect, p) != 0;
        ShowButtonPressed(view, st, false);
        // Cleared before the capture goes, or the WM_CAPTURECHANGED sent by ReleaseCapture could
        // run EndButton and wipe buttonEvent before ActOnButton uses it.
        view->mouseMode = 0;
        HoldButton(view, st, false);
        ReleaseIfCaptured(view);
        if (over)
            ActOnButton(view, st, AltDown());
        st->pressedButton = st->heldButton = 0;
        st->buttonEvent = nullptr;
        return 0;
    }
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        if (view->mouseMode == TAM_BUTTON)
            EndButton(view, st);
        return 0;
    default:
        return 0;
    }
}

// Entry for callers outside this file. It uses the view's present hit record and hit code, which
// must match the point passed in.
void NormalTool_Click(tTRACKVIEW* view, WPARAM keys, int x, int y)
{
    Click(view, Tools_Of(view), keys, x, y);
}

bool TrackView_BeginEventDrag(tTRACKVIEW* view, int type, int useGroups)
{
    tTOOLSTATE* st = Tools_Of(view);
    tEVENT* e = st->hit.event;
    // Locked and protected events cannot be trimmed, slid, rolled or stretched. On false st->drag
    // is untouched and the caller must not set a drag mode.
    if (!st->hit.track || !e || (e->dwFlags & (EVF_LOCK | EVF_PROTECTED)) || !view->project)
        return false;
    tEVENTDRAG& d = st->drag;
    // Cleared first, so nothing of an earlier drag stays in fields not set below.
    d = tEVENTDRAG{};
    d.hwndView = view->hwnd;
    d.event = e;
    d.eventIndex = st->hit.eventIndex;
    d.anchorTime = st->pressTime;
    d.flags = EVDRAGF_PREVIEW | EVDRAGF_CLEARPREVIEW | EVDRAGF_MARKDIRTY
              | (g_Prefs.quantizeToFrames ? (uint32_t)EVDRAGF_QUANTIZE : 0u);
    d.frameRate = view->timeFormat.dFrameRate;
    d.snapTolerance = view->gridSnapTolerance;
    d.snapStartFn = [](tTRACKVIEW* v, tEVENT* ev, int64_t t) { return TrackView_SnapTrimStart(v, ev, t); };
    d.snapEndFn = [](tTRACKVIEW* v, tEVENT* ev, int64_t t) { return TrackView_SnapTrimEnd(v, ev, t); };
    d.view = view;
    if (!EventDrag_Begin(view->project, &d, type, useGroups))
        return false;
    // The limits and the offset are results of EventDrag_Begin, so they are read only after it
    // succeeded.
    st->moveMin = d.minDelta;
    st->moveMax = d.maxDelta;
    st->pressOffset = d.anchorOffset;
    return true;
}

void TrackView_UpdateEventDrag(tTRACKVIEW* view, int type, int64_t delta, int shift)
{
    tTOOLSTATE* st = Tools_Of(view);
    // Refreshed on each step, so a tolerance that changes during the drag takes effect. The delta
    // kept in st is the one EventDrag_Update returns, which need not be the one asked for.
    st->drag.snapTolerance = view->gridSnapTolerance;
    st->delta = EventDrag_Update(view->project, &st->drag, type, delta, shift);
}

void TrackView_EndEventDrag(tTRACKVIEW* view, int cancel)
{
    tTOOLSTATE* st = Tools_Of(view);
    EventDrag_End(view->project, &st->drag, view->mouseMode, cancel);
    // A cancel restored the tracks from their images: the selection and the hit follow the new records.
    if (cancel)
        TrackView_RefreshEventSelection(view);
    TrackView_FreeBackBuffer(view);
}

LRESULT NormalTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTOOLSTATE* st = Tools_Of(view);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // A press reads what lies under it now: the hit record then names live events for the gesture.
    if (view->mouseMode == 0
        && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK)) {
        // Done only while idle: during a gesture the code keeps naming the part that was pressed,
        // wherever the pointer goes. The high half is kept as it was.
        view->hitCode = (view->hitCode & 0xffff0000u) | (TrackArea_HitTest(view, pane, x, y) & 0xffff);
        view->hitX = x;
        view->hitY = y;
    }
    // The checks below run in a fixed order, and the first owner takes the message: snap offset,
    // fades, keyframe rows, envelopes, event buttons, then the tool's own gestures. A helper with
    // an active gesture gets its messages whatever lies under the pointer.
    const uint32_t part = view->hitCode & 0xffff;
    // The snap-offset handle has its own press and drag.
    if (SnapOffset_IsActive()
        || (view->mouseMode == 0 && part == HIT_SNAPOFFSET && st->hit.event
            && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN)))
        return SnapOffset_Mouse(view->hwnd, st->hit.event, msg, wParam, lParam, view);
    // Fade handles have their own drag (a crossfade handle pressed is the overlapped edge's trim).
    const bool fadeGesture = view->mouseMode == 0 || view->mouseMode == TAM_PRESSED || view->mouseMode == TAM_MOVING
                             || view->mouseMode == TAM_FADEMENU;
    if ((part & HITCLASS_MASK) == HITCLASS_FADE && st->hit.event && fadeGesture && msg != WM_CONTEXTMENU
        && msg != TVQ_AUTOSCROLL) {
        if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && g_Prefs.autoCrossfade
            && (part & 0xff) == FADE_XFADE) {
            if (tEVENT* other = Event_FindOverlapAtStart(view, st->hit.event)) {
                // The hit moves to the other event and its right edge, so LeftPress and StartDrag
                // treat the press as an ordinary edge trim of it.
                st->hit.event = other;
                st->hit.eventIndex = Track_IndexOfEvent(view->project, other);
                view->hitCode = (view->hitCode & 0xffff0000u) | HIT_RIGHTEDGE;
            }
        }
        // Looks at the view's hit code, not at part, because the lines above may have just turned
        // the fade into an edge. In that case the press goes on to LeftPress.
        if ((view->hitCode & HITCLASS_MASK) == HITCLASS_FADE)
            return Fade_Mouse(view, msg, wParam, {x, y});
    }
    // The keyframe rows have their own press and drag.
    if (KeyframeRows_IsActive()
        || ((part & HITCLASS_MASK) == HITCLASS_KEYFRAMES && view->mouseMode == 0
            && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN
                || msg == WM_RBUTTONDBLCLK))) {
        // The rows may decline a message, which then goes on through the checks below.
        if (KeyframeRows_Mouse(view, st->hit.track, msg, wParam, {x, y}, part & 0xff))
            return 0;
    }
    // Envelope points go to the envelope lanes' own press, drag and menu.
    static bool s_InEnvelope;
    const uint32_t cls = part & HITCLASS_MASK;
    // The flag lets a call that comes back into this function from EnvelopeTool_Mouse pass this
    // branch and reach the normal handling, where it would otherwise recurse.
    if (!s_InEnvelope && msg != WM_CONTEXTMENU
        && (EnvelopeTool_OwnsGesture(view)
            || (view->mouseMode == 0 && (cls == HITCLASS_TRACKENV || cls == HITCLASS_EVENTENV)
                && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN)))) {
        s_InEnvelope = true;
        const LRESULT r = EnvelopeTool_Mouse(view, pane, msg, wParam, lParam);
        s_InEnvelope = false;
        return r;
    }
    // Other handle classes do nothing here while idle. Fades are excepted because part still holds
    // the fade code after a crossfade press was turned into an edge trim.
    if ((part & HITCLASS_MASK) != 0 && (part & HITCLASS_MASK) != HITCLASS_FADE && view->mouseMode == 0)
        return 0;
    // The buttons on events take their own press; in mode 3 everything until the release is theirs.
    const bool buttonPart = part == HIT_FXBUTTON || part == HIT_PANBUTTON || part == HIT_GENBUTTON
                            || part == HIT_INBUTTON || part == HIT_OUTBUTTON;
    if (view->mouseMode == TAM_BUTTON
        || (buttonPart && view->mouseMode == 0 && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK)))
        return NormalTool_EventButtons(view, pane, msg, wParam, x, y);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return LeftPress(view, pane, msg, wParam, x, y);
    case WM_MOUSEMOVE:
        return Move(view, pane, wParam, x, y);
    case WM_LBUTTONUP:
        // A release whose press did not start a gesture here is dropped. If the capture was lost
        // midway the mode is still set, and the release goes on to end the gesture.
        if (!Captured(view) && view->mouseMode == 0)
            return 0;
        return LeftRelease(view, pane, wParam, x, y);
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        return RightPress(view, msg, wParam, x, y);
    case WM_RBUTTONUP:
        return RightRelease(view, wParam, x, y);
    case WM_CANCELMODE:
        Cancel(view);
        return 0;
    case TVQ_AUTOSCROLL:
        // Auto-scroll repeats the gesture's step at the resting pointer while the view moves under
        // it. Without the capture the gesture is gone, so the scrolling stops too.
        if (!Captured(view)) {
            TrackView_StopAutoScroll(view);
            return 0;
        }
        if (view->mouseMode == TAM_RANGE) {
            TrackView_SelectEventRange(view, TrackView_TrackAtY(view, y), TrackView_XToTime(view, x));
        } else if (view->mouseMode == TAM_MOVING || (IsDragMode(view->mouseMode) && view->mouseMode != EVDRAG_OFFSET)) {
            // These steps pass shift as true whatever the key does, unlike the steps from mouse
            // moves.
            DragStepAt(view, x, y, true);
        } else if (view->mouseMode == TAM_SELDRAG) {
            const RECT& area = view->panes[TVP_TRACKAREA]->rect;
            // Held inside the area, so the selection follows the visible edge while the pointer is
            // beyond it.
            TrackView_DragSelectTo(view, std::clamp<int>(x, area.left, area.right - 1), y, 0);
        } else if (view->mouseMode == TAM_CURSORDRAG) {
            const RECT& area = view->panes[TVP_TRACKAREA]->rect;
            TrackView_ClickSetCursor(view, pane, wParam, std::clamp<int>(x, area.left, area.right - 1), y);
        } else if (view->mouseMode == TAM_SEGRANGE) {
            const RECT& area = view->panes[TVP_TRACKAREA]->rect;
            ExtendSegmentRange(view, st, std::clamp<int>(x, area.left, area.right - 1), false);
        } else if (view->mouseMode != EVDRAG_OFFSET) {
            TrackView_StopAutoScroll(view);
        }
        return 0;
    case WM_CONTEXTMENU:
        return TrackView_OpenContextMenu(view);
    default:
        return view->hwnd ? DefWindowProcW(view->hwnd, msg, wParam, lParam) : 0;
    }
}
