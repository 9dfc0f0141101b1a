// The bin tree: display items mirroring a project's media bins, as the Media Pool's tree shows them
// ("All Media", "Media Bins" with its bins, search results), and the bin edits made through them.
// Items are heap records owned by their parent item; the top item (never shown) holds the project.
// Entry items are not shown: they stand for the media a bin lists.
//
// Threading: user-interface thread; the bin operations take the project lock themselves.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "result.h"

struct tPROJECT;
struct tNKLIST;
struct tMEDIABIN;
struct tMEDIABINENTRY;

enum : int32_t {
    BINITEM_TOP = 0,         // the invisible top, data the project
    BINITEM_ALLMEDIA = 1,
    BINITEM_BIN = 2,
    BINITEM_MEDIABINS = 3,   // the project's root bin
    BINITEM_ENTRY = 4,
    BINITEM_SEARCH = 5,      // search results: entries that sit in no bin
};

constexpr int BINITEM_NAME_CHARS = 260;

struct tBINTREEITEM {
    wchar_t szName[BINITEM_NAME_CHARS];
    int32_t nKind;
    void* pData;               // tMEDIABIN (bins, "Media Bins"), tMEDIABINENTRY (entries), the project (top)
    tBINTREEITEM* pParent;
    tNKLIST* pChildren;        // tBINTREEITEM*, made on first need
};

// The tree of the project (none: the current project): "Created Tree A" over "All Media" and
// "Media Bins" with every bin and entry in the bins' order.
[[nodiscard]] NKRESULT BinTree_Build(tBINTREEITEM** root, tPROJECT* project);
// Deletes the search results' entries (and bins made under them), then frees the items.
void BinTree_Destroy(tBINTREEITEM* root);
tPROJECT* BinTree_GetProject(const tBINTREEITEM* item);
// The "Media Bins" item's items made again from the project's bins (after the bins changed
// elsewhere: an undo, a read); "All Media" and the search results stay as they are.
[[nodiscard]] NKRESULT BinTree_RefreshBins(tBINTREEITEM* root);
// The tree lets go of its project: a project that may be gone is not touched when the tree is
// destroyed (the search results' entries sit in no bin of it).
void BinTree_Detach(tBINTREEITEM* root);

int32_t BinTreeItem_GetKind(const tBINTREEITEM* item);
tBINTREEITEM* BinTreeItem_GetParent(const tBINTREEITEM* item);
// -1 while the item has no children list.
int32_t BinTreeItem_GetChildCount(const tBINTREEITEM* item);
tBINTREEITEM* BinTreeItem_GetChild(const tBINTREEITEM* item, int32_t index);
tMEDIABIN* BinTreeItem_GetBin(const tBINTREEITEM* item);
tMEDIABINENTRY* BinTreeItem_GetEntry(const tBINTREEITEM* item);
// True when the item is the subtree's top or lies below it.
bool BinTreeItem_IsWithin(const tBINTREEITEM* item, const tBINTREEITEM* subtree);
int32_t BinTreeItem_CountItems(const tBINTREEITEM* item);
tBINTREEITEM* BinTreeItem_FindMediaBins(const tBINTREEITEM* item);
tBINTREEITEM* BinTreeItem_FindMediaBinsChild(const tBINTREEITEM* item);

// A copy of the template's name, kind and data appended to the parent's children.
[[nodiscard]] NKRESULT BinTreeItem_AddChild(tBINTREEITEM** out, tBINTREEITEM* parent, const tBINTREEITEM& item);
[[nodiscard]] NKRESULT BinTreeItem_AddEntryItem(tBINTREEITEM** out, tBINTREEITEM* parent, tMEDIABINENTRY* entry);
// The bin's item with items for everything below it.
[[nodiscard]] NKRESULT BinTreeItem_AddBinItem(tBINTREEITEM** out, tBINTREEITEM* parent, tMEDIABIN* bin);
[[nodiscard]] NKRESULT BinTreeItem_AddMediaBins(tBINTREEITEM** out, tBINTREEITEM* parent, tMEDIABIN* root);
[[nodiscard]] NKRESULT BinTreeItem_AddAllMedia(tBINTREEITEM** out, tBINTREEITEM* parent);
// "Search Results: <text>" with an entry (in no bin) for each media, the last media first.
[[nodiscard]] NKRESULT BinTreeItem_AddSearchResults(tBINTREEITEM** out, tBINTREEITEM* parent,
                                                    const std::vector<int32_t>& mediaIds, const wchar_t* text);
