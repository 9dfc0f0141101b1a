// Events: the clips of a track, their record, setters and queries.
#include "model/event.h"
#include "framework/parallel.h"

#include "include/project.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/record_pool.h"
#include "model/shared_records.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event_groups.h"
#include "include/prefs.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/pancrop.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkvideo.h"
#include "nklist.h"
#include "nkvideofx.h"
#include "model/video_fx.h"

#include <algorithm>
#include <atomic>
#include <vector>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

// Guards the fade setters through HasCurves: a curve value outside these six codes is refused
// before it can be stored in a fade record.
bool IsCurve(int32_t c)
{
    return c == CURVE_HOLD || c == CURVE_LINEAR || c == CURVE_FAST || c == CURVE_SLOW || c == CURVE_SMOOTH ||
           c == CURVE_SHARP;
}

// True when all four curves of a fade record are known curve codes.
bool HasCurves(const tEVENTFADES& f)
{
    return IsCurve(f.nFadeInCurve) && IsCurve(f.nFadeOutCurve) && IsCurve(f.nCurve3) && IsCurve(f.nCurve4);
}

// Releases what the video properties own but not the properties themselves, which lie in the
// event's block. The chain pointers are cleared afterwards, so nothing can reach a destroyed list
// through them.
void FreeVideoProps(tVIDEOEVENTPROPS* v)
{
    NkVideoPlugin_DestroyCacheList(v->pFxChain);
    NkVideoPlugin_DestroyCacheList(v->pFadeInTransition);
    NkVideoPlugin_DestroyCacheList(v->pFadeOutTransition);
    v->pFxChain = v->pFadeInTransition = v->pFadeOutTransition = nullptr;
    EnvelopeSet_Destroy(&v->fadeInEnvelopes);
    EnvelopeSet_Destroy(&v->fadeOutEnvelopes);
}

// Rounds up to the next multiple of 8: 13 becomes 20, and masking the low three bits leaves 16,
// while 16 stays 16.
constexpr size_t Align8(size_t bytes)
{
    return (bytes + 7) & ~static_cast<size_t>(7);
}

// Every event holds in its own block, after the record, its properties (an audio event's are shared
// instead), room for its first take and the name it was made with: one heap block where there
// would be four.
constexpr size_t kInlinePropsOffset = Align8(sizeof(tEVENT));
// The room for a loaded event's take list (four takes in it), before its further takes' rooms.
constexpr size_t kTakeListRoom = Align8(sizeof(tNKLIST) + 4 * sizeof(tTAKE*));

// The bytes that properties take up inside the event's block. Audio needs none because its
// properties are a shared or separate heap record; the types other than audio and video keep only
// a kind code.
size_t PropsSize(int32_t type)
{
    switch (type) {
    case TRACKTYPE_AUDIO:
        return 0;
    case TRACKTYPE_VIDEO:
        return sizeof(tVIDEOEVENTPROPS);
    default:
        return sizeof(int32_t);
    }
}

void* InlineProps(const tEVENT* e)
{
    // For an audio event no room is reserved here, so this address is also that of the first
    // take's room. AllocProps therefore leaves the room untouched for audio.
    return reinterpret_cast<char*>(const_cast<tEVENT*>(e)) + kInlinePropsOffset;
}

size_t TakeRoomOffset(int32_t type)
{
    return Align8(kInlinePropsOffset + PropsSize(type));
}

// The take record is packed: the name follows it without a gap.
size_t NameRoomOffset(int32_t type)
{
    return TakeRoomOffset(type) + sizeof(tTAKE);
}

// Whether the record is a made event's block: its properties are there from the making until its
// contents go (a record put together elsewhere, a test's say, has none).
bool HasOwnBlock(const tEVENT* e)
{
    // The properties are read as pKind whatever the event's type, since the test only asks whether
    // the pointer is set. FreeProps clears it, so the name and the takes, which are recognised as
    // block contents by this test, have to be released before the properties.
    return e->props.pKind != nullptr;
}

// The audio properties events share; the defaults are the first.
CSharedRecords<tAUDIOEVENTPROPS, 1024, 2048> g_SharedAudio;

// Makes a private heap record with the given values, or returns null without memory.
// FreeAudioProps gives such a record back once it finds that the shared table does not hold it.
tAUDIOEVENTPROPS* NewAudioProps(const tAUDIOEVENTPROPS& v)
{
    auto* a = static_cast<tAUDIOEVENTPROPS*>(Mem_Alloc(sizeof(tAUDIOEVENTPROPS)));
    if (a)
        *a = v;
    return a;
}

void FreeAudioProps(tEVENT* e)
{
    // A shared record may serve other events too, so it is only let go of; a record of the event's
    // own is freed.
    if (e->props.pAudio && !g_SharedAudio.Holds(e->props.pAudio))
        Mem_Free(const_cast<tAUDIOEVENTPROPS*>(e->props.pAudio));
    e->props.pAudio = nullptr;
}

tTAKE* TakeRoom(const tEVENT* e)
{
    return reinterpret_cast<tTAKE*>(reinterpret_cast<char*>(const_cast<tEVENT*>(e)) + TakeRoomOffset(e->nType));
}

// A name in the event's own block goes with the block; any other is a heap block of its own.
void FreeEventName(tEVENT* e)
{
    // The address is compared with the place PutNameInBlock writes to. A name there is part of the
    // record's allocation and must not reach Model_FreeName. After a rename the name is a separate
    // block, the comparison fails and it is freed.
    if (e->pszName && HasOwnBlock(e) &&
        e->pszName == reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(e) + NameRoomOffset(e->nType)))
        e->pszName = nullptr;
    else
        Model_FreeName(e->pszName);
}

// The properties go into room (zero-filled, of their size); an audio event shares the defaults.
NKRESULT AllocProps(tEVENT* e, int32_t type, void* room)
{
    switch (type) {
    case TRACKTYPE_AUDIO: {
        tAUDIOEVENTPROPS values;
        AudioEventProps_Init(&values);
        // Cleared first so that Event_PutAudioProps neither compares with nor writes through an
        // old pointer, but takes a shared record or makes a new one. If it is still null
        // afterwards, both ways failed.
        e->props.pAudio = nullptr;
        Event_PutAudioProps(e, &values);
        return e->props.pAudio ? NK_S_OK : NK_E_OUTOFMEMORY;
    }
    case TRACKTYPE_VIDEO:
        e->props.pVideo = static_cast<tVIDEOEVENTPROPS*>(room);
        VideoEventProps_Init(e->props.pVideo, e);
        return NK_S_OK;
    default:
        e->props.pKind = static_cast<int32_t*>(room);
        *e->props.pKind = type == TRACKTYPE_4 ? OBJKIND_EVENTPROPS4 : OBJKIND_EVENTPROPS5;
        return NK_S_OK;
    }
}

// Does nothing the second time, because each path ends with the properties pointer null. For video
// the motion and the owned chains go while the properties can still be reached through the event.
void FreeProps(tEVENT* e)
{
    if (!e->props.pKind)
        return;
    if (e->nType == TRACKTYPE_AUDIO) {
        FreeAudioProps(e);
        return;
    }
    if (e->nType == TRACKTYPE_VIDEO) {
        Event_FreeMotion(e);
        FreeVideoProps(e->props.pVideo);
    }
    // The others lie in the event's own block and go with the record.
    e->props.pKind = nullptr;
}

} // namespace

bool Event_IsOnRuler(const tEVENT* e)
{
    PROJECT_EXPECT_LOCK(Event_GetProject(e), 0);
    // Either the event's own flag or its track's flag is enough, so clearing the event's bit does
    // not take it off the ruler while the track puts all its events there.
    return (e->dwFlags & EVF_ONRULER) || (e->pTrack && (e->pTrack->dwFlags & TRKF_RULEREVENTS));
}

// Gives zero for an event off the ruler, so callers can OR the result into their change bits
// without a test of their own.
uint32_t Event_RulerChangeBit(const tEVENT* e)
{
    return Event_IsOnRuler(e) ? uint32_t(PRJCHG_RULEREVENT) : 0u;
}

void Event_BumpChangeCount(tEVENT* e)
{
    e->nChangeCount = Model_BumpCounter(e->nChangeCount, 1);
}

tPROJECT* Event_GetProject(const tEVENT* e)
{
    // Null for an event without a track, such as one from Event_CreateLoaded that no track has
    // adopted yet. Callers that take the project from here must expect that.
    return e && e->pTrack ? e->pTrack->pProject : nullptr;
}

uint32_t Event_DefaultFlags(int32_t type)
{
    // Both values put 3 into the bits from 28 up, where Project_UpgradeEventStretch reads the
    // stretch format. That is none of the formats it converts, so new events keep their rate and
    // pitch.
    uint32_t flags = (type >= TRACKTYPE_AUDIO && type <= TRACKTYPE_4) ? 0x30010000u : 0x30000000u;
    if (g_Prefs.loopEvents)
        flags |= EVF_LOOP;
    return flags;
}

void EventFades_Init(tEVENTFADES* f, int32_t type)
{
    // The whole record is zeroed, padding included, because Event_SetFades compares fade records
    // byte by byte; leftover bytes would make equal fades look different.
    std::memset(f, 0, sizeof(*f));
    f->dwFlags = FADEF_NEW;
    f->fGain = 1.0f;
    f->fNormalizeGain = 1.0f;
    int32_t p = type == TRACKTYPE_VIDEO ? g_Prefs.defEnvVideoASRType : g_Prefs.defEnvAudioASRType;
    // With a fast or slow preference the fade-out curve and the third curve get the negated code,
    // while the fade-in and fourth curves get the code itself. With any other preference all four
    // are the same.
    int32_t s = (p == CURVE_FAST || p == CURVE_SLOW) ? -1 : 1;
    f->nFadeInCurve = p;
    f->nFadeOutCurve = s * p;
    f->nCurve3 = s * p;
    f->nCurve4 = p;
}

