// Event edits: moving the start, setting the extent, trimming, splitting, moving between tracks,
// shifting runs of events and the quick fades at edges that cut into the media.
#include "model/event.h"
#include "model/video_fx.h"

#include "include/project.h"
#include "include/take.h"
#include "model/envelope_set.h"
#include "model/event_groups.h"
#include "include/prefs.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/pancrop.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"

#include <algorithm>

namespace {

// Lets an edit accept a null project: the event's own project is looked up only then.
tPROJECT* ProjectOf(tPROJECT* project, const tEVENT* e)
{
    return project ? project : Event_GetProject(e);
}

// An edit that changed only the event, which covered [start, start + length) before: the track's
// segments are cut again over that and its present extent.
void MarkEventChanged(tPROJECT* project, const tEVENT* e, int64_t start, int64_t length)
{
    // Must run after the event's new start and length are stored, since it spans the old and the
    // new extent together. An event moved from [100, 150) to 300 with the same length marks [100,
    // 350), so the place it left is cut again too. The end is capped because a start plus a length
    // can lie beyond EVENT_UNBOUNDED_LENGTH.
    const int64_t end = std::max(start + length, e->nStart + e->nLength);
    Track_MarkChangedRange(project, e->pTrack, std::min(start, e->nStart), std::min(end, EVENT_UNBOUNDED_LENGTH));
}

// Call it once the new length is in place. The fade-in is limited first and the fade-out gets what
// remains: at length 100, fades of 80 and 50 become 80 and 20.
void ClampSnapAndFades(tEVENT* e)
{
    e->nSnapOffset = std::clamp<int64_t>(e->nSnapOffset, 0, e->nLength);
    tEVENTFADES f = *e->pFades;
    f.nFadeIn = std::clamp<int64_t>(f.nFadeIn, 0, e->nLength);
    f.nFadeOut = std::clamp<int64_t>(f.nFadeOut, 0, e->nLength - f.nFadeIn);
    Event_PutFades(e, &f);
}

} // namespace

NKRESULT Event_SetStart(tPROJECT* project, tEVENT* e, int64_t start, int32_t* newIndex, int keepPosition)
{
    // The index is both input and output, so it is saved before being reset to -1; every early
    // return then leaves -1 behind.
    int32_t hint = newIndex ? *newIndex : -1;
    if (newIndex)
        *newIndex = -1;
    if (!e || !Event_IsValidTime(start))
        return NK_E_INVALIDARG;
    if (start == e->nStart)
        return NK_S_FALSE;
    project = ProjectOf(project, e);
    {
        CProjectLock lock(project, 1);
        tTRACK* track = e->pTrack;
        if (!keepPosition && track && track->pEvents) {
            // The caller's index spares the search for the event when it is still the event's.
            int32_t b = hint >= 0 && hint < track->pEvents->nCount && Track_Events(track)[hint] == e
                            ? hint
                            : Track_IndexOfEvent(project, e);
            if (b >= 0) {
                // The target index is worked out while the event still holds its old start and the
                // list is still in order; nStart is written only after the record has moved in the
                // list.
                int32_t to = Track_FindMovedIndex(track, b, start);
                if (to != b) {
                    NkList_MoveRange(track->pEvents, b, to, 1);
                    Model_OrChanges(project, PRJCHG_EVENTORDER);
                }
                if (newIndex)
                    *newIndex = to;
            }
        }
        const int64_t was = e->nStart;
        e->nStart = start;
        // Envelope points are kept relative to the event, so only the set's offset follows the
        // start.
        if (tENVELOPESET* set = Event_Envelopes(e))
            set->nTimeOffset = start;
        Event_BumpChangeCount(e);
        // Kept in place, the list may be out of order until the caller's rebuild.
        if (keepPosition)
            Track_MarkChanged(project, track);
        else
            MarkEventChanged(project, e, was, e->nLength);
        Model_OrChanges(project, PRJCHG_EVENTMOVED | Event_RulerChangeBit(e));
    }
    // Raised after this call's own lock has gone out of scope, though a caller such as
    // Event_SetExtent may still hold the recursive lock.
    ModelHook_ScriptFlagChange(8);
    return NK_S_OK;
}

