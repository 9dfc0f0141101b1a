// Edit Details: the project's events, the timeline's selected events, markers, regions, command
// markers and audio CD layout as a grid of one row per object and one column per field. Cells edit
// in place (double-click or F2, Enter keeps, Esc drops), check boxes toggle with a click or Space,
// a header click sorts, the columns come from named templates, and rows or cells cut, copy and
// paste through the clipboard. A value out of range for its column is refused with a message and
// nothing changes; every accepted edit is one undo step.
#include "editing/edit_details_internal.h"

namespace editdetails {

namespace {

constexpr uint32_t kDockFlags = 0x10001;   // dockable; the window record goes with the window
// The one dock slot of this window: Create asks whether it is free, EditDetails_Show creates the
// window in it and EditDetails_Get looks the record up by it, so the three have to use the same
// number.
constexpr uint32_t kSlot = 6;
// Height of the strip above the grid. The controls in it start at 4 and the buttons are 21 high,
// so they end at 25 and leave 3 pixels before the grid.
constexpr int kHeaderHeight = 28;

} // namespace

// ---- The window ----

namespace {

// Lays the controls out from the client width: the view list takes a third (10 to 160), the
// buttons a fixed share, the template list what is left. For a width of 600 the view list gets
// 160, the template list 600 - 168 - 128 - 12 = 292 from x 168, Save sits at 464 and Delete at
// 528. In a narrow window the template list stays at 60 and the buttons run past the right edge.
void Place(tEDITDETAILS* w)
{
    RECT r = {};
    GetClientRect(w->hwnd, &r);
    const int e = std::min<int>(160, std::max<int>(10, static_cast<int>(r.right) / 3));
    int x = 4;
    // The height of 200 given to the two combo boxes covers the opened list, not the closed box.
    if (w->show)
        MoveWindow(w->show, x, 4, e, 200, TRUE);
    x += e + 4;
    const int c = std::max<int>(60, static_cast<int>(r.right) - x - 2 * 64 - 12);
    if (w->templates)
        MoveWindow(w->templates, x, 4, c, 200, TRUE);
    x += c + 4;
    if (w->save)
        MoveWindow(w->save, x, 4, 60, 21, TRUE);
    if (w->remove)
        MoveWindow(w->remove, x + 64, 4, 60, 21, TRUE);
    if (w->grid)
        MoveWindow(w->grid, 0, kHeaderHeight, r.right, std::max<int>(0, r.bottom - kHeaderHeight), TRUE);
}

// Switches the grid to another kind of object. The cell editor ends first, because the rows and
// columns it belongs to are about to be replaced.
void SetView(tEDITDETAILS* w, int view)
{
    EndEdit(w, false);
    // A view without built-in templates falls back to the selected events. This has to come before
    // the view is used as an index into the stored templates.
    if (view != EDVIEW_EVENTS && BuiltinsOf(view).empty())
        view = EDVIEW_SELECTEDEVENTS;
    w->view = view;
    g_Prefs.editDetailsView = view;
    w->templateIndex = static_cast<int>(g_Prefs.editDetailsTemplates[view]);
    w->cellColumn = -1;
    // The row pointers are untyped and get cast according to the view, so the old view's rows must
    // be gone before anything reads them under the new one. The grid's count goes to zero with
    // them, since the grid asks for its text by row index.
    w->rows.clear();
    if (w->grid)
        SendMessageW(w->grid, LVM_SETITEMCOUNT, 0, 0);
    ApplyTemplate(w);
    Rebuild(w);
    // Brings the view list in line when the change came from elsewhere. Entries are matched by
    // their item data, not their index, and CB_SETCURSEL sends no CBN_SELCHANGE, so this does not
    // call SetView again.
    for (int i = 0; w->show && i < static_cast<int>(SendMessageW(w->show, CB_GETCOUNT, 0, 0)); ++i)
        if (static_cast<int>(SendMessageW(w->show, CB_GETITEMDATA, i, 0)) == view)
            SendMessageW(w->show, CB_SETCURSEL, i, 0);
}

// The index is the template's own number, which the combo box carries as item data; the position
// in the list would not do, because CBS_SORT orders the entries by name.
void SetTemplate(tEDITDETAILS* w, int index)
{
    EndEdit(w, false);
    w->templateIndex = index;
    ApplyTemplate(w);
    Rebuild(w);
}

// Turns the clicked column position into a field id and sorts by that. The view of selected events
// keeps its order, as do columns that cannot be sorted.
void SortBy(tEDITDETAILS* w, int position)
{
    const int id = IdAt(w, position);
    if (!Sortable(id) || w->view == EDVIEW_SELECTEDEVENTS)
        return;
    // The same column again flips the direction, another one starts ascending. The comparison
    // needs the old sort column, so this line comes before the new one is stored.
    w->ascending = id == w->sortColumn ? !w->ascending : true;
    w->sortColumn = id;
    ShowSortArrow(w);
    Rebuild(w);
}

// Makes a visible child with its control id in the menu argument, as child windows take it. The
// size of 10 by 10 is a placeholder until Place runs. Returns null on failure.
HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id)
{
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// Builds the controls, then fills them through SetView, which needs the grid and both lists, and
// lays them out last. Returning -1 tells WM_CREATE's sender that the creation failed.
LRESULT OnCreate(tEDITDETAILS* w, HWND hwnd)
{
    w->hwnd = hwnd;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    // Registers the list view class, without which the grid cannot be created.
    InitCommonControlsEx(&icc);
    w->show = Child(hwnd, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST, EDCTL_SHOW);
    w->templates = Child(hwnd, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT, EDCTL_TEMPLATE);
    w->save = Child(hwnd, L"BUTTON", LoadText(IDS_ED_SAVE, L"Save").c_str(), WS_TABSTOP | BS_PUSHBUTTON, EDCTL_SAVE);
    w->remove = Child(hwnd, L"BUTTON", LoadText(IDS_ED_DELETE, L"Delete").c_str(), WS_TABSTOP | BS_PUSHBUTTON, EDCTL_DELETE);
    const struct {
        int view;
        const wchar_t* name;
    } views[] = {{EDVIEW_EVENTS, L"Events"},   {EDVIEW_SELECTEDEVENTS, L"Selected Events"}, {EDVIEW_MARKERS, L"Markers"},
                 {EDVIEW_REGIONS, L"Regions"}, {EDVIEW_COMMANDS, L"Commands"}, {EDVIEW_CDTRACKS, L"Audio CD Track List"}};
    for (const auto& v : views) {
        const LRESULT i = SendMessageW(w->show, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(v.name));
        // The view number travels as item data, so the entries can be reordered without touching
        // the selection code.
        SendMessageW(w->show, CB_SETITEMDATA, i, v.view);
    }
    // With LVS_OWNERDATA the grid stores no text: it knows a row count and asks for each visible
    // cell through LVN_GETDISPINFOW. A grid row index is therefore an index into the record's
    // rows, and the two must change together.
    w->grid = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0,
                              0, 10, 10, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(EDCTL_GRID)), nullptr, nullptr);
    // The buttons are left out of this test; the code that moves or styles them checks each for
    // null.
    if (!w->show || !w->grid || !w->templates)
        return -1;
    SendMessageW(w->grid, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (HWND c : {w->show, w->templates, w->save, w->remove})
        if (c)
            SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    int view = g_Prefs.editDetailsView;
    // The stored view comes from the preferences and may be out of range. A number within it that
    // has no templates is caught later by SetView.
    if (view < 0 || view > 7)
        view = EDVIEW_SELECTEDEVENTS;
    SetView(w, view);
    Place(w);
    return 0;
}

// The row under a point of the grid from the rows' own rectangles (the list's hit test misses
// rows of a list that holds only a few).
int RowAt(tEDITDETAILS* w, POINT pt)
{
    const int first = static_cast<int>(SendMessageW(w->grid, LVM_GETTOPINDEX, 0, 0));
    // The count per page covers fully visible rows, so one more is added for a last row that is
    // cut off at the bottom.
    const int page = static_cast<int>(SendMessageW(w->grid, LVM_GETCOUNTPERPAGE, 0, 0)) + 1;
    for (int row = std::max(0, first); row < static_cast<int>(w->rows.size()) && row < first + page; ++row) {
        RECT r = {};
        // LVM_GETITEMRECT reads which rectangle is wanted from the left field before it overwrites
        // the structure, so the field is set anew for each row.
        r.left = LVIR_BOUNDS;
        // Just the height is compared, so a point to the right of the last column still finds its
        // row.
        if (SendMessageW(w->grid, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r)) && pt.y >= r.top && pt.y < r.bottom)
            return row;
    }
    return -1;
}