void AudioEventProps_Init(tAUDIOEVENTPROPS* a)
{
    // Zeroed as a whole because audio properties are compared with memcmp in Event_PutAudioProps,
    // where stray padding bytes would count as a difference.
    std::memset(a, 0, sizeof(*a));
    a->nKind = OBJKIND_AUDIOEVENTPROPS;
    a->nChannelMode = 1000;
}

// Gives a record that may be written. A shared record is first replaced by a private copy, since a
// write to it would change every other event that shares it. Null comes back only for a missing
// event, another type or missing properties.
tAUDIOEVENTPROPS* Event_EditAudioProps(tEVENT* e)
{
    static tAUDIOEVENTPROPS s_Lost;   // where writes go when not even 32 bytes are left
    if (!e || e->nType != TRACKTYPE_AUDIO || !e->props.pAudio)
        return nullptr;
    if (!g_SharedAudio.Holds(e->props.pAudio))
        return const_cast<tAUDIOEVENTPROPS*>(e->props.pAudio);
    tAUDIOEVENTPROPS* own = NewAudioProps(*e->props.pAudio);
    if (!own) {
        // The caller still gets the current values to read and a place to write, so it needs no
        // null check for lack of memory; the event itself keeps its shared record unchanged.
        s_Lost = *e->props.pAudio;
        return &s_Lost;
    }
    e->props.pAudio = own;
    return own;
}

void Event_PutAudioProps(tEVENT* e, const tAUDIOEVENTPROPS* a)
{
    // Equal bytes mean there is nothing to do, so an event on a shared record stays on it. Past
    // this point the order is: write into the event's own record, else point to a shared one, else
    // copy the shared one, else allocate.
    if (!e || !a || e->nType != TRACKTYPE_AUDIO ||
        (e->props.pAudio && std::memcmp(e->props.pAudio, a, sizeof(*a)) == 0))
        return;
    // A record of the event's own is written in place: it goes only with the event, so a reader on
    // another thread (the engine's) never finds it freed.
    if (Event_OwnsAudioProps(e)) {
        *const_cast<tAUDIOEVENTPROPS*>(e->props.pAudio) = *a;
    } else if (const tAUDIOEVENTPROPS* shared = g_SharedAudio.Share(*a)) {
        e->props.pAudio = shared;
    } else if (e->props.pAudio) {
        *Event_EditAudioProps(e) = *a;
    } else {
        // Reached only while the event has no properties yet. A failed allocation leaves the
        // pointer null, which AllocProps reports as out of memory.
        e->props.pAudio = NewAudioProps(*a);
    }
}

bool Event_OwnsAudioProps(const tEVENT* e)
{
    return e && e->nType == TRACKTYPE_AUDIO && e->props.pAudio && !g_SharedAudio.Holds(e->props.pAudio);
}

void EventProps_CopySettings(tEVENT* dest, const tEVENT* src)
{
    // Events of different types, or without properties, are left alone, because the properties
    // pointer means a different record for each type.
    if (dest->nType != src->nType || !dest->props.pKind || !src->props.pKind)
        return;
    if (src->nType == TRACKTYPE_AUDIO) {
        Event_PutAudioProps(dest, src->props.pAudio);
    } else if (src->nType == TRACKTYPE_VIDEO) {
        // The video settings are copied field by field because the record also holds the effect
        // chain, the transitions and the fade envelope sets, which it owns. A copy of the whole
        // record would give two events the same chains, and both would destroy them.
        tVIDEOEVENTPROPS* d = dest->props.pVideo;
        const tVIDEOEVENTPROPS* s = src->props.pVideo;
        d->dwWord = s->dwWord;
        d->dwSwitches = s->dwSwitches;
        d->dUndersample = s->dUndersample;
        d->dSecond = s->dSecond;
        d->color = s->color;
        d->fadeTop = s->fadeTop;
        d->fadeBottom = s->fadeBottom;
        d->dwReserved2 = s->dwReserved2;
        d->dThird = s->dThird;
    }
}

void VideoEventProps_Init(tVIDEOEVENTPROPS* v, tEVENT* event)
{
    // Zeroing also sets the chain and transition pointers to null, so properties that never got an
    // effect can be released by the same path as any others. It has to come before the envelope
    // sets are initialised.
    std::memset(v, 0, sizeof(*v));
    const tPREFS& p = g_Prefs;
    v->nKind = OBJKIND_VIDEOEVENTPROPS;
    v->dwSwitches = (p.keepAspect ? uint32_t(EVVIDEO_KEEPASPECT) : 0u) | EVVIDEO_SMARTRESAMPLE;
    v->dUndersample = 1.0;
    v->dSecond = 1.0;
    v->color = Model_ColorFromPrefs(p.eventColor);
    v->fadeTop = Model_ColorFromPrefs(p.fadeTopColor);
    v->fadeBottom = Model_ColorFromPrefs(p.fadeBottomColor);
    EnvelopeSet_Init(&v->fadeInEnvelopes, event);
    EnvelopeSet_Init(&v->fadeOutEnvelopes, event);
    v->fadeInEnvelopes.nSpan = ENVSET_SPAN_TRANSITION;
    v->fadeOutEnvelopes.nSpan = ENVSET_SPAN_TRANSITION;
    v->dThird = 1.0;
}

// Makes the two fades fit into the length, after raising negative values to zero. Fades that just
// meet are left as they are. A single fade is cut to the length; two overlapping ones shrink in
// proportion.
void EventFades_Normalize(int64_t length, tEVENTFADES* f)
{
    if (f->nFadeIn < 0)
        f->nFadeIn = 0;
    if (f->nFadeOut < 0)
        f->nFadeOut = 0;
    if (length < 0)
        length = 0;
    if (f->nFadeIn + f->nFadeOut <= length)
        return;
    if (f->nFadeIn == 0) {
        f->nFadeOut = length;
    } else if (f->nFadeOut == 0) {
        f->nFadeIn = length;
    } else {
        // With fades of 300 and 900 in a length of 800 the share is 300 / 1200 = 0.25, giving 200
        // and 600. The fade-out takes the remainder instead of its own product, so the truncation
        // of the first cannot leave a gap and the sum is exactly the length.
        double share = static_cast<double>(f->nFadeIn) / static_cast<double>(f->nFadeIn + f->nFadeOut);
        f->nFadeIn = static_cast<int64_t>(share * static_cast<double>(length));
        f->nFadeOut = length - f->nFadeIn;
    }
}

namespace {

// The fields of a new event of the type (all but its track and id), its properties in room when given.
NKRESULT FillEvent(tEVENT* e, int32_t type, int64_t start, void* propsRoom)
{
    e->dRate = 1.0;
    e->nStart = start;
    e->nKind = OBJKIND_EVENT;
    e->nType = type;
    e->nColorIndex = -1;
    e->dwFlags = Event_DefaultFlags(type);
    e->nChangeCount = 1;
    tEVENTFADES fades;
    EventFades_Init(&fades, type);
    e->pFades = nullptr;
    Event_PutFades(e, &fades);
    e->pEnvelopeSet = nullptr;
    // Video events start with their own ruler bit off whatever the default flags hold; a track
    // with the ruler flag still puts them on the ruler.
    if (type == TRACKTYPE_VIDEO)
        e->dwFlags &= ~EVF_ONRULER;
    NKRESULT hr = AllocProps(e, type, propsRoom);
    if (NK_FAILED(hr))
        return hr;
    // The pointer leads into the record itself, so an event cannot be moved or copied by its
    // bytes: the copy would point to the display data of the old one.
    e->pDisplay = &e->display;
    return NK_S_OK;
}

// The name as Event_SetName keeps it, for the event's block: its bytes with the terminator (0 when
// nothing is left of it).
size_t CleanNameBytes(const wchar_t* name, wchar_t (&clean)[EVENT_NAME_MAX + 1])
{
    // The count excludes the terminator, so one is added: a cleaned name of 5 characters needs 6
    // wchar_t. Zero means that the block gets no name room at all.
    int chars = name ? Model_PrepareName(name, clean, EVENT_NAME_MAX + 1) : 0;
    return chars ? (static_cast<size_t>(chars) + 1) * sizeof(wchar_t) : 0;
}

// The cleaned name into the room after the event's record and properties.
void PutNameInBlock(tEVENT* e, const wchar_t* clean, size_t bytes)
{
    // The byte count must be the one the block was sized with, and the event's type must be set
    // already, since the name's place depends on it. Without bytes the name pointer is left as it
    // is.
    if (!bytes)
        return;
    e->pszName = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(e) + NameRoomOffset(e->nType));
    std::memcpy(e->pszName, clean, bytes);
}

