/*
 * Maintains the chain of audio effects on a track, from creating entries to moving, replacing,
 * saving and removing them. Adding starts with an empty entry, which is filled from a class id, a
 * live object or a saved block and then put in the list; until that succeeds, the adding function
 * owns and frees it. Changes to the list run while the track is held, and reordering ends by
 * renumbering, which ties automation to the new positions. Loading and saving plug-in state go
 * through a guarded call, so a fault becomes an error code. An entry without its plug-in keeps the
 * block it came from, and saving returns those bytes.
 */
#include "model/track_fx.h"

#include <medparam.h>
#include <objidl.h>

#include "framework/mem.h"
#include "include/media.h"
#include "include/project.h"
#include "model/fx_automation.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/track_hold.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "nkguard.h"
#include "nkplugin.h"

namespace {
// The top bit is clear, so by the COM convention this is a success code: the entry is usable, but
// its saved state did not get in.
constexpr NKRESULT kPresetLost = 0x4E009;   // the plug-in kept its defaults
}

#include <atomic>
#include <cstring>
#include <cwchar>

namespace {

const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
const GUID kIID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const wchar_t kUnregistered[] = L"(Unregistered)";
// Width in bytes of the fixed name field in the older block form, room for 260 two-byte
// characters.
constexpr uint32_t kOldNameBytes = 520;
constexpr uint32_t kPrjChainChanged = 0x10000000;
constexpr uint32_t kPrjFxChanged = 0x800000;

void BindParams(tFXCHAINENTRY* e);

// The type is tested before the audio block is read, so a null track or one of another type simply
// has no chain.
tNKLIST* Chain(const tTRACK* t)
{
    return t && t->nType == TRACKTYPE_AUDIO ? t->block.audio.pFxChain : nullptr;
}

// Has to run after each change of order. Removing entry 0 of three leaves states that still say 1
// and 2 on entries now at 0 and 1, so both are connected again. A state that already matches in
// index and class id is left alone.
void Renumber(tTRACK* t)
{
    tNKLIST* list = Chain(t);
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
        e->nPosition = i;
        // The automation state follows the entry's plug-in and position.
        auto* state = static_cast<tFXAUTOMATION*>(e->apAutomation[0]);
        if (!e->pPlugIn || !state || state->nEffectIndex != i || !IsEqualGUID(state->clsid, e->clsid))
            FxAutomation_Connect(e, t, i);
    }
    if (t)
        ++t->nChangeCount;
}

// The plug-in's interfaces are released under the kernel's crash guard: a plug-in that faults in
// its release is reported once and forgotten, and the chain edit goes on.
int32_t NKCALL CallRelease(void* context)
{
    tFXCHAINENTRY* e = static_cast<tFXCHAINENTRY*>(context);
    // The plug-in goes last because the other interfaces were obtained from it.
    for (IUnknown** p : {reinterpret_cast<IUnknown**>(&e->pMediaParams), &e->pMediaParamInfo, &e->pPresetWrapper,
                         &e->pFilter, reinterpret_cast<IUnknown**>(&e->pPlugIn)}) {
        // The field is cleared before Release runs, so a fault inside Release cannot leave a
        // pointer that would be released twice.
        IUnknown* held = *p;
        *p = nullptr;
        if (held)
            held->Release();
    }
    return 0;
}

// Empties an entry but leaves its memory, class id, flags and name, so it can be filled again.
// Automation is disconnected first, while the interfaces are still there.
void ReleaseEntry(tFXCHAINENTRY* e)
{
    FxAutomation_Disconnect(e);
    int32_t result = 0;
    // After a fault the interfaces not yet reached are dropped without a release, as calling
    // further into the faulted plug-in could fault again.
    if (const uint32_t fault = NkGuard_CallForeign(CallRelease, e, &result)) {
        e->pMediaParams = nullptr;
        e->pMediaParamInfo = nullptr;
        e->pPresetWrapper = nullptr;
        e->pFilter = nullptr;
        e->pPlugIn = nullptr;
        ModelHook_ReportPlugInFault(L"TrackFx", &e->clsid, fault);
    }
    Mem_Free(e->pMissingBlock);
    e->pMissingBlock = nullptr;
    e->cbMissingBlock = 0;
}

// The entry must already be out of the list, or never have been in it, because the list stores
// bare pointers.
void FreeEntry(tFXCHAINENTRY* e)
{
    if (!e)
        return;
    ReleaseEntry(e);
    Mem_Free(e);
}

tFXCHAINENTRY* NewEntry()
{
    auto* e = static_cast<tFXCHAINENTRY*>(Mem_Alloc(sizeof(tFXCHAINENTRY)));
    // The zeroes matter: FreeEntry can then take an entry at any stage of being filled, and the
    // name has its terminator in place.
    if (e)
        std::memset(e, 0, sizeof(*e));
    return e;
}

