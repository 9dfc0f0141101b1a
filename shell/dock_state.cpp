// Dock-state changes of tool windows: floating, docked in a bar or in the toolbar rows, the thin
// caption's plain frame; the bars' membership, the floating bars by number and the toolbar rows.
#include "framework/helpers.h"
#include "shell/dock_internal.h"

#include <string.h>

#include "nkkernel.h"
#include "shell/shell.h"

namespace {

// Changes how a tool window is hosted by building a new window for its new state, moving the
// contents across and destroying the old one, while the tDOCKITEM itself lives on.
// DockItem_SetDockState drives this: it works out the new flags, picks a rectangle and a parent,
// swaps the windows, then has the bar's list and the toolbar rows brought into line. Docking may
// first need a floating bar, which MainFrame_GetDockBar finds or creates by number from 1 to 10.
// An item's bar pointer and that bar's dockedItems list describe the same membership, so the
// functions here update both.
constexpr int kTitleChars = 512;
// The smallest window the toolbar rows take.
constexpr int kRowMinWidth = 16, kRowMinHeight = 26;

// GetFocus gives null when another thread's window has the focus, which counts as not inside.
// IsChild also covers windows nested deeper than direct children.
bool FocusInside(HWND window)
{
    HWND focus = GetFocus();
    return focus && window && (focus == window || IsChild(window, focus));
}

} // namespace

