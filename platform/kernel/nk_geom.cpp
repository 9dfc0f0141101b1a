// Geometry of motion keys: vectors, matrices, quaternions, the bounding edit box and the spline.
#include "nkgeom.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Elements lie row by row and vectors are columns, so (row, col) is index row * 4 + col and a
// translation sits in column 3, at indices 3, 7 and 11. The matrix builders and multiplications
// below rely on this layout.
double& At(tNKMATRIXDP* m, int row, int col) { return m->m[row * 4 + col]; }
double At(const tNKMATRIXDP* m, int row, int col) { return m->m[row * 4 + col]; }

// The box's turn: its angles (x, then y, then z), then its orientation.
void BoxRotation(const tBOUNDINGEDITBOX* box, tNKMATRIXDP* out)
{
    // Each append multiplies from the left, so the result is Q * Rz * Ry * Rx.
    // NkQuaternion_FromEuler composes its angles in the same order.
    NkMatrixDP_Identity(out);
    NkMatrixDP_AppendRotateX(out, box->rotation.x);
    NkMatrixDP_AppendRotateY(out, box->rotation.y);
    NkMatrixDP_AppendRotateZ(out, box->rotation.z);
    tNKMATRIXDP q;
    NkQuaternion_ToMatrix(&q, &box->orientation);
    NkMatrixDP_Append(out, &q);
}

// Uses the upper left 3x3 part and leaves v->w alone, so a translation in m has no effect. The
// inverse branch holds for pure rotations; a scale in m would not be undone by it.
void Turn(tNKVECTORDP* v, const tNKMATRIXDP* m, bool inverse)
{
    // The components are copied first because v is both input and output.
    const double x = v->x, y = v->y, z = v->z;
    if (!inverse) {
        v->x = At(m, 0, 0) * x + At(m, 0, 1) * y + At(m, 0, 2) * z;
        v->y = At(m, 1, 0) * x + At(m, 1, 1) * y + At(m, 1, 2) * z;
        v->z = At(m, 2, 0) * x + At(m, 2, 1) * y + At(m, 2, 2) * z;
    } else {  // a rotation's inverse is its transpose
        v->x = At(m, 0, 0) * x + At(m, 1, 0) * y + At(m, 2, 0) * z;
        v->y = At(m, 0, 1) * x + At(m, 1, 1) * y + At(m, 2, 1) * z;
        v->z = At(m, 0, 2) * x + At(m, 1, 2) * y + At(m, 2, 2) * z;
    }
}

// A zero divisor hands back the dividend, so NkBox_Unmerge gets a finite value from a base box of
// size 0: 3 / 0 gives 3, not infinity.
double SafeDivide(double a, double b) { return b != 0.0 ? a / b : a; }

}  // namespace

// Applies all four rows, w included, and does not divide by w; after a perspective matrix that
// division is left to the caller.
NKAPI void NKCALL NkVectorDP_Transform(tNKVECTORDP* out, const tNKMATRIXDP* m, const tNKVECTORDP* v)
{
    // Input and result are held apart, so out may be the same vector as v.
    const double in[4] = {v->x, v->y, v->z, v->w};
    double r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = At(m, row, 0) * in[0] + At(m, row, 1) * in[1] + At(m, row, 2) * in[2] + At(m, row, 3) * in[3];
    out->x = r[0]; out->y = r[1]; out->z = r[2]; out->w = r[3];
}

NKAPI void NKCALL NkMatrixDP_Identity(tNKMATRIXDP* m)
{
    // All-zero bytes are 0.0 in each double; the diagonal then lies at every fifth index.
    std::memset(m, 0, sizeof *m);
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0;
}

// Computes out = a * b, which applied to a column vector means b acts first and a second.
NKAPI void NKCALL NkMatrixDP_Multiply(tNKMATRIXDP* out, const tNKMATRIXDP* a, const tNKMATRIXDP* b)
{
    // The product is built in a local because NkMatrixDP_Append passes the same matrix as b and as
    // out.
    tNKMATRIXDP r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i * 4 + j] = At(a, i, 0) * At(b, 0, j) + At(a, i, 1) * At(b, 1, j) + At(a, i, 2) * At(b, 2, j) +
                             At(a, i, 3) * At(b, 3, j);
    *out = r;
}

// Puts op on the left, so it acts after everything m already holds. Scaling by 2 and then
// appending a translation of 5 takes x = 1 to 7; appended the other way round they give 12.
NKAPI void NKCALL NkMatrixDP_Append(tNKMATRIXDP* m, const tNKMATRIXDP* op) { NkMatrixDP_Multiply(m, op, m); }

