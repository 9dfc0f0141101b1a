// The Media Pool tool window: the bins tree on the left, the media of the selected tree item on the
// right as thumbnails, a list or a details grid sorted by any column, and a status strip with the
// focused media's streams. Bins are edited here, each edit one undo step.
#include "mediapool/mediapool_wnd_internal.h"

#include "framework/helpers.h"
#include "framework/nkwnd.h"
#include "timeline/dock_client.h"

namespace {

constexpr uint32_t kDockFlags = 0x301;   // dockable, redrawn when resized
// The client window made by the dock holds one child of this class, and that child holds the
// toolbar, tree, list and status strip. Docking elsewhere therefore moves a single window, as
// Reparent does.
constexpr wchar_t kParentClass[] = L"Tovin.MediaPoolParent";

// ---- Windows ----

struct tTOOLDEF {
    int command;
    int image;
    BYTE style;
    UINT tip;
};

// The order here is the order on the toolbar. The same table answers the tooltip requests, matched
// by command, so a new button needs its tip in this row and nothing more for its tooltip.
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

// Builds the toolbar from kTools as a child of w->parent, which must therefore be set before the
// call. When the window cannot be made, w->toolbar stays null and the pane goes on without it.
void CreateToolbar(tPOOLWND* w)
{
    w->toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                 WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE |
                                     CCS_NOPARENTALIGN,
                                 0, 0, 0, 0, w->parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(POOLID_TOOLBAR)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!w->toolbar)
        return;
    // The control has to know the size of TBBUTTON before buttons are added.
    SendMessageW(w->toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // Gives BTNS_DROPDOWN buttons a separate arrow. The arrow sends TBN_DROPDOWN, which opens the
    // views menu, while the button's face sends an ordinary WM_COMMAND.
    SendMessageW(w->toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    CommandIcons_ApplyToToolbar(w->toolbar);
    TBBUTTON b[std::size(kTools)] = {};
    for (size_t i = 0; i < std::size(kTools); ++i) {
        // For a separator the toolbar reads iBitmap as a width in pixels, so 6 is a gap and not an
        // image index.
        b[i].iBitmap = kTools[i].style == BTNS_SEP ? 6 : kTools[i].image;
        b[i].idCommand = kTools[i].command;
        b[i].fsState = TBSTATE_ENABLED;
        b[i].fsStyle = kTools[i].style;
    }
    SendMessageW(w->toolbar, TB_ADDBUTTONSW, std::size(kTools), reinterpret_cast<LPARAM>(b));
    SendMessageW(w->toolbar, TB_AUTOSIZE, 0, 0);
}

// Builds the pane's children and fills them. A child that cannot be created leaves its handle null
// and its setup is skipped; creation still succeeds with 0, so handlers elsewhere test the handles
// before use.
LRESULT OnCreateParent(tPOOLWND* w, HWND hwnd)
{
    // This must come first: ParentProc drops the record for messages while w->parent differs from
    // the window, and the children made below already send notifications here.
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
        (void)BinDrag_Register(w->tree, {w, PoolWnd_BinDropHitTest, PoolWnd_BinDrop, PoolWnd_BinDropLeave});
    }
    // With LVS_OWNERDATA the control stores no item texts; it asks for them by row through
    // WM_NOTIFY, and the rows stand for positions in w->items. LVS_SHAREIMAGELISTS keeps the
    // control from destroying the system's image lists set below.
    w->list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_ICON | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS |
                                  LVS_AUTOARRANGE | LVS_OWNERDATA | LVS_EDITLABELS,
                              0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(POOLID_LIST)), instance,
                              nullptr);
    if (w->list) {
        ListView_SetExtendedListViewStyle(w->list, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
        SendMessageW(w->list, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(100)), 0);
        SHFILEINFOW sfi = {};
        // SHGFI_USEFILEATTRIBUTES makes the shell go by the extension alone, so x.wav need not
        // exist. What comes back is the system image list, shared with the whole process, which is
        // why the teardown frees thumbBox but not these two.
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
            // The bitmap is made compatible with the screen and not with the memory DC, because a
            // fresh memory DC holds a one-bit bitmap and would give a monochrome one.
            HBITMAP blank = CreateCompatibleBitmap(screen, kThumbBox, kThumbBox);
            HDC mem = CreateCompatibleDC(screen);
            const HGDIOBJ old = SelectObject(mem, blank);
            const RECT all = {0, 0, kThumbBox, kThumbBox};
            FillRect(mem, &all, GetSysColorBrush(COLOR_WINDOW));
            // The bitmap has to leave the DC before ImageList_Add may use it. The image list keeps
            // its own copy, so the bitmap is deleted right after.
            SelectObject(mem, old);
            DeleteDC(mem);
            ReleaseDC(nullptr, screen);
            ImageList_Add(w->thumbBox, blank, nullptr);
            DeleteObject(blank);
        }
        PoolWnd_CreateColumns(w);
        // The record is stored before the window procedure is replaced, so it is in place when the
        // first message reaches PoolWnd_ListKeysProc. The former procedure is kept in listProc.
        SetWindowLongPtrW(w->list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
        w->listProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(w->list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PoolWnd_ListKeysProc)));
        // Adds the grid lines to the styles already set; the full set is read back first because
        // this call replaces the extended styles as a whole. CaptureColumns takes the state back
        // into w->grid.
        if (w->grid)
            ListView_SetExtendedListViewStyle(w->list, ListView_GetExtendedListViewStyle(w->list) | LVS_EX_GRIDLINES);
    }
    w->status = CreateWindowExW(0, kStatusClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(POOLID_STATUS)), instance, nullptr);
    // The tree is filled first, then the view, sort mark and buttons are brought in line with the
    // record. The layout comes last, since the children were created with zero size and the
    // earlier steps settle what it has to place.
    PoolWnd_RebuildTree(w, true);
    PoolWnd_SetView(w, w->view, false);
    PoolWnd_ShowSortMark(w);
    PoolWnd_UpdateToolbar(w);
    PoolWnd_Layout(w);
    return 0;
}

