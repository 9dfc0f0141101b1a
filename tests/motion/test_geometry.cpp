// Keyframe curves, pan/crop boxes and the kernel's geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/keyframe_curve.h"
#include "model/pancrop_box.h"
#include "nkgeom.h"

namespace {

// Pi / 2 rounded to a double. Its computed cosine is about 6e-17 rather than 0, which is why the
// exact comparisons with 0 below need a snapping function.
const double kQuarter = 1.5707963267948966;

TEST(KeyframeCurve, ShapesEachType)
{
    // Types outside 1 to 4 hand t back. Type 1 holds 0 until t reaches 1. The others fit t*t,
    // 1-(1-t)*(1-t) and t*t*(3-2t): for type 4 at 0.25 that is 0.0625 * 2.5 = 0.15625. Input
    // outside 0 to 1 follows the same formula, so type 3 at 2.0 falls back to 0.
    struct { int32_t type; double t, want; } cases[] = {
        {0, 0.3, 0.3}, {5, 0.3, 0.3}, {6, 0.3, 0.3}, {-1, 0.3, 0.3},
        {1, 0.999999, 0.0}, {1, 1.0, 1.0}, {1, 1.5, 1.0},
        {2, 0.5, 0.25}, {3, 0.5, 0.75}, {4, 0.5, 0.5}, {4, 0.25, 0.15625},
        {2, -0.5, 0.25}, {3, 2.0, 0.0},   // not clamped
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.want, Keyframe_ApplyCurve(c.t, c.type)) << "type " << c.type << " t " << c.t;
    // The ends must be exact for known and unknown types alike, so that a segment starts and
    // finishes precisely on its keys.
    for (int32_t type = -1; type <= 6; ++type) {
        EXPECT_EQ(0.0, Keyframe_ApplyCurve(0.0, type)) << type;
        EXPECT_EQ(1.0, Keyframe_ApplyCurve(1.0, type)) << type;
    }
    // A comparison with NaN is false, so the held type has to ask whether t is below 1 and
    // otherwise give 1. Asking whether t is at least 1 would return 0 here.
    EXPECT_EQ(1.0, Keyframe_ApplyCurve(std::nan(""), 1));
}

TEST(KeyframeCurve, IntPower)
{
    // A negative exponent gives the reciprocal, 1 / (2*2*2). Zero to the power zero counts as 1.
    EXPECT_DOUBLE_EQ(0.125, Int_Power(2.0, -3));
    EXPECT_EQ(1.0, Int_Power(0.0, 0));
    EXPECT_NEAR(2.7129, Int_Power(1.004, 250), 1e-4);
    EXPECT_DOUBLE_EQ(std::pow(0.925, 7), Int_Power(0.925, 7));
}

// Corners run top-left, top-right, bottom-right, bottom-left. Nothing is sorted, so passing l
// greater than r gives a mirrored box. Fields not set here start at zero.
tPANCROPBOX Box(float l, float t, float r, float b)
{
    tPANCROPBOX box = {};
    box.corner[0] = {l, t, 0, 1};
    box.corner[1] = {r, t, 0, 1};
    box.corner[2] = {r, b, 0, 1};
    box.corner[3] = {l, b, 0, 1};
    box.centre = {(l + r) / 2, (t + b) / 2, 0, 1};
    return box;
}

TEST(PanCropBox, SinCosSnapsQuarterTurns)
{
    double c, s;
    PanCrop_SinCos(kQuarter, &c, &s);
    EXPECT_EQ(0.0, c);
    EXPECT_EQ(1.0, s);
    PanCrop_SinCos(2 * kQuarter, &c, &s);
    EXPECT_EQ(0.0, s);
    EXPECT_EQ(-1.0, c);
    // An angle within a tiny distance of a quarter-turn multiple snaps too: the sine must be
    // exactly 0, not -1e-7.
    PanCrop_SinCos(-1e-7, &c, &s);
    EXPECT_EQ(0.0, s);
    EXPECT_EQ(1.0, c);
    PanCrop_SinCos(-kQuarter, &c, &s);
    EXPECT_EQ(-1.0, s);
}

TEST(PanCropBox, RotateAndBounds)
{
    tPANCROPBOX box = Box(0, 0, 100, 50);
    box.reserved = 7;
    box.centre = {10, 20, 0, 1};   // a key's rotation centre, not the middle
    tPANCROPBOX out;
    // A zero angle must reproduce the box byte for byte, including the reserved value and the
    // off-middle centre.
    PanCropBox_Rotate(&out, &box, 0.0, nullptr);
    EXPECT_EQ(0, std::memcmp(&out, &box, sizeof box));

    PanCropBox_Rotate(&out, &box, kQuarter, nullptr);
    // With a null last argument the turn is about the box's own centre, which therefore stays put
    // exactly.
    EXPECT_EQ(box.centre.x, out.centre.x);
    EXPECT_EQ(box.centre.y, out.centre.y);
    EXPECT_DOUBLE_EQ(kQuarter, out.angle);
    EXPECT_EQ(7u, out.reserved);
    for (const tPANCROPPOINT& p : out.corner) {
        EXPECT_EQ(0.0f, p.z);
        EXPECT_EQ(1.0f, p.w);
    }
    // Clockwise on screen: the top-left corner (0,0) about (10,20) goes to (30,10).
    EXPECT_NEAR(30.0, out.corner[0].x, 1e-4);
    // Relative to the centre the corner is (-10,-20). A quarter turn maps (x,y) to (-y,x), giving
    // (20,-10), and adding the centre back gives (30,10).
    EXPECT_NEAR(10.0, out.corner[0].y, 1e-4);

    // After an eighth of a turn no side is parallel to an axis, so the bounds have to come from
    // the extremes of all four corners. Corner 0 holds the minimum and corner 2 the maximum, while
    // the angle is carried over unchanged.
    tPANCROPBOX turned;
    PanCropBox_Rotate(&turned, &box, kQuarter / 2, nullptr);
    tPANCROPBOX bounds;
    PanCropBox_GetBounds(&bounds, &turned);
    EXPECT_EQ(turned.angle, bounds.angle);
    for (const tPANCROPPOINT& p : turned.corner) {
        EXPECT_LE(bounds.corner[0].x, p.x);
        EXPECT_LE(bounds.corner[0].y, p.y);
        EXPECT_GE(bounds.corner[2].x, p.x);
        EXPECT_GE(bounds.corner[2].y, p.y);
    }

    // The reported left edge does not go above 1000000, so for a box lying wholly beyond that the
    // bounds are wider than the box.
    tPANCROPBOX distant = Box(2000000, 0, 2000100, 10);
    PanCropBox_GetBounds(&bounds, &distant);
    EXPECT_EQ(1000000.0f, bounds.corner[0].x);
}

TEST(PanCropBox, SizesAndScale)
{
    tPANCROPBOX mirrored = Box(100, 0, 0, 50);   // corner 1 left of corner 0
    // Corner 1 minus corner 0 is -100 in x here; width is a length, so the sign is dropped.
    EXPECT_DOUBLE_EQ(100.0, PanCropBox_GetWidth(&mirrored));
    EXPECT_DOUBLE_EQ(50.0, PanCropBox_GetHeight(&mirrored));

    tPANCROPBOX box = Box(10, 20, 30, 60);
    tPANCROPBOX out;
    PanCropBox_Scale(&out, &box, 5, 5, 1, 1);
    EXPECT_EQ(0, std::memcmp(&out, &box, sizeof box));
    // Scaling about the origin doubles x and halves y: corner 0 goes from (10,20) to (20,10), the
    // centre from (20,40) to (40,20). Unequal factors would expose swapped axes.
    PanCropBox_Scale(&out, &box, 0, 0, 2, 0.5f);
    EXPECT_EQ(20.0f, out.corner[0].x);
    EXPECT_EQ(10.0f, out.corner[0].y);
    EXPECT_EQ(40.0f, out.centre.x);
    EXPECT_EQ(20.0f, out.centre.y);
    // Works in place and moves the centre together with the corners.
    PanCropBox_Offset(&out, 1, -1);
    EXPECT_EQ(41.0f, out.centre.x);
    tPANCROPPOINT mid;
    PanCropBox_GetCentre(&mid, &box);
    EXPECT_EQ(20.0f, mid.x);
    EXPECT_EQ(40.0f, mid.y);
}

TEST(Geometry, MergeHasAnExactInverse)
{
    tBOUNDINGEDITBOX base, rel, merged, back;
    base.SetToDefault();
    base.centre = {0.3, -0.2, 0.1, 0};
    base.size = {1.5, 0.8, 0.5, 1};
    base.rotation = {0.1, 0.2, 0.7, 0};
    NkQuaternion_FromEuler(&base.orientation, 0.3, -0.4, 0.2);
    rel.SetToDefault();
    rel.centre = {0.05, -0.05, 0.02, 0};
    rel.pivot = {0.1, 0.2, 0, 0};
    rel.size = {1.05, 0.9, 1.1, 1};
    rel.rotation = {0, 0, -0.3, 0};
    // The base comes first in both calls. Unmerge takes the same base and the merged box and must
    // give back the relative box.
    merged.Merge(base, rel);
    back.Unmerge(base, merged);
    // Walks 20 doubles in a row from pivot.x, so it relies on pivot and the fields after it lying
    // in memory as doubles without gaps. A field of another type among them would break the
    // comparison.
    const double* a = &rel.pivot.x;
    const double* b = &back.pivot.x;
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-12) << i;

