/*
 * Stores an envelope's points in two lists, so that a curve can grow while the engine reads it.
 * Editing calls change pEditList and a CEnvelopeReader sees pPublished; outside a batch the two
 * are the same list, and small edits are made in place under the envelope's critical section. When
 * an edit needs more room, Envelope_ReservePoints moves to the other list and Envelope_Publish
 * swaps it in, at once or when the batch ends. A destroyed envelope is parked while the engine
 * runs and freed some render cycles later. The rest evaluates the curves, ties plug-in parameters
 * in through optional hooks, and turns points and values into lane coordinates.
 */
#include "model/envelope.h"
#include "model/project_lock.h"

#include "framework/mem.h"
#include "include/project.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/model_util.h"
#include "nklist.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace {

// Deleting points leaves anCapacity as it was, so the lists have to keep their room for that
// number to stay true.
constexpr uint32_t kListFlags = NKLIST_NOSHRINK | NKLIST_ZEROFILL;
// The room of an envelope made with fewer points than a list step holds, in points (2 KB).
constexpr int32_t kShortRunStep = 64;
constexpr UINT kStrUnregistered = 16882;

// Holds nulls until Envelope_SetHooks is called, which is why each use below tests the pointer
// first.
tENVELOPEHOOKS g_hooks = {};

// The result is a whole number of steps and greater than count + n, never equal to it. With S for
// the step, a sum of S - 1 gives S, but a sum of exactly S gives 2S, so a list is grown just
// before it is full.
int32_t RoundUpCapacity(int32_t count, int32_t n)
{
    return ((count + n) / ENVELOPE_LIST_STEP + 1) * ENVELOPE_LIST_STEP;
}

tNKENVELOPE_PT* Items(const tNKLIST* list)
{
    return static_cast<tNKENVELOPE_PT*>(list->pItems);
}

// Edits made in the list the engine reads run inside the envelope's section; edits of a private
// list need no section. Taken before the edit, so a list switch during it does not matter.
class CEnvelopeEdit {
public:
    explicit CEnvelopeEdit(tENVELOPE* e) : m_e(e), m_held(e->pEditList == e->pPublished)
    {
        if (m_held)
            EnterCriticalSection(&m_e->cs);
    }
    ~CEnvelopeEdit()
    {
        if (m_held)
            LeaveCriticalSection(&m_e->cs);
    }
    // A copy would leave the critical section a second time from its own destructor.
    CEnvelopeEdit(const CEnvelopeEdit&) = delete;
    CEnvelopeEdit& operator=(const CEnvelopeEdit&) = delete;

private:
    tENVELOPE* m_e;
    // Remembers what the constructor decided. Envelope_ReservePoints may change pEditList in
    // between, so testing the pointers again in the destructor could skip the leave.
    bool m_held;
};

// A value a point may hold: finite and inside the envelope's range.
bool ValidValue(const tENVELOPE* e, float v)
{
    return std::isfinite(v) && v >= e->fMin && v <= e->fMax;
}

// Publishes when the reserve switched lists and no batch is open.
void PublishAfterSwitch(tENVELOPE* e, int32_t grew)
{
    // With a batch open, the new list stays private until Envelope_EndBatch publishes it.
    if (grew && e->nBatch <= 0)
        Envelope_Publish(e);
}

// Parked envelopes: {render cycle, envelope}.
struct tPARKED {
    uint32_t   dwCycle;
    tENVELOPE* pEnvelope;
};
// Created by the first park and kept in order of parking, oldest first. No lock guards it, so
// parking and freeing must not run on two threads at once.
tNKLIST* g_parked = nullptr;

}  // namespace

const tENVELOPEHOOKS& Envelope_GetHooks()
{
    return g_hooks;
}

// Copies the table, so the caller's need not outlive the call. Null clears the hooks; without the
// playing hook, Envelope_Destroy frees immediately instead of parking.
void Envelope_SetHooks(const tENVELOPEHOOKS* hooks)
{
    g_hooks = hooks ? *hooks : tENVELOPEHOOKS{};
}

