/*
 * Keeps a tree of display items over a project's media bins and edits the bins through it. The top
 * item holds the project, and the other items find it by climbing their parent links, so an item
 * works only while it hangs in a tree. Bin and entry items merely point at objects of the project,
 * and freeing items leaves those alone; search results are the exception, as their entries belong
 * to no bin and go with the item. Edits change the bins first and the items second, and take the
 * first change back when the second fails. After the bins change by another way, the items below
 * Media Bins have to be rebuilt.
 */
#include "model/bin_tree.h"

#include <string.h>
#include <wchar.h>

#include "framework/mem.h"
#include "include/media.h"
#include "include/project.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/bin_transfer.h"
#include "model/media_bin.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "nklist.h"
#include "nkprintf.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/mediapool_res.h"
#include "resources/model_res.h"

namespace {

// The fallback serves when the resource string is missing or empty.
std::wstring Text(UINT id, const wchar_t* fallback)
{
    wchar_t text[BINITEM_NAME_CHARS] = L"";
    return Model_LoadString(id, text, BINITEM_NAME_CHARS) > 0 ? std::wstring(text) : std::wstring(fallback);
}

void SetName(tBINTREEITEM* item, const wchar_t* name)
{
    wcsncpy(item->szName, name ? name : L"", BINITEM_NAME_CHARS - 1);
    item->szName[BINITEM_NAME_CHARS - 1] = 0;
}

tBINTREEITEM* Top(const tBINTREEITEM* item)
{
    while (item && item->pParent)
        item = item->pParent;
    return const_cast<tBINTREEITEM*>(item);
}

// Null for an item whose chain does not end in a top item, and for each item of a tree after
// BinTree_Detach. Callers that unlink an item must ask for the project first.
tPROJECT* ProjectOf(const tBINTREEITEM* item)
{
    const tBINTREEITEM* top = Top(item);
    return top && top->nKind == BINITEM_TOP ? static_cast<tPROJECT*>(top->pData) : nullptr;
}

// The item out of its parent's children; its subtree freed (bins and entries are the caller's).
void Unlink(tBINTREEITEM* item)
{
    // Finds the item by its address and takes it out of the parent's list; its memory stays, and
    // BinTreeItem_Delete frees it afterwards with FreeItems.
    tBINTREEITEM* parent = item->pParent;
    for (int32_t i = 0; parent && i < BinTreeItem_GetChildCount(parent); ++i)
        if (BinTreeItem_GetChild(parent, i) == item) {
            NkList_DeleteList(parent->pChildren, i, 1, 0);
            break;
        }
    item->pParent = nullptr;
}

// Children go before their parent, since the parent's list is the only way to reach them. The
// pData objects are not touched, so whoever owns them must have dealt with them before. An item
// without a list counts -1 children, so the loop starts at -2 and does not run.
void FreeItems(tBINTREEITEM* item)
{
    for (int32_t i = BinTreeItem_GetChildCount(item) - 1; i >= 0; --i)
        FreeItems(BinTreeItem_GetChild(item, i));
    if (item->pChildren)
        NkList_Destroy(item->pChildren);
    Mem_Free(item);
}

// What a search result owns outside the bins: its entries, and bins made under it.
void DeleteSearchChildren(tPROJECT* project, tBINTREEITEM* search)
{
    for (int32_t i = BinTreeItem_GetChildCount(search) - 1; i >= 0; --i) {
        tBINTREEITEM* child = BinTreeItem_GetChild(search, i);
        if (child->nKind == BINITEM_ENTRY && child->pData)
            (void)MediaBin_DeleteEntry(project, static_cast<tMEDIABINENTRY*>(child->pData));
        else if (child->nKind == BINITEM_BIN && child->pData)
            (void)MediaBin_Destroy(project, static_cast<tMEDIABIN*>(child->pData));
        // The item stays in the tree until FreeItems runs, so it must not keep a pointer to the
        // deleted object.
        child->pData = nullptr;
    }
}

bool HoldsMedia(const tBINTREEITEM* item, int32_t mediaId)
{
    return BinTreeItem_FindEntryItem(item, mediaId) != nullptr;
}

// Gives -1 for no project, no path or a media the pool does not hold. The lock covers the lookup
// and the read of the id; callers get the id, not a pointer that would outlive the lock.
int32_t MediaIdOfPath(tPROJECT* project, const wchar_t* path)
{
    if (!project || !path)
        return -1;
    CProjectLock hold(project, 0);
    tMEDIA* media = nullptr;
    if (NK_FAILED(MediaPool_Find(&project->mediaPool, path, &media)) || !media)
        return -1;
    return media->nMediaId;
}

// The name, else "New Media Bin"; then numbered with 1, 2, ... while a sibling bin has the name.
NKRESULT CreateNumbered(tPROJECT* project, tMEDIABIN* parent, const wchar_t* name, tMEDIABIN** out)
{
    // Tries the plain name first and numbers it only while the answer is that the name is in use;
    // another error ends the loop at once. With "Clips" and "Clips (1)" taken, the third call asks
    // for "Clips (2)".
    const bool named = name && *name;
    const std::wstring first = named ? std::wstring(name) : Text(IDS_POOL_NEWBIN, L"New Media Bin");
    const std::wstring numbered = Text(IDS_POOL_NEWBINN, L"New Media Bin (%d)");
    NKRESULT hr = MediaBin_Create(project, out, parent, first.c_str());
    for (int n = 1; hr == MEDIABIN_E_NAMEUSED && n < 100000; ++n) {
        wchar_t text[BINITEM_NAME_CHARS];
        if (named) {
            // The number always shows: a long name gives way to it.
            const std::wstring suffix = L" (" + std::to_wstring(n) + L")";
            // The suffix's length is taken off the limit before the name is cut: " (12)" is 5
            // characters, so at most MEDIABIN_NAME_MAX - 5 of the name remain. Cutting the joined
            // text instead could drop the number and repeat a used name.
            NkPrintFN(text, BINITEM_NAME_CHARS, L"%s%s",
                      first.substr(0, MEDIABIN_NAME_MAX - suffix.size()).c_str(), suffix.c_str());
        } else {
            NkPrintFN(text, BINITEM_NAME_CHARS, numbered.c_str(), n);
        }
        hr = MediaBin_Create(project, out, parent, text);
    }
    return hr;
}

// Search results anywhere below the item give up what they own outside the bins.
void ReleaseSearches(tPROJECT* project, tBINTREEITEM* item);

// One edit of the bins as an undo step; the change tells whether it changed anything.
template <typename F>
NKRESULT BinsStep(tPROJECT* project, const wchar_t* text, F change)
{
    // The bins are saved for undo before the change runs, and the step is ended on each path once
    // it has begun. A failure of the save or the change is returned first; otherwise NK_S_FALSE
    // says nothing changed, and only after a real change does the result of ending the step count.
    if (!project)
        return NK_E_UNEXPECTED;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_MEDIABINS, text);
    if (NK_FAILED(hr))
        return hr;
    bool changed = false;
    hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_MEDIABINS, 0);
    if (NK_SUCCEEDED(hr))
        hr = change(&changed);
    // Asked even when the change failed, because it may have altered some bins before it stopped.
    if (changed)
        EditTx_MarkDirty(project);
    const NKRESULT ended = EditTx_End(project, 0);
    return NK_FAILED(hr) ? hr : changed ? ended : NK_S_FALSE;
}

