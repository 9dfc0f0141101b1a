// The Media Pool window's media commands: preview, properties, removal, the columns and the
// item and view menus.
#include "mediapool/mediapool_wnd_internal.h"

namespace {

// ---- The media commands ----

tPOOLITEM* FocusedItem(tPOOLWND* w)
{
    // Row i of the list stands for w->items[i]. The bounds test covers a row number that has no
    // item, and null is the answer when no row has the focus. A focused row need not be a selected
    // one.
    const int i = w->list ? ListView_GetNextItem(w->list, -1, LVNI_FOCUSED) : -1;
    return i >= 0 && static_cast<size_t>(i) < w->items.size() ? w->items[static_cast<size_t>(i)].get() : nullptr;
}

} // namespace

std::vector<tMEDIA*> PoolWnd_SelectedRecords(tPOOLWND* w)
{
    std::vector<tMEDIA*> media;
    // Each search starts after the row given, so -1 begins at the top and the media come out in
    // row order. A result of -1 ends the loop.
    for (int i = ListView_GetNextItem(w->list, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(w->list, i, LVNI_SELECTED))
        if (static_cast<size_t>(i) < w->items.size() && w->items[static_cast<size_t>(i)]->media)
            media.push_back(w->items[static_cast<size_t>(i)]->media);
    return media;
}

namespace {

bool Online(const tPOOLITEM* item)
{
    // Null is accepted, so the result of FocusedItem can be passed straight in; HasVideo relies on
    // this as well.
    return item && item->media && !(item->media->dwFlags & MEDIAF_OFFLINE);
}

bool HasVideo(const tPOOLITEM* item)
{
    return Online(item) && Media_FindStream(item->media, MEDIASTREAM_VIDEO);
}

} // namespace

// Sets every button from the focused row, the selection and the preview setting. It has to be
// called after each change of these, since the toolbar keeps no link to them.
void PoolWnd_UpdateToolbar(tPOOLWND* w)
{
    if (!w->toolbar)
        return;
    tPOOLITEM* focused = FocusedItem(w);
    const bool selected = w->list && ListView_GetSelectedCount(w->list) > 0;
    const auto enable = [&](int command, bool on) {
        SendMessageW(w->toolbar, TB_ENABLEBUTTON, command, MAKELPARAM(on ? TRUE : FALSE, 0));
    };
    // The button shows picture 69 when the focused media has video and at least one effect,
    // otherwise 68.
    SendMessageW(w->toolbar, TB_CHANGEBITMAP, ID_POOL_TB_MEDIA_FX,
                 MAKELPARAM(HasVideo(focused) && focused->mediaFx > 0 ? 69 : 68, 0));
    enable(ID_POOL_TB_MEDIA_FX, HasVideo(focused));
    // Needs both, because a row can keep the focus after the last selected row was deselected.
    enable(ID_POOL_TB_REMOVE, selected && focused);
    enable(ID_POOL_TB_PROPERTIES, focused != nullptr);
    enable(ID_POOL_TB_START_PREVIEW, focused != nullptr);
    enable(ID_POOL_TB_STOP_PREVIEW, focused != nullptr);
    enable(ID_POOL_TB_GET_PHOTO, Twain_IsAvailable(0));
    SendMessageW(w->toolbar, TB_CHECKBUTTON, ID_POOL_TB_AUTO_PREVIEW, MAKELPARAM(w->autoPreview, 0));
}

void PoolWnd_StopPreview(tPOOLWND* w)
{
    // The transport is stopped only for a preview that this window started: previewId is -1
    // otherwise, and a preview begun elsewhere plays on. The id is reset in either case, also when
    // the sound had already run out by itself.
    if (w->previewId >= 0 && Transport_IsPreviewPlaying())
        (void)Transport_EndPreview(1);
    w->previewId = -1;
}

// The focused media plays from its start when it is among the selected ones; a preview of another
// media ends first, one of this media goes on.
void PoolWnd_StartPreview(tPOOLWND* w)
{
    // While the project itself plays, no preview starts and nothing else is touched.
    if (Transport_IsPlaying())
        return;
    tPOOLITEM* focused = FocusedItem(w);
    const int row = w->list ? ListView_GetNextItem(w->list, -1, LVNI_FOCUSED) : -1;
    const bool inSelection = row >= 0 && (ListView_GetItemState(w->list, row, LVIS_SELECTED) & LVIS_SELECTED);
    // Having lost its selection, the focused media must not go on sounding, so the running preview
    // ends as well.
    if (!focused || !inSelection) {
        PoolWnd_StopPreview(w);
        return;
    }
    // Asking again for the media that is already playing doesn't throw it back to its start.
    if (w->previewId == focused->mediaId && Transport_IsPreviewPlaying())
        return;
    // Has to come before previewTake is filled, since the running preview was given a pointer to
    // that same structure.
    PoolWnd_StopPreview(w);
    // Offline media and media without sound end here. The former preview is already stopped, so
    // the result is silence.
    tMEDIASTREAM* audio = Online(focused) ? Media_FindStream(focused->media, MEDIASTREAM_AUDIO) : nullptr;
    if (!audio)
        return;   // only sound is previewed here
    // The take is a member of the window, not a local, because the request holds only its address
    // and the preview goes on after this function returns.
    w->previewTake = {};
    w->previewTake.nKind = 16;
    w->previewTake.pMedia = focused->media;
    // A negative length is taken as 0.
    w->previewTake.nLength = audio->tLength > 0 ? audio->tLength : 0;
    tPREVIEWREQUEST request = {};
    request.pTake = &w->previewTake;
    request.dRate = 1.0;
    // Noted only when the start succeeded. After a failure the id stays -1, and a later stop
    // leaves the transport alone.
    if (NK_SUCCEEDED(Transport_StartPreview(&request)))
        w->previewId = focused->mediaId;
}

void PoolWnd_OpenMediaFx(tPOOLWND* w, bool forceChooser)
{
    tPOOLITEM* focused = FocusedItem(w);
    if (!HasVideo(focused))
        return;
    RECT from = {};
    SendMessageW(w->toolbar, TB_GETRECT, ID_POOL_TB_MEDIA_FX, reinterpret_cast<LPARAM>(&from));
    // The rectangle comes in toolbar coordinates and is turned into screen coordinates; the 2
    // stands for its two corners, passed as points. The effects window gets it as the place it was
    // opened from.
    MapWindowPoints(w->toolbar, nullptr, reinterpret_cast<POINT*>(&from), 2);
    // The button looks pressed for as long as VideoFxWnd_OpenSource runs and is released right
    // after.
    SendMessageW(w->toolbar, TB_PRESSBUTTON, ID_POOL_TB_MEDIA_FX, MAKELPARAM(TRUE, 0));
    tKEYFRAMESOURCE src = {};
    src.kind = KFSOURCE_MEDIA;
    src.owner = focused->media;
    src.index = focused->media->nMediaFxIndex;
    VideoFxWnd_OpenSource(&src, forceChooser ? 1 : 0, &from);
    SendMessageW(w->toolbar, TB_PRESSBUTTON, ID_POOL_TB_MEDIA_FX, MAKELPARAM(FALSE, 0));
    // Marked without asking whether the user changed anything. The toolbar follows, since the
    // button's picture depends on the effects.
    focused->media->dwFlags |= MEDIAF_CHANGED;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    PoolWnd_UpdateToolbar(w);
}

namespace {

void ShowProperties(tPOOLWND* w)
{
    if (tPOOLITEM* focused = FocusedItem(w))
        (void)MediaProperties_Show(w->parent, focused->media, 1);
}

void ReportRemoveError(tPOOLWND* w, NKRESULT hr)
{
    if (NK_SUCCEEDED(hr))
        return;
    // Running out of memory has a text of its own; all other failures share one.
    const std::wstring text = PoolWnd_Str(hr == NK_E_OUTOFMEMORY ? IDS_POOL_OUTOFMEMORY : IDS_POOL_REMOVEERROR);
    WindowHook_MsgBox(w->parent, MB_ICONSTOP | MB_OK, text.c_str());
}

void RemoveSelected(tPOOLWND* w, bool deleteFiles)
{
    // The preview must end first, because the media it plays may be among those removed.
    PoolWnd_StopPreview(w);
    const NKRESULT hr = MediaPool_RemoveMediaFromProject(PoolWnd_Project(), PoolWnd_SelectedRecords(w), deleteFiles, w->parent);
    ReportRemoveError(w, hr);
    // Done after a failure too, so the list shows whatever the pool holds now.
    PoolWnd_RefreshItems(w);
}

void RemoveFromBin(tPOOLWND* w)
{
    const tPOOLNODE node = PoolWnd_SelectedNode(w);
    // Only a real bin has entries to remove. For "Media Bins" itself and for a search result this
    // does nothing, which PoolWnd_RemoveByTree counts on when it sends every node but "All Media"
    // here.
    if (node.kind != POOLNODE_BIN)
        return;
    const NKRESULT hr = MediaPoolWnd_RemoveMediaFromBin(PoolWnd_SelectedMedia(w), node.binId);
    if (NK_FAILED(hr))
        PoolWnd_ReportBinError(w->parent, hr);
}

} // namespace

// The toolbar's Remove and the Delete key: from the project under "All Media", else from the bin.
void PoolWnd_RemoveByTree(tPOOLWND* w)
{
    if (PoolWnd_SelectedNode(w).kind == POOLNODE_ALLMEDIA)
        RemoveSelected(w, false);
    else
        RemoveFromBin(w);
}

// Double-click and Enter: the selected media into the Trimmer (its preference) or onto the timeline.
void PoolWnd_OpenSelected(tPOOLWND* w, bool trimmer)
{
    // The list belongs to this function and is destroyed below on both ways. A null list means
    // there is nothing to open.
    tNKLIST* list = MediaPool_BuildOpenList(PoolWnd_SelectedRecords(w));
    if (!list)
        return;
    if (trimmer) {
        (void)Trimmer_OpenMediaList(list, 1);
    } else {
        // The timeline takes the entries one at a time, in the list's order, while the Trimmer
        // gets the whole list in one call.
        for (int32_t i = 0; i < OpenList_GetCount(list); ++i)
            (void)TrackView_AddMediaEntry(OpenList_GetEntry(list, i));
    }
    OpenList_Destroy(list);
}

namespace {

void AddAsCdTracks(tPOOLWND* w)
{
    tNKLIST* list = MediaPool_BuildOpenList(PoolWnd_SelectedRecords(w));
    if (!list)
        return;
    const NKRESULT hr = CdLayout_AddFilesAsTracks(list);
    // Freed before the result is looked at, so the list doesn't outlive the call when the error
    // box comes up.
    OpenList_Destroy(list);
    if (NK_FAILED(hr))
        WindowHook_ErrorBox(w->parent, MB_ICONEXCLAMATION, kErrorContext, hr, nullptr);
}

} // namespace

void PoolWnd_ViewsMenu(tPOOLWND* w)
{
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_POOL_VIEWS));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (popup) {
        // Indexed by w->view, so the commands must stand in the order of POOLVIEW_THUMBNAILS,
        // POOLVIEW_LIST and POOLVIEW_DETAILS: view 2 marks the details command.
        static constexpr UINT kCommand[3] = {ID_POOL_VIEW_THUMBNAILS, ID_POOL_VIEW_LIST, ID_POOL_VIEW_DETAILS};
        CheckMenuRadioItem(popup, ID_POOL_VIEW_THUMBNAILS, ID_POOL_VIEW_DETAILS, kCommand[w->view], MF_BYCOMMAND);
        RECT r = {};
        SendMessageW(w->toolbar, TB_GETRECT, ID_POOL_TB_VIEWS, reinterpret_cast<LPARAM>(&r));
        MapWindowPoints(w->toolbar, nullptr, reinterpret_cast<POINT*>(&r), 2);
        // The button's rectangle is handed over as the area to keep free, so a menu that doesn't
        // fit below opens elsewhere without covering the button.
        TPMPARAMS tpm = {sizeof tpm, r};
        // The choice isn't returned here: without TPM_RETURNCMD it reaches w->parent as
        // WM_COMMAND.
        TrackPopupMenuEx(popup, TPM_VERTICAL | TPM_RIGHTBUTTON | TPM_LEFTALIGN, r.left, r.bottom, w->parent, &tpm);
    }
    // Destroying the loaded menu takes its submenu popup along.
    if (menu)
        DestroyMenu(menu);
}

