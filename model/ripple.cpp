// Post-edit ripple: edits record where they removed or inserted time; applying the ripple moves the
// later events, their envelope points, markers and regions by the recorded amount.
#include "model/ripple.h"

#include "include/event.h"
#include "include/track.h"
#include "include/prefs.h"
#include "model/bus_envelope_edits.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/markers.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/track.h"
#include "model/track_motion.h"
#include "model/video_ctx.h"
#include "model/video_fx.h"
#include "nkvideofx.h"
#include "nklist.h"
#include "persist/undo_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace {

// The three id lists of the ripple state share these flags, so Ripple_Init creates them alike.
constexpr uint32_t kListFlags = NKLIST_NOSHRINK | NKLIST_ZEROFILL;
constexpr uint32_t kEditMark = 0x800000;
constexpr uint32_t kMateMark = 0x1000000;
constexpr uint32_t kTrackRippled = 0x100000;   // track flag: rippled with flagged tracks
// These bits are tested beside EVF_LOCK, never instead of it: Event_IsInRippleRange and
// Ripple_AddMovableEvent refuse an event that has either.
constexpr uint32_t kNeverRippled = EVF_POSITIONLOCK | EVF_PROTECTED;

tTRACK** TrackItems(tPROJECT* p)
{
    return static_cast<tTRACK**>(p->pTracks->pItems);
}

int32_t TrackCount(tPROJECT* p)
{
    return p && p->pTracks ? p->pTracks->nCount : 0;
}

void Changed()
{
    Model_OrGeneralChanges(GENCHG_RIPPLE);
}

// Appends without looking for a duplicate. A repeated id does no harm, because the event lists are
// only searched for membership. A null list means the state was never initialised.
NKRESULT AddId64(tNKLIST* list, uint64_t id)
{
    return list ? NkList_InsertList(list, -1, &id, 1) : NK_E_UNEXPECTED;
}

// Markers, regions and CD marks at or after the point move by the amount (never before the point
// when time is closed).
void RippleMarkerList(tNKLIST* list, int64_t point, int64_t amount)
{
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        auto* m = static_cast<_nkmarker**>(list->pItems)[i];
        if (!m || m->nPosition < point)
            continue;
        int64_t to = m->nPosition + amount;
        m->nPosition = amount < 0 && to < point ? point : to;
    }
}

}  // namespace

NKRESULT Ripple_Init(tRIPPLESTATE* state)
{
    // Zeroed before the first list is made, so that after a failure part way Ripple_Free finds
    // null for the lists not yet created and not leftover memory.
    std::memset(state, 0, sizeof(*state));
    // The item sizes must match how the lists are read: 4 bytes for the uint32_t track ids of
    // List_ContainsId, 8 bytes for the uint64_t event ids of List_ContainsId64.
    NKRESULT hr = Model_CreateList(&state->pTracks, 4, 16, 16, kListFlags);
    if (NK_SUCCEEDED(hr))
        hr = Model_CreateList(&state->pStayEvents, 8, 16, 16, kListFlags);
    if (NK_SUCCEEDED(hr))
        hr = Model_CreateList(&state->pFollowEvents, 8, 16, 16, kListFlags);
    if (NK_FAILED(hr))
        Ripple_Free(state);
    return hr;
}

void Ripple_Free(tRIPPLESTATE* state)
{
    NkList_Destroy(state->pTracks);
    NkList_Destroy(state->pStayEvents);
    NkList_Destroy(state->pFollowEvents);
    std::memset(state, 0, sizeof(*state));
}

void Ripple_Clear(tRIPPLESTATE* state)
{
    // The list pointers are held here across the memset, which would otherwise lose them. The
    // lists are emptied but not destroyed, so the state can take a new ripple at once.
    tNKLIST* lists[3] = {state->pTracks, state->pStayEvents, state->pFollowEvents};
    for (tNKLIST* l : lists)
        if (l)
            NkList_DeleteList(l, 0, -1, 0);
    std::memset(state, 0, sizeof(*state));
    state->pTracks = lists[0];
    state->pStayEvents = lists[1];
    state->pFollowEvents = lists[2];
}

