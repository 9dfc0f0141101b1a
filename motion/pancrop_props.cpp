// The Event Pan/Crop window's property list: the numbers behind the workspace. In position mode the
// key at the cursor (its box, its turn and smoothness), the event's source options and the
// workspace view; in mask mode the selected path at the cursor and the view. A typed or spun value
// is one undo step of its kind; a run of changes of one row at one cursor time stays one step.
#include "motion/pancrop_props.h"

#include <algorithm>
#include <cmath>

#include "framework/itemlist.h"
#include "framework/value_cells.h"
#include "framework/value_popup.h"
#include "include/event.h"
#include "model/app_state.h"
#include "model/mask_shape.h"
#include "model/pancrop.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "motion/pancrop_wnd.h"
#include "motion/track_motion_wnd.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

constexpr double kDegrees = 57.29577951308232, kRadians = 0.017453292519943295;

// What a range or default is a multiple of: 1, the source width or the source height.
enum : int32_t { UNIT_ONE = 0, UNIT_W, UNIT_H };

struct tPCNUMBER {
    int32_t id;
    double lo;
    int32_t loUnit;
    double hi;
    int32_t hiUnit;
    double def;
    int32_t defUnit;
    double steps[4];   // trackbar scale, fine, small and large step, in the popup's order
    int32_t flags;
    const wchar_t* format;
};

#define PC_STEPS {10, 0.1, 1, 0.01}
const tPCNUMBER kNumbers[] = {
    {PCPROP_WIDTH, -8, UNIT_W, 8, UNIT_W, 1, UNIT_W, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_HEIGHT, -8, UNIT_H, 8, UNIT_H, 1, UNIT_H, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_CENTERX, -4, UNIT_W, 5, UNIT_W, 0.5, UNIT_W, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_CENTERY, -4, UNIT_H, 5, UNIT_H, 0.5, UNIT_H, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_ANGLE, -36000, UNIT_ONE, 36000, UNIT_ONE, 0, UNIT_ONE, PC_STEPS, 6, L"$1.1f"},
    // The rotation centre's default is the box centre (filled in below).
    {PCPROP_ROTCENTERX, -4, UNIT_W, 5, UNIT_W, 0, UNIT_ONE, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_ROTCENTERY, -4, UNIT_H, 5, UNIT_H, 0, UNIT_ONE, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_SMOOTHNESS, 0, UNIT_ONE, 1, UNIT_ONE, 1, UNIT_ONE, {1000, 0.001, 0.01, 0.1}, 5, L"$1.3f"},
    {PCPROP_MASKX, -4, UNIT_W, 5, UNIT_W, 0.5, UNIT_W, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_MASKY, -4, UNIT_H, 5, UNIT_H, 0.5, UNIT_H, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_OPACITY, 0, UNIT_ONE, 100, UNIT_ONE, 100, UNIT_ONE, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_FEATHER, 0, UNIT_ONE, 50, UNIT_ONE, 0, UNIT_ONE, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_ZOOM, 12.5, UNIT_ONE, 800, UNIT_ONE, 100, UNIT_ONE, PC_STEPS, 5, L"$1.1f"},
    {PCPROP_OFFSETX, -4.5, UNIT_W, 4.5, UNIT_W, 0, UNIT_ONE, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_OFFSETY, -4.5, UNIT_H, 4.5, UNIT_H, 0, UNIT_ONE, PC_STEPS, 8, L"$1.1f"},
    {PCPROP_GRID, 8, UNIT_ONE, 64, UNIT_ONE, 16, UNIT_ONE, {1, 1, 1, 0.01}, 2, L"$1.0f"},
};
#undef PC_STEPS

const tPCNUMBER* NumberSpec(int32_t id)
{
    for (const tPCNUMBER& n : kNumbers)
        if (n.id == id)
            return &n;
    return nullptr;
}

void PanCropProps_OnChange(CNkItemList* list, tNKITEMROW* group, tNKITEMROW* row, int32_t code, uint32_t);
void PanCropProps_RefreshPosition(CNkItemList* list, tNKITEMROW* group, uint32_t);
void PanCropProps_RefreshRotation(CNkItemList* list, tNKITEMROW* group, uint32_t);
void PanCropProps_RefreshInterpolation(CNkItemList* list, tNKITEMROW* group, uint32_t);
void PanCropProps_RefreshSource(CNkItemList* list, tNKITEMROW* group, uint32_t);
void PanCropProps_RefreshWorkspace(CNkItemList* list, tNKITEMROW* group, uint32_t);
void PanCropProps_RefreshMaskPosition(CNkItemList* list, tNKITEMROW* group, uint32_t);
void PanCropProps_RefreshPath(CNkItemList* list, tNKITEMROW* group, uint32_t);

