/*
 * Edits the chains of video plug-ins that belong to tracks, events, media, generators and the
 * project output, along with the keyframes inside each plug-in's cache. A chain is addressed by a
 * kind and an owner pointer, which VideoFx_ChainSlot turns into the address of the list pointer,
 * so that an insert can create a list that is still null. Callers of VideoFx_InsertPlugIn follow
 * it with VideoFx_SetHostContext, and through that context a plug-in's change report finds its
 * cache again and becomes a keyframe. Appending to or removing from a track or output chain opens
 * an undo step, saves the before-image, alters the list under the exclusive project lock, then
 * raises change flags and notifies. The window and the timeline are reached only through the hook
 * table.
 */
#include "model/video_fx.h"
#include "nkrefcount.h"

#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "model/transitions.h"
#include "model/track.h"
#include "nklist.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace {

// Zeroed, so each hook is null until VideoFx_SetHooks runs. Every use tests its pointer first,
// which lets the model run with no window attached.
tVIDEOFXHOOKS g_Hooks = {};

constexpr uint32_t kGenVideoFx = 0x10000;        // a video effect changed
constexpr uint32_t kGenKeyframeTimes = 0x800;    // keyframe times changed
constexpr uint32_t kGenKeyframe = 0x40000;       // one keyframe changed
constexpr UINT kWndKeyframeChanged = 1647;
constexpr UINT kWndMediaFxAdded = 1646;
// VideoFx_ApplyPreset returns this when the index is not below the plug-in's preset count.
constexpr NKRESULT kPresetPastEnd = static_cast<NKRESULT>(0x8004E00A);
// Counts the terminating zero, so a preset name has at most 259 characters.
constexpr int32_t kPresetNameChars = 260;
// Times saturate here instead of wrapping to negative when VideoFx_EditKeyframeRange moves them
// later.
constexpr int64_t kMaxTime = 0x7FFFFFFFFFFFFFFFLL;

// Old class ids the chains read as their present ones.
const tNKGUIDMAP kGuidMap[] = {
    {{0x5B934F21, 0x5251, 0x11D2, {0x95, 0xCC, 0x00, 0xC0, 0x4F, 0x8E, 0xDC, 0x2D}},
     {0xA6C9EF42, 0x1467, 0x47BE, {0x8D, 0xFF, 0x0F, 0xC2, 0xFE, 0xC0, 0x75, 0x02}}},
};

// Points straight into the list's storage. The code fetches it again after an insert or delete
// instead of keeping the old pointer.
tNKVIDEOKEYFRAME* Keys(const tNKVIDEOFILTERCACHE* c)
{
    return c && c->pKeyframes ? static_cast<tNKVIDEOKEYFRAME*>(c->pKeyframes->pItems) : nullptr;
}

int32_t KeyCount(const tNKVIDEOFILTERCACHE* c)
{
    return NkVideoKeyframe_GetCount(c);
}

tNKVIDEOFILTERCACHE* At(const tNKLIST* chain, int32_t i)
{
    return NkVideoPlugin_GetCache(chain, i);
}

// The host context: a COM object with the chain kind, the cache's cookie and the owner.
class CVideoFxHostContext final : public INkVideoHostContext {
public:
    CVideoFxHostContext(int32_t kind, int32_t cookie, void* owner) : m_kind(kind), m_cookie(cookie), m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_INkVideoHostContext) {
            *out = static_cast<INkVideoHostContext*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object, m_refs included, is gone once
        // Model_Delete has run.
        LONG n = m_refs.Release();
        if (n == 0)
            Model_Delete(this);
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE OnParamsChanged() override { return VideoFxHost_OnParamsChanged(this); }

    uint32_t m_reserved = 0;
    // Zero means the context belongs to no chain, and change reports from it are ignored.
    int32_t m_kind;
    CNkRefCount m_refs;
    // Identifies the cache by cookie, not by index or pointer, so reordering the chain does not
    // break the link, and a plug-in that has left the chain is simply not found.
    int32_t m_cookie;
    // A plain pointer with no reference taken. It is dereferenced again at each change report, so
    // the owner must live as long as the plug-in can still report.
    void* m_owner;
};

// The owner is cast and read only for the four track kinds; for other kinds it may be a different
// structure. A track that is not a video track gives null, because its block holds no video
// chains.
tTRACK* TrackOf(int32_t kind, void* owner)
{
    switch (kind) {
    case VFXCHAIN_TRACK: case VFXCHAIN_TRACK2: case VFXCHAIN_COMPOSITOR: case VFXCHAIN_PARENTCOMPOSITOR: {
        auto* t = static_cast<tTRACK*>(owner);
        return t && t->nKind == OBJKIND_TRACK && t->nType == TRACKTYPE_VIDEO ? t : nullptr;
    }
    default:
        return nullptr;
    }
}

// The media of a generator or media chain: the media itself, or an event's active take's.
tMEDIA* MediaOf(int32_t kind, void* owner)
{
    if ((kind != VFXCHAIN_GENERATOR && kind != VFXCHAIN_MEDIA) || !owner)
        return nullptr;
    // The kind is read through a bare int32_t pointer before the type is known, which requires it
    // to be the first field of both tMEDIA and tEVENT.
    const int32_t objectKind = *static_cast<int32_t*>(owner);
    if (objectKind == OBJKIND_MEDIA)
        return static_cast<tMEDIA*>(owner);
    auto* e = static_cast<tEVENT*>(owner);
    if (objectKind != OBJKIND_EVENT || e->nType != TRACKTYPE_VIDEO || !e->pActiveTake)
        return nullptr;
    return e->pActiveTake->pMedia;
}

// Gives null for a null owner, for an object that is not an event and for an event that is not
// video, so callers can pass any model object that begins with its kind.
tVIDEOEVENTPROPS* VideoProps(void* owner)
{
    auto* e = static_cast<tEVENT*>(owner);
    return e && e->nKind == OBJKIND_EVENT && e->nType == TRACKTYPE_VIDEO ? e->props.pVideo : nullptr;
}

// Lane parameter types of the track chains.
int32_t LaneTypeOf(int32_t kind)
{
    switch (kind) {
    case VFXCHAIN_TRACK:            return PARAM_FXLANE;
    case VFXCHAIN_COMPOSITOR:       return PARAM_COMPOSITELANE;
    case VFXCHAIN_PARENTCOMPOSITOR: return PARAM_PARENTLANE;
    // Zero means there is no automation lane, and VFXCHAIN_TRACK2 ends up here too.
    // VideoFxHost_OnParamsChanged then stores a keyframe without writing automation.
    default:                        return 0;
    }
}

NKRESULT SaveStateInto(tNKVIDEOFILTERCACHE* cache, HGLOBAL* state, uint32_t* size)
{
    return NkVideoFilterCache_SaveState(cache, state, size);
}

void Redraw()
{
    if (g_Hooks.pfnRedrawTimeline)
        g_Hooks.pfnRedrawTimeline();
}

// Sorts by time and keeps the order of equal times. With shiftedFirst, a shifted keyframe goes
// ahead of an unshifted one at the same time: a plain key and a shifted key both at 100 end up
// shifted, plain, and the duplicate pass then deletes the plain one.
void SortKeys(tNKVIDEOFILTERCACHE* c, bool shiftedFirst)
{
    tNKVIDEOKEYFRAME* k = Keys(c);
    std::stable_sort(k, k + KeyCount(c), [shiftedFirst](const tNKVIDEOKEYFRAME& a, const tNKVIDEOKEYFRAME& b) {
        if (a.nTime != b.nTime)
            return a.nTime < b.nTime;
        return shiftedFirst && (a.dwFlags & NKVKF_SHIFTED) && !(b.dwFlags & NKVKF_SHIFTED);
    });
}

// The post pass runs last, so a cache carrying both switches ends up in the group at the end of
// the chain.
void ApplyPrePost(tNKLIST* chain)
{
    VideoFxChain_MovePreToFront(chain, 0);
    VideoFxChain_MovePostToEnd(chain, 0);
}

} // namespace

// Copies the table, so the caller's structure need not stay alive. Null clears every hook.
void VideoFx_SetHooks(const tVIDEOFXHOOKS* hooks)
{
    g_Hooks = hooks ? *hooks : tVIDEOFXHOOKS{};
}

const tVIDEOFXHOOKS& VideoFx_GetHooks()
{
    return g_Hooks;
}

const tNKGUIDMAP* VideoFx_GuidMap(int32_t* rows)
{
    if (rows)
        *rows = static_cast<int32_t>(sizeof(kGuidMap) / sizeof(kGuidMap[0]));
    return kGuidMap;
}