NKAPI void NKCALL NkMatrixDP_AppendTranslate(tNKMATRIXDP* m, double x, double y, double z)
{
    tNKMATRIXDP t;
    NkMatrixDP_Identity(&t);
    // Column 3 is multiplied by w, so points with w = 1 move and directions with w = 0 stay.
    At(&t, 0, 3) = x; At(&t, 1, 3) = y; At(&t, 2, 3) = z;
    NkMatrixDP_Append(m, &t);
}

// A translation already in m is scaled too: a shift of 5 followed by a scale of 2 becomes a shift
// of 10. A factor of 0 leaves a matrix that NkMatrixDP_Invert refuses.
NKAPI void NKCALL NkMatrixDP_AppendScale(tNKMATRIXDP* m, double x, double y, double z)
{
    tNKMATRIXDP s;
    NkMatrixDP_Identity(&s);
    At(&s, 0, 0) = x; At(&s, 1, 1) = y; At(&s, 2, 2) = z;
    NkMatrixDP_Append(m, &s);
}

// Turns axis a towards axis b by an angle in radians. With a = 0, b = 1 and a quarter turn, (1, 0,
// 0) becomes (0, 1, 0).
static void AppendRotate(tNKMATRIXDP* m, double angle, int a, int b)
{
    // Skipping a zero angle leaves the matrix bit for bit as it was and saves a multiplication.
    if (angle == 0.0)
        return;
    tNKMATRIXDP r;
    NkMatrixDP_Identity(&r);
    const double c = std::cos(angle), s = std::sin(angle);
    At(&r, a, a) = c; At(&r, a, b) = -s;
    At(&r, b, a) = s; At(&r, b, b) = c;
    NkMatrixDP_Append(m, &r);
}

NKAPI void NKCALL NkMatrixDP_AppendRotateX(tNKMATRIXDP* m, double angle) { AppendRotate(m, angle, 1, 2); }
// The pair is (2, 0) and not (0, 2): the axes go round in the cycle x, y, z, so the three turns
// share one handedness. Swapping the pair would reverse the sign of the angle.
NKAPI void NKCALL NkMatrixDP_AppendRotateY(tNKMATRIXDP* m, double angle) { AppendRotate(m, angle, 2, 0); }
NKAPI void NKCALL NkMatrixDP_AppendRotateZ(tNKMATRIXDP* m, double angle) { AppendRotate(m, angle, 0, 1); }

NKAPI void NKCALL Nk3D_CreateClipspaceMatrix(tNKMATRIXDP* m, double width, double height, double pixelAspect,
                                            double fieldOfView)
{
    NkMatrixDP_Identity(m);
    const double aspect = pixelAspect > 0 ? pixelAspect : 1.0;
    // The height sets the scale, and x shrinks by the picture's proportion: 1920 by 1080 with
    // square pixels gives 0.5625. A width of 0 or less falls back to 1.
    const double sx = width > 0 ? height / (width * aspect) : 1.0;
    // Without a field of view the projection is parallel: y, z and w pass through and just x is
    // scaled.
    if (fieldOfView <= 0) {
        At(m, 0, 0) = sx;
        return;
    }
    constexpr double kNear = 0.001, kFar = 100.0;
    const double f = 1.0 / std::tan(fieldOfView / 2);
    At(m, 0, 0) = f * sx;
    At(m, 1, 1) = f;
    // These two terms take z = kNear to -w and z = kFar to +w, the limits that planes 4 and 5 of
    // Inside test.
    At(m, 2, 2) = (kFar + kNear) / (kFar - kNear);
    At(m, 2, 3) = -2 * kFar * kNear / (kFar - kNear);
    // w becomes the depth z, so the later division by w makes far things smaller. The 1 that the
    // identity put at (3, 3) has to go, or w would be z + 1.
    At(m, 3, 2) = 1.0;
    At(m, 3, 3) = 0.0;
}

// Maps x and y from -1..1 to pixels with y pointing down: for 1920 by 1080, (-1, 1) goes to (0, 0)
// and (1, -1) to (1920, 1080). The offsets are multiplied by w, so the matrix works before the
// division by w as well as after it.
NKAPI void NKCALL Nk3D_CreateDeviceMatrix(tNKMATRIXDP* m, double width, double height)
{
    NkMatrixDP_Identity(m);
    At(m, 0, 0) = width / 2;
    At(m, 0, 3) = width / 2;
    At(m, 1, 1) = -height / 2;
    At(m, 1, 3) = height / 2;
}

