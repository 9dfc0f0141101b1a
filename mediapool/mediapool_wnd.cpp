// The Media Pool tool window: the bins tree on the left, the media of the selected tree item on the
// right as thumbnails, a list or a details grid sorted by any column, and a status strip with the
// focused media's streams. Bins are edited here, each edit one undo step.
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

namespace {

constexpr uint32_t kDockFlags = 0x301;   // dockable, redrawn when resized
constexpr uint32_t kSlot = 5;
constexpr wchar_t kParentClass[] = L"Tovin.MediaPoolParent";
constexpr wchar_t kStatusClass[] = L"Tovin.MediaPoolStatus";
constexpr int kSplitterMetric = 10699;
constexpr int kStateMetric = 3706;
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

struct tNODE {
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
constexpr int kLayoutStampMetric = 3711, kLayoutStamp = 49, kVisibleMetric = 3707, kVisibleCountMetric = 3701,
              kGridMetric = 3708, kAutoPreviewMetric = 3709;

struct tPOOLWND {
    tDOCKITEM* item = nullptr;
    HWND client = nullptr, parent = nullptr, toolbar = nullptr, tree = nullptr, list = nullptr, status = nullptr;
    int32_t view = POOLVIEW_THUMBNAILS;
    tPOOLSORT sort;
    int32_t treeWidth = kDefaultTreeWidth;
    bool splitterDrag = false;
    int32_t dragPressX = 0, dragTreeWidth = 0;
    bool labelEdit = false;                  // the tree keeps its items while it ends an edit
    bool mediaDrag = false;
    uint32_t dragSourceBin = 0;
    std::vector<std::unique_ptr<tPOOLITEM>> items;
    std::vector<tNODE> nodes;                // the tree items' lParam indexes into it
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

tPOOLWND* g_Pool = nullptr;

std::wstring Str(UINT id)
{
    wchar_t text[256] = L"";
    WindowHook_LoadString(id, text, 256);
    return text;
}

tPROJECT* Project()
{
    return g_CurrentProject;
}

// ---- Stored state ----

void LoadColumnState(tPOOLWND* w);

void LoadState(tPOOLWND* w)
{
    tSTORED s = {};
    if (WindowHook_ReadMetricBlock(kStateMetric, &s, sizeof s) == static_cast<int>(sizeof s)) {
        w->view = s.view >= 0 && s.view <= 2 ? s.view : POOLVIEW_THUMBNAILS;
        PoolSort_SetColumn(&w->sort, s.primary, s.primaryUp != 0);
        if (s.secondary >= 0 && s.secondary <= POOLCOL_NONE) {
            w->sort.secondary = s.secondary;
            w->sort.secondaryUp = s.secondaryUp != 0;
        }
    }
    int32_t width = 0;
    if (WindowHook_ReadMetricBlock(kSplitterMetric, &width, sizeof width) == static_cast<int>(sizeof width) && width > 0)
        w->treeWidth = width;
    LoadColumnState(w);
}

int32_t ReadInt(int metric, int32_t fallback)
{
    int32_t v = 0;
    return WindowHook_ReadMetricBlock(metric, &v, sizeof v) == static_cast<int>(sizeof v) ? v : fallback;
}

void WriteInt(int metric, int32_t v)
{
    WindowHook_WriteMetricBlock(metric, &v, sizeof v);
}

// The columns, grid lines and auto preview of the last window; nothing without the layout stamp.
void LoadColumnState(tPOOLWND* w)
{
    w->columns.clear();
    if (ReadInt(kLayoutStampMetric, 0) != kLayoutStamp)
        return;
    tSTOREDCOLUMN table[POOLCOL_COUNT] = {};
    const int32_t count = ReadInt(kVisibleCountMetric, POOLCOL_COUNT);
    if (WindowHook_ReadMetricBlock(kVisibleMetric, table, sizeof table) == static_cast<int>(sizeof table) && count >= 1 &&
        count <= POOLCOL_COUNT) {
        std::vector<bool> seen(POOLCOL_COUNT);
        for (int32_t i = 0; i < count; ++i)
            if (table[i].id < POOLCOL_COUNT && !seen[table[i].id]) {
                seen[table[i].id] = true;
                w->columns.push_back(table[i]);
            }
    }
    w->grid = ReadInt(kGridMetric, 0) != 0;
    w->autoPreview = ReadInt(kAutoPreviewMetric, 0) != 0;
}

void SaveColumnState(const tPOOLWND* w)
{
    tSTOREDCOLUMN table[POOLCOL_COUNT] = {};
    for (size_t i = 0; i < w->columns.size() && i < POOLCOL_COUNT; ++i)
        table[i] = w->columns[i];
    WriteInt(kLayoutStampMetric, kLayoutStamp);
    if (!w->columns.empty()) {
        WindowHook_WriteMetricBlock(kVisibleMetric, table, sizeof table);
        WriteInt(kVisibleCountMetric, static_cast<int32_t>(w->columns.size()));
    }
    WriteInt(kGridMetric, w->grid ? 1 : 0);
    WriteInt(kAutoPreviewMetric, w->autoPreview ? 1 : 0);
}

void SaveState(const tPOOLWND* w)
{
    SaveColumnState(w);
    const tSTORED s = {w->view, w->sort.primary, w->sort.primaryUp, w->sort.secondary, w->sort.secondaryUp};
    WindowHook_WriteMetricBlock(kStateMetric, &s, sizeof s);
    WindowHook_WriteMetricBlock(kSplitterMetric, &w->treeWidth, sizeof w->treeWidth);
}

// ---- The bins tree ----

const tNODE* NodeOf(tPOOLWND* w, HTREEITEM item)
{
    if (!item || !w->tree)
        return nullptr;
    TVITEMW tv = {};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (!TreeView_GetItem(w->tree, &tv))
        return nullptr;
    const size_t i = static_cast<size_t>(tv.lParam);
    return i < w->nodes.size() ? &w->nodes[i] : nullptr;
}

tNODE SelectedNode(tPOOLWND* w)
{
    const tNODE* n = w->tree ? NodeOf(w, TreeView_GetSelection(w->tree)) : nullptr;
    return n ? *n : tNODE{POOLNODE_ALLMEDIA, 0};
}

tMEDIABIN* BinOf(tPROJECT* project, uint32_t id)
{
    tMEDIABIN* root = project ? Project_GetMediaBinRoot(project) : nullptr;
    return root && id ? MediaBin_FindBinById(project, root, id) : nullptr;
}

void DropBinTree(tPOOLWND* w)
{
    // The project may be gone already: the searches' entries are the tree's own.
    BinTree_Detach(w->binTree);
    BinTree_Destroy(w->binTree);
    w->binTree = nullptr;
    w->binImage.clear();
    w->results.clear();
}

// Brings the window's bin tree up to the project's bins: their items made again when the bins
// changed, a new tree (and no searches) for another project.
void SyncBinTree(tPOOLWND* w)
{
    tPROJECT* project = Project();
    std::vector<uint8_t> image;
    if (tMEDIABIN* root = project ? Project_GetMediaBinRoot(project) : nullptr) {
        CProjectLock hold(project, 0);
        MediaBin_WriteTree(root, &image);
    }
    if (w->binTree && BinTree_GetProject(w->binTree) != project)
        DropBinTree(w);
    if (!w->binTree) {
        if (NK_SUCCEEDED(BinTree_Build(&w->binTree, project)))
            w->binImage = std::move(image);
        return;
    }
    if (image != w->binImage && NK_SUCCEEDED(BinTree_RefreshBins(w->binTree)))
        w->binImage = std::move(image);
}

tBINTREEITEM* ItemOfBin(tBINTREEITEM* tree, uint32_t binId)
{
    tPROJECT* project = BinTree_GetProject(tree);
    tMEDIABIN* bin = BinOf(project, binId);
    return bin ? BinTreeItem_FindBinItem(BinTreeItem_FindMediaBinsChild(tree), bin) : nullptr;
}

tBINTREEITEM* ItemOfResult(tPOOLWND* w, uint32_t id)
{
    for (const auto& r : w->results)
        if (r.id == id)
            return r.item;
    return nullptr;
}

// The bin tree of the current project for one edit: the window's, brought up to date, else one
// made for the edit alone.
class CBinTree {
public:
    CBinTree()
    {
        if (tPOOLWND* w = g_Pool) {
            SyncBinTree(w);
            if (w->binTree && BinTree_GetProject(w->binTree) == Project()) {
                m_root = w->binTree;
                return;
            }
        }
        if (Project() && NK_SUCCEEDED(BinTree_Build(&m_own, Project())))
            m_root = m_own;
    }
    ~CBinTree() { BinTree_Destroy(m_own); }
    CBinTree(const CBinTree&) = delete;
    CBinTree& operator=(const CBinTree&) = delete;
    tBINTREEITEM* Bin(uint32_t id) const { return m_root ? ItemOfBin(m_root, id) : nullptr; }

private:
    tBINTREEITEM* m_root = nullptr;
    tBINTREEITEM* m_own = nullptr;
};

constexpr bool SameKind(int32_t node, int32_t item)
{
    return node == item;
}
static_assert(SameKind(POOLNODE_ALLMEDIA, BINITEM_ALLMEDIA) && SameKind(POOLNODE_BIN, BINITEM_BIN) &&
                  SameKind(POOLNODE_BINROOT, BINITEM_MEDIABINS) && SameKind(POOLNODE_SEARCH, BINITEM_SEARCH),
              "the tree's node kinds are the bin tree's item kinds");

HTREEITEM Insert(tPOOLWND* w, HTREEITEM parent, const wchar_t* text, tNODE node)
{
    w->nodes.push_back(node);
    TVINSERTSTRUCTW ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<wchar_t*>(text);
    // The tree's node kinds are the bin tree's item kinds.
    BinTree_ItemImages(node.kind, &ins.item.iImage, &ins.item.iSelectedImage);
    ins.item.lParam = static_cast<LPARAM>(w->nodes.size() - 1);
    return TreeView_InsertItem(w->tree, &ins);
}

// A bin tree item with the items below it; entries stand for the list's media and are not shown.
HTREEITEM InsertItem(tPOOLWND* w, HTREEITEM parent, const tBINTREEITEM* item)
{
    tNODE node = {0, 0};
    const tMEDIABIN* bin = BinTreeItem_GetBin(item);
    switch (BinTreeItem_GetKind(item)) {
    case BINITEM_ALLMEDIA:
        node = {POOLNODE_ALLMEDIA, 0};
        break;
    case BINITEM_MEDIABINS:
        node = {POOLNODE_BINROOT, bin ? bin->dwId : 0};
        break;
    case BINITEM_BIN:
        node = {POOLNODE_BIN, bin ? bin->dwId : 0};
        break;
    case BINITEM_SEARCH:
        for (const auto& r : w->results)
            if (r.item == item)
                node = {POOLNODE_SEARCH, r.id};
        break;
    default:
        return nullptr;
    }
    if (!node.kind)
        return nullptr;
    HTREEITEM made = Insert(w, parent, item->szName, node);
    for (int32_t i = 0; made && i < BinTreeItem_GetChildCount(item); ++i)
        InsertItem(w, made, BinTreeItem_GetChild(item, i));
    if (node.kind == POOLNODE_BINROOT)
        TreeView_Expand(w->tree, made, TVE_EXPAND);
    return made;
}

HTREEITEM FindItem(tPOOLWND* w, HTREEITEM from, tNODE node)
{
    for (HTREEITEM item = from; item; item = TreeView_GetNextSibling(w->tree, item)) {
        const tNODE* n = NodeOf(w, item);
        if (n && n->kind == node.kind && (node.kind == POOLNODE_ALLMEDIA || n->binId == node.binId))
            return item;
        if (HTREEITEM found = FindItem(w, TreeView_GetChild(w->tree, item), node))
            return found;
    }
    return nullptr;
}

void RefreshItems(tPOOLWND* w);
void UpdateToolbar(tPOOLWND* w);

// Fills the tree from the current project's bins when they differ from what it shows; the
// selected item stays selected while it exists.
void RebuildTree(tPOOLWND* w, bool force)
{
    if (!w->tree)
        return;
    SyncBinTree(w);
    tPROJECT* project = Project();
    std::vector<uint8_t> image = w->binImage;
    if (!force && project == w->treeProject && image == w->treeImage)
        return;
    if (w->labelEdit && project == w->treeProject) {
        // The label being accepted is the change; the items stay.
        w->treeImage = std::move(image);
        return;
    }
    const tNODE selected = project == w->treeProject ? SelectedNode(w) : tNODE{POOLNODE_ALLMEDIA, 0};
    w->treeProject = project;
    w->treeImage = std::move(image);
    SendMessageW(w->tree, WM_SETREDRAW, FALSE, 0);
    TreeView_DeleteAllItems(w->tree);
    w->nodes.clear();
    HTREEITEM first = nullptr;
    for (int32_t i = 0; i < BinTreeItem_GetChildCount(w->binTree); ++i) {
        HTREEITEM made = InsertItem(w, TVI_ROOT, BinTreeItem_GetChild(w->binTree, i));
        if (!first)
            first = made;
    }
    HTREEITEM again = FindItem(w, TreeView_GetRoot(w->tree), selected);
    TreeView_SelectItem(w->tree, again ? again : first);
    SendMessageW(w->tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(w->tree, nullptr, TRUE);
    RefreshItems(w);
}

// ---- The items ----

// The column id of a list column (its sub-item is its id), -1 for none.
int32_t ColumnOfIndex(HWND list, int index)
{
    LVCOLUMNW c = {};
    c.mask = LVCF_SUBITEM;
    if (!list || index < 0 || !ListView_GetColumn(list, index, &c))
        return -1;
    return c.iSubItem >= 0 && c.iSubItem < POOLCOL_COUNT ? c.iSubItem : -1;
}

int IndexOfColumn(HWND list, int32_t id)
{
    HWND header = list ? ListView_GetHeader(list) : nullptr;
    const int count = header ? Header_GetItemCount(header) : 0;
    for (int i = 0; i < count; ++i)
        if (ColumnOfIndex(list, i) == id)
            return i;
    return -1;
}

void SortItems(tPOOLWND* w)
{
    const tPOOLSORT sort = w->sort;
    std::vector<tPOOLITEM*> all;
    all.reserve(w->items.size());
    for (const auto& item : w->items)
        all.push_back(item.get());
    PoolItems_PrepareSort(all, &sort);
    std::stable_sort(w->items.begin(), w->items.end(),
                     [&sort](const std::unique_ptr<tPOOLITEM>& a, const std::unique_ptr<tPOOLITEM>& b) {
                         return PoolSort_Compare(&sort, a.get(), b.get()) < 0;
                     });
}

void ShowSortMark(tPOOLWND* w)
{
    HWND header = w->list ? ListView_GetHeader(w->list) : nullptr;
    if (!header)
        return;
    const int count = Header_GetItemCount(header);
    for (int i = 0; i < count; ++i) {
        HDITEMW h = {};
        h.mask = HDI_FORMAT;
        Header_GetItem(header, i, &h);
        h.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (ColumnOfIndex(w->list, i) == w->sort.primary)
            h.fmt |= w->sort.primaryUp ? HDF_SORTUP : HDF_SORTDOWN;
        Header_SetItem(header, i, &h);
    }
}

// The media ids of the list's selected rows.
std::vector<int32_t> SelectedMedia(tPOOLWND* w)
{
    std::vector<int32_t> ids;
    for (int i = ListView_GetNextItem(w->list, -1, LVNI_SELECTED); i >= 0;
         i = ListView_GetNextItem(w->list, i, LVNI_SELECTED))
        if (static_cast<size_t>(i) < w->items.size())
            ids.push_back(w->items[static_cast<size_t>(i)]->mediaId);
    return ids;
}

// The list shows the media of the selected tree item: the whole pool for "All Media", a bin's own
// entries for a bin. The selection follows its media through the rebuild.
void RefreshItems(tPOOLWND* w)
{
    if (!w->list)
        return;
    const std::vector<int32_t> selectedIds = SelectedMedia(w);
    const int focused = ListView_GetNextItem(w->list, -1, LVNI_FOCUSED);
    const int32_t focusedId =
        focused >= 0 && static_cast<size_t>(focused) < w->items.size() ? w->items[static_cast<size_t>(focused)]->mediaId : -1;
    w->items.clear();
    tPROJECT* project = Project();
    const tNODE node = SelectedNode(w);
    if (project) {
        CProjectLock hold(project, 0);
        tMEDIAPOOL* pool = &project->mediaPool;
        std::unordered_map<int32_t, tMEDIA*> byId;
        for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n && n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n))
            if (n->pMedia)
                byId.emplace(n->pMedia->nMediaId, n->pMedia);
        std::vector<tMEDIA*> shown;
        if (node.kind == POOLNODE_ALLMEDIA) {
            for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n && n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n))
                if (n->pMedia)
                    shown.push_back(n->pMedia);
        } else if (node.kind == POOLNODE_SEARCH) {
            // The item holds the media found last first; the list shows them as found.
            std::vector<tMEDIABINENTRY*> entries;
            (void)BinTreeItem_ListEntries(ItemOfResult(w, node.binId), &entries);
            for (auto e = entries.rbegin(); e != entries.rend(); ++e)
                if (auto it = byId.find((*e)->nMediaId); it != byId.end())
                    shown.push_back(it->second);
        } else if (node.kind == POOLNODE_BIN) {
            const tMEDIABIN* bin = MediaBin_FindBinById(project, Project_GetMediaBinRoot(project), node.binId);
            for (int32_t i = 0; bin && i < MediaBin_GetItemCount(bin); ++i) {
                const void* child = MediaBin_GetItem(bin, i);
                if (MediaBin_ItemKind(child) != MEDIABIN_KIND_ENTRY)
                    continue;
                auto it = byId.find(static_cast<const tMEDIABINENTRY*>(child)->nMediaId);
                if (it != byId.end() && std::find(shown.begin(), shown.end(), it->second) == shown.end())
                    shown.push_back(it->second);
            }
        }
        w->items.reserve(shown.size());
        for (tMEDIA* m : shown) {
            auto item = std::make_unique<tPOOLITEM>();
            PoolItem_Fill(item.get(), m, project);
            w->items.push_back(std::move(item));
        }
    }
    SortItems(w);
    w->rebuilding = true;
    ListView_SetItemCountEx(w->list, static_cast<int>(w->items.size()), LVSICF_NOSCROLL);
    ListView_SetItemState(w->list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (size_t i = 0; i < w->items.size(); ++i) {
        const int32_t id = w->items[i]->mediaId;
        UINT state = 0;
        if (std::find(selectedIds.begin(), selectedIds.end(), id) != selectedIds.end())
            state |= LVIS_SELECTED;
        if (id == focusedId)
            state |= LVIS_FOCUSED;
        if (state)
            ListView_SetItemState(w->list, static_cast<int>(i), state, state);
    }
    w->rebuilding = false;
    InvalidateRect(w->list, nullptr, TRUE);
    if (w->status)
        InvalidateRect(w->status, nullptr, TRUE);
    UpdateToolbar(w);
}

void Resort(tPOOLWND* w)
{
    const std::vector<int32_t> ids = SelectedMedia(w);
    SortItems(w);
    ListView_SetItemState(w->list, -1, 0, LVIS_SELECTED);
    for (size_t i = 0; i < w->items.size(); ++i)
        if (std::find(ids.begin(), ids.end(), w->items[i]->mediaId) != ids.end())
            ListView_SetItemState(w->list, static_cast<int>(i), LVIS_SELECTED, LVIS_SELECTED);
    ShowSortMark(w);
    InvalidateRect(w->list, nullptr, TRUE);
}

// ---- Views and layout ----

void SetView(tPOOLWND* w, int32_t view, bool next)
{
    if (next)
        view = (w->view + 1) % 3;
    if (view < 0 || view > 2)
        return;
    w->view = view;
    if (w->list) {
        static constexpr DWORD kStyles[3] = {LVS_ICON, LVS_LIST, LVS_REPORT};
        const DWORD style = static_cast<DWORD>(GetWindowLongW(w->list, GWL_STYLE));
        SetWindowLongW(w->list, GWL_STYLE, static_cast<LONG>((style & ~LVS_TYPEMASK) | kStyles[view]));
        if (view == POOLVIEW_THUMBNAILS)
            ListView_SetIconSpacing(w->list, 125, 158);
        // Thumbnails draw over a blank box of their size; the other views show the file type's icon.
        HIMAGELIST normal = view == POOLVIEW_THUMBNAILS && w->thumbBox ? w->thumbBox : w->largeIcons;
        if (normal)
            ListView_SetImageList(w->list, normal, LVSIL_NORMAL);
        InvalidateRect(w->list, nullptr, TRUE);
    }
    if (w->status)
        InvalidateRect(w->status, nullptr, TRUE);
}

int StatusHeight()
{
    HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    SIZE s = {};
    GetTextExtentPoint32W(dc, kStatusClass, static_cast<int>(wcslen(kStatusClass)), &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s.cy;
}

int SplitterX(const tPOOLWND* w, int width)
{
    return w->treeWidth < kMinPane ? kMinPane : std::max(kMinPane, std::min(w->treeWidth, width - kMinPane));
}

void Layout(tPOOLWND* w)
{
    if (!w->parent)
        return;
    RECT rc = {};
    GetClientRect(w->parent, &rc);
    const int width = rc.right, height = rc.bottom;
    int top = 0;
    if (w->toolbar) {
        SIZE size = {};
        SendMessageW(w->toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
        top = size.cy + 2;
    }
    const int a = std::max(0, height - top);
    const int line = StatusHeight();
    const int x = SplitterX(w, width);
    const int b = std::max(0, a - 2 * line);
    HDWP batch = BeginDeferWindowPos(4);
    const auto move = [&batch](HWND h, int left, int y, int cx, int cy) {
        if (h && batch)
            batch = DeferWindowPos(batch, h, nullptr, left, y, std::max(0, cx), std::max(0, cy),
                                   SWP_NOZORDER | SWP_NOACTIVATE);
    };
    move(w->toolbar, 0, 0, width, top);
    move(w->tree, 0, top, x, b);
    move(w->list, x + kSplitter, top, width - x - kSplitter, b);
    move(w->status, x + kSplitter, top + b, width - x - kSplitter, 2 * line);
    if (batch)
        EndDeferWindowPos(batch);
}

// ---- Bin edits ----

// One undo step around a change of the bins; the change says whether it changed anything.
template <typename F>
NKRESULT BinStep(tPROJECT* project, const wchar_t* text, F change)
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
    if (g_Pool)
        RebuildTree(g_Pool, false);
    return changed ? ended : NK_S_FALSE;
}

bool NameFits(const wchar_t* name)
{
    const size_t n = name ? wcslen(name) : 0;
    return n > 0 && n <= MEDIABIN_NAME_MAX;
}

void ReportBinError(HWND owner, NKRESULT hr)
{
    const std::wstring detail = hr == NK_E_INVALIDARG ? Str(IDS_POOL_BADBINNAME) : std::wstring();
    WindowHook_ErrorBox(owner, MB_ICONEXCLAMATION, kErrorContext, hr, detail.empty() ? nullptr : detail.c_str());
}

void EditLabel(tPOOLWND* w, HTREEITEM item)
{
    const tNODE* n = NodeOf(w, item);
    if (n && n->kind == POOLNODE_BIN)
        TreeView_EditLabel(w->tree, item);
}

void CreateBinUnder(tPOOLWND* w, const tNODE& node)
{
    if (node.kind != POOLNODE_BIN && node.kind != POOLNODE_BINROOT)
        return;
    uint32_t id = 0;
    const NKRESULT hr = MediaPoolWnd_CreateBin(node.binId, nullptr, &id);
    if (NK_FAILED(hr)) {
        ReportBinError(w->parent, hr);
        return;
    }
    if (HTREEITEM item = FindItem(w, TreeView_GetRoot(w->tree), {POOLNODE_BIN, id})) {
        TreeView_SelectItem(w->tree, item);
        EditLabel(w, item);
    }
}

void DeleteNode(tPOOLWND* w, const tNODE& node)
{
    if (node.kind == POOLNODE_SEARCH) {
        for (size_t i = 0; i < w->results.size(); ++i)
            if (w->results[i].id == node.binId) {
                (void)BinTreeItem_Delete(w->results[i].item, nullptr, nullptr);
                w->results.erase(w->results.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        RebuildTree(w, true);
        return;
    }
    if (node.kind != POOLNODE_BIN)
        return;
    const NKRESULT hr = MediaPoolWnd_DeleteBin(node.binId);
    if (NK_FAILED(hr))
        ReportBinError(w->parent, hr);
}

void SearchCommand(tPOOLWND* w)
{
    tPOOLSEARCH search;
    if (!MediaBins_SearchDialog(w->parent, &search))
        return;
    (void)MediaPoolWnd_SearchBins(&search, nullptr);
}

void BinsMenu(tPOOLWND* w, HTREEITEM item, POINT screen)
{
    const tNODE* n = NodeOf(w, item);
    if (!n)
        return;
    const tNODE node = *n;
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_POOL_BINS));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup) {
        if (menu)
            DestroyMenu(menu);
        return;
    }
    const bool bin = node.kind == POOLNODE_BIN;
    EnableMenuItem(popup, ID_POOL_BIN_CREATE, bin || node.kind == POOLNODE_BINROOT ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(popup, ID_POOL_BIN_DELETE, bin || node.kind == POOLNODE_SEARCH ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(popup, ID_POOL_SAVE_AS_BIN, node.kind == POOLNODE_SEARCH ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(popup, ID_POOL_BIN_RENAME, bin ? MF_ENABLED : MF_GRAYED);
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, w->parent, nullptr));
    DestroyMenu(menu);
    if (command == ID_POOL_BIN_CREATE)
        CreateBinUnder(w, node);
    else if (command == ID_POOL_BIN_DELETE)
        DeleteNode(w, node);
    else if (command == ID_POOL_BIN_RENAME)
        EditLabel(w, FindItem(w, TreeView_GetRoot(w->tree), node));
    else if (command == ID_POOL_SEARCH_BINS)
        SearchCommand(w);
    else if (command == ID_POOL_SAVE_AS_BIN && NK_FAILED(MediaPoolWnd_SaveSearchAsBin(node.binId, nullptr)))
        ReportBinError(w->parent, NK_E_FAIL);
    if (w->status)
        InvalidateRect(w->status, nullptr, TRUE);
}

// ---- Bin drags ----

// The bin being dragged, for drops in this process: its project and node.
struct tBINDRAG {
    tPROJECT* project = nullptr;
    tNODE node = {0, 0};
};
tBINDRAG g_BinDrag;

bool InsideBin(tPROJECT* project, uint32_t binId, uint32_t ancestorId)
{
    const tMEDIABIN* bin = MediaBin_FindBinById(project, Project_GetMediaBinRoot(project), binId);
    for (; bin; bin = bin->pParent)
        if (bin->dwId == ancestorId)
            return true;
    return false;
}

HTREEITEM TreeItemAt(tPOOLWND* w, POINT client)
{
    TVHITTESTINFO hit = {};
    hit.pt = client;
    return TreeView_HitTest(w->tree, &hit);
}

DWORD BinDropHitTest(void* context, POINT client, bool ctrl)
{
    auto* w = static_cast<tPOOLWND*>(context);
    HTREEITEM item = TreeItemAt(w, client);
    const tNODE* target = NodeOf(w, item);
    tPROJECT* project = Project();
    if (!target || !project || target->kind == POOLNODE_ALLMEDIA || target->kind == POOLNODE_SEARCH) {
        TreeView_SelectDropTarget(w->tree, nullptr);
        return DROPEFFECT_NONE;
    }
    const bool ours = g_BinDrag.project == project && g_BinDrag.node.kind == POOLNODE_BIN;
    if (ours && !ctrl) {
        const tMEDIABIN* dragged = MediaBin_FindBinById(project, Project_GetMediaBinRoot(project), g_BinDrag.node.binId);
        const bool refused = !dragged || (dragged->pParent && dragged->pParent->dwId == target->binId) ||
                             InsideBin(project, target->binId, g_BinDrag.node.binId);
        TreeView_SelectDropTarget(w->tree, refused ? nullptr : item);
        return refused ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
    }
    TreeView_SelectDropTarget(w->tree, item);
    return DROPEFFECT_COPY;
}

DWORD BinDrop(void* context, POINT client, DWORD effect, const void* block, size_t size)
{
    auto* w = static_cast<tPOOLWND*>(context);
    const tNODE* target = NodeOf(w, TreeItemAt(w, client));
    tPROJECT* project = Project();
    if (!target || !project)
        return DROPEFFECT_NONE;
    const uint32_t parentId = target->binId;
    SyncBinTree(w);
    tBINTREEITEM* parent = ItemOfBin(w->binTree, parentId);
    if (!parent)
        return DROPEFFECT_NONE;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_MEDIABINS, L"Move/Copy Media Bin");
    if (NK_FAILED(hr))
        return DROPEFFECT_NONE;
    hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_MEDIABINS, 0);
    if (NK_SUCCEEDED(hr))
        (void)EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
    uint32_t made = 0;
    tBINTREEITEM* madeItem = nullptr;
    if (NK_SUCCEEDED(hr))
        hr = BinTreeItem_Import(parent, block, size, &madeItem, nullptr);
    if (const tMEDIABIN* bin = BinTreeItem_GetBin(madeItem))
        made = bin->dwId;
    if (made && effect == DROPEFFECT_MOVE && g_BinDrag.project == project && g_BinDrag.node.kind == POOLNODE_BIN) {
        if (tBINTREEITEM* old = ItemOfBin(w->binTree, g_BinDrag.node.binId))
            (void)BinTreeItem_Delete(old, nullptr, nullptr);
    }
    if (made)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, made ? 0 : 1);
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    RebuildTree(w, false);
    if (HTREEITEM item = made ? FindItem(w, TreeView_GetRoot(w->tree), {POOLNODE_BIN, made}) : nullptr)
        TreeView_EnsureVisible(w->tree, item);
    if (NK_FAILED(hr) && !made)
        ReportBinError(w->parent, hr);
    return made ? effect : DROPEFFECT_NONE;
}

