// Tracks: audio and video rows of the timeline with their sorted events.
#include "model/track.h"
#include "model/event_motion.h"
#include "model/track_motion.h"
#include "model/video_ctx.h"
#include "model/envelope_follow.h"
#include "model/segments.h"

#include "include/event.h"
#include "include/media.h"
#include "include/take.h"
#include "include/project.h"
#include "model/app_state.h"
#include "model/envelope_set.h"
#include "model/event_index.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "include/prefs.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track_fx.h"
#include "model/track_hold.h"
#include "model/track_ui_link.h"
#include "nklist.h"
#include "nkvideofx.h"
#include "resources/model_res.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <utility>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// Track_AssignId draws track ids from here with a relaxed fetch_add: only the distinctness of the
// numbers matters, no other data is published through the counter. Starting from zero, the first
// number drawn is thrown away because 0 is not a valid id, so the first track gets 1.
std::atomic<LONG> g_trackIdCounter;       // program-wide, only grows
// Track_SetFlags raises it whenever a track's selected flag really flips, so code that remembers
// the last value can tell that the selection changed without walking the tracks.
std::atomic<LONG> g_trackSelectionCounter;

// Shared by CreateEventList and Track_TakeEventList, so that the list swapped in by the latter
// behaves like the one it replaces.
constexpr uint32_t kEventListFlags = NKLIST_NOSHRINK;

tTRACK** Tracks(tNKLIST* list)
{
    return static_cast<tTRACK**>(list->pItems);
}

bool IsValidType(int32_t type)
{
    return type >= TRACKTYPE_AUDIO && type <= TRACKTYPE_5;
}

// The event list and its search index. Without memory for the index the searches walk the list.
NKRESULT CreateEventList(tTRACK* t)
{
    NKRESULT hr = Model_CreateList(&t->pEvents, 4, 16, 64, kEventListFlags);
    if (NK_SUCCEEDED(hr))
        t->pEventIndex = new (std::nothrow) CTrackEventIndex;
    return hr;
}

// Frees the list and its index but not the event records the list points to; Track_Destroy
// therefore runs Track_DeleteAllEvents before it gets here.
void DestroyEventList(tTRACK* t)
{
    NkList_Destroy(t->pEvents);
    t->pEvents = nullptr;
    delete t->pEventIndex;
    t->pEventIndex = nullptr;
}

// The track's index, built for its list as it stands; null when the list must be walked.
CTrackEventIndex* EventIndex(const tTRACK* t)
{
    CTrackEventIndex* index = t->pEventIndex;
    return index && index->Ensure(Track_Events(t), t->pEvents->nCount) ? index : nullptr;
}

// Asks the cache for the line of an event's start and length.
inline void PrefetchOrderKey(const tEVENT* e)
{
    __builtin_prefetch(&e->nStart);
    __builtin_prefetch(&e->nLength);
}