NKAPI void NKCALL NkCamera_Init(tCAMERASETTINGS* c, double fieldOfView, double aspect)
{
    std::memset(c, 0, sizeof *c);
    c->dFieldOfView = fieldOfView;
    c->dAspect = aspect;
    const double t = std::tan(fieldOfView / 2);
    // At this distance the plane z = 0 exactly fills the height of the view: the projection
    // multiplies y by 1 / t and then divides by the depth 1 / t. A field of 90 degrees puts the
    // camera at z = -1; a field of 0 has no such distance and also gets -1.
    c->adPosition[2] = t > 0 ? -1.0 / t : -1.0;
}

// Moves the world by the opposite of the camera's position, which brings the camera to the origin
// looking along +z. With the camera at z = -1, a point at z = 0 gets depth 1.
NKAPI void NKCALL NkCamera_GetMatrix(const tCAMERASETTINGS* c, tNKMATRIXDP* out, int)
{
    NkMatrixDP_Identity(out);
    NkMatrixDP_AppendTranslate(out, -c->adPosition[0], -c->adPosition[1], -c->adPosition[2]);
}

namespace {

// The signed distance of a clip-space point inside plane k (>= 0 inside): 0..5 are -x, +x, -y,
// +y, -z (near) and +z (far).
double Inside(double x, double y, double z, double w, int k)
{
    // The values are linear in the coordinates, so the clippers can find a crossing from the
    // distances at two ends. For x = 3, w = 2, plane 1 gives -1: outside.
    switch (k) {
    case 0: return w + x;
    case 1: return w - x;
    case 2: return w + y;
    case 3: return w - y;
    case 4: return w + z;
    default: return w - z;
    }
}

// Mode 1 keeps only the near plane.
int FirstPlane(int32_t mode) { return mode == 1 ? 4 : 0; }
// Forms an inclusive range with FirstPlane: 4 to 4 in mode 1, 0 to 5 in any other mode.
int LastPlane(int32_t mode) { return mode == 1 ? 4 : 5; }

} // namespace

// Returns 1 for a point inside or exactly on the planes the mode selects, 0 otherwise or for null.
NKAPI int32_t NKCALL Nk3D_ClipPointInHomogeneousSpace(const tNKVECTORDP* p, int32_t mode)
{
    // Written as a negation so that a NaN w is refused too. The test matters most in mode 1, where
    // w + z >= 0 alone would let a point with w <= 0 through.
    if (!p || !(p->w > 0))
        return 0;
    for (int k = FirstPlane(mode); k <= LastPlane(mode); ++k)
        if (Inside(p->x, p->y, p->z, p->w, k) < 0)
            return 0;
    return 1;
}

// Cuts the segment to its visible part in place and returns 1. When it returns 0, both ends keep
// their values.
NKAPI int32_t NKCALL Nk3D_ClipLineInHomogeneousSpace(tNKVECTORDP* a, tNKVECTORDP* b, int32_t mode)
{
    if (!a || !b)
        return 0;
    // The visible part is the range t0..t1 along a to b; each plane can narrow it from one side.
    double t0 = 0.0, t1 = 1.0;
    for (int k = FirstPlane(mode); k <= LastPlane(mode); ++k) {
        const double da = Inside(a->x, a->y, a->z, a->w, k), db = Inside(b->x, b->y, b->z, b->w, k);
        // Both ends are outside the same plane, so no point between them can be inside.
        if (da < 0 && db < 0)
            return 0;
        // The distances have different signs here, so the divisor is not 0. With da = -1 and db =
        // 3 the line enters at -1 / -4 = 0.25.
        if (da < 0)
            t0 = std::max(t0, da / (da - db));
        else if (db < 0)
            t1 = std::min(t1, da / (da - db));
        // The line leaves through one plane before it enters through another: it passes a corner
        // without touching the volume.
        if (t0 > t1)
            return 0;
    }
    // Both new ends are computed from the old ones, so these copies must exist before *a is
    // overwritten.
    const tNKVECTORDP A = *a, B = *b;
    auto at = [&](double t) {
        return tNKVECTORDP{A.x + (B.x - A.x) * t, A.y + (B.y - A.y) * t, A.z + (B.z - A.z) * t, A.w + (B.w - A.w) * t};
    };
    *a = at(t0);
    *b = at(t1);
    return 1;
}

