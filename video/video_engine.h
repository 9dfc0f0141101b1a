// The video render engine, the background frame cache and the services the model calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tEVENT;
struct tVIDEORENDERCTX;
struct tFRAMECACHEENTRY;
struct INKVideoOutput;

// Creates the render engine: 0 success, positive ends start-up silently, negative is a failure.
NKRESULT VideoEngine_Create();
void VideoEngine_Destroy();
int VideoEngine_Exists();

// The failure of a frame render whose render context stayed busy (settings changing on every try).
#define NK_E_VIDEOCTXBUSY ((NKRESULT)0x800700AA)

// Renders frame index of the current project for an output: 0 with the frame (the output's render
// context stays held until VideoEngine_ReleaseFrame), 1 when there is nothing to render (no video
// track, output muted), negative on failure (errorColour then holds the context's error colour).
// Two renders never run at the same time: a second caller waits for the first to return. Out
// parameters may be null. flags bit 1 with a pass-through argument asks for the source frame
// itself (handed to the reader, marking the frame external): 1 when the frame is not one source
// frame shown untouched. auxSource -1 no split screen, 0 the project with its processing
// bypassed in the preferences' rectangle, above 0 the clipboard image there.
NKRESULT VideoEngine_RenderFrame(int64_t frame, int32_t output, BITMAPINFOHEADER** dib, void** bits, int32_t* stride,
                                 tFRAMECACHEENTRY** entry, uint32_t* errorColour, uint32_t flags, void* passThrough,
                                 int direct, int allowPrerender, int32_t auxSource);
// The same for a given project.
NKRESULT VideoEngine_RenderProjectFrame(tPROJECT* project, int64_t frame, int32_t output, BITMAPINFOHEADER** dib,
                                        void** bits, int32_t* stride, tFRAMECACHEENTRY** entry, uint32_t* errorColour,
                                        uint32_t flags, void* passThrough, int direct, int allowPrerender,
                                        int32_t auxSource);
// The frame callback of the transport's video outputs: VideoEngine_RenderFrame without the
// stream-copy path (the frame time is not read).
NKRESULT VideoEngine_RenderPreviewFrame(int64_t frame, int64_t frameTime, int32_t output, BITMAPINFOHEADER** dib,
                                        void* ignored, void** bits, int32_t* stride, void* ignoredOut,
                                        tFRAMECACHEENTRY** entry, uint32_t* errorColour, uint32_t flags,
                                        void* passThrough);
// Whether frame index of the project must be composited for the output: 0 when it is one source
// frame shown untouched (or nothing shows), 1 when it must be rendered, negative on failure.
NKRESULT VideoEngine_FrameNeedsRender(tPROJECT* project, int64_t frame, int32_t output);
// Gives a rendered frame back and lets go of its render context.
NKRESULT VideoEngine_ReleaseFrame(int32_t output, BITMAPINFOHEADER* dib, void* bits, tFRAMECACHEENTRY* entry);
NKRESULT VideoEngine_ReleaseProjectFrame(tPROJECT* project, int32_t output, tFRAMECACHEENTRY* entry);
// Draws an event's source frame at a media time (no compositing) into a 24- or 32-bit DIB: 0 drawn,
// 1 filled (no frame: the error colour, or the event's colour), 0x80004001 for a field select other
// than -1 or a non-zero reserved argument, 0x80004005 for a negative time (filled with the error colour).
NKRESULT VideoEngine_DrawSourceFrame(tPROJECT* project, tEVENT* event, int64_t mediaTime,
                                     const BITMAPINFOHEADER* header, void* pixels, const RECT* source, int32_t ignored,
                                     int32_t fieldSelect, int32_t copyMode, int32_t reserved);

// The render context hooks: the context's frame caches made and freed (under its lock).
NKRESULT VideoEngine_BuildContext(tVIDEORENDERCTX* ctx);
void VideoEngine_ReleaseContext(tVIDEORENDERCTX* ctx);

// Render statistics of the last frame and the clock the engine times frames with (microseconds;
// null: the performance counter).
struct tVIDEORENDERSTATS {
    uint32_t key;          // the frame's render key
    int32_t  cacheHit;     // the frame came from the output cache
    int32_t  slices;       // slices rendered
    int32_t  retries;      // snapshots taken again because the context changed
    int32_t  split;        // the frame was composed from two sources
    int64_t  microseconds;
};

// What the engine asks of the floors above (filled by the shell; entries may be null): the main
// frame, told to stop playback when a frame could not be rendered for lack of memory, and whether
// the Video Preview window exists, which is then brought forward.
struct tVIDEOENGINEHOOKS {
    HWND (*pfnFrameWindow)();
    int  (*pfnPreviewWindowExists)();
    // Asks the transport, from any thread, to stop interactive playback.
    void (*pfnRequestStop)();
};
void VideoEngine_SetHooks(const tVIDEOENGINEHOOKS* hooks);
void VideoEngine_GetLastStats(tVIDEORENDERSTATS* stats);
void VideoEngine_SetClock(int64_t (*clock)());

// Starts the background frame cache and its worker thread.
NKRESULT VideoCache_Startup();
// Queues the exit request at the head, waits for the worker and closes it.
void VideoCache_Shutdown();
int VideoCache_IsRunning();

// The transport's video output at the index (0 the timeline, 1 single media), or null.
INKVideoOutput* VideoEngine_GetVideoOutput(int32_t index);
// Number of video outputs (list 0: render contexts per project). One output until the engine exists.
int32_t VideoEngine_GetVideoOutputCount(int32_t list);
// Nestable pause of the background frame cache worker and its end. No worker yet: no-ops.
void VideoCache_Pause();
void VideoCache_Resume();
// The project's two prerendered-file lists (video/prerender_cache.h): checked when the project is
// made, emptied (the files deleted unless kept) when it goes.
int32_t PrerenderCache_CreateLists(tPROJECT* project);
void PrerenderCache_FreeLists(tPROJECT* project);
// Drops the prerendered ranges an edit of the track made stale: the number dropped.
int32_t PrerenderCache_InvalidateTrack(tPROJECT* project, tTRACK* track, int32_t flag);
// Frees a project's compositing tree (callback: frees each node's cooked track) and clears the pointer.
void CompositeTree_Free(void** tree, void* callback);
// Builds the project's compositing tree again from its video tracks (caller holds the lock).
void CompositeTree_RebuildProjectTree(tPROJECT* project);
