// Moving the selected events with the mouse: inside their tracks as one open edit that every step
// updates, or to other tracks ("ghost" moves), which change the project only at the release.
#include "editing/tools.h"

#include <math.h>

#include <algorithm>
#include <unordered_set>

#include "framework/helpers.h"
#include "editing/event_menu.h"
#include "editing/snap.h"
#include "model/envelope_follow.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/keyframe_lanes.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/ripple.h"
#include "model/segments.h"
#include "model/track.h"
#include "nklist.h"
#include "nkui.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"

namespace {

const int64_t kLowest = -((int64_t)1 << 62);
const int64_t kHighest = ((int64_t)1 << 61) - 1;

bool Listed(const tTOOLSTATE* st, const tEVENT* e)
{
    for (const tMOVEITEM& m : st->moving)
        if (m.event == e)
            return true;
    return false;
}

void Narrow(tTOOLSTATE* st, const tEVENT* e)
{
    st->moveMin = std::max(st->moveMin, -e->nStart);
    st->moveMax = std::min(st->moveMax, kHighest - (e->nStart + e->nLength));
}

// The moving list: the events (not on removed tracks), their group mates unless asked not to.
bool Collect(tTRACKVIEW* view, tTOOLSTATE* st, const std::vector<tEVENT*>& events, bool mates, bool narrowLocked)
{
    st->moving.clear();
    st->moveMin = kLowest;
    st->moveMax = kHighest;
    for (tEVENT* e : events) {
        if (!e->pTrack || (e->pTrack->dwFlags & TRKF_REMOVED) || Listed(st, e))
            continue;
        st->moving.push_back({e, e->nStart, e->nChangeCount});
        e->dwFlags = (e->dwFlags | EVF_DRAGGED) & ~EVF_DRAGMATE;
        if (narrowLocked || !(e->dwFlags & EVF_LOCK))
            Narrow(st, e);
    }
    if (mates) {
        const size_t n = st->moving.size();
        for (size_t i = 0; i < n; ++i) {
            tEVENT* e = st->moving[i].event;
            if (e->nGroupCount <= 0)
                continue;
            int32_t position = 0;
            tEVENTGROUP* group = EventGroup_FindOfEvent(view->project, &position, e);
            if (!group || !group->pMembers)
                continue;
            const uint64_t* ids = static_cast<const uint64_t*>(group->pMembers->pItems);
            for (int32_t k = 0; k < group->pMembers->nCount; ++k) {
                tEVENT* mate = EventGroup_FindEventById(view->project, nullptr, ids[k]);
                if (!mate || mate == e || (mate->dwFlags & EVF_LOCK) || Listed(st, mate))
                    continue;
                st->moving.push_back({mate, mate->nStart, mate->nChangeCount});
                mate->dwFlags |= EVF_DRAGGED | EVF_DRAGMATE;
                Narrow(st, mate);
            }
        }
    }
    return !st->moving.empty();
}

void FreeList(tTOOLSTATE* st)
{
    for (tMOVEITEM& m : st->moving) {
        m.event->dwFlags &= ~(EVF_DRAGGED | EVF_DRAGMATE);
        Event_SetFadeFlagBits(m.event, FADEF_STRETCHING, 0);
    }
    st->moving.clear();
}

void MarkTracks(tTRACKVIEW* view, tTOOLSTATE* st)
{
    TrackView_ClearTrackMarks(view);
    for (tMOVEITEM& m : st->moving)
        m.event->pTrack->dwFlags |= TRKF_EDITMARK;
}

// Whether a step moves the event (locked ones and, with the group lock defeated, mates stay).
bool Moves(const tEVENT* e)
{
    if (e->dwFlags & (EVF_LOCK | EVF_PROTECTED))
        return false;
    return !(g_Prefs.defeatGroupTimelock && (e->dwFlags & EVF_DRAGMATE));
}

// The (start, length) pairs, at the press, of the track's events that move.
std::vector<int64_t> LaneRanges(const tTOOLSTATE* st, const tTRACK* t)
{
    std::vector<int64_t> ranges;
    for (const tMOVEITEM& m : st->moving)
        if (m.event->pTrack == t && Moves(m.event)) {
            ranges.push_back(m.start);
            ranges.push_back(m.event->nLength);
        }
    return ranges;
}

// The keyframe lanes of the tracks whose events move: with envelopes locked to events they travel
// along, inside the move's edit.
template <class F>
void EachTrackLocked(tTRACKVIEW* view, F&& f)
{
    tNKLIST* tracks = Project_GetTracks(view->project);
    CProjectLock lock(view->project, 1);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i)
        f(static_cast<tTRACK**>(tracks->pItems)[i]);
}

