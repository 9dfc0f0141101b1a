// The kernel's transport and mixer engines, shared by their sources: the engine record, its two
// interfaces and the buffers of a run. nk_engine.cpp holds the engine and its transport,
// nk_engine_mix.cpp a cycle's mix, nk_engine_run.cpp the runs' threads, nk_engine_mixer.cpp the
// mixer interface.
#pragma once
#include <math.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "nkengine.h"
#include "platform/engine/nk_device.h"
#include "platform/engine/nk_strip.h"
#include "platform/engine/nk_videoout.h"
#include "nksync.h"

namespace nkengine {

constexpr int32_t kDefaultBlock = 1024;
constexpr int64_t kNever = 0x7FFFFFFFFFFFFFFFLL;
constexpr int32_t kMaxBuses = 26;
constexpr int32_t kMaxEffects = 32;
constexpr int32_t kSurroundChannels = 6;
constexpr int32_t kMaxGraphFx = 32;
// The 5.1 master's groups in the order the host is asked for them, and where each sits.
constexpr uint32_t kGroupMasks[3] = {NKMASK_FRONT, NKMASK_REAR, NKMASK_CENTER};
constexpr int32_t kGroupChannel[3] = {0, 4, 2};

// The output ports of a device with the channels: a port per pair (a mono device has one) and,
// from six channels, one more for the first six together, a 5.1 group. The engine's strips and
// the driver models' lists both come from here, so they never disagree.
int32_t PortCount(uint16_t devCh);
void PortLabel(uint16_t devCh, int32_t port, wchar_t* name, size_t capacity);
// The speakers of a port: the pairs in the order of a 5.1 (7.1) stream: front, centre and LFE,
// rear, side.
uint32_t PortMask(uint16_t devCh, int32_t port);

inline int64_t TimeToFrames(int64_t time, uint32_t rate)
{
    if (time >= kNever / 2)
        return kNever;
    return static_cast<int64_t>(static_cast<double>(time) * 1e-7 * rate + (time >= 0 ? 0.5 : -0.5));
}

inline int64_t FramesToTime(int64_t frames, uint32_t rate)
{
    return rate ? static_cast<int64_t>(floor(static_cast<double>(frames) * 1e7 / rate + 0.5)) : 0;
}

class CEngine;
CEngine* Engine();

class CMixerFace final : public INKMixer {
public:
    explicit CMixerFace(CEngine* e) : m_e(e) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetHost(PFNNKHOSTCALLBACK callback, uint32_t context) override;
    HRESULT STDMETHODCALLTYPE SetContext(const void* context) override;
    int32_t STDMETHODCALLTYPE GetMixerType() override;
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
    HRESULT STDMETHODCALLTYPE SetMasterMode(int32_t mode, uint32_t channels) override;
    HRESULT STDMETHODCALLTYPE FindStrip(INKMixerStrip** strip, int32_t kind, int32_t index) override;
    int32_t STDMETHODCALLTYPE GetStripCount(int32_t kind) override;
    HRESULT STDMETHODCALLTYPE AddBus(int32_t routing, INKMixerStrip** strip) override;
    HRESULT STDMETHODCALLTYPE AddAssignableFx(int32_t routing, INKMixerStrip** strip) override;
    HRESULT STDMETHODCALLTYPE DeleteStrips(int32_t kind) override;
    HRESULT STDMETHODCALLTYPE EnumStrips(IEnumUnknown** strips) override;
    HRESULT STDMETHODCALLTYPE EnumInputPorts(IEnumUnknown** ports) override;
    HRESULT STDMETHODCALLTYPE SetWindow(HWND window) override;
    HWND STDMETHODCALLTYPE GetWindow() override;
    HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format, int32_t which) override;
    HRESULT STDMETHODCALLTYPE SetChannelCallback(PFNNKCHANNELCALLBACK callback) override;
    HRESULT STDMETHODCALLTYPE SetMixCallback(PFNNKMIXCALLBACK callback) override;
    HRESULT STDMETHODCALLTYPE SetScrub(int32_t on) override;
    HRESULT STDMETHODCALLTYPE IsScrubbing() override;
    HRESULT STDMETHODCALLTYPE ScrubStep(int32_t frames, int32_t flags) override;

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
    HRESULT STDMETHODCALLTYPE StartPreview(uint32_t flags, int64_t time, int64_t end, const tNKLOOPPOINT* loop,
                                           double rate) override;
    HRESULT STDMETHODCALLTYPE StopPreview(uint32_t flags) override;
    HRESULT STDMETHODCALLTYPE SeekPreview(int64_t time, int64_t end, const tNKLOOPPOINT* loop) override;
    int64_t STDMETHODCALLTYPE GetPreviewPos() override;
    int32_t STDMETHODCALLTYPE IsPreviewRunning() override;
    HRESULT STDMETHODCALLTYPE SetPreviewRate(double rate) override;
    double STDMETHODCALLTYPE GetPreviewRate() override;
    HRESULT STDMETHODCALLTYPE SetTempo(uint32_t beatMicroseconds) override;
    uint32_t STDMETHODCALLTYPE GetTempo() override;
    HRESULT STDMETHODCALLTYPE SetOffset(int64_t offset) override;
    int64_t STDMETHODCALLTYPE GetOffset() override;

private:
    CEngine* m_e;
};