// The toggles are bits to flip, not the state to reach: DIF_CHILD passed for a floating window
// docks it, and passed for a docked one floats it. On a change of state item->hwnd is replaced, so
// a handle the caller kept from before is dead afterwards. Returns 1 when something was changed
// and 0 when nothing needed doing or no window or bar could be had.
int DockItem_SetDockState(tDOCKITEM* item, uint32_t toggles, uint32_t dockPos, uint32_t dockCell, int continueDrag)
{
    if (!item || !item->hwnd)
        return 0;
    tMAINFRAME* frame = item->frame;
    uint32_t t = toggles & 0xFF;
    bool toolbarToggled = false;
    if (t & DIF_TOOLBAR) {
        if (!(item->flags & DIF_MAYTOOLBAR)) {
            t &= ~DIF_TOOLBAR;
        } else {
            item->flags ^= DIF_TOOLBAR;
            toolbarToggled = true;
        }
    }
    const uint32_t state = DockItem_GetState(item);
    uint32_t next = state ^ (t & DIF_STATEMASK);
    if (item->flags & DIF_TOOLBAR)
        next |= DIF_DOCKABLE;
    // With no state bit changed the window is kept. A docked item whose toolbar flag alone flipped
    // still needs the rows laid out, because they place toolbars and other windows in separate
    // rows.
    if (next == state) {
        if (toolbarToggled && DockItem_IsDocked(item)) {
            MainFrame_LayoutToolbarRows(frame, nullptr, nullptr);
            return 1;
        }
        return 0;
    }

    HWND old = item->hwnd;
    const bool wasChild = (state & DIF_CHILD) != 0;
    const bool willChild = (next & DIF_CHILD) != 0;
    RECT r = Dock_ScreenRect(old);
    const uint32_t oldFlags = item->flags;
    item->flags = (item->flags & ~DIF_STATEMASK) | next;
    // This runs once the new flags are in, and again on each failure path after the old flags are
    // put back, so that what it derives from the state matches the flags in force.
    DockItem_AdjustRectForState(item);
    tDOCKITEM* bar = nullptr;
    HWND parent = frame ? frame->hwnd : nullptr;

    if (item->flags & DIF_TOOLBAR) {
        // The client area stays where it was.
        RECT client = Dock_ClientScreenRect(old);
        r = {client.left - item->ncInsets[0], client.top - item->ncInsets[1], client.right + item->ncInsets[2],
             client.bottom + item->ncInsets[3]};
        if (continueDrag) {
            OffsetRect(&r, item->tearOffsetX, item->tearOffsetY);
            item->tearOffsetX = item->tearOffsetY = 0;
        }
        if (willChild && parent)
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    } else if (wasChild && !willChild) {
        // The size remembered from the last time the window floated is used; without one it keeps
        // its present size.
        int w = item->floatWidth > 0 ? item->floatWidth : r.right - r.left;
        int h = item->floatHeight > 0 ? item->floatHeight : r.bottom - r.top;
        r.right = r.left + w;
        r.bottom = r.top + h;
        if (continueDrag) {
            // The pointer keeps its place in the window it pulls out. Not the moved rectangle's
            // offset: a docked window's move stops at its bar's edges, and a pull that reaches the
            // loop in one move (a quick hand, a busy machine) tears out already held back there.
            const DWORD pos = GetMessagePos();
            // The shorts keep the sign of coordinates on monitors left of or above the primary
            // one. With the pointer at (800, 400) and a grab offset of (30, 10) the rectangle's
            // corner lands at (770, 390), wherever it was before.
            OffsetRect(&r, static_cast<short>(LOWORD(pos)) - item->dragDX - r.left,
                       static_cast<short>(HIWORD(pos)) - item->dragDY - r.top);
            item->tearOffsetX = item->tearOffsetY = 0;
        }
    } else if (willChild) {
        // The floating size is saved for a later undock, except when the window was in the preview
        // state, whose size must not replace the remembered one.
        if (!(oldFlags & DIF_PREVIEW)) {
            item->floatWidth = r.right - r.left;
            item->floatHeight = r.bottom - r.top;
        }
        // Bar number 0 without the join bit is the main dock area. Anything else goes to a
        // floating bar, and the first free number is offered in case a joined one has to be
        // created; the call may rewrite dockPos and dockCell.
        if (frame && DockPos_Bar(dockPos) == 0 && !(dockPos & DOCKPOS_JOIN))
            bar = frame->dockArea;
        else if (frame)
            bar = MainFrame_GetDockBar(frame, &dockPos, &dockCell, MainFrame_FindFreeDockBar(frame));
        if (!bar || !bar->hwnd) {
            item->flags = oldFlags;
            DockItem_AdjustRectForState(item);
            return 0;
        }
        if (bar == frame->dockArea && MainFrame_IsDockCollapsed())
            MainFrame_SetDockCollapsed(frame, 0);
        // From here on the rectangle is in the bar's client coordinates, which the drop
        // calculation and CreateWindowExW for a child both work with.
        MapWindowPoints(nullptr, bar->hwnd, reinterpret_cast<POINT*>(&r), 2);
        DockBar_CalcDropRect(bar, item, &r, &dockPos, &dockCell, 0);
        parent = bar->hwnd;
    }

    wchar_t title[kTitleChars] = {};
    GetWindowTextW(old, title, kTitleChars);
    const tSTATESTYLE s = Dock_StylesFor(item);
    // The window is created hidden, so it can be filled, attached and placed before it is seen.
    // WS_EX_NOPARENTNOTIFY keeps its creation and destruction from sending WM_PARENTNOTIFY to the
    // parent.
    HWND hwnd = CreateWindowExW((s.exStyle & ~WS_EX_TOPMOST) | WS_EX_NOPARENTNOTIFY, TOVIN_CLASS_DOC, title,
                                s.style & ~WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        item->flags = oldFlags;
        DockItem_AdjustRectForState(item);
        return 0;
    }
    // Asked before the children move and the old window goes, since afterwards the focus can no
    // longer be traced to this item.
    const bool hadFocus = FocusInside(old);
    if (continueDrag && item->ops && item->ops->wndProc)
        item->ops->wndProc(item, WM_CANCELMODE, 0, 0);
    if (item->ops && item->ops->reparent)
        item->ops->reparent(item, hwnd);
    // What the kind did not take along goes with the window's contents all the same.
    for (HWND c = GetWindow(old, GW_CHILD); c;) {
        // The next sibling is read first, because SetParent takes the child out of the old
        // window's chain.
        HWND nextChild = GetWindow(c, GW_HWNDNEXT);
        SetParent(c, hwnd);
        c = nextChild;
    }
    // Cleared before DestroyWindow, so the messages sent during destruction find no user data on
    // the old window.
    SetWindowLongPtrW(old, GWLP_USERDATA, 0);
    DestroyWindow(old);
    item->dockPos = dockPos;
    item->dockCell = dockCell;
    // When floating, item->bar deliberately keeps the former bar: DockItem_SyncBarMembership needs
    // it to take the item off that bar's list.
    if (bar)
        item->bar = bar;
    DockItem_Attach(item, hwnd);
    DockItem_AdjustRectForState(item);
    // The frame is computed again now that the window knows its item.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // The fields must be set before the membership sync, which builds the insertion rectangle from
    // them. For a docked window they are relative to the parent, for a floating one they are
    // screen coordinates.
    item->x = r.left;
    item->y = r.top;
    item->width = r.right - r.left;
    item->height = r.bottom - r.top;
    if (!willChild) {
        item->floatWidth = item->width;
        item->floatHeight = item->height;
    }

    if (!(item->flags & DIF_TOOLBAR)) {
        WINDOWPLACEMENT where = {sizeof(where)};
        DockItem_SyncBarMembership(item, &where);
    }
    if (frame)
        MainFrame_LayoutToolbarRows(frame, nullptr, nullptr);

    if (!willChild || (item->flags & DIF_TOOLBAR)) {
        RECT now;
        GetWindowRect(hwnd, &now);
        if (continueDrag) {
            // The pointer has gone on since the message that started this.
            const DWORD pos = GetMessagePos();
            POINT cursor;
            GetCursorPos(&cursor);
            // The window is shifted by the pointer's travel since the message: if that was sent at
            // x 800 and the cursor is now at 812, the window moves 12 to the right.
            OffsetRect(&now, cursor.x - static_cast<short>(LOWORD(pos)), cursor.y - static_cast<short>(HIWORD(pos)));
            if (!willChild) {
                item->tearGrabX = cursor.x - now.left;
                item->tearGrabY = cursor.y - now.top;
                item->tearGrabbed = 1;
            }
            if (willChild && parent)
                MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&now), 2);
            SetWindowPos(hwnd, nullptr, now.left, now.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            // The move loop of the window just destroyed may go on waiting for the release that
            // the new window's loop will take: a release posted ahead of the new press ends it.
            PostMessageW(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(cursor.x, cursor.y));
            PostMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
        }
        ShowWindow(hwnd, willChild ? SW_SHOWNA : SW_SHOW);
    }
    if (hadFocus && IsWindowVisible(hwnd))
        SetFocus(hwnd);
    return 1;
}