namespace {

// The View submenu's command of each column.
constexpr UINT kColumnCommand[POOLCOL_COUNT] = {
    32750, 32751, 32752, 32753, 32754, 32755, 32756, 32757, 32122, 32119, 32120, 32772, 32123, 32762, 32763,
    32764, 32124, 32125, 32765, 32766, 32767, 32769, 32770, 32771, 32126, 32127, 32759, 32760, 32761,
};

// The table's index is the column id, so a command is found by searching: 32752 stands third and
// gives column 2, 32122 stands ninth and gives column 8. The commands don't run in sequence, which
// rules out a plain subtraction.
int32_t ColumnOfCommand(UINT command)
{
    for (int32_t id = 0; id < POOLCOL_COUNT; ++id)
        if (kColumnCommand[id] == command)
            return id;
    return -1;
}

} // namespace

int PoolWnd_CharWidth(HWND list)
{
    // Measured once for the font: each column and the close ask, and a window's device context is
    // a round trip to the system.
    static LOGFONTW s_font;
    // Zero means nothing has been measured yet; a measured width is at least 1.
    static int s_width;
    const HGDIOBJ font = NkGetUIFont(100);
    LOGFONTW described = {};
    GetObjectW(font, sizeof(described), &described);
    // The font's description is compared, not its handle, so a new handle for the same font keeps
    // the stored width and another font is measured anew. Zeroing the structure first keeps stray
    // bytes out of the comparison.
    if (s_width && memcmp(&described, &s_font, sizeof(described)) == 0)
        return s_width;
    HDC dc = GetDC(list);
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE digit = {};
    GetTextExtentPoint32W(dc, L"0", 1, &digit);
    // The former font goes back in before the device context is released, so that the context
    // doesn't keep the program's font selected.
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    s_font = described;
    // If measuring fails, digit.cx is still 0 and 1 is stored, which keeps the cache usable and
    // the column widths above zero.
    s_width = std::max<int>(1, digit.cx);
    return s_width;
}

