/*
 * Reads and edits the project's audio routing block and keeps the engine, the undo buffer, the
 * tracks and the strip lists in step with it. Adding, deleting or rerouting a strip saves its
 * before-image, asks the engine through g_engine, and writes the block once the engine has agreed.
 * Device, master mode and undo changes go the other way: they write the block, then call Rebuild,
 * because the engine reads it from there. A bus slot holds a hardware port when it is not
 * negative, else a bus number under the BUSROUTE_TOBUS mark; effect and synth slots hold a plain
 * bus number. Number 0 is the master in both.
 */
#include "model/bus_routing.h"

#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_strip_state.h"
#include "model/bus_strips.h"
#include "model/strip_data.h"
#include "model/envelope_set.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "model/surround_envelopes.h"
#include "model/track.h"
#include "nkengine.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "resources/model_res.h"
#include "nkprintf.h"

#include <cstring>
#include <cwchar>

namespace {

// Starts with no hooks set, and the calls test a hook before using it. A missing hook counts as
// success, so the block can be edited with no engine attached.
tBUSENGINEHOOKS g_engine;

constexpr uint32_t kSendUnused = 0x4;

bool Recording()
{
    return g_engine.pfnIsRecording && g_engine.pfnIsRecording();
}

// Slot of the master output that a channel mask names; -1 for any other mask.
int32_t MasterSlotOfMask(uint32_t mask)
{
    // The two channels of a pair name its slot alone or together: 4, 8 and 12 all give slot 1. A
    // mask across two pairs, such as 5, gives -1.
    switch (mask) {
    case 1: case 2: case 3: return 0;
    case 4: case 8: case 12: return 1;
    case 16: case 32: case 48: return 2;
    default: return -1;
    }
}

int32_t BusNumberOf(int32_t routing)
{
    // Takes the mark off a bus target: 3 with BUSROUTE_TOBUS gives 3, and the master gives 0. It
    // is meant for negative routing values; a hardware port would come back as if it were a bus
    // number.
    return static_cast<int32_t>(static_cast<uint32_t>(routing) & ~BUSROUTE_TOBUS);
}

// The common tail of every engine change: the engine rebuilds from the block.
NKRESULT Rebuild(tPROJECT* p, uint32_t mask)
{
    // The project is flagged as changed when the rebuild worked or when there is no engine; after
    // a failure it is not.
    NKRESULT hr = g_engine.pfnRebuildRouting ? g_engine.pfnRebuildRouting(p, mask) : NK_S_OK;
    if (NK_SUCCEEDED(hr))
        Model_OrChanges(p, PRJCHG_ROUTING);
    return hr;
}

// The current project's lists follow the engine once one is attached (without one, and for other
// projects, the block alone changes).
void ReloadStrips(tPROJECT* p, int32_t code)
{
    if (g_engine.pfnRebuildRouting && p == g_CurrentProject)
        BusModel_LoadStrips(p, code);
}

NKRESULT RoutingChanged(tPROJECT* p, uint32_t mask, uint32_t sub)
{
    // The last step of a strip edit. It returns NK_S_OK in any case, so the callers hand its
    // result straight back.
    Model_OrChanges(p, PRJCHG_ROUTING);
    ModelHook_ExtCtlNotify(4, mask, sub, nullptr, nullptr);
    return NK_S_OK;
}

// Marks the strip being deleted and takes it out of the engine.
NKRESULT RemoveFromEngine(tPROJECT* p, int32_t kind, int32_t index)
{
    // Both marks are set before the hook is called, so they already name the strip while the
    // engine removes it. They stay set afterwards.
    p->audio.nPendingDeleteIndex = index;
    p->audio.nPendingDeleteKind = kind;
    return g_engine.pfnRemoveStrip ? g_engine.pfnRemoveStrip(p, kind, index) : NK_S_OK;
}

// Takes no lock itself; callers that write to the tracks hold the project lock around it. The list
// is read in place, so the function passed in must not add or remove tracks.
template <class F> void ForAudioTracks(tPROJECT* p, F&& f)
{
    if (!p->pTracks)
        return;
    auto** items = static_cast<tTRACK**>(p->pTracks->pItems);
    for (int32_t i = 0; i < p->pTracks->nCount; ++i)
        if (items[i]->nType == TRACKTYPE_AUDIO)
            f(items[i]);
}

// Sends, their parameter records and their envelopes move down past a deleted strip.
void DropSend(tTRACK* t, tTRACKSEND* sends, int32_t count, int32_t position, tPARAMRECORD* records,
              tPARAMRECORD* staticRecords, int32_t firstKind)
{
    // The send, its record and its static record share one index and must move together. With 4
    // slots and position 1, slots 2 and 3 move to 1 and 2, and slot 3 is then reset below.
    for (int32_t i = position; i + 1 < count; ++i) {
        sends[i] = sends[i + 1];
        records[i] = records[i + 1];
        staticRecords[i] = staticRecords[i + 1];
    }
    sends[count - 1].dwState &= ~kSendUnused;
    sends[count - 1].fLevel = 0.0f;
    records[count - 1] = tPARAMRECORD{};
    records[count - 1].passStart = -1;
    staticRecords[count - 1] = records[count - 1];
    // The deleted strip's envelope has to go before the others are renumbered, or two envelopes
    // would share a kind. Going upward keeps them apart: with position 1, kind first+2 becomes
    // first+1, and then first+3 takes the freed first+2.
    EnvelopeSet_RemoveKind(&t->envelopes, nullptr, firstKind + position);
    for (int32_t i = position + 1; i < count; ++i)
        if (tENVELOPE* e = EnvelopeSet_Find(&t->envelopes, firstKind + i))
            e->nKind = firstKind + i - 1;
    Track_MarkChanged(t->pProject, t);
}

void TracksAfterBusDeleted(tPROJECT* p, int32_t position)
{
    // The lock covers outputs, sends and envelopes of all tracks at once, so no other holder of
    // the lock sees some tracks renumbered and others not.
    CProjectLock lock(p, 1);
    ForAudioTracks(p, [&](tTRACK* t) {
        tAUDIOTRACKBLOCK& a = t->block.audio;
        // The position counts from 0, a track's output bus from 1 with 0 for the master. When bus
        // 2 goes (position 1), a track on bus 2 falls back to the master and one on bus 3 moves to
        // 2.
        if (a.nOutputBus == position + 1)
            a.nOutputBus = 0;
        else if (a.nOutputBus > position + 1)
            --a.nOutputBus;
        auto* set = t->pParamSet;
        DropSend(t, a.aBusSends, TRACK_BUS_SENDS, position, set->m_aBusSends, set->m_aBusSendsStatic,
                 ENVKIND_BUSSEND_A);
    });
}

void TracksAfterFxDeleted(tPROJECT* p, int32_t index)
{
    CProjectLock lock(p, 1);
    ForAudioTracks(p, [&](tTRACK* t) {
        auto* set = t->pParamSet;
        // Effect strips count from 0, so the index is the send's slot as it stands. No track
        // output needs care here, since outputs name buses.
        DropSend(t, t->block.audio.aFxSends, TRACK_FX_SENDS, index, set->m_aFxSends, set->m_aFxSendsStatic,
                 ENVKIND_FXSEND_FIRST);
    });
}

// True when following the routing from a bus leads back to the given bus.
bool RoutesInto(const tAUDIOPROPS& a, int32_t from, int32_t target)
{
    // Follows the chain one bus at a time until it meets the target, the master or a hardware
    // port. With bus 1 feeding bus 2, asking from 1 for target 2 gives true, so bus 2 may not feed
    // bus 1. The hop limit ends the walk in a loop that does not hold the target, and that counts
    // as true as well, so the routing is refused.
    for (int32_t hops = 0; hops <= BUSMODEL_MAX_BUSES; ++hops) {
        if (from == target)
            return true;
        if (from < 1 || from > a.nBusCount)
            return false;
        int32_t v = a.aBusRouting[from - 1];
        if (v >= 0)
            return false;
        from = BusNumberOf(v);
    }
    return true;
}

// The undo step of one strip operation (when asked for), with the strip's before-image.
class CStripUndo : public CEditStep {
public:
    // With undo 0 the step is off and Save does nothing, so the strip operations run the same code
    // with and without undo. Whoever makes one must call Done with the result on each way out.
    CStripUndo(tPROJECT* p, int undo, int32_t kind) : CEditStep(p, kind, undo != 0), m_p(p) {}
    void Save(int32_t stripKind, int32_t index, int32_t saveKind)
    {
        if (On())
            EditTx_SaveBus(m_p, stripKind, index, saveKind);
    }

private:
    tPROJECT* m_p;
};

} // namespace

