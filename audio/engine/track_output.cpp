// The tracks' contribution to one engine output: for every audio track, whether and with what gain
// it reaches the output (routing, sends, mute and mute automation), its rendering into the track
// buffer, and the mix stage that its envelopes, pan and channel group call for.
#include "audio/engine/engine_host.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "audio/engine/rate_mix.h"
#include "audio/engine/render_workers.h"
#include "audio/engine/track_fx.h"
#include "audio/engine/track_mix.h"
#include "audio/engine/track_render.h"
#include "audio/io/audio_ring_buffer.h"
#include "audio/io/read_ahead.h"
#include "audio/mix/constant_envelopes.h"
#include "audio/mix/mix_stage.h"
#include "audio/mix/track_render_guard.h"
#include "framework/helpers.h"
#include "include/prefs.h"
#include "include/thread_slot.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/envelope.h"
#include "model/param_set.h"
#include "project.h"
#include "track.h"

namespace {

// While a request runs: whether some audio track of the project is soloed (-1 outside: looked up).
thread_local int t_soloActive = -1;
// A rate outside the speed bounds silences the outputs; the tracks re-anchor once per such episode.
bool g_outOfBounds;
// Numbers the calls of TrackMix_RenderOutputBlock, unique across the threads that walk the tracks.
std::atomic<uint32_t> g_visit{0};

uint32_t& VisitMark(tTRACKENGINE* e, const tENGINESTATE* s)
{
    const int32_t mode = s->nMode;
    return e->nVisit[mode >= 0 && mode < 3 ? mode : 0];
}

uint32_t NextVisit()
{
    return g_visit.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The model's send word: bit 1 pre-fader, bit 2 an unused slot.
constexpr uint32_t kSendPre = 0x2, kSendUnused = 0x4;

bool IsSend(int32_t code)
{
    return code == HOSTMSG_FXSEND || code == HOSTMSG_MONITORFXSEND;
}

bool IsMaster51(int32_t code, int32_t type, uint32_t mask, int32_t index)
{
    return !IsSend(code) && type == NKMIXER_51 && index == 0 && (mask & PANSPK_ALL);
}

float Param(tTRACK* t, int32_t type, int32_t index, float none)
{
    return t->pParamSet ? t->pParamSet->GetValue(type, index) : none;
}

// The send of an output: an effect send by index, else the bus send of bus index (from 1).
const tTRACKSEND* SendOf(const tTRACK* t, int32_t code, int32_t index)
{
    if (IsSend(code))
        return index >= 0 && index < TRACK_FX_SENDS ? &t->block.audio.aFxSends[index] : nullptr;
    return index >= 1 && index <= TRACK_BUS_SENDS ? &t->block.audio.aBusSends[index - 1] : nullptr;
}

float LevelOf(const tTRACKSEND* s)
{
    return s && !(s->dwState & kSendUnused) ? s->fLevel : 0.0f;
}

bool PostFader(const tTRACKSEND* s)
{
    return s && !(s->dwState & kSendPre);
}

bool AnySolo(tPROJECT* p)
{
    for (int32_t i = 0; p && p->pTracks && i < p->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t && t->nType == TRACKTYPE_AUDIO && (t->dwFlags & TRKF_SOLO))
            return true;
    }
    return false;
}

bool Muted(const tTRACK* t)
{
    const bool solo = t_soloActive >= 0 ? t_soloActive != 0 : AnySolo(t->pProject);
    return (t->dwFlags & (TRKF_EFFECTIVEMUTE | TRKF_MUTE)) || (solo && !(t->dwFlags & TRKF_SOLO));
}

// The solo state held for one request.
class CSoloScope {
public:
    explicit CSoloScope(tPROJECT* p) { t_soloActive = AnySolo(p) ? 1 : 0; }
    ~CSoloScope() { t_soloActive = -1; }
};

tENVELOPE* Constant(int32_t slot, int32_t kind, float value)
{
    return MixStage_ConstantEnvelope(slot, kind, value);
}

struct tTRACKMIXJOB {
    tTRACK* pTrack;
    int32_t nCode;
    uint32_t dwFlags;
    int32_t nMixerType;
    uint32_t dwMask;
    int32_t nIndex;
    WAVEFORMATEX wfx;        // the track buffer's: stereo float at the play rate
    int32_t nChannels;       // of the destination block
    tGAINPLAN plan;
    tGAINPLAN mutedPlan;
};

// Per-thread working storage (the render workers are threads of their own).
CThreadSlot<std::vector<float>> g_Scratch, g_Group;
inline std::vector<float>& ThreadScratch() { return g_Scratch.Get(); }
inline std::vector<float>& ThreadGroup() { return g_Group.Get(); }

float* Scratch(std::vector<float>& v, int32_t frames)
{
    const size_t n = 2 * static_cast<size_t>(std::max(frames, 1));
    if (v.size() < n)
        v.resize(n);
    return v.data();
}

enum class EStage { Gain, Pan, Volume, VolumeTwice, PanVolume, PanVolumeTwice, PanEnv, VolumePanEnv, VolumeTwicePanEnv };

int32_t RunStage(EStage k, bool surround, tMIXSTAGE* s, float* dst, float* scratch, int add, uint32_t mask)
{
    if (surround) {
        switch (k) {
        case EStage::Gain: return MixStage_GainSurround(s, dst, scratch, add, mask);
        case EStage::Pan: return MixStage_PanSurround(s, dst, scratch, add, mask);
        case EStage::Volume: return MixStage_VolumeSurround(s, dst, scratch, 0, add, mask);
        case EStage::VolumeTwice: return MixStage_VolumeTwiceSurround(s, dst, scratch, 0, add, mask);
        case EStage::PanVolume: return MixStage_PanVolumeSurround(s, dst, scratch, 0, add, mask);
        case EStage::PanVolumeTwice: return MixStage_PanVolumeTwiceSurround(s, dst, scratch, 0, add, mask);
        case EStage::PanEnv: return MixStage_PanEnvelopeSurround(s, dst, scratch, 0, add, mask);
        case EStage::VolumePanEnv: return MixStage_VolumePanEnvelopeSurround(s, dst, scratch, 0, add, mask);
        case EStage::VolumeTwicePanEnv: return MixStage_VolumeTwicePanEnvelopeSurround(s, dst, scratch, 0, add, mask);
        }
        return 0;
    }
    switch (k) {
    case EStage::Gain: return MixStage_Gain(s, dst, scratch, add);
    case EStage::Pan: return MixStage_Pan(s, dst, scratch, add);
    case EStage::Volume: return MixStage_Volume(s, dst, scratch, 0, add);
    case EStage::VolumeTwice: return MixStage_VolumeTwice(s, dst, scratch, 0, add);
    case EStage::PanVolume: return MixStage_PanVolume(s, dst, scratch, 0, add);
    case EStage::PanVolumeTwice: return MixStage_PanVolumeTwice(s, dst, scratch, 0, add);
    case EStage::PanEnv: return MixStage_PanEnvelope(s, dst, scratch, 0, add);
    case EStage::VolumePanEnv: return MixStage_VolumePanEnvelope(s, dst, scratch, 0, add);
    case EStage::VolumeTwicePanEnv: return MixStage_VolumeTwicePanEnvelope(s, dst, scratch, 0, add);
    }
    return 0;
}

// One channel group of a span into a stereo destination; nonzero when it wrote.
int MixGroup(const tTRACKMIXJOB& j, const tGAINPLAN& plan, float* dst, int64_t blockPos, int64_t bufferPos,
             int32_t count, int add, uint32_t mask)
{
    tTRACK* t = j.pTrack;
    const tAUDIOTRACKBLOCK& a = t->block.audio;
    const bool surround = IsMaster51(j.nCode, j.nMixerType, mask, j.nIndex);
    const bool routing = !IsSend(j.nCode) && j.nIndex == a.nOutputBus;
    if (!IsSend(j.nCode) && j.nIndex == 0 && !routing)
        return 0;
    const tTRACKSEND* send = routing ? nullptr : SendOf(t, j.nCode, j.nIndex);
    const bool postSend = send && PostFader(send);
    const bool preSend = send && !postSend;

    tENVELOPE* ev1 = nullptr;
    tENVELOPE* ev2 = nullptr;
    float gain = 0.0f;
    TrackMix_PlanToStageGains(&plan, &ev1, &ev2, &gain);
    if (!ev1 && ev2)
        std::swap(ev1, ev2);
    if (gain == 0.0f)
        return 0;

    tMIXSTAGE s = {};
    s.pSource = TrackRender_GetBuffer(t);
    s.pFormat = &j.wfx;
    s.nEnvelopePos = blockPos;
    s.nSourcePos = bufferPos;
    s.fGainL = s.fGainR = gain;
    s.pVolume1 = ev1;
    s.pVolume2 = ev2;
    s.nPanType = a.nPanType;
    s.dwSpeakers = static_cast<uint32_t>(a.nSpeakerMask);

    bool panAuto = false;
    if (routing) {
        tENVELOPE* pan = TrackMix_CountingEnvelope(t, ENVKIND_PAN);
        if (surround) {
            tENVELOPE* depth = TrackMix_CountingEnvelope(t, ENVKIND_SURROUNDPAN);
            tENVELOPE* smooth = TrackMix_CountingEnvelope(t, ENVKIND_SMOOTHNESS);
            tENVELOPE* centre = TrackMix_CountingEnvelope(t, ENVKIND_CENTER);
            panAuto = (pan && depth) || centre;
            if (panAuto) {
                s.apPan[0] = pan ? pan : Constant(0, ENVKIND_PAN, -Param(t, PARAM_PAN, 0, 0.0f));
                s.apPan[1] = depth ? depth : Constant(1, ENVKIND_SURROUNDPAN, Param(t, PARAM_SURROUNDY, 0, 0.0f));
                s.apPan[2] = smooth ? smooth : Constant(2, ENVKIND_SMOOTHNESS, Param(t, PARAM_SMOOTHNESS, 0, 1.0f));
                s.apPan[3] = centre ? centre : Constant(3, ENVKIND_CENTER, Param(t, PARAM_CENTER, 0, 1.0f));
            }
        } else {
            panAuto = pan != nullptr;
            s.apPan[0] = pan;
        }
    }
    if (!postSend && !preSend) {
        if (panAuto) {
            s.fPan = std::clamp(a.fPan[0], -1.0f, 1.0f);
            s.fDepth = std::clamp(a.fPan[1], -1.0f, 1.0f);
            s.fCentre = a.fPan[2];
        } else {
            s.fPan = std::clamp(Param(t, PARAM_PAN, 0, 0.0f) + a.fPan[0], -1.0f, 1.0f);
            s.fDepth = std::clamp(Param(t, PARAM_SURROUNDY, 0, 0.0f) + a.fPan[1], -1.0f, 1.0f);
            s.fCentre = Param(t, PARAM_CENTER, 0, 1.0f) * a.fPan[2];
        }
        s.fCentre = std::clamp(s.fCentre, 0.0f, 4.0f);
    }

    bool matrix;
    if (surround) {
        const uint32_t group = mask & PANSPK_ALL;
        const int32_t type = a.nPanType;
        matrix = s.fPan != 0.0f || s.fDepth != 0.0f || type == PANTYPE_BALANCE3 || type == PANTYPE_BALANCE6 ||
                 type == PANTYPE_FILM || group == PANGROUP_CENTRE || (s.dwSpeakers & PANSPK_LFE) ||
                 (group & ~s.dwSpeakers) != 0;
    } else {
        matrix = !postSend && (MixStage_NeedsPanMatrix(s.fPan, a.nPanType) ||
                               (j.nMixerType == NKMIXER_51 && (mask & PANSPK_ALL)));
    }
    EStage k;
    if (panAuto)
        k = ev1 && ev2 ? EStage::VolumeTwicePanEnv : ev1 ? EStage::VolumePanEnv : EStage::PanEnv;
    else if (ev1)
        k = matrix ? (ev2 ? EStage::PanVolumeTwice : EStage::PanVolume) : (ev2 ? EStage::VolumeTwice : EStage::Volume);
    else
        k = matrix ? EStage::Pan : EStage::Gain;

    float* scratch = Scratch(ThreadScratch(), count);
    int32_t done = 0;
    while (done < count) {
        s.nFramesWanted = count - done;
        s.dwStatus = 0;
        const int32_t n = RunStage(k, surround, &s, dst + 2 * static_cast<size_t>(done), scratch, add, mask);
        if (s.dwStatus & MIXSTAGE_READFAILED)
            if (tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock))
                e->dwStatus |= TRACKRENDER_READFAILED;
        if (n <= 0)
            break;
        done += n;
        s.nEnvelopePos += n;
        s.nSourcePos += n;
    }
    return 1;
}