template <class F>
void EachShiftTrack(tTRACKVIEW* view, const tTOOLSTATE* st, F&& f)
{
    if (!g_Prefs.lockEnvelopesToEvents)
        return;
    EachTrackLocked(view, [&](tTRACK* t) {
        if (!(t->dwFlags & TRKF_EDITMARK) || t->nType != TRACKTYPE_VIDEO)
            return;
        std::vector<int64_t> ranges = LaneRanges(st, t);
        // No ranges would mean all time: a track without moving events keeps its keys.
        if (!ranges.empty())
            f(t, ranges);
    });
}

// Envelope points under the moving events travel with them. The snapshot's spans come from the edit
// mark, which locked or held events may carry too: while it is taken, exactly the events that move
// carry it. A track whose spans come out empty gets no snapshot, since no spans would move all time.
void SaveEnvelopeFollow(tTRACKVIEW* view, const tTOOLSTATE* st)
{
    if (!g_Prefs.lockEnvelopesToEvents)
        return;
    // Looked up per event of each marked track: a set, or selecting everything in a big track makes
    // the press quadratic.
    std::unordered_set<const tEVENT*> moving;
    for (const tMOVEITEM& m : st->moving)
        if (Moves(m.event))
            moving.insert(m.event);
    tNKLIST* tracks = Project_GetTracks(view->project);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (!(t->dwFlags & TRKF_EDITMARK) || LaneRanges(st, t).empty())
            continue;
        (void)EditTx_SaveTrack(view->project, t, UNDOSAVE_TRACKENVELOPES, 0);
        CProjectLock lock(view->project, 1);
        std::vector<std::pair<tEVENT*, uint32_t>> kept;
        for (int32_t k = 0; k < Track_GetEventCount(t); ++k) {
            tEVENT* e = Track_Events(t)[k];
            const bool moves = moving.count(e) != 0;
            const uint32_t flags = moves ? (e->dwFlags | EVF_DRAGGED) : (e->dwFlags & ~EVF_DRAGGED);
            if (flags != e->dwFlags) {
                kept.push_back({e, e->dwFlags});
                e->dwFlags = flags;
            }
        }
        if (NK_SUCCEEDED(Track_SaveEnvelopeSnapshot(t)) && (!t->pEnvSpans || t->pEnvSpans->nCount <= 0))
            Track_DropEnvelopeSnapshot(t, 0);
        for (const auto& [e, flags] : kept)
            e->dwFlags = flags;
    }
}

// Every step starts again from the snapshots, so a drag back puts the points back exactly.
void MoveEnvelopeFollow(tTRACKVIEW* view, int64_t delta)
{
    if (!g_Prefs.lockEnvelopesToEvents)
        return;
    EachTrackLocked(view, [delta](tTRACK* t) {
        if ((t->dwFlags & TRKF_EDITMARK) && t->pEnvSnapshot)
            (void)Track_MoveEnvelopesWithEvents(t, delta);
    });
}

void DropEnvelopeFollow(tTRACKVIEW* view, int restore)
{
    EachTrackLocked(view, [restore](tTRACK* t) {
        if (t->pEnvSnapshot)
            Track_DropEnvelopeSnapshot(t, restore);
    });
}

void OpenEdit(tTRACKVIEW* view, tTOOLSTATE* st)
{
    (void)EditTx_Begin(view->project, st->moving.size() > 1 ? EDITKIND_MOVEEVENTS : EDITKIND_MOVEEVENT, nullptr);
    MarkTracks(view, st);
    tNKLIST* tracks = Project_GetTracks(view->project);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (!(t->dwFlags & TRKF_EDITMARK))
            continue;
        if (g_Prefs.autoCrossfade)
            Track_RebuildSegments(t);
        (void)EditTx_SaveTrack(view->project, t, UNDOSAVE_TRACKEVENTS, 0);
    }
    SaveEnvelopeFollow(view, st);
    EachShiftTrack(view, st, [](tTRACK* t, const std::vector<int64_t>& r) {
        if (Track_HasKeyframeLanes(t, 0))
            Track_BeginLaneKeyframeShift(t, r.data(), static_cast<int32_t>(r.size() / 2));
    });
}

void EndLaneShift(tTRACKVIEW* view, tTOOLSTATE* st, int cancel)
{
    EachShiftTrack(view, st, [cancel](tTRACK* t, const std::vector<int64_t>&) { Track_EndLaneKeyframeShift(t, cancel); });
}

