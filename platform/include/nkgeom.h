/* Geometry: double-precision vectors, 4 x 4 matrices, quaternions, the bounding edit box of motion
   keys and the smoothing spline through keyframe centres.
   Matrices are row-major and act on column vectors; every Append call adds an operation that acts
   after those already in the matrix (m = op * m). Angles are in radians. */
#pragma once
#include "nkbase.h"

typedef struct tNKVECTORDP {
    double x, y, z, w;
} tNKVECTORDP;

typedef struct tNKMATRIXDP {
    double m[16];
} tNKMATRIXDP;

typedef struct tNKQUATERNION {
    double x, y, z, w;
#ifdef __cplusplus
    void Slerp(const tNKQUATERNION& a, const tNKQUATERNION& b, double t);
#endif
} tNKQUATERNION;

/* A motion key's box: pivot offset, centre, size (scale factors, negative mirrors), rotation angles
   about x, y and z, then an orientation. The fourth component of each group is carried only. */
typedef struct tBOUNDINGEDITBOX {
    tNKVECTORDP   pivot;
    tNKVECTORDP   centre;
    tNKVECTORDP   size;
    tNKVECTORDP   rotation;
    tNKQUATERNION orientation;
#ifdef __cplusplus
    void SetToDefault();
    void Merge(const tBOUNDINGEDITBOX& base, const tBOUNDINGEDITBOX& relative);
    void Unmerge(const tBOUNDINGEDITBOX& base, const tBOUNDINGEDITBOX& merged);
    bool IsIdentity(double tolerance = 1e-6) const;
    void FlattenTo2D();
    bool HasRotation() const;
    bool HasInversion() const;
    void GetMatrix(tNKMATRIXDP* out) const;
    void Get2DMatrix(double out[9]) const;
#endif
} tBOUNDINGEDITBOX;

/* The camera of a 3D view: vertical field of view, the aspect it was made for, its position; the
   rest is kept as it is. It looks along +z. */
typedef struct tCAMERASETTINGS {
    double dFieldOfView;
    double dAspect;
    double adPosition[3];
    double adReserved[5];
#ifdef __cplusplus
    void Init(double fieldOfView, double aspect);
    void GetMatrix(tNKMATRIXDP* out, int flags) const;
#endif
} tCAMERASETTINGS;

/* A vertex of a clipped polygon: position in homogeneous clip space, then four values carried
   along (texture u and v, and two more) and interpolated where an edge is cut. */
typedef struct tNK3DVERTEX {
    double x, y, z, w;
    double u, v, a, b;
} tNK3DVERTEX;

/* One point of a smoothing spline: its time, position and smoothness (0 straight, 1 round). */
typedef struct tNKXSPLINEPOINT {
    double t, x, y, z, smoothness;
} tNKXSPLINEPOINT;

typedef int32_t (NKCALL *PFNNKXSPLINECOUNT)(void* context);
typedef HRESULT (NKCALL *PFNNKXSPLINEPOINT)(void* context, int32_t index, tNKXSPLINEPOINT* point);
/* Shapes the fraction of the segment that starts at index. */
typedef double  (NKCALL *PFNNKXSPLINECURVE)(void* context, int32_t index, double fraction);

typedef struct tNKXSPLINE {
    PFNNKXSPLINECOUNT pfnCount;
    PFNNKXSPLINEPOINT pfnGetPoint;
    PFNNKXSPLINECURVE pfnCurve;     /* null: linear fractions */
    void*             pContext;
} tNKXSPLINE;

NKAPI void NKCALL NkVectorDP_Transform(tNKVECTORDP* out, const tNKMATRIXDP* m, const tNKVECTORDP* v);

