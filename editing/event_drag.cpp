// Event drags: offset drags, trims, slides, rolls and stretches of one event and its group mates.
#include "editing/event_drag.h"

#include <algorithm>
#include <cmath>

#include "include/event.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/ripple.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_fx.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

// These stand for "no limit" and "no next event". They are -2^62 and 2^61 rather than the int64
// extremes, so expressions such as nextStart - start - 1 leave plenty of room before overflow for
// ordinary timeline times.
const int64_t kNoLower = (int64_t)0xC000000000000000ULL;
const int64_t kNoUpper = 0x2000000000000000LL;
const int64_t kNoNext = 0x2000000000000000LL;
const int32_t kEditKindStretch = 32;

// A null event counts as skipped, so callers can test the result of a lookup directly. Locked and
// protected events take no part in a drag, even when their group is dragged.
bool Skipped(const tEVENT* e)
{
    return !e || (e->dwFlags & (EVF_LOCK | EVF_PROTECTED));
}

// The types that share the start-edge branch of EventDrag_Update. EVDRAG_STRETCHSTART is left out
// because it also changes the playback rate and has a branch of its own.
bool IsStartType(int type)
{
    return type == EVDRAG_TRIMSTART || type == EVDRAG_OFFSETTRIMSTART || type == EVDRAG_SLIDE || type == EVDRAG_ROLL;
}

// The media's whole length at the event's rate, and the active take's range; -1 when unknown.
int64_t MediaLength(tPROJECT* project, tEVENT* e)
{
    int64_t offset = -1, length = -1;
    if (!e->pActiveTake)
        return -1;
    Event_GetTakeRange(project, e, nullptr, &offset, &length, 1);
    return length;
}

// Both results stay -1 when there is no active take. Callers test for a negative value before
// using either as a limit.
void TakeRange(tPROJECT* project, tEVENT* e, int64_t* offset, int64_t* length)
{
    *offset = -1;
    *length = -1;
    if (e->pActiveTake)
        Event_GetTakeRange(project, e, nullptr, offset, length, 0);
}

// A looped event can run past its media, so the media sets no limit for it. Without a known
// offset, range and media length there is nothing to limit against either.
bool MediaLimitApplies(tPROJECT* project, tEVENT* e)
{
    int64_t offset, length;
    TakeRange(project, e, &offset, &length);
    return !(e->dwFlags & EVF_LOOP) && offset >= 0 && length >= 0 && MediaLength(project, e) >= 0;
}

// Records the event as it was before the drag. Updates compute from these values rather than from
// the current ones, so rounding and clamping do not pile up over many mouse moves. takeOffset is
// -1 when there is no active take, and users of it check for that.
tDRAGSNAPSHOT TakeSnapshot(tEVENT* e)
{
    tDRAGSNAPSHOT s = {};
    s.event = e;
    s.start = e->nStart;
    s.length = e->nLength;
    s.takeOffset = e->pActiveTake ? e->pActiveTake->nOffset : -1;
    s.fadeIn = e->pFades->nFadeIn;
    s.fadeOut = e->pFades->nFadeOut;
    s.rate = e->dRate;
    s.pitch = e->nType == TRACKTYPE_AUDIO && e->props.pAudio ? e->props.pAudio->dPitch : 0.0;
    s.changeCount = e->nChangeCount;
    return s;
}

// A linear search through the snapshots. The returned pointer points into the vector, so it is
// good only until the next Snap that appends or until the vector is deleted.
tDRAGSNAPSHOT* SnapshotOf(tEVENTDRAG* drag, const tEVENT* e)
{
    if (!drag->snapshots)
        return nullptr;
    for (tDRAGSNAPSHOT& s : *drag->snapshots)
        if (s.event == e)
            return &s;
    return nullptr;
}

// Refreshes an existing snapshot instead of adding a second one, so there is one entry per event.
// The offset drag relies on this when it snaps the same events again and then overwrites two
// fields.
tDRAGSNAPSHOT& Snap(tEVENTDRAG* drag, tEVENT* e)
{
    if (tDRAGSNAPSHOT* s = SnapshotOf(drag, e)) {
        *s = TakeSnapshot(e);
        return *s;
    }
    drag->snapshots->push_back(TakeSnapshot(e));
    return drag->snapshots->back();
}

bool IsMember(const tEVENTDRAG* drag, const tEVENT* e)
{
    return drag->members && std::find(drag->members->begin(), drag->members->end(), e) != drag->members->end();
}

// Adds the group mates of event to drag->members, with a snapshot and drag flags for each. A roll
// calls it twice, for the dragged event and for its predecessor, so mates already in the list and
// the dragged event itself are passed over.
void CollectGroupMates(tPROJECT* project, tEVENTDRAG* drag, tEVENT* event, bool moving)
{
    if (event->nGroupCount <= 0)
        return;
    int32_t position = 0;
    tEVENTGROUP* group = EventGroup_FindOfEvent(project, &position, event);
    // A group of one has no mates to follow.
    if (!group || !group->pMembers || group->pMembers->nCount <= 1)
        return;
    const uint64_t* ids = static_cast<const uint64_t*>(group->pMembers->pItems);
    const int32_t count = group->pMembers->nCount;
    for (int32_t i = 0; i < count; ++i) {
        tEVENT* mate = EventGroup_FindEventById(project, nullptr, ids[i]);
        if (!mate || Skipped(mate) || mate == event || mate == drag->event || IsMember(drag, mate))
            continue;
        // A position lock keeps a mate out of drags classed as moving, but not out of trims,
        // slides and rolls.
        if (moving && (mate->dwFlags & EVF_POSITIONLOCK))
            continue;
        Snap(drag, mate);
        mate->dwFlags |= EVF_DRAGGED | EVF_DRAGMATE;
        // The list is created on the first mate found, so a null members pointer means that no
        // mate follows.
        if (!drag->members)
            drag->members = new std::vector<tEVENT*>();
        drag->members->push_back(mate);
    }
}

// Rebuilds the marks from nothing: the tracks of the mates, of the predecessor and of the dragged
// event. It has to run again whenever members are added, because ForMarkedTracks uses the marks to
// decide which tracks are saved for undo.
void MarkTracks(tPROJECT* project, tEVENTDRAG* drag)
{
    tNKLIST* tracks = Project_GetTracks(project);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i)
        static_cast<tTRACK**>(tracks->pItems)[i]->dwFlags &= ~TRKF_EDITMARK;
    if (drag->members)
        for (tEVENT* m : *drag->members)
            if (m->pTrack)
                m->pTrack->dwFlags |= TRKF_EDITMARK;
    if (drag->predecessor && drag->predecessor->pTrack)
        drag->predecessor->pTrack->dwFlags |= TRKF_EDITMARK;
    drag->event->pTrack->dwFlags |= TRKF_EDITMARK;
}

