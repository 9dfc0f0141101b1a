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

// Drag constraints of the window, each a toolbar button (its command in TMCMD_OPTION_*).
enum : uint32_t {
    TMOPT_LOCAL = 0x1, TMOPT_ROTATE = 0x2, TMOPT_SNAP = 0x4, TMOPT_LOCKMOVEX = 0x8, TMOPT_LOCKMOVEY = 0x10,
    TMOPT_ABOUTCENTRE = 0x40, TMOPT_UNIFORM = 0x80, TMOPT_LOCKSIZEX = 0x100, TMOPT_LOCKSIZEY = 0x200,
};
// Commands of the main window: the option buttons and the box menu of the workspace.
enum : int32_t {
    TMCMD_OPT_LOCAL = 31901, TMCMD_OPT_LOCKMOVEX = 31902, TMCMD_OPT_LOCKMOVEY = 31903, TMCMD_OPT_ABOUTCENTRE = 31908,
    TMCMD_OPT_UNIFORM = 31909, TMCMD_OPT_LOCKSIZEX = 31910, TMCMD_OPT_LOCKSIZEY = 31911, TMCMD_OPT_ROTATE = 31914,
    TMCMD_OPT_SNAP = 31925,
    TMCMD_RESTOREBOX = 31916, TMCMD_RESTORECENTER = 31918, TMCMD_FLIPH = 31919, TMCMD_FLIPV = 31920,
    TMCMD_MATCHOUTPUT = 31921, TMCMD_RESTORESIZE = 31922, TMCMD_RESTOREROTATION = 31923, TMCMD_SQUARE = 31926,
};

void    TrackMotionWnd_Close();
HWND    TrackMotionWnd_GetMain();
HWND    TrackMotionWnd_GetToolbar();
uint32_t TrackMotionWnd_GetOptions();
HWND    TrackMotionWnd_GetWorkspace();
HWND    TrackMotionWnd_GetField(int32_t index);
tTRACK* TrackMotionWnd_GetTarget();
// The window's keyframe strip (the block's lanes); null without the window.
struct tKEYFRAMESTRIP;
tKEYFRAMESTRIP* TrackMotionWnd_GetStrip();
// A point of the box (half frame heights, y up) in the workspace, and the hit code of a point.
POINT   TrackMotionWs_ToWorkspace(double x, double y);
int32_t TrackMotionWs_HitTest(int x, int y);
// A track that composites in 3D is edited in four model views (Front, Top, Left, Perspective, in
// that order); null for an index past them or without the window. Whether the window works in 3D.
HWND    TrackMotionWnd_GetView(int32_t index);
bool    TrackMotionWnd_Is3D();
