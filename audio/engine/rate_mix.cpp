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
#include "audio/engine/render_workers.h"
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

// A group's resampled frames made ahead on threads of their own (lanes), in order from the chain's
// start: the render's thread takes them as it goes, while the workers fill the other tracks, and
// starts the lanes over wherever it asks elsewhere. Each lane has a chain of its own
// and takes the next chunk; chunks start a whole number of phase periods from where the lanes
// started, so that a lane's fresh start there gives the frames one chain running on would.
class CGroupAhead {
public:
    // chains: one per lane (the ahead owns none of them); chunk: frames a lane makes at a time.
    // The lanes set out from the chain's start, where the mix asks first unless the render starts
    // inside the source.
    bool Start(const std::vector<CConvChain*>& chains, int32_t chunk, int64_t end)
    {
        m_chunk = chunk;
        const int64_t places = std::max<int64_t>(kRingChunks, 2 * static_cast<int64_t>(chains.size()) + 2);
        m_capacity = static_cast<int64_t>(chunk) * places;
        m_end = end;
        m_ring.assign(2 * static_cast<size_t>(m_capacity), 0.0f);
        m_done.assign(static_cast<size_t>(m_capacity / chunk), -1);
        InitializeCriticalSection(&m_cs);
        InitializeConditionVariable(&m_cv);
        for (CConvChain* c : chains)
            m_lanes.push_back({this, c});
        for (tLANE& l : m_lanes) {
            HANDLE h = CreateThread(nullptr, 0, Main, &l, 0, nullptr);
            if (!h)
                break;
            m_threads.push_back(h);
        }
        if (m_threads.empty()) {
            DeleteCriticalSection(&m_cs);
            return false;
        }
        return true;
    }
    void Stop()
    {
        if (m_threads.empty())
            return;
        EnterCriticalSection(&m_cs);
        m_stop = true;
        WakeAllConditionVariable(&m_cv);
        LeaveCriticalSection(&m_cs);
        WaitForMultipleObjects(static_cast<DWORD>(m_threads.size()), m_threads.data(), TRUE, INFINITE);
        for (HANDLE h : m_threads)
            CloseHandle(h);
        m_threads.clear();
        DeleteCriticalSection(&m_cs);
    }
    // count frames from the chain's position into out (stereo).
    void Take(int64_t position, int32_t count, float* out)
    {
        for (int32_t done = 0; done < count;) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - done, m_capacity / 2));
            TakePiece(position + done, n, out + 2 * static_cast<size_t>(done));
            done += n;
        }
    }