// The first index of [lo, hi) whose event passes(event) refuses, for a passes that holds up to some
// index and not after (a binary search). On a large track the probed records lie anywhere in memory
// and each probe misses the cache: each step asks beforehand for the two records the next step may
// probe, so that their misses are under way while the current one is waited for.
template <class PASSES>
int32_t SearchEvents(tEVENT* const* events, int32_t lo, int32_t hi, PASSES passes)
{
    // With lo 0 and hi 10 the probe is 5, and the records asked for are 2 and 8. If 5 is refused
    // the range becomes [0, 5) with its probe at 2; if it passes, [6, 10) with its probe at 8.
    // Either way the next record is already on its way.
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        // In a range of one event mid equals lo and there is no lower half to ask for. This test
        // and the one on mid + 1 also keep the look-ahead from reading the event array outside
        // [lo, hi).
        if (lo < mid)
            PrefetchOrderKey(events[lo + (mid - lo) / 2]);
        if (mid + 1 < hi)
            PrefetchOrderKey(events[mid + 1 + (hi - mid - 1) / 2]);
        if (passes(events[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    // An empty range falls straight through and yields lo, which Track_FindMovedIndex relies on
    // when it searches from index + 2 and that is already the end of the list.
    return lo;
}

// The place of (start, length) in [lo, hi): after every event that ranks before or with it.
int32_t SearchOrderKey(const tTRACK* t, int32_t lo, int32_t hi, int64_t start, int64_t length)
{
    // A tie passes, so an event with the same start and length goes behind those already there.
    // For keys (0, 5), (10, 4), (10, 4), (20, 1) the place of (10, 4) is 3.
    return SearchEvents(Track_Events(t), lo, hi, [start, length](const tEVENT* e) {
        return Event_CompareOrder(start, length, e->nStart, e->nLength) >= 0;
    });
}

// The list stores pointers and the sort hands over the addresses of its slots, hence the extra
// dereference before the events are compared.
int NKCALL CompareEvents(void*, const void* a, const void* b)
{
    const tEVENT* x = *static_cast<tEVENT* const*>(a);
    const tEVENT* y = *static_cast<tEVENT* const*>(b);
    return Event_CompareOrder(x->nStart, x->nLength, y->nStart, y->nLength);
}

// Callers in this file that take the lock for their own change send this after that lock scope has
// closed. A caller further up may still hold the lock, as Track_Duplicate does.
void NotifyTrack(uint32_t mask, uint32_t subCode, tTRACK* track)
{
    ModelHook_ExtCtlNotify(4, mask, subCode, track, nullptr);
}

uint32_t TypeSubCode(int32_t type)
{
    return type == TRACKTYPE_AUDIO ? 2u : type == TRACKTYPE_VIDEO ? 128u : 16u;
}

// Copes with a half-made state. Track_InitAudioState sets bInitialised as soon as the critical
// section exists, and Track_AllocBare makes nothing but that section, so the pointers below may
// still be null.
void FreeAudioState(tTRACK* t)
{
    tTRACKAUDIOSTATE& s = t->audioState;
    if (!s.bInitialised)
        return;
    Mem_FreePages(s.pWorkBuffer);
    s.pWorkBuffer = nullptr;
    ModelHook_TrackAudioFree(t);
    Mem_Free(s.apConvChain[0]);
    Mem_Free(s.apConvChain[1]);
    s.apConvChain[0] = s.apConvChain[1] = nullptr;
    if (s.pRender)
        s.pRender->Release();
    s.pRender = nullptr;
    Mem_Free(s.pEngineBlock);
    s.pEngineBlock = nullptr;
    NkList_Destroy(s.pEngineList);
    s.pEngineList = nullptr;
    if (s.pLevelSource)
        s.pLevelSource->Release();
    s.pLevelSource = nullptr;
    if (s.hIdle)
        CloseHandle(s.hIdle);
    s.hIdle = nullptr;
    DeleteCriticalSection(&s.cs);
    // Cleared together with the critical section, so a second call returns at the top instead of
    // deleting the section twice.
    s.bInitialised = FALSE;
}

void DestroyVideoBlock(tTRACK* t)
{
    tVIDEOTRACKBLOCK& v = t->block.video;
    NkVideoPlugin_DestroyCacheList(v.pMaskChain);
    NkVideoPlugin_DestroyCacheList(v.composite.pCompositorChain);
    NkVideoPlugin_DestroyCacheList(v.parentComposite.pCompositorChain);
    NkVideoPlugin_DestroyCacheList(v.pFxChain);
    // The four chains are gone by now; nulling them keeps the block from holding pointers to
    // destroyed lists while the motion data is cleared.
    v.pMaskChain = v.composite.pCompositorChain = v.parentComposite.pCompositorChain = v.pFxChain = nullptr;
    TrackMotion_Clear(&v.motion);
    TrackMotion_Clear(&v.parentMotion);
    EventMotion_Free(t);
}

// A video track at index j whose ancestor is the video track at index i.
bool IsCompositeAncestor(tNKLIST* list, int32_t j, int32_t i)
{
    if (i < 0 || j <= i || j >= list->nCount)
        return false;
    tTRACK* ancestor = Tracks(list)[i];
    if (ancestor->nType != TRACKTYPE_VIDEO || Tracks(list)[j]->nType != TRACKTYPE_VIDEO)
        return false;
    // A track stays inside the group until a video track at the ancestor's depth or above turns
    // up, with j itself tested too. With video depths 0, 1, 2, 1, 0 the first track is the
    // ancestor of the next three but not of the last. Tracks of other types in between do not end
    // the group.
    for (int32_t k = i + 1; k <= j; ++k) {
        tTRACK* t = Tracks(list)[k];
        if (t->nType == TRACKTYPE_VIDEO && t->nNestingDepth <= ancestor->nNestingDepth)
            return false;
    }
    return true;
}

// Calls onTrack or onEvent for each track and event of a list of model records (told apart by
// their object kind); the last failure goes into *result when asked.
template <class FT, class FE>
void ForEachItem(tNKLIST* items, FT onTrack, FE onEvent, NKRESULT* result)
{
    // Reading an item as an int32_t works only while the object kind is the first member of both
    // tTRACK and tEVENT; moving it would break the dispatch below.
    auto** objects = static_cast<int32_t**>(items->pItems);
    for (int32_t i = 0; i < items->nCount; ++i) {
        int32_t* object = objects[i];
        NKRESULT hr = NK_S_OK;
        if (object && *object == OBJKIND_TRACK)
            hr = onTrack(reinterpret_cast<tTRACK*>(object));
        else if (object && *object == OBJKIND_EVENT)
            hr = onEvent(reinterpret_cast<tEVENT*>(object));
        // A failure does not stop the walk: the remaining items are still handled, and a later
        // failure replaces an earlier one. Null items and items of other kinds count as success.
        if (result && NK_FAILED(hr))
            *result = hr;
    }
}

// Takes a copy that could not be made whole out of the track list again and frees it.
void DiscardTrack(tPROJECT* project, tTRACK* t)
{
    if (!t)
        return;
    // Track_Destroy does not take a track out of its list, so this has to happen first; otherwise
    // the project's list would keep a pointer to a freed record. A track that never reached the
    // list is simply destroyed.
    int32_t i = project->pTracks ? NkList_FindSpecificItemRange(project->pTracks, 0, -1, t) : -1;
    if (i >= 0)
        NkList_DeleteList(project->pTracks, i, 1, 0);
    Track_Destroy(project, t);
    Project_RenumberTracks(project);
    Model_OrChanges(project, PRJCHG_TRACKLIST);
}

} // namespace

// The one ranking of events on a track: earlier start first, and at the same start the longer
// event first. So (10, 8) ranks before (10, 5) and gives -1, while two equal pairs give 0. The
// sort and the insert searches both build on it, so a change here has to hold for lists that are
// already sorted.
int Event_CompareOrder(int64_t startA, int64_t lengthA, int64_t startB, int64_t lengthB)
{
    if (startA != startB)
        return startA < startB ? -1 : 1;
    if (lengthA != lengthB)
        return lengthA > lengthB ? -1 : 1;
    return 0;
}

// Marks the whole track: the flag makes the next Project_UpdateLength cut all of its segments
// again, and the event index is dropped because starts, lengths or the list may have changed. The
// caller should hold the project lock, as the flag is changed by a plain read and write.
void Track_MarkChanged(tPROJECT* project, tTRACK* track)
{
    if (track) {
        Track_InvalidateEventIndex(track);
        track->dwFlags |= TRKF_CONTENTCHANGED;
        Model_OrChanges(project, PRJCHG_TRACKCONTENT);
    }
}

// The cheaper form of Track_MarkChanged for an edit whose extent is known. Project_UpdateLength
// then rebuilds only the noted part through TrackSegments_BuildChanged.
void Track_MarkChangedRange(tPROJECT* project, tTRACK* track, int64_t from, int64_t to)
{
    if (!track)
        return;
    if (from > to)
        std::swap(from, to);
    Track_InvalidateEventIndex(track);
    // Once the whole track is marked a range adds nothing. Otherwise the new range is joined with
    // the pending one into a single span: 100 to 200 followed by 500 to 600 leaves 100 to 600,
    // with the untouched gap included.
    if (!(track->dwFlags & TRKF_CONTENTCHANGED)) {
        if (track->bRangeChanged) {
            from = std::min(from, track->nChangedFrom);
            to = std::max(to, track->nChangedTo);
        }
        track->nChangedFrom = from;
        track->nChangedTo = to;
        track->bRangeChanged = 1;
    }
    Model_OrChanges(project, PRJCHG_TRACKCONTENT);
}

// Opens a run of appends and keeps the project locked exclusively for the object's whole life.
// Only the first object on a track installs its m_run and becomes the owner; a nested one finds
// pAppend set and adds nothing but another level of the lock.
CTrackAppend::CTrackAppend(tPROJECT* project, tTRACK* track) : m_project(project), m_track(track)
{
    Project_Lock(project, 1);
    if (track && !track->pAppend) {
        track->pAppend = &m_run;
        m_owner = true;
    }
}

// Turns the counts gathered in m_run into one mark and one script notice per kind, however many
// events or takes were appended. This runs while the lock is still held, and the unlock comes last
// to pair with the one in the constructor.
CTrackAppend::~CTrackAppend()
{
    if (m_owner) {
        // Taken off the track first, so that nothing called from here on can still add to a run
        // that is about to disappear.
        m_track->pAppend = nullptr;
        if (m_run.nCreated > 0) {
            Track_MarkChanged(m_project, m_track);
            Model_OrChanges(m_project, m_run.dwChanges);
            ModelHook_ScriptFlagChange(5);
        } else if (m_run.nTakes > 0) {
            Model_OrChanges(m_project, m_run.dwChanges);
        }
        if (m_run.nTakes > 0)
            ModelHook_ScriptFlagChange(14);
    }
    Project_Unlock(m_project, 1);
}

// The 0 for other types is not enforced by Track_Alloc, which compares with the limit only for
// audio and video tracks.
int32_t Project_GetTrackLimit(int32_t type)
{
    return (type == TRACKTYPE_AUDIO || type == TRACKTYPE_VIDEO) ? PROJECT_TRACK_LIMIT_PER_TYPE : 0;
}

int32_t Track_GetTrackSelectionCounter()
{
    return g_trackSelectionCounter.load(std::memory_order_relaxed);
}

void Track_AssignId(tTRACK* track, tPROJECT* project)
{
    // Draws numbers until one is neither 0 nor held by another track of the project. If the
    // counter stands at 7 and some track already has id 7, the 7 is given up and the next draw
    // yields 8.
    for (;;) {
        uint32_t id = static_cast<uint32_t>(g_trackIdCounter.fetch_add(1, std::memory_order_relaxed));
        if (id == 0)
            continue;
        if (project && project->pTracks) {
            bool used = false;
            // The track itself is left out of the comparison because Track_Alloc is not the only
            // possible caller: a track already in the list must not collide with its own old id.
            for (int32_t i = 0; i < project->pTracks->nCount && !used; ++i)
                used = Tracks(project->pTracks)[i] != track && Tracks(project->pTracks)[i]->dwId == id;
            if (used)
                continue;
        }
        track->dwId = id;
        return;
    }
}

// Makes the record with its parameter set, event list, id and name, and puts it into the list when
// one is given. Each stage runs only if the one before succeeded, and a failure ends in one
// clean-up that leaves no track behind. The type's own block is still to be filled by
// Track_InitTypeBlock.
NKRESULT Track_Alloc(tTRACK** out, tPROJECT* project, int32_t type, tNKLIST* list, int32_t index,
                     const wchar_t* name)
{
    if (!out)
        return NK_E_INVALIDARG;
    *out = nullptr;
    if (!project || !IsValidType(type))
        return NK_E_INVALIDARG;
    // The limit applies only when the track goes into the project's own list; a track for another
    // list, or for none, is not counted against it.
    if (list && list == project->pTracks && (type == TRACKTYPE_AUDIO || type == TRACKTYPE_VIDEO) &&
        Project_CountTracksOfType(project, type) >= Project_GetTrackLimit(type))
        return NK_E_TRACKLIMIT;
    if (list && (index < -1 || index > list->nCount))
        return NK_E_INVALIDARG;

    CProjectLock lock(project, 1);
    const tPREFS& prefs = g_Prefs;
    auto* t = Model_AllocRecord<tTRACK>();
    if (!t)
        return NK_E_OUTOFMEMORY;
    t->nKind = OBJKIND_TRACK;
    EnvelopeSet_Init(&t->envelopes, t);
    t->pProject = project;
    t->nType = type;
    t->nHeight = type == TRACKTYPE_VIDEO ? prefs.defaultVideoTrackHeight : prefs.defaultAudioTrackHeight;
    t->nChangeCount = 1;
    // Colours go round by position: a list of 254 tracks gives index 254, one of 255 starts again
    // at 0.
    t->nColorIndex = list ? list->nCount % 255 : 0;
    t->pRowDisplay = &t->rowDisplay;

    // Starts out as a failure, so that a parameter set that cannot be made skips the stages below
    // and goes straight to the clean-up.
    NKRESULT hr = NK_E_OUTOFMEMORY;
    t->pParamSet = Model_New<CTrackParamSet>(t);
    if (t->pParamSet) {
        bool audio = type == TRACKTYPE_AUDIO;
        if (audio ? prefs.aShowAutomation : prefs.vShowAutomation)
            t->dwFlags |= TRKF_AUTOMATIONUI;
        t->pParamSet->m_nWriteMode = audio ? prefs.aAutomationWrite : prefs.vAutomationWrite;
        t->pParamSet->m_nAdjustMode = audio ? prefs.aAutomationAdjust : prefs.vAutomationAdjust;
        t->pParamSet->m_nAutomationState = audio ? prefs.aAutomationState : prefs.vAutomationState;
        ParamSet_SetAllDefaults(t->pParamSet, type);
        hr = CreateEventList(t);
    }
    if (NK_SUCCEEDED(hr)) {
        Track_AssignId(t, project);
        if (type == TRACKTYPE_AUDIO) {
            t->pUiLink = Model_New<CTrackUiLink>(t);
            if (!t->pUiLink)
                hr = NK_E_OUTOFMEMORY;
            // Held up until Track_InitAudioState has finished and takes it down again, so that the
            // render guard does not use an audio state that is still being built.
            t->audioState.nLive.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (NK_SUCCEEDED(hr) && list)
        hr = NkList_InsertList(list, index, &t, 1);
    // The name is set (and announced) once the track is in its list; a name that cannot be stored
    // takes it out again rather than leaving it unnamed.
    if (NK_SUCCEEDED(hr) && name && NK_FAILED(Track_SetName(project, t, name))) {
        hr = NK_E_OUTOFMEMORY;
        if (list)
            NkList_DeleteList(list, NkList_FindSpecificItemRange(list, 0, -1, t), 1, 0);
    }
    if (NK_FAILED(hr)) {
        DestroyEventList(t);
        Model_Delete(t->pUiLink);
        Model_Delete(t->pParamSet);
        Mem_Free(t);
        return hr;
    }
    Project_RenumberTracks(project);
    Model_OrChanges(project, PRJCHG_TRACKLIST | PRJCHG_SOLOMUTE);
    Track_MarkChanged(project, t);
    *out = t;
    return NK_S_OK;
}

NKRESULT Track_AllocInList(tTRACK** out, tPROJECT* project, int32_t type, int32_t index, const wchar_t* name)
{
    return Track_Alloc(out, project, type, project ? project->pTracks : nullptr, index, name);
}

// A record for use outside the track lists: it gets no id, parameter set, type block or row
// number, takes no lock and marks no change. The project may be null here, unlike in Track_Alloc.
NKRESULT Track_AllocBare(tTRACK** out, tPROJECT* project, int32_t type, const wchar_t* name)
{
    if (!out)
        return NK_E_INVALIDARG;
    *out = nullptr;
    if (!IsValidType(type))
        return NK_E_INVALIDARG;
    auto* t = Model_AllocRecord<tTRACK>();
    if (!t)
        return NK_E_OUTOFMEMORY;
    t->nKind = OBJKIND_TRACK;
    t->nType = type;
    t->pProject = project;
    t->pRowDisplay = &t->rowDisplay;
    NKRESULT hr = CreateEventList(t);
    if (NK_FAILED(hr)) {
        Mem_Free(t);
        return hr;
    }
    bool failed = false;
    t->pszName = Model_DupName(name, TRACK_NAME_MAX, &failed);
    if (failed) {
        DestroyEventList(t);
        Mem_Free(t);
        return NK_E_OUTOFMEMORY;
    }
    // Only the critical section is made. As bInitialised is now set, Track_InitAudioState returns
    // at once for such a track and adds no engine list, work buffer or engine state.
    if (type == TRACKTYPE_AUDIO) {
        InitializeCriticalSection(&t->audioState.cs);
        t->audioState.bInitialised = TRUE;
    }
    *out = t;
    return NK_S_OK;
}

NKRESULT Track_InitAudioState(tTRACK* t)
{
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    const tPREFS& prefs = g_Prefs;
    tTRACKAUDIOSTATE& s = t->audioState;
    // A second call is harmless and leaves the existing state and its flags as they are.
    if (s.bInitialised)
        return NK_S_OK;
    NKRESULT hr = Model_CreateList(&s.pEngineList, 4, 4, 4, 0);
    if (NK_FAILED(hr))
        return hr;
    InitializeCriticalSection(&s.cs);
    // Set before the steps that can still fail: if the work buffer or the engine's part cannot be
    // made, FreeAudioState finds the flag and gives back what exists. The engine list comes
    // earlier because a failure there leaves nothing to clean up.
    s.bInitialised = TRUE;
    // Scratch for the engine's effects, used only once the track plays or renders.
    s.pWorkBuffer = Mem_AllocPages(TRACK_AUDIO_WORKBUFFER);
    if (!s.pWorkBuffer)
        return NK_E_OUTOFMEMORY;
    hr = ModelHook_TrackAudioCreate(t);
    if (NK_FAILED(hr))
        return hr;
    s.pRender = nullptr;
    s.nValue = 1;
    // The preferred mode is cut to 0..7 and stored from bit 2 up, so mode 3 is written as 12. Mode
    // 0 leaves monitoring off. When new tracks are not to be monitored both fields are cleared,
    // and with input monitoring off altogether they are not touched.
    if (prefs.recordInputMonitoring && prefs.monitorNewTracks) {
        uint32_t mode = static_cast<uint32_t>(prefs.defaultMonitorMode) & 0x7;
        s.dwAudioFlags = (s.dwAudioFlags & ~(TRKAUDIO_MONITOR | TRKAUDIO_MONITORMODE)) | (mode << 2);
        if (mode)
            s.dwAudioFlags |= TRKAUDIO_MONITOR;
    } else if (prefs.recordInputMonitoring) {
        s.dwAudioFlags &= ~(TRKAUDIO_MONITOR | TRKAUDIO_MONITORMODE);
    }
    // The idle event is made by the first wait for the track's render passes.
    s.nLive.fetch_sub(1, std::memory_order_release);   // made: the render guard may now use it
    return NK_S_OK;
}

// Gives a track the defaults of its type from the preferences. It runs once after Track_Alloc; the
// segments are dropped first because they were cut for the old contents of the block.
NKRESULT Track_InitTypeBlock(tPROJECT* project, tTRACK* t)
{
    if (!project || !t)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    const tPREFS& prefs = g_Prefs;
    Track_FreeSegments(t);
    switch (t->nType) {
    case TRACKTYPE_AUDIO: {
        tAUDIOTRACKBLOCK& a = t->block.audio;
        // The chain pointer is carried over the memset. Wiping it would lose the list, which
        // TrackFx_Clear below is to empty and TrackFx_EnsureList to reuse.
        tNKLIST* chain = a.pFxChain;
        std::memset(&a, 0, sizeof(a));
        a.pFxChain = chain;
        a.nKind = OBJKIND_AUDIOTRACKBLOCK;
        // A negative port stands for the default one from the preferences; Track_GetRecordInput
        // resolves it at each call, so a later change of the preference reaches the tracks that
        // were left on the default.
        a.nRecordPort = -1;
        a.nRecordChannel = prefs.defaultRecordChannel;
        a.fVolume = prefs.defaultTrackVolume;
        a.fPan[0] = prefs.defaultTrackPanX;
        a.fPan[1] = prefs.defaultTrackPanY;
        a.fPan[2] = prefs.defaultTrackPan3;
        a.nSpeakerMask = prefs.defaultSpeakerMask;
        a.nPanType = prefs.defaultTrackPanType;
        NKRESULT hr = Track_InitAudioState(t);
        if (NK_FAILED(hr))
            return hr;
        for (auto& send : a.aFxSends)
            send.dwState = 0x6;
        for (auto& send : a.aBusSends)
            send.dwState = 0x1;
        TrackFx_Clear(t);
        hr = TrackFx_EnsureList(t);
        if (NK_SUCCEEDED(hr)) {
            // Plug-ins that cannot be made leave the chain without them.
            for (const wchar_t* text : {prefs.insertEffect1, prefs.insertEffect2, prefs.insertEffect3,
                                        prefs.insertEffect4}) {
                GUID clsid;
                // A slot whose text does not parse or names the null class is passed over, and the
                // remaining slots are still tried.
                if (Model_ParseClassId(text, &clsid) && clsid != GUID_NULL)
                    TrackFx_AddByClsid(t, clsid);
            }
        }
        // Reached even when the effect list could not be made: the track is usable without its
        // insert effects, so their failure does not count as the track's.
        return NK_S_OK;
    }
    case TRACKTYPE_VIDEO: {
        tVIDEOTRACKBLOCK& v = t->block.video;
        // Pointers in the block are wiped, not freed, so this is meant for a block that does not
        // own chains or motion data yet. Both motions are set up from scratch further down.
        std::memset(&v, 0, sizeof(v));
        v.nKind = OBJKIND_VIDEOTRACKBLOCK;
        v.color = Model_ColorFromPrefs(prefs.videoTrackColor);
        v.fadeTop = Model_ColorFromPrefs(prefs.fadeTopColor);
        v.fadeBottom = Model_ColorFromPrefs(prefs.fadeBottomColor);
        for (tTRACKCOMPOSITE* c : {&v.composite, &v.parentComposite}) {
            c->nMode = prefs.defaultCompositeMode;
            c->fLevel = 1.0f;
            // Mode -1 means a compositor chosen by class id; the other modes need none and keep
            // the zeroed id.
            if (c->nMode == -1)
                Model_ParseClassId(prefs.compositorClsid, &c->clsidCompositor);
        }
        t->nNestingDepth = 0;
        // A parent block measures in square units; the own block in the output's display aspect.
        double aspect = VideoCtx_GetDisplayAspect(project, 0);
        // An aspect that is zero or negative would be useless as a measure, so 4:3 stands in for
        // it.
        NKRESULT hr = TrackMotion_Init(&v.motion, t, aspect > 0.0 ? aspect : 4.0 / 3.0, 0, 0);
        if (NK_SUCCEEDED(hr))
            hr = TrackMotion_Init(&v.parentMotion, t, 1.0, 1, 0);
        return hr;
    }
    default:
        t->block.nBlockKind = t->nType == TRACKTYPE_4 ? OBJKIND_TRACKBLOCK4 : OBJKIND_TRACKBLOCK5;
        return NK_E_UNEXPECTED;
    }
}

// Track_Alloc and Track_InitTypeBlock in one go. A failure of the second does not undo the first:
// the track stays in its list and in *out, and the notice goes out as well. The caller has to deal
// with it, as Track_Duplicate does through DiscardTrack.
NKRESULT Track_CreateInList(tTRACK** out, tPROJECT* project, int32_t type, tNKLIST* list, int32_t index,
                            const wchar_t* name)
{
    NKRESULT hr = Track_Alloc(out, project, type, list, index, name);
    if (NK_FAILED(hr))
        return hr;
    hr = Track_InitTypeBlock(project, *out);
    NotifyTrack(0x20000, type == TRACKTYPE_AUDIO ? 2u : 128u, *out);
    return hr;
}

NKRESULT Track_Create(tTRACK** out, tPROJECT* project, int32_t type, int32_t index, const wchar_t* name)
{
    if (out)
        *out = nullptr;
    if (!project)
        return NK_E_INVALIDARG;
    return Track_CreateInList(out, project, type, project->pTracks, index, name);
}

// Makes a new track through Track_Create and then overwrites its defaults with the source's
// settings, envelopes and events. The lock is held throughout, so no other thread sees the copy
// half filled, and a failed step takes it out of the list again.
NKRESULT Track_Duplicate(tPROJECT* project, tTRACK* src, tTRACK** out, int32_t index)
{
    if (out)
        *out = nullptr;
    if (!project || !src || !out || src->pProject != project)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    wchar_t name[TRACK_NAME_MAX + 32] = L"";
    if (src->pszName) {
        Model_LoadString(IDS_MODEL_COPYOF, name, TRACK_NAME_MAX);
        // The count leaves room for the terminator: with a prefix of 8 characters at most
        // TRACK_NAME_MAX + 23 more are added, and the zero fills the last of the TRACK_NAME_MAX +
        // 32 places.
        std::wcsncat(name, src->pszName, TRACK_NAME_MAX + 31 - std::wcslen(name));
    }
    tTRACK* t = nullptr;
    // An unnamed source gives an unnamed copy, so that the copy too shows a name made from its own
    // position.
    NKRESULT hr = Track_Create(&t, project, src->nType, index, src->pszName ? name : nullptr);
    if (NK_FAILED(hr)) {
        // Creation can fail with the track already in the list, in which case t is set; when the
        // record itself could not be made, t is null and nothing is discarded.
        DiscardTrack(project, t);
        return hr;
    }
    if (src->nType == TRACKTYPE_AUDIO) {
        // The assignment below copies the source's chain pointer as well. Without putting the old
        // one back, both tracks would own the same list and destroy it twice, and the copy's own
        // list would be lost.
        tNKLIST* chain = t->block.audio.pFxChain;
        t->block.audio = src->block.audio;
        // The effect chain is the copy's own.
        t->block.audio.pFxChain = chain;
        t->audioState.dwAudioFlags = src->audioState.dwAudioFlags;
    } else if (src->nType == TRACKTYPE_VIDEO) {
        // Copied field by field because the video block owns plug-in chains and motion data; a
        // plain assignment would make two tracks share them. The motions go through
        // TrackMotion_CopyFrom.
        tVIDEOTRACKBLOCK& d = t->block.video;
        const tVIDEOTRACKBLOCK& s = src->block.video;
        d.color = s.color;
        d.dwSwitches = s.dwSwitches;
        d.fadeTop = s.fadeTop;
        d.fadeBottom = s.fadeBottom;
        for (auto [dc, sc] : {std::pair{&d.composite, &s.composite}, std::pair{&d.parentComposite, &s.parentComposite}}) {
            dc->nMode = sc->nMode;
            dc->fLevel = sc->fLevel;
            dc->clsidCompositor = sc->clsidCompositor;
        }
        t->nNestingDepth = src->nNestingDepth;
        if (NK_FAILED(hr = TrackMotion_CopyFrom(&d.motion, &s.motion)) ||
            NK_FAILED(hr = TrackMotion_CopyFrom(&d.parentMotion, &s.parentMotion))) {
            DiscardTrack(project, t);
            return hr;
        }
    }
    // Flags outside this set, such as the selection and the armed state, are not taken over: the
    // copy keeps its own values for them.
    constexpr uint32_t kKept = TRKF_SOLO | TRKF_MUTE | TRKF_HIDDEN | TRKF_LOCKED | TRKF_RULEREVENTS |
                               TRKF_LAYERSEXPANDED | TRKF_AUTOMATIONUI;
    t->dwFlags = (t->dwFlags & ~kKept) | (src->dwFlags & kKept);
    t->nHeight = src->nHeight;
    if (t->pParamSet && src->pParamSet) {
        t->pParamSet->m_nWriteMode = src->pParamSet->m_nWriteMode;
        t->pParamSet->m_nAdjustMode = src->pParamSet->m_nAdjustMode;
        t->pParamSet->m_nAutomationState = src->pParamSet->m_nAutomationState;
    }
    EnvelopeSet_CopyFrom(&t->envelopes, &src->envelopes, t, 0, -1);
    for (int32_t i = 0; i < Track_GetEventCount(src) && NK_SUCCEEDED(hr); ++i) {
        tEVENT* copy = nullptr;
        tEVENT* e = Track_Events(src)[i];
        // The copies keep their start times. The first one that fails ends the loop, and the whole
        // new track is then discarded rather than left with some of its events.
        hr = Event_Duplicate(e, &copy, t, e->nStart);
    }
    if (NK_FAILED(hr)) {
        DiscardTrack(project, t);
        return hr;
    }
    Project_RenumberTracks(project);
    Track_MarkChanged(project, t);
    *out = t;
    return hr;
}

// Takes a track out of the timeline without destroying it: the record moves with its events to the
// removed list, where Project_DestroyRemovedTracks frees it later. Only the event groups and the
// nesting of the tracks below are settled here.
NKRESULT Track_Remove(tPROJECT* project, tTRACK* track, int)
{
    if (!project || !track || track->pProject != project)
        return NK_E_INVALIDARG;
    if (track->nType == TRACKTYPE_AUDIO)
        ModelHook_SurroundPannerDropTrack(track);
    {
        CProjectLock lock(project, 1);
        tNKLIST* list = project->pTracks;
        int32_t index = list ? NkList_FindSpecificItemRange(list, 0, -1, track) : -1;
        if (index < 0)
            return NK_E_UNEXPECTED;
        if (track->nType == TRACKTYPE_VIDEO) {
            // Has to run from the bottom up, as IsCompositeAncestor reads the depths in between.
            // With depths 0, 1, 2 and the first track removed, lowering the second to 0 first
            // would end the group there, and the third would keep its 2. From the end they become
            // 1 and then 0.
            for (int32_t j = list->nCount - 1; j > index; --j)
                if (IsCompositeAncestor(list, j, index) && Tracks(list)[j]->nNestingDepth > 0)
                    --Tracks(list)[j]->nNestingDepth;
        }
        // With either undo flag set the event's count is merely reset and the groups are left
        // alone; in an ordinary removal EventGroup_RemoveEvent takes the event out of its groups.
        bool applying = (g_AppFlags & (APPF_UNDOJOB | APPF_UNDOWRITING)) != 0;
        for (int32_t i = 0; i < Track_GetEventCount(track); ++i) {
            tEVENT* e = Track_Events(track)[i];
            if (e->nGroupCount > 0) {
                if (applying)
                    e->nGroupCount = 0;
                else
                    EventGroup_RemoveEvent(project, e, 1);
            }
        }
        // The passes that have the track finish before it leaves the list; none takes it after.
        Track_HoldForEdit(track);
        // Done before the track leaves the project's list because it can fail for want of memory.
        // The track is then still in that list and not lost between the two.
        NKRESULT hr = Project_AddRemovedTrack(project, track);
        if (NK_FAILED(hr))
            return hr;
        NkList_DeleteList(list, index, 1, 0);
        Project_RenumberTracks(project);
        Model_OrChanges(project, PRJCHG_TRACKLIST);
    }
    NotifyTrack(0x40000, TypeSubCode(track->nType), track);
    return NK_S_OK;
}

NKRESULT Project_AddRemovedTrack(tPROJECT* project, tTRACK* track)
{
    if (!project || !track || !project->pRemovedTracks)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    NKRESULT hr = NkList_InsertList(project->pRemovedTracks, -1, &track, 1);
    if (NK_FAILED(hr))
        return hr;
    // Set only here, which is why Track_SetFlags refuses a mask containing it.
    track->dwFlags |= TRKF_REMOVED;
    Model_OrChanges(project, PRJCHG_REMOVEDTRACKS);
    return NK_S_OK;
}

void Project_DestroyRemovedTracks(tPROJECT* project)
{
    if (!project || !project->pRemovedTracks)
        return;
    CProjectLock lock(project, 1);
    tNKLIST* list = project->pRemovedTracks;
    while (list->nCount > 0) {
        int32_t last = list->nCount - 1;
        tTRACK* t = Tracks(list)[last];
        // Unlinked before it is destroyed, so the list holds no freed pointer at any moment;
        // working from the end spares moving the remaining items.
        NkList_DeleteList(list, last, 1, 0);
        Track_Destroy(project, t);
    }
}

// Frees the track and everything it owns. It does not unlink the track, so the caller must have
// taken it out of its list before. The steps depend on each other: render passes are held off
// first, and the record goes last because the calls in between still read it.
void Track_Destroy(tPROJECT* project, tTRACK* t)
{
    if (!t)
        return;
    CProjectLock lock(project, 1);
    Track_HoldForEdit(t);
    if (t->pRowDisplay && t->pRowDisplay->pfnRelease)
        t->pRowDisplay->pfnRelease(t, t->pRowDisplay);
    // Must come before Track_FreeSegments, since Track_DeleteAllEvents ends by building the
    // segments of the now empty track.
    if (t->pEvents)
        Track_DeleteAllEvents(project, t);
    DestroyEventList(t);
    Track_DropEnvelopeSnapshot(t, 0);
    EnvelopeSet_Destroy(&t->envelopes);
    Model_Delete(t->pUiLink);
    t->pUiLink = nullptr;
    Track_FreeSegments(t);
    if (t->nType == TRACKTYPE_AUDIO) {
        TrackFx_Clear(t);
        TrackFx_DestroyList(t);
        FreeAudioState(t);
    } else if (t->nType == TRACKTYPE_VIDEO) {
        DestroyVideoBlock(t);
    }
    Model_FreeName(t->pszName);
    Model_Delete(t->pParamSet);
    // The hold taken at the top is recorded for this track; it has to be dropped before the memory
    // is freed and perhaps given to another track.
    Track_ForgetEditHold(t);
    Mem_Free(t);
}

NKRESULT Project_DeleteItems(tPROJECT* project, tNKLIST* items)
{
    if (!project || !items)
        return NK_E_INVALIDARG;
    // Pause and resume lie outside the lock and have no return between them, so the cache is
    // resumed even when a deletion fails.
    ModelHook_VideoCachePause();
    NKRESULT result = NK_S_OK;
    {
        CProjectLock lock(project, 1);
        ForEachItem(
            items,
            [&](tTRACK* t) {
                // A locked track, or below a locked or protected event, is left in place and
                // reported as success; only a deletion that was tried and failed shows in the
                // result.
                if (!(t->dwFlags & TRKF_LOCKED))
                    return Track_Remove(project, t, 1);
                return NK_S_OK;
            },
            [&](tEVENT* e) {
                if (!(e->dwFlags & (EVF_LOCK | EVF_PROTECTED)))
                    return Track_DeleteEvent(project, e, 1);
                return NK_S_OK;
            },
            &result);
    }
    ModelHook_VideoCacheResume();
    return result;
}

// What the single items return is dropped, so the result is NK_S_OK even if some of them refused
// the flags or had them already.
NKRESULT Project_SetFlagsOnItems(tPROJECT* project, tNKLIST* items, uint32_t value, uint32_t mask)
{
    if (!project || !items)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    ForEachItem(
        items, [&](tTRACK* t) { return Track_SetFlags(t, value, mask); },
        [&](tEVENT* e) { return Event_SetFlags(e, value, mask); }, nullptr);
    return NK_S_OK;
}

NKRESULT Track_SetName(tPROJECT* project, tTRACK* t, const wchar_t* name)
{
    if (!t)
        return NK_E_INVALIDARG;
    if (!project)
        project = t->pProject;
    wchar_t* copy = nullptr;
    // The new string is made before the lock is taken, which leaves only the pointer swap inside
    // it. A result other than NK_S_OK, be it an error or no change, is handed back with the old
    // name in place.
    NKRESULT hr = Model_NameChange(t->pszName, name, TRACK_NAME_MAX, nullptr, &copy);
    if (hr != NK_S_OK)
        return hr;
    {
        CProjectLock lock(project, 1);
        // The old string may be freed only under the exclusive lock, because Track_GetDisplayName
        // reads it under a shared one.
        Model_FreeName(t->pszName);
        t->pszName = copy;
        Model_OrChanges(project, PRJCHG_TRACKNAME);
    }
    NotifyTrack(0x10000, 0x40000000, t);
    return NK_S_OK;
}

NKRESULT Track_SetFlags(tTRACK* t, uint32_t value, uint32_t mask)
{
    // The removed flag follows the track's place in the removed-tracks list; no caller sets it.
    if (!t || (mask & TRKF_REMOVED))
        return NK_E_INVALIDARG;
    // Soloing a track also unmutes it, by widening the mask and clearing the bit in the value:
    // solo asked for on a muted track ends as solo and not muted. Clearing solo leaves the mute as
    // it is.
    if ((value & mask) & TRKF_SOLO) {
        mask |= TRKF_MUTE;
        value &= ~TRKF_MUTE;
    }
    uint32_t old = t->dwFlags;
    // Compared after the mask was widened, so a track that is soloed and muted still counts as
    // changed when solo is set again.
    if ((value & mask) == (old & mask))
        return NK_S_FALSE;
    tPROJECT* project = t->pProject;
    uint32_t changed;
    {
        CProjectLock lock(project, 1);
        t->dwFlags = (value & mask) | (old & ~mask);
        changed = old ^ t->dwFlags;
        uint32_t bits = PRJCHG_TRACKFLAGS;
        if (t->nType == TRACKTYPE_VIDEO)
            bits |= PRJCHG_VIDEOTRACK;
        if (changed & (TRKF_SOLO | TRKF_MUTE))
            bits |= PRJCHG_SOLOMUTE;
        // Hidden tracks take no display number, so hiding or showing one shifts the numbers of the
        // tracks after it.
        if (changed & TRKF_HIDDEN) {
            Project_RenumberTracks(project);
            bits |= PRJCHG_TRACKLIST;
        }
        Model_OrChanges(project, bits);
    }
    uint32_t notable = TRKF_SOLO | TRKF_MUTE | TRKF_LOCKED | TRKF_ARMED | TRKF_SELECTED;
    NotifyTrack(0x10000, (changed & notable) ? 0x10000u : 0u, t);
    if (changed & TRKF_SELECTED) {
        g_trackSelectionCounter.fetch_add(1, std::memory_order_relaxed);
        Model_OrGeneralChanges(GENCHG_TRACKSELECTION);
    }
    return NK_S_OK;
}

NKRESULT Track_SetInvertPhase(tTRACK* t, int on)
{
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    bool now = (t->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE) != 0;
    if (now == (on != 0))
        return NK_S_FALSE;
    {
        CProjectLock lock(t->pProject, 1);
        // The early return has established that the bit differs from the wanted state, so flipping
        // it sets it.
        t->audioState.dwAudioFlags ^= TRKAUDIO_INVERTPHASE;
        Model_OrChanges(t->pProject, PRJCHG_EVENTSWITCHES | PRJCHG_TRACKFLAGS);
        Track_MarkChanged(t->pProject, t);
    }
    NotifyTrack(0x10000, 0x10000, t);
    return NK_S_OK;
}

NKRESULT Track_SetVideoFlag(tPROJECT* project, tTRACK* t, int32_t code, int on)
{
    // Indexed by code, and not simply a shift: code 0 is bit 0x2 while code 2 is bit 0x1. The
    // entries must keep their order, and a new one needs the range check on code raised with it.
    static const uint32_t kBits[] = {0x2, 0x4, 0x1, 0x8, 0x10, 0x20, 0x100};
    if (!t)
        return NK_E_INVALIDARG;
    if (t->nType != TRACKTYPE_VIDEO)
        return NK_S_FALSE;
    if (code < 0 || code > 6)
        return NK_E_NOTIMPL;
    if (!project)
        project = t->pProject;
    uint32_t bit = kBits[code];
    uint32_t& sw = t->block.video.dwSwitches;
    if (((sw & bit) != 0) == (on != 0))
        return NK_S_FALSE;
    {
        CProjectLock lock(project, 1);
        sw ^= bit;
        t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
        Model_OrChanges(project, PRJCHG_VIDEOTRACK | PRJCHG_TRACKFLAGS);
    }
    // Only these two switches are announced; for the others the change bits set under the lock
    // have to do.
    if (code == 5 || code == 6)
        NotifyTrack(0x10000, code == 5 ? 0x2000000u : 0x10000u, t);
    return NK_S_OK;
}

NKRESULT Track_SetVideoColor(tPROJECT* project, tTRACK* t, int32_t kind, const float color[4])
{
    if (!t || !color || !Model_IsFiniteColor(color))
        return NK_E_INVALIDARG;
    if (t->nType != TRACKTYPE_VIDEO)
        return NK_E_FAIL;
    if (!project)
        project = t->pProject;
    tVIDEOTRACKBLOCK& v = t->block.video;
    // Kinds other than 1, 3 and 4 give NK_E_NOTIMPL, and that includes 2.
    tMODELCOLOR* target = kind == 1 ? &v.color : kind == 3 ? &v.fadeTop : kind == 4 ? &v.fadeBottom : nullptr;
    if (!target)
        return NK_E_NOTIMPL;
    // Returning here for an equal colour also spares the track's prerendered material, which the
    // change below throws away.
    if (Model_SameColor(*target, color))
        return NK_S_FALSE;
    CProjectLock lock(project, 1);
    t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    ModelHook_PrerenderInvalidateTrack(project, t, 1);
    *target = {color[0], color[1], color[2], color[3]};
    Model_OrChanges(project, PRJCHG_VIDEOTRACK);
    return NK_S_OK;
}

int Track_FormatLevelText(float level, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    // Rounded here to tenths of a percent, halves upward, rather than left to the formatting:
    // 0.12345 becomes 123 tenths and reads "12.3 %".
    const double tenths = std::floor(level * 1000.0 + 0.5) / 10.0;
    const int n = std::swprintf(buffer, static_cast<size_t>(capacity), L"%0.1f %%", tenths);
    return n < 0 ? 0 : n;
}

int Track_FormatFadeText(float fade, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    // Rounded to whole percent, with the sign turned into a letter: 0.25 reads "25 % T", -0.25
    // reads "25 % B", and a value that rounds to zero, such as 0.004, reads "None".
    const int c = static_cast<int>(std::floor(fade * 100.0 + 0.5));
    const int n = c == 0 ? std::swprintf(buffer, static_cast<size_t>(capacity), L"None")
                         : std::swprintf(buffer, static_cast<size_t>(capacity), L"%d %% %lc", c < 0 ? -c : c,
                                         c < 0 ? L'B' : L'T');
    return n < 0 ? 0 : n;
}

const wchar_t* Track_GetDisplayName(const tTRACK* t, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return L"";
    buffer[0] = 0;
    if (!t)
        return buffer;
    // A rename on the editing thread frees the old name: read it under a shared lock (free on the
    // owner thread).
    CProjectLock lock(t->pProject, 0);
    if (t->pszName && t->pszName[0]) {
        std::wcsncpy(buffer, t->pszName, static_cast<size_t>(capacity) - 1);
        // wcsncpy writes no terminator when the name fills the buffer, so a long name is cut and
        // ended here.
        buffer[capacity - 1] = 0;
        return buffer;
    }
    wchar_t pattern[64];
    Model_LoadString(IDS_MODEL_TRACKN, pattern, 64);
    wchar_t number[16];
    wsprintfW(number, L"%d", t->nListIndex + 1);
    // "$d" is the integer placeholder of the string table's texts.
    int out = 0;
    // Both loops stop one short of the capacity to leave room for the terminator. A pattern "T $d"
    // at list index 4 gives "T 5". The number comes from the list index, so hidden tracks are
    // counted, unlike in nDisplayNumber.
    for (const wchar_t* s = pattern; *s && out < capacity - 1;) {
        if (s[0] == L'$' && s[1] == L'd') {
            for (const wchar_t* d = number; *d && out < capacity - 1; ++d)
                buffer[out++] = *d;
            s += 2;
        } else {
            buffer[out++] = *s++;
        }
    }
    buffer[out] = 0;
    return buffer;
}

int32_t Track_GetRecordInput(const tTRACK* t)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 0);
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return -1;
    int32_t port = t->block.audio.nRecordPort;
    return port < 0 ? g_Prefs.defaultRecordPort : port;
}

tTRACK* Project_FindTrackById(tPROJECT* project, uint32_t id)
{
    PROJECT_EXPECT_LOCK(project, 0);
    if (!project || !project->pTracks)
        return nullptr;
    for (int32_t i = 0; i < project->pTracks->nCount; ++i)
        if (Tracks(project->pTracks)[i]->dwId == id)
            return Tracks(project->pTracks)[i];
    return nullptr;
}

tTRACK* Project_FindTrackByIdShared(tPROJECT* project, uint32_t id)
{
    // The lock is given back on return. It protects the search but not the track found, which
    // something else must keep alive while the caller uses it.
    CProjectLock lock(project, 0);
    return Project_FindTrackById(project, id);
}

bool FxChain_HasEnabledFx(const tNKLIST* chain)
{
    for (int32_t i = 0; chain && i < chain->nCount; ++i) {
        const tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(chain, i);
        // An entry without a plug-in and a bypassed one have no effect on the picture and do not
        // count; a null chain gives false.
        if (c && c->pPlugin && !(c->dwFlags & NKVFC_BYPASSED))
            return true;
    }
    return false;
}

bool Track_HasEnabledVideoFx(const tTRACK* t)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 0);
    return t && t->nType == TRACKTYPE_VIDEO && FxChain_HasEnabledFx(t->block.video.pFxChain);
}

