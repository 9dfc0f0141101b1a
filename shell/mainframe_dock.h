// Tool windows of the frame: dock items, their slots and the dock bars that hold docked items.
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
    DIF_PLAIN       = 0x4,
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
};

// Dock states (flags bits 0-2).
enum : uint32_t { DOCKSTATE_FLOATING = 0, DOCKSTATE_DOCKABLE = 1, DOCKSTATE_CHILD = 2, DOCKSTATE_DOCKED = 3 };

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
    int32_t     clientBytes;
    uint32_t    reserved3;
};

// The client record behind the header.
inline void* DockItem_GetClient(tDOCKITEM* item) { return item ? item + 1 : nullptr; }
inline uint32_t DockItem_GetState(const tDOCKITEM* item) { return item->flags & DIF_STATEMASK; }

tDOCKITEM* DockItem_Create(uint32_t flags, void* data, const tDOCKITEMOPS* ops, const wchar_t* title,
                           const WINDOWPLACEMENT* placement, uint32_t slot, uint32_t reserved,
                           int32_t clientBytes, void* param);
tDOCKITEM* DockItem_Alloc(uint32_t flags, void* data, const tDOCKITEMOPS* ops, WINDOWPLACEMENT* placement,
                          uint32_t slot, int32_t clientBytes, void* param);
HWND       DockItem_CreateWindow(tDOCKITEM* item, const wchar_t* title, WINDOWPLACEMENT* placement);
void       DockItem_Attach(tDOCKITEM* item, HWND window);
void       DockItem_Destroy(tDOCKITEM* item);
void       DockItem_Activate(tDOCKITEM* item);
// Begins painting the tool window with its client area filled in the system colour; the client
// rectangle comes back in client.
HDC        DockItem_BeginFilledPaint(tDOCKITEM* item, PAINTSTRUCT* ps, int sysColor, RECT* client);
// Draws the string of the language module centred one third down the client area (an empty tool window).
void       DockItem_DrawEmptyText(tDOCKITEM* item, HDC dc, UINT stringId);
LRESULT CALLBACK DockWnd_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

tDOCKITEM* MainFrame_FindDockItemBySlot(uint32_t slot);
tDOCKITEM* MainFrame_FindDockItemByWindow(HWND window);
void       MainFrame_SetFocusSlot(tMAINFRAME* frame, int slot);

// Dock bars: the main dock area (slot 97) and the floating bars (slots 80-89).
tDOCKITEM* DockBar_Create(tMAINFRAME* frame, uint32_t slot, const WINDOWPLACEMENT* placement);
void       DockBar_InsertItem(tDOCKITEM* bar, tDOCKITEM* item);
void       DockBar_RemoveItem(tDOCKITEM* bar, tDOCKITEM* item, int relayout);
void       DockBar_LayoutColumns(tDOCKITEM* bar);
// The docked items of the toolbar rows (bar number 1, not in a dock bar) left to right under the
// menu, a new row where toolbar mode changes; toolbarHeight follows and the frame is laid out.
void       MainFrame_LayoutToolbarRows(tMAINFRAME* frame, tDOCKITEM* item, RECT* rect);
