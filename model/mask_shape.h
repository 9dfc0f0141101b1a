// Mask shapes: closed Bezier paths over an event's source frame, their points, selections and
// bounds. Paths and points live in per-shape pools that grow and shrink a block at a time, so a
// node's address holds only until the next insertion or removal in the same shape: keep ids.
#pragma once

#include <stdint.h>
#include <vector>

enum EMASKPOINTKIND : int32_t {
    MASKPOINT_CORNER   = -1,
    MASKPOINT_FREE     = 0,
    MASKPOINT_ALIGNED  = 1,
    MASKPOINT_MIRRORED = 2,
};

enum EMASKMODE : int32_t {
    MASKMODE_DISABLED = 0,
    MASKMODE_POSITIVE = 1,
    MASKMODE_NEGATIVE = 2,
};

enum EMASKFEATHER : int32_t {
    MASKFEATHER_NONE = 0,
    MASKFEATHER_IN   = 1,
    MASKFEATHER_OUT  = 2,
    MASKFEATHER_BOTH = 3,
};

struct tMASKXY {
    double x, y;
};

// {left, top, right, bottom}; empty is +max, +max, -max, -max.
struct CMaskBounds {
    double left, top, right, bottom;
    void SetEmpty();
    bool IsEmpty() const { return left > right; }
};

void RectD_IncludePoint(CMaskBounds* box, const tMASKXY& point);
void RectD_Union(CMaskBounds* box, const CMaskBounds& other);

class CMaskShape;

// Links are indices into the shape's pools (-1 none).
struct CMaskNodeLinks {
    int32_t idLow = -1, idHigh = -1;
    int32_t prev = -1, next = -1;
    int32_t selPrev = -1, selNext = -1;
    int32_t selected = 0;
    bool    live = false;
};

struct CMaskNodeList {
    int32_t count = 0;
    int32_t first = -1, last = -1;
    int32_t selectedCount = 0;
    int32_t firstSelected = -1;
};

struct CMaskTangent {
    double x = 0.0, y = 0.0;
};

struct CMaskPoint {
    CMaskNodeLinks links;
    CMaskBounds    bounds;
    CMaskShape*    pShape = nullptr;
    int32_t        nPath = -1;       // index of the owner path in the shape's path pool
    tMASKXY        anchor = {0, 0};
    CMaskTangent   in, out;          // in: towards the previous point; out: towards the next
    int32_t        kind = MASKPOINT_CORNER;
};

struct CMaskPath {
    CMaskNodeLinks links;
    CMaskNodeList  points;
    CMaskBounds    bounds;
    CMaskShape*    pShape = nullptr;
    int64_t        nNextPointId = 0;
    int32_t        mode = MASKMODE_POSITIVE;
    int32_t        antiAlias = 1;
    double         opacity = 1.0;
    int32_t        featherType = MASKFEATHER_NONE;
    double         feather = 0.0;
};

template <class T>
struct CMaskNodePool {
    int32_t        blockSize = 0;
    int32_t        blocks = 0;
    std::vector<T> nodes;            // capacity = blocks x blockSize
    int32_t        freeHead = -1;    // chained through links.next
    int32_t        freeCount = 0;
};

class CMaskShape {
public:
    CMaskNodeList             paths;
    CMaskBounds               bounds;
    CMaskNodePool<CMaskPath>  pathPool;
    CMaskNodePool<CMaskPoint> pointPool;
    int32_t                   nPoints = 0;
    int32_t                   nSelectedPoints = 0;

    CMaskPath*  Path(int32_t i) { return i >= 0 ? &pathPool.nodes[i] : nullptr; }
    CMaskPoint* Point(int32_t i) { return i >= 0 ? &pointPool.nodes[i] : nullptr; }
    const CMaskPath*  Path(int32_t i) const { return i >= 0 ? &pathPool.nodes[i] : nullptr; }
    const CMaskPoint* Point(int32_t i) const { return i >= 0 ? &pointPool.nodes[i] : nullptr; }
    int32_t IndexOf(const CMaskPath* p) const { return static_cast<int32_t>(p - pathPool.nodes.data()); }
    int32_t IndexOf(const CMaskPoint* p) const { return static_cast<int32_t>(p - pointPool.nodes.data()); }
};

// Walking: the first path, the path after, the first point of a path and the point after (a closed
// path's last point leads back to its first).
CMaskPath*  MaskShape_FirstPath(CMaskShape* shape);
CMaskPath*  MaskShape_NextPath(CMaskPath* path);
CMaskPoint* MaskPath_FirstPoint(CMaskPath* path);
CMaskPoint* MaskPath_LastPoint(CMaskPath* path);
CMaskPoint* MaskPoint_Next(CMaskPoint* point);
CMaskPoint* MaskPoint_Prev(CMaskPoint* point);
CMaskPath*  MaskPoint_Path(CMaskPoint* point);
bool        MaskPath_IsClosed(const CMaskPath* path);
// Closed with at least two points: what the rasteriser draws.
bool        MaskPath_IsRenderable(const CMaskPath* path);