void ClearEditFlagsOfMarked(tTRACKVIEW* view)
{
    if (!g_Prefs.autoCrossfade)
        return;
    tNKLIST* tracks = Project_GetTracks(view->project);
    CProjectLock lock(view->project, 1);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (t->dwFlags & TRKF_EDITMARK)
            Track_ClearEventEditFlags(t, 0);
    }
}

// Sorts each touched track again once the steps (which keep positions) are over.
void SortMarked(tTRACKVIEW* view)
{
    tNKLIST* tracks = Project_GetTracks(view->project);
    CProjectLock lock(view->project, 1);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if ((t->dwFlags & TRKF_EDITMARK) && !Track_IsSorted(t)) {
            Track_SortEvents(t);
            Track_MarkChanged(view->project, t);
        }
    }
}

// The moving events at their starts again (the steps never marked the edit dirty: closing it
// unchanged keeps the event records the gesture holds).
void PutBack(tTRACKVIEW* view, tTOOLSTATE* st)
{
    CProjectLock lock(view->project, 1);
    for (const tMOVEITEM& m : st->moving) {
        if (m.event->nStart == m.start)
            continue;
        int32_t index = -1;
        Event_SetStart(view->project, m.event, m.start, &index, 0);
        m.event->nChangeCount = m.changeCount;
    }
}

tTRACK* TrackAt(tTRACKVIEW* view, int index)
{
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    return tracks && index >= 0 && index < tracks->nCount ? static_cast<tTRACK**>(tracks->pItems)[index] : nullptr;
}

int TrackCount(tTRACKVIEW* view)
{
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    return tracks ? tracks->nCount : 0;
}

// The height of a new track's row below the last one.
int NewRowHeight()
{
    return g_Prefs.defaultAudioTrackHeight > 0 ? g_Prefs.defaultAudioTrackHeight : 64;
}

// The bottom of the last track's row: where the rows of new tracks begin.
int LastRowBottom(tTRACKVIEW* view)
{
    int bottom = view->panes[TVP_TRACKAREA]->rect.top;
    for (int i = 0; i < TrackCount(view); ++i)
        if (const tTRACKROW* r = TrackView_GetTrackRow(view, i))
            bottom = std::max(bottom, r->fullBottom);
    return bottom;
}

// The row under y, -1 above the tracks; below the last track the rows of new tracks, one default
// track height each, counted on from the track count.
int RowAt(tTRACKVIEW* view, int y)
{
    const int row = TrackView_TrackAtY(view, y);
    if (row >= 0)
        return row;
    if (row == -3)
        return -1;
    const int bottom = LastRowBottom(view);
    return TrackCount(view) + (y > bottom ? (y - bottom) / NewRowHeight() : 0);
}

// Whether every moving event finds a row the given rows away: a track of its type, or a new track
// below the last one.
bool CanPlace(tTRACKVIEW* view, tTOOLSTATE* st, int offset)
{
    const int count = TrackCount(view);
    for (const tMOVEITEM& m : st->moving) {
        const int row = m.event->pTrack->nListIndex + offset;
        if (row >= count)
            continue;
        tTRACK* target = TrackAt(view, row);
        if (!target || target->nType != m.event->nType)
            return false;
    }
    return true;
}