// Only a class id in the enumerated plug-in lists is created.
NKRESULT CreatePlugIn(tFXCHAINENTRY* e)
{
    tNKPLUGINNODE node;
    if (NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &e->clsid, &node) != 0)
        return NK_E_PLUGINMISSING;
    // The name is copied before the flag test, so an entry whose plug-in is refused still shows
    // one. wcsncpy adds no terminator to a name of 63 or more characters; the zero already at the
    // end of the field serves.
    std::wcsncpy(e->szName, node.szName, 63);
    if (!(node.dwFlags & NKPLUGINF_TRACKFX))
        return NK_E_PLUGINMISSING;   // plain filters come with the filter host
    void* out = nullptr;
    NKRESULT hr = NkPlugIn_Create(&e->clsid, &IID_INkTrackPlugIn, &out);
    // The fault is only reported here; the code then goes back to the caller as an ordinary
    // failure.
    if (hr == NK_E_EXCEPTION)
        ModelHook_ReportPlugInFault(L"it was created", &e->clsid, static_cast<uint32_t>(hr));
    if (NK_FAILED(hr))
        return hr;
    e->pPlugIn = static_cast<INkTrackPlugIn*>(out);
    // A DirectShow filter plug-in: the entry keeps its filter beside the wrapper that runs it.
    if (node.dwFlags & NKPLUGINF_DSFILTER) {
        (void)TrackFx_CallPlugIn(nullptr, e, L"its interfaces were asked for", [&]() -> HRESULT {
            void* filter = nullptr;
            // A plug-in that gives no filter is still accepted; pFilter then stays null, and
            // TrackFx_UsesGraph reads that as a plug-in that runs outside the graph.
            if (SUCCEEDED(e->pPlugIn->QueryInterface(kIID_IBaseFilter, &filter)))
                e->pFilter = static_cast<IUnknown*>(filter);
            return S_OK;
        });
    }
    TrackFx_BindParams(e);
    return NK_S_OK;
}

// The chain is read by the engine without the lock: every change of it holds the track (CTrackEdit).
NKRESULT Insert(tTRACK* t, tFXCHAINENTRY* e, int32_t position)
{
    CTrackEdit edit(t);
    tNKLIST* list = Chain(t);
    // Any position outside the list means the end: with three entries, both -1 and 5 become 3.
    if (position < 0 || position > list->nCount)
        position = list->nCount;
    // The list takes the pointer, hence the address of e. On any result but NK_S_OK the entry has
    // not been taken, and the caller must free it.
    if (NkList_InsertList(list, position, &e, 1) < 0)
        return NK_S_FALSE;
    Renumber(t);
    return NK_S_OK;
}

void Notify(int32_t code, uint32_t mask, uint32_t sub, void* object, void* data)
{
    ModelHook_ExtCtlNotify(code, mask, sub, object, data);
}

template <class T> bool Take(const uint8_t*& p, const uint8_t* end, T* out)
{
    // Compares with the bytes left, so a short block fails without moving p or writing to out. The
    // memcpy is needed because fields in a block may be unaligned.
    if (static_cast<size_t>(end - p) < sizeof(T))
        return false;
    std::memcpy(out, p, sizeof(T));
    p += sizeof(T);
    return true;
}

// Keeps the block for a missing plug-in.
NKRESULT KeepMissing(tFXCHAINENTRY* e, const uint8_t* block, uint32_t size)
{
    // Success is reported as NK_E_PLUGINMISSING; only NK_E_OUTOFMEMORY means that the block was
    // not kept.
    if (size) {
        e->pMissingBlock = static_cast<uint8_t*>(Mem_Alloc(size));
        if (!e->pMissingBlock)
            return NK_E_OUTOFMEMORY;
        std::memcpy(e->pMissingBlock, block, size);
    }
    e->cbMissingBlock = size;
    if (!e->szName[0])
        std::wcsncpy(e->szName, kUnregistered, 63);
    return NK_E_PLUGINMISSING;
}

} // namespace

// The list is made on first use, so an audio track without effects may have none, and readers must
// accept null.
NKRESULT TrackFx_EnsureList(tTRACK* track)
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    if (track->block.audio.pFxChain)
        return NK_S_OK;
    return Model_CreateList(&track->block.audio.pFxChain, 4, 8, 8, NKLIST_NOSHRINK);
}

int32_t TrackFx_GetCount(const tTRACK* track)
{
    tNKLIST* list = Chain(track);
    return list ? list->nCount : 0;
}

tFXCHAINENTRY* TrackFx_GetAt(const tTRACK* track, int32_t index)
{
    tNKLIST* list = Chain(track);
    if (!list || index < 0 || index >= list->nCount)
        return nullptr;
    return static_cast<tFXCHAINENTRY**>(list->pItems)[index];
}

// A null entry is not missing, so this returning false does not prove that there is an entry.
bool TrackFx_IsMissing(const tFXCHAINENTRY* e)
{
    return e && !e->pPlugIn && !e->pFilter;
}

void TrackFx_Clear(tTRACK* track)
{
    tNKLIST* list = Chain(track);
    if (!list)
        return;
    CTrackEdit edit(track);
    while (list->nCount > 0) {
        tFXCHAINENTRY* e = TrackFx_GetAt(track, 0);
        // Taken out of the list before it is freed, so the list does not hold a pointer to freed
        // memory at any moment.
        NkList_DeleteList(list, 0, 1, 0);
        FreeEntry(e);
    }
    ++track->nChangeCount;
}

void TrackFx_DestroyList(tTRACK* track)
{
    if (track && track->nType == TRACKTYPE_AUDIO) {
        // Clear takes a hold of its own inside this one. The outer hold spans the gap between
        // emptying the list and destroying it.
        CTrackEdit edit(track);
        TrackFx_Clear(track);
        NkList_Destroy(track->block.audio.pFxChain);
        track->block.audio.pFxChain = nullptr;
    }
}

