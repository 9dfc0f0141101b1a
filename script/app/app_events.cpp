// The application object's event and take operations: place, extent, name, rate, switches, fades,
// gain, colours, takes; moving, splitting, duplicating and deleting events.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <math.h>

#include "include/event.h"
#include "include/media.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/event.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"

namespace {

// The first arguments of every event operation: track id, event id (and take index).
#define ANY_EVENT(name) SCRIPT_FIND(name, CEventScope, L"event", nullptr, uint32_t, uint64_t)
// The type filter is part of the find, so an event of the other type ends the handler here. The
// property record may still be null, and the handlers below test it before use.
#define AUDIO_EVENT(name) SCRIPT_FIND(name, CEventScope, L"audio event", ScriptScope_IsAudioEvent, uint32_t, uint64_t)
#define VIDEO_EVENT(name) SCRIPT_FIND(name, CEventScope, L"video event", ScriptScope_IsVideoEvent, uint32_t, uint64_t)

HRESULT GetEventIndex(CDispatchObject*, tDISPCALL& c)
{
    ANY_EVENT(s);
    return c.ReturnInt32(Track_IndexOfEvent(s.project, s.event));
}

HRESULT GetEventType(CDispatchObject*, tDISPCALL& c)
{
    ANY_EVENT(s);
    return c.ReturnInt32(s.event->nType);
}

HRESULT GetEventName(CDispatchObject*, tDISPCALL& c)
{
    ANY_EVENT(s);
    return c.ReturnText(s.event->pszName);
}

// Arguments 0 and 1 name the event, so an operation's own arguments start at 2. They are read
// before the lock is taken, so a bad argument leaves the project untouched.
HRESULT SetEventName(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring name;
    SCRIPT_CHECK(c.Text(2, &name));
    ANY_EVENT(s);
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Event_SetName(s.project, s.track, s.event, name.c_str())))
        return c.Fail(NK_E_FAIL, L"The event's name could not be set.");
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetEventStart(CDispatchObject*, tDISPCALL& c)
{
    ANY_EVENT(s);
    return c.ReturnInt64(s.event->nStart);
}

HRESULT GetEventLength(CDispatchObject*, tDISPCALL& c)
{
    ANY_EVENT(s);
    return c.ReturnInt64(s.event->nLength);
}

HRESULT SetEventExtent(CDispatchObject* self, tDISPCALL& c)
{
    int64_t start = 0, length = 0;
    int32_t option = 0;
    SCRIPT_CHECK(c.Int64(2, &start));
    SCRIPT_CHECK(c.Int64(3, &length));
    // The option may be left out and is then 0.
    SCRIPT_CHECK(c.Int32(4, &option, 0));
    ANY_EVENT(s);
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Event_SetExtent(s.event, &start, &length, (uint32_t)option, nullptr)))
        return c.Fail(NK_E_FAIL, L"The event's extent could not be set.");
    // The qualified name picks the track scope's version of the call. MoveEvent and SplitEvent use
    // it too, since they also change where events lie on a track.
    s.CTrackScope::MarkChanged(true);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetEventRate(CDispatchObject*, tDISPCALL& c)
{
    ANY_EVENT(s);
    return c.ReturnDouble(s.event->dRate);
}