bool Track_IsLayersExpanded(const tTRACK* t)
{
    // Both bits are tested at once so that a minimised track counts as not expanded while its
    // expanded flag is kept for when it is restored. The keyframe lanes follow the same rule.
    return t && (t->dwFlags & (TRKF_LAYERSEXPANDED | TRKF_MINIMISED)) == TRKF_LAYERSEXPANDED;
}

bool Track_IsKeyframeLanesExpanded(const tTRACK* t)
{
    return t && (t->dwFlags & (TRKF_KEYFRAMELANES | TRKF_MINIMISED)) == TRKF_KEYFRAMELANES;
}

void Track_AddLevelUser(tTRACK* t, int add)
{
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return;
    if (add)
        t->audioState.nLevelUsers.fetch_add(1, std::memory_order_relaxed);
    else
        Model_DecrementToZero(t->audioState.nLevelUsers, std::memory_order_relaxed);
}

int32_t Track_GetEventCount(const tTRACK* t)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 0);
    return t && t->pEvents ? t->pEvents->nCount : 0;
}

tEVENT* Track_GetEvent(const tTRACK* t, int32_t index)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 0);
    // The count is 0 for a null track and for one without a list, so this check covers those cases
    // too.
    if (index < 0 || index >= Track_GetEventCount(t))
        return nullptr;
    return Track_Events(t)[index];
}

