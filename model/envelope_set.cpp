/*
 * Edits the envelope list of a track, event, video output or bus row, and the points of its
 * envelopes. Point edits mostly share one path: GetPoints copies the points out, the copy is
 * changed, and PutPoints writes it back in one call. The hot and focus envelopes are list indices
 * and the selection is an index range in the hot envelope, so they have to be corrected when the
 * list or the points change. Edits expect the project lock exclusively, queries shared. Undo runs
 * through EnvelopeSet_BeginUndo, EnvelopeSet_RecordUndo and EnvelopeSet_EndUndo, in that order.
 */
#include "model/envelope_set.h"

#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "include/prefs.h"
#include "model/envelope.h"
#include "model/app_state.h"
#include "model/bus_track_row.h"
#include "model/envelope_edit.h"
#include "model/strip_data.h"
#include "model/envelope_kinds.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/track_hold.h"
#include "nklist.h"
#include "persist/undo_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Points = std::vector<tNKENVELOPE_PT>;

// Returns a copy, so an edit can move, reorder or drop points while the envelope still holds its
// old ones until PutPoints.
Points GetPoints(const tENVELOPE* e)
{
    const tNKENVELOPE_PT* p = Envelope_Points(e);
    return Points(p, p + Envelope_GetCount(e));
}

NKRESULT PutPoints(tENVELOPE* e, const Points& points)
{
    return Envelope_ReplacePoints(e, points.data(), static_cast<int32_t>(points.size()));
}

// The curve's value at a time over a working copy of the points.
float ValueAt(const Points& points, int64_t time)
{
    // This list header is a view that borrows the vector's storage for one call; it must not be
    // resized or destroyed as a list. Callers read the value before they move or drop points,
    // because the result depends on the neighbours.
    tNKLIST view = {};
    view.nCount = static_cast<int32_t>(points.size());
    view.nItemSize = sizeof(tNKENVELOPE_PT);
    view.pItems = const_cast<tNKENVELOPE_PT*>(points.data());
    return static_cast<float>(Envelope_Evaluate(&view, time, -1, 0.0f));
}

bool KindMatches(const tENVELOPE* e, int32_t kind)
{
    return kind == -1 || e->nKind == kind;
}

// Reads the kind from the first 32 bits of the owner, so each owner type must begin with its kind.
// A null set or owner gives 0, which therefore cannot be a real kind: callers use pOwner as soon
// as a kind matches.
int32_t OwnerKind(const tENVELOPESET* set)
{
    return set && set->pOwner ? *static_cast<const int32_t*>(set->pOwner) : 0;
}

bool IsPanKind(int32_t kind)
{
    return kind == ENVKIND_PAN || kind == ENVKIND_SURROUNDPAN || kind == ENVKIND_SMOOTHNESS || kind == ENVKIND_CENTER;
}

// Cuts the selection down to the points the hot envelope still has. With first 3 and count 4, five
// remaining points leave a count of 2, and three remaining points clear it.
void ClampSelection(tENVELOPESET* set)
{
    tENVELOPE* hot = EnvelopeSet_GetHotEnvelope(set);
    if (!hot || set->dwSelCount == 0)
        return;
    uint32_t n = static_cast<uint32_t>(Envelope_GetCount(hot));
    if (set->dwSelFirst >= n)
        set->dwSelFirst = set->dwSelCount = 0;
    else if (set->dwSelFirst + set->dwSelCount > n)
        set->dwSelCount = n - set->dwSelFirst;
}

// Copies what identifies a plug-in parameter and how the envelope shows.
void CopyIdentity(tENVELOPE* dest, const tENVELOPE* source)
{
    // Range, kind and points are not copied here; they are given to EnvelopeSet_CreateEnvelope
    // when the envelope is made.
    dest->dwFlags = source->dwFlags;
    dest->dwParamIndex = source->dwParamIndex;
    dest->nEffectId = source->nEffectId;
    dest->clsidPlugIn = source->clsidPlugIn;
    dest->dwParamType = source->dwParamType;
    dest->dwCurveCaps = source->dwCurveCaps;
    dest->nDefaultCurve = source->nDefaultCurve;
    dest->bParamInfoValid = source->bParamInfoValid;
    std::memcpy(dest->szName, source->szName, sizeof(dest->szName));
    std::memcpy(dest->szLabel, source->szLabel, sizeof(dest->szLabel));
    std::memcpy(dest->szUnits, source->szUnits, sizeof(dest->szUnits));
}

// Replaces the destination's envelope of the source's kind by one holding the points.
NKRESULT ReplaceKind(tENVELOPESET* dest, const tENVELOPESET* source, const tENVELOPE* e, const Points& points)
{
    // The old envelope has to go first, since creating a kind the set already holds ends in
    // NK_S_FALSE. Passing no parameter set keeps the removal from resetting the control. Source
    // and destination must be different sets, or e would be destroyed before its range is read.
    EnvelopeSet_RemoveKind(dest, nullptr, e->nKind);
    // Besides making the envelope, this gives the whole destination set the source's time offset
    // and span.
    NKRESULT hr = EnvelopeSet_CreateEnvelope(dest, source->nTimeOffset, source->nSpan, e->fMin, e->fMax, e->fDefault,
                                             e->nKind, static_cast<int32_t>(points.size()), points.data());
    if (hr == NK_S_OK)
        CopyIdentity(EnvelopeSet_Find(dest, e->nKind), e);
    return hr;
}

// The audio engine reads a track's set without the lock (the envelopes themselves it reads under
// their own sections): adding, removing or freeing one of its envelopes holds the track.
void HoldOwner(const tENVELOPESET* set)
{
    if (OwnerKind(set) == OBJKIND_TRACK)
        Track_HoldForEdit(static_cast<tTRACK*>(set->pOwner));
}