// The rows below the last track the moving events land on, in order: the n-th is the n-th new
// track (rows left empty in between make no track).
std::vector<int> NewRows(tTRACKVIEW* view, tTOOLSTATE* st, int offset)
{
    const int count = TrackCount(view);
    std::vector<int> rows;
    for (const tMOVEITEM& m : st->moving) {
        const int row = m.event->pTrack->nListIndex + offset;
        if (row >= count && std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The ghost frames of the moving events on their target rows, or none. On a new track a frame
// fills one default track height below the last track (one more per further new track).
void PlaceGhosts(tTRACKVIEW* view, tTOOLSTATE* st, int offset, bool placeable)
{
    st->ghosts.clear();
    if (placeable) {
        const int count = TrackCount(view), lastBottom = LastRowBottom(view), height = NewRowHeight();
        const std::vector<int> newRows = NewRows(view, st, offset);
        for (const tMOVEITEM& m : st->moving) {
            const int index = m.event->pTrack->nListIndex + offset;
            int top, bottom;
            if (index >= count) {
                const int nth = (int)(std::find(newRows.begin(), newRows.end(), index) - newRows.begin());
                top = lastBottom + nth * height;
                bottom = top + height;
            } else {
                const tTRACKROW* row = TrackView_GetTrackRow(view, index);
                if (!row || row->bottom - row->top <= 4)
                    continue;
                top = row->top + 2;
                bottom = row->bottom - 2;
            }
            const int64_t start = m.start + st->delta;
            RECT r = {TrackView_TimeToX(view, start), top, TrackView_TimeToXCeil(view, start + m.event->nLength), bottom};
            if (r.right <= r.left)
                r.right = r.left + 1;
            st->ghosts.push_back(r);
        }
    }
    view->ghostRects = st->ghosts.empty() ? nullptr : st->ghosts.data();
    view->ghostCount = (int)st->ghosts.size();
    view->ghostKinds = nullptr;
}

void ClearGhosts(tTRACKVIEW* view, tTOOLSTATE* st)
{
    st->ghosts.clear();
    view->ghostRects = nullptr;
    view->ghostCount = 0;
    view->ghostKinds = nullptr;
}

// The moving events at their starts plus the delta, the envelope points and lane keys under them
// along. Whether any event changed.
bool ApplyDelta(tTRACKVIEW* view, tTOOLSTATE* st, int64_t delta)
{
    bool moved = false, changed = false;
    for (const tMOVEITEM& m : st->moving) {
        tEVENT* e = m.event;
        if (!Moves(e))
            continue;
        int32_t index = -1;
        changed |= Event_SetStart(view->project, e, std::max<int64_t>(m.start + delta, 0), &index, 0) == NK_S_OK;
        moved = true;
    }
    if (moved)
        Ripple_SetSpan(view->project, -1, delta);
    MoveEnvelopeFollow(view, delta);
    EachShiftTrack(view, st, [delta](tTRACK* t, const std::vector<int64_t>& r) {
        Track_ShiftLaneKeyframes(t, delta, r.data(), static_cast<int32_t>(r.size() / 2));
    });
    st->delta = delta;
    return changed;
}

// Ends an in-track move: kept as one undo step, or everything put back.
void CloseEdit(tTRACKVIEW* view, tTOOLSTATE* st, int cancel)
{
    ClearEditFlagsOfMarked(view);
    EndLaneShift(view, st, cancel);
    DropEnvelopeFollow(view, cancel);
    if (cancel) {
        App_OrChanges(&g_PendingChanges, 0x100000);
        PutBack(view, st);
        (void)EditTx_End(view->project, 1);
    } else {
        SortMarked(view);
        if (st->delta != 0)
            EditTx_MarkDirty(view->project);
        Ripple_ApplyByMode(view->project, 1);
        (void)EditTx_End(view->project, 0);
    }
    FreeList(st);
    TrackView_ClearTrackMarks(view);
    if (view->project)
        Project_OrChanges(view->project, 0x2);
    App_OrChanges(&g_PendingChanges, 0x8000);
}

} // namespace

int EventMove_Begin(tTRACKVIEW* view, const std::vector<tEVENT*>& events)
{
    tTOOLSTATE* st = Tools_Of(view);
    if (!view->project || !st->hit.event)
        return 0;
    if (!Collect(view, st, events, !g_Prefs.defeatGroupTimelock, false))
        return 0;
    for (const tMOVEITEM& m : st->moving)
        if (m.event->dwFlags & (EVF_LOCK | EVF_POSITIONLOCK)) {
            FreeList(st);
            return 0;
        }
    st->pressOffset = st->pressTime - st->hit.event->nStart;
    view->grabOffset = st->pressOffset;
    st->delta = 0;
    st->ghost = false;
    st->ghostRow = -1;
    OpenEdit(view, st);
    return 1;
}

int64_t EventMove_Step(tTRACKVIEW* view, int64_t delta, int noSnap)
{
    tTOOLSTATE* st = Tools_Of(view);
    tEVENT* hit = st->hit.event;
    if (!hit || st->moving.empty())
        return st->delta;
    const int64_t hitStart = st->pressTime - st->pressOffset;
    if (!noSnap) {
        const int64_t snapped = TrackView_SnapMovedEvent(view, hit, hitStart + delta);
        delta = snapped - hitStart;
    }
    delta = std::clamp(delta, st->moveMin, st->moveMax);
    if (delta != st->delta)
        ApplyDelta(view, st, delta);
    return delta;
}

bool EventMove_SwitchToGhost(tTRACKVIEW* view, int x, int y)
{
    tTOOLSTATE* st = Tools_Of(view);
    if (st->ghost)
        return true;
    if (!st->hit.track)
        return false;
    const tTRACKROW* row = TrackView_GetTrackRow(view, st->hit.track->nListIndex);
    if (!row || (y >= row->top - 4 && y < row->bottom + 4))
        return false;
    // Back to where the events were; the edit closes unchanged and the release makes the move.
    EndLaneShift(view, st, 1);
    DropEnvelopeFollow(view, 1);
    PutBack(view, st);
    (void)EditTx_End(view->project, 1);
    st->ghost = true;
    st->copy = false;
    st->delta = 0;
    view->state |= TVS_MOVING;
    (void)x;
    return true;
}

int EventMove_BeginGhost(tTRACKVIEW* view, const std::vector<tEVENT*>& events, int withMates)
{
    tTOOLSTATE* st = Tools_Of(view);
    if (!view->project || !st->hit.event)
        return 0;
    if (!Collect(view, st, events, withMates != 0, true))
        return 0;
    st->pressOffset = st->pressTime - st->hit.event->nStart;
    view->grabOffset = st->pressOffset;
    st->delta = 0;
    st->ghost = true;
    st->ghostLocked = true;
    st->ghostRow = st->hit.trackIndex;
    view->state |= TVS_MOVING;
    MarkTracks(view, st);
    Project_OrChanges(view->project, PRJCHG_EVENTSWITCHES);
    return 1;
}

int64_t EventMove_GhostStep(tTRACKVIEW* view, int64_t delta, int y, int noSnap)
{
    tTOOLSTATE* st = Tools_Of(view);
    tEVENT* hit = st->hit.event;
    if (!hit)
        return delta;
    const int row = RowAt(view, y);
    if (row == st->hit.trackIndex && !st->ghostLocked) {
        // Back on its own row: an in-track move again.
        st->ghost = false;
        view->state &= ~TVS_MOVING;
        ClearGhosts(view, st);
        OpenEdit(view, st);
        st->delta = 0;
        SetCursor(Wnd_SystemCursor(IDC_ARROW));
        return delta;
    }
    const int64_t hitStart = st->pressTime - st->pressOffset;
    tTRACK* target = TrackAt(view, row);
    if (!noSnap && target)
        delta = TrackView_SnapMovedRange(view, target, hitStart + delta, hit->nLength) - hitStart;
    delta = std::clamp(delta, st->moveMin, st->moveMax);
    const bool placeable = row >= 0 && CanPlace(view, st, row - st->hit.trackIndex);
    st->ghostRow = placeable ? row : -1;
    st->delta = delta;
    PlaceGhosts(view, st, row - st->hit.trackIndex, placeable);
    SetCursor(placeable ? NkGetUICursor(CUR_MOVE) : Wnd_SystemCursor(IDC_NO));
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return delta;
}

void EventMove_EndGhost(tTRACKVIEW* view, int cancel)
{
    tTOOLSTATE* st = Tools_Of(view);
    TrackView_StopAutoScroll(view);
    tEVENT* hit = st->hit.event;
    if (!cancel && hit && st->ghostRow >= 0 && view->project) {
        const int offset = st->ghostRow - st->hit.trackIndex;
        if (CanPlace(view, st, offset) && !st->copy) {
            // A move is the same edit as a move by command: envelopes follow, rows below the last
            // become new tracks.
            tNKLIST* list = nullptr;
            if (NkList_CreateExZ(&list, sizeof(tEVENT*), 16, 16, 0, 0, nullptr, nullptr) >= 0 && list) {
                for (const tMOVEITEM& m : st->moving)
                    NkList_InsertList(list, -1, const_cast<tEVENT**>(&m.event), 1);
                TrackView_MoveEventsToTracks(view, list, st->delta, offset, 0);
                NkList_Destroy(list);
            }
        } else if (CanPlace(view, st, offset)) {
            // A copy: the events' duplicates on the target rows, new tracks below the last one
            // made in the order of their rows, all one undo step.
            (void)EditTx_Begin(view->project, EDITKIND_PASTEEVENT, nullptr);
            std::vector<tTRACK*> saved;
            auto save = [&](tTRACK* t) {
                if (t && std::find(saved.begin(), saved.end(), t) == saved.end()) {
                    saved.push_back(t);
                    (void)EditTx_SaveTrack(view->project, t, UNDOSAVE_TRACKEVENTS, 0);
                }
            };
            const int count = TrackCount(view);
            for (const tMOVEITEM& m : st->moving)
                if (m.event->pTrack->nListIndex + offset < count)
                    save(TrackAt(view, m.event->pTrack->nListIndex + offset));
            // Every event of a row is of the row's type (one source track each).
            auto typeOfRow = [&](int row) {
                for (const tMOVEITEM& m : st->moving)
                    if (m.event->pTrack->nListIndex + offset == row)
                        return m.event->nType;
                return (int32_t)TRACKTYPE_AUDIO;
            };
            std::vector<std::pair<int, tTRACK*>> made;
            bool failed = false;
            for (const int row : NewRows(view, st, offset)) {
                tTRACK* t = nullptr;
                if (NK_FAILED(Track_Create(&t, view->project, typeOfRow(row), -1, nullptr)) || !t) {
                    failed = true;
                    break;
                }
                (void)EditTx_SaveTrack(view->project, t, UNDOSAVE_TRACKINSERTED, 0);
                saved.push_back(t);
                made.push_back({row, t});
            }
            bool changed = !made.empty();
            for (const tMOVEITEM& m : st->moving) {
                if (failed)
                    break;
                const int row = m.event->pTrack->nListIndex + offset;
                tTRACK* target = row < count ? TrackAt(view, row) : nullptr;
                for (const auto& [r, t] : made)
                    if (r == row)
                        target = t;
                tEVENT* dup = nullptr;
                const int64_t start = std::max<int64_t>(m.event->nStart + st->delta, 0);
                if (NK_FAILED(Event_Duplicate(m.event, &dup, target, start)))
                    failed = true;
                else
                    changed = true;
            }
            if (made.size() && view->mainExt)
                view->mainExt->focusTrack = made.front().second->nListIndex;
            // A failure rolls back the tracks and copies made so far.
            if (changed)
                EditTx_MarkDirty(view->project);
            (void)EditTx_End(view->project, failed ? 1 : 0);
            Project_UpdateLength(view->project, 0, 0);
        }
    }
    ClearGhosts(view, st);
    FreeList(st);
    TrackView_ClearTrackMarks(view);
    st->ghost = st->ghostLocked = st->copy = false;
    st->ghostRow = -1;
    view->state &= ~TVS_MOVING;
    if (view->project)
        Project_OrChanges(view->project, 0x2);
    App_OrChanges(&g_PendingChanges, 0x8000);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

void EventMove_End(tTRACKVIEW* view, int cancel)
{
    tTOOLSTATE* st = Tools_Of(view);
    TrackView_StopAutoScroll(view);
    if (st->ghost) {
        EventMove_EndGhost(view, cancel);
        return;
    }
    CloseEdit(view, st, cancel);
}

void EventMove_NudgeTracks(tTRACKVIEW* view, const std::vector<tEVENT*>& events, int direction)
{
    tTOOLSTATE* st = Tools_Of(view);
    if (!view->project || !Collect(view, st, events, false, true))
        return;
    // The moving list carries the edit mark that says whose envelope points go along.
    tNKLIST* list = nullptr;
    if (NkList_CreateExZ(&list, sizeof(tEVENT*), 16, 16, 0, 0, nullptr, nullptr) >= 0 && list) {
        for (const tMOVEITEM& m : st->moving)
            NkList_InsertList(list, -1, const_cast<tEVENT**>(&m.event), 1);
        TrackView_MoveEventsToTracks(view, list, 0, direction, 1);
        NkList_Destroy(list);
    }
    FreeList(st);
    TrackView_ClearTrackMarks(view);
    TrackView_MarkChanged(view);
}

bool EventMove_CanShuffle(tTRACKVIEW* view, int row, int64_t time)
{
    tTOOLSTATE* st = Tools_Of(view);
    tEVENT* hit = st->hit.event;
    if (!hit || !hit->pTrack || row != st->hit.trackIndex)
        return false;
    tEVENT* under = Track_GetSegmentAt(hit->pTrack, time);
    return under && under != hit;
}

HMENU EventMove_CreateRightDragMenu(tTRACKVIEW* view, int row, int64_t time)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    AppendMenuW(menu, MF_STRING, ID_RIGHTDRAG_MOVE, L"&Move Here");
    AppendMenuW(menu, MF_STRING, ID_RIGHTDRAG_COPY, L"&Copy Here");
    AppendMenuW(menu, MF_STRING | (EventMove_CanShuffle(view, row, time) ? 0 : MF_GRAYED), ID_RIGHTDRAG_SHUFFLE,
                L"&Shuffle Events");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDCANCEL, L"Cancel");
    return menu;
}

void EventMove_EndGhostAs(tTRACKVIEW* view, UINT command, int row, int64_t time)
{
    tTOOLSTATE* st = Tools_Of(view);
    if (command == ID_RIGHTDRAG_MOVE || command == ID_RIGHTDRAG_COPY) {
        st->copy = command == ID_RIGHTDRAG_COPY;
        EventMove_EndGhost(view, 0);
        return;
    }
    tEVENT* hit = st->hit.event;
    const bool shuffle = command == ID_RIGHTDRAG_SHUFFLE && EventMove_CanShuffle(view, row, time);
    // The ghost changed nothing: cleaning up first leaves the events as they were for the shuffle.
    EventMove_EndGhost(view, 1);
    if (shuffle && view->project) {
        Event_ShuffleToTime(view->project, hit, time, 1);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    } else if (view->project) {
        Project_OrChanges(view->project, PRJCHG_EVENTSWITCHES);
    }
}

// ---- Moving events by command ----

namespace {

// The target row of an event moved k rows: the row itself for events that stay; with sameType the
// first row of its type in the direction; otherwise the offset row, walking back towards the event
// past rows of another type (the track count and on: a new track below the last).
int MoveTarget(tTRACKVIEW* view, const tEVENT* e, int k, int sameType)
{
    const int u = e->pTrack->nListIndex;
    const int count = Project_GetTracks(view->project)->nCount;
    if ((e->dwFlags & (EVF_ONRULER | EVF_EDITMARK2)) || k == 0)
        return u;
    const int step = k < 0 ? -1 : 1;
    if (sameType) {
        for (int i = u + step; i >= 0 && i < count; i += step)
            if (TrackAt(view, i)->nType == e->nType)
                return i;
        return u;
    }
    int target = std::max(0, u + k);
    if (target >= count)
        return count;
    while (target != u && TrackAt(view, target)->nType != e->nType)
        target -= step;
    return target;
}

} // namespace

int TrackView_MoveEventsToTracks(tTRACKVIEW* view, const tNKLIST* list, int64_t delta, int k, int sameType)
{
    tPROJECT* project = view->project;
    if (!project || !list || list->nCount <= 0)
        return 0;
    std::vector<tEVENT*> events(static_cast<tEVENT* const*>(list->pItems),
                                static_cast<tEVENT* const*>(list->pItems) + list->nCount);
    // In the order of their tracks: the new tracks below the last one come in the order of the rows
    // their events came from.
    std::stable_sort(events.begin(), events.end(), [](const tEVENT* a, const tEVENT* b) {
        return (a->pTrack ? a->pTrack->nListIndex : -1) < (b->pTrack ? b->pTrack->nListIndex : -1);
    });
    (void)EditTx_Begin(project, events.size() > 1 ? EDITKIND_MOVEEVENTS : EDITKIND_MOVEEVENT, nullptr);
    Ripple_Record(project, nullptr, 0, 0, 0, 0, 0, 1);
    const bool follow = g_Prefs.lockEnvelopesToEvents != 0;
    tTRACKMOVEMAP* map = nullptr;
    if (follow) {
        CProjectLock lock(project, 1);
        TrackMoveMap_Create(project, &map);
    }
    int64_t smallest = INT64_MAX;
    for (tEVENT* e : events)
        smallest = std::min(smallest, e->nStart);
    delta = std::max(delta, -smallest);
    // Events of one source track that go below the last track share one new track.
    std::vector<std::pair<tTRACK*, tTRACK*>> newTracks;
    std::vector<tTRACK*> saved;
    auto save = [&](tTRACK* t) {
        if (std::find(saved.begin(), saved.end(), t) != saved.end())
            return;
        saved.push_back(t);
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKEVENTS, 0);
        if (follow)
            (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKENVELOPES, 0);
    };
    // The ranges of the events that keep their track, by track.
    std::vector<std::pair<tTRACK*, std::vector<int64_t>>> stays;
    auto stay = [&](tTRACK* t, const int64_t* range) {
        auto at = std::find_if(stays.begin(), stays.end(), [t](const auto& s) { return s.first == t; });
        if (at == stays.end())
            at = stays.insert(stays.end(), {t, {}});
        at->second.insert(at->second.end(), range, range + 2);
    };
    NKRESULT hr = NK_S_OK;
    for (tEVENT* e : events) {
        if ((e->dwFlags & (EVF_LOCK | EVF_RECORDING)) || !e->pTrack)
            continue;
        tTRACK* source = e->pTrack;
        const int u = source->nListIndex;
        const int target = MoveTarget(view, e, k, sameType);
        save(source);
        if (map) {
            CProjectLock lock(project, 1);
            TrackMoveMap_SetEntry(project, map, source, u, target, delta);
        }
        const int64_t range[2] = {e->nStart, e->nLength};
        if (target == u) {
            if (follow && delta != 0)
                stay(source, range);
            int32_t index = -1;
            hr = Event_SetStart(project, e, e->nStart + delta, &index, 0);
        } else {
            tTRACK* to = TrackAt(view, target);
            if (!to) {
                for (auto& [from, made] : newTracks)
                    if (from == source)
                        to = made;
                if (!to) {
                    hr = Track_Create(&to, project, e->nType, -1, nullptr);
                    if (NK_FAILED(hr) || !to)
                        break;
                    (void)EditTx_SaveTrack(project, to, UNDOSAVE_TRACKINSERTED, 0);
                    saved.push_back(to);
                    newTracks.push_back({source, to});
                    if (view->mainExt)
                        view->mainExt->focusTrack = to->nListIndex;
                }
            } else {
                save(to);
            }
            hr = Event_MoveToTrack(project, to, e, e->nStart + delta, 1);
            if (follow && NK_SUCCEEDED(hr))
                Track_CarryLaneKeyframes(source, to, delta, range, 1);
        }
        if (NK_FAILED(hr))
            break;
    }
    // Keys under events that kept their track shift with them, as in a drag.
    for (const auto& [t, ranges] : stays) {
        if (NK_FAILED(hr) || !Track_HasKeyframeLanes(t, 0))
            continue;
        const int32_t n = static_cast<int32_t>(ranges.size() / 2);
        CProjectLock lock(project, 1);
        Track_BeginLaneKeyframeShift(t, ranges.data(), n);
        Track_ShiftLaneKeyframes(t, delta, ranges.data(), n);
        Track_EndLaneKeyframeShift(t, 0);
    }
    if (map)
        TrackMoveMap_Apply(project, map, NK_FAILED(hr) ? 1 : 0);
    if (NK_SUCCEEDED(hr))
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    Project_UpdateLength(project, 0, 0);
    Project_OrChanges(project, 0x2);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return hr;
}

