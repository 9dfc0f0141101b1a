// The kernel's transport and mixer engines: one engine for the process, its thread asking the host
// for every block of a run and summing the strips into the device.
#include <math.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "nkengine.h"
#include "platform/engine/nk_device.h"
#include "platform/engine/nk_record.h"

namespace nkengine {

namespace {

constexpr int32_t kDefaultBlock = 1024;
constexpr int64_t kNever = 0x7FFFFFFFFFFFFFFFLL;
constexpr int32_t kMaxBuses = 26;
constexpr int32_t kMaxEffects = 32;

struct tSTRIP {
    tNKSTRIPSTATE state;
    float peaks[2];
};

int64_t TimeToFrames(int64_t time, uint32_t rate)
{
    if (time >= kNever / 2)
        return kNever;
    return static_cast<int64_t>(static_cast<double>(time) * 1e-7 * rate + (time >= 0 ? 0.5 : -0.5));
}

int64_t FramesToTime(int64_t frames, uint32_t rate)
{
    return rate ? static_cast<int64_t>(floor(static_cast<double>(frames) * 1e7 / rate + 0.5)) : 0;
}

class CEngine;

class CMixerFace final : public INKMixer {
public:
    explicit CMixerFace(CEngine* e) : m_e(e) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetHost(PFNNKHOSTCALLBACK callback, uint32_t context) override;
    HRESULT STDMETHODCALLTYPE SetContext(const void* context) override;
    int32_t STDMETHODCALLTYPE GetMixerType() override { return NKMIXER_STEREO; }
    HRESULT STDMETHODCALLTYPE SetBusCount(int32_t buses, int32_t effects) override;
    int32_t STDMETHODCALLTYPE GetBusCount() override;
    HRESULT STDMETHODCALLTYPE GetStrip(int32_t kind, int32_t index, tNKSTRIPSTATE* state) override;
    HRESULT STDMETHODCALLTYPE SetStrip(int32_t kind, int32_t index, const tNKSTRIPSTATE* state) override;
    HRESULT STDMETHODCALLTYPE GetLevels(int32_t kind, int32_t index, float* peaks) override;
    HRESULT STDMETHODCALLTYPE GetPref(int32_t number, int64_t* value) override;
    HRESULT STDMETHODCALLTYPE SetPref(int32_t number, int64_t value) override;
    HRESULT STDMETHODCALLTYPE GetLoopPoint(tNKLOOPPOINT* loop) override;
    int64_t STDMETHODCALLTYPE GetEngineTime() override;
    HRESULT STDMETHODCALLTYPE SetMetronome(int32_t on) override;
    HRESULT STDMETHODCALLTYPE CheckDevice() override;
    HRESULT STDMETHODCALLTYPE OpenDevice(const tNKDEVICESETTINGS* settings) override;
    HRESULT STDMETHODCALLTYPE CloseDevice() override;
    int32_t STDMETHODCALLTYPE GetDeviceKind() override;
    HRESULT STDMETHODCALLTYPE Render(const tNKRENDERREQUEST* request) override;

private:
    CEngine* m_e;
};

class CTransportFace final : public INKTransport {
public:
    explicit CTransportFace(CEngine* e) : m_e(e) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetClientContext(PFNNKCLIENTCALLBACK callback, void* context) override;
    HRESULT STDMETHODCALLTYPE Start(uint32_t flags, int64_t time) override;
    HRESULT STDMETHODCALLTYPE Stop(uint32_t flags, int64_t position) override;
    int32_t STDMETHODCALLTYPE IsRunning() override;
    HRESULT STDMETHODCALLTYPE GetPos(int64_t* time) override;
    int64_t STDMETHODCALLTYPE GetPosEx(int32_t) override;
    HRESULT STDMETHODCALLTYPE SetCurrentPos(int64_t time) override;
    HRESULT STDMETHODCALLTYPE SetPlayEnd(int64_t time) override;
    HRESULT STDMETHODCALLTYPE SetLoopPoint(const tNKLOOPPOINT* loop) override;
    HRESULT STDMETHODCALLTYPE SetRate(double rate, int32_t, uint32_t) override;
    double STDMETHODCALLTYPE GetRate() override;
    HRESULT STDMETHODCALLTYPE Suspend() override;
    HRESULT STDMETHODCALLTYPE Resume() override;

private:
    CEngine* m_e;
};

// Buffers of one run: one per bus and effect send, the master and the tracks' master block.
struct tRUNBUFFERS {
    std::vector<float> master, tracks, scratch;
    std::vector<std::vector<float>> buses, effects;
};

class CEngine {
public:
    CEngine() : mixer(this), transport(this)
    {
        InitializeCriticalSection(&lock);
        resumeEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        parkedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        master.state = {1.0f, 0.0f, 0, 0, 0};
    }

