// Post-edit ripple: the pending ripple an edit records, and applying it to the tracks, their envelope
// points, the markers and the regions.
//
// Threading: the user-interface thread; recording and applying take the project lock exclusively, Init
// and Free run while the project is made or torn down.
#pragma once

#include "include/project.h"
#include "result.h"

struct tNKLIST;
struct tTRACK;
struct tEVENT;

// State flags.
enum : uint32_t {
    RIPPLEF_PENDING = 0x1,
    RIPPLEF_FROZEN  = 0x2,    // span updates are refused
    RIPPLEF_ATSTART = 0x4,    // the ripple point is the start (else the second time)
};

// Flags of Ripple_Apply: the mode in bits 0-2 (1 one track, 2 all tracks with markers and regions,
// 3 affected tracks, 4 selected tracks, 5 affected tracks with markers and regions).
enum : uint32_t {
    RIPPLE_MODEMASK            = 0x7,
    RIPPLEF_APPLY_ONEEDIT      = 0x1000,
    RIPPLEF_APPLY_CLEAR        = 0x2000,
    RIPPLEF_APPLY_GROUPS       = 0x4000,   // grouped events pull their tracks in
    RIPPLEF_APPLY_NOKEYFRAMES  = 0x8000,   // keyframes, envelopes and markers stay
};

// Clears the state and creates its three lists (all destroyed again on a failure).
NKRESULT Ripple_Init(tRIPPLESTATE* state);
// Destroys the lists and clears the state.
void     Ripple_Free(tRIPPLESTATE* state);
// Empties the lists and clears every other field.
void     Ripple_Clear(tRIPPLESTATE* state);

// Kind 0 starts a new ripple; 1 to 3 extend a pending one.
NKRESULT Ripple_Record(tPROJECT* project, tTRACK* track, int64_t first, int64_t second, int64_t amount,
                       int addFlaggedTracks, int32_t kind, int useStart);
NKRESULT Ripple_SetSpan(tPROJECT* project, int64_t time, int64_t amount);
bool     Ripple_GetPending(tPROJECT* project, int64_t* time, int64_t* amount);
// 1 when the track was added.
NKRESULT Ripple_AddAffectedTrack(tPROJECT* project, tTRACK* track);
NKRESULT Ripple_AddEvent(tPROJECT* project, tEVENT* event);
NKRESULT Ripple_AddEvents(tPROJECT* project, tNKLIST* events);
// Locked, position-locked and protected events are skipped (1 for a skipped event).
NKRESULT Ripple_AddMovableEvent(tPROJECT* project, tEVENT* event);
NKRESULT Ripple_AddMovableEvents(tPROJECT* project, tNKLIST* events);
// 1 when nothing is pending; 0x80004001 for an unknown mode.
NKRESULT Ripple_Apply(tPROJECT* project, int32_t value, uint32_t flags, int64_t limit);
NKRESULT Ripple_Apply(tPROJECT* project, uint32_t flags);
// The automatic ripple after an edit, by the preferences.
NKRESULT Ripple_ApplyByMode(tPROJECT* project, int asOneEdit);
NKRESULT Track_RippleEvents(tTRACK* track, int64_t start, int64_t point, int64_t amount, int64_t limit,
                            const tNKLIST* stays, const tNKLIST* follows, int shiftKeyframes, int recordUndo);

// A time edit of a video track's own and parent motion keys (TRACKMOTION_EDIT_*), with the
// track's before-image in the open edit.
NKRESULT Track_EditMotionTime(tPROJECT* project, tTRACK* track, int64_t start, int64_t length, int32_t mode);
// A time edit of the keys of a video track's own effects (VFXRANGE_DELETE or VFXRANGE_INSERT), with
// the track's before-image in the open edit. 1 when no key lies where the edit reaches.
NKRESULT Track_EditFxKeyTime(tPROJECT* project, tTRACK* track, int64_t start, int64_t length, int32_t operation);
// Insert Time: opens a gap of amount at time on every track: unlocked events across the time are
// split there and everything unlocked from the time on moves later, with the envelope points and a
// video track's motion and effect keys when shiftEnvelopes is set and the markers, regions and disc
// tracks when rippleMarkers is. The caller opens the edit. 1 for an amount of 0.
NKRESULT Project_InsertTime(tPROJECT* project, int64_t time, int64_t amount, int rippleMarkers, int shiftEnvelopes);

// Moves the event onto the place of the event under the time; the events between shift by its size.
// 0 over a gap or the event itself, else 1.
NKRESULT Event_ShuffleToTime(tPROJECT* project, tEVENT* event, int64_t time, int asOneEdit);

int64_t  Time_SnapToFrame(int64_t time, double frameRate);
// 1 when appended.
NKRESULT List_AddUniqueId(tNKLIST* list, uint32_t id);
bool     List_ContainsId(const tNKLIST* list, int32_t count, uint32_t id);
bool     List_ContainsId64(uint64_t id, const tNKLIST* list);
bool     Event_IsInRippleRange(const tEVENT* event, int64_t start, int64_t limit);