void        MaskShape_Init(CMaskShape* shape);
CMaskShape* MaskShape_Create(const CMaskShape* source);
int         MaskShape_Copy(const CMaskShape* source, CMaskShape* dest);
int         MaskShape_Reserve(CMaskShape* shape, int32_t paths, int32_t points);
CMaskPath*  MaskShape_AddPath(CMaskShape* shape, int32_t idLow, int32_t idHigh);
CMaskPath*  MaskShape_FindPath(CMaskShape* shape, int32_t idLow, int32_t idHigh);
void        MaskShape_SelectPath(CMaskShape* shape, CMaskPath* path);
void        MaskShape_DeselectPath(CMaskShape* shape, CMaskPath* path);
void        MaskShape_RemovePath(CMaskShape* shape, CMaskPath* path, int shrink);
void        MaskShape_Destroy(CMaskShape* shape);
// Destroys and frees a shape made by MaskShape_Create.
void        MaskShape_Delete(CMaskShape* shape);
void        MaskShape_GetBounds(const CMaskShape* shape, int withTangents, CMaskBounds* out, int32_t* pointCount);
void        MaskShape_TransformPaths(CMaskShape* shape, const tMASKXY& factors);
uint32_t    MaskShape_HashInto(const CMaskShape* shape, uint32_t key);
void        MaskShape_RecomputeBounds(CMaskShape* shape);

CMaskPoint* MaskPath_AppendPoint(CMaskPath* path, int32_t idLow, int32_t idHigh, const tMASKXY& anchor,
                                 const tMASKXY& in, const tMASKXY& out, int32_t kind, int atFront);
CMaskPoint* MaskPath_InsertPointAfter(CMaskPath* path, int32_t idLow, int32_t idHigh, const tMASKXY& anchor,
                                      const tMASKXY& in, const tMASKXY& out, int32_t kind, const CMaskPoint* reference);
CMaskPoint* MaskPath_FindPoint(CMaskPath* path, int32_t idLow, int32_t idHigh);
int         MaskPath_Close(CMaskPath* path);
void        MaskPath_SelectPoint(CMaskPath* path, CMaskPoint* point);
void        MaskPath_DeselectPoint(CMaskPath* path, CMaskPoint* point);
void        MaskPath_RemovePoint(CMaskPath* path, CMaskPoint* point, int shrink);
void        MaskPath_TransformPoints(CMaskPath* path, const tMASKXY& factors);
void        MaskPath_SetMode(CMaskPath* path, int32_t mode);
void        MaskPath_SetFeatherType(CMaskPath* path, int32_t type);
void        MaskPath_ResetSettings(CMaskPath* path);
void        MaskPath_CopySettings(CMaskPath* dest, const CMaskPath* source);
void        MaskPath_RecomputeBounds(CMaskPath* path);

void    MaskPoint_Set(CMaskPoint* point, const tMASKXY& anchor, const tMASKXY& in, const tMASKXY& out, int32_t kind);
void    MaskPoint_UpdateKind(CMaskPoint* point, int32_t kind);
void    MaskPoint_MakeCorner(CMaskPoint* point);
void    MaskPoint_MoveTo(CMaskPoint* point, const tMASKXY& position);
tMASKXY MaskPoint_AutoTangent(CMaskPoint* point);
void    MaskPoint_SetSymmetricTangents(CMaskPoint* point, const tMASKXY& v);
void    MaskPoint_MakeSmooth(CMaskPoint* point);
void    MaskPoint_Scale(CMaskPoint* point, const tMASKXY& factors);
// Drags of one handle (0 in, 1 out) of a point to a position.
void    MaskTangent_DragMirrored(CMaskPoint* point, int handle, const tMASKXY& position);
void    MaskTangent_DragAligned(CMaskPoint* point, int handle, const tMASKXY& position);
void    MaskTangent_DragFree(CMaskPoint* point, int handle, const tMASKXY& position);

// Cubic Bezier control points P0..P3.
struct tMASKBEZIER {
    tMASKXY p[4];
};
void MaskBezier_Split(const tMASKBEZIER& curve, double t, tMASKBEZIER* first, tMASKBEZIER* second);
void MaskBezier_Split3(const tMASKBEZIER& curve, double a, double b, tMASKBEZIER* first, tMASKBEZIER* middle,
                       tMASKBEZIER* last);
// out: Q0, R0, S, R1, Q2 (the handles and anchor that inserting a point at t needs).
void MaskBezier_SplitAt(const tMASKBEZIER& curve, double t, tMASKXY out[5]);

// ---- morphing between keys ----

// A point as values: anchor, handles and kind.
struct tMASKPOINTREC {
    tMASKXY anchor, in, out;
    int32_t kind;
};

// out from a toward b by the fraction (0 gives a, 1 gives b).
void MaskPoint_Interpolate(tMASKPOINTREC* out, const tMASKPOINTREC* a, const tMASKPOINTREC* b, double f);
void MaskPoint_SetInterpolated(CMaskPoint* point, const tMASKPOINTREC* a, const tMASKPOINTREC* b, double f);
// a is moved toward b in place: points match by id; missing ones are made on a's own curve.
void MaskPath_Interpolate(CMaskPath* a, CMaskPath* b, double f);
// Every path of a toward b's path of the same id; paths only in b are not added.
void MaskShape_Interpolate(CMaskShape* a, CMaskShape* b, double f);
