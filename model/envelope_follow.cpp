/*
 * Moves envelope points along with the events they lie under. The track's segments are turned into
 * a list of time spans, the points inside the spans shift by a delta, and points that stay but lie
 * where the moved ones land are removed. Each new point list is built in a copy and stored with
 * one call, with point 0 kept in front. For a drag, Track_SaveEnvelopeSnapshot comes first, each
 * Track_MoveEnvelopesWithEvents starts again from that snapshot, and Track_DropEnvelopeSnapshot
 * ends it. Moves between tracks are recorded in a move map, which TrackMoveMap_Apply carries out
 * and frees.
 */
#include "model/envelope_follow.h"

#include "framework/mem.h"
#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "include/prefs.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "nklist.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bits of an event's dwFlags. The mate bit counts only together with the edit bit: an event with
// the mate bit alone passes none of the mark filters.
constexpr uint32_t kEditMark = 0x800000;
constexpr uint32_t kMateMark = 0x1000000;

using Points = std::vector<tNKENVELOPE_PT>;

// A point with the note whether it was shifted, which decides ties in the sort and fills the move
// marks.
struct tMOVED {
    tNKENVELOPE_PT pt;
    bool moved;
};

const tENVSPAN* SpanItems(const tNKLIST* spans)
{
    return spans ? static_cast<const tENVSPAN*>(spans->pItems) : nullptr;
}

// Spans are half open: {100, 50} holds 100 to 149 but not 150, so spans that touch don't both
// claim a point.
bool InSpans(int64_t t, const tENVSPAN* spans, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (t >= spans[i].nStart && t < spans[i].nStart + spans[i].nLength)
            return true;
    return false;
}

int32_t SpanOf(int64_t t, const tENVSPAN* spans, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (t >= spans[i].nStart && t < spans[i].nStart + spans[i].nLength)
            return i;
    return -1;
}

// Returns a copy, because the edit list is valid only until the next edit and the callers go on
// reading the old points while they build the new list.
Points GetPoints(const tENVELOPE* e)
{
    const tNKENVELOPE_PT* p = Envelope_Points(e);
    return Points(p, p + Envelope_GetCount(e));
}

// Landing ranges cleared of points that stay: type 0 the whole moved span, types 1 and 2 only the
// stretch between the first and last moved point (when they differ).
struct tRANGE {
    int64_t from, to;    // inclusive
};

// Expects the points at their times before the move. With span {100, 50}, points at 110 and 140
// and a delta of 50, type 0 gives 150 to 199 and the other types give 160 to 190. Point 0 is left
// out since it doesn't move.
std::vector<tRANGE> LandingRanges(const Points& p, int64_t delta, const tENVSPAN* spans, int32_t count, int type)
{
    std::vector<tRANGE> out;
    for (int32_t s = 0; s < count; ++s) {
        if (type == 0) {
            out.push_back({spans[s].nStart + delta, spans[s].nStart + spans[s].nLength + delta - 1});
            continue;
        }
        // Starts inverted, so a span without points fails the test below, as does one with a
        // single point or with all its points at the same time; these clear nothing.
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (size_t i = 1; i < p.size(); ++i)
            if (SpanOf(p[i].nTime, spans, count) == s) {
                lo = std::min(lo, p[i].nTime);
                hi = std::max(hi, p[i].nTime);
            }
        if (lo < hi)
            out.push_back({lo + delta, hi + delta});
    }
    return out;
}

bool InRanges(int64_t t, const std::vector<tRANGE>& ranges)
{
    for (const tRANGE& r : ranges)
        if (t >= r.from && t <= r.to)
            return true;
    return false;
}

// Point 0 first, then the rest in time order, moved points first at equal times.
void MergeAfterFirst(std::vector<tMOVED>& rest)
{
    // The sort is stable, so points with the same time and the same moved state keep the order
    // they had, which matters for a jump drawn by two points at one time.
    std::stable_sort(rest.begin(), rest.end(), [](const tMOVED& a, const tMOVED& b) {
        if (a.pt.nTime != b.pt.nTime)
            return a.pt.nTime < b.pt.nTime;
        return a.moved && !b.moved;
    });
}