// Pulls a time onto a frame boundary only when it is within 6 units of one (a unit is 1e-7
// seconds); it does not quantise other times. At 30 frames per second, 333330 gives d = 0.9999,
// down 0 and up 333333, so it becomes 333333. 400000 lies between 333333 and 666667 and is
// returned unchanged.
int64_t Time_SnapToFrame(int64_t t, double rate)
{
    // Without a usable rate there is no frame grid, and the division by rate below must not be
    // reached.
    if (rate <= 0)
        return t;
    double d = static_cast<double>(t) * 1e-7 * rate;
    int64_t down = static_cast<int64_t>(std::floor(std::floor(d) / rate * 10000000.0 + 0.5));
    int64_t up = static_cast<int64_t>(std::floor(std::ceil(d) / rate * 10000000.0 + 0.5));
    if (std::llabs(t - down) <= 6)
        return down;
    if (std::llabs(t - up) <= 6)
        return up;
    return t;
}

// Both outcomes count as success: NK_S_FALSE says the id was appended, NK_S_OK that it was already
// there. Test with NK_FAILED, not by comparing with NK_S_OK.
NKRESULT List_AddUniqueId(tNKLIST* list, uint32_t id)
{
    if (!list)
        return NK_E_INVALIDARG;
    if (List_ContainsId(list, -1, id))
        return NK_S_OK;
    NKRESULT hr = NkList_InsertList(list, -1, &id, 1);
    return NK_FAILED(hr) ? hr : NK_S_FALSE;
}

bool List_ContainsId(const tNKLIST* list, int32_t count, uint32_t id)
{
    if (!list)
        return false;
    // A count limits the search to the first entries; a negative one, or one beyond the list,
    // means the whole list.
    int32_t n = count < 0 || count > list->nCount ? list->nCount : count;
    const auto* ids = static_cast<const uint32_t*>(list->pItems);
    for (int32_t i = 0; i < n; ++i)
        if (ids[i] == id)
            return true;
    return false;
}

bool List_ContainsId64(uint64_t id, const tNKLIST* list)
{
    // A null list holds nothing, which lets Project_InsertTime pass null for both the stays and
    // the follows.
    if (!list)
        return false;
    const auto* ids = static_cast<const uint64_t*>(list->pItems);
    for (int32_t i = 0; i < list->nCount; ++i)
        if (ids[i] == id)
            return true;
    return false;
}

// The range includes start and excludes limit, and a negative limit leaves it open. Only the
// event's start is judged: an event that begins before start and reaches across it is not in
// range.
bool Event_IsInRippleRange(const tEVENT* e, int64_t start, int64_t limit)
{
    return e && !(e->dwFlags & EVF_LOCK) && e->nStart >= start && !(e->dwFlags & kNeverRippled) &&
           (limit < 0 || e->nStart < limit);
}

// Kinds 1 to 3 adjust the pending ripple so that one ripple covers several edits; if none is
// pending they start a new one, stored as kind 0. Callers must add their stay and follow events
// after this call, since a new ripple empties those lists.
NKRESULT Ripple_Record(tPROJECT* project, tTRACK* track, int64_t a, int64_t b, int64_t c, int addFlagged,
                       int32_t kind, int useStart)
{
    if (!project)
        return NK_E_INVALIDARG;
    tRIPPLESTATE& s = project->ripple;
    if (!s.pTracks)
        return NK_E_UNEXPECTED;
    // Saved before anything changes, so that undo gets back the earlier ripple state.
    EditTx_SaveRippleState(project, UNDOSAVE_RIPPLESTATE);
    CProjectLock lock(project, 1);
    bool extend = kind >= 1 && kind <= 3 && (s.dwFlags & RIPPLEF_PENDING);
    if (extend) {
        int64_t second = s.nSecond;
        // Ripple_SetSpan later works out kinds 1 and 2 from the saved second time, so it must be
        // the one given here.
        s.nSavedFirst = a;
        s.nSavedSecond = b;
        switch (kind) {
        case 1:
            // Kind 1 keeps the pending start. With start 100, a = 80, b = 90 and c = 5, the second
            // time becomes 90 and the amount 100 - 80 - 5 = 15.
            s.nSecond = b;
            s.nAmount = s.nStart - a - c;
            break;
        case 2:
            // Kind 2 takes a new start but keeps the pending second time. With that at 200, b =
            // 230 and c = -10, the amount is -10 + 30 = 20.
            s.nStart = a;
            s.nAmount = c + (b - second);
            break;
        default:
            // Kind 3 leaves both times alone and changes the amount only: start 100, a = 120 and c
            // = 0 give 20.
            s.nAmount = c + (a - s.nStart);
            break;
        }
        s.nKind = kind;
    } else {
        // Drops the tracks and events of the ripple before, which must not be moved by the new
        // one.
        Ripple_Clear(&s);
        s.nStart = a;
        s.nSecond = b;
        s.nAmount = c;
        s.nKind = 0;
    }
    // Recording lifts a freeze, so Ripple_SetSpan works again, and the ripple point is chosen anew
    // by this call's useStart, even when a pending ripple is extended.
    s.dwFlags = (s.dwFlags & ~(RIPPLEF_FROZEN | RIPPLEF_ATSTART)) | RIPPLEF_PENDING | (useStart ? RIPPLEF_ATSTART : 0u);
    if (addFlagged)
        for (int32_t i = 0; i < TrackCount(project); ++i)
            if (TrackItems(project)[i]->dwFlags & kTrackRippled)
                Ripple_AddAffectedTrack(project, TrackItems(project)[i]);
    if (track)
        Ripple_AddAffectedTrack(project, track);
    Changed();
    return NK_S_OK;
}

