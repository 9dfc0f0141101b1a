// The track segment list: the rebuild that cuts a track's timeline into gap, fade-in, body and
// fade-out segments for the engines, and applies automatic crossfades and quick fades on the way.
#include "model/segments.h"

#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "framework/helpers.h"
#include "framework/parallel.h"
#include "include/prefs.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/track_hold.h"
#include "nklist.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <queue>
#include <vector>

namespace {

constexpr uint32_t kEditMark = 0x800000;     // event flag bit 23
constexpr uint32_t kFlag40000 = 0x40000;
constexpr uint32_t kFadeClearAfter = 0x160;

enum eKIND { KIND_GAP, KIND_FADEIN, KIND_BODY, KIND_FADEOUT };

struct tQUICK {
    bool on;
    int64_t size;
};

tQUICK QuickFadesOf(const tTRACK* t)
{
    if (t->nType == TRACKTYPE_VIDEO)
        return {g_Prefs.videoQuickFade != 0, g_Prefs.videoQuickFadeLength};
    return {g_Prefs.audioQuickFade != 0, g_Prefs.audioQuickFadeLength};
}

int64_t EndOf(const tEVENT* e)
{
    return e->nLength >= EVENT_UNBOUNDED_LENGTH ? EVENT_UNBOUNDED_LENGTH : e->nStart + e->nLength;
}

int64_t QuickSize(const tQUICK& q, const tEVENT* e)
{
    if (!q.on)
        return 0;
    return std::min(q.size, e->nLength / 2);
}

bool Locked(const tEVENT* e)
{
    return (e->dwFlags & EVF_LOCK) != 0;
}

void RestoreSavedFadeIn(const tEVENT* e, tEVENTFADES& f)
{
    f.nFadeIn = std::clamp<int64_t>(f.nSavedFadeIn, 0, e->nLength);
}

// A take that does not end on a whole lap of its stream cuts into the media at its end.
bool EndsInsideLoop(const tEVENT* e, const tMEDIASTREAM* s)
{
    const tTAKE* take = e->pActiveTake;
    if (!take || !s || e->dRate <= 0)
        return true;
    int64_t lap = static_cast<int64_t>(static_cast<double>(s->tLength) / e->dRate + 0.5);
    return lap <= 0 || Model_Mod(take->nOffset + e->nLength, lap) != 0;
}

// The stream the active take plays: of the track's type, the take's own among several (a file
// with two audio streams plays the one its take names).
tMEDIASTREAM* StreamOf(const tEVENT* e, int32_t type)
{
    const tTAKE* take = e->pActiveTake;
    return take && take->pMedia ? Media_FindNthStream(take->pMedia, type, take->nStream) : nullptr;
}

// The fade records before the cut: quick fades of the last rebuild undone, automatic crossfades
// set or restored, quick fades on nested events.
void AdjustFades(tTRACK* t, tEVENT** ev, int32_t first, int32_t n, int reset)
{
    const tQUICK quick = QuickFadesOf(t);
    const bool autoXfade = g_Prefs.autoCrossfade != 0;
    tEVENT* top = nullptr;           // the last event not nested in another
    bool inChain = false;            // the previous event was nested in top too
    for (int32_t i = first; i < n; ++i) {
        tEVENT* h = ev[i];
        CEventFadesEdit hEdit(h);
        tEVENTFADES& f = hEdit.Values();
        if (reset)
            f.dwFlags &= ~FADEF_XGROUPS;
        // Quick fades of the last rebuild are undone even when the switch went off since: each
        // edge they changed gets the user's fade back (an edge they left keeps its own).
        if (f.dwFlags & FADEF_QUICK) {
            if (f.dwFlags & FADEF_SAVEDIN)
                f.nFadeIn = f.nSavedFadeIn;
            if (f.dwFlags & FADEF_SAVEDOUT)
                f.nFadeOut = f.nSavedFadeOut;
            f.dwFlags &= ~(FADEF_SAVEDIN | FADEF_SAVEDOUT | FADEF_QUICK);
        }
        if (top && EndOf(h) <= EndOf(top)) {
            // Nested in top's body: a crossfade made while it overlapped only top's end is undone
            // (else the next cut would), and quick fades go where it cuts into the enclosing event.
            if ((f.dwFlags & FADEF_AUTOXFADE) && !Locked(h)) {
                RestoreSavedFadeIn(h, f);
                f.dwFlags &= ~(FADEF_AUTOXFADE | FADEF_XGROUPS | FADEF_SAVEDIN);
            }
            if (quick.on && !(f.dwFlags & FADEF_QUICK)) {
                int64_t q = QuickSize(quick, h);
                if (!inChain && f.nFadeIn < q) {
                    f.nSavedFadeIn = f.nFadeIn;
                    f.dwFlags |= FADEF_SAVEDIN;
                    f.nFadeIn = q;
                }
                bool followed = i + 1 < n && ev[i + 1]->nStart < EndOf(h);
                if (!followed && f.nFadeOut < q) {
                    f.nSavedFadeOut = f.nFadeOut;
                    f.dwFlags |= FADEF_SAVEDOUT;
                    f.nFadeOut = q;
                }
                f.dwFlags |= FADEF_QUICK;
            }
            inChain = true;
            continue;
        }
        inChain = false;
        tEVENT* v = top && EndOf(top) > h->nStart ? top : nullptr;
        if (!autoXfade) {
            f.dwFlags &= ~FADEF_XGROUPS;
            // Turning automatic crossfades off gives the user's fade-in back.
            if (f.dwFlags & FADEF_AUTOXFADE) {
                RestoreSavedFadeIn(h, f);
                f.dwFlags &= ~(FADEF_AUTOXFADE | FADEF_SAVEDIN);
            }
        } else if (v) {
            CEventFadesEdit vEdit(v);
            tEVENTFADES& g = vEdit.Values();
            if (!(f.dwFlags & FADEF_NOXFADE) && !(g.dwFlags & FADEF_NOXFADE) && !Locked(h) && !Locked(v)) {
                bool groupsDiffer = ((h->dwFlags ^ v->dwFlags) & kEditMark) != 0;
                bool trigger = groupsDiffer || ((g.dwFlags & FADEF_ENDEDGE) != 0) != ((f.dwFlags & FADEF_STARTEDGE) != 0) ||
                               ((f.dwFlags | g.dwFlags) & (FADEF_NEW | FADEF_JOIN));
                if (trigger) {
                    if (!(f.dwFlags & FADEF_AUTOXFADE)) {
                        f.nSavedFadeIn = f.nFadeIn;
                        f.dwFlags |= FADEF_SAVEDIN;
                    }
                    int64_t overlap = std::clamp<int64_t>(EndOf(v) - h->nStart, 0, h->nLength);
                    f.nFadeIn = overlap;
                    f.dwFlags = (f.dwFlags & ~FADEF_XGROUPS) | FADEF_AUTOXFADE | (groupsDiffer ? uint32_t(FADEF_XGROUPS) : 0u);
                    if (reset) {
                        if (!groupsDiffer) {
                            // Events that moved together keep their crossfade for good.
                            f.dwFlags &= ~(FADEF_AUTOXFADE | FADEF_SAVEDIN);
                            f.nSavedFadeIn = 0;
                            g.nFadeOutCurve = f.nCurve3;
                            g.nFadeOut = std::min(overlap, v->nLength);
                        } else {
                            f.dwFlags |= FADEF_AUTOXFADE | FADEF_SAVEDIN;
                            const tTAKE* take = h->pActiveTake;
                            f.nSavedFadeIn = take && take->nOffset != 0 ? QuickSize(quick, h) : 0;
                            g.nFadeOut = EndsInsideLoop(v, StreamOf(v, t->nType)) ? QuickSize(quick, v) : 0;
                        }
                    }
                } else if (f.dwFlags & FADEF_XGROUPS) {
                    f.dwFlags &= ~FADEF_XGROUPS;
                    if (f.dwFlags & FADEF_AUTOXFADE) {
                        RestoreSavedFadeIn(h, f);
                        f.dwFlags &= ~FADEF_AUTOXFADE;
                    }
                }
            }
        } else if ((f.dwFlags & FADEF_AUTOXFADE) && !Locked(h)) {
            RestoreSavedFadeIn(h, f);
            f.dwFlags &= ~(FADEF_AUTOXFADE | FADEF_XGROUPS);
        }
        top = h;
    }
}

float GainOf(const tEVENT* e)
{
    float g = e->pFades->fGain;
    if (e->dwFlags & EVF_NORMALIZE)
        g *= e->pFades->fNormalizeGain;
    return g;
}

// std::floor without the runtime's call, which loads the control word twice (a cut calls it twice
// for each slot); exact wherever the doubles' spacing is below one.
inline double Floor(double v)
{
    constexpr double kTwo52 = 4503599627370496.0;
    if (!(std::fabs(v) < kTwo52))
        return std::floor(v);
    const double r = v >= 0 ? (v + kTwo52) - kTwo52 : (v - kTwo52) + kTwo52;
    return r > v ? r - 1.0 : r;
}

int64_t SourceStart(const tEVENT* e, const tMEDIASTREAM* s, int32_t type)
{
    const tTAKE* take = e->pActiveTake;
    if (!take)
        return 0;
    double x = static_cast<double>(take->nOffset) * e->dRate;
    if (type == TRACKTYPE_AUDIO && s && s->audio.pFormat) {
        double rate = s->audio.pFormat->nSamplesPerSec;
        if (rate <= 0)
            return 0;
        double samples = Floor(x * 1e-7 * rate + 0.5);
        return static_cast<int64_t>(Floor(samples / rate * 10000000.0 + 0.5));
    }
    return static_cast<int64_t>(x);
}

// Where a sweep writes the slots its segments name: the track's slot list, from its count on. A
// sink that may grow makes the segments written so far name the new storage; one that may not (the
// caller made room for the most a sweep writes) fails instead, as a sink that could not grow does:
// the rest of the sweep then writes to a slot of its own, and its segments are not to be used.
class CSlotSink {
public:
    CSlotSink(tNKLIST* list, tSEGMENT* out, bool grow) : m_list(list), m_out(out), m_grow(grow) {}
    bool Failed() const { return m_failed; }
    // A slot for the segment out[written - 1] (out[0, written) may name the list's slots).
    tSEGSLOT* Next(int32_t written)
    {
        if (m_failed || (m_list->nCount == m_list->nCapacity && !Grow(written))) {
            m_failed = true;
            return &m_scratch;
        }
        return static_cast<tSEGSLOT*>(m_list->pItems) + m_list->nCount++;
    }

private:
    bool Grow(int32_t written)
    {
        if (!m_grow)
            return false;
        const tSEGSLOT* from = static_cast<const tSEGSLOT*>(m_list->pItems);
        const int32_t capacity = m_list->nCapacity;
        const int64_t room = static_cast<int64_t>(capacity) + capacity / 2 + 64;
        if (room > INT32_MAX / static_cast<int32_t>(sizeof(tSEGSLOT)) ||
            NK_FAILED(NkList_GrowAllocated(m_list, static_cast<int32_t>(room))))
            return false;
        const tSEGSLOT* to = static_cast<const tSEGSLOT*>(m_list->pItems);
        if (to != from)
            for (int32_t i = 0; i < written; ++i)
                for (const tSEGSLOT** slot : {&m_out[i].pSlotA, &m_out[i].pSlotB})
                    if (*slot >= from && *slot < from + capacity)
                        *slot = to + (*slot - from);
        return true;
    }

