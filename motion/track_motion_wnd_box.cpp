// The Track Motion window's target and its box at the cursor: geometry, hit test, edits and the drag.
#include "motion/track_motion_wnd_internal.h"

#include <cmath>

#include "model/app_state.h"
#include "model/model_util.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "persist/undo_buffer.h"
#include "timeline/timeline.h"

tTRACK* TrackMotionWnd_Target(tTRACKMOTIONWND* w)
{
    if (!w || !w->project || w->project != g_CurrentProject)
        return nullptr;
    tTRACK* t = Project_FindTrackById(w->project, w->trackId);
    return t && t->nType == TRACKTYPE_VIDEO ? t : nullptr;
}

tTRACKMOTION* TrackMotionWnd_MotionOf(tTRACKMOTIONWND* w, tTRACK* t)
{
    return w->parent ? &t->block.video.parentMotion : &t->block.video.motion;
}

int64_t TrackMotionWnd_CursorTime()
{
    int64_t cursor = 0, length = 0;
    if (g_MainTrackView)
        TrackView_GetSelection(g_MainTrackView, &cursor, &length);
    return std::max<int64_t>(0, cursor);
}

// The lane edited: the strip's selected one; 2D Shadow and 2D Glow only while the track works in 2D.
int32_t TrackMotionWnd_Lane(tTRACKMOTIONWND* w, tTRACK* t)
{
    const int32_t lane = t ? TrackMotionWnd_MotionOf(w, t)->nSelectedLane : TRACKMOTION_POSITION;
    return lane > TRACKMOTION_POSITION && lane < TRACKMOTION_LISTS && !TrackMotionWnd_ShowsViews3D(w) ? lane : TRACKMOTION_POSITION;
}

bool TrackMotionWnd_IsFxLane(int32_t lane)
{
    return lane == TRACKMOTION_SHADOW || lane == TRACKMOTION_GLOW;
}

// The box of the current lane at the cursor; a shadow or glow box merged onto the Position box
// (merged: false gives the lane's own, relative box).
bool TrackMotionWnd_BoxAtCursor(tTRACKMOTIONWND* w, tBOUNDINGEDITBOX* box, tTRACK** track, bool merged)
{
    tTRACK* t = TrackMotionWnd_Target(w);
    if (!t)
        return false;
    const tTRACKMOTION* m = TrackMotionWnd_MotionOf(w, t);
    const int32_t lane = TrackMotionWnd_Lane(w, t);
    TrackMotion_GetBoxAt(box, m, w->parent, lane, TrackMotionWnd_CursorTime(), merged ? 1 : 0, 0);
    if (merged && TrackMotionWnd_IsFxLane(lane) && !TrackMotion_Evaluate(nullptr, nullptr, m, w->parent, lane, TrackMotionWnd_CursorTime(), 0, 0)) {
        // A lane without keys gives its default box, which is relative too.
        tBOUNDINGEDITBOX position, relative = *box;
        TrackMotion_GetBoxAt(&position, m, w->parent, TRACKMOTION_POSITION, TrackMotionWnd_CursorTime(), 0, 0);
        box->Merge(position, relative);
    }
    if (track)
        *track = t;
    return true;
}

double TrackMotionWnd_AspectOf(tTRACKMOTIONWND* w)
{
    const double a = w->project ? VideoCtx_GetDisplayAspect(w->project, 0) : 0;
    return a > 0 ? a : 4.0 / 3.0;
}

namespace {

// Workspace pixels per half frame height, and the frame's centre, with the frame at 60 % of the
// workspace.
double Scale(tTRACKMOTIONWND* w, POINT* centre)
{
    RECT c = {};
    if (w->workspace)
        GetClientRect(w->workspace, &c);
    *centre = {c.right / 2, c.bottom / 2};
    return std::max(1.0, 0.3 * std::min(c.right / TrackMotionWnd_AspectOf(w), double(c.bottom)));
}

} // namespace

POINT TrackMotionWnd_ToWs(tTRACKMOTIONWND* w, double x, double y)
{
    POINT c;
    const double s = Scale(w, &c);
    return {static_cast<LONG>(std::lround(c.x + s * x)), static_cast<LONG>(std::lround(c.y - s * y))};
}