namespace {

// The undo step of a chain change ("Track Audio FX Chain Change"), when asked for: the track's
// envelopes and chain are saved first.
class CChainUndo : public CEditStep {
public:
    // Must be constructed before the first change in its scope, because it stores the chain as it
    // stands at that moment. The caller reports the outcome through Done.
    CChainUndo(tPROJECT* p, tTRACK* t, int undo) : CEditStep(p, EDITKIND_TRACKFXCHAIN, undo != 0)
    {
        if (!On())
            return;
        (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
        (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKFXLIST, 0);
    }
};

// A zeroed entry for a chain that has room (the list made when missing).
NKRESULT NewChainEntry(tTRACK* track, tFXCHAINENTRY** out)
{
    *out = nullptr;
    NKRESULT hr = TrackFx_EnsureList(track);
    if (NK_FAILED(hr))
        return hr;
    // Checked before anything is allocated, so a full chain costs no plug-in creation.
    if (TrackFx_GetCount(track) >= TRACKFX_MAX)
        return NK_E_CHAINFULL;
    *out = NewEntry();
    return *out ? NK_S_OK : NK_E_OUTOFMEMORY;
}

} // namespace

// Takes no project lock and makes no undo step; TrackFx_AddByClsid wraps it with both. An entry
// that cannot be created or inserted is freed here, so a failure leaves the chain as it was.
NKRESULT TrackFx_InsertByClsidAt(tPROJECT*, tTRACK* track, const GUID& clsid, int32_t position)
{
    tFXCHAINENTRY* e;
    NKRESULT hr = NewChainEntry(track, &e);
    if (hr != NK_S_OK)
        return hr;
    e->clsid = clsid;
    hr = CreatePlugIn(e);
    if (NK_FAILED(hr)) {
        FreeEntry(e);
        return hr;
    }
    hr = Insert(track, e, position);
    if (hr != NK_S_OK)
        FreeEntry(e);
    return hr;
}

NKRESULT TrackFx_AddByClsid(tPROJECT* project, tTRACK* track, const GUID& clsid, int undo, int notify)
{
    if (!track)
        return NK_E_INVALIDARG;
    NKRESULT hr;
    {
        // The inner scope ends the undo step and the lock before the notification is sent.
        CProjectLock lock(project, 1);
        CChainUndo tx(project, track, undo);
        hr = TrackFx_InsertByClsidAt(project, track, clsid, -1);
        tx.Done(hr);
    }
    if (hr == NK_S_OK && notify) {
        // The new entry was appended, so it is the last one in the chain.
        Notify(5, 0x20000, 2, track, TrackFx_GetAt(track, TrackFx_GetCount(track) - 1));
        Model_OrChanges(project, kPrjChainChanged | kPrjFxChanged);
    }
    return hr;
}

// The quiet variant: no undo step, no notification and no change marks on the project.
NKRESULT TrackFx_AddByClsid(tTRACK* track, const GUID& clsid)
{
    return TrackFx_AddByClsid(track ? track->pProject : nullptr, track, clsid, 0, 0);
}

NKRESULT TrackFx_Remove(tPROJECT* project, tTRACK* track, int32_t index, int undo)
{
    tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    if (!e)
        return NK_S_FALSE;
    {
        CProjectLock lock(project, 1);
        CChainUndo tx(project, track, undo);
        CTrackEdit edit(track);
        NkList_DeleteList(Chain(track), index, 1, 0);
        Renumber(track);
        tx.Done(NK_S_OK);
    }
    // The entry is already unlinked but still alive, since the receiver is handed its pointer.
    // Freeing it before this call would pass on a dangling one.
    Notify(5, 0x40000, 2, track, e);
    FreeEntry(e);
    Model_OrChanges(project, kPrjChainChanged | kPrjFxChanged);
    return NK_S_OK;
}

// With three entries, moving up is allowed from 1 and 2, and moving down from 0 and 1. A track
// without a chain has count 0 and allows neither.
bool TrackFx_CanMove(const tTRACK* track, int32_t index, int up)
{
    int32_t count = TrackFx_GetCount(track);
    return up ? index > 0 && index < count : index >= 0 && index < count - 1;
}

// Holds the track but takes no project lock and saves no undo step; a caller that wants them has
// to provide them.
NKRESULT TrackFx_MoveTo(tTRACK* track, int32_t index, int32_t newIndex)
{
    tNKLIST* list = Chain(track);
    if (!list || index < 0 || index >= list->nCount || newIndex < 0 || newIndex >= list->nCount)
        return NK_S_FALSE;
    NKRESULT hr;
    {
        CTrackEdit edit(track);
        hr = NkList_MoveRange(list, index, newIndex, 1);
        Renumber(track);
    }
    Notify(5, 0x10000, 0x40002, track, TrackFx_GetAt(track, newIndex));
    return hr < 0 ? hr : NK_S_OK;
}

NKRESULT TrackFx_MoveByOne(tTRACK* track, int32_t index, int up)
{
    if (!TrackFx_CanMove(track, index, up))
        return NK_S_FALSE;
    return TrackFx_MoveTo(track, index, up ? index - 1 : index + 1);
}

// Works on the same flag that TrackFx_MarkFaulted sets, so clearing it here is also how an effect
// stopped by a fault is put back to work.
NKRESULT TrackFx_SetBypass(tTRACK* track, int32_t index, int bypassed)
{
    tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    if (!e)
        return NK_S_FALSE;
    CProjectLock lock(track->pProject, 1);
    e->dwFlags = bypassed ? e->dwFlags | FXENTRY_BYPASSED : e->dwFlags & ~FXENTRY_BYPASSED;
    // Turned on again: the user may have changed what made it fault.
    if (!bypassed)
        PlugInGuard_Forgive(TrackFx_PlugInOf(e));
    Model_OrChanges(track->pProject, kPrjFxChanged);
    ++track->nChangeCount;
    return NK_S_OK;
}

// The pointer is borrowed: no reference is added, and it lasts only as long as the entry holds it.
IUnknown* TrackFx_PlugInOf(const tFXCHAINENTRY* e)
{
    return !e ? nullptr : e->pPlugIn ? static_cast<IUnknown*>(e->pPlugIn) : e->pFilter;
}

// The entry stays in the chain and is only bypassed, so its place and settings survive. The atomic
// OR leaves other flags intact.
void TrackFx_MarkFaulted(tTRACK* track, tFXCHAINENTRY* e)
{
    if (!e)
        return;
    // The engine reads the word without the lock, and the caller may hold the lock already.
    std::atomic_ref<uint32_t>(e->dwFlags).fetch_or(FXENTRY_BYPASSED, std::memory_order_acq_rel);
    if (track) {
        ++track->nChangeCount;
        Model_OrChanges(track->pProject, kPrjFxChanged);
    }
}

// Puts the last entry in the place of the one at index. In A, B, C, D with index 1, B is deleted,
// leaving A, C, D, and D then moves to 1: A, D, C. The last entry cannot replace itself, so its
// index is refused.
NKRESULT TrackFx_ReplaceWithLast(tTRACK* track, int32_t index)
{
    tNKLIST* list = Chain(track);
    if (!list || index < 0 || index >= list->nCount - 1)
        return NK_E_UNEXPECTED;
    CTrackEdit edit(track);
    tFXCHAINENTRY* old = TrackFx_GetAt(track, index);
    NkList_DeleteList(list, index, 1, 0);
    FreeEntry(old);
    // The count is read after the deletion, so count minus one is again the last entry.
    NKRESULT hr = NkList_MoveRange(list, list->nCount - 1, index, 1);
    Renumber(track);
    return hr < 0 ? hr : NK_S_OK;
}

bool TrackFx_IsBypassed(const tTRACK* track, int32_t index)
{
    const tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    return e && (e->dwFlags & FXENTRY_BYPASSED);
}

// Missing and bypassed entries do not count, so a chain can have entries and still not be active.
bool TrackFx_HasActive(const tTRACK* track)
{
    for (int32_t i = 0; i < TrackFx_GetCount(track); ++i) {
        const tFXCHAINENTRY* e = TrackFx_GetAt(track, i);
        if (!TrackFx_IsMissing(e) && !(e->dwFlags & FXENTRY_BYPASSED))
            return true;
    }
    return false;
}

bool TrackFx_HasAny(const tTRACK* track)
{
    return TrackFx_GetCount(track) > 0 || TrackFx_CountGraphPlugIns(track) > 0;
}

NKRESULT TrackFx_RebuildLiveGraph(tPROJECT* project, tTRACK* track)
{
    // With the transport stopped there is no live graph to renew, and the call succeeds without
    // doing anything.
    if (!track || track->nType != TRACKTYPE_AUDIO || !ModelHook_TransportIsPlaying())
        return NK_S_OK;
    // The hold lasts until the exclusive lock ends: no pass meets the graph half built.
    CTrackEdit edit(track);
    return ModelHook_TrackRebuildFxGraph(project ? project : track->pProject, track);
}

int32_t TrackFx_CountGraphPlugIns(const tTRACK* track)
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return 0;
    return ModelHook_TrackCountFxGraph(track);
}