// Start and length are applied in turn and written back as the values in force. The start goes
// through Event_SetStart, which keeps the track sorted; snap offset, fades and active take are
// then fitted to the result. d is how far the start moved and grow how much the length changed, so
// d + grow is the movement of the end.
NKRESULT Event_SetExtent(tEVENT* e, int64_t* start, int64_t* length, uint32_t takeFlags, int32_t* newIndex)
{
    int32_t hint = newIndex ? *newIndex : -1;
    if (newIndex)
        *newIndex = -1;
    if (!e || (start && !Event_IsValidTime(*start)) || (length && !Event_IsValidTime(*length)))
        return NK_E_INVALIDARG;
    tPROJECT* project = Event_GetProject(e);
    int64_t d = 0, grow = 0;
    bool changed = false;
    {
        CProjectLock lock(project, 1);
        const int64_t wasStart = e->nStart, wasLength = e->nLength;
        if (start) {
            int64_t old = e->nStart;
            // Restores the caller's index, which Event_SetStart reads as its hint and then
            // replaces. When the start is unchanged it comes back as -1.
            if (newIndex)
                *newIndex = hint;
            if (Event_SetStart(project, e, *start, newIndex, 0) == NK_S_OK) {
                *start = e->nStart;
                d = e->nStart - old;
                // Keeps the snap point at its project time: with start 100 and snap offset 30 it
                // lies at 130, and after a move to 110 the offset is 20. ClampSnapAndFades later
                // catches an offset that went below 0 or past the end.
                if (e->nSnapOffset > 0)
                    e->nSnapOffset -= d;
                changed = true;
            }
        }
        if (length) {
            // An event is never set shorter than 1 here; a length of 0 or below becomes 1.
            int64_t wanted = *length <= 0 ? 1 : *length;
            if (wanted != e->nLength) {
                grow = wanted - e->nLength;
                e->nLength = wanted;
                if (tENVELOPESET* set = Event_Envelopes(e))
                    set->nSpan = wanted;
                changed = true;
            }
            *length = e->nLength;
        }
        ClampSnapAndFades(e);
        if (takeFlags && e->pActiveTake) {
            tTAKE* take = e->pActiveTake;
            int64_t offset = take->nOffset;
            int64_t takeLength = take->nLength;
            if (takeFlags & 1)
                offset += d;
            if (takeFlags & 2) {
                // A take shorter than the resized event may have more media to give, so its whole
                // range is asked for: a take of 100 in an event grown to 150 becomes 120 when the
                // whole is 120. Without a known whole it takes the event's length. A take that
                // already covers the event just follows the change: cut from 100 to 60, a take of
                // 100 becomes 60.
                if (take->nLength < e->nLength) {
                    int64_t wholeOffset = -1, whole = -1;
                    Event_GetTakeRange(project, e, take, &wholeOffset, &whole, 1);
                    takeLength = whole >= 0 ? std::min(e->nLength, whole) : e->nLength;
                } else {
                    takeLength += grow;
                }
            }
            Event_SetTakeRange(e, take, &offset, &takeLength);
        }
        if (changed) {
            // Only an edge that really moved is flagged. Start +10 with length -10 gives d + grow
            // = 0, so the end edge stays unflagged.
            Event_SetFadeFlagBits(e, (d != 0 ? uint32_t(FADEF_STARTEDGE) : 0u) |
                                         (d + grow != 0 ? uint32_t(FADEF_ENDEDGE) : 0u), 1);
            Event_BumpChangeCount(e);
            MarkEventChanged(project, e, wasStart, wasLength);
            Model_OrChanges(project, PRJCHG_EVENTMOVED | Event_RulerChangeBit(e));
        }
    }
    if (!changed)
        return NK_S_FALSE;
    ModelHook_ScriptFlagChange(9);
    return NK_S_OK;
}

