/*
 * Keeps a shape as paths of Bézier points and edits it: adding, removing, selecting, copying,
 * scaling and hashing. Paths and points live in two pools owned by the shape and refer to one
 * another by index, with -1 for none, so a pool can be reallocated and its nodes renumbered. A
 * node pointer lasts only until its pool is next resized, so code that may trigger a resize holds
 * on to indices or ids instead. A change to a point's geometry passes its box up to the path and
 * then to the shape. A path is closed when its last point links back to its first, so walks over
 * points stop by count, not only on a missing link.
 */
#include "model/mask_shape.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "framework/helpers.h"

namespace {

constexpr int32_t kPathBlock = 8;
constexpr int32_t kPointBlock = 32;

// The two node kinds share the list code through these accessors.
struct PathNodes {
    CMaskShape* s;
    // Looks the pool up on each call, so the accessor outlives a resize; the reference it returns
    // does not.
    CMaskNodeLinks& operator()(int32_t i) const { return s->pathPool.nodes[i].links; }
};
struct PointNodes {
    CMaskShape* s;
    CMaskNodeLinks& operator()(int32_t i) const { return s->pointPool.nodes[i].links; }
};

// Also keeps a closed path closed: inserting after the last point takes over its link to the
// first, and the first point's prev is turned to the new node. A negative reference makes the node
// the sole entry, which fits an empty list, where list.last is -1.
template <class N>
void ListInsertAfter(CMaskNodeList& list, N nodes, int32_t node, int32_t reference)
{
    CMaskNodeLinks& n = nodes(node);
    if (list.count == 0 || reference < 0) {
        n.prev = n.next = -1;
        list.first = list.last = node;
    } else {
        CMaskNodeLinks& r = nodes(reference);
        n.prev = reference;
        n.next = r.next;
        if (r.next >= 0)
            nodes(r.next).prev = node;
        r.next = node;
        if (list.last == reference)
            list.last = node;
    }
    ++list.count;
}

// Mirror of ListInsertAfter. In a closed path, inserting before the first point also redirects the
// last point's next, so the ring still meets at the new first.
template <class N>
void ListInsertBefore(CMaskNodeList& list, N nodes, int32_t node, int32_t reference)
{
    CMaskNodeLinks& n = nodes(node);
    if (list.count == 0 || reference < 0) {
        n.prev = n.next = -1;
        list.first = list.last = node;
    } else {
        CMaskNodeLinks& r = nodes(reference);
        n.next = reference;
        n.prev = r.prev;
        if (r.prev >= 0)
            nodes(r.prev).next = node;
        r.prev = node;
        if (list.first == reference)
            list.first = node;
    }
    ++list.count;
}

// Pushes the node at the head of the selection list, so the latest selected comes first. Selecting
// twice is harmless: the early return keeps the count right and the list free of a self-link.
template <class N>
void ListSelect(CMaskNodeList& list, N nodes, int32_t node)
{
    CMaskNodeLinks& n = nodes(node);
    if (n.selected)
        return;
    n.selPrev = -1;
    n.selNext = list.firstSelected;
    if (list.firstSelected >= 0)
        nodes(list.firstSelected).selPrev = node;
    list.firstSelected = node;
    n.selected = 1;
    ++list.selectedCount;
}

template <class N>
void ListDeselect(CMaskNodeList& list, N nodes, int32_t node)
{
    CMaskNodeLinks& n = nodes(node);
    if (!n.selected)
        return;
    if (n.selPrev >= 0)
        nodes(n.selPrev).selNext = n.selNext;
    if (n.selNext >= 0)
        nodes(n.selNext).selPrev = n.selPrev;
    if (list.firstSelected == node)
        list.firstSelected = n.selNext;
    n.selPrev = n.selNext = -1;
    n.selected = 0;
    --list.selectedCount;
}

// Unlinks a node (already deselected); a list of one left behind has no links.
template <class N>
void ListUnlink(CMaskNodeList& list, N nodes, int32_t node)
{
    // In a closed path both neighbours exist even for the first or last node, so joining them
    // keeps the ring closed around the gap.
    CMaskNodeLinks& n = nodes(node);
    if (--list.count == 0) {
        list.first = list.last = -1;
    } else {
        if (n.prev >= 0)
            nodes(n.prev).next = n.next;
        if (n.next >= 0)
            nodes(n.next).prev = n.prev;
        if (list.first == node)
            list.first = n.next;
        if (list.last == node)
            list.last = n.prev;
        // The survivor of a two-point ring would now link to itself, which is why its links are
        // cleared.
        if (list.count == 1) {
            CMaskNodeLinks& only = nodes(list.first);
            only.prev = only.next = -1;
            list.last = list.first;
        }
    }
    n.prev = n.next = -1;
}

void ResetPath(CMaskPath& p)
{
    p = CMaskPath();
    p.bounds.SetEmpty();
}

void ResetPoint(CMaskPoint& p)
{
    p = CMaskPoint();
    p.bounds.SetEmpty();
}

// Moves the live nodes of a pool into a new array of the given blocks, in array order, and
// re-links everything that referred to them.
template <class T>
int ResizePool(CMaskShape* s, CMaskNodePool<T>& pool, int32_t blocks);

// Rewrites stored path indices once the path pool has been compacted: the list heads, the links
// between paths and the owner index in each live point. Free nodes are skipped because their next
// is the newly built free chain, already in the new numbering; mapping it again would corrupt it.
void RemapPaths(CMaskShape* s, const std::vector<int32_t>& map)
{
    auto m = [&](int32_t& i) { if (i >= 0) i = map[i]; };
    m(s->paths.first); m(s->paths.last); m(s->paths.firstSelected);
    for (CMaskPath& p : s->pathPool.nodes)
        if (p.links.live) {
            m(p.links.prev); m(p.links.next); m(p.links.selPrev); m(p.links.selNext);
        }
    for (CMaskPoint& p : s->pointPool.nodes)
        if (p.links.live)
            m(p.nPath);
}

// The same for points, whose list heads sit in the paths. If nodes 0, 2 and 5 were live they
// become 0, 1 and 2, so a path with first 2 and last 5 ends up with 1 and 2.
void RemapPoints(CMaskShape* s, const std::vector<int32_t>& map)
{
    auto m = [&](int32_t& i) { if (i >= 0) i = map[i]; };
    for (CMaskPath& p : s->pathPool.nodes)
        if (p.links.live) {
            m(p.points.first); m(p.points.last); m(p.points.firstSelected);
        }
    for (CMaskPoint& p : s->pointPool.nodes)
        if (p.links.live) {
            m(p.links.prev); m(p.links.next); m(p.links.selPrev); m(p.links.selNext);
        }
}

// Works for growing and shrinking. The new array is filled completely before anything in the shape
// is touched, so a return of 0 leaves the pool and its indices as they were. Success invalidates
// every pointer into the pool, and also changes indices when there were free nodes between live
// ones.
template <class T>
int ResizePool(CMaskShape* s, CMaskNodePool<T>& pool, int32_t blocks)
{
    // The product is formed in 64 bits so that it can't overflow before the limit of 16,777,216
    // nodes is checked. A request for no blocks is refused too.
    const int64_t n64 = static_cast<int64_t>(blocks) * pool.blockSize;
    if (n64 <= 0 || n64 > 0x1000000)
        return 0;
    const int32_t n = static_cast<int32_t>(n64);
    std::vector<T> fresh;
    try {
        fresh.resize(n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::vector<int32_t> map(pool.nodes.size(), -1);
    int32_t live = 0;
    for (size_t i = 0; i < pool.nodes.size(); ++i)
        if (pool.nodes[i].links.live) {
            if (live >= n)
                return 0;  // never drop a live node
            map[i] = live;
            fresh[live++] = pool.nodes[i];
        }
    // The nodes behind the live ones become the free chain, in rising order and ending in -1.
    for (int32_t i = live; i < n; ++i) {
        if constexpr (std::is_same_v<T, CMaskPath>)
            ResetPath(fresh[i]);
        else
            ResetPoint(fresh[i]);
        fresh[i].links.next = i + 1 < n ? i + 1 : -1;
    }
    // The swap has to come before the remap, which walks the shape's own pools and must find the
    // new array there.
    pool.nodes.swap(fresh);
    pool.blocks = blocks;
    pool.freeHead = live < n ? live : -1;
    pool.freeCount = n - live;
    if constexpr (std::is_same_v<T, CMaskPath>)
        RemapPaths(s, map);
    else
        RemapPoints(s, map);
    return 1;
}

// Hands out the head of the free chain, growing the pool by one block when it is empty. The node
// still has old or default contents and isn't marked live; the caller resets it and sets live.
template <class T>
int32_t PoolTake(CMaskShape* s, CMaskNodePool<T>& pool)
{
    if (pool.freeHead < 0 && !ResizePool(s, pool, pool.blocks + 1))
        return -1;
    if (pool.freeHead < 0)
        return -1;
    const int32_t i = pool.freeHead;
    pool.freeHead = pool.nodes[i].links.next;
    pool.nodes[i].links.next = -1;
    --pool.freeCount;
    return i;
}

// The caller must have unlinked and reset the node first. With live still set, a shrink would copy
// it as a node in use; with links still pointing at it, the remap would turn them into -1.
template <class T>
void PoolGive(CMaskShape* s, CMaskNodePool<T>& pool, int32_t i, int shrink)
{
    pool.nodes[i].links.next = pool.freeHead;
    pool.freeHead = i;
    ++pool.freeCount;
    if (shrink) {
        const int32_t capacity = pool.blocks * pool.blockSize;
        const int32_t live = capacity - pool.freeCount;
        // Shrinks only when the smaller pool would be at most half full, so alternate adds and
        // removes don't resize each time. With 3 blocks of 32 points, 32 live points allow 2
        // blocks (64 >= 64), while 33 do not (64 < 66).
        if (pool.blocks > 1 && (pool.blocks - 1) * pool.blockSize >= 2 * live)
            ResizePool(s, pool, pool.blocks - 1);
    }
}

// Checks total capacity, not free nodes: n has to include what is already in the pool. 70 points
// at 32 a block need (70 + 31) / 32 = 3 blocks. Asking for 0 succeeds without allocating.
template <class T>
int PoolReserve(CMaskShape* s, CMaskNodePool<T>& pool, int32_t n)
{
    if (pool.blocks * pool.blockSize >= n)
        return 1;
    return ResizePool(s, pool, (n + pool.blockSize - 1) / pool.blockSize);
}

// A Bézier curve stays inside the hull of its control points, so boxes that take in the handles
// enclose the curve as well, though not tightly. A corner's handles lie on its anchor and add
// nothing.
void PointBounds(CMaskPoint* p)
{
    p->bounds.SetEmpty();
    RectD_IncludePoint(&p->bounds, p->anchor);
    if (p->kind != MASKPOINT_CORNER) {
        RectD_IncludePoint(&p->bounds, {p->in.x, p->in.y});
        RectD_IncludePoint(&p->bounds, {p->out.x, p->out.y});
    }
}

// A point's bounds changed: its path's and its shape's follow.
void PointChanged(CMaskPoint* p)
{
    PointBounds(p);
    if (CMaskPath* path = MaskPoint_Path(p)) {
        MaskPath_RecomputeBounds(path);
    }
}

double Dist2(const tMASKXY& a, const CMaskTangent& t)
{
    const double dx = a.x - t.x, dy = a.y - t.y;
    return dx * dx + dy * dy;
}

CMaskTangent& Handle(CMaskPoint* p, int which) { return which == 0 ? p->in : p->out; }

}  // namespace

// Empty is an inverted box, so the first point or box merged in replaces all four sides, and
// merging an empty box into another changes nothing. Width and height mean nothing until something
// has been included.
void CMaskBounds::SetEmpty()
{
    left = top = DBL_MAX;
    right = bottom = -DBL_MAX;
}

// The four tests are independent because the first point into an empty box has to set both sides
// of each axis. A NaN coordinate fails the comparisons and is passed over.
void RectD_IncludePoint(CMaskBounds* box, const tMASKXY& p)
{
    if (p.x < box->left) box->left = p.x;
    if (p.y < box->top) box->top = p.y;
    if (p.x > box->right) box->right = p.x;
    if (p.y > box->bottom) box->bottom = p.y;
}

void RectD_Union(CMaskBounds* box, const CMaskBounds& o)
{
    if (o.left < box->left) box->left = o.left;
    if (o.top < box->top) box->top = o.top;
    if (o.right > box->right) box->right = o.right;
    if (o.bottom > box->bottom) box->bottom = o.bottom;
}

CMaskPath* MaskShape_FirstPath(CMaskShape* s) { return s->Path(s->paths.first); }
CMaskPath* MaskShape_NextPath(CMaskPath* p) { return p->pShape->Path(p->links.next); }
CMaskPoint* MaskPath_FirstPoint(CMaskPath* p) { return p->pShape->Point(p->points.first); }
CMaskPoint* MaskPath_LastPoint(CMaskPath* p) { return p->pShape->Point(p->points.last); }
// On a closed path this goes round without end; loops need to count up to points.count.
CMaskPoint* MaskPoint_Next(CMaskPoint* p) { return p->pShape->Point(p->links.next); }
CMaskPoint* MaskPoint_Prev(CMaskPoint* p) { return p->pShape->Point(p->links.prev); }
CMaskPath* MaskPoint_Path(CMaskPoint* p) { return p->pShape ? p->pShape->Path(p->nPath) : nullptr; }

// The ring itself is the only record of being closed; there is no flag to keep in step. The count
// test comes first because an empty path has no last point to look at.
bool MaskPath_IsClosed(const CMaskPath* p)
{
    if (p->points.count < 2)
        return false;
    return p->pShape->Point(p->points.last)->links.next == p->points.first;
}

bool MaskPath_IsRenderable(const CMaskPath* p) { return p->points.count >= 2 && MaskPath_IsClosed(p); }

// The block sizes must be set before the first node is taken, as a block size of 0 would make
// ResizePool refuse to grow.
void MaskShape_Init(CMaskShape* s)
{
    *s = CMaskShape();
    s->bounds.SetEmpty();
    s->pathPool.blockSize = kPathBlock;
    s->pointPool.blockSize = kPointBlock;
}

// A null source gives an empty shape. If the copy fails the half-filled shape is deleted and null
// returned. The caller owns the result and releases it with MaskShape_Delete.
CMaskShape* MaskShape_Create(const CMaskShape* source)
{
    CMaskShape* s = new (std::nothrow) CMaskShape;
    if (!s)
        return nullptr;
    MaskShape_Init(s);
    if (source && !MaskShape_Copy(source, s)) {
        MaskShape_Delete(s);
        return nullptr;
    }
    return s;
}

// Points are reserved first; if the paths then fail, the points keep their larger pool, but the
// contents of the shape are unchanged.
int MaskShape_Reserve(CMaskShape* s, int32_t paths, int32_t points)
{
    return PoolReserve(s, s->pointPool, points) && PoolReserve(s, s->pathPool, paths);
}

// Replaces the contents of dest. If the reserve fails, dest still has its old paths; a failure
// later on leaves it with whatever had been copied.
int MaskShape_Copy(const CMaskShape* source, CMaskShape* dest)
{
    if (source == dest)
        return 1;
    if (!MaskShape_Reserve(dest, source->paths.count, source->nPoints))
        return 0;
    // Removing without shrinking keeps the capacity just reserved.
    while (dest->paths.first >= 0)
        MaskShape_RemovePath(dest, dest->Path(dest->paths.first), 0);
    for (int32_t pi = source->paths.first; pi >= 0; pi = source->Path(pi)->links.next) {
        const CMaskPath* sp = source->Path(pi);
        CMaskPath* dp = MaskShape_AddPath(dest, sp->links.idLow, sp->links.idHigh);
        if (!dp)
            return 0;
        const int32_t dpi = dest->IndexOf(dp);
        int32_t si = sp->points.first;
        for (int32_t k = 0; k < sp->points.count && si >= 0; ++k) {
            const CMaskPoint* q = source->Point(si);
            CMaskPoint* np = MaskPath_AppendPoint(dest->Path(dpi), q->links.idLow, q->links.idHigh, q->anchor,
                                                  {q->in.x, q->in.y}, {q->out.x, q->out.y}, q->kind, 0);
            if (!np)
                return 0;
            // Keep the kind as stored: it was normalised when set.
            np->kind = q->kind;
            // AppendPoint has run the handles through MaskPoint_Set, which may snap them to the
            // anchor or lower the kind. The stored values are put back over that, so the point's
            // box is computed again here and the path's after the loop.
            np->in = q->in;
            np->out = q->out;
            PointBounds(np);
            if (q->links.selected)
                MaskPath_SelectPoint(dest->Path(dpi), np);
            si = q->links.next;
        }
        dp = dest->Path(dpi);
        MaskPath_RecomputeBounds(dp);
        dp->nNextPointId = sp->nNextPointId;
        MaskPath_CopySettings(dp, sp);
        // Closing waits until the points are in, and selection of the path comes last: it covers a
        // path selected without any selected point, and does nothing if a selected point has
        // already brought the path in.
        if (MaskPath_IsClosed(sp))
            MaskPath_Close(dp);
        if (sp->links.selected)
            MaskShape_SelectPath(dest, dp);
    }
    return 1;
}

// May reallocate the path pool, so path pointers obtained earlier must be fetched again. Ids are
// stored without a check for duplicates; MaskShape_FindPath returns the first match in list order.
CMaskPath* MaskShape_AddPath(CMaskShape* s, int32_t idLow, int32_t idHigh)
{
    const int32_t i = PoolTake(s, s->pathPool);
    if (i < 0)
        return nullptr;
    CMaskPath& p = s->pathPool.nodes[i];
    ResetPath(p);
    p.pShape = s;
    p.links.live = true;
    p.links.idLow = idLow;
    p.links.idHigh = idHigh;
    MaskPath_ResetSettings(&p);
    ListInsertAfter(s->paths, PathNodes{s}, i, s->paths.last);
    return &p;
}

// A negative idHigh never matches, so paths carrying one can't be looked up by id.
CMaskPath* MaskShape_FindPath(CMaskShape* s, int32_t idLow, int32_t idHigh)
{
    if (idHigh < 0)
        return nullptr;
    for (int32_t i = s->paths.first; i >= 0; i = s->Path(i)->links.next) {
        CMaskPath* p = s->Path(i);
        if (p->links.idLow == idLow && p->links.idHigh == idHigh)
            return p;
    }
    return nullptr;
}

void MaskShape_SelectPath(CMaskShape* s, CMaskPath* p)
{
    if (p->links.selected)
        return;
    // Brings in points already selected in this path. MaskPath_SelectPoint calls this before it
    // links its own point, otherwise that point would be counted twice.
    s->nSelectedPoints += p->points.selectedCount;
    ListSelect(s->paths, PathNodes{s}, s->IndexOf(p));
}

void MaskShape_DeselectPath(CMaskShape* s, CMaskPath* p)
{
    const int32_t pi = s->IndexOf(p);
    // Deselecting the last selected point also deselects the path, which ends the loop. The test
    // after it is for a path that was selected with no selected points.
    while (s->Path(pi)->points.firstSelected >= 0 && s->Path(pi)->links.selected)
        MaskPath_DeselectPoint(s->Path(pi), s->Point(s->Path(pi)->points.firstSelected));
    if (s->Path(pi)->links.selected)
        ListDeselect(s->paths, PathNodes{s}, pi);
}

// The pointer p may be invalid afterwards, as may others into either pool when shrink is set.
// Points go first because each needs its path for the list, the counts and the boxes.
void MaskShape_RemovePath(CMaskShape* s, CMaskPath* p, int shrink)
{
    const int32_t pi = s->IndexOf(p);
    // Shrinking the point pool moves points, never paths: the path's index stays.
    while (s->Path(pi)->points.count > 0)
        MaskPath_RemovePoint(s->Path(pi), s->Point(s->Path(pi)->points.first), shrink);
    CMaskPath* path = s->Path(pi);
    if (path->links.selected)
        MaskShape_DeselectPath(s, path);
    ListUnlink(s->paths, PathNodes{s}, pi);
    ResetPath(s->pathPool.nodes[pi]);
    PoolGive(s, s->pathPool, pi, shrink);
    MaskShape_RecomputeBounds(s);
}

void MaskShape_Destroy(CMaskShape* s)
{
    while (s->paths.first >= 0)
        MaskShape_RemovePath(s, s->Path(s->paths.first), 1);
    // A default pool has lost its block size, so it is set again as in MaskShape_Init, leaving the
    // shape able to take new paths.
    s->pathPool = CMaskNodePool<CMaskPath>();
    s->pointPool = CMaskNodePool<CMaskPoint>();
    s->pathPool.blockSize = kPathBlock;
    s->pointPool.blockSize = kPointBlock;
}

void MaskShape_Delete(CMaskShape* s)
{
    if (!s)
        return;
    MaskShape_Destroy(s);
    delete s;
}

// Without tangents the box covers anchors alone. For a shape with no points the box stays inverted
// and the count is 0, so callers can test the count before using the box. A null count is allowed.
void MaskShape_GetBounds(const CMaskShape* s, int withTangents, CMaskBounds* out, int32_t* count)
{
    out->SetEmpty();
    int32_t n = 0;
    for (int32_t pi = s->paths.first; pi >= 0; pi = s->Path(pi)->links.next) {
        const CMaskPath* p = s->Path(pi);
        int32_t qi = p->points.first;
        for (int32_t k = 0; k < p->points.count && qi >= 0; ++k, ++n) {
            const CMaskPoint* q = s->Point(qi);
            if (withTangents)
                RectD_Union(out, q->bounds);
            else
                RectD_IncludePoint(out, q->anchor);
            qi = q->links.next;
        }
    }
    if (count)
        *count = n;
}

void MaskShape_RecomputeBounds(CMaskShape* s)
{
    s->bounds.SetEmpty();
    for (int32_t pi = s->paths.first; pi >= 0; pi = s->Path(pi)->links.next)
        RectD_Union(&s->bounds, s->Path(pi)->bounds);
}

void MaskShape_TransformPaths(CMaskShape* s, const tMASKXY& f)
{
    for (int32_t pi = s->paths.first; pi >= 0; pi = s->Path(pi)->links.next)
        MaskPath_TransformPoints(s->Path(pi), f);
}

// Chains the key through the settings and coordinates of the closed paths, in list order. Open
// paths, ids, selection and point kinds have no effect, so changing only those gives the same key.
// The hash works on raw bytes: 0.0 and -0.0 differ.
uint32_t MaskShape_HashInto(const CMaskShape* s, uint32_t key)
{
    auto add = [&key](const void* bytes, uint32_t length) { key = key + Crc32_Update(key, bytes, length); };
    for (int32_t pi = s->paths.first; pi >= 0; pi = s->Path(pi)->links.next) {
        const CMaskPath* p = s->Path(pi);
        if (!MaskPath_IsRenderable(p))
            continue;
        add(&p->mode, 4);
        add(&p->antiAlias, 4);
        add(&p->opacity, 8);
        add(&p->featherType, 4);
        add(&p->feather, 8);
        int32_t qi = p->points.first;
        // Needs no test for a missing link, since the paths that get here are closed.
        for (int32_t k = 0; k < p->points.count; ++k) {
            const CMaskPoint* q = s->Point(qi);
            // Gathered in a plain array so that just these six coordinates are hashed, not
            // whatever else the point holds.
            const double run[6] = {q->anchor.x, q->anchor.y, q->in.x, q->in.y, q->out.x, q->out.y};
            add(run, sizeof run);
            qi = q->links.next;
        }
    }
    return key;
}

static CMaskPoint* NewPoint(CMaskPath* path, int32_t idLow, int32_t idHigh, int32_t* pathIndex)
{
    CMaskShape* s = path->pShape;
    *pathIndex = s->IndexOf(path);
    // Taking a point can move the point pool but not the path pool, so the caller's path pointer
    // stays good while its point pointers may not.
    const int32_t i = PoolTake(s, s->pointPool);
    if (i < 0)
        return nullptr;
    CMaskPoint& q = s->pointPool.nodes[i];
    ResetPoint(q);
    q.pShape = s;
    q.nPath = *pathIndex;
    q.links.live = true;
    q.links.idLow = idLow;
    q.links.idHigh = idHigh;
    return &q;
}

// Returns null if the pool can't grow, with the path unchanged. On a closed path both ends lie at
// the same seam, and the path stays closed; atFront then decides whether first or last moves to
// the new point.
CMaskPoint* MaskPath_AppendPoint(CMaskPath* path, int32_t idLow, int32_t idHigh, const tMASKXY& anchor,
                                 const tMASKXY& in, const tMASKXY& out, int32_t kind, int atFront)
{
    CMaskShape* s = path->pShape;
    int32_t pi;
    CMaskPoint* q = NewPoint(path, idLow, idHigh, &pi);
    if (!q)
        return nullptr;
    const int32_t qi = s->IndexOf(q);
    CMaskPath* p = s->Path(pi);
    q->anchor = anchor;
    q->in = {anchor.x, anchor.y};
    q->out = {anchor.x, anchor.y};
    if (atFront)
        ListInsertBefore(p->points, PointNodes{s}, qi, p->points.first);
    else
        ListInsertAfter(p->points, PointNodes{s}, qi, p->points.last);
    ++s->nPoints;
    // Comes after linking because it ends by recomputing the path's box from the linked points;
    // called earlier, the new point would be missing from it.
    MaskPoint_Set(q, anchor, in, out, kind);
    return q;
}

CMaskPoint* MaskPath_InsertPointAfter(CMaskPath* path, int32_t idLow, int32_t idHigh, const tMASKXY& anchor,
                                      const tMASKXY& in, const tMASKXY& out, int32_t kind, const CMaskPoint* reference)
{
    // The reference must belong to this very path; linking to a point of another path would tie
    // two lists together.
    if (!reference || reference->pShape != path->pShape || reference->nPath != path->pShape->IndexOf(path))
        return nullptr;
    CMaskShape* s = path->pShape;
    // The ids are read out before NewPoint, which may reallocate the pool and leave reference
    // dangling. The point is then found again by id, so ids need to be unique within the path.
    const int32_t refLow = reference->links.idLow, refHigh = reference->links.idHigh;
    int32_t pi;
    CMaskPoint* q = NewPoint(path, idLow, idHigh, &pi);
    if (!q)
        return nullptr;
    const int32_t qi = s->IndexOf(q);
    CMaskPath* p = s->Path(pi);
    CMaskPoint* ref = MaskPath_FindPoint(p, refLow, refHigh);
    q = s->Point(qi);
    // Reached when the reference has a negative idHigh, which MaskPath_FindPoint refuses. The new
    // point isn't linked or counted yet, so it only has to go back to the pool.
    if (!ref) {
        ResetPoint(*q);
        PoolGive(s, s->pointPool, qi, 0);
        return nullptr;
    }
    const int32_t ri = s->IndexOf(ref);
    q->anchor = anchor;
    q->in = {anchor.x, anchor.y};
    q->out = {anchor.x, anchor.y};
    ListInsertAfter(p->points, PointNodes{s}, qi, ri);
    ++s->nPoints;
    MaskPoint_Set(q, anchor, in, out, kind);
    return q;
}

CMaskPoint* MaskPath_FindPoint(CMaskPath* path, int32_t idLow, int32_t idHigh)
{
    if (idHigh < 0)
        return nullptr;
    CMaskShape* s = path->pShape;
    int32_t qi = path->points.first;
    for (int32_t k = 0; k < path->points.count && qi >= 0; ++k) {
        CMaskPoint* q = s->Point(qi);
        if (q->links.idLow == idLow && q->links.idHigh == idHigh)
            return q;
        qi = q->links.next;
    }
    return nullptr;
}

// Returns 0 for fewer than two points and also when already closed, so 0 isn't necessarily an
// error.
int MaskPath_Close(CMaskPath* path)
{
    if (path->points.count < 2 || MaskPath_IsClosed(path))
        return 0;
    CMaskShape* s = path->pShape;
    s->Point(path->points.last)->links.next = path->points.first;
    s->Point(path->points.first)->links.prev = path->points.last;
    return 1;
}

// A selected point implies a selected path, so the path is selected first. MaskPath_DeselectPoint
// keeps the other side of this by dropping the path with its last selected point.
void MaskPath_SelectPoint(CMaskPath* path, CMaskPoint* point)
{
    CMaskShape* s = path->pShape;
    if (!path->links.selected)
        MaskShape_SelectPath(s, path);
    if (point->links.selected)
        return;
    ListSelect(path->points, PointNodes{s}, s->IndexOf(point));
    ++s->nSelectedPoints;
}

void MaskPath_DeselectPoint(CMaskPath* path, CMaskPoint* point)
{
    if (!point->links.selected)
        return;
    CMaskShape* s = path->pShape;
    --s->nSelectedPoints;
    ListDeselect(path->points, PointNodes{s}, s->IndexOf(point));
    if (path->points.selectedCount == 0 && path->links.selected)
        ListDeselect(s->paths, PathNodes{s}, s->IndexOf(path));
}

void MaskPath_RemovePoint(CMaskPath* path, CMaskPoint* point, int shrink)
{
    CMaskShape* s = path->pShape;
    // Both indices are taken now because giving the point back with shrink set may move the pool;
    // point must not be used after that.
    const int32_t pi = s->IndexOf(path);
    const int32_t qi = s->IndexOf(point);
    --s->nPoints;
    // Must happen while the selection links are intact: resetting a selected point would leave its
    // neighbours in the selection list pointing at a free node.
    if (point->links.selected)
        MaskPath_DeselectPoint(path, point);
    ListUnlink(s->Path(pi)->points, PointNodes{s}, qi);
    ResetPoint(s->pointPool.nodes[qi]);
    PoolGive(s, s->pointPool, qi, shrink);
    MaskPath_RecomputeBounds(s->Path(pi));
}

// Trusts each point's own box to be up to date and ends with the shape's box, so one call after
// changing points is enough.
void MaskPath_RecomputeBounds(CMaskPath* path)
{
    CMaskShape* s = path->pShape;
    path->bounds.SetEmpty();
    int32_t qi = path->points.first;
    for (int32_t k = 0; k < path->points.count && qi >= 0; ++k) {
        RectD_Union(&path->bounds, s->Point(qi)->bounds);
        qi = s->Point(qi)->links.next;
    }
    MaskShape_RecomputeBounds(s);
}

void MaskPath_TransformPoints(CMaskPath* path, const tMASKXY& f)
{
    CMaskShape* s = path->pShape;
    int32_t qi = path->points.first;
    for (int32_t k = 0; k < path->points.count && qi >= 0; ++k) {
        MaskPoint_Scale(s->Point(qi), f);
        qi = s->Point(qi)->links.next;
    }
}

// A mode outside the range is ignored without notice and the old one stays. The test relies on
// DISABLED and NEGATIVE being the lowest and highest values.
void MaskPath_SetMode(CMaskPath* path, int32_t mode)
{
    if (mode >= MASKMODE_DISABLED && mode <= MASKMODE_NEGATIVE)
        path->mode = mode;
}

void MaskPath_SetFeatherType(CMaskPath* path, int32_t type)
{
    if (type >= MASKFEATHER_NONE && type <= MASKFEATHER_BOTH)
        path->featherType = type;
}

void MaskPath_ResetSettings(CMaskPath* path)
{
    path->mode = MASKMODE_POSITIVE;
    path->antiAlias = 1;
    path->opacity = 1.0;
    path->featherType = MASKFEATHER_NONE;
    path->feather = 0.0;
}

void MaskPath_CopySettings(CMaskPath* d, const CMaskPath* s)
{
    d->mode = s->mode;
    d->antiAlias = s->antiAlias;
    d->opacity = s->opacity;
    d->featherType = s->featherType;
    d->feather = s->feather;
}

// Stores the strictest kind the handles really meet, falling from mirrored to aligned to free.
// With the anchor at (10, 10) and t1 at (4, 10), t2 at (16, 10) stays mirrored, (22, 10) becomes
// aligned since the lengths differ, and (16, 14) becomes free. It never raises a kind.
void MaskPoint_Set(CMaskPoint* p, const tMASKXY& a, const tMASKXY& t1, const tMASKXY& t2, int32_t kind)
{
    p->anchor = a;
    const double d1 = (a.x - t1.x) * (a.x - t1.x) + (a.y - t1.y) * (a.y - t1.y);
    const double d2 = (a.x - t2.x) * (a.x - t2.x) + (a.y - t2.y) * (a.y - t2.y);
    // These are squared distances: below 1e-9 means within about 0.00003 units. Both handles must
    // be that close; a point with a single collapsed handle is not made a corner.
    if (kind == MASKPOINT_CORNER || (d1 < 1e-9 && d2 < 1e-9)) {
        p->in = {a.x, a.y};
        p->out = {a.x, a.y};
        p->kind = MASKPOINT_CORNER;
    } else {
        const tMASKXY u = {a.x - t1.x, a.y - t1.y}, v = {a.x - t2.x, a.y - t2.y};
        if (kind == MASKPOINT_MIRRORED && !(std::fabs(u.x + v.x) <= 0.001 && std::fabs(u.y + v.y) <= 0.001))
            kind = MASKPOINT_ALIGNED;
        if (kind == MASKPOINT_ALIGNED) {
            bool parallel;
            // Near-horizontal handles are settled first to keep the division by u.y away from
            // zero. Otherwise u is scaled to the height of v and the x values compared: u (2, 1)
            // and v (-6, -3) give 2 * -3 / 1 = -6, so they are parallel.
            if (std::fabs(u.y) < 0.001)
                parallel = std::fabs(v.y) < 0.001;
            else if (std::fabs(v.y) < 0.001)
                parallel = false;
            else
                parallel = std::fabs(u.x * v.y / u.y - v.x) < 0.001;
            if (!parallel)
                kind = MASKPOINT_FREE;
        }
        p->in = {t1.x, t1.y};
        p->out = {t2.x, t2.y};
        p->kind = kind;
    }
    PointChanged(p);
}

// Sets the kind without checking that the handles fit it, so callers place the handles first. If
// the point collapses to a corner and anything changed, the boxes are refreshed here; otherwise
// that is left to the caller.
void MaskPoint_UpdateKind(CMaskPoint* p, int32_t kind)
{
    if (kind == MASKPOINT_CORNER || (Dist2(p->anchor, p->in) < 1e-9 && Dist2(p->anchor, p->out) < 1e-9)) {
        const bool moved = p->in.x != p->anchor.x || p->in.y != p->anchor.y || p->out.x != p->anchor.x ||
                           p->out.y != p->anchor.y || p->kind != MASKPOINT_CORNER;
        p->in = {p->anchor.x, p->anchor.y};
        p->out = {p->anchor.x, p->anchor.y};
        p->kind = MASKPOINT_CORNER;
        if (moved)
            PointChanged(p);
        return;
    }
    p->kind = kind;
}

void MaskPoint_MakeCorner(CMaskPoint* p)
{
    p->in = {p->anchor.x, p->anchor.y};
    p->out = {p->anchor.x, p->anchor.y};
    p->kind = MASKPOINT_CORNER;
    PointChanged(p);
}

void MaskPoint_MoveTo(CMaskPoint* p, const tMASKXY& pos)
{
    const double dx = pos.x - p->anchor.x, dy = pos.y - p->anchor.y;
    p->anchor = pos;
    p->in.x += dx; p->in.y += dy;
    p->out.x += dx; p->out.y += dy;
    // A move doesn't alter the size of the box, so it is shifted along instead of rebuilt; it must
    // have been current before the call.
    p->bounds.left += dx; p->bounds.right += dx;
    p->bounds.top += dy; p->bounds.bottom += dy;
    if (CMaskPath* path = MaskPoint_Path(p))
        MaskPath_RecomputeBounds(path);
}

tMASKXY MaskPoint_AutoTangent(CMaskPoint* p)
{
    CMaskPoint* prev = MaskPoint_Prev(p);
    CMaskPoint* next = MaskPoint_Next(p);
    // Neighbours at (0, 0) and (60, 30) give (10, 5), parallel to the line between them. In a
    // closed path of two points prev and next are the same point, and the case below applies.
    if (prev && next && prev != next)
        return {(next->anchor.x - prev->anchor.x) / 6, (next->anchor.y - prev->anchor.y) / 6};
    CMaskPoint* m = next ? next : prev;
    if (m && m != p) {
        const double dx = m->anchor.x - p->anchor.x, dy = m->anchor.y - p->anchor.y;
        // With one neighbour the handle is turned at right angles to the line towards it. In a
        // closed pair at (0, 0) and (60, 0) the vectors are (0, -10) and (0, 10), so the two
        // curves bulge to opposite sides instead of lying on each other.
        return {dy / 6, -dx / 6};
    }
    return {4, 0};
}

void MaskPoint_SetSymmetricTangents(CMaskPoint* p, const tMASKXY& v)
{
    p->in = {p->anchor.x - v.x, p->anchor.y - v.y};
    p->out = {p->anchor.x + v.x, p->anchor.y + v.y};
    p->kind = MASKPOINT_MIRRORED;
    PointChanged(p);
}

void MaskPoint_MakeSmooth(CMaskPoint* p) { MaskPoint_SetSymmetricTangents(p, MaskPoint_AutoTangent(p)); }

// Scales about the origin, not about the anchor. The kind is kept, as handles that mirror each
// other or share a line still do so when each axis has its own factor.
void MaskPoint_Scale(CMaskPoint* p, const tMASKXY& f)
{
    p->anchor.x *= f.x; p->anchor.y *= f.y;
    p->in.x *= f.x; p->in.y *= f.y;
    p->out.x *= f.x; p->out.y *= f.y;
    PointChanged(p);
}

void MaskTangent_DragMirrored(CMaskPoint* p, int which, const tMASKXY& x)
{
    CMaskTangent& h = Handle(p, which);
    CMaskTangent& o = Handle(p, 1 - which);
    h = {x.x, x.y};
    o = {p->anchor.x - (x.x - p->anchor.x), p->anchor.y - (x.y - p->anchor.y)};
    MaskPoint_UpdateKind(p, MASKPOINT_MIRRORED);
    PointChanged(p);
}

void MaskTangent_DragAligned(CMaskPoint* p, int which, const tMASKXY& x)
{
    CMaskTangent& h = Handle(p, which);
    CMaskTangent& o = Handle(p, 1 - which);
    h = {x.x, x.y};
    const double dx = x.x - p->anchor.x, dy = x.y - p->anchor.y;
    const double len2 = dx * dx + dy * dy;
    // The other handle keeps its length and only turns to the opposite direction. With the anchor
    // at (0, 0), a drag to (3, 4) and the other handle 10 away, k = sqrt(100 / 25) = 2 puts it at
    // (-6, -8). Dragged onto the anchor there is no direction, so the other handle stays.
    if (len2 > 0) {
        const double k = std::sqrt(Dist2(p->anchor, o) / len2);
        o = {p->anchor.x - dx * k, p->anchor.y - dy * k};
    }
    MaskPoint_UpdateKind(p, MASKPOINT_ALIGNED);
    PointChanged(p);
}

void MaskTangent_DragFree(CMaskPoint* p, int which, const tMASKXY& x)
{
    Handle(p, which) = {x.x, x.y};
    MaskPoint_UpdateKind(p, MASKPOINT_FREE);
    PointChanged(p);
}

static tMASKXY Mid(const tMASKXY& a, const tMASKXY& b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// De Casteljau's construction: repeated interpolation yields the control points of both halves. In
// one axis, 0, 0, 8, 8 at t = 0.5 gives 0, 0, 2, 4 and 4, 6, 8, 8. The halves are built in locals
// before being written, so an output may be the input curve itself, and either may be null.
void MaskBezier_Split(const tMASKBEZIER& c, double t, tMASKBEZIER* first, tMASKBEZIER* second)
{
    const tMASKXY q0 = Mid(c.p[0], c.p[1], t), q1 = Mid(c.p[1], c.p[2], t), q2 = Mid(c.p[2], c.p[3], t);
    const tMASKXY r0 = Mid(q0, q1, t), r1 = Mid(q1, q2, t);
    const tMASKXY s = Mid(r0, r1, t);
    const tMASKBEZIER a = {{c.p[0], q0, r0, s}}, b = {{s, r1, q2, c.p[3]}};
    if (first) *first = a;
    if (second) *second = b;
}

void MaskBezier_Split3(const tMASKBEZIER& c, double a, double b, tMASKBEZIER* first, tMASKBEZIER* middle,
                       tMASKBEZIER* last)
{
    tMASKBEZIER rest;
    MaskBezier_Split(c, a, first, &rest);
    // b refers to the whole curve and has to be restated for the remainder: a = 0.25 and b = 0.5
    // give 0.25 / 0.75 = 1/3. a must be below 1, or this divides by zero.
    MaskBezier_Split(rest, (b - a) / (1 - a), middle, last);
}

// Gives what is needed to insert a point at t: the new out handle of the start, then the new
// point's in handle, anchor and out handle, then the new in handle of the end. The two end anchors
// don't change and are left out.
void MaskBezier_SplitAt(const tMASKBEZIER& c, double t, tMASKXY out[5])
{
    tMASKBEZIER a, b;
    MaskBezier_Split(c, t, &a, &b);
    out[0] = a.p[1];
    out[1] = a.p[2];
    out[2] = a.p[3];
    out[3] = b.p[1];
    out[4] = b.p[2];
}