// The id must be one that PoolColumn_Get knows, as its definition is read unchecked;
// PoolWnd_ToggleColumn tests the range before it calls this.
void PoolWnd_InsertColumn(HWND list, int32_t id, int at)
{
    const tPOOLCOLUMNDEF* def = PoolColumn_Get(id);
    const std::wstring header = PoolWnd_Str(def->header);
    LVCOLUMNW c = {};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    c.fmt = LVCFMT_LEFT;
    // The defined width counts for a digit 8 pixels wide and is scaled to the real one: 100 with a
    // 6 pixel digit gives 600 / 8 = 75. Narrow columns are held at 24 pixels, so 20 would give 15
    // and becomes 24.
    c.cx = std::max<int>(24, def->width * PoolWnd_CharWidth(list) / 8);
    c.pszText = const_cast<wchar_t*>(header.c_str());
    // Carries the column's id, not its position. The position changes as columns come and go, the
    // id doesn't.
    c.iSubItem = id;
    ListView_InsertColumn(list, at, &c);
}

// A visible column goes (never the last one with a width), a hidden one comes back at the end.
// Without its sorted column the list sorts by the first one left.
bool PoolWnd_ToggleColumn(tPOOLWND* w, int32_t id)
{
    HWND header = w->list ? ListView_GetHeader(w->list) : nullptr;
    if (!header || id < 0 || id >= POOLCOL_COUNT)
        return false;
    const int index = PoolWnd_IndexOfColumn(w->list, id);
    const int count = Header_GetItemCount(header);
    // Bringing a column back leaves the sorting as it is.
    if (index < 0) {
        PoolWnd_InsertColumn(w->list, id, count);
        InvalidateRect(w->list, nullptr, TRUE);
        return true;
    }
    // Columns pulled to width zero are not counted, since the user can't see them. With fewer than
    // two left that have a width, the removal is refused.
    int wide = 0;
    for (int i = 0; i < count; ++i)
        wide += ListView_GetColumnWidth(w->list, i) > 0 ? 1 : 0;
    if (wide < 2)
        return false;
    // The first remaining column in display order.
    std::vector<int> order(static_cast<size_t>(count));
    // Read before the deletion, so the order still speaks of the old indexes; the loop below
    // converts them.
    ListView_GetColumnOrderArray(w->list, count, order.data());
    ListView_DeleteColumn(w->list, index);
    if (w->sort.primary == id) {
        int32_t first = -1;
        // Indexes above the deleted one have moved down by one. With the order 2, 0, 1 and index 0
        // deleted, the first column left is old index 2, now index 1.
        for (int i : order)
            if (i != index && first < 0)
                first = PoolWnd_ColumnOfIndex(w->list, i > index ? i - 1 : i);
        // When no column could be found, the list falls back to sorting by name; either way the
        // new order is ascending.
        PoolSort_SetColumn(&w->sort, first >= 0 ? first : POOLCOL_NAME, true);
        PoolWnd_Resort(w);
    }
    PoolWnd_ShowSortMark(w);
    InvalidateRect(w->list, nullptr, TRUE);
    return true;
}

