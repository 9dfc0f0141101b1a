// Tool windows of the frame: dock items, their slots and the dock bars that hold docked items, the
// dock-state changes and drag docking.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"
#include "timeline/window_hooks.h"

struct tMAINFRAME;
struct tDOCKITEM;

// tDOCKITEM.flags
enum : uint32_t {
    DIF_STATEMASK   = 0x7,
    DIF_DOCKABLE    = 0x1,
    DIF_CHILD       = 0x2,       // docked: the window is a child
    DIF_PLAIN       = 0x4,       // the standard frame, not the thin caption
    DIF_DIALOG      = 0x8,
    DIF_TOOLBAR     = 0x10,
    DIF_MAYTOOLBAR  = 0x20,
    DIF_DOCKBAR     = 0x40,
    DIF_PREVIEW     = 0x80,
    DIF_HREDRAW     = 0x100,
    DIF_VREDRAW     = 0x200,
    DIF_HSCROLL     = 0x400,
    DIF_VSCROLL     = 0x800,
    DIF_PERSIST     = 0x1000,
    DIF_OWNKEYS     = 0x2000,    // focused, the window gets its plainly bound keys itself
    DIF_OPTION      = 0x10000,
    DIF_MAXIMISED   = 0x40000,
    DIF_KEYSTOVIEW  = 0x80000,   // keys pressed in the window go to the main track view
    DIF_THINCAPTION = 0x100000,
    DIF_BARCLOSING  = 0x200000,
    DIF_NCTRACKING  = 0x400000,  // non-client mouse-leave tracking is armed
};

// Dock states (flags bits 0-2).
enum : uint32_t { DOCKSTATE_FLOATING = 0, DOCKSTATE_DOCKABLE = 1, DOCKSTATE_CHILD = 2, DOCKSTATE_DOCKED = 3 };

// Dock position word 1 (dockPos): the bar number in the high half (0 the main dock area, 1-10 a
// floating bar; a neighbour's slot while DOCKPOS_JOIN is set; 1 the toolbar rows in toolbar mode).
enum : uint32_t {
    DOCKPOS_INBAR = 0x1,   // the item lies in a dock bar at a recorded column
    DOCKPOS_JOIN  = 0x2,   // the item joins the dock bar of an open neighbour
    DOCKPOS_TAB   = 0x4,   // the item is a tab of its column
};
constexpr uint32_t DockPos_Bar(uint32_t word) { return word >> 16; }
constexpr uint32_t DockPos_Make(uint32_t bar, uint32_t bits) { return (bar << 16) | (bits & 0xFFFF); }
// The Time Display previewed over the timeline (the drag record's word 1).
constexpr uint32_t DOCKPOS_TIMELINE = 0xFFFF0000u;

// Dock position word 2 (dockCell): bit 0 the shown tab, bits 4-9 the column, bits 10-15 the tab,
// the high half the column's left x when it was laid out.
enum : uint32_t { DOCKCELL_SHOWN = 0x1 };
constexpr uint32_t DockCell_Column(uint32_t word) { return (word >> 4) & 0x3F; }
constexpr uint32_t DockCell_Tab(uint32_t word) { return (word >> 10) & 0x3F; }
constexpr int32_t DockCell_X(uint32_t word) { return static_cast<int32_t>(word >> 16); }
constexpr uint32_t DockCell_Make(int32_t x, uint32_t column, uint32_t tab, bool shown)
{
    return (static_cast<uint32_t>(x & 0xFFFF) << 16) | ((tab & 0x3F) << 10) | ((column & 0x3F) << 4) |
           (shown ? static_cast<uint32_t>(DOCKCELL_SHOWN) : 0u);
}

// tDOCKITEM.ncState
enum : int32_t { NCSTATE_IDLE = 0, NCSTATE_SIZEMOVE = 1, NCSTATE_HOT = 3, NCSTATE_PRESSED = 4 };