bool TrackFx_CanAdd(const tTRACK* track)
{
    return TrackFx_GetCount(track) < TRACKFX_MAX;
}

// A bad index still writes GUID_NULL, so the caller's variable is not left unset.
NKRESULT TrackFx_GetClsid(const tTRACK* track, int32_t index, GUID* clsid)
{
    const tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    if (clsid)
        *clsid = e ? e->clsid : GUID_NULL;
    return e ? NK_S_OK : NK_E_FAIL;
}

// Rewrites at most the last six bytes, in place. An id that does not fit the pattern comes back
// unchanged, which is how TrackFxEntry_LoadBlock knows that a second try is pointless.
void TrackFx_MapLegacyClsid(GUID* clsid)
{
    if (!clsid)
        return;
    auto* b = reinterpret_cast<uint8_t*>(clsid);
    uint32_t c = static_cast<uint32_t>(b[12]) | (uint32_t(b[13]) << 8) | (uint32_t(b[14]) << 16) | (uint32_t(b[15]) << 24);
    // A mask test: all bits of at least one pattern must be set, while the remaining bits may have
    // any value.
    if ((c & 0x7ABE8F00u) != 0x7ABE8F00u && (c & 0xB6DE8F00u) != 0xB6DE8F00u)
        return;
    static const uint8_t kTails[3][8] = {{0x98, 0x87, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x5B},
                                         {0x98, 0x87, 0x00, 0x00, 0x00, 0x8F, 0xBE, 0x7A},
                                         {0x98, 0x87, 0x00, 0x00, 0x00, 0x8F, 0xDE, 0xB6}};
    // The middle four bytes and the whole second half must both match for the first replacement
    // tail; everything else that got past the mask gets the other one.
    bool known = b[4] == 0x56 && b[5] == 0x0F && b[6] == 0xD2 && b[7] == 0x11;
    if (known) {
        known = false;
        for (const auto& tail : kTails)
            known = known || std::memcmp(b + 8, tail, 8) == 0;
    }
    static const uint8_t kKnown[6] = {0x00, 0xA0, 0xC9, 0x69, 0x72, 0x5B};
    static const uint8_t kOther[6] = {0x00, 0xAA, 0x00, 0x6B, 0xA2, 0xBA};
    std::memcpy(b + 10, known ? kKnown : kOther, 6);
}

namespace {

// The block of an entry whose plug-in faulted: the state it was read from (none for one made
// here), under the entry's flags as they are now.
NKRESULT SaveKept(const tFXCHAINENTRY* e, const wchar_t* name, HGLOBAL* out, uint32_t* outSize)
{
    tFXBLOCKPARTS kept;
    // The parsed state points into the entry's own block, which stays alive until MakeBlock has
    // copied it. If the block does not parse, an entry without state is written.
    const bool has = e->pMissingBlock && TrackFxEntry_ReadBlock(e->pMissingBlock, e->cbMissingBlock, &kept);
    return TrackFxEntry_MakeBlock(e->clsid, e->dwFlags, name, has ? kept.pState : nullptr, has ? kept.cbState : 0, out,
                                  outSize);
}

} // namespace

