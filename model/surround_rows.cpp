/*
 * Lets the user interface treat one surround row as a single list of keyframes. Each row call
 * first resolves the row to at most two envelopes; reads answer from the first one present, while
 * changes go to both so that a pair keeps matching points. The points live in the envelopes
 * themselves and nothing is cached here. A point's index is therefore good only until a point is
 * added, deleted or sorted.
 */
#include "model/surround_rows.h"

#include <string.h>

#include <initializer_list>

#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"

namespace {

// The row's envelopes: the first is the one its keyframes are read from.
int RowEnvelopes(tENVELOPESET* set, int32_t row, tENVELOPE* out[2])
{
    // Both slots are cleared before the early returns, so callers that ignore the count can still
    // walk the array.
    out[0] = out[1] = nullptr;
    if (!set)
        return 0;
    switch (row) {
    case SURROUNDROW_POSITION:
        out[0] = EnvelopeSet_Find(set, ENVKIND_PAN);
        out[1] = EnvelopeSet_Find(set, ENVKIND_SURROUNDPAN);
        break;
    case SURROUNDROW_CENTER: out[0] = EnvelopeSet_Find(set, ENVKIND_CENTER); break;
    case SURROUNDROW_SMOOTHNESS: out[0] = EnvelopeSet_Find(set, ENVKIND_SMOOTHNESS); break;
    default: return 0;
    }
    // Keeps the slots filled from the front: a set holding just ENVKIND_SURROUNDPAN gives that
    // envelope in out[0], null in out[1] and a count of 1. A null out[0] thus means the row has no
    // envelope at all.
    if (!out[0]) {
        out[0] = out[1];
        out[1] = nullptr;
    }
    return (out[0] ? 1 : 0) + (out[1] ? 1 : 0);
}

tNKENVELOPE_PT* PointOf(tENVELOPE* e, int32_t n)
{
    // The pointer leads into the envelope's own array, so it must not be kept across a call that
    // adds or removes points.
    return e && n >= 0 && n < Envelope_GetCount(e) ? Envelope_Points(e) + n : nullptr;
}

int64_t Kept(const tNKENVELOPE_PT& p)
{
    int64_t v;
    // The bytes are copied rather than read through a cast pointer, which asks nothing of the
    // field's type or alignment.
    memcpy(&v, p.adwReserved, sizeof(v));
    return v;
}

} // namespace

bool Automation_HasSurroundPanPoints(const tENVELOPESET* set)
{
    if (!set)
        return false;
    for (int32_t kind : {ENVKIND_PAN, ENVKIND_SURROUNDPAN, ENVKIND_SMOOTHNESS, ENVKIND_CENTER})
        if (const tENVELOPE* e = EnvelopeSet_Find(set, kind); e && Envelope_GetCount(e) > 0)
            return true;
    return false;
}

int32_t SurroundRow_GetPointCount(tENVELOPESET* set, int32_t row)
{
    tENVELOPE* e[2];
    return RowEnvelopes(set, row, e) ? Envelope_GetCount(e[0]) : 0;
}

int32_t SurroundRow_FindPoint(tENVELOPESET* set, int32_t row, int64_t time)
{
    tENVELOPE* e[2];
    // A row without an envelope also answers 0, so 0 alone does not prove that there is a point.
    return RowEnvelopes(set, row, e) ? Envelope_FindPoint(e[0], time) : 0;
}

int SurroundRow_GetPoint(tENVELOPESET* set, int32_t row, int32_t n, int32_t* curve, int64_t* time, int* selected,
                         int64_t* kept)
{
    tENVELOPE* e[2];
    RowEnvelopes(set, row, e);
    const tNKENVELOPE_PT* p = PointOf(e[0], n);
    if (!p)
        return 0;
    if (curve)
        *curve = p->nCurve;
    if (time)
        *time = p->nTime;
    if (selected)
        *selected = (p->dwFlags & SURROUNDPT_SELECTED) ? 1 : 0;
    if (kept)
        *kept = Kept(*p);
    return 1;
}