// Messages every dock item's client procedure receives.
enum : UINT {
    DOCKMSG_PLACECHANGED  = 1538,   // its place changed: re-read sizes and relayout
    DOCKMSG_CAPTIONDBLCLK = 1564,   // caption double-click of a floating window
    DOCKMSG_MOUSELEAVE    = 675,    // a synthesised mouse leave (wParam 0, lParam -1)
};

// The system commands of a tool window's frame (WM_SYSCOMMAND) and the frame's caption commands.
enum : UINT {
    DOCKCMD_FLOAT    = 32201,   // docked <-> floating
    DOCKCMD_DOCKING  = 32202,   // docking allowed on or off
    DOCKCMD_TOOLBAR  = 32203,   // toolbar mode on or off
    DOCKCMD_MAXIMIZE = 32204,   // maximised in its dock column
};

// Geometry of the docked frame: the strip left of the client area with its close and maximise
// boxes, the right strip, the thin caption.
enum : int {
    DOCK_STRIPWIDTH   = 15,
    DOCK_RIGHTSTRIP   = 4,
    DOCK_TOOLBARGRIP  = 17,   // a docked toolbar's gripper band on the left
    DOCK_TOOLBAREDGE  = 2,    // ... and its margin on the other sides
    DOCK_BOXSIZE      = 14,
    DOCK_SPLITTER     = 7,    // between two columns of a dock bar
    DOCK_MINCOLUMN    = 14,
    DOCK_USABLECOLUMN = 200,  // a column opens at least this wide unless its windows ask for another width
    DOCK_TEAROUT      = 24,   // a docked window pulled further floats
    DOCK_TOOLBARTEAR  = 10,   // ... a docked toolbar, up or down
    DOCK_THINTEAR     = 10,   // a thin caption pulled further becomes the standard frame
};

// The header of every tool window; the kind's client record follows it.
struct tDOCKITEM {
    const tDOCKITEMOPS* ops;
    uint32_t    reserved1;
    tMAINFRAME* frame;
    HWND        hwnd;
    uint32_t    flags;
    uint32_t    reserved2;
    uint32_t    dockPos;
    uint32_t    dockCell;
    tDOCKITEM*  bar;
    uint32_t    slot;
    void*       data;
    int32_t     hitCode;
    HWND        cover;
    void*       keyBindings;
    int32_t     x, y, width, height;
    int32_t     ncInsets[4];
    int32_t     floatWidth, floatHeight;
    int32_t     ncState;
    int32_t     dragStart[4];
    int32_t     dragDX, dragDY;
    int32_t     tearOffsetX, tearOffsetY;
    int32_t     ncPressX, ncPressY;
    int32_t     ncPressed;
    // Where the pointer held a window torn out of the dock: its loop may start after moves it never
    // sees, so the release places the window from this.
    int32_t     tearGrabX, tearGrabY;
    int32_t     tearGrabbed;
    int32_t     clientBytes;
    uint32_t    reserved3;
};

// The client record behind the header.
inline void* DockItem_GetClient(tDOCKITEM* item) { return item ? item + 1 : nullptr; }
inline uint32_t DockItem_GetState(const tDOCKITEM* item) { return item->flags & DIF_STATEMASK; }
inline bool DockItem_IsDocked(const tDOCKITEM* item) { return (item->flags & 3) == 3; }

// ---- Dock items (dock_item.cpp) ----

tDOCKITEM* DockItem_Create(uint32_t flags, void* data, const tDOCKITEMOPS* ops, const wchar_t* title,
                           const WINDOWPLACEMENT* placement, uint32_t slot, uint32_t reserved,
                           int32_t clientBytes, void* param);
// The audio effect chain windows' form: dockable windows take the dock states' frames, others a
// plain caption; a thin caption on request.
tDOCKITEM* DockItem_CreateEx(const tDOCKITEMOPS* ops, void* data, uint32_t slot, const wchar_t* title,
                             const WINDOWPLACEMENT* placement, int32_t clientBytes, int dockable, int thinCaption,
                             void* param);