    tNKLIST* m_list;
    tSEGMENT* m_out;
    bool m_grow;
    bool m_failed = false;
    tSEGSLOT m_scratch = {};
};

void ClearSlots(tSEGMENT& s)
{
    s.pSlotA = &g_EmptySegmentSlot;
    s.pSlotB = &g_EmptySegmentSlot;
}

void FillSlot(const tTRACK* t, tSEGSLOT* s, const tEVENT* e, int64_t segStart, int32_t curve, float startLevel,
              float endLevel, int64_t fadeLength)
{
    const tTAKE* take = e->pActiveTake;
    tMEDIASTREAM* stream = StreamOf(e, t->nType);
    s->nMediaPos = (take ? take->nOffset : 0) + (segStart - e->nStart);
    s->pStream = stream;
    s->nCurve = curve;
    s->dwSwitches = !take ? 1000u : (e->props.pKind && t->nType == TRACKTYPE_VIDEO ? e->props.pVideo->dwSwitches : 0u);
    s->fEndLevel = endLevel;
    s->fStartLevel = startLevel;
    s->nFadeOffset = 0;
    s->nFadeLength = fadeLength;
    s->dRate = e->dRate;
    s->nEventStart = e->nStart;
    s->nSourceStart = SourceStart(e, stream, t->nType);
    s->nEventId = e->nId;
    uint32_t flags = 0;
    if (e->dwFlags & EVF_LOOP)
        flags |= SEGF_LOOP;
    if (e->dwFlags & EVF_MUTE)
        flags |= SEGF_MUTED;
    if (e->dwFlags & kFlag40000)
        flags |= SEGF_EVENT40000;
    if ((take && take->pMedia && (take->pMedia->dwFlags & MEDIAF_OFFLINE)) || (stream && (stream->dwFlags & STREAMF_UNUSABLE)))
        flags |= SEGF_OFFLINE;
    if (t->nType == TRACKTYPE_AUDIO && e->props.pAudio) {
        const tAUDIOEVENTPROPS* a = e->props.pAudio;
        s->dPitch = a->dPitch;
        s->nStretchPreset = a->nStretchPreset;
        flags |= (a->dwAudioFlags & EVAUDIO_STRETCH) << 2;
        bool invert = ((t->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE) != 0) != ((a->dwAudioFlags & EVAUDIO_INVERTPHASE) != 0);
        if (invert)
            flags |= SEGF_INVERTPHASE;
        if (a->dwAudioFlags & EVAUDIO_LOCKPITCH)
            flags |= SEGF_LOCKPITCH;
    }
    s->dwFlags = flags;
}

// Where an event's fade-out segment starts: its fade-out start, moved to a later event's start when
// that event crosses the end (its crossfade covers the rest), or past a nested event that reaches
// into the fade-out.
int64_t FadeOutStart(tEVENT** ev, int32_t n, int32_t i)
{
    const tEVENT* h = ev[i];
    int64_t k = EndOf(h);
    int64_t fadeIn = std::min(h->pFades->nFadeIn, h->nLength);
    int64_t N = std::max(k - std::clamp<int64_t>(h->pFades->nFadeOut, 0, h->nLength), h->nStart + fadeIn);
    if (i + 1 < n) {
        const tEVENT* p = ev[i + 1];
        int64_t pe = EndOf(p);
        if (pe > k && p->nStart >= N && p->nStart < k)
            N = p->nStart;
        else if (pe <= k && pe >= N)
            N = pe;
    }
    return N;
}

}  // namespace

bool g_SegmentsCutLoneEvents = true;

