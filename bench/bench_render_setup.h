// What the render benchmarks share: the engines started as the program starts them, and an event
// of a media laid at the start of a track.
#pragma once

#include <cstdio>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/take.h"
#include "model/video_ctx.h"
#include "video/video_engine.h"

// The default preferences, the model's hooks and the audio engine, as the program starts them;
// false when the engine does not start.
inline bool Bench_StartAudioEngine()
{
    g_Prefs = g_DefaultPrefs;
    g_UIThreadId = GetCurrentThreadId();
    tMODELHOOKS hooks = {};
    hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
    hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
    Model_SetHooks(&hooks);
    return NK_SUCCEEDED(AudioEngine_Init());
}

// False (with a line said) when the audio engine does not start.
inline bool Bench_StartRenderEngines()
{
    if (!Bench_StartAudioEngine()) {
        std::printf("the audio engine did not start\n");
        return false;
    }
    // Every frame is composited: the output cache would serve still frames from the first.
    g_Prefs.enableDynamicVideoCaching = 0;
    static const tVIDEOCTXHOOKS videoHooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
    VideoCtx_SetHooks(&videoHooks);
    MediaPool_GetAppPool();
    return true;
}

// The media as one event of the length at the track's start, without fades.
inline tEVENT* Bench_PlaceEvent(tPROJECT* p, tTRACK* t, tMEDIA* m, int64_t length)
{
    tEVENT* e = nullptr;
    if (Event_CreateEmpty(&e, p, t, 0, length) != NK_S_OK || !e)
        return nullptr;
    tTAKE source{};
    source.nLength = length;
    Event_AddTake(p, e, m, &source, 0, 1, 1);
    Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
    return e;
}
