// The mixer interface of the engine: strips, preferences, the device and offline renders.
#include <string.h>

#include <algorithm>

#include "platform/engine/nk_engine_internal.h"
#include "platform/engine/nk_record.h"

namespace nkengine {

// The pointer is handed out without an AddRef, which fits the constant counts below. The transport
// is a member object of the engine, so asking for it leads to a different object from this one.
HRESULT CMixerFace::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INKMixer)) {
        *out = static_cast<INKMixer*>(this);
    } else if (IsEqualIID(iid, IID_INKTransport)) {
        *out = static_cast<INKTransport*>(&m_e->transport);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}
// The engine lives for the process: references are counted by nobody.
ULONG CMixerFace::AddRef() { return 2; }
// The constant 1 means a caller can't take the result for a last release, and nothing is freed
// here.
ULONG CMixerFace::Release() { return 1; }

// Callback and context have to change as a pair. Holding the monitor run first ends its thread, so
// no block is mixed with the new callback and the old context. Letting go may start monitoring
// again, now with the new host.
HRESULT CMixerFace::SetHost(PFNNKHOSTCALLBACK callback, uint32_t context)
{
    if (m_e->RunOpen())
        return E_UNEXPECTED;
    m_e->HoldMonitorRun(true);
    m_e->host = callback;
    m_e->hostContext = context;
    m_e->HoldMonitorRun(false);
    return S_OK;
}