void BusModel_SetEngineHooks(const tBUSENGINEHOOKS* hooks)
{
    // The table is copied, so the caller's need not outlive the call. Null takes the engine away
    // and leaves all hooks empty.
    g_engine = hooks ? *hooks : tBUSENGINEHOOKS{};
}

const tBUSENGINEHOOKS* BusModel_GetEngineHooks()
{
    // Points at the live table and is never null; a later BusModel_SetEngineHooks changes what it
    // shows.
    return &g_engine;
}

// Without a project these getters give 0, except the preview output, which gives -1.
int32_t BusModel_GetMasterMode(const tPROJECT* p) { return p ? p->audio.nMasterMode : 0; }
uint32_t BusModel_GetMasterChannels(const tPROJECT* p) { return p ? p->audio.dwMasterChannels : 0; }
int32_t BusModel_GetBusCount(const tPROJECT* p) { return p ? p->audio.nBusCount : 0; }
int BusModel_GetFxCount(tPROJECT* p) { return p ? p->audio.nFxCount : 0; }
int32_t BusModel_GetSynthCount(const tPROJECT* p) { return p ? p->audio.nSynthCount : 0; }
int32_t BusModel_GetPreviewOutput(const tPROJECT* p) { return p ? p->audio.nPreviewOutput : -1; }

int32_t BusModel_GetMasterOutput(const tPROJECT* p, int32_t channel)
{
    if (!p || channel < 0 || static_cast<uint32_t>(channel) >= p->audio.dwMasterChannels)
        return -1;
    // Two channels share one slot: channels 0 and 1 read slot 0, channels 4 and 5 slot 2. With 2
    // master channels, channel 2 is already out of range and gives -1.
    return p->audio.aMasterOutputs[channel / 2];
}

int32_t BusModel_GetMasterOutputByMask(const tPROJECT* p, uint32_t mask)
{
    int32_t slot = MasterSlotOfMask(mask);
    return p && slot >= 0 ? p->audio.aMasterOutputs[slot] : -1;
}

int32_t BusModel_GetBusOutput(const tPROJECT* p, int32_t position)
{
    if (!p || position < 0 || position >= p->audio.nBusCount)
        return -1;
    // The position counts from 0. A bus that feeds another bus or the master also gives a negative
    // value, so test for hardware with >= 0 rather than against -1.
    return p->audio.aBusRouting[position];
}

int32_t BusModel_GetFxOutput(const tPROJECT* p, int32_t n)
{
    return p && n >= 0 && n < p->audio.nFxCount ? p->audio.aFxRouting[n] : -1;
}

int32_t BusModel_GetSynthOutput(const tPROJECT* p, int32_t n)
{
    return p && n >= 0 && n < p->audio.nSynthCount ? p->audio.aSynthRouting[n] : -1;
}

int32_t BusModel_GetStripOutput(const tPROJECT* p, int32_t kind, int32_t index)
{
    switch (kind) {
    case STRIPKIND_MASTER: return BusModel_GetMasterOutput(p, 0);
    // Buses are numbered from 1 here while the getter counts from 0; effect and synth indexes pass
    // through unchanged. For the master the first pair's output is the answer.
    case STRIPKIND_BUS: return BusModel_GetBusOutput(p, index - 1);
    case STRIPKIND_FX: return BusModel_GetFxOutput(p, index);
    case STRIPKIND_SYNTH: return BusModel_GetSynthOutput(p, index);
    case STRIPKIND_PREVIEW: return BusModel_GetPreviewOutput(p);
    default: return -1;
    }
}

bool BusModel_HasHardwareOutput(const tPROJECT* p, int32_t kind, int32_t index)
{
    if (kind == STRIPKIND_MASTER || kind == STRIPKIND_PREVIEW)
        return true;
    // A bus qualifies while its slot is not negative. Effect and synth strips give false, since
    // their targets are bus numbers and 0 there is the master, not port 0.
    return kind == STRIPKIND_BUS && index >= 1 && index <= BusModel_GetBusCount(p) &&
           BusModel_GetBusOutput(p, index - 1) >= 0;
}