void Track_InvalidateEventIndex(tTRACK* t)
{
    // The index is built from the starts and lengths of the list as it stood, so code that changes
    // the list or an event's times has to come through here or through one of the mark functions.
    if (t && t->pEventIndex)
        t->pEventIndex->Invalidate();
}

void Track_SortEvents(tTRACK* t)
{
    if (!t || !t->pEvents)
        return;
    PROJECT_EXPECT_LOCK(t->pProject, 1);
    // The binary searches in this file depend on this order; it has to be restored after starts or
    // lengths were written in place.
    NkList_Sort(t->pEvents, CompareEvents, nullptr);
    Track_InvalidateEventIndex(t);
    Model_OrChanges(t->pProject, PRJCHG_EVENTORDER);
}

int32_t Track_FindSortedInsertIndex(const tTRACK* t, int64_t start, int64_t length)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 0);
    if (!t || !t->pEvents)
        return -1;
    // Events read from a file or recorded arrive in order: they go after the last without a search.
    int32_t n = t->pEvents->nCount;
    if (n > 0) {
        const tEVENT* last = Track_Events(t)[n - 1];
        if (Event_CompareOrder(start, length, last->nStart, last->nLength) >= 0)
            return n;
    }
    return SearchOrderKey(t, 0, n, start, length);
}

