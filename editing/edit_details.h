// Edit Details: the project's events, the timeline's selected events, markers, regions, command
// markers and the audio CD layout as a grid whose cells edit them. The frame's View command opens
// and closes it (slot 6).
#pragma once

#include <windows.h>

#include "nkmetric.h"

// Views (the numbers the window and the preferences use).
enum : int {
    EDVIEW_NONE = 0,
    EDVIEW_EVENTS = 1,
    EDVIEW_SELECTEDEVENTS = 2,
    EDVIEW_MARKERS = 3,
    EDVIEW_REGIONS = 4,
    EDVIEW_COMMANDS = 5,
    EDVIEW_KEYFRAMES = 6,       // not in the Show list: reached through the stored view
    EDVIEW_CDTRACKS = 7,
};

// Controls of the window's header.
enum : int { EDCTL_GRID = 20, EDCTL_SHOW = 1210, EDCTL_TEMPLATE = 1235, EDCTL_SAVE = 1204, EDCTL_DELETE = 1445 };

// What tests read of the open window.
struct tEDITDETAILSSTATE {
    HWND window, show, grid, edit, templates, save, remove;
    int  view;
    int  rows;
    int  templateIndex;
    int  sortColumn;        // column id, 0 unsorted
    int  ascending;
    int  cellColumn;        // layout position of the selected cells' column, -1 whole rows
    int  columnCount;
    int  columns[32];       // column ids in layout order
};
bool EditDetails_GetState(tEDITDETAILSSTATE* state);
// The open window's record, which its slot's dock item holds; null while none is open.
namespace editdetails {
struct tEDITDETAILS;
}
editdetails::tEDITDETAILS* EditDetails_Get();
void EditDetails_SetView(int view);
// The row's object (an event or a marker), or null.
void* EditDetails_RowObject(int row);

// User templates live in this store (sub-store "Edit Details"); none: only the built-in ones.
void EditDetails_SetTemplateStore(HNKMETRIC store);