NKRESULT Envelope_Create(tENVELOPE** out, float minimum, float maximum, float defaultValue, int32_t kind,
                         int32_t count, const tNKENVELOPE_PT* points)
{
    // Refused arguments leave *out untouched, while a later failure leaves it null. The points are
    // copied without a check of their order or range; the lookups need them sorted by time.
    if (!out || count < 0 || (count > 0 && !points) || !std::isfinite(minimum) || !std::isfinite(maximum) ||
        minimum > maximum || !std::isfinite(defaultValue))
        return NK_E_INVALIDARG;
    *out = nullptr;
    auto* e = Model_AllocRecord<tENVELOPE>();
    if (!e)
        return NK_E_OUTOFMEMORY;
    // Comes before anything else that can fail, because the failure path below goes through
    // Envelope_Free, which deletes the section.
    InitializeCriticalSection(&e->cs);
    e->dwKind = OBJKIND_ENVELOPE;
    e->nEffectId = -1;
    e->nKind = kind;
    // A mute envelope gets type 3, which makes Envelope_MergePoints round its values to whole
    // numbers.
    e->dwParamType = kind == ENVKIND_MUTE ? 3 : 4;
    e->dwCurveCaps = kind == ENVKIND_MUTE ? 1 : 0;
    e->fMin = minimum;
    e->fMax = maximum;
    e->fDefault = defaultValue;
    e->nDefaultCurve = EnvelopeKind_DefaultCurve(kind);
    // A long point run gets room for all of it, so the first insert does not switch lists.
    // A list gets its room when it first becomes the edit list: until its first switch an
    // envelope holds one list's room, not two (32 KB each in a 32-bit address space). A short
    // run (an event's envelope, of which a project may hold thousands) gets room for its points
    // only: its first insert switches to a list with the full room.
    const bool shortRun = count > 0 && count < ENVELOPE_LIST_STEP;
    // A short run is rounded up to a multiple of 64, so 65 points get room for 128. Longer runs
    // are rounded up to whole list steps.
    const int32_t first = shortRun ? (count + kShortRunStep - 1) / kShortRunStep * kShortRunStep
                                   : std::max(ENVELOPE_LIST_STEP, (count + ENVELOPE_LIST_STEP - 1) / ENVELOPE_LIST_STEP *
                                                                      ENVELOPE_LIST_STEP);
    NKRESULT hr = Model_CreateList(&e->apLists[0], sizeof(tNKENVELOPE_PT), 0,
                                   shortRun ? kShortRunStep : ENVELOPE_LIST_STEP, kListFlags);
    if (NK_SUCCEEDED(hr))
        hr = Model_CreateList(&e->apLists[1], sizeof(tNKENVELOPE_PT), 0, ENVELOPE_LIST_STEP, kListFlags);
    if (NK_SUCCEEDED(hr) && count > 0)
        hr = NkList_GrowAllocated(e->apLists[0], first);
    // These figures may run ahead of the memory. A list not yet in use gets its real room from
    // Envelope_ResetToDefault or Envelope_ReservePoints before it becomes the edit list.
    e->anCapacity[0] = first;
    e->anCapacity[1] = ENVELOPE_LIST_STEP;
    e->pEditList = e->pPublished = e->apLists[0];
    if (NK_SUCCEEDED(hr)) {
        // With no points given, the reset writes the default point into list 1 and makes that both
        // the edit and the published list.
        if (count == 0)
            hr = Envelope_ResetToDefault(e);
        else
            hr = NkList_InsertList(e->apLists[0], 0, points, count);
    }
    if (NK_FAILED(hr)) {
        Envelope_Free(e);
        return hr;
    }
    *out = e;
    return NK_S_OK;
}

void Envelope_Free(tENVELOPE* e)
{
    if (!e)
        return;
    DeleteCriticalSection(&e->cs);
    NkList_Destroy(e->apLists[0]);
    NkList_Destroy(e->apLists[1]);
    NkList_Destroy(e->pEnumTexts);
    Mem_Free(e->pMoveMarks);
    Mem_Free(e);
}

// Bumping the owner's change count lets the owner's users notice that the envelope is gone. The
// envelope must already be out of any list that would hand it out again.
void Envelope_Destroy(tENVELOPE* e)
{
    if (!e)
        return;
    if (e->pOwner) {
        e->pOwner->nChangeCount = Model_BumpCounter(e->pOwner->nChangeCount, 1);
        e->pOwner = nullptr;
    }
    if (g_hooks.pfnIsPlayingOrMonitoring && g_hooks.pfnIsPlayingOrMonitoring())
        Envelope_ParkForDeletion(e);
    else
        Envelope_Free(e);
}

bool Envelope_EngineMayRead()
{
    return g_hooks.pfnIsPlayingOrMonitoring && g_hooks.pfnIsPlayingOrMonitoring();
}

// Each call first frees the entries that are old enough; a null envelope does just that sweep.
void Envelope_ParkForDeletion(tENVELOPE* e)
{
    if (!g_parked && NK_FAILED(Model_CreateList(&g_parked, sizeof(tPARKED), 16, 16, kListFlags))) {
        // Nowhere to park: an envelope the engine may still read is leaked rather than freed.
        return;
    }
    uint32_t cycle = g_hooks.pfnGetRenderCycle ? g_hooks.pfnGetRenderCycle() : 0;
    auto* items = static_cast<tPARKED*>(g_parked->pItems);
    int32_t old = 0;
    // The unsigned subtraction stays right when the cycle counter wraps: parked at 0xFFFFFFFE and
    // now at 3 gives 5. An envelope parked at cycle 100 is kept through 108 and freed at 109. The
    // loop can stop at the first young entry because the list is in parking order.
    while (old < g_parked->nCount && cycle - items[old].dwCycle > 8) {
        Envelope_Free(items[old].pEnvelope);
        ++old;
    }
    if (old > 0)
        NkList_DeleteList(g_parked, 0, old, 0);
    if (e) {
        tPARKED entry = {cycle, e};
        NkList_InsertList(g_parked, -1, &entry, 1);
    }
}

