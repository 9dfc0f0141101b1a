// Plug-ins dragged out of the chooser's or the Plug-In Manager's explorer: the drag list (an open
// list whose entries each carry a record of one dragged tree node) and the drop phases and cursors
// that every drop target of these windows answers with.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklist.h"
#include "plugins/catalog/plugin_tree.h"

// Flags of a dragged item.
enum : uint32_t {
    PLUGINDRAG_VIDEO = 0x1,
    PLUGINDRAG_FOLDER = 0x4,
    PLUGINDRAG_PRESET = 0x8,   // nPreset names the preset the plug-in goes in with
};

// Drop phases: the pointer moves over a target, leaves it, or is released (right or left button).
enum : int { PLUGINDROP_OVER = 0, PLUGINDROP_LEAVE = 1, PLUGINDROP_DROPRIGHT = 2, PLUGINDROP_DROP = 3 };
// What a target answers over it: a drop is possible, or not (IDC_NO).
constexpr LRESULT PLUGINDROP_YES = 16;
constexpr LRESULT PLUGINDROP_NO = 32648;

struct tPLUGINDRAGITEM {
    uint32_t     dwFlags;   // PLUGINDRAG_*
    tPLUGININFO  info;      // the node's info as it was when the drag began
    tPLUGINNODE* pNode;     // the node, in the tree of the window the drag began in
    int32_t      nPreset;   // with PLUGINDRAG_PRESET
};

// A drag list of the nodes, in order (null when a record cannot be made); freed with FreeList.
tNKLIST* PlugInDrag_CreateList(tPLUGINNODE* const* nodes, int32_t count);
void     PlugInDrag_FreeList(tNKLIST* list);
int32_t  PlugInDrag_GetCount(const tNKLIST* list);
const tPLUGINDRAGITEM* PlugInDrag_GetItem(const tNKLIST* list, int32_t index);
// Whether the item is a plug-in that can go into a chain (not a folder, package or missing one).
bool     PlugInDrag_IsPlugIn(const tPLUGINDRAGITEM* item);
int32_t  PlugInDrag_CountDroppable(const tNKLIST* list);
// The position before which a drop at the screen point goes in a strip of tabs: the tab under the
// point when the point lies in its left half, the next one otherwise, the end past the last tab;
// -1 outside the strip.
int32_t  PlugInDrag_TabInsertIndex(HWND tabs, POINT screen);
// Shows which tab a drop would go before (-1: none); returns the index now shown.
int32_t  PlugInDrag_ShowTabMark(HWND tabs, int32_t shown, int32_t index);

// A window of another subsystem that the Plug-In Manager's drags may drop on: whether a window is
// one of it, and its drop (the phases and answers above).
struct tPLUGINDROPTARGET {
    bool (*contains)(HWND hwnd);
    LRESULT (*drop)(const tNKLIST* list, int phase);
    // Used instead of drop when given: a target whose answer depends on the point.
    LRESULT (*dropAt)(const tNKLIST* list, POINT screen, int phase);
};
// Targets are added and removed by their records (at most a few at a time).
void PlugInChooser_AddDropTarget(const tPLUGINDROPTARGET* target);
void PlugInChooser_RemoveDropTarget(const tPLUGINDROPTARGET* target);
// A drag from a window of these plug-in windows over another one (under; null: over none of them):
// the chain windows and the added targets answer and the others are told the drag left them.
LRESULT PlugInDrag_RouteToWindows(const tNKLIST* list, HWND under, POINT screen, int phase);
