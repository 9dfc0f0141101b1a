// The track renderer: segments walked in pieces bounded by the loop, sources read through their
// chains into the track buffer with their gain or fade ramp, silence where no source plays, and the
// markers that tell when the track has fallen silent.
#include "audio/engine/track_render.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "audio/engine/engine_host.h"
#include "audio/engine/track_fx.h"
#include "audio/io/audio_reader.h"
#include "audio/io/audio_ring_buffer.h"
#include "audio/io/conv_chain.h"
#include "audio/mix/audio_mix.h"
#include "audio/mix/track_render_guard.h"
#include "audio/record/record_taps.h"
#include "audio/record/recorder.h"
#include "framework/helpers.h"
#include "include/thread_slot.h"
#include "media.h"
#include "media/media.h"
#include "model/project.h"
#include "model/segments.h"
#include "track.h"

namespace {

constexpr uint32_t kFirstCapacity = 16384;   // frames: a few blocks ahead of the slowest output
constexpr uint32_t kGrowStep = 4096;
constexpr double kUnitLow = 0.99999999999, kUnitHigh = 1.00000000001;
// Stretch method 1 among the source flags: a tempo-matched loop.
constexpr uint32_t kLoopMethod = 0x10;

tTRACKENGINE* EngineOf(tTRACK* t)
{
    return t ? static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock) : nullptr;
}

uint32_t PlayRate(const tENGINESTATE* s)
{
    return s && s->wfxPlay.nSamplesPerSec ? s->wfxPlay.nSamplesPerSec : 48000;
}

// A piece of constant gain of a ramp that does not cover it (before its start, after its end).
void ConstantGain(float* dst, const float* src, int32_t frames, float gain, int add)
{
    if (frames > 0)
        AudioMix_ApplyGains(dst, src, frames, gain, gain, add);
}

// The ramp over count frames from its offset, held at its ends outside [0, length).
void MixRamp(const tRAMPSEG& seg, const float* src, float* dst, int32_t count, int add)
{
    int32_t done = 0;
    if (seg.nOffset < 0) {
        const int32_t before = static_cast<int32_t>(std::min<int64_t>(-seg.nOffset, count));
        ConstantGain(dst, src, before, seg.fStart, add);
        done = before;
    }
    const int64_t length = seg.nLength < 1 ? 1 : seg.nLength;
    if (done < count) {
        tRAMPSEG at = seg;
        at.nOffset = seg.nOffset + done;
        if (at.nOffset < length) {
            const int32_t inside = static_cast<int32_t>(std::min<int64_t>(length - at.nOffset, count - done));
            AudioMix_RampGains(&at, src + 2 * static_cast<size_t>(done), dst + 2 * static_cast<size_t>(done), inside,
                               add);
            done += inside;
        }
    }
    if (done < count)
        ConstantGain(dst + 2 * static_cast<size_t>(done), src + 2 * static_cast<size_t>(done), count - done, seg.fEnd,
                     add);
}

bool SameChain(CConvChain* c, int64_t id)
{
    return c && c->m_bBuilt && c->m_spec.nOwnerId == id;
}

CConvChain* Rebuild(CConvChain* c, const tCONVSPEC& spec, bool reset)
{
    if (reset)
        ConvChain_Reset(c);
    return NK_SUCCEEDED(ConvChain_Build(c, &spec)) ? c : nullptr;
}

// The last segment whose first frame lies at or before the frame; -1 when there is none.
int32_t SegmentAtFrame(const tTRACK* t, int64_t frame, uint32_t rate, int32_t count)
{
    int32_t n = Track_FindSegmentAt(t, Time_FromSampleCount(frame, rate));
    if (n < 0)
        return -1;
    while (n > 0 && Time_ToSampleCount(Track_GetSegment(t, n)->nStart, rate) > frame)
        --n;
    while (n + 1 < count && Track_GetSegment(t, n + 1)->nStart < SEGMENT_SENTINEL &&
           Time_ToSampleCount(Track_GetSegment(t, n + 1)->nStart, rate) <= frame)
        ++n;
    return Time_ToSampleCount(Track_GetSegment(t, n)->nStart, rate) <= frame ? n : -1;
}

} // namespace

