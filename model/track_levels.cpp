/*
 * Fills a meter's two channels from one of two places: the track's level source or the peaks of a
 * record input port. The outputs are zeroed before anything can return, so early exits leave
 * silence rather than stale values. NK_S_FALSE tells the caller that no levels were found.
 */
#include "model/track_levels.h"

#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "model/bus_strips.h"
#include "model/model_hooks.h"
#include "nkengine.h"
#include "nklist.h"

namespace {

// The record input port of that number in the project's input-port list, counted; null without one.
INKMixerStrip* InputPort(tPROJECT* p, int32_t number)
{
    if (!p || !p->audio.pInputPorts)
        return nullptr;
    auto** items = static_cast<INKMixerStrip**>(p->audio.pInputPorts->pItems);
    for (int32_t i = 0; i < p->audio.pInputPorts->nCount; ++i)
        if (items[i] && items[i]->GetId() == number) {
            // Counted for the caller, which must release it.
            items[i]->AddRef();
            return items[i];
        }
    return nullptr;
}

} // namespace

NKRESULT Track_GetRecordLevels(tTRACK* t, int64_t time, float* levels, float* peaks)
{
    float scratch[2];
    if (!levels)
        levels = scratch;
    levels[0] = levels[1] = 0.0f;
    if (peaks)
        peaks[0] = peaks[1] = 0.0f;
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return NK_S_FALSE;
    tTRACKAUDIOSTATE& a = t->audioState;
    const bool armed = (t->dwFlags & TRKF_ARMED) != 0;
    const bool monitoring = (a.dwAudioFlags & TRKAUDIO_MONITOR) && g_Prefs.recordInputMonitoring;
    // While recording, an armed track that does not monitor shows what it records.
    if (!armed || monitoring || (BusModel_TransportRuns() && !ModelHook_TransportIsRecording())) {
        if (a.nLevelUsers.load(std::memory_order_relaxed) <= 0 || !a.pLevelSource)
            return NK_S_FALSE;
        HRESULT hr = static_cast<ITrackLevelSource*>(a.pLevelSource)->GetLevels(time, levels, peaks ? peaks : scratch);
        return hr == S_OK ? NK_S_OK : NK_S_FALSE;
    }
    // A negative port number selects the default port from the preferences.
    const int32_t number = t->block.audio.nRecordPort < 0 ? g_Prefs.defaultRecordPort : t->block.audio.nRecordPort;
    INKMixerStrip* port = InputPort(t->pProject, number);
    if (!port)
        return NK_S_FALSE;
    float got[2] = {};
    port->GetPeaks(got, 2);
    port->Release();
    // With peaks of 0.8 and 0.3, channel 1 gives 0.8 on both sides and channel 2 gives 0.3; other
    // values keep the pair.
    const int32_t channel = t->block.audio.nRecordChannel;
    if (channel == 1)
        got[1] = got[0];
    else if (channel == 2)
        got[0] = got[1];
    levels[0] = got[0];
    levels[1] = got[1];
    // The port path has no separate peak hold, so peaks repeat the levels.
    if (peaks) {
        peaks[0] = got[0];
        peaks[1] = got[1];
    }
    return NK_S_OK;
}
