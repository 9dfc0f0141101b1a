#include "audio/audio_engine.h"

#include "framework/mem.h"

namespace {

struct tAUDIOENGINE {
    int state;
};

tAUDIOENGINE* g_AudioEngine;

} // namespace

NKRESULT AudioEngine_Init()
{
    if (g_AudioEngine)
        return NK_S_OK;
    g_AudioEngine = static_cast<tAUDIOENGINE*>(Mem_Alloc(sizeof(tAUDIOENGINE)));
    return g_AudioEngine ? NK_S_OK : NK_E_OUTOFMEMORY;
}

void AudioEngine_Shutdown()
{
    Mem_Free(g_AudioEngine);
    g_AudioEngine = nullptr;
}

int AudioEngine_IsInitialised()
{
    return g_AudioEngine != nullptr;
}

NKRESULT Metronome_Rebuild(double, int, double, int, int, int)
{
    return g_AudioEngine ? NK_S_OK : NK_E_UNEXPECTED;
}