// Takes the envelope off the list before destroying it, so the list holds no dangling pointer, and
// keeps hot and focus on the same envelopes: removing index 1 turns a hot index of 3 into 2, and
// removing the hot envelope itself leaves -1. The index must be valid.
void RemoveAt(tENVELOPESET* set, int32_t index)
{
    HoldOwner(set);
    tENVELOPE* e = EnvelopeSet_GetAt(set, index);
    NkList_DeleteList(set->pEnvelopes, index, 1, 0);
    set->nChangeCount = Model_BumpCounter(set->nChangeCount, 1);
    if (set->nHotEnvelope == index)
        set->nHotEnvelope = -1;
    else if (set->nHotEnvelope > index)
        --set->nHotEnvelope;
    if (set->nFocusEnvelope == index)
        set->nFocusEnvelope = -1;
    else if (set->nFocusEnvelope > index)
        --set->nFocusEnvelope;
    Envelope_Destroy(e);
}

}  // namespace

// Overwrites the set without freeing anything, so it is meant for one that holds no envelopes. The
// list stays null until the first insert.
NKRESULT EnvelopeSet_Init(tENVELOPESET* set, void* owner)
{
    if (!set)
        return NK_E_POINTER;
    std::memset(set, 0, sizeof(*set));
    set->dwKind = OBJKIND_ENVELOPESET;
    // Zero would name the first envelope, so "none" has to be -1.
    set->nHotEnvelope = -1;
    set->nFocusEnvelope = -1;
    set->pOwner = owner;
    set->pLaneHost = EnvelopeEdit_GetBound();
    return NK_S_OK;
}

// Empties the set but does not free the structure; a later insert makes a new list. Each envelope
// leaves the list before it is destroyed.
void EnvelopeSet_Destroy(tENVELOPESET* set)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set || !set->pEnvelopes)
        return;
    HoldOwner(set);
    for (int32_t i = set->pEnvelopes->nCount - 1; i >= 0; --i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        NkList_DeleteList(set->pEnvelopes, i, 1, 0);
        Envelope_Destroy(e);
    }
    NkList_Destroy(set->pEnvelopes);
    set->pEnvelopes = nullptr;
    set->nHotEnvelope = -1;
    set->nFocusEnvelope = -1;
    set->dwSelFirst = set->dwSelCount = 0;
}

// Does without the lock check and track hold of EnvelopeSet_Destroy, so no other thread may be
// reading the set. Hot, focus and selection keep their old numbers, but with the list gone the
// lookups find nothing.
void EnvelopeSet_FreeDetached(tENVELOPESET* set)
{
    if (!set || !set->pEnvelopes)
        return;
    for (int32_t i = 0; i < set->pEnvelopes->nCount; ++i)
        Envelope_Free(static_cast<tENVELOPE**>(set->pEnvelopes->pItems)[i]);
    NkList_Destroy(set->pEnvelopes);
    set->pEnvelopes = nullptr;
}

// A null set or a null list counts as 0, which lets loops over a set go without their own null
// check.
int32_t EnvelopeSet_GetCount(const tENVELOPESET* set)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 0);
    return set && set->pEnvelopes ? set->pEnvelopes->nCount : 0;
}

// An index outside the list gives null, so a hot or focus index of -1 reads as no envelope. The
// set keeps ownership of what is returned.
tENVELOPE* EnvelopeSet_GetAt(const tENVELOPESET* set, int32_t n)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 0);
    if (n < 0 || n >= EnvelopeSet_GetCount(set))
        return nullptr;
    return static_cast<tENVELOPE**>(set->pEnvelopes->pItems)[n];
}

// At most one envelope should match, as EnvelopeSet_Insert refuses a second one of the same kind.
tENVELOPE* EnvelopeSet_Find(const tENVELOPESET* set, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 0);
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i)
        if (EnvelopeSet_GetAt(set, i)->nKind == kind)
            return EnvelopeSet_GetAt(set, i);
    return nullptr;
}

int32_t EnvelopeSet_IndexOf(const tENVELOPESET* set, const tENVELOPE* e)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 0);
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i)
        if (EnvelopeSet_GetAt(set, i) == e)
            return i;
    return -1;
}

int32_t EnvelopeSet_CountForFx(const tENVELOPESET* set, int32_t effectId)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 0);
    int32_t n = 0;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i)
        if (EnvelopeSet_GetAt(set, i)->nEffectId == effectId)
            ++n;
    return n;
}

// Null for a bus row's set, for an event that is on no track and for a set without an owner.
// UndoProject has its own way to a project for bus rows.
tPROJECT* EnvelopeSet_GetProject(const tENVELOPESET* set)
{
    switch (OwnerKind(set)) {
    case OBJKIND_TRACK:
        return static_cast<const tTRACK*>(set->pOwner)->pProject;
    case OBJKIND_EVENT: {
        const tTRACK* t = static_cast<const tEVENT*>(set->pOwner)->pTrack;
        return t ? t->pProject : nullptr;
    }
    case OBJKIND_VIDEOOUTPUT:
        return static_cast<const tVIDEOOUTPUT*>(set->pOwner)->pProject;
    default:
        return nullptr;
    }
}

tPROJECT* Envelope_GetProject(const tENVELOPE* e)
{
    return e ? EnvelopeSet_GetProject(e->pOwner) : nullptr;
}

// The set owns e once the insert succeeds. When the kind is already there (NK_S_FALSE) or a list
// call fails, e still belongs to the caller, who has to free it.
NKRESULT EnvelopeSet_Insert(tENVELOPESET* set, tENVELOPE* e, int32_t position)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set || !e)
        return NK_E_INVALIDARG;
    if (EnvelopeSet_Find(set, e->nKind))
        return NK_S_FALSE;
    HoldOwner(set);
    if (!set->pEnvelopes) {
        NKRESULT hr = Model_CreateList(&set->pEnvelopes, sizeof(tENVELOPE*), 64, 64, NKLIST_NOSHRINK);
        if (NK_FAILED(hr))
            return hr;
    }
    e->pOwner = set;
    NKRESULT hr = NkList_InsertList(set->pEnvelopes, position, &e, 1);
    if (NK_FAILED(hr)) {
        e->pOwner = nullptr;
        // If the failed insert leaves the list empty, the list is taken away again, so the set is
        // back to having none.
        if (set->pEnvelopes->nCount == 0) {
            NkList_Destroy(set->pEnvelopes);
            set->pEnvelopes = nullptr;
        }
        return hr;
    }
    set->nChangeCount = Model_BumpCounter(set->nChangeCount, 1);
    return hr;
}

