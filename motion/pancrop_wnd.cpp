// The Event Pan/Crop window: the dock item in frame slot 22, its main window with the event's name
// and the property list, and the workspace where the position key at the record's cursor is
// dragged over the source frame.
#include "motion/pancrop_wnd.h"

#include <windowsx.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "motion/motion.h"
#include "motion/motion_dock.h"
#include "motion/motion_keys.h"
#include "motion/pancrop_props.h"
#include "framework/itemlist.h"
#include "model/app_state.h"
#include "model/event_groups.h"
#include "model/mask_shape.h"
#include "model/model_util.h"
#include "nkmetric.h"
#include "model/pancrop.h"
#include "model/pancrop_box.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/video_ctx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/keyframes/keyframe_source.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "video/video_engine.h"
#include "include/event.h"
#include "include/project.h"
#include "include/track.h"

// Sets one side of a display-unit key; with lock the other side follows by the old aspect (the
// source's, W x H in display units, for a side of 0), held within its limit (8 times the source)
// and the side scaled back with it.
void PanCropDrag_SetSide(tPANCROPKEY* k, bool horizontal, double size, bool lock, double W, double H)
{
    double& side = horizontal ? k->dWidth : k->dHeight;
    double& other = horizontal ? k->dHeight : k->dWidth;
    if (lock && W > 0 && H > 0) {
        const double ratio = std::fabs(side) < 0.001 ? (horizontal ? H / W : W / H) : other / side;
        const double otherLimit = horizontal ? 8 * H : 8 * W;
        const double want = size * ratio, got = std::clamp(want, -otherLimit, otherLimit);
        other = got;
        if (got != want && want != 0)
            size = size * got / want;
    }
    side = size;
}