// Returns the address of the list pointer, not the list. A null result means the kind and owner do
// not name a chain, while a slot holding null is a valid chain with nothing in it yet.
tNKLIST** VideoFx_ChainSlot(int32_t kind, void* owner)
{
    if (tTRACK* t = TrackOf(kind, owner)) {
        tVIDEOTRACKBLOCK& v = t->block.video;
        switch (kind) {
        case VFXCHAIN_TRACK:            return &v.pFxChain;
        case VFXCHAIN_TRACK2:           return &v.pMaskChain;
        case VFXCHAIN_COMPOSITOR:       return &v.composite.pCompositorChain;
        case VFXCHAIN_PARENTCOMPOSITOR: return &v.parentComposite.pCompositorChain;
        }
    }
    // A generator or media kind with a video event as owner also gets into this block, matches no
    // case and goes on to MediaOf, which takes the media of the active take.
    if (tVIDEOEVENTPROPS* p = VideoProps(owner)) {
        switch (kind) {
        case VFXCHAIN_EVENT:   return &p->pFxChain;
        case VFXCHAIN_FADEIN:  return &p->pFadeInTransition;
        case VFXCHAIN_FADEOUT: return &p->pFadeOutTransition;
        }
    }
    if (kind == VFXCHAIN_OUTPUT) {
        tPROJECT* p = VideoFx_ProjectOf(kind, owner);
        return p ? &p->pOutputFx : nullptr;
    }
    if (tMEDIA* m = MediaOf(kind, owner)) {
        // The media already holds the address of the generator's list pointer, so that value is
        // passed on as it stands; for media effects the address of the field itself is taken.
        if (kind == VFXCHAIN_GENERATOR)
            return reinterpret_cast<tNKLIST**>(m->ppGenPlugInList);
        return reinterpret_cast<tNKLIST**>(&m->pMediaFx);
    }
    return nullptr;
}

tPROJECT* VideoFx_ProjectOf(int32_t kind, void* owner)
{
    if (tTRACK* t = TrackOf(kind, owner))
        return t->pProject;
    // A video event answers through its track for every chain kind, generator and media included,
    // so the pool lookup below serves only a media passed as the owner. An event on no track has
    // no project.
    if (VideoProps(owner))
        return static_cast<tEVENT*>(owner)->pTrack ? static_cast<tEVENT*>(owner)->pTrack->pProject : nullptr;
    if (tMEDIA* m = MediaOf(kind, owner)) {
        // A media knows no project: the current one, when its pool holds it.
        tMEDIA* found = nullptr;
        // The id has to lead back to this very object. Ids alone would let a media from another
        // project pass for the one in the current pool that has the same number.
        return g_CurrentProject && NK_SUCCEEDED(MediaPool_FindById(&g_CurrentProject->mediaPool, m->nMediaId, &found)) &&
                       found == m
                   ? g_CurrentProject
                   : nullptr;
    }
    // Accepts three owners: null for the current project, a video output for the project it
    // belongs to, and anything else is taken to be a tPROJECT.
    if (kind == VFXCHAIN_OUTPUT) {
        if (!owner)
            return g_CurrentProject;
        int32_t ownerKind = *static_cast<int32_t*>(owner);
        if (ownerKind == OBJKIND_VIDEOOUTPUT)
            return static_cast<tVIDEOOUTPUT*>(owner)->pProject;
        return static_cast<tPROJECT*>(owner);
    }
    return nullptr;
}

int32_t VideoFx_GetCount(const tNKLIST* chain)
{
    return chain ? chain->nCount : 0;
}

// Takes no lock and opens no undo step; both are the caller's job, as is setting the host context
// afterwards. Returns the cache, which the chain now owns, or null. A list created here stays in
// the slot, empty, if a later step fails.
tNKVIDEOFILTERCACHE* VideoFx_InsertPlugIn(tNKLIST** chain, const GUID& clsid, int32_t position, int32_t preset)
{
    if (!chain)
        return nullptr;
    tNKPLUGINNODE node;
    // Zero means found. An unknown class id is turned away before a list or cache is made.
    if (NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &clsid, &node) != 0)
        return nullptr;
    if (!*chain && NK_FAILED(NkVideoPlugin_CreateCacheList(chain)))
        return nullptr;
    tNKVIDEOFILTERCACHE* cache = NkVideoFilterCache_New();
    if (!cache)
        return nullptr;
    if (NK_FAILED(NkVideoFilterCache_Init(cache, &clsid, node.nKind, 0))) {
        NkVideoFilterCache_Delete(cache);
        return nullptr;
    }
    cache->nCookie = NkVideoFilterCache_CreateNewCookie();
    // Any position outside the chain means the end: with three plug-ins, -1 and 7 both become 3.
    if (position < 0 || position > (*chain)->nCount)
        position = (*chain)->nCount;
    // The list stores the pointer, not the cache, so a cache that could not be listed has no owner
    // and must be deleted here.
    if (NK_FAILED(NkList_InsertList(*chain, position, &cache, 1))) {
        NkVideoFilterCache_Delete(cache);
        return nullptr;
    }
    // A negative preset means none. The result is dropped on purpose: a preset that does not load
    // leaves the plug-in in the chain.
    if (preset >= 0)
        (void)VideoFx_ApplyPreset(nullptr, cache, preset);
    if (node.nKind == NKVPKIND_TRANSITION)
        Transition_RememberUsed(clsid);
    return cache;
}

// Must run again whenever a cache gets a new owner or chain kind, because the context fixes both
// when it is made. Plug-ins without the host-aware interface are left alone.
void VideoFx_SetHostContext(tNKVIDEOFILTERCACHE* cache, void* owner, int32_t kind)
{
    if (!cache || !cache->pHostAware)
        return;
    // The plug-in needs at least one keyframe before it gets a context, since it may report a
    // change as soon as it has one.
    if (KeyCount(cache) == 0)
        NkVideoKeyframe_InsertSmart(cache, 0, -1, -1);
    // Releases only the cache's own reference. The cookie, kind and owner in the old context would
    // be stale, so it is replaced and not updated.
    if (cache->pHostContext) {
        cache->pHostContext->Release();
        cache->pHostContext = nullptr;
    }
    bool owned = kind == VFXCHAIN_EVENT || kind == VFXCHAIN_TRACK || kind == VFXCHAIN_TRACK2 ||
                 kind == VFXCHAIN_GENERATOR || kind == VFXCHAIN_MEDIA || kind == VFXCHAIN_FADEIN ||
                 kind == VFXCHAIN_FADEOUT || kind == VFXCHAIN_COMPOSITOR || kind == VFXCHAIN_PARENTCOMPOSITOR;
    // The output's context keeps its owner too: a plug-in of a project that is not the current one
    // must not change the current project's chain.
    int32_t stored = owned || kind == VFXCHAIN_OUTPUT ? kind : 0;
    // An unknown kind is stored as 0 with a null owner, which makes VideoFxHost_OnParamsChanged
    // return at once.
    auto* context = Model_New<CVideoFxHostContext>(stored, cache->nCookie, stored ? owner : nullptr);
    if (!context)
        return;
    cache->pHostContext = context;   // the one reference made with it
    reinterpret_cast<INkVideoHostAware*>(cache->pHostAware)->SetHostContext(context);
}

tNKVIDEOFILTERCACHE* VideoFxChain_FindByCookie(const tNKLIST* chain, int32_t cookie, int32_t* index)
{
    for (int32_t i = 0; i < VideoFx_GetCount(chain); ++i) {
        tNKVIDEOFILTERCACHE* c = At(chain, i);
        if (c && c->nCookie == cookie) {
            if (index)
                *index = i;
            return c;
        }
    }
    // Not found: the index is left as it was.
    return nullptr;
}

