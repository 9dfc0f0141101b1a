// The Media Pool window's bins tree: filled from the project's bins and searches, its label
// edits, menus and bin drags.
#include "mediapool/mediapool_wnd_internal.h"

// ---- The bins tree ----

const tPOOLNODE* PoolWnd_NodeOf(tPOOLWND* w, HTREEITEM item)
{
    // An item's lParam is an index into w->nodes, not a pointer, and it is range-checked below.
    // The pointer returned lasts only until nodes is next filled or cleared, so callers that run a
    // message loop or rebuild the tree must copy the node first.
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

// Returns a copy, so the result outlives a rebuild. With no tree or no selection the answer is the
// all media node.
tPOOLNODE PoolWnd_SelectedNode(tPOOLWND* w)
{
    const tPOOLNODE* n = w->tree ? PoolWnd_NodeOf(w, TreeView_GetSelection(w->tree)) : nullptr;
    return n ? *n : tPOOLNODE{POOLNODE_ALLMEDIA, 0};
}

// Id 0 stands for no bin and finds nothing, as does a project without a bin root.
tMEDIABIN* PoolWnd_BinOf(tPROJECT* project, uint32_t id)
{
    tMEDIABIN* root = project ? Project_GetMediaBinRoot(project) : nullptr;
    return root && id ? MediaBin_FindBinById(project, root, id) : nullptr;
}

void PoolWnd_DropBinTree(tPOOLWND* w)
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
void PoolWnd_SyncBinTree(tPOOLWND* w)
{
    tPROJECT* project = PoolWnd_Project();
    std::vector<uint8_t> image;
    // The bins are written to bytes under the project lock, and that image is what later calls
    // compare to notice a change. Without a project or root it stays empty.
    if (tMEDIABIN* root = project ? Project_GetMediaBinRoot(project) : nullptr) {
        CProjectLock hold(project, 0);
        MediaBin_WriteTree(root, &image);
    }
    if (w->binTree && BinTree_GetProject(w->binTree) != project)
        PoolWnd_DropBinTree(w);
    if (!w->binTree) {
        if (NK_SUCCEEDED(BinTree_Build(&w->binTree, project)))
            w->binImage = std::move(image);
        return;
    }
    // The new image is kept only after the refresh succeeds; after a failure the old one still
    // differs, so the next call tries again.
    if (image != w->binImage && NK_SUCCEEDED(BinTree_RefreshBins(w->binTree)))
        w->binImage = std::move(image);
}

// Looks the id up in the project the tree was built for, not the current one. Call
// PoolWnd_SyncBinTree first where the two may differ or bins may have changed.
tBINTREEITEM* PoolWnd_ItemOfBin(tBINTREEITEM* tree, uint32_t binId)
{
    tPROJECT* project = BinTree_GetProject(tree);
    tMEDIABIN* bin = PoolWnd_BinOf(project, binId);
    return bin ? BinTreeItem_FindBinItem(BinTreeItem_FindMediaBinsChild(tree), bin) : nullptr;
}

tBINTREEITEM* PoolWnd_ItemOfResult(tPOOLWND* w, uint32_t id)
{
    for (const auto& r : w->results)
        if (r.id == id)
            return r.item;
    return nullptr;
}

namespace {

// Insert hands a node's kind straight to BinTree_ItemImages, so the two sets of constants must
// have equal values; the assertion below stops the build if they drift apart.
constexpr bool SameKind(int32_t node, int32_t item)
{
    return node == item;
}
static_assert(SameKind(POOLNODE_ALLMEDIA, BINITEM_ALLMEDIA) && SameKind(POOLNODE_BIN, BINITEM_BIN) &&
                  SameKind(POOLNODE_BINROOT, BINITEM_MEDIABINS) && SameKind(POOLNODE_SEARCH, BINITEM_SEARCH),
              "the tree's node kinds are the bin tree's item kinds");

// Adds the node and the tree item as a pair: the node goes in first and its index becomes the
// item's lParam, so the third item inserted after a clear carries 2. The push may move the
// vector's storage, which ends any pointer got from PoolWnd_NodeOf.
HTREEITEM Insert(tPOOLWND* w, HTREEITEM parent, const wchar_t* text, tPOOLNODE node)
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
    // Kind 0 marks an item that gets no place in the tree. A search item keeps it when no entry of
    // w->results points at that item.
    tPOOLNODE node = {0, 0};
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
    // Children are inserted only under an item that was really made, because a null parent would
    // put them at the top level of the tree view.
    for (int32_t i = 0; made && i < BinTreeItem_GetChildCount(item); ++i)
        InsertItem(w, made, BinTreeItem_GetChild(item, i));
    // Expanding comes after the children are in, as a tree view does not expand an item that has
    // none.
    if (node.kind == POOLNODE_BINROOT)
        TreeView_Expand(w->tree, made, TVE_EXPAND);
    return made;
}

} // namespace