NKRESULT EnvelopeSet_CreateEnvelope(tENVELOPESET* set, int64_t offset, int64_t span, float minimum, float maximum,
                                    float defaultValue, int32_t kind, int32_t count, const tNKENVELOPE_PT* points)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    // The comparison is negated so that a NaN limit is refused too.
    if (!set || !(minimum <= maximum) || count < 0 || (count > 0 && !points))
        return NK_E_INVALIDARG;
    if (EnvelopeSet_Find(set, kind))
        return NK_S_FALSE;
    tENVELOPE* e = nullptr;
    NKRESULT hr = Envelope_Create(&e, minimum, maximum, defaultValue, kind, count, points);
    if (NK_FAILED(hr))
        return hr;
    // Position -1 appends, which the hot index set below relies on.
    hr = EnvelopeSet_Insert(set, e, -1);
    // NK_S_FALSE counts here as well: whenever the result is not NK_S_OK the set did not take the
    // envelope, so it is freed.
    if (hr != NK_S_OK) {
        Envelope_Free(e);
        return hr;
    }
    // Offset and span belong to the whole set, so a new envelope replaces the values that the
    // others share.
    set->nTimeOffset = offset;
    set->nSpan = span;
    if (IsPanKind(kind))
        Model_OrChanges(EnvelopeSet_GetProject(set), PRJCHG_PANENVELOPE);
    set->nHotEnvelope = set->pEnvelopes->nCount - 1;
    return NK_S_OK;
}

// The codes are easy to misread: NK_S_OK means there was nothing to remove, NK_S_FALSE that an
// envelope was removed.
NKRESULT EnvelopeSet_RemoveKind(tENVELOPESET* set, CParamSet* params, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    tENVELOPE* e = EnvelopeSet_Find(set, kind);
    if (!e)
        return NK_S_OK;
    tPROJECT* project = EnvelopeSet_GetProject(set);
    if (IsPanKind(kind))
        Model_OrChanges(project, PRJCHG_PANENVELOPE);
    RemoveAt(set, EnvelopeSet_IndexOf(set, e));
    tENVELOPEKINDINFO info;
    // Plug-in kinds have no row in the kind table, so their parameter index is counted from
    // ENVKIND_PLUGIN_FIRST: the kind five above it resets index 5.
    if (params && Envelope_GetHooks().pfnSetParamDefault) {
        if (EnvelopeKind_GetInfo(kind, &info) && info.nParamType >= 0)
            Envelope_GetHooks().pfnSetParamDefault(params, info.nParamType, info.nParamIndex);
        else if (EnvelopeKind_IsPlugIn(kind))
            Envelope_GetHooks().pfnSetParamDefault(params, 14, kind - ENVKIND_PLUGIN_FIRST);
    }
    Model_OrChanges(project, PRJCHG_ENVELOPES);
    return NK_S_FALSE;
}

// range holds minimum, maximum and default in that order, and the default is clamped to the
// limits. The start value is handed on as given.
NKRESULT EnvelopeSet_AddFxParamEnvelope(tPROJECT* project, tENVELOPESET* set, int32_t kind, uint32_t paramIndex,
                                        const float range[3], int32_t effectId, const GUID& clsid, float startValue)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set || !range || !EnvelopeKind_IsPlugIn(kind) || !(range[0] <= range[1]))
        return NK_E_INVALIDARG;
    float def = std::clamp(range[2], range[0], range[1]);
    bool existed = false, hidden = false;
    NKRESULT hr;
    {
        CProjectLock lock(project, 1);
        // Looks for an envelope of the same effect, whatever its kind; the new one takes its
        // hidden or visible state from the first one found.
        for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
            tENVELOPE* e = EnvelopeSet_GetAt(set, i);
            if (e->nEffectId == effectId) {
                existed = true;
                hidden = (e->dwFlags & ENVF_HIDDEN) != 0;
                break;
            }
        }
        hr = EnvelopeSet_CreateEnvelope(set, 0, ENVSET_SPAN_OPEN, range[0], range[1], def, kind, 0, nullptr);
        // NK_S_FALSE is a success code, so an envelope of this kind that is already there is bound
        // and reset again and then gets the start value.
        if (NK_SUCCEEDED(hr)) {
            tENVELOPE* e = EnvelopeSet_Find(set, kind);
            e->dwFlags = (e->dwFlags & ~ENVF_HIDDEN) | (existed && hidden ? uint32_t(ENVF_HIDDEN) : 0u);
            Envelope_BindPlugInParam(e, paramIndex, effectId, clsid);
            Envelope_ResetToDefault(e);
            // After the reset the point at index 0 keeps its time and curve; just its value is
            // replaced.
            tNKENVELOPE_PT p = Envelope_Points(e)[0];
            p.fValue = startValue;
            Envelope_SetPoint(e, 0, &p);
        }
    }
    // Raised when the effect had no envelope in the set before this call.
    if (!existed)
        Model_OrChanges(project, PRJCHG_FXENVELOPE);
    return hr;
}

tENVELOPE* EnvelopeSet_GetHotEnvelope(const tENVELOPESET* set)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 0);
    return set ? EnvelopeSet_GetAt(set, set->nHotEnvelope) : nullptr;
}

// An envelope that is not shown does not count as focused, but the index is left alone, so showing
// it again brings the focus back.
tENVELOPE* EnvelopeSet_GetFocusEnvelope(const tENVELOPESET* set)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 0);
    tENVELOPE* e = set ? EnvelopeSet_GetAt(set, set->nFocusEnvelope) : nullptr;
    return e && !(e->dwFlags & ENVF_NOTSHOWN) ? e : nullptr;
}

