// The Event Pan/Crop window's view of the source frame, its hit test and the drag of the position key.
#include "motion/pancrop_wnd_internal.h"

#include <algorithm>
#include <cmath>

// Sets one side of a display-unit key; with lock the other side follows by the old aspect (the
// source's, W x H in display units, for a side of 0), held within its limit (8 times the source)
// and the side scaled back with it.
void PanCropDrag_SetSide(tPANCROPKEY* k, bool horizontal, double size, bool lock, double W, double H)
{
    // These are references into the key, so the ratio has to be read before either side is
    // overwritten.
    double& side = horizontal ? k->dWidth : k->dHeight;
    double& other = horizontal ? k->dHeight : k->dWidth;
    if (lock && W > 0 && H > 0) {
        const double ratio = std::fabs(side) < 0.001 ? (horizontal ? H / W : W / H) : other / side;
        const double otherLimit = horizontal ? 8 * H : 8 * W;
        const double want = size * ratio, got = std::clamp(want, -otherLimit, otherLimit);
        other = got;
        // Scaling the side back keeps the ratio: a 960 x 1080 key over a 1920 x 1080 source, set
        // to width 9600, wants height 10800, gets 8640, and the width becomes 7680.
        if (got != want && want != 0)
            size = size * got / want;
    }
    side = size;
}

namespace {

// ---- the view ----
} // namespace

bool PanCropWnd_ViewOf(tPANCROPWND* w, tPANCROPVIEW* v)
{
    tPANCROP* r = PanCropWnd_Record(w);
    if (!r || !w->workspace || r->nSourceWidth <= 0 || r->nSourceHeight <= 0)
        return false;
    RECT c;
    GetClientRect(w->workspace, &c);
    const double zoom = std::clamp(r->dZoom, 0.125, 8.0);
    v->aspect = PanCropWnd_AspectOf(r);
    // PanCropWnd_AspectOf gives 1.0 for an aspect below 0.001, and the zoom is at least 0.125, so
    // none of these inverses divides by zero.
    v->invAspect = 1.0 / v->aspect;
    v->scaleX = zoom * v->aspect;
    v->scaleY = zoom;
    v->invScaleX = 1.0 / v->scaleX;
    v->invScaleY = 1.0 / v->scaleY;
    const double cx = std::floor((c.left + c.right) / 2.0), cy = std::floor((c.top + c.bottom) / 2.0);
    // The offset is in source pixels and moves the picture from the middle of the workspace. In an
    // 800 x 600 workspace, a 1920 x 1080 source with aspect 1, zoom 0.25 and no offset starts at
    // (160, 165).
    v->originX = cx + v->scaleX * (r->dOffsetX - r->nSourceWidth / 2.0);
    v->originY = cy + v->scaleY * (r->dOffsetY - r->nSourceHeight / 2.0);
    return true;
}

// A display-unit point of the key in the workspace.
POINT PanCropWnd_ToWorkspace(const tPANCROPVIEW& v, double x, double y)
{
    // Both axes use scaleY because a display-unit x already holds the pixel aspect; scaleX would
    // apply it twice.
    return {static_cast<LONG>(std::lround(v.originX + v.scaleY * x)), static_cast<LONG>(std::lround(v.originY + v.scaleY * y))};
}

// Fits the source into the workspace the first time this window shows the record.
void PanCropWnd_FitView(tPANCROPWND* w)
{
    tPANCROP* r = PanCropWnd_Record(w);
    if (!r || !w->workspace || r->nViewFitStamp == w->fitStamp)
        return;
    RECT c;
    GetClientRect(w->workspace, &c);
    // Leaving before the stamp is set lets a later call do the fit, once the workspace has a size.
    if (c.right <= 0 || c.bottom <= 0 || r->nSourceWidth <= 0 || r->nSourceHeight <= 0)
        return;
    if (r->nViewFitStamp < 0)
        r->nGrid = w->grid;
    const double aspect = PanCropWnd_AspectOf(r);
    // The tighter direction fills three quarters of the workspace: 1920 x 1080 in 800 x 600 gives
    // 0.75 * min(0.417, 0.556), about 0.3125, so the source is 600 pixels wide.
    r->dZoom = std::clamp(0.75 * std::min(c.right / (r->nSourceWidth * aspect), double(c.bottom) / r->nSourceHeight),
                          0.125, 8.0);
    r->dOffsetX = r->dOffsetY = 0;
    r->nViewFitStamp = w->fitStamp;
}

namespace {

// ---- the hit test ----
} // namespace