    tBOUNDINGEDITBOX identity;
    identity.SetToDefault();
    EXPECT_TRUE(identity.IsIdentity());
    EXPECT_FALSE(base.IsIdentity());
    // The default box is the neutral element: merging it leaves the base as it was, up to
    // rounding.
    merged.Merge(base, identity);
    EXPECT_NEAR(base.centre.x, merged.centre.x, 1e-15);
    EXPECT_NEAR(base.size.y, merged.size.y, 1e-15);
}

TEST(Geometry, BoxMatrixPlacesTheUnitBox)
{
    tBOUNDINGEDITBOX box;
    box.SetToDefault();
    box.centre = {0.5, 0.25, 0, 0};
    box.size = {2, 1, 1, 1};
    box.rotation.z = kQuarter;
    tNKMATRIXDP m;
    box.GetMatrix(&m);
    tNKVECTORDP corner = {1, 0, 0, 1}, out;
    NkVectorDP_Transform(&out, &m, &corner);
    // Scaled to 2, turned a quarter to (0, 2), moved by the centre.
    EXPECT_NEAR(0.5, out.x, 1e-12);
    EXPECT_NEAR(2.25, out.y, 1e-12);
    double m2[9];
    // The 2D form is a 3 x 3 matrix stored by rows, with the translation in elements 2 and 5. It
    // must send the same corner to the same place as the full matrix.
    box.Get2DMatrix(m2);
    EXPECT_NEAR(out.x, m2[0] * 1 + m2[1] * 0 + m2[2], 1e-12);
    EXPECT_NEAR(out.y, m2[3] * 1 + m2[4] * 0 + m2[5], 1e-12);

    tNKMATRIXDP inv, prod;
    ASSERT_EQ(1, NkMatrixDP_Invert(&inv, &m));
    NkMatrixDP_Multiply(&prod, &inv, &m);
    // In a 4 x 4 matrix the indices 0, 5, 10 and 15 are the diagonal, hence i % 5 == 0.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(i % 5 == 0 ? 1.0 : 0.0, prod.m[i], 1e-12);
    // A singular matrix is reported through the return value 0.
    tNKMATRIXDP zero = {};
    EXPECT_EQ(0, NkMatrixDP_Invert(&inv, &zero));

    EXPECT_TRUE(box.HasRotation());
    box.size.x = -2;
    EXPECT_TRUE(box.HasInversion());
}