// NK_S_FALSE reports that the kind was found, whether or not its flag changed; NK_S_OK means the
// set does not hold it.
NKRESULT EnvelopeSet_SetKindShown(tENVELOPESET* set, int32_t kind, int shown)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    tENVELOPE* e = EnvelopeSet_Find(set, kind);
    if (!e)
        return NK_S_OK;
    if (shown)
        e->dwFlags &= ~ENVF_NOTSHOWN;
    else
        e->dwFlags |= ENVF_NOTSHOWN;
    return NK_S_FALSE;
}

bool EnvelopeSet_IsPointSelected(int32_t n, const tENVELOPESET* set, const tENVELOPE* e)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 0);
    if (!e)
        return false;
    // Move marks, when present, decide alone and the selection range is ignored. Indices run past
    // the last point here, so the array needs at least count + 4 entries.
    if (e->pMoveMarks)
        return n >= 0 && n < Envelope_GetCount(e) + 4 && e->pMoveMarks[n] != 0;
    if (!set || EnvelopeSet_GetHotEnvelope(set) != e || n < 0)
        return false;
    // The range is half open: first 2 and count 3 select points 2, 3 and 4. Negative indices are
    // turned away above, because the cast would make them huge.
    return static_cast<uint32_t>(n) >= set->dwSelFirst && static_cast<uint32_t>(n) < set->dwSelFirst + set->dwSelCount;
}

// Scales a time by nMappedSpan / nSpan, rounding by half a span: with span 10 and mapped span 5,
// time 3 gives (5 + 15) / 10 = 2. Working in double keeps the product from overflowing 64 bits. If
// either span is 0, the time comes back unchanged.
int64_t EnvelopeSet_MapTime(const tENVELOPESET* set, int64_t time)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 0);
    if (!set || set->nMappedSpan == 0 || set->nSpan == 0)
        return time;
    double t = (static_cast<double>(set->nSpan / 2) + static_cast<double>(set->nMappedSpan) * static_cast<double>(time)) /
               static_cast<double>(set->nSpan);
    return static_cast<int64_t>(t);
}

// Gives the new point the curve's own value at that time, so the curve still passes through the
// same height there.
int32_t EnvelopeSet_AddPointAtTime(tENVELOPESET* set, tENVELOPE* e, int64_t time)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!e)
        return -1;
    return Envelope_InsertPoint(set, e, time, static_cast<float>(Envelope_GetValueAt(e, time, -1)), 0);
}

// The first point cannot be deleted, so the envelope keeps at least one.
bool EnvelopeSet_DeletePoint(tENVELOPESET* set, tENVELOPE* e, int32_t n)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!e || n <= 0 || n >= Envelope_GetCount(e))
        return false;
    // Corrected before the deletion, while the indices still refer to the old points: with points
    // 3 and 4 selected, deleting 1 makes first 2, and deleting 4 makes the count 1.
    if (set && EnvelopeSet_GetHotEnvelope(set) == e && set->dwSelCount > 0) {
        if (static_cast<uint32_t>(n) < set->dwSelFirst)
            --set->dwSelFirst;
        else if (EnvelopeSet_IsPointSelected(n, set, e))
            --set->dwSelCount;
    }
    return NK_SUCCEEDED(Envelope_DeletePoints(e, n, 1));
}

// Both ends of the range count, and point times are mapped before they are compared. The result is
// one block from the first match to the last. Without a match first becomes 0xFFFFFFFF and the
// count 0, which selects nothing.
NKRESULT EnvelopeSet_SelectPointsInRange(tENVELOPESET* set, int64_t start, int64_t length)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    tENVELOPE* e = EnvelopeSet_GetFocusEnvelope(set);
    if (!e)
        return NK_S_FALSE;
    int32_t first = -1, count = 0;
    const tNKENVELOPE_PT* p = Envelope_Points(e);
    for (int32_t i = 0; i < Envelope_GetCount(e); ++i) {
        int64_t t = EnvelopeSet_MapTime(set, p[i].nTime);
        if (t >= start && t <= start + length) {
            if (first < 0)
                first = i;
            count = i - first + 1;
        }
    }
    set->dwSelFirst = static_cast<uint32_t>(first);
    set->dwSelCount = static_cast<uint32_t>(count);
    return NK_S_OK;
}