private:
    // The render's thread takes frames in bursts (between the workers' batches): a ring of some
    // seconds lets the lanes run on through them.
    static constexpr int64_t kRingChunks = 48;

    struct tLANE {
        CGroupAhead* pAhead;
        CConvChain* pChain;
    };

    static DWORD WINAPI Main(void* lane)
    {
        tLANE* l = static_cast<tLANE*>(lane);
        l->pAhead->Run(l->pChain);
        ConvScratch_ReleaseThread();
        return 0;
    }
    // Ring places follow the chunks: chunk k of this start fills place k modulo the places.
    size_t Index(int64_t position) const
    {
        return static_cast<size_t>((((position - m_origin) % m_capacity) + m_capacity) % m_capacity);
    }
    size_t Place(int64_t position) const { return Index(position) / static_cast<size_t>(m_chunk); }
    // n stereo frames between the ring at the position and flat, in at most two pieces.
    void CopyRing(int64_t position, int64_t n, const float* from, float* to)
    {
        for (int64_t done = 0; done < n;) {
            const size_t at = Index(position + done);
            const int64_t piece = std::min<int64_t>(n - done, m_capacity - static_cast<int64_t>(at));
            const size_t bytes = 2 * sizeof(float) * static_cast<size_t>(piece);
            if (from)
                memcpy(m_ring.data() + 2 * at, from + 2 * done, bytes);
            else if (to)
                memcpy(to + 2 * done, m_ring.data() + 2 * at, bytes);
            else
                memset(m_ring.data() + 2 * at, 0, bytes);
            done += piece;
        }
    }
    // Room for the next chunk: the one a ring's turn before it has been taken.
    bool Room() const { return m_claim + m_chunk - m_read <= m_capacity; }
    void Run(CConvChain* chain)
    {
        EnterCriticalSection(&m_cs);
        for (;;) {
            // A whole chunk at a time (less only at the end): the render's every block does not
            // wake a lane for a block's worth.
            while (!m_stop && !(m_claim < m_end && Room()))
                SleepConditionVariableCS(&m_cv, &m_cs, INFINITE);
            if (m_stop)
                break;
            const int64_t at = m_claim;
            const int64_t n = std::min<int64_t>(m_chunk, m_end - at);
            m_claim = at + n;
            ++m_busy;
            LeaveCriticalSection(&m_cs);
            void* data = nullptr;
            const bool ok =
                NK_SUCCEEDED(ConvChain_Process(chain, nullptr, 0, at, static_cast<int32_t>(n), CONVF_WAIT, &data)) &&
                data;
            CopyRing(at, n, ok ? static_cast<const float*>(data) : nullptr, nullptr);
            EnterCriticalSection(&m_cs);
            --m_busy;
            m_done[Place(at)] = at;
            // Ready up to the first chunk not yet made.
            const int64_t was = m_write;
            while (m_write < m_end && m_done[Place(m_write)] == m_write)
                m_write = std::min<int64_t>(m_write + m_chunk, m_end);
            if ((m_reading && m_write != was) || (m_restarting && !m_busy))
                WakeAllConditionVariable(&m_cv);
        }
        LeaveCriticalSection(&m_cs);
    }
    void TakePiece(int64_t position, int32_t count, float* out)
    {
        EnterCriticalSection(&m_cs);
        m_reading = true;
        // Anywhere else than where the lanes set out, the first ask starts them over there, as
        // one chain started there would run.
        if (!m_asked ? position != m_origin : (position < m_read || position > m_write)) {
            m_restarting = true;
            while (m_busy)
                SleepConditionVariableCS(&m_cv, &m_cs, INFINITE);
            m_restarting = false;
            m_origin = m_read = m_write = m_claim = position;
            std::fill(m_done.begin(), m_done.end(), -1);
            WakeAllConditionVariable(&m_cv);
        }
        m_asked = true;
        m_read = position;
        WakeRoom();
        while (m_write < position + count && m_write < m_end && !m_stop)
            SleepConditionVariableCS(&m_cv, &m_cs, INFINITE);
        m_reading = false;
        const int64_t ready = std::max<int64_t>(0, std::min<int64_t>(m_write - position, count));
        CopyRing(position, ready, nullptr, out);
        if (ready < count)
            memset(out + 2 * ready, 0, 2 * sizeof(float) * static_cast<size_t>(count - ready));
        m_read = position + ready;
        WakeRoom();
        LeaveCriticalSection(&m_cs);
    }
    // The lanes woken only once there is a chunk's room for the next one.
    void WakeRoom()
    {
        if (m_busy < static_cast<int32_t>(m_threads.size()) && m_claim < m_end && Room())
            WakeAllConditionVariable(&m_cv);
    }

    std::vector<tLANE> m_lanes;
    std::vector<HANDLE> m_threads;
    int32_t m_chunk = 0;
    int64_t m_capacity = 0;   // frames, whole chunks
    int64_t m_end = 0;
    std::vector<float> m_ring;
    std::vector<int64_t> m_done;   // per place: the chunk made there (-1: none)
    CRITICAL_SECTION m_cs;
    CONDITION_VARIABLE m_cv;
    int64_t m_origin = 0;                         // where the lanes started
    int64_t m_read = 0, m_write = 0, m_claim = 0;   // the chain positions taken, ready, handed out
    int32_t m_busy = 0;                           // lanes making a chunk
    bool m_asked = false, m_stop = false, m_reading = false, m_restarting = false;
};

