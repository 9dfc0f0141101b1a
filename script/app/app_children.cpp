// The application object's makers of effect chains, marker lists, envelope sets and pan/crop objects.
// A made object names its target by ids and finds it again at each of its calls.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <string>

namespace {

HRESULT ReturnMade(tDISPCALL& c, CDispatchObject* object)
{
    return object ? c.ReturnObject(object) : E_OUTOFMEMORY;
}

HRESULT CreateVideoOutputFx(CDispatchObject* self, tDISPCALL& c)
{
    return ReturnMade(c, ScriptVideoFx_Create(self->Owner(), FXTARGET_OUTPUT, 0, 0, 0, 0));
}

// (track id): an audio track's or a video track's chain, by the track found now.
HRESULT CreateTrackFx(CDispatchObject* self, tDISPCALL& c)
{
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    const uint32_t id = s.track->dwId;
    if (s.IsType(TRACKTYPE_AUDIO))
        return ReturnMade(c, ScriptTrackAudioFx_Create(self->Owner(), id));
    if (s.IsType(TRACKTYPE_VIDEO))
        return ReturnMade(c, ScriptVideoFx_Create(self->Owner(), FXTARGET_VIDEOTRACK, id, 0, 0, 0));
    return Dispatch_Missing(c, L"track");
}

// (bus id): -2 the video output's chain, else an audio bus's.
HRESULT CreateBusFx(CDispatchObject* self, tDISPCALL& c)
{
    SCRIPT_FIND(s, CBusScope, L"bus", nullptr, int32_t);
    int32_t busId = 0;
    SCRIPT_CHECK(c.Int32(0, &busId));
    if (s.IsKind(SCRIPTBUS_VIDEO))
        return ReturnMade(c, ScriptVideoFx_Create(self->Owner(), FXTARGET_OUTPUT, 0, 0, 0, 0));
    return ReturnMade(c, ScriptBusAudioFx_Create(self->Owner(), busId));
}

// (track id, event id) and (track id, event id, kind): checked at each of the object's calls.
HRESULT CreateEventFx(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t trackId = 0;
    uint64_t eventId = 0;
    SCRIPT_CHECK(c.Id(0, &trackId));
    SCRIPT_CHECK(c.Id(1, &eventId));
    return ReturnMade(c, ScriptVideoFx_Create(self->Owner(), FXTARGET_EVENT, trackId, eventId, 0, 0));
}

HRESULT CreateTransitionFx(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t trackId = 0;
    uint64_t eventId = 0;
    int32_t kind = 0;
    SCRIPT_CHECK(c.Id(0, &trackId));
    SCRIPT_CHECK(c.Id(1, &eventId));
    SCRIPT_CHECK(c.Int32(2, &kind));
    if (kind != SCRIPTFADE_IN && kind != SCRIPTFADE_OUT)
        return c.Fail(E_INVALIDARG, L"A transition is 7 (the fade-in) or 8 (the fade-out).");
    return ReturnMade(c, ScriptVideoFx_Create(self->Owner(), FXTARGET_TRANSITION, trackId, eventId, kind, 0));
}

// (media id): checked at each call.
HRESULT CreateMediaFx(CDispatchObject* self, tDISPCALL& c)
{
    int32_t mediaId = 0;
    SCRIPT_CHECK(c.Id(0, &mediaId));
    return ReturnMade(c, ScriptVideoFx_Create(self->Owner(), FXTARGET_MEDIA, 0, 0, 0, mediaId));
}

// (media id): only a generated video media has a generator chain; others give null.
HRESULT CreateGeneratorFx(CDispatchObject* self, tDISPCALL& c)
{
    int32_t mediaId = 0;
    SCRIPT_CHECK(c.Id(0, &mediaId));
    CMediaScope s(mediaId);
    int32_t kind = 0;
    if (!s.IsValid() || NK_FAILED(Media_GetMetaKind(s.media, &kind)) || kind != 1)
        return c.ReturnObject(nullptr);
    return ReturnMade(c, ScriptVideoFx_Create(self->Owner(), FXTARGET_GENERATOR, 0, 0, 0, mediaId));
}

// (track id, event id): the object checks the event at each of its own calls.
HRESULT CreatePanCrop(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t trackId = 0;
    uint64_t eventId = 0;
    SCRIPT_CHECK(c.Id(0, &trackId));
    SCRIPT_CHECK(c.Id(1, &eventId));
    CDispatchObject* object = ScriptPanCrop_Create(self->Owner(), trackId, eventId);
    if (!object)
        return E_OUTOFMEMORY;
    return c.ReturnObject(object);
}

// (kind): 1 markers, 2 regions, 3 CD markers, 4 CD regions, 5 command markers.
HRESULT CreateMarkerList(CDispatchObject* self, tDISPCALL& c)
{
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(0, &kind));
    if (kind < 1 || kind > 5)
        return c.Fail(NK_E_FAIL, L"A marker list is of kind 1 to 5.");
    CDispatchObject* object = ScriptMarkerList_Create(self->Owner(), kind);
    if (!object)
        return E_OUTOFMEMORY;
    return c.ReturnObject(object);
}

// (track id): the object finds the track at each of its own calls.
HRESULT CreateTrackEnvelopes(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t trackId = 0;
    SCRIPT_CHECK(c.Id(0, &trackId));
    CDispatchObject* object = ScriptTrackEnvelopes_Create(self->Owner(), trackId);
    if (!object)
        return E_OUTOFMEMORY;
    return c.ReturnObject(object);
}

// (track id, event id) and (bus id): found again at each of the object's calls.
HRESULT CreateEventEnvelopes(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t trackId = 0;
    uint64_t eventId = 0;
    SCRIPT_CHECK(c.Id(0, &trackId));
    SCRIPT_CHECK(c.Id(1, &eventId));
    CDispatchObject* object = ScriptEventEnvelopes_Create(self->Owner(), trackId, eventId);
    return object ? c.ReturnObject(object) : E_OUTOFMEMORY;
}

HRESULT CreateBusEnvelopes(CDispatchObject* self, tDISPCALL& c)
{
    int32_t busId = 0;
    SCRIPT_CHECK(c.Int32(0, &busId));
    CDispatchObject* object = ScriptBusEnvelopes_Create(self->Owner(), busId);
    return object ? c.ReturnObject(object) : E_OUTOFMEMORY;
}

}  // namespace

const tDISPMEMBER ScriptApp_ChildMembers[] = {
    {L"CreateVideoOutputFx", 89, CreateVideoOutputFx, nullptr},
    {L"CreateMarkerList", 90, CreateMarkerList, nullptr},
    {L"CreateTrackFx", 107, CreateTrackFx, nullptr},
    {L"CreateTrackEnvelopes", 108, CreateTrackEnvelopes, nullptr},
    {L"CreateBusFx", 122, CreateBusFx, nullptr},
    {L"CreateBusEnvelopes", 123, CreateBusEnvelopes, nullptr},
    {L"CreateEventFx", 162, CreateEventFx, nullptr},
    {L"CreateTransitionFx", 163, CreateTransitionFx, nullptr},
    {L"CreateEventEnvelopes", 164, CreateEventEnvelopes, nullptr},
    {L"CreatePanCrop", 165, CreatePanCrop, nullptr},
    {L"CreateMediaFx", 211, CreateMediaFx, nullptr},
    {L"CreateGeneratorFx", 212, CreateGeneratorFx, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