// Returns the number of vertices written. 0 stands for a polygon clipped away, for bad arguments
// and for a result larger than capacity; out is then untouched. A triangle cut by six planes can
// reach 3 + 6 = 9 vertices.
NKAPI int32_t NKCALL Nk3D_ClipInHomogeneousSpace(tNK3DVERTEX* out, int32_t capacity, const tNK3DVERTEX* in,
                                                 int32_t count, int32_t mode)
{
    if (!out || !in || count < 3 || capacity < 3)
        return 0;
    // Each plane cuts the polygon once: it grows by at most one vertex per plane.
    std::vector<tNK3DVERTEX> poly(in, in + count), next;
    for (int k = FirstPlane(mode); k <= LastPlane(mode) && !poly.empty(); ++k) {
        next.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const tNK3DVERTEX& p = poly[i];
            // The index wraps round, so the last vertex is joined to the first and the closing
            // edge is clipped as well.
            const tNK3DVERTEX& q = poly[(i + 1) % poly.size()];
            const double dp = Inside(p.x, p.y, p.z, p.w, k), dq = Inside(q.x, q.y, q.z, q.w, k);
            if (dp >= 0)
                next.push_back(p);
            // The cut goes in right after p, or in its place when p is outside, which keeps the
            // vertices in their order round the polygon.
            if ((dp >= 0) != (dq >= 0)) {
                // One distance is negative and the other is not, so dp - dq cannot be 0.
                const double t = dp / (dp - dq);
                // The vertex is walked as eight consecutive doubles starting at x, so all of them
                // are interpolated alike. A change to the layout of tNK3DVERTEX has to be matched
                // here.
                const double* a = &p.x;
                const double* b = &q.x;
                tNK3DVERTEX cut;
                double* c = &cut.x;
                for (int j = 0; j < 8; ++j)
                    c[j] = a[j] + (b[j] - a[j]) * t;
                next.push_back(cut);
            }
        }
        poly.swap(next);
    }
    if (poly.size() < 3 || static_cast<int32_t>(poly.size()) > capacity)
        return 0;
    std::copy(poly.begin(), poly.end(), out);
    return static_cast<int32_t>(poly.size());
}

// Returns 1 with the inverse, or 0 with the identity in out when the matrix is singular. The input
// is copied into a first, so out may be the same matrix as in.
NKAPI int32_t NKCALL NkMatrixDP_Invert(tNKMATRIXDP* out, const tNKMATRIXDP* in)
{
    // Gauss-Jordan with partial pivoting.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The left half starts as the matrix and the right half as the identity. Row steps
            // that turn the left half into the identity turn the right half into the inverse.
            a[i][j] = At(in, i, j);
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        // Dividing by the largest candidate keeps rounding errors small and gets past a 0 on the
        // diagonal when a lower row has a usable value.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-300) {
            NkMatrixDP_Identity(out);
            return 0;
        }
        // Whole rows are swapped, right half included, so the exchange becomes part of the
        // inverse.
        if (pivot != col)
            for (int j = 0; j < 8; ++j)
                std::swap(a[pivot][j], a[col][j]);
        // The divisor needs its own copy, since the loop overwrites a[col][col] on the way; f
        // below is copied for the same reason.
        const double d = a[col][col];
        for (int j = 0; j < 8; ++j)
            a[col][j] /= d;
        // Clears the column above and below the pivot, so no back substitution is needed.
        for (int r = 0; r < 4; ++r)
            if (r != col && a[r][col] != 0.0) {
                const double f = a[r][col];
                for (int j = 0; j < 8; ++j)
                    a[r][j] -= f * a[col][j];
            }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i * 4 + j] = a[i][j + 4];
    return 1;
}

NKAPI void NKCALL NkQuaternion_Identity(tNKQUATERNION* q) { *q = {0.0, 0.0, 0.0, 1.0}; }

// The turn of b comes first and that of a second, as with matrices; swapping them gives another
// turn in general. The result is complete before it is written, so out may be a or b.
NKAPI void NKCALL NkQuaternion_Multiply(tNKQUATERNION* out, const tNKQUATERNION* a, const tNKQUATERNION* b)
{
    const tNKQUATERNION r = {
        a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y,
        a->w * b->y - a->x * b->z + a->y * b->w + a->z * b->x,
        a->w * b->z + a->x * b->y - a->y * b->x + a->z * b->w,
        a->w * b->w - a->x * b->x - a->y * b->y - a->z * b->z,
    };
    *out = r;
}