// Must match tRECORD in bin_transfer.cpp field by field; the assertion below compares the size
// only, not the order of the fields.
struct tXFERRECORD {
    uint32_t magic;
    uint32_t kind;
    wchar_t name[260];
    uint32_t children;
};
static_assert(sizeof(tXFERRECORD) == BINXFER_RECORD_BYTES, "a transfer record is 532 bytes");

NKRESULT ImportRecords(tBINTREEITEM* parent, const tXFERRECORD* records, size_t count, size_t* index,
                       tBINTREEITEM** newItem, int depth);

// Items for the bin's bins (with theirs) and entries, in the bin's order, under the item.
NKRESULT AddBinChildren(tBINTREEITEM* item, tMEDIABIN* bin);

} // namespace

tPROJECT* BinTree_GetProject(const tBINTREEITEM* item)
{
    return ProjectOf(item);
}

int32_t BinTreeItem_GetKind(const tBINTREEITEM* item)
{
    return item ? item->nKind : -1;
}

tBINTREEITEM* BinTreeItem_GetParent(const tBINTREEITEM* item)
{
    return item ? item->pParent : nullptr;
}

// Gives -1, not 0, for a null item or one that never had a child. Loops that count up or down do
// nothing then, but code that passes the count on has to test for more than 0, as
// BinTree_RefreshBins does.
int32_t BinTreeItem_GetChildCount(const tBINTREEITEM* item)
{
    return item && item->pChildren ? item->pChildren->nCount : -1;
}

tBINTREEITEM* BinTreeItem_GetChild(const tBINTREEITEM* item, int32_t index)
{
    // Covers a null item too: its count is -1, so no index passes.
    if (index < 0 || index >= BinTreeItem_GetChildCount(item))
        return nullptr;
    return static_cast<tBINTREEITEM* const*>(item->pChildren->pItems)[index];
}

