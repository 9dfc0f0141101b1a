// A mixer strip's level, pan, solo and mute, and its effect chain: each change goes to the engine
// strip, records undo where asked, tells the strip's other records and external control.
#include "model/strip_data.h"
#include "model/bus_track_row.h"
#include "model/fx_automation.h"

#include <objidl.h>
#include <float.h>

#include <vector>

#include "include/project.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nklist.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

tMIXERHOOKS g_hooks = {};

// External control's message codes and masks of strip changes.
enum : uint32_t {
    // FXREPLACED and FXCLEARED share one value. They are told apart by the message code sent with
    // them: a replacement goes out under EXTCTL_STRIPFX, a cleared chain under EXTCTL_STRIP.
    EXTCTL_STRIP      = 4,
    EXTCTL_STRIPFX    = 5,
    EXTCTL_CONTROL    = 0x10000,
    EXTCTL_FXADDED    = 0x20000,
    EXTCTL_FXREMOVED  = 0x40000,
    EXTCTL_FXREPLACED = 0x200000,
    EXTCTL_FXCLEARED  = 0x200000,
    SUB_LEVEL         = 0x8080000,
    SUB_PAN           = 0x8100000,
    SUB_SOLO          = 0x10000,
    SUB_MUTE          = 0x8010000,
    SUB_POSTFADER     = 0x10000,
    SUB_FXCHAIN       = 2,
    SUB_FXCLEARED     = 4,
    SUB_FXMOVED       = 0x40002,
    SUB_FXPRESET      = 0x20002,
};

constexpr uint32_t kAllChannels = 0xFFFFFFFFu;

bool IsAssignableFx(const tMIXERSTRIP* s)
{
    return s && s->nKind == STRIPKIND_FX;
}

// The master of a 5.1 project reports its controls as control changes, every other strip as a
// strip notice.
void ReportControl(tPROJECT* project, tMIXERSTRIP* s, uint32_t channelMask, uint32_t subCode)
{
    // Only this path passes the channel mask on; the strip notice below has no place for it. The
    // return stands outside the hook test, so a 5.1 master without the hook reports nothing
    // instead of falling through to the strip notice.
    if (s->nKind == STRIPKIND_MASTER && BusModel_GetMasterMode(project) == 2) {
        if (g_hooks.pfnExtCtlControlChange)
            g_hooks.pfnExtCtlControlChange(s, channelMask, EXTCTL_CONTROL, subCode);
        return;
    }
    ModelHook_ExtCtlNotify(EXTCTL_STRIP, EXTCTL_CONTROL, subCode, s, nullptr);
}

// The undo step of a fader-like change (gesture), opened before the engine changes and closed after.
// A drag sends many changes: one that finds the newest step of a merging kind holding this strip
// alone leaves that step as it is, so the whole drag undoes to where it began.
class CStripGesture {
public:
    // Opens nothing without a gesture, an edit kind or a project, or for the preview strip; the
    // destructor then does nothing. It must be built before the engine call, because
    // EditTx_SaveBus has to store the levels as they were before the change.
    CStripGesture(tPROJECT* project, tMIXERSTRIP* s, int32_t editKind, int gesture) : m_project(project)
    {
        if (!gesture || !editKind || !project || s->nKind == STRIPKIND_PREVIEW)
            return;
        tUNDOBUFFER* u = Project_GetUndoManager(project);
        uint32_t* entries = nullptr;
        int32_t count = 0;
        // The change joins only if this strip is among the newest step's targets and no other
        // target is left over. A step that holds strips 1 and 2 is not joined by a drag of strip
        // 1, which gets a step of its own.
        if (u && NK_SUCCEEDED(UndoStack_GetTopRecordTargets(UndoBuffer_GetUndoStack(u), editKind, &entries, &count)))
            m_joins = KeyPairTable_Mark(count, entries, static_cast<uint32_t>(s->nIndex), static_cast<uint32_t>(s->nKind)) &&
                      !KeyPairTable_HasUnmarked(count, entries);
        // Tested apart from the call's result, so a target array handed back is freed on every
        // path.
        if (entries)
            LocalFree(entries);
        m_open = NK_SUCCEEDED(EditTx_Begin(project, editKind, nullptr));
        if (m_open)
            EditTx_SaveBus(project, s->nKind, s->nIndex, UNDOSAVE_STRIPLEVELS);
    }
    ~CStripGesture()
    {
        if (!m_open)
            return;
        // A joining change closes its transaction without marking it dirty, and the older step,
        // with the values from the start of the drag, stays the one to undo to.
        if (!m_joins)
            EditTx_MarkDirty(m_project);
        (void)EditTx_End(m_project, 0);
    }
    // A copy would close the same transaction a second time.
    CStripGesture(const CStripGesture&) = delete;
    CStripGesture& operator=(const CStripGesture&) = delete;

private:
    tPROJECT* m_project;
    bool m_open = false;
    bool m_joins = false;
};

// An effect-chain change's undo step: "Master FX Chain Change", "Bus %c FX Chain Change" or
// "Assignable FX $d FX Chain Change", with the strip's routing image.
void OpenFxChainUndo(tPROJECT* project, tMIXERSTRIP* s)
{
    (void)EditTx_Begin(project, EditTx_BusEditKind(s->nKind, s->nIndex, EDITKIND_MASTERFXCHAIN), nullptr);
    EditTx_SaveBus(project, s->nKind, s->nIndex, UNDOSAVE_STRIPROUTING);
}

void CloseStripUndo(tPROJECT* project, int abandon)
{
    if (!abandon)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, abandon);
}

// The step a change opens: kept when the change went through, else abandoned.
class CFxChainUndo {
public:
    // Without undo or without a project the object stays closed, and both End and the destructor
    // do nothing. Callers can therefore create it unconditionally.
    CFxChainUndo(tPROJECT* project, tMIXERSTRIP* s, int undo) : m_project(project)
    {
        m_open = undo && project;
        if (m_open)
            OpenFxChainUndo(project, s);
    }
    // Any return that did not reach End(0) abandons the step here. This is why the failure paths
    // of the chain functions simply return.
    ~CFxChainUndo() { End(1); }
    void End(int abandon)
    {
        if (m_open)
            CloseStripUndo(m_project, abandon);
        // Cleared so that the destructor's End(1) after a successful End(0) does not close a
        // second step, which could be one that a caller holds open.
        m_open = false;
    }
    CFxChainUndo(const CFxChainUndo&) = delete;
    CFxChainUndo& operator=(const CFxChainUndo&) = delete;

private:
    tPROJECT* m_project;
    bool m_open = false;
};