#define PC_NUMBER(id, text) {id, PropItem_CreateLabel, 0, text, NumberCell_Create, nullptr, nullptr, nullptr}
#define PC_CHOICE(id, text) {id, PropItem_CreateLabel, 0, text, ChoiceCell_Create, nullptr, nullptr, nullptr}
const tNKITEMDESC kPositionRows[] = {
    PC_NUMBER(PCPROP_WIDTH, L"Width:"), PC_NUMBER(PCPROP_HEIGHT, L"Height:"),
    PC_NUMBER(PCPROP_CENTERX, L"X Center:"), PC_NUMBER(PCPROP_CENTERY, L"Y Center:"),
    {},
};
const tNKITEMDESC kRotationRows[] = {
    PC_NUMBER(PCPROP_ANGLE, L"Angle:"), PC_NUMBER(PCPROP_ROTCENTERX, L"X Center:"),
    PC_NUMBER(PCPROP_ROTCENTERY, L"Y Center:"),
    {},
};
const tNKITEMDESC kInterpolationRows[] = {
    PC_NUMBER(PCPROP_SMOOTHNESS, L"Smoothness:"),
    {},
};
const tNKITEMDESC kSourceRows[] = {
    PC_CHOICE(PCPROP_KEEPASPECT, L"Maintain aspect ratio:\nYes\nNo"),
    PC_CHOICE(PCPROP_STRETCH, L"Stretch to fill frame:\nYes\nNo"),
    {},
};
const tNKITEMDESC kWorkspaceRows[] = {
    PC_NUMBER(PCPROP_ZOOM, L"Zoom (%):"), PC_NUMBER(PCPROP_OFFSETX, L"X Offset:"),
    PC_NUMBER(PCPROP_OFFSETY, L"Y Offset:"), PC_NUMBER(PCPROP_GRID, L"Grid spacing:"),
    {},
};
const tNKITEMDESC kMaskPositionRows[] = {
    PC_NUMBER(PCPROP_MASKX, L"X:"), PC_NUMBER(PCPROP_MASKY, L"Y:"),
    {},
};
const tNKITEMDESC kPathRows[] = {
    PC_CHOICE(PCPROP_MODE, L"Mode:\nPositive\nNegative\nDisabled"),
    PC_CHOICE(PCPROP_ANTIALIAS, L"Anti alias:\nYes\nNo"),
    PC_NUMBER(PCPROP_OPACITY, L"Opacity (%):"),
    PC_CHOICE(PCPROP_FEATHERTYPE, L"Feather type:\nIn\nOut\nBoth\nNone"),
    PC_NUMBER(PCPROP_FEATHER, L"Feather (%):"),
    {},
};
#undef PC_NUMBER
#undef PC_CHOICE
#define PC_GROUP(id, text, refresh, rows) \
    {id, PropItem_CreateLabel, 0, text, nullptr, PanCropProps_OnChange, refresh, rows}
const tNKITEMDESC kPositionGroups[] = {
    PC_GROUP(PCPROP_GROUP_POSITION, L"Position", PanCropProps_RefreshPosition, kPositionRows),
    PC_GROUP(PCPROP_GROUP_ROTATION, L"Rotation", PanCropProps_RefreshRotation, kRotationRows),
    PC_GROUP(PCPROP_GROUP_INTERPOLATION, L"Keyframe interpolation", PanCropProps_RefreshInterpolation,
             kInterpolationRows),
    PC_GROUP(PCPROP_GROUP_SOURCE, L"Source", PanCropProps_RefreshSource, kSourceRows),
    PC_GROUP(PCPROP_GROUP_WORKSPACE, L"Workspace", PanCropProps_RefreshWorkspace, kWorkspaceRows),
    {},
};
const tNKITEMDESC kMaskGroups[] = {
    PC_GROUP(PCPROP_GROUP_MASKPOSITION, L"Position", PanCropProps_RefreshMaskPosition, kMaskPositionRows),
    PC_GROUP(PCPROP_GROUP_PATH, L"Path", PanCropProps_RefreshPath, kPathRows),
    PC_GROUP(PCPROP_GROUP_WORKSPACE, L"Workspace", PanCropProps_RefreshWorkspace, kWorkspaceRows),
    {},
};
#undef PC_GROUP