void ClearTrackMarks(tPROJECT* project)
{
    tNKLIST* tracks = Project_GetTracks(project);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i)
        static_cast<tTRACK**>(tracks->pItems)[i]->dwFlags &= ~TRKF_EDITMARK;
}

template <typename F> void ForMarkedTracks(tPROJECT* project, F f)
{
    tNKLIST* tracks = Project_GetTracks(project);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (t->dwFlags & TRKF_EDITMARK)
            f(t);
    }
}

// Takes the drag marks off the mates and frees the list. The events themselves are not owned by
// the list and stay.
void FreeMembers(tEVENTDRAG* drag)
{
    if (drag->members) {
        for (tEVENT* m : *drag->members) {
            m->dwFlags &= ~(EVF_DRAGGED | EVF_DRAGMATE);
            Event_SetFadeFlagBits(m, FADEF_STRETCHING, 0);
        }
        delete drag->members;
    }
    drag->members = nullptr;
}

// Neighbours in the event's own track: the previous event's start and length, the next one's start.
void Neighbours(tPROJECT* project, tEVENT* e, int32_t index, int64_t* prevStart, int64_t* prevLength,
                int64_t* nextStart)
{
    *prevStart = 0;
    *prevLength = 0;
    *nextStart = kNoNext;
    // A negative index means the caller does not know it. If the event is not found in its track
    // either, the defaults remain: a previous event of start 0 and length 0, and no next event.
    if (index < 0)
        index = Track_IndexOfEvent(project, e);
    if (index < 0)
        return;
    if (tEVENT* p = Track_GetEvent(e->pTrack, index - 1)) {
        *prevStart = p->nStart;
        *prevLength = p->nLength;
    }
    if (tEVENT* n = Track_GetEvent(e->pTrack, index + 1))
        *nextStart = n->nStart;
}

// Visits the mates first and the dragged event last, leaving out locked and protected ones. A
// callback that changes a shared value therefore ends with the dragged event's result.
template <typename F> void ForDragged(tEVENTDRAG* drag, F f)
{
    if (drag->members)
        for (tEVENT* m : *drag->members)
            if (!Skipped(m))
                f(m);
    if (!Skipped(drag->event))
        f(drag->event);
}

// Intersects the ranges of all dragged events, so one delta suits each of them. The tightest event
// decides: ranges of -300..500 and -100..900 give -100..500.
void EdgeLimits(tPROJECT* project, tEVENTDRAG* drag, bool startEdge, int64_t* lower, int64_t* upper)
{
    *lower = kNoLower;
    *upper = kNoUpper;
    ForDragged(drag, [&](tEVENT* e) {
        int64_t ps, pl, ns;
        Neighbours(project, e, -1, &ps, &pl, &ns);
        int64_t lo, hi = kNoUpper;
        if (startEdge) {
            // The start may go back as far as the previous event's start, overlapping that event
            // but not passing it. Forward, it must leave a length of at least 1 and may not pass
            // the next event's start.
            lo = ps - e->nStart;
            hi = std::min(e->nLength - 1, ns - e->nStart);
        } else {
            // At least one unit of length must remain.
            lo = 1 - e->nLength;
            int64_t offset, length;
            TakeRange(project, e, &offset, &length);
            // An offset trim at the end lowers the take offset by as much as the length grows, so
            // the growth cannot exceed the offset. With an offset of 300 the end can move out by
            // at most 300.
            if (!(e->dwFlags & EVF_LOOP) && offset >= 0 && MediaLength(project, e) >= 0)
                hi = offset;
        }
        *lower = std::max(*lower, lo);
        *upper = std::min(*upper, hi);
    });
}

// Common range for sliding all dragged events, found by intersection as in EdgeLimits. The take
// offset moves along with the start, so going back is limited by the media before the offset as
// well as by the previous event's start.
void SlideLimits(tPROJECT* project, tEVENTDRAG* drag, int64_t* lower, int64_t* upper)
{
    *lower = kNoLower;
    *upper = kNoUpper;
    ForDragged(drag, [&](tEVENT* e) {
        int64_t ps, pl, ns;
        Neighbours(project, e, -1, &ps, &pl, &ns);
        int64_t lo = ps - e->nStart, hi = kNoUpper;
        if (MediaLimitApplies(project, e)) {
            int64_t offset, length;
            TakeRange(project, e, &offset, &length);
            lo = std::max(lo, -offset);
            hi = length - 1;
        }
        *lower = std::max(*lower, lo);
        *upper = std::min(*upper, hi);
    });
}

// Applies to video events when the caller asked for a preview. A roll names both sides of the cut,
// the predecessor and the dragged event; without a predecessor it is shown like a start trim.
void SetPreview(tPROJECT* project, tEVENTDRAG* drag, int type)
{
    if (!(drag->flags & EVDRAGF_PREVIEW) || drag->event->nType != TRACKTYPE_VIDEO)
        return;
    const int64_t id = (int64_t)drag->event->nId;
    switch (type) {
    case EVDRAG_TRIMSTART:
        Project_SetEditPreviewTarget(project, id, 0, 0, 0);
        break;
    case EVDRAG_TRIMEND:
        Project_SetEditPreviewTarget(project, id, 1, 0, 0);
        break;
    case EVDRAG_ROLL:
        if (drag->predecessor)
            Project_SetEditPreviewTarget(project, (int64_t)drag->predecessor->nId, 1, id, 0);
        else
            Project_SetEditPreviewTarget(project, id, 0, 0, 0);
        break;
    case EVDRAG_OFFSET:
    case EVDRAG_OFFSETTRIMSTART:
    case EVDRAG_OFFSETTRIMEND:
    case EVDRAG_SLIDE:
        Project_SetEditPreviewTarget(project, id, 0, id, 1);
        break;
    default:
        break;
    }
}

void ClearPreview(tPROJECT* project, const tEVENTDRAG* drag)
{
    if (drag->flags & EVDRAGF_CLEARPREVIEW)
        Project_SetEditPreviewTarget(project, 0, 0, 0, 0);
}

