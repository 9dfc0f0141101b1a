// What the window floor (timeline, editing, tracks, mixer, preview, plugins, mediapool, motion, render)
// asks of the shell. A window never includes a shell header: where it needs the frame, it calls an
// entry of this table, which the shell fills at start-up. Every entry may be null (no frame): the
// callers below then act as if no frame were open.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include "result.h"

struct tDOCKITEM;
struct tMEDIA;
struct tTRACK;

// A dock item's state bit a window may ask for: while focused it gets its plainly bound keys itself.
enum : uint32_t { DOCKITEM_OWNKEYS = 0x2000 };

// A tool window kind's operations, in slot order; any may be null. The shell's dock items call them.
struct tDOCKITEMOPS {
    LRESULT  (*wndProc)(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam);
    void     (*reparent)(tDOCKITEM* item, HWND window);
    NKRESULT (*create)(tDOCKITEM* item, WINDOWPLACEMENT* placement, void* param);
    void     (*destroy)(tDOCKITEM* item);
    void     (*mouseOver)(tDOCKITEM* item, int x, int y);
    LRESULT  (*drop)(tDOCKITEM* item, void* openList, int x, int y, int phase);
    void     (*floatOrClose)(tDOCKITEM* item, int floating, int before);
    void     (*keyCommand)(tDOCKITEM* item, int command, uint32_t keyFlags, LPARAM lParam);
};

