// Docking by dragging: a floating window dragged over a dock bar, the main dock area or another
// floating window snaps into the place it would take and docks there when released; a docked window
// pulled far enough out of its place floats and the drag goes on.
#include "shell/dock_internal.h"

#include <stdlib.h>

#include "shell/shell.h"
#include "shell/time_display.h"

namespace {

// The corner of a dragged window must lie this close to a target's top-left to dock there.
constexpr int kNearAbove = 12, kNearBelow = 48, kNearLeft = 12, kNearRight = 24;
constexpr int kMainAbove = 24;
// Dropped on another floating window: its left third (40 to 100 pixels) makes tabs, further right a
// second column kept this far from the edges.
constexpr int kTabZoneMin = 40, kTabZoneMax = 100, kColumnMargin = 28;
// A dragged window's corner this far right of a column's left still makes a tab of it (at most).
constexpr int kTabReach = 50;
// A floating toolbar whose top comes this close to the frame's client top docks into the rows.
constexpr int kRowsSnap = 5;

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

bool MayDock(const tDOCKITEM* item)
{
    return (item->flags & DIF_DOCKABLE) && !(item->flags & DIF_DIALOG);
}

void SetPreview(tDOCKITEM* item, bool on, const RECT& r)
{
    if (on)
        item->flags |= DIF_PREVIEW;
    else
        item->flags &= ~DIF_PREVIEW;
    // The frame changes with the preview (a docked window's look while it is shown).
    SetWindowPos(item->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Pulling a docked window (or a toolbar) out of its place; true when it tears out (or a floating
// toolbar reaches the rows).
bool DockItem_OnMovingDocked(tDOCKITEM* item, RECT* rect)
{
    if (!(item->flags & DIF_DOCKABLE))
        return false;
    tMAINFRAME* frame = item->frame;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (!DockItem_IsDocked(item)) {
        // A floating toolbar.
        if (frame && frame->hwnd) {
            RECT client = Dock_ClientScreenRect(frame->hwnd);
            if (abs(rect->top + 1 - client.top) <= kRowsSnap) {
                item->dockPos = DockPos_Make(1, 0);
                return true;
            }
        }
        return false;
    }
    HWND reference = (item->flags & DIF_TOOLBAR) ? (frame ? frame->hwnd : nullptr) : GetParent(item->hwnd);
    if (!reference)
        return false;
    POINT corner = {rect->left, rect->top};
    ScreenToClient(reference, &corner);
    item->tearOffsetX += corner.x - item->dragStart[0];
    item->tearOffsetY += corner.y - item->dragStart[1];
    RECT client;
    GetClientRect(reference, &client);
    corner.x = Clamp(corner.x, client.left, client.right);
    corner.y = Clamp(corner.y, client.top, client.bottom);
    bool tear;
    POINT at;
    if (item->flags & DIF_TOOLBAR) {
        tear = abs(item->tearOffsetY) > DOCK_TOOLBARTEAR;
        at = tear ? POINT{corner.x, item->dragStart[1] + item->tearOffsetY} : POINT{corner.x, item->dragStart[1]};
    } else {
        tear = abs(item->tearOffsetX) > DOCK_TEAROUT || abs(item->tearOffsetY) > DOCK_TEAROUT;
        at = tear ? POINT{item->dragStart[0] + item->tearOffsetX, item->dragStart[1] + item->tearOffsetY}
                  : POINT{item->dragStart[0], item->dragStart[1]};
    }
    if (tear) {
        // The undocked window takes the offsets from its start place itself.
        at = POINT{item->dragStart[0], item->dragStart[1]};
        if (item->flags & DIF_TOOLBAR)
            item->tearOffsetX = 0;
    }
    ClientToScreen(reference, &at);
    *rect = {at.x, at.y, at.x + w, at.y + h};
    return tear;
}

// The target under a floating window being dragged: a bar or another floating window near whose
// top-left the window's corner lies with the cursor inside it, else the main dock area.
tDOCKITEM* FindTarget(tDOCKITEM* item, POINT cursor, POINT corner)
{
    tMAINFRAME* frame = item->frame;
    if (!frame || !frame->items)
        return nullptr;
    for (int i = 0; i < frame->items->nCount; ++i) {
        tDOCKITEM* c = Dock_ListAt(frame->items, i);
        if (!c || c == item || !c->hwnd || c->cover || !IsWindowVisible(c->hwnd))
            continue;
        const bool bar = (c->flags & DIF_DOCKBAR) != 0;
        if (!bar && !(DockItem_GetState(c) == DOCKSTATE_DOCKABLE && !(c->flags & DIF_TOOLBAR)))
            continue;
        if (bar && c == frame->dockArea && frame->coverWindow)
            continue;
        RECT client = Dock_ClientScreenRect(c->hwnd);
        const int width = client.right - client.left;
        if (PtInRect(&client, cursor) && corner.y >= client.top - kNearAbove && corner.y <= client.top + kNearBelow &&
            corner.x >= client.left - kNearLeft && corner.x <= client.left + width * 2 / 3 + kNearRight)
            return c;
    }
    if (frame->coverWindow || !frame->dockArea || !frame->dockArea->hwnd || !IsWindowVisible(frame->dockArea->hwnd))
        return nullptr;
    RECT client = Dock_ClientScreenRect(frame->dockArea->hwnd);
    if (PtInRect(&client, cursor) && corner.y >= client.top - kMainAbove && corner.y <= client.top + kNearBelow &&
        corner.x >= client.left && corner.x <= client.right)
        return frame->dockArea;
    return nullptr;
}

void DockItem_OnMovingFloating(tDOCKITEM* item, RECT* rect)
{
    if (g_DockDrag.item && g_DockDrag.item != item)
        return;
    g_DockDrag.dockPos = 0;
    g_DockDrag.dockCell = 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const DWORD pos = GetMessagePos();
    const POINT cursor = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    // The Time Display snaps over the timeline's time box; dropped there it goes back into the box.
    if (item->frame && item == item->frame->timeDisplayItem) {
        RECT place;
        if (!ctrl && TimeDisplay_SnapToTimeline(cursor, &place)) {
            if (!(item->flags & DIF_PREVIEW)) {
                item->floatWidth = rect->right - rect->left;
                item->floatHeight = rect->bottom - rect->top;
            }
            item->flags |= TIMEDISPLAY_SNAPPED;
            *rect = place;
            g_DockDrag.dockPos = DOCKPOS_TIMELINE;
            SetPreview(item, true, place);
            return;
        }
        if (item->flags & TIMEDISPLAY_SNAPPED) {
            // Off the box: back to its floating size under the pointer.
            item->flags &= ~TIMEDISPLAY_SNAPPED;
            const RECT back = {rect->left, rect->top, rect->left + item->floatWidth, rect->top + item->floatHeight};
            *rect = back;
            SetPreview(item, false, back);
        }
    }
    const POINT corner = {rect->left + item->tearOffsetX, rect->top + item->tearOffsetY};
    tDOCKITEM* target = ctrl ? nullptr : FindTarget(item, cursor, corner);
    if (target) {
        tMAINFRAME* frame = item->frame;
        if (!(item->flags & DIF_PREVIEW)) {
            if (frame && target == frame->dockArea && MainFrame_IsDockCollapsed())
                MainFrame_SetDockCollapsed(frame, 0);
            item->floatWidth = rect->right - rect->left;
            item->floatHeight = rect->bottom - rect->top;
        }
        RECT place = *rect;
        MapWindowPoints(nullptr, target->hwnd, reinterpret_cast<POINT*>(&place), 2);
        uint32_t words[2] = {0, 0};
        DockBar_CalcDropRect(target, item, &place, &words[0], &words[1], 1);
        MapWindowPoints(target->hwnd, nullptr, reinterpret_cast<POINT*>(&place), 2);
        item->tearOffsetX += rect->left - place.left;
        item->tearOffsetY += rect->top - place.top;
        *rect = place;
        g_DockDrag.dockPos = words[0];
        g_DockDrag.dockCell = words[1];
        SetPreview(item, true, place);
        return;
    }
    if (item->flags & DIF_PREVIEW) {
        RECT back = {corner.x, corner.y, corner.x + item->floatWidth, corner.y + item->floatHeight};
        item->tearOffsetX = item->tearOffsetY = 0;
        *rect = back;
        SetPreview(item, false, back);
    }
}

} // namespace

void DockBar_CalcDropRect(tDOCKITEM* target, tDOCKITEM* item, RECT* rect, uint32_t* dockPos, uint32_t* dockCell,
                          int continuing)
{
    if (!target || !target->hwnd || !rect || !dockPos || !dockCell)
        return;
    RECT client;
    GetClientRect(target->hwnd, &client);
    const int tearX = continuing && item ? item->tearOffsetX : 0;
    const int tearY = continuing && item ? item->tearOffsetY : 0;
    if (!(target->flags & DIF_DOCKBAR)) {
        // Onto another floating window: both go into a new bar, as tabs or side by side.
        *dockPos = DockPos_Make(target->slot, DOCKPOS_INBAR | DOCKPOS_JOIN);
        *dockCell = 0;
        const int width = client.right;
        int x = rect->left + tearX;
        const int zone = Clamp(width / 3, kTabZoneMin, kTabZoneMax);
        RECT place = {0, 0, client.right, client.bottom};
        if (width < kTabZoneMin || x < zone) {
            *dockPos |= DOCKPOS_TAB;
        } else {
            x = Clamp(x, kColumnMargin, width - kColumnMargin);
            place.left = x;
            *dockCell = DockCell_Make(x, 0, 0, false);
        }
        *rect = place;
        return;
    }
    POINT pt = {rect->left + tearX, rect->top + tearY};
    if (continuing) {
        *dockPos = 0;
        *dockCell = 0;
    }
    const int columns = DockBar_GetColumnCount(target);
    const int wanted = static_cast<int>(DockCell_Column(*dockCell));
    RECT col;
    if ((*dockPos & DOCKPOS_INBAR) && wanted < columns && DockBar_GetColumnRect(target, wanted, &col)) {
        RECT place = col;
        if (!(*dockPos & DOCKPOS_TAB)) {
            const int x = Clamp(pt.x, col.left, col.right);
            place.left = x;
            *dockCell = (*dockCell & 0xFFFF) | (static_cast<uint32_t>(x & 0xFFFF) << 16);
        }
        *rect = place;
        return;
    }
    const uint32_t number = target->slot == SLOT_MAINDOCK ? 0 : target->slot - (SLOT_DOCKBAR_FIRST - 1);
    *dockPos = DockPos_Make(number, (*dockPos | DOCKPOS_INBAR) & 0xFFFF);
    for (int i = 0; i < columns; ++i) {
        if (!DockBar_GetColumnRect(target, i, &col) || col.right <= pt.x + kColumnMargin)
            continue;
        const int cw = col.right - col.left;
        const int half = cw / 2 > DOCK_MINCOLUMN ? cw / 2 : DOCK_MINCOLUMN;
        const int reach = half < kTabReach ? half : kTabReach;
        RECT place = col;
        if (pt.x <= col.left + reach) {
            *dockPos |= DOCKPOS_TAB;
            *dockCell = DockCell_Make(col.left, static_cast<uint32_t>(i), 0, false);
        } else {
            *dockPos &= ~DOCKPOS_TAB;
            *dockCell = DockCell_Make(pt.x, static_cast<uint32_t>(i), 0, false);
            place.left = pt.x;
        }
        *rect = place;
        return;
    }
    *rect = client;
}

void Dock_OnEnterSizeMove(tDOCKITEM* item)
{
    RECT r;
    GetWindowRect(item->hwnd, &r);
    if (HWND parent = (GetWindowLongW(item->hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(item->hwnd) : nullptr)
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    if ((item->flags & DIF_TOOLBAR) && DockItem_IsDocked(item) && item->frame && item->frame->hwnd) {
        GetWindowRect(item->hwnd, &r);
        MapWindowPoints(nullptr, item->frame->hwnd, reinterpret_cast<POINT*>(&r), 2);
    }
    item->dragStart[0] = r.left;
    item->dragStart[1] = r.top;
    item->dragStart[2] = r.right - r.left;
    item->dragStart[3] = r.bottom - r.top;
    // Where the press that started the move took the window (the pointer itself may be on by now).
    const DWORD pos = GetMessagePos();
    RECT screen;
    GetWindowRect(item->hwnd, &screen);
    item->dragDX = static_cast<short>(LOWORD(pos)) - screen.left;
    item->dragDY = static_cast<short>(HIWORD(pos)) - screen.top;
    // A drag that began docked carries its tear offsets into the floating window it became.
    if (g_DockDrag.item != item) {
        item->tearOffsetX = 0;
        item->tearOffsetY = 0;
    }
    item->ncState = NCSTATE_SIZEMOVE;
    g_DockDrag = {item, 0, 0};
}

void Dock_OnMoving(tDOCKITEM* item, RECT* rect)
{
    if (!rect)
        return;
    if (DockItem_IsDocked(item) || (item->flags & DIF_TOOLBAR)) {
        if (DockItem_OnMovingDocked(item, rect))
            DockItem_SetDockState(item, DIF_CHILD, item->dockPos, item->dockCell, 1);
        return;
    }
    if (MayDock(item))
        DockItem_OnMovingFloating(item, rect);
}

void Dock_OnExitSizeMove(tDOCKITEM* item)
{
    const bool preview = (item->flags & DIF_PREVIEW) != 0;
    const uint32_t dockPos = g_DockDrag.item == item ? g_DockDrag.dockPos : 0;
    const uint32_t dockCell = g_DockDrag.item == item ? g_DockDrag.dockCell : 0;
    g_DockDrag = {};
    item->ncState = NCSTATE_IDLE;
    // A torn-out window lands where the pointer let it go, even when its loop missed the last moves
    // (not after Escape, which puts it back).
    const bool grabbed = item->tearGrabbed != 0;
    item->tearGrabbed = 0;
    if (grabbed && !preview && item->hwnd && !DockItem_IsDocked(item) && GetKeyState(VK_ESCAPE) >= 0 &&
        !(item->frame && item == item->frame->timeDisplayItem && (item->flags & TIMEDISPLAY_SNAPPED))) {
        const DWORD pos = GetMessagePos();
        const POINT release = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
        RECT r;
        GetWindowRect(item->hwnd, &r);
        if (r.left != release.x - item->tearGrabX || r.top != release.y - item->tearGrabY)
            SetWindowPos(item->hwnd, nullptr, release.x - item->tearGrabX, release.y - item->tearGrabY, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (preview) {
        if ((dockPos & DOCKPOS_INBAR) || (dockPos & 0xFFFF0000u) != DOCKPOS_TIMELINE) {
            const int docked = DockItem_SetDockState(item, DIF_CHILD, dockPos, dockCell, 0);
            item->flags &= ~DIF_PREVIEW;
            if (!docked && item->hwnd) {
                RECT r;
                GetWindowRect(item->hwnd, &r);
                SetPreview(item, false, RECT{r.left, r.top, r.left + item->floatWidth, r.top + item->floatHeight});
            }
        } else {
            item->flags &= ~DIF_PREVIEW;
            if (item->hwnd)
                SendMessageW(item->hwnd, WM_CLOSE, 0, 0);
        }
    }
    item->tearOffsetX = item->tearOffsetY = 0;
    if (item->frame && item == item->frame->timeDisplayItem)
        item->flags &= ~TIMEDISPLAY_SNAPPED;
    if (item->hwnd && item->ops && item->ops->wndProc)
        item->ops->wndProc(item, DOCKMSG_PLACECHANGED, 0, 0);
}

void Dock_OnCancelMode(tDOCKITEM* item)
{
    item->tearGrabbed = 0;
    if (item->ncState != NCSTATE_SIZEMOVE)
        return;
    if (item->frame && item == item->frame->timeDisplayItem)
        item->flags &= ~TIMEDISPLAY_SNAPPED;
    if ((item->flags & DIF_PREVIEW) && item->hwnd) {
        RECT r;
        GetWindowRect(item->hwnd, &r);
        SetPreview(item, false, RECT{r.left, r.top, r.left + item->floatWidth, r.top + item->floatHeight});
    }
    if (item->ops && item->ops->wndProc)
        item->ops->wndProc(item, DOCKMSG_PLACECHANGED, 0, 0);
}
