// Record input taps: each the latest block of one input, in its own format, read by the monitoring
// tracks as float stereo.
#include "audio/record/record_taps.h"

#include <string.h>

#include <new>
#include <vector>

#include "audio/engine/engine_host.h"
#include "audio/engine/track_mix.h"
#include "audio/mix/audio_mix.h"
#include "audio/mix/audio_pan.h"
#include "audio/mix/track_render_guard.h"
#include "audio/record/recorder.h"
#include "model/app_state.h"
#include "include/prefs.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "project.h"
#include "track.h"

namespace {

struct tTAP {
    WAVEFORMATEX format;
    std::vector<uint8_t> block;   // the latest block
    int32_t frames;
};

struct tTAPS {
    CRITICAL_SECTION lock;
    tTAP* taps[RECORDER_MAXINPUTS] = {};
    std::vector<float> scratch;
    tTAPS() { InitializeCriticalSection(&lock); }
};

tTAPS& Taps()
{
    static tTAPS* t = new tTAPS();
    return *t;
}

bool ValidInput(int32_t input)
{
    return input >= 0 && input < RECORDER_MAXINPUTS;
}

float SampleAt(const WAVEFORMATEX& f, const uint8_t* s)
{
    switch (f.wBitsPerSample) {
    case 8: return (s[0] - 128) / 128.0f;
    case 16: return static_cast<int16_t>(s[0] | (s[1] << 8)) / 32768.0f;
    case 24: return static_cast<float>(static_cast<int32_t>((s[0] << 8) | (s[1] << 16) | (s[2] << 24)) / 2147483648.0);
    case 32:
        if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
            float v;
            memcpy(&v, s, 4);
            return v;
        } else {
            int32_t v;
            memcpy(&v, s, 4);
            return static_cast<float>(v / 2147483648.0);
        }
    default: return 0.0f;
    }
}

} // namespace

NKRESULT RecordInput_CreateTap(int32_t input, const WAVEFORMATEX* format, int32_t blockFrames)
{
    if (!ValidInput(input) || !format || !format->nBlockAlign || blockFrames <= 0)
        return NK_E_INVALIDARG;
    tTAP* tap = new (std::nothrow) tTAP();
    if (!tap)
        return NK_E_OUTOFMEMORY;
    tap->format = *format;
    tap->frames = 0;
    try {
        tap->block.assign(static_cast<size_t>(blockFrames) * 2 * format->nBlockAlign, 0);
    } catch (...) {
        delete tap;
        return NK_E_OUTOFMEMORY;
    }
    tTAPS& t = Taps();
    EnterCriticalSection(&t.lock);
    delete t.taps[input];
    t.taps[input] = tap;
    LeaveCriticalSection(&t.lock);
    return NK_S_OK;
}

NKRESULT RecordInput_DestroyTap(int32_t input)
{
    if (!ValidInput(input))
        return NK_E_INVALIDARG;
    tTAPS& t = Taps();
    EnterCriticalSection(&t.lock);
    tTAP* tap = t.taps[input];
    t.taps[input] = nullptr;
    LeaveCriticalSection(&t.lock);
    delete tap;
    return tap ? NK_S_OK : NK_E_INVALIDARG;
}

NKRESULT RecordInput_FeedTap(int32_t input, const WAVEFORMATEX* format, const void* samples, int32_t frames)
{
    if (!ValidInput(input) || !samples || frames <= 0)
        return NK_E_INVALIDARG;
    tTAPS& t = Taps();
    EnterCriticalSection(&t.lock);
    tTAP* tap = t.taps[input];
    NKRESULT hr = NK_E_INVALIDARG;
    if (tap && format && format->nBlockAlign == tap->format.nBlockAlign) {
        const size_t bytes = static_cast<size_t>(frames) * tap->format.nBlockAlign;
        if (bytes <= tap->block.size()) {
            memcpy(tap->block.data(), samples, bytes);
            tap->frames = frames;
            hr = NK_S_OK;
        }
    }
    LeaveCriticalSection(&t.lock);
    return hr;
}

bool RecordInput_HasTap(int32_t input)
{
    if (!ValidInput(input))
        return false;
    tTAPS& t = Taps();
    EnterCriticalSection(&t.lock);
    const bool has = t.taps[input] != nullptr;
    LeaveCriticalSection(&t.lock);
    return has;
}