// One cycle's copy of the strips.
struct tCYCLESTRIPS {
    std::vector<tSTRIPPARAMS> buses, effects;
    std::vector<CStrip*> busObjects, fxObjects;
    tSTRIPPARAMS master;
    bool surround = false;
    int32_t click = 0;
    float clickGain = 1.0f;
    PFNNKMIXCALLBACK mixInto = nullptr;
    PFNNKCHANNELCALLBACK fold = nullptr;
};

// The delays that line the mix's paths up against the effect graphs' latency: every block reaches
// its bus or the master as late as the latest one there (the tracks' own block counting as on
// time), so that what the graphs delay stays in step with what they do not. The master's output
// is late by the total.
struct tALIGNMENT {
    std::vector<int32_t> busIn;    // how late bus i's input is: the tracks' block is delayed by this
    std::vector<int32_t> busOut;   // how late bus i's output leaves
    std::vector<int32_t> fxOut;    // how late assignable effect i's output leaves
    std::vector<int32_t> order;    // the buses, the farthest from the master first
    std::vector<int32_t> depth;    // the hops to the master of each in order
    int32_t masterIn = 0;
    int32_t total = 0;

    // The delay a strip's output needs at its target.
    int32_t Needed(int32_t target, int32_t late) const
    {
        const int32_t at = target >= 0 ? busIn[static_cast<size_t>(target)] : target == -1 ? masterIn : late;
        return at > late ? at - late : 0;
    }
};

// Buffers of one run, made for the most strips a run can have: strips may come and go between
// cycles. Buses and effect sends are stereo (mono on a mono device); the master has six channels
// in 5.1; the device block has the device's channels. The cycle's copy of the strips and its
// alignment live here too, made as large as they can become, so that no cycle allocates.
struct tRUNBUFFERS {
    std::vector<float> master, group, scratch, out;
    std::vector<std::vector<float>> buses, effects;
    tCYCLESTRIPS strips;
    tALIGNMENT align;
};

class CEngine {
public:
    CEngine() : mixer(this), transport(this)
    {
        InitializeCriticalSection(&lock);
        InitializeCriticalSection(&runLock);
        resumeEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        parkedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        master = MakeStrip(NKSTRIP_MASTER, 0);
        preview = MakeStrip(NKSTRIP_PREVIEW, 0);
        preview->m_number = -1;
        MakePorts(2);
        VideoOut_SetClock([] { return Engine()->transport.GetPosEx(0); });
    }

