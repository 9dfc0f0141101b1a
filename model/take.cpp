// Takes: an event's sources. Every take holds one use of its media in a pool.
#include "model/take.h"

#include <cwchar>

#include "include/event.h"
#include "include/project.h"
#include "media/media.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project_media.h"
#include "model/pancrop.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/track_hold.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "resources/model_res.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kTakeListFlags = NKLIST_NOSHRINK;

tTAKE** Takes(const tEVENT* e)
{
    // Needs an existing list: callers check pTakes first.
    return static_cast<tTAKE**>(e->pTakes->pItems);
}

void ReleaseDisplay(tEVENT* e)
{
    if (e->pDisplay && e->pDisplay->pfnRelease)
        e->pDisplay->pfnRelease(e, e->pDisplay);
}

int64_t TimelineLength(const tMEDIASTREAM* stream, double rate)
{
    if (!stream || rate <= 0.0)
        return -1;
    // Divides media time by the event's rate and rounds to the nearest unit: a stream of 1001 at
    // rate 2.0 gives 500.5 + 0.5, so 501. The -1 above means unknown and stays distinct from a
    // real length of 0.
    return static_cast<int64_t>(static_cast<double>(stream->tLength) / rate + 0.5);
}

// What a take's name means none (the string table's, the same for the whole run: a big project's
// read asks it of every named take).
const wchar_t* UnnamedTakeText()
{
    // C++ runs this constructor once, on first use, and makes other threads wait until it is done.
    static const struct tUNNAMED {
        wchar_t text[64];
        tUNNAMED() { Model_LoadString(IDS_MODEL_UNNAMEDTAKE, text, 64); }
    } unnamed;
    return unnamed.text;
}

void FreeTakeName(tTAKE* take)
{
    // A loaded take's name in its event's block goes with the block.
    if (take->pszName && !Event_HoldsTakeNameInBlock(take->pEvent, take->pszName))
        Mem_Free(take->pszName);
    take->pszName = nullptr;
}

// Sets the event's length from its first take (at least 1), with quick fades on both edges.
void TakeLengthToEvent(tEVENT* e, const tTAKE* take)
{
    int64_t length = std::max<int64_t>(take->nLength, 1);
    Event_SetExtent(e, nullptr, &length, 0, nullptr);
    Event_ApplyQuickFades(e, 3);
}

// True when the take is one of the event's takes.
bool HoldsTake(const tEVENT* e, const tTAKE* take)
{
    // Relies on bInEvent instead of searching the list, so whoever puts a take in or removes it
    // must keep that flag and pEvent right.
    return take == e->pActiveTake || (take->pEvent == e && take->bInEvent);
}

// The take's place in the event's list, -1 when not there. Takes mostly go from the end.
int32_t TakeListIndex(const tEVENT* e, const tTAKE* take)
{
    if (!e->pTakes || e->pTakes->nCount == 0)
        return -1;
    int32_t last = e->pTakes->nCount - 1;
    if (Takes(e)[last] == take)
        return last;
    return NkList_FindSpecificItemRange(e->pTakes, 0, -1, take);
}

} // namespace

// Picks the pool that counts the uses of this event's takes. The trimmer is asked first, so its
// track goes to the application's pool even if the track also has a project. Without a track there
// is no answer, so uses must be given back while the event is still on its track.
tMEDIAPOOL* Take_GetPool(const tEVENT* e)
{
    if (!e || !e->pTrack)
        return nullptr;
    if (ModelHook_TrimmerHoldsMedia(e->pTrack))
        return MediaPool_GetAppPool();
    return e->pTrack->pProject ? &e->pTrack->pProject->mediaPool : nullptr;
}

tMEDIASTREAM* Take_GetStream(const tTAKE* take, const tEVENT* e)
{
    if (!take || !take->pMedia || !e)
        return nullptr;
    // The stream number is looked up together with the event's type, so it has no meaning without
    // the event.
    return Media_FindNthStream(take->pMedia, e->nType, take->nStream);
}

int64_t Take_GetTimelineLength(const tTAKE* take, const tEVENT* e)
{
    return e ? TimelineLength(Take_GetStream(take, e), e->dRate) : -1;
}

// Brings an offset that lies outside the media back into it and lets the take run to the media's
// end. With a timeline length of 100, an offset of 250 becomes 50 and the length 50. An unknown
// length leaves the take as it was.
void Take_WrapIntoMedia(tTAKE* take, const tEVENT* e)
{
    int64_t length = Take_GetTimelineLength(take, e);
    if (length < 0)
        return;
    // A length of 0 would make the remainder below divide by zero.
    length = std::max<int64_t>(length, 1);
    take->nOffset = Model_Mod(take->nOffset, length);
    take->nLength = length - take->nOffset;
}

// Frees the take and its name and nothing else: the caller must first have taken it out of the
// event's list and pActiveTake and given back its media use. The event must still exist, since it
// is asked whether the name and the take lie in its block.
void Take_Free(tTAKE* take)
{
    if (!take)
        return;
    FreeTakeName(take);
    // A take in its event's block leaves the room free for the next.
    if (Event_HoldsTakeInBlock(take->pEvent, take))
        std::memset(take, 0, sizeof(*take));
    else
        Mem_Free(take);
}

NKRESULT Take_SetName(tTAKE* take, const wchar_t* name)
{
    if (!take)
        return NK_E_INVALIDARG;
    wchar_t* copy = nullptr;
    // The new text is made before the old name is freed, so a failure leaves the take named as it
    // was. Results other than NK_S_OK, successes included, go straight back without marking a
    // change.
    NKRESULT hr = Model_NameChange(take->pszName, name, EVENT_NAME_MAX, UnnamedTakeText(), &copy);
    if (hr != NK_S_OK)
        return hr;
    FreeTakeName(take);
    take->pszName = copy;
    if (take->pEvent)
        Model_OrChanges(Event_GetProject(take->pEvent), PRJCHG_EVENT);
    ModelHook_ScriptFlagChange(17);
    return NK_S_OK;
}