NKRESULT InitEvent(tEVENT* e, tPROJECT* project, tTRACK* track, int32_t type, int64_t start, const wchar_t* name,
                   void* propsRoom, bool mark)
{
    // Sets up an event that already stands in its track's list. On failure it undoes nothing: the
    // caller removes the event from the list and releases whatever parts were made.
    if (!e || !project || !track)
        return NK_E_INVALIDARG;
    if (type != track->nType)
        return NK_E_FAIL;
    CProjectLock lock(project, 1);
    // The track comes first, because Event_GetProject finds the project through it for everything
    // that is called on the event from here on.
    e->pTrack = track;
    e->nId = Project_NewEventId(project, type);
    NKRESULT hr = FillEvent(e, type, start, propsRoom);
    if (NK_FAILED(hr))
        return hr;
    if (name && NK_FAILED(Event_SetName(project, track, e, name)))
        return NK_E_OUTOFMEMORY;
    // In a run of appends the run marks the track once at its end.
    if (mark)
        Track_MarkChanged(project, track);
    else
        Track_InvalidateEventIndex(track);
    return NK_S_OK;
}

} // namespace

// Makes an event and puts it at its sorted place in the track. The lock is held from the search
// for the place to the end, so the index stays valid and no other lock holder meets the half-made
// record in the list.
NKRESULT Event_Create(tEVENT** out, tPROJECT* project, tTRACK* track, int32_t type, int64_t start,
                      const wchar_t* name, int64_t sortLength)
{
    if (out)
        *out = nullptr;
    if (!out || !project || !track || track->pProject != project || !track->pEvents || !Event_IsValidTime(start))
        return NK_E_INVALIDARG;
    if (type != track->nType)
        return NK_E_FAIL;
    CProjectLock lock(project, 1);
    // The name as Event_SetName keeps it, made in the event's block.
    wchar_t clean[EVENT_NAME_MAX + 1];
    size_t nameBytes = CleanNameBytes(name, clean);
    // The length only helps to choose the place among the track's events; the new event's own
    // length is not set from it. A caller that sets the length later passes it here so that the
    // order still holds then.
    int32_t index = Track_FindSortedInsertIndex(track, start, sortLength);
    auto* e = static_cast<tEVENT*>(RecordPool_Alloc(project->pRecordPool, NameRoomOffset(type) + nameBytes));
    if (!e)
        return NK_E_OUTOFMEMORY;
    // Inserted before it is filled in, so that a failed insertion costs nothing but the bare
    // record.
    NKRESULT hr = NkList_InsertList(track->pEvents, index, &e, 1);
    if (NK_FAILED(hr)) {
        RecordPool_Free(e);
        return hr;
    }
    tTRACKAPPEND* run = track->pAppend;
    hr = InitEvent(e, project, track, type, start, nullptr, InlineProps(e), run == nullptr);
    if (NK_FAILED(hr)) {
        // The event leaves the list before its parts are released, so the track never refers to a
        // freed record. The properties go after the name, whose test for the block needs them, and
        // the record goes last.
        NkList_DeleteList(track->pEvents, index, 1, 0);
        Track_InvalidateEventIndex(track);
        Event_ReleaseFades(e);
        FreeEventName(e);
        FreeProps(e);
        RecordPool_Free(e);
        return hr;
    }
    PutNameInBlock(e, clean, nameBytes);
    uint32_t changes = (nameBytes ? uint32_t(PRJCHG_EVENT) : 0u) | PRJCHG_EVENTLIST | Event_RulerChangeBit(e);
    // While a run of appends is open on the track, the change bits and the number of created
    // events are gathered in the run; otherwise the project and the script hook are told at once.
    if (run) {
        run->dwChanges |= changes;
        ++run->nCreated;
    } else {
        Model_OrChanges(project, changes);
        ModelHook_ScriptFlagChange(5);
    }
    *out = e;
    return NK_S_OK;
}

// Makes an event that belongs to no track and draws no id, so it takes no project lock. The block
// is carved in one piece: record, properties, first take, name, and when asked for the take list's
// room, further takes and the takes' names. Track_AdoptLoadedEvents puts it into a track;
// Event_FreeLoaded discards it.
NKRESULT Event_CreateLoaded(tEVENT** out, tPROJECT* project, tRECORDCARVER* carver, int32_t type, int64_t start,
                            const wchar_t* name, int32_t takeRooms, tTAKE** rooms, uint32_t nameChars,
                            tNAMEROOM* names)
{
    if (out)
        *out = nullptr;
    if (!out || !project || !carver || carver->pool != project->pRecordPool || !Event_IsValidTime(start) ||
        (type != TRACKTYPE_AUDIO && type != TRACKTYPE_VIDEO))
        return NK_E_INVALIDARG;
    // The limits keep the size sums below small. A request for rooms or name characters also needs
    // the place where their addresses are returned.
    if (takeRooms < 0 || takeRooms > 8 || (takeRooms && !rooms) || nameChars > 4096 || (nameChars && !names))
        return NK_E_INVALIDARG;
    wchar_t clean[EVENT_NAME_MAX + 1];
    size_t nameBytes = CleanNameBytes(name, clean);
    // The take list's room and the further takes' follow the name's, then the takes' names.
    size_t bytes = NameRoomOffset(type) + nameBytes;
    size_t roomsAt = 0;
    if (takeRooms) {
        // The rounding aligns the take list, which holds pointers, behind a name of any length.
        // Event_TakeListRoom relies on the list room ending exactly where the first further take
        // begins.
        roomsAt = Align8(bytes) + kTakeListRoom;
        bytes = roomsAt + static_cast<size_t>(takeRooms) * sizeof(tTAKE);
    }
    const size_t namesAt = bytes;
    bytes += static_cast<size_t>(nameChars) * sizeof(wchar_t);
    auto* e = static_cast<tEVENT*>(RecordPool_CarveAlloc(carver, bytes));
    if (!e)
        return NK_E_OUTOFMEMORY;
    for (int32_t i = 0; i < takeRooms; ++i)
        rooms[i] = reinterpret_cast<tTAKE*>(reinterpret_cast<char*>(e) + roomsAt + static_cast<size_t>(i) * sizeof(tTAKE));
    // Next and end bound the character room for the takes' names; with no characters asked for the
    // two are equal and the room is empty.
    if (names) {
        names->next = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(e) + namesAt);
        names->end = names->next + nameChars;
    }
    NKRESULT hr = FillEvent(e, type, start, InlineProps(e));
    if (NK_FAILED(hr)) {
        Event_ReleaseFades(e);
        FreeProps(e);
        RecordPool_Free(e);
        return hr;
    }
    PutNameInBlock(e, clean, nameBytes);
    *out = e;
    return NK_S_OK;
}

// Discards a loaded event with everything it holds, without touching a track's list. The takes and
// the name go before the properties, and the record's block goes last because some of them may lie
// in it.
void Event_FreeLoaded(tEVENT* e)
{
    if (!e)
        return;
    if (e->pTakes) {
        for (int32_t i = 0; i < e->pTakes->nCount; ++i) {
            tTAKE* take = *static_cast<tTAKE**>(NkList_GetItemAddress(e->pTakes, i));
            // The active take is normally also in the list, so it is skipped here and freed once
            // after the loop. That also covers an active take without a list.
            if (take != e->pActiveTake)
                Take_Free(take);
        }
        NkList_Destroy(e->pTakes);
        e->pTakes = nullptr;
    }
    if (e->pActiveTake)
        Take_Free(e->pActiveTake);
    e->pActiveTake = nullptr;
    Event_FreeEnvelopes(e);
    Event_ReleaseFades(e);
    FreeEventName(e);
    FreeProps(e);
    RecordPool_Free(e);
}