bool BusModel_HasSurroundPan(const tPROJECT* p, int32_t kind, int32_t index)
{
    if (!p || p->audio.nMasterMode != 2)
        return false;
    int32_t v = BusModel_GetStripOutput(p, kind, index);
    // Surround pan needs a surround master fed directly. For a bus that is the bus mark with
    // number 0, for effects and synths a plain 0. An index out of range gives -1 and so fails.
    if (kind == STRIPKIND_BUS)
        return index >= 1 && index <= p->audio.nBusCount && v < 0 && BusNumberOf(v) == 0;
    if (kind == STRIPKIND_FX || kind == STRIPKIND_SYNTH)
        return v == 0;
    return false;
}

bool BusModel_HasStereoPan(const tPROJECT* p, int32_t kind, int32_t index)
{
    if (!p)
        return false;
    int32_t v = BusModel_GetStripOutput(p, kind, index);
    int32_t target;
    if (kind == STRIPKIND_BUS) {
        if (index < 1 || index > p->audio.nBusCount || v >= 0)
            return false;
        target = BusNumberOf(v);
    } else if (kind == STRIPKIND_FX || kind == STRIPKIND_SYNTH) {
        if (v < 0)
            return false;
        target = v;
    } else {
        return false;
    }
    // Under a stereo master a strip that feeds the master or a bus has stereo pan. Under a
    // surround master this holds for strips that feed a bus: an effect strip on bus 3 pans in
    // stereo, while one on the master is left to BusModel_HasSurroundPan. The two answers are
    // never both true for a strip.
    return p->audio.nMasterMode == 1 || (p->audio.nMasterMode == 2 && target != 0);
}

int BusModel_GetStripName(const tPROJECT* p, int32_t kind, int32_t index, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    wchar_t format[64];
    int n = -1;
    switch (kind) {
    case STRIPKIND_MASTER: {
        int32_t mode = p ? p->audio.nMasterMode : 0;
        n = Model_LoadString(mode == 1 ? IDS_MODEL_MASTER : mode == 2 ? IDS_MODEL_SURROUNDMASTER : IDS_MODEL_UNKNOWNMASTER,
                             buffer, capacity);
        break;
    }
    case STRIPKIND_BUS: {
        Model_LoadString(IDS_MODEL_BUSNAME, format, 64);
        // Bus 1 is A and bus 26 is Z; from 27 the lower-case letters follow, so 27 is a.
        wchar_t letter = index <= 26 ? static_cast<wchar_t>(L'A' + index - 1) : static_cast<wchar_t>(L'a' + index - 27);
        n = NkPrintFN(buffer, capacity, format, letter);
        break;
    }
    case STRIPKIND_FX:
    case STRIPKIND_SYNTH:
        Model_LoadString(kind == STRIPKIND_FX ? IDS_MODEL_FXNAME : IDS_MODEL_SYNTHNAME, format, 64);
        // The index counts from 0 but the name from 1: effect strip 0 is shown with number 1.
        n = NkPrintFN(buffer, capacity, format, index + 1);
        break;
    case STRIPKIND_PREVIEW:
        n = Model_LoadString(IDS_MODEL_PREVIEWSTRIP, buffer, capacity);
        break;
    default:
        buffer[0] = 0;
        n = 0;
    }
    // A negative result from the formatting call reaches the caller as 0.
    return n < 0 ? 0 : n;
}

bool BusModel_CanAddBus(tPROJECT* p)
{
    return p && !Recording() && p->audio.nBusCount < BUSMODEL_MAX_BUSES;
}

bool BusModel_CanAddFx(tPROJECT* p)
{
    return p && !Recording() && p->audio.nFxCount < BUSMODEL_MAX_FX;
}

bool BusModel_CanEditRouting(tPROJECT*)
{
    // The answer hangs on the engine's state and not on the project: recording or a routing lock
    // refuses edits, and without an engine they are allowed.
    return !Recording() && !(g_engine.pfnRoutingLocked && g_engine.pfnRoutingLocked());
}

NKRESULT BusModel_CopyProps(const tPROJECT* p, tAUDIOPROPS* out)
{
    if (!p || !out)
        return NK_E_INVALIDARG;
    *out = p->audio;
    // The copy must not own the engine objects. With these pointers left in, releasing the copy
    // would release the project's own strips and ports.
    out->pStrips = nullptr;
    out->pInputPorts = nullptr;
    out->pOutputPorts = nullptr;
    out->pSavedStrips = nullptr;
    return NK_S_OK;
}

NKRESULT BusModel_GetFileFormat(const tPROJECT* p, WAVEFORMATEX* f)
{
    if (!p || !f)
        return NK_E_INVALIDARG;
    const tAUDIOPROPS& a = p->audio;
    *f = WAVEFORMATEX{};
    f->wFormatTag = static_cast<WORD>(a.nFormatTag);
    // The file format has two channels even when the master has six.
    f->nChannels = 2;
    f->nSamplesPerSec = a.dwSampleRate;
    f->wBitsPerSample = static_cast<WORD>(a.dwBitsPerSample);
    // Two channels of 16 bits give 4 bytes per frame, so 48000 frames make 192000 bytes a second;
    // with 24 bits the frame is 6 bytes.
    f->nBlockAlign = static_cast<WORD>(f->wBitsPerSample / 8 * 2);
    f->nAvgBytesPerSec = f->nBlockAlign * f->nSamplesPerSec;
    return NK_S_OK;
}

NKRESULT BusModel_GetMixFormats(const tPROJECT* p, WAVEFORMATEX* mix, WAVEFORMATEX* file)
{
    if (!p)
        return NK_E_INVALIDARG;
    // Either format may be left out with null. The mix is two channels of 32-bit float, hence 8
    // bytes per frame.
    if (mix) {
        *mix = WAVEFORMATEX{};
        mix->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        mix->nChannels = 2;
        mix->nSamplesPerSec = p->audio.dwSampleRate;
        mix->nBlockAlign = 8;
        mix->nAvgBytesPerSec = p->audio.dwSampleRate * 8;
        mix->wBitsPerSample = 32;
    }
    if (file)
        BusModel_GetFileFormat(p, file);
    return NK_S_OK;
}