// A span of the block at its offset with one plan: stereo blocks directly, wider blocks group by group.
int MixSpan(const tTRACKMIXJOB& j, const tGAINPLAN& plan, float* dst, int64_t blockPos, int64_t bufferPos,
            int32_t count, int add)
{
    if (j.nChannels == 2)
        return MixGroup(j, plan, dst, blockPos, bufferPos, count, add, j.dwMask);
    if (j.nChannels != 6)
        return 0;
    static const uint32_t kGroups[3] = {PANGROUP_FRONT, PANGROUP_CENTRE, PANGROUP_REAR};
    uint32_t written = 0;
    for (int g = 0; g < 3; ++g) {
        if (!(kGroups[g] & (j.dwMask ? j.dwMask : PANSPK_ALL)))
            continue;
        float* tmp = Scratch(ThreadGroup(), count);
        if (!MixGroup(j, plan, tmp, blockPos, bufferPos, count, 0, kGroups[g]))
            continue;
        for (int32_t f = 0; f < count; ++f) {
            float* o = dst + 6 * static_cast<size_t>(f) + 2 * g;
            o[0] = add ? o[0] + tmp[2 * f] : tmp[2 * f];
            o[1] = add ? o[1] + tmp[2 * f + 1] : tmp[2 * f + 1];
        }
        written |= 1u << g;
    }
    if (!add && written)
        for (int g = 0; g < 3; ++g)
            if (!(written & (1u << g)))
                for (int32_t f = 0; f < count; ++f)
                    dst[6 * static_cast<size_t>(f) + 2 * g] = dst[6 * static_cast<size_t>(f) + 2 * g + 1] = 0.0f;
    return written != 0;
}

void FillSilence(float* dst, int32_t frames, int32_t channels)
{
    memset(dst, 0, static_cast<size_t>(frames) * channels * sizeof(float));
}

