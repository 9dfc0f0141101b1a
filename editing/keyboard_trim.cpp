// Keyboard trimming: an event edge chosen from the keyboard (or the Edit menu) is trimmed by the
// nudge keys, each press one drag step of its own.
#include "editing/tools.h"

#include <math.h>
#include <stdlib.h>

#include "editing/event_drag.h"
#include "editing/snap.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/segment.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/track.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

// A null view or a view without a project gives null, which the callers take as having no tracks.
tNKLIST* Tracks(tTRACKVIEW* view)
{
    return view && view->project ? Project_GetTracks(view->project) : nullptr;
}

// Searches every event of every track in turn; null when no event carries the id now, so an id
// that outlived its event is harmless here.
tEVENT* EventById(tTRACKVIEW* view, int64_t id)
{
    tNKLIST* tracks = Tracks(view);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        for (int32_t k = 0; k < Track_GetEventCount(t); ++k)
            if ((int64_t)Track_Events(t)[k]->nId == id)
                return Track_Events(t)[k];
    }
    return nullptr;
}

tTRACK* FocusedTrack(tTRACKVIEW* view)
{
    tNKLIST* tracks = Tracks(view);
    const int focus = view->mainExt ? view->mainExt->focusTrack : -1;
    // The focus index is checked against the current track count, and a view without mainExt
    // counts as no focus through the -1.
    if (!tracks || focus < 0 || focus >= tracks->nCount)
        return nullptr;
    return static_cast<tTRACK**>(tracks->pItems)[focus];
}

// The first event of the segment i of the track, or null.
tEVENT* SegmentEvent(const tTRACK* track, int i)
{
    // The range check lets callers ask for at - 1 or at + 1 without testing for the first or last
    // segment themselves.
    if (i < 0 || i >= Track_GetSegmentCount(track))
        return nullptr;
    const tSEGMENT* s = Track_GetSegment(track, i);
    return s ? s->pA : nullptr;
}

void TrimModeRefresh(tTRACKVIEW* view)
{
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    App_OrChanges(&g_PendingChanges, 0x40000);
}

void SelectOnly(tTRACKVIEW* view, tEVENT* e)
{
    // The order matters: deselecting after the flag is set would clear it again, and the commit
    // has to see the finished flags.
    TrackView_DeselectAllEvents(view);
    e->dwFlags |= EVF_SELECTED;
    TrackView_CommitEventSelection(view);
}

} // namespace

// Returns -1 for a start edge, 1 for an end edge and 0 when no edge is chosen. The event is looked
// up afresh from the id kept in the project, so it can come back null beside a nonzero edge.
int TrackView_GetTrimEdge(tTRACKVIEW* view, tEVENT** event)
{
    if (event)
        *event = nullptr;
    if (!view || view->trimEdge == 0)
        return 0;
    int64_t id = -1;
    if (event && view->project && Project_GetEditPreviewTarget(view->project, &id, nullptr, nullptr, nullptr))
        *event = EventById(view, id);
    return view->trimEdge;
}