// Frees without looking at the cycles, so the engine must have stopped reading before this is
// called.
void Envelope_FreeParked()
{
    if (!g_parked)
        return;
    auto* items = static_cast<tPARKED*>(g_parked->pItems);
    for (int32_t i = 0; i < g_parked->nCount; ++i)
        Envelope_Free(items[i].pEnvelope);
    NkList_Destroy(g_parked);
    g_parked = nullptr;
}

int32_t Envelope_GetParkedCount()
{
    return g_parked ? g_parked->nCount : 0;
}

// Builds a single point at time 0 in the list not being edited, then makes it the edit and the
// published list in one go. This takes effect for the engine immediately, even inside a batch.
NKRESULT Envelope_ResetToDefault(tENVELOPE* e)
{
    if (!e)
        return NK_E_INVALIDARG;
    int32_t other = 1 - e->nEditIndex;
    tNKLIST* list = e->apLists[other];
    tNKENVELOPE_PT point = {};
    point.fValue = e->fDefault;
    point.nCurve = e->nDefaultCurve;
    // A short run's room of 64, less than one step, divides to 0 and is raised to a full step;
    // larger figures are already whole steps.
    const int32_t capacity = std::max(ENVELOPE_LIST_STEP, e->anCapacity[other] / ENVELOPE_LIST_STEP * ENVELOPE_LIST_STEP);
    // Its room before it is written: in-place edits must never move a list the engine reads.
    // A list that was the edit list has that room already, so the published one is not moved.
    NKRESULT grown = NkList_GrowAllocated(list, capacity);
    if (NK_FAILED(grown))
        return grown;
    {
        // In a batch that switched lists the other list is the published one.
        bool published = list == e->pPublished;
        if (published)
            EnterCriticalSection(&e->cs);
        NkList_DeleteList(list, 0, -1, 0);
        NKRESULT hr = NkList_InsertList(list, 0, &point, 1);
        if (published)
            LeaveCriticalSection(&e->cs);
        if (NK_FAILED(hr))
            return hr;
    }
    e->anCapacity[other] = capacity;
    e->nEditIndex = other;
    e->pEditList = list;
    e->nPublishedIndex = other;
    EnterCriticalSection(&e->cs);
    e->pPublished = list;
    LeaveCriticalSection(&e->cs);
    return NK_S_OK;
}

// Gives the last point at or before the time, or -1 for an empty list. A time before the first
// point also gives 0, so callers that care must compare nTime themselves. With points at 0, 100
// and 200, time 150 gives 1 and time 250 gives 2.
int32_t Envelope_FindSegment(const tNKLIST* list, int64_t time)
{
    if (!list || list->nCount <= 0)
        return -1;
    int32_t d = Model_LastAtOrBefore(Items(list), list->nCount, time, [](const tNKENVELOPE_PT& p) { return p.nTime; });
    return d > 0 ? d : 0;
}

// Past the last point its value holds. The curve of a segment is the one stored in its left point.
double Envelope_Evaluate(const tNKLIST* list, int64_t time, int64_t clipEnd, float)
{
    int32_t d = Envelope_FindSegment(list, time);
    if (d < 0)
        return 0.0;
    const tNKENVELOPE_PT* p = Items(list);
    if (d + 1 >= list->nCount)
        return p[d].fValue;
    const tNKENVELOPE_PT& p0 = p[d];
    const tNKENVELOPE_PT& p1 = p[d + 1];
    int64_t end = p1.nTime;
    // A segment that reaches past the clip's end is squeezed to finish there with the next point's
    // full value; a negative clipEnd turns this off. With points at 0 and 200 and clipEnd 100,
    // time 50 is halfway through, not a quarter.
    if (clipEnd >= 0 && p1.nTime >= clipEnd)
        end = clipEnd;
    double D = static_cast<double>(end - p0.nTime);
    double x = static_cast<double>(time - p0.nTime);
    double a = p0.fValue, b = p1.fValue;
    // Before the first point the curve holds point 0's value rather than running backwards.
    if (D == 0.0 || x <= 0.0)
        return a;
    double u = x / D;
    switch (p0.nCurve) {
    case ENVCURVE_HOLD:
        return a;
    case ENVCURVE_FAST:
        return b + (a - b) * (1.0 - u) * (1.0 - u);
    case ENVCURVE_SLOW:
        return a + (b - a) * u * u;
    case ENVCURVE_SMOOTH:
        return a + (b - a) * (3.0 - 2.0 * u) * u * u;
    case ENVCURVE_SHARP:
        return a + (b - a) * (4.0 * u * u * u - 6.0 * u * u + 3.0 * u);
    default:
        return a + (b - a) / D * x;
    }
}