void MarkDirty(tPROJECT* project, const tEVENTDRAG* drag)
{
    if (drag->flags & EVDRAGF_MARKDIRTY)
        EditTx_MarkDirty(project);
}

// Undoes the marking done by EventDrag_Begin when the drag turns out to have no room to move.
void ClearMarks(tPROJECT* project, tEVENTDRAG* drag)
{
    if (tEVENT* e = drag->event) {
        e->dwFlags &= ~(EVF_DRAGGED | EVF_DRAGMATE);
        Event_SetFadeFlagBits(e, FADEF_STRETCHING, 0);
    }
    FreeMembers(drag);
    ClearTrackMarks(project);
}

// Member trims work from each member's own snapshot.
bool TrimMember(tPROJECT* project, tEVENTDRAG* drag, tEVENT* e, bool startEdge, int64_t delta)
{
    // Returns whether the member's extent really changed, which is false for skipped events and
    // for those without a snapshot.
    if (Skipped(e))
        return false;
    const tDRAGSNAPSHOT* s = SnapshotOf(drag, e);
    if (!s)
        return false;
    const int64_t end = s->start + s->length;
    int64_t start = s->start, length = s->length;
    if (startEdge) {
        // The start cannot go back past the beginning of the media. With a saved start of 1000, a
        // take offset of 200 and a delta of -500, lower is 800, so the start stops at 800 and the
        // length grows by 200. A looped event, or one without a take, is limited by time 0
        // instead.
        int64_t lower = 0;
        if (!(e->dwFlags & EVF_LOOP) && s->takeOffset >= 0)
            lower = s->start - s->takeOffset;
        // The saved end stays fixed and the start is held at least one unit before it.
        start = std::min(std::max(s->start + delta, lower), end - 1);
        length = end - start;
    } else {
        length = std::max(end + delta, s->start + 1) - s->start;
    }
    const int64_t oldStart = e->nStart, oldLength = e->nLength;
    Event_SetExtent(e, &start, &length, 3, nullptr);
    return e->nStart != oldStart || e->nLength != oldLength;
}

// Moves the starts of the mates in [first, last) that the dragged edge has swept over. lo and hi
// span the edge's saved and new positions, so mates with a saved start between them are gathered
// at newStart, while the others stay at or return to their saved start.
void TrimMemberStarts(tPROJECT* project, tEVENTDRAG* drag, size_t first, size_t last, int64_t newStart,
                      int64_t lo, int64_t hi, int64_t eventSavedStart, bool offsetTrim)
{
    for (size_t i = first; drag->members && i < last && i < drag->members->size(); ++i) {
        tEVENT* m = (*drag->members)[i];
        const tDRAGSNAPSHOT* s = SnapshotOf(drag, m);
        if (!s || Skipped(m))
            continue;
        // With the edge saved at 1000 and dragged to 1300, a mate starting at 1200 is carried to
        // 1300. When the edge comes back to 1100, that mate is outside 1000..1100 and the delta of
        // 0 puts it back at 1200.
        if (s->start >= lo && s->start <= hi)
            TrimMember(project, drag, m, true, newStart - s->start);
        else if (m->nStart != s->start)
            TrimMember(project, drag, m, true, 0);
        if (offsetTrim && m->pActiveTake && s->takeOffset >= 0) {
            // For a mate that began together with the dragged event and follows it, the two
            // differences cancel and the saved offset is kept: the edge moves but the media
            // position at the start does not.
            int64_t offset = s->takeOffset + (m->nStart - s->start) + (eventSavedStart - newStart);
            Event_SetTakeRange(m, nullptr, &offset, nullptr);
        }
    }
}

// The counterpart of TrimMemberStarts for end edges, running from first to the end of the list. In
// a roll, first is the split, so the mates of the predecessor are handled here.
void TrimMemberEnds(tPROJECT* project, tEVENTDRAG* drag, size_t first, int64_t newEnd, int64_t lo, int64_t hi,
                    int64_t eventSavedLength, int64_t eventNewLength, bool offsetTrim)
{
    for (size_t i = first; drag->members && i < drag->members->size(); ++i) {
        tEVENT* m = (*drag->members)[i];
        const tDRAGSNAPSHOT* s = SnapshotOf(drag, m);
        if (!s || Skipped(m))
            continue;
        const int64_t end = s->start + s->length;
        if (end >= lo && end <= hi)
            TrimMember(project, drag, m, false, newEnd - end);
        else if (m->nLength != s->length)
            TrimMember(project, drag, m, false, 0);
        if (offsetTrim && m->pActiveTake && s->takeOffset >= 0) {
            // Lowers the offset by as much as the dragged event has grown. If it grows from 1000
            // to 1200, a saved offset of 300 becomes 100.
            int64_t offset = s->takeOffset + eventSavedLength - eventNewLength;
            Event_SetTakeRange(m, nullptr, &offset, nullptr);
        }
    }
}

// Each mate keeps its length and moves by v from its saved start, not from where the last update
// left it.
void SlideMembers(tEVENTDRAG* drag, int64_t v)
{
    if (!drag->members)
        return;
    for (tEVENT* m : *drag->members) {
        const tDRAGSNAPSHOT* s = SnapshotOf(drag, m);
        if (!s || Skipped(m))
            continue;
        int64_t start = s->start + v;
        Event_SetExtent(m, &start, nullptr, 3, nullptr);
    }
}

