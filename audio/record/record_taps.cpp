// Record input taps: each the latest block of one input, in its own format, read by the monitoring
// tracks as float stereo.
#include "audio/record/record_taps.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "audio/engine/engine_host.h"
#include "audio/engine/track_mix.h"
#include "audio/engine/track_render.h"
#include "audio/io/audio_ring_buffer.h"
#include "audio/mix/audio_mix.h"
#include "audio/mix/audio_pan.h"
#include "audio/mix/mix_stage.h"
#include "audio/mix/track_render_guard.h"
#include "audio/record/recorder.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "project.h"
#include "track.h"

namespace {

// The samples stay in the input's format and are converted on reading. Only the first frames of
// block are valid, as it is allocated larger than one block.
struct tTAP {
    WAVEFORMATEX format;
    std::vector<uint8_t> block;   // the latest block
    int32_t frames;
};

// The lock guards the taps array and what it points to. The two work buffers are used outside it
// by TrackMix_RenderMonitorBlock, which therefore must not run on two threads at once.
struct tTAPS {
    CRITICAL_SECTION lock;
    tTAP* taps[RECORDER_MAXINPUTS] = {};
    std::vector<float> scratch;
    std::vector<float> gained;   // the live input through its volume envelopes
    tTAPS() { InitializeCriticalSection(&lock); }
};

tTAPS& Taps()
{
    // Created on first use and never freed, so the lock still exists for a thread that calls in
    // while the process shuts down.
    static tTAPS* t = new tTAPS();
    return *t;
}

bool ValidInput(int32_t input)
{
    return input >= 0 && input < RECORDER_MAXINPUTS;
}

// Reads one little-endian sample at full scale 1.0. Eight-bit samples are unsigned around 128, so
// 192 gives 0.5. The three bytes of a 24-bit sample go to the top of a 32-bit integer, which
// brings the sign along: 00 00 40 becomes 0x40000000, again 0.5.
float SampleAt(const WAVEFORMATEX& f, const uint8_t* s)
{
    switch (f.wBitsPerSample) {
    case 8: return (s[0] - 128) / 128.0f;
    case 16: return static_cast<int16_t>(s[0] | (s[1] << 8)) / 32768.0f;
    case 24: return static_cast<float>(static_cast<int32_t>((s[0] << 8) | (s[1] << 16) | (s[2] << 24)) / 2147483648.0);
    case 32:
        if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
            float v;
            // Copied instead of cast, since a sample inside a packed frame need not be aligned for
            // a float.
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

// The live input of a monitoring track into one output, with the track's automation read at the
// block's position (the play position, or where the transport stands while only monitoring): mute,
// volume and send envelopes and, on its own routing, the pan envelope; one value per block. The
// first writer clears the block's count frames. True when it wrote.
bool MixLiveInput(tTRACK* t, const tMIXBLOCK* b, int32_t code, int32_t index, const float* input,
                  std::vector<float>& gained, float* dst, int32_t n, int add, int32_t count)
{
    const tAUDIOTRACKBLOCK& a = t->block.audio;
    // Describes the float stereo the tap readers and the ring deliver, for the envelope functions;
    // a block without a rate counts as 48000.
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    f.nChannels = 2;
    f.wBitsPerSample = 32;
    f.nBlockAlign = 8;
    f.nSamplesPerSec = b->wfx.nSamplesPerSec ? b->wfx.nSamplesPerSec : 48000;
    f.nAvgBytesPerSec = f.nSamplesPerSec * 8;
    const int64_t pos = b->nPosition;
    bool muted = (t->dwFlags & TRKF_EFFECTIVEMUTE) != 0;
    if (tENVELOPE* mute = TrackMix_CountingEnvelope(t, ENVKIND_MUTE)) {
        int32_t run = 0, r1 = 0, r2 = 0;
        // One frame at the block's position is asked for, and its answer mutes or passes the whole
        // block. The envelope can only add a mute, never lift the track's own.
        muted = muted || Envelope_GetConstantRun(mute, &f, pos, 1, &run, &r1, &r2) == ENVRUN_OFF;
    }
    tGAINPLAN plan;
    TrackMix_BuildGainPlan(t, code, b->nMixerType, b->dwSpeakerMask, index, &plan);
    // Muted, only what does not pass the fader is heard.
    if (muted)
        plan.a = 0.0f;
    TrackMix_SimplifyPlan(&plan);
    if (plan.nMode == GAINPLAN_SILENT)
        return false;
    tENVELOPE* e1 = nullptr;
    tENVELOPE* e2 = nullptr;
    float gain = 0.0f;
    TrackMix_PlanToStageGains(&plan, &e1, &e2, &gain);
    // Both silent exits come before dst is cleared, so a track that adds nothing leaves the buffer
    // alone and the next one can still be the first writer.
    if (gain == 0.0f)
        return false;
    const float* src = input;
    // The envelopes are chained: the first reads the input and writes gained, the second works on
    // gained in place. The buffer can only grow in the first round, so src stays valid in the
    // second. The constant gain is left to the pan step.
    for (tENVELOPE* e : {e1, e2}) {
        if (!e)
            continue;
        if (gained.size() < static_cast<size_t>(n) * 2)
            gained.resize(static_cast<size_t>(count) * 2);
        AudioMix_VolumeEnvelope(&f, gained.data(), src, pos, n, 1.0f, 1.0f, e, 1, 0);
        src = gained.data();
    }
    // All count frames are cleared although only n are mixed: a short input then leaves silence
    // behind it and not old samples.
    if (!add)
        memset(dst, 0, sizeof(float) * static_cast<size_t>(count) * 2);
    // An output other than the track's own bus is a send, and the pan envelope does not apply to
    // it.
    const bool send = code == HOSTMSG_MONITORFXSEND || index != a.nOutputBus;
    tENVELOPE* pan = send ? nullptr : TrackMix_CountingEnvelope(t, ENVKIND_PAN);
    if (pan) {
        // AudioMix_PanEnvelope may handle fewer frames than asked, so it is called until n are
        // done; a result of zero or less ends the loop, which would otherwise never finish. The
        // position is not advanced, as the block uses a single pan value.
        for (int32_t done = 0; done < n;) {
            const int32_t k = AudioMix_PanEnvelope(&f, dst + 2 * static_cast<size_t>(done), src + 2 * static_cast<size_t>(done),
                                                   pos, n - done, gain, gain, std::clamp(a.fPan[0], -1.0f, 1.0f), pan, 1,
                                                   1, a.nPanType);
            if (k <= 0)
                break;
            done += k;
        }
        return true;
    }
    // The own routing by the track's pan and pan law; a pre-fader send by the law's centre, a
    // post-fader one by its gain alone, as playback mixes them.
    const tTRACKSEND* sendRecord = nullptr;
    // Effect sends are indexed from 0, bus sends from 1, so bus index 1 reads aBusSends[0]. An
    // index outside the range leaves no record, and the send is then not treated as post-fader.
    if (code == HOSTMSG_MONITORFXSEND)
        sendRecord = index >= 0 && index < TRACK_FX_SENDS ? &a.aFxSends[index] : nullptr;
    else if (send)
        sendRecord = index >= 1 && index <= TRACK_BUS_SENDS ? &a.aBusSends[index - 1] : nullptr;
    const bool postSend = sendRecord && !(sendRecord->dwState & 0x2);
    float p = 0.0f;
    // The parameter and the track's stored pan add up and are clamped: 0.8 and 0.5 give 1.0. A
    // send keeps the centre.
    if (!send)
        p = std::clamp((t->pParamSet ? t->pParamSet->GetValue(PARAM_PAN, 0) : 0.0f) + a.fPan[0], -1.0f, 1.0f);
    tPANINPUT in = {};
    in.fGainL = in.fGainR = gain;
    in.fPan = p;
    // Plain gain, which stands for a post-fader send or where no pan matrix is needed.
    tPANMATRIX m = {gain, gain, 0.0f, 0.0f};
    if (!postSend && MixStage_NeedsPanMatrix(p, a.nPanType))
        PanLaw_Compute(&in, &m, a.nPanType, PANGROUP_STEREO);
    AudioMix_ApplyPanMatrix(dst, src, n, &m, 1);
    return true;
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
        // Room for two blocks, so a feed may exceed the announced length: 480 frames of 4 bytes
        // reserve 3840 bytes. If this fails, the input's existing tap stays in place.
        tap->block.assign(static_cast<size_t>(blockFrames) * 2 * format->nBlockAlign, 0);
    } catch (...) {
        delete tap;
        return NK_E_OUTOFMEMORY;
    }
    tTAPS& t = Taps();
    EnterCriticalSection(&t.lock);
    // The new tap was built before the lock was taken, so the audio threads wait only for the
    // swap. Feeding and reading also happen under the lock, so nobody can still be using the old
    // tap here.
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
    // Detached under the lock and freed after it: once the slot is null, no other call can reach
    // the tap.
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
    // Only the frame size is compared. The samples must be in the format the tap was created with,
    // because the readers decode them by that one.
    if (tap && format && format->nBlockAlign == tap->format.nBlockAlign) {
        const size_t bytes = static_cast<size_t>(frames) * tap->format.nBlockAlign;
        // Each feed replaces the block from its start. One that does not fit is refused whole, and
        // the previous block stays readable.
        if (bytes <= tap->block.size()) {
            memcpy(tap->block.data(), samples, bytes);
            tap->frames = frames;
            hr = NK_S_OK;
        }
    }
    LeaveCriticalSection(&t.lock);
    return hr;
}

// True from creation on, even before the first feed, when a read still returns 0 frames.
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
    return RecordInput_ReadTapFrom(input, 0, stereo, frames, mode);
}

// Reading consumes nothing, so several tracks can take the same block. Returns the frames written,
// which may be fewer than asked: 256 frames from frame 400 of a 480-frame block give 80, and the
// rest of stereo is left as it was.
int32_t RecordInput_ReadTapFrom(int32_t input, int32_t first, float* stereo, int32_t frames, int32_t mode)
{
    if (!ValidInput(input) || !stereo || frames <= 0 || first < 0)
        return 0;
    tTAPS& t = Taps();
    EnterCriticalSection(&t.lock);
    const tTAP* tap = t.taps[input];
    int32_t n = 0;
    if (tap && first < tap->frames) {
        const WAVEFORMATEX& f = tap->format;
        const int32_t bytes = f.wBitsPerSample / 8;
        n = std::min(tap->frames - first, frames);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* frame = tap->block.data() + static_cast<size_t>(first + i) * f.nBlockAlign;
            const float l = SampleAt(f, frame);
            // A mono input is heard on both sides; channels after the second are ignored.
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

bool RecordInput_TrackHearsInput(const tTRACK* track)
{
    // Monitoring on "auto" hears the input only while recording.
    return RecordInput_TrackMonitors(track) &&
           (((track->audioState.dwAudioFlags & TRKAUDIO_MONITORMODE) >> 2) != 2 || Recorder_IsRecording());
}

int32_t RecordInput_TrackPort(const tTRACK* track)
{
    // No track, or a track without a port of its own, gets the default port. The result is not
    // range-checked here; the tap functions turn away an index they have no slot for.
    const int32_t port = track ? track->block.audio.nRecordPort : -1;
    return port < 0 ? g_Prefs.defaultRecordPort : port;
}

// Runs each monitoring track's live input through its effects into the track's ring, reads it back
// and mixes it into this output. Returns count when at least one track was mixed, else
// NKHOST_SILENT with dst untouched.
int32_t TrackMix_RenderMonitorBlock(tENGINESTATE* s, tMIXBLOCK* b, int32_t code, int32_t index, float* dst,
                                    int32_t count)
{
    // While playback runs, each monitoring track's own block carries its live input through its
    // effects: nothing here, and this output's position is the tracks' block's to move.
    if (s && s->bActive && s->nMode == ENGINEMODE_PLAYBACK)
        return NKHOST_SILENT;
    // Monitoring while nothing plays has no run of its own: the current project is heard.
    tPROJECT* project = s && s->bActive && s->pProject ? s->pProject : g_CurrentProject;
    bool wrote = false;
    // Only the front pair of a 5.1 master hears the input.
    const bool groupOk = b->nMixerType != NKMIXER_51 || index != 0 || (b->dwSpeakerMask & NKMASK_FRONT) ||
                         code == HOSTMSG_MONITORFXSEND;
    if (project && project->pTracks && groupOk && count > 0) {
        tTAPS& taps = Taps();
        std::vector<float>& scratch = taps.scratch;
        // The buffer only grows, so blocks of a size already seen cause no allocation.
        if (scratch.size() < static_cast<size_t>(count) * 2)
            scratch.resize(static_cast<size_t>(count) * 2);
        // This function runs once per output, several times in a cycle; the cycle number lets the
        // first call do what must happen only once per track.
        const int32_t cycle = AudioEngine_GetCycleCount();
        for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
            tTRACK* t = Track_GetForRender(project->pTracks, i);
            if (!RecordInput_TrackMonitors(t))
                continue;
            CTrackRenderUse use(t);
            // A track held elsewhere is left out of this block.
            if (use.Held())
                continue;
            const int32_t input = RecordInput_TrackPort(t);
            // The meter shows the live input as it is recorded, once a cycle, before effects,
            // fader and mute.
            tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock);
            if (!e)
                continue;
            if (e->nInputLevelCycle != cycle && t->audioState.nLevelUsers.load(std::memory_order_relaxed) > 0) {
                // Noted before the read, so an input without data is not tried again in the same
                // cycle. The samples go through scratch, which the ring's output overwrites
                // further down, so the metering has to come first.
                e->nInputLevelCycle = cycle;
                const int32_t n = RecordInput_ReadTap(input, scratch.data(), count, t->block.audio.nRecordChannel);
                if (n > 0)
                    TrackAudio_NoteLevels(t, b->nPosition, b->wfx.nSamplesPerSec, scratch.data(), n, 2);
            }
            // Tested after the meter, so a track on "auto" still shows its input level while
            // nothing is being recorded.
            if (!RecordInput_TrackHearsInput(t) || !RecordInput_HasTap(input))
                continue;
            // The buffer's own clock: every output of a cycle reads the same block of it.
            if (e->nMonitorCycle != cycle || !e->bMonitorRun) {
                e->nMonitorCycle = cycle;
                // Starts at 0 until bMonitorRun is set, then goes on where the last cycle ended:
                // with 480 frames, a cycle at 960 leaves nMonitorNext at 1440. Further outputs of
                // the cycle skip this and keep nMonitorPos.
                e->nMonitorPos = e->bMonitorRun ? e->nMonitorNext : 0;
                e->nMonitorNext = e->nMonitorPos + count;
            }
            // The fill must come before the read below, as it puts this block into the ring; any
            // result but 1 skips the track.
            if (TrackRender_FillMonitor(s, t, b->nPosition, e->nMonitorPos, count, 0, RENDERF_MONITOR) != 1)
                continue;
            IAudioRingBuffer* buf = TrackRender_GetBuffer(t);
            int32_t n = 0;
            // A region can be shorter than the block, so it is collected in pieces, for example
            // 300 frames and then 180 of 480. If the ring runs out early, the n frames gathered
            // are still mixed.
            while (buf && n < count) {
                void* at = nullptr;
                uint32_t frames = 0;
                if (NK_FAILED(buf->GetReadRegion(e->nMonitorPos + n, &at, &frames)) || !at || frames == 0)
                    break;
                const int32_t k = static_cast<int32_t>(std::min<uint32_t>(frames, static_cast<uint32_t>(count - n)));
                memcpy(scratch.data() + 2 * static_cast<size_t>(n), at, static_cast<size_t>(k) * 2 * sizeof(float));
                n += k;
            }
            // wrote changes only when a track was really mixed: until then each track is offered
            // dst as the first writer, later ones add to it.
            if (n > 0 && MixLiveInput(t, b, code, index, scratch.data(), taps.gained, dst, n, wrote ? 1 : 0, count))
                wrote = true;
        }
    }
    // The output's position moves on even when no track was heard or the output takes no input, so
    // silence does not hold it back.
    if (s)
        OutputPos_Advance(s, code, b->nMixerType, b->dwSpeakerMask, index, count);
    return wrote ? count : NKHOST_SILENT;
}
