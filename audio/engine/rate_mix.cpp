// The source-rate submix: each group's sources read at their own rate, each through its track's
// matrix and its share of the group's fades, summed, and the sum resampled by one chain; the
// group's fades applied to what comes back, as each track's renderer applies them to its own.
#include "audio/engine/rate_mix.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "audio/engine/engine_host.h"
#include "audio/engine/track_fx.h"
#include "audio/engine/track_mix.h"
#include "audio/engine/track_render.h"
#include "audio/io/conv_chain.h"
#include "audio/mix/audio_mix.h"
#include "audio/mix/track_render_guard.h"
#include "framework/helpers.h"
#include "include/thread_slot.h"
#include "media.h"
#include "model/project.h"
#include "model/segments.h"
#include "track.h"

namespace {

// Levels that differ by less than this share of the larger are the same fade.
constexpr double kLevelTolerance = 1e-6;

struct tMEMBER {
    tTRACK* pTrack;
    CConvChain* pChain;   // the source at its own rate, stereo float
    tPANMATRIX matrix;    // the track's, times its share of the group's levels
};

// A group's sum at the media's rate, as the resampler's input.
class CSumStage final : public CConvStage {
public:
    explicit CSumStage(std::vector<tMEMBER>* members) : m_members(members) {}
    uint32_t ScratchBytes(int64_t position, int32_t frames) override
    {
        uint32_t most = 0;
        for (const tMEMBER& m : *m_members)
            if (m.pChain && m.pChain->m_pHead)
                most = std::max(most, m.pChain->m_pHead->ScratchBytes(position, frames));
        return most;
    }
    NKRESULT Process(int64_t position, int32_t frames, uint32_t flags, int32_t* outFrames, tCONVBUF* out) override
    {
        const size_t floats = 2 * static_cast<size_t>(std::max(frames, 1)) + 4;
        if (m_sum.size() < floats)
            m_sum.resize(floats);
        float* sum = m_sum.data();
        while (reinterpret_cast<uintptr_t>(sum) & 15)
            ++sum;   // the kernels' fast path
        int added = 0;
        for (tMEMBER& m : *m_members) {
            void* data = nullptr;
            if (NK_FAILED(ConvChain_Process(m.pChain, m.pChain->m_spec.pStream, m.pChain->m_spec.nReadKind, position,
                                            frames, flags & ~CONVF_REVERSE, &data)) ||
                !data) {
                // As a track's renderer does: the source is heard as silence and the track says so.
                if (tTRACKENGINE* e = static_cast<tTRACKENGINE*>(m.pTrack->audioState.pEngineBlock))
                    e->dwStatus |= TRACKRENDER_READFAILED;
                continue;
            }
            AudioMix_ApplyPanMatrix(sum, static_cast<const float*>(data), frames, &m.matrix, added);
            added = 1;
        }
        if (!added)
            memset(sum, 0, 2 * sizeof(float) * static_cast<size_t>(frames));
        m_buf.pData = sum;
        m_buf.nScratch = -1;
        m_buf.bBorrowed = 1;
        *out = m_buf;
        *outFrames = frames;
        return NK_S_OK;
    }

private:
    std::vector<tMEMBER>* m_members;
    std::vector<float> m_sum;
};

struct tRATEGROUP {
    uint32_t nRate = 0;          // the media's
    std::vector<tMEMBER> members;   // the first one's segments and levels are the group's
    CConvChain* pChain = nullptr;   // the sum, resampled to the render's rate
};

struct tRATEMIX {
    uint32_t nRun = 0;
    bool bPrepared = false;
    std::vector<tRATEGROUP*> groups;
    std::vector<const tTRACK*> held;   // sorted
};

CThreadSlot<tRATEMIX> g_RateMix;
bool g_Enabled = true;
std::atomic<int32_t> g_LastGrouped{0}, g_LastGroups{0};

void FreeChain(CConvChain*& c)
{
    if (c)
        ConvChain_Destroy(c, 1);
    c = nullptr;
}

void FreeGroups(tRATEMIX& r)
{
    for (tRATEGROUP* g : r.groups) {
        FreeChain(g->pChain);   // its sum stage first: it reads the members' chains
        for (tMEMBER& m : g->members)
            FreeChain(m.pChain);
        delete g;
    }
    r.groups.clear();
    r.held.clear();
}

// The slot of the segment that has a source, or null in a gap; bad: the segment has two, or one the
// per-track path plays otherwise.
const tSEGSLOT* SourceSlot(const tSEGMENT* seg, bool* bad)
{
    const bool a = seg->pSlotA && seg->pSlotA->pStream;
    const bool b = seg->pSlotB && seg->pSlotB->pStream;
    if (a && b) {
        *bad = true;
        return nullptr;
    }
    const tSEGSLOT* slot = a ? seg->pSlotA : b ? seg->pSlotB : nullptr;
    if (slot) {
        const tMEDIASTREAM* st = slot->pStream;
        if (!st->audio.pInterface || !st->audio.pFormat || st->audio.nSampleCount <= 0 ||
            (slot->dwFlags & (SEGF_OFFLINE | SEGF_EVENT40000 | SEGF_MUTED)))
            *bad = true;
    }
    return slot;
}

float SignedLevel(const tSEGSLOT* slot, bool start)
{
    const float sign = (slot->dwFlags & SEGF_INVERTPHASE) ? -1.0f : 1.0f;
    return sign * (start ? slot->fStartLevel : slot->fEndLevel);
}

// A track the groups can take: one event played at speed 1 from media at another rate than the
// render's, through no effect, at a constant matrix into the stereo master; its media's rate.
uint32_t CandidateRate(tENGINESTATE* s, tTRACK* t, const tMIXBLOCK* b, uint32_t rate, tPANMATRIX* matrix)
{
    tTRACKENGINE* e = static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock);
    if (!e || t->nType != TRACKTYPE_AUDIO || TrackFx_IsActive(s, t) || TrackFx_RunsBypassed(s, t) ||
        t->audioState.nLevelUsers.load(std::memory_order_relaxed) > 0 ||
        !TrackMix_ConstantMasterMatrix(t, b->nMixerType, b->dwSpeakerMask, matrix))
        return 0;
    const int32_t n = Track_GetSegmentCount(t);
    uint32_t media = 0;
    bool any = false;
    uint64_t event = 0;
    for (int32_t i = 0; i < n; ++i) {
        const tSEGMENT* seg = Track_GetSegment(t, i);
        if (!seg || seg->nStart >= SEGMENT_SENTINEL)
            break;
        bool bad = false;
        const tSEGSLOT* slot = SourceSlot(seg, &bad);
        if (bad)
            return 0;
        if (!slot)
            continue;
        // One event: one chain from its first frame to its last, as the track's own.
        if (any && slot->nEventId != event)
            return 0;
        tCONVSPEC spec;
        TrackRender_MakeSpec(s, t, slot, slot->nSourceStart, static_cast<int64_t>(slot->nEventId), 0, &spec);
        const uint32_t r = slot->pStream->audio.pFormat->nSamplesPerSec;
        if (spec.dSpeed != 1.0 || spec.dStretch != 0.0 || spec.pLoopInfo || r == rate || (media && r != media))
            return 0;
        media = r;
        any = true;
        event = slot->nEventId;
    }
    return any ? media : 0;
}