    // ---- shared state (under the lock) ----
    CRITICAL_SECTION lock;
    PFNNKHOSTCALLBACK host = nullptr;
    uint32_t hostContext = 0;
    PFNNKCHANNELCALLBACK channelCallback = nullptr;
    PFNNKMIXCALLBACK mixCallback = nullptr;
    PFNNKCLIENTCALLBACK client = nullptr;
    void* clientContext = nullptr;
    const void* mixerContext[3] = {};
    std::vector<CStrip*> buses;      // bus n at n - 1
    std::vector<CStrip*> effects;
    std::vector<CStrip*> ports;
    CStrip* master = nullptr;
    CStrip* preview = nullptr;
    int32_t masterMode = NKMIXER_STEREO;
    int32_t nextId = 1;
    HWND window = nullptr;
    std::map<int32_t, int64_t> prefs;
    tNKLOOPPOINT loop = {};
    int64_t playEnd = kNever;
    double rate = 1.0;
    uint32_t beatMicroseconds = 500000;   // 120 beats a minute
    int64_t timeOffset = 0;
    int32_t metronome = 0;
    float metronomeGain = 1.0f;
    PFNNKMIXERPREFCALLBACK prefCallback = nullptr;
    void* prefContext = nullptr;
    CAudioDevice* device = nullptr;
    tNKDEVICESETTINGS settings = {NKDEVICE_DEFAULT, 44100, 2, kDefaultBlock, nullptr};
    std::wstring devicePath;

    // ---- run state ----
    // The run's thread is made and let go of under runLock (but by the engine thread itself, which
    // never waits for it): a render on another thread may let go of a run that ended by itself.
    CRITICAL_SECTION runLock;
    HANDLE thread = nullptr;
    std::atomic<int32_t> running{0};
    std::atomic<int32_t> stopRequest{0};
    std::atomic<int64_t> seekTo{-1};
    std::atomic<int64_t> position{0};     // frames: the next block's first frame
    std::atomic<int32_t> suspendDepth{0};
    std::atomic<int32_t> scrub{0};
    std::atomic<int64_t> scrubTravel{0};  // frames the steps asked for and no cycle took yet
    std::atomic<int32_t> rendering{0};
    bool renderClick = false;   // an offline render that asked for the metronome
    HANDLE resumeEvent = nullptr;         // set while not suspended
    HANDLE parkedEvent = nullptr;         // set while the thread waits in a suspension
    DWORD threadId = 0;
    uint32_t startFlags = 0;
    uint32_t runRate = 44100;
    uint16_t runChannels = 2;
    int32_t runBlock = kDefaultBlock;
    HRESULT runError = S_OK;
    std::atomic<int32_t> endedBySelf{0};  // the engine thread gave the stop notices itself
    // While the input is monitored and nothing plays, a run of its own keeps the device going with
    // the live input only (the position stands). Started and stopped under monitorLock.
    CSrwLock monitorLock;
    HANDLE monitorThread = nullptr;
    std::atomic<int32_t> monitorStop{0};
    int32_t monitorHold = 0;              // operations that need the engine to themselves
    // The preview: changed under previewLock, which the mixing thread holds for the preview's part
    // of a cycle, so that its set-up and end messages never meet a block.
    CSrwLock previewLock;
    std::atomic<int32_t> previewOn{0};
    std::atomic<int64_t> previewPos{0};   // frames at the run's rate
    double previewFrac = 0;
    int64_t previewEnd = kNever;          // 100-ns
    tNKLOOPPOINT previewLoop = {};
    std::atomic<double> previewRate{1.0};
    uint32_t previewFlags = 0;
    const void* previewContext[3] = {};

    CMixerFace mixer;
    CTransportFace transport;

    uint32_t Rate() const { return device ? runRate : settings.nRate; }

