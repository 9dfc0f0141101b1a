// The Track Motion window's views: refresh, the 3D panes and their layouts.
#include "motion/track_motion_wnd_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "motion/motion_keys.h"
#include "model/app_state.h"
#include "model/project.h"
#include "nkmetric.h"

namespace {

constexpr double kThird = 1.0 / 3.0;
// Each pane is left, top, right and bottom as fractions of the view area, then row and view. Slots
// not listed are zero, and view 0 marks an unused pane. Entry 0 is the 2D layout; the last one has
// three panes across the upper 35 percent and Perspective below.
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
// While this is null, layouts are neither read nor written, so it has to be set before
// TrackMotionWnd_LoadLayouts for stored ones to appear.
HNKMETRIC s_LayoutStore = nullptr;
PFNTRACKMOTIONMENU s_MenuHook = nullptr;
// ---- painting ----
} // namespace

void TrackMotionWnd_UpdateViews(tTRACKMOTIONWND* w)
{
    if (!w->threeD)
        return;
    tBOUNDINGEDITBOX b;
    const bool has = TrackMotionWnd_BoxAtCursor(w, &b);
    for (HWND v : w->views) {
        // The view being dragged is skipped, so the box isn't pushed back into it in the middle of
        // the drag. The others get the box with the edit callback, or null for both when there is
        // no box at the cursor.
        if (!v || v == w->dragView)
            continue;
        (void)ModelView_SetConstraints(v, w->options & kViewConstraints, 0xFFFFFFFFu);
        (void)ModelView_SetBox(v, has ? &b : nullptr, nullptr, nullptr, has ? TrackMotionWnd_OnBoxEdited : nullptr, 0);
    }
}

void TrackMotionWnd_Refresh(tTRACKMOTIONWND* w, bool allFields)
{
    if (!w)
        return;
    TrackMotionWnd_UpdateViews(w);
    if (w->workspace) {
        // The workspace is marked without erasing and painted at once by UpdateWindow, before the
        // property list and the strip are brought up to date.
        InvalidateRect(w->workspace, nullptr, FALSE);
        UpdateWindow(w->workspace);
    }
    (void)allFields;
    TrackMotionWnd_FillProps(w);
    if (w->strip) {
        if (KeyframeStrip_GetCursorTime(w->strip) != TrackMotionWnd_CursorTime())
            KeyframeStrip_SetCursorTime(w->strip, TrackMotionWnd_CursorTime(), 0);
        KeyframeStrip_InvalidateKeys(w->strip);
    }
}

// The strip over the window's track, found again by its id (undo makes tracks anew).
void TrackMotionWnd_BindStrip(tTRACKMOTIONWND* w, bool force)
{
    if (!w->strip)
        return;
    tTRACK* t = TrackMotionWnd_Target(w);
    // Nothing is done when the strip already shows this track and the same kind of keys, parent or
    // own. With no track the kind doesn't matter. force binds again even then.
    if (!force && w->strip->source.owner == t && (!t || (w->strip->source.kind == TRACKMOTIONKEYS_PARENT) == w->parent))
        return;
    tTRACKMOTIONKEYS src;
    TrackMotionKeys_Init(&src, t, w->parent ? 1 : 0);
    if (t)
        src.index = TrackMotionWnd_MotionOf(w, t)->nSelectedLane;
    KeyframeStrip_SetSource(w->strip, &src);
    KeyframeStrip_SetCursorTime(w->strip, TrackMotionWnd_CursorTime(), 0);
}

bool TrackMotionWnd_ShowsViews3D(tTRACKMOTIONWND* w)
{
    tTRACK* t = TrackMotionWnd_Target(w);
    if (!t)
        return false;
    // In parent mode the track's parent composite decides, otherwise its own; with no target the
    // window counts as 2D.
    const tTRACKCOMPOSITE& c = w->parent ? t->block.video.parentComposite : t->block.video.composite;
    return c.nMode == kComposite3D;
}

int32_t TrackMotionWnd_TrackMenu(HMENU menu, POINT at, HWND owner)
{
    // A hook takes the place of the popup: it gets the finished menu and its return value counts
    // as the chosen command.
    if (s_MenuHook)
        return s_MenuHook(menu);
    // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed.
    return TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
}

