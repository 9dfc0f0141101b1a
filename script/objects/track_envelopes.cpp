// A track's envelopes for scripts: which envelopes the track has, their ranges, and their points
// (time, value, curve). The object keeps the track's id and finds the track again at every call;
// an envelope is named by its kind, a point by its index in the envelope's point list.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <cmath>
#include <new>

#include "include/envelope.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/param_set.h"
#include "model/model_util.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

class CScriptTrackEnvelopes : public CDispatchObject {
public:
    static const tDISPCLASS kClass;
    CScriptTrackEnvelopes(IScriptOwner* owner, uint32_t track) : CDispatchObject(&kClass, owner), trackId(track) {}
    uint32_t trackId;
};

uint32_t TrackIdOf(CDispatchObject* self)
{
    return static_cast<CScriptTrackEnvelopes*>(self)->trackId;
}

HRESULT Bind(CDispatchObject* self, tDISPCALL& c, CTrackScope& s)
{
    if (!s.IsValid())
        return ScriptApp_Missing(c, L"track");
    (void)self;
    return S_OK;
}

// The envelope of the kind the call's first argument names.
HRESULT Select(CDispatchObject* self, tDISPCALL& c, CTrackScope& s, tENVELOPE** out)
{
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(0, &kind));
    SCRIPT_CHECK(Bind(self, c, s));
    *out = EnvelopeSet_Find(&s.track->envelopes, kind);
    if (!*out)
        return c.Fail(NK_E_FAIL, L"The track has no envelope of that kind.");
    return S_OK;
}

// A point index (argument 1) of the envelope.
HRESULT PointIndex(tDISPCALL& c, const tENVELOPE* e, int32_t* index)
{
    SCRIPT_CHECK(c.Int32(1, index));
    if (*index < 0 || *index >= Envelope_GetCount(e))
        return c.Fail(NK_E_FAIL, L"The envelope has no point of that index.");
    return S_OK;
}

HRESULT BeginChange(CTrackScope& s)
{
    (void)EditTx_SaveTrack(s.project, s.track, UNDOSAVE_TRACKENVELOPES, 0);
    return s.Lock();
}

HRESULT Changed(CDispatchObject* self, CTrackScope& s)
{
    App_OrChanges(&g_PendingChanges, 0x40000);
    Model_OrChanges(s.project, 0x10000 | 0x8 | 0x40);
    s.MarkChanged(false);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

#define TRACK_SCOPE(s) CTrackScope s(TrackIdOf(self))

HRESULT GetCount(CDispatchObject* self, tDISPCALL& c)
{
    TRACK_SCOPE(s);
    SCRIPT_CHECK(Bind(self, c, s));
    return c.ReturnInt32(EnvelopeSet_GetCount(&s.track->envelopes));
}

HRESULT GetKindAt(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(0, &index));
    TRACK_SCOPE(s);
    SCRIPT_CHECK(Bind(self, c, s));
    tENVELOPE* e = index >= 0 ? EnvelopeSet_GetAt(&s.track->envelopes, index) : nullptr;
    if (!e)
        return c.Fail(NK_E_FAIL, L"The track has no envelope of that index.");
    return c.ReturnInt32(e->nKind);
}

HRESULT IndexOfKind(CDispatchObject* self, tDISPCALL& c)
{
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(0, &kind));
    TRACK_SCOPE(s);
    SCRIPT_CHECK(Bind(self, c, s));
    tENVELOPE* e = EnvelopeSet_Find(&s.track->envelopes, kind);
    return c.ReturnInt32(e ? EnvelopeSet_IndexOf(&s.track->envelopes, e) : -1);
}

// The kinds a script may add: volume and pan on audio tracks, composite level and fade to colour on
// video tracks, mute on both. Anything else gives -1 and changes nothing.
bool KindFits(int32_t kind, int32_t type)
{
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
    if (!KindFits(kind, s.track->nType))
        return c.ReturnInt32(-1);
    if (EnvelopeSet_Find(&s.track->envelopes, kind))
        return c.ReturnInt32(kind);
    SCRIPT_CHECK(BeginChange(s));
    if (NK_FAILED(TrackEnvelope_CreateKind(s.project, &s.track->envelopes, s.track->nType, kind, s.track->pParamSet)) ||
        !EnvelopeSet_Find(&s.track->envelopes, kind))
        return c.Fail(NK_E_FAIL, L"The envelope could not be made.");
    Changed(self, s);
    return c.ReturnInt32(kind);
}

