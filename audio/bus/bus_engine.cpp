/*
 * Brings the kernel's mixer in line with a project's audio block and wires the model's strip and
 * routing calls to that mixer. BusEngine_RebuildRouting does the bulk: a change mask picks the
 * steps, early steps may add bits for later ones, and out-of-range ports are repaired in the block
 * itself. The hooks that change routing serve single changes, act only for the current project and
 * suspend the transport while they work. The lambdas of StripHooks forward a model strip's setters
 * and getters to its engine strip. Small scope objects release mixer and strip references on early
 * returns.
 */
#include "audio/bus/bus_engine.h"

#include <string.h>

#include "audio/audio_hooks.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/model_hooks.h"
#include "model/strip_data.h"
#include "model/track.h"
#include "nklist.h"
#include "nkplugin.h"

namespace {

// False until the first rebuild and again after BusEngine_ForgetPushed; while false, a rebuild
// widens its mask to a full push.
bool g_Pushed;

// The channel-pair speaker masks by master pair.
constexpr uint32_t kPairMasks[7] = {0x3, 0xC, 0x30, 0xC0, 0x600, 0x5000, 0x28000};
// Driver models that give a 5.1 master its own three ports.
constexpr int32_t kSurroundDrivers[2] = {11, 12};
// The level masks a reset sets: both fader sections of every master pair and channel.
constexpr uint32_t kResetMasterMasks[8] = {0x40000003, 0x40000030, 0x40000004, 0x40000008,
                                           0x80000003, 0x80000030, 0x80000004, 0x80000008};
constexpr uint32_t kBusLevelMask = 0x80000003;

// One strip looked up by kind and zero-based index and held for a scope. A failed lookup leaves it
// empty, so test it before using the arrow, which does not check.
class CStripRef {
public:
    CStripRef(INKMixer* mixer, int32_t kind, int32_t index)
    {
        if (FAILED(mixer->FindStrip(&m_strip, kind, index)))
            m_strip = nullptr;
    }
    explicit CStripRef(INKMixerStrip* s) : m_strip(s) {}
    ~CStripRef()
    {
        if (m_strip)
            m_strip->Release();
    }
    CStripRef(const CStripRef&) = delete;
    CStripRef& operator=(const CStripRef&) = delete;
    INKMixerStrip* operator->() const { return m_strip; }
    explicit operator bool() const { return m_strip != nullptr; }

private:
    INKMixerStrip* m_strip = nullptr;
};

// The transport stays off the strips while they change.
class CSuspend {
public:
    CSuspend()
    {
        if (SUCCEEDED(Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&m_t))) && m_t)
            m_t->Suspend();
    }
    ~CSuspend()
    {
        if (m_t) {
            m_t->Resume();
            m_t->Release();
        }
    }
    CSuspend(const CSuspend&) = delete;
    CSuspend& operator=(const CSuspend&) = delete;

private:
    INKTransport* m_t = nullptr;
};

// The initialiser is positional and must follow tNKPAN's field order. A speaker mask preference of
// 0 gives 55 instead.
tNKPAN DefaultBusPan()
{
    const tPREFS& p = g_Prefs;
    return tNKPAN{p.surroundPanX, p.surroundPanY, 1.0, 0.0, p.surroundCenter,
                  static_cast<double>(p.surroundSpeakerMask ? p.surroundSpeakerMask : 55)};
}

void SetDefaultPan(INKMixerStrip* s)
{
    tNKPAN pan = DefaultBusPan();
    s->SetPan(&pan, g_Prefs.defaultTrackPanType);
}

// Channel pairs of the master, rounded up and held to 1..7 so that the result can bound an index
// into kPairMasks: 6 channels give 3, 1 gives 1, 0 still gives 1 and 16 gives 7.
int32_t Pairs(const tAUDIOPROPS& a)
{
    int32_t n = static_cast<int32_t>((a.dwMasterChannels + 1) / 2);
    return n < 1 ? 1 : n > 7 ? 7 : n;
}

