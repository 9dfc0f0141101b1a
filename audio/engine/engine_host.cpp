// The host callback, its dispatcher and the engine's singletons.
#include "audio/engine/engine_host.h"

#include <string.h>

#include <algorithm>
#include <cwchar>
#include <new>

#include "audio/audio_engine.h"
#include "audio/bus/bus_engine.h"
#include "audio/bus/bus_out.h"
#include "audio/engine/metronome.h"
#include "audio/engine/render_workers.h"
#include "audio/engine/track_mix.h"
#include "audio/engine/varspeed.h"
#include "include/event.h"
#include "include/media.h"
#include "audio/engine/track_render.h"
#include "audio/engine/track_fx.h"
#include "audio/io/audio_reader.h"
#include "audio/io/audio_ring_buffer.h"
#include "audio/io/conv_chain.h"
#include "audio/io/read_ahead.h"
#include "audio/mix/audio_mix.h"
#include "audio/mix/track_render_guard.h"
#include "audio/record/record_taps.h"
#include "audio/record/recorder.h"
#include "framework/mem.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/envelope.h"
#include "project.h"
#include "track.h"

namespace {

// These singletons carry the whole engine: host messages arrive in AudioEngine_Dispatch, which
// changes the run state in g_State and hands block requests to the mixing, effect, preview and
// metronome code. AudioEngine_Init creates them one after another and AudioEngine_Shutdown frees
// them. Except for the prefetcher and the metronome, which are passed on as they are, they are
// tested for null before use, because messages and queries can come before Init or after Shutdown.
// A run starts with a start message that allocates the output tables and ends with a stop or
// render-end message that frees them.
tENGINESTATE* g_State;
tTRACKRENDERER* g_Renderer;
tPREFETCHER* g_Prefetcher;
tAUDIOREADER* g_Reader;
tMETRONOME* g_Clicks;

// Every audio track of the project that is not held, under its render guard.
template <class F>
void ForEachTrack(tPROJECT* p, F&& f)
{
    if (!p || !p->pTracks)
        return;
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = Track_GetForRender(p->pTracks, i);
        if (!t || t->nType != TRACKTYPE_AUDIO)
            continue;
        CTrackRenderGuard guard(t);
        // Returning false from f ends the walk over the tracks early; the guard is released at the
        // end of each pass through the loop, so only one track is held at a time.
        if (!f(t))
            break;
    }
}

void ResetTrackChains(tPROJECT* p)
{
    ForEachTrack(p, [](tTRACK* t) {
        for (void* c : t->audioState.apConvChain)
            if (c)
                ConvChain_Reset(static_cast<CConvChain*>(c));
        return true;
    });
}

void ResetTrackTails(tPROJECT* p)
{
    ForEachTrack(p, [](tTRACK* t) {
        if (tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock))
            TrackRender_ResetTrack(e);
        return true;
    });
}

void FreeOutputTables(tENGINESTATE* s)
{
    Mem_Free(s->pMasterGroups);
    Mem_Free(s->pBuses);
    Mem_Free(s->pEffects);
    s->pMasterGroups = s->pBuses = s->pEffects = nullptr;
    s->nMasterGroups = s->nBuses = s->nEffects = 0;
}

// A table that cannot be allocated counts as absent.
void AllocOutputTables(tENGINESTATE* s, tPROJECT* p, int32_t mixerType)
{
    FreeOutputTables(s);
    int32_t groups = mixerType == 1 ? 1 : mixerType == 4 ? 4 : 3;
    // Entry 0 of the bus table is the master and the project's buses follow from 1, hence the
    // extra one. A project with two buses gets three entries, and without a project the master
    // entry is still there.
    int32_t buses = (p ? BusModel_GetBusCount(p) : 0) + 1;
    int32_t effects = p ? BusModel_GetFxCount(p) : 0;
    auto make = [](int32_t n, int32_t* count) -> tOUTPUTPOS* {
        if (n <= 0)
            return nullptr;
        tOUTPUTPOS* t = static_cast<tOUTPUTPOS*>(Mem_Alloc(sizeof(tOUTPUTPOS) * n));
        // The count is written only along with a filled table, so a failed allocation leaves null
        // and 0, and the index checks in OutputPos_Find reject every lookup into it.
        if (t) {
            memset(t, 0, sizeof(tOUTPUTPOS) * n);
            *count = n;
        }
        return t;
    };
    s->pMasterGroups = make(groups, &s->nMasterGroups);
    s->pBuses = make(buses, &s->nBuses);
    s->pEffects = make(effects, &s->nEffects);
}

