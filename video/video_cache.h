// The background frame cache: a "VideoCache" worker thread renders small frames ahead of need for
// its clients (a thumbnail strip, a preview that plays ahead) and keeps them per client, so that a
// window showing many frames never renders on the user-interface thread. A client owns a bounded
// set of frames of one size and pixel type, the requests it is collecting, and a render callback
// that draws one frame at a time position into a buffer on the worker thread. The worker serves
// the clients in turns, one request each per pass, and tells a client through its done callback
// when new frames are ready. Editors bracket model changes with VideoCache_Pause and
// VideoCache_Resume (nestable; the first pause waits until the worker is between requests).
//
// Threads: clients are made, fed, looked up and destroyed on any thread but one at a time per
// client; the render and done callbacks run on the worker. No lock is held across a callback.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <atomic>

#include "result.h"

struct tVIDEOCACHECLIENT;

// One cached frame: position -1 holds nothing.
struct tVIDEOCACHEFRAME {
    BITMAPINFOHEADER*    dib;
    uint8_t*             bits;
    int64_t              position;   // 100-ns
    int32_t              lookups;
    std::atomic<int32_t> refCount;   // lookups not yet released
    int32_t              rank;       // of the request it was rendered for; 1 new or evicted
    int32_t              stale;      // outdated, but may still be shown
};

// How a lookup matches a position.
enum : int32_t {
    VIDEOCACHE_EXACT        = 0,
    VIDEOCACHE_ATORBEFORE   = 1,   // any value but the others: nearest at or before
    VIDEOCACHE_ATORAFTER    = 2,
    VIDEOCACHE_NEAREST      = 3,
};

struct tVIDEOCACHEREQUEST {
    int64_t position;   // 100-ns
    int32_t match;      // VIDEOCACHE_*
    int32_t urgent;     // 1: to the front of the lists
    int32_t rank;       // 0: a background request, whose frames other background requests evict first
    void*   argument;   // handed to the render callback
};

// Draws the frame at the position into the buffer: 0 or negative, the buffer shows it (a drawn
// failure counts); positive, declined (nothing is cached there).
typedef int32_t (*PFNVIDEOCACHERENDER)(void* context, int64_t position, BITMAPINFOHEADER* dib, void* bits,
                                       void* argument);
typedef void (*PFNVIDEOCACHEDONE)(void* value1, void* value2);

// What a client holds now, for tests and the benchmark.
struct tVIDEOCACHESTATS {
    int32_t frames;      // buffers, assigned or not
    int32_t cached;      // frames holding a position
    int32_t capacity;
    int32_t queued;
    int64_t rendered;    // renders that were kept, since the client was made
    int64_t declined;
};

// The worker's report of a fault: given the thread's name before it serves and taken back after
// (the application's crash guard, which reports and ends the process). Set before the start-up.
void VideoCache_SetThreadGuard(void (*enter)(const char* name), void (*leave)());
// A render callback that faults or throws declines its request; the first such fault since the
// worker started is handed to this report (the application's exception report) with the name
// "VideoCache", and the worker goes on.
void VideoCache_SetFaultReport(int (*report)(EXCEPTION_POINTERS* pointers, const char* name));
// The faults and throws of render callbacks since the worker started.
int32_t VideoCache_GetFaultCount();

[[nodiscard]] NKRESULT VideoCache_CreateClient(tVIDEOCACHECLIENT** out, int32_t capacity);
// busy: the caller's busy word (set to 1 here; when it was already set, waits until it changes).
void VideoCache_DestroyClient(tVIDEOCACHECLIENT* client, std::atomic<LONG>* busy);
void VideoCache_SetClientCallbacks(tVIDEOCACHECLIENT* client, PFNVIDEOCACHERENDER render, void* renderContext,
                                   PFNVIDEOCACHEDONE done, void* doneValue1, void* doneValue2, uint32_t notifyMs);
void VideoCache_SetClientCapacity(tVIDEOCACHECLIENT* client, int32_t capacity);
// A new size: the pictures held are scaled into it and kept as stale frames.
void VideoCache_SetClientFrameSize(tVIDEOCACHECLIENT* client, SIZE size, int force);
void VideoCache_SetClientFormat(tVIDEOCACHECLIENT* client, int32_t pixelType);
void VideoCache_GetClientFrameSize(tVIDEOCACHECLIENT* client, SIZE* size);
void VideoCache_GetClientStats(tVIDEOCACHECLIENT* client, tVIDEOCACHESTATS* stats);
// Collects a request (urgent ones first); SubmitRequests hands the collection to the worker in
// place of what it still had queued for the client.
[[nodiscard]] NKRESULT VideoCache_QueueRequest(tVIDEOCACHECLIENT* client, const tVIDEOCACHEREQUEST* request);
[[nodiscard]] NKRESULT VideoCache_SubmitRequests(tVIDEOCACHECLIENT* client);
// 0 with the frame (one reference added: give it back with VideoCache_ReleaseFrame), 1 when it is
// not available. Waiting queues the request and blocks until the worker rendered, declined or
// dropped it (not while the worker is paused).
int32_t VideoCache_LookupFrame(tVIDEOCACHECLIENT* client, const tVIDEOCACHEREQUEST* request, tVIDEOCACHEFRAME** out,
                               int wait);
// 0, or 0x80070057 when the references went below zero.
[[nodiscard]] NKRESULT VideoCache_ReleaseFrame(tVIDEOCACHECLIENT* client, tVIDEOCACHEFRAME* frame);
// Nothing cached any more / every picture outdated (still shown until rendered again).
void VideoCache_FlushClient(tVIDEOCACHECLIENT* client);
void VideoCache_MarkClientStale(tVIDEOCACHECLIENT* client);
int32_t VideoCache_Poll(tVIDEOCACHECLIENT* client);
// 1 while the worker renders the position for the client now (a lookup that waits gets it soon);
// a negative position asks whether it renders anything for the client.
int VideoCache_IsRendering(tVIDEOCACHECLIENT* client, int64_t position);