// Audio tracks whose output bus is gone go to the master; their sends to gone buses are dropped.
void DropRemovedBuses(tPROJECT* p, int32_t buses)
{
    if (!p->pTracks)
        return;
    auto** items = static_cast<tTRACK**>(p->pTracks->pItems);
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = items[i];
        if (t->nType != TRACKTYPE_AUDIO)
            continue;
        tAUDIOTRACKBLOCK& a = t->block.audio;
        // Output buses count from 1, with 0 for the master, while the sends are indexed from 0.
        // With 2 buses left, a track on bus 3 goes to 0 and the sends from aBusSends[2] on are
        // silenced.
        if (a.nOutputBus > buses)
            a.nOutputBus = 0;
        for (int32_t b = buses; b < TRACK_BUS_SENDS; ++b)
            a.aBusSends[b].fLevel = 0.0f;
    }
}

// Routes each channel pair of the master to an output port. Entries at or past the port count
// first take the preference's default; that default may not exist on this device either, so the
// second loop checks the pairs in use again and falls back to port 0. With 2 ports and an entry of
// 5, a default of 1 gives 1 and a default of 4 gives 0.
HRESULT SetMasterOutputs(INKMixer* mixer, tAUDIOPROPS& a, int32_t ports)
{
    CStripRef master(mixer, NKSTRIP_MASTER, 0);
    if (!master)
        return E_UNEXPECTED;
    const int32_t defaults[3] = {g_Prefs.defaultMasterPort, g_Prefs.defaultCenterPort, g_Prefs.defaultRearPort};
    for (int32_t i = 0; i < 3; ++i)
        if (a.aMasterOutputs[i] >= ports)
            a.aMasterOutputs[i] = defaults[i];
    for (int32_t pair = 0; pair < Pairs(a); ++pair) {
        // A reference, so the corrected port stays in the project's block. Pairs beyond the array
        // share entry 0.
        int32_t& port = a.aMasterOutputs[pair < AUDIOPROPS_MASTER_OUTPUTS ? pair : 0];
        if (port >= ports || port < 0)
            port = 0;
        HRESULT hr = master->SetOutput(port, kPairMasks[pair]);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// A port the device lacks becomes the preferred master port, or 0 when that is missing too: with 2
// ports and a stored 3, a preference of 1 gives 1 and a preference of 2 gives 0. The choice is
// kept in the block.
HRESULT SetPreviewOutput(INKMixer* mixer, tAUDIOPROPS& a, int32_t ports)
{
    if (a.nPreviewOutput >= ports || a.nPreviewOutput < 0)
        a.nPreviewOutput = g_Prefs.defaultMasterPort < ports ? g_Prefs.defaultMasterPort : 0;
    CStripRef preview(mixer, NKSTRIP_PREVIEW, 0);
    return preview ? preview->SetOutput(a.nPreviewOutput, 3) : E_UNEXPECTED;
}

// Expects the bus strips to match nBusCount already; a missing one stops the step with
// E_UNEXPECTED. Only targets at or above the port count are changed, so negative ones reach
// SetOutput as they are.
HRESULT SetBusOutputs(INKMixer* mixer, tAUDIOPROPS& a, int32_t ports)
{
    for (int32_t i = 0; i < a.nBusCount; ++i) {
        int32_t& v = a.aBusRouting[i];
        if (v >= ports)
            v = NKROUTE_MASTER;
        CStripRef bus(mixer, NKSTRIP_BUS, i);
        if (!bus)
            return E_UNEXPECTED;
        HRESULT hr = bus->SetOutput(v, 3);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Assignable effects: as many strips as the block counts, each to its target.
HRESULT SyncEffects(INKMixer* mixer, tAUDIOPROPS& a)
{
    int32_t n = mixer->GetStripCount(NKSTRIP_ASSIGNFX);
    if (a.nFxCount == 0 && n > 0)
        return mixer->DeleteStrips(NKSTRIP_ASSIGNFX);
    // Surplus strips go from the end, so the indexes of those still to be removed do not shift: 5
    // strips and a count of 3 remove index 4, then 3.
    for (; n > a.nFxCount; --n) {
        CStripRef fx(mixer, NKSTRIP_ASSIGNFX, n - 1);
        if (fx)
            fx->Remove();
    }
    for (; n < a.nFxCount; ++n) {
        INKMixerStrip* s = nullptr;
        HRESULT hr = mixer->AddAssignableFx(a.aFxRouting[n], &s);
        if (FAILED(hr))
            return hr;
        if (!s)
            break;
        s->Release();
    }
    for (int32_t i = 0; i < a.nFxCount; ++i) {
        CStripRef fx(mixer, NKSTRIP_ASSIGNFX, i);
        if (fx)
            fx->SetOutput(a.aFxRouting[i], 3);
    }
    return S_OK;
}

// Makes the mixer's bus strips match nBusCount. Growing adds strips with the default pan;
// shrinking removes them from the end and then takes the audio tracks off the lost buses. Equal
// counts change nothing.
HRESULT SyncBuses(INKMixer* mixer, tPROJECT* p)
{
    tAUDIOPROPS& a = p->audio;
    int32_t n = mixer->GetStripCount(NKSTRIP_BUS);
    if (n < a.nBusCount) {
        for (int32_t i = n; i < a.nBusCount; ++i) {
            // A new bus starts at the master, whatever the block held for it, so that the block
            // and the strip agree.
            a.aBusRouting[i] = NKROUTE_MASTER;
            INKMixerStrip* s = nullptr;
            HRESULT hr = mixer->AddBus(NKROUTE_MASTER, &s);
            if (FAILED(hr))
                return hr;
            if (!s)
                break;
            SetDefaultPan(s);
            s->Release();
        }
    } else if (n > a.nBusCount) {
        if (a.nBusCount == 0) {
            HRESULT hr = mixer->DeleteStrips(NKSTRIP_BUS);
            if (FAILED(hr))
                return hr;
        } else {
            for (int32_t i = n - 1; i >= a.nBusCount; --i) {
                CStripRef bus(mixer, NKSTRIP_BUS, i);
                if (bus)
                    bus->Remove();
            }
        }
        DropRemovedBuses(p, a.nBusCount);
    }
    return S_OK;
}

// A new project's mixer: no effects, unity levels, default pans, no labels.
void ResetLevels(INKMixer* mixer)
{
    if (mixer->GetStripCount(NKSTRIP_ASSIGNFX) > 0)
        mixer->DeleteStrips(NKSTRIP_ASSIGNFX);
    if (CStripRef master(mixer, NKSTRIP_MASTER, 0); master) {
        master->RemoveAllFx();
        for (uint32_t m : kResetMasterMasks)
            master->SetLevel(1.0, m);
        master->SetLevel(1.0, 0xFF);
        master->SetLabel(nullptr);
    }
    if (CStripRef preview(mixer, NKSTRIP_PREVIEW, 0); preview) {
        float level = g_Prefs.defaultPreviewLevel;
        // A negative preference gives unity gain, while 0 is kept as a level. The metronome gets
        // the same gain as the preview.
        preview->SetLevel(level >= 0 ? level : 1.0, 3);
        Mixer_SetMetronomeGain(level >= 0 ? level : 1.0);
    }
    for (int32_t i = 0;; ++i) {
        CStripRef bus(mixer, NKSTRIP_BUS, i);
        if (!bus)
            break;
        bus->RemoveAllFx();
        bus->SetLevel(1.0, kBusLevelMask);
        SetDefaultPan(bus.operator->());
        bus->SetLabel(nullptr);
    }
}

// Tells whether the mixer has a device open, kind 0 meaning none; it opens nothing itself.
bool OpenDevice(INKMixer* mixer)
{
    return mixer->GetDeviceKind() != 0;
}

// ---- the hooks the model calls ----------------------------------------------------------------

// Only the current project is in the engine; another one's block changes alone and is routed when
// it becomes current.
bool InEngine(tPROJECT* p)
{
    return p && p == g_CurrentProject;
}

// The rebuild answers 1 on success; the model gets NK_S_OK for it, and failure codes pass through.
NKRESULT HookRebuild(tPROJECT* p, uint32_t mask)
{
    if (!InEngine(p))
        return NK_S_OK;
    CSuspend suspension;
    NKRESULT hr = BusEngine_RebuildRouting(p, mask);
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

NKRESULT HookAddStrip(tPROJECT* p, int32_t kind, int32_t routing)
{
    if (!InEngine(p))
        return NK_S_OK;
    CMixerRef mixer;
    if (FAILED(mixer.hr()))
        return mixer.hr();
    CSuspend suspension;
    INKMixerStrip* s = nullptr;
    HRESULT hr = kind == STRIPKIND_BUS ? mixer->AddBus(routing, &s) : mixer->AddAssignableFx(routing, &s);
    if (FAILED(hr))
        return hr;
    if (!s)
        return NK_S_FALSE;
    if (kind == STRIPKIND_BUS)
        SetDefaultPan(s);
    s->Release();
    return NK_S_OK;
}

NKRESULT HookRemoveStrip(tPROJECT* p, int32_t kind, int32_t index)
{
    if (!InEngine(p))
        return NK_S_OK;
    CMixerRef mixer;
    if (FAILED(mixer.hr()))
        return mixer.hr();
    CSuspend suspension;
    // The model counts buses from 1 and the mixer from 0, so bus 1 is strip 0; other indexes pass
    // unchanged. The kind is passed on unconverted, so the STRIPKIND_ and NKSTRIP_ values must
    // agree.
    CStripRef s(mixer.get(), kind, kind == STRIPKIND_BUS ? index - 1 : index);
    return s ? s->Remove() : NK_E_UNEXPECTED;
}

NKRESULT HookSetOutput(tPROJECT* p, int32_t kind, int32_t index, int32_t routing, uint32_t mask)
{
    if (!InEngine(p))
        return NK_S_OK;
    CMixerRef mixer;
    if (FAILED(mixer.hr()))
        return mixer.hr();
    // The master and the preview are single strips, so their index is ignored and 0 is used; bus 3
    // becomes strip 2, while effect 3 stays 3.
    int32_t at = kind == STRIPKIND_BUS ? index - 1 : kind == STRIPKIND_MASTER || kind == STRIPKIND_PREVIEW ? 0 : index;
    CStripRef s(mixer.get(), kind, at);
    if (!s)
        return NK_E_UNEXPECTED;
    CSuspend suspension;
    return s->SetOutput(routing, mask);
}

bool HookIsRecording()
{
    return ModelHook_TransportIsRecording();
}

INKMixerStrip* Engine(tMIXERSTRIP* s)
{
    return s ? s->pEngine : nullptr;
}

// Runs f on the engine strip behind a model strip. A null strip, or one with no engine strip,
// answers NK_E_UNEXPECTED and f is not called, so output arguments that only f writes stay
// untouched.
template <class F> NKRESULT OnStrip(tMIXERSTRIP* s, F&& f)
{
    INKMixerStrip* e = Engine(s);
    return e ? f(e) : NK_E_UNEXPECTED;
}

// A plug-in's preset interface, counted; null when it has none.
INkPlugInPresets* PresetsOf(IUnknown* plugIn)
{
    INkPlugInPresets* presets = nullptr;
    if (!plugIn || FAILED(plugIn->QueryInterface(IID_INkPlugInPresets, reinterpret_cast<void**>(&presets))))
        return nullptr;
    return presets;
}

// Builds the table the model's strip code calls. Its entries take lambdas as function pointers, so
// the outer lambdas must not capture; only the inner ones, which OnStrip runs at once, refer to
// the arguments.
tMIXERHOOKS StripHooks()
{
    tMIXERHOOKS h = {};
    h.pfnSetLevel = [](tMIXERSTRIP* s, double level, uint32_t mask) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->SetLevel(level, mask); });
    };
    h.pfnSetInputLevel = [](tMIXERSTRIP* s, double level, uint32_t mask) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->SetInputLevel(level, mask); });
    };
    h.pfnGetPan = [](tMIXERSTRIP* s, tSTRIPPAN* pan) {
        return OnStrip(s, [&](INKMixerStrip* e) {
            tNKPAN k = {};
            // The pan is copied out even when GetPan fails; what the engine left unset reads as
            // zero, and the returned code tells the caller.
            HRESULT hr = e->GetPan(&k);
            *pan = tSTRIPPAN{k.x, k.y, k.depth, k.fourth, k.center, k.speakerMask};
            return hr;
        });
    };
    h.pfnSetPan = [](tMIXERSTRIP* s, const tSTRIPPAN* pan, int32_t type) {
        return OnStrip(s, [&](INKMixerStrip* e) {
            tNKPAN k = {pan->x, pan->y, pan->depth, pan->fourth, pan->center, pan->speakerMask};
            return e->SetPan(&k, type);
        });
    };
    h.pfnGetPanType = [](tMIXERSTRIP* s) { return Engine(s) ? Engine(s)->GetPanType() : 0; };
    h.pfnSetSolo = [](tMIXERSTRIP* s, int on) { return OnStrip(s, [&](INKMixerStrip* e) { return e->SetSolo(on); }); };
    h.pfnSetMute = [](tMIXERSTRIP* s, int on) { return OnStrip(s, [&](INKMixerStrip* e) { return e->SetMute(on); }); };
    // The 5.1 master's changes reach control surfaces as changes of its channel pairs too.
    h.pfnExtCtlControlChange = [](tMIXERSTRIP* s, uint32_t channels, uint32_t mask, uint32_t sub) {
        AudioHook_ExtCtlControlChange(s, channels, mask, sub);
    };
    h.pfnSetPostFaderFx = [](tMIXERSTRIP* s, int post) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->SetFxPostFader(post, -1); });
    };
    h.pfnGetPreFaderFx = [](tMIXERSTRIP* s) { return Engine(s) ? static_cast<int>(Engine(s)->GetPreFaderFx(-1)) : 0; };
    h.pfnHasFxGraph = [](tMIXERSTRIP* s) { return Engine(s) && Engine(s)->HasFxGraph() == S_OK; };
    h.pfnGetFxCount = [](tMIXERSTRIP* s, int32_t* count) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->GetFxCount(count); });
    };
    h.pfnFxInsert = [](tMIXERSTRIP* s, const GUID& clsid, int32_t position, IUnknown** plugIn) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->InsertFx(&clsid, position, plugIn); });
    };
    h.pfnFxRemove = [](tMIXERSTRIP* s, IUnknown* plugIn) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->RemoveFx(plugIn); });
    };
    h.pfnFxRemoveAll = [](tMIXERSTRIP* s) { return OnStrip(s, [&](INKMixerStrip* e) { return e->RemoveAllFx(); }); };
    h.pfnFxMove = [](tMIXERSTRIP* s, IUnknown* plugIn, int32_t offset) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->MoveFx(plugIn, offset); });
    };
    h.pfnFxGetAt = [](tMIXERSTRIP* s, int32_t position, IUnknown** plugIn) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->GetFxAt(position, plugIn); });
    };
    h.pfnFxIsEnabled = [](tMIXERSTRIP* s, IUnknown* plugIn) {
        // Only S_OK counts as enabled; S_FALSE is a success code too, so a SUCCEEDED test would
        // not do.
        return plugIn && Engine(s) && Engine(s)->IsFxEnabled(plugIn) == S_OK;
    };
    h.pfnFxSetEnabled = [](tMIXERSTRIP* s, IUnknown* plugIn, int enabled) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->SetFxEnabled(plugIn, enabled); });
    };
    h.pfnFxSetList = [](tMIXERSTRIP* s, IUnknown* const* plugIns, int32_t count, const int32_t* enabled) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->SetFxList(plugIns, count, enabled); });
    };
    // Presets through the plug-in's own preset interface; a plug-in without one has none.
    h.pfnFxGetPresetCount = [](IUnknown* plugIn, int32_t* count) -> NKRESULT {
        *count = 0;
        // A plug-in with no preset interface is an ordinary case: the count stays 0 and the call
        // succeeds.
        INkPlugInPresets* presets = PresetsOf(plugIn);
        if (!presets)
            return NK_S_OK;
        DWORD n = 0;
        HRESULT hr = presets->GetPresetCount(&n);
        presets->Release();
        *count = SUCCEEDED(hr) ? static_cast<int32_t>(n) : 0;
        return FAILED(hr) ? hr : NK_S_OK;
    };
    h.pfnFxSelectPreset = [](IUnknown* plugIn, int32_t index) -> NKRESULT {
        INkPlugInPresets* presets = PresetsOf(plugIn);
        if (!presets)
            return NK_E_NOTIMPL;
        HRESULT hr = presets->SelectPreset(static_cast<DWORD>(index));
        presets->Release();
        return FAILED(hr) ? hr : NK_S_OK;
    };
    h.pfnFxGetPreset = [](IUnknown* plugIn, int32_t* index) -> NKRESULT {
        *index = -1;
        INkPlugInPresets* presets = PresetsOf(plugIn);
        if (!presets)
            return NK_S_FALSE;
        DWORD current = 0;
        HRESULT hr = presets->GetCurrentPreset(&current);
        presets->Release();
        // The index stays -1 unless the answer is exactly S_OK; failures are reported as
        // NK_S_FALSE, not as errors.
        if (hr == S_OK)
            *index = static_cast<int32_t>(current);
        return hr == S_OK ? NK_S_OK : NK_S_FALSE;
    };
    // No reference is kept between this hook and pfnTransportResume: each looks the transport up
    // anew, so callers must pair the two calls themselves.
    h.pfnTransportSuspend = [] {
        INKTransport* t = nullptr;
        if (SUCCEEDED(Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&t))) && t) {
            t->Suspend();
            t->Release();
        }
    };
    h.pfnTransportResume = [](int) {
        INKTransport* t = nullptr;
        if (SUCCEEDED(Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&t))) && t) {
            t->Resume();
            t->Release();
        }
    };
    h.pfnFindStrip = [](tPROJECT* p, int32_t kind, int32_t index) -> tMIXERSTRIP* {
        return kind == STRIPKIND_PREVIEW ? BusModel_GetPreviewStrip(p) : BusModel_FindStrip(p, kind, index);
    };
    h.pfnGetLevel = [](tMIXERSTRIP* s, double* level) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->GetLevel(1, level); });
    };
    h.pfnGetChannelLevel = [](tMIXERSTRIP* s, uint32_t mask, double* level) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->GetLevel(mask, level); });
    };
    h.pfnGetInputLevel = [](tMIXERSTRIP* s, double* level) {
        return OnStrip(s, [&](INKMixerStrip* e) { return e->GetInputLevel(1, level); });
    };
    return h;
}

} // namespace