// Sets a new playback rate and rescales what is measured in event time: the take offset, fades,
// envelopes and video effect keyframes. It can be called repeatedly in one drag with different
// rates.
void ApplyRate(tPROJECT* project, tEVENTDRAG* drag, tEVENT* e, double rate)
{
    const tDRAGSNAPSHOT* s = SnapshotOf(drag, e);
    if (!s || rate <= 0)
        return;
    // Rates within a millionth of 1 become exactly 1, so rounding in the ratio does not leave an
    // event just off its normal speed.
    if (rate >= 0.999999 && rate <= 1.000001)
        rate = 1.0;
    const double before = e->dRate;
    // Two factors are needed. g runs from the saved rate to the new one and is applied to saved
    // values; f runs from the current rate and is applied to data that earlier updates have
    // already scaled. For rates 1, 2, 4 the last update has g = 0.25 but f = 0.5. Swapping them
    // would scale twice or too little.
    const double f = before / rate, g = s->rate / rate;
    Event_SetPlaybackRate(e, rate, 0);
    {
        CProjectLock lock(project, 1);
        // Offset times rate is the position in the source media, and it is held constant. A saved
        // offset of 1000 at rate 1 becomes 500 at rate 2. The rate is read back from the event, so
        // the offset agrees with the rate actually set.
        if (e->pActiveTake && s->takeOffset >= 0)
            e->pActiveTake->nOffset = (int64_t)((double)s->takeOffset * s->rate / e->dRate);
    }
    tEVENTFADES fades = *e->pFades;
    fades.nFadeIn = (int64_t)((double)s->fadeIn * g);
    fades.nFadeOut = (int64_t)((double)s->fadeOut * g);
    fades.dwFlags |= FADEF_NEW;
    Event_SetFades(e, &fades);
    if (e->pTrack)
        e->pTrack->dwFlags |= TRKF_CONTENTCHANGED;
    Project_OrChanges(project, PRJCHG_TRACKCONTENT);
    // Envelopes and keyframes are scaled in place, so an unchanged rate must leave them alone.
    if (f != 1.0) {
        CProjectLock lock(project, 1);
        if (tENVELOPESET* set = Event_Envelopes(e))
            EnvelopeSet_ScaleTimes(set, f);
        if (e->nType == TRACKTYPE_VIDEO && e->props.pVideo && e->props.pVideo->pFxChain)
            VideoFx_ScaleKeyframeTimes(e->props.pVideo->pFxChain, f);
    }
}

// Scales the event's saved start and length by r around the anchor, the far end of the dragged
// group, and divides its rate by r. With anchor 1000, r 0.5, start 600 and length 400, the event
// goes to start 800 and length 200 at twice the rate. Mates keep their relative places because
// they share the anchor and r.
void StretchMember(tPROJECT* project, tEVENTDRAG* drag, tEVENT* e, bool startEdge, int64_t anchor, double r)
{
    const tDRAGSNAPSHOT* s = SnapshotOf(drag, e);
    if (!s || Skipped(e))
        return;
    int64_t start = startEdge ? (int64_t)((double)anchor - r * (double)(anchor - s->start))
                              : (int64_t)((double)anchor + r * (double)(s->start - anchor));
    int64_t length = (int64_t)(r * (double)s->length);
    double rate = std::clamp(s->rate / r, EVENT_RATE_MIN, EVENT_RATE_MAX);
    if (start < 0)
        start = 0;
    if (length <= 1)
        length = 1;
    ApplyRate(project, drag, e, rate);
    Event_SetExtent(e, &start, &length, 0, nullptr);
}

// The other takes show the same stretch of media after the drag. Each keeps its own length, held
// to the media left after its new offset.
void SyncTakes(tPROJECT* project, tEVENTDRAG* drag, tEVENT* e, int type)
{
    const tDRAGSNAPSHOT* s = SnapshotOf(drag, e);
    // Run this once per drag, after the last update: it changes the other takes from their current
    // values, so a second run would shift or scale them again. With fewer than two takes there is
    // none besides the active one.
    if (!s || Event_GetTakeCount(e) < 2)
        return;
    int64_t startChange = 0;
    switch (type) {
    case EVDRAG_TRIMSTART: case EVDRAG_STRETCHSTART: case EVDRAG_OFFSETTRIMSTART: case EVDRAG_SLIDE:
    case EVDRAG_ROLL:
        // Moving the start by this much moves the offset of each other take equally, so the takes
        // stay aligned with one another.
        startChange = e->nStart - s->start;
        break;
    case EVDRAG_TRIMEND: case EVDRAG_STRETCHEND: case EVDRAG_OFFSETTRIMEND:
        break;
    default:
        return;
    }
    const bool stretch = type == EVDRAG_STRETCHSTART || type == EVDRAG_STRETCHEND;
    // An end trim leaves startChange at 0, so this is what lets a changed length through to the
    // limiting step below.
    const bool lengthChanged = (type == EVDRAG_TRIMEND || type == EVDRAG_OFFSETTRIMEND) && e->nLength != s->length;
    if (!stretch && startChange == 0 && !lengthChanged)
        return;
    const int32_t count = Event_GetTakeCount(e);
    for (int32_t i = 0; i < count; ++i) {
        tTAKE* take = Event_GetTake(e, i);
        if (!take || take == e->pActiveTake)
            continue;
        tMEDIASTREAM* stream = Take_GetStream(take, e);
        const int64_t m = Take_GetTimelineLength(take, e);
        if (!stream || m < 1)
            continue;
        if (stretch) {
            // Offsets and lengths are in event time, so they shrink as the rate grows. From rate 1
            // to rate 2 the factor is 0.5, and an offset of 1000 becomes 500.
            const double factor = s->rate / e->dRate;
            int64_t offset = std::clamp<int64_t>((int64_t)(factor * (double)take->nOffset), 0, m - 1);
            int64_t length = std::min<int64_t>((int64_t)(factor * (double)take->nLength), m - offset);
            take->nOffset = offset;
            take->nLength = length > 0 ? length : 0;
        } else {
            // The offset is kept inside the media, at most m - 1. With m = 1000, an offset of 900
            // and a start change of 200, it stops at 999, leaving a length of at most 1.
            int64_t offset = std::clamp<int64_t>(take->nOffset + startChange, 0, m - 1);
            int64_t length = std::min<int64_t>(take->nLength, m - offset);
            take->nOffset = offset;
            take->nLength = length > 0 ? length : 0;
        }
    }
}

// Holds the project lock over the dragged event and its mates together. It needs the members list
// and the snapshots, so it has to run before either is freed.
void SyncDraggedTakes(tPROJECT* project, tEVENTDRAG* drag, int type)
{
    CProjectLock lock(project, 1);
    SyncTakes(project, drag, drag->event, type);
    if (drag->members)
        for (tEVENT* m : *drag->members)
            SyncTakes(project, drag, m, type);
}

// Tests the lower limit first, so lo wins for a value below it even if the limits were crossed, a
// case std::clamp leaves undefined.
int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Rounds by adding a half and truncating, which suits values of zero or more. The callers pass
// distances multiplied by a rate.
int64_t Round(double x)
{
    return (int64_t)(x + 0.5);
}

} // namespace