// The block at context must be at least as large as mixerContext, since that many bytes are copied
// whatever the caller passed. Null clears the stored copy. Render takes its own copy under the
// same lock.
HRESULT CMixerFace::SetContext(const void* context)
{
    EnterCriticalSection(&m_e->lock);
    if (context)
        memcpy(m_e->mixerContext, context, sizeof(m_e->mixerContext));
    else
        memset(m_e->mixerContext, 0, sizeof(m_e->mixerContext));
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

int32_t CMixerFace::GetMixerType()
{
    EnterCriticalSection(&m_e->lock);
    int32_t t = m_e->masterMode;
    LeaveCriticalSection(&m_e->lock);
    return t;
}

// Sets both list lengths, keeping the strips at the front. With 5 buses and nb = 3 the last two
// are dropped; with 2 buses and nb = 3 one bus routed to the master is added.
HRESULT CMixerFace::SetBusCount(int32_t nb, int32_t nf)
{
    if (nb < 0 || nb > kMaxBuses || nf < 0 || nf > kMaxEffects)
        return E_INVALIDARG;
    if (m_e->RunOpen() || m_e->rendering.load())
        return E_UNEXPECTED;  // routing changes between runs
    EnterCriticalSection(&m_e->lock);
    // The smaller of size and target is passed, so a list that has to grow loses nothing at this
    // step.
    CEngine::Drop(m_e->buses, std::min<size_t>(m_e->buses.size(), static_cast<size_t>(nb)));
    CEngine::Drop(m_e->effects, std::min<size_t>(m_e->effects.size(), static_cast<size_t>(nf)));
    while (static_cast<int32_t>(m_e->buses.size()) < nb)
        m_e->Add(m_e->buses, NKSTRIP_BUS, kMaxBuses, NKROUTE_MASTER, nullptr);
    while (static_cast<int32_t>(m_e->effects.size()) < nf)
        m_e->Add(m_e->effects, NKSTRIP_ASSIGNFX, kMaxEffects, 0, nullptr);
    // Renumbering waits until both lists have their final length, and stays under the lock so
    // others don't see a half-changed list.
    m_e->Renumber();
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

int32_t CMixerFace::GetBusCount()
{
    EnterCriticalSection(&m_e->lock);
    int32_t n = static_cast<int32_t>(m_e->buses.size());
    LeaveCriticalSection(&m_e->lock);
    return n;
}

namespace {

// The strip of a kind and index as the state calls count them (buses from 1, 0 the master), under
// the lock; null when there is none.
CStrip* FindState(CEngine* e, int32_t kind, int32_t index)
{
    // Effects count from 0 although buses count from 1. Other kinds, such as ports and the
    // preview, give null, which the callers turn into E_INVALIDARG. No reference is added, so the
    // pointer may be used only while the lock is held.
    switch (kind) {
    case NKSTRIP_MASTER: return index == 0 ? e->master : nullptr;
    case NKSTRIP_BUS:
        if (index == 0)
            return e->master;
        return index > 0 && index <= static_cast<int32_t>(e->buses.size()) ? e->buses[index - 1] : nullptr;
    case NKSTRIP_ASSIGNFX:
        return index >= 0 && index < static_cast<int32_t>(e->effects.size()) ? e->effects[index] : nullptr;
    }
    return nullptr;
}

} // namespace

// Reports the first channel's level and the first output. When there is no such strip, state is
// left untouched.
HRESULT CMixerFace::GetStrip(int32_t kind, int32_t index, tNKSTRIPSTATE* state)
{
    if (!state)
        return E_POINTER;
    EnterCriticalSection(&m_e->lock);
    CStrip* s = FindState(m_e, kind, index);
    if (s) {
        const tSTRIPPARAMS& p = s->m_params;
        state->fGain = p.level[0];
        state->fPan = static_cast<float>(p.pan.x);
        state->bMute = p.mute;
        state->bSolo = p.solo;
        int32_t r = p.outputs[0];
        // A negative route names a bus in coded form and BusOf takes the number out. An effect's
        // non-negative route is returned as it is, while the other kinds report 0 for it, meaning
        // no bus.
        state->nOutput = s->GetKind() == NKSTRIP_ASSIGNFX ? (r < 0 ? BusOf(r) : r) : r < 0 ? BusOf(r) : 0;
    }
    LeaveCriticalSection(&m_e->lock);
    return s ? S_OK : E_INVALIDARG;
}

// Writes the fields GetStrip reads. The one gain goes to every channel level, so differing levels
// set elsewhere are made equal.
HRESULT CMixerFace::SetStrip(int32_t kind, int32_t index, const tNKSTRIPSTATE* state)
{
    // NaN is the one value that doesn't compare equal to itself, so these comparisons keep it out
    // of the mix.
    if (!state || !(state->fGain == state->fGain) || !(state->fPan == state->fPan))
        return E_INVALIDARG;
    EnterCriticalSection(&m_e->lock);
    CStrip* s = FindState(m_e, kind, index);
    if (s) {
        tSTRIPPARAMS& p = s->m_params;
        for (float& l : p.level)
            l = state->fGain;
        p.pan.x = state->fPan;
        p.mute = state->bMute ? 1 : 0;
        p.solo = state->bSolo ? 1 : 0;
        // A bus sent to output 3 stores NKROUTE_TOBUS | 3, and 0 or less means the master. An
        // effect stores the plain number instead, which GetStrip hands back unchanged. The
        // master's route is not touched.
        if (s->GetKind() == NKSTRIP_BUS)
            p.outputs[0] = state->nOutput > 0 ? static_cast<int32_t>(NKROUTE_TOBUS | static_cast<uint32_t>(state->nOutput))
                                              : NKROUTE_MASTER;
        else if (s->GetKind() == NKSTRIP_ASSIGNFX)
            p.outputs[0] = state->nOutput > 0 ? state->nOutput : 0;
    }
    LeaveCriticalSection(&m_e->lock);
    return s ? S_OK : E_INVALIDARG;
}

// Two peaks are asked for whatever the strip, so peaks must have room for two floats. It is not
// written when the strip isn't found.
HRESULT CMixerFace::GetLevels(int32_t kind, int32_t index, float* peaks)
{
    if (!peaks)
        return E_POINTER;
    EnterCriticalSection(&m_e->lock);
    CStrip* s = FindState(m_e, kind, index);
    if (s)
        s->ReadPeaks(peaks, 2);
    LeaveCriticalSection(&m_e->lock);
    return s ? S_OK : E_INVALIDARG;
}

HRESULT CMixerFace::GetPref(int32_t number, int64_t* value)
{
    if (!value)
        return E_POINTER;
    *value = 0;
    // A number that isn't found is no error: the caller gets S_FALSE, which still passes
    // SUCCEEDED, with the value already set to 0.
    return m_e->FindPref(number, value) ? S_OK : S_FALSE;
}

// Any number is accepted and becomes a key in the map.
HRESULT CMixerFace::SetPref(int32_t number, int64_t value)
{
    EnterCriticalSection(&m_e->lock);
    m_e->prefs[number] = value;
    LeaveCriticalSection(&m_e->lock);
    // These two are also kept as atomics reduced to 0 or 1, so they can be read without taking the
    // lock. A new preference that needs this has to be mirrored here too.
    if (number == NKPREF_DIMOUTPUT)
        m_e->dimOutput.store(value != 0 ? 1 : 0);
    else if (number == NKPREF_DOWNMIXOUTPUT)
        m_e->downmixOutput.store(value != 0 ? 1 : 0);
    return S_OK;
}

HRESULT CMixerFace::GetLoopPoint(tNKLOOPPOINT* out)
{
    if (!out)
        return E_POINTER;
    EnterCriticalSection(&m_e->lock);
    *out = m_e->loop;
    LeaveCriticalSection(&m_e->lock);
    // The frame fields are worked out on the caller's copy at the current rate, so the stored loop
    // stays as it was and the lock isn't needed for it.
    m_e->FillLoopFrames(out, m_e->Rate());
    return S_OK;
}

// Without a device there is no clock to read and the time is 0.
int64_t CMixerFace::GetEngineTime()
{
    return m_e->device ? m_e->device->Played() : 0;
}

HRESULT CMixerFace::SetMetronome(int32_t on)
{
    m_e->metronome = on ? 1 : 0;
    return S_OK;
}

// An open run already has its device, so nothing is tried then. Otherwise the device is opened
// here with the stored settings, if it isn't open yet.
HRESULT CMixerFace::CheckDevice()
{
    if (m_e->RunOpen())
        return S_OK;
    return m_e->EnsureDevice();
}

// Replaces the device and its settings; null asks for the default device at 44100 Hz in stereo.
// The settings stay stored even when opening fails, so the next EnsureDevice tries the same ones.
HRESULT CMixerFace::OpenDevice(const tNKDEVICESETTINGS* settings)
{
    if (m_e->RunOpen() || m_e->rendering.load())
        return E_UNEXPECTED;
    tNKDEVICESETTINGS s = settings ? *settings : tNKDEVICESETTINGS{NKDEVICE_DEFAULT, 44100, 2, kDefaultBlock, nullptr};
    if (!s.nRate || !s.nChannels || s.nChannels > 8 || s.nBlockFrames <= 0 || s.nBlockFrames > 65536)
        return E_INVALIDARG;
    // The hold must come before the close, because the monitor thread writes to the device that is
    // about to be deleted. CloseDevice takes a second hold inside this one; the holds are counted,
    // so monitoring stays off until the release below.
    m_e->HoldMonitorRun(true);
    CloseDevice();
    m_e->settings = s;
    // The path is copied and the pointer cleared, because the caller's string need not outlive
    // this call. EnsureDevice reads devicePath.
    m_e->devicePath = s.pszFile ? s.pszFile : L"";
    m_e->settings.pszFile = nullptr;
    EnterCriticalSection(&m_e->lock);
    // Ports follow the channel count, so they are rebuilt before the device opens in the new
    // format.
    m_e->MakePorts(s.nChannels);
    LeaveCriticalSection(&m_e->lock);
    HRESULT hr = m_e->EnsureDevice();
    m_e->HoldMonitorRun(false);
    return hr;
}

HRESULT CMixerFace::CloseDevice()
{
    if (m_e->RunOpen())
        return E_UNEXPECTED;
    // Monitoring stops with the device and starts with the next one that opens.
    m_e->HoldMonitorRun(true);
    if (m_e->device) {
        m_e->device->Close();
        delete m_e->device;
        m_e->device = nullptr;
    }
    // HoldMonitorRun(false) would go on to SyncMonitorRun, which can open a device again through
    // EnsureDevice and so undo the close.
    m_e->HoldMonitorRunReleaseOnly();
    return S_OK;
}

int32_t CMixerFace::GetDeviceKind()
{
    return m_e->device ? m_e->device->Kind() : 0;
}

// Mixes offline into a file on the calling thread, borrowing the engine's run format and graphs.
// With NKRENDER_EVENT the host's source alone is written, with nStrip above 0 that bus, otherwise
// the full mix. A playback run or another render refuses it.
HRESULT CMixerFace::Render(const tNKRENDERREQUEST* q)
{
    // A single bus is limited to two channels because its buffer is written to the file as it
    // stands, without being spread. A bit depth of 0 is allowed and becomes 32 below.
    if (!q || !q->pszFile || q->nFrames < 0 || !q->nRate || !q->nChannels || q->nChannels > 8 ||
        (q->wBitsPerSample != 0 && q->wBitsPerSample != 16 && q->wBitsPerSample != 24 && q->wBitsPerSample != 32) ||
        q->nStrip < 0 || q->nStrip > kMaxBuses || (q->nStrip > 0 && q->nChannels != 2))
        return E_INVALIDARG;
    if (m_e->RunOpen())
        return E_UNEXPECTED;
    m_e->HoldMonitorRun(true);
    // The exchange tests and claims in one step, so of two renders arriving together one gets
    // through. The other must give its hold back before leaving.
    if (m_e->rendering.exchange(1)) {
        m_e->HoldMonitorRun(false);
        return E_UNEXPECTED;
    }
    CAudioDevice* file = Device_Create(NKDEVICE_FILE, q->pszFile, q->wBitsPerSample ? q->wBitsPerSample : 32);
    const int32_t block = q->nBlockFrames > 0 && q->nBlockFrames <= 65536 ? q->nBlockFrames : kDefaultBlock;
    HRESULT hr = file ? file->Open(q->nRate, q->nChannels, block) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        // The run's format is the render's for the time it takes.
        uint32_t rate = m_e->runRate;
        // Both run fields are put back after the file is closed. An exit added in between would
        // leave the engine in the render's format.
        uint16_t channels = m_e->runChannels;
        m_e->runRate = q->nRate;
        m_e->runChannels = q->nChannels;
        m_e->renderClick = (q->dwFlags & NKRENDER_METRONOME) != 0;
        m_e->StartGraphs(q->nRate);
        tRUNBUFFERS r;
        Prepare(&r, block, q->nChannels);
        tMIXBLOCK b = MakeBlock(m_e, q->nRate, q->nChannels);
        b.nPosition = q->nStartFrame;
        const bool event = (q->dwFlags & NKRENDER_EVENT) != 0;
        const void* context[3] = {};
        EnterCriticalSection(&m_e->lock);
        // The context is copied once so that the host is called without the lock held.
        memcpy(context, m_e->mixerContext, sizeof(context));
        LeaveCriticalSection(&m_e->lock);
        // The block is captured by reference, so each call sees the position set just before it.
        // Without a host the answer is 0, which leaves an event block silent.
        auto host = [&](int32_t code, float* dst, int32_t count) {
            return m_e->host ? m_e->host(&b, code, context, 0, dst, count, nullptr, 0) : 0;
        };
        if (event)
            host(NKHOST_EVENTSETUP, nullptr, 0);
        else
            m_e->Host(&b, NKHOST_RENDERSTART, 0, nullptr, 0);
        file->Start();
        // The mix leaves late by its graphs' latency: that many frames more are mixed and the first
        // ones (what came before the start) are not written, so the file starts at the start.
        int64_t skip = 0;
        // Only the full mix is shifted. The strips in the snapshot are released one by one here,
        // since just the alignment total is needed from them.
        if (!event && q->nStrip == 0) {
            tCYCLESTRIPS c;
            m_e->Snapshot(&c);
            tALIGNMENT align;
            Align(c, m_e->master, &align);
            skip = align.total;
            for (CStrip* s : c.busObjects)
                s->Release();
            for (CStrip* s : c.fxObjects)
                s->Release();
        }
        // With 1000 frames wanted, a latency of 600 and blocks of 512, 1600 frames are mixed. The
        // first block is dropped whole, the second loses 88 and writes 424, then 512 and 64
        // follow, which makes 1000.
        const int64_t total = q->nFrames + skip;
        for (int64_t done = 0; done < total && SUCCEEDED(hr); done += block) {
            int32_t count = total - done < block ? static_cast<int32_t>(total - done) : block;
            b.nPosition = q->nStartFrame + done;
            if (event) {
                // The source alone, in stereo (or mono) and spread over the file's channels.
                const uint16_t w = q->nChannels == 1 ? 1 : 2;
                // The group buffer serves as scratch space, as MixCycle doesn't run in this
                // branch. Both buffers are cleared first, so a host that returns 0 or less leaves
                // silence.
                float* src = r.group.data();
                std::fill(src, src + static_cast<size_t>(count) * w, 0.0f);
                std::fill(r.out.begin(), r.out.begin() + static_cast<size_t>(count) * q->nChannels, 0.0f);
                if (host(NKHOST_EVENTBLOCK, src, count) > 0)
                    AddInto(r.out.data(), q->nChannels, 0, src, w, count);
            } else {
                m_e->MixCycle(&b, &r, count, true);
            }
            const float* mixed =
                !event && q->nStrip > 0 ? r.buses[static_cast<size_t>(q->nStrip - 1)].data() : r.out.data();
            // What is left of the skip, kept between 0 and this block's length. It reaches 0 once
            // done has passed the skip.
            const int32_t dropped = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(skip - done, 0), count));
            if (dropped < count)
                hr = file->Write(mixed + static_cast<size_t>(dropped) * q->nChannels, count - dropped);
        }
        // The end position leaves out the latency frames, so the host hears the end of the range
        // it asked for.
        b.nPosition = q->nStartFrame + q->nFrames;
        if (event)
            host(NKHOST_EVENTEND, nullptr, 0);
        else
            m_e->Host(&b, NKHOST_RENDEREND, 0, nullptr, 0);
        // Finish runs even after a failed write, but its error counts only if none came before it.
        if (const HRESULT finished = file->Finish(); SUCCEEDED(hr) && FAILED(finished))
            hr = finished;
        file->Close();
        m_e->renderClick = false;
        m_e->runRate = rate;
        m_e->runChannels = channels;
    }
    delete file;
    // The flag has to be cleared before the hold is let go, because SyncMonitorRun starts no
    // monitor while a render is marked as under way.
    m_e->rendering.store(0);
    m_e->HoldMonitorRun(false);
    return hr;
}

