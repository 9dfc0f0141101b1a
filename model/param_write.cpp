// Automation writing: a control moved while its set reads or writes becomes envelope points at the
// transport position. A write pass replaces the old curve between its start and the play position;
// a fade-in anchor before the pass and a fade-out anchor after the last write blend it into the old
// curve, and a hold point keeps the last written value flat up to the play position.
#include "model/param_set.h"
#include "model/param_set_targets.h"

#include "include/project.h"
#include "include/track.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nklist.h"

#include <algorithm>
#include <cmath>

namespace {

// Envelope flag: the parameter does not follow this envelope (mode off, or no automation).
constexpr uint32_t kEnvNotAutomated = 0x4;
// Preferences in milliseconds are scaled by this to project time: a fade of 50 ms spans 500000
// units.
constexpr int64_t kUnitsPerMs = 10000;

float ToStored(const tENVELOPE* e, float v)
{
    return EnvelopeKind_IsInverted(e->nKind) ? e->fMin + e->fMax - v : v;
}

// Reads the curve and turns the result back into control sense, so that AddAnchor can convert it
// once more when it stores it.
float ControlValueAt(const tENVELOPE* e, int64_t time)
{
    return ToStored(e, static_cast<float>(Envelope_GetValueAt(e, time, -1)));
}

// The flag is derived from the parameter's mode and touch state, so it has to be refreshed after
// either of them changes. A parameter without an envelope needs nothing.
void UpdateEnvelopeFlag(CParamSet* set, int32_t type, int32_t index)
{
    tENVELOPE* e = ParamSet_FindEnvelope(set, type, index);
    if (!e)
        return;
    if (ParamSet_IsAutomated(set, type, index))
        e->dwFlags &= ~kEnvNotAutomated;
    else
        e->dwFlags |= kEnvNotAutomated;
}

// While the user drags one surround coordinate both envelopes are written by their own parameters.
int IsPanPairTouched(CParamSet* set, int32_t type)
{
    // Parameters outside the pair answer 1 as well, because a nonzero result tells PanPartner that
    // no second envelope is to be edited.
    if (type != PARAM_PAN && type != PARAM_SURROUNDY)
        return 1;
    return ParamSet_IsTouched(set, PARAM_PAN, 0) && ParamSet_IsTouched(set, PARAM_SURROUNDY, 0);
}

// In a 5.1 project a pan point is also added to the other surround coordinate.
tENVELOPE* PanPartner(CParamSet* set, const tENVELOPE* e, int linked)
{
    tPROJECT* project = set->GetProject();
    if (linked || !project || project->audio.nMasterMode != 2)
        return nullptr;
    if (e->nKind == ENVKIND_PAN)
        return EnvelopeSet_Find(set->GetEnvelopeSet(), ENVKIND_SURROUNDPAN);
    if (e->nKind == ENVKIND_SURROUNDPAN)
        return EnvelopeSet_Find(set->GetEnvelopeSet(), ENVKIND_PAN);
    return nullptr;
}

void AddLinkedPoint(CParamSet* set, int linked, tENVELOPE* e, int64_t time)
{
    EnvelopeSet_AddPointAtTime(set->GetEnvelopeSet(), e, time);
    if (tENVELOPE* other = PanPartner(set, e, linked))
        EnvelopeSet_AddPointAtTime(set->GetEnvelopeSet(), other, time);
}

void DeleteLinkedPoint(CParamSet* set, int linked, tENVELOPE* e, int32_t n)
{
    // The time is read before the deletion, since index n no longer names this point afterwards.
    int64_t time = Envelope_Points(e)[n].nTime;
    EnvelopeSet_DeletePoint(set->GetEnvelopeSet(), e, n);
    if (tENVELOPE* other = PanPartner(set, e, linked)) {
        int32_t m = Envelope_FindPoint(other, time);
        // The found point may lie at another time, so only an exact match is deleted. The
        // partner's point 0 is left in place.
        if (m > 0 && Envelope_Points(other)[m].nTime == time)
            EnvelopeSet_DeletePoint(set->GetEnvelopeSet(), other, m);
    }
}

// A point at the time given its value (control sense) and curve.
void AddAnchor(CParamSet* set, int32_t type, tENVELOPE* e, int64_t time, float value, int32_t curve)
{
    AddLinkedPoint(set, IsPanPairTouched(set, type), e, time);
    Envelope_SetPointValueAndCurve(e, time, ToStored(e, value), curve);
}

// Changes the mode before closing the pass, as ParamSet_SetParamMode does. The flag is refreshed
// even when the mode was already PARAMMODE_WRITE.
void EndSwitchPass(CParamSet* set, int32_t type, int32_t index, tPARAMRECORD* r)
{
    if (r->mode != PARAMMODE_WRITE) {
        r->mode = PARAMMODE_WRITE;
        ParamSet_FinishWritePass(set, type, index);
    }
    UpdateEnvelopeFlag(set, type, index);
}

// Types 5 and 6 count as 3 and 4, so (5, 0) and (3, 0) are the same parameter while (5, 0) and (3,
// 1) are not.
bool SameParam(int32_t typeA, int32_t indexA, int32_t typeB, int32_t indexB)
{
    if (indexA != indexB)
        return false;
    auto group = [](int32_t t) { return t == 5 ? 3 : t == 6 ? 4 : t; };
    return group(typeA) == group(typeB);
}

// A result of 0 means that touching this type sends no notification.
uint32_t TouchSubCode(int32_t type)
{
    switch (type) {
    case 1: case 17: return 0xA0000;
    case 2: case 18: return 0x80A0000;
    case 3: case 5: case 7: case 9: case 19: return 0x120000;
    case 4: case 6: case 8: return 0x8120000;
    case 10: case 12: case 21: return 0x220000;
    case 11: case 13: return 0x8220000;
    case 20: return 0x820000;
    case 22: return 0x420000;
    default: return 0;
    }
}

// Touch stamps and the release check both read this clock, so their difference stays meaningful
// when a hook replaces the system tick.
uint32_t TickNow()
{
    const tPARAMSETHOOKS& h = ParamSet_GetHooks();
    return h.pfnGetTickCount ? h.pfnGetTickCount() : GetTickCount();
}

} // namespace