    // ---- shared state (under the lock) ----
    CRITICAL_SECTION lock;
    PFNNKHOSTCALLBACK host = nullptr;
    uint32_t hostContext = 0;
    PFNNKCLIENTCALLBACK client = nullptr;
    void* clientContext = nullptr;
    const void* mixerContext[3] = {};
    std::vector<tSTRIP> buses;      // index 0 unused; 1..N
    std::vector<tSTRIP> effects;
    tSTRIP master = {};
    std::map<int32_t, int64_t> prefs;
    tNKLOOPPOINT loop = {};
    int64_t playEnd = kNever;
    double rate = 1.0;
    int32_t metronome = 0;
    CAudioDevice* device = nullptr;
    tNKDEVICESETTINGS settings = {NKDEVICE_DEFAULT, 44100, 2, kDefaultBlock, nullptr};
    std::wstring devicePath;

    // ---- run state ----
    HANDLE thread = nullptr;
    std::atomic<int32_t> running{0};
    std::atomic<int32_t> stopRequest{0};
    std::atomic<int64_t> seekTo{-1};
    std::atomic<int64_t> position{0};     // frames: the next block's first frame
    std::atomic<int32_t> suspendDepth{0};
    std::atomic<int32_t> rendering{0};
    HANDLE resumeEvent = nullptr;         // set while not suspended
    HANDLE parkedEvent = nullptr;         // set while the thread waits in a suspension
    DWORD threadId = 0;
    uint32_t startFlags = 0;
    uint32_t runRate = 44100;
    uint16_t runChannels = 2;
    int32_t runBlock = kDefaultBlock;
    HRESULT runError = S_OK;
    std::atomic<int32_t> endedBySelf{0};  // the engine thread gave the stop notices itself

    CMixerFace mixer;
    CTransportFace transport;

    uint32_t Rate() const { return device ? runRate : settings.nRate; }

    int32_t Host(tMIXBLOCK* b, int32_t code, int32_t index, float* dst, int32_t count)
    {
        return host ? host(b, code, nullptr, index, dst, count, nullptr, 0) : (code == NKHOST_TRACKBLOCK ? NKHOST_SILENT : 0);
    }
    int32_t Notify(uint32_t code, uint32_t flags, int64_t* time)
    {
        EnterCriticalSection(&lock);
        PFNNKCLIENTCALLBACK fn = client;
        void* context = clientContext;
        LeaveCriticalSection(&lock);
        uint32_t f = flags;
        return fn ? fn(&transport, code, &f, context, time, 0) : 0;
    }
    // The stop notices of a run: on the thread that asked for the stop, or on the engine thread when
    // the run ended by itself.
    void NotifyStopped()
    {
        int64_t stopTime = FramesToTime(position.load(), runRate);
        Notify(NKNOTE_POLLOFF, startFlags, nullptr);
        Notify(NKNOTE_STOPPED, startFlags, &stopTime);
    }

