// Effect-parameter envelopes of a track's chain: which exist, the per-plug-in automation bypass,
// and pushing their values into the plug-ins while the transport stands.
#include "plugins/fxchain/fx_chain.h"

#include <medparam.h>

#include "include/envelope.h"
#include "include/track.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "model/track_fx.h"
#include "nkplugin.h"

namespace {

// On an effect-parameter envelope: its plug-in's automation is bypassed.
constexpr uint32_t kFxAutomationBypassed = ENVF_HIDDEN;
// Set elsewhere; such an envelope is not pushed either.
constexpr uint32_t kFxNoPush = 0x4;
const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};

// Accepts null, so the loops below can pass the result of EnvelopeSet_GetAt straight in.
bool IsFx(const tENVELOPE* e)
{
    return e && EnvelopeKind_IsPlugIn(e->nKind);
}

} // namespace

bool Automation_HasFxEnvelopes(const tENVELOPESET* set)
{
    for (int32_t i = 0, n = EnvelopeSet_GetCount(set); i < n; ++i)
        if (IsFx(EnvelopeSet_GetAt(set, i)))
            return true;
    return false;
}

bool Automation_FirstFxEnvelopeIsPlugIn(const tENVELOPESET* set, int32_t plugIn)
{
    // Kinds are tried in ascending order and the first one present decides alone. If the lowest
    // belongs to plug-in 1 and a higher one to plug-in 0, asking for plug-in 0 gives false.
    for (int32_t kind = ENVKIND_PLUGIN_FIRST; kind <= ENVKIND_PLUGIN_LAST; ++kind)
        if (const tENVELOPE* e = EnvelopeSet_Find(set, kind))
            return e->nEffectId == plugIn;
    return false;
}

int Automation_IsFxAutomationActive(const tENVELOPESET* set, int32_t plugIn, int* exists)
{
    // Cleared up front so that a result of 0 can be told apart: exists 0 means no envelope, exists
    // 1 means a bypassed one.
    if (exists)
        *exists = 0;
    for (int32_t i = 0, n = set ? EnvelopeSet_GetCount(set) : 0; i < n; ++i) {
        const tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (IsFx(e) && e->nEffectId == plugIn) {
            if (exists)
                *exists = 1;
            return (e->dwFlags & kFxAutomationBypassed) ? 0 : 1;
        }
    }
    return 0;
}

int Automation_ToggleFxAutomationBypass(tENVELOPESET* set, int32_t plugIn, tPROJECT* project)
{
    int exists = 0;
    // Read once before the loop rewrites the flags, so that mixed envelopes end up alike. With the
    // first active and the second bypassed, both become bypassed and the result is 0; the next
    // call clears both and returns 1.
    int active = Automation_IsFxAutomationActive(set, plugIn, &exists);
    if (!exists)
        return 1;
    CProjectLock lock(project, 1);
    for (int32_t i = 0, n = EnvelopeSet_GetCount(set); i < n; ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (IsFx(e) && e->nEffectId == plugIn)
            e->dwFlags = active ? e->dwFlags | kFxAutomationBypassed : e->dwFlags & ~kFxAutomationBypassed;
    }
    return active ? 0 : 1;
}

void Automation_ApplyFxEnvelopesAt(tTRACK* track, int64_t time)
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return;
    tENVELOPESET* set = &track->envelopes;
    for (int32_t i = 0, n = EnvelopeSet_GetCount(set); i < n; ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        // A skipped envelope leaves its parameter at the value the plug-in already has.
        if (!IsFx(e) || e->nEffectId < 0 || (e->dwFlags & (kFxAutomationBypassed | kFxNoPush)))
            continue;
        const tFXCHAINENTRY* fx = TrackFx_GetAt(track, e->nEffectId);
        // The effect id is the position in the track's chain. An entry's pPlugIn is preferred,
        // with pFilter used when that is null.
        IUnknown* object = fx ? (fx->pPlugIn ? static_cast<IUnknown*>(fx->pPlugIn) : fx->pFilter) : nullptr;
        IMediaParams* params = nullptr;
        // Plug-ins that do not offer IMediaParams are passed over, and the remaining envelopes are
        // still applied.
        if (!object || FAILED(object->QueryInterface(kIID_IMediaParams, reinterpret_cast<void**>(&params))) || !params)
            continue;
        params->SetParam(e->dwParamIndex, static_cast<float>(Envelope_GetValueAt(e, time, INT64_MAX)));
        params->Release();
    }
}

void Automation_RemoveAllFxEnvelopes(tTRACK* track)
{
    if (!track)
        return;
    CProjectLock lock(track->pProject, 1);
    tENVELOPESET* set = &track->envelopes;
    // Runs from the end so that a removal does not shift the entries still to be visited. Effect
    // envelopes with plug-in index -1 are kept.
    for (int32_t i = EnvelopeSet_GetCount(set) - 1; i >= 0; --i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (e && e->nEffectId != -1 && IsFx(e))
            EnvelopeSet_RemoveKind(set, nullptr, e->nKind);
    }
}