// Turns the plug-in's present values into a keyframe. It finds the cache again from the context's
// kind, owner and cookie, picks a time, and replaces any keyframe at that time with one holding
// the newly saved state. A cache that is no longer in its chain is not an error and gives NK_S_OK.
NKRESULT VideoFxHost_OnParamsChanged(IUnknown* unknown)
{
    // Goes down through the interface to the class, which holds only for contexts made by
    // VideoFx_SetHostContext. Any other implementation of the interface must not be passed in.
    auto* context = static_cast<CVideoFxHostContext*>(static_cast<INkVideoHostContext*>(unknown));
    if (!context || context->m_kind == 0)
        return NK_S_OK;
    const int32_t kind = context->m_kind;
    tNKLIST** slot = VideoFx_ChainSlot(kind, context->m_owner);
    tPROJECT* project = VideoFx_ProjectOf(kind, context->m_owner);
    int32_t index = -1;
    tNKVIDEOFILTERCACHE* cache = slot && project ? VideoFxChain_FindByCookie(*slot, context->m_cookie, &index) : nullptr;
    if (!cache)
        return NK_S_OK;
    const bool window = g_Hooks.pfnWndIsOpen && g_Hooks.pfnWndIsOpen();
    // Undo for a plug-in's own change is taken only while the window is open. If the hook refuses,
    // nothing has been altered yet and the call can simply return.
    if (window && g_Hooks.pfnWndBeginUndo) {
        NKRESULT hr = g_Hooks.pfnWndBeginUndo(589);
        if (NK_FAILED(hr))
            return hr;
    }
    int64_t time = cache->nCurrentKeyTime;
    int32_t laneType = LaneTypeOf(kind);
    tTRACK* track = TrackOf(kind, context->m_owner);
    CParamSet* params = track ? static_cast<CParamSet*>(track->pParamSet) : nullptr;
    // The change goes to the playback position only when the chain has a lane, the cursor is
    // synced, the track is in write mode and a position hook exists. Otherwise the cache's current
    // key time stays, and laneType is zeroed so that it also serves as the switch for writing
    // automation below.
    if (laneType && g_Prefs.syncCursor && params && params->m_nAutomationState == AUTOSTATE_WRITE &&
        ParamSet_GetHooks().pfnGetPosition)
        time = ParamSet_GetHooks().pfnGetPosition();
    else
        laneType = 0;
    bool stored = false;
    {
        // From any thread: the change waits for the exclusive lock like every other edit.
        CProjectLock lock(project, 1);
        // A plug-in without keyframes keeps its one state at time 0, whatever time was chosen
        // above.
        if (cache->dwFlags & NKVFC_NOKEYFRAMES)
            time = 0;
        // A new keyframe starts with the default curve and is selected. If one already stands at
        // this time, its curve and flags are carried over, so turning a knob changes the values
        // and nothing else.
        int32_t curve = NKKEYFRAME_DEFAULT;
        uint32_t flags = NKVKF_SELECTED;
        int32_t found = NkVideoKeyframe_Find(cache, time);
        if (found >= 0) {
            curve = Keys(cache)[found].nCurve;
            flags = Keys(cache)[found].dwFlags;
            NkVideoKeyframe_Delete(cache, found);
        }
        if (laneType)
            params->WriteAutomation(laneType, index, 2, time, 0.0f, 0);
        HGLOBAL state = nullptr;
        uint32_t size = 0;
        if (NK_SUCCEEDED(SaveStateInto(cache, &state, &size))) {
            int32_t at = NkVideoKeyframe_Insert(cache, time, curve, flags, state, size);
            // A stored keyframe owns the state block from here on; only after a failed insert is
            // it still ours to free.
            if (at < 0)
                GlobalFree(state);
            stored = at >= 0;
            ++cache->nChangeCount;
            // The message word carries the index in bits 5 to 20 with bit 0 set: index 3 gives 3 *
            // 32 | 1 = 97. Only 16 bits of the index fit.
            if (stored && window && g_Hooks.pfnWndPostMessage)
                g_Hooks.pfnWndPostMessage(kWndKeyframeChanged, ((static_cast<WPARAM>(at) * 32) & 0x1FFFE0) | 1,
                                          reinterpret_cast<LPARAM>(cache));
        }
    }
    Model_OrGeneralChanges(kGenVideoFx);
    // Closes the step opened above, so it depends on the same window value and not on asking
    // again. The argument is 1 when no keyframe was stored.
    if (window && g_Hooks.pfnWndEndUndo)
        g_Hooks.pfnWndEndUndo(stored ? 0 : 1);
    uint32_t pause = g_Prefs.automationRecordRateLimitingMs;
    // The preference is unsigned but tested as signed, so a negative setting means no pause.
    // Without the test, -1 would reach Sleep as 0xFFFFFFFF, which waits forever. The pause comes
    // after the lock is released, so it holds up only the reporting thread.
    if (static_cast<int32_t>(pause) >= 0)
        Sleep(pause);
    return NK_S_OK;
}

namespace {

// Moves the caches that pass the test before the others, each group keeping its order; the new
// index of the cache that was at index.
template <class Test>
int32_t PartitionChain(tNKLIST* chain, int32_t index, Test&& first)
{
    int32_t n = VideoFx_GetCount(chain);
    if (n < 2)
        return index;
    auto* items = static_cast<tNKVIDEOFILTERCACHE**>(chain->pItems);
    // The cache is followed by its pointer, because its index is what changes. An index outside
    // the chain follows nothing and is returned unchanged.
    tNKVIDEOFILTERCACHE* tracked = index >= 0 && index < n ? items[index] : nullptr;
    std::stable_partition(items, items + n, first);
    for (int32_t i = 0; i < n; ++i)
        if (items[i] == tracked)
            return i;
    return index;
}

} // namespace

// With A plain, B pre, C plain and D pre, the chain becomes B, D, A, C; an index of 2, which was
// C, comes back as 3.
int32_t VideoFxChain_MovePreToFront(tNKLIST* chain, int32_t index)
{
    return PartitionChain(chain, index, [](tNKVIDEOFILTERCACHE* c) { return (c->dwFlags & NKVFC_PRE) != 0; });
}

// The test is true for caches without the post switch: those go to the front, which leaves the
// post ones at the end in their old order.
int32_t VideoFxChain_MovePostToEnd(tNKLIST* chain, int32_t index)
{
    return PartitionChain(chain, index, [](tNKVIDEOFILTERCACHE* c) { return (c->dwFlags & NKVFC_POST) == 0; });
}

tNKVIDEOKEYFRAME* VideoFx_FindKeyframeAtOrAfter(const tNKVIDEOFILTERCACHE* cache, int64_t time)
{
    tNKVIDEOKEYFRAME* found = nullptr;
    for (int32_t i = 0; i < KeyCount(cache); ++i)
        if (Keys(cache)[i].nTime >= time)
            found = &Keys(cache)[i];
    return found;
}

void VideoFx_NotifyChange(void* subject, tNKVIDEOFILTERCACHE* cache)
{
    ModelHook_ExtCtlNotify(5, 0x200000, 8, subject, cache);
}

void VideoFx_NotifyChangeLocked(tPROJECT* project, void* subject, tNKVIDEOFILTERCACHE* cache)
{
    CProjectLock lock(project, 1);
    VideoFx_NotifyChange(subject, cache);
}

// ---- appends and drops ----

namespace {

// The before-image of a chain's owner: the track's video block, or the output chain.
NKRESULT SaveChainImage(tPROJECT* project, tTRACK* track)
{
    return track ? EditTx_SaveTrack(project, track, UNDOSAVE_VIDEOBLOCK, 0)
                 : EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_OUTPUTFX, 0);
}

// One plug-in appended to a chain in its own undo step.
NKRESULT AppendOne(tPROJECT* project, int32_t kind, void* owner, const GUID& clsid, tTRACK* track)
{
    tNKLIST** slot = VideoFx_ChainSlot(kind, owner);
    if (!slot)
        return NK_E_INVALIDARG;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_ADDPLUGIN, nullptr);
    if (NK_FAILED(hr))
        return hr;
    if (track)
        hr = EditTx_SaveTrack(project, track, UNDOSAVE_VIDEOBLOCK, 0);
    else if (kind == VFXCHAIN_OUTPUT)
        hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_OUTPUTFX, 0);
    // Stays null unless a plug-in was really added, so it also decides below whether to mark,
    // notify and open the window.
    tNKVIDEOFILTERCACHE* cache = nullptr;
    if (NK_SUCCEEDED(hr)) {
        CProjectLock lock(project, 1);
        // Counted again under the lock, since the caller's check ran without it. A full chain
        // counts as success with nothing added.
        if (VideoFx_GetCount(*slot) >= VIDEOFX_APPEND_MAX) {
            hr = NK_S_OK;
        } else {
            cache = VideoFx_InsertPlugIn(slot, clsid, -1, -1);
            if (cache)
                VideoFx_SetHostContext(cache, owner, kind);
            hr = cache ? NK_S_OK : NK_E_OUTOFMEMORY;
        }
    }
    if (cache) {
        EditTx_MarkDirty(project);
        ModelHook_ExtCtlNotify(5, 0x20000, 8, track ? static_cast<void*>(track) : owner, cache);
        Model_OrChanges(project, PRJCHG_TRACKFLAGS);
        Model_OrGeneralChanges(kGenVideoFx);
    }
    (void)EditTx_End(project, 0);
    // Opened only after the lock is released and the undo step has ended, so the window sees a
    // finished edit.
    if (cache && g_Hooks.pfnWndOpen)
        g_Hooks.pfnWndOpen(kind, owner, nullptr);
    return hr;
}

