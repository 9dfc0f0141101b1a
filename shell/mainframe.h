// The main frame window "Tovin.Class.Frame" and its record.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklist.h"
#include "result.h"

struct tDOCKITEM;
class CNkMenuManager;
struct IDropTarget;

// Private messages of the frame.
enum : UINT {
    FRAMEMSG_INITCOMPLETE = 1536,
    FRAMEMSG_REACTIVATE   = 1537,
};

enum { MAINFRAME_SLOTS = 24, MAINFRAME_DOCKBARS = 10 };

// The frame record: one instance, zero-filled from the runtime heap, kept in the frame's user data.
struct tMAINFRAME {
    HWND hwnd;
    uint32_t flags;                 // 2: closing
    int32_t clientWidth;
    int32_t clientHeight;
    int32_t minTimelineWidth;
    int32_t dockGap;
    HWND timelineWindow;
    HWND savedFocus;
    RECT timelineRect;
    HWND dockAreaWindow;
    tDOCKITEM* dockArea;
    int32_t leftMargin;
    int32_t dockHeightTop;
    int32_t rightMargin;
    int32_t dockHeightBottom;
    int32_t collapseLimit;
    int32_t timelineLeft;
    int32_t topSplitY;
    int32_t timelineRight;
    int32_t bottomSplitY;
    int32_t toolbarHeight;
    int32_t statusBarHeight;
    int32_t usableHeight;
    tDOCKITEM* slots[MAINFRAME_SLOTS];
    tDOCKITEM* dockBars[MAINFRAME_DOCKBARS];
    int32_t focusSlot;
    tDOCKITEM* trackViewItem;
    tDOCKITEM* timeDisplayItem;
    CNkMenuManager* menuManager;
    int32_t coverCount;
    HWND coverWindow;
    HWND coverDialog;
    HWND tooltip;
    HWND statusBar;
    tDOCKITEM* activeItem;
    tNKLIST* items;
    tNKLIST* barItems;
    tDOCKITEM* dropItem;
    int32_t dropFrameOnly;
    int32_t dragSourceSlot;
    IDropTarget* dropTarget;
    int32_t splitZone;
    int32_t pressX, pressY;
    int32_t dragOffsetX, dragOffsetY;
    int32_t splitDrag;
    int32_t splitDblClick;
    int32_t dragStartSizes[5];
    int32_t helpMode;
    uint32_t deferredChanges;
    uint32_t deferredChanges2;
    int32_t refreshPending;
    HICON sizeGripIcon;
};

extern HWND g_hFrame;
extern tMAINFRAME* g_MainFrame;

// Registers the classes, creates the record and the frame window at the placement; null on failure
// (the error box is shown here).
HWND MainFrame_Create(HINSTANCE instance, const WINDOWPLACEMENT* placement);
// The frame's side of shutdown, after the message loop ended.
void MainFrame_Teardown(HINSTANCE instance);
LRESULT CALLBACK MainFrame_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Delivers the two change words (application a, project b) to the open windows; held while a cover is up
// unless force is set.
void MainFrame_BroadcastChanges(tMAINFRAME* frame, uint32_t a, uint32_t b, int force);
void MainFrame_EnableWindows(tMAINFRAME* frame, int enable);
void MainFrame_CancelDragSource(const MSG* msg);
void MainFrame_ApplyStartupLayout(tMAINFRAME* frame);

// Modal covers.
void MainFrame_BeginModalCover(tMAINFRAME* frame);
void MainFrame_EndModalCover(tMAINFRAME* frame);

// The no-window message-box hook: hands the text to the notify window.
int NotifyWindow_ForwardText(const wchar_t* text);

// The status bar's height for the frame layout and the NOWINDOW frame.
int StatusBar_GetHeight();
