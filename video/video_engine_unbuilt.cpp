// The video engine services the document floor calls through its hooks, until the engine is built:
// one output, no cache to pause, no prerenders.
#include "video/video_engine.h"

int32_t VideoEngine_GetVideoOutputCount(int32_t)
{
    return 1;
}

void VideoCache_Pause()
{
}

void VideoCache_Resume()
{
}

int32_t PrerenderCache_CreateLists(tPROJECT*)
{
    return 0;
}

void PrerenderCache_FreeLists(tPROJECT*)
{
}

int32_t PrerenderCache_InvalidateTrack(tPROJECT*, tTRACK*, int32_t)
{
    return 0;
}