// Changes the span of the ripple last recorded without recording again. A time of -1 keeps the
// second time, and the amount follows from the recorded kind. A frozen state and kind 3 are
// refused with NK_S_FALSE and left as they are.
NKRESULT Ripple_SetSpan(tPROJECT* project, int64_t time, int64_t amount)
{
    if (!project)
        return NK_E_INVALIDARG;
    tRIPPLESTATE& s = project->ripple;
    if (s.dwFlags & RIPPLEF_FROZEN)
        return NK_S_FALSE;
    switch (s.nKind) {
    case 0:
        if (time != -1)
            s.nSecond = time;
        s.nAmount = amount;
        break;
    case 1:
        if (time != -1)
            s.nSecond = time;
        s.nAmount = s.nStart + amount - s.nSavedSecond;
        break;
    case 2:
        if (time != -1)
            s.nSecond = time;
        // Same sum as kind 2 of Ripple_Record: with a saved second of 230, an amount of -10 and
        // the second time at 200, the result is 20. A time passed in has already replaced the
        // second time here, so it enters the sum.
        s.nAmount = s.nSavedSecond + amount - s.nSecond;
        break;
    default:
        return NK_S_FALSE;
    }
    Changed();
    return NK_S_OK;
}

// Either output may be null. With no project or nothing pending they are set to 0, so the caller
// never reads an old value.
bool Ripple_GetPending(tPROJECT* project, int64_t* time, int64_t* amount)
{
    bool pending = project && (project->ripple.dwFlags & RIPPLEF_PENDING);
    if (time)
        *time = pending ? project->ripple.nSecond : 0;
    if (amount)
        *amount = pending ? project->ripple.nAmount : 0;
    return pending;
}

NKRESULT Ripple_AddAffectedTrack(tPROJECT* project, tTRACK* track)
{
    if (!project || !track)
        return NK_E_INVALIDARG;
    // The id is kept, not the pointer; Ripple_Apply matches it against the project's tracks, and
    // an id that no longer has a track is passed over.
    return List_AddUniqueId(project->ripple.pTracks, track->dwId);
}

// An event listed here stays put even if it is in range or also listed as a follower, because
// Track_RippleEvents tests the stays last.
NKRESULT Ripple_AddEvent(tPROJECT* project, tEVENT* e)
{
    if (!project || !e)
        return NK_E_INVALIDARG;
    return AddId64(project->ripple.pStayEvents, e->nId);
}

NKRESULT Ripple_AddMovableEvent(tPROJECT* project, tEVENT* e)
{
    if (!project || !e)
        return NK_E_INVALIDARG;
    // Followers move without the range test, which is where locks are otherwise checked, so locked
    // events have to be kept out here.
    if ((e->dwFlags & EVF_LOCK) || (e->dwFlags & kNeverRippled))
        return NK_S_FALSE;
    return AddId64(project->ripple.pFollowEvents, e->nId);
}

