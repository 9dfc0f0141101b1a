// Tool windows of the frame: dock items in their slots, their window procedure, and the dock bars
// that hold docked items (the main dock area and the floating bars).
#include "shell/mainframe_dock.h"

#include <stdio.h>
#include <string.h>

#include "framework/mem.h"
#include "resources/frame_res.h"
#include "shell/app_trace.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_menu.h"
#include "shell/shell.h"

namespace {

struct tSTATESTYLE { DWORD style; DWORD exStyle; };

// Window styles by dock state.
constexpr tSTATESTYLE kStateStyles[8] = {
    {0x82CF0000, 0x40300}, {0x82CC0000, 0x180}, {0x46000000, 0},     {0x46800000, 0x108},
    {0x82CC0000, 0x40300}, {0x82CC0000, 0x80},  {0x86000000, 0x200}, {0x46800000, 0x100},
};

// The dock bar's client record.
struct tDOCKBAR {
    // WM_SIZE stores the bar's client size here. The record itself lies in the client bytes that
    // DockBar_Create asks for, so it lives and dies with the dock item.
    int32_t  barWidth, barHeight;
    tNKLIST* dockedItems;
    tNKLIST* columns;
    int32_t  reserved[12];
};
static_assert(sizeof(tDOCKBAR) == 64, "a dock bar's client record is 64 bytes");

// The state indexes the table unchecked, so it has to stay below 8. The styles follow from the
// item's present flags, so call this again after any change of flags or state.
tSTATESTYLE StylesFor(const tDOCKITEM* item)
{
    uint32_t state = DockItem_GetState(item);
    tSTATESTYLE s = kStateStyles[state];
    // In the states up to DOCKSTATE_DOCKABLE a dock bar takes this one style pair in place of the
    // table's row.
    if ((item->flags & DIF_DOCKBAR) && state <= DOCKSTATE_DOCKABLE)
        s = {0x82CC0000, 0x180};
    if (item->flags & DIF_HSCROLL)
        s.style |= WS_HSCROLL;
    if (item->flags & DIF_VSCROLL)
        s.style |= WS_VSCROLL;
    return s;
}

// Works out the width of the non-client border as left, top, right, bottom. WM_MOVE subtracts the
// first two, so the insets must be set again whenever the item's state changes.
void SetInsets(tDOCKITEM* item)
{
    uint32_t state = DockItem_GetState(item);
    memset(item->ncInsets, 0, sizeof(item->ncInsets));
    // True for states 3 and 7. Their insets are fixed numbers, and the system's frame metrics are
    // not asked.
    if ((state & 3) == 3) {
        if (item->flags & DIF_TOOLBAR) {
            item->ncInsets[0] = 17;
            item->ncInsets[1] = item->ncInsets[2] = item->ncInsets[3] = 2;
        } else {
            item->ncInsets[0] = 15;
        }
        return;
    }
    tSTATESTYLE s = StylesFor(item);
    RECT r = {0, 0, 0, 0};
    // Growing an empty rectangle yields the border alone: a frame 8 pixels wide with 31 above the
    // client area gives {-8, -31, 8, 8}, stored as 8, 31, 8, 8.
    AdjustWindowRectEx(&r, s.style, FALSE, s.exStyle);
    item->ncInsets[0] = -r.left;
    item->ncInsets[1] = -r.top;
    item->ncInsets[2] = r.right;
    item->ncInsets[3] = r.bottom;
}

// The item whose window is being created, and whether its window went away meanwhile.
tDOCKITEM* s_Creating;
// DockItem_Destroy sets this when the item it is given is s_Creating, which tells DockItem_Create
// not to touch the record again.
bool       s_CreatingDestroyed;

// Null until WM_NCCREATE has attached the item, and null again once DockItem_Destroy has cleared
// the window's user data.
tDOCKITEM* ItemFromWindow(HWND hwnd)
{
    return reinterpret_cast<tDOCKITEM*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// An item already in the list is not added twice, so attaching or inserting again does no harm. A
// null list is ignored.
void ListAdd(tNKLIST* list, tDOCKITEM* item)
{
    if (list && NkList_FindSpecificItemRange(list, 0, -1, item) < 0)
        NkList_InsertList(list, -1, &item, 1);
}

void ListRemove(tNKLIST* list, tDOCKITEM* item)
{
    if (!list)
        return;
    int32_t i = NkList_FindSpecificItemRange(list, 0, -1, item);
    if (i >= 0)
        NkList_DeleteList(list, i, 1, 0);
}

tDOCKITEM* ListAt(const tNKLIST* list, int i)
{
    return static_cast<tDOCKITEM**>(list->pItems)[i];
}

// Valid only for items made by DockBar_Create; for others the client bytes hold something else or
// nothing.
tDOCKBAR* BarRecord(tDOCKITEM* bar)
{
    return static_cast<tDOCKBAR*>(DockItem_GetClient(bar));
}

// ---- The dock bar kind ----

LRESULT DockBarWndProc(tDOCKITEM* bar, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tDOCKBAR* rec = BarRecord(bar);
    switch (msg) {
    case WM_SIZE:
        rec->barWidth = LOWORD(lParam);
        rec->barHeight = HIWORD(lParam);
        DockBar_LayoutColumns(bar);
        return 0;
    // WM_PAINT fills the whole client area, so erasing first would only make the bar flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        RECT r;
        HDC dc = DockItem_BeginFilledPaint(bar, &ps, COLOR_BTNFACE, &r);
        // The hint shows only while nothing is docked. InsertItem and RemoveItem invalidate the
        // bar so that it goes and comes back.
        if (!rec->dockedItems || rec->dockedItems->nCount == 0)
            DockItem_DrawEmptyText(bar, dc, IDS_DOCK_EMPTY);
        EndPaint(bar->hwnd, &ps);
        return 0;
    }
    case WM_SYSCOLORCHANGE:
        InvalidateRect(bar->hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProcW(bar->hwnd, msg, wParam, lParam);
    }
}

// Runs inside DockItem_Alloc, before the bar has a window. A failure here makes DockItem_Alloc
// free the record and return null.
NKRESULT DockBarCreate(tDOCKITEM* bar, WINDOWPLACEMENT*, void*)
{
    tDOCKBAR* rec = BarRecord(bar);
    if (NkList_CreateExZ(&rec->dockedItems, 4, NKLIST_DEFAULT, 16, 0, 0, nullptr, nullptr) < 0 || !rec->dockedItems)
        return NK_E_OUTOFMEMORY;
    return NK_S_OK;
}

// By the time a bar's WM_NCDESTROY arrives, its child windows have had theirs, so the docked items
// have already taken themselves off this list.
void DockBarDestroy(tDOCKITEM* bar)
{
    tDOCKBAR* rec = BarRecord(bar);
    NkList_Destroy(rec->dockedItems);
    rec->dockedItems = nullptr;
}

// Hooks left null are allowed: each call through ops tests the pointer first, and messages without
// a wndProc go to DefWindowProcW.
const tDOCKITEMOPS kDockBarOps = {DockBarWndProc, nullptr, DockBarCreate, DockBarDestroy,
                                  nullptr,        nullptr, nullptr,       nullptr};

} // namespace

// ---- Dock items ----

tDOCKITEM* DockItem_Alloc(uint32_t flags, void* data, const tDOCKITEMOPS* ops, WINDOWPLACEMENT* placement,
                          uint32_t slot, int32_t clientBytes, void* param)
{
    tMAINFRAME* frame = g_MainFrame;
    if (clientBytes < 0)
        clientBytes = 0;
    // One block holds the item and its client record. Fields not set below, such as hwnd, bar and
    // cover, are later tested against null, so the code relies on this memory coming back zeroed.
    tDOCKITEM* item = static_cast<tDOCKITEM*>(Mem_Alloc(sizeof(tDOCKITEM) + static_cast<size_t>(clientBytes)));
    if (!item)
        return nullptr;
    item->ops = ops;
    item->data = data;
    item->frame = frame;
    item->flags = flags;
    item->slot = slot;
    item->clientBytes = clientBytes;
    item->hitCode = static_cast<int32_t>(0x80000000u);
    // The upper 16 bits of dockPos are the bar number. Toolbars start with 1, the number
    // MainFrame_LayoutToolbarRows looks for; the rest start with 0, the main dock area.
    item->dockPos = (flags & DIF_TOOLBAR) ? (1u << 16) : 0;

    // Slots below SLOT_LAYOUTCOUNT have a saved layout, and it overrides the caller's placement,
    // show command included. The pointer is written through, so placement must not be null here.
    if (slot < SLOT_LAYOUTCOUNT && frame) {
        placement->length = sizeof(WINDOWPLACEMENT);
        placement->flags = 0;
        placement->showCmd = SW_SHOWNORMAL;
        tLAYOUTSLOT* rec = &frame->layout.slots[slot];
        // A saved rectangle without width means the slot has no layout yet, so a first one is made
        // from the caller's size.
        if (rec->normal.right - rec->normal.left < 1) {
            rec->flags = item->flags;
            int w = placement->rcNormalPosition.right - placement->rcNormalPosition.left;
            int h = placement->rcNormalPosition.bottom - placement->rcNormalPosition.top;
            if (w < 1 || h < 1) {
                w = 400;
                h = 300;
            }
            RECT client = {0, 0, 800, 600};
            if (frame->hwnd) {
                GetClientRect(frame->hwnd, &client);
                MapWindowPoints(frame->hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
            }
            // Centred across, a third of the way down. With no frame window and no size given, 400
            // by 300 in 800 by 600 gives left 200 and top 200, so {200, 200, 600, 500}.
            int left = client.left + (client.right - client.left - w) / 2;
            int top = client.top + (client.bottom - client.top) / 3;
            rec->normal = {left, top, left + w, top + h};
        } else {
            // Only these bits come from the saved layout; the others stay as the caller passed
            // them. The toolbar bit is taken over only for items that may be toolbars, so an old
            // layout can't turn another window into one.
            uint32_t keep = DIF_DOCKABLE | DIF_CHILD;
            if (item->flags & DIF_MAYTOOLBAR)
                keep |= DIF_TOOLBAR;
            item->flags = (item->flags & ~keep) | (rec->flags & keep);
            rec->flags = item->flags;
            item->floatWidth = rec->floatWidth;
            item->floatHeight = rec->floatHeight;
            item->dockPos = rec->dockPos;
            item->dockCell = rec->dockCell;
        }
        placement->rcNormalPosition = rec->normal;
    }

    // Runs before the item is entered in frame->slots, so a failure has only the memory to give
    // back; ops->destroy is not called. The position is read from the placement afterwards, so
    // what the hook changes in it counts.
    if (ops && ops->create && NK_FAILED(ops->create(item, placement, param))) {
        Mem_Free(item);
        return nullptr;
    }
    // An item that is neither dockable, a child nor a dock bar is treated as a child. This comes
    // before SetInsets, which depends on the styles.
    if (!(item->flags & (DIF_DOCKABLE | DIF_CHILD | DIF_DOCKBAR)))
        item->flags |= DIF_CHILD;
    SetInsets(item);
    item->x = placement->rcNormalPosition.left;
    item->y = placement->rcNormalPosition.top;
    item->width = placement->rcNormalPosition.right - placement->rcNormalPosition.left;
    item->height = placement->rcNormalPosition.bottom - placement->rcNormalPosition.top;
    // A child's size is not its floating size, so floatWidth and floatHeight keep what the saved
    // layout gave.
    if (!(item->flags & DIF_CHILD)) {
        item->floatWidth = item->width;
        item->floatHeight = item->height;
    }
    // The slot is taken before a window exists. If creating the window fails, DockItem_Create has
    // to clear it again.
    if (frame && slot < SLOT_COUNT)
        frame->slots[slot] = item;
    return item;
}

// Picks the parent, creates the window hidden, puts it into its bar and only then shows it, so a
// docked item appears at its column's place and not at the placement's rectangle.
HWND DockItem_CreateWindow(tDOCKITEM* item, const wchar_t* title, WINDOWPLACEMENT* placement)
{
    tMAINFRAME* frame = item->frame;
    HWND parent = frame ? frame->hwnd : nullptr;
    uint32_t state = DockItem_GetState(item);

    // Toolbars and dock bars keep the frame as parent even when docked; other docked items become
    // children of a bar.
    if (state == DOCKSTATE_DOCKED && !(item->flags & (DIF_TOOLBAR | DIF_DOCKBAR))) {
        // Number 0 is the main dock area and 1 to 10 are dockBars[0] to dockBars[9]. A dockPos of
        // 0x00030000 therefore means dockBars[2], and a number above 10 finds no bar.
        uint32_t barNumber = item->dockPos >> 16;
        tDOCKITEM* bar = nullptr;
        if (frame)
            bar = barNumber == 0 ? frame->dockArea : (barNumber <= 10 ? frame->dockBars[barNumber - 1] : nullptr);
        if (bar && bar->hwnd) {
            // Set before the window exists, so that MainFrame_LayoutToolbarRows passes over the
            // item if it runs during creation.
            item->bar = bar;
            parent = bar->hwnd;
            if (bar == frame->dockArea && MainFrame_IsDockCollapsed())
                MainFrame_SetDockCollapsed(frame, 0);
        } else {
            // No bar to dock into: the item floats.
            item->flags &= ~DIF_CHILD;
            // State and insets are worked out again after the flags change, because the styles
            // below must be those of a floating window.
            item->dockPos &= ~2u;
            state = DockItem_GetState(item);
            SetInsets(item);
        }
    }

    tSTATESTYLE s = StylesFor(item);
    const RECT& r = placement->rcNormalPosition;
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    // The item travels as the creation parameter; DockWnd_WndProc picks it up at WM_NCCREATE and
    // attaches it, so item->hwnd is set before this call returns.
    HWND hwnd = CreateWindowExW(s.exStyle & ~WS_EX_TOPMOST, TOVIN_CLASS_DOC, title ? title : L"", s.style & ~WS_VISIBLE,
                                r.left, r.top, w > 0 ? w : 0, h > 0 ? h : 0, parent, nullptr,
                                GetModuleHandleW(nullptr), item);
    if (!hwnd)
        return nullptr;
    // Only now, because DockBar_LayoutColumns moves only items that have a window.
    if (item->bar)
        DockBar_InsertItem(item->bar, item);
    // A child is shown without being activated, whatever show command the placement holds. SW_HIDE
    // leaves either kind hidden.
    if (placement->showCmd != SW_HIDE)
        ShowWindow(hwnd, (s.style & WS_CHILD) ? SW_SHOWNA : placement->showCmd);
    return hwnd;
}

tDOCKITEM* DockItem_Create(uint32_t flags, void* data, const tDOCKITEMOPS* ops, const wchar_t* title,
                           const WINDOWPLACEMENT* placement, uint32_t slot, uint32_t, int32_t clientBytes,
                           void* param)
{
    // DockItem_Alloc writes into the placement, so it works on a copy. Without a placement the
    // rectangle is empty, and a slot with no saved layout then falls back to 400 by 300.
    WINDOWPLACEMENT wp = {};
    if (placement)
        wp = *placement;
    wp.length = sizeof(wp);
    tDOCKITEM* item = DockItem_Alloc(flags, data, ops, &wp, slot, clientBytes, param);
    if (!item)
        return nullptr;
    // Creating a window sends messages, and their handlers may create further items. The outer
    // item's pair is kept here and put back afterwards, so each level sees only its own result.
    tDOCKITEM* outer = s_Creating;
    bool outerDestroyed = s_CreatingDestroyed;
    s_Creating = item;
    s_CreatingDestroyed = false;
    HWND hwnd = DockItem_CreateWindow(item, title, &wp);
    bool destroyed = s_CreatingDestroyed;
    s_Creating = outer;
    s_CreatingDestroyed = outerDestroyed;
    if (!hwnd) {
        // A window that was made and then failed took the record with it; otherwise free it here.
        if (!destroyed) {
            // The slot is cleared only if it still names this item; another item may have taken it
            // meanwhile.
            if (item->frame && slot < SLOT_COUNT && item->frame->slots[slot] == item)
                item->frame->slots[slot] = nullptr;
            if (ops && ops->destroy)
                ops->destroy(item);
            Mem_Free(item);
        }
        return nullptr;
    }
    return item;
}

// Ties window and record together. From the first line on, the window's messages reach the item.
void DockItem_Attach(tDOCKITEM* item, HWND window)
{
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(item));
    // The reparent hook is told of a window only when the item had none. DockItem_Destroy calls it
    // with null, so a persistent item hears of its next window again.
    bool first = item->hwnd == nullptr;
    item->hwnd = window;
    if (first && item->ops && item->ops->reparent)
        item->ops->reparent(item, window);
    tMAINFRAME* frame = item->frame;
    if (!frame)
        return;
    ListAdd(frame->items, item);
    // barItems holds just the docked items, so an item attached in another state is taken off it.
    if (DockItem_GetState(item) == DOCKSTATE_DOCKED)
        ListAdd(frame->barItems, item);
    else
        ListRemove(frame->barItems, item);
}

// Places docked items that are direct children of the frame in rows from the top. A row ends only
// where toolbars and other items meet, never for lack of width. Toolbars of 200x30 and 100x30
// followed by a 500x80 view land at (0,2), (200,2) and (0,32), and toolbarHeight becomes 32 + 80 =
// 112.
void MainFrame_LayoutToolbarRows(tMAINFRAME* frame, tDOCKITEM*, RECT*)
{
    if (!frame || !frame->hwnd || !frame->barItems || (frame->flags & MFF_CLOSING))
        return;
    RECT client;
    GetClientRect(frame->hwnd, &client);
    // A minimized frame has an empty client area; laying out against it would squeeze the items,
    // so the rows stay as they are.
    if (client.right < 4 || client.bottom < 4)
        return;
    int y = 2, x = 0, rowHeight = 0, previous = 1;
    bool any = false;
    for (int i = 0; i < frame->barItems->nCount; ++i) {
        tDOCKITEM* item = ListAt(frame->barItems, i);
        if (!item || !item->hwnd || DockItem_GetState(item) != DOCKSTATE_DOCKED || (item->dockPos >> 16) != 1 ||
            (item->dockPos & 1) || item->bar)
            continue;
        const int isToolbar = (item->flags & DIF_TOOLBAR) ? 1 : 0;
        RECT now;
        GetWindowRect(item->hwnd, &now);
        int w = now.right - now.left;
        const int h = now.bottom - now.top;
        const bool startsRow = !any || isToolbar != previous;
        if (startsRow && any) {
            y += rowHeight;
            x = 0;
        }
        // The first item sets the height of the whole row; later ones in it are not measured.
        if (startsRow)
            rowHeight = h;
        // Toolbars keep their width; other items are cut to what is left of the row.
        if (!isToolbar && w > client.right - x)
            w = client.right - x;
        SetWindowPos(item->hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        x += w;
        previous = isToolbar;
        any = true;
    }
    // With no rows now and none before, the frame needs no new layout. If there was a height, it
    // must still go back to 0.
    if (!any && frame->toolbarHeight == 0)
        return;
    frame->toolbarHeight = any ? y + rowHeight : 0;
    MainFrame_Layout(frame, SIZE_RESTORED);
    InvalidateRect(frame->hwnd, nullptr, FALSE);
}

// Called when the item's window is going, from WM_NCDESTROY; it does not destroy the window
// itself. Unless DIF_PERSIST is set the record is freed, and the caller must not use the item
// afterwards.
void DockItem_Destroy(tDOCKITEM* item)
{
    if (!item)
        return;
    if (item == s_Creating)
        s_CreatingDestroyed = true;
    tMAINFRAME* frame = item->frame;
    bool persist = (item->flags & DIF_PERSIST) != 0;
    if (item->ops && item->ops->reparent)
        item->ops->reparent(item, nullptr);
    if (frame && frame->activeItem == item)
        frame->activeItem = nullptr;

    // Done while the handle is still valid. GetWindowPlacement gives the restored rectangle even
    // for a minimized or maximized window, so that is what the slot remembers.
    if (frame && item->slot < SLOT_LAYOUTCOUNT && item->hwnd) {
        tLAYOUTSLOT* rec = &frame->layout.slots[item->slot];
        rec->flags = item->flags;
        rec->dockPos = item->dockPos;
        rec->dockCell = item->dockCell;
        rec->floatWidth = item->floatWidth;
        rec->floatHeight = item->floatHeight;
        WINDOWPLACEMENT wp = {sizeof(wp)};
        if (GetWindowPlacement(item->hwnd, &wp))
            rec->normal = wp.rcNormalPosition;
    }
    if (item->bar) {
        // While the frame is closing, the remaining items are not arranged again, since they are
        // about to go too.
        DockBar_RemoveItem(item->bar, item, !(frame && (frame->flags & MFF_CLOSING)));
        item->bar = nullptr;
    }
    // Any later message finds no item and goes to DefWindowProcW instead of reaching a freed
    // record.
    if (item->hwnd)
        SetWindowLongPtrW(item->hwnd, GWLP_USERDATA, 0);
    // Kept for the comparison with timelineWindow below, as item->hwnd is cleared next.
    HWND window = item->hwnd;
    item->hwnd = nullptr;
    if (App_IsTracing()) {
        char step[40];
        snprintf(step, sizeof(step), "DockItem_Destroy %u", static_cast<unsigned>(item->slot));
        App_TraceStep(step);
    }

    if (frame) {
        ListRemove(frame->items, item);
        // Looked up before the removal, since the rows need a new layout only if the item stood in
        // the list. The layout runs after it, so the gap closes.
        const bool wasBarItem = NkList_FindSpecificItemRange(frame->barItems, 0, -1, item) >= 0;
        ListRemove(frame->barItems, item);
        if (wasBarItem)
            MainFrame_LayoutToolbarRows(frame, nullptr, nullptr);
        // A persistent item outlives its window: its slot and the frame's pointers to it stay, and
        // it can be attached to a new window later.
        if (!persist) {
            for (auto& s : frame->slots)
                if (s == item)
                    s = nullptr;
            if (frame->trackViewItem == item) {
                frame->trackViewItem = nullptr;
                frame->timelineWindow = nullptr;
            }
            if (frame->dockArea == item) {
                frame->dockArea = nullptr;
                frame->dockAreaWindow = nullptr;
            }
        } else if (frame->timelineWindow == window) {
            frame->timelineWindow = nullptr;
        }
    }
    if (!persist) {
        if (item->ops && item->ops->destroy)
            item->ops->destroy(item);
        Mem_Free(item);
    }
}

void DockItem_Activate(tDOCKITEM* item)
{
    if (!item || !item->hwnd)
        return;
    // A docked item in a collapsed dock area has that area opened first; otherwise the focus would
    // go to a window the user can't see.
    if (DockItem_GetState(item) == DOCKSTATE_DOCKED) {
        tMAINFRAME* frame = item->frame;
        if (frame && item->bar == frame->dockArea && !(frame->flags & MFF_CLOSING) && MainFrame_IsDockCollapsed())
            MainFrame_SetDockCollapsed(frame, 0);
        SetFocus(item->hwnd);
        return;
    }
    if (GetWindowLongW(item->hwnd, GWL_STYLE) & WS_CHILD)
        SetFocus(item->hwnd);
    else
        SetWindowPos(item->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

// The caller owns the paint session and must end it with EndPaint on the same PAINTSTRUCT.
HDC DockItem_BeginFilledPaint(tDOCKITEM* item, PAINTSTRUCT* ps, int sysColor, RECT* client)
{
    HDC dc = BeginPaint(item->hwnd, ps);
    GetClientRect(item->hwnd, client);
    FillRect(dc, client, GetSysColorBrush(sysColor));
    return dc;
}

void DockItem_DrawEmptyText(tDOCKITEM* item, HDC dc, UINT stringId)
{
    if (!item || !item->hwnd)
        return;
    wchar_t text[128];
    if (!Frame_LoadString(stringId, text, 128))
        return;
    RECT r;
    GetClientRect(item->hwnd, &r);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    RECT t = r;
    t.top = r.top + (r.bottom - r.top) / 3;
    DrawTextW(dc, text, -1, &t, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    // The stock font is deselected again; text colour and background mode stay changed in the DC.
    SelectObject(dc, old);
}

// Searches the attached items, not frame->slots, so a persistent item whose window has gone is not
// found.
tDOCKITEM* MainFrame_FindDockItemBySlot(uint32_t slot)
{
    tMAINFRAME* frame = g_MainFrame;
    if (!frame || !frame->items)
        return nullptr;
    for (int i = 0; i < frame->items->nCount; ++i) {
        tDOCKITEM* item = ListAt(frame->items, i);
        if (item && item->slot == slot)
            return item;
    }
    return nullptr;
}

tDOCKITEM* MainFrame_FindDockItemByWindow(HWND window)
{
    tMAINFRAME* frame = g_MainFrame;
    if (!frame || !frame->items || !window)
        return nullptr;
    // A docked item's window lies inside its bar's, so both match and the list may name the bar
    // first. The bar is only remembered, and returned if no item within it matches.
    tDOCKITEM* bar = nullptr;
    for (int i = 0; i < frame->items->nCount; ++i) {
        tDOCKITEM* item = ListAt(frame->items, i);
        if (!item || !item->hwnd)
            continue;
        if (item->hwnd == window || IsChild(item->hwnd, window)) {
            if (!(item->flags & DIF_DOCKBAR))
                return item;
            if (!bar)
                bar = item;
        }
    }
    return bar;
}

void MainFrame_SetFocusSlot(tMAINFRAME* frame, int slot)
{
    if (!frame)
        return;
    // SLOT_TRACKVIEW is accepted without an entry in slots; any other slot needs one with a live
    // window, or the focus slot stays as it was.
    if (slot != SLOT_TRACKVIEW) {
        if (slot < 0 || slot >= static_cast<int>(SLOT_LAYOUTCOUNT) || !frame->slots[slot] ||
            !frame->slots[slot]->hwnd)
            return;
    }
    if (slot == frame->focusSlot)
        return;
    // Entering the trimmer raises one change bit and leaving it the other; moves between other
    // slots raise none.
    if (slot == SLOT_TRIMMER)
        App_OrChanges(&g_PendingChanges, 0x4000);
    else if (frame->focusSlot == SLOT_TRIMMER)
        App_OrChanges(&g_PendingChanges, 0x2000);
    frame->focusSlot = slot;
}

LRESULT CALLBACK DockWnd_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tDOCKITEM* item = ItemFromWindow(hwnd);
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, arrive without an item and get
    // the default handling.
    if (!item) {
        if (msg == WM_NCCREATE) {
            const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            item = static_cast<tDOCKITEM*>(cs->lpCreateParams);
            if (item)
                DockItem_Attach(item, hwnd);
        }
        if (!item)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    auto client = [&]() -> LRESULT {
        if (item->ops && item->ops->wndProc)
            return item->ops->wndProc(item, msg, wParam, lParam);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    };

    switch (msg) {
    case WM_NCDESTROY: {
        // Default handling comes first and DockItem_Destroy last, because the item may be freed by
        // it. The item's own wndProc does not see this message.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        DockItem_Destroy(item);
        return r;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (item->flags & DIF_KEYSTOVIEW)
            return MainFrame_SendToTrackView(msg, wParam, lParam);
        return client();
    case WM_MOVE:
        // The message carries the client area's origin, and the insets lead back to the outer
        // corner: 108 less 8 gives x = 100. The cast to short keeps positions left of or above the
        // primary monitor negative; -8 would otherwise read as 65528.
        item->x = static_cast<short>(LOWORD(lParam)) - item->ncInsets[0];
        item->y = static_cast<short>(HIWORD(lParam)) - item->ncInsets[1];
        return client();
    case WM_SIZE: {
        LRESULT r = client();
        // A modal cover has to grow with the window, or the newly uncovered strip would take
        // input.
        if (item->cover) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            SetWindowPos(item->cover, HWND_TOP, 0, 0, rc.right, rc.bottom, SWP_NOACTIVATE);
        }
        return r;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            MainFrame_SetFocusSlot(item->frame, static_cast<int>(item->slot));
        return client();
    case WM_MOUSEACTIVATE:
        MainFrame_SetFocusSlot(item->frame, static_cast<int>(item->slot));
        // A click on a toolbar moves the focus slot but does not activate its window, so the
        // keyboard focus stays where it was.
        if (item->flags & DIF_TOOLBAR)
            return MA_NOACTIVATE;
        return client();
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR: {
        LRESULT answer = 0;
        if (MainFrame_MenuOwnerDraw(hwnd, msg, wParam, lParam, &answer))
            return answer;
        return client();
    }
    case WM_INITMENUPOPUP: {
        // The item's own handler goes first, so the buttons are added to the menu as that handler
        // leaves it.
        LRESULT r = client();
        MainFrame_MenuAddButtons(reinterpret_cast<HMENU>(wParam), lParam);
        return r;
    }
    case WM_UNINITMENUPOPUP: {
        LRESULT r = client();
        MainFrame_MenuFreeButtons(reinterpret_cast<HMENU>(wParam), lParam);
        return r;
    }
    case WM_SETFOCUS: {
        if (item->slot == SLOT_MAINTRACKVIEW)
            MainFrame_SetFocusSlot(item->frame, SLOT_TRACKVIEW);
        LRESULT r = client();
        // While a cover lies over the window it must not hold the keyboard focus, which is handed
        // to the frame.
        if (item->cover && item->frame && item->frame->hwnd)
            SetFocus(item->frame->hwnd);
        return r;
    }
    default:
        return client();
    }
}

// ---- Dock bars ----

tDOCKITEM* DockBar_Create(tMAINFRAME* frame, uint32_t slot, const WINDOWPLACEMENT* placement)
{
    wchar_t title[128];
    Frame_FormatString(title, 128, IDS_DOCKBAR_TITLE);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    // A bar with a placement is created as a floating window; one without becomes a child of the
    // frame, and its 600 by 300 rectangle is only a starting size.
    uint32_t flags = DIF_DOCKBAR;
    if (placement) {
        wp = *placement;
    } else {
        flags |= DIF_CHILD;
        wp.showCmd = SW_SHOWNA;
        wp.rcNormalPosition = {40, 20, 640, 320};
    }
    (void)frame;
    return DockItem_Create(flags, nullptr, &kDockBarOps, title, &wp, slot, 0, sizeof(tDOCKBAR), nullptr);
}

void DockBar_InsertItem(tDOCKITEM* bar, tDOCKITEM* item)
{
    if (!bar || !item)
        return;
    // The item joins the list before the layout, so its column is counted. Adding it twice still
    // gives it one column.
    ListAdd(BarRecord(bar)->dockedItems, item);
    item->bar = bar;
    DockBar_LayoutColumns(bar);
    if (bar->hwnd)
        InvalidateRect(bar->hwnd, nullptr, TRUE);
}

// Leaves item->bar alone; the caller clears it, as DockItem_Destroy does.
void DockBar_RemoveItem(tDOCKITEM* bar, tDOCKITEM* item, int relayout)
{
    if (!bar || !item)
        return;
    ListRemove(BarRecord(bar)->dockedItems, item);
    // A bar that is itself closing is not laid out again for each item that leaves it.
    if (relayout && !(bar->flags & DIF_BARCLOSING)) {
        DockBar_LayoutColumns(bar);
        if (bar->hwnd)
            InvalidateRect(bar->hwnd, nullptr, TRUE);
    }
}

// The docked items stand side by side in equal columns with 7-pixel splitters between them.
void DockBar_LayoutColumns(tDOCKITEM* bar)
{
    if (!bar || !bar->hwnd)
        return;
    tNKLIST* items = BarRecord(bar)->dockedItems;
    if (!items || items->nCount == 0)
        return;
    RECT r;
    GetClientRect(bar->hwnd, &r);
    int n = items->nCount;
    int gap = 7;
    // For three items in 614 pixels: (614 - 14) / 3 = 200, at x = 0, 207 and 414. The division
    // rounds down, so up to n - 1 pixels stay free at the right. A bar narrower than its gaps
    // would give a negative width, hence the 0 below.
    int width = (r.right - gap * (n - 1)) / n;
    if (width < 0)
        width = 0;
    for (int i = 0; i < n; ++i) {
        tDOCKITEM* item = ListAt(items, i);
        if (item && item->hwnd)
            SetWindowPos(item->hwnd, nullptr, i * (width + gap), 0, width, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