// Moves a whole loaded run into an empty track in one insertion. NK_S_FALSE means the events could
// not be taken this way and are still the caller's. With given set, the events carry their track
// already and their type and order are not checked again.
NKRESULT Track_AdoptLoadedEvents(tPROJECT* project, tTRACK* track, tEVENT* const* events, int32_t count,
                                 int32_t takes, bool named, bool onRuler, bool given)
{
    if (!project || !track || track->pProject != project || !track->pEvents || count < 0 || (count && !events))
        return NK_E_INVALIDARG;
    if (!count)
        return NK_S_OK;
    CProjectLock lock(project, 1);
    // Appended as Event_Create would insert them: only behind nothing, in their order.
    if (track->pEvents->nCount || ModelHook_TrimmerHoldsMedia(track))
        return NK_S_FALSE;
    // One pass over the records (a big load's lie far apart in memory, so bands of them on a few
    // threads): each is checked and given the track (unless its maker did); a refusal takes the
    // track back from all.
    const uint32_t ruler = onRuler ? uint32_t(EVF_ONRULER) : 0u;
    std::atomic<bool> refused{false};
    const int32_t type = track->nType;
    if (!given) {
        Parallel_ForBands(count, 64, [&](int32_t first, int32_t end) {
            // The first event of a band is compared with the last one of the band before it. That
            // works across threads because a band writes only the track and flags, never the start
            // or length that its neighbour reads. The relaxed load merely stops the work early;
            // the deciding test follows the pass.
            for (int32_t i = first; i < end && !refused.load(std::memory_order_relaxed); ++i) {
                // Far enough ahead to cover a miss to memory.
                if (i + 32 < end)
                    __builtin_prefetch(events[i + 32], 1);
                tEVENT* e = events[i];
                bool fits = e->nType == type && !e->pTrack &&
                            (i == 0 || Event_CompareOrder(events[i - 1]->nStart, events[i - 1]->nLength, e->nStart,
                                                          e->nLength) <= 0);
                if (!fits) {
                    refused.store(true, std::memory_order_relaxed);
                    break;
                }
                e->pTrack = track;
                e->dwFlags |= ruler;
            }
        });
    }
    // Only the records given this track go back (one listed twice was given it once).
    auto takeBack = [&] {
        for (int32_t k = 0; k < count; ++k)
            if (events[k]->pTrack == track) {
                events[k]->pTrack = nullptr;
                events[k]->dwFlags &= ~ruler;
            }
    };
    if (refused.load()) {
        takeBack();
        return NK_S_FALSE;
    }
    // Appended as one block in the given order, which is why the track had to be empty and the
    // events sorted.
    NKRESULT hr = NkList_InsertList(track->pEvents, -1, const_cast<tEVENT**>(events), count);
    if (NK_FAILED(hr)) {
        takeBack();
        return hr;
    }
    // Each event drew an id as it was made; the ids it holds are the file's.
    project->nEventIdCounter += static_cast<uint64_t>(count);
    // The marks that making each event and adding its take leave.
    uint32_t trackRuler = (track->dwFlags & TRKF_RULEREVENTS) ? uint32_t(PRJCHG_RULEREVENT) : 0u;
    // Making an event counts only the track's ruler flag, while adding a take also counts the
    // ruler flag of the events themselves; hence two separate values.
    uint32_t takeRuler = (onRuler || trackRuler) ? uint32_t(PRJCHG_RULEREVENT) : 0u;
    uint32_t changes = PRJCHG_EVENTLIST | trackRuler | (named ? uint32_t(PRJCHG_EVENT) : 0u);
    if (takes)
        changes |= PRJCHG_EVENT | takeRuler;
    if (tTRACKAPPEND* run = track->pAppend) {
        run->dwChanges |= changes;
        run->nCreated += count;
        run->nTakes += takes;
    } else {
        Track_MarkChanged(project, track);
        Model_OrChanges(project, changes);
        ModelHook_ScriptFlagChange(5);
        if (takes)
            ModelHook_ScriptFlagChange(14);
    }
    // This is done even inside a run of appends: the marks for the takes go to the track and
    // project at once, while those for the created events wait in the run.
    if (takes) {
        Track_MarkChanged(project, track);
        Model_OrChanges(project, PRJCHG_EVENT | takeRuler);
    }
    Track_InvalidateEventIndex(track);
    return NK_S_OK;
}

NKRESULT Event_CreateEmpty(tEVENT** out, tPROJECT* project, tTRACK* track, int64_t start, int64_t length)
{
    // Event_Create is not reached on this path, so the output has to be cleared here.
    if (!Event_IsValidTime(length)) {
        if (out)
            *out = nullptr;
        return NK_E_INVALIDARG;
    }
    // A length of zero or less means the still length from the preferences, or 1 if that is not
    // positive, so the event never ends up with an empty length.
    if (length <= 0)
        length = g_Prefs.defVideoStillLength > 0 ? g_Prefs.defVideoStillLength : 1;
    // Inserted at the place its final length sorts to.
    NKRESULT hr = Event_Create(out, project, track, track ? track->nType : 0, start, nullptr, length);
    if (NK_FAILED(hr))
        return hr;
    CProjectLock lock(project, 1);
    tEVENT* e = *out;
    e->nLength = length;
    Event_SyncEnvelopeSpan(e);
    Track_MarkChanged(project, track);
    Model_OrChanges(project, PRJCHG_EVENT);
    return NK_S_OK;
}

// Releases everything inside the event but leaves the record and the track's list alone;
// Event_FreeRecord gives the record back afterwards. A null project is looked up through the
// event's track.
void Event_DeleteContents(tPROJECT* project, tTRACK* track, tEVENT* e, CMediaUseRelease* release)
{
    if (!e)
        return;
    if (!project)
        project = Event_GetProject(e);
    CProjectLock lock(project, 1);
    // During an undo job or while undo data is written only the event's own count is reset; in all
    // other cases the event is properly taken out of its groups.
    if (e->nGroupCount > 0) {
        if (g_AppFlags & (APPF_UNDOJOB | APPF_UNDOWRITING))
            e->nGroupCount = 0;
        else
            EventGroup_RemoveEvent(project, e, 1);
    }
    // The display owner is told first, while the event's takes, envelopes and properties can still
    // be looked at.
    if (e->pDisplay && e->pDisplay->pfnRelease)
        e->pDisplay->pfnRelease(e, e->pDisplay);
    Event_FreeEnvelopes(e);
    Event_DeleteAllTakes(project, e, release);
    Event_ReleaseFades(e);
    NkList_Destroy(e->pTakes);
    e->pTakes = nullptr;
    FreeEventName(e);
    FreeProps(e);
}

void Event_FreeDetached(tEVENT* e)
{
    if (!e)
        return;
    // Nothing below may find the track or the project: both are gone.
    e->pTrack = nullptr;
    e->nGroupCount = 0;
    if (e->pDisplay && e->pDisplay->pfnRelease)
        e->pDisplay->pfnRelease(e, e->pDisplay);
    // The detached form is used here because Event_FreeEnvelopes goes through EnvelopeSet_Destroy,
    // which parks envelopes while the transport plays and so depends on a project.
    if (e->pEnvelopeSet) {
        EnvelopeSet_FreeDetached(e->pEnvelopeSet);
        HeapFree(GetProcessHeap(), 0, e->pEnvelopeSet);
        e->pEnvelopeSet = nullptr;
    }
    Event_ReleaseFades(e);
    // The takes first: one in the event's block is known by the properties still there.
    Event_FreeTakesDetached(e);
    FreeEventName(e);
    FreeProps(e);
    RecordPool_Free(e);
}

void* Event_TakeListRoom(const tEVENT* e, const tTAKE* firstRoom, uint32_t* bytes)
{
    *bytes = static_cast<uint32_t>(kTakeListRoom);
    // The room in question lies directly before the first of the further takes. The event's first
    // take has no such room in front of it, so it is turned away along with takes outside the
    // block. The size is reported even when null is returned.
    if (!Event_HoldsTakeInBlock(e, firstRoom) || firstRoom == TakeRoom(e))
        return nullptr;
    char* room = const_cast<char*>(reinterpret_cast<const char*>(firstRoom)) - kTakeListRoom;
    // Only a room nothing was made in yet (not a further take's room taken for it).
    for (size_t i = 0; i < kTakeListRoom; ++i)
        if (room[i])
            return nullptr;
    return room;
}

tTAKE* Event_TakeRoom(tEVENT* e)
{
    if (!e || !HasOwnBlock(e))
        return nullptr;
    tTAKE* room = TakeRoom(e);
    // A kind of zero marks the room as still empty, as it was when the block was handed out
    // zero-filled. Once the first take is made there its kind is set, and further takes must be
    // placed elsewhere.
    return room->nKind == 0 ? room : nullptr;
}

namespace {

// Whether bytes at p lie behind the event's own name room, in its block (the rooms Event_CreateLoaded
// makes there).
bool BehindNameInBlock(const tEVENT* e, const void* p, size_t bytes)
{
    if (!e || !p || !HasOwnBlock(e))
        return false;
    const char* at = static_cast<const char*>(p);
    const char* block = reinterpret_cast<const char*>(e);
    // The end of the block is asked of the pool because blocks differ in size with the name and
    // the rooms behind it. All the bytes in question must fit before that end.
    return at > block + NameRoomOffset(e->nType) && at + bytes <= block + RecordPool_RecordBytes(e);
}

} // namespace

bool Event_HoldsTakeNameInBlock(const tEVENT* e, const wchar_t* name)
{
    return BehindNameInBlock(e, name, sizeof(wchar_t));
}

bool Event_HoldsTakeInBlock(const tEVENT* e, const tTAKE* take)
{
    return e && take && HasOwnBlock(e) && (take == TakeRoom(e) || BehindNameInBlock(e, take, sizeof(tTAKE)));
}

void Event_FreeRecord(tEVENT* e)
{
    // Gives back only the block, so the contents must have been released first; whatever still
    // hangs on the record would be lost with it.
    RecordPool_Free(e);
}

// Makes a full copy in a track of the same project. The copy is built at the source's start and
// moved to its own start only when complete. If a take cannot be added, the unfinished copy is
// deleted and the output stays null.
NKRESULT Event_Duplicate(tEVENT* src, tEVENT** out, tTRACK* track, int64_t start)
{
    if (out)
        *out = nullptr;
    if (!src || !out || !track)
        return NK_E_INVALIDARG;
    tPROJECT* project = track->pProject;
    // The copy's takes are uses of the source's pool.
    if (Event_GetProject(src) != project)
        return NK_E_INVALIDARG;
    if (src->nType != track->nType)
        return NK_E_FAIL;
    CProjectLock lock(project, 1);
    tEVENT* e = nullptr;
    NKRESULT hr = Event_Create(&e, project, track, src->nType, src->nStart, src->pszName, src->nLength);
    if (NK_FAILED(hr))
        return hr;
    e->dwFlags = src->dwFlags;
    e->nLength = src->nLength;
    // The flags and length were written directly into an event already in the list, so what the
    // track's index derived from them is no longer valid.
    Track_InvalidateEventIndex(track);
    e->dRate = src->dRate;
    e->nSnapOffset = src->nSnapOffset;
    e->nLayer = src->nLayer;
    e->nColorIndex = src->nColorIndex;
    Event_PutFades(e, src->pFades);
    // Event_EditEnvelopes would create a set on the heap, so it is called only when the source has
    // envelopes to copy.
    if (EnvelopeSet_GetCount(Event_Envelopes(src)) > 0)
        if (tENVELOPESET* set = Event_EditEnvelopes(e))
            EnvelopeSet_CopyFrom(set, Event_Envelopes(src), e, 0, -1);
    Event_SyncEnvelopeSpan(e);
    EventProps_CopySettings(e, src);
    VideoFx_CopyEventChains(e, src);
    Event_CopyMotion(e, src);
    int32_t active = Event_GetActiveTakeIndex(src);
    for (int32_t i = 0; i < Event_GetTakeCount(src) && NK_SUCCEEDED(hr); ++i) {
        tTAKE* take = Event_GetTake(src, i);
        if (take)
            hr = Event_AddTake(project, e, take->pMedia, take, take->nStream, 1, i == active);
    }
    if (NK_FAILED(hr)) {
        // A copy without all its takes goes again.
        Track_DeleteEvent(project, e, 1);
        return hr;
    }
    int32_t index = -1;
    // Moving comes last because the event changes its place in the list, with all its contents
    // already there. The change count is reset after that, as a copy starts at 1 like any new
    // event, and it belongs to none of the source's groups.
    Event_SetStart(project, e, start, &index, 0);
    e->nChangeCount = 1;
    e->nGroupCount = 0;
    *out = e;
    return hr;
}

