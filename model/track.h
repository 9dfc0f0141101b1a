// Tracks: creation, removal and deferred destruction, setters, queries and the sorted event list.
//
// Threading: creation, removal, destruction, the setters, the deletions, renumbering and the segment
// builders take the project lock exclusively themselves (it is recursive: holding it is fine).
// Track_GetDisplayName, Track_IndexOfEvent, Track_GetContentEnd and Project_FindTrackByIdShared take
// it shared. Track_SortEvents and Track_ClearEventEditFlags expect the caller to hold it exclusively
// (checked in checking builds). The plain getters and index searches do not lock: the owner thread,
// or a caller that holds the lock at least shared (also checked; Track_Events, inline, is not).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/track.h"
#include "nklist.h"
#include "result.h"

struct tPROJECT;
struct tEVENT;
struct tNKLIST;

// Creation. A new track is returned (in *out) even when its type block fails.
NKRESULT Track_Create(tTRACK** out, tPROJECT* project, int32_t type, int32_t index, const wchar_t* name);
NKRESULT Track_CreateInList(tTRACK** out, tPROJECT* project, int32_t type, tNKLIST* list, int32_t index,
                            const wchar_t* name);
NKRESULT Track_Alloc(tTRACK** out, tPROJECT* project, int32_t type, tNKLIST* list, int32_t index,
                     const wchar_t* name);
NKRESULT Track_AllocInList(tTRACK** out, tPROJECT* project, int32_t type, int32_t index, const wchar_t* name);
// A track with kind, type, project, row display, event list and name only (the Trimmer's tracks).
NKRESULT Track_AllocBare(tTRACK** out, tPROJECT* project, int32_t type, const wchar_t* name);
NKRESULT Track_InitTypeBlock(tPROJECT* project, tTRACK* track);
NKRESULT Track_InitAudioState(tTRACK* track);
void     Track_AssignId(tTRACK* track, tPROJECT* project);
// A copy of the track at the index, named "Copy of " and the source's name, with a new id and
// copies of its events (and their takes).
NKRESULT Track_Duplicate(tPROJECT* project, tTRACK* source, tTRACK** copy, int32_t index);

// Removal and destruction.
NKRESULT Track_Remove(tPROJECT* project, tTRACK* track, int deleteFlag);
NKRESULT Project_AddRemovedTrack(tPROJECT* project, tTRACK* track);
void     Project_DestroyRemovedTracks(tPROJECT* project);
void     Track_Destroy(tPROJECT* project, tTRACK* track);
// Items are track and event pointers (told apart by their object kind).
NKRESULT Project_DeleteItems(tPROJECT* project, tNKLIST* items);
NKRESULT Project_SetFlagsOnItems(tPROJECT* project, tNKLIST* items, uint32_t value, uint32_t mask);

// Setters: 0 changed, 1 nothing changed, 0x80070057 for bad arguments (nothing touched).
NKRESULT Track_SetName(tPROJECT* project, tTRACK* track, const wchar_t* name);
NKRESULT Track_SetFlags(tTRACK* track, uint32_t value, uint32_t mask);
NKRESULT Track_SetInvertPhase(tTRACK* track, int on);
NKRESULT Track_SetVideoFlag(tPROJECT* project, tTRACK* track, int32_t code, int on);
// Colour kinds: 1 track colour, 3 fade top, 4 fade bottom.
NKRESULT Track_SetVideoColor(tPROJECT* project, tTRACK* track, int32_t kind, const float color[4]);

// Queries.
// The name, or "Track $d" with the 1-based position. Safe from any thread: the name is read under a
// shared lock and the text goes into the caller's buffer (at least 2 characters); returns the buffer.
const wchar_t* Track_GetDisplayName(const tTRACK* track, wchar_t* buffer, int capacity);
// The texts a video track's header shows for its composite level ("75.0 %", in tenths of a
// percent) and its fade to colour ("None", "20 % T", "35 % B", in whole percents); the length.
int      Track_FormatLevelText(float level, wchar_t* buffer, int capacity);
int      Track_FormatFadeText(float fade, wchar_t* buffer, int capacity);
int32_t  Track_GetRecordInput(const tTRACK* track);
tTRACK*  Project_FindTrackById(tPROJECT* project, uint32_t id);
tTRACK*  Project_FindTrackByIdShared(tPROJECT* project, uint32_t id);
bool     FxChain_HasEnabledFx(const tNKLIST* chain);
bool     Track_HasEnabledVideoFx(const tTRACK* track);
// The row shows its video layers apart (A above, the band, B below) / its keyframe lanes in full;
// neither while the row is minimised.
bool     Track_IsLayersExpanded(const tTRACK* track);
bool     Track_IsKeyframeLanesExpanded(const tTRACK* track);
void     Track_AddLevelUser(tTRACK* track, int add);
int32_t  Track_GetTrackSelectionCounter();
// The project's tracks of a type count against this limit.
int32_t  Project_GetTrackLimit(int32_t type);