// The group-state bit of a group: 1 to 4 take bits 0 to 3, 5 to 9 bits 5 to 9.
uint32_t GroupBit(int32_t group)
{
    return group >= 1 && group <= 4 ? 1u << (group - 1) : group >= 5 && group <= 9 ? 1u << group : 0u;
}

// The bits a mode leaves alone: those of the other mode's groups.
uint32_t KeptBits(bool mask)
{
    return mask ? 0x87u : 0x78u;
}

// What the rows are filled from: the record (initialised, or none), the source size and the key
// at the cursor in source pixels.
struct tPCSTATE {
    tEVENT* event = nullptr;
    tPANCROP* record = nullptr;
    double W = 0, H = 0, aspect = 1;
    tPANCROPKEY key = {};
};

tPCSTATE StateNow()
{
    tPCSTATE s;
    tPANCROP* r = PanCropWnd_GetRecord(&s.event);
    PanCropKey_Init(&s.key, 0, 0, -1);
    if (!r || !(r->dwFlags & PCF_INITIALISED))
        return s;
    s.record = r;
    s.W = r->nSourceWidth;
    s.H = r->nSourceHeight;
    s.aspect = r->dPixelAspect < 0.001 ? 1.0 : r->dPixelAspect;
    if (PanCropWnd_GetPositionKeyAtCursor(&s.key))
        PanCropKey_FromSquarePixels(&s.key, s.aspect);
    return s;
}

// The one selected path of the working mask, or null.
CMaskPath* SelectedPath(CMaskShape* shape)
{
    if (!shape || shape->paths.selectedCount != 1)
        return nullptr;
    for (CMaskPath* p = MaskShape_FirstPath(shape); p; p = MaskShape_NextPath(p))
        if (p->links.selected)
            return p;
    return nullptr;
}

// The middle of the anchors' bounding box; false without points.
bool AnchorCentre(CMaskShape* shape, double* x, double* y)
{
    if (!shape)
        return false;
    CMaskBounds b;
    int32_t points = 0;
    MaskShape_GetBounds(shape, 0, &b, &points);
    if (points <= 0 || b.IsEmpty())
        return false;
    *x = (b.left + b.right) / 2;
    *y = (b.top + b.bottom) / 2;
    return true;
}

constexpr int32_t kModeOfIndex[] = {MASKMODE_POSITIVE, MASKMODE_NEGATIVE, MASKMODE_DISABLED};
constexpr int32_t kFeatherOfIndex[] = {MASKFEATHER_IN, MASKFEATHER_OUT, MASKFEATHER_BOTH, MASKFEATHER_NONE};

template <size_t N>
int32_t IndexOf(const int32_t (&table)[N], int32_t value)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value)
            return static_cast<int32_t>(i);
    return 0;
}

// What a number row shows; false when it has nothing to show (the row is greyed).
bool NumberShown(const tPCSTATE& s, int32_t id, double* out)
{
    const tPANCROPKEY& k = s.key;
    tPANCROP* r = s.record;
    switch (id) {
    case PCPROP_WIDTH: *out = k.dWidth; return true;
    case PCPROP_HEIGHT: *out = k.dHeight; return true;
    case PCPROP_CENTERX: *out = k.dCentreX; return true;
    case PCPROP_CENTERY: *out = k.dCentreY; return true;
    case PCPROP_ANGLE: *out = k.dAngle * kDegrees; return true;
    case PCPROP_ROTCENTERX: *out = k.dRotCentreX; return true;
    case PCPROP_ROTCENTERY: *out = k.dRotCentreY; return true;
    case PCPROP_SMOOTHNESS: *out = k.dSmoothness; return true;
    case PCPROP_ZOOM: *out = r ? r->dZoom * 100 : 100; return true;
    case PCPROP_OFFSETX: *out = r ? r->dOffsetX : 0; return true;
    case PCPROP_OFFSETY: *out = r ? r->dOffsetY : 0; return true;
    case PCPROP_GRID: *out = r ? r->nGrid : PANCROP_GRID_DEFAULT; return true;
    case PCPROP_MASKX:
    case PCPROP_MASKY: {
        double x = 0, y = 0;
        if (!r || !AnchorCentre(PanCropWnd_GetMaskWork(), &x, &y))
            return false;
        *out = id == PCPROP_MASKX ? x : y;
        return true;
    }
    case PCPROP_OPACITY:
    case PCPROP_FEATHER: {
        const CMaskPath* p = r ? SelectedPath(PanCropWnd_GetMaskWork()) : nullptr;
        if (!p || p->mode == MASKMODE_DISABLED || (id == PCPROP_FEATHER && p->featherType == MASKFEATHER_NONE))
            return false;
        *out = (id == PCPROP_OPACITY ? p->opacity : p->feather) * 100;
        return true;
    }
    default: return false;
    }
}