namespace {

// Take_Copy without the look at the media: media may be null when source is given.
NKRESULT CopyTake(tEVENT* e, tMEDIA* media, const tTAKE* source, int32_t stream, tTAKE** out, tTAKE* room = nullptr)
{
    // The caller's room comes first, then a room from the event, then a record of its own.
    // Take_Free later tells these apart by asking the event, so the choice need not be remembered.
    tTAKE* take = room ? room : Event_TakeRoom(e);
    if (!take)
        take = Model_AllocRecord<tTAKE>();
    if (!take)
        return NK_E_OUTOFMEMORY;
    // Only the offset, length and dwWord come over here. Stream and media are the caller's
    // arguments, so a source may describe a part of a different media than its own.
    if (source) {
        take->nOffset = source->nOffset;
        take->nLength = source->nLength;
        take->dwWord = source->dwWord;
    }
    // A room counts as free while its nKind is 0, so this claims it; the clearing in Take_Free
    // gives it back.
    take->nKind = OBJKIND_TAKE;
    // The event has to be set before the name: Take_SetName asks it who owns the old text and
    // marks its project as changed.
    take->pEvent = e;
    take->pszName = nullptr;
    take->nStream = stream;
    take->pMedia = media;
    // Without a source the take plays the whole stream; a missing stream or a rate that is not
    // positive gives length 0 instead of -1.
    if (!source) {
        int64_t length = TimelineLength(Media_FindNthStream(media, e->nType, stream), e->dRate);
        take->nLength = length > 0 ? length : 0;
    }
    if (source && source->pszName && NK_FAILED(Take_SetName(take, source->pszName))) {
        Take_Free(take);
        return NK_E_OUTOFMEMORY;
    }
    *out = take;
    return NK_S_OK;
}

} // namespace

// Makes a take that belongs to no list yet and does not count its media use. The caller either
// inserts it or frees it, and does the counting, as AddTakeOfEntry does.
NKRESULT Take_Copy(tEVENT* e, tMEDIA* media, const tTAKE* source, int32_t stream, tTAKE** out)
{
    if (out)
        *out = nullptr;
    if (!e || !media || !out || stream < 0)
        return NK_E_INVALIDARG;
    // This refuses a media whose stream list is there but empty; a media with no list at all
    // passes the check.
    if (media->pStreams && media->pStreams->nCount == 0)
        return NK_E_OUTOFMEMORY;
    return CopyTake(e, media, source, stream, out);
}

// Drops a list that says no more than pActiveTake does: an empty one, or one whose single take is
// active. A single take that is not active keeps its list, which is then the only pointer to it.
// The takes themselves are not freed.
void Event_ReleaseTakeList(tPROJECT* project, tEVENT* e)
{
    if (!e || !e->pTakes)
        return;
    int32_t n = e->pTakes->nCount;
    if (n == 0 || (n == 1 && e->pActiveTake)) {
        CProjectLock lock(project ? project : Event_GetProject(e), 1);
        NkList_Destroy(e->pTakes);
        e->pTakes = nullptr;
    }
}

// Hands a finished take to the event. On failure the take still belongs to the caller and, if
// making it active was the step that failed, is already in the list; AddTakeOfEntry shows how to
// undo that. The media use is not counted here.
NKRESULT Event_InsertTake(tPROJECT* project, tEVENT* e, tTAKE* take, int atEnd, int makeActive)
{
    // A take enters one event once.
    if (!e || !take || (take->pEvent && take->pEvent != e) || HoldsTake(e, take))
        return NK_E_INVALIDARG;
    project = project ? project : Event_GetProject(e);
    CProjectLock lock(project, 1);
    take->pEvent = e;
    bool hasTakes = (e->pTakes && e->pTakes->nCount > 0) || e->pActiveTake;
    // A first take that becomes active needs no list and is held by pActiveTake alone. A second
    // take, or a first one that stays inactive, needs the list.
    if (hasTakes || !makeActive) {
        if (!e->pTakes) {
            NKRESULT hr = Model_CreateList(&e->pTakes, 4, 4, 4, kTakeListFlags);
            if (NK_FAILED(hr))
                return hr;
            // Once there is a list it must hold the active take too, since counts and indexes are
            // then read from it alone. If that fails the list goes again, so that pActiveTake
            // remains the valid record.
            if (e->pActiveTake && NK_FAILED(hr = NkList_InsertList(e->pTakes, -1, &e->pActiveTake, 1))) {
                NkList_Destroy(e->pTakes);
                e->pTakes = nullptr;
                return hr;
            }
        }
        // With A as the one active take, adding B gives A, B at the end or B, A at the start. The
        // index is kept because it also names the take to make active.
        int32_t index = atEnd ? e->pTakes->nCount : 0;
        NKRESULT hr = NkList_InsertList(e->pTakes, index, &take, 1);
        if (NK_FAILED(hr)) {
            // A list made just now for this take would hold only the active one, so it is dropped
            // again.
            Event_ReleaseTakeList(project, e);
            return hr;
        }
        take->bInEvent = TRUE;
        if (makeActive) {
            hr = Event_SetActiveTake(project, e, index);
            if (NK_FAILED(hr))
                return hr;
        }
    } else {
        e->pActiveTake = take;
        take->bInEvent = TRUE;
        Track_MarkChanged(project, e->pTrack);
        // An event created without a length gets one from its first active take; an existing
        // length is left alone.
        if (e->nLength <= 0)
            TakeLengthToEvent(e, take);
    }
    Model_OrChanges(project, PRJCHG_EVENT | Event_RulerChangeBit(e));
    return NK_S_OK;
}

