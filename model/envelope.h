// Envelopes: points, curves, evaluation and the two point lists that keep the audio engine's readers
// off a list being changed. Edits run on the user-interface thread under the project lock; readers on
// engine threads go through CEnvelopeReader.
//
// Threading: no call locks. The edits below (from Envelope_InsertPoint to EnvelopeSet_EndBatch)
// expect the caller to hold the project lock exclusively, Envelope_CheckKindChange and
// Envelope_WouldGrow at least shared; both are checked in checking builds. An envelope in no set, or
// in a set of no project yet, needs no lock. Creation, destruction and the readers do not check.
#pragma once

#include "include/envelope.h"
#include "result.h"

class CParamSet;

// What the envelope code asks of the engines and the plug-in host; the higher floors fill it at
// start-up. Unset entries answer "not playing", cycle 0 and "no plug-in information".
struct tENVELOPEHOOKS {
    bool (*pfnIsPlayingOrMonitoring)();
    uint32_t (*pfnGetRenderCycle)();
    // Fills name, label, units, type, capabilities and enumeration texts of a bound plug-in
    // parameter; 0 on success.
    NKRESULT (*pfnLoadParamInfo)(tENVELOPE* envelope);
    // The parameter set's value of a parameter at the transport position; false when it has none.
    bool (*pfnGetParamValueAtCursor)(CParamSet* params, int32_t type, int32_t index, float* value);
    // Resets a parameter to its static default once its envelope is gone.
    void (*pfnSetParamDefault)(CParamSet* params, int32_t type, int32_t index);
};
const tENVELOPEHOOKS& Envelope_GetHooks();
void Envelope_SetHooks(const tENVELOPEHOOKS* hooks);

// Creation and destruction.
NKRESULT Envelope_Create(tENVELOPE** out, float minimum, float maximum, float defaultValue, int32_t kind,
                         int32_t count, const tNKENVELOPE_PT* points);
// Bumps the owner's change counter, detaches, then parks while the transport plays, else frees.
void     Envelope_Destroy(tENVELOPE* envelope);
void     Envelope_Free(tENVELOPE* envelope);
// Whether the audio engine may be reading envelopes now (playing or monitoring).
bool     Envelope_EngineMayRead();
void     Envelope_ParkForDeletion(tENVELOPE* envelope);
void     Envelope_FreeParked();
int32_t  Envelope_GetParkedCount();
NKRESULT Envelope_ResetToDefault(tENVELOPE* envelope);

// Reading. The list forms work on either list; the point search is a bisection.
int32_t  Envelope_FindSegment(const tNKLIST* list, int64_t time);
double   Envelope_Evaluate(const tNKLIST* list, int64_t time, int64_t clipEnd, float defaultValue);
double   Envelope_GetValueAt(const tENVELOPE* envelope, int64_t time, int64_t clipEnd);
int32_t  Envelope_FindPoint(const tENVELOPE* envelope, int64_t time);
bool     Envelope_HasPointAt(const tENVELOPE* envelope, int64_t time);
bool     Envelope_IsStepped(tENVELOPE* envelope);
int32_t  Envelope_GetCount(const tENVELOPE* envelope);
// Points of the edit list (valid until the next edit).
tNKENVELOPE_PT* Envelope_Points(const tENVELOPE* envelope);

// Editing (edit list; user-interface thread; project lock held). Edits made in the list that is also
// published run inside the envelope's critical section.
int32_t  Envelope_InsertPoint(tENVELOPESET* set, tENVELOPE* envelope, int64_t time, float value, int revalue);
NKRESULT Envelope_InsertPointAt(tENVELOPE* envelope, int32_t index, const tNKENVELOPE_PT* point);
NKRESULT Envelope_SetValueAt(tENVELOPE* envelope, int64_t time, float value);
NKRESULT Envelope_SetPointValueAndCurve(tENVELOPE* envelope, int64_t time, float value, int32_t curve);
// Overwrites point n (its time, value, curve and flags).
NKRESULT Envelope_SetPoint(tENVELOPE* envelope, int32_t n, const tNKENVELOPE_PT* point);
// Deletes count points from first (point 0 is never deleted).
NKRESULT Envelope_DeletePoints(tENVELOPE* envelope, int32_t first, int32_t count);
// Replaces every point by the given ones (at least one).
NKRESULT Envelope_ReplacePoints(tENVELOPE* envelope, const tNKENVELOPE_PT* points, int32_t count);
bool     Envelope_InvertPointValue(tENVELOPE* envelope, int32_t n);
void     Envelope_SortPoints(tENVELOPE* envelope);
NKRESULT Envelope_MergePoints(tENVELOPE* envelope, int64_t offset, const tNKENVELOPE_PT* points, int32_t count,
                              int mark);
NKRESULT Envelope_CheckKindChange(const tENVELOPE* envelope, const tENVELOPE* templ);
NKRESULT Envelope_ChangeKind(tENVELOPE* envelope, const tENVELOPE* templ);
NKRESULT Envelope_LoadPlugInParamInfo(tENVELOPE* envelope);
NKRESULT Envelope_BindPlugInParam(tENVELOPE* envelope, uint32_t paramIndex, int32_t effectId, const GUID& clsid);
// Makes room for n more points; 1 when the edit list had to grow.
int32_t  Envelope_ReservePoints(tENVELOPE* envelope, int32_t n);
bool     Envelope_WouldGrow(const tENVELOPE* envelope, int32_t n);
void     Envelope_Publish(tENVELOPE* envelope);
void     Envelope_BeginBatch(tENVELOPE* envelope);
void     Envelope_EndBatch(tENVELOPE* envelope);
void     EnvelopeSet_BeginBatch(tENVELOPESET* set);
void     EnvelopeSet_EndBatch(tENVELOPESET* set);

// Engine side.
void     CEnvelopeReader_Init(CEnvelopeReader* reader, tENVELOPE* envelope);
void     CEnvelopeReader_Done(CEnvelopeReader* reader);
double   EnvelopeReader_GetValueAt(const CEnvelopeReader* reader, int64_t time, int64_t clipEnd);

// Holds an engine reader for a scope.
class CEnvelopeReadScope {
public:
    explicit CEnvelopeReadScope(tENVELOPE* envelope) { CEnvelopeReader_Init(&m_reader, envelope); }
    ~CEnvelopeReadScope() { CEnvelopeReader_Done(&m_reader); }
    CEnvelopeReadScope(const CEnvelopeReadScope&) = delete;
    CEnvelopeReadScope& operator=(const CEnvelopeReadScope&) = delete;
    const CEnvelopeReader* Get() const { return &m_reader; }
    double ValueAt(int64_t time, int64_t clipEnd = -1) const { return EnvelopeReader_GetValueAt(&m_reader, time, clipEnd); }

private:
    CEnvelopeReader m_reader;
};

// Lane drawing (the lane painter draws what these give). The path of a segment from (x0, y0) to
// (x1, y1): 2 points (a line), 3 (hold: across, then down) or 4 (one cubic Bezier); returns the count.
int32_t  EnvelopeLane_CurvePath(int32_t curve, int32_t x0, int32_t y0, int32_t x1, int32_t y1, POINT out[4]);
// A value's y in the lane rectangle.
int32_t  EnvelopeLane_ValueToY(const tENVELOPE* envelope, const RECT& lane, float value);

// Utilities.
NKRESULT List_SetItem(tNKLIST* list, int32_t n, const void* buffer);
int64_t  Time_MulDivCeil(int64_t a, int64_t b, int64_t c);
double   Level_TenthDbToGain(int32_t level, int32_t floor);