// Finds the cell under a point of the grid. The row is -1 when the point is on none; the column is
// then 0, so callers have to test the row.
void HitCell(tEDITDETAILS* w, POINT pt, int* row, int* column)
{
    LVHITTESTINFO hit = {};
    hit.pt = pt;
    SendMessageW(w->grid, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    *row = hit.iItem >= 0 ? hit.iItem : RowAt(w, pt);
    *column = hit.iSubItem;
    if (*column <= 0) {
        // Past the last column or on the first: find the column by its rectangle.
        *column = 0;
        for (int c = 0; *row >= 0 && c < static_cast<int>(w->layout.size()); ++c) {
            RECT r = {};
            // On entry the top field carries the column index and the left field the kind of
            // rectangle; the call replaces both with coordinates.
            r.top = c;
            r.left = LVIR_BOUNDS;
            if (SendMessageW(w->grid, LVM_GETSUBITEMRECT, *row, reinterpret_cast<LPARAM>(&r))) {
                // For column 0 the list view answers with the rectangle of the whole row, so the
                // right edge is worked out from the column's width.
                if (c == 0)
                    r.right = r.left + static_cast<LONG>(SendMessageW(w->grid, LVM_GETCOLUMNWIDTH, 0, 0));
                if (pt.x >= r.left && pt.x < r.right)
                    *column = c;
            }
        }
    }
}

// Carries out a command from the context menu, the grid's keys or WM_COMMAND, so the three behave
// alike. Unknown ids are ignored.
void Command(tEDITDETAILS* w, int id)
{
    switch (id) {
    case ID_EDITDETAILS_CUT:
        // Copy has to come first, while the rows it reads are still there.
        Copy(w);
        DeleteRows(w, true);
        break;
    case ID_EDITDETAILS_COPY: Copy(w); break;
    case ID_EDITDETAILS_PASTE: Paste(w); break;
    case ID_EDITDETAILS_DELETE: DeleteRows(w, false); break;
    // A cell column of -1 means whole rows are picked; editing then starts in the first column.
    case ID_EDITDETAILS_EDITCELL: BeginEdit(w, FocusedRow(w), std::max(0, w->cellColumn)); break;
    case ID_EDIT_OPEN_IN_TRIMMER:
    case ID_EDIT_TAKE_CHOOSE_ACTIVE: {
        const int row = FocusedRow(w);
        // A row can outlive its object between two rebuilds, so StillThere is asked before the
        // pointer is used. The view test is what makes the cast to an event valid.
        if (w->view != EDVIEW_EVENTS || row < 0 || !StillThere(w, w->rows[static_cast<size_t>(row)]))
            break;
        auto* e = static_cast<tEVENT*>(w->rows[static_cast<size_t>(row)]);
        if (id == ID_EDIT_OPEN_IN_TRIMMER) {
            Trimmer_ShowEvent(nullptr, e);
        } else if (!Recording() && g_MainTrackView) {
            TrackView_ChooseActiveTake(g_MainTrackView, e);
            Rebuild(w);
        }
        break;
    }
    case ID_EDIT_SELECT_IN_MEDIA_POOL: {
        // The selected rows' events, the focused one first; the pool's other media deselected.
        if (w->view != EDVIEW_EVENTS)
            break;
        std::vector<tEVENT*> events;
        const int focused = FocusedRow(w);
        // The focused row goes in first and is skipped in the loop below, so it does not appear
        // twice. With row 4 focused and rows 2, 4 and 7 selected the order is 4, 2, 7.
        if (focused >= 0 && StillThere(w, w->rows[static_cast<size_t>(focused)]))
            events.push_back(static_cast<tEVENT*>(w->rows[static_cast<size_t>(focused)]));
        for (int row : SelectedRows(w))
            if (row != focused && StillThere(w, w->rows[static_cast<size_t>(row)]))
                events.push_back(static_cast<tEVENT*>(w->rows[static_cast<size_t>(row)]));
        if (events.empty())
            break;
        // The list borrows the vector's memory instead of owning a copy, so it is good just for
        // the call below.
        tNKLIST list = {};
        list.nCount = static_cast<int32_t>(events.size());
        list.nItemSize = sizeof(tEVENT*);
        list.pItems = events.data();
        (void)MediaPoolWnd_ShowAndSelect(WindowHook_FrameWindow(), &list, 0);
        break;
    }
    default: break;
    }
}

// Rows dragged to row target (the row count: past the last): the rows stay where they are and the
// selection moves, to start at the target above it or to end just before the target below it.
void MoveSelection(tEDITDETAILS* w, int target)
{
    const std::vector<int> selected = SelectedRows(w);
    const int count = static_cast<int>(w->rows.size());
    if (selected.empty() || count == 0)
        return;
    // The clamp also keeps the moved selection inside the list: its first row lands at the target,
    // or its last row just before it.
    target = std::clamp(target, 0, count);
    const int first = selected.front(), last = selected.back();
    // How far the selection moves. With rows 3 to 5 selected, target 1 gives -2 (rows 1 to 3) and
    // target 8 gives 8 - 5 - 1 = 2 (rows 5 to 7). Targets 3 to 6 lie within or right beside the
    // selection and give 0.
    const int delta = target < first ? target - first : target > last + 1 ? target - last - 1 : 0;
    if (delta == 0)
        return;
    // Index -1 addresses all rows. The old selection is cleared before the new one is set, because
    // the two may overlap.
    ListView_SetItemState(w->grid, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int row : selected)
        if (row + delta >= 0 && row + delta < count)
            ListView_SetItemState(w->grid, row + delta, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(w->grid, std::clamp(first + delta, 0, count - 1), LVIS_FOCUSED, LVIS_FOCUSED);
    InvalidateRect(w->grid, nullptr, FALSE);
}

// The row a drag lets go over (a point of the grid): above the rows the first, below them past the
// last.
int DropRow(tEDITDETAILS* w, POINT pt)
{
    const int row = RowAt(w, pt);
    if (row >= 0)
        return row;
    const int count = static_cast<int>(w->rows.size());
    RECT r = {};
    r.left = LVIR_BOUNDS;
    // No visible row holds the point, so it is either above the first row or below the last; the
    // top of row 0 tells which.
    if (count > 0 && SendMessageW(w->grid, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)) && pt.y < r.top)
        return 0;
    return count;
}

// Ends a row drag. The point is in the client coordinates of the window holding the grid; null
// means the drag was cancelled and the selection stays.
void EndRowDrag(tEDITDETAILS* w, const POINT* at)
{
    if (!w->rowDrag)
        return;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // its handler must not find a drag still running.
    w->rowDrag = false;
    if (GetCapture() == w->hwnd)
        ReleaseCapture();
    if (at) {
        POINT pt = *at;
        // DropRow compares with row rectangles, which are in the grid's coordinates.
        MapWindowPoints(w->hwnd, w->grid, &pt, 1);
        MoveSelection(w, DropRow(w, pt));
    }
}

// While the transport plays, the current row's marker takes the play position (one undo step) and
// the next row becomes current: marks are set in time with what is heard.
void StampPlayPosition(tEDITDETAILS* w)
{
    tPROJECT* project = Project();
    tNKLIST* list = ListOfView(w->view);
    const int row = FocusedRow(w);
    // Without a marker list for the view there is nothing to stamp, and the cast to a marker below
    // would not hold. The row is checked for range and for an object that still exists.
    if (!project || !list || !g_MainTrackView || !Transport_IsPlaying() || row < 0
        || row >= static_cast<int>(w->rows.size()) || !StillThere(w, w->rows[static_cast<size_t>(row)]))
        return;
    auto* m = static_cast<_nkmarker*>(w->rows[static_cast<size_t>(row)]);
    int64_t t = std::max<int64_t>(0, g_MainTrackView->playPosition);
    if (w->view == EDVIEW_CDTRACKS)
        t = CdTime_RoundToFrame(t);
    {
        CCellEdit edit(project, RowKind(w->view, 2));
        // The markers are saved for undo before the position changes; afterwards the saved state
        // would already hold the new time.
        EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
        CProjectLock lock(project, 1);
        // A marker already at this position is left as it is, with no sort and no change reported.
        // A moved one may have passed its neighbours, so the list is sorted again.
        if (m->nPosition != t) {
            m->nPosition = t;
            MarkerList_Sort(list);
            edit.Changed(PRJCHG_MARKERS);
        }
    }
    // The block above has closed, which destroys the lock first and then the edit, so the rebuild
    // runs outside both.
    MarkersChanged();
    Rebuild(w);
    // Counted from the row's index before the rebuild. On the last row of five, min(5, 4) keeps
    // row 4 current.
    const int next = std::min(row + 1, static_cast<int>(w->rows.size()) - 1);
    ListView_SetItemState(w->grid, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(w->grid, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(w->grid, next, FALSE);
}

void ContextMenu(tEDITDETAILS* w, POINT screen)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    // Cut and Delete work on whole rows, so they are grayed while a single cell is picked. Rows
    // cannot be cut, deleted or pasted among the selected events, nor in an event view while
    // recording; Paste stays enabled when a cell is picked.
    const bool rows = w->cellColumn < 0 && !SelectedRows(w).empty();
    const bool owned = w->view != EDVIEW_SELECTEDEVENTS && !(EventView(w->view) && Recording());
    const bool cell = w->cellColumn >= 0 && CanEdit(w, FocusedRow(w), w->cellColumn);
    // The key names after the tab are just text; the keys themselves are handled under LVN_KEYDOWN
    // in OnNotify.
    AppendMenuW(menu, MF_STRING | (cell ? 0 : MF_GRAYED), ID_EDITDETAILS_EDITCELL, L"&Edit Cell\tF2");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (rows && owned ? 0 : MF_GRAYED), ID_EDITDETAILS_CUT, L"Cu&t\tCtrl+X");
    AppendMenuW(menu, MF_STRING | (SelectedRows(w).empty() ? MF_GRAYED : 0), ID_EDITDETAILS_COPY, L"&Copy\tCtrl+C");
    AppendMenuW(menu, MF_STRING | (owned || w->cellColumn >= 0 ? 0 : MF_GRAYED), ID_EDITDETAILS_PASTE, L"&Paste\tCtrl+V");
    AppendMenuW(menu, MF_STRING | (rows && owned ? 0 : MF_GRAYED), ID_EDITDETAILS_DELETE, L"&Delete\tDel");
    if (w->view == EDVIEW_EVENTS) {
        const bool row = FocusedRow(w) >= 0 && !Recording();
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING | (row ? 0 : MF_GRAYED), ID_EDIT_TAKE_CHOOSE_ACTIVE, L"C&hoose Active Take...");
        AppendMenuW(menu, MF_STRING | (row ? 0 : MF_GRAYED), ID_EDIT_OPEN_IN_TRIMMER, L"Open in T&rimmer");
        AppendMenuW(menu, MF_STRING | (row ? 0 : MF_GRAYED), ID_EDIT_SELECT_IN_MEDIA_POOL, L"Select in &Media Pool");
    }
    SetMenuDefaultItem(menu, ID_EDITDETAILS_EDITCELL, FALSE);
    // TPM_RETURNCMD hands the choice back instead of posting WM_COMMAND, and 0 means the menu was
    // dismissed. The menu is destroyed before the command runs.
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, w->hwnd, nullptr);
    DestroyMenu(menu);
    if (chosen)
        Command(w, chosen);
}