namespace {

// Stops at the first failure and leaves the ids added so far in the list. An event skipped with
// NK_S_FALSE is no failure, and a null list adds nothing.
NKRESULT AddEach(tPROJECT* project, tNKLIST* events, NKRESULT (*add)(tPROJECT*, tEVENT*))
{
    for (int32_t i = 0; events && i < events->nCount; ++i) {
        NKRESULT hr = add(project, static_cast<tEVENT**>(events->pItems)[i]);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

}  // namespace

NKRESULT Ripple_AddEvents(tPROJECT* project, tNKLIST* events)
{
    return AddEach(project, events, Ripple_AddEvent);
}

NKRESULT Ripple_AddMovableEvents(tPROJECT* project, tNKLIST* events)
{
    return AddEach(project, events, Ripple_AddMovableEvent);
}

// Moves the chosen events of one track by the amount, and its envelope points from point on. start
// and limit choose events, while point only concerns the envelopes, so the two can differ.
// Followers move wherever they start, but only if their track is rippled at all.
NKRESULT Track_RippleEvents(tTRACK* t, int64_t start, int64_t point, int64_t amount, int64_t limit,
                            const tNKLIST* stays, const tNKLIST* follows, int shiftKeyframes, int recordUndo)
{
    if (!t)
        return NK_E_INVALIDARG;
    tPROJECT* project = t->pProject;
    CProjectLock lock(project, 1);
    // The before-images must be taken before the first mark or move, or undo would bring back
    // altered events.
    if (recordUndo) {
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKEVENTS, 0);
        (void)EditTx_SaveTrack(project, t, t->nType == TRACKTYPE_VIDEO ? UNDOSAVE_VIDEOBLOCK : UNDOSAVE_TRACKBLOCK, 0);
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKENVELOPES, 0);
    }
    Track_BuildSegments(t, 0);
    Track_ClearEventEditFlags(t, 1);
    // The whole set is chosen before the first move, so that the range test sees old positions
    // only and a change of event order cannot disturb the walk.
    std::vector<tEVENT*> moving;
    for (int32_t i = 0; i < Track_GetEventCount(t); ++i) {
        tEVENT* e = Track_Events(t)[i];
        bool selected = Event_IsInRippleRange(e, start, limit) || List_ContainsId64(e->nId, follows);
        if (selected && !List_ContainsId64(e->nId, stays)) {
            e->dwFlags |= kEditMark;
            moving.push_back(e);
        }
    }
    Track_RebuildSegments(t);
    // The rate of the project's preview format gives the frame grid that moved starts are snapped
    // to.
    double rate = VideoCtx_GetFormat(project, project->nPreviewCtxIndex, nullptr, nullptr, nullptr);
    for (tEVENT* e : moving) {
        int64_t to = e->nStart + amount;
        if (to < 0) {
            // The part before time 0 is cut off; the event keeps its rippled end.
            int64_t newStart = -amount;
            // Take an event at 100 with length 200 and an amount of -150. The time that lands on 0
            // is 150, and the remaining length is 100 - 150 + 200 = 150. The event is trimmed to
            // 150..300 and then set to start at 0, so it ends at 150, where the plain move would
            // have put its end.
            int64_t length = e->nStart + amount + e->nLength;
            // An event that would end at or before 0 is kept as a stub of one unit, since its
            // length must stay positive.
            if (length <= 0)
                length = 1;
            Event_SetExtent(e, &newStart, &length, 1, nullptr);
            Event_SetStart(project, e, 0, nullptr, 1);
        } else {
            // Adding the amount can leave a start a few units off a frame because of rounding; the
            // snap takes that out and leaves starts that were between frames alone.
            if (rate > 0)
                to = Time_SnapToFrame(to, rate);
            Event_SetStart(project, e, to, nullptr, 1);
        }
    }
    // Moved events may have passed ones that stayed, so the order is restored before the segments
    // are built from it.
    Track_SortEvents(t);
    Track_BuildSegments(t, 0);
    Track_ClearEventEditFlags(t, 1);
    if (shiftKeyframes && amount != 0)
        return EnvelopeSet_ShiftPointsFrom(&t->envelopes, point, amount, -1, 1);
    return NK_S_OK;
}