tMEDIABIN* BinTreeItem_GetBin(const tBINTREEITEM* item)
{
    // A search item is let through, but AddSearchResults leaves its pData null, so the answer for
    // it is null. Callers that also accept searches have to test the kind themselves.
    const int32_t kind = BinTreeItem_GetKind(item);
    return kind == BINITEM_BIN || kind == BINITEM_MEDIABINS || kind == BINITEM_SEARCH
               ? static_cast<tMEDIABIN*>(item->pData)
               : nullptr;
}

tMEDIABINENTRY* BinTreeItem_GetEntry(const tBINTREEITEM* item)
{
    return BinTreeItem_GetKind(item) == BINITEM_ENTRY ? static_cast<tMEDIABINENTRY*>(item->pData) : nullptr;
}

// An item lies within itself, so a test against dropping a bin into its own subtree also catches
// the bin itself.
bool BinTreeItem_IsWithin(const tBINTREEITEM* item, const tBINTREEITEM* subtree)
{
    for (; item && subtree; item = item->pParent)
        if (item == subtree)
            return true;
    return false;
}

int32_t BinTreeItem_CountItems(const tBINTREEITEM* item)
{
    if (!item)
        return 0;
    // The item itself counts: a bin with two entries gives 3.
    int32_t n = 1;
    for (int32_t i = 0; i < BinTreeItem_GetChildCount(item); ++i)
        n += BinTreeItem_CountItems(BinTreeItem_GetChild(item, i));
    return n;
}

tBINTREEITEM* BinTreeItem_FindMediaBinsChild(const tBINTREEITEM* item)
{
    for (int32_t i = 0; i < BinTreeItem_GetChildCount(item); ++i)
        if (BinTreeItem_GetChild(item, i)->nKind == BINITEM_MEDIABINS)
            return BinTreeItem_GetChild(item, i);
    return nullptr;
}

tBINTREEITEM* BinTreeItem_FindMediaBins(const tBINTREEITEM* item)
{
    return BinTreeItem_FindMediaBinsChild(Top(item));
}

// Depth first, the item itself included. Entry items and the top item are left out because their
// pData points at an entry or the project, not at a bin.
tBINTREEITEM* BinTreeItem_FindBinItem(const tBINTREEITEM* item, const tMEDIABIN* bin)
{
    if (!item || !bin)
        return nullptr;
    if (item->pData == bin && item->nKind != BINITEM_ENTRY && item->nKind != BINITEM_TOP)
        return const_cast<tBINTREEITEM*>(item);
    for (int32_t i = 0; i < BinTreeItem_GetChildCount(item); ++i)
        if (tBINTREEITEM* found = BinTreeItem_FindBinItem(BinTreeItem_GetChild(item, i), bin))
            return found;
    return nullptr;
}

// Copies only the name, kind and pData of the given item; its parent and children are ignored. The
// new item goes to the end of the parent's list, which is made on the first child. On failure
// pData still belongs to the caller, who must release it if nothing else holds it.
NKRESULT BinTreeItem_AddChild(tBINTREEITEM** out, tBINTREEITEM* parent, const tBINTREEITEM& item)
{
    if (out)
        *out = nullptr;
    if (!parent)
        return NK_E_POINTER;
    if (!parent->pChildren && NK_FAILED(Model_CreateList(&parent->pChildren, sizeof(void*), 8, 8, 0)))
        return NK_E_OUTOFMEMORY;
    auto* made = Model_AllocRecord<tBINTREEITEM>();
    if (!made)
        return NK_E_OUTOFMEMORY;
    SetName(made, item.szName);
    made->nKind = item.nKind;
    made->pData = item.pData;
    made->pParent = parent;
    // The list stores pointers, so the address of the pointer is passed, and the item keeps its
    // place in memory when the list grows.
    NKRESULT hr = NkList_InsertList(parent->pChildren, parent->pChildren->nCount, &made, 1);
    if (NK_FAILED(hr)) {
        Mem_Free(made);
        return hr;
    }
    if (out)
        *out = made;
    return NK_S_OK;
}

NKRESULT BinTreeItem_AddEntryItem(tBINTREEITEM** out, tBINTREEITEM* parent, tMEDIABINENTRY* entry)
{
    tBINTREEITEM t = {};
    t.nKind = BINITEM_ENTRY;
    t.pData = entry;
    return BinTreeItem_AddChild(out, parent, t);
}