namespace {

constexpr wchar_t kMainClass[] = L"Tovin.Class.EventPanCrop.Main";
constexpr wchar_t kWorkspaceClass[] = L"Tovin.Class.EventPanCrop.Workspace";
constexpr uint32_t kFrameSlot = 22;
constexpr int kHeaderHeight = 26, kToolRowHeight = 28, kTopHeight = kHeaderHeight + kToolRowHeight, kPaneWidth = 200,
              kToolbarId = 1004;
constexpr NKRESULT kAccessDenied = static_cast<NKRESULT>(0x80070005);
constexpr int kWorkspaceId = 1005, kStripId = 1006, kStripHeight = 86, kPropsId = 1007;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSnapAngle = 0.08726646259971647;   // 5 degrees
constexpr double kMaxAngle = 628.3185307179586;       // 100 turns
// What the preview must redraw after a change of the picture.
constexpr uint32_t kPreviewChanged = 0x40000;

enum : UINT { PCWM_REFRESH = WM_APP + 0x11 };

constexpr uint64_t kNoId = ~uint64_t(0);

int32_t IdLow(uint64_t id) { return static_cast<int32_t>(uint32_t(id)); }
int32_t IdHigh(uint64_t id) { return static_cast<int32_t>(uint32_t(id >> 32)); }

// What a mask-mode point is over: the path and point ids, and t along a segment.
struct tPANCROPMASKHIT {
    int32_t  code = 0;
    uint64_t path = kNoId, point = kNoId;
    double   t = 0;
};

enum : int32_t { PCMDRAG_NONE = 0, PCMDRAG_MOVE, PCMDRAG_HANDLE, PCMDRAG_BEND };
enum : int32_t { PCMSTYLE_MIRRORED = 0, PCMSTYLE_ALIGNED, PCMSTYLE_FREE };

// The open edit; after a changed one its list, cursor time, row and kind stay, so that the next
// change of the same row at the same time can join its undo step.
struct tPANCROPEDIT {
    bool open = false;
    bool changed = false;
    int32_t kind = 0;
    int32_t list = -1;
    int64_t time = -1;
    int32_t item = 0;   // the property row that opened it; 0 for mouse and menu edits
};

struct tPANCROPWND {
    tDOCKITEM* item = nullptr;
    HWND host = nullptr, main = nullptr, workspace = nullptr;
    CNkItemList* props = nullptr;
    tPROJECT* project = nullptr;
    uint64_t eventId = 0;
    bool bound = false;
    int64_t fitStamp = 0;
    // The drag.
    int32_t hit = PCHIT_NONE;
    POINT last = {0x7FFFFFFF, 0x7FFFFFFF};
    double startAngle = 0;
    bool dragging = false;
    tPANCROPEDIT edit;
    // Options.
    bool snap = false, lockAspect = true, aboutCentre = true;
    int32_t moveConstraint = PCMOVE_FREE;
    int32_t grid = PANCROP_GRID_DEFAULT;
    // The source frame at the cursor.
    std::vector<uint32_t> frame;
    int32_t frameW = 0, frameH = 0;
    int64_t frameTime = -1;
    // The keyframe strip of the record's Position and Mask rows.
    tKEYFRAMESTRIP* strip = nullptr;
    // Mask mode: the working copy of the shape at the cursor, the hit, the drag and the tool.
    CMaskShape* work = nullptr;
    bool workValid = false;
    int64_t workTime = -1;
    uint64_t workEvent = 0;
    tPANCROPMASKHIT mhit;
    int32_t mdrag = PCMDRAG_NONE, mstyle = PCMSTYLE_ALIGNED;
    int32_t maskTool = PCMTOOL_NORMAL;
    bool zoomPress = false;   // the zoom tool's button is down in the workspace
    // The tool toolbar and the preset chooser with its two buttons.
    HWND toolbar = nullptr, presets = nullptr, presetSave = nullptr, presetDelete = nullptr;
    bool presetsMask = false, quiet = false;
};

tPANCROPWND* s_Wnd;
int64_t s_Generation = 1;
// The expanded property groups outlive the window.
uint32_t s_GroupState = PCPROP_GROUPSTATE_DEFAULT;

// ---- the target ----

// The window's event, found again by its id: undo and structural edits make events anew.
tEVENT* Target(tPANCROPWND* w)
{
    if (!w || !w->bound || !w->project || w->project != g_CurrentProject)
        return nullptr;
    tEVENT* e = EventGroup_FindEventById(w->project, nullptr, w->eventId);
    return e && e->nType == TRACKTYPE_VIDEO ? e : nullptr;
}

tPANCROP* Record(tPANCROPWND* w, tEVENT** event = nullptr)
{
    tEVENT* e = Target(w);
    if (event)
        *event = e;
    return e ? Event_GetPanCrop(e, 1) : nullptr;
}

double AspectOf(const tPANCROP* r)
{
    return r->dPixelAspect < 0.001 ? 1.0 : r->dPixelAspect;
}

int64_t CursorOf(const tPANCROP* r, const tEVENT* e)
{
    return std::clamp<int64_t>(r->nCursor, 0, std::max<int64_t>(0, e->nLength - 60));
}

// The position key at the cursor in display units (x times the pixel aspect).
bool KeyAtCursor(tPANCROPWND* w, tPANCROPKEY* key, tPANCROP** record = nullptr, tEVENT** event = nullptr)
{
    tEVENT* e = nullptr;
    tPANCROP* r = Record(w, &e);
    if (!r)
        return false;
    if (NK_FAILED(PanCrop_EvaluateKeyAt(key, r, CursorOf(r, e), nullptr, nullptr)))
        PanCropKey_Init(key, r->nSourceWidth, r->nSourceHeight, CursorOf(r, e));
    PanCropKey_ToSquarePixels(key, AspectOf(r));
    if (record)
        *record = r;
    if (event)
        *event = e;
    return true;
}

// ---- edits: one undo step each ----

uint32_t PartsOfKind(int32_t kind)
{
    switch (kind) {
    case EDITKIND_PANCROPCHANGE: return PANCROP_PART_SETTINGS;
    case EDITKIND_PANCROPKEYFRAME: return PANCROP_PART_POSITION | PANCROP_PART_MASK | PANCROP_PART_STATE;
    case EDITKIND_PANCROPPOSITIONKEY: return PANCROP_PART_POSITION | PANCROP_PART_STATE;
    case EDITKIND_PANCROPMASKKEY: return PANCROP_PART_MASK | PANCROP_PART_STATE;
    case EDITKIND_PANCROPMASKENABLE: case EDITKIND_PANCROPMASKDISABLE: return PANCROP_PART_STATE;
    default: return PANCROP_PART_ALL;
    }
}

NKRESULT BeginEdit(tPANCROPWND* w, int32_t kind, int32_t item = 0)
{
    tEVENT* e = nullptr;
    tPANCROP* r = Record(w, &e);
    if (!e || !r)
        return NK_E_UNEXPECTED;
    if (w->edit.open)
        return NK_S_FALSE;
    NKRESULT hr = EditTx_Begin(w->project, kind, nullptr);
    if (NK_FAILED(hr))
        return hr;
    hr = EditTx_SaveEventPanCrop(w->project, e, UNDOSAVE_EVENTPANCROP, PartsOfKind(kind), 0);
    if (NK_FAILED(hr)) {
        EditTx_End(w->project, 1);
        return hr;
    }
    w->edit = {true, false, kind, r->nCurrentList, CursorOf(r, e), item};
    return NK_S_OK;
}

void EndEdit(tPANCROPWND* w)
{
    if (!w->edit.open)
        return;
    const bool changed = w->edit.changed;
    if (changed)
        EditTx_MarkDirty(w->project);
    (void)EditTx_End(w->project, changed ? 0 : 1);
    if (changed) {
        w->edit.open = false;
        w->edit.changed = false;
    } else {
        w->edit = {};
    }
}

void Refresh(tPANCROPWND* w);
bool MaskMode(tPANCROPWND* w);
const CMaskPath* FieldPath(tPANCROPWND* w);
void DropWork(tPANCROPWND* w);
void DrawMask(tPANCROPWND* w, HDC dc, const tPANCROPVIEW& v);
void UpdateToolbar(tPANCROPWND* w);
void SyncPresets(tPANCROPWND* w);

// Something of the record changed: the renders and the preview see it.
void Touched(tPANCROPWND* w, tEVENT* e)
{
    if (e->pTrack)
        e->pTrack->nChangeCount = Model_BumpCounter(e->pTrack->nChangeCount, 1);
    Model_OrChanges(w->project, PRJCHG_EVENT);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
    w->edit.changed = true;
}

// Stores a display-unit key at the cursor.
bool StoreKey(tPANCROPWND* w, tPANCROPKEY key)
{
    tEVENT* e = nullptr;
    tPANCROP* r = Record(w, &e);
    if (!r)
        return false;
    PanCropKey_FromSquarePixels(&key, AspectOf(r));
    key.h.nTime = CursorOf(r, e);
    const tPANCROPSETKEY q = {PANCROPLIST_POSITION, key.h.nTime, &key, nullptr};
    if (NK_FAILED(PanCrop_SetKey(&q, r)))
        return false;
    Touched(w, e);
    return true;
}

// ---- the view ----

bool ViewOf(tPANCROPWND* w, tPANCROPVIEW* v)
{
    tPANCROP* r = Record(w);
    if (!r || !w->workspace || r->nSourceWidth <= 0 || r->nSourceHeight <= 0)
        return false;
    RECT c;
    GetClientRect(w->workspace, &c);
    const double zoom = std::clamp(r->dZoom, 0.125, 8.0);
    v->aspect = AspectOf(r);
    v->invAspect = 1.0 / v->aspect;
    v->scaleX = zoom * v->aspect;
    v->scaleY = zoom;
    v->invScaleX = 1.0 / v->scaleX;
    v->invScaleY = 1.0 / v->scaleY;
    const double cx = std::floor((c.left + c.right) / 2.0), cy = std::floor((c.top + c.bottom) / 2.0);
    v->originX = cx + v->scaleX * (r->dOffsetX - r->nSourceWidth / 2.0);
    v->originY = cy + v->scaleY * (r->dOffsetY - r->nSourceHeight / 2.0);
    return true;
}

// A display-unit point of the key in the workspace.
POINT ToWorkspace(const tPANCROPVIEW& v, double x, double y)
{
    return {static_cast<LONG>(std::lround(v.originX + v.scaleY * x)), static_cast<LONG>(std::lround(v.originY + v.scaleY * y))};
}

// Fits the source into the workspace the first time this window shows the record.
void FitView(tPANCROPWND* w)
{
    tPANCROP* r = Record(w);
    if (!r || !w->workspace || r->nViewFitStamp == w->fitStamp)
        return;
    RECT c;
    GetClientRect(w->workspace, &c);
    if (c.right <= 0 || c.bottom <= 0 || r->nSourceWidth <= 0 || r->nSourceHeight <= 0)
        return;
    if (r->nViewFitStamp < 0)
        r->nGrid = w->grid;
    const double aspect = AspectOf(r);
    r->dZoom = std::clamp(0.75 * std::min(c.right / (r->nSourceWidth * aspect), double(c.bottom) / r->nSourceHeight),
                          0.125, 8.0);
    r->dOffsetX = r->dOffsetY = 0;
    r->nViewFitStamp = w->fitStamp;
}

// ---- the hit test ----

int32_t HitTest(tPANCROPWND* w, int x, int y)
{
    tPANCROPVIEW v;
    tPANCROPKEY k;
    tPANCROP* r = nullptr;
    if (!ViewOf(w, &v) || !KeyAtCursor(w, &k, &r))
        return PCHIT_NONE;
    double c[4][2];
    PanCropKey_GetCorners(&k, c);
    POINT p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = ToWorkspace(v, c[i][0], c[i][1]);
    auto d2 = [&](POINT a) { return double(a.x - x) * (a.x - x) + double(a.y - y) * (a.y - y); };
    for (int i = 0; i < 4; ++i)
        if (d2(p[i]) <= 49)
            return PCHIT_CORNER0 + i;
    const POINT rc = ToWorkspace(v, k.dRotCentreX, k.dRotCentreY);
    if (d2(rc) <= 49)
        return PCHIT_ROTCENTRE;
    for (int u = 0; u < 4; ++u) {
        const POINT a = p[u], b = p[(u + 1) % 4];
        const double ex = b.x - a.x, ey = b.y - a.y, l2 = ex * ex + ey * ey;
        const double d = (x - a.x) * ex + (y - a.y) * ey;
        if (l2 > 0 && d > 0 && d < l2 && l2 * d2(a) - d * d < 49 * l2)
            return PCHIT_EDGE0 + u;
    }
    // Inside the box: the crossings of the row through the point lie on both sides of it.
    int left = 0, right = 0;
    for (int u = 0; u < 4; ++u) {
        const POINT a = p[u], b = p[(u + 1) % 4];
        if ((a.y <= y) == (b.y <= y))
            continue;
        const double cx = a.x + double(y - a.y) * (b.x - a.x) / double(b.y - a.y);
        (cx < x ? left : right)++;
    }
    if (left && right)
        return PCHIT_MOVE;
    double far2 = 0;
    for (int i = 0; i < 4; ++i)
        far2 = std::max(far2, double(p[i].x - rc.x) * (p[i].x - rc.x) + double(p[i].y - rc.y) * (p[i].y - rc.y));
    if (d2(rc) < 1.21 * far2)
        return PCHIT_ROTATE;
    return PCHIT_PAN;
}

// ---- the drag ----

double Snap(double value, double cell)
{
    return cell > 0 ? std::round(value / cell) * cell : value;
}

double WrapAngle(double a)
{
    while (a <= -kPi)
        a += 2 * kPi;
    while (a > kPi)
        a -= 2 * kPi;
    return a;
}

// Keeps the rotation centre at its place in the box when the box changes size.
void KeepRotationCentre(tPANCROPKEY* k, double oldW, double oldH, double ca, double sa)
{
    const double ox = k->dRotCentreX - k->dCentreX, oy = k->dRotCentreY - k->dCentreY;
    double bx = ox * ca + oy * sa, by = -ox * sa + oy * ca;
    if (std::fabs(oldW) > 1e-9)
        bx *= k->dWidth / oldW;
    if (std::fabs(oldH) > 1e-9)
        by *= k->dHeight / oldH;
    k->dRotCentreX = k->dCentreX + bx * ca - by * sa;
    k->dRotCentreY = k->dCentreY + bx * sa + by * ca;
}

void Drag(tPANCROPWND* w, int x, int y)
{
    tPANCROPVIEW v;
    tPANCROPKEY k;
    tPANCROP* r = nullptr;
    tEVENT* e = nullptr;
    if (!ViewOf(w, &v) || !KeyAtCursor(w, &k, &r, &e))
        return;
    const double zoom = v.scaleY;
    double dx = (x - w->last.x) / zoom, dy = (y - w->last.y) / zoom;
    if (dx == 0 && dy == 0)
        return;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    const bool snap = w->snap != shift, lock = w->lockAspect != ctrl, centre = w->aboutCentre != alt;
    const double W = r->nSourceWidth * v.aspect, H = r->nSourceHeight;
    const double cellX = w->grid > 0 ? W / w->grid : 0, cellY = w->grid > 0 ? H / w->grid : 0;
    double ca = 1, sa = 0;
    PanCrop_SinCos(k.dAngle, &ca, &sa);
    const int32_t code = w->hit;
    if (code == PCHIT_MOVE || code == PCHIT_ROTCENTRE) {
        if (w->moveConstraint == PCMOVE_XONLY)
            dy = 0;
        else if (w->moveConstraint == PCMOVE_YONLY)
            dx = 0;
        double* px = code == PCHIT_MOVE ? &k.dCentreX : &k.dRotCentreX;
        double* py = code == PCHIT_MOVE ? &k.dCentreY : &k.dRotCentreY;
        double nx = std::clamp(*px + dx, -4 * W, 5 * W), ny = std::clamp(*py + dy, -4 * H, 5 * H);
        if (snap) {
            nx = Snap(nx, cellX);
            ny = Snap(ny, cellY);
        }
        const double mx = nx - *px, my = ny - *py;
        if (code == PCHIT_MOVE) {
            k.dRotCentreX += mx;
            k.dRotCentreY += my;
            k.dCentreX = nx;
            k.dCentreY = ny;
        } else {
            k.dRotCentreX = std::fabs(nx - k.dCentreX) < 0.1 ? k.dCentreX : nx;
            k.dRotCentreY = std::fabs(ny - k.dCentreY) < 0.1 ? k.dCentreY : ny;
        }
    } else if (code >= PCHIT_EDGE0 && code <= PCHIT_EDGE0 + 3) {
        const int u = code - PCHIT_EDGE0;
        // The edge's outward direction: up, right, down or left in the box.
        const double ox = u == 1 ? ca : u == 3 ? -ca : u == 0 ? sa : -sa;
        const double oy = u == 1 ? sa : u == 3 ? -sa : u == 0 ? -ca : ca;
        const double s = dx * ox + dy * oy;
        if (std::fabs(s) < 0.001)
            return;
        const bool horizontal = u == 1 || u == 3;
        const double oldW = k.dWidth, oldH = k.dHeight;
        double& size = horizontal ? k.dWidth : k.dHeight;
        const double limit = horizontal ? 8 * W : 8 * H;
        double next = size + (centre ? 2 * s : s);
        if (snap)
            next = Snap(next, (horizontal ? cellX : cellY) * (centre ? 2 : 1));
        next = std::clamp(next, -limit, limit);
        PanCropDrag_SetSide(&k, horizontal, next, lock, W, H);
        if (!centre) {
            const double half = (size - (horizontal ? oldW : oldH)) / 2;
            k.dCentreX += ox * half;
            k.dCentreY += oy * half;
            k.dRotCentreX += ox * half;
            k.dRotCentreY += oy * half;
        }
        KeepRotationCentre(&k, oldW, oldH, ca, sa);
    } else if (code >= PCHIT_CORNER0 && code <= PCHIT_CORNER0 + 3) {
        const int u = code - PCHIT_CORNER0;
        const double sx = (u == 1 || u == 2) ? 1 : -1, sy = (u == 2 || u == 3) ? 1 : -1;
        const double px = (dx * ca + dy * sa) * sx, py = (-dx * sa + dy * ca) * sy;
        const double oldW = k.dWidth, oldH = k.dHeight;
        double nw = oldW + (centre ? 2 * px : px) * (oldW < 0 ? -1 : 1);
        double nh = oldH + (centre ? 2 * py : py) * (oldH < 0 ? -1 : 1);
        if (snap) {
            nw = Snap(nw, cellX * (centre ? 2 : 1));
            nh = Snap(nh, cellY * (centre ? 2 : 1));
        }
        nw = std::clamp(nw, -8 * W, 8 * W);
        nh = std::clamp(nh, -8 * H, 8 * H);
        if (lock) {
            const double ratio = std::fabs(oldW) < 0.001 ? H / W : oldH / oldW;
            if (std::fabs(nw * ratio) <= std::fabs(nh))
                nh = nw * ratio;
            else
                nw = nh / ratio;
        }
        if (std::fabs(nw - oldW) < 0.001 && std::fabs(nh - oldH) < 0.001)
            return;
        k.dWidth = nw;
        k.dHeight = nh;
        if (!centre) {
            const double hx = (nw - oldW) / 2 * sx * (oldW < 0 ? -1 : 1), hy = (nh - oldH) / 2 * sy * (oldH < 0 ? -1 : 1);
            const double mx = hx * ca - hy * sa, my = hx * sa + hy * ca;
            k.dCentreX += mx;
            k.dCentreY += my;
            k.dRotCentreX += mx;
            k.dRotCentreY += my;
        }
        KeepRotationCentre(&k, oldW, oldH, ca, sa);
    } else if (code == PCHIT_ROTATE) {
        const POINT rc = ToWorkspace(v, k.dRotCentreX, k.dRotCentreY);
        double delta = WrapAngle(std::atan2(double(y - rc.y), double(x - rc.x)) - w->startAngle);
        double angle = k.dAngle + delta;
        if (snap) {
            angle = Snap(angle, kSnapAngle);
            delta = angle - k.dAngle;
        }
        angle = std::clamp(angle, -kMaxAngle, kMaxAngle);
        delta = angle - k.dAngle;
        if (delta == 0)
            return;
        w->startAngle = WrapAngle(w->startAngle + delta);
        PanCropKey_Rotate(&k, delta);
    } else if (code == PCHIT_PAN) {
        const double limitX = 4.5 * W, limitY = 4.5 * H;
        r->dOffsetX = std::clamp(r->dOffsetX * v.aspect + dx, -limitX, limitX) / v.aspect;
        r->dOffsetY = std::clamp(r->dOffsetY + dy, -limitY, limitY);
        w->edit.changed = true;
        w->last = {x, y};
        InvalidateRect(w->workspace, nullptr, FALSE);
        PanCropProps_Refresh(w->props);
        return;
    } else {
        return;
    }
    w->last = {x, y};
    if (StoreKey(w, k))
        Refresh(w);
}

// ---- the context menu's commands ----

void MirrorAngle(double* a)
{
    if (*a == 0)
        return;
    const double s = *a < 0 ? -1 : 1, m = std::fabs(*a);
    const double n = std::floor(m / (2 * kPi)) * 2 * kPi, rest = m - n;
    *a = rest <= kPi / 2 ? s * (n - rest) : rest <= 3 * kPi / 2 ? s * (n + 2 * kPi - rest) : s * (n + 4 * kPi - rest);
}

void Command(tPANCROPWND* w, int id)
{
    tPANCROPKEY k;
    tPANCROP* r = nullptr;
    if (!KeyAtCursor(w, &k, &r))
        return;
    const double aspect = AspectOf(r), W = r->nSourceWidth * aspect, H = r->nSourceHeight;
    double ratio = 0;
    switch (id) {
    case PCCMD_RESTORE:
        PanCropKey_Init(&k, r->nSourceWidth, r->nSourceHeight, k.h.nTime);
        PanCropKey_ToSquarePixels(&k, aspect);
        break;
    case PCCMD_CENTER: {
        const double mx = W / 2 - k.dCentreX, my = H / 2 - k.dCentreY;
        k.dCentreX += mx;
        k.dCentreY += my;
        k.dRotCentreX += mx;
        k.dRotCentreY += my;
        break;
    }
    case PCCMD_FLIPH:
        k.dWidth = -k.dWidth;
        k.dCentreX = 2 * k.dRotCentreX - k.dCentreX;
        MirrorAngle(&k.dAngle);
        break;
    case PCCMD_FLIPV:
        k.dHeight = -k.dHeight;
        k.dCentreY = 2 * k.dRotCentreY - k.dCentreY;
        MirrorAngle(&k.dAngle);
        break;
    case PCCMD_MATCHOUTPUT: {
        tVIDEOFORMATDESC timing = {};
        SIZE size = {};
        VideoCtx_GetFormat(w->project, Project_GetVideoCtxIndex(w->project, 0), nullptr, &timing, &size);
        if (size.cy == 0)
            return;
        ratio = size.cx * (timing.dPixelAspect > 0 ? timing.dPixelAspect : 1.0) / (size.cy * aspect);
        break;
    }
    case PCCMD_MATCHSOURCE:
        if (r->nSourceHeight == 0)
            return;
        ratio = double(r->nSourceWidth) / r->nSourceHeight;
        break;
    default:
        return;
    }
    if (id == PCCMD_MATCHOUTPUT || id == PCCMD_MATCHSOURCE) {
        if (ratio == 1.0 || std::fabs(ratio) <= 0.001)
            return;
        // The shown box is in display units: the ratio is of display widths.
        ratio *= aspect;
        const double bw = std::fabs(k.dWidth), bh = std::fabs(k.dHeight);
        if (ratio * bh > bw) {
            k.dWidth = bw;
            k.dHeight = bw / ratio;
        } else {
            k.dWidth = ratio * bh;
            k.dHeight = bh;
        }
    }
    if (NK_FAILED(BeginEdit(w, EDITKIND_PANCROPPOSITIONKEY)))
        return;
    StoreKey(w, k);
    EndEdit(w);
    Refresh(w);
}

// ---- refresh and paint ----

// The property list shows the groups of the record's mode, filled from the record.
void SyncProps(tPANCROPWND* w)
{
    if (!w->props)
        return;
    PanCropProps_SetMode(w->props, MaskMode(w), &s_GroupState);
    PanCropProps_Refresh(w->props);
}

void Refresh(tPANCROPWND* w)
{
    if (!w)
        return;
    if (w->main)
        InvalidateRect(w->main, nullptr, FALSE);
    if (w->workspace) {
        InvalidateRect(w->workspace, nullptr, FALSE);
        UpdateWindow(w->workspace);
    }
    SyncProps(w);
    UpdateToolbar(w);
    SyncPresets(w);
    if (w->strip)
        KeyframeStrip_InvalidateKeys(w->strip);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
}

// The strip over the window's event, found again by its id (undo makes events anew).
void BindStrip(tPANCROPWND* w, bool force)
{
    if (!w->strip)
        return;
    tEVENT* e = Target(w);
    tPANCROP* r = e ? Event_GetPanCrop(e, 1) : nullptr;
    if (!force && w->strip->source.owner == e)
        return;
    tKEYFRAMESOURCE src;
    PanCropKeys_InitSource(&src, r ? e : nullptr);
    if (r)
        src.index = r->nCurrentList;
    KeyframeStrip_SetSource(w->strip, &src);
    if (r)
        KeyframeStrip_SetCursorTime(w->strip, CursorOf(r, e), 0);
}

// The event's source frame at the cursor, kept while the cursor shows the same time.
bool FetchFrame(tPANCROPWND* w, tEVENT* e, tPANCROP* r)
{
    const int32_t W = r->nSourceWidth, H = r->nSourceHeight;
    if (W <= 0 || H <= 0 || int64_t(W) * H > 16 * 1024 * 1024)
        return false;
    const int64_t t = CursorOf(r, e);
    if (W == w->frameW && H == w->frameH && t == w->frameTime)
        return true;
    w->frame.assign(size_t(W) * H, 0);
    w->frameW = W;
    w->frameH = H;
    w->frameTime = -1;
    int64_t media = 0;
    Event_MapToSourceFrame(w->project, e, t, nullptr, nullptr, nullptr, nullptr, &media);
    BITMAPINFOHEADER bih = {sizeof(bih), W, H, 1, 32, BI_RGB};
    if (NK_FAILED(VideoEngine_DrawSourceFrame(w->project, e, std::max<int64_t>(0, media), &bih, w->frame.data(),
                                              nullptr, 0, -1, 0, 0)))
        return false;
    w->frameTime = t;
    return true;
}

void DrawBox(tPANCROPWND* w, HDC dc, const tPANCROPVIEW& v)
{
    tPANCROPKEY k;
    if (!KeyAtCursor(w, &k))
        return;
    double c[4][2];
    PanCropKey_GetCorners(&k, c);
    POINT p[5];
    for (int i = 0; i < 4; ++i)
        p[i] = ToWorkspace(v, c[i][0], c[i][1]);
    p[4] = p[0];
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, dotted);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetBkColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, OPAQUE);
    Polyline(dc, p, 5);
    const POINT rc = ToWorkspace(v, k.dRotCentreX, k.dRotCentreY);
    double far2 = 0;
    for (int i = 0; i < 4; ++i)
        far2 = std::max(far2, double(p[i].x - rc.x) * (p[i].x - rc.x) + double(p[i].y - rc.y) * (p[i].y - rc.y));
    const int ring = static_cast<int>(std::lround(1.1 * std::sqrt(far2)));
    Ellipse(dc, rc.x - ring, rc.y - ring, rc.x + ring + 1, rc.y + ring + 1);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    HBRUSH light = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    for (int i = 0; i < 4; ++i) {
        const RECT h = {p[i].x - 4, p[i].y - 4, p[i].x + 5, p[i].y + 5};
        FillRect(dc, &h, light);
        FrameRect(dc, &h, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        const POINT m = {(p[i].x + p[i + 1].x) / 2, (p[i].y + p[i + 1].y) / 2};
        const RECT e = {m.x - 3, m.y - 3, m.x + 4, m.y + 4};
        FrameRect(dc, &e, light);
    }
    const POINT bc = ToWorkspace(v, k.dCentreX, k.dCentreY);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Ellipse(dc, bc.x - 4, bc.y - 4, bc.x + 5, bc.y + 5);
    SelectObject(dc, light);
    Ellipse(dc, rc.x - 4, rc.y - 4, rc.x + 5, rc.y + 5);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(dotted);
}