LRESULT OnNotify(tEDITDETAILS* w, NMHDR* hdr)
{
    // A column moved or resized by hand: the layout is no longer the built-in template's.
    if (w->grid && hdr->hwndFrom == ListView_GetHeader(w->grid)
        && (hdr->code == HDN_ENDDRAG || hdr->code == HDN_ENDTRACKW || hdr->code == HDN_ENDTRACKA)) {
        // The built-in templates take the lowest indexes, so an index below their count is one of
        // them. The shown name changes while the index stays.
        if (w->templateIndex < static_cast<int>(BuiltinsOf(w->view).size()))
            SetWindowTextW(w->templates, LoadText(IDS_ED_UNTITLED, L"(Untitled)").c_str());
        return 0;
    }
    // Comes after the header test, because the header's notifications do not carry the grid's id.
    if (hdr->idFrom != EDCTL_GRID)
        return 0;
    switch (hdr->code) {
    case LVN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(hdr);
        if (info->item.mask & LVIF_TEXT) {
            const std::wstring text = CellText(w, info->item.iItem, info->item.iSubItem);
            // wcsncpy writes no terminator when the text fills the count, so one is set below.
            // With room for 260 characters, a text of 300 is cut to 259 and ended at index 259;
            // one of 5 is ended at index 5.
            wcsncpy(info->item.pszText, text.c_str(), static_cast<size_t>(std::max(0, info->item.cchTextMax - 1)));
            if (info->item.cchTextMax > 0)
                info->item.pszText[std::min<int>(static_cast<int>(text.size()), info->item.cchTextMax - 1)] = 0;
        }
        return 0;
    }
    case NM_CLICK: {
        // A click picks a cell (and toggles a check box); Shift or Ctrl on another column picks rows.
        auto* act = reinterpret_cast<NMITEMACTIVATE*>(hdr);
        int row = -1, column = -1;
        HitCell(w, act->ptAction, &row, &column);
        const bool extend = (act->uKeyFlags & (LVKF_SHIFT | LVKF_CONTROL)) != 0;
        // With a cell in column 2 picked, Shift or Ctrl and a click in column 2 keeps the column
        // and extends over its cells; the same click in column 3 gives -1 and picks whole rows.
        w->cellColumn = extend && column != w->cellColumn ? -1 : column;
        if (!extend && row >= 0 && ToggleCell(w, row, column))
            Rebuild(w);
        return 0;
    }
    case NM_DBLCLK: {
        auto* act = reinterpret_cast<NMITEMACTIVATE*>(hdr);
        int row = -1, column = -1;
        HitCell(w, act->ptAction, &row, &column);
        const tEDCOLUMN* c = ColumnOf(IdAt(w, column));
        // Check box columns get no editor, since a click or Space already changes them.
        if (c && !(c->flags & COL_CHECK))
            BeginEdit(w, row, column);
        return 0;
    }
    case NM_RCLICK: {
        POINT pt;
        GetCursorPos(&pt);
        ContextMenu(w, pt);
        return 0;
    }
    case LVN_COLUMNCLICK:
        SortBy(w, reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
        return 0;
    case LVN_BEGINDRAG:
        // The capture goes to the outer window, so the button release reaches ClientProc rather
        // than the grid.
        if (!SelectedRows(w).empty()) {
            w->rowDrag = true;
            SetCapture(w->hwnd);
        }
        return 0;
    case LVN_KEYDOWN: {
        const WORD key = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        if (key == VK_F2) {
            // Space acts on a picked cell; with whole rows picked it is left to the grid.
            BeginEdit(w, FocusedRow(w), std::max(0, w->cellColumn));
        } else if (key == VK_SPACE && w->cellColumn >= 0) {
            if (ToggleCell(w, FocusedRow(w), w->cellColumn))
                Rebuild(w);
        } else if (key == VK_DELETE) {
            Command(w, ID_EDITDETAILS_DELETE);
        } else if (ctrl && (key == 'C' || key == 'X' || key == 'V')) {
            Command(w, key == 'C' ? ID_EDITDETAILS_COPY : key == 'X' ? ID_EDITDETAILS_CUT : ID_EDITDETAILS_PASTE);
        } else if (ctrl && key == 'A') {
            // Selecting everything means whole rows, so the picked cell is given up.
            w->cellColumn = -1;
            ListView_SetItemState(w->grid, -1, LVIS_SELECTED, LVIS_SELECTED);
        }
        return 0;
    }
    default: return 0;
    }
}