namespace {

// Cuts the time from cur on into segments for the events [i0, i1) (nothing runs at cur but events
// starting there) and writes them to out; returns where the last of these events ends.
// fadeOutStarts, when given, holds FadeOutStart of each event of [i0, i1).
int64_t Sweep(const tTRACK* t, tEVENT** ev, int32_t n, int32_t i0, int32_t i1, int64_t cur, tSEGMENT* out,
              CSlotSink* slots, int32_t* written, const int64_t* fadeOutStarts = nullptr)
{
    std::vector<int64_t> computed;
    if (!fadeOutStarts) {
        computed.resize(static_cast<size_t>(i1 - i0));
        for (int32_t i = i0; i < i1; ++i)
            computed[static_cast<size_t>(i - i0)] = FadeOutStart(ev, n, i);
        fadeOutStarts = computed.data();
    }
    auto foStart = [&](int32_t i) { return fadeOutStarts[i - i0]; };

    // The events running at a time are kept in list order; the later one plays on top.
    std::vector<int32_t> active;
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> edges;
    int32_t next = i0, lastKind = -1, count = 0;
    const tEVENT* lastA = nullptr;
    // The segment from cur on: a on top (index ia; null in a gap), below and under it the events
    // running beneath; written only where the top event or its part changes.
    auto write = [&](tEVENT* a, int32_t ia, int32_t kind, tEVENT* below, tEVENT* under) __attribute__((always_inline)) {
        if (count != 0 && a == lastA && kind == lastKind)
            return;
        tSEGMENT& s = out[count++];
        s.pA = a;
        s.pB = nullptr;
        s.pUnder = nullptr;
        s.nStart = cur;
        // The list's storage is not cleared beforehand: a slot no event fills is set here.
        ClearSlots(s);
        // Slot A is named before slot B is asked: the sink may move the slots named so far.
        auto fill = [&](const tSEGSLOT** slot, const tEVENT* e, int32_t curve, float startLevel, float endLevel,
                        int64_t fadeLength) {
            tSEGSLOT* to = slots->Next(count);
            *slot = to;
            FillSlot(t, to, e, cur, curve, startLevel, endLevel, fadeLength);
        };
        if (!a) {
            // A gap takes the layer of the event before it.
            s.dwLayer = next > 0 && (next - 1) % 2 == 1 ? SEGLAYER_B : next > 0 ? SEGLAYER_A : SEGLAYER_B;
        } else {
            s.dwLayer = ia % 2 == 0 ? SEGLAYER_A : SEGLAYER_B;
            float gain = GainOf(a);
            if (kind == KIND_FADEIN) {
                int64_t length = std::min(a->pFades->nFadeIn, a->nLength);
                fill(&s.pSlotA, a, a->pFades->nFadeInCurve, 0.0f, gain, length);
                if (below) {
                    int64_t bl = EndOf(below) < a->nStart + length ? std::max<int64_t>(EndOf(below) - a->nStart, 0) : length;
                    s.pB = below;
                    fill(&s.pSlotB, below, a->pFades->nCurve3, GainOf(below), 0.0f, bl);
                }
                s.pUnder = under;
            } else if (kind == KIND_BODY) {
                fill(&s.pSlotA, a, 0, 0.0f, gain, 0);
                s.pUnder = below;
            } else {
                int64_t length = EndOf(a) - cur;
                fill(&s.pSlotA, a, a->pFades->nFadeOutCurve, gain, 0.0f, length);
                s.dwLayer |= SEGLAYER_FADEOUT;
                if (below && EndOf(below) > EndOf(a)) {
                    // A nested event fading out: the enclosing event fades back in.
                    s.pB = below;
                    fill(&s.pSlotB, below, a->pFades->nCurve4, 0.0f, GainOf(below), length);
                    s.pUnder = under;
                } else {
                    s.pUnder = below;
                }
            }
        }
        lastA = a;
        lastKind = kind;
    };
    while (next < i1 || !edges.empty()) {
        // An event starting now with nothing running and ending before the next starts (most
        // events of most tracks) is cut at its own edges: no list of running events, no queue.
        if (g_SegmentsCutLoneEvents && active.empty() && edges.empty() && next < i1 && ev[next]->nStart == cur) {
            tEVENT* e = ev[next];
            const int64_t end = EndOf(e);
            const int64_t fiEnd = e->nStart + std::min(e->pFades->nFadeIn, e->nLength);
            const int64_t fo = foStart(next);
            if (end > cur && fiEnd <= end && fo <= end && (next + 1 >= i1 || ev[next + 1]->nStart >= end)) {
                const int32_t ia = next++;
                while (cur < end) {
                    write(e, ia, cur < fiEnd ? KIND_FADEIN : cur >= fo ? KIND_FADEOUT : KIND_BODY, nullptr, nullptr);
                    int64_t until = end;
                    if (fiEnd > cur && fiEnd < until)
                        until = fiEnd;
                    if (fo > cur && fo < until)
                        until = fo;
                    cur = until;
                }
                // It has left: the sweep goes on from its end with nothing running.
                continue;
            }
        }
        // Events starting now join; events ending now leave.
        while (next < i1 && ev[next]->nStart <= cur) {
            const tEVENT* e = ev[next];
            int64_t fiEnd = e->nStart + std::min(e->pFades->nFadeIn, e->nLength);
            for (int64_t edge : {fiEnd, foStart(next), EndOf(e)})
                if (edge > cur)
                    edges.push(edge);
            active.push_back(next);
            ++next;
        }
        active.erase(std::remove_if(active.begin(), active.end(), [&](int32_t i) { return EndOf(ev[i]) <= cur; }),
                     active.end());
        while (!edges.empty() && edges.top() <= cur)
            edges.pop();
        int64_t until = next < i1 ? ev[next]->nStart : SEGMENT_SENTINEL;
        if (!edges.empty())
            until = std::min(until, edges.top());
        if (until == SEGMENT_SENTINEL && active.empty())
            break;

        if (active.empty()) {
            write(nullptr, -1, KIND_GAP, nullptr, nullptr);
        } else {
            int32_t ia = active.back();
            tEVENT* a = ev[ia];
            int64_t fiEnd = a->nStart + std::min(a->pFades->nFadeIn, a->nLength);
            int32_t kind = cur < fiEnd ? KIND_FADEIN : cur >= foStart(ia) ? KIND_FADEOUT : KIND_BODY;
            tEVENT* below = active.size() >= 2 ? ev[active[active.size() - 2]] : nullptr;
            tEVENT* under = active.size() >= 3 ? ev[active[active.size() - 3]] : nullptr;
            write(a, ia, kind, below, under);
        }
        cur = until;
    }
    *written = count;
    return cur;
}

// The first event starting at or after the time.
int32_t FirstStartingAt(tEVENT** ev, int32_t n, int64_t time)
{
    return static_cast<int32_t>(std::lower_bound(ev, ev + n, time, [](const tEVENT* e, int64_t t) { return e->nStart < t; }) - ev);
}

int64_t TrackEndFrom(tEVENT** ev, int32_t n, int64_t cur)
{
    int64_t end = n > 0 ? std::max<int64_t>(cur, 0) : 0;
    if (end >= EVENT_UNBOUNDED_LENGTH) {
        end = 0;
        for (int32_t i = 0; i < n; ++i)
            if (ev[i]->nLength != EVENT_UNBOUNDED_LENGTH)
                end = std::max(end, EndOf(ev[i]));
    }
    return end;
}

// FadeOutStart of each event into starts, and how many segments a sweep of all of them writes at
// most: each turn of the sweep ends at an event's start or at an edge an event pushed (its fade-in's
// end, its fade-out's start, its end: those after its start) and writes at most one segment; then
// the gap at the end and the sentinel. *slots: about how many slots they name (a body one, a fade
// up to two), which the sweep may outgrow where events nest.
int32_t SegmentBound(tEVENT** ev, int32_t n, int64_t* starts, int32_t* slots)
{
    int64_t bound = 3, named = 0;
    for (int32_t i = 0; i < n; ++i) {
        const tEVENT* e = ev[i];
        const int64_t start = e->nStart, end = EndOf(e);
        const int64_t fiEnd = start + std::min(e->pFades->nFadeIn, e->nLength);
        const int64_t foStart = starts[i] = FadeOutStart(ev, n, i);
        const int fadeIn = fiEnd > start && fiEnd != end;
        const int fadeOut = foStart > start && foStart != end && foStart != fiEnd;
        bound += 1 + (end > start) + fadeIn + fadeOut;
        named += 1 + 2 * fadeIn + 2 * fadeOut;
    }
    *slots = static_cast<int32_t>(std::min<int64_t>(named, 5 * static_cast<int64_t>(n)));
    return static_cast<int32_t>(std::min<int64_t>(bound, 4 * static_cast<int64_t>(n) + 5));
}

// Room for the segments a build writes, with some to spare for the updates that rewrite a run of
// them in place.
int32_t RoomFor(int32_t bound)
{
    return bound + bound / 8 + 16;
}

NKRESULT CreateSegmentList(tNKLIST** list, int32_t bound)
{
    return Model_CreateList(list, sizeof(tSEGMENT), RoomFor(bound), 16, NKLIST_NOSHRINK);
}

NKRESULT CreateSlotList(tNKLIST** list, int32_t slots)
{
    return Model_CreateList(list, sizeof(tSEGSLOT), RoomFor(slots), 16, NKLIST_NOSHRINK);
}

// An empty slot list with room for about that many slots: the track's own when it has that room,
// else a new one that replaces it (its segments are all to be written again).
NKRESULT ResetSlots(tTRACK* t, int32_t slots)
{
    const int32_t room = RoomFor(slots);
    if (!t->pSegmentSlots || t->pSegmentSlots->nCapacity < room) {
        tNKLIST* list = nullptr;
        NKRESULT hr = CreateSlotList(&list, slots);
        if (NK_FAILED(hr))
            return hr;
        NkList_Destroy(t->pSegmentSlots);
        t->pSegmentSlots = list;
    }
    t->pSegmentSlots->nCount = 0;
    return NK_S_OK;
}

// The address space left free beside the lists made ahead.
constexpr uint64_t kSpareListsRoom = 512u << 20;

// Segment lists made ahead, while the helpers of a read wait for its tracks, with the pages a cut
// writes already given by the system (a big list's first writes cost more than its cut): a track
// without a list takes the smallest that holds its segments. A list's pages are asked a megabyte
// at a time by whichever helpers are free: the system gives them to several threads at once
// several times as fast as to one, and the last tracks' lists are the read's last wait.
struct tSPARELISTS {
    struct tSPARE {
        tNKLIST* list = nullptr;
        tNKLIST* slots = nullptr;   // the slot list to go with it
        size_t bytes = 0;     // what a cut of its events writes (the room beyond is for edits)
        size_t slotBytes = 0;       // the same of its slots
        int32_t listChunks = 0;     // the megabytes of the list's first, then of the slots'
        int32_t chunks = 0;   // megabytes of those whose pages are to be asked
        int32_t next = 0;     // the first no thread took yet
        int32_t done = 0;
    };
    static constexpr size_t kChunkBytes = 1u << 20;

    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE made = CONDITION_VARIABLE_INIT;
    std::vector<tSPARE*> spares;
    int32_t making = 0;               // lists being made now
    std::atomic<int32_t> pending{0};  // chunks no thread took yet
    // Told when chunks wait for a free thread.
    void (*onPending)(void*) = nullptr;
    void* owner = nullptr;

