// The kernel's transport and mixer engines: one engine for the process, its thread asking the host
// for every block of a run and summing the strips into the device.
#include <emmintrin.h>
#include <math.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "nkaudio.h"
#include "nkengine.h"
#include "platform/engine/nk_device.h"
#include "platform/engine/nk_record.h"
#include "platform/engine/nk_wavein.h"
#include "platform/engine/nk_strip.h"
#include "platform/engine/nk_videoout.h"
#include "nksync.h"

namespace nkengine {

namespace {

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
int32_t PortCount(uint16_t devCh)
{
    const int32_t pairs = devCh <= 2 ? 1 : devCh / 2;
    return pairs + (devCh >= 6 ? 1 : 0);
}

void PortLabel(uint16_t devCh, int32_t port, wchar_t* name, size_t capacity)
{
    const int32_t pairs = devCh <= 2 ? 1 : devCh / 2;
    if (devCh <= 1)
        swprintf(name, capacity, L"Output 1");
    else if (port == pairs)
        swprintf(name, capacity, L"Outputs 1-6 (5.1)");
    else
        swprintf(name, capacity, L"Output %d/%d", static_cast<int>(2 * port + 1), static_cast<int>(2 * port + 2));
}

// The speakers of a port: the pairs in the order of a 5.1 (7.1) stream: front, centre and LFE,
// rear, side.
uint32_t PortMask(uint16_t devCh, int32_t port)
{
    static const uint32_t kPairs[4] = {0x3, 0xC, 0x30, 0x600};
    const int32_t pairs = devCh <= 2 ? 1 : devCh / 2;
    if (devCh <= 1)
        return port == 0 ? 0x4u : 0u;
    if (port == pairs && devCh >= 6)
        return 0x3Fu;
    return port >= 0 && port < pairs && port < 4 ? kPairs[port] : 0u;
}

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

CEngine* Engine()
{
    static CEngine* e = new CEngine();
    return e;
}

HRESULT CEngine::RemoveStrip(CStrip* s)
{
    CEngine* e = Engine();
    std::vector<CStrip*>& list = s->GetKind() == NKSTRIP_BUS ? e->buses : e->effects;
    auto it = std::find(list.begin(), list.end(), s);
    if (it == list.end())
        return S_FALSE;
    list.erase(it);
    s->m_removed = true;
    e->Renumber();
    s->Release();
    return S_OK;
}

void CEngine::OutputName(const CStrip* s, wchar_t* buffer, int32_t capacity)
{
    CEngine* e = Engine();
    int32_t routing = s->m_params.outputs[0];
    if (s->Kind() == NKSTRIP_ASSIGNFX && routing >= 0)
        routing = routing == 0 ? NKROUTE_MASTER : static_cast<int32_t>(NKROUTE_TOBUS | static_cast<uint32_t>(routing));
    const CStrip* target = nullptr;
    if (routing >= 0) {
        target = routing < static_cast<int32_t>(e->ports.size()) ? e->ports[routing] : nullptr;
    } else {
        int32_t n = static_cast<int32_t>(static_cast<uint32_t>(routing) & ~NKROUTE_TOBUS);
        target = n == 0 ? e->master : n <= static_cast<int32_t>(e->buses.size()) ? e->buses[n - 1] : nullptr;
    }
    if (target) {
        wcsncpy(buffer, target->Name(), static_cast<size_t>(capacity) - 1);
        buffer[capacity - 1] = 0;
    }
}

// Gain, balance and mono of a stereo (or mono) block, in place, with its peaks.
void ApplyStereo(float* buf, int32_t frames, uint16_t ch, const tSTRIPPARAMS& s, bool gain, float* peaks)
{
    float gl = gain ? s.level[0] : 1.0f, gr = gain ? s.level[1] : 1.0f;
    if (ch == 2 && gain) {
        float pan = static_cast<float>(s.pan.x < -1 ? -1 : s.pan.x > 1 ? 1 : s.pan.x);
        gl *= pan > 0 ? 1 - pan : 1;
        gr *= pan < 0 ? 1 + pan : 1;
    }
    float p0 = 0, p1 = 0;
    int32_t i = 0;
    if (ch == 2 && !s.mono) {
        // Two frames a step; the peaks as the frame loop keeps them (a NaN never becomes one).
        const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        __m128 peak = _mm_setzero_ps();
        for (; i + 2 <= frames; i += 2) {
            const __m128 v = _mm_mul_ps(_mm_loadu_ps(buf + 2 * i), g);
            _mm_storeu_ps(buf + 2 * i, v);
            peak = _mm_max_ps(_mm_and_ps(v, magnitude), peak);
        }
        float lanes[4];
        _mm_storeu_ps(lanes, peak);
        p0 = lanes[0] > lanes[2] ? lanes[0] : lanes[2];
        p1 = lanes[1] > lanes[3] ? lanes[1] : lanes[3];
    }
    for (; i < frames; ++i) {
        float* f = buf + static_cast<size_t>(i) * ch;
        if (ch == 1) {
            f[0] *= gl;
            p0 = fabsf(f[0]) > p0 ? fabsf(f[0]) : p0;
            continue;
        }
        if (s.mono)
            f[0] = f[1] = 0.5f * (f[0] + f[1]);
        f[0] *= gl;
        f[1] *= gr;
        p0 = fabsf(f[0]) > p0 ? fabsf(f[0]) : p0;
        p1 = fabsf(f[1]) > p1 ? fabsf(f[1]) : p1;
    }
    if (peaks) {
        peaks[0] = p0;
        peaks[1] = ch > 1 ? p1 : p0;
    }
}

void ScaleByInput(float* buf, int32_t frames, uint16_t ch, const tSTRIPPARAMS& s)
{
    if (s.input[0] == 1.0f && (ch == 1 || s.input[1] == 1.0f))
        return;
    int32_t i = 0;
    if (ch == 2) {
        const __m128 g = _mm_setr_ps(s.input[0], s.input[1], s.input[0], s.input[1]);
        for (; i + 2 <= frames; i += 2)
            _mm_storeu_ps(buf + 2 * i, _mm_mul_ps(_mm_loadu_ps(buf + 2 * i), g));
    }
    for (; i < frames; ++i)
        for (uint16_t c = 0; c < ch; ++c)
            buf[static_cast<size_t>(i) * ch + c] *= s.input[c];
}

// Adds a stereo (or mono) block into channels of a wider one.
void AddInto(float* dst, uint16_t dstCh, int32_t first, const float* src, uint16_t srcCh, int32_t frames,
             float gain = 1.0f)
{
    if (gain == 0.0f)
        return;
    if (srcCh == dstCh && first == 0) {
        NkAudio_MixFloat(dst, src, frames * srcCh, gain);
        return;
    }
    for (int32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < srcCh && first + c < dstCh; ++c)
            dst[static_cast<size_t>(i) * dstCh + first + c] += gain * src[static_cast<size_t>(i) * srcCh + c];
}

int32_t BusOf(int32_t routing)
{
    return static_cast<int32_t>(static_cast<uint32_t>(routing) & ~NKROUTE_TOBUS);
}

// How many buses lie between a bus and the master or a port (a bus feeding a bus is mixed first);
// a loop or a missing bus counts as feeding the master.
int32_t Depth(const std::vector<tSTRIPPARAMS>& buses, int32_t i)
{
    int32_t depth = 0;
    for (int32_t hops = 0; hops <= kMaxBuses; ++hops) {
        int32_t r = buses[i].outputs[0];
        if (r >= 0)
            return depth;
        int32_t n = BusOf(r);
        if (n == 0 || n > static_cast<int32_t>(buses.size()) || n - 1 == i)
            return depth;
        ++depth;
        i = n - 1;
    }
    return 0;
}

// Where a strip's output goes: a bus (from 0), the master (-1) or a port (-2), as the mix sends it.
int32_t TargetOf(const std::vector<tSTRIPPARAMS>& buses, int32_t routing, int32_t self)
{
    if (routing >= 0)
        return -2;
    const int32_t nb = static_cast<int32_t>(buses.size());
    const int32_t bus = BusOf(routing);
    if (bus >= 1 && bus <= nb && bus - 1 != self &&
        Depth(buses, bus - 1) < (self >= 0 ? Depth(buses, self) : kMaxBuses + 1))
        return bus - 1;
    return -1;
}

// An assignable effect's routing as a bus routing (0 the master, n bus n, a port as it is).
int32_t FxRouting(const tSTRIPPARAMS& s)
{
    const int32_t r = s.outputs[0];
    if (r < 0)
        return r;
    return r == 0 ? NKROUTE_MASTER : static_cast<int32_t>(NKROUTE_TOBUS | static_cast<uint32_t>(r));
}

void Align(const tCYCLESTRIPS& c, CStrip* master, tALIGNMENT* a)
{
    const int32_t nb = static_cast<int32_t>(c.buses.size());
    const int32_t nf = static_cast<int32_t>(c.effects.size());
    a->busIn.assign(static_cast<size_t>(nb), 0);
    a->busOut.assign(static_cast<size_t>(nb), 0);
    a->fxOut.assign(static_cast<size_t>(nf), 0);
    a->masterIn = 0;
    auto reach = [&](int32_t target, int32_t late) {
        if (target >= 0)
            a->busIn[static_cast<size_t>(target)] = std::max(a->busIn[static_cast<size_t>(target)], late);
        else if (target == -1)
            a->masterIn = std::max(a->masterIn, late);
    };
    for (int32_t i = 0; i < nf; ++i) {
        a->fxOut[i] = c.fxObjects[i]->FxLatency();
        reach(TargetOf(c.buses, FxRouting(c.effects[i]), -1), a->fxOut[i]);
    }
    // Farthest from the master first, the higher bus first among equals: a bus's sources are all
    // known before its own output. An insertion sort of at most 26: no buffer to allocate.
    a->order.resize(static_cast<size_t>(nb));
    a->depth.resize(static_cast<size_t>(nb));
    for (int32_t i = 0; i < nb; ++i) {
        const int32_t d = Depth(c.buses, i);
        int32_t k = i;
        for (; k > 0 && a->depth[static_cast<size_t>(k - 1)] <= d; --k) {
            a->order[static_cast<size_t>(k)] = a->order[static_cast<size_t>(k - 1)];
            a->depth[static_cast<size_t>(k)] = a->depth[static_cast<size_t>(k - 1)];
        }
        a->order[static_cast<size_t>(k)] = i;
        a->depth[static_cast<size_t>(k)] = d;
    }
    for (int32_t i : a->order) {
        a->busOut[i] = a->busIn[i] + c.busObjects[i]->FxLatency();
        reach(TargetOf(c.buses, c.buses[i].outputs[0], i), a->busOut[i]);
    }
    a->total = a->masterIn + (master ? master->FxLatency() : 0);
}

void CEngine::Snapshot(tCYCLESTRIPS* c)
{
    EnterCriticalSection(&lock);
    c->buses.resize(buses.size());
    c->busObjects = buses;
    for (size_t i = 0; i < buses.size(); ++i) {
        c->buses[i] = buses[i]->m_params;
        buses[i]->AddRef();
    }
    c->effects.resize(effects.size());
    c->fxObjects = effects;
    for (size_t i = 0; i < effects.size(); ++i) {
        c->effects[i] = effects[i]->m_params;
        effects[i]->AddRef();
    }
    c->master = master->m_params;
    c->surround = masterMode == NKMIXER_51;
    c->click = metronome;
    c->clickGain = metronomeGain;
    c->mixInto = mixCallback;
    c->fold = channelCallback;
    LeaveCriticalSection(&lock);
}

// The device channel a port's pair starts at: a pair port its own pair; the 5.1 group port (after
// the pairs) the group's pair of a master channel pair, its front pair for anything else.
static int32_t PortChannel(int32_t port, int32_t pairs, uint16_t devCh, int32_t pair = 0)
{
    if (devCh == 1)
        return 0;
    if (port >= 0 && port < pairs)
        return port * 2;
    return port == pairs && devCh >= 6 ? pair * 2 : 0;
}

void CEngine::MixCycle(tMIXBLOCK* b, tRUNBUFFERS* r, int32_t count, bool render, bool monitorOnly)
{
    const uint16_t devCh = runChannels;
    const uint16_t w = devCh == 1 ? 1 : 2;
    const int32_t pairs = devCh <= 2 ? 1 : devCh / 2;
    const int32_t nports = PortCount(devCh);
    const size_t n = static_cast<size_t>(count) * w;
    Host(b, render ? NKHOST_RENDERCYCLE : NKHOST_CYCLE, 0, nullptr, count);
    // The cycle's one use of the lock: the strips as they are now, into the run's own storage.
    tCYCLESTRIPS& c = r->strips;
    Snapshot(&c);
    const PFNNKMIXCALLBACK mixInto = c.mixInto;
    const bool surround = c.surround && w == 2;
    const uint16_t masterCh = surround ? kSurroundChannels : w;
    tALIGNMENT& align = r->align;
    Align(c, master, &align);
    const int32_t nb = static_cast<int32_t>(c.buses.size());
    const int32_t nf = static_cast<int32_t>(c.effects.size());
    b->nMixerType = c.surround ? NKMIXER_51 : NKMIXER_STEREO;
    b->dwSpeakerMask = w == 1 ? 0x4 : NKMASK_FRONT;
    bool solo = false;
    for (const tSTRIPPARAMS& s : c.buses)
        solo = solo || s.solo;

    // The tracks' blocks: the master (in 5.1 one per group), every bus and every effect send; and
    // while the input is monitored, the monitoring tracks' live input to each of them.
    const bool live = !render && RecordPorts_Monitoring();
    auto addLive = [&](int32_t code, int32_t index, float* into, uint16_t intoCh, int32_t first) {
        if (!live)
            return;
        float* s = r->scratch.data();
        std::fill(s, s + n, 0.0f);
        if (Host(b, code, index, s, count) != NKHOST_SILENT)
            AddInto(into, intoCh, first, s, w, count);
    };
    float* m = r->master.data();
    std::fill(m, m + static_cast<size_t>(count) * masterCh, 0.0f);
    b->pStrip = master;
    if (surround) {
        for (int g = 0; g < 3; ++g) {
            float* buf = r->group.data();
            std::fill(buf, buf + n, 0.0f);
            b->dwSpeakerMask = kGroupMasks[g];
            if (!monitorOnly && Host(b, NKHOST_TRACKBLOCK, 0, buf, count) != NKHOST_SILENT)
                AddInto(m, masterCh, kGroupChannel[g], buf, w, count);
            addLive(NKHOST_MONITORBLOCK, 0, m, masterCh, kGroupChannel[g]);
        }
        b->dwSpeakerMask = NKMASK_FRONT;
    } else {
        std::fill(r->group.begin(), r->group.begin() + n, 0.0f);
        if (!monitorOnly && Host(b, NKHOST_TRACKBLOCK, 0, r->group.data(), count) != NKHOST_SILENT)
            memcpy(m, r->group.data(), n * sizeof(float));
        addLive(NKHOST_MONITORBLOCK, 0, m, masterCh, 0);
    }
    master->m_inDelay.Process(m, count, masterCh, align.masterIn);
    for (int32_t i = 0; i < nb; ++i) {
        float* buf = r->buses[i].data();
        std::fill(buf, buf + n, 0.0f);
        b->pStrip = c.busObjects[i];
        if (monitorOnly || Host(b, NKHOST_TRACKBLOCK, i + 1, buf, count) == NKHOST_SILENT)
            std::fill(buf, buf + n, 0.0f);
        addLive(NKHOST_MONITORBLOCK, i + 1, buf, w, 0);
        c.busObjects[i]->m_inDelay.Process(buf, count, w, align.busIn[i]);
    }
    for (int32_t i = 0; i < nf; ++i) {
        float* buf = r->effects[i].data();
        std::fill(buf, buf + n, 0.0f);
        b->pStrip = c.fxObjects[i];
        if (monitorOnly || Host(b, NKHOST_FXSEND, i, buf, count) == NKHOST_SILENT)
            std::fill(buf, buf + n, 0.0f);
        addLive(NKHOST_MONITORFX, i, buf, w, 0);
    }

    float* out = r->out.data();
    std::fill(out, out + static_cast<size_t>(count) * devCh, 0.0f);
    auto toPort = [&](int32_t port, const float* buf, uint16_t ch, int32_t first) {
        if (port < 0 || port >= nports)
            port = 0;
        AddInto(out, devCh, PortChannel(port, pairs, devCh), buf + first, ch, count);
    };
    // A stereo block into the master: in 5.1 to the front, and to the rear as the pan's y says.
    auto toMaster = [&](const float* buf, const tSTRIPPARAMS& s) {
        if (!surround) {
            AddInto(m, masterCh, 0, buf, w, count);
            return;
        }
        if (mixInto) {
            const int32_t r = mixInto(b, m, buf, count);
            if (r == NKHOST_INPLACE || r == NKHOST_SILENT)
                return;
        }
        float rear = static_cast<float>(s.pan.y < 0 ? 0 : s.pan.y > 1 ? 1 : s.pan.y);
        AddInto(m, masterCh, 0, buf, w, count, 1.0f - rear);
        AddInto(m, masterCh, 4, buf, w, count, rear);
    };
    auto toTarget = [&](int32_t routing, const float* buf, const tSTRIPPARAMS& s, int32_t self) {
        if (routing >= 0) {
            toPort(routing, buf, w, 0);
            return;
        }
        int32_t bus = BusOf(routing);
        if (bus >= 1 && bus <= nb && bus - 1 != self && Depth(c.buses, bus - 1) < (self >= 0 ? Depth(c.buses, self) : kMaxBuses + 1))
            AddInto(r->buses[bus - 1].data(), w, 0, buf, w, count);
        else
            toMaster(buf, s);
    };

    // Assignable effects first: they feed buses or the master.
    float peaks[kStripChannels] = {};
    for (int32_t i = 0; i < nf; ++i) {
        float* buf = r->effects[i].data();
        const tSTRIPPARAMS& s = c.effects[i];
        b->pStrip = c.fxObjects[i];
        bool audible = StripStages(b, -1 - i, buf, count, w, s, peaks, c.fxObjects[i]);
        c.fxObjects[i]->PublishPeaks(peaks);
        c.fxObjects[i]->m_outDelay.Process(buf, count, w,
                                           align.Needed(TargetOf(c.buses, FxRouting(s), -1), align.fxOut[i]));
        if (!audible)
            continue;
        toTarget(FxRouting(s), buf, s, -1);
    }

    // Buses, the farthest from the master first, each into its output (a bus, a port or the master).
    for (int32_t i : align.order) {
        float* buf = r->buses[i].data();
        const tSTRIPPARAMS& s = c.buses[i];
        b->pStrip = c.busObjects[i];
        bool audible = StripStages(b, i + 1, buf, count, w, s, peaks, c.busObjects[i]);
        c.busObjects[i]->PublishPeaks(peaks);
        c.busObjects[i]->m_outDelay.Process(buf, count, w,
                                            align.Needed(TargetOf(c.buses, s.outputs[0], i), align.busOut[i]));
        if (audible && (!solo || s.solo))
            toTarget(s.outputs[0], buf, s, i);
    }

    // The master: the metronome, its stages (in 5.1 one per group), then each pair to its port.
    b->pStrip = master;
    if (c.click && !monitorOnly && (!render || renderClick)) {
        std::fill(r->scratch.begin(), r->scratch.begin() + n, 0.0f);
        if (Host(b, NKHOST_METRONOME, 0, r->scratch.data(), count) != NKHOST_SILENT)
            AddInto(m, masterCh, 0, r->scratch.data(), w, count, c.clickGain);
    }
    tSTRIPPARAMS ms = c.master;
    if (surround && !ms.postFader)
        RunGraph(master, m, count, masterCh);
    if (surround) {
        float groupPeaks[kStripChannels];
        for (int g = 0; g < 3; ++g) {
            // The group's pair on its own, at the master's levels of those two channels.
            float* buf = r->group.data();
            const int32_t at = kGroupChannel[g];
            for (int32_t i = 0; i < count; ++i) {
                buf[i * 2] = m[static_cast<size_t>(i) * kSurroundChannels + at];
                buf[i * 2 + 1] = m[static_cast<size_t>(i) * kSurroundChannels + at + 1];
            }
            tSTRIPPARAMS pair = ms;
            pair.level[0] = ms.level[at];
            pair.level[1] = ms.level[at + 1];
            pair.input[0] = ms.input[0];
            pair.input[1] = ms.input[1];
            pair.pan.x = 0;
            pair.mono = 0;
            b->dwSpeakerMask = kGroupMasks[g];
            StripStages(b, 0, buf, count, w, pair, groupPeaks, nullptr);
            peaks[at] = groupPeaks[0];
            peaks[at + 1] = groupPeaks[1];
            for (int32_t i = 0; i < count; ++i) {
                m[static_cast<size_t>(i) * kSurroundChannels + at] = buf[i * 2];
                m[static_cast<size_t>(i) * kSurroundChannels + at + 1] = buf[i * 2 + 1];
            }
        }
        b->dwSpeakerMask = NKMASK_FRONT;
        if (ms.postFader)
            RunGraph(master, m, count, masterCh);
    } else {
        StripStages(b, 0, m, count, w, ms, peaks, master);
    }
    master->PublishPeaks(peaks);
    const PFNNKCHANNELCALLBACK fold = c.fold;
    bool folded = false;
    if (surround && pairs < 3 && fold) {
        WAVEFORMATEX src = b->wfx, dst = b->wfx;
        src.nChannels = kSurroundChannels;
        src.nBlockAlign = kSurroundChannels * 4;
        dst.nChannels = devCh;
        dst.nBlockAlign = static_cast<WORD>(devCh * 4);
        folded = fold(&dst, out, &src, m, count) == 0;
    }
    if (folded) {
        // the callback mixed every pair into the device's block
    } else if (surround) {
        // Fronts on the 5.1 group take the whole group there.
        const bool group = devCh >= 6 && ms.outputs[0] == pairs;
        for (int32_t pair = 0; pair < 3; ++pair)
            for (int32_t i = 0; i < count; ++i) {
                const int32_t want = group ? pairs : ms.outputs[pair];
                const int32_t port = want >= 0 && want < nports ? want : 0;
                float* d = out + static_cast<size_t>(i) * devCh + PortChannel(port, pairs, devCh, pair);
                const float* s = m + static_cast<size_t>(i) * kSurroundChannels + pair * 2;
                d[0] += s[0];
                if (devCh > 1)
                    d[1] += s[1];
            }
    } else {
        toPort(ms.outputs[0], m, w, 0);
    }
    if (!render && previewOn.load(std::memory_order_acquire))
        MixPreview(b, r, count, out, devCh, nports);
    for (CStrip* s : c.busObjects)
        s->Release();
    for (CStrip* s : c.fxObjects)
        s->Release();
    c.busObjects.clear();
    c.fxObjects.clear();
}

// The strip's input gain and output stage, host first: what the host does not answer as done the
// mixer applies itself. False when the strip is silent.
bool CEngine::StripStages(tMIXBLOCK* b, int32_t index, float* buf, int32_t count, uint16_t ch, const tSTRIPPARAMS& s,
                          float* peaks, CStrip* graph)
{
    if (Host(b, NKHOST_STRIPGAIN, index, buf, count) != NKHOST_INPLACE)
        ScaleByInput(buf, count, ch, s);
    if (graph && index < 0) {
        // An assignable effect's input meter: what enters it after its input level.
        float in[2] = {0.0f, 0.0f};
        for (int32_t i = 0; i < count; ++i)
            for (uint16_t c = 0; c < ch && c < 2; ++c)
                in[c] = std::max(in[c], fabsf(buf[static_cast<size_t>(i) * ch + c]));
        graph->PublishInputPeaks(in[0], ch > 1 ? in[1] : in[0]);
    }
    if (graph && !s.postFader)
        RunGraph(graph, buf, count, ch);
    int32_t stage = Host(b, NKHOST_BUSSTAGE, index, buf, count);
    if (graph && s.postFader && stage != NKHOST_SILENT)
        RunGraph(graph, buf, count, ch);
    if (stage == NKHOST_SILENT) {
        std::fill(buf, buf + static_cast<size_t>(count) * ch, 0.0f);
        for (int32_t c = 0; c < kStripChannels; ++c)
            peaks[c] = 0;
        return false;
    }
    tSTRIPPARAMS own = s;
    if (own.mute)
        for (float& l : own.level)
            l = 0.0f;
    ApplyStereo(buf, count, ch, own, stage != NKHOST_INPLACE || own.mute, peaks);
    return !own.mute;
}

void Prepare(tRUNBUFFERS* r, int32_t block, uint16_t channels)
{
    const size_t stereo = static_cast<size_t>(block) * 2;
    r->master.assign(static_cast<size_t>(block) * kSurroundChannels, 0.0f);
    r->group.assign(stereo, 0.0f);
    r->scratch.assign(stereo, 0.0f);
    r->out.assign(static_cast<size_t>(block) * channels, 0.0f);
    r->buses.assign(kMaxBuses, std::vector<float>(stereo, 0.0f));
    r->effects.assign(kMaxEffects, std::vector<float>(stereo, 0.0f));
    r->strips.buses.reserve(kMaxBuses);
    r->strips.busObjects.reserve(kMaxBuses);
    r->strips.effects.reserve(kMaxEffects);
    r->strips.fxObjects.reserve(kMaxEffects);
    for (std::vector<int32_t>* v : {&r->align.busIn, &r->align.busOut, &r->align.order, &r->align.depth})
        v->reserve(kMaxBuses);
    r->align.fxOut.reserve(kMaxEffects);
}

tMIXBLOCK MakeBlock(CEngine* e, uint32_t rate, uint16_t channels)
{
    const uint16_t w = channels == 1 ? 1 : 2;
    tMIXBLOCK b = {};
    b.dwLeading = e->hostContext;
    b.pMixer = &e->mixer;
    b.nMixerType = e->masterMode;
    b.dwSpeakerMask = w == 1 ? 0x4 : NKMASK_FRONT;
    b.wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    b.wfx.nChannels = w;
    b.wfx.nSamplesPerSec = rate;
    b.wfx.wBitsPerSample = 32;
    b.wfx.nBlockAlign = static_cast<WORD>(w * 4);
    b.wfx.nAvgBytesPerSec = rate * b.wfx.nBlockAlign;
    b.dRate = 1.0;
    return b;
}

void CEngine::RunPlayback()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    tRUNBUFFERS r;
    Prepare(&r, runBlock, runChannels);
    tMIXBLOCK b = MakeBlock(this, runRate, runChannels);
    double frac = 0;
    b.nPosition = position.load();
    Host(&b, NKHOST_TIME, 0, nullptr, 0);
    Host(&b, NKHOST_START, 0, nullptr, 0);
    RecordPorts_BeginRun(startFlags, runRate, runBlock);
    // The record clock runs on through loop wraps and seeks: a recording is one piece of time.
    int64_t recordClock = b.nPosition;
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
        const bool scrubbing = scrub.load(std::memory_order_acquire) != 0;
        if (scrubbing) {
            // The travel the steps asked for, covered in one block at most 32 times as fast.
            const int64_t most = 32LL * runBlock;
            int64_t travel = scrubTravel.exchange(0);
            if (travel > most || travel < -most) {
                scrubTravel.fetch_add(travel > 0 ? travel - most : travel + most);
                travel = travel > 0 ? most : -most;
            }
            speed = static_cast<double>(travel) / runBlock;
            frac = 0;
        }
        FillLoopFrames(&l, runRate);
        const bool looping = l.bLoop && l.nLengthFrames > 0;
        const int64_t loopEnd = l.nStartFrames + l.nLengthFrames;
        int64_t pos = position.load();
        int32_t count = runBlock;
        if (!scrubbing && !looping && speed > 0 && pos >= end)
            break;  // the play end: the run ends by itself
        if (!scrubbing && speed < 0 && pos <= 0)
            break;  // playing backwards, the start ends it
        if (!scrubbing && looping && speed > 0 && pos < loopEnd && pos + count > loopEnd)
            count = static_cast<int32_t>(loopEnd - pos);
        b.nPosition = pos;
        b.dRate = speed;
        if (scrubbing && speed == 0) {
            // Nothing to scrub over: the device plays silence and nobody is asked for a block.
            std::fill(r.out.begin(), r.out.begin() + static_cast<size_t>(count) * runChannels, 0.0f);
        } else {
            RecordPorts_Cycle(recordClock, pos, count);
            MixCycle(&b, &r, count, false);
        }
        recordClock += count;
        MonitorOutput(r.out.data(), count);
        HRESULT hr = device->Write(r.out.data(), count);
        if (FAILED(hr)) {
            runError = hr;
            Notify(NKNOTE_ERROR, startFlags, nullptr);
            break;
        }
        frac += count * speed;
        int64_t step = static_cast<int64_t>(frac);
        frac -= static_cast<double>(step);
        pos += step;
        if (pos < 0)
            pos = 0;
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
    if (endedBySelf.load(std::memory_order_acquire))
        SyncMonitorRun();
}

void CEngine::EndPreviewLocked(int64_t* time)
{
    previewOn.store(0, std::memory_order_release);
    tMIXBLOCK b = MakeBlock(this, Rate(), runChannels);
    b.nPosition = previewPos.load();
    b.pStrip = preview;
    if (host)
        host(&b, NKHOST_PREVIEWEND, previewContext, 0, nullptr, 0, nullptr, 0);
    *time = FramesToTime(previewPos.load(), Rate());
}

void CEngine::MixPreview(tMIXBLOCK* b, tRUNBUFFERS* r, int32_t count, float* out, uint16_t devCh, int32_t nports)
{
    int64_t stoppedAt = -1;
    {
        std::lock_guard<CSrwLock> hold(previewLock);
        if (!previewOn.load())
            return;
        const uint16_t w = devCh == 1 ? 1 : 2;
        const double speed = previewRate.load();
        tMIXBLOCK pb = *b;
        pb.nPosition = previewPos.load();
        pb.dRate = speed;
        pb.pStrip = preview;
        pb.dwSpeakerMask = w == 1 ? 0x4 : NKMASK_FRONT;
        float* buf = r->group.data();
        std::fill(buf, buf + static_cast<size_t>(count) * w, 0.0f);
        const int32_t got = host ? host(&pb, NKHOST_PREVIEWBLOCK, previewContext, 0, buf, count, nullptr, 0) : 0;
        // The plug-ins take stereo: a mono device hears the preview dry.
        if (got > 0 && w == 2)
            RunGraph(preview, buf, std::min(got, count), w);
        EnterCriticalSection(&lock);
        tSTRIPPARAMS ps = preview->m_params;
        LeaveCriticalSection(&lock);
        float peaks[kStripChannels] = {};
        if (got > 0 && !ps.mute) {
            ApplyStereo(buf, count, w, ps, true, peaks);
            int32_t port = ps.outputs[0] >= 0 && ps.outputs[0] < nports ? ps.outputs[0] : 0;
            AddInto(out, devCh, PortChannel(port, devCh <= 2 ? 1 : devCh / 2, devCh), buf, w, count);
        }
        preview->PublishPeaks(peaks);
        // On at the rate; a loop wraps, the end (or the start, backwards) stops the preview.
        previewFrac += count * speed;
        const int64_t step = static_cast<int64_t>(previewFrac);
        previewFrac -= static_cast<double>(step);
        int64_t pos = previewPos.load() + step;
        tNKLOOPPOINT l = previewLoop;
        FillLoopFrames(&l, runRate);
        const int64_t loopEnd = l.nStartFrames + l.nLengthFrames;
        const int64_t end = previewEnd == kNever ? kNever : TimeToFrames(previewEnd, runRate);
        bool ended = false;
        if (l.bLoop && l.nLengthFrames > 0 && speed > 0 && pos >= loopEnd)
            pos = l.nStartFrames + (pos - loopEnd) % l.nLengthFrames;
        else if ((speed > 0 && pos >= end) || (speed < 0 && pos <= 0))
            ended = true;
        previewPos.store(pos < 0 ? 0 : pos);
        if (ended)
            EndPreviewLocked(&stoppedAt);
    }
    if (stoppedAt >= 0)
        Notify(NKNOTE_PREVIEWSTOPPED, previewFlags, &stoppedAt);
}

void CEngine::RunMonitor()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    tRUNBUFFERS r;
    Prepare(&r, runBlock, runChannels);
    tMIXBLOCK b = MakeBlock(this, runRate, runChannels);
    b.nPosition = position.load();
    b.dRate = 0.0;
    RecordPorts_BeginRun(NKSTART_MONITOR, runRate, runBlock);
    int64_t clock = b.nPosition;
    device->Start();
    while (!monitorStop.load(std::memory_order_acquire) && (RecordPorts_MonitorWanted() || previewOn.load())) {
        b.nPosition = position.load();
        RecordPorts_Cycle(clock, b.nPosition, runBlock);
        MixCycle(&b, &r, runBlock, false, true);
        clock += runBlock;
        MonitorOutput(r.out.data(), runBlock);
        if (FAILED(device->Write(r.out.data(), runBlock)))
            break;
    }
    device->Stop();
    RecordPorts_EndRun();
}