void SetPlayFormat(tENGINESTATE* s, tPROJECT* p, const WAVEFORMATEX* f)
{
    s->pProject = p;
    // 18 bytes is the plain WAVEFORMATEX. Extension bytes that may follow the block's format are
    // not copied, so cbSize has to be cleared or readers would look for them past the structure.
    memcpy(&s->wfxPlay, f, 18);
    s->wfxPlay.cbSize = 0;
    // The pointer leads into the state itself, so it stays null until the first run and keeps
    // showing the last run's format after that run has ended.
    s->pPlayFormat = &s->wfxPlay;
    s->wfxMono = s->wfxPlay;
    s->wfxMono.nChannels = 1;
    // One channel's share of a frame: stereo with a block align of 8 gives 4, and at 48000 Hz that
    // is 192000 bytes per second. The test for zero channels avoids a division by zero.
    s->wfxMono.nBlockAlign = static_cast<WORD>(f->nChannels ? f->nBlockAlign / f->nChannels : f->nBlockAlign);
    s->wfxMono.nAvgBytesPerSec = s->wfxMono.nBlockAlign * f->nSamplesPerSec;
    s->pMonoFormat = &s->wfxMono;
}

// The loop state from the mixer; a run that starts or reports after the loop end does not loop.
void RefreshLoop(tENGINESTATE* s, tMIXBLOCK* b)
{
    if (b->pMixer)
        b->pMixer->GetLoopPoint(&s->loop);
    // The comparison is strict, so a position exactly on the loop end still loops. With a start of
    // 1000 and a length of 500, position 1500 keeps the loop and 1501 clears it.
    if (s->loop.bLoop && b->nPosition > s->loop.nStartFrames + s->loop.nLengthFrames)
        s->loop.bLoop = 0;
}

// The track reads that faulted in a run were played as silence; an edit that held its track could
// not have caused one, so the run's end says how many there were.
void BeginRunFaults(tENGINESTATE* s)
{
    // The fault counter is not reset here, so a run remembers where it stood and reports the
    // difference.
    s->nRunFaultBase = Track_GetRenderFaultCount();
    s->nRunFaults = 0;
}

void EndRunFaults(tENGINESTATE* s)
{
    s->nRunFaults = Track_GetRenderFaultCount() - s->nRunFaultBase;
    if (s->nRunFaults > 0) {
        wchar_t text[128];
        std::swprintf(text, 128, L"Tovin audio engine: %d track reads faulted in the run and were played as silence\n",
                 s->nRunFaults);
        OutputDebugStringW(text);
    }
}

void StartPlayback(tENGINESTATE* s, tPROJECT* p, tMIXBLOCK* b)
{
    BeginRunFaults(s);
    ResetTrackTails(p);
    AllocOutputTables(s, p, b->nMixerType);
    // This also sets s->pProject and wfxPlay. The effect graphs and the read-ahead below take the
    // address of wfxPlay, so they must come after it or they would be set up for the previous
    // run's format.
    SetPlayFormat(s, p, &b->wfx);
    ResetTrackChains(p);
    EngineState_ForEachFxGraph(s, p, &s->wfxPlay, 1, 1, b->nPosition);
    ReadAhead_RestartAt(p, &s->wfxPlay, b->nPosition);
    if (g_Reader)
        AudioReader_IssuePending(g_Reader, 1);
    s->nPlayStart = b->nPosition;
    s->nMode = ENGINEMODE_PLAYBACK;
    s->bActive = 1;
    s->bVariableRate = 0;
    // The reads were issued above; here the start message waits for them without a time limit, so
    // the first block is asked for only after this wait returns.
    if (g_Reader)
        AudioReader_IssueAndWaitAll(g_Reader, INFINITE);
}

void StartRender(tENGINESTATE* s, tPROJECT* p, tMIXBLOCK* b)
{
    // Before the tracks start over: no batch of an earlier render is still filling them.
    TrackMix_DropMixAhead();
    BeginRunFaults(s);
    ResetTrackTails(p);
    AllocOutputTables(s, p, b->nMixerType);
    SetPlayFormat(s, p, &b->wfx);
    ResetTrackChains(p);
    EngineState_ForEachFxGraph(s, p, &s->wfxPlay, 1, 0, b->nPosition);
    s->nPlayStart = b->nPosition;
    s->nMode = ENGINEMODE_RENDER;
    s->bActive = 1;
    s->bVariableRate = 0;
    // The workers start last, when tables, format, effect graphs and mode are all in place.
    // EndRender mirrors this and stops them before it touches any of these.
    RenderWorkers_Start();
}