int32_t RecordInput_ReadTap(int32_t input, float* stereo, int32_t frames, int32_t mode)
{
    if (!ValidInput(input) || !stereo || frames <= 0)
        return 0;
    tTAPS& t = Taps();
    EnterCriticalSection(&t.lock);
    const tTAP* tap = t.taps[input];
    int32_t n = 0;
    if (tap) {
        const WAVEFORMATEX& f = tap->format;
        const int32_t bytes = f.wBitsPerSample / 8;
        n = tap->frames < frames ? tap->frames : frames;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* frame = tap->block.data() + static_cast<size_t>(i) * f.nBlockAlign;
            const float l = SampleAt(f, frame);
            const float r = f.nChannels > 1 ? SampleAt(f, frame + bytes) : l;
            float a = l, b = r;
            if (mode == 1)
                a = b = l;
            else if (mode == 2)
                a = b = r;
            else if (mode == 3)
                a = b = (l + r) * 0.5f;
            stereo[i * 2] = a;
            stereo[i * 2 + 1] = b;
        }
    }
    LeaveCriticalSection(&t.lock);
    return n;
}

bool RecordInput_TrackMonitors(const tTRACK* track)
{
    return track && track->nType == TRACKTYPE_AUDIO && (track->dwFlags & TRKF_ARMED) &&
           (track->audioState.dwAudioFlags & TRKAUDIO_MONITOR) && g_Prefs.recordInputMonitoring &&
           g_Prefs.trkBasedRecordInputMonitoring;
}

int32_t TrackMix_RenderMonitorBlock(tENGINESTATE* s, tMIXBLOCK* b, int32_t code, int32_t index, float* dst,
                                    int32_t count)
{
    // Monitoring while nothing plays has no run of its own: the current project is heard.
    tPROJECT* project = s && s->bActive && s->pProject ? s->pProject : g_CurrentProject;
    bool wrote = false;
    // Only the front pair of a 5.1 master hears the input.
    const bool groupOk = b->nMixerType != NKMIXER_51 || index != 0 || (b->dwSpeakerMask & NKMASK_FRONT) ||
                         code == HOSTMSG_MONITORFXSEND;
    if (project && project->pTracks && groupOk && count > 0) {
        tTAPS& taps = Taps();
        std::vector<float>& scratch = taps.scratch;
        if (scratch.size() < static_cast<size_t>(count) * 2)
            scratch.resize(static_cast<size_t>(count) * 2);
        for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
            tTRACK* t = Track_GetForRender(project->pTracks, i);
            if (!RecordInput_TrackMonitors(t))
                continue;
            CTrackRenderUse use(t);
            if (use.Held())
                continue;
            const int32_t port = t->block.audio.nRecordPort;
            const int32_t input = port < 0 ? g_Prefs.defaultRecordPort : port;
            // The meter shows the live input once a cycle, before fader and mute.
            tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock);
            const int32_t cycle = AudioEngine_GetCycleCount();
            if (e && e->nInputLevelCycle != cycle && t->audioState.nLevelUsers.load(std::memory_order_relaxed) > 0) {
                e->nInputLevelCycle = cycle;
                const int32_t n = RecordInput_ReadTap(input, scratch.data(), count, t->block.audio.nRecordChannel);
                if (n > 0)
                    TrackAudio_NoteLevels(t, b->nPosition, b->wfx.nSamplesPerSec, scratch.data(), n, 2);
            }
            tGAINPLAN plan;
            TrackMix_BuildGainPlan(t, code, b->nMixerType, b->dwSpeakerMask, index, &plan);
            if (t->dwFlags & TRKF_EFFECTIVEMUTE)
                plan.a = 0.0f;
            TrackMix_SimplifyPlan(&plan);
            if (plan.nMode == GAINPLAN_SILENT)
                continue;
            tENVELOPE* e1 = nullptr;
            tENVELOPE* e2 = nullptr;
            float gain = 0.0f;
            TrackMix_PlanToStageGains(&plan, &e1, &e2, &gain);
            const int32_t n = RecordInput_ReadTap(input, scratch.data(), count, t->block.audio.nRecordChannel);
            if (n <= 0)
                continue;
            if (!wrote) {
                memset(dst, 0, sizeof(float) * static_cast<size_t>(count) * 2);
                wrote = true;
            }
            tPANINPUT in = {};
            in.fGainL = in.fGainR = gain;
            in.fPan = t->block.audio.fPan[0];
            tPANMATRIX m = {gain, gain, 0.0f, 0.0f};
            PanLaw_Compute(&in, &m, t->block.audio.nPanType, PANGROUP_STEREO);
            AudioMix_ApplyPanMatrix(dst, scratch.data(), n, &m, 1);
        }
    }
    if (s)
        OutputPos_Advance(s, code, b->nMixerType, b->dwSpeakerMask, index, count);
    return wrote ? count : NKHOST_SILENT;
}