void CEngine::StopMonitorRunLocked()
{
    if (!monitorThread)
        return;
    monitorStop.store(1, std::memory_order_release);
    WaitForSingleObject(monitorThread, INFINITE);
    CloseHandle(monitorThread);
    monitorThread = nullptr;
    monitorStop.store(0, std::memory_order_release);
}

void CEngine::SyncMonitorRun()
{
    std::lock_guard<CSrwLock> hold(monitorLock);
    // A run that found nothing left to do has ended by itself.
    if (monitorThread && WaitForSingleObject(monitorThread, 0) == WAIT_OBJECT_0) {
        CloseHandle(monitorThread);
        monitorThread = nullptr;
    }
    const bool want = monitorHold == 0 && (RecordPorts_MonitorWanted() || previewOn.load()) && host &&
                      !running.load() && !rendering.load() && suspendDepth.load() == 0;
    if (!want) {
        StopMonitorRunLocked();
        return;
    }
    if (monitorThread || FAILED(EnsureDevice()))
        return;
    monitorThread = CreateThread(nullptr, 0, CEngine::MonitorProc, this, 0, nullptr);
}

void CEngine::HoldMonitorRun(bool on)
{
    {
        std::lock_guard<CSrwLock> hold(monitorLock);
        monitorHold += on ? 1 : -1;
        if (on)
            StopMonitorRunLocked();
    }
    if (!on)
        SyncMonitorRun();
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
    RecordPorts_SetEngineRate(runRate);
    runChannels = settings.nChannels;
    runBlock = settings.nBlockFrames > 0 ? settings.nBlockFrames : kDefaultBlock;
    return S_OK;
}