// Also serves as the check for valid types: 0 means the type is unknown, and EventDrag_Begin
// refuses it.
int32_t EventDrag_EditKind(int type)
{
    switch (type) {
    case EVDRAG_OFFSET:
        return EDITKIND_EVENTOFFSET;
    case EVDRAG_TRIMSTART: case EVDRAG_TRIMEND: case EVDRAG_OFFSETTRIMSTART: case EVDRAG_OFFSETTRIMEND:
    case EVDRAG_SLIDE: case EVDRAG_ROLL:
        return EDITKIND_SIZEEVENT;
    case EVDRAG_STRETCHSTART: case EVDRAG_STRETCHEND:
        return kEditKindStretch;
    default:
        return 0;
    }
}

// Returns null for an event that is not part of the drag, and after the drag has ended. During an
// offset drag, the start and length in the snapshot are those of the take range, not of the event.
const tDRAGSNAPSHOT* EventDrag_Snapshot(const tEVENTDRAG* drag, const tEVENT* event)
{
    return SnapshotOf(const_cast<tEVENTDRAG*>(drag), event);
}

// Rounds a time to whole frames, with 1e7 time units to the second. At 25 frames per second,
// 500000 is 1.25 frames and becomes 400000. It returns the time unchanged when quantizing is off
// or the frame rate is not positive.
int64_t EventDrag_Quantize(const tEVENTDRAG* drag, int64_t time)
{
    if (!(drag->flags & EVDRAGF_QUANTIZE) || drag->frameRate <= 0)
        return time;
    const double frames = (double)time * drag->frameRate / 1e7;
    // Rounds halves away from zero on both sides, so dragging left behaves like dragging right:
    // 1.5 frames gives 2 and -1.5 gives -2.
    const double whole = frames < 0 ? -std::floor(-frames + 0.5) : std::floor(frames + 0.5);
    return (int64_t)std::llround(whole * 1e7 / drag->frameRate);
}

