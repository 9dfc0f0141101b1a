/*
 * Ties the parameters of a plug-in to the envelopes that automate them, in both directions. A
 * state is built per plug-in by asking it for its parameter records, and each record is matched to
 * an envelope by effect index and parameter index. During playback the feed turns envelope points
 * into segments and hands them out ahead of time, keeping in the state how far it got and how
 * envelope time maps to plug-in time. The other way, a callback given to the plug-in turns moves
 * in its window into touches and automation values. The callback points at its state, so it has to
 * be taken back before the state is deleted. The last functions keep envelopes attached to their
 * effects when a chain is reordered.
 */
#include "model/fx_automation.h"
#include "model/plugin_guard.h"

#include <new>

#include "include/prefs.h"
#include "include/track.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/strip_data.h"
#include "model/track_fx.h"
#include "nklist.h"
#include "nkparamui.h"
#include "nkguard.h"
#include "nkplugin.h"
#include "model/app_state.h"
#include "model/param_set.h"
#include <math.h>
#include <set>
#include <vector>

#include "model/project_lock.h"

namespace {

const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};

// The list stores pointers to states, so an item is a tFXAUTOMATION* and the array is read as a
// pointer to those.
tFXAUTOMATION** States(tNKLIST* list)
{
    return static_cast<tFXAUTOMATION**>(list->pItems);
}

} // namespace

// Starts by resetting the whole state, pUi included, so a callback registered on it must be taken
// back before this is called. Records read before a failing call are still added to the state, and
// the failure is returned; the callers here then delete the state.
NKRESULT FxAutomation_BuildParams(tFXAUTOMATION* state, int32_t effectIndex, IUnknown* plugIn, tENVELOPESET* set)
{
    if (!state || !plugIn)
        return NK_E_INVALIDARG;
    *state = tFXAUTOMATION{};
    state->nEffectIndex = effectIndex;
    // The descriptions are read in one call into the plug-in's code (NK_E_EXCEPTION when it faults).
    std::vector<MP_PARAMINFO> infos;
    const NKRESULT hr = PlugInGuard_Call(plugIn, nullptr, L"its parameters were read", [&]() -> HRESULT {
        IMediaParamInfo* info = nullptr;
        HRESULT r = plugIn->QueryInterface(kIID_IMediaParamInfo, reinterpret_cast<void**>(&info));
        // A success code with a null interface is treated as a failure too, since info is used
        // right below.
        if (FAILED(r) || !info)
            return FAILED(r) ? r : E_NOINTERFACE;
        DWORD count = 0;
        r = info->GetParamCount(&count);
        // The count comes from the plug-in, so both the reservation and the loop stop at 1024: a
        // reported 5000 gives 1024 records.
        if (SUCCEEDED(r))
            infos.reserve(count < 1024 ? count : 1024);
        for (DWORD i = 0; SUCCEEDED(r) && i < count && i < 1024; ++i) {
            MP_PARAMINFO one{};
            r = info->GetParamInfo(i, &one);
            if (SUCCEEDED(r))
                infos.push_back(one);
        }
        // Released on the failing path as well: the loop ends through its condition, not through a
        // return.
        info->Release();
        return r;
    });
    for (size_t i = 0; i < infos.size(); ++i) {
        tFXPARAMAUTO p;
        p.info = infos[i];
        // The record goes in before the search, because FxAutomation_FindEnvelope rejects an index
        // not yet in params and stores the hint in that record.
        state->params.push_back(p);
        FxAutomation_FindEnvelope(state, static_cast<uint32_t>(i), set);
    }
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

// Asks each plug-in for the parameter interface until one has it. A null strip never enters the
// loop and gives false.
bool FxAutomation_StripHasParams(tMIXERSTRIP* strip)
{
    bool found = false;
    for (int32_t i = 0; strip && !found && i < BusFx_GetCount(strip); ++i) {
        IUnknown* plugIn = BusFx_GetAt(strip, i);
        if (plugIn)
            found = BusFx_CallPlugIn(strip, plugIn, L"its interfaces were asked for", [&]() -> HRESULT {
                        IMediaParamInfo* info = nullptr;
                        // S_FALSE is a success code, so the answer is compared with S_OK outside;
                        // a test for mere success would count a plug-in without the interface.
                        if (FAILED(plugIn->QueryInterface(kIID_IMediaParamInfo, reinterpret_cast<void**>(&info))) ||
                            !info)
                            return S_FALSE;
                        info->Release();
                        return S_OK;
                    }) == S_OK;
        // BusFx_GetAt hands over a reference, given back in each round, also in the one that ends
        // the loop.
        if (plugIn)
            plugIn->Release();
    }
    return found;
}

// The hint is only a guess: envelopes can be added, removed or renumbered after it was stored, so
// the envelope found there is checked against effect and parameter before it is used.
tENVELOPE* FxAutomation_FindEnvelope(tFXAUTOMATION* state, uint32_t param, tENVELOPESET* set)
{
    if (!state || param >= state->params.size() || !set)
        return nullptr;
    tFXPARAMAUTO& p = state->params[param];
    auto matches = [&](tENVELOPE* e) {
        return e && EnvelopeKind_IsPlugIn(e->nKind) && e->nEffectId == state->nEffectIndex && e->dwParamIndex == param;
    };
    if (tENVELOPE* e = EnvelopeSet_GetAt(set, p.nEnvelopeHint); matches(e))
        return e;
    // Forgotten before the search, so that a search without a match leaves no stale index behind.
    p.nEnvelopeHint = -1;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i)
        if (tENVELOPE* e = EnvelopeSet_GetAt(set, i); matches(e)) {
            p.nEnvelopeHint = i;
            return e;
        }
    return nullptr;
}