TEST(Geometry, SlerpAndEuler)
{
    tNKQUATERNION a, b, mid;
    NkQuaternion_Identity(&a);
    NkQuaternion_FromEuler(&b, 0, 0, kQuarter);
    mid.Slerp(a, b, 0.5);
    double x, y, z;
    NkQuaternion_ToEuler(&mid, &x, &y, &z);
    EXPECT_NEAR(kQuarter / 2, z, 1e-12);
    mid.Slerp(a, b, 1.0);
    NkQuaternion_ToEuler(&mid, &x, &y, &z);
    EXPECT_NEAR(kQuarter, z, 1e-12);
    // Three different non-zero angles make the round trip depend on both functions using the same
    // axis order. They stay well away from a quarter turn, where Euler angles stop being unique.
    NkQuaternion_FromEuler(&b, 0.3, -0.2, 0.1);
    NkQuaternion_ToEuler(&b, &x, &y, &z);
    EXPECT_NEAR(0.3, x, 1e-12);
    EXPECT_NEAR(-0.2, y, 1e-12);
    EXPECT_NEAR(0.1, z, 1e-12);
}

// Context handed to the spline callbacks as a void pointer. The hold field is the index of the
// segment's left point, and -1 holds none.
struct tPOINTS {
    std::vector<tNKXSPLINEPOINT> p;
    int32_t hold = -1;
};