// The index the event will have once it moves to the new start. It must still be in the list with
// its old start, and the list must be sorted. With equal lengths and starts 0, 10, 20, 30, moving
// the second event to 25 gives 2, and moving the last one to 5 gives 1.
int32_t Track_FindMovedIndex(const tTRACK* t, int32_t index, int64_t start)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 0);
    tEVENT** events = Track_Events(t);
    int32_t n = t->pEvents->nCount;
    int64_t length = events[index]->nLength;
    // Only the events on the side it moves to can change places with it; while its neighbour there
    // still ranks beyond the new start (a short drag) it keeps its place and nothing is searched.
    auto against = [start, length](const tEVENT* e) {
        return Event_CompareOrder(start, length, e->nStart, e->nLength);
    };
    if (start > events[index]->nStart) {
        if (index + 1 >= n || against(events[index + 1]) < 0)
            return index;
        // The neighbour at index + 1 is already known to be passed, so the search begins after it.
        // One is taken off because the event leaves its own place below the result.
        return SearchOrderKey(t, index + 2, n, start, length) - 1;
    }
    if (index == 0 || against(events[index - 1]) >= 0)
        return index;
    // The neighbour at index - 1 is known to rank after the new key, so it stays out of the
    // search; nothing below the result moves, hence no correction.
    return SearchOrderKey(t, 0, index - 1, start, length);
}