NKRESULT BusModel_SetAudioDevice(tPROJECT* p, int32_t driverModel, const wchar_t* driverName, int32_t midiDriverType,
                                 uint32_t flags)
{
    if (!p)
        return NK_E_INVALIDARG;
    tAUDIOPROPS& a = p->audio;
    const wchar_t* name = driverName ? driverName : L"";
    uint32_t mask = 0;
    // Flag 0x4 forces the driver change even when model and name are the same, so that a device
    // can be opened again. A null driver name compares as an empty one.
    if (driverModel != a.nDriverModel || std::wcscmp(name, a.szDriverModelName) != 0 || (flags & 0x4))
        mask |= BUSCHG_DRIVER;
    if (midiDriverType != a.nMidiDriverType)
        mask |= BUSCHG_MIDI;
    if (flags & 0x1000)
        mask |= 0x10000;
    if (flags & (0x1 | 0x2))
        mask |= BUSCHG_RELOAD;
    if (flags & (0x2000 | 0x4000))
        mask |= 0x80000;
    // With nothing to do the block is not written and the engine is not called.
    if (!mask)
        return BUSMODEL_S_UNCHANGED;
    // Written before the rebuild, as the engine takes the new device from the block. The name is
    // cut at 259 characters and ended by hand, because wcsncpy adds no end mark when the source
    // fills the space.
    a.nDriverModel = driverModel;
    std::wcsncpy(a.szDriverModelName, name, 259);
    a.szDriverModelName[259] = 0;
    a.nMidiDriverType = midiDriverType;
    NKRESULT hr = Rebuild(p, mask);
    // The new device may list fewer input ports, so record inputs past its end are cleared.
    if (NK_SUCCEEDED(hr))
        BusModel_UpdateTracksAfterRouting(p, &a, 0);
    return hr;
}

NKRESULT BusModel_RebuildRouting(tPROJECT* p)
{
    if (!p)
        return NK_S_FALSE;
    // The MIDI ports belong to a MIDI sync engine, which this build does not have: nothing moves.
    Model_OrChanges(p, PRJCHG_ROUTING);
    return NK_S_OK;
}

NKRESULT BusModel_RebuildRoutingEx(tPROJECT* p)
{
    return p ? Rebuild(p, 0x80000) : NK_S_FALSE;
}

void BusModel_UpdateTracksAfterRouting(tPROJECT* p, const tAUDIOPROPS*, int flag)
{
    if (!p)
        return;
    // Without input ports listed the engine names none: the tracks' choices stand.
    const int32_t ports = BusModel_GetInputPortCount(p);
    if (!flag && ports == 0)
        return;
    CProjectLock lock(p, 1);
    ForAudioTracks(p, [&](tTRACK* t) {
        // With 4 ports listed, a track on input 5 is set to -1 and one on input 3 keeps its
        // choice. A non-zero flag clears all audio tracks' inputs, even when no ports are listed.
        if (flag || Track_GetRecordInput(t) >= ports)
            t->block.audio.nRecordPort = -1;
    });
}

bool BusModel_IsInputPortUnused(tPROJECT* p, int32_t port)
{
    // The default record port counts as used even when no track records from it. Without a project
    // the other ports all count as unused.
    if (port == g_Prefs.defaultRecordPort)
        return false;
    bool used = false;
    if (p)
        ForAudioTracks(p, [&](tTRACK* t) { used = used || Track_GetRecordInput(t) == port; });
    return !used;
}

NKRESULT BusModel_UpdateInputPortUse(tPROJECT* p)
{
    CProjectLock lock(p, 0);
    bool changed = false;
    for (int32_t n = 0; n < BusModel_GetInputPortCount(p); ++n) {
        INKMixerStrip* port = BusModel_GetInputPort(p, n);
        if (!port)
            continue;
        const bool unused = BusModel_IsInputPortUnused(p, port->GetId());
        // The engine's port is touched just where its state differs from what the tracks need.
        // That keeps repeated calls quiet and lets NK_S_FALSE say that nothing changed.
        if (unused != (port->IsNotInUse() == S_OK)) {
            port->SetInUse(unused ? 0 : 1);
            changed = true;
        }
    }
    return changed ? NK_S_OK : NK_S_FALSE;
}

NKRESULT BusModel_SetMasterMode(tPROJECT* p, int32_t mode, uint32_t channels)
{
    if (!p)
        return NK_E_INVALIDARG;
    tAUDIOPROPS& a = p->audio;
    uint32_t mask = 0;
    int32_t driver = a.nDriverModel;
    if (mode != a.nMasterMode) {
        mask = BUSCHG_MASTERMODE;
        // Going to surround swaps the default driver 0 for the surround one and keeps any other
        // driver. Going back undoes that swap alone: a driver other than BUSMODEL_DRIVER_SURROUND
        // stays.
        if (mode == 2) {
            if (driver == 0)
                driver = BUSMODEL_DRIVER_SURROUND;
            mask |= BUSCHG_MASTERMODE | BUSCHG_DRIVER;
        } else if (a.nMasterMode == 2 && driver == BUSMODEL_DRIVER_SURROUND) {
            driver = 0;
            mask |= BUSCHG_DRIVER;
        }
    }
    if (channels != a.dwMasterChannels)
        mask |= BUSCHG_CHANNELS;
    if (!mask)
        return BUSMODEL_S_UNCHANGED;
    a.nMasterMode = mode;
    a.dwMasterChannels = channels;
    a.nDriverModel = driver;
    NKRESULT hr = Rebuild(p, mask);
    // Strips on the master gain or lose surround pan with the mode, so their envelopes are checked
    // once the block holds the new mode.
    Automation_EnsureSurroundPanEnvelopes(p);
    return hr;
}