namespace {

// Every visible column as wide as its header or its widest text, at most the list's width.
void AutoSizeColumns(tPOOLWND* w)
{
    HWND header = w->list ? ListView_GetHeader(w->list) : nullptr;
    RECT client = {};
    GetClientRect(w->list, &client);
    // Two pixels are kept back from the list's width, unless it is too narrow to spare them.
    const int room = client.right > 4 ? client.right - 2 : client.right;
    for (int i = 0; header && i < Header_GetItemCount(header); ++i) {
        // For the last column this value also fills the rest of the list's width. The cap comes
        // after it, since the width is known only once it has been set.
        ListView_SetColumnWidth(w->list, i, LVSCW_AUTOSIZE_USEHEADER);
        if (ListView_GetColumnWidth(w->list, i) > room)
            ListView_SetColumnWidth(w->list, i, room);
    }
}

void ToggleGrid(tPOOLWND* w)
{
    const DWORD ex = ListView_GetExtendedListViewStyle(w->list);
    // The call sets all extended styles at once, so the current ones are read and only the grid
    // bit is flipped.
    ListView_SetExtendedListViewStyle(w->list, ex ^ LVS_EX_GRIDLINES);
    InvalidateRect(w->list, nullptr, TRUE);
}

void AppendToItemText(HMENU menu, UINT command, const wchar_t* suffix)
{
    wchar_t text[128] = L"";
    // At most 99 characters and the end mark are read into a buffer of 128. The suffix "\tDelete"
    // adds 7, which makes 107 at most. A longer suffix has to fit the 28 places that are left.
    if (GetMenuStringW(menu, command, text, 100, MF_BYCOMMAND) > 0) {
        wcscat(text, suffix);
        ModifyMenuW(menu, command, MF_BYCOMMAND | MF_STRING, command, text);
    }
}

// The item menu at a screen point: the command chosen, 0 for none.
UINT RunItemMenu(tPOOLWND* w, POINT screen)
{
    const bool details = w->view == POOLVIEW_DETAILS;
    // The details view has a menu of its own, which also carries the columns and the grid; the
    // other views share one.
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(details ? IDM_POOL_ITEMS_DETAILS : IDM_POOL_ITEMS));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup) {
        if (menu)
            DestroyMenu(menu);
        return 0;
    }
    const auto grey = [popup](UINT command) { EnableMenuItem(popup, command, MF_BYCOMMAND | MF_GRAYED); };
    tPOOLITEM* focused = FocusedItem(w);
    const std::vector<tMEDIA*> selected = PoolWnd_SelectedRecords(w);
    // Without a focused row the commands for one single media are greyed; those for the selected
    // rows are handled further down.
    if (!focused) {
        for (UINT c : {ID_POOL_PROPERTIES, ID_POOL_FILE_FORMAT_PROPERTIES, ID_POOL_EXPLORE_FOLDER, ID_POOL_REPLACE, ID_POOL_RENAME})
            grey(c);
    } else {
        wchar_t path[MAX_PATH] = L"";
        // A media without a path has no folder to open.
        if (NK_FAILED(Media_GetName(focused->media, path, MAX_PATH, 1)) || !path[0])
            grey(ID_POOL_EXPLORE_FOLDER);
        if (!Online(focused)) {
            for (UINT c : {ID_POOL_PROPERTIES, ID_POOL_MEDIA_FX, ID_POOL_OPEN_IN_TRIMMER, ID_POOL_FILE_FORMAT_PROPERTIES,
                           ID_POOL_ADD_AS_CD_TRACK})
                grey(c);
            // Tested within the offline branch only, so these commands are greyed for a media that
            // is offline and recording at once.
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
            if (PoolWnd_IndexOfColumn(w->list, id) >= 0)
                CheckMenuItem(popup, kColumnCommand[id], MF_BYCOMMAND | MF_CHECKED);
        if (ListView_GetExtendedListViewStyle(w->list) & LVS_EX_GRIDLINES)
            CheckMenuItem(popup, ID_POOL_GRID, MF_BYCOMMAND | MF_CHECKED);
    }
    // Generated media have no file to delete. One file-based media in the selection keeps the
    // command; the test for an empty selection is needed because all_of is true for no elements.
    if (!selected.empty() && std::all_of(selected.begin(), selected.end(),
                                         [](const tMEDIA* m) { return (m->dwFlags & MEDIAF_GENERATED) != 0; }))
        grey(ID_POOL_REMOVE_AND_DELETE);
    const tPOOLNODE node = PoolWnd_SelectedNode(w);
    if (node.kind == POOLNODE_BIN || node.kind == POOLNODE_BINROOT) {
        AppendToItemText(popup, ID_POOL_REMOVE_FROM_BIN, L"\tDelete");
    } else {
        AppendToItemText(popup, ID_POOL_REMOVE_FROM_PROJECT, L"\tDelete");
        grey(ID_POOL_REMOVE_FROM_BIN);
    }
    // These work on the selected rows, which may be missing even though a row has the focus.
    if (selected.empty())
        for (UINT c : {ID_POOL_ADD_AS_CD_TRACK, ID_POOL_REMOVE_FROM_PROJECT, ID_POOL_OPEN_IN_TRIMMER})
            grey(c);
    // TPM_RETURNCMD gives the choice back as the result, and TPM_NONOTIFY keeps the menu's
    // messages from w->parent, so the command runs once, through the caller.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, w->parent, nullptr));
    DestroyMenu(menu);
    return command;
}