int SurroundRow_SetPoint(tENVELOPESET* set, int32_t row, int32_t n, const int32_t* curve, const int64_t* time,
                         const int* selected, const int64_t* kept)
{
    tENVELOPE* e[2];
    RowEnvelopes(set, row, e);
    int found = 0;
    for (tENVELOPE* env : e) {
        tNKENVELOPE_PT* p = PointOf(env, n);
        if (!p)
            continue;
        found = 1;
        // The changes are made on a copy and handed over whole, so fields the caller left null go
        // back with their old values.
        tNKENVELOPE_PT q = *p;
        if (curve)
            q.nCurve = *curve;
        // The first point stays at the start; the others move between their neighbours.
        if (time && n > 0) {
            const tNKENVELOPE_PT* points = Envelope_Points(env);
            // With neighbours at 100 and 300, a time of 50 becomes 100 and 400 becomes 300; the
            // last point has no upper limit. The limits come from the envelope being changed, not
            // from its partner.
            int64_t t = *time < points[n - 1].nTime ? points[n - 1].nTime : *time;
            if (n + 1 < Envelope_GetCount(env) && t > points[n + 1].nTime)
                t = points[n + 1].nTime;
            q.nTime = t;
        }
        if (selected)
            q.dwFlags = *selected ? (q.dwFlags | SURROUNDPT_SELECTED) : (q.dwFlags & ~SURROUNDPT_SELECTED);
        if (kept)
            memcpy(q.adwReserved, kept, sizeof(*kept));
        Envelope_SetPoint(env, n, &q);
    }
    return found;
}

int32_t SurroundRow_AddPoint(tENVELOPESET* set, int32_t row, int64_t time)
{
    tENVELOPE* e[2];
    if (!RowEnvelopes(set, row, e))
        return -1;
    // The partner first, so that the pair keeps its points at the same times.
    if (e[1])
        EnvelopeSet_AddPointAtTime(set, e[1], time);
    return EnvelopeSet_AddPointAtTime(set, e[0], time);
}

int SurroundRow_DeletePoint(tENVELOPESET* set, int32_t row, int32_t n)
{
    tENVELOPE* e[2];
    RowEnvelopes(set, row, e);
    int any = 0;
    for (tENVELOPE* env : e)
        if (env && Envelope_GetCount(env) > n && EnvelopeSet_DeletePoint(set, env, n))
            any = 1;
    return any;
}

void SurroundRow_SortPoints(tENVELOPESET* set, int32_t row)
{
    tENVELOPE* e[2];
    RowEnvelopes(set, row, e);
    for (tENVELOPE* env : e)
        if (env)
            Envelope_SortPoints(env);
}

void SurroundRow_SelectPoint(tENVELOPESET* set, int32_t row, int32_t n)
{
    tENVELOPE* e[2];
    RowEnvelopes(set, row, e);
    for (tENVELOPE* env : e) {
        tNKENVELOPE_PT* points = env ? Envelope_Points(env) : nullptr;
        // An index that matches no point, such as -1, clears the mark throughout the row.
        for (int32_t i = 0; points && i < Envelope_GetCount(env); ++i)
            points[i].dwFlags = i == n ? (points[i].dwFlags | SURROUNDPT_TRACKED) : (points[i].dwFlags & ~SURROUNDPT_TRACKED);
    }
}

int32_t SurroundRow_GetSelectedPoint(tENVELOPESET* set, int32_t row)
{
    tENVELOPE* e[2];
    if (!RowEnvelopes(set, row, e))
        return -1;
    const tNKENVELOPE_PT* points = Envelope_Points(e[0]);
    const int32_t count = Envelope_GetCount(e[0]);
    for (int32_t i = 0; points && i < count; ++i)
        if (points[i].dwFlags & SURROUNDPT_TRACKED)
            return i;
    // One past the last index, so the caller must compare it with the point count before using it;
    // an empty envelope gives 0.
    return count;
}
