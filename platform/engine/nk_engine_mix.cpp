// One cycle's mix: the strips' blocks through their stages and graphs into their buses, the master
// and the ports, lined up against the graphs' latency; the preview's block on top.
#include <emmintrin.h>
#include <string.h>

#include <algorithm>

#include "nkaudio.h"
#include "platform/engine/nk_engine_internal.h"
#include "platform/engine/nk_record.h"

namespace nkengine {

namespace {

// Gain, balance and mono of a stereo (or mono) block, in place, with its peaks.
void ApplyStereo(float* buf, int32_t frames, uint16_t ch, const tSTRIPPARAMS& s, bool gain, float* peaks)
{
    float gl = gain ? s.level[0] : 1.0f, gr = gain ? s.level[1] : 1.0f;
    if (ch == 2 && gain) {
        float pan = static_cast<float>(s.pan.x < -1 ? -1 : s.pan.x > 1 ? 1 : s.pan.x);
        gl *= pan > 0 ? 1 - pan : 1;
        gr *= pan < 0 ? 1 + pan : 1;
    }
    float p0 = 0, p1 = 0;
    int32_t i = 0;
    if (ch == 2 && !s.mono) {
        // Two frames a step; the peaks as the frame loop keeps them (a NaN never becomes one).
        const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        __m128 peak = _mm_setzero_ps();
        for (; i + 2 <= frames; i += 2) {
            const __m128 v = _mm_mul_ps(_mm_loadu_ps(buf + 2 * i), g);
            _mm_storeu_ps(buf + 2 * i, v);
            peak = _mm_max_ps(_mm_and_ps(v, magnitude), peak);
        }
        float lanes[4];
        _mm_storeu_ps(lanes, peak);
        p0 = lanes[0] > lanes[2] ? lanes[0] : lanes[2];
        p1 = lanes[1] > lanes[3] ? lanes[1] : lanes[3];
    }
    for (; i < frames; ++i) {
        float* f = buf + static_cast<size_t>(i) * ch;
        if (ch == 1) {
            f[0] *= gl;
            p0 = fabsf(f[0]) > p0 ? fabsf(f[0]) : p0;
            continue;
        }
        if (s.mono)
            f[0] = f[1] = 0.5f * (f[0] + f[1]);
        f[0] *= gl;
        f[1] *= gr;
        p0 = fabsf(f[0]) > p0 ? fabsf(f[0]) : p0;
        p1 = fabsf(f[1]) > p1 ? fabsf(f[1]) : p1;
    }
    if (peaks) {
        peaks[0] = p0;
        peaks[1] = ch > 1 ? p1 : p0;
    }
}

void ScaleByInput(float* buf, int32_t frames, uint16_t ch, const tSTRIPPARAMS& s)
{
    if (s.input[0] == 1.0f && (ch == 1 || s.input[1] == 1.0f))
        return;
    int32_t i = 0;
    if (ch == 2) {
        const __m128 g = _mm_setr_ps(s.input[0], s.input[1], s.input[0], s.input[1]);
        for (; i + 2 <= frames; i += 2)
            _mm_storeu_ps(buf + 2 * i, _mm_mul_ps(_mm_loadu_ps(buf + 2 * i), g));
    }
    for (; i < frames; ++i)
        for (uint16_t c = 0; c < ch; ++c)
            buf[static_cast<size_t>(i) * ch + c] *= s.input[c];
}

// How many buses lie between a bus and the master or a port (a bus feeding a bus is mixed first);
// a loop or a missing bus counts as feeding the master.
int32_t Depth(const std::vector<tSTRIPPARAMS>& buses, int32_t i)
{
    int32_t depth = 0;
    for (int32_t hops = 0; hops <= kMaxBuses; ++hops) {
        int32_t r = buses[i].outputs[0];
        if (r >= 0)
            return depth;
        int32_t n = BusOf(r);
        if (n == 0 || n > static_cast<int32_t>(buses.size()) || n - 1 == i)
            return depth;
        ++depth;
        i = n - 1;
    }
    return 0;
}

// Where a strip's output goes: a bus (from 0), the master (-1) or a port (-2), as the mix sends it.
int32_t TargetOf(const std::vector<tSTRIPPARAMS>& buses, int32_t routing, int32_t self)
{
    if (routing >= 0)
        return -2;
    const int32_t nb = static_cast<int32_t>(buses.size());
    const int32_t bus = BusOf(routing);
    if (bus >= 1 && bus <= nb && bus - 1 != self &&
        Depth(buses, bus - 1) < (self >= 0 ? Depth(buses, self) : kMaxBuses + 1))
        return bus - 1;
    return -1;
}

// An assignable effect's routing as a bus routing (0 the master, n bus n, a port as it is).
int32_t FxRouting(const tSTRIPPARAMS& s)
{
    const int32_t r = s.outputs[0];
    if (r < 0)
        return r;
    return r == 0 ? NKROUTE_MASTER : static_cast<int32_t>(NKROUTE_TOBUS | static_cast<uint32_t>(r));
}

// The device channel a port's pair starts at: a pair port its own pair; the 5.1 group port (after
// the pairs) the group's pair of a master channel pair, its front pair for anything else.
static int32_t PortChannel(int32_t port, int32_t pairs, uint16_t devCh, int32_t pair = 0)
{
    if (devCh == 1)
        return 0;
    if (port >= 0 && port < pairs)
        return port * 2;
    return port == pairs && devCh >= 6 ? pair * 2 : 0;
}

} // namespace

// Adds a stereo (or mono) block into channels of a wider one.
void AddInto(float* dst, uint16_t dstCh, int32_t first, const float* src, uint16_t srcCh, int32_t frames,
             float gain)
{
    if (gain == 0.0f)
        return;
    if (srcCh == dstCh && first == 0) {
        NkAudio_MixFloat(dst, src, frames * srcCh, gain);
        return;
    }
    for (int32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < srcCh && first + c < dstCh; ++c)
            dst[static_cast<size_t>(i) * dstCh + first + c] += gain * src[static_cast<size_t>(i) * srcCh + c];
}

int32_t BusOf(int32_t routing)
{
    return static_cast<int32_t>(static_cast<uint32_t>(routing) & ~NKROUTE_TOBUS);
}

void Align(const tCYCLESTRIPS& c, CStrip* master, tALIGNMENT* a)
{
    const int32_t nb = static_cast<int32_t>(c.buses.size());
    const int32_t nf = static_cast<int32_t>(c.effects.size());
    a->busIn.assign(static_cast<size_t>(nb), 0);
    a->busOut.assign(static_cast<size_t>(nb), 0);
    a->fxOut.assign(static_cast<size_t>(nf), 0);
    a->masterIn = 0;
    auto reach = [&](int32_t target, int32_t late) {
        if (target >= 0)
            a->busIn[static_cast<size_t>(target)] = std::max(a->busIn[static_cast<size_t>(target)], late);
        else if (target == -1)
            a->masterIn = std::max(a->masterIn, late);
    };
    for (int32_t i = 0; i < nf; ++i) {
        a->fxOut[i] = c.fxObjects[i]->FxLatency();
        reach(TargetOf(c.buses, FxRouting(c.effects[i]), -1), a->fxOut[i]);
    }
    // Farthest from the master first, the higher bus first among equals: a bus's sources are all
    // known before its own output. An insertion sort of at most 26: no buffer to allocate.
    a->order.resize(static_cast<size_t>(nb));
    a->depth.resize(static_cast<size_t>(nb));
    for (int32_t i = 0; i < nb; ++i) {
        const int32_t d = Depth(c.buses, i);
        int32_t k = i;
        for (; k > 0 && a->depth[static_cast<size_t>(k - 1)] <= d; --k) {
            a->order[static_cast<size_t>(k)] = a->order[static_cast<size_t>(k - 1)];
            a->depth[static_cast<size_t>(k)] = a->depth[static_cast<size_t>(k - 1)];
        }
        a->order[static_cast<size_t>(k)] = i;
        a->depth[static_cast<size_t>(k)] = d;
    }
    for (int32_t i : a->order) {
        a->busOut[i] = a->busIn[i] + c.busObjects[i]->FxLatency();
        reach(TargetOf(c.buses, c.buses[i].outputs[0], i), a->busOut[i]);
    }
    a->total = a->masterIn + (master ? master->FxLatency() : 0);
}

void CEngine::Snapshot(tCYCLESTRIPS* c)
{
    EnterCriticalSection(&lock);
    c->buses.resize(buses.size());
    c->busObjects = buses;
    for (size_t i = 0; i < buses.size(); ++i) {
        c->buses[i] = buses[i]->m_params;
        buses[i]->AddRef();
    }
    c->effects.resize(effects.size());
    c->fxObjects = effects;
    for (size_t i = 0; i < effects.size(); ++i) {
        c->effects[i] = effects[i]->m_params;
        effects[i]->AddRef();
    }
    c->master = master->m_params;
    c->surround = masterMode == NKMIXER_51;
    c->click = metronome;
    c->clickGain = metronomeGain;
    c->mixInto = mixCallback;
    c->fold = channelCallback;
    LeaveCriticalSection(&lock);
}

void CEngine::MixCycle(tMIXBLOCK* b, tRUNBUFFERS* r, int32_t count, bool render, bool monitorOnly)
{
    const uint16_t devCh = runChannels;
    const uint16_t w = devCh == 1 ? 1 : 2;
    const int32_t pairs = devCh <= 2 ? 1 : devCh / 2;
    const int32_t nports = PortCount(devCh);
    const size_t n = static_cast<size_t>(count) * w;
    Host(b, render ? NKHOST_RENDERCYCLE : NKHOST_CYCLE, 0, nullptr, count);
    // The cycle's one use of the lock: the strips as they are now, into the run's own storage.
    tCYCLESTRIPS& c = r->strips;
    Snapshot(&c);
    const PFNNKMIXCALLBACK mixInto = c.mixInto;
    const bool surround = c.surround && w == 2;
    const uint16_t masterCh = surround ? kSurroundChannels : w;
    tALIGNMENT& align = r->align;
    Align(c, master, &align);
    const int32_t nb = static_cast<int32_t>(c.buses.size());
    const int32_t nf = static_cast<int32_t>(c.effects.size());
    b->nMixerType = c.surround ? NKMIXER_51 : NKMIXER_STEREO;
    b->dwSpeakerMask = w == 1 ? 0x4 : NKMASK_FRONT;
    bool solo = false;
    for (const tSTRIPPARAMS& s : c.buses)
        solo = solo || s.solo;

    // The tracks' blocks: the master (in 5.1 one per group), every bus and every effect send; and
    // while the input is monitored, the monitoring tracks' live input to each of them.
    const bool live = !render && RecordPorts_Monitoring();
    auto addLive = [&](int32_t code, int32_t index, float* into, uint16_t intoCh, int32_t first) {
        if (!live)
            return;
        float* s = r->scratch.data();
        std::fill(s, s + n, 0.0f);
        if (Host(b, code, index, s, count) != NKHOST_SILENT)
            AddInto(into, intoCh, first, s, w, count);
    };
    float* m = r->master.data();
    std::fill(m, m + static_cast<size_t>(count) * masterCh, 0.0f);
    b->pStrip = master;
    if (surround) {
        for (int g = 0; g < 3; ++g) {
            float* buf = r->group.data();
            std::fill(buf, buf + n, 0.0f);
            b->dwSpeakerMask = kGroupMasks[g];
            if (!monitorOnly && Host(b, NKHOST_TRACKBLOCK, 0, buf, count) != NKHOST_SILENT)
                AddInto(m, masterCh, kGroupChannel[g], buf, w, count);
            addLive(NKHOST_MONITORBLOCK, 0, m, masterCh, kGroupChannel[g]);
        }
        b->dwSpeakerMask = NKMASK_FRONT;
    } else {
        std::fill(r->group.begin(), r->group.begin() + n, 0.0f);
        if (!monitorOnly && Host(b, NKHOST_TRACKBLOCK, 0, r->group.data(), count) != NKHOST_SILENT)
            memcpy(m, r->group.data(), n * sizeof(float));
        addLive(NKHOST_MONITORBLOCK, 0, m, masterCh, 0);
    }
    master->m_inDelay.Process(m, count, masterCh, align.masterIn);
    for (int32_t i = 0; i < nb; ++i) {
        float* buf = r->buses[i].data();
        std::fill(buf, buf + n, 0.0f);
        b->pStrip = c.busObjects[i];
        if (monitorOnly || Host(b, NKHOST_TRACKBLOCK, i + 1, buf, count) == NKHOST_SILENT)
            std::fill(buf, buf + n, 0.0f);
        addLive(NKHOST_MONITORBLOCK, i + 1, buf, w, 0);
        c.busObjects[i]->m_inDelay.Process(buf, count, w, align.busIn[i]);
    }
    for (int32_t i = 0; i < nf; ++i) {
        float* buf = r->effects[i].data();
        std::fill(buf, buf + n, 0.0f);
        b->pStrip = c.fxObjects[i];
        if (monitorOnly || Host(b, NKHOST_FXSEND, i, buf, count) == NKHOST_SILENT)
            std::fill(buf, buf + n, 0.0f);
        addLive(NKHOST_MONITORFX, i, buf, w, 0);
    }

    float* out = r->out.data();
    std::fill(out, out + static_cast<size_t>(count) * devCh, 0.0f);
    auto toPort = [&](int32_t port, const float* buf, uint16_t ch, int32_t first) {
        if (port < 0 || port >= nports)
            port = 0;
        AddInto(out, devCh, PortChannel(port, pairs, devCh), buf + first, ch, count);
    };
    // A stereo block into the master: in 5.1 to the front, and to the rear as the pan's y says.
    auto toMaster = [&](const float* buf, const tSTRIPPARAMS& s) {
        if (!surround) {
            AddInto(m, masterCh, 0, buf, w, count);
            return;
        }
        if (mixInto) {
            const int32_t r = mixInto(b, m, buf, count);
            if (r == NKHOST_INPLACE || r == NKHOST_SILENT)
                return;
        }
        float rear = static_cast<float>(s.pan.y < 0 ? 0 : s.pan.y > 1 ? 1 : s.pan.y);
        AddInto(m, masterCh, 0, buf, w, count, 1.0f - rear);
        AddInto(m, masterCh, 4, buf, w, count, rear);
    };
    auto toTarget = [&](int32_t routing, const float* buf, const tSTRIPPARAMS& s, int32_t self) {
        if (routing >= 0) {
            toPort(routing, buf, w, 0);
            return;
        }
        int32_t bus = BusOf(routing);
        if (bus >= 1 && bus <= nb && bus - 1 != self && Depth(c.buses, bus - 1) < (self >= 0 ? Depth(c.buses, self) : kMaxBuses + 1))
            AddInto(r->buses[bus - 1].data(), w, 0, buf, w, count);
        else
            toMaster(buf, s);
    };

    // Assignable effects first: they feed buses or the master.
    float peaks[kStripChannels] = {};
    for (int32_t i = 0; i < nf; ++i) {
        float* buf = r->effects[i].data();
        const tSTRIPPARAMS& s = c.effects[i];
        b->pStrip = c.fxObjects[i];
        bool audible = StripStages(b, -1 - i, buf, count, w, s, peaks, c.fxObjects[i]);
        c.fxObjects[i]->PublishPeaks(peaks);
        c.fxObjects[i]->m_outDelay.Process(buf, count, w,
                                           align.Needed(TargetOf(c.buses, FxRouting(s), -1), align.fxOut[i]));
        if (!audible)
            continue;
        toTarget(FxRouting(s), buf, s, -1);
    }

    // Buses, the farthest from the master first, each into its output (a bus, a port or the master).
    for (int32_t i : align.order) {
        float* buf = r->buses[i].data();
        const tSTRIPPARAMS& s = c.buses[i];
        b->pStrip = c.busObjects[i];
        bool audible = StripStages(b, i + 1, buf, count, w, s, peaks, c.busObjects[i]);
        c.busObjects[i]->PublishPeaks(peaks);
        c.busObjects[i]->m_outDelay.Process(buf, count, w,
                                            align.Needed(TargetOf(c.buses, s.outputs[0], i), align.busOut[i]));
        if (audible && (!solo || s.solo))
            toTarget(s.outputs[0], buf, s, i);
    }

    // The master: the metronome, its stages (in 5.1 one per group), then each pair to its port.
    b->pStrip = master;
    if (c.click && !monitorOnly && (!render || renderClick)) {
        std::fill(r->scratch.begin(), r->scratch.begin() + n, 0.0f);
        if (Host(b, NKHOST_METRONOME, 0, r->scratch.data(), count) != NKHOST_SILENT)
            AddInto(m, masterCh, 0, r->scratch.data(), w, count, c.clickGain);
    }
    tSTRIPPARAMS ms = c.master;
    if (surround && !ms.postFader)
        RunGraph(master, m, count, masterCh);
    if (surround) {
        float groupPeaks[kStripChannels];
        for (int g = 0; g < 3; ++g) {
            // The group's pair on its own, at the master's levels of those two channels.
            float* buf = r->group.data();
            const int32_t at = kGroupChannel[g];
            for (int32_t i = 0; i < count; ++i) {
                buf[i * 2] = m[static_cast<size_t>(i) * kSurroundChannels + at];
                buf[i * 2 + 1] = m[static_cast<size_t>(i) * kSurroundChannels + at + 1];
            }
            tSTRIPPARAMS pair = ms;
            pair.level[0] = ms.level[at];
            pair.level[1] = ms.level[at + 1];
            pair.input[0] = ms.input[0];
            pair.input[1] = ms.input[1];
            pair.pan.x = 0;
            pair.mono = 0;
            b->dwSpeakerMask = kGroupMasks[g];
            StripStages(b, 0, buf, count, w, pair, groupPeaks, nullptr);
            peaks[at] = groupPeaks[0];
            peaks[at + 1] = groupPeaks[1];
            for (int32_t i = 0; i < count; ++i) {
                m[static_cast<size_t>(i) * kSurroundChannels + at] = buf[i * 2];
                m[static_cast<size_t>(i) * kSurroundChannels + at + 1] = buf[i * 2 + 1];
            }
        }
        b->dwSpeakerMask = NKMASK_FRONT;
        if (ms.postFader)
            RunGraph(master, m, count, masterCh);
    } else {
        StripStages(b, 0, m, count, w, ms, peaks, master);
    }
    master->PublishPeaks(peaks);
    const PFNNKCHANNELCALLBACK fold = c.fold;
    bool folded = false;
    if (surround && pairs < 3 && fold) {
        WAVEFORMATEX src = b->wfx, dst = b->wfx;
        src.nChannels = kSurroundChannels;
        src.nBlockAlign = kSurroundChannels * 4;
        dst.nChannels = devCh;
        dst.nBlockAlign = static_cast<WORD>(devCh * 4);
        folded = fold(&dst, out, &src, m, count) == 0;
    }
    if (folded) {
        // the callback mixed every pair into the device's block
    } else if (surround) {
        // Fronts on the 5.1 group take the whole group there.
        const bool group = devCh >= 6 && ms.outputs[0] == pairs;
        for (int32_t pair = 0; pair < 3; ++pair)
            for (int32_t i = 0; i < count; ++i) {
                const int32_t want = group ? pairs : ms.outputs[pair];
                const int32_t port = want >= 0 && want < nports ? want : 0;
                float* d = out + static_cast<size_t>(i) * devCh + PortChannel(port, pairs, devCh, pair);
                const float* s = m + static_cast<size_t>(i) * kSurroundChannels + pair * 2;
                d[0] += s[0];
                if (devCh > 1)
                    d[1] += s[1];
            }
    } else {
        toPort(ms.outputs[0], m, w, 0);
    }
    if (!render && previewOn.load(std::memory_order_acquire))
        MixPreview(b, r, count, out, devCh, nports);
    for (CStrip* s : c.busObjects)
        s->Release();
    for (CStrip* s : c.fxObjects)
        s->Release();
    c.busObjects.clear();
    c.fxObjects.clear();
}

// The strip's input gain and output stage, host first: what the host does not answer as done the
// mixer applies itself. False when the strip is silent.
bool CEngine::StripStages(tMIXBLOCK* b, int32_t index, float* buf, int32_t count, uint16_t ch, const tSTRIPPARAMS& s,
                          float* peaks, CStrip* graph)
{
    if (Host(b, NKHOST_STRIPGAIN, index, buf, count) != NKHOST_INPLACE)
        ScaleByInput(buf, count, ch, s);
    if (graph && index < 0) {
        // An assignable effect's input meter: what enters it after its input level.
        float in[2] = {0.0f, 0.0f};
        for (int32_t i = 0; i < count; ++i)
            for (uint16_t c = 0; c < ch && c < 2; ++c)
                in[c] = std::max(in[c], fabsf(buf[static_cast<size_t>(i) * ch + c]));
        graph->PublishInputPeaks(in[0], ch > 1 ? in[1] : in[0]);
    }
    if (graph && !s.postFader)
        RunGraph(graph, buf, count, ch);
    int32_t stage = Host(b, NKHOST_BUSSTAGE, index, buf, count);
    if (graph && s.postFader && stage != NKHOST_SILENT)
        RunGraph(graph, buf, count, ch);
    if (stage == NKHOST_SILENT) {
        std::fill(buf, buf + static_cast<size_t>(count) * ch, 0.0f);
        for (int32_t c = 0; c < kStripChannels; ++c)
            peaks[c] = 0;
        return false;
    }
    tSTRIPPARAMS own = s;
    if (own.mute)
        for (float& l : own.level)
            l = 0.0f;
    ApplyStereo(buf, count, ch, own, stage != NKHOST_INPLACE || own.mute, peaks);
    return !own.mute;
}

void Prepare(tRUNBUFFERS* r, int32_t block, uint16_t channels)
{
    const size_t stereo = static_cast<size_t>(block) * 2;
    r->master.assign(static_cast<size_t>(block) * kSurroundChannels, 0.0f);
    r->group.assign(stereo, 0.0f);
    r->scratch.assign(stereo, 0.0f);
    r->out.assign(static_cast<size_t>(block) * channels, 0.0f);
    r->buses.assign(kMaxBuses, std::vector<float>(stereo, 0.0f));
    r->effects.assign(kMaxEffects, std::vector<float>(stereo, 0.0f));
    r->strips.buses.reserve(kMaxBuses);
    r->strips.busObjects.reserve(kMaxBuses);
    r->strips.effects.reserve(kMaxEffects);
    r->strips.fxObjects.reserve(kMaxEffects);
    for (std::vector<int32_t>* v : {&r->align.busIn, &r->align.busOut, &r->align.order, &r->align.depth})
        v->reserve(kMaxBuses);
    r->align.fxOut.reserve(kMaxEffects);
}

tMIXBLOCK MakeBlock(CEngine* e, uint32_t rate, uint16_t channels)
{
    const uint16_t w = channels == 1 ? 1 : 2;
    tMIXBLOCK b = {};
    b.dwLeading = e->hostContext;
    b.pMixer = &e->mixer;
    b.nMixerType = e->masterMode;
    b.dwSpeakerMask = w == 1 ? 0x4 : NKMASK_FRONT;
    b.wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    b.wfx.nChannels = w;
    b.wfx.nSamplesPerSec = rate;
    b.wfx.wBitsPerSample = 32;
    b.wfx.nBlockAlign = static_cast<WORD>(w * 4);
    b.wfx.nAvgBytesPerSec = rate * b.wfx.nBlockAlign;
    b.dRate = 1.0;
    return b;
}

void CEngine::EndPreviewLocked(int64_t* time)
{
    previewOn.store(0, std::memory_order_release);
    tMIXBLOCK b = MakeBlock(this, Rate(), runChannels);
    b.nPosition = previewPos.load();
    b.pStrip = preview;
    if (host)
        host(&b, NKHOST_PREVIEWEND, previewContext, 0, nullptr, 0, nullptr, 0);
    *time = FramesToTime(previewPos.load(), Rate());
}

void CEngine::MixPreview(tMIXBLOCK* b, tRUNBUFFERS* r, int32_t count, float* out, uint16_t devCh, int32_t nports)
{
    int64_t stoppedAt = -1;
    {
        std::lock_guard<CSrwLock> hold(previewLock);
        if (!previewOn.load())
            return;
        const uint16_t w = devCh == 1 ? 1 : 2;
        const double speed = previewRate.load();
        tMIXBLOCK pb = *b;
        pb.nPosition = previewPos.load();
        pb.dRate = speed;
        pb.pStrip = preview;
        pb.dwSpeakerMask = w == 1 ? 0x4 : NKMASK_FRONT;
        float* buf = r->group.data();
        std::fill(buf, buf + static_cast<size_t>(count) * w, 0.0f);
        const int32_t got = host ? host(&pb, NKHOST_PREVIEWBLOCK, previewContext, 0, buf, count, nullptr, 0) : 0;
        // The plug-ins take stereo: a mono device hears the preview dry.
        if (got > 0 && w == 2)
            RunGraph(preview, buf, std::min(got, count), w);
        EnterCriticalSection(&lock);
        tSTRIPPARAMS ps = preview->m_params;
        LeaveCriticalSection(&lock);
        float peaks[kStripChannels] = {};
        if (got > 0 && !ps.mute) {
            ApplyStereo(buf, count, w, ps, true, peaks);
            int32_t port = ps.outputs[0] >= 0 && ps.outputs[0] < nports ? ps.outputs[0] : 0;
            AddInto(out, devCh, PortChannel(port, devCh <= 2 ? 1 : devCh / 2, devCh), buf, w, count);
        }
        preview->PublishPeaks(peaks);
        // On at the rate; a loop wraps, the end (or the start, backwards) stops the preview.
        previewFrac += count * speed;
        const int64_t step = static_cast<int64_t>(previewFrac);
        previewFrac -= static_cast<double>(step);
        int64_t pos = previewPos.load() + step;
        tNKLOOPPOINT l = previewLoop;
        FillLoopFrames(&l, runRate);
        const int64_t loopEnd = l.nStartFrames + l.nLengthFrames;
        const int64_t end = previewEnd == kNever ? kNever : TimeToFrames(previewEnd, runRate);
        bool ended = false;
        if (l.bLoop && l.nLengthFrames > 0 && speed > 0 && pos >= loopEnd)
            pos = l.nStartFrames + (pos - loopEnd) % l.nLengthFrames;
        else if ((speed > 0 && pos >= end) || (speed < 0 && pos <= 0))
            ended = true;
        previewPos.store(pos < 0 ? 0 : pos);
        if (ended)
            EndPreviewLocked(&stoppedAt);
    }
    if (stoppedAt >= 0)
        Notify(NKNOTE_PREVIEWSTOPPED, previewFlags, &stoppedAt);
}

} // namespace nkengine