NKRESULT BinTreeItem_AddBinItem(tBINTREEITEM** out, tBINTREEITEM* parent, tMEDIABIN* bin)
{
    if (out)
        *out = nullptr;
    if (!bin)
        return NK_E_POINTER;
    tBINTREEITEM t = {};
    SetName(&t, bin->pszName);
    // The bin without a parent is the root, and it shows the localized "Media Bins" text instead
    // of its stored name.
    t.nKind = bin->pParent ? BINITEM_BIN : BINITEM_MEDIABINS;
    if (t.nKind == BINITEM_MEDIABINS)
        SetName(&t, Text(IDS_MODEL_MEDIABINS, L"Media Bins").c_str());
    t.pData = bin;
    tBINTREEITEM* item = nullptr;
    NKRESULT hr = BinTreeItem_AddChild(&item, parent, t);
    // Calls back into this function for nested bins, so a whole subtree is added. When that fails,
    // the partly filled item stays under the parent and out stays null.
    if (NK_SUCCEEDED(hr))
        hr = AddBinChildren(item, bin);
    if (out && NK_SUCCEEDED(hr))
        *out = item;
    return hr;
}

NKRESULT BinTreeItem_AddMediaBins(tBINTREEITEM** out, tBINTREEITEM* parent, tMEDIABIN* root)
{
    if (out)
        *out = nullptr;
    if (!root)
        return NK_E_POINTER;
    tPROJECT* project = ProjectOf(parent);
    // Held while the bins are walked, since AddBinChildren takes no lock itself.
    // BinTree_RefreshBins comes here with the lock already held, so it is then taken twice on one
    // thread.
    CProjectLock hold(project, 0);
    tBINTREEITEM t = {};
    SetName(&t, Text(IDS_MODEL_MEDIABINS, L"Media Bins").c_str());
    t.nKind = BINITEM_MEDIABINS;
    t.pData = root;
    tBINTREEITEM* item = nullptr;
    NKRESULT hr = BinTreeItem_AddChild(&item, parent, t);
    if (NK_SUCCEEDED(hr))
        hr = AddBinChildren(item, root);
    if (out && NK_SUCCEEDED(hr))
        *out = item;
    return hr;
}

NKRESULT BinTreeItem_AddAllMedia(tBINTREEITEM** out, tBINTREEITEM* parent)
{
    tBINTREEITEM t = {};
    SetName(&t, Text(IDS_POOL_ALLMEDIA, L"All Media").c_str());
    // It has no pData and gets no entry items: it stands for the whole media pool, and
    // BinTreeItem_ListEntries answers it with an empty list.
    t.nKind = BINITEM_ALLMEDIA;
    return BinTreeItem_AddChild(out, parent, t);
}

NKRESULT BinTreeItem_AddSearchResults(tBINTREEITEM** out, tBINTREEITEM* parent, const std::vector<int32_t>& mediaIds,
                                      const wchar_t* text)
{
    if (out)
        *out = nullptr;
    tPROJECT* project = ProjectOf(parent);
    tBINTREEITEM t = {};
    SetName(&t, (L"Search Results: " + std::wstring(text ? text : L"")).substr(0, BINITEM_NAME_CHARS - 1).c_str());
    t.nKind = BINITEM_SEARCH;
    tBINTREEITEM* item = nullptr;
    NKRESULT hr = BinTreeItem_AddChild(&item, parent, t);
    // Runs from the last id to the first, so ids 1, 2, 3 become children 3, 2, 1.
    // BinTreeItem_SaveSearchAsBin also walks backwards and so restores 1, 2, 3; change both or
    // neither.
    for (size_t i = mediaIds.size(); NK_SUCCEEDED(hr) && i-- > 0;) {
        tMEDIABINENTRY* entry = nullptr;
        // No bin is given, so the entry belongs to the search item alone and DeleteSearchChildren
        // has to delete it.
        hr = MediaBin_AddEntry(project, &entry, nullptr, -1, mediaIds[i]);
        if (NK_SUCCEEDED(hr)) {
            hr = BinTreeItem_AddEntryItem(nullptr, item, entry);
            // No item points at this entry yet, so the clean-up below would miss it.
            if (NK_FAILED(hr))
                (void)MediaBin_DeleteEntry(project, entry);
        }
    }
    if (NK_FAILED(hr) && item) {
        // Deletes the entries added so far together with the item.
        BinTreeItem_Delete(item, nullptr, nullptr);
        return hr;
    }
    if (out)
        *out = item;
    return hr;
}