void PaintWorkspace(tPANCROPWND* w, HDC target)
{
    MotionDock_PaintBuffered(w->workspace, target, [&](HDC dc, const RECT& c) {
        tEVENT* e = nullptr;
        tPANCROP* r = Record(w, &e);
        tPANCROPVIEW v;
        if (!r || !ViewOf(w, &v)) {
            HBRUSH grey = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
            FillRect(dc, &c, grey);
            DeleteObject(grey);
            return;
        }
        FillRect(dc, &c, GetSysColorBrush(COLOR_APPWORKSPACE));
        const POINT a = ToWorkspace(v, 0, 0);
        const POINT b = ToWorkspace(v, r->nSourceWidth * v.aspect, r->nSourceHeight);
        const RECT f = {a.x, a.y, b.x, b.y};
        if (FetchFrame(w, e, r)) {
            BITMAPINFOHEADER bih = {sizeof(bih), w->frameW, w->frameH, 1, 32, BI_RGB};
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchDIBits(dc, f.left, f.top, f.right - f.left, f.bottom - f.top, 0, 0, w->frameW, w->frameH,
                          w->frame.data(), reinterpret_cast<BITMAPINFO*>(&bih), DIB_RGB_COLORS, SRCCOPY);
        } else {
            HBRUSH grey = CreateHatchBrush(HS_DIAGCROSS, RGB(0x80, 0x80, 0x80));
            FillRect(dc, &f, grey);
            DeleteObject(grey);
        }
        const RECT edge = {f.left, f.top, f.right + 1, f.bottom + 1};
        FrameRect(dc, &edge, GetSysColorBrush(COLOR_3DDKSHADOW));
        if (r->nCurrentList == PANCROPLIST_MASK)
            DrawMask(w, dc, v);
        else
            DrawBox(w, dc, v);
    });
}

// ---- mask mode: the mask key at the cursor, its paths edited in the workspace ----

bool MaskMode(tPANCROPWND* w)
{
    tPANCROP* r = Record(w);
    return r && r->nCurrentList == PANCROPLIST_MASK;
}

uint64_t IdOf(const CMaskNodeLinks& l)
{
    return uint64_t(uint32_t(l.idHigh)) << 32 | uint32_t(l.idLow);
}

// The working copy: the mask shape at the cursor, selections included. It is made again from the
// record after every change from outside; the window's own edits store it back.
CMaskShape* Work(tPANCROPWND* w)
{
    tEVENT* e = nullptr;
    tPANCROP* r = Record(w, &e);
    if (!r) {
        MaskShape_Delete(w->work);
        w->work = nullptr;
        return nullptr;
    }
    const int64_t t = CursorOf(r, e);
    if (w->workValid && w->workTime == t && w->workEvent == w->eventId)
        return w->work;
    MaskShape_Delete(w->work);
    w->work = nullptr;
    tPANCROPMASKKEY key;
    if (NK_SUCCEEDED(PanCrop_EvalMaskKey(r, t, nullptr, &key, nullptr, nullptr)))
        w->work = key.pShape;
    w->workValid = true;
    w->workTime = t;
    w->workEvent = w->eventId;
    return w->work;
}

void DropWork(tPANCROPWND* w)
{
    w->workValid = false;
}

CMaskShape* WorkForEdit(tPANCROPWND* w)
{
    CMaskShape* s = Work(w);
    if (!s && w->workValid && (s = MaskShape_Create(nullptr)) != nullptr)
        w->work = s;
    return s;
}

// Stores a copy of the working shape as the mask key at the cursor; an empty shape stores a key
// without one (the frame is not masked there).
bool StoreMask(tPANCROPWND* w)
{
    tEVENT* e = nullptr;
    tPANCROP* r = Record(w, &e);
    if (!r)
        return false;
    tPANCROPMASKKEY key;
    PanCropMaskKey_Init(&key, CursorOf(r, e));
    tPANCROPMASKKEY now;
    if (NK_SUCCEEDED(PanCrop_EvalMaskKey(r, key.h.nTime, nullptr, &now, nullptr, nullptr))) {
        key.h.nInterpolation = now.h.nInterpolation;
        PanCropMaskKey_Release(&now);
    }
    if (w->work && w->work->paths.count > 0 && !(key.pShape = MaskShape_Create(w->work)))
        return false;
    const tPANCROPSETKEY q = {PANCROPLIST_MASK, key.h.nTime, &key, nullptr};
    if (NK_FAILED(PanCrop_SetKey(&q, r))) {
        PanCropMaskKey_Release(&key);
        return false;
    }
    Touched(w, e);
    return true;
}

tMASKXY WsToSource(const tPANCROPVIEW& v, int x, int y)
{
    return {(x - v.originX) * v.invScaleX, (y - v.originY) * v.invScaleY};
}

POINT SourceToWs(const tPANCROPVIEW& v, const tMASKXY& p)
{
    return {static_cast<LONG>(std::lround(v.originX + v.scaleX * p.x)),
            static_cast<LONG>(std::lround(v.originY + v.scaleY * p.y))};
}

double Dist2(POINT a, int x, int y)
{
    return double(a.x - x) * (a.x - x) + double(a.y - y) * (a.y - y);
}

tMASKBEZIER SegmentOf(const CMaskPoint* a, const CMaskPoint* b)
{
    return {{a->anchor, {a->out.x, a->out.y}, {b->in.x, b->in.y}, b->anchor}};
}

tMASKXY BezierAt(const tMASKBEZIER& c, double t)
{
    const double u = 1 - t, b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * c.p[0].x + b1 * c.p[1].x + b2 * c.p[2].x + b3 * c.p[3].x,
            b0 * c.p[0].y + b1 * c.p[1].y + b2 * c.p[2].y + b3 * c.p[3].y};
}

CMaskPath* HitPath(tPANCROPWND* w)
{
    CMaskShape* s = Work(w);
    return s && w->mhit.path != kNoId ? MaskShape_FindPath(s, IdLow(w->mhit.path), IdHigh(w->mhit.path)) : nullptr;
}

CMaskPoint* HitPoint(tPANCROPWND* w)
{
    CMaskPath* p = HitPath(w);
    return p && w->mhit.point != kNoId ? MaskPath_FindPoint(p, IdLow(w->mhit.point), IdHigh(w->mhit.point)) : nullptr;
}

// Handles of selected points first, then anchors, then segments; the workspace last.
tPANCROPMASKHIT MaskHitTest(tPANCROPWND* w, int x, int y)
{
    tPANCROPMASKHIT hit;
    tPANCROPVIEW v;
    if (!ViewOf(w, &v))
        return hit;
    CMaskShape* s = Work(w);
    double best = 49.0;
    for (int pass = 0; s && pass < 3 && hit.code == 0; ++pass) {
        for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p)) {
            int32_t n = p->points.count;
            for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q)) {
                if (pass == 0 && q->links.selected) {
                    for (int h = 0; h < 2; ++h) {
                        const CMaskTangent& t = h ? q->out : q->in;
                        if (t.x == q->anchor.x && t.y == q->anchor.y)
                            continue;
                        const double d = Dist2(SourceToWs(v, {t.x, t.y}), x, y);
                        if (d <= best) {
                            best = d;
                            hit = {h ? PCMHIT_OUT : PCMHIT_IN, IdOf(p->links), IdOf(q->links), 0};
                        }
                    }
                } else if (pass == 1) {
                    const double d = Dist2(SourceToWs(v, q->anchor), x, y);
                    if (d <= best) {
                        best = d;
                        hit = {PCMHIT_ANCHOR, IdOf(p->links), IdOf(q->links), 0};
                    }
                } else if (pass == 2) {
                    CMaskPoint* next = MaskPoint_Next(q);
                    if (!next || next == q || (!MaskPath_IsClosed(p) && q == MaskPath_LastPoint(p)))
                        continue;
                    const tMASKBEZIER c = SegmentOf(q, next);
                    for (int i = 1; i < 64; ++i) {
                        const double t = i / 64.0;
                        const double d = Dist2(SourceToWs(v, BezierAt(c, t)), x, y);
                        if (d <= best) {
                            best = d;
                            hit = {PCMHIT_SEGMENT, IdOf(p->links), IdOf(q->links), t};
                        }
                    }
                }
            }
        }
    }
    if (hit.code)
        return hit;
    RECT c;
    GetClientRect(w->workspace, &c);
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
        hit.code = PCMHIT_SPACE;
        // One open path with one end alone selected: a Ctrl+click extends it from that end.
        if (s && s->paths.selectedCount == 1) {
            for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p))
                if (p->points.selectedCount == 1 && !MaskPath_IsClosed(p) &&
                    (MaskPath_FirstPoint(p)->links.selected || MaskPath_LastPoint(p)->links.selected))
                    hit.path = IdOf(p->links);
        }
    }
    return hit;
}