int32_t NKCALL Count(void* c) { return static_cast<int32_t>(static_cast<tPOINTS*>(c)->p.size()); }
// The index is not checked, so the evaluator must stay within the range given by Count.
HRESULT NKCALL Get(void* c, int32_t i, tNKXSPLINEPOINT* out)
{
    *out = static_cast<tPOINTS*>(c)->p[i];
    return S_OK;
}
// Type 1 keeps the held segment's fraction at 0 until its end; other segments pass it through
// unchanged.
double NKCALL Curve(void* c, int32_t i, double f) { return Keyframe_ApplyCurve(f, static_cast<tPOINTS*>(c)->hold == i ? 1 : 0); }

TEST(Geometry, SplinePassesThroughItsPoints)
{
    tPOINTS pts;
    pts.p = {{0, 0, 0, 0, 1}, {10, 1, 2, 0, 1}, {30, 4, -1, 0, 1}, {35, 5, 0, 0, 1}};
    // The spline reaches the points through this pointer, so pts must outlive it. The later edits
    // to smoothness and hold show up in the next evaluation without rebuilding anything.
    tNKXSPLINE spline = {Count, Get, Curve, &pts};
    tNKXSPLINEPOINT out;
    for (const auto& p : pts.p) {
        ASSERT_EQ(S_OK, NkXSpline_Evaluate(&spline, p.t, &out));
        EXPECT_NEAR(p.x, out.x, 1e-12);
        EXPECT_NEAR(p.y, out.y, 1e-12);
    }
    // Times before the first key or after the last give the end points; nothing is extrapolated.
    NkXSpline_Evaluate(&spline, -5, &out);
    EXPECT_EQ(0.0, out.x);
    NkXSpline_Evaluate(&spline, 99, &out);
    EXPECT_EQ(5.0, out.x);
    // Round: the path between keys bends away from the straight chord.
    NkXSpline_Evaluate(&spline, 20, &out);
    EXPECT_GT(std::fabs(out.y - 0.5), 0.05);
    // Straight with no smoothness.
    for (auto& p : pts.p)
        p.smoothness = 0;
    NkXSpline_Evaluate(&spline, 20, &out);
    EXPECT_NEAR(2.5, out.x, 1e-12);
    EXPECT_NEAR(0.5, out.y, 1e-12);
    // A held segment stays at its left point.
    pts.hold = 1;
    // Time 29 is 0.95 of the way from key 10 to key 30. Unheld, x would be 1 + 0.95 * 3 = 3.85.
    NkXSpline_Evaluate(&spline, 29, &out);
    EXPECT_NEAR(1.0, out.x, 1e-12);
    tPOINTS none;
    tNKXSPLINE empty = {Count, Get, Curve, &none};
    // E_FAIL: without points there is nothing to evaluate.
    EXPECT_EQ(static_cast<HRESULT>(0x80004005L), NkXSpline_Evaluate(&empty, 0, &out));
}

