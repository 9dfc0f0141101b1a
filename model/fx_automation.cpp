#include "model/fx_automation.h"

#include <new>

#include "include/track.h"
#include "model/bus_track_row.h"
#include "model/envelope_set.h"
#include "model/strip_data.h"
#include "model/track_fx.h"
#include "nklist.h"
#include "nkplugin.h"

namespace {

const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};

tFXAUTOMATION** States(tNKLIST* list)
{
    return static_cast<tFXAUTOMATION**>(list->pItems);
}

} // namespace

NKRESULT FxAutomation_BuildParams(tFXAUTOMATION* state, int32_t effectIndex, IUnknown* plugIn, tENVELOPESET* set)
{
    if (!state || !plugIn)
        return NK_E_INVALIDARG;
    *state = tFXAUTOMATION{};
    state->nEffectIndex = effectIndex;
    IMediaParamInfo* info = nullptr;
    HRESULT hr = plugIn->QueryInterface(kIID_IMediaParamInfo, reinterpret_cast<void**>(&info));
    if (FAILED(hr) || !info)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    DWORD count = 0;
    hr = info->GetParamCount(&count);
    for (DWORD i = 0; SUCCEEDED(hr) && i < count && i < 1024; ++i) {
        tFXPARAMAUTO p;
        hr = info->GetParamInfo(i, &p.info);
        if (FAILED(hr))
            break;
        state->params.push_back(p);
        FxAutomation_FindEnvelope(state, i, set);
    }
    info->Release();
    return FAILED(hr) ? hr : NK_S_OK;
}

bool FxAutomation_StripHasParams(tMIXERSTRIP* strip)
{
    bool found = false;
    for (int32_t i = 0; strip && !found && i < BusFx_GetCount(strip); ++i) {
        IUnknown* plugIn = BusFx_GetAt(strip, i);
        IMediaParamInfo* info = nullptr;
        if (plugIn && SUCCEEDED(plugIn->QueryInterface(kIID_IMediaParamInfo, reinterpret_cast<void**>(&info))) && info) {
            found = true;
            info->Release();
        }
        if (plugIn)
            plugIn->Release();
    }
    return found;
}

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

void FxAutomation_FreeStates(tNKLIST* list)
{
    for (int32_t i = 0; list && i < list->nCount; ++i)
        delete States(list)[i];
}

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
    for (int32_t i = 0; i < count; ++i) {
        IUnknown* plugIn = nullptr;
        if (NK_FAILED(h.pfnFxGetAt(strip, i, &plugIn)) || !plugIn)
            continue;
        auto* state = new (std::nothrow) tFXAUTOMATION;
        // A plug-in without parameter information has nothing to automate: no state.
        if (state && NK_SUCCEEDED(FxAutomation_BuildParams(state, i, plugIn, BusTrackRow_GetEnvelopeSet(row, 0))) &&
            NkList_InsertList(list, -1, &state, 1) >= 0)
            state = nullptr;
        delete state;
        plugIn->Release();
    }
    return NK_S_OK;
}

tFXAUTOMATION* FxAutomation_FindBusState(tMIXERSTRIP* strip, int32_t effectIndex, int32_t graph)
{
    tNKLIST* list = CBusTrackRow_GetFxAutomationList(BusTrackRow_Get(strip), graph);
    for (int32_t i = 0; list && i < list->nCount; ++i)
        if (States(list)[i]->nEffectIndex == effectIndex)
            return States(list)[i];
    return nullptr;
}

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
    NKRESULT hr = FxAutomation_BuildParams(state, index, e->pPlugIn, &track->envelopes);
    if (NK_FAILED(hr)) {
        delete state;
        return hr;
    }
    state->clsid = e->clsid;
    e->apAutomation[0] = state;
    return NK_S_OK;
}

void FxAutomation_Disconnect(tFXCHAINENTRY* e)
{
    if (!e)
        return;
    delete static_cast<tFXAUTOMATION*>(e->apAutomation[0]);
    e->apAutomation[0] = nullptr;
}

tFXAUTOMATION* FxAutomation_FindTrackState(tTRACK* track, int32_t index)
{
    tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    return e ? static_cast<tFXAUTOMATION*>(e->apAutomation[0]) : nullptr;
}