void DeselectAll(CMaskShape* s)
{
    for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p)) {
        int32_t n = p->points.count;
        for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q))
            if (q->links.selected)
                MaskPath_DeselectPoint(p, q);
        if (p->links.selected)
            MaskShape_DeselectPath(s, p);
    }
}

void SelectPoint(CMaskShape* s, CMaskPath* p, CMaskPoint* q, bool on)
{
    if (on && !q->links.selected) {
        MaskPath_SelectPoint(p, q);
        if (!p->links.selected)
            MaskShape_SelectPath(s, p);
    } else if (!on && q->links.selected) {
        MaskPath_DeselectPoint(p, q);
        if (p->points.selectedCount == 0 && p->links.selected)
            MaskShape_DeselectPath(s, p);
    }
}

void SelectWholePath(CMaskShape* s, CMaskPath* p)
{
    int32_t n = p->points.count;
    for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q))
        SelectPoint(s, p, q, true);
}

// Removes the selected points: a path left without points goes, the others keep theirs selected.
bool DeleteSelectedPoints(CMaskShape* s)
{
    bool changed = false;
    for (CMaskPath* p = MaskShape_FirstPath(s); p;) {
        const uint64_t pathId = IdOf(p->links);
        if (p->points.selectedCount == 0) {
            p = MaskShape_NextPath(p);
            continue;
        }
        changed = true;
        std::vector<uint64_t> gone;
        int32_t n = p->points.count;
        for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q))
            if (q->links.selected)
                gone.push_back(IdOf(q->links));
        for (uint64_t id : gone) {
            p = MaskShape_FindPath(s, IdLow(pathId), IdHigh(pathId));
            if (CMaskPoint* q = p ? MaskPath_FindPoint(p, IdLow(id), IdHigh(id)) : nullptr)
                MaskPath_RemovePoint(p, q, 1);
        }
        p = MaskShape_FindPath(s, IdLow(pathId), IdHigh(pathId));
        if (p && p->points.count == 0) {
            CMaskPath* next = MaskShape_NextPath(p);
            const uint64_t nextId = next ? IdOf(next->links) : 0;
            MaskShape_RemovePath(s, p, 1);
            p = next ? MaskShape_FindPath(s, IdLow(nextId), IdHigh(nextId)) : nullptr;
            continue;
        }
        if (p)
            SelectWholePath(s, p);
        p = p ? MaskShape_NextPath(p) : nullptr;
    }
    return changed;
}

// A button-down in mask mode: selects, makes or closes; returns whether a drag may follow.
bool MaskClick(tPANCROPWND* w, int x, int y, WPARAM keys)
{
    tPANCROPVIEW v;
    tPANCROP* r = Record(w);
    if (!r || !ViewOf(w, &v))
        return false;
    const bool splitTool = w->maskTool == PCMTOOL_SPLIT;
    // The split tangent tool acts as Ctrl held, but never makes a path in empty space.
    const bool ctrl = ((keys & MK_CONTROL) != 0) != splitTool, shift = (keys & MK_SHIFT) != 0,
               alt = GetKeyState(VK_MENU) < 0;
    const bool addTool = w->maskTool == PCMTOOL_ADD, deleteTool = w->maskTool == PCMTOOL_DELETE;
    const bool create = !splitTool && (addTool ? !ctrl : ctrl);
    w->mhit = MaskHitTest(w, x, y);
    w->mdrag = PCMDRAG_NONE;
    if (!w->mhit.code)
        return false;
    if (NK_FAILED(BeginEdit(w, EDITKIND_PANCROPMASKKEY)))
        return false;
    CMaskShape* s = WorkForEdit(w);
    if (!s) {
        EndEdit(w);
        return false;
    }
    const tMASKXY at = WsToSource(v, x, y);
    bool store = false;
    CMaskPath* p = HitPath(w);
    CMaskPoint* q = HitPoint(w);
    switch (w->mhit.code) {
    case PCMHIT_SPACE: {
        if (!create || deleteTool) {
            DeselectAll(s);
            break;
        }
        CMaskPoint* made = nullptr;
        const bool front = p && !MaskPath_LastPoint(p)->links.selected;
        if (!p)
            p = PanCrop_AddMaskPath(r, s);
        if (p) {
            const uint64_t pathId = IdOf(p->links);
            made = PanCrop_AppendMaskPoint(at, p, r, front ? 1 : 0);
            p = MaskShape_FindPath(s, IdLow(pathId), IdHigh(pathId));
            if (!made && p && p->points.count == 0)
                MaskShape_RemovePath(s, p, 1);
        }
        if (!made)
            break;
        const uint64_t pointId = IdOf(made->links);
        DeselectAll(s);
        made = MaskPath_FindPoint(p, IdLow(pointId), IdHigh(pointId));
        SelectPoint(s, p, made, true);
        // The drag that follows pulls the new point's tangent, mirrored.
        w->mhit = {front ? PCMHIT_IN : PCMHIT_OUT, IdOf(p->links), pointId, 0};
        w->mdrag = PCMDRAG_HANDLE;
        w->mstyle = PCMSTYLE_MIRRORED;
        store = true;
        break;
    }
    case PCMHIT_ANCHOR:
        if (deleteTool) {
            if (alt) {
                MaskPath_RemovePoint(p, q, 1);
                if (p->points.count == 0)
                    MaskShape_RemovePath(s, p, 1);
                else
                    SelectWholePath(s, p);
            } else {
                MaskShape_RemovePath(s, p, 1);
            }
            w->mhit = {};
            store = true;
            break;
        }
        if (ctrl && !MaskPath_IsClosed(p) && p->points.count > 1 && p->points.selectedCount == 1 &&
            ((q == MaskPath_FirstPoint(p) && MaskPath_LastPoint(p)->links.selected) ||
             (q == MaskPath_LastPoint(p) && MaskPath_FirstPoint(p)->links.selected))) {
            // Closing a path turns the mask on.
            MaskPath_Close(p);
            DeselectAll(s);
            SelectWholePath(s, p);
            r->dwFlags |= PCF_MASKENABLED;
            store = true;
            w->mdrag = PCMDRAG_MOVE;
            break;
        }
        if (shift) {
            const bool was = q->links.selected != 0;
            SelectPoint(s, p, q, !was);
            w->mdrag = was ? PCMDRAG_NONE : PCMDRAG_MOVE;
        } else {
            if (!q->links.selected) {
                DeselectAll(s);
                SelectPoint(s, p, q, true);
            }
            w->mdrag = PCMDRAG_MOVE;
        }
        break;
    case PCMHIT_IN:
    case PCMHIT_OUT:
        w->mdrag = PCMDRAG_HANDLE;
        // With Ctrl (or the split tangent tool) a handle drags free of its opposite; a free point's
        // handles then pull each other mirrored.
        w->mstyle = q->kind == MASKPOINT_FREE ? (ctrl ? PCMSTYLE_MIRRORED : PCMSTYLE_FREE)
                                              : (ctrl ? PCMSTYLE_FREE : PCMSTYLE_ALIGNED);
        break;
    case PCMHIT_SEGMENT: {
        CMaskPoint* next = MaskPoint_Next(q);
        if (ctrl && next) {
            // A new anchor at t: the split's handles keep the curve as it was.
            tMASKXY split[5];
            MaskBezier_SplitAt(SegmentOf(q, next), w->mhit.t, split);
            const bool corners = q->kind == MASKPOINT_CORNER && next->kind == MASKPOINT_CORNER;
            const uint64_t pathId = IdOf(p->links), firstId = IdOf(q->links), nextId = IdOf(next->links);
            CMaskPoint* made = PanCrop_InsertMaskPoint(p, r, split[2], split[1], split[3],
                                                       corners ? MASKPOINT_CORNER : MASKPOINT_ALIGNED, q);
            if (!made)
                break;
            const uint64_t madeId = IdOf(made->links);
            p = MaskShape_FindPath(s, IdLow(pathId), IdHigh(pathId));
            CMaskPoint* a = MaskPath_FindPoint(p, IdLow(firstId), IdHigh(firstId));
            CMaskPoint* b = MaskPath_FindPoint(p, IdLow(nextId), IdHigh(nextId));
            if (a->kind != MASKPOINT_CORNER)
                a->out = {split[0].x, split[0].y};
            if (b->kind != MASKPOINT_CORNER)
                b->in = {split[4].x, split[4].y};
            MaskPath_RecomputeBounds(p);
            DeselectAll(s);
            SelectPoint(s, p, MaskPath_FindPoint(p, IdLow(madeId), IdHigh(madeId)), true);
            w->mhit = {PCMHIT_OUT, pathId, madeId, 0};
            w->mdrag = PCMDRAG_HANDLE;
            w->mstyle = PCMSTYLE_ALIGNED;
            store = true;
            break;
        }
        if (!next)
            break;
        if (!shift)
            DeselectAll(s);
        SelectPoint(s, p, q, true);
        SelectPoint(s, p, next, true);
        w->mdrag = PCMDRAG_BEND;
        break;
    }
    default:
        break;
    }
    if (store)
        StoreMask(w);
    if (w->mdrag == PCMDRAG_NONE)
        EndEdit(w);
    Refresh(w);
    return w->mdrag != PCMDRAG_NONE;
}

// A handle of a point kept within the distance from its anchor to the nearest source edge.
tMASKXY LimitHandle(const tPANCROP* r, const tMASKXY& anchor, tMASKXY h)
{
    const double edge = std::max(0.0, std::min({anchor.x, anchor.y, r->nSourceWidth - anchor.x, r->nSourceHeight - anchor.y}));
    const double dx = h.x - anchor.x, dy = h.y - anchor.y, d = std::sqrt(dx * dx + dy * dy);
    if (d > edge && d > 0)
        h = {anchor.x + dx * edge / d, anchor.y + dy * edge / d};
    return h;
}

void ApplyHandle(CMaskPoint* q, int which, const tMASKXY& to, int32_t style)
{
    if (style == PCMSTYLE_FREE)
        MaskTangent_DragFree(q, which, to);
    else if (style == PCMSTYLE_MIRRORED)
        MaskTangent_DragMirrored(q, which, to);
    else
        MaskTangent_DragAligned(q, which, to);
}

void MaskDrag(tPANCROPWND* w, int x, int y)
{
    tPANCROPVIEW v;
    tPANCROP* r = Record(w);
    CMaskShape* s = Work(w);
    if (!r || !s || !ViewOf(w, &v))
        return;
    double dx = (x - w->last.x) * v.invScaleX, dy = (y - w->last.y) * v.invScaleY;
    if (w->moveConstraint == PCMOVE_XONLY)
        dy = 0;
    else if (w->moveConstraint == PCMOVE_YONLY)
        dx = 0;
    w->last = {x, y};
    CMaskPath* p = HitPath(w);
    CMaskPoint* q = HitPoint(w);
    switch (w->mdrag) {
    case PCMDRAG_MOVE:
        for (CMaskPath* path = MaskShape_FirstPath(s); path; path = MaskShape_NextPath(path)) {
            int32_t n = path->points.count;
            for (CMaskPoint* point = MaskPath_FirstPoint(path); point && n-- > 0; point = MaskPoint_Next(point))
                if (point->links.selected)
                    MaskPoint_MoveTo(point, {point->anchor.x + dx, point->anchor.y + dy});
        }
        break;
    case PCMDRAG_HANDLE: {
        if (!q)
            return;
        const int which = w->mhit.code == PCMHIT_IN ? 0 : 1;
        const CMaskTangent& h = which ? q->out : q->in;
        // A new point's handles start on its anchor: the first step pulls from the mouse itself.
        const tMASKXY to = LimitHandle(r, q->anchor, {h.x + dx, h.y + dy});
        ApplyHandle(q, which, to, w->mstyle);
        break;
    }
    case PCMDRAG_BEND: {
        CMaskPoint* next = q ? MaskPoint_Next(q) : nullptr;
        const double t = w->mhit.t, sq = (1 - t) * (1 - t) + t * t;
        if (!next || t <= 0 || t >= 1)
            return;
        const double ka = 1.0 / (3 * t * sq), kb = 1.0 / (3 * (1 - t) * sq);
        const tMASKXY oa = LimitHandle(r, q->anchor, {q->out.x + dx * ka, q->out.y + dy * ka});
        const tMASKXY ib = LimitHandle(r, next->anchor, {next->in.x + dx * kb, next->in.y + dy * kb});
        auto style = [](const CMaskPoint* m) {
            return m->kind == MASKPOINT_FREE ? PCMSTYLE_FREE
                   : m->kind == MASKPOINT_ALIGNED ? PCMSTYLE_ALIGNED : PCMSTYLE_MIRRORED;
        };
        ApplyHandle(q, 1, oa, style(q));
        ApplyHandle(next, 0, ib, style(next));
        break;
    }
    default:
        return;
    }
    (void)p;
    MaskShape_RecomputeBounds(s);
    StoreMask(w);
    Refresh(w);
}