// Reads the edit list without taking the section, so it shows batch edits the engine does not see
// yet. Engine code goes through EnvelopeReader_GetValueAt instead.
double Envelope_GetValueAt(const tENVELOPE* e, int64_t time, int64_t clipEnd)
{
    return e ? Envelope_Evaluate(e->pEditList, time, clipEnd, e->fDefault) : 0.0;
}

int32_t Envelope_FindPoint(const tENVELOPE* e, int64_t time)
{
    return e ? Envelope_FindSegment(e->pEditList, time) : -1;
}

bool Envelope_HasPointAt(const tENVELOPE* e, int64_t time)
{
    int32_t d = Envelope_FindPoint(e, time);
    return d >= 0 && Items(e->pEditList)[d].nTime == time;
}

bool Envelope_IsStepped(tENVELOPE* e)
{
    if (!e)
        return false;
    if (e->nKind == ENVKIND_MUTE)
        return true;
    if (!EnvelopeKind_IsPlugIn(e->nKind))
        return false;
    // The first question about a plug-in envelope loads its parameter data, so this test can write
    // to the envelope. If the load does not fully succeed, the next call tries again.
    if (!e->bParamInfoValid)
        Envelope_LoadPlugInParamInfo(e);
    return (e->dwParamType == 2 || e->dwParamType == 3) && e->dwCurveCaps == 1;
}

int32_t Envelope_GetCount(const tENVELOPE* e)
{
    return e && e->pEditList ? e->pEditList->nCount : 0;
}

tNKENVELOPE_PT* Envelope_Points(const tENVELOPE* e)
{
    return Items(e->pEditList);
}

// Makes room for n more points and returns 1 when it switched or grew a list. A 0 means either
// that the room was there or that memory ran out. Pointers taken into the edit list before the
// call may be stale after a 1.
int32_t Envelope_ReservePoints(tENVELOPE* e, int32_t n)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    int32_t editCount = e->pEditList->nCount;
    int32_t need = RoundUpCapacity(editCount, n);
    bool grow = need > e->anCapacity[e->nEditIndex];
    if (!grow)
        return 0;
    if (e->nBatch > 0 && e->bSwitchedInBatch) {
        // The edit list is already private to the editor: it grows where it is.
        int32_t more = ((editCount + n + ENVELOPE_LIST_STEP) / ENVELOPE_LIST_STEP + 1) * ENVELOPE_LIST_STEP -
                       e->anCapacity[e->nEditIndex];
        if (NK_FAILED(NkList_GrowAllocated(e->pEditList, e->anCapacity[e->nEditIndex] + more)))
            return 0;
        e->anCapacity[e->nEditIndex] += more;
        return 1;
    }
    // Switch: the other list, filled with the published points, becomes the edit list; the published
    // list is not touched.
    int32_t other = 1 - e->nEditIndex;
    tNKLIST* list = e->apLists[other];
    const tNKLIST* published = e->pPublished;
    int32_t capacity = RoundUpCapacity(published->nCount, n);
    // Outside a batch, and in a batch before its first switch, the edit list is the published one,
    // so copying the published points loses no edits. The indexes change only after the copy has
    // worked; a failure leaves the old edit list in use.
    NkList_DeleteList(list, 0, -1, 0);
    if (NK_FAILED(NkList_GrowAllocated(list, capacity)))
        return 0;
    if (NK_FAILED(NkList_InsertList(list, 0, published->pItems, published->nCount)))
        return 0;
    e->anCapacity[other] = capacity;
    e->nEditIndex = other;
    e->pEditList = list;
    if (e->nBatch > 0)
        e->bSwitchedInBatch = 1;
    return 1;
}

// Uses the same arithmetic as Envelope_ReservePoints, and the two must stay alike for the answer
// to hold.
bool Envelope_WouldGrow(const tENVELOPE* e, int32_t n)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 0);
    return e && RoundUpCapacity(e->pEditList->nCount, n) > e->anCapacity[e->nEditIndex];
}

void Envelope_Publish(tENVELOPE* e)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e || e->nBatch > 0)
        return;
    e->nPublishedIndex = e->nEditIndex;
    // A reader holds this section from CEnvelopeReader_Init to CEnvelopeReader_Done, so the swap
    // waits for it. Afterwards nobody reads the old list and the next switch may refill it.
    EnterCriticalSection(&e->cs);
    e->pPublished = e->apLists[e->nPublishedIndex];
    LeaveCriticalSection(&e->cs);
}

void Envelope_BeginBatch(tENVELOPE* e)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e)
        return;
    // Only the outermost begin clears the flag; a nested one must not forget that the edit list is
    // already private.
    if (e->nBatch <= 0)
        e->bSwitchedInBatch = 0;
    e->nBatch = e->nBatch == 0x7FFFFFFF ? 1 : e->nBatch + 1;
}