// There are three ways to a block: the kept bytes for a missing plug-in, a block rebuilt around
// the kept state for a faulted one, and a fresh save otherwise. On success the caller owns the
// memory and must use outSize, as the allocation may be larger.
NKRESULT TrackFxEntry_Save(const tFXCHAINENTRY* e, HGLOBAL* out, uint32_t* outSize)
{
    if (!e || !out || !outSize)
        return NK_E_INVALIDARG;
    *out = nullptr;
    *outSize = 0;
    if (TrackFx_IsMissing(e)) {
        // Written back exactly as it was read.
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, e->cbMissingBlock ? e->cbMissingBlock : 1);
        if (!g)
            return NK_E_OUTOFMEMORY;
        if (e->cbMissingBlock)
            std::memcpy(GlobalLock(g), e->pMissingBlock, e->cbMissingBlock), GlobalUnlock(g);
        *out = g;
        *outSize = e->cbMissingBlock;
        return NK_S_OK;
    }
    tNKPLUGINNODE node;
    const wchar_t* name = NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &e->clsid, &node) == 0 ? node.szName : kUnregistered;
    // A plug-in that faulted is saved from the block it was read from: nothing the user had is lost.
    if (PlugInGuard_IsFaulted(TrackFx_PlugInOf(e)))
        return SaveKept(e, name, out, outSize);
    IStream* stream = nullptr;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(hr))
        return hr;
    uint32_t length = static_cast<uint32_t>(std::wcslen(name));
    // Written as a placeholder and filled in afterwards, as the total is known only once the
    // plug-in has saved.
    uint32_t head[2] = {0, 0};
    uint32_t flags = e->dwFlags & ~FXENTRY_TRANSIENT;
    auto* entry = const_cast<tFXCHAINENTRY*>(e);
    hr = TrackFx_CallPlugIn(nullptr, entry, L"its settings were saved", [&]() -> HRESULT {
        // The writes below must keep the order that TrackFxEntry_ReadBlock expects.
        IPersistStream* persist = nullptr;
        if (FAILED(e->pPlugIn->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
            return NK_E_INVALIDARG;
        ULARGE_INTEGER sizeMax{};
        persist->GetSizeMax(&sizeMax);
        // This is the plug-in's upper estimate, not the number of bytes it goes on to write. The
        // reader does no harm with it, as it takes the state to run to the end of the block.
        uint32_t sizeLow = static_cast<uint32_t>(sizeMax.QuadPart);
        stream->Write(head, 8, nullptr);
        stream->Write(&flags, 4, nullptr);
        stream->Write(&e->clsid, 16, nullptr);
        stream->Write(&length, 4, nullptr);
        stream->Write(name, (length + 1) * 2, nullptr);
        stream->Write(&sizeLow, 4, nullptr);
        const HRESULT saved = persist->Save(stream, TRUE);
        persist->Release();
        return saved;
    });
    // Whatever the plug-in wrote before it faulted is thrown away with the stream.
    if (hr == NK_E_EXCEPTION) {
        stream->Release();
        return SaveKept(e, name, out, outSize);
    }
    if (hr == NK_E_INVALIDARG) {
        stream->Release();
        return hr;
    }
    STATSTG stat{};
    if (SUCCEEDED(hr))
        hr = stream->Stat(&stat, STATFLAG_NONAME);
    HGLOBAL g = nullptr;
    if (SUCCEEDED(hr)) {
        uint32_t total = static_cast<uint32_t>(stat.cbSize.QuadPart);
        // The size leaves out the tag and itself. A four-character name with ten bytes of state
        // gives 8 + 4 + 16 + 4 + 10 + 4 + 10 = 56 bytes in total, so 48 is stored.
        head[1] = total - 8;
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        stream->Write(head, 8, nullptr);
        // A separate copy is needed because the stream owns its memory and frees it on its last
        // Release.
        g = GlobalAlloc(GMEM_MOVEABLE, total);
        HGLOBAL source = nullptr;
        if (!g || FAILED(GetHGlobalFromStream(stream, &source))) {
            hr = NK_E_OUTOFMEMORY;
        } else {
            std::memcpy(GlobalLock(g), GlobalLock(source), total);
            GlobalUnlock(source);
            GlobalUnlock(g);
            *out = g;
            *outSize = total;
            // Ownership has passed to the caller; clearing g keeps the cleanup below from freeing
            // the block.
            g = nullptr;
        }
    }
    if (g)
        GlobalFree(g);
    stream->Release();
    return hr;
}

// Parses without copying the state: pState points into block, so block must outlive parts. On
// failure the flags and class id are zeroed and pState stays null.
bool TrackFxEntry_ReadBlock(const uint8_t* block, uint32_t size, tFXBLOCKPARTS* parts)
{
    if (!parts || (!block && size))
        return false;
    *parts = tFXBLOCKPARTS{};
    const uint8_t* p = block;
    const uint8_t* end = block + size;
    uint32_t tag = 0, n = 0;
    bool ok = Take(p, end, &tag);
    if (ok && tag == 0) {
        // tag, size, flags, class id, name length, name, state size, state
        uint32_t length = 0, sizeMax = 0;
        // Order matters: two words have been read before size - 8 is formed, so it cannot wrap.
        // The limit on length keeps (length + 1) * 2 from overflowing, and the last test makes
        // sure that the name, its terminator and the state size fit.
        ok = Take(p, end, &n) && n == size - 8 && Take(p, end, &parts->flags) && Take(p, end, &parts->clsid) &&
             Take(p, end, &length) && length < 0x10000 && static_cast<size_t>(end - p) >= (length + 1) * 2 + 4;
        if (ok) {
            const wchar_t* text = reinterpret_cast<const wchar_t*>(p);
            // At most 63 characters are kept, but p passes the whole name: a length of 70 keeps 63
            // and moves on by 142 bytes.
            int keep = static_cast<int>(length < 63 ? length : 63);
            std::memcpy(parts->szName, text, keep * 2);
            parts->szName[keep] = 0;
            p += (length + 1) * 2;
            ok = Take(p, end, &sizeMax);
        }
    } else if (ok) {
        // The older form: the size first, then flags, class id, a fixed name field and the state.
        n = tag;
        // Here the first word counts everything after itself, so a block of 600 bytes starts with
        // 596. The smallest block accepted is 4 + 4 + 16 + 520 + 4 = 548 bytes, with no state.
        ok = n == size - 4 && Take(p, end, &parts->flags) && Take(p, end, &parts->clsid) &&
             static_cast<size_t>(end - p) >= kOldNameBytes + 4;
        if (ok) {
            std::memcpy(parts->szName, p, 63 * 2);
            parts->szName[63] = 0;
            // Skips the four bytes after the name as well; the state's length comes from the end
            // of the block.
            p += kOldNameBytes + 4;
        }
    }
    if (!ok) {
        // A damaged block keeps only the name it showed, for the missing entry.
        parts->flags = 0;
        parts->clsid = GUID{};
        return false;
    }
    parts->flags &= ~FXENTRY_TRANSIENT;
    parts->pState = p;
    parts->cbState = static_cast<uint32_t>(end - p);
    return true;
}

// Writes the same layout as a fresh save, but from bytes already at hand and without calling the
// plug-in.
NKRESULT TrackFxEntry_MakeBlock(const GUID& clsid, uint32_t flags, const wchar_t* name, const uint8_t* state,
                                uint32_t stateSize, HGLOBAL* out, uint32_t* outSize)
{
    if (!out || !outSize || (!state && stateSize))
        return NK_E_INVALIDARG;
    *out = nullptr;
    *outSize = 0;
    if (!name || !name[0])
        name = kUnregistered;
    const uint32_t length = static_cast<uint32_t>(std::wcslen(name));
    // Tag and size, flags, class id, name length, name with its terminator, state size, state. The
    // fixed offsets used below follow from this order.
    const uint32_t total = 8 + 4 + 16 + 4 + (length + 1) * 2 + 4 + stateSize;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, total);
    if (!g)
        return NK_E_OUTOFMEMORY;
    uint8_t* b = static_cast<uint8_t*>(GlobalLock(g));
    const uint32_t head[2] = {0, total - 8};
    const uint32_t kept = flags & ~FXENTRY_TRANSIENT;
    std::memcpy(b, head, 8);
    std::memcpy(b + 8, &kept, 4);
    std::memcpy(b + 12, &clsid, 16);
    std::memcpy(b + 28, &length, 4);
    std::memcpy(b + 32, name, (length + 1) * 2);
    uint8_t* at = b + 32 + (length + 1) * 2;
    std::memcpy(at, &stateSize, 4);
    if (stateSize)
        std::memcpy(at + 4, state, stateSize);
    GlobalUnlock(g);
    *out = g;
    *outSize = total;
    return NK_S_OK;
}

