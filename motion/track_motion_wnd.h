// The Track Motion window: a tool window of the frame that edits a video track's own or parent
// motion, its position box at the timeline's cursor dragged over the output frame (moved, sized
// from a corner, turned in its ring) or typed into the fields. Every drag and typed value is one
// undo step.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACK;

// What a workspace point of the Track Motion window is over.
enum : int32_t {
    TMHIT_NONE   = 0,
    TMHIT_CORNER = 1,   // 1 to 4: the box's corners
    TMHIT_MOVE   = 5,
    TMHIT_ROTATE = 6,
};

// The fields: x, y (output pixels from the frame's centre, y up), width, height (output pixels),
// angle (degrees, counter-clockwise).
enum : int32_t { TMFIELD_X = 1500, TMFIELD_COUNT = 5 };

void    TrackMotionWnd_Close();
HWND    TrackMotionWnd_GetWorkspace();
HWND    TrackMotionWnd_GetField(int32_t index);
tTRACK* TrackMotionWnd_GetTarget();
// A point of the box (half frame heights, y up) in the workspace, and the hit code of a point.
POINT   TrackMotionWs_ToWorkspace(double x, double y);
int32_t TrackMotionWs_HitTest(int x, int y);