// The track into the block, run by run of its mute automation.
int MixTrack(const tTRACKMIXJOB& j, float* dst, int64_t blockPos, int64_t bufferPos, int32_t count, int add)
{
    tENVELOPE* mute = TrackMix_CountingEnvelope(j.pTrack, ENVKIND_MUTE);
    if (!mute)
        return MixSpan(j, j.plan, dst, blockPos, bufferPos, count, add);
    int wrote = 0;
    for (int32_t done = 0; done < count;) {
        int32_t run = 0, r1 = 0, r2 = 0;
        const int32_t v = Envelope_GetConstantRun(mute, &j.wfx, blockPos + done, count - done, &run, &r1, &r2);
        if (run <= 0 || run > count - done)
            run = count - done;
        float* at = dst + static_cast<size_t>(done) * j.nChannels;
        int w = 0;
        if (v != ENVRUN_OFF)
            w = MixSpan(j, j.plan, at, blockPos + done, bufferPos + done, run, add);
        else if (j.mutedPlan.nMode != GAINPLAN_SILENT)
            w = MixSpan(j, j.mutedPlan, at, blockPos + done, bufferPos + done, run, add);
        if (!w && !add && run < count) {
            // A copying writer leaves no run of the block unwritten.
            FillSilence(at, run, j.nChannels);
            w = 1;
        }
        wrote = wrote || w;
        done += run;
    }
    return wrote;
}

// The track's block for its meter, once per block however many outputs hear it.
void NoteLevels(tTRACK* t, tTRACKENGINE* e, const tMIXBLOCK* b, int64_t outputPos, int32_t count)
{
    IAudioRingBuffer* buf = TrackRender_GetBuffer(t);
    if (!buf)
        return;
    e->nLevelNoted = outputPos;
    for (int32_t done = 0; done < count;) {
        void* at = nullptr;
        uint32_t frames = 0;
        if (NK_FAILED(buf->GetReadRegion(outputPos + done, &at, &frames)) || !at || frames == 0)
            return;
        const int32_t n = static_cast<int32_t>(std::min<uint32_t>(frames, static_cast<uint32_t>(count - done)));
        TrackAudio_NoteLevels(t, b->nPosition + done, b->wfx.nSamplesPerSec, static_cast<const float*>(at), n,
                              TRACKRENDER_CHANNELS);
        done += n;
    }
}

// An offline render fills the tracks' buffers on its workers ahead of the mix, block by block as
// the mix's own requests would render them. Every batch ends when its slowest worker does, and a
// busy machine leaves a worker waiting for a processor now and then: so batches are long (up to
// 5.5 s of 48 kHz audio), within what the address space allows the track buffers all together.
// Tracks with active effects stay with the mix loop (plug-ins keep to the thread that started
// them), and so do tracks no output hears.
constexpr int32_t kMostAheadFrames = 262144;
constexpr int32_t kLeastAheadFrames = 16384;
constexpr int64_t kAheadBytes = 64 << 20;

int32_t AheadFrames(size_t tracks)
{
    const int64_t frames = kAheadBytes / (static_cast<int64_t>(std::max<size_t>(tracks, 1)) * TRACKRENDER_FRAMEBYTES);
    return static_cast<int32_t>(std::clamp<int64_t>(frames, kLeastAheadFrames, kMostAheadFrames));
}

struct tAHEADBATCH {
    tENGINESTATE* pState;
    int64_t nBlockPos;
    int64_t nOutputPos;
    int32_t nCount;
    int32_t nBlocks;   // requests each job renders
    uint32_t dwFlags;
    tTRACK* const* ppTracks;
    int64_t* pTicks;   // each job's time
    bool bKeep;        // nothing before the batch is discarded: the render's thread still reads it
};

// A track and the time its last batch took: the slowest go out first, so that no long job (a
// resampled track) is left to start when the others are done.
struct tAHEADCOST {
    tTRACK* pTrack;
    int64_t nTicks;
};

CThreadSlot<std::vector<tTRACK*>> g_Ahead;
CThreadSlot<std::vector<int64_t>> g_AheadTicks;
CThreadSlot<std::vector<tAHEADCOST>> g_AheadCosts;
inline std::vector<tTRACK*>& ThreadAhead() { return g_Ahead.Get(); }
inline std::vector<int64_t>& ThreadAheadTicks() { return g_AheadTicks.Get(); }
inline std::vector<tAHEADCOST>& ThreadAheadCosts() { return g_AheadCosts.Get(); }

void FillAheadJob(void* context, int32_t index)
{
    const tAHEADBATCH* a = static_cast<const tAHEADBATCH*>(context);
    tTRACK* t = a->ppTracks[index];
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    CTrackRenderUse use(t);
    if (!use.Held())
        TrackRender_FillAhead(a->pState, t, a->nBlockPos, a->nOutputPos, a->nCount, a->nBlocks, a->dwFlags,
                              a->bKeep ? 1 : 0);
    QueryPerformanceCounter(&t1);
    a->pTicks[index] = t1.QuadPart - t0.QuadPart;
}

int64_t LastCost(tTRACK* t)
{
    for (const tAHEADCOST& c : ThreadAheadCosts())
        if (c.pTrack == t)
            return c.nTicks;
    return 0;
}

// The tracks the workers fill ahead, each once however the list moves under the walk (two workers
// never fill one track); true when one of them needs frames for the request at the position.
bool CollectAhead(tENGINESTATE* s, tPROJECT* p, int64_t outputPos, int32_t count, std::vector<tTRACK*>& ahead)
{
    ahead.clear();
    bool due = false;
    const uint32_t visit = NextVisit();
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = Track_GetForRender(p->pTracks, i);
        if (!t || t->nType != TRACKTYPE_AUDIO)
            continue;
        tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock);
        if (!e || VisitMark(e, s) == visit || TrackFx_IsActive(s, t) ||
            TrackMix_CountAudibleOutputs(t, &e->silence) < 1 || RateMix_Holds(t))
            continue;
        VisitMark(e, s) = visit;
        ahead.push_back(t);
        due = due || e->bRestart || e->nWritePosition < outputPos + count;
    }
    return due;
}

void SortAhead(std::vector<tTRACK*>& ahead)
{
    std::stable_sort(ahead.begin(), ahead.end(), [](tTRACK* x, tTRACK* y) { return LastCost(x) > LastCost(y); });
}

void NoteCosts(const std::vector<tTRACK*>& ahead, const std::vector<int64_t>& ticks)
{
    std::vector<tAHEADCOST>& costs = ThreadAheadCosts();
    costs.clear();
    for (size_t i = 0; i < ahead.size() && i < ticks.size(); ++i)
        costs.push_back({ahead[i], ticks[i]});
}

bool g_Overlap = true;
std::atomic<int32_t> g_Overlapped{0};   // batches that went out while the render's thread went on
int32_t g_AheadLimit = 0;   // frames; 0: by the address space alone

int32_t BatchBlocks(size_t tracks, int32_t count)
{
    int32_t frames = AheadFrames(tracks);
    if (g_AheadLimit > 0)
        frames = std::min(frames, g_AheadLimit);
    return std::max(1, frames / std::max(count, 1));
}