// Removes points that lie on the way between turning points. The range's two ends, the points
// where the direction turns, both ends of a flat top or bottom, and the points on either side of a
// long gap are kept: with close points of values 0, 1, 2, 2, 2, 1, those at index 0, 2, 4 and 5
// remain. Stepped envelopes are refused. Returns whether a point was removed.
bool EnvelopeSet_ThinPoints(tENVELOPESET* set, tENVELOPE* e, int32_t first, int32_t count)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!e || count < 2 || first < 0 || first + count > Envelope_GetCount(e) || Envelope_IsStepped(e))
        return false;
    Points p = GetPoints(e);
    constexpr uint32_t kScratch = ENVPTF_FLAT | ENVPTF_RISING | ENVPTF_KEEP;
    // Converts milliseconds to 100-nanosecond units: 50 ms becomes 500000.
    const int64_t gap = static_cast<int64_t>(g_Prefs.thinningGapThresholdMs) * 10000;
    const int32_t end = first + count;
    auto rising = [&](int32_t i) { return (p[i].dwFlags & ENVPTF_RISING) != 0; };
    for (int32_t i = first; i < end; ++i)
        p[i].dwFlags &= ~kScratch;
    // prev is the final point of the previous step. last is the point where the value last
    // changed, so during a flat run it marks where the run began.
    int32_t prev = first, last = first;
    bool firstCompare = true;
    for (int32_t i = first + 1; i < end;) {
        int32_t q = i;
        if (p[q].fValue == p[prev].fValue) {
            // A run of equal values counts as one step ending at its last point.
            while (q < end && p[q].fValue == p[prev].fValue) {
                // A flat point inherits the direction of the point before it, so the run's end
                // still tells whether the run was reached by rising or falling.
                p[q].dwFlags = (p[q].dwFlags & ~kScratch) | ENVPTF_FLAT | (p[q - 1].dwFlags & ENVPTF_RISING);
                ++q;
            }
            --q;
        } else {
            p[q].dwFlags &= ~ENVPTF_FLAT;
            p[q].dwFlags = (p[q].dwFlags & ~ENVPTF_RISING) | (p[q].fValue > p[prev].fValue ? uint32_t(ENVPTF_RISING) : 0u);
            // A change of direction makes prev a turning point. If prev ends a flat run, the run's
            // first point is kept too, or the plateau would lose its front edge. The first step
            // has no earlier direction to be compared with.
            if (rising(q) != rising(prev) && !firstCompare) {
                p[prev].dwFlags |= ENVPTF_KEEP;
                if (p[prev].dwFlags & ENVPTF_FLAT)
                    p[last].dwFlags |= ENVPTF_KEEP;
            } else {
                p[q].dwFlags &= ~(ENVPTF_FLAT | ENVPTF_KEEP);
            }
            last = q;
        }
        if (firstCompare) {
            p[first].dwFlags = (p[first].dwFlags & ~(ENVPTF_FLAT | ENVPTF_RISING)) | ENVPTF_KEEP |
                               (p[q].dwFlags & ENVPTF_RISING);
            firstCompare = false;
        }
        // A step longer than the threshold keeps both of its ends, even on a steady rise or fall.
        if (EnvelopeSet_MapTime(set, p[q].nTime) - EnvelopeSet_MapTime(set, p[prev].nTime) > gap) {
            p[prev].dwFlags |= ENVPTF_KEEP;
            p[q].dwFlags |= ENVPTF_KEEP;
        }
        prev = q;
        i = q + 1;
    }
    p[end - 1].dwFlags |= ENVPTF_KEEP;
    bool deleted = false;
    // Runs backwards so that an erase does not shift the indices still to come. The range's first
    // point carries ENVPTF_KEEP, so p[i - 1] exists and lies inside the range.
    for (int32_t i = end - 2; i >= first; --i) {
        if (i == 0 || (p[i].dwFlags & ENVPTF_KEEP))
            continue;
        p[i - 1].nCurve = ENVCURVE_SMOOTH;
        p.erase(p.begin() + i);
        if (set && EnvelopeSet_GetHotEnvelope(set) == e && set->dwSelCount > 0) {
            if (static_cast<uint32_t>(i) < set->dwSelFirst)
                --set->dwSelFirst;
            else if (static_cast<uint32_t>(i) < set->dwSelFirst + set->dwSelCount)
                --set->dwSelCount;
        }
        deleted = true;
    }
    // The three flags are working marks for this pass and are cleared before the points are
    // stored.
    for (auto& point : p)
        point.dwFlags &= ~kScratch;
    PutPoints(e, p);
    return deleted;
}

// Moves the points from time on by delta. A negative delta first removes those from time to time -
// delta, both included: with time 100 and delta -30, points at 100 to 130 go and 150 becomes 120.
// The envelope's first point neither moves nor goes.
NKRESULT EnvelopeSet_ShiftTimes(tENVELOPESET* set, int64_t time, int64_t delta, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set)
        return NK_E_INVALIDARG;
    if (delta == 0)
        return NK_S_FALSE;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!KindMatches(e, kind))
            continue;
        Points p = GetPoints(e);
        // back() relies on the envelope holding at least one point.
        if (p.back().nTime < time)
            continue;
        size_t j = 1;
        while (j < p.size() && p[j].nTime < time)
            ++j;
        if (delta < 0) {
            size_t k = j;
            while (k < p.size() && p[k].nTime <= time - delta)
                ++k;
            p.erase(p.begin() + j, p.begin() + k);
        }
        for (size_t k = j; k < p.size(); ++k)
            p[k].nTime += delta;
        NKRESULT hr = PutPoints(e, p);
        // Envelopes written before the failure keep their new times; nothing is rolled back here.
        if (NK_FAILED(hr))
            return hr;
    }
    ClampSelection(set);
    return NK_S_OK;
}

// Unlike EnvelopeSet_ShiftTimes, this lets moved points jump over resting ones and then restores
// the order. With time 100 and delta -40, points at 0, 70, 110 and 140 become 0, 70 and 100, where
// 70 is the moved 110. With skipMarked, points flagged ENVPTF_MOVED stay where they are.
NKRESULT EnvelopeSet_ShiftPointsFrom(tENVELOPESET* set, int64_t time, int64_t delta, int32_t kind, int skipMarked)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set)
        return NK_E_INVALIDARG;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!KindMatches(e, kind))
            continue;
        Points p = GetPoints(e);
        if (p.back().nTime < time)
            continue;
        for (size_t k = 1; k < p.size(); ++k) {
            // Clears a leftover flag, which would otherwise let a resting point win ties in the
            // sort.
            p[k].dwFlags &= ~ENVPTF_SORTFIRST;
            if (skipMarked && (p[k].dwFlags & ENVPTF_MOVED))
                continue;
            if (p[k].nTime >= time) {
                p[k].dwFlags |= ENVPTF_SORTFIRST;
                p[k].nTime += delta;
            }
        }
        // Sorting is needed before the loop below, which compares each point with just the last
        // one kept.
        std::stable_sort(p.begin(), p.end(), [](const tNKENVELOPE_PT& a, const tNKENVELOPE_PT& b) {
            if (a.nTime != b.nTime)
                return a.nTime < b.nTime;
            return (a.dwFlags & ENVPTF_SORTFIRST) > (b.dwFlags & ENVPTF_SORTFIRST);
        });
        // After the sort this may be a different point than before. Times below 0 become 0, so of
        // several points pushed past the start the one sorted first remains.
        p[0].nTime = std::max<int64_t>(p[0].nTime, 0);
        p[0].dwFlags &= ~ENVPTF_SORTFIRST;
        Points out{p[0]};
        for (size_t k = 1; k < p.size(); ++k) {
            tNKENVELOPE_PT q = p[k];
            q.dwFlags &= ~ENVPTF_SORTFIRST;
            q.nTime = std::max<int64_t>(q.nTime, 0);
            // Of two equal times the moved point (sorted first) survives.
            if (q.nTime == out.back().nTime)
                continue;
            out.push_back(q);
        }
        NKRESULT hr = PutPoints(e, out);
        if (NK_FAILED(hr))
            return hr;
    }
    ClampSelection(set);
    return NK_S_OK;
}