// Cuts the front off while the end and the media under the remaining part stay put: start 100,
// length 50, trimmed at 120 gives start 120, length 30 and take offsets 20 higher. A time at or
// before the start answers NK_S_OK with nothing done; one at or past the end answers NK_S_FALSE,
// as no event would remain.
NKRESULT Event_TrimStart(tPROJECT* project, tEVENT* e, int64_t time)
{
    if (!e || !Event_IsValidTime(time))
        return NK_E_INVALIDARG;
    if (time <= e->nStart)
        return NK_S_OK;
    if (time - e->nStart >= e->nLength)
        return NK_S_FALSE;
    project = ProjectOf(project, e);
    CProjectLock lock(project, 1);
    int64_t d = time - e->nStart;
    int32_t index = -1;
    // Moves the whole event first, still at its old length; the length is shortened right after so
    // that the end returns to its place.
    Event_SetStart(project, e, time, &index, 0);
    e->nLength -= d;
    // Takes other than the active one are cut as well, so switching takes later still shows each
    // in step with the timeline. In a looped event the new offset may pass the media's end and is
    // wrapped back.
    for (int32_t i = 0; i < Event_GetTakeCount(e); ++i) {
        tTAKE* take = Event_GetTake(e, i);
        if (!take)
            continue;
        take->nOffset += d;
        take->nLength = std::max<int64_t>(take->nLength - d, 0);
        if (e->dwFlags & EVF_LOOP)
            Take_WrapIntoMedia(take, e);
    }
    if (tENVELOPESET* set = Event_Envelopes(e))
        EnvelopeSet_ShiftLeft(set, d, -1);
    Event_SyncEnvelopeSpan(e);
    if (e->nSnapOffset != 0)
        e->nSnapOffset = std::clamp<int64_t>(e->nSnapOffset - d, 0, e->nLength);
    tEVENTFADES f = *e->pFades;
    f.nFadeIn = 0;
    f.dwFlags |= FADEF_STARTEDGE;
    f.nFadeOut = std::min(f.nFadeOut, e->nLength);
    Event_PutFades(e, &f);
    // The effects keep their picture at the new start.
    VideoFx_CropEventKeyframes(e, -d, INT64_MAX);
    Event_ClipMotion(e, -d, 0, INT64_MAX);
    // Comes after the fade-in was cleared and the take offsets moved, because the quick fade is
    // chosen from the active take's offset.
    Event_ApplyQuickFades(e, 1);
    Event_BumpChangeCount(e);
    Track_MarkChanged(project, e->pTrack);
    Model_OrChanges(project, PRJCHG_EVENT | Event_RulerChangeBit(e));
    return NK_S_OK;
}

// The counterpart of Event_TrimStart with the answers swapped: a time at or before the start gives
// NK_S_FALSE, one at or past the end NK_S_OK, both without a change. Take offsets and lengths are
// left alone, since only the event's length limits what is played.
NKRESULT Event_TrimEnd(tPROJECT* project, tEVENT* e, int64_t time)
{
    if (!e || !Event_IsValidTime(time))
        return NK_E_INVALIDARG;
    if (time <= e->nStart)
        return NK_S_FALSE;
    if (time - e->nStart >= e->nLength)
        return NK_S_OK;
    project = ProjectOf(project, e);
    CProjectLock lock(project, 1);
    e->nLength = time - e->nStart;
    Event_SyncEnvelopeSpan(e);
    e->nSnapOffset = std::clamp<int64_t>(e->nSnapOffset, 0, e->nLength);
    tEVENTFADES f = *e->pFades;
    f.nFadeOut = 0;
    f.dwFlags |= FADEF_ENDEDGE;
    f.nFadeIn = std::min(f.nFadeIn, e->nLength);
    Event_PutFades(e, &f);
    VideoFx_CropEventKeyframes(e, 0, e->nLength);
    Event_ClipMotion(e, 0, INT64_MIN, e->nLength);
    Event_ApplyQuickFades(e, 2);
    Event_BumpChangeCount(e);
    Track_MarkChanged(project, e->pTrack);
    Model_OrChanges(project, PRJCHG_EVENT | Event_RulerChangeBit(e));
    return NK_S_OK;
}