namespace {

// Event_AddTake once the media's entry in the take's pool is known.
NKRESULT AddTakeOfEntry(tPROJECT* project, tEVENT* e, tMEDIAPOOL* pool, tMEDIAPOOLNODE* entry, const tTAKE* source,
                        int32_t stream, int atEnd, int makeActive)
{
    // The steps run as copy, insert, then count the use. The pool is touched last, so a failure on
    // the way has no use to give back.
    tMEDIA* media = entry->pMedia;
    project = project ? project : Event_GetProject(e);
    CProjectLock lock(project, 1);
    tTAKE* take = nullptr;
    NKRESULT hr = Take_Copy(e, media, source, stream, &take);
    if (NK_FAILED(hr))
        return hr;
    hr = Event_InsertTake(project, e, take, atEnd, makeActive);
    if (NK_FAILED(hr)) {
        // Out of every list again before it goes.
        int32_t i = TakeListIndex(e, take);
        // The index is -1 when the insert itself failed, and valid when the take was listed but
        // could not be made active.
        if (i >= 0)
            NkList_DeleteList(e->pTakes, i, 1, 0);
        if (e->pActiveTake == take)
            e->pActiveTake = nullptr;
        take->bInEvent = FALSE;
        // Runs after the take has left the list and pActiveTake, so the decision to drop the list
        // is based on what remains.
        Event_ReleaseTakeList(project, e);
        Take_Free(take);
        return hr;
    }
    if (makeActive) {
        Event_BumpChangeCount(e);
        // Video events whose new active take shows generated media get flicker reduction switched
        // on. The extra bump happens only when the switch really changes.
        if (e->nType == TRACKTYPE_VIDEO && (media->dwFlags & MEDIAF_GENERATED)) {
            uint32_t& sw = e->props.pVideo->dwSwitches;
            if (!(sw & EVVIDEO_REDUCEFLICKER)) {
                sw |= EVVIDEO_REDUCEFLICKER;
                Event_BumpChangeCount(e);
            }
        }
    }
    uint32_t changes = PRJCHG_EVENT | Event_RulerChangeBit(e);
    // While an append run is open on the track, the change bits and the number of takes are
    // gathered in it, and the project marks and script hook are left out here.
    tTRACKAPPEND* run = e->pTrack ? e->pTrack->pAppend : nullptr;
    if (run) {
        run->dwChanges |= changes;
        ++run->nTakes;
    } else {
        Model_OrChanges(project, changes);
        ModelHook_ScriptFlagChange(14);
    }
    MediaPool_AddRefNode(pool, entry, 1);
    return NK_S_OK;
}

} // namespace

NKRESULT Event_AddTake(tPROJECT* project, tEVENT* e, tMEDIA* media, const tTAKE* source, int32_t stream, int atEnd,
                       int makeActive)
{
    if (!e || !media || !e->pTrack)
        return NK_E_INVALIDARG;
    tMEDIAPOOL* pool = Take_GetPool(e);
    // The take's use is counted in its pool: a media the pool does not hold cannot be taken.
    tMEDIAPOOLNODE* entry = pool ? MediaPool_FindNode(pool, media->szPath) : nullptr;
    // The lookup goes by path, which may find an entry with another media object; comparing pMedia
    // makes sure the use is counted for the very media the take will hold.
    if (!entry || entry == MediaPool_End(pool) || entry->pMedia != media)
        return NK_E_INVALIDARG;
    return AddTakeOfEntry(project, e, pool, entry, source, stream, atEnd, makeActive);
}

