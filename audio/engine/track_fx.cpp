// A track's audio effects run plug-in by plug-in on the track buffer's frames, each call into a
// plug-in (or the graph its filters run in) under the kernel's guard for code of others.
#include "audio/engine/track_fx.h"

#include <float.h>
#include <medparam.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "audio/engine/engine_host.h"
#include "audio/engine/track_render.h"
#include "audio/io/audio_ring_buffer.h"
#include "audio/mix/track_render_guard.h"
#include "framework/helpers.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/fx_automation.h"
#include "model/project.h"
#include "model/track_fx.h"
#include "nkfxfault.h"
#include "nkguard.h"
#include "nklist.h"
#include "nkplugin.h"
#include "nksync.h"

namespace {

// Frames handed to a plug-in at once: the work buffer keeps a copy of them, so that a plug-in that
// faults halfway leaves the block as it was.
constexpr int32_t kChunkFrames = TRACK_AUDIO_WORKBUFFER / TRACKRENDER_FRAMEBYTES;
// Envelopes that are not pushed into their plug-in: bypassed with their effect, or automation off.
constexpr uint32_t kEnvelopeNotApplied = ENVF_HIDDEN | 0x4;
constexpr size_t kMaxReports = 16;

struct tFAULTQUEUE {
    CSrwLock lock;
    tFXFAULTREPORT items[kMaxReports];
    size_t first = 0, count = 0;
};

tFAULTQUEUE& Faults()
{
    static tFAULTQUEUE q;
    return q;
}

std::atomic<int32_t> g_faultCount{0};
std::atomic<int64_t> g_drained{0};

tTRACKENGINE* EngineOf(const tTRACK* t)
{
    return t ? static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock) : nullptr;
}

uint32_t RateOf(const tENGINESTATE* s)
{
    return s && s->wfxPlay.nSamplesPerSec ? s->wfxPlay.nSamplesPerSec : 48000;
}

// The plug-in runs in this run: present, not bypassed, not faulted.
bool Runs(const tFXCHAINENTRY* e)
{
    return e && e->pPlugIn && !(e->dwFlags & FXENTRY_BYPASSED) && !(e->dwRunState & FXRUN_FAULTED);
}

template <class T>
T* Query(IUnknown* object, const GUID& iid)
{
    void* out = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, &out)))
        return nullptr;
    return static_cast<T*>(out);
}

void Report(tTRACK* t, int32_t index, tFXCHAINENTRY* e, uint32_t code, uint32_t kind)
{
    e->dwRunState |= FXRUN_FAULTED;
    g_faultCount.fetch_add(1, std::memory_order_relaxed);
    // The floating-point unit may have been left in any state by the plug-in.
    _fpreset();
    tFXFAULTREPORT r = {};
    r.dwTrackId = t->dwId;
    r.nPosition = index;
    r.clsid = e->clsid;
    r.dwCode = code;
    r.dwKind = kind;
    wcsncpy(r.szName, e->szName, 63);
    {
        tFAULTQUEUE& q = Faults();
        std::lock_guard<CSrwLock> hold(q.lock);
        if (q.count == kMaxReports) {
            q.first = (q.first + 1) % kMaxReports;   // the oldest report goes
            --q.count;
        }
        q.items[(q.first + q.count) % kMaxReports] = r;
        ++q.count;
    }
    if (t->pProject && t->pProject->pChangeWord)
        App_OrChanges(t->pProject->pChangeWord, PRJCHG_ENGINE);
}

struct tSTARTCALL {
    INkTrackPlugIn* plugIn;
    DWORD rate;
    int start;
};

// The plug-in's runner asked for and started or stopped, all inside the plug-in's code.
int32_t NKCALL CallStart(void* context)
{
    auto* c = static_cast<tSTARTCALL*>(context);
    INkPlugInRun* run = Query<INkPlugInRun>(c->plugIn, IID_INkPlugInRun);
    if (!run)
        return S_OK;
    const HRESULT hr = c->start ? run->Start(2, c->rate) : run->Stop();
    run->Release();
    return hr;
}

