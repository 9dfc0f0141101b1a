// The Media Pool window's inside, for its neighbours and tests.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "mediapool/pool_items.h"
#include "result.h"

struct tPROJECT;

enum : int32_t { POOLVIEW_THUMBNAILS = 0, POOLVIEW_LIST = 1, POOLVIEW_DETAILS = 2 };

// Kinds of the bins tree's items.
enum : int32_t { POOLNODE_ALLMEDIA = 1, POOLNODE_BIN = 2, POOLNODE_BINROOT = 3, POOLNODE_SEARCH = 5 };

// Child ids of the window.
enum : int { POOLID_LIST = 65002, POOLID_STATUS = 65003, POOLID_TOOLBAR = 65004, POOLID_TREE = 65005 };

struct tMEDIAPOOLSTATE {
    HWND window;          // the dock client
    HWND parent, toolbar, tree, list, status;
    int32_t view;
    tPOOLSORT sort;
    int32_t treeWidth;
    std::vector<int32_t> mediaIds;   // the listed media in their order
    int32_t selectedKind;            // of the tree's selected item
    uint32_t selectedBinId;
    int32_t thumbnailCount;          // pictures in the thumbnail cache
    int32_t currentColumn;           // the details view's current cell in the focused row
};

// False while no Media Pool is open.
bool MediaPoolWnd_GetState(tMEDIAPOOLSTATE* state);
// True while the thumbnail cache holds the media's picture.
bool MediaPoolWnd_HasThumbnail(int32_t mediaId);
// Searches the selected tree item ("All Media": the whole pool; a bin: its media and its sub-bins')
// for matching media; a result shows as "Search Results: <text>" at the tree's root and is
// selected. The number found (none: a box says so). The id of the result, when one was made.
struct tPOOLSEARCH;
int32_t MediaPoolWnd_SearchBins(const tPOOLSEARCH* search, uint32_t* resultId);
// A search result becomes a new bin under "Media Bins" (one undo step) and leaves the tree.
[[nodiscard]] NKRESULT MediaPoolWnd_SaveSearchAsBin(uint32_t resultId, uint32_t* binId);
// The details view's column commands: a visible column goes (refused for the last one), a hidden
// one comes back at the end; without its sorted column the list sorts by the first one left.
bool MediaPoolWnd_ToggleColumn(int32_t column);
bool MediaPoolWnd_IsColumnVisible(int32_t column);
// The list's order by a column (as a header click would set it) and the view.
void MediaPoolWnd_SetSortColumn(int32_t column, bool ascending);
void MediaPoolWnd_SetView(int32_t view, int next);
// The tree item of a bin (0: "All Media", the root bin's id: "Media Bins"), or null.
HTREEITEM MediaPoolWnd_FindTreeItem(int32_t kind, uint32_t binId);
// Bin edits of the current project, made through the bin tree, each one undo step. A name that is
// empty or too long is refused with the bins unchanged; a renamed bin may not take a sibling's name,
// while a new bin's taken name is numbered " (1)", " (2)", ... (no name: "New Media Bin").
[[nodiscard]] NKRESULT MediaPoolWnd_CreateBin(uint32_t parentId, const wchar_t* name, uint32_t* newId);
[[nodiscard]] NKRESULT MediaPoolWnd_RenameBin(uint32_t binId, const wchar_t* name);
[[nodiscard]] NKRESULT MediaPoolWnd_DeleteBin(uint32_t binId);
// The media leave the bin, as one undo step "Remove media from Media Bin".
[[nodiscard]] NKRESULT MediaPoolWnd_RemoveMediaFromBin(const std::vector<int32_t>& mediaIds, uint32_t binId);
// A generated, image-sequence or subclip media takes the name as its display name (1 to 255
// characters); an offline media or an empty name is refused.
[[nodiscard]] NKRESULT MediaPoolWnd_RenameMedia(int32_t mediaId, const wchar_t* name);
// The media join the target bin: moved out of the source bin when one is given, else added once.
[[nodiscard]] NKRESULT MediaPoolWnd_MoveMediaToBin(const std::vector<int32_t>& mediaIds, uint32_t sourceBinId,
                                                   uint32_t targetBinId);
// The files join the current project's pool and the Media Pool's selected bin as one undo step of
// the kind and text; the first file that would not open is the answer (the others still join).
[[nodiscard]] NKRESULT MediaPoolWnd_ImportFiles(const std::vector<std::wstring>& paths, int32_t editKind,
                                                const wchar_t* text);
// The media of the list's selected rows (none while no Media Pool is open).
std::vector<struct tMEDIA*> MediaPoolWnd_GetSelectedRecords();
// The project pool's offline media that are files (no generated media).
std::vector<struct tMEDIA*> MediaPool_OfflineMedia(tPROJECT* project);
