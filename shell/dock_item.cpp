// Tool windows of the frame: dock items in their slots, their creation and destruction, the modal
// dialog run, saved placements, client sizes, the header routines, and the frame's search by slot
// and window.
#include "shell/dock_internal.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include <commctrl.h>

#include "framework/helpers.h"
#include "framework/mem.h"
#include "nkkernel.h"
#include "nkui.h"
#include "resources/frame_res.h"
#include "shell/app_loop.h"
#include "shell/app_trace.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"
#include "transport/transport.h"

// Creates, places and destroys the frame's tool windows. DockItem_Alloc builds the record and
// settles its rectangle from the saved layout, CreateItemWindow chooses a bar or a floating window
// for it, and DockItem_Attach ties the window to the record and enters it in the frame's lists.
// DockItem_Destroy undoes this, writing the placement back to the layout so that the next
// DockItem_Alloc for that slot finds it. DockItem_RunDialog sends the same record through a modal
// dialog. The rest serves live items: activation, saved placements, client sizes, header layout
// and painting, and lookup by slot or window.
tDOCKDRAG g_DockDrag;

namespace {

// Window styles by dock state.
constexpr tSTATESTYLE kStateStyles[8] = {
    {0x82CF0000, 0x40300}, {0x82CC0000, 0x180}, {0x46000000, 0},     {0x46800000, 0x108},
    {0x82CC0000, 0x40300}, {0x82CC0000, 0x80},  {0x86000000, 0x200}, {0x46800000, 0x100},
};
// Replaces the table's styles for a dock bar whose state is no higher than DOCKSTATE_DOCKABLE; in
// the higher states a bar takes the table's entry like other items.
constexpr tSTATESTYLE kFloatingBar = {0x82CC0000, 0x180};

// A first-opened window's margins from the edges of the screen, and its size when its kind gives
// none.
constexpr int kDesktopMargin = 80;
constexpr int kFirstWidth = 400, kFirstHeight = 300;

// The item whose window is being created, and whether its window went away meanwhile.
tDOCKITEM* s_Creating;
bool       s_CreatingDestroyed;

// Nesting of modal dock dialogs.
int s_DialogDepth;

} // namespace

// The state indexes the table directly, so DockItem_GetState must stay within 0 to 7. The result
// follows the item's present flags and has to be fetched again after a flag such as DIF_CHILD
// changes.
tSTATESTYLE Dock_StylesFor(const tDOCKITEM* item)
{
    uint32_t state = DockItem_GetState(item);
    tSTATESTYLE s = kStateStyles[state];
    if ((item->flags & DIF_DOCKBAR) && state <= DOCKSTATE_DOCKABLE)
        s = kFloatingBar;
    if (item->flags & DIF_HSCROLL)
        s.style |= WS_HSCROLL;
    if (item->flags & DIF_VSCROLL)
        s.style |= WS_VSCROLL;
    return s;
}

// Seven twelfths of the system caption, in whole pixels and never below 9: a caption of 23 gives
// 161 / 12 = 13, while one of 15 gives 8 and is raised to 9.
int Dock_ThinCaptionHeight()
{
    int t = GetSystemMetrics(SM_CYCAPTION) * 7 / 12;
    return t < 10 ? 9 : t;
}

// Adding an item twice leaves one entry, which lets DockItem_Attach run again for the same item. A
// null list is ignored.
void Dock_ListAdd(tNKLIST* list, tDOCKITEM* item)
{
    if (list && NkList_FindSpecificItemRange(list, 0, -1, item) < 0)
        NkList_InsertList(list, -1, &item, 1);
}

// Removing an item that is not in the list does nothing, so callers need not test for it first.
void Dock_ListRemove(tNKLIST* list, tDOCKITEM* item)
{
    if (!list)
        return;
    int32_t i = NkList_FindSpecificItemRange(list, 0, -1, item);
    if (i >= 0)
        NkList_DeleteList(list, i, 1, 0);
}

bool Dock_ListHas(const tNKLIST* list, const tDOCKITEM* item)
{
    return list && NkList_FindSpecificItemRange(list, 0, -1, item) >= 0;
}