// Makes the bar's list agree with the item's docked flag, inserting or removing only when the two
// differ, so repeated calls add no duplicate. The columns are laid out for a docked item either
// way, and the resulting place is handed back through placement, which may be null.
void DockItem_SyncBarMembership(tDOCKITEM* item, WINDOWPLACEMENT* placement)
{
    tDOCKITEM* bar = item ? item->bar : nullptr;
    if (!bar || !(bar->flags & DIF_DOCKBAR))
        return;
    tDOCKBAR* rec = Dock_BarRecord(bar);
    const bool listed = Dock_ListHas(rec->dockedItems, item);
    if (DockItem_IsDocked(item)) {
        if (!listed) {
            Dock_ListAdd(rec->dockedItems, item);
            RECT r = {item->x, item->y, item->x + item->width, item->y + item->height};
            DockBar_InsertItem(bar, &r, item);
        }
        RECT place = {};
        DockBar_LayoutColumns(bar, item, &place, 1);
        if (placement)
            placement->rcNormalPosition = place;
        return;
    }
    if (listed) {
        DockBar_RemoveItem(bar, item);
        // The link is cut before the bar is told, so its handler no longer finds the item
        // attached.
        item->bar = nullptr;
        DockBar_OnItemRemoved(bar);
    }
}

// Leaves item->bar null on every path. The bar hears of the removal only if neither the caller nor
// the bar itself is closing.
void DockItem_DetachFromBar(tDOCKITEM* item, int closing)
{
    tDOCKITEM* bar = item ? item->bar : nullptr;
    if (!bar || !(bar->flags & DIF_DOCKBAR)) {
        if (item)
            item->bar = nullptr;
        return;
    }
    tDOCKBAR* rec = Dock_BarRecord(bar);
    const bool listed = Dock_ListHas(rec->dockedItems, item);
    item->bar = nullptr;
    if (!listed)
        return;
    DockBar_RemoveItem(bar, item);
    if (!closing && !(bar->flags & DIF_BARCLOSING))
        DockBar_OnItemRemoved(bar);
}