void FxAutomation_ReleaseBusGraph(CBusTrackRow* row, int32_t graph)
{
    CBusTrackRow_DestroyFxAutomationList(row, graph);
}

// The callback is taken back before its state is deleted, because it holds a plain pointer to it.
// The list keeps the old pointers afterwards, so its items must not be read again.
void FxAutomation_FreeStates(tNKLIST* list)
{
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        FxAutomation_UnregisterUi(States(list)[i], nullptr);
        delete States(list)[i];
    }
}

// Drops the old states first, so a strip that has no effects left ends with no list. A plug-in
// that cannot be fetched or described is passed over and the rest are still bound.
NKRESULT FxAutomation_BindBusGraph(tMIXERSTRIP* strip)
{
    CBusTrackRow* row = BusTrackRow_Get(strip);
    if (!row)
        return NK_S_FALSE;
    FxAutomation_ReleaseBusGraph(row, 1);
    const tMIXERHOOKS& h = MixerStrip_GetHooks();
    int32_t count = 0;
    if (!h.pfnGetFxCount || !h.pfnFxGetAt || NK_FAILED(h.pfnGetFxCount(strip, &count)) || count <= 0)
        return NK_S_OK;
    NKRESULT hr = CBusTrackRow_CreateFxAutomationList(row, 1);
    if (NK_FAILED(hr))
        return hr;
    tNKLIST* list = CBusTrackRow_GetFxAutomationList(row, 1);
    // The state keeps the position in the graph, not in the list. With plug-ins at 0, 1 and 2
    // where 1 describes no parameters, the list holds two states with nEffectIndex 0 and 2.
    for (int32_t i = 0; i < count; ++i) {
        IUnknown* plugIn = nullptr;
        if (NK_FAILED(h.pfnFxGetAt(strip, i, &plugIn)) || !plugIn)
            continue;
        auto* state = new (std::nothrow) tFXAUTOMATION;
        // A plug-in without parameter information has nothing to automate: no state.
        const bool faulted = PlugInGuard_IsFaulted(plugIn);
        const NKRESULT built = state ? FxAutomation_BuildParams(state, i, plugIn, BusTrackRow_GetEnvelopeSet(row, 0))
                                     : NK_E_OUTOFMEMORY;
        // The flag was read before the call, so a plug-in already known as faulted is not marked a
        // second time.
        if (built == NK_E_EXCEPTION && !faulted)
            BusFx_MarkFaulted(strip, plugIn);
        if (state && NK_SUCCEEDED(built) && NkList_InsertList(list, -1, &state, 1) >= 0) {
            // Moving a control in the plug-in's own window writes the row's envelope.
            (void)FxAutomation_RegisterBusUi(state, plugIn, strip);
            // The list owns the state from here. Clearing the pointer turns the delete below into
            // a no-op; a state that was not inserted is freed there.
            state = nullptr;
        }
        delete state;
        plugIn->Release();
    }
    return NK_S_OK;
}

// Searches by nEffectIndex, because effects without a state make list positions differ from graph
// positions.
tFXAUTOMATION* FxAutomation_FindBusState(tMIXERSTRIP* strip, int32_t effectIndex, int32_t graph)
{
    tNKLIST* list = CBusTrackRow_GetFxAutomationList(BusTrackRow_Get(strip), graph);
    for (int32_t i = 0; list && i < list->nCount; ++i)
        if (States(list)[i]->nEffectIndex == effectIndex)
            return States(list)[i];
    return nullptr;
}

