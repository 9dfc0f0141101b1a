// An event's pan/crop for scripts: the record's flags, "Stretch to fill frame" and the position
// keys (times, smoothness, box points, angle, interpolation; moves, scales, turns). It keeps the
// track and event ids, never the event, and finds the event again at every call. Only list 0, the
// position keys, is offered.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <cmath>
#include <new>

#include "include/event.h"
#include "include/project.h"
#include "model/app_state.h"
#include "model/model_util.h"
#include "model/pancrop.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

// A pan/crop object holds just the two ids it was made with. The handlers below are free functions
// reached through kPanCropMembers. Nearly all of them open a scope from the ids, fetch the record,
// read their arguments and then read or change one key. Those that change something go through
// BeginChange first and Changed last.
class CScriptPanCrop : public CDispatchObject {
public:
    static const tDISPCLASS kClass;
    CScriptPanCrop(IScriptOwner* owner, uint32_t track, uint64_t event)
        : CDispatchObject(&kClass, owner), trackId(track), eventId(event)
    {
    }
    // Both ids are set once by the constructor and form the whole state of the object, so two
    // objects made for the same event act on the same record.
    uint32_t trackId;
    uint64_t eventId;
};

// The cast is unchecked, so a handler using it may stand only in the member table of this class.
CScriptPanCrop* Self(CDispatchObject* self)
{
    return static_cast<CScriptPanCrop*>(self);
}

// The event's record, made and set up for the event when it has none yet.
HRESULT Record(CDispatchObject* self, tDISPCALL& c, CEventScope& s, tPANCROP** out)
{
    // Both tests come before the record is asked for, so an event that is gone, or one on a track
    // that is not video, never gets a pan/crop made for it.
    if (!s.IsValid() || !s.IsType(TRACKTYPE_VIDEO))
        return c.Fail(NK_E_FAIL, L"The pan/crop's video event is not in the current project.");
    // The record belongs to the event. The pointer is for use within the present call and must not
    // be kept in the script object.
    tPANCROP* r = Event_GetPanCrop(s.event, 1);
    if (!r)
        return E_OUTOFMEMORY;
    // Only a record without the initialised flag is set up, so keys that are already there are
    // left as they are.
    if (!(r->dwFlags & PCF_INITIALISED) && NK_FAILED(PanCrop_InitForEvent(r, s.event)))
        return c.Fail(NK_E_FAIL, L"The pan/crop could not be set up.");
    *out = r;
    (void)self;
    return S_OK;
}

// The list argument (only 0) and, with index, a key index within the list.
HRESULT ListAndIndex(tDISPCALL& c, const tPANCROP* r, int32_t* index)
{
    // Argument 0 is the list in each key method. The handlers therefore read the key index at 1
    // and their own values from 2 on.
    int32_t list = 0;
    SCRIPT_CHECK(c.Int32(0, &list));
    if (list != PANCROPLIST_POSITION)
        return c.Fail(E_INVALIDARG, L"Only list 0, the position keys, is offered.");
    // A null index means that the method names no key, as in GetKeyCount and AddKey; then only the
    // list is checked.
    if (!index)
        return S_OK;
    SCRIPT_CHECK(c.Int32(1, index));
    // With 3 keys the indexes 0 to 2 pass, while -1 and 3 are refused. With no keys every index is
    // refused. The model calls after this rely on the check.
    if (*index < 0 || *index >= PanCrop_GetKeyCount(r, PANCROPLIST_POSITION))
        return c.Fail(E_INVALIDARG, L"No position key has that index.");
    return S_OK;
}

// The list and key index arguments and that key's header.
HRESULT KeyHeader(tDISPCALL& c, const tPANCROP* r, int32_t* index, tPANCROPKEYHEADER* h)
{
    // The index is checked before the model is asked, and it is handed back too, because
    // SetKeyInterpolation needs it again to write the header.
    SCRIPT_CHECK(ListAndIndex(c, r, index));
    if (NK_FAILED(PanCrop_GetKeyHeader(h, r, PANCROPLIST_POSITION, *index)))
        return c.Fail(NK_E_FAIL, L"The key could not be read.");
    return S_OK;
}

// The list and key index arguments and that key's box.
HRESULT KeyBox(tDISPCALL& c, const tPANCROP* r, int32_t* index, tPANCROPBOX* box)
{
    // Callers get a copy of the box. Changing it has no effect on the key until PanCrop_SetKeyBox
    // writes it back.
    SCRIPT_CHECK(ListAndIndex(c, r, index));
    if (NK_FAILED(PanCrop_GetKeyBox(r, *index, box)))
        return c.Fail(NK_E_FAIL, L"The key's box could not be read.");
    return S_OK;
}