// What a choice row shows; false when greyed.
bool ChoiceShown(const tPCSTATE& s, int32_t id, int32_t* out)
{
    tPANCROP* r = s.record;
    switch (id) {
    case PCPROP_KEEPASPECT: {
        bool keep = true;
        if (r)
            keep = s.event && s.event->props.pVideo ? (s.event->props.pVideo->dwSwitches & EVVIDEO_KEEPASPECT) != 0
                                                    : (r->dwFlags & PCF_KEEPASPECT) != 0;
        *out = keep ? 0 : 1;
        return true;
    }
    case PCPROP_STRETCH: *out = !r || (r->dwFlags & PCF_STRETCH) ? 0 : 1; return true;
    default: break;
    }
    const CMaskPath* p = r ? SelectedPath(PanCropWnd_GetMaskWork()) : nullptr;
    if (!p || (id != PCPROP_MODE && p->mode == MASKMODE_DISABLED))
        return false;
    switch (id) {
    case PCPROP_MODE: *out = IndexOf(kModeOfIndex, p->mode); return true;
    case PCPROP_ANTIALIAS: *out = p->antiAlias == 1 ? 0 : 1; return true;
    case PCPROP_FEATHERTYPE: *out = IndexOf(kFeatherOfIndex, p->featherType); return true;
    default: return false;
    }
}

double UnitOf(const tPCSTATE& s, int32_t unit)
{
    return unit == UNIT_W ? s.W : unit == UNIT_H ? s.H : 1.0;
}

void SetGreyed(tNKITEMROW* row, bool greyed)
{
    row->dwState = greyed ? row->dwState | NKITEMROW_DISABLED : row->dwState & ~NKITEMROW_DISABLED;
}

// Fills a group's rows from the record: range, default, steps and value of the numbers, the index
// of the choices.
void FillGroup(CNkItemList* list, tNKITEMROW* group)
{
    if (!list || !group || !group->pDesc)
        return;
    const tPCSTATE s = StateNow();
    for (const tNKITEMDESC* d = group->pDesc->pChildren; d && d->pfnCreateLabel; ++d) {
        tNKITEMROW* row = CNkItemList_FindItem(list, group, d->id, 1);
        if (!row || !row->pCell)
            continue;
        if (const tPCNUMBER* n = NumberSpec(d->id)) {
            auto* cell = static_cast<CNkNumberCell*>(row->pCell);
            cell->m_dMin = n->lo * UnitOf(s, n->loUnit);
            cell->m_dMax = n->hi * UnitOf(s, n->hiUnit);
            cell->m_dDefault = n->def * UnitOf(s, n->defUnit);
            if (d->id == PCPROP_ROTCENTERX || d->id == PCPROP_ROTCENTERY)
                cell->m_dDefault = d->id == PCPROP_ROTCENTERX ? s.key.dCentreX : s.key.dCentreY;
            cell->m_dScale = n->steps[0];
            cell->m_dFineStep = n->steps[1];
            cell->m_dSmallStep = n->steps[2];
            cell->m_dLargeStep = n->steps[3];
            cell->m_nSpinParam = n->flags;
            cell->m_strFormat = n->format;
            double v = cell->m_dDefault;
            const bool have = NumberShown(s, d->id, &v);
            NumberCell_SetValue(cell, have ? v : cell->m_dDefault, TRUE, FALSE);
            SetGreyed(row, !have);
        } else {
            int32_t index = 0;
            const bool have = ChoiceShown(s, d->id, &index);
            ChoiceCell_SetIndex(static_cast<CNkChoiceCell*>(row->pCell), index, TRUE);
            SetGreyed(row, !have);
        }
    }
}

