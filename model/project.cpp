// The project record: creation with the settings of a new project, teardown, the change word and
// the plain accessors.
#include "model/project.h"
#include "model/media_bin.h"

#include "include/prefs.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/bus_model.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/envelope_edit.h"
#include "model/event_groups.h"
#include "model/markers.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "model/record_pool.h"
#include "model/project_summary.h"
#include "model/ripple.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nklist.h"
#include "nkvideofx.h"
#include "persist/undo_buffer.h"
#include "resources/model_res.h"

#include <shlobj.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr uint32_t kTrackListFlags = NKLIST_NOSHRINK;
constexpr uint32_t kMarkerListFlags = NKLIST_NOSHRINK | NKLIST_HEAP;

// CopyPath takes no size and writes up to index PROJECT_PATH_MAX - 1, so the global name buffer
// has to be exactly that long.
static_assert(sizeof(g_CurrentProjectName) / sizeof(wchar_t) == PROJECT_PATH_MAX, "one path");

// The time format's last word has no preference of its own.
constexpr int32_t kTimeFormatLastWord = 0;

constexpr int kSummaryItems = 5;
// Project_ResetSettings pairs these ids by index with its array of preference strings, so a change
// of order or count here has to be made there too.
const uint32_t kSummaryIds[kSummaryItems] = {
    SUMMARY_ID('I', 'E', 'N', 'G'), SUMMARY_ID('I', 'N', 'A', 'M'), SUMMARY_ID('I', 'A', 'R', 'T'),
    SUMMARY_ID('I', 'C', 'O', 'P'), SUMMARY_ID('I', 'C', 'M', 'T'),
};

// A null source becomes an empty string and a longer one is cut off. Since no size is passed, the
// destination must have room for PROJECT_PATH_MAX characters.
void CopyPath(wchar_t* dest, const wchar_t* src)
{
    // wcsncpy writes no terminator when the source fills the count, hence the explicit zero that
    // follows.
    std::wcsncpy(dest, src ? src : L"", PROJECT_PATH_MAX - 1);
    dest[PROJECT_PATH_MAX - 1] = 0;
}

// Takes the pointer by reference so that the project's field ends up null and a second teardown
// skips it. The markers are cleared while the list that names them still exists.
void DestroyMarkerList(tNKLIST*& list)
{
    if (!list)
        return;
    MarkerList_Clear(list);
    NkList_Destroy(list);
    list = nullptr;
}

// Drops every use the project's pool holds, then the application pool's unused media.
void ReleaseProjectMedia(tPROJECT* p)
{
    tMEDIAPOOL* pool = &p->mediaPool;
    // Each round starts again from the first node. A node with uses has them released in one round
    // and, if it is still there with a count of zero, is erased in the next. A node with 300 uses
    // therefore takes at most two rounds, not 300.
    for (;;) {
        tMEDIAPOOLNODE* node = MediaPool_First(pool);
        if (!node || node == MediaPool_EndNode(pool))
            break;
        if (node->nUseCount > 0) {
            // Every use at once: a big project's media hold one for each take.
            MediaPool_ReleaseNodeBy(pool, node, node->nUseCount, 1, nullptr, 0);
        } else if (NK_FAILED(MediaPool_EraseNode(pool, node))) {
            // The node that could not be erased would come back as the first one in the next
            // round, so going on would loop forever.
            break;
        }
    }
    if (tMEDIAPOOL* app = MediaPool_GetAppPool())
        MediaPool_RemoveUnused(app);
}

// Everything the project owns, in teardown order; safe on a half-made record.
void FreeProjectContents(tPROJECT* p)
{
    // The callback is optional and runs first, while the tracks and the media pool it may need are
    // still there. The pointer is cleared afterwards so that it cannot run twice.
    if (p->pfnFreeMediaShares)
        p->pfnFreeMediaShares(p);
    p->pfnFreeMediaShares = nullptr;
    Project_DestroyVideoCtxs(p);
    Mem_Free(p->lowPass.pFilter);
    p->lowPass.pFilter = nullptr;
    NkVideoPlugin_DestroyCacheList(p->pOutputFx);
    p->pOutputFx = nullptr;
    // The contents go before the media pool: destroying tracks and bins can still need the pool's
    // nodes, and ReleaseProjectMedia then drops whatever uses are left.
    Project_DestroyContents(p);
    ReleaseProjectMedia(p);
    Summary_Free(&p->summary);
    BusModel_ReleaseStrips(&p->audio);
    UndoBuffer_Destroy(p->pUndo);
    p->pUndo = nullptr;
    Model_Delete(p->pParamSet);
    p->pParamSet = nullptr;
    EnvelopeSet_Destroy(&p->outputLanes.envelopes);
    ModelHook_CompositeTreeFree(&p->pCompositor, nullptr);
}