// Before a change: the parts the run's undo step gives back, then the lock.
HRESULT BeginChange(CEventScope& s)
{
    (void)EditTx_SaveEventPanCrop(s.project, s.event, UNDOSAVE_EVENTPANCROP,
                                  PANCROP_PART_SETTINGS | PANCROP_PART_POSITION | PANCROP_PART_STATE, 0);
    // Callers run this under SCRIPT_CHECK, so a lock that fails ends the call before the record is
    // touched. They also check their arguments first, so a bad argument neither saves an undo part
    // nor takes the lock.
    return s.Lock();
}

// Closes a change that succeeded: it flags the pending change for the application, marks the scope
// as changed and then sends the script note. Handlers call it only after the model took the
// change, so a key that could not be changed is not announced.
HRESULT Changed(CDispatchObject* self, CEventScope& s)
{
    App_OrChanges(&g_PendingChanges, 0x40000);
    s.MarkChanged(false);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

// Floats from scripts: finite, and within what a source can use.
HRESULT Coordinate(tDISPCALL& c, int index, double* out)
{
    // The value is checked as a double, before callers narrow it to float. The limit of 1e7 lies
    // below 16777216, up to which a float holds every whole number, so whole pixels stay exact.
    SCRIPT_CHECK(c.Double(index, out));
    // The finite test is needed beside the limit: a NaN compares false with everything and would
    // pass the second test alone.
    if (!std::isfinite(*out) || std::fabs(*out) > 1e7)
        return c.Fail(E_INVALIDARG, L"A coordinate is a finite number of pixels.");
    return S_OK;
}

// Declares the scope and the record in the caller's own block, so both last until the handler
// returns. It uses the names self and c of the handler and returns from it on failure, so it works
// only inside functions with those parameters.
#define PANCROP_SCOPE(s, r)                                     \
    CEventScope s(Self(self)->trackId, Self(self)->eventId);    \
    tPANCROP* r = nullptr;                                      \
    SCRIPT_CHECK(Record(self, c, s, &r))

// Reads only the stored ids and opens no scope, so it still answers when the event has left the
// project.
HRESULT GetTarget(CDispatchObject* self, tDISPCALL& c)
{
    auto* r = new (std::nothrow) CDispatchRecord(self->Owner());
    if (!r)
        return E_OUTOFMEMORY;
    r->AddInt64(L"EventId", static_cast<int64_t>(Self(self)->eventId));
    r->AddInt64(L"TrackId", Self(self)->trackId);
    return c.ReturnObject(r);
}

// Returned as 64 bits so that a set top bit does not turn the number negative: 0x80000000 arrives
// as 2147483648.
HRESULT GetFlags(CDispatchObject* self, tDISPCALL& c)
{
    PANCROP_SCOPE(s, r);
    return c.ReturnInt64(r->dwFlags);
}

HRESULT SetStretchToFill(CDispatchObject* self, tDISPCALL& c)
{
    bool on = false;
    SCRIPT_CHECK(c.Bool(0, &on));
    PANCROP_SCOPE(s, r);
    SCRIPT_CHECK(BeginChange(s));
    // Only the stretch bit is set or cleared; the other flags, the initialised one among them,
    // must survive or Record would set the pan/crop up again.
    r->dwFlags = on ? r->dwFlags | PCF_STRETCH : r->dwFlags & ~PCF_STRETCH;
    return Changed(self, s);
}

HRESULT GetKeyCount(CDispatchObject* self, tDISPCALL& c)
{
    PANCROP_SCOPE(s, r);
    SCRIPT_CHECK(ListAndIndex(c, r, nullptr));
    return c.ReturnInt32(PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
}

// Keeps a key time within 0 and the event's length. With a length of 1000, 1500 becomes 1000, and
// -1 becomes 1000 when negativeIsLength is set and 0 when it is not.
int64_t ClampTime(int64_t t, const tEVENT* e, bool negativeIsLength)
{
    if (t < 0)
        return negativeIsLength ? e->nLength : 0;
    return t > e->nLength ? e->nLength : t;
}

// Takes the list and the time; there is no index, so the time is argument 1. A negative time puts
// the key at the end of the event.
HRESULT AddKey(CDispatchObject* self, tDISPCALL& c)
{
    int64_t time = 0;
    PANCROP_SCOPE(s, r);
    SCRIPT_CHECK(ListAndIndex(c, r, nullptr));
    SCRIPT_CHECK(c.Int64(1, &time));
    time = ClampTime(time, s.event, true);
    SCRIPT_CHECK(BeginChange(s));
    const int32_t at = PanCrop_InsertKeyAt(r, PANCROPLIST_POSITION, time);
    if (at < 0)
        return c.Fail(NK_E_FAIL, L"The key could not be added.");
    Changed(self, s);
    // The script gets the index the model gave the new key, since the other methods name a key by
    // its index.
    return c.ReturnInt32(at);
}

// Indexes a script has kept from before this call may name another key afterwards, or none.
HRESULT RemoveKey(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    PANCROP_SCOPE(s, r);
    SCRIPT_CHECK(ListAndIndex(c, r, &index));
    SCRIPT_CHECK(BeginChange(s));
    PanCrop_DeleteKey(r, PANCROPLIST_POSITION, index);
    return Changed(self, s);
}

HRESULT GetKeyTime(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    PANCROP_SCOPE(s, r);
    tPANCROPKEYHEADER h;
    SCRIPT_CHECK(KeyHeader(c, r, &index, &h));
    return c.ReturnInt64(h.nTime);
}

// Unlike in AddKey, a negative time here means the start of the event. The return value is the
// index reported by the move, which the script should use from then on.
HRESULT SetKeyTime(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    int64_t time = 0;
    PANCROP_SCOPE(s, r);
    SCRIPT_CHECK(ListAndIndex(c, r, &index));
    SCRIPT_CHECK(c.Int64(2, &time));
    time = ClampTime(time, s.event, false);
    SCRIPT_CHECK(BeginChange(s));
    const int32_t at = PanCrop_MoveKeyToTime(r, PANCROPLIST_POSITION, index, time);
    Changed(self, s);
    return c.ReturnInt32(at);
}

HRESULT GetKeySmoothness(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    PANCROP_SCOPE(s, r);
    SCRIPT_CHECK(ListAndIndex(c, r, &index));
    double v = 0;
    if (NK_FAILED(PanCrop_GetKeySmoothness(r, index, &v)))
        return c.Fail(NK_E_FAIL, L"The key's smoothness could not be read.");
    // The value passes through float on its way out, so a script sees it with float precision
    // although the model call fills a double.
    return c.ReturnDouble(static_cast<float>(v));
}

HRESULT GetKeyAngle(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    PANCROP_SCOPE(s, r);
    SCRIPT_CHECK(ListAndIndex(c, r, &index));
    double v = 0;
    if (NK_FAILED(PanCrop_GetKeyAngle(r, index, &v)))
        return c.Fail(NK_E_FAIL, L"The key's angle could not be read.");
    return c.ReturnDouble(v);
}

// The key operations that take numbers after the index and change the key.
enum EKEYOP { KEYOP_SMOOTHNESS, KEYOP_ANGLE, KEYOP_MOVE, KEYOP_SCALE, KEYOP_ROTATE };

// One body serves five members, each table row naming its own operation. Op is fixed at compile
// time, so each instance keeps only its own checks and its own case.
template <EKEYOP Op>
HRESULT ChangeKey(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    PANCROP_SCOPE(s, r);
    SCRIPT_CHECK(ListAndIndex(c, r, &index));
    double a = 0, b = 0;
    SCRIPT_CHECK(Coordinate(c, 2, &a));
    // Only a move and a scale take a second number, as argument 3; the other operations leave b at
    // 0 and do not use it.
    if (Op == KEYOP_MOVE || Op == KEYOP_SCALE)
        SCRIPT_CHECK(Coordinate(c, 3, &b));
    if (Op == KEYOP_SMOOTHNESS && !(a >= 0 && a <= 1000))
        return c.Fail(E_INVALIDARG, L"The smoothness is 0 or more.");
    // Negative factors pass; only 0 is refused, for either direction, as it would lay all corners
    // on one line or point.
    if (Op == KEYOP_SCALE && (a == 0 || b == 0))
        return c.Fail(E_INVALIDARG, L"A scale of 0 would make the box vanish.");
    SCRIPT_CHECK(BeginChange(s));
    // Starts as a failure, so an operation added to the enum without a case here reports an error
    // instead of a change that never happened.
    NKRESULT hr = NK_E_FAIL;
    switch (Op) {
    case KEYOP_SMOOTHNESS: hr = PanCrop_SetKeySmoothness(r, index, a); break;
    case KEYOP_ANGLE: hr = PanCrop_SetKeyAngle(r, index, a); break;
    case KEYOP_MOVE: hr = PanCrop_MoveKeyBy(r, index, a, b); break;
    case KEYOP_SCALE: hr = PanCrop_ScaleKeyBy(r, index, a, b); break;
    case KEYOP_ROTATE: hr = PanCrop_RotateKeyBy(r, index, a); break;
    }
    if (NK_FAILED(hr))
        return c.Fail(NK_E_FAIL, L"The key could not be changed.");
    return Changed(self, s);
}

// The point number is argument 2, after the list and the key index. The range check guards the
// four-element corner array used by PointOf and SetKeyPoint.
HRESULT PointNumber(tDISPCALL& c, int32_t* point)
{
    SCRIPT_CHECK(c.Int32(2, point));
    if (*point < 0 || *point > 4)
        return c.Fail(E_INVALIDARG, L"The point is 0 to 3 (the corners) or 4 (the rotation centre).");
    return S_OK;
}

// Returns a reference into the box passed in, so that box must outlive its use. Points 0 to 3 pick
// a corner; any other number gives the centre, so PointNumber has to run first.
const tPANCROPPOINT& PointOf(const tPANCROPBOX& box, int32_t point)
{
    return point < 4 ? box.corner[point] : box.centre;
}

HRESULT GetKeyPoint(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0, point = 0;
    PANCROP_SCOPE(s, r);
    tPANCROPBOX box;
    SCRIPT_CHECK(KeyBox(c, r, &index, &box));
    SCRIPT_CHECK(PointNumber(c, &point));
    auto* out = new (std::nothrow) CDispatchRecord(self->Owner());
    if (!out)
        return E_OUTOFMEMORY;
    out->AddDouble(L"X", PointOf(box, point).x);
    out->AddDouble(L"Y", PointOf(box, point).y);
    return c.ReturnObject(out);
}

// Reads the whole box, replaces x and y of one point and writes the box back. The other points,
// the angle and the point's own w stay as they were read.
HRESULT SetKeyPoint(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0, point = 0;
    double x = 0, y = 0;
    PANCROP_SCOPE(s, r);
    tPANCROPBOX box;
    SCRIPT_CHECK(KeyBox(c, r, &index, &box));
    SCRIPT_CHECK(PointNumber(c, &point));
    SCRIPT_CHECK(Coordinate(c, 3, &x));
    SCRIPT_CHECK(Coordinate(c, 4, &y));
    tPANCROPPOINT& p = point < 4 ? box.corner[point] : box.centre;
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    SCRIPT_CHECK(BeginChange(s));
    if (NK_FAILED(PanCrop_SetKeyBox(r, index, &box)))
        return c.Fail(NK_E_FAIL, L"The key's box could not be set.");
    return Changed(self, s);
}

HRESULT GetKeyCorners(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    PANCROP_SCOPE(s, r);
    tPANCROPBOX box;
    SCRIPT_CHECK(KeyBox(c, r, &index, &box));
    auto* out = new (std::nothrow) CDispatchRecord(self->Owner());
    if (!out)
        return E_OUTOFMEMORY;
    const wchar_t* names[8] = {L"X0", L"Y0", L"X1", L"Y1", L"X2", L"Y2", L"X3", L"Y3"};
    for (int i = 0; i < 4; ++i) {
        // Corner i fills the names 2i and 2i+1: corner 2 goes to X2 and Y2.
        out->AddDouble(names[2 * i], box.corner[i].x);
        out->AddDouble(names[2 * i + 1], box.corner[i].y);
    }
    return c.ReturnObject(out);
}

// Takes eight numbers after the list and index. All are read before BeginChange, so one bad
// coordinate leaves the key untouched.
HRESULT SetKeyCorners(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    PANCROP_SCOPE(s, r);
    tPANCROPBOX old;
    // The old box is not used further; reading it checks the list and index and that the key can
    // be read.
    SCRIPT_CHECK(KeyBox(c, r, &index, &old));
    // The corners make a new, unturned box: the old key's rotation centre and angle belong to
    // corners that are gone.
    tPANCROPBOX box = {};
    for (int i = 0; i < 8; ++i) {
        double v = 0;
        // The numbers alternate x and y: i = 5 reads argument 7 and fills the y of corner 2.
        SCRIPT_CHECK(Coordinate(c, 2 + i, &v));
        (i % 2 ? box.corner[i / 2].y : box.corner[i / 2].x) = static_cast<float>(v);
    }
    // The box began zeroed, so w has to be set to 1 for each corner.
    for (tPANCROPPOINT& p : box.corner)
        p.w = 1.0f;
    // The centre is worked out from the new corners, so this must follow the loops that fill them.
    PanCropBox_GetCentre(&box.centre, &box);
    box.angle = 0;
    SCRIPT_CHECK(BeginChange(s));
    const NKRESULT hr = PanCrop_SetKeyBox(r, index, &box);
    if (NK_FAILED(hr))
        return c.ReturnInt32(hr);
    Changed(self, s);
    return c.ReturnInt32(hr);
}

HRESULT GetKeyInterpolation(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    PANCROP_SCOPE(s, r);
    tPANCROPKEYHEADER h;
    SCRIPT_CHECK(KeyHeader(c, r, &index, &h));
    return c.ReturnInt32(h.nInterpolation);
}

// The header is read first and written back with only the interpolation replaced, so the key's
// time is kept.
HRESULT SetKeyInterpolation(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0, type = 0;
    PANCROP_SCOPE(s, r);
    tPANCROPKEYHEADER h;
    SCRIPT_CHECK(KeyHeader(c, r, &index, &h));
    SCRIPT_CHECK(c.Int32(2, &type));
    if (type < 0 || type > 5)
        return c.Fail(E_INVALIDARG, L"The interpolation is 0 (linear) to 5 (sharp).");
    h.nInterpolation = type;
    SCRIPT_CHECK(BeginChange(s));
    if (NK_FAILED(PanCrop_SetKeyHeader(&h, r, PANCROPLIST_POSITION, index)))
        return c.Fail(NK_E_FAIL, L"The key could not be changed.");
    return Changed(self, s);
}

// Each row ties a name and a member number to its handler. The row of nulls ends the table and
// must stay last; new members go before it.
const tDISPMEMBER kPanCropMembers[] = {
    {L"GetTarget", 3, GetTarget, nullptr},
    {L"GetFlags", 4, GetFlags, nullptr},
    {L"SetStretchToFill", 5, SetStretchToFill, nullptr},
    {L"GetKeyCount", 6, GetKeyCount, nullptr},
    {L"AddKey", 7, AddKey, nullptr},
    {L"RemoveKey", 8, RemoveKey, nullptr},
    {L"GetKeyTime", 9, GetKeyTime, nullptr},
    {L"SetKeyTime", 10, SetKeyTime, nullptr},
    {L"GetKeySmoothness", 11, GetKeySmoothness, nullptr},
    {L"SetKeySmoothness", 12, ChangeKey<KEYOP_SMOOTHNESS>, nullptr},
    {L"GetKeyPoint", 13, GetKeyPoint, nullptr},
    {L"SetKeyPoint", 14, SetKeyPoint, nullptr},
    {L"GetKeyCorners", 15, GetKeyCorners, nullptr},
    {L"SetKeyCorners", 16, SetKeyCorners, nullptr},
    {L"GetKeyAngle", 17, GetKeyAngle, nullptr},
    {L"SetKeyAngle", 18, ChangeKey<KEYOP_ANGLE>, nullptr},
    {L"MoveKey", 19, ChangeKey<KEYOP_MOVE>, nullptr},
    {L"ScaleKey", 20, ChangeKey<KEYOP_SCALE>, nullptr},
    {L"RotateKey", 21, ChangeKey<KEYOP_ROTATE>, nullptr},
    {L"GetKeyInterpolation", 22, GetKeyInterpolation, nullptr},
    {L"SetKeyInterpolation", 23, SetKeyInterpolation, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
const tDISPMEMBER* const kPanCropTables[] = {kPanCropMembers, nullptr};

}  // namespace

const tDISPCLASS CScriptPanCrop::kClass = {L"PanCrop", kPanCropTables, &IID_IScriptPanCrop};

// Returns null when memory is short. The ids are not checked here; a wrong pair shows up at the
// first call that needs the event.
CDispatchObject* ScriptPanCrop_Create(IScriptOwner* owner, uint32_t trackId, uint64_t eventId)
{
    return new (std::nothrow) CScriptPanCrop(owner, trackId, eventId);
}