// Takes point 0 apart from the rest, so the list handed on is never empty. The marks run parallel
// to the stored points, point 0 always being unmarked; pMoveMarks must have a byte for each stored
// point. They are written only once the points are in.
NKRESULT Store(tENVELOPE* e, const tNKENVELOPE_PT& first, const std::vector<tMOVED>& rest)
{
    Points out{first};
    for (const tMOVED& m : rest)
        out.push_back(m.pt);
    NKRESULT hr = Envelope_ReplacePoints(e, out.data(), static_cast<int32_t>(out.size()));
    if (NK_SUCCEEDED(hr) && e->pMoveMarks) {
        e->pMoveMarks[0] = 0;
        for (size_t i = 0; i < rest.size(); ++i)
            e->pMoveMarks[i + 1] = rest[i].moved ? 1 : 0;
    }
    return hr;
}

// A preference outside 0 to 2 is taken as the nearest valid type.
int FollowType()
{
    return std::clamp(g_Prefs.envelopeFollowType, 0, 2);
}

// The track's set takes the snapshot's points, envelope by envelope, without remaking the envelopes
// the engine may be reading.
NKRESULT CopyPointsBack(tTRACK* t, const tENVELOPESET* snapshot)
{
    // Envelopes are matched by kind. One that the track has lost since is made anew with the
    // snapshot's range and default; one that only the track has is left as it is.
    for (int32_t i = 0; i < EnvelopeSet_GetCount(snapshot); ++i) {
        const tENVELOPE* from = EnvelopeSet_GetAt(snapshot, i);
        tENVELOPE* to = EnvelopeSet_Find(&t->envelopes, from->nKind);
        Points p = GetPoints(from);
        NKRESULT hr;
        if (!to) {
            hr = EnvelopeSet_CreateEnvelope(&t->envelopes, snapshot->nTimeOffset, snapshot->nSpan, from->fMin,
                                            from->fMax, from->fDefault, from->nKind, static_cast<int32_t>(p.size()),
                                            p.data());
        } else {
            hr = Envelope_ReplacePoints(to, p.data(), static_cast<int32_t>(p.size()));
        }
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

}  // namespace

// No event and a locked event fail under every filter, which is also how gaps between events are
// told from followed events. SPANFILTER_MARKED takes the default branch and accepts moved events
// and mates alike.
bool Event_PassesSpanFilter(const tEVENT* e, int32_t filter)
{
    if (!e || (e->dwFlags & EVF_LOCK))
        return false;
    switch (filter) {
    case SPANFILTER_MOVED:
        return (e->dwFlags & kEditMark) && !(e->dwFlags & kMateMark);
    case SPANFILTER_MATES:
        return (e->dwFlags & kEditMark) && (e->dwFlags & kMateMark);
    case SPANFILTER_SELECTED:
        return (e->dwFlags & EVF_SELECTED) != 0;
    default:
        return (e->dwFlags & kEditMark) != 0;
    }
}

int64_t EnvelopeSet_PixelsToTime(const tENVELOPESET* set, int32_t pixels)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 0);
    if (!set)
        return 0;
    int32_t width = set->rcLane.right - set->rcLane.left;
    if (width < 1)
        return 0;
    // Half the width is added before the division to round to the nearest unit. A lane 800 pixels
    // wide that spans 100000 units gives (400 + 800000) / 800 = 1000 for 8 pixels. A lane narrower
    // than one pixel was answered with 0 above, so the division has a valid divisor.
    return static_cast<int64_t>((static_cast<double>(width / 2) + static_cast<double>(set->nLaneSpan) * pixels) / width);
}