void BinDropLeave(void* context)
{
    auto* w = static_cast<tPOOLWND*>(context);
    if (w->tree)
        TreeView_SelectDropTarget(w->tree, nullptr);
}

void BeginBinDrag(tPOOLWND* w, HTREEITEM item)
{
    const tNODE* n = NodeOf(w, item);
    tPROJECT* project = Project();
    if (!n || !project || (n->kind != POOLNODE_BIN && n->kind != POOLNODE_BINROOT && n->kind != POOLNODE_SEARCH))
        return;
    std::vector<uint8_t> block;
    SyncBinTree(w);
    // A search result travels as a bin of its media.
    const tBINTREEITEM* dragged = n->kind == POOLNODE_SEARCH ? ItemOfResult(w, n->binId) : ItemOfBin(w->binTree, n->binId);
    if (!BinTreeItem_Serialize(dragged, &block) || block.empty())
        return;
    g_BinDrag = {project, *n};
    (void)BinDrag_Run(std::move(block));
    // The press that began the drag must not turn into renaming the bin.
    TreeView_EndEditLabelNow(w->tree, TRUE);
    g_BinDrag = {};
    BinDropLeave(w);
}

LRESULT OnTreeNotify(tPOOLWND* w, NMHDR* hdr)
{
    switch (hdr->code) {
    case TVN_BEGINDRAGW:
        BeginBinDrag(w, reinterpret_cast<NMTREEVIEWW*>(hdr)->itemNew.hItem);
        return 0;
    case TVN_SELCHANGEDW: {
        // Media added elsewhere join the bin selected here.
        const tNODE node = SelectedNode(w);
        MediaPoolWnd_SelectBin(Project(), node.kind == POOLNODE_BIN ? node.binId : 0);
        RefreshItems(w);
        return 0;
    }
    case TVN_BEGINLABELEDITW: {
        const auto* info = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        const tNODE* n = NodeOf(w, info->item.hItem);
        return n && n->kind == POOLNODE_BIN ? FALSE : TRUE;
    }
    case TVN_ENDLABELEDITW: {
        const auto* info = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        const tNODE* n = NodeOf(w, info->item.hItem);
        if (!n || !info->item.pszText)
            return FALSE;   // cancelled
        w->labelEdit = true;
        const NKRESULT hr = MediaPoolWnd_RenameBin(n->binId, info->item.pszText);
        w->labelEdit = false;
        if (NK_FAILED(hr)) {
            ReportBinError(w->parent, hr);
            return FALSE;
        }
        return TRUE;
    }
    case TVN_KEYDOWN: {
        const auto* key = reinterpret_cast<NMTVKEYDOWN*>(hdr);
        if (key->wVKey == VK_DELETE)
            DeleteNode(w, SelectedNode(w));
        else if (key->wVKey == VK_F2)
            EditLabel(w, TreeView_GetSelection(w->tree));
        return 0;
    }
    case NM_RCLICK: {
        POINT screen = {};
        GetCursorPos(&screen);
        TVHITTESTINFO hit = {};
        hit.pt = screen;
        ScreenToClient(w->tree, &hit.pt);
        HTREEITEM item = TreeView_HitTest(w->tree, &hit);
        if (item) {
            TreeView_SelectItem(w->tree, item);
            BinsMenu(w, item, screen);
        }
        return 1;
    }
    default:
        return 0;
    }
}

