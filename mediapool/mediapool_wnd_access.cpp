// What the rest of the program asks of the Media Pool window: its state, selection, sort, view, bins
// and searches.
#include "mediapool/mediapool_wnd_internal.h"

namespace {

// The bin tree of the current project for one edit: the window's, brought up to date, else one
// made for the edit alone.
class CBinTree {
public:
    // The window's tree is used only when it belongs to the current project after the sync; in any
    // other case a tree is built into m_own. With no project, or when the build fails, m_root
    // stays null and Bin answers null for every id, so each edit has to be ready for a missing
    // item.
    CBinTree()
    {
        if (tPOOLWND* w = PoolWnd_Get()) {
            PoolWnd_SyncBinTree(w);
            if (w->binTree && BinTree_GetProject(w->binTree) == PoolWnd_Project()) {
                m_root = w->binTree;
                return;
            }
        }
        if (PoolWnd_Project() && NK_SUCCEEDED(BinTree_Build(&m_own, PoolWnd_Project())))
            m_root = m_own;
    }
    // Only the tree made here is destroyed. A tree borrowed from the window sits in m_root alone,
    // with m_own still null, and goes on belonging to the window.
    ~CBinTree() { BinTree_Destroy(m_own); }
    // A copy would hold the same m_own and destroy it a second time.
    CBinTree(const CBinTree&) = delete;
    CBinTree& operator=(const CBinTree&) = delete;
    tBINTREEITEM* Bin(uint32_t id) const { return m_root ? PoolWnd_ItemOfBin(m_root, id) : nullptr; }

private:
    // The tree that Bin searches: either the window's or the same pointer as m_own.
    tBINTREEITEM* m_root = nullptr;
    tBINTREEITEM* m_own = nullptr;
};

// Pictures of media whose content changed are drawn again.
void DropChangedThumbnails(tPOOLWND* w)
{
    tPROJECT* project = PoolWnd_Project();
    // With no thumbnail entries there is nothing to drop, so the pool is not walked.
    if (!project || !w->thumbs.entries)
        return;
    std::vector<const tMEDIA*> changed;
    {
        // The lock covers the walk over the pool's nodes; the cache is worked on after it is
        // released.
        CProjectLock hold(project, 0);
        tMEDIAPOOL* pool = &project->mediaPool;
        for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n && n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n))
            if (n->pMedia && (n->pMedia->dwFlags & MEDIAF_CONTENTCHANGED))
                changed.push_back(n->pMedia);
    }
    PoolThumbCache_DropStale(&w->thumbs, changed);
}

} // namespace

// Brings the tree, the thumbnails and the list up to date, in that order, for one round of
// changes. Nothing happens until the window has its parent.
void MediaPoolWnd_OnChange(tDOCKITEM* item, uint32_t changes, uint32_t projectChanges)
{
    tPOOLWND* w = PoolWnd_Of(item);
    if (!w || !w->parent)
        return;
    // A tree that still shows another project counts as changed bins even without the flag, which
    // covers a project being opened or closed.
    const bool binsChanged = (projectChanges & PRJCHG_MEDIABINS) || w->treeProject != PoolWnd_Project();
    if (binsChanged) {
        // The node count and the project are noted before the rebuild to tell afterwards whether
        // the tree took another shape. Five nodes that become four after a deletion end the work
        // here; a renamed bin leaves five and the same project, so the list is refreshed further
        // down.
        const size_t before = w->nodes.size();
        const tPROJECT* shown = w->treeProject;
        PoolWnd_RebuildTree(w, false);
        if (before != w->nodes.size() || shown != w->treeProject)
            return;   // the rebuild refreshed the list
    }
    if (changes & CHG_MEDIAPOOL)
        DropChangedThumbnails(w);
    if (changes & (CHG_MEDIAPOOL | 0x80) || binsChanged)
        PoolWnd_RefreshItems(w);
}