// A large project's events are most of its teardown: once the project itself is gone, a worker
// below normal priority frees them, so that a File Open over it does not wait. Its state is
// never torn down (it stays sound while the process exits) and it is woken through condition
// variables, keeping no kernel object of its own.
constexpr int32_t kFreeAsideEvents = 16384;
// Guards g_Aside, g_AsideStarted and g_AsideFailed. g_AsideFreed is atomic and is read without it.
SRWLOCK g_AsideLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_AsideWake = CONDITION_VARIABLE_INIT;
// An event list (its events go with it) or a plain list of records.
struct tASIDE {
    tNKLIST* list;
    // True when the items are tEVENT pointers to be freed one by one before the list; false when
    // destroying the list is enough.
    bool events;
};
// Held through a pointer so that no static destructor runs on it at exit while the worker may be
// waiting on it.
std::vector<tASIDE>* g_Aside = nullptr;  // lists waiting for the worker
bool g_AsideStarted = false;
// Set when the vector or the thread could not be made. It is not cleared again, so later projects
// are freed wholly on the calling thread instead of retrying.
bool g_AsideFailed = false;
std::atomic<LONG> g_AsideFreed{0};

// Runs on the worker, or on the thread destroying the project when queueing failed. It owns the
// list it is given, and nothing else may reach the events by then.
void FreeAside(const tASIDE& aside)
{
    tNKLIST* list = aside.list;
    if (!aside.events) {
        NkList_Destroy(list);
        return;
    }
    auto* events = static_cast<tEVENT**>(list->pItems);
    for (int32_t i = 0; i < list->nCount; ++i) {
        // Events lie scattered in memory, so the one four places ahead is fetched early: while
        // event 0 is freed, event 4 is loading. The bound keeps the last four rounds from reading
        // past the end of the items.
        if (i + 4 < list->nCount)
            __builtin_prefetch(events[i + 4]);
        Event_FreeDetached(events[i]);
    }
    // The count is read here because the list is gone after the next call.
    g_AsideFreed.fetch_add(list->nCount, std::memory_order_relaxed);
    NkList_Destroy(list);
}

DWORD WINAPI AsideMain(void*)
{
    // The lock is held at the top of each round and given up in the wait and during the frees. The
    // thread has no way out of the loop and ends with the process.
    AcquireSRWLockExclusive(&g_AsideLock);
    for (;;) {
        // A condition variable can wake without a signal, and a batch may have been queued before
        // the wait began, so emptiness is tested again under the lock.
        while (g_Aside->empty())
            SleepConditionVariableSRW(&g_AsideWake, &g_AsideLock, INFINITE, 0);
        std::vector<tASIDE> lists;
        // Swapping takes the whole batch at once and leaves the shared vector empty. The slow
        // frees then run without the lock, and another project can queue its lists meanwhile.
        lists.swap(*g_Aside);
        ReleaseSRWLockExclusive(&g_AsideLock);
        for (const tASIDE& aside : lists)
            FreeAside(aside);
        // The record pool counts what is handed over: its wait covers these frees.
        RecordPool_EndFrees(static_cast<int>(lists.size()));
        AcquireSRWLockExclusive(&g_AsideLock);
    }
}

// Whether the worker runs (started on first use).
bool AsideWorkerReady()
{
    // Holding the lock across the creation keeps two callers from starting two workers. The new
    // thread takes the same lock first, so it cannot run on before the flags below are set.
    AcquireSRWLockExclusive(&g_AsideLock);
    if (!g_AsideStarted && !g_AsideFailed) {
        g_Aside = new (std::nothrow) std::vector<tASIDE>();
        // With the reservation flag the 64 KB is the address space reserved for the stack, not
        // memory committed up front.
        HANDLE thread = g_Aside ? CreateThread(nullptr, 64 * 1024, AsideMain, nullptr,
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                                : nullptr;
        if (thread) {
            SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
            // Closing the handle does not stop the thread; nothing here waits on it or refers to
            // it later.
            CloseHandle(thread);
        }
        g_AsideStarted = thread != nullptr;
        g_AsideFailed = thread == nullptr;
    }
    const bool ready = g_AsideStarted;
    ReleaseSRWLockExclusive(&g_AsideLock);
    return ready;
}

// The event lists of a large project's audio tracks, taken from the tracks (which are left empty)
// for the worker, with their segment lists (giving back a big block's pages takes time too); none when the project is small, the engine may still read envelopes or no
// worker runs. After the views, the clipboard and the Trimmer let go, before the rest goes; the
// lock is held.
std::vector<tASIDE> TakeEventsAside(tPROJECT* p)
{
    // Works in two passes: the first only counts, the second takes the lists. Both use the same
    // test for audio tracks the Trimmer does not hold, so a track left out of the count is not
    // taken either.
    std::vector<tASIDE> lists;
    if (!p->pTracks || Envelope_EngineMayRead())
        return lists;
    int64_t count = 0;
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t->nType == TRACKTYPE_AUDIO && !ModelHook_TrimmerHoldsMedia(t))
            count += Track_GetEventCount(t);
    }
    // The size is tested first, so a session with small projects never starts the thread. With
    // 16383 events the result is empty and the ordinary teardown frees them; with 16384 they go to
    // the worker.
    if (count < kFreeAsideEvents || !AsideWorkerReady())
        return lists;
    // Groups name their members: they go first, as the teardown has them go.
    EventGroup_DestroyAll(p);
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t->nType != TRACKTYPE_AUDIO || ModelHook_TrimmerHoldsMedia(t) || Track_GetEventCount(t) == 0)
            continue;
        // The track gets another list in pEvents in exchange, which is why the failure path below
        // destroys that one before putting the original back.
        tNKLIST* list = Track_TakeEventList(t);
        if (!list)
            continue;
        try {
            // Room for the three entries a track can add is made before the first is pushed. The
            // push_back calls below then cannot throw and leave a list that neither the track nor
            // the vector owns.
            lists.reserve(lists.size() + 3);
        } catch (const std::bad_alloc&) {
            // Back to the track, to go with it as usual.
            NkList_Destroy(t->pEvents);
            t->pEvents = list;
            continue;
        }
        lists.push_back({list, true});
        // The segment lists now belong to the vector. Clearing the track's pointers keeps
        // Track_Destroy from freeing them a second time.
        if (t->pSegments) {
            lists.push_back({t->pSegments, false});
            t->pSegments = nullptr;
        }
        if (t->pSegmentSlots) {
            lists.push_back({t->pSegmentSlots, false});
            t->pSegmentSlots = nullptr;
        }
    }
    return lists;
}