void StopState(tENGINESTATE* s, int pause)
{
    // An active playback is torn down in the same way for stop and pause. Otherwise a pause does
    // nothing, while a stop still flushes the reader and clears the read-ahead lists. An active
    // render stays active here, since only EndRender ends it.
    if (s->bActive && s->nMode == ENGINEMODE_PLAYBACK) {
        if (g_Reader)
            AudioReader_Flush(g_Reader, 0);
        ResetTrackChains(s->pProject);
        EngineState_ForEachFxGraph(s, s->pProject, &s->wfxPlay, 0, 1, 0);
        Envelope_FreeParked();
        ReadAhead_ClearAllTracks(s->pProject);
        FreeOutputTables(s);
        s->nMode = ENGINEMODE_IDLE;
        s->bActive = 0;
        EndRunFaults(s);
        // A run at another rate bypassed the effects for itself only: monitoring hears them again.
        s->bVariableRate = 0;
    } else if (!pause) {
        if (g_Reader)
            AudioReader_Flush(g_Reader, 0);
        // Before the first run the state has no project yet, so the current one is cleared
        // instead.
        ReadAhead_ClearAllTracks(s->pProject ? s->pProject : g_CurrentProject);
    }
}

void EndRender(tENGINESTATE* s)
{
    // A render-end message without an active render is ignored, so a repeated one does no harm to
    // a playback. nMode keeps its render value afterwards, which is why it must be read together
    // with bActive.
    if (!s->bActive || s->nMode != ENGINEMODE_RENDER)
        return;
    RenderWorkers_Stop();
    TrackMix_DropMixAhead();
    ResetTrackChains(s->pProject);
    EngineState_ForEachFxGraph(s, s->pProject, &s->wfxPlay, 0, 0, 0);
    FreeOutputTables(s);
    s->bActive = 0;
    EndRunFaults(s);
}

// The source of a preview or event message: the mixer context's stream (an audio one) and event.
tMEDIASTREAM* SourceStream(void* ref)
{
    // The reference is read as an array of pointers: word 1 is the stream and word 2 the event. A
    // null reference, or a stream that is not audio, gives null.
    const void* const* words = static_cast<const void* const*>(ref);
    tMEDIASTREAM* s = words ? static_cast<tMEDIASTREAM*>(const_cast<void*>(words[1])) : nullptr;
    return s && s->nType == MEDIASTREAM_AUDIO ? s : nullptr;
}

const tEVENT* SourceEvent(void* ref)
{
    const void* const* words = static_cast<const void* const*>(ref);
    return words ? static_cast<const tEVENT*>(words[2]) : nullptr;
}

const tAUDIOEVENTPROPS* SourceProps(void* ref)
{
    const tEVENT* e = SourceEvent(ref);
    return e && e->nType == TRACKTYPE_AUDIO ? e->props.pAudio : nullptr;
}

// The largest int64 is the neutral start of a minimum search, so getting it back means that no
// output counted.
constexpr int64_t kNoPosition = 0x7FFFFFFFFFFFFFFFLL;
// About 10.9 seconds at 48000 Hz.
constexpr int64_t kMaxBehind = 524288;

} // namespace

// The smallest served position of the outputs that hear the track and are not idle; none: the
// largest position.
int64_t OutputPos_MinForTrack(tENGINESTATE* s, tTRACK* t)
{
    int64_t m = kNoPosition;
    tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock);
    if (!s || !e)
        return m;
    const int32_t type = s->nMasterGroups == 1 ? NKMIXER_STEREO : NKMIXER_51;
    // Idle outputs and those the track is silent on are left out; otherwise an output that is
    // never served would pin the minimum at 0 and the track's buffer could not be trimmed to it.
    // With outputs served to 4800 and 9600 the result is 4800.
    auto take = [&](const tOUTPUTPOS* o, int32_t code, uint32_t mask, int32_t index) {
        if (o && !o->bIdle && !TrackMix_IsOutputSilentCached(t, &e->silence, code, type, mask, index))
            m = std::min(m, o->nServed);
    };
    for (int32_t i = 0; i < s->nEffects; ++i)
        take(&s->pEffects[i], HOSTMSG_FXSEND, 3, i);
    // Starts at 1 because entry 0 is the master, which is taken below, either by speaker group or
    // as the stereo master.
    for (int32_t i = 1; i < s->nBuses; ++i)
        take(&s->pBuses[i], HOSTMSG_TRACKBLOCK, 3, i);
    if (type == NKMIXER_51) {
        // Front pair, surround pair, then centre with LFE. The order must match the group numbers
        // OutputPos_Find derives from a mask, or positions would be read from the wrong group.
        const uint32_t masks[3] = {0x3, 0x30, 0xC};
        for (int32_t g = 0; g < 3 && g < s->nMasterGroups; ++g)
            take(&s->pMasterGroups[g], HOSTMSG_TRACKBLOCK, masks[g], 0);
    } else if (s->nBuses > 0) {
        take(&s->pBuses[0], HOSTMSG_TRACKBLOCK, 3, 0);
    }
    return m;
}