// Another lane's sum: its own chains over the same sources.
struct tLANESUM {
    std::vector<tMEMBER> members;
    CConvChain* pChain = nullptr;
};

struct tRATEGROUP {
    uint32_t nRate = 0;          // the media's
    const tTRACK* pLeader = nullptr;   // whose segments and levels are the group's
    std::vector<tMEMBER> members;
    CConvChain* pChain = nullptr;   // the sum, resampled to the render's rate
    std::vector<tLANESUM*> lanes;   // the ahead's lanes past the first (which takes pChain)
    CGroupAhead* pAhead = nullptr;  // null: resampled as the mix asks
};

// Output frames a lane makes at a time (rounded down to whole phase periods; a single lane runs
// on in larger steps), and the most lanes a group runs.
constexpr int32_t kLaneChunk = 8000;
constexpr int32_t kOneLaneChunk = 8192;
constexpr int32_t kMostLanes = 4;

CThreadSlot<std::vector<float>> g_Taken;

struct tRATEMIX {
    uint32_t nRun = 0;
    bool bPrepared = false;
    std::vector<tRATEGROUP*> groups;
    std::vector<const tTRACK*> held;   // sorted
};

CThreadSlot<tRATEMIX> g_RateMix;
bool g_Enabled = true;
std::atomic<int32_t> g_Lanes{0};
std::atomic<int32_t> g_LastGrouped{0}, g_LastGroups{0};

void FreeChain(CConvChain*& c)
{
    if (c)
        ConvChain_Destroy(c, 1);
    c = nullptr;
}

// The sum stage first: it reads the members' chains.
void FreeSum(CConvChain*& chain, std::vector<tMEMBER>& members)
{
    FreeChain(chain);
    for (tMEMBER& m : members)
        FreeChain(m.pChain);
}

void FreeGroup(tRATEGROUP* g)
{
    if (g->pAhead) {
        g->pAhead->Stop();
        delete g->pAhead;
    }
    FreeSum(g->pChain, g->members);
    for (tLANESUM* l : g->lanes) {
        FreeSum(l->pChain, l->members);
        delete l;
    }
    delete g;
}