void EndMaskDrag(tPANCROPWND* w)
{
    // A mirrored point whose handle was pulled keeps its shape but moves on aligned.
    if (w->mdrag == PCMDRAG_HANDLE && w->edit.changed)
        if (CMaskPoint* q = HitPoint(w); q && q->kind == MASKPOINT_MIRRORED) {
            MaskPoint_UpdateKind(q, MASKPOINT_ALIGNED);
            StoreMask(w);
        }
    w->mdrag = PCMDRAG_NONE;
}

// Delete in mask mode: the selected points and the paths left empty, one step.
void MaskDelete(tPANCROPWND* w)
{
    CMaskShape* s = Work(w);
    if (!s || s->nSelectedPoints == 0 || NK_FAILED(BeginEdit(w, EDITKIND_PANCROPMASKKEY)))
        return;
    if (DeleteSelectedPoints(s))
        StoreMask(w);
    w->mhit = {};
    EndEdit(w);
    Refresh(w);
}

// Commands on the paths: the selected ones, or every path when none is selected.
void MaskCommand(tPANCROPWND* w, int id)
{
    CMaskShape* s = Work(w);
    tPANCROP* r = Record(w);
    if (!r || NK_FAILED(BeginEdit(w, EDITKIND_PANCROPMASKKEY)))
        return;
    s = WorkForEdit(w);
    bool changed = false;
    if (id == PCCMD_MASK_RESET) {
        changed = s && s->paths.count > 0;
        MaskShape_Delete(w->work);
        w->work = nullptr;
    } else if (id == PCCMD_MASK_SELECTALL || id == PCCMD_MASK_DESELECTALL) {
        for (CMaskPath* p = s ? MaskShape_FirstPath(s) : nullptr; p; p = MaskShape_NextPath(p))
            if (id == PCCMD_MASK_SELECTALL)
                SelectWholePath(s, p);
        if (id == PCCMD_MASK_DESELECTALL && s)
            DeselectAll(s);
    } else if (id == PCCMD_MASK_DELETE) {
        changed = s && DeleteSelectedPoints(s);
    } else if (s) {
        const bool any = s->paths.selectedCount > 0;
        for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p)) {
            if (any && !p->links.selected)
                continue;
            if (id >= PCCMD_MASK_MODE && id < PCCMD_MASK_MODE + 3) {
                changed |= p->mode != id - PCCMD_MASK_MODE;
                MaskPath_SetMode(p, id - PCCMD_MASK_MODE);
            } else if (id >= PCCMD_MASK_FEATHERTYPE && id < PCCMD_MASK_FEATHERTYPE + 4) {
                changed |= p->featherType != id - PCCMD_MASK_FEATHERTYPE;
                MaskPath_SetFeatherType(p, id - PCCMD_MASK_FEATHERTYPE);
            } else if (id == PCCMD_MASK_CLOSE && !MaskPath_IsClosed(p) && p->points.count > 1) {
                MaskPath_Close(p);
                r->dwFlags |= PCF_MASKENABLED;
                changed = true;
            }
        }
    }
    if (changed)
        StoreMask(w);
    EndEdit(w);
    Refresh(w);
}

// The path whose settings the menu shows: the first selected one, else the first.
const CMaskPath* FieldPath(tPANCROPWND* w)
{
    CMaskShape* s = Work(w);
    if (!s)
        return nullptr;
    for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p))
        if (p->links.selected)
            return p;
    return MaskShape_FirstPath(s);
}

void DrawMask(tPANCROPWND* w, HDC dc, const tPANCROPVIEW& v)
{
    CMaskShape* s = Work(w);
    if (!s)
        return;
    tPANCROP* r = Record(w);
    const bool on = r && (r->dwFlags & PCF_MASKENABLED);
    HPEN line = CreatePen(PS_SOLID, 1, on ? RGB(255, 255, 0) : RGB(200, 200, 200));
    HPEN handle = CreatePen(PS_SOLID, 1, RGB(0, 200, 255));
    HGDIOBJ oldPen = SelectObject(dc, line);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (CMaskPath* p = MaskShape_FirstPath(s); p; p = MaskShape_NextPath(p)) {
        std::vector<POINT> pts;
        int32_t n = p->points.count;
        CMaskPoint* first = MaskPath_FirstPoint(p);
        for (CMaskPoint* q = first; q && n-- > 0; q = MaskPoint_Next(q)) {
            CMaskPoint* next = MaskPoint_Next(q);
            if (pts.empty())
                pts.push_back(SourceToWs(v, q->anchor));
            if (!next || next == q || (next == first && !MaskPath_IsClosed(p)))
                break;
            pts.push_back(SourceToWs(v, {q->out.x, q->out.y}));
            pts.push_back(SourceToWs(v, {next->in.x, next->in.y}));
            pts.push_back(SourceToWs(v, next->anchor));
        }
        SelectObject(dc, line);
        if (pts.size() >= 4)
            PolyBezier(dc, pts.data(), static_cast<DWORD>(pts.size()));
        n = p->points.count;
        for (CMaskPoint* q = first; q && n-- > 0; q = MaskPoint_Next(q)) {
            const POINT a = SourceToWs(v, q->anchor);
            if (q->links.selected) {
                SelectObject(dc, handle);
                for (const CMaskTangent* t : {&q->in, &q->out}) {
                    const POINT h = SourceToWs(v, {t->x, t->y});
                    if (h.x == a.x && h.y == a.y)
                        continue;
                    MoveToEx(dc, a.x, a.y, nullptr);
                    LineTo(dc, h.x, h.y);
                    Ellipse(dc, h.x - 3, h.y - 3, h.x + 4, h.y + 4);
                }
            }
            const RECT box = {a.x - 3, a.y - 3, a.x + 4, a.y + 4};
            FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(q->links.selected ? WHITE_BRUSH : BLACK_BRUSH)));
            FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(q->links.selected ? BLACK_BRUSH : WHITE_BRUSH)));
        }
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(line);
    DeleteObject(handle);
}

// ---- the tool toolbar and the presets ----

HNKMETRIC s_PresetStore;

struct tTOOLBUTTON {
    int32_t command;
    const wchar_t* text;
    bool maskOnly, positionOnly;
};
constexpr tTOOLBUTTON kToolButtons[] = {
    {PCCMD_TOOL_NORMAL, L"Normal", false, false},   {PCCMD_TOOL_ADD, L"Add", true, false},
    {PCCMD_TOOL_DELETE, L"Delete", true, false},    {PCCMD_TOOL_SPLIT, L"Split", true, false},
    {PCCMD_TOOL_ZOOM, L"Zoom", false, false},       {PCCMD_SNAP, L"Snap", false, false},
    {PCCMD_LOCKASPECT, L"Aspect", false, true},     {PCCMD_ABOUTCENTRE, L"Center", false, true},
    {PCCMD_MOVEFREE, L"Free", false, false},        {PCCMD_MOVEX, L"X only", false, false},
    {PCCMD_MOVEY, L"Y only", false, false},
};

HWND CreateToolbar(HWND parent, int id)
{
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NORESIZE | CCS_NODIVIDER, 0, 0, 0,
                              kToolRowHeight, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr);
    if (!tb)
        return nullptr;
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(tb, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    for (const tTOOLBUTTON& b : kToolButtons) {
        TBBUTTON button = {};
        button.iBitmap = I_IMAGENONE;
        button.idCommand = b.command;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = BTNS_CHECK | BTNS_AUTOSIZE;
        button.iString = reinterpret_cast<INT_PTR>(b.text);
        SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    }
    return tb;
}

void UpdateToolbar(tPANCROPWND* w)
{
    if (!w->toolbar)
        return;
    const bool bound = Target(w) != nullptr, mask = MaskMode(w);
    if (!mask && w->maskTool != PCMTOOL_NORMAL && w->maskTool != PCMTOOL_ZOOM)
        w->maskTool = PCMTOOL_NORMAL;
    auto set = [&](int32_t id, bool checked, bool shown) {
        SendMessageW(w->toolbar, TB_CHECKBUTTON, id, MAKELPARAM(checked ? TRUE : FALSE, 0));
        SendMessageW(w->toolbar, TB_HIDEBUTTON, id, MAKELPARAM(shown ? FALSE : TRUE, 0));
        SendMessageW(w->toolbar, TB_ENABLEBUTTON, id, MAKELPARAM(bound ? TRUE : FALSE, 0));
    };
    set(PCCMD_TOOL_NORMAL, w->maskTool == PCMTOOL_NORMAL, true);
    set(PCCMD_TOOL_ADD, w->maskTool == PCMTOOL_ADD, mask);
    set(PCCMD_TOOL_DELETE, w->maskTool == PCMTOOL_DELETE, mask);
    set(PCCMD_TOOL_SPLIT, w->maskTool == PCMTOOL_SPLIT, mask);
    set(PCCMD_TOOL_ZOOM, w->maskTool == PCMTOOL_ZOOM, true);
    set(PCCMD_SNAP, w->snap, true);
    set(PCCMD_LOCKASPECT, w->lockAspect, !mask);
    set(PCCMD_ABOUTCENTRE, w->aboutCentre, !mask);
    // One of the three move buttons shows the constraint in force; a press moves to the next.
    set(PCCMD_MOVEFREE, false, w->moveConstraint == PCMOVE_FREE);
    set(PCCMD_MOVEX, false, w->moveConstraint == PCMOVE_XONLY);
    set(PCCMD_MOVEY, false, w->moveConstraint == PCMOVE_YONLY);
}

bool ToolCommand(tPANCROPWND* w, int id)
{
    switch (id) {
    case PCCMD_TOOL_NORMAL: w->maskTool = PCMTOOL_NORMAL; break;
    case PCCMD_TOOL_ADD: if (MaskMode(w)) w->maskTool = PCMTOOL_ADD; break;
    case PCCMD_TOOL_DELETE: if (MaskMode(w)) w->maskTool = PCMTOOL_DELETE; break;
    case PCCMD_TOOL_SPLIT: if (MaskMode(w)) w->maskTool = PCMTOOL_SPLIT; break;
    case PCCMD_TOOL_ZOOM: w->maskTool = PCMTOOL_ZOOM; break;
    case PCCMD_SNAP: w->snap = !w->snap; break;
    case PCCMD_LOCKASPECT: w->lockAspect = !w->lockAspect; break;
    case PCCMD_ABOUTCENTRE: w->aboutCentre = !w->aboutCentre; break;
    case PCCMD_MOVEFREE: w->moveConstraint = PCMOVE_XONLY; break;
    case PCCMD_MOVEX: w->moveConstraint = PCMOVE_YONLY; break;
    case PCCMD_MOVEY: w->moveConstraint = PCMOVE_FREE; break;
    default: return false;
    }
    UpdateToolbar(w);
    return true;
}

// Presets: built-ins first, then the stored ones under consecutive ids (a name and its data).
constexpr int32_t kPositionPresetBase = 2400, kMaskPresetBase = 2450, kMaxPresets = 50;
constexpr const wchar_t* kPositionBuiltIns[] = {L"(Default)", L"1:1 Square aspect ratio", L"4:3 Standard TV aspect ratio",
                                                L"16:9 Widescreen TV aspect ratio", L"1.85:1 Academy aspect ratio"};
constexpr double kBuiltInAspects[] = {0, 1.0, 4.0 / 3.0, 16.0 / 9.0, 1.85};
constexpr wchar_t kUntitled[] = L"(Untitled)";

#pragma pack(push, 1)
struct tPOSITIONPRESET {
    uint32_t head[5];   // time low and high, two reserved words, interpolation
    double   width, height, centreX, centreY, angle, rotX, rotY, smoothness;
};
#pragma pack(pop)
static_assert(sizeof(tPOSITIONPRESET) == 84, "a position preset is 84 bytes");

int32_t BuiltIns(bool mask) { return mask ? 1 : 5; }
int32_t PresetBase(bool mask) { return mask ? kMaskPresetBase : kPositionPresetBase; }

// The preset sub-store for one call.
class CPresetStore {
public:
    CPresetStore()
    {
        if (s_PresetStore && NkMetric_OpenSubKey(&m_store, s_PresetStore, L"Event Pan/Crop") != 0)
            m_store = nullptr;
    }
    ~CPresetStore()
    {
        if (m_store)
            NkMetric_Close(m_store);
    }
    CPresetStore(const CPresetStore&) = delete;
    CPresetStore& operator=(const CPresetStore&) = delete;
    HNKMETRIC get() const { return m_store; }

private:
    HNKMETRIC m_store = nullptr;
};

std::wstring StoredName(HNKMETRIC store, int32_t id)
{
    wchar_t name[260] = L"";
    return store && NkGetMetricString(store, id, name, 260) > 0 ? name : L"";
}