namespace {

// A track buffer keeps what the slowest output that hears it still needs, and never more than
// kMaxBehind frames behind its end.
void TrimTrackBuffers(tENGINESTATE* s)
{
    tPROJECT* p = s->pProject;
    if (!s->bActive || !s->pBuses || !p || !p->pTracks)
        return;
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = Track_GetForRender(p->pTracks, i);
        if (!t || t->nType != TRACKTYPE_AUDIO)
            continue;
        CTrackRenderUse use(t);
        tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock);
        // Workers fill the buffer of a track in flight; what it holds is needed until the batch is in.
        if (use.Held() || !e || !e->pBuffer || e->nFlightSlot)
            continue;
        int64_t m = OutputPos_MinForTrack(s, t);
        // No active output hears the track, so there is no position to trim to and the buffer
        // stays as it is.
        if (m == kNoPosition)
            continue;
        // A write position of 0 or more also limits the trim, so frames from there on are kept
        // even if all outputs are past them. A negative one sets no limit.
        if (e->nWritePosition >= 0 && e->nWritePosition < m)
            m = e->nWritePosition;
        // The length cap wins over both limits above. If the buffer ends at 1000000, everything
        // before 475712 goes, even when an output has only reached 400000.
        m = std::max(m, e->pBuffer->GetEnd() - kMaxBehind);
        if (m > e->pBuffer->GetStart())
            e->pBuffer->DiscardTo(m);
    }
}

void OnMixCycle(tENGINESTATE* s)
{
    if (!g_Renderer)
        return;
    ++g_Renderer->nCycle;
    g_Renderer->bReadAheadPending = 1;
    // An output that has never been served is marked idle by the activity update and then no
    // longer holds back trimming. Skipping the first two cycles of a run gives the outputs time to
    // be served once before that is judged.
    if (g_Renderer->nCycle > 2) {
        OutputPos_UpdateActivity(s);
        TrimTrackBuffers(s);
    }
}

} // namespace

tENGINESTATE* AudioEngine_GetState()
{
    return g_State;
}

int32_t AudioEngine_GetRunFaultCount()
{
    if (!g_State)
        return 0;
    // During a run the count is taken live against the run's base; afterwards it is the figure
    // that EndRunFaults stored.
    return g_State->bActive ? Track_GetRenderFaultCount() - g_State->nRunFaultBase : g_State->nRunFaults;
}

tTRACKRENDERER* AudioEngine_GetRenderer()
{
    return g_Renderer;
}

int32_t NKCALL AudioEngine_HostCallback(tMIXBLOCK* block, int32_t code, void* streamRef, int32_t index, float* dst,
                                        int32_t count, float* dst2, int32_t extra)
{
    return AudioEngine_Dispatch(block, code, streamRef, index, dst, count, dst2, extra);
}