void ParamSet_SetParamMode(CParamSet* set, int32_t type, int32_t index, int32_t mode, int64_t time)
{
    tPARAMRECORD* r = set ? set->GetParamRecord(type, index) : nullptr;
    if (!r)
        return;
    // Setting the current mode again neither restarts nor closes a pass; only the envelope flag is
    // refreshed.
    if (mode != r->mode) {
        r->mode = mode;
        if (mode == PARAMMODE_WRITE) {
            ParamSet_FinishWritePass(set, type, index);
        } else if (mode == PARAMMODE_WRITING) {
            ParamSet_StartWritePass(set, type, index, time, 0);
            // ParamSet_UpdateTouchAutomation returns at once while this is 0, so an opened pass
            // would not advance with the transport without it.
            set->m_nWritePending = 1;
        } else if (mode == PARAMMODE_OFF && g_AutomationPrefs.bDefaultWhenOff) {
            ParamSet_SetDefault(set, type, index);
        }
    }
    UpdateEnvelopeFlag(set, type, index);
}

void ParamSet_SetTouchState(CParamSet* set, int32_t type, int32_t index, int32_t owner, int64_t time)
{
    CProjectLock lock(set ? set->GetProject() : nullptr, 1);
    tPARAMRECORD* r = set ? set->GetParamRecord(type, index) : nullptr;
    // Repeated writes by the same owner stop here, so one touch records one undo step and opens
    // one pass.
    if (!r || r->touchOwner == owner)
        return;
    int32_t old = r->touchOwner;
    r->touchOwner = owner;
    // Only the step from untouched to touched starts anything. A handover, such as from
    // TOUCH_IMPLICIT to TOUCH_MOUSE, just changes the owner and lets the running pass continue.
    if (owner != TOUCH_NONE && old == TOUCH_NONE) {
        // Undo is recorded first, because starting the pass may already add an anchor to the
        // envelope.
        set->RecordParamUndo(type, index);
        if (r->mode == PARAMMODE_WRITE) {
            r->mode = PARAMMODE_WRITING;
            ParamSet_StartWritePass(set, type, index, time, 0);
            set->m_nWritePending = 1;
        }
        UpdateEnvelopeFlag(set, type, index);
        // A new implicit touch ends the other implicit ones in this set. SameParam keeps the
        // parameter's own aliases out of this. Each release comes back here with TOUCH_NONE and so
        // does not enter this loop again.
        if (owner == TOUCH_IMPLICIT) {
            set->m_nWritePending = 1;
            int32_t t = 0, i = 0;
            while (ParamSet_NextParam(set, &t, &i)) {
                if (SameParam(t, i, type, index))
                    continue;
                tPARAMRECORD* other = set->GetParamRecord(t, i);
                if (other && other->touchOwner == TOUCH_IMPLICIT)
                    set->SetTouch(t, i, TOUCH_IMPLICIT, 0, 0, time);
            }
        }
    } else if (owner == TOUCH_NONE && old != TOUCH_NONE) {
        if (r->mode == PARAMMODE_READ) {
            Model_OrChanges(set->GetProject(), PARAMCHG_VALUE);
        } else if (r->mode == PARAMMODE_WRITING &&
                   (set->m_nWriteMode == AUTOWRITE_TOUCH || !ParamSet_TransportPlaying())) {
            r->mode = PARAMMODE_WRITE;
            ParamSet_FinishWritePass(set, type, index);
            UpdateEnvelopeFlag(set, type, index);
        }
    }
    if (uint32_t sub = TouchSubCode(type))
        ModelHook_ExtCtlNotify(4, 0x10000, sub, set->GetOwner(), nullptr);
}