void Envelope_EndBatch(tENVELOPE* e)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e)
        return;
    // Only the outermost end publishes. A surplus end brings the count to -1, which is set back to
    // 0, and simply publishes again.
    if (--e->nBatch <= 0) {
        e->nBatch = 0;
        Envelope_Publish(e);
    }
}

void EnvelopeSet_BeginBatch(tENVELOPESET* set)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i)
        Envelope_BeginBatch(EnvelopeSet_GetAt(set, i));
}

// The set should hold the same envelopes as at the begin. One removed in between keeps its open
// count and stays unpublished until it gets its own Envelope_EndBatch.
void EnvelopeSet_EndBatch(tENVELOPESET* set)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i)
        Envelope_EndBatch(EnvelopeSet_GetAt(set, i));
}

// Does not check the new point's time against its neighbours; the caller picks an index that keeps
// the order, as Envelope_InsertPoint does.
NKRESULT Envelope_InsertPointAt(tENVELOPE* e, int32_t index, const tNKENVELOPE_PT* point)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e || !point || index < 0 || index > e->pEditList->nCount || !ValidValue(e, point->fValue))
        return NK_E_INVALIDARG;
    NKRESULT hr;
    int32_t grew;
    {
        // Entered before the reserve, since without a switch the insert shifts points in the very
        // list the engine reads. With a switch, the insert goes to the private copy, which is
        // published afterwards.
        CEnvelopeEdit edit(e);
        grew = Envelope_ReservePoints(e, 1);
        hr = NkList_InsertList(e->pEditList, index, point, 1);
    }
    PublishAfterSwitch(e, grew);
    return hr;
}

// Returns the new index, or -1 when no point was added. That includes the cases where revalue
// changed an existing point, so -1 does not mean that nothing happened.
int32_t Envelope_InsertPoint(tENVELOPESET* set, tENVELOPE* e, int64_t time, float value, int revalue)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e || !ValidValue(e, value))
        return -1;
    tNKLIST* list = e->pEditList;
    int32_t i = 0;
    {
        CEnvelopeEdit edit(e);
        int32_t d = Envelope_FindSegment(list, time);
        tNKENVELOPE_PT* p = Items(list);
        if (d >= 0 && p[d].nTime == time) {
            if (revalue)
                p[d].fValue = value;
            return -1;
        }
        i = d + 1;
        // The lookup gives 0 for a time before the first point too, hence the extra comparison.
        if (d < 0 || (d == 0 && p[0].nTime > time)) {
            // Never before point 0.
            if (revalue && list->nCount > 0)
                p[0].fValue = value;
            return -1;
        }
    }
    tNKENVELOPE_PT point = {};
    point.nTime = time;
    point.fValue = value;
    // Taking over the curve of the point before keeps both halves of the split segment the same
    // kind.
    point.nCurve = Items(list)[i - 1].nCurve;
    if (NK_FAILED(Envelope_InsertPointAt(e, i, &point)))
        return -1;
    // Keeps the selection on the same points after the indexes shift. With the first selected
    // point at 3, an insert at 2 or 3 moves it to 4; an insert further on widens the selection
    // only if the new index falls inside it.
    if (set && set->dwSelCount > 0) {
        if (static_cast<uint32_t>(i) <= set->dwSelFirst)
            ++set->dwSelFirst;
        else if (EnvelopeSet_IsPointSelected(i, set, e))
            ++set->dwSelCount;
    }
    return i;
}

NKRESULT Envelope_SetValueAt(tENVELOPE* e, int64_t time, float value)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    // Finds the point that governs the time, not just one exactly there: with points at 100 and
    // 200, time 150 changes the one at 100.
    int32_t d = Envelope_FindPoint(e, time);
    if (d < 0 || !ValidValue(e, value))
        return NK_E_INVALIDARG;
    CEnvelopeEdit edit(e);
    Items(e->pEditList)[d].fValue = value;
    return NK_S_OK;
}

NKRESULT Envelope_SetPointValueAndCurve(tENVELOPE* e, int64_t time, float value, int32_t curve)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    int32_t d = Envelope_FindPoint(e, time);
    if (d < 0 || !ValidValue(e, value))
        return NK_E_INVALIDARG;
    CEnvelopeEdit edit(e);
    Items(e->pEditList)[d].fValue = value;
    Items(e->pEditList)[d].nCurve = curve;
    return NK_S_OK;
}

NKRESULT Envelope_SetPoint(tENVELOPE* e, int32_t n, const tNKENVELOPE_PT* point)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e || !point || n < 0 || n >= e->pEditList->nCount || !ValidValue(e, point->fValue) || point->nTime < 0)
        return NK_E_INVALIDARG;
    // The order of the points is kept.
    const tNKENVELOPE_PT* p = Items(e->pEditList);
    // Equal times are allowed. Between neighbours at 100 and 300, any time from 100 to 300 is
    // accepted.
    if ((n > 0 && point->nTime < p[n - 1].nTime) || (n + 1 < e->pEditList->nCount && point->nTime > p[n + 1].nTime))
        return NK_E_INVALIDARG;
    CEnvelopeEdit edit(e);
    Items(e->pEditList)[n] = *point;
    return NK_S_OK;
}

