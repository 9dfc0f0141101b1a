// The audio engine's side of the kernel mixer engine: the host callback and its dispatcher, the
// engine state with its lock and running modes, the per-output positions and the per-track engine
// state the model creates and frees.
#pragma once

#include <windows.h>

#include "audio/engine/track_mix.h"
#include "nkengine.h"
#include "nklist.h"
#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tMEDIASTREAM;
class IAudioRingBuffer;

// Host messages (the kernel sends them; the dispatcher's table says what each does).
enum EENGINEHOSTMSG : int32_t {
    HOSTMSG_TIME = 0,
    HOSTMSG_STOP = 1,
    HOSTMSG_PAUSE = 2,
    HOSTMSG_TIME2 = 3,
    HOSTMSG_START = 4,
    HOSTMSG_PAUSE2 = 6,
    HOSTMSG_POSITION = 7,
    HOSTMSG_CYCLE = 9,
    HOSTMSG_PREROLL = 10,
    HOSTMSG_RENDERSTART = 11,
    HOSTMSG_RENDEREND = 12,
    HOSTMSG_RENDERCYCLE = 13,
    HOSTMSG_VARSPEEDEND = 14,
    HOSTMSG_VARSPEEDEND2 = 15,
    HOSTMSG_VARSPEEDBEGIN = 16,
    HOSTMSG_VARSPEEDBEGIN2 = 19,
    HOSTMSG_TRACKBLOCK = 23,
    HOSTMSG_NOTHING24 = 24,
    HOSTMSG_NOTHING25 = 25,
    HOSTMSG_FXSEND = 26,
    HOSTMSG_VARSPEEDBLOCK = 27,
    HOSTMSG_MONITORBLOCK = 28,
    HOSTMSG_MONITORFXSEND = 29,
    HOSTMSG_EVENTBLOCK = 33,
    HOSTMSG_PASS34 = 34,
    HOSTMSG_BUSSTAGE = 35,
    HOSTMSG_STRIPGAIN = 36,
    HOSTMSG_BUSSTAGE37 = 37,
    HOSTMSG_PASS38 = 38,
    HOSTMSG_BUSSTAGE39 = 39,
    HOSTMSG_BUSSTAGE41 = 41,
    HOSTMSG_EVENTEND = 42,
    HOSTMSG_EVENTEND2 = 43,
    HOSTMSG_EVENTBEGIN = 45,
    HOSTMSG_EVENTBEGIN2 = 47,
    HOSTMSG_METRONOME = 49,
    HOSTMSG_CHANGED = 50,
};

enum EENGINEMODE : int32_t { ENGINEMODE_IDLE = 0, ENGINEMODE_PLAYBACK = 1, ENGINEMODE_RENDER = 2 };

// One engine output's served position.
struct tOUTPUTPOS {
    int64_t nServed;
    int32_t nCycles;
    int32_t bServedThisCycle;
    int32_t bIdle;
};

struct tENGINESTATE {
    int32_t nMode;
    int32_t bActive;
    int64_t nPlayStart;
    tPROJECT* pProject;
    WAVEFORMATEX wfxPlay;
    WAVEFORMATEX* pPlayFormat;
    WAVEFORMATEX wfxMono;
    WAVEFORMATEX* pMonoFormat;
    tNKLOOPPOINT loop;            // bLoop2: looping suspended while playing backwards
    int32_t bVariableRate;
    tOUTPUTPOS* pMasterGroups;
    int32_t nMasterGroups;
    tOUTPUTPOS* pBuses;
    int32_t nBuses;
    tOUTPUTPOS* pEffects;
    int32_t nEffects;
    int64_t nEngineTime;          // of messages 0 and 3
    int32_t nRunFaultBase;        // Track_GetRenderFaultCount when the run started
    int32_t nRunFaults;           // the track reads that faulted in the last run that ended
    CRITICAL_SECTION lock;
};

struct tTRACKRENDERER {
    int32_t nCycle;
    int32_t bReadAheadPending;
    DWORD dwLastSchedule;         // timeGetTime of the last read-ahead pass; 0 schedules at once
    int32_t bRecordError;
    void* pScratch;
    uint32_t cbScratch;
};

