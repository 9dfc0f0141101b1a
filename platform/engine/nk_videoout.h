// The transport's video outputs: each holds the renderer connected to it and follows the
// transport's runs.
#pragma once

#include <stdint.h>

#include "nkvideopreview.h"

namespace nkengine {

// The clock the outputs hand their renderers (the transport position, 100-ns).
void VideoOut_SetClock(int64_t (*clock)());
// A run started: every connected renderer plays. A run stopped: every one stops.
void VideoOut_PlayAll();
void VideoOut_StopAll();

} // namespace nkengine
