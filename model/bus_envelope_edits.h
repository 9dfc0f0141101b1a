// Time edits of the bus rows' and the video output's envelopes: the main timeline's cut, delete,
// time insertion and post-edit ripple move them with the tracks' envelopes while envelopes are locked
// to events. The sets are every strip row's active set (the master's parked set too) and then the
// video output's set; each is recorded into the caller's open edit first.
//
// Threading: user-interface thread, inside the caller's edit transaction; the calls take the project
// lock exclusively themselves.
#pragma once

#include <stdint.h>

struct tPROJECT;
struct tENVELOPESET;

// Who holds one of those sets: a strip row (by strip index and kind) or the video output.
enum : int32_t { BUSENVOWNER_STRIP = 2, BUSENVOWNER_OUTPUT = 3 };
struct tBUSENVSETREF {
    tENVELOPESET* set;
    int32_t owner;          // BUSENVOWNER_*
    int32_t index;          // the strip's index; 0 for the video output
    int32_t stripKind;      // STRIPKIND_* of a strip
};

// The sets a time edit moves, in their order. With parked false the master's parked set is left out
// (a copy takes only the active sets).
int32_t BusTrack_GetEditedEnvelopeSets(tPROJECT* project, bool parked, tENVELOPESET** sets, int32_t capacity);
// The same with their holders (the master's parked set is never among them).
int32_t BusTrack_GetEnvelopeSetRefs(tPROJECT* project, tBUSENVSETREF* refs, int32_t capacity);
// The active set of the strip of that index and kind, or the video output's; null when the project
// has no such holder.
tENVELOPESET* BusTrack_FindEnvelopeSet(tPROJECT* project, int32_t owner, int32_t index, int32_t stripKind);
// Removes [start, start + length): with ripple later points move left by length (with closeGap the
// points inside are kept and only the later ones move), without it the points inside are deleted.
// The number of sets that held envelopes (each recorded).
int32_t BusTrack_CutEnvelopeRange(tPROJECT* project, int64_t start, int64_t length, int ripple, int closeGap);
// Points at or after start move by delta (a negative delta first deletes the points in the gap).
int32_t BusTrack_ShiftEnvelopes(tPROJECT* project, int64_t start, int64_t delta);
// The post-edit ripple: insert opens amount at start; else the points after start move by amount
// (negative) as a cut that closes the gap when closeGap.
int32_t BusTrack_RippleEnvelopes(tPROJECT* project, int64_t start, int64_t amount, int insert, int closeGap);