// Runs the item as a modal dialog owned by owner: the dialog's result, -1 when it was not run.
INT_PTR    DockItem_RunDialog(HWND owner, uint32_t flags, void* data, const tDOCKITEMOPS* ops, const wchar_t* title,
                              const WINDOWPLACEMENT* placement, uint32_t slot, uint32_t reserved, int32_t clientBytes,
                              void* param);
tDOCKITEM* DockItem_Alloc(uint32_t flags, void* data, const tDOCKITEMOPS* ops, WINDOWPLACEMENT* placement,
                          uint32_t slot, int32_t clientBytes, void* param);
HWND       DockItem_CreateWindow(tDOCKITEM* item, const wchar_t* title, WINDOWPLACEMENT* placement);
void       DockItem_Attach(tDOCKITEM* item, HWND window);
void       DockItem_Destroy(tDOCKITEM* item);
void       DockItem_Activate(tDOCKITEM* item);
// The non-client insets of the item's dock state (left, top, right, bottom) into ncInsets.
void       DockItem_AdjustRectForState(tDOCKITEM* item);
// A kind's own saved state: 40 bytes of flags, position words, floating size and normal rectangle.
[[nodiscard]] NKRESULT DockItem_SavePlacement(tDOCKITEM* item, int metric);
// The same with the normal rectangle given (null: the window's, or the item's place without one).
[[nodiscard]] NKRESULT DockItem_SavePlacementAt(tDOCKITEM* item, int metric, const RECT* normal);
// 0 and the placement filled, or 1 when nothing (of the right size) was saved.
int        DockItem_LoadPlacement(tDOCKITEM* item, int metric, WINDOWPLACEMENT* placement);
// The saved normal rectangle alone, the item's dock state left as it is: false when nothing of the
// right size, or no rectangle with a width and a height, was saved.
bool       DockItem_ReadPlacementRect(int metric, RECT* normal);
// Resizes the window so that its client area has that size (a docked one asks its bar to grow).
void       DockItem_SetClientSize(tDOCKITEM* item, int width, int height);
// Begins painting the tool window with its client area filled in the system colour; the client
// rectangle comes back in client.
HDC        DockItem_BeginFilledPaint(tDOCKITEM* item, PAINTSTRUCT* ps, int sysColor, RECT* client);
// Draws the string of the language module centred one third down the client area (an empty tool window).
void       DockItem_DrawEmptyText(tDOCKITEM* item, HDC dc, UINT stringId);
// The header row of a tool window's client area (flags DOCKHDR_*), its parts out (any may be null).
enum : uint32_t {
    DOCKHDR_LARGEBUTTONS = 0x1,     // 34 x 27 buttons
    DOCKHDR_SMALLBUTTONS = 0x2,     // 22 x 18 buttons
    DOCKHDR_NOTOOLBAR    = 0x10,    // the toolbar takes no width
    DOCKHDR_FIELDS       = 0x20,    // two value fields at the right
    DOCKHDR_NOICON       = 0x8000,
};
void       DockItem_CalcHeaderLayout(tDOCKITEM* item, HWND toolbar, RECT* header, RECT* icon, RECT* title,
                                     RECT* toolbarBox, RECT* field1, RECT* field2, uint32_t flags);
// The width of a header title ("caption: name" for docked items), its size in size.
int        DockItem_MeasureTitle(tDOCKITEM* item, const wchar_t* caption, const wchar_t* name, SIZE* size);
// Fills the header and draws the title into text (shortName when name does not fit).
void       DockItem_DrawTitleBar(tDOCKITEM* item, HDC dc, const RECT* header, const RECT* text,
                                 const wchar_t* caption, const wchar_t* name, const wchar_t* shortName);