HRESULT SetEventRate(CDispatchObject* self, tDISPCALL& c)
{
    double rate = 1.0;
    bool adjust = false;
    SCRIPT_CHECK(c.Double(2, &rate));
    SCRIPT_CHECK(c.Bool(3, &adjust, false));
    // Only NaN and the infinities are refused here. Any other rate goes to Event_SetPlaybackRate,
    // and its failure code is returned as it is.
    if (!isfinite(rate))
        return c.Fail(NK_E_FAIL, L"The playback rate is a number.");
    ANY_EVENT(s);
    SCRIPT_CHECK(s.Lock());
    SCRIPT_CHECK(Event_SetPlaybackRate(s.event, rate, adjust ? 1 : 0));
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetUndersampleRate(CDispatchObject*, tDISPCALL& c)
{
    VIDEO_EVENT(s);
    // An event without video properties reads as 1.0, the top of the range the setter accepts.
    return c.ReturnDouble(s.event->props.pVideo ? s.event->props.pVideo->dUndersample : 1.0);
}

HRESULT SetUndersampleRate(CDispatchObject* self, tDISPCALL& c)
{
    double rate = 1.0;
    SCRIPT_CHECK(c.Double(2, &rate));
    // The video engine divides the frame rate by it when it picks source frames.
    if (!(rate > 0.0 && rate <= 1.0))
        return c.Fail(NK_E_FAIL, L"The undersample rate is above 0 and at most 1.");
    VIDEO_EVENT(s);
    // The getter can fall back to 1.0, but here there is no record to store the rate in, so the
    // call fails.
    if (!s.event->props.pVideo)
        return ScriptApp_Missing(c, L"video event");
    SCRIPT_CHECK(s.Lock());
    s.event->props.pVideo->dUndersample = rate;
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetEventFlags(CDispatchObject*, tDISPCALL& c)
{
    ANY_EVENT(s);
    // The 64-bit return keeps a set top bit from turning the flags into a negative number.
    return c.ReturnInt64(s.event->dwFlags);
}

HRESULT SetEventFlags(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t bits = 0;
    bool on = true;
    SCRIPT_CHECK(c.UInt32(2, &bits));
    SCRIPT_CHECK(c.Bool(3, &on, true));
    ANY_EVENT(s);
    SCRIPT_CHECK(s.Lock());
    // bits is a mask: all its flags are switched the same way in one call, on when the third
    // argument is left out.
    if (NK_FAILED(Event_SetFlagBits(s.event, bits, on ? 1 : 0)))
        return c.Fail(NK_E_FAIL, L"The event's flags could not be set.");
    s.MarkChanged();
    // The normalize switch alone: the gain follows from the peaks.
    if (bits == EVF_NORMALIZE) {
        // This is reached only when the mask is exactly the normalize flag; together with other
        // flags the gain is not recomputed. It runs for switching on and off alike, after the flag
        // is stored, and the gain it gets back is not used here.
        float gain = 1.0f;
        s.RecomputeNormalize(&gain);
    }
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetStretchWord(CDispatchObject*, tDISPCALL& c)
{
    AUDIO_EVENT(s);
    return c.ReturnInt64(s.event->props.pAudio ? s.event->props.pAudio->dwAudioFlags : 0);
}

HRESULT RecalcNormalizeGain(CDispatchObject* self, tDISPCALL& c)
{
    AUDIO_EVENT(s);
    SCRIPT_CHECK(s.Lock());
    // This is the value the script gets if the recompute succeeds without writing a gain.
    float gain = 1.0f;
    NKRESULT hr = s.RecomputeNormalize(&gain);
    SCRIPT_CHECK(hr);
    // The check above lets other success codes through. Only NK_S_OK marks the event and sends the
    // notice; otherwise the gain is returned with no change reported.
    if (hr == NK_S_OK) {
        s.MarkChanged();
        SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    }
    return c.ReturnDouble(gain);
}

HRESULT GetVideoSwitches(CDispatchObject*, tDISPCALL& c)
{
    VIDEO_EVENT(s);
    // An event without video properties reads as having no switches on.
    return c.ReturnInt64(s.event->props.pVideo ? s.event->props.pVideo->dwSwitches : 0);
}

HRESULT SetVideoSwitch(CDispatchObject* self, tDISPCALL& c)
{
    int32_t code = 0;
    bool on = true;
    SCRIPT_CHECK(c.Int32(2, &code));
    SCRIPT_CHECK(c.Bool(3, &on, true));
    // The code is the number of a single switch, not a mask as in SetEventFlags. GetVideoSwitches,
    // in contrast, returns the whole word.
    if (code < 0 || code > 8)
        return c.Fail(NK_E_FAIL, L"The video switch is 0 to 8.");
    ANY_EVENT(s);
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Event_SetVideoFlag(s.project, s.event, code, on ? 1 : 0)))
        return c.Fail(NK_E_FAIL, L"The video switch could not be set.");
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetChannelMap(CDispatchObject*, tDISPCALL& c)
{
    AUDIO_EVENT(s);
    // An event without audio properties reads as 1000, the lowest code that SetChannelMap accepts.
    return c.ReturnInt32(s.event->props.pAudio ? s.event->props.pAudio->nChannelMode : 1000);
}

HRESULT SetChannelMap(CDispatchObject* self, tDISPCALL& c)
{
    int32_t code = 0;
    SCRIPT_CHECK(c.Int32(2, &code));
    // The mixer picks its channel routine by this code: only the known ones may reach it.
    if (code < 1000 || code > 1006)
        return c.Fail(NK_E_FAIL, L"The channel mapping is 1000 to 1006.");
    AUDIO_EVENT(s);
    if (!s.event->props.pAudio)
        return ScriptApp_Missing(c, L"audio event");
    SCRIPT_CHECK(s.Lock());
    // The whole record is copied, one field is changed and the copy is handed back, so the other
    // audio properties keep their values.
    tAUDIOEVENTPROPS a = *s.event->props.pAudio;
    a.nChannelMode = code;
    Event_PutAudioProps(s.event, &a);
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetTakeCount(CDispatchObject*, tDISPCALL& c)
{
    ANY_EVENT(s);
    return c.ReturnInt32(Event_GetTakeCount(s.event));
}

HRESULT GetFadeLength(CDispatchObject*, tDISPCALL& c)
{
    int32_t which = 0;
    SCRIPT_CHECK(c.Int32(2, &which));
    ANY_EVENT(s);
    if (which == SCRIPTFADE_IN)
        return c.ReturnInt64(s.event->pFades->nFadeIn);
    // Any code other than 7 or 8 falls through to the failure below.
    if (which == SCRIPTFADE_OUT)
        return c.ReturnInt64(s.event->pFades->nFadeOut);
    return c.Fail(NK_E_FAIL, L"Fade 7 (in) or 8 (out).");
}

HRESULT SetFadeLength(CDispatchObject* self, tDISPCALL& c)
{
    int32_t which = 0;
    int64_t time = 0;
    SCRIPT_CHECK(c.Int32(2, &which));
    SCRIPT_CHECK(c.Int64(3, &time));
    // This must come before the assignment further down, which treats everything that is not the
    // fade-in as the fade-out.
    if (which != SCRIPTFADE_IN && which != SCRIPTFADE_OUT)
        return c.Fail(NK_E_FAIL, L"Fade 7 (in) or 8 (out).");
    if (time < 0)
        return c.Fail(NK_E_FAIL, L"A fade's length is not negative.");
    ANY_EVENT(s);
    // Event_SetFades takes the whole record, so it starts from the event's present fades. Setting
    // the fade-in to 500 sends the old fade-out, curves and gain along with it.
    tEVENTFADES fades = *s.event->pFades;
    (which == SCRIPTFADE_IN ? fades.nFadeIn : fades.nFadeOut) = time;
    // The lock is taken only once the new record is ready, just before the model is changed.
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Event_SetFades(s.event, &fades)))
        return c.Fail(NK_E_FAIL, L"The fade could not be set.");
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

// Returns a pointer into the caller's record, so the same choice serves both reading and writing;
// it is good only as long as that record lives. A code that is neither fade gives null, which the
// callers turn into a failure. Code 8 with second set, for example, gives nCurve4.
int32_t* FadeCurve(tEVENTFADES& fades, int32_t which, bool second)
{
    if (which == SCRIPTFADE_IN)
        return second ? &fades.nCurve3 : &fades.nFadeInCurve;
    if (which == SCRIPTFADE_OUT)
        return second ? &fades.nCurve4 : &fades.nFadeOutCurve;
    return nullptr;
}

HRESULT GetFadeCurve(CDispatchObject*, tDISPCALL& c)
{
    int32_t which = 0;
    bool second = false;
    SCRIPT_CHECK(c.Int32(2, &which));
    SCRIPT_CHECK(c.Bool(3, &second, false));
    ANY_EVENT(s);
    // FadeCurve needs a record it may point into for writing, so the getter gives it a copy and
    // the event's own fades stay out of reach.
    tEVENTFADES fades = *s.event->pFades;
    int32_t* curve = FadeCurve(fades, which, second);
    if (!curve)
        return c.Fail(NK_E_FAIL, L"Fade 7 (in) or 8 (out).");
    return c.ReturnInt32(*curve);
}

HRESULT SetFadeCurve(CDispatchObject* self, tDISPCALL& c)
{
    int32_t which = 0, value = 0;
    bool second = false;
    SCRIPT_CHECK(c.Int32(2, &which));
    // Unlike in the getter, this argument cannot be left out, because the curve value follows it.
    SCRIPT_CHECK(c.Bool(3, &second));
    SCRIPT_CHECK(c.Int32(4, &value));
    // The curve picks the fade's shape from a table of six.
    if (value != CURVE_HOLD && value != CURVE_LINEAR && value != CURVE_FAST && value != CURVE_SLOW &&
        value != CURVE_SMOOTH && value != CURVE_SHARP)
        return c.Fail(NK_E_FAIL, L"The fade curve is 0, 1, 2, -2, 4 or -4.");
    ANY_EVENT(s);
    // The new curve goes into this local copy first. The event itself changes only in
    // Event_SetFadeCurves, under the lock.
    tEVENTFADES fades = *s.event->pFades;
    int32_t* curve = FadeCurve(fades, which, second);
    if (!curve)
        return c.Fail(NK_E_FAIL, L"Fade 7 (in) or 8 (out).");
    *curve = value;
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Event_SetFadeCurves(s.event, &fades)))
        return c.Fail(NK_E_FAIL, L"The fade curve could not be set.");
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetEventGain(CDispatchObject*, tDISPCALL& c)
{
    ANY_EVENT(s);
    return c.ReturnDouble(s.event->pFades->fGain);
}

HRESULT SetEventGain(CDispatchObject* self, tDISPCALL& c)
{
    double gain = 1.0;
    // The third argument is kept for its place; the gain is the fourth.
    SCRIPT_CHECK(c.Double(3, &gain));
    // Both ends, 0 and 1000, are allowed. The negated form also refuses NaN, which would pass a
    // test for being below 0 or above 1000.
    if (!(gain >= 0.0 && gain <= 1000.0))
        return c.Fail(NK_E_FAIL, L"The gain is 0 or more (1 is unity).");
    ANY_EVENT(s);
    // The gain is kept in the same record as the fades, so they are copied and written back along
    // with it.
    tEVENTFADES fades = *s.event->pFades;
    fades.fGain = (float)gain;
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Event_SetFades(s.event, &fades)))
        return c.Fail(NK_E_FAIL, L"The gain could not be set.");
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT AddTake(CDispatchObject* self, tDISPCALL& c)
{
    int32_t mediaId = 0, streamId = 0;
    bool makeActive = true;
    SCRIPT_CHECK(c.Int32(2, &mediaId));
    SCRIPT_CHECK(c.Int32(3, &streamId));
    SCRIPT_CHECK(c.Bool(4, &makeActive, true));
    ANY_EVENT(s);
    CStreamScope stream(mediaId, streamId);
    if (!stream.IsValid())
        return ScriptApp_Missing(c, L"stream");
    // An event holds takes of its own type only, so a video stream is refused on an audio event
    // before anything is locked.
    if (stream.stream->nType != s.event->nType)
        return c.Fail(NK_E_FAIL, L"The stream's type is not the event's.");
    tTAKE range;
    stream.GetNewTakeRange(&range);
    // The take is added by an index, not by the stream id. GetTakeMedia goes the other way, from a
    // take's index to the stream and its id.
    int32_t typeIndex = stream.TypeIndex();
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Event_AddTake(s.project, s.event, stream.media, &range, typeIndex, 1, makeActive ? 1 : 0)))
        return c.Fail(NK_E_FAIL, L"The take could not be added.");
    // The new take is taken to be the last: with three takes after the add, the script gets 2.
    int32_t index = Event_GetTakeCount(s.event) - 1;
    s.MarkChanged();
    SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnInt32(index);
}