NKRESULT BusModel_AddStrip(tPROJECT* p, int kind, int, int, int undo)
{
    if (kind == STRIPKIND_MASTER)
        return NK_E_FAIL;
    if (!p)
        return NK_E_INVALIDARG;
    // While recording nothing is added, yet the result is NK_S_OK. BusModel_CanAddBus and
    // BusModel_CanAddFx tell beforehand whether a strip can be added.
    if (Recording())
        return NK_S_OK;
    tAUDIOPROPS& a = p->audio;
    NKRESULT hr;
    uint32_t sub;
    if (kind == STRIPKIND_BUS) {
        if (a.nBusCount >= BUSMODEL_MAX_BUSES)
            return NK_S_FALSE;
        CStripUndo tx(p, undo, EDITKIND_INSERTBUS);
        // Buses count from 1, so the new one is the count plus 1: with 3 buses it is number 4. The
        // effect strip below counts from 0 and uses the count itself.
        tx.Save(STRIPKIND_BUS, a.nBusCount + 1, UNDOSAVE_BUSINSERTED);
        // Empty now: redo, once the count is back, gives the strip the state undo found it in.
        tx.Save(STRIPKIND_BUS, a.nBusCount + 1, UNDOSAVE_STRIP);
        hr = g_engine.pfnAddStrip ? g_engine.pfnAddStrip(p, kind, BUSROUTE_MASTER) : NK_S_OK;
        // Any result but NK_S_OK stops here, NK_S_FALSE included. The count is still the old one,
        // so block and engine agree.
        if (hr != NK_S_OK) {
            tx.Done(hr);
            return hr;
        }
        // With 3 buses this writes slot 3, the fourth bus, and raises the count to 4.
        a.aBusRouting[a.nBusCount++] = BUSROUTE_MASTER;
        tx.Done(NK_S_OK);
        sub = 0x404;
    } else if (kind == STRIPKIND_FX) {
        if (a.nFxCount >= BUSMODEL_MAX_FX)
            return NK_S_FALSE;
        CStripUndo tx(p, undo, EDITKIND_ADDASSIGNABLEFX);
        tx.Save(STRIPKIND_FX, a.nFxCount, UNDOSAVE_FXINSERTED);
        // Taken before the strip counts, so empty: undo keeps the strip as it then is (its chain
        // too) and redo gives it back after the count.
        tx.Save(STRIPKIND_FX, a.nFxCount, UNDOSAVE_STRIP);
        hr = g_engine.pfnAddStrip ? g_engine.pfnAddStrip(p, kind, 0) : NK_S_OK;
        if (hr != NK_S_OK) {
            tx.Done(hr);
            return hr;
        }
        a.aFxRouting[a.nFxCount++] = 0;
        tx.Done(NK_S_OK);
        sub = 0x804;
    } else {
        return NK_S_FALSE;
    }
    // Runs after the count has gone up, so the lists are loaded against a block that already has
    // the new strip.
    ReloadStrips(p, STRIPLOAD_ADDED);
    return RoutingChanged(p, 0x20000, sub);
}

NKRESULT BusModel_DeleteStrip(tPROJECT* p, int32_t index, int32_t kind, int undo)
{
    if (!p)
        return NK_E_INVALIDARG;
    tAUDIOPROPS& a = p->audio;
    uint32_t sub;
    if (kind == STRIPKIND_BUS) {
        if (index < 1 || index > a.nBusCount)
            return NK_S_FALSE;
        CStripUndo tx(p, undo, EDITKIND_DELETEBUSES);
        // The engine adds buses at the end only: the strips from this one up are kept whole, so
        // that undo, once the count is back, puts each one's levels, label and chain in its place.
        for (int32_t b = index; b <= a.nBusCount; ++b)
            tx.Save(STRIPKIND_BUS, b, UNDOSAVE_STRIP);
        tx.Save(STRIPKIND_BUS, index, UNDOSAVE_BUSREMOVED);
        // The tracks' outputs, sends and send envelopes follow the buses down.
        if (undo)
            ForAudioTracks(p, [&](tTRACK* t) { (void)EditTx_SaveTrack(p, t, UNDOSAVE_BLOCKANDENVELOPES, 0); });
        // Up to here undo saves were made and the pending marks set, but no routing was changed. A
        // refusal by the engine therefore leaves counts, slots and tracks as they were.
        if (NKRESULT hr = RemoveFromEngine(p, kind, index); NK_FAILED(hr)) {
            tx.Done(hr);
            return hr;
        }
        int32_t count = a.nBusCount;
        // Targets are renumbered while the slots still stand in their old places. When bus 2 of 4
        // goes, a bus that fed 2 now feeds the master and one that fed 4 feeds 3; hardware ports
        // stay. The deleted bus is skipped, since its slot is overwritten next.
        for (int32_t b = 1; b <= count; ++b) {
            int32_t& v = a.aBusRouting[b - 1];
            if (b == index || v >= 0)
                continue;
            int32_t n = BusNumberOf(v);
            if (n == index)
                v = BUSROUTE_MASTER;
            else if (n > index)
                v = static_cast<int32_t>(static_cast<uint32_t>(n - 1) | BUSROUTE_TOBUS);
        }
        // Then the slots close up. When bus 2 of 4 goes, slots 2 and 3 move to 1 and 2, and the
        // freed slot 3 is set back to the master for the next bus added.
        for (int32_t b = index; b < count; ++b)
            a.aBusRouting[b - 1] = a.aBusRouting[b];
        a.aBusRouting[count - 1] = BUSROUTE_MASTER;
        // Effect and synth slots hold plain bus numbers with no mark, so they are compared with
        // the index directly: on deleting bus 2, a 2 becomes 0 and a 3 becomes 2.
        for (int32_t* targets : {a.aFxRouting, a.aSynthRouting}) {
            int32_t n = targets == a.aFxRouting ? a.nFxCount : a.nSynthCount;
            for (int32_t i = 0; i < n; ++i) {
                if (targets[i] == index)
                    targets[i] = 0;
                else if (targets[i] > index)
                    --targets[i];
                if (targets == a.aSynthRouting && g_engine.pfnSetOutput)
                    g_engine.pfnSetOutput(p, STRIPKIND_SYNTH, i, targets[i], 3);
            }
        }
        a.nBusCount = count - 1;
        // The buses that fed the deleted one now feed the master, and the others' targets are
        // renumbered: the engine's strips follow, or a feeder would play into the next bus.
        if (g_engine.pfnSetOutput)
            for (int32_t b = 1; b <= a.nBusCount; ++b)
                g_engine.pfnSetOutput(p, STRIPKIND_BUS, b, a.aBusRouting[b - 1], 3);
        // Tracks take a position from 0. Their blocks and envelopes were saved above, before the
        // engine was asked, so undo finds them with the old numbers.
        TracksAfterBusDeleted(p, index - 1);
        tx.Done(NK_S_OK);
        sub = 0x404;
    } else if (kind == STRIPKIND_FX) {
        if (index < 0 || index >= a.nFxCount)
            return NK_S_FALSE;
        CStripUndo tx(p, undo, EDITKIND_REMOVEASSIGNABLEFX);
        // The engine adds and drops effect strips at the end only: the strips from this one up are
        // kept whole, so that undo, once the count is back, puts each one's chain and levels back
        // in its place.
        for (int32_t i = index; i < a.nFxCount; ++i)
            tx.Save(STRIPKIND_FX, i, UNDOSAVE_STRIP);
        tx.Save(STRIPKIND_FX, index, UNDOSAVE_FXREMOVED);
        if (undo)
            ForAudioTracks(p, [&](tTRACK* t) { EditTx_SaveAssignableFx(p, t, 0, UNDOSAVE_BLOCKANDENVELOPES); });
        if (NKRESULT hr = RemoveFromEngine(p, kind, index); NK_FAILED(hr)) {
            tx.Done(hr);
            return hr;
        }
        TracksAfterFxDeleted(p, index);
        // No routing value names an effect strip, so only the slots close up and no target needs
        // renumbering. When strip 0 of 3 goes, slots 1 and 2 move down, the count becomes 2 and
        // slot 2 is cleared.
        for (int32_t i = index; i + 1 < a.nFxCount; ++i)
            a.aFxRouting[i] = a.aFxRouting[i + 1];
        a.aFxRouting[--a.nFxCount] = 0;
        tx.Done(NK_S_OK);
        sub = 0x804;
    } else {
        return NK_S_FALSE;
    }
    // The lists are loaded again after the block is complete. The surround envelopes follow,
    // because a strip that fed the deleted bus may now feed the master and pan in surround.
    ReloadStrips(p, STRIPLOAD_DELETED);
    Automation_EnsureSurroundPanEnvelopes(p);
    return RoutingChanged(p, 0x40000, sub);
}