// Walks the segments in order, opens a span at the first followed event and closes it at the first
// segment that ends the run. For followed events at 100 to 200 and 300 to 400, type 0 gives {100,
// 100} and {300, 100}, type 1 bridges the gap and gives {100, 300}, and type 2 also widens the
// outer ends into the neighbouring gaps. A list passed in is emptied and used again, so one list
// can serve several calls; the caller destroys it.
NKRESULT Track_CollectEventSpans(tNKLIST** spans, tTRACK* t, int32_t type, int32_t filter)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 1);
    if (!spans || !t)
        return NK_E_INVALIDARG;
    if (!*spans) {
        NKRESULT hr = Model_CreateList(spans, sizeof(tENVSPAN), 16, 16, NKLIST_NOSHRINK | NKLIST_ZEROFILL);
        if (NK_FAILED(hr))
            return hr;
    } else {
        NkList_DeleteList(*spans, 0, -1, 0);
    }
    // Selected events get no widened ends: type 2 falls back to type 1.
    if (filter == SPANFILTER_SELECTED && type != 0)
        type = 1;
    const int64_t margin = std::max<int64_t>(EnvelopeSet_PixelsToTime(&t->envelopes, g_Prefs.snapWidthInPixels),
                                             g_Prefs.envelopeFollowSnapMin);
    const int32_t count = Track_GetSegmentCount(t);
    auto seg = [&](int32_t k) { return Track_GetSegment(t, k); };
    // The bound test lets the loop ask about k + 1 at the last segment.
    auto passes = [&](int32_t k) { return k < count && Event_PassesSpanFilter(seg(k)->pA, filter); };
    bool open = false;
    int64_t start = 0;
    // Closes the open span. An empty or reversed one is dropped without an error.
    auto add = [&](int64_t end) -> NKRESULT {
        open = false;
        if (end <= start)
            return NK_S_OK;
        tENVSPAN s = {start, end - start};
        return NkList_InsertList(*spans, -1, &s, 1);
    };
    for (int32_t k = 0; k < count; ++k) {
        const tSEGMENT* s = seg(k);
        if (s->nStart == SEGMENT_SENTINEL)
            break;
        if (passes(k)) {
            if (!open) {
                open = true;
                start = s->nStart;
                if (type == 2 && k > 0 && !seg(k - 1)->pA) {
                    int64_t gapStart = seg(k - 1)->nStart;
                    // Reaches back by the margin, but no further than the middle of the gap. For a
                    // gap from 1000 to 1100, a margin of 80 starts the span at 1050 and a margin
                    // of 20 at 1080. This leaves the half nearer the previous event to that event.
                    start = std::max(s->nStart - margin, gapStart + (s->nStart - gapStart) / 2);
                }
            }
            continue;
        }
        if (!open)
            continue;
        // An event that doesn't pass also ends the span, exactly at its start and without a
        // margin.
        bool gap = !s->pA;
        if (type >= 1 && gap && passes(k + 1))
            continue;    // the span bridges a gap between followed events
        int64_t end = s->nStart;
        if (type == 2 && gap) {
            bool last = k + 1 >= count || seg(k + 1)->nStart == SEGMENT_SENTINEL;
            // The same half-gap limit at the far end: a gap from 400 to 500 with a margin of 80
            // ends the span at 450. After the last event there is no neighbour to share with, so
            // the full margin applies.
            end = last ? s->nStart + margin : std::min(s->nStart + margin, s->nStart + (seg(k + 1)->nStart - s->nStart) / 2);
        }
        NKRESULT hr = add(end);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// Point 0 counts here, although the moves below leave it in place.
bool Envelope_HasPointsInSpans(const tENVELOPE* e, const tENVSPAN* spans, int32_t count)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 0);
    if (!e)
        return false;
    const tNKENVELOPE_PT* p = Envelope_Points(e);
    for (int32_t i = 0; i < Envelope_GetCount(e); ++i)
        if (InSpans(p[i].nTime, spans, count))
            return true;
    return false;
}