// Hands the lists to the worker; called once the project record is gone.
void FreeEventsAside(std::vector<tASIDE>& lists)
{
    // An empty vector also covers the case where no worker was started and g_Aside may be null, so
    // the code below can use it unchecked.
    if (lists.empty())
        return;
    AcquireSRWLockExclusive(&g_AsideLock);
    bool queued = true;
    try {
        // Queued and announced under one hold of the lock: the worker needs the lock to take the
        // batch, so it cannot report these frees as ended before they were announced.
        g_Aside->insert(g_Aside->end(), lists.begin(), lists.end());
        RecordPool_AnnounceFrees(static_cast<int>(lists.size()));
    } catch (const std::bad_alloc&) {
        queued = false;
    }
    ReleaseSRWLockExclusive(&g_AsideLock);
    if (queued) {
        // Waking after the unlock loses nothing, because the worker tests the vector under the
        // lock before it sleeps.
        WakeConditionVariable(&g_AsideWake);
    } else {
        // Without memory to queue them, the lists are freed on this thread, which costs the caller
        // time but leaks nothing.
        for (const tASIDE& aside : lists)
            FreeAside(aside);
    }
    lists.clear();
}

// The record itself, once nothing is held.
void FreeProjectRecord(tPROJECT* p)
{
    // The lock lives inside the record, so both callers release it before coming here. The media
    // pool is destructed in place for the same reason, and the memory itself goes last.
    ProjectLock_Delete(&p->lock);
    MediaPool_Destruct(&p->mediaPool);
    RecordPool_Release(p->pRecordPool);
    Mem_Free(p);
}

} // namespace

void Project_DeleteTempMedia(tPROJECT* p)
{
    if (!p)
        return;
    // Removes the temporary render and the companion file whose name is the render's path with
    // ".nkl" added. The fields are reset even when there was no file, so a repeated call touches
    // nothing on disk.
    tTEMPRENDERFILE& t = p->tempRender;
    if (t.szPath[0]) {
        if (GetFileAttributesW(t.szPath) != INVALID_FILE_ATTRIBUTES)
            DeleteFileW(t.szPath);
        // A path of PROJECT_PATH_MAX - 1 characters, the four of the suffix and the terminator
        // come to PROJECT_PATH_MAX + 4, which fits in the eight extra.
        wchar_t sidecar[PROJECT_PATH_MAX + 8];
        wsprintfW(sidecar, L"%s.nkl", t.szPath);
        if (GetFileAttributesW(sidecar) != INVALID_FILE_ATTRIBUTES)
            DeleteFileW(sidecar);
    }
    t.szPath[0] = 0;
    t.nStart = 0;
    t.nLength = 0;
    ProjectStamp_Free(&t.stamp);
    // The same value Project_Create gives a fresh record, so it stands for having no stamp.
    t.stamp.nSequence = -1;
}


// Zero is free to mean no project, because the counter is incremented before use and the first
// project gets 1.
uint64_t Project_GetSerial(const tPROJECT* project)
{
    return project ? project->nSerial : 0;
}

tPROJECT* Project_FindCurrent(const tPROJECT* project, uint64_t serial)
{
    // Only the current project is dereferenced; the caller's pointer is merely compared, so it may
    // point to a project already freed. If project 4 was freed and project 5 was made at its
    // address, the pointers match but the serials do not, and the result is null.
    tPROJECT* current = g_CurrentProject;
    return project && current == project && current->nSerial == serial ? current : nullptr;
}

