// The Track Motion window's menus: the views', the layout button's and the compositing mode's.
#include "motion/track_motion_wnd_internal.h"

#include "model/keyframe_lanes.h"
#include "model/project.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "tracks/composite_modes.h"

namespace {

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

} // namespace

void TrackMotionWnd_LayoutMenu(tTRACKMOTIONWND* w)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    // Starts at 1, so layout 0 is not offered here; the others keep the command ids from
    // TMCMD_LAYOUT0 + 1 upward.
    for (int n = 1; n < TMLAYOUT_COUNT; ++n)
        AppendRadio(menu, TMCMD_LAYOUT0 + n, kLayoutNames[n], n == w->layout);
    RECT r = {};
    SendMessageW(w->toolbar, TB_GETRECT, TMCMD_LAYOUTBUTTON, reinterpret_cast<LPARAM>(&r));
    // Two points are the rectangle's two corners, moved from toolbar to screen coordinates so the
    // menu can drop from the button's lower left corner.
    MapWindowPoints(w->toolbar, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const int32_t id = TrackMotionWnd_TrackMenu(menu, {r.left, r.bottom}, w->main);
    DestroyMenu(menu);
    if (id)
        SendMessageW(w->main, WM_COMMAND, id, 0);
}

// A click on a view's label chooses what the pane shows (a Camera pane comes only from a layout).
void TrackMotionWnd_LabelMenu(tTRACKMOTIONWND* w, int pane, POINT at)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    const struct { int32_t id; const wchar_t* text; } items[] = {
        {44622, L"Left"}, {44624, L"Right"}, {44623, L"Top"}, {44625, L"Bottom"},
        {44626, L"Front"}, {44627, L"Back"}, {44628, L"Perspective"},
    };
    // A command less (TMCMD_VIEW_LEFT - 1) is the view number, so TMCMD_VIEW_LEFT itself gives 1.
    // The rows are not in id order, so a row's position must not stand in for it.
    for (const auto& i : items)
        AppendRadio(menu, i.id, i.text, i.id - (TMCMD_VIEW_LEFT - 1) == w->panes[pane].view);
    const int32_t id = TrackMotionWnd_TrackMenu(menu, at, w->main);
    DestroyMenu(menu);
    if (id >= TMCMD_VIEW_LEFT && id <= TMCMD_VIEW_PERSPECTIVE) {
        w->panes[pane].view = id - (TMCMD_VIEW_LEFT - 1);
        TrackMotionWnd_SetPaneView(w, pane);
        TrackMotionWnd_UpdateViews(w);
    }
}

// Indexes views and panes with pane unchecked, so the workspace's -1 must not reach it. An id that
// neither branch takes still sets the label option and updates the views.
void TrackMotionWnd_ViewCommand(tTRACKMOTIONWND* w, int pane, int32_t id)
{
    HWND v = w->views[pane];
    const int32_t type = w->panes[pane].view;
    tCAMERASETTINGS camera;
    if (id == TMCMD_RESTOREVIEW) {
        if (type >= MVV_CAMERA) {
            // The view and the project's camera stay one.
            NkCamera_Init(&camera, 0.0, 1);
            (void)ModelView_SetView(v, MVV_CAMERA, TrackMotionWnd_AspectOf(w), &camera, TrackMotionWnd_OnCameraChanged, 0);
            TrackMotionWnd_OnCameraChanged(v, &camera, MVB_CAMERA, 0, MVP_CHANGE);
        } else {
            TrackMotionWnd_SetPaneView(w, pane);
        }
    } else if (id == TMCMD_MATCHCAMERA && type == MVV_PERSPECTIVE && w->project &&
               NK_SUCCEEDED(Project_GetCameraSettings(w->project, &camera))) {
        (void)ModelView_SetView(v, MVV_PERSPECTIVE, TrackMotionWnd_AspectOf(w), &camera, nullptr, 0);
    }
    (void)ModelView_SetOptions(v, w->threeD ? MVS_LABEL : 0u, MVS_LABEL);
    TrackMotionWnd_UpdateViews(w);
}

