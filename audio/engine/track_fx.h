// A track's audio effects in its render path: the chain's plug-ins are started when a run starts and
// stopped when it ends, process the new frames of the track buffer in place, in chain order, before
// any output reads them. A chain that delays its signal is primed with the delay's worth of frames,
// so that the track's output stays aligned with the other tracks. A plug-in that faults while it
// runs, answers its process call with a failure or gives back samples that are not finite is taken
// out of the run and reported once: its block passes unchanged, or as silence when it came back not
// finite (a NaN would poison every mix and filter after it).
#pragma once

#include <windows.h>

#include <stdint.h>

#include "result.h"

struct tENGINESTATE;
struct tPROJECT;
struct tTRACK;

// Bits of an entry's run state (tFXCHAINENTRY::dwRunState).
enum : uint32_t {
    FXRUN_STARTED = 0x1,
    FXRUN_FAULTED = 0x2,   // skipped until the chain is built anew
};

// Builds (build set) or tears down a track's effects for a run; 0 for a track that is not audio.
NKRESULT TrackAudio_BuildFxGraph(tPROJECT* project, tTRACK* track, const WAVEFORMATEX* format, int build,
                                 int64_t position, int playback);
// The live graph of a track the caller holds, built anew with the running engine's play context:
// every plug-in stops and the chain as it now stands starts. 0 when the engine runs nothing.
NKRESULT TrackAudio_RebuildLiveFxGraph(tPROJECT* project, tTRACK* track);
// The plug-ins started in the track's live graph while the engine runs, under the engine's lock.
int32_t  TrackAudio_CountLiveFxPlugIns(const tTRACK* track);
// Every audio track of the project that is not held, under its render guard; stops at the first
// failure and returns the last result.
NKRESULT EngineState_ForEachFxGraph(tENGINESTATE* state, tPROJECT* project, const WAVEFORMATEX* format, int build,
                                    int playback, int64_t position);

// Whether the track's effects run for this request: some plug-in of the chain can run, "Bypass All
// Audio FX" is off and no block of the run played at a rate other than 1.
bool     TrackFx_IsActive(const tENGINESTATE* state, const tTRACK* track);
// Whether the chain has bypassed plug-ins that keep running unheard (the project asks for it).
bool     TrackFx_RunsBypassed(const tENGINESTATE* state, const tTRACK* track);
// The frames by which the chain's running plug-ins delay the signal, summed.
int32_t  TrackFx_GetChainLatency(const tTRACK* track);
// The frames the chain's output goes on after its input falls silent (latency included).
uint32_t TrackFx_GetChainTail(const tTRACK* track);

// Runs count new frames of the track buffer, from its buffer position, through the effects; the
// timeline position of the first frame drives the plug-ins' automation. 1 when the effects have
// nothing more to give (silent input past the chain's tail), else 0. given: the frames given back
// at the buffer position (fewer than count while a graph holds some: its latency).
int32_t  TrackFx_ProcessRange(tENGINESTATE* state, tTRACK* track, int64_t timelinePos, int64_t bufferPos,
                              int32_t count, int reset, int silent, int32_t* given = nullptr);
// Whether the track's graph holds frames it was given and has not given back.
bool     TrackFx_HasLatency(const tTRACK* track);
// Pulls up to wanted frames the graph has ready into the buffer at the write position, which rises
// by them while the latency offset falls; the frames pulled.
int32_t  TrackFx_DrainLatency(tTRACK* track, int32_t wanted);
// Stops and releases the track's graph (none: the track has none afterwards).
void     TrackFx_ReleaseGraph(tTRACK* track, void* reserved);
// One contiguous piece of frames (stereo float) through the chain in place.
int32_t  TrackFx_ProcessBlock(tENGINESTATE* state, tTRACK* track, int64_t timelinePos, float* frames, int32_t count,
                              int reset);

// A plug-in that faulted: what the user is told.
struct tFXFAULTREPORT {
    uint32_t dwTrackId;
    int32_t  nPosition;     // in the chain
    GUID     clsid;
    uint32_t dwCode;        // the exception or the failure
    uint32_t dwKind;        // NKFXFAULT_* (nkfxfault.h)
    wchar_t  szName[64];
};

// Takes the oldest report not yet taken; false when there is none. Any thread.
bool     TrackFx_TakeFaultReport(tFXFAULTREPORT* report);
// Plug-in faults caught since the program started.
int32_t  TrackFx_GetFaultCount();
// Frames drained from track graphs since the program started.
int64_t  TrackFx_GetDrainedFrames();