// Inserts the enabled items into a chain with host contexts, up to the drop limit; the number
// added. A transition item is skipped where skipTransitions asks.
int32_t InsertItems(tNKLIST** slot, void* owner, int32_t kind, const tVIDEOFXITEM* items, int32_t count,
                    int32_t position, bool skipTransitions, NKRESULT* result)
{
    // Zero or negative for a chain that is already full, and then the loop does not run at all.
    int32_t room = VIDEOFX_DROP_MAX - VideoFx_GetCount(*slot);
    int32_t added = 0;
    for (int32_t i = 0; i < count && added < room; ++i) {
        const tVIDEOFXITEM& item = items[i];
        if (item.dwFlags & VFXITEM_DISABLED)
            continue;
        if (skipTransitions && Transition_IsTransition(item.clsid))
            continue;
        tNKVIDEOFILTERCACHE* cache = VideoFx_InsertPlugIn(slot, item.clsid, position < 0 ? -1 : position + i, item.nPreset);
        // Items inserted before the failure stay in the chain. The caller gets their number as the
        // return value and the error through result.
        if (!cache) {
            *result = NK_E_OUTOFMEMORY;
            break;
        }
        VideoFx_SetHostContext(cache, owner, kind);
        ++added;
    }
    return added;
}

} // namespace

NKRESULT VideoFx_AppendToTrack(tTRACK* track, const GUID& clsid)
{
    if (!track || track->nType != TRACKTYPE_VIDEO)
        return NK_E_INVALIDARG;
    // Tested before AppendOne so that a full chain leaves no empty step in the undo history.
    if (VideoFx_GetCount(track->block.video.pFxChain) >= VIDEOFX_APPEND_MAX)
        return NK_S_OK;
    return AppendOne(track->pProject, VFXCHAIN_TRACK, track, clsid, track);
}

NKRESULT VideoFx_RemoveFromChain(tPROJECT* project, int32_t kind, void* owner, int32_t index)
{
    tNKLIST** slot = VideoFx_ChainSlot(kind, owner);
    if (!project || !slot || index < 0 || index >= VideoFx_GetCount(*slot))
        return NK_E_INVALIDARG;
    tTRACK* track = TrackOf(kind, owner);
    // Done is given the result on every path out of here, failures included. Keep that when adding
    // a return.
    CEditStep step(project, EDITKIND_REMOVEPLUGIN);
    const NKRESULT hr = SaveChainImage(project, track);
    if (NK_FAILED(hr)) {
        step.Done(hr);
        return hr;
    }
    tNKVIDEOFILTERCACHE* cache = NkVideoPlugin_GetCache(*slot, index);
    // The window lets go of what it shows before the plug-in goes.
    if (g_Hooks.pfnWndIsOpen && g_Hooks.pfnWndIsOpen() && g_Hooks.pfnWndDetachTarget)
        g_Hooks.pfnWndDetachTarget();
    // Sent while the cache still exists, because listeners receive its pointer. Deleting first
    // would hand them freed memory.
    ModelHook_ExtCtlNotify(5, 0x40000, 8, track ? static_cast<void*>(track) : owner, cache);
    {
        CProjectLock lock(project, 1);
        // Takes only the pointer out of the list; the cache is destroyed separately, and after it
        // can no longer be reached through the chain.
        NkList_DeleteList(*slot, index, 1, 0);
        NkVideoFilterCache_Delete(cache);
    }
    Model_OrChanges(project, PRJCHG_TRACKFLAGS);
    Model_OrGeneralChanges(kGenVideoFx);
    step.Done(NK_S_OK);
    return NK_S_OK;
}

NKRESULT VideoFx_ReplaceInChain(tPROJECT* project, int32_t kind, void* owner, int32_t index, const GUID& clsid)
{
    tNKLIST** slot = VideoFx_ChainSlot(kind, owner);
    if (!project || !slot || index < 0 || index >= VideoFx_GetCount(*slot))
        return NK_E_INVALIDARG;
    tTRACK* track = TrackOf(kind, owner);
    CEditStep step(project, EDITKIND_ADDPLUGIN);
    const NKRESULT hr = SaveChainImage(project, track);
    if (NK_FAILED(hr)) {
        step.Done(hr);
        return hr;
    }
    // Fetched before the insert, which moves the old plug-in one place along.
    tNKVIDEOFILTERCACHE* old = NkVideoPlugin_GetCache(*slot, index);
    if (g_Hooks.pfnWndIsOpen && g_Hooks.pfnWndIsOpen() && g_Hooks.pfnWndDetachTarget)
        g_Hooks.pfnWndDetachTarget();
    tNKVIDEOFILTERCACHE* cache = nullptr;
    {
        CProjectLock lock(project, 1);
        // The new plug-in takes the old one's place, its pre and post switches with it.
        cache = VideoFx_InsertPlugIn(slot, clsid, index, -1);
        if (cache) {
            VideoFx_SetHostContext(cache, owner, kind);
            cache->dwFlags |= old->dwFlags & (NKVFC_PRE | NKVFC_POST);
            // The insert pushed the old plug-in back by one: replacing index 2 puts the new one at
            // 2 and leaves the old one at 3, which is the entry removed here.
            NkList_DeleteList(*slot, index + 1, 1, 0);
            NkVideoFilterCache_Delete(old);
        }
    }
    // The old plug-in is deleted only once the new one is in, so a failed insert leaves it in
    // place and running.
    if (!cache) {
        step.Done(NK_E_OUTOFMEMORY);
        return NK_E_OUTOFMEMORY;
    }
    EditTx_MarkDirty(project);
    Model_OrChanges(project, PRJCHG_TRACKFLAGS);
    Model_OrGeneralChanges(kGenVideoFx);
    VideoFx_NotifyChange(track ? static_cast<void*>(track) : owner, cache);
    step.Done(NK_S_OK);
    return NK_S_OK;
}

NKRESULT VideoFx_AppendToOutputChain(tPROJECT* project, const GUID& clsid)
{
    if (!project)
        return NK_E_INVALIDARG;
    if (VideoFx_GetCount(project->pOutputFx) >= VIDEOFX_APPEND_MAX)
        return NK_S_OK;
    // The owner is the project's video output. VideoFx_ProjectOf follows its pProject, so later
    // change reports reach this project even while another one is current.
    return AppendOne(project, VFXCHAIN_OUTPUT, &project->videoOutput, clsid, nullptr);
}

// Returns the number of plug-ins added, or a failure code in the same value. One outer undo step
// covers the whole drop, with a nested step for each plug-in. Transitions go to a fade of the
// event instead of its chain and are not part of the count.
int32_t VideoFx_AddToEvent(tEVENT* event, const tVIDEOFXITEM* items, int32_t count, int64_t time, int quick,
                           int32_t position, int openWindow)
{
    tVIDEOEVENTPROPS* props = VideoProps(event);
    if (!props || !items)
        return 0;
    tPROJECT* project = event->pTrack->pProject;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_ADDPLUGIN, nullptr);
    if (NK_FAILED(hr))
        return hr;
    // Saved once, before the loop, so the image shows the event as it was before the whole drop.
    hr = EditTx_SaveEvent(project, event, UNDOSAVE_EVENT, 0);
    int32_t room = VIDEOFX_DROP_MAX - VideoFx_GetCount(props->pFxChain);
    int32_t added = 0;
    bool transitionDone = false;
    for (int32_t i = 0; i < count && added < room && NK_SUCCEEDED(hr); ++i) {
        const tVIDEOFXITEM& item = items[i];
        if (item.dwFlags & VFXITEM_DISABLED)
            continue;
        if (Transition_IsTransition(item.clsid)) {
            // Only the first transition of a drop goes to the fade at the drop time.
            if (!transitionDone) {
                transitionDone = true;
                Transition_ApplyAtEventTime(event, time, quick, item.clsid);
            }
            continue;
        }
        if (VideoFx_GetCount(props->pFxChain) >= VIDEOFX_DROP_MAX)
            break;
        (void)EditTx_Begin(project, EDITKIND_ADDPLUGIN, nullptr);
        tNKVIDEOFILTERCACHE* cache;
        {
            CProjectLock lock(project, 1);
            cache = VideoFx_InsertPlugIn(&props->pFxChain, item.clsid, position < 0 ? -1 : position + i, item.nPreset);
            if (cache)
                VideoFx_SetHostContext(cache, event, VFXCHAIN_EVENT);
        }
        if (cache) {
            EditTx_MarkDirty(project);
            ++added;
        } else {
            hr = NK_E_OUTOFMEMORY;
        }
        (void)EditTx_End(project, 0);
    }
    // A drop of just a transition has changed the event too, although it returns 0.
    if (added || transitionDone) {
        EditTx_MarkDirty(project);
        Model_OrChanges(project, PRJCHG_EVENT);
        Model_OrGeneralChanges(kGenVideoFx);
    }
    (void)EditTx_End(project, 0);
    if (openWindow && g_Hooks.pfnWndOpen)
        g_Hooks.pfnWndOpen(VFXCHAIN_EVENT, event, nullptr);
    return NK_FAILED(hr) ? hr : added;
}