// Replace...: another file the user chooses takes the media's place in every take, one undo step
// (the shell shows what went wrong).
void ReplaceMediaFile(tPOOLWND*, tMEDIA* media)
{
    tPROJECT* project = PoolWnd_Project();
    if (!project || !media)
        return;
    int32_t id = -1;
    // No name and a last argument of 1 make this the replacing form; MediaPoolWnd_RenameMedia
    // passes a name and 0. Only a plain NK_S_OK marks the pool and project as changed.
    if (WindowHook_ReplaceOrRenameMedia(media, &id, nullptr, 1) == NK_S_OK) {
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
        Project_SetExtraDirtyFlag(project, 1);
    }
}

} // namespace

// Runs a command of the item menu on the focused or the selected rows. A command that isn't known,
// 0 from a cancelled menu included, returns without repainting the status bar.
void PoolWnd_ItemCommand(tPOOLWND* w, UINT command)
{
    switch (command) {
    case ID_POOL_EXPLORE_FOLDER:
        if (tPOOLITEM* focused = FocusedItem(w))
            MediaPool_ExploreFolder(focused->media, w->parent);
        break;
    case ID_POOL_OPEN_IN_TRIMMER:
        PoolWnd_OpenSelected(w, true);
        break;
    case ID_POOL_REMOVE_FROM_PROJECT:
    case ID_POOL_REMOVE_AND_DELETE:
        RemoveSelected(w, command == ID_POOL_REMOVE_AND_DELETE);
        break;
    case ID_POOL_PROPERTIES:
        ShowProperties(w);
        break;
    case ID_POOL_MEDIA_FX:
        PoolWnd_OpenMediaFx(w, false);
        break;
    case ID_POOL_REMOVE_FROM_BIN:
        RemoveFromBin(w);
        break;
    case ID_POOL_FILE_FORMAT_PROPERTIES:
        // The preview ends first here and in the replace and recapture cases, as it may be playing
        // the file they are about to work on.
        PoolWnd_StopPreview(w);
        (void)MediaPool_FileFormatProperties(w->parent, PoolWnd_SelectedRecords(w), false, nullptr);
        break;
    case ID_POOL_RENAME: {
        // Renaming only opens the label for editing in the row; the new name arrives later, when
        // the edit ends.
        const int row = ListView_GetNextItem(w->list, -1, LVNI_FOCUSED);
        if (row >= 0)
            ListView_EditLabel(w->list, row);
        break;
    }
    case ID_POOL_REPLACE:
        PoolWnd_StopPreview(w);
        if (tPOOLITEM* focused = FocusedItem(w))
            ReplaceMediaFile(w, focused->media);
        break;
    case ID_POOL_RECAPTURE:
    case ID_POOL_RECAPTURE_OFFLINE:
        PoolWnd_StopPreview(w);
        PoolWnd_SendToFrame(command);
        break;
    case ID_POOL_SELECT_TIMELINE_EVENTS:
        // Shift or Ctrl held down is passed on as a flag; the high bit of GetKeyState tells that a
        // key is down.
        MediaPool_SelectTimelineEvents(PoolWnd_SelectedRecords(w),
                                       (GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000));
        break;
    case ID_POOL_ADD_AS_CD_TRACK:
        AddAsCdTracks(w);
        break;
    case ID_POOL_GRID:
        ToggleGrid(w);
        break;
    case ID_POOL_SEARCH_BINS:
        PoolWnd_SearchCommand(w);
        break;
    case ID_POOL_AUTOSIZE_COLUMNS:
        AutoSizeColumns(w);
        break;
    default:
        // Column commands have no cases of their own: they are recognised by the table and switch
        // their column on or off.
        if (ColumnOfCommand(command) < 0)
            return;
        PoolWnd_ToggleColumn(w, ColumnOfCommand(command));
        break;
    }
    if (w->status)
        InvalidateRect(w->status, nullptr, TRUE);
}

