// The envelopes of a track, an event or a bus for scripts: which envelopes the owner has, their
// ranges, and their points (time, value, curve). The object keeps the owner's ids and finds it again
// at every call; an envelope is named by its kind, a point by its index in the envelope's point list.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <cmath>
#include <new>
#include <optional>

#include "include/envelope.h"
#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/param_set.h"
#include "model/model_util.h"
#include "model/event.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

// The owner kind decides which scope CEnvScope builds and which of the stored ids it reads. It
// also picks the set of kinds that KindFits accepts.
enum EENVOWNER { ENVOWNER_OF_TRACK, ENVOWNER_OF_EVENT, ENVOWNER_OF_BUS };

class CScriptEnvelopes : public CDispatchObject {
public:
    static const tDISPCLASS kTrackClass, kEventClass, kBusClass;
    CScriptEnvelopes(const tDISPCLASS* cls, IScriptOwner* owner, EENVOWNER kind, uint32_t track, uint64_t event,
                     int32_t bus)
        : CDispatchObject(cls, owner), ownerKind(kind), trackId(track), eventId(event), busId(bus)
    {
    }
    // The event id needs the track id beside it, because an event is looked up within its track.
    // The ids an owner kind does not use stay 0.
    EENVOWNER ownerKind;
    uint32_t trackId;
    uint64_t eventId;
    int32_t busId;
};

// The owner found again for one call: its envelope set, its parameters and the scope that locks.
class CEnvScope {
public:
    explicit CEnvScope(CDispatchObject* self)
    {
        // The cast relies on the member table below being attached to CScriptEnvelopes objects, so
        // self has that type.
        const auto* o = static_cast<CScriptEnvelopes*>(self);
        kind = o->ownerKind;
        if (kind == ENVOWNER_OF_TRACK) {
            // The scopes cannot be copied, so the one that applies is built in place inside its
            // optional. The scope pointer then points into this very object and serves all three
            // kinds alike.
            track.emplace(o->trackId);
            scope = &*track;
            // An id that no longer finds its track leaves set null. That is no error here: Bind
            // reports it once the call is under way.
            if (track->track) {
                set = &track->track->envelopes;
                params = track->track->pParamSet;
                type = track->track->nType;
            }
        } else if (kind == ENVOWNER_OF_EVENT) {
            event.emplace(o->trackId, o->eventId);
            scope = &*event;
            if (event->event) {
                // An event has no parameter set here, so params stays null. The type is the
                // event's own, not its track's.
                set = Event_EditEnvelopes(event->event);
                type = event->event->nType;
            }
        } else {
            bus.emplace(o->busId);
            scope = &*bus;
            // The video output has no strip, so this case comes before the strip test and takes
            // its envelopes from the project itself. Its type is set to video so that KindFits
            // treats it like a video track.
            if (bus->IsKind(SCRIPTBUS_VIDEO) && bus->project) {
                set = &bus->project->outputLanes.envelopes;
                type = TRACKTYPE_VIDEO;
            } else if (bus->strip) {
                CBusTrackRow* row = BusTrackRow_Get(bus->strip);
                set = row ? BusTrackRow_GetEnvelopeSet(row, 0) : nullptr;
                params = row ? BusTrackRow_GetParamSet(row) : nullptr;
                type = TRACKTYPE_AUDIO;
            }
        }
        project = scope->project;
    }
    // Lock refuses when the bound scope is not valid. The scope's destructor gives the lock back,
    // so every return after BeginChange, failures included, releases it without an Unlock call.
    HRESULT Lock() { return scope->Lock(); }
    void MarkChanged()
    {
        // Exactly one of the three optionals is filled by the constructor, so the last branch can
        // use bus without a test.
        if (track)
            track->MarkChanged(false);
        else if (event)
            event->MarkChanged(false);
        else
            bus->MarkChanged();
    }

    EENVOWNER kind;
    std::optional<CTrackScope> track;
    std::optional<CEventScope> event;
    std::optional<CBusScope> bus;
    CScriptScope* scope = nullptr;
    tPROJECT* project = nullptr;
    tENVELOPESET* set = nullptr;
    CParamSet* params = nullptr;
    int32_t type = 0;
};