int32_t VideoFx_AddToTrack(tTRACK* track, const tVIDEOFXITEM* items, int32_t count, int64_t time, int quick,
                           int32_t target, int32_t position)
{
    // Unlike a drop on an event, there is no outer undo step here: each plug-in gets its own, so
    // undo takes them back one at a time.
    if (!track || track->nType != TRACKTYPE_VIDEO || !items)
        return 0;
    tPROJECT* project = track->pProject;
    int32_t room = VIDEOFX_DROP_MAX - VideoFx_GetCount(track->block.video.pFxChain);
    int32_t added = 0;
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < count && added < room; ++i) {
        const tVIDEOFXITEM& item = items[i];
        if (item.dwFlags & VFXITEM_DISABLED)
            continue;
        // Order matters in the drop: for effect, transition, effect, the first effect is added,
        // the transition is applied and the last effect is never reached.
        if (Transition_IsTransition(item.clsid)) {
            // A transition goes to the fade at the drop time and ends the drop.
            Transition_ApplyAtTrackTime(track, time, quick, item.clsid);
            break;
        }
        // For any other target the effects are passed over, yet the loop goes on, since a
        // transition later in the list is still applied.
        if (target != VFXCHAIN_TRACK)
            continue;
        hr = EditTx_Begin(project, EDITKIND_ADDPLUGIN, nullptr);
        if (NK_SUCCEEDED(hr))
            hr = EditTx_SaveTrack(project, track, UNDOSAVE_VIDEOBLOCK, 0);
        tNKVIDEOFILTERCACHE* cache = nullptr;
        if (NK_SUCCEEDED(hr)) {
            CProjectLock lock(project, 1);
            cache = VideoFx_InsertPlugIn(&track->block.video.pFxChain, item.clsid, position < 0 ? -1 : position + i,
                                         item.nPreset);
            if (cache)
                VideoFx_SetHostContext(cache, track, VFXCHAIN_TRACK);
        }
        if (cache) {
            EditTx_MarkDirty(project);
            ModelHook_ExtCtlNotify(5, 0x20000, 8, track, cache);
            // An insert that returns null while hr is still a success becomes out of memory; an
            // earlier error from the undo calls is kept as it is.
            ++added;
        } else if (NK_SUCCEEDED(hr)) {
            hr = NK_E_OUTOFMEMORY;
        }
        (void)EditTx_End(project, 0);
        if (NK_FAILED(hr))
            break;
    }
    if (added) {
        Model_OrChanges(project, PRJCHG_TRACKFLAGS);
        Model_OrGeneralChanges(kGenVideoFx);
        if (g_Hooks.pfnWndOpen)
            g_Hooks.pfnWndOpen(VFXCHAIN_TRACK, track, nullptr);
    }
    return NK_FAILED(hr) ? hr : added;
}

int32_t VideoFx_AddToOutputChain(tPROJECT* project, const tVIDEOFXITEM* items, int32_t count, int32_t position)
{
    if (!project || !items)
        return 0;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_ADDPLUGIN, nullptr);
    if (NK_FAILED(hr))
        return hr;
    int32_t added = 0;
    hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_OUTPUTFX, 0);
    if (NK_SUCCEEDED(hr)) {
        CProjectLock lock(project, 1);
        // InsertItems may have to create the list, so it works on a local pointer that is written
        // back before the lock is released.
        tNKLIST* chain = project->pOutputFx;
        // The argument false lets transition plug-ins into the output chain, whereas drops on
        // events, tracks and media keep them out of theirs.
        added = InsertItems(&chain, &project->videoOutput, VFXCHAIN_OUTPUT, items, count, position, false, &hr);
        project->pOutputFx = chain;
    }
    if (added) {
        EditTx_MarkDirty(project);
        Model_OrGeneralChanges(kGenVideoFx);
    }
    (void)EditTx_End(project, 0);
    if (added && g_Hooks.pfnWndOpen)
        g_Hooks.pfnWndOpen(VFXCHAIN_OUTPUT, &project->videoOutput, nullptr);
    if (added)
        ModelHook_ExtCtlNotify(4, 0x200000, 256, nullptr, nullptr);
    return NK_FAILED(hr) ? hr : added;
}

int32_t VideoFx_AddToMedia(tMEDIA* media, const tVIDEOFXITEM* items, int32_t count, int lock, int32_t position)
{
    tNKLIST** slot = VideoFx_ChainSlot(VFXCHAIN_MEDIA, media);
    // A media is matched to a project only through the current project's pool, so one that is not
    // in it gives 0 and stays unchanged.
    tPROJECT* project = VideoFx_ProjectOf(VFXCHAIN_MEDIA, media);
    if (!slot || !project || !items)
        return 0;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_ADDPLUGIN, nullptr);
    if (NK_FAILED(hr))
        return hr;
    hr = EditTx_SaveMedia(project, UNDOSAVE_MEDIA, media);
    int32_t added = 0;
    if (NK_SUCCEEDED(hr)) {
        const int32_t room = VIDEOFX_DROP_MAX - VideoFx_GetCount(*slot);
        // With lock zero this function takes no lock, so the caller must already hold it. The only
        // way out of the loop is past the matching unlock; do not add a return in between.
        if (lock)
            Project_Lock(project, 1);
        for (int32_t i = 0; i < count && added < room; ++i) {
            const tVIDEOFXITEM& item = items[i];
            // A media has no fades to put a transition on, so transitions are skipped like
            // disabled items.
            if ((item.dwFlags & VFXITEM_DISABLED) || Transition_IsTransition(item.clsid))
                continue;
            tNKVIDEOFILTERCACHE* cache =
                VideoFx_InsertPlugIn(slot, item.clsid, position < 0 ? -1 : position + i, item.nPreset);
            if (!cache) {
                hr = NK_E_OUTOFMEMORY;
                break;
            }
            VideoFx_SetHostContext(cache, media, VFXCHAIN_MEDIA);
            ++added;
            if (g_Hooks.pfnWndPostMessage)
                g_Hooks.pfnWndPostMessage(kWndMediaFxAdded, 1, reinterpret_cast<LPARAM>(media));
        }
        if (lock)
            Project_Unlock(project, 1);
    }
    if (added) {
        // The media shows other pictures: its frames are made again.
        media->dwFlags |= MEDIAF_CHANGED;
        EditTx_MarkDirty(project);
        Model_OrGeneralChanges(kGenVideoFx);
    }
    (void)EditTx_End(project, 0);
    if (added && g_Hooks.pfnWndOpen)
        g_Hooks.pfnWndOpen(VFXCHAIN_MEDIA, media, nullptr);
    return NK_FAILED(hr) ? hr : added;
}