// Answers beforehand, without changing anything, what BusModel_SetStripOutput would turn down for
// its routing value. Master and preview take hardware ports alone, an effect strip a bus number
// from 0 to the count, and a bus any port or a bus that does not lead back to it. Synth strips
// take none. The strip's own index is not checked for range.
bool BusModel_RefusesRouting(const tPROJECT* p, int32_t kind, int32_t index, int32_t routing)
{
    if (!p)
        return true;
    const tAUDIOPROPS& a = p->audio;
    switch (kind) {
    case STRIPKIND_BUS:
        return routing < 0 && (BusNumberOf(routing) > a.nBusCount || RoutesInto(a, BusNumberOf(routing), index));
    case STRIPKIND_FX:
        return routing < 0 || routing > a.nBusCount;
    case STRIPKIND_MASTER:
    case STRIPKIND_PREVIEW:
        return routing < 0;
    default:
        return true;
    }
}

NKRESULT BusModel_SetStripOutput(tPROJECT* p, int32_t index, int32_t routing, int32_t kind, uint32_t mask, int undo)
{
    if (!p)
        return NK_E_INVALIDARG;
    tAUDIOPROPS& a = p->audio;
    if ((kind == STRIPKIND_MASTER || kind == STRIPKIND_PREVIEW) && routing < 0)
        return NK_S_FALSE;
    if (kind == STRIPKIND_SYNTH)
        return NK_S_FALSE;
    if (kind == STRIPKIND_BUS && routing < 0 && RoutesInto(a, BusNumberOf(routing), index))
        return NK_S_FALSE;   // to itself, or round a loop back to itself
    // Stays null for the master, which has a slot per channel pair; the mask picks that slot
    // further down.
    int32_t* slot = nullptr;
    switch (kind) {
    case STRIPKIND_MASTER:
        break;
    case STRIPKIND_BUS:
        // A strip that does not exist is NK_E_UNEXPECTED and a target that does not exist
        // NK_E_INVALIDARG, while the routings turned away above give NK_S_FALSE.
        if (index < 1 || index > a.nBusCount)
            return NK_E_UNEXPECTED;
        if (routing < 0 && BusNumberOf(routing) > a.nBusCount)
            return NK_E_INVALIDARG;
        slot = &a.aBusRouting[index - 1];
        break;
    case STRIPKIND_FX:
        if (index < 0 || index >= a.nFxCount)
            return NK_E_UNEXPECTED;
        if (routing < 0 || routing > a.nBusCount)
            return NK_E_INVALIDARG;
        slot = &a.aFxRouting[index];
        break;
    case STRIPKIND_PREVIEW:
        slot = &a.nPreviewOutput;
        break;
    default:
        return NK_E_UNEXPECTED;
    }
    // The caller's mask matters for the master alone; other strips go to the engine with 3.
    uint32_t engineMask = kind == STRIPKIND_MASTER ? mask : 3;
    // The preview output makes no undo step, whatever the caller asks.
    CStripUndo tx(p, undo && kind != STRIPKIND_PREVIEW, EDITKIND_MIXERROUTING);
    tx.Save(kind, index, UNDOSAVE_STRIPOUTPUT);
    // The engine is asked before the slot is written, so the block keeps the old target unless the
    // answer is NK_S_OK.
    NKRESULT hr = g_engine.pfnSetOutput ? g_engine.pfnSetOutput(p, kind, index, routing, engineMask) : NK_S_OK;
    if (hr != NK_S_OK) {
        tx.Done(hr);
        return hr;
    }
    if (kind == STRIPKIND_MASTER) {
        // Mask 12 picks slot 1, so one pair of a surround master can move while the others keep
        // their ports.
        int32_t s = MasterSlotOfMask(mask);
        if (s >= 0)
            a.aMasterOutputs[s] = routing;
    } else {
        *slot = routing;
    }
    tx.Done(NK_S_OK);
    tMIXERSTRIP* strip = kind == STRIPKIND_PREVIEW ? BusModel_GetPreviewStrip(p) : BusModel_FindStrip(p, kind, index);
    // The strip may be missing from the lists, and the preview strip is used only when its kind
    // confirms it. Otherwise the routing stands and nobody is notified here.
    if (strip && (kind != STRIPKIND_PREVIEW || strip->nKind == STRIPKIND_PREVIEW))
        MixerStrip_NotifyData(strip, 1, STRIPNOTE_ROUTING);
    // A new target can move a strip on or off the master and so change its kind of pan.
    Automation_EnsureSurroundPanEnvelopes(p);
    return RoutingChanged(p, 0x10000, 0x1000000);
}