    HRESULT EnsureDevice();
    void FillLoopFrames(tNKLOOPPOINT* l, uint32_t rate)
    {
        l->nStartFrames = TimeToFrames(l->tStart, rate);
        l->nLengthFrames = TimeToFrames(l->tLength, rate);
    }
    // One mix cycle of count frames at the position into the master buffer.
    void MixCycle(tMIXBLOCK* b, tRUNBUFFERS* r, int32_t count, bool render);
    void RunPlayback();
    static DWORD WINAPI ThreadProc(void* p)
    {
        static_cast<CEngine*>(p)->RunPlayback();
        return 0;
    }
    // Waits here (calling nothing) while the transport is suspended.
    void ParkIfSuspended()
    {
        while (suspendDepth.load(std::memory_order_acquire) > 0 && !stopRequest.load(std::memory_order_acquire)) {
            SetEvent(parkedEvent);
            WaitForSingleObject(resumeEvent, 50);
        }
        ResetEvent(parkedEvent);
    }
    HRESULT StopRun(uint32_t flags);
};

CEngine* Engine()
{
    static CEngine* e = new CEngine();
    return e;
}

void Apply(float* buf, int32_t frames, uint16_t ch, const tNKSTRIPSTATE& s, float* peaks)
{
    float gl = s.fGain, gr = s.fGain;
    if (ch == 2) {
        float pan = s.fPan < -1 ? -1 : s.fPan > 1 ? 1 : s.fPan;
        gl *= pan > 0 ? 1 - pan : 1;
        gr *= pan < 0 ? 1 + pan : 1;
    }
    float p0 = 0, p1 = 0;
    for (int32_t i = 0; i < frames; ++i) {
        float* f = buf + static_cast<size_t>(i) * ch;
        f[0] *= gl;
        p0 = fabsf(f[0]) > p0 ? fabsf(f[0]) : p0;
        if (ch > 1) {
            f[1] *= gr;
            p1 = fabsf(f[1]) > p1 ? fabsf(f[1]) : p1;
            for (uint16_t c = 2; c < ch; ++c)
                f[c] *= s.fGain;
        }
    }
    if (peaks) {
        peaks[0] = p0;
        peaks[1] = ch > 1 ? p1 : p0;
    }
}

void Add(float* dst, const float* src, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] += src[i];
}

void CEngine::MixCycle(tMIXBLOCK* b, tRUNBUFFERS* r, int32_t count, bool render)
{
    const uint16_t ch = runChannels;
    const size_t n = static_cast<size_t>(count) * ch;
    Host(b, render ? NKHOST_RENDERCYCLE : NKHOST_CYCLE, 0, nullptr, count);
    EnterCriticalSection(&lock);
    std::vector<tSTRIP> busStrips = buses, fxStrips = effects;
    tSTRIP masterStrip = master;
    int32_t click = metronome;
    LeaveCriticalSection(&lock);
    const int32_t nb = static_cast<int32_t>(busStrips.size()) - 1;
    bool solo = false;
    for (int32_t i = 1; i <= nb; ++i)
        solo = solo || busStrips[i].state.bSolo;

    // The tracks' blocks for every output.
    std::fill(r->tracks.begin(), r->tracks.begin() + n, 0.0f);
    b->pStrip = &master;
    if (Host(b, NKHOST_TRACKBLOCK, 0, r->tracks.data(), count) == NKHOST_SILENT)
        std::fill(r->tracks.begin(), r->tracks.begin() + n, 0.0f);
    for (int32_t i = 1; i <= nb; ++i) {
        float* buf = r->buses[i].data();
        std::fill(buf, buf + n, 0.0f);
        b->pStrip = &buses[i];
        if (Host(b, NKHOST_TRACKBLOCK, i, buf, count) == NKHOST_SILENT)
            std::fill(buf, buf + n, 0.0f);
    }
    for (size_t i = 0; i < fxStrips.size(); ++i) {
        float* buf = r->effects[i].data();
        std::fill(buf, buf + n, 0.0f);
        if (Host(b, NKHOST_FXSEND, static_cast<int32_t>(i), buf, count) == NKHOST_SILENT)
            std::fill(buf, buf + n, 0.0f);
    }

    // Bus stages from the last bus down, each into its output (a lower bus or the master).
    std::fill(r->master.begin(), r->master.begin() + n, 0.0f);
    float peaks[2];
    for (int32_t i = nb; i >= 1; --i) {
        float* buf = r->buses[i].data();
        b->pStrip = &buses[i];
        Host(b, NKHOST_BUSSTAGE, i, buf, count);
        const tNKSTRIPSTATE& s = busStrips[i].state;
        if (Host(b, NKHOST_STRIPGAIN, i, buf, count) != NKHOST_INPLACE)
            Apply(buf, count, ch, s, peaks);
        else
            Apply(buf, count, ch, {1.0f, 0.0f, 0, 0, 0}, peaks);
        bool audible = !s.bMute && (!solo || s.bSolo);
        int32_t out = s.nOutput > 0 && s.nOutput < i ? s.nOutput : 0;
        if (audible)
            Add(out ? r->buses[out].data() : r->master.data(), buf, n);
        EnterCriticalSection(&lock);
        if (i < static_cast<int32_t>(buses.size()))
            memcpy(buses[i].peaks, peaks, sizeof(peaks));
        LeaveCriticalSection(&lock);
    }
    for (size_t i = 0; i < fxStrips.size(); ++i) {
        float* buf = r->effects[i].data();
        Apply(buf, count, ch, fxStrips[i].state, peaks);
        if (!fxStrips[i].state.bMute)
            Add(r->master.data(), buf, n);
    }
    Add(r->master.data(), r->tracks.data(), n);
    b->pStrip = &master;
    Host(b, NKHOST_BUSSTAGE, 0, r->master.data(), count);
    if (click) {
        std::fill(r->scratch.begin(), r->scratch.begin() + n, 0.0f);
        if (Host(b, NKHOST_METRONOME, 0, r->scratch.data(), count) != NKHOST_SILENT)
            Add(r->master.data(), r->scratch.data(), n);
    }
    if (Host(b, NKHOST_STRIPGAIN, 0, r->master.data(), count) != NKHOST_INPLACE)
        Apply(r->master.data(), count, ch, masterStrip.state.bMute ? tNKSTRIPSTATE{0.0f, 0.0f, 1, 0, 0} : masterStrip.state, peaks);
    else
        Apply(r->master.data(), count, ch, {1.0f, 0.0f, 0, 0, 0}, peaks);
    EnterCriticalSection(&lock);
    memcpy(master.peaks, peaks, sizeof(peaks));
    LeaveCriticalSection(&lock);
}

void Prepare(tRUNBUFFERS* r, size_t samples, size_t buses, size_t effects)
{
    r->master.assign(samples, 0.0f);
    r->tracks.assign(samples, 0.0f);
    r->scratch.assign(samples, 0.0f);
    r->buses.assign(buses + 1, std::vector<float>(samples, 0.0f));
    r->effects.assign(effects, std::vector<float>(samples, 0.0f));
}

tMIXBLOCK MakeBlock(CEngine* e, uint32_t rate, uint16_t channels)
{
    tMIXBLOCK b = {};
    b.dwLeading = e->hostContext;
    b.pMixer = &e->mixer;
    b.nMixerType = NKMIXER_STEREO;
    b.dwSpeakerMask = channels == 1 ? 0x4 : 0x3;
    b.wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    b.wfx.nChannels = channels;
    b.wfx.nSamplesPerSec = rate;
    b.wfx.wBitsPerSample = 32;
    b.wfx.nBlockAlign = static_cast<WORD>(channels * 4);
    b.wfx.nAvgBytesPerSec = rate * b.wfx.nBlockAlign;
    b.dRate = 1.0;
    return b;
}

void CEngine::RunPlayback()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    tRUNBUFFERS r;
    EnterCriticalSection(&lock);
    const size_t nb = buses.empty() ? 0 : buses.size() - 1;
    const size_t nf = effects.size();
    LeaveCriticalSection(&lock);
    Prepare(&r, static_cast<size_t>(runBlock) * runChannels, nb, nf);
    tMIXBLOCK b = MakeBlock(this, runRate, runChannels);
    double frac = 0;
    b.nPosition = position.load();
    Host(&b, NKHOST_TIME, 0, nullptr, 0);
    Host(&b, NKHOST_START, 0, nullptr, 0);
    RecordPorts_BeginRun(startFlags, runRate, runBlock);
    while (!stopRequest.load(std::memory_order_acquire)) {
        ParkIfSuspended();
        if (stopRequest.load(std::memory_order_acquire))
            break;
        int64_t seek = seekTo.exchange(-1);
        if (seek >= 0) {
            position.store(seek);
            b.nPosition = seek;
            frac = 0;
            device->Stop();
            device->Start();
            Host(&b, NKHOST_START, 0, nullptr, 0);
        }
        EnterCriticalSection(&lock);
        tNKLOOPPOINT l = loop;
        int64_t end = playEnd == kNever ? kNever : TimeToFrames(playEnd, runRate);
        double speed = rate;
        LeaveCriticalSection(&lock);
        FillLoopFrames(&l, runRate);
        const bool looping = l.bLoop && l.nLengthFrames > 0;
        const int64_t loopEnd = l.nStartFrames + l.nLengthFrames;
        int64_t pos = position.load();
        int32_t count = runBlock;
        if (!looping && speed > 0 && pos >= end)
            break;  // the play end: the run ends by itself
        if (looping && speed > 0 && pos < loopEnd && pos + count > loopEnd)
            count = static_cast<int32_t>(loopEnd - pos);
        b.nPosition = pos;
        b.dRate = speed;
        RecordPorts_Cycle(pos, count);
        MixCycle(&b, &r, count, false);
        HRESULT hr = device->Write(r.master.data(), count);
        if (FAILED(hr)) {
            runError = hr;
            Notify(NKNOTE_ERROR, startFlags, nullptr);
            break;
        }
        frac += count * speed;
        int64_t step = static_cast<int64_t>(frac);
        frac -= static_cast<double>(step);
        pos += step;
        if (looping && speed > 0 && pos >= loopEnd && seekTo.load() < 0) {
            pos = l.nStartFrames;
            b.nPosition = pos;
            position.store(pos);
            Host(&b, NKHOST_POSITION, 0, nullptr, 0);
        }
        position.store(pos);
    }
    device->Stop();
    RecordPorts_EndRun();
    b.nPosition = position.load();
    Host(&b, NKHOST_STOP, 0, nullptr, 0);
    if (!stopRequest.load(std::memory_order_acquire)) {
        endedBySelf.store(1, std::memory_order_release);
        NotifyStopped();
    }
    running.store(0, std::memory_order_release);
}