tPROJECT* Project_Create()
{
    // Both windows may hold an event of the project this one replaces.
    ModelHook_CloseEventWindows();
    auto* p = Model_AllocRecord<tPROJECT>();
    if (!p)
        return nullptr;
    // The pool and the lock are set up before the first step that can fail, because the failure
    // path takes the lock and FreeProjectRecord tears both down.
    MediaPool_Construct(&p->mediaPool);
    static std::atomic<uint64_t> s_Serial{0};
    p->nSerial = ++s_Serial;
    p->tempRender.stamp.nSequence = -1;
    ProjectLock_Init(&p->lock, GetCurrentThreadId());
    p->pChangeWord = &p->nOwnChanges;

    p->pRecordPool = RecordPool_Create();
    // The chain stops at the first failure, and later steps are skipped through ok, so the record
    // may be half made when it reaches the cleanup.
    bool ok = p->pRecordPool && NK_SUCCEEDED(MediaPool_InitForProject(&p->mediaPool, p)) &&
              NK_SUCCEEDED(UndoBuffer_Create(p, &p->pUndo)) && NK_SUCCEEDED(Project_CreateVideoCtxs(p));
    if (ok) {
        // The output's kind and project are filled in before the envelope set is given it as
        // owner.
        p->videoOutput.nKind = OBJKIND_VIDEOOUTPUT;
        p->videoOutput.pProject = p;
        EnvelopeSet_Init(&p->outputLanes.envelopes, &p->videoOutput);
        p->pParamSet = Model_New<CProjectParamSet>(p);
        ok = p->pParamSet != nullptr;
    }
    if (ok) {
        // Comes after the video contexts are made, since it walks them to set their formats.
        Project_ResetSettings(p);
        ok = NK_SUCCEEDED(Project_InitContents(p));
    }
    if (!ok) {
        // Taken apart as Project_Destroy does it, under the project's own lock.
        Project_Lock(p, 1);
        FreeProjectContents(p);
        Project_Unlock(p, 1);
        FreeProjectRecord(p);
        return nullptr;
    }
    const tPREFS& prefs = g_Prefs;
    // While this flag is set, szPath holds a display name and not a file path. Project_GetPathName
    // returns null for it and Project_Destroy publishes an empty name.
    p->bUntitled = 1;
    Model_LoadString(IDS_MODEL_UNTITLED, p->szPath, PROJECT_PATH_MAX);
    p->outputLanes.nShowAutomation = static_cast<int32_t>(prefs.vShowAutomation);
    p->pParamSet->m_nWriteMode = prefs.vAutomationWrite;
    p->pParamSet->m_nAdjustMode = prefs.vAutomationAdjust;
    p->pParamSet->m_nAutomationState = prefs.vAutomationState;
    ParamSet_SetAllDefaults(p->pParamSet, TRACKTYPE_VIDEO);
    return p;
}

void Project_ResetSettings(tPROJECT* p)
{
    const tPREFS& prefs = g_Prefs;
    p->nLength = 0;
    p->bInsertTracksAtTop = static_cast<int32_t>(prefs.insertTracksAtTop);
    p->bKeepBypassedFxRunning = prefs.keepBypassedFxRunning ? 1 : 0;

    int32_t contexts = Project_GetVideoCtxCount(p, 0);
    for (int32_t i = 0; i < contexts; ++i) {
        tVIDEORENDERCTX* ctx = Project_GetVideoCtx(p, i);
        // Each context has its own critical section, held only while its format and preview
        // settings change. It is left again before the rebuild, which is done once, for the first
        // context.
        EnterCriticalSection(&ctx->cs);
        VideoCtx_InitFormat(&ctx->format);
        ctx->anPreviewSettings[0] = prefs.pref10180;
        ctx->anPreviewSettings[1] = prefs.pref10181;
        LeaveCriticalSection(&ctx->cs);
        if (i == 0)
            VideoCtx_Rebuild(p, nullptr, 0);
    }

    // A negative id means no target: Project_GetEditPreviewTarget reports false for it.
    p->editPreview.nId = -1;
    p->editPreview.nEdge = 0;
    p->editPreview.nId2 = -1;
    p->editPreview.nFlag = 0;
    p->outputLanes.bCollapsed = 0;
    p->outputLanes.nHeight = prefs.defaultVideoTrackHeight;

    p->camera.Init(prefs.defaultFieldOfView, 1.0);
    ModelHook_CompositeTreeFree(&p->pCompositor, nullptr);
    BusModel_InitProps(&p->audio);

    p->lowPass.bEnabled = static_cast<int32_t>(prefs.lowPassEnable);
    p->lowPass.nCutoffHz = prefs.lowPassCutoff;
    p->lowPass.nOrder = prefs.lowPassOrder;
    p->nChangeCount = 0;
    p->audio.nResampleQuality = prefs.resampleQuality;

    tTIMEFORMAT& tf = p->timeFormat;
    tf.nKind = static_cast<int32_t>(prefs.defaultTimeFormat);
    tf.nSampleRate = static_cast<int32_t>(prefs.defaultSampleRate);
    tf.dFrameRate = prefs.defaultFrameRate;
    tf.dTempo = prefs.defaultTempo;
    tf.nOffset = prefs.defaultRulerOffset;
    tf.nTimeSignature = static_cast<int32_t>(prefs.defaultTimeSignature);
    tf.nReserved = kTimeFormatLastWord;
    CopyPath(p->szRecordFolder, prefs.recordPath);
    // The application's two record folders follow the preference as well, so creating a project
    // overwrites whatever they held.
    CopyPath(g_RecordFolder, prefs.recordPath);
    CopyPath(g_RecordFolder2, prefs.recordPath);
    CopyPath(p->szPrerenderFolder, prefs.prerenderFolder);

    p->bVideoSwitch = static_cast<int32_t>(prefs.videoSwitch);
    p->dFrameRate2 = prefs.defaultFrameRate;

    // Must stay in the order of kSummaryIds.
    const wchar_t* summary[kSummaryItems] = {prefs.summaryEngineer, prefs.summaryTitle, prefs.summaryArtist,
                                             prefs.summaryCopyright, prefs.summaryComments};
    for (int i = 0; i < kSummaryItems; ++i)
        Summary_SetItem(&p->summary, kSummaryIds[i], summary[i]);

    p->cdDisc.nFirstTrack = 1;
    p->cdDisc.szText[0] = 0;
}