namespace {

int32_t* StripSlot(tAUDIOPROPS& a, int32_t kind, int32_t index)
{
    // Gives the place in the block itself, so callers read and write through it. Buses count from
    // 1 and effects and synths from 0; the index is ignored for the preview. Null stands for the
    // master as well as for a strip out of range, so callers treat the master first.
    switch (kind) {
    case STRIPKIND_BUS: return index >= 1 && index <= a.nBusCount ? &a.aBusRouting[index - 1] : nullptr;
    case STRIPKIND_FX: return index >= 0 && index < a.nFxCount ? &a.aFxRouting[index] : nullptr;
    case STRIPKIND_SYNTH: return index >= 0 && index < a.nSynthCount ? &a.aSynthRouting[index] : nullptr;
    case STRIPKIND_PREVIEW: return &a.nPreviewOutput;
    default: return nullptr;
    }
}

} // namespace

NKRESULT BusModel_CaptureStripState(const tPROJECT* p, int32_t kind, int32_t index, tBUSSTRIPSTATE* state)
{
    if (!p || !state)
        return NK_E_INVALIDARG;
    *state = tBUSSTRIPSTATE{};
    state->nKind = kind;
    state->nIndex = index;
    // The helpers take a project that can be written, so const is cast away; the block itself is
    // just read here.
    tAUDIOPROPS& a = const_cast<tPROJECT*>(p)->audio;
    const int32_t* slot = kind == STRIPKIND_MASTER ? nullptr : StripSlot(a, kind, index);
    // A strip out of range leaves a state with its kind and index and no content.
    if (kind != STRIPKIND_MASTER && !slot)
        return NK_S_FALSE;
    // A strip the lists hold is kept whole: levels, pan, switches, its rows' automation, its chain.
    tMIXERSTRIP* strip = kind == STRIPKIND_PREVIEW ? nullptr : BusModel_FindStrip(const_cast<tPROJECT*>(p), kind, index);
    if (strip && strip->pEngine) {
        NKRESULT hr = BusStripState_Capture(const_cast<tPROJECT*>(p), strip, 0, state);
        if (NK_FAILED(hr))
            return hr;
        // Set again after the capture, which was given the same record to fill. The routing comes
        // from the block, and the master has no single slot to read.
        state->nKind = kind;
        state->nIndex = index;
        if (slot)
            state->nRouting = *slot;
        return NK_S_OK;
    }
    if (kind == STRIPKIND_MASTER) {
        std::memcpy(state->aMasterOutputs, a.aMasterOutputs, sizeof a.aMasterOutputs);
        BusModel_SaveFxChain(strip, &state->pFxChain);
        return NK_S_OK;
    }
    // Without an engine strip the state is not full: it holds the routing, and for a bus or effect
    // strip the chain too. BusModel_ApplyStripState tells the two forms apart by bFull.
    state->nRouting = *slot;
    if (kind == STRIPKIND_BUS || kind == STRIPKIND_FX)
        BusModel_SaveFxChain(BusModel_FindStrip(const_cast<tPROJECT*>(p), kind, index), &state->pFxChain);
    return NK_S_OK;
}

NKRESULT BusModel_ApplyStripState(tPROJECT* p, const tBUSSTRIPSTATE* state)
{
    if (!p || !state)
        return NK_E_INVALIDARG;
    tAUDIOPROPS& a = p->audio;
    uint32_t mask;
    if (state->nKind == STRIPKIND_MASTER) {
        std::memcpy(a.aMasterOutputs, state->aMasterOutputs, sizeof a.aMasterOutputs);
        mask = BUSCHG_MASTEROUT;
    } else {
        // The slot is looked up in the block as it is now, so on undo the strip count must be back
        // before its state is applied; otherwise the call ends with NK_E_UNEXPECTED.
        int32_t* slot = StripSlot(a, state->nKind, state->nIndex);
        if (!slot)
            return NK_E_UNEXPECTED;
        *slot = state->nRouting;
        mask = state->nKind == STRIPKIND_BUS ? BUSCHG_BUSROUTING
               : state->nKind == STRIPKIND_PREVIEW ? BUSCHG_PREVIEW : BUSCHG_FXROUTING;
    }
    // The engine takes up the routing first. Levels and chain are put on the strip after that, and
    // not at all when the rebuild fails.
    NKRESULT hr = Rebuild(p, mask);
    if (NK_FAILED(hr))
        return hr;
    // A whole snapshot comes back as it was (with its chain); else the chain the state kept.
    if (state->bFull) {
        // A failure here becomes the result but does not cut the call short: the surround
        // envelopes are still checked.
        NKRESULT applied = BusStripState_Apply(p, state, 1);
        if (NK_FAILED(applied))
            hr = applied;
    } else if (state->pFxChain) {
        if (tMIXERSTRIP* strip = BusModel_FindStrip(p, state->nKind, state->nIndex)) {
            BusModel_LoadFxChain(strip, state->pFxChain);
            // The chain has just been loaded anew, so the strip's envelopes are bound again to
            // what it now holds.
            BusStripState_RebindEnvelopes(strip);
        }
    }
    Automation_EnsureSurroundPanEnvelopes(p);
    return hr;
}

NKRESULT BusModel_ApplyProps(tPROJECT* p, const tAUDIOPROPS* props)
{
    if (!p || !props)
        return NK_E_INVALIDARG;
    tAUDIOPROPS& a = p->audio;
    // The engine's effect strips follow the count and targets given back (an undo of Insert or
    // Remove Assignable FX); a reload alone would leave them playing.
    uint32_t mask = BUSCHG_RELOAD;
    // The differences must be taken before the copy below, which makes both blocks equal.
    // BUSCHG_RELOAD is in the mask from the start, so the engine is called even when nothing
    // differs.
    if (a.nBusCount != props->nBusCount)
        mask |= BUSCHG_BUSCOUNT;
    if (std::memcmp(a.aBusRouting, props->aBusRouting, sizeof a.aBusRouting) != 0)
        mask |= BUSCHG_BUSROUTING;
    if (a.nFxCount != props->nFxCount)
        mask |= BUSCHG_FXCOUNT;
    if (std::memcmp(a.aFxRouting, props->aFxRouting, sizeof a.aFxRouting) != 0)
        mask |= BUSCHG_FXROUTING;
    // The strip and port lists and the saved strips are not copied; they remain the project's own.
    a.nMasterMode = props->nMasterMode;
    a.dwMasterChannels = props->dwMasterChannels;
    a.nDriverModel = props->nDriverModel;
    a.nBusCount = props->nBusCount;
    a.nFxCount = props->nFxCount;
    a.nSynthCount = props->nSynthCount;
    a.dwSampleRate = props->dwSampleRate;
    a.dwBitsPerSample = props->dwBitsPerSample;
    std::memcpy(a.aMasterOutputs, props->aMasterOutputs, sizeof a.aMasterOutputs);
    std::memcpy(a.aBusRouting, props->aBusRouting, sizeof a.aBusRouting);
    std::memcpy(a.aFxRouting, props->aFxRouting, sizeof a.aFxRouting);
    std::memcpy(a.aSynthRouting, props->aSynthRouting, sizeof a.aSynthRouting);
    a.nPreviewOutput = props->nPreviewOutput;
    NKRESULT hr = Rebuild(p, mask);
    // New engine buses start on the master: the outputs given back are pushed after them.
    if (NK_SUCCEEDED(hr) && (mask & BUSCHG_BUSCOUNT) &&
        std::memcmp(a.aBusRouting, props->aBusRouting, sizeof a.aBusRouting) != 0) {
        std::memcpy(a.aBusRouting, props->aBusRouting, sizeof a.aBusRouting);
        hr = Rebuild(p, BUSCHG_BUSROUTING);
    }
    return hr;
}