// NK_S_OK with an empty list for All Media, where the caller has to take the pool instead;
// NK_S_FALSE for items that cannot hold entries. Bins nested in the item are not searched.
NKRESULT BinTreeItem_ListEntries(const tBINTREEITEM* item, std::vector<tMEDIABINENTRY*>* entries)
{
    if (!entries)
        return NK_E_POINTER;
    entries->clear();
    const int32_t kind = BinTreeItem_GetKind(item);
    if (kind == BINITEM_ALLMEDIA)
        return NK_S_OK;
    if (kind != BINITEM_BIN && kind != BINITEM_MEDIABINS && kind != BINITEM_SEARCH)
        return NK_S_FALSE;
    for (int32_t i = 0; i < BinTreeItem_GetChildCount(item); ++i)
        if (tMEDIABINENTRY* entry = BinTreeItem_GetEntry(BinTreeItem_GetChild(item, i)))
            entries->push_back(entry);
    return NK_S_OK;
}

NKRESULT BinTreeItem_NewBin(tBINTREEITEM** out, tBINTREEITEM* parent, const wchar_t* name)
{
    if (out)
        *out = nullptr;
    const int32_t kind = BinTreeItem_GetKind(parent);
    if (kind != BINITEM_BIN && kind != BINITEM_MEDIABINS && kind != BINITEM_SEARCH)
        return NK_E_INVALIDARG;
    tPROJECT* project = ProjectOf(parent);
    tMEDIABIN* bin = nullptr;
    // Under a search item the parent bin is null, so the new bin hangs in no other bin and is
    // destroyed with the search.
    NKRESULT hr = CreateNumbered(project, BinTreeItem_GetBin(parent), name, &bin);
    if (NK_FAILED(hr))
        return hr;
    tBINTREEITEM t = {};
    // The name is read back from the bin because CreateNumbered may have added a number.
    SetName(&t, bin->pszName);
    t.nKind = BINITEM_BIN;
    t.pData = bin;
    hr = BinTreeItem_AddChild(out, parent, t);
    // Without an item the bin would stay in the project unseen by this tree.
    if (NK_FAILED(hr))
        (void)MediaBin_Destroy(project, bin);
    return hr;
}

// Deletes the bin or entry behind the item as well as the item, and gives 1. The top, All Media
// and Media Bins items stay, and the answer is 0. It opens no undo step; BinTreeItem_RemoveMedia
// shows how to wrap it in one.
int BinTreeItem_Delete(tBINTREEITEM* item, void (*callback)(void* data, int phase), void* data)
{
    if (!item)
        return 0;
    // Called before the kind is looked at, so it also runs for an item that is then refused.
    if (callback)
        callback(data, 1);
    // Has to come before Unlink, which cuts the link to the top item that holds the project.
    tPROJECT* project = ProjectOf(item);
    switch (item->nKind) {
    case BINITEM_BIN:
        if (item->pData)
            (void)MediaBin_Destroy(project, static_cast<tMEDIABIN*>(item->pData));
        break;
    case BINITEM_ENTRY:
        if (item->pData)
            (void)MediaBin_DeleteEntry(project, static_cast<tMEDIABINENTRY*>(item->pData));
        break;
    case BINITEM_SEARCH:
        DeleteSearchChildren(project, item);
        break;
    default:
        return 0;
    }
    Unlink(item);
    FreeItems(item);
    return 1;
}

// Looks at direct children only; a media in a nested bin is not found.
tBINTREEITEM* BinTreeItem_FindEntryItem(const tBINTREEITEM* item, int32_t mediaId)
{
    for (int32_t i = 0; i < BinTreeItem_GetChildCount(item); ++i) {
        tBINTREEITEM* child = BinTreeItem_GetChild(item, i);
        const tMEDIABINENTRY* entry = BinTreeItem_GetEntry(child);
        if (entry && entry->nMediaId == mediaId)
            return child;
    }
    return nullptr;
}

// A bin takes a media once: a second add gives NK_S_FALSE, which is a success code. Search items
// are refused because they have no bin.
NKRESULT BinTreeItem_AddMedia(tBINTREEITEM* item, int32_t mediaId)
{
    tMEDIABIN* bin = BinTreeItem_GetBin(item);
    if (!bin)
        return NK_E_INVALIDARG;
    if (HoldsMedia(item, mediaId))
        return NK_S_FALSE;
    tPROJECT* project = ProjectOf(item);
    tMEDIABINENTRY* entry = nullptr;
    NKRESULT hr = MediaBin_AddEntry(project, &entry, bin, -1, mediaId);
    if (NK_FAILED(hr))
        return hr;
    tBINTREEITEM t = {};
    SetName(&t, L"New Ref");
    t.nKind = BINITEM_ENTRY;
    t.pData = entry;
    hr = BinTreeItem_AddChild(nullptr, item, t);
    // Takes the entry out of the bin again, so bin and tree still agree.
    if (NK_FAILED(hr))
        (void)MediaBin_DeleteEntry(project, entry);
    return hr;
}