int32_t Track_FindEventInsertIndex(const tTRACK* t, int64_t time)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 0);
    if (!t || !t->pEvents)
        return -1;
    // Looks at starts alone and stops before the first event at or after the time: for starts 0,
    // 10, 10, 20 and time 10 the answer is 1. Track_FindSortedInsertIndex, by contrast, goes
    // behind events that rank equal.
    return SearchEvents(Track_Events(t), 0, t->pEvents->nCount, [time](const tEVENT* e) { return e->nStart < time; });
}

int32_t Track_FindEventInsertIndexForEvent(const tTRACK* t, const tEVENT* e)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 0);
    return e ? Track_FindSortedInsertIndex(t, e->nStart, e->nLength) : -1;
}

int32_t Track_IndexOfEvent(tPROJECT* project, const tEVENT* e)
{
    if (!e || !e->pTrack || !e->pTrack->pEvents)
        return -1;
    CProjectLock lock(project ? project : e->pTrack->pProject, 0);
    const tTRACK* t = e->pTrack;
    // The run of events with the same start holds it, unless an edit has it out of place.
    int64_t start = e->nStart;
    int32_t i = SearchEvents(Track_Events(t), 0, t->pEvents->nCount,
                             [start](const tEVENT* x) { return x->nStart < start; });
    for (int32_t n = t->pEvents->nCount; i >= 0 && i < n && Track_Events(t)[i]->nStart == e->nStart; ++i)
        if (Track_Events(t)[i] == e)
            return i;
    // While an edit has the starts out of order the binary search can land in the wrong place, so
    // a plain walk over the list decides before the event is reported missing.
    return NkList_FindSpecificItemRange(t->pEvents, 0, -1, e);
}

