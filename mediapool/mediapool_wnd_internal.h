// The Media Pool window's record and the operations its sources share: the stored state, the bins
// tree, the media list, the media commands, the windows and the dock item.
#pragma once

#include <windows.h>
#include "mediapool/mediapool_wnd.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>
#include <wchar.h>

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>

#include "editing/media_drop.h"
#include "framework/command_icons.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/project.h"
#include "media/media.h"
#include "media/open_list.h"
#include "mediapool/bin_drag.h"
#include "mediapool/bin_tree_view.h"
#include "model/bin_transfer.h"
#include "model/bin_tree.h"
#include "mediapool/mediapool.h"
#include "mediapool/pool_commands.h"
#include "mediapool/pool_search.h"
#include "mediapool/pool_thumbs.h"
#include "model/app_state.h"
#include "model/media_bin.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/project_media.h"
#include "nkdib.h"
#include "nkkernel.h"
#include "nkprintf.h"
#include "persist/undo_buffer.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "preview/trimmer.h"
#include "render/cd.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "resources/mediapool_res.h"
#include "resources/model_res.h"
#include "resources/frame_res.h"
#include "timeline/inplace_edit.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

constexpr uint32_t kSlot = 5;
constexpr wchar_t kStatusClass[] = L"Tovin.MediaPoolStatus";
constexpr int kSplitter = 6;
constexpr int kMinPane = 32;
constexpr int kDefaultTreeWidth = 100;
constexpr int kErrorContext = 0;
constexpr int kThumbBox = 96;   // a thumbnail's picture box

// The stored view and sort order.
struct tSTORED {
    int32_t view;
    int32_t primary, primaryUp, secondary, secondaryUp;
};

// What a bins tree item stands for: its kind (POOLNODE_*) and, for a bin or a search, its id.
struct tPOOLNODE {
    int32_t kind;
    uint32_t binId;
};

// A visible column as stored: its widths, flags, name offset and id.
#pragma pack(push, 2)
struct tSTOREDCOLUMN {
    uint16_t widthEighths, widthPixels, flags, nameOffset, id;
    uint16_t zero[3];
};
#pragma pack(pop)
static_assert(sizeof(tSTOREDCOLUMN) == 16, "a stored column is 16 bytes");

struct tPOOLWND {
    tDOCKITEM* item = nullptr;
    HWND client = nullptr, parent = nullptr, toolbar = nullptr, tree = nullptr, list = nullptr, status = nullptr;
    WNDPROC listProc = nullptr;   // the list's own procedure, behind PoolWnd_ListKeysProc
    int32_t view = POOLVIEW_THUMBNAILS;
    tPOOLSORT sort;
    int32_t treeWidth = kDefaultTreeWidth;
    bool splitterDrag = false;
    int32_t dragPressX = 0, dragTreeWidth = 0;
    bool labelEdit = false;                  // the tree keeps its items while it ends an edit
    bool mediaDrag = false;
    uint32_t dragSourceBin = 0;
    std::vector<std::unique_ptr<tPOOLITEM>> items;
    std::vector<tPOOLNODE> nodes;            // the tree items' lParam indexes into it
    tPROJECT* treeProject = nullptr;
    std::vector<uint8_t> treeImage;          // the bins the tree was built from
    HIMAGELIST smallIcons = nullptr, largeIcons = nullptr;
    HIMAGELIST thumbBox = nullptr;           // a blank image of the thumbnail's size
    tPOOLTHUMBCACHE thumbs;
    bool autoPreview = false;
    int32_t previewId = -1;                  // the media the preview plays, -1 none
    tTAKE previewTake = {};
    bool rebuilding = false;                 // item changes of a rebuild start no preview
    tNKLIST* dragList = nullptr;             // the media of this window's own drag
    tBINTREEITEM* binTree = nullptr;         // what the tree shows: "All Media", the bins, the searches
    std::vector<uint8_t> binImage;           // the bins binTree was made from
    struct tRESULT {
        uint32_t id;
        tBINTREEITEM* item;                  // a search-results item of binTree
    };
    std::vector<tRESULT> results;            // searches, until saved, deleted or another project
    uint32_t nextResult = 1;
    std::vector<tSTOREDCOLUMN> columns;      // the visible columns to show, in order (empty: all)
    bool grid = false;
    int32_t currentColumn = POOLCOL_NAME;    // the details view's current cell, with the focused row
};

// The open window's record, which its slot's dock item holds; null while none is open.
tPOOLWND* PoolWnd_Get();

// Strings, the current project and the stored view, sort and columns (mediapool_wnd_state.cpp).
std::wstring PoolWnd_Str(UINT id);
tPROJECT* PoolWnd_Project();
void PoolWnd_LoadState(tPOOLWND* w);
void PoolWnd_SaveState(const tPOOLWND* w);