// Works in the order tracks, markers, clearing, project length. value is the track id of mode 1
// and is unused in the others. limit bounds which events move, but not the envelope points or
// markers.
NKRESULT Ripple_Apply(tPROJECT* project, int32_t value, uint32_t flags, int64_t limit)
{
    if (!project)
        return NK_E_INVALIDARG;
    tRIPPLESTATE& s = project->ripple;
    if (!(s.dwFlags & RIPPLEF_PENDING))
        return NK_S_FALSE;
    const uint32_t mode = flags & RIPPLE_MODEMASK;
    // Refused before the lock is taken or an edit opened, so there is nothing to undo on this
    // path.
    if (mode == 0 || mode == 6 || mode == 7)
        return NK_E_NOTIMPL;
    CProjectLock lock(project, 1);
    int64_t point = (s.dwFlags & RIPPLEF_ATSTART) ? s.nStart : s.nSecond;
    // With this preference, envelopes and markers move from the middle of the span: start 100 and
    // second 200 give 150. Halving the difference instead of the sum keeps large times from
    // overflowing.
    if (g_Prefs.eventCenterRippleForMetadata && !(s.dwFlags & RIPPLEF_ATSTART) && s.nSecond > s.nStart)
        point = s.nStart + (s.nSecond - s.nStart) / 2;
    const int shiftKeyframes = !(flags & RIPPLEF_APPLY_NOKEYFRAMES);
    const bool oneEdit = (flags & RIPPLEF_APPLY_ONEEDIT) != 0;
    // Paired with EditTx_End at the bottom. Code in between must not return early, or the edit
    // would stay open; failures travel in hr instead.
    if (oneEdit)
        (void)EditTx_Begin(project, EDITKIND_POSTEDITRIPPLE, nullptr);
    NKRESULT hr = NK_S_OK;
    std::vector<tTRACK*> chosen;
    if (mode == 3 || mode == 5) {
        if (flags & RIPPLEF_APPLY_GROUPS) {
            // Group mates of events that move pull their tracks in; tracks added are walked too.
            for (int32_t k = 0; k < s.pTracks->nCount; ++k) {
                tTRACK* t = Project_FindTrackById(project, static_cast<uint32_t*>(s.pTracks->pItems)[k]);
                for (int32_t i = 0; t && i < Track_GetEventCount(t); ++i) {
                    tEVENT* e = Track_Events(t)[i];
                    if (!Event_IsInRippleRange(e, s.nStart, limit) || e->nGroupCount == 0)
                        continue;
                    tEVENTGROUP* group = EventGroup_FindOfEvent(project, nullptr, e);
                    for (int32_t m = 0; group && m < group->pMembers->nCount; ++m) {
                        uint64_t id = static_cast<uint64_t*>(group->pMembers->pItems)[m];
                        if (tEVENT* mate = EventGroup_FindEventById(project, nullptr, id))
                            if (mate->pTrack)
                                Ripple_AddAffectedTrack(project, mate->pTrack);
                    }
                }
            }
        }
        for (int32_t i = 0; i < TrackCount(project); ++i)
            if (List_ContainsId(s.pTracks, -1, TrackItems(project)[i]->dwId))
                chosen.push_back(TrackItems(project)[i]);
    } else {
        for (int32_t i = 0; i < TrackCount(project); ++i) {
            tTRACK* t = TrackItems(project)[i];
            if (mode == 2 || (mode == 1 && t->dwId == static_cast<uint32_t>(value)) ||
                (mode == 4 && (t->dwFlags & TRKF_SELECTED)))
                chosen.push_back(t);
        }
    }
    // A failure leaves the tracks before it moved, skips the markers and the clearing, and so
    // keeps the ripple pending.
    for (tTRACK* t : chosen) {
        hr = Track_RippleEvents(t, s.nStart, point, s.nAmount, limit, s.pStayEvents, s.pFollowEvents, shiftKeyframes, 1);
        if (NK_FAILED(hr))
            break;
    }
    if (NK_SUCCEEDED(hr) && (mode == 2 || mode == 5) && shiftKeyframes) {
        // All four lists are saved before the first is changed, so that undo returns them
        // together.
        EditTx_SaveMarkers(project, -1, UNDOSAVE_MARKERS);
        EditTx_SaveMarkers(project, -1, UNDOSAVE_REGIONS);
        EditTx_SaveMarkers(project, -1, UNDOSAVE_CDTRACKS);
        EditTx_SaveMarkers(project, -1, UNDOSAVE_KEYFRAMEMARKERS);
        RippleMarkerList(project->pMarkers, point, s.nAmount);
        RippleMarkerList(project->pRegions, point, s.nAmount);
        RippleMarkerList(project->pCdTracks, point, s.nAmount);
        RippleMarkerList(project->pKeyframeMarkers, point, s.nAmount);
        // The bus rows' and the video output's automation follows the timeline it belongs to.
        if (g_Prefs.lockEnvelopesToEvents && s.nAmount != 0)
            BusTrack_RippleEnvelopes(project, point, s.nAmount, s.nAmount > 0, 1);
    }
    if (NK_SUCCEEDED(hr) && (flags & RIPPLEF_APPLY_CLEAR)) {
        // Clearing also zeroes the amount and times used above, so it must come after the last
        // step that reads them. The save lets undo bring the pending ripple back.
        EditTx_SaveRippleState(project, UNDOSAVE_RIPPLESTATE);
        Ripple_Clear(&s);
        Changed();
    }
    // Runs after a failure too, since some tracks may already have moved.
    Project_UpdateLength(project, 0, 0);
    if (oneEdit) {
        // A failed track step still closes the edit: what changed stays undoable.
        EditTx_MarkDirty(project);
        (void)EditTx_End(project, 0);
    }
    return hr;
}