void TrackRender_ResetTrack(tTRACKENGINE* e)
{
    if (!e)
        return;
    e->bRestart = 0;
    e->nWritePosition = -1;
    e->nLatency = 0;
    e->nGapMarker = -1;
    e->nTailMarker = -1;
    e->bPrevBypass = 1;
    e->nFxSilentRun = 0;
    e->silence.nCycle = 0;
    e->nLevelNoted = -1;
    e->bMonitorRun = 0;
    e->nFlightSlot = 0;
    if (e->pBuffer)
        e->pBuffer->Reset(0);
}

void TrackRender_FreeTrack(tTRACKENGINE* e)
{
    if (e && e->pBuffer) {
        e->pBuffer->Destroy(1);
        e->pBuffer = nullptr;
    }
}

void TrackRender_MarkRestart(tTRACK* t)
{
    if (tTRACKENGINE* e = EngineOf(t))
        e->bRestart = 1;
}

IAudioRingBuffer* TrackRender_GetBuffer(tTRACK* t)
{
    tTRACKENGINE* e = EngineOf(t);
    return e ? e->pBuffer : nullptr;
}

uint32_t TrackRender_TakeStatus(tTRACK* t)
{
    tTRACKENGINE* e = EngineOf(t);
    if (!e)
        return 0;
    const uint32_t s = e->dwStatus;
    e->dwStatus = 0;
    return s;
}

void TrackRender_MakeSpec(tENGINESTATE* s, tTRACK* t, const tSEGSLOT* slot, int64_t mediaOffset, int64_t ownId,
                          uint32_t destRate, tCONVSPEC* out)
{
    tCONVSPEC& spec = *out;
    memset(&spec, 0, sizeof(spec));
    spec.bPresent = 1;
    spec.nOwnerId = ownId;
    spec.pStream = slot->pStream;
    spec.nStreamId = slot->pStream ? slot->pStream->nStreamId : -1;
    // An offline render waits for every read anyway: in its own thread nothing is gained by handing
    // the reads to the system.
    spec.nReadKind = s && s->nMode == ENGINEMODE_RENDER ? READKIND_SYNC : READKIND_DIRECT;
    spec.tSourceOffset = mediaOffset;
    const double pitch = slot->dPitch != 0.0 ? pow(2.0, slot->dPitch / 12.0) : 1.0;
    const double rate = slot->dRate > 0 ? slot->dRate : 1.0;
    // Varispeed: the rate alone, pitch following it. Otherwise the pitch resamples and the stretch
    // makes the duration the rate's.
    double factor = (slot->dwFlags & SEGF_LOCKPITCH) ? rate : pitch;
    if (factor > kUnitLow && factor < kUnitHigh)
        factor = 1.0;
    spec.dSpeed = factor;
    const tMEDIASTREAM* st = slot->pStream;
    const tLOOPINFO* loop = st ? static_cast<const tLOOPINFO*>(st->audio.pLoopResult) : nullptr;
    const bool loopMode = !(slot->dwFlags & SEGF_LOCKPITCH) && (slot->dwFlags & SEGF_STRETCH) == kLoopMethod && loop &&
                          loop->nBeats > 0 && LoopInfo_GetType(loop) != LOOPTYPE_ONESHOT && st->audio.pFormat &&
                          st->audio.nSampleCount > 0;
    if (loopMode) {
        // A tempo-matched loop plays at its own tempo, times the rate: the loop stage's target.
        const double seconds = static_cast<double>(st->audio.nSampleCount) / st->audio.pFormat->nSamplesPerSec;
        spec.dStretch = loop->nBeats / (seconds / 60.0) * (rate != 1.0 ? rate : 1.0);
        spec.pLoopInfo = const_cast<tLOOPINFO*>(loop);
        spec.nStretchMode = slot->nStretchPreset;
    } else if (!(slot->dwFlags & SEGF_LOCKPITCH)) {
        const double stretch = fabs(pitch / rate);
        spec.dStretch = stretch > kUnitLow && stretch < kUnitHigh ? 0.0 : stretch;
        spec.nStretchMode = slot->nStretchPreset;
    }
    spec.bLooped = (slot->dwFlags & SEGF_LOOP) ? 1 : 0;
    spec.wfxDest.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    spec.wfxDest.nChannels = TRACKRENDER_CHANNELS;
    spec.wfxDest.nSamplesPerSec = destRate ? destRate : PlayRate(s);
    spec.wfxDest.wBitsPerSample = 32;
    spec.wfxDest.nBlockAlign = TRACKRENDER_FRAMEBYTES;
    spec.wfxDest.nAvgBytesPerSec = spec.wfxDest.nSamplesPerSec * TRACKRENDER_FRAMEBYTES;
    spec.dwOwnerBits = READOWNER_READAHEAD;
    spec.nResampleQuality = Project_GetResampleQuality(t->pProject);
    spec.nChannelMode = CHANMODE_UNCHANGED;
}