// ---- The list ----

void OnGetDispInfo(tPOOLWND* w, NMLVDISPINFOW* info)
{
    const size_t row = static_cast<size_t>(info->item.iItem);
    if (row >= w->items.size())
        return;
    tPOOLITEM* item = w->items[row].get();
    if (info->item.mask & LVIF_TEXT) {
        const int32_t column = info->item.iSubItem >= 0 && info->item.iSubItem < POOLCOL_COUNT ? info->item.iSubItem : POOLCOL_NAME;
        const std::wstring text = PoolItem_GetColumnText(item, column);
        lstrcpynW(info->item.pszText, text.c_str(), info->item.cchTextMax);
    }
    if (info->item.mask & LVIF_IMAGE)
        info->item.iImage = w->view == POOLVIEW_THUMBNAILS && w->thumbBox ? 0 : item->icon;
}

// A thumbnail item: the media's picture in its icon box, or its file type's icon when it has none.
void DrawThumbnail(tPOOLWND* w, HDC dc, int row)
{
    if (row < 0 || static_cast<size_t>(row) >= w->items.size())
        return;
    tPOOLITEM* item = w->items[static_cast<size_t>(row)].get();
    RECT box = {};
    box.left = LVIR_ICON;
    if (!SendMessageW(w->list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&box)))
        return;
    const int x = box.left + (box.right - box.left - kThumbBox) / 2, y = box.top + (box.bottom - box.top - kThumbBox) / 2;
    const COLORREF face = GetSysColor(COLOR_WINDOW);
    const uint8_t background[4] = {GetBValue(face), GetGValue(face), GetRValue(face), 255};
    BITMAPINFOHEADER* dib = nullptr;
    RECT picture = {};
    if (item->media && NK_SUCCEEDED(PoolThumbCache_Get(&w->thumbs, item->media, &dib, kThumbBox, kThumbBox, background,
                                                        &picture)) &&
        dib) {
        const int height = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(dib->biWidth), static_cast<DWORD>(height), 0, 0, 0,
                          static_cast<UINT>(height), NkDibGetBits(dib), reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
        return;
    }
    if (w->largeIcons && item->icon >= 0)
        ImageList_Draw(w->largeIcons, item->icon, dc, x + (kThumbBox - 32) / 2, y + (kThumbBox - 32) / 2, ILD_TRANSPARENT);
}