// The take operations' arguments: track id, event id, take index.
#define TAKE_SCOPE(name) SCRIPT_FIND(name, CTakeScope, L"take", nullptr, uint32_t, uint64_t, tDISPINDEX)

HRESULT DeleteTake(CDispatchObject* self, tDISPCALL& c)
{
    int32_t asked = -1;
    // Left out or negative, the index means the active take.
    SCRIPT_CHECK(c.Int32(2, &asked, -1));
    TAKE_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    // The active index has to be read before the deletion, because afterwards it would describe
    // the shortened list.
    int32_t active = Event_GetActiveTakeIndex(s.event);
    int32_t index = asked < 0 ? active : asked;
    SCRIPT_CHECK(Event_DeleteTake(s.project, s.event, s.take));
    // When the deleted take was the active one and others remain, the first becomes active. With
    // takes 0 to 2 and take 1 active, an index of -1 deletes take 1 and activates take 0; deleting
    // take 2 leaves the choice alone. An event left without takes gets no active one.
    if (Event_GetTakeCount(s.event) > 0 && index == active)
        SCRIPT_CHECK(Event_SetActiveTake(s.project, s.event, 0));
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetActiveTakeIndex(CDispatchObject*, tDISPCALL& c)
{
    ANY_EVENT(s);
    return c.ReturnInt32(Event_GetActiveTakeIndex(s.event));
}

HRESULT SetActiveTake(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(2, &index));
    ANY_EVENT(s);
    // Valid indexes run from 0 to one less than the count, so an event without takes refuses every
    // index.
    if (index < 0 || index >= Event_GetTakeCount(s.event))
        return ScriptApp_OutOfRange(c, L"The take index");
    SCRIPT_CHECK(s.Lock());
    SCRIPT_CHECK(Event_SetActiveTake(s.project, s.event, index));
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

// Gives null both for an event without video properties and for a code other than 2, 3 or 4, so
// the callers report the two cases with the same message.
tMODELCOLOR* EventColor(tEVENT* event, int32_t which)
{
    tVIDEOEVENTPROPS* v = event->props.pVideo;
    if (!v)
        return nullptr;
    return which == 2 ? &v->color : which == 3 ? &v->fadeTop : which == 4 ? &v->fadeBottom : nullptr;
}

HRESULT GetEventVideoColor(CDispatchObject*, tDISPCALL& c)
{
    int32_t which = 0;
    SCRIPT_CHECK(c.Int32(2, &which));
    VIDEO_EVENT(s);
    tMODELCOLOR* color = EventColor(s.event, which);
    if (!color)
        return c.Fail(NK_E_FAIL, L"Event colour 2, 3 or 4.");
    return c.ReturnInt64(ScriptColor_PackModel(*color));
}

HRESULT SetEventVideoColor(CDispatchObject* self, tDISPCALL& c)
{
    int32_t which = 0;
    uint32_t packed = 0;
    SCRIPT_CHECK(c.Int32(2, &which));
    SCRIPT_CHECK(c.UInt32(3, &packed));
    VIDEO_EVENT(s);
    // 0 is black with an alpha of 0, so that one colour cannot be set here. Opaque black,
    // 0xFF000000, is accepted.
    if (packed == 0)
        return c.Fail(NK_E_POINTER, L"A colour of 0 is refused.");
    // The pointer only proves that the event has this colour. The write itself goes through
    // Event_SetVideoColor, under the lock.
    if (!EventColor(s.event, which))
        return c.Fail(NK_E_FAIL, L"Event colour 2, 3 or 4.");
    float f[4];
    ScriptColor_Unpack(packed, f);
    SCRIPT_CHECK(s.Lock());
    SCRIPT_CHECK(Event_SetVideoColor(s.project, s.event, which, f));
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT DeleteEvent(CDispatchObject* self, tDISPCALL& c)
{
    ANY_EVENT(s);
    SCRIPT_CHECK(s.Lock());
    SCRIPT_CHECK(Track_DeleteEvent(s.project, s.event, 0));
    // The event no longer exists after the deletion, so the scope's pointer to it is cleared.
    s.event = nullptr;
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT MoveEvent(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t trackId = 0, targetId = 0;
    int64_t eventId = 0;
    // The target track's id stands between the track id and the event id. The event macros expect
    // the event id as argument 1, so both scopes are built by hand here.
    SCRIPT_CHECK(c.UInt32(0, &trackId));
    SCRIPT_CHECK(c.UInt32(1, &targetId));
    SCRIPT_CHECK(c.Int64(2, &eventId));
    CEventScope s(trackId, (uint64_t)eventId);
    CTrackScope target(targetId);
    if (!s.IsValid() || !target.IsValid())
        return ScriptApp_Missing(c, s.IsValid() ? L"target track" : L"event");
    if (target.track->nType != s.event->nType)
        return c.Fail(NK_E_FAIL, L"An event moves only to a track of its own type.");
    SCRIPT_CHECK(s.Lock());
    // The event's own start is passed on, so it keeps its place in time and changes only its
    // track.
    SCRIPT_CHECK(Event_MoveToTrack(s.project, target.track, s.event, s.event->nStart, 1));
    // One track loses the event and the other gains it, so both are marked.
    s.CTrackScope::MarkChanged(true);
    target.MarkChanged(true);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT SplitEvent(CDispatchObject* self, tDISPCALL& c)
{
    int64_t offset = 0;
    SCRIPT_CHECK(c.Int64(2, &offset));
    ANY_EVENT(s);
    // The offset counts from the event's start. One outside the event is not a failure: the script
    // gets -1 and nothing is locked or changed. Offsets equal to 0 or to the full length pass this
    // test and are left to Event_Split.
    if (offset > s.event->nLength || offset < 0)
        return c.ReturnInt64(-1);
    SCRIPT_CHECK(s.Lock());
    tEVENT* right = nullptr;
    // The model wants a place on the timeline, not an offset: a start of 1000 and an offset of 300
    // split at 1300.
    NKRESULT hr = Event_Split(s.project, s.event, s.event->nStart + offset, 0, 0, &right, nullptr, 0, 0);
    SCRIPT_CHECK(hr);
    // NK_S_FALSE is a success code and passes the check above, so it is looked at here: it gives
    // -1, as does a split that returned no right part.
    int64_t newId = (hr == NK_S_FALSE || !right) ? -1 : (int64_t)ScriptId_FromEvent(right->nId);
    s.CTrackScope::MarkChanged(true);
    SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnInt64(newId);
}

HRESULT DuplicateEvent(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t targetId = 0;
    int64_t start = 0;
    SCRIPT_CHECK(c.UInt32(2, &targetId));
    SCRIPT_CHECK(c.Int64(3, &start));
    // The time is checked before the event and the target track are looked up, so a bad start is
    // reported first.
    if (!Event_IsValidTime(start))
        return c.Fail(NK_E_FAIL, L"The start lies outside the timeline.");
    ANY_EVENT(s);
    CTrackScope target(targetId);
    if (!target.IsValid())
        return ScriptApp_Missing(c, L"target track");
    if (target.track->nType != s.event->nType)
        return c.Fail(NK_E_FAIL, L"An event is copied only to a track of its own type.");
    SCRIPT_CHECK(s.Lock());
    tEVENT* copy = nullptr;
    SCRIPT_CHECK(Event_Duplicate(s.event, &copy, target.track, start));
    // A success code without a new event counts as a failure too, since there would be no id to
    // return.
    if (!copy)
        return c.Fail(NK_E_FAIL, L"The event could not be copied.");
    int64_t newId = (int64_t)ScriptId_FromEvent(copy->nId);
    Model_OrChanges(s.project, PRJCHG_EVENTLIST);
    // Only the target track gains an event; the source track stays as it was and is not marked.
    target.MarkChanged(true);
    SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnInt64(newId);
}

HRESULT GetTakeMedia(CDispatchObject* self, tDISPCALL& c)
{
    TAKE_SCOPE(s);
    auto* r = new CDispatchRecord(self->Owner());
    // The three values are set together or stay 0 together, so a script never sees a media id
    // without its stream. A take without media, or whose stream is not found, gives a record of
    // zeros and not a failure.
    int32_t mediaId = 0, streamId = 0, type = 0;
    if (s.take->pMedia) {
        // A take's nStream counts among the media's streams of the event's type, so the type is
        // needed to find the stream again.
        tMEDIASTREAM* stream = Media_FindNthStream(s.take->pMedia, s.event->nType, s.take->nStream);
        if (stream) {
            mediaId = s.take->pMedia->nMediaId;
            streamId = stream->nStreamId;
            type = s.event->nType;
        }
    }
    r->AddInt32(L"MediaId", mediaId);
    r->AddInt32(L"StreamId", streamId);
    r->AddInt32(L"Type", type);
    return c.ReturnObject(r);
}

HRESULT GetTakeName(CDispatchObject*, tDISPCALL& c)
{
    TAKE_SCOPE(s);
    return c.ReturnText(s.take->pszName);
}

HRESULT SetTakeName(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring name;
    // The take index is argument 2, so a take operation's own value is argument 3.
    SCRIPT_CHECK(c.Text(3, &name));
    TAKE_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    SCRIPT_CHECK(Take_SetName(s.take, name.c_str()));
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetTakeStreamIndex(CDispatchObject*, tDISPCALL& c)
{
    TAKE_SCOPE(s);
    return c.ReturnInt32(s.take->nStream);
}

// 0 returns the offset and 1 the length from the same model call. 2 also returns a length, but
// sets the call's last argument and is registered as GetTakeMediaLength.
template <int Which>
HRESULT GetTakeRange(CDispatchObject*, tDISPCALL& c)
{
    TAKE_SCOPE(s);
    int64_t offset = 0, length = 0;
    SCRIPT_CHECK(Event_GetTakeRange(s.project, s.event, s.take, &offset, &length, Which == 2 ? 1 : 0));
    return c.ReturnInt64(Which == 0 ? offset : length);
}

HRESULT SetTakeOffset(CDispatchObject* self, tDISPCALL& c)
{
    int64_t offset = 0;
    SCRIPT_CHECK(c.Int64(3, &offset));
    TAKE_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    // Only the offset is supplied; the null stands in the place of the length.
    SCRIPT_CHECK(Event_SetTakeRange(s.event, s.take, &offset, nullptr));
    s.MarkChanged();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT IsActiveTake(CDispatchObject*, tDISPCALL& c)
{
    TAKE_SCOPE(s);
    // The takes are compared by pointer, which works because both come from the same event.
    return c.ReturnBool(s.take == s.event->pActiveTake);
}

}  // namespace

// The row of nulls ends the table and has to stay last. Ids 162 to 165, skipped here, are used in
// ScriptApp_ChildMembers, so a new row must not take them.
const tDISPMEMBER ScriptApp_EventMembers[] = {
    {L"GetEventIndex", 126, GetEventIndex, nullptr},
    {L"GetEventType", 127, GetEventType, nullptr},
    {L"GetEventName", 128, GetEventName, nullptr},
    {L"SetEventName", 129, SetEventName, nullptr},
    {L"GetEventStart", 130, GetEventStart, nullptr},
    {L"GetEventLength", 131, GetEventLength, nullptr},
    {L"SetEventExtent", 132, SetEventExtent, nullptr},
    {L"GetEventRate", 133, GetEventRate, nullptr},
    {L"SetEventRate", 134, SetEventRate, nullptr},
    {L"GetUndersampleRate", 135, GetUndersampleRate, nullptr},
    {L"SetUndersampleRate", 136, SetUndersampleRate, nullptr},
    {L"GetEventFlags", 137, GetEventFlags, nullptr},
    {L"SetEventFlags", 138, SetEventFlags, nullptr},
    {L"GetStretchWord", 139, GetStretchWord, nullptr},
    {L"RecalcNormalizeGain", 140, RecalcNormalizeGain, nullptr},
    {L"GetVideoSwitches", 141, GetVideoSwitches, nullptr},
    {L"SetVideoSwitch", 142, SetVideoSwitch, nullptr},
    {L"GetChannelMap", 143, GetChannelMap, nullptr},
    {L"SetChannelMap", 144, SetChannelMap, nullptr},
    {L"GetTakeCount", 145, GetTakeCount, nullptr},
    {L"GetFadeLength", 146, GetFadeLength, nullptr},
    {L"SetFadeLength", 147, SetFadeLength, nullptr},
    {L"GetFadeCurve", 148, GetFadeCurve, nullptr},
    {L"SetFadeCurve", 149, SetFadeCurve, nullptr},
    {L"GetEventGain", 150, GetEventGain, nullptr},
    {L"SetEventGain", 151, SetEventGain, nullptr},
    {L"AddTake", 152, AddTake, nullptr},
    {L"DeleteTake", 153, DeleteTake, nullptr},
    {L"GetActiveTakeIndex", 154, GetActiveTakeIndex, nullptr},
    {L"SetActiveTake", 155, SetActiveTake, nullptr},
    {L"GetEventVideoColor", 156, GetEventVideoColor, nullptr},
    {L"SetEventVideoColor", 157, SetEventVideoColor, nullptr},
    {L"DeleteEvent", 158, DeleteEvent, nullptr},
    {L"MoveEvent", 159, MoveEvent, nullptr},
    {L"SplitEvent", 160, SplitEvent, nullptr},
    {L"DuplicateEvent", 161, DuplicateEvent, nullptr},
    {L"GetTakeMedia", 166, GetTakeMedia, nullptr},
    {L"GetTakeName", 167, GetTakeName, nullptr},
    {L"SetTakeName", 168, SetTakeName, nullptr},
    {L"GetTakeStreamIndex", 169, GetTakeStreamIndex, nullptr},
    {L"GetTakeOffset", 170, GetTakeRange<0>, nullptr},
    {L"GetTakeLength", 171, GetTakeRange<1>, nullptr},
    {L"GetTakeMediaLength", 172, GetTakeRange<2>, nullptr},
    {L"SetTakeOffset", 173, SetTakeOffset, nullptr},
    {L"IsActiveTake", 174, IsActiveTake, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
