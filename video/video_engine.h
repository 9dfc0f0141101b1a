// The video render engine and the background frame cache.
#pragma once

#include "result.h"

// Creates the render engine: 0 success, positive ends start-up silently, negative is a failure.
NKRESULT VideoEngine_Create();
void VideoEngine_Destroy();
int VideoEngine_Exists();

// Starts the background frame cache and its worker thread.
NKRESULT VideoCache_Startup();
// Queues the exit request at the head, waits for the worker and closes it.
void VideoCache_Shutdown();
int VideoCache_IsRunning();