// Any earlier state goes first, so connecting again after a change of position leaves one state
// with the new index. When building fails the entry stays without a state.
NKRESULT FxAutomation_Connect(tFXCHAINENTRY* e, tTRACK* track, int32_t index)
{
    if (!e)
        return NK_E_INVALIDARG;
    FxAutomation_Disconnect(e);
    if (!e->pPlugIn || !track)
        return NK_S_FALSE;
    TrackFx_BindParams(e);
    auto* state = new (std::nothrow) tFXAUTOMATION;
    if (!state)
        return NK_E_OUTOFMEMORY;
    const bool faulted = PlugInGuard_IsFaulted(TrackFx_PlugInOf(e));
    NKRESULT hr = FxAutomation_BuildParams(state, index, e->pPlugIn, &track->envelopes);
    if (hr == NK_E_EXCEPTION && !faulted)
        TrackFx_MarkFaulted(track, e);
    if (NK_FAILED(hr)) {
        delete state;
        return hr;
    }
    // Set after the build, which resets the whole state and would wipe it.
    state->clsid = e->clsid;
    e->apAutomation[0] = state;
    // A plug-in without a window callback records nothing from its window; that is no failure.
    (void)FxAutomation_RegisterUi(state, e->pPlugIn, track);
    return NK_S_OK;
}

// Can be called for an entry without a state: deleting null does nothing. The callback is taken
// back while the state it points at still exists.
void FxAutomation_Disconnect(tFXCHAINENTRY* e)
{
    if (!e)
        return;
    if (auto* state = static_cast<tFXAUTOMATION*>(e->apAutomation[0]))
        FxAutomation_UnregisterUi(state, e->pPlugIn);
    delete static_cast<tFXAUTOMATION*>(e->apAutomation[0]);
    e->apAutomation[0] = nullptr;
}

tFXAUTOMATION* FxAutomation_FindTrackState(tTRACK* track, int32_t index)
{
    tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    return e ? static_cast<tFXAUTOMATION*>(e->apAutomation[0]) : nullptr;
}

// ---- segments ----