// Shares one event's fades between the parts before and after d. With total 100, d 40, fade-in 50
// and fade-out 70, the left part gets 40 and 0, the right 0 and 60. With d at 0 or below the right
// part gets both fades; with d at total or beyond only left is adjusted and right is not written.
void EventFades_Split(tEVENTFADES* left, tEVENTFADES* right, int64_t total, int64_t d)
{
    if (d < total) {
        *right = *left;
        if (d > 0) {
            left->nFadeOut = 0;
            left->nFadeIn = std::min(left->nFadeIn, d);
            left->dwFlags |= FADEF_ENDEDGE;
            right->nFadeIn = 0;
            right->nFadeOut = std::min(right->nFadeOut, total - d);
            // The two low flag bits are dropped before the start edge is marked, so the mark
            // survives whichever bit it uses.
            right->dwFlags = (right->dwFlags & ~0x3u) | FADEF_STARTEDGE;
        } else {
            left->nFadeIn = 0;
            left->nFadeOut = 0;
            right->nFadeIn = std::min(right->nFadeIn, total);
            right->nFadeOut = std::min(right->nFadeOut, total - right->nFadeIn);
        }
    } else {
        left->nFadeIn = std::min(left->nFadeIn, total);
        left->nFadeOut = std::min(left->nFadeOut, total - left->nFadeIn);
    }
}

// The given event becomes the left part and a new one the right. Whatever both need is copied from
// the left part before that part is cut, so the order of the steps matters. The time must lie
// strictly inside the event, which leaves both parts a length of at least 1.
NKRESULT Event_Split(tPROJECT* project, tEVENT* e, int64_t time, int64_t gap, int gapMode, tEVENT** out,
                     int32_t* value, int32_t leftDisplay, int32_t rightDisplay)
{
    if (value)
        *value = 0;
    if (out)
        *out = nullptr;
    if (!e || !e->pTrack || !Event_IsValidTime(time) || !Event_IsValidTime(gap))
        return NK_E_INVALIDARG;
    if (time <= e->nStart || time - e->nStart >= e->nLength)
        return NK_S_FALSE;
    project = ProjectOf(project, e);
    CProjectLock lock(project, 1);
    tTRACK* track = e->pTrack;
    int64_t d = time - e->nStart;
    int64_t oldLength = e->nLength;
    // With gapMode the right part starts at the cut and is shifted along with its followers;
    // otherwise the gap moves only the right part, and not below 0.
    int64_t rightStart = gapMode ? time : std::max<int64_t>(time + gap, 0);

    // Sorted as the longest possible event: first among those starting at the same time.
    tEVENT* r = nullptr;
    NKRESULT hr = Event_Create(&r, project, track, e->nType, rightStart, e->pszName, INT64_MAX);
    if (NK_FAILED(hr))
        return hr;
    // The shift begins at the new event's own index, so it moves too: a cut at 100 with gap 20
    // puts it and the unlocked events behind it 20 later.
    if (gapMode && gap != 0)
        Track_ShiftEvents(project, track, Track_IndexOfEvent(project, r), gap);

    e->nLength = d;
    r->nLength = oldLength - d;
    r->dRate = e->dRate;
    // Needed before the takes are copied and the quick fades applied, as both read the right
    // part's flags.
    r->dwFlags = e->dwFlags;

    int32_t active = Event_GetActiveTakeIndex(e);
    int32_t takes = Event_GetTakeCount(e);
    for (int32_t i = 0; i < takes; ++i) {
        tTAKE* take = Event_GetTake(e, i);
        if (!take)
            continue;
        // Kept because the left take is shortened before the copy's length is derived. A take of
        // 50 cut at 60 stays 50 on the left and leaves 0 on the right.
        int64_t oldTakeLength = take->nLength;
        hr = Event_AddTake(project, r, take->pMedia, take, take->nStream, 1, i == active);
        if (NK_FAILED(hr))
            break;
        take->nLength = std::min(take->nLength, d);
        tTAKE* copy = Event_GetTake(r, Event_GetTakeCount(r) - 1);
        if (copy) {
            copy->nOffset = take->nOffset + d;
            copy->nLength = std::max<int64_t>(oldTakeLength - d, 0);
            if (r->dwFlags & EVF_LOOP)
                Take_WrapIntoMedia(copy, r);
        }
    }

    // The right part reads the points behind the cut before the left set is truncated there.
    if (tENVELOPESET* set = Event_Envelopes(e)) {
        if (EnvelopeSet_GetCount(set) > 0)
            if (tENVELOPESET* right = Event_EditEnvelopes(r))
                EnvelopeSet_CopyFrom(right, set, r, d, -1);
        EnvelopeSet_TruncateAt(set, d);
    }
    Event_SyncEnvelopeSpan(e);
    Event_SyncEnvelopeSpan(r);

    // The snap point stays with the part it lies in: offset 70 cut at 40 becomes 30 on the right
    // and 0 on the left. An offset exactly at the cut stays left.
    if (e->nSnapOffset > d) {
        r->nSnapOffset = e->nSnapOffset - d;
        e->nSnapOffset = 0;
    } else {
        r->nSnapOffset = 0;
    }

    tEVENTFADES left = *e->pFades, right = *r->pFades;
    EventFades_Split(&left, &right, oldLength, d);
    Event_PutFades(e, &left);
    Event_PutFades(r, &right);
    Event_ApplyQuickFades(e, 2);
    Event_ApplyQuickFades(r, 1);

    e->display.nValue = leftDisplay;
    r->display.nValue = rightDisplay;
    EventGroup_CopyMemberships(project, e, r);

    EventProps_CopySettings(r, e);
    if (e->nType == TRACKTYPE_VIDEO && e->props.pVideo && r->props.pVideo) {
        // The transitions' sets have normalised time: copied as they are.
        EnvelopeSet_CopyFrom(&r->props.pVideo->fadeInEnvelopes, &e->props.pVideo->fadeInEnvelopes, r, 0, -1);
        EnvelopeSet_CopyFrom(&r->props.pVideo->fadeOutEnvelopes, &e->props.pVideo->fadeOutEnvelopes, r, 0, -1);
        // Both parts keep the effects and transitions; each part's keyframes stay with its own span.
        VideoFx_CopyEventChains(r, e);
        VideoFx_CropEventKeyframes(r, -d, INT64_MAX);
        VideoFx_CropEventKeyframes(e, 0, d);
        // The motion is cut, not compressed: each part keeps the picture at the cut.
        Event_CopyMotion(r, e);
        Event_ClipMotion(r, -d, 0, INT64_MAX);
        Event_ClipMotion(e, 0, INT64_MIN, d);
    }

    Event_BumpChangeCount(e);
    Track_MarkChanged(project, track);
    uint32_t ruler = (Event_IsOnRuler(e) || Event_IsOnRuler(r)) ? uint32_t(PRJCHG_RULEREVENT) : 0u;
    Model_OrChanges(project, PRJCHG_EVENT | PRJCHG_EVENTSWITCHES | PRJCHG_EVENTLIST | ruler);
    if (out)
        *out = r;
    return hr;
}

