// Project access scopes of the script objects.
#include "script/scope.h"

#include "model/media_bin.h"

#include <string.h>

#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event_groups.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "script/script_host.h"
#include "script/script_ids.h"
#include "model/bus_strips.h"
#include "model/event.h"
#include "model/strip_data.h"

namespace {
// Covers bits 60 to 63, where a model event id carries its track type.
constexpr uint64_t kEventTypeBits = 0xF000000000000000ull;

// User-interface thread only, as the scopes are.
int g_deferDepth = 0;
// The project whose length waits; compared with the current project, never followed otherwise.
tPROJECT* g_lengthPending = nullptr;
}  // namespace

void ScriptScope_DeferLength(bool on)
{
    // Nested calls are counted. After on, on, off, off the depth runs 1, 2, 1, 0, and the length
    // is brought up to date at the last call only. A surplus off finds the depth at 0 and does
    // nothing.
    if (on) {
        g_deferDepth++;
        return;
    }
    if (g_deferDepth > 0 && --g_deferDepth == 0)
        ScriptScope_FlushLength();
}

NKRESULT ScriptScope_FlushLength()
{
    tPROJECT* pending = g_lengthPending;
    // Cleared before the update, so a second flush with no change in between returns NK_S_FALSE
    // without repeating the work.
    g_lengthPending = nullptr;
    // The remembered pointer may belong to a project that is no longer current. It is compared and
    // then dropped, never dereferenced in that case.
    if (!pending || pending != g_CurrentProject)
        return NK_S_FALSE;
    return Project_UpdateLength(pending, 0, 1);
}

uint64_t ScriptId_FromEvent(uint64_t eventId)
{
    // 0x1000000000000005 becomes 5; ScriptId_ToEvent with track type 1 turns it back.
    return eventId & ~kEventTypeBits;
}

uint64_t ScriptId_ToEvent(uint64_t scriptId, int32_t trackType)
{
    // An id that already has type bits passes unchanged, so callers may hand in either form. For
    // type 0 the result equals the script id.
    if (scriptId & kEventTypeBits)
        return scriptId;
    return scriptId | (static_cast<uint64_t>(trackType & 0xF) << 60);
}

// ---- Base ----

CScriptScope::CScriptScope() : project(g_CurrentProject) {}

CScriptScope::CScriptScope(int) : project(g_CurrentProject)
{
    // Without a project nothing is locked and locked stays false, so the destructor has nothing to
    // release.
    if (project) {
        Project_Lock(project, 1);
        locked = true;
    }
}

CScriptScope::~CScriptScope()
{
    // This is what makes early returns possible: a lock still held ends with the scope, on
    // whatever path the operation leaves.
    if (locked && project)
        Project_Unlock(project, 1);
}

NKRESULT CScriptScope::Lock()
{
    // IsValid is virtual, so a track scope whose track was not found refuses the lock even though
    // a project is open.
    if (!IsValid())
        return NK_E_FAIL;
    Project_Lock(project, 1);
    locked = true;
    return NK_S_OK;
}

NKRESULT CScriptScope::Unlock()
{
    if (!IsValid())
        return NK_E_FAIL;
    if (!locked)
        return NK_S_FALSE;
    Project_Unlock(project, 1);
    locked = false;
    return NK_S_OK;
}

// ---- Tracks, events, takes ----

CTrackScope::CTrackScope(uint32_t trackId)
{
    // The base constructor has already bound the current project. An unknown id leaves track null,
    // which makes the scope invalid.
    if (project)
        track = Project_FindTrackById(project, trackId);
}

bool CTrackScope::IsType(int32_t type) const
{
    return track && track->nType == type;
}

void CTrackScope::MarkChanged(bool rebuild)
{
    if (!track)
        return;
    Track_MarkChanged(project, track);
    if (!rebuild)
        return;
    if (g_deferDepth > 0) {
        // Only one project can wait at a time. A different one is flushed first, which updates it
        // if it is still current and otherwise forgets it.
        if (g_lengthPending && g_lengthPending != project)
            ScriptScope_FlushLength();
        g_lengthPending = project;
        return;
    }
    Project_UpdateLength(project, 0, 1);
}

CEventScope::CEventScope(uint32_t trackId, uint64_t eventId) : CTrackScope(trackId)
{
    // The track must be found first, because its type supplies the top bits of the full event id.
    if (track)
        event = EventGroup_FindEventById(project, track, ScriptId_ToEvent(eventId, track->nType));
}

bool CEventScope::IsType(int32_t type) const
{
    return event && event->nType == type;
}

// The argument is ignored: the track is marked with rebuild in either case, so the length is
// updated now or, during a deferral, later.
void CEventScope::MarkChanged(bool)
{
    if (!event)
        return;
    Model_OrChanges(project, PRJCHG_EVENTLIST);
    Model_OrChanges(project, PRJCHG_EVENT);
    Model_OrChanges(project, PRJCHG_EVENTORDER);
    Model_OrChanges(project, PRJCHG_EVENTSWITCHES);
    Model_OrChanges(project, PRJCHG_EVENTMOVED);
    CTrackScope::MarkChanged(true);
    App_OrChanges(&g_PendingChanges, SCRIPTCHG_VIDEOREDRAW);
}