HRESULT Bind(CDispatchObject* self, tDISPCALL& c, CEnvScope& s)
{
    (void)self;
    // A null set stands for an owner that could not be found, and the message names the kind of
    // owner. Callers go through here before they touch s.set.
    if (!s.set)
        return ScriptApp_Missing(c, s.kind == ENVOWNER_OF_TRACK ? L"track" : s.kind == ENVOWNER_OF_EVENT ? L"event" : L"bus");
    return S_OK;
}

// The envelope of the kind the call's first argument names.
HRESULT Select(CDispatchObject* self, tDISPCALL& c, CEnvScope& s, tENVELOPE** out)
{
    // The argument is read before the owner is checked, so a wrong argument is reported first even
    // when the owner is gone.
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(0, &kind));
    SCRIPT_CHECK(Bind(self, c, s));
    *out = EnvelopeSet_Find(s.set, kind);
    if (!*out)
        return c.Fail(NK_E_FAIL, L"There is no envelope of that kind.");
    return S_OK;
}

// A point index (argument 1) of the envelope.
HRESULT PointIndex(tDISPCALL& c, const tENVELOPE* e, int32_t* index)
{
    SCRIPT_CHECK(c.Int32(1, index));
    // With 3 points the indexes 0 to 2 pass, while -1 and 3 fail. Callers index Envelope_Points
    // directly afterwards and rely on this check.
    if (*index < 0 || *index >= Envelope_GetCount(e))
        return c.Fail(NK_E_FAIL, L"The envelope has no point of that index.");
    return S_OK;
}

// The owner's before-image for the script's undo step, then the exclusive lock.
HRESULT BeginChange(CEnvScope& s)
{
    (void)EnvelopeSet_RecordUndo(s.set);
    // Callers finish their argument, index and kind checks before BeginChange, so a refused call
    // neither records undo nor takes the lock.
    return s.Lock();
}

HRESULT Changed(CDispatchObject* self, CEnvScope& s)
{
    // Reached only after the model call has succeeded. Three places hear of the change: the
    // application's pending changes, the project's change word and the owner through its scope;
    // the script side is then notified.
    App_OrChanges(&g_PendingChanges, 0x40000);
    Model_OrChanges(s.project, 0x10000 | 0x8 | 0x40);
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

// Expects a parameter called self in the surrounding function. Despite the name it binds events
// and buses as well as tracks.
#define TRACK_SCOPE(s) CEnvScope s(self)

HRESULT GetCount(CDispatchObject* self, tDISPCALL& c)
{
    TRACK_SCOPE(s);
    SCRIPT_CHECK(Bind(self, c, s));
    return c.ReturnInt32(EnvelopeSet_GetCount(s.set));
}

HRESULT GetKindAt(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(0, &index));
    TRACK_SCOPE(s);
    SCRIPT_CHECK(Bind(self, c, s));
    // A negative index is stopped here and never reaches EnvelopeSet_GetAt. A null result from
    // that call ends in the same error message.
    tENVELOPE* e = index >= 0 ? EnvelopeSet_GetAt(s.set, index) : nullptr;
    if (!e)
        return c.Fail(NK_E_FAIL, L"There is no envelope of that index.");
    return c.ReturnInt32(e->nKind);
}

HRESULT IndexOfKind(CDispatchObject* self, tDISPCALL& c)
{
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(0, &kind));
    TRACK_SCOPE(s);
    SCRIPT_CHECK(Bind(self, c, s));
    tENVELOPE* e = EnvelopeSet_Find(s.set, kind);
    // A missing kind gives -1 instead of the error that Select raises, so a script can use this to
    // test whether an envelope exists before asking for its points.
    return c.ReturnInt32(e ? EnvelopeSet_IndexOf(s.set, e) : -1);
}