TEST(Camera, ClipSpaceAndDeviceMatrices)
{
    // Orthographic: a frame two high fills 640 x 480; x scaled by height over width.
    tNKMATRIXDP clip, device, m;
    Nk3D_CreateClipspaceMatrix(&clip, 640, 480, 1.0, 0.0);
    Nk3D_CreateDeviceMatrix(&device, 640, 480);
    // The clip matrix acts first and the device matrix second, so the product is written device
    // times clip. The device step also flips y: +1 is pixel row 0.
    NkMatrixDP_Multiply(&m, &device, &clip);
    const struct {
        double x, y, px, py;
    } cases[] = {{-4.0 / 3, 1, 0, 0}, {4.0 / 3, -1, 640, 480}, {0, 0, 320, 240}};
    for (const auto& c : cases) {
        const tNKVECTORDP v = {c.x, c.y, 0, 1};
        tNKVECTORDP out;
        NkVectorDP_Transform(&out, &m, &v);
        EXPECT_NEAR(c.px, out.x, 1e-9);
        EXPECT_NEAR(c.py, out.y, 1e-9);
    }
    // Non-square pixels: the same square-pixel frame is narrower in pixels.
    Nk3D_CreateClipspaceMatrix(&clip, 720, 480, 0.9, 0.0);
    const tNKVECTORDP edge = {720 * 0.9 / 480, 0, 0, 1};
    tNKVECTORDP out;
    NkVectorDP_Transform(&out, &clip, &edge);
    EXPECT_NEAR(1.0, out.x, 1e-12);
    // Perspective, a quarter-turn field of view: a point at depth 1 on the edge of the view.
    Nk3D_CreateClipspaceMatrix(&clip, 480, 480, 1.0, 3.14159265358979323846 / 2);
    const tNKVECTORDP deep = {1, 1, 1, 1};
    NkVectorDP_Transform(&out, &clip, &deep);
    EXPECT_NEAR(1.0, out.x / out.w, 1e-9);
    EXPECT_NEAR(1.0, out.y / out.w, 1e-9);
    EXPECT_GT(out.z / out.w, -1.0);
    EXPECT_LT(out.z / out.w, 1.0);
}

TEST(Camera, APerspectiveCameraSeesTheFrameAsTheOrthographicViewDoes)
{
    tCAMERASETTINGS camera;
    camera.Init(0.8726646259971648, 1.0);
    tNKMATRIXDP view, clip, m;
    camera.GetMatrix(&view, 0);
    // Takes the camera's own field of view, because the view matrix places the camera to suit that
    // angle; another angle would no longer put the frame on the view's edges.
    Nk3D_CreateClipspaceMatrix(&clip, 640, 480, 1.0, camera.dFieldOfView);
    NkMatrixDP_Multiply(&m, &clip, &view);
    // The frame's top-right corner at depth 0 lands on the view's corner.
    const tNKVECTORDP corner = {4.0 / 3, 1, 0, 1};
    tNKVECTORDP out;
    NkVectorDP_Transform(&out, &m, &corner);
    EXPECT_NEAR(1.0, out.x / out.w, 1e-9);
    EXPECT_NEAR(1.0, out.y / out.w, 1e-9);
    // The corner sits on the limits x = w and y = w up to rounding, and still counts as inside.
    EXPECT_EQ(1, Nk3D_ClipPointInHomogeneousSpace(&out, 0));
}

