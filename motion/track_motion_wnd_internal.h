// The Track Motion window's record and the operations its sources share: the box and its edits, the
// toolbar, the property list, the views and their layouts, the workspace, the menus and the window.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/itemlist.h"
#include "framework/dibpixel.h"
#include "include/project.h"
#include "include/track.h"
#include "model/track_motion.h"
#include "motion/model_view.h"
#include "motion/motion_dock.h"
#include "motion/track_motion_wnd.h"
#include "persist/undo_ids.h"
#include "tracks/keyframes/keyframe_strip.h"

constexpr wchar_t kMainClass[] = L"Tovin.Class.TrackMotion.Main";
constexpr wchar_t kWorkspaceClass[] = L"Tovin.Class.TrackMotion.Workspace";
constexpr uint32_t kFrameSlot = 15;
constexpr int kToolbarHeight = 28, kStripId = 1506, kStripHeight = 104, kToolbarId = 1010, kPropsId = 1012;
// Snapped centres sit on a grid of a sixteenth of the frame height (in half heights).
constexpr double kSnapCell = 0.125;
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kPreviewChanged = 0x40000;
constexpr int32_t kKindParent = 10;
constexpr int32_t kComposite3D = 12;
constexpr int kViewCount = 4, kFirstViewId = 1000;
// Axes, grid, box, label, rings, buttons and pivot; never OpenGL.
constexpr uint32_t kViewOptions = 0x27B;
// The window's drag options that the views take as their constraints.
constexpr uint32_t kViewConstraints = MVC_LOCAL | MVC_ROTATE | MVC_SNAP | MVC_LOCKMOVEX | MVC_LOCKMOVEY |
                                      MVC_LOCKMOVEZ | MVC_SIZEABOUTCENTRE | MVC_UNIFORM | MVC_LOCKSIZEX |
                                      MVC_LOCKSIZEY | MVC_LOCKSIZEZ;
// A key's first half of a two-key chord waits in the application's chord state.
constexpr uint32_t kChordChanged = 0x800000;
// The frame's paste-special and select-all messages, sent to the focused control.
constexpr UINT kPasteSpecialMsg = 32519, kSelectAllMsg = 32521;

enum : UINT { TMWM_REFRESH = WM_APP + 0x12 };

static_assert(sizeof(tTRACKMOTIONPANE) == 40 && sizeof(tTRACKMOTIONPANE) * TMLAYOUT_COUNT * TMLAYOUT_PANES ==
                                                   TMLAYOUT_BYTES);
constexpr int kSplitter = 4, kMinSplit = 12;
constexpr const wchar_t* kLayoutNames[TMLAYOUT_COUNT] = {
    L"Layout (2D Front)", L"Layout (Single Pane)", L"Layout (Split - Vertical)", L"Layout (Split - Horizontal)",
    L"Layout (4)", L"Layout (5)", L"Layout (6)"};

// Kept while the program runs, from one window to the next: the 3D layout last chosen, the strip's
// height the splitter left, and the property list's snapping (grid divisions, rotation step in degrees).
struct tTRACKMOTIONKEPT {
    int32_t saved3D = 1;
    int     stripHeight = kStripHeight;
    int32_t gridDivisions = 10, rotationSnapDegrees = 0;
};
extern tTRACKMOTIONKEPT g_TrackMotionKept;

enum : int32_t { SPLIT_NONE = 0, SPLIT_LIST = 1, SPLIT_STRIP = 2, SPLIT_PANES = 3 };
enum : uint32_t { EDGE_TOP = 1, EDGE_BOTTOM = 2, EDGE_RIGHT = 4, EDGE_LEFT = 8 };

struct tTRACKMOTIONWND {
    tDOCKITEM* item = nullptr;
    HWND host = nullptr, main = nullptr, workspace = nullptr;
    // The property list; the field whose edit is open (0 none), its value when it opened and the
    // Euler angles an orientation edit starts from.
    CNkItemList* props = nullptr;
    int32_t propEdit = 0;
    double propStart = 0;
    tNKDIBPIXEL propStartColor = {};
    double euler[3] = {};
    HWND activeView = nullptr;
    int32_t gridDivisions = 10;
    double rotationSnap = 0;
    tPROJECT* project = nullptr;
    uint32_t trackId = 0;
    bool parent = false;
    // The drag: its hit, its last point, one edit open from press to release.
    int32_t hit = TMHIT_NONE;
    POINT last = {};
    bool dragging = false, editOpen = false, changed = false;
    POINT start = {};
    tBOUNDINGEDITBOX startBox = {};
    // The keyframe strip of the block's lanes; its cursor is the timeline's.
    tKEYFRAMESTRIP* strip = nullptr;
    HWND toolbar = nullptr;
    // The drag constraints (TMOPT_*): rotation on, aspect locked and sizing about the centre.
    uint32_t options = TMOPT_ROTATE | TMOPT_ABOUTCENTRE | TMOPT_UNIFORM;
    // 3D: the model views, the one being dragged, and whether they are shown.
    HWND views[kViewCount] = {};
    HWND dragView = nullptr;
    bool threeD = false;
    // The layouts: the store (what metric 2150 keeps), the current one and its panes.
    tTRACKMOTIONPANE store[TMLAYOUT_COUNT][TMLAYOUT_PANES] = {};
    tTRACKMOTIONPANE panes[TMLAYOUT_PANES] = {};
    int32_t layout = 0;
    RECT viewArea = {};
    int listWidth = 200, stripHeight = kStripHeight;
    // A splitter or pane edge drag: what is dragged, where it started and the sizes then.
    int32_t split = SPLIT_NONE;
    uint32_t edges[TMLAYOUT_PANES] = {};
    POINT splitStart = {};
    int startList = 0, startStrip = 0;
    tTRACKMOTIONPANE startPanes[TMLAYOUT_PANES] = {};
};