int32_t AudioEngine_Dispatch(tMIXBLOCK* b, int32_t code, void* streamRef, int32_t index, float* dst, int32_t count,
                             float* dst2, int32_t extra)
{
    tPROJECT* p = g_CurrentProject;
    // Without a current project each message is answered with 0, stop and render end included.
    if (!p || !b)
        return 0;
    tENGINESTATE* s = g_State;
    switch (code) {
    case HOSTMSG_TIME:
    case HOSTMSG_TIME2:
        if (s && b->pMixer)
            s->nEngineTime = b->pMixer->GetEngineTime();
        return 0;
    case HOSTMSG_STOP:
        if (s)
            StopState(s, 0);
        return 0;
    case HOSTMSG_PAUSE:
    case HOSTMSG_PAUSE2:
        if (s)
            StopState(s, 1);
        return 0;
    case HOSTMSG_START:
        if (!s)
            return 0;
        RefreshLoop(s, b);
        // Restarting the cycle count also restarts the two-cycle grace period in OnMixCycle, which
        // the freshly zeroed output tables need.
        if (g_Renderer)
            g_Renderer->nCycle = 0;
        Prefetch_Reset(g_Prefetcher);
        BusOut_BeginRun();
        StartPlayback(s, p, b);
        return 0;
    case HOSTMSG_POSITION:
        if (s)
            RefreshLoop(s, b);
        return 0;
    case HOSTMSG_CYCLE:
    case HOSTMSG_RENDERCYCLE:
        if (s)
            OnMixCycle(s);
        return 0;
    case HOSTMSG_PREROLL:
        Prefetch_Request(g_Prefetcher, &b->wfx, b->nPosition, 0);
        return 0;
    case HOSTMSG_RENDERSTART:
        if (!s)
            return 0;
        if (g_Renderer)
            g_Renderer->nCycle = 0;
        BusOut_BeginRun();
        StartRender(s, p, b);
        return 0;
    case HOSTMSG_RENDEREND:
        if (s)
            EndRender(s);
        return 0;
    case HOSTMSG_TRACKBLOCK:
        if (!s)
            return NKHOST_SILENT;
        // Backwards from before the loop start runs out of the loop; forwards again loops again.
        if (b->dRate < 0.0) {
            if (s->loop.bLoop && b->nPosition < s->loop.nStartFrames) {
                // bLoop2 records that the loop was only set aside. Forward playback restores a
                // loop marked this way, while one that was off from the start stays off.
                s->loop.bLoop = 0;
                s->loop.bLoop2 = 1;
            }
        } else if (!s->loop.bLoop && s->loop.bLoop2) {
            s->loop.bLoop = 1;
            s->loop.bLoop2 = 0;
        }
        // The flag sticks: one block at another rate keeps it set even when the rate returns to
        // 1.0, until playback stops or a new run starts.
        if (b->dRate != 1.0)
            s->bVariableRate = 1;
        return TrackMix_RenderOutputBlock(s, b, code, index, dst, count);
    case HOSTMSG_FXSEND:
        return s ? TrackMix_RenderOutputBlock(s, b, code, index, dst, count) : NKHOST_SILENT;
    case HOSTMSG_NOTHING24:
    case HOSTMSG_NOTHING25:
        return NKHOST_SILENT;
    case HOSTMSG_VARSPEEDEND:
    case HOSTMSG_VARSPEEDEND2:
        return VarSpeed_End();
    case HOSTMSG_VARSPEEDBEGIN:
    case HOSTMSG_VARSPEEDBEGIN2:
        VarSpeed_Begin(p, SourceStream(streamRef), &b->wfx);
        return 0;
    case HOSTMSG_VARSPEEDBLOCK: {
        tMEDIASTREAM* stream = SourceStream(streamRef);
        if (!stream)
            return NKHOST_SILENT;
        return VarSpeed_RenderBlock(p, stream, &b->wfx, dst, b->nPosition, count, SourceProps(streamRef), b->dRate);
    }
    case HOSTMSG_EVENTBLOCK:
        return EventRender_Block(SourceStream(streamRef), &b->wfx, dst, b->nPosition, count);
    case HOSTMSG_EVENTEND:
    case HOSTMSG_EVENTEND2:
        return EventRender_End();
    case HOSTMSG_EVENTBEGIN:
    case HOSTMSG_EVENTBEGIN2:
        EventRender_Begin(p, SourceStream(streamRef), &b->wfx, SourceEvent(streamRef));
        return 0;
    case HOSTMSG_MONITORBLOCK:
    case HOSTMSG_MONITORFXSEND:
        return TrackMix_RenderMonitorBlock(s, b, code, index, dst, count);
    case HOSTMSG_PASS34:
    case HOSTMSG_PASS38:
        // Reports the full count as handled and leaves the buffer untouched.
        return count;
    case HOSTMSG_STRIPGAIN:
        return BusOut_ApplyStripGain(b, dst, count);
    case HOSTMSG_BUSSTAGE:
    case HOSTMSG_BUSSTAGE37:
    case HOSTMSG_BUSSTAGE39:
    case HOSTMSG_BUSSTAGE41:
        return BusOut_ProcessBlock(s, p, b, dst, count);
    case HOSTMSG_METRONOME:
        return Metronome_RenderBlock(g_Clicks, &b->wfx, dst, b->dRate, index, b->nPosition, count, dst2, extra);
    case HOSTMSG_CHANGED:
        App_OrChanges(p->pChangeWord, PRJCHG_ENGINE);
        return 0;
    default:
        return 0;
    }
}

tOUTPUTPOS* OutputPos_Find(tENGINESTATE* s, int32_t code, int32_t mixerType, uint32_t mask, int32_t index)
{
    if (!s)
        return nullptr;
    if (code == HOSTMSG_TRACKBLOCK || code == HOSTMSG_MONITORBLOCK) {
        if (mixerType == NKMIXER_51 && index == 0 && (mask & 0x3F)) {
            // The lowest matching pair decides: mask 0xC gives group 2, and a full 0x3F gives
            // group 0. A mask with none of the six speaker bits falls through to the bus table,
            // where index 0 is the master entry.
            int32_t group = (mask & 0x3) ? 0 : (mask & 0x30) ? 1 : 2;
            return group < s->nMasterGroups ? &s->pMasterGroups[group] : nullptr;
        }
        return index >= 0 && index < s->nBuses ? &s->pBuses[index] : nullptr;
    }
    if (code == HOSTMSG_FXSEND || code == HOSTMSG_MONITORFXSEND)
        return index >= 0 && index < s->nEffects ? &s->pEffects[index] : nullptr;
    return nullptr;
}