void FreeGroups(tRATEMIX& r)
{
    for (tRATEGROUP* g : r.groups)
        FreeGroup(g);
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

// The members' sources read at the media's rate, summed and resampled to the render's, into chain.
bool BuildSum(tRATEGROUP* g, tENGINESTATE* s, std::vector<tMEMBER>& members, CConvChain*& chain)
{
    for (tMEMBER& m : members) {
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
    CSumStage* sum = c ? new (std::nothrow) CSumStage(&members) : nullptr;
    if (!sum) {
        delete c;
        return false;
    }
    ConvChainHolder_Init(c);
    chain = c;
    const WAVEFORMATEX f = AudioFormat_Make(WAVE_FORMAT_IEEE_FLOAT, TRACKRENDER_CHANNELS, g->nRate, 32);
    return NK_SUCCEEDED(ConvChain_BuildResampler(c, sum, f, s->wfxPlay.nSamplesPerSec,
                                                 Project_GetResampleQuality(g->pLeader->pProject)));
}

bool Build(tRATEGROUP* g, tENGINESTATE* s)
{
    return BuildSum(g, s, g->members, g->pChain);
}

// Lanes a group's ahead runs: one per two processors the groups share, within the limits (or as
// many as set); one when the resampler's phase has no period a lane could start at.
int32_t LanesFor(const tRATEGROUP* g, size_t groups)
{
    const int32_t period = ConvChain_GetPhasePeriod(g->pChain);
    if (period <= 0 || period > kLaneChunk)
        return 1;
    const int32_t set = g_Lanes.load();
    if (set > 0)
        return std::min(set, kMostLanes);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int32_t processors = static_cast<int32_t>(info.dwNumberOfProcessors);
    if (processors < 2)
        return 1;
    const int32_t share = processors / (2 * static_cast<int32_t>(std::max<size_t>(groups, 1)));
    return std::min(kMostLanes, std::max(2, share));
}

// The group's lanes, up to the end of its last source (chain positions); without them it
// resamples as the mix asks.
void StartAhead(tRATEGROUP* g, tENGINESTATE* s, size_t groups)
{
    const uint32_t rate = s->wfxPlay.nSamplesPerSec;
    const tTRACK* t = g->pLeader;
    int64_t end = -1, eventStart = 0;
    for (int32_t i = 0, n = Track_GetSegmentCount(t); i < n; ++i) {
        const tSEGMENT* seg = Track_GetSegment(t, i);
        if (seg->nStart >= SEGMENT_SENTINEL)
            break;
        bool bad = false;
        const tSEGSLOT* slot = SourceSlot(seg, &bad);
        if (!slot)
            continue;
        eventStart = Time_ToSampleCount(slot->nEventStart, rate);
        const tSEGMENT* next = i + 1 < n ? Track_GetSegment(t, i + 1) : nullptr;
        end = next && next->nStart < SEGMENT_SENTINEL ? Time_ToSampleCount(next->nStart, rate) : -1;
    }
    if (end < 0)
        return;   // the source runs to the end of the timeline: asked for as the mix goes
    std::vector<CConvChain*> chains = {g->pChain};
    int32_t chunk = kOneLaneChunk;
    const int32_t lanes = LanesFor(g, groups);
    if (lanes > 1) {
        const int32_t period = ConvChain_GetPhasePeriod(g->pChain);
        chunk = kLaneChunk / period * period;
        for (int32_t i = 1; i < lanes; ++i) {
            tLANESUM* l = new (std::nothrow) tLANESUM();
            if (!l)
                break;
            g->lanes.push_back(l);
            l->members = g->members;
            for (tMEMBER& m : l->members)
                m.pChain = nullptr;
            if (!BuildSum(g, s, l->members, l->pChain))
                break;
            chains.push_back(l->pChain);
        }
    }
    CGroupAhead* a = new (std::nothrow) CGroupAhead();
    if (a && a->Start(chains, chunk, end - eventStart))
        g->pAhead = a;
    else
        delete a;
}

} // namespace

int32_t RateMix_SetEnabled(int32_t on)
{
    const bool was = g_Enabled;
    g_Enabled = on != 0;
    return was ? 1 : 0;
}

int32_t RateMix_SetLanes(int32_t lanes)
{
    return g_Lanes.exchange(std::max(lanes, 0));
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
    // One group per rate and fades, however many tracks: its lanes share the resampling out, so
    // the sum is resampled once.
    for (tRATEGROUP* g : found)
        g->pLeader = g->members[0].pTrack;
    // A group of one saves nothing: its track keeps its own path.
    for (tRATEGROUP* g : found) {
        if (g->members.size() >= 2 && Build(g, s)) {
            r.groups.push_back(g);
            for (const tMEMBER& m : g->members)
                r.held.push_back(m.pTrack);
            continue;
        }
        FreeGroup(g);
    }
    int32_t lanes = 0;
    for (tRATEGROUP* g : r.groups) {
        StartAhead(g, s, r.groups.size());
        lanes += g->pAhead ? 1 + static_cast<int32_t>(g->lanes.size()) : 0;
    }
    RenderWorkers_Reserve(lanes);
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
        const tTRACK* leader = g->pLeader;
        // Its segments are read as the track's own renderer reads them: not while an edit holds it.
        CTrackRenderUse use(const_cast<tTRACK*>(leader));
        if (use.Held())
            continue;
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
            const int64_t at = slot ? p - Time_ToSampleCount(slot->nEventStart, rate) : 0;
            if (slot && g->pAhead) {
                std::vector<float>& taken = g_Taken.Get();
                if (taken.size() < 2 * static_cast<size_t>(piece))
                    taken.resize(2 * static_cast<size_t>(piece));
                g->pAhead->Take(at, piece, taken.data());
                data = taken.data();
            } else if (slot && NK_FAILED(ConvChain_Process(g->pChain, nullptr, 0, at, piece, CONVF_WAIT, &data))) {
                data = nullptr;
            }
            if (data) {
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