NKRESULT Project_InitContents(tPROJECT* p)
{
    // On failure this returns at once and leaves what it has made in the record;
    // Project_DestroyContents, reached from Project_Create's failure path, takes it apart. At 1000
    // tracks per type the track list is grown to 2001 slots.
    NKRESULT hr = Model_CreateList(&p->pTracks, 4, 16, 16, kTrackListFlags);
    // The engines read the list without the lock: its storage is made for every track a project
    // may have, so that adding one never moves it under them.
    if (NK_SUCCEEDED(hr))
        hr = NkList_GrowAllocated(p->pTracks, 2 * PROJECT_TRACK_LIMIT_PER_TYPE + 1);
    if (NK_SUCCEEDED(hr))
        hr = Model_CreateList(&p->pRemovedTracks, 4, 16, 16, kTrackListFlags);
    if (NK_FAILED(hr))
        return hr;
    // The fields are passed by address so that each new list lands straight in the project, where
    // teardown finds it even if a later one fails.
    tNKLIST** markerLists[] = {&p->pMarkers, &p->pRegions, &p->pCommandMarkers, &p->pKeyframeMarkers, &p->pCdTracks};
    for (tNKLIST** list : markerLists) {
        hr = Model_CreateList(list, 4, 16, 16, kMarkerListFlags);
        if (NK_FAILED(hr)) {
            *list = nullptr;
            return hr;
        }
    }
    hr = Project_CreateEventGroups(p);
    if (NK_FAILED(hr))
        return hr;

    wchar_t name[64];
    Model_LoadString(IDS_MODEL_VIDEORULER, name, 64);
    tTRACK* ruler = nullptr;
    hr = Track_CreateInList(&ruler, p, TRACKTYPE_VIDEO, nullptr, -1, name);
    // A missing track with a success code would look like success to the caller, so it is turned
    // into an out-of-memory failure.
    if (!ruler)
        return NK_FAILED(hr) ? hr : NK_E_OUTOFMEMORY;
    ruler->nListIndex = TRACK_RULER_INDEX;
    ruler->nDisplayNumber = TRACK_RULER_INDEX;
    // Stored before hr is tested: if a track came back together with a failure, the project
    // already owns it and the teardown frees it.
    p->pRulerTrack = ruler;
    if (NK_FAILED(hr))
        return hr;

    // The prerendered files the project names (list 0) and the ones being made (list 1) are the
    // project's; the prerender cache works on them.
    for (tNKLIST*& list : p->apPrerender) {
        hr = Model_CreateList(&list, 4, 8, 8, NKLIST_HEAP | NKLIST_NOSHRINK);
        if (NK_FAILED(hr))
            return hr;
    }
    // Runs after both lists exist, since it works on them.
    hr = ModelHook_PrerenderCreateLists(p);
    if (NK_SUCCEEDED(hr))
        hr = Ripple_Init(&p->ripple);
    if (NK_SUCCEEDED(hr))
        hr = MediaBin_CreateRoot(p);
    return hr;
}

void Project_DestroyContents(tPROJECT* p)
{
    // The ruler joins the removed tracks and is destroyed with them below. It is destroyed
    // directly when that list is missing or cannot take it, so this has to come before the list
    // goes.
    if (p->pRulerTrack) {
        if (!p->pRemovedTracks || NK_FAILED(Project_AddRemovedTrack(p, p->pRulerTrack)))
            Track_Destroy(p, p->pRulerTrack);
        p->pRulerTrack = nullptr;
    }
    EventGroup_DestroyAll(p);
    if (p->pRemovedTracks) {
        Project_DestroyRemovedTracks(p);
        NkList_Destroy(p->pRemovedTracks);
        p->pRemovedTracks = nullptr;
    }
    if (p->pTracks) {
        while (p->pTracks->nCount > 0) {
            // Taken from the end, so no entries need to move up: three tracks go as 2, 1, 0. Each
            // leaves the list before it is destroyed, so code run by Track_Destroy does not find a
            // dead track there.
            int32_t last = p->pTracks->nCount - 1;
            tTRACK* track = static_cast<tTRACK**>(p->pTracks->pItems)[last];
            NkList_DeleteList(p->pTracks, last, 1, 0);
            Track_Destroy(p, track);
        }
        NkList_Destroy(p->pTracks);
        p->pTracks = nullptr;
    }
    DestroyMarkerList(p->pMarkers);
    DestroyMarkerList(p->pRegions);
    DestroyMarkerList(p->pCommandMarkers);
    DestroyMarkerList(p->pKeyframeMarkers);
    DestroyMarkerList(p->pCdTracks);
    ModelHook_PrerenderFreeLists(p);
    for (tNKLIST*& list : p->apPrerender) {
        NkList_Destroy(list);
        list = nullptr;
    }
    Project_DeleteTempMedia(p);
    Ripple_Free(&p->ripple);
    MediaBin_DestroyRoot(p);
}