int32_t CParamSet::SetTouch(int32_t type, int32_t index, int32_t owner, int touch, int, int64_t time)
{
    tPARAMRECORD* r = GetParamRecord(type, index);
    if (!r)
        return 0;
    int32_t holder = r->touchOwner;
    // Another owner can neither take nor release a held parameter. The exception is a touch by an
    // owner from TOUCH_MOUSE upwards, which may take over an implicit hold.
    if (holder != TOUCH_NONE && holder != owner &&
        !(holder == TOUCH_IMPLICIT && touch && owner >= TOUCH_MOUSE))
        return 0;
    ParamSet_SetTouchState(this, type, index, touch ? owner : TOUCH_NONE, time);
    return 1;
}

int32_t CTrackParamSet::SetTouch(int32_t type, int32_t index, int32_t owner, int touch, int allSelected, int64_t time)
{
    // The operation spreads only when this track is itself selected and the type is an ordinary
    // track parameter; otherwise it stays on this set.
    bool gang = allSelected && m_pTrack && (m_pTrack->dwFlags & TRKF_SELECTED) && type != PARAM_PLUGIN &&
                type < PARAM_FXLANE;
    if (!gang)
        return CParamSet::SetTouch(type, index, owner, touch, 0, time);
    BeginGesture();
    int32_t result = 0;
    // The qualified call bypasses this override, so each target handles only itself. The result is
    // 1 as soon as one track accepts.
    ForTargets(1, [&](CTrackParamSet* s) { result |= s->CParamSet::SetTouch(type, index, owner, touch, 0, time); });
    EndGesture(0);
    return result;
}