// The transport stays off the graphs while one changes; resumed once, at the latest at scope end.
class CTransportSuspension {
public:
    CTransportSuspension()
    {
        if (g_hooks.pfnTransportSuspend)
            g_hooks.pfnTransportSuspend();
    }
    ~CTransportSuspension() { Resume(); }
    // May be called early, so that the transport runs again before notices go out; the flag keeps
    // the destructor from resuming it a second time.
    void Resume()
    {
        if (m_suspended && g_hooks.pfnTransportResume)
            g_hooks.pfnTransportResume(0);
        m_suspended = false;
    }
    CTransportSuspension(const CTransportSuspension&) = delete;
    CTransportSuspension& operator=(const CTransportSuspension&) = delete;

private:
    bool m_suspended = true;
};

// A failed count reads as 0, the same as an empty graph. Callers that must tell the two apart pass
// hr; with the hook unset they get 0 and NK_S_OK.
int32_t FxCount(tMIXERSTRIP* s, NKRESULT* hr = nullptr)
{
    int32_t count = 0;
    NKRESULT r = g_hooks.pfnGetFxCount ? g_hooks.pfnGetFxCount(s, &count) : NK_S_OK;
    if (hr)
        *hr = r;
    return NK_FAILED(r) ? 0 : count;
}

bool HasGraph(tMIXERSTRIP* s)
{
    return g_hooks.pfnHasFxGraph && g_hooks.pfnHasFxGraph(s);
}

// Moves the document's own envelopes first, then those behind the hook, and binds the automation
// to the graph last, once both sets carry their new positions. A position of -1 as from means the
// plug-in came, as to that it went.
void MoveFxEnvelopes(tPROJECT* project, tMIXERSTRIP* s, int32_t from, int32_t to, int32_t count)
{
    Automation_MoveBusFxEnvelopes(s, from, to, count, project);
    if (g_hooks.pfnMoveBusFxEnvelopes)
        g_hooks.pfnMoveBusFxEnvelopes(project, s, from, to, count);
    FxAutomation_BindBusGraph(s);
}

// The out pointer is cleared first, so callers can test or release it whatever the engine
// answered. With the hook unset this is a failure, and the caller's undo step is abandoned.
NKRESULT InsertFx(tMIXERSTRIP* s, const GUID& clsid, int32_t position, IUnknown** plugIn)
{
    *plugIn = nullptr;
    return g_hooks.pfnFxInsert ? g_hooks.pfnFxInsert(s, clsid, position, plugIn) : NK_E_NOTIMPL;
}

void ReleasePlugIn(IUnknown* plugIn)
{
    if (plugIn)
        plugIn->Release();
}

// Solo and mute: no undo, and external control hears of them whatever the source.
NKRESULT SetSwitch(tPROJECT* project, tMIXERSTRIP* s, int on, int32_t source, NKRESULT (*engine)(tMIXERSTRIP*, int),
                   int32_t code, uint32_t subCode)
{
    if (!s)
        return NK_E_INVALIDARG;
    // The engine function is one of the hook entries and may be null. The strip's records and
    // external control are told all the same.
    if (engine)
        engine(s, on);
    MixerStrip_NotifyData(s, source, code);
    ReportControl(project, s, kAllChannels, subCode);
    return NK_S_OK;
}

// The end of a plug-in's insertion that went through: the transport goes on, the step is kept and,
// with a notice mask, external control and the windows hear of it; the new plug-in's count goes back.
NKRESULT FinishFxChange(tPROJECT* project, tMIXERSTRIP* s, CTransportSuspension& suspension, CFxChainUndo& tx,
                        uint32_t noticeMask, IUnknown* plugIn)
{
    // Resumed and closed here, not left to the destructors, so that whoever receives the notice
    // finds the transport going and the undo step complete.
    suspension.Resume();
    tx.End(0);
    if (noticeMask) {
        ModelHook_ExtCtlNotify(EXTCTL_STRIPFX, noticeMask, SUB_FXCHAIN, s, plugIn);
        Model_OrChanges(project, PRJCHG_BUSFX);
    }
    // Released last, because the notice above still passes the plug-in on.
    ReleasePlugIn(plugIn);
    return NK_S_OK;
}

} // namespace

void MixerStrip_SetHooks(const tMIXERHOOKS* hooks)
{
    // The table is copied, so the caller's need not outlive the call. Null puts every entry back
    // to unset.
    g_hooks = hooks ? *hooks : tMIXERHOOKS{};
}

const tMIXERHOOKS& MixerStrip_GetHooks()
{
    return g_hooks;
}

NKRESULT MixerStrip_CaptureLevels(tPROJECT* project, int32_t kind, int32_t index, tSTRIPLEVELS* levels)
{
    if (!levels)
        return NK_E_INVALIDARG;
    *levels = tSTRIPLEVELS{};
    // Kind and index are filled in before the strip is looked up, so with NK_S_FALSE the image
    // still names its strip, with all values zero.
    levels->nKind = kind;
    levels->nIndex = index;
    tMIXERSTRIP* s = g_hooks.pfnFindStrip ? g_hooks.pfnFindStrip(project, kind, index) : nullptr;
    if (!s)
        return NK_S_FALSE;
    if (g_hooks.pfnGetLevel)
        g_hooks.pfnGetLevel(s, &levels->level);
    if (g_hooks.pfnGetInputLevel)
        g_hooks.pfnGetInputLevel(s, &levels->inputLevel);
    if (g_hooks.pfnGetPan)
        g_hooks.pfnGetPan(s, &levels->pan);
    if (g_hooks.pfnGetPanType) {
        levels->bPanType = 1;
        levels->nPanType = g_hooks.pfnGetPanType(s);
    }
    if (g_hooks.pfnGetChannelLevel) {
        levels->bPerChannel = 1;
        levels->nChannels = s->nKind == STRIPKIND_MASTER && BusModel_GetMasterMode(project) == 2 ? STRIPLEVELS_CHANNELS : 2;
        // Channel c has mask 1 << c: a 5.1 master is read with masks 1 to 0x20, every other strip
        // with 1 and 2.
        for (int32_t c = 0; c < levels->nChannels; ++c)
            g_hooks.pfnGetChannelLevel(s, 1u << c, &levels->aChannelLevels[c]);
    }
    return NK_S_OK;
}

