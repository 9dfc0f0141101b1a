// FX packages dropped on the model's video chains.
#include "model/video_fx_package.h"

#include "include/take.h"
#include "media/media.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/transitions.h"
#include "model/video_fx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

#include <cstring>
#include <cwchar>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kGenVideoFx = 0x10000;
const wchar_t kExtension[] = L".nkv";

tFXPACKAGEINFO InfoOf(const tVIDEOFXPACKAGEITEM& item)
{
    // The zeroed struct matters: wcsncpy writes no terminator when it copies a full 259
    // characters, so the zero behind them has to be there already.
    tFXPACKAGEINFO info = {};
    info.clsid = item.id;
    std::wcsncpy(info.szName, item.szName, 259);
    return info;
}

// Reads loaded package bytes into the chain.
NKRESULT ReadLoaded(HGLOBAL block, tNKLIST** chain, void* owner, int32_t kind, int64_t ownerLength, int scale,
                    int replace)
{
    // FALSE leaves the block with the caller: releasing the stream does not free it, so whoever
    // loaded it must still call GlobalFree. A new stream starts at offset 0, so the whole block is
    // read.
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, FALSE, &stream)))
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = VideoFx_LoadFxPackageData(stream, chain, owner, kind, ownerLength, scale, replace);
    stream->Release();
    return hr;
}

// What differs between the chains a package can be dropped on. ownerLength and scale go to the
// reader unchanged; chains without a length of their own pass VIDEOFX_NO_LIMIT and 0.
struct tPACKAGEDROP {
    tPROJECT* project;
    int32_t   kind;
    void*     owner;
    int64_t   ownerLength;
    int       scale;
    // Runs inside the open undo step, before the chain changes. Its failure stops the drop with
    // nothing added; an empty function counts as success.
    std::function<NKRESULT()> saveImage;
    // False when the caller sees to the exclusive lock, as the drop on a selection does.
    bool      lock = true;
};

// The drop of the listed packages on one chain: the packages are read from the store before
// anything changes, then appended under the exclusive lock in one undo step.
int32_t DropPackages(const tPACKAGEDROP& d, const tVIDEOFXPACKAGEITEM* items, int32_t count)
{
    // The slot is kept, not the list it points to, because reading a package may set the list; the
    // counts below dereference it anew each time.
    tNKLIST** slot = VideoFx_ChainSlot(d.kind, d.owner);
    if (!d.project || !slot || !items || count <= 0)
        return 0;
    // Keeps the earliest load or read failure. One bad package does not stop the others: of three
    // with the second unreadable, two are added and the result is 2.
    NKRESULT first = NK_S_OK;
    std::vector<HGLOBAL> loaded;
    for (int32_t i = 0; i < count; ++i) {
        const tFXPACKAGEINFO info = InfoOf(items[i]);
        HGLOBAL block = nullptr;
        NKRESULT hr = FxPackage_LoadDataToHGlobal(&block, &info);
        if (NK_SUCCEEDED(hr))
            loaded.push_back(block);
        else if (NK_SUCCEEDED(first))
            first = hr;
    }
    // With nothing to insert, no undo step is opened at all.
    if (loaded.empty())
        return NK_FAILED(first) ? first : 0;
    int32_t added = 0;
    NKRESULT hr = EditTx_Begin(d.project, EDITKIND_ADDPLUGIN, nullptr);
    if (NK_SUCCEEDED(hr)) {
        hr = d.saveImage ? d.saveImage() : NK_S_OK;
        if (NK_SUCCEEDED(hr)) {
            const int32_t before = VideoFx_GetCount(*slot);
            {
                if (d.lock)
                    Project_Lock(d.project, 1);
                // replace is 0, so each package lands behind the effects already there, in the
                // order of the items.
                for (HGLOBAL block : loaded) {
                    NKRESULT r = ReadLoaded(block, slot, d.owner, d.kind, d.ownerLength, d.scale, 0);
                    if (NK_SUCCEEDED(r))
                        ++added;
                    else if (NK_SUCCEEDED(first))
                        first = r;
                }
                if (d.lock)
                    Project_Unlock(d.project, 1);
            }
            // A package read in part keeps what it gave: that too is a change to undo.
            if (added || VideoFx_GetCount(*slot) != before) {
                // For example, a chain of 2 effects that holds 3 after a package broke off is
                // marked changed although added is still 0.
                EditTx_MarkDirty(d.project);
                Model_OrGeneralChanges(kGenVideoFx);
            }
        } else {
            first = hr;
        }
        (void)EditTx_End(d.project, 0);
    } else {
        first = hr;
    }
    // The streams did not own these blocks, so they are freed here on every path past loading,
    // including a refused undo step.
    for (HGLOBAL block : loaded)
        GlobalFree(block);
    // A positive count hides failures; an error code comes back only when no package was read
    // completely. Callers therefore test for > 0.
    return added ? added : NK_FAILED(first) ? first : 0;
}