CConvChain* TrackRender_PrepareChain(tENGINESTATE* s, tTRACK* t, const tSEGSLOT* slot, int64_t mediaOffset,
                                     int64_t ownId, int64_t otherId)
{
    CConvChain** chains = reinterpret_cast<CConvChain**>(t->audioState.apConvChain);
    if (!chains[0] || !chains[1])
        return nullptr;
    tCONVSPEC spec;
    TrackRender_MakeSpec(s, t, slot, mediaOffset, ownId, 0, &spec);

    CConvChain* a = chains[0];
    CConvChain* b = chains[1];
    if (SameChain(a, ownId))
        return ConvSpec_Differs(&a->m_spec, &spec) ? Rebuild(a, spec, true) : a;
    if (SameChain(b, ownId))
        return ConvSpec_Differs(&b->m_spec, &spec) ? Rebuild(b, spec, true) : b;
    // The two sources of a crossfade keep apart: the other source's chain is left alone.
    if (SameChain(a, otherId))
        return Rebuild(b, spec, true);
    return Rebuild(a, spec, true);
}

void TrackRender_MixSlot(const tSEGMENT* seg, const tSEGSLOT* slot, const float* src, float* dst, int64_t inSegment,
                         int32_t count, uint32_t rate, float scale, int add)
{
    if (slot->nCurve == 0) {
        ConstantGain(dst, src, count, scale * slot->fEndLevel, add);
        return;
    }
    const int64_t s0 = Time_ToSampleCount(seg->nStart, rate);
    tRAMPSEG r = {};
    r.nCurve = slot->nCurve;
    r.dwUser = slot->dwSwitches;
    r.fStart = scale * slot->fStartLevel;
    r.fEnd = scale * slot->fEndLevel;
    r.nOffset = Time_ToSampleCount(seg->nStart + slot->nFadeOffset, rate) - s0 + inSegment;
    r.nLength = static_cast<int32_t>(
        std::min<int64_t>(Time_ToSampleCount(seg->nStart + slot->nFadeLength, rate) - s0, 0x7FFFFFFF));
    r.dScale = 1.0;
    MixRamp(r, src, dst, count, add);
}

int32_t TrackRender_SegmentAt(const tTRACK* t, int64_t frame, uint32_t rate)
{
    const int32_t segments = Track_GetSegmentCount(t);
    return segments > 0 ? SegmentAtFrame(t, frame, rate, segments) : -1;
}