// The engine's per-track block (tTRACKAUDIOSTATE::pEngineBlock).
struct tTRACKENGINE {
    int32_t bRestart;
    int64_t nWritePosition;       // -1: re-anchor at the next request
    IAudioRingBuffer* pBuffer;    // the track buffer (track_render.h)
    int64_t nLatency;             // frames handed to the effects and not given back yet
    int64_t nGapMarker;           // -1 unset
    int64_t nTailMarker;
    int32_t bPrevBypass;
    uint32_t dwStatus;            // TRACKRENDER_*
    int64_t nFxSilentRun;         // silent frames the effects were given since the last sound
    // The effects run as one filter graph for this run (every plug-in of the chain is a DirectShow
    // filter); the graph exists only while the run is built.
    int32_t bFxGraph;
    struct INkTrackGraph* pFxGraph;
    int32_t nGraphFilters;        // the graph's filters, each with its chain entry
    int16_t anGraphEntry[32];
    uint32_t dwGraphBypass;       // the bypass the graph has, one bit per filter
    int32_t bGraphFaulted;        // a filter faulted inside it: not called again in this run
    tSILENCETABLE silence;
    int64_t nLevelNoted;          // the output position whose block the meter has; -1 none
    // The output block (TrackMix_RenderOutputBlock call) that took it last, one mark per engine mode:
    // live playback and an offline render walk the same tracks on their own threads.
    uint32_t nVisit[3];
    int32_t nInputLevelCycle;     // the mix cycle whose live input the meter has
    tNKLIST* pReadAhead;          // reader blocks the track will play soon (one reference each)
    int64_t nReadAheadMark;
    int32_t bReadAheadSilent;     // found inaudible by the last pass
    // While the input is monitored and nothing plays, the buffer holds the live input on its own
    // clock: the position of this cycle's block and of the next one.
    int32_t bMonitorRun;
    int32_t nMonitorCycle;
    int64_t nMonitorPos;
    int64_t nMonitorNext;
    // An offline render's track filled by the workers for the batch after the blocks its thread
    // goes through: 1 + the track's place in that batch, 0 none. The render's thread alone.
    int32_t nFlightSlot;
};

int32_t NKCALL AudioEngine_HostCallback(tMIXBLOCK* block, int32_t code, void* streamRef, int32_t index, float* dst,
                                        int32_t count, float* dst2, int32_t extra);
int32_t AudioEngine_Dispatch(tMIXBLOCK* block, int32_t code, void* streamRef, int32_t index, float* dst,
                             int32_t count, float* dst2, int32_t extra);

NKRESULT AudioEngine_Lock();
NKRESULT AudioEngine_Unlock();
int AudioEngine_HadRecordError();
// The recorder sets the flag when a record file cannot be written and clears it when recording starts.
void AudioEngine_SetRecordError(int error);
const WAVEFORMATEX* AudioEngine_GetPlayContext();
int AudioEngine_IsRenderActive();
void AudioEngine_GetLoopState(tNKLOOPPOINT* loop);
int32_t AudioEngine_GetCycleCount();
void AudioEngine_StopRendering();
void AudioEngine_ReleaseMedia(tMEDIASTREAM* stream);
NKRESULT AudioEngine_RestartReader();
NKRESULT AudioEngine_ReopenReader(int renderSizes);
// The track reads that faulted (and played as silence) in the run under way, or in the last run
// that ended; the end of a run with any says so on the debug output.
int32_t AudioEngine_GetRunFaultCount();
// The engine's track renderer (null outside AudioEngine_Init .. AudioEngine_Shutdown).
tTRACKRENDERER* AudioEngine_GetRenderer();
// The engine state (null before AudioEngine_Init and after AudioEngine_Shutdown), for the tests.
tENGINESTATE* AudioEngine_GetState();

// The per-output bookkeeping (message, mixer type, speaker mask, index).
tOUTPUTPOS* OutputPos_Find(tENGINESTATE* state, int32_t code, int32_t mixerType, uint32_t mask, int32_t index);
void OutputPos_Advance(tENGINESTATE* state, int32_t code, int32_t mixerType, uint32_t mask, int32_t index,
                       int32_t count);
void OutputPos_UpdateActivity(tENGINESTATE* state);
// The smallest served position of the outputs that hear the track and are not idle (the largest
// position when none does): what the track's buffer must still keep.
int64_t OutputPos_MinForTrack(tENGINESTATE* state, tTRACK* track);

// The model's per-track engine state: the two conversion-chain holders and the engine's block.
NKRESULT TrackAudio_CreateEngineState(tTRACK* track);
void TrackAudio_FreeEngineState(tTRACK* track);

// The editing side's hold on a track's audio (nestable; 1 holds, 0 releases): a held track is left
// alone by every engine pass. The first hold taken while the transport runs waits until no pass uses
// the track; a release marks the track to re-anchor its rendering.
void TrackAudio_HoldRendering(tTRACK* track, int hold);

// Notes the peaks of a block the track played (count frames of channels at rate from the frame
// position) for its meter; the track's level source is made the first time a meter uses it.
void TrackAudio_NoteLevels(tTRACK* track, int64_t position, uint32_t rate, const float* frames, int32_t count,
                           int32_t channels);

// The tracks' contribution to bus output n (0 the master) or effect send n.
int32_t TrackMix_RenderOutputBlock(tENGINESTATE* state, tMIXBLOCK* block, int32_t code, int32_t index, float* dst,
                                   int32_t count);
