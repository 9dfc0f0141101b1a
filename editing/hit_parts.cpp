// What lies under the pointer in the track area (tracks, events, their edges, fade and gain handles,
// buttons, the time selection's edges), the cursor each part shows, and the overlap queries the
// tools ask.
#include "editing/tools.h"

#include <stdio.h>
#include <wchar.h>

#include <unordered_map>

#include "include/event.h"
#include "include/prefs.h"
#include "include/segment.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/track.h"
#include "nklist.h"
#include "nkvideofx.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "tracks/keyframe_rows.h"

namespace {

// Turns a pointer position in the track area into a part code, and the code into a cursor.
// TrackArea_HitTest clears the hit record, finds the row, tries keyframe rows and envelopes, then
// lets TrackArea_EventHitTest walk the track's segments, and lastly checks the time selection's
// edges. Results travel two ways: the returned code says which part was hit, and the tool state
// kept here for each view says which track and event. The cursor and crossfade queries read that
// state, so they need a hit test for the same pointer position before them.
std::unordered_map<tTRACKVIEW*, tTOOLSTATE*> s_States;

// Gives null for a view without a project and for an index outside the list, so callers can pass
// on a row number of -1.
tTRACK* TrackAtIndex(tTRACKVIEW* view, int index)
{
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    if (!tracks || index < 0 || index >= tracks->nCount)
        return nullptr;
    return static_cast<tTRACK**>(tracks->pItems)[index];
}

bool KeyDown(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

// Empty text leaves an earlier tip in place. Longer text is cut to 255 characters, and the zero is
// written by hand because wcsncpy adds none when it cuts.
void SetTip(tTRACKVIEW* view, const wchar_t* text)
{
    if (!text || !*text)
        return;
    wcsncpy(view->tipText, text, 255);
    view->tipText[255] = 0;
    view->state |= TVS_TIPWANTED | TVS_TIPTEXT;
}

} // namespace

// Creates the state on first use, so the result is never null. The map holds pointers, so a
// reference into a state stays good when other views are added, until Tools_Release deletes it.
tTOOLSTATE* Tools_Of(tTRACKVIEW* view)
{
    auto it = s_States.find(view);
    if (it != s_States.end())
        return it->second;
    tTOOLSTATE* s = new tTOOLSTATE();
    // An index of -1 with a null pointer means that nothing is hit.
    s->hit = {-1, nullptr, -1, nullptr};
    s->anchorTrack = -1;
    s->rangeTrack = -1000;
    s->ghostRow = -1;
    s_States[view] = s;
    return s;
}

// Deletes the view's state and does nothing for a view that has none. A later Tools_Of call for
// the same view would create a new state, so this belongs at the end of the view's life.
void Tools_Release(tTRACKVIEW* view)
{
    auto it = s_States.find(view);
    if (it == s_States.end())
        return;
    delete it->second;
    s_States.erase(it);
}

// The zone is 16 by 16 pixels and half open: with the centre at x 100, 92 to 107 hit and 108 does
// not. A button that isn't shown is never near.
bool TrackArea_PointNearButton(bool shown, POINT point, POINT centre)
{
    return shown && point.x >= centre.x - 8 && point.x < centre.x + 8 && point.y >= centre.y - 8
           && point.y < centre.y + 8;
}

// Gives the event's rectangle in view pixels. It returns false and leaves the rectangle untouched
// for an event without a track or on a row with no height.
bool TrackArea_EventRect(tTRACKVIEW* view, const tEVENT* event, RECT* rect)
{
    if (!event || !event->pTrack)
        return false;
    // The layout is brought up to date before the row is read; otherwise the rectangle could come
    // from rows that have since moved.
    TrackView_UpdateTrackLayout(view);
    const tTRACKROW* row = TrackView_GetTrackRow(view, event->pTrack->nListIndex);
    if (!row || row->bottom <= row->top)
        return false;
    rect->left = TrackView_TimeToX(view, event->nStart);
    rect->right = TrackView_TimeToXCeil(view, event->nStart + event->nLength);
    rect->top = row->top;
    rect->bottom = row->bottom;
    // With the layers apart, an event lies on its own layer: the one its segments give it.
    const tTRACK* track = event->pTrack;
    if (track->nType == TRACKTYPE_VIDEO && Track_IsLayersExpanded(track)) {
        const int count = Track_GetSegmentCount(track);
        int part = -1;
        // The walk starts at the segment under the event's start and leaves out the last one. If
        // no segment is found, part stays -1 and the event keeps the whole row.
        for (int i = Track_FindSegmentAt(track, event->nStart); i >= 0 && i < count - 1 && part < 0; ++i) {
            const tSEGMENT* s = Track_GetSegment(track, i);
            if (s->nStart >= event->nStart + event->nLength)
                break;
            // The two flags work separately: SEGLAYER_B puts the segment's pA on part 1,
            // SEGLAYER_A puts its pB there. Without its flag an event lies on part 0.
            if (s->pA == event)
                part = (s->dwLayer & SEGLAYER_B) ? 1 : 0;
            else if (s->pB == event)
                part = (s->dwLayer & SEGLAYER_A) ? 1 : 0;
        }
        if (part >= 0) {
            int offset = 0, height = 0;
            Track_GetRowPartExtent(track, row->bottom - row->top, part, &offset, &height);
            rect->top = row->top + offset;
            // The offset counts from the top of the row: a row from 100 to 220 with offset 70 and
            // height 50 gives 170 to 220.
            rect->bottom = row->top + offset + height;
        }
    }
    return true;
}

// Returns the event that shares the first segment near this event's start in which it is pA, or
// null when it is alone there.
tEVENT* Event_FindOverlapAtStart(tTRACKVIEW*, tEVENT* event)
{
    const tTRACK* track = event ? event->pTrack : nullptr;
    if (!track || Track_GetSegmentCount(track) < 2)
        return nullptr;
    const int32_t at = Track_FindSegmentAt(track, event->nStart);
    // At most three segments are looked at: from segment 5 these are 5, 6 and 7. When none was
    // found, at is -1 and segments 0 and 1 are tried.
    for (int32_t i = at < 0 ? 0 : at; i < at + 3 && i < Track_GetSegmentCount(track); ++i) {
        const tSEGMENT* s = Track_GetSegment(track, i);
        if (s && s->pA == event)
            return s->pB;
    }
    return nullptr;
}

// The reverse of Event_FindOverlapAtStart: it looks for a segment where this event is pB and
// returns the pA over it. This can happen anywhere along the event, so the search runs on until a
// segment starts beyond the event's end.
tEVENT* Event_FindOverlappedBy(tTRACKVIEW*, tEVENT* event)
{
    const tTRACK* track = event ? event->pTrack : nullptr;
    if (!track || Track_GetSegmentCount(track) < 2)
        return nullptr;
    const int32_t at = Track_FindSegmentAt(track, event->nStart);
    for (int32_t i = at < 0 ? 0 : at; i < Track_GetSegmentCount(track); ++i) {
        const tSEGMENT* s = Track_GetSegment(track, i);
        if (s && s->pB == event)
            return s->pA;
        if (s && s->nStart > event->nStart + event->nLength)
            break;
    }
    return nullptr;
}

// Only the presence of the interface matters. The reference that the query adds is released at
// once, and the pointer is afterwards just compared with null, not used.
bool Event_HasSurfaceMenu(IUnknown* generator)
{
    IUnknown* control = nullptr;
    if (!generator || FAILED(generator->QueryInterface(IID_INkMediaGenerator, reinterpret_cast<void**>(&control))))
        return false;
    if (control)
        control->Release();
    return control != nullptr;
}

// Returns whether two events overlap at the pointer. Both sides are 0 for an ordinary crossfade;
// when one event lies inside the other, they tell which end of it is fading. It relies on the hit
// event and hitX left by the last hit test.
bool TrackArea_CrossfadeAtPointer(tTRACKVIEW* view, int* sideA, int* sideB)
{
    if (sideA)
        *sideA = 0;
    if (sideB)
        *sideB = 0;
    tTOOLSTATE* s = Tools_Of(view);
    const tTRACK* track = s->hit.event ? s->hit.event->pTrack : nullptr;
    if (!track || Track_GetSegmentCount(track) < 2)
        return false;
    const tSEGMENT* seg = Track_GetSegment(track, Track_FindSegmentAt(track, TrackView_XToTime(view, view->hitX)));
    if (!seg || !seg->pB || !seg->pA)
        return false;
    const tEVENT* a = seg->pA;
    const tEVENT* b = seg->pB;
    // True when a lies wholly inside b, such as a from 40 to 60 in b from 0 to 100. Without the
    // fade-out flag side A is then 1 and side B 0; with it they swap.
    if (b->nStart < a->nStart && b->nStart + b->nLength > a->nStart + a->nLength) {
        const bool fadeOut = (seg->dwLayer & SEGLAYER_FADEOUT) != 0;
        if (sideA)
            *sideA = fadeOut ? 0 : 1;
        if (sideB)
            *sideB = fadeOut ? 1 : 0;
    }
    return true;
}

namespace {

// The band between video layers over a transition: the transition itself, or the edge of a nested
// event; its ends are the crossfade's handles.
uint32_t BandHitTest(tTRACKVIEW* view, const tTRACK* track, const tSEGMENT* seg, int64_t nextStart, int64_t time,
                     int64_t T, int x, int y, wchar_t* tip)
{
    const tEVENT* a = seg->pA;
    const tEVENT* b = seg->pB;
    uint32_t part = HIT_BAND;
    // With no second event, or with a inside b, the band is no crossfade but one edge of the
    // event: the right one where it fades out, else the left one.
    if (!b || (a->nStart > b->nStart && b->nStart + b->nLength > a->nStart + a->nLength))
        part = (seg->dwLayer & SEGLAYER_FADEOUT) ? HIT_RIGHTEDGE : HIT_LEFTEDGE;
    POINT centre;
    int side = 0;
    // The button is tested before the handles, so it stays clickable on a band too short for
    // anything else.
    if (TrackView_TransitionButtonAt(view, track->nListIndex, seg, nextStart, &centre, &side)
        && TrackArea_PointNearButton(true, POINT{x, y}, centre)) {
        wcscpy(tip, L"Transition Properties...");
        // The highlighted square is 20 pixels wide, two more on each side than the zone that
        // reacts.
        view->hotRect = {centre.x - 10, centre.y - 10, centre.x + 10, centre.y + 10};
        return side ? HIT_OUTBUTTON : HIT_INBUTTON;
    }
    // The ends act as handles only from 20 pixels up. A shorter band gives one part over its whole
    // length, since two grab zones would leave little between them.
    if (nextStart - seg->nStart >= TrackView_PixelsToDuration(view, 20)) {
        // Takes the start of the band. With a band from pixel 100 to 200 and a reach of 4, pixel
        // 103 falls here, 197 in the branch for the end, and 150 keeps the part found above.
        if (time - seg->nStart <= T && time >= seg->nStart - T) {
            if (part == HIT_RIGHTEDGE)
                part = (uint32_t)HITCLASS_FADE | FADE_OUT;
            else if (part == HIT_BAND && g_Prefs.autoCrossfade)
                part = HIT_LEFTEDGE;
        } else if (nextStart - time <= T && time <= nextStart + T) {
            if (part == HIT_LEFTEDGE)
                part = (uint32_t)HITCLASS_FADE | FADE_IN;
            else if (part == HIT_BAND && g_Prefs.autoCrossfade)
                part = (uint32_t)HITCLASS_FADE | FADE_XFADE;
        }
    }
    return part;
}

} // namespace

// Finds the part of an event at this time and height, and leaves the event in the hit record. The
// early returns don't touch that record, so the caller must have cleared it, as TrackArea_HitTest
// does.
uint32_t TrackArea_EventHitTest(tTRACKVIEW* view, int x, int y, tTRACK* track, int64_t time)
{
    tTOOLSTATE* st = Tools_Of(view);
    // Segments are derived from the events, so pending changes are worked in before any segment
    // pointer is taken.
    if (Track_NeedsRebuild(track))
        Project_UpdateLength(view->project, 0, 0);
    const int count = Track_GetSegmentCount(track);
    if (count < 2)
        return HIT_TRACK;
    const int at = Track_FindSegmentAt(track, time);
    if (at < 0)
        return HIT_TRACK;
    const int64_t T = TrackView_PixelsToDuration(view, 4);
    const tTRACKROW* row = TrackView_GetTrackRow(view, track->nListIndex);
    // On a video row the part under the pointer picks the layer, or the band between them.
    const bool layers = track->nType == TRACKTYPE_VIDEO && Track_IsLayersExpanded(track);
    int rowPart = 0;
    if (track->nType == TRACKTYPE_VIDEO && row) {
        // The result is 0 or 1 for a layer, 2 for the band between them, and negative when the
        // point lies on none of these.
        rowPart = Track_RowPartAt(track, y - row->top, row->bottom - row->top, 0);
        if (rowPart < 0)
            return HIT_TRACK;
    }
    uint32_t part = HIT_TRACK;
    wchar_t tip[128] = {};
    // Segments around the pointer: the one under it first, then its neighbours alternately.
    for (int k = 0; k < 2 * count; ++k) {
        // For k from 0 to 4 this gives the offsets 0, -1, 1, -2 and 2. The segment under the
        // pointer is judged first, and the nearer neighbours before the farther ones.
        const int offset = (k + 1) / 2 * ((k & 1) ? -1 : 1);
        const int i = at + offset;
        if (i < 0 || i >= count) {
            // From k 9 on, that is from the fifth neighbour, the first one outside the track or
            // out of reach ends the search. Nearer ones are merely skipped, because the other side
            // may still count.
            if (k > 8)
                break;
            continue;
        }
        const tSEGMENT* seg = Track_GetSegment(track, i);
        const tSEGMENT* next = i + 1 < count ? Track_GetSegment(track, i + 1) : nullptr;
        // The last segment has no successor to end it, so it is taken to run to the sentinel time.
        const int64_t segEnd = next ? next->nStart : SEGMENT_SENTINEL;
        // A neighbour counts while it reaches within the 4 pixels of the pointer that grab an edge on
        // either side (counted in pixels: an end between two pixels gets the same zone as a start).
        if (offset != 0 && (TrackView_TimeToX(view, seg->nStart) > x + 4
                            || (next && TrackView_TimeToXCeil(view, segEnd) < x - 4))) {
            if (k > 8)
                break;
            continue;
        }
        if (layers && rowPart == 2) {
            if (seg->pA && seg->pB) {
                st->hit.event = seg->pA;
                part = BandHitTest(view, track, seg, next ? next->nStart : SEGMENT_SENTINEL, time, T, x, y, tip);
                break;
            }
            // The cut between two adjacent events: the later one, unless one lies inside the other.
            const tSEGMENT* prev = i > 0 ? Track_GetSegment(track, i - 1) : nullptr;
            // A cut is a boundary between two segments that each show a single, different event,
            // with no more than the grab distance between it and the pointer.
            if (seg->pA && prev && prev->pA && !prev->pB && prev->pA != seg->pA && seg->nStart > time - T
                && seg->nStart <= time + T) {
                tEVENT* later = seg->pA;
                tEVENT* earlier = prev->pA;
                st->hit.event = later;
                part = HIT_CUT;
                // Take an event from 40 to 60 inside one from 0 to 100. At 40 the inner one
                // starts, and this gives its left edge; at 60 the outer one returns, and the
                // branch below gives the inner one's right edge.
                if (later->nStart > earlier->nStart
                    && later->nStart + later->nLength < earlier->nStart + earlier->nLength) {
                    part = HIT_LEFTEDGE;
                } else if (earlier->nStart > later->nStart
                           && earlier->nStart + earlier->nLength < later->nStart + later->nLength) {
                    st->hit.event = earlier;
                    part = HIT_RIGHTEDGE;
                }
                break;
            }
            continue;
        }
        tEVENT* e = seg->pA;
        // With the layers apart, the other layer shows the segment's second (or third) event.
        if (layers && e && (rowPart == 1) != ((seg->dwLayer & SEGLAYER_B) != 0)) {
            // When both flags are equal, pA and pB share a layer and the other layer is empty
            // here. When they differ, the other layer shows pB, or pUnder if there is no pB.
            const bool apart = ((seg->dwLayer & SEGLAYER_B) != 0) != ((seg->dwLayer & SEGLAYER_A) != 0);
            e = apart ? (seg->pB ? seg->pB : seg->pUnder) : nullptr;
        }
        if (!e)
            continue;
        st->hit.event = e;
        part = HIT_BODY;
        // A locked or protected event offers no edges, handles or buttons, so the search ends
        // before these are tested.
        if (e->dwFlags & (EVF_LOCK | EVF_PROTECTED)) {
            part = HIT_LOCKED;
            break;
        }
        // A transition with effects shows as a strip across the middle of its layer.
        RECT strip;
        if (e == seg->pA && (!layers || !seg->pB) && TrackView_TransitionItemRect(view, track->nListIndex, seg, &strip)
            && y >= strip.top && y < strip.bottom) {
            part = BandHitTest(view, track, seg, next ? next->nStart : SEGMENT_SENTINEL, time, T, x, y, tip);
            break;
        }
        const int S = TrackView_TimeToX(view, e->nStart);
        const int R = TrackView_TimeToXCeil(view, e->nStart + e->nLength);
        const int width = R - S;
        // The snap mark is tested before the edges, so it can still be grabbed where it lies close
        // to one. Events under 12 pixels don't offer it.
        if (g_Prefs.showSnapMarks && width >= 12 && SnapOffset_HitTest(view, e, x, y)) {
            part = HIT_SNAPOFFSET;
            wchar_t tip[96];
            TrackView_SnapOffsetText(view, e->nSnapOffset, tip, 96);
            // This tip is set at once from its own buffer. The outer one stays empty, and SetTip
            // ignores empty text, so the call at the end doesn't overwrite it.
            SetTip(view, tip);
            break;
        }
        // The edges reach inwards by a third of the width, at most 4 pixels: a width of 14 gives
        // 4, a width of 8 gives 2. Below 5 pixels it becomes -1, which leaves the edges outside
        // the event only.
        int u = (R - S - 2) / 3;
        if (u > 4)
            u = 4;
        if (u < 1)
            u = -1;
        bool narrow = false;
        // The right edge is asked first and wins where both zones meet. For an event from 100 to
        // 200 it covers 196 to 204, and the left edge covers 96 to 104.
        if (R - u <= x && x <= R + 4)
            part = HIT_RIGHTEDGE;
        else if (S - 4 <= x && x <= S + u)
            part = HIT_LEFTEDGE;
        else if (u < 4)
            narrow = true;
        if (g_Prefs.showASRs && width >= 13) {
            const uint32_t f = Fade_HitTest(view, seg, e, x, y, time);
            if (f) {
                RECT body;
                const bool upper = !TrackArea_EventRect(view, e, &body) || y < (body.top + body.bottom) / 2;
                // On events from 13 to 35 pixels wide, fade handles other than the gain take only
                // the upper half. The lower half stays body, so a short event can still be picked
                // up.
                if (part == HIT_BODY && (f == FADE_GAIN || width >= 36 || upper)) {
                    part = f | HITCLASS_FADE;
                    Fade_PartText(tip, 128, e, f);
                } else if ((part == HIT_LEFTEDGE || part == HIT_RIGHTEDGE) && (f == FADE_INGAIN || f == FADE_OUTGAIN)) {
                    part = f | HITCLASS_FADE;
                    Fade_PartText(tip, 128, e, f);
                }
            }
        }
        if (part == HIT_BODY && track->nType == TRACKTYPE_VIDEO) {
            // The buttons are placed for the current layout before their centres are read from the
            // display record.
            TrackView_PlaceEventButtons(view, track->nListIndex, e);
            if (const tTVEVENTDISPLAY* d = Event_GetViewDisplay(e)) {
                const POINT p = {x, y};
                if (TrackArea_PointNearButton(d->flags & TVED_FXBUTTON, p, d->buttons[0])) {
                    part = HIT_FXBUTTON;
                    wcscpy(tip, L"Event FX...");
                } else if (TrackArea_PointNearButton(d->flags & TVED_PANBUTTON, p, d->buttons[1])) {
                    part = HIT_PANBUTTON;
                    wcscpy(tip, L"Event Pan/Crop...");
                } else if (TrackArea_PointNearButton(d->flags & TVED_GENBUTTON, p, d->buttons[2])) {
                    part = HIT_GENBUTTON;
                    wcscpy(tip, L"Generated Media...");
                }
                if (part != HIT_BODY) {
                    const POINT c = d->buttons[part == HIT_FXBUTTON ? 0 : part == HIT_PANBUTTON ? 1 : 2];
                    view->hotRect = {c.x - 10, c.y - 10, c.x + 10, c.y + 10};
                }
            }
        }
        // The body of a wide event is not final: the loop goes on, so that a neighbour's edge
        // within four pixels can still take the hit. A narrow event keeps its body, or its
        // neighbours' zones could cover it.
        if (part != HIT_BODY || narrow)
            break;
    }
    if (part == HIT_TRACK)
        st->hit.event = nullptr;
    // The index is looked up once at the end, because the event may have changed several times
    // during the loop.
    if (st->hit.event)
        st->hit.eventIndex = Track_IndexOfEvent(view->project, st->hit.event);
    SetTip(view, tip);
    return part;
}

// Returns the part code and refills the hit record. While a gesture runs, neither is recomputed,
// so the drag keeps its event even when the pointer leaves it.
uint32_t TrackArea_HitTest(tTRACKVIEW* view, tTVPANE*, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    // A running gesture keeps what it pressed on.
    if (view->mouseMode != 0)
        return view->hitCode & 0xffff;
    const int64_t time = TrackView_XToTime(view, x);
    const int rowIndex = TrackView_TrackAtY(view, y);
    st->hit = {-1, nullptr, -1, nullptr};
    // Cleared up front, so each early return below leaves the cursor line unmarked.
    // NormalTool_Cursor then shows no scrub cursor over edges, handles and buttons.
    view->viewFlags &= ~TVF_NEARCURSOR;
    tTRACK* track = TrackAtIndex(view, rowIndex);
    uint32_t part;
    bool onEvent = false;
    // A hidden track counts as no track and is not recorded in the hit.
    if (!track || (track->dwFlags & TRKF_HIDDEN)) {
        part = HIT_NOTRACK;
    } else {
        st->hit.track = track;
        st->hit.trackIndex = rowIndex;
        part = HIT_TRACK;
        // The keyframe rows below the events.
        if (const uint32_t lane = KeyframeRows_HitTest(view, track, x, y))
            return HITCLASS_KEYFRAMES | lane;
        // The points of the track's and its events' envelopes, where the lanes show them.
        if ((g_Prefs.showTrackEnvelopes || g_Prefs.showEventEnvelopes) && !(g_AppFlags & APPF_RECORDING))
            if (const uint32_t envelope = EnvelopeTool_HitCode(view, x, y))
                return envelope;
        // While recording, events are not tested and the whole row counts as bare track.
        if ((track->nType == TRACKTYPE_AUDIO || track->nType == TRACKTYPE_VIDEO) && !(g_AppFlags & APPF_RECORDING)) {
            part = TrackArea_EventHitTest(view, x, y, track, time);
            // Only the body, a locked event and the bare track go on to the selection test. An
            // edge, handle or button returns at once and so wins over a selection edge in the same
            // place.
            if (part == HIT_BODY || part == HIT_LOCKED)
                onEvent = true;
            else if (part != HIT_NOTRACK && part != HIT_TRACK)
                return part;
        }
    }
    // The time selection's edges; an empty selection's are either side of the cursor.
    const int64_t T = TrackView_PixelsToDuration(view, 4);
    // Just after a click the edges of an empty selection are not offered, so the second click of a
    // double-click reaches what lies below. A click time of 0 means there has been no click.
    const bool recentClick = GetMessageTime() - (LONG)st->lastClickTime < (LONG)GetDoubleClickTime()
                             && st->lastClickTime != 0;
    if (view->selectionLength != 0 || (g_Prefs.edgeGrabWithoutSelection && !recentClick)) {
        int64_t S, len;
        TrackView_GetSelectionRange(view, &S, &len);
        const int64_t E = S + len;
        // The zones reach inwards by a third of the selection, at most T. With T 40, a selection
        // from 100 to 190 gives 60 to 130 for the start and 160 to 230 for the end. An empty one
        // splits at the cursor: the start before it, the end from it on.
        int64_t third = (E - S) / 3;
        if (third > T)
            third = T;
        if (time >= S - T && time < S + third)
            part = HIT_SELSTART;
        else if (time >= E - third && time < E + T && time >= S + third)
            part = HIT_SELEND;
        // The event is dropped from the hit, so the tools act on the selection and not on the
        // event below it. The track stays recorded.
        if (part == HIT_SELSTART || part == HIT_SELEND) {
            st->hit.event = nullptr;
            st->hit.eventIndex = -1;
        }
    }
    // Over an event the cursor line counts only if the preference allows scrubbing there;
    // otherwise Ctrl keeps its meaning for the event.
    if (!onEvent || g_Prefs.allowCtrlDragScrubOverEvents) {
        if (time >= view->cursor - T && time < view->cursor + T)
            view->viewFlags |= TVF_NEARCURSOR;
    }
    return part;
}

// Expects the fade part alone, without its class bits; NormalTool_Cursor masks them off. An
// unlisted part gets the arrow.
int Fade_PartCursor(uint32_t part)
{
    switch (part) {
    case FADE_IN: case FADE_XFADE: case FADE_INGAIN:
        return CUR_FADEIN;
    case FADE_OUT: case FADE_OUTGAIN: case FADE_XFADEEARLIER:
        return CUR_FADEOUT;
    case 6: case 7: case FADE_GAIN:
        return CUR_GAIN;
    default:
        return CUR_ARROW;
    }
}

// Picks the cursor from the part code and the modifier keys held now, so pressing a key can change
// it without the pointer moving. Codes with a class are settled first, and the plain parts follow
// in the switch.
int NormalTool_Cursor(tTRACKVIEW* view, tTVPANE* pane, uint32_t hitCode)
{
    const uint32_t part = hitCode & 0xffff;
    const uint32_t cls = part & HITCLASS_MASK;
    if (cls == HITCLASS_FADE)
        return Fade_PartCursor(part & 0xff);
    if (cls == HITCLASS_KEYFRAMES)
        return KeyframeRows_Cursor(view, Tools_Of(view)->hit.track, part & 0xff);
    if (cls == HITCLASS_TRACKENV || cls == HITCLASS_EVENTENV)
        return CUR_MOVE;
    if (cls != 0)
        return CUR_ARROW;
    const bool ctrl = KeyDown(VK_CONTROL), alt = KeyDown(VK_MENU), shift = KeyDown(VK_SHIFT);
    int id = CUR_ARROW;
    switch (part) {
    case HIT_BODY:
        if (ctrl && alt) {
            int a, b;
            // Ctrl and Alt slide the event, or the crossfade if the pointer is over one. The two
            // sides are required as arguments but not used here.
            id = TrackArea_CrossfadeAtPointer(view, &a, &b) ? CUR_SLIDEXFADE : CUR_SLIDE;
        } else if (alt && !ctrl) {
            id = CUR_OFFSET;
        }
        break;
    case HIT_LEFTEDGE:
        // Ctrl stretches, Alt trims with the offset, both together roll, and neither gives a plain
        // trim. The right edge follows the same table.
        id = ctrl ? (alt ? CUR_ROLL : CUR_STRETCHLEFT) : (alt ? CUR_OFFSETTRIMLEFT : CUR_TRIMLEFT);
        break;
    case HIT_RIGHTEDGE:
        id = ctrl ? (alt ? CUR_ROLL : CUR_STRETCHRIGHT) : (alt ? CUR_OFFSETTRIMRIGHT : CUR_TRIMRIGHT);
        break;
    case HIT_SNAPOFFSET:
        id = CUR_SNAPOFFSET;
        break;
    case HIT_FXBUTTON: case HIT_INBUTTON: case HIT_OUTBUTTON: case HIT_PANBUTTON: case HIT_GENBUTTON:
        id = CUR_BUTTON;
        break;
    case HIT_SELSTART: case HIT_SELEND:
        id = CUR_SELEDGE;
        break;
    default:
        break;
    }
    // Comes last because it overrides what the switch chose. Alt is not asked, so near the cursor
    // line Ctrl with Alt also gives the scrub cursor instead of the slide cursor.
    if (ctrl && !shift && pane && pane->toolIndex == TVT_NORMAL && (view->viewFlags & TVF_NEARCURSOR)
        && BusModel_CanEditRouting(view->project))
        id = CUR_SCRUB;
    return id;
}

// Sorts a code into drop classes 1 to 4, or 0 for none. Listed codes are matched whole first, and
// only the others are judged by their lowest set bit.
int HitPart_DropClass(uint32_t code)
{
    switch (code) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4: case 5: case 6: case 7: case 9: case 14: case 15: case 768:
        return 3;
    default:
        break;
    }
    // The order matters: 10 has bits 2 and 8 set and gives 2, while 8 alone gives 4 and 16 gives
    // 0. The switch has to come first, as 5 would otherwise give 1, and 768, with none of these
    // bits, would give 0.
    if (code & 0x1)
        return 1;
    if (code & 0x2)
        return 2;
    if (code & 0x4)
        return 3;
    if (code & 0x8)
        return 4;
    return 0;
}