bool Near(double a, double b)
{
    return fabs(a - b) <= kLevelTolerance * std::max(fabs(a), fabs(b));
}

// The candidate's share of the leader's levels when both have the same segments and fades, each
// level the leader's times the share; 0 otherwise.
float ShareOf(const tTRACK* leader, const tTRACK* t)
{
    const int32_t n = Track_GetSegmentCount(leader);
    if (n != Track_GetSegmentCount(t))
        return 0.0f;
    double share = 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < n; ++i) {
            const tSEGMENT* a = Track_GetSegment(leader, i);
            const tSEGMENT* c = Track_GetSegment(t, i);
            if (a->nStart != c->nStart)
                return 0.0f;
            if (a->nStart >= SEGMENT_SENTINEL)
                break;
            bool bad = false;
            const tSEGSLOT* x = SourceSlot(a, &bad);
            const tSEGSLOT* y = SourceSlot(c, &bad);
            if (!x || !y) {
                if (x || y)
                    return 0.0f;
                continue;
            }
            if (x->nEventStart != y->nEventStart || x->nCurve != y->nCurve || x->nFadeOffset != y->nFadeOffset ||
                x->nFadeLength != y->nFadeLength)
                return 0.0f;
            const int levels = x->nCurve == 0 ? 1 : 2;   // a body plays at its end level only
            for (int k = 0; k < levels; ++k) {
                const double lx = SignedLevel(x, k == 1), ly = SignedLevel(y, k == 1);
                if (pass == 0) {
                    if (share == 0.0 && lx != 0.0)
                        share = ly / lx;
                } else if (!Near(ly, share * lx)) {
                    return 0.0f;
                }
            }
        }
        if (share == 0.0)
            return 0.0f;
    }
    return static_cast<float>(share);
}

