// The Track Motion window: the dock item in frame slot 15, the output frame with the track's
// position box at the timeline's cursor, and the fields of that box.
#include "motion/track_motion_wnd.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <new>

#include "motion/motion.h"
#include "motion/motion_dock.h"
#include "motion/motion_keys.h"
#include "motion/model_view.h"
#include "model/app_state.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/track.h"
#include "model/track_motion.h"
#include "model/video_ctx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/timeline.h"
#include "timeline/window_hooks.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "include/project.h"
#include "include/track.h"

namespace {

constexpr wchar_t kMainClass[] = L"Tovin.Class.TrackMotion.Main";
constexpr wchar_t kWorkspaceClass[] = L"Tovin.Class.TrackMotion.Workspace";
constexpr uint32_t kFrameSlot = 15;
constexpr int kPaneWidth = 190, kRowHeight = 24, kToolbarHeight = 28, kTop = kToolbarHeight + 8, kStripId = 1506,
              kStripHeight = 104, kToolbarId = 1010;
// Snapped centres sit on a grid of a sixteenth of the frame height (in half heights).
constexpr double kSnapCell = 0.125;
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kPreviewChanged = 0x40000;
constexpr int32_t kKindParent = 10;
constexpr int32_t kComposite3D = 12;
constexpr int kViewCount = 4, kFirstViewId = 1000;
// The four-pane layout of a 3D track.
constexpr int32_t kViewTypes[kViewCount] = {MVV_FRONT, MVV_TOP, MVV_LEFT, MVV_PERSPECTIVE};
// Axes, grid, box, label, rings, buttons and pivot; never OpenGL.
constexpr uint32_t kViewOptions = 0x27B;
// The window's drag options that the views take as their constraints.
constexpr uint32_t kViewConstraints = MVC_LOCAL | MVC_ROTATE | MVC_SNAP | MVC_LOCKMOVEX | MVC_LOCKMOVEY |
                                      MVC_SIZEABOUTCENTRE | MVC_UNIFORM | MVC_LOCKSIZEX | MVC_LOCKSIZEY;

enum : UINT { TMWM_REFRESH = WM_APP + 0x12 };

struct tTRACKMOTIONWND {
    tDOCKITEM* item = nullptr;
    HWND host = nullptr, main = nullptr, workspace = nullptr;
    HWND fields[TMFIELD_COUNT] = {};
    WNDPROC fieldProc = nullptr;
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

bool BoxAtCursor(tTRACKMOTIONWND* w, tBOUNDINGEDITBOX* box, tTRACK** track = nullptr)
{
    tTRACK* t = Target(w);
    if (!t)
        return false;
    TrackMotion_GetBoxAt(box, MotionOf(w, t), w->parent, TRACKMOTION_POSITION, CursorTime(), 0, 0);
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

void StoreBox(tTRACKMOTIONWND* w, const tBOUNDINGEDITBOX& box)
{
    tTRACK* t = Target(w);
    if (!t)
        return;
    (void)TrackMotion_SetBoxAt(MotionOf(w, t), TRACKMOTION_POSITION, CursorTime(), &box, 0);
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
    {0, 0, nullptr},
    {TMCMD_OPT_UNIFORM, TMOPT_UNIFORM, L"Lock Aspect"},   {TMCMD_OPT_ABOUTCENTRE, TMOPT_ABOUTCENTRE, L"About Center"},
    {TMCMD_OPT_LOCKSIZEX, TMOPT_LOCKSIZEX, L"No Size X"}, {TMCMD_OPT_LOCKSIZEY, TMOPT_LOCKSIZEY, L"No Size Y"},
};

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
}


// A box command: the box at the cursor against the lane's default one, one undo step.
void BoxCommand(tTRACKMOTIONWND* w, int32_t id)
{
    tTRACK* t = nullptr;
    tBOUNDINGEDITBOX b, d;
    if (!BoxAtCursor(w, &b, &t))
        return;
    TrackMotion_DefaultBox(&d, w->project, w->parent ? 1 : 0, TRACKMOTION_POSITION);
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
    StoreBox(w, b);
    EndEdit(w);
}

int32_t BoxMenu(tTRACKMOTIONWND* w)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    const struct { int32_t id; const wchar_t* text; } items[] = {
        {TMCMD_RESTOREBOX, L"Restore Box"},       {TMCMD_RESTOREROTATION, L"Restore Rotation"},
        {TMCMD_RESTORESIZE, L"Restore Size"},     {TMCMD_RESTORECENTER, L"Restore Center"},
        {0, nullptr},
        {TMCMD_FLIPH, L"Flip Horizontal"},        {TMCMD_FLIPV, L"Flip Vertical"},
        {TMCMD_MATCHOUTPUT, L"Match Output Aspect"}, {TMCMD_SQUARE, L"Make Square Aspect"},
    };
    for (const auto& i : items)
        AppendMenuW(menu, i.id ? MF_STRING : MF_SEPARATOR, i.id, i.text);
    POINT p;
    GetCursorPos(&p);
    const int32_t id = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y + 4, 0, w->workspace, nullptr);
    DestroyMenu(menu);
    return id;
}