void FillAhead(tENGINESTATE* s, tPROJECT* p, const tMIXBLOCK* b, int64_t outputPos, int32_t count, uint32_t flags)
{
    if (RenderWorkers_Count() <= 0 || (b->dwFlags & 0x8000000u) || (flags & RENDERF_BACKWARDS))
        return;
    std::vector<tTRACK*>& ahead = ThreadAhead();
    std::vector<int64_t>& ticks = ThreadAheadTicks();
    if (!CollectAhead(s, p, outputPos, count, ahead) || ahead.size() < 2)
        return;
    SortAhead(ahead);
    ticks.assign(ahead.size(), 0);
    const int32_t blocks = BatchBlocks(ahead.size(), count);
    const tAHEADBATCH batch = {s, b->nPosition, outputPos, count, blocks, flags, ahead.data(), ticks.data(), false};
    RenderWorkers_Run(static_cast<int32_t>(ahead.size()), FillAheadJob, const_cast<tAHEADBATCH*>(&batch));
    NoteCosts(ahead, ticks);
}

// While the render's thread goes through the blocks mixed ahead, the workers fill the tracks for
// the batch after them, as the request at the batch's start would have had them filled. The
// render's thread reads nothing the workers write meanwhile: a track's answer for those blocks is
// what its markers said when the batch went out, and the workers discard nothing before the batch
// (its buffer's growth moves nothing the render's thread holds). Once the batch is in and blocks
// before it are still to go, those markers are put back until the render reaches the batch, so
// that every request answers as it would have without the overlap.
constexpr int64_t kNotKept = -2;   // a marker is -1 or a position
struct tKEPT {
    tTRACKENGINE* pEngine;
    int64_t nGap, nTail;               // the markers for the blocks before the batch
    int64_t nLaterGap, nLaterTail;     // the batch's own while the earlier ones are put back, else kNotKept
};
// Raised as every offline render starts and ends: a batch of another render is never taken.
std::atomic<uint32_t> g_RenderRun{0};
struct tFLIGHT {
    uint32_t nRun = 0;
    tPROJECT* pProject = nullptr;
    int32_t bOut = 0;        // with the workers
    int32_t bKept = 0;       // in, with the earlier markers put back
    int64_t nStart = 0;      // the batch's first output position, and its request's
    int64_t nBlockPos = 0;
    int32_t nCount = 0;
    uint32_t dwFlags = 0;
    tAHEADBATCH batch = {};
    std::vector<tTRACK*> tracks;
    std::vector<int64_t> ticks;
    std::vector<tKEPT> kept;
};
CThreadSlot<tFLIGHT> g_Flight;
// The thread's batch; one left from another render is waited for and forgotten, its tracks untouched
// (their engines were reset since).
inline tFLIGHT& ThreadFlight()
{
    tFLIGHT& f = g_Flight.Get();
    if ((f.bOut || !f.kept.empty()) && f.nRun != g_RenderRun.load(std::memory_order_relaxed)) {
        if (f.bOut)
            RenderWorkers_End();
        f.kept.clear();
        f.bOut = f.bKept = 0;
    }
    return f;
}

// The track's place in the batch, or null.
tKEPT* KeptOf(tFLIGHT& f, tTRACKENGINE* e)
{
    const int32_t slot = e ? e->nFlightSlot : 0;
    if (slot <= 0 || slot > static_cast<int32_t>(f.kept.size()) || f.kept[static_cast<size_t>(slot - 1)].pEngine != e)
        return nullptr;
    return &f.kept[static_cast<size_t>(slot - 1)];
}

// Every track of the batch still in the project, once.
template <class F> void ForKept(tFLIGHT& f, tPROJECT* p, F each)
{
    if (!p || !p->pTracks)
        return;
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = Track_GetForRender(p->pTracks, i);
        tTRACKENGINE* e = t && t->nType == TRACKTYPE_AUDIO ? static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock) : nullptr;
        if (tKEPT* k = KeptOf(f, e)) {
            each(e, *k);
            e->nFlightSlot = 0;   // once: a track listed twice is not taken again
        }
    }
}

// The batch is in: the markers of the blocks before it put back while the render is before it.
void FlightLand(tFLIGHT& f, tPROJECT* p, int64_t outputPos)
{
    if (!f.bOut)
        return;
    RenderWorkers_End();
    f.bOut = 0;
    NoteCosts(f.tracks, f.ticks);
    if (outputPos >= f.nStart)
        return;   // the request at the batch finishes it
    // Only engines still in the project are touched; their slots stay until the render reaches the batch.
    if (p && p->pTracks)
        for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
            tTRACK* t = Track_GetForRender(p->pTracks, i);
            tTRACKENGINE* e = t && t->nType == TRACKTYPE_AUDIO ? static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock) : nullptr;
            tKEPT* k = KeptOf(f, e);
            if (!k || k->nLaterTail != kNotKept)
                continue;
            k->nLaterGap = e->nGapMarker;
            k->nLaterTail = e->nTailMarker;
            e->nGapMarker = k->nGap;
            e->nTailMarker = k->nTail;
        }
    f.bKept = 1;
}

// The render has reached the batch: the batch's markers back, and the request checked to be the
// one the batch was filled for (otherwise the tracks start over at it).
void FlightFinish(tFLIGHT& f, tPROJECT* p, const tMIXBLOCK* b, int64_t outputPos, int32_t count, uint32_t flags)
{
    const bool same = outputPos == f.nStart && count == f.nCount && b->nPosition == f.nBlockPos && flags == f.dwFlags;
    ForKept(f, p, [&](tTRACKENGINE* e, tKEPT& k) {
        if (k.nLaterTail != kNotKept) {
            e->nGapMarker = k.nLaterGap;
            e->nTailMarker = k.nLaterTail;
        }
        if (!same)
            e->bRestart = 1;
    });
    f.kept.clear();
    f.bKept = 0;
}

// The render ends or starts over: the batch waited for and let go.
void FlightDrop(tFLIGHT& f)
{
    if (f.bOut)
        RenderWorkers_End();
    if (!f.kept.empty())
        ForKept(f, f.pProject, [](tTRACKENGINE*, tKEPT&) {});
    f.kept.clear();
    f.bOut = f.bKept = 0;
}

// After the blocks up to first + blocks x count are mixed ahead: the batch from there goes out to the
// workers when every track they fill stands exactly there, ready for it.
void FlightLaunch(tFLIGHT& f, tENGINESTATE* s, tPROJECT* p, const tMIXBLOCK* b, int64_t first, int32_t blocks,
                  int32_t count, uint32_t flags)
{
    if (!g_Overlap || f.bOut || f.bKept || !f.kept.empty() || blocks < 2 || RenderWorkers_Count() <= 0 ||
        RenderWorkers_IsBusy() || (b->dwFlags & 0x8000000u) || (flags & RENDERF_BACKWARDS))
        return;
    const int64_t start = first + static_cast<int64_t>(blocks) * count;
    CollectAhead(s, p, start, count, f.tracks);
    if (f.tracks.size() < 2)
        return;
    for (tTRACK* t : f.tracks) {
        const tTRACKENGINE* e = static_cast<const tTRACKENGINE*>(t->audioState.pEngineBlock);
        if (e->bRestart || e->nWritePosition != start || !e->pBuffer ||
            t->audioState.nLevelUsers.load(std::memory_order_relaxed) > 0)
            return;
    }
    SortAhead(f.tracks);
    f.ticks.assign(f.tracks.size(), 0);
    f.kept.clear();
    for (size_t i = 0; i < f.tracks.size(); ++i) {
        tTRACKENGINE* e = static_cast<tTRACKENGINE*>(f.tracks[i]->audioState.pEngineBlock);
        e->nFlightSlot = static_cast<int32_t>(i) + 1;
        f.kept.push_back({e, e->nGapMarker, e->nTailMarker, -1, kNotKept});
    }
    f.nRun = g_RenderRun.load(std::memory_order_relaxed);
    f.pProject = p;
    f.nStart = start;
    f.nBlockPos = b->nPosition + (start - first) + count;   // the request at start, as the blocks go
    f.nCount = count;
    f.dwFlags = flags;
    f.batch = {s, f.nBlockPos, start, count, BatchBlocks(f.tracks.size(), count), flags, f.tracks.data(),
               f.ticks.data(), true};
    f.bOut = 1;
    g_Overlapped.fetch_add(1, std::memory_order_relaxed);
    if (!RenderWorkers_Begin(static_cast<int32_t>(f.tracks.size()), FillAheadJob, &f.batch))
        FlightLand(f, p, first);   // run here and now: in, with the blocks before it still to go
}

