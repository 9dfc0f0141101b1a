// The Track Motion window: the dock item in frame slot 15, the output frame with the track's
// position box at the timeline's cursor, and the fields of that box.
#include "motion/track_motion_wnd.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

#include "framework/itemlist.h"
#include "framework/keymap.h"
#include "framework/value_cells.h"
#include "framework/value_popup.h"
#include "motion/motion.h"
#include "motion/motion_dock.h"
#include "motion/motion_keys.h"
#include "motion/model_view.h"
#include "model/app_state.h"
#include "model/keyframe_lanes.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/track.h"
#include "model/track_motion.h"
#include "model/video_ctx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "resources/command_ids.h"
#include "timeline/timeline.h"
#include "timeline/window_hooks.h"
#include "tracks/composite_modes.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "nkmetric.h"

namespace {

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
constexpr double kThird = 1.0 / 3.0;
const tTRACKMOTIONPANE kDefaultLayouts[TMLAYOUT_COUNT][TMLAYOUT_PANES] = {
    {{0, 0, 1, 1, 0, MVV_FRONT}},
    {{0, 0, 1, 1, 0, MVV_PERSPECTIVE}},
    {{0, 0, 0.5, 1, 0, MVV_TOP}, {0.5, 0, 1, 1, 0, MVV_PERSPECTIVE}},
    {{0, 0, 1, 0.5, 0, MVV_TOP}, {0, 0.5, 1, 1, 1, MVV_PERSPECTIVE}},
    {{0, 0, 0.5, 0.5, 0, MVV_TOP}, {0.5, 0, 1, 0.5, 0, MVV_LEFT}, {0, 0.5, 1, 1, 1, MVV_PERSPECTIVE}},
    {{0, 0, 0.5, 0.5, 0, MVV_TOP}, {0.5, 0, 1, 0.5, 0, MVV_FRONT}, {0, 0.5, 0.5, 1, 1, MVV_RIGHT},
     {0.5, 0.5, 1, 1, 1, MVV_PERSPECTIVE}},
    {{0, 0, kThird, 0.35, 0, MVV_TOP}, {kThird, 0, 2 * kThird, 0.35, 0, MVV_LEFT}, {2 * kThird, 0, 1, 0.35, 0, MVV_FRONT},
     {0, 0.35, 1, 1, 1, MVV_PERSPECTIVE}},
};
constexpr const wchar_t* kLayoutNames[TMLAYOUT_COUNT] = {
    L"Layout (2D Front)", L"Layout (Single Pane)", L"Layout (Split - Vertical)", L"Layout (Split - Horizontal)",
    L"Layout (4)", L"Layout (5)", L"Layout (6)"};

// Kept while the program runs: the 3D layout last chosen and the sizes the splitters left.
int32_t s_Saved3D = 1;
int s_StripHeight = kStripHeight;
// The snapping the property list sets: grid divisions and the rotation step in whole degrees.
int32_t s_GridDivisions = 10, s_RotationSnapDegrees = 0;
HNKMETRIC s_LayoutStore = nullptr;
PFNTRACKMOTIONMENU s_MenuHook = nullptr;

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

tTRACKMOTIONWND* s_Wnd;

tTRACK* Target(tTRACKMOTIONWND* w)
{
    if (!w || !w->project || w->project != g_CurrentProject)
        return nullptr;
    tTRACK* t = Project_FindTrackById(w->project, w->trackId);
    return t && t->nType == TRACKTYPE_VIDEO ? t : nullptr;
}

tTRACKMOTION* MotionOf(tTRACKMOTIONWND* w, tTRACK* t)
{
    return w->parent ? &t->block.video.parentMotion : &t->block.video.motion;
}

int64_t CursorTime()
{
    int64_t cursor = 0, length = 0;
    if (g_MainTrackView)
        TrackView_GetSelection(g_MainTrackView, &cursor, &length);
    return std::max<int64_t>(0, cursor);
}

bool Is3D(tTRACKMOTIONWND* w);

// The lane edited: the strip's selected one; 2D Shadow and 2D Glow only while the track works in 2D.
int32_t Lane(tTRACKMOTIONWND* w, tTRACK* t)
{
    const int32_t lane = t ? MotionOf(w, t)->nSelectedLane : TRACKMOTION_POSITION;
    return lane > TRACKMOTION_POSITION && lane < TRACKMOTION_LISTS && !Is3D(w) ? lane : TRACKMOTION_POSITION;
}

bool IsFxLane(int32_t lane)
{
    return lane == TRACKMOTION_SHADOW || lane == TRACKMOTION_GLOW;
}

// The box of the current lane at the cursor; a shadow or glow box merged onto the Position box
// (merged: false gives the lane's own, relative box).
bool BoxAtCursor(tTRACKMOTIONWND* w, tBOUNDINGEDITBOX* box, tTRACK** track = nullptr, bool merged = true)
{
    tTRACK* t = Target(w);
    if (!t)
        return false;
    const tTRACKMOTION* m = MotionOf(w, t);
    const int32_t lane = Lane(w, t);
    TrackMotion_GetBoxAt(box, m, w->parent, lane, CursorTime(), merged ? 1 : 0, 0);
    if (merged && IsFxLane(lane) && !TrackMotion_Evaluate(nullptr, nullptr, m, w->parent, lane, CursorTime(), 0, 0)) {
        // A lane without keys gives its default box, which is relative too.
        tBOUNDINGEDITBOX position, relative = *box;
        TrackMotion_GetBoxAt(&position, m, w->parent, TRACKMOTION_POSITION, CursorTime(), 0, 0);
        box->Merge(position, relative);
    }
    if (track)
        *track = t;
    return true;
}

double AspectOf(tTRACKMOTIONWND* w)
{
    const double a = w->project ? VideoCtx_GetDisplayAspect(w->project, 0) : 0;
    return a > 0 ? a : 4.0 / 3.0;
}

// Workspace pixels per half frame height, and the frame's centre, with the frame at 60 % of the
// workspace.
double Scale(tTRACKMOTIONWND* w, POINT* centre)
{
    RECT c = {};
    if (w->workspace)
        GetClientRect(w->workspace, &c);
    *centre = {c.right / 2, c.bottom / 2};
    return std::max(1.0, 0.3 * std::min(c.right / AspectOf(w), double(c.bottom)));
}

POINT ToWs(tTRACKMOTIONWND* w, double x, double y)
{
    POINT c;
    const double s = Scale(w, &c);
    return {static_cast<LONG>(std::lround(c.x + s * x)), static_cast<LONG>(std::lround(c.y - s * y))};
}

void Corners(tTRACKMOTIONWND* w, const tBOUNDINGEDITBOX& b, POINT out[4])
{
    const double ca = std::cos(b.rotation.z), sa = std::sin(b.rotation.z);
    const double sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        const double x = sx[i] * b.size.x, y = sy[i] * b.size.y;
        out[i] = ToWs(w, b.centre.x + x * ca - y * sa, b.centre.y + x * sa + y * ca);
    }
}

int32_t HitTest(tTRACKMOTIONWND* w, int x, int y)
{
    tBOUNDINGEDITBOX b;
    if (!BoxAtCursor(w, &b))
        return TMHIT_NONE;
    POINT p[4];
    Corners(w, b, p);
    const POINT c = ToWs(w, b.centre.x, b.centre.y);
    double far2 = 0;
    for (int i = 0; i < 4; ++i) {
        const double d2 = double(p[i].x - x) * (p[i].x - x) + double(p[i].y - y) * (p[i].y - y);
        if (d2 <= 49)
            return TMHIT_CORNER + i;
        far2 = std::max(far2, double(p[i].x - c.x) * (p[i].x - c.x) + double(p[i].y - c.y) * (p[i].y - c.y));
    }
    // Inside the turned box: the point in the box's own axes.
    POINT o;
    const double s = Scale(w, &o);
    const double ux = (x - c.x) / s, uy = -(y - c.y) / s;
    const double ca = std::cos(b.rotation.z), sa = std::sin(b.rotation.z);
    const double bx = ux * ca + uy * sa, by = -ux * sa + uy * ca;
    if (std::fabs(bx) <= std::fabs(b.size.x) && std::fabs(by) <= std::fabs(b.size.y))
        return TMHIT_MOVE;
    const double d2 = double(x - c.x) * (x - c.x) + double(y - c.y) * (y - c.y);
    return d2 < 1.21 * far2 && (w->options & TMOPT_ROTATE) ? TMHIT_ROTATE : TMHIT_NONE;
}

// ---- edits ----

void Refresh(tTRACKMOTIONWND* w, bool allFields = false);

NKRESULT BeginEdit(tTRACKMOTIONWND* w, int32_t kind = EDITKIND_TRACKMOTIONKEYFRAME)
{
    tTRACK* t = Target(w);
    if (!t)
        return NK_E_UNEXPECTED;
    NKRESULT hr = EditTx_Begin(w->project, kind, nullptr);
    if (NK_FAILED(hr))
        return hr;
    hr = EditTx_SaveTrack(w->project, t, UNDOSAVE_VIDEOBLOCK, 0);
    if (NK_FAILED(hr)) {
        EditTx_End(w->project, 1);
        return hr;
    }
    w->editOpen = true;
    w->changed = false;
    return NK_S_OK;
}

void EndEdit(tTRACKMOTIONWND* w)
{
    if (!w->editOpen)
        return;
    if (w->changed)
        EditTx_MarkDirty(w->project);
    (void)EditTx_End(w->project, w->changed ? 0 : 1);
    w->editOpen = w->changed = false;
}

// Stores the current lane's box at the cursor; relative: a shadow or glow box given merged onto the
// Position box.
void StoreBox(tTRACKMOTIONWND* w, const tBOUNDINGEDITBOX& box, bool relative = true)
{
    tTRACK* t = Target(w);
    if (!t)
        return;
    (void)TrackMotion_SetBoxAt(MotionOf(w, t), Lane(w, t), CursorTime(), &box, relative ? 1 : 0);
    t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    Model_OrChanges(w->project, PRJCHG_EVENT);
    (void)Track_BuildSegments(t, 1);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
    w->changed = true;
}

// A view's drag is one undo step: opened when it begins, each step stored at the cursor, closed
// when it ends; a cancelled drag puts the box back and records nothing.
void __stdcall OnBoxEdited(HWND view, const tBOUNDINGEDITBOX* box, uint32_t, uintptr_t, int32_t phase)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w || !box)
        return;
    switch (phase) {
    case MVP_BEGIN:
        if (!w->editOpen && NK_SUCCEEDED(BeginEdit(w)))
            w->dragView = view;
        break;
    case MVP_DRAG:
        if (w->editOpen && w->dragView == view) {
            StoreBox(w, *box);
            Refresh(w);
        }
        break;
    case MVP_END:
    case MVP_CANCEL:
        if (w->editOpen && w->dragView == view) {
            if (phase == MVP_CANCEL && w->changed) {
                StoreBox(w, *box);
                w->changed = false;
            }
            EndEdit(w);
            w->dragView = nullptr;
            Refresh(w, true);
        }
        break;
    default:
        break;
    }
}

