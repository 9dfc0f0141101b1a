// The video engine's services to the frame and the dispatcher, until the engine is built.
#include "video/video.h"

#include "notbuilt.h"

void VideoFx_OnProjectChanged(uint32_t, uint32_t) {}