// Dividing by the squared length makes this the true inverse even when q is not of unit length: w
// = 2 alone gives 2 / 4 = 0.5, and the product is 1. A zero quaternion stays zero.
NKAPI void NKCALL NkQuaternion_Conjugate(tNKQUATERNION* out, const tNKQUATERNION* q)
{
    const double n = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
    const double k = n > 0.0 ? 1.0 / n : 1.0;
    *out = {-q->x * k, -q->y * k, -q->z * k, q->w * k};
}

NKAPI void NKCALL NkQuaternion_Slerp(tNKQUATERNION* out, const tNKQUATERNION* a, const tNKQUATERNION* b, double t)
{
    double bx = b->x, by = b->y, bz = b->z, bw = b->w;
    double cosine = a->x * bx + a->y * by + a->z * bz + a->w * bw;
    // q and -q are the same turn, so flipping b changes the path and not the goal.
    if (cosine < 0.0) {  // the shorter way round
        cosine = -cosine;
        bx = -bx; by = -by; bz = -bz; bw = -bw;
    }
    double ka, kb;
    // For nearly equal turns the sine below approaches 0, so plain linear weights take over. The
    // branch also catches a cosine that rounding pushed above 1, for which acos has no result.
    if (cosine > 0.9999995) {
        ka = 1.0 - t;
        kb = t;
    } else {
        const double angle = std::acos(cosine);
        const double s = std::sin(angle);
        // At t = 0.5 and an angle of 90 degrees both weights are 0.7071, which keeps the result at
        // unit length.
        ka = std::sin((1.0 - t) * angle) / s;
        kb = std::sin(t * angle) / s;
    }
    tNKQUATERNION r = {ka * a->x + kb * bx, ka * a->y + kb * by, ka * a->z + kb * bz, ka * a->w + kb * bw};
    // The linear weights shorten the result slightly and the inputs may not be of unit length, so
    // it is scaled back to 1. A zero length becomes the identity.
    const double n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (n > 0.0) {
        r.x /= n; r.y /= n; r.z /= n; r.w /= n;
    } else {
        NkQuaternion_Identity(&r);
    }
    *out = r;
}

NKAPI void NKCALL NkQuaternion_FromEuler(tNKQUATERNION* out, double x, double y, double z)
{
    // A quaternion holds half the angle, hence the divisions by 2.
    const tNKQUATERNION qx = {std::sin(x / 2), 0.0, 0.0, std::cos(x / 2)};
    const tNKQUATERNION qy = {0.0, std::sin(y / 2), 0.0, std::cos(y / 2)};
    const tNKQUATERNION qz = {0.0, 0.0, std::sin(z / 2), std::cos(z / 2)};
    tNKQUATERNION r;
    // The product is qz * qy * qx: x turns first, z last. NkQuaternion_ToEuler takes the angles
    // apart on this assumption.
    NkQuaternion_Multiply(&r, &qy, &qx);
    NkQuaternion_Multiply(out, &qz, &r);
}

NKAPI void NKCALL NkQuaternion_ToMatrix(tNKMATRIXDP* out, const tNKQUATERNION* q)
{
    double n = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
    // Dividing by the squared length allows a q of any length. A zero quaternion gives s = 0 and
    // so the identity matrix.
    const double s = n > 0.0 ? 2.0 / n : 0.0;
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    NkMatrixDP_Identity(out);
    At(out, 0, 0) = 1 - s * (y * y + z * z); At(out, 0, 1) = s * (x * y - z * w);     At(out, 0, 2) = s * (x * z + y * w);
    At(out, 1, 0) = s * (x * y + z * w);     At(out, 1, 1) = 1 - s * (x * x + z * z); At(out, 1, 2) = s * (y * z - x * w);
    At(out, 2, 0) = s * (x * z - y * w);     At(out, 2, 1) = s * (y * z + x * w);     At(out, 2, 2) = 1 - s * (x * x + y * y);
}

NKAPI void NKCALL NkQuaternion_ToEuler(const tNKQUATERNION* q, double* x, double* y, double* z)
{
    tNKMATRIXDP m;
    NkQuaternion_ToMatrix(&m, q);
    // In Rz * Ry * Rx the element (2, 0) is -sin(y), which gives the y angle directly.
    const double sy = -At(&m, 2, 0);
    // Here cos(y) is close to 0 and both arguments of the usual atan2 calls vanish. Taking these
    // values out also keeps asin within its range when rounding exceeds 1.
    if (sy >= 1.0 - 1e-12 || sy <= -1.0 + 1e-12) {  // gimbal lock: fold the x turn into z
        *y = sy > 0 ? 1.5707963267948966 : -1.5707963267948966;
        *x = 0.0;
        *z = std::atan2(-At(&m, 0, 1), At(&m, 1, 1));
        return;
    }
    *y = std::asin(sy);
    *x = std::atan2(At(&m, 2, 1), At(&m, 2, 2));
    *z = std::atan2(At(&m, 1, 0), At(&m, 0, 0));
}