void TrackView_NudgeSelectedEvents(tTRACKVIEW* view, int amount, int unit)
{
    if (view->mouseMode != 0 || (view->hwnd && GetCapture() == view->hwnd)) {
        POINT p;
        if (GetCursorPos(&p))
            SetCursorPos(p.x + amount, p.y);
        return;
    }
    if (!view->project || !view->selectedEvents || view->selectedEvents->nCount <= 0)
        return;
    tEVENT* const* items = static_cast<tEVENT* const*>(view->selectedEvents->pItems);
    tEVENT* grabbed = items[0];
    int64_t step = 0;
    switch (unit) {
    case 0: step = view->timeWidth > 0 ? (int64_t)floor((double)amount * view->visibleSpan / view->timeWidth + 0.5) : 0; break;
    case 1: step = (int64_t)(amount * view->gridSpacing); break;
    case 2: step = (int64_t)(amount * view->frameDuration); break;
    case 3: step = amount * grabbed->nLength; break;
    default: break;
    }
    if (g_Prefs.quantizeToFrames) {
        const int64_t q = TrackView_QuantizeToFrames(view, step);
        step = q != 0 ? q : TrackView_QuantizeToFrames(view, (int64_t)(amount * view->frameDuration));
        step = TrackView_QuantizeToFrames(view, grabbed->nStart + step) - grabbed->nStart;
    }
    // The move's limits: no event before 0, locked events hold the rest.
    int64_t lower = kLowest, upper = kHighest;
    for (int32_t i = 0; i < view->selectedEvents->nCount; ++i) {
        const tEVENT* e = items[i];
        if (e->dwFlags & (EVF_LOCK | EVF_POSITIONLOCK)) {
            lower = upper = 0;
            break;
        }
        lower = std::max(lower, -e->nStart);
        upper = std::min(upper, kHighest - (e->nStart + e->nLength));
    }
    step = std::clamp(step, lower, upper);
    if (step == 0)
        return;
    // A keyboard move: the same edit as a drag by the step, envelope points and lane keys along.
    tTOOLSTATE* st = Tools_Of(view);
    std::vector<tEVENT*> events(items, items + view->selectedEvents->nCount);
    if (!Collect(view, st, events, false, false))
        return;
    tPROJECT* project = view->project;
    st->delta = 0;
    OpenEdit(view, st);
    Ripple_Record(project, grabbed->pTrack, grabbed->nStart, grabbed->nStart, step, 0, 0, 1);
    Ripple_AddEvents(project, view->selectedEvents);
    CloseEdit(view, st, ApplyDelta(view, st, step) ? 0 : 1);
    Project_UpdateLength(project, 0, 0);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}
