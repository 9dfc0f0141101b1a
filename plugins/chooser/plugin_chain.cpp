// The chooser's chain list.
#include "plugins/chooser/plugin_chain.h"

#include "framework/mem.h"
#include "model/model_util.h"
#include "model/track_fx.h"
#include "plugins/catalog/plugin_catalog.h"
#include "resources/plugins_res.h"

#include <cstring>
#include <cwchar>

namespace {

constexpr NKRESULT kChainFull = static_cast<NKRESULT>(0x8004E02E);

// Null stands for an absent or empty block as well as for a failed allocation; PlugInChain_Copy
// sets the size to 0 in each case.
HGLOBAL CopyBlock(HGLOBAL from, int32_t size)
{
    if (!from || size <= 0)
        return nullptr;
    HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size));
    if (!to)
        return nullptr;
    void* a = GlobalLock(from);
    void* b = GlobalLock(to);
    if (a && b)
        std::memcpy(b, a, static_cast<size_t>(size));
    GlobalUnlock(to);
    GlobalUnlock(from);
    return to;
}

// An entry owns its two state blocks, so they go with it. Call this only once the entry is out of
// the list or the list is about to be destroyed.
void FreeEntry(tPLUGINCHAINENTRY* e)
{
    if (!e)
        return;
    if (e->hState1)
        GlobalFree(e->hState1);
    if (e->hState2)
        GlobalFree(e->hState2);
    Mem_Free(e);
}

} // namespace

tPLUGINCHAIN* PlugInChain_Create(int32_t maximum)
{
    auto* c = static_cast<tPLUGINCHAIN*>(Mem_Alloc(sizeof(tPLUGINCHAIN)));
    if (!c)
        return nullptr;
    // Zeroing gives an empty chain with no applied entries; whoever fills it sets nAppliedCount
    // afterwards.
    std::memset(c, 0, sizeof(*c));
    c->nMaximum = maximum;
    if (NkList_CreateExZ(&c->pEntries, 4, 8, 8, 0, 0, nullptr, nullptr) < 0) {
        Mem_Free(c);
        return nullptr;
    }
    return c;
}

void PlugInChain_Free(tPLUGINCHAIN* chain, int freeEntries)
{
    if (!chain)
        return;
    // Entries are freed before the list because PlugInChain_GetAt reads them from it. With
    // freeEntries 0 they survive, and the caller has to hold their pointers already.
    for (int32_t i = chain->nCount - 1; freeEntries && i >= 0; --i)
        FreeEntry(PlugInChain_GetAt(chain, i));
    NkList_Destroy(chain->pEntries);
    Mem_Free(chain);
}

tPLUGINCHAINENTRY* PlugInChain_GetAt(const tPLUGINCHAIN* chain, int32_t index)
{
    if (!chain || index < 0 || index >= chain->nCount)
        return nullptr;
    // The list stores pointers, so an item's address is a pointer to the entry pointer. The entry
    // still belongs to the chain and is valid until it is removed or freed.
    return *static_cast<tPLUGINCHAINENTRY**>(NkList_GetItemAddress(chain->pEntries, index));
}

NKRESULT PlugInChain_Insert(tPLUGINCHAIN* chain, int32_t position, const GUID& clsid, const wchar_t* name,
                            int32_t graphIndex)
{
    if (!chain)
        return NK_E_INVALIDARG;
    // A negative maximum switches the limit off.
    if (chain->nMaximum >= 0 && chain->nCount >= chain->nMaximum)
        return kChainFull;
    auto* e = static_cast<tPLUGINCHAINENTRY*>(Mem_Alloc(sizeof(tPLUGINCHAINENTRY)));
    if (!e)
        return NK_E_OUTOFMEMORY;
    std::memset(e, 0, sizeof(*e));
    e->clsid = clsid;
    std::wcsncpy(e->szName, name ? name : L"", 259);
    e->nGraphIndex = graphIndex;
    // Any position outside the chain appends: with 3 entries, both -1 and 5 become 3.
    if (position < 0 || position > chain->nCount)
        position = chain->nCount;
    if (NkList_InsertList(chain->pEntries, position, &e, 1) < 0) {
        FreeEntry(e);
        return NK_E_OUTOFMEMORY;
    }
    // nCount mirrors the list's own count and has to be refreshed after each insertion or removal,
    // since PlugInChain_GetAt checks indexes against it.
    chain->nCount = chain->pEntries->nCount;
    return NK_S_OK;
}

NKRESULT PlugInChain_Remove(tPLUGINCHAIN* chain, int32_t index)
{
    // Fetched before the deletion, after which the list no longer gives access to the entry.
    // nAppliedCount stays as it was, which lets PlugInChain_GetRemapPairs notice the removal.
    tPLUGINCHAINENTRY* e = PlugInChain_GetAt(chain, index);
    if (!e)
        return NK_S_FALSE;
    NkList_DeleteList(chain->pEntries, index, 1, 0);
    chain->nCount = chain->pEntries->nCount;
    FreeEntry(e);
    return NK_S_OK;
}