NKAPI void NKCALL NkBox_SetToDefault(tBOUNDINGEDITBOX* box)
{
    // Zeroing alone would leave a size of 0 and an orientation without length; the two lines below
    // turn it into the box that changes nothing in NkBox_Merge.
    std::memset(box, 0, sizeof *box);
    box->size = {1.0, 1.0, 1.0, 1.0};
    NkQuaternion_Identity(&box->orientation);
}

// Places rel inside base. NkBox_Unmerge reverses it step by step, so a change to either has to be
// made in both.
NKAPI void NKCALL NkBox_Merge(tBOUNDINGEDITBOX* out, const tBOUNDINGEDITBOX* base, const tBOUNDINGEDITBOX* rel)
{
    tNKMATRIXDP turn;
    BoxRotation(base, &turn);
    // The height factor scales both x and y of the centre and pivot offsets. With base centre x
    // 10, size y 2 and no turn, a relative x of 3 lands at 16.
    const double k = base->size.y, kz = base->size.z;
    tBOUNDINGEDITBOX r;
    tNKVECTORDP offset = {rel->centre.x * k, rel->centre.y * k, rel->centre.z * kz, 0.0};
    // The centre's offset follows the base's turn, while the pivot's offset below is scaled but
    // not turned.
    Turn(&offset, &turn, false);
    r.centre = {base->centre.x + offset.x, base->centre.y + offset.y, base->centre.z + offset.z,
                base->centre.w + rel->centre.w};
    r.pivot = {base->pivot.x + rel->pivot.x * k, base->pivot.y + rel->pivot.y * k, base->pivot.z + rel->pivot.z * kz,
               base->pivot.w + rel->pivot.w};
    r.size = {base->size.x * rel->size.x, base->size.y * rel->size.y, base->size.z * rel->size.z,
              base->size.w * rel->size.w};
    r.rotation = {base->rotation.x + rel->rotation.x, base->rotation.y + rel->rotation.y,
                  base->rotation.z + rel->rotation.z, base->rotation.w + rel->rotation.w};
    // With the base on the left, the relative turn acts first and the base's turn second.
    NkQuaternion_Multiply(&r.orientation, &base->orientation, &rel->orientation);
    *out = r;
}

// Finds the box that NkBox_Merge would combine with base to give merged. Where a size of base is 0
// the relative value is lost, and SafeDivide passes the undivided one on.
NKAPI void NKCALL NkBox_Unmerge(tBOUNDINGEDITBOX* out, const tBOUNDINGEDITBOX* base, const tBOUNDINGEDITBOX* merged)
{
    tNKMATRIXDP turn;
    BoxRotation(base, &turn);
    const double k = base->size.y, kz = base->size.z;
    tBOUNDINGEDITBOX r;
    tNKVECTORDP offset = {merged->centre.x - base->centre.x, merged->centre.y - base->centre.y,
                          merged->centre.z - base->centre.z, 0.0};
    // Merge scales and then turns, so the turn is undone before the division: (16 - 10) / 2 gives
    // back the 3.
    Turn(&offset, &turn, true);
    r.centre = {SafeDivide(offset.x, k), SafeDivide(offset.y, k), SafeDivide(offset.z, kz),
                merged->centre.w - base->centre.w};
    r.pivot = {SafeDivide(merged->pivot.x - base->pivot.x, k), SafeDivide(merged->pivot.y - base->pivot.y, k),
               SafeDivide(merged->pivot.z - base->pivot.z, kz), merged->pivot.w - base->pivot.w};
    r.size = {SafeDivide(merged->size.x, base->size.x), SafeDivide(merged->size.y, base->size.y),
              SafeDivide(merged->size.z, base->size.z), SafeDivide(merged->size.w, base->size.w)};
    r.rotation = {merged->rotation.x - base->rotation.x, merged->rotation.y - base->rotation.y,
                  merged->rotation.z - base->rotation.z, merged->rotation.w - base->rotation.w};
    tNKQUATERNION inverse;
    NkQuaternion_Conjugate(&inverse, &base->orientation);
    // The inverse goes on the left because Merge had the base there: inverse(base) * (base * rel)
    // = rel.
    NkQuaternion_Multiply(&r.orientation, &inverse, &merged->orientation);
    *out = r;
}