void FillPresets(tPANCROPWND* w)
{
    if (!w->presets)
        return;
    const bool mask = MaskMode(w);
    SendMessageW(w->presets, CB_RESETCONTENT, 0, 0);
    for (int32_t i = 0; i < BuiltIns(mask); ++i)
        SendMessageW(w->presets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mask ? L"(Default)" : kPositionBuiltIns[i]));
    CPresetStore store;
    for (int32_t i = BuiltIns(mask); i < kMaxPresets; ++i) {
        const std::wstring name = StoredName(store.get(), PresetBase(mask) + i - BuiltIns(mask));
        if (name.empty())
            break;
        SendMessageW(w->presets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    w->presetsMask = mask;
}

// Entry 0 when the key at the cursor is the default one; a stored preset stays selected; else
// "(Untitled)".
void SyncPresets(tPANCROPWND* w)
{
    if (!w->presets)
        return;
    if (w->presetsMask != MaskMode(w))
        FillPresets(w);
    tPANCROPKEY k;
    tPANCROP* r = nullptr;
    bool isDefault = false;
    if (MaskMode(w)) {
        CMaskShape* s = Work(w);
        isDefault = !s || s->paths.count == 0;
    } else if (KeyAtCursor(w, &k, &r)) {
        PanCropKey_FromSquarePixels(&k, AspectOf(r));
        isDefault = PanCropKey_IsDefault(&k, r->nSourceWidth, r->nSourceHeight) != 0;
    }
    const LRESULT sel = SendMessageW(w->presets, CB_GETCURSEL, 0, 0);
    if (isDefault)
        SendMessageW(w->presets, CB_SETCURSEL, 0, 0);
    else if (sel == CB_ERR || sel < BuiltIns(MaskMode(w))) {
        SendMessageW(w->presets, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SetWindowTextW(w->presets, kUntitled);
    }
}

bool ApplyPreset(tPANCROPWND* w, int32_t index)
{
    tEVENT* e = nullptr;
    tPANCROP* r = Record(w, &e);
    if (!r || index < 0)
        return false;
    const bool mask = MaskMode(w);
    const double W = std::max(1, r->nSourceWidth), H = std::max(1, r->nSourceHeight);
    CPresetStore store;
    const int32_t id = PresetBase(mask) + index - BuiltIns(mask);
    if (!mask) {
        tPANCROPKEY k;
        PanCropKey_Init(&k, r->nSourceWidth, r->nSourceHeight, CursorOf(r, e));
        if (index >= 1 && index < 5) {
            const double ratio = kBuiltInAspects[index] / AspectOf(r);
            if (ratio * H > W) {
                k.dWidth = W;
                k.dHeight = std::round(W / ratio);
            } else {
                k.dWidth = std::round(ratio * H);
                k.dHeight = H;
            }
        } else if (index >= 5) {
            tPOSITIONPRESET p = {};
            if (NkGetMetricBinary(store.get(), id, &p, sizeof p) != static_cast<int32_t>(sizeof p) ||
                !std::isfinite(p.width + p.height + p.centreX + p.centreY + p.angle + p.rotX + p.rotY + p.smoothness))
                return false;
            k.dWidth = p.width * W;
            k.dHeight = p.height * H;
            k.dCentreX = p.centreX * W;
            k.dCentreY = p.centreY * H;
            k.dAngle = p.angle;
            k.dRotCentreX = p.rotX * W;
            k.dRotCentreY = p.rotY * H;
            k.dSmoothness = p.smoothness;
        }
        if (NK_FAILED(BeginEdit(w, EDITKIND_PANCROPPOSITIONKEY)))
            return false;
        PanCropKey_ToSquarePixels(&k, AspectOf(r));
        const bool ok = StoreKey(w, k);
        EndEdit(w);
        Refresh(w);
        return ok;
    }
    // Mask presets are clipboard lists of one key, normalised to a unit source.
    CMaskShape* shape = nullptr;
    if (index >= 1) {
        int32_t size = 0;
        (void)NkGetMetricBinaryEx(store.get(), id, nullptr, 0, &size);
        if (size <= 0 || size > (4 << 20))
            return false;
        std::vector<uint8_t> data(static_cast<size_t>(size));
        if (NkGetMetricBinary(store.get(), id, data.data(), size) != size)
            return false;
        IStream* stream = SHCreateMemStream(data.data(), static_cast<UINT>(size));
        tNKLIST* keys = nullptr;
        if (!stream || NK_FAILED(NkList_CreateExZ(&keys, sizeof(tPANCROPMASKKEY), 1, 1, 0, 0, nullptr, nullptr))) {
            if (stream)
                stream->Release();
            return false;
        }
        const NKRESULT hr = PanCropKeys_ReadKeys(keys, PANCROPLIST_MASK, stream);
        stream->Release();
        if (NK_SUCCEEDED(hr) && keys->nCount > 0) {
            shape = static_cast<tPANCROPMASKKEY*>(keys->pItems)[0].pShape;
            static_cast<tPANCROPMASKKEY*>(keys->pItems)[0].pShape = nullptr;
        }
        for (int32_t i = 0; i < keys->nCount; ++i)
            PanCropMaskKey_Release(&static_cast<tPANCROPMASKKEY*>(keys->pItems)[i]);
        NkList_Destroy(keys);
        if (!shape)
            return false;
        MaskShape_TransformPaths(shape, tMASKXY{W, H});
        // Paths of a preset get ids of this record, so they never meet another path's id.
        for (CMaskPath* p = MaskShape_FirstPath(shape); p; p = MaskShape_NextPath(p)) {
            const uint64_t id64 = r->nNextPathId++;
            p->links.idLow = IdLow(id64);
            p->links.idHigh = IdHigh(id64);
        }
    }
    if (NK_FAILED(BeginEdit(w, EDITKIND_PANCROPMASKKEY))) {
        MaskShape_Delete(shape);
        return false;
    }
    Work(w);
    MaskShape_Delete(w->work);
    w->work = shape;
    const bool ok = StoreMask(w);
    EndEdit(w);
    Refresh(w);
    return ok;
}

int32_t PresetIndexForSave(tPANCROPWND* w, std::wstring* name)
{
    wchar_t text[260] = L"";
    GetWindowTextW(w->presets, text, 260);
    *name = text;
    const LRESULT sel = SendMessageW(w->presets, CB_GETCURSEL, 0, 0);
    if (sel != CB_ERR)
        return static_cast<int32_t>(sel);
    if (name->empty() || *name == kUntitled)
        return -1;
    const LRESULT found = SendMessageW(w->presets, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (found != CB_ERR)
        return static_cast<int32_t>(found);
    return static_cast<int32_t>(SendMessageW(w->presets, CB_GETCOUNT, 0, 0));
}

// Saves the key at the cursor under the combobox's name: a built-in name cannot be replaced.
NKRESULT SavePreset(tPANCROPWND* w)
{
    tEVENT* e = nullptr;
    tPANCROP* r = Record(w, &e);
    CPresetStore store;
    if (!r || !store.get())
        return NK_E_FAIL;
    std::wstring name;
    const bool mask = MaskMode(w);
    const int32_t index = PresetIndexForSave(w, &name);
    if (index < BuiltIns(mask) || index >= kMaxPresets) {
        if (!w->quiet) {
            wchar_t text[600];
            swprintf(text, 600, L"The preset '%ls' is part of the plug-in and cannot be saved or replaced. Please enter "
                                L"a unique name for the custom preset.", name.c_str());
            MessageBoxW(WindowHook_FrameWindow(), text, L"Event Pan/Crop", MB_OK | MB_ICONEXCLAMATION);
        }
        return kAccessDenied;
    }
    if (index < static_cast<int32_t>(SendMessageW(w->presets, CB_GETCOUNT, 0, 0))) {
        wchar_t text[260] = L"";
        SendMessageW(w->presets, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
        name = text;
    }
    const int32_t id = PresetBase(mask) + index - BuiltIns(mask);
    const double W = std::max(1, r->nSourceWidth), H = std::max(1, r->nSourceHeight);
    int32_t hr;
    if (!mask) {
        tPANCROPKEY k;
        if (!KeyAtCursor(w, &k))
            return NK_E_FAIL;
        PanCropKey_FromSquarePixels(&k, AspectOf(r));
        tPOSITIONPRESET p = {{uint32_t(uint64_t(k.h.nTime)), uint32_t(uint64_t(k.h.nTime) >> 32), k.h.dwReserved[0],
                              k.h.dwReserved[1], uint32_t(k.h.nInterpolation)},
                             k.dWidth / W, k.dHeight / H, k.dCentreX / W, k.dCentreY / H, k.dAngle, k.dRotCentreX / W,
                             k.dRotCentreY / H, k.dSmoothness};
        hr = NkSetMetricBinary(store.get(), id, &p, sizeof p);
    } else {
        tPANCROPMASKKEY key;
        PanCropMaskKey_Init(&key, CursorOf(r, e));
        CMaskShape* s = Work(w);
        if (s && !(key.pShape = MaskShape_Create(s)))
            return NK_E_OUTOFMEMORY;
        if (key.pShape)
            MaskShape_TransformPaths(key.pShape, tMASKXY{1 / W, 1 / H});
        tNKLIST* keys = nullptr;
        IStream* stream = SHCreateMemStream(nullptr, 0);
        hr = stream && NK_SUCCEEDED(NkList_CreateExZ(&keys, sizeof key, 1, 1, 0, 0, nullptr, nullptr)) &&
                     NK_SUCCEEDED(NkList_InsertList(keys, -1, &key, 1))
                 ? PanCropKeys_WriteKeys(stream, keys, PANCROPLIST_MASK)
                 : NK_E_OUTOFMEMORY;
        PanCropMaskKey_Release(&key);
        NkList_Destroy(keys);
        if (NK_SUCCEEDED(hr)) {
            STATSTG st = {};
            std::vector<uint8_t> data;
            LARGE_INTEGER zero = {};
            ULONG got = 0;
            if (SUCCEEDED(stream->Stat(&st, STATFLAG_NONAME)) && st.cbSize.QuadPart < (4 << 20)) {
                data.resize(static_cast<size_t>(st.cbSize.QuadPart));
                stream->Seek(zero, STREAM_SEEK_SET, nullptr);
                stream->Read(data.data(), static_cast<ULONG>(data.size()), &got);
            }
            hr = got == data.size() && !data.empty()
                     ? NkSetMetricBinary(store.get(), id, data.data(), static_cast<int32_t>(data.size()))
                     : NK_E_FAIL;
        }
        if (stream)
            stream->Release();
    }
    if (NK_FAILED(hr))
        return hr;
    if (NK_FAILED(NkSetMetricString(store.get(), id, name.c_str()))) {
        NkDeleteMetric(store.get(), id, NKMETRIC_ANY);
        return NK_E_FAIL;
    }
    FillPresets(w);
    SendMessageW(w->presets, CB_SETCURSEL, index, 0);
    return NK_S_OK;
}

// Deletes the selected stored preset; the later ones move down a place.
NKRESULT DeletePreset(tPANCROPWND* w)
{
    CPresetStore store;
    const bool mask = MaskMode(w);
    const LRESULT sel = SendMessageW(w->presets, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR || !store.get())
        return NK_S_FALSE;
    const int32_t index = static_cast<int32_t>(sel);
    if (index < BuiltIns(mask) || index >= kMaxPresets) {
        if (!w->quiet) {
            wchar_t name[260] = L"", text[600];
            SendMessageW(w->presets, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name));
            swprintf(text, 600, L"The preset '%ls' is part of the plug-in and cannot be deleted.", name);
            MessageBoxW(WindowHook_FrameWindow(), text, L"Event Pan/Crop", MB_OK | MB_ICONEXCLAMATION);
        }
        return kAccessDenied;
    }
    const int32_t base = PresetBase(mask) - BuiltIns(mask);
    int32_t k = index;
    for (; k + 1 < kMaxPresets; ++k) {
        const std::wstring next = StoredName(store.get(), base + k + 1);
        if (next.empty())
            break;
        int32_t size = 0;
        (void)NkGetMetricBinaryEx(store.get(), base + k + 1, nullptr, 0, &size);
        std::vector<uint8_t> data(static_cast<size_t>(std::max(0, size)));
        if (size > 0 && NkGetMetricBinary(store.get(), base + k + 1, data.data(), size) != size)
            break;
        NkSetMetricBinary(store.get(), base + k, data.data(), size);
        NkSetMetricString(store.get(), base + k, next.c_str());
    }
    NkDeleteMetric(store.get(), base + k, NKMETRIC_ANY);
    FillPresets(w);
    SendMessageW(w->presets, CB_SETCURSEL, 0, 0);
    SyncPresets(w);
    return NK_S_OK;
}

// ---- the workspace ----

void CloseItem(tPANCROPWND* w)
{
    if (w->host)
        PostMessageW(w->host, WM_CLOSE, 0, 0);
}

void EndDrag(tPANCROPWND* w)
{
    if (!w->dragging)
        return;
    w->dragging = false;
    w->hit = PCHIT_NONE;
    w->startAngle = 0;
    w->last = {0x7FFFFFFF, 0x7FFFFFFF};
    if (GetCapture() == w->workspace)
        ReleaseCapture();
    if (w->mdrag != PCMDRAG_NONE)
        EndMaskDrag(w);
    EndEdit(w);
    Refresh(w);
}

bool OnKey(tPANCROPWND* w, WPARAM key)
{
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    HWND frame = WindowHook_FrameWindow();
    switch (key) {
    case 'D':
        // D steps through the tools: all five on the mask, normal and zoom on the box.
        if (!ctrl && !shift && GetKeyState(VK_MENU) >= 0) {
            w->maskTool = MaskMode(w) ? (w->maskTool + 1) % 5
                                      : (w->maskTool == PCMTOOL_ZOOM ? PCMTOOL_NORMAL : PCMTOOL_ZOOM);
            UpdateToolbar(w);
        }
        return true;
    case 'X':
        if (ctrl)
            return false;
        w->moveConstraint = w->moveConstraint == PCMOVE_XONLY ? PCMOVE_FREE : PCMOVE_XONLY;
        return true;
    case 'Y':
        if (ctrl) {
            if (frame)
                SendMessageW(frame, WM_COMMAND, ID_EDIT_REDO, 0);
            return true;
        }
        w->moveConstraint = w->moveConstraint == PCMOVE_YONLY ? PCMOVE_FREE : PCMOVE_YONLY;
        return true;
    case 'Z':
        if (ctrl && frame)
            SendMessageW(frame, WM_COMMAND, shift ? ID_EDIT_REDO : ID_EDIT_UNDO, 0);
        return true;
    case VK_F8:
        w->snap = !w->snap;
        return true;
    case VK_DELETE:
        if (!MaskMode(w))
            return false;
        MaskDelete(w);
        return true;
    default:
        return false;
    }
}

int MaskContextMenu(tPANCROPWND* w)
{
    HMENU menu = CreatePopupMenu(), mode = CreatePopupMenu(), feather = CreatePopupMenu();
    if (!menu || !mode || !feather) {
        DestroyMenu(menu);
        DestroyMenu(mode);
        DestroyMenu(feather);
        return 0;
    }
    CMaskShape* s = Work(w);
    const bool any = s && s->nPoints > 0, selected = s && s->nSelectedPoints > 0;
    AppendMenuW(menu, MF_STRING | (any ? 0 : MF_GRAYED), PCCMD_MASK_RESET, L"Reset Mask");
    AppendMenuW(menu, MF_STRING | (any ? 0 : MF_GRAYED), PCCMD_MASK_SELECTALL, L"Select All");
    AppendMenuW(menu, MF_STRING | (selected ? 0 : MF_GRAYED), PCCMD_MASK_DESELECTALL, L"Deselect All");
    AppendMenuW(menu, MF_STRING | (selected ? 0 : MF_GRAYED), PCCMD_MASK_DELETE, L"Delete All Selected");
    AppendMenuW(menu, MF_STRING | (any ? 0 : MF_GRAYED), PCCMD_MASK_CLOSE, L"Close Path");
    const wchar_t* modes[] = {L"Disabled", L"Positive", L"Negative"};
    const wchar_t* feathers[] = {L"None", L"In", L"Out", L"Both"};
    const CMaskPath* p = FieldPath(w);
    for (int i = 0; i < 3; ++i)
        AppendMenuW(mode, MF_STRING | (p && p->mode == i ? MF_CHECKED : 0), PCCMD_MASK_MODE + i, modes[i]);
    for (int i = 0; i < 4; ++i)
        AppendMenuW(feather, MF_STRING | (p && p->featherType == i ? MF_CHECKED : 0), PCCMD_MASK_FEATHERTYPE + i, feathers[i]);
    AppendMenuW(menu, MF_POPUP | (any ? 0 : MF_GRAYED), reinterpret_cast<UINT_PTR>(mode), L"Mode");
    AppendMenuW(menu, MF_POPUP | (any ? 0 : MF_GRAYED), reinterpret_cast<UINT_PTR>(feather), L"Feather");
    POINT pt;
    GetCursorPos(&pt);
    const int id = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y + 4, 0, w->workspace, nullptr);
    DestroyMenu(menu);
    return id;
}

int ContextMenu(tPANCROPWND* w)
{
    if (MaskMode(w))
        return MaskContextMenu(w);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    const wchar_t* texts[] = {L"Restore", L"Center", L"Flip Horizontal", L"Flip Vertical", L"Match Output Aspect",
                              L"Match Source Aspect"};
    for (int i = 0; i < 6; ++i)
        AppendMenuW(menu, MF_STRING, PCCMD_RESTORE + i, texts[i]);
    POINT p;
    GetCursorPos(&p);
    const int id = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y + 4, 0, w->workspace, nullptr);
    DestroyMenu(menu);
    return id;
}

// The view zoomed by a factor (within 12.5 % and 800 %); with a point, the source point under it
// comes to the centre. The view is no edit: nothing goes to the undo list.
void ZoomView(tPANCROPWND* w, const POINT* at, double factor)
{
    tPANCROP* r = Record(w);
    tPANCROPVIEW v;
    if (!r || !ViewOf(w, &v))
        return;
    const double zoom = std::clamp(r->dZoom * factor, 0.125, 8.0);
    double ox = r->dOffsetX, oy = r->dOffsetY;
    if (at) {
        ox = r->nSourceWidth / 2.0 - (at->x - v.originX) * v.invScaleX;
        oy = r->nSourceHeight / 2.0 - (at->y - v.originY) * v.invScaleY;
    }
    if (zoom == r->dZoom && ox == r->dOffsetX && oy == r->dOffsetY)
        return;
    r->dZoom = zoom;
    r->dOffsetX = ox;
    r->dOffsetY = oy;
    InvalidateRect(w->workspace, nullptr, FALSE);
    PanCropProps_Refresh(w->props);
}

LRESULT CALLBACK WorkspaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPANCROPWND* w = s_Wnd;
    if (!w || w->workspace != hwnd)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (w->bound && !Target(w)) {
            // The event went (deleted, or the project closed): the window goes with it.
            w->bound = false;
            CloseItem(w);
        }
        FitView(w);
        PaintWorkspace(w, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            if (MaskMode(w)) {
                const int32_t m = w->dragging ? w->mhit.code : MaskHitTest(w, p.x, p.y).code;
                SetCursor(LoadCursorW(nullptr, w->maskTool == PCMTOOL_DELETE ? IDC_NO
                                               : m == PCMHIT_ANCHOR ? IDC_SIZEALL
                                               : (m == PCMHIT_IN || m == PCMHIT_OUT || m == PCMHIT_SEGMENT) ? IDC_HAND
                                                                                                              : IDC_CROSS));
                return TRUE;
            }
            const int32_t code = w->dragging ? w->hit : HitTest(w, p.x, p.y);
            LPCWSTR cursor = code == PCHIT_MOVE ? IDC_SIZEALL : code == PCHIT_ROTATE ? IDC_CROSS
                             : (code >= PCHIT_CORNER0 && code <= PCHIT_CORNER0 + 3) ? IDC_SIZENWSE
                             : (code >= PCHIT_EDGE0 && code <= PCHIT_EDGE0 + 3) ? ((code - PCHIT_EDGE0) % 2 ? IDC_SIZEWE : IDC_SIZENS)
                             : code == PCHIT_ROTCENTRE ? IDC_HAND : IDC_ARROW;
            SetCursor(LoadCursorW(nullptr, cursor));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (w->dragging)
            return 0;
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // The zoom tool zooms in on the button's release.
        if (w->maskTool == PCMTOOL_ZOOM) {
            if (GetFocus() != hwnd)
                SetFocus(hwnd);
            w->zoomPress = true;
            return 0;
        }
        if (MaskMode(w)) {
            if (GetFocus() != hwnd)
                SetFocus(hwnd);
            if (MaskClick(w, x, y, wParam)) {
                SetCapture(hwnd);
                w->dragging = true;
                w->last = {x, y};
            }
            return 0;
        }
        if (msg == WM_LBUTTONDBLCLK)
            return 0;
        const int32_t code = HitTest(w, x, y);
        if (code == PCHIT_NONE)
            return 0;
        if (NK_FAILED(BeginEdit(w, code == PCHIT_PAN ? EDITKIND_PANCROPCHANGE : EDITKIND_PANCROPPOSITIONKEY)))
            return 0;
        w->hit = code;
        if (code == PCHIT_ROTATE) {
            tPANCROPVIEW v;
            tPANCROPKEY k;
            if (ViewOf(w, &v) && KeyAtCursor(w, &k)) {
                const POINT rc = ToWorkspace(v, k.dRotCentreX, k.dRotCentreY);
                w->startAngle = std::atan2(double(y - rc.y), double(x - rc.x));
            }
        }
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        SetCapture(hwnd);
        w->dragging = true;
        w->last = {x, y};
        return 0;
    }
    case WM_MOUSEMOVE:
        if (w->dragging) {
            const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            if ((x != w->last.x || y != w->last.y) && w->mdrag != PCMDRAG_NONE)
                MaskDrag(w, x, y);
            else if (x != w->last.x || y != w->last.y)
                Drag(w, x, y);
        }
        return 0;
    case WM_LBUTTONUP:
        if (w->maskTool == PCMTOOL_ZOOM && w->zoomPress) {
            w->zoomPress = false;
            const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ZoomView(w, &at, 2);
            return 0;
        }
        EndDrag(w);
        return 0;
    case WM_CAPTURECHANGED:
        if (w->dragging && reinterpret_cast<HWND>(lParam) != hwnd)
            EndDrag(w);
        return 0;
    case WM_RBUTTONUP: {
        if (w->dragging || !Target(w))
            return 0;
        if (w->maskTool == PCMTOOL_ZOOM) {
            const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ZoomView(w, &at, 0.5);
            return 0;
        }
        if (const int id = ContextMenu(w))
            SendMessageW(w->main, WM_COMMAND, id, 0);
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (Record(w)) {
            const int n = std::abs(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
            ZoomView(w, nullptr, std::pow(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1.05 : 0.95, n));
        }
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (OnKey(w, wParam))
            return 0;
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- the main window ----

void Layout(tPANCROPWND* w)
{
    RECT c;
    GetClientRect(w->main, &c);
    const int row = kHeaderHeight + 2;
    if (w->presets)
        MoveWindow(w->presets, 6, row, 150, 200, TRUE);
    if (w->presetSave)
        MoveWindow(w->presetSave, 160, row, 44, kToolRowHeight - 6, TRUE);
    if (w->presetDelete)
        MoveWindow(w->presetDelete, 206, row, 48, kToolRowHeight - 6, TRUE);
    if (w->toolbar)
        MoveWindow(w->toolbar, 260, kHeaderHeight, std::max<LONG>(0, c.right - 260), kToolRowHeight, TRUE);
    const LONG strip = w->strip && w->strip->view.hwnd ? kStripHeight : 0;
    if (w->workspace)
        MoveWindow(w->workspace, kPaneWidth, kTopHeight, std::max<LONG>(0, c.right - kPaneWidth),
                   std::max<LONG>(0, c.bottom - kTopHeight - strip), TRUE);
    if (strip)
        MoveWindow(w->strip->view.hwnd, 0, std::max<LONG>(kTopHeight, c.bottom - strip), c.right, strip, TRUE);
    if (w->props && w->props->m_hWnd)
        MoveWindow(w->props->m_hWnd, 3, kTopHeight, kPaneWidth - 6, std::max<LONG>(0, c.bottom - kTopHeight - strip),
                   TRUE);
}

bool CreateChildren(tPANCROPWND* w, HWND main)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    w->workspace = CreateWindowExW(0, kWorkspaceClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, main,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kWorkspaceId)), instance, nullptr);
    if (!w->workspace)
        return false;
    w->toolbar = CreateToolbar(main, kToolbarId);
    w->presets = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                                 0, 0, 0, 0, main, reinterpret_cast<HMENU>(static_cast<INT_PTR>(PCID_PRESETS)), instance,
                                 nullptr);
    w->presetSave = CreateWindowExW(0, L"BUTTON", L"Save", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, main,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(PCCMD_PRESETSAVE)), instance, nullptr);
    w->presetDelete = CreateWindowExW(0, L"BUTTON", L"Delete", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, main,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(PCCMD_PRESETDELETE)), instance, nullptr);
    if (!w->toolbar || !w->presets || !w->presetSave || !w->presetDelete)
        return false;
    for (HWND h : {w->presets, w->presetSave, w->presetDelete})
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    FillPresets(w);
    w->props = PanCropProps_Create(main, kPropsId, false, s_GroupState);
    if (!w->props)
        return false;
    // Without a strip the window still edits the key at the cursor.
    if (NK_SUCCEEDED(KeyframeStrip_Create(&w->strip, main))) {
        RECT r = {0, 0, 10, 10};
        if (!KeyframeStrip_CreateWindow(w->strip, main, kStripId, &r)) {
            KeyframeStrip_Free(w->strip);
            w->strip = nullptr;
        }
    }
    return true;
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPANCROPWND* w = s_Wnd;
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        w->main = hwnd;
        return CreateChildren(w, hwnd) ? 0 : -1;
    case WM_SIZE:
        Layout(w);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT c;
        GetClientRect(hwnd, &c);
        FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
        tEVENT* e = Target(w);
        wchar_t title[300] = L"";
        if (e)
            swprintf(title, 300, L"Event: %ls", e->pszName && e->pszName[0] ? e->pszName : L"(Untitled)");
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        RECT t = {8, 0, c.right, kHeaderHeight};
        DrawTextW(dc, title, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) >= PCCMD_RESTORE && LOWORD(wParam) <= PCCMD_MATCHSOURCE) {
            Command(w, LOWORD(wParam));
            return 0;
        }
        if (LOWORD(wParam) >= PCCMD_MASK_RESET && LOWORD(wParam) < PCCMD_MASK_LAST) {
            MaskCommand(w, LOWORD(wParam));
            return 0;
        }
        if (ToolCommand(w, LOWORD(wParam)))
            return 0;
        if (LOWORD(wParam) == PCID_PRESETS && HIWORD(wParam) == CBN_SELCHANGE) {
            const LRESULT sel = SendMessageW(w->presets, CB_GETCURSEL, 0, 0);
            if (sel != CB_ERR && !ApplyPreset(w, static_cast<int32_t>(sel)))
                MessageBeep(MB_ICONEXCLAMATION);
            return 0;
        }
        if (LOWORD(wParam) == PCCMD_PRESETSAVE) {
            (void)SavePreset(w);
            return 0;
        }
        if (LOWORD(wParam) == PCCMD_PRESETDELETE) {
            (void)DeletePreset(w);
            return 0;
        }
        break;
    case PCWM_REFRESH:
        BindStrip(w, false);
        DropWork(w);
        Refresh(w);
        return 0;
    case WM_KEYDOWN:
        if (OnKey(w, wParam))
            return 0;
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- the dock item ----