// A positive amount moves the points earlier and a negative one later; either way a changed
// envelope ends up with a point at time 0. Envelopes with fewer than two points are skipped.
NKRESULT EnvelopeSet_ShiftLeft(tENVELOPESET* set, int64_t amount, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set)
        return NK_E_INVALIDARG;
    if (amount == 0)
        return NK_S_FALSE;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!KindMatches(e, kind) || Envelope_GetCount(e) < 2)
            continue;
        Points p = GetPoints(e);
        for (auto& q : p)
            q.nTime -= amount;
        bool hot = EnvelopeSet_GetHotEnvelope(set) == e;
        if (amount < 0) {
            // The value before the old start is held.
            tNKENVELOPE_PT held = p[0];
            held.nTime = 0;
            p.insert(p.begin(), held);
            if (hot && set->dwSelCount > 0)
                ++set->dwSelFirst;
        } else {
            // Stops k just before the first later point that lies at or after the new start.
            size_t k = 0;
            while (k + 1 < p.size() && p[k + 1].nTime < 0)
                ++k;
            size_t drop;
            if (k + 1 < p.size()) {
                if (p[k + 1].nTime == 0) {
                    drop = k + 1;
                } else {
                    // No later point falls on 0, so point k is moved there with the curve's value.
                    // Points at 0, 100 and 300 shifted by 150 lie at -150, -50 and 150; the middle
                    // one goes to 0 and the first is dropped. The value has to be read before p[k]
                    // changes.
                    float v = ValueAt(p, 0);
                    p[k].nTime = 0;
                    p[k].fValue = v;
                    drop = k;
                }
                p.erase(p.begin(), p.begin() + drop);
            } else {
                // The last point now lies before the new start, so its value lives on as a single
                // point at 0.
                tNKENVELOPE_PT lastPoint = p.back();
                lastPoint.nTime = 0;
                p.assign(1, lastPoint);
                drop = 0;
                if (hot)
                    set->dwSelFirst = set->dwSelCount = 0;
            }
            // The selection moves down with the points: first 3 with two points dropped becomes 1.
            if (hot && set->dwSelCount > 0)
                set->dwSelFirst = set->dwSelFirst > drop ? set->dwSelFirst - static_cast<uint32_t>(drop) : 0;
        }
        NKRESULT hr = PutPoints(e, p);
        if (NK_FAILED(hr))
            return hr;
    }
    ClampSelection(set);
    return NK_S_OK;
}

// Moves the points so that the earliest sits at 0, and reports the extent. Points from 200 to 500
// add 200 to offset and set length to 301, the end being one past the last point. offset is added
// to, so the caller must have set it. Matching envelopes all move by the same amount and stay
// aligned.
NKRESULT EnvelopeSet_RebaseTimes(tENVELOPESET* set, int64_t* offset, int64_t* length, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set || !offset || !length)
        return NK_E_INVALIDARG;
    int64_t m = INT64_MAX, end = INT64_MIN;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!KindMatches(e, kind))
            continue;
        m = std::min(m, Envelope_Points(e)[0].nTime);
        end = std::max(end, Envelope_Points(e)[Envelope_GetCount(e) - 1].nTime + 1);
    }
    // True when no envelope matched, because m and end still have their starting values; offset is
    // then left unchanged.
    if (end <= m) {
        *length = 0;
        return NK_S_FALSE;
    }
    *offset += m;
    *length = end - m;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!KindMatches(e, kind))
            continue;
        Points p = GetPoints(e);
        for (auto& q : p)
            q.nTime -= m;
        PutPoints(e, p);
    }
    return NK_S_OK;
}

// Cuts the curves off at time: the first later point is moved back to time with the value the
// curve has there, and the rest go. Points at 0, 100, 300 and 400 cut at 200 become 0, 100 and
// 200. Curves that already end by then stay as they are.
NKRESULT EnvelopeSet_TruncateAt(tENVELOPESET* set, int64_t time)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set)
        return NK_E_INVALIDARG;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (Envelope_GetCount(e) < 2)
            continue;
        Points p = GetPoints(e);
        size_t k = 0;
        while (k < p.size() && p[k].nTime <= time)
            ++k;
        if (k == p.size())
            continue;
        float v = ValueAt(p, time);
        p[k].nTime = time;
        p[k].fValue = v;
        p.resize(k + 1);
        // k + 1 points remain, so with k = 2 a selection of points 1 to 4 shrinks to points 1 and
        // 2.
        if (EnvelopeSet_GetHotEnvelope(set) == e && set->dwSelCount > 0 && set->dwSelFirst + set->dwSelCount > k + 1)
            set->dwSelCount = set->dwSelFirst <= k ? static_cast<uint32_t>(k + 1) - set->dwSelFirst : 0;
        NKRESULT hr = PutPoints(e, p);
        if (NK_FAILED(hr))
            return hr;
    }
    ClampSelection(set);
    return NK_S_OK;
}