// The bins tree, its edits and bin drags (mediapool_wnd_tree.cpp).
const tPOOLNODE* PoolWnd_NodeOf(tPOOLWND* w, HTREEITEM item);
tPOOLNODE PoolWnd_SelectedNode(tPOOLWND* w);
tMEDIABIN* PoolWnd_BinOf(tPROJECT* project, uint32_t id);
void PoolWnd_DropBinTree(tPOOLWND* w);
void PoolWnd_SyncBinTree(tPOOLWND* w);
tBINTREEITEM* PoolWnd_ItemOfBin(tBINTREEITEM* tree, uint32_t binId);
tBINTREEITEM* PoolWnd_ItemOfResult(tPOOLWND* w, uint32_t id);
HTREEITEM PoolWnd_FindItem(tPOOLWND* w, HTREEITEM from, tPOOLNODE node);
void PoolWnd_RebuildTree(tPOOLWND* w, bool force);
bool PoolWnd_NameFits(const wchar_t* name);
void PoolWnd_ReportBinError(HWND owner, NKRESULT hr);
void PoolWnd_SearchCommand(tPOOLWND* w);
DWORD PoolWnd_BinDropHitTest(void* context, POINT client, bool ctrl);
DWORD PoolWnd_BinDrop(void* context, POINT client, DWORD effect, const void* block, size_t size);
void PoolWnd_BinDropLeave(void* context);
LRESULT PoolWnd_OnTreeNotify(tPOOLWND* w, NMHDR* hdr);

// The items, views, layout and the list's drawing, drags and cell edits (mediapool_wnd_list.cpp).
int32_t PoolWnd_ColumnOfIndex(HWND list, int index);
int PoolWnd_IndexOfColumn(HWND list, int32_t id);
void PoolWnd_ShowSortMark(tPOOLWND* w);
std::vector<int32_t> PoolWnd_SelectedMedia(tPOOLWND* w);
void PoolWnd_RefreshItems(tPOOLWND* w);
void PoolWnd_Resort(tPOOLWND* w);
void PoolWnd_SetView(tPOOLWND* w, int32_t view, bool next);
int PoolWnd_StatusHeight();
int PoolWnd_SplitterX(const tPOOLWND* w, int width);
void PoolWnd_Layout(tPOOLWND* w);
// In front of the list's own procedure (the tPOOLWND in the list's user data): not the common
// controls' subclass chain, whose lookup asks the system on every message under some systems.
LRESULT CALLBACK PoolWnd_ListKeysProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT PoolWnd_OnListNotify(tPOOLWND* w, NMHDR* hdr);
void PoolWnd_CreateColumns(tPOOLWND* w);

// The media commands, the columns and the menus (mediapool_wnd_commands.cpp).
std::vector<tMEDIA*> PoolWnd_SelectedRecords(tPOOLWND* w);
void PoolWnd_UpdateToolbar(tPOOLWND* w);
void PoolWnd_StopPreview(tPOOLWND* w);
void PoolWnd_StartPreview(tPOOLWND* w);
void PoolWnd_OpenMediaFx(tPOOLWND* w, bool forceChooser);
void PoolWnd_RemoveByTree(tPOOLWND* w);
void PoolWnd_OpenSelected(tPOOLWND* w, bool trimmer);
void PoolWnd_ViewsMenu(tPOOLWND* w);
int PoolWnd_CharWidth(HWND list);
void PoolWnd_InsertColumn(HWND list, int32_t id, int at);
bool PoolWnd_ToggleColumn(tPOOLWND* w, int32_t id);
void PoolWnd_ItemCommand(tPOOLWND* w, UINT command);
void PoolWnd_SendToFrame(UINT command);
bool PoolWnd_ToolbarCommand(tPOOLWND* w, UINT id);
void PoolWnd_ItemMenuAt(tPOOLWND* w, POINT screen);

// The dock item (mediapool_wnd.cpp): the record it holds.
tPOOLWND* PoolWnd_Of(const tDOCKITEM* item);

// One undo step around a change of the bins; the change says whether it changed anything.
template <typename F>
NKRESULT PoolWnd_BinStep(tPROJECT* project, const wchar_t* text, F change)
{
    if (!project)
        return NK_E_UNEXPECTED;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_MEDIABINS, text);
    if (NK_FAILED(hr))
        return hr;
    bool changed = false;
    hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_MEDIABINS, 0);
    if (NK_SUCCEEDED(hr)) {
        CProjectLock hold(project, 1);
        hr = change(project, &changed);
    }
    if (changed && NK_SUCCEEDED(hr))
        EditTx_MarkDirty(project);
    const NKRESULT ended = EditTx_End(project, NK_FAILED(hr) || !changed ? 1 : 0);
    if (NK_FAILED(hr))
        return hr;
    if (tPOOLWND* w = PoolWnd_Get())
        PoolWnd_RebuildTree(w, false);
    return changed ? ended : NK_S_FALSE;
}
