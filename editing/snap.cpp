// Snapping and frame quantize.
#include "editing/snap.h"

#include <math.h>

#include <initializer_list>
#include <utility>

#include "event.h"
#include "nklist.h"
#include "include/envelope.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/segment.h"
#include "include/take.h"
#include "media/media.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/project.h"
#include "model/take.h"
#include "timeline/displaylist.h"
#include "model/segments.h"
#include "model/event.h"
#include "timeline/trackview.h"
#include "track.h"

namespace {

int64_t Tolerance(const tTRACKVIEW* view)
{
    return view->gridSnapTolerance;
}

// Both ends count: with t at 1000 and a tolerance of 100, candidates from 900 to 1100 are inside.
bool InWindow(const tTRACKVIEW* view, int64_t t, int64_t candidate)
{
    const int64_t tol = Tolerance(view);
    return candidate >= t - tol && candidate <= t + tol;
}

// Moves *t only on a hit. A miss leaves it alone, which lets callers chain tries with || and
// measure each candidate from the same original time.
bool Try(const tTRACKVIEW* view, int64_t* t, int64_t candidate)
{
    if (!InWindow(view, *t, candidate))
        return false;
    *t = candidate;
    return true;
}

// The cursor is no candidate while playback is shown and followed, unless it is negative.
bool CursorUsable(const tTRACKVIEW* view)
{
    const bool following = (view->state & TVS_PLAYING) && !(view->state & TVS_USERSCROLLED);
    return !following || view->cursor < 0;
}

// A cursor already at *t is reported as no hit, so the caller goes on to its next candidates.
bool SnapToCursor(const tTRACKVIEW* view, int64_t* t)
{
    if (!CursorUsable(view) || view->cursor == *t)
        return false;
    return Try(view, t, view->cursor);
}

// While playback is followed an empty selection is the cursor alone, which is no candidate then.
bool SnapToSelection(const tTRACKVIEW* view, int64_t* t)
{
    if (view->selectionLength == 0 && !CursorUsable(view))
        return false;
    // The cursor edge is tried first and wins even when the other edge is nearer: with tolerance
    // 10, cursor 100 and length 8, a time of 107 becomes 100, not 108.
    if (Try(view, t, view->cursor))
        return true;
    return view->selectionLength != 0 && Try(view, t, view->cursor + view->selectionLength);
}

bool SnapToCursorOrLoop(const tTRACKVIEW* view, int64_t* t, bool alsoByEnd)
{
    if (!CursorUsable(view))
        return false;
    if (Try(view, t, view->cursor))
        return true;
    // Here *t is the start of the loop, and the candidate puts its end on the cursor: cursor 500
    // and loop length 200 offer 300.
    return alsoByEnd && view->loopLength != 0 && Try(view, t, view->cursor - view->loopLength);
}

// The one candidate is the drag anchor less the grab offset, refused under the same playback rule
// as the cursor.
bool SnapToGrabStart(const tTRACKVIEW* view, int64_t* t)
{
    if (!CursorUsable(view))
        return false;
    return Try(view, t, view->dragState.dragAnchor - view->grabOffset);
}

// Loop-region candidates exist only while the loop is on, not tied to the selection, and no
// selection is present.
bool SnapToLoopRegion(const tTRACKVIEW* view, int64_t* t)
{
    if (g_Prefs.selectionMode == 2 || view->selectionLength != 0 || !(view->state & TVS_LOOP))
        return false;
    return Try(view, t, view->loopStart) || Try(view, t, view->loopStart + view->loopLength);
}

// The marker at or before *t wins over a later one that is nearer: with tolerance 10 and markers
// at 92 and 101, a time of 100 becomes 92.
bool SnapToMarkers(const tTRACKVIEW* view, int64_t* t)
{
    if (!g_Prefs.snapToMarkers)
        return false;
    // Stays false when *t is INT64_MAX, where *t + 1 would overflow; the backward candidate is
    // then ignored.
    bool found = false;
    // At or before, so that a marker exactly at the time is found first.
    const int64_t before = *t == INT64_MAX ? *t : TrackView_NextMarkerListTime(view, *t + 1, -1, &found);
    if (found && Try(view, t, before))
        return true;
    const int64_t after = TrackView_NextMarkerListTime(view, *t, 1, &found);
    return found && Try(view, t, after);
}

// The points of the envelope edited in the track row under the point.
bool SnapToEnvelopePoints(const tTRACKVIEW* view, const POINT* point, int64_t* t)
{
    if (!point || !view->project)
        return false;
    // TrackView_TrackAtY takes a non-const view, hence the cast. A negative index is treated as no
    // track, and the upper end is checked before the list is read.
    const int index = TrackView_TrackAtY(const_cast<tTRACKVIEW*>(view), point->y);
    tNKLIST* tracks = index >= 0 ? Project_GetTracks(view->project) : nullptr;
    if (!tracks || index >= tracks->nCount)
        return false;
    const tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[index];
    const tENVELOPESET* set = &track->envelopes;
    if (EnvelopeSet_GetCount(set) <= 0 || set->rcLane.bottom - set->rcLane.top == 2)
        return false;
    // The hot envelope is asked for only when there is no focus envelope. If the one chosen is
    // hidden the search ends; the other is not tried in its place.
    const tENVELOPE* e = EnvelopeSet_GetFocusEnvelope(set);
    if (!e)
        e = EnvelopeSet_GetHotEnvelope(set);
    if (!e || (e->dwFlags & (ENVF_HIDDEN | ENVF_NOTSHOWN)))
        return false;
    const tNKENVELOPE_PT* points = Envelope_Points(e);
    const int n = Envelope_GetCount(e);
    const int64_t tol = Tolerance(view);
    // The loop relies on ascending point times: the first point at or past the window's start
    // decides, hit or miss. So the earliest point in the window wins, not the nearest: with a set
    // offset of 1000, points at 50 and 90 and tolerance 40, a time of 1080 becomes 1050.
    for (int i = 0; points && i < n; ++i) {
        const int64_t at = set->nTimeOffset + points[i].nTime;
        if (at >= *t - tol)
            return at <= *t + tol && Try(view, t, at);
    }
    return false;
}

// The media time an event plays at a timeline time.
int64_t EventMediaTime(const tEVENT* event, int64_t time)
{
    // With a take, the distance from the event's start is shifted by the take's offset and then
    // scaled by the rate; a rate of zero or below counts as 1. Start 1000, offset 200 and rate 2
    // map time 1100 to (100 + 200) * 2 = 600.
    int64_t d = time - event->nStart;
    if (event->pActiveTake)
        d = (int64_t)((double)(d + event->pActiveTake->nOffset) * (event->dRate > 0 ? event->dRate : 1.0));
    const tMEDIASTREAM* stream = event->pActiveTake ? Take_GetStream(event->pActiveTake, event) : nullptr;
    if (stream) {
        const int64_t length = stream->tLength;
        // A looped event wraps into the stream: with a length of 500, 600 becomes 100. The %
        // operator keeps the sign, so -30 stays negative until the length is added, giving 470.
        if ((event->dwFlags & EVF_LOOP) && length > 0) {
            d %= length;
            if (d < 0)
                d += length;
        }
        // Without the loop flag, times are held at the stream's ends: 600 in a stream of 500
        // becomes 499, its last unit.
        if (d < 0)
            d = 0;
        if (length > 0 && d > length - 1)
            d = length - 1;
    }
    return d;
}

// Markers inside the event's media, found in media time and brought back by bisection.
bool SnapToMediaMarkers(const tTRACKVIEW* view, const tEVENT* event, int64_t* t)
{
    if (!g_Prefs.snapToMarkers || !g_Prefs.showMediaMarkers || !event || !event->pActiveTake)
        return false;
    // EventMediaTime applies the single rate dRate and reads no envelope, so an event with a
    // velocity envelope gets no media markers.
    if (EnvelopeSet_Find(Event_Envelopes(event), ENVKIND_VELOCITY))
        return false;
    tMEDIA* media = event->pActiveTake->pMedia;
    const tNKLIST* points = media ? Media_GetSnapPoints(media) : nullptr;
    if (!points || points->nCount <= 0)
        return false;
    const int64_t tol = Tolerance(view);
    int64_t a = EventMediaTime(event, *t - tol), b = EventMediaTime(event, *t + tol);
    const int64_t m = EventMediaTime(event, *t);
    // The swap gives the filter below an ascending range, while the flag keeps the original order
    // for the comparison in the bisection.
    const bool reversed = a > b;
    if (reversed)
        std::swap(a, b);
    const tMEDIASNAPPOINT* p = static_cast<const tMEDIASNAPPOINT*>(points->pItems);
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < points->nCount; ++i) {
        if (p[i].tTime < a || p[i].tTime > b)
            continue;
        const int64_t distance = p[i].tTime > m ? p[i].tTime - m : m - p[i].tTime;
        // The strict comparison keeps the earlier list entry when two lie equally far from the
        // media time of *t.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return false;
    // Bisects timeline times, as EventMediaTime has no inverse here. For an event at 0 with offset
    // 0 and rate 1, a marker at 105, *t at 100 and tolerance 10, the range 90..110 narrows to
    // 100..110, 100..105 and at last 104..105. That leaves mid at 104, and the check after the
    // loop moves it to 105.
    int64_t lo = *t - tol, hi = *t + tol, mid = *t;
    while (hi - lo > 1) {
        const int64_t at = EventMediaTime(event, mid);
        if (reversed ? at > p[best].tTime : at < p[best].tTime)
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
    // The search ends one unit short of a marker it meets exactly: the marker's own time is kept.
    if (EventMediaTime(event, hi) == p[best].tTime)
        mid = hi;
    // A time before the start of the timeline is refused and *t keeps its value.
    if (mid < 0)
        return false;
    *t = mid;
    return true;
}

bool SnapToGrid(const tTRACKVIEW* view, int64_t* t)
{
    if (!g_Prefs.snapToGrid || view->gridSpacing == 0)
        return false;
    // The nearest grid line must still lie within the tolerance, so a time in the middle of a wide
    // grid cell stays where it is.
    return Try(view, t, TrackView_GridNearest(view, *t));
}

// Offers the start, then a point one default transition inside the event. An edge placed there
// makes the two events overlap by that length: start 1000, length 500 and size 100 offer 1000 and
// 1100. An event no longer than the transition offers its start alone.
bool SnapToEventStart(const tTRACKVIEW* view, int64_t* t, const tEVENT* other)
{
    if (Try(view, t, other->nStart))
        return true;
    const int64_t size = g_Prefs.defaultTransitionSize;
    return other->nLength > size && Try(view, t, other->nStart + size);
}

// The mirror of SnapToEventStart: an event from 1000 to 1500 with a size of 100 offers 1500, then
// 1400.
bool SnapToEventEnd(const tTRACKVIEW* view, int64_t* t, const tEVENT* other)
{
    const int64_t end = other->nStart + other->nLength;
    if (Try(view, t, end))
        return true;
    const int64_t size = g_Prefs.defaultTransitionSize;
    return other->nLength > size && Try(view, t, end - size);
}

// A missing track or event list counts as empty, so loops bounded by this need no null test of
// their own.
int EventCount(const tTRACK* track)
{
    return track && track->pEvents ? track->pEvents->nCount : 0;
}

// Does no range check: i must lie between 0 and EventCount - 1.
const tEVENT* EventAt(const tTRACK* track, int i)
{
    return static_cast<tEVENT* const*>(track->pEvents->pItems)[i];
}

// Gives -1 for an event that has no track or is not in its track's list; callers then leave out
// the neighbouring events.
int IndexOfEvent(const tEVENT* event)
{
    const tTRACK* track = event->pTrack;
    const int n = EventCount(track);
    for (int i = 0; i < n; ++i)
        if (EventAt(track, i) == event)
            return i;
    return -1;
}

// A trimmed edge meets the next event's start, then its end.
bool SnapToSuccessor(const tTRACKVIEW* view, int64_t* t, const tTRACK* track, int index)
{
    if (index + 1 >= EventCount(track))
        return false;
    const tEVENT* after = EventAt(track, index + 1);
    return Try(view, t, after->nStart) || Try(view, t, after->nStart + after->nLength);
}

// The boundaries of the track's segment list: the last at or before t, else the next one; refined by
// its event's own edges, and a gap's boundary gives one unit before it.
bool SnapToTrackSegmentsAt(const tTRACKVIEW* view, int64_t* t, const tTRACK* track)
{
    const int n = Track_GetSegmentCount(track);
    if (n == 0)
        return false;
    const int at = Track_FindSegmentAt(track, *t);
    // The segment found for *t goes before the one after it, so it wins when both starts are in
    // the window, even if the second is nearer.
    for (int k = at; k <= at + 1; ++k) {
        const tSEGMENT* s = Track_GetSegment(track, k);
        if (!s || !InWindow(view, *t, s->nStart))
            continue;
        // Nothing has moved *t yet, so the event's edges are measured from the original time. A
        // gap starting at 500 gives 499 and one at 0 stays 0; an event from 200 to 300 met by its
        // end gives 299, its last unit.
        const tEVENT* e = s->pA;
        if (!e)
            *t = s->nStart > 0 ? s->nStart - 1 : 0;
        else if (InWindow(view, *t, e->nStart))
            *t = e->nStart;
        else if (InWindow(view, *t, e->nStart + e->nLength))
            *t = e->nStart + e->nLength - 1;
        else
            *t = s->nStart;
        return true;
    }
    return false;
}

// Works on the magnitude, so negative times round as the mirror of positive ones. There are 1e7
// time units to a second: at rate 25, 500000 is 1.25 frames, which rounds to 1 and comes back as
// 400000; -500000 gives -400000.
int64_t RoundFrames(int64_t t, double rate)
{
    const double magnitude = t < 0 ? -(double)t : (double)t;
    const double frames = trunc(magnitude * 1e-7 * rate + 0.5);
    const int64_t result = (int64_t)trunc(frames / rate * 1e7 + 0.5);
    return t < 0 ? -result : result;
}

} // namespace

bool TrackView_SnapToMediaMarkers(const tTRACKVIEW* view, const tEVENT* event, int64_t* t)
{
    return SnapToMediaMarkers(view, event, t);
}

int64_t TrackView_QuantizeToFrames(const tTRACKVIEW* view, int64_t t)
{
    const double rate = view->timeFormat.dFrameRate;
    // Written as !(rate > 0) so that a NaN rate is refused along with zero and negative ones; each
    // would spoil the division by rate.
    if (!g_Prefs.quantizeToFrames || !(rate > 0))
        return t;
    return RoundFrames(t, rate);
}

int64_t TrackView_QuantizeToFramesDown(const tTRACKVIEW* view, int64_t t)
{
    const double rate = view->timeFormat.dFrameRate;
    if (!g_Prefs.quantizeToFrames || !(rate > 0))
        return t;
    const double magnitude = t < 0 ? -(double)t : (double)t;
    const double frames = floor(rate * magnitude * 1e-7);
    const int64_t result = (int64_t)trunc(frames / rate * 1e7 + 0.5);
    return t < 0 ? -result : result;
}

// Needs markerTimes in ascending order. With times 10, 20, 20, 30 and t at 20, the search stops at
// index 3: forwards that is 30, and backwards the walk steps over both 20s to reach 10.
int64_t TrackView_NextMarkerListTime(const tTRACKVIEW* view, int64_t t, int direction, bool* found)
{
    const int64_t* times = view->markerTimes;
    int lo = 0, hi = times ? view->markerCount : 0;
    // First index whose time is after t.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (times[mid] <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    int index = lo;
    if (direction < 0) {
        // Last index strictly before t.
        while (index > 0 && times[index - 1] >= t)
            --index;
        index -= 1;
    }
    // The index is -1 or markerCount when no marker lies on that side. The caller then gets t
    // back, and found, which may be null, tells this apart from a real stop.
    const bool ok = times && index >= 0 && index < view->markerCount;
    if (found)
        *found = ok;
    return ok ? times[index] : t;
}

int64_t TrackView_NextMarkerTime(const tTRACKVIEW* view, int64_t t, int direction, bool* found)
{
    bool markerFound = false;
    int64_t best = TrackView_NextMarkerListTime(view, t, direction, &markerFound);
    bool any = markerFound;
    if (g_Prefs.selectionMode != 2 && (view->state & TVS_LOOP)) {
        // Either edge can replace a marker that lies farther away: going forwards from 100 with
        // the next marker at 300 and a loop from 150 to 250, the first edge brings best to 150 and
        // the second no longer beats it.
        for (int64_t edge : {view->loopStart, view->loopStart + view->loopLength}) {
            const bool beyond = direction > 0 ? edge > t : edge < t;
            if (!beyond)
                continue;
            // On equal times the marker wins.
            if (!any || (direction > 0 ? edge < best : edge > best)) {
                best = edge;
                any = true;
            }
        }
    }
    if (found)
        *found = any;
    return best;
}

namespace {

bool EnvelopeToolAt(const tTRACKVIEW* view, const POINT* point)
{
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    return point && area && area->toolIndex == TVT_ENVELOPE;
}

} // namespace

// The || chain stops at the first hit. Rounding to frames comes last and applies to a snapped time
// too, so the result can leave the candidate: at rate 25 a marker at 500000 ends up as 400000. It
// also runs with snapping turned off.
int64_t TrackView_SnapTime(const tTRACKVIEW* view, const POINT* point, int64_t t)
{
    if (g_Prefs.enableSnapping)
        (EnvelopeToolAt(view, point) && SnapToEnvelopePoints(view, point, &t)) || SnapToLoopRegion(view, &t)
            || SnapToMarkers(view, &t) || SnapToGrid(view, &t);
    return TrackView_QuantizeToFrames(view, t);
}

int64_t TrackView_SnapTimeToMarkersGrid(const tTRACKVIEW* view, const POINT* point, int64_t t)
{
    if (g_Prefs.enableSnapping)
        (EnvelopeToolAt(view, point) && SnapToEnvelopePoints(view, point, &t)) || SnapToMarkers(view, &t)
            || SnapToGrid(view, &t);
    return TrackView_QuantizeToFrames(view, t);
}

// When the cursor is usable and already at t, SnapToCursor declines it but SnapToSelection accepts
// it, which ends the chain before a marker or grid line can pull the time away.
int64_t TrackView_SnapTimeAll(const tTRACKVIEW* view, int64_t t)
{
    if (g_Prefs.enableSnapping)
        SnapToCursor(view, &t) || SnapToSelection(view, &t) || SnapToLoopRegion(view, &t)
            || SnapToMarkers(view, &t) || SnapToGrid(view, &t);
    return TrackView_QuantizeToFrames(view, t);
}

int64_t TrackView_SnapTimeFull(const tTRACKVIEW* view, int64_t t)
{
    return TrackView_SnapTimeAll(view, t);
}

// The cursor is tried only while there is no selection; alsoByEnd adds the start that would bring
// the loop's end to the cursor.
int64_t TrackView_SnapLoopTime(const tTRACKVIEW* view, int64_t t, int alsoByEnd)
{
    if (g_Prefs.enableSnapping)
        (view->selectionLength == 0 && SnapToCursorOrLoop(view, &t, alsoByEnd != 0))
            || SnapToMarkers(view, &t) || SnapToGrid(view, &t);
    return TrackView_QuantizeToFrames(view, t);
}

int64_t TrackView_SnapFadeTime(const tTRACKVIEW* view, int64_t t, const tEVENT* event)
{
    if (g_Prefs.enableSnapping) {
        bool done = SnapToCursor(view, &t) || SnapToSelection(view, &t) || SnapToLoopRegion(view, &t)
                    || SnapToMarkers(view, &t);
        const tTRACK* track = event ? event->pTrack : nullptr;
        // An index of -1 skips the neighbour search, be it for an earlier hit, a null event or an
        // event missing from its track.
        const int index = done || !track ? -1 : IndexOfEvent(event);
        if (index >= 0) {
            // Walks outwards in list order, first back over the ends of earlier events, then on
            // over the starts of later ones.
            for (int i = index - 1; i >= 0 && !done; --i)
                done = SnapToEventEnd(view, &t, EventAt(track, i));
            const int n = EventCount(track);
            for (int i = index + 1; i < n && !done; ++i)
                done = SnapToEventStart(view, &t, EventAt(track, i));
        }
    }
    return TrackView_QuantizeToFrames(view, t);
}

// Tries several points of the event in turn and turns each hit back into a start time. With s at
// 1000, a snap offset of 50 and tolerance 20, a cursor at 1060 catches the snap point at 1050 and
// the event starts at 1010. Each try sets t anew because the tested point differs. The frame
// rounding applies to the start, not to the point that was caught.
int64_t TrackView_SnapMovedEvent(const tTRACKVIEW* view, const tEVENT* event, int64_t s)
{
    if (!g_Prefs.enableSnapping)
        return TrackView_QuantizeToFrames(view, s);
    const int64_t p = event->nSnapOffset;
    const int64_t length = event->nLength;
    const auto done = [&](int64_t snapped) { return TrackView_QuantizeToFrames(view, snapped); };
    int64_t t = s + p;
    if (SnapToCursor(view, &t))
        return done(t - p);
    t = s + length;
    if (SnapToCursor(view, &t))
        return done(t - length);
    t = s;
    if (SnapToLoopRegion(view, &t))
        return done(t);
    t = s + p;
    if (SnapToGrid(view, &t))
        return done(t - p);
    const tTRACK* track = event->pTrack;
    const int index = IndexOfEvent(event);
    // Earlier events are met by the snap point and later ones by the moved event's end. Events
    // flagged EVF_EDITMARK1 are passed over as targets.
    if (index >= 0) {
        for (int i = index - 1; i >= 0; --i) {
            const tEVENT* other = EventAt(track, i);
            t = s + p;
            if (!(other->dwFlags & EVF_EDITMARK1) && SnapToEventEnd(view, &t, other))
                return done(t - p);
        }
        const int n = EventCount(track);
        for (int i = index + 1; i < n; ++i) {
            const tEVENT* other = EventAt(track, i);
            t = s + length;
            if (!(other->dwFlags & EVF_EDITMARK1) && SnapToEventStart(view, &t, other))
                return done(t - length);
        }
    }
    t = s + p;
    if (SnapToMarkers(view, &t))
        return done(t - p);
    t = s + p;
    if (SnapToSelection(view, &t))
        return done(t - p);
    return done(s);
}

int64_t TrackView_SnapTrimStart(const tTRACKVIEW* view, const tEVENT* event, int64_t t)
{
    if (!g_Prefs.enableSnapping)
        return TrackView_QuantizeToFrames(view, t);
    if (SnapToCursor(view, &t))
        return TrackView_QuantizeToFrames(view, t);
    const tTRACK* track = event->pTrack;
    const int index = IndexOfEvent(event);
    // Rolling leaves the neighbours out. In other modes the previous event offers its end, the
    // point one transition before that, and its start.
    if (index >= 0 && view->mouseMode != TVM_MODE_ROLL) {
        if (index > 0) {
            const tEVENT* before = EventAt(track, index - 1);
            if (SnapToEventEnd(view, &t, before) || Try(view, &t, before->nStart))
                return TrackView_QuantizeToFrames(view, t);
        }
        if (SnapToSuccessor(view, &t, track, index))
            return TrackView_QuantizeToFrames(view, t);
    }
    const int mode = view->mouseMode;
    if ((mode == TVM_MODE_TRIMSTART || mode == TVM_MODE_SLIDE || mode == TVM_MODE_ROLL)
        && SnapToMediaMarkers(view, event, &t))
        return TrackView_QuantizeToFrames(view, t);
    // No special candidate was in reach and t is unchanged, so the general chain takes over and
    // does the rounding.
    return TrackView_SnapTimeAll(view, t);
}

int64_t TrackView_SnapTrimEnd(const tTRACKVIEW* view, const tEVENT* event, int64_t t)
{
    if (!g_Prefs.enableSnapping)
        return TrackView_QuantizeToFrames(view, t);
    // A cursor hit stands as it is.
    if (SnapToCursor(view, &t))
        return t;
    const tTRACK* track = event->pTrack;
    const int index = IndexOfEvent(event);
    if (index >= 0) {
        // Unlike SnapTrimStart, this offers only the previous event's plain end, without the
        // transition point or its start, and it does so in roll mode too.
        if (index > 0) {
            const tEVENT* before = EventAt(track, index - 1);
            if (Try(view, &t, before->nStart + before->nLength))
                return TrackView_QuantizeToFrames(view, t);
        }
        if (SnapToSuccessor(view, &t, track, index))
            return TrackView_QuantizeToFrames(view, t);
    }
    if (view->mouseMode == TVM_MODE_TRIMEND && SnapToMediaMarkers(view, event, &t))
        return TrackView_QuantizeToFrames(view, t);
    return TrackView_SnapTimeAll(view, t);
}

int64_t TrackView_SnapMovedRange(const tTRACKVIEW* view, const tTRACK* track, int64_t s, int64_t l)
{
    if (!g_Prefs.enableSnapping)
        return TrackView_QuantizeToFrames(view, s);
    int64_t t = s;
    if (SnapToCursor(view, &t))
        return TrackView_QuantizeToFrames(view, t);
    t = s + l;
    if (SnapToCursor(view, &t))
        return TrackView_QuantizeToFrames(view, t - l);
    const int n = EventCount(track);
    if (n > 0) {
        // The insertion point of [s, s + l] in the track's time order.
        int insert = 0;
        // Relies on the events being ordered by start time. One that starts exactly at s counts as
        // a later event, so its start is compared with the range's end.
        while (insert < n && EventAt(track, insert)->nStart < s)
            ++insert;
        for (int i = insert - 1; i >= 0; --i) {
            t = s;
            if (SnapToEventEnd(view, &t, EventAt(track, i)))
                return TrackView_QuantizeToFrames(view, t);
        }
        for (int i = insert; i < n; ++i) {
            t = s + l;
            if (SnapToEventStart(view, &t, EventAt(track, i)))
                return TrackView_QuantizeToFrames(view, t - l);
        }
    }
    // The range's start may return to the grab position before the general candidates get their
    // turn.
    t = s;
    if (SnapToGrabStart(view, &t))
        return TrackView_QuantizeToFrames(view, t);
    return TrackView_SnapTimeAll(view, s);
}

bool TrackView_SnapToTrackSegments(const tTRACKVIEW* view, int64_t* t, const tTRACK* track)
{
    return track && SnapToTrackSegmentsAt(view, t, track);
}

// A null track falls back to the event's own; with neither, the segment step is left out and the
// other candidates still apply.
int64_t TrackView_SnapEventTime(const tTRACKVIEW* view, int64_t t, const tTRACK* track, const tEVENT* event)
{
    if (!view || !g_Prefs.enableSnapping)
        return t;
    if (!track && event)
        track = event->pTrack;
    SnapToCursor(view, &t) || SnapToSelection(view, &t) || (track && SnapToTrackSegmentsAt(view, &t, track))
        || SnapToLoopRegion(view, &t) || SnapToMarkers(view, &t) || SnapToGrid(view, &t);
    return t;
}