// The entries a bin or search result lists; "All Media" lists none. NK_S_FALSE for other kinds.
NKRESULT BinTreeItem_ListEntries(const tBINTREEITEM* item, std::vector<tMEDIABINENTRY*>* entries);
// A new bin under the item's bin (a search result has none: the bin has no parent). The name, else
// "New Media Bin"; a taken name is numbered " (1)", " (2)", ... until it is free.
[[nodiscard]] NKRESULT BinTreeItem_NewBin(tBINTREEITEM** out, tBINTREEITEM* parent, const wchar_t* name);
// The item's bin or entry (a search result: its children) goes with the item; "All Media", "Media
// Bins" and the top are refused (0). The callback is told (data, 1) first. 1 when deleted.
int BinTreeItem_Delete(tBINTREEITEM* item, void (*callback)(void* data, int phase), void* data);
// An entry for the media at the end of the item's bin unless one of its entries has it already.
// NK_S_FALSE when nothing was added.
[[nodiscard]] NKRESULT BinTreeItem_AddMedia(tBINTREEITEM* item, int32_t mediaId);
// The same for the media of a path in the tree's project pool (0x8004E00A when it has none).
[[nodiscard]] NKRESULT BinTreeItem_AddMediaPath(tBINTREEITEM* item, const wchar_t* path);
[[nodiscard]] NKRESULT BinTreeItem_AddMediaPaths(tBINTREEITEM* item, const std::vector<std::wstring>& paths);
tBINTREEITEM* BinTreeItem_FindEntryItem(const tBINTREEITEM* item, int32_t mediaId);
// The item's entries of the media go, as one undo step "Remove media from Media Bin".
[[nodiscard]] NKRESULT BinTreeItem_RemoveMedia(tBINTREEITEM* item, const std::vector<int32_t>& mediaIds);
[[nodiscard]] NKRESULT BinTreeItem_RemoveMediaPaths(tBINTREEITEM* item, const std::vector<std::wstring>& paths);
// Adds the media to the target, then takes the source's entry of it away: NK_S_OK when one went,
// NK_S_FALSE when the source had none.
[[nodiscard]] NKRESULT BinTreeItem_MoveMediaPath(tBINTREEITEM* target, tBINTREEITEM* source, const wchar_t* path);
[[nodiscard]] NKRESULT BinTreeItem_MoveMediaPaths(tBINTREEITEM* target, tBINTREEITEM* source,
                                                  const std::vector<std::wstring>& paths);
// A search result as a new bin ("New Media Bin" numbered) under "Media Bins", its media in the
// order found; the new bin's item, or null.
tBINTREEITEM* BinTreeItem_SaveSearchAsBin(tBINTREEITEM* search);
// The subtree of a bin, "Media Bins" or a search result as a bin transfer block; false for others.
bool BinTreeItem_Serialize(const tBINTREEITEM* item, std::vector<uint8_t>* block);
// Makes the block's bins under the parent's bin, opening media the pool lacks (one undo step per
// opened file) and adding them. NK_E_INVALIDARG when the block is no transfer block. The item of the
// first new bin to newItem, the bytes consumed to used.
[[nodiscard]] NKRESULT BinTreeItem_Import(tBINTREEITEM* parent, const void* block, size_t size,
                                          tBINTREEITEM** newItem, size_t* used);
// The item of a bin below the item (the item itself first), or null.
tBINTREEITEM* BinTreeItem_FindBinItem(const tBINTREEITEM* item, const tMEDIABIN* bin);
