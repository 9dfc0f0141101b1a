// The Media Pool window's media list: its items, views and layout, thumbnails, media drags and
// in-place cell edits.
#include "mediapool/mediapool_wnd_internal.h"
#include "framework/helpers.h"

// ---- The items ----

// The column id of a list column (its sub-item is its id), -1 for none.
int32_t PoolWnd_ColumnOfIndex(HWND list, int index)
{
    // Only the sub-item number is asked for. It names the column for good, while the index shifts
    // with which columns are shown.
    LVCOLUMNW c = {};
    c.mask = LVCF_SUBITEM;
    if (!list || index < 0 || !ListView_GetColumn(list, index, &c))
        return -1;
    // Anything outside 0 to POOLCOL_COUNT - 1 counts as no column, so a result that is not -1 is a
    // valid column id.
    return c.iSubItem >= 0 && c.iSubItem < POOLCOL_COUNT ? c.iSubItem : -1;
}

// The reverse of PoolWnd_ColumnOfIndex, found by trying each header item. The result is the list's
// column index, not its place on screen, which the column order array holds. It is -1 when the
// column is not shown or there is no list.
int PoolWnd_IndexOfColumn(HWND list, int32_t id)
{
    HWND header = list ? ListView_GetHeader(list) : nullptr;
    const int count = header ? Header_GetItemCount(header) : 0;
    for (int i = 0; i < count; ++i)
        if (PoolWnd_ColumnOfIndex(list, i) == id)
            return i;
    return -1;
}

namespace {

// Sorts w->items in place. Only the owning pointers move, so a tPOOLITEM keeps its address, but
// row numbers taken earlier no longer name the same media.
void SortItems(tPOOLWND* w)
{
    const tPOOLSORT sort = w->sort;
    std::vector<tPOOLITEM*> all;
    all.reserve(w->items.size());
    for (const auto& item : w->items)
        all.push_back(item.get());
    // The comparisons below work on these same items, so this has to come before the sort.
    PoolItems_PrepareSort(all, &sort);
    // Stable, so rows that compare equal keep the order they had: the pool's, bin's or search's
    // order after a refresh, the previous sort's order after a header click.
    std::stable_sort(w->items.begin(), w->items.end(),
                     [&sort](const std::unique_ptr<tPOOLITEM>& a, const std::unique_ptr<tPOOLITEM>& b) {
                         return PoolSort_Compare(&sort, a.get(), b.get()) < 0;
                     });
}

} // namespace

// Puts the arrow on the primary sort column and takes it off the others. A secondary sort key gets
// no mark.
void PoolWnd_ShowSortMark(tPOOLWND* w)
{
    HWND header = w->list ? ListView_GetHeader(w->list) : nullptr;
    if (!header)
        return;
    const int count = Header_GetItemCount(header);
    for (int i = 0; i < count; ++i) {
        HDITEMW h = {};
        h.mask = HDI_FORMAT;
        // The present format is read first, so that only the two arrow bits change and the rest,
        // such as the text alignment, is written back as it was.
        Header_GetItem(header, i, &h);
        h.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (PoolWnd_ColumnOfIndex(w->list, i) == w->sort.primary)
            h.fmt |= w->sort.primaryUp ? HDF_SORTUP : HDF_SORTDOWN;
        Header_SetItem(header, i, &h);
    }
}

// The media ids of the list's selected rows.
std::vector<int32_t> PoolWnd_SelectedMedia(tPOOLWND* w)
{
    // Ids come out in row order. A row is a direct index into w->items, and the bounds check
    // covers moments when the list's count and the vector differ.
    std::vector<int32_t> ids;
    for (int i = ListView_GetNextItem(w->list, -1, LVNI_SELECTED); i >= 0;
         i = ListView_GetNextItem(w->list, i, LVNI_SELECTED))
        if (static_cast<size_t>(i) < w->items.size())
            ids.push_back(w->items[static_cast<size_t>(i)]->mediaId);
    return ids;
}