// The kinds a script may add: volume and pan on audio tracks and buses, composite level and fade to
// colour on video tracks and the video output, mute on both; on events volume (audio), fade and
// velocity (video). Anything else gives -1 and changes nothing.
bool KindFits(int32_t kind, int32_t type, EENVOWNER owner)
{
    // Events are settled completely in this branch, so the track kinds below never apply to them.
    // An event that is neither audio nor video accepts nothing.
    if (owner == ENVOWNER_OF_EVENT)
        return type == TRACKTYPE_AUDIO ? kind == ENVKIND_EVENTVOLUME
                                       : type == TRACKTYPE_VIDEO && (kind == ENVKIND_EVENTFADE || kind == ENVKIND_VELOCITY);
    if (kind == ENVKIND_MUTE)
        return type == TRACKTYPE_AUDIO || type == TRACKTYPE_VIDEO;
    if (kind == ENVKIND_VOLUME || kind == ENVKIND_PAN)
        return type == TRACKTYPE_AUDIO;
    if (kind == ENVKIND_COMPOSITELEVEL || kind == ENVKIND_FADETOCOLOR)
        return type == TRACKTYPE_VIDEO;
    return false;
}

HRESULT AddEnvelope(CDispatchObject* self, tDISPCALL& c)
{
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(0, &kind));
    TRACK_SCOPE(s);
    SCRIPT_CHECK(Bind(self, c, s));
    // -1 is an ordinary result, not a failure. For example, pan on a video track returns -1 before
    // any undo record or lock.
    if (!KindFits(kind, s.type, s.kind))
        return c.ReturnInt32(-1);
    // Adding a kind twice is harmless: the second call returns the same kind, leaves the existing
    // points alone and makes no undo record. The value returned is the kind, not an index in the
    // set.
    if (EnvelopeSet_Find(s.set, kind))
        return c.ReturnInt32(kind);
    SCRIPT_CHECK(BeginChange(s));
    NKRESULT made;
    if (s.kind == ENVOWNER_OF_EVENT) {
        // An event's envelope starts with one point at its start, at the kind's default.
        tENVELOPEKINDINFO info = {};
        // The range, the default and the first point's curve all come from the kind, so the new
        // envelope starts out constant at its default value over the set's span.
        EnvelopeKind_GetInfo(kind, &info);
        const tNKENVELOPE_PT first = {0, info.fDefault, EnvelopeKind_DefaultCurve(kind), {}, 0, 0};
        made = EnvelopeSet_CreateEnvelope(s.set, 0, s.set->nSpan, info.fMin, info.fMax, info.fDefault, kind, 1, &first);
    } else {
        // Tracks and buses also hand over their parameter set; for the video output it is null.
        made = TrackEnvelope_CreateKind(s.project, s.set, s.type, kind, s.params);
    }
    // A result that is not a failure is not enough. The set must now contain the kind, so the
    // number returned names an envelope that later calls can find.
    if (NK_FAILED(made) || !EnvelopeSet_Find(s.set, kind))
        return c.Fail(NK_E_FAIL, L"The envelope could not be made.");
    Changed(self, s);
    return c.ReturnInt32(kind);
}

enum EFIELD { FIELD_MIN, FIELD_MAX, FIELD_DEFAULT };

// F is fixed at compile time, which gives each of the three getters its own function address for
// the member table while they share one body.
template <EFIELD F>
HRESULT GetRange(CDispatchObject* self, tDISPCALL& c)
{
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    SCRIPT_CHECK(Select(self, c, s, &e));
    return c.ReturnDouble(F == FIELD_MIN ? e->fMin : F == FIELD_MAX ? e->fMax : e->fDefault);
}

HRESULT GetPointCount(CDispatchObject* self, tDISPCALL& c)
{
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    SCRIPT_CHECK(Select(self, c, s, &e));
    return c.ReturnInt32(Envelope_GetCount(e));
}

enum EPOINTFIELD { POINT_TIME, POINT_VALUE, POINT_CURVE };

// The three fields go back to the script as different types, a 64-bit integer, a double and a
// 32-bit integer, hence separate returns in place of the single expression GetRange uses.
template <EPOINTFIELD F>
HRESULT GetPoint(CDispatchObject* self, tDISPCALL& c)
{
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    int32_t index = 0;
    SCRIPT_CHECK(Select(self, c, s, &e));
    SCRIPT_CHECK(PointIndex(c, e, &index));
    const tNKENVELOPE_PT& p = Envelope_Points(e)[index];
    if (F == POINT_TIME)
        return c.ReturnInt64(p.nTime);
    if (F == POINT_VALUE)
        return c.ReturnDouble(p.fValue);
    return c.ReturnInt32(p.nCurve);
}