// Window procedure of the dock item. Messages that find no record, and cases that break out of the
// switch, go to the default procedure.
LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tEDITDETAILS* w = EditDetails_Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        // The window is passed along because the record does not know its handle until OnCreate
        // stores it.
        return OnCreate(w, hwnd);
    case WM_SIZE:
        Place(w);
        return 0;
    case WM_SETFOCUS:
        if (w->grid)
            SetFocus(w->grid);
        return 0;
    case WM_NOTIFY:
        return OnNotify(w, reinterpret_cast<NMHDR*>(lParam));
    case WM_LBUTTONUP:
        if (w->rowDrag) {
            const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            EndRowDrag(w, &at);
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        // For WM_CAPTURECHANGED lParam is the window gaining the capture, so the window taking it
        // itself does not cancel its own drag.
        if (w->rowDrag && reinterpret_cast<HWND>(lParam) != w->hwnd)
            EndRowDrag(w, nullptr);
        break;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == ID_EDIT_DETAILS_COMMAND) {
            StampPlayPosition(w);
            return 0;
        }
        if (id == EDCTL_SHOW && code == CBN_SELCHANGE) {
            const LRESULT i = SendMessageW(w->show, CB_GETCURSEL, 0, 0);
            if (i >= 0)
                SetView(w, static_cast<int>(SendMessageW(w->show, CB_GETITEMDATA, i, 0)));
            return 0;
        }
        if (id == EDCTL_TEMPLATE && code == CBN_SELCHANGE) {
            const LRESULT i = SendMessageW(w->templates, CB_GETCURSEL, 0, 0);
            if (i >= 0)
                SetTemplate(w, static_cast<int>(SendMessageW(w->templates, CB_GETITEMDATA, i, 0)));
            return 0;
        }
        if (id == EDCTL_SAVE && code == BN_CLICKED) {
            SaveTemplate(w);
            return 0;
        }
        if (id == EDCTL_DELETE && code == BN_CLICKED) {
            DeleteTemplate(w);
            return 0;
        }
        // The range test relies on the ids from Cut to Edit Cell being consecutive; an id added
        // between them also reaches Command.
        if ((id >= ID_EDITDETAILS_CUT && id <= ID_EDITDETAILS_EDITCELL) || id == ID_EDIT_OPEN_IN_TRIMMER
            || id == ID_EDIT_TAKE_CHOOSE_ACTIVE || id == ID_EDIT_SELECT_IN_MEDIA_POOL) {
            Command(w, id);
            return 0;
        }
        break;
    }
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Reparent(tDOCKITEM* item, HWND host)
{
    tEDITDETAILS* w = EditDetails_Of(item);
    if (!w || !host || w->hwnd == host)
        return;
    // The cell editor is not among the children moved below, so it is ended before they change
    // parent.
    EndEdit(w, false);
    w->hwnd = host;
    for (HWND c : {w->show, w->templates, w->save, w->remove, w->grid})
        if (c && GetParent(c) != host)
            SetParent(c, host);
    Place(w);
}