// The mix of the blocks after a batch for one output (a bus index, 0 the master), made on the
// workers once the tracks are filled: block k is the request at first + k x count, summed track by
// track in the order the request sums them, so that it is the same to the byte. The request then
// takes it after checking that it would have mixed the same tracks.
struct tMIXAHEAD {
    int64_t nFirst = 0;
    int32_t nCount = 0;
    int32_t nBlocks = 0;
    uintptr_t nAlign = 0;            // the requests' blocks' address modulo 16: the kernels' paths follow it
    float* pMix = nullptr;           // in storage, at that alignment
    std::vector<float> storage;
    std::vector<int32_t> wrote;      // per block: 1 when some track wrote
    std::vector<uint32_t> mixed;     // per block: the signature of the tracks summed (0 not made)
};
constexpr int32_t kAheadOutputs = 27;
CThreadSlot<std::array<tMIXAHEAD, kAheadOutputs>> g_MixAhead;
CThreadSlot<std::vector<tTRACKMIXJOB>> g_MixList;   // the tracks a request summed, with their plans
inline std::array<tMIXAHEAD, kAheadOutputs>& ThreadMixAhead() { return g_MixAhead.Get(); }
inline std::vector<tTRACKMIXJOB>& ThreadMixList() { return g_MixList.Get(); }

// Tracks summed, in order, as one word.
inline uint32_t Signed(uint32_t signature, const tTRACK* t)
{
    return (signature * 0x9E3779B1u) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)) ^ 1u;
}

struct tMIXBATCH {
    tMIXAHEAD* pAhead;
    const tTRACKMIXJOB* pJobs;
    int32_t nJobs;
    int64_t nBlockPos;   // the first block's timeline position
};

void MixAheadJob(void* context, int32_t k)
{
    const tMIXBATCH* m = static_cast<const tMIXBATCH*>(context);
    tMIXAHEAD& a = *m->pAhead;
    const int64_t at = a.nFirst + static_cast<int64_t>(k) * a.nCount;
    float* dst = a.pMix + static_cast<size_t>(k) * a.nCount * 2;
    int wrote = 0;
    uint32_t signature = 0;
    for (int32_t i = 0; i < m->nJobs; ++i) {
        const tTRACKMIXJOB& j = m->pJobs[i];
        const tTRACKENGINE* e = static_cast<const tTRACKENGINE*>(j.pTrack->audioState.pEngineBlock);
        // What the request's fill answers for a filled buffer: nothing past the track's tail.
        if (e->nTailMarker >= 0 && e->nGapMarker >= 0 && at >= e->nTailMarker)
            continue;
        CTrackRenderUse use(j.pTrack);
        if (use.Held()) {
            a.mixed[k] = 0;
            return;
        }
        wrote = MixTrack(j, dst, m->nBlockPos + static_cast<int64_t>(k) * a.nCount, at, a.nCount, wrote) || wrote;
        signature = Signed(signature, j.pTrack);
    }
    a.wrote[k] = wrote;
    a.mixed[k] = signature ? signature : 1;
}

// After a request that mixed the tracks of the thread's mix list itself: the blocks that follow, as far as
// every one of those tracks is filled, mixed on the workers.
void MixAhead(tMIXAHEAD& a, const float* dst, int64_t blockPos, int64_t outputPos, int32_t count)
{
    a.nBlocks = 0;
    const std::vector<tTRACKMIXJOB>& list = ThreadMixList();
    if (RenderWorkers_Count() <= 0 || list.empty() || count <= 0)
        return;
    const int64_t first = outputPos + count;
    int64_t blocks = AheadFrames(list.size()) / count;
    // Before a batch filled early, the markers are those of the blocks before it: no further.
    const tFLIGHT& f = ThreadFlight();
    if (f.bKept)
        blocks = std::min(blocks, (f.nStart - first) / count);
    for (const tTRACKMIXJOB& j : list) {
        const tTRACKENGINE* e = static_cast<const tTRACKENGINE*>(j.pTrack->audioState.pEngineBlock);
        blocks = std::min(blocks, (e->nWritePosition - first) / count);
    }
    if (blocks < 2)
        return;
    const size_t floats = static_cast<size_t>(blocks) * count * 2 + 4;
    if (a.storage.size() < floats)
        a.storage.resize(floats);
    a.nAlign = reinterpret_cast<uintptr_t>(dst) & 15;
    a.pMix = a.storage.data();
    while ((reinterpret_cast<uintptr_t>(a.pMix) & 15) != a.nAlign)
        ++a.pMix;   // floats are four-byte aligned, as every block the engine gives
    a.wrote.assign(static_cast<size_t>(blocks), 0);
    a.mixed.assign(static_cast<size_t>(blocks), 0);
    a.nFirst = first;
    a.nCount = count;
    a.nBlocks = static_cast<int32_t>(blocks);
    const tMIXBATCH batch = {&a, list.data(), static_cast<int32_t>(list.size()), blockPos + count};
    RenderWorkers_Run(a.nBlocks, MixAheadJob, const_cast<tMIXBATCH*>(&batch));
}

// The block of the mix ahead that a request at the position takes; -1 when there is none.
int32_t MixAheadBlock(const tMIXAHEAD& a, const float* dst, int64_t outputPos, int32_t count)
{
    if (a.nBlocks <= 0 || count != a.nCount || outputPos < a.nFirst || (reinterpret_cast<uintptr_t>(dst) & 15) != a.nAlign)
        return -1;
    const int64_t k = (outputPos - a.nFirst) / count;
    if (k >= a.nBlocks || a.nFirst + k * count != outputPos || !a.mixed[static_cast<size_t>(k)])
        return -1;
    return static_cast<int32_t>(k);
}

} // namespace

tENVELOPE* TrackMix_CountingEnvelope(tTRACK* t, int32_t kind)
{
    // Engine threads read the set without the project lock: edits of it hold the track first.
    const tNKLIST* list = t ? t->envelopes.pEnvelopes : nullptr;
    for (int32_t i = 0; list && list->pItems && i < list->nCount; ++i) {
        tENVELOPE* e = static_cast<tENVELOPE**>(list->pItems)[i];
        if (e && e->nKind == kind)
            return (e->dwFlags & TRACKMIX_ENVF_AUTOMATIONOFF) ? nullptr : e;
    }
    return nullptr;
}