// The accepted values are not a continuous range: 3 or -1 is refused although it lies between
// valid curves. SetPointCurve and AddPoint both test here, so an unknown curve never reaches the
// model.
bool IsCurve(int32_t curve)
{
    return curve == ENVCURVE_HOLD || curve == ENVCURVE_LINEAR || curve == ENVCURVE_FAST || curve == ENVCURVE_SLOW ||
           curve == ENVCURVE_SMOOTH || curve == ENVCURVE_SHARP;
}

// The new index of the point (-1 when another point has that time already).
HRESULT SetPointTime(CDispatchObject* self, tDISPCALL& c)
{
    int64_t time = 0;
    SCRIPT_CHECK(c.Int64(2, &time));
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    int32_t index = 0;
    SCRIPT_CHECK(Select(self, c, s, &e));
    SCRIPT_CHECK(PointIndex(c, e, &index));
    if (Envelope_HasPointAt(e, time))
        return c.ReturnInt32(-1);
    // The first point is pinned, as it is in RemovePoint, so an envelope keeps its starting point
    // whatever a script does through these calls.
    if (index == 0)
        return c.Fail(NK_E_FAIL, L"The first point stays at the start.");
    time = time < 0 ? 0 : time;
    SCRIPT_CHECK(BeginChange(s));
    // Out of the list and in again at its new place, with its value and curve.
    const tNKENVELOPE_PT p = Envelope_Points(e)[index];
    // The steps run in order and each needs the one before it to succeed. The last step writes the
    // value and curve from the copy taken before the deletion.
    if (NK_FAILED(Envelope_DeletePoints(e, index, 1)) || Envelope_InsertPoint(s.set, e, time, p.fValue, 0) < 0 ||
        NK_FAILED(Envelope_SetPointValueAndCurve(e, time, p.fValue, p.nCurve)))
        return c.Fail(NK_E_FAIL, L"The point could not be moved.");
    Changed(self, s);
    // The index is looked up afresh because a move can change the order. With points at 0, 100 and
    // 200, moving index 1 to time 300 makes it index 2.
    return c.ReturnInt32(Envelope_FindPoint(e, time));
}

HRESULT SetPointValue(CDispatchObject* self, tDISPCALL& c)
{
    double value = 0;
    SCRIPT_CHECK(c.Double(2, &value));
    // NaN has to be caught here: it compares false with both limits, so the clamp below would let
    // it through into the envelope. Infinities are refused too instead of being clamped.
    if (!std::isfinite(value))
        return c.Fail(E_INVALIDARG, L"A value is a finite number.");
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    int32_t index = 0;
    SCRIPT_CHECK(Select(self, c, s, &e));
    SCRIPT_CHECK(PointIndex(c, e, &index));
    SCRIPT_CHECK(BeginChange(s));
    // The whole point is copied, one field is replaced and the copy is written back, so the time
    // and the curve survive a change of value.
    tNKENVELOPE_PT p = Envelope_Points(e)[index];
    // Out-of-range values are clamped without an error. In an envelope ranging from 0 to 1, a
    // value of 1.5 is stored as 1 and -0.2 as 0.
    p.fValue = static_cast<float>(value < e->fMin ? e->fMin : value > e->fMax ? e->fMax : value);
    if (NK_FAILED(Envelope_SetPoint(e, index, &p)))
        return c.Fail(NK_E_FAIL, L"The point could not be changed.");
    return Changed(self, s);
}

HRESULT SetPointCurve(CDispatchObject* self, tDISPCALL& c)
{
    int32_t curve = 0;
    SCRIPT_CHECK(c.Int32(2, &curve));
    // Checked before the owner is looked up, so a bad curve fails the same way whether or not the
    // envelope exists.
    if (!IsCurve(curve))
        return c.Fail(E_INVALIDARG, L"A curve is 0 hold, 1 linear, 2 fast, -2 slow, 4 smooth or -4 sharp.");
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    int32_t index = 0;
    SCRIPT_CHECK(Select(self, c, s, &e));
    SCRIPT_CHECK(PointIndex(c, e, &index));
    SCRIPT_CHECK(BeginChange(s));
    tNKENVELOPE_PT p = Envelope_Points(e)[index];
    p.nCurve = curve;
    if (NK_FAILED(Envelope_SetPoint(e, index, &p)))
        return c.Fail(NK_E_FAIL, L"The point could not be changed.");
    return Changed(self, s);
}