void PanCropProps_RefreshPosition(CNkItemList* list, tNKITEMROW* group, uint32_t) { FillGroup(list, group); }
void PanCropProps_RefreshRotation(CNkItemList* list, tNKITEMROW* group, uint32_t) { FillGroup(list, group); }
void PanCropProps_RefreshInterpolation(CNkItemList* list, tNKITEMROW* group, uint32_t) { FillGroup(list, group); }
void PanCropProps_RefreshSource(CNkItemList* list, tNKITEMROW* group, uint32_t) { FillGroup(list, group); }
void PanCropProps_RefreshWorkspace(CNkItemList* list, tNKITEMROW* group, uint32_t) { FillGroup(list, group); }
void PanCropProps_RefreshMaskPosition(CNkItemList* list, tNKITEMROW* group, uint32_t) { FillGroup(list, group); }
void PanCropProps_RefreshPath(CNkItemList* list, tNKITEMROW* group, uint32_t) { FillGroup(list, group); }

// ---- changes ----

// The clamp rectangle: the workspace, in display units (x times the pixel aspect).
struct tPCCLAMP {
    double left, top, right, bottom;
};

tPCCLAMP ClampOf(const tPCSTATE& s)
{
    return {-4 * s.W * s.aspect, -4 * s.H, 5 * s.W * s.aspect, 5 * s.H};
}

// A move m of a circle's centre c (radius r) along one axis, limited so that the circle stays
// within [lo, hi]; no move when the circle does not fit at all.
double LimitCircleMove(double c, double r, double lo, double hi, double m)
{
    if (lo + r > hi - r)
        return 0;
    return std::clamp(c + m, lo + r, hi - r) - c;
}

// Whether the circle about rotation centre (cx, cy) through the box centre lies in the rectangle.
bool OrbitFits(const tPCCLAMP& c, double cx, double cy, double bx, double by)
{
    const double r = std::hypot(cx - bx, cy - by);
    return cx - r >= c.left - 1e-9 && cx + r <= c.right + 1e-9 && cy - r >= c.top - 1e-9 && cy + r <= c.bottom + 1e-9;
}

// The rotation centre's move on one axis, as far towards m as keeps its orbit in the rectangle.
double LimitRotationCentreMove(const tPCCLAMP& c, const tPANCROPKEY& k, bool xAxis, double m)
{
    auto fits = [&](double t) {
        return xAxis ? OrbitFits(c, k.dRotCentreX + t * m, k.dRotCentreY, k.dCentreX, k.dCentreY)
                     : OrbitFits(c, k.dRotCentreX, k.dRotCentreY + t * m, k.dCentreX, k.dCentreY);
    };
    if (fits(1))
        return m;
    if (!fits(0))
        return 0;
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double t = (lo + hi) / 2;
        (fits(t) ? lo : hi) = t;
    }
    return lo * m;
}

// The position key with one row's value, in display units; false when the value is refused.
bool ApplyPositionRow(const tPCSTATE& s, int32_t id, double v, tPANCROPKEY* k)
{
    const double a = s.aspect;
    const tPCCLAMP clamp = ClampOf(s);
    switch (id) {
    case PCPROP_WIDTH:
    case PCPROP_HEIGHT: {
        // A box less than a pixel across has no picture left to drag back.
        if (std::fabs(v) < 1)
            return false;
        // With the aspect locked the other side follows as it does in a drag.
        const bool horizontal = id == PCPROP_WIDTH;
        PanCropDrag_SetSide(k, horizontal, horizontal ? v * a : v, PanCropWnd_GetLockAspect(), s.W * a, s.H);
        return true;
    }
    case PCPROP_CENTERX:
    case PCPROP_CENTERY: {
        const bool x = id == PCPROP_CENTERX;
        const double r = std::hypot(k->dRotCentreX - k->dCentreX, k->dRotCentreY - k->dCentreY);
        const double m = x ? LimitCircleMove(k->dRotCentreX, r, clamp.left, clamp.right, v * a - k->dCentreX)
                           : LimitCircleMove(k->dRotCentreY, r, clamp.top, clamp.bottom, v - k->dCentreY);
        (x ? k->dCentreX : k->dCentreY) += m;
        (x ? k->dRotCentreX : k->dRotCentreY) += m;
        return true;
    }
    case PCPROP_ANGLE:
        PanCropKey_Rotate(k, v * kRadians - k->dAngle);
        return true;
    case PCPROP_ROTCENTERX:
    case PCPROP_ROTCENTERY: {
        const bool x = id == PCPROP_ROTCENTERX;
        double& c = x ? k->dRotCentreX : k->dRotCentreY;
        const double box = x ? k->dCentreX : k->dCentreY;
        c += LimitRotationCentreMove(clamp, *k, x, (x ? v * a : v) - c);
        if (std::fabs(c - box) < 0.1)
            c = box;
        return true;
    }
    case PCPROP_SMOOTHNESS:
        k->dSmoothness = v;
        return true;
    default:
        return false;
    }
}