void TrackMotionWnd_Corners(tTRACKMOTIONWND* w, const tBOUNDINGEDITBOX& b, POINT out[4])
{
    const double ca = std::cos(b.rotation.z), sa = std::sin(b.rotation.z);
    const double sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        const double x = sx[i] * b.size.x, y = sy[i] * b.size.y;
        out[i] = TrackMotionWnd_ToWs(w, b.centre.x + x * ca - y * sa, b.centre.y + x * sa + y * ca);
    }
}

int32_t TrackMotionWnd_HitTest(tTRACKMOTIONWND* w, int x, int y)
{
    tBOUNDINGEDITBOX b;
    if (!TrackMotionWnd_BoxAtCursor(w, &b))
        return TMHIT_NONE;
    POINT p[4];
    TrackMotionWnd_Corners(w, b, p);
    const POINT c = TrackMotionWnd_ToWs(w, b.centre.x, b.centre.y);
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

namespace {

// ---- edits ----
} // namespace

NKRESULT TrackMotionWnd_BeginEdit(tTRACKMOTIONWND* w, int32_t kind)
{
    tTRACK* t = TrackMotionWnd_Target(w);
    if (!t)
        return NK_E_UNEXPECTED;
    NKRESULT hr = EditTx_Begin(w->project, kind, nullptr);
    if (NK_FAILED(hr))
        return hr;
    hr = EditTx_SaveTrack(w->project, t, UNDOSAVE_VIDEOBLOCK, 0);
    if (NK_FAILED(hr)) {
        (void)EditTx_End(w->project, 1);
        return hr;
    }
    w->editOpen = true;
    w->changed = false;
    return NK_S_OK;
}

void TrackMotionWnd_EndEdit(tTRACKMOTIONWND* w)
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
void TrackMotionWnd_StoreBox(tTRACKMOTIONWND* w, const tBOUNDINGEDITBOX& box, bool relative)
{
    tTRACK* t = TrackMotionWnd_Target(w);
    if (!t)
        return;
    (void)TrackMotion_SetBoxAt(TrackMotionWnd_MotionOf(w, t), TrackMotionWnd_Lane(w, t), TrackMotionWnd_CursorTime(), &box, relative ? 1 : 0);
    t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    Model_OrChanges(w->project, PRJCHG_EVENT);
    (void)Track_BuildSegments(t, 1);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
    w->changed = true;
}

// A view's drag is one undo step: opened when it begins, each step stored at the cursor, closed
// when it ends; a cancelled drag puts the box back and records nothing.
void __stdcall TrackMotionWnd_OnBoxEdited(HWND view, const tBOUNDINGEDITBOX* box, uint32_t, uintptr_t, int32_t phase)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    if (!w || !box)
        return;
    switch (phase) {
    case MVP_BEGIN:
        if (!w->editOpen && NK_SUCCEEDED(TrackMotionWnd_BeginEdit(w)))
            w->dragView = view;
        break;
    case MVP_DRAG:
        if (w->editOpen && w->dragView == view) {
            TrackMotionWnd_StoreBox(w, *box);
            TrackMotionWnd_Refresh(w);
        }
        break;
    case MVP_END:
    case MVP_CANCEL:
        if (w->editOpen && w->dragView == view) {
            if (phase == MVP_CANCEL && w->changed) {
                TrackMotionWnd_StoreBox(w, *box);
                w->changed = false;
            }
            TrackMotionWnd_EndEdit(w);
            w->dragView = nullptr;
            TrackMotionWnd_Refresh(w, true);
        }
        break;
    default:
        break;
    }
}

void TrackMotionWnd_Drag(tTRACKMOTIONWND* w, int x, int y)
{
    tBOUNDINGEDITBOX b;
    if (!TrackMotionWnd_BoxAtCursor(w, &b))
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
        const double mx = (x - TrackMotionWnd_ToWs(w, a.centre.x, a.centre.y).x) / s, my = -(y - TrackMotionWnd_ToWs(w, a.centre.x, a.centre.y).y) / s;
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
        const POINT c = TrackMotionWnd_ToWs(w, b.centre.x, b.centre.y);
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
    TrackMotionWnd_StoreBox(w, b);
    TrackMotionWnd_Refresh(w);
}