// Keeps the points that really lie in the range, both ends included, and makes their times
// relative to start. It adds no edge points, so an envelope with several points but none inside is
// removed altogether. Envelopes with a single point are left alone.
NKRESULT EnvelopeSet_CropToRange(tENVELOPESET* set, int64_t start, int64_t length, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set)
        return NK_E_INVALIDARG;
    // Runs backwards because RemoveAt shortens the list.
    for (int32_t i = EnvelopeSet_GetCount(set) - 1; i >= 0; --i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!KindMatches(e, kind) || Envelope_GetCount(e) < 2)
            continue;
        Points p = GetPoints(e);
        for (auto& q : p)
            q.nTime -= start;
        if (start > 0) {
            size_t k = 0;
            while (k < p.size() && p[k].nTime < 0)
                ++k;
            if (k == p.size()) {
                RemoveAt(set, i);
                continue;
            }
            p.erase(p.begin(), p.begin() + k);
        }
        size_t k = 0;
        while (k < p.size() && p[k].nTime <= length)
            ++k;
        if (k == 0) {
            RemoveAt(set, i);
            continue;
        }
        p.resize(k);
        NKRESULT hr = PutPoints(e, p);
        if (NK_FAILED(hr))
            return hr;
    }
    ClampSelection(set);
    return NK_S_OK;
}

// Clears a stretch without closing the gap: later points keep their times. A negative length
// stands for the set's span. The envelope's first point is neither moved nor removed, since the
// search starts at index 1.
NKRESULT EnvelopeSet_DeleteTimeRange(tENVELOPESET* set, int64_t start, int64_t length, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set)
        return NK_E_INVALIDARG;
    if (length < 0)
        length = std::max<int64_t>(set->nSpan, 0);
    const int64_t end = start + length;
    const bool keepEdges = g_Prefs.envelopeFollowType == 0;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!KindMatches(e, kind))
            continue;
        Points p = GetPoints(e);
        if (p.front().nTime > end || p.back().nTime < start)
            continue;
        size_t j = 1;
        while (j < p.size() && p[j].nTime < start)
            ++j;
        if (j >= p.size())
            continue;
        size_t n = 0;
        while (j + n < p.size() && p[j + n].nTime <= end)
            ++n;
        if (!keepEdges) {
            p.erase(p.begin() + j, p.begin() + j + n);
        } else {
            if (n == 0)
                continue;
            // Both edge values must come from the curve as it was, and p has already changed when
            // the second one is read.
            const Points before = p;
            size_t from = j, count = n;
            // Reuses the first and last points inside the range as its edges. For 100 to 200 with
            // points at 0, 120, 150, 180 and 300, 120 moves to 100, 180 moves to 200 and 150 goes.
            // A lone inside point becomes just the start edge.
            if (start > 0) {
                if (p[from].nTime > start) {
                    p[from].fValue = ValueAt(before, start);
                    p[from].nTime = start;
                }
                ++from;
                --count;
            }
            if (count > 0) {
                size_t lastIn = from + count - 1;
                if (p[lastIn].nTime < end) {
                    p[lastIn].fValue = ValueAt(before, end);
                    p[lastIn].nTime = end;
                }
                p.erase(p.begin() + from, p.begin() + lastIn);
            }
        }
        NKRESULT hr = PutPoints(e, p);
        if (NK_FAILED(hr))
            return hr;
    }
    ClampSelection(set);
    return NK_S_OK;
}

// Times are cut toward zero: 7 scaled by 0.5 gives 3. The set's own offset and span are not
// scaled.
NKRESULT EnvelopeSet_ScaleTimes(tENVELOPESET* set, double factor)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set || !std::isfinite(factor))
        return NK_E_INVALIDARG;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        Points p = GetPoints(e);
        for (auto& q : p)
            q.nTime = static_cast<int64_t>(factor * static_cast<double>(q.nTime));
        NKRESULT hr = PutPoints(e, p);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// Replaces the kinds that the source has and leaves the destination's other envelopes in place. An
// empty source hands over its offset and span, and removes nothing.
NKRESULT EnvelopeSet_CopyFrom(tENVELOPESET* dest, const tENVELOPESET* source, void* owner, int64_t offset, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(dest), 1);
    if (!dest || !source)
        return NK_E_POINTER;
    if (dest == source)
        return NK_E_INVALIDARG;
    if (EnvelopeSet_GetCount(source) == 0) {
        dest->nTimeOffset = source->nTimeOffset;
        dest->nSpan = source->nSpan;
        dest->pOwner = owner;
        return NK_S_OK;
    }
    // The owner is set before any envelope is made, because the lock checks, the track hold and
    // the change flags in the calls below are found through it.
    dest->pOwner = owner;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(source); ++i) {
        const tENVELOPE* e = EnvelopeSet_GetAt(source, i);
        if (!KindMatches(e, kind) || Envelope_GetCount(e) < 1)
            continue;
        NKRESULT hr = ReplaceKind(dest, source, e, GetPoints(e));
        if (NK_FAILED(hr))
            return hr;
    }
    // Creating an envelope makes it the hot one, so the source's indices are put in place
    // afterwards, or -1 where they would run past the end.
    dest->nHotEnvelope = source->nHotEnvelope < EnvelopeSet_GetCount(dest) ? source->nHotEnvelope : -1;
    dest->nFocusEnvelope = source->nFocusEnvelope < EnvelopeSet_GetCount(dest) ? source->nFocusEnvelope : -1;
    if (offset != 0)
        return EnvelopeSet_ShiftLeft(dest, offset, kind);
    return NK_S_OK;
}