enum EFIELD { FIELD_MIN, FIELD_MAX, FIELD_DEFAULT };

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
    if (index == 0)
        return c.Fail(NK_E_FAIL, L"The first point stays at the start.");
    time = time < 0 ? 0 : time;
    SCRIPT_CHECK(BeginChange(s));
    // Out of the list and in again at its new place, with its value and curve.
    const tNKENVELOPE_PT p = Envelope_Points(e)[index];
    if (NK_FAILED(Envelope_DeletePoints(e, index, 1)) || Envelope_InsertPoint(&s.track->envelopes, e, time, p.fValue, 0) < 0 ||
        NK_FAILED(Envelope_SetPointValueAndCurve(e, time, p.fValue, p.nCurve)))
        return c.Fail(NK_E_FAIL, L"The point could not be moved.");
    Changed(self, s);
    return c.ReturnInt32(Envelope_FindPoint(e, time));
}

HRESULT SetPointValue(CDispatchObject* self, tDISPCALL& c)
{
    double value = 0;
    SCRIPT_CHECK(c.Double(2, &value));
    if (!std::isfinite(value))
        return c.Fail(E_INVALIDARG, L"A value is a finite number.");
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    int32_t index = 0;
    SCRIPT_CHECK(Select(self, c, s, &e));
    SCRIPT_CHECK(PointIndex(c, e, &index));
    SCRIPT_CHECK(BeginChange(s));
    tNKENVELOPE_PT p = Envelope_Points(e)[index];
    p.fValue = static_cast<float>(value < e->fMin ? e->fMin : value > e->fMax ? e->fMax : value);
    if (NK_FAILED(Envelope_SetPoint(e, index, &p)))
        return c.Fail(NK_E_FAIL, L"The point could not be changed.");
    return Changed(self, s);
}

HRESULT SetPointCurve(CDispatchObject* self, tDISPCALL& c)
{
    int32_t curve = 0;
    SCRIPT_CHECK(c.Int32(2, &curve));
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
    return c.ReturnInt32(Envelope_HasPointAt(e, time) ? Envelope_FindPoint(e, time) : -1);
}

HRESULT AddPoint(CDispatchObject* self, tDISPCALL& c)
{
    int64_t time = 0;
    double value = 0;
    int32_t curve = ENVCURVE_LINEAR;
    SCRIPT_CHECK(c.Int64(1, &time));
    SCRIPT_CHECK(c.Double(2, &value));
    SCRIPT_CHECK(c.Int32(3, &curve, ENVCURVE_LINEAR));
    if (time < 0 || !std::isfinite(value))
        return c.Fail(E_INVALIDARG, L"A point has a time of 0 or later and a finite value.");
    if (!IsCurve(curve))
        return c.Fail(E_INVALIDARG, L"A curve is 0 hold, 1 linear, 2 fast, -2 slow, 4 smooth or -4 sharp.");
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    SCRIPT_CHECK(Select(self, c, s, &e));
    const float v = static_cast<float>(value < e->fMin ? e->fMin : value > e->fMax ? e->fMax : value);
    SCRIPT_CHECK(BeginChange(s));
    if (!Envelope_HasPointAt(e, time) && Envelope_InsertPoint(&s.track->envelopes, e, time, v, 0) < 0)
        return c.Fail(NK_E_FAIL, L"The point could not be added.");
    const int32_t at = Envelope_FindPoint(e, time);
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
    if (index == 0)
        return c.Fail(NK_E_FAIL, L"The first point of an envelope stays.");
    SCRIPT_CHECK(BeginChange(s));
    if (NK_FAILED(Envelope_DeletePoints(e, index, 1)))
        return c.Fail(NK_E_FAIL, L"The point could not be removed.");
    return Changed(self, s);
}

HRESULT RemoveEnvelope(CDispatchObject* self, tDISPCALL& c)
{
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(0, &kind));
    TRACK_SCOPE(s);
    tENVELOPE* e = nullptr;
    SCRIPT_CHECK(Select(self, c, s, &e));
    SCRIPT_CHECK(BeginChange(s));
    if (NK_FAILED(EnvelopeSet_RemoveKind(&s.track->envelopes, s.track->pParamSet, kind)))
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
    return c.ReturnDouble(Envelope_GetValueAt(e, time, -1));
}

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

const tDISPCLASS CScriptTrackEnvelopes::kClass = {L"TrackEnvelopes", kEnvelopeTables};

CDispatchObject* ScriptTrackEnvelopes_Create(IScriptOwner* owner, uint32_t trackId)
{
    return new (std::nothrow) CScriptTrackEnvelopes(owner, trackId);
}
