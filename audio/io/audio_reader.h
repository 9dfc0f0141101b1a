// The asynchronous media reader: a pool of equal read blocks, cached by last use, filled by
// overlapped reads of the media files (at most 64 in flight, started by deadline), by the reader's
// own thread, or synchronously through the stream's audio interface.
#pragma once

#include <windows.h>

#include <atomic>

#include "nklist.h"
#include "nkqueue.h"
#include "result.h"

struct tMEDIASTREAM;
struct INkAudioStream;
struct tAUDIOREADER;
struct tREADSLOT;

// Result codes of the reader.
#define READER_E_NOQUEUE     ((NKRESULT)0x8004E003)   // a queue could not be initialised
#define READER_E_READFAILED  ((NKRESULT)0x8004E008)   // a file read failed
#define READER_E_CANCELLED   ((NKRESULT)0x8004E00C)   // the read was cancelled (flush or drop)
#define READER_E_NOSLOT      ((NKRESULT)0x8004E02C)   // no free read slot within 10 s
#define READER_E_NOINTERFACE ((NKRESULT)0x8004E0A3)   // the stream has no audio interface
#define READER_S_PASTEND     ((NKRESULT)0x800A0026)   // a read past the end of a stream (counts as success)

// Read kinds of a request.
enum : int32_t { READKIND_DIRECT = 0, READKIND_THREAD = 1, READKIND_SYNC = 2 };

// Owner bits of a request (the low three are kept on the block).
enum : uint32_t {
    READOWNER_READAHEAD = 1,   // a track's read-ahead list
    READOWNER_PREVIEW = 2,     // variable-speed preview
    READOWNER_OFFLINE = 4,     // offline event processing
    READOWNER_NONE = 8,        // kept by nobody (stream readers)
    READOWNER_KEPT = 7,
};

// Block state flags.
enum : uint32_t { READBLOCK_WAITING = 0x10 };

#define READBLOCK_HEADER_BYTES 128
#define READER_MAX_SLOTS 64
#define READER_NO_DEADLINE 0xFFFFFFFFu

// One block of the pool: a 128-byte header; its buffer is separate.
struct tREADBLOCK {
    tNKQUEUEITEM link;
    uint8_t* pBuffer;
    uint32_t cbBuffer;
    tAUDIOREADER* pReader;
    uint32_t bTouched;            // the buffer's pages exist (see TouchBuffer)
    // From here on a recycled block is cleared.
    std::atomic<int32_t> nRef;
    tMEDIASTREAM* pStream;
    int32_t nStreamId;            // the stream's id at the read; lowered by one when cancelled
    uint32_t dwDeadline;          // smaller is sooner; READER_NO_DEADLINE none
    uint8_t* pData;               // the first whole frame inside the buffer
    int64_t nFirstFrame;
    uint32_t cbData;
    int32_t nFrames;
    NKRESULT hrResult;
    std::atomic<uint32_t> dwState; // READBLOCK_WAITING
    uint32_t dwOwner;             // READOWNER_* (low three bits)
    std::atomic<tREADSLOT*> pSlot;
    HANDLE hFile;                 // a direct read's file handle
    int64_t nDataOffset;          // of the sample data in the file
    int64_t nDataBytes;
    OVERLAPPED ov;                // offset: the sector-aligned start; event: the slot's
};
static_assert(sizeof(tREADBLOCK) <= READBLOCK_HEADER_BYTES, "a block header fits its 128 bytes");

// One read in flight.
struct tREADSLOT {
    tNKQUEUEITEM link;
    HANDLE hEvent;                // manual reset; also the overlapped read's event
    tREADBLOCK* pBlock;
    INkAudioStream* pAudio;       // held for the read
    std::atomic<int32_t> bQueuedToThread;
    std::atomic<int32_t> bDone;   // set by the reader thread
};