NKRESULT MixerStrip_ApplyLevels(tPROJECT* project, const tSTRIPLEVELS* levels)
{
    if (!levels)
        return NK_E_INVALIDARG;
    tMIXERSTRIP* s = g_hooks.pfnFindStrip ? g_hooks.pfnFindStrip(project, levels->nKind, levels->nIndex) : nullptr;
    if (!s)
        return NK_E_UNEXPECTED;
    if (g_hooks.pfnSetLevel && levels->bPerChannel) {
        // A count from 1 to 5 is taken as it is; anything else means all six. An image with
        // nChannels 2 writes masks 1 and 2, one with 0 writes 1 to 0x20.
        const int32_t channels = levels->nChannels > 0 && levels->nChannels < STRIPLEVELS_CHANNELS ? levels->nChannels
                                                                                                 : STRIPLEVELS_CHANNELS;
        for (int32_t c = 0; c < channels; ++c)
            g_hooks.pfnSetLevel(s, levels->aChannelLevels[c], 1u << c);
    } else if (g_hooks.pfnSetLevel) {
        g_hooks.pfnSetLevel(s, levels->level, kAllChannels);
    }
    // The input level is captured for every kind of strip but put back only on an assignable
    // effect, which is also the only kind told of it below.
    if (IsAssignableFx(s) && g_hooks.pfnSetInputLevel)
        g_hooks.pfnSetInputLevel(s, levels->inputLevel, kAllChannels);
    // Without a captured pan model the engine's present one is passed back to it, so restoring the
    // position does not switch the model.
    const int32_t panType = levels->bPanType ? levels->nPanType : g_hooks.pfnGetPanType ? g_hooks.pfnGetPanType(s) : 0;
    // Must be worked out before pfnSetPan, which gives the engine the new model; afterwards the
    // two would compare equal and the records would miss the PANMODE notice.
    const bool panTypeChanged = levels->bPanType && g_hooks.pfnGetPanType && g_hooks.pfnGetPanType(s) != panType;
    if (g_hooks.pfnSetPan)
        g_hooks.pfnSetPan(s, &levels->pan, panType);
    // Source 0 matches no record, as kind 0 cannot be attached, so all the strip's records hear of
    // the restored values.
    MixerStrip_NotifyData(s, 0, STRIPNOTE_LEVEL);
    if (IsAssignableFx(s))
        MixerStrip_NotifyData(s, 0, STRIPNOTE_INPUT);
    MixerStrip_NotifyData(s, 0, STRIPNOTE_PAN);
    if (panTypeChanged)
        MixerStrip_NotifyData(s, 0, STRIPNOTE_PANMODE);
    return NK_S_OK;
}

namespace {

// Limits for a saved chain. They are checked on load before anything is sized by a number from the
// stream.
constexpr uint32_t kMaxChainFx = 64;
constexpr uint32_t kMaxChainParams = 256;
// The top bit of a part's count word. Counts stay at 256 or below, so the bit can never be part of
// a count.
constexpr uint32_t kBypassedBit = 0x80000000u;

bool Put(IStream* s, const void* data, ULONG size)
{
    ULONG done = 0;
    return SUCCEEDED(s->Write(data, size, &done)) && done == size;
}

// A stream may report success and still deliver fewer bytes at its end, so the byte count is
// compared as well. A short read counts as a failure, and the same holds for a short write in Put.
bool Get(IStream* s, void* data, ULONG size)
{
    ULONG done = 0;
    return SUCCEEDED(s->Read(data, size, &done)) && done == size;
}

} // namespace

// Releases what the state holds, not the state itself. The stream pointers are set to null and the
// data count to 0, so a second call finds nothing left to release.
void BusModel_FreeStripState(tBUSSTRIPSTATE* state)
{
    if (!state)
        return;
    for (IStream** owned : {&state->pFxChain, &state->pGraph2, &state->pSynthState}) {
        if (*owned)
            (*owned)->Release();
        *owned = nullptr;
    }
    // The count is capped at the array's size, so a larger nData does not read past the end.
    for (int32_t i = 0; i < state->nData && i < STRIPSTATE_MAXDATA; ++i)
        if (state->apData[i])
            state->apData[i]->Release();
    state->nData = 0;
}