NKRESULT Event_SetName(tPROJECT* project, tTRACK* track, tEVENT* e, const wchar_t* name)
{
    if (!e)
        return NK_E_INVALIDARG;
    if (!project)
        project = Event_GetProject(e);
    wchar_t* copy = nullptr;
    // Both an error and an unchanged name end here with the old name still in place; the old one
    // is released only once the new copy exists.
    NKRESULT hr = Model_NameChange(e->pszName, name, EVENT_NAME_MAX, nullptr, &copy);
    if (hr != NK_S_OK)
        return hr;
    CProjectLock lock(project, 1);
    // The old name may lie in the event's block. In that case its room stays unused until the
    // event goes, because the new name is a heap block of its own.
    FreeEventName(e);
    e->pszName = copy;
    Model_OrChanges(project, PRJCHG_EVENT | Event_RulerChangeBit(e));
    return NK_S_OK;
}

NKRESULT Event_SetFlags(tEVENT* e, uint32_t value, uint32_t mask)
{
    if (!e)
        return NK_E_INVALIDARG;
    // Only bits in the mask can change. Old flags 0110 with value 0001 and mask 0011 become 0101,
    // and the changed bits are 0011. A call that would change nothing returns NK_S_FALSE and marks
    // nothing.
    uint32_t old = e->dwFlags;
    if ((value & mask) == (old & mask))
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    CProjectLock lock(project, 1);
    e->dwFlags = (value & mask) | (old & ~mask);
    uint32_t changed = old ^ e->dwFlags;
    Model_OrChanges(project, PRJCHG_EVENTSWITCHES);
    // Only switching the loop on needs this: the take offsets are then brought into the range of
    // their media.
    if ((changed & EVF_LOOP) && (e->dwFlags & EVF_LOOP)) {
        for (int32_t i = 0; i < Event_GetTakeCount(e); ++i)
            if (tTAKE* take = Event_GetTake(e, i))
                Take_WrapIntoMedia(take, e);
    }
    // Selecting or locking an event does not mark the track as changed; only content, mute and
    // loop do.
    if (changed & (EVF_CONTENT | EVF_MUTE | EVF_LOOP))
        Track_MarkChanged(project, e->pTrack);
    Model_OrChanges(project, Event_RulerChangeBit(e));
    if (changed & EVF_SELECTED)
        ModelHook_ScriptFlagChange(10);
    if (changed & EVF_MUTE)
        ModelHook_ScriptFlagChange(11);
    if (changed & EVF_LOOP)
        ModelHook_ScriptFlagChange(12);
    if (changed & EVF_LOCK)
        ModelHook_ScriptFlagChange(13);
    return NK_S_OK;
}

NKRESULT Event_SetFlagBits(tEVENT* e, uint32_t bits, int on)
{
    PROJECT_EXPECT_LOCK(Event_GetProject(e), 0);
    NKRESULT hr = Event_SetFlags(e, on ? bits : 0, bits);
    // Changing a lock switch does not count as an edit of the event, nor does a call in which a
    // lock bit is combined with other bits.
    if (hr == NK_S_OK && !(bits & (EVF_LOCK | EVF_POSITIONLOCK)))
        Event_BumpChangeCount(e);
    return hr;
}

NKRESULT Event_SetPlaybackRate(tEVENT* e, double rate, int keepMediaPosition)
{
    if (!e || !std::isfinite(rate))
        return NK_E_INVALIDARG;
    // Clamped before the comparison, so asking for a rate beyond the limit while already at the
    // limit is reported as no change.
    rate = std::clamp(rate, EVENT_RATE_MIN, EVENT_RATE_MAX);
    if (rate == e->dRate)
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    CProjectLock lock(project, 1);
    // Keys keep their place in the media: old rate over new.
    if (e->dRate > 0.0)
        Event_ScaleMotionTimes(e, e->dRate / rate);
    // Scaled by old rate over new, like the motion keys: going from rate 1 to 2 turns an offset of
    // 8,000,000 into 4,000,000. Both need the old rate, so the new one is stored only afterwards.
    if (keepMediaPosition && e->pActiveTake && e->dRate > 0.0)
        e->pActiveTake->nOffset = static_cast<int64_t>(std::llround(static_cast<double>(e->pActiveTake->nOffset) *
                                                                    e->dRate / rate));
    e->dRate = rate;
    Event_BumpChangeCount(e);
    Track_MarkChanged(project, e->pTrack);
    Model_OrChanges(project, PRJCHG_EVENT);
    return NK_S_OK;
}

NKRESULT Event_GetPitchRange(const tEVENT* e, double* minimum, double* maximum)
{
    PROJECT_EXPECT_LOCK(Event_GetProject(e), 0);
    if (!e || e->dRate <= 0.0)
        return NK_E_INVALIDARG;
    // The range shifts with the rate and is capped at 24 semitones either way. At rate 1 it is -24
    // to 24; at rate 2 the lower end is 12 * log2(0.5) = -12; at rate 0.5 the upper end is 12 *
    // log2(2) = 12. A rate of zero or less has no logarithm and is refused above.
    double r = e->dRate;
    if (maximum)
        *maximum = std::min(24.0, 12.0 * std::log2(4.0 * r));
    if (minimum)
        *minimum = std::max(-24.0, 12.0 * std::log2(r / 4.0));
    return NK_S_OK;
}

NKRESULT Event_SetPitch(tEVENT* e, double semitones)
{
    if (!e || e->nType != TRACKTYPE_AUDIO || !std::isfinite(semitones) ||
        (e->props.pAudio->dwAudioFlags & EVAUDIO_LOCKPITCH))
        return NK_E_INVALIDARG;
    // Both limits start at zero because Event_GetPitchRange leaves them untouched when it refuses
    // the rate; the pitch is then clamped to zero.
    double lo = 0.0, hi = 0.0;
    Event_GetPitchRange(e, &lo, &hi);
    semitones = std::clamp(semitones, lo, hi);
    if (semitones == e->props.pAudio->dPitch)
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    CProjectLock lock(project, 1);
    // The change is made in a copy and handed over whole, because the current record may be shared
    // with other events. The other audio setters work the same way.
    tAUDIOEVENTPROPS a = *e->props.pAudio;
    a.dPitch = semitones;
    Event_PutAudioProps(e, &a);
    Event_BumpChangeCount(e);
    Track_MarkChanged(project, e->pTrack);
    Model_OrChanges(project, PRJCHG_EVENTSWITCHES | PRJCHG_EVENT);
    return NK_S_OK;
}

NKRESULT Event_SetStretchMethod(tEVENT* e, int32_t method, int32_t lock)
{
    if (!e || e->nType != TRACKTYPE_AUDIO || method < 0 || method > 3 || (lock != 0 && lock != 1))
        return NK_E_INVALIDARG;
    const uint32_t flags = e->props.pAudio->dwAudioFlags;
    // The method takes two bits starting at bit 2, so method 3 becomes 0xC. The old method and the
    // pitch lock are cleared first, otherwise their bits would mix with the new ones.
    uint32_t wanted = (flags & ~(EVAUDIO_STRETCH | EVAUDIO_LOCKPITCH)) | (static_cast<uint32_t>(method) << 2) |
                      (lock ? uint32_t(EVAUDIO_LOCKPITCH) : 0u);
    if (wanted == flags)
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    CProjectLock guard(project, 1);
    tAUDIOEVENTPROPS a = *e->props.pAudio;
    a.dwAudioFlags = wanted;
    Event_PutAudioProps(e, &a);
    Track_MarkChanged(project, e->pTrack);
    Model_OrChanges(project, PRJCHG_EVENTSWITCHES | PRJCHG_EVENT);
    return NK_S_OK;
}

NKRESULT Event_SetStretchAttributes(tEVENT* e, int32_t preset)
{
    constexpr int32_t kPresets = 19;
    if (!e || e->nType != TRACKTYPE_AUDIO || preset < 0 || preset >= kPresets)
        return NK_E_INVALIDARG;
    if (e->props.pAudio->nStretchPreset == preset)
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    CProjectLock lock(project, 1);
    tAUDIOEVENTPROPS a = *e->props.pAudio;
    a.nStretchPreset = preset;
    Event_PutAudioProps(e, &a);
    Track_MarkChanged(project, e->pTrack);
    Model_OrChanges(project, PRJCHG_EVENTSWITCHES | PRJCHG_EVENT);
    return NK_S_OK;
}