// A mask row's value on the working copy; false when nothing changed.
bool ApplyMaskRow(int32_t id, double v, int32_t index)
{
    CMaskShape* shape = PanCropWnd_GetMaskWork();
    if (!shape)
        return false;
    if (id == PCPROP_MASKX || id == PCPROP_MASKY) {
        double cx = 0, cy = 0;
        if (!AnchorCentre(shape, &cx, &cy))
            return false;
        const double off = v - (id == PCPROP_MASKX ? cx : cy);
        bool moved = false;
        for (CMaskPath* p = MaskShape_FirstPath(shape); p; p = MaskShape_NextPath(p)) {
            if (!p->links.selected)
                continue;
            int32_t n = p->points.count;
            for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q)) {
                if (!q->links.selected)
                    continue;
                const tMASKXY to = id == PCPROP_MASKX ? tMASKXY{q->anchor.x + off, q->anchor.y}
                                                      : tMASKXY{q->anchor.x, q->anchor.y + off};
                MaskPoint_MoveTo(q, to);
                moved = true;
            }
        }
        if (moved)
            MaskShape_RecomputeBounds(shape);
        return moved;
    }
    CMaskPath* p = SelectedPath(shape);
    if (!p)
        return false;
    switch (id) {
    case PCPROP_MODE: MaskPath_SetMode(p, kModeOfIndex[std::clamp(index, 0, 2)]); return true;
    case PCPROP_ANTIALIAS: p->antiAlias = index == 0 ? 1 : 0; return true;
    case PCPROP_OPACITY: p->opacity = std::clamp(v * 0.01, 0.0, 1.0); return true;
    case PCPROP_FEATHERTYPE: MaskPath_SetFeatherType(p, kFeatherOfIndex[std::clamp(index, 0, 3)]); return true;
    case PCPROP_FEATHER: p->feather = v * 0.01; return true;
    default: return false;
    }
}

int32_t KindOf(int32_t id)
{
    if (id >= PCPROP_WIDTH && id <= PCPROP_SMOOTHNESS)
        return EDITKIND_PANCROPPOSITIONKEY;
    if (id >= PCPROP_MASKX && id <= PCPROP_FEATHER)
        return EDITKIND_PANCROPMASKKEY;
    return EDITKIND_PANCROPCHANGE;
}

bool IsChoice(int32_t id)
{
    return id == PCPROP_MODE || id == PCPROP_ANTIALIAS || id == PCPROP_FEATHERTYPE || id == PCPROP_KEEPASPECT ||
           id == PCPROP_STRETCH;
}

// Whether the newest undo step is of this kind.
bool TopStepIs(int32_t kind)
{
    int32_t top = 0;
    tUNDOBUFFER* undo = g_CurrentProject ? Project_GetUndoManager(g_CurrentProject) : nullptr;
    return undo && NK_SUCCEEDED(UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(undo), &top)) && top == kind;
}

// The value the row had when its run of changes began: an Esc puts it back.
struct tPCRUN {
    int32_t item = 0;
    double value = 0;
    int32_t index = 0;
};
tPCRUN s_Run;