uint32_t BusModel_DiffAudioSettings(const tPROJECT* p, const tAUDIOPROPS* b)
{
    if (!p || !b)
        return 0;
    // Here a is the block in force and b the one to go to. The counts that limit the loops below
    // come from a; where they differ from b's, the matching routing bit is set without a
    // comparison.
    const tAUDIOPROPS& a = p->audio;
    uint32_t mask = 0;
    if (a.nMasterMode != b->nMasterMode)
        mask |= BUSCHG_MASTERMODE;
    if (a.dwMasterChannels != b->dwMasterChannels)
        mask |= BUSCHG_CHANNELS;
    if (a.nDriverModel != b->nDriverModel || std::wcscmp(a.szDriverModelName, b->szDriverModelName) != 0)
        mask |= BUSCHG_DRIVER;
    if (a.nMidiDriverType != b->nMidiDriverType || a.nMidiValue2 != b->nMidiValue2)
        mask |= BUSCHG_MIDI;
    if (a.nFormatTag != b->nFormatTag || a.dwSampleRate != b->dwSampleRate || a.dwBitsPerSample != b->dwBitsPerSample)
        mask |= BUSCHG_FORMAT;
    if (a.nBusCount != b->nBusCount)
        mask |= BUSCHG_BUSCOUNT;
    if (a.nFxCount != b->nFxCount)
        mask |= BUSCHG_FXCOUNT;
    if (a.nSynthCount != b->nSynthCount)
        mask |= BUSCHG_SYNTHCOUNT;
    // Two channels make one pair and six make three. Outputs past the pairs in use may differ
    // without being reported.
    const int32_t pairs = static_cast<int32_t>((a.dwMasterChannels + 1) / 2);
    bool outputs = (mask & BUSCHG_CHANNELS) != 0;
    for (int32_t i = 0; i < pairs && i < AUDIOPROPS_MASTER_OUTPUTS; ++i)
        outputs = outputs || a.aMasterOutputs[i] != b->aMasterOutputs[i];
    if (outputs)
        mask |= BUSCHG_MASTEROUT;
    bool buses = (mask & BUSCHG_BUSCOUNT) != 0;
    for (int32_t i = 0; i < a.nBusCount && i < AUDIOPROPS_BUS_SLOTS; ++i)
        buses = buses || a.aBusRouting[i] != b->aBusRouting[i];
    if (buses)
        mask |= BUSCHG_BUSROUTING;
    bool fx = (mask & BUSCHG_FXCOUNT) != 0;
    for (int32_t i = 0; i < a.nFxCount && i < AUDIOPROPS_FX_SLOTS; ++i)
        fx = fx || a.aFxRouting[i] != b->aFxRouting[i];
    if (fx)
        mask |= BUSCHG_FXROUTING;
    if (a.nPreviewOutput != b->nPreviewOutput)
        mask |= BUSCHG_PREVIEW;
    // Not a difference but a fact about the target: its saved strips have to be brought in
    // whatever the project in force holds.
    if (b->pSavedStrips)
        mask |= BUSCHG_SAVEDSTRIPS;
    return mask;
}

NKRESULT BusModel_SwitchProject(tPROJECT* p, tPROJECT* previous)
{
    if (!p)
        return NK_E_INVALIDARG;
    // Without a previous project the engine may hold anything: everything is pushed.
    uint32_t mask = BUSCHG_SAVEDSTRIPS | BUSCHG_RELOAD;
    // The same project given as previous counts as none, so it gets the full mask and its lists
    // are not released below.
    if (!previous || previous == p)
        mask |= BUSCHG_MASTERMODE | BUSCHG_CHANNELS | BUSCHG_FORMAT | BUSCHG_BUSCOUNT | BUSCHG_FXCOUNT |
                BUSCHG_MASTEROUT | BUSCHG_BUSROUTING | BUSCHG_FXROUTING | BUSCHG_PREVIEW;
    if (previous && previous != p) {
        // What the engine holds is judged by the previous project's block, so just the differences
        // are added to the mask. The comparison is made before that project's strips are released.
        mask |= BusModel_DiffAudioSettings(previous, &p->audio) | BUSCHG_RESET;
        BusModel_ReleaseStrips(previous, 0, 1);
    }
    // Without an engine the lists are loaded directly, so the project gets its strips either way.
    NKRESULT hr = g_engine.pfnRebuildRouting ? g_engine.pfnRebuildRouting(p, mask) : BusModel_LoadStrips(p, 0);
    if (NK_SUCCEEDED(hr))
        Model_OrChanges(p, PRJCHG_ROUTING);
    return hr;
}

NKRESULT BusModel_AttachToEngine(tPROJECT* p, int attach)
{
    if (!p)
        return NK_S_FALSE;
    // Losing activation keeps the lists (the views' records live on them); a project without
    // lists is routed when it comes back.
    if (!attach || p->audio.pStrips || (g_engine.pfnRoutingLocked && g_engine.pfnRoutingLocked()))
        return NK_S_FALSE;
    // No previous project is named, so the routing is pushed in full.
    return BusModel_SwitchProject(p, nullptr);
}