NKRESULT Event_SetNormalize(tEVENT* e, int on, float gain)
{
    if (!e || !std::isfinite(gain) || gain < 0.0f)
        return NK_E_INVALIDARG;
    bool now = (e->dwFlags & EVF_NORMALIZE) != 0;
    // The gain and the switch are stored apart, the gain in the fades and the switch in the flags,
    // so both are compared. The gain is kept even when normalising is switched off.
    if (e->pFades->fNormalizeGain == gain && now == (on != 0))
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    {
        CProjectLock lock(project, 1);
        tEVENTFADES f = *e->pFades;
        f.fNormalizeGain = gain;
        Event_PutFades(e, &f);
        e->dwFlags = on ? (e->dwFlags | EVF_NORMALIZE) : (e->dwFlags & ~EVF_NORMALIZE);
        Event_BumpChangeCount(e);
        Track_MarkChanged(project, e->pTrack);
        Model_OrChanges(project, PRJCHG_EVENTSWITCHES | PRJCHG_EVENT);
    }
    // Called after the inner block has released this function's hold on the project lock.
    ModelHook_ScriptFlagChange(16);
    return NK_S_OK;
}

NKRESULT Event_SetFades(tEVENT* e, const tEVENTFADES* fades)
{
    if (!e || !fades || !std::isfinite(fades->fGain) || !std::isfinite(fades->fNormalizeGain) || !HasCurves(*fades) ||
        !Event_IsValidTime(fades->nFadeIn) || !Event_IsValidTime(fades->nFadeOut) ||
        !Event_IsValidTime(fades->nSavedFadeIn) || !Event_IsValidTime(fades->nSavedFadeOut))
        return NK_E_INVALIDARG;
    // The caller's record is not altered: a copy is fitted to the event's length and then stored.
    tEVENTFADES copy = *fades;
    EventFades_Normalize(e->nLength, &copy);
    if (std::memcmp(&copy, e->pFades, sizeof(copy)) == 0)
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    {
        CProjectLock lock(project, 1);
        // Fades set through here lose the two low flag bits. The comparison above used the flags
        // as given, so fades that differ in nothing but those bits are still stored.
        copy.dwFlags &= ~0x3u;
        Event_PutFades(e, &copy);
        Event_BumpChangeCount(e);
        Track_MarkChanged(project, e->pTrack);
    }
    Model_OrChanges(project, PRJCHG_EVENT);
    return NK_S_OK;
}

NKRESULT Event_SetFadeCurves(tEVENT* e, const tEVENTFADES* fades)
{
    if (!e || !fades || !HasCurves(*fades))
        return NK_E_INVALIDARG;
    tEVENTFADES copy = *fades;
    EventFades_Normalize(e->nLength, &copy);
    // Starts from the fades the event has now and takes over just the four curves, so lengths and
    // gains in the caller's record have no effect.
    tEVENTFADES f = *e->pFades;
    if (copy.nFadeInCurve == f.nFadeInCurve && copy.nFadeOutCurve == f.nFadeOutCurve && copy.nCurve3 == f.nCurve3 &&
        copy.nCurve4 == f.nCurve4)
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    {
        CProjectLock lock(project, 1);
        f.nFadeInCurve = copy.nFadeInCurve;
        f.nFadeOutCurve = copy.nFadeOutCurve;
        f.nCurve3 = copy.nCurve3;
        f.nCurve4 = copy.nCurve4;
        Event_PutFades(e, &f);
        Event_BumpChangeCount(e);
        Track_MarkChanged(project, e->pTrack);
    }
    Model_OrChanges(project, PRJCHG_EVENT | PRJCHG_FADECURVES);
    return NK_S_OK;
}

NKRESULT Event_SetVideoFlag(tPROJECT*, tEVENT* e, int32_t code, int on)
{
    static const uint32_t kBits[] = {0x1, 0x2, 0x4, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200};
    if (!e)
        return NK_E_INVALIDARG;
    if (e->nType != TRACKTYPE_VIDEO)
        return NK_S_FALSE;
    if (code < 0 || code > 8)
        return NK_E_NOTIMPL;
    // The code is an index into the table, not a bit number, and the table leaves out 0x8: code 2
    // is 0x4 and code 3 is 0x10.
    uint32_t bit = kBits[code];
    uint32_t& sw = e->props.pVideo->dwSwitches;
    if (((sw & bit) != 0) == (on != 0))
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    CProjectLock lock(project, 1);
    if (on) {
        // Switching one resample mode on clears the other, but switching one off does not bring
        // the other back, so both may be off.
        sw |= bit;
        // Force resample and smart resample exclude each other.
        if (bit == EVVIDEO_FORCERESAMPLE)
            sw &= ~EVVIDEO_SMARTRESAMPLE;
        else if (bit == EVVIDEO_SMARTRESAMPLE)
            sw &= ~EVVIDEO_FORCERESAMPLE;
    } else {
        sw &= ~bit;
    }
    Event_BumpChangeCount(e);
    Track_MarkChanged(project, e->pTrack);
    Model_OrChanges(project, PRJCHG_EVENTSWITCHES | PRJCHG_EVENT);
    return NK_S_OK;
}

NKRESULT Event_SetVideoColor(tPROJECT* project, tEVENT* e, int32_t kind, const float color[4])
{
    if (!e || !color || !Model_IsFiniteColor(color))
        return NK_E_INVALIDARG;
    if (e->nType != TRACKTYPE_VIDEO)
        return NK_E_FAIL;
    tVIDEOEVENTPROPS* v = e->props.pVideo;
    // The kinds 2, 3 and 4 select a colour of the event itself; any other kind is answered with
    // NK_E_NOTIMPL and changes nothing.
    tMODELCOLOR* target = kind == 2 ? &v->color : kind == 3 ? &v->fadeTop : kind == 4 ? &v->fadeBottom : nullptr;
    if (!target)
        return NK_E_NOTIMPL;
    if (Model_SameColor(*target, color))
        return NK_S_FALSE;
    if (!project)
        project = Event_GetProject(e);
    CProjectLock lock(project, 1);
    Event_BumpChangeCount(e);
    ModelHook_PrerenderInvalidateTrack(project, e->pTrack, 1);
    *target = {color[0], color[1], color[2], color[3]};
    return NK_S_OK;
}

namespace {

// Loudest sample the peak level allows, over the 16-bit range.
constexpr double kNormalizePeakLevel = 0.98;

// The gain for one range of the stream; 0 when the peaks cannot tell or the range is silent.
float RangeGain(EVENTPEAKFN peaks, void* context, const tMEDIASTREAM* stream, int64_t first, int64_t count)
{
    double peak = 0.0;
    // The negated comparison also catches a peak that is not a number, which would otherwise pass
    // into the division.
    if (count <= 0 || !peaks(context, stream, first, count, &peak) || !(peak > 0.0))
        return 0.0f;
    // The target level is 0.98 * 32767 = 32111.66, truncated to 32111. A peak of 32111 therefore
    // gives a gain of 1, and a quieter range gives more.
    return static_cast<float>(std::trunc(kNormalizePeakLevel * 32767.0) / peak);
}

// The stream's peaks when built, else its samples, in 16-bit units.
bool StreamPeaks(void*, const tMEDIASTREAM* stream, int64_t first, int64_t count, double* peak)
{
    double level = 0.0;
    if (NK_FAILED(Stream_MeasurePeak(const_cast<tMEDIASTREAM*>(stream), first, count, &level)))
        return false;
    *peak = level * 32768.0;
    return true;
}

} // namespace

float Event_ComputeNormalizeGainWith(tEVENT* e, EVENTPEAKFN peaks, void* context)
{
    PROJECT_EXPECT_LOCK(Event_GetProject(e), 0);
    if (!e || !peaks || e->nType != TRACKTYPE_AUDIO || !e->pActiveTake || !e->pActiveTake->pMedia)
        return 0.0f;
    const tMEDIASTREAM* stream = Take_GetStream(e->pActiveTake, e);
    if (!stream || !stream->audio.pFormat || stream->audio.pFormat->nSamplesPerSec == 0 || stream->tLength <= 0)
        return 0.0f;
    uint32_t rate = stream->audio.pFormat->nSamplesPerSec;
    double r = e->dRate;
    // The stream's own sample count is preferred; without one it is worked out from the stream's
    // length.
    int64_t total = stream->audio.nSampleCount > 0 ? stream->audio.nSampleCount
                                                   : Media_TimeToSamples(stream->tLength, rate);
    if (total <= 0)
        return 0.0f;
    // Divided by the units per second rather than multiplied by its inverse, which is not exact and
    // would truncate a whole sample count to the one before.
    double offsetSamples = std::trunc(static_cast<double>(e->pActiveTake->nOffset) * rate / 1e7);
    // Times count ten million units per second. An offset of 20,000,000 at 48000 Hz is 96000
    // samples, and at a playback rate of 2 the range starts at sample 192000. The event's length
    // is scaled by the rate in the same way.
    auto first = static_cast<int64_t>(std::trunc(r * offsetSamples));
    auto count = static_cast<int64_t>(std::trunc(r * static_cast<double>(Media_TimeToSamples(e->nLength, rate))));
    // A start before or beyond the stream is wrapped into it, since a looping take goes on from
    // there.
    if (first < 0 || first >= total)
        first = Model_Mod(first, total);
    if (first + count <= total)
        return RangeGain(peaks, context, stream, first, count);
    // An event that plays the whole stream (it loops once or more past its start) is measured over
    // all of it: split at the end, a second lap would be skipped and an end on the stream's end
    // would leave an empty tail that measures as silence.
    if (count >= total)
        return RangeGain(peaks, context, stream, 0, total);
    // Looped once: to the stream's end, then on from its start.
    float head = RangeGain(peaks, context, stream, first, total - first);
    // With 1000 samples in the stream, a start at 800 and a count of 500, the head is 200 samples
    // from 800 and the tail is 800 + 500 - 1000 = 300 samples from 0.
    float tail = RangeGain(peaks, context, stream, 0, first + count - total);
    return std::min(head, tail);
}