// The focused row's current cell carries a dotted frame, so Enter's target can be seen.
LRESULT DrawCurrentCell(tPOOLWND* w, NMLVCUSTOMDRAW* cd)
{
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return static_cast<int>(cd->nmcd.dwItemSpec) == ListView_GetNextItem(w->list, -1, LVNI_FOCUSED)
                   ? CDRF_NOTIFYPOSTPAINT
                   : CDRF_DODEFAULT;
    case CDDS_ITEMPOSTPAINT: {
        const int index = IndexOfColumn(w->list, w->currentColumn);
        RECT r = {};
        if (index >= 0 && ListView_GetSubItemRect(w->list, static_cast<int>(cd->nmcd.dwItemSpec), index, LVIR_BOUNDS, &r)) {
            if (index == 0)
                r.right = r.left + ListView_GetColumnWidth(w->list, 0);   // the first column's bounds are the row's
            InflateRect(&r, -1, -1);
            DrawFocusRect(cd->nmcd.hdc, &r);
        }
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

LRESULT OnListCustomDraw(tPOOLWND* w, NMLVCUSTOMDRAW* cd)
{
    if (w->view == POOLVIEW_DETAILS)
        return DrawCurrentCell(w, cd);
    if (w->view != POOLVIEW_THUMBNAILS || !w->thumbBox)
        return CDRF_DODEFAULT;
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        ++w->thumbs.paintCounter;
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT:
        DrawThumbnail(w, cd->nmcd.hdc, static_cast<int>(cd->nmcd.dwItemSpec));
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

// Dragging media from the list: over a bin of the tree they join it (moved out of the bin the
// list shows, kept in it too with Ctrl).
void EndMediaDrag(tPOOLWND* w, bool drop)
{
    if (!w->mediaDrag)
        return;
    w->mediaDrag = false;
    HTREEITEM target = w->tree ? TreeView_GetDropHilight(w->tree) : nullptr;
    if (w->tree)
        TreeView_SelectDropTarget(w->tree, nullptr);
    if (GetCapture() == w->parent)
        ReleaseCapture();
    const tNODE* n = drop ? NodeOf(w, target) : nullptr;
    if (!n || n->kind != POOLNODE_BIN || n->binId == w->dragSourceBin)
        return;
    const uint32_t source = (GetKeyState(VK_CONTROL) & 0x8000) ? 0 : w->dragSourceBin;
    const NKRESULT hr = MediaPoolWnd_MoveMediaToBin(SelectedMedia(w), source, n->binId);
    if (NK_FAILED(hr))
        ReportBinError(w->parent, hr);
}

void DragOver(tPOOLWND* w, POINT clientPt)
{
    if (!w->tree)
        return;
    TVHITTESTINFO hit = {};
    hit.pt = clientPt;
    MapWindowPoints(w->parent, w->tree, &hit.pt, 1);
    HTREEITEM item = TreeView_HitTest(w->tree, &hit);
    const tNODE* n = NodeOf(w, item);
    TreeView_SelectDropTarget(w->tree, n && n->kind == POOLNODE_BIN ? item : nullptr);
}

void StopPreview(tPOOLWND* w);
std::vector<tMEDIA*> SelectedRecords(tPOOLWND* w);

// The cursor for a drop site's answer: the system's "no" cursor when refused.
void SetDropCursor(LRESULT answer)
{
    SetCursor(LoadCursorW(nullptr, answer == 32648 ? IDC_NO : IDC_ARROW));
}

bool OverTree(tPOOLWND* w, POINT screen)
{
    return w->tree && WindowFromPoint(screen) == w->tree;
}

// The media drag: over this window's tree the media join a bin; anywhere else the frame's drop site
// hands them to the tool window under the pointer (the timeline makes events of them). It runs its
// own loop until the button comes up (a drop), Esc or the other button (no drop), or the capture
// goes elsewhere.
void RunMediaDrag(tPOOLWND* w)
{
    StopPreview(w);
    tNKLIST* list = MediaPool_BuildOpenList(SelectedRecords(w));
    if (!list)
        return;
    if (!WindowHook_DropSiteDragEnter(list, static_cast<int>(kSlot))) {
        OpenList_Destroy(list);
        return;
    }
    w->dragList = list;
    const tNODE node = SelectedNode(w);
    w->mediaDrag = true;
    w->dragSourceBin = node.kind == POOLNODE_BIN ? node.binId : 0;
    SetCapture(w->parent);
    bool drop = false;
    MSG msg = {};
    while (GetCapture() == w->parent) {
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE) {
            // Where the pointer was when the message was made: the pointer has moved on by the time
            // a busy loop takes it.
            const POINT screen = msg.pt;
            if (OverTree(w, screen)) {
                POINT pt = screen;
                ScreenToClient(w->parent, &pt);
                DragOver(w, pt);
                SetDropCursor(TreeView_GetDropHilight(w->tree) ? 16 : 32648);
            } else {
                if (w->tree)
                    TreeView_SelectDropTarget(w->tree, nullptr);
                SetDropCursor(WindowHook_DropSiteDragOver(list, screen.x, screen.y));
            }
            continue;
        }
        if (msg.message == WM_LBUTTONUP) {
            drop = true;
            break;
        }
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The media go where the button came up.
    POINT screen = msg.pt;
    if (!drop)
        GetCursorPos(&screen);
    const bool onTree = OverTree(w, screen);
    EndMediaDrag(w, drop && onTree);
    if (drop && !onTree) {
        const HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        (void)WindowHook_DropSiteDrop(list, screen.x, screen.y, 0);
        SetCursor(old);
    } else {
        WindowHook_DropSiteDragLeave();
    }
    w->dragList = nullptr;
    OpenList_Destroy(list);
}

// ---- The media commands ----

tPOOLITEM* FocusedItem(tPOOLWND* w)
{
    const int i = w->list ? ListView_GetNextItem(w->list, -1, LVNI_FOCUSED) : -1;
    return i >= 0 && static_cast<size_t>(i) < w->items.size() ? w->items[static_cast<size_t>(i)].get() : nullptr;
}

std::vector<tMEDIA*> SelectedRecords(tPOOLWND* w)
{
    std::vector<tMEDIA*> media;
    for (int i = ListView_GetNextItem(w->list, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(w->list, i, LVNI_SELECTED))
        if (static_cast<size_t>(i) < w->items.size() && w->items[static_cast<size_t>(i)]->media)
            media.push_back(w->items[static_cast<size_t>(i)]->media);
    return media;
}

bool Online(const tPOOLITEM* item)
{
    return item && item->media && !(item->media->dwFlags & MEDIAF_OFFLINE);
}

bool HasVideo(const tPOOLITEM* item)
{
    return Online(item) && Media_FindStream(item->media, MEDIASTREAM_VIDEO);
}

void UpdateToolbar(tPOOLWND* w)
{
    if (!w->toolbar)
        return;
    tPOOLITEM* focused = FocusedItem(w);
    const bool selected = w->list && ListView_GetSelectedCount(w->list) > 0;
    const auto enable = [&](int command, bool on) {
        SendMessageW(w->toolbar, TB_ENABLEBUTTON, command, MAKELPARAM(on ? TRUE : FALSE, 0));
    };
    SendMessageW(w->toolbar, TB_CHANGEBITMAP, ID_POOL_TB_MEDIA_FX,
                 MAKELPARAM(HasVideo(focused) && focused->mediaFx > 0 ? 69 : 68, 0));
    enable(ID_POOL_TB_MEDIA_FX, HasVideo(focused));
    enable(ID_POOL_TB_REMOVE, selected && focused);
    enable(ID_POOL_TB_PROPERTIES, focused != nullptr);
    enable(ID_POOL_TB_START_PREVIEW, focused != nullptr);
    enable(ID_POOL_TB_STOP_PREVIEW, focused != nullptr);
    enable(ID_POOL_TB_GET_PHOTO, Twain_IsAvailable(0));
    SendMessageW(w->toolbar, TB_CHECKBUTTON, ID_POOL_TB_AUTO_PREVIEW, MAKELPARAM(w->autoPreview, 0));
}

void StopPreview(tPOOLWND* w)
{
    if (w->previewId >= 0 && Transport_IsPreviewPlaying())
        (void)Transport_EndPreview(1);
    w->previewId = -1;
}

// The focused media plays from its start when it is among the selected ones; a preview of another
// media ends first, one of this media goes on.
void StartPreview(tPOOLWND* w)
{
    if (Transport_IsPlaying())
        return;
    tPOOLITEM* focused = FocusedItem(w);
    const int row = w->list ? ListView_GetNextItem(w->list, -1, LVNI_FOCUSED) : -1;
    const bool inSelection = row >= 0 && (ListView_GetItemState(w->list, row, LVIS_SELECTED) & LVIS_SELECTED);
    if (!focused || !inSelection) {
        StopPreview(w);
        return;
    }
    if (w->previewId == focused->mediaId && Transport_IsPreviewPlaying())
        return;
    StopPreview(w);
    tMEDIASTREAM* audio = Online(focused) ? Media_FindStream(focused->media, MEDIASTREAM_AUDIO) : nullptr;
    if (!audio)
        return;   // only sound is previewed here
    w->previewTake = {};
    w->previewTake.nKind = 16;
    w->previewTake.pMedia = focused->media;
    w->previewTake.nLength = audio->tLength > 0 ? audio->tLength : 0;
    tPREVIEWREQUEST request = {};
    request.pTake = &w->previewTake;
    request.dRate = 1.0;
    if (NK_SUCCEEDED(Transport_StartPreview(&request)))
        w->previewId = focused->mediaId;
}

void OpenMediaFx(tPOOLWND* w, bool forceChooser)
{
    tPOOLITEM* focused = FocusedItem(w);
    if (!HasVideo(focused))
        return;
    RECT from = {};
    SendMessageW(w->toolbar, TB_GETRECT, ID_POOL_TB_MEDIA_FX, reinterpret_cast<LPARAM>(&from));
    MapWindowPoints(w->toolbar, nullptr, reinterpret_cast<POINT*>(&from), 2);
    SendMessageW(w->toolbar, TB_PRESSBUTTON, ID_POOL_TB_MEDIA_FX, MAKELPARAM(TRUE, 0));
    tKEYFRAMESOURCE src = {};
    src.kind = KFSOURCE_MEDIA;
    src.owner = focused->media;
    src.index = focused->media->nMediaFxIndex;
    VideoFxWnd_OpenSource(&src, forceChooser ? 1 : 0, &from);
    SendMessageW(w->toolbar, TB_PRESSBUTTON, ID_POOL_TB_MEDIA_FX, MAKELPARAM(FALSE, 0));
    focused->media->dwFlags |= MEDIAF_CHANGED;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    UpdateToolbar(w);
}

void ShowProperties(tPOOLWND* w)
{
    if (tPOOLITEM* focused = FocusedItem(w))
        (void)MediaProperties_Show(w->parent, focused->media, 1);
}

void ReportRemoveError(tPOOLWND* w, NKRESULT hr)
{
    if (NK_SUCCEEDED(hr))
        return;
    const std::wstring text = Str(hr == NK_E_OUTOFMEMORY ? IDS_POOL_OUTOFMEMORY : IDS_POOL_REMOVEERROR);
    WindowHook_MsgBox(w->parent, MB_ICONSTOP | MB_OK, text.c_str());
}

void RemoveSelected(tPOOLWND* w, bool deleteFiles)
{
    StopPreview(w);
    const NKRESULT hr = MediaPool_RemoveMediaFromProject(Project(), SelectedRecords(w), deleteFiles, w->parent);
    ReportRemoveError(w, hr);
    RefreshItems(w);
}

void RemoveFromBin(tPOOLWND* w)
{
    const tNODE node = SelectedNode(w);
    if (node.kind != POOLNODE_BIN)
        return;
    const NKRESULT hr = MediaPoolWnd_RemoveMediaFromBin(SelectedMedia(w), node.binId);
    if (NK_FAILED(hr))
        ReportBinError(w->parent, hr);
}

// The toolbar's Remove and the Delete key: from the project under "All Media", else from the bin.
void RemoveByTree(tPOOLWND* w)
{
    if (SelectedNode(w).kind == POOLNODE_ALLMEDIA)
        RemoveSelected(w, false);
    else
        RemoveFromBin(w);
}

// Double-click and Enter: the selected media into the Trimmer (its preference) or onto the timeline.
void OpenSelected(tPOOLWND* w, bool trimmer)
{
    tNKLIST* list = MediaPool_BuildOpenList(SelectedRecords(w));
    if (!list)
        return;
    if (trimmer) {
        (void)Trimmer_OpenMediaList(list, 1);
    } else {
        for (int32_t i = 0; i < OpenList_GetCount(list); ++i)
            (void)TrackView_AddMediaEntry(OpenList_GetEntry(list, i));
    }
    OpenList_Destroy(list);
}

void AddAsCdTracks(tPOOLWND* w)
{
    tNKLIST* list = MediaPool_BuildOpenList(SelectedRecords(w));
    if (!list)
        return;
    const NKRESULT hr = CdLayout_AddFilesAsTracks(list);
    OpenList_Destroy(list);
    if (NK_FAILED(hr))
        WindowHook_ErrorBox(w->parent, MB_ICONEXCLAMATION, kErrorContext, hr, nullptr);
}

void ViewsMenu(tPOOLWND* w)
{
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_POOL_VIEWS));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (popup) {
        static constexpr UINT kCommand[3] = {ID_POOL_VIEW_THUMBNAILS, ID_POOL_VIEW_LIST, ID_POOL_VIEW_DETAILS};
        CheckMenuRadioItem(popup, ID_POOL_VIEW_THUMBNAILS, ID_POOL_VIEW_DETAILS, kCommand[w->view], MF_BYCOMMAND);
        RECT r = {};
        SendMessageW(w->toolbar, TB_GETRECT, ID_POOL_TB_VIEWS, reinterpret_cast<LPARAM>(&r));
        MapWindowPoints(w->toolbar, nullptr, reinterpret_cast<POINT*>(&r), 2);
        TPMPARAMS tpm = {sizeof tpm, r};
        TrackPopupMenuEx(popup, TPM_VERTICAL | TPM_RIGHTBUTTON | TPM_LEFTALIGN, r.left, r.bottom, w->parent, &tpm);
    }
    if (menu)
        DestroyMenu(menu);
}

// The View submenu's command of each column.
constexpr UINT kColumnCommand[POOLCOL_COUNT] = {
    32750, 32751, 32752, 32753, 32754, 32755, 32756, 32757, 32122, 32119, 32120, 32772, 32123, 32762, 32763,
    32764, 32124, 32125, 32765, 32766, 32767, 32769, 32770, 32771, 32126, 32127, 32759, 32760, 32761,
};

int32_t ColumnOfCommand(UINT command)
{
    for (int32_t id = 0; id < POOLCOL_COUNT; ++id)
        if (kColumnCommand[id] == command)
            return id;
    return -1;
}

int CharWidth(HWND list)
{
    HDC dc = GetDC(list);
    const HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    SIZE digit = {};
    GetTextExtentPoint32W(dc, L"0", 1, &digit);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return std::max<int>(1, digit.cx);
}

void InsertColumn(HWND list, int32_t id, int at)
{
    const tPOOLCOLUMNDEF* def = PoolColumn_Get(id);
    const std::wstring header = Str(def->header);
    LVCOLUMNW c = {};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    c.fmt = LVCFMT_LEFT;
    c.cx = std::max<int>(24, def->width * CharWidth(list) / 8);
    c.pszText = const_cast<wchar_t*>(header.c_str());
    c.iSubItem = id;
    ListView_InsertColumn(list, at, &c);
}

// A visible column goes (never the last one with a width), a hidden one comes back at the end.
// Without its sorted column the list sorts by the first one left.
bool ToggleColumn(tPOOLWND* w, int32_t id)
{
    HWND header = w->list ? ListView_GetHeader(w->list) : nullptr;
    if (!header || id < 0 || id >= POOLCOL_COUNT)
        return false;
    const int index = IndexOfColumn(w->list, id);
    const int count = Header_GetItemCount(header);
    if (index < 0) {
        InsertColumn(w->list, id, count);
        InvalidateRect(w->list, nullptr, TRUE);
        return true;
    }
    int wide = 0;
    for (int i = 0; i < count; ++i)
        wide += ListView_GetColumnWidth(w->list, i) > 0 ? 1 : 0;
    if (wide < 2)
        return false;
    // The first remaining column in display order.
    std::vector<int> order(static_cast<size_t>(count));
    ListView_GetColumnOrderArray(w->list, count, order.data());
    ListView_DeleteColumn(w->list, index);
    if (w->sort.primary == id) {
        int32_t first = -1;
        for (int i : order)
            if (i != index && first < 0)
                first = ColumnOfIndex(w->list, i > index ? i - 1 : i);
        PoolSort_SetColumn(&w->sort, first >= 0 ? first : POOLCOL_NAME, true);
        Resort(w);
    }
    ShowSortMark(w);
    InvalidateRect(w->list, nullptr, TRUE);
    return true;
}

// Every visible column as wide as its header or its widest text, at most the list's width.
void AutoSizeColumns(tPOOLWND* w)
{
    HWND header = w->list ? ListView_GetHeader(w->list) : nullptr;
    RECT client = {};
    GetClientRect(w->list, &client);
    const int room = client.right > 4 ? client.right - 2 : client.right;
    for (int i = 0; header && i < Header_GetItemCount(header); ++i) {
        ListView_SetColumnWidth(w->list, i, LVSCW_AUTOSIZE_USEHEADER);
        if (ListView_GetColumnWidth(w->list, i) > room)
            ListView_SetColumnWidth(w->list, i, room);
    }
}

void ToggleGrid(tPOOLWND* w)
{
    const DWORD ex = ListView_GetExtendedListViewStyle(w->list);
    ListView_SetExtendedListViewStyle(w->list, ex ^ LVS_EX_GRIDLINES);
    InvalidateRect(w->list, nullptr, TRUE);
}

void AppendToItemText(HMENU menu, UINT command, const wchar_t* suffix)
{
    wchar_t text[128] = L"";
    if (GetMenuStringW(menu, command, text, 100, MF_BYCOMMAND) > 0) {
        wcscat(text, suffix);
        ModifyMenuW(menu, command, MF_BYCOMMAND | MF_STRING, command, text);
    }
}

// The item menu at a screen point: the command chosen, 0 for none.
UINT RunItemMenu(tPOOLWND* w, POINT screen)
{
    const bool details = w->view == POOLVIEW_DETAILS;
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(details ? IDM_POOL_ITEMS_DETAILS : IDM_POOL_ITEMS));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup) {
        if (menu)
            DestroyMenu(menu);
        return 0;
    }
    const auto grey = [popup](UINT command) { EnableMenuItem(popup, command, MF_BYCOMMAND | MF_GRAYED); };
    tPOOLITEM* focused = FocusedItem(w);
    const std::vector<tMEDIA*> selected = SelectedRecords(w);
    if (!focused) {
        for (UINT c : {ID_POOL_PROPERTIES, ID_POOL_FILE_FORMAT_PROPERTIES, ID_POOL_EXPLORE_FOLDER, ID_POOL_REPLACE, ID_POOL_RENAME})
            grey(c);
    } else {
        wchar_t path[MAX_PATH] = L"";
        if (NK_FAILED(Media_GetName(focused->media, path, MAX_PATH, 1)) || !path[0])
            grey(ID_POOL_EXPLORE_FOLDER);
        if (!Online(focused)) {
            for (UINT c : {ID_POOL_PROPERTIES, ID_POOL_MEDIA_FX, ID_POOL_OPEN_IN_TRIMMER, ID_POOL_FILE_FORMAT_PROPERTIES,
                           ID_POOL_ADD_AS_CD_TRACK})
                grey(c);
            if (focused->media->dwFlags & MEDIAF_RECORDING)
                for (UINT c : {ID_POOL_REMOVE_FROM_BIN, ID_POOL_REMOVE_FROM_PROJECT, ID_POOL_REMOVE_AND_DELETE, ID_POOL_REPLACE,
                               ID_POOL_RENAME})
                    grey(c);
        } else {
            if (!HasVideo(focused))
                grey(ID_POOL_MEDIA_FX);
            if (!Media_FindStream(focused->media, MEDIASTREAM_AUDIO))
                grey(ID_POOL_ADD_AS_CD_TRACK);
        }
    }
    bool formatProps = false;
    if (focused && Online(focused))
        (void)MediaPool_FileFormatProperties(w->parent, selected, true, &formatProps);
    if (!formatProps)
        grey(ID_POOL_FILE_FORMAT_PROPERTIES);
    // Recapture needs the companion capture program and a tape to capture from.
    if (g_Prefs.captureAppKind != PREFS_APP_COMPANION ||
        std::none_of(selected.begin(), selected.end(), [](const tMEDIA* m) {
            const wchar_t* dot = wcsrchr(m->szPath, L'.');
            return dot && _wcsicmp(dot, L".avi") == 0 && m->pszTapeName && m->pszTapeName[0];
        }))
        grey(ID_POOL_RECAPTURE);
    if (focused && (focused->media->dwFlags & (MEDIAF_GENERATED | MEDIAF_SUBCLIP)))
        grey(ID_POOL_REPLACE);
    if (details) {
        for (int32_t id = 0; id < POOLCOL_COUNT; ++id)
            if (IndexOfColumn(w->list, id) >= 0)
                CheckMenuItem(popup, kColumnCommand[id], MF_BYCOMMAND | MF_CHECKED);
        if (ListView_GetExtendedListViewStyle(w->list) & LVS_EX_GRIDLINES)
            CheckMenuItem(popup, ID_POOL_GRID, MF_BYCOMMAND | MF_CHECKED);
    }
    if (!selected.empty() && std::all_of(selected.begin(), selected.end(),
                                         [](const tMEDIA* m) { return (m->dwFlags & MEDIAF_GENERATED) != 0; }))
        grey(ID_POOL_REMOVE_AND_DELETE);
    const tNODE node = SelectedNode(w);
    if (node.kind == POOLNODE_BIN || node.kind == POOLNODE_BINROOT) {
        AppendToItemText(popup, ID_POOL_REMOVE_FROM_BIN, L"\tDelete");
    } else {
        AppendToItemText(popup, ID_POOL_REMOVE_FROM_PROJECT, L"\tDelete");
        grey(ID_POOL_REMOVE_FROM_BIN);
    }
    if (selected.empty())
        for (UINT c : {ID_POOL_ADD_AS_CD_TRACK, ID_POOL_REMOVE_FROM_PROJECT, ID_POOL_OPEN_IN_TRIMMER})
            grey(c);
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, w->parent, nullptr));
    DestroyMenu(menu);
    return command;
}