CTakeScope::CTakeScope(uint32_t trackId, uint64_t eventId, int32_t takeIndex) : CEventScope(trackId, eventId)
{
    if (!event)
        return;
    // The active take is the fallback and may itself be null, which leaves the scope invalid.
    if (takeIndex < 0 || !event->pTakes)
        take = event->pActiveTake;
    else
        take = Event_GetTake(event, takeIndex);
}

// ---- Media and streams ----

CMediaScope::CMediaScope(int32_t mediaId)
{
    if (!project)
        return;
    pool = Project_GetMediaPool(project);
    if (pool)
        MediaPool_FindById(pool, mediaId, &media);
}

int32_t CMediaScope::CountStreams(int32_t type) const
{
    if (!media || !media->pStreams)
        return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < media->pStreams->nCount; i++) {
        const tMEDIASTREAM* s = Media_GetStream(media, i);
        // Null entries are skipped, so the count can be smaller than the list's own.
        if (s && (type == 0 || s->nType == type))
            count++;
    }
    return count;
}

CStreamScope::CStreamScope(int32_t mediaId, int32_t streamId) : CMediaScope(mediaId)
{
    if (!media || !media->pStreams)
        return;
    for (int32_t i = 0; i < media->pStreams->nCount; i++) {
        tMEDIASTREAM* s = Media_GetStream(media, i);
        // The first stream with the id wins; with no match stream stays null and the scope is not
        // valid.
        if (s && s->nStreamId == streamId) {
            stream = s;
            break;
        }
    }
}

void CStreamScope::MarkChanged()
{
    if (!stream)
        return;
    // The media must be marked along with its stream. It cannot be null here, since a stream is
    // found only through its media.
    stream->dwFlags &= ~STREAMF_FULLDESC;
    media->dwFlags |= MEDIAF_CONTENTCHANGED;
    media->dwFlags |= MEDIAF_CHANGED;
    App_OrChanges(&g_PendingChanges, SCRIPTCHG_VIDEOREDRAW | SCRIPTCHG_STREAM | (uint32_t)CHG_MEDIAPOOL);
}

int32_t CStreamScope::TypeIndex() const
{
    if (!stream || !media->pStreams)
        return -1;
    int32_t n = 0;
    for (int32_t i = 0; i < media->pStreams->nCount; i++) {
        const tMEDIASTREAM* s = Media_GetStream(media, i);
        // The match is tested before counting, so the stream does not count itself. Among video,
        // audio, audio the last one gets 1.
        if (s == stream)
            return n;
        if (s && s->nType == stream->nType)
            n++;
    }
    return -1;
}

NKRESULT CStreamScope::GetNewTakeRange(tTAKE* range) const
{
    memset(range, 0, sizeof *range);
    range->nKind = 16;
    range->nOffset = 0;
    // Without a stream the length is 0 and the call still succeeds.
    range->nLength = stream ? stream->tLength : 0;
    // A lone frame would give a take with hardly any length, so the preference for stills replaces
    // it. All conditions must hold: one frame of video beside an audio stream keeps the stream's
    // length.
    if (stream && stream->nType == MEDIASTREAM_VIDEO && media->pStreams && media->pStreams->nCount == 1 &&
        stream->video.nFrameCount == 1)
        range->nLength = g_Prefs.defVideoStillLength;
    return NK_S_OK;
}

// ---- Re-finding, buses, bins ----

void CScriptScope::Rebind()
{
    // The old project must be unlocked before the pointer changes, or the destructor would release
    // the wrong one. Pointers held by derived scopes are not touched, so Refind has to follow
    // before they are used.
    if (locked && project)
        Project_Unlock(project, 1);
    locked = false;
    project = g_CurrentProject;
}

NKRESULT CTrackScope::Refind(uint32_t trackId)
{
    // Cleared first, so a failed search cannot leave the previous track in place.
    track = nullptr;
    project = g_CurrentProject;
    if (!project)
        return NK_E_FAIL;
    track = Project_FindTrackById(project, trackId);
    return track ? NK_S_OK : NK_E_FAIL;
}

NKRESULT CEventScope::Refind(uint32_t trackId, uint64_t eventId)
{
    // The event is dropped before the track is looked up, so it is null whichever of the two
    // searches fails.
    event = nullptr;
    if (CTrackScope::Refind(trackId) != NK_S_OK)
        return NK_E_FAIL;
    event = EventGroup_FindEventById(project, track, ScriptId_ToEvent(eventId, track->nType));
    return event ? NK_S_OK : NK_E_FAIL;
}