HRESULT CEngine::EnsureDevice()
{
    if (device)
        return S_OK;
    int32_t kind = settings.nKind;
    CAudioDevice* d = nullptr;
    if (kind == NKDEVICE_DEFAULT || kind == NKDEVICE_WAVEOUT) {
        d = Device_Create(NKDEVICE_WAVEOUT, nullptr);
        if (d && FAILED(d->Open(settings.nRate, settings.nChannels, settings.nBlockFrames))) {
            delete d;
            d = nullptr;
        }
        if (!d && kind == NKDEVICE_WAVEOUT)
            return HRESULT_FROM_WIN32(ERROR_NOT_READY);
        kind = NKDEVICE_NULL;
    }
    if (!d) {
        d = Device_Create(kind, devicePath.c_str());
        if (!d)
            return E_OUTOFMEMORY;
        HRESULT hr = d->Open(settings.nRate, settings.nChannels, settings.nBlockFrames);
        if (FAILED(hr)) {
            delete d;
            return hr;
        }
    }
    device = d;
    runRate = settings.nRate;
    runChannels = settings.nChannels;
    runBlock = settings.nBlockFrames > 0 ? settings.nBlockFrames : kDefaultBlock;
    return S_OK;
}

HRESULT CEngine::StopRun(uint32_t flags)
{
    if (!thread)
        return NK_S_NOTRUNNING;
    stopRequest.store(1, std::memory_order_release);
    SetEvent(resumeEvent);
    if (GetCurrentThreadId() != threadId)
        WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
    if (!endedBySelf.exchange(0) && GetCurrentThreadId() != threadId)
        NotifyStopped();
    stopRequest.store(0, std::memory_order_release);
    if (suspendDepth.load() == 0)
        SetEvent(resumeEvent);
    else
        ResetEvent(resumeEvent);
    return S_OK;
}