// Takes the event out of its track without freeing it; the record must still be there afterwards,
// as its track pointer is cleared. An event in no track answers NK_S_FALSE.
NKRESULT Track_DetachEvent(tPROJECT* project, tEVENT* e, int)
{
    if (!e)
        return NK_E_INVALIDARG;
    tTRACK* track = e->pTrack;
    if (!track)
        return NK_S_FALSE;
    project = ProjectOf(project, e);
    {
        CProjectLock lock(project, 1);
        int32_t index = Track_IndexOfEvent(project, e);
        if (index < 0)
            return NK_E_FAIL;
        Track_MarkChanged(project, track);
        NkList_DeleteList(track->pEvents, index, 1, 0);
        Track_InvalidateEventIndex(track);
        e->pTrack = nullptr;
        Model_OrChanges(project, PRJCHG_EVENTLIST);
    }
    ModelHook_ScriptFlagChange(6);
    return NK_S_OK;
}

// These checks come before the detach, so a move they refuse leaves the event in its old track. A
// negative start is accepted but becomes 0.
NKRESULT Event_MoveToTrack(tPROJECT* project, tTRACK* target, tEVENT* e, int64_t start, int deleteFlag)
{
    // An event's takes are uses of its own project's pool: it cannot move to another project.
    if (!e || !target || !target->pEvents || (e->pTrack && e->pTrack->pProject != target->pProject) ||
        !Event_IsValidTime(start))
        return NK_E_INVALIDARG;
    if (target == e->pTrack)
        return NK_S_FALSE;
    if (target->nType != e->nType)
        return NK_E_FAIL;
    project = project ? project : target->pProject;
    {
        CProjectLock lock(project, 1);
        if (e->pTrack) {
            NKRESULT hr = Track_DetachEvent(project, e, deleteFlag);
            if (NK_FAILED(hr))
                return hr;
        }
        e->nStart = std::max<int64_t>(start, 0);
        if (tENVELOPESET* set = Event_Envelopes(e))
            set->nTimeOffset = e->nStart;
        int32_t index = Track_FindSortedInsertIndex(target, e->nStart, e->nLength);
        if (index < 0 || NK_FAILED(NkList_InsertList(target->pEvents, index, &e, 1)))
            return NK_E_FAIL;
        e->pTrack = target;
        Track_MarkChanged(project, target);
        Model_OrChanges(project, PRJCHG_EVENTORDER | PRJCHG_EVENTMOVED | Event_RulerChangeBit(e));
    }
    ModelHook_ScriptFlagChange(5);
    return NK_S_OK;
}