int32_t TrackRender_RenderSources(tENGINESTATE* s, tTRACK* t, float* dst, const tSEGMENT* seg, int64_t timelinePos,
                                  int64_t inSegment, int64_t, int32_t count, uint32_t flags)
{
    const uint32_t rate = PlayRate(s);
    tTRACKENGINE* e = EngineOf(t);
    int mixed = 0;
    for (int i = 0; i < 2; ++i) {
        const tSEGSLOT* slot = i == 0 ? seg->pSlotA : seg->pSlotB;
        const tSEGSLOT* other = i == 0 ? seg->pSlotB : seg->pSlotA;
        tMEDIASTREAM* stream = slot->pStream;
        // Offline or missing media: the event is silent, the rest plays.
        if (!stream || !stream->audio.pInterface || (slot->dwFlags & SEGF_OFFLINE) || stream->audio.nSampleCount <= 0)
            continue;
        if (slot->dwFlags & SEGF_EVENT40000)
            continue;   // record-input sources: no input taps here
        const int64_t otherId = other->pStream ? static_cast<int64_t>(other->nEventId) : -1;
        CConvChain* chain = TrackRender_PrepareChain(s, t, slot, slot->nSourceStart, static_cast<int64_t>(slot->nEventId),
                                                     otherId);
        if (!chain) {
            if (e)
                e->dwStatus |= TRACKRENDER_READFAILED;
            continue;
        }
        void* data = nullptr;
        uint32_t conv = CONVF_WAIT | ((flags & RENDERF_BACKWARDS) ? static_cast<uint32_t>(CONVF_REVERSE) : 0u);
        const int64_t pos = timelinePos - Time_ToSampleCount(slot->nEventStart, rate);
        const float sign = (slot->dwFlags & SEGF_INVERTPHASE) ? -1.0f : 1.0f;
        // A first source at a constant gain goes straight into the buffer when its chain can.
        if (!mixed && slot->nCurve == 0 && !(slot->dwFlags & SEGF_MUTED) &&
            ConvChain_ProcessInto(chain, pos, count, conv, dst, sign * slot->fEndLevel) == NK_S_OK) {
            mixed = 1;
            continue;
        }
        if (NK_FAILED(ConvChain_Process(chain, stream, chain->m_spec.nReadKind, pos, count, conv, &data)) || !data) {
            if (e)
                e->dwStatus |= TRACKRENDER_READFAILED;
            continue;
        }
        if (slot->dwFlags & SEGF_MUTED)
            continue;   // read all the same, so that the chain keeps its place
        TrackRender_MixSlot(seg, slot, static_cast<const float*>(data), dst, inSegment, count, rate, sign, mixed);
        mixed = 1;
    }
    return mixed;
}

int32_t TrackRender_RenderSegments(tENGINESTATE* s, tTRACK* t, int64_t timelinePos, int64_t sourcePos, int32_t count,
                                   uint32_t flags, int* silent)
{
    *silent = 1;
    tTRACKENGINE* e = EngineOf(t);
    const int32_t segments = Track_GetSegmentCount(t);
    if (!e || !e->pBuffer || segments <= 0) {
        TrackRender_MarkRestart(t);
        return 0;
    }
    const uint32_t rate = PlayRate(s);
    int32_t n = SegmentAtFrame(t, timelinePos, rate, segments);
    if (n < 0) {
        TrackRender_MarkRestart(t);
        return 0;
    }
    IAudioRingBuffer* buf = e->pBuffer;
    int64_t p = timelinePos, src = sourcePos;
    int32_t left = count;
    for (; left > 0 && n < segments; ++n) {
        const tSEGMENT* seg = Track_GetSegment(t, n);
        if (seg->nStart >= SEGMENT_SENTINEL)
            break;
        const int64_t s0 = Time_ToSampleCount(seg->nStart, rate);
        if (s0 > p)
            break;
        const tSEGMENT* next = n + 1 < segments ? Track_GetSegment(t, n + 1) : nullptr;
        int64_t s1 = p + left;
        if (next && next->nStart < SEGMENT_SENTINEL) {
            const int64_t at = Time_ToSampleCount(next->nStart, rate);
            if (at - p < 0x7FFFFFFF)
                s1 = std::min(s1, at);
        }
        const int32_t piece = static_cast<int32_t>(s1 - p);
        if (piece <= 0)
            continue;
        if (seg->pSlotA->pStream || seg->pSlotB->pStream) {
            *silent = 0;
            e->nGapMarker = e->nTailMarker = -1;
        } else if (e->nGapMarker < 0) {
            e->nGapMarker = src;
        }
        for (int32_t done = 0; done < piece;) {
            void* at = nullptr;
            uint32_t frames = 0;
            if (NK_FAILED(buf->GetReadRegion(src + done - e->nLatency, &at, &frames)) || !at || frames == 0)
                break;
            const int32_t k = static_cast<int32_t>(std::min<uint32_t>(frames, static_cast<uint32_t>(piece - done)));
            float* dst = static_cast<float*>(at);
            const bool sources = (seg->pSlotA->pStream || seg->pSlotB->pStream) &&
                                 TrackRender_RenderSources(s, t, dst, seg, p + done, p + done - s0, src + done, k, flags);
            if (!sources) {
                // Well past the track's end nothing reads the buffer: no need to keep writing silence.
                const int64_t from = src + done;
                const bool beyond = e->nGapMarker >= 0 && e->nTailMarker >= 0 &&
                                 from > std::max(e->nTailMarker, buf->GetGrowMark()) + buf->GetCapacity();
                if (!beyond)
                    memset(dst, 0, static_cast<size_t>(k) * TRACKRENDER_FRAMEBYTES);
            }
            done += k;
        }
        p += piece;
        src += piece;
        left -= piece;
    }
    return 1;
}

