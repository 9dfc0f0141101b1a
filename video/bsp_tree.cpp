/*
 * Collects polygons in a root node's list, then divides them into a tree by cutting space along
 * the plane of one polygon after another. BspTree_Build pulls polygons from a source callback and
 * appends them uncut; only then does BspTree_Split move them from a node's list to its children,
 * level by level. BspTree_Walk decides at each node which side the eye is on, so one tree serves
 * any eye position. The last part is such a source, turning a project's 3D video tracks into
 * quads.
 */
#include "video/bsp_tree.h"

#include "model/project.h"
#include "model/track.h"
#include "model/track_motion.h"
#include "nkgeom.h"
#include "video/composite_tree.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

namespace {

// Half the thickness of a plane, as a distance, since normals have unit length. Classifying and
// clipping must share it: a polygon classed as spanning then has a vertex the clip keeps on each
// side.
constexpr float kEps = 0.001f;

float Dot(const float n[3], const float* v)
{
    return n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
}

NKRESULT Append(tBSPNODE* node, const tBSPPOLY& poly)
{
    try {
        node->polys.push_back(poly);
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

// Makes the child only when a polygon needs it and hands down the user value, which BspTree_Walk
// passes to the visitor from each node.
NKRESULT Child(tBSPNODE* parent, tBSPNODE** slot)
{
    if (*slot)
        return NK_S_OK;
    const NKRESULT hr = BspTree_NewNode(slot);
    if (NK_SUCCEEDED(hr))
        (*slot)->user = parent->user;
    return hr;
}

void FreeSubtree(tBSPNODE* node)
{
    if (!node)
        return;
    FreeSubtree(node->front);
    FreeSubtree(node->back);
    delete node;
}

} // namespace

// The normal is the cross product of the edge leaving the first vertex and the edge reaching it
// from the last. Corners (-1,1), (1,1), (1,-1), (-1,-1) at z 0 give (2,0,0) and (0,2,0), product
// (0,0,4), normal (0,0,1). Fewer than three vertices, or two edges in one line, leave it zero.
void Poly_ComputeNormal(tBSPPOLY* p)
{
    p->normal[0] = p->normal[1] = p->normal[2] = 0;
    if (p->count < 3)
        return;
    const float* v0 = p->v[0];
    const float* v1 = p->v[1];
    const float* vl = p->v[p->count - 1];
    const double a[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
    const double b[3] = {v0[0] - vl[0], v0[1] - vl[1], v0[2] - vl[2]};
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len <= 0)
        return;
    for (int i = 0; i < 3; ++i)
        p->normal[i] = static_cast<float>(n[i] / len);
}

// Vertices within kEps of the plane take no side: a triangle with two on it and one in front is
// FRONT.
int32_t Poly_ClassifyToPlane(const float normal[3], float offset, const tBSPPOLY* p)
{
    int front = 0, behind = 0, on = 0;
    for (int32_t i = 0; i < p->count; ++i) {
        const float d = Dot(normal, p->v[i]);
        if (d < offset - kEps)
            ++behind;
        else if (d > offset + kEps)
            ++front;
        else
            ++on;
    }
    // A quad with three corners on the plane stays whole, wherever the fourth lies.
    if (on == p->count || (p->count == 4 && on == 3))
        return BSPCLASS_PLANE;
    if (!behind)
        return BSPCLASS_FRONT;
    if (!front)
        return BSPCLASS_BEHIND;
    return BSPCLASS_SPAN;
}

// Keeps the part in front of the plane, adding a vertex where an edge crosses it. The square from
// x -1 to 1 cut by normal (1,0,0), offset 0, crosses at t = 0.5 twice and becomes (0,1), (1,1),
// (1,-1), (0,-1). False when fewer than three vertices are left.
bool Poly_ClipToPlaneEps(tBSPPOLY* out, const tBSPPOLY* p, const float normal[3], float offset)
{
    // Working on a copy carries id, order, normal and texture over to the piece, and lets out be
    // the same record as p.
    tBSPPOLY r = *p;
    r.count = 0;
    for (int32_t i = 0; i < p->count && r.count < 36; ++i) {
        const float* a = p->v[i];
        const float* b = p->v[(i + 1) % p->count];
        const float da = Dot(normal, a), db = Dot(normal, b);
        const bool keepA = da >= offset + kEps, keepB = db >= offset + kEps;
        if (keepA)
            memcpy(r.v[r.count++], a, sizeof(r.v[0]));
        if (keepA != keepB && r.count < 36 && db != da) {
            const float t = (offset - da) / (db - da);
            // All seven values are interpolated, so the picture's u, v and weight stay in place on
            // the cut edge.
            for (int k = 0; k < 7; ++k)
                r.v[r.count][k] = a[k] + (b[k] - a[k]) * t;
            ++r.count;
        }
    }
    *out = r;
    return r.count > 2;
}

// The parentheses in the allocation zero the plain members; links, sorted and hasPlane rely on
// starting at 0.
NKRESULT BspTree_NewNode(tBSPNODE** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = new (std::nothrow) tBSPNODE();
    return *out ? NK_S_OK : NK_E_OUTOFMEMORY;
}

// Without a source the result is one empty node. After a later failure *out still holds the nodes
// made so far, which the caller has to free.
NKRESULT BspTree_Build(tBSPNODE** out, intptr_t user, PFNBSPSOURCE source, void* state, void* context)
{
    NKRESULT hr = BspTree_NewNode(out);
    if (NK_FAILED(hr))
        return hr;
    (*out)->user = user;
    if (!source)
        return NK_S_OK;
    for (;;) {
        tBSPPOLY poly;
        memset(&poly, 0, sizeof(poly));
        if (!source(state, &poly, user, context))
            break;
        hr = BspTree_AddPolygon(*out, &poly, 0);
        if (NK_FAILED(hr))
            return hr;
    }
    // Splitting waits until the whole list is there; with no polygons this call does nothing.
    return BspTree_AddPolygon(*out, nullptr, 1);
}

NKRESULT BspTree_AddPolygon(tBSPNODE* node, const tBSPPOLY* poly, int build)
{
    if (!node)
        return NK_E_POINTER;
    if (poly) {
        // A copy, so that the normal can be filled in without touching the caller's record.
        tBSPPOLY p = *poly;
        if (!(p.flags & BSPPOLYF_NORMALGIVEN))
            Poly_ComputeNormal(&p);
        const NKRESULT hr = Append(node, p);
        if (NK_FAILED(hr))
            return hr;
        node->sorted = 0;
    }
    if (build && !node->polys.empty())
        return BspTree_Split(node, 0);
    return NK_S_OK;
}

// The last polygon gives the plane and stays in the node, so each child gets at least one polygon
// fewer than its parent had and the recursion ends. It also means a split node is never empty.
NKRESULT BspTree_Split(tBSPNODE* node, int32_t depth)
{
    if (!node || node->polys.empty())
        return NK_S_OK;
    const tBSPPOLY splitter = node->polys.back();
    float n[3] = {splitter.normal[0], splitter.normal[1], splitter.normal[2]};
    const float d = Dot(n, splitter.v[0]);
    memcpy(node->plane, n, sizeof(n));
    node->planeOffset = d;
    node->hasPlane = 1;
    const float nn[3] = {-n[0], -n[1], -n[2]};
    std::vector<char> stays(node->polys.size(), 1);
    NKRESULT hr = NK_S_OK;
    // Starts below the splitter: with three polygons i takes the values 1 and 0.
    for (size_t i = node->polys.size() - 1; i-- > 0 && NK_SUCCEEDED(hr);) {
        // A reference into this node's list stays valid here, as only the children's lists grow.
        const tBSPPOLY& p = node->polys[i];
        switch (Poly_ClassifyToPlane(n, d, &p)) {
        case BSPCLASS_FRONT:
            hr = Child(node, &node->front);
            if (NK_SUCCEEDED(hr))
                hr = Append(node->front, p);
            stays[i] = 0;
            break;
        case BSPCLASS_BEHIND:
            hr = Child(node, &node->back);
            if (NK_SUCCEEDED(hr))
                hr = Append(node->back, p);
            stays[i] = 0;
            break;
        case BSPCLASS_SPAN: {
            tBSPPOLY f, b;
            Poly_ClipToPlaneEps(&f, &p, n, d);
            // The back half is the front of the same plane turned round, hence both the normal and
            // the offset negated.
            Poly_ClipToPlaneEps(&b, &p, nn, -d);
            hr = Child(node, &node->front);
            if (NK_SUCCEEDED(hr))
                hr = Append(node->front, f);
            if (NK_SUCCEEDED(hr))
                hr = Child(node, &node->back);
            if (NK_SUCCEEDED(hr))
                hr = Append(node->back, b);
            stays[i] = 0;
            break;
        }
        default:
            break;
        }
    }
    if (NK_FAILED(hr))
        return hr;
    size_t w = 0;
    for (size_t i = 0; i < node->polys.size(); ++i)
        if (stays[i])
            node->polys[w++] = node->polys[i];
    node->polys.resize(w);
    node->sorted = 0;
    hr = BspTree_Split(node->front, depth + 1);
    if (NK_SUCCEEDED(hr))
        hr = BspTree_Split(node->back, depth + 1);
    return hr;
}

// Draws the far side, the node itself, then the near side. Only a negative result stops it; an
// empty node counts as done.
int32_t BspTree_Walk(tBSPNODE* node, const float eye[3], PFNBSPVISIT visit, void* context, void* data, int32_t depth)
{
    if (!node || node->polys.empty())
        return 1;
    const tBSPPOLY& first = node->polys.front();
    const float* n = node->hasPlane ? node->plane : first.normal;
    const float* v0 = first.v[0];
    // Negative when the eye is in front of the plane: with normal (0,0,1), the plane at z 0 and
    // the eye at z 5, s is -5, so the back child goes first. It is taken before the sort, which
    // may put another polygon first.
    const float s = (v0[0] - eye[0]) * n[0] + (v0[1] - eye[1]) * n[1] + (v0[2] - eye[2]) * n[2];
    tBSPNODE* nearer = s < 0 ? node->front : node->back;
    tBSPNODE* farther = s < 0 ? node->back : node->front;
    int32_t r = 1;
    if (farther) {
        r = BspTree_Walk(farther, eye, visit, context, data, depth + 1);
        if (r < 0)
            return r;
    }
    // Sorted on the first visit only, until an append clears the flag. Equal orders keep their
    // list order.
    if (node->polys.size() > 1 && !(node->sorted & 1))
        std::stable_sort(node->polys.begin(), node->polys.end(),
                         [](const tBSPPOLY& a, const tBSPPOLY& b) { return a.order < b.order; });
    node->sorted |= 1;
    r = visit ? visit(node, node->user, context, data) : 1;
    if (r < 0)
        return r;
    if (nearer)
        r = BspTree_Walk(nearer, eye, visit, context, data, depth + 1);
    return r;
}

// Searches depth first; null for the root itself and for a node outside the tree.
tBSPNODE* BspTree_FindParent(tBSPNODE* root, const tBSPNODE* node)
{
    if (!root || !node)
        return nullptr;
    if (root->front == node || root->back == node)
        return root;
    if (tBSPNODE* p = BspTree_FindParent(root->front, node))
        return p;
    return BspTree_FindParent(root->back, node);
}

void BspTree_Free(tBSPNODE* root, tBSPNODE* node)
{
    if (!node) {
        FreeSubtree(root);
        return;
    }
    // The parent's link is cleared before the delete, so later walks do not follow it. The root
    // has no parent and goes directly.
    if (node != root) {
        tBSPNODE* parent = BspTree_FindParent(root, node);
        if (!parent)
            return;   // not in this tree
        (parent->front == node ? parent->front : parent->back) = nullptr;
    }
    FreeSubtree(node);
}

namespace {

// The cursor kept between calls, since the source gives one polygon a call.
struct tMOTIONSOURCE {
    tPROJECT* project;
    int64_t   time;
    int32_t   next;    // track index to look at
    int32_t   made;
};

// The unit picture placed by a 3D track's Position box, one track a call.
int32_t TrackMotion3D_NextPolygon(void* state, tBSPPOLY* out, intptr_t, void*)
{
    auto* s = static_cast<tMOTIONSOURCE*>(state);
    tNKLIST* list = Project_GetTracks(s->project);
    const int32_t count = list ? list->nCount : 0;
    while (s->next < count) {
        tTRACK* t = static_cast<tTRACK**>(list->pItems)[s->next++];
        if (t->nType != TRACKTYPE_VIDEO || t->block.video.composite.nMode != COMPOSITEMODE_3D)
            continue;
        tBOUNDINGEDITBOX box;
        const tTRACKMOTION& motion = t->block.video.motion;
        TrackMotion_GetBoxAt(&box, &motion, (motion.dwFlags & TRKMOTION_PARENT) ? 1 : 0, TRACKMOTION_POSITION,
                             s->time, 1, 0.0);
        tNKMATRIXDP m;
        box.GetMatrix(&m);
        const double unit[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            const tNKVECTORDP v = {unit[i][0], unit[i][1], 0, 1};
            tNKVECTORDP r;
            NkVectorDP_Transform(&r, &m, &v);
            const double c[4] = {r.x, r.y, r.z, r.w};
            // Tiny values become plain zero, so that the narrowing leaves no denormal floats.
            for (int k = 0; k < 4; ++k)
                out->v[i][k] = fabs(c[k]) < 1.1754944e-37 ? 0.0f : static_cast<float>(c[k]);
            out->v[i][4] = uv[i][0];
            out->v[i][5] = uv[i][1];
            out->v[i][6] = 1.0f;
        }
        out->count = 4;
        // Numbers run from 1 over the delivered quads, skipped tracks not counted, so in one plane
        // a later track is drawn over an earlier one.
        out->order = out->id = out->order2 = ++s->made;
        return 1;
    }
    return 0;
}

} // namespace

NKRESULT TrackMotion3D_BuildBsp(tBSPNODE** out, tPROJECT* project, int64_t time)
{
    if (!out || !project)
        return NK_E_POINTER;
    // May live on the stack: BspTree_Build calls the source only before it returns.
    tMOTIONSOURCE s = {project, time, 0, 0};
    return BspTree_Build(out, 0, TrackMotion3D_NextPolygon, &s, nullptr);
}