// Starts or stops a plug-in under the guard; false when the plug-in faulted (it is then reported).
bool StartStop(tTRACK* t, int32_t index, tFXCHAINENTRY* e, DWORD rate, int start)
{
    int32_t result = 0;
    tSTARTCALL c = {e->pPlugIn, rate, start};
    const uint32_t fault = NkGuard_CallForeign(CallStart, &c, &result);
    if (fault) {
        e->dwRunState &= ~FXRUN_STARTED;
        Report(t, index, e, fault, NKFXFAULT_EXCEPTION);
        return false;
    }
    if (start && FAILED(result))
        return false;
    e->dwRunState = start ? e->dwRunState | FXRUN_STARTED : e->dwRunState & ~FXRUN_STARTED;
    return true;
}

struct tPROCESSCALL {
    INkTrackPlugIn* plugIn;
    float* frames;
    int32_t count;
};

int32_t NKCALL CallProcess(void* context)
{
    auto* c = static_cast<tPROCESSCALL*>(context);
    return c->plugIn->Process(c->frames, static_cast<DWORD>(c->count), TRACKRENDER_CHANNELS);
}

// The plug-ins' automated parameters at the block's first frame.
void ApplyAutomation(tTRACK* t, int64_t timelinePos, int32_t count, uint32_t rate, int reset, bool chain)
{
    // Engine threads read the set without the project lock: edits of it hold the track first.
    const tNKLIST* list = t->envelopes.pEnvelopes;
    const int32_t n = list && list->pItems ? list->nCount : 0;
    if (n <= 0)
        return;
    const int64_t time = Time_FromSampleCount(timelinePos, rate);
    const int64_t length = Time_FromSampleCount(timelinePos + count, rate) - time;
    // Plug-ins that take segments get them ahead of time, sample-accurately.
    for (int32_t i = 0, fx = TrackFx_GetCount(t); i < fx; ++i) {
        tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
        tFXAUTOMATION* state = Runs(e) && e->pMediaParams ? FxAutomation_FindTrackState(t, i) : nullptr;
        if (!state)
            continue;
        // Plug-in time is 0 where a chain plug-in starts: one that starts in this block (after a
        // bypass, or new in the chain) has its segments laid out from here.
        const int restart = reset || (chain && !(e->dwRunState & FXRUN_STARTED));
        (void)FxAutomation_Feed(state, e->pMediaParams, &t->envelopes, time, length, restart);
        if (state->dwFault) {
            Report(t, i, e, state->dwFault, NKFXFAULT_EXCEPTION);
            state->dwFault = 0;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        tENVELOPE* env = static_cast<tENVELOPE**>(list->pItems)[i];
        if (!env || !EnvelopeKind_IsPlugIn(env->nKind) || env->nEffectId < 0 || (env->dwFlags & kEnvelopeNotApplied))
            continue;
        tFXCHAINENTRY* e = TrackFx_GetAt(t, env->nEffectId);
        if (!Runs(e) || !e->pMediaParams)
            continue;
        const tFXAUTOMATION* state = FxAutomation_FindTrackState(t, env->nEffectId);
        if (state && !state->bNoSegments)
            continue;   // fed above
        float value;
        {
            CEnvelopeReadScope reader(env);
            value = static_cast<float>(reader.ValueAt(time));
        }
        IMediaParams* mp = e->pMediaParams;
        const DWORD index = env->dwParamIndex;
        if (const uint32_t fault = NkGuard_CallForeignFn([&] { return static_cast<int32_t>(mp->SetParam(index, value)); }))
            Report(t, env->nEffectId, e, fault, NKFXFAULT_EXCEPTION);
    }
}

INkTrackGraph* GraphOf(const tTRACK* t)
{
    tTRACKENGINE* e = EngineOf(t);
    return e && e->bFxGraph && !e->bGraphFaulted ? e->pFxGraph : nullptr;
}

bool InGraphMode(const tTRACK* t)
{
    tTRACKENGINE* e = EngineOf(t);
    return e && e->bFxGraph;
}

// The floating-point unit's control state, which a graph's filters may leave changed.
void ResetFpu()
{
    if (g_Prefs.fResetFPUParanoia)
        _fpreset();
}

// The graph's automation: the filters' parameters at the block's first frame.
void NKCALL GraphAutomation(void* context, int64_t position, int32_t count, int32_t reset)
{
    ApplyAutomation(static_cast<tTRACK*>(context), position, count, RateOf(AudioEngine_GetState()), reset, false);
}

// The chain's filters in one graph, started; the first failure leaves the track without a graph
// (it runs without effects for the run) and is reported under the chain's first filter.
NKRESULT BuildGraph(tTRACK* t, const WAVEFORMATEX* format, int playback)
{
    tTRACKENGINE* e = EngineOf(t);
    if (!e)
        return NK_S_OK;
    HRESULT hr = S_OK;
    if (!e->pFxGraph) {
        ResetFpu();
        hr = NkAudio_CreateTrackGraph(&e->pFxGraph);
        if (FAILED(hr))
            e->pFxGraph = nullptr;
    }
    INkTrackGraph* g = e->pFxGraph;
    int32_t first = -1;
    uint32_t fault = 0;
    if (g) {
        ResetFpu();
        const int64_t blockTime = g_Prefs.engineLatency > 0 ? g_Prefs.engineLatency : 3500000;
        hr = g->Prepare(reinterpret_cast<const tWAVEFORMATEX*>(format), blockTime, 0, 0);
        if (SUCCEEDED(hr) && playback)
            hr = g->SetAutomationCallback(GraphAutomation, t);
        INkTrackGraphBuilder* b = nullptr;
        if (SUCCEEDED(hr)) {
            ResetFpu();
            hr = g->GetBuilder(&b);
        }
        if (SUCCEEDED(hr) && b) {
            hr = b->SetOption(NKGRAPHOPT_MAXFILTERS, 32);
            // Each filter's bypass is its own entry's, whatever entries without a filter lie between.
            std::vector<int32_t> entries;
            for (int32_t i = 0, n = TrackFx_GetCount(t); i < n && SUCCEEDED(hr) && entries.size() < 32; ++i) {
                IUnknown* f = TrackFx_GetFilter(t, i, nullptr);
                if (!f)
                    continue;
                int32_t added = 0;
                fault = NkGuard_CallForeignFn([&] {
                    const HRESULT r = b->AddFilter(f);
                    f->Release();
                    return static_cast<int32_t>(r);
                }, &added);
                hr = fault ? NK_E_EXCEPTION : added;
                if (fault && first < 0)
                    first = i;
                if (hr == S_OK)
                    entries.push_back(i);
            }
            if (SUCCEEDED(hr))
                hr = b->SetOption(NKGRAPHOPT_DROPBYPASSED, g_Prefs.keepBypassedFxRunning ? 0 : 1);
            for (size_t k = 0; k < entries.size() && SUCCEEDED(hr); ++k)
                hr = b->SetFilterBypass(static_cast<DWORD>(k), TrackFx_IsBypassed(t, entries[k]) ? TRUE : FALSE);
            if (first < 0)
                first = entries.empty() ? -1 : entries[0];
            e->nGraphFilters = static_cast<int32_t>(std::min<size_t>(entries.size(), 32));
            e->dwGraphBypass = 0;
            for (int32_t k = 0; k < e->nGraphFilters; ++k) {
                e->anGraphEntry[k] = static_cast<int16_t>(entries[k]);
                if (TrackFx_IsBypassed(t, entries[k]))
                    e->dwGraphBypass |= 1u << k;
            }
            b->Release();
        }
        if (SUCCEEDED(hr)) {
            ResetFpu();
            int32_t started = 0;
            fault = NkGuard_CallForeignFn([&] { return static_cast<int32_t>(g->Start()); }, &started);
            hr = fault ? NK_E_EXCEPTION : started;
        }
    }
    if (FAILED(hr)) {
        TrackFx_ReleaseGraph(t, nullptr);
        if (first < 0)
            first = 0;
        if (tFXCHAINENTRY* entry = TrackFx_GetAt(t, first))
            Report(t, first, entry, fault ? fault : static_cast<uint32_t>(hr), fault ? NKFXFAULT_EXCEPTION : NKFXFAULT_FAILED);
    }
    return NK_S_OK;
}

// Every entry of the graph is out of the run: the track renders dry until it is built anew. A
// fault (kind NKFXFAULT_EXCEPTION) leaves the graph uncalled until then.
void GraphFailed(tTRACK* t, HRESULT hr, uint32_t kind = NKFXFAULT_FAILED)
{
    if (kind == NKFXFAULT_EXCEPTION)
        EngineOf(t)->bGraphFaulted = 1;
    int32_t first = -1;
    for (int32_t i = 0, n = TrackFx_GetCount(t); i < n; ++i) {
        tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
        if (!Runs(e))
            continue;
        if (first < 0)
            first = i;
        else
            e->dwRunState |= FXRUN_FAULTED;
    }
    if (first >= 0)
        Report(t, first, TrackFx_GetAt(t, first), static_cast<uint32_t>(hr), kind);
}

// The graph's pass over frames (in place, or from source into destination) under the guard: its
// result, or -1 after a fault (reported; the frames given are left as they came when copy holds them).
int32_t GraphPass(tTRACK* t, INkTrackGraph* g, const float* source, float* destination, int64_t position,
                  int32_t count, BOOL reset, float* copy)
{
    const bool keep = copy && source == destination && count <= kChunkFrames;
    if (keep)
        memcpy(copy, source, static_cast<size_t>(count) * TRACKRENDER_FRAMEBYTES);
    int32_t r = -1;
    const uint32_t fault = NkGuard_CallForeignFn([&] {
        return source == destination ? g->ProcessInPlace(destination, position, count, reset)
                                     : g->Process(source, destination, count, reset);
    }, &r);
    if (!fault) {
        if (r < 0)
            GraphFailed(t, g->GetLastFailure());
        return r;
    }
    ResetFpu();
    if (keep)
        memcpy(destination, copy, static_cast<size_t>(count) * TRACKRENDER_FRAMEBYTES);
    GraphFailed(t, static_cast<HRESULT>(fault), NKFXFAULT_EXCEPTION);
    return -1;
}

// count frames written into the track buffer from pos, region by region.
bool WriteFrames(IAudioRingBuffer* buf, int64_t pos, const float* from, int32_t count)
{
    for (int32_t done = 0; done < count;) {
        void* at = nullptr;
        uint32_t frames = 0;
        if (NK_FAILED(buf->GetReadRegion(pos + done, &at, &frames)) || !at || frames == 0)
            return false;
        const int32_t k = static_cast<int32_t>(std::min<uint32_t>(frames, static_cast<uint32_t>(count - done)));
        memcpy(at, from + static_cast<size_t>(done) * TRACKRENDER_CHANNELS, static_cast<size_t>(k) * TRACKRENDER_FRAMEBYTES);
        done += k;
    }
    return true;
}

// The range through the graph: in place while it gives back every frame, then from each piece into
// the work buffer and on after what was given back; after a shortfall what it has ready is pulled.
int32_t GraphRange(tTRACK* t, INkTrackGraph* g, int64_t timelinePos, int64_t bufferPos, int32_t count, int reset,
                   int32_t* given)
{
    tTRACKENGINE* e = EngineOf(t);
    IAudioRingBuffer* buf = e->pBuffer;
    // A bypass switched during the run: the graph is wired anew at its next reset, which a restart
    // of the track brings at the next request (the frames it holds belong to the old wiring).
    uint32_t bypass = 0;
    for (int32_t k = 0; k < e->nGraphFilters; ++k)
        if (TrackFx_IsBypassed(t, e->anGraphEntry[k]))
            bypass |= 1u << k;
    if (bypass != e->dwGraphBypass) {
        INkTrackGraphBuilder* b = nullptr;
        if (SUCCEEDED(g->GetBuilder(&b)) && b) {
            for (int32_t k = 0; k < e->nGraphFilters; ++k)
                if ((bypass ^ e->dwGraphBypass) & (1u << k))
                    (void)b->SetFilterBypass(static_cast<DWORD>(k), (bypass >> k) & 1 ? TRUE : FALSE);
            b->Release();
        }
        e->dwGraphBypass = bypass;
        if (!reset)
            e->bRestart = 1;
    }
    float* work = static_cast<float*>(t->audioState.pWorkBuffer);
    int32_t back = 0;
    bool shortfall = false;
    for (int32_t done = 0; done < count;) {
        void* at = nullptr;
        uint32_t frames = 0;
        if (NK_FAILED(buf->GetReadRegion(bufferPos + done, &at, &frames)) || !at || frames == 0 ||
            (shortfall && !work)) {
            e->bRestart = 1;
            *given = count;
            return 0;
        }
        const int32_t k = std::min({static_cast<int32_t>(std::min<uint32_t>(frames, 0x7FFFFFFF)), count - done,
                                    kChunkFrames});
        float* piece = static_cast<float*>(at);
        const BOOL first = reset && done == 0;
        int32_t r;
        if (!shortfall) {
            r = GraphPass(t, g, piece, piece, timelinePos + done, k, first, work);
        } else {
            r = GraphPass(t, g, piece, work, timelinePos + done, k, first, nullptr);
            if (r > 0 && !WriteFrames(buf, bufferPos + back, work, r)) {
                GraphFailed(t, g->GetLastFailure());
                r = -1;
            }
        }
        if (r < 0) {
            // What the graph refused goes on dry, and so does the rest of the run.
            *given = count;
            return 0;
        }
        back += r;
        shortfall = shortfall || r < k;
        done += k;
    }
    if (shortfall) {
        int32_t want = std::min(g->GetLatency(), count - back);
        while (want > 0) {
            void* at = nullptr;
            uint32_t frames = 0;
            if (NK_FAILED(buf->GetReadRegion(bufferPos + back, &at, &frames)) || !at || frames == 0)
                break;
            const int32_t n = g->Pull(static_cast<float*>(at), std::min<int32_t>(want, static_cast<int32_t>(
                                                                                   std::min<uint32_t>(frames, 0x7FFFFFFF))));
            if (n <= 0)
                break;
            back += n;
            want -= n;
        }
    }
    *given = back;
    return 0;   // a graph's output never ends on its own
}

} // namespace