// Passes no track id and no limit, so mode 1 needs the longer overload.
NKRESULT Ripple_Apply(tPROJECT* project, uint32_t flags)
{
    return Ripple_Apply(project, -1, flags, -1);
}

NKRESULT Ripple_ApplyByMode(tPROJECT* project, int asOneEdit)
{
    if (!g_Prefs.autoExecutePostEditRipple)
        return NK_S_OK;
    uint32_t flags;
    switch (g_Prefs.autoExecutePostEditRippleCommand) {
    case 32190: flags = 0x2002; break;
    case 32191: flags = 0x2005; break;
    case 32192: flags = 0x2003; break;
    default: return static_cast<int32_t>(g_Prefs.autoExecutePostEditRippleCommand) - 32192;
    }
    // Command 32190 stands for mode 2, which takes all tracks already, so grouped events have no
    // further track to pull in.
    if (g_Prefs.autoExecutePostEditRippleCommand != 32190 && !g_Prefs.defeatGroupTimelock)
        flags |= RIPPLEF_APPLY_GROUPS;
    if (asOneEdit)
        flags |= RIPPLEF_APPLY_ONEEDIT;
    return Ripple_Apply(project, -1, flags, -1);
}

// Events A 0..100, B 100..150 and C 150..250: dropping C on A puts C at 0 and moves A and B later
// by 100, to 100 and 200. Dropping A on C puts A at 150 and moves B and C earlier by 100, to 0 and
// 50. The total extent stays the same.
NKRESULT Event_ShuffleToTime(tPROJECT* project, tEVENT* e, int64_t time, int asOneEdit)
{
    if (!e || !e->pTrack)
        return NK_E_INVALIDARG;
    tTRACK* t = e->pTrack;
    if (!project)
        project = t->pProject;
    CProjectLock lock(project, 1);
    Track_BuildSegments(t, 0);
    const tSEGMENT* found = Track_GetSegment(t, Track_FindSegmentAt(t, time));
    if (!found || !found->pA || found->pA == e)
        return NK_S_OK;
    if (asOneEdit) {
        (void)EditTx_Begin(project, EDITKIND_POSTEDITRIPPLE, nullptr);
        // Calls itself once with asOneEdit off, inside the edit opened here. The checks above come
        // first, so a drop on a gap or on the event itself opens no edit.
        NKRESULT hr = Event_ShuffleToTime(project, e, time, 0);
        if (NK_SUCCEEDED(hr))
            EditTx_MarkDirty(project);
        (void)EditTx_End(project, 0);
        return hr;
    }
    tEVENT* target = found->pA;
    // The moved event's own stretch: without the crossfades it shares with its neighbours.
    int64_t g = e->nStart, end = e->nStart + e->nLength;
    // If the previous event ends at 110, this one covers 100..200 and the next starts at 190, then
    // g becomes 110, end 190 and the size 80.
    if (const tSEGMENT* first = Track_GetSegment(t, Track_FindSegmentAt(t, e->nStart)))
        if (first->pA == e && first->pB)
            g = first->pB->nStart + first->pB->nLength;
    // The end is exclusive, so the event's last unit is looked up; at end itself the next event's
    // segment would be found.
    if (const tSEGMENT* last = Track_GetSegment(t, Track_FindSegmentAt(t, end - 1)))
        if (last->pA != e)
            end = last->nStart;
    // Crossfades that meet or overlap would leave a negative stretch; it counts as 0.
    const int64_t size = std::max<int64_t>(end - g, 0);
    const bool left = target->nStart <= e->nStart;
    // Moving left, the event takes the target's start; moving right, it takes the target's end, so
    // that its own end falls there.
    const int64_t to = left ? target->nStart : target->nStart + target->nLength - e->nLength;
    const int64_t point = left ? target->nStart : g;
    NKRESULT hr = Ripple_Record(project, t, point, point, left ? size : -size, 0, 0, 1);
    if (NK_FAILED(hr))
        return hr;
    // Must follow Ripple_Record, which empties the stay list. Without this entry the ripple would
    // move the event a second time.
    Ripple_AddEvent(project, e);
    (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKEVENTS, 0);
    // The event and its group mates move by one delta and stay out of the ripple.
    const int64_t delta = to - e->nStart;
    std::vector<tEVENT*> movers{e};
    e->dwFlags |= kEditMark;
    for (int32_t pos = 0;;) {
        tEVENTGROUP* group = EventGroup_FindOfEvent(project, &pos, e);
        if (!group)
            break;
        for (int32_t m = 0; m < group->pMembers->nCount; ++m) {
            tEVENT* mate = EventGroup_FindEventById(project, nullptr, static_cast<uint64_t*>(group->pMembers->pItems)[m]);
            // A mate can share more than one group with the event; the search keeps it from being
            // moved twice.
            if (!mate || mate == e || std::find(movers.begin(), movers.end(), mate) != movers.end())
                continue;
            mate->dwFlags |= kEditMark | kMateMark;
            Ripple_AddEvent(project, mate);
            (void)EditTx_SaveTrack(project, mate->pTrack, UNDOSAVE_TRACKEVENTS, 0);
            movers.push_back(mate);
        }
    }
    for (tEVENT* m : movers) {
        // Moved before the ripple is applied, using the delta worked out from the old start. A
        // mate that would land before 0 stops at 0.
        Event_SetStart(project, m, std::max<int64_t>(m->nStart + delta, 0), nullptr, 0);
        Track_BuildSegments(m->pTrack, 0);
    }
    // Moving left, events up to the old end shift. Moving right, the target must shift too, and as
    // the limit is exclusive it lies one unit past the target's start.
    int64_t limit = left ? end : target->nStart + 1;
    hr = Ripple_Apply(project, -1, RIPPLEF_APPLY_NOKEYFRAMES | RIPPLEF_APPLY_GROUPS | RIPPLEF_APPLY_CLEAR | 3, limit);
    // NK_S_FALSE tells the caller that something was moved, as NK_S_OK is already used for nothing
    // to do.
    return NK_FAILED(hr) ? hr : NK_S_FALSE;
}