NKRESULT TrackFxEntry_LoadBlock(tFXCHAINENTRY* e, const uint8_t* block, uint32_t size, wchar_t* name, int nameChars)
{
    if (!e || (!block && size))
        return NK_E_INVALIDARG;
    // Frees the entry's own kept block too, so block must not point to it.
    ReleaseEntry(e);
    std::memset(e, 0, sizeof(*e));
    tFXBLOCKPARTS parts;
    const bool ok = TrackFxEntry_ReadBlock(block, size, &parts);
    const uint32_t flags = parts.flags;
    e->clsid = parts.clsid;
    std::memcpy(e->szName, parts.szName, sizeof(e->szName));
    const uint8_t* state = parts.pState;
    const uint8_t* end = parts.pState + parts.cbState;
    e->dwFlags = flags & ~FXENTRY_TRANSIENT;
    NKRESULT hr = ok ? CreatePlugIn(e) : NK_E_PLUGINMISSING;
    if (ok && NK_FAILED(hr)) {
        // Blocks may carry an older class id. The mapped one is tried only if it differs, and the
        // stored id is put back when that fails too, so the entry still names what was in the
        // block.
        GUID mapped = e->clsid;
        TrackFx_MapLegacyClsid(&mapped);
        if (mapped != e->clsid) {
            GUID stored = e->clsid;
            e->clsid = mapped;
            hr = CreatePlugIn(e);
            if (NK_FAILED(hr))
                e->clsid = stored;
        }
    }
    // Filled in before the failure return below, so the caller can show the name of a plug-in that
    // is missing.
    if (name && nameChars > 0) {
        std::wcsncpy(name, e->szName[0] ? e->szName : kUnregistered, nameChars - 1);
        name[nameChars - 1] = 0;
    }
    if (NK_FAILED(hr)) {
        if (!ok)
            std::memset(&e->clsid, 0, sizeof(e->clsid)), e->dwFlags = 0;
        NKRESULT kept = KeepMissing(e, block, size);
        return kept == NK_E_OUTOFMEMORY ? kept : NK_E_PLUGINMISSING;
    }
    // The block stays with the entry: a plug-in that faults later is saved back from it.
    if (size && (e->pMissingBlock = static_cast<uint8_t*>(Mem_Alloc(size))) != nullptr) {
        // If the allocation failed, loading goes on: the copy is needed only when the plug-in
        // faults later.
        std::memcpy(e->pMissingBlock, block, size);
        e->cbMissingBlock = size;
    }
    NKRESULT result = NK_S_OK;
    uint32_t stateSize = static_cast<uint32_t>(end - state);
    IStream* stream = nullptr;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, stateSize ? stateSize : 1);
    if (g && stateSize)
        std::memcpy(GlobalLock(g), state, stateSize), GlobalUnlock(g);
    // Once created, the stream owns g and frees it on release, so g is freed by hand only when
    // creation failed.
    if (!g || FAILED(CreateStreamOnHGlobal(g, TRUE, &stream))) {
        if (g)
            GlobalFree(g);
        stream = nullptr;
    }
    const NKRESULT loaded = TrackFx_CallPlugIn(nullptr, e, L"its settings were loaded", [&]() -> HRESULT {
        IPersistStream* persist = nullptr;
        // A plug-in that cannot persist has no state to restore, which is not counted as a loss.
        if (FAILED(e->pPlugIn->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
            return S_OK;
        HRESULT hr = kPresetLost;
        if (stream) {
            ULARGE_INTEGER limit;
            limit.QuadPart = stateSize;
            // The allocation can be larger than requested, and the stream takes its size from it.
            // Trimming makes the plug-in meet the end of the stream where its state ends.
            stream->SetSize(limit);
            hr = FAILED(persist->Load(stream)) ? kPresetLost : S_OK;
        }
        persist->Release();
        return hr;
    });
    if (stream)
        stream->Release();
    // A plug-in that faulted here keeps the block it was read from for the next save.
    if (loaded == NK_E_EXCEPTION || loaded == kPresetLost)
        result = kPresetLost;
    return result;
}

// An entry with a missing plug-in is inserted as well, so NK_E_PLUGINMISSING comes back although
// the chain has grown. Only NK_E_OUTOFMEMORY or a refusal by NewChainEntry leaves the chain
// without the block.
NKRESULT TrackFx_AppendBlock(tTRACK* track, const uint8_t* block, uint32_t size, wchar_t* name, int nameChars)
{
    tFXCHAINENTRY* e;
    NKRESULT hr = NewChainEntry(track, &e);
    if (hr != NK_S_OK)
        return hr;
    hr = TrackFxEntry_LoadBlock(e, block, size, name, nameChars);
    if (hr == NK_E_OUTOFMEMORY) {
        FreeEntry(e);
        return hr;
    }
    // Taken only now, so creating the plug-in and loading its state happen before this function
    // takes the lock.
    CProjectLock lock(track->pProject, 1);
    if (Insert(track, e, -1) != NK_S_OK) {
        FreeEntry(e);
        return NK_E_OUTOFMEMORY;
    }
    return hr;
}

void TrackFx_BindParams(tFXCHAINENTRY* e)
{
    if (!e || !e->pPlugIn)
        return;
    (void)TrackFx_CallPlugIn(nullptr, e, L"its interfaces were asked for", [e]() -> HRESULT {
        BindParams(e);
        return S_OK;
    });
}

namespace {

void BindParams(tFXCHAINENTRY* e)
{
    void* out = nullptr;
    // An interface already held is not asked for again, so a second call does not overwrite a
    // counted reference. Each of the three is optional and stays null if refused.
    if (!e->pMediaParams && SUCCEEDED(e->pPlugIn->QueryInterface(kIID_IMediaParams, &out)) && out)
        e->pMediaParams = static_cast<IMediaParams*>(out);
    out = nullptr;
    if (!e->pMediaParamInfo && SUCCEEDED(e->pPlugIn->QueryInterface(kIID_IMediaParamInfo, &out)) && out)
        e->pMediaParamInfo = static_cast<IUnknown*>(out);
    // The preset wrapper: the plug-in's own preset interface, kept with the entry.
    out = nullptr;
    if (!e->pPresetWrapper && SUCCEEDED(e->pPlugIn->QueryInterface(IID_INkPlugInPresets, &out)) && out)
        e->pPresetWrapper = static_cast<IUnknown*>(out);
}

} // namespace

// Both are required: one interface gives access to the parameter values and the other describes
// them.
bool TrackFx_IsAutomatable(const tFXCHAINENTRY* e)
{
    return e && e->pMediaParams && e->pMediaParamInfo;
}

NKRESULT TrackFx_GetMakerInterface(IUnknown* object, INkTrackPlugIn** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    IPersist* persist = nullptr;
    GUID clsid = {};
    if (!object || FAILED(object->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) || !persist)
        return E_NOINTERFACE;
    HRESULT hr = persist->GetClassID(&clsid);
    persist->Release();
    tNKPLUGINNODE node;
    // The object's class id has to be listed as a track effect; offering the interface is not
    // enough.
    if (FAILED(hr) || NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &clsid, &node) != 0 || !(node.dwFlags & NKPLUGINF_TRACKFX))
        return E_NOINTERFACE;
    return object->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(out));
}