NKRESULT BusEngine_CloseMixer(INKMixer* mixer)
{
    if (!mixer)
        return NK_E_INVALIDARG;
    if (!OpenDevice(mixer))
        return NK_S_FALSE;
    if (BusModel_TransportRuns())
        return NK_S_OK;
    return mixer->CloseDevice();
}

// Opens with the project's rate, or 44100 without a project or a rate, and then pushes the mixer
// preferences; a mixer that is already open gets neither.
NKRESULT BusEngine_OpenMixer(tPROJECT* p, INKMixer* mixer)
{
    if (!mixer)
        return NK_E_INVALIDARG;
    if (OpenDevice(mixer))
        return NK_S_OK;
    // The device opens with its own channel count: a port for each pair (and a 5.1 group).
    const int32_t kind = AudioHook_DeviceKind();
    const int32_t channels = NkDevice_GetChannelCount(kind);
    tNKDEVICESETTINGS s = {kind, p && p->audio.dwSampleRate ? p->audio.dwSampleRate : 44100u,
                           static_cast<uint16_t>(channels >= 1 && channels <= 8 ? channels : 2), 1024, nullptr};
    // A 5.1 master on one of the surround driver models is opened with at least six channels: a
    // count of 2 is raised to 6, while 8 stays 8.
    if (p && p->audio.nMasterMode == 2)
        for (int32_t d : kSurroundDrivers)
            if (p->audio.nDriverModel == d && s.nChannels < 6)
                s.nChannels = 6;
    const HRESULT hr = mixer->OpenDevice(&s);
    return FAILED(hr) ? hr : AudioHook_ApplyMixerPrefs(mixer);
}