void Drag(tTRACKMOTIONWND* w, int x, int y)
{
    tBOUNDINGEDITBOX b;
    if (!BoxAtCursor(w, &b))
        return;
    POINT origin;
    const double s = Scale(w, &origin);
    const double ca = std::cos(b.rotation.z), sa = std::sin(b.rotation.z);
    const uint32_t opt = w->options;
    if (w->hit == TMHIT_MOVE) {
        double dx = (x - w->start.x) / s, dy = -(y - w->start.y) / s;
        // The locked axes are the frame's, or the box's own in object space.
        if (opt & TMOPT_LOCAL) {
            double bx = dx * ca + dy * sa, by = -dx * sa + dy * ca;
            if (opt & TMOPT_LOCKMOVEX)
                bx = 0;
            if (opt & TMOPT_LOCKMOVEY)
                by = 0;
            dx = bx * ca - by * sa;
            dy = bx * sa + by * ca;
        } else {
            if (opt & TMOPT_LOCKMOVEX)
                dx = 0;
            if (opt & TMOPT_LOCKMOVEY)
                dy = 0;
        }
        b.centre.x = w->startBox.centre.x + dx;
        b.centre.y = w->startBox.centre.y + dy;
        if (opt & TMOPT_SNAP) {
            if (!(opt & TMOPT_LOCKMOVEX))
                b.centre.x = std::round(b.centre.x / kSnapCell) * kSnapCell;
            if (!(opt & TMOPT_LOCKMOVEY))
                b.centre.y = std::round(b.centre.y / kSnapCell) * kSnapCell;
        }
    } else if (w->hit >= TMHIT_CORNER && w->hit < TMHIT_CORNER + 4) {
        // The corner follows the mouse; about the centre the opposite corner mirrors it, else it stays.
        const tBOUNDINGEDITBOX& a = w->startBox;
        const double sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
        const int k = w->hit - TMHIT_CORNER;
        const double ox = -sx[k] * a.size.x, oy = -sy[k] * a.size.y;   // the opposite corner, box axes
        const double mx = (x - ToWs(w, a.centre.x, a.centre.y).x) / s, my = -(y - ToWs(w, a.centre.x, a.centre.y).y) / s;
        const double bx = mx * ca + my * sa, by = -mx * sa + my * ca;   // the mouse, box axes
        const bool centred = (opt & TMOPT_ABOUTCENTRE) != 0;
        double hx = centred ? std::fabs(bx) : std::fabs(bx - ox) / 2, hy = centred ? std::fabs(by) : std::fabs(by - oy) / 2;
        if (opt & TMOPT_LOCKSIZEX)
            hx = std::fabs(a.size.x);
        if (opt & TMOPT_LOCKSIZEY)
            hy = std::fabs(a.size.y);
        if ((opt & TMOPT_UNIFORM) && std::fabs(a.size.x) > 1e-9 && std::fabs(a.size.y) > 1e-9) {
            const double f = (opt & TMOPT_LOCKSIZEX) ? hy / std::fabs(a.size.y)
                             : (opt & TMOPT_LOCKSIZEY) ? hx / std::fabs(a.size.x)
                                                    : std::max(hx / std::fabs(a.size.x), hy / std::fabs(a.size.y));
            if (!((opt & TMOPT_LOCKSIZEX) && (opt & TMOPT_LOCKSIZEY))) {
                hx = std::fabs(a.size.x) * f;
                hy = std::fabs(a.size.y) * f;
            }
        }
        hx = std::max(0.01, hx);
        hy = std::max(0.01, hy);
        b.size.x = std::copysign(hx, a.size.x);
        b.size.y = std::copysign(hy, a.size.y);
        if (!centred) {
            // The opposite corner stays: the centre is half a size from it towards the mouse.
            const double cx = ox + sx[k] * hx, cy = oy + sy[k] * hy;
            b.centre.x = a.centre.x + cx * ca - cy * sa;
            b.centre.y = a.centre.y + cx * sa + cy * ca;
        }
    } else if (w->hit == TMHIT_ROTATE) {
        const POINT c = ToWs(w, b.centre.x, b.centre.y);
        const double before = std::atan2(-(w->last.y - c.y), double(w->last.x - c.x));
        const double after = std::atan2(-(y - c.y), double(x - c.x));
        double delta = after - before;
        while (delta <= -kPi)
            delta += 2 * kPi;
        while (delta > kPi)
            delta -= 2 * kPi;
        b.rotation.z += delta;
    } else {
        return;
    }
    w->last = {x, y};
    StoreBox(w, b);
    Refresh(w);
}

// ---- the toolbar and the box menu ----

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

TBBUTTON DropButton(int32_t command, const wchar_t* text)
{
    TBBUTTON b = {};
    b.iBitmap = I_IMAGENONE;
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = BTNS_WHOLEDROPDOWN | BTNS_AUTOSIZE;
    b.iString = reinterpret_cast<INT_PTR>(text);
    return b;
}

HWND CreateToolbar(HWND parent)
{
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                                  CCS_NODIVIDER,
                              0, 0, 0, kToolbarHeight, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)), GetModuleHandleW(nullptr), nullptr);
    if (!tb)
        return nullptr;
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(tb, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    const TBBUTTON drops[] = {DropButton(TMCMD_COMPOSITEBUTTON, L"Composite Mode"),
                              DropButton(TMCMD_LAYOUTBUTTON, kLayoutNames[1])};
    SendMessageW(tb, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(drops));
    for (const tOPTIONBUTTON& b : kOptionButtons) {
        TBBUTTON button = {};
        button.iBitmap = I_IMAGENONE;
        if (b.command) {
            button.idCommand = b.command;
            button.fsState = TBSTATE_ENABLED;
            button.fsStyle = BTNS_CHECK | BTNS_AUTOSIZE;
            button.iString = reinterpret_cast<INT_PTR>(b.text);
        } else {
            button.fsStyle = BTNS_SEP;
        }
        SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    }
    return tb;
}

void UpdateToolbar(tTRACKMOTIONWND* w)
{
    if (!w->toolbar)
        return;
    const bool bound = Target(w) != nullptr;
    for (const tOPTIONBUTTON& b : kOptionButtons) {
        if (!b.command)
            continue;
        SendMessageW(w->toolbar, TB_CHECKBUTTON, b.command, MAKELPARAM((w->options & b.bit) ? TRUE : FALSE, 0));
        SendMessageW(w->toolbar, TB_ENABLEBUTTON, b.command, MAKELPARAM(bound ? TRUE : FALSE, 0));
    }
    // The layout button names the current layout; 2D has only the one.
    TBBUTTONINFOW info = {sizeof info, TBIF_TEXT};
    info.pszText = const_cast<wchar_t*>(kLayoutNames[w->layout]);
    SendMessageW(w->toolbar, TB_SETBUTTONINFOW, TMCMD_LAYOUTBUTTON, reinterpret_cast<LPARAM>(&info));
    SendMessageW(w->toolbar, TB_HIDEBUTTON, TMCMD_LAYOUTBUTTON, MAKELPARAM(w->threeD ? FALSE : TRUE, 0));
    // Z has no meaning in the picture's plane.
    for (int32_t id : {TMCMD_OPT_LOCKMOVEZ, TMCMD_OPT_LOCKSIZEZ})
        SendMessageW(w->toolbar, TB_HIDEBUTTON, id, MAKELPARAM(w->threeD ? FALSE : TRUE, 0));
    // The composite button names the target's compositing mode.
    wchar_t mode[128] = L"Composite Mode";
    if (tTRACK* t = Target(w); t && Track_GetCompositeModeName(t, w->parent ? 1 : 0, mode, 128) < 0)
        wcscpy(mode, L"Composite Mode");
    info.pszText = mode;
    SendMessageW(w->toolbar, TB_SETBUTTONINFOW, TMCMD_COMPOSITEBUTTON, reinterpret_cast<LPARAM>(&info));
    SendMessageW(w->toolbar, TB_ENABLEBUTTON, TMCMD_COMPOSITEBUTTON, MAKELPARAM(bound ? TRUE : FALSE, 0));
}


// A box command: the box at the cursor against the lane's default one, one undo step.
void BoxCommand(tTRACKMOTIONWND* w, int32_t id)
{
    tTRACK* t = nullptr;
    tBOUNDINGEDITBOX b, d;
    if (!BoxAtCursor(w, &b, &t, false))
        return;
    const int32_t lane = Lane(w, t);
    if (IsFxLane(lane) && (id == TMCMD_MATCHOUTPUT || id == TMCMD_SQUARE))
        return;
    TrackMotion_DefaultBox(&d, w->project, w->parent ? 1 : 0, lane);
    switch (id) {
    case TMCMD_RESTOREBOX: b = d; break;
    case TMCMD_RESTOREROTATION:
        b.rotation = d.rotation;
        b.pivot = d.pivot;
        b.orientation = d.orientation;
        break;
    case TMCMD_RESTORESIZE: b.size = d.size; break;
    case TMCMD_RESTORECENTER: b.centre = d.centre; break;
    case TMCMD_FLIPH: b.size.x = -b.size.x; break;
    case TMCMD_FLIPV: b.size.y = -b.size.y; break;
    case TMCMD_MATCHOUTPUT:
    case TMCMD_SQUARE: {
        const double u = id == TMCMD_SQUARE ? 1.0 : std::fabs(d.size.y) > 1e-12 ? std::fabs(d.size.x / d.size.y) : 1.0;
        if (std::fabs(b.size.y) > std::fabs(b.size.x))
            b.size.y = std::copysign(std::fabs(b.size.x) / u, b.size.y);
        else
            b.size.x = std::copysign(u * std::fabs(b.size.y), b.size.x);
        break;
    }
    default:
        return;
    }
    if (NK_FAILED(BeginEdit(w, EDITKIND_TRACKMOTIONCHANGE)))
        return;
    StoreBox(w, b, false);
    EndEdit(w);
}

int32_t TrackMenu(HMENU menu, POINT at, HWND owner);

// The box menu of the workspace (pane -1) or of a view: a view's own items come first.
int32_t BoxMenu(tTRACKMOTIONWND* w, int pane, POINT at)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    if (pane >= 0) {
        AppendMenuW(menu, MF_STRING, TMCMD_RESTOREVIEW, L"Restore View");
        if (w->panes[pane].view == MVV_PERSPECTIVE)
            AppendMenuW(menu, MF_STRING, TMCMD_MATCHCAMERA, L"Match Camera View");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    const struct { int32_t id; const wchar_t* text; } items[] = {
        {TMCMD_RESTOREBOX, L"Restore Box"},       {TMCMD_RESTOREROTATION, L"Restore Rotation"},
        {TMCMD_RESTORESIZE, L"Restore Size"},     {TMCMD_RESTORECENTER, L"Restore Center"},
        {0, nullptr},
        {TMCMD_FLIPH, L"Flip Horizontal"},        {TMCMD_FLIPV, L"Flip Vertical"},
        {TMCMD_MATCHOUTPUT, L"Match Output Aspect"}, {TMCMD_SQUARE, L"Make Square Aspect"},
    };
    // A shadow or glow box follows the Position box's aspect: it has none of its own to match.
    const bool fx = IsFxLane(Lane(w, Target(w)));
    for (const auto& i : items)
        if (!fx || (i.id != TMCMD_MATCHOUTPUT && i.id != TMCMD_SQUARE))
            AppendMenuW(menu, i.id ? MF_STRING : MF_SEPARATOR, i.id, i.text);
    const int32_t id = TrackMenu(menu, at, w->main);
    DestroyMenu(menu);
    return id;
}

// ---- the property list ----

// The output's height H and k = H / pixel aspect: box units (half frame heights, x with the display
// aspect) to output pixels.
void OutputUnits(tTRACKMOTIONWND* w, double* k, double* h)
{
    SIZE size = {};
    tVIDEOFORMATDESC timing = {};
    timing.cbSize = sizeof timing;
    if (w->project)
        VideoCtx_GetFormat(w->project, 0, nullptr, &timing, &size);
    *h = size.cy > 0 ? size.cy : 480;
    const double pa = timing.dPixelAspect > 0.01 ? timing.dPixelAspect : 1.0;
    *k = *h / pa;
}

constexpr double kDegrees = 57.29577951308232, kRadians = 0.017453292519943295;