namespace {

// ---- the compositing mode and the keys ----
} // namespace

void TrackMotionWnd_CompositeMenu(tTRACKMOTIONWND* w)
{
    tTRACK* t = TrackMotionWnd_Target(w);
    if (!t)
        return;
    // w->parent picks which of the track's two composites the menu shows; SetCompositeMode makes
    // the same choice, so the two must stay alike.
    const tTRACKCOMPOSITE& c = w->parent ? t->block.video.parentComposite : t->block.video.composite;
    HMENU menu = CompositeMode_BuildMenu(c.nMode, &c.clsidCompositor);
    if (!menu)
        return;
    RECT r = {};
    SendMessageW(w->toolbar, TB_GETRECT, TMCMD_COMPOSITEBUTTON, reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(w->toolbar, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const int32_t id = TrackMotionWnd_TrackMenu(menu, {r.left, r.bottom}, w->main);
    DestroyMenu(menu);
    if (id)
        SendMessageW(w->main, WM_COMMAND, id, 0);
}

// A compositing-mode command: the track's mode changes as one undo step; Custom chosen again opens
// the compositor's settings.
void TrackMotionWnd_SetCompositeMode(tTRACKMOTIONWND* w, UINT command)
{
    tTRACK* t = TrackMotionWnd_Target(w);
    GUID id = GUID_NULL;
    // -2 covers a missing target as well as a command that yields no mode, so t is known to be
    // non-null after the return.
    const int32_t mode = t ? CompositeMode_FromCommand(command, &id) : -2;
    if (mode == -2)
        return;
    const tTRACKCOMPOSITE& c = w->parent ? t->block.video.parentComposite : t->block.video.composite;
    if (mode == COMPOSITE_CUSTOM && c.nMode == COMPOSITE_CUSTOM) {
        (void)VideoFxWnd_OpenCompositeMode(t, nullptr, w->parent ? 1 : 0);
        return;
    }
    // The lookup takes the compositor's id beside the mode. A negative index leaves before any
    // open edit is touched.
    const int index = CompositeMode_ToListIndex(mode, &id);
    if (index < 0)
        return;
    // An open drag or field edit is ended first, so the mode change does not fall inside its undo
    // step.
    TrackMotionWnd_EndDrag(w);
    TrackMotionWnd_CloseOpenEdit(w);
    (void)Track_SetCompositeMode(t, w->parent ? 1 : 0, index, 0);
    // w->threeD still holds what is on screen; the layout is switched only when the new mode asks
    // for the other kind.
    if (w->threeD != TrackMotionWnd_ShowsViews3D(w))
        TrackMotionWnd_Apply2D3D(w);
    TrackMotionWnd_UpdateToolbar(w);
    TrackMotionWnd_BindStrip(w, true);
    TrackMotionWnd_Refresh(w, true);
}

// The next (or previous) video track after the target in track order, wrapping; null when none.
tTRACK* TrackMotionWnd_NextVideoTrack(tTRACKMOTIONWND* w, bool backwards)
{
    tTRACK* t = TrackMotionWnd_Target(w);
    if (!t || !w->project->pTracks)
        return nullptr;
    const int32_t n = w->project->pTracks->nCount;
    // Stays -1 when the target is not in the list; the search below then does not run and the
    // result is null.
    int32_t at = -1;
    for (int32_t i = 0; i < n; ++i)
        if (*static_cast<tTRACK**>(NkList_GetItemAddress(w->project->pTracks, i)) == t)
            at = i;
    for (int32_t step = 1; at >= 0 && step < n; ++step) {
        // The remainder of a negative number is negative in C++, hence the added n: from index 0
        // of 4 going backwards, -1 % 4 + 4 gives 3. Steps 1 to n - 1 never come back to the
        // target, so a lone video track gives null.
        const int32_t i = ((at + (backwards ? -step : step)) % n + n) % n;
        tTRACK* other = *static_cast<tTRACK**>(NkList_GetItemAddress(w->project->pTracks, i));
        if (other && other->nType == TRACKTYPE_VIDEO)
            return other;
    }
    return nullptr;
}