// Loads a preset by index in two steps: the index is turned into a name, and the plug-in is loaded
// by that name. The subject may be null, as it is from VideoFx_InsertPlugIn. A negative index does
// nothing and gives NK_S_FALSE.
NKRESULT VideoFx_ApplyPreset(void* subject, tNKVIDEOFILTERCACHE* cache, int32_t preset)
{
    if (preset < 0)
        return NK_S_FALSE;
    if (!cache || !cache->pPlugin)
        return NK_E_POINTER;
    IUnknown* plugin = cache->pPlugin;
    IPersistStream* persist = nullptr;
    if (FAILED(plugin->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
        return static_cast<NKRESULT>(E_NOINTERFACE);
    // Remains the result when the index is past the end, because neither step below then runs.
    NKRESULT hr = kPresetPastEnd;
    wchar_t name[kPresetNameChars] = L"";
    // Passed as the room for characters, one less than the buffer, which leaves space for the
    // terminator.
    int32_t length = kPresetNameChars - 1;
    if (preset < VideoFxPreset_GetCount(plugin, persist))
        hr = VideoFxPreset_GetName(plugin, persist, preset, name, &length);
    if (NK_SUCCEEDED(hr))
        hr = VideoFxPreset_Load(plugin, persist, name);
    // Released before the result is tested, so success and failure both give the reference back.
    persist->Release();
    if (NK_FAILED(hr))
        return hr;
    // The plug-in's new values become its keyframe at the edit time, as a change of its own would.
    if (cache->pHostContext) {
        INkVideoHostContext* host = nullptr;
        if (SUCCEEDED(cache->pHostContext->QueryInterface(IID_INkVideoHostContext, reinterpret_cast<void**>(&host)))) {
            // Leads into VideoFxHost_OnParamsChanged, which takes the exclusive project lock and
            // may sleep for the rate limit. A freshly inserted cache gets its context later and so
            // does not come through here.
            host->OnParamsChanged();
            host->Release();
        }
    }
    if (subject)
        Model_OrChanges(g_CurrentProject, PRJCHG_TRACKFLAGS);
    Model_OrGeneralChanges(kGenVideoFx);
    ModelHook_ExtCtlNotify(5, 0x10000, 0x20008, subject, cache);
    return hr;
}

NKRESULT VideoFx_RemoveOutputChain(tPROJECT* project)
{
    if (!project)
        return NK_E_INVALIDARG;
    // Returns before a step is opened, so asking to remove an absent chain leaves no trace in the
    // undo history.
    if (!project->pOutputFx)
        return NK_S_FALSE;
    CEditStep step(project, EDITKIND_REMOVEPLUGIN);
    NKRESULT hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_OUTPUTFX, 0);
    if (NK_SUCCEEDED(hr)) {
        {
            CProjectLock lock(project, 1);
            NkVideoPlugin_DestroyCacheList(project->pOutputFx);
            // The null tells VideoFx_ChainSlot users that the chain is empty, and the next insert
            // creates a new list.
            project->pOutputFx = nullptr;
        }
        Model_OrGeneralChanges(kGenVideoFx);
        ModelHook_ExtCtlNotify(4, 0x200000, 256, nullptr, nullptr);
        hr = NK_S_OK;
    }
    step.Done(hr);
    return hr;
}

// Calls fn for each selected event on the video tracks except target, and adds up the positive
// results; zero and failure codes are left out of the sum. With lock set, fn runs while the
// project is locked.
int32_t VideoFx_ForEachSelectedEvent(tPROJECT* project, tEVENT* target, int lock,
                                     const std::function<int32_t(tEVENT*)>& fn)
{
    if (!project || !fn)
        return 0;
    if (lock)
        Project_Lock(project, 1);
    int32_t sum = 0;
    tNKLIST* tracks = project->pTracks;
    for (int32_t t = 0; tracks && t < tracks->nCount; ++t) {
        tTRACK* track = *static_cast<tTRACK**>(NkList_GetItemAddress(tracks, t));
        if (track->nType != TRACKTYPE_VIDEO)
            continue;
        // Events are walked by index, so fn must not add, remove or reorder events on the track,
        // or some would be visited twice or passed over.
        for (int32_t i = 0; i < Track_GetEventCount(track); ++i) {
            tEVENT* e = Track_GetEvent(track, i);
            if (e == target || !(e->dwFlags & EVF_SELECTED))
                continue;
            const int32_t n = fn(e);
            if (n > 0)
                sum += n;
        }
    }
    if (lock)
        Project_Unlock(project, 1);
    return sum;
}

int32_t VideoFx_AddToSelection(tPROJECT* project, const tVIDEOFXITEM* items, int32_t count, tEVENT* target, int lock)
{
    return VideoFx_ForEachSelectedEvent(project, target, lock, [=](tEVENT* e) {
        // Each event gets its own start as the drop time, so a transition in the list applies at
        // the beginning of every event. No window is opened for them.
        return VideoFx_AddToEvent(e, items, count, e->nStart, 0, VIDEOFX_APPEND_POSITION, 0);
    });
}

// ---- keyframes one by one ----

int VideoFxKey_Read(const tNKVIDEOFILTERCACHE* cache, int32_t key, int32_t* curve, int64_t* time, int* selected,
                    int* overwritten, int64_t* savedTime)
{
    // Each output pointer may be null when that value is not wanted. If there is no such keyframe,
    // the result is 0 and none of the outputs is touched.
    const tNKVIDEOKEYFRAME* k = NkVideoKeyframe_Get(cache, key);
    if (!k)
        return 0;
    if (curve)
        *curve = k->nCurve;
    if (time)
        *time = k->nTime;
    if (selected)
        *selected = (k->dwFlags & NKVKF_SELECTED) ? 1 : 0;
    if (overwritten)
        *overwritten = (k->dwFlags & NKVKF_OVERWRITTEN) ? 1 : 0;
    if (savedTime)
        *savedTime = k->nSavedTime;
    return 1;
}

int VideoFxKey_Write(tNKVIDEOFILTERCACHE* cache, int32_t key, const int32_t* curve, const int64_t* time,
                     const int* selected, const int* overwritten, const int64_t* savedTime, const int* moved)
{
    // Each null argument leaves its field as it is. The list is not put back in order after a new
    // time; VideoFxKeys_Sort does that.
    tNKVIDEOKEYFRAME* k = NkVideoKeyframe_Get(cache, key);
    if (!k)
        return 0;
    auto flag = [k](const int* on, uint32_t bit) {
        if (on)
            k->dwFlags = *on ? k->dwFlags | bit : k->dwFlags & ~bit;
    };
    if (curve)
        k->nCurve = *curve;
    // Times before zero are stored as zero.
    if (time)
        k->nTime = *time < 0 ? 0 : *time;
    flag(selected, NKVKF_SELECTED);
    flag(overwritten, NKVKF_OVERWRITTEN);
    flag(moved, NKVKF_MOVED);
    if (savedTime)
        k->nSavedTime = *savedTime;
    return 1;
}

// Sorts by time with plain exchanges and keeps tracked on the same keyframe. For times 30, 10, 20
// with tracked 0, the first swap gives 10, 30, 20 with tracked 1, the second gives 10, 20, 30 with
// tracked 2. The result is 1 if anything was swapped.
int VideoFxKeys_Sort(tNKVIDEOFILTERCACHE* cache, int32_t* tracked)
{
    tNKVIDEOKEYFRAME* k = Keys(cache);
    int32_t n = KeyCount(cache);
    int moved = 0;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (k[j].nTime >= k[i].nTime)
                continue;
            std::swap(k[i], k[j]);
            moved = 1;
            if (tracked && *tracked == i)
                *tracked = j;
            else if (tracked && *tracked == j)
                *tracked = i;
        }
    }
    return moved;
}

int PlugInName_GetDisplayName(wchar_t* buffer, const wchar_t* name, int32_t capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    static const wchar_t kBrand[] = L"Zarn ";
    // The 5 is the length of the prefix with its trailing space, and it must change along with the
    // string.
    if (name && wcsncmp(name, kBrand, 5) == 0)
        name += 5;
    wcsncpy(buffer, name ? name : L"", static_cast<size_t>(capacity - 1));
    // wcsncpy writes no terminator when the name fills the room, so it is set here. The length
    // returned is that of the name after cutting.
    buffer[capacity - 1] = 0;
    return static_cast<int>(wcslen(buffer));
}

int PlugInTree_GetVideoPlugInName(wchar_t* buffer, const tNKVIDEOFILTERCACHE* cache, int32_t capacity)
{
    tNKPLUGINNODE node;
    // A class id that is not found yields an empty string and length 0, so callers can show the
    // buffer either way.
    if (!cache || NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &cache->ident, &node) != 0) {
        if (buffer && capacity > 0)
            buffer[0] = 0;
        return 0;
    }
    return PlugInName_GetDisplayName(buffer, node.szName, capacity);
}

// ---- keyframe times ----