NKAPI void NKCALL NkMatrixDP_Identity(tNKMATRIXDP* m);
/* out = a * b (b acts first); out may be a or b. */
NKAPI void NKCALL NkMatrixDP_Multiply(tNKMATRIXDP* out, const tNKMATRIXDP* a, const tNKMATRIXDP* b);
NKAPI void NKCALL NkMatrixDP_Append(tNKMATRIXDP* m, const tNKMATRIXDP* op);
NKAPI void NKCALL NkMatrixDP_AppendTranslate(tNKMATRIXDP* m, double x, double y, double z);
NKAPI void NKCALL NkMatrixDP_AppendScale(tNKMATRIXDP* m, double x, double y, double z);
NKAPI void NKCALL NkMatrixDP_AppendRotateX(tNKMATRIXDP* m, double angle);
NKAPI void NKCALL NkMatrixDP_AppendRotateY(tNKMATRIXDP* m, double angle);
NKAPI void NKCALL NkMatrixDP_AppendRotateZ(tNKMATRIXDP* m, double angle);
/* 0 when the matrix is singular (out is then the identity). out may be m. */
NKAPI int32_t NKCALL NkMatrixDP_Invert(tNKMATRIXDP* out, const tNKMATRIXDP* m);

/* Camera space to clip space for a picture of width x height with the pixel aspect (0 counts as
   1). fieldOfView 0: orthographic, a frame of height 2 fills the height and x is scaled by height
   over width in square pixels. Otherwise the vertical field of view in radians, looking along +z,
   near plane 0.001 and far plane 100 (w becomes z). */
NKAPI void NKCALL Nk3D_CreateClipspaceMatrix(tNKMATRIXDP* out, double width, double height, double pixelAspect,
                                            double fieldOfView);
/* Clip space (x and y in [-1, 1], y up) to pixels of width x height (y down). */
NKAPI void NKCALL Nk3D_CreateDeviceMatrix(tNKMATRIXDP* out, double width, double height);

/* The camera at a field of view, placed on -z where a frame two high at depth 0 just fills it. */
NKAPI void NKCALL NkCamera_Init(tCAMERASETTINGS* camera, double fieldOfView, double aspect);
/* World to camera space: the camera's position moved to the origin. */
NKAPI void NKCALL NkCamera_GetMatrix(const tCAMERASETTINGS* camera, tNKMATRIXDP* out, int flags);

/* Homogeneous clipping against -w <= x, y, z <= w. Mode 0 clips to the whole view volume; mode 1
   only to the near plane (a point beside or beyond the view still counts). */
NKAPI int32_t NKCALL Nk3D_ClipPointInHomogeneousSpace(const tNKVECTORDP* point, int32_t mode);
/* Cuts the segment a-b in place to what lies inside; 0 when nothing does. */
NKAPI int32_t NKCALL Nk3D_ClipLineInHomogeneousSpace(tNKVECTORDP* a, tNKVECTORDP* b, int32_t mode);
/* The convex polygon in[0..count) clipped into out (at most capacity vertices); the new count, 0
   when nothing is left or out has no room for the result. */
NKAPI int32_t NKCALL Nk3D_ClipInHomogeneousSpace(tNK3DVERTEX* out, int32_t capacity, const tNK3DVERTEX* in,
                                                 int32_t count, int32_t mode);

NKAPI void NKCALL NkQuaternion_Identity(tNKQUATERNION* q);
/* out = a * b (b turns first). */
NKAPI void NKCALL NkQuaternion_Multiply(tNKQUATERNION* out, const tNKQUATERNION* a, const tNKQUATERNION* b);
NKAPI void NKCALL NkQuaternion_Conjugate(tNKQUATERNION* out, const tNKQUATERNION* q);
/* Shortest-arc spherical interpolation; t 0 gives a, 1 gives b. */
NKAPI void NKCALL NkQuaternion_Slerp(tNKQUATERNION* out, const tNKQUATERNION* a, const tNKQUATERNION* b, double t);
/* Turns about x, then y, then z. */
NKAPI void NKCALL NkQuaternion_FromEuler(tNKQUATERNION* out, double x, double y, double z);
NKAPI void NKCALL NkQuaternion_ToEuler(const tNKQUATERNION* q, double* x, double* y, double* z);
NKAPI void NKCALL NkQuaternion_ToMatrix(tNKMATRIXDP* out, const tNKQUATERNION* q);