NKAPI int32_t NKCALL NkBox_IsIdentity(const tBOUNDINGEDITBOX* box, double tol)
{
    auto close = [tol](double a, double b) { return std::fabs(a - b) <= tol; };
    const tNKQUATERNION& q = box->orientation;
    // The w members of pivot, centre, size and rotation are not compared. The quaternion's w may
    // be 1 or -1, as both mean no turn.
    return close(box->pivot.x, 0) && close(box->pivot.y, 0) && close(box->pivot.z, 0) && close(box->centre.x, 0) &&
           close(box->centre.y, 0) && close(box->centre.z, 0) && close(box->size.x, 1) && close(box->size.y, 1) &&
           close(box->size.z, 1) && close(box->rotation.x, 0) && close(box->rotation.y, 0) &&
           close(box->rotation.z, 0) && close(q.x, 0) && close(q.y, 0) && close(q.z, 0) && close(std::fabs(q.w), 1);
}

NKAPI void NKCALL NkBox_FlattenTo2D(tBOUNDINGEDITBOX* box)
{
    // Keep the turn in the picture's plane, drop depth and the turns out of it.
    double x, y, z;
    // The z turn must be read before the orientation is reset below. An angle of 0.2 with an
    // orientation turned by 0.3 about z ends as 0.5.
    NkQuaternion_ToEuler(&box->orientation, &x, &y, &z);
    box->rotation.x = 0.0;
    box->rotation.y = 0.0;
    box->rotation.z += z;
    NkQuaternion_Identity(&box->orientation);
    box->centre.z = 0.0;
    box->pivot.z = 0.0;
}

NKAPI int32_t NKCALL NkBox_HasRotation(const tBOUNDINGEDITBOX* box)
{
    const tNKQUATERNION& q = box->orientation;
    // The angles are compared exactly, so a full turn counts as a rotation; the orientation gets a
    // tolerance for the rounding of quaternion products. Its w is not needed, since x, y and z at
    // 0 already mean no turn.
    return box->rotation.x != 0.0 || box->rotation.y != 0.0 || box->rotation.z != 0.0 ||
           std::fabs(q.x) > 1e-12 || std::fabs(q.y) > 1e-12 || std::fabs(q.z) > 1e-12;
}

NKAPI int32_t NKCALL NkBox_HasInversion(const tBOUNDINGEDITBOX* box)
{
    // One negative size mirrors the picture; two together are a half turn, so (-1, -1) gives 0.
    return (box->size.x < 0.0) != (box->size.y < 0.0);
}

NKAPI void NKCALL NkBox_GetMatrix(const tBOUNDINGEDITBOX* box, tNKMATRIXDP* out)
{
    NkMatrixDP_Identity(out);
    // The order is scale, shift by -pivot, turn, shift by centre + pivot. The pivot is therefore
    // in scaled units, and the point on it lands at centre + pivot whatever the angle.
    NkMatrixDP_AppendScale(out, box->size.x, box->size.y, box->size.z);
    NkMatrixDP_AppendTranslate(out, -box->pivot.x, -box->pivot.y, -box->pivot.z);
    // BoxRotation starts from the identity, so it needs a matrix of its own; given out, it would
    // wipe the scale and the shift.
    tNKMATRIXDP turn;
    BoxRotation(box, &turn);
    NkMatrixDP_Append(out, &turn);
    NkMatrixDP_AppendTranslate(out, box->centre.x + box->pivot.x, box->centre.y + box->pivot.y,
                               box->centre.z + box->pivot.z);
}

// Writes a 3x3 matrix row by row for columns (x, y, 1). It reads just the z angle, so a turn held
// in the orientation must first be moved there, as NkBox_FlattenTo2D does.
NKAPI void NKCALL NkBox_Get2DMatrix(const tBOUNDINGEDITBOX* box, double out[9])
{
    const double c = std::cos(box->rotation.z), s = std::sin(box->rotation.z);
    const double sx = box->size.x, sy = box->size.y;
    const double px = box->pivot.x, py = box->pivot.y;
    // p' = R (S p - pivot) + centre + pivot
    out[0] = c * sx; out[1] = -s * sy; out[2] = -(c * px - s * py) + box->centre.x + px;
    out[3] = s * sx; out[4] = c * sy;  out[5] = -(s * px + c * py) + box->centre.y + py;
    out[6] = 0.0;    out[7] = 0.0;     out[8] = 1.0;
}