// How a number field is set up: range and default in units (k, H or plain), the cell's four steps
// (scale, fine, small, large), the spinner's flags and the format.
enum : int32_t { UNIT_NONE = 0, UNIT_K = 1, UNIT_H = 2 };
struct tPROPNUMBER {
    int32_t id;
    double range;   // +-range, or [low, range] when low is not NAN
    double low;
    int32_t rangeUnit;
    double def;
    int32_t defUnit;
    double steps[4];
    int32_t flags;
    const wchar_t* format;
    bool only3D;
};
constexpr double kNoLow = -1e300;
constexpr tPROPNUMBER kNumbers[] = {
    {TMPROP_WIDTH, 20, kNoLow, UNIT_K, 1, UNIT_K, {10, 0.01, 1, 10}, 12, L"$1.2f", false},
    {TMPROP_HEIGHT, 20, kNoLow, UNIT_K, 1, UNIT_H, {10, 0.01, 1, 10}, 12, L"$1.2f", false},
    {TMPROP_DEPTH, 20, kNoLow, UNIT_K, 1, UNIT_H, {10, 0.01, 1, 10}, 12, L"$1.2f", true},
    {TMPROP_X, 10, kNoLow, UNIT_K, 0, UNIT_NONE, {10, 0.01, 1, 10}, 12, L"$1.2f", false},
    {TMPROP_Y, 10, kNoLow, UNIT_K, 0, UNIT_NONE, {10, 0.01, 1, 10}, 12, L"$1.2f", false},
    {TMPROP_Z, 10, kNoLow, UNIT_K, 0, UNIT_NONE, {10, 0.01, 1, 10}, 12, L"$1.2f", true},
    {TMPROP_ROTX, 1800, kNoLow, UNIT_NONE, 0, UNIT_NONE, {10, 0.1, 1, 5}, 12, L"$1.1f", true},
    {TMPROP_ROTY, 1800, kNoLow, UNIT_NONE, 0, UNIT_NONE, {10, 0.1, 1, 5}, 12, L"$1.1f", true},
    {TMPROP_ROTZ, 1800, kNoLow, UNIT_NONE, 0, UNIT_NONE, {10, 0.1, 1, 5}, 12, L"$1.1f", false},
    {TMPROP_PIVOTX, 5, kNoLow, UNIT_K, 0, UNIT_NONE, {10, 0.01, 1, 10}, 12, L"$1.2f", false},
    {TMPROP_PIVOTY, 5, kNoLow, UNIT_K, 0, UNIT_NONE, {10, 0.01, 1, 10}, 12, L"$1.2f", false},
    {TMPROP_PIVOTZ, 5, kNoLow, UNIT_K, 0, UNIT_NONE, {10, 0.01, 1, 10}, 12, L"$1.2f", true},
    {TMPROP_ORIENTX, 360, kNoLow, UNIT_NONE, 0, UNIT_NONE, {10, 0.1, 1, 5}, 12, L"$1.1f", true},
    {TMPROP_ORIENTY, 360, kNoLow, UNIT_NONE, 0, UNIT_NONE, {10, 0.1, 1, 5}, 12, L"$1.1f", true},
    {TMPROP_ORIENTZ, 360, kNoLow, UNIT_NONE, 0, UNIT_NONE, {10, 0.1, 1, 5}, 12, L"$1.1f", false},
    {TMPROP_SMOOTHNESS, 100, 0, UNIT_NONE, 100, UNIT_NONE, {10, 0.1, 1, 10}, 12, L"$1.2f", false},
    {TMPROP_ZOOM, 1000, 1, UNIT_NONE, 50, UNIT_NONE, {10, 0.01, 1, 10}, 12, L"$1.2f", false},
    {TMPROP_VIEWX, 10, kNoLow, UNIT_K, 0, UNIT_NONE, {10, 0.01, 0.01, 0.1}, 12, L"$1.2f", false},
    {TMPROP_VIEWY, 10, kNoLow, UNIT_K, 0, UNIT_NONE, {10, 0.01, 0.01, 0.1}, 12, L"$1.2f", false},
    {TMPROP_VIEWZ, 10, kNoLow, UNIT_K, 0, UNIT_NONE, {10, 0.01, 0.01, 0.1}, 12, L"$1.2f", true},
    {TMPROP_GRID, 40, 4, UNIT_NONE, 10, UNIT_NONE, {0.5, 2, 2, 10}, 8, L"$1.0f", false},
    {TMPROP_ROTSNAP, 45, 0, UNIT_NONE, 0, UNIT_NONE, {1, 1, 1, 5}, 8, L"$1.0f", false},
    {TMPROP_BLUR, 100, 0, UNIT_NONE, 5, UNIT_NONE, {10, 0.01, 1, 10}, 8, L"$1.2f", false},
    {TMPROP_INTENSITY, 100, 0, UNIT_NONE, 50, UNIT_NONE, {10, 0.01, 1, 10}, 8, L"$1.2f", false},
};

const tPROPNUMBER* NumberSpec(int32_t id)
{
    for (const tPROPNUMBER& n : kNumbers)
        if (n.id == id)
            return &n;
    return nullptr;
}

} // namespace

CNkItemLabel* PropItem_CreateLabel()
{
    return CNkItemLabel_Create();
}

