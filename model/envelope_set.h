// Envelope sets: the envelopes of one owner (at most one per kind), their creation and removal, and
// the time edits applied to all envelopes of a set at once.
//
// Threading: no call locks. The edits (and Init's counterpart, Destroy) expect the caller to hold the
// project lock exclusively, the queries at least shared (the owner thread always may read); both are
// checked in checking builds. A set whose owner belongs to no project yet needs no lock.
#pragma once

#include "include/envelope.h"
#include "result.h"

struct tPROJECT;
class CParamSet;

// Kind 65, the owner, no envelopes, hot and focus envelope none.
NKRESULT EnvelopeSet_Init(tENVELOPESET* set, void* owner);
// Destroys every envelope (parked while the transport plays) and the list.
void     EnvelopeSet_Destroy(tENVELOPESET* set);
// Frees the envelopes of an owner whose project is gone, on any thread, reaching nothing else;
// no engine may be reading them.
void     EnvelopeSet_FreeDetached(tENVELOPESET* set);
int32_t  EnvelopeSet_GetCount(const tENVELOPESET* set);
tENVELOPE* EnvelopeSet_GetAt(const tENVELOPESET* set, int32_t n);
tENVELOPE* EnvelopeSet_Find(const tENVELOPESET* set, int32_t kind);
int32_t  EnvelopeSet_IndexOf(const tENVELOPESET* set, const tENVELOPE* envelope);
int32_t  EnvelopeSet_CountForFx(const tENVELOPESET* set, int32_t effectId);
// The project of the set's owner (track, event or video output), or null.
tPROJECT* EnvelopeSet_GetProject(const tENVELOPESET* set);
// The project of the envelope's set, or null while it is detached.
tPROJECT* Envelope_GetProject(const tENVELOPE* envelope);
// 1 without inserting when the set already has the kind.
NKRESULT EnvelopeSet_Insert(tENVELOPESET* set, tENVELOPE* envelope, int32_t position);
// 1 when the kind exists already (the new envelope is not made).
NKRESULT EnvelopeSet_CreateEnvelope(tENVELOPESET* set, int64_t offset, int64_t span, float minimum, float maximum,
                                    float defaultValue, int32_t kind, int32_t count, const tNKENVELOPE_PT* points);
// 1 when the kind was there and is gone, 0 when it was absent.
NKRESULT EnvelopeSet_RemoveKind(tENVELOPESET* set, CParamSet* params, int32_t kind);
NKRESULT EnvelopeSet_AddFxParamEnvelope(tPROJECT* project, tENVELOPESET* set, int32_t kind, uint32_t paramIndex,
                                        const float range[3], int32_t effectId, const GUID& clsid, float startValue);
tENVELOPE* EnvelopeSet_GetHotEnvelope(const tENVELOPESET* set);
tENVELOPE* EnvelopeSet_GetFocusEnvelope(const tENVELOPESET* set);
NKRESULT EnvelopeSet_SetKindShown(tENVELOPESET* set, int32_t kind, int shown);
bool     EnvelopeSet_IsPointSelected(int32_t n, const tENVELOPESET* set, const tENVELOPE* envelope);
// Where a set time shows on the timeline (the mapped span stretches normalised time).
int64_t  EnvelopeSet_MapTime(const tENVELOPESET* set, int64_t time);

// Point operations on one envelope of the set.
int32_t  EnvelopeSet_AddPointAtTime(tENVELOPESET* set, tENVELOPE* envelope, int64_t time);
bool     EnvelopeSet_DeletePoint(tENVELOPESET* set, tENVELOPE* envelope, int32_t n);
NKRESULT EnvelopeSet_SelectPointsInRange(tENVELOPESET* set, int64_t start, int64_t length);
bool     EnvelopeSet_ThinPoints(tENVELOPESET* set, tENVELOPE* envelope, int32_t first, int32_t count);

// Time edits of the whole set (kind -1: every envelope), in set time.
NKRESULT EnvelopeSet_ShiftTimes(tENVELOPESET* set, int64_t time, int64_t delta, int32_t kind);
NKRESULT EnvelopeSet_ShiftPointsFrom(tENVELOPESET* set, int64_t time, int64_t delta, int32_t kind, int skipMarked);
NKRESULT EnvelopeSet_ShiftLeft(tENVELOPESET* set, int64_t amount, int32_t kind);
NKRESULT EnvelopeSet_RebaseTimes(tENVELOPESET* set, int64_t* offset, int64_t* length, int32_t kind);
NKRESULT EnvelopeSet_TruncateAt(tENVELOPESET* set, int64_t time);
NKRESULT EnvelopeSet_CropToRange(tENVELOPESET* set, int64_t start, int64_t length, int32_t kind);
NKRESULT EnvelopeSet_DeleteTimeRange(tENVELOPESET* set, int64_t start, int64_t length, int32_t kind);
NKRESULT EnvelopeSet_ScaleTimes(tENVELOPESET* set, double factor);
// Copies the source's envelopes of the kind (then shifts them left by the offset) or, without
// envelopes, its offset and span, with the owner.
NKRESULT EnvelopeSet_CopyFrom(tENVELOPESET* dest, const tENVELOPESET* source, void* owner, int64_t offset, int32_t kind);
NKRESULT EnvelopeSet_CopyRange(tENVELOPESET* dest, const tENVELOPESET* source, void* owner, int64_t start,
                               int64_t length, int32_t kind);
NKRESULT EnvelopeSet_PastePoints(tENVELOPESET* dest, const tENVELOPESET* source, int64_t time, int32_t kind,
                                 int includePlugIns, int mark);

// The undo step of an edit of the set's envelopes (a lane's point drag, a time edit): Begin opens
// the transaction on the owner's project, Record saves the owner's before-image (a track's
// envelopes, the whole event, the video output's envelopes) and drops its prerendered video,
// End closes the step (abandon restores the set). Sets of other owners record nothing.
NKRESULT EnvelopeSet_BeginUndo(tENVELOPESET* set, int32_t editKind);
NKRESULT EnvelopeSet_RecordUndo(tENVELOPESET* set);
NKRESULT EnvelopeSet_EndUndo(tENVELOPESET* set, int abandon);