int32_t Track_FindOverlappingEvent(tPROJECT*, const tTRACK* t, int32_t from, int64_t start, int64_t length,
                                   int64_t overlap[2])
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 0);
    if (overlap)
        overlap[0] = overlap[1] = 0;
    if (!t || !t->pEvents)
        return -1;
    const CTrackEventIndex* index = EventIndex(t);
    tEVENT* const* events = Track_Events(t);
    const int32_t n = t->pEvents->nCount;
    int64_t end = length < 0 ? INT64_MAX : start + length;
    // A negative length means from the start to the end of the track's last event. If no event
    // ends after the start, the range is empty and the check below returns -1.
    if (length < 0) {
        int64_t trackEnd = start;
        if (index) {
            trackEnd = std::max(trackEnd, index->LatestEnd());
        } else {
            for (int32_t i = 0; i < n; ++i)
                if (events[i]->nStart + events[i]->nLength > trackEnd)
                    trackEnd = events[i]->nStart + events[i]->nLength;
        }
        end = trackEnd;
    }
    if (end <= start)
        return -1;
    if (index) {
        // The first event reaching past the start intersects the range unless it starts at or after
        // its end; then so does every later one.
        int32_t i = index->FirstReachingPast(from, start);
        if (i >= n || index->StartAt(i) >= end)
            return -1;
        if (overlap) {
            // The overlap is returned as start and length, not start and end: for the range 10 to
            // 30 and an event from 5 to 15 it is 10 and 5.
            overlap[0] = std::max(index->StartAt(i), start);
            overlap[1] = std::min(index->EndAt(i), end) - overlap[0];
        }
        return i;
    }
    for (int32_t i = from < 0 ? 0 : from; i < n; ++i) {
        const tEVENT* e = events[i];
        // Events are sorted by start, so none after this one can begin inside the range.
        if (e->nStart >= end)
            break;
        int64_t eEnd = e->nStart + e->nLength;
        // An event of length zero is judged by its start alone. At 10, in a range from 10 to 30,
        // its end is not past the range's start, and the ordinary test would miss it.
        if (e->nLength == 0 ? (e->nStart >= start && e->nStart < end) : (e->nStart < end && eEnd > start)) {
            if (overlap) {
                overlap[0] = e->nStart > start ? e->nStart : start;
                overlap[1] = (eEnd < end ? eEnd : end) - overlap[0];
            }
            return i;
        }
    }
    return -1;
}

int64_t Track_GetContentEnd(tPROJECT* project, const tTRACK* t)
{
    if (!t || !t->pEvents)
        return 0;
    CProjectLock lock(project ? project : t->pProject, 0);
    if (const CTrackEventIndex* index = EventIndex(t))
        return index->ContentEnd();
    int64_t end = 0;
    for (int32_t i = 0; i < t->pEvents->nCount; ++i) {
        const tEVENT* e = Track_Events(t)[i];
        // An event of this length has no end of its own and must not set the end of the content.
        if (e->nLength == EVENT_UNBOUNDED_LENGTH)
            continue;
        if (e->nStart + e->nLength > end)
            end = e->nStart + e->nLength;
    }
    return end;
}

void Track_ClearEventEditFlags(tTRACK* t, int all)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 1);
    const int32_t count = Track_GetEventCount(t);
    // The count is also 0 for a null track or a missing list, so the list is not read in that
    // case.
    tEVENT** events = count ? Track_Events(t) : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        Track_PrefetchAhead(events, i, count, offsetof(tEVENT, pFades));
        if (all)
            Track_PrefetchAhead(events, i, count, offsetof(tEVENT, dwFlags));
        tEVENT* e = events[i];
        // Only marked records are written: the others' pages stay clean.
        if (e->pFades->dwFlags & FADEF_EDITMARKS)
            Event_SetFadeFlagBits(e, FADEF_EDITMARKS, 0);
        if (all && (e->dwFlags & (EVF_EDITMARK1 | EVF_EDITMARK2)))
            e->dwFlags &= ~(EVF_EDITMARK1 | EVF_EDITMARK2);
    }
}

// No stream is closed here. It counts the events whose active take uses a media flagged as changed
// and, if there are any, marks the track so that the next Project_UpdateLength cuts its segments
// again.
int32_t Track_ReleaseVideoStreams(tTRACK* t)
{
    if (!t || t->nType != TRACKTYPE_VIDEO)
        return 0;
    int32_t released = 0;
    for (int32_t i = 0; i < Track_GetEventCount(t); ++i) {
        const tEVENT* e = Track_Events(t)[i];
        const tTAKE* take = e ? e->pActiveTake : nullptr;
        if (take && take->pMedia && (take->pMedia->dwFlags & MEDIAF_CONTENTCHANGED))
            ++released;
    }
    if (released) {
        t->dwFlags |= TRKF_CONTENTCHANGED;
        if (g_CurrentProject)
            Model_OrChanges(g_CurrentProject, PRJCHG_TRACKCONTENT);
    }
    return released;
}