// Opens a pass at the given time, moved back by the fade-in unless the parameter is switch-like. A
// nonzero keep preserves lastValueTime, which ParamSet_WritePassTo needs when it restarts a pass
// after a jump.
void ParamSet_StartWritePass(CParamSet* set, int32_t type, int32_t index, int64_t time, int keep)
{
    CProjectLock lock(set ? set->GetProject() : nullptr, 1);
    tPARAMRECORD* r = set ? set->GetParamRecord(type, index) : nullptr;
    if (!r)
        return;
    int64_t start = time;
    if (!ParamSet_IsSwitchLike(set, type, index)) {
        // With a time of 2000000 and a fade of 50 ms the pass starts at 1500000. A start before
        // the beginning of the project is cut to 0.
        start = std::max<int64_t>(0, time - int64_t(g_AutomationPrefs.nFadeInMs) * kUnitsPerMs);
        // The anchor takes the curve's present value at the start, which pins the old curve there
        // before later points are replaced.
        if (ParamSet_TransportPlaying())
            if (tENVELOPE* e = ParamSet_FindEnvelope(set, type, index))
                AddAnchor(set, type, e, start, ControlValueAt(e, start), ENVCURVE_LINEAR);
    }
    r->passStart = start;
    // Points up to and including writtenTo are kept by the clearing loop, so the fade-in anchor at
    // the start survives.
    r->writtenTo = start;
    r->passEnd = std::max(r->passEnd, start);
    if (!keep)
        r->lastValueTime = start;
}

void ParamSet_FinishWritePass(CParamSet* set, int32_t type, int32_t index)
{
    CProjectLock lock(set ? set->GetProject() : nullptr, 1);
    tPARAMRECORD* r = set ? set->GetParamRecord(type, index) : nullptr;
    if (!r)
        return;
    tENVELOPE* e = ParamSet_FindEnvelope(set, type, index);
    // A passStart of -1 means that no pass is open, so closing twice does not thin twice.
    // Switch-like curves are not thinned.
    if (g_AutomationPrefs.bThinAfterPass && e && r->passStart >= 0 && !ParamSet_IsSwitchLike(set, type, index)) {
        // The range reaches past the last write so that the fade-out is thinned too. With first 3
        // and last 7, five points are handed over.
        int64_t end = r->passEnd + int64_t(g_AutomationPrefs.nFadeOutMs) * kUnitsPerMs;
        if (end > r->passStart) {
            int32_t first = Envelope_FindPoint(e, r->passStart);
            int32_t last = Envelope_FindPoint(e, end);
            if (first >= 0 && last - first + 1 > 0)
                EnvelopeSet_ThinPoints(set->GetEnvelopeSet(), e, first, last - first + 1);
        }
    }
    r->passStart = -1;
    r->passEnd = 0;
}