// The property list's groups and their rows.
extern const tNKITEMDESC kTrackMotionPropGroups[];
struct tOPTIONBUTTON {
    int32_t command;
    uint32_t bit;
    const wchar_t* text;
};
// In the toolbar's order; a zero command is a separator.
constexpr tOPTIONBUTTON kOptionButtons[] = {
    {TMCMD_OPT_ROTATE, TMOPT_ROTATE, L"Rotate"},          {TMCMD_OPT_SNAP, TMOPT_SNAP, L"Snap"},
    {TMCMD_OPT_LOCAL, TMOPT_LOCAL, L"Object Space"},      {0, 0, nullptr},
    {TMCMD_OPT_LOCKMOVEX, TMOPT_LOCKMOVEX, L"No Move X"}, {TMCMD_OPT_LOCKMOVEY, TMOPT_LOCKMOVEY, L"No Move Y"},
    {TMCMD_OPT_LOCKMOVEZ, TMOPT_LOCKMOVEZ, L"No Move Z"}, {0, 0, nullptr},
    {TMCMD_OPT_UNIFORM, TMOPT_UNIFORM, L"Lock Aspect"},   {TMCMD_OPT_ABOUTCENTRE, TMOPT_ABOUTCENTRE, L"About Center"},
    {TMCMD_OPT_LOCKSIZEX, TMOPT_LOCKSIZEX, L"No Size X"}, {TMCMD_OPT_LOCKSIZEY, TMOPT_LOCKSIZEY, L"No Size Y"},
    {TMCMD_OPT_LOCKSIZEZ, TMOPT_LOCKSIZEZ, L"No Size Z"},
};
constexpr double kDegrees = 57.29577951308232, kRadians = 0.017453292519943295;

// The target, its box at the cursor, the hit test, the edits and the drag (track_motion_wnd_box.cpp).
tTRACK* TrackMotionWnd_Target(tTRACKMOTIONWND* w);
tTRACKMOTION* TrackMotionWnd_MotionOf(tTRACKMOTIONWND* w, tTRACK* t);
int64_t TrackMotionWnd_CursorTime();
// The lane edited: the strip's selected one; 2D Shadow and 2D Glow only while the track works in 2D.
int32_t TrackMotionWnd_Lane(tTRACKMOTIONWND* w, tTRACK* t);
bool TrackMotionWnd_IsFxLane(int32_t lane);
// The box of the current lane at the cursor; a shadow or glow box merged onto the Position box
// (merged: false gives the lane's own, relative box).
bool TrackMotionWnd_BoxAtCursor(tTRACKMOTIONWND* w, tBOUNDINGEDITBOX* box, tTRACK** track = nullptr, bool merged = true);
double TrackMotionWnd_AspectOf(tTRACKMOTIONWND* w);
POINT TrackMotionWnd_ToWs(tTRACKMOTIONWND* w, double x, double y);
void TrackMotionWnd_Corners(tTRACKMOTIONWND* w, const tBOUNDINGEDITBOX& b, POINT out[4]);
int32_t TrackMotionWnd_HitTest(tTRACKMOTIONWND* w, int x, int y);
NKRESULT TrackMotionWnd_BeginEdit(tTRACKMOTIONWND* w, int32_t kind = EDITKIND_TRACKMOTIONKEYFRAME);
void TrackMotionWnd_EndEdit(tTRACKMOTIONWND* w);
// Stores the current lane's box at the cursor; relative: a shadow or glow box given merged onto the
// Position box.
void TrackMotionWnd_StoreBox(tTRACKMOTIONWND* w, const tBOUNDINGEDITBOX& box, bool relative = true);
// A view's drag is one undo step: opened when it begins, each step stored at the cursor, closed
// when it ends; a cancelled drag puts the box back and records nothing.
void __stdcall TrackMotionWnd_OnBoxEdited(HWND view, const tBOUNDINGEDITBOX* box, uint32_t, uintptr_t, int32_t phase);
void TrackMotionWnd_Drag(tTRACKMOTIONWND* w, int x, int y);