// ---- fields ----

constexpr const wchar_t* kFieldNames[TMFIELD_COUNT] = {L"X:", L"Y:", L"Width:", L"Height:", L"Angle:"};

double OutputHeight(tTRACKMOTIONWND* w)
{
    SIZE size = {};
    tVIDEOFORMATDESC timing = {};
    if (w->project)
        VideoCtx_GetFormat(w->project, 0, nullptr, &timing, &size);
    return size.cy > 0 ? size.cy : 480;
}

void FillFields(tTRACKMOTIONWND* w, bool all)
{
    tBOUNDINGEDITBOX b;
    const bool have = BoxAtCursor(w, &b);
    const double h = OutputHeight(w);
    const double values[TMFIELD_COUNT] = {b.centre.x * h / 2, b.centre.y * h / 2, 2 * b.size.x * h / 2,
                                          2 * b.size.y * h / 2, b.rotation.z * 180 / kPi};
    for (int i = 0; i < TMFIELD_COUNT; ++i) {
        if (!w->fields[i] || (!all && GetFocus() == w->fields[i]))
            continue;
        wchar_t text[64] = L"";
        if (have)
            swprintf(text, 64, L"%.1f", values[i]);
        SetWindowTextW(w->fields[i], text);
        EnableWindow(w->fields[i], have);
    }
}

// A typed value: one undo step; what is no number, or a size below a pixel, changes nothing.
void ApplyField(tTRACKMOTIONWND* w, int index)
{
    wchar_t text[64] = L"";
    GetWindowTextW(w->fields[index], text, 64);
    wchar_t* end = nullptr;
    const double value = std::wcstod(text, &end);
    while (end && *end == L' ')
        ++end;
    tBOUNDINGEDITBOX b;
    const double h = OutputHeight(w);
    bool ok = end && end != text && *end == 0 && std::isfinite(value) && std::fabs(value) < 1e6 && BoxAtCursor(w, &b);
    if (ok) {
        switch (index) {
        case 0: b.centre.x = value * 2 / h; break;
        case 1: b.centre.y = value * 2 / h; break;
        case 2: ok = value >= 1; b.size.x = value / h; break;
        case 3: ok = value >= 1; b.size.y = value / h; break;
        default: b.rotation.z = value * kPi / 180; break;
        }
    }
    if (ok && NK_SUCCEEDED(BeginEdit(w))) {
        StoreBox(w, b);
        EndEdit(w);
    } else if (!ok) {
        MessageBeep(MB_ICONEXCLAMATION);
    }
    Refresh(w, true);
    SendMessageW(w->fields[index], EM_SETSEL, 0, -1);
}

LRESULT CALLBACK FieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w || !w->fieldProc)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    const int index = GetDlgCtrlID(hwnd) - TMFIELD_X;
    if (msg == WM_KEYDOWN && wParam == VK_RETURN && index >= 0 && index < TMFIELD_COUNT) {
        ApplyField(w, index);
        return 0;
    }
    if (msg == WM_CHAR && wParam == L'\r')
        return 0;
    return CallWindowProcW(w->fieldProc, hwnd, msg, wParam, lParam);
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
    FillFields(w, allFields);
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

// The views take the output's aspect; the Perspective view's camera stands twice as far back.
void Apply2D3D(tTRACKMOTIONWND* w)
{
    w->threeD = Is3D(w);
    for (int i = 0; i < kViewCount; ++i) {
        if (!w->views[i])
            continue;
        tCAMERASETTINGS camera;
        NkCamera_Init(&camera, 0.0, 1);
        camera.adPosition[2] *= 2;
        (void)ModelView_SetView(w->views[i], kViewTypes[i], AspectOf(w),
                                kViewTypes[i] == MVV_PERSPECTIVE ? &camera : nullptr, nullptr, 0);
    }
    UpdateViews(w);
}