struct tAUDIOREADER {
    uint32_t nTotalBlocks;
    uint32_t nGrowStep;
    uint32_t nLimit;
    uint32_t cbBlock;
    tNKLIST* pHeaderArrays;       // one entry per growth step
    tNKLIST* pBufferAllocs;
    tNKQUEUE freeQueue;           // blocks without data
    tNKQUEUE cacheQueue;          // most recently used first; its lock chooses and starts reads
    tNKQUEUE freeSlots;
    uint32_t nMaxInFlight;
    std::atomic<int32_t> nInFlight;
    std::atomic<int32_t> nWaiting;
    uint32_t nSlots;
    std::atomic<int32_t> nHold;
    tREADSLOT slots[READER_MAX_SLOTS];
    HANDLE waitSet[READER_MAX_SLOTS];
    tNKQUEUE threadQueue;         // slots the thread reads; flush and exit requests
    HANDLE hThread;
    DWORD dwThreadId;
    std::atomic<int32_t> bFlushing;
    HANDLE hFlushDone;            // manual reset
    CRITICAL_SECTION lock;        // serialises flushes; taken before the cache queue's lock
    // Set at creation.
    BOOL(WINAPI* pfnCancelIoEx)(HANDLE, LPOVERLAPPED);
    BOOL(WINAPI* pfnCancelIo)(HANDLE);
    int32_t bRendering;
    int32_t bDisableOverlapped;
    int32_t bMultipleReads;
    uint32_t nPoolLimitBytes;     // "Reader pool limit (bytes)", for the growth cap
    tREADSLOT flushRequest;       // the thread queue's flush or exit request
    std::atomic<int32_t> nPoolMB; // published pool size
    std::atomic<int32_t> nFullWaits;   // requests that waited for a block to come free
};

// A request of AudioReader_FindOrRead, passed by value.
struct tREADREQUEST {
    uint32_t dwOwner;
    tAUDIOREADER* pReader;
    tMEDIASTREAM* pStream;
    int32_t nKind;                // READKIND_*
    int64_t nFrame;               // the first frame wanted
    uint32_t dwDeadline;
    NKRESULT* pResult;
};

// Sizes of a reader, from the preferences (rendering or not); the tests pass their own.
struct tREADERSIZES {
    uint32_t maxOutstanding;      // "Reader Max Outstanding IO's"
    uint32_t blockBytes;
    uint32_t poolMinBytes;
    uint32_t poolGrowBytes;
    uint32_t poolLimitBytes;      // this mode's limit
    uint32_t normalPoolLimitBytes;
    uint32_t disableOverlapped;
    uint32_t multipleReads;       // "Allow multiple audio reads per stream"
};
void AudioReader_GetPrefSizes(int rendering, tREADERSIZES* sizes);

NKRESULT AudioReader_Create(int rendering, tAUDIOREADER** reader);
NKRESULT AudioReader_CreateSized(int rendering, const tREADERSIZES* sizes, tAUDIOREADER** reader);
void AudioReader_Destroy(tAUDIOREADER** reader);
void AudioReader_SetListOwner(tAUDIOREADER* reader, DWORD threadId);

tREADBLOCK* AudioReader_FindOrRead(tREADREQUEST request);
int AudioReader_IssuePending(tAUDIOREADER* reader, int wait);
NKRESULT AudioReader_IssueAndWaitAll(tAUDIOREADER* reader, DWORD milliseconds);
void AudioReader_Flush(tAUDIOREADER* reader, int stop);
void AudioReader_DropStream(tAUDIOREADER* reader, tMEDIASTREAM* stream);
void AudioReader_Hold(tAUDIOREADER* reader, int on);
uint32_t AudioReader_GetBlockSize(const tAUDIOREADER* reader);
int32_t AudioReader_GetReadsInFlight();
// Reads that failed in part or whole (damaged media): what could not be read was given as silence.
int32_t AudioReader_GetDamagedReads();
// Float samples read from media that were not finite (NaN or infinity) and were given as 0.
int32_t AudioReader_GetClearedSamples();
// The pool's size in megabytes (header and buffer), as the status bar shows it.
int32_t AudioReader_GetPoolMB(const tAUDIOREADER* reader);

NKRESULT AudioReader_GrowPool(tAUDIOREADER* reader);
uint32_t AudioReader_PoolCap(const tAUDIOREADER* reader);
tREADBLOCK* AudioReader_TakeBlock(tAUDIOREADER* reader);

int ReadBlock_IsReady(tREADBLOCK* block);
int ReadBlock_WaitReady(tREADBLOCK* block);
void ReadBlock_AddRef(tREADBLOCK* block);
void ReadBlock_Release(tREADBLOCK* block);

// The engine's reader, which conversion chains and stream readers use; null while none exists.
tAUDIOREADER* AudioReader_GetEngineReader();
void AudioReader_SetEngineReader(tAUDIOREADER* reader);

// Reads a stream's frames through the engine's reader (the peak builder's and click files' way):
// frames at or past the stream's end give 0 frames and 0.
NKRESULT AudioStreamReader_Read(tMEDIASTREAM* stream, int64_t position, void* destination, int32_t count,
                                int32_t* frames);