float Event_ComputeNormalizeGain(tEVENT* e)
{
    return Event_ComputeNormalizeGainWith(e, StreamPeaks, nullptr);
}

// The mean is the area under the velocity curve from 0 to t, divided by t. Each stretch between
// two points is added in closed form according to its curve, and pointIndex receives the last
// point reached. Without points, or at a time of zero or less, the mean is 1.
double EventVelocity_Mean(const tVELOCITYPOINT* points, int32_t count, int64_t eventLength, int64_t t,
                          int32_t* pointIndex)
{
    if (pointIndex)
        *pointIndex = 0;
    if (!points || count <= 0 || t <= 0)
        return 1.0;
    int64_t sum = 0;
    // Before the first point its value holds.
    if (points[0].nTime > 0) {
        int64_t l = std::min(points[0].nTime, t);
        sum += static_cast<int64_t>(points[0].dValue * static_cast<double>(l));
        if (t <= points[0].nTime)
            return static_cast<double>(sum) / static_cast<double>(t);
    }
    for (int32_t i = 0; i < count; ++i) {
        if (pointIndex)
            *pointIndex = i;
        const tVELOCITYPOINT& p = points[i];
        bool last = i + 1 == count;
        // The last point has no successor: its value holds up to the end of the event, or up to t
        // if that is later, so the whole of the asked time is covered.
        int64_t segEnd = last ? std::max(eventLength, t) : points[i + 1].nTime;
        double vi = p.dValue;
        double vn = last ? vi : points[i + 1].dValue;
        // m is the full length of the stretch and l the part of it before t. Two points at the
        // same time make m zero, which is why the curves check it before dividing.
        double m = static_cast<double>(segEnd - p.nTime);
        bool contains = t < segEnd;
        double l = contains ? static_cast<double>(t - p.nTime) : m;
        if (l < 0.0)
            l = 0.0;
        double delta = vn - vi;
        double add = 0.0;
        switch (last ? CURVE_LINEAR : p.nCurve) {
        case CURVE_FAST:
            if (m != 0.0) {
                double c = m - l;
                // The curve rises steeply and levels off at vn. From 0 to 3 over a length of 10
                // the full area is 30 - 10 = 20, a mean of 2.
                add = vn * l - (m * m * m - c * c * c) * delta / (m * m) / 3.0;
            }
            break;
        case CURVE_SLOW:
            if (m != 0.0)
                add = l * l * l * delta / (m * m) / 3.0 + vi * l;
            break;
        case CURVE_SMOOTH:
            if (m != 0.0) {
                double o = l / m;
                // The area under 3o² - 2o³, which is flat at both ends; over the full stretch the
                // mean lies midway between the two values.
                add = m * ((o * o * o - o * o * o * o / 2.0) * delta + o * vi);
            }
            break;
        case CURVE_SHARP:
            if (m != 0.0) {
                double o = l / m;
                // The area under 4o³ - 6o² + 3o, which is steep at both ends and flat in the
                // middle; the full stretch again averages to the midpoint.
                add = m * ((o * o * o * o - 2.0 * o * o * o + 1.5 * o * o) * delta + o * vi);
            }
            break;
        default: {
            double v = vn;
            // The velocity at t, needed for the trapezoid when t falls inside the stretch. From 1
            // to 3 over 10 with l = 5 it is 2, so the area is (1 + 2) * 5 / 2 = 7.5.
            if (contains)
                v = m != 0.0 ? vi + delta * l / m : vi;
            add = (vi + v) * l / 2.0;
            break;
        }
        }
        sum += static_cast<int64_t>(add);
        if (contains)
            break;
    }
    return static_cast<double>(sum) / static_cast<double>(t);
}

double Event_GetMeanVelocity(tEVENT* e, int64_t time, double* velocity, int32_t* pointIndex)
{
    PROJECT_EXPECT_LOCK(Event_GetProject(e), 0);
    if (velocity)
        *velocity = 1.0;
    if (pointIndex)
        *pointIndex = 0;
    if (!e)
        return 0.0;
    // Without a velocity envelope the event plays at its rate throughout.
    const tENVELOPE* env = EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_VELOCITY);
    if (!env)
        return 1.0;
    int32_t n = Envelope_GetCount(env);
    // EventVelocity_Mean works on a plain array, so the envelope's points are copied into its
    // point type first. The velocity output is the value at the time itself, whereas the return
    // value is the mean up to that time.
    std::vector<tVELOCITYPOINT> points(n);
    for (int32_t i = 0; i < n; ++i) {
        const tNKENVELOPE_PT& p = Envelope_Points(env)[i];
        points[i] = {p.nTime, p.fValue, p.nCurve};
    }
    if (velocity)
        *velocity = Envelope_GetValueAt(env, time, -1);
    return EventVelocity_Mean(points.data(), n, e->nLength, time, pointIndex);
}

namespace {

// The pixel type a video stream's frames are read in: four floats, 24-bit, or 32-bit with the alpha
// its timing record gives (other depths are read in the display type).
int32_t StreamPixelType(const tMEDIASTREAM* stream)
{
    const BITMAPINFOHEADER& h = stream->video.pFormat->bmiHeader;
    // The compression code is tested before the bit count, so that float frames are recognised
    // whatever depth their header gives.
    if (h.biCompression == NKPIXEL_FLOAT_FOURCC)
        return NKPIXEL_FLOAT128;
    if (h.biBitCount == 24)
        return NKPIXEL_BGR24;
    if (h.biBitCount == 32) {
        int32_t alpha = stream->video.desc.nAlphaType;
        return alpha == 1 ? NKPIXEL_BGRA32S : (alpha == 2 || alpha == 3) ? NKPIXEL_BGRA32P : NKPIXEL_BGRX32;
    }
    return NKPIXEL_BGRX32;
}

} // namespace

double Event_GetVideoFormat(tPROJECT* project, const tEVENT* e, int32_t* pixelType, tVIDEOFORMATDESC* format,
                            SIZE* size)
{
    PROJECT_EXPECT_LOCK(project, 0);
    constexpr double kDefaultRate = 15.0;
    if (!e || e->nType != TRACKTYPE_VIDEO)
        return 0.0;
    if (!project)
        project = Event_GetProject(e);
    // An event without an active take has no format of its own and reports that of the project's
    // preview context, or of context 0 when none is chosen.
    if (!e->pActiveTake) {
        int32_t index = project && project->nPreviewCtxIndex >= 0 ? project->nPreviewCtxIndex : 0;
        return VideoCtx_GetFormat(project, index, pixelType, format, size);
    }
    const tMEDIASTREAM* stream = Take_GetStream(e->pActiveTake, e);
    // A format area that was never filled in has no header size.
    if (stream && stream->video.pFormat && stream->video.pFormat->bmiHeader.biSize != 0) {
        const BITMAPINFOHEADER& h = stream->video.pFormat->bmiHeader;
        if (pixelType)
            *pixelType = StreamPixelType(stream);
        if (format)
            *format = stream->video.desc;
        // A bitmap header with a negative height describes rows stored from the top down. The size
        // is always given as positive, so -1080 is reported as 1080.
        if (size)
            *size = SIZE{h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight};
        return stream->video.desc.dFrameRate;
    }
    if (pixelType)
        *pixelType = NKPIXEL_BGRX32;
    if (format)
        VideoFormatDesc_Init(format, kDefaultRate, -1, 1.0);
    if (size)
        *size = SIZE{320, 240};
    return kDefaultRate;
}

tEVENT* Event_FindPredecessor(tEVENT* e)
{
    PROJECT_EXPECT_LOCK(Event_GetProject(e), 0);
    if (!e || !e->pTrack)
        return nullptr;
    int32_t index = Track_IndexOfEvent(Event_GetProject(e), e);
    int64_t end = e->nStart + e->nLength;
    tEVENT* best = nullptr;
    for (int32_t i = 0; i < index; ++i) {
        tEVENT* o = Track_Events(e->pTrack)[i];
        int64_t oEnd = o->nStart + o->nLength;
        // Only events that end before this one count, and of those the one that ends last. If this
        // event ends at 100 and earlier ones end at 80, 95 and 120, the one ending at 95 is
        // chosen. Of two that end together the first in the list stays.
        if (oEnd < end && (!best || oEnd > best->nStart + best->nLength))
            best = o;
    }
    return best;
}

tEVENT* Event_FindSuccessor(tEVENT* e)
{
    PROJECT_EXPECT_LOCK(Event_GetProject(e), 0);
    if (!e || !e->pTrack)
        return nullptr;
    int32_t index = Track_IndexOfEvent(Event_GetProject(e), e);
    // Takes the first later event whose predecessor is this one, so the two queries always agree.
    // An index of -1 would start the loop at 0, and the lower bound ends it at once. Each step
    // searches the events before it again, so the cost grows quickly on long tracks.
    for (int32_t i = index + 1; i >= 1 && i < Track_GetEventCount(e->pTrack); ++i) {
        tEVENT* o = Track_Events(e->pTrack)[i];
        if (Event_FindPredecessor(o) == e)
            return o;
    }
    return nullptr;
}