// Uses the placement's normal rectangle, so a maximised or minimised window reports the place it
// would be restored to. A null window or a failed query gives an empty rectangle.
RECT Dock_ScreenRect(HWND hwnd)
{
    RECT r = {};
    WINDOWPLACEMENT wp = {sizeof(wp)};
    if (hwnd && GetWindowPlacement(hwnd, &wp)) {
        r = wp.rcNormalPosition;
        // A child's normal rectangle is relative to its parent, so it is mapped to the screen; for
        // other windows it is left as it is.
        HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
        if (parent)
            MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

RECT Dock_ClientScreenRect(HWND hwnd)
{
    RECT r = {};
    if (hwnd) {
        GetClientRect(hwnd, &r);
        // Mapping two points converts the top left and bottom right corners together.
        MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

// Fills ncInsets in the order left, top, right, bottom. They depend on the state and flags, so
// this must run again after either changes, as CreateItemWindow does when a docked item has to
// float.
void DockItem_AdjustRectForState(tDOCKITEM* item)
{
    uint32_t state = DockItem_GetState(item);
    memset(item->ncInsets, 0, sizeof(item->ncInsets));
    // Tests the two low bits of the state, so states 3 and 7 both take the fixed grip or strip
    // widths instead of the system's frame.
    if ((state & 3) == 3) {
        if (item->flags & DIF_TOOLBAR) {
            item->ncInsets[0] = DOCK_TOOLBARGRIP;
            item->ncInsets[1] = item->ncInsets[2] = item->ncInsets[3] = DOCK_TOOLBAREDGE;
        } else {
            item->ncInsets[0] = DOCK_STRIPWIDTH;
        }
        return;
    }
    tSTATESTYLE s = Dock_StylesFor(item);
    // Growing an empty rectangle by the frame leaves the frame widths themselves: left and top
    // come out negative and are negated, so a left of -8 is stored as 8.
    RECT r = {0, 0, 0, 0};
    AdjustWindowRectEx(&r, s.style, FALSE, s.exStyle);
    item->ncInsets[0] = -r.left;
    item->ncInsets[1] = -r.top;
    item->ncInsets[2] = r.right;
    item->ncInsets[3] = r.bottom;
}

// ---- Creation ----

tDOCKITEM* DockItem_Alloc(uint32_t flags, void* data, const tDOCKITEMOPS* ops, WINDOWPLACEMENT* placement,
                          uint32_t slot, int32_t clientBytes, void* param)
{
    // Returns the record without a window, or null with nothing left allocated. The placement is
    // both input and output: on return it holds the rectangle the window should be made with.
    // Without a main frame the layout and slot steps are skipped.
    tMAINFRAME* frame = g_MainFrame;
    if (clientBytes < 0)
        clientBytes = 0;
    // The kind's client record of clientBytes lies in the same block as the item, so one Mem_Free
    // releases both.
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
    item->dockPos = (flags & DIF_TOOLBAR) ? DockPos_Make(1, 0) : 0;

    // Only slots below SLOT_LAYOUTCOUNT have a layout record. For these the caller's rectangle
    // counts only on first opening, and then only for its size; later the saved one replaces it.
    if (slot < SLOT_LAYOUTCOUNT && frame) {
        placement->length = sizeof(WINDOWPLACEMENT);
        placement->flags = 0;
        placement->showCmd = SW_SHOWNORMAL;
        tLAYOUTSLOT* rec = &frame->layout.slots[slot];
        // A saved width below 1 marks a slot that has never been placed.
        if (rec->normal.right - rec->normal.left < 1) {
            // Opened for the first time: centred over the frame a third down, on the frame's screen.
            rec->flags = item->flags;
            int w = placement->rcNormalPosition.right - placement->rcNormalPosition.left;
            int h = placement->rcNormalPosition.bottom - placement->rcNormalPosition.top;
            if (w < 1 || h < 1) {
                w = kFirstWidth;
                h = kFirstHeight;
            }
            RECT client = {0, 0, 800, 600};
            if (frame->hwnd) {
                GetClientRect(frame->hwnd, &client);
                MapWindowPoints(frame->hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
            }
            // For a client area of 1000 by 800 at the origin and a window of 400 by 300, left is
            // 300 and top is 500 / 3 = 166.
            int left = client.left + (client.right - client.left - w) / 2;
            int top = client.top + (client.bottom - client.top - h) / 3;
            RECT r = {left, top, left + w, top + h};
            NkForceRectOntoDesktop(&r, kDesktopMargin, kDesktopMargin);
            rec->normal = r;
        } else {
            // Only these bits come from the layout; the rest stay as the caller passed them, so a
            // stale layout cannot change the item's kind. DIF_TOOLBAR is restored only for items
            // that may be toolbars.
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
        item->keyBindings = nullptr;
    }

    // The op runs after the layout has been applied, so it sees the restored flags and may still
    // change them or the placement; the steps below work from what it leaves. If it fails, the
    // kind's destroy op still runs, so that op must cope with a half-built item.
    if (ops && ops->create && NK_FAILED(ops->create(item, placement, param))) {
        if (ops->destroy)
            ops->destroy(item);
        Mem_Free(item);
        return nullptr;
    }
    // An item that is neither dockable nor a dock bar cannot float by itself, so it is made a
    // child.
    if (!(item->flags & (DIF_DOCKABLE | DIF_CHILD | DIF_DOCKBAR)))
        item->flags |= DIF_CHILD;
    // A window or dialog given no place opens beside the frame on its screen, not at a corner of
    // the desktop.
    RECT& at = placement->rcNormalPosition;
    if ((!(item->flags & DIF_CHILD) || (item->flags & DIF_DIALOG)) && (at.right - at.left < 1 || at.bottom - at.top < 1))
        at = Wnd_RectBesideOwner(frame ? frame->hwnd : nullptr, kFirstWidth, kFirstHeight);
    // Pulls a floating window back into view when its saved place is no longer on a screen. A
    // child's rectangle is relative to its parent and must not be moved this way.
    if (!(item->flags & DIF_CHILD))
        NkForceRectOntoDesktop(&placement->rcNormalPosition, 0, 0);
    DockItem_AdjustRectForState(item);
    item->x = placement->rcNormalPosition.left;
    item->y = placement->rcNormalPosition.top;
    item->width = placement->rcNormalPosition.right - placement->rcNormalPosition.left;
    item->height = placement->rcNormalPosition.bottom - placement->rcNormalPosition.top;
    // A child's size is not its floating size, so floatWidth and floatHeight keep what the layout
    // or the create op gave them.
    if (!(item->flags & DIF_CHILD)) {
        item->floatWidth = item->width;
        item->floatHeight = item->height;
    }
    // Entered last, so a failed create op leaves no pointer to the freed record in the slot table.
    if (frame && slot < SLOT_COUNT)
        frame->slots[slot] = item;
    return item;
}

namespace {

// Another open floating window that may dock and was saved in floating bar n: the one a new bar n
// is made around.
tDOCKITEM* FloatingNeighbourOfBar(tMAINFRAME* frame, const tDOCKITEM* item, uint32_t n)
{
    // The list is read afresh on each pass, and the first match wins. The item being created is
    // excluded, as are dock bars and items without a window.
    for (int i = 0; frame->items && i < frame->items->nCount; ++i) {
        tDOCKITEM* other = Dock_ListAt(frame->items, i);
        if (other && other != item && other->hwnd && !(other->flags & DIF_DOCKBAR) &&
            DockItem_GetState(other) == DOCKSTATE_DOCKABLE && DockPos_Bar(other->dockPos) == n)
            return other;
    }
    return nullptr;
}

// The bar a docked item goes into when its window is made, or null (it then floats).
tDOCKITEM* BarForNewItem(tDOCKITEM* item, WINDOWPLACEMENT* placement)
{
    // Bar number 0 is the frame's dock area, and 1 to 10 are the floating bars, kept at index n -
    // 1. Higher numbers have no bar, so the item floats.
    tMAINFRAME* frame = item->frame;
    if (!frame)
        return nullptr;
    uint32_t n = DockPos_Bar(item->dockPos);
    if (n == 0)
        return frame->dockArea && frame->dockArea->hwnd ? frame->dockArea : nullptr;
    if (n > 10)
        return nullptr;
    tDOCKITEM* bar = frame->dockBars[n - 1];
    if (bar && bar->hwnd)
        return bar;
    // The bar does not exist yet, but another window that belongs to it is floating. A bar is made
    // over that window's rectangle and the neighbour is docked into it first, then the new item
    // joins them.
    tDOCKITEM* neighbour = FloatingNeighbourOfBar(frame, item, n);
    if (neighbour) {
        WINDOWPLACEMENT wp = {sizeof(wp)};
        wp.showCmd = SW_SHOWNA;
        wp.rcNormalPosition = Dock_ScreenRect(neighbour->hwnd);
        bar = DockBar_Create(frame, SLOT_DOCKBAR_FIRST + n - 1, &wp);
        if (bar && bar->hwnd) {
            DockItem_SetDockState(neighbour, DIF_CHILD, (neighbour->dockPos | DOCKPOS_INBAR) & ~DOCKPOS_JOIN,
                                  neighbour->dockCell, 0);
            return bar;
        }
    }
    // No bar: the window floats where bar n was.
    const RECT& saved = frame->layout.dockBars[n - 1];
    // Changes the caller's placement even though null is returned; CreateItemWindow then floats
    // the window at this rectangle.
    if (saved.right - saved.left > 0 && saved.bottom - saved.top > 0)
        placement->rcNormalPosition = saved;
    return nullptr;
}

// Makes the window for a record from DockItem_Alloc and shows it as its state requires. The item
// may change from docked to floating here, so its flags, insets and rectangle can differ
// afterwards.
HWND CreateItemWindow(tDOCKITEM* item, const wchar_t* title, WINDOWPLACEMENT* placement, const tSTATESTYLE* styles)
{
    tMAINFRAME* frame = item->frame;
    HWND parent = frame ? frame->hwnd : nullptr;

    // Toolbars and dock bars skip this search and keep the frame as parent.
    if (DockItem_GetState(item) == DOCKSTATE_DOCKED && !(item->flags & (DIF_TOOLBAR | DIF_DOCKBAR))) {
        tDOCKITEM* bar = BarForNewItem(item, placement);
        if (bar) {
            item->bar = bar;
            parent = bar->hwnd;
            // An item docked into a collapsed dock area would not be seen, so the area is opened
            // first.
            if (bar == frame->dockArea && MainFrame_IsDockCollapsed())
                MainFrame_SetDockCollapsed(frame, 0);
        } else {
            // With DIF_CHILD gone the item counts as floating. The state, and with it the insets,
            // has changed, so both the insets and the item's position are worked out again.
            item->flags &= ~DIF_CHILD;
            item->dockPos &= ~DOCKPOS_JOIN;
            DockItem_AdjustRectForState(item);
            const RECT& r = placement->rcNormalPosition;
            item->x = r.left;
            item->y = r.top;
            item->width = r.right - r.left;
            item->height = r.bottom - r.top;
            // An item that has never floated has no floating size yet and takes the size of the
            // rectangle at hand.
            if (item->floatWidth < 1 || item->floatHeight < 1) {
                item->floatWidth = item->width;
                item->floatHeight = item->height;
            }
            placement->rcNormalPosition.right = r.left + item->floatWidth;
            placement->rcNormalPosition.bottom = r.top + item->floatHeight;
            NkForceRectOntoDesktop(&placement->rcNormalPosition, 0, 0);
        }
    }

    // Evaluated after the bar search, because that may have cleared DIF_CHILD. The caller's own
    // styles apply only to a window that is not a child.
    tSTATESTYLE s = styles && !(item->flags & DIF_CHILD) ? *styles : Dock_StylesFor(item);
    const RECT& r = placement->rcNormalPosition;
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    // A docked window comes out of hiding when its column shows it.
    HWND hwnd = CreateWindowExW(s.exStyle & ~WS_EX_TOPMOST, TOVIN_CLASS_DOC, title ? title : L"", s.style & ~WS_VISIBLE,
                                r.left, r.top, w > 0 ? w : 0, h > 0 ? h : 0, parent, nullptr,
                                GetModuleHandleW(nullptr), item);
    if (!hwnd) {
        item->bar = nullptr;
        return nullptr;
    }
    // A docked tool window joins its bar's columns and stays hidden until its column shows it;
    // only toolbars are shown here. The membership call gets a copy, so the placement itself stays
    // untouched.
    if (DockItem_IsDocked(item) && !(item->flags & DIF_DOCKBAR)) {
        if (!(item->flags & DIF_TOOLBAR)) {
            WINDOWPLACEMENT where = *placement;
            DockItem_SyncBarMembership(item, &where);
        }
        MainFrame_LayoutToolbarRows(frame, nullptr, nullptr);
        if (item->flags & DIF_TOOLBAR)
            ShowWindow(hwnd, SW_SHOWNA);
    } else if (placement->showCmd != SW_HIDE && placement->showCmd != 111) {
        if (s.style & WS_CHILD) {
            ShowWindow(hwnd, SW_SHOWNA);
        } else {
            // SetWindowPlacement applies the show command together with the normal rectangle, so a
            // window can open maximised and still know its restored size.
            WINDOWPLACEMENT wp = *placement;
            wp.length = sizeof(wp);
            SetWindowPlacement(hwnd, &wp);
        }
    }
    return hwnd;
}

// Common path of DockItem_Create and DockItem_CreateEx. It returns a live item with its window or
// null, in which case the record is already gone.
tDOCKITEM* CreateItem(uint32_t flags, void* data, const tDOCKITEMOPS* ops, const wchar_t* title,
                      const WINDOWPLACEMENT* placement, uint32_t slot, int32_t clientBytes, void* param,
                      const tSTATESTYLE* styles)
{
    // Works on a copy, since both DockItem_Alloc and CreateItemWindow rewrite the placement; the
    // caller's stays as it was.
    WINDOWPLACEMENT wp = {};
    if (placement)
        wp = *placement;
    wp.length = sizeof(wp);
    tDOCKITEM* item = DockItem_Alloc(flags, data, ops, &wp, slot, clientBytes, param);
    if (!item)
        return nullptr;
    // Creating one item can create another, as when a dock bar is made for it, so the outer item's
    // pair of values is kept and put back around the inner creation.
    tDOCKITEM* outer = s_Creating;
    bool outerDestroyed = s_CreatingDestroyed;
    s_Creating = item;
    s_CreatingDestroyed = false;
    HWND hwnd = CreateItemWindow(item, title, &wp, styles);
    bool destroyed = s_CreatingDestroyed;
    s_Creating = outer;
    s_CreatingDestroyed = outerDestroyed;
    // DockItem_Destroy sets the flag when it runs on this item during creation; the record must
    // not be touched again then. Without the flag it is still owned here, and the slot and bar
    // tables are cleared before it is freed.
    if (!hwnd) {
        // A window that was made and then failed took the record with it; otherwise free it here.
        if (!destroyed) {
            tMAINFRAME* frame = item->frame;
            if (frame && slot < SLOT_COUNT && frame->slots[slot] == item)
                frame->slots[slot] = nullptr;
            if (frame && slot >= SLOT_DOCKBAR_FIRST && slot <= SLOT_DOCKBAR_LAST &&
                frame->dockBars[slot - SLOT_DOCKBAR_FIRST] == item)
                frame->dockBars[slot - SLOT_DOCKBAR_FIRST] = nullptr;
            if (ops && ops->destroy)
                ops->destroy(item);
            Mem_Free(item);
        }
        return nullptr;
    }
    return item;
}

} // namespace

// For a record that already exists, such as a persistent item whose earlier window was destroyed.
// On failure the record remains with the caller.
HWND DockItem_CreateWindow(tDOCKITEM* item, const wchar_t* title, WINDOWPLACEMENT* placement)
{
    return CreateItemWindow(item, title, placement, nullptr);
}

// The unnamed argument is accepted and ignored.
tDOCKITEM* DockItem_Create(uint32_t flags, void* data, const tDOCKITEMOPS* ops, const wchar_t* title,
                           const WINDOWPLACEMENT* placement, uint32_t slot, uint32_t, int32_t clientBytes,
                           void* param)
{
    return CreateItem(flags, data, ops, title, placement, slot, clientBytes, param, nullptr);
}

tDOCKITEM* DockItem_CreateEx(const tDOCKITEMOPS* ops, void* data, uint32_t slot, const wchar_t* title,
                             const WINDOWPLACEMENT* placement, int32_t clientBytes, int dockable, int thinCaption,
                             void* param)
{
    // Both variants carry DIF_DOCKABLE; the dockable argument chooses between DIF_PLAIN and
    // DIF_DIALOG, and with it the floating styles below.
    uint32_t flags = DIF_DOCKABLE | (dockable ? DIF_PLAIN : DIF_DIALOG);
    if (thinCaption)
        flags |= DIF_THINCAPTION;
    const tSTATESTYLE floating = {dockable ? 0x82CC0000u : 0x82800000u, dockable ? 0x85u : kStateStyles[1].exStyle};
    return CreateItem(flags, data, ops, title, placement, slot, clientBytes, param, &floating);
}

// From here on Dock_ItemFromWindow finds the item by its window. It may be called again for the
// same item: the lists take no duplicates, and membership of barItems is brought in line with the
// present state.
void DockItem_Attach(tDOCKITEM* item, HWND window)
{
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(item));
    // Read before hwnd is set, so the reparent op is told of a window only when the item had none.
    bool first = item->hwnd == nullptr;
    item->hwnd = window;
    if (first && item->ops && item->ops->reparent)
        item->ops->reparent(item, window);
    tMAINFRAME* frame = item->frame;
    if (!frame)
        return;
    Dock_ListAdd(frame->items, item);
    if (DockItem_GetState(item) == DOCKSTATE_DOCKED)
        Dock_ListAdd(frame->barItems, item);
    else
        Dock_ListRemove(frame->barItems, item);
}

// Ends the item's tie to its window and saves its placement; it does not destroy the window. A
// DIF_PERSIST item keeps its record and slot and can get a new window later, while for other items
// the record is freed and the pointer is dead on return.
void DockItem_Destroy(tDOCKITEM* item)
{
    if (!item)
        return;
    // Tells CreateItem that the record it is still working on has gone.
    if (item == s_Creating)
        s_CreatingDestroyed = true;
    // A drag in progress must not keep a pointer to a freed item.
    if (g_DockDrag.item == item)
        g_DockDrag = {};
    tMAINFRAME* frame = item->frame;
    const bool persist = (item->flags & DIF_PERSIST) != 0;
    const bool closing = frame && (frame->flags & MFF_CLOSING);
    // The kind hears that its window is going while item->hwnd is still set.
    if (item->ops && item->ops->reparent)
        item->ops->reparent(item, nullptr);
    if (frame && frame->activeItem == item)
        frame->activeItem = nullptr;
    // Dock bars are left out because DockItem_DetachFromBar and the steps after it still need
    // their lists; their op runs just before the record is freed.
    if (!persist && item->ops && item->ops->destroy && !(item->flags & DIF_DOCKBAR)) {
        item->ops->destroy(item);
        // The op freed the kind's record; the slot still names the item until below.
        item->data = nullptr;
    }

    // The dock position is copied before DockItem_DetachFromBar runs, so the layout holds where
    // the item was docked. An item without a window leaves its saved record alone, and a failed
    // placement query keeps the older rectangle.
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
        if (!persist && frame->slots[item->slot] == item)
            frame->slots[item->slot] = nullptr;
    }
    // Floating bars keep only a rectangle, in their own table; BarForNewItem uses it to place an
    // item whose bar is missing.
    if (frame && item->slot >= SLOT_DOCKBAR_FIRST && item->slot <= SLOT_DOCKBAR_LAST) {
        const uint32_t n = item->slot - SLOT_DOCKBAR_FIRST;
        WINDOWPLACEMENT wp = {sizeof(wp)};
        if (item->hwnd && GetWindowPlacement(item->hwnd, &wp))
            frame->layout.dockBars[n] = wp.rcNormalPosition;
        if (!persist && frame->dockBars[n] == item)
            frame->dockBars[n] = nullptr;
    }
    DockItem_DetachFromBar(item, closing);

    // Messages that still reach the window after this find no item in its user data.
    if (item->hwnd)
        SetWindowLongPtrW(item->hwnd, GWLP_USERDATA, 0);
    // Kept in a local because the timelineWindow test below still needs the handle after the
    // item's own has been cleared.
    HWND window = item->hwnd;
    item->hwnd = nullptr;
    if (App_IsTracing()) {
        char step[40];
        snprintf(step, sizeof(step), "DockItem_Destroy %u", static_cast<unsigned>(item->slot));
        App_TraceStep(step);
    }

    if (frame) {
        Dock_ListRemove(frame->items, item);
        // Asked before the removal, so the toolbar rows are laid out again only if the item took
        // part in them. While the frame is closing the layout is skipped.
        const bool wasBarItem = Dock_ListHas(frame->barItems, item);
        Dock_ListRemove(frame->barItems, item);
        if (!persist) {
            // Clears each slot that names the item, including one the layout step above passed
            // over because there was no window.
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
            if (frame->timeDisplayItem == item)
                frame->timeDisplayItem = nullptr;
        } else if (frame->timelineWindow == window) {
            frame->timelineWindow = nullptr;
        }
        if (wasBarItem && !closing)
            MainFrame_LayoutToolbarRows(frame, nullptr, nullptr);
    }
    if (!persist) {
        // A dock bar's lists go last: leaving its own bar above still read them.
        if ((item->flags & DIF_DOCKBAR) && item->ops && item->ops->destroy)
            item->ops->destroy(item);
        Mem_Free(item);
    }
}

// ---- The modal dialog run ----

namespace {

// Lets a dock item's wndProc op serve as a dialog procedure. Messages that arrive before
// WM_INITDIALOG find no item and get the default handling.
INT_PTR CALLBACK DockItem_DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tDOCKITEM* item = Dock_ItemFromWindow(hwnd);
    if (msg == WM_INITDIALOG) {
        item = reinterpret_cast<tDOCKITEM*>(lParam);
        if (!item)
            return FALSE;
        DockItem_Attach(item, hwnd);
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(100)), FALSE);
        // The kind gets WM_CREATE with both parameters zero, so its handler cannot read a
        // CREATESTRUCT here. A result of -1 ends the dialog with -1; the item is attached by then,
        // and DockItem_RunDialog therefore cleans up through DockItem_Destroy.
        if (item->ops && item->ops->wndProc && item->ops->wndProc(item, WM_CREATE, 0, 0) == -1) {
            EndDialog(hwnd, -1);
            return TRUE;
        }
        // Sets the exact pixel rectangle, since conversion to dialog units in the template rounds
        // it.
        MoveWindow(hwnd, item->x, item->y, item->width, item->height, TRUE);
        g_ModelessDialog = hwnd;
        return TRUE;
    }
    if (!item)
        return FALSE;
    // The record outlives the window: it is not freed here, because DockItem_RunDialog still uses
    // it after the dialog returns.
    if (msg == WM_DESTROY) {
        if (item->frame && item->frame->hwnd)
            SetFocus(item->frame->hwnd);
        if (item->ops && item->ops->wndProc)
            item->ops->wndProc(item, msg, wParam, lParam);
        if (g_ModelessDialog == hwnd)
            g_ModelessDialog = nullptr;
        return TRUE;
    }
    if (item->ops && item->ops->wndProc)
        return static_cast<INT_PTR>(item->ops->wndProc(item, msg, wParam, lParam));
    return FALSE;
}

// A dialog template of no controls: the style, the rectangle (converted to dialog units) and the title.
std::vector<WORD> DialogTemplate(const RECT& r, const wchar_t* title)
{
    // The header is filled through d before anything is appended. A push_back may move the buffer,
    // so d must not be used after the first one.
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
    d->style = 0x80CC2081;
    d->cdit = 0;
    const LONG units = GetDialogBaseUnits();
    // Dialog units are a quarter of the base width and an eighth of the base height: with bases of
    // 8 and 16, 400 by 300 pixels become 200 by 150 units.
    const int bx = LOWORD(units) ? LOWORD(units) : 8, by = HIWORD(units) ? HIWORD(units) : 16;
    d->x = static_cast<short>(MulDiv(r.left, 4, bx));
    d->y = static_cast<short>(MulDiv(r.top, 8, by));
    d->cx = static_cast<short>(MulDiv(r.right - r.left, 4, bx));
    d->cy = static_cast<short>(MulDiv(r.bottom - r.top, 8, by));
    t.push_back(0);   // no menu
    t.push_back(0);   // the default class
    for (const wchar_t* p = title ? title : L""; *p; ++p)
        t.push_back(static_cast<WORD>(*p));
    t.push_back(0);
    return t;
}

} // namespace

INT_PTR DockItem_RunDialog(HWND owner, uint32_t flags, void* data, const tDOCKITEMOPS* ops, const wchar_t* title,
                           const WINDOWPLACEMENT* placement, uint32_t slot, uint32_t, int32_t clientBytes, void* param)
{
    // Blocks until the dialog ends and returns its result, or -1 if it could not be made. The
    // record is released before returning unless the item has DIF_PERSIST.
    WINDOWPLACEMENT wp = {};
    if (placement)
        wp = *placement;
    wp.length = sizeof(wp);
    tDOCKITEM* item = DockItem_Alloc(flags | DIF_DIALOG, data, ops, &wp, slot, clientBytes, param);
    if (!item)
        return -1;
    tMAINFRAME* frame = item->frame;
    std::vector<WORD> tmpl = DialogTemplate(wp.rcNormalPosition, title);

    HWND focus = GetFocus();
    HWND savedModeless = g_ModelessDialog;
    // The flag is cleared for the run and put back only if it was set before; the OR leaves other
    // flags changed meanwhile as they are.
    const uint32_t popupFlag = g_AppFlags & APPF_POPUPLOOP;
    g_AppFlags &= ~APPF_POPUPLOOP;
    // Only the outermost dialog disables the frame's windows and only its end enables them, so
    // closing a nested dialog leaves them disabled for the one below.
    if (s_DialogDepth++ == 0 && frame)
        MainFrame_EnableWindows(frame, 0);
    ExtCtl_NotifyModal(1, 0);
    // Cleared so that the value read after the call does not come from something earlier.
    SetLastError(0);
    INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(tmpl.data()),
                                             owner, DockItem_DialogProc, reinterpret_cast<LPARAM>(item));
    const DWORD error = GetLastError();
    ExtCtl_NotifyModal(0, 0);
    if (--s_DialogDepth == 0 && frame)
        MainFrame_EnableWindows(frame, 1);
    g_AppFlags |= popupFlag;
    g_ModelessDialog = savedModeless;
    // Comes after the windows are enabled again, as a disabled window cannot take the focus. The
    // window may have been destroyed during the dialog, hence the IsWindow test.
    if (focus && IsWindow(focus))
        SetFocus(focus);

    // A kind that refuses WM_CREATE also gives -1, but its item then has a window. Only an item
    // that was never attached is taken apart by hand; the others go through DockItem_Destroy.
    if (result == -1 && !item->hwnd && error != 0) {
        // Never started: the kind's own end, then the record.
        if (frame && slot < SLOT_COUNT && frame->slots[slot] == item)
            frame->slots[slot] = nullptr;
        if (ops && ops->destroy)
            ops->destroy(item);
        Mem_Free(item);
        return -1;
    }
    DockItem_Destroy(item);
    return result;
}