void OpenWindow(int32_t kind, void* owner)
{
    const tVIDEOFXHOOKS& hooks = VideoFx_GetHooks();
    if (hooks.pfnWndOpen)
        hooks.pfnWndOpen(kind, owner, nullptr);
}

// The pTrack test is also what lets callers reach the project through event->pTrack without a
// further check.
bool IsVideoEvent(const tEVENT* e)
{
    return e && e->nKind == OBJKIND_EVENT && e->nType == TRACKTYPE_VIDEO && e->props.pVideo && e->pTrack;
}

int32_t EventDrop(tEVENT* event, const tVIDEOFXPACKAGEITEM* items, int32_t count, int openWindow, bool lock)
{
    if (!IsVideoEvent(event))
        return 0;
    tPROJECT* project = event->pTrack->pProject;
    // Scaling is on, so keyframes stretch with the event: with a reference length of 100 and an
    // event of 200, a keyframe at 50 moves to 100.
    tPACKAGEDROP d{project, VFXCHAIN_EVENT, event, event->nLength, 1,
                   [=] { return EditTx_SaveEvent(project, event, UNDOSAVE_EVENTFX, 0); }, lock};
    const int32_t added = DropPackages(d, items, count);
    if (added > 0)
        Model_OrChanges(project, PRJCHG_EVENT);
    if (added > 0 && openWindow)
        OpenWindow(VFXCHAIN_EVENT, event);
    return added;
}

} // namespace

// On success the caller owns the block and must GlobalFree it; on any failure past the first check
// *memory is null.
NKRESULT FxPackage_LoadDataToHGlobal(HGLOBAL* memory, const tFXPACKAGEINFO* info)
{
    if (!memory)
        return NK_E_POINTER;
    *memory = nullptr;
    if (!info)
        return NK_E_POINTER;
    IStream* stream = nullptr;
    // A null handle makes the stream allocate its own block, and FALSE keeps that block alive
    // after Release so it can be handed out.
    if (FAILED(CreateStreamOnHGlobal(nullptr, FALSE, &stream)))
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = FXPackage_LoadPackageData(stream, info);
    HGLOBAL block = nullptr;
    // Asked for only after the data is written, since the block can be reallocated while the
    // stream grows.
    GetHGlobalFromStream(stream, &block);
    if (NK_SUCCEEDED(hr) && block)
        *memory = block;
    else if (block)
        GlobalFree(block);
    stream->Release();
    // A load that succeeded without yielding a block is reported as out of memory, so success
    // guarantees a block.
    return NK_SUCCEEDED(hr) && !block ? NK_E_OUTOFMEMORY : hr;
}