// ---- the interfaces ----------------------------------------------------------------------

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
ULONG CMixerFace::Release() { return 1; }

HRESULT CMixerFace::SetHost(PFNNKHOSTCALLBACK callback, uint32_t context)
{
    if (m_e->thread)
        return E_UNEXPECTED;
    m_e->host = callback;
    m_e->hostContext = context;
    return S_OK;
}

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

HRESULT CMixerFace::SetBusCount(int32_t nb, int32_t nf)
{
    if (nb < 0 || nb > kMaxBuses || nf < 0 || nf > kMaxEffects)
        return E_INVALIDARG;
    if (m_e->thread || m_e->rendering.load())
        return E_UNEXPECTED;  // routing changes between runs
    EnterCriticalSection(&m_e->lock);
    tSTRIP unity = {{1.0f, 0.0f, 0, 0, 0}, {0, 0}};
    m_e->buses.resize(static_cast<size_t>(nb) + 1, unity);
    m_e->effects.resize(static_cast<size_t>(nf), unity);
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

int32_t CMixerFace::GetBusCount()
{
    EnterCriticalSection(&m_e->lock);
    int32_t n = m_e->buses.empty() ? 0 : static_cast<int32_t>(m_e->buses.size()) - 1;
    LeaveCriticalSection(&m_e->lock);
    return n;
}

// The strip of a kind and index, under the lock; null when there is none.
tSTRIP* FindStrip(CEngine* e, int32_t kind, int32_t index)
{
    switch (kind) {
    case NKSTRIP_MASTER: return index == 0 ? &e->master : nullptr;
    case NKSTRIP_BUS:
        if (index == 0)
            return &e->master;
        return index > 0 && index < static_cast<int32_t>(e->buses.size()) ? &e->buses[index] : nullptr;
    case NKSTRIP_ASSIGNFX:
        return index >= 0 && index < static_cast<int32_t>(e->effects.size()) ? &e->effects[index] : nullptr;
    }
    return nullptr;
}

HRESULT CMixerFace::GetStrip(int32_t kind, int32_t index, tNKSTRIPSTATE* state)
{
    if (!state)
        return E_POINTER;
    EnterCriticalSection(&m_e->lock);
    tSTRIP* s = FindStrip(m_e, kind, index);
    if (s)
        *state = s->state;
    LeaveCriticalSection(&m_e->lock);
    return s ? S_OK : E_INVALIDARG;
}

HRESULT CMixerFace::SetStrip(int32_t kind, int32_t index, const tNKSTRIPSTATE* state)
{
    if (!state || !(state->fGain == state->fGain) || !(state->fPan == state->fPan))
        return E_INVALIDARG;
    EnterCriticalSection(&m_e->lock);
    tSTRIP* s = FindStrip(m_e, kind, index);
    if (s)
        s->state = *state;
    LeaveCriticalSection(&m_e->lock);
    return s ? S_OK : E_INVALIDARG;
}

HRESULT CMixerFace::GetLevels(int32_t kind, int32_t index, float* peaks)
{
    if (!peaks)
        return E_POINTER;
    EnterCriticalSection(&m_e->lock);
    tSTRIP* s = FindStrip(m_e, kind, index);
    if (s)
        memcpy(peaks, s->peaks, sizeof(s->peaks));
    LeaveCriticalSection(&m_e->lock);
    return s ? S_OK : E_INVALIDARG;
}

HRESULT CMixerFace::GetPref(int32_t number, int64_t* value)
{
    if (!value)
        return E_POINTER;
    EnterCriticalSection(&m_e->lock);
    auto it = m_e->prefs.find(number);
    HRESULT hr = it == m_e->prefs.end() ? S_FALSE : S_OK;
    *value = it == m_e->prefs.end() ? 0 : it->second;
    LeaveCriticalSection(&m_e->lock);
    return hr;
}

HRESULT CMixerFace::SetPref(int32_t number, int64_t value)
{
    EnterCriticalSection(&m_e->lock);
    m_e->prefs[number] = value;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

HRESULT CMixerFace::GetLoopPoint(tNKLOOPPOINT* out)
{
    if (!out)
        return E_POINTER;
    EnterCriticalSection(&m_e->lock);
    *out = m_e->loop;
    LeaveCriticalSection(&m_e->lock);
    m_e->FillLoopFrames(out, m_e->Rate());
    return S_OK;
}

int64_t CMixerFace::GetEngineTime()
{
    return m_e->device ? m_e->device->Played() : 0;
}

HRESULT CMixerFace::SetMetronome(int32_t on)
{
    m_e->metronome = on ? 1 : 0;
    return S_OK;
}

HRESULT CMixerFace::CheckDevice()
{
    if (m_e->thread)
        return S_OK;
    return m_e->EnsureDevice();
}

HRESULT CMixerFace::OpenDevice(const tNKDEVICESETTINGS* settings)
{
    if (m_e->thread || m_e->rendering.load())
        return E_UNEXPECTED;
    CloseDevice();
    tNKDEVICESETTINGS s = settings ? *settings : tNKDEVICESETTINGS{NKDEVICE_DEFAULT, 44100, 2, kDefaultBlock, nullptr};
    if (!s.nRate || !s.nChannels || s.nChannels > 8 || s.nBlockFrames <= 0 || s.nBlockFrames > 65536)
        return E_INVALIDARG;
    m_e->settings = s;
    m_e->devicePath = s.pszFile ? s.pszFile : L"";
    m_e->settings.pszFile = nullptr;
    return m_e->EnsureDevice();
}

HRESULT CMixerFace::CloseDevice()
{
    if (m_e->thread)
        return E_UNEXPECTED;
    if (m_e->device) {
        m_e->device->Close();
        delete m_e->device;
        m_e->device = nullptr;
    }
    return S_OK;
}

int32_t CMixerFace::GetDeviceKind()
{
    return m_e->device ? m_e->device->Kind() : 0;
}

HRESULT CMixerFace::Render(const tNKRENDERREQUEST* q)
{
    if (!q || !q->pszFile || q->nFrames < 0 || !q->nRate || !q->nChannels || q->nChannels > 8)
        return E_INVALIDARG;
    if (m_e->thread || m_e->rendering.exchange(1))
        return E_UNEXPECTED;
    CAudioDevice* file = Device_Create(NKDEVICE_FILE, q->pszFile);
    const int32_t block = q->nBlockFrames > 0 && q->nBlockFrames <= 65536 ? q->nBlockFrames : kDefaultBlock;
    HRESULT hr = file ? file->Open(q->nRate, q->nChannels, block) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        // The run's format is the render's for the time it takes.
        uint32_t rate = m_e->runRate;
        uint16_t channels = m_e->runChannels;
        m_e->runRate = q->nRate;
        m_e->runChannels = q->nChannels;
        tRUNBUFFERS r;
        EnterCriticalSection(&m_e->lock);
        const size_t nb = m_e->buses.empty() ? 0 : m_e->buses.size() - 1;
        const size_t nf = m_e->effects.size();
        LeaveCriticalSection(&m_e->lock);
        Prepare(&r, static_cast<size_t>(block) * q->nChannels, nb, nf);
        tMIXBLOCK b = MakeBlock(m_e, q->nRate, q->nChannels);
        b.nPosition = q->nStartFrame;
        m_e->Host(&b, NKHOST_RENDERSTART, 0, nullptr, 0);
        file->Start();
        for (int64_t done = 0; done < q->nFrames && SUCCEEDED(hr); done += block) {
            int32_t count = q->nFrames - done < block ? static_cast<int32_t>(q->nFrames - done) : block;
            b.nPosition = q->nStartFrame + done;
            m_e->MixCycle(&b, &r, count, true);
            hr = file->Write(r.master.data(), count);
        }
        b.nPosition = q->nStartFrame + q->nFrames;
        m_e->Host(&b, NKHOST_RENDEREND, 0, nullptr, 0);
        file->Close();
        m_e->runRate = rate;
        m_e->runChannels = channels;
    }
    delete file;
    m_e->rendering.store(0);
    return hr;
}

HRESULT CTransportFace::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INKTransport)) {
        *out = static_cast<INKTransport*>(this);
    } else if (IsEqualIID(iid, IID_INKMixer)) {
        *out = static_cast<INKMixer*>(&m_e->mixer);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}