// Starts a drag: it collects the events, snapshots them, works out the allowed range of delta and
// opens the undo step. On true the caller runs EventDrag_Update as often as needed and then
// EventDrag_End once. On false there is nothing to end. The caller fills in event, eventIndex,
// anchorTime and flags beforehand. An earlier drag on the same struct must have ended, since
// members and snapshots are overwritten here.
bool EventDrag_Begin(tPROJECT* project, tEVENTDRAG* drag, int type, int followGroup)
{
    tEVENT* e = drag ? drag->event : nullptr;
    const int32_t kind = EventDrag_EditKind(type);
    if (!project || !e || !e->pTrack || !kind || (e->dwFlags & (EVF_LOCK | EVF_PROTECTED)))
        return false;
    // These types are refused for a position-locked event. Plain trims, slides and rolls are still
    // allowed.
    const bool moving = type == EVDRAG_OFFSET || type == EVDRAG_STRETCHSTART || type == EVDRAG_STRETCHEND
                        || type == EVDRAG_OFFSETTRIMSTART || type == EVDRAG_OFFSETTRIMEND;
    if ((e->dwFlags & EVF_POSITIONLOCK) && moving)
        return false;
    drag->minDelta = kNoLower;
    drag->maxDelta = kNoUpper;
    drag->anchorOffset = 0;
    drag->value = 0;
    drag->predecessor = nullptr;
    drag->members = nullptr;
    drag->memberSplit = 0;
    // Rippling is decided anew for each drag from the event's position lock, whatever the flag
    // held before.
    drag->flags = (drag->flags & ~EVDRAGF_NORIPPLE) | ((e->dwFlags & EVF_POSITIONLOCK) ? (uint32_t)EVDRAGF_NORIPPLE : 0u);
    drag->snapshots = new std::vector<tDRAGSNAPSHOT>();
    e->dwFlags = (e->dwFlags | EVF_DRAGGED) & ~EVF_DRAGMATE;
    // The caller's index is only a hint. It is looked up again if it is negative or points to
    // another event.
    if (drag->eventIndex < 0 || Track_GetEvent(e->pTrack, drag->eventIndex) != e)
        drag->eventIndex = Track_IndexOfEvent(project, e);

    if (followGroup)
        CollectGroupMates(project, drag, e, moving);
    MarkTracks(project, drag);
    tDRAGSNAPSHOT& self = Snap(drag, e);
    (void)self;

    const int64_t mediaLength = MediaLength(project, e);
    int64_t takeOffset, takeLength;
    TakeRange(project, e, &takeOffset, &takeLength);
    // The media limits the trim if the event is not looped and its take range and media length are
    // known. Otherwise L falls back to the event's own length and minusOffset to no limit.
    const bool limit = !(e->dwFlags & EVF_LOOP) && takeOffset >= 0 && takeLength >= 0 && mediaLength >= 0;
    int64_t prevStart, prevLength, nextStart;
    Neighbours(project, e, drag->eventIndex, &prevStart, &prevLength, &nextStart);
    const int64_t start = e->nStart, length = e->nLength, end = start + length;
    const int64_t L = limit ? takeLength : length;
    const int64_t minusOffset = limit ? -takeOffset : kNoLower;

    (void)EditTx_Begin(project, kind, nullptr);
    int64_t lo = kNoLower, hi = kNoUpper;
    switch (type) {
    case EVDRAG_OFFSET: {
        bool empty = false;
        auto contribute = [&](tEVENT* x) {
            int64_t o, l;
            TakeRange(project, x, &o, &l);
            const int64_t m = MediaLength(project, x);
            // One dragged event without a known offset or media length empties the range for all,
            // and the drag is then refused below.
            if (o < 0 || m < 0) {
                empty = true;
                return;
            }
            // The new offset is the saved one minus the delta, so these limits keep it between 0
            // and the media length. With offset 300 and media length 1000, the delta may run from
            // -700 to 300.
            lo = std::max(lo, o - m);
            hi = std::min(hi, o);
        };
        ForDragged(drag, contribute);
        if (empty)
            lo = hi = 0;
        // For an offset drag the snapshot's start and length are replaced by the take's offset and
        // length. The offset branch of EventDrag_Update subtracts its delta from that start.
        auto save = [&](tEVENT* x) {
            tDRAGSNAPSHOT& s = Snap(drag, x);
            int64_t o, l;
            TakeRange(project, x, &o, &l);
            s.start = o;
            s.length = l;
            EditTx_SaveEvent(project, x, UNDOSAVE_EVENT, 0);
        };
        if (drag->members)
            for (tEVENT* m : *drag->members)
                save(m);
        save(e);
        break;
    }
    case EVDRAG_TRIMSTART:
        // The distance between the grabbed point and the edge itself, recorded here for start
        // drags; end drags measure it from the event's end.
        drag->anchorOffset = drag->anchorTime - start;
        // With start 1000, previous start 400 and take offset 200, the lower limit is max(-600,
        // -200) = -200. With L = 500 and the next event at 1400, the upper limit is min(499, 399)
        // = 399.
        lo = std::max(prevStart - start, minusOffset);
        hi = std::min(L - 1, nextStart - start - 1);
        break;
    case EVDRAG_OFFSETTRIMSTART:
        drag->anchorOffset = drag->anchorTime - start;
        EdgeLimits(project, drag, true, &lo, &hi);
        break;
    case EVDRAG_SLIDE:
        drag->anchorOffset = drag->anchorTime - start;
        SlideLimits(project, drag, &lo, &hi);
        break;
    case EVDRAG_ROLL: {
        drag->anchorOffset = drag->anchorTime - start;
        tEVENT* p = Event_FindPredecessor(e);
        // A locked predecessor is left alone, and the roll then moves just the start of the
        // dragged event.
        if (p && (p->dwFlags & EVF_LOCK))
            p = nullptr;
        drag->predecessor = p;
        // Three limits apply: the cut stays after the previous event's start, the dragged event
        // does not reach back past its media, and the previous event keeps a length of at least 1.
        lo = std::max(std::max(prevStart + 1 - start, minusOffset), 1 - prevLength);
        hi = std::min(L - 1, nextStart - start - 1);
        if (p) {
            // EventDrag_Update computes the predecessor's new end from this snapshot, even though
            // the predecessor is not in the members list.
            Snap(drag, p);
            // Keeps the predecessor's end from passing the last unit of the dragged event.
            const int64_t room = end - 1 - (p->nStart + p->nLength);
            if (room > 0)
                hi = std::min(hi, room);
            if (followGroup) {
                // If both sides of the cut belong to the same group, the predecessor would be
                // handled both as a mate and as the other side of the roll. Group following is
                // dropped and the two events roll alone.
                if (IsMember(drag, p)) {
                    FreeMembers(drag);
                } else {
                    // Members before this index are mates of the dragged event and have their
                    // starts trimmed. Those from it onward are mates of the predecessor and have
                    // their ends trimmed.
                    drag->memberSplit = drag->members ? (int32_t)drag->members->size() : 0;
                    CollectGroupMates(project, drag, p, false);
                    MarkTracks(project, drag);
                }
            }
        }
        break;
    }
    case EVDRAG_TRIMEND:
        drag->anchorOffset = drag->anchorTime - end;
        // Only the shortening is limited, to a length of 1. The event may be pulled out beyond its
        // media.
        lo = 1 - length;
        break;
    case EVDRAG_OFFSETTRIMEND:
        drag->anchorOffset = drag->anchorTime - end;
        EdgeLimits(project, drag, false, &lo, &hi);
        break;
    // Stretches get no limits here. EventDrag_Update bounds the ratio instead, because the limit
    // depends on the rates of all dragged events.
    case EVDRAG_STRETCHSTART:
        drag->anchorOffset = drag->anchorTime - start;
        break;
    case EVDRAG_STRETCHEND:
        drag->anchorOffset = drag->anchorTime - end;
        break;
    default:
        break;
    }
    drag->minDelta = lo;
    drag->maxDelta = hi;
    SetPreview(project, drag, type);

    // Rippling is set up for trims, offset trims and stretches, the same types for which
    // EventDrag_End applies it. Slides, rolls and offset drags do not ripple.
    if (!(drag->flags & EVDRAGF_NORIPPLE)) {
        const bool continues = (drag->flags & EVDRAGF_CONTINUE) != 0;
        if (type == EVDRAG_TRIMSTART || type == EVDRAG_OFFSETTRIMSTART || type == EVDRAG_STRETCHSTART) {
            Ripple_Record(project, e->pTrack, start, start, 0, 1, continues ? 1 : 0, 1);
            Ripple_AddMovableEvent(project, e);
            if (drag->members)
                for (tEVENT* m : *drag->members)
                    Ripple_AddMovableEvent(project, m);
        } else if (type == EVDRAG_TRIMEND || type == EVDRAG_OFFSETTRIMEND || type == EVDRAG_STRETCHEND) {
            Ripple_Record(project, e->pTrack, start, end, 0, 1, continues ? 2 : 0, 0);
            Ripple_AddEvent(project, e);
            if (drag->members)
                for (tEVENT* m : *drag->members)
                    Ripple_AddEvent(project, m);
        }
    }
    if (type != EVDRAG_OFFSET)
        (void)EditTx_SaveTrack(project, e->pTrack, UNDOSAVE_TRACKEVENTS, 0);

    if (drag->predecessor)
        if (tDRAGSNAPSHOT* s = SnapshotOf(drag, drag->predecessor))
            s->length = drag->predecessor->nLength;
    // The range must contain 0, so that the state before the drag can always be reached again.
    if (drag->maxDelta < 0)
        drag->maxDelta = 0;
    if (drag->minDelta > 0)
        drag->minDelta = 0;
    // There is no room either way, for example in a start trim of an event of length 1 that begins
    // at 0. Marks, preview, undo step and snapshots are all taken back, so the caller must not go
    // on to update or end this drag.
    if (drag->minDelta == 0 && drag->maxDelta == 0) {
        ClearMarks(project, drag);
        ClearPreview(project, drag);
        (void)EditTx_End(project, 1);
        delete drag->snapshots;
        drag->snapshots = nullptr;
        return false;
    }
    // Covers the tracks of mates and predecessor too, before the first update changes anything on
    // them.
    ForMarkedTracks(project, [&](tTRACK* t) {
        if (g_Prefs.autoCrossfade)
            Track_RebuildSegments(t);
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKEVENTS, 0);
    });
    return true;
}

