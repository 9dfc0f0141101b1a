/*
 * Collects the envelope sets held by the bus strips' rows and the video output, and cuts or shifts
 * their points in time. One walk, ForEachHolder, fixes the order, so the plain list, the list with
 * holders and the lookup agree. An edit gathers the sets first, then records one set for undo and
 * changes it under the project lock before going on to the next. The edits return the number of
 * sets that held envelopes.
 */
#include "model/bus_envelope_edits.h"

#include "model/bus_strips.h"
#include "model/bus_routing.h"
#include "model/bus_track_row.h"
#include "model/envelope_set.h"
#include "model/output_fx.h"
#include "model/project_lock.h"

namespace {

// Every edited set with its holder, in edit order; parked adds the master's parked set.
template <class F> void ForEachHolder(tPROJECT* project, bool parked, F add)
{
    if (!project)
        return;
    const int32_t count = BusModel_GetStripCount(project);
    for (int32_t i = 0; i < count; ++i) {
        tMIXERSTRIP* strip = BusModel_GetStripAt(project, i);
        if (!strip || strip->nKind == STRIPKIND_PREVIEW)
            continue;
        CBusTrackRow* row = BusTrackRow_Get(strip);
        if (!row)
            continue;
        // The set may be null here, which the callbacks allow for. The index handed on is the
        // position in the strip list, not a number within the strip's kind.
        add(BusTrackRow_GetEnvelopeSet(row, 0), BUSENVOWNER_STRIP, i, strip->nKind);
        if (parked && strip->nKind == STRIPKIND_MASTER)
            add(BusTrackRow_GetEnvelopeSet(row, 1), BUSENVOWNER_STRIP, i, strip->nKind);
    }
    add(Project_GetOutputFxEnvelopes(project), BUSENVOWNER_OUTPUT, 0, 0);
}

} // namespace

int32_t BusTrack_GetEditedEnvelopeSets(tPROJECT* project, bool parked, tENVELOPESET** sets, int32_t capacity)
{
    int32_t n = 0;
    ForEachHolder(project, parked, [&](tENVELOPESET* set, int32_t, int32_t, int32_t) {
        if (set && n < capacity)
            sets[n++] = set;
    });
    return n;
}

int32_t BusTrack_GetEnvelopeSetRefs(tPROJECT* project, tBUSENVSETREF* refs, int32_t capacity)
{
    int32_t n = 0;
    ForEachHolder(project, false, [&](tENVELOPESET* set, int32_t owner, int32_t index, int32_t kind) {
        if (set && n < capacity)
            refs[n++] = {set, owner, index, kind};
    });
    return n;
}

tENVELOPESET* BusTrack_FindEnvelopeSet(tPROJECT* project, int32_t owner, int32_t index, int32_t stripKind)
{
    tENVELOPESET* found = nullptr;
    ForEachHolder(project, false, [&](tENVELOPESET* set, int32_t o, int32_t i, int32_t kind) {
        // The video output has no strip kind, so stripKind is ignored for it, but its index must
        // be 0. A strip at the right position with another kind is passed over.
        if (!found && o == owner && i == index && (owner == BUSENVOWNER_OUTPUT || kind == stripKind))
            found = set;
    });
    return found;
}

namespace {

const int32_t kMaxSets = 512;

// Each set recorded into the open edit, then edited under the exclusive lock.
template <class F>
int32_t ForEachSet(tPROJECT* project, F edit)
{
    int32_t edited = 0;
    tENVELOPESET* sets[kMaxSets];
    const int32_t n = BusTrack_GetEditedEnvelopeSets(project, true, sets, kMaxSets);
    for (int32_t i = 0; i < n; ++i) {
        if (EnvelopeSet_GetCount(sets[i]) <= 0)
            continue;
        (void)EnvelopeSet_RecordUndo(sets[i]);
        // Held for one set and dropped at the end of the turn. The undo record is taken before it,
        // while the points are still unchanged.
        CProjectLock lock(project, 1);
        edit(sets[i]);
        ++edited;
    }
    return edited;
}

} // namespace

int32_t BusTrack_CutEnvelopeRange(tPROJECT* project, int64_t start, int64_t length, int ripple, int closeGap)
{
    if (length <= 0)
        return 0;
    return ForEachSet(project, [&](tENVELOPESET* set) {
        if (ripple && closeGap)
            (void)EnvelopeSet_ShiftPointsFrom(set, start, -length, -1, 1);
        else if (ripple)
            (void)EnvelopeSet_ShiftTimes(set, start, -length, -1);
        else
            (void)EnvelopeSet_DeleteTimeRange(set, start, length, -1);
    });
}

int32_t BusTrack_ShiftEnvelopes(tPROJECT* project, int64_t start, int64_t delta)
{
    if (delta == 0)
        return 0;
    return ForEachSet(project, [&](tENVELOPESET* set) { (void)EnvelopeSet_ShiftTimes(set, start, delta, -1); });
}

int32_t BusTrack_RippleEnvelopes(tPROJECT* project, int64_t start, int64_t amount, int insert, int closeGap)
{
    if (insert)
        return BusTrack_ShiftEnvelopes(project, start, amount);
    // The cut wants a positive length: an amount of -500 becomes 500. Zero or a positive amount
    // gives a length the cut turns down, and the result is 0.
    return BusTrack_CutEnvelopeRange(project, start, -amount, 1, closeGap);
}