NKRESULT CEventScope::RecomputeNormalize(float* gain)
{
    *gain = 1.0f;
    if (!event)
        return NK_E_FAIL;
    const bool on = (event->dwFlags & EVF_NORMALIZE) != 0;
    if (on) {
        tTAKE* active = event->pActiveTake;
        tMEDIA* media = active ? active->pMedia : nullptr;
        tMEDIASTREAM* stream = media ? Media_FindStream(media, MEDIASTREAM_AUDIO) : nullptr;
        // Peaks are built only for a stream that can be read. If the media is offline or the
        // stream unusable, the wait is skipped and the gain is still computed below.
        if (stream && !(media->dwFlags & MEDIAF_OFFLINE) && !(stream->dwFlags & STREAMF_UNUSABLE)) {
            Stream_StartPeakBuilding(stream);
            // The wait dispatches messages: the lock must not be held meanwhile.
            const bool relock = locked;
            // Only a lock this scope actually holds is given up and retaken, so the caller gets
            // the scope back in the state it passed in.
            if (relock)
                Unlock();
            ScriptHost_WaitForJobs();
            if (relock)
                Lock();
        }
        *gain = Event_ComputeNormalizeGain(event);
    }
    return Event_SetNormalize(event, on ? 1 : 0, *gain);
}

NKRESULT CMediaScope::Refind(int32_t mediaId)
{
    pool = nullptr;
    media = nullptr;
    project = g_CurrentProject;
    if (!project)
        return NK_E_FAIL;
    pool = Project_GetMediaPool(project);
    if (pool)
        MediaPool_FindById(pool, mediaId, &media);
    return media ? NK_S_OK : NK_E_FAIL;
}

CBusScope::CBusScope(int32_t busId)
{
    // The result is not needed: a failed search leaves kind and strip at their empty values, and
    // IsValid reports that.
    Refind(busId);
}

int32_t CBusScope::StripId(const tMIXERSTRIP* strip)
{
    // Kind 2 with index 3 gives 0x20003. Masking the kind to 15 bits keeps the result from being
    // negative, so no strip can collide with -1 for no strip or with the video bus id -2.
    return strip ? ((strip->nKind & 0x7FFF) << 16) | (strip->nIndex & 0xFFFF) : -1;
}

tMIXERSTRIP* CBusScope::FindStripById(tPROJECT* project, int32_t id)
{
    tNKLIST* list = project ? BusModel_GetStripList(project) : nullptr;
    // A list with fewer than two entries holds at most the strip at index 0, which is never
    // matched.
    if (!list || list->nCount < 2)
        return nullptr;
    for (int32_t i = 1; i < list->nCount; ++i) {
        // The list stores pointers, so an item's address is the address of a strip pointer and
        // needs one more dereference.
        tMIXERSTRIP* strip = *static_cast<tMIXERSTRIP**>(NkList_GetItemAddress(list, i));
        if (strip && StripId(strip) == id)
            return strip;
    }
    return nullptr;
}

NKRESULT CBusScope::Refind(int32_t busId)
{
    strip = nullptr;
    kind = SCRIPTBUS_NONE;
    project = g_CurrentProject;
    if (!project)
        return NK_E_FAIL;
    // The video bus is recognised by its id alone and is valid without a strip, so code that uses
    // strip must check the kind or the pointer first.
    if (busId == SCRIPT_VIDEOBUS_ID) {
        kind = SCRIPTBUS_VIDEO;
        return NK_S_OK;
    }
    strip = FindStripById(project, busId);
    if (!strip)
        return NK_E_FAIL;
    kind = SCRIPTBUS_AUDIO;
    return NK_S_OK;
}

void CBusScope::MarkChanged()
{
    Model_OrChanges(project, PRJCHG_BUSFX);
    Model_OrChanges(project, PRJCHG_ENGINE);
    Model_OrChanges(project, PRJCHG_PANENVELOPE);
}

CBinScope::CBinScope(int32_t binId)
{
    // Bin id 0 is never searched for and leaves the scope invalid.
    if (project && binId != 0)
        bin = MediaBin_FindBinById(project, Project_GetMediaBinRoot(project), static_cast<uint32_t>(binId));
}

int32_t CBinScope::IndexOfItem(const void* item) const
{
    return MediaBin_IndexOfItem(bin, item);
}

int32_t CBinScope::IndexOfChildBin(int32_t binId) const
{
    for (int32_t i = 0; i < MediaBin_GetItemCount(bin); ++i) {
        const void* item = MediaBin_GetItem(bin, i);
        // The bin's items are of mixed types, so the kind must be tested before the cast gives
        // access to the id.
        if (MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN && static_cast<const tMEDIABIN*>(item)->dwId == static_cast<uint32_t>(binId))
            return i;
    }
    return -1;
}

int32_t CBinScope::IndexOfEntry(int32_t mediaId) const
{
    for (int32_t i = 0; i < MediaBin_GetItemCount(bin); ++i) {
        const void* item = MediaBin_GetItem(bin, i);
        if (MediaBin_ItemKind(item) == MEDIABIN_KIND_ENTRY && static_cast<const tMEDIABINENTRY*>(item)->nMediaId == mediaId)
            return i;
    }
    return -1;
}

tMEDIABINENTRY* CBinScope::FindEntry(int32_t mediaId) const
{
    const int32_t i = IndexOfEntry(mediaId);
    // The -1 of a failed search becomes null here and is not passed on as an index.
    return i < 0 ? nullptr : static_cast<tMEDIABINENTRY*>(MediaBin_GetItem(bin, i));
}

void CBinScope::MarkChanged()
{
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
}