namespace {
// The input tap's frames, per thread.
CThreadSlot<std::vector<float>> g_TapInput;
} // namespace

int32_t TrackRender_MixInputTap(tENGINESTATE*, tTRACK* t, int64_t sourcePos, int32_t count, uint32_t, int add,
                                int32_t first)
{
    tTRACKENGINE* e = EngineOf(t);
    if (!e || !e->pBuffer || count <= 0)
        return 0;
    std::vector<float>& input = g_TapInput.Get();
    if (input.size() < 2 * static_cast<size_t>(count))
        input.resize(2 * static_cast<size_t>(count));
    const int32_t n = RecordInput_ReadTapFrom(RecordInput_TrackPort(t), first, input.data(), count,
                                              t->block.audio.nRecordChannel);
    const int32_t wanted = add ? n : count;
    if (n < wanted)
        memset(input.data() + 2 * static_cast<size_t>(n), 0, 2 * sizeof(float) * static_cast<size_t>(wanted - n));
    const float gain = (t->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE) ? -1.0f : 1.0f;
    for (int32_t done = 0; done < wanted;) {
        void* at = nullptr;
        uint32_t frames = 0;
        if (NK_FAILED(e->pBuffer->GetReadRegion(sourcePos + done - e->nLatency, &at, &frames)) || !at || frames == 0)
            break;
        const int32_t k = static_cast<int32_t>(std::min<uint32_t>(frames, static_cast<uint32_t>(wanted - done)));
        AudioMix_ApplyGains(static_cast<float*>(at), input.data() + 2 * static_cast<size_t>(done), k, gain, gain, add);
        done += k;
    }
    return n;
}