namespace {

// A plug-in's part of a saved chain: its class, whether it is bypassed and its parameter values.
struct tCHAINPART {
    GUID clsid = {};
    uint32_t word = 0;   // the value count, and kBypassedBit
    std::vector<float> values;
};

// What the last chain save or load gave each plug-in of the graphs, so that a save after one of
// them faulted keeps what it had (user-interface thread).
struct tKEPTPART {
    // Not counted: the pointer serves only as a key to compare with and is never called through.
    IUnknown* plugIn;
    tCHAINPART part;
};
// When the list is full the entry added first goes out, even if it was updated since: updating
// leaves an entry in its place. The 257th plug-in pushes out the first.
constexpr size_t kMaxKept = 256;
std::vector<tKEPTPART> g_kept;

void Keep(IUnknown* plugIn, const tCHAINPART& part)
{
    for (tKEPTPART& k : g_kept)
        if (k.plugIn == plugIn) {
            k.part = part;
            return;
        }
    if (g_kept.size() == kMaxKept)
        g_kept.erase(g_kept.begin());
    g_kept.push_back({plugIn, part});
}

// The pointer returned points into g_kept and holds only until the next Keep, which may move or
// erase entries; the caller copies the part at once.
const tCHAINPART* Kept(IUnknown* plugIn)
{
    for (const tKEPTPART& k : g_kept)
        if (k.plugIn == plugIn)
            return &k.part;
    return nullptr;
}

// The plug-in's part as it now stands; NK_E_EXCEPTION when it faulted (or had faulted).
NKRESULT ReadPart(tMIXERSTRIP* s, IUnknown* plugIn, tCHAINPART* part)
{
    return BusFx_CallPlugIn(s, plugIn, L"its parameters were saved", [&]() -> HRESULT {
        IPersist* persist = nullptr;
        if (FAILED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) || !persist)
            return NK_E_FAIL;
        const HRESULT hr = persist->GetClassID(&part->clsid);
        persist->Release();
        if (FAILED(hr))
            return hr;
        INkTrackPlugIn* run = nullptr;
        // A plug-in without this interface is still saved, with its class and no values.
        if (SUCCEEDED(plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run))) && run) {
            DWORD params = 0;
            run->GetParamCount(&params);
            // Capped at the number the loader accepts: a plug-in with 300 parameters is saved with
            // its first 256, where a larger count would make the loader refuse the chain.
            part->values.assign(params > kMaxChainParams ? kMaxChainParams : params, 0.0f);
            for (size_t k = 0; k < part->values.size(); ++k)
                run->GetParamValue(static_cast<DWORD>(k), &part->values[k]);
            run->Release();
        }
        return S_OK;
    });
}

} // namespace

// Writes the number of parts, then for each part the class (16 bytes), the count word (4) and 4
// bytes a value. A bypassed plug-in with 3 values takes 32 bytes and has the word 0x80000003. The
// caller owns the returned stream, which stands at its end; the loader seeks back itself.
NKRESULT BusModel_SaveFxChain(tMIXERSTRIP* s, IStream** chain)
{
    if (!chain)
        return NK_E_INVALIDARG;
    *chain = nullptr;
    if (!s || !HasGraph(s) || !g_hooks.pfnFxGetAt)
        return NK_S_FALSE;
    const uint32_t count = static_cast<uint32_t>(FxCount(s));
    std::vector<tCHAINPART> parts;
    for (uint32_t i = 0; i < count; ++i) {
        IUnknown* plugIn = nullptr;
        if (NK_FAILED(g_hooks.pfnFxGetAt(s, static_cast<int32_t>(i), &plugIn)) || !plugIn)
            return NK_E_FAIL;
        tCHAINPART part;
        // Done before the enabled state is read further down, so a plug-in that faults in this
        // very call is written as bypassed, as the engine then has it.
        const NKRESULT hr = ReadPart(s, plugIn, &part);
        if (hr == NK_E_EXCEPTION) {
            // A plug-in that faulted keeps the part it was last saved or loaded with; one that never
            // was keeps its class at least.
            if (const tCHAINPART* kept = Kept(plugIn)) {
                part = *kept;
            } else {
                // Starts afresh, as the failed read may have left a class or some of the values
                // behind. The class is then asked for alone, under a guard of its own, since this
                // plug-in has faulted before.
                part = tCHAINPART{};
                (void)NkGuard_CallForeignFn([&] {
                    IPersist* persist = nullptr;
                    if (SUCCEEDED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist) {
                        persist->GetClassID(&part.clsid);
                        persist->Release();
                    }
                    return 0;
                });
                // Foreign code that faulted can leave the floating-point state changed; this puts
                // the default back before our own code goes on.
                _fpreset();
            }
        } else if (NK_FAILED(hr)) {
            // A plain failure, unlike a fault, gives up the whole save, so no chain comes back
            // that silently lacks a plug-in.
            plugIn->Release();
            return NK_E_FAIL;
        } else {
            Keep(plugIn, part);
        }
        // The top bit of the count keeps a bypassed plug-in bypassed.
        part.word = static_cast<uint32_t>(part.values.size()) |
                    (g_hooks.pfnFxIsEnabled && !g_hooks.pfnFxIsEnabled(s, plugIn) ? kBypassedBit : 0u);
        plugIn->Release();
        // A part whose class could not be learned could not be made again on load, so it is left
        // out. It must not be counted either.
        if (part.clsid != GUID{})
            parts.push_back(std::move(part));
    }
    IStream* out = nullptr;
    // TRUE makes the stream own its memory, which goes with the last Release.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &out)) || !out)
        return NK_E_OUTOFMEMORY;
    // Counts the parts kept, not the plug-ins in the graph. With 3 plug-ins, one of them left out
    // above, this is 2; a 3 would make the loader read past the end.
    const uint32_t written = static_cast<uint32_t>(parts.size());
    bool ok = Put(out, &written, 4);
    for (const tCHAINPART& part : parts) {
        ok = ok && Put(out, &part.clsid, sizeof part.clsid) && Put(out, &part.word, 4);
        if (ok && !part.values.empty())
            ok = Put(out, part.values.data(), static_cast<ULONG>(part.values.size() * 4));
    }
    if (!ok) {
        out->Release();
        return NK_E_FAIL;
    }
    *chain = out;
    return NK_S_OK;
}

