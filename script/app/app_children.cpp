// The application object's makers of effect chains, marker lists, envelope sets and pan/crop objects.
// Marker lists, the envelopes of tracks, events and buses and an event's pan/crop are made; the others cannot be reached yet: each of those makers keeps its
// number and name, so a script finds it, and fails with E_NOTIMPL and a text saying what it would
// make, before anything is looked at.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <string>

namespace {

HRESULT NotOffered(tDISPCALL& c, const wchar_t* what)
{
    std::wstring text = what;
    text += L" cannot be reached from scripts in this version.";
    return c.Fail(E_NOTIMPL, text.c_str());
}

template <const wchar_t* const* What>
HRESULT Maker(CDispatchObject*, tDISPCALL& c)
{
    return NotOffered(c, *What);
}

const wchar_t* const kOutputFx = L"The video output effect chain";
const wchar_t* const kTrackFx = L"A track's effect chain";
const wchar_t* const kBusFx = L"A bus's effect chain";
const wchar_t* const kEventFx = L"An event's effect chain";
const wchar_t* const kTransitionFx = L"An event's transition";
const wchar_t* const kMediaFx = L"A media's effect chain";
const wchar_t* const kGeneratorFx = L"A generated media's effect chain";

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
    {L"CreateVideoOutputFx", 89, Maker<&kOutputFx>, nullptr},
    {L"CreateMarkerList", 90, CreateMarkerList, nullptr},
    {L"CreateTrackFx", 107, Maker<&kTrackFx>, nullptr},
    {L"CreateTrackEnvelopes", 108, CreateTrackEnvelopes, nullptr},
    {L"CreateBusFx", 122, Maker<&kBusFx>, nullptr},
    {L"CreateBusEnvelopes", 123, CreateBusEnvelopes, nullptr},
    {L"CreateEventFx", 162, Maker<&kEventFx>, nullptr},
    {L"CreateTransitionFx", 163, Maker<&kTransitionFx>, nullptr},
    {L"CreateEventEnvelopes", 164, CreateEventEnvelopes, nullptr},
    {L"CreatePanCrop", 165, CreatePanCrop, nullptr},
    {L"CreateMediaFx", 211, Maker<&kMediaFx>, nullptr},
    {L"CreateGeneratorFx", 212, Maker<&kGeneratorFx>, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