NKRESULT BinTreeItem_AddMediaPath(tBINTREEITEM* item, const wchar_t* path)
{
    tPROJECT* project = ProjectOf(item);
    if (!project)
        return NK_E_FAIL;
    const int32_t id = MediaIdOfPath(project, path);
    // The media must already be in the pool; nothing is opened here. ImportFile opens it first.
    return id < 0 ? NK_E_NOTFOUND : BinTreeItem_AddMedia(item, id);
}

NKRESULT BinTreeItem_AddMediaPaths(tBINTREEITEM* item, const std::vector<std::wstring>& paths)
{
    NKRESULT hr = NK_S_OK;
    // Stops at the first failure, and media added before it stay in the bin. Media already present
    // do not stop the loop.
    for (const std::wstring& path : paths)
        if (NK_FAILED(hr = BinTreeItem_AddMediaPath(item, path.c_str())))
            return hr;
    return NK_S_OK;
}

// The whole list is one undo step, and NK_S_FALSE means none of the media was found in the item.
NKRESULT BinTreeItem_RemoveMedia(tBINTREEITEM* item, const std::vector<int32_t>& mediaIds)
{
    if (!item || item->nKind == BINITEM_ENTRY)
        return NK_S_FALSE;
    tPROJECT* project = ProjectOf(item);
    return BinsStep(project, L"Remove media from Media Bin", [&](bool* changed) {
        // Loops per id because an item may hold the same media more than once; each pass deletes
        // one child and searches afresh, since the deletion shifts the list.
        for (int32_t id : mediaIds)
            while (tBINTREEITEM* child = BinTreeItem_FindEntryItem(item, id)) {
                BinTreeItem_Delete(child, nullptr, nullptr);
                *changed = true;
            }
        return NK_S_OK;
    });
}

NKRESULT BinTreeItem_RemoveMediaPaths(tBINTREEITEM* item, const std::vector<std::wstring>& paths)
{
    std::vector<int32_t> ids;
    tPROJECT* project = ProjectOf(item);
    for (const std::wstring& path : paths) {
        const int32_t id = MediaIdOfPath(project, path.c_str());
        // Paths the pool does not know are skipped, not reported.
        if (id >= 0)
            ids.push_back(id);
    }
    return BinTreeItem_RemoveMedia(item, ids);
}

NKRESULT BinTreeItem_MoveMediaPath(tBINTREEITEM* target, tBINTREEITEM* source, const wchar_t* path)
{
    // Adds before it removes, so a failed add leaves the source as it was. A media the target
    // already holds still leaves the source. With no source, or the target as source, this is only
    // an add.
    NKRESULT hr = BinTreeItem_AddMediaPath(target, path);
    if (NK_FAILED(hr))
        return hr;
    tBINTREEITEM* old = source && source != target ? BinTreeItem_FindEntryItem(source, MediaIdOfPath(ProjectOf(target), path))
                                                   : nullptr;
    if (!old)
        return NK_S_FALSE;
    BinTreeItem_Delete(old, nullptr, nullptr);
    return NK_S_OK;
}

NKRESULT BinTreeItem_MoveMediaPaths(tBINTREEITEM* target, tBINTREEITEM* source, const std::vector<std::wstring>& paths)
{
    // All paths are added before the first is removed, so one failure keeps the source whole,
    // though the target keeps what it got by then.
    NKRESULT hr = BinTreeItem_AddMediaPaths(target, paths);
    if (NK_FAILED(hr) || !source || source == target)
        return hr;
    tPROJECT* project = ProjectOf(target);
    for (const std::wstring& path : paths)
        if (tBINTREEITEM* old = BinTreeItem_FindEntryItem(source, MediaIdOfPath(project, path.c_str())))
            BinTreeItem_Delete(old, nullptr, nullptr);
    return NK_S_OK;
}

tBINTREEITEM* BinTreeItem_SaveSearchAsBin(tBINTREEITEM* search)
{
    if (BinTreeItem_GetKind(search) != BINITEM_SEARCH)
        return nullptr;
    tBINTREEITEM* bins = BinTreeItem_FindMediaBins(search);
    tBINTREEITEM* made = nullptr;
    // No name is passed, so the bin gets the default one, numbered if that is taken.
    if (!bins || NK_FAILED(BinTreeItem_NewBin(&made, bins, nullptr)))
        return nullptr;
    // Backwards, to undo the reversed order of the search's children. A media that cannot be added
    // is left out, and a repeated one is added once. The search item itself stays.
    for (int32_t i = BinTreeItem_GetChildCount(search) - 1; i >= 0; --i)
        if (const tMEDIABINENTRY* entry = BinTreeItem_GetEntry(BinTreeItem_GetChild(search, i)))
            (void)BinTreeItem_AddMedia(made, entry->nMediaId);
    return made;
}