namespace {

void TrackMotionProps_OnChanged(CNkItemList* list, tNKITEMROW* group, tNKITEMROW* row, int32_t code, uint32_t);
void TrackMotionProps_Fill(CNkItemList* list, tNKITEMROW* group, uint32_t);

#define TMPROP_NUMBER(id, text) {id, PropItem_CreateLabel, 0, text, NumberCell_Create, nullptr, nullptr, nullptr}
const tNKITEMDESC kFxRows[] = {
    TMPROP_NUMBER(TMPROP_BLUR, L"Blur(%):"),
    TMPROP_NUMBER(TMPROP_INTENSITY, L"Intensity(%):"),
    {TMPROP_COLOR, PropItem_CreateLabel, 0, L"Color:", ColorCell_Create, nullptr, nullptr, nullptr},
    {},
};
const tNKITEMDESC kPositionRows[] = {
    TMPROP_NUMBER(TMPROP_X, L"X:"),         TMPROP_NUMBER(TMPROP_Y, L"Y:"),
    TMPROP_NUMBER(TMPROP_Z, L"Z:"),         TMPROP_NUMBER(TMPROP_WIDTH, L"Width:"),
    TMPROP_NUMBER(TMPROP_HEIGHT, L"Height:"), TMPROP_NUMBER(TMPROP_DEPTH, L"Depth:"),
    {},
};
const tNKITEMDESC kOrientationRows[] = {
    TMPROP_NUMBER(TMPROP_ORIENTX, L"X:"), TMPROP_NUMBER(TMPROP_ORIENTY, L"Y:"), TMPROP_NUMBER(TMPROP_ORIENTZ, L"Z:"),
    {},
};
const tNKITEMDESC kRotationRows[] = {
    TMPROP_NUMBER(TMPROP_ROTX, L"X:"),           TMPROP_NUMBER(TMPROP_ROTY, L"Y:"),
    TMPROP_NUMBER(TMPROP_ROTZ, L"Z:"),           TMPROP_NUMBER(TMPROP_PIVOTX, L"X Offset:"),
    TMPROP_NUMBER(TMPROP_PIVOTY, L"Y Offset:"),  TMPROP_NUMBER(TMPROP_PIVOTZ, L"Z Offset:"),
    {},
};
const tNKITEMDESC kKeyframeRows[] = {
    TMPROP_NUMBER(TMPROP_SMOOTHNESS, L"Smoothness:"),
    {TMPROP_TYPE, PropItem_CreateLabel, 0, L"Type:\nLinear\nHold\nFast\nSlow\nSmooth", ChoiceCell_Create, nullptr,
     nullptr, nullptr},
    {},
};
const tNKITEMDESC kWorkspaceRows[] = {
    TMPROP_NUMBER(TMPROP_ZOOM, L"Zoom (%):"),     TMPROP_NUMBER(TMPROP_VIEWX, L"X Offset:"),
    TMPROP_NUMBER(TMPROP_VIEWY, L"Y Offset:"),    TMPROP_NUMBER(TMPROP_VIEWZ, L"Z Offset:"),
    {},
};
const tNKITEMDESC kSnapRows[] = {
    TMPROP_NUMBER(TMPROP_GRID, L"Grid Spacing:"), TMPROP_NUMBER(TMPROP_ROTSNAP, L"Rotation:"),
    {},
};
#undef TMPROP_NUMBER
#define TMPROP_GROUP(id, text, rows) \
    {id, PropItem_CreateLabel, 0, text, nullptr, TrackMotionProps_OnChanged, TrackMotionProps_Fill, rows}
const tNKITEMDESC kPropGroups[] = {
    TMPROP_GROUP(TMPROP_GROUP_FX, L"FX Settings:", kFxRows),
    TMPROP_GROUP(TMPROP_GROUP_POSITION, L"Position", kPositionRows),
    TMPROP_GROUP(TMPROP_GROUP_ORIENTATION, L"Orientation", kOrientationRows),
    TMPROP_GROUP(TMPROP_GROUP_ROTATION, L"Rotation", kRotationRows),
    TMPROP_GROUP(TMPROP_GROUP_KEYFRAME, L"Keyframe", kKeyframeRows),
    TMPROP_GROUP(TMPROP_GROUP_WORKSPACE, L"Workspace", kWorkspaceRows),
    TMPROP_GROUP(TMPROP_GROUP_SNAP, L"Snap Settings", kSnapRows),
    {},
};
#undef TMPROP_GROUP

// The key the Keyframe group edits: at or before the cursor in the current lane, else the first after.
tTRACKMOTIONKEY* CurrentKey(tTRACKMOTIONWND* w)
{
    tTRACK* t = Target(w);
    if (!t)
        return nullptr;
    tNKLIST* list = MotionOf(w, t)->apLists[Lane(w, t)];
    if (!list)
        return nullptr;
    int32_t i = TrackMotion_FindKeyAtOrBefore(list, CursorTime());
    if (i < 0)
        i = TrackMotion_FindKeyAfter(list, CursorTime());
    return i >= 0 && i < list->nCount ? static_cast<tTRACKMOTIONKEY*>(NkList_GetItemAddress(list, i)) : nullptr;
}

// The shadow or glow settings at the cursor; a lane without keys has those of a new key.
bool FxAtCursor(tTRACKMOTIONWND* w, tTRACKMOTIONFX* fx)
{
    tTRACK* t = Target(w);
    const int32_t lane = Lane(w, t);
    if (!t || !IsFxLane(lane))
        return false;
    if (!TrackMotion_GetEffectParamsAt(fx, MotionOf(w, t), lane, CursorTime())) {
        tTRACKMOTIONKEY key;
        TrackMotion_DefaultKey(&key, w->project, w->parent ? 1 : 0, lane, CursorTime());
        std::copy(key.afColor, key.afColor + 4, fx->afColor);
        fx->dBlur = key.dBlur;
        fx->dIntensity = key.dIntensity;
        fx->nList = lane;
    }
    return true;
}

void EulerOf(const tBOUNDINGEDITBOX& b, double e[3])
{
    NkQuaternion_ToEuler(&b.orientation, &e[0], &e[1], &e[2]);
}

// The view the Workspace group shows: the focused one, else the last focused one still shown, else
// the first shown.
void UpdateActiveView(tTRACKMOTIONWND* w)
{
    HWND focus = GetFocus(), first = nullptr;
    bool lastShown = false;
    for (int i = 0; i < kViewCount; ++i) {
        HWND v = w->views[i];
        if (!v || !w->panes[i].view || !w->threeD)
            continue;
        if (v == focus) {
            w->activeView = v;
            return;
        }
        first = first ? first : v;
        lastShown = lastShown || v == w->activeView;
    }
    if (!lastShown)
        w->activeView = first;
}

// What a number field shows, from the box, the key, the effect, the active view or the snapping;
// false when there is nothing to show.
bool ShownValue(tTRACKMOTIONWND* w, int32_t id, double* out)
{
    double k, h;
    OutputUnits(w, &k, &h);
    if (id == TMPROP_GRID || id == TMPROP_ROTSNAP) {
        *out = id == TMPROP_GRID ? w->gridDivisions : w->rotationSnap * kDegrees;
        return true;
    }
    if (id >= TMPROP_ZOOM && id <= TMPROP_VIEWZ) {
        double zoom = 0, x = 0, y = 0, z = 0;
        UpdateActiveView(w);
        if (!w->activeView || !w->threeD ||
            NK_FAILED(ModelView_GetViewParams(w->activeView, &zoom, nullptr, nullptr, &x, &y, &z, nullptr)))
            return false;
        *out = id == TMPROP_ZOOM ? zoom * 100 : id == TMPROP_VIEWX ? x * k : id == TMPROP_VIEWY ? y * h : z * h;
        return true;
    }
    if (id == TMPROP_SMOOTHNESS) {
        const tTRACKMOTIONKEY* key = CurrentKey(w);
        if (key)
            *out = key->dSmoothness * 100;
        return key != nullptr;
    }
    if (id == TMPROP_BLUR || id == TMPROP_INTENSITY) {
        tTRACKMOTIONFX fx = {};
        if (!FxAtCursor(w, &fx))
            return false;
        *out = (id == TMPROP_BLUR ? fx.dBlur : fx.dIntensity) * 100;
        return true;
    }
    tBOUNDINGEDITBOX b;
    if (!BoxAtCursor(w, &b))
        return false;
    double e[3];
    EulerOf(b, e);
    switch (id) {
    case TMPROP_WIDTH: *out = b.size.x * k; break;
    case TMPROP_HEIGHT: *out = b.size.y * h; break;
    case TMPROP_DEPTH: *out = b.size.z * h; break;
    case TMPROP_X: *out = b.centre.x * k / 2; break;
    case TMPROP_Y: *out = b.centre.y * h / 2; break;
    case TMPROP_Z: *out = b.centre.z * h / 2; break;
    case TMPROP_ROTX: *out = b.rotation.x * kDegrees; break;
    case TMPROP_ROTY: *out = b.rotation.y * kDegrees; break;
    case TMPROP_ROTZ: *out = b.rotation.z * kDegrees; break;
    case TMPROP_PIVOTX: *out = b.pivot.x * k / 2; break;
    case TMPROP_PIVOTY: *out = b.pivot.y * h / 2; break;
    case TMPROP_PIVOTZ: *out = b.pivot.z * h / 2; break;
    case TMPROP_ORIENTX: case TMPROP_ORIENTY: case TMPROP_ORIENTZ: *out = e[id - TMPROP_ORIENTX] * kDegrees; break;
    default: return false;
    }
    return true;
}

void SetRowHidden(tNKITEMROW* row, bool hidden)
{
    if (row)
        row->dwState = hidden ? row->dwState | NKITEMROW_HIDDEN : row->dwState & ~NKITEMROW_HIDDEN;
}

// Fills one group's fields (the list calls it for every group on each refresh).
void TrackMotionProps_Fill(CNkItemList* list, tNKITEMROW* group, uint32_t)
{
    tTRACKMOTIONWND* w = s_Wnd;
    tTRACK* t = w ? Target(w) : nullptr;
    if (!w || !group || !group->pDesc)
        return;
    const int32_t gid = group->pDesc->id;
    const bool fxGroup = gid == TMPROP_GROUP_FX;
    const int32_t lane = Lane(w, t);
    if (fxGroup) {
        // Only a shadow or glow lane has settings; the caption is the lane's name.
        SetRowHidden(group, !t || !IsFxLane(lane));
        if (group->pLabel && IsFxLane(lane))
            group->pLabel->m_strText = lane == TRACKMOTION_SHADOW ? L"2D Shadow" : L"2D Glow";
    }
    double k, h;
    OutputUnits(w, &k, &h);
    for (const tNKITEMDESC* d = group->pDesc->pChildren; d && d->pfnCreateLabel; ++d) {
        tNKITEMROW* row = CNkItemList_FindItem(list, group, d->id, 1);
        if (!row || !row->pCell)
            continue;
        const tPROPNUMBER* spec = NumberSpec(d->id);
        SetRowHidden(row, spec && spec->only3D && !w->threeD);
        if ((d->id == TMPROP_ROTZ || d->id == TMPROP_ORIENTZ) && row->pLabel)
            row->pLabel->m_strText = w->threeD ? L"Z:" : L"Angle:";
        bool have = false;
        if (spec) {
            auto* cell = static_cast<CNkNumberCell*>(row->pCell);
            const double ru = spec->rangeUnit == UNIT_K ? k : spec->rangeUnit == UNIT_H ? h : 1.0;
            cell->m_dMin = spec->low != kNoLow ? spec->low : -spec->range * ru;
            cell->m_dMax = spec->range * ru;
            cell->m_dDefault = spec->def * (spec->defUnit == UNIT_K ? k : spec->defUnit == UNIT_H ? h : 1.0);
            cell->m_dScale = spec->steps[0];
            cell->m_dFineStep = spec->steps[1];
            cell->m_dSmallStep = spec->steps[2];
            cell->m_dLargeStep = spec->steps[3];
            cell->m_nSpinParam = spec->flags;
            cell->m_strFormat = spec->format;
            double v = 0;
            have = ShownValue(w, d->id, &v);
            if (have)
                NumberCell_SetValue(cell, v, TRUE, FALSE);
            else
                cell->m_strText.Empty();
        } else if (d->id == TMPROP_TYPE) {
            const tTRACKMOTIONKEY* key = CurrentKey(w);
            // The list names types 0-4; any other shows the first.
            if ((have = key != nullptr))
                ChoiceCell_SetIndex(static_cast<CNkChoiceCell*>(row->pCell), key->nType, TRUE);
        } else if (d->id == TMPROP_COLOR) {
            tTRACKMOTIONFX fx = {};
            if ((have = FxAtCursor(w, &fx)))
                ColorCell_SetColor(static_cast<CNkColorCell*>(row->pCell),
                                   tNKDIBPIXEL{{fx.afColor[0], fx.afColor[1], fx.afColor[2], fx.afColor[3]}}, TRUE);
        }
        row->dwState = have ? row->dwState & ~NKITEMROW_DISABLED : row->dwState | NKITEMROW_DISABLED;
    }
}

void FillProps(tTRACKMOTIONWND* w)
{
    if (w && w->props && w->props->m_hWnd)
        CNkItemList_Refresh(w->props);
}

// Applies a field's typed value to the model (the box, key or effect at the cursor).
void ApplyProp(tTRACKMOTIONWND* w, int32_t id, double v, const tNKDIBPIXEL* color)
{
    tTRACK* t = Target(w);
    if (!t)
        return;
    double k, h;
    OutputUnits(w, &k, &h);
    const int32_t lane = Lane(w, t);
    if (id == TMPROP_SMOOTHNESS || id == TMPROP_TYPE) {
        tTRACKMOTIONKEY* key = CurrentKey(w);
        if (!key)
            return;
        {
            CProjectLock lock(w->project, 1);
            if (id == TMPROP_SMOOTHNESS)
                key->dSmoothness = v / 100;
            else
                key->nType = static_cast<int32_t>(v);
        }
    } else if (id == TMPROP_BLUR || id == TMPROP_INTENSITY || id == TMPROP_COLOR) {
        tTRACKMOTIONFX fx = {};
        if (!FxAtCursor(w, &fx))
            return;
        if (id == TMPROP_BLUR)
            fx.dBlur = v / 100;
        else if (id == TMPROP_INTENSITY)
            fx.dIntensity = v / 100;
        else if (color)
            std::copy(color->c, color->c + 4, fx.afColor);
        CProjectLock lock(w->project, 1);
        (void)TrackMotion_SetEffectParamsAt(&fx, MotionOf(w, t), lane, CursorTime());
    } else {
        tBOUNDINGEDITBOX b;
        if (!BoxAtCursor(w, &b))
            return;
        const double r = v * kRadians;
        switch (id) {
        case TMPROP_WIDTH: b.size.x = v / k; break;
        case TMPROP_HEIGHT: b.size.y = v / h; break;
        case TMPROP_DEPTH: b.size.z = v / h; break;
        case TMPROP_X: b.centre.x = 2 * v / k; break;
        case TMPROP_Y: b.centre.y = 2 * v / h; break;
        case TMPROP_Z: b.centre.z = 2 * v / h; break;
        case TMPROP_ROTX: b.rotation.x = r; break;
        case TMPROP_ROTY: b.rotation.y = r; break;
        case TMPROP_ROTZ: b.rotation.z = r; break;
        case TMPROP_PIVOTX: b.pivot.x = 2 * v / k; break;
        case TMPROP_PIVOTY: b.pivot.y = 2 * v / h; break;
        case TMPROP_PIVOTZ: b.pivot.z = 2 * v / h; break;
        case TMPROP_ORIENTX: case TMPROP_ORIENTY: case TMPROP_ORIENTZ: {
            // An open orientation edit turns from the angles it began with: Euler angles read back
            // from a quaternion may come out as another triple.
            double e[3];
            if (w->propEdit >= TMPROP_ORIENTX && w->propEdit <= TMPROP_ORIENTZ)
                std::copy(w->euler, w->euler + 3, e);
            else
                EulerOf(b, e);
            e[id - TMPROP_ORIENTX] = r;
            std::copy(e, e + 3, w->euler);
            NkQuaternion_FromEuler(&b.orientation, e[0], e[1], e[2]);
            break;
        }
        default: return;
        }
        StoreBox(w, b);
        return;
    }
    t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    Model_OrChanges(w->project, PRJCHG_EVENT);
    (void)Track_BuildSegments(t, 1);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
    if (g_MainTrackView && g_MainTrackView->hwnd)
        InvalidateRect(g_MainTrackView->hwnd, nullptr, FALSE);
    w->changed = true;
}

// The open field edit ends: kept (a commit) or put back as it was (a cancel, no step).
void CloseOpenEdit(tTRACKMOTIONWND* w, bool cancel = false)
{
    if (!w->propEdit)
        return;
    if (cancel && w->changed) {
        ApplyProp(w, w->propEdit, w->propStart, &w->propStartColor);
        w->changed = false;
    }
    w->propEdit = 0;
    EndEdit(w);
}

// Grid divisions and rotation snap go to the window and every view; no model changes.
void SetSnap(tTRACKMOTIONWND* w, int32_t divisions, double rotation)
{
    w->gridDivisions = std::clamp<int32_t>(divisions, 4, 40);
    w->rotationSnap = std::clamp(rotation, 0.0, 45 * kRadians);
    for (HWND v : w->views)
        if (v)
            (void)ModelView_SetViewParams(v, nullptr, &w->gridDivisions, nullptr, nullptr, nullptr, nullptr,
                                          &w->rotationSnap);
}

// A field reported a value: tracking (a drag), committed or cancelled. Typed box, key and effect
// values are one undo step each, from the first change to the commit; a value within the field's
// fine step of the shown one is no change.
void TrackMotionProps_OnChanged(CNkItemList*, tNKITEMROW*, tNKITEMROW* row, int32_t code, uint32_t)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w || !row || !row->pDesc || !row->pCell)
        return;
    const int32_t id = row->pDesc->id;
    const int32_t phase = code == NKPOPUPCODE_TRACKING ? 1 : code == NKPOPUPCODE_CANCELLED ? 3 : 2;
    double v = 0;
    tNKDIBPIXEL color = {};
    if (id == TMPROP_TYPE)
        v = static_cast<CNkChoiceCell*>(row->pCell)->m_nIndex;
    else if (id == TMPROP_COLOR)
        color = static_cast<CNkColorCell*>(row->pCell)->m_Color;
    else
        v = static_cast<CNkNumberCell*>(row->pCell)->m_dValue;
    double k, h;
    OutputUnits(w, &k, &h);
    if (id == TMPROP_ZOOM || id == TMPROP_VIEWX || id == TMPROP_VIEWY || id == TMPROP_VIEWZ) {
        const double value = id == TMPROP_ZOOM ? v / 100 : id == TMPROP_VIEWX ? v / k : v / h;
        if (w->activeView && w->threeD)
            (void)ModelView_SetViewParams(w->activeView, id == TMPROP_ZOOM ? &value : nullptr, nullptr, nullptr,
                                          id == TMPROP_VIEWX ? &value : nullptr, id == TMPROP_VIEWY ? &value : nullptr,
                                          id == TMPROP_VIEWZ ? &value : nullptr, nullptr);
        FillProps(w);
        return;
    }
    if (id == TMPROP_GRID || id == TMPROP_ROTSNAP) {
        if (id == TMPROP_GRID)
            SetSnap(w, static_cast<int32_t>(v + 0.5), w->rotationSnap);
        else
            SetSnap(w, w->gridDivisions, v * kRadians);
        FillProps(w);
        return;
    }
    // A box less than a pixel across has no picture left to drag back: refused, as typed text is.
    if ((id == TMPROP_WIDTH || id == TMPROP_HEIGHT || id == TMPROP_DEPTH) && std::fabs(v) < 1) {
        MessageBeep(MB_ICONEXCLAMATION);
        if (w->propEdit == id && phase >= 2)
            CloseOpenEdit(w, phase == 3);
        FillProps(w);
        return;
    }
    bool changed = false;
    double shown = 0;
    if (id == TMPROP_TYPE) {
        const tTRACKMOTIONKEY* key = CurrentKey(w);
        shown = key ? key->nType : 0;
        changed = key && static_cast<int32_t>(v) != key->nType;
    } else if (id == TMPROP_COLOR) {
        tTRACKMOTIONFX fx = {};
        if (FxAtCursor(w, &fx))
            for (int i = 0; i < 4; ++i)
                changed = changed || std::fabs(fx.afColor[i] - color.c[i]) > 0.000001;
    } else if (ShownValue(w, id, &shown)) {
        changed = std::fabs(shown - v) > static_cast<CNkNumberCell*>(row->pCell)->m_dFineStep;
    }
    if (w->propEdit && w->propEdit != id)
        CloseOpenEdit(w);
    if (!changed) {
        if (w->propEdit && phase >= 2)
            CloseOpenEdit(w, phase == 3);
    } else {
        if (!w->propEdit) {
            if (w->editOpen || NK_FAILED(BeginEdit(w, EDITKIND_TRACKMOTIONCHANGE))) {
                FillProps(w);
                return;
            }
            w->propEdit = id;
            w->propStart = shown;
            if (id == TMPROP_COLOR) {
                tTRACKMOTIONFX fx = {};
                if (FxAtCursor(w, &fx))
                    std::copy(fx.afColor, fx.afColor + 4, w->propStartColor.c);
            }
            if (tBOUNDINGEDITBOX b; id >= TMPROP_ORIENTX && id <= TMPROP_ORIENTZ && BoxAtCursor(w, &b))
                EulerOf(b, w->euler);
        }
        if (phase == 3) {
            CloseOpenEdit(w, true);
        } else {
            ApplyProp(w, id, v, &color);
            if (phase == 2)
                CloseOpenEdit(w);
        }
    }
    Refresh(w, true);
}