// Frees a record made for a new window, whether or not an item took it.
void Free(void* record)
{
    auto* w = static_cast<tEDITDETAILS*>(record);
    if (!w)
        return;
    w->item = nullptr;
    delete w;
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tEDITDETAILS* w = EditDetails_Of(item);
    if (!w || !DockClient_SlotFree(item, kSlot))
        return NK_E_FAIL;   // one Edit Details window
    // Set once the slot is granted. Destroy and EditDetails_Get take a record with an item as the
    // real window and one without as refused.
    w->item = item;
    return NK_S_OK;
}

void Destroy(tDOCKITEM* item)
{
    tEDITDETAILS* w = EditDetails_Of(item);
    if (!w)
        return;
    // A record refused in favour of the open window leaves the view it keeps alone.
    if (w->item == item)
        g_Prefs.editDetailsView = w->view;
    Free(w);
}

void MouseOver(tDOCKITEM*, int, int) {}

// Files dragged onto the window open as File > Open opens them.
enum : int { EDDROP_OVER = 0, EDDROP_DROP = 2, EDDROP_DROPRIGHT = 3 };

enum : LRESULT { EDDROP_ACCEPT = 16, EDDROP_REFUSE = 32648 };

// Answers a file drag by phase; x and y are screen coordinates, as they are compared with the
// window's screen rectangle. A drop returns 1 even when it was outside or held no files.
LRESULT Drop(tDOCKITEM* item, void* openList, int x, int y, int phase)
{
    tEDITDETAILS* w = EditDetails_Of(item);
    if (!w || !w->hwnd)
        return 0;
    RECT r = {};
    GetWindowRect(w->hwnd, &r);
    const bool inside = PtInRect(&r, POINT{x, y}) != FALSE;
    auto* list = static_cast<tNKLIST*>(openList);
    switch (phase) {
    case EDDROP_OVER: return inside ? EDDROP_ACCEPT : EDDROP_REFUSE;
    case EDDROP_DROP:
    case EDDROP_DROPRIGHT:
        if (inside && list && OpenList_GetCount(list) > 0)
            (void)WindowHook_OpenFileList(list);
        return 1;
    default: return 0;
    }
}