int32_t VideoFxKey_SetTime(tNKVIDEOFILTERCACHE* cache, int64_t limit, int32_t index, int64_t time, int64_t spacing,
                           int notify)
{
    int32_t n = KeyCount(cache);
    if (!cache || index < 0 || index >= n)
        return -1;
    // The single state of such a plug-in stays at index 0 and time 0, whatever was asked for.
    if (cache->dwFlags & NKVFC_NOKEYFRAMES) {
        index = 0;
        time = 0;
    }
    // A limit of zero or less means the time is not clamped at all here, not even at zero.
    if (limit > 0)
        time = std::clamp<int64_t>(time, 0, limit);
    tNKVIDEOKEYFRAME* k = Keys(cache);
    // At the ends of the list a neighbour is made up so the range below works out. With spacing
    // 10, limit 100 and time 50, the first keyframe gets a previous one at -10, so it can go down
    // to 0, and the last gets a next one at 110, so it can go up to 100.
    int64_t prev = index > 0 ? k[index - 1].nTime : std::min(time - spacing, -spacing);
    int64_t next = index < n - 1 ? k[index + 1].nTime : std::max(limit + spacing, time + spacing);
    // Slightly past a neighbour the keyframe is held back; further past, it jumps over. With
    // neighbours at 100 and 200 and spacing 10, time 95 is held at 110, while time 80 takes the
    // keyframe out and puts it in again before the one at 100.
    if (time < prev - spacing || time > next + spacing) {
        tNKVIDEOKEYFRAME moved = k[index];
        moved.nTime = time;
        // The plain list call removes the entry without NkVideoKeyframe_Delete, because the same
        // bytes go back in from the copy.
        NkList_DeleteList(cache->pKeyframes, index, 1, 0);
        k = Keys(cache);
        int32_t at = 0;
        // After the delete n - 1 keyframes are left, hence the bound. The moved one goes behind
        // any that have the same time.
        while (at < n - 1 && k[at].nTime <= time)
            ++at;
        NkList_InsertList(cache->pKeyframes, at, &moved, 1);
        index = at;
    } else {
        int64_t lo = prev + spacing, hi = next - spacing;
        // Neighbours can be too close to keep the spacing on both sides: at 100 and 110 with
        // spacing 10, lo is 110 and hi is 100. std::clamp must not be called with such a range, so
        // the time is then taken as given.
        k[index].nTime = lo <= hi ? std::clamp(time, lo, hi) : time;
    }
    if (notify) {
        if (g_Hooks.pfnWndPostMessage)
            g_Hooks.pfnWndPostMessage(kWndKeyframeChanged, ((static_cast<WPARAM>(index) * 32) & 0x1FFFE0) | 1,
                                      reinterpret_cast<LPARAM>(cache));
        Model_OrGeneralChanges(kGenKeyframe);
    }
    return index;
}

NKRESULT VideoFx_ScaleKeyframeTimes(tNKLIST* chain, double factor)
{
    // A factor of zero would pile every keyframe onto time 0 and could not be scaled back.
    if (factor == 0.0)
        return NK_E_INVALIDARG;
    for (int32_t c = 0; c < VideoFx_GetCount(chain); ++c) {
        tNKVIDEOFILTERCACHE* cache = At(chain, c);
        if (!cache->pPlugin)
            continue;
        tNKVIDEOKEYFRAME* k = Keys(cache);
        int32_t n = KeyCount(cache);
        // Walked in the direction that keeps every keyframe behind its neighbour.
        for (int32_t j = 0; j < n; ++j) {
            int32_t i = factor < 1.0 ? j : n - 1 - j;
            // The product is cut toward zero, so 101 scaled by 0.5 becomes 50.
            k[i].nTime = static_cast<int64_t>(factor * static_cast<double>(k[i].nTime));
        }
    }
    return NK_S_OK;
}

// The offset is added to every keyframe, and start and end are limits in the shifted times. With
// offset -100, start 0 and end 200, keyframes at 50 and 150 gain one at 100, shift to -50, 0 and
// 50, and the one at -50 is deleted.
NKRESULT VideoFx_CropKeyframes(tNKLIST* chain, int64_t offset, int64_t start, int64_t end)
{
    for (int32_t c = 0; c < VideoFx_GetCount(chain); ++c) {
        tNKVIDEOFILTERCACHE* cache = At(chain, c);
        if (!cache->pPlugin)
            continue;
        // The edge keyframes are inserted while the times are still unshifted, hence the minus
        // offset. INT64_MIN means there is no start edge.
        if (start != INT64_MIN)
            NkVideoKeyframe_InsertSmart(cache, start - offset, -1, -1);
        // Only asks whether any keyframe lies at or past the end. If none does, nothing will be
        // cut off there and no edge keyframe is needed. INT64_MAX means there is no end edge.
        if (end != INT64_MAX && VideoFx_FindKeyframeAtOrAfter(cache, end - offset))
            NkVideoKeyframe_InsertSmart(cache, end - offset, -1, -1);
        for (int32_t i = 0; i < KeyCount(cache); ++i)
            Keys(cache)[i].nTime += offset;
        // Runs backwards so that a delete does not move keyframes still to be checked. Both limits
        // are inclusive, so the edge keyframes survive.
        for (int32_t i = KeyCount(cache) - 1; i >= 0; --i) {
            int64_t t = Keys(cache)[i].nTime;
            if (t < start || t > end)
                NkVideoKeyframe_Delete(cache, i);
        }
    }
    Redraw();
    return NK_S_OK;
}

NKRESULT VideoFx_EditKeyframeRange(tNKLIST* chain, int64_t start, int64_t length, int32_t operation, int skipMoved)
{
    // A length that would run past the largest time ends the range there instead of overflowing.
    const int64_t end = length > kMaxTime - start ? kMaxTime : start + length;
    for (int32_t c = 0; c < VideoFx_GetCount(chain); ++c) {
        tNKVIDEOFILTERCACHE* cache = At(chain, c);
        if (!cache->pPlugin)
            continue;
        bool skipped = false;
        for (int32_t i = KeyCount(cache) - 1; i >= 0; --i) {
            tNKVIDEOKEYFRAME& k = Keys(cache)[i];
            // A mark left from earlier would give this keyframe false priority in the sort below,
            // so it is cleared first.
            k.dwFlags &= ~NKVKF_SHIFTED;
            // These keyframes keep their time while others shift around them, which can break the
            // time order; skipped remembers that a sort is needed.
            if (skipMoved && (k.dwFlags & NKVKF_MOVED)) {
                skipped = true;
                continue;
            }
            switch (operation) {
            case VFXRANGE_DELETE:
            case VFXRANGE_DELETECLOSE:
                // The range includes its start but not its end. Delete and close with start 100
                // and length 50 removes keyframes at 100 and 149 and moves the one at 150 to 100.
                if (k.nTime >= start && k.nTime < end)
                    NkVideoKeyframe_Delete(cache, i);
                else if (operation == VFXRANGE_DELETECLOSE && k.nTime >= end)
                    k.nTime -= length;
                break;
            case VFXRANGE_INSERT:
            case VFXRANGE_INSERTMARK:
                if (k.nTime >= start) {
                    k.nTime = k.nTime > kMaxTime - length ? kMaxTime : k.nTime + length;
                    if (operation == VFXRANGE_INSERTMARK)
                        k.dwFlags |= NKVKF_SHIFTED;
                }
                break;
            }
        }
        // Deleting may have emptied the cache, and a plug-in is to keep at least one keyframe.
        if (KeyCount(cache) == 0)
            NkVideoKeyframe_InsertSmart(cache, 0, -1, -1);
        if (operation == VFXRANGE_INSERTMARK) {
            // Shifted keyframes come first among equals so that the duplicate pass keeps them. If
            // a skipped keyframe stays at 150 and one from 100 is shifted by 50 onto it, the
            // shifted one remains.
            SortKeys(cache, true);
            for (int32_t i = 0; i < KeyCount(cache); ++i) {
                Keys(cache)[i].nTime = std::max<int64_t>(0, Keys(cache)[i].nTime);
                // The mark has done its work once the order is set. The duplicate pass below
                // compares neighbours by time alone.
                Keys(cache)[i].dwFlags &= ~NKVKF_SHIFTED;
            }
            // Of two keyframes at one time the later in order goes: a moved one replaces the one it lands on.
            for (int32_t i = KeyCount(cache) - 1; i > 0; --i)
                if (Keys(cache)[i].nTime == Keys(cache)[i - 1].nTime)
                    NkVideoKeyframe_Delete(cache, i);
        } else if (skipped) {
            SortKeys(cache, false);
        }
    }
    Redraw();
    Model_OrGeneralChanges(kGenKeyframeTimes);
    return NK_S_OK;
}

// ---- ordering and copying ----

int32_t VideoFx_TogglePrePost(tNKLIST* chain, int32_t index, int32_t which)
{
    tNKVIDEOFILTERCACHE* cache = At(chain, index);
    if (!cache || (which != 1 && which != 2))
        return -1;
    cache->dwFlags ^= which == 1 ? NKVFC_PRE : NKVFC_POST;
    // The index is passed through both moves. In a chain of A pre, B, C, switching pre on for C at
    // index 2 gives A, C, B and returns 1.
    index = VideoFxChain_MovePreToFront(chain, index);
    return VideoFxChain_MovePostToEnd(chain, index);
}

NKRESULT VideoFx_CopyFilterCache(tNKVIDEOFILTERCACHE* target, const tNKVIDEOFILTERCACHE* source)
{
    return NkVideoFilterCache_Copy(target, source);
}