NKRESULT Track_EditMotionTime(tPROJECT* project, tTRACK* t, int64_t start, int64_t length, int32_t mode)
{
    if (!t || t->nType != TRACKTYPE_VIDEO)
        return NK_S_FALSE;
    tVIDEOTRACKBLOCK& v = t->block.video;
    // Tested before the save, so that a track without motion adds nothing to the open edit.
    if (!(v.motion.dwFlags & TRKMOTION_PRESENT) && !(v.parentMotion.dwFlags & TRKMOTION_PRESENT))
        return NK_S_FALSE;
    (void)EditTx_SaveTrack(project, t, UNDOSAVE_VIDEOBLOCK, 0);
    NKRESULT own = TrackMotion_EditTimeRange(&v.motion, start, length, mode, 0);
    if (NK_FAILED(own))
        return own;
    NKRESULT parent = TrackMotion_EditTimeRange(&v.parentMotion, start, length, mode, 0);
    if (NK_FAILED(parent))
        return parent;
    // NK_S_OK from either motion counts as a change; only when neither reports one is the change
    // counter left alone.
    if (own != NK_S_OK && parent != NK_S_OK)
        return NK_S_FALSE;
    t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    return NK_S_OK;
}

NKRESULT Track_EditFxKeyTime(tPROJECT* project, tTRACK* t, int64_t start, int64_t length, int32_t operation)
{
    if (operation != VFXRANGE_DELETE && operation != VFXRANGE_INSERT)
        return NK_E_INVALIDARG;
    tNKLIST* chain = t && t->nType == TRACKTYPE_VIDEO ? t->block.video.pFxChain : nullptr;
    // Only a chain with a key in reach is saved and edited: the edit gives a keyless effect a key.
    bool reached = false;
    for (int32_t c = 0; !reached && length > 0 && c < VideoFx_GetCount(chain); ++c) {
        const tNKVIDEOFILTERCACHE* cache = static_cast<tNKVIDEOFILTERCACHE* const*>(chain->pItems)[c];
        for (int32_t k = 0; cache && cache->pPlugin && cache->pKeyframes && k < cache->pKeyframes->nCount; ++k) {
            const int64_t time = NkVideoKeyframe_Get(cache, k)->nTime;
            // Deleting reaches keys in start..start + length, the end excluded: from 100 over 50,
            // a key at 149 counts and one at 150 does not. Inserting reaches any key from start
            // on. Subtracting start avoids a sum that could overflow.
            reached = reached || (time >= start && (operation == VFXRANGE_INSERT || time - start < length));
        }
    }
    if (!reached)
        return NK_S_FALSE;
    (void)EditTx_SaveTrack(project, t, UNDOSAVE_VIDEOBLOCK, 0);
    CProjectLock hold(project, 1);
    VideoFx_EditKeyframeRange(chain, start, length, operation, 0);
    t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    return NK_S_OK;
}