namespace {

constexpr int64_t kFeedAhead = 1000000;   // 100 ms
// A quarter of the range, which leaves room for sums such as tB - A.nTime + 1 to be formed from it
// without overflowing.
constexpr int64_t kEndOfTime = INT64_MAX / 4;

// A call into the plug-in's parameters: none after one faulted.
template <class F>
HRESULT Call(uint32_t* fault, F&& f)
{
    // The fault code stays in the state, so one fault silences every later call made through it
    // until FxAutomation_BuildParams resets the state.
    if (*fault)
        return NK_E_EXCEPTION;
    int32_t hr = E_FAIL;
    *fault = NkGuard_CallForeignFn(f, &hr);
    return *fault ? NK_E_EXCEPTION : hr;
}

// Withdraws the span handed out for one parameter, given in plug-in time. Without a pending span
// the plug-in is not called. The record is cleared whatever the call returns, so the next feed
// starts afresh from its block.
void FlushParam(tFXPARAMAUTO& p, IMediaParams* mp, DWORD index, uint32_t* fault)
{
    if (p.bPending)
        (void)Call(fault, [&] { return static_cast<int32_t>(mp->FlushEnvelope(index, p.nPendingStart, p.nPendingEnd)); });
    p.bPending = 0;
    p.nPendingStart = p.nPendingEnd = 0;
    p.nPointCursor = -1;
}

// Smooth and sharp have no single curve on the plug-in's side, so they are built from two halves:
// smooth is a square then an inverse square, sharp the reverse. secondHalf matters for these two
// alone.
MP_CURVE_TYPE CurveOf(int32_t curve, bool secondHalf)
{
    switch (curve) {
    case ENVCURVE_HOLD: return MP_CURVE_JUMP;
    case ENVCURVE_FAST: return MP_CURVE_INVSQUARE;
    case ENVCURVE_SLOW: return MP_CURVE_SQUARE;
    case ENVCURVE_SMOOTH: return secondHalf ? MP_CURVE_INVSQUARE : MP_CURVE_SQUARE;
    case ENVCURVE_SHARP: return secondHalf ? MP_CURVE_SQUARE : MP_CURVE_INVSQUARE;
    default: return MP_CURVE_LINEAR;
    }
}

// The parameter's envelope, read as the engine reads the set: without the project lock (edits of
// it hold the track first), the hint tried first.
tENVELOPE* EngineFindEnvelope(tFXAUTOMATION* state, uint32_t param, const tENVELOPESET* set)
{
    const tNKLIST* list = set->pEnvelopes;
    const int32_t n = list && list->pItems ? list->nCount : 0;
    auto** items = n ? static_cast<tENVELOPE**>(list->pItems) : nullptr;
    tFXPARAMAUTO& p = state->params[param];
    auto matches = [&](const tENVELOPE* e) {
        return e && EnvelopeKind_IsPlugIn(e->nKind) && e->nEffectId == state->nEffectIndex && e->dwParamIndex == param;
    };
    // The hint is checked against the current count before the array is read, since the set may
    // have shrunk.
    if (p.nEnvelopeHint >= 0 && p.nEnvelopeHint < n && matches(items[p.nEnvelopeHint]))
        return items[p.nEnvelopeHint];
    for (int32_t i = 0; i < n; ++i)
        if (matches(items[i])) {
            p.nEnvelopeHint = i;
            return items[i];
        }
    p.nEnvelopeHint = -1;
    return nullptr;
}

// Passes on one segment and widens the pending span. The span is recorded whatever the call
// returns, so a later flush covers it.
HRESULT Hand(tFXPARAMAUTO& p, IMediaParams* mp, DWORD index, MP_ENVELOPE_SEGMENT seg, uint32_t* fault)
{
    const HRESULT hr = Call(fault, [&] { return static_cast<int32_t>(mp->AddEnvelope(index, 1, &seg)); });
    // Only the first segment after a flush sets the start: handing out 0 to 50 and then 50 to 90
    // leaves a pending span of 0 to 90.
    if (!p.bPending)
        p.nPendingStart = seg.rtStart;
    p.bPending = 1;
    p.nPendingEnd = seg.rtEnd;
    p.handed = seg;
    return hr;
}

// One parameter's segments from where it was fed up to the effective end.
HRESULT FeedParam(tFXPARAMAUTO& p, IMediaParams* mp, DWORD index, tENVELOPE* env, int64_t start, int64_t end,
                  int64_t offset, uint32_t* fault)
{
    // start and end are envelope time; adding offset gives plug-in time, which the segments and
    // the pending span use. The points are read inside the scope held by reader.
    CEnvelopeReadScope reader(env);
    const tNKLIST* list = reader.Get()->pList;
    const int32_t n = list && list->pItems ? list->nCount : 0;
    if (n <= 0) {
        FlushParam(p, mp, index, fault);
        return S_OK;
    }
    const auto* pts = static_cast<const tNKENVELOPE_PT*>(list->pItems);
    const DWORD caps = p.info.mopCaps;
    // A parameter that can only jump holds the envelope's value at the block's start.
    if (caps == MP_CAPS_CURVE_JUMP || !caps) {
        FlushParam(p, mp, index, fault);
        const float v = static_cast<float>(reader.ValueAt(start));
        // A float parameter gets a segment of no length at the block's start, other types one that
        // lasts up to the end.
        const int64_t t1 = p.info.mpType == MPT_FLOAT ? start + offset : end + offset;
        return Hand(p, mp, index, {start + offset, t1, v, v, MP_CURVE_JUMP, 0}, fault);
    }
    if (p.bPending && p.nPendingEnd >= end + offset)
        return S_OK;   // already handed out far enough
    // The pending end is plug-in time, so the offset comes off again to continue in the envelope
    // where the last segment stopped.
    const int64_t from = p.bPending ? p.nPendingEnd - offset : start;
    int32_t a = 0;
    // Finds the last point at or before from. When every point lies later, a stays 0 and the first
    // segment starts at that first point.
    while (a + 1 < n && pts[a + 1].nTime <= from)
        ++a;
    HRESULT hr = S_OK;
    int64_t reached = from;
    for (int guard = 0; reached < end && guard < 4096; ++guard) {
        const tNKENVELOPE_PT& A = pts[a];
        const bool last = a + 1 >= n;
        // After the last point its value is held with one segment to the end of time. The pending
        // end then lies so far out that later feeds return early until something is flushed.
        const int64_t tB = last ? kEndOfTime : pts[a + 1].nTime;
        const float vB = last ? A.fValue : pts[a + 1].fValue;
        const bool split = !last && (A.nCurve == ENVCURVE_SMOOTH || A.nCurve == ENVCURVE_SHARP) && tB - A.nTime >= 2;
        // The middle is rounded up: points at 100 and 103 give 100 + 4 / 2 = 102. A split needs a
        // gap of at least 2, so that both halves have some length.
        const int64_t tM = A.nTime + (tB - A.nTime + 1) / 2;
        const float vA = A.fValue;
        MP_ENVELOPE_SEGMENT seg;
        // The first half leaves a where it is, so the next round takes the second half of the same
        // pair. For a smooth pair at 0 and 1000 fed from 0, the middle is 500: the segment 0 to
        // 500 goes out first, then 500 to 1000. Fed from 600, only the second half goes out.
        if (split && from < tM && reached < tM) {
            const float vM = static_cast<float>(reader.ValueAt(tM));
            seg = {A.nTime + offset, tM + offset, vA, vM, CurveOf(A.nCurve, false), 0};
            reached = tM;
        } else {
            const int64_t s0 = split ? tM : A.nTime;
            const float v0 = split ? static_cast<float>(reader.ValueAt(tM)) : vA;
            // A held point ends on its own value, because a jump segment takes its end value; with
            // vB the next point's value would sound too early.
            const float v1 = A.nCurve == ENVCURVE_HOLD ? A.fValue : vB;
            // The segment begins at its point even when that lies before the block, so the plug-in
            // computes the curve from its true start.
            seg = {s0 + offset, last ? kEndOfTime : tB + offset, v0, v1, CurveOf(A.nCurve, split), 0};
            reached = tB;
            ++a;
        }
        // The curve types are single bits that match the capability flags, so one mask tells
        // whether the plug-in supports this one.
        if (!(caps & seg.iCurve)) {
            // A curve the plug-in lacks: one jump holding the value at the block's start.
            FlushParam(p, mp, index, fault);
            const float v = static_cast<float>(reader.ValueAt(start));
            return Hand(p, mp, index, {start + offset, end + offset, v, v, MP_CURVE_JUMP, 0}, fault);
        }
        hr = Hand(p, mp, index, seg, fault);
        // Only this result ends the loop, since it means that segments are not taken at all. After
        // other failures the loop goes on and the last call's result is returned.
        if (hr == E_NOTIMPL)
            return hr;
        // a has moved past the last point here, so another round would read outside the array.
        if (last)
            break;
    }
    return hr;
}

} // namespace