HRESULT CEngine::StopRun(uint32_t flags)
{
    const bool engineThread = GetCurrentThreadId() == threadId;
    if (!engineThread)
        EnterCriticalSection(&runLock);
    const HRESULT hr = StopRunLocked(flags);
    if (!engineThread)
        LeaveCriticalSection(&runLock);
    return hr;
}

HRESULT CEngine::StopRunLocked(uint32_t flags)
{
    if (!thread)
        return NK_S_NOTRUNNING;
    stopRequest.store(1, std::memory_order_release);
    SetEvent(resumeEvent);
    if (GetCurrentThreadId() != threadId)
        WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
    if (GetCurrentThreadId() != threadId)
        VideoOut_StopAll();
    if (!endedBySelf.exchange(0) && GetCurrentThreadId() != threadId)
        NotifyStopped();
    stopRequest.store(0, std::memory_order_release);
    if (suspendDepth.load() == 0)
        SetEvent(resumeEvent);
    else
        ResetEvent(resumeEvent);
    (void)flags;
    SyncMonitorRun();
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
    if (m_e->RunOpen())
        return E_UNEXPECTED;
    m_e->HoldMonitorRun(true);
    m_e->host = callback;
    m_e->hostContext = context;
    m_e->HoldMonitorRun(false);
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

int32_t CMixerFace::GetMixerType()
{
    EnterCriticalSection(&m_e->lock);
    int32_t t = m_e->masterMode;
    LeaveCriticalSection(&m_e->lock);
    return t;
}

HRESULT CMixerFace::SetBusCount(int32_t nb, int32_t nf)
{
    if (nb < 0 || nb > kMaxBuses || nf < 0 || nf > kMaxEffects)
        return E_INVALIDARG;
    if (m_e->RunOpen() || m_e->rendering.load())
        return E_UNEXPECTED;  // routing changes between runs
    EnterCriticalSection(&m_e->lock);
    CEngine::Drop(m_e->buses, std::min<size_t>(m_e->buses.size(), static_cast<size_t>(nb)));
    CEngine::Drop(m_e->effects, std::min<size_t>(m_e->effects.size(), static_cast<size_t>(nf)));
    while (static_cast<int32_t>(m_e->buses.size()) < nb)
        m_e->Add(m_e->buses, NKSTRIP_BUS, kMaxBuses, NKROUTE_MASTER, nullptr);
    while (static_cast<int32_t>(m_e->effects.size()) < nf)
        m_e->Add(m_e->effects, NKSTRIP_ASSIGNFX, kMaxEffects, 0, nullptr);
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

// The strip of a kind and index as the state calls count them (buses from 1, 0 the master), under
// the lock; null when there is none.
CStrip* FindState(CEngine* e, int32_t kind, int32_t index)
{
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
        state->nOutput = s->GetKind() == NKSTRIP_ASSIGNFX ? (r < 0 ? BusOf(r) : r) : r < 0 ? BusOf(r) : 0;
    }
    LeaveCriticalSection(&m_e->lock);
    return s ? S_OK : E_INVALIDARG;
}

HRESULT CMixerFace::SetStrip(int32_t kind, int32_t index, const tNKSTRIPSTATE* state)
{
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
        if (s->GetKind() == NKSTRIP_BUS)
            p.outputs[0] = state->nOutput > 0 ? static_cast<int32_t>(NKROUTE_TOBUS | static_cast<uint32_t>(state->nOutput))
                                              : NKROUTE_MASTER;
        else if (s->GetKind() == NKSTRIP_ASSIGNFX)
            p.outputs[0] = state->nOutput > 0 ? state->nOutput : 0;
    }
    LeaveCriticalSection(&m_e->lock);
    return s ? S_OK : E_INVALIDARG;
}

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
    return m_e->FindPref(number, value) ? S_OK : S_FALSE;
}