// The channel count must agree with the mode, 2 for stereo and 6 for 5.1; other pairs change
// nothing.
HRESULT CMixerFace::SetMasterMode(int32_t mode, uint32_t channels)
{
    if ((mode != NKMIXER_STEREO && mode != NKMIXER_51) || (mode == NKMIXER_51 && channels != 6) ||
        (mode == NKMIXER_STEREO && channels != 2))
        return E_INVALIDARG;
    EnterCriticalSection(&m_e->lock);
    m_e->masterMode = mode;
    m_e->Renumber();
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

// Indexes count from 0 for each kind here, so the first bus is 0, while GetStrip calls it 1. The
// strip carries a reference that the caller must release.
HRESULT CMixerFace::FindStrip(INKMixerStrip** out, int32_t kind, int32_t index)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    EnterCriticalSection(&m_e->lock);
    CStrip* s = nullptr;
    auto at = [&](std::vector<CStrip*>& list) {
        return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[index] : nullptr;
    };
    switch (kind) {
    case NKSTRIP_OUTPUTPORT: s = at(m_e->ports); break;
    case NKSTRIP_MASTER: s = index == 0 ? m_e->master : nullptr; break;
    case NKSTRIP_BUS: s = at(m_e->buses); break;
    case NKSTRIP_ASSIGNFX: s = at(m_e->effects); break;
    case NKSTRIP_PREVIEW: s = index == 0 ? m_e->preview : nullptr; break;
    }
    if (s) {
        s->AddRef();
        *out = s;
    }
    LeaveCriticalSection(&m_e->lock);
    return s ? S_OK : E_INVALIDARG;
}