namespace {

// The request of one output: the segments (and, for a track that hears its input, the live input)
// or, while only monitoring, the live input alone, through the effects into the track buffer.
// keep: what lies before the output's position stays (a worker filling blocks ahead of the outputs).
int32_t Fill(tENGINESTATE* s, tTRACK* t, int64_t blockPos, int64_t outputPos, int32_t count, int skip,
             uint32_t flags, bool monitorOnly, bool keep = false)
{
    tTRACKENGINE* e = EngineOf(t);
    if (!e || count <= 0)
        return 0;
    if (skip) {
        e->bRestart = 1;
        return 0;
    }
    if (!e->pBuffer) {
        IAudioRingBuffer* b = nullptr;
        if (NK_FAILED(RingBuffer_Create(TRACKRENDER_FRAMEBYTES, kFirstCapacity, &b)) || !b)
            return 0;
        b->SetGrowStep(kGrowStep);
        e->pBuffer = b;
        e->nWritePosition = -1;
    }
    // The monitoring clock and the play clock do not meet: going from one to the other starts over.
    if ((e->bMonitorRun != 0) != monitorOnly) {
        e->bMonitorRun = monitorOnly ? 1 : 0;
        e->bRestart = 1;
    }
    IAudioRingBuffer* buf = e->pBuffer;
    bool resetFx = false;
    // Re-anchor: the buffer starts over at the requesting output's position.
    if (e->bRestart || e->nWritePosition < 0) {
        if (e->nWritePosition < 0)
            e->nGapMarker = e->nTailMarker = -1;
        e->bRestart = 0;
        buf->Reset(outputPos);
        e->nWritePosition = outputPos;
        e->nLatency = 0;
        resetFx = true;
    } else if (!keep && outputPos > buf->GetStart()) {
        // Every output of a cycle asks at the same position: what lies before it is read by none.
        buf->DiscardTo(std::min(outputPos, e->nWritePosition));
    }
    const bool fx = TrackFx_IsActive(s, t);
    if (fx && e->bPrevBypass)
        resetFx = true;
    // Plug-ins kept running while bypassed go on from where they are when enabled again.
    const bool runsBypassed = !fx && TrackFx_RunsBypassed(s, t);
    e->bPrevBypass = fx || runsBypassed ? 0 : 1;
    // The effects' delay: the frames read ahead of the write position so that what the chain gives
    // back lines up with the other tracks. Bypassed, the track plays undelayed.
    const int64_t latency = fx ? TrackFx_GetChainLatency(t) : 0;
    // A graph's delay is what it holds, measured as it goes: it is not cut back to the chain's.
    if (resetFx || (e->nLatency > latency && !(fx && TrackFx_HasLatency(t))))
        e->nLatency = resetFx ? 0 : latency;
    if (e->nWritePosition + e->nLatency == 0)
        resetFx = resetFx || fx;   // a run from the project's start
    // A track that monitors its input hears it with its events; while it records, the input alone.
    // An offline render never hears the input.
    const bool live = !s || s->nMode != ENGINEMODE_RENDER;
    const bool monitors = live && RecordInput_TrackMonitors(t);
    const bool hears = live && RecordInput_TrackHearsInput(t);
    const bool segments = !monitorOnly && !(monitors && Recorder_IsRecording());
    if (monitorOnly && !hears)
        return 0;
    const tNKLOOPPOINT* loop = s && !monitorOnly ? &s->loop : nullptr;
    int64_t need = outputPos - e->nWritePosition + count;
    // What the graph already has ready goes first, before new frames are rendered.
    if (need > 0 && !resetFx && fx && TrackFx_HasLatency(t))
        need -= TrackFx_DrainLatency(t, static_cast<int32_t>(std::min<int64_t>(need, 0x7FFFFFFF)));
    int64_t src = e->nWritePosition + e->nLatency;
    int64_t tl = src - outputPos + blockPos;
    int32_t tapAt = 0;   // the live input's frames taken by this request
    while (need > 0 && e->nWritePosition < outputPos + count) {
        // While the chain fills its delay, the frames rendered come back as the delay itself.
        const int64_t priming = fx && e->nLatency < latency ? latency - e->nLatency : 0;
        const int64_t wanted = priming ? priming : need;
        if (src + wanted - e->nLatency > buf->GetEnd()) {
            const int64_t grow = src + wanted - e->nLatency - buf->GetEnd();
            if (grow > 0x7FFFFFFF || NK_FAILED(buf->SkipWrite(static_cast<uint32_t>(grow)))) {
                e->bRestart = 1;
                return 0;
            }
        }
        int64_t rendered = 0;
        bool silent = true;
        while (rendered < wanted) {
            const int64_t at = NKMixer_AdjustforLoop(loop, tl + rendered);
            int32_t piece = static_cast<int32_t>(std::min<int64_t>(wanted - rendered, 0x7FFFFFFF));
            piece = NKMixer_BoundbyLoop(loop, at, piece);
            if (piece <= 0)
                piece = static_cast<int32_t>(wanted - rendered);
            int quiet = 1;
            bool wrote = false;
            if (segments) {
                const int32_t restart = e->bRestart;
                wrote = TrackRender_RenderSegments(s, t, at, src + rendered, piece, flags, &quiet) != 0;
                // Before the first event or without any, the live input keeps the buffer going.
                if (!wrote && hears)
                    e->bRestart = restart;
            }
            if (hears) {
                TrackRender_MixInputTap(s, t, src + rendered, piece, flags, wrote ? 1 : 0, tapAt);
                tapAt += piece;
                e->nGapMarker = e->nTailMarker = -1;
                quiet = 0;
                wrote = true;
            }
            if (!wrote)
                break;
            silent = silent && quiet;
            rendered += piece;
        }
        if (rendered == 0)
            return 0;
        int64_t given = rendered;
        if (!fx) {
            // Bypassed, the track's output ends where its sources end.
            if (e->nGapMarker >= 0 && e->nTailMarker < 0 && silent)
                e->nTailMarker = e->nGapMarker;
            // Bypassed plug-ins kept running see the frames but leave them as they are.
            if (runsBypassed) {
                (void)TrackFx_ProcessRange(s, t, NKMixer_AdjustforLoop(loop, tl), src, static_cast<int32_t>(rendered),
                                           resetFx, 0);
                resetFx = false;
            }
        } else {
            const int64_t at = NKMixer_AdjustforLoop(loop, tl);
            int32_t back = 0;
            const int32_t ended = TrackFx_ProcessRange(s, t, at, src - e->nLatency, static_cast<int32_t>(rendered),
                                                       resetFx, silent, &back);
            resetFx = false;
            // A chain primes its known delay; a graph tells how many frames it gave back.
            const int64_t filled = std::max(std::min(rendered, priming), rendered - back);
            given = rendered - filled;
            e->nLatency += filled;
            if (!ended)
                e->nTailMarker = -1;
            else if (e->nGapMarker >= 0 && e->nTailMarker < 0 && e->nWritePosition + given > e->nGapMarker)
                e->nTailMarker = e->nWritePosition + given;
        }
        e->nWritePosition += given;
        need -= given;
        src += rendered;
        tl += rendered;
        if (rendered < wanted)
            break;   // the walk stopped early: the rest waits for the next request
    }
    if (e->nTailMarker >= 0 && e->nGapMarker >= 0 && outputPos >= e->nTailMarker)
        return 0;
    return 1;
}

} // namespace