// Moves the events from the given index to the track's end, leaving locked ones where they are. A
// negative index means the first event. Starts stop at 0, so a delta of -30 puts events at 10 and
// 20 both at 0.
NKRESULT Track_ShiftEvents(tPROJECT* project, tTRACK* track, int32_t from, int64_t delta)
{
    if (!track || !Event_IsValidTime(delta))
        return NK_E_INVALIDARG;
    project = project ? project : track->pProject;
    CProjectLock lock(project, 1);
    bool moved = false, skipped = false;
    for (int32_t i = from < 0 ? 0 : from; i < Track_GetEventCount(track); ++i) {
        tEVENT* e = Track_Events(track)[i];
        if (e->dwFlags & EVF_LOCK) {
            skipped = true;
            continue;
        }
        e->nStart = std::max<int64_t>(e->nStart + delta, 0);
        if (tENVELOPESET* set = Event_Envelopes(e))
            set->nTimeOffset = e->nStart;
        Event_BumpChangeCount(e);
        Model_OrChanges(project, PRJCHG_EVENTMOVED | Event_RulerChangeBit(e));
        moved = true;
    }
    if (moved)
        Track_MarkChanged(project, track);
    // Moving a whole tail later keeps the order, but a locked event can be overtaken: starts 10,
    // 20 (locked) and 30 shifted by 15 become 25, 20 and 45. A shift to the left can pass events
    // before the run.
    if (skipped || (moved && delta < 0))
        Track_SortEvents(track);
    return moved ? NK_S_OK : NK_S_FALSE;
}

// Adds or removes the short preset fades by whether the active take has media beyond the edge.
// Longer fades are kept; at an edge that cuts nothing, a fade of exactly the quick length counts
// as a quick fade and is removed.
void Event_ApplyQuickFades(tEVENT* e, int edges)
{
    PROJECT_EXPECT_LOCK(Event_GetProject(e), 0);
    if (!e)
        return;
    const tPREFS& p = g_Prefs;
    bool video = e->nType == TRACKTYPE_VIDEO;
    bool on = (video ? p.videoQuickFade : p.audioQuickFade) != 0;
    int64_t q = video ? p.videoQuickFadeLength : p.audioQuickFadeLength;
    if (!on || q <= 0)
        return;
    // Leaves room for a quick fade at both ends: at length 30 a quick fade of 20 becomes 15.
    if (2 * q > e->nLength)
        q = e->nLength / 2;
    tTAKE* take = e->pActiveTake;
    if (!take || !(e->dwFlags & EVF_QUICKFADES))
        return;
    tEVENTFADES f = *e->pFades;
    if (edges & 1) {
        if (take->nOffset != 0)
            f.nFadeIn = std::max(f.nFadeIn, q);
        else if (f.nFadeIn == q)
            f.nFadeIn = 0;
        f.nFadeIn = std::min(f.nFadeIn, e->nLength);
    }
    if (edges & 2) {
        int64_t media = Take_GetTimelineLength(take, e);
        bool cutsIn;
        // A looped event ends cleanly only on a whole repeat: offset 30 plus length 70 over media
        // of 50 leaves remainder 0, so nothing is cut. Media without a positive length counts as
        // cut, which also avoids a modulo by 0.
        if (e->dwFlags & EVF_LOOP)
            cutsIn = media <= 0 || Model_Mod(take->nOffset + e->nLength, media) != 0;
        else
            cutsIn = take->nOffset + e->nLength < media;
        if (cutsIn)
            f.nFadeOut = std::max(f.nFadeOut, q);
        else if (f.nFadeOut == q)
            f.nFadeOut = 0;
    }
    f.nFadeOut = std::min(f.nFadeOut, e->nLength - f.nFadeIn);
    Event_PutFades(e, &f);
}