// Clears the whole landing range. With points at 0, 100, 160 and 250, span {100, 50} and a delta
// of 60, the range is 160 to 209: the point at 100 moves to 160, the old one at 160 goes, and the
// result is 0, 160 and 250.
NKRESULT Envelope_FollowSpansInPlace(tENVELOPE* e, int64_t delta, const tENVSPAN* spans, int32_t count)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(e), 1);
    if (!e || (count > 0 && !spans))
        return NK_E_INVALIDARG;
    Points p = GetPoints(e);
    std::vector<tRANGE> landing = LandingRanges(p, delta, spans, count, 0);
    std::vector<tMOVED> rest;
    for (size_t i = 1; i < p.size(); ++i) {
        bool moved = InSpans(p[i].nTime, spans, count);
        tMOVED m = {p[i], moved};
        if (moved)
            m.pt.nTime += delta;
        else if (InRanges(m.pt.nTime, landing))
            continue;
        // Point 0 alone holds the start, so a point shifted to time 0 or before it is dropped.
        if (m.pt.nTime <= 0)
            continue;
        rest.push_back(m);
    }
    MergeAfterFirst(rest);
    return Store(e, p[0], rest);
}

// Clears only between the first and last moved point, and flags the moved points with
// ENVPTF_MOVED. With points at 110, 140, 155 and 165, span {100, 50} and a delta of 50, the range
// is 160 to 190: 155 stays and 165 goes. Source and destination may be the same envelope, which is
// then stored once.
NKRESULT Envelope_FollowSpans(tENVELOPE* source, tENVELOPE* dest, int64_t delta, const tENVSPAN* spans, int32_t count)
{
    PROJECT_EXPECT_LOCK(Envelope_GetProject(dest), 1);
    if (!source || !dest || (count > 0 && !spans))
        return NK_E_INVALIDARG;
    Points p = GetPoints(source);
    std::vector<tRANGE> landing = LandingRanges(p, delta, spans, count, 1);
    std::vector<tMOVED> moved, stay;
    for (size_t i = 1; i < p.size(); ++i) {
        tMOVED m = {p[i], InSpans(p[i].nTime, spans, count)};
        if (m.moved) {
            m.pt.nTime += delta;
            m.pt.dwFlags |= ENVPTF_MOVED;
            moved.push_back(m);
        } else {
            // Removes the flag an earlier move may have left, so that it shows this move alone.
            m.pt.dwFlags &= ~ENVPTF_MOVED;
            stay.push_back(m);
        }
    }
    auto keep = [&](std::vector<tMOVED>& into, const std::vector<tMOVED>& others) {
        for (const tMOVED& m : others)
            if (!InRanges(m.pt.nTime, landing) && m.pt.nTime > 0)
                into.push_back(m);
    };
    if (source == dest) {
        std::vector<tMOVED> rest;
        for (const tMOVED& m : moved)
            if (m.pt.nTime > 0)
                rest.push_back(m);
        keep(rest, stay);
        MergeAfterFirst(rest);
        return Store(source, p[0], rest);
    }
    // Into another envelope: the source keeps its point 0 and what stays; the destination keeps its
    // own points outside the landing ranges and takes the moved ones.
    NKRESULT hr = Store(source, p[0], stay);
    if (NK_FAILED(hr))
        return hr;
    Points d = GetPoints(dest);
    std::vector<tMOVED> rest;
    for (const tMOVED& m : moved)
        if (m.pt.nTime > 0)
            rest.push_back(m);
    std::vector<tMOVED> own;
    for (size_t i = 1; i < d.size(); ++i)
        own.push_back({d[i], false});
    // The destination's own points are tested against ranges computed from the source's points,
    // since those are the ones landing here.
    keep(rest, own);
    MergeAfterFirst(rest);
    return Store(dest, d[0], rest);
}