// A Camera pane edits the project's camera: every change goes back to it.
void __stdcall TrackMotionWnd_OnCameraChanged(HWND, const tCAMERASETTINGS* camera, uint32_t, uintptr_t, int32_t)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    // The window is looked up anew, and a camera is accepted only while the window's project is
    // still the current one.
    if (!w || !camera || !w->project || w->project != g_CurrentProject)
        return;
    (void)Project_SetCameraSettings(w->project, camera);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
}

namespace {

// The Perspective view's camera stands twice as far back as the default one.
void PerspectiveCamera(tCAMERASETTINGS* camera)
{
    NkCamera_Init(camera, 0.0, 1);
    camera->adPosition[2] *= 2;
}

} // namespace

void TrackMotionWnd_SetPaneView(tTRACKMOTIONWND* w, int i)
{
    HWND v = w->views[i];
    if (!v)
        return;
    const int32_t type = w->panes[i].view;
    tCAMERASETTINGS camera;
    // Perspective is tested first and gets its own camera without a callback, so moving it leaves
    // the project's camera alone. A Camera pane whose settings can't be read falls to the last
    // branch, with neither camera nor callback.
    if (type == MVV_PERSPECTIVE) {
        PerspectiveCamera(&camera);
        (void)ModelView_SetView(v, type, TrackMotionWnd_AspectOf(w), &camera, nullptr, 0);
    } else if (type >= MVV_CAMERA && w->project && NK_SUCCEEDED(Project_GetCameraSettings(w->project, &camera))) {
        (void)ModelView_SetView(v, MVV_CAMERA, TrackMotionWnd_AspectOf(w), &camera, TrackMotionWnd_OnCameraChanged, 0);
    } else {
        (void)ModelView_SetView(v, type, TrackMotionWnd_AspectOf(w), nullptr, nullptr, 0);
    }
    (void)ModelView_SetOptions(v, w->threeD ? MVS_LABEL : 0u, MVS_LABEL);
}

namespace {

// A stored layout whose panes are not rectangles inside the area, or name no view, gives way to
// the default one.
bool PanesValid(const tTRACKMOTIONPANE* p)
{
    bool any = false;
    for (int i = 0; i < TMLAYOUT_PANES; ++i) {
        // An unused slot is skipped without looking at its rectangle.
        if (!p[i].view)
            continue;
        const tTRACKMOTIONPANE& q = p[i];
        // The limits are written as what must hold and then negated, so a NaN fails too. A pane
        // must span at least 0.05 each way: 0.50 to 0.54 is refused.
        if (!(q.left >= 0 && q.top >= 0 && q.right <= 1 && q.bottom <= 1 && q.right - q.left >= 0.05 &&
              q.bottom - q.top >= 0.05) || q.view < MVV_LEFT || q.view > MVV_CAMERA || q.row < 0 || q.row > 1)
            return false;
        any = true;
    }
    // A layout with no used pane is refused as well.
    return any;
}

} // namespace

void TrackMotionWnd_LoadLayouts(tTRACKMOTIONWND* w)
{
    // The defaults go in first, so whatever can't be read keeps them. A stored block of another
    // size is ignored whole, while a single bad layout is replaced alone. w->panes isn't touched
    // here.
    std::memcpy(w->store, kDefaultLayouts, sizeof w->store);
    tTRACKMOTIONPANE read[TMLAYOUT_COUNT][TMLAYOUT_PANES];
    if (!s_LayoutStore || NkGetMetricBinary(s_LayoutStore, TMLAYOUT_METRIC, read, sizeof read) != TMLAYOUT_BYTES)
        return;
    for (int n = 0; n < TMLAYOUT_COUNT; ++n)
        if (PanesValid(read[n]))
            std::memcpy(w->store[n], read[n], sizeof read[n]);
}

void TrackMotionWnd_SaveLayouts(tTRACKMOTIONWND* w)
{
    // w->panes is the live copy of the current layout and has to be put back into the table before
    // the whole table is written.
    std::memcpy(w->store[w->layout], w->panes, sizeof w->panes);
    if (s_LayoutStore)
        NkSetMetricBinary(s_LayoutStore, TMLAYOUT_METRIC, w->store, sizeof w->store);
}

namespace {

void Relayout(tTRACKMOTIONWND* w)
{
    if (!w->main)
        return;
    RECT c;
    GetClientRect(w->main, &c);
    TrackMotionWnd_Layout(w, c.right, c.bottom);
    InvalidateRect(w->main, nullptr, TRUE);
}

} // namespace