uint32_t BusEngine_DiffAudioSettings(tPROJECT* p, const tAUDIOPROPS* props)
{
    return BusModel_DiffAudioSettings(p, props);
}

int BusEngine_RoutingDiffers(tPROJECT* p, const tAUDIOPROPS* b)
{
    if (!p || !b)
        return 0;
    const uint32_t routing = BUSCHG_MASTERMODE | BUSCHG_DRIVER | BUSCHG_MIDI | BUSCHG_BUSCOUNT | BUSCHG_FXCOUNT |
                             BUSCHG_FORMAT | BUSCHG_PREVIEW | BUSCHG_MASTEROUT | BUSCHG_BUSROUTING;
    return (BusModel_DiffAudioSettings(p, b) & routing) ? 1 : 0;
}

NKRESULT BusEngine_PushMixerPrefs(INKMixer* mixer)
{
    return AudioHook_ApplyMixerPrefs(mixer);
}

// The MIDI sync engine's ports and callbacks; without an engine there is nothing to do.
NKRESULT BusEngine_DetachMidi()
{
    return AudioHook_MidiSync(AUDIOMIDI_DETACH);
}

NKRESULT BusEngine_ApplyMidiPortEnables(tPROJECT*, uint32_t)
{
    return AudioHook_MidiSync(AUDIOMIDI_APPLYENABLES);
}