HRESULT CMixerFace::SetPref(int32_t number, int64_t value)
{
    EnterCriticalSection(&m_e->lock);
    m_e->prefs[number] = value;
    LeaveCriticalSection(&m_e->lock);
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
    if (m_e->RunOpen())
        return S_OK;
    return m_e->EnsureDevice();
}

HRESULT CMixerFace::OpenDevice(const tNKDEVICESETTINGS* settings)
{
    if (m_e->RunOpen() || m_e->rendering.load())
        return E_UNEXPECTED;
    tNKDEVICESETTINGS s = settings ? *settings : tNKDEVICESETTINGS{NKDEVICE_DEFAULT, 44100, 2, kDefaultBlock, nullptr};
    if (!s.nRate || !s.nChannels || s.nChannels > 8 || s.nBlockFrames <= 0 || s.nBlockFrames > 65536)
        return E_INVALIDARG;
    m_e->HoldMonitorRun(true);
    CloseDevice();
    m_e->settings = s;
    m_e->devicePath = s.pszFile ? s.pszFile : L"";
    m_e->settings.pszFile = nullptr;
    EnterCriticalSection(&m_e->lock);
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
    m_e->HoldMonitorRunReleaseOnly();
    return S_OK;
}

int32_t CMixerFace::GetDeviceKind()
{
    return m_e->device ? m_e->device->Kind() : 0;
}

