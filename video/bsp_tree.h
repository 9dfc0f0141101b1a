// Back-to-front ordering of the quads of a 3D group: a binary space partitioning tree whose nodes
// hold the polygons of one plane, polygons that straddle a plane cut in two along it, so that a
// walk from any eye point visits them farthest first.
#pragma once

#include <stdint.h>

#include <vector>

#include "result.h"

struct tPROJECT;

// A polygon: up to 36 vertices of x, y, z, w, u, v and a weight.
struct tBSPPOLY {
    float    v[36][7];
    int32_t  id;            // the order key too
    int32_t  count;
    float    normal[3];
    int32_t  order;         // drawn later when larger, within one plane
    void*    texture;       // the cooked track, or none
    int32_t  order2;
    int32_t  reserved;
    uint32_t flags;         // BSPPOLYF_*
};

enum : uint32_t {
    BSPPOLYF_NORMALGIVEN = 0x2,
};

enum : int32_t {
    BSPCLASS_FRONT  = 0,
    BSPCLASS_BEHIND = 1,
    BSPCLASS_PLANE  = 2,
    BSPCLASS_SPAN   = 3,
};

struct tBSPNODE {
    std::vector<tBSPPOLY> polys;
    intptr_t              user;
    uint32_t              sorted;    // 0x1: the list is in order
    tBSPNODE*             front;
    tBSPNODE*             back;
    // The splitter's plane: coplanar polygons facing the other way must not turn the walk around.
    float                 plane[3];
    float                 planeOffset;
    int32_t               hasPlane;
};

// Delivers polygons one by one into a zero-filled record: non-zero while it delivers one.
typedef int32_t (*PFNBSPSOURCE)(void* state, tBSPPOLY* out, intptr_t user, void* context);
// Called for each node back to front; a negative result ends the walk.
typedef int32_t (*PFNBSPVISIT)(tBSPNODE* node, intptr_t user, void* context, void* data);

NKRESULT BspTree_NewNode(tBSPNODE** out);
NKRESULT BspTree_Build(tBSPNODE** out, intptr_t user, PFNBSPSOURCE source, void* state, void* context);
// Appends a polygon (its normal made unless given); with build set, builds the tree.
NKRESULT BspTree_AddPolygon(tBSPNODE* node, const tBSPPOLY* poly, int build);
NKRESULT BspTree_Split(tBSPNODE* node, int32_t depth);
int32_t BspTree_Walk(tBSPNODE* node, const float eye[3], PFNBSPVISIT visit, void* context, void* data, int32_t depth);
tBSPNODE* BspTree_FindParent(tBSPNODE* root, const tBSPNODE* node);
// Frees the whole tree (node null) or one subtree after taking it from its parent.
void BspTree_Free(tBSPNODE* root, tBSPNODE* node);

void Poly_ComputeNormal(tBSPPOLY* poly);
bool Poly_ClipToPlaneEps(tBSPPOLY* out, const tBSPPOLY* poly, const float normal[3], float offset);
int32_t Poly_ClassifyToPlane(const float normal[3], float offset, const tBSPPOLY* poly);

// The tree of the project's 3D tracks at a time, each the unit picture placed by its box, for
// the track motion view.
NKRESULT TrackMotion3D_BuildBsp(tBSPNODE** out, tPROJECT* project, int64_t time);