bool TrackFx_HasLatency(const tTRACK* t)
{
    INkTrackGraph* g = GraphOf(t);
    return g && g->GetLatency() > 0;
}

int32_t TrackFx_DrainLatency(tTRACK* t, int32_t wanted)
{
    tTRACKENGINE* e = EngineOf(t);
    INkTrackGraph* g = GraphOf(t);
    if (!e || !g || !e->pBuffer || e->nWritePosition < 0)
        return 0;
    IAudioRingBuffer* buf = e->pBuffer;
    int32_t remaining = std::min(wanted, g->GetLatency());
    int32_t pulled = 0;
    while (remaining > 0) {
        const int64_t end = e->nWritePosition + remaining;
        if (end > buf->GetEnd()) {
            void* room = nullptr;
            uint32_t got = 0;
            if (NK_FAILED(buf->GetWriteRegion(static_cast<uint32_t>(end - buf->GetEnd()), &room, &got)) || got == 0)
                break;
        }
        void* at = nullptr;
        uint32_t frames = 0;
        if (NK_FAILED(buf->GetReadRegion(e->nWritePosition, &at, &frames)) || !at || frames == 0)
            break;
        const int32_t n = g->Pull(static_cast<float*>(at),
                                  std::min<int32_t>(remaining, static_cast<int32_t>(std::min<uint32_t>(frames, 0x7FFFFFFF))));
        if (n <= 0)
            break;
        e->nLatency -= n;
        e->nWritePosition += n;
        remaining -= n;
        pulled += n;
    }
    g_drained.fetch_add(pulled, std::memory_order_relaxed);
    return pulled;
}