// Extends the open pass from writtenTo to the given time and returns 1 if it wrote or ended
// something. It is called on each transport update and before each new value, so the old curve is
// gone before new points go in.
int32_t ParamSet_WritePassTo(CParamSet* set, int32_t type, int32_t index, int64_t time)
{
    CProjectLock lock(set ? set->GetProject() : nullptr, 1);
    tPARAMRECORD* r = set ? set->GetParamRecord(type, index) : nullptr;
    if (!r || !ParamSet_TransportPlaying())
        return 0;
    int64_t written = r->writtenTo;
    time = set->AdjustWriteTime(time);
    // One unit past the play position, so that the hold point and a value written at the position
    // itself are separate points.
    int64_t hold = time + 1;
    bool remembered = false;
    float rememberedValue = 0.0f;
    tENVELOPE* e = ParamSet_FindEnvelope(set, type, index);
    if (written > time) {
        // The transport wrapped a loop or jumped back.
        if (r->touchOwner == TOUCH_MOUSE || r->touchOwner == TOUCH_SURFACE) {
            if (e) {
                // Read before the pass restarts, because the restart may add an anchor to the same
                // curve. The value is in stored sense and goes back later without conversion.
                rememberedValue = static_cast<float>(Envelope_GetValueAt(e, r->lastValueTime, -1));
                remembered = true;
            }
            ParamSet_StartWritePass(set, type, index, time, 1);
            written = r->writtenTo;
            hold = time;
        } else {
            if (r->touchOwner == TOUCH_IMPLICIT)
                set->SetTouch(type, index, TOUCH_IMPLICIT, 0, 0, time);
            // Without a mouse or surface holding the control there is no value to carry across the
            // jump, so the pass ends here.
            EndSwitchPass(set, type, index, r);
            return 1;
        }
    }
    if (written >= time)
        return 0;
    if (set->m_nAutomationState != AUTOSTATE_WRITE)
        return 0;
    if (e) {
        bool switchLike = ParamSet_IsSwitchLike(set, type, index);
        int linked = IsPanPairTouched(set, type);
        bool anchored = false;
        int64_t anchor = 0;
        if (!switchLike) {
            anchor = time + int64_t(g_AutomationPrefs.nFadeOutMs) * kUnitsPerMs;
            // The old curve is sampled at the anchor before the points in front of it are deleted,
            // so the fade-out runs into the value it had there.
            AddAnchor(set, type, e, anchor, ControlValueAt(e, anchor), ENVCURVE_LINEAR);
            anchored = true;
        } else if (set->m_nWriteMode == AUTOWRITE_LATCH) {
            anchor = hold;
            AddAnchor(set, type, e, anchor, ControlValueAt(e, anchor), ENVCURVE_HOLD);
            anchored = true;
        }
        if (anchored) {
            // Walking backwards keeps the indexes still to be visited valid, and point 0 is never
            // deleted. With written at 100 and the anchor at 200, a point at 150 goes while those
            // at 100 and 200 stay.
            for (int32_t n = Envelope_GetCount(e) - 1; n > 0; --n) {
                int64_t t = Envelope_Points(e)[n].nTime;
                if (t <= written)
                    break;
                if (t < anchor)
                    DeleteLinkedPoint(set, linked, e, n);
            }
        }
        if (!switchLike) {
            if (remembered) {
                AddLinkedPoint(set, linked, e, time);
                Envelope_SetPointValueAndCurve(e, time, rememberedValue, ENVCURVE_LINEAR);
                r->lastValueTime = time;
            }
            // Read after the clearing, at the time of the last written value. The result is
            // already in stored sense, so it is not passed through ToStored.
            float last = static_cast<float>(Envelope_GetValueAt(e, r->lastValueTime, -1));
            AddLinkedPoint(set, linked, e, hold);
            Envelope_SetPointValueAndCurve(e, hold, last, ENVCURVE_LINEAR);
        }
    }
    // Keyframe lanes (types 23 to 26) are written by the lane code once it exists.
    r->writtenTo = time;
    r->passEnd = std::max(r->passEnd, time);
    return 1;
}

void ParamSet_WriteEnvelopeValue(CParamSet* set, int32_t type, int32_t index, int32_t flags, int64_t time,
                                 float value)
{
    CProjectLock lock(set ? set->GetProject() : nullptr, 1);
    // An envelope is created only in the write state. Without an envelope or a record the value
    // goes straight to the control.
    tENVELOPE* e = ParamSet_FindEnvelope(set, type, index);
    if (!e && set->m_nAutomationState == AUTOSTATE_WRITE)
        e = set->GetEnvelope(type, index);
    tPARAMRECORD* r = set->GetParamRecord(type, index);
    if (!e || !r) {
        set->SetValue(type, index, flags, value);
        return;
    }
    if (set->m_nAutomationState != AUTOSTATE_WRITE)
        return;   // read: the control follows the envelope
    bool switchLike = ParamSet_IsSwitchLike(set, type, index);
    if (!switchLike && time - r->lastValueTime > int64_t(g_AutomationPrefs.nHoldThresholdMs) * kUnitsPerMs) {
        // After a pause the last tick's hold point survives: the old value holds until now.
        r->writtenTo += 1;
        r->passEnd = std::max(r->passEnd, r->writtenTo);
    }
    // This must come before the new point is added: the clearing would otherwise delete it, as it
    // lies between writtenTo and the anchor.
    ParamSet_WritePassTo(set, type, index, time);
    int linked = IsPanPairTouched(set, type);
    AddLinkedPoint(set, linked, e, time);
    float stored = ToStored(e, value);
    Envelope_SetValueAt(e, time, stored);
    // The hold point just after carries the value now written, not the one before it.
    if (!switchLike && Envelope_HasPointAt(e, time + 1))
        Envelope_SetValueAt(e, time + 1, stored);
    set->SetValue(type, index, flags, value);
    // Later ticks read the value to hold at this time.
    r->lastValueTime = time;
    if (!switchLike)
        return;
    if (set->m_nWriteMode == AUTOWRITE_LATCH && ParamSet_TransportPlaying())
        return;
    // A switch is written in one step, so its pass and touch end here. The mode is already
    // PARAMMODE_WRITE when the touch is dropped, so the release does not close the pass again.
    EndSwitchPass(set, type, index, r);
    ParamSet_SetTouchState(set, type, index, TOUCH_NONE, time);
}