void BusEngine_ForgetPushed()
{
    g_Pushed = false;
}

// The steps run in a fixed order because they build on each other: the master mode is set before
// the port count is read, strips exist before their outputs are set, the reset comes before
// effects and saved strips, and the model's strips are loaded once the mixer is complete. A step
// may add bits only for steps below it. The first failing step returns at once, with the earlier
// ones already in the engine and no notice sent.
NKRESULT BusEngine_RebuildRouting(tPROJECT* p, uint32_t mask)
{
    if (!p)
        return NK_E_INVALIDARG;
    CMixerRef mixer;
    if (FAILED(mixer.hr()))
        return mixer.hr();
    // A reference: corrected ports and default targets land in the project itself.
    tAUDIOPROPS& a = p->audio;
    bool noticed = false;
    bool refresh = false;   // control surfaces show the strips anew
    if (!g_Pushed) {
        // The first rebuild pushes everything: the strips follow the block's counts.
        mask |= BUSCHG_BUSCOUNT | BUSCHG_FXCOUNT | 0xF10u | BUSCHG_PREFS;
        g_Pushed = true;
        refresh = true;
    }
    if (mask & (BUSCHG_DRIVER | BUSCHG_FORMAT | BUSCHG_RESET))
        refresh = true;
    if (mask & (BUSCHG_PREFS | BUSCHG_PREFS2)) {
        HRESULT hr = BusEngine_PushMixerPrefs(mixer.get());
        if (FAILED(hr))
            return hr;
    }
    // Mode 2 is the 5.1 master with 6 channels, any other value is stereo with 2. The added bit
    // routes the master's outputs anew.
    if (mask & (BUSCHG_MASTERMODE | BUSCHG_CHANNELS)) {
        HRESULT hr = mixer->SetMasterMode(a.nMasterMode == 2 ? NKMIXER_51 : NKMIXER_STEREO,
                                          a.nMasterMode == 2 ? 6u : 2u);
        if (FAILED(hr))
            return hr;
        noticed = true;
        mask |= BUSCHG_MASTEROUT;
    }
    int32_t ports = mixer->GetStripCount(NKSTRIP_OUTPUTPORT);
    if (mask & BUSCHG_DRIVER) {
        // The device follows the project at its next open; the outputs go back to their defaults.
        bool surround = a.nMasterMode == 2 && (a.nDriverModel == kSurroundDrivers[0] || a.nDriverModel == kSurroundDrivers[1]);
        // The three ports are 0, 1 and 2 for a 5.1 master on a surround driver, else the preferred
        // ones; SetMasterOutputs checks them against the port count.
        a.aMasterOutputs[0] = surround ? 0 : g_Prefs.defaultMasterPort;
        a.aMasterOutputs[1] = surround ? 1 : g_Prefs.defaultCenterPort;
        a.aMasterOutputs[2] = surround ? 2 : g_Prefs.defaultRearPort;
        // Buses sent to a port move to the preferred one: a target of 3 is replaced, a negative
        // target is kept.
        for (int32_t i = 0; i < a.nBusCount; ++i)
            if (a.aBusRouting[i] >= 0)
                a.aBusRouting[i] = g_Prefs.defaultMasterPort;
        a.nPreviewOutput = g_Prefs.defaultMasterPort;
        // The defaults above reach the mixer only through the steps below, so their bits are
        // added.
        mask |= BUSCHG_MASTEROUT | BUSCHG_BUSROUTING | BUSCHG_PREVIEW | BUSCHG_FORMAT;
        noticed = true;
    }
    // Before the bus outputs, which fail with E_UNEXPECTED on a bus that has no strip yet.
    if (mask & BUSCHG_BUSCOUNT) {
        HRESULT hr = SyncBuses(mixer.get(), p);
        if (FAILED(hr))
            return hr;
        noticed = true;
    }
    if (mask & BUSCHG_MASTEROUT) {
        HRESULT hr = SetMasterOutputs(mixer.get(), a, ports);
        if (FAILED(hr))
            return hr;
    }
    if (mask & BUSCHG_BUSROUTING) {
        HRESULT hr = SetBusOutputs(mixer.get(), a, ports);
        if (FAILED(hr))
            return hr;
    }
    if (mask & (BUSCHG_PREVIEW | BUSCHG_RESET)) {
        HRESULT hr = SetPreviewOutput(mixer.get(), a, ports);
        if (FAILED(hr))
            return hr;
        noticed = true;
    }
    if (mask & BUSCHG_FORMAT) {
        // The rate takes effect when the device opens next.
        mixer->SetPref(18, a.dwSampleRate);
        WAVEFORMATEX f = {};
        f.wFormatTag = static_cast<WORD>(a.nFormatTag);
        // Two channels whatever the master mode. With 24 bits at 48000 Hz a frame is 24 / 8 times
        // 2, or 6 bytes, which makes 288000 bytes a second.
        f.nChannels = 2;
        f.nSamplesPerSec = a.dwSampleRate ? a.dwSampleRate : 44100;
        f.wBitsPerSample = static_cast<WORD>(a.dwBitsPerSample);
        f.nBlockAlign = static_cast<WORD>(f.wBitsPerSample / 8 * 2);
        f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
        mixer->SetFormat(&f, 0);
        mixer->SetFormat(&f, 1);
    }
    if (mask & BUSCHG_RESET) {
        ResetLevels(mixer.get());
        noticed = true;
    }
    // Effects after the reset, which drops them: the block's count and targets stand.
    if (mask & (BUSCHG_FXCOUNT | BUSCHG_FXROUTING | BUSCHG_RESET)) {
        HRESULT hr = SyncEffects(mixer.get(), a);
        if (FAILED(hr))
            return hr;
        noticed = noticed || (mask & BUSCHG_FXCOUNT);
    }
    // Comes after the reset and the effects, so that the reset cannot overwrite what the saved
    // strips set.
    if (mask & BUSCHG_SAVEDSTRIPS) {
        HRESULT hr = BusModel_ApplySavedStrips(p);
        if (FAILED(hr))
            return hr;
        noticed = true;
    }
    // Strips may have been added, removed or reset above, so the model loads them again before
    // MIDI, listeners and control surfaces are told.
    BusModel_LoadStrips(p, STRIPLOAD_REBUILT);
    AudioHook_MidiSync(AUDIOMIDI_REATTACH);
    MixerStrip_NotifyAllData(1, 1);
    if (refresh)
        AudioHook_ExtCtlRefreshStrips();
    // Not every step sets noticed: new master or bus outputs, a format or preferences alone give
    // BUSNOTE_UNCHANGED.
    ModelHook_ExtCtlNotify(noticed ? BUSNOTE_REBUILT : BUSNOTE_UNCHANGED, 0, 0, nullptr, nullptr);
    return 1;
}