// The event list.
// The list's items (valid while the list is not changed).
inline tEVENT** Track_Events(const tTRACK* track)
{
    return static_cast<tEVENT**>(track->pEvents->pItems);
}
// In a pass over many events: asks for the bytes at offset in the record of the event a few
// places ahead. A big project's records lie apart in memory and a pass reads a field or two of
// each, so the pass waits on the memory otherwise.
inline void Track_PrefetchAhead(tEVENT* const* events, int32_t index, int32_t count, size_t offset = 0)
{
    constexpr int32_t kAhead = 8;
    if (index + kAhead < count)
        __builtin_prefetch(reinterpret_cast<const char*>(events[index + kAhead]) + offset, 1);
}
// Flags the track's content changed and tells the windows (a null track is ignored).
void     Track_MarkChanged(tPROJECT* project, tTRACK* track);
// As Track_MarkChanged for an edit whose events lie inside [from, to] in their old and new places:
// the length update cuts only that part of the track again.
void     Track_MarkChangedRange(tPROJECT* project, tTRACK* track, int64_t from, int64_t to);
// Whether the track's segments wait for a rebuild (whole or in part).
inline bool Track_NeedsRebuild(const tTRACK* track)
{
    return track && ((track->dwFlags & TRKF_CONTENTCHANGED) || track->bRangeChanged);
}

// What a run of appended events owes the project when it ends.
struct tTRACKAPPEND {
    uint32_t dwChanges;
    int32_t  nCreated;
    int32_t  nTakes;     // takes added to the run's events
};

// A run of events appended to a track in the order they sort (a file being read). While it lasts,
// Event_Create on the track marks the track and sets change bits and calls the script hook for no
// single event, nor does adding a take to one of its events; the run's end does each once for all
// the events and takes made. The project stays locked
// (exclusive) for the run; a run inside a run of the same track leaves the work to the outer one.
class CTrackAppend {
public:
    CTrackAppend(tPROJECT* project, tTRACK* track);
    ~CTrackAppend();
    CTrackAppend(const CTrackAppend&) = delete;
    CTrackAppend& operator=(const CTrackAppend&) = delete;

private:
    tPROJECT* m_project;
    tTRACK* m_track;
    tTRACKAPPEND m_run = {};
    bool m_owner = false;
};
// Drops the event search's index after the list or an event's start or length changed (Track_MarkChanged
// does so too); the next search builds it again.
void     Track_InvalidateEventIndex(tTRACK* track);
int32_t  Track_GetEventCount(const tTRACK* track);
tEVENT*  Track_GetEvent(const tTRACK* track, int32_t index);
// Orders start ascending, then length descending: -1, 0 or 1.
int      Event_CompareOrder(int64_t startA, int64_t lengthA, int64_t startB, int64_t lengthB);
void     Track_SortEvents(tTRACK* track);
// The sorted insert position of (start, length): after every event that ranks before or with it.
int32_t  Track_FindSortedInsertIndex(const tTRACK* track, int64_t start, int64_t length);
// Where the event at index goes when its start becomes start (a start other than its own): its sorted
// insert position counted with it taken out of the list, as moving it there keeps the order.
int32_t  Track_FindMovedIndex(const tTRACK* track, int32_t index, int64_t start);
// The first position whose event starts at or after the time.
int32_t  Track_FindEventInsertIndex(const tTRACK* track, int64_t time);
int32_t  Track_FindEventInsertIndexForEvent(const tTRACK* track, const tEVENT* event);
// Position of the event in its track's list (shared lock); -1 when absent.
int32_t  Track_IndexOfEvent(tPROJECT* project, const tEVENT* event);
// From index on, the first event that intersects [start, start + length) (negative length: to the
// end of the track), with the intersection; -1 when none or the range is empty.
int32_t  Track_FindOverlappingEvent(tPROJECT* project, const tTRACK* track, int32_t from, int64_t start,
                                    int64_t length, int64_t overlap[2]);
int64_t  Track_GetContentEnd(tPROJECT* project, const tTRACK* track);
void     Track_ClearEventEditFlags(tTRACK* track, int all);
// Video events whose media's content changed let go of what they hold of the old content: the
// track is marked for a rebuild and the current project's change word gets PRJCHG_TRACKCONTENT.
// The number of such events.
int32_t  Track_ReleaseVideoStreams(tTRACK* track);
NKRESULT Track_DeleteEventAt(tPROJECT* project, tTRACK* track, int32_t index, int deleteFlag, int rebuild);
NKRESULT Track_DeleteEvent(tPROJECT* project, tEVENT* event, int deleteFlag);
NKRESULT Track_DeleteAllEvents(tPROJECT* project, tTRACK* track);
// Hands the track's events over in their list and leaves the track an empty one; null, and
// nothing changed, when no list can be made. The caller holds the lock exclusively.
tNKLIST* Track_TakeEventList(tTRACK* track);
// True when the events are in start order. (Among equal starts longer events come first on insert;
// a split puts its right part first whatever its length.)
bool     Track_IsSorted(const tTRACK* track);

// Project-wide track numbering.
void     Project_RenumberTracks(tPROJECT* project);
// Rebuilds the track's segment list and end.
NKRESULT Track_BuildSegments(tTRACK* track, int reset);
NKRESULT Track_RebuildSegments(tTRACK* track);
// Rebuilds the changed tracks (or all) and takes the latest end as the project length.
NKRESULT Project_UpdateLength(tPROJECT* project, int forceAll, int invalidatePrerendered);
// How far a project of this length plays: its length and "Play past end of project", at least
// "Min project display length".
int64_t  Project_PlayLengthOf(int64_t length);