NKRESULT Project_Destroy(tPROJECT* p, int)
{
    if (!p)
        return NK_S_OK;
    // Held exclusively through the whole teardown. The second parameter is unnamed and has no
    // effect.
    Project_Lock(p, 1);
    // No timeline keeps editing the envelopes of a project that is going away.
    EnvelopeEdit_ForgetProject(p);
    if (g_Prefs.emptyClipboardOnClose)
        ModelHook_ClearClipboard();
    ModelHook_TrimmerSuspendMedia(p, 0);
    std::vector<tASIDE> aside = TakeEventsAside(p);
    FreeProjectContents(p);
    Project_Unlock(p, 1);
    // So that the title can still name the project that was closed.
    CopyPath(g_CurrentProjectName, p->bUntitled ? L"" : p->szPath);
    // Cleared before the record is freed, so that the global does not keep pointing at released
    // memory.
    if (g_CurrentProject == p)
        g_CurrentProject = nullptr;
    FreeProjectRecord(p);
    FreeEventsAside(aside);
    return NK_S_OK;
}

void Project_WaitForDestroys()
{
    RecordPool_WaitForReleases();
}

LONG Project_GetEventsFreedAside()
{
    return g_AsideFreed.load(std::memory_order_relaxed);
}

void Project_AttachChangeWord(tPROJECT* p, std::atomic<LONG>* word)
{
    if (!p)
        return;
    // A null word selects the project's own. Bits pending in the own word are dropped by the next
    // line, not carried over to the new one.
    p->pChangeWord = word ? word : &p->nOwnChanges;
    p->nOwnChanges = 0;
}

void Project_DetachChangeWord(tPROJECT* p)
{
    // Unlike attaching, this leaves the own word's value alone, and bits already set in the shared
    // word stay there.
    if (p)
        p->pChangeWord = &p->nOwnChanges;
}

std::atomic<LONG>* Project_GetChangeWord(tPROJECT* p)
{
    return p ? p->pChangeWord : nullptr;
}

void Project_OrChanges(tPROJECT* p, uint32_t bits)
{
    Model_OrChanges(p, bits);
}

void Project_BumpChangeCount(tPROJECT* p, int32_t delta)
{
    if (p)
        p->nChangeCount = Model_BumpCounter(p->nChangeCount, delta);
}

void Project_SetDirtyFlag(tPROJECT* p, int32_t value)
{
    // The general change is raised below even for a null project or an unchanged value. The extra
    // dirty flag has a plain setter that raises nothing.
    if (p)
        p->bDirty = value;
    Model_OrGeneralChanges(GENCHG_DIRTY);
}

int32_t Project_GetDirtyFlag(tPROJECT* p)
{
    return p ? p->bDirty : 0;
}

void Project_SetExtraDirtyFlag(tPROJECT* p, int32_t value)
{
    if (p)
        p->bExtraDirty = value;
}

int32_t Project_GetExtraDirtyFlag(tPROJECT* p)
{
    return p ? p->bExtraDirty : 0;
}

bool Project_IsDirty(tPROJECT* p)
{
    if (!p)
        return false;
    // One of four signs is enough: a nonzero modified count, mute and solo states that differ from
    // the saved ones, or either of the two flags, which are set without going through the undo
    // buffer.
    return UndoBuffer_GetModifiedCount(p->pUndo) != 0 || !UndoBuffer_IsAtSavedMuteSolo(p) || p->bExtraDirty ||
           p->bDirty;
}

tUNDOBUFFER* Project_GetUndoManager(tPROJECT* p)
{
    return p ? p->pUndo : nullptr;
}

void Project_SetUndoManager(tPROJECT* p, tUNDOBUFFER* undo)
{
    // The previous buffer is not freed here. Whatever is stored when the project goes is destroyed
    // by FreeProjectContents.
    if (p)
        p->pUndo = undo;
}

void Project_ClearUndoAutosaveFlag(tPROJECT* p)
{
    if (p)
        UndoBuffer_ClearAutosaveFlag(p->pUndo);
}

int32_t Project_GetUndoAutosaveFlag(tPROJECT* p)
{
    return p ? UndoBuffer_GetAutosaveFlag(p->pUndo) : 0;
}

tNKLIST* Project_GetTracks(tPROJECT* p)
{
    PROJECT_EXPECT_LOCK(p, 0);
    return p->pTracks;
}

int32_t Project_CountTracksOfType(tPROJECT* p, int32_t type)
{
    PROJECT_EXPECT_LOCK(p, 0);
    if (!p || !p->pTracks)
        return 0;
    int32_t n = 0;
    auto** tracks = static_cast<tTRACK**>(p->pTracks->pItems);
    for (int32_t i = 0; i < p->pTracks->nCount; ++i)
        if (tracks[i]->nType == type)
            ++n;
    return n;
}