int32_t TrackRender_FillToOutput(tENGINESTATE* s, tTRACK* t, int64_t blockPos, int64_t outputPos, int32_t count,
                                 int skip, uint32_t flags)
{
    return Fill(s, t, blockPos, outputPos, count, skip, flags, false);
}

int32_t TrackRender_FillAhead(tENGINESTATE* s, tTRACK* t, int64_t blockPos, int64_t outputPos, int32_t count,
                              int32_t blocks, uint32_t flags, int keep)
{
    int32_t heard = 0;
    for (int32_t k = 0; k < blocks; ++k) {
        const int64_t at = static_cast<int64_t>(k) * count;
        heard |= Fill(s, t, blockPos + at, outputPos + at, count, 0, flags, false, keep || k > 0);
        // Room for the whole batch at once: growing by doubling on the way copies the buffer
        // over and over and ends with twice the storage.
        tTRACKENGINE* e = EngineOf(t);
        if (k == 0 && blocks > 1 && e && e->pBuffer && e->nWritePosition >= 0) {
            const int64_t end = outputPos + static_cast<int64_t>(blocks) * count;
            const int64_t more = end - e->pBuffer->GetEnd();
            if (more > 0 && more <= 0x7FFFFFFF)
                (void)e->pBuffer->Reserve(static_cast<uint32_t>(more));
        }
    }
    return heard;
}

int32_t TrackRender_FillMonitor(tENGINESTATE* s, tTRACK* t, int64_t blockPos, int64_t outputPos, int32_t count,
                                int skip, uint32_t flags)
{
    return Fill(s, t, blockPos, outputPos, count, skip, flags | RENDERF_MONITOR, true);
}