ULONG CTransportFace::AddRef() { return 2; }
ULONG CTransportFace::Release() { return 1; }

HRESULT CTransportFace::SetClientContext(PFNNKCLIENTCALLBACK callback, void* context)
{
    EnterCriticalSection(&m_e->lock);
    m_e->client = callback;
    m_e->clientContext = context;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

HRESULT CTransportFace::Start(uint32_t flags, int64_t time)
{
    CEngine* e = m_e;
    if (e->rendering.load())
        return E_UNEXPECTED;
    if (e->thread && e->running.load()) {
        if (time >= 0)
            e->seekTo.store(TimeToFrames(time, e->runRate));
        return S_OK;
    }
    if (e->thread)
        e->StopRun(flags);  // a run that ended by itself
    HRESULT hr = e->EnsureDevice();
    if (FAILED(hr))
        return hr;
    if (time >= 0)
        e->position.store(TimeToFrames(time, e->runRate));
    e->startFlags = flags;
    e->runError = S_OK;
    e->seekTo.store(-1);
    e->endedBySelf.store(0);
    // The start notices come on the thread that asked; a client that refuses the start (a recorder
    // that cannot open its files) keeps the engine stopped.
    int64_t startTime = FramesToTime(e->position.load(), e->runRate);
    int32_t refused = e->Notify(NKNOTE_START, flags, &startTime);
    if (refused < 0)
        return refused;
    e->device->Start();
    e->running.store(1, std::memory_order_release);
    e->thread = CreateThread(nullptr, 0, CEngine::ThreadProc, e, CREATE_SUSPENDED, &e->threadId);
    if (!e->thread) {
        e->running.store(0);
        return HRESULT_FROM_WIN32(GetLastError());
    }
    e->Notify(NKNOTE_PLAYSTATE, flags, &startTime);
    e->Notify(NKNOTE_POLLON, flags, nullptr);
    ResumeThread(e->thread);
    return S_OK;
}

HRESULT CTransportFace::Stop(uint32_t flags, int64_t position)
{
    CEngine* e = m_e;
    HRESULT hr = e->StopRun(flags);
    if (position >= 0)
        e->position.store(TimeToFrames(position, e->runRate));
    return hr;
}

int32_t CTransportFace::IsRunning()
{
    return m_e->running.load(std::memory_order_acquire);
}

HRESULT CTransportFace::GetPos(int64_t* time)
{
    if (!time)
        return E_POINTER;
    *time = GetPosEx(0);
    return S_OK;
}

int64_t CTransportFace::GetPosEx(int32_t)
{
    return FramesToTime(m_e->position.load(), m_e->Rate());
}

HRESULT CTransportFace::SetCurrentPos(int64_t time)
{
    if (time < 0)
        return E_INVALIDARG;
    if (m_e->thread && m_e->running.load())
        m_e->seekTo.store(TimeToFrames(time, m_e->runRate));
    else
        m_e->position.store(TimeToFrames(time, m_e->Rate()));
    return S_OK;
}

HRESULT CTransportFace::SetPlayEnd(int64_t time)
{
    EnterCriticalSection(&m_e->lock);
    m_e->playEnd = time < 0 ? kNever : time;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

HRESULT CTransportFace::SetLoopPoint(const tNKLOOPPOINT* loop)
{
    if (!loop || loop->tStart < 0 || loop->tLength < 0)
        return E_INVALIDARG;
    EnterCriticalSection(&m_e->lock);
    m_e->loop = *loop;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

HRESULT CTransportFace::SetRate(double rate, int32_t, uint32_t)
{
    if (!(rate == rate) || rate < -32 || rate > 32)
        return E_INVALIDARG;
    EnterCriticalSection(&m_e->lock);
    m_e->rate = rate;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

double CTransportFace::GetRate()
{
    EnterCriticalSection(&m_e->lock);
    double r = m_e->rate;
    LeaveCriticalSection(&m_e->lock);
    return r;
}

HRESULT CTransportFace::Suspend()
{
    CEngine* e = m_e;
    if (e->suspendDepth.fetch_add(1) == 0) {
        ResetEvent(e->resumeEvent);
        // The thread reaches its waiting place at the next cycle boundary.
        if (e->thread && e->running.load() && GetCurrentThreadId() != e->threadId) {
            HANDLE both[2] = {e->parkedEvent, e->thread};
            WaitForMultipleObjects(2, both, FALSE, INFINITE);
        }
    }
    return S_OK;
}

HRESULT CTransportFace::Resume()
{
    CEngine* e = m_e;
    int32_t d = e->suspendDepth.load();
    while (d > 0 && !e->suspendDepth.compare_exchange_weak(d, d - 1)) {
    }
    if (d <= 0)
        return S_FALSE;
    if (d == 1)
        SetEvent(e->resumeEvent);
    return S_OK;
}

} // namespace

} // namespace nkengine

using nkengine::Engine;

HRESULT NKCALL Transport_QueryInternalInterface(REFIID iid, void** out)
{
    return Engine()->transport.QueryInterface(iid, out);
}

HRESULT NKCALL Mixer_QueryAudioInterface(REFIID iid, void** out)
{
    return Engine()->mixer.QueryInterface(iid, out);
}

void NKCALL Transport_Cleanup(void)
{
    nkengine::CEngine* e = Engine();
    e->StopRun(0);
    e->mixer.CloseDevice();
}

int64_t NKCALL NKMixer_AdjustforLoop(const tNKLOOPPOINT* l, int64_t position)
{
    if (!l || !l->bLoop || l->nLengthFrames <= 0)
        return position;
    const int64_t end = l->nStartFrames + l->nLengthFrames;
    if (position < end)
        return position;
    return l->nStartFrames + (position - l->nStartFrames) % l->nLengthFrames;
}

int32_t NKCALL NKMixer_BoundbyLoop(const tNKLOOPPOINT* l, int64_t position, int32_t count)
{
    if (!l || !l->bLoop || l->nLengthFrames <= 0 || count <= 0)
        return count;
    const int64_t end = l->nStartFrames + l->nLengthFrames;
    if (position >= end || position + count <= end)
        return count;
    return static_cast<int32_t>(end - position);
}