HRESULT CMixerFace::Render(const tNKRENDERREQUEST* q)
{
    if (!q || !q->pszFile || q->nFrames < 0 || !q->nRate || !q->nChannels || q->nChannels > 8 ||
        (q->wBitsPerSample != 0 && q->wBitsPerSample != 16 && q->wBitsPerSample != 24 && q->wBitsPerSample != 32) ||
        q->nStrip < 0 || q->nStrip > kMaxBuses || (q->nStrip > 0 && q->nChannels != 2))
        return E_INVALIDARG;
    if (m_e->RunOpen())
        return E_UNEXPECTED;
    m_e->HoldMonitorRun(true);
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
        memcpy(context, m_e->mixerContext, sizeof(context));
        LeaveCriticalSection(&m_e->lock);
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
        const int64_t total = q->nFrames + skip;
        for (int64_t done = 0; done < total && SUCCEEDED(hr); done += block) {
            int32_t count = total - done < block ? static_cast<int32_t>(total - done) : block;
            b.nPosition = q->nStartFrame + done;
            if (event) {
                // The source alone, in stereo (or mono) and spread over the file's channels.
                const uint16_t w = q->nChannels == 1 ? 1 : 2;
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
            const int32_t dropped = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(skip - done, 0), count));
            if (dropped < count)
                hr = file->Write(mixed + static_cast<size_t>(dropped) * q->nChannels, count - dropped);
        }
        b.nPosition = q->nStartFrame + q->nFrames;
        if (event)
            host(NKHOST_EVENTEND, nullptr, 0);
        else
            m_e->Host(&b, NKHOST_RENDEREND, 0, nullptr, 0);
        if (const HRESULT finished = file->Finish(); SUCCEEDED(hr) && FAILED(finished))
            hr = finished;
        file->Close();
        m_e->renderClick = false;
        m_e->runRate = rate;
        m_e->runChannels = channels;
    }
    delete file;
    m_e->rendering.store(0);
    m_e->HoldMonitorRun(false);
    return hr;
}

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
    m_e->scrubTravel.store(0);
    m_e->scrub.store(on ? 1 : 0, std::memory_order_release);
    return S_OK;
}