void SendToFrame(UINT command);

// Replace...: another file the user chooses takes the media's place in every take, one undo step
// (the shell shows what went wrong).
void ReplaceMediaFile(tPOOLWND*, tMEDIA* media)
{
    tPROJECT* project = Project();
    if (!project || !media)
        return;
    int32_t id = -1;
    if (WindowHook_ReplaceOrRenameMedia(media, &id, nullptr, 1) == NK_S_OK) {
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
        Project_SetExtraDirtyFlag(project, 1);
    }
}

void ItemCommand(tPOOLWND* w, UINT command)
{
    switch (command) {
    case ID_POOL_EXPLORE_FOLDER:
        if (tPOOLITEM* focused = FocusedItem(w))
            MediaPool_ExploreFolder(focused->media, w->parent);
        break;
    case ID_POOL_OPEN_IN_TRIMMER:
        OpenSelected(w, true);
        break;
    case ID_POOL_REMOVE_FROM_PROJECT:
    case ID_POOL_REMOVE_AND_DELETE:
        RemoveSelected(w, command == ID_POOL_REMOVE_AND_DELETE);
        break;
    case ID_POOL_PROPERTIES:
        ShowProperties(w);
        break;
    case ID_POOL_MEDIA_FX:
        OpenMediaFx(w, false);
        break;
    case ID_POOL_REMOVE_FROM_BIN:
        RemoveFromBin(w);
        break;
    case ID_POOL_FILE_FORMAT_PROPERTIES:
        StopPreview(w);
        (void)MediaPool_FileFormatProperties(w->parent, SelectedRecords(w), false, nullptr);
        break;
    case ID_POOL_RENAME: {
        const int row = ListView_GetNextItem(w->list, -1, LVNI_FOCUSED);
        if (row >= 0)
            ListView_EditLabel(w->list, row);
        break;
    }
    case ID_POOL_REPLACE:
        StopPreview(w);
        if (tPOOLITEM* focused = FocusedItem(w))
            ReplaceMediaFile(w, focused->media);
        break;
    case ID_POOL_RECAPTURE:
    case ID_POOL_RECAPTURE_OFFLINE:
        StopPreview(w);
        SendToFrame(command);
        break;
    case ID_POOL_SELECT_TIMELINE_EVENTS:
        MediaPool_SelectTimelineEvents(SelectedRecords(w),
                                       (GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000));
        break;
    case ID_POOL_ADD_AS_CD_TRACK:
        AddAsCdTracks(w);
        break;
    case ID_POOL_GRID:
        ToggleGrid(w);
        break;
    case ID_POOL_SEARCH_BINS:
        SearchCommand(w);
        break;
    case ID_POOL_AUTOSIZE_COLUMNS:
        AutoSizeColumns(w);
        break;
    default:
        if (ColumnOfCommand(command) < 0)
            return;
        ToggleColumn(w, ColumnOfCommand(command));
        break;
    }
    if (w->status)
        InvalidateRect(w->status, nullptr, TRUE);
}

void SendToFrame(UINT command)
{
    if (HWND frame = WindowHook_FrameWindow())
        SendMessageW(frame, WM_COMMAND, command, 0);
}

// The toolbar's commands; false for another id.
bool ToolbarCommand(tPOOLWND* w, UINT id)
{
    switch (id) {
    case ID_POOL_TB_VIEWS: SetView(w, 0, true); break;
    case ID_POOL_TB_REMOVE: RemoveByTree(w); break;
    case ID_POOL_TB_REMOVE_UNUSED: SendToFrame(ID_TOOLS_CLEAN_MEDIA_POOL); break;
    case ID_POOL_TB_MEDIA_FX: OpenMediaFx(w, false); break;
    case ID_POOL_TB_START_PREVIEW: StartPreview(w); break;
    case ID_POOL_TB_STOP_PREVIEW: StopPreview(w); break;
    case ID_POOL_TB_IMPORT: SendToFrame(ID_FILE_IMPORT_MEDIA); break;
    case ID_POOL_TB_PROPERTIES: ShowProperties(w); break;
    case ID_POOL_TB_CAPTURE: SendToFrame(ID_FILE_CAPTURE_VIDEO); break;
    case ID_POOL_TB_GET_PHOTO: SendToFrame(ID_FILE_GET_PHOTO); break;
    case ID_POOL_TB_EXTRACT_CD: SendToFrame(ID_FILE_EXTRACT_AUDIO_FROM_CD); break;
    case ID_POOL_TB_WEB: SendToFrame(ID_FILE_GET_MEDIA_FROM_WEB); break;
    case ID_POOL_TB_SEARCH: SearchCommand(w); break;
    case ID_POOL_TB_AUTO_PREVIEW:
        w->autoPreview = !w->autoPreview;
        if (w->autoPreview)
            StartPreview(w);
        else
            StopPreview(w);
        UpdateToolbar(w);
        break;
    default:
        return false;
    }
    return true;
}

void ItemMenuAt(tPOOLWND* w, POINT screen)
{
    if (w->previewId >= 0)
        StopPreview(w);
    ItemCommand(w, RunItemMenu(w, screen));
}

// A comment or tape name set from its cell: one undo step that names the media.
bool SetMediaText(tPROJECT* project, tMEDIA* media, int32_t column, const wchar_t* text)
{
    const int32_t kind = column == POOLCOL_COMMENT ? EDITKIND_MEDIACOMMENT : EDITKIND_MEDIATAPENAME;
    if (NK_FAILED(EditTx_Begin(project, kind, media->szPath)))
        return false;
    bool set = false;
    if (NK_SUCCEEDED(EditTx_SaveMedia(project, UNDOSAVE_MEDIA, media))) {
        CProjectLock hold(project, 1);
        set = NK_SUCCEEDED(column == POOLCOL_COMMENT ? Media_SetComment(media, text) : Media_SetTapeName(media, text));
    }
    if (set)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    if (set)
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return set;
}

void EditCell(tPOOLWND* w, int row, int32_t column)
{
    tPROJECT* project = Project();
    const int index = IndexOfColumn(w->list, column);
    if (!project || index < 0 || row < 0 || static_cast<size_t>(row) >= w->items.size())
        return;
    tMEDIA* media = w->items[static_cast<size_t>(row)]->media;
    const wchar_t* now = column == POOLCOL_COMMENT ? media->pszComment : media->pszTapeName;
    ListView_EnsureVisible(w->list, row, FALSE);
    RECT r = {};
    if (!ListView_GetSubItemRect(w->list, row, index, LVIR_LABEL, &r))
        return;
    // The longest texts the cells take: 255 for a comment, 1,024 for a tape name.
    const int capacity = column == POOLCOL_COMMENT ? 256 : 1025;
    std::vector<wchar_t> text(static_cast<size_t>(capacity), 0);
    wcsncpy(text.data(), now ? now : L"", static_cast<size_t>(capacity) - 1);
    const std::wstring before = text.data();
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(w->list, WM_GETFONT, 0, 0));
    if (!InPlaceEdit_Run(w->list, r, font, text.data(), capacity) || before == text.data())
        return;
    (void)SetMediaText(project, media, column, text.data());
}

// The column beside the current one in display order (step -1 left, +1 right); the same at an end.
int32_t NeighbourColumn(tPOOLWND* w, int step)
{
    HWND header = ListView_GetHeader(w->list);
    const int count = header ? Header_GetItemCount(header) : 0;
    if (count <= 0)
        return w->currentColumn;
    std::vector<int> order(static_cast<size_t>(count));
    ListView_GetColumnOrderArray(w->list, count, order.data());
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (ColumnOfIndex(w->list, order[static_cast<size_t>(i)]) == w->currentColumn)
            at = i;
    // A current column that went away restarts at the first one.
    const int next = at < 0 ? 0 : std::clamp(at + step, 0, count - 1);
    const int32_t id = ColumnOfIndex(w->list, order[static_cast<size_t>(next)]);
    return id >= 0 ? id : w->currentColumn;
}

void InvalidateFocusedRow(tPOOLWND* w)
{
    const int row = ListView_GetNextItem(w->list, -1, LVNI_FOCUSED);
    RECT r = {};
    if (row >= 0 && ListView_GetItemRect(w->list, row, &r, LVIR_BOUNDS))
        InvalidateRect(w->list, &r, FALSE);
}

void SetCurrentColumn(tPOOLWND* w, int32_t column)
{
    if (column == w->currentColumn)
        return;
    InvalidateFocusedRow(w);
    w->currentColumn = column;
    const int index = IndexOfColumn(w->list, column);
    const int row = std::max(0, ListView_GetNextItem(w->list, -1, LVNI_FOCUSED));
    RECT cell = {}, client = {};
    GetClientRect(w->list, &client);
    if (index > 0 && ListView_GetSubItemRect(w->list, row, index, LVIR_BOUNDS, &cell)) {
        // Scrolled so the cell shows whole (its left edge when wider than the list).
        if (cell.right > client.right)
            ListView_Scroll(w->list, std::min(cell.right - client.right, cell.left), 0);
        else if (cell.left < 0)
            ListView_Scroll(w->list, cell.left, 0);
    } else if (index == 0) {
        ListView_Scroll(w->list, -0x7FFF, 0);
    }
    InvalidateFocusedRow(w);
}