uint32_t ExpandedGroups(const tTRACKMOTIONWND* w)
{
    uint32_t mask = 0;
    if (w && w->props)
        for (int32_t i = 0; i < CNkItemList_GetRowCount(w->props); ++i)
            if (const tNKITEMROW* row = CNkItemList_GetRow(w->props, i);
                row && row->nDepth == 0 && (row->dwState & NKITEMROW_EXPANDED))
                mask |= 1u << row->pDesc->id;
    return mask;
}

void SetExpandedGroups(tTRACKMOTIONWND* w, uint32_t mask)
{
    if (!w || !w->props)
        return;
    for (int32_t i = 0; i < CNkItemList_GetRowCount(w->props); ++i) {
        const tNKITEMROW* row = CNkItemList_GetRow(w->props, i);
        if (!row || row->nDepth != 0)
            continue;
        const bool want = (mask >> row->pDesc->id) & 1;
        if (want != ((row->dwState & NKITEMROW_EXPANDED) != 0) && CNkItemList_CanToggle(row))
            CNkItemList_Toggle(w->props, i);
    }
}

// ---- painting ----

// Every view but the dragged one shows the box at the cursor and the window's constraints.
void __stdcall OnBoxEdited(HWND view, const tBOUNDINGEDITBOX* box, uint32_t mask, uintptr_t, int32_t phase);

void UpdateViews(tTRACKMOTIONWND* w)
{
    if (!w->threeD)
        return;
    tBOUNDINGEDITBOX b;
    const bool has = BoxAtCursor(w, &b);
    for (HWND v : w->views) {
        if (!v || v == w->dragView)
            continue;
        (void)ModelView_SetConstraints(v, w->options & kViewConstraints, 0xFFFFFFFFu);
        (void)ModelView_SetBox(v, has ? &b : nullptr, nullptr, nullptr, has ? OnBoxEdited : nullptr, 0);
    }
}

void Refresh(tTRACKMOTIONWND* w, bool allFields)
{
    if (!w)
        return;
    UpdateViews(w);
    if (w->workspace) {
        InvalidateRect(w->workspace, nullptr, FALSE);
        UpdateWindow(w->workspace);
    }
    (void)allFields;
    FillProps(w);
    if (w->strip) {
        if (KeyframeStrip_GetCursorTime(w->strip) != CursorTime())
            KeyframeStrip_SetCursorTime(w->strip, CursorTime(), 0);
        KeyframeStrip_InvalidateKeys(w->strip);
    }
}

// The strip over the window's track, found again by its id (undo makes tracks anew).
void BindStrip(tTRACKMOTIONWND* w, bool force)
{
    if (!w->strip)
        return;
    tTRACK* t = Target(w);
    if (!force && w->strip->source.owner == t && (!t || (w->strip->source.kind == TRACKMOTIONKEYS_PARENT) == w->parent))
        return;
    tTRACKMOTIONKEYS src;
    TrackMotionKeys_Init(&src, t, w->parent ? 1 : 0);
    if (t)
        src.index = MotionOf(w, t)->nSelectedLane;
    KeyframeStrip_SetSource(w->strip, &src);
    KeyframeStrip_SetCursorTime(w->strip, CursorTime(), 0);
}

bool Is3D(tTRACKMOTIONWND* w)
{
    tTRACK* t = Target(w);
    if (!t)
        return false;
    const tTRACKCOMPOSITE& c = w->parent ? t->block.video.parentComposite : t->block.video.composite;
    return c.nMode == kComposite3D;
}

int32_t TrackMenu(HMENU menu, POINT at, HWND owner)
{
    if (s_MenuHook)
        return s_MenuHook(menu);
    return TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
}

// A Camera pane edits the project's camera: every change goes back to it.
void __stdcall OnCameraChanged(HWND, const tCAMERASETTINGS* camera, uint32_t, uintptr_t, int32_t)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w || !camera || !w->project || w->project != g_CurrentProject)
        return;
    (void)Project_SetCameraSettings(w->project, camera);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
}

// The Perspective view's camera stands twice as far back as the default one.
void PerspectiveCamera(tCAMERASETTINGS* camera)
{
    NkCamera_Init(camera, 0.0, 1);
    camera->adPosition[2] *= 2;
}

void SetPaneView(tTRACKMOTIONWND* w, int i)
{
    HWND v = w->views[i];
    if (!v)
        return;
    const int32_t type = w->panes[i].view;
    tCAMERASETTINGS camera;
    if (type == MVV_PERSPECTIVE) {
        PerspectiveCamera(&camera);
        (void)ModelView_SetView(v, type, AspectOf(w), &camera, nullptr, 0);
    } else if (type >= MVV_CAMERA && w->project && NK_SUCCEEDED(Project_GetCameraSettings(w->project, &camera))) {
        (void)ModelView_SetView(v, MVV_CAMERA, AspectOf(w), &camera, OnCameraChanged, 0);
    } else {
        (void)ModelView_SetView(v, type, AspectOf(w), nullptr, nullptr, 0);
    }
    (void)ModelView_SetOptions(v, w->threeD ? MVS_LABEL : 0u, MVS_LABEL);
}

// A stored layout whose panes are not rectangles inside the area, or name no view, gives way to
// the default one.
bool PanesValid(const tTRACKMOTIONPANE* p)
{
    bool any = false;
    for (int i = 0; i < TMLAYOUT_PANES; ++i) {
        if (!p[i].view)
            continue;
        const tTRACKMOTIONPANE& q = p[i];
        if (!(q.left >= 0 && q.top >= 0 && q.right <= 1 && q.bottom <= 1 && q.right - q.left >= 0.05 &&
              q.bottom - q.top >= 0.05) || q.view < MVV_LEFT || q.view > MVV_CAMERA || q.row < 0 || q.row > 1)
            return false;
        any = true;
    }
    return any;
}

void LoadLayouts(tTRACKMOTIONWND* w)
{
    std::memcpy(w->store, kDefaultLayouts, sizeof w->store);
    tTRACKMOTIONPANE read[TMLAYOUT_COUNT][TMLAYOUT_PANES];
    if (!s_LayoutStore || NkGetMetricBinary(s_LayoutStore, TMLAYOUT_METRIC, read, sizeof read) != TMLAYOUT_BYTES)
        return;
    for (int n = 0; n < TMLAYOUT_COUNT; ++n)
        if (PanesValid(read[n]))
            std::memcpy(w->store[n], read[n], sizeof read[n]);
}

void SaveLayouts(tTRACKMOTIONWND* w)
{
    std::memcpy(w->store[w->layout], w->panes, sizeof w->panes);
    if (s_LayoutStore)
        NkSetMetricBinary(s_LayoutStore, TMLAYOUT_METRIC, w->store, sizeof w->store);
}

void Layout(tTRACKMOTIONWND* w, int cx, int cy);

void Relayout(tTRACKMOTIONWND* w)
{
    if (!w->main)
        return;
    RECT c;
    GetClientRect(w->main, &c);
    Layout(w, c.right, c.bottom);
    InvalidateRect(w->main, nullptr, TRUE);
}

void SetLayout(tTRACKMOTIONWND* w, int32_t n, bool force = false)
{
    n = std::clamp<int32_t>(n, 0, TMLAYOUT_COUNT - 1);
    if (n == w->layout && !force)
        return;
    std::memcpy(w->store[w->layout], w->panes, sizeof w->panes);
    std::memcpy(w->panes, w->store[n], sizeof w->panes);
    w->layout = n;
    if (n > 0)
        s_Saved3D = n;
    for (int i = 0; i < kViewCount; ++i)
        SetPaneView(w, i);
    Relayout(w);
}

// 3D shows the saved 3D layout, 2D the single Front view (the workspace).
void Apply2D3D(tTRACKMOTIONWND* w)
{
    w->threeD = Is3D(w);
    SetLayout(w, w->threeD ? s_Saved3D : 0, true);
    UpdateViews(w);
    UpdateToolbar(w);
}

bool NearEdge(double f)
{
    return f < 0.0001 || f > 0.9999;
}

RECT PaneRect(const tTRACKMOTIONWND* w, const tTRACKMOTIONPANE& p)
{
    const RECT& a = w->viewArea;
    const double cw = a.right - a.left, ch = a.bottom - a.top;
    RECT r = {a.left + static_cast<LONG>(std::lround(p.left * cw)), a.top + static_cast<LONG>(std::lround(p.top * ch)),
              a.left + static_cast<LONG>(std::lround(p.right * cw)), a.top + static_cast<LONG>(std::lround(p.bottom * ch))};
    const int half = kSplitter / 2;
    if (!NearEdge(p.left))
        r.left += half;
    if (!NearEdge(p.top))
        r.top += half;
    if (!NearEdge(p.right))
        r.right -= kSplitter - half;
    if (!NearEdge(p.bottom))
        r.bottom -= kSplitter - half;
    return r;
}