// The checks come before the first write, so on false the caller's structure is left as it was.
bool MediaPoolWnd_GetState(tMEDIAPOOLSTATE* state)
{
    tPOOLWND* w = PoolWnd_Get();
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
    // Cleared first, so a structure used for several calls doesn't gather the ids of earlier ones.
    state->mediaIds.clear();
    for (const auto& item : w->items)
        state->mediaIds.push_back(item->mediaId);
    // Kind and id come from one reading of the selection and therefore belong to the same node.
    const tPOOLNODE node = PoolWnd_SelectedNode(w);
    state->selectedKind = node.kind;
    state->selectedBinId = node.binId;
    state->thumbnailCount = PoolThumbCache_GetCount(&w->thumbs);
    state->currentColumn = w->currentColumn;
    return true;
}

bool MediaPoolWnd_HasThumbnail(int32_t mediaId)
{
    tPOOLWND* w = PoolWnd_Get();
    if (!w)
        return false;
    // Only the listed media are looked through: one that is in the pool but not in the list shown
    // now gives false, whatever the cache holds.
    for (const auto& item : w->items)
        if (item->mediaId == mediaId)
            return PoolThumbCache_Contains(&w->thumbs, item->media);
    return false;
}

// Selects the rows whose media is used by one of the events or has the given id, and returns how
// many there were. Null events and a negative id each switch off their half of the test, and both
// halves can be used in one call.
int32_t MediaPoolWnd_SelectMedia(const tNKLIST* events, int32_t mediaId, int showAll, int extend)
{
    tPOOLWND* w = PoolWnd_Get();
    if (!w || !w->list)
        return 0;
    std::vector<const tMEDIA*> wanted;
    if (events) {
        tPROJECT* project = PoolWnd_Project();
        CProjectLock hold(project, 0);
        for (int32_t i = 0; i < events->nCount; ++i) {
            const auto* e = static_cast<tEVENT* const*>(events->pItems)[i];
            // Events without an active take, or whose take has no media, add nothing.
            if (e && e->pActiveTake && e->pActiveTake->pMedia)
                wanted.push_back(e->pActiveTake->pMedia);
        }
    }
    // The list must show all media before rows are matched, since a media outside the selected bin
    // has no row. Selecting the root item refills the list; if it is selected already, no
    // selection change would come, so the list is refreshed directly.
    if (showAll && w->tree) {
        HTREEITEM first = TreeView_GetRoot(w->tree);
        if (first && TreeView_GetSelection(w->tree) != first)
            TreeView_SelectItem(w->tree, first);   // the list rebuilds to all media
        else
            PoolWnd_RefreshItems(w);
    }
    // The flag stays up over all the state changes below and comes down before the status bar and
    // toolbar are brought up to date, once for the whole selection.
    w->rebuilding = true;
    // Index -1 addresses every row. With extend the rows selected earlier stay so, and the matches
    // are added to them.
    if (!extend)
        ListView_SetItemState(w->list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    int first = -1, count = 0;
    for (size_t i = 0; i < w->items.size(); ++i) {
        const tPOOLITEM* item = w->items[i].get();
        // The check for a negative id keeps the "no id" value -1 from being compared with the
        // rows' ids.
        const bool match = (mediaId >= 0 && item->mediaId == mediaId) ||
                           std::find(wanted.begin(), wanted.end(), item->media) != wanted.end();
        if (!match)
            continue;
        const int row = static_cast<int>(i);
        UINT state = LVIS_SELECTED;
        // Only the first match takes the focus, because a list view has one focused row and the
        // window's commands for a single media work on that row.
        if (first < 0) {
            first = row;
            state |= LVIS_FOCUSED;
        }
        ListView_SetItemState(w->list, row, state, state);
        ++count;
    }
    w->rebuilding = false;
    if (first >= 0) {
        // The selection mark is where a later Shift+click starts its range; without it the range
        // would start from a row of the former selection.
        ListView_SetSelectionMark(w->list, first);
        ListView_EnsureVisible(w->list, first, FALSE);
    }
    if (w->status)
        InvalidateRect(w->status, nullptr, TRUE);
    PoolWnd_UpdateToolbar(w);
    return count;
}

NKRESULT MediaPoolWnd_ShowAndSelect(HWND frame, const tNKLIST* events, int extend)
{
    // Showing must not toggle a floating pool closed, as View > Media Pool would.
    if (tPOOLWND* w = PoolWnd_Get()) {
        if (HWND h = WindowHook_DockItemWindow(w->item))
            SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    } else {
        const NKRESULT hr = MediaPoolWnd_Show(frame, 0);
        if (NK_FAILED(hr))
            return hr;
    }
    // Showing can succeed without leaving a window to select in, so this is asked again before
    // going on.
    if (!PoolWnd_Get())
        return NK_E_FAIL;
    // The whole pool is listed first, so the events' media are found whichever bin was selected.
    // NK_S_FALSE tells that the pool is shown but no row matched.
    return MediaPoolWnd_SelectMedia(events, -1, 1, extend) > 0 ? NK_S_OK : NK_S_FALSE;
}

void MediaPoolWnd_SetSortColumn(int32_t column, bool ascending)
{
    if (tPOOLWND* w = PoolWnd_Get()) {
        // The order is stored even while there is no list; the rows are sorted again only when one
        // exists.
        PoolSort_SetColumn(&w->sort, column, ascending);
        if (w->list)
            PoolWnd_Resort(w);
    }
}

void MediaPoolWnd_SetView(int32_t view, int next)
{
    if (tPOOLWND* w = PoolWnd_Get())
        PoolWnd_SetView(w, view, next != 0);
}

HTREEITEM MediaPoolWnd_FindTreeItem(int32_t kind, uint32_t binId)
{
    tPOOLWND* w = PoolWnd_Get();
    // The kind is needed next to the id because bins take their ids from the project and search
    // results from the window's own counter, so the same number can occur in both.
    return w && w->tree ? PoolWnd_FindItem(w, TreeView_GetRoot(w->tree), {kind, binId}) : nullptr;
}

NKRESULT MediaPoolWnd_CreateBin(uint32_t parentId, const wchar_t* name, uint32_t* newId)
{
    // Set before the first check, so each failing way out leaves 0 in it.
    if (newId)
        *newId = 0;
    // Null is let through on purpose: it reaches BinTreeItem_NewBin as the request for a default
    // name. An empty string is tested like any other name.
    if (name && !PoolWnd_NameFits(name))
        return NK_E_INVALIDARG;
    // Made before the step starts and alive until it has returned, since the lambda holds it by
    // reference.
    CBinTree tree;
    return PoolWnd_BinStep(PoolWnd_Project(), L"Create Media Bin", [&](tPROJECT*, bool* changed) {
        tBINTREEITEM* parent = tree.Bin(parentId);
        // An unknown parent id, or no tree at all, ends the step with nothing changed.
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
    if (!PoolWnd_NameFits(name))
        return NK_E_INVALIDARG;
    return PoolWnd_BinStep(PoolWnd_Project(), L"Rename Media Bin", [&](tPROJECT* p, bool* changed) {
        tMEDIABIN* bin = PoolWnd_BinOf(p, binId);
        // A bin without a parent is the root bin, which keeps its name.
        if (!bin || !bin->pParent)
            return NK_E_INVALIDARG;
        // The same name is a success that changes nothing. The comparison minds case, so "clips"
        // to "Clips" goes on to MediaBin_SetName.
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
    return PoolWnd_BinStep(PoolWnd_Project(), L"Delete Media Bin", [&](tPROJECT*, bool* changed) {
        tBINTREEITEM* item = tree.Bin(binId);
        // Only a return of 1 from the deletion counts as a change.
        if (BinTreeItem_GetKind(item) != BINITEM_BIN)
            return NK_E_INVALIDARG;   // the root stays
        *changed = BinTreeItem_Delete(item, nullptr, nullptr) == 1;
        return NK_S_OK;
    });
}

NKRESULT MediaPoolWnd_MoveMediaToBin(const std::vector<int32_t>& mediaIds, uint32_t sourceBinId, uint32_t targetBinId)
{
    CBinTree tree;
    return PoolWnd_BinStep(PoolWnd_Project(), L"Add Media to Bin", [&](tPROJECT*, bool* changed) {
        tBINTREEITEM* target = tree.Bin(targetBinId);
        // Source 0 means the media are only added. A source id that isn't found gives null too and
        // has the same effect.
        tBINTREEITEM* source = sourceBinId ? tree.Bin(sourceBinId) : nullptr;
        if (BinTreeItem_GetKind(target) != BINITEM_BIN)
            return NK_E_INVALIDARG;
        for (int32_t id : mediaIds) {
            // Adding comes before removing, so a media that can't be added is still in its source
            // bin when the step returns the error.
            const NKRESULT hr = BinTreeItem_AddMedia(target, id);
            if (NK_FAILED(hr))
                return hr;
            *changed = *changed || hr == NK_S_OK;
            // Repeats until the source has no entry for the id: if media 4 stands there twice, two
            // rounds delete both and the third lookup ends the loop. With source and target the
            // same, nothing is removed, as that would take out the entry the target has to keep.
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
    // This edit doesn't run through PoolWnd_BinStep as the others do. The window's tree is
    // therefore rebuilt here, whatever the result, and item is not used after that.
    const NKRESULT hr = BinTreeItem_RemoveMedia(item, mediaIds);
    if (tPOOLWND* w = PoolWnd_Get())
        PoolWnd_RebuildTree(w, false);
    return hr;
}

NKRESULT MediaPoolWnd_RenameMedia(int32_t mediaId, const wchar_t* name)
{
    tPROJECT* project = PoolWnd_Project();
    tMEDIA* media = nullptr;
    // The order of the tests matters: the name is checked for null before its first character is
    // read, and media only after the lookup has set it.
    if (!project || !name || !name[0] || NK_FAILED(MediaPool_FindById(&project->mediaPool, mediaId, &media)) || !media ||
        (media->dwFlags & MEDIAF_OFFLINE))
        return NK_E_INVALIDARG;
    if (!(media->dwFlags & MEDIAF_META)) {
        // A file's name is its path: the file is renamed in its folder and every use follows it.
        if (tPOOLWND* w = PoolWnd_Get())
            PoolWnd_StopPreview(w);
        int32_t id = -1;
        const NKRESULT hr = WindowHook_ReplaceOrRenameMedia(media, &id, name, 0);
        if (NK_FAILED(hr))
            return hr;
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
        Project_SetExtraDirtyFlag(project, 1);
        return NK_S_OK;
    }
    // The limit holds for display names only, as files have left by the branch above: 255
    // characters pass, 256 are refused.
    if (wcslen(name) > 255)
        return NK_E_INVALIDARG;
    NKRESULT hr;
    {
        // Taken with 1 because the media is written here; the walks that only read the pool pass
        // 0.
        CProjectLock hold(project, 1);
        hr = Media_SetDisplayName(media, name, 1);
    }
    if (NK_FAILED(hr))
        return hr;
    // Reached only after the name was set, so a refused name leaves neither the media nor the pool
    // marked as changed.
    media->dwFlags |= MEDIAF_CHANGED;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return NK_S_OK;
}

bool MediaPoolWnd_ToggleColumn(int32_t column)
{
    tPOOLWND* w = PoolWnd_Get();
    return w && w->list && PoolWnd_ToggleColumn(w, column);
}

bool MediaPoolWnd_IsColumnVisible(int32_t column)
{
    tPOOLWND* w = PoolWnd_Get();
    // A column counts as visible when it is in the list at all, even at width zero, while
    // PoolWnd_ToggleColumn counts only columns that have a width.
    return w && w->list && PoolWnd_IndexOfColumn(w->list, column) >= 0;
}

namespace {

// Gathers the media ids of a bin and of all bins below it, each id once, in the order they are
// met. A bin with media 7 and a sub-bin with 7 and 9 gives 7, 9. A null bin adds nothing.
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
    tPOOLWND* w = PoolWnd_Get();
    tPROJECT* project = PoolWnd_Project();
    if (resultId)
        *resultId = 0;
    if (!w || !project || !search)
        return 0;
    const tPOOLNODE node = PoolWnd_SelectedNode(w);
    std::vector<int32_t> found;
    {
        // Held for collecting and matching together, so the pool stays the same between the two.
        CProjectLock hold(project, 0);
        tMEDIAPOOL* pool = &project->mediaPool;
        std::vector<int32_t> candidates;
        bool all = node.kind == POOLNODE_ALLMEDIA;
        // A search made on an earlier result looks only through that result's entries and so
        // narrows it.
        if (node.kind == POOLNODE_SEARCH) {
            std::vector<tMEDIABINENTRY*> entries;
            (void)BinTreeItem_ListEntries(PoolWnd_ItemOfResult(w, node.binId), &entries);
            for (const tMEDIABINENTRY* e : entries)
                candidates.push_back(e->nMediaId);
        } else if (!all) {
            // A bin that no longer exists leaves the candidates empty, and the search ends with
            // the message that nothing was found.
            CollectBinMedia(PoolWnd_BinOf(project, node.binId), &candidates);
        }
        // The pool is walked and the candidates are looked up in it, not the other way round. The
        // result thus follows the pool's order, and a candidate whose media has left the pool
        // drops out.
        for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n && n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n)) {
            if (!n->pMedia || (!all && std::find(candidates.begin(), candidates.end(), n->pMedia->nMediaId) == candidates.end()))
                continue;
            // A temporary item filled for the match alone; the window's own rows are not touched
            // and need not list the media.
            tPOOLITEM item;
            PoolItem_Fill(&item, n->pMedia, project);
            PoolItem_LoadFile(&item, nullptr);
            if (PoolSearch_Matches(&item, search))
                found.push_back(n->pMedia->nMediaId);
        }
    }
    if (found.empty()) {
        // Shown after the lock's block has ended, so the project isn't held while the box waits
        // for the user.
        WindowHook_MsgBox(WindowHook_FrameWindow(), MB_ICONINFORMATION | MB_OK, L"No media was found that matches your search.");
        return 0;
    }
    wchar_t name[260] = L"";
    PoolSearch_ResultName(search, name, 260);
    // The result is hung into the window's tree, which has to be current before it gets a new
    // item.
    PoolWnd_SyncBinTree(w);
    tBINTREEITEM* item = nullptr;
    if (!w->binTree || NK_FAILED(BinTreeItem_AddSearchResults(&item, w->binTree, found, name)))
        return 0;
    // Ids come from a rising counter, so a result that is removed doesn't pass its id on to the
    // next one.
    const uint32_t id = w->nextResult++;
    w->results.push_back({id, item});
    PoolWnd_RebuildTree(w, true);
    // The rebuild has to come first: only then is there a tree item for the new id to select.
    if (HTREEITEM item = PoolWnd_FindItem(w, TreeView_GetRoot(w->tree), {POOLNODE_SEARCH, id}))
        TreeView_SelectItem(w->tree, item);
    if (resultId)
        *resultId = id;
    return static_cast<int32_t>(found.size());
}

NKRESULT MediaPoolWnd_SaveSearchAsBin(uint32_t resultId, uint32_t* binId)
{
    tPOOLWND* w = PoolWnd_Get();
    if (binId)
        *binId = 0;
    if (!w)
        return NK_E_UNEXPECTED;
    auto it = std::find_if(w->results.begin(), w->results.end(), [&](const auto& r) { return r.id == resultId; });
    if (it == w->results.end())
        return NK_E_INVALIDARG;
    tBINTREEITEM* search = it->item;
    PoolWnd_SyncBinTree(w);
    uint32_t made = 0;
    const NKRESULT hr = PoolWnd_BinStep(PoolWnd_Project(), L"Save as Bin", [&](tPROJECT*, bool* changed) {
        const tMEDIABIN* bin = BinTreeItem_GetBin(BinTreeItem_SaveSearchAsBin(search));
        if (!bin)
            return NK_E_FAIL;
        *changed = true;
        // The id is kept instead of the pointer, because it is still good for finding the bin
        // after the tree is rebuilt.
        made = bin->dwId;
        return NK_S_OK;
    });
    if (NK_FAILED(hr))
        return hr;
    // Looked up again by id, as an iterator into the vector is valid only while no entry is added
    // or erased.
    const auto saved = std::find_if(w->results.begin(), w->results.end(), [&](const auto& r) { return r.id == resultId; });
    // The result goes only after the bin was made; when saving fails, the function has already
    // returned and the result stays in the tree.
    if (saved != w->results.end()) {
        (void)BinTreeItem_Delete(saved->item, nullptr, nullptr);
        w->results.erase(saved);
    }
    PoolWnd_RebuildTree(w, true);
    if (HTREEITEM item = PoolWnd_FindItem(w, TreeView_GetRoot(w->tree), {POOLNODE_BIN, made}))
        TreeView_SelectItem(w->tree, item);
    if (binId)
        *binId = made;
    return hr;
}