// The counts match the index ranges of FindStrip, and an unknown kind has 0 strips.
int32_t CMixerFace::GetStripCount(int32_t kind)
{
    EnterCriticalSection(&m_e->lock);
    int32_t n = 0;
    switch (kind) {
    case NKSTRIP_OUTPUTPORT: n = static_cast<int32_t>(m_e->ports.size()); break;
    case NKSTRIP_MASTER:
    case NKSTRIP_PREVIEW: n = 1; break;
    case NKSTRIP_BUS: n = static_cast<int32_t>(m_e->buses.size()); break;
    case NKSTRIP_ASSIGNFX: n = static_cast<int32_t>(m_e->effects.size()); break;
    }
    LeaveCriticalSection(&m_e->lock);
    return n;
}

// The limit and the list are handed to Add, whose result is returned as it is. The lock covers the
// change to the list.
HRESULT CMixerFace::AddBus(int32_t routing, INKMixerStrip** strip)
{
    EnterCriticalSection(&m_e->lock);
    HRESULT hr = m_e->Add(m_e->buses, NKSTRIP_BUS, kMaxBuses, routing, strip);
    LeaveCriticalSection(&m_e->lock);
    return hr;
}

HRESULT CMixerFace::AddAssignableFx(int32_t routing, INKMixerStrip** strip)
{
    EnterCriticalSection(&m_e->lock);
    HRESULT hr = m_e->Add(m_e->effects, NKSTRIP_ASSIGNFX, kMaxEffects, routing, strip);
    LeaveCriticalSection(&m_e->lock);
    return hr;
}

