// Read-ahead: every audio track keeps, in its own list, the reader blocks of the media it will play
// in the next second (four while a long operation runs) and a quarter second behind, so that they
// are read in order of need and not recycled while wanted. The prefetch worker serves the engine's
// preroll request and, when threaded scheduling is on, runs the scheduling and list resets.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "nklist.h"
#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tTRACKRENDERER;
struct tMEDIASTREAM;
struct tREADBLOCK;

enum EPREFETCHCMD : int32_t {
    PREFETCH_PREROLL = 0,
    PREFETCH_RESET = 1,
    PREFETCH_SCHEDULE = 2,
    PREFETCH_RESETLIST = 3,
    PREFETCH_RESETLISTSTREAM = 4,
    PREFETCH_CLEARALL = 5,
    PREFETCH_RESTART = 6,
    PREFETCH_EXIT = 7,
};

struct tPREFETCHCMD {
    int32_t nCode;                 // EPREFETCHCMD
    WAVEFORMATEX wfx;
    int64_t nPosition;             // engine frames
    HANDLE hDone;                  // signalled after the pass; null when the poster does not wait
    tPROJECT* pProject;
    tTRACKRENDERER* pRenderer;
    double dSpeed;
    int32_t nStaggerBase;          // frames
    tNKLIST** ppList;
    uint32_t dwOwner;
    tMEDIASTREAM* pStream;
};

struct tPREFETCHER {
    HANDLE hThread;                // null: created without a thread, posting does nothing
    HANDLE hWake;                  // auto-reset
    DWORD dwThreadId;
    CRITICAL_SECTION lock;
    tPREFETCHCMD current;          // the thread's copy
    tPREFETCHCMD posted;           // the one-command mailbox
    int32_t bPosted;
};

// The stagger base used when read-ahead restarts at a position.
#define READAHEAD_STAGGER_BASE 44100

// ---- the worker ----
NKRESULT Prefetch_Create(tPREFETCHER** worker, int withThread);
void Prefetch_Destroy(tPREFETCHER** worker);
void Prefetch_Post(tPREFETCHER* worker, int32_t code, const WAVEFORMATEX* format, int64_t position, HANDLE done,
                   tPROJECT* project, tTRACKRENDERER* renderer, double speed, int32_t staggerBase, tNKLIST** list,
                   uint32_t owner, tMEDIASTREAM* stream);
// The engine's preroll request (no wait).
void Prefetch_Request(tPREFETCHER* worker, const WAVEFORMATEX* format, int64_t position, int wait);
// Stops any preroll; waits for the worker.
void Prefetch_Reset(tPREFETCHER* worker);
void Prefetch_PostSchedule(tPREFETCHER* worker, tTRACKRENDERER* renderer, tPROJECT* project,
                           const WAVEFORMATEX* format, double speed, int64_t position, int32_t staggerBase);
void Prefetch_ResetList(tPREFETCHER* worker, tNKLIST** list, uint32_t owner);
void Prefetch_ResetListStream(tPREFETCHER* worker, tNKLIST** list, uint32_t owner, tMEDIASTREAM* stream);
void Prefetch_ClearAll(tPREFETCHER* worker, tPROJECT* project);
void Prefetch_RestartAt(tPREFETCHER* worker, tPROJECT* project, const WAVEFORMATEX* format, int64_t position);

// The engine's worker (null while none exists).
tPREFETCHER* Prefetch_GetEngineWorker();
void Prefetch_SetEngineWorker(tPREFETCHER* worker);

// ---- read-ahead (on the worker when "Use threaded read scheduling" is on, else here) ----
// The track renderer's periodic update: schedules at most every 100 ms (every call while busy).
void ReadAhead_Update(tTRACKRENDERER* renderer, tPROJECT* project, const WAVEFORMATEX* format, double speed,
                      int64_t position, int32_t staggerBase);
void ReadAhead_RestartAt(tPROJECT* project, const WAVEFORMATEX* format, int64_t position);
void ReadAhead_ClearAllTracks(tPROJECT* project);
void ReadAhead_ResetTrackList(tNKLIST** list, uint32_t owner);
void ReadAhead_ResetTrackListStream(tNKLIST** list, uint32_t owner, tMEDIASTREAM* stream);
void TrackAudio_ResetReadAheadStream(tTRACK* track, tMEDIASTREAM* stream);
void Track_DestroyReadAheadList(tTRACK* track);

// The direct operations.
void ReadAhead_Schedule(tTRACKRENDERER* renderer, tPROJECT* project, const WAVEFORMATEX* format, double speed,
                        int64_t position, int32_t staggerBase);
void ReadAhead_ScheduleTrackPiece(const WAVEFORMATEX* format, tTRACK* track, int64_t a, int64_t b, double r0,
                                  double r1, int reverse);
void ReadAhead_ClearAll(tPROJECT* project);
void ReadAhead_Restart(tPROJECT* project, const WAVEFORMATEX* format, int64_t position);
// True when the track's level is zero on every output the mixer has.
bool TrackAudio_IsInaudible(tTRACK* track);

// ---- a track's list of blocks (every operation takes a missing list as empty) ----
int ReadAheadList_Contains(tNKLIST* list, uint32_t bits, tREADBLOCK* block);
// The end frame of the first listed block of the stream covering the frame (its deadline lowered
// and owner bit 1 set); -1 when none.
int64_t ReadAheadList_FindCovering(tNKLIST* list, tMEDIASTREAM* stream, int64_t frame, uint32_t deadline);
// Takes over the caller's reference.
void ReadAheadList_AddFront(tNKLIST* list, uint32_t bits, tREADBLOCK* block);
void ReadAheadList_ClearBits(tNKLIST* list, uint32_t bits);
void ReadAheadList_ClearBitsOfStream(tNKLIST* list, uint32_t bits, tMEDIASTREAM* stream);
void ReadAheadList_DropUnowned(tNKLIST* list, uint32_t bits);
// Clears the bits and drops the unowned; a missing list is created instead.
void ReadAheadList_Reset(tNKLIST** list, uint32_t bits);
void ReadAheadList_ResetStream(tNKLIST** list, uint32_t bits, tMEDIASTREAM* stream);