// Left and Right move the details view's current cell instead of scrolling the list.
LRESULT CALLBACK PoolListKeysProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* w = reinterpret_cast<tPOOLWND*>(data);
    if (msg == WM_KEYDOWN && (wParam == VK_LEFT || wParam == VK_RIGHT) && w->view == POOLVIEW_DETAILS &&
        !(GetKeyState(VK_CONTROL) & 0x8000)) {
        SetCurrentColumn(w, NeighbourColumn(w, wParam == VK_LEFT ? -1 : 1));
        return 0;
    }
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, PoolListKeysProc, 1);
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT OnListNotify(tPOOLWND* w, NMHDR* hdr)
{
    switch (hdr->code) {
    case LVN_GETDISPINFOW:
        OnGetDispInfo(w, reinterpret_cast<NMLVDISPINFOW*>(hdr));
        return 0;
    case NM_CUSTOMDRAW:
        return OnListCustomDraw(w, reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
    case LVN_COLUMNCLICK: {
        const int32_t column = ColumnOfIndex(w->list, reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
        if (column >= 0) {
            PoolSort_OnHeaderClick(&w->sort, column);
            Resort(w);
        }
        return 0;
    }
    case LVN_ITEMCHANGED:
        if (w->status)
            InvalidateRect(w->status, nullptr, TRUE);
        if (!w->rebuilding) {
            if (w->autoPreview)
                StartPreview(w);
            UpdateToolbar(w);
        }
        return 0;
    case NM_KILLFOCUS:
        StopPreview(w);
        return 0;
    case NM_CLICK:
        if (w->view == POOLVIEW_DETAILS) {
            LVHITTESTINFO info = {};
            info.pt = reinterpret_cast<NMITEMACTIVATE*>(hdr)->ptAction;
            if (ListView_SubItemHitTest(w->list, &info) >= 0 && info.iItem >= 0) {
                const int32_t column = ColumnOfIndex(w->list, info.iSubItem);
                if (column >= 0)
                    SetCurrentColumn(w, column);
            }
        }
        if (w->status)
            InvalidateRect(w->status, nullptr, TRUE);
        return 0;
    case NM_RCLICK: {
        POINT screen = {};
        GetCursorPos(&screen);
        ItemMenuAt(w, screen);
        return 1;
    }
    case NM_DBLCLK: {
        const auto* hit = reinterpret_cast<NMITEMACTIVATE*>(hdr);
        if (hit->iItem < 0)
            return 0;
        // In the details view a double-click on a comment or tape name edits it.
        if (w->view == POOLVIEW_DETAILS) {
            LVHITTESTINFO info = {};
            info.pt = hit->ptAction;
            if (ListView_SubItemHitTest(w->list, &info) >= 0 && info.iItem >= 0) {
                const int32_t column = ColumnOfIndex(w->list, info.iSubItem);
                if (column == POOLCOL_COMMENT || column == POOLCOL_TAPENAME) {
                    EditCell(w, info.iItem, column);
                    return 0;
                }
            }
        }
        OpenSelected(w, g_Prefs.trimmerOnDoubleClick != 0);
        return 0;
    }
    case LVN_KEYDOWN: {
        const WORD key = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
        const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0, shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        const int focused = ListView_GetNextItem(w->list, -1, LVNI_FOCUSED);
        if (key == VK_RETURN && w->view == POOLVIEW_DETAILS && focused >= 0 &&
            (w->currentColumn == POOLCOL_COMMENT || w->currentColumn == POOLCOL_TAPENAME) &&
            IndexOfColumn(w->list, w->currentColumn) >= 0)
            EditCell(w, focused, w->currentColumn);
        else if (key == VK_RETURN)
            OpenSelected(w, g_Prefs.trimmerOnDoubleClick != 0);
        else if (key == VK_DELETE)
            RemoveByTree(w);
        else if (ctrl && key == 'A') {
            ListView_SetItemState(w->list, -1, LVIS_SELECTED, LVIS_SELECTED);
        } else if (ctrl && key == 'Z')
            SendToFrame(shift ? ID_EDIT_REDO : ID_EDIT_UNDO);
        if (w->status)
            InvalidateRect(w->status, nullptr, TRUE);
        return 0;
    }
    case LVN_BEGINLABELEDITW: {
        const int row = reinterpret_cast<NMLVDISPINFOW*>(hdr)->item.iItem;
        return row >= 0 && static_cast<size_t>(row) < w->items.size() && w->items[static_cast<size_t>(row)]->media ? FALSE : TRUE;
    }
    case LVN_ENDLABELEDITW: {
        const auto* info = reinterpret_cast<NMLVDISPINFOW*>(hdr);
        const int row = info->item.iItem;
        if (!info->item.pszText || row < 0 || static_cast<size_t>(row) >= w->items.size())
            return FALSE;
        return MediaPoolWnd_RenameMedia(w->items[static_cast<size_t>(row)]->mediaId, info->item.pszText) == NK_S_OK ? TRUE : FALSE;
    }
    case LVN_BEGINDRAG:
        RunMediaDrag(w);
        return 0;
    default:
        return 0;
    }
}

// Every column stands at its id as a sub-item, shown in the default order, or the stored columns
// in their stored order and widths.
void CreateColumns(tPOOLWND* w)
{
    HWND list = w->list;
    if (!w->columns.empty()) {
        for (size_t i = 0; i < w->columns.size(); ++i) {
            InsertColumn(list, w->columns[i].id, static_cast<int>(i));
            if (w->columns[i].widthPixels > 0)
                ListView_SetColumnWidth(list, static_cast<int>(i), w->columns[i].widthPixels);
        }
        return;
    }
    int order[POOLCOL_COUNT] = {};
    for (int32_t id = 0; id < POOLCOL_COUNT; ++id) {
        InsertColumn(list, id, id);
        order[PoolColumn_Get(id)->position] = id;
    }
    ListView_SetColumnOrderArray(list, POOLCOL_COUNT, order);
}

// ---- Windows ----

struct tTOOLDEF {
    int command;
    int image;
    BYTE style;
    UINT tip;
};

constexpr tTOOLDEF kTools[] = {
    {ID_POOL_TB_REMOVE_UNUSED, 102, BTNS_BUTTON, IDS_POOL_TIP_REMOVEUNUSED},
    {ID_POOL_TB_IMPORT, 117, BTNS_BUTTON, IDS_POOL_TIP_IMPORT},
    {ID_POOL_TB_CAPTURE, 26, BTNS_BUTTON, IDS_POOL_TIP_CAPTURE},
    {ID_POOL_TB_GET_PHOTO, 118, BTNS_BUTTON, IDS_POOL_TIP_GETPHOTO},
    {ID_POOL_TB_EXTRACT_CD, 119, BTNS_BUTTON, IDS_POOL_TIP_EXTRACTCD},
    {ID_POOL_TB_WEB, 56, BTNS_BUTTON, IDS_POOL_TIP_WEB},
    {0, 0, BTNS_SEP, 0},
    {ID_POOL_TB_REMOVE, 17, BTNS_BUTTON, IDS_POOL_TIP_REMOVE},
    {ID_POOL_TB_PROPERTIES, 7, BTNS_BUTTON, IDS_POOL_TIP_PROPERTIES},
    {ID_POOL_TB_MEDIA_FX, 68, BTNS_BUTTON, IDS_POOL_TIP_MEDIAFX},
    {0, 0, BTNS_SEP, 0},
    {ID_POOL_TB_START_PREVIEW, 109, BTNS_BUTTON, IDS_POOL_TIP_STARTPREVIEW},
    {ID_POOL_TB_STOP_PREVIEW, 110, BTNS_BUTTON, IDS_POOL_TIP_STOPPREVIEW},
    {ID_POOL_TB_AUTO_PREVIEW, 111, BTNS_CHECK, IDS_POOL_TIP_AUTOPREVIEW},
    {0, 0, BTNS_SEP, 0},
    {ID_POOL_TB_VIEWS, 101, BTNS_DROPDOWN, IDS_POOL_TIP_VIEWS},
    {0, 0, BTNS_SEP, 0},
    {ID_POOL_TB_SEARCH, 104, BTNS_BUTTON, IDS_POOL_TIP_SEARCH},
};

void CreateToolbar(tPOOLWND* w)
{
    w->toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                 WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE |
                                     CCS_NOPARENTALIGN,
                                 0, 0, 0, 0, w->parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(POOLID_TOOLBAR)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!w->toolbar)
        return;
    SendMessageW(w->toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(w->toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    CommandIcons_ApplyToToolbar(w->toolbar);
    TBBUTTON b[std::size(kTools)] = {};
    for (size_t i = 0; i < std::size(kTools); ++i) {
        b[i].iBitmap = kTools[i].style == BTNS_SEP ? 6 : kTools[i].image;
        b[i].idCommand = kTools[i].command;
        b[i].fsState = TBSTATE_ENABLED;
        b[i].fsStyle = kTools[i].style;
    }
    SendMessageW(w->toolbar, TB_ADDBUTTONSW, std::size(kTools), reinterpret_cast<LPARAM>(b));
    SendMessageW(w->toolbar, TB_AUTOSIZE, 0, 0);
}

LRESULT OnCreateParent(tPOOLWND* w, HWND hwnd)
{
    w->parent = hwnd;
    DragAcceptFiles(hwnd, TRUE);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    CreateToolbar(w);
    w->tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, nullptr,
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | TVS_HASBUTTONS | TVS_HASLINES |
                                  TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
                              0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(POOLID_TREE)), instance,
                              nullptr);
    if (w->tree) {
        SendMessageW(w->tree, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(100)), 0);
        (void)BinTree_InitImages(w->tree);
        (void)BinDrag_Register(w->tree, {w, BinDropHitTest, BinDrop, BinDropLeave});
    }
    w->list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_ICON | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS |
                                  LVS_AUTOARRANGE | LVS_OWNERDATA | LVS_EDITLABELS,
                              0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(POOLID_LIST)), instance,
                              nullptr);
    if (w->list) {
        ListView_SetExtendedListViewStyle(w->list, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
        SendMessageW(w->list, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(100)), 0);
        SHFILEINFOW sfi = {};
        w->smallIcons = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(
            L"x.wav", FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi, SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
        w->largeIcons = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(
            L"x.wav", FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi, SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_LARGEICON));
        if (w->smallIcons)
            ListView_SetImageList(w->list, w->smallIcons, LVSIL_SMALL);
        if (w->largeIcons)
            ListView_SetImageList(w->list, w->largeIcons, LVSIL_NORMAL);
        w->thumbBox = ImageList_Create(kThumbBox, kThumbBox, ILC_COLOR32, 1, 0);
        if (w->thumbBox) {
            // One blank image: the picture is drawn over it after the item paints.
            HDC screen = GetDC(nullptr);
            HBITMAP blank = CreateCompatibleBitmap(screen, kThumbBox, kThumbBox);
            HDC mem = CreateCompatibleDC(screen);
            const HGDIOBJ old = SelectObject(mem, blank);
            const RECT all = {0, 0, kThumbBox, kThumbBox};
            FillRect(mem, &all, GetSysColorBrush(COLOR_WINDOW));
            SelectObject(mem, old);
            DeleteDC(mem);
            ReleaseDC(nullptr, screen);
            ImageList_Add(w->thumbBox, blank, nullptr);
            DeleteObject(blank);
        }
        CreateColumns(w);
        SetWindowSubclass(w->list, PoolListKeysProc, 1, reinterpret_cast<DWORD_PTR>(w));
        if (w->grid)
            ListView_SetExtendedListViewStyle(w->list, ListView_GetExtendedListViewStyle(w->list) | LVS_EX_GRIDLINES);
    }
    w->status = CreateWindowExW(0, kStatusClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(POOLID_STATUS)), instance, nullptr);
    RebuildTree(w, true);
    SetView(w, w->view, false);
    ShowSortMark(w);
    UpdateToolbar(w);
    Layout(w);
    return 0;
}

// The visible columns in display order with their widths, to be stored when the window goes.
void CaptureColumns(tPOOLWND* w)
{
    HWND header = w->list ? ListView_GetHeader(w->list) : nullptr;
    if (!header)
        return;
    const int count = Header_GetItemCount(header);
    std::vector<int> order(static_cast<size_t>(std::max(count, 1)));
    ListView_GetColumnOrderArray(w->list, count, order.data());
    const int digit = CharWidth(w->list);
    w->columns.clear();
    for (int i = 0; i < count; ++i) {
        const int32_t id = ColumnOfIndex(w->list, order[static_cast<size_t>(i)]);
        if (id < 0)
            continue;
        tSTOREDCOLUMN c = {};
        c.id = static_cast<uint16_t>(id);
        c.widthPixels = static_cast<uint16_t>(std::max(0, ListView_GetColumnWidth(w->list, order[static_cast<size_t>(i)])));
        c.widthEighths = static_cast<uint16_t>(c.widthPixels * 8 / digit);
        w->columns.push_back(c);
    }
    w->grid = (ListView_GetExtendedListViewStyle(w->list) & LVS_EX_GRIDLINES) != 0;
}