// ---- Activation, placements and sizes ----

void DockItem_Activate(tDOCKITEM* item)
{
    if (!item || !item->hwnd)
        return;
    if (DockItem_IsDocked(item)) {
        tMAINFRAME* frame = item->frame;
        // Opens a collapsed dock area before choosing the tab, otherwise the item would be
        // selected out of sight.
        if (frame && item->bar == frame->dockArea && !(frame->flags & MFF_CLOSING) && MainFrame_IsDockCollapsed())
            MainFrame_SetDockCollapsed(frame, 0);
        if (item->bar)
            DockBar_SelectTab(item->bar, item->slot, 1);
        else
            SetFocus(item->hwnd);
        return;
    }
    // A child is only given the focus; a top-level window is raised, shown and activated without
    // changing its place or size.
    if (GetWindowLongW(item->hwnd, GWL_STYLE) & WS_CHILD)
        SetFocus(item->hwnd);
    else
        SetWindowPos(item->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

namespace {

// A kind's saved state has the layout's record form, its first word marking it saved.
constexpr int32_t kSavedMarker = -1;

} // namespace

// The rectangle comes from the caller if given, else from the window's placement, else from the
// item's own position and size, so an item without a window can be saved too.
NKRESULT DockItem_SavePlacementAt(tDOCKITEM* item, int metric, const RECT* normal)
{
    if (!item)
        return NK_E_POINTER;
    tLAYOUTSLOT saved = {kSavedMarker, item->flags, item->dockPos, item->dockCell, item->floatWidth, item->floatHeight, {}};
    WINDOWPLACEMENT wp = {sizeof(wp)};
    if (normal)
        saved.normal = *normal;
    else if (item->hwnd && GetWindowPlacement(item->hwnd, &wp))
        saved.normal = wp.rcNormalPosition;
    else
        saved.normal = {item->x, item->y, item->x + item->width, item->y + item->height};
    return Frame_StoreMetricBlock(metric, &saved, sizeof(saved));
}

NKRESULT DockItem_SavePlacement(tDOCKITEM* item, int metric)
{
    return DockItem_SavePlacementAt(item, metric, nullptr);
}

// Reads only the rectangle, without an item. A block of another size or an empty rectangle counts
// as nothing saved and leaves the output untouched.
bool DockItem_ReadPlacementRect(int metric, RECT* normal)
{
    tLAYOUTSLOT saved = {};
    if (Frame_ReadMetricBlock(metric, &saved, sizeof(saved)) != static_cast<int>(sizeof(saved)) ||
        saved.normal.right <= saved.normal.left || saved.normal.bottom <= saved.normal.top)
        return false;
    if (normal)
        *normal = saved.normal;
    return true;
}

// Returns 0 when loaded and 1 when there is nothing usable, with the item and placement unchanged.
// It does not refresh ncInsets; called from a create op, that is done by DockItem_Alloc
// afterwards.
int DockItem_LoadPlacement(tDOCKITEM* item, int metric, WINDOWPLACEMENT* placement)
{
    tLAYOUTSLOT saved = {};
    if (!item || Frame_ReadMetricBlock(metric, &saved, sizeof(saved)) != static_cast<int>(sizeof(saved)))
        return 1;
    // The same bits that DockItem_Alloc takes from the layout; all other flags stay the item's
    // own.
    uint32_t keep = DIF_DOCKABLE | DIF_CHILD;
    if (item->flags & DIF_MAYTOOLBAR)
        keep |= DIF_TOOLBAR;
    item->flags = (item->flags & ~keep) | (saved.flags & keep);
    item->floatWidth = saved.floatWidth;
    item->floatHeight = saved.floatHeight;
    item->dockPos = saved.dockPos;
    item->dockCell = saved.dockCell;
    if (placement) {
        placement->length = sizeof(WINDOWPLACEMENT);
        placement->flags = 0;
        placement->showCmd = SW_SHOWNORMAL;
        placement->rcNormalPosition = saved.normal;
    }
    return 0;
}

// Takes the wanted client size and adds whichever frame the item has now: docked strips, the thin
// caption or the system's frame.
void DockItem_SetClientSize(tDOCKITEM* item, int width, int height)
{
    if (!item || !item->hwnd)
        return;
    RECT r = {0, 0, width, height};
    const bool thin = (item->flags & DIF_THINCAPTION) && !(item->flags & DIF_PLAIN) && !DockItem_IsDocked(item);
    if (DockItem_IsDocked(item)) {
        r.left -= DOCK_STRIPWIDTH;
        r.right += DOCK_RIGHTSTRIP;
    } else if (thin) {
        // With a thin caption of 13, a client of 200 by 100 becomes 206 by 119.
        InflateRect(&r, 3, 3);
        r.top -= Dock_ThinCaptionHeight();
    } else {
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(item->hwnd, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(item->hwnd, GWL_EXSTYLE)));
    }
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The bar governs a docked window's size, so the window is not resized here: the full size is
    // stored for floating, and the bar is asked to grow for the bare client size.
    if (DockItem_IsDocked(item)) {
        item->floatWidth = w;
        item->floatHeight = h;
        const SIZE size = {width, height};
        if (item->bar)
            DockBar_GrowForItem(&size, item, item->bar);
        return;
    }
    SetWindowPos(item->hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Painting helpers of the tool windows ----

HDC DockItem_BeginFilledPaint(tDOCKITEM* item, PAINTSTRUCT* ps, int sysColor, RECT* client)
{
    // The caller must finish with EndPaint on the same PAINTSTRUCT. The whole client area is
    // filled and its rectangle handed back.
    HDC dc = BeginPaint(item->hwnd, ps);
    GetClientRect(item->hwnd, client);
    FillRect(dc, client, GetSysColorBrush(sysColor));
    return dc;
}

namespace {

// UI fonts and colours of the tool-window headers.
enum : int { UIFONT_HEADERNAME = 145, UIFONT_HEADERCAPTION = 146, UICOLOR_EMPTYTEXT = 18 };

bool ShowsDockedTitle(const tDOCKITEM* item)
{
    return DockItem_IsDocked(item) || (item->flags & DIF_PREVIEW);
}

int ComboHeight()
{
    // Measured once from a hidden combo box and then reused. The window rectangle of a closed
    // drop-down covers its edit field, not the 200 asked for. If the control cannot be made, 22 is
    // kept.
    static int height;
    if (!height) {
        HWND combo = CreateWindowExW(0, L"ComboBoxEx32", L"", WS_POPUP | CBS_DROPDOWN, 0, 0, 100, 200, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        if (combo) {
            RECT r;
            GetWindowRect(combo, &r);
            height = r.bottom - r.top;
            DestroyWindow(combo);
        }
        if (height <= 0)
            height = 22;
    }
    return height;
}

} // namespace

void DockItem_DrawEmptyText(tDOCKITEM* item, HDC dc, UINT stringId)
{
    if (!item || !item->hwnd)
        return;
    wchar_t text[128];
    // Without a string nothing is drawn.
    if (!Frame_LoadString(stringId, text, 128))
        return;
    RECT r;
    GetClientRect(item->hwnd, &r);
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(UIFONT_HEADERNAME));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, NkGetUIColor(UICOLOR_EMPTYTEXT));
    RECT t = r;
    // The text starts a third of the way down: in a client area 300 high, at 100.
    t.top = r.top + (r.bottom - r.top) / 3;
    DrawTextW(dc, text, -1, &t, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

void DockItem_CalcHeaderLayout(tDOCKITEM* item, HWND toolbar, RECT* header, RECT* icon, RECT* title, RECT* toolbarBox,
                               RECT* field1, RECT* field2, uint32_t flags)
{
    // Pure arithmetic on the client area, moving no window. Each output may be null, and a missing
    // item or window is laid out as an empty client area.
    RECT client = {};
    if (item && item->hwnd)
        GetClientRect(item->hwnd, &client);
    int bw = 34, bh = 18;
    if (flags & DOCKHDR_SMALLBUTTONS) {
        bw = 22;
        bh = 18;
    } else if (flags & DOCKHDR_LARGEBUTTONS) {
        bw = 34;
        bh = 27;
    }
    const int iconW = (flags & DOCKHDR_NOICON) ? 0 : bw;
    // A combo height of 22 gives a header of 28, and an 18 high icon then starts at 5. Large
    // buttons give 27 + 6 = 33.
    int hh = (flags & DOCKHDR_LARGEBUTTONS) ? bh + 6 : ComboHeight() + 6;
    if (hh < 26)
        hh = 26;
    // Stays zero when there is no toolbar or the query fails; the title then reaches to the right
    // edge.
    SIZE tb = {};
    if (toolbar && !(flags & DOCKHDR_NOTOOLBAR)) {
        SIZE s = {};
        if (SendMessageW(toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&s)))
            tb = s;
    }
    int right = client.right;
    SIZE ch = NkGetUIFontSize(UIFONT_HEADERCAPTION);
    if (flags & DOCKHDR_FIELDS) {
        // With a right edge of 400 and a caption font of 8 by 16, x0 is 300 and g is 28: the
        // fields are 297, 1, 397, 29 and 297, 35, 397, 64. The header then ends at 294.
        const int x0 = right - ch.cx * 50 / 4;
        const int g = ch.cy * 14 / 8;
        if (field1)
            *field1 = {x0 - 3, 1, right - 3, g + 1};
        if (field2)
            *field2 = {x0 - 3, g + 7, right - 3, 2 * g + 8};
        right = x0 - 6;
    } else {
        if (field1)
            *field1 = {};
        if (field2)
            *field2 = {};
    }
    if (header)
        *header = {client.left, client.top, right, client.top + hh};
    const int iconTop = client.top + (hh - bh) / 2;
    if (icon)
        *icon = {client.left, iconTop, client.left + iconW, iconTop + bh};
    const int titleLeft = client.left + iconW + ((flags & DOCKHDR_NOICON) ? 0 : ch.cx / 2);
    int toolLeft = right - tb.cx;
    // In a narrow window the toolbar starts where the title would and may run past the right edge;
    // the title shrinks to zero width but never turns negative.
    if (toolLeft < titleLeft)
        toolLeft = titleLeft;
    const int textTop = client.top + (hh - ch.cy) / 2;
    if (title)
        *title = {titleLeft, textTop, toolLeft, textTop + ch.cy};
    const int toolTop = client.top + (hh - tb.cy) / 2;
    if (toolbarBox)
        *toolbarBox = {toolLeft, toolTop, toolLeft + tb.cx, toolTop + tb.cy};
}

int DockItem_MeasureTitle(tDOCKITEM* item, const wchar_t* caption, const wchar_t* name, SIZE* size)
{
    // Stays zero for an item that shows no docked title or has no caption. The two parts are
    // measured in the fonts DockItem_DrawTitleBar uses, the widths added and the greater height
    // taken.
    SIZE total = {};
    HDC dc = GetDC(item && item->hwnd ? item->hwnd : nullptr);
    if (item && ShowsDockedTitle(item) && caption) {
        wchar_t head[300];
        _snwprintf(head, 300, L"%s: ", caption);
        // _snwprintf writes no terminator when the text fills the buffer, so the last element is
        // set by hand.
        head[299] = 0;
        HGDIOBJ old = SelectObject(dc, NkGetUIFont(UIFONT_HEADERCAPTION));
        SIZE a = {};
        GetTextExtentPoint32W(dc, head, static_cast<int>(wcslen(head)), &a);
        SelectObject(dc, NkGetUIFont(UIFONT_HEADERNAME));
        SIZE b = {};
        if (name)
            GetTextExtentPoint32W(dc, name, static_cast<int>(wcslen(name)), &b);
        SelectObject(dc, old);
        total.cx = a.cx + b.cx;
        total.cy = a.cy > b.cy ? a.cy : b.cy;
    }
    ReleaseDC(item && item->hwnd ? item->hwnd : nullptr, dc);
    if (size)
        *size = total;
    return total.cx;
}

void DockItem_DrawTitleBar(tDOCKITEM* item, HDC dc, const RECT* header, const RECT* text, const wchar_t* caption,
                           const wchar_t* name, const wchar_t* shortName)
{
    // The background is filled even when no title follows, as for a floating item, whose name is
    // not drawn here.
    if (header)
        FillRect(dc, header, GetSysColorBrush(COLOR_BTNFACE));
    if (!item || !text || !ShowsDockedTitle(item))
        return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT r = *text;
    const bool hasName = name && *name;
    wchar_t head[300];
    _snwprintf(head, 300, L"%s%s", caption ? caption : L"", hasName ? L": " : L"");
    head[299] = 0;
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(UIFONT_HEADERCAPTION));
    SIZE a = {};
    GetTextExtentPoint32W(dc, head, static_cast<int>(wcslen(head)), &a);
    DrawTextW(dc, head, -1, &r, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (hasName) {
        // The name starts where the caption ends. Both parts are aligned to the bottom of the same
        // rectangle, so their different fonts share a lower edge.
        r.left += a.cx;
        SelectObject(dc, NkGetUIFont(UIFONT_HEADERNAME));
        const wchar_t* shown = name;
        SIZE b = {};
        GetTextExtentPoint32W(dc, name, static_cast<int>(wcslen(name)), &b);
        // The short name is used only if the full one does not fit the remaining width; one that
        // is still too long ends in an ellipsis.
        if (b.cx > r.right - r.left && shortName && *shortName)
            shown = shortName;
        DrawTextW(dc, shown, -1, &r, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SelectObject(dc, old);
}

// ---- The frame's search ----

tDOCKITEM* MainFrame_FindDockItemBySlot(uint32_t slot)
{
    // Searches the attached items, not the slot table, so a persistent item without a window is
    // not found although its slot still names it.
    tMAINFRAME* frame = g_MainFrame;
    if (!frame || !frame->items)
        return nullptr;
    for (int i = 0; i < frame->items->nCount; ++i) {
        tDOCKITEM* item = Dock_ListAt(frame->items, i);
        if (item && item->slot == slot)
            return item;
    }
    return nullptr;
}

// Accepts the item's own window or a window at any depth inside it.
tDOCKITEM* MainFrame_FindDockItemByWindow(HWND window)
{
    tMAINFRAME* frame = g_MainFrame;
    if (!frame || !frame->items || !window)
        return nullptr;
    tDOCKITEM* bar = nullptr;
    for (int i = 0; i < frame->items->nCount; ++i) {
        tDOCKITEM* item = Dock_ListAt(frame->items, i);
        if (!item || !item->hwnd)
            continue;
        if (item->hwnd == window || IsChild(item->hwnd, window)) {
            // A docked item's window lies inside its bar's window, so both match. The item wins
            // wherever it stands in the list; the bar is kept only as the answer when nothing
            // inside it matches.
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
    // SLOT_TRACKVIEW is accepted without a look at the table; another slot must be within the
    // layout range and hold an item with a window, or the focus slot stays as it was.
    if (slot != SLOT_TRACKVIEW) {
        if (slot < 0 || slot >= static_cast<int>(SLOT_LAYOUTCOUNT) || !frame->slots[slot] ||
            !frame->slots[slot]->hwnd)
            return;
    }
    if (slot == frame->focusSlot)
        return;
    // Entering and leaving the trimmer each post their own change bit. This compares with the old
    // focusSlot, so it has to come before the assignment.
    if (slot == SLOT_TRIMMER)
        App_OrChanges(&g_PendingChanges, 0x4000);
    else if (frame->focusSlot == SLOT_TRIMMER)
        App_OrChanges(&g_PendingChanges, 0x2000);
    frame->focusSlot = slot;
}