bool BinTreeItem_Serialize(const tBINTREEITEM* item, std::vector<uint8_t>* block)
{
    if (!block)
        return false;
    block->clear();
    tPROJECT* project = ProjectOf(item);
    const int32_t kind = BinTreeItem_GetKind(item);
    // BinTransfer_Write needs the lock held for the whole walk: a bin's child count is written
    // before its children and must still be right when they follow.
    CProjectLock hold(project, 0);
    if (kind == BINITEM_BIN || kind == BINITEM_MEDIABINS) {
        // The item's name goes out, so the root travels under its displayed "Media Bins" text.
        BinTransfer_Write(project, static_cast<const tMEDIABIN*>(item->pData), item->szName, block);
        return true;
    }
    if (kind != BINITEM_SEARCH)
        return false;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < BinTreeItem_GetChildCount(item); ++i)
        if (const tMEDIABINENTRY* entry = BinTreeItem_GetEntry(BinTreeItem_GetChild(item, i)))
            ids.push_back(entry->nMediaId);
    // Only the search's entries are sent; bins made under it are not.
    BinTransfer_WriteMedia(project, item->szName, ids, block);
    return true;
}

namespace {

NKRESULT ImportFile(tBINTREEITEM* parent, const wchar_t* path)
{
    tPROJECT* project = ProjectOf(parent);
    if (!project)
        return NK_E_FAIL;
    // A media the pool already holds needs no opening and no undo step for the pool.
    if (MediaIdOfPath(project, path) < 0) {
        NKRESULT hr = EditTx_Begin(project, EDITKIND_MEDIAADDED, path);
        if (NK_FAILED(hr))
            return hr;
        hr = EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
        int32_t added = 0;
        if (NK_SUCCEEDED(hr)) {
            // The lock lasts for this block only, so it is released before the step is marked and
            // ended.
            CProjectLock hold(project, 1);
            tMEDIA* media = nullptr;
            hr = MediaPool_FindOrOpen(&project->mediaPool, path, &media, 0, &added);
        }
        // Set only when the pool took in a new media, so finding an existing one leaves the
        // project unmarked.
        if (added)
            EditTx_MarkDirty(project);
        (void)EditTx_End(project, 0);
        if (NK_FAILED(hr))
            return hr;
    }
    return BinTreeItem_AddMediaPath(parent, path);
}

NKRESULT ImportRecords(tBINTREEITEM* parent, const tXFERRECORD* records, size_t count, size_t* index,
                       tBINTREEITEM** newItem, int depth)
{
    // The index is shared by the whole recursion and moves on before the record is used, so a
    // media that fails is still passed. For bin A of 2, media x, bin B of 1 and media y, A takes
    // record 0, x 1, B 2 and y 3; the index ends at 4.
    const tXFERRECORD& r = records[(*index)++];
    if (r.kind == BINXFER_MISSING)
        return NK_S_OK;
    if (r.kind == BINXFER_MEDIA)
        return ImportFile(parent, r.name);
    // A folder (the block was checked: kinds, counts and names are sound).
    tBINTREEITEM* made = nullptr;
    // An empty name is passed as null, which gives the default bin name.
    NKRESULT hr = BinTreeItem_NewBin(&made, parent, r.name[0] ? r.name : nullptr);
    if (NK_FAILED(hr))
        return hr;
    // Set before the children come, so the caller learns of the bin even when one of its media
    // fails. Nested calls pass null, so only the outermost bin is reported.
    if (newItem)
        *newItem = made;
    NKRESULT first = NK_S_OK;
    for (uint32_t i = 0; i < r.children && *index < count; ++i) {
        hr = ImportRecords(made, records, count, index, nullptr, depth + 1);
        if (NK_FAILED(hr) && NK_SUCCEEDED(first))
            first = hr;   // a media that will not open; the others still come
    }
    return first;
}

} // namespace

NKRESULT BinTreeItem_Import(tBINTREEITEM* parent, const void* block, size_t size, tBINTREEITEM** newItem, size_t* used)
{
    if (newItem)
        *newItem = nullptr;
    if (used)
        *used = 0;
    NKRESULT hr = BinTransfer_Check(block, size);
    if (NK_FAILED(hr))
        return hr;
    // Search items need their own test, as BinTreeItem_GetBin gives null for them.
    if (!BinTreeItem_GetBin(parent) && BinTreeItem_GetKind(parent) != BINITEM_SEARCH)
        return NK_E_INVALIDARG;
    // The records are copied: a sender's block may go while media open.
    const size_t count = size / sizeof(tXFERRECORD);
    std::vector<tXFERRECORD> records(count);
    memcpy(records.data(), block, count * sizeof(tXFERRECORD));
    size_t index = 0;
    hr = ImportRecords(parent, records.data(), count, &index, newItem, 0);
    // Bytes of the records read, also on failure. Only the first subtree is imported: 4 records
    // read give 4 * 532 = 2128, where a following subtree would start.
    if (used)
        *used = index * sizeof(tXFERRECORD);
    return hr;
}