int32_t CParamSet::WriteAutomation(int32_t type, int32_t index, int32_t flags, int64_t time, float value, int)
{
    CProjectLock lock(GetProject(), 1);
    if ((type >= 1 && type <= 13) || (type >= 17 && type <= 19)) {
        // Rounding noise near the marked positions is removed: 0.999995 becomes exactly 1.
        for (float snap : {-1.0f, 0.0f, 1.0f})
            if (std::fabs(value - snap) < 0.00001f)
                value = snap;
    }
    // The result is not checked: when another owner holds the parameter the touch is refused, but
    // the value is still written.
    SetTouch(type, index, TOUCH_IMPLICIT, 1, 0, time);
    tPARAMRECORD* r = GetParamRecord(type, index);
    if (!r)
        return 0;
    if (r->touchOwner == TOUCH_IMPLICIT) {
        // Every write renews the stamp, so an implicit touch lasts until no value has come for the
        // release time.
        r->touchTick = TickNow();
        flags = 1;
    }
    if (m_nAutomationState == AUTOSTATE_OFF)
        SetValue(type, index, flags, value);
    else
        ParamSet_WriteEnvelopeValue(this, type, index, flags, time, value);
    return 1;
}

// Periodic step for one set: releases implicit touches that have run out and carries open passes
// to the play position. It returns 1 if anything was released or written.
int32_t ParamSet_UpdateTouchAutomation(CParamSet* set, int64_t time)
{
    CProjectLock lock(set ? set->GetProject() : nullptr, 1);
    if (!set || !set->m_nWritePending)
        return 0;
    const tPARAMSETHOOKS& h = ParamSet_GetHooks();
    bool buttonDown = h.pfnIsLeftButtonDown ? h.pfnIsLeftButtonDown() : false;
    uint32_t tick = TickNow();
    bool playing = ParamSet_TransportPlaying();
    int32_t state = set->m_nAutomationState;
    uint32_t releaseMs = static_cast<uint32_t>(g_AutomationPrefs.nReleaseMs);
    int32_t result = 0;
    bool busy = false;
    int32_t type = 0, index = 0;
    while (ParamSet_NextParam(set, &type, &index)) {
        tPARAMRECORD* r = set->GetParamRecord(type, index);
        if (!r)
            continue;
        // The unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32. A pressed left button keeps the touch alive.
        if (r->touchOwner == TOUCH_IMPLICIT && !buttonDown && tick - r->touchTick >= releaseMs) {
            set->SetTouch(type, index, TOUCH_IMPLICIT, 0, 0, time);
            result = 1;
        }
        // The mode is checked after the release above, which may just have closed the pass.
        if (playing && state == AUTOSTATE_WRITE && r->mode == PARAMMODE_WRITING)
            result |= ParamSet_WritePassTo(set, type, index, time);
        busy = busy || r->touchOwner == TOUCH_IMPLICIT || r->mode == PARAMMODE_WRITING;
    }
    if (!busy)
        set->m_nWritePending = 0;
    return result;
}

// ---- ganged writes ----

