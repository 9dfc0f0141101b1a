/*
 * Moves, turns, scales and measures a pan/crop quadrilateral through its four corners. Rotate,
 * GetBounds and Scale build the result in a local box and store it last, so the output may be the
 * input; Offset works in place and returns its box. The angle field links the functions: Rotate
 * adds to it, and the width and height functions read it to choose how they measure.
 */
#include "model/pancrop_box.h"

#include <cmath>

void PanCrop_SinCos(double angle, double* cosine, double* sine)
{
    double c = std::cos(angle), s = std::sin(angle);
    // At a quarter turn the library cosine is about 6e-17, not 0; snapping it and setting the sine
    // to exactly 1 or -1 keeps that residue out of later products.
    if (std::fabs(c) < 1e-6) {
        c = 0.0;
        s = s >= 0.0 ? 1.0 : -1.0;
    } else if (std::fabs(s) < 1e-6) {
        s = 0.0;
        c = c >= 0.0 ? 1.0 : -1.0;
    }
    *cosine = c;
    *sine = s;
}

tPANCROPBOX* PanCropBox_Offset(tPANCROPBOX* box, float dx, float dy)
{
    for (tPANCROPPOINT& p : box->corner) {
        p.x += dx;
        p.y += dy;
    }
    box->centre.x += dx;
    box->centre.y += dy;
    return box;
}

void PanCropBox_Rotate(tPANCROPBOX* out, const tPANCROPBOX* in, double angle, const tPANCROPPOINT* centre)
{
    if (angle == 0.0) {
        *out = *in;
        return;
    }
    tPANCROPBOX work = *in;
    const tPANCROPPOINT c = centre ? *centre : work.centre;
    const double cs = std::cos(angle), sn = std::sin(angle);
    for (tPANCROPPOINT& p : work.corner) {
        p.x = static_cast<float>(p.x - c.x);          // stored back in single precision
        const double dy = static_cast<double>(p.y) - c.y;
        const double dx = p.x;
        p.x = static_cast<float>(dx * cs - dy * sn);
        p.y = static_cast<float>(dx * sn + dy * cs);
        p.x = static_cast<float>(p.x + c.x);
        p.y = static_cast<float>(p.y + c.y);
    }
    work.angle += angle;
    *out = work;
}

void PanCropBox_GetBounds(tPANCROPBOX* out, const tPANCROPBOX* in)
{
    tPANCROPBOX r = *in;
    float minX = 1000000.0f, minY = 1000000.0f, maxX = -1000000.0f, maxY = -1000000.0f;
    for (const tPANCROPPOINT& p : in->corner) {
        if (!(minX < p.x)) minX = p.x;
        if (!(minY < p.y)) minY = p.y;
        if (!(maxX > p.x)) maxX = p.x;
        if (!(maxY > p.y)) maxY = p.y;
    }
    r.corner[0].x = minX; r.corner[0].y = minY;
    r.corner[1].x = maxX; r.corner[1].y = minY;
    r.corner[2].x = maxX; r.corner[2].y = maxY;
    r.corner[3].x = minX; r.corner[3].y = maxY;
    *out = r;
}

void PanCropBox_Scale(tPANCROPBOX* out, const tPANCROPBOX* in, float cx, float cy, float sx, float sy)
{
    tPANCROPBOX r = *in;
    // Scales about (cx, cy), which stays put: with cx 10 and sx 2, x 15 becomes 20. A negative
    // factor mirrors.
    auto scale = [&](tPANCROPPOINT& p) {
        p.x = (p.x - cx) * sx + cx;
        p.y = (p.y - cy) * sy + cy;
    };
    for (tPANCROPPOINT& p : r.corner)
        scale(p);
    scale(r.centre);
    *out = r;
}

void PanCropBox_GetCentre(tPANCROPPOINT* out, const tPANCROPBOX* box)
{
    // Corners 0 and 2 are opposite, so their midpoint is the middle at any rotation.
    const tPANCROPPOINT& a = box->corner[0];
    const tPANCROPPOINT& b = box->corner[2];
    out->x = (a.x + b.x) / 2;
    out->y = (a.y + b.y) / 2;
    out->z = (a.z + b.z) / 2;
    out->w = 1.0f;
}

static double Extent(const tPANCROPBOX* box, bool vertical)
{
    // An upright box is measured along one edge, and fabs keeps mirrored ones positive. A turned
    // box gives its axis-aligned extent: a 100 by 100 square at 45 degrees measures about 141.
    if (box->angle == 0.0)
        return vertical ? std::fabs(static_cast<double>(box->corner[3].y) - box->corner[0].y)
                        : std::fabs(static_cast<double>(box->corner[1].x) - box->corner[0].x);
    double lo = 10000000000.0, hi = -10000000000.0;
    for (const tPANCROPPOINT& p : box->corner) {
        const double v = vertical ? p.y : p.x;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    return std::fabs(hi - lo);
}

double PanCropBox_GetWidth(const tPANCROPBOX* box) { return Extent(box, false); }
double PanCropBox_GetHeight(const tPANCROPBOX* box) { return Extent(box, true); }