void FxAutomation_FlushAll(tFXAUTOMATION* state, IMediaParams* mp)
{
    if (!state || !mp)
        return;
    for (size_t i = 0; i < state->params.size(); ++i)
        FlushParam(state->params[i], mp, static_cast<DWORD>(i), &state->dwFault);
}

// Works in three steps: settle how envelope time maps to plug-in time, decide whether anything
// needs handing out, then go through the parameters. nFedTo is plug-in time, nNextStart envelope
// time.
NKRESULT FxAutomation_Feed(tFXAUTOMATION* state, IMediaParams* mp, tENVELOPESET* set, int64_t start, int64_t length,
                           int restart, CParamSet* modes)
{
    if (!state || !mp || !set)
        return NK_E_INVALIDARG;
    if (state->bNoSegments)
        return NK_S_FALSE;
    if (restart) {
        FxAutomation_FlushAll(state, mp);
        // Maps the block's start to plug-in time 0: a start of 5000000 gives the offset -5000000.
        state->nTimeOffset = -start;
        state->nFedTo = 0;
        state->nEnvelopeSetCount = set->nChangeCount;
    } else if (start != state->nNextStart && state->nNextStart >= 0) {
        // A wrap or a jump: what was handed out no longer holds, but plug-in time runs on.
        FxAutomation_FlushAll(state, mp);
        // Keeps plug-in time continuous over the jump. After a restart at 2000000 the offset is
        // -2000000; when playback reaches 8000000 and wraps to 2000000, it grows by 6000000 to
        // 4000000. The new block then starts at plug-in time 6000000, just where the last one
        // ended.
        state->nTimeOffset += state->nNextStart - start;
        state->nFedTo = start + state->nTimeOffset;
    }
    const int64_t end = start + length;
    state->nNextStart = end;
    const int64_t offset = state->nTimeOffset;
    // Envelopes that came or went, or whose reading the strip switched, are looked at even when the
    // plug-in was fed far enough.
    bool changed = set->nChangeCount != state->nEnvelopeSetCount;
    // A held envelope hands out nothing, either through its own flags or because modes says its
    // parameter is not automated.
    auto held = [&](const tENVELOPE* env) {
        return (env->dwFlags & (ENVF_HIDDEN | 0x4)) ||
               (modes && !ParamSet_IsAutomated(modes, PARAM_PLUGIN, env->nKind - ENVKIND_PLUGIN_FIRST));
    };
    if (modes)
        for (size_t i = 0; i < state->params.size() && !changed; ++i) {
            // Compares with the state stored at the last feed, so switching the reading off or on
            // is noticed although the set's change count stays the same.
            const tENVELOPE* env = EngineFindEnvelope(state, static_cast<uint32_t>(i), set);
            changed = env && (held(env) ? 1 : 0) != state->params[i].bHeld;
        }
    // Most blocks end here. With blocks of 100000 from a restart at 0, the first feeds up to
    // 1000000, the blocks starting at 100000 to 800000 return, and the one at 900000 feeds again
    // up to 1900000.
    if (state->nFedTo > end + offset && !changed)
        return NK_S_OK;
    // A block longer than the lead is fed to its own end.
    const int64_t effective = end > start + kFeedAhead ? end : start + kFeedAhead;
    if (effective + offset > state->nFedTo)
        state->nFedTo = effective + offset;
    if (changed)
        for (tFXPARAMAUTO& p : state->params)
            p.bTouched = 0;
    HRESULT hr = S_OK;
    for (size_t i = 0; i < state->params.size(); ++i) {
        tENVELOPE* env = EngineFindEnvelope(state, static_cast<uint32_t>(i), set);
        if (!env) {
            // Its envelope went away: what it had handed out is taken back.
            FlushParam(state->params[i], mp, static_cast<DWORD>(i), &state->dwFault);
            continue;
        }
        // Set for held envelopes too: they still exist, so the sweep at the end leaves them alone.
        state->params[i].bTouched = 1;
        state->params[i].bHeld = held(env) ? 1 : 0;
        if (state->params[i].bHeld) {
            FlushParam(state->params[i], mp, static_cast<DWORD>(i), &state->dwFault);   // shown off: hands out nothing
            continue;
        }
        hr = FeedParam(state->params[i], mp, static_cast<DWORD>(i), env, start, effective, offset, &state->dwFault);
        // Checked before the result, because after a fault no further call would reach the
        // plug-in.
        if (state->dwFault)
            return NK_E_EXCEPTION;
        // Segments that other parameters handed out earlier are withdrawn as well. From then on
        // each feed returns at the top.
        if (hr == E_NOTIMPL) {
            // This plug-in takes values, not segments.
            state->bNoSegments = 1;
            FxAutomation_FlushAll(state, mp);
            return NK_S_FALSE;
        }
    }
    if (changed) {
        // An envelope that went away takes back what it had handed out.
        for (size_t i = 0; i < state->params.size(); ++i)
            if (!state->params[i].bTouched)
                FlushParam(state->params[i], mp, static_cast<DWORD>(i), &state->dwFault);
        // Remembered only after the whole round, so a feed that returned early above sees the
        // change again next time.
        state->nEnvelopeSetCount = set->nChangeCount;
    }
    return hr;
}

