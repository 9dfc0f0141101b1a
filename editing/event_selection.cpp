// The timeline's event selection: the events' select flags are the truth, the view's list is rebuilt
// from them; selecting by hit, toggling and by range, with group mates unless grouping is ignored.
#include "editing/tools.h"

#include <algorithm>

#include "include/event.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "video/prerender_cache.h"
#include "timeline/trackview.h"

namespace {

// Null when the view has no project, which is why each loop over tracks below tests the list
// before reading its count.
tNKLIST* TracksOf(tTRACKVIEW* view)
{
    return view->project ? Project_GetTracks(view->project) : nullptr;
}

// Hits and anchors can carry a negative track index, so the range is checked here and callers only
// test the result for null.
tTRACK* TrackAt(tTRACKVIEW* view, int index)
{
    tNKLIST* t = TracksOf(view);
    return t && index >= 0 && index < t->nCount ? static_cast<tTRACK**>(t->pItems)[index] : nullptr;
}

// Shared ending of most selection changes. Call it once the list is final: group mates are marked
// from view->selectedEvents, so a list still being built would mark the wrong ones. CHG_GENERAL is
// raised even without a project.
void Notify(tTRACKVIEW* view, uint32_t fresh = 0)
{
    // With nothing selected and no event marked, there are no mates to mark or unmark.
    const bool idle = (fresh & PRJFRESH_NOGROUPMATES) && view->selectedEvents && view->selectedEvents->nCount == 0;
    // An empty list alone does not skip the marking. With fresh at 0, clearing a selection still
    // goes through it, so mates marked for the old selection are dealt with too.
    if (view->project && view->selectedEvents && !idle)
        EventGroup_MarkGroupMates(view->project, view->selectedEvents);
    // The selection changed: what a fresh read showed of it holds no longer.
    if (view->project)
        view->project->dwFreshEvents.store(0);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

// The selected events listed again from their flags (none when the project was just read without).
void Collect(tTRACKVIEW* view, uint32_t fresh)
{
    // Only the list is emptied here; no flags are touched. The caller's bit vouches that no event
    // carries EVF_SELECTED, which saves walking the project.
    if (fresh & PRJFRESH_NOSELECTION)
        NkList_DeleteList(view->selectedEvents, 0, -1, 0);
    else
        Project_CollectEvents(view->project, view->selectedEvents, EVF_SELECTED, EVF_SELECTED, 0);
}

// Linear search by pointer; without a list nothing counts as listed.
bool Listed(const tTRACKVIEW* view, const tEVENT* e)
{
    const tNKLIST* list = view->selectedEvents;
    if (!list)
        return false;
    tEVENT* const* items = static_cast<tEVENT* const*>(list->pItems);
    return std::find(items, items + list->nCount, e) != items + list->nCount;
}

// Flags the event and appends it at most once. An event on the ruler gets the flag but never
// enters the list from here. Nothing is notified, so a caller can add many events and finish with
// one Notify or commit.
void Add(tTRACKVIEW* view, tEVENT* e)
{
    e->dwFlags |= EVF_SELECTED;
    if (!(e->dwFlags & EVF_ONRULER) && view->selectedEvents && !Listed(view, e))
        NkList_InsertList(view->selectedEvents, -1, &e, 1);
}

// Calls f for each other member of e's group. Members are stored as ids, and an id that finds no
// event is skipped. The id array is held across the calls, so f must not add or remove group
// members.
template <typename F> void ForGroupMates(tTRACKVIEW* view, tEVENT* e, F f)
{
    if (!view->project || e->nGroupCount <= 0)
        return;
    int32_t position = 0;
    tEVENTGROUP* group = EventGroup_FindOfEvent(view->project, &position, e);
    if (!group || !group->pMembers)
        return;
    const uint64_t* ids = static_cast<const uint64_t*>(group->pMembers->pItems);
    for (int32_t i = 0; i < group->pMembers->nCount; ++i)
        if (tEVENT* mate = EventGroup_FindEventById(view->project, nullptr, ids[i]))
            if (mate != e)
                f(mate);
}

// Clears the selection in two passes: first the listed events, then every event on the tracks. The
// flags must go before the list is emptied, since the list is what leads to the events. Without a
// list it returns at once and leaves even the flags on the tracks. Callers do the notifying.
void ClearFlagsOfListed(tTRACKVIEW* view)
{
    if (!view->selectedEvents)
        return;
    tEVENT** items = static_cast<tEVENT**>(view->selectedEvents->pItems);
    for (int32_t i = 0; i < view->selectedEvents->nCount; ++i)
        items[i]->dwFlags &= ~EVF_SELECTED;
    NkList_DeleteList(view->selectedEvents, 0, -1, 0);
    // Flagged events the list did not hold (a load, an undo) lose the flag too.
    tNKLIST* tracks = TracksOf(view);
    for (int32_t t = 0; tracks && t < tracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
        for (int32_t k = 0; k < Track_GetEventCount(track); ++k)
            Track_Events(track)[k]->dwFlags &= ~EVF_SELECTED;
    }
}

} // namespace

void TrackView_CommitEventSelection(tTRACKVIEW* view)
{
    TrackView_CommitEventSelectionEx(view, 0);
}

// Set the flags first, then call this: the list is thrown away and rebuilt from EVF_SELECTED, and
// only then are group mates marked from it. Without a list or a project nothing happens, not even
// the change notice.
void TrackView_CommitEventSelectionEx(tTRACKVIEW* view, uint32_t fresh)
{
    if (!view->selectedEvents || !view->project)
        return;
    Collect(view, fresh);
    Notify(view, fresh);
}

// Empties the list but leaves EVF_SELECTED on the events, so a later rebuild from the flags lists
// them again. TrackView_DeselectAllEvents clears both.
void TrackView_ClearEventSelection(tTRACKVIEW* view)
{
    if (!view->selectedEvents || view->selectedEvents->nCount == 0)
        return;
    NkList_DeleteList(view->selectedEvents, 0, -1, 0);
    Notify(view);
}

// Sets or clears the flag of every track and every event directly, without the group or ruler
// tests of Add, and then brings the list in line in one go.
void TrackView_SelectAll(tTRACKVIEW* view, int select)
{
    const int before = TrackView_GetSelectedEventCount(view);
    // Deselecting everything also drops a selected trim edge, which is kept apart from the event
    // flags.
    if (!select)
        TrackView_SelectTrimEdge(view, 0);
    tNKLIST* tracks = TracksOf(view);
    for (int32_t t = 0; tracks && t < tracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
        track->dwFlags = select ? (track->dwFlags | TRKF_SELECTED) : (track->dwFlags & ~TRKF_SELECTED);
        for (int32_t k = 0; k < Track_GetEventCount(track); ++k) {
            tEVENT* e = Track_Events(track)[k];
            e->dwFlags = select ? (e->dwFlags | EVF_SELECTED) : (e->dwFlags & ~EVF_SELECTED);
        }
    }
    if (select) {
        if (view->selectedEvents && view->project)
            Project_CollectEvents(view->project, view->selectedEvents, EVF_SELECTED, EVF_SELECTED, 0);
    } else if (view->selectedEvents) {
        NkList_DeleteList(view->selectedEvents, 0, -1, 0);
    }
    // Only the counts are compared: going from 2 selected events to 5 notifies, while selecting
    // all when all 5 were listed already does not. The redraw below runs either way, because track
    // flags may have changed.
    if (TrackView_GetSelectedEventCount(view) != before)
        Notify(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

int TrackView_GetSelectedEventCount(const tTRACKVIEW* view)
{
    return view && view->selectedEvents ? view->selectedEvents->nCount : 0;
}

// Returns a new list that the caller must free, or null when it cannot be created; a null input
// gives an empty list. The given events come first in their order, then their mates. With A
// grouped with B and C, the input A, A, B gives A, B, C. Locked mates are left out, but a locked
// event in the input stays.
tNKLIST* TrackView_ExpandWithGroupMates(tTRACKVIEW* view, const tNKLIST* list)
{
    tNKLIST* out = nullptr;
    if (NkList_CreateExZ(&out, sizeof(tEVENT*), 16, 16, 0, 0, nullptr, nullptr) < 0 || !out)
        return nullptr;
    // Reads out->pItems afresh on each call, because the list grows between calls and its array
    // may move.
    auto present = [&](tEVENT* e) {
        tEVENT** items = static_cast<tEVENT**>(out->pItems);
        return std::find(items, items + out->nCount, e) != items + out->nCount;
    };
    const int32_t n = list ? list->nCount : 0;
    for (int32_t i = 0; i < n; ++i) {
        tEVENT* e = static_cast<tEVENT* const*>(list->pItems)[i];
        if (!present(e))
            NkList_InsertList(out, -1, &e, 1);
    }
    for (int32_t i = 0; i < n; ++i)
        ForGroupMates(view, static_cast<tEVENT* const*>(list->pItems)[i], [&](tEVENT* mate) {
            if (!(mate->dwFlags & EVF_LOCK) && !present(mate))
                NkList_InsertList(out, -1, &mate, 1);
        });
    return out;
}

// Selects the event and, unless the preference defeats grouping, its group mates. It raises the
// project's change bit but does not call Notify; callers do that after their last change.
void TrackView_SelectEvent(tTRACKVIEW* view, tEVENT* e)
{
    if (!e)
        return;
    Add(view, e);
    if (!g_Prefs.defeatGroupTimelock)
        ForGroupMates(view, e, [&](tEVENT* mate) { Add(view, mate); });
    if (view->project)
        Project_OrChanges(view->project, PRJCHG_EVENTSWITCHES);
}

// Like TrackView_SelectEvent, but takes the mates along whatever the grouping preference says.
void TrackView_SelectWithGroup(tTRACKVIEW* view, tEVENT* e)
{
    if (!e)
        return;
    Add(view, e);
    ForGroupMates(view, e, [&](tEVENT* mate) { Add(view, mate); });
    if (view->project)
        Project_OrChanges(view->project, PRJCHG_EVENTSWITCHES);
}

void TrackView_SelectGroupMatesOfSelection(tTRACKVIEW* view)
{
    if (!view->selectedEvents)
        return;
    // Works on a copy, because selecting a mate appends to the very list being walked and may move
    // its array.
    std::vector<tEVENT*> selected(static_cast<tEVENT**>(view->selectedEvents->pItems),
                                  static_cast<tEVENT**>(view->selectedEvents->pItems) + view->selectedEvents->nCount);
    for (tEVENT* e : selected)
        ForGroupMates(view, e, [&](tEVENT* mate) {
            if (!(mate->dwFlags & EVF_SELECTED))
                TrackView_SelectEvent(view, mate);
        });
}

// Takes out this event alone. Its group mates stay selected, although selecting it may have
// brought them in.
void TrackView_DeselectEvent(tTRACKVIEW* view, tEVENT* e)
{
    if (!e)
        return;
    e->dwFlags &= ~EVF_SELECTED;
    if (tNKLIST* list = view->selectedEvents) {
        tEVENT** items = static_cast<tEVENT**>(list->pItems);
        for (int32_t i = 0; i < list->nCount; ++i)
            if (items[i] == e) {
                // The loop must stop here: the deletion shifts the items and changes the count it
                // runs on. One removal is enough, as Add never lists an event twice.
                NkList_DeleteList(list, i, 1, 0);
                break;
            }
    }
    if (view->project)
        Project_OrChanges(view->project, PRJCHG_EVENTSWITCHES);
}

// The answer comes from the event's flag, but an empty list means no at once, so a flag left
// behind by TrackView_ClearEventSelection does not count.
bool TrackView_IsEventSelected(tTRACKVIEW* view, int trackIndex, int eventIndex)
{
    if (!TrackView_GetSelectedEventCount(view))
        return false;
    tTRACK* track = TrackAt(view, trackIndex);
    const tEVENT* e = track ? Track_GetEvent(track, eventIndex) : nullptr;
    return e && (e->dwFlags & EVF_SELECTED);
}

// Replaces the selection by the hit event and sets the anchor for a later
// TrackView_SelectEventRange. A time of -1 stands for the event's start and any other negative
// time for its end: with start 100 and length 50, -1 gives 100, -2 gives 150, and 120 stays 120. A
// hit on a ruler event or on nothing just clears the selection.
int TrackView_SelectHitEvent(tTRACKVIEW* view, const tTVHIT* hit, int64_t time)
{
    tTOOLSTATE* st = Tools_Of(view);
    ClearFlagsOfListed(view);
    st->anchorTrack = hit->trackIndex;
    if (time == -1)
        time = hit->event ? hit->event->nStart : 0;
    else if (time < 0)
        time = hit->event ? hit->event->nStart + hit->event->nLength : 0;
    st->anchorTime = time;
    // No track index has this value, so the next range call cannot match the remembered range and
    // return early.
    st->rangeTrack = -1000;
    if (hit->event && !(hit->event->dwFlags & EVF_ONRULER))
        TrackView_SelectEvent(view, hit->event);
    Notify(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return hit->event != nullptr;
}

// Returns 0 without any change when there is no such event or it lies on the ruler. Switching on
// may bring group mates along; switching off affects this event only.
int TrackView_ToggleEventSelection(tTRACKVIEW* view, int trackIndex, int eventIndex)
{
    tTRACK* track = TrackAt(view, trackIndex);
    tEVENT* e = track ? Track_GetEvent(track, eventIndex) : nullptr;
    if (!e || (e->dwFlags & EVF_ONRULER))
        return 0;
    if (e->dwFlags & EVF_SELECTED)
        TrackView_DeselectEvent(view, e);
    else
        TrackView_SelectEvent(view, e);
    Notify(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return 1;
}

void TrackView_SelectEventRange(tTRACKVIEW* view, int trackIndex, int64_t time)
{
    tTOOLSTATE* st = Tools_Of(view);
    // Repeated calls for the same spot would rebuild the same selection, so they end here before
    // anything is cleared.
    if (trackIndex == st->rangeTrack && time == st->rangeTime)
        return;
    st->rangeTrack = trackIndex;
    st->rangeTime = time;
    ClearFlagsOfListed(view);
    tNKLIST* tracks = TracksOf(view);
    const int count = tracks ? tracks->nCount : 0;
    int first, last;
    const int a = st->anchorTrack, b = trackIndex;
    // A negative index means no track. Both negative covers all tracks; with one negative the
    // range runs from track 0 to the other, so -1 and 3 give tracks 0 to 3, and 4 and 2 give 2 to
    // 4.
    if (a < 0 && b < 0) {
        first = 0;
        last = count - 1;
    } else if (a < 0 || b < 0) {
        first = 0;
        last = std::max(a, b);
    } else {
        first = std::min(a, b);
        last = std::max(a, b);
    }
    const int64_t lo = std::min(st->anchorTime, time), hi = std::max(st->anchorTime, time);
    for (int t = first; t <= last && t < count; ++t) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
        for (int32_t k = 0; k < Track_GetEventCount(track); ++k) {
            tEVENT* e = Track_Events(track)[k];
            // The upper end is inclusive, the lower one is not: an event from 100 to 150 is taken
            // when hi is 100 but not when lo is 150. So a range of zero width still picks the
            // event under it. Add is used directly, so group mates outside the range stay out.
            if (e->nStart <= hi && e->nStart + e->nLength > lo)
                Add(view, e);
        }
    }
    TrackView_CommitEventSelection(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

// Clears flags and list but skips Notify, so group mates are not marked again here; only the
// general change bit is raised.
void TrackView_DeselectAllEvents(tTRACKVIEW* view)
{
    ClearFlagsOfListed(view);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

void TrackView_ClearTrackMarks(tTRACKVIEW* view)
{
    tNKLIST* tracks = TracksOf(view);
    for (int32_t t = 0; tracks && t < tracks->nCount; ++t)
        static_cast<tTRACK**>(tracks->pItems)[t]->dwFlags &= ~TRKF_EDITMARK;
}

// Old marks are dropped first, so afterwards exactly the tracks of the listed events are marked.
// Events without a track are passed over.
void TrackView_MarkTracksOfEvents(tTRACKVIEW* view, const tNKLIST* list)
{
    TrackView_ClearTrackMarks(view);
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        tEVENT* e = static_cast<tEVENT* const*>(list->pItems)[i];
        if (e->pTrack)
            e->pTrack->dwFlags |= TRKF_EDITMARK;
    }
}

// Follows groups from track to track. A mate counts only if it ends after time: one from 100 to
// 150 counts at 149 but not at 150. The events of the given track itself are not tested against
// time.
void TrackView_MarkGroupMateTracks(tTRACKVIEW* view, tTRACK* track, int64_t time)
{
    for (int32_t k = 0; k < Track_GetEventCount(track); ++k)
        ForGroupMates(view, Track_Events(track)[k], [&](tEVENT* mate) {
            tTRACK* other = mate->pTrack;
            if (!other || (other->dwFlags & TRKF_EDITMARK) || mate->nStart + mate->nLength <= time)
                return;
            // The mark is set before going deeper. Since marked tracks are skipped above, groups
            // linking tracks in a circle cannot recurse forever.
            other->dwFlags |= TRKF_EDITMARK;
            TrackView_MarkGroupMateTracks(view, other, time);
        });
}

void TrackView_ExtendTrackMarksByGroups(tTRACKVIEW* view, int64_t time)
{
    tNKLIST* tracks = TracksOf(view);
    // The marked tracks are gathered before any walk, because the walks set further marks; tracks
    // marked on the way have already been followed by the recursion.
    std::vector<tTRACK*> marked;
    for (int32_t t = 0; tracks && t < tracks->nCount; ++t)
        if (static_cast<tTRACK**>(tracks->pItems)[t]->dwFlags & TRKF_EDITMARK)
            marked.push_back(static_cast<tTRACK**>(tracks->pItems)[t]);
    for (tTRACK* track : marked)
        TrackView_MarkGroupMateTracks(view, track, time);
}

void TrackView_InvalidatePrerenderOfMarkedTracks(tPROJECT* project, tTRACKVIEW* view)
{
    tNKLIST* tracks = TracksOf(view);
    for (int32_t t = 0; project && tracks && t < tracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
        if (track->dwFlags & TRKF_EDITMARK)
            PrerenderCache_InvalidateTrack(project, track, 0);
    }
}

// Only tracks carrying TRKF_EDITMARK are saved, so marks must be set, and extended by groups if
// wanted, before this is called.
void TrackView_SaveMarkedTracks(tTRACKVIEW* view)
{
    tNKLIST* tracks = TracksOf(view);
    for (int32_t t = 0; tracks && t < tracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
        if (track->dwFlags & TRKF_EDITMARK)
            (void)EditTx_SaveTrack(view->project, track, UNDOSAVE_TRACKEVENTS, 0);
    }
}

void TrackView_RefreshEventSelection(tTRACKVIEW* view)
{
    TrackView_RefreshEventSelectionEx(view, 0);
}

void TrackView_RefreshEventSelectionEx(tTRACKVIEW* view, uint32_t fresh)
{
    if (view->selectedEvents) {
        if (view->project)
            Collect(view, fresh);
        else
            NkList_DeleteList(view->selectedEvents, 0, -1, 0);
    }
    // The hit holds a bare event pointer. It is dropped because the list is relisted after changes
    // that may have replaced events, such as a cancelled edit.
    Tools_Of(view)->hit = {-1, nullptr, -1, nullptr};
    view->viewFlags |= TVF_CHANGED;
}

// Without toggle this only adds events; those selected outside the rectangle stay selected. Tracks
// and times may be given in either order.
void TrackView_SelectEventsInRect(tTRACKVIEW* view, int64_t time1, int64_t time2, int track1, int track2, int toggle)
{
    tNKLIST* tracks = TracksOf(view);
    const int count = tracks ? tracks->nCount : 0;
    const int first = std::max(0, std::min(track1, track2));
    // With no tracks this becomes -1, so the loop below does not run and the null track list is
    // never read.
    const int last = std::min(count - 1, std::max(track1, track2));
    const int64_t lo = std::min(time1, time2), hi = std::max(time1, time2);
    bool changed = false;
    for (int t = first; t <= last; ++t) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
        for (int32_t k = 0; k < Track_GetEventCount(track); ++k) {
            tEVENT* e = Track_Events(track)[k];
            // Both ends are open, unlike the range selection: an event that merely touches an edge
            // of the rectangle is not hit.
            if (!(e->nStart < hi && e->nStart + e->nLength > lo))
                continue;
            if (toggle && (e->dwFlags & EVF_ONRULER))
                continue;
            if (toggle && (e->dwFlags & EVF_SELECTED)) {
                TrackView_DeselectEvent(view, e);
                changed = true;
            } else if (!(e->dwFlags & EVF_SELECTED)) {
                TrackView_SelectEvent(view, e);
                changed = true;
            }
        }
    }
    if (changed) {
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        Notify(view);
    }
}

// Copies each event's selected flag into a second flag, clearing it where the event is not
// selected, so nothing of an earlier save survives.
void TrackView_SaveEventSelectionFlags(tTRACKVIEW* view)
{
    tNKLIST* tracks = TracksOf(view);
    for (int32_t t = 0; tracks && t < tracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
        for (int32_t k = 0; k < Track_GetEventCount(track); ++k) {
            tEVENT* e = Track_Events(track)[k];
            e->dwFlags = (e->dwFlags & EVF_SELECTED) ? (e->dwFlags | EVF_SAVEDSELECT) : (e->dwFlags & ~EVF_SAVEDSELECT);
        }
    }
}

// Events without the saved flag end up unselected, even if selected since the save. The saved
// flags stay, so a restore can be repeated. The list is rebuilt, but notifying is left to the
// caller.
void TrackView_RestoreEventSelectionFlags(tTRACKVIEW* view)
{
    tNKLIST* tracks = TracksOf(view);
    for (int32_t t = 0; tracks && t < tracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[t];
        for (int32_t k = 0; k < Track_GetEventCount(track); ++k) {
            tEVENT* e = Track_Events(track)[k];
            e->dwFlags = (e->dwFlags & EVF_SAVEDSELECT) ? (e->dwFlags | EVF_SELECTED) : (e->dwFlags & ~EVF_SELECTED);
        }
    }
    if (view->selectedEvents && view->project)
        Project_CollectEvents(view->project, view->selectedEvents, EVF_SELECTED, EVF_SELECTED, 0);
}