// Adds a take to an event being loaded, before it has a track. No lock is taken, no media use
// counted and no change marked. The take and its name go into rooms inside the event's block where
// possible and into separate memory otherwise.
NKRESULT Event_AddLoadedTake(tEVENT* e, tMEDIA* media, const tTAKE* source, int32_t stream, tTAKE* room,
                             tNAMEROOM* names)
{
    // An event without length takes its take's, which needs its track: those are added in their track.
    if (!e || e->pTrack || e->nLength <= 0 || !source || stream < 0 || (e->pTakes && !e->pActiveTake))
        return NK_E_INVALIDARG;
    // The first further take in its room makes the take list in the room before it.
    uint32_t listBytes = 0;
    // Worked out before the checks below may reset room to null, so the list can still be placed
    // there even if the take itself goes elsewhere.
    void* listRoom = room && e->pActiveTake && !e->pTakes ? Event_TakeListRoom(e, room, &listBytes) : nullptr;
    // The name is taken off this copy so that CopyTake does not call Take_SetName.
    tTAKE plain = *source;
    plain.pszName = nullptr;
    tTAKE* take = nullptr;
    // A room is used only while it is free (the first take takes the event's own room).
    if (room && (room->nKind != 0 || !e->pActiveTake || !Event_HoldsTakeInBlock(e, room)))
        room = nullptr;
    NKRESULT hr = media && media->pStreams && media->pStreams->nCount == 0
                      ? NK_E_OUTOFMEMORY
                      : CopyTake(e, media, &plain, stream, &take, room);
    if (NK_FAILED(hr))
        return hr;
    // The name as Take_SetName gives it, without the marks of a change (the event has no project yet):
    // in the event's room for names while it fits there.
    if (source->pszName) {
        wchar_t clean[EVENT_NAME_MAX + 1];
        const int n = Model_PrepareName(source->pszName, clean, EVENT_NAME_MAX + 1);
        const bool named = n > 0 && std::wcscmp(clean, UnnamedTakeText()) != 0;
        // The comparison leaves space for the terminating zero: a name of 5 characters needs 6
        // places, so 6 left passes and 5 left does not. The take must lie in the block as well.
        if (named && names && names->next && names->end - names->next > n && Event_HoldsTakeInBlock(e, take)) {
            std::wmemcpy(names->next, clean, static_cast<size_t>(n) + 1);
            take->pszName = names->next;
            names->next += n + 1;
        } else if (named) {
            // The name does not fit the event's room, so it gets memory of its own, which
            // FreeTakeName later frees because the block does not hold it.
            wchar_t* copy = nullptr;
            hr = Model_NameChange(nullptr, source->pszName, EVENT_NAME_MAX, UnnamedTakeText(), &copy);
            if (NK_FAILED(hr)) {
                Take_Free(take);
                return NK_E_OUTOFMEMORY;
            }
            if (hr == NK_S_OK)
                take->pszName = copy;
        }
    }
    if (!e->pActiveTake) {
        // As Event_InsertTake puts an event's first take in.
        e->pActiveTake = take;
        take->bInEvent = TRUE;
        return NK_S_OK;
    }
    // A further take goes behind the others, as Event_InsertTake adds one that is not made active.
    if (!e->pTakes) {
        hr = listRoom ? NkList_CreatePlaced(&e->pTakes, listRoom, listBytes, 4, 4, 4, kTakeListFlags)
                      : Model_CreateList(&e->pTakes, 4, 4, 4, kTakeListFlags);
        // As in Event_InsertTake, the active take enters the new list first, which gives it index
        // 0 and the loaded take index 1.
        if (NK_SUCCEEDED(hr) && NK_FAILED(hr = NkList_InsertList(e->pTakes, -1, &e->pActiveTake, 1))) {
            NkList_Destroy(e->pTakes);
            e->pTakes = nullptr;
        }
    }
    if (NK_SUCCEEDED(hr))
        hr = NkList_InsertList(e->pTakes, -1, &take, 1);
    // A list left with one entry holds just the active take and is dropped; a longer one existed
    // before this call and stays.
    if (NK_FAILED(hr)) {
        if (e->pTakes && e->pTakes->nCount == 1) {
            NkList_Destroy(e->pTakes);
            e->pTakes = nullptr;
        }
        Take_Free(take);
        return hr;
    }
    // Set only once the take is really in the list, because HoldsTake trusts the flag.
    take->bInEvent = TRUE;
    return NK_S_OK;
}

NKRESULT Event_AddTakeOfEntry(tPROJECT* project, tEVENT* e, tMEDIAPOOL* pool, tMEDIAPOOLNODE* entry,
                              const tTAKE* source, int32_t stream, int atEnd, int makeActive)
{
    if (!e || !e->pTrack || !pool || !entry || !entry->pMedia)
        return NK_E_INVALIDARG;
    // An entry counts uses for its own pool only. If the take belongs to another pool, the media
    // is looked up there instead; otherwise the given entry saves the search by path.
    if (pool != Take_GetPool(e))
        return Event_AddTake(project, e, entry->pMedia, source, stream, atEnd, makeActive);
    return AddTakeOfEntry(project, e, pool, entry, source, stream, atEnd, makeActive);
}

// Makes the take at the index active; a negative index leaves the event with no active take.
// Choosing what is already active returns NK_S_FALSE and marks nothing.
NKRESULT Event_SetActiveTake(tPROJECT* project, tEVENT* e, int32_t index)
{
    if (!e)
        return NK_E_INVALIDARG;
    tTAKE* selected = nullptr;
    if (index >= 0) {
        if (e->pTakes) {
            if (index >= e->pTakes->nCount)
                return NK_E_FAIL;
            selected = Takes(e)[index];
        } else {
            // Without a list the event has at most one take, so 0 is the one index that can be
            // valid.
            if (index > 0 || !e->pActiveTake)
                return NK_E_FAIL;
            selected = e->pActiveTake;
        }
    }
    if (selected == e->pActiveTake)
        return NK_S_FALSE;
    project = project ? project : Event_GetProject(e);
    CProjectLock lock(project, 1);
    // The segments name the active take's stream: the engines leave the track until they are cut again.
    CTrackEdit edit(e->pTrack);
    // Done while pActiveTake still names the old take, whose display this is.
    ReleaseDisplay(e);
    if (!selected && e->pActiveTake && !e->pTakes) {
        // Keeps the take that stops being active.
        NKRESULT hr = Model_CreateList(&e->pTakes, 4, 4, 4, kTakeListFlags);
        if (NK_FAILED(hr))
            return hr;
        hr = NkList_InsertList(e->pTakes, -1, &e->pActiveTake, 1);
        if (NK_FAILED(hr)) {
            NkList_Destroy(e->pTakes);
            e->pTakes = nullptr;
            return hr;
        }
    }
    // Everything from here on works with the new active take, so the switch comes before the media
    // size, the change marks and the length.
    e->pActiveTake = selected;
    Event_FollowMediaSize(e);
    Event_BumpChangeCount(e);
    Track_MarkChanged(project, e->pTrack);
    if (selected && e->nLength <= 0)
        TakeLengthToEvent(e, selected);
    // Choosing the single inactive take of an event makes its list superfluous, and it is dropped
    // here.
    Event_ReleaseTakeList(project, e);
    Model_OrChanges(project, PRJCHG_EVENT | Event_RulerChangeBit(e));
    return NK_S_OK;
}