    // A preference as set, else as the preference callback answers it; false when neither knows it.
    bool FindPref(int32_t id, int64_t* v)
    {
        EnterCriticalSection(&lock);
        auto it = prefs.find(id);
        const bool found = it != prefs.end();
        if (found)
            *v = it->second;
        PFNNKMIXERPREFCALLBACK fn = prefCallback;
        void* context = prefContext;
        LeaveCriticalSection(&lock);
        if (found)
            return true;
        if (!fn)
            return false;
        const bool wide = id == 6 || id == 7 || id == 10 || id == 11 || id == 145;
        int64_t wideValue = 0;
        int32_t narrow = 0;
        if (fn(&mixer, context, id, wide ? static_cast<void*>(&wideValue) : static_cast<void*>(&narrow)) != 0)
            return false;
        *v = wide ? wideValue : narrow;
        return true;
    }
    // The monitor switches, read by the engine thread on every block.
    std::atomic<int32_t> dimOutput{0}, downmixOutput{0};
    void MonitorOutput(float* out, int32_t frames)
    {
        const bool dim = dimOutput.load(std::memory_order_relaxed) != 0;
        const bool down = downmixOutput.load(std::memory_order_relaxed) != 0 && runChannels >= 6;
        if (!dim && !down)
            return;
        const int ch = runChannels;
        const float gain = dim ? 0.1f : 1.0f;
        constexpr float kSide = 0.70710678f;
        for (int32_t i = 0; i < frames; ++i) {
            float* f = out + static_cast<size_t>(i) * ch;
            if (down) {
                // L R C LFE Ls Rs: the centre and each surround into its side; the LFE is left out.
                const float l = f[0] + kSide * (f[2] + f[4]), r = f[1] + kSide * (f[2] + f[5]);
                for (int c = 2; c < ch; ++c)
                    f[c] = 0.0f;
                f[0] = l;
                f[1] = r;
            }
            if (dim)
                for (int c = 0; c < ch; ++c)
                    f[c] *= gain;
        }
    }
    int64_t PrefOr(int32_t id, int64_t fallback)
    {
        int64_t v = fallback;
        return FindPref(id, &v) ? v : fallback;
    }
    static int32_t FxLimit()
    {
        const int64_t n = Engine()->PrefOr(NKPREF_MAXFXPERGRAPH, kMaxGraphFx);
        return n < 0 ? 0 : n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
    }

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

    // ---- strips (under the lock) ----
    CStrip* MakeStrip(int32_t kind, int32_t routing)
    {
        CStrip* s = new CStrip(&lock, kind, nextId++, routing);
        s->m_pfnRemove = RemoveStrip;
        s->m_pfnOutputName = OutputName;
        s->m_pfnFxLimit = FxLimit;
        return s;
    }
    // Ports: one per pair of the device's channels (a mono device has one), and with six channels
    // or more one more for the first six together, a 5.1 group.
    void MakePorts(uint16_t channels)
    {
        const size_t n = static_cast<size_t>(PortCount(channels));
        if (n == ports.size())
            return;
        for (CStrip* p : ports) {
            p->m_removed = true;
            p->Release();
        }
        ports.clear();
        for (size_t i = 0; i < n; ++i) {
            CStrip* p = new CStrip(&lock, NKSTRIP_OUTPUTPORT, static_cast<int32_t>(i), 0);
            p->m_pfnOutputName = OutputName;
            wchar_t name[64];
            PortLabel(channels, static_cast<int32_t>(i), name, 64);
            p->SetName(name);
            ports.push_back(p);
        }
    }
    void Renumber()
    {
        for (size_t i = 0; i < buses.size(); ++i)
            buses[i]->m_number = static_cast<int32_t>(i + 1);
        for (size_t i = 0; i < effects.size(); ++i)
            effects[i]->m_number = static_cast<int32_t>(i);
        master->m_pairs = masterMode == NKMIXER_51 ? 3 : 1;
    }
    HRESULT Add(std::vector<CStrip*>& list, int32_t kind, int32_t limit, int32_t routing, INKMixerStrip** out)
    {
        if (out)
            *out = nullptr;
        if (static_cast<int32_t>(list.size()) >= limit)
            return S_FALSE;
        CStrip* s = MakeStrip(kind, routing);
        list.push_back(s);
        Renumber();
        if (out) {
            s->AddRef();
            *out = s;
        }
        return S_OK;
    }
    static void Drop(std::vector<CStrip*>& list, size_t from)
    {
        for (size_t i = list.size(); i > from; --i) {
            list[i - 1]->m_removed = true;
            list[i - 1]->Release();
        }
        list.resize(from);
    }
    static HRESULT RemoveStrip(CStrip* s);
    static void OutputName(const CStrip* s, wchar_t* buffer, int32_t capacity);