tPANCROPWND* Of(tDOCKITEM* item)
{
    return s_Wnd && s_Wnd->item == item ? s_Wnd : nullptr;
}

// A drag or an edit still open when the item goes ends with it.
void Ended(tPANCROPWND* w)
{
    EndDrag(w);
    EndEdit(w);
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return MotionDock_ClientProc(Of(item), item, msg, wParam, lParam, kMainClass, Ended, OnKey);
}

void OnReparent(tDOCKITEM* item, HWND host)
{
    MotionDock_OnReparent(Of(item), host);
}

NKRESULT OnCreate(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    if (s_Wnd)
        return NK_E_FAIL;   // one Event Pan/Crop window
    if (!MotionDock_RegisterClasses(kMainClass, MainProc, kWorkspaceClass, WorkspaceProc))
        return NK_E_FAIL;
    auto* w = new (std::nothrow) tPANCROPWND();
    if (!w)
        return NK_E_OUTOFMEMORY;
    w->item = item;
    w->fitStamp = s_Generation;
    s_Wnd = w;
    return NK_S_OK;
}

void OnDestroy(tDOCKITEM* item)
{
    tPANCROPWND* w = Of(item);
    if (!w)
        return;
    EndEdit(w);
    s_GroupState = PanCropProps_GetGroupState(w->props, s_GroupState);
    PanCropProps_Destroy(w->props);
    w->props = nullptr;
    KeyframeStrip_Free(w->strip);
    w->strip = nullptr;
    MaskShape_Delete(w->work);
    w->work = nullptr;
    s_Wnd = nullptr;
    delete w;
    // The next window fits the view of every record again.
    if (++s_Generation < 1)
        s_Generation = 1;
    MotionDock_UnregisterClasses(kMainClass, kWorkspaceClass);
}