    ~tSPARELISTS() { Clear(); }
    // Every list no track took goes (no thread asks its pages any more).
    void Clear()
    {
        AcquireSRWLockExclusive(&lock);
        std::vector<tSPARE*> gone;
        gone.swap(spares);
        pending = 0;
        ReleaseSRWLockExclusive(&lock);
        for (tSPARE* spare : gone)
            Free(spare);
    }
    // A list with room for the segments that many plain events (no fades) are cut into, and a slot
    // list for their slots, their pages to be asked. Made only while the address space has room
    // for them and for two such pairs besides: a track that needs more makes its own, and the
    // lists made in vain go only when the read's cutting ends.
    void Make(int32_t events)
    {
        AcquireSRWLockExclusive(&lock);
        ++making;
        ReleaseSRWLockExclusive(&lock);
        tSPARE* spare = NewSpare(events);
        AcquireSRWLockExclusive(&lock);
        --making;
        try {
            if (spare) {
                spares.push_back(spare);
                pending += spare->chunks;
            }
            spare = nullptr;
        } catch (const std::bad_alloc&) {
        }
        ReleaseSRWLockExclusive(&lock);
        WakeAllConditionVariable(&made);
        if (spare) {
            Free(spare);
        } else if (onPending) {
            onPending(owner);
        }
    }
    // Asks the pages of one chunk no thread took yet; false when there is none.
    bool TouchOne()
    {
        AcquireSRWLockExclusive(&lock);
        tSPARE* spare = nullptr;
        for (tSPARE* s : spares)
            if (s->next < s->chunks) {
                spare = s;
                break;
            }
        const int32_t chunk = spare ? Claim(spare) : -1;
        ReleaseSRWLockExclusive(&lock);
        if (spare)
            TouchChunk(spare, chunk);
        return spare != nullptr;
    }
    // The smallest list that holds bound segments, or null, with all its pages (this thread asks
    // those no thread took yet), and its slot list in *slots; wait: waits for the lists being made
    // when none holds them yet (what is half made costs less to wait for than a list of its own).
    tNKLIST* Take(int32_t bound, bool wait, tNKLIST** slots)
    {
        *slots = nullptr;
        AcquireSRWLockExclusive(&lock);
        tSPARE* spare = nullptr;
        for (;;) {
            size_t best = spares.size();
            for (size_t i = 0; i < spares.size(); ++i)
                if (spares[i]->list->nCapacity >= bound &&
                    (best == spares.size() || spares[i]->list->nCapacity < spares[best]->list->nCapacity ||
                     (spares[i]->list->nCapacity == spares[best]->list->nCapacity &&
                      spares[i]->done > spares[best]->done)))
                    best = i;
            if (best < spares.size()) {
                spare = spares[best];
                spares.erase(spares.begin() + static_cast<ptrdiff_t>(best));
                pending -= spare->chunks - spare->next;
                break;
            }
            if (!wait || !making)
                break;
            SleepConditionVariableSRW(&made, &lock, INFINITE, 0);
        }
        // No other thread takes a chunk of it now: this one asks the rest and waits for those taken.
        while (spare && spare->next < spare->chunks) {
            const int32_t chunk = spare->next++;
            ReleaseSRWLockExclusive(&lock);
            TouchPages(spare, chunk);
            AcquireSRWLockExclusive(&lock);
            ++spare->done;
        }
        while (spare && spare->done < spare->chunks)
            SleepConditionVariableSRW(&made, &lock, INFINITE, 0);
        ReleaseSRWLockExclusive(&lock);
        tNKLIST* list = spare ? spare->list : nullptr;
        if (spare)
            *slots = spare->slots;
        delete spare;
        return list;
    }

private:
    // Under the lock.
    int32_t Claim(tSPARE* spare)
    {
        --pending;
        return spare->next++;
    }
    void TouchChunk(tSPARE* spare, int32_t chunk)
    {
        TouchPages(spare, chunk);
        AcquireSRWLockExclusive(&lock);
        ++spare->done;
        ReleaseSRWLockExclusive(&lock);
        WakeAllConditionVariable(&made);
    }
    static void TouchPages(tSPARE* spare, int32_t chunk)
    {
        const bool slots = chunk >= spare->listChunks;
        const size_t bytes = slots ? spare->slotBytes : spare->bytes;
        const size_t from = static_cast<size_t>(slots ? chunk - spare->listChunks : chunk) * kChunkBytes;
        const size_t to = bytes - from > kChunkBytes ? from + kChunkBytes : bytes;
        volatile char* items = static_cast<volatile char*>((slots ? spare->slots : spare->list)->pItems);
        for (size_t at = from; at < to; at += 4096)
            items[at] = 0;
    }
    static tSPARE* NewSpare(int32_t events)
    {
        const int32_t bound = 2 * events + 3;
        const uint64_t size = static_cast<uint64_t>(RoomFor(bound)) * sizeof(tSEGMENT) +
                              static_cast<uint64_t>(RoomFor(events)) * sizeof(tSEGSLOT);
        MEMORYSTATUSEX memory = {sizeof(memory)};
        if (!GlobalMemoryStatusEx(&memory) || memory.ullAvailVirtual < kSpareListsRoom + 3 * size)
            return nullptr;
        auto* spare = new (std::nothrow) tSPARE;
        if (!spare)
            return nullptr;
        if (NK_FAILED(CreateSegmentList(&spare->list, bound)) || NK_FAILED(CreateSlotList(&spare->slots, events))) {
            Free(spare);
            return nullptr;
        }
        spare->bytes = static_cast<size_t>(bound) * sizeof(tSEGMENT);
        spare->slotBytes = static_cast<size_t>(events) * sizeof(tSEGSLOT);
        spare->listChunks = static_cast<int32_t>((spare->bytes + kChunkBytes - 1) / kChunkBytes);
        spare->chunks = spare->listChunks + static_cast<int32_t>((spare->slotBytes + kChunkBytes - 1) / kChunkBytes);
        return spare;
    }
    static void Free(tSPARE* spare)
    {
        NkList_Destroy(spare->list);
        NkList_Destroy(spare->slots);
        delete spare;
    }
};

// The storage is not cleared: a big track's list would touch several times the memory its
// segments use.
NKRESULT EnsureCapacity(tTRACK* t, int32_t bound, tSPARELISTS* spares, bool wait)
{
    const int32_t room = RoomFor(bound);
    tNKLIST* slots = nullptr;
    if (!t->pSegments && spares && (t->pSegments = spares->Take(bound, wait, &slots)) != nullptr) {
        InterlockedIncrement(reinterpret_cast<volatile LONG*>(&CSegmentBuilds::s_SparesTaken));
        // A track's own slot list stays (the cut finds whether it has room).
        if (!t->pSegmentSlots)
            t->pSegmentSlots = slots;
        else
            NkList_Destroy(slots);
        return NK_S_OK;
    }
    if (!t->pSegments)
        return CreateSegmentList(&t->pSegments, bound);
    if (t->pSegments->nCapacity < bound)
        return NkList_GrowAllocated(t->pSegments, room);
    return NK_S_OK;
}

// The rebuild of TrackSegments_Build; the caller holds the project lock (for the thread that
// runs this, when it is a helper of TrackSegments_BuildMany).
NKRESULT BuildHeld(tTRACK* t, int reset, tSPARELISTS* spares = nullptr)
{
    const int32_t n = t->pEvents ? t->pEvents->nCount : 0;
    tEVENT** ev = n ? static_cast<tEVENT**>(t->pEvents->pItems) : nullptr;
    std::vector<int64_t> fadeOutStarts;
    try {
        fadeOutStarts.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    AdjustFades(t, ev, 0, n, reset);
    int32_t slots = 0;
    NKRESULT result = EnsureCapacity(t, SegmentBound(ev, n, fadeOutStarts.data(), &slots), spares,
                                     n >= CSegmentBuilds::s_EventsAhead);
    if (NK_SUCCEEDED(result))
        result = ResetSlots(t, slots);
    if (NK_FAILED(result))
        return result;

    tSEGMENT* seg = static_cast<tSEGMENT*>(t->pSegments->pItems);
    int32_t count = 0;
    CSlotSink sink(t->pSegmentSlots, seg, true);
    int64_t cur = Sweep(t, ev, n, 0, n, n ? std::min<int64_t>(0, ev[0]->nStart) : 0, seg, &sink, &count,
                        fadeOutStarts.data());
    if (sink.Failed()) {
        // Its segments name a slot that is gone: the track plays and shows nothing until cut again.
        t->pSegments->nCount = 0;
        t->pSegmentSlots->nCount = 0;
        return NK_E_OUTOFMEMORY;
    }
    if (n > 0) {
        tSEGMENT& gap = seg[count++];
        gap = {};
        ClearSlots(gap);
        gap.nStart = cur;
        gap.dwLayer = (n - 1) % 2 == 1 ? SEGLAYER_B : SEGLAYER_A;
        tSEGMENT& sentinel = seg[count++];
        sentinel = gap;
        sentinel.nStart = SEGMENT_SENTINEL;
    }
    t->pSegments->nCount = count;
    t->nEnd = TrackEndFrom(ev, n, cur);
    for (int32_t i = 0; i < n; ++i)
        Event_SetFadeFlagBits(ev[i], kFadeClearAfter, 0);
    t->dwFlags &= ~TRKF_CONTENTCHANGED;
    t->bRangeChanged = 0;
    return result;
}

// Tracks of a big project rebuilt on a few threads: each list is new memory the system gives page
// by page, which several threads get faster than one (each thread needs only a small stack). A
// read whose media files opened last hands all its tracks over at once: more threads cut them in
// fewer rounds.
constexpr int32_t kBuildThreads = 11;
constexpr int64_t kEventsForThreads = 65536;

struct tMANYBUILD {
    tTRACK* const* tracks;
    int32_t count;
    int reset;
    NKRESULT* results;
    std::atomic<int32_t> next{0};
};

void BuildNext(tMANYBUILD* m)
{
    for (int32_t i; (i = m->next.fetch_add(1)) < m->count;)
        m->results[i] = BuildHeld(m->tracks[i], m->reset);
}

DWORD WINAPI BuildThread(void* context)
{
    BuildNext(static_cast<tMANYBUILD*>(context));
    return 0;
}

}  // namespace

NKRESULT TrackSegments_Build(tTRACK* t, int reset)
{
    if (!t)
        return NK_E_INVALIDARG;
    // The engines read the list without the lock: they leave the track while it is rewritten.
    CTrackEdit edit(t);
    return BuildHeld(t, reset);
}

void TrackSegments_BuildMany(tPROJECT* project, tTRACK* const* tracks, int32_t count, int reset, NKRESULT* results)
{
    if (!tracks || !results || count <= 0)
        return;
    CProjectLock lock(project, 1);
    // The engines read the lists without the lock: they leave the tracks while they are rewritten
    // (held here, by the thread whose lock the helpers work under, until that lock ends).
    int64_t events = 0;
    for (int32_t i = 0; i < count; ++i) {
        Track_HoldForEdit(tracks[i]);
        events += tracks[i]->pEvents ? tracks[i]->pEvents->nCount : 0;
    }
    tMANYBUILD m;
    m.tracks = tracks;
    m.count = count;
    m.reset = reset;
    m.results = results;
    HANDLE helpers[kBuildThreads - 1];
    int32_t started = 0;
    if (events >= kEventsForThreads)
        for (; started < kBuildThreads - 1 && started + 1 < count; ++started) {
            helpers[started] = CreateThread(nullptr, 64 * 1024, BuildThread, &m, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                            nullptr);
            if (!helpers[started])
                break;
        }
    BuildNext(&m);
    if (started) {
        WaitForMultipleObjects(static_cast<DWORD>(started), helpers, TRUE, INFINITE);
        for (int32_t i = 0; i < started; ++i)
            CloseHandle(helpers[i]);
    }
}

// ---- the builds of a project being read ----

namespace {

// The address space kept free beside the helpers' lists, and what each helper needs of it (its
// track's list in the making, at most some tens of megabytes for the biggest tracks).
constexpr uint64_t kBuildSpareAddressSpace = 256u << 20;
constexpr uint64_t kBuildAddressSpaceEach = 128u << 20;

}  // namespace

// A smaller list's pages cost little.
int32_t CSegmentBuilds::s_EventsAhead = 4096;
int32_t CSegmentBuilds::s_SparesTaken = 0;

struct CSegmentBuilds::tSTATE {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
    std::vector<tTRACK*> tracks;   // in the order added
    size_t next = 0;               // the first no thread took yet
    std::vector<int32_t> ahead;    // the event counts of lists to make ahead
    size_t nextAhead = 0;
    size_t bigTaken = 0;           // the tracks taken with lists big enough to be made ahead
    tSPARELISTS spares;
    bool closing = false;
    bool discarded = false;
    NKRESULT result = NK_S_OK;     // the first failure
    std::vector<HANDLE> threads;
    CHelperThreads helpers;

