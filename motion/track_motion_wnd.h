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

// The property list: its groups (bit n of the expanded mask is group n) and their fields. Sizes and
// centres are output pixels (x with the pixel aspect), angles degrees, percentages 0-100.
enum : int32_t {
    TMPROP_GROUP_FX = 1, TMPROP_GROUP_POSITION = 2, TMPROP_GROUP_ORIENTATION = 3, TMPROP_GROUP_ROTATION = 4,
    TMPROP_GROUP_KEYFRAME = 5, TMPROP_GROUP_WORKSPACE = 6, TMPROP_GROUP_SNAP = 7,
    TMPROP_WIDTH = 8, TMPROP_HEIGHT = 9, TMPROP_DEPTH = 10, TMPROP_X = 11, TMPROP_Y = 12, TMPROP_Z = 13,
    TMPROP_ROTX = 14, TMPROP_ROTY = 15, TMPROP_ROTZ = 16, TMPROP_PIVOTX = 17, TMPROP_PIVOTY = 18, TMPROP_PIVOTZ = 19,
    TMPROP_ORIENTX = 20, TMPROP_ORIENTY = 21, TMPROP_ORIENTZ = 22, TMPROP_SMOOTHNESS = 23, TMPROP_TYPE = 24,
    TMPROP_ZOOM = 25, TMPROP_VIEWX = 27, TMPROP_VIEWY = 28, TMPROP_VIEWZ = 29, TMPROP_GRID = 30,
    TMPROP_ROTSNAP = 31, TMPROP_BLUR = 32, TMPROP_INTENSITY = 33, TMPROP_COLOR = 34,
};

// Drag constraints of the window, each a toolbar button (its command in TMCMD_OPTION_*).
enum : uint32_t {
    TMOPT_LOCAL = 0x1, TMOPT_ROTATE = 0x2, TMOPT_SNAP = 0x4, TMOPT_LOCKMOVEX = 0x8, TMOPT_LOCKMOVEY = 0x10,
    TMOPT_LOCKMOVEZ = 0x20, TMOPT_ABOUTCENTRE = 0x40, TMOPT_UNIFORM = 0x80, TMOPT_LOCKSIZEX = 0x100,
    TMOPT_LOCKSIZEY = 0x200, TMOPT_LOCKSIZEZ = 0x400,
};
// Commands of the main window: the option buttons and the box menu of the workspace.
enum : int32_t {
    // The Composite Mode drop-down: the track's compositing modes (the track headers' menu).
    TMCMD_COMPOSITEBUTTON = 31900,
    TMCMD_OPT_LOCAL = 31901, TMCMD_OPT_LOCKMOVEX = 31902, TMCMD_OPT_LOCKMOVEY = 31903, TMCMD_OPT_LOCKMOVEZ = 31904,
    TMCMD_OPT_ABOUTCENTRE = 31908, TMCMD_OPT_UNIFORM = 31909, TMCMD_OPT_LOCKSIZEX = 31910,
    TMCMD_OPT_LOCKSIZEY = 31911, TMCMD_OPT_LOCKSIZEZ = 31912, TMCMD_OPT_ROTATE = 31914, TMCMD_OPT_SNAP = 31925,
    TMCMD_RESTOREBOX = 31916, TMCMD_RESTORECENTER = 31918, TMCMD_FLIPH = 31919, TMCMD_FLIPV = 31920,
    TMCMD_MATCHOUTPUT = 31921, TMCMD_RESTORESIZE = 31922, TMCMD_RESTOREROTATION = 31923, TMCMD_SQUARE = 31926,
    TMCMD_RESTOREVIEW = 31917, TMCMD_MATCHCAMERA = 31924,
    // The Layout drop-down; layout n is 44613 + n (0 the 2D Front view, 1-6 the 3D arrangements).
    TMCMD_LAYOUTBUTTON = 33046, TMCMD_LAYOUT0 = 44613, TMCMD_LAYOUT6 = 44619,
    // A pane's label menu: the view type is the command - 44621 (Left 1 ... Perspective 7).
    TMCMD_VIEW_LEFT = 44622, TMCMD_VIEW_PERSPECTIVE = 44628,
};
// The pane arrangements of every layout, kept as one byte block of the preference store.
enum : int32_t { TMLAYOUT_COUNT = 7, TMLAYOUT_PANES = 4, TMLAYOUT_METRIC = 2150, TMLAYOUT_BYTES = 1120 };
struct tTRACKMOTIONPANE {
    double left, top, right, bottom;   // fractions of the view area
    int32_t row;                       // panes of one row are neighbours for edge dragging
    int32_t view;                      // MVV_*; 0 the pane is not shown
};

// The open window's record, which its slot's dock item holds; null while none is open.
struct tTRACKMOTIONWND;
tTRACKMOTIONWND* TrackMotionWnd_Get();

void    TrackMotionWnd_Close();
HWND    TrackMotionWnd_GetMain();
HWND    TrackMotionWnd_GetToolbar();
uint32_t TrackMotionWnd_GetOptions();
HWND    TrackMotionWnd_GetWorkspace();
// The property list (null without the window) and the groups it shows expanded.
class CNkItemList;
CNkItemList* TrackMotionWnd_GetProps();
uint32_t TrackMotionProps_GetExpandedGroups();
void    TrackMotionProps_SetExpandedGroups(uint32_t mask);
// The label part of every row of the motion property lists (Track Motion and Event Pan/Crop).
class CNkItemLabel;
CNkItemLabel* PropItem_CreateLabel();
// The grid divisions and the rotation snap (radians) the views snap to.
void    TrackMotionWnd_SetSnap(int32_t divisions, double rotation);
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
// The current layout (0-6) and its panes; the store the layouts are read from and written to.
int32_t TrackMotionWnd_GetLayout();
bool    TrackMotionWnd_GetPane(int32_t index, tTRACKMOTIONPANE* pane);
typedef struct tNKMETRICSTORE* HNKMETRIC;
void    TrackMotionWnd_SetLayoutStore(HNKMETRIC store);
// The width of the field list and the height of the keyframe strip (the splitters drag them).
SIZE    TrackMotionWnd_GetSplitSizes();
// Tests answer the window's popup menus: the hook gets the menu and returns the command chosen.
typedef int32_t (*PFNTRACKMOTIONMENU)(HMENU menu);
void    TrackMotionWnd_SetMenuHook(PFNTRACKMOTIONMENU hook);