NKRESULT BinTree_Build(tBINTREEITEM** root, tPROJECT* project)
{
    if (!root)
        return NK_E_POINTER;
    *root = nullptr;
    if (!project)
        project = g_CurrentProject;
    auto* top = Model_AllocRecord<tBINTREEITEM>();
    if (!top)
        return NK_E_OUTOFMEMORY;
    SetName(top, L"Created Tree A");
    top->nKind = BINITEM_TOP;
    top->pData = project;
    NKRESULT hr = BinTreeItem_AddAllMedia(nullptr, top);
    // A project without a bin root gets no Media Bins item here; BinTree_RefreshBins adds it once
    // there is a root.
    if (NK_SUCCEEDED(hr) && Project_GetMediaBinRoot(project))
        hr = BinTreeItem_AddMediaBins(nullptr, top, Project_GetMediaBinRoot(project));
    if (NK_FAILED(hr)) {
        // Frees whatever was added below the top, so the caller never gets a half-built tree.
        BinTree_Destroy(top);
        return hr;
    }
    *root = top;
    return NK_S_OK;
}

void BinTree_Destroy(tBINTREEITEM* root)
{
    if (!root)
        return;
    // Must come before FreeItems, which would lose the only pointers to the search entries. The
    // project's own bins are left as they are.
    ReleaseSearches(ProjectOf(root), root);
    FreeItems(root);
}

namespace {

void ReleaseSearches(tPROJECT* project, tBINTREEITEM* item)
{
    if (item->nKind == BINITEM_SEARCH)
        DeleteSearchChildren(project, item);
    for (int32_t i = 0; i < BinTreeItem_GetChildCount(item); ++i)
        ReleaseSearches(project, BinTreeItem_GetChild(item, i));
}

} // namespace

namespace {

// Pairs with BinTreeItem_AddBinItem, which calls it for each nested bin. Stops at the first
// failure; the caller is left with the items added so far. The caller holds the lock.
NKRESULT AddBinChildren(tBINTREEITEM* item, tMEDIABIN* bin)
{
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; NK_SUCCEEDED(hr) && i < MediaBin_GetItemCount(bin); ++i) {
        void* child = MediaBin_GetItem(bin, i);
        if (MediaBin_ItemKind(child) == MEDIABIN_KIND_BIN)
            hr = BinTreeItem_AddBinItem(nullptr, item, static_cast<tMEDIABIN*>(child));
        else
            hr = BinTreeItem_AddEntryItem(nullptr, item, static_cast<tMEDIABINENTRY*>(child));
    }
    return hr;
}

} // namespace

// Rebuilds what lies below Media Bins. The Media Bins item and its siblings, such as search
// results, keep their addresses, but pointers to items below it are dead afterwards; find them
// again with BinTreeItem_FindBinItem.
NKRESULT BinTree_RefreshBins(tBINTREEITEM* root)
{
    tPROJECT* project = ProjectOf(root);
    if (!root || root->nKind != BINITEM_TOP)
        return NK_E_INVALIDARG;
    tMEDIABIN* model = Project_GetMediaBinRoot(project);
    tBINTREEITEM* bins = BinTreeItem_FindMediaBinsChild(root);
    CProjectLock hold(project, 0);
    if (!bins)
        return model ? BinTreeItem_AddMediaBins(nullptr, root, model) : NK_S_OK;
    const int32_t count = BinTreeItem_GetChildCount(bins);
    // Frees the items only, not the bins they showed; the emptied pointers then leave the list in
    // one go.
    for (int32_t i = count - 1; i >= 0; --i)
        FreeItems(BinTreeItem_GetChild(bins, i));
    if (count > 0)
        NkList_DeleteList(bins->pChildren, 0, count, 0);
    // The root is read anew, as it may differ from the one the tree was built with or be gone.
    bins->pData = model;
    return model ? AddBinChildren(bins, model) : NK_S_OK;
}

// For a tree that outlives its project: ProjectOf then gives null for its items. The items keep
// their pData, which must not be followed once the bins are gone.
void BinTree_Detach(tBINTREEITEM* root)
{
    if (root && root->nKind == BINITEM_TOP)
        root->pData = nullptr;
}