void Layout(tTRACKMOTIONWND* w, int cx, int cy)
{
    const int strip = w->strip && w->strip->view.hwnd ? std::clamp(w->stripHeight, 0, std::max(0, cy - kToolbarHeight)) : 0;
    if (w->toolbar)
        MoveWindow(w->toolbar, 0, 0, cx, kToolbarHeight, TRUE);
    const int list = std::clamp(w->listWidth, 0, std::max(0, cx - kSplitter));
    w->viewArea = {list + kSplitter, kToolbarHeight, cx, std::max<LONG>(kToolbarHeight, cy - strip - (strip ? kSplitter : 0))};
    const RECT& a = w->viewArea;
    const bool empty = a.right <= a.left || a.bottom <= a.top;
    if (w->workspace) {
        MoveWindow(w->workspace, a.left, a.top, std::max<LONG>(0, a.right - a.left), a.bottom - a.top, TRUE);
        ShowWindow(w->workspace, w->threeD ? SW_HIDE : SW_SHOWNA);
    }
    for (int i = 0; i < kViewCount; ++i) {
        if (!w->views[i])
            continue;
        const bool shown = w->threeD && !empty && w->panes[i].view;
        if (shown) {
            const RECT r = PaneRect(w, w->panes[i]);
            MoveWindow(w->views[i], r.left, r.top, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top),
                       TRUE);
        }
        ShowWindow(w->views[i], shown ? SW_SHOWNA : SW_HIDE);
    }
    if (w->props && w->props->m_hWnd)
        MoveWindow(w->props->m_hWnd, 0, kToolbarHeight, list, std::max<LONG>(0, a.bottom - kToolbarHeight), TRUE);
    if (strip)
        MoveWindow(w->strip->view.hwnd, 0, std::max(0, cy - strip), cx, strip, TRUE);
}

// ---- splitters and pane edges ----

int32_t HitSplitters(tTRACKMOTIONWND* w, int x, int y, uint32_t edges[TMLAYOUT_PANES])
{
    std::fill(edges, edges + TMLAYOUT_PANES, 0u);
    const RECT& a = w->viewArea;
    if (x >= a.left - kSplitter && x < a.left && y >= a.top && y < a.bottom)
        return SPLIT_LIST;
    RECT c;
    GetClientRect(w->main, &c);
    if (w->strip && y >= a.bottom && y < a.bottom + kSplitter && x >= 0 && x < c.right)
        return SPLIT_STRIP;
    if (!w->threeD)
        return SPLIT_NONE;
    bool any = false;
    for (int i = 0; i < TMLAYOUT_PANES; ++i) {
        const tTRACKMOTIONPANE& p = w->panes[i];
        if (!p.view)
            continue;
        const RECT r = PaneRect(w, p);
        const bool inX = x >= r.left && x < r.right, inY = y >= r.top && y < r.bottom;
        if (inX && !NearEdge(p.top) && y >= r.top - kSplitter && y < r.top)
            edges[i] |= EDGE_TOP;
        if (inX && !NearEdge(p.bottom) && y >= r.bottom && y < r.bottom + kSplitter)
            edges[i] |= EDGE_BOTTOM;
        if (inY && !NearEdge(p.right) && x >= r.right && x < r.right + kSplitter)
            edges[i] |= EDGE_RIGHT;
        if (inY && !NearEdge(p.left) && x >= r.left - kSplitter && x < r.left)
            edges[i] |= EDGE_LEFT;
        any = any || edges[i];
    }
    if (!any)
        return SPLIT_NONE;
    // A horizontal edge runs across the rows' panes: every pane on it moves with it.
    for (int i = 0; i < TMLAYOUT_PANES; ++i) {
        if (!(edges[i] & (EDGE_TOP | EDGE_BOTTOM)))
            continue;
        const double f = (edges[i] & EDGE_TOP) ? w->panes[i].top : w->panes[i].bottom;
        for (int j = 0; j < TMLAYOUT_PANES; ++j) {
            if (!w->panes[j].view)
                continue;
            if (std::fabs(w->panes[j].top - f) < 0.0001)
                edges[j] |= EDGE_TOP;
            if (std::fabs(w->panes[j].bottom - f) < 0.0001)
                edges[j] |= EDGE_BOTTOM;
        }
    }
    return SPLIT_PANES;
}

HCURSOR SplitCursor(int32_t split, const uint32_t edges[TMLAYOUT_PANES])
{
    bool across = split == SPLIT_LIST, down = split == SPLIT_STRIP;
    for (int i = 0; i < TMLAYOUT_PANES && split == SPLIT_PANES; ++i) {
        across = across || (edges[i] & (EDGE_LEFT | EDGE_RIGHT));
        down = down || (edges[i] & (EDGE_TOP | EDGE_BOTTOM));
    }
    return LoadCursorW(nullptr, across && down ? IDC_SIZEALL : across ? IDC_SIZEWE : down ? IDC_SIZENS : IDC_ARROW);
}

void DragSplitter(tTRACKMOTIONWND* w, int x, int y)
{
    RECT c;
    GetClientRect(w->main, &c);
    const int dx = x - w->splitStart.x, dy = y - w->splitStart.y;
    if (w->split == SPLIT_LIST) {
        w->listWidth = std::max(kMinSplit, std::min<int>(w->startList + dx, c.right - kMinSplit));
    } else if (w->split == SPLIT_STRIP) {
        w->stripHeight = std::max(kMinSplit, std::min<int>(w->startStrip - dy, c.bottom - kToolbarHeight - kMinSplit));
    } else if (w->split == SPLIT_PANES) {
        const double cw = w->viewArea.right - w->viewArea.left, ch = w->viewArea.bottom - w->viewArea.top;
        const double fx = cw < 3 ? 0 : dx / cw, fy = ch < 3 ? 0 : dy / ch;
        const tTRACKMOTIONPANE* s = w->startPanes;
        for (int i = 0; i < TMLAYOUT_PANES; ++i) {
            tTRACKMOTIONPANE& p = w->panes[i];
            const uint32_t e = w->edges[i];
            if (e & EDGE_TOP)
                p.top = std::clamp(s[i].top + fy, 0.1, 0.9);
            if (e & EDGE_BOTTOM)
                p.bottom = std::clamp(s[i].bottom + fy, 0.1, 0.9);
            // The neighbours in the row: the pane to the right and the one to the left.
            double nextRight = 1.0, prevLeft = 0.0;
            for (int j = 0; j < TMLAYOUT_PANES; ++j) {
                if (j == i || !s[j].view || s[j].row != s[i].row)
                    continue;
                if (s[j].left > s[i].left + 0.0001)
                    nextRight = std::min(nextRight, s[j].right);
                else if (s[j].left < s[i].left - 0.0001)
                    prevLeft = std::max(prevLeft, s[j].left);
            }
            if (e & EDGE_RIGHT)
                p.right = std::clamp(s[i].right + fx, s[i].left + 0.1, std::max(s[i].left + 0.1, nextRight - 0.1));
            if (e & EDGE_LEFT)
                p.left = std::clamp(s[i].left + fx, std::min(prevLeft + 0.1, s[i].right - 0.1), s[i].right - 0.1);
        }
    }
    Layout(w, c.right, c.bottom);
    InvalidateRect(w->main, nullptr, TRUE);
    for (HWND v : w->views)
        if (v)
            InvalidateRect(v, nullptr, FALSE);
}

void EndSplit(tTRACKMOTIONWND* w)
{
    if (w->split == SPLIT_NONE)
        return;
    w->split = SPLIT_NONE;
    g_Prefs.trackMotionPropertyPaneWidth = w->listWidth;
    s_StripHeight = w->stripHeight;
    if (GetCapture() == w->main)
        ReleaseCapture();
}