// With pre 1 the copies get the pre switch, with 0 they lose it, and any other value keeps the
// source's. Copies have no host context for the target's owner yet, so the caller has to set one,
// as VideoFx_CopyEventChains does.
NKRESULT VideoFx_CopyFilters(tNKLIST** target, const tNKLIST* source, int32_t position, int32_t pre)
{
    if (!target)
        return NK_E_POINTER;
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < VideoFx_GetCount(source); ++i) {
        // Created with the first copy, so an empty source leaves a null target null.
        if (!*target && NK_FAILED(hr = NkVideoPlugin_CreateCacheList(target)))
            return hr;
        tNKVIDEOFILTERCACHE* copy = NkVideoFilterCache_New();
        if (!copy) {
            hr = NK_E_OUTOFMEMORY;
            break;
        }
        hr = VideoFx_CopyFilterCache(copy, At(source, i));
        if (NK_FAILED(hr)) {
            NkVideoFilterCache_Delete(copy);
            break;
        }
        if (pre == 1)
            copy->dwFlags |= NKVFC_PRE;
        else if (pre == 0)
            copy->dwFlags &= ~NKVFC_PRE;
        // Each copy needs its own cookie, or a lookup in a chain holding both would find whichever
        // comes first.
        copy->nCookie = NkVideoFilterCache_CreateNewCookie();
        // Copies go in one after another: from position 2 they land at 2, 3, 4. A negative
        // position or one past the end appends.
        int32_t at = position < 0 || position + i > (*target)->nCount ? (*target)->nCount : position + i;
        if (NK_FAILED(hr = NkList_InsertList(*target, at, &copy, 1))) {
            NkVideoFilterCache_Delete(copy);
            break;
        }
    }
    // Runs after a failure too, since the copies made so far stay in the target and must stand in
    // their groups.
    if (*target)
        ApplyPrePost(*target);
    return hr;
}

NKRESULT VideoFx_CopyEventChains(tEVENT* dest, const tEVENT* source)
{
    tVIDEOEVENTPROPS* d = VideoProps(dest);
    tVIDEOEVENTPROPS* s = VideoProps(const_cast<tEVENT*>(source));
    if (!d || !s)
        return NK_S_FALSE;
    struct {
        tNKLIST** target;
        const tNKLIST* from;
        int32_t kind;
    } chains[] = {{&d->pFxChain, s->pFxChain, VFXCHAIN_EVENT},
                  {&d->pFadeInTransition, s->pFadeInTransition, VFXCHAIN_FADEIN},
                  {&d->pFadeOutTransition, s->pFadeOutTransition, VFXCHAIN_FADEOUT}};
    NKRESULT hr = NK_S_OK;
    for (auto& c : chains) {
        // A chain the source does not have leaves the destination's own chain as it is.
        if (!c.from)
            continue;
        // The destination's list is destroyed before the source's is read, so both events must be
        // different objects.
        NkVideoPlugin_DestroyCacheList(*c.target);
        *c.target = nullptr;
        hr = NkVideoPlugin_CreateCacheList(c.target);
        if (NK_SUCCEEDED(hr))
            hr = VideoFx_CopyFilters(c.target, c.from, -1, -1);
        // Done even when the copy stopped half way, so that the plug-ins already there report to
        // the destination event.
        for (int32_t i = 0; i < VideoFx_GetCount(*c.target); ++i)
            VideoFx_SetHostContext(At(*c.target, i), dest, c.kind);
        if (NK_FAILED(hr))
            break;
    }
    return hr;
}

void VideoFx_CropEventKeyframes(tEVENT* event, int64_t offset, int64_t end)
{
    tVIDEOEVENTPROPS* p = VideoProps(event);
    // An offset moves keyframes against the event's beginning, so the crop then gets a start edge
    // at 0. With offset 0 the beginning has not moved and no start edge is set.
    if (p && VideoFx_GetCount(p->pFxChain) > 0)
        VideoFx_CropKeyframes(p->pFxChain, offset, offset ? 0 : INT64_MIN, end);
}

// ---- FX packages ----

namespace {

// A cache from exactly the next size bytes of the stream; a short read is bad data.
NKRESULT CreateSizedCache(IStream* stream, uint32_t size, const tNKGUIDMAP* map, int32_t rows,
                          tNKVIDEOFILTERCACHE** out)
{
    std::vector<uint8_t> bytes;
    // Reads in pieces of up to 4096 bytes, so memory grows with what the stream really delivers
    // and not with the size it states. A stream that ends early is reported before the full block
    // is allocated.
    while (bytes.size() < size) {
        uint8_t chunk[4096];
        const ULONG ask = static_cast<ULONG>(std::min<size_t>(sizeof(chunk), size - bytes.size()));
        ULONG got = 0;
        if (FAILED(stream->Read(chunk, ask, &got)) || got == 0)
            return NK_E_BADDATA;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    IStream* part = nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return NK_E_OUTOFMEMORY;
    std::memcpy(GlobalLock(block), bytes.data(), size);
    GlobalUnlock(block);
    // TRUE hands the block to the stream, which frees it on the last Release. Only when no stream
    // was made is it still ours to free.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &part))) {
        GlobalFree(block);
        return NK_E_OUTOFMEMORY;
    }
    NKRESULT hr = NkVideoFilterCache_Create(part, size, map, rows, out);
    part->Release();
    return hr;
}

} // namespace

// Reads a head whose second word is the number of plug-ins, then for each a 16-byte class id, a
// 4-byte state word and perhaps a state, and at the end an 8-byte reference length. With replace
// zero the plug-ins are added behind those already present. After an error, the ones already
// loaded stay in the chain.
NKRESULT VideoFx_LoadFxPackageData(IStream* stream, tNKLIST** chain, void* owner, int32_t kind, int64_t ownerLength,
                                   int scale, int replace)
{
    if (!stream || !chain)
        return NK_E_POINTER;
    auto read = [stream](void* out, ULONG bytes) {
        // The stream may succeed with fewer bytes than asked, so the count is compared as well.
        ULONG got = 0;
        return SUCCEEDED(stream->Read(out, bytes, &got)) && got == bytes;
    };
    uint32_t head[2];
    if (!read(head, 8))
        return NK_E_BADDATA;
    // Comes after the head has been read, so a stream too short even for that leaves the old chain
    // whole.
    if (replace && *chain) {
        NkVideoPlugin_DestroyCacheList(*chain);
        *chain = nullptr;
    }
    if (!*chain && NK_FAILED(NkVideoPlugin_CreateCacheList(chain)))
        return NK_E_OUTOFMEMORY;
    int32_t rows = 0;
    const tNKGUIDMAP* map = VideoFx_GuidMap(&rows);
    for (uint32_t i = 0; i < head[1]; ++i) {
        GUID clsid;
        uint32_t hasState = 0;
        if (!read(&clsid, 16) || !read(&hasState, 4))
            return NK_E_BADDATA;
        tNKVIDEOFILTERCACHE* cache = nullptr;
        if (hasState) {
            // A state that gives its size is read whole and no further, whatever its record says.
            NKRESULT hr = hasState >= 4 ? CreateSizedCache(stream, hasState, map, rows, &cache)
                                        : NkVideoFilterCache_Create(stream, 0xFFFFFFFF, map, rows, &cache);
            if (hr == NK_E_BADDATA || hr == NK_E_OUTOFMEMORY)
                return hr;
            // A fresh cookie keeps the same package, loaded twice, from giving two caches the same
            // one.
            cache->nCookie = NkVideoFilterCache_CreateNewCookie();
            if (NK_FAILED(NkList_InsertList(*chain, -1, &cache, 1))) {
                NkVideoFilterCache_Delete(cache);
                return NK_E_OUTOFMEMORY;
            }
        } else {
            // Without a state the plug-in starts from its class id alone. If that id is not
            // installed the result is null, and loading goes on with the next entry.
            cache = VideoFx_InsertPlugIn(chain, clsid, -1, -1);
        }
        if (cache)
            VideoFx_SetHostContext(cache, owner, kind);
    }
    int64_t reference = 0;
    if (!read(&reference, 8))
        return NK_E_BADDATA;
    // Keyframe times are stretched from the package's reference length to the owner's: reference
    // 100 and owner length 200 give factor 2, so a keyframe at 50 moves to 100. Lengths that are
    // unset, unlimited or equal leave the times as loaded.
    if (scale && ownerLength > 0 && ownerLength != VIDEOFX_NO_LIMIT && reference > 0 && reference != VIDEOFX_NO_LIMIT &&
        ownerLength != reference)
        return VideoFx_ScaleKeyframeTimes(*chain, static_cast<double>(ownerLength) / static_cast<double>(reference));
    return NK_S_OK;
}