NKRESULT FxPackage_SaveData(HGLOBAL memory, uint32_t size, tFXPACKAGEINFO* info)
{
    if (!memory || !info)
        return NK_E_POINTER;
    // GlobalSize may be larger than what was requested, so this only stops reads past the
    // allocation; size itself decides how much is saved.
    if (size > GlobalSize(memory))
        return NK_E_INVALIDARG;
    const void* bytes = GlobalLock(memory);
    if (!bytes)
        return NK_E_OUTOFMEMORY;
    // bytes is valid only until GlobalUnlock, so the save has to finish first.
    NKRESULT hr = FXPackage_SavePackageData(bytes, size, info, kExtension);
    GlobalUnlock(memory);
    return hr;
}

int32_t FxPackage_GetKind(const GUID& id)
{
    // The 16 bytes of the id are passed as four 32-bit words in memory order. An id whose info
    // cannot be fetched gives 0.
    uint32_t words[4];
    std::memcpy(words, &id, sizeof(words));
    tFXPACKAGEINFO info = {};
    return NK_SUCCEEDED(FXPackage_GetPackageInfo(words[0], words[1], words[2], words[3], &info)) ? info.nKind : 0;
}

// Takes no lock and opens no undo step, unlike DropPackages; both are up to the caller. The
// package is loaded completely before the chain is touched.
NKRESULT VideoFx_InsertFxPackage(const tFXPACKAGEINFO* info, tNKLIST** chain, void* owner, int32_t kind,
                                 int64_t ownerLength, int scale, int replace)
{
    if (!info || !chain)
        return NK_E_POINTER;
    HGLOBAL block = nullptr;
    NKRESULT hr = FxPackage_LoadDataToHGlobal(&block, info);
    if (NK_FAILED(hr))
        return hr;
    hr = ReadLoaded(block, chain, owner, kind, ownerLength, scale, replace);
    GlobalFree(block);
    return hr;
}

int32_t VideoFx_AddPackagesToEvent(tEVENT* event, const tVIDEOFXPACKAGEITEM* items, int32_t count, int openWindow)
{
    return EventDrop(event, items, count, openWindow, true);
}

int32_t VideoFx_AddPackagesToTrack(tTRACK* track, const tVIDEOFXPACKAGEITEM* items, int32_t count, int32_t target)
{
    if (!track || track->nType != TRACKTYPE_VIDEO)
        return 0;
    if (target != VFXCHAIN_TRACK && target != VFXCHAIN_TRACK2)
        return NK_E_INVALIDARG;
    tPROJECT* project = track->pProject;
    tPACKAGEDROP d{project, target, track, VIDEOFX_NO_LIMIT, 0,
                   [=] { return EditTx_SaveTrack(project, track, UNDOSAVE_VIDEOBLOCK, 0); }};
    const int32_t added = DropPackages(d, items, count);
    if (added > 0) {
        Model_OrChanges(project, PRJCHG_TRACKFLAGS);
        OpenWindow(target, track);
    }
    return added;
}

int32_t VideoFx_AddPackagesToMedia(tMEDIA* media, const tVIDEOFXPACKAGEITEM* items, int32_t count)
{
    tPROJECT* project = VideoFx_ProjectOf(VFXCHAIN_MEDIA, media);
    if (!project)
        return 0;
    tPACKAGEDROP d{project, VFXCHAIN_MEDIA, media, VIDEOFX_NO_LIMIT, 0,
                   [=] { return EditTx_SaveMedia(project, UNDOSAVE_MEDIA, media); }};
    const int32_t added = DropPackages(d, items, count);
    if (added > 0)
        OpenWindow(VFXCHAIN_MEDIA, media);
    return added;
}

int32_t VideoFx_AddPackagesToOutputChain(tPROJECT* project, const tVIDEOFXPACKAGEITEM* items, int32_t count)
{
    if (!project)
        return 0;
    tPACKAGEDROP d{project, VFXCHAIN_OUTPUT, &project->videoOutput, VIDEOFX_NO_LIMIT, 0,
                   [=] { return EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_OUTPUTFX, 0); }};
    const int32_t added = DropPackages(d, items, count);
    if (added > 0)
        OpenWindow(VFXCHAIN_OUTPUT, &project->videoOutput);
    return added;
}