void OutputPos_Advance(tENGINESTATE* s, int32_t code, int32_t mixerType, uint32_t mask, int32_t index, int32_t count)
{
    tOUTPUTPOS* o = OutputPos_Find(s, code, mixerType, mask, index);
    if (!o)
        return;
    // The tables are zeroed when a run starts, so this counts frames served since then and not a
    // position in the project.
    o->nServed += count;
    o->bIdle = 0;
    o->bServedThisCycle = 1;
}

void OutputPos_UpdateActivity(tENGINESTATE* s)
{
    if (!s || !s->bActive)
        return;
    for (auto [table, n] : {std::pair{s->pMasterGroups, s->nMasterGroups}, std::pair{s->pBuses, s->nBuses},
                            std::pair{s->pEffects, s->nEffects}}) {
        for (int32_t i = 0; i < n; ++i) {
            tOUTPUTPOS& o = table[i];
            if (o.bServedThisCycle) {
                ++o.nCycles;
                o.bServedThisCycle = 0;
            }
            // nCycles only grows here, so this catches outputs that have not been served at all in
            // the run. OutputPos_Advance clears the idle mark with the first block it counts.
            if (o.nCycles == 0 && !o.bIdle)
                o.bIdle = 1;
        }
    }
}

NKRESULT AudioEngine_Init()
{
    if (g_State)
        return NK_S_OK;
    tENGINESTATE* s = static_cast<tENGINESTATE*>(Mem_Alloc(sizeof(tENGINESTATE)));
    if (!s)
        return NK_E_OUTOFMEMORY;
    memset(s, 0, sizeof(*s));
    // The lock is ready before g_State is published, because AudioEngine_Lock takes a non-null
    // g_State as proof that it can enter the section.
    InitializeCriticalSection(&s->lock);
    g_State = s;
    VarSpeed_InitLock();
    NKRESULT hr = AudioReader_Create(0, &g_Reader);
    if (NK_FAILED(hr))
        return hr;
    AudioReader_SetEngineReader(g_Reader);
    g_Renderer = static_cast<tTRACKRENDERER*>(Mem_Alloc(sizeof(tTRACKRENDERER)));
    if (!g_Renderer)
        return NK_E_OUTOFMEMORY;
    memset(g_Renderer, 0, sizeof(*g_Renderer));
    hr = Metronome_Create(&g_Clicks);
    if (NK_FAILED(hr))
        return hr;
    // The kernel's mixer asks this host for every block.
    INKMixer* mixer = nullptr;
    if (SUCCEEDED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) && mixer) {
        mixer->SetHost(AudioEngine_HostCallback, 0);
        mixer->SetChannelCallback(Mixer_ChannelConvertCallback);
        mixer->SetMixCallback(Bus_MixCallback);
        mixer->Release();
    }
    CRecorder* recorder = nullptr;
    hr = CRecorder_Create(&recorder);
    if (NK_FAILED(hr))
        return hr;
    Recorder_Set(recorder);
    hr = Prefetch_Create(&g_Prefetcher, 1);
    if (NK_FAILED(hr))
        return hr;
    Prefetch_SetEngineWorker(g_Prefetcher);
    Mixer_SetRecordCallback(Recorder_RecordCallback);
    // The model's strips and routing reach the mixer from here on; the current project is routed.
    BusEngine_InstallHooks();
    if (g_CurrentProject)
        BusModel_SwitchProject(g_CurrentProject, nullptr);
    return NK_S_OK;
}