void Layout(tTRACKMOTIONWND* w, int cx, int cy)
{
    const int strip = w->strip && w->strip->view.hwnd ? kStripHeight : 0;
    if (w->toolbar)
        MoveWindow(w->toolbar, 0, 0, cx, kToolbarHeight, TRUE);
    const int width = std::max(0, cx - kPaneWidth), height = std::max(0, cy - strip - kToolbarHeight);
    if (w->workspace) {
        MoveWindow(w->workspace, kPaneWidth, kToolbarHeight, width, height, TRUE);
        ShowWindow(w->workspace, w->threeD ? SW_HIDE : SW_SHOWNA);
    }
    // 3D: four panes, two by two, where the workspace lies in 2D.
    for (int i = 0; i < kViewCount; ++i) {
        if (!w->views[i])
            continue;
        const int x = kPaneWidth + (i % 2) * (width / 2), y = kToolbarHeight + (i / 2) * (height / 2);
        MoveWindow(w->views[i], x, y, i % 2 ? width - width / 2 : width / 2, i / 2 ? height - height / 2 : height / 2,
                   TRUE);
        ShowWindow(w->views[i], w->threeD ? SW_SHOWNA : SW_HIDE);
    }
    if (strip)
        MoveWindow(w->strip->view.hwnd, 0, std::max(0, cy - strip), cx, strip, TRUE);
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
            if (const int32_t id = BoxMenu(w))
                SendMessageW(w->main, WM_COMMAND, id, 0);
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

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: {
        w->main = hwnd;
        HINSTANCE instance = GetModuleHandleW(nullptr);
        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        for (int i = 0; i < TMFIELD_COUNT; ++i) {
            const int y = kTop + i * kRowHeight;
            HWND label = CreateWindowExW(0, L"STATIC", kFieldNames[i], WS_CHILD | WS_VISIBLE, 6, y + 3, 70, kRowHeight - 6,
                                         hwnd, nullptr, instance, nullptr);
            w->fields[i] = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                           80, y, kPaneWidth - 90, kRowHeight - 3, hwnd,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(TMFIELD_X + i)), instance, nullptr);
            if (!label || !w->fields[i])
                return -1;
            SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
            SendMessageW(w->fields[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
            w->fieldProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(w->fields[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldProc)));
        }
        w->workspace = CreateWindowExW(0, kWorkspaceClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, nullptr,
                                       instance, nullptr);
        if (!ModelViewClassInitialize(instance, kModelViewClass))
            return -1;
        for (int i = 0; i < kViewCount; ++i) {
            w->views[i] = CreateWindowExW(WS_EX_CLIENTEDGE, kModelViewClass, L"",
                                          WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 0, hwnd,
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstViewId + i)), instance,
                                          nullptr);
            if (!w->views[i])
                return -1;
            (void)ModelView_SetOptions(w->views[i], kViewOptions, kViewOptions);
            (void)ModelView_SetView(w->views[i], kViewTypes[i], 1.0, nullptr, nullptr, 0);
        }
        if (!w->workspace || !(w->toolbar = CreateToolbar(hwnd)))
            return -1;
        UpdateToolbar(w);
        if (NK_SUCCEEDED(KeyframeStrip_Create(&w->strip, hwnd))) {
            RECT r = {0, 0, 10, 10};
            if (!KeyframeStrip_CreateWindow(w->strip, hwnd, kStripId, &r)) {
                KeyframeStrip_Free(w->strip);
                w->strip = nullptr;
            }
        }
        return 0;
    }
    case WM_SIZE:
        Layout(w, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_ERASEBKGND: {
        RECT c;
        GetClientRect(hwnd, &c);
        FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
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
    case WM_COMMAND: {
        const int32_t id = LOWORD(wParam);
        for (const tOPTIONBUTTON& b : kOptionButtons)
            if (b.command && b.command == id) {
                w->options ^= b.bit;
                UpdateToolbar(w);
                return 0;
            }
        if (id >= TMCMD_RESTOREBOX && id <= TMCMD_SQUARE) {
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
    EndEdit(w);
    KeyframeStrip_Free(w->strip);
    w->strip = nullptr;
    s_Wnd = nullptr;
    delete w;
    MotionDock_UnregisterClasses(kMainClass, kWorkspaceClass);
    (void)ModelViewClassTerminate(GetModuleHandleW(nullptr), kModelViewClass);
}

const tDOCKITEMOPS kOps = {ClientProc, OnReparent, OnCreate, OnDestroy, nullptr, nullptr, nullptr, nullptr};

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
HWND TrackMotionWnd_GetField(int32_t index)
{
    return s_Wnd && index >= 0 && index < TMFIELD_COUNT ? s_Wnd->fields[index] : nullptr;
}
tTRACK* TrackMotionWnd_GetTarget() { return Target(s_Wnd); }
POINT TrackMotionWs_ToWorkspace(double x, double y) { return s_Wnd ? ToWs(s_Wnd, x, y) : POINT{}; }
int32_t TrackMotionWs_HitTest(int x, int y) { return s_Wnd ? HitTest(s_Wnd, x, y) : TMHIT_NONE; }