NKRESULT Envelope_DeletePoints(tENVELOPE* e, int32_t first, int32_t count)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e)
        return NK_E_INVALIDARG;
    // Point 0 is never deleted, so the curve always keeps a starting value. The count is not
    // shortened with it: first 0 and count 2 delete points 1 and 2. A negative count runs to the
    // end.
    if (first < 1)
        first = 1;
    int32_t end = e->pEditList->nCount;
    if (count >= 0 && first + count < end)
        end = first + count;
    if (first >= end)
        return NK_S_FALSE;
    CEnvelopeEdit edit(e);
    return NkList_DeleteList(e->pEditList, first, end - first, 0);
}

// The new points must not lie in this envelope's own list, which is emptied before they are
// copied. Their order and range are the caller's concern.
NKRESULT Envelope_ReplacePoints(tENVELOPE* e, const tNKENVELOPE_PT* points, int32_t count)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e || !points || count < 1)
        return NK_E_INVALIDARG;
    int32_t current = e->pEditList->nCount;
    NKRESULT hr;
    int32_t grew;
    {
        CEnvelopeEdit edit(e);
        grew = Envelope_ReservePoints(e, count > current ? count - current : 0);
        // The reserve's 0 does not tell a failure from enough room, so the room is checked here,
        // while the old points are still in place.
        if (count > e->anCapacity[e->nEditIndex])
            return NK_E_OUTOFMEMORY;
        NkList_DeleteList(e->pEditList, 0, -1, 0);
        hr = NkList_InsertList(e->pEditList, 0, points, count);
    }
    PublishAfterSwitch(e, grew);
    return hr;
}

bool Envelope_InvertPointValue(tENVELOPE* e, int32_t n)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e || n < 0 || n >= e->pEditList->nCount)
        return false;
    CEnvelopeEdit edit(e);
    tNKENVELOPE_PT& p = Items(e->pEditList)[n];
    // Mirrors the value within the range: from 0 to 2, 0.5 becomes 1.5. The middle value maps to
    // itself and counts as no change.
    float v = e->fMax - (p.fValue - e->fMin);
    if (v == p.fValue)
        return false;
    p.fValue = v;
    return true;
}

void Envelope_SortPoints(tENVELOPE* e)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e)
        return;
    CEnvelopeEdit edit(e);
    tNKENVELOPE_PT* p = Items(e->pEditList);
    int32_t n = e->pEditList->nCount;
    // Two neighbours both at time 5 become 5 and 6, so that neither hides the other.
    for (int32_t i = 1; i < n; ++i)
        if (p[i].nTime == p[i - 1].nTime)
            ++p[i].nTime;
    std::stable_sort(p, p + n, [](const tNKENVELOPE_PT& a, const tNKENVELOPE_PT& b) { return a.nTime < b.nTime; });
}

// Lays a time-ordered run over the curve, replacing the old points in its span. For old times 0,
// 100, 200 and a run at 100 and 150, the point at 100 is overwritten, 150 is inserted and 200
// stays. If an insert fails, the points written so far remain.
NKRESULT Envelope_MergePoints(tENVELOPE* e, int64_t offset, const tNKENVELOPE_PT* points, int32_t count, int mark)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e)
        return NK_E_INVALIDARG;
    if (count < 1 || !points)
        return NK_S_FALSE;
    NKRESULT hr = NK_S_OK;
    int32_t grew;
    {
        CEnvelopeEdit edit(e);
        grew = Envelope_ReservePoints(e, count);
        // Times shifted below zero are held at 0: points at 10 and 50 with an offset of -30 land
        // at 0 and 20.
        int64_t s = std::max<int64_t>(points[0].nTime + offset, 0);
        int64_t end = std::max(points[count - 1].nTime + offset, s);
        tNKLIST* list = e->pEditList;
        int32_t cursor = 0;
        while (cursor < list->nCount && Items(list)[cursor].nTime < s)
            ++cursor;
        bool rounded = e->dwParamType == 0 || e->dwParamType == 2 || e->dwParamType == 3;
        for (int32_t k = 0; k < count; ++k) {
            // Old points inside the span are reused as slots; a blank is inserted only when none
            // is left. Reserving count points above covers the case where every one is inserted.
            if (cursor >= list->nCount || Items(list)[cursor].nTime > end) {
                tNKENVELOPE_PT blank = {};
                hr = NkList_InsertList(list, cursor, &blank, 1);
                if (NK_FAILED(hr))
                    break;
            }
            tNKENVELOPE_PT p = points[k];
            p.nTime = std::max<int64_t>(p.nTime + offset, 0);
            if (mark)
                p.dwFlags |= ENVPTF_MOVED;
            if (rounded)
                p.fValue = std::floor(p.fValue + 0.5f);
            Items(list)[cursor] = p;
            ++cursor;
        }
        // Old points left between the last written one and the run's end.
        int32_t stop = cursor;
        while (stop < list->nCount && Items(list)[stop].nTime <= end)
            ++stop;
        if (stop > cursor)
            NkList_DeleteList(list, std::max(cursor, 1), stop - std::max(cursor, 1), 0);
    }
    PublishAfterSwitch(e, grew);
    return hr;
}