void AudioEngine_Shutdown()
{
    // Teardown starts with whatever can call in: the hooks, the transport and the mixer's
    // callbacks go before the state, reader and renderer that those calls use.
    BusEngine_RemoveHooks();
    INKMixer* mixer = nullptr;
    if (SUCCEEDED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) && mixer) {
        Transport_Cleanup();
        mixer->SetHost(nullptr, 0);
        mixer->SetChannelCallback(nullptr);
        mixer->SetMixCallback(nullptr);
        mixer->Release();
    }
    if (g_State) {
        // No list may keep a block of the reader about to go.
        ReadAhead_ClearAllTracks(g_State->pProject);
        // The last run's project can differ from the current one, and the lists of both may hold
        // blocks. The test avoids clearing the same project twice.
        if (g_CurrentProject != g_State->pProject)
            ReadAhead_ClearAllTracks(g_CurrentProject);
        FreeOutputTables(g_State);
        DeleteCriticalSection(&g_State->lock);
        Mem_Free(g_State);
        g_State = nullptr;
    }
    Prefetch_SetEngineWorker(nullptr);
    Prefetch_Destroy(&g_Prefetcher);
    if (g_Reader) {
        AudioReader_SetListOwner(g_Reader, GetCurrentThreadId());
        AudioReader_SetEngineReader(nullptr);
        AudioReader_Destroy(&g_Reader);
    }
    Mixer_SetRecordCallback(nullptr);
    if (CRecorder* recorder = Recorder_Get()) {
        // The global pointer is cleared first, so that Recorder_Get no longer hands out the
        // recorder while it is being destroyed.
        Recorder_Set(nullptr);
        CRecorder_Destroy(recorder);
    }
    Metronome_Destroy(&g_Clicks);
    EventRender_End();
    VarSpeed_DeleteLock();
    if (g_Renderer) {
        Mem_Free(g_Renderer->pScratch);
        Mem_Free(g_Renderer);
        g_Renderer = nullptr;
    }
    TrackMix_ReleaseConstants();
}

int AudioEngine_IsInitialised()
{
    return g_State != nullptr;
}

DWORD AudioEngine_GetThreadId()
{
    // No thread id is kept: 0 only says that the engine exists, and 0xFFFFFFFF that it does not.
    return g_State ? 0 : static_cast<DWORD>(-1);
}

NKRESULT AudioEngine_Lock()
{
    // Before Init there is no section to enter, and the call still reports success. The critical
    // section can be entered again by the thread that owns it, as long as each entry is matched by
    // an unlock.
    if (g_State)
        EnterCriticalSection(&g_State->lock);
    return NK_S_OK;
}

NKRESULT AudioEngine_Unlock()
{
    if (g_State)
        LeaveCriticalSection(&g_State->lock);
    return NK_S_OK;
}

int AudioEngine_HadRecordError()
{
    return g_Renderer ? g_Renderer->bRecordError : 0;
}

void AudioEngine_SetRecordError(int error)
{
    if (g_Renderer)
        g_Renderer->bRecordError = error ? 1 : 0;
}

const WAVEFORMATEX* AudioEngine_GetPlayContext()
{
    return g_State ? g_State->pPlayFormat : nullptr;
}

int AudioEngine_IsRenderActive()
{
    // True for playback as well as for an offline render, since both set bActive.
    return g_State ? g_State->bActive : 0;
}

void AudioEngine_GetLoopState(tNKLOOPPOINT* loop)
{
    if (!loop)
        return;
    if (g_State)
        *loop = g_State->loop;
    else
        memset(loop, 0, sizeof(*loop));
}

int32_t AudioEngine_GetCycleCount()
{
    return g_Renderer ? g_Renderer->nCycle : 0;
}

void AudioEngine_StopRendering()
{
    // Acts like a stop message: it ends an active playback, but an offline render stays active
    // until its own end message.
    if (g_State)
        StopState(g_State, 0);
}

// The read-ahead lists of the project's tracks let go of the stream's blocks (all with none).
static void DropReadAhead(tPROJECT* p, tMEDIASTREAM* stream)
{
    ForEachTrack(p, [stream](tTRACK* t) {
        if (tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock)) {
            // The mark describes the list that is about to change, so it goes back to 0 whether
            // one stream's blocks or the whole list is dropped.
            e->nReadAheadMark = 0;
            if (stream)
                TrackAudio_ResetReadAheadStream(t, stream);
            else
                ReadAhead_ResetTrackList(&e->pReadAhead, READOWNER_READAHEAD);
        }
        return true;
    });
}

void AudioEngine_ReleaseMedia(tMEDIASTREAM* stream)
{
    if (g_State) {
        // The state is moved to the current project even when its last run used another one, so
        // the chains and lists reset here are those of the current project.
        g_State->pProject = g_CurrentProject;
        if (g_State->pProject) {
            ResetTrackChains(g_State->pProject);
            DropReadAhead(g_State->pProject, stream);
        }
    }
    VarSpeed_DropStream(stream);
    if (g_Reader)
        AudioReader_DropStream(g_Reader, stream);
}

NKRESULT AudioEngine_RestartReader()
{
    return AudioEngine_ReopenReader(0);
}