// The result carries a reference that the caller must release, on both paths: QueryInterface adds
// one, and the kept filter gets an explicit AddRef.
IUnknown* TrackFx_GetFilter(const tTRACK* track, int32_t index, GUID* clsid)
{
    const tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    if (clsid)
        *clsid = e ? e->clsid : GUID_NULL;
    void* filter = nullptr;
    if (e && e->pPlugIn && SUCCEEDED(e->pPlugIn->QueryInterface(kIID_IBaseFilter, &filter)) && filter)
        return static_cast<IUnknown*>(filter);
    if (e && e->pFilter) {
        e->pFilter->AddRef();
        return e->pFilter;
    }
    return nullptr;
}

// True when there is at least one live plug-in and each live one has a filter. Filter, missing,
// filter gives true; one live plug-in without a filter makes it false.
bool TrackFx_UsesGraph(const tTRACK* track)
{
    int32_t filters = 0;
    for (int32_t i = 0, n = TrackFx_GetCount(track); i < n; ++i) {
        const tFXCHAINENTRY* e = TrackFx_GetAt(track, i);
        if (!e || !e->pPlugIn)
            continue;   // a missing plug-in takes no part
        if (!e->pFilter)
            return false;
        ++filters;
    }
    return filters > 0;
}

NKRESULT TrackFx_ReplaceEntry(tPROJECT* project, tTRACK* track, int32_t index, const GUID& clsid, int undo, int notify)
{
    tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    if (!e)
        return NK_S_FALSE;
    NKRESULT hr;
    {
        CProjectLock lock(project, 1);
        CChainUndo tx(project, track, undo);
        CTrackEdit edit(track);
        // The entry keeps its address and its place in the list; only its contents change. The
        // kept block goes as well, since it describes the old plug-in.
        ReleaseEntry(e);
        e->clsid = clsid;
        e->dwFlags &= ~FXENTRY_BYPASSED;
        e->nPresetIndex = 0;
        e->szName[0] = 0;
        hr = CreatePlugIn(e);
        // Disconnecting took away the old automation, so the new plug-in is connected here at the
        // same position.
        Renumber(track);
        tx.Done(hr);
    }
    if (NK_FAILED(hr))
        return hr;
    if (notify) {
        Notify(5, 0x200000, 2, track, e);
        Model_OrChanges(project, kPrjChainChanged | kPrjFxChanged);
    }
    return NK_S_OK;
}