// Moves the existing window by changing its parent, without the rebuild DockItem_SetDockState
// does. It updates the list and the stored position but runs no layout.
void DockItem_MoveToBar(tDOCKITEM* item, uint32_t dockPos, uint32_t dockCell)
{
    if (!item || !item->hwnd || !item->frame)
        return;
    tMAINFRAME* frame = item->frame;
    const uint32_t n = DockPos_Bar(dockPos);
    tDOCKITEM* target = nullptr;
    if (n >= 1 && n <= 10 && frame->dockBars[n - 1] && frame->dockBars[n - 1]->hwnd) {
        target = frame->dockBars[n - 1];
    } else {
        // A number outside 1 to 10, or a bar without a window, falls back to the main dock area,
        // and the bar number in the position is rewritten to 0 to match.
        target = frame->dockArea;
        dockPos = DockPos_Make(0, dockPos);
    }
    if (!target || !target->hwnd)
        return;
    if (item->bar == target) {
        item->dockPos = dockPos;
        item->dockCell = dockCell;
        return;
    }
    if (item->bar && (item->bar->flags & DIF_DOCKBAR))
        DockBar_RemoveItem(item->bar, item);
    SetParent(item->hwnd, target->hwnd);
    item->dockPos = dockPos;
    item->dockCell = dockCell;
    item->bar = target;
    Dock_ListAdd(Dock_BarRecord(target)->dockedItems, item);
}

void DockItem_FloatOrClose(tDOCKITEM* item, int floating)
{
    if (!item || !item->hwnd)
        return;
    // The kind is called twice, with 1 before the change and 0 after it; by the second call
    // item->hwnd may be a different window.
    if (item->ops && item->ops->floatOrClose)
        item->ops->floatOrClose(item, floating, 1);
    RECT r;
    GetWindowRect(item->hwnd, &r);
    item->x = r.left;
    item->y = r.top;
    item->width = r.right - r.left;
    item->height = r.bottom - r.top;
    DockItem_SetDockState(item, DIF_PLAIN, item->dockPos, item->dockCell, 0);
    item->flags &= ~DIF_DIALOG;
    if (item->ops && item->ops->floatOrClose)
        item->ops->floatOrClose(item, floating, 0);
}

// ---- The floating bars by number ----

uint32_t MainFrame_FindFreeDockBar(tMAINFRAME* frame)
{
    if (!frame)
        return 0;
    // A bar whose window is gone counts as free. The 0 returned when all ten are taken is outside
    // the range MainFrame_GetDockBar accepts.
    for (uint32_t n = 1; n <= 10; ++n)
        if (!frame->dockBars[n - 1] || !frame->dockBars[n - 1]->hwnd)
            return n;
    return 0;
}

tDOCKITEM* MainFrame_GetDockBar(tMAINFRAME* frame, uint32_t* dockPos, uint32_t* dockCell, uint32_t number)
{
    if (!frame || !dockPos)
        return nullptr;
    tDOCKITEM* neighbour = nullptr;
    // With the join bit set, the bar field holds the slot of a floating window to share a new bar
    // with. The position is rewritten to the new bar's number without the bit, and the new bar
    // takes over that window's screen rectangle.
    if (*dockPos & DOCKPOS_JOIN) {
        neighbour = MainFrame_FindDockItemBySlot(DockPos_Bar(*dockPos));
        if (neighbour && (!neighbour->hwnd || DockItem_IsDocked(neighbour) || (neighbour->flags & DIF_DOCKBAR)))
            neighbour = nullptr;
        *dockPos = DockPos_Make(number, *dockPos & ~DOCKPOS_JOIN);
        if (neighbour && number >= 1 && number <= 10)
            frame->layout.dockBars[number - 1] = Dock_ScreenRect(neighbour->hwnd);
    }
    const uint32_t n = DockPos_Bar(*dockPos);
    if (n < 1 || n > 10)
        return nullptr;
    tDOCKITEM* bar = frame->dockBars[n - 1];
    if (bar && bar->hwnd)
        return bar;
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_RESTORE;
    wp.rcNormalPosition = frame->layout.dockBars[n - 1];
    // A saved rectangle that is empty or too small gives way to 500 by 300, set 60 in from the
    // frame's corner: a frame at (100, 50) gives (160, 110) to (660, 410).
    if (wp.rcNormalPosition.right - wp.rcNormalPosition.left < DOCK_MINCOLUMN * 4 ||
        wp.rcNormalPosition.bottom - wp.rcNormalPosition.top < DOCK_MINCOLUMN * 4) {
        RECT r = {0, 0, 500, 300};
        if (frame->hwnd) {
            GetWindowRect(frame->hwnd, &r);
            r = {r.left + 60, r.top + 60, r.left + 560, r.top + 360};
        }
        wp.rcNormalPosition = r;
    }
    bar = DockBar_Create(frame, SLOT_DOCKBAR_FIRST + n - 1, &wp);
    if (!bar || !bar->hwnd)
        return nullptr;
    // The window being joined goes in before the caller's own item. The join bit is already gone
    // from the position, so the nested call looks the bar up by number and does not join again.
    if (neighbour)
        DockItem_SetDockState(neighbour, DIF_CHILD, *dockPos, dockCell ? *dockCell : 0, 0);
    return bar;
}

