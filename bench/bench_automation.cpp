// Times automation writing as the track headers drive it: 64 audio tracks in write state, every
// volume fader held and moved, the periodic tick at the engine's 75 ms over 10 minutes of simulated
// play. Prints the time per tick for all 64 tracks (mean and worst) and the points written.
#include "bench/bench_clock.h"
#include <windows.h>

#include "include/prefs.h"
#include "media/media.h"
#include "model/envelope.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/track.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

int64_t g_position;
bool g_playing;

} // namespace

int main()
{
    constexpr int kTracks = 64;
    constexpr int64_t kTick = 75 * 10000;
    constexpr int64_t kLength = 10LL * 60 * 10000000;
    MediaPool_GetAppPool();
    tPARAMSETHOOKS hooks = {};
    hooks.pfnGetPosition = [] { return g_position; };
    hooks.pfnIsPlaying = [] { return g_playing; };
    ParamSet_SetHooks(&hooks);

    tPROJECT* project = Project_Create();
    if (!project)
        return 1;
    std::vector<tTRACK*> tracks;
    for (int i = 0; i < kTracks; ++i) {
        tTRACK* t = nullptr;
        if (NK_FAILED(Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr)))
            return 1;
        t->pParamSet->SetAutomationState(AUTOSTATE_WRITE);
        tracks.push_back(t);
    }
    g_playing = true;
    for (tTRACK* t : tracks)
        t->pParamSet->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 1, 0);

    double total = 0, worst = 0;
    int64_t ticks = 0;
    for (g_position = 0; g_position < kLength; g_position += kTick, ++ticks) {
        double start = Now();
        for (int i = 0; i < kTracks; ++i) {
            CParamSet* set = tracks[i]->pParamSet;
            // Each fader moves on three ticks of four, as a hand does.
            if ((ticks + i) % 4 != 0) {
                float v = 1.0f + 0.5f * static_cast<float>(std::sin(0.001 * static_cast<double>(ticks) + i));
                ParamSet_WriteAutomationNow(set, PARAM_VOLUME, 0, 0, v, 0);
            }
            ParamSet_UpdateTouchAutomation(set, g_position);
        }
        double spent = Now() - start;
        total += spent;
        worst = std::max(worst, spent);
    }
    double release = Now();
    for (tTRACK* t : tracks)
        t->pParamSet->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 0, 0);
    release = Now() - release;
    int64_t points = 0;
    for (tTRACK* t : tracks)
        points += Envelope_GetCount(ParamSet_FindEnvelope(t->pParamSet, PARAM_VOLUME, 0));

    std::printf("automation writing, %d tracks, %lld ticks of 75 ms (10 min): %.1f us per tick (all tracks), "
                "worst %.1f us; tick budget 75,000 us\n",
                kTracks, static_cast<long long>(ticks), total / ticks * 1e6, worst * 1e6);
    std::printf("release and thinning of 64 passes: %.1f ms; %lld points kept\n", release * 1e3,
                static_cast<long long>(points));
    g_playing = false;
    Project_Destroy(project);
    ParamSet_SetHooks(nullptr);
    return 0;
}