    // The next track to cut, or null once there is none (waiting for one unless closing or told
    // not to wait); else, for a helper, the events of a list to make ahead (*events), and else
    // whether chunks of the lists made ahead wait for their pages (*touch).
    tTRACK* Take(bool wait, int32_t* events = nullptr, bool* touch = nullptr)
    {
        AcquireSRWLockExclusive(&lock);
        while (wait && next == tracks.size() && (!events || nextAhead == ahead.size()) &&
               (!touch || spares.pending.load() <= 0) && !closing)
            SleepConditionVariableSRW(&wake, &lock, INFINITE, 0);
        tTRACK* t = next < tracks.size() ? tracks[next++] : nullptr;
        if (t && t->pEvents && t->pEvents->nCount >= s_EventsAhead)
            ++bigTaken;
        // The lists made ahead go to the big tracks in the order their events came in: one whose
        // track is being cut already would be made in vain (and given back when the cutting ends).
        if (nextAhead < bigTaken)
            nextAhead = bigTaken < ahead.size() ? bigTaken : ahead.size();
        if (!t && events && nextAhead < ahead.size() && !closing)
            *events = ahead[nextAhead++];
        if (!t && touch && !(events && *events) && !closing)
            *touch = spares.pending.load() > 0;
        ReleaseSRWLockExclusive(&lock);
        return t;
    }
    // Helpers waiting for work hear of chunks to ask.
    static void Wake(void* context)
    {
        auto* s = static_cast<tSTATE*>(context);
        AcquireSRWLockExclusive(&s->lock);
        ReleaseSRWLockExclusive(&s->lock);
        WakeAllConditionVariable(&s->wake);
    }
    // Appended for the helpers unless closing; false when it is not.
    template <class T>
    bool Queue(std::vector<T>& to, T item)
    {
        AcquireSRWLockExclusive(&lock);
        bool added = !closing;
        if (added) {
            try {
                to.push_back(item);
            } catch (const std::bad_alloc&) {
                added = false;
            }
        }
        ReleaseSRWLockExclusive(&lock);
        if (added)
            WakeConditionVariable(&wake);
        return added;
    }
    void Cut(tTRACK* t)
    {
        NKRESULT hr = BuildHeld(t, 1, &spares);
        if (NK_FAILED(hr))
            Fail(hr);
    }
    void Fail(NKRESULT hr)
    {
        AcquireSRWLockExclusive(&lock);
        if (NK_SUCCEEDED(result))
            result = hr;
        ReleaseSRWLockExclusive(&lock);
    }
    static DWORD WINAPI Helper(void* context)
    {
        auto* s = static_cast<tSTATE*>(context);
        for (;;) {
            int32_t events = 0;
            bool touch = false;
            if (tTRACK* t = s->Take(true, &events, &touch))
                s->Cut(t);
            else if (events)
                s->spares.Make(events);
            else if (touch)
                s->spares.TouchOne();
            else
                break;
        }
        s->helpers.Leave();
        return 0;
    }
};

CSegmentBuilds::~CSegmentBuilds()
{
    Wait();
    delete m_state;
}

bool CSegmentBuilds::Prepare(tPROJECT* project)
{
    if (m_state || !project)
        return m_state != nullptr;
    m_state = new (std::nothrow) tSTATE;
    if (!m_state)
        return false;
    m_state->spares.onPending = tSTATE::Wake;
    m_state->spares.owner = m_state;
    try {
        m_state->tracks.reserve(64);
    } catch (const std::bad_alloc&) {
        delete m_state;
        m_state = nullptr;
        return false;
    }
    return true;
}

bool CSegmentBuilds::Start(tPROJECT* project)
{
    // A state made before is another thread's to queue to already: it stays.
    const bool prepared = m_state != nullptr;
    if (!Prepare(project))
        return false;
    if (!m_state->threads.empty())
        return true;
    if (!m_state->helpers.Start(kBuildThreads - 1, kBuildSpareAddressSpace, kBuildAddressSpaceEach, 64 * 1024,
                                tSTATE::Helper, m_state, &m_state->threads)) {
        if (!prepared) {
            delete m_state;
            m_state = nullptr;
        }
        return false;
    }
    return true;
}

void CSegmentBuilds::Reserve(int32_t events)
{
    if (m_state && events >= s_EventsAhead)
        m_state->Queue(m_state->ahead, events);
}

void CSegmentBuilds::Add(tTRACK* track)
{
    if (!m_state || !track)
        return;
    // The engines read the lists without the lock: the track is held until the reader's lock ends.
    Track_HoldForEdit(track);
    if (!m_state->Queue(m_state->tracks, track))
        m_state->Fail(NK_E_OUTOFMEMORY);
}

NKRESULT CSegmentBuilds::Wait()
{
    if (!m_state)
        return NK_S_OK;
    // The waiting thread cuts too.
    while (tTRACK* t = m_state->Take(false))
        m_state->Cut(t);
    AcquireSRWLockExclusive(&m_state->lock);
    m_state->closing = true;
    ReleaseSRWLockExclusive(&m_state->lock);
    WakeAllConditionVariable(&m_state->wake);
    // The helpers end their cuts and leave; their threads end on their own.
    m_state->helpers.WaitAllLeft();
    for (HANDLE t : m_state->threads)
        CloseHandle(t);
    m_state->threads.clear();
    // What no track took goes now.
    m_state->spares.Clear();
    return m_state->result;
}

void CSegmentBuilds::Discard()
{
    if (!m_state)
        return;
    Wait();
    if (m_state->discarded)
        return;
    m_state->discarded = true;
    for (tTRACK* t : m_state->tracks) {
        Track_FreeSegments(t);
        t->nEnd = 0;
        t->dwFlags |= TRKF_CONTENTCHANGED;
    }
}

bool CSegmentBuilds::Built() const
{
    return m_state && m_state->closing && !m_state->discarded && NK_SUCCEEDED(m_state->result);
}

namespace {

// The cut of TrackSegments_Update; the caller holds the track for the edit. Falls back to
// BuildHeld with reset.
NKRESULT UpdateHeld(tTRACK* t, int64_t from, int64_t to, int reset)
{
    const int32_t n = t->pEvents ? t->pEvents->nCount : 0;
    int32_t segments = Track_GetSegmentCount(t);
    // Without a list the whole track is cut again (also where the run's segments outgrow the list).
    if (segments < 2 || n == 0)
        return BuildHeld(t, reset);
    tEVENT** ev = static_cast<tEVENT**>(t->pEvents->pItems);
    tSEGMENT* seg = static_cast<tSEGMENT*>(t->pSegments->pItems);
    // From the gap before the range to the gap after it nothing else changes: no event runs there.
    int32_t sa = std::max(Track_FindSegmentAt(t, from), 0);
    while (sa > 0 && seg[sa].pA)
        --sa;
    int32_t se = std::max(Track_FindSegmentAt(t, to), sa);
    if (seg[se].nStart < to)
        ++se;
    se = std::max(se, sa + 1);
    while (se < segments - 1 && seg[se].pA)
        ++se;
    if (se >= segments - 1)
        se = segments - 2;    // the gap at the end
    const int64_t S = sa == 0 ? std::min<int64_t>(0, seg[0].nStart) : seg[sa].nStart;
    const int64_t E = seg[se].nStart;
    const bool atEnd = se == segments - 2;
    int32_t i0 = FirstStartingAt(ev, n, S);
    int32_t i1 = atEnd ? n : FirstStartingAt(ev, n, E);
    AdjustFades(t, ev, i0, i1, reset);

    std::vector<tSEGMENT> fresh(4 * (i1 - i0) + 2);
    // The run's slots go after the list's (those of the old run are left unused): a list without
    // room for the most the run names is cut whole again, which also drops the unused ones.
    tNKLIST* slotList = t->pSegmentSlots;
    if (!slotList || slotList->nCapacity - slotList->nCount < 2 * static_cast<int64_t>(fresh.size()))
        return BuildHeld(t, reset);
    const int32_t slotsBefore = slotList->nCount;
    CSlotSink sink(slotList, fresh.data(), false);
    int32_t m = 0;
    int64_t cur = Sweep(t, ev, n, i0, i1, S, fresh.data(), &sink, &m);
    if (sink.Failed()) {
        slotList->nCount = slotsBefore;
        return BuildHeld(t, reset);
    }
    // The old run [sa, se) is replaced; the gap at se now starts where the run's events end.
    if (m != se - sa) {
        int32_t total = segments - (se - sa) + m;
        if (total > t->pSegments->nCapacity)
            return BuildHeld(t, reset);
        std::memmove(seg + sa + m, seg + se, static_cast<size_t>(segments - se) * sizeof(tSEGMENT));
        t->pSegments->nCount = total;
    }
    if (m > 0)
        std::copy(fresh.begin(), fresh.begin() + m, seg + sa);
    tSEGMENT& gap = seg[sa + m];
    gap.nStart = std::max(cur, S);
    if (atEnd)
        t->nEnd = TrackEndFrom(ev, n, cur);
    for (int32_t i = i0; i < i1; ++i)
        Event_SetFadeFlagBits(ev[i], kFadeClearAfter, 0);
    return NK_S_OK;
}

}  // namespace

NKRESULT TrackSegments_Update(tTRACK* t, int64_t from, int64_t to)
{
    if (!t || from > to)
        return NK_E_INVALIDARG;
    CTrackEdit edit(t);
    return UpdateHeld(t, from, to, 0);
}

NKRESULT TrackSegments_BuildChanged(tTRACK* t, int reset)
{
    if (!t)
        return NK_E_INVALIDARG;
    CTrackEdit edit(t);
    if (!t->bRangeChanged || (t->dwFlags & TRKF_CONTENTCHANGED))
        return BuildHeld(t, reset);
    t->bRangeChanged = 0;
    const NKRESULT hr = UpdateHeld(t, t->nChangedFrom, t->nChangedTo, reset);
    if (NK_FAILED(hr))
        t->dwFlags |= TRKF_CONTENTCHANGED;
    return hr;
}

const tSEGSLOT g_EmptySegmentSlot = {};

void Track_FreeSegments(tTRACK* t)
{
    NkList_Destroy(t->pSegments);
    t->pSegments = nullptr;
    NkList_Destroy(t->pSegmentSlots);
    t->pSegmentSlots = nullptr;
}

int32_t Track_GetSegmentCount(const tTRACK* t)
{
    return t && t->pSegments ? t->pSegments->nCount : 0;
}

const tSEGMENT* Track_GetSegment(const tTRACK* t, int32_t n)
{
    if (n < 0 || n >= Track_GetSegmentCount(t))
        return nullptr;
    return static_cast<const tSEGMENT*>(t->pSegments->pItems) + n;
}

int32_t Track_FindSegmentAt(const tTRACK* t, int64_t time)
{
    int32_t count = Track_GetSegmentCount(t);
    if (count == 0)
        return -1;
    const tSEGMENT* s = static_cast<const tSEGMENT*>(t->pSegments->pItems);
    return Model_LastAtOrBefore(s, count, time, [](const tSEGMENT& x) { return x.nStart; });
}

tEVENT* Track_GetSegmentAt(const tTRACK* t, int64_t time)
{
    int32_t n = Track_FindSegmentAt(t, time);
    const tSEGMENT* s = n >= 0 ? Track_GetSegment(t, n) : nullptr;
    return s ? s->pA : nullptr;
}

int64_t Event_MapToSourceFrame(tPROJECT* project, tEVENT* e, int64_t t, double* speed, double* fraction,
                               int64_t* loops, int32_t* velocityPoint, int64_t* sourceTime)
{
    double spd = 1.0, frac = 0.0;
    int64_t loopCount = 0, source = 0;
    int32_t point = -1;
    auto done = [&](int64_t frame) {
        if (speed)
            *speed = spd;
        if (fraction)
            *fraction = frac;
        if (loops)
            *loops = loopCount;
        if (velocityPoint)
            *velocityPoint = point;
        if (sourceTime)
            *sourceTime = source;
        return frame;
    };
    if (!e || e->nLength <= 0)
        return done(-1);
    const tTAKE* take = e->pActiveTake;
    if (!take || !take->pMedia)
        return done(0);
    // A time on a frame boundary selects that frame.
    t += 30;
    const tMEDIASTREAM* stream = Media_FindStream(take->pMedia, e->nType);
    double rate = Event_GetVideoFormat(project, e, nullptr, nullptr, nullptr);
    if (!stream || rate <= 0)
        return done(0);
    double velocity = 1.0;
    double mean = Event_GetMeanVelocity(e, t, &velocity, velocityPoint ? &point : nullptr);
    spd = velocity * e->dRate;
    source = static_cast<int64_t>(static_cast<double>(take->nOffset + static_cast<int64_t>(std::floor(mean * t))) * e->dRate);
    const int64_t L = stream->tLength;
    if ((e->dwFlags & EVF_LOOP) || velocityPoint) {
        if (L > 0) {
            loopCount = source / L;
            source %= L;
            if (source < 0) {
                source += L;
                --loopCount;
            }
        } else {
            source = 0;
        }
    } else {
        if (source < 0)
            source = 0;
        if (L > 0 && source >= L)
            source = L - 1;
    }
    double under = e->props.pKind && e->nType == TRACKTYPE_VIDEO && e->props.pVideo->dUndersample > 0
                       ? e->props.pVideo->dUndersample
                       : 1.0;
    int64_t frame;
    if (under != 1.0) {
        double v = std::floor(under * (static_cast<double>(source) * 1e-7 * rate + 0.00001));
        frame = static_cast<int64_t>(std::floor(v / under));
        frac = v / under - static_cast<double>(frame);
    } else {
        double x = static_cast<double>(source) * 1e-7 * rate;
        frame = static_cast<int64_t>(std::floor(x));
        frac = x - std::floor(x);
    }
    int64_t frameEnd = stream->nType == MEDIASTREAM_VIDEO && stream->video.nFrameCount > 0
                           ? stream->video.nFrameCount
                           : static_cast<int64_t>(std::floor(static_cast<double>(L) * 1e-7 * rate));
    frame = std::clamp<int64_t>(frame, 0, std::max<int64_t>(frameEnd - 1, 0));
    return done(frame);
}

int64_t Event_MapTimelineToSourceFrame(tPROJECT* project, tEVENT* e, int64_t time, double* speed, double* fraction)
{
    if (!e)
        return -1;
    return Event_MapToSourceFrame(project, e, time - e->nStart, speed, fraction, nullptr, nullptr, nullptr);
}

namespace {

double FrameRateOf(const tMEDIASTREAM* s)
{
    return s->video.desc.dFrameRate > 0 ? s->video.desc.dFrameRate : 0.0;
}

}  // namespace

// Overlapping and adjacent ranges merge.
NKRESULT RangeList_Add(tNKLIST** list, int64_t start, int64_t length, int32_t whole)
{
    if (!*list) {
        NKRESULT hr = Model_CreateList(list, sizeof(tSTREAMRANGE), 16, 16, NKLIST_NOSHRINK | NKLIST_ZEROFILL);
        if (NK_FAILED(hr))
            return hr;
    }
    auto* r = static_cast<tSTREAMRANGE*>((*list)->pItems);
    int64_t end = start + length;
    for (int32_t i = 0; i < (*list)->nCount;) {
        int64_t re = r[i].tStart + r[i].tLength;
        if (r[i].tStart <= end && start <= re) {
            start = std::min(start, r[i].tStart);
            end = std::max(end, re);
            whole |= r[i].nFlag;
            NkList_DeleteList(*list, i, 1, 0);
            r = static_cast<tSTREAMRANGE*>((*list)->pItems);
            continue;
        }
        ++i;
    }
    int32_t at = 0;
    while (at < (*list)->nCount && r[at].tStart < start)
        ++at;
    tSTREAMRANGE item = {};
    item.tStart = start;
    item.tLength = end - start;
    item.nFlag = whole;
    return NkList_InsertList(*list, at, &item, 1);
}


NKRESULT Event_ComputeUsedMediaRange(tEVENT* e, int64_t* outStart, int64_t* outLength, int32_t* outWhole,
                                     int64_t margin, int rounding)
{
    if (!e || !outStart || !outLength || !outWhole)
        return NK_E_INVALIDARG;
    *outStart = *outLength = 0;
    *outWhole = 0;
    const tTAKE* take = e->pActiveTake;
    if (!take || !take->pMedia)
        return NK_S_OK;
    if (e->nType != TRACKTYPE_AUDIO && e->nType != TRACKTYPE_VIDEO)
        return NK_S_FALSE;
    const tMEDIASTREAM* s = StreamOf(e, e->nType);
    if (!s || (take->pMedia->dwFlags & MEDIAF_OFFLINE) || (s->dwFlags & STREAMF_UNUSABLE))
        return NK_S_FALSE;
    const int64_t L = s->tLength;
    const double rate = e->dRate;
    int64_t start = static_cast<int64_t>(rate * static_cast<double>(take->nOffset));
    int64_t length = static_cast<int64_t>(rate * static_cast<double>(e->nLength));
    double fps = 0.0;
    uint32_t sampleRate = 0;
    if (e->nType == TRACKTYPE_AUDIO) {
        sampleRate = s->audio.pFormat ? s->audio.pFormat->nSamplesPerSec : 0;
        if (rounding && sampleRate)
            margin = std::max<int64_t>(margin, Time_FromSampleCount(1, sampleRate));
    } else {
        fps = FrameRateOf(s);
        if (EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_VELOCITY)) {
            // Varying speed: every velocity point and the last moment map into the media.
            const tENVELOPE* v = EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_VELOCITY);
            std::vector<int64_t> times;
            for (int32_t i = 0; i < Envelope_GetCount(v); ++i)
                times.push_back(Envelope_Points(v)[i].nTime);
            times.push_back(e->nLength - 1);
            for (int64_t p : times) {
                double mean = Event_GetMeanVelocity(e, p, nullptr, nullptr);
                int64_t at = static_cast<int64_t>(rate * (static_cast<double>(take->nOffset) + mean * static_cast<double>(p)));
                start = std::min(start, at);
                length = std::max(length, at);
            }
        }
        if (rounding && fps > 0)
            margin = std::max<int64_t>(margin, static_cast<int64_t>(std::floor(10000000.0 / fps + 0.5)));
    }
    if ((e->dwFlags & EVF_LOOP) && start + length > L) {
        start = 0;
        length = L;
    } else {
        start = std::max<int64_t>(0, start - margin);
        length = std::max<int64_t>(0, std::min(length + 2 * margin, L - start));
        if (rounding) {
            int64_t end = start + length;
            if (sampleRate) {
                start = Time_FromSampleCount(Time_ToSampleCount(start, sampleRate), sampleRate);
                end = Time_FromSampleCount(Time_ToSampleCount(end, sampleRate), sampleRate);
            } else if (fps > 0) {
                auto snap = [fps](int64_t x) {
                    double frames = std::floor(fps * static_cast<double>(x) * 1e-7 + 0.00001);
                    return static_cast<int64_t>(std::floor(frames / fps * 10000000.0 + 0.5));
                };
                start = snap(start);
                end = snap(end);
            }
            length = std::max<int64_t>(end - start, 0);
        }
    }
    *outStart = start;
    *outLength = length;
    *outWhole = start < 5 && start + length > L - 5 ? 1 : 0;
    return NK_S_OK;
}