// A null or empty span list stands for the whole timeline, so a caller that means to move nothing
// must not pass one. A kind of -1 takes every envelope. A delta of 0 returns before anything is
// touched, so flags and marks keep their earlier state too.
NKRESULT EnvelopeSet_FollowSpans(tENVELOPESET* set, int64_t delta, const tNKLIST* spans, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    if (!set)
        return NK_E_INVALIDARG;
    if (delta == 0)
        return NK_S_FALSE;
    // Half the largest value leaves room for adding the delta to the span's end without overflow.
    const tENVSPAN all = {0, INT64_MAX / 2};
    const tENVSPAN* items = spans && spans->nCount > 0 ? SpanItems(spans) : &all;
    int32_t count = spans && spans->nCount > 0 ? spans->nCount : 1;
    const int type = FollowType();
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (kind != -1 && e->nKind != kind)
            continue;
        NKRESULT hr = type == 0 ? Envelope_FollowSpansInPlace(e, delta, items, count)
                                : Envelope_FollowSpans(e, e, delta, items, count);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// Here, unlike in EnvelopeSet_FollowSpans, a null or empty span list does nothing. A delta of 0 is
// accepted, since a move to another track need not shift in time. Plug-in kinds and envelopes
// without a point in the spans are passed over before an envelope is made in the destination.
NKRESULT EnvelopeSet_FollowSpansInto(tENVELOPESET* source, tENVELOPESET* dest, void* destOwner, int64_t delta,
                                     const tNKLIST* spans, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(dest), 1);
    if (!source || !dest || source == dest)
        return NK_E_INVALIDARG;
    if (!spans || spans->nCount == 0)
        return NK_S_FALSE;
    const tENVSPAN* items = SpanItems(spans);
    const int type = FollowType();
    if (!dest->pOwner)
        dest->pOwner = destOwner;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(source); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(source, i);
        if ((kind != -1 && e->nKind != kind) || EnvelopeKind_IsPlugIn(e->nKind) ||
            !Envelope_HasPointsInSpans(e, items, spans->nCount))
            continue;
        tENVELOPE* target = EnvelopeSet_Find(dest, e->nKind);
        if (!target) {
            NKRESULT hr = EnvelopeSet_CreateEnvelope(dest, 0, ENVSET_SPAN_OPEN, e->fMin, e->fMax, e->fDefault, e->nKind,
                                                     0, nullptr);
            if (NK_FAILED(hr))
                return hr;
            // Creation returns only a result code, so the new envelope is looked up by its kind to
            // receive the parameter fields.
            target = EnvelopeSet_Find(dest, e->nKind);
            target->dwParamIndex = e->dwParamIndex;
            target->nEffectId = e->nEffectId;
            target->clsidPlugIn = e->clsidPlugIn;
        }
        NKRESULT hr = type == 0 ? Envelope_FollowSpansInPlace(e, delta, items, spans->nCount)
                                : Envelope_FollowSpans(e, target, delta, items, spans->nCount);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// The set must own its marks, as earlier ones are freed here. When memory runs out, the envelopes
// already served keep theirs, and the caller has to call EnvelopeSet_FreeMoveMarks.
NKRESULT EnvelopeSet_AllocMoveMarks(tENVELOPESET* set, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (kind != -1 && e->nKind != kind)
            continue;
        Mem_Free(e->pMoveMarks);
        e->pMoveMarks = static_cast<uint8_t*>(Mem_Alloc(static_cast<size_t>(Envelope_GetCount(e)) + 4));
        if (!e->pMoveMarks)
            return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

void EnvelopeSet_FreeMoveMarks(tENVELOPESET* set, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (kind != -1 && e->nKind != kind)
            continue;
        Mem_Free(e->pMoveMarks);
        e->pMoveMarks = nullptr;
    }
}

// Lends the source's marks without copying them. The source stays the owner, so this set must let
// go with EnvelopeSet_DropMoveMarkPointers and not free them. An envelope without a partner of its
// kind gets null.
void EnvelopeSet_ShareMoveMarks(tENVELOPESET* set, const tENVELOPESET* source, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    // Envelope by kind: the track's set keeps its own envelopes across a drag.
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (kind != -1 && e->nKind != kind)
            continue;
        const tENVELOPE* from = EnvelopeSet_Find(source, e->nKind);
        e->pMoveMarks = from ? from->pMoveMarks : nullptr;
    }
}

void EnvelopeSet_DropMoveMarkPointers(tENVELOPESET* set, int32_t kind)
{
    PROJECT_EXPECT_LOCK(EnvelopeSet_GetProject(set), 1);
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (kind == -1 || e->nKind == kind)
            e->pMoveMarks = nullptr;
    }
}