void BusEngine_InstallHooks()
{
    tBUSENGINEHOOKS h = {};
    h.pfnRebuildRouting = HookRebuild;
    h.pfnAddStrip = HookAddStrip;
    h.pfnRemoveStrip = HookRemoveStrip;
    h.pfnSetOutput = HookSetOutput;
    h.pfnIsRecording = HookIsRecording;
    BusModel_SetEngineHooks(&h);
    tMIXERHOOKS m = StripHooks();
    MixerStrip_SetHooks(&m);
}

void BusEngine_RemoveHooks()
{
    BusModel_SetEngineHooks(nullptr);
    MixerStrip_SetHooks(nullptr);
}

// A count of 0 or less clears the chain and reads neither array.
NKRESULT BusEngine_SetPreviewFx(IUnknown* const* plugIns, int32_t count, const int32_t* enabled)
{
    CMixerRef mixer;
    if (FAILED(mixer.hr()))
        return mixer.hr();
    CStripRef preview(mixer.get(), NKSTRIP_PREVIEW, 0);
    if (!preview)
        return E_UNEXPECTED;
    return count > 0 ? preview->SetFxList(plugIns, count, enabled) : preview->RemoveAllFx();
}

// Any failure on the way, be it no mixer, no strip or a refused count, reads as 0.
int32_t BusEngine_GetPreviewFxCount()
{
    CMixerRef mixer;
    if (FAILED(mixer.hr()))
        return 0;
    CStripRef preview(mixer.get(), NKSTRIP_PREVIEW, 0);
    int32_t n = 0;
    return preview && SUCCEEDED(preview->GetFxCount(&n)) ? n : 0;
}