// Changes nothing, so a caller can ask before it commits. A plug-in target with curve caps 1 and a
// type other than 1 is refused as soon as one point has a nonzero curve.
NKRESULT Envelope_CheckKindChange(const tENVELOPE* e, const tENVELOPE* t)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 0);
    if (!EnvelopeKind_IsPlugIn(t->nKind))
        return NK_S_OK;
    if (t->dwCurveCaps == 1 && t->dwParamType != 1) {
        const tNKENVELOPE_PT* p = Items(e->pEditList);
        for (int32_t i = 0; i < e->pEditList->nCount; ++i)
            if (p[i].nCurve != 0)
                return NK_E_FAIL;
    }
    return NK_S_OK;
}

NKRESULT Envelope_ChangeKind(tENVELOPE* e, const tENVELOPE* t)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e || !t)
        return NK_E_INVALIDARG;
    // A plug-in kind goes on even if the numbers match, because its range comes from t and may
    // differ.
    if (t->nKind == e->nKind && !EnvelopeKind_IsPlugIn(t->nKind))
        return NK_S_FALSE;
    NKRESULT hr = Envelope_CheckKindChange(e, t);
    if (NK_FAILED(hr))
        return hr;
    {
        CEnvelopeEdit edit(e);
        // Values keep their relative place in the range: 0.25 of 0 to 1 becomes -5 in -10 to 10.
        // An old range of zero width has no such place and would divide by zero, so its values are
        // left alone.
        if ((t->fMin != e->fMin || t->fMax != e->fMax) && e->fMax != e->fMin) {
            double scale = (static_cast<double>(t->fMax) - t->fMin) / (static_cast<double>(e->fMax) - e->fMin);
            tNKENVELOPE_PT* p = Items(e->pEditList);
            for (int32_t i = 0; i < e->pEditList->nCount; ++i) {
                double v = t->fMin + scale * (p[i].fValue - e->fMin);
                p[i].fValue = static_cast<float>(std::clamp(v, static_cast<double>(t->fMin), static_cast<double>(t->fMax)));
            }
        }
    }
    bool stepped = EnvelopeKind_IsPlugIn(t->nKind) && t->dwCurveCaps == 1 && t->dwParamType != 1;
    e->nKind = t->nKind;
    e->fMin = t->fMin;
    e->fMax = t->fMax;
    e->fDefault = t->fDefault;
    e->nDefaultCurve = stepped ? ENVCURVE_HOLD : EnvelopeKind_DefaultCurve(t->nKind);
    return NK_S_OK;
}

NKRESULT Envelope_LoadPlugInParamInfo(tENVELOPE* e)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e)
        return NK_E_INVALIDARG;
    if (IsEqualGUID(e->clsidPlugIn, GUID_NULL))
        return NK_S_OK;
    // Set before the hook runs, so that a name is there even if the plug-in cannot be asked.
    if (!e->szName[0] || !g_hooks.pfnLoadParamInfo)
        Model_LoadString(kStrUnregistered, e->szName, 64);
    NKRESULT hr = g_hooks.pfnLoadParamInfo ? g_hooks.pfnLoadParamInfo(e) : NK_E_FAIL;
    if (NK_SUCCEEDED(hr) && (e->dwParamType == 2 || e->dwParamType == 3) && e->dwCurveCaps == 1)
        e->nDefaultCurve = ENVCURVE_HOLD;
    // Only NK_S_OK counts; any other success code leaves the data marked as not loaded, and
    // Envelope_IsStepped will ask again.
    e->bParamInfoValid = hr == NK_S_OK;
    return hr;
}

NKRESULT Envelope_BindPlugInParam(tENVELOPE* e, uint32_t paramIndex, int32_t effectId, const GUID& clsid)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e)
        return NK_E_INVALIDARG;
    e->dwParamIndex = paramIndex;
    e->nEffectId = effectId;
    e->clsidPlugIn = clsid;
    return Envelope_LoadPlugInParamInfo(e);
}