int TrackMix_IsOutputSilent(tTRACK* t, int32_t code, int32_t type, uint32_t mask, int32_t index)
{
    if (!t)
        return 1;
    const bool muted = Muted(t);
    const float volume = t->block.audio.fVolume;
    float c = 0.0f;
    if (IsSend(code)) {
        const tTRACKSEND* s = SendOf(t, code, index);
        c = LevelOf(s);
        if (PostFader(s)) {
            if (muted)
                return 1;
            c *= volume;
        }
        return c == 0.0f;
    }
    if (IsMaster51(code, type, mask, index))
        return muted || volume == 0.0f;
    const tTRACKSEND* s = SendOf(t, code, index);
    const float level = LevelOf(s);
    if (index == t->block.audio.nOutputBus) {
        if (muted) {
            if (index == 0 || level == 0.0f || PostFader(s))
                return 1;
            return 0;
        }
        c = volume;
        if (index != 0 && level != 0.0f)
            c = PostFader(s) ? c * level : c + level;
        return c == 0.0f;
    }
    if (index != 0 && level != 0.0f) {
        if (PostFader(s))
            return muted || volume * level == 0.0f;
        return 0;
    }
    return 1;
}

void TrackMix_RebuildSilenceTable(tTRACK* t, tSILENCETABLE* table, int32_t cycle)
{
    tPROJECT* p = t->pProject;
    memset(table, 0, sizeof(*table));
    table->nMixerType = p && BusModel_GetMasterMode(p) == 2 ? NKMIXER_51 : NKMIXER_STEREO;
    table->nEffects = std::min(p ? BusModel_GetFxCount(p) : 0, 32);
    table->nBuses = std::min((p ? BusModel_GetBusCount(p) : 0) + 1, 27);
    int32_t audible = 0;
    for (int32_t i = 0; i < table->nEffects; ++i) {
        table->abFxSilent[i] = TrackMix_IsOutputSilent(t, HOSTMSG_FXSEND, table->nMixerType, 0x3, i);
        audible += !table->abFxSilent[i];
    }
    for (int32_t i = 1; i < table->nBuses; ++i) {
        table->abBusSilent[i] = TrackMix_IsOutputSilent(t, HOSTMSG_TRACKBLOCK, table->nMixerType, 0x3, i);
        audible += !table->abBusSilent[i];
    }
    if (table->nMixerType == NKMIXER_51) {
        const uint32_t masks[3] = {PANGROUP_FRONT, PANGROUP_REAR, PANGROUP_CENTRE};
        for (int g = 0; g < 3; ++g) {
            table->abGroupSilent[g] = TrackMix_IsOutputSilent(t, HOSTMSG_TRACKBLOCK, NKMIXER_51, masks[g], 0);
            audible += !table->abGroupSilent[g];
        }
        table->abBusSilent[0] = 1;
    } else {
        table->abBusSilent[0] = TrackMix_IsOutputSilent(t, HOSTMSG_TRACKBLOCK, NKMIXER_STEREO, 0x3, 0);
        audible += !table->abBusSilent[0];
    }
    table->nAudible = audible;
    table->nCycle = cycle ? cycle : 1;
}

namespace {

void Refresh(tTRACK* t, tSILENCETABLE* table)
{
    const int32_t cycle = AudioEngine_GetCycleCount();
    const int32_t age = cycle - table->nCycle;
    if (table->nCycle == 0 || (age != 0 && age != 1))
        TrackMix_RebuildSilenceTable(t, table, cycle);
}

} // namespace

int TrackMix_IsOutputSilentCached(tTRACK* t, tSILENCETABLE* table, int32_t code, int32_t type, uint32_t mask,
                                  int32_t index)
{
    Refresh(t, table);
    if (IsSend(code))
        return index >= 0 && index < table->nEffects ? table->abFxSilent[index] : 1;
    if (code != HOSTMSG_TRACKBLOCK && code != HOSTMSG_MONITORBLOCK)
        return 1;
    if (type == NKMIXER_51 && index == 0) {
        if (mask & PANGROUP_FRONT)
            return table->abGroupSilent[0];
        if (mask & PANGROUP_REAR)
            return table->abGroupSilent[1];
        if (mask & PANGROUP_CENTRE)
            return table->abGroupSilent[2];
        return 1;
    }
    return index >= 0 && index < table->nBuses ? table->abBusSilent[index] : 1;
}

int32_t TrackMix_CountAudibleOutputs(tTRACK* t, tSILENCETABLE* table)
{
    Refresh(t, table);
    return table->nAudible;
}

void TrackMix_BuildGainPlan(tTRACK* t, int32_t code, int32_t type, uint32_t mask, int32_t index, tGAINPLAN* plan)
{
    memset(plan, 0, sizeof(*plan));
    bool muted = Muted(t);
    if (!muted && !TrackMix_CountingEnvelope(t, ENVKIND_MUTE))
        muted = Param(t, PARAM_MUTE, 0, 0.0f) != 0.0f;
    auto addVolume = [&] {
        plan->a = t->block.audio.fVolume;
        plan->pEv = TrackMix_CountingEnvelope(t, ENVKIND_VOLUME);
        plan->c = plan->pEv ? 1.0f : Param(t, PARAM_VOLUME, 0, 1.0f);
    };
    auto addSend = [&](const tTRACKSEND* s, int32_t kind, int32_t paramType, int32_t paramIndex) {
        plan->b = LevelOf(s);
        plan->pEs = TrackMix_CountingEnvelope(t, kind);
        plan->d = plan->pEs ? 1.0f : Param(t, paramType, paramIndex, 1.0f);
    };
    if (IsSend(code)) {
        const tTRACKSEND* s = SendOf(t, code, index);
        if (!s)
            return;
        addSend(s, ENVKIND_FXSEND_FIRST + index, PARAM_FXSEND, index);
        if (!PostFader(s)) {
            plan->nMode = GAINPLAN_PRESEND;
        } else if (!muted) {
            addVolume();
            plan->nMode = GAINPLAN_POSTSEND;
        }
        return;
    }
    if (IsMaster51(code, type, mask, index)) {
        if (!muted) {
            addVolume();
            plan->nMode = GAINPLAN_FADER;
        }
        return;
    }
    const int32_t routing = t->block.audio.nOutputBus;
    const tTRACKSEND* s = SendOf(t, code, index);
    if (index == routing && index != 0) {
        addSend(s, index + 2, PARAM_BUSSEND, index - 1);
        if (!muted) {
            addVolume();
            if (PostFader(s)) {
                plan->nMode = GAINPLAN_POSTSEND;
                if (plan->b == 0.0f)
                    plan->b = 1.0f;
            } else {
                plan->nMode = GAINPLAN_OWNBUS;
            }
        } else if (!PostFader(s)) {
            addVolume();
            plan->a = 0.0f;
            plan->nMode = GAINPLAN_OWNBUS;
        }
        return;
    }
    if (index == routing) {
        if (!muted) {
            addVolume();
            plan->nMode = GAINPLAN_FADER;
        }
        return;
    }
    if (index != 0 && s && LevelOf(s) != 0.0f) {
        addSend(s, index + 2, PARAM_BUSSEND, index - 1);
        if (!PostFader(s)) {
            plan->nMode = GAINPLAN_PRESEND;
        } else if (!muted) {
            addVolume();
            plan->nMode = GAINPLAN_POSTSEND;
        }
    }
}