NKAPI void NKCALL NkBox_SetToDefault(tBOUNDINGEDITBOX* box);
/* The relative box placed on the base: sizes multiply, angles and orientation add, the relative
   centre and pivot are measured in the base's frame heights and turned with it. */
NKAPI void NKCALL NkBox_Merge(tBOUNDINGEDITBOX* out, const tBOUNDINGEDITBOX* base, const tBOUNDINGEDITBOX* relative);
/* The exact inverse of NkBox_Merge: the relative box that merges onto base to give merged. */
NKAPI void NKCALL NkBox_Unmerge(tBOUNDINGEDITBOX* out, const tBOUNDINGEDITBOX* base, const tBOUNDINGEDITBOX* merged);
NKAPI int32_t NKCALL NkBox_IsIdentity(const tBOUNDINGEDITBOX* box, double tolerance);
NKAPI void NKCALL NkBox_FlattenTo2D(tBOUNDINGEDITBOX* box);
NKAPI int32_t NKCALL NkBox_HasRotation(const tBOUNDINGEDITBOX* box);
NKAPI int32_t NKCALL NkBox_HasInversion(const tBOUNDINGEDITBOX* box);
/* Maps the unit box [-1, 1] of the picture to the box's place: scale, pivot, turn, move. */
NKAPI void NKCALL NkBox_GetMatrix(const tBOUNDINGEDITBOX* box, tNKMATRIXDP* out);
/* The same in the plane as a row-major 3 x 3 matrix (depth and turns about x and y left out). */
NKAPI void NKCALL NkBox_Get2DMatrix(const tBOUNDINGEDITBOX* box, double out[9]);

/* Evaluates the spline at time t: before the first point the first, after the last the last;
   between two points a Hermite curve that passes through both at their times. With no points the
   result is zero and the return 0x80004005; a failing point callback's result is returned. */
NKAPI HRESULT NKCALL NkXSpline_Evaluate(const tNKXSPLINE* spline, double t, tNKXSPLINEPOINT* out);

#ifdef __cplusplus
inline void tNKQUATERNION::Slerp(const tNKQUATERNION& a, const tNKQUATERNION& b, double t) { NkQuaternion_Slerp(this, &a, &b, t); }
inline void tCAMERASETTINGS::Init(double fieldOfView, double aspect) { NkCamera_Init(this, fieldOfView, aspect); }
inline void tCAMERASETTINGS::GetMatrix(tNKMATRIXDP* out, int flags) const { NkCamera_GetMatrix(this, out, flags); }
inline void tBOUNDINGEDITBOX::SetToDefault() { NkBox_SetToDefault(this); }
inline void tBOUNDINGEDITBOX::Merge(const tBOUNDINGEDITBOX& base, const tBOUNDINGEDITBOX& relative) { NkBox_Merge(this, &base, &relative); }
inline void tBOUNDINGEDITBOX::Unmerge(const tBOUNDINGEDITBOX& base, const tBOUNDINGEDITBOX& merged) { NkBox_Unmerge(this, &base, &merged); }
inline bool tBOUNDINGEDITBOX::IsIdentity(double tolerance) const { return NkBox_IsIdentity(this, tolerance) != 0; }
inline void tBOUNDINGEDITBOX::FlattenTo2D() { NkBox_FlattenTo2D(this); }
inline bool tBOUNDINGEDITBOX::HasRotation() const { return NkBox_HasRotation(this) != 0; }
inline bool tBOUNDINGEDITBOX::HasInversion() const { return NkBox_HasInversion(this) != 0; }
inline void tBOUNDINGEDITBOX::GetMatrix(tNKMATRIXDP* out) const { NkBox_GetMatrix(this, out); }
inline void tBOUNDINGEDITBOX::Get2DMatrix(double out[9]) const { NkBox_Get2DMatrix(this, out); }
#endif