// Replaces the strip's whole chain with the saved one. NK_S_FALSE means that there was no graph to
// fill, or that at least one plug-in was left out or faulted. It opens no undo step and takes no
// project lock.
NKRESULT BusModel_LoadFxChain(tMIXERSTRIP* s, IStream* chain)
{
    if (!s || !chain)
        return NK_E_INVALIDARG;
    if (!HasGraph(s) || !g_hooks.pfnFxInsert)
        return NK_S_FALSE;
    LARGE_INTEGER zero = {};
    chain->Seek(zero, STREAM_SEEK_SET, nullptr);
    uint32_t count = 0;
    // Checked before the graph is emptied, so a stream without a usable count leaves the present
    // chain alone.
    if (!Get(chain, &count, 4) || count > kMaxChainFx)
        return NK_E_BADDATA;
    CTransportSuspension suspension;
    if (g_hooks.pfnFxRemoveAll)
        g_hooks.pfnFxRemoveAll(s);
    NKRESULT result = NK_S_OK;
    for (uint32_t i = 0; i < count; ++i) {
        tCHAINPART part;
        uint32_t params = 0;
        if (!Get(chain, &part.clsid, sizeof part.clsid) || !Get(chain, &params, 4))
            return NK_E_BADDATA;
        part.word = params;
        // The word carries two things: 0x80000003 is a bypassed plug-in with 3 values. The bit has
        // to be taken off before the count is checked, or every bypassed plug-in would fail the
        // limit.
        const bool bypassed = (params & kBypassedBit) != 0;
        params &= ~kBypassedBit;
        if (params > kMaxChainParams)
            return NK_E_BADDATA;
        part.values.resize(params);
        // The values are read before the plug-in is made, so that when it cannot be made the
        // stream already stands at the next part.
        if (params && !Get(chain, part.values.data(), params * 4))
            return NK_E_BADDATA;
        IUnknown* plugIn = nullptr;
        if (NK_FAILED(InsertFx(s, part.clsid, -1, &plugIn)) || !plugIn) {
            result = NK_S_FALSE;   // a plug-in that cannot be made is left out
            continue;
        }
        // What it was given is kept for a save after a fault, this one's too.
        Keep(plugIn, part);
        // Setting parameters runs plug-in code, so it goes through the guard. A fault ends the
        // loop for this plug-in only, and loading goes on with the next.
        const NKRESULT set = BusFx_CallPlugIn(s, plugIn, L"its parameters were loaded", [&]() -> HRESULT {
            INkTrackPlugIn* run = nullptr;
            if (SUCCEEDED(plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run))) && run) {
                for (uint32_t k = 0; k < params; ++k)
                    run->SetParamValue(k, part.values[k]);
                run->Release();
            }
            return S_OK;
        });
        if (set == NK_E_EXCEPTION)
            result = NK_S_FALSE;   // it stays, bypassed
        // Plug-ins saved as running are not touched here: enabling them would undo the bypass that
        // a fault a moment ago had set.
        if (bypassed && g_hooks.pfnFxSetEnabled)
            g_hooks.pfnFxSetEnabled(s, plugIn, 0);
        plugIn->Release();
    }
    // Bound once, after the last insertion, when the plug-ins stand at their final positions.
    FxAutomation_BindBusGraph(s);
    return result;
}

namespace {
CStripData* (*s_WindowRecords)(IStream* stream, tMIXERSTRIP* strip) = nullptr;
}

void MixerStrip_SetWindowRecordFactory(CStripData* (*make)(IStream* stream, tMIXERSTRIP* strip))
{
    s_WindowRecords = make;
}

// Reads the 4-byte kind and hands the stream, now just past it, to whoever makes that kind of
// record. The project's own rows, the hook and the window factory are tried in that order, and the
// hook wins over the factory.
NKRESULT MixerStrip_ReadData(IStream* stream, tMIXERSTRIP* s, void* owner)
{
    if (!stream || !s)
        return NK_E_INVALIDARG;
    int32_t kind = 0;
    ULONG got = 0;
    HRESULT hr = stream->Read(&kind, 4, &got);
    if (FAILED(hr))
        return hr;
    if (got != 4)
        return NK_E_BADDATA;
    // An unknown kind is no error: the read's success goes back. The stream stays just after the
    // kind, and skipping the rest is up to the caller.
    if (kind != STRIPDATA_MIXERWND && kind != STRIPDATA_BUSROW)
        return hr;
    CStripData* record = nullptr;
    NKRESULT made = NK_S_FALSE;
    if (kind == STRIPDATA_BUSROW) {
        // The bus track row is the document's own: a record it refuses leaves the strip's row as it was.
        record = CBusTrackRow_CreateFromStream(stream, s, owner);
        made = record ? NK_S_OK : NK_E_BADDATA;
    } else if (g_hooks.pfnReadRecord) {
        made = g_hooks.pfnReadRecord(kind, stream, s, owner, &record);
    } else if (s_WindowRecords) {
        // Without the Mixer window there is no one to read it: the record is dropped.
        record = s_WindowRecords(stream, s);
        made = record ? NK_S_OK : NK_S_FALSE;
    }
    // Left before attaching, because attaching destroys the strip's present record of this kind
    // even if nothing better follows.
    if (NK_FAILED(made) || !record)
        return made;
    NKRESULT attached = MixerStrip_AttachData(s, record);
    if (NK_FAILED(attached) && record->m_pStrip != s)
        record->Destroy(1);
    else if (kind == STRIPDATA_BUSROW)
        FxAutomation_BindBusGraph(s);
    return attached;
}

NKRESULT MixerStrip_SetLevel(tPROJECT* project, tMIXERSTRIP* s, double level, uint32_t mask, int32_t source,
                             int gesture)
{
    if (!s)
        return NK_E_INVALIDARG;
    // The strip's index is part of the edit kind, so level drags of different strips never look
    // for each other's step: index 2 gives the base plus 2. A strip that is neither master, bus
    // nor assignable effect keeps 0, which records no undo.
    int32_t kind = 0;
    if (MixerStrip_IsMasterOrBus(s))
        kind = EDITKIND_MASTERLEVEL + s->nIndex;
    else if (IsAssignableFx(s))
        kind = EDITKIND_FXLEVEL + s->nIndex;
    {
        // The inner block closes the undo step right after the engine call, before the records and
        // external control are told.
        CStripGesture undo(project, s, kind, gesture);
        if (g_hooks.pfnSetLevel)
            g_hooks.pfnSetLevel(s, level, mask);
    }
    MixerStrip_NotifyData(s, source, STRIPNOTE_LEVEL);
    if (source != STRIPSOURCE_NOEXTCTL)
        ReportControl(project, s, mask, SUB_LEVEL);
    return NK_S_OK;
}