void Paint(tTRACKMOTIONWND* w, HDC target)
{
    MotionDock_PaintBuffered(w->workspace, target, [&](HDC dc, const RECT& c) {
        FillRect(dc, &c, GetSysColorBrush(COLOR_APPWORKSPACE));
        tBOUNDINGEDITBOX b;
        if (!BoxAtCursor(w, &b))
            return;
        const double a = AspectOf(w);
        const POINT tl = ToWs(w, -a, 1), br = ToWs(w, a, -1);
        const RECT frame = {tl.x, tl.y, br.x, br.y};
        FillRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        POINT p[5];
        Corners(w, b, p);
        p[4] = p[0];
        HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        SetBkColor(dc, RGB(0, 0, 0));
        Polyline(dc, p, 5);
        // The side that is up in the box.
        const POINT top = {(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2}, centre = ToWs(w, b.centre.x, b.centre.y);
        MoveToEx(dc, centre.x, centre.y, nullptr);
        LineTo(dc, top.x, top.y);
        for (int i = 0; i < 4; ++i) {
            const RECT h = {p[i].x - 4, p[i].y - 4, p[i].x + 5, p[i].y + 5};
            FillRect(dc, &h, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    });
}

void EndDrag(tTRACKMOTIONWND* w)
{
    if (!w->dragging)
        return;
    w->dragging = false;
    w->hit = TMHIT_NONE;
    if (GetCapture() == w->workspace)
        ReleaseCapture();
    EndEdit(w);
    Refresh(w);
}

LRESULT CALLBACK WorkspaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w || w->workspace != hwnd)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // The window's keys are the same wherever the focus is in it.
        return SendMessageW(w->main, msg, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (w->trackId && !Target(w)) {
            // The track went: so does the window.
            w->trackId = 0;
            PostMessageW(w->host, WM_CLOSE, 0, 0);
        }
        Paint(w, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        const int32_t hit = w->dragging ? TMHIT_NONE : HitTest(w, x, y);
        if (hit == TMHIT_NONE || NK_FAILED(BeginEdit(w)))
            return 0;
        w->hit = hit;
        w->dragging = true;
        w->last = w->start = {x, y};
        BoxAtCursor(w, &w->startBox);
        SetFocus(hwnd);
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (w->dragging && (GET_X_LPARAM(lParam) != w->last.x || GET_Y_LPARAM(lParam) != w->last.y))
            Drag(w, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        EndDrag(w);
        return 0;
    case WM_RBUTTONUP:
        if (!w->dragging && Target(w))
            if (POINT p; GetCursorPos(&p)) {
                p.y += 4;
                if (const int32_t id = BoxMenu(w, -1, p))
                    SendMessageW(w->main, WM_COMMAND, id, 0);
            }
        return 0;
    case WM_CAPTURECHANGED:
        if (w->dragging && reinterpret_cast<HWND>(lParam) != hwnd)
            EndDrag(w);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            const int32_t hit = w->dragging ? w->hit : HitTest(w, p.x, p.y);
            SetCursor(LoadCursorW(nullptr, hit == TMHIT_MOVE ? IDC_SIZEALL : hit == TMHIT_ROTATE ? IDC_CROSS
                                           : hit != TMHIT_NONE ? IDC_SIZENWSE : IDC_ARROW));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- menus of the views and the layout button ----

void AppendRadio(HMENU menu, int32_t id, const wchar_t* text, bool checked)
{
    MENUITEMINFOW mi = {sizeof mi};
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE;
    mi.fType = MFT_STRING | MFT_RADIOCHECK;
    mi.fState = checked ? MFS_CHECKED : 0;
    mi.wID = id;
    mi.dwTypeData = const_cast<wchar_t*>(text);
    InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &mi);
}

void LayoutMenu(tTRACKMOTIONWND* w)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    for (int n = 1; n < TMLAYOUT_COUNT; ++n)
        AppendRadio(menu, TMCMD_LAYOUT0 + n, kLayoutNames[n], n == w->layout);
    RECT r = {};
    SendMessageW(w->toolbar, TB_GETRECT, TMCMD_LAYOUTBUTTON, reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(w->toolbar, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const int32_t id = TrackMenu(menu, {r.left, r.bottom}, w->main);
    DestroyMenu(menu);
    if (id)
        SendMessageW(w->main, WM_COMMAND, id, 0);
}

// A click on a view's label chooses what the pane shows (a Camera pane comes only from a layout).
void LabelMenu(tTRACKMOTIONWND* w, int pane, POINT at)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    const struct { int32_t id; const wchar_t* text; } items[] = {
        {44622, L"Left"}, {44624, L"Right"}, {44623, L"Top"}, {44625, L"Bottom"},
        {44626, L"Front"}, {44627, L"Back"}, {44628, L"Perspective"},
    };
    for (const auto& i : items)
        AppendRadio(menu, i.id, i.text, i.id - (TMCMD_VIEW_LEFT - 1) == w->panes[pane].view);
    const int32_t id = TrackMenu(menu, at, w->main);
    DestroyMenu(menu);
    if (id >= TMCMD_VIEW_LEFT && id <= TMCMD_VIEW_PERSPECTIVE) {
        w->panes[pane].view = id - (TMCMD_VIEW_LEFT - 1);
        SetPaneView(w, pane);
        UpdateViews(w);
    }
}

void ViewCommand(tTRACKMOTIONWND* w, int pane, int32_t id)
{
    HWND v = w->views[pane];
    const int32_t type = w->panes[pane].view;
    tCAMERASETTINGS camera;
    if (id == TMCMD_RESTOREVIEW) {
        if (type >= MVV_CAMERA) {
            // The view and the project's camera stay one.
            NkCamera_Init(&camera, 0.0, 1);
            (void)ModelView_SetView(v, MVV_CAMERA, AspectOf(w), &camera, OnCameraChanged, 0);
            OnCameraChanged(v, &camera, MVB_CAMERA, 0, MVP_CHANGE);
        } else {
            SetPaneView(w, pane);
        }
    } else if (id == TMCMD_MATCHCAMERA && type == MVV_PERSPECTIVE && w->project &&
               NK_SUCCEEDED(Project_GetCameraSettings(w->project, &camera))) {
        (void)ModelView_SetView(v, MVV_PERSPECTIVE, AspectOf(w), &camera, nullptr, 0);
    }
    (void)ModelView_SetOptions(v, w->threeD ? MVS_LABEL : 0u, MVS_LABEL);
    UpdateViews(w);
}

// ---- the compositing mode and the keys ----

void CompositeMenu(tTRACKMOTIONWND* w)
{
    tTRACK* t = Target(w);
    if (!t)
        return;
    const tTRACKCOMPOSITE& c = w->parent ? t->block.video.parentComposite : t->block.video.composite;
    HMENU menu = CompositeMode_BuildMenu(c.nMode, &c.clsidCompositor);
    if (!menu)
        return;
    RECT r = {};
    SendMessageW(w->toolbar, TB_GETRECT, TMCMD_COMPOSITEBUTTON, reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(w->toolbar, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const int32_t id = TrackMenu(menu, {r.left, r.bottom}, w->main);
    DestroyMenu(menu);
    if (id)
        SendMessageW(w->main, WM_COMMAND, id, 0);
}

// A compositing-mode command: the track's mode changes as one undo step; Custom chosen again opens
// the compositor's settings.
void SetCompositeMode(tTRACKMOTIONWND* w, UINT command)
{
    tTRACK* t = Target(w);
    GUID id = GUID_NULL;
    const int32_t mode = t ? CompositeMode_FromCommand(command, &id) : -2;
    if (mode == -2)
        return;
    const tTRACKCOMPOSITE& c = w->parent ? t->block.video.parentComposite : t->block.video.composite;
    if (mode == COMPOSITE_CUSTOM && c.nMode == COMPOSITE_CUSTOM) {
        (void)VideoFxWnd_OpenCompositeMode(t, nullptr, w->parent ? 1 : 0);
        return;
    }
    const int index = CompositeMode_ToListIndex(mode, &id);
    if (index < 0)
        return;
    EndDrag(w);
    CloseOpenEdit(w);
    (void)Track_SetCompositeMode(t, w->parent ? 1 : 0, index, 0);
    if (w->threeD != Is3D(w))
        Apply2D3D(w);
    UpdateToolbar(w);
    BindStrip(w, true);
    Refresh(w, true);
}

// The next (or previous) video track after the target in track order, wrapping; null when none.
tTRACK* NextVideoTrack(tTRACKMOTIONWND* w, bool backwards)
{
    tTRACK* t = Target(w);
    if (!t || !w->project->pTracks)
        return nullptr;
    const int32_t n = w->project->pTracks->nCount;
    int32_t at = -1;
    for (int32_t i = 0; i < n; ++i)
        if (*static_cast<tTRACK**>(NkList_GetItemAddress(w->project->pTracks, i)) == t)
            at = i;
    for (int32_t step = 1; at >= 0 && step < n; ++step) {
        const int32_t i = ((at + (backwards ? -step : step)) % n + n) % n;
        tTRACK* other = *static_cast<tTRACK**>(NkList_GetItemAddress(w->project->pTracks, i));
        if (other && other->nType == TRACKTYPE_VIDEO)
            return other;
    }
    return nullptr;
}

// A key in the window: its key bindings first, then the keys of the window itself; whatever is
// left goes to the timeline. True when the key was taken.
bool TrackMotionWnd_OnKey(tTRACKMOTIONWND* w, WPARAM key, LPARAM lParam)
{
    tKEYLIST* keys = KeyMap_GetContextList(KEYCTX_TRACKMOTION);
    if (keys) {
        uint32_t pending = 0;
        int command = 0, shift = 0, ctrl = 0, alt = 0, repeat = 0;
        KeyMap_LookupKey(keys, static_cast<int>(key), lParam, &pending, &command, &shift, &ctrl, &alt, &repeat);
        if (pending) {
            tKEYCHORD* chord = KeyMap_GetChord();
            chord->pending = pending;
            chord->list = keys;
            chord->window = w->main;
            chord->toolWindow = w->item;
            App_OrChanges(&g_PendingChanges, kChordChanged);
            return true;
        }
        if (command && command != static_cast<int>(key)) {
            SendMessageW(w->main, WM_COMMAND, static_cast<WPARAM>(command), 0);
            return true;
        }
    }
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    HWND focus = GetFocus();
    HWND frame = WindowHook_FrameWindow();
    auto toFocus = [&](UINT msg, WPARAM wParam, LPARAM lp) {
        if (focus && focus != w->main)
            SendMessageW(focus, msg, wParam, lp);
        return true;
    };
    auto toFrame = [&](int32_t command) {
        EndDrag(w);
        CloseOpenEdit(w);
        if (frame)
            SendMessageW(frame, WM_COMMAND, static_cast<WPARAM>(command), 0);
        return true;
    };
    switch (key) {
    case VK_TAB:
        if (tTRACK* next = NextVideoTrack(w, shift))
            (void)TrackMotionWnd_Show(2, next, -1, nullptr);
        return true;
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        return true;
    case VK_INSERT:
        if (shift)
            return toFocus(WM_PASTE, 0, 0);
        if (ctrl)
            return toFocus(WM_COPY, 0, 0);
        break;
    case 'V':
        if (ctrl)
            return shift ? toFocus(kPasteSpecialMsg, 0, 0) : toFocus(WM_PASTE, 0, 0);
        break;
    case 'C':
        if (ctrl)
            return toFocus(WM_COPY, 0, 0);
        break;
    case 'X':
        if (ctrl)
            return toFocus(WM_CUT, 0, 0);
        break;
    case VK_DELETE:
        return shift ? toFocus(WM_CUT, 0, 0) : toFocus(WM_CLEAR, 0, 0);
    case 'A':
        if (ctrl)
            return toFocus(kSelectAllMsg, shift ? 1 : 0, 0);
        break;
    case 'Z':
        if (ctrl)
            return toFrame(shift ? ID_EDIT_REDO : ID_EDIT_UNDO);
        break;
    case 'Y':
        if (ctrl)
            return toFrame(ID_EDIT_REDO);
        break;
    case VK_F10:
        if (shift)
            return toFocus(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(focus), MAKELPARAM(-1, -1));
        break;
    case VK_APPS:
        return toFocus(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(focus), MAKELPARAM(-1, -1));
    default:
        break;
    }
    if (g_MainTrackView && g_MainTrackView->hwnd)
        SendMessageW(g_MainTrackView->hwnd, WM_KEYDOWN, key, lParam);
    return true;
}

LRESULT OnNotify(tTRACKMOTIONWND* w, const NMHDR* n)
{
    if (n->hwndFrom == w->toolbar && n->code == TBN_DROPDOWN) {
        const int item = reinterpret_cast<const NMTOOLBARW*>(n)->iItem;
        if (item == TMCMD_LAYOUTBUTTON && w->threeD)
            LayoutMenu(w);
        else if (item == TMCMD_COMPOSITEBUTTON)
            CompositeMenu(w);
        return TBDDRET_DEFAULT;
    }
    int pane = -1;
    for (int i = 0; i < kViewCount; ++i)
        if (w->views[i] && n->hwndFrom == w->views[i])
            pane = i;
    if (pane < 0)
        return 0;
    const auto* mv = reinterpret_cast<const tMODELVIEWNOTIFY*>(n);
    switch (static_cast<int>(n->code)) {
    case MVN_LABELCLICK:
        LabelMenu(w, pane, {mv->data[0], mv->data[3]});
        break;
    case MVN_CAMERACHANGED:
        // The Workspace group shows the view's zoom and offsets.
        if (!w->propEdit)
            FillProps(w);
        break;
    case MVN_CONTEXTMENU:
    case MVN_CONTEXTBACKGROUND:
        if (Target(w) && !w->editOpen) {
            const int32_t id = BoxMenu(w, pane, {mv->data[0], mv->data[1]});
            if (id == TMCMD_RESTOREVIEW || id == TMCMD_MATCHCAMERA)
                ViewCommand(w, pane, id);
            else if (id)
                SendMessageW(w->main, WM_COMMAND, id, 0);
        }
        break;
    default:
        break;
    }
    return 0;
}

// The main window's children: the views, the workspace, the toolbar, the strip and the property list.
bool CreateChildren(tTRACKMOTIONWND* w, HWND hwnd)
{
    w->main = hwnd;
    LoadLayouts(w);
    std::memcpy(w->panes, w->store[0], sizeof w->panes);
    s_Saved3D = std::clamp<int32_t>(s_Saved3D, 1, TMLAYOUT_COUNT - 1);
    w->listWidth = std::max(0, g_Prefs.trackMotionPropertyPaneWidth);
    w->stripHeight = s_StripHeight;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    w->gridDivisions = s_GridDivisions;
    w->rotationSnap = s_RotationSnapDegrees * kRadians;
    w->props = new CNkItemList;
    if (!w->props || NK_FAILED(CNkItemList_Create(w->props, hwnd, kPropsId)) ||
        NK_FAILED(CNkItemList_SetItems(w->props, kPropGroups)))
        return false;
    ShowWindow(w->props->m_hWnd, SW_SHOWNA);
    SetExpandedGroups(w, g_Prefs.trackMotionPropertyControlState);
    w->workspace = CreateWindowExW(0, kWorkspaceClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, nullptr,
                                   instance, nullptr);
    if (!ModelViewClassInitialize(instance, kModelViewClass))
        return false;
    for (int i = 0; i < kViewCount; ++i) {
        w->views[i] = CreateWindowExW(WS_EX_CLIENTEDGE, kModelViewClass, L"",
                                      WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 0, hwnd,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstViewId + i)), instance,
                                      nullptr);
        if (!w->views[i])
            return false;
        (void)ModelView_SetOptions(w->views[i], kViewOptions, kViewOptions);
        (void)ModelView_SetView(w->views[i], w->panes[i].view, 1.0, nullptr, nullptr, 0);
    }
    SetSnap(w, w->gridDivisions, w->rotationSnap);
    if (!w->workspace || !(w->toolbar = CreateToolbar(hwnd)))
        return false;
    UpdateToolbar(w);
    if (NK_SUCCEEDED(KeyframeStrip_Create(&w->strip, hwnd))) {
        RECT r = {0, 0, 10, 10};
        if (!KeyframeStrip_CreateWindow(w->strip, hwnd, kStripId, &r)) {
            KeyframeStrip_Free(w->strip);
            w->strip = nullptr;
        }
    }
    return true;
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        // A window that could not be made whole is none: the dock item goes with it.
        if (!CreateChildren(w, hwnd)) {
            w->main = nullptr;
            return -1;
        }
        return 0;
    case WM_SIZE:
        Layout(w, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_ERASEBKGND: {
        RECT c;
        GetClientRect(hwnd, &c);
        FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_NOTIFY:
        return OnNotify(w, reinterpret_cast<const NMHDR*>(lParam));
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == hwnd && LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            uint32_t edges[TMLAYOUT_PANES];
            const int32_t split = w->split ? w->split : HitSplitters(w, p.x, p.y, edges);
            SetCursor(SplitCursor(split, w->split ? w->edges : edges));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN: {
        const int32_t split = HitSplitters(w, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), w->edges);
        if (split == SPLIT_NONE || w->dragging || w->editOpen)
            return 0;
        w->split = split;
        w->splitStart = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        w->startList = w->listWidth;
        w->startStrip = w->stripHeight;
        std::memcpy(w->startPanes, w->panes, sizeof w->panes);
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (w->split)
            DragSplitter(w, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        EndSplit(w);
        return 0;
    case WM_CAPTURECHANGED:
        if (w->split && reinterpret_cast<HWND>(lParam) != hwnd)
            EndSplit(w);
        return 0;
    case TMWM_REFRESH:
        if (w->threeD != Is3D(w)) {
            Apply2D3D(w);
            RECT c;
            GetClientRect(hwnd, &c);
            Layout(w, c.right, c.bottom);
        }
        BindStrip(w, false);
        UpdateToolbar(w);
        Refresh(w);
        return 0;
    case WM_KEYDOWN:
        if (TrackMotionWnd_OnKey(w, wParam, lParam))
            return 0;
        break;
    case WM_PARENTNOTIFY:
        // A click in a view makes it the active one, whose zoom and offsets the list shows.
        if (LOWORD(wParam) == WM_LBUTTONDOWN || LOWORD(wParam) == WM_RBUTTONDOWN || LOWORD(wParam) == WM_MBUTTONDOWN) {
            POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            HWND child = ChildWindowFromPointEx(hwnd, p, CWP_SKIPINVISIBLE);
            for (HWND v : w->views)
                if (v && v == child && v != w->activeView) {
                    w->activeView = v;
                    if (!w->propEdit)
                        FillProps(w);
                }
        }
        return 0;
    case WM_KEYUP:
        return 0;
    case WM_COMMAND: {
        const int32_t id = LOWORD(wParam);
        if (id >= ID_COMPOSITE_FIRST && id <= ID_COMPOSITE_FIRST + 99) {
            SetCompositeMode(w, static_cast<UINT>(id));
            return 0;
        }
        for (const tOPTIONBUTTON& b : kOptionButtons)
            if (b.command && b.command == id) {
                w->options ^= b.bit;
                UpdateToolbar(w);
                UpdateViews(w);
                return 0;
            }
        // The 3D layouts while the track works in 3D; the 2D one only in 2D.
        if (id >= TMCMD_LAYOUT0 && id <= TMCMD_LAYOUT6) {
            if ((id == TMCMD_LAYOUT0) != w->threeD) {
                SetLayout(w, id - TMCMD_LAYOUT0);
                UpdateViews(w);
                UpdateToolbar(w);
            }
            return 0;
        }
        if (id >= TMCMD_RESTOREBOX && id <= TMCMD_SQUARE && id != TMCMD_RESTOREVIEW && id != TMCMD_MATCHCAMERA) {
            BoxCommand(w, id);
            Refresh(w, true);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- the dock item ----

tTRACKMOTIONWND* Of(tDOCKITEM* item)
{
    return s_Wnd && s_Wnd->item == item ? s_Wnd : nullptr;
}

// A drag or an edit still open when the item goes ends with it.
void Ended(tTRACKMOTIONWND* w)
{
    EndDrag(w);
    EndEdit(w);
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return MotionDock_ClientProc(Of(item), item, msg, wParam, lParam, kMainClass, Ended);
}

void OnReparent(tDOCKITEM* item, HWND host)
{
    MotionDock_OnReparent(Of(item), host);
}

NKRESULT OnCreate(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    if (s_Wnd)
        return NK_E_FAIL;
    if (!MotionDock_RegisterClasses(kMainClass, MainProc, kWorkspaceClass, WorkspaceProc))
        return NK_E_FAIL;
    auto* w = new (std::nothrow) tTRACKMOTIONWND();
    if (!w)
        return NK_E_OUTOFMEMORY;
    w->item = item;
    s_Wnd = w;
    return NK_S_OK;
}

void OnDestroy(tDOCKITEM* item)
{
    tTRACKMOTIONWND* w = Of(item);
    if (!w)
        return;
    CloseOpenEdit(w);
    EndEdit(w);
    EndSplit(w);
    SaveLayouts(w);
    g_Prefs.trackMotionPropertyControlState = ExpandedGroups(w);
    g_Prefs.trackMotionPropertyPaneWidth = w->listWidth;
    s_StripHeight = w->stripHeight;
    s_GridDivisions = w->gridDivisions;
    s_RotationSnapDegrees = static_cast<int32_t>(std::lround(w->rotationSnap * kDegrees));
    if (w->props) {
        // The window may be gone with its parent already; the list's memory goes here.
        if (w->props->m_hWnd)
            w->props->DestroyWindow();
        delete w->props;
        w->props = nullptr;
    }
    KeyframeStrip_Free(w->strip);
    w->strip = nullptr;
    s_Wnd = nullptr;
    delete w;
    MotionDock_UnregisterClasses(kMainClass, kWorkspaceClass);
    (void)ModelViewClassTerminate(GetModuleHandleW(nullptr), kModelViewClass);
}

// A key the frame resolved for the window runs as its command.
void OnKeyCommand(tDOCKITEM* item, int command, uint32_t, LPARAM)
{
    if (tTRACKMOTIONWND* w = Of(item); w && w->main)
        SendMessageW(w->main, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

const tDOCKITEMOPS kOps = {ClientProc, OnReparent, OnCreate, OnDestroy, nullptr, nullptr, nullptr, OnKeyCommand};

} // namespace

NKRESULT TrackMotionWnd_Show(int32_t kind, tTRACK* track, int32_t, const RECT*)
{
    if (!track || track->nType != TRACKTYPE_VIDEO || !g_CurrentProject || (kind != 2 && kind != kKindParent))
        return NK_E_INVALIDARG;
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w) {
        tDOCKITEM* item = MotionDock_Create(&kOps, L"Track Motion", kFrameSlot, 560, 440);
        w = item ? Of(item) : nullptr;
        if (!w || !w->main)
            return NK_E_FAIL;
    }
    EndDrag(w);
    CloseOpenEdit(w);
    w->project = g_CurrentProject;
    w->trackId = track->dwId;
    w->parent = kind == kKindParent;
    if (w->host)
        SetWindowPos(w->host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    BindStrip(w, true);
    UpdateToolbar(w);
    Apply2D3D(w);
    if (w->main) {
        RECT c;
        GetClientRect(w->main, &c);
        Layout(w, c.right, c.bottom);
    }
    Refresh(w, true);
    return NK_S_OK;
}

void TrackMotionWnd_OnChange(uint32_t changes, uint32_t projectChanges)
{
    if (!s_Wnd || !s_Wnd->main)
        return;
    if (projectChanges)
        BindStrip(s_Wnd, false);
    // Project changes, and the timeline's cursor moving (the box shown is the one at it).
    if (projectChanges || (s_Wnd->strip && KeyframeStrip_GetCursorTime(s_Wnd->strip) != CursorTime()))
        PostMessageW(s_Wnd->main, TMWM_REFRESH, 0, 0);
    (void)changes;
}

void TrackMotionWnd_ReleaseTarget(tDOCKITEM* item)
{
    // The track is found again by its id at every use: a drag ends, the strip lets go of it.
    if (tTRACKMOTIONWND* w = Of(item)) {
        EndDrag(w);
        if (w->strip && w->strip->source.owner) {
            tTRACKMOTIONKEYS none;
            TrackMotionKeys_Init(&none, nullptr, w->parent ? 1 : 0);
            KeyframeStrip_SetSource(w->strip, &none);
        }
        if (w->main)
            PostMessageW(w->main, TMWM_REFRESH, 0, 0);
    }
}

void TrackMotionWnd_KeysChanged(tTRACK* track)
{
    if (s_Wnd && track && Target(s_Wnd) == track)
        Refresh(s_Wnd);
}

void TrackMotionWnd_StripSought(tTRACK* track, int64_t time)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w || !track || Target(w) != track)
        return;
    // The box shown is the one at the timeline's cursor: the strip's cursor moves it there.
    if (g_MainTrackView && time != CursorTime())
        (void)TrackView_SetCursor(g_MainTrackView, time, 1);
    Refresh(w);
}

tKEYFRAMESTRIP* TrackMotionWnd_GetStrip() { return s_Wnd ? s_Wnd->strip : nullptr; }
HWND TrackMotionWnd_GetMain() { return s_Wnd ? s_Wnd->main : nullptr; }
HWND TrackMotionWnd_GetToolbar() { return s_Wnd ? s_Wnd->toolbar : nullptr; }
uint32_t TrackMotionWnd_GetOptions() { return s_Wnd ? s_Wnd->options : 0; }

void TrackMotionWnd_Close()
{
    if (s_Wnd && s_Wnd->host)
        DestroyWindow(s_Wnd->host);
}

HWND TrackMotionWnd_GetWorkspace() { return s_Wnd ? s_Wnd->workspace : nullptr; }
HWND TrackMotionWnd_GetView(int32_t index)
{
    return s_Wnd && index >= 0 && index < kViewCount ? s_Wnd->views[index] : nullptr;
}
bool TrackMotionWnd_Is3D() { return s_Wnd && s_Wnd->threeD; }
int32_t TrackMotionWnd_GetLayout() { return s_Wnd ? s_Wnd->layout : -1; }
bool TrackMotionWnd_GetPane(int32_t index, tTRACKMOTIONPANE* pane)
{
    if (!s_Wnd || !pane || index < 0 || index >= TMLAYOUT_PANES)
        return false;
    *pane = s_Wnd->panes[index];
    return true;
}
void TrackMotionWnd_SetLayoutStore(HNKMETRIC store) { s_LayoutStore = store; }
void TrackMotionWnd_SetMenuHook(PFNTRACKMOTIONMENU hook) { s_MenuHook = hook; }
SIZE TrackMotionWnd_GetSplitSizes() { return s_Wnd ? SIZE{s_Wnd->listWidth, s_Wnd->stripHeight} : SIZE{}; }
CNkItemList* TrackMotionWnd_GetProps() { return s_Wnd ? s_Wnd->props : nullptr; }
uint32_t TrackMotionProps_GetExpandedGroups() { return ExpandedGroups(s_Wnd); }
void TrackMotionProps_SetExpandedGroups(uint32_t mask) { SetExpandedGroups(s_Wnd, mask); }
void TrackMotionWnd_SetSnap(int32_t divisions, double rotation)
{
    if (s_Wnd)
        SetSnap(s_Wnd, divisions, rotation);
}
tTRACK* TrackMotionWnd_GetTarget() { return Target(s_Wnd); }
POINT TrackMotionWs_ToWorkspace(double x, double y) { return s_Wnd ? ToWs(s_Wnd, x, y) : POINT{}; }
int32_t TrackMotionWs_HitTest(int x, int y) { return s_Wnd ? HitTest(s_Wnd, x, y) : TMHIT_NONE; }