// Moves the drag to delta, which counts from where the drag began and not from the last call.
// Returns the delta in effect after limits and snapping. Once the drag has ended, or if it was
// refused, the snapshots are gone and the last value is returned unchanged.
int64_t EventDrag_Update(tPROJECT* project, tEVENTDRAG* drag, int type, int64_t delta, int noSnap)
{
    tEVENT* e = drag ? drag->event : nullptr;
    if (!e || !drag->snapshots)
        return drag ? drag->value : 0;
    int64_t v = Clamp(delta, drag->minDelta, drag->maxDelta);
    // The value starts at 0, so a first call with delta 0 changes nothing.
    if (v == drag->value)
        return drag->value;
    // EventDrag_Begin has made this snapshot for each accepted drag, so the lookup finds it.
    const tDRAGSNAPSHOT self = *SnapshotOf(drag, e);
    const int64_t M = MediaLength(project, e);

    if (type == EVDRAG_OFFSET) {
        v = EventDrag_Quantize(drag, v);
        ForDragged(drag, [&](tEVENT* x) {
            const tDRAGSNAPSHOT* s = SnapshotOf(drag, x);
            if (!s || !x->pActiveTake)
                return;
            int64_t asked = s->start - v;
            if (asked != x->pActiveTake->nOffset) {
                int64_t applied = asked;
                Event_SetTakeRange(x, nullptr, &applied, nullptr);
                // If the take accepted a different offset than asked for, the delta is worked back
                // from it. With a saved offset of 300, an asked offset of 250 and an applied one
                // of 260, v becomes 40. Events visited later use that delta.
                if (applied != asked)
                    v = s->start - applied;
            }
            int64_t length = x->nLength;
            Event_SetExtent(x, nullptr, &length, 2, nullptr);
        });
        if (drag->hwndView)
            InvalidateRect(drag->hwndView, nullptr, FALSE);
        MarkDirty(project, drag);
    } else if (IsStartType(type)) {
        bool caught = false;
        if (!noSnap) {
            if ((type == EVDRAG_TRIMSTART || type == EVDRAG_SLIDE || type == EVDRAG_ROLL) && M > 0
                && self.takeOffset >= 0) {
                // The position in the media at the new start, counted within one pass of it. The
                // remainder is negative for a negative sum in C++, hence the added M.
                int64_t p = (v + self.takeOffset) % M;
                if (p < 0)
                    p += M;
                const int64_t d = M - p;
                // Catches the start just before a media boundary and moves it onto it. With M =
                // 1000, take offset 900, v = 80 and a tolerance of 15, p is 980 and d is 20,
                // within 30, so v becomes 100. The second test keeps more than one unit of the
                // event.
                if (d <= 2 * drag->snapTolerance && self.length - d - v > 1) {
                    v += d;
                    caught = true;
                }
            }
            if (!caught) {
                const int64_t t = drag->snapStartFn ? drag->snapStartFn(drag->view, e, self.start + v) : self.start + v;
                // A snap target may lie outside the allowed range, so the limits are applied
                // again.
                v = Clamp(t - self.start, drag->minDelta, drag->maxDelta);
            }
        }
        int64_t newStart = self.start + v;
        int64_t newLength = type == EVDRAG_SLIDE ? self.length : self.length - v;
        // The start stops one unit before the saved end. For start 1000 and length 500 that is
        // 1499, with v = 499.
        if (newLength < 1) {
            newLength = 1;
            newStart = self.start + self.length - 1;
            v = newStart - self.start;
        }
        // For types other than a roll, the largest size_t makes TrimMemberStarts run through the
        // whole list.
        const size_t split = type == EVDRAG_ROLL ? (size_t)drag->memberSplit : (size_t)-1;
        if (type == EVDRAG_SLIDE) {
            SlideMembers(drag, v);
        } else {
            TrimMemberStarts(project, drag, 0, split, newStart, std::min(newStart, self.start),
                             std::max(newStart, self.start), self.start, type == EVDRAG_OFFSETTRIMSTART);
        }
        tDRAGSNAPSHOT predecessor = {};
        if (type == EVDRAG_ROLL && drag->predecessor) {
            predecessor = *SnapshotOf(drag, drag->predecessor);
            // The predecessor's end moves by the same v as the dragged event's start, so a gap or
            // overlap between the two stays as wide as it was.
            const int64_t oldEnd = predecessor.start + predecessor.length, newEnd = oldEnd + v;
            TrimMemberEnds(project, drag, split, newEnd, std::min(oldEnd, newEnd), std::max(oldEnd, newEnd),
                           predecessor.length, predecessor.length + v, false);
        }
        int32_t index = drag->eventIndex;
        Event_SetExtent(e, &newStart, &newLength, type == EVDRAG_OFFSETTRIMSTART ? 0 : 3, &index);
        if (type == EVDRAG_ROLL && drag->predecessor) {
            int64_t length = predecessor.length + v;
            Event_SetExtent(drag->predecessor, nullptr, &length, 0, nullptr);
            index = Track_IndexOfEvent(project, e);
        }
        if ((type == EVDRAG_TRIMSTART || type == EVDRAG_OFFSETTRIMSTART) && !(drag->flags & EVDRAGF_NORIPPLE))
            Ripple_SetSpan(project, newStart, -v);
        // A new start can change the event's place in its track, so the index is kept for the next
        // call. A negative index leaves the old one in place.
        if (index >= 0)
            drag->eventIndex = index;
        MarkDirty(project, drag);
    } else if (type == EVDRAG_TRIMEND || type == EVDRAG_OFFSETTRIMEND) {
        int64_t newLength = self.length + v;
        bool caught = false;
        if (!noSnap) {
            if (type == EVDRAG_TRIMEND && M > 0 && e->pActiveTake) {
                const int64_t offset = e->pActiveTake->nOffset;
                // k is the number of whole passes through the media at the new end, and c is the
                // length at which the end falls on that boundary. Looped with M = 1000, offset 200
                // and length 1830, k is 2 and c is 1800; with a tolerance of 20, lengths from 1800
                // to 1840 become 1800. An event that is not looped can catch only the media's end.
                const int64_t k = (e->dwFlags & EVF_LOOP) ? (newLength + offset) / M : 1;
                const int64_t c = k * M - offset;
                if (c > 1 && c <= newLength && newLength <= c + 2 * drag->snapTolerance) {
                    newLength = c;
                    caught = true;
                }
            }
            if (!caught) {
                const int64_t edge = self.start + self.length;
                const int64_t t = drag->snapEndFn ? drag->snapEndFn(drag->view, e, edge + v) : edge + v;
                v = Clamp(t - edge, drag->minDelta, drag->maxDelta);
                newLength = self.length + v;
            }
        }
        if (newLength <= 1)
            newLength = 1;
        const int64_t oldEnd = self.start + self.length, newEnd = self.start + newLength;
        TrimMemberEnds(project, drag, 0, newEnd, std::min(oldEnd, newEnd), std::max(oldEnd, newEnd), self.length,
                       newLength, type == EVDRAG_OFFSETTRIMEND && self.takeOffset >= 0);
        Event_SetExtent(e, nullptr, &newLength, 2, nullptr);
        if (!(drag->flags & EVDRAGF_NORIPPLE))
            Ripple_SetSpan(project, -1, newLength - self.length);
        if (type == EVDRAG_OFFSETTRIMEND && self.takeOffset >= 0) {
            // Keeps the media position at the event's end fixed while the length changes. With
            // offset 300, growing from 1000 to 1200 gives offset 100.
            int64_t offset = self.takeOffset + self.length - newLength;
            Event_SetTakeRange(e, nullptr, &offset, nullptr);
        }
        MarkDirty(project, drag);
    } else if (type == EVDRAG_STRETCHSTART || type == EVDRAG_STRETCHEND) {
        // The saved span of all dragged events together. Its far side is the anchor: E0 when the
        // start is dragged, S0 when the end is.
        int64_t S0 = self.start, E0 = self.start + self.length;
        double rMin = self.rate / 4, rMax = self.rate * 4;
        ForDragged(drag, [&](tEVENT* x) {
            const tDRAGSNAPSHOT* s = SnapshotOf(drag, x);
            if (!s)
                return;
            S0 = std::min(S0, s->start);
            E0 = std::max(E0, s->start + s->length);
            // A new rate is the saved rate divided by the ratio, so these limits keep it between
            // 0.25 and 4. Saved rates of 1 and 2 together allow ratios from 0.5 to 4.
            rMin = std::max(rMin, s->rate / 4);
            rMax = std::min(rMax, s->rate * 4);
            Event_SetFadeFlagBits(x, FADEF_STRETCHING, 1);
        });
        const bool startEdge = type == EVDRAG_STRETCHSTART;
        int64_t W, p;
        if (startEdge) {
            // Keeps the earliest start from going below 0. For a span of 1000 to 3000 the ratio
            // may be at most 3000 / 2000 = 1.5, which puts the start exactly at 0.
            if (E0 > S0)
                rMax = std::min(rMax, (double)E0 / (double)(E0 - S0));
            // W is where the dragged edge has to be for the event to play at rate 1, and p is
            // where the edge is now. An event alone with start 1000, length 500 and rate 2 needs
            // length 1000, so its end belongs at 2000.
            W = E0 - Round((double)(E0 - self.start) * self.rate);
            p = self.start + v;
        } else {
            W = S0 + Round((double)self.length * self.rate) + Round((double)(self.start - S0) * self.rate);
            p = self.start + self.length + v;
        }
        // Rate 1 takes priority over other snap targets, and it catches even when noSnap is set.
        if (W - drag->snapTolerance <= p && p <= W + drag->snapTolerance) {
            v += W - p;
        } else if (!noSnap) {
            if (startEdge && drag->snapStartFn)
                v = drag->snapStartFn(drag->view, e, self.start + v) - self.start;
            else if (!startEdge && drag->snapEndFn)
                v = drag->snapEndFn(drag->view, e, self.start + self.length + v) - (self.start + self.length);
        }
        // The ratio of new to old extent; the rates follow as its inverse.
        double ratio = startEdge ? (double)(E0 - self.start - v) / (double)(E0 - self.start)
                                 : (double)(self.start + self.length - S0 + v) / (double)(self.start + self.length - S0);
        // A member's new rate is its rate over the ratio: the ratio stays where every rate stays in range.
        if (ratio < rMin)
            ratio = rMin;
        else if (ratio > rMax)
            ratio = rMax;
        ForDragged(drag, [&](tEVENT* x) { StretchMember(project, drag, x, startEdge, startEdge ? E0 : S0, ratio); });
        if (!(drag->flags & EVDRAGF_NORIPPLE)) {
            if (startEdge)
                Ripple_SetSpan(project, e->nStart, self.start - e->nStart);
            else
                Ripple_SetSpan(project, -1, e->nLength - self.length);
        }
        MarkDirty(project, drag);
    }
    drag->value = v;
    return v;
}