// ---- recording from the plug-in's window ----

namespace {

LONG g_UiCount = 0;

// The owner of an effect: a track (its envelopes and parameters) or a mixer strip (its bus track
// row's).
struct tFXOWNER {
    tTRACK* pTrack;
    tMIXERSTRIP* pStrip;

    CBusTrackRow* Row() const { return pStrip ? BusTrackRow_Get(pStrip) : nullptr; }
    tENVELOPESET* Envelopes() const
    {
        if (pTrack)
            return &pTrack->envelopes;
        CBusTrackRow* row = Row();
        return row ? BusTrackRow_GetEnvelopeSet(row, 0) : nullptr;
    }
    CParamSet* Params() const
    {
        if (pTrack)
            return pTrack->pParamSet;
        CBusTrackRow* row = Row();
        return row ? BusTrackRow_GetParamSet(row) : nullptr;
    }
    tPROJECT* Project() const
    {
        if (pTrack)
            return pTrack->pProject;
        CBusTrackRow* row = Row();
        return row ? row->m_pProject : nullptr;
    }
};

// Starts with one reference, which belongs to the state's pUi. It holds a reference on the plug-in
// through m_setter while the plug-in holds this callback, so neither goes by itself:
// FxAutomation_UnregisterUi breaks the circle.
class CFxParamsUICallback final : public INkParamsUICallback {
public:
    CFxParamsUICallback(tFXAUTOMATION* state, tFXOWNER owner) : m_state(state), m_owner(owner)
    {
        InterlockedIncrement(&g_UiCount);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_INkParamsUICallback)
            return *out = nullptr, E_NOINTERFACE;
        *out = static_cast<INkParamsUICallback*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = InterlockedDecrement(&m_refs);
        if (!n)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE ParamsBeginCapture(DWORD count, DWORD* params) override { return Capture(count, params, 1); }
    HRESULT STDMETHODCALLTYPE ParamsEndCapture(DWORD count, DWORD* params) override { return Capture(count, params, 0); }
    HRESULT STDMETHODCALLTYPE ParamsChanged(DWORD count, DWORD* params, MP_DATA* values) override
    {
        // Ignored reports still return S_OK, so the plug-in does not see them as a failure.
        if (!Listening() || !params || !values)
            return S_OK;
        CParamSet* set = m_owner.Params();
        tENVELOPESET* envelopes = m_owner.Envelopes();
        if (!m_owner.Project() || !set || !envelopes)
            return S_OK;
        for (DWORD i = 0; i < count; ++i) {
            tENVELOPE* env = FxAutomation_FindEnvelope(m_state, params[i], envelopes);
            int32_t type = 0, index = 0;
            if (!env || !ParamSet_EnvelopeKindToParam(env->nKind, &type, &index))
                continue;
            if (env->dwFlags & ENVF_HIDDEN)
                break;
            // Keeps the value in the envelope's range: with 0 to 1, a reported 1.3 becomes 1. A
            // value that is not a number becomes fMin, since fmaxf returns its other argument.
            const float v = fminf(env->fMax, fmaxf(env->fMin, values[i]));
            (void)ParamSet_WriteAutomationNow(set, type, index, 2, v, 0);
        }
        // A window that reports every mouse move can be slowed to the rate the user chose.
        const int32_t pause = static_cast<int32_t>(g_Prefs.automationRecordRateLimitingMs);
        if (pause > 0)
            Sleep(static_cast<DWORD>(pause));
        return S_OK;
    }