void TrackFx_ReleaseGraph(tTRACK* t, void*)
{
    tTRACKENGINE* e = EngineOf(t);
    if (!e || !e->pFxGraph)
        return;
    INkTrackGraph* g = e->pFxGraph;
    e->pFxGraph = nullptr;
    // Its filters stop and leave under the guard; one that faults again is not called any more.
    (void)NkGuard_CallForeignFn([&] {
        g->Stop();
        g->SetAutomationCallback(nullptr, nullptr);
        g->ReleaseSource();
        g->Release();
        return 0;
    });
    e->bGraphFaulted = 0;
    ResetFpu();
}

bool TrackFx_IsActive(const tENGINESTATE* s, const tTRACK* t)
{
    if ((g_AppFlags & APPF_BYPASSALLFX) || (s && s->bVariableRate))
        return false;
    // A graph that could not be built leaves the track without effects for the run.
    if (InGraphMode(t) && !GraphOf(t))
        return false;
    for (int32_t i = 0, n = TrackFx_GetCount(t); i < n; ++i)
        if (Runs(TrackFx_GetAt(t, i)))
            return true;
    return false;
}

bool TrackFx_RunsBypassed(const tENGINESTATE* s, const tTRACK* t)
{
    if ((g_AppFlags & APPF_BYPASSALLFX) || !s || s->bVariableRate || !s->pProject ||
        !s->pProject->bKeepBypassedFxRunning.load(std::memory_order_relaxed) || InGraphMode(t))
        return false;
    for (int32_t i = 0, n = TrackFx_GetCount(t); i < n; ++i) {
        const tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
        if (e && e->pPlugIn && (e->dwFlags & FXENTRY_BYPASSED) && !(e->dwRunState & FXRUN_FAULTED))
            return true;
    }
    return false;
}