const tDOCKITEMOPS kOps = {ClientProc, OnReparent, OnCreate, OnDestroy, nullptr, nullptr, nullptr, nullptr};

tPANCROPWND* Create()
{
    tDOCKITEM* item = MotionDock_Create(&kOps, L"Event Pan/Crop", kFrameSlot, 480, 420);
    tPANCROPWND* w = item ? Of(item) : nullptr;
    if (w && !w->main) {
        PostMessageW(WindowHook_DockItemWindow(item), WM_CLOSE, 0, 0);
        return nullptr;
    }
    return w;
}

} // namespace

// ---- public operations ----

int PanCropWnd_Show(const tKEYFRAMESOURCE* source, const RECT*)
{
    tEVENT* e = source ? static_cast<tEVENT*>(source->owner) : nullptr;
    if (!e || e->nType != TRACKTYPE_VIDEO || !g_CurrentProject)
        return 0;
    tPANCROPWND* w = s_Wnd ? s_Wnd : Create();
    if (!w)
        return 0;
    EndDrag(w);
    EndEdit(w);
    w->project = g_CurrentProject;
    w->eventId = e->nId;
    w->bound = true;
    w->frameTime = -1;
    w->mhit = {};
    DropWork(w);
    if (tPANCROP* r = Event_GetPanCrop(e, 1)) {
        if (r->pOwner == nullptr)
            r->pOwner = e;
    }
    if (w->host)
        SetWindowPos(w->host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    FitView(w);
    BindStrip(w, true);
    if (w->main)
        Layout(w);
    Refresh(w);
    return Target(w) ? 1 : 0;
}

void PanCropWnd_Close()
{
    if (s_Wnd && s_Wnd->host)
        DestroyWindow(s_Wnd->host);
}

HWND PanCropWnd_GetMain() { return s_Wnd ? s_Wnd->main : nullptr; }
HWND PanCropWnd_GetWorkspace() { return s_Wnd ? s_Wnd->workspace : nullptr; }
CNkItemList* PanCropWnd_GetProps() { return s_Wnd ? s_Wnd->props : nullptr; }
uint32_t PanCropWnd_GetGroupState()
{
    return PanCropProps_GetGroupState(s_Wnd ? s_Wnd->props : nullptr, s_GroupState);
}
tEVENT* PanCropWnd_GetTarget() { return Target(s_Wnd); }
int32_t PanCropWnd_GetMoveConstraint() { return s_Wnd ? s_Wnd->moveConstraint : PCMOVE_FREE; }

int PanCropWs_GetView(tPANCROPVIEW* view)
{
    return s_Wnd && view && ViewOf(s_Wnd, view) ? 1 : 0;
}

int32_t PanCropWs_HitTest(int x, int y)
{
    return s_Wnd ? HitTest(s_Wnd, x, y) : PCHIT_NONE;
}

void PanCropWnd_ReleaseTarget(tDOCKITEM* item)
{
    // The event is found again by its id at every use: only a drag in progress has to end.
    if (tPANCROPWND* w = Of(item)) {
        EndDrag(w);
        w->frameTime = -1;
        w->mhit = {};
        DropWork(w);
        // The event may be about to go: the strip holds no address of it until the refresh.
        if (w->strip && w->strip->source.owner) {
            tKEYFRAMESOURCE none;
            PanCropKeys_InitSource(&none, nullptr);
            KeyframeStrip_SetSource(w->strip, &none);
        }
        if (w->main)
            PostMessageW(w->main, PCWM_REFRESH, 0, 0);
    }
}

void PanCropWnd_OnChange(uint32_t changes, uint32_t projectChanges)
{
    tPANCROPWND* w = s_Wnd;
    if (!w || !w->bound || !w->main)
        return;
    (void)changes;
    if (projectChanges & (PRJCHG_EVENT | PRJCHG_EVENTLIST | PRJCHG_EVENTMOVED | PRJCHG_TRACKLIST | PRJCHG_TRACKCONTENT)) {
        w->frameTime = -1;
        BindStrip(w, false);
        PostMessageW(w->main, PCWM_REFRESH, 0, 0);
    }
}

void PanCropWnd_KeysChanged(tEVENT* event, int modeChanged)
{
    tPANCROPWND* w = s_Wnd;
    if (!w || !event || Target(w) != event)
        return;
    w->frameTime = -1;
    w->mhit = {};
    if (!w->dragging)
        DropWork(w);
    (void)modeChanged;
    Refresh(w);
}

int32_t PanCropWs_MaskHitTest(int x, int y)
{
    return s_Wnd ? MaskHitTest(s_Wnd, x, y).code : 0;
}

void PanCropWnd_SetPresetStore(HNKMETRIC store)
{
    s_PresetStore = store;
}

HWND PanCropWnd_GetPresetCombo() { return s_Wnd ? s_Wnd->presets : nullptr; }
HWND PanCropWnd_GetToolbar() { return s_Wnd ? s_Wnd->toolbar : nullptr; }

NKRESULT PanCropWnd_SavePresetAs(const wchar_t* name)
{
    if (!s_Wnd || !s_Wnd->presets || !name)
        return NK_E_FAIL;
    SendMessageW(s_Wnd->presets, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextW(s_Wnd->presets, name);
    s_Wnd->quiet = true;
    const NKRESULT hr = SavePreset(s_Wnd);
    s_Wnd->quiet = false;
    return hr;
}

NKRESULT PanCropWnd_DeletePreset(int32_t index)
{
    if (!s_Wnd || !s_Wnd->presets)
        return NK_E_FAIL;
    SendMessageW(s_Wnd->presets, CB_SETCURSEL, index, 0);
    s_Wnd->quiet = true;
    const NKRESULT hr = DeletePreset(s_Wnd);
    s_Wnd->quiet = false;
    return hr;
}

void PanCropWnd_SetMaskTool(int32_t tool)
{
    if (s_Wnd && tool >= PCMTOOL_NORMAL && tool <= PCMTOOL_ZOOM)
        s_Wnd->maskTool = tool;
}

tKEYFRAMESTRIP* PanCropWnd_GetStrip() { return s_Wnd ? s_Wnd->strip : nullptr; }

// ---- what the property list asks of the window ----

tPANCROP* PanCropWnd_GetRecord(tEVENT** event)
{
    if (event)
        *event = nullptr;
    return s_Wnd ? Record(s_Wnd, event) : nullptr;
}

int64_t PanCropWnd_GetCursorTime()
{
    tEVENT* e = nullptr;
    tPANCROP* r = s_Wnd ? Record(s_Wnd, &e) : nullptr;
    return r ? CursorOf(r, e) : -1;
}

bool PanCropWnd_GetPositionKeyAtCursor(tPANCROPKEY* key)
{
    return s_Wnd && KeyAtCursor(s_Wnd, key);
}

bool PanCropWnd_StorePositionKey(const tPANCROPKEY* key)
{
    return s_Wnd && key && StoreKey(s_Wnd, *key);
}

CMaskShape* PanCropWnd_GetMaskWork()
{
    return s_Wnd ? Work(s_Wnd) : nullptr;
}

bool PanCropWnd_StoreMaskWork()
{
    return s_Wnd && StoreMask(s_Wnd);
}

NKRESULT PanCropWnd_BeginEdit(int32_t item, int32_t kind)
{
    if (!s_Wnd)
        return NK_E_UNEXPECTED;
    // A drag or another edit still open: the undo manager is busy with it.
    if (s_Wnd->edit.open)
        return static_cast<NKRESULT>(0x8004E005);
    return BeginEdit(s_Wnd, kind, item);
}

void PanCropWnd_MarkChanged()
{
    tEVENT* e = nullptr;
    if (s_Wnd && Record(s_Wnd, &e))
        Touched(s_Wnd, e);
}

void PanCropWnd_EndEdit()
{
    if (s_Wnd)
        EndEdit(s_Wnd);
}

bool PanCropWnd_EditRecordNames(int32_t item, int32_t kind)
{
    tEVENT* e = nullptr;
    tPANCROP* r = s_Wnd ? Record(s_Wnd, &e) : nullptr;
    if (!r)
        return false;
    const tPANCROPEDIT& d = s_Wnd->edit;
    return !d.open && item != 0 && d.item == item && d.kind == kind && d.list == r->nCurrentList &&
           d.time == CursorOf(r, e);
}

void PanCropWnd_ClearEditRecord()
{
    if (s_Wnd && !s_Wnd->edit.open)
        s_Wnd->edit = {};
}

bool PanCropWnd_GetLockAspect()
{
    return s_Wnd && s_Wnd->lockAspect;
}

void PanCropWnd_SetGridOption(int32_t spacing)
{
    if (s_Wnd)
        s_Wnd->grid = std::clamp<int32_t>(spacing, 8, 64);
}

void PanCropWnd_ShowChange(bool workspaceOnly)
{
    tPANCROPWND* w = s_Wnd;
    if (!w)
        return;
    if (workspaceOnly) {
        if (w->workspace) {
            InvalidateRect(w->workspace, nullptr, FALSE);
            UpdateWindow(w->workspace);
        }
        return;
    }
    if (g_MainTrackView && g_MainTrackView->hwnd)
        InvalidateRect(g_MainTrackView->hwnd, nullptr, FALSE);
    Refresh(w);
}