tNKLIST* Project_GetRemovedTracks(tPROJECT* p)
{
    PROJECT_EXPECT_LOCK(p, 0);
    return p->pRemovedTracks;
}

tTRACK* Project_GetVideoRulerTrack(tPROJECT* p)
{
    PROJECT_EXPECT_LOCK(p, 0);
    return p->pRulerTrack;
}

tMEDIAPOOL* Project_GetMediaPool(tPROJECT* p)
{
    return &p->mediaPool;
}

void* Project_GetMediaBins(tPROJECT* p)
{
    return p->pMediaBins;
}

tNKLIST* Project_GetMarkers(tPROJECT* p)
{
    PROJECT_EXPECT_LOCK(p, 0);
    return p->pMarkers;
}

tNKLIST* Project_GetRegions(tPROJECT* p)
{
    PROJECT_EXPECT_LOCK(p, 0);
    return p->pRegions;
}

tNKLIST* Project_GetCommandMarkers(tPROJECT* p)
{
    PROJECT_EXPECT_LOCK(p, 0);
    return p->pCommandMarkers;
}

tNKLIST* Project_GetKeyframeMarkers(tPROJECT* p)
{
    PROJECT_EXPECT_LOCK(p, 0);
    return p ? p->pKeyframeMarkers : nullptr;
}

tNKLIST* Project_GetPrerenderList(tPROJECT* p)
{
    PROJECT_EXPECT_LOCK(p, 0);
    return p->apPrerender[0];
}

tNKLIST* Project_GetCdTracks(tPROJECT* p)
{
    PROJECT_EXPECT_LOCK(p, 0);
    return p ? p->pCdTracks : nullptr;
}

tCDDISCRECORD* Project_GetCdDiscRecord(tPROJECT* p)
{
    return &p->cdDisc;
}

int64_t Project_GetCdPregapOffset(tPROJECT* p)
{
    // Positions count 100-nanosecond units, so this many make two seconds.
    constexpr int64_t kTwoSeconds = 20000000;
    tNKLIST* list = Project_GetCdTracks(p);
    if (!list)
        return 0;
    for (int32_t i = 0; i < list->nCount; ++i) {
        // Marks without the low flag bit are skipped, and the first one with it decides, by list
        // order. At 5000000 (half a second) the result is -15000000, the shift that leaves two
        // seconds before the mark; at 30000000 it is 0.
        auto* mark = static_cast<_nkmarker**>(list->pItems)[i];
        if (!mark || !(mark->wFlags & 1))
            continue;
        return mark->nPosition < kTwoSeconds ? mark->nPosition - kTwoSeconds : 0;
    }
    return 0;
}

int64_t Project_GetLength(tPROJECT* p)
{
    PROJECT_EXPECT_LOCK(p, 0);
    return p->nLength;
}

tPROJECTSUMMARY* Project_GetSummary(tPROJECT* p)
{
    return &p->summary;
}

const wchar_t* Project_GetPathName(tPROJECT* p)
{
    if (!p || p->bUntitled)
        return nullptr;
    return p->szPath;
}

NKRESULT Project_SetPathName(tPROJECT* p, const wchar_t* path)
{
    // A path that does not fit is refused instead of being cut short by CopyPath, which would name
    // a different file.
    if (!p || !path || !*path || std::wcslen(path) >= PROJECT_PATH_MAX)
        return NK_E_INVALIDARG;
    // An untitled project is let through even when the text is equal, because its szPath is only
    // the display name and the flag still has to be cleared.
    if (!p->bUntitled && std::wcscmp(p->szPath, path) == 0)
        return NK_S_FALSE;
    CProjectLock lock(p, 1);
    CopyPath(p->szPath, path);
    p->bUntitled = 0;
    return NK_S_OK;
}

void Project_PublishPathName(tPROJECT* p)
{
    // Setting a path does not do this by itself; the global name changes only here and when a
    // project is destroyed.
    CopyPath(g_CurrentProjectName, p && !p->bUntitled ? p->szPath : L"");
}

wchar_t* Project_GetPrerenderFolder(tPROJECT* p)
{
    return p->szPrerenderFolder;
}

const wchar_t* Project_EnsureRecordFolder(tPROJECT* p)
{
    const wchar_t* folder = p ? p->szRecordFolder : g_Prefs.recordPath;
    // Missing parent folders are created too. An empty folder setting is returned as it is, and
    // the path is returned whether or not the creation worked, so callers have to cope with a
    // folder that is absent.
    if (folder[0] && GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES)
        SHCreateDirectoryExW(nullptr, folder, nullptr);
    return folder;
}

NKRESULT Project_SetRecordFolderChanged(tPROJECT* p)
{
    if (!p)
        return NK_E_INVALIDARG;
    if (p->dwFlags & PRJF_RECORDFOLDERCHANGED)
        return NK_S_FALSE;
    CProjectLock lock(p, 1);
    p->dwFlags |= PRJF_RECORDFOLDERCHANGED;
    return NK_S_OK;
}

int32_t Project_IsRecordFolderChanged(tPROJECT* p)
{
    if (!p)
        return 0;
    CProjectLock lock(p, 0);
    return (p->dwFlags & PRJF_RECORDFOLDERCHANGED) ? 1 : 0;
}