bool Build(tRATEGROUP* g, tENGINESTATE* s)
{
    for (tMEMBER& m : g->members) {
        // The source as its track reads it, at the media's own rate.
        const tSEGSLOT* slot = nullptr;
        for (int32_t i = 0; !slot && i < Track_GetSegmentCount(m.pTrack); ++i) {
            bool bad = false;
            slot = SourceSlot(Track_GetSegment(m.pTrack, i), &bad);
        }
        CConvChain* c = slot ? new (std::nothrow) CConvChain() : nullptr;
        if (!c)
            return false;
        ConvChainHolder_Init(c);
        m.pChain = c;
        tCONVSPEC spec;
        TrackRender_MakeSpec(s, m.pTrack, slot, slot->nSourceStart, static_cast<int64_t>(slot->nEventId), g->nRate,
                             &spec);
        if (NK_FAILED(ConvChain_Build(c, &spec)))
            return false;
    }
    CConvChain* c = new (std::nothrow) CConvChain();
    CSumStage* sum = c ? new (std::nothrow) CSumStage(&g->members) : nullptr;
    if (!sum) {
        delete c;
        return false;
    }
    ConvChainHolder_Init(c);
    g->pChain = c;
    const WAVEFORMATEX f = AudioFormat_Make(WAVE_FORMAT_IEEE_FLOAT, TRACKRENDER_CHANNELS, g->nRate, 32);
    return NK_SUCCEEDED(ConvChain_BuildResampler(c, sum, f, s->wfxPlay.nSamplesPerSec,
                                                 Project_GetResampleQuality(g->members[0].pTrack->pProject)));
}

} // namespace

int32_t RateMix_SetEnabled(int32_t on)
{
    const bool was = g_Enabled;
    g_Enabled = on != 0;
    return was ? 1 : 0;
}

void RateMix_Release()
{
    tRATEMIX& r = g_RateMix.Get();
    FreeGroups(r);
    r.bPrepared = false;
}