// Keeps the points and the spans as they are before the move; both have to be taken while the
// events are still at their old places. The marks belong to the snapshot's envelopes.
NKRESULT Track_SaveEnvelopeSnapshot(tTRACK* t)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 1);
    if (!t)
        return NK_E_INVALIDARG;
    if (t->pEnvSnapshot) {
        EnvelopeSet_Destroy(t->pEnvSnapshot);
    } else {
        t->pEnvSnapshot = static_cast<tENVELOPESET*>(Mem_Alloc(sizeof(tENVELOPESET)));
        if (!t->pEnvSnapshot)
            return NK_E_OUTOFMEMORY;
    }
    EnvelopeSet_Init(t->pEnvSnapshot, t);
    NKRESULT hr = EnvelopeSet_CopyFrom(t->pEnvSnapshot, &t->envelopes, t, 0, -1);
    if (NK_SUCCEEDED(hr))
        hr = Track_CollectEventSpans(&t->pEnvSpans, t, FollowType(), SPANFILTER_MARKED);
    t->nEnvSnapshotDelta = 0;
    if (NK_SUCCEEDED(hr))
        hr = EnvelopeSet_AllocMoveMarks(t->pEnvSnapshot, -1);
    // Takes everything down again, so that a later Track_MoveEnvelopesWithEvents finds no snapshot
    // and does nothing.
    if (NK_FAILED(hr)) {
        EnvelopeSet_FreeMoveMarks(t->pEnvSnapshot, -1);
        EnvelopeSet_Destroy(t->pEnvSnapshot);
        Mem_Free(t->pEnvSnapshot);
        t->pEnvSnapshot = nullptr;
        NkList_Destroy(t->pEnvSpans);
        t->pEnvSpans = nullptr;
    }
    return hr;
}

// The delta is the whole distance from the snapshot, not from the previous call. Calls with 10 and
// then 25 leave the points 25 further on, not 35, and points cleared by the first landing come
// back if the second doesn't cover them. A delta of 0 thus restores the old points.
NKRESULT Track_MoveEnvelopesWithEvents(tTRACK* t, int64_t delta)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 1);
    if (!t)
        return NK_E_INVALIDARG;
    if (!t->pEnvSnapshot || EnvelopeSet_GetCount(t->pEnvSnapshot) == 0)
        return NK_S_FALSE;
    NKRESULT hr = CopyPointsBack(t, t->pEnvSnapshot);
    if (NK_FAILED(hr))
        return hr;
    // Done after the copy, so envelopes it has just created get marks too, and before the move,
    // which writes them.
    EnvelopeSet_ShareMoveMarks(&t->envelopes, t->pEnvSnapshot, -1);
    hr = EnvelopeSet_FollowSpans(&t->envelopes, delta, t->pEnvSpans, -1);
    t->nEnvSnapshotDelta = delta;
    return hr;
}

// With restore the points return to the snapshot; without it the last move stands. The spans and
// the delta are cleared even if there was no snapshot.
void Track_DropEnvelopeSnapshot(tTRACK* t, int restore)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 1);
    if (!t)
        return;
    if (t->pEnvSnapshot) {
        if (restore)
            CopyPointsBack(t, t->pEnvSnapshot);
        // The track's envelopes borrow the marks, so their pointers must go before the marks are
        // freed on the next line.
        EnvelopeSet_DropMoveMarkPointers(&t->envelopes, -1);
        EnvelopeSet_FreeMoveMarks(t->pEnvSnapshot, -1);
        EnvelopeSet_Destroy(t->pEnvSnapshot);
        Mem_Free(t->pEnvSnapshot);
        t->pEnvSnapshot = nullptr;
        Model_OrChanges(t->pProject, PRJCHG_ENVELOPEFOLLOW);
    }
    NkList_Destroy(t->pEnvSpans);
    t->pEnvSpans = nullptr;
    t->nEnvSnapshotDelta = 0;
}