// Both places must hold an entry. Entries keep their nGraphIndex when moved, and the new order is
// measured against it.
NKRESULT PlugInChain_Move(tPLUGINCHAIN* chain, int32_t from, int32_t to)
{
    if (!PlugInChain_GetAt(chain, from) || !PlugInChain_GetAt(chain, to))
        return NK_S_FALSE;
    if (from == to)
        return NK_S_OK;
    return NkList_MoveRange(chain->pEntries, from, to, 1) < 0 ? NK_E_FAIL : NK_S_OK;
}

tPLUGINCHAIN* PlugInChain_Copy(const tPLUGINCHAIN* chain)
{
    if (!chain)
        return nullptr;
    // Created without a maximum so the limit cannot stop the copying; the real one is set at the
    // end.
    tPLUGINCHAIN* c = PlugInChain_Create(-1);
    if (!c)
        return nullptr;
    for (int32_t i = 0; i < chain->nCount; ++i) {
        const tPLUGINCHAINENTRY* e = PlugInChain_GetAt(chain, i);
        if (NK_FAILED(PlugInChain_Insert(c, -1, e->clsid, e->szName, e->nGraphIndex))) {
            PlugInChain_Free(c, 1);
            return nullptr;
        }
        // Insert appended this entry at index i with zeroed state fields, so the blocks are filled
        // in here. The copy owns its own blocks and can be freed independently.
        tPLUGINCHAINENTRY* n = PlugInChain_GetAt(c, i);
        n->hState1 = CopyBlock(e->hState1, e->cbState1);
        n->cbState1 = n->hState1 ? e->cbState1 : 0;
        n->hState2 = CopyBlock(e->hState2, e->cbState2);
        n->cbState2 = n->hState2 ? e->cbState2 : 0;
    }
    c->nMaximum = chain->nMaximum;
    c->nAppliedCount = chain->nAppliedCount;
    c->nTargetLength = chain->nTargetLength;
    return c;
}

int PlugInChain_DiffersFrom(const tPLUGINCHAIN* chain, const tPLUGINCHAIN* baseline)
{
    // Two null chains count as equal, a null and a real one as different.
    if (!chain || !baseline)
        return chain != baseline;
    if (chain->nCount != baseline->nCount)
        return 1;
    for (int32_t i = chain->nCount - 1; i >= 0; --i) {
        const tPLUGINCHAINENTRY* a = PlugInChain_GetAt(chain, i);
        const tPLUGINCHAINENTRY* b = PlugInChain_GetAt(baseline, i);
        // nGraphIndex reveals a swap of two plug-ins of the same class, which the class ids alone
        // would not show. Names are ignored, and state blocks are compared by size only.
        if (a->clsid != b->clsid || a->nGraphIndex != b->nGraphIndex || a->cbState1 != b->cbState1 ||
            a->cbState2 != b->cbState2)
            return 1;
    }
    return 0;
}

void PlugInChain_RefreshNames(tPLUGINCHAIN* chain, int video)
{
    for (int32_t i = 0; chain && i < chain->nCount; ++i) {
        tPLUGINCHAINENTRY* e = PlugInChain_GetAt(chain, i);
        int found = video ? PlugInTree_GetVideoPlugInName(e->szName, e->clsid, 260)
                          : PlugInTree_GetAudioPlugInName(e->szName, e->clsid, 260);
        if (!found)
            Model_LoadString(IDS_PLUGINS_UNREGISTERED, e->szName, 260);
    }
}

// Returns the number of pairs needed, even beyond capacity, so a call with capacity 0 can be used
// to size the array. With positions 0, 1, 2 applied and 1 removed, the pairs are {1, -1} and {2,
// 1}, and the result is 2.
int32_t PlugInChain_GetRemapPairs(const tPLUGINCHAIN* chain, tFXREMAPPAIR* pairs, int32_t capacity)
{
    int32_t n = 0;
    for (int32_t old = 0; chain && old < chain->nAppliedCount; ++old) {
        int32_t at = -1;
        // Entries added since the list was filled carry -1 and match no old position, so they
        // yield no pair.
        for (int32_t k = 0; k < chain->nCount && at < 0; ++k)
            if (PlugInChain_GetAt(chain, k)->nGraphIndex == old)
                at = k;
        if (at == old)
            continue;
        if (n < capacity)
            pairs[n] = {old, at};
        ++n;
    }
    return n;
}

tPLUGINCHAIN* PlugInChain_FromTrack(const tTRACK* track, int32_t maximum)
{
    tPLUGINCHAIN* c = PlugInChain_Create(maximum);
    if (!c)
        return nullptr;
    for (int32_t i = 0, n = TrackFx_GetCount(track); i < n; ++i) {
        const tFXCHAINENTRY* e = TrackFx_GetAt(track, i);
        // Each entry gets its present place as its old position. A track with more plug-ins than
        // the maximum makes this fail, and the result is null rather than a shortened chain.
        if (NK_FAILED(PlugInChain_Insert(c, -1, e->clsid, e->szName, i))) {
            PlugInChain_Free(c, 1);
            return nullptr;
        }
    }
    // Set after the filling, so that the old positions run from 0 to nCount - 1 and later edits
    // are measured against them.
    c->nAppliedCount = c->nCount;
    PlugInChain_RefreshNames(c, 0);
    return c;
}