void* Project_GetTrimmerState(tPROJECT* p)
{
    return p ? p->pTrimmerHistory : nullptr;
}

void* Project_SetTrimmerState(tPROJECT* p, void* state)
{
    if (!p)
        return nullptr;
    // The old state is handed back and not freed, which leaves it to the caller to dispose of.
    void* old = p->pTrimmerHistory;
    p->pTrimmerHistory = state;
    return old;
}

NKRESULT Project_SetFrameRate(tPROJECT* p, double rate)
{
    // The finite test is needed for NaN, which compares false with 0.0 and would pass the second
    // check.
    if (!p || !std::isfinite(rate) || rate <= 0.0)
        return NK_E_INVALIDARG;
    if (p->timeFormat.dFrameRate == rate)
        return NK_S_FALSE;
    CProjectLock lock(p, 1);
    p->timeFormat.dFrameRate = rate;
    return NK_S_OK;
}

double Project_GetTempo(tPROJECT* p)
{
    return p->timeFormat.dTempo;
}

double Project_GetDefaultTempo(tPROJECT*)
{
    return g_Prefs.defaultTempo;
}

int64_t Project_GetRulerOffset(tPROJECT* p)
{
    return p->timeFormat.nOffset;
}

tTIMEFORMAT* Project_GetTimeFormat(tPROJECT* p)
{
    // Points into the record, so it lasts as long as the project. Writing through it skips the
    // checks and the lock of Project_SetFrameRate.
    return &p->timeFormat;
}

int32_t Project_GetResampleQuality(tPROJECT* p)
{
    return p->audio.nResampleQuality;
}

NKRESULT Project_SetResampleQuality(tPROJECT* p, int32_t quality)
{
    if (!p || quality < 0)
        return NK_E_INVALIDARG;
    if (p->audio.nResampleQuality == quality)
        return NK_S_FALSE;
    CProjectLock lock(p, 1);
    p->audio.nResampleQuality = quality;
    // Raised after the value is stored and while the lock is still held, so whoever reacts to the
    // bit and takes the lock reads the new quality.
    Model_OrChanges(p, PRJCHG_ENGINE);
    return NK_S_OK;
}

void Project_SetBypassedFxRunning(tPROJECT* project, int keepRunning)
{
    // The field is atomic, so no lock is taken. Relaxed order is enough for a lone switch that
    // publishes no other data.
    if (project)
        project->bKeepBypassedFxRunning.store(keepRunning ? 1 : 0, std::memory_order_relaxed);
}

int32_t Project_GetInsertTracksAtTop(tPROJECT* p)
{
    return p->bInsertTracksAtTop;
}

NKRESULT Project_GetCameraSettings(tPROJECT* p, tCAMERASETTINGS* out)
{
    if (!p || !out)
        return NK_E_INVALIDARG;
    CProjectLock lock(p, 0);
    *out = p->camera;
    return NK_S_OK;
}

NKRESULT Project_SetCameraSettings(tPROJECT* p, const tCAMERASETTINGS* in)
{
    if (!p || !in)
        return NK_E_INVALIDARG;
    // Compares raw bytes, padding included. Equal settings with different padding count as a
    // change, which costs just one extra copy.
    if (std::memcmp(&p->camera, in, sizeof(*in)) == 0)
        return NK_S_FALSE;
    CProjectLock lock(p, 1);
    p->camera = *in;
    return NK_S_OK;
}

void** Project_GetCompositor(tPROJECT* p)
{
    return &p->pCompositor;
}

bool Project_GetEditPreviewTarget(tPROJECT* p, int64_t* id, int32_t* edge, int64_t* id2, int32_t* flag)
{
    if (!p)
        return false;
    CProjectLock lock(p, 0);
    // Each output is optional. Those given are filled even when there is no target, so the return
    // value, not the id, tells the caller whether they mean something.
    if (id)
        *id = p->editPreview.nId;
    if (edge)
        *edge = p->editPreview.nEdge;
    if (id2)
        *id2 = p->editPreview.nId2;
    if (flag)
        *flag = p->editPreview.nFlag;
    return p->editPreview.nId >= 0;
}

NKRESULT Project_SetEditPreviewTarget(tPROJECT* p, int64_t id, int32_t edge, int64_t id2, int32_t flag)
{
    if (!p)
        return NK_E_INVALIDARG;
    tEDITPREVIEWTARGET& t = p->editPreview;
    // All four values must match for the call to count as no change. Passing a negative id clears
    // the target.
    if (t.nId == id && t.nEdge == edge && t.nId2 == id2 && t.nFlag == flag)
        return NK_S_FALSE;
    CProjectLock lock(p, 1);
    t.nId = id;
    t.nEdge = edge;
    t.nId2 = id2;
    t.nFlag = flag;
    return NK_S_OK;
}

tLOWPASSSETTINGS* Project_GetLowPassSettings(tPROJECT* p)
{
    return &p->lowPass;
}

int32_t Project_GetVideoSwitch(tPROJECT* p)
{
    return p->bVideoSwitch;
}

double Project_GetVideoSwitchValue(tPROJECT*)
{
    return 0.0;
}