int32_t VideoFx_AddPackagesToSelection(tPROJECT* project, const tVIDEOFXPACKAGEITEM* items, int32_t count,
                                       tEVENT* target, int lock)
{
    // EventDrop gets lock false because the loop already takes the lock once when asked. Each
    // event reads the packages again, and counts add up: 2 packages on 3 events give 6.
    return VideoFx_ForEachSelectedEvent(project, target, lock,
                                        [=](tEVENT* e) { return EventDrop(e, items, count, 0, false); });
}

NKRESULT VideoFx_DropTransitionPackageOnFade(tEVENT* event, int32_t side, const tVIDEOFXPACKAGEITEM* item,
                                             const tFADEEDITS* edits, int openWindow)
{
    if (!IsVideoEvent(event) || !item)
        return NK_S_OK;
    if (side != FADESIDE_IN && side != FADESIDE_OUT)
        return NK_E_INVALIDARG;
    const tFXPACKAGEINFO info = InfoOf(*item);
    if (FxPackage_GetKind(info.clsid) != NKFXPKG_TRANSITION)
        return NK_E_INVALIDARG;
    HGLOBAL block = nullptr;
    // Loaded before the undo step opens, so an unreadable package leaves the fade and the window
    // alone.
    NKRESULT hr = FxPackage_LoadDataToHGlobal(&block, &info);
    if (NK_FAILED(hr))
        return hr;
    tPROJECT* project = event->pTrack->pProject;
    const int32_t kind = side == FADESIDE_IN ? VFXCHAIN_FADEIN : VFXCHAIN_FADEOUT;
    hr = EditTx_Begin(project, EDITKIND_REPLACETRANSITION, nullptr);
    if (NK_SUCCEEDED(hr)) {
        hr = EditTx_SaveEvent(project, event, UNDOSAVE_EVENT, 0);
        const tVIDEOFXHOOKS& hooks = VideoFx_GetHooks();
        // The window lets go before the fade's present transition is replaced, so it does not stay
        // on a cache that goes away.
        if (hooks.pfnWndDetachTarget)
            hooks.pfnWndDetachTarget();
        // Comes before the fade length is read below, so the keyframes scale to the length the
        // edits leave.
        if (NK_SUCCEEDED(hr))
            hr = Transition_ApplyFadeEdits(edits, project);
        if (NK_SUCCEEDED(hr)) {
            CProjectLock lock(project, 1);
            tNKLIST** slot = VideoFx_ChainSlot(kind, event);
            const int64_t fade = side == FADESIDE_IN ? event->pFades->nFadeIn : event->pFades->nFadeOut;
            hr = ReadLoaded(block, slot, event, kind, fade, 1, 1);
            // A fade carries one transition: what else the package holds stays out.
            while (*slot && (*slot)->nCount > 1) {
                tNKVIDEOFILTERCACHE* extra = NkVideoPlugin_GetCache(*slot, (*slot)->nCount - 1);
                // Removed from the end, so the first effect stays: with 3 read, index 2 goes, then
                // index 1. The entry leaves the list before its cache is deleted.
                NkList_DeleteList(*slot, (*slot)->nCount - 1, 1, 0);
                NkVideoFilterCache_Delete(extra);
            }
        }
        if (NK_SUCCEEDED(hr))
            EditTx_MarkDirty(project);
        (void)EditTx_End(project, NK_FAILED(hr) ? 1 : 0);
        // Raised after a failure too, as the fade edits may already have run by then.
        Model_OrChanges(project, PRJCHG_EVENT);
        Model_OrGeneralChanges(kGenVideoFx);
    }
    GlobalFree(block);
    if (openWindow && NK_SUCCEEDED(hr))
        OpenWindow(kind, event);
    return hr;
}
