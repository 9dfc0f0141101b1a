// The video render engine, the background frame cache and the services the model calls.
#pragma once

#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;

// Creates the render engine: 0 success, positive ends start-up silently, negative is a failure.
NKRESULT VideoEngine_Create();
void VideoEngine_Destroy();
int VideoEngine_Exists();

// Starts the background frame cache and its worker thread.
NKRESULT VideoCache_Startup();
// Queues the exit request at the head, waits for the worker and closes it.
void VideoCache_Shutdown();
int VideoCache_IsRunning();

// Number of video outputs (list 0: render contexts per project). One output until the engine exists.
int32_t VideoEngine_GetVideoOutputCount(int32_t list);
// Nestable pause of the background frame cache worker and its end. No worker yet: no-ops.
void VideoCache_Pause();
void VideoCache_Resume();
// The project's two prerendered-file lists. No prerender cache yet: the lists stay empty (null).
int32_t PrerenderCache_CreateLists(tPROJECT* project);
void PrerenderCache_FreeLists(tPROJECT* project);
// Drops the prerendered ranges an edit of the track made stale. No prerender cache yet: 0.
int32_t PrerenderCache_InvalidateTrack(tPROJECT* project, tTRACK* track, int32_t flag);
// Frees a project's compositing tree (callback: frees each node's cooked track) and clears the pointer.
void CompositeTree_Free(void** tree, void* callback);
// Builds the project's compositing tree again from its video tracks (caller holds the lock).
void CompositeTree_RebuildProjectTree(tPROJECT* project);