int32_t TrackFx_GetChainLatency(const tTRACK* t)
{
    // A graph's delay is not known ahead: it shows in the frames each range gives back.
    if (InGraphMode(t))
        return 0;
    int64_t sum = 0;
    for (int32_t i = 0, n = TrackFx_GetCount(t); i < n; ++i) {
        tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
        if (!Runs(e))
            continue;
        DWORD frames = 0;
        int32_t hr = E_FAIL;
        const uint32_t fault = NkGuard_CallForeignFn([&] {
            INkPlugInLatency* l = Query<INkPlugInLatency>(e->pPlugIn, IID_INkPlugInLatency);
            if (!l)
                return static_cast<int32_t>(E_NOINTERFACE);
            const HRESULT r = l->GetLatency(&frames);
            l->Release();
            return static_cast<int32_t>(r);
        }, &hr);
        if (fault)
            Report(const_cast<tTRACK*>(t), i, e, fault, NKFXFAULT_EXCEPTION);
        else if (SUCCEEDED(hr))
            sum += std::min<DWORD>(frames, 1u << 20);
    }
    return static_cast<int32_t>(std::min<int64_t>(sum, 1 << 22));
}

uint32_t TrackFx_GetChainTail(const tTRACK* t)
{
    if (InGraphMode(t)) {
        INkTrackGraph* g = GraphOf(t);
        return g ? static_cast<uint32_t>(g->GetLatency()) : 0;
    }
    uint64_t sum = 0;
    for (int32_t i = 0, n = TrackFx_GetCount(t); i < n; ++i) {
        tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
        if (!Runs(e))
            continue;
        DWORD frames = 0xFFFFFFFFu;   // a plug-in that does not tell may go on for ever
        const uint32_t fault = NkGuard_CallForeignFn([&] {
            if (INkPlugInRun* run = Query<INkPlugInRun>(e->pPlugIn, IID_INkPlugInRun)) {
                if (FAILED(run->GetTail(&frames)))
                    frames = 0xFFFFFFFFu;
                run->Release();
            }
            return 0;
        });
        if (fault) {
            Report(const_cast<tTRACK*>(t), i, e, fault, NKFXFAULT_EXCEPTION);
            continue;
        }
        sum += frames;
        if (sum >= 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(sum);
}

NKRESULT TrackAudio_BuildFxGraph(tPROJECT*, tTRACK* t, const WAVEFORMATEX* format, int build, int64_t, int playback)
{
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return NK_S_OK;
    AudioEngine_Lock();
    tTRACKENGINE* engine = EngineOf(t);
    if (engine) {
        engine->nLatency = 0;
        engine->nWritePosition = -1;
        engine->bPrevBypass = 1;
        engine->nFxSilentRun = 0;
        // A graph of an earlier run goes in any case: the chain may have changed since. The flag
        // stays as the run had it once the run is torn down.
        TrackFx_ReleaseGraph(t, nullptr);
        engine->bGraphFaulted = 0;
        if (build)
            engine->bFxGraph = TrackFx_UsesGraph(t) ? 1 : 0;
    }
    const DWORD rate = format && format->nSamplesPerSec ? format->nSamplesPerSec : 48000;
    const bool graph = engine && engine->bFxGraph;
    for (int32_t i = 0, n = TrackFx_GetCount(t); i < n; ++i) {
        tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
        if (!e || !e->pPlugIn)
            continue;
        if (build) {
            // A fault is forgiven at the next run: the user may have changed what made it fault.
            e->dwRunState &= ~FXRUN_FAULTED;
            // In a graph the filters run there; each one's own runner stays stopped.
            if (graph) {
                if (e->dwRunState & FXRUN_STARTED)
                    StartStop(t, i, e, rate, 0);
            } else if (!(e->dwFlags & FXENTRY_BYPASSED) && !(e->dwRunState & FXRUN_STARTED)) {
                StartStop(t, i, e, rate, 1);
            }
        } else if (e->dwRunState & FXRUN_STARTED) {
            StartStop(t, i, e, rate, 0);
        }
    }
    const NKRESULT hr = graph ? BuildGraph(t, format, playback) : NK_S_OK;
    AudioEngine_Unlock();
    return hr;
}

NKRESULT TrackAudio_RebuildLiveFxGraph(tPROJECT* p, tTRACK* t)
{
    tENGINESTATE* s = AudioEngine_GetState();
    if (!s || !s->bActive || !t || t->nType != TRACKTYPE_AUDIO)
        return NK_S_OK;
    const int playback = s->nMode == ENGINEMODE_PLAYBACK ? 1 : 0;
    const NKRESULT hr = TrackAudio_BuildFxGraph(p, t, &s->wfxPlay, 0, s->nPlayStart, playback);
    if (NK_FAILED(hr))
        return hr;
    return TrackAudio_BuildFxGraph(p, t, &s->wfxPlay, 1, s->nPlayStart, playback);
}

int32_t TrackAudio_CountLiveFxPlugIns(const tTRACK* t)
{
    tENGINESTATE* s = AudioEngine_GetState();
    if (!s || !t || t->nType != TRACKTYPE_AUDIO)
        return 0;
    int32_t n = 0;
    AudioEngine_Lock();
    if (INkTrackGraph* g = s->bActive ? GraphOf(t) : nullptr)
        n = g->GetRunningCount();
    else if (s->bActive && EngineOf(t))
        for (int32_t i = 0, count = TrackFx_GetCount(t); i < count; ++i) {
            const tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
            if (e && e->pPlugIn && (e->dwRunState & FXRUN_STARTED))
                ++n;
        }
    AudioEngine_Unlock();
    return n;
}

NKRESULT EngineState_ForEachFxGraph(tENGINESTATE*, tPROJECT* p, const WAVEFORMATEX* format, int build, int playback,
                                    int64_t position)
{
    if (!p || !p->pTracks)
        return NK_S_OK;
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < p->pTracks->nCount && NK_SUCCEEDED(hr); ++i) {
        tTRACK* t = Track_GetForRender(p->pTracks, i);
        if (!t || t->nType != TRACKTYPE_AUDIO)
            continue;
        CTrackRenderGuard guard(t);
        hr = TrackAudio_BuildFxGraph(p, t, format, build, position, playback);
    }
    // Tracks removed but kept for undo are left as they are: reading their list needs the project
    // lock, which an engine thread never waits for, and a track that comes back restarts its
    // plug-ins at its first block anyway. Its graph, if it had one, idles until the track is built
    // again (which replaces it) or freed.
    return hr;
}

// One plug-in's pass over a block under the guard: the fault kind (negative: none) and its code.
static int32_t GuardedProcess(tFXCHAINENTRY* e, float* frames, int32_t count, uint32_t* code)
{
    tPROCESSCALL c = {e->pPlugIn, frames, count};
    int32_t result = 0;
    const uint32_t fault = NkGuard_CallForeign(CallProcess, &c, &result);
    return NkFx_CheckProcess(fault, result, frames, count * TRACKRENDER_CHANNELS, code);
}

static bool KeepsBypassedRunning(const tENGINESTATE* s)
{
    return s && s->pProject && s->pProject->bKeepBypassedFxRunning.load(std::memory_order_relaxed);
}

int32_t TrackFx_ProcessBlock(tENGINESTATE* s, tTRACK* t, int64_t timelinePos, float* frames, int32_t count, int reset)
{
    if (INkTrackGraph* g = GraphOf(t)) {
        (void)GraphPass(t, g, frames, frames, timelinePos, count, reset ? TRUE : FALSE,
                        static_cast<float*>(t->audioState.pWorkBuffer));
        return 0;
    }
    const uint32_t rate = RateOf(s);
    ApplyAutomation(t, timelinePos, count, rate, reset, true);
    float* copy = static_cast<float*>(t->audioState.pWorkBuffer);
    const size_t bytes = static_cast<size_t>(count) * TRACKRENDER_FRAMEBYTES;
    for (int32_t i = 0, n = TrackFx_GetCount(t); i < n; ++i) {
        tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
        if (!e || !e->pPlugIn || (e->dwRunState & FXRUN_FAULTED))
            continue;
        if (e->dwFlags & FXENTRY_BYPASSED) {
            if (KeepsBypassedRunning(s) && copy) {
                // Runs on a copy: the output is not heard, but the effect is ready when enabled.
                if (reset && (e->dwRunState & FXRUN_STARTED))
                    StartStop(t, i, e, rate, 0);
                if ((e->dwRunState & FXRUN_STARTED) || StartStop(t, i, e, rate, 1)) {
                    memcpy(copy, frames, bytes);
                    uint32_t code = 0;
                    const int32_t kind = GuardedProcess(e, copy, count, &code);
                    if (kind >= 0)
                        Report(t, i, e, code, static_cast<uint32_t>(kind));
                }
            } else if (e->dwRunState & FXRUN_STARTED) {
                StartStop(t, i, e, rate, 0);
            }
            continue;
        }
        // Started anew when it was bypassed or the run restarts, so that it forgets what it held.
        if (reset && (e->dwRunState & FXRUN_STARTED))
            StartStop(t, i, e, rate, 0);
        if (!(e->dwRunState & FXRUN_STARTED) && !StartStop(t, i, e, rate, 1)) {
            if (e->dwRunState & FXRUN_FAULTED)
                continue;
            return 1;   // a plug-in that will not start ends the block here
        }
        if (copy)
            memcpy(copy, frames, bytes);
        uint32_t code = 0;
        const int32_t kind = GuardedProcess(e, frames, count, &code);
        if (kind == NKFXFAULT_NONFINITE) {
            // A NaN or infinity would poison every mix and filter after it: the block is silence.
            memset(frames, 0, bytes);
        } else if (kind >= 0 && copy) {
            // What it left half done is undone: the block goes on as it came.
            memcpy(frames, copy, bytes);
        }
        if (kind >= 0)
            Report(t, i, e, code, static_cast<uint32_t>(kind));
    }
    return 0;
}

int32_t TrackFx_ProcessRange(tENGINESTATE* s, tTRACK* t, int64_t timelinePos, int64_t bufferPos, int32_t count,
                             int reset, int silent, int32_t* given)
{
    int32_t back = count;
    if (!given)
        given = &back;
    *given = count;
    tTRACKENGINE* e = EngineOf(t);
    if (!e || !e->pBuffer || count <= 0)
        return 0;
    if (INkTrackGraph* g = GraphOf(t)) {
        const int32_t r = GraphRange(t, g, timelinePos, bufferPos, count, reset, given);
        e->nFxSilentRun = silent ? e->nFxSilentRun + count : 0;
        return r;
    }
    // Past the chain's tail nothing is left to give: silence is not run through it (the buffer well
    // beyond the track's end is not even cleared).
    if (silent && !reset && static_cast<uint64_t>(e->nFxSilentRun) > TrackFx_GetChainTail(t)) {
        e->nFxSilentRun += count;
        return 1;
    }
    IAudioRingBuffer* buf = e->pBuffer;
    for (int32_t done = 0; done < count;) {
        void* at = nullptr;
        uint32_t frames = 0;
        if (NK_FAILED(buf->GetReadRegion(bufferPos + done, &at, &frames)) || !at || frames == 0) {
            e->bRestart = 1;
            return 0;
        }
        const int32_t k = std::min({static_cast<int32_t>(std::min<uint32_t>(frames, 0x7FFFFFFF)), count - done,
                                    kChunkFrames});
        TrackFx_ProcessBlock(s, t, timelinePos + done, static_cast<float*>(at), k, reset && done == 0);
        done += k;
    }
    // Silent input past everything the chain still had to give: its output has ended.
    if (!silent) {
        e->nFxSilentRun = 0;
        return 0;
    }
    e->nFxSilentRun += count;
    return static_cast<uint64_t>(e->nFxSilentRun) > TrackFx_GetChainTail(t) ? 1 : 0;
}

bool TrackFx_TakeFaultReport(tFXFAULTREPORT* report)
{
    tFAULTQUEUE& q = Faults();
    std::lock_guard<CSrwLock> hold(q.lock);
    if (!q.count)
        return false;
    if (report)
        *report = q.items[q.first];
    q.first = (q.first + 1) % kMaxReports;
    --q.count;
    return true;
}

int32_t TrackFx_GetFaultCount()
{
    return g_faultCount.load(std::memory_order_relaxed);
}

int64_t TrackFx_GetDrainedFrames()
{
    return g_drained.load(std::memory_order_relaxed);
}