// Files dropped from the shell go where the frame's drop site sends them at the drop point: onto
// the list they join the project and the bin shown.
void OnShellDrop(tPOOLWND* w, HDROP drop)
{
    const HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    tNKLIST* list = nullptr;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        wchar_t path[MAX_PATH] = L"";
        if (!DragQueryFileW(drop, i, path, MAX_PATH) ||
            NK_FAILED(OpenList_AddEntry(&list, path, 0, 0, -1, 0, OPENLIST_NODATA, 0, 0)))
            break;
    }
    POINT at = {};
    DragQueryPoint(drop, &at);
    DragFinish(drop);
    if (OpenList_GetCount(list) > 0) {
        ClientToScreen(w->parent, &at);
        if (!WindowHook_DropSiteDragEnter(list, -1)) {
            std::wstring text = Str(IDS_DROP_NONE);
            const size_t name = text.find(L"$(AppName)");
            if (name != std::wstring::npos)
                text.replace(name, 10, L"Tovin");
            WindowHook_MsgBox(WindowHook_FrameWindow(), MB_ICONEXCLAMATION | MB_OK, text.c_str());
        }
        (void)WindowHook_DropSiteDrop(list, at.x, at.y, 0);
    }
    OpenList_Destroy(list);
    SetCursor(old);
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPOOLWND* w = g_Pool && (g_Pool->parent == hwnd || msg == WM_CREATE) ? g_Pool : nullptr;
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        return OnCreateParent(w, hwnd);
    case WM_DESTROY:
        StopPreview(w);
        CaptureColumns(w);
        w->items.clear();
        PoolThumbCache_Destroy(&w->thumbs);
        if (w->thumbBox)
            ImageList_Destroy(w->thumbBox);
        w->thumbBox = nullptr;
        if (w->tree) {
            BinDrag_Revoke(w->tree);
            BinTree_FreeImages(w->tree);
        }
        w->parent = w->toolbar = w->tree = w->list = w->status = nullptr;
        return 0;
    case WM_SIZE:
        Layout(w);
        return 0;
    case WM_SETCURSOR: {
        POINT pt = {};
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        RECT rc = {};
        GetClientRect(hwnd, &rc);
        const int x = SplitterX(w, rc.right);
        if (reinterpret_cast<HWND>(wParam) == hwnd && pt.x >= x && pt.x < x + kSplitter) {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        RECT rc = {};
        GetClientRect(hwnd, &rc);
        const int x = SplitterX(w, rc.right), px = GET_X_LPARAM(lParam);
        if (px >= x && px < x + kSplitter) {
            w->splitterDrag = true;
            w->dragPressX = px;
            w->dragTreeWidth = x;
            SetCapture(hwnd);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (w->splitterDrag) {
            RECT rc = {};
            GetClientRect(hwnd, &rc);
            w->treeWidth = std::max(kMinPane, std::min<int>(pt.x + (w->dragTreeWidth - w->dragPressX), rc.right - kMinPane));
            Layout(w);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        if (w->splitterDrag) {
            w->splitterDrag = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        w->splitterDrag = false;
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->hwndFrom == w->tree)
            return OnTreeNotify(w, hdr);
        if (hdr->hwndFrom == w->list)
            return OnListNotify(w, hdr);
        if (hdr->code == TTN_GETDISPINFOW) {
            auto* tip = reinterpret_cast<NMTTDISPINFOW*>(hdr);
            for (const tTOOLDEF& t : kTools)
                if (t.tip && static_cast<UINT_PTR>(t.command) == hdr->idFrom) {
                    WindowHook_LoadString(t.tip, tip->szText, 80);
                    tip->lpszText = tip->szText;
                }
            return 0;
        }
        if (hdr->hwndFrom == w->toolbar && hdr->code == TBN_DROPDOWN) {
            ViewsMenu(w);
            return TBDDRET_DEFAULT;
        }
        break;
    }
    case WM_CONTEXTMENU: {
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (reinterpret_cast<HWND>(wParam) == w->toolbar) {
            RECT fx = {};
            SendMessageW(w->toolbar, TB_GETRECT, ID_POOL_TB_MEDIA_FX, reinterpret_cast<LPARAM>(&fx));
            POINT local = at;
            ScreenToClient(w->toolbar, &local);
            if (PtInRect(&fx, local))
                OpenMediaFx(w, true);
            return 0;
        }
        if (reinterpret_cast<HWND>(wParam) == w->list && at.x == -1 && at.y == -1) {
            // The menu key: under the first selected item.
            const int row = ListView_GetNextItem(w->list, -1, LVNI_SELECTED);
            RECT r = {};
            if (row >= 0)
                ListView_GetItemRect(w->list, row, &r, LVIR_BOUNDS);
            POINT p = {r.left + 5, r.top + 5};
            ClientToScreen(w->list, &p);
            ItemMenuAt(w, p);
            return 0;
        }
        break;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id >= ID_POOL_VIEW_THUMBNAILS && id <= ID_POOL_VIEW_DETAILS) {
            SetView(w, static_cast<int32_t>(id - ID_POOL_VIEW_THUMBNAILS), false);
            UpdateToolbar(w);
            return 0;
        }
        if (ToolbarCommand(w, id))
            return 0;
        // The item menu's commands also come as messages (keys, other windows).
        if (lParam == 0 && HIWORD(wParam) == 0) {
            ItemCommand(w, id);
            return 0;
        }
        break;
    }
    case WM_PAINT:
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_DROPFILES:
        OnShellDrop(w, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        for (HWND h : {w->toolbar, w->list, w->tree, w->status})
            if (h)
                SendMessageW(h, msg, wParam, lParam);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The focused media's stream lines.
LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc = {};
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    tPOOLWND* w = g_Pool;
    const int focused = w && w->list ? ListView_GetNextItem(w->list, -1, LVNI_FOCUSED) : -1;
    if (focused >= 0 && static_cast<size_t>(focused) < w->items.size()) {
        tPOOLITEM* item = w->items[static_cast<size_t>(focused)].get();
        PoolItem_FillDisplay(item);
        const HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        const int line = StatusHeight();
        for (int i = 0; i < item->statusCount && i < 2; ++i) {
            RECT r = {rc.left + 2, rc.top + i * line, rc.right, rc.top + (i + 1) * line};
            ExtTextOutW(dc, r.left, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, item->status[i].c_str(),
                        static_cast<UINT>(item->status[i].size()), nullptr);
        }
        SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

// ---- The dock item ----

tPOOLWND* Of(tDOCKITEM* item)
{
    return g_Pool && g_Pool->item == item ? g_Pool : nullptr;
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPOOLWND* w = Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: {
        w->client = hwnd;
        RECT rc = {};
        GetClientRect(hwnd, &rc);
        CreateWindowExW(WS_EX_CONTROLPARENT, kParentClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                        rc.right, rc.bottom, hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
        return 0;
    }
    case WM_DESTROY:
        if (w->parent)
            DestroyWindow(w->parent);
        return 0;
    case WM_SIZE:
        if (w->parent)
            SetWindowPos(w->parent, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    case WM_SETFOCUS:
        if (w->list)
            SetFocus(w->list);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Reparent(tDOCKITEM* item, HWND host)
{
    tPOOLWND* w = Of(item);
    if (!w || !host || w->client == host)
        return;
    w->client = host;
    if (w->parent) {
        SetParent(w->parent, host);
        RECT rc = {};
        GetClientRect(host, &rc);
        SetWindowPos(w->parent, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    if (g_Pool)
        return NK_E_FAIL;
    auto* w = new (std::nothrow) tPOOLWND();
    if (!w)
        return NK_E_OUTOFMEMORY;
    w->item = item;
    LoadState(w);
    g_Pool = w;
    return NK_S_OK;
}

void Destroy(tDOCKITEM* item)
{
    tPOOLWND* w = Of(item);
    if (!w)
        return;
    SaveState(w);
    DropBinTree(w);
    g_Pool = nullptr;
    delete w;
}

void MouseOver(tDOCKITEM*, int, int) {}

constexpr int32_t kEditMediaDrop = 599;

bool OnlyMedia(const tNKLIST* list)
{
    for (int32_t i = 0; i < OpenList_GetCount(list); ++i) {
        const int32_t kind = OpenList_GetEntry(list, i)->nKind;
        if (kind != OPENKIND_MEDIA && kind != OPENKIND_AUDIO && kind != OPENKIND_VIDEO && kind != OPENKIND_AUDIOVIDEO &&
            kind != OPENKIND_CDTRACK)
            return false;
    }
    return OpenList_GetCount(list) > 0;
}

// Files dragged onto the list (from the Explorer or the shell) join the project and the bin shown,
// as one undo step. This window's own media and anything but media are refused.
LRESULT Drop(tDOCKITEM* item, void* openList, int x, int y, int phase)
{
    tPOOLWND* w = Of(item);
    auto* list = static_cast<tNKLIST*>(openList);
    if (!w || !w->list || phase == 4)
        return 0;
    const POINT screen = {x, y};
    RECT r = {};
    GetWindowRect(w->list, &r);
    const bool accept = list && list != w->dragList && OnlyMedia(list) && PtInRect(&r, screen) &&
                        !Transport_IsRecording();
    if (phase == 0 || phase == 1)
        return accept ? 16 : 32648;
    if (!accept)
        return 1;
    std::vector<std::wstring> paths;
    for (int32_t i = 0; i < OpenList_GetCount(list); ++i)
        paths.emplace_back(OpenList_GetEntry(list, i)->szPath);
    const NKRESULT hr = MediaPoolWnd_ImportFiles(paths, kEditMediaDrop, L"Media Drop in Media Pool");
    if (NK_FAILED(hr) && hr != NK_E_UNEXPECTED)
        WindowHook_ErrorBox(w->parent, MB_ICONEXCLAMATION, 22, hr, nullptr);
    return 1;
}

const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, MouseOver, Drop, nullptr, nullptr};

} // namespace

NKRESULT MediaPoolWnd_ImportFiles(const std::vector<std::wstring>& paths, int32_t editKind, const wchar_t* text)
{
    tPROJECT* project = Project();
    if (!project)
        return NK_E_UNEXPECTED;
    NKRESULT hr = EditTx_Begin(project, editKind, text);
    if (NK_FAILED(hr))
        return hr;
    (void)EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
    bool added = false;
    NKRESULT first = NK_S_OK;
    for (const std::wstring& path : paths) {
        tMEDIA* media = nullptr;
        int32_t made = 0;
        {
            CProjectLock hold(project, 1);
            hr = MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, &made);
        }
        if (NK_SUCCEEDED(hr) && media) {
            added = added || made;
            (void)MediaPoolWnd_AddMediaToSelectedBin(media->szPath);
        } else if (NK_SUCCEEDED(first)) {
            first = NK_FAILED(hr) ? hr : NK_E_FAIL;
        }
    }
    if (added)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return first;
}

std::vector<tMEDIA*> MediaPoolWnd_GetSelectedRecords()
{
    return g_Pool && g_Pool->list ? SelectedRecords(g_Pool) : std::vector<tMEDIA*>{};
}

std::vector<tMEDIA*> MediaPool_OfflineMedia(tPROJECT* project)
{
    std::vector<tMEDIA*> out;
    if (!project)
        return out;
    CProjectLock hold(project, 0);
    tMEDIAPOOL* pool = &project->mediaPool;
    for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n && n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n))
        if (n->pMedia && (n->pMedia->dwFlags & MEDIAF_OFFLINE) && !(n->pMedia->dwFlags & MEDIAF_GENERATED))
            out.push_back(n->pMedia);
    return out;
}

int MediaPoolWnd_RegisterClasses(HINSTANCE instance)
{
    WNDCLASSW wc = {};
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    bool ok = true;
    if (!GetClassInfoW(instance, kParentClass, &wc)) {
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = kParentClass;
        ok = RegisterClassW(&wc) != 0;
    }
    WNDCLASSW sc = {};
    if (!GetClassInfoW(instance, kStatusClass, &sc)) {
        sc.hInstance = instance;
        sc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        sc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        sc.lpfnWndProc = StatusProc;
        sc.lpszClassName = kStatusClass;
        ok = RegisterClassW(&sc) != 0 && ok;
    }
    return ok ? 1 : 0;
}

void MediaPoolWnd_UnregisterClasses(HINSTANCE instance)
{
    UnregisterClassW(kParentClass, instance);
    UnregisterClassW(kStatusClass, instance);
}

NKRESULT MediaPoolWnd_Show(HWND, int close)
{
    if (tPOOLWND* w = g_Pool) {
        HWND h = WindowHook_DockItemWindow(w->item);
        const bool docked = h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD);
        if (close || (!docked && h && GetForegroundWindow() == h)) {
            if (h)
                DestroyWindow(h);
        } else if (h) {
            WindowHook_DockItemActivate(w->item);
            SetFocus(h);
        }
        return NK_S_OK;
    }
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNA;
    wp.rcNormalPosition = {120, 100, 470, 420};
    const std::wstring title = Str(IDS_POOL_TITLE);
    tDOCKITEM* item = WindowHook_DockItemCreate(kDockFlags, nullptr, &kOps, title.c_str(), &wp, kSlot, 0, 0, nullptr);
    if (!item || !g_Pool || !g_Pool->parent) {
        if (g_Pool && g_Pool->client && IsWindow(g_Pool->client))
            DestroyWindow(g_Pool->client);
        return NK_E_FAIL;
    }
    ShowWindow(g_Pool->client, SW_SHOWNA);
    return NK_S_OK;
}

namespace {

// Pictures of media whose content changed are drawn again.
void DropChangedThumbnails(tPOOLWND* w)
{
    tPROJECT* project = Project();
    if (!project || !w->thumbs.entries)
        return;
    std::vector<const tMEDIA*> changed;
    {
        CProjectLock hold(project, 0);
        tMEDIAPOOL* pool = &project->mediaPool;
        for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n && n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n))
            if (n->pMedia && (n->pMedia->dwFlags & MEDIAF_CONTENTCHANGED))
                changed.push_back(n->pMedia);
    }
    PoolThumbCache_DropStale(&w->thumbs, changed);
}

} // namespace

void MediaPoolWnd_OnChange(tDOCKITEM* item, uint32_t changes, uint32_t projectChanges)
{
    tPOOLWND* w = Of(item);
    if (!w || !w->parent)
        return;
    const bool binsChanged = (projectChanges & PRJCHG_MEDIABINS) || w->treeProject != Project();
    if (binsChanged) {
        const size_t before = w->nodes.size();
        const tPROJECT* shown = w->treeProject;
        RebuildTree(w, false);
        if (before != w->nodes.size() || shown != w->treeProject)
            return;   // the rebuild refreshed the list
    }
    if (changes & CHG_MEDIAPOOL)
        DropChangedThumbnails(w);
    if (changes & (CHG_MEDIAPOOL | 0x80) || binsChanged)
        RefreshItems(w);
}

bool MediaPoolWnd_GetState(tMEDIAPOOLSTATE* state)
{
    tPOOLWND* w = g_Pool;
    if (!w || !state || !w->parent)
        return false;
    state->window = w->client;
    state->parent = w->parent;
    state->toolbar = w->toolbar;
    state->tree = w->tree;
    state->list = w->list;
    state->status = w->status;
    state->view = w->view;
    state->sort = w->sort;
    state->treeWidth = w->treeWidth;
    state->mediaIds.clear();
    for (const auto& item : w->items)
        state->mediaIds.push_back(item->mediaId);
    const tNODE node = SelectedNode(w);
    state->selectedKind = node.kind;
    state->selectedBinId = node.binId;
    state->thumbnailCount = PoolThumbCache_GetCount(&w->thumbs);
    state->currentColumn = w->currentColumn;
    return true;
}

bool MediaPoolWnd_HasThumbnail(int32_t mediaId)
{
    tPOOLWND* w = g_Pool;
    if (!w)
        return false;
    for (const auto& item : w->items)
        if (item->mediaId == mediaId)
            return PoolThumbCache_Contains(&w->thumbs, item->media);
    return false;
}

int32_t MediaPoolWnd_SelectMedia(const tNKLIST* events, int32_t mediaId, int showAll, int extend)
{
    tPOOLWND* w = g_Pool;
    if (!w || !w->list)
        return 0;
    std::vector<const tMEDIA*> wanted;
    if (events) {
        tPROJECT* project = Project();
        CProjectLock hold(project, 0);
        for (int32_t i = 0; i < events->nCount; ++i) {
            const auto* e = static_cast<tEVENT* const*>(events->pItems)[i];
            if (e && e->pActiveTake && e->pActiveTake->pMedia)
                wanted.push_back(e->pActiveTake->pMedia);
        }
    }
    if (showAll && w->tree) {
        HTREEITEM first = TreeView_GetRoot(w->tree);
        if (first && TreeView_GetSelection(w->tree) != first)
            TreeView_SelectItem(w->tree, first);   // the list rebuilds to all media
        else
            RefreshItems(w);
    }
    w->rebuilding = true;
    if (!extend)
        ListView_SetItemState(w->list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    int first = -1, count = 0;
    for (size_t i = 0; i < w->items.size(); ++i) {
        const tPOOLITEM* item = w->items[i].get();
        const bool match = (mediaId >= 0 && item->mediaId == mediaId) ||
                           std::find(wanted.begin(), wanted.end(), item->media) != wanted.end();
        if (!match)
            continue;
        const int row = static_cast<int>(i);
        UINT state = LVIS_SELECTED;
        if (first < 0) {
            first = row;
            state |= LVIS_FOCUSED;
        }
        ListView_SetItemState(w->list, row, state, state);
        ++count;
    }
    w->rebuilding = false;
    if (first >= 0) {
        ListView_SetSelectionMark(w->list, first);
        ListView_EnsureVisible(w->list, first, FALSE);
    }
    if (w->status)
        InvalidateRect(w->status, nullptr, TRUE);
    UpdateToolbar(w);
    return count;
}

NKRESULT MediaPoolWnd_ShowAndSelect(HWND frame, const tNKLIST* events, int extend)
{
    // Showing must not toggle a floating pool closed, as View > Media Pool would.
    if (!g_Pool) {
        const NKRESULT hr = MediaPoolWnd_Show(frame, 0);
        if (NK_FAILED(hr))
            return hr;
    } else if (HWND h = WindowHook_DockItemWindow(g_Pool->item)) {
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    }
    if (!g_Pool)
        return NK_E_FAIL;
    return MediaPoolWnd_SelectMedia(events, -1, 1, extend) > 0 ? NK_S_OK : NK_S_FALSE;
}

void MediaPoolWnd_SetSortColumn(int32_t column, bool ascending)
{
    if (tPOOLWND* w = g_Pool) {
        PoolSort_SetColumn(&w->sort, column, ascending);
        if (w->list)
            Resort(w);
    }
}

void MediaPoolWnd_SetView(int32_t view, int next)
{
    if (g_Pool)
        SetView(g_Pool, view, next != 0);
}

HTREEITEM MediaPoolWnd_FindTreeItem(int32_t kind, uint32_t binId)
{
    tPOOLWND* w = g_Pool;
    return w && w->tree ? FindItem(w, TreeView_GetRoot(w->tree), {kind, binId}) : nullptr;
}

NKRESULT MediaPoolWnd_CreateBin(uint32_t parentId, const wchar_t* name, uint32_t* newId)
{
    if (newId)
        *newId = 0;
    if (name && !NameFits(name))
        return NK_E_INVALIDARG;
    CBinTree tree;
    return BinStep(Project(), L"Create Media Bin", [&](tPROJECT*, bool* changed) {
        tBINTREEITEM* parent = tree.Bin(parentId);
        if (!parent)
            return NK_E_INVALIDARG;
        tBINTREEITEM* made = nullptr;
        const NKRESULT hr = BinTreeItem_NewBin(&made, parent, name);
        *changed = NK_SUCCEEDED(hr);
        if (*changed && newId)
            *newId = BinTreeItem_GetBin(made)->dwId;
        return hr;
    });
}

NKRESULT MediaPoolWnd_RenameBin(uint32_t binId, const wchar_t* name)
{
    if (!NameFits(name))
        return NK_E_INVALIDARG;
    return BinStep(Project(), L"Rename Media Bin", [&](tPROJECT* p, bool* changed) {
        tMEDIABIN* bin = BinOf(p, binId);
        if (!bin || !bin->pParent)
            return NK_E_INVALIDARG;
        if (bin->pszName && !wcscmp(bin->pszName, name))
            return NK_S_FALSE;
        const NKRESULT hr = MediaBin_SetName(p, bin, name);
        *changed = NK_SUCCEEDED(hr);
        return hr;
    });
}

NKRESULT MediaPoolWnd_DeleteBin(uint32_t binId)
{
    CBinTree tree;
    return BinStep(Project(), L"Delete Media Bin", [&](tPROJECT*, bool* changed) {
        tBINTREEITEM* item = tree.Bin(binId);
        if (BinTreeItem_GetKind(item) != BINITEM_BIN)
            return NK_E_INVALIDARG;   // the root stays
        *changed = BinTreeItem_Delete(item, nullptr, nullptr) == 1;
        return NK_S_OK;
    });
}

NKRESULT MediaPoolWnd_MoveMediaToBin(const std::vector<int32_t>& mediaIds, uint32_t sourceBinId, uint32_t targetBinId)
{
    CBinTree tree;
    return BinStep(Project(), L"Add Media to Bin", [&](tPROJECT*, bool* changed) {
        tBINTREEITEM* target = tree.Bin(targetBinId);
        tBINTREEITEM* source = sourceBinId ? tree.Bin(sourceBinId) : nullptr;
        if (BinTreeItem_GetKind(target) != BINITEM_BIN)
            return NK_E_INVALIDARG;
        for (int32_t id : mediaIds) {
            const NKRESULT hr = BinTreeItem_AddMedia(target, id);
            if (NK_FAILED(hr))
                return hr;
            *changed = *changed || hr == NK_S_OK;
            while (tBINTREEITEM* old = source && source != target ? BinTreeItem_FindEntryItem(source, id) : nullptr) {
                (void)BinTreeItem_Delete(old, nullptr, nullptr);
                *changed = true;
            }
        }
        return NK_S_OK;
    });
}

NKRESULT MediaPoolWnd_RemoveMediaFromBin(const std::vector<int32_t>& mediaIds, uint32_t binId)
{
    CBinTree tree;
    tBINTREEITEM* item = tree.Bin(binId);
    if (BinTreeItem_GetKind(item) != BINITEM_BIN)
        return NK_E_INVALIDARG;
    const NKRESULT hr = BinTreeItem_RemoveMedia(item, mediaIds);
    if (g_Pool)
        RebuildTree(g_Pool, false);
    return hr;
}

NKRESULT MediaPoolWnd_RenameMedia(int32_t mediaId, const wchar_t* name)
{
    tPROJECT* project = Project();
    tMEDIA* media = nullptr;
    if (!project || !name || !name[0] || NK_FAILED(MediaPool_FindById(&project->mediaPool, mediaId, &media)) || !media ||
        (media->dwFlags & MEDIAF_OFFLINE))
        return NK_E_INVALIDARG;
    if (!(media->dwFlags & MEDIAF_META)) {
        // A file's name is its path: the file is renamed in its folder and every use follows it.
        if (g_Pool)
            StopPreview(g_Pool);
        int32_t id = -1;
        const NKRESULT hr = WindowHook_ReplaceOrRenameMedia(media, &id, name, 0);
        if (NK_FAILED(hr))
            return hr;
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
        Project_SetExtraDirtyFlag(project, 1);
        return NK_S_OK;
    }
    if (wcslen(name) > 255)
        return NK_E_INVALIDARG;
    NKRESULT hr;
    {
        CProjectLock hold(project, 1);
        hr = Media_SetDisplayName(media, name, 1);
    }
    if (NK_FAILED(hr))
        return hr;
    media->dwFlags |= MEDIAF_CHANGED;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return NK_S_OK;
}

bool MediaPoolWnd_ToggleColumn(int32_t column)
{
    tPOOLWND* w = g_Pool;
    return w && w->list && ToggleColumn(w, column);
}

bool MediaPoolWnd_IsColumnVisible(int32_t column)
{
    tPOOLWND* w = g_Pool;
    return w && w->list && IndexOfColumn(w->list, column) >= 0;
}

namespace {

void CollectBinMedia(const tMEDIABIN* bin, std::vector<int32_t>* ids)
{
    for (int32_t i = 0; bin && i < MediaBin_GetItemCount(bin); ++i) {
        const void* child = MediaBin_GetItem(bin, i);
        if (MediaBin_ItemKind(child) == MEDIABIN_KIND_ENTRY) {
            const int32_t id = static_cast<const tMEDIABINENTRY*>(child)->nMediaId;
            if (std::find(ids->begin(), ids->end(), id) == ids->end())
                ids->push_back(id);
        } else if (MediaBin_ItemKind(child) == MEDIABIN_KIND_BIN) {
            CollectBinMedia(static_cast<const tMEDIABIN*>(child), ids);
        }
    }
}

} // namespace

int32_t MediaPoolWnd_SearchBins(const tPOOLSEARCH* search, uint32_t* resultId)
{
    tPOOLWND* w = g_Pool;
    tPROJECT* project = Project();
    if (resultId)
        *resultId = 0;
    if (!w || !project || !search)
        return 0;
    const tNODE node = SelectedNode(w);
    std::vector<int32_t> found;
    {
        CProjectLock hold(project, 0);
        tMEDIAPOOL* pool = &project->mediaPool;
        std::vector<int32_t> candidates;
        bool all = node.kind == POOLNODE_ALLMEDIA;
        if (node.kind == POOLNODE_SEARCH) {
            std::vector<tMEDIABINENTRY*> entries;
            (void)BinTreeItem_ListEntries(ItemOfResult(w, node.binId), &entries);
            for (const tMEDIABINENTRY* e : entries)
                candidates.push_back(e->nMediaId);
        } else if (!all) {
            CollectBinMedia(BinOf(project, node.binId), &candidates);
        }
        for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n && n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n)) {
            if (!n->pMedia || (!all && std::find(candidates.begin(), candidates.end(), n->pMedia->nMediaId) == candidates.end()))
                continue;
            tPOOLITEM item;
            PoolItem_Fill(&item, n->pMedia, project);
            PoolItem_LoadFile(&item, nullptr);
            if (PoolSearch_Matches(&item, search))
                found.push_back(n->pMedia->nMediaId);
        }
    }
    if (found.empty()) {
        WindowHook_MsgBox(WindowHook_FrameWindow(), MB_ICONINFORMATION | MB_OK, L"No media was found that matches your search.");
        return 0;
    }
    wchar_t name[260] = L"";
    PoolSearch_ResultName(search, name, 260);
    SyncBinTree(w);
    tBINTREEITEM* item = nullptr;
    if (!w->binTree || NK_FAILED(BinTreeItem_AddSearchResults(&item, w->binTree, found, name)))
        return 0;
    const uint32_t id = w->nextResult++;
    w->results.push_back({id, item});
    RebuildTree(w, true);
    if (HTREEITEM item = FindItem(w, TreeView_GetRoot(w->tree), {POOLNODE_SEARCH, id}))
        TreeView_SelectItem(w->tree, item);
    if (resultId)
        *resultId = id;
    return static_cast<int32_t>(found.size());
}