void TrackMotionWnd_SetLayout(tTRACKMOTIONWND* w, int32_t n, bool force)
{
    n = std::clamp<int32_t>(n, 0, TMLAYOUT_COUNT - 1);
    if (n == w->layout && !force)
        return;
    // The live panes are put away under the old number before the new ones are loaded, so w->panes
    // must already belong to w->layout on entry, even in a forced call. The toolbar isn't renamed
    // here; that takes TrackMotionWnd_UpdateToolbar.
    std::memcpy(w->store[w->layout], w->panes, sizeof w->panes);
    std::memcpy(w->panes, w->store[n], sizeof w->panes);
    w->layout = n;
    // Layout 0 is the 2D one and isn't remembered, so going to 2D and back returns to the last 3D
    // layout.
    if (n > 0)
        g_TrackMotionKept.saved3D = n;
    for (int i = 0; i < kViewCount; ++i)
        TrackMotionWnd_SetPaneView(w, i);
    Relayout(w);
}

// 3D shows the saved 3D layout, 2D the single Front view (the workspace).
void TrackMotionWnd_Apply2D3D(tTRACKMOTIONWND* w)
{
    // threeD must be set first, because the steps below read it. The layout is forced since its
    // number may be unchanged while the mode differs, and the toolbar comes last because it shows
    // w->layout.
    w->threeD = TrackMotionWnd_ShowsViews3D(w);
    TrackMotionWnd_SetLayout(w, w->threeD ? g_TrackMotionKept.saved3D : 0, true);
    TrackMotionWnd_UpdateViews(w);
    TrackMotionWnd_UpdateToolbar(w);
}

bool TrackMotionWnd_NearEdge(double f)
{
    return f < 0.0001 || f > 0.9999;
}

RECT TrackMotionWnd_PaneRect(const tTRACKMOTIONWND* w, const tTRACKMOTIONPANE& p)
{
    const RECT& a = w->viewArea;
    const double cw = a.right - a.left, ch = a.bottom - a.top;
    // Neighbours that share a fraction round to the same pixel: 0.5 of 1001 gives 501 for both, so
    // they meet exactly before the splitter is cut out.
    RECT r = {a.left + static_cast<LONG>(std::lround(p.left * cw)), a.top + static_cast<LONG>(std::lround(p.top * ch)),
              a.left + static_cast<LONG>(std::lround(p.right * cw)), a.top + static_cast<LONG>(std::lround(p.bottom * ch))};
    // Only inner edges give way to the splitter. The two sides together lose exactly kSplitter,
    // odd or even: for a width of 5, the pane after the splitter gives 2 and the one before it 3.
    const int half = kSplitter / 2;
    if (!TrackMotionWnd_NearEdge(p.left))
        r.left += half;
    if (!TrackMotionWnd_NearEdge(p.top))
        r.top += half;
    if (!TrackMotionWnd_NearEdge(p.right))
        r.right -= kSplitter - half;
    if (!TrackMotionWnd_NearEdge(p.bottom))
        r.bottom -= kSplitter - half;
    return r;
}

void TrackMotionWnd_Layout(tTRACKMOTIONWND* w, int cx, int cy)
{
    // The strip takes no height without a window, and never more than is left below the toolbar.
    const int strip = w->strip && w->strip->view.hwnd ? std::clamp(w->stripHeight, 0, std::max(0, cy - kToolbarHeight)) : 0;
    if (w->toolbar)
        MoveWindow(w->toolbar, 0, 0, cx, kToolbarHeight, TRUE);
    const int list = std::clamp(w->listWidth, 0, std::max(0, cx - kSplitter));
    // viewArea must be set before TrackMotionWnd_PaneRect is used below. Its bottom is kept from
    // rising above the toolbar, but in a narrow window right can be less than left, which counts
    // as empty.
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
        // A view is shown only in 3D, with room to stand in and a pane that names a view;
        // otherwise it is hidden where it last stood.
        const bool shown = w->threeD && !empty && w->panes[i].view;
        if (shown) {
            const RECT r = TrackMotionWnd_PaneRect(w, w->panes[i]);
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

// Only the handle is kept; nothing here closes the store.
void TrackMotionWnd_SetLayoutStore(HNKMETRIC store) { s_LayoutStore = store; }
// Passing null brings back the real popup menu.
void TrackMotionWnd_SetMenuHook(PFNTRACKMOTIONMENU hook) { s_MenuHook = hook; }