NKRESULT MixerStrip_SetInputLevel(tPROJECT* project, tMIXERSTRIP* s, double level, uint32_t mask, int32_t source,
                                  int gesture)
{
    if (!s)
        return NK_E_INVALIDARG;
    {
        CStripGesture undo(project, s, EDITKIND_FXINPUTLEVEL + s->nIndex, gesture);
        if (g_hooks.pfnSetInputLevel)
            g_hooks.pfnSetInputLevel(s, level, mask);
    }
    // External control is not told of input levels. The result is that of the notice, so source
    // kind 7 gives NK_S_FALSE although the level was set.
    return MixerStrip_NotifyData(s, source, STRIPNOTE_INPUT);
}

NKRESULT MixerStrip_SetPan(tPROJECT* project, tMIXERSTRIP* s, double x, double y, double fourth, double center,
                           double speakerMask, int32_t source, int gesture)
{
    if (!s)
        return NK_E_INVALIDARG;
    {
        // The kind follows the project's master mode and carries no index. Pan drags of all strips
        // share it, and only the target test in CStripGesture keeps the drag of one strip from
        // joining the step of another.
        int32_t kind = BusModel_GetMasterMode(project) == 2 ? EDITKIND_BUSSURROUNDPAN : EDITKIND_BUSPAN;
        CStripGesture undo(project, s, kind, gesture);
        tSTRIPPAN pan = {x, y, 1.0, fourth, center, speakerMask};
        // The strip's present pan model goes along with the new position, so setting the pan does
        // not change the model.
        if (g_hooks.pfnSetPan)
            g_hooks.pfnSetPan(s, &pan, g_hooks.pfnGetPanType ? g_hooks.pfnGetPanType(s) : 0);
    }
    MixerStrip_NotifyData(s, source, STRIPNOTE_PAN);
    if (source != STRIPSOURCE_NOEXTCTL)
        ReportControl(project, s, kAllChannels, SUB_PAN);
    return NK_S_OK;
}

NKRESULT MixerStrip_SetSurroundCenter(tPROJECT* project, tMIXERSTRIP* s, double center, int32_t source, int gesture)
{
    if (!s)
        return NK_E_INVALIDARG;
    {
        CStripGesture undo(project, s, EDITKIND_BUSSURROUNDCENTER, gesture);
        tSTRIPPAN pan = {};
        // The engine takes the pan only as a whole, so the present values are read first and just
        // the centre is replaced. Writing a fresh tSTRIPPAN would move the strip's position to
        // zero. The depth is set to 1.0, as MixerStrip_SetPan does.
        if (g_hooks.pfnGetPan)
            g_hooks.pfnGetPan(s, &pan);
        pan.center = center;
        pan.depth = 1.0;
        if (g_hooks.pfnSetPan)
            g_hooks.pfnSetPan(s, &pan, g_hooks.pfnGetPanType ? g_hooks.pfnGetPanType(s) : 0);
    }
    MixerStrip_NotifyData(s, source, STRIPNOTE_PAN);
    ReportControl(project, s, kAllChannels, SUB_PAN);
    return NK_S_OK;
}

NKRESULT MixerStrip_SetSolo(tPROJECT* project, tMIXERSTRIP* s, int on, int32_t source)
{
    return SetSwitch(project, s, on, source, g_hooks.pfnSetSolo, STRIPNOTE_SOLO, SUB_SOLO);
}

NKRESULT MixerStrip_SetMute(tPROJECT* project, tMIXERSTRIP* s, int on, int32_t source)
{
    return SetSwitch(project, s, on, source, g_hooks.pfnSetMute, STRIPNOTE_MUTE, SUB_MUTE);
}

NKRESULT MixerStrip_SetFxPostFader(tPROJECT* project, tMIXERSTRIP* s, int post)
{
    if (!s)
        return NK_E_INVALIDARG;
    if (IsAssignableFx(s))
        return NK_S_FALSE;
    // The engine's answer is returned, but external control is told even when it is a failure.
    NKRESULT hr = g_hooks.pfnSetPostFaderFx ? g_hooks.pfnSetPostFaderFx(s, post) : NK_S_OK;
    ReportControl(project, s, kAllChannels, SUB_POSTFADER);
    return hr;
}

bool MixerStrip_IsFxPostFader(tMIXERSTRIP* s)
{
    // The engine is asked the opposite question, whether effects come before the fader. With that
    // hook unset a strip therefore counts as post-fader; null and assignable effects give false.
    return s && !IsAssignableFx(s) && !(g_hooks.pfnGetPreFaderFx && g_hooks.pfnGetPreFaderFx(s));
}

NKRESULT MixerStrip_TogglePostFaderFx(tPROJECT* project, tMIXERSTRIP* s)
{
    return MixerStrip_SetFxPostFader(project, s, MixerStrip_IsFxPostFader(s) ? 0 : 1);
}

void MixerStrip_ApplyGraphPreference(tNKLIST* strips, int32_t value)
{
    if (!strips || !g_hooks.pfnFxSetGraphOption)
        return;
    auto** items = static_cast<tMIXERSTRIP**>(strips->pItems);
    // The preference is passed on negated: 0 sends 1, any other value sends 0. Null entries and
    // strips with an empty graph are passed over.
    for (int32_t i = 0; i < strips->nCount; ++i)
        if (items[i] && FxCount(items[i]) > 0 && HasGraph(items[i]))
            g_hooks.pfnFxSetGraphOption(items[i], value == 0 ? 1 : 0);
}

// Failure, an unset hook and a negative index all read as 0, so the result can serve as an index
// but does not prove that preset 0 is selected.
int32_t BusFx_GetPresetIndex(IUnknown* plugIn)
{
    int32_t index = 0;
    if (!plugIn || !g_hooks.pfnFxGetPreset || NK_FAILED(g_hooks.pfnFxGetPreset(plugIn, &index)))
        return 0;
    return index < 0 ? 0 : index;
}

bool BusFx_AnyEnabled(tMIXERSTRIP* s)
{
    if (!s || !HasGraph(s) || !g_hooks.pfnFxGetAt)
        return false;
    bool any = false;
    // Has no count to go by: it ends at the first enabled plug-in or at the first position the
    // engine refuses. Each plug-in fetched is released before the next.
    for (int32_t i = 0; !any; ++i) {
        IUnknown* plugIn = nullptr;
        if (NK_FAILED(g_hooks.pfnFxGetAt(s, i, &plugIn)) || !plugIn)
            break;
        any = g_hooks.pfnFxIsEnabled && g_hooks.pfnFxIsEnabled(s, plugIn);
        plugIn->Release();
    }
    return any;
}