// ---- The toolbar rows ----

void MainFrame_LayoutToolbarRows(tMAINFRAME* frame, tDOCKITEM* dragged, RECT* rect)
{
    if (!frame || !frame->hwnd || !frame->barItems || (frame->flags & MFF_CLOSING))
        return;
    RECT client;
    GetClientRect(frame->hwnd, &client);
    if (client.right < 4 || client.bottom < 4)
        return;
    // Items run left to right, and a new row starts only where toolbars and other windows change
    // over. Toolbars of 200x30 and 150x30 followed by a 700x26 window go to x 0 and 200 at y 2,
    // then x 0 at y 32, for a total height of 58.
    int y = 2, x = 0, rowHeight = 0;
    int previous = 1;
    bool any = false;
    HDWP dwp = BeginDeferWindowPos(frame->barItems->nCount + 1);
    for (int i = 0; i < frame->barItems->nCount; ++i) {
        tDOCKITEM* item = Dock_ListAt(frame->barItems, i);
        // Only docked items with number 1 and no DOCKPOS_INBAR belong to the rows; the others in
        // the list are passed over.
        if (!item || !item->hwnd || !DockItem_IsDocked(item) || DockPos_Bar(item->dockPos) != 1 ||
            (item->dockPos & DOCKPOS_INBAR))
            continue;
        const int isToolbar = (item->flags & DIF_TOOLBAR) ? 1 : 0;
        RECT now;
        GetWindowRect(item->hwnd, &now);
        int w = now.right - now.left, h = now.bottom - now.top;
        const bool startsRow = !any || isToolbar != previous;
        if (startsRow && any) {
            y += rowHeight;
            x = 0;
        }
        if (startsRow)
            rowHeight = h;
        // Only the size of the caller's rectangle counts. It is held to the window's own limits
        // and the room left, and the place it gets in the row is written back.
        if (item == dragged && rect) {
            MINMAXINFO mm = {};
            mm.ptMaxTrackSize = {client.right - x, client.bottom - y};
            mm.ptMinTrackSize = {kRowMinWidth, kRowMinHeight};
            SendMessageW(item->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
            w = rect->right - rect->left;
            h = rect->bottom - rect->top;
            w = w < mm.ptMinTrackSize.x ? mm.ptMinTrackSize.x : (w > mm.ptMaxTrackSize.x ? mm.ptMaxTrackSize.x : w);
            h = h < mm.ptMinTrackSize.y ? mm.ptMinTrackSize.y : (h > mm.ptMaxTrackSize.y ? mm.ptMaxTrackSize.y : h);
            *rect = {x, y, x + w, y + h};
        } else if (!isToolbar && w > client.right - x) {
            w = client.right - x;
        }
        // A failed DeferWindowPos returns null and the batch is lost; the loop goes on measuring
        // so that the height is still right.
        if (dwp)
            dwp = DeferWindowPos(dwp, item->hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        x += w;
        previous = isToolbar;
        any = true;
    }
    if (dwp)
        EndDeferWindowPos(dwp);
    // With no rows now and none before there is nothing to do. When the last item has just left,
    // the old height is not 0, so the frame is laid out once more to reclaim the space.
    if (!any && frame->toolbarHeight == 0)
        return;
    frame->toolbarHeight = any ? y + rowHeight : 0;
    MainFrame_Layout(frame, SIZE_RESTORED);
    Wnd_Invalidate(frame->hwnd, nullptr, FALSE);
}