struct tWINDOWHOOKS {
    // Dock items: a tool window of the frame, its window, its painting.
    tDOCKITEM* (*pfnDockItemCreate)(uint32_t flags, void* data, const tDOCKITEMOPS* ops, const wchar_t* title,
                                    const WINDOWPLACEMENT* placement, uint32_t slot, uint32_t reserved,
                                    int32_t clientBytes, void* param);
    HWND (*pfnDockItemWindow)(const tDOCKITEM* item);
    // The record the kind gave the item when it made it (its data slot).
    void* (*pfnDockItemData)(const tDOCKITEM* item);
    // The item a slot of the frame holds (from its making until it is freed); null when none.
    tDOCKITEM* (*pfnDockItemOfSlot)(uint32_t slot);
    HDC  (*pfnDockItemBeginFilledPaint)(tDOCKITEM* item, PAINTSTRUCT* ps, int sysColor, RECT* client);
    void (*pfnDockItemDrawEmptyText)(tDOCKITEM* item, HDC dc, UINT stringId);
    // ORs state bits into a dock item's flags; returns the flags after.
    uint32_t (*pfnDockItemAddState)(tDOCKITEM* item, uint32_t bits);
    // Brings a tool window forward: its tab selected when it is docked, with the focus.
    void (*pfnDockItemActivate)(tDOCKITEM* item);
    // A kind's own saved place (a block of the preference store under the metric): saving the item's,
    // and reading it back into the item and the placement (0; 1 when none of the right size is stored).
    NKRESULT (*pfnDockItemSavePlacement)(tDOCKITEM* item, int metric);
    int (*pfnDockItemLoadPlacement)(tDOCKITEM* item, int metric, WINDOWPLACEMENT* placement);
    // Resizes the window so that its client area has that size (a docked one asks its bar to grow).
    void (*pfnDockItemSetClientSize)(tDOCKITEM* item, int width, int height);
    // A string of the language module.
    int  (*pfnLoadString)(UINT id, wchar_t* buffer, int capacity);
    // A binary block of the preference store: the bytes read (0 when absent), and writing one.
    int  (*pfnReadMetricBlock)(int metric, void* buffer, int bytes);
    void (*pfnWriteMetricBlock)(int metric, const void* buffer, int bytes);
    // The frame: whether it is open, and its window (also while none is open, for notices).
    bool (*pfnFrameOpen)();
    HWND (*pfnFrameWindow)();
    // The window the command line asked to be told when its work is done.
    HWND (*pfnNotifyWindow)();
    // The main loop's idle hook: set one (null fn removes it; 0 when another is installed) and ask
    // which one runs.
    int  (*pfnSetIdleHook)(int (*fn)(MSG* msg, void* data), void* data);
    bool (*pfnIsIdleHook)(int (*fn)(MSG* msg, void* data), void* data);
    // The window the main loop sends WM_MOUSELEAVE to.
    void (*pfnSetMouseLeaveOwner)(HWND window);
    HWND (*pfnGetMouseLeaveOwner)();
    // The frame's menu manager: a popup's command images at WM_INITMENUPOPUP and WM_UNINITMENUPOPUP
    // (wParam, lParam of the message); WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR of the items it
    // drew (true when it handled the message, its answer in result).
    void (*pfnMenuAddButtons)(HMENU menu, LPARAM lParam);
    void (*pfnMenuFreeButtons)(HMENU menu, LPARAM lParam);
    bool (*pfnMenuOwnerDraw)(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The main timeline's cursor or play position moved: the shell's Time Display follows.
    void (*pfnTimeChanged)();
    // The companion editors: a media file in the audio editor with a region in samples (length -1:
    // the whole file), a still in the image editor; nonzero when the editor started.
    int  (*pfnOpenInAudioEditor)(const wchar_t* path, int64_t start, int64_t length, uint32_t flags);
    int  (*pfnOpenInImageEditor)(const wchar_t* path);
    // The kernel's error box (owner, style, operation context, result, detail) and a message box with
    // the product's caption (the button pressed).
    void (*pfnErrorBox)(HWND owner, UINT style, int context, NKRESULT result, const wchar_t* detail);
    int  (*pfnMsgBox)(HWND owner, UINT style, const wchar_t* text);
    // A toolbar layout's buttons as records (the drop level in dwData), and a command's button text.
    int  (*pfnToolbarButtons)(int layout, TBBUTTON* records, int capacity);
    int  (*pfnToolbarCommandText)(int command, wchar_t* text, int capacity);
    // The frame's drop site for a drag that starts in a tool window (the open list the drag
    // carries, the source's slot, points on the screen): nonzero when the list holds something a
    // drop takes; the cursor a drag over the point shows; leaving; the drop.
    int     (*pfnDropSiteDragEnter)(void* openList, int sourceSlot);
    LRESULT (*pfnDropSiteDragOver)(void* openList, int x, int y);
    void    (*pfnDropSiteDragLeave)();
    NKRESULT (*pfnDropSiteDrop)(void* openList, int x, int y, int rightButton);
    // Opens every file of an open list as the File menu's Open does (failures shown).
    NKRESULT (*pfnOpenFileList)(void* openList);
    // The media replace of the current project: without a new name the user chooses the file that
    // takes the media's place, with one the media's file is renamed in its folder (with undo: one
    // undo step); the id of the media now in use.
    NKRESULT (*pfnReplaceOrRenameMedia)(tMEDIA* media, int32_t* mediaId, const wchar_t* newName, int withUndo);
    // Set Default Track Properties over the frame for a track.
    void (*pfnSetDefaultTrackProperties)(tTRACK* track);
    // The main loop hands a tool window's dialog keys (Tab, Esc, Enter) to it while registered.
    int (*pfnSetModelessDialog)(HWND wnd);
    // Ends the registration when it is the window's.
    void (*pfnReleaseModelessDialog)(HWND wnd);
};

// Installs the table (copied); null clears it.
void Windows_SetHooks(const tWINDOWHOOKS* hooks);
const tWINDOWHOOKS* Windows_GetHooks();

// ---- Callers: each stands exactly where the window asks the shell ----

// Without a frame no tool window is made.
tDOCKITEM* WindowHook_DockItemCreate(uint32_t flags, void* data, const tDOCKITEMOPS* ops, const wchar_t* title,
                                     const WINDOWPLACEMENT* placement, uint32_t slot, uint32_t reserved,
                                     int32_t clientBytes, void* param);
HWND WindowHook_DockItemWindow(const tDOCKITEM* item);
// The item's data slot; null without a frame or item.
void* WindowHook_DockItemData(const tDOCKITEM* item);
// The item of the frame's slot; null without a frame or with the slot empty.
tDOCKITEM* WindowHook_DockItemOfSlot(uint32_t slot);
// The window whose dialog keys the main loop hands over (null: none); nothing without a frame.
void WindowHook_SetModelessDialog(HWND wnd);
void WindowHook_ReleaseModelessDialog(HWND wnd);
// The View command on a tool window that is open: it closes when asked to or when it floats in
// front, else it comes to the front with the focus.
void WindowHook_ToggleOpenDockItem(tDOCKITEM* item, int close);
// Brings the tool window forward (its tab chosen when docked) with the focus; nothing without a frame.
void WindowHook_DockItemActivate(tDOCKITEM* item);
// Without a frame nothing is saved (NK_E_FAIL) and nothing is read (1).
NKRESULT WindowHook_DockItemSavePlacement(tDOCKITEM* item, int metric);
int  WindowHook_DockItemLoadPlacement(tDOCKITEM* item, int metric, WINDOWPLACEMENT* placement);
// Nothing without a frame.
void WindowHook_DockItemSetClientSize(tDOCKITEM* item, int width, int height);
HDC  WindowHook_DockItemBeginFilledPaint(tDOCKITEM* item, PAINTSTRUCT* ps, int sysColor, RECT* client);
void WindowHook_DockItemDrawEmptyText(tDOCKITEM* item, HDC dc, UINT stringId);
// Without a frame the item has no state: 0.
uint32_t WindowHook_DockItemAddState(tDOCKITEM* item, uint32_t bits);
// Nothing without a shell.
void WindowHook_TimeChanged();
// 0 without a shell.
int  WindowHook_OpenInAudioEditor(const wchar_t* path, int64_t start, int64_t length, uint32_t flags);
int  WindowHook_OpenInImageEditor(const wchar_t* path);
// Without a shell no box shows: the message box answers 0.
void WindowHook_ErrorBox(HWND owner, UINT style, int context, NKRESULT result, const wchar_t* detail);
int  WindowHook_MsgBox(HWND owner, UINT style, const wchar_t* text);
int  WindowHook_ToolbarButtons(int layout, TBBUTTON* records, int capacity);
int  WindowHook_ToolbarCommandText(int command, wchar_t* text, int capacity);
// Without a frame nothing is dragged: entering answers 0, the cursor IDC_NO, the drop fails.
int      WindowHook_DropSiteDragEnter(void* openList, int sourceSlot);
LRESULT  WindowHook_DropSiteDragOver(void* openList, int x, int y);
void     WindowHook_DropSiteDragLeave();
NKRESULT WindowHook_DropSiteDrop(void* openList, int x, int y, int rightButton);
// Without a shell nothing opens: NK_E_FAIL.
NKRESULT WindowHook_OpenFileList(void* openList);
// Without a shell nothing is replaced: NK_E_FAIL.
NKRESULT WindowHook_ReplaceOrRenameMedia(tMEDIA* media, int32_t* mediaId, const wchar_t* newName, int withUndo);
// Without a shell no dialog shows.
void WindowHook_SetDefaultTrackProperties(tTRACK* track);
// Without a language module the string is empty.
int  WindowHook_LoadString(UINT id, wchar_t* buffer, int capacity);
// Without a shell no block is stored: reading answers 0.
int  WindowHook_ReadMetricBlock(int metric, void* buffer, int bytes);
void WindowHook_WriteMetricBlock(int metric, const void* buffer, int bytes);
bool WindowHook_FrameOpen();
HWND WindowHook_FrameWindow();
HWND WindowHook_NotifyWindow();
// Without a main loop no idle hook runs: setting one answers 0.
int  WindowHook_SetIdleHook(int (*fn)(MSG* msg, void* data), void* data);
bool WindowHook_IsIdleHook(int (*fn)(MSG* msg, void* data), void* data);
void WindowHook_SetMouseLeaveOwner(HWND window);
HWND WindowHook_GetMouseLeaveOwner();
// Without a frame menus keep their own look.
void WindowHook_MenuAddButtons(HMENU menu, LPARAM lParam);
void WindowHook_MenuFreeButtons(HMENU menu, LPARAM lParam);
bool WindowHook_MenuOwnerDraw(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The menu manager's part of the menu messages of a window that offers them to it first: popups that
// open get their images and ones that close give them back (false: the window goes on with the
// message); true when it answered an item's message, its answer in result.
bool WindowHook_MenuMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