// Reads the points through the callbacks and needs them in ascending order of t, because the
// segment is found by bisection. A failure from pfnGetPoint is returned as it came, with out
// zeroed.
NKAPI HRESULT NKCALL NkXSpline_Evaluate(const tNKXSPLINE* spline, double t, tNKXSPLINEPOINT* out)
{
    std::memset(out, 0, sizeof *out);
    const int32_t n = spline->pfnCount ? spline->pfnCount(spline->pContext) : 0;
    if (n <= 0)
        return 0x80004005L;
    auto get = [&](int32_t i, tNKXSPLINEPOINT* p) { return spline->pfnGetPoint(spline->pContext, i, p); };
    // The segment that holds t: the last point at or before it.
    int32_t lo = 0, hi = n - 1;
    tNKXSPLINEPOINT p1, p2;
    HRESULT hr = get(0, &p1);
    if (FAILED(hr))
        return hr;
    // Before the first point, or with a single one, the curve holds that point's values; after the
    // last point it holds the last. The caller's t is reported in both cases.
    if (n == 1 || t <= p1.t) {
        *out = p1;
        out->t = t;
        return S_OK;
    }
    if (FAILED(hr = get(n - 1, &p2)))
        return hr;
    if (t >= p2.t) {
        *out = p2;
        out->t = t;
        return S_OK;
    }
    // Point lo is at or before t and point hi is after it throughout, so the loop ends with hi =
    // lo + 1. For times 0, 10, 20, 30 and t = 12 it tries 1, then 2, and stops at segment 1.
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        tNKXSPLINEPOINT p;
        if (FAILED(hr = get(mid, &p)))
            return hr;
        (p.t <= t ? lo : hi) = mid;
    }
    tNKXSPLINEPOINT p0, p3;
    if (FAILED(hr = get(lo, &p1)) || FAILED(hr = get(lo + 1, &p2)))
        return hr;
    // The first segment has no point before it and the last has none after it.
    const bool hasBefore = lo > 0, hasAfter = lo + 2 < n;
    if (hasBefore && FAILED(hr = get(lo - 1, &p0)))
        return hr;
    if (hasAfter && FAILED(hr = get(lo + 2, &p3)))
        return hr;
    const double span = p2.t - p1.t;
    double f = span != 0.0 ? (t - p1.t) / span : 0.0;
    // The optional curve reshapes the progress within segment lo; the position and smoothness
    // below follow g, not f.
    double g = spline->pfnCurve ? spline->pfnCurve(spline->pContext, lo, f) : f;

    // Tangents per segment: the chord, bent towards the time-weighted central difference by each
    // point's smoothness, so smoothness 0 is a straight line and the curve meets both points.
    auto tangent = [&](const tNKXSPLINEPOINT& prev, const tNKXSPLINEPOINT& next, bool have, double chord,
                       double pc, double nc, double smooth) {
        if (!have)
            return chord;
        const double dt = next.t - prev.t;
        // The slope per unit of time is multiplied by span to fit a segment that runs from 0 to 1.
        // A change of 60 over 30 with a span of 10 gives 20; with a chord of 10 and smoothness 0.5
        // the tangent is 15.
        const double central = dt != 0.0 ? (nc - pc) / dt * span : chord;
        return chord + smooth * (central - chord);
    };
    const double g2 = g * g, g3 = g2 * g;
    // The cubic Hermite weights: at g = 0 just h00 is 1 and at g = 1 just h01, so the curve passes
    // through p1 and p2.
    const double h00 = 2 * g3 - 3 * g2 + 1, h10 = g3 - 2 * g2 + g, h01 = -2 * g3 + 3 * g2, h11 = g3 - g2;
    auto axis = [&](double a0, double a1, double a2, double a3) {
        const double chord = a2 - a1;
        const double m1 = tangent(p0, p2, hasBefore, chord, a0, a2, p1.smoothness);
        const double m2 = tangent(p1, p3, hasAfter, chord, a1, a3, p2.smoothness);
        return h00 * a1 + h10 * m1 + h01 * a2 + h11 * m2;
    };
    // axis is handed the coordinates of p0 and p3 even where tangent ignores them, so missing
    // neighbours are filled in before the first call.
    if (!hasBefore)
        p0 = p1;
    if (!hasAfter)
        p3 = p2;
    out->t = t;
    out->x = axis(p0.x, p1.x, p2.x, p3.x);
    out->y = axis(p0.y, p1.y, p2.y, p3.y);
    out->z = axis(p0.z, p1.z, p2.z, p3.z);
    out->smoothness = p1.smoothness + g * (p2.smoothness - p1.smoothness);
    return S_OK;
}