    bool m_suspended = false;
    INkParamsSetUICallback* m_setter = nullptr;   // the plug-in that holds this (counted)

private:
    ~CFxParamsUICallback() { InterlockedDecrement(&g_UiCount); }
    bool Listening() const
    {
        // Reports from other threads are dropped, since the parameter set and the envelopes are
        // written here from the user-interface thread.
        return !m_suspended && m_state && (m_owner.pTrack || m_owner.pStrip) && GetCurrentThreadId() == g_UIThreadId;
    }
    HRESULT Capture(DWORD count, DWORD* params, int touch)
    {
        if (!Listening() || !params)
            return S_OK;
        // Taking hold opens the undo step of the capture (the set records it at the touch), so every
        // change up to the next capture report is one step.
        CParamSet* set = m_owner.Params();
        tENVELOPESET* envelopes = m_owner.Envelopes();
        for (DWORD i = 0; set && envelopes && i < count; ++i) {
            tENVELOPE* env = FxAutomation_FindEnvelope(m_state, params[i], envelopes);
            int32_t type = 0, index = 0;
            if (env && ParamSet_EnvelopeKindToParam(env->nKind, &type, &index))
                (void)set->SetTouchNow(type, index, TOUCH_MOUSE, touch, 0);
        }
        return S_OK;
    }

    LONG m_refs = 1;
    tFXAUTOMATION* m_state;
    tFXOWNER m_owner;
};

// The reference from QueryInterface is kept on success and passes to m_setter; the failing paths
// below it give it back. A state that already has a callback is left as it is, without a call to
// the plug-in.
NKRESULT RegisterUi(tFXAUTOMATION* state, IUnknown* plugIn, tFXOWNER owner)
{
    if (!state || !plugIn)
        return NK_E_INVALIDARG;
    if (state->pUi)
        return NK_S_FALSE;
    INkParamsSetUICallback* setter = nullptr;
    HRESULT hr = PlugInGuard_Call(plugIn, nullptr, L"its parameters were read", [&] {
        return plugIn->QueryInterface(IID_INkParamsSetUICallback, reinterpret_cast<void**>(&setter));
    });
    if (FAILED(hr) || !setter)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    auto* ui = new (std::nothrow) CFxParamsUICallback(state, owner);
    if (!ui) {
        setter->Release();
        return NK_E_OUTOFMEMORY;
    }
    hr = PlugInGuard_Call(plugIn, nullptr, L"its parameters were read", [&] { return setter->SetUICallback(ui); });
    // pUi is not yet set here, so the callback's first reference is dropped by hand.
    if (FAILED(hr)) {
        setter->Release();
        ui->Release();
        return hr;
    }
    // Kept so that the callback can be taken back however the state ends.
    ui->m_setter = setter;
    state->pUi = ui;
    return NK_S_OK;
}

} // namespace

NKRESULT FxAutomation_RegisterUi(tFXAUTOMATION* state, IUnknown* plugIn, tTRACK* track)
{
    return RegisterUi(state, plugIn, tFXOWNER{track, nullptr});
}

NKRESULT FxAutomation_RegisterBusUi(tFXAUTOMATION* state, IUnknown* plugIn, tMIXERSTRIP* strip)
{
    return RegisterUi(state, plugIn, tFXOWNER{nullptr, strip});
}

