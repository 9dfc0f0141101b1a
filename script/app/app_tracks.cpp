// The application object's track operations: type, name, flags, phase, colours and the track's events.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <math.h>

#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "model/event.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"

// Answers script calls that read or change one track. Handlers take their own arguments from index
// 1 on through tDISPCALL, look the track up with SCRIPT_FIND, and answer with one of the Return
// calls. Those that change the model call s.Lock() before the change and ScriptApp_Note with
// SCRIPTNOTE_MODEL after it. Colours cross between script and model as one 32-bit word, split and
// joined by the ScriptColor functions. The table at the end ties each handler to the name and id a
// script calls it by.
void ScriptColor_Unpack(uint32_t packed, float out[4])
{
    // The model's colours are blue, green, red, alpha; the packed form has red in the low byte.
    out[0] = (float)((packed >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((packed >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(packed & 0xFF) / 255.0f;
    // 0x80FF0000 unpacks to blue 1.0, green and red 0.0 and alpha 128/255, about 0.502.
    out[3] = (float)((packed >> 24) & 0xFF) / 255.0f;
}

// Inverse of ScriptColor_Unpack. With round set, 0.5 becomes 128 (127.5 + 0.5); without it the
// fraction is dropped and 0.5 becomes 127.
uint32_t ScriptColor_Pack(const float in[4], bool round)
{
    auto byte = [round](float v) -> uint32_t {
        double x = (double)v * 255.0 + (round ? 0.5 : 0.0);
        // The negated test also catches NaN, which fails every comparison and must not reach the
        // integer cast.
        if (!(x > 0.0))
            return 0;
        // Clamping keeps a channel in its own eight bits: 1.2 scales to about 306 and is stored as
        // 255 instead of spilling into the next channel.
        return x >= 255.0 ? 255u : (uint32_t)x;
    };
    return byte(in[2]) | (byte(in[1]) << 8) | (byte(in[0]) << 16) | (byte(in[3]) << 24);
}

uint32_t ScriptColor_PackModel(const tMODELCOLOR& color)
{
    // Fields are picked by name to build the blue, green, red, alpha order that ScriptColor_Pack
    // expects.
    const float f[4] = {color.b, color.g, color.r, color.a};
    return ScriptColor_Pack(f, true);
}

namespace {

HRESULT GetTrackType(CDispatchObject*, tDISPCALL& c)
{
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    return c.ReturnInt32(s.track->nType);
}

HRESULT GetTrackName(CDispatchObject*, tDISPCALL& c)
{
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    return c.ReturnText(s.track->pszName);
}

HRESULT SetTrackName(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring name;
    // The argument is read before the track is looked up and locked, so a bad name ends the call
    // with the model untouched.
    SCRIPT_CHECK(c.Text(1, &name));
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Track_SetName(s.project, s.track, name.c_str())))
        return c.Fail(NK_E_FAIL, L"The track's name could not be set.");
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetTrackFlags(CDispatchObject*, tDISPCALL& c)
{
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    // Sent as a double, because a word with bit 31 set does not fit VT_I4 as a positive number.
    return c.ReturnInt64(s.track->dwFlags);
}

HRESULT SetTrackFlags(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t bits = 0;
    bool on = true;
    SCRIPT_CHECK(c.UInt32(1, &bits));
    SCRIPT_CHECK(c.Bool(2, &on, true));
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    SCRIPT_CHECK(s.Lock());
    // Passes the wanted values and then the bits concerned: for bits 6 that is (6, 6) to switch on
    // and (0, 6) to switch off.
    if (NK_FAILED(Track_SetFlags(s.track, on ? bits : 0, bits)))
        return c.Fail(NK_E_FAIL, L"The track's flags could not be set.");
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetInvertPhase(CDispatchObject*, tDISPCALL& c)
{
    SCRIPT_FIND(s, CTrackScope, L"audio track", ScriptScope_IsAudio, uint32_t);
    return c.ReturnBool((s.track->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE) != 0);
}

HRESULT SetInvertPhase(CDispatchObject* self, tDISPCALL& c)
{
    bool on = false;
    SCRIPT_CHECK(c.Bool(1, &on));
    SCRIPT_FIND(s, CTrackScope, L"audio track", ScriptScope_IsAudio, uint32_t);
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Track_SetInvertPhase(s.track, on ? 1 : 0)))
        return c.Fail(NK_E_FAIL, L"The track's phase could not be set.");
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetTrackContentEnd(CDispatchObject*, tDISPCALL& c)
{
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    return c.ReturnInt64(Track_GetContentEnd(s.project, s.track));
}

HRESULT GetEventCount(CDispatchObject*, tDISPCALL& c)
{
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    return c.ReturnInt32(Track_GetEventCount(s.track));
}

HRESULT GetEventId(CDispatchObject*, tDISPCALL& c)
{
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(1, &index));
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    // The check must come first, since the result of Track_GetEvent is dereferenced without a null
    // test. With three events, 0 to 2 are accepted.
    if (index < 0 || index >= Track_GetEventCount(s.track))
        return ScriptApp_OutOfRange(c, L"The event index");
    return c.ReturnInt64((int64_t)ScriptId_FromEvent(Track_GetEvent(s.track, index)->nId));
}

HRESULT AddEvent(CDispatchObject* self, tDISPCALL& c)
{
    int64_t start = 0, length = 0;
    SCRIPT_CHECK(c.Int64(1, &start));
    SCRIPT_CHECK(c.Int64(2, &length, 0));
    // Start and length are each tested before they are added, so the sum is formed from valid
    // times only. A missing length counts as 0, which passes the sign test.
    if (!Event_IsValidTime(start) || length < 0 || !Event_IsValidTime(length) || !Event_IsValidTime(start + length))
        return c.Fail(NK_E_FAIL, L"The event's start and length lie outside the timeline.");
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    SCRIPT_CHECK(s.Lock());
    tEVENT* event = nullptr;
    if (NK_FAILED(Event_CreateEmpty(&event, s.project, s.track, start, length)) || !event)
        return c.Fail(NK_E_FAIL, L"The event could not be made.");
    // The id is copied now, so the answer does not depend on the event pointer after the change
    // has been announced.
    uint64_t eventId = event->nId;
    Model_OrChanges(s.project, PRJCHG_EVENTLIST);
    s.MarkChanged(true);
    SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnInt64((int64_t)ScriptId_FromEvent(eventId));
}

HRESULT GetTrackIndex(CDispatchObject*, tDISPCALL& c)
{
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    return c.ReturnInt32(s.track->nListIndex);
}

HRESULT GetTrackWord(CDispatchObject*, tDISPCALL& c)
{
    // Despite the name, the answer is a number, the track's nDisplayNumber.
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    return c.ReturnInt32(s.track->nDisplayNumber);
}

// Maps 1, 3 and 4 to a colour inside the track and anything else, 2 included, to null. It reads
// block.video without checking the track's type, so callers must first have found the track with
// ScriptScope_IsVideo.
tMODELCOLOR* TrackColor(tTRACK* track, int32_t which)
{
    tVIDEOTRACKBLOCK& v = track->block.video;
    return which == 1 ? &v.color : which == 3 ? &v.fadeTop : which == 4 ? &v.fadeBottom : nullptr;
}

HRESULT GetTrackVideoColor(CDispatchObject*, tDISPCALL& c)
{
    int32_t which = 0;
    SCRIPT_CHECK(c.Int32(1, &which));
    SCRIPT_FIND(s, CTrackScope, L"video track", ScriptScope_IsVideo, uint32_t);
    tMODELCOLOR* color = TrackColor(s.track, which);
    if (!color)
        return c.Fail(NK_E_FAIL, L"Track colour 1, 3 or 4.");
    // Alpha sits in the top byte, so opaque black is 0xFF000000, or 4278190080. That exceeds
    // INT32_MAX, hence ReturnInt64.
    return c.ReturnInt64(ScriptColor_PackModel(*color));
}

HRESULT SetTrackVideoColor(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t packed = 0;
    int32_t which = 0;
    SCRIPT_CHECK(c.Int32(1, &which));
    SCRIPT_CHECK(c.UInt32(2, &packed));
    SCRIPT_FIND(s, CTrackScope, L"video track", ScriptScope_IsVideo, uint32_t);
    // Only the whole word 0 is refused; opaque black, 0xFF000000, passes.
    if (packed == 0)
        return c.Fail(NK_E_POINTER, L"A colour of 0 is refused.");
    // Used here only to validate the number before locking; the change itself goes through
    // Track_SetVideoColor.
    if (!TrackColor(s.track, which))
        return c.Fail(NK_E_FAIL, L"Track colour 1, 3 or 4.");
    float f[4];
    ScriptColor_Unpack(packed, f);
    SCRIPT_CHECK(s.Lock());
    SCRIPT_CHECK(Track_SetVideoColor(s.project, s.track, which, f));
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

}  // namespace

// CDispatchObject::FindMember stops at the entry with a null name, so that row must stay last. The
// fourth column, the put handler, is null throughout, so an attempt to assign to one of these
// members ends in DISP_E_MEMBERNOTFOUND.
const tDISPMEMBER ScriptApp_TrackMembers[] = {
    {L"GetTrackType", 92, GetTrackType, nullptr},
    {L"GetTrackName", 93, GetTrackName, nullptr},
    {L"SetTrackName", 94, SetTrackName, nullptr},
    {L"GetTrackFlags", 95, GetTrackFlags, nullptr},
    {L"SetTrackFlags", 96, SetTrackFlags, nullptr},
    {L"GetInvertPhase", 97, GetInvertPhase, nullptr},
    {L"SetInvertPhase", 98, SetInvertPhase, nullptr},
    {L"GetTrackContentEnd", 99, GetTrackContentEnd, nullptr},
    {L"GetEventCount", 100, GetEventCount, nullptr},
    {L"GetEventId", 101, GetEventId, nullptr},
    {L"AddEvent", 102, AddEvent, nullptr},
    {L"GetTrackIndex", 103, GetTrackIndex, nullptr},
    {L"GetTrackWord", 104, GetTrackWord, nullptr},
    {L"GetTrackVideoColor", 105, GetTrackVideoColor, nullptr},
    {L"SetTrackVideoColor", 106, SetTrackVideoColor, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