// Bypasses without an undo step, as the user did not ask for the change. The guard's callers have
// no project at hand, so the change word of the current one is set, if there is one.
void BusFx_MarkFaulted(tMIXERSTRIP* s, IUnknown* plugIn)
{
    if (!s || !plugIn || !g_hooks.pfnFxSetEnabled)
        return;
    (void)g_hooks.pfnFxSetEnabled(s, plugIn, 0);
    ModelHook_ExtCtlNotify(EXTCTL_STRIPFX, EXTCTL_CONTROL, SUB_FXCHAIN, s, plugIn);
    if (g_CurrentProject)
        Model_OrChanges(g_CurrentProject, PRJCHG_BUSFX);
}

int32_t BusFx_GetCount(tMIXERSTRIP* s)
{
    return s && HasGraph(s) ? FxCount(s) : 0;
}

// The caller receives a counted pointer and must release it. A negative position is refused here
// and never reaches the engine.
IUnknown* BusFx_GetAt(tMIXERSTRIP* s, int32_t position)
{
    IUnknown* plugIn = nullptr;
    if (!s || position < 0 || !g_hooks.pfnFxGetAt || NK_FAILED(g_hooks.pfnFxGetAt(s, position, &plugIn)))
        return nullptr;
    return plugIn;
}

// False also when there is no plug-in at the position, so false does not prove that one is running
// there.
bool BusFx_IsBypassed(tMIXERSTRIP* s, int32_t position)
{
    IUnknown* plugIn = BusFx_GetAt(s, position);
    if (!plugIn)
        return false;
    const bool off = g_hooks.pfnFxIsEnabled && !g_hooks.pfnFxIsEnabled(s, plugIn);
    plugIn->Release();
    return off;
}

