// The Track Motion window's property list: its groups and rows, the values shown and applied.
#include "motion/track_motion_wnd_internal.h"

#include <algorithm>
#include <cmath>

#include "framework/value_cells.h"
#include "model/app_state.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "timeline/timeline.h"

namespace {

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
    // An aspect near zero would blow up the division, so it counts as square. A height of 480 with
    // an aspect of 1.2 gives k = 400; without a project the height is 480 and k is 480 too.
    const double pa = timing.dPixelAspect > 0.01 ? timing.dPixelAspect : 1.0;
    *k = *h / pa;
}

// How a number field is set up: range and default in units (k, H or plain), the cell's four steps
// (scale, fine, small, large), the spinner's flags and the format.
enum : int32_t { UNIT_NONE = 0, UNIT_K = 1, UNIT_H = 2 };
// Limits and defaults are stored in box units and multiplied by k or H at each fill, so one row
// serves every output size.
struct tPROPNUMBER {
    int32_t id;
    double range;   // +-range, or [low, range] when low is not NAN
    // A low bound is used as it stands, not multiplied by the unit; the rows that have one are all
    // UNIT_NONE.
    double low;
    int32_t rangeUnit;
    double def;
    int32_t defUnit;
    // The fine step has a second use: for box, smoothness, blur and intensity fields
    // TrackMotionProps_OnChanged ignores a value that lies no further than this from the one
    // shown.
    double steps[4];
    int32_t flags;
    const wchar_t* format;
    bool only3D;
};
// Marks a symmetric range. It is compared for equality, so a row must use this constant and not
// merely some very low number.
constexpr double kNoLow = -1e300;
// With an output height of 1080 and square pixels, the X row runs from -10800 to 10800 and the
// Width row defaults to 1080.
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

// Null tells the caller that the field is not a number, which is how the fill comes to its choice
// and colour branches.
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

// Rows have no handlers or children of their own; the change and fill handlers sit on the group
// that holds them.
#define TMPROP_NUMBER(id, text) {id, PropItem_CreateLabel, 0, text, NumberCell_Create, nullptr, nullptr, nullptr}
// The empty entry ends the table: the fill loop stops at the first descriptor without a label
// creator, so it must stay last here and in the tables below.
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
// In the Type text the caption comes first and the choices follow, one to a line. Their order is
// the key's nType, Linear being 0 and Smooth 4, so reordering them would change what stored keys
// show.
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
} // namespace

#define TMPROP_GROUP(id, text, rows) \
    {id, PropItem_CreateLabel, 0, text, nullptr, TrackMotionProps_OnChanged, TrackMotionProps_Fill, rows}