// A project without tracks gives NK_S_OK and a null map, which the two functions below accept and
// answer with NK_S_FALSE.
NKRESULT TrackMoveMap_Create(tPROJECT* project, tTRACKMOVEMAP** map)
{
    PROJECT_EXPECT_LOCK(project, 1);
    if (!project || !map)
        return NK_E_INVALIDARG;
    *map = nullptr;
    uint32_t count = project->pTracks ? static_cast<uint32_t>(project->pTracks->nCount) : 0;
    if (count == 0)
        return NK_S_OK;
    auto* m = static_cast<tTRACKMOVEMAP*>(Mem_Alloc(sizeof(tTRACKMOVEMAP) + count * sizeof(tTRACKMOVEENTRY)));
    if (!m)
        return NK_E_OUTOFMEMORY;
    m->nCount = count;
    *map = m;
    return NK_S_OK;
}

// One entry can record both a move and events that stayed. Recording 2 to 3 and then 2 to 2 leaves
// nNewIndex at 3 with bStays set, and the reverse order ends the same. The shift is that of the
// latest record.
NKRESULT TrackMoveMap_SetEntry(tPROJECT* project, tTRACKMOVEMAP* map, tTRACK* track, int32_t a, int32_t b, int64_t shift)
{
    PROJECT_EXPECT_LOCK(project, 1);
    if (!map)
        return NK_S_FALSE;
    if (a < 0 || static_cast<uint32_t>(a) > map->nCount || !track)
        return NK_E_INVALIDARG;
    if (a != b)
        map->nDirection = b - a;
    tTRACKMOVEENTRY& e = map->aEntries[a];
    // A move to another track is not overwritten by a record of events that stayed.
    if (!e.pTrack || a != b)
        e.nNewIndex = b;
    e.pTrack = track;
    e.nShift = shift;
    e.bStays |= (a == b) ? 1u : 0u;
    return NK_S_OK;
}

// Takes the project lock itself. A map passed in is freed on success, failure and cancel alike, so
// the caller must not use it afterwards.
NKRESULT TrackMoveMap_Apply(tPROJECT* project, tTRACKMOVEMAP* map, int cancel)
{
    if (!map)
        return NK_S_FALSE;
    NKRESULT hr = NK_S_OK;
    if (!cancel && project) {
        CProjectLock lock(project, 1);
        tNKLIST* spans = nullptr;
        const int type = FollowType();
        const int32_t n = static_cast<int32_t>(map->nCount) + 1;
        for (int32_t step = 0; step < n && NK_SUCCEEDED(hr); ++step) {
            // Starts at the end the tracks move towards. If 0 goes to 1 and 1 goes to 2, track 1
            // is handled first; otherwise the points arriving from track 0 could be caught by
            // track 1's spans and carried on to track 2.
            int32_t i = map->nDirection >= 0 ? n - 1 - step : step;
            tTRACKMOVEENTRY& e = map->aEntries[i];
            if (!e.pTrack)
                continue;
            tTRACK* t = e.pTrack;
            if (e.nNewIndex == i) {
                hr = Track_CollectEventSpans(&spans, t, type, SPANFILTER_MARKED);
                if (NK_SUCCEEDED(hr))
                    hr = EnvelopeSet_FollowSpans(&t->envelopes, e.nShift, spans, -1);
                continue;
            }
            hr = Track_CollectEventSpans(&spans, t, type, SPANFILTER_MOVED);
            if (NK_FAILED(hr))
                break;
            tNKLIST* tracks = project->pTracks;
            // The new index was stored unchecked, so it is tested here before the track is looked
            // up.
            if (!tracks || e.nNewIndex < 0 || e.nNewIndex >= tracks->nCount) {
                hr = NK_E_UNEXPECTED;
                break;
            }
            tTRACK* target = static_cast<tTRACK**>(tracks->pItems)[e.nNewIndex];
            hr = EnvelopeSet_FollowSpansInto(&t->envelopes, &target->envelopes, target, e.nShift, spans, -1);
            if (NK_SUCCEEDED(hr) && e.bStays) {
                // The mates stayed on this track, so their points shift within its own envelopes,
                // after those of the moved events have been dealt with.
                hr = Track_CollectEventSpans(&spans, t, type, SPANFILTER_MATES);
                if (NK_SUCCEEDED(hr))
                    hr = EnvelopeSet_FollowSpans(&t->envelopes, e.nShift, spans, -1);
            }
        }
        NkList_Destroy(spans);
    }
    Mem_Free(map);
    return hr;
}