// Ends the drag, whether it is kept or abandoned. The order matters: the takes are synced while
// members and snapshots still exist, and the marked tracks are visited before their marks are
// cleared. An abandoned drag restores no event here itself; that is left to EditTx_End, which gets
// 1 as it does when EventDrag_Begin refuses a drag.
void EventDrag_End(tPROJECT* project, tEVENTDRAG* drag, int type, int abandon)
{
    if (!drag)
        return;
    tEVENT* e = drag->event;
    if (e) {
        e->dwFlags &= ~(EVF_DRAGGED | EVF_DRAGMATE);
        Event_SetFadeFlagBits(e, FADEF_STRETCHING, 0);
    }
    if (g_Prefs.autoCrossfade)
        ForMarkedTracks(project, [](tTRACK* t) {
            CProjectLock lock(t->pProject, 1);
            Track_ClearEventEditFlags(t, 0);
        });
    // The updates change the active takes only, so the others are brought into line once, here. An
    // abandoned drag leaves them alone.
    if (!abandon)
        SyncDraggedTakes(project, drag, type);
    FreeMembers(drag);
    ClearTrackMarks(project);
    if (drag->flags & EVDRAGF_NOTECONTEXT) {
        const uint64_t id = e ? e->nId : 0;
        // The 64-bit event id is passed as two 32-bit halves, the low one first. It is 0 when
        // there is no event.
        EditTx_SaveEditContext(project, (uint32_t)id, (uint32_t)(id >> 32), 0, (uint32_t)type);
    }
    if (!(drag->flags & EVDRAGF_NORIPPLE) && !abandon
        && (type == EVDRAG_TRIMSTART || type == EVDRAG_TRIMEND || type == EVDRAG_STRETCHSTART
            || type == EVDRAG_STRETCHEND || type == EVDRAG_OFFSETTRIMSTART || type == EVDRAG_OFFSETTRIMEND))
        Ripple_ApplyByMode(project, (drag->flags & EVDRAGF_MARKDIRTY) ? 1 : 0);
    (void)EditTx_End(project, abandon ? 1 : 0);
    ClearPreview(project, drag);
    App_OrChanges(&g_PendingChanges, abandon ? 0x118000 : 0x10000);
    delete drag->snapshots;
    // A null pointer marks the drag as over: EventDrag_Update and EventDrag_Snapshot check for it.
    drag->snapshots = nullptr;
    drag->predecessor = nullptr;
}