HRESULT GetName(CDispatchObject* self, tDISPCALL& c)
{
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    SCRIPT_CHECK(Select(self, c, s, &e));
    // The buffer has one place more than DISPTEXT_MAX for the terminator, and the size passed on
    // includes it. Starting it empty keeps the returned text defined even if no label is written.
    wchar_t name[DISPTEXT_MAX + 1] = L"";
    EnvelopeKind_GetLabel(e->nKind, name, DISPTEXT_MAX + 1);
    return c.ReturnText(name);
}

HRESULT IndexOfPoint(CDispatchObject* self, tDISPCALL& c)
{
    int64_t time = 0;
    SCRIPT_CHECK(c.Int64(1, &time));
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    SCRIPT_CHECK(Select(self, c, s, &e));
    // The exact test comes first, so the index from Envelope_FindPoint counts only when a point
    // lies at precisely this time. Otherwise the answer is -1, not an error.
    return c.ReturnInt32(Envelope_HasPointAt(e, time) ? Envelope_FindPoint(e, time) : -1);
}

HRESULT AddPoint(CDispatchObject* self, tDISPCALL& c)
{
    int64_t time = 0;
    double value = 0;
    int32_t curve = ENVCURVE_LINEAR;
    SCRIPT_CHECK(c.Int64(1, &time));
    SCRIPT_CHECK(c.Double(2, &value));
    // The curve may be left out and is then linear.
    SCRIPT_CHECK(c.Int32(3, &curve, ENVCURVE_LINEAR));
    // A negative time is refused here, not moved to 0.
    if (time < 0 || !std::isfinite(value))
        return c.Fail(E_INVALIDARG, L"A point has a time of 0 or later and a finite value.");
    if (!IsCurve(curve))
        return c.Fail(E_INVALIDARG, L"A curve is 0 hold, 1 linear, 2 fast, -2 slow, 4 smooth or -4 sharp.");
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    SCRIPT_CHECK(Select(self, c, s, &e));
    // The value is limited to the envelope's own range, so the envelope must be selected first.
    const float v = static_cast<float>(value < e->fMin ? e->fMin : value > e->fMax ? e->fMax : value);
    SCRIPT_CHECK(BeginChange(s));
    // If a point already has this time, nothing is inserted and the lines below overwrite its
    // value and curve. Adding at time 100 twice therefore leaves one point there, holding the
    // second call's data.
    if (!Envelope_HasPointAt(e, time) && Envelope_InsertPoint(s.set, e, time, v, 0) < 0)
        return c.Fail(NK_E_FAIL, L"The point could not be added.");
    const int32_t at = Envelope_FindPoint(e, time);
    // The negative test guards the array access that follows it in the same condition.
    if (at < 0 || NK_FAILED(Envelope_SetPointValueAndCurve(e, Envelope_Points(e)[at].nTime, v, curve)))
        return c.Fail(NK_E_FAIL, L"The point could not be set.");
    Changed(self, s);
    return c.ReturnInt32(at);
}

HRESULT RemovePoint(CDispatchObject* self, tDISPCALL& c)
{
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    int32_t index = 0;
    SCRIPT_CHECK(Select(self, c, s, &e));
    SCRIPT_CHECK(PointIndex(c, e, &index));
    // An envelope with a single point has nothing that can be removed this way; RemoveEnvelope
    // takes away the envelope as a whole.
    if (index == 0)
        return c.Fail(NK_E_FAIL, L"The first point of an envelope stays.");
    SCRIPT_CHECK(BeginChange(s));
    if (NK_FAILED(Envelope_DeletePoints(e, index, 1)))
        return c.Fail(NK_E_FAIL, L"The point could not be removed.");
    return Changed(self, s);
}

HRESULT RemoveEnvelope(CDispatchObject* self, tDISPCALL& c)
{
    // Select reads the same argument for itself. It is read again here because the removal goes by
    // kind, and the envelope pointer serves only to prove that the kind is present.
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(0, &kind));
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    SCRIPT_CHECK(Select(self, c, s, &e));
    SCRIPT_CHECK(BeginChange(s));
    // The parameter set goes along with the envelope set, as it does when a track or bus envelope
    // is made; for events and the video output it is null.
    if (NK_FAILED(EnvelopeSet_RemoveKind(s.set, s.params, kind)))
        return c.Fail(NK_E_FAIL, L"The envelope could not be removed.");
    return Changed(self, s);
}