// The callbacks are matched by position, so their order has to follow the fields of tDOCKITEMOPS.
const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, MouseOver, Drop, nullptr, nullptr};

} // namespace

} // namespace editdetails

using namespace editdetails;

int EditDetails_InitModule(HINSTANCE)
{
    return 1;
}

void EditDetails_Cleanup(HINSTANCE) {}

void EditDetails_SetTemplateStore(HNKMETRIC store)
{
    s_Store = store;
}

// Null also when a record exists that Create has not accepted, so callers see just a window that
// is in place.
editdetails::tEDITDETAILS* EditDetails_Get()
{
    tEDITDETAILS* w = DockClient_RecordOfSlot<tEDITDETAILS>(kSlot);
    return w && w->item ? w : nullptr;
}

// With the window open, the call is handed on as a toggle and no second record is made. Otherwise
// it makes the record and window and shows it.
NKRESULT EditDetails_Show(HWND, int close)
{
    if (tEDITDETAILS* open = EditDetails_Get()) {
        WindowHook_ToggleOpenDockItem(open->item, close);
        return NK_S_OK;
    }
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    // Left, top, right and bottom: a window 660 wide and 300 high.
    wp.rcNormalPosition = {40, 20, 700, 320};
    wchar_t title[64] = L"Edit Details";
    WindowHook_LoadString(IDS_ED_TITLE, title, 64);
    auto* w = new (std::nothrow) tEDITDETAILS();
    if (!w)
        return NK_E_OUTOFMEMORY;
    // Free goes along with the record, so the record is not deleted here on failure; doing that as
    // well would free it twice.
    if (!DockClient_Create(kDockFlags, w, Free, &kOps, title, &wp, kSlot))
        return NK_E_FAIL;
    if (!w->grid) {
        if (w->hwnd && IsWindow(w->hwnd))
            DestroyWindow(w->hwnd);
        return NK_E_FAIL;
    }
    ShowWindow(w->hwnd, SW_SHOWNORMAL);
    return NK_S_OK;
}