// Removes one take with its media use. No other take becomes active: with A active and B beside
// it, deleting B leaves A without a list, while deleting A leaves B in the list and the event with
// no active take.
NKRESULT Event_DeleteTake(tPROJECT* project, tEVENT* e, tTAKE* take)
{
    if (!e || !take)
        return NK_E_INVALIDARG;
    if (!HoldsTake(e, take))
        return NK_E_FAIL;
    int32_t listIndex = TakeListIndex(e, take);
    project = project ? project : Event_GetProject(e);
    {
        CProjectLock lock(project, 1);
        CTrackEdit edit(e->pTrack);
        if (take == e->pActiveTake) {
            ReleaseDisplay(e);
            Event_BumpChangeCount(e);
            e->pActiveTake = nullptr;
            e->dwFlags |= EVF_QUICKFADES;
            Track_MarkChanged(project, e->pTrack);
        }
        if (listIndex >= 0)
            NkList_DeleteList(e->pTakes, listIndex, 1, 0);
        // The path is read through the take and the pool is found through the event's track, so
        // this has to come before Take_Free.
        if (take->pMedia) {
            if (tMEDIAPOOL* pool = Take_GetPool(e))
                MediaPool_ReleaseByPath(pool, take->pMedia->szPath, 0, nullptr, 1);
        }
        take->bInEvent = FALSE;
        Take_Free(take);
        Event_ReleaseTakeList(project, e);
        Model_OrChanges(project, PRJCHG_EVENT | Event_RulerChangeBit(e));
    }
    // The block above has ended, so this call's own lock and track edit are released before the
    // script hook runs.
    ModelHook_ScriptFlagChange(15);
    return NK_S_OK;
}

