// The tracks' contribution to one engine output: every audible audio track routed to the output
// renders the events of its segment list through its conversion chains into the block.
#include "audio/engine/engine_host.h"

#include <string.h>

#include "audio/io/audio_reader.h"
#include "audio/io/conv_chain.h"
#include "audio/mix/audio_mix.h"
#include "audio/mix/track_render_guard.h"
#include "event.h"
#include "framework/helpers.h"
#include "media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/segments.h"
#include "project.h"
#include "track.h"

namespace {

// The track's chain for the event: the one that already plays it, else the other one.
CConvChain* ChainFor(tTRACK* t, uint64_t eventId, int32_t* lastUsed)
{
    CConvChain** c = reinterpret_cast<CConvChain**>(t->audioState.apConvChain);
    for (int i = 0; i < 2; ++i)
        if (c[i] && c[i]->m_bBuilt && static_cast<uint64_t>(c[i]->m_spec.nOwnerId) == eventId) {
            *lastUsed = i;
            return c[i];
        }
    int pick = *lastUsed == 0 ? 1 : 0;
    if (!c[pick])
        pick = 1 - pick;
    *lastUsed = pick;
    return c[pick];
}

void AddScaled(float* dst, const float* src, int32_t frames, int32_t channels, float gain)
{
    if (channels == 2) {
        AudioMix_ApplyGains(dst, src, frames, gain, gain, 1);
        return;
    }
    for (int32_t i = 0; i < frames * channels; ++i)
        dst[i] += src[i] * gain;
}

bool AnySolo(tPROJECT* p)
{
    for (int32_t i = 0; p->pTracks && i < p->pTracks->nCount; ++i) {
        tTRACK* t = Track_GetForRender(p->pTracks, i);
        if (t && t->nType == TRACKTYPE_AUDIO && (t->dwFlags & TRKF_SOLO))
            return true;
    }
    return false;
}

// Renders the track's segments over [pos, pos + count) into dst; true when anything was written.
bool RenderTrack(tTRACK* t, tPROJECT* p, const tMIXBLOCK* b, float* dst, int64_t pos, int32_t count)
{
    const uint32_t rate = b->wfx.nSamplesPerSec;
    const int32_t ch = b->wfx.nChannels;
    const int32_t segments = Track_GetSegmentCount(t);
    if (segments <= 0 || !t->audioState.apConvChain[0])
        return false;
    const int64_t time = static_cast<int64_t>(static_cast<double>(pos) * 1e7 / rate);
    int32_t n = Track_FindSegmentAt(t, time);
    n = n > 0 ? n - 1 : 0;
    tTRACKENGINE* engine = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock);
    int32_t lastUsed = 0;
    bool wrote = false;
    for (; n < segments - 1; ++n) {
        const tSEGMENT* seg = Track_GetSegment(t, n);
        const tSEGMENT* next = Track_GetSegment(t, n + 1);
        const int64_t s0 = Time_ToSampleCount(seg->nStart, rate);
        if (s0 >= pos + count)
            break;
        const int64_t s1 = next->nStart >= SEGMENT_SENTINEL ? pos + count : Time_ToSampleCount(next->nStart, rate);
        const int64_t f0 = s0 > pos ? s0 : pos, f1 = s1 < pos + count ? s1 : pos + count;
        tEVENT* e = seg->pA;
        if (f1 <= f0 || !e || !seg->a.pStream || (seg->a.dwFlags & (SEGF_MUTED | SEGF_OFFLINE)) ||
            (e->dwFlags & EVF_MUTE))
            continue;
        CConvChain* chain = ChainFor(t, e->nId, &lastUsed);
        if (!chain)
            continue;
        tCONVSPEC spec;
        memset(&spec, 0, sizeof(spec));
        spec.bPresent = 1;
        spec.nOwnerId = static_cast<int64_t>(e->nId);
        spec.pStream = seg->a.pStream;
        spec.nStreamId = seg->a.pStream->nStreamId;
        spec.nReadKind = READKIND_DIRECT;
        spec.tSourceOffset = seg->a.nSourceStart;
        spec.dSpeed = seg->a.dRate > 0 ? seg->a.dRate : 1.0;
        spec.bLooped = (seg->a.dwFlags & SEGF_LOOP) ? 1 : 0;
        memcpy(&spec.wfxDest, &b->wfx, 18);
        spec.wfxDest.cbSize = 0;
        spec.dwOwnerBits = READOWNER_READAHEAD;
        spec.nResampleQuality = Project_GetResampleQuality(p);
        spec.nChannelMode = CHANMODE_UNCHANGED;
        if (ConvSpec_Differs(&chain->m_spec, &spec) && NK_FAILED(ConvChain_Build(chain, &spec)))
            continue;
        const int64_t eventStart = Time_ToSampleCount(seg->a.nEventStart, rate);
        void* data = nullptr;
        if (NK_FAILED(ConvChain_Process(chain, seg->a.pStream, READKIND_DIRECT, f0 - eventStart,
                                        static_cast<int32_t>(f1 - f0), CONVF_WAIT, &data)) ||
            !data)
            continue;
        float gain = t->block.audio.fVolume * e->fades.fGain;
        if (e->dwFlags & EVF_NORMALIZE)
            gain *= e->fades.fNormalizeGain;
        AddScaled(dst + static_cast<size_t>(f0 - pos) * ch, static_cast<const float*>(data),
                  static_cast<int32_t>(f1 - f0), ch, gain);
        wrote = true;
    }
    if (engine)
        engine->nWritePosition = pos + count;
    return wrote;
}

} // namespace

int32_t TrackMix_RenderOutputBlock(tENGINESTATE* s, tMIXBLOCK* b, int32_t code, int32_t index, float* dst,
                                   int32_t count)
{
    tPROJECT* p = s->pProject ? s->pProject : g_CurrentProject;
    bool wrote = false;
    if (code == HOSTMSG_TRACKBLOCK && p && p->pTracks && dst && count > 0 && b->wfx.nSamplesPerSec) {
        const bool solo = AnySolo(p);
        for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
            tTRACK* t = Track_GetForRender(p->pTracks, i);
            if (!t || t->nType != TRACKTYPE_AUDIO || t->block.audio.nOutputBus != index)
                continue;
            if ((t->dwFlags & (TRKF_MUTE | TRKF_EFFECTIVEMUTE)) || (solo && !(t->dwFlags & TRKF_SOLO)))
                continue;
            CTrackRenderGuard guard(t);
            wrote = RenderTrack(t, p, b, dst, b->nPosition, count) || wrote;
        }
    }
    OutputPos_Advance(s, code, b->nMixerType, b->dwSpeakerMask, index, count);
    return wrote ? count : NKHOST_SILENT;
}