NKRESULT Project_InsertTime(tPROJECT* project, int64_t time, int64_t amount, int rippleMarkers, int shiftEnvelopes)
{
    // The sum is tested as well, because two valid times can add up to one outside the valid
    // range.
    if (!project || time < 0 || amount < 0 || !Event_IsValidTime(time) || !Event_IsValidTime(amount) ||
        !Event_IsValidTime(time + amount))
        return NK_E_INVALIDARG;
    if (amount == 0)
        return NK_S_FALSE;
    CProjectLock lock(project, 1);
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < TrackCount(project) && NK_SUCCEEDED(hr); ++i) {
        tTRACK* t = TrackItems(project)[i];
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKEVENTS, 0);
        // Events across the time are cut there first, so that their right parts move with the rest.
        std::vector<tEVENT*> across;
        // Collected first, because splitting changes the track's event list during the walk. Only
        // events with the time strictly inside count: for 100..200, a time of 150 splits, while at
        // 100 the event moves whole and at 200 it stays whole.
        for (int32_t k = 0; k < Track_GetEventCount(t); ++k) {
            tEVENT* e = Track_Events(t)[k];
            if (!(e->dwFlags & EVF_LOCK) && e->nStart < time && time - e->nStart < e->nLength)
                across.push_back(e);
        }
        for (tEVENT* e : across)
            if (NK_FAILED(hr = Event_Split(project, e, time, 0, 0, nullptr, nullptr, 0, 0)))
                break;
        if (NK_SUCCEEDED(hr))
            hr = Track_RippleEvents(t, time, time, amount, -1, nullptr, nullptr, shiftEnvelopes, 1);
        // A video track's motion and effect keys move with the time like its envelopes.
        if (NK_SUCCEEDED(hr) && shiftEnvelopes && t->nType == TRACKTYPE_VIDEO) {
            NKRESULT moved = Track_EditMotionTime(project, t, time, amount, TRACKMOTION_EDIT_INSERT);
            // A track without motion returns NK_S_FALSE, which still counts as success, so its
            // effect keys are moved all the same.
            if (NK_SUCCEEDED(moved))
                moved = Track_EditFxKeyTime(project, t, time, amount, VFXRANGE_INSERT);
            hr = NK_FAILED(moved) ? moved : hr;
        }
    }
    // Done once after the track loop, and only if no track failed, so that the markers do not move
    // by themselves.
    if (NK_SUCCEEDED(hr) && rippleMarkers) {
        EditTx_SaveMarkers(project, -1, UNDOSAVE_MARKERS);
        EditTx_SaveMarkers(project, -1, UNDOSAVE_REGIONS);
        EditTx_SaveMarkers(project, -1, UNDOSAVE_CDTRACKS);
        EditTx_SaveMarkers(project, -1, UNDOSAVE_KEYFRAMEMARKERS);
        RippleMarkerList(project->pMarkers, time, amount);
        RippleMarkerList(project->pRegions, time, amount);
        RippleMarkerList(project->pCdTracks, time, amount);
        RippleMarkerList(project->pKeyframeMarkers, time, amount);
    }
    Project_UpdateLength(project, 0, 0);
    Model_OrChanges(project, PRJCHG_EVENTLIST);
    // Success codes from the steps are folded into NK_S_OK, which keeps NK_S_FALSE for an amount
    // of 0.
    return NK_FAILED(hr) ? hr : NK_S_OK;
}