TEST(Clipping, PointsLinesAndPolygons)
{
    const tNKVECTORDP inside = {0.5, 0.5, 0.5, 1}, beside = {2, 0, 0.5, 1}, behind = {0, 0, -2, 1};
    EXPECT_EQ(1, Nk3D_ClipPointInHomogeneousSpace(&inside, 0));
    EXPECT_EQ(0, Nk3D_ClipPointInHomogeneousSpace(&beside, 0));
    EXPECT_EQ(1, Nk3D_ClipPointInHomogeneousSpace(&beside, 1));   // only the near plane
    EXPECT_EQ(0, Nk3D_ClipPointInHomogeneousSpace(&behind, 1));

    tNKVECTORDP a = {-3, 0, 0, 1}, b = {1, 0, 0, 1};
    // Both ends are clipped in place: a moves from -3 to -1, while b already lies on the limit and
    // stays.
    ASSERT_EQ(1, Nk3D_ClipLineInHomogeneousSpace(&a, &b, 0));
    EXPECT_NEAR(-1.0, a.x, 1e-12);
    EXPECT_NEAR(1.0, b.x, 1e-12);
    tNKVECTORDP c = {2, 0, 0, 1}, d = {3, 1, 0, 1};
    EXPECT_EQ(0, Nk3D_ClipLineInHomogeneousSpace(&c, &d, 0));

    // A square reaching past the right edge: cut at x = 1, the texture coordinates along.
    const tNK3DVERTEX square[4] = {{0, -0.5, 0, 1, 0, 0, 1, 1},
                                   {2, -0.5, 0, 1, 1, 0, 1, 1},
                                   {2, 0.5, 0, 1, 1, 1, 1, 1},
                                   {0, 0.5, 0, 1, 0, 1, 1, 1}};
    tNK3DVERTEX out[16];
    // The edges from x = 0 to x = 2 are cut halfway, so u becomes 0.5. Two corners are replaced by
    // two cut points, which keeps the count at 4.
    ASSERT_EQ(4, Nk3D_ClipInHomogeneousSpace(out, 16, square, 4, 0));
    double maxX = -10, maxU = -10;
    for (int i = 0; i < 4; ++i) {
        maxX = std::max(maxX, out[i].x);
        maxU = std::max(maxU, out[i].u);
    }
    EXPECT_NEAR(1.0, maxX, 1e-12);
    EXPECT_NEAR(0.5, maxU, 1e-12);
    // A corner cut off makes a pentagon; a polygon wholly outside is gone; no room is no result.
    const tNK3DVERTEX tri[3] = {{0, 0, 0, 1, 0, 0, 1, 1}, {1.5, 0, 0, 1, 0, 0, 1, 1}, {0, 1.5, 0, 1, 0, 0, 1, 1}};
    // The corners at x = 1.5 and y = 1.5 each give way to two cut points, so 3 vertices become 4
    // and then 5.
    EXPECT_EQ(5, Nk3D_ClipInHomogeneousSpace(out, 16, tri, 3, 0));
    const tNK3DVERTEX away[3] = {{5, 5, 0, 1, 0, 0, 1, 1}, {6, 5, 0, 1, 0, 0, 1, 1}, {5, 6, 0, 1, 0, 0, 1, 1}};
    EXPECT_EQ(0, Nk3D_ClipInHomogeneousSpace(out, 16, away, 3, 0));
    // Five vertices do not fit in 4, and the result is 0 instead of a truncated polygon. The
    // caller cannot tell this from a polygon wholly outside, so the buffer must be large enough.
    EXPECT_EQ(0, Nk3D_ClipInHomogeneousSpace(out, 4, tri, 3, 0));
}

}  // namespace