// The toolbar and the box menu (track_motion_wnd_toolbar.cpp).
HWND TrackMotionWnd_CreateToolbar(HWND parent);
void TrackMotionWnd_UpdateToolbar(tTRACKMOTIONWND* w);
// A box command: the box at the cursor against the lane's default one, one undo step.
void TrackMotionWnd_BoxCommand(tTRACKMOTIONWND* w, int32_t id);
// The box menu of the workspace (pane -1) or of a view: a view's own items come first.
int32_t TrackMotionWnd_BoxMenu(tTRACKMOTIONWND* w, int pane, POINT at);

// The property list (track_motion_wnd_props.cpp).
void TrackMotionWnd_FillProps(tTRACKMOTIONWND* w);
// The open field edit ends: kept (a commit) or put back as it was (a cancel, no step).
void TrackMotionWnd_CloseOpenEdit(tTRACKMOTIONWND* w, bool cancel = false);
// Grid divisions and rotation snap go to the window and every view; no model changes.
void TrackMotionWnd_ApplySnap(tTRACKMOTIONWND* w, int32_t divisions, double rotation);
uint32_t TrackMotionWnd_ExpandedGroups(const tTRACKMOTIONWND* w);
void TrackMotionWnd_SetExpandedGroups(tTRACKMOTIONWND* w, uint32_t mask);

// The views, their layouts and refresh (track_motion_wnd_views.cpp).
void TrackMotionWnd_UpdateViews(tTRACKMOTIONWND* w);
void TrackMotionWnd_Refresh(tTRACKMOTIONWND* w, bool allFields = false);
// The strip over the window's track, found again by its id (undo makes tracks anew).
void TrackMotionWnd_BindStrip(tTRACKMOTIONWND* w, bool force);
bool TrackMotionWnd_ShowsViews3D(tTRACKMOTIONWND* w);
int32_t TrackMotionWnd_TrackMenu(HMENU menu, POINT at, HWND owner);
// A Camera pane edits the project's camera: every change goes back to it.
void __stdcall TrackMotionWnd_OnCameraChanged(HWND, const tCAMERASETTINGS* camera, uint32_t, uintptr_t, int32_t);
void TrackMotionWnd_SetPaneView(tTRACKMOTIONWND* w, int i);
void TrackMotionWnd_LoadLayouts(tTRACKMOTIONWND* w);
void TrackMotionWnd_SaveLayouts(tTRACKMOTIONWND* w);
void TrackMotionWnd_SetLayout(tTRACKMOTIONWND* w, int32_t n, bool force = false);
// 3D shows the saved 3D layout, 2D the single Front view (the workspace).
void TrackMotionWnd_Apply2D3D(tTRACKMOTIONWND* w);
bool TrackMotionWnd_NearEdge(double f);
RECT TrackMotionWnd_PaneRect(const tTRACKMOTIONWND* w, const tTRACKMOTIONPANE& p);
void TrackMotionWnd_Layout(tTRACKMOTIONWND* w, int cx, int cy);

// Splitters, pane edges, painting and the workspace (track_motion_wnd_workspace.cpp).
int32_t TrackMotionWnd_HitSplitters(tTRACKMOTIONWND* w, int x, int y, uint32_t edges[TMLAYOUT_PANES]);
HCURSOR TrackMotionWnd_SplitCursor(int32_t split, const uint32_t edges[TMLAYOUT_PANES]);
void TrackMotionWnd_DragSplitter(tTRACKMOTIONWND* w, int x, int y);
void TrackMotionWnd_EndSplit(tTRACKMOTIONWND* w);
void TrackMotionWnd_EndDrag(tTRACKMOTIONWND* w);
LRESULT CALLBACK TrackMotionWnd_WorkspaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Menus of the views, the layout button and the compositing mode (track_motion_wnd_menus.cpp).
void TrackMotionWnd_LayoutMenu(tTRACKMOTIONWND* w);
// A click on a view's label chooses what the pane shows (a Camera pane comes only from a layout).
void TrackMotionWnd_LabelMenu(tTRACKMOTIONWND* w, int pane, POINT at);
void TrackMotionWnd_ViewCommand(tTRACKMOTIONWND* w, int pane, int32_t id);
void TrackMotionWnd_CompositeMenu(tTRACKMOTIONWND* w);
// A compositing-mode command: the track's mode changes as one undo step; Custom chosen again opens
// the compositor's settings.
void TrackMotionWnd_SetCompositeMode(tTRACKMOTIONWND* w, UINT command);
// The next (or previous) video track after the target in track order, wrapping; null when none.
tTRACK* TrackMotionWnd_NextVideoTrack(tTRACKMOTIONWND* w, bool backwards);