NKRESULT Track_DeleteEventAt(tPROJECT* project, tTRACK* t, int32_t index, int, int rebuild)
{
    if (!t)
        return NK_E_INVALIDARG;
    if (!project)
        project = t->pProject;
    tEVENT* e = Track_GetEvent(t, index);
    if (!e)
        return NK_E_FAIL;
    {
        CProjectLock lock(project, 1);
        // The record goes back to the pool at once: no pass may still read the event's segments.
        Track_HoldForEdit(t);
        // Contents first, then the list entry, and the record last, so the list holds no pointer
        // to freed memory. The index stays valid in between only because the exclusive lock keeps
        // others from editing the list.
        Event_DeleteContents(project, t, e);
        NkList_DeleteList(t->pEvents, index, 1, 0);
        Event_FreeRecord(e);
        Track_MarkChanged(project, t);
        Model_OrChanges(project, PRJCHG_EVENTLIST);
        // Without this the segments stay as they are until Project_UpdateLength rebuilds them,
        // which the mark just set makes it do. Track_DeleteEvent goes that way, so that several
        // deletions cost one rebuild.
        if (rebuild)
            Track_RebuildSegments(t);
    }
    ModelHook_ScriptFlagChange(6);
    return NK_S_OK;
}

NKRESULT Track_DeleteEvent(tPROJECT* project, tEVENT* e, int deleteFlag)
{
    if (!e || !e->pTrack)
        return NK_E_INVALIDARG;
    int32_t index = Track_IndexOfEvent(project, e);
    if (index < 0)
        return NK_E_FAIL;
    return Track_DeleteEventAt(project, e->pTrack, index, deleteFlag, 0);
}

// Hands the list with its events to the caller, who then owns both, and leaves the track with an
// empty one. The new list is made before anything is touched, so null means the track is
// unchanged.
tNKLIST* Track_TakeEventList(tTRACK* t)
{
    tNKLIST* fresh = nullptr;
    if (!t || !t->pEvents || NK_FAILED(Model_CreateList(&fresh, 4, 16, 64, kEventListFlags)))
        return nullptr;
    tNKLIST* events = t->pEvents;
    t->pEvents = fresh;
    if (t->pEventIndex)
        t->pEventIndex->Invalidate();
    return events;
}

NKRESULT Track_DeleteAllEvents(tPROJECT* project, tTRACK* t)
{
    if (!t)
        return NK_E_INVALIDARG;
    if (!project)
        project = t->pProject;
    ModelHook_VideoCachePause();
    bool deleted = false;
    {
        CProjectLock lock(project, 1);
        Track_HoldForEdit(t);
        // Each event as Track_DeleteEventAt would, from the end; the pool uses of all their takes go
        // back together, one look-up for each media.
        CMediaUseRelease release;
        // Going from the end, each removal takes the last item and moves no others.
        for (int32_t i = Track_GetEventCount(t) - 1; i >= 0; --i) {
            tEVENT* e = Track_Events(t)[i];
            // The records of the coming events lie anywhere: their misses go under way meanwhile.
            if (i >= 4)
                __builtin_prefetch(Track_Events(t)[i - 4]);
            // Two steps: a record is asked for four events ahead, and what it points to two events
            // ahead, because reading those pointers needs the record itself to have arrived.
            if (i >= 2) {
                const tEVENT* next = Track_Events(t)[i - 2];
                __builtin_prefetch(next->props.pKind);
                __builtin_prefetch(next->pActiveTake);
            }
            Event_DeleteContents(project, t, e, &release);
            NkList_DeleteList(t->pEvents, i, 1, 0);
            Event_FreeRecord(e);
            deleted = true;
        }
        release.Flush();
        if (deleted) {
            Track_MarkChanged(project, t);
            Model_OrChanges(project, PRJCHG_EVENTLIST);
        }
        // Done before the lock is released, so that no pass can pick up segments that refer to the
        // freed events.
        Track_RebuildSegments(t);
    }
    ModelHook_VideoCacheResume();
    if (deleted)
        ModelHook_ScriptFlagChange(6);
    return NK_S_OK;
}

// Weaker than the order Track_SortEvents makes: only the starts are compared, so events with equal
// starts pass whatever their lengths. No events or a single one count as sorted.
bool Track_IsSorted(const tTRACK* t)
{
    PROJECT_EXPECT_LOCK(t ? t->pProject : nullptr, 0);
    for (int32_t i = 1; i < Track_GetEventCount(t); ++i)
        if (Track_Events(t)[i - 1]->nStart > Track_Events(t)[i]->nStart)
            return false;
    return true;
}

void Project_RenumberTracks(tPROJECT* project)
{
    if (!project)
        return;
    CProjectLock lock(project, 1);
    if (project->pTracks) {
        int32_t number = 1;
        for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
            tTRACK* t = Tracks(project->pTracks)[i];
            t->nListIndex = i;
            // Hidden tracks keep a list index but use up no number: for three tracks with the
            // middle one hidden the indices are 0, 1, 2 and the visible ones show 1 and 2.
            t->nDisplayNumber = (t->dwFlags & TRKF_HIDDEN) ? TRACK_HIDDEN_NUMBER : number++;
        }
    }
    if (project->pRulerTrack) {
        project->pRulerTrack->nListIndex = TRACK_RULER_INDEX;
        project->pRulerTrack->nDisplayNumber = TRACK_RULER_INDEX;
    }
}

NKRESULT Track_BuildSegments(tTRACK* t, int reset)
{
    return TrackSegments_Build(t, reset);
}

NKRESULT Track_RebuildSegments(tTRACK* t)
{
    return Track_BuildSegments(t, 1);
}

// The length the transport plays: the project's plus the preferred run-on, but not below the
// preferred minimum. With a run-on of 200 and a minimum of 5000, a length of 1000 gives 5000 and
// one of 6000 gives 6200.
int64_t Project_PlayLengthOf(int64_t length)
{
    const int64_t played = length + g_Prefs.playPastEndOfProject;
    return played > g_Prefs.minProjectDisplayLength ? played : g_Prefs.minProjectDisplayLength;
}

// Brings the segments of the changed tracks up to date and derives the project's length from the
// latest track end. NK_S_FALSE means that no track in the list needed rebuilding.
NKRESULT Project_UpdateLength(tPROJECT* project, int forceAll, int invalidate)
{
    if (!project)
        return NK_E_INVALIDARG;
    NKRESULT result = NK_S_FALSE;
    int64_t latest = 0;
    {
        CProjectLock lock(project, 1);
        if (project->pTracks) {
            // The tracks to cut again are cut together (a big project's on several threads), then
            // taken in their order as if one by one: the first failure ends the update.
            std::vector<tTRACK*> built;
            std::vector<NKRESULT> results;
            try {
                for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
                    tTRACK* t = Tracks(project->pTracks)[i];
                    if (forceAll || (t->dwFlags & TRKF_CONTENTCHANGED))
                        built.push_back(t);
                }
                results.resize(built.size());
            } catch (const std::bad_alloc&) {
                return NK_E_OUTOFMEMORY;
            }
            TrackSegments_BuildMany(project, built.data(), static_cast<int32_t>(built.size()), 1, results.data());
            size_t next = 0;
            for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
                tTRACK* t = Tracks(project->pTracks)[i];
                bool rebuilt = true;
                // The list built was filled in track order, so one cursor is enough to pair the
                // results with their tracks. If tracks 1 and 3 were built, tracks 0 and 2 fail
                // this test and are rebuilt only if they have a changed range.
                if (next < built.size() && built[next] == t)
                    result = results[next++];
                else if (t->bRangeChanged)
                    result = TrackSegments_BuildChanged(t, 1);   // edits touched only a part of it
                else
                    rebuilt = false;
                if (rebuilt) {
                    // Leaves before the length is compared, so the project and the transport keep
                    // the old one.
                    if (NK_FAILED(result))
                        return result;
                    if (invalidate)
                        ModelHook_PrerenderInvalidateTrack(project, t, 1);
                }
                // Tracks that were not rebuilt count as well, with the end from their last build;
                // otherwise an edit of a short track would shorten the project.
                if (t->nEnd > latest)
                    latest = t->nEnd;
            }
        }
        if (tTRACK* ruler = project->pRulerTrack) {
            // The ruler's events can extend the project too, but the outcome of its build does not
            // enter the result.
            if (forceAll || Track_NeedsRebuild(ruler))
                Track_BuildSegments(ruler, 1);
            if (ruler->nEnd > latest)
                latest = ruler->nEnd;
        }
    }
    // The lock is released before the transport hears of the new length.
    if (latest != project->nLength) {
        // During a recording the transport is not given the new length, while the project's own is
        // still updated below.
        if (!ModelHook_TransportIsRecording())
            ModelHook_TransportSetLength(Project_PlayLengthOf(latest));
        project->nLength = latest;
        Model_OrChanges(project, PRJCHG_LENGTH);
    }
    return result;
}