NKRESULT Event_GetUsedMediaRange(tEVENT* e, int64_t* outStart, int64_t* outLength, int32_t* outWhole,
                                 int64_t margin, int rounding)
{
    const tMEDIASTREAM* s = e ? StreamOf(e, e->nType) : nullptr;
    if (s && outStart && outLength && outWhole &&
        ((s->nType == MEDIASTREAM_AUDIO && s->audio.pLoopResult) || (s->nType == MEDIASTREAM_VIDEO && !Stream_IsTrimmableVideo(s)))) {
        *outStart = 0;
        *outLength = std::max<int64_t>(s->tLength, 1);
        *outWhole = 1;
        return NK_S_OK;
    }
    return Event_ComputeUsedMediaRange(e, outStart, outLength, outWhole, margin, rounding);
}

NKRESULT Event_AddUsedMediaRange(tEVENT* e, int64_t margin)
{
    const tTAKE* take = e ? e->pActiveTake : nullptr;
    if (!take || !take->pMedia || (take->pMedia->dwFlags & (MEDIAF_GENERATED | MEDIAF_OFFLINE)))
        return NK_S_FALSE;
    int64_t start = 0, length = 0;
    int32_t whole = 0;
    NKRESULT hr = Event_GetUsedMediaRange(e, &start, &length, &whole, margin, 1);
    if (hr != NK_S_OK)
        return hr;
    if (length <= 0)
        return NK_S_OK;
    tMEDIA* media = take->pMedia;
    if (media->dwFlags & MEDIAF_SUBCLIP) {
        int32_t reversed = 0;
        Subclip_MapToParent(&media, &start, length, &reversed);
        if (!media || (media->dwFlags & MEDIAF_OFFLINE))
            return NK_S_FALSE;
    }
    tMEDIASTREAM* s = Media_FindNthStream(media, e->nType, take->nStream);
    if (!s)
        return NK_S_FALSE;
    if (media->dwFlags & MEDIAF_IMAGESEQUENCE)
        return RangeList_Add(&s->pUsedRanges, 0, s->tLength, 1);
    return RangeList_Add(&s->pUsedRanges, start, length, whole);
}