LRESULT CALLBACK DockWnd_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

tDOCKITEM* MainFrame_FindDockItemBySlot(uint32_t slot);
tDOCKITEM* MainFrame_FindDockItemByWindow(HWND window);
void       MainFrame_SetFocusSlot(tMAINFRAME* frame, int slot);

// ---- Dock states (dock_state.cpp) ----

// Changes the dock state by the toggles (low byte: bits 0-2 the state, bit 4 toolbar mode) with the
// position words given; continueDrag keeps a drag going in the new window. 1 when the state or
// toolbar row changed.
int        DockItem_SetDockState(tDOCKITEM* item, uint32_t toggles, uint32_t dockPos, uint32_t dockCell,
                                 int continueDrag);
// A docked item joins its bar's columns, an undocked one leaves them; the item's rectangle (in its
// bar's client area) comes back in placement.
void       DockItem_SyncBarMembership(tDOCKITEM* item, WINDOWPLACEMENT* placement);
void       DockItem_DetachFromBar(tDOCKITEM* item, int closing);
void       DockItem_MoveToBar(tDOCKITEM* item, uint32_t dockPos, uint32_t dockCell);
// Records the window rectangle and toggles the thin caption's plain frame on (operation 6 around it).
void       DockItem_FloatOrClose(tDOCKITEM* item, int floating);

// ---- Dock bars (dock_bar.cpp) ----

tDOCKITEM* DockBar_Create(tMAINFRAME* frame, uint32_t slot, const WINDOWPLACEMENT* placement);
void       DockBar_InsertItem(tDOCKITEM* bar, const RECT* rect, tDOCKITEM* item);
void       DockBar_AddTab(tDOCKITEM* bar, int column, tDOCKITEM* item);
void       DockBar_RemoveItem(tDOCKITEM* bar, tDOCKITEM* item);
void       DockBar_OnItemRemoved(tDOCKITEM* bar);
void       DockBar_Rebuild(tDOCKITEM* bar, const RECT* rect);
void       DockBar_LayoutColumns(tDOCKITEM* bar, tDOCKITEM* item, RECT* placement, int force);
void       DockBar_SelectTab(tDOCKITEM* bar, uint32_t slot, int focus);
void       DockBar_ToggleMaximize(tDOCKITEM* bar, tDOCKITEM* item);
void       DockBar_GrowForItem(const SIZE* size, tDOCKITEM* item, tDOCKITEM* bar);
void       DockBar_CreateTabControl(tDOCKITEM* bar, int column);
// The place an item dropped onto target would take (target's client coordinates) and its position words.
void       DockBar_CalcDropRect(tDOCKITEM* target, tDOCKITEM* item, RECT* rect, uint32_t* dockPos,
                                uint32_t* dockCell, int continuing);
LRESULT    DockBar_OnDrop(tDOCKITEM* bar, void* openList, int x, int y, int phase);
// What tests and the layouts read of a bar: its columns, each column's items (shown first) and
// the tab control of a column.
int        DockBar_GetColumnCount(tDOCKITEM* bar);
int        DockBar_GetColumnItems(tDOCKITEM* bar, int column, tDOCKITEM** items, int capacity);
bool       DockBar_GetColumnRect(tDOCKITEM* bar, int column, RECT* rect);
HWND       DockBar_GetTabControl(tDOCKITEM* bar, int column);
tDOCKITEM* DockBar_GetShownItem(tDOCKITEM* bar, int column);

tDOCKITEM* MainFrame_GetDockBar(tMAINFRAME* frame, uint32_t* dockPos, uint32_t* dockCell, uint32_t number);
uint32_t   MainFrame_FindFreeDockBar(tMAINFRAME* frame);
void       MainFrame_SelectSlotTab(uint32_t slot, int focus);
void       MainFrame_LayoutToolbarRows(tMAINFRAME* frame, tDOCKITEM* item, RECT* rect);