// Group ids also serve as bit numbers in the mask of expanded groups, so they must be distinct and
// lie between 0 and 31. The extern keeps the const table visible to other sources.
extern const tNKITEMDESC kTrackMotionPropGroups[] = {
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

namespace {

// The key the Keyframe group edits: at or before the cursor in the current lane, else the first after.
tTRACKMOTIONKEY* CurrentKey(tTRACKMOTIONWND* w)
{
    tTRACK* t = TrackMotionWnd_Target(w);
    if (!t)
        return nullptr;
    tNKLIST* list = TrackMotionWnd_MotionOf(w, t)->apLists[TrackMotionWnd_Lane(w, t)];
    if (!list)
        return nullptr;
    // With keys at 100 and 200, a cursor at 250 edits the key at 200, and a cursor at 50, before
    // both, edits the one at 100.
    int32_t i = TrackMotion_FindKeyAtOrBefore(list, TrackMotionWnd_CursorTime());
    if (i < 0)
        i = TrackMotion_FindKeyAfter(list, TrackMotionWnd_CursorTime());
    // The result points into the list itself, so writing through it changes the model, and it must
    // not be held across a change to the list.
    return i >= 0 && i < list->nCount ? static_cast<tTRACKMOTIONKEY*>(NkList_GetItemAddress(list, i)) : nullptr;
}

// The shadow or glow settings at the cursor; a lane without keys has those of a new key.
bool FxAtCursor(tTRACKMOTIONWND* w, tTRACKMOTIONFX* fx)
{
    tTRACK* t = TrackMotionWnd_Target(w);
    const int32_t lane = TrackMotionWnd_Lane(w, t);
    if (!t || !TrackMotionWnd_IsFxLane(lane))
        return false;
    // With nothing stored for the lane, the fields still show usable values, and ApplyProp, which
    // starts from this same result, writes these defaults along with the one field the user
    // changed.
    if (!TrackMotion_GetEffectParamsAt(fx, TrackMotionWnd_MotionOf(w, t), lane, TrackMotionWnd_CursorTime())) {
        tTRACKMOTIONKEY key;
        TrackMotion_DefaultKey(&key, w->project, w->parent ? 1 : 0, lane, TrackMotionWnd_CursorTime());
        std::copy(key.afColor, key.afColor + 4, fx->afColor);
        fx->dBlur = key.dBlur;
        fx->dIntensity = key.dIntensity;
        fx->nList = lane;
    }
    return true;
}

void EulerOf(const tBOUNDINGEDITBOX& b, double e[3])
{
    // The angles are in radians, in the order x, y, z; the fields convert them to degrees.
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
        // A pane counts only if it has a window and a view and 3D is on. In 2D every pane is
        // skipped, so the active view becomes null.
        if (!v || !w->panes[i].view || !w->threeD)
            continue;
        if (v == focus) {
            w->activeView = v;
            return;
        }
        first = first ? first : v;
        // A view that has since been hidden does not match here, which lets the first shown one
        // replace it below.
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
    // Snapping belongs to the window and needs no track, so it is answered before anything that
    // looks for one. The step is kept in radians and shown in degrees.
    if (id == TMPROP_GRID || id == TMPROP_ROTSNAP) {
        *out = id == TMPROP_GRID ? w->gridDivisions : w->rotationSnap * kDegrees;
        return true;
    }
    // Relies on the ids from TMPROP_ZOOM to TMPROP_VIEWZ being consecutive. A zoom of 0.5 shows as
    // 50, and the offsets become pixels by k or H without the halving that box centres get.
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
    // For a shadow or glow lane this is the box merged onto the Position box, so the fields show
    // where it lies in the frame; ApplyProp stores it back through the matching default of
    // StoreBox.
    if (!TrackMotionWnd_BoxAtCursor(w, &b))
        return false;
    double e[3];
    EulerOf(b, e);
    switch (id) {
    case TMPROP_WIDTH: *out = b.size.x * k; break;
    case TMPROP_HEIGHT: *out = b.size.y * h; break;
    case TMPROP_DEPTH: *out = b.size.z * h; break;
    // Centres and pivots are in half frame heights, sizes in whole ones, hence the division by 2.
    // At a height of 1080, centre.y = 0.5 shows 270 while size.y = 0.5 shows 540.
    case TMPROP_X: *out = b.centre.x * k / 2; break;
    case TMPROP_Y: *out = b.centre.y * h / 2; break;
    case TMPROP_Z: *out = b.centre.z * h / 2; break;
    case TMPROP_ROTX: *out = b.rotation.x * kDegrees; break;
    case TMPROP_ROTY: *out = b.rotation.y * kDegrees; break;
    case TMPROP_ROTZ: *out = b.rotation.z * kDegrees; break;
    case TMPROP_PIVOTX: *out = b.pivot.x * k / 2; break;
    case TMPROP_PIVOTY: *out = b.pivot.y * h / 2; break;
    case TMPROP_PIVOTZ: *out = b.pivot.z * h / 2; break;
    // The id's distance from TMPROP_ORIENTX indexes the angles, so the three ids must stay
    // consecutive in x, y, z order.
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
    // The list's callback carries no window, so the fill finds it through TrackMotionWnd_Get. A
    // window without a track goes on: its rows are still set up, and those without a value are
    // disabled.
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    tTRACK* t = w ? TrackMotionWnd_Target(w) : nullptr;
    if (!w || !group || !group->pDesc)
        return;
    const int32_t gid = group->pDesc->id;
    const bool fxGroup = gid == TMPROP_GROUP_FX;
    const int32_t lane = TrackMotionWnd_Lane(w, t);
    if (fxGroup) {
        // Only a shadow or glow lane has settings; the caption is the lane's name.
        SetRowHidden(group, !t || !TrackMotionWnd_IsFxLane(lane));
        if (group->pLabel && TrackMotionWnd_IsFxLane(lane))
            group->pLabel->m_strText = lane == TRACKMOTION_SHADOW ? L"2D Shadow" : L"2D Glow";
    }
    double k, h;
    OutputUnits(w, &k, &h);
    for (const tNKITEMDESC* d = group->pDesc->pChildren; d && d->pfnCreateLabel; ++d) {
        tNKITEMROW* row = CNkItemList_FindItem(list, group, d->id, 1);
        if (!row || !row->pCell)
            continue;
        const tPROPNUMBER* spec = NumberSpec(d->id);
        // Set on each fill, so the depth rows come back when the track changes to 3D.
        SetRowHidden(row, spec && spec->only3D && !w->threeD);
        // In 2D the X and Y angles are hidden, and the one left is named for what it then is, a
        // plain angle.
        if ((d->id == TMPROP_ROTZ || d->id == TMPROP_ORIENTZ) && row->pLabel)
            row->pLabel->m_strText = w->threeD ? L"Z:" : L"Angle:";
        bool have = false;
        if (spec) {
            auto* cell = static_cast<CNkNumberCell*>(row->pCell);
            const double ru = spec->rangeUnit == UNIT_K ? k : spec->rangeUnit == UNIT_H ? h : 1.0;
            // Limits are worked out again on every fill because k and H follow the project's
            // format. They go in before the value is set.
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
        // Both ways are written each time, so a row disabled for want of a key is enabled again
        // once the cursor finds one.
        row->dwState = have ? row->dwState & ~NKITEMROW_DISABLED : row->dwState | NKITEMROW_DISABLED;
    }
}

} // namespace

void TrackMotionWnd_FillProps(tTRACKMOTIONWND* w)
{
    // A list that does not exist yet, or has no window, is left alone, so callers need not check
    // first.
    if (w && w->props && w->props->m_hWnd)
        CNkItemList_Refresh(w->props);
}

namespace {

// Applies a field's typed value to the model (the box, key or effect at the cursor).
void ApplyProp(tTRACKMOTIONWND* w, int32_t id, double v, const tNKDIBPIXEL* color)
{
    tTRACK* t = TrackMotionWnd_Target(w);
    if (!t)
        return;
    double k, h;
    OutputUnits(w, &k, &h);
    const int32_t lane = TrackMotionWnd_Lane(w, t);
    if (id == TMPROP_SMOOTHNESS || id == TMPROP_TYPE) {
        tTRACKMOTIONKEY* key = CurrentKey(w);
        if (!key)
            return;
        {
            // The inner block ends the lock before the segments are rebuilt and the windows told
            // below.
            CProjectLock lock(w->project, 1);
            if (id == TMPROP_SMOOTHNESS)
                key->dSmoothness = v / 100;
            else
                key->nType = static_cast<int32_t>(v);
        }
    } else if (id == TMPROP_BLUR || id == TMPROP_INTENSITY || id == TMPROP_COLOR) {
        // Reads all the settings, alters one and writes the whole set, so changing the blur keeps
        // the intensity and the colour.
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
        (void)TrackMotion_SetEffectParamsAt(&fx, TrackMotionWnd_MotionOf(w, t), lane, TrackMotionWnd_CursorTime());
    } else {
        tBOUNDINGEDITBOX b;
        // As with the effects, the whole box is read at the cursor, one member replaced and the
        // box stored. The cases undo the conversions of ShownValue and must change together with
        // them: at a height of 1080, a Y of 270 gives 2 * 270 / 1080 = 0.5.
        if (!TrackMotionWnd_BoxAtCursor(w, &b))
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
            // Kept for the next step of the same edit, which then changes this triple and does not
            // read the quaternion back.
            std::copy(e, e + 3, w->euler);
            NkQuaternion_FromEuler(&b.orientation, e[0], e[1], e[2]);
            break;
        }
        default: return;
        }
        // Box fields are finished by StoreBox; the counter, the rebuild and the redraw below serve
        // the key and effect fields.
        TrackMotionWnd_StoreBox(w, b);
        return;
    }
    t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    Model_OrChanges(w->project, PRJCHG_EVENT);
    (void)Track_BuildSegments(t, 1);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
    if (g_MainTrackView && g_MainTrackView->hwnd)
        InvalidateRect(g_MainTrackView->hwnd, nullptr, FALSE);
    // Tells CloseOpenEdit that a cancel has something to put back.
    w->changed = true;
}

} // namespace

// The open field edit ends: kept (a commit) or put back as it was (a cancel, no step).
void TrackMotionWnd_CloseOpenEdit(tTRACKMOTIONWND* w, bool cancel)
{
    if (!w->propEdit)
        return;
    if (cancel && w->changed) {
        // The old value goes through ApplyProp like any typed one, while propEdit is still set: an
        // orientation field needs it there to turn from the stored angles.
        ApplyProp(w, w->propEdit, w->propStart, &w->propStartColor);
        // Must follow ApplyProp, which can set the flag itself. Clearing it before EndEdit marks
        // the edit as one that changed nothing.
        w->changed = false;
    }
    w->propEdit = 0;
    TrackMotionWnd_EndEdit(w);
}

// Grid divisions and rotation snap go to the window and every view; no model changes.
void TrackMotionWnd_ApplySnap(tTRACKMOTIONWND* w, int32_t divisions, double rotation)
{
    // The limits match the Grid Spacing and Rotation rows of kNumbers, 4 to 40 divisions and 0 to
    // 45 degrees, and hold for callers that do not come from the list as well.
    w->gridDivisions = std::clamp<int32_t>(divisions, 4, 40);
    w->rotationSnap = std::clamp(rotation, 0.0, 45 * kRadians);
    for (HWND v : w->views)
        if (v)
            (void)ModelView_SetViewParams(v, nullptr, &w->gridDivisions, nullptr, nullptr, nullptr, nullptr,
                                          &w->rotationSnap);
}

namespace {

// A field reported a value: tracking (a drag), committed or cancelled. Typed box, key and effect
// values are one undo step each, from the first change to the commit; a value within the field's
// fine step of the shown one is no change.
void TrackMotionProps_OnChanged(CNkItemList*, tNKITEMROW*, tNKITEMROW* row, int32_t code, uint32_t)
{
    tTRACKMOTIONWND* w = TrackMotionWnd_Get();
    if (!w || !row || !row->pDesc || !row->pCell)
        return;
    const int32_t id = row->pDesc->id;
    // 1 is tracking, 3 is cancelled, and every other code counts as a commit, 2. The tests for
    // phase >= 2 below therefore mean that the field is done.
    const int32_t phase = code == NKPOPUPCODE_TRACKING ? 1 : code == NKPOPUPCODE_CANCELLED ? 3 : 2;
    double v = 0;
    tNKDIBPIXEL color = {};
    // The casts rest on the cell each row table creates for the id: a choice for the type, a
    // colour cell for the colour, a number for the rest.
    if (id == TMPROP_TYPE)
        v = static_cast<CNkChoiceCell*>(row->pCell)->m_nIndex;
    else if (id == TMPROP_COLOR)
        color = static_cast<CNkColorCell*>(row->pCell)->m_Color;
    else
        v = static_cast<CNkNumberCell*>(row->pCell)->m_dValue;
    double k, h;
    OutputUnits(w, &k, &h);
    // View settings are not part of the model, so they go straight to the active view with no undo
    // step. Only the parameter that changed is passed, the others being null.
    if (id == TMPROP_ZOOM || id == TMPROP_VIEWX || id == TMPROP_VIEWY || id == TMPROP_VIEWZ) {
        const double value = id == TMPROP_ZOOM ? v / 100 : id == TMPROP_VIEWX ? v / k : v / h;
        if (w->activeView && w->threeD)
            (void)ModelView_SetViewParams(w->activeView, id == TMPROP_ZOOM ? &value : nullptr, nullptr, nullptr,
                                          id == TMPROP_VIEWX ? &value : nullptr, id == TMPROP_VIEWY ? &value : nullptr,
                                          id == TMPROP_VIEWZ ? &value : nullptr, nullptr);
        // The fields are read again from the view, so they show what it holds and not what was
        // typed.
        TrackMotionWnd_FillProps(w);
        return;
    }
    if (id == TMPROP_GRID || id == TMPROP_ROTSNAP) {
        // Adding a half before the cast rounds to the nearest whole division: 9.6 becomes 10.
        if (id == TMPROP_GRID)
            TrackMotionWnd_ApplySnap(w, static_cast<int32_t>(v + 0.5), w->rotationSnap);
        else
            TrackMotionWnd_ApplySnap(w, w->gridDivisions, v * kRadians);
        TrackMotionWnd_FillProps(w);
        return;
    }
    // A box less than a pixel across has no picture left to drag back: refused, as typed text is.
    if ((id == TMPROP_WIDTH || id == TMPROP_HEIGHT || id == TMPROP_DEPTH) && std::fabs(v) < 1) {
        MessageBeep(MB_ICONEXCLAMATION);
        // A refused commit or cancel still ends the edit that earlier tracking opened, while
        // refused tracking leaves it open for the next value. The test uses the absolute size, so
        // a width of -5 is let through.
        if (w->propEdit == id && phase >= 2)
            TrackMotionWnd_CloseOpenEdit(w, phase == 3);
        TrackMotionWnd_FillProps(w);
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
        // The tolerance keeps rounding in a channel from counting as a new colour.
        if (FxAtCursor(w, &fx))
            for (int i = 0; i < 4; ++i)
                changed = changed || std::fabs(fx.afColor[i] - color.c[i]) > 0.000001;
    } else if (ShownValue(w, id, &shown)) {
        // Shown values are rounded, so merely leaving a field must not write: with a fine step of
        // 0.01, 640 against a stored 640.004 is no change.
        changed = std::fabs(shown - v) > static_cast<CNkNumberCell*>(row->pCell)->m_dFineStep;
    }
    // Only one field edit can be open; moving to another field commits the earlier one as its own
    // step.
    if (w->propEdit && w->propEdit != id)
        TrackMotionWnd_CloseOpenEdit(w);
    // A commit that repeats the last tracked value comes here, since the model already holds it,
    // and must still close the step. A cancel here puts the starting value back.
    if (!changed) {
        if (w->propEdit && phase >= 2)
            TrackMotionWnd_CloseOpenEdit(w, phase == 3);
    } else {
        if (!w->propEdit) {
            // A box drag may already hold the window's one open edit. The field then gives way,
            // and the refill replaces the typed value with the model's.
            if (w->editOpen || NK_FAILED(TrackMotionWnd_BeginEdit(w, EDITKIND_TRACKMOTIONCHANGE))) {
                TrackMotionWnd_FillProps(w);
                return;
            }
            w->propEdit = id;
            // Taken before the first ApplyProp, so a cancel after any number of tracking steps
            // returns to the value from before the edit.
            w->propStart = shown;
            if (id == TMPROP_COLOR) {
                tTRACKMOTIONFX fx = {};
                if (FxAtCursor(w, &fx))
                    std::copy(fx.afColor, fx.afColor + 4, w->propStartColor.c);
            }
            // ApplyProp turns from these angles once propEdit names an orientation field, so they
            // must be filled before it runs.
            if (tBOUNDINGEDITBOX b; id >= TMPROP_ORIENTX && id <= TMPROP_ORIENTZ && TrackMotionWnd_BoxAtCursor(w, &b))
                EulerOf(b, w->euler);
        }
        if (phase == 3) {
            TrackMotionWnd_CloseOpenEdit(w, true);
        } else {
            // Tracking applies the value and leaves the edit open, so a whole drag in the field
            // makes one step; a commit closes it at once.
            ApplyProp(w, id, v, &color);
            if (phase == 2)
                TrackMotionWnd_CloseOpenEdit(w);
        }
    }
    // Refreshes all fields, since one value can alter others, as a new orientation may change how
    // all three angles read.
    TrackMotionWnd_Refresh(w, true);
}

} // namespace

// Only rows at depth 0, the groups, are counted. A group whose id is 3 sets the value 8; without a
// list the mask is 0.
uint32_t TrackMotionWnd_ExpandedGroups(const tTRACKMOTIONWND* w)
{
    uint32_t mask = 0;
    if (w && w->props)
        for (int32_t i = 0; i < CNkItemList_GetRowCount(w->props); ++i)
            if (const tNKITEMROW* row = CNkItemList_GetRow(w->props, i);
                row && row->nDepth == 0 && (row->dwState & NKITEMROW_EXPANDED))
                mask |= 1u << row->pDesc->id;
    return mask;
}

void TrackMotionWnd_SetExpandedGroups(tTRACKMOTIONWND* w, uint32_t mask)
{
    if (!w || !w->props)
        return;
    // The row count is asked for on every pass, so the loop stays in range if a toggle alters the
    // number of rows.
    for (int32_t i = 0; i < CNkItemList_GetRowCount(w->props); ++i) {
        const tNKITEMROW* row = CNkItemList_GetRow(w->props, i);
        if (!row || row->nDepth != 0)
            continue;
        const bool want = (mask >> row->pDesc->id) & 1;
        // Toggling flips the state, so it is done only where the row differs from the mask;
        // setting the same mask twice leaves the list as it is.
        if (want != ((row->dwState & NKITEMROW_EXPANDED) != 0) && CNkItemList_CanToggle(row))
            CNkItemList_Toggle(w->props, i);
    }
}