// The visible columns in display order with their widths, to be stored when the window goes.
void CaptureColumns(tPOOLWND* w)
{
    HWND header = w->list ? ListView_GetHeader(w->list) : nullptr;
    if (!header)
        return;
    const int count = Header_GetItemCount(header);
    // At least one element, so that data() gives a usable pointer even when the header has no
    // columns.
    std::vector<int> order(static_cast<size_t>(std::max(count, 1)));
    ListView_GetColumnOrderArray(w->list, count, order.data());
    const int digit = PoolWnd_CharWidth(w->list);
    w->columns.clear();
    for (int i = 0; i < count; ++i) {
        // The loop runs over display positions, while widths and ids are asked for by column
        // index; order[i] turns one into the other. With order {2, 0, 1} the column of index 2 is
        // stored first. A column without an id is left out.
        const int32_t id = PoolWnd_ColumnOfIndex(w->list, order[static_cast<size_t>(i)]);
        if (id < 0)
            continue;
        tSTOREDCOLUMN c = {};
        c.id = static_cast<uint16_t>(id);
        c.widthPixels = static_cast<uint16_t>(std::max(0, ListView_GetColumnWidth(w->list, order[static_cast<size_t>(i)])));
        // The width is also kept in eighths of a character's width, which does not depend on the
        // font's size. With a character 7 pixels wide, 120 pixels give 120 * 8 / 7 = 137, rounded
        // down.
        c.widthEighths = static_cast<uint16_t>(c.widthPixels * 8 / digit);
        w->columns.push_back(c);
    }
    w->grid = (ListView_GetExtendedListViewStyle(w->list) & LVS_EX_GRIDLINES) != 0;
}