// Enters the section and keeps it, so the list can be neither switched nor edited until
// CEnvelopeReader_Done, which the same thread must call. Keep the span short, since edits of the
// published list wait for it. A null envelope gives a reader that returns 0.0.
void CEnvelopeReader_Init(CEnvelopeReader* r, tENVELOPE* e)
{
    r->pfnDestroy = [](CEnvelopeReader* reader, int freeIt) {
        CEnvelopeReader_Done(reader);
        if (freeIt)
            Mem_Free(reader);
    };
    r->pEnvelope = e;
    r->pList = nullptr;
    if (e) {
        EnterCriticalSection(&e->cs);
        r->pList = e->pPublished;
    }
}

void CEnvelopeReader_Done(CEnvelopeReader* r)
{
    // Clearing the pointer makes a second call harmless, for instance an explicit one followed by
    // pfnDestroy.
    if (r->pEnvelope) {
        LeaveCriticalSection(&r->pEnvelope->cs);
        r->pEnvelope = nullptr;
        r->pList = nullptr;
    }
}

double EnvelopeReader_GetValueAt(const CEnvelopeReader* r, int64_t time, int64_t clipEnd)
{
    if (!r->pEnvelope || !r->pList)
        return 0.0;
    return Envelope_Evaluate(r->pList, time, clipEnd, r->pEnvelope->fDefault);
}

NKRESULT List_SetItem(tNKLIST* list, int32_t n, const void* buffer)
{
    if (!list || !buffer || n < 0 || n >= list->nCount)
        return NK_E_INVALIDARG;
    // The index is widened before the multiplication, so a large list does not overflow 32 bits.
    // The buffer must hold nItemSize bytes.
    std::memcpy(static_cast<char*>(list->pItems) + static_cast<size_t>(n) * list->nItemSize, buffer, list->nItemSize);
    return NK_S_OK;
}

// Rounds up for positive values: 7 * 3 / 2 gives 22 / 2 = 11, and 7 * 2 / 2 gives 7.5, cut to 7.
// Working in doubles avoids 64-bit overflow, but products beyond 2^53 lose exactness.
int64_t Time_MulDivCeil(int64_t a, int64_t b, int64_t c)
{
    if (c == 0)
        return 0;
    return static_cast<int64_t>((static_cast<double>(a) * static_cast<double>(b) + static_cast<double>(c) - 1.0) /
                                static_cast<double>(c));
}

// The level is in tenths of a decibel: -60 gives 10^-0.3, about 0.501. A level equal to the floor
// is already silent.
double Level_TenthDbToGain(int32_t level, int32_t floor)
{
    if (level == 0)
        return 1.0;
    if (level > floor)
        return std::pow(10.0, level * 0.005);
    return 0.0;
}

// The count returned tells how to draw: 2 is a line, 3 a right-angled step, 4 a cubic Bezier with
// two control points. Entries of out past the count are not written.
int32_t EnvelopeLane_CurvePath(int32_t curve, int32_t x0, int32_t y0, int32_t x1, int32_t y1, POINT out[4])
{
    out[0] = {x0, y0};
    switch (curve) {
    case ENVCURVE_HOLD:
        out[1] = {x1, y0};
        out[2] = {x1, y1};
        return 3;
    case ENVCURVE_FAST:
        // With x at thirds, the Bezier follows the quadratic of Envelope_Evaluate apart from
        // integer rounding. From (0,0) to (300,90) the control points are (100,60) and (200,90).
        out[1] = {(2 * x0 + x1) / 3, (y0 + 2 * y1) / 3};
        out[2] = {(x0 + 2 * x1) / 3, y1};
        break;
    case ENVCURVE_SLOW:
        out[1] = {(2 * x0 + x1) / 3, y0};
        out[2] = {(x0 + 2 * x1) / 3, (2 * y0 + y1) / 3};
        break;
    case ENVCURVE_SMOOTH:
        out[1] = {x0 + (x1 - x0) / 3, y0};
        out[2] = {x1 + (x0 - x1) / 3, y1};
        break;
    case ENVCURVE_SHARP: {
        int32_t a = static_cast<int32_t>((x1 - x0) * 0.316227766);
        int32_t b = static_cast<int32_t>((y1 - y0) * 0.948683298);
        out[1] = {x0 + a, y0 + b};
        out[2] = {x1 - a, y1 - b};
        break;
    }
    default:
        out[1] = {x1, y1};
        return 2;
    }
    out[3] = {x1, y1};
    return 4;
}

int32_t EnvelopeLane_ValueToY(const tENVELOPE* e, const RECT& lane, float value)
{
    // Leaves one pixel free at the top and bottom. In a lane from 0 to 102 with range 0 to 1, the
    // minimum is at 101, 0.25 at 76 and the maximum at 1.
    int32_t h = lane.bottom - lane.top - 2;
    if (!e || h <= 0 || e->fMax == e->fMin)
        return lane.top;
    double y = std::floor(h / (static_cast<double>(e->fMax) - e->fMin) * (static_cast<double>(value) - e->fMin) + 0.5);
    return lane.bottom - static_cast<int32_t>(y) - 1;
}