HRESULT CMixerFace::IsScrubbing()
{
    return m_e->scrub.load(std::memory_order_acquire) ? S_OK : S_FALSE;
}

HRESULT CMixerFace::ScrubStep(int32_t frames, int32_t)
{
    if (!m_e->scrub.load(std::memory_order_acquire))
        return E_UNEXPECTED;
    m_e->scrubTravel.fetch_add(frames);
    return S_OK;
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
    // A monitor run gives way to the run that plays; monitoring goes on inside that run.
    e->HoldMonitorRun(true);
    HRESULT hr = e->StartRun(flags, time);
    e->HoldMonitorRun(false);
    return hr;
}

HRESULT CEngine::StartRun(uint32_t flags, int64_t time)
{
    EnterCriticalSection(&runLock);
    const HRESULT hr = StartRunLocked(flags, time);
    LeaveCriticalSection(&runLock);
    return hr;
}

HRESULT CEngine::StartRunLocked(uint32_t flags, int64_t time)
{
    CEngine* e = this;
    if (e->thread)
        e->StopRun(flags);  // a run that ended by itself
    HRESULT hr = e->EnsureDevice();
    if (FAILED(hr))
        return hr;
    if (time >= 0)
        e->position.store(TimeToFrames(time, e->runRate));
    e->startFlags = flags;
    e->runError = S_OK;
    e->StartGraphs(e->runRate);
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
    VideoOut_PlayAll();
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

HRESULT CTransportFace::SetTempo(uint32_t beatMicroseconds)
{
    if (beatMicroseconds == 0)
        return E_INVALIDARG;
    EnterCriticalSection(&m_e->lock);
    m_e->beatMicroseconds = beatMicroseconds;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

uint32_t CTransportFace::GetTempo()
{
    EnterCriticalSection(&m_e->lock);
    const uint32_t t = m_e->beatMicroseconds;
    LeaveCriticalSection(&m_e->lock);
    return t;
}

HRESULT CTransportFace::SetOffset(int64_t offset)
{
    EnterCriticalSection(&m_e->lock);
    m_e->timeOffset = offset;
    LeaveCriticalSection(&m_e->lock);
    return S_OK;
}

int64_t CTransportFace::GetOffset()
{
    EnterCriticalSection(&m_e->lock);
    const int64_t o = m_e->timeOffset;
    LeaveCriticalSection(&m_e->lock);
    return o;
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
        e->SyncMonitorRun();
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
    if (d == 1) {
        SetEvent(e->resumeEvent);
        e->SyncMonitorRun();
    }
    return S_OK;
}

HRESULT CTransportFace::StartPreview(uint32_t flags, int64_t time, int64_t end, const tNKLOOPPOINT* loop,
                                     double rate)
{
    CEngine* e = m_e;
    if (time < 0 || !(rate == rate) || rate < -32 || rate > 32)
        return E_INVALIDARG;
    if (e->rendering.load())
        return E_UNEXPECTED;
    int64_t stoppedAt = -1;
    e->HoldMonitorRun(true);
    HRESULT hr = e->running.load() ? S_OK : e->EnsureDevice();
    if (SUCCEEDED(hr)) {
        std::lock_guard<CSrwLock> hold(e->previewLock);
        if (e->previewOn.load())
            e->EndPreviewLocked(&stoppedAt);
        EnterCriticalSection(&e->lock);
        memcpy(e->previewContext, e->mixerContext, sizeof(e->previewContext));
        LeaveCriticalSection(&e->lock);
        e->previewPos.store(TimeToFrames(time, e->Rate()));
        e->previewFrac = 0;
        e->previewEnd = end < 0 ? kNever : end;
        e->previewLoop = loop ? *loop : tNKLOOPPOINT{};
        e->previewRate.store(rate);
        e->previewFlags = flags;
        // Its plug-ins forget the last preview.
        EnterCriticalSection(&e->lock);
        e->preview->StartRun(e->Rate());
        LeaveCriticalSection(&e->lock);
        tMIXBLOCK b = MakeBlock(e, e->Rate(), e->runChannels);
        b.nPosition = e->previewPos.load();
        b.dRate = rate;
        b.pStrip = e->preview;
        if (e->host)
            e->host(&b, NKHOST_PREVIEWSETUP, e->previewContext, 0, nullptr, 0, nullptr, 0);
        e->previewOn.store(1, std::memory_order_release);
    }
    if (stoppedAt >= 0)
        e->Notify(NKNOTE_PREVIEWSTOPPED, flags, &stoppedAt);
    if (SUCCEEDED(hr)) {
        int64_t startTime = time;
        e->Notify(NKNOTE_PREVIEWSTATE, flags, &startTime);
    }
    e->HoldMonitorRun(false);
    return hr;
}

HRESULT CTransportFace::StopPreview(uint32_t flags)
{
    CEngine* e = m_e;
    int64_t stoppedAt = -1;
    {
        std::lock_guard<CSrwLock> hold(e->previewLock);
        if (!e->previewOn.load())
            return NK_S_NOTRUNNING;
        e->EndPreviewLocked(&stoppedAt);
    }
    e->Notify(NKNOTE_PREVIEWSTOPPED, flags ? flags : e->previewFlags, &stoppedAt);
    e->SyncMonitorRun();
    return S_OK;
}

HRESULT CTransportFace::SeekPreview(int64_t time, int64_t end, const tNKLOOPPOINT* loop)
{
    CEngine* e = m_e;
    std::lock_guard<CSrwLock> hold(e->previewLock);
    if (time >= 0) {
        e->previewPos.store(TimeToFrames(time, e->Rate()));
        e->previewFrac = 0;
    }
    if (end != -1)
        e->previewEnd = end < 0 ? kNever : end;
    if (loop)
        e->previewLoop = *loop;
    return e->previewOn.load() ? S_OK : NK_S_NOTRUNNING;
}

int64_t CTransportFace::GetPreviewPos()
{
    return FramesToTime(m_e->previewPos.load(), m_e->Rate());
}

int32_t CTransportFace::IsPreviewRunning()
{
    return m_e->previewOn.load(std::memory_order_acquire);
}

HRESULT CTransportFace::SetPreviewRate(double rate)
{
    if (!(rate == rate) || rate < -32 || rate > 32)
        return E_INVALIDARG;
    m_e->previewRate.store(rate);
    return S_OK;
}

double CTransportFace::GetPreviewRate()
{
    return m_e->previewRate.load();
}

} // namespace

void Engine_SyncMonitorRun()
{
    Engine()->SyncMonitorRun();
}

void Engine_HoldMonitorRun(bool hold)
{
    Engine()->HoldMonitorRun(hold);
}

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

namespace {

struct tADDEDMODEL {
    tNKDRIVERMODEL model;
    std::vector<uint32_t> masks;
    std::vector<std::wstring> labels;
    IUnknown* control;
};

constexpr int32_t kBuiltInModels = 2;

CSrwLock& AddedLock()
{
    static CSrwLock lock;
    return lock;
}

std::vector<tADDEDMODEL>& Added()
{
    static std::vector<tADDEDMODEL> models;
    return models;
}

// A built-in model lists the ports its device opens with (the device's own channel count).
uint16_t BuiltInChannels(int32_t model)
{
    const int32_t kind = model == 0 ? NKDEVICE_DEFAULT : NKDEVICE_NULL;
    return static_cast<uint16_t>(std::clamp<int32_t>(NkDevice_GetChannelCount(kind), 1, 8));
}

} // namespace

HRESULT NKCALL Mixer_EnumDriverModels(int32_t index, tNKDRIVERMODEL* model)
{
    if (!model)
        return E_POINTER;
    static const struct {
        int32_t type, kind;
        const wchar_t* name;
    } kModels[kBuiltInModels] = {
        {0, NKDEVICE_DEFAULT, L"Windows Multimedia Wave Out"},
        {1, NKDEVICE_NULL, L"Clock Without Device"},
    };
    if (index >= kBuiltInModels) {
        std::lock_guard<CSrwLock> hold(AddedLock());
        const size_t k = static_cast<size_t>(index - kBuiltInModels);
        if (k >= Added().size())
            return S_FALSE;
        *model = Added()[k].model;
        return S_OK;
    }
    if (index < 0)
        return S_FALSE;
    model->nType = kModels[index].type;
    model->nDeviceKind = kModels[index].kind;
    model->nPorts = nkengine::PortCount(BuiltInChannels(index));
    // The system's inputs: the record side opens a port for each wave-in device.
    model->nInputPorts = kModels[index].kind == NKDEVICE_NULL
                             ? 0
                             : static_cast<int32_t>(std::min<UINT>(nkengine::WaveIn_DeviceCount(), NKRECORD_MAXPORTS));
    wcsncpy(model->szName, kModels[index].name, 259);
    model->szName[259] = 0;
    return S_OK;
}

HRESULT NKCALL Mixer_GetDriverModelPort(int32_t model, int32_t port, wchar_t* label, int32_t capacity)
{
    tNKDRIVERMODEL m = {};
    if (!label || capacity <= 0)
        return E_POINTER;
    if (Mixer_EnumDriverModels(model, &m) != S_OK || port < 0 || port >= m.nPorts)
        return E_INVALIDARG;
    if (model >= kBuiltInModels) {
        std::lock_guard<CSrwLock> hold(AddedLock());
        const tADDEDMODEL& a = Added()[static_cast<size_t>(model - kBuiltInModels)];
        if (static_cast<size_t>(port) < a.labels.size()) {
            wcsncpy(label, a.labels[static_cast<size_t>(port)].c_str(), static_cast<size_t>(capacity) - 1);
            label[capacity - 1] = 0;
            return S_OK;
        }
    }
    if (model < kBuiltInModels)
        nkengine::PortLabel(BuiltInChannels(model), port, label, static_cast<size_t>(capacity));
    else
        swprintf(label, static_cast<size_t>(capacity), L"Output %d/%d", static_cast<int>(2 * port + 1),
                 static_cast<int>(2 * port + 2));
    return S_OK;
}

HRESULT NKCALL Mixer_GetDriverModelPortMask(int32_t model, int32_t port, uint32_t* mask)
{
    tNKDRIVERMODEL m = {};
    if (!mask)
        return E_POINTER;
    *mask = 0;
    if (Mixer_EnumDriverModels(model, &m) != S_OK || port < 0 || port >= m.nPorts)
        return E_INVALIDARG;
    if (model < kBuiltInModels) {
        *mask = nkengine::PortMask(BuiltInChannels(model), port);
        return S_OK;
    }
    std::lock_guard<CSrwLock> hold(AddedLock());
    const tADDEDMODEL& a = Added()[static_cast<size_t>(model - kBuiltInModels)];
    *mask = static_cast<size_t>(port) < a.masks.size() ? a.masks[static_cast<size_t>(port)] : port < 4 ? nkengine::PortMask(8, port) : 0u;
    return S_OK;
}

HRESULT NKCALL Mixer_GetDriverModelControl(int32_t model, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (model < kBuiltInModels)
        return model >= 0 ? E_NOINTERFACE : E_INVALIDARG;
    IUnknown* control = nullptr;
    {
        std::lock_guard<CSrwLock> hold(AddedLock());
        const size_t k = static_cast<size_t>(model - kBuiltInModels);
        if (k >= Added().size())
            return E_INVALIDARG;
        control = Added()[k].control;
        if (control)
            control->AddRef();
    }
    if (!control)
        return E_NOINTERFACE;
    const HRESULT hr = control->QueryInterface(iid, out);
    control->Release();
    return hr;
}

int32_t NKCALL Mixer_AddDriverModel(const tNKDRIVERMODEL* model, const uint32_t* portMasks,
                                    const wchar_t* const* portLabels, IUnknown* control)
{
    if (!model || model->nPorts < 0 || model->nPorts > 64)
        return -1;
    tADDEDMODEL a = {*model, {}, {}, control};
    a.model.szName[259] = 0;
    for (int32_t p = 0; p < model->nPorts; ++p) {
        if (portMasks)
            a.masks.push_back(portMasks[p]);
        if (portLabels)
            a.labels.emplace_back(portLabels[p] ? portLabels[p] : L"");
    }
    std::lock_guard<CSrwLock> hold(AddedLock());
    if (Added().size() >= 32)
        return -1;
    if (control)
        control->AddRef();
    Added().push_back(std::move(a));
    return kBuiltInModels + static_cast<int32_t>(Added().size()) - 1;
}

HRESULT NKCALL Mixer_RemoveDriverModel(int32_t model)
{
    IUnknown* control = nullptr;
    {
        std::lock_guard<CSrwLock> hold(AddedLock());
        if (Added().empty() || model != kBuiltInModels + static_cast<int32_t>(Added().size()) - 1)
            return E_INVALIDARG;
        control = Added().back().control;
        Added().pop_back();
    }
    if (control)
        control->Release();
    return S_OK;
}

HRESULT NKCALL Mixer_SetMixerPrefs(PFNNKMIXERPREFCALLBACK callback, void* context)
{
    nkengine::CEngine* e = Engine();
    EnterCriticalSection(&e->lock);
    e->prefCallback = callback;
    e->prefContext = context;
    LeaveCriticalSection(&e->lock);
    return S_OK;
}

HRESULT NKCALL Mixer_SetMetronomeGain(double gain)
{
    if (!(gain == gain) || gain < 0 || gain > 16)
        return E_INVALIDARG;
    nkengine::CEngine* e = Engine();
    EnterCriticalSection(&e->lock);
    e->metronomeGain = static_cast<float>(gain);
    LeaveCriticalSection(&e->lock);
    return S_OK;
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