// Tests run by priority and the first match wins: corners, rotation centre, edges, inside, the
// ring around the box, then pan. Corners must come before edges, and edges before the inside, or
// the larger target would hide the smaller one.
int32_t PanCropWnd_HitTest(tPANCROPWND* w, int x, int y)
{
    tPANCROPVIEW v;
    tPANCROPKEY k;
    tPANCROP* r = nullptr;
    if (!PanCropWnd_ViewOf(w, &v) || !PanCropWnd_KeyAtCursor(w, &k, &r))
        return PCHIT_NONE;
    double c[4][2];
    PanCropKey_GetCorners(&k, c);
    POINT p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = PanCropWnd_ToWorkspace(v, c[i][0], c[i][1]);
    // Distances stay squared to save the root, so 49 below stands for a reach of 7 workspace
    // pixels.
    auto d2 = [&](POINT a) { return double(a.x - x) * (a.x - x) + double(a.y - y) * (a.y - y); };
    for (int i = 0; i < 4; ++i)
        if (d2(p[i]) <= 49)
            return PCHIT_CORNER0 + i;
    const POINT rc = PanCropWnd_ToWorkspace(v, k.dRotCentreX, k.dRotCentreY);
    if (d2(rc) <= 49)
        return PCHIT_ROTCENTRE;
    for (int u = 0; u < 4; ++u) {
        const POINT a = p[u], b = p[(u + 1) % 4];
        const double ex = b.x - a.x, ey = b.y - a.y, l2 = ex * ex + ey * ey;
        const double d = (x - a.x) * ex + (y - a.y) * ey;
        // d places the point along the edge and must fall between its ends. l2 * d2(a) - d * d is
        // the squared cross product, so the last test asks for less than 7 pixels from the line
        // without a division.
        if (l2 > 0 && d > 0 && d < l2 && l2 * d2(a) - d * d < 49 * l2)
            return PCHIT_EDGE0 + u;
    }
    // Inside the box: the crossings of the row through the point lie on both sides of it.
    int left = 0, right = 0;
    for (int u = 0; u < 4; ++u) {
        const POINT a = p[u], b = p[(u + 1) % 4];
        // Counting an end on the row as above it makes a corner count once, and skips level edges,
        // which would divide by zero below.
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
    // 1.21 is 1.1 squared: with the farthest corner 100 pixels from the rotation centre, rotation
    // is offered out to 110 pixels.
    if (d2(rc) < 1.21 * far2)
        return PCHIT_ROTATE;
    return PCHIT_PAN;
}

namespace {

// ---- the drag ----
} // namespace

double PanCropWnd_Snap(double value, double cell)
{
    // A cell of 0, which a grid of 0 gives, turns snapping off.
    return cell > 0 ? std::round(value / cell) * cell : value;
}

namespace {

double WrapAngle(double a)
{
    // The result lies above -pi and up to pi, so a turn of 350 degrees becomes -10.
    while (a <= -kPi)
        a += 2 * kPi;
    while (a > kPi)
        a -= 2 * kPi;
    return a;
}

// Keeps the rotation centre at its place in the box when the box changes size.
void KeepRotationCentre(tPANCROPKEY* k, double oldW, double oldH, double ca, double sa)
{
    // The key must already have its new size, and its rotation centre must have moved along with
    // the box centre, so that this offset is still the old one. It is turned into box axes, scaled
    // and turned back: 50 right of centre at width 200 becomes 100 at width 400.
    const double ox = k->dRotCentreX - k->dCentreX, oy = k->dRotCentreY - k->dCentreY;
    double bx = ox * ca + oy * sa, by = -ox * sa + oy * ca;
    if (std::fabs(oldW) > 1e-9)
        bx *= k->dWidth / oldW;
    if (std::fabs(oldH) > 1e-9)
        by *= k->dHeight / oldH;
    k->dRotCentreX = k->dCentreX + bx * ca - by * sa;
    k->dRotCentreY = k->dCentreY + bx * sa + by * ca;
}

} // namespace

// Applies the pointer's movement since w->last to the key at the cursor, read afresh on each call.
// It opens no undo step itself.
void PanCropWnd_Drag(tPANCROPWND* w, int x, int y)
{
    tPANCROPVIEW v;
    tPANCROPKEY k;
    tPANCROP* r = nullptr;
    tEVENT* e = nullptr;
    if (!PanCropWnd_ViewOf(w, &v) || !PanCropWnd_KeyAtCursor(w, &k, &r, &e))
        return;
    const double zoom = v.scaleY;
    double dx = (x - w->last.x) / zoom, dy = (y - w->last.y) / zoom;
    if (dx == 0 && dy == 0)
        return;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    // Each held key inverts its option for as long as it is down: Shift the snapping, Ctrl the
    // aspect lock, Alt sizing about the centre.
    const bool snap = w->snap != shift, lock = w->lockAspect != ctrl, centre = w->aboutCentre != alt;
    const double W = r->nSourceWidth * v.aspect, H = r->nSourceHeight;
    // The grid is a number of cells across the source, so 16 over a width of 1920 gives cells of
    // 120.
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
            nx = PanCropWnd_Snap(nx, cellX);
            ny = PanCropWnd_Snap(ny, cellY);
        }
        // px and py point into k, so the shift has to be taken before the centre is overwritten.
        const double mx = nx - *px, my = ny - *py;
        if (code == PCHIT_MOVE) {
            k.dRotCentreX += mx;
            k.dRotCentreY += my;
            k.dCentreX = nx;
            k.dCentreY = ny;
        } else {
            // Within 0.1 units of the box centre, the rotation centre takes its exact value, each
            // axis on its own.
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
        // About the centre both edges move, so the size changes by twice the movement and the
        // dragged edge keeps up with the pointer. The snap cell doubles for the same reason.
        double next = size + (centre ? 2 * s : s);
        if (snap)
            next = PanCropWnd_Snap(next, (horizontal ? cellX : cellY) * (centre ? 2 : 1));
        next = std::clamp(next, -limit, limit);
        PanCropDrag_SetSide(&k, horizontal, next, lock, W, H);
        if (!centre) {
            // size refers into the key and is read again here, since the aspect lock may have cut
            // it below next. Moving the centre by half the change holds the opposite edge still:
            // 200 to 210 shifts it by 5.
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
        // The movement is turned into box axes and signed so that positive means outward from the
        // box at this corner.
        const double px = (dx * ca + dy * sa) * sx, py = (-dx * sa + dy * ca) * sy;
        const double oldW = k.dWidth, oldH = k.dHeight;
        // A flipped side grows away from zero: -200 dragged outward by 10 about the centre becomes
        // -220.
        double nw = oldW + (centre ? 2 * px : px) * (oldW < 0 ? -1 : 1);
        double nh = oldH + (centre ? 2 * py : py) * (oldH < 0 ? -1 : 1);
        if (snap) {
            nw = PanCropWnd_Snap(nw, cellX * (centre ? 2 : 1));
            nh = PanCropWnd_Snap(nh, cellY * (centre ? 2 : 1));
        }
        nw = std::clamp(nw, -8 * W, 8 * W);
        nh = std::clamp(nh, -8 * H, 8 * H);
        if (lock) {
            const double ratio = std::fabs(oldW) < 0.001 ? H / W : oldH / oldW;
            // The smaller candidate wins, so neither side exceeds its clamp. From 1920 x 1080 to
            // 2400 x 1200, the height would need 1350, so the width becomes 2133.3 instead. A
            // ratio of 0 takes the first branch, so the division is never by zero.
            if (std::fabs(nw * ratio) <= std::fabs(nh))
                nh = nw * ratio;
            else
                nw = nh / ratio;
        }
        // w->last is left alone here, so small movements add up until the size changes, or reaches
        // the next snap cell.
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
        const POINT rc = PanCropWnd_ToWorkspace(v, k.dRotCentreX, k.dRotCentreY);
        // Wrapping keeps the step small when the pointer crosses the -pi/pi seam of atan2.
        double delta = WrapAngle(std::atan2(double(y - rc.y), double(x - rc.x)) - w->startAngle);
        double angle = k.dAngle + delta;
        if (snap) {
            angle = PanCropWnd_Snap(angle, kSnapAngle);
            delta = angle - k.dAngle;
        }
        angle = std::clamp(angle, -kMaxAngle, kMaxAngle);
        delta = angle - k.dAngle;
        if (delta == 0)
            return;
        // Only the turn really applied is taken off: with the pointer 7 degrees on and a snap to
        // 5, the other 2 count towards the next step.
        w->startAngle = WrapAngle(w->startAngle + delta);
        PanCropKey_Rotate(&k, delta);
    } else if (code == PCHIT_PAN) {
        const double limitX = 4.5 * W, limitY = 4.5 * H;
        // The stored offset is in source pixels and dx in display units, hence the aspect both
        // ways.
        r->dOffsetX = std::clamp(r->dOffsetX * v.aspect + dx, -limitX, limitX) / v.aspect;
        r->dOffsetY = std::clamp(r->dOffsetY + dy, -limitY, limitY);
        // Panning changes the view and stores no key, so the step is marked changed here instead
        // of by PanCropWnd_Touched.
        w->edit.changed = true;
        w->last = {x, y};
        InvalidateRect(w->workspace, nullptr, FALSE);
        PanCropProps_Refresh(w->props);
        return;
    } else {
        return;
    }
    w->last = {x, y};
    if (PanCropWnd_StoreKey(w, k))
        PanCropWnd_Refresh(w);
}