    HRESULT EnsureDevice();
    void FillLoopFrames(tNKLOOPPOINT* l, uint32_t rate)
    {
        l->nStartFrames = TimeToFrames(l->tStart, rate);
        l->nLengthFrames = TimeToFrames(l->tLength, rate);
    }
    void Snapshot(tCYCLESTRIPS* c);
    bool StripStages(tMIXBLOCK* b, int32_t index, float* buf, int32_t count, uint16_t ch, const tSTRIPPARAMS& s,
                     float* peaks, CStrip* graph);
    // A run or a render starts: every graph's plug-ins start afresh at the rate.
    void StartGraphs(DWORD rate)
    {
        EnterCriticalSection(&lock);
        if (master)
            master->StartRun(rate);
        for (auto* list : {&buses, &effects})
            for (CStrip* s : *list)
                s->StartRun(rate);
        LeaveCriticalSection(&lock);
    }
    // The strip's effects on a block, with the graph held still.
    // A strip without plug-ins costs no lock.
    void RunGraph(CStrip* strip, float* buf, int32_t count, uint16_t ch)
    {
        if (!strip->HasFx())
            return;
        EnterCriticalSection(&lock);
        strip->RunFx(buf, count, ch);
        LeaveCriticalSection(&lock);
    }
    // One mix cycle of count frames at the position into the device block (r->out).
    void MixCycle(tMIXBLOCK* b, tRUNBUFFERS* r, int32_t count, bool render, bool monitorOnly = false);
    void RunPlayback();
    void RunMonitor();
    static DWORD WINAPI MonitorProc(void* p)
    {
        static_cast<CEngine*>(p)->RunMonitor();
        return 0;
    }
    // Starts the monitor run when it is wanted and stops it when not (hold: keep it stopped while an
    // operation needs the engine alone, until the matching release).
    void SyncMonitorRun();
    void HoldMonitorRun(bool hold);
    // Releases a hold without starting the monitor run again.
    void HoldMonitorRunReleaseOnly()
    {
        std::lock_guard<CSrwLock> hold(monitorLock);
        --monitorHold;
    }
    void StopMonitorRunLocked();
    HRESULT StartRun(uint32_t flags, int64_t time);
    HRESULT StartRunLocked(uint32_t flags, int64_t time);
    // The preview's block into the device block, and its position moved on (lock not held).
    void MixPreview(tMIXBLOCK* b, tRUNBUFFERS* r, int32_t count, float* out, uint16_t devCh, int32_t nports);
    // Ends the preview with its end message (previewLock held); the caller gives the notice.
    void EndPreviewLocked(int64_t* time);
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
    HRESULT StopRunLocked(uint32_t flags);
    // A run that ended by itself keeps its thread until it is let go of: before the engine is used
    // for anything a run forbids, it is, so that the engine is as before the run. True while a run
    // goes on (or one ends on this, the engine's, thread).
    bool RunOpen()
    {
        if (thread && !running.load(std::memory_order_acquire) && GetCurrentThreadId() != threadId) {
            EnterCriticalSection(&runLock);
            if (thread && !running.load(std::memory_order_acquire))
                StopRun(0);
            LeaveCriticalSection(&runLock);
        }
        return thread != nullptr;
    }
};

// Shared pieces of the mix (nk_engine_mix.cpp).
// Adds a stereo (or mono) block into channels of a wider one.
void AddInto(float* dst, uint16_t dstCh, int32_t first, const float* src, uint16_t srcCh, int32_t frames,
             float gain = 1.0f);
int32_t BusOf(int32_t routing);
void Align(const tCYCLESTRIPS& c, CStrip* master, tALIGNMENT* a);
void Prepare(tRUNBUFFERS* r, int32_t block, uint16_t channels);
tMIXBLOCK MakeBlock(CEngine* e, uint32_t rate, uint16_t channels);

} // namespace nkengine