// Files dropped from the shell go where the frame's drop site sends them at the drop point: onto
// the list they join the project and the bin shown.
void OnShellDrop(tPOOLWND* w, HDROP drop)
{
    const HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    tNKLIST* list = nullptr;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        wchar_t path[MAX_PATH] = L"";
        // A path that cannot be read or added ends the loop; the files gathered before it are
        // still dropped.
        if (!DragQueryFileW(drop, i, path, MAX_PATH) ||
            NK_FAILED(OpenList_AddEntry(&list, path, 0, 0, -1, 0, OPENLIST_NODATA, 0, 0)))
            break;
    }
    POINT at = {};
    // The drop point must be read before DragFinish, which frees the handle. It is in client
    // coordinates of the window that got the message and is turned into screen coordinates below
    // for the drop site.
    DragQueryPoint(drop, &at);
    DragFinish(drop);
    if (OpenList_GetCount(list) > 0) {
        ClientToScreen(w->parent, &at);
        if (!WindowHook_DropSiteDragEnter(list, -1)) {
            std::wstring text = PoolWnd_Str(IDS_DROP_NONE);
            // The placeholder is 10 characters long, and that is the length replaced; a different
            // placeholder needs a different count. A text without it is shown as it stands.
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

// The pane's window procedure. The record comes in as the creation parameter from ClientProc and
// is read back from the window's user data; handlers below the switch may rely on w being non-null
// and belonging to this window.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The record rides on the window from its making; once it is destroyed the record is done with it.
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* w = reinterpret_cast<tPOOLWND*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The pointer is cleared on the window's last message, after w was read, so nothing can reach
    // a freed record through this window.
    if (msg == WM_NCDESTROY)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    // Before WM_CREATE has run and after WM_DESTROY has cleared w->parent, messages get the
    // default handling. WM_CREATE is let through because it is the message that sets w->parent.
    if (w && w->parent != hwnd && msg != WM_CREATE)
        w = nullptr;
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        return OnCreateParent(w, hwnd);
    // WM_DESTROY reaches the parent while its children still exist, so the column widths can still
    // be read and the tree's drop target revoked. The handles are cleared at the end, which makes
    // later messages skip the record. The record itself lives on until Destroy has stored its
    // state.
    case WM_DESTROY:
        PoolWnd_StopPreview(w);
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
        PoolWnd_Layout(w);
        return 0;
    case WM_SETCURSOR: {
        POINT pt = {};
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        RECT rc = {};
        GetClientRect(hwnd, &rc);
        // The splitter is no window of its own but the strip of this window between tree and list,
        // kSplitter pixels wide from x. The wParam test leaves the children's own cursors alone.
        const int x = PoolWnd_SplitterX(w, rc.right);
        if (reinterpret_cast<HWND>(wParam) == hwnd && pt.x >= x && pt.x < x + kSplitter) {
            SetCursor(Wnd_SystemCursor(IDC_SIZEWE));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        RECT rc = {};
        GetClientRect(hwnd, &rc);
        const int x = PoolWnd_SplitterX(w, rc.right), px = GET_X_LPARAM(lParam);
        if (px >= x && px < x + kSplitter) {
            // Press position and splitter position are both remembered, so that the splitter keeps
            // its distance to the mouse. The capture keeps the moves coming when the mouse leaves
            // the strip.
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
            // Pressed at 203 with the splitter at 200, a move to 260 gives 260 + (200 - 203) =
            // 257. Both panes keep at least kMinPane; in a window too narrow for both, the outer
            // max wins and the tree keeps its minimum.
            w->treeWidth = std::max(kMinPane, std::min<int>(pt.x + (w->dragTreeWidth - w->dragPressX), rc.right - kMinPane));
            PoolWnd_Layout(w);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        if (w->splitterDrag) {
            // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED to this window.
            w->splitterDrag = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        // Another window took the mouse or the drag was cancelled: the drag ends where it is, and
        // the width reached so far stays.
        w->splitterDrag = false;
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->hwndFrom == w->tree)
            return PoolWnd_OnTreeNotify(w, hdr);
        if (hdr->hwndFrom == w->list)
            return PoolWnd_OnListNotify(w, hdr);
        if (hdr->code == TTN_GETDISPINFOW) {
            auto* tip = reinterpret_cast<NMTTDISPINFOW*>(hdr);
            for (const tTOOLDEF& t : kTools)
                if (t.tip && static_cast<UINT_PTR>(t.command) == hdr->idFrom) {
                    // The text goes into the 80-character buffer that is part of the notification,
                    // so nothing has to outlive this message.
                    WindowHook_LoadString(t.tip, tip->szText, 80);
                    tip->lpszText = tip->szText;
                }
            return 0;
        }
        if (hdr->hwndFrom == w->toolbar && hdr->code == TBN_DROPDOWN) {
            PoolWnd_ViewsMenu(w);
            // Tells the toolbar that the arrow's click was handled.
            return TBDDRET_DEFAULT;
        }
        break;
    }
    case WM_CONTEXTMENU: {
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (reinterpret_cast<HWND>(wParam) == w->toolbar) {
            RECT fx = {};
            // The button's rectangle comes in toolbar coordinates, so the mouse position is
            // converted before the test. A right click elsewhere on the toolbar is swallowed
            // without a menu.
            SendMessageW(w->toolbar, TB_GETRECT, ID_POOL_TB_MEDIA_FX, reinterpret_cast<LPARAM>(&fx));
            POINT local = at;
            ScreenToClient(w->toolbar, &local);
            if (PtInRect(&fx, local))
                PoolWnd_OpenMediaFx(w, true);
            return 0;
        }
        // The position -1, -1 means the menu was asked for by keyboard. With no row selected the
        // rectangle stays empty, and the menu opens 5 pixels inside the list's top left corner.
        if (reinterpret_cast<HWND>(wParam) == w->list && at.x == -1 && at.y == -1) {
            // The menu key: under the first selected item.
            const int row = ListView_GetNextItem(w->list, -1, LVNI_SELECTED);
            RECT r = {};
            if (row >= 0)
                ListView_GetItemRect(w->list, row, &r, LVIR_BOUNDS);
            POINT p = {r.left + 5, r.top + 5};
            ClientToScreen(w->list, &p);
            PoolWnd_ItemMenuAt(w, p);
            return 0;
        }
        break;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id >= ID_POOL_VIEW_THUMBNAILS && id <= ID_POOL_VIEW_DETAILS) {
            // The view's number is the command's distance from ID_POOL_VIEW_THUMBNAILS, so the
            // view commands must stay consecutive and in the order of the views.
            PoolWnd_SetView(w, static_cast<int32_t>(id - ID_POOL_VIEW_THUMBNAILS), false);
            PoolWnd_UpdateToolbar(w);
            return 0;
        }
        if (PoolWnd_ToolbarCommand(w, id))
            return 0;
        // The item menu's commands also come as messages (keys, other windows).
        if (lParam == 0 && HIWORD(wParam) == 0) {
            PoolWnd_ItemCommand(w, id);
            return 0;
        }
        break;
    }
    case WM_PAINT:
        // The children draw the content and the class brush the background. The window must still
        // be validated, or WM_PAINT would come again and again.
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_DROPFILES:
        OnShellDrop(w, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // Windows sends these to top-level windows; common controls learn of them when their
        // parent passes them on.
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
    tPOOLWND* w = PoolWnd_Get();
    // Looked up afresh at each paint, so showing another item takes no more than invalidating the
    // strip. The row is checked against w->items because the control and the vector are not
    // changed in one step.
    const int focused = w && w->list ? ListView_GetNextItem(w->list, -1, LVNI_FOCUSED) : -1;
    if (focused >= 0 && static_cast<size_t>(focused) < w->items.size()) {
        tPOOLITEM* item = w->items[static_cast<size_t>(focused)].get();
        // The stream lines are filled here, before they are read, so an item not yet displayed in
        // the list shows them too.
        PoolItem_FillDisplay(item);
        const HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        const int line = PoolWnd_StatusHeight();
        // At most two lines are drawn, one below the other: with a line height of 16 the second
        // takes the pixels from 16 to 32.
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

} // namespace

// ---- The dock item ----

tPOOLWND* PoolWnd_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tPOOLWND>(item);
}

// The open Media Pool's record, or null. A record counts as open from the moment Create sets its
// item until Free clears it, so callers must expect null during creation and teardown.
tPOOLWND* PoolWnd_Get()
{
    tPOOLWND* w = DockClient_RecordOfSlot<tPOOLWND>(kSlot);
    return w && w->item ? w : nullptr;
}

namespace {

// Handles the dock item's own window, which serves as a frame for the pane: it creates the pane,
// keeps it at full size and passes the focus on to the list.
LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPOOLWND* w = PoolWnd_Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: {
        w->client = hwnd;
        RECT rc = {};
        GetClientRect(hwnd, &rc);
        // The result is not looked at: OnCreateParent sets w->parent, and MediaPoolWnd_Show tests
        // that field afterwards. The record travels as the last argument to WM_NCCREATE.
        CreateWindowExW(WS_EX_CONTROLPARENT, kParentClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                        rc.right, rc.bottom, hwnd, nullptr, GetModuleHandleW(nullptr), w);
        return 0;
    }
    case WM_DESTROY:
        // Destroying the pane's windows only frees them; ended in place, each gets its own end anyway.
        if (w->parent && !NkWnd_IsEndingInPlace())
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
        // Claims the background as erased, which avoids flicker, as the pane covers the whole
        // client area.
        return 1;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Moves the pane with its children into another host window. Nothing is recreated, so selection,
// scroll position and column widths survive docking and undocking.
void Reparent(tDOCKITEM* item, HWND host)
{
    tPOOLWND* w = PoolWnd_Of(item);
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

// Frees a record New made, whether or not an item took it.
void Free(void* record)
{
    auto* w = static_cast<tPOOLWND*>(record);
    if (!w)
        return;
    // From here the window is closed to whoever asks.
    w->item = nullptr;
    PoolWnd_DropBinTree(w);
    delete w;
}

// The record of a new window with its stored view and sort; null when memory runs out.
tPOOLWND* New()
{
    auto* w = new (std::nothrow) tPOOLWND();
    if (w)
        PoolWnd_LoadState(w);
    return w;
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tPOOLWND* w = PoolWnd_Of(item);
    // Refusing here makes the creation fail when the slot is taken; w->item is then still null, so
    // the refused record is not reported by PoolWnd_Get.
    if (!w || !DockClient_SlotFree(item, kSlot))
        return NK_E_FAIL;   // one Media Pool
    w->item = item;
    return NK_S_OK;
}

void Destroy(tDOCKITEM* item)
{
    tPOOLWND* w = PoolWnd_Of(item);
    // The state is stored only for a record that an item took, and before Free deletes it. By then
    // the pane's WM_DESTROY has put the final columns into the record.
    if (w && w->item)
        PoolWnd_SaveState(w);
    Free(w);
}

void MouseOver(tDOCKITEM*, int, int) {}

constexpr int32_t kEditMediaDrop = 599;

// One entry of another kind refuses the whole list, and an empty list is refused as well.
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
    tPOOLWND* w = PoolWnd_Of(item);
    auto* list = static_cast<tNKLIST*>(openList);
    if (!w || !w->list || phase == 4)
        return 0;
    const POINT screen = {x, y};
    RECT r = {};
    GetWindowRect(w->list, &r);
    // The null test must stay in front, because OnlyMedia reads the list. A drag that began in
    // this window is recognised by its list pointer, w->dragList.
    const bool accept = list && list != w->dragList && OnlyMedia(list) && PtInRect(&r, screen) &&
                        !Transport_IsRecording();
    if (phase == 0 || phase == 1)
        return accept ? 16 : 32648;
    if (!accept)
        return 1;
    // The paths are copied before the import starts, so it works on its own strings and not on the
    // drag's list.
    std::vector<std::wstring> paths;
    for (int32_t i = 0; i < OpenList_GetCount(list); ++i)
        paths.emplace_back(OpenList_GetEntry(list, i)->szPath);
    const NKRESULT hr = MediaPoolWnd_ImportFiles(paths, kEditMediaDrop, L"Media Drop in Media Pool");
    // A missing project, which the import reports as NK_E_UNEXPECTED, shows no message; other
    // failures do. The drop counts as handled in both cases.
    if (NK_FAILED(hr) && hr != NK_E_UNEXPECTED)
        WindowHook_ErrorBox(w->parent, MB_ICONEXCLAMATION, 22, hr, nullptr);
    return 1;
}

// The entries are matched by position, so their order must follow tDOCKITEMOPS.
const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, MouseOver, Drop, nullptr, nullptr};

} // namespace

// Opens or finds the media of each path and puts it into the selected bin, in one undo step. A
// failing file does not stop the others: with three paths and the second failing, the first and
// third still join and the second's code is returned. Once the step has begun, the code below runs
// through to EditTx_End without an early return.
NKRESULT MediaPoolWnd_ImportFiles(const std::vector<std::wstring>& paths, int32_t editKind, const wchar_t* text)
{
    tPROJECT* project = PoolWnd_Project();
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
            // The lock is held just for the pool lookup and is released before the media joins the
            // bin and before the next file.
            CProjectLock hold(project, 1);
            hr = MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, &made);
        }
        if (NK_SUCCEEDED(hr) && media) {
            // Set when a file was new to the pool. Media the pool already held does not mark the
            // project as changed here.
            added = added || made;
            (void)MediaPoolWnd_AddMediaToSelectedBin(media->szPath);
        } else if (NK_SUCCEEDED(first)) {
            // Keeps the first failure. A call that succeeds without giving a media counts as
            // NK_E_FAIL.
            first = NK_FAILED(hr) ? hr : NK_E_FAIL;
        }
    }
    if (added)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    // Notes the change for the windows that show the pool; this happens even when files failed, as
    // others may have joined.
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return first;
}