// Any negative edge means start, any positive one end, and 0 leaves the mode. True only when an
// edge has been chosen; leaving gives false too. The state is in two places that change together:
// trimEdge in the view and the preview target in the project.
bool TrackView_SelectTrimEdge(tTRACKVIEW* view, int edge)
{
    if (!view || !view->project)
        return false;
    if (edge == 0) {
        if (view->trimEdge == 0)
            return false;
        view->trimEdge = 0;
        Project_SetEditPreviewTarget(view->project, 0, 0, 0, 0);
        TrimModeRefresh(view);
        return false;
    }
    // Tested after the edge 0 case, so the mode can be left with any tool or during a mouse
    // action, but entered only with the normal tool and an idle mouse.
    if (TrackView_GetTool(view) != TVT_NORMAL || view->mouseMode != 0)
        return false;
    edge = edge < 0 ? -1 : 1;
    tEVENT* e = nullptr;
    if (view->selectedEvents && view->selectedEvents->nCount > 0) {
        e = static_cast<tEVENT**>(view->selectedEvents->pItems)[0];
    } else if (tTRACK* track = FocusedTrack(view)) {
        Project_UpdateLength(view->project, 0, 0);
        const int at = Track_FindSegmentAt(track, view->cursor);
        if (at >= 0) {
            // The segment at the cursor, else its neighbour against the edge's direction, else the other.
            e = SegmentEvent(track, at);
            // In a gap between A and B, edge -1 takes B, whose start bounds the gap, and edge 1
            // takes A, whose end does.
            if (!e)
                e = SegmentEvent(track, edge < 0 ? at + 1 : at - 1);
            if (!e)
                e = SegmentEvent(track, edge < 0 ? at - 1 : at + 1);
        }
    }
    if (!e || !e->pTrack)
        return false;
    // An event that is already selected keeps the rest of the selection with it.
    if (!(e->dwFlags & EVF_SELECTED))
        SelectOnly(view, e);
    int64_t target = -1;
    Project_GetEditPreviewTarget(view->project, &target, nullptr, nullptr, nullptr);
    if (edge == view->trimEdge && target == (int64_t)e->nId) {
        // The same edge asked again walks to the neighbour's other edge.
        const int index = Track_IndexOfEvent(view->project, e);
        tEVENT* next = Track_GetEvent(e->pTrack, index + edge);
        // With A followed by B and A's end chosen, asking for 1 again gives B's start, and once
        // more B's end. Past the last event, or before the first, the current edge stays. The
        // index needs its own test, since -1 + 1 would name the first event.
        if (index < 0 || !next) {
            TrimModeRefresh(view);
            return false;
        }
        SelectOnly(view, next);
        e = next;
        edge = -edge;
    }
    Project_SetEditPreviewTarget(view->project, (int64_t)e->nId, edge > 0 ? 1 : 0, 0, 0);
    view->trimEdge = edge;
    TrackView_SetCursor(view, edge < 0 ? e->nStart : e->nStart + e->nLength, 0);
    TrackView_ShowCursor(view, 0);
    TrimModeRefresh(view);
    return true;
}

void TrackView_SelectNearestTrimEdge(tTRACKVIEW* view)
{
    if (!view || !view->project)
        return;
    // Works as a toggle: with an edge chosen, the call only leaves the mode.
    if (view->trimEdge != 0) {
        TrackView_SelectTrimEdge(view, 0);
        return;
    }
    // Without this, TrackView_SelectTrimEdge would take the first selected event instead of the
    // one found at the cursor.
    TrackView_DeselectAllEvents(view);
    tTRACK* track = FocusedTrack(view);
    if (!track)
        return;
    Project_UpdateLength(view->project, 0, 0);
    const int at = Track_FindSegmentAt(track, view->cursor);
    if (at < 0 || at >= Track_GetSegmentCount(track))
        return;
    const tSEGMENT* s = Track_GetSegment(track, at);
    const int64_t start = s->nStart;
    // The last segment has no successor, so its end equals its start; the nearer-to-previous test
    // below then fails and the final branch picks the previous event's end.
    const int64_t end = at + 1 < Track_GetSegmentCount(track) ? Track_GetSegment(track, at + 1)->nStart : start;
    const int64_t t = view->cursor;
    if (tEVENT* e = s->pA) {
        const int64_t eventEnd = e->nStart + e->nLength;
        // For an event from 0 to 10, a cursor at 4 picks the start (4 < 6); at 5 the tie goes to
        // the end.
        TrackView_SelectTrimEdge(view, t - e->nStart < eventEnd - t ? -1 : 1);
        return;
    }
    // In a gap: the nearer of the previous event's end and the next event's start.
    if (t - start < end - t && SegmentEvent(track, at - 1)) {
        TrackView_SelectTrimEdge(view, 1);
    } else if (SegmentEvent(track, at + 1)) {
        TrackView_SelectTrimEdge(view, -1);
    } else if (SegmentEvent(track, at - 1)) {
        TrackView_SelectTrimEdge(view, 1);
    }
}