void TrackMix_SimplifyPlan(tGAINPLAN* p)
{
    auto gain = [&](float g) {
        p->nMode = g != 0.0f ? GAINPLAN_CONSTANT : GAINPLAN_SILENT;
        p->a = g;
        p->pEv = p->pEs = nullptr;
    };
    auto gainWith = [&](float g, tENVELOPE* e) {
        p->nMode = g != 0.0f ? GAINPLAN_FADER : GAINPLAN_SILENT;
        p->a = g;
        p->pEv = e;
        p->pEs = nullptr;
    };
    p->bSimplified = 1;
    switch (p->nMode) {
    case GAINPLAN_FADER:
        if (p->a == 0.0f)
            gain(0.0f);
        else if (!p->pEv)
            gain(p->a * p->c);
        break;
    case GAINPLAN_PRESEND:
        if (p->b == 0.0f) {
            gain(0.0f);
            break;
        }
        p->a = p->b;
        p->pEv = p->pEs;
        p->c = p->d;
        if (!p->pEv)
            gain(p->a * p->c);
        else
            gainWith(p->a, p->pEv);
        break;
    case GAINPLAN_POSTSEND:
        if (p->a == 0.0f || p->b == 0.0f)
            gain(0.0f);
        else if (!p->pEv && !p->pEs)
            gain(p->a * p->b * p->c * p->d);
        else if (!p->pEv)
            gainWith(p->a * p->b * p->c, p->pEs);
        else if (!p->pEs)
            gainWith(p->a * p->b * p->d, p->pEv);
        break;
    case GAINPLAN_OWNBUS: {
        const bool la = p->a != 0.0f, lb = p->b != 0.0f;
        const float sum = (la ? p->a : 0.0f) + (lb ? p->b : 0.0f);
        if (!la && !lb)
            gain(0.0f);
        else if (!p->pEv && !p->pEs)
            gain(la && lb ? (p->a + p->b) * p->c * p->d : la ? p->a * p->c * p->d : p->b * p->c * p->d);
        else if (!p->pEs)
            gainWith(sum * p->d, p->pEv);
        else if (!p->pEv)
            gainWith(sum * p->c, p->pEs);
        else {
            p->nMode = GAINPLAN_POSTSEND;
            p->a = sum;
            p->b = 1.0f;
        }
        break;
    }
    case GAINPLAN_CONSTANT:
        break;
    default:
        gain(0.0f);
        break;
    }
}

void TrackMix_PlanToStageGains(const tGAINPLAN* p, tENVELOPE** e1, tENVELOPE** e2, float* g)
{
    *e1 = *e2 = nullptr;
    switch (p->nMode) {
    case GAINPLAN_SILENT: *g = 0.0f; break;
    case GAINPLAN_CONSTANT: *g = p->a; break;
    case GAINPLAN_FADER:
        *e1 = p->pEv;
        *g = p->a;
        break;
    case GAINPLAN_POSTSEND:
    case GAINPLAN_OWNBUS:
        *e1 = p->pEv;
        *e2 = p->pEs;
        *g = p->b * p->a;
        break;
    default: *g = 1.0f; break;
    }
}

int TrackMix_ConstantMasterMatrix(tTRACK* t, int32_t mixerType, uint32_t mask, tPANMATRIX* m)
{
    if (!t || mixerType == NKMIXER_51 || t->block.audio.nOutputBus != 0 || TrackMix_CountingEnvelope(t, ENVKIND_MUTE) ||
        TrackMix_CountingEnvelope(t, ENVKIND_PAN))
        return 0;
    tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock);
    if (!e || TrackMix_CountAudibleOutputs(t, &e->silence) != 1 ||
        TrackMix_IsOutputSilentCached(t, &e->silence, HOSTMSG_TRACKBLOCK, mixerType, mask, 0))
        return 0;
    tGAINPLAN plan;
    TrackMix_BuildGainPlan(t, HOSTMSG_TRACKBLOCK, mixerType, mask, 0, &plan);
    TrackMix_SimplifyPlan(&plan);
    if (plan.nMode != GAINPLAN_CONSTANT)
        return 0;
    // As MixGroup mixes a routed track at a constant gain and a static pan.
    const tAUDIOTRACKBLOCK& a = t->block.audio;
    const float gain = plan.a;
    const float pan = std::clamp(Param(t, PARAM_PAN, 0, 0.0f) + a.fPan[0], -1.0f, 1.0f);
    const float depth = std::clamp(Param(t, PARAM_SURROUNDY, 0, 0.0f) + a.fPan[1], -1.0f, 1.0f);
    const float centre = std::clamp(Param(t, PARAM_CENTER, 0, 1.0f) * a.fPan[2], 0.0f, 4.0f);
    if (MixStage_NeedsPanMatrix(pan, a.nPanType)) {
        const tPANINPUT in = {gain, gain, pan, depth, centre, 0.0f, static_cast<uint32_t>(a.nSpeakerMask)};
        *m = tPANMATRIX{};
        PanLaw_Compute(&in, m, a.nPanType, PANGROUP_STEREO);
    } else {
        *m = tPANMATRIX{gain, gain, 0.0f, 0.0f};
    }
    return 1;
}

void TrackMix_DropMixAhead()
{
    FlightDrop(ThreadFlight());
    g_RenderRun.fetch_add(1, std::memory_order_relaxed);
    for (tMIXAHEAD& a : ThreadMixAhead())
        a.nBlocks = 0;
    ThreadAheadCosts().clear();
    RateMix_Release();
}

int32_t TrackMix_SetRenderOverlap(int32_t on)
{
    const bool was = g_Overlap;
    g_Overlap = on != 0;
    return was ? 1 : 0;
}

int32_t TrackMix_CountOverlapped()
{
    return g_Overlapped.load(std::memory_order_relaxed);
}

int32_t TrackMix_SetAheadLimit(int32_t frames)
{
    const int32_t was = g_AheadLimit;
    g_AheadLimit = frames > 0 ? frames : 0;
    return was;
}

void TrackMix_ReleaseConstants()
{
    MixStage_ReleaseConstantEnvelopes();
}