// The row's value reached the record: the undo step (a new one unless the change continues the
// run of this row), the store, and the window shown again. False when nothing was applied.
bool Apply(const tPCSTATE& s, int32_t id, double v, int32_t index, int32_t phase, double shownValue, int32_t shownIndex)
{
    const int32_t kind = KindOf(id);
    const bool ownEdit = id == PCPROP_KEEPASPECT || id == PCPROP_STRETCH;
    const bool noEdit = id == PCPROP_ZOOM;
    // The first change of a run opens the step; the run's later changes join it.
    const bool joins = !ownEdit && phase == 0 && PanCropWnd_EditRecordNames(id, kind) && TopStepIs(kind);
    tPANCROPKEY key = {};
    if (kind == EDITKIND_PANCROPPOSITIONKEY) {
        if (!PanCropWnd_GetPositionKeyAtCursor(&key) || !ApplyPositionRow(s, id, v, &key))
            return false;
    }
    if (!noEdit && !joins) {
        if (NK_FAILED(PanCropWnd_BeginEdit(id, kind)))
            return false;
        s_Run = {id, shownValue, shownIndex};
    }
    bool ok = true;
    if (kind == EDITKIND_PANCROPPOSITIONKEY) {
        ok = PanCropWnd_StorePositionKey(&key);
    } else if (kind == EDITKIND_PANCROPMASKKEY) {
        ok = ApplyMaskRow(id, v, index) && PanCropWnd_StoreMaskWork();
    } else {
        tPANCROP* r = s.record;
        CProjectLock lock(g_CurrentProject, 1);
        switch (id) {
        case PCPROP_KEEPASPECT:
            if (s.event && s.event->props.pVideo)
                s.event->props.pVideo->dwSwitches = index == 0 ? s.event->props.pVideo->dwSwitches | EVVIDEO_KEEPASPECT
                                                               : s.event->props.pVideo->dwSwitches & ~uint32_t(EVVIDEO_KEEPASPECT);
            else
                r->dwFlags = index == 0 ? r->dwFlags | PCF_KEEPASPECT : r->dwFlags & ~uint32_t(PCF_KEEPASPECT);
            break;
        case PCPROP_STRETCH:
            r->dwFlags = index == 0 ? r->dwFlags | PCF_STRETCH : r->dwFlags & ~uint32_t(PCF_STRETCH);
            break;
        case PCPROP_ZOOM: r->dZoom = v * 0.01; break;
        case PCPROP_OFFSETX: r->dOffsetX = v; break;
        case PCPROP_OFFSETY: r->dOffsetY = v; break;
        case PCPROP_GRID:
            r->nGrid = static_cast<int32_t>(v);
            PanCropWnd_SetGridOption(r->nGrid);
            break;
        default: ok = false; break;
        }
    }
    // The zoom is only how the workspace shows the record: no step, nothing for the renders.
    if (ok && !noEdit)
        PanCropWnd_MarkChanged();
    PanCropWnd_EndEdit();
    if (!ok)
        PanCropWnd_ClearEditRecord();
    PanCropWnd_ShowChange(kind == EDITKIND_PANCROPCHANGE && !ownEdit);
    return ok;
}

// A row's value changed in its popup: phase 0 while the change continues (typed text taken,
// spinning, dragging), 2 when it ends (committed or cancelled), 1 for a choice taken in an open list.
void PanCropProps_OnChange(CNkItemList* list, tNKITEMROW*, tNKITEMROW* row, int32_t code, uint32_t)
{
    if (!list || !row || !row->pDesc || !row->pCell)
        return;
    const int32_t id = row->pDesc->id;
    const int32_t phase = code == NKPOPUPCODE_TRACKING ? 0 : code == NKPOPUPCODE_CHANGED ? 1 : 2;
    const tPCSTATE s = StateNow();
    const bool choice = IsChoice(id);
    double v = 0;
    int32_t index = 0;
    if (choice) {
        index = static_cast<CNkChoiceCell*>(row->pCell)->m_nIndex;
    } else {
        const auto* cell = static_cast<CNkNumberCell*>(row->pCell);
        v = std::isfinite(cell->m_dValue) ? std::clamp(cell->m_dValue, cell->m_dMin, cell->m_dMax) : cell->m_dMin;
    }
    double shown = 0;
    int32_t shownIndex = 0;
    const bool have = s.record && (choice ? ChoiceShown(s, id, &shownIndex) : NumberShown(s, id, &shown));
    // Esc ends a run by putting the value it began with back, within the run's step.
    if (code == NKPOPUPCODE_CANCELLED && s_Run.item == id && PanCropWnd_EditRecordNames(id, KindOf(id))) {
        v = s_Run.value;
        index = s_Run.index;
    }
    bool differs = false;
    if (have) {
        if (choice)
            differs = index != shownIndex;
        else if (id == PCPROP_GRID)
            differs = static_cast<int32_t>(v) != static_cast<int32_t>(shown);
        else
            differs = std::fabs(v - shown) > static_cast<CNkNumberCell*>(row->pCell)->m_dFineStep / 2;
    }
    const int32_t applyPhase = code == NKPOPUPCODE_CANCELLED ? 0 : phase;
    if (differs)
        (void)Apply(s, id, v, index, applyPhase, shown, shownIndex);
    if (phase == 2) {
        PanCropWnd_ClearEditRecord();
        s_Run = {};
    }
    // The rows show the record again: the limited value, or the old one when nothing was applied.
    CNkItemList_Refresh(list);
    if (list->m_hWnd)
        UpdateWindow(list->m_hWnd);
}