std::vector<tMEDIA*> MediaPoolWnd_GetSelectedRecords()
{
    tPOOLWND* w = PoolWnd_Get();
    return w && w->list ? PoolWnd_SelectedRecords(w) : std::vector<tMEDIA*>{};
}

// Collects media flagged offline, leaving out generated media. The pool is walked under the
// project lock, but the lock ends on return: the pointers belong to the pool and hold only as long
// as their media stay in it.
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

// May be called again: a class that is already registered counts as success. Answers 1 when both
// classes are there, else 0.
int MediaPoolWnd_RegisterClasses(HINSTANCE instance)
{
    WNDCLASSW wc = {};
    wc.hInstance = instance;
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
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
        sc.hCursor = Wnd_SystemCursor(IDC_ARROW);
        sc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        sc.lpfnWndProc = StatusProc;
        sc.lpszClassName = kStatusClass;
        // The registration stands before ok in the expression, so the status class is registered
        // even when the parent class failed.
        ok = RegisterClassW(&sc) != 0 && ok;
    }
    return ok ? 1 : 0;
}

// Windows refuses to unregister a class while a window of it exists, so the Media Pool has to be
// closed before.
void MediaPoolWnd_UnregisterClasses(HINSTANCE instance)
{
    UnregisterClassW(kParentClass, instance);
    UnregisterClassW(kStatusClass, instance);
}

NKRESULT MediaPoolWnd_Show(HWND, int close)
{
    if (tPOOLWND* w = PoolWnd_Get()) {
        HWND h = WindowHook_DockItemWindow(w->item);
        const bool docked = h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD);
        // Works as a switch: a floating window already in the foreground is closed even with close
        // 0, while a docked one or one in the background is activated. With no window open, close
        // has no effect and one is created.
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
    const std::wstring title = PoolWnd_Str(IDS_POOL_TITLE);
    tPOOLWND* w = New();
    if (!w || !DockClient_Create(kDockFlags, w, Free, &kOps, title.c_str(), &wp, kSlot))
        return NK_E_FAIL;
    // The item was made but its pane was not. Destroying the client window takes the item down
    // with it, so w must not be used after that call.
    if (!w->parent) {
        if (w->client && IsWindow(w->client))
            DestroyWindow(w->client);
        return NK_E_FAIL;
    }
    ShowWindow(w->client, SW_SHOWNA);
    return NK_S_OK;
}