NKRESULT Project_CollectEvents(tPROJECT* project, tNKLIST* out, uint32_t mask, uint32_t value, int skipVideo)
{
    PROJECT_EXPECT_LOCK(project, 0);
    if (!out)
        return NK_E_INVALIDARG;
    // Emptied before the project is checked, so a refused call does not leave old results behind.
    // The list receives pointers to the events and not copies.
    NkList_DeleteList(out, 0, -1, 0);
    if (!project)
        return NK_E_INVALIDARG;
    auto** tracks = static_cast<tTRACK**>(project->pTracks->pItems);
    for (int32_t t = 0; t < project->pTracks->nCount; ++t) {
        tTRACK* track = tracks[t];
        if ((track->dwFlags & TRKF_REMOVED) || (skipVideo && track->nType == TRACKTYPE_VIDEO))
            continue;
        tEVENT** events = Track_Events(track);
        const int32_t count = Track_GetEventCount(track);
        for (int32_t i = 0; i < count; ++i) {
            Track_PrefetchAhead(events, i, count, offsetof(tEVENT, dwFlags));
            tEVENT* e = events[i];
            // Bits outside the mask are ignored: a mask of selected and mute with the value
            // selected finds the selected events that are not muted. A mask of zero finds every
            // event.
            if ((e->dwFlags & mask) == (value & mask)) {
                NKRESULT hr = NkList_InsertList(out, -1, &e, 1);
                if (NK_FAILED(hr))
                    return hr;
            }
        }
    }
    return NK_S_OK;
}

tEVENT* Project_FindEventByName(tPROJECT* project, const wchar_t* text)
{
    PROJECT_EXPECT_LOCK(project, 0);
    if (!project || !text || !project->pTracks)
        return nullptr;
    auto** tracks = static_cast<tTRACK**>(project->pTracks->pItems);
    // The form $2$3 stands for the third event of the second track, both counted from 1. A text
    // that starts with the sign is never looked up as a name, even when the position does not
    // exist.
    if (text[0] == L'$') {
        wchar_t position[41];
        std::wcsncpy(position, text + 1, 40);
        position[40] = 0;
        wchar_t* end = nullptr;
        long trackNo = std::wcstol(position, &end, 10);
        if (!end || *end != L'$')
            return nullptr;
        long eventNo = std::wcstol(end + 1, nullptr, 10);
        if (trackNo < 1 || trackNo > project->pTracks->nCount)
            return nullptr;
        tTRACK* track = tracks[trackNo - 1];
        if (eventNo < 1 || eventNo > Track_GetEventCount(track))
            return nullptr;
        return Track_Events(track)[eventNo - 1];
    }
    for (int32_t t = 0; t < project->pTracks->nCount; ++t)
        for (int32_t i = 0; i < Track_GetEventCount(tracks[t]); ++i) {
            tEVENT* e = Track_Events(tracks[t])[i];
            // Names are compared without regard to case, and the first match in track order wins.
            if (e->pszName && _wcsicmp(e->pszName, text) == 0)
                return e;
        }
    return nullptr;
}

NKRESULT EventList_SortByTrackAndStart(tNKLIST* list, int descending)
{
    if (!list)
        return NK_E_INVALIDARG;
    auto compare = [](void* context, const void* a, const void* b) -> int {
        const tEVENT* x = *static_cast<tEVENT* const*>(a);
        const tEVENT* y = *static_cast<tEVENT* const*>(b);
        int32_t tx = x->pTrack ? x->pTrack->nListIndex : -1;
        int32_t ty = y->pTrack ? y->pTrack->nListIndex : -1;
        // Compared rather than subtracted, because a difference of 64-bit starts does not fit into
        // the int result. Events without a track sort as index -1, ahead of all tracks.
        int c = tx != ty ? (tx < ty ? -1 : 1) : x->nStart != y->nStart ? (x->nStart < y->nStart ? -1 : 1) : 0;
        return context ? -c : c;
    };
    // The context serves only as a flag: the comparison reverses its result when it is not null,
    // and the list pointer is simply a value that is not null.
    return NkList_Sort(list, compare, descending ? list : nullptr);
}

// Converts audio events of older stretch formats to the current one and stamps them with it, so a
// second run skips them. Formats without a case of their own are only stamped.
void Project_UpgradeEventStretch(tPROJECT* project)
{
    if (!project || !project->pTracks)
        return;
    CProjectLock lock(project, 1);
    auto** tracks = static_cast<tTRACK**>(project->pTracks->pItems);
    for (int32_t t = 0; t < project->pTracks->nCount; ++t) {
        if (tracks[t]->nType != TRACKTYPE_AUDIO)
            continue;
        tEVENT** events = Track_Events(tracks[t]);
        const int32_t count = Track_GetEventCount(tracks[t]);
        for (int32_t i = 0; i < count; ++i) {
            Track_PrefetchAhead(events, i, count, offsetof(tEVENT, dwFlags));
            tEVENT* e = events[i];
            const uint32_t format = (e->dwFlags & EVF_STRETCHFORMAT) >> 28;
            // A record of the current format stays as it is, unwritten.
            if (format == EVENT_STRETCHFORMAT_CURRENT)
                continue;
            tAUDIOEVENTPROPS a = *e->props.pAudio;
            switch (format) {
            case 0:
                a.dwAudioFlags &= ~(EVAUDIO_STRETCH | EVAUDIO_LOCKPITCH);
                a.dPitch = 0.0;
                break;
            case 1:
                // In this format pitch followed the rate. The rate is turned into semitones and
                // reset to 1: a rate of 2 becomes a pitch of 12. The pitch must be worked out
                // before the rate is overwritten.
                a.dPitch = e->dRate > 0.0 ? 12.0 * std::log2(e->dRate) : 0.0;
                e->dRate = 1.0;
                a.dwAudioFlags &= ~(EVAUDIO_STRETCH | EVAUDIO_LOCKPITCH);
                break;
            case 2:
                a.dwAudioFlags = (a.dwAudioFlags & ~EVAUDIO_STRETCH) | EVAUDIO_LOCKPITCH;
                a.dPitch = 0.0;
                break;
            default:
                break;
            }
            Event_PutAudioProps(e, &a);
            e->dwFlags = (e->dwFlags & ~EVF_STRETCHFORMAT) | (EVENT_STRETCHFORMAT_CURRENT << 28);
        }
    }
}

tENVELOPESET* Event_Envelopes(const tEVENT* e)
{
    return e ? e->pEnvelopeSet : nullptr;
}

// Creates the envelope set on first use, so callers that only want to read use Event_Envelopes
// instead. The set takes its offset and span from the event. Null means no event or no memory.
tENVELOPESET* Event_EditEnvelopes(tEVENT* e)
{
    if (!e)
        return nullptr;
    if (!e->pEnvelopeSet) {
        // Its own heap block: most events never get one, and a failed allocation test must not
        // see it.
        auto* set = static_cast<tENVELOPESET*>(HeapAlloc(GetProcessHeap(), 0, sizeof(tENVELOPESET)));
        if (!set)
            return nullptr;
        EnvelopeSet_Init(set, e);
        set->nTimeOffset = e->nStart;
        set->nSpan = e->nLength;
        e->pEnvelopeSet = set;
        // The project's mark that no event has envelopes stops being true as soon as a set exists,
        // so it is withdrawn here.
        if (tPROJECT* p = Event_GetProject(e))
            p->dwFreshEvents.fetch_and(~PRJFRESH_NOEVENTENVELOPES);
    }
    return e->pEnvelopeSet;
}

// The set keeps its own copy of the event's start and length. Code that writes those fields
// directly has to call this afterwards, or the envelopes stay tied to the old place. Without a set
// there is nothing to do.
void Event_SyncEnvelopeSpan(tEVENT* e)
{
    if (tENVELOPESET* set = e ? e->pEnvelopeSet : nullptr) {
        set->nTimeOffset = e->nStart;
        set->nSpan = e->nLength;
    }
}

// Destroy releases what the set holds, and the set itself then goes back to the process heap from
// which Event_EditEnvelopes took it.
void Event_FreeEnvelopes(tEVENT* e)
{
    if (!e || !e->pEnvelopeSet)
        return;
    EnvelopeSet_Destroy(e->pEnvelopeSet);
    HeapFree(GetProcessHeap(), 0, e->pEnvelopeSet);
    e->pEnvelopeSet = nullptr;
}

// Drops a set that says no more than a newly made one would, returning the event to having none.
// The lane host is copied into the comparison so that it does not count as a difference; any other
// deviation, such as a different offset or span, keeps the set.
void Event_DropEmptyEnvelopes(tEVENT* e)
{
    tENVELOPESET* set = Event_Envelopes(e);
    if (!set || set->pEnvelopes)
        return;
    tENVELOPESET fresh;
    EnvelopeSet_Init(&fresh, e);
    fresh.nTimeOffset = e->nStart;
    fresh.nSpan = e->nLength;
    fresh.pLaneHost = set->pLaneHost;
    if (std::memcmp(&fresh, set, sizeof(fresh)) == 0)
        Event_FreeEnvelopes(e);
}
