// Edit Details: the project's markers, regions and command markers and the timeline's selected
// events as a grid whose cells edit them. The frame's View command opens and closes it (slot 6).
#pragma once

#include <windows.h>

// Views (the numbers the window and the preferences use).
enum : int { EDVIEW_SELECTEDEVENTS = 2, EDVIEW_MARKERS = 3, EDVIEW_REGIONS = 4, EDVIEW_COMMANDS = 5 };

// What tests read of the open window.
struct tEDITDETAILSSTATE {
    HWND window, show, grid, edit;
    int  view;
    int  rows;
};
bool EditDetails_GetState(tEDITDETAILSSTATE* state);
void EditDetails_SetView(int view);