// The sign of step is the direction, its size a count of frames or pixels. Without modifiers the
// edge is trimmed, alt makes it an offset trim, ctrl a stretch, and both together a roll, which
// needs a neighbour at that edge.
void TrackView_KeyboardTrim(tTRACKVIEW* view, tEVENT* event, int edge, int step, bool ctrl, bool alt, bool frames)
{
    if (!view || !view->project || !event || edge == 0 || step == 0)
        return;
    tPROJECT* project = view->project;
    tEVENT* target = event;
    int type;
    bool reselect = false;
    if (edge < 0) {
        if (!ctrl) {
            type = alt ? EVDRAG_OFFSETTRIMSTART : EVDRAG_TRIMSTART;
        } else if (!alt) {
            type = EVDRAG_STRETCHSTART;
        } else {
            if (!Event_FindPredecessor(event))
                return;
            type = EVDRAG_ROLL;
            reselect = true;
        }
    } else if (!ctrl) {
        type = alt ? EVDRAG_OFFSETTRIMEND : EVDRAG_TRIMEND;
    } else if (!alt) {
        type = EVDRAG_STRETCHEND;
    } else {
        // A roll is always made on the later event of the pair, so rolling this event's end
        // becomes a roll at its successor's start.
        target = Event_FindSuccessor(event);
        if (!target)
            return;
        type = EVDRAG_ROLL;
    }
    const bool atStart = edge < 0 || type == EVDRAG_ROLL;
    const int64_t edgeTime = atStart ? target->nStart : target->nStart + target->nLength;

    tEVENTDRAG drag = {};
    drag.hwndView = view->hwnd;
    drag.event = target;
    drag.eventIndex = Track_IndexOfEvent(project, target);
    drag.anchorTime = edgeTime;
    drag.frameRate = view->timeFormat.dFrameRate;
    drag.view = view;
    drag.flags = EVDRAGF_PREVIEW | EVDRAGF_NOTECONTEXT | EVDRAGF_MARKDIRTY;
    // A press that follows a press on the same edge continues its pending ripple.
    uint32_t context[4] = {};
    if (tUNDOBUFFER* undo = Project_GetUndoManager(project))
        if (UndoStack_GetTopEditContext(UndoBuffer_GetUndoStack(undo), context) == NK_S_OK) {
            // The context holds the event id in two 32-bit halves and the drag type in its last
            // element. Both must match: trimming the end after the start of the same event begins
            // anew.
            const uint64_t id = (uint64_t)context[0] | ((uint64_t)context[1] << 32);
            if (id == target->nId && (int)context[3] == type)
                drag.flags = EVDRAGF_PREVIEW | EVDRAGF_NOTECONTEXT | EVDRAGF_CONTINUE;
        }
    if (g_Prefs.quantizeToFrames)
        drag.flags |= EVDRAGF_QUANTIZE;
    if (!EventDrag_Begin(project, &drag, type, !g_Prefs.defeatGroupTimelock))
        return;

    const double rate = view->timeFormat.dFrameRate > 0 ? view->timeFormat.dFrameRate : 30.0;
    // Times are in 100 ns units: 25 frames per second gives 400000, 30 gives 333333.
    const int64_t frame = (int64_t)floor(1e7 / rate + 0.5);
    int64_t delta;
    if (frames) {
        delta = step * frame;
    } else {
        delta = TrackView_PixelsToDuration(view, abs(step)) * (step < 0 ? -1 : 1);
        // Zoomed far in, a few pixels can quantize to nothing; whole frames are used then, so that
        // the press still moves the edge.
        if (g_Prefs.quantizeToFrames && TrackView_QuantizeToFrames(view, delta) == 0)
            delta = step * frame;
    }
    // The resulting position is quantized, not the distance, so an edge off the grid lands on it:
    // from 410000, a step of 400000 to a frame line at 800000 becomes 390000.
    if (g_Prefs.quantizeToFrames)
        delta = TrackView_QuantizeToFrames(view, edgeTime + delta) - edgeTime;
    const int64_t applied = EventDrag_Update(project, &drag, type, delta, 1);
    EventDrag_End(project, &drag, type, 0);
    // The cursor follows the distance the drag reports, which need not be the one asked for.
    TrackView_SetCursor(view, edgeTime + applied, 0);
    if (reselect) {
        // The roll's edge stays this event's start: the mode is chosen afresh there, not walked on.
        view->trimEdge = 0;
        TrackView_SelectTrimEdge(view, -1);
    }
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}