void RateMix_Prepare(tENGINESTATE* s, const tMIXBLOCK* b, uint32_t run)
{
    tRATEMIX& r = g_RateMix.Get();
    if (r.bPrepared && r.nRun == run)
        return;
    FreeGroups(r);
    r.bPrepared = true;
    r.nRun = run;
    g_LastGrouped.store(0);
    g_LastGroups.store(0);
    tPROJECT* p = s ? s->pProject : nullptr;
    const uint32_t rate = s ? s->wfxPlay.nSamplesPerSec : 0;
    // A loop moves the timeline under the blocks; the groups walk it straight.
    if (!g_Enabled || !p || !p->pTracks || !rate || s->nMode != ENGINEMODE_RENDER || (s->loop.bLoop && !s->loop.bLoop2) ||
        b->nMixerType == NKMIXER_51 || b->wfx.nChannels != 2 || b->dRate != 1.0 || (b->dwFlags & 0x8000000u))
        return;
    std::vector<tRATEGROUP*> found;
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = Track_GetForRender(p->pTracks, i);
        if (!t)
            continue;
        CTrackRenderUse use(t);
        tPANMATRIX m;
        const uint32_t media = use.Held() ? 0 : CandidateRate(s, t, b, rate, &m);
        if (!media)
            continue;
        tRATEGROUP* into = nullptr;
        float share = 1.0f;
        for (tRATEGROUP* g : found)
            if (g->nRate == media && (share = ShareOf(g->members[0].pTrack, t)) != 0.0f) {
                into = g;
                break;
            }
        if (!into) {
            into = new (std::nothrow) tRATEGROUP();
            if (!into)
                break;
            into->nRate = media;
            found.push_back(into);
            share = 1.0f;
        }
        m.fLL *= share;
        m.fRR *= share;
        m.fLR *= share;
        m.fRL *= share;
        into->members.push_back({t, nullptr, m});
    }
    // A group of one saves nothing: its track keeps its own path.
    for (tRATEGROUP* g : found) {
        if (g->members.size() >= 2 && Build(g, s)) {
            r.groups.push_back(g);
            for (const tMEMBER& m : g->members)
                r.held.push_back(m.pTrack);
            continue;
        }
        FreeChain(g->pChain);
        for (tMEMBER& m : g->members)
            FreeChain(m.pChain);
        delete g;
    }
    std::sort(r.held.begin(), r.held.end());
    g_LastGrouped.store(static_cast<int32_t>(r.held.size()));
    g_LastGroups.store(static_cast<int32_t>(r.groups.size()));
}

bool RateMix_Holds(const tTRACK* t)
{
    const tRATEMIX& r = g_RateMix.Get();
    return !r.held.empty() && std::binary_search(r.held.begin(), r.held.end(), t);
}

int RateMix_MixInto(tENGINESTATE* s, const tMIXBLOCK* b, float* dst, int32_t count, int wrote)
{
    tRATEMIX& r = g_RateMix.Get();
    if (r.groups.empty() || !s || count <= 0)
        return wrote;
    const uint32_t rate = s->wfxPlay.nSamplesPerSec;
    const int64_t first = b->nPosition;
    for (tRATEGROUP* g : r.groups) {
        const tTRACK* leader = g->members[0].pTrack;
        const int32_t segments = Track_GetSegmentCount(leader);
        int32_t n = TrackRender_SegmentAt(leader, first, rate);
        if (n < 0)
            continue;
        int64_t p = first;
        for (; p < first + count && n < segments; ++n) {
            const tSEGMENT* seg = Track_GetSegment(leader, n);
            if (seg->nStart >= SEGMENT_SENTINEL)
                break;
            const int64_t s0 = Time_ToSampleCount(seg->nStart, rate);
            if (s0 > p)
                break;
            int64_t s1 = first + count;
            const tSEGMENT* next = n + 1 < segments ? Track_GetSegment(leader, n + 1) : nullptr;
            if (next && next->nStart < SEGMENT_SENTINEL)
                s1 = std::min(s1, Time_ToSampleCount(next->nStart, rate));
            if (s1 <= p)
                continue;
            const int32_t piece = static_cast<int32_t>(s1 - p);
            bool bad = false;
            const tSEGSLOT* slot = SourceSlot(seg, &bad);
            void* data = nullptr;
            if (slot && NK_SUCCEEDED(ConvChain_Process(g->pChain, nullptr, 0, p - Time_ToSampleCount(slot->nEventStart, rate),
                                                       piece, CONVF_WAIT, &data)) &&
                data) {
                if (!wrote) {
                    memset(dst, 0, 2 * sizeof(float) * static_cast<size_t>(count));
                    wrote = 1;
                }
                TrackRender_MixSlot(seg, slot, static_cast<const float*>(data), dst + 2 * static_cast<size_t>(p - first),
                                    p - s0, piece, rate, (slot->dwFlags & SEGF_INVERTPHASE) ? -1.0f : 1.0f, 1);
            }
            p = s1;
        }
    }
    return wrote;
}

int32_t RateMix_CountGrouped()
{
    return g_LastGrouped.load();
}

int32_t RateMix_CountGroups()
{
    return g_LastGroups.load();
}
