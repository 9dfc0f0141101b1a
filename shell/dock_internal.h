// What the dock item, dock bar, dock state and drag sources share: the bar's records, the styles of
// the dock states, list helpers and the one drag record.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklist.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"

// A column of a dock bar: its rectangle, the one it returns to when none is maximised, and its items
// (tabs only while it has two or more).
struct tDOCKCOLUMN {
    RECT       rect;
    RECT       normalRect;
    int32_t    minWidth;
    int32_t    reserved;
    tDOCKITEM* shown;
    tNKLIST*   tabs;
    int32_t    count;
    RECT       tabRect;
    HWND       tabControl;
};
static_assert(sizeof(tDOCKCOLUMN) == 72, "a dock column is 72 bytes");

// The dock bar kind's client record.
struct tDOCKBAR {
    int32_t  barWidth, barHeight;
    tNKLIST* dockedItems;
    tNKLIST* columns;
    int32_t  splitHover;
    int32_t  splitIndex;
    int32_t  splitStartX;
    int32_t  splitMin, splitMax;
    int32_t  splitDrag;       // 0 idle, 1 pressed, 2 dragging
    int32_t  splitPressX, splitPressY;
    int32_t  splitOffsetX, splitOffsetY;
    uint32_t layoutPending;
    uint32_t reserved;
};
static_assert(sizeof(tDOCKBAR) == 64, "a dock bar's client record is 64 bytes");

// The tab controls of the dock columns.
enum : int { DOCKBAR_TABID = 96 };

struct tSTATESTYLE {
    DWORD style;
    DWORD exStyle;
};
// The window styles of the item's dock state (scroll bars by its flags).
tSTATESTYLE Dock_StylesFor(const tDOCKITEM* item);

// The one drag record: the item being moved and the previewed position words.
struct tDOCKDRAG {
    tDOCKITEM* item;
    uint32_t   dockPos;
    uint32_t   dockCell;
};
extern tDOCKDRAG g_DockDrag;

// The thin caption's height.
int Dock_ThinCaptionHeight();

inline tDOCKITEM* Dock_ListAt(const tNKLIST* list, int i)
{
    return static_cast<tDOCKITEM**>(list->pItems)[i];
}
void Dock_ListAdd(tNKLIST* list, tDOCKITEM* item);
void Dock_ListRemove(tNKLIST* list, tDOCKITEM* item);
bool Dock_ListHas(const tNKLIST* list, const tDOCKITEM* item);

inline tDOCKBAR* Dock_BarRecord(tDOCKITEM* bar)
{
    return static_cast<tDOCKBAR*>(DockItem_GetClient(bar));
}
inline tDOCKCOLUMN* Dock_Column(tDOCKBAR* rec, int i)
{
    return static_cast<tDOCKCOLUMN*>(rec->columns->pItems) + i;
}
inline int Dock_ColumnCount(const tDOCKBAR* rec)
{
    return rec && rec->columns ? rec->columns->nCount : 0;
}

// The item of a dock window (its user data).
inline tDOCKITEM* Dock_ItemFromWindow(HWND hwnd)
{
    return hwnd ? reinterpret_cast<tDOCKITEM*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

// The window's normal rectangle in screen coordinates.
RECT Dock_ScreenRect(HWND hwnd);
// The client area of a window in screen coordinates.
RECT Dock_ClientScreenRect(HWND hwnd);

// The non-client handlers of DockWnd_WndProc (dock_frame.cpp).
LRESULT Dock_OnNcCalcSize(tDOCKITEM* item, WPARAM wParam, LPARAM lParam);
LRESULT Dock_OnNcHitTest(tDOCKITEM* item, WPARAM wParam, LPARAM lParam);
void    Dock_OnNcPaint(tDOCKITEM* item, WPARAM wParam, LPARAM lParam);
// Non-client mouse messages (and the client ones the docked strip takes): true when handled.
bool    Dock_OnNcMouse(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Moves and drag docking (dock_drag.cpp).
void    Dock_OnEnterSizeMove(tDOCKITEM* item);
void    Dock_OnExitSizeMove(tDOCKITEM* item);
void    Dock_OnMoving(tDOCKITEM* item, RECT* rect);
void    Dock_OnCancelMode(tDOCKITEM* item);
// The dock bar kind's operations (dock_bar.cpp).
extern const tDOCKITEMOPS g_DockBarOps;