HRESULT GetValueAt(CDispatchObject* self, tDISPCALL& c)
{
    int64_t time = 0;
    SCRIPT_CHECK(c.Int64(1, &time));
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    SCRIPT_CHECK(Select(self, c, s, &e));
    // The time need not be that of a point, and it is not checked against the envelope's ends
    // here. Like the other getters this takes no exclusive lock and marks nothing.
    return c.ReturnDouble(Envelope_GetValueAt(e, time, -1));
}

// The row of nulls ends the table, so new members go above it. Each number appears once and must
// stay unique.
const tDISPMEMBER kEnvelopeMembers[] = {
    {L"GetCount", 4, GetCount, nullptr},
    {L"GetKindAt", 5, GetKindAt, nullptr},
    {L"IndexOfKind", 6, IndexOfKind, nullptr},
    {L"AddEnvelope", 7, AddEnvelope, nullptr},
    {L"GetMin", 8, GetRange<FIELD_MIN>, nullptr},
    {L"GetMax", 9, GetRange<FIELD_MAX>, nullptr},
    {L"GetDefault", 10, GetRange<FIELD_DEFAULT>, nullptr},
    {L"GetPointCount", 11, GetPointCount, nullptr},
    {L"GetPointTime", 12, GetPoint<POINT_TIME>, nullptr},
    {L"SetPointTime", 13, SetPointTime, nullptr},
    {L"GetPointValue", 14, GetPoint<POINT_VALUE>, nullptr},
    {L"SetPointValue", 15, SetPointValue, nullptr},
    {L"GetPointCurve", 16, GetPoint<POINT_CURVE>, nullptr},
    {L"SetPointCurve", 17, SetPointCurve, nullptr},
    {L"GetName", 18, GetName, nullptr},
    {L"IndexOfPoint", 19, IndexOfPoint, nullptr},
    {L"AddPoint", 20, AddPoint, nullptr},
    {L"RemovePoint", 21, RemovePoint, nullptr},
    {L"RemoveEnvelope", 22, RemoveEnvelope, nullptr},
    {L"GetValueAt", 23, GetValueAt, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
const tDISPMEMBER* const kEnvelopeTables[] = {kEnvelopeMembers, nullptr};

}  // namespace

// The three classes differ in name only and share member table and interface. What a call does for
// a track, an event or a bus follows from ownerKind, so class and kind must be paired correctly in
// the functions below.
const tDISPCLASS CScriptEnvelopes::kTrackClass = {L"TrackEnvelopes", kEnvelopeTables, &IID_IScriptEnvelopes};
const tDISPCLASS CScriptEnvelopes::kEventClass = {L"EventEnvelopes", kEnvelopeTables, &IID_IScriptEnvelopes};
const tDISPCLASS CScriptEnvelopes::kBusClass = {L"BusEnvelopes", kEnvelopeTables, &IID_IScriptEnvelopes};

// No check is made that the track exists; a wrong id shows up at the first member call. Null comes
// back when memory runs out.
CDispatchObject* ScriptTrackEnvelopes_Create(IScriptOwner* owner, uint32_t trackId)
{
    return new (std::nothrow) CScriptEnvelopes(&CScriptEnvelopes::kTrackClass, owner, ENVOWNER_OF_TRACK, trackId, 0, 0);
}

CDispatchObject* ScriptEventEnvelopes_Create(IScriptOwner* owner, uint32_t trackId, uint64_t eventId)
{
    // The event id may come with or without its type bits, since CEventScope accepts both forms.
    return new (std::nothrow)
        CScriptEnvelopes(&CScriptEnvelopes::kEventClass, owner, ENVOWNER_OF_EVENT, trackId, eventId, 0);
}

CDispatchObject* ScriptBusEnvelopes_Create(IScriptOwner* owner, int32_t busId)
{
    // The bus id may be a strip id or SCRIPT_VIDEOBUS_ID, which leads to the video output's
    // envelopes.
    return new (std::nothrow) CScriptEnvelopes(&CScriptEnvelopes::kBusClass, owner, ENVOWNER_OF_BUS, 0, 0, busId);
}