namespace {

struct tGANGRULE {
    // True scales all tracks by one factor and keeps their ratios; false shifts them by one offset
    // and keeps their distances.
    bool multiply;
    bool dropAtZero;
    float lower, upper;
};

// A false result means that the type has no ganged form and is written on the one track only.
bool GangRule(int32_t type, tGANGRULE* rule)
{
    switch (type) {
    case 1: case 10: case 12: *rule = {true, true, 0.0f, 2.0f}; return true;
    case 2: case 11: case 13: *rule = {true, true, 0.0f, 4.0f}; return true;
    case 17: case 18: *rule = {true, true, 0.0f, 1.0f}; return true;
    case 3: case 4: case 5: case 6: case 19: *rule = {false, false, -1.0f, 1.0f}; return true;
    case 7: case 8: case 9: case 15: case 16: case 20: *rule = {false, false, 0.0f, 1.0f}; return true;
    default: return false;
    }
}

// Remembers the value the parameter had when the selection counter last changed. Moves are
// computed from it and so do not add up: with references 1.0 and 0.5, moving the first to 0.8 and
// then 1.2 gives the second 0.4 and then 0.6.
float GangReference(CParamSet* set, int32_t type, int32_t index, int64_t time, int32_t generation)
{
    tPARAMRECORD* r = set->GetParamRecord(type, index);
    if (!r)
        return 0.0f;
    if (r->gangGeneration != generation) {
        r->gangRef = ParamSet_GetValueAt(set, type, index, time);
        r->gangGeneration = generation;
    }
    return r->gangRef;
}

} // namespace

// Goes round the override, so a ganged write does not spread again from each target.
void CTrackParamSet::BaseWrite(int32_t type, int32_t index, int32_t flags, int64_t time, float value)
{
    CParamSet::WriteAutomation(type, index, flags, time, value, 0);
}

int32_t CTrackParamSet::WriteAutomation(int32_t type, int32_t index, int32_t flags, int64_t time, float x, int gang)
{
    tGANGRULE rule{};
    bool ganged = gang && m_pTrack && (m_pTrack->dwFlags & TRKF_SELECTED) && type != PARAM_PLUGIN &&
                  type < PARAM_FXLANE && GangRule(type, &rule);
    int32_t generation = Track_GetTrackSelectionCounter();
    float own = ganged ? GangReference(this, type, index, time, generation) : 0.0f;
    // A factor cannot be formed from a reference of 0, so the move then stays on this track.
    if (ganged && rule.multiply && own == 0.0f)
        ganged = false;
    if (!ganged) {
        BaseWrite(type, index, flags, time, x);
        return 1;
    }
    BeginGesture();
    float factor = rule.multiply ? x / own : 0.0f;
    float delta = rule.multiply ? 0.0f : x - own;
    // Shorten the move of all so that every selected track stays within range.
    ForTargets(1, [&](CTrackParamSet* s) {
        // With references 1.0 and 1.5, a limit of 2.0 and a move to 1.8, the second track would
        // reach 2.7. The factor drops to 1.333, and the tracks get 1.333 and 2.0.
        float ref = GangReference(s, type, index, time, generation);
        if (rule.multiply && ref == 0.0f)
            return;
        float v = rule.multiply ? ref * factor : ref + delta;
        if (v > rule.upper) {
            if (rule.multiply)
                factor = rule.upper / ref;
            else
                delta = rule.upper - ref;
        } else if (v < rule.lower) {
            if (rule.multiply)
                factor = rule.lower / ref;
            else
                delta = rule.lower - ref;
        }
    });
    // Writing needs a loop of its own, because the final factor or offset is known only after
    // every track has been checked. Tracks with a reference of 0 are skipped when scaling.
    ForTargets(1, [&](CTrackParamSet* s) {
        float ref = GangReference(s, type, index, time, generation);
        if (rule.multiply && ref == 0.0f)
            return;
        s->BaseWrite(type, index, flags, time, rule.multiply ? ref * factor : ref + delta);
    });
    EndGesture(0);
    return 1;
}