// Takes an existing object instead of creating one. QueryInterface gives the entry its own
// reference, so the caller keeps and releases theirs. Every failure comes back as NK_S_FALSE.
NKRESULT TrackFx_InsertInstance(tPROJECT*, tTRACK* track, IUnknown* object, const GUID& clsid, int bypassed,
                                int32_t position, int notify)
{
    if (!track || !object)
        return NK_S_FALSE;
    tFXCHAINENTRY* e;
    if (NewChainEntry(track, &e) != NK_S_OK)
        return NK_S_FALSE;
    e->clsid = clsid;
    e->dwFlags = bypassed ? uint32_t(FXENTRY_BYPASSED) : 0u;
    tNKPLUGINNODE node;
    if (NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &clsid, &node) == 0) {
        std::wcsncpy(e->szName, node.szName, 63);
        if (node.dwFlags & NKPLUGINF_TRACKFX)
            object->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&e->pPlugIn));
    }
    // Neither a track plug-in of the lists nor a filter this build can host.
    if (!e->pPlugIn || Insert(track, e, position) != NK_S_OK) {
        // Also gives back the reference taken above, if there was one.
        FreeEntry(e);
        return NK_S_FALSE;
    }
    TrackFx_BindParams(e);
    if (notify)
        Notify(5, 0x20000, 2, track, e);
    return NK_S_OK;
}

// Hands out the preset wrapper, not the effect itself, with a reference for the caller to release.
NKRESULT TrackFx_GetPlugIn(const tTRACK* track, int32_t index, IUnknown** wrapper)
{
    if (!wrapper)
        return NK_E_POINTER;
    const tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    *wrapper = e ? e->pPresetWrapper : nullptr;
    if (!*wrapper)
        return E_NOINTERFACE;
    (*wrapper)->AddRef();
    return NK_S_OK;
}

int32_t TrackFx_GetPresetIndex(const tTRACK* track, int32_t index)
{
    const tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    if (!e)
        return -1;
    // The plug-in's own answer wins over the stored index, as its preset can change without going
    // through TrackFx_SelectPreset. Only an exact S_OK counts; other results fall back to the
    // stored value.
    DWORD current = 0;
    if (e->pPresetWrapper &&
        static_cast<INkPlugInPresets*>(e->pPresetWrapper)->GetCurrentPreset(&current) == S_OK)
        return static_cast<int32_t>(current);
    return e->nPresetIndex;
}

NKRESULT TrackFx_SelectPreset(tPROJECT* project, tTRACK* track, int32_t index, int32_t preset, int notify,
                              int markChanged)
{
    tFXCHAINENTRY* e = TrackFx_GetAt(track, index);
    // The preset the values show already needs no selection.
    if (!e || TrackFx_IsMissing(e) || !e->pPresetWrapper || preset == TrackFx_GetPresetIndex(track, index))
        return NK_S_FALSE;
    auto* presets = static_cast<INkPlugInPresets*>(e->pPresetWrapper);
    {
        CProjectLock lock(project, 1);
        DWORD count = 0;
        // The sign is tested before the cast, which would turn a negative preset into a huge
        // unsigned number.
        if (FAILED(presets->GetPresetCount(&count)) || preset < 0 || static_cast<DWORD>(preset) >= count)
            return NK_S_FALSE;
        const HRESULT hr = presets->SelectPreset(static_cast<DWORD>(preset));
        if (FAILED(hr))
            return hr;
        // Stored only after the plug-in has accepted the preset, so a refused selection leaves the
        // old index.
        e->nPresetIndex = preset;
    }
    if (notify)
        Notify(5, 0x10000, 0x20002, track, e);
    if (markChanged)
        Model_OrChanges(project, kPrjChainChanged);
    return NK_S_OK;
}
