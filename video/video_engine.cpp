#include "video/video_engine.h"

#include "framework/mem.h"

namespace {

struct tVIDEOENGINE {
    int frameCount;
};

tVIDEOENGINE* g_VideoEngine;

} // namespace

NKRESULT VideoEngine_Create()
{
    if (g_VideoEngine)
        return NK_S_OK;
    g_VideoEngine = static_cast<tVIDEOENGINE*>(Mem_Alloc(sizeof(tVIDEOENGINE)));
    return g_VideoEngine ? NK_S_OK : NK_E_OUTOFMEMORY;
}

void VideoEngine_Destroy()
{
    Mem_Free(g_VideoEngine);
    g_VideoEngine = nullptr;
}

int VideoEngine_Exists()
{
    return g_VideoEngine != nullptr;
}
