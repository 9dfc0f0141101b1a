// The main timeline's record and the operations its sources share: the window and dock glue, the
// track list pane, and the rows and repaints for each change.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "editing/main_timeline.h"
#include "nklist.h"
#include "timeline/trackview.h"

struct tMAINTIMELINE {
    tTRACKVIEW   view;
    tMAINVIEWEXT ext;
    tDOCKITEM*   item;
    int64_t      timelineLength;
    HWND         frameWindow;    // what WM_MENUSELECT and WM_ENTERIDLE go on to
    std::vector<int64_t> markerTimes;   // what the view's marker snapping reads
};

// The open main timeline's record; null before the frame creates it.
extern tMAINTIMELINE* g_MainTimeline;

// The window.
tNKLIST* MainTimeline_TracksOf(tTRACKVIEW* view);
void     MainTimeline_FormatTime(int64_t t, wchar_t* text, int capacity, bool fine);

// The track list pane.
extern const tTVPANEHANDLERS g_MainTimelineTrackList;

// The rows in the vertical scroll bar and the extent: the owner's vertical callbacks.
void     MainTimeline_VerticalRange(tTRACKVIEW* view, int top, int, uint32_t);
void     MainTimeline_VerticalZoomLevel(tTRACKVIEW* view, int, int level);
int      MainTimeline_Zoom(tTRACKVIEW* view, int horizontal, int vertical);
void     MainTimeline_VerticalZoomStep(tTRACKVIEW* view, int step);
void     MainTimeline_UpdateExtent(tTRACKVIEW* view);