// Gathers media uses so that many takes can be given back together in Flush. The media must stay
// alive until then, because its path is read there.
bool CMediaUseRelease::Add(tMEDIAPOOL* pool, tMEDIA* media)
{
    try {
        // Neighbouring takes often share a media: ten in a row make one entry with a count of 10,
        // without a search in the map.
        if (!m_uses.empty() && m_uses.back().pMedia == media && m_uses.back().pPool == pool) {
            ++m_uses.back().nCount;
            return true;
        }
        // The map stores a place in m_uses, not a pointer, since a growing vector moves its
        // entries. A media seen with two pools has an entry for each run of a pool, and the map
        // points at the newest.
        auto found = m_byMedia.find(media);
        if (found != m_byMedia.end() && m_uses[found->second].pPool == pool) {
            ++m_uses[found->second].nCount;
            return true;
        }
        m_uses.push_back({pool, media, 1});
        m_byMedia[media] = m_uses.size() - 1;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CMediaUseRelease::Flush()
{
    for (const tUSES& u : m_uses) {
        // As many releases by the media's path as uses were gathered; the entry goes with its last use.
        tMEDIAPOOLNODE* node = MediaPool_FindNode(u.pPool, u.pMedia->szPath);
        for (int32_t k = 0; k < u.nCount && node && node->nUseCount > 0 && node->pMedia; ++k) {
            // Read before the release, because the node may be gone afterwards; the break then
            // keeps the loop condition from touching it.
            bool last = node->nUseCount == 1;
            MediaPool_ReleaseNode(u.pPool, node, 0, nullptr, 1);
            if (last)
                break;
        }
    }
    // Both are cleared together, since the map's places mean nothing without the vector. The
    // object can then gather again.
    m_uses.clear();
    m_byMedia.clear();
}

// Frees an event's takes without giving back media uses, locking or marking changes; those are
// left to the caller.
void Event_FreeTakesDetached(tEVENT* e)
{
    // Notes whether the active take has already been freed through the list, so that it is not
    // freed twice. It starts true when there is no active take.
    bool activeGone = !e->pActiveTake;
    if (e->pTakes) {
        for (int32_t i = e->pTakes->nCount - 1; i >= 0; --i) {
            tTAKE* take = Takes(e)[i];
            activeGone = activeGone || take == e->pActiveTake;
            take->bInEvent = FALSE;
            Take_Free(take);
        }
        NkList_Destroy(e->pTakes);
        e->pTakes = nullptr;
    }
    if (!activeGone) {
        e->pActiveTake->bInEvent = FALSE;
        Take_Free(e->pActiveTake);
    }
    e->pActiveTake = nullptr;
}

// Removes all takes of the event in one edit. With a release object the media uses are gathered
// there and remain counted until its Flush; without one, or when it cannot take a use, the use is
// given back at once.
void Event_DeleteAllTakes(tPROJECT* project, tEVENT* e, CMediaUseRelease* release)
{
    int32_t n = Event_GetTakeCount(e);
    // Nothing to delete, but an empty list may still be there and is dropped.
    if (n == 0) {
        Event_ReleaseTakeList(project, e);
        return;
    }
    project = project ? project : Event_GetProject(e);
    {
        CProjectLock lock(project, 1);
        CTrackEdit edit(e->pTrack);
        if (e->pActiveTake) {
            ReleaseDisplay(e);
            Event_BumpChangeCount(e);
            e->dwFlags |= EVF_QUICKFADES;
            Track_MarkChanged(project, e->pTrack);
        }
        tMEDIAPOOL* pool = Take_GetPool(e);
        auto giveBack = [&](tTAKE* take) {
            // Comes before Take_Free because the media is read through the take.
            if (take->pMedia && pool && !(release && release->Add(pool, take->pMedia)))
                MediaPool_ReleaseByPath(pool, take->pMedia->szPath, 0, nullptr, 1);
            take->bInEvent = FALSE;
            Take_Free(take);
        };
        bool activeGone = !e->pActiveTake;
        if (e->pTakes && e->pTakes->nCount > 0) {
            for (int32_t i = e->pTakes->nCount - 1; i >= 0; --i) {
                tTAKE* take = Takes(e)[i];
                activeGone = activeGone || take == e->pActiveTake;
                giveBack(take);
            }
            // The list is emptied after the loop, so the indexes stay put while it runs;
            // Event_ReleaseTakeList below then finds it empty and destroys it.
            NkList_DeleteList(e->pTakes, 0, e->pTakes->nCount, 0);
        }
        if (!activeGone)
            giveBack(e->pActiveTake);
        e->pActiveTake = nullptr;
        Event_ReleaseTakeList(project, e);
        Model_OrChanges(project, PRJCHG_EVENT | Event_RulerChangeBit(e));
    }
    ModelHook_ScriptFlagChange(15);
}

int32_t Event_GetTakeCount(const tEVENT* e)
{
    if (!e)
        return 0;
    // A list includes the active take, so nothing is added for it.
    if (e->pTakes && e->pTakes->nCount > 0)
        return e->pTakes->nCount;
    return e->pActiveTake ? 1 : 0;
}

// A negative index asks for the active take, and so does 0 on an event without a list. Both can
// give null when no take is active.
tTAKE* Event_GetTake(const tEVENT* e, int32_t n)
{
    if (!e)
        return nullptr;
    if (n < 0 || (n == 0 && !e->pTakes))
        return e->pActiveTake;
    if (!e->pTakes || n >= e->pTakes->nCount)
        return nullptr;
    return Takes(e)[n];
}

// Gives -1 without an active take, and 0 when the active take is the event's only one and there is
// no list to search.
int32_t Event_GetActiveTakeIndex(const tEVENT* e)
{
    if (!e || !e->pActiveTake)
        return -1;
    if (!e->pTakes)
        return 0;
    return NkList_FindSpecificItemRange(e->pTakes, 0, -1, e->pActiveTake);
}

bool Event_IsStillImage(const tEVENT* e)
{
    return e && e->nType == TRACKTYPE_VIDEO && e->pActiveTake && e->pActiveTake->pMedia
           && Media_IsStillImage(e->pActiveTake->pMedia);
}

NKRESULT Event_GetTakeRange(tPROJECT* project, tEVENT* e, tTAKE* take, int64_t* offset, int64_t* length,
                            int wholeMedia)
{
    // Set before the checks, so a caller that ignores the result still sees -1 for a range that
    // was not found.
    if (offset)
        *offset = -1;
    if (length)
        *length = -1;
    if (!e)
        return NK_E_INVALIDARG;
    // Worker threads ask too: the take list is read under the lock.
    CProjectLock lock(project ? project : Event_GetProject(e), 0);
    if (take && !HoldsTake(e, take))
        return NK_E_INVALIDARG;
    if (!take)
        take = e->pActiveTake;
    if (!take)
        return NK_E_FAIL;
    // A still image has no range in time: the call succeeds and both values stay -1, so success
    // alone does not mean there are numbers to use.
    if (e->nType == TRACKTYPE_VIDEO && take->pMedia && Media_IsStillImage(take->pMedia))
        return NK_S_OK;
    if (wholeMedia) {
        // For the whole media the offset is 0 and the length covers the full stream on the
        // timeline; if the take's stream is not found the length stays -1.
        tMEDIASTREAM* stream = Take_GetStream(take, e);
        if (offset)
            *offset = 0;
        if (stream && length)
            *length = TimelineLength(stream, e->dRate);
    } else {
        if (offset)
            *offset = take->nOffset;
        if (length)
            *length = take->nLength;
    }
    return NK_S_OK;
}

// Fits the wanted range into the media and writes back what was really stored. Both pointers are
// in and out, and null leaves that side to the take's current value. The early returns leave the
// caller's values untouched.
NKRESULT Event_SetTakeRange(tEVENT* e, tTAKE* take, int64_t* offset, int64_t* length)
{
    if (!e || (take && !HoldsTake(e, take)))
        return NK_E_INVALIDARG;
    if (!take)
        take = e->pActiveTake;
    if (!take)
        return NK_S_FALSE;
    tMEDIASTREAM* stream = Take_GetStream(take, e);
    if (!stream || (e->nType == TRACKTYPE_VIDEO && Media_IsStillImage(take->pMedia)))
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    CProjectLock lock(project, 1);
    int64_t total = TimelineLength(stream, e->dRate);
    if (total < 1)
        return NK_S_FALSE;
    bool looped = (e->dwFlags & EVF_LOOP) != 0;
    // Collects which edges need new quick fades: 3, both, when the offset moved, and 2 when just
    // the length changed. It also serves as the sign that something changed at all.
    int edges = 0;
    int64_t newOffset = take->nOffset;
    if (offset) {
        // With a total of 100, a wanted offset of 130 wraps to 30 in a looped event and stops at
        // 99 in another, which leaves at least one unit to play.
        newOffset = looped ? Model_Mod(*offset, total) : std::clamp<int64_t>(*offset, 0, total - 1);
        if (newOffset != take->nOffset)
            edges |= 3;
    }
    int64_t room = total - newOffset;
    // A looped event's take runs to the end of the media whatever length was asked for: offset 30
    // of 100 gives 70. Otherwise the length is cut to the room that is left.
    int64_t newLength;
    if (looped)
        newLength = room;
    else
        newLength = std::clamp<int64_t>(length ? *length : take->nLength, 0, room);
    if (newLength != take->nLength)
        edges |= 2;
    take->nOffset = newOffset;
    take->nLength = newLength;
    bool active = take == e->pActiveTake;
    if (active && edges)
        Event_ApplyQuickFades(e, edges);
    // Written even when nothing changed, so the caller sees the limits that were applied.
    if (offset)
        *offset = newOffset;
    if (length)
        *length = newLength;
    if (!edges)
        return NK_S_FALSE;
    Event_BumpChangeCount(e);
    Model_OrChanges(project, PRJCHG_EVENT | Event_RulerChangeBit(e));
    if (active)
        Track_MarkChanged(project, e->pTrack);
    return NK_S_OK;
}

void Project_ForEachTake(tPROJECT* project, void (*visit)(tTAKE* take, void* context), void* context)
{
    if (project && project->pTracks)
        Project_ForEachTakeOfTracks(project, 0, project->pTracks->nCount, visit, context);
}

// Takes no lock itself. The event array and its count are read once for a track, so visit must not
// add or remove events or takes; Project_ReplaceMediaInTakes gathers first for this reason.
void Project_ForEachTakeOfTracks(tPROJECT* project, int32_t first, int32_t trackCount,
                                 void (*visit)(tTAKE* take, void* context), void* context)
{
    if (!project || !visit || !project->pTracks || first < 0 || trackCount < 0)
        return;
    const int32_t tracks = project->pTracks->nCount;
    // Compared by subtraction, so a huge count cannot overflow the sum. Of 10 tracks, first 8 with
    // count 5 ends at 10; a first beyond the end gives an empty loop.
    const int32_t end = trackCount > tracks - first ? tracks : first + trackCount;
    for (int32_t t = first; t < end; ++t) {
        tTRACK* track = static_cast<tTRACK**>(project->pTracks->pItems)[t];
        tNKLIST* events = track ? track->pEvents : nullptr;
        tEVENT** items = events ? static_cast<tEVENT**>(events->pItems) : nullptr;
        const int32_t count = events ? events->nCount : 0;
        for (int32_t e = 0; e < count; ++e) {
            // A big project's records lie far apart: the events ahead, and the takes of those a
            // little nearer, are asked for early.
            if (e + 16 < count)
                __builtin_prefetch(items[e + 16]);
            // This reads the event itself, which was asked for eight turns earlier and so is
            // likely at hand. The 1 asks for the take with writing in view.
            if (e + 8 < count && items[e + 8] && items[e + 8]->pActiveTake)
                __builtin_prefetch(items[e + 8]->pActiveTake, 1);
            tEVENT* event = items[e];
            if (!event)
                continue;
            // An event that held two takes keeps them all, the active one too, in its list.
            if (event->pTakes) {
                for (int32_t k = 0; k < event->pTakes->nCount; ++k)
                    if (tTAKE* take = static_cast<tTAKE**>(event->pTakes->pItems)[k])
                        visit(take, context);
            } else if (event->pActiveTake) {
                visit(event->pActiveTake, context);
            }
        }
    }
}

NKRESULT Project_ReplaceMediaInTakes(tPROJECT* project, tMEDIA* from, tMEDIA* to, int32_t* replaced)
{
    if (replaced)
        *replaced = 0;
    if (!project || !from || !to)
        return NK_E_INVALIDARG;
    if (from == to)
        return NK_S_FALSE;
    CProjectLock lock(project, 1);
    // Gathered first: a take whose event has no stream of the new media leaves its event.
    struct tGATHER {
        const tMEDIA* media;
        std::vector<tTAKE*> takes;
    } gather = {from, {}};
    // The visitor is a plain function pointer, so the lambda captures nothing and the list travels
    // through context.
    Project_ForEachTake(project, [](tTAKE* take, void* context) {
        auto* g = static_cast<tGATHER*>(context);
        if (take->pMedia == g->media)
            g->takes.push_back(take);
    }, &gather);
    std::vector<tTAKE*>& takes = gather.takes;
    // Without an open edit (a rename re-pointing its own file) there is nothing to save into.
    if (EditTx_IsOpen(project))
        for (tTAKE* take : takes) {
            // Saving is a loop of its own, so the tracks are handed to the edit before the first
            // take is changed.
            const tEVENT* e = take->pEvent;
            if (e && e->pTrack)
                (void)EditTx_SaveTrack(project, e->pTrack, UNDOSAVE_TRACKEVENTS, 0);
        }
    NKRESULT hr = NK_S_OK;
    for (tTAKE* take : takes) {
        // Stops at the first failure; takes done before it keep the new media and are the ones
        // counted. A take that was removed for want of a stream counts as well.
        if (NK_FAILED(hr = Take_ReplaceMedia(take, to)))
            break;
        if (replaced)
            ++*replaced;
    }
    return hr;
}

// Points a take at another media of the same pool and moves its use there. The take may be deleted
// on the way, even when the call succeeds, so the caller must not rely on it afterwards without
// checking.
NKRESULT Take_ReplaceMedia(tTAKE* take, tMEDIA* media)
{
    if (!take || !media || !take->pEvent || !take->pEvent->pTrack)
        return NK_E_INVALIDARG;
    tEVENT* e = take->pEvent;
    tMEDIAPOOL* pool = Take_GetPool(e);
    if (!pool || MediaPool_GetUseCount(pool, media) < 0)
        return NK_E_INVALIDARG;
    if (media == take->pMedia)
        return NK_S_FALSE;
    tPROJECT* project = Event_GetProject(e);
    CProjectLock lock(project, 1);
    // Keeps the stream number where the new media has it. A take on stream 2 of a media that
    // offers just one stream of the type falls back to stream 0.
    tMEDIASTREAM* stream = Media_FindNthStream(media, e->nType, take->nStream);
    if (!stream && take->nStream > 0 && (stream = Media_FindNthStream(media, e->nType, 0)) != nullptr)
        take->nStream = 0;
    if (!stream) {
        // Deleting also gives back the old media's use; the new one has not been counted yet at
        // this point.
        NKRESULT hr = Event_DeleteTake(project, e, take);
        Model_OrGeneralChanges(GENCHG_TAKEMEDIA);
        return hr;
    }
    tMEDIA* old = take->pMedia;
    if (old) {
        wchar_t oldName[MEDIA_PATH_CHARS];
        // The name follows the media only while it still equals the old media's name; a name given
        // otherwise is kept.
        if (NK_SUCCEEDED(Media_GetName(old, oldName, MEDIA_PATH_CHARS, 5)) && take->pszName &&
            std::wcscmp(take->pszName, oldName) == 0) {
            wchar_t newName[MEDIA_PATH_CHARS];
            if (NK_SUCCEEDED(Media_GetName(media, newName, MEDIA_PATH_CHARS, 5)))
                Take_SetName(take, newName);
        }
    }
    // One use moves from the old media to the new, so the take goes on holding exactly one.
    MediaPool_AddRef(pool, media, 1);
    if (old)
        MediaPool_ReleaseByPath(pool, old->szPath, 0, nullptr, 1);
    take->pMedia = media;
    int64_t length = stream->tLength;
    Event_SetTakeRange(e, take, nullptr, &length);
    if (take == e->pActiveTake) {
        ReleaseDisplay(e);
        Track_MarkChanged(project, e->pTrack);
    }
    Model_OrGeneralChanges(GENCHG_TAKEMEDIA);
    return NK_S_OK;
}

// Turns the active take's timeline offset into media time by multiplying with the rate, the
// reverse of TimelineLength: 500 at rate 2.0 is 1000.
int64_t Event_GetMediaOffset(const tSEGMENTSLOT* slots, int32_t slot, const tEVENT* e)
{
    if (!e || !e->pActiveTake)
        return 0;
    int64_t offset = static_cast<int64_t>(static_cast<double>(e->pActiveTake->nOffset) * e->dRate);
    if (e->nType == TRACKTYPE_AUDIO && slots && slot >= 0) {
        const WAVEFORMATEX* format = slots[slot].pInputFormat;
        // Going to samples and back puts an audio offset on a whole sample of the input format; a
        // sample rate of 0 is kept out of the conversion.
        if (format && format->nSamplesPerSec)
            offset = Media_SamplesToTime(Media_TimeToSamples(offset, format->nSamplesPerSec), format->nSamplesPerSec);
    }
    return offset;
}

// Adds a take of the reversed media that plays the same part backwards, and makes it active. The
// former take stays in the event, so it can be chosen again.
NKRESULT Event_Reverse(tPROJECT* project, tEVENT* e)
{
    if (!e || !e->pTrack)
        return NK_E_INVALIDARG;
    project = project ? project : Event_GetProject(e);
    if (!project)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    tTAKE* take = e->pActiveTake;
    if (!take || !take->pMedia || (take->pMedia->dwFlags & MEDIAF_OFFLINE))
        return NK_S_FALSE;
    tMEDIA* old = take->pMedia;
    tMEDIA* reversed = Project_GetReversedMedia(project, old, e->nType, 1);
    const tMEDIASTREAM* stream = reversed ? Media_FindStream(reversed, e->nType) : nullptr;
    double r = e->dRate;
    int64_t L = stream ? stream->tLength : 0;
    // Written as a negation so that a rate that is not a number is refused too.
    if (L <= 0 || !(r > 0.0))
        return NK_S_FALSE;
    double extent = static_cast<double>(L) / r;
    // Where the played part ends in the old media becomes its start in the reversed one. With an
    // extent of 1000, offset 200 and event length 300, played is 500 and the new offset 500: the
    // part 500 to 800 is the old 200 to 500 backwards.
    double played = static_cast<double>(take->nOffset) + static_cast<double>(e->nLength);
    // The played part mirrored in the reversed media.
    double offset = std::trunc(extent - played + 0.5);
    // For a reversed subclip that starts at 100 with length 400, at rate 1.0 and 300 played, the
    // start in the parent is 500 - 300, so 200.
    int64_t subStart = 0, subLength = 0;
    int32_t subReversed = 0;
    if (NK_SUCCEEDED(Media_GetSubclipInfo(old, &project->mediaPool, nullptr, &subStart, &subLength, &subReversed)) &&
        subReversed) {
        // Back to the parent: the part played lies at its mirrored place inside the subclip's range.
        offset = std::trunc((static_cast<double>(subStart) + static_cast<double>(subLength)) / r - played + 0.5);
    }
    int64_t newOffset = static_cast<int64_t>(offset);
    // An event that plays past the end of its media gives a negative start. It is wrapped in media
    // units, as L counts those; C++ keeps the sign in a remainder, so L is added to lift it above
    // zero.
    if (newOffset < 0) {
        int64_t units = static_cast<int64_t>(std::trunc(static_cast<double>(newOffset) * r + 0.5));
        newOffset = static_cast<int64_t>(std::trunc(static_cast<double>((units % L) + L) / r + 0.5));
    }
    int64_t end = static_cast<int64_t>(std::trunc(extent + 0.5));
    // Leaves at least one unit to play when the extent is not empty; the inner maximum keeps the
    // upper limit from falling below 0.
    newOffset = std::clamp<int64_t>(newOffset, 0, std::max<int64_t>(end - 1, 0));

    wchar_t name[MEDIA_PATH_CHARS];
    if (NK_FAILED(Media_GetName(reversed, name, MEDIA_PATH_CHARS, 5)))
        name[0] = 0;
    // Serves as a description only: CopyTake reads its offset, length, dwWord and name, and the
    // media and stream come from the call below.
    tTAKE source{};
    source.nOffset = newOffset;
    source.nLength = end - newOffset;
    source.pszName = name;
    // Asks for stream 0, placed at the end of the list and made active. Event_AddTake accepts the
    // reversed media only if the take's pool holds it.
    return Event_AddTake(project, e, reversed, &source, 0, 1, 1);
}
