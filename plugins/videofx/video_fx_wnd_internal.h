// The Video FX window's record, shared by its sources (window and messages, layout and painting).
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include "plugins/videofx/video_fx_wnd.h"

struct tDOCKITEM;

// A place of the view: a child window, or an area that is only painted.
struct tVFXSLOT {
    uint32_t flags;   // VFXSLOTF_*
    RECT     rect;
    HWND     hwnd;
};

enum : uint32_t {
    VFXSLOTF_VISIBLE   = 0x1,
    VFXSLOTF_PAINTED   = 0x4,   // no window, only a painted area
    VFXSLOTF_KEEPALIVE = 0x8,   // stays enabled while the chain is empty
};

enum : int {
    VFXSLOT_BADGE = 1, VFXSLOT_TITLE = 2, VFXSLOT_GENBAR = 4, VFXSLOT_TABS = 5, VFXSLOT_TOOLBAR = 6,
    VFXSLOT_PAGEAREA = 7, VFXSLOT_PRESETLABEL = 8, VFXSLOT_PRESETS = 9, VFXSLOT_PRESETBAR = 10,
    VFXSLOT_OVERLAY = 14, VFXSLOT_SITE = 15, VFXSLOT_GRIP = 16, VFXSLOT_STRIP = 17, VFXSLOT_COUNT = 18,
};

struct tVIDEOFXWND {
    tDOCKITEM*      item;        // the tool window of the frame
    HWND            hwnd;        // its window
    HWND            view;        // fills the client area and parents every control
    HWND            tabs, toolbar, presets, presetBar, page, tooltip;
    bool            presetsShown;
    tKEYFRAMESTRIP* strip;
    tPROJECT*       project;
    uint32_t        flags;
    uint64_t        identity;
    int32_t         kind;
    void*           owner;
    int32_t         current;     // the current plug-in of the chain
    tNKVIDEOFILTERCACHE* currentFx;
    wchar_t         kindTitle[260];
    wchar_t         targetName[260];
    int             undoDepth;
    bool            undoChanged;
    bool            undoMerged;  // the open change joins the newest step instead of opening one
    bool            sliderGesture;
    bool            splitterDrag;
    int             pageParams;
    int             pageWidth, pageHeight;   // the page of the current plug-in, in pixels
    int             siteExtraW, siteExtraH;  // how much larger the site was than the page
    int             lastHelpContext;
    int32_t         tabDragFrom;   // the tab pressed, -1 none
    bool            tabDragging;
    POINT           tabDragStart;
    int32_t         dropMark;      // the tab a drop would go before, -1 none
    tVFXSLOT        slots[VFXSLOT_COUNT];
};

// The strip gets the window's present source, laid out and repainted.
void VfxWnd_HandStripTheSource(tVIDEOFXWND* w);
LRESULT CALLBACK VfxTabs_SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

// Layout and painting (video_fx_layout.cpp).
void VfxLayout_Run(tVIDEOFXWND* w);
void VfxLayout_Paint(tVIDEOFXWND* w, HDC dc, const RECT* clip);
// The splitter's band above the strip: true when the point (view client) lies in it.
bool VfxLayout_InSplitter(tVIDEOFXWND* w, int x, int y);
void VfxLayout_DragSplitter(tVIDEOFXWND* w, int y);
void VfxLayout_ToggleCollapsed(tVIDEOFXWND* w);
void VfxLayout_FitToPage(tVIDEOFXWND* w);
bool VfxLayout_IsSingleFxTarget(int32_t kind);
bool VfxLayout_IsDockedInArea(const tVIDEOFXWND* w);
// The toolbars with their pictures.
HWND VfxLayout_CreateToolbar(tVIDEOFXWND* w, int id, const int* buttons, int count);
// The tabs' switches: 0 on, 1 off.
HIMAGELIST VfxLayout_CreateSwitchImages();
void VfxLayout_ShowButton(HWND toolbar, int id, bool shown, bool enabled);
// Context help of a control of the view (and the toolbar button under the cursor): the topic.
int  VfxLayout_HelpContext(tVIDEOFXWND* w, HWND control, POINT screen);