NKRESULT AudioEngine_ReopenReader(int renderSizes)
{
    // Everything that may hold blocks of the old reader lets go first: prefetch, conversion
    // chains, read-ahead lists and varispeed. Only then is the reader destroyed and a new one
    // created.
    Prefetch_Reset(g_Prefetcher);
    if (g_State && g_State->pProject) {
        ResetTrackChains(g_State->pProject);
        DropReadAhead(g_State->pProject, nullptr);
    }
    if (g_CurrentProject)
        DropReadAhead(g_CurrentProject, nullptr);
    VarSpeed_DropStream(nullptr);
    if (g_Reader) {
        AudioReader_DropStream(g_Reader, nullptr);
        AudioReader_SetListOwner(g_Reader, GetCurrentThreadId());
        AudioReader_SetEngineReader(nullptr);
        AudioReader_Destroy(&g_Reader);
    }
    // Only the value 1 selects the render sizes; any other value gives the reader that Init
    // creates.
    NKRESULT hr = AudioReader_Create(renderSizes == 1 ? 1 : 0, &g_Reader);
    if (NK_SUCCEEDED(hr))
        AudioReader_SetEngineReader(g_Reader);
    return hr;
}

NKRESULT TrackAudio_CreateEngineState(tTRACK* t)
{
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    tTRACKAUDIOSTATE& a = t->audioState;
    for (void*& slot : a.apConvChain) {
        // Filled slots are kept, so the call can be repeated. After running out of memory, the
        // chains made so far stay with the track, and a later call adds just what is still absent.
        if (slot)
            continue;
        void* mem = Mem_Alloc(sizeof(CConvChain));
        if (!mem)
            return NK_E_OUTOFMEMORY;
        // Built in place in Mem_Alloc memory, so TrackAudio_FreeEngineState has to run the
        // destructor by hand and then use Mem_Free; delete would not match.
        CConvChain* c = new (mem) CConvChain();
        ConvChainHolder_Init(c);
        slot = c;
    }
    if (!a.pEngineBlock) {
        tTRACKENGINE* e = static_cast<tTRACKENGINE*>(Mem_Alloc(sizeof(tTRACKENGINE)));
        if (!e)
            return NK_E_OUTOFMEMORY;
        memset(e, 0, sizeof(*e));
        TrackRender_ResetTrack(e);
        a.pEngineBlock = e;
    }
    return NK_S_OK;
}

void TrackAudio_FreeEngineState(tTRACK* t)
{
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return;
    // No hold is taken in here, so the caller must already have kept rendering off the track. The
    // recorder forgets it before its chains and engine block disappear.
    Recorder_ForgetTrack(t);
    tTRACKAUDIOSTATE& a = t->audioState;
    for (void*& slot : a.apConvChain) {
        if (!slot)
            continue;
        CConvChain* c = static_cast<CConvChain*>(slot);
        ConvChain_Destroy(c, 0);
        c->~CConvChain();
        Mem_Free(c);
        slot = nullptr;
    }
    Track_DestroyReadAheadList(t);
    TrackFx_ReleaseGraph(t, nullptr);
    // Frees what the engine block owns; the block itself follows, and the cleared pointer lets
    // TrackAudio_CreateEngineState build a new one.
    TrackRender_FreeTrack(static_cast<tTRACKENGINE*>(a.pEngineBlock));
    Mem_Free(a.pEngineBlock);
    a.pEngineBlock = nullptr;
}

void TrackAudio_HoldRendering(tTRACK* t, int hold)
{
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return;
    tTRACKAUDIOSTATE& a = t->audioState;
    if (!hold) {
        // Set before the hold count drops, so a pass that sees the track released also sees that
        // it has to restart.
        if (tTRACKENGINE* e = static_cast<tTRACKENGINE*>(a.pEngineBlock))
            e->bRestart = 1;
        LONG n = a.nLive.load(std::memory_order_acquire);
        // Takes one hold off but never goes below zero, so a release without a hold changes
        // nothing. With two holds the count goes from 2 to 1 and the track stays held. A failed
        // exchange reloads n and tries again.
        while (n > 0 && !a.nLive.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
        }
        return;
    }
    // Holds nest by count, and only the step from 0 to 1 goes on to the waiting below.
    if (a.nLive.fetch_add(1, std::memory_order_acq_rel) != 0)
        return;
    // No new pass takes the track from here on. The passes that have it finish first, whether the
    // transport plays, the input is monitored or an offline render runs; effect building, which
    // takes the engine lock while it holds a track's guard, is waited for afterwards, so that
    // neither side waits for the other.
    TrackRender_WaitIdle(t);
    // Entering and leaving at once is purely a wait for whoever has the engine lock at this
    // moment; the lock is not kept when the function returns.
    AudioEngine_Lock();
    AudioEngine_Unlock();
}