// Uses the interface kept at registration, not the plug-in passed in. Clearing pUi at the end
// makes a second call do nothing.
void FxAutomation_UnregisterUi(tFXAUTOMATION* state, IUnknown*)
{
    if (!state || !state->pUi)
        return;
    auto* ui = static_cast<CFxParamsUICallback*>(state->pUi);
    if (INkParamsSetUICallback* setter = ui->m_setter) {
        // Cleared before the call, so the reference is given back at most once even if the plug-in
        // faults in it.
        ui->m_setter = nullptr;
        (void)PlugInGuard_Call(setter, nullptr, L"its parameters were let go", [&] {
            (void)setter->SetUICallback(nullptr);
            return static_cast<HRESULT>(setter->Release());
        });
    }
    ui->Release();
    state->pUi = nullptr;
}

// The flag lives in the callback, so without one nothing is remembered, and a callback registered
// later starts out listening.
void FxAutomation_SetUiSuspended(tFXAUTOMATION* state, int suspended)
{
    if (state && state->pUi)
        static_cast<CFxParamsUICallback*>(state->pUi)->m_suspended = suspended != 0;
}

int32_t FxAutomation_GetUiCount()
{
    return g_UiCount;
}

namespace {

// Retargets the envelopes of plug-in a to b (b -1: removes them); each envelope moves once.
void Retarget(tENVELOPESET* set, std::set<tENVELOPE*>& moved, int32_t a, int32_t b)
{
    // Goes backwards because removing an envelope shortens the set; going forwards would skip the
    // one that slides into its place.
    for (int32_t i = EnvelopeSet_GetCount(set) - 1; i >= 0; --i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!e || e->nEffectId != a || !EnvelopeKind_IsPlugIn(e->nKind) || moved.count(e))
            continue;
        if (b < 0) {
            EnvelopeSet_RemoveKind(set, nullptr, e->nKind);
        } else {
            moved.insert(e);
            e->nEffectId = b;
        }
    }
}

// Lets the callers return without taking the project lock when no envelope could be affected.
bool HasPlugInEnvelopes(const tENVELOPESET* set)
{
    for (int32_t i = 0, n = EnvelopeSet_GetCount(set); i < n; ++i) {
        const tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (e && EnvelopeKind_IsPlugIn(e->nKind) && e->nEffectId >= 0)
            return true;
    }
    return false;
}

} // namespace

void Automation_RetargetTrackFxEnvelopes(tTRACK* track, const int32_t* pairs, int32_t count)
{
    if (!pairs || count <= 0 || !track || track->nType != TRACKTYPE_AUDIO || !HasPlugInEnvelopes(&track->envelopes))
        return;
    CProjectLock lock(track->pProject, 1);
    // Shared by all pairs, so that a swap works: with 0 to 1 and 1 to 0, the envelopes moved to 1
    // by the first pair would otherwise go straight back with the second.
    std::set<tENVELOPE*> moved;
    for (int32_t i = 0; i < count; ++i)
        Retarget(&track->envelopes, moved, pairs[2 * i], pairs[2 * i + 1]);
}
// Retargets the named effect first, then shifts its neighbours by one. The shared moved set keeps
// an envelope from being shifted again at its new index. With from equal to to, nothing changes.
void Automation_RenumberFxEnvelopes(tTRACK* track, int32_t from, int32_t to, int32_t count)
{
    if (!track || track->nType != TRACKTYPE_AUDIO || !HasPlugInEnvelopes(&track->envelopes))
        return;
    CProjectLock lock(track->pProject, 1);
    std::set<tENVELOPE*> moved;
    tENVELOPESET* set = &track->envelopes;
    if (from != -1)
        Retarget(set, moved, from, to);
    if (to == -1) {
        // Removal closes the gap: with from 1 and count 4, the envelopes of 1 go, 2 becomes 1 and
        // 3 becomes 2.
        for (int32_t k = from + 1; k < count; ++k)
            Retarget(set, moved, k, k - 1);
    } else if (from == -1) {
        // Insertion opens a gap: with to 1, effect 1 becomes 2 and 2 becomes 3. Going upwards
        // works because what has just become 2 is in moved.
        for (int32_t k = to; k < count; ++k)
            Retarget(set, moved, k, k + 1);
    } else if (to > from) {
        // A move towards the end: from 0 to 2 makes 1 into 0 and 2 into 1, while the envelopes
        // just put at 2 stay there.
        for (int32_t k = from + 1; k <= to; ++k)
            Retarget(set, moved, k, k - 1);
    } else {
        // A move towards the front: from 3 to 1 makes 1 into 2 and 2 into 3.
        for (int32_t k = to; k < from; ++k)
            Retarget(set, moved, k, k + 1);
    }
}