NKRESULT MediaPoolWnd_SaveSearchAsBin(uint32_t resultId, uint32_t* binId)
{
    tPOOLWND* w = g_Pool;
    if (binId)
        *binId = 0;
    if (!w)
        return NK_E_UNEXPECTED;
    auto it = std::find_if(w->results.begin(), w->results.end(), [&](const auto& r) { return r.id == resultId; });
    if (it == w->results.end())
        return NK_E_INVALIDARG;
    tBINTREEITEM* search = it->item;
    SyncBinTree(w);
    uint32_t made = 0;
    const NKRESULT hr = BinStep(Project(), L"Save as Bin", [&](tPROJECT*, bool* changed) {
        const tMEDIABIN* bin = BinTreeItem_GetBin(BinTreeItem_SaveSearchAsBin(search));
        if (!bin)
            return NK_E_FAIL;
        *changed = true;
        made = bin->dwId;
        return NK_S_OK;
    });
    if (NK_FAILED(hr))
        return hr;
    const auto saved = std::find_if(w->results.begin(), w->results.end(), [&](const auto& r) { return r.id == resultId; });
    if (saved != w->results.end()) {
        (void)BinTreeItem_Delete(saved->item, nullptr, nullptr);
        w->results.erase(saved);
    }
    RebuildTree(w, true);
    if (HTREEITEM item = FindItem(w, TreeView_GetRoot(w->tree), {POOLNODE_BIN, made}))
        TreeView_SelectItem(w->tree, item);
    if (binId)
        *binId = made;
    return hr;
}