NKRESULT BusFx_SetBypass(tPROJECT* project, tMIXERSTRIP* s, int32_t position, int bypassed, int undo)
{
    IUnknown* plugIn = BusFx_GetAt(s, position);
    if (!plugIn)
        return NK_E_INVALIDARG;
    // Compared as truth values, so any non-zero request means bypass. Tested before the undo
    // object is made: a request that changes nothing opens no step.
    if (BusFx_IsBypassed(s, position) == (bypassed != 0) || !g_hooks.pfnFxSetEnabled) {
        plugIn->Release();
        return NK_S_FALSE;
    }
    CFxChainUndo tx(project, s, undo);
    NKRESULT hr;
    {
        // The exclusive lock covers only the engine call; it is released before the step is closed
        // and the notices go out.
        CProjectLock lock(project, 1);
        hr = g_hooks.pfnFxSetEnabled(s, plugIn, bypassed ? 0 : 1);
    }
    // Turned on again: the user may have changed what made it fault.
    if (NK_SUCCEEDED(hr) && !bypassed)
        PlugInGuard_Forgive(plugIn);
    if (NK_SUCCEEDED(hr)) {
        tx.End(0);
        ModelHook_ExtCtlNotify(EXTCTL_STRIPFX, EXTCTL_CONTROL, SUB_FXCHAIN, s, plugIn);
        Model_OrChanges(project, PRJCHG_BUSFX);
    }
    plugIn->Release();
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

NKRESULT BusFx_Insert(tPROJECT* project, tMIXERSTRIP* s, const GUID& clsid, int32_t position, int undo, int notify)
{
    if (!s)
        return NK_E_INVALIDARG;
    // The order of the three objects matters. They are destroyed in reverse, so on an early return
    // the transport resumes first, then the step is abandoned, and the lock goes last.
    CProjectLock lock(project, 1);
    if (!HasGraph(s))
        return NK_S_FALSE;   // no graph: nothing to change
    CFxChainUndo tx(project, s, undo);
    CTransportSuspension suspension;
    IUnknown* plugIn = nullptr;
    NKRESULT hr = InsertFx(s, clsid, position, &plugIn);
    if (NK_FAILED(hr)) {
        ReleasePlugIn(plugIn);
        return hr;
    }
    // A full graph takes nothing: no envelope moves and no step is kept.
    if (hr == NK_S_FALSE && !plugIn)
        return NK_S_FALSE;
    // The count is taken after the insertion. Adding at the end (position -1) to a chain of 2
    // gives a count of 3, so the new plug-in stands at 2. A count of 0, as after a failed query,
    // moves no envelopes.
    if (int32_t count = FxCount(s))
        MoveFxEnvelopes(project, s, -1, position < 0 ? count - 1 : position, count);
    return FinishFxChange(project, s, suspension, tx, notify ? EXTCTL_FXADDED : 0u, plugIn);
}

NKRESULT BusFx_Replace(tPROJECT* project, tMIXERSTRIP* s, IUnknown* old, int32_t position, const GUID& clsid,
                       int undo, int notify)
{
    if (!s || !old)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    NKRESULT hr;
    // An empty chain has nothing to replace and is refused as a bad argument; a failed count gives
    // back the engine's own code.
    if (!FxCount(s, &hr))
        return NK_FAILED(hr) ? hr : NK_E_INVALIDARG;
    if (!HasGraph(s))
        return NK_S_FALSE;   // no graph: nothing to change
    CFxChainUndo tx(project, s, undo);
    CTransportSuspension suspension;
    if (g_hooks.pfnFxRemove)
        g_hooks.pfnFxRemove(s, old);   // its answer does not count
    // The replacement is two moves: the old plug-in's envelopes go out here, before the insertion,
    // and the position is opened again for the new plug-in after it. The new one therefore does
    // not inherit the old one's automation.
    MoveFxEnvelopes(project, s, position, -1, FxCount(s));
    IUnknown* plugIn = nullptr;
    hr = InsertFx(s, clsid, position, &plugIn);
    if (NK_FAILED(hr)) {
        ReleasePlugIn(plugIn);
        return hr;
    }
    MoveFxEnvelopes(project, s, -1, position, FxCount(s));
    return FinishFxChange(project, s, suspension, tx, notify ? EXTCTL_FXREPLACED : 0u, plugIn);
}

// To remove three plug-ins in one undo step, pass begin and end as 1,0 then 0,0 then 0,1. The step
// may begin before this call or outlast it, so it is opened and closed by hand and not by
// CFxChainUndo.
NKRESULT BusFx_Remove(tPROJECT* project, tMIXERSTRIP* s, IUnknown* plugIn, int32_t position, int begin, int end)
{
    if (!s || !plugIn)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    NKRESULT hr;
    // Taken before the removal, so it still includes the plug-in that goes.
    int32_t count = FxCount(s, &hr);
    if (!count)
        return NK_FAILED(hr) ? hr : NK_E_INVALIDARG;
    // A step kept open (end 0) is the caller's to close; one the caller opened (begin 0) closes here.
    if (begin && project)
        OpenFxChainUndo(project, s);
    CTransportSuspension suspension;
    hr = g_hooks.pfnFxRemove ? g_hooks.pfnFxRemove(s, plugIn) : NK_E_NOTIMPL;
    if (NK_FAILED(hr)) {
        suspension.Resume();
        // With end set, a refusal abandons the whole step, including what earlier calls put into
        // it. With end 0 the step stays open and the caller must close it.
        if (end && project)
            CloseStripUndo(project, 1);
        return hr;
    }
    MoveFxEnvelopes(project, s, position, -1, count);
    suspension.Resume();
    if (end && project)
        CloseStripUndo(project, 0);
    // The plug-in is passed on after the graph has given it up, so the caller must hold a count of
    // its own until this function returns.
    ModelHook_ExtCtlNotify(EXTCTL_STRIPFX, EXTCTL_FXREMOVED, SUB_FXCHAIN, s, plugIn);
    Model_OrChanges(project, PRJCHG_BUSFX);
    return NK_S_OK;
}

NKRESULT BusFx_RemoveAll(tPROJECT* project, tMIXERSTRIP* s, int undo)
{
    if (!s)
        return NK_E_INVALIDARG;
    NKRESULT hr;
    // Asked only for the error code. A count of 0 does not stop the call, so an empty chain still
    // has its automation cleared and its notices sent.
    FxCount(s, &hr);
    if (NK_FAILED(hr))
        return hr;
    if (!HasGraph(s))
        return NK_S_FALSE;   // no graph: nothing to change
    CFxChainUndo tx(project, s, undo);
    {
        CTransportSuspension suspension;
        // The automation goes first, while the plug-ins it refers to are still in the graph.
        BusTrackRow_ClearFxAutomation(s);
        if (g_hooks.pfnClearBusRowFxAutomation)
            g_hooks.pfnClearBusRowFxAutomation(s);
        if (g_hooks.pfnFxRemoveAll)
            g_hooks.pfnFxRemoveAll(s);   // its answer does not count
    }
    tx.End(0);
    Model_OrChanges(project, PRJCHG_BUSFX);
    ModelHook_ExtCtlNotify(EXTCTL_STRIP, EXTCTL_FXCLEARED, SUB_FXCLEARED, s, nullptr);
    return NK_S_OK;
}

NKRESULT BusFx_Move(tPROJECT* project, tMIXERSTRIP* s, IUnknown* plugIn, int32_t position, int32_t offset, int undo)
{
    if (!s || !plugIn)
        return NK_E_INVALIDARG;
    NKRESULT hr;
    int32_t count = FxCount(s, &hr);
    if (!count)
        return NK_FAILED(hr) ? hr : NK_E_INVALIDARG;
    if (!HasGraph(s))
        return NK_S_FALSE;   // no graph: nothing to change
    CFxChainUndo tx(project, s, undo);
    {
        CTransportSuspension suspension;
        // The target is the old position plus the offset: from 1 with offset 2 the envelopes go to
        // 3. Neither bound is checked here, so the caller must keep the result inside the chain.
        MoveFxEnvelopes(project, s, position, position + offset, count);
        if (g_hooks.pfnFxMove)
            g_hooks.pfnFxMove(s, plugIn, offset);   // its answer does not count
        // MoveFxEnvelopes has already bound once, but against the old order, as the engine moves
        // the plug-in only after it. This binds again to the new order.
        FxAutomation_BindBusGraph(s);
    }
    tx.End(0);
    ModelHook_ExtCtlNotify(EXTCTL_STRIPFX, EXTCTL_CONTROL, SUB_FXMOVED, s, plugIn);
    return NK_S_OK;
}

NKRESULT BusFx_SelectPreset(tPROJECT* project, tMIXERSTRIP* s, IUnknown* plugIn, int32_t index, int undo, int notify)
{
    if (!s || !plugIn)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    // Opened before the preset is checked, so the image holds the old state; every return before
    // End(0) abandons it and leaves no step behind.
    CFxChainUndo tx(project, s, undo);
    int32_t count = 0;
    NKRESULT hr = g_hooks.pfnFxGetPresetCount ? g_hooks.pfnFxGetPresetCount(plugIn, &count) : NK_S_OK;
    if (NK_FAILED(hr))
        return hr;
    // With 4 presets 0 to 3 pass. When the count hook is unset the count stays 0 and every index
    // ends here.
    if (index < 0 || index >= count)
        return NK_S_FALSE;
    hr = g_hooks.pfnFxSelectPreset ? g_hooks.pfnFxSelectPreset(plugIn, index) : NK_E_NOTIMPL;
    // Stricter than a failure test: any answer other than NK_S_OK, even a successful one, means
    // that the preset was not taken, and the step is abandoned.
    if (hr != NK_S_OK)
        return hr;
    tx.End(0);
    if (notify) {
        ModelHook_ExtCtlNotify(EXTCTL_STRIPFX, EXTCTL_CONTROL, SUB_FXPRESET, s, plugIn);
        Model_OrChanges(project, PRJCHG_BUSFX);
    }
    return NK_S_OK;
}
