// The video engine services the document floor calls through its hooks, until the engine is built:
// one output.
#include "video/video_engine.h"

int32_t VideoEngine_GetVideoOutputCount(int32_t)
{
    return 1;
}