void PoolWnd_SendToFrame(UINT command)
{
    if (HWND frame = WindowHook_FrameWindow())
        SendMessageW(frame, WM_COMMAND, command, 0);
}

// The toolbar's commands; false for another id.
bool PoolWnd_ToolbarCommand(tPOOLWND* w, UINT id)
{
    switch (id) {
    case ID_POOL_TB_VIEWS: PoolWnd_SetView(w, 0, true); break;
    case ID_POOL_TB_REMOVE: PoolWnd_RemoveByTree(w); break;
    case ID_POOL_TB_REMOVE_UNUSED: PoolWnd_SendToFrame(ID_TOOLS_CLEAN_MEDIA_POOL); break;
    case ID_POOL_TB_MEDIA_FX: PoolWnd_OpenMediaFx(w, false); break;
    case ID_POOL_TB_START_PREVIEW: PoolWnd_StartPreview(w); break;
    case ID_POOL_TB_STOP_PREVIEW: PoolWnd_StopPreview(w); break;
    case ID_POOL_TB_IMPORT: PoolWnd_SendToFrame(ID_FILE_IMPORT_MEDIA); break;
    case ID_POOL_TB_PROPERTIES: ShowProperties(w); break;
    case ID_POOL_TB_CAPTURE: PoolWnd_SendToFrame(ID_FILE_CAPTURE_VIDEO); break;
    case ID_POOL_TB_GET_PHOTO: PoolWnd_SendToFrame(ID_FILE_GET_PHOTO); break;
    case ID_POOL_TB_EXTRACT_CD: PoolWnd_SendToFrame(ID_FILE_EXTRACT_AUDIO_FROM_CD); break;
    case ID_POOL_TB_WEB: PoolWnd_SendToFrame(ID_FILE_GET_MEDIA_FROM_WEB); break;
    case ID_POOL_TB_SEARCH: PoolWnd_SearchCommand(w); break;
    case ID_POOL_TB_AUTO_PREVIEW:
        // Switching it on plays the focused media at once, without waiting for the next selection;
        // switching it off also ends a preview the user had started by its button.
        w->autoPreview = !w->autoPreview;
        if (w->autoPreview)
            PoolWnd_StartPreview(w);
        else
            PoolWnd_StopPreview(w);
        PoolWnd_UpdateToolbar(w);
        break;
    default:
        // Lets the caller go on and offer the id elsewhere.
        return false;
    }
    return true;
}

void PoolWnd_ItemMenuAt(tPOOLWND* w, POINT screen)
{
    // The preview ends before the menu opens, so it doesn't play on while the menu waits, and no
    // chosen command meets a media that is still being played.
    if (w->previewId >= 0)
        PoolWnd_StopPreview(w);
    PoolWnd_ItemCommand(w, RunItemMenu(w, screen));
}

// A comment or tape name set from its cell: one undo step that names the media.