int32_t TrackMix_RenderOutputBlock(tENGINESTATE* s, tMIXBLOCK* b, int32_t code, int32_t index, float* dst,
                                   int32_t count)
{
    tPROJECT* p = s->pProject ? s->pProject : g_CurrentProject;
    const double rate = b->dRate;
    if (rate > g_Prefs.audioPlaybackSpeedUpperBound || rate < g_Prefs.audioPlaybackSpeedLowerBound) {
        OutputPos_Advance(s, code, b->nMixerType, b->dwSpeakerMask, index, count);
        FlightDrop(ThreadFlight());
        if (!g_outOfBounds && p && p->pTracks)
            for (int32_t i = 0; i < p->pTracks->nCount; ++i)
                if (tTRACK* t = Track_GetForRender(p->pTracks, i))
                    if (t->nType == TRACKTYPE_AUDIO)
                        TrackRender_MarkRestart(t);
        g_outOfBounds = true;
        return NKHOST_SILENT;
    }
    g_outOfBounds = false;
    // Once a cycle the tracks ask for the media ahead; an offline render reads as it goes.
    tTRACKRENDERER* renderer = AudioEngine_GetRenderer();
    if (renderer && renderer->bReadAheadPending && s->nMode == ENGINEMODE_PLAYBACK && p)
        ReadAhead_Update(renderer, p, &b->wfx, rate, b->nPosition, count);
    const tOUTPUTPOS* out = OutputPos_Find(s, code, b->nMixerType, b->dwSpeakerMask, index);
    const int64_t outputPos = out ? out->nServed : b->nPosition - s->nPlayStart;
    uint32_t flags = 0;
    if (rate < 0)
        flags |= RENDERF_BACKWARDS;
    if (rate != 1.0)
        flags |= RENDERF_VARRATE;
    if (b->dwFlags & 0x10000000u)
        flags |= RENDERF_BIT28;
    if (g_Prefs.alwaysWaitForDiskReads || g_BusyCount.load(std::memory_order_acquire) > 0 ||
        s->nMode == ENGINEMODE_RENDER)
        flags |= RENDERF_WAIT;

    int wrote = 0;
    const int32_t channels = b->wfx.nChannels;
    if ((code == HOSTMSG_TRACKBLOCK || code == HOSTMSG_FXSEND) && p && p->pTracks && dst && count > 0 &&
        b->wfx.nSamplesPerSec && (channels == 2 || channels == 6)) {
        CSoloScope solo(p);
        tTRACKMIXJOB j = {};
        j.nCode = code;
        j.dwFlags = b->dwFlags;
        j.nMixerType = b->nMixerType;
        j.dwMask = b->dwSpeakerMask;
        j.nIndex = index;
        j.nChannels = channels;
        j.wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        j.wfx.nChannels = TRACKRENDER_CHANNELS;
        j.wfx.nSamplesPerSec = b->wfx.nSamplesPerSec;
        j.wfx.wBitsPerSample = 32;
        j.wfx.nBlockAlign = TRACKRENDER_FRAMEBYTES;
        j.wfx.nAvgBytesPerSec = b->wfx.nSamplesPerSec * TRACKRENDER_FRAMEBYTES;
        const bool bit27 = (b->dwFlags & 0x8000000u) != 0;
        const bool render = s->nMode == ENGINEMODE_RENDER && code == HOSTMSG_TRACKBLOCK;
        // Sources summed at their own rate and resampled once mix into the stereo master.
        const bool rateMix = render && channels == 2 && index == 0 && !bit27;
        if (rateMix)
            RateMix_Prepare(s, b, g_RenderRun.load(std::memory_order_relaxed));
        tMIXAHEAD* ahead = render && channels == 2 && index >= 0 && index < kAheadOutputs ? &ThreadMixAhead()[index] : nullptr;
        const int32_t block = ahead ? MixAheadBlock(*ahead, dst, outputPos, count) : -1;
        // A block mixed ahead, before the batch the workers fill: the tracks of the batch answer
        // from their markers. Anything else waits for the batch first.
        tFLIGHT& f = ThreadFlight();
        bool flying = f.bOut && block >= 0 && outputPos + count <= f.nStart;
        if (f.bOut && !flying)
            FlightLand(f, p, outputPos);
        if (!f.bOut && !f.kept.empty() && outputPos >= f.nStart)
            FlightFinish(f, p, b, outputPos, count, flags);
        if (render && !flying)
            FillAhead(s, p, b, outputPos, count, flags);
        if (ahead)
            ThreadMixList().clear();
        // mix: sum the tracks here; otherwise only what the request does besides (fills, meters)
        // and the signature of the tracks it would sum.
        // The list is read without the lock: a track added or removed above the one this loop is
        // at moves the others by one under it. Each track is taken once per call, and a second
        // sweep takes those the first one stepped over.
        const bool offline = s->nMode == ENGINEMODE_RENDER;
        auto requestTracks = [&](bool mix) {
            uint32_t signature = 0;
            const uint32_t visit = NextVisit();
            for (int sweep = 0; sweep < 2; ++sweep) {
                for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
                    tTRACK* t = Track_GetForRender(p->pTracks, i);
                    // Playback skips a track an edit holds; an offline render waits for the edit.
                    if (!t && offline && TrackRender_WaitWhileHeld(p->pTracks, i))
                        t = Track_GetForRender(p->pTracks, i);
                    if (!t || t->nType != TRACKTYPE_AUDIO)
                        continue;
                    CTrackRenderUse use(t);
                    if (use.Held()) {
                        if (offline && TrackRender_WaitWhileHeld(p->pTracks, i))
                            --i;
                        continue;
                    }
                    tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock);
                    if (!e || VisitMark(e, s) == visit)
                        continue;
                    VisitMark(e, s) = visit;
                    if (RateMix_Holds(t))
                        continue;   // mixed with its group below
                    j.pTrack = t;
                    TrackMix_BuildGainPlan(t, code, b->nMixerType, b->dwSpeakerMask, index, &j.plan);
                    j.mutedPlan = j.plan;
                    j.mutedPlan.a = 0.0f;
                    TrackMix_SimplifyPlan(&j.plan);
                    TrackMix_SimplifyPlan(&j.mutedPlan);
                    const bool silentHere =
                        j.plan.nMode == GAINPLAN_SILENT &&
                        (!TrackMix_CountingEnvelope(t, ENVKIND_MUTE) || j.mutedPlan.nMode == GAINPLAN_SILENT);
                    int32_t n = TrackMix_CountAudibleOutputs(t, &e->silence);
                    const bool metered = t->audioState.nLevelUsers.load(std::memory_order_relaxed) > 0;
                    if (n >= 1 && silentHere)
                        continue;
                    bool none = n == 0;
                    if (bit27 && n >= 1) {
                        if (n > 1)
                            continue;
                        none = true;
                    }
                    int32_t r = -1;
                    if (flying) {
                        const tKEPT* k = KeptOf(f, e);
                        if (k && !(none || metered || TrackFx_IsActive(s, t) ||
                                   __atomic_load_n(&e->bRestart, __ATOMIC_ACQUIRE))) {
                            r = k->nTail >= 0 && k->nGap >= 0 && outputPos >= k->nTail ? 0 : 1;
                        } else if (k) {
                            FlightLand(f, p, outputPos);
                            flying = false;
                        }
                    }
                    if (r < 0)
                        r = TrackRender_FillToOutput(s, t, b->nPosition, outputPos, count, none && !metered, flags);
                    if (r == 1 && metered && e->nLevelNoted != outputPos)
                        NoteLevels(t, e, b, outputPos, count);
                    if (r != 1 || none)
                        continue;
                    signature = Signed(signature, t);
                    if (!mix)
                        continue;
                    wrote = MixTrack(j, dst, b->nPosition, outputPos, count, wrote) || wrote;
                    if (ahead)
                        ThreadMixList().push_back(j);
                }
            }
            return signature ? signature : 1u;
        };
        if (block >= 0 && requestTracks(false) == ahead->mixed[static_cast<size_t>(block)]) {
            wrote = ahead->wrote[static_cast<size_t>(block)];
            if (wrote)
                memcpy(dst, ahead->pMix + static_cast<size_t>(block) * count * 2,
                       static_cast<size_t>(count) * 2 * sizeof(float));
        } else {
            // No mix ahead, or the tracks changed since it was made: this block here, then the
            // next ones on the workers.
            if (f.bOut) {
                FlightLand(f, p, outputPos);
                flying = false;
            }
            requestTracks(true);
            if (ahead) {
                MixAhead(*ahead, dst, b->nPosition, outputPos, count);
                FlightLaunch(f, s, p, b, ahead->nFirst, ahead->nBlocks, count, flags);
            }
        }
        if (rateMix)
            wrote = RateMix_MixInto(s, b, dst, count, wrote);
    }
    OutputPos_Advance(s, code, b->nMixerType, b->dwSpeakerMask, index, count);
    if (renderer)
        renderer->bReadAheadPending = 0;
    return wrote ? count : NKHOST_SILENT;
}