void EditDetails_OnProjectChanged(tDOCKITEM* item, uint32_t, uint32_t)
{
    // The rows follow the project, its lists and the selection; a cell being edited keeps its edit.
    if (tEDITDETAILS* w = EditDetails_Of(item))
        if (!w->edit)
            Rebuild(w);
}

// Copies the window's handles and current choices for a caller outside. Returns false with the
// state untouched when the window is closed.
bool EditDetails_GetState(tEDITDETAILSSTATE* state)
{
    tEDITDETAILS* w = EditDetails_Get();
    if (!w || !state)
        return false;
    *state = {};
    state->window = w->hwnd;
    state->show = w->show;
    state->grid = w->grid;
    state->edit = w->edit;
    state->templates = w->templates;
    state->save = w->save;
    state->remove = w->remove;
    state->view = w->view;
    state->rows = static_cast<int>(w->rows.size());
    state->templateIndex = w->templateIndex;
    state->sortColumn = w->sortColumn;
    state->ascending = w->ascending ? 1 : 0;
    state->cellColumn = w->cellColumn;
    // At most 32 columns are reported: a layout of 40 gives a count of 32 and the first 32 ids.
    state->columnCount = std::min<int>(static_cast<int>(w->layout.size()), 32);
    for (int i = 0; i < state->columnCount; ++i)
        state->columns[i] = w->layout[static_cast<size_t>(i)].id;
    return true;
}

void EditDetails_SetView(int view)
{
    if (tEDITDETAILS* w = EditDetails_Get())
        SetView(w, view);
}

// The object behind a row, or null when the window is closed or the row is out of range. Its type
// follows the current view, and the pointer is borrowed: the row may stand for another object
// after a rebuild.
void* EditDetails_RowObject(int row)
{
    tEDITDETAILS* w = EditDetails_Get();
    if (!w || row < 0 || row >= static_cast<int>(w->rows.size()))
        return nullptr;
    return w->rows[static_cast<size_t>(row)];
}