NKRESULT EnvelopeSet_CopyRange(tENVELOPESET* dest, const tENVELOPESET* source, void* owner, int64_t start,
                               int64_t length, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(dest), 1);
    if (!dest || !source || dest == source)
        return NK_E_INVALIDARG;
    // A negative length runs to the end of the source: offset 0, span 1000 and start 300 give 700.
    if (length < 0)
        length = std::max<int64_t>(source->nTimeOffset + source->nSpan - start, 0);
    if (EnvelopeSet_GetCount(source) == 0) {
        dest->nTimeOffset = 0;
        dest->nSpan = length;
        dest->pOwner = owner;
        return NK_S_OK;
    }
    dest->pOwner = owner;
    const int64_t end = start + length;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(source); ++i) {
        const tENVELOPE* e = EnvelopeSet_GetAt(source, i);
        if (!KindMatches(e, kind) || Envelope_GetCount(e) < 1)
            continue;
        Points p = GetPoints(e);
        // One point at or after the end is kept, so that the curve can still be evaluated there
        // when EnvelopeSet_TruncateAt makes the end point.
        size_t k = 0;
        while (k < p.size() && p[k].nTime < end)
            ++k;
        if (k < p.size())
            p.resize(k + 1);
        while (p.size() > 2 && p[p.size() - 2].nTime >= end)
            p.pop_back();
        NKRESULT hr = ReplaceKind(dest, source, e, p);
        if (NK_FAILED(hr))
            return hr;
    }
    // The preference chooses, as in EnvelopeSet_DeleteTimeRange, between keeping just the real
    // points and giving the curve edge points where it is cut.
    if (g_Prefs.envelopeFollowType != 0)
        return EnvelopeSet_CropToRange(dest, start, length, kind);
    NKRESULT hr = start != 0 ? EnvelopeSet_ShiftLeft(dest, start, kind) : NK_S_OK;
    if (NK_SUCCEEDED(hr))
        hr = EnvelopeSet_TruncateAt(dest, length);
    return hr;
}

// Merges the source's points into the destination's envelopes of the same kinds, making those that
// are not there yet. Plug-in kinds are passed over unless includePlugIns is set.
NKRESULT EnvelopeSet_PastePoints(tENVELOPESET* dest, const tENVELOPESET* source, int64_t time, int32_t kind,
                                 int includePlugIns, int mark)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(dest), 1);
    if (!dest || !source)
        return NK_E_INVALIDARG;
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(source); ++i) {
        const tENVELOPE* e = EnvelopeSet_GetAt(source, i);
        if (!KindMatches(e, kind) || Envelope_GetCount(e) < 1 || (EnvelopeKind_IsPlugIn(e->nKind) && !includePlugIns))
            continue;
        tENVELOPE* target = EnvelopeSet_Find(dest, e->nKind);
        if (!target) {
            hr = EnvelopeSet_CreateEnvelope(dest, 0, ENVSET_SPAN_OPEN, e->fMin, e->fMax, e->fDefault, e->nKind, 0,
                                            nullptr);
            if (NK_FAILED(hr))
                return hr;
            target = EnvelopeSet_Find(dest, e->nKind);
            // The kind alone does not tell which effect and parameter a plug-in envelope belongs
            // to, so its identity is copied as well.
            if (EnvelopeKind_IsPlugIn(e->nKind))
                CopyIdentity(target, e);
        }
        // Merging from a copy keeps the points intact even when the target is the source envelope
        // itself.
        Points p = GetPoints(e);
        hr = Envelope_MergePoints(target, time, p.data(), static_cast<int32_t>(p.size()), mark);
        if (NK_FAILED(hr))
            return hr;
    }
    return hr;
}

namespace {

// The project an edit of the set is recorded in: its owner's, or for a bus row's set (whose owner
// names only the strip) the project the set's editing context shows, else the current one.
tPROJECT* UndoProject(const tENVELOPESET* set)
{
    if (tPROJECT* project = EnvelopeSet_GetProject(set))
        return project;
    // A null project turns the three undo calls below into no-ops that return NK_S_FALSE.
    if (OwnerKind(set) != OBJKIND_STRIPSTATE)
        return nullptr;
    const tENVEDITCONTEXT* context = EnvelopeSet_GetEditContext(set);
    return context && context->project ? context->project : g_CurrentProject;
}

} // namespace

// NK_S_FALSE is a success code: the set has no project to record in, and no undo step was opened.
NKRESULT EnvelopeSet_BeginUndo(tENVELOPESET* set, int32_t editKind)
{
    tPROJECT* project = UndoProject(set);
    return project ? EditTx_Begin(project, editKind, nullptr) : NK_S_FALSE;
}

// The owner decides what is saved: the track's envelopes, the event, the video output's envelopes
// or the bus strip's record. For tracks, events and the video output the prerender is invalidated
// as well.
NKRESULT EnvelopeSet_RecordUndo(tENVELOPESET* set)
{
    tPROJECT* project = UndoProject(set);
    if (!project)
        return NK_S_FALSE;
    NKRESULT hr;
    switch (OwnerKind(set)) {
    case OBJKIND_TRACK: {
        tTRACK* track = static_cast<tTRACK*>(set->pOwner);
        hr = EditTx_SaveTrack(project, track, UNDOSAVE_TRACKENVELOPES, 0);
        ModelHook_PrerenderInvalidateTrack(project, track, 0);
        break;
    }
    case OBJKIND_EVENT: {
        tEVENT* event = static_cast<tEVENT*>(set->pOwner);
        hr = EditTx_SaveEvent(project, event, UNDOSAVE_EVENT, 0);
        ModelHook_PrerenderInvalidateTrack(project, event->pTrack, 0);
        break;
    }
    case OBJKIND_VIDEOOUTPUT:
        hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_OUTPUTENVELOPES, 0);
        ModelHook_PrerenderInvalidateTrack(project, nullptr, 0);
        break;
    case OBJKIND_STRIPSTATE: {
        // The strip's record holds its row and the row's envelopes.
        const tMIXERSTRIP* strip = static_cast<const tBUSROWOWNER*>(set->pOwner)->pStrip;
        return strip ? EditTx_SaveBus(project, strip->nKind, strip->nIndex, UNDOSAVE_STRIP) : NK_S_FALSE;
    }
    default:
        return NK_S_FALSE;
    }
    // Reached for track, event and video output owners, whatever the save returned.
    ++set->nChangeCount;
    return hr;
}

// The project is worked out anew here, so the set's owner and editing context must still lead to
// the one EnvelopeSet_BeginUndo used. An abandoned edit does not mark the project dirty.
NKRESULT EnvelopeSet_EndUndo(tENVELOPESET* set, int abandon)
{
    tPROJECT* project = UndoProject(set);
    if (!project)
        return NK_S_FALSE;
    if (!abandon)
        EditTx_MarkDirty(project);
    return EditTx_End(project, abandon);
}