// The list shows the media of the selected tree item: the whole pool for "All Media", a bin's own
// entries for a bin. The selection follows its media through the rebuild.
void PoolWnd_RefreshItems(tPOOLWND* w)
{
    if (!w->list)
        return;
    // Selection and focus are noted as media ids before the items are cleared, since rows can only
    // be turned into ids through the old items.
    const std::vector<int32_t> selectedIds = PoolWnd_SelectedMedia(w);
    const int focused = ListView_GetNextItem(w->list, -1, LVNI_FOCUSED);
    const int32_t focusedId =
        focused >= 0 && static_cast<size_t>(focused) < w->items.size() ? w->items[static_cast<size_t>(focused)]->mediaId : -1;
    // Cleared before the project is checked, so without a project the list ends up empty instead
    // of keeping old rows.
    w->items.clear();
    tPROJECT* project = PoolWnd_Project();
    const tPOOLNODE node = PoolWnd_SelectedNode(w);
    if (project) {
        // Held while the pool and the bins are walked and the items are filled, because the loops
        // follow raw pointers into the project. It ends before the list control is touched.
        CProjectLock hold(project, 0);
        tMEDIAPOOL* pool = &project->mediaPool;
        // Bins and searches hold media ids, not records, so this map turns an id into its record.
        // An id that is not in the pool is skipped below.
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
            (void)BinTreeItem_ListEntries(PoolWnd_ItemOfResult(w, node.binId), &entries);
            for (auto e = entries.rbegin(); e != entries.rend(); ++e)
                if (auto it = byId.find((*e)->nMediaId); it != byId.end())
                    shown.push_back(it->second);
        } else if (node.kind == POOLNODE_BIN) {
            // A bin id that is no longer found gives null, and the loop then shows nothing.
            const tMEDIABIN* bin = MediaBin_FindBinById(project, Project_GetMediaBinRoot(project), node.binId);
            for (int32_t i = 0; bin && i < MediaBin_GetItemCount(bin); ++i) {
                const void* child = MediaBin_GetItem(bin, i);
                // Bins inside this bin are passed over: their media show only when they are
                // selected themselves.
                if (MediaBin_ItemKind(child) != MEDIABIN_KIND_ENTRY)
                    continue;
                auto it = byId.find(static_cast<const tMEDIABINENTRY*>(child)->nMediaId);
                // A media entered twice in a bin gets one row, at its first place.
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
    // The state changes below send LVN_ITEMCHANGED while this function still runs. The flag keeps
    // PoolWnd_OnListNotify from starting a preview or updating the toolbar for each of them; the
    // toolbar is updated once at the end.
    w->rebuilding = true;
    // The list stores no rows of its own; it gets a count and asks for text and images through
    // LVN_GETDISPINFOW. The flag keeps the scroll position.
    ListView_SetItemCountEx(w->list, static_cast<int>(w->items.size()), LVSICF_NOSCROLL);
    // Index -1 means all rows. States belong to row numbers, so old ones would otherwise stay on
    // rows that now show other media.
    ListView_SetItemState(w->list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // States are given back by id. If media 7 was selected in row 4 and now sorts into row 0, row
    // 0 is selected; media no longer shown just drop out.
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
    PoolWnd_UpdateToolbar(w);
}

// Reorders the items already loaded without going back to the project. The ids are taken before
// the sort and looked up after it, as a row number means another media by then.
void PoolWnd_Resort(tPOOLWND* w)
{
    const std::vector<int32_t> ids = PoolWnd_SelectedMedia(w);
    SortItems(w);
    ListView_SetItemState(w->list, -1, 0, LVIS_SELECTED);
    for (size_t i = 0; i < w->items.size(); ++i)
        if (std::find(ids.begin(), ids.end(), w->items[i]->mediaId) != ids.end())
            ListView_SetItemState(w->list, static_cast<int>(i), LVIS_SELECTED, LVIS_SELECTED);
    PoolWnd_ShowSortMark(w);
    InvalidateRect(w->list, nullptr, TRUE);
}

// ---- Views and layout ----

void PoolWnd_SetView(tPOOLWND* w, int32_t view, bool next)
{
    // With next set, the view passed in is ignored and the views go round: 0, 1, 2, then (2 + 1) %
    // 3 = 0 again.
    if (next)
        view = (w->view + 1) % 3;
    // Also guards the table below, which is indexed by view. Its order has to match the POOLVIEW_
    // values.
    if (view < 0 || view > 2)
        return;
    w->view = view;
    if (w->list) {
        static constexpr DWORD kStyles[3] = {LVS_ICON, LVS_LIST, LVS_REPORT};
        const DWORD style = static_cast<DWORD>(GetWindowLongW(w->list, GWL_STYLE));
        // Only the type bits are swapped, so the list's other styles survive the change of view.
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

// The height of one line in the UI font, taken from the screen's device context so that no window
// is needed. The class name only serves as sample text; its width is not used.
int PoolWnd_StatusHeight()
{
    HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    SIZE s = {};
    GetTextExtentPoint32W(dc, kStatusClass, static_cast<int>(wcslen(kStatusClass)), &s);
    // The old font goes back in before the device context is released, as GDI expects.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s.cy;
}

// Keeps the tree at least kMinPane wide and the splitter that far from the right edge. With a tree
// width of 100, a window of 120 gives min(100, 88) = 88; one of 50 gives 18, raised to 32. The
// wanted width in the record stays untouched, so the tree grows back with the window.
int PoolWnd_SplitterX(const tPOOLWND* w, int width)
{
    return w->treeWidth < kMinPane ? kMinPane : std::max(kMinPane, std::min(w->treeWidth, width - kMinPane));
}

// Places the toolbar across the top, the tree on the left, the list on the right and a status area
// of two text lines under the list. The tree ends level with the list.
void PoolWnd_Layout(tPOOLWND* w)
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
    // The height left under the toolbar. With a height of 400, a top of 30 and lines of 16, a is
    // 370 and b is 338, so the status starts at 368 and its 32 pixels end at 400.
    const int a = std::max(0, height - top);
    const int line = PoolWnd_StatusHeight();
    const int x = PoolWnd_SplitterX(w, width);
    const int b = std::max(0, a - 2 * line);
    HDWP batch = BeginDeferWindowPos(4);
    // DeferWindowPos may hand back a different handle, so each call has to use the last result. It
    // returns null on failure, after which the remaining moves and the final EndDeferWindowPos are
    // skipped. Windows not created yet are passed over.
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

namespace {

// ---- The list ----

void OnGetDispInfo(tPOOLWND* w, NMLVDISPINFOW* info)
{
    // The cast turns a negative row into a huge number, so one comparison rejects both ends.
    const size_t row = static_cast<size_t>(info->item.iItem);
    if (row >= w->items.size())
        return;
    tPOOLITEM* item = w->items[row].get();
    if (info->item.mask & LVIF_TEXT) {
        const int32_t column = info->item.iSubItem >= 0 && info->item.iSubItem < POOLCOL_COUNT ? info->item.iSubItem : POOLCOL_NAME;
        const std::wstring text = PoolItem_GetColumnText(item, column);
        // Copies into the list's own buffer, cut to cchTextMax with the terminator included.
        lstrcpynW(info->item.pszText, text.c_str(), info->item.cchTextMax);
    }
    // Image 0 is the blank box, which only reserves the space that DrawThumbnail paints over.
    // Other views use the item's own icon.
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
    // LVM_GETITEMRECT reads the wanted part of the item from the rectangle's left field before it
    // fills the rectangle in.
    box.left = LVIR_ICON;
    if (!SendMessageW(w->list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&box)))
        return;
    // Centres the 96 pixel box in the icon area: an area from 10 to 130 gives x = 10 + (120 - 96)
    // / 2 = 22.
    const int x = box.left + (box.right - box.left - kThumbBox) / 2, y = box.top + (box.bottom - box.top - kThumbBox) / 2;
    const COLORREF face = GetSysColor(COLOR_WINDOW);
    // Blue, green, red order, as in a DIB's pixels, whereas a COLORREF keeps red in its lowest
    // byte.
    const uint8_t background[4] = {GetBValue(face), GetGValue(face), GetRValue(face), 255};
    BITMAPINFOHEADER* dib = nullptr;
    RECT picture = {};
    if (item->media && NK_SUCCEEDED(PoolThumbCache_Get(&w->thumbs, item->media, &dib, kThumbBox, kThumbBox, background,
                                                        &picture)) &&
        dib) {
        // A negative biHeight marks a DIB stored from the top down; the drawing call needs the
        // plain row count.
        const int height = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(dib->biWidth), static_cast<DWORD>(height), 0, 0, 0,
                          static_cast<UINT>(height), NkDibGetBits(dib), reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
        return;
    }
    // Without a picture, the 32 pixel icon goes in the middle of the box, (96 - 32) / 2 = 32
    // pixels in from its left and top.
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
        // Only the focused row asks for the stage after painting, so the frame goes on top of the
        // finished cell and other rows cost nothing extra.
        return static_cast<int>(cd->nmcd.dwItemSpec) == ListView_GetNextItem(w->list, -1, LVNI_FOCUSED)
                   ? CDRF_NOTIFYPOSTPAINT
                   : CDRF_DODEFAULT;
    case CDDS_ITEMPOSTPAINT: {
        // This is -1 when the current column is not shown, and then no frame is drawn.
        const int index = PoolWnd_IndexOfColumn(w->list, w->currentColumn);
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
        // Counted once per paint of the list, before its items, so thumbnails fetched in the same
        // pass see the same count.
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
    // The flag is cleared at once, so a drag is ended only one time.
    if (!w->mediaDrag)
        return;
    w->mediaDrag = false;
    // The highlighted tree item is the only record of the drop target, so it is read before the
    // highlight is removed.
    HTREEITEM target = w->tree ? TreeView_GetDropHilight(w->tree) : nullptr;
    if (w->tree)
        TreeView_SelectDropTarget(w->tree, nullptr);
    if (GetCapture() == w->parent)
        ReleaseCapture();
    const tPOOLNODE* n = drop ? PoolWnd_NodeOf(w, target) : nullptr;
    // Dropping on the bin the media came from changes nothing. From "All Media" or a search the
    // source is 0.
    if (!n || n->kind != POOLNODE_BIN || n->binId == w->dragSourceBin)
        return;
    // Ctrl is read at the drop, not at the start of the drag. Source 0 means there is no bin to
    // take the media out of, so they are only added to the target.
    const uint32_t source = (GetKeyState(VK_CONTROL) & 0x8000) ? 0 : w->dragSourceBin;
    const NKRESULT hr = MediaPoolWnd_MoveMediaToBin(PoolWnd_SelectedMedia(w), source, n->binId);
    if (NK_FAILED(hr))
        PoolWnd_ReportBinError(w->parent, hr);
}

// Highlights the bin under the point, given in the parent's client coordinates. Other nodes clear
// the highlight, which is how EndMediaDrag and the cursor know that a drop there does nothing.
void DragOver(tPOOLWND* w, POINT clientPt)
{
    if (!w->tree)
        return;
    TVHITTESTINFO hit = {};
    hit.pt = clientPt;
    MapWindowPoints(w->parent, w->tree, &hit.pt, 1);
    HTREEITEM item = TreeView_HitTest(w->tree, &hit);
    const tPOOLNODE* n = PoolWnd_NodeOf(w, item);
    TreeView_SelectDropTarget(w->tree, n && n->kind == POOLNODE_BIN ? item : nullptr);
}

// The cursor for a drop site's answer: the system's "no" cursor when refused.
void SetDropCursor(LRESULT answer)
{
    // Only 32648 counts as a refusal; every other answer gets the arrow.
    SetCursor(Wnd_SystemCursor(answer == 32648 ? IDC_NO : IDC_ARROW));
}

// True only when the tree itself is the topmost window at the point. A window lying over it, or a
// child of it such as a label edit, does not count.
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
    PoolWnd_StopPreview(w);
    tNKLIST* list = MediaPool_BuildOpenList(PoolWnd_SelectedRecords(w));
    if (!list)
        return;
    // When the drag is refused no loop starts, and the list built above is freed here, as on the
    // normal way out.
    if (!WindowHook_DropSiteDragEnter(list, static_cast<int>(kSlot))) {
        OpenList_Destroy(list);
        return;
    }
    w->dragList = list;
    const tPOOLNODE node = PoolWnd_SelectedNode(w);
    w->mediaDrag = true;
    w->dragSourceBin = node.kind == POOLNODE_BIN ? node.binId : 0;
    // The capture is both the source of mouse messages and the loop's condition: when another
    // window takes it, the loop ends without a drop.
    SetCapture(w->parent);
    bool drop = false;
    MSG msg = {};
    while (GetCapture() == w->parent) {
        // Zero means WM_QUIT, which has now been taken from the queue. It is posted again so that
        // the outer message loop sees it too.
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
            // Moves are used up here and not dispatched, like the button or key that ends the
            // drag. Other messages go on to their windows, so painting and timers keep working.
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
    // Called on every way out of the loop, because it also clears the highlight and releases the
    // capture. The media join a bin only for a drop on the tree.
    EndMediaDrag(w, drop && onTree);
    if (drop && !onTree) {
        const HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
        (void)WindowHook_DropSiteDrop(list, screen.x, screen.y, 0);
        SetCursor(old);
    } else {
        // Each accepted DragEnter is closed by one drop or one leave. A drop on the tree takes the
        // leave, since the frame's drop site has no part in it.
        WindowHook_DropSiteDragLeave();
    }
    // Cleared before the list is destroyed, so the record never points at freed media.
    w->dragList = nullptr;
    OpenList_Destroy(list);
}

// Stores a comment or tape name as one undo step: the media is saved first, then changed under the
// project lock. If the save fails the text is not touched.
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
    // Flags the change in g_PendingChanges; this function does not refresh the list itself.
    if (set)
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return set;
}

void EditCell(tPOOLWND* w, int row, int32_t column)
{
    tPROJECT* project = PoolWnd_Project();
    // A column that is not shown has no cell to edit, so this gives up before anything scrolls.
    const int index = PoolWnd_IndexOfColumn(w->list, column);
    if (!project || index < 0 || row < 0 || static_cast<size_t>(row) >= w->items.size())
        return;
    tMEDIA* media = w->items[static_cast<size_t>(row)]->media;
    const wchar_t* now = column == POOLCOL_COMMENT ? media->pszComment : media->pszTapeName;
    // Scrolled into view before the cell is measured, as scrolling would move the rectangle.
    ListView_EnsureVisible(w->list, row, FALSE);
    RECT r = {};
    if (!ListView_GetSubItemRect(w->list, row, index, LVIR_LABEL, &r))
        return;
    // The longest texts the cells take: 255 for a comment, 1,024 for a tape name.
    const int capacity = column == POOLCOL_COMMENT ? 256 : 1025;
    std::vector<wchar_t> text(static_cast<size_t>(capacity), 0);
    // At most capacity - 1 characters are copied into a zero-filled buffer, so the text stays
    // terminated.
    wcsncpy(text.data(), now ? now : L"", static_cast<size_t>(capacity) - 1);
    // Compared as it stands in the buffer, after any cut. A stored text that is too long, opened
    // and left alone, therefore counts as unchanged and is not shortened.
    const std::wstring before = text.data();
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(w->list, WM_GETFONT, 0, 0));
    // An edit that was given up or changed nothing adds no undo step.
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
    // Maps screen position to column index. With the order {2, 0, 1} and the current column at
    // index 0, the position is 1, so a step right gives position 2 and index 1.
    ListView_GetColumnOrderArray(w->list, count, order.data());
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (PoolWnd_ColumnOfIndex(w->list, order[static_cast<size_t>(i)]) == w->currentColumn)
            at = i;
    // A current column that went away restarts at the first one.
    const int next = at < 0 ? 0 : std::clamp(at + step, 0, count - 1);
    const int32_t id = PoolWnd_ColumnOfIndex(w->list, order[static_cast<size_t>(next)]);
    return id >= 0 ? id : w->currentColumn;
}

void InvalidateFocusedRow(tPOOLWND* w)
{
    const int row = ListView_GetNextItem(w->list, -1, LVNI_FOCUSED);
    RECT r = {};
    if (row >= 0 && ListView_GetItemRect(w->list, row, &r, LVIR_BOUNDS))
        InvalidateRect(w->list, &r, FALSE);
}

// Makes a column current and scrolls it into view. The focused row is invalidated before and
// after, as the frame has to go from the old cell and appear in the new one, possibly at another
// scroll position.
void SetCurrentColumn(tPOOLWND* w, int32_t column)
{
    if (column == w->currentColumn)
        return;
    InvalidateFocusedRow(w);
    w->currentColumn = column;
    const int index = PoolWnd_IndexOfColumn(w->list, column);
    // Only the cell's left and right edges matter here, so row 0 serves when no row has the focus.
    const int row = std::max(0, ListView_GetNextItem(w->list, -1, LVNI_FOCUSED));
    RECT cell = {}, client = {};
    GetClientRect(w->list, &client);
    // The first column is left out because its bounds are those of the whole row. In a list 300
    // wide, a cell from 250 to 400 scrolls by min(100, 250) = 100, while one from 250 to 700
    // scrolls by 250, which puts its left edge at 0.
    if (index > 0 && ListView_GetSubItemRect(w->list, row, index, LVIR_BOUNDS, &cell)) {
        // Scrolled so the cell shows whole (its left edge when wider than the list).
        if (cell.right > client.right)
            ListView_Scroll(w->list, std::min(cell.right - client.right, cell.left), 0);
        else if (cell.left < 0)
            ListView_Scroll(w->list, cell.left, 0);
    } else if (index == 0) {
        // A distance larger than needed: the list stops at its left end.
        ListView_Scroll(w->list, -0x7FFF, 0);
    }
    InvalidateFocusedRow(w);
}

} // namespace

// Left and Right move the details view's current cell instead of scrolling the list.
LRESULT CALLBACK PoolWnd_ListKeysProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* w = reinterpret_cast<tPOOLWND*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Copied into a local, so the last call below still has its target after WM_NCDESTROY clears
    // the record's field. Without a record or a procedure, the default one answers.
    const WNDPROC next = w ? w->listProc : nullptr;
    if (!next)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Taken only in the details view and without Ctrl. Returning 0 without calling the list's
    // procedure is what stops its own scrolling; Ctrl with an arrow still reaches it.
    if (msg == WM_KEYDOWN && (wParam == VK_LEFT || wParam == VK_RIGHT) && w->view == POOLVIEW_DETAILS &&
        !(GetKeyState(VK_CONTROL) & 0x8000)) {
        SetCurrentColumn(w, NeighbourColumn(w, wParam == VK_LEFT ? -1 : 1));
        return 0;
    }
    // The last message the window gets. The old procedure and the empty user data are put back, so
    // nothing leads from the window to the record afterwards.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        w->listProc = nullptr;
    }
    return CallWindowProcW(next, hwnd, msg, wParam, lParam);
}

// Answers the list's notifications. The return value matters for some of them: custom draw stages,
// label edits and the right click each read it in their own way.
LRESULT PoolWnd_OnListNotify(tPOOLWND* w, NMHDR* hdr)
{
    switch (hdr->code) {
    case LVN_GETDISPINFOW:
        OnGetDispInfo(w, reinterpret_cast<NMLVDISPINFOW*>(hdr));
        return 0;
    case NM_CUSTOMDRAW:
        return OnListCustomDraw(w, reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
    case LVN_COLUMNCLICK: {
        // For a header click iSubItem holds the column's index, so it has to be turned into an id
        // before it can be a sort key.
        const int32_t column = PoolWnd_ColumnOfIndex(w->list, reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
        if (column >= 0) {
            PoolSort_OnHeaderClick(&w->sort, column);
            PoolWnd_Resort(w);
        }
        return 0;
    }
    case LVN_ITEMCHANGED:
        if (w->status)
            InvalidateRect(w->status, nullptr, TRUE);
        // Changes made by PoolWnd_RefreshItems itself are ignored here.
        if (!w->rebuilding) {
            if (w->autoPreview)
                PoolWnd_StartPreview(w);
            PoolWnd_UpdateToolbar(w);
        }
        return 0;
    case NM_KILLFOCUS:
        PoolWnd_StopPreview(w);
        return 0;
    case NM_CLICK:
        if (w->view == POOLVIEW_DETAILS) {
            LVHITTESTINFO info = {};
            info.pt = reinterpret_cast<NMITEMACTIVATE*>(hdr)->ptAction;
            if (ListView_SubItemHitTest(w->list, &info) >= 0 && info.iItem >= 0) {
                // The hit test also reports a column index, which differs from the id once stored
                // columns are shown.
                const int32_t column = PoolWnd_ColumnOfIndex(w->list, info.iSubItem);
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
        PoolWnd_ItemMenuAt(w, screen);
        // Nonzero tells the list that the click was handled, so it does no default processing of
        // its own.
        return 1;
    }
    case NM_DBLCLK: {
        const auto* hit = reinterpret_cast<NMITEMACTIVATE*>(hdr);
        // A double-click on empty space opens nothing, even when rows are selected.
        if (hit->iItem < 0)
            return 0;
        // In the details view a double-click on a comment or tape name edits it.
        if (w->view == POOLVIEW_DETAILS) {
            LVHITTESTINFO info = {};
            info.pt = hit->ptAction;
            if (ListView_SubItemHitTest(w->list, &info) >= 0 && info.iItem >= 0) {
                const int32_t column = PoolWnd_ColumnOfIndex(w->list, info.iSubItem);
                if (column == POOLCOL_COMMENT || column == POOLCOL_TAPENAME) {
                    EditCell(w, info.iItem, column);
                    return 0;
                }
            }
        }
        PoolWnd_OpenSelected(w, g_Prefs.trimmerOnDoubleClick != 0);
        return 0;
    }
    case LVN_KEYDOWN: {
        const WORD key = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
        const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0, shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        const int focused = ListView_GetNextItem(w->list, -1, LVNI_FOCUSED);
        // Enter edits only a comment or tape name cell that is shown in the focused row. In all
        // other cases it falls to the next branch and opens the selected media.
        if (key == VK_RETURN && w->view == POOLVIEW_DETAILS && focused >= 0 &&
            (w->currentColumn == POOLCOL_COMMENT || w->currentColumn == POOLCOL_TAPENAME) &&
            PoolWnd_IndexOfColumn(w->list, w->currentColumn) >= 0)
            EditCell(w, focused, w->currentColumn);
        else if (key == VK_RETURN)
            PoolWnd_OpenSelected(w, g_Prefs.trimmerOnDoubleClick != 0);
        else if (key == VK_DELETE)
            PoolWnd_RemoveByTree(w);
        else if (ctrl && key == 'A') {
            ListView_SetItemState(w->list, -1, LVIS_SELECTED, LVIS_SELECTED);
        } else if (ctrl && key == 'Z')
            PoolWnd_SendToFrame(shift ? ID_EDIT_REDO : ID_EDIT_UNDO);
        if (w->status)
            InvalidateRect(w->status, nullptr, TRUE);
        return 0;
    }
    case LVN_BEGINLABELEDITW: {
        const int row = reinterpret_cast<NMLVDISPINFOW*>(hdr)->item.iItem;
        // TRUE refuses the label edit, FALSE lets it start.
        return row >= 0 && static_cast<size_t>(row) < w->items.size() && w->items[static_cast<size_t>(row)]->media ? FALSE : TRUE;
    }
    case LVN_ENDLABELEDITW: {
        const auto* info = reinterpret_cast<NMLVDISPINFOW*>(hdr);
        const int row = info->item.iItem;
        // A null text means the edit was cancelled.
        if (!info->item.pszText || row < 0 || static_cast<size_t>(row) >= w->items.size())
            return FALSE;
        // The list keeps the new label only on TRUE, so any result but NK_S_OK leaves the old name
        // showing.
        return MediaPoolWnd_RenameMedia(w->items[static_cast<size_t>(row)]->mediaId, info->item.pszText) == NK_S_OK ? TRUE : FALSE;
    }
    case LVN_BEGINDRAG:
        // Does not return until the drag is over, so the list stays inside this notification for
        // that time.
        RunMediaDrag(w);
        return 0;
    default:
        return 0;
    }
}

// Every column stands at its id as a sub-item, shown in the default order, or the stored columns
// in their stored order and widths.
void PoolWnd_CreateColumns(tPOOLWND* w)
{
    HWND list = w->list;
    if (!w->columns.empty()) {
        // Stored columns are inserted in display order, so index and position agree and no order
        // array is needed. The index is then not the id, which is why other code goes through
        // PoolWnd_ColumnOfIndex. A stored width of 0 keeps the width set on insertion.
        for (size_t i = 0; i < w->columns.size(); ++i) {
            PoolWnd_InsertColumn(list, w->columns[i].id, static_cast<int>(i));
            if (w->columns[i].widthPixels > 0)
                ListView_SetColumnWidth(list, static_cast<int>(i), w->columns[i].widthPixels);
        }
        return;
    }
    int order[POOLCOL_COUNT] = {};
    // In the default set each column's index is its id, and the screen order is set apart from it.
    // If column 3 has position 0, order[0] becomes 3 and it shows leftmost. The positions must be
    // 0 to POOLCOL_COUNT - 1, each used once.
    for (int32_t id = 0; id < POOLCOL_COUNT; ++id) {
        PoolWnd_InsertColumn(list, id, id);
        order[PoolColumn_Get(id)->position] = id;
    }
    ListView_SetColumnOrderArray(list, POOLCOL_COUNT, order);
}