// Keeps the first 0 strips of the chosen list, which empties it; the master, the preview and the
// ports can't be deleted.
HRESULT CMixerFace::DeleteStrips(int32_t kind)
{
    if (kind == NKSTRIP_SOFTSYNTH)
        return S_OK;  // the mixer hosts no soft synths: there are none to delete
    if (kind != NKSTRIP_BUS && kind != NKSTRIP_ASSIGNFX)
        return E_INVALIDARG;
    EnterCriticalSection(&m_e->lock);
    CEngine::Drop(kind == NKSTRIP_BUS ? m_e->buses : m_e->effects, 0);
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

// The order is ports, preview, master, buses, effects. The enumerator is built under the lock,
// because the list holds bare pointers without references of its own.
HRESULT CMixerFace::EnumStrips(IEnumUnknown** out)
{
    EnterCriticalSection(&m_e->lock);
    std::vector<IUnknown*> items;
    for (CStrip* p : m_e->ports)
        items.push_back(p);
    items.push_back(m_e->preview);
    items.push_back(m_e->master);
    for (CStrip* s : m_e->buses)
        items.push_back(s);
    for (CStrip* s : m_e->effects)
        items.push_back(s);
    HRESULT hr = Enum_Create(items, out);
    LeaveCriticalSection(&m_e->lock);
    return hr;
}

HRESULT CMixerFace::EnumInputPorts(IEnumUnknown** out)
{
    std::vector<IUnknown*> items;
    RecordPorts_EnumStrips(&items);
    HRESULT hr = Enum_Create(items, out);
    // The collected strips came with references, which are given back whether or not the
    // enumerator could be made.
    for (IUnknown* u : items)
        u->Release();
    return hr;
}

HRESULT CMixerFace::SetWindow(HWND window)
{
    EnterCriticalSection(&m_e->lock);
    m_e->window = window;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

HWND CMixerFace::GetWindow()
{
    EnterCriticalSection(&m_e->lock);
    HWND w = m_e->window;
    LeaveCriticalSection(&m_e->lock);
    return w;
}

// Only the sample rate is taken from the format. It has an effect for which = 0 while no device is
// open; in the other valid cases the call succeeds and changes nothing.
HRESULT CMixerFace::SetFormat(const WAVEFORMATEX* format, int32_t which)
{
    if (!format || !format->nSamplesPerSec || format->nSamplesPerSec > 384000)
        return E_INVALIDARG;
    if (which == 0 && !m_e->device) {
        m_e->settings.nRate = format->nSamplesPerSec;
        RecordPorts_SetEngineRate(format->nSamplesPerSec);
    }
    return S_OK;
}

HRESULT CMixerFace::SetMixCallback(PFNNKMIXCALLBACK callback)
{
    EnterCriticalSection(&m_e->lock);
    m_e->mixCallback = callback;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

HRESULT CMixerFace::SetChannelCallback(PFNNKCHANNELCALLBACK callback)
{
    EnterCriticalSection(&m_e->lock);
    m_e->channelCallback = callback;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

HRESULT CMixerFace::SetScrub(int32_t on)
{
    // The travel is cleared before the flag is stored with release order. A playback thread that
    // sees scrubbing on therefore doesn't pick up steps left from an earlier scrub.
    m_e->scrubTravel.store(0);
    m_e->scrub.store(on ? 1 : 0, std::memory_order_release);
    return S_OK;
}

// S_FALSE is a success code too, so callers must compare with S_OK and not use SUCCEEDED.
HRESULT CMixerFace::IsScrubbing()
{
    return m_e->scrub.load(std::memory_order_acquire) ? S_OK : S_FALSE;
}

HRESULT CMixerFace::ScrubStep(int32_t frames, int32_t)
{
    if (!m_e->scrub.load(std::memory_order_acquire))
        return E_UNEXPECTED;
    // Steps add up until the playback thread takes them, so several between two blocks become one
    // travel. Negative frames move backwards.
    m_e->scrubTravel.fetch_add(frames);
    return S_OK;
}

} // namespace nkengine