// Searches depth first through the given item, its later siblings and all their descendants; pass
// the tree's root item to cover everything. Kind is compared along with the id, so a search and a
// bin that share a number are not confused. For all media the id is ignored.
HTREEITEM PoolWnd_FindItem(tPOOLWND* w, HTREEITEM from, tPOOLNODE node)
{
    for (HTREEITEM item = from; item; item = TreeView_GetNextSibling(w->tree, item)) {
        const tPOOLNODE* n = PoolWnd_NodeOf(w, item);
        if (n && n->kind == node.kind && (node.kind == POOLNODE_ALLMEDIA || n->binId == node.binId))
            return item;
        if (HTREEITEM found = PoolWnd_FindItem(w, TreeView_GetChild(w->tree, item), node))
            return found;
    }
    return nullptr;
}

// Fills the tree from the current project's bins when they differ from what it shows; the
// selected item stays selected while it exists.
void PoolWnd_RebuildTree(tPOOLWND* w, bool force)
{
    if (!w->tree)
        return;
    // This must come first: it brings w->binImage up to date, and the comparison below depends on
    // it.
    PoolWnd_SyncBinTree(w);
    tPROJECT* project = PoolWnd_Project();
    std::vector<uint8_t> image = w->binImage;
    // Searches are not part of the image, so a change in them alone needs force to show.
    if (!force && project == w->treeProject && image == w->treeImage)
        return;
    // This holds even with force. It is reached while TVN_ENDLABELEDITW is still being handled,
    // when deleting the items would remove the one being renamed. Storing the image keeps the next
    // call from seeing the rename as a fresh change.
    if (w->labelEdit && project == w->treeProject) {
        // The label being accepted is the change; the items stay.
        w->treeImage = std::move(image);
        return;
    }
    // Read before treeProject changes and the items go. After a switch of project the old
    // selection is dropped, since its id could belong to an unrelated bin in the new one.
    const tPOOLNODE selected = project == w->treeProject ? PoolWnd_SelectedNode(w) : tPOOLNODE{POOLNODE_ALLMEDIA, 0};
    w->treeProject = project;
    w->treeImage = std::move(image);
    SendMessageW(w->tree, WM_SETREDRAW, FALSE, 0);
    // The items go before their nodes, so a lookup made by a notification during the deletion
    // still finds valid indices.
    TreeView_DeleteAllItems(w->tree);
    w->nodes.clear();
    HTREEITEM first = nullptr;
    for (int32_t i = 0; i < BinTreeItem_GetChildCount(w->binTree); ++i) {
        HTREEITEM made = InsertItem(w, TVI_ROOT, BinTreeItem_GetChild(w->binTree, i));
        if (!first)
            first = made;
    }
    // Item handles do not survive the refill, so the selection is found again by kind and id. If
    // that node is gone, the first top-level item is selected.
    HTREEITEM again = PoolWnd_FindItem(w, TreeView_GetRoot(w->tree), selected);
    TreeView_SelectItem(w->tree, again ? again : first);
    SendMessageW(w->tree, WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on does not repaint what changed meanwhile, so the whole tree is
    // invalidated.
    InvalidateRect(w->tree, nullptr, TRUE);
    PoolWnd_RefreshItems(w);
}

// ---- Bin edits ----

bool PoolWnd_NameFits(const wchar_t* name)
{
    // A null name counts as length 0 and is refused like an empty one; a name of exactly
    // MEDIABIN_NAME_MAX characters fits.
    const size_t n = name ? wcslen(name) : 0;
    return n > 0 && n <= MEDIABIN_NAME_MAX;
}

void PoolWnd_ReportBinError(HWND owner, NKRESULT hr)
{
    const std::wstring detail = hr == NK_E_INVALIDARG ? PoolWnd_Str(IDS_POOL_BADBINNAME) : std::wstring();
    WindowHook_ErrorBox(owner, MB_ICONEXCLAMATION, kErrorContext, hr, detail.empty() ? nullptr : detail.c_str());
}

namespace {

// A null item or one that is not a bin is ignored, so callers may pass a failed lookup or the
// current selection unchecked.
void EditLabel(tPOOLWND* w, HTREEITEM item)
{
    const tPOOLNODE* n = PoolWnd_NodeOf(w, item);
    if (n && n->kind == POOLNODE_BIN)
        TreeView_EditLabel(w->tree, item);
}

void CreateBinUnder(tPOOLWND* w, const tPOOLNODE& node)
{
    if (node.kind != POOLNODE_BIN && node.kind != POOLNODE_BINROOT)
        return;
    uint32_t id = 0;
    const NKRESULT hr = MediaPoolWnd_CreateBin(node.binId, nullptr, &id);
    if (NK_FAILED(hr)) {
        PoolWnd_ReportBinError(w->parent, hr);
        return;
    }
    // The new bin is looked up by id in the tree as it now stands; without an item for it, the
    // selection and label edit are skipped.
    if (HTREEITEM item = PoolWnd_FindItem(w, TreeView_GetRoot(w->tree), {POOLNODE_BIN, id})) {
        TreeView_SelectItem(w->tree, item);
        EditLabel(w, item);
    }
}

// Takes a bin or a search; other kinds do nothing. The node must be a copy, not a reference into
// w->nodes, because the rebuild clears that vector.
void DeleteNode(tPOOLWND* w, const tPOOLNODE& node)
{
    if (node.kind == POOLNODE_SEARCH) {
        // The item is deleted through the entry's pointer before the entry is erased, and the loop
        // ends there because erasing shifts the later entries.
        for (size_t i = 0; i < w->results.size(); ++i)
            if (w->results[i].id == node.binId) {
                (void)BinTreeItem_Delete(w->results[i].item, nullptr, nullptr);
                w->results.erase(w->results.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        // Forced, because removing a search leaves the bins' image as it was.
        PoolWnd_RebuildTree(w, true);
        return;
    }
    if (node.kind != POOLNODE_BIN)
        return;
    const NKRESULT hr = MediaPoolWnd_DeleteBin(node.binId);
    if (NK_FAILED(hr))
        PoolWnd_ReportBinError(w->parent, hr);
}

} // namespace

void PoolWnd_SearchCommand(tPOOLWND* w)
{
    tPOOLSEARCH search;
    if (!MediaBins_SearchDialog(w->parent, &search))
        return;
    (void)MediaPoolWnd_SearchBins(&search, nullptr);
}

namespace {

void BinsMenu(tPOOLWND* w, HTREEITEM item, POINT screen)
{
    const tPOOLNODE* n = PoolWnd_NodeOf(w, item);
    if (!n)
        return;
    // Copied because the menu runs its own message loop, in which a rebuild may clear the nodes
    // behind n.
    const tPOOLNODE node = *n;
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
    // TPM_RETURNCMD makes the call return the chosen id instead of posting a command. Grayed
    // entries cannot be chosen, so the enabling above decides which kinds reach each branch below.
    // Dismissing the menu returns 0.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, w->parent, nullptr));
    DestroyMenu(menu);
    if (command == ID_POOL_BIN_CREATE)
        CreateBinUnder(w, node);
    else if (command == ID_POOL_BIN_DELETE)
        DeleteNode(w, node);
    else if (command == ID_POOL_BIN_RENAME)
        EditLabel(w, PoolWnd_FindItem(w, TreeView_GetRoot(w->tree), node));
    else if (command == ID_POOL_SEARCH_BINS)
        PoolWnd_SearchCommand(w);
    else if (command == ID_POOL_SAVE_AS_BIN && NK_FAILED(MediaPoolWnd_SaveSearchAsBin(node.binId, nullptr)))
        PoolWnd_ReportBinError(w->parent, NK_E_FAIL);
    if (w->status)
        InvalidateRect(w->status, nullptr, TRUE);
}

// ---- Bin drags ----

// The bin being dragged, for drops in this process: its project and node.
struct tBINDRAG {
    tPROJECT* project = nullptr;
    tPOOLNODE node = {0, 0};
};
// Filled only while BeginBinDrag runs its drag. At other times the project is null, which tells
// the drop code that the bin comes from elsewhere.
tBINDRAG g_BinDrag;

// Walks from the bin up through its parents, the bin itself included. With 3 inside 2 inside 1,
// asking whether 3 is inside 1 visits 3, 2, 1 and gives true, while asking whether 1 is inside 3
// gives false.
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

} // namespace

DWORD PoolWnd_BinDropHitTest(void* context, POINT client, bool ctrl)
{
    auto* w = static_cast<tPOOLWND*>(context);
    HTREEITEM item = TreeItemAt(w, client);
    const tPOOLNODE* target = PoolWnd_NodeOf(w, item);
    tPROJECT* project = PoolWnd_Project();
    if (!target || !project || target->kind == POOLNODE_ALLMEDIA || target->kind == POOLNODE_SEARCH) {
        TreeView_SelectDropTarget(w->tree, nullptr);
        return DROPEFFECT_NONE;
    }
    // Only a real bin of the current project can be moved. A dragged search, the bin root or a bin
    // from another project falls through to a copy.
    const bool ours = g_BinDrag.project == project && g_BinDrag.node.kind == POOLNODE_BIN;
    if (ours && !ctrl) {
        const tMEDIABIN* dragged = MediaBin_FindBinById(project, Project_GetMediaBinRoot(project), g_BinDrag.node.binId);
        // A move is refused onto the present parent, where nothing would change, and onto the bin
        // itself or anything below it, which would make a loop. If bin 7 lies in 4 and holds 9,
        // then 4, 7 and 9 all refuse it. With Ctrl held the test is skipped, as a copy leaves the
        // original in place.
        const bool refused = !dragged || (dragged->pParent && dragged->pParent->dwId == target->binId) ||
                             InsideBin(project, target->binId, g_BinDrag.node.binId);
        TreeView_SelectDropTarget(w->tree, refused ? nullptr : item);
        return refused ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
    }
    TreeView_SelectDropTarget(w->tree, item);
    return DROPEFFECT_COPY;
}

DWORD PoolWnd_BinDrop(void* context, POINT client, DWORD effect, const void* block, size_t size)
{
    auto* w = static_cast<tPOOLWND*>(context);
    const tPOOLNODE* target = PoolWnd_NodeOf(w, TreeItemAt(w, client));
    tPROJECT* project = PoolWnd_Project();
    if (!target || !project)
        return DROPEFFECT_NONE;
    // Copied out now, because the rebuild at the end clears the nodes target points into.
    const uint32_t parentId = target->binId;
    PoolWnd_SyncBinTree(w);
    tBINTREEITEM* parent = PoolWnd_ItemOfBin(w->binTree, parentId);
    if (!parent)
        return DROPEFFECT_NONE;
    // From here on there is no early return: each path must reach EditTx_End, so later steps test
    // hr or made instead.
    NKRESULT hr = EditTx_Begin(project, EDITKIND_MEDIABINS, L"Move/Copy Media Bin");
    if (NK_FAILED(hr))
        return DROPEFFECT_NONE;
    // The bins' state is saved before the import changes them; if that fails, nothing is imported
    // and made stays 0.
    hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_MEDIABINS, 0);
    if (NK_SUCCEEDED(hr))
        (void)EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
    uint32_t made = 0;
    tBINTREEITEM* madeItem = nullptr;
    if (NK_SUCCEEDED(hr))
        hr = BinTreeItem_Import(parent, block, size, &madeItem, nullptr);
    if (const tMEDIABIN* bin = BinTreeItem_GetBin(madeItem))
        made = bin->dwId;
    // A move is an import followed by deleting the original, in that order, so a failed import
    // loses nothing. The original is looked up only after the import, and only when the drag began
    // here in the same project.
    if (made && effect == DROPEFFECT_MOVE && g_BinDrag.project == project && g_BinDrag.node.kind == POOLNODE_BIN) {
        if (tBINTREEITEM* old = PoolWnd_ItemOfBin(w->binTree, g_BinDrag.node.binId))
            (void)BinTreeItem_Delete(old, nullptr, nullptr);
    }
    if (made)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, made ? 0 : 1);
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    PoolWnd_RebuildTree(w, false);
    if (HTREEITEM item = made ? PoolWnd_FindItem(w, TreeView_GetRoot(w->tree), {POOLNODE_BIN, made}) : nullptr)
        TreeView_EnsureVisible(w->tree, item);
    // What was made decides the outcome: an import that reports failure but still yields a bin is
    // kept and shows no error.
    if (NK_FAILED(hr) && !made)
        PoolWnd_ReportBinError(w->parent, hr);
    return made ? effect : DROPEFFECT_NONE;
}

// Also called by BeginBinDrag once its drag is over, to clear the drop highlight.
void PoolWnd_BinDropLeave(void* context)
{
    auto* w = static_cast<tPOOLWND*>(context);
    if (w->tree)
        TreeView_SelectDropTarget(w->tree, nullptr);
}

namespace {

void BeginBinDrag(tPOOLWND* w, HTREEITEM item)
{
    const tPOOLNODE* n = PoolWnd_NodeOf(w, item);
    tPROJECT* project = PoolWnd_Project();
    if (!n || !project || (n->kind != POOLNODE_BIN && n->kind != POOLNODE_BINROOT && n->kind != POOLNODE_SEARCH))
        return;
    std::vector<uint8_t> block;
    // Updates the bin items without touching w->nodes, so n stays valid until it is copied into
    // g_BinDrag.
    PoolWnd_SyncBinTree(w);
    // A search result travels as a bin of its media.
    const tBINTREEITEM* dragged = n->kind == POOLNODE_SEARCH ? PoolWnd_ItemOfResult(w, n->binId) : PoolWnd_ItemOfBin(w->binTree, n->binId);
    if (!BinTreeItem_Serialize(dragged, &block) || block.empty())
        return;
    // Must be set before the drag starts, since PoolWnd_BinDropHitTest and PoolWnd_BinDrop read it
    // while the drag runs, and cleared afterwards so that later drops do not pass for moves.
    g_BinDrag = {project, *n};
    (void)BinDrag_Run(std::move(block));
    // The press that began the drag must not turn into renaming the bin.
    TreeView_EndEditLabelNow(w->tree, TRUE);
    g_BinDrag = {};
    PoolWnd_BinDropLeave(w);
}

} // namespace

LRESULT PoolWnd_OnTreeNotify(tPOOLWND* w, NMHDR* hdr)
{
    switch (hdr->code) {
    case TVN_BEGINDRAGW:
        BeginBinDrag(w, reinterpret_cast<NMTREEVIEWW*>(hdr)->itemNew.hItem);
        return 0;
    case TVN_SELCHANGEDW: {
        // Media added elsewhere join the bin selected here.
        const tPOOLNODE node = PoolWnd_SelectedNode(w);
        // For anything but a bin the id passed is 0.
        MediaPoolWnd_SelectBin(PoolWnd_Project(), node.kind == POOLNODE_BIN ? node.binId : 0);
        PoolWnd_RefreshItems(w);
        return 0;
    }
    case TVN_BEGINLABELEDITW: {
        const auto* info = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        const tPOOLNODE* n = PoolWnd_NodeOf(w, info->item.hItem);
        // TRUE refuses the edit here, so only bins can be renamed in place.
        return n && n->kind == POOLNODE_BIN ? FALSE : TRUE;
    }
    case TVN_ENDLABELEDITW: {
        const auto* info = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        const tPOOLNODE* n = PoolWnd_NodeOf(w, info->item.hItem);
        if (!n || !info->item.pszText)
            return FALSE;   // cancelled
        // The flag covers just the rename call. If that call leads to PoolWnd_RebuildTree, the
        // items stay and only the image is updated.
        w->labelEdit = true;
        const NKRESULT hr = MediaPoolWnd_RenameBin(n->binId, info->item.pszText);
        w->labelEdit = false;
        if (NK_FAILED(hr)) {
            PoolWnd_ReportBinError(w->parent, hr);
            return FALSE;
        }
        // TRUE lets the tree view keep the typed text; the FALSE returns above restore the old
        // label.
        return TRUE;
    }
    case TVN_KEYDOWN: {
        const auto* key = reinterpret_cast<NMTVKEYDOWN*>(hdr);
        if (key->wVKey == VK_DELETE)
            DeleteNode(w, PoolWnd_SelectedNode(w));
        else if (key->wVKey == VK_F2)
            EditLabel(w, TreeView_GetSelection(w->tree));
        return 0;
    }
    case NM_RCLICK: {
        POINT screen = {};
        GetCursorPos(&screen);
        TVHITTESTINFO hit = {};
        // The hit test needs client coordinates, while the menu needs the untouched screen point,
        // so only the copy is converted.
        hit.pt = screen;
        ScreenToClient(w->tree, &hit.pt);
        HTREEITEM item = TreeView_HitTest(w->tree, &hit);
        if (item) {
            // A right click does not move the selection by itself; selecting first makes the menu
            // act on the highlighted item.
            TreeView_SelectItem(w->tree, item);
            BinsMenu(w, item, screen);
        }
        return 1;
    }
    default:
        return 0;
    }
}