const tNKITEMDESC* TableOf(bool mask)
{
    return mask ? kMaskGroups : kPositionGroups;
}

void Install(CNkItemList* list, bool mask, uint32_t groupState)
{
    if (NK_FAILED(CNkItemList_SetItems(list, TableOf(mask))))
        return;
    for (int32_t i = 0; i < CNkItemList_GetRowCount(list); ++i) {
        const tNKITEMROW* row = CNkItemList_GetRow(list, i);
        if (!row || row->nDepth != 0)
            continue;
        const bool want = (groupState & GroupBit(row->pDesc->id)) != 0;
        if (want != ((row->dwState & NKITEMROW_EXPANDED) != 0) && CNkItemList_CanToggle(row))
            CNkItemList_Toggle(list, i);
    }
    CNkItemList_Refresh(list);
}

// The list of the Event Pan/Crop window, whose main window owns it.
class CPanCropPropList : public CNkItemList {
public:
    explicit CPanCropPropList(HWND owner) : m_hOwner(owner) {}
    ~CPanCropPropList() override = default;

    HWND m_hOwner;
};

} // namespace

CNkItemList* PanCropProps_Create(HWND parent, int controlId, bool mask, uint32_t groupState)
{
    auto* list = new CPanCropPropList(parent);
    if (NK_FAILED(CNkItemList_Create(list, parent, controlId))) {
        delete list;
        return nullptr;
    }
    Install(list, mask, groupState);
    if (CNkItemList_GetRowCount(list) == 0) {
        PanCropProps_Destroy(list);
        return nullptr;
    }
    ShowWindow(list->m_hWnd, SW_SHOWNA);
    return list;
}

void PanCropProps_Destroy(CNkItemList* list)
{
    if (!list)
        return;
    // The window may be gone with its parent already; the list's memory goes here.
    if (list->m_hWnd)
        list->DestroyWindow();
    delete list;
}

bool PanCropProps_IsMask(const CNkItemList* list)
{
    const tNKITEMROW* first = list ? CNkItemList_GetRow(list, 0) : nullptr;
    return first && first->pDesc == &kMaskGroups[0];
}

uint32_t PanCropProps_GetGroupState(const CNkItemList* list, uint32_t groupState)
{
    if (!list || CNkItemList_GetRowCount(list) == 0)
        return groupState;
    uint32_t out = groupState & KeptBits(PanCropProps_IsMask(list));
    for (int32_t i = 0; i < CNkItemList_GetRowCount(list); ++i)
        if (const tNKITEMROW* row = CNkItemList_GetRow(list, i);
            row && row->nDepth == 0 && (row->dwState & NKITEMROW_EXPANDED))
            out |= GroupBit(row->pDesc->id);
    return out;
}

void PanCropProps_SetMode(CNkItemList* list, bool mask, uint32_t* groupState)
{
    if (!list || (CNkItemList_GetRowCount(list) > 0 && PanCropProps_IsMask(list) == mask))
        return;
    *groupState = PanCropProps_GetGroupState(list, *groupState);
    Install(list, mask, *groupState);
}

void PanCropProps_Refresh(CNkItemList* list)
{
    if (list && list->m_hWnd)
        CNkItemList_Refresh(list);
}
