// Mask shapes: pools, lists, selections, point kinds, bounds and the cache key.
#include <gtest/gtest.h>

#include <cmath>

#include "model/mask_shape.h"

namespace {

// Builds paths in a shape's pools and checks the model itself, without drawing: links between
// points, counts, selections, point kinds, handles, bounds and the hash. ShapeHolder prepares the
// shape for one test and destroys it when the test ends. Paths and points are often found again by
// id or index after additions, because a growing pool can move them.
struct ShapeHolder {
    CMaskShape shape;
    ShapeHolder() { MaskShape_Init(&shape); }
    ~ShapeHolder() { MaskShape_Destroy(&shape); }
};

// A closed rectangle path of corner points with ids 0..3.
CMaskPath* AddRect(CMaskShape* s, int32_t id, double l, double t, double r, double b)
{
    CMaskPath* p = MaskShape_AddPath(s, id, 0);
    const tMASKXY pts[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    const int32_t pi = s->IndexOf(p);
    for (int32_t i = 0; i < 4; ++i)
        MaskPath_AppendPoint(s->Path(pi), i, 0, pts[i], pts[i], pts[i], MASKPOINT_CORNER, 0);
    MaskPath_Close(s->Path(pi));
    return s->Path(pi);
}

TEST(MaskShape, CloseRules)
{
    ShapeHolder h;
    CMaskPath* p = MaskShape_AddPath(&h.shape, 1, 0);
    // Close returns 1 only when it changes something: it gives 0 for a path with no points, for a
    // lone point and for a path already closed.
    EXPECT_EQ(0, MaskPath_Close(p));
    MaskPath_AppendPoint(p, 0, 0, {0, 0}, {0, 0}, {0, 0}, MASKPOINT_CORNER, 0);
    EXPECT_EQ(0, MaskPath_Close(p));
    MaskPath_AppendPoint(p, 1, 0, {10, 0}, {10, 0}, {10, 0}, MASKPOINT_CORNER, 0);
    EXPECT_FALSE(MaskPath_IsClosed(p));
    EXPECT_EQ(1, MaskPath_Close(p));
    EXPECT_EQ(0, MaskPath_Close(p));
    EXPECT_TRUE(MaskPath_IsRenderable(p));
    // One point of a closed pair goes: a lone point, no loop of one.
    MaskPath_RemovePoint(p, MaskPath_FindPoint(p, 1, 0), 1);
    CMaskPoint* only = MaskPath_FirstPoint(p);
    EXPECT_EQ(1, p->points.count);
    EXPECT_EQ(nullptr, MaskPoint_Next(only));
    EXPECT_EQ(nullptr, MaskPoint_Prev(only));
    EXPECT_EQ(1, h.shape.nPoints);
}

TEST(MaskShape, PointKindsNormalise)
{
    ShapeHolder h;
    CMaskPath* p = MaskShape_AddPath(&h.shape, 1, 0);
    // The anchor is at the origin. A cross product of zero makes the handles parallel, as for (-5,
    // 0) and (9, 0). For (-5, 1) and (9, 3) it is -5 x 3 - 1 x 9 = -24, so the point becomes free.
    // A kind of 7 is stored as given.
    struct { tMASKXY in, out; int32_t asked, want; } cases[] = {
        {{-5, 0}, {5, 0}, MASKPOINT_MIRRORED, MASKPOINT_MIRRORED},
        {{-5, 0}, {9, 0}, MASKPOINT_MIRRORED, MASKPOINT_ALIGNED},    // parallel, not mirrored
        {{5, 0}, {9, 0}, MASKPOINT_MIRRORED, MASKPOINT_ALIGNED},     // same direction counts as parallel
        {{-5, 1}, {9, 3}, MASKPOINT_MIRRORED, MASKPOINT_FREE},
        {{-5, 0}, {0, 4}, MASKPOINT_ALIGNED, MASKPOINT_FREE},
        {{1e-5, 0}, {0, 1e-5}, MASKPOINT_MIRRORED, MASKPOINT_CORNER}, // handles on the anchor
        {{-5, 0}, {5, 0}, MASKPOINT_CORNER, MASKPOINT_CORNER},
        {{-5, 0}, {5, 0}, 7, 7},
    };
    int32_t id = 0;
    for (const auto& c : cases) {
        CMaskPoint* q = MaskPath_AppendPoint(p, id++, 0, {0, 0}, c.in, c.out, c.asked, 0);
        ASSERT_NE(nullptr, q);
        EXPECT_EQ(c.want, q->kind) << "case " << id - 1;
        // A corner has both handles on its anchor, also when it was added with handles 5 long.
        if (c.want == MASKPOINT_CORNER) {
            EXPECT_EQ(0.0, q->in.x);
            EXPECT_EQ(0.0, q->out.y);
        }
    }
}

TEST(MaskShape, AutoTangents)
{
    ShapeHolder h;
    CMaskPath* p = MaskShape_AddPath(&h.shape, 1, 0);
    CMaskPoint* a = MaskPath_AppendPoint(p, 0, 0, {0, 0}, {0, 0}, {0, 0}, MASKPOINT_CORNER, 0);
    tMASKXY v = MaskPoint_AutoTangent(a);
    EXPECT_EQ(4.0, v.x);
    EXPECT_EQ(0.0, v.y);
    MaskPath_AppendPoint(p, 1, 0, {60, 0}, {60, 0}, {60, 0}, MASKPOINT_CORNER, 0);
    a = MaskPath_FindPoint(p, 0, 0);
    v = MaskPoint_AutoTangent(a);          // end of an open path: perpendicular, a sixth long
    EXPECT_DOUBLE_EQ(0.0, v.x);
    EXPECT_DOUBLE_EQ(-10.0, v.y);
    MaskPath_AppendPoint(p, 2, 0, {60, 60}, {60, 60}, {60, 60}, MASKPOINT_CORNER, 0);
    CMaskPoint* b = MaskPath_FindPoint(p, 1, 0);
    // Between two neighbours the tangent is a sixth of the way from one to the other: (60, 60) /
    // 6.
    v = MaskPoint_AutoTangent(b);
    EXPECT_DOUBLE_EQ(10.0, v.x);
    EXPECT_DOUBLE_EQ(10.0, v.y);
    MaskPoint_MakeSmooth(b);
    EXPECT_EQ(MASKPOINT_MIRRORED, b->kind);
    EXPECT_DOUBLE_EQ(70.0, b->out.x);
    EXPECT_DOUBLE_EQ(50.0, b->in.x);

    // Drags: mirrored mirrors, aligned keeps the other handle's length.
    MaskTangent_DragAligned(b, 1, {60, 20});
    EXPECT_EQ(MASKPOINT_ALIGNED, b->kind);
    // The out handle now points straight down, so the in handle turns straight up and keeps its
    // length: from (50, -10) that was the root of 10 x 10 + 10 x 10.
    EXPECT_NEAR(60.0, b->in.x, 1e-12);
    EXPECT_NEAR(-std::sqrt(200.0), b->in.y, 1e-12);
    // 0 names the in handle: dragged to 5 left of the anchor, it puts the out handle 5 right of
    // it.
    MaskTangent_DragMirrored(b, 0, {55, 0});
    EXPECT_DOUBLE_EQ(65.0, b->out.x);
    EXPECT_EQ(MASKPOINT_MIRRORED, b->kind);
    MaskTangent_DragFree(b, 0, {60, 0});
    EXPECT_EQ(MASKPOINT_FREE, b->kind);
}

TEST(MaskShape, GrowingPoolsKeepEverything)
{
    ShapeHolder h;
    CMaskShape* s = &h.shape;
    for (int32_t i = 0; i < 8; ++i)
        AddRect(s, i, i, 0, i + 10, 10);
    // Selections and a point that is free, before the pools grow.
    MaskPath_SelectPoint(MaskShape_FindPath(s, 3, 0), MaskPath_FindPoint(MaskShape_FindPath(s, 3, 0), 2, 0));
    MaskShape_FindPath(s, 5, 0)->opacity = 0.25;
    const CMaskPath* before = MaskShape_FindPath(s, 0, 0);
    EXPECT_EQ(32, s->nPoints);
    AddRect(s, 8, 100, 100, 110, 110);       // the ninth path and the thirty-third point
    EXPECT_NE(before, MaskShape_FindPath(s, 0, 0));   // nodes moved
    EXPECT_EQ(9, s->paths.count);
    EXPECT_EQ(36, s->nPoints);
    EXPECT_EQ(1, s->nSelectedPoints);
    for (int32_t i = 0; i < 9; ++i) {
        CMaskPath* p = MaskShape_FindPath(s, i, 0);
        ASSERT_NE(nullptr, p) << i;
        EXPECT_TRUE(MaskPath_IsClosed(p)) << i;
        EXPECT_EQ(4, p->points.count);
        // Each point must lead back to its path's new place, not to the one it had before the
        // move.
        EXPECT_EQ(p, MaskPoint_Path(MaskPath_FirstPoint(p)));
    }
    CMaskPath* p3 = MaskShape_FindPath(s, 3, 0);
    EXPECT_TRUE(p3->links.selected);
    EXPECT_TRUE(MaskPath_FindPoint(p3, 2, 0)->links.selected);
    EXPECT_DOUBLE_EQ(0.25, MaskShape_FindPath(s, 5, 0)->opacity);
    EXPECT_EQ(nullptr, MaskShape_FindPath(s, 3, -1));

    // Copies are deep and keep selections; shrinking on removal keeps the rest intact.
    CMaskShape* copy = MaskShape_Create(s);
    ASSERT_NE(nullptr, copy);
    // Path 3 goes too, with the selected point in it, so the shape's count of selected points has
    // to drop to 0 while the copy keeps its 1.
    for (int32_t i = 8; i >= 1; --i)
        MaskShape_RemovePath(s, MaskShape_FindPath(s, i, 0), 1);
    EXPECT_EQ(1, s->pathPool.blocks);
    EXPECT_TRUE(MaskPath_IsClosed(MaskShape_FindPath(s, 0, 0)));
    EXPECT_EQ(0, s->nSelectedPoints);
    EXPECT_EQ(9, copy->paths.count);
    EXPECT_EQ(1, copy->nSelectedPoints);
    EXPECT_TRUE(MaskPath_IsClosed(MaskShape_FindPath(copy, 8, 0)));
    MaskShape_Delete(copy);
}

TEST(MaskShape, ScalingBoundsAndKey)
{
    ShapeHolder h;
    CMaskShape* s = &h.shape;
    CMaskPath* p = MaskShape_AddPath(s, 1, 0);
    const int32_t pi = s->IndexOf(p);
    MaskPath_AppendPoint(s->Path(pi), 0, 0, {10, 10}, {5, 10}, {15, 10}, MASKPOINT_MIRRORED, 0);
    MaskPath_AppendPoint(s->Path(pi), 1, 0, {30, 20}, {30, 20}, {30, 20}, MASKPOINT_CORNER, 0);
    const uint32_t key = 0x1234;
    EXPECT_EQ(key, MaskShape_HashInto(s, key));        // open: nothing
    CMaskBounds b;
    int32_t n;
    // With 1 the handles count, so left is the handle at 5 and not the anchor at 10. With 0,
    // further down, only anchors count: 10 x 2 = 20.
    MaskShape_GetBounds(s, 1, &b, &n);
    EXPECT_EQ(2, n);
    EXPECT_EQ(5.0, b.left);
    MaskShape_TransformPaths(s, {2, 0.5});
    MaskShape_GetBounds(s, 1, &b, &n);
    EXPECT_EQ(10.0, b.left);
    EXPECT_EQ(5.0, b.top);
    EXPECT_EQ(60.0, b.right);
    EXPECT_EQ(10.0, b.bottom);
    MaskShape_GetBounds(s, 0, &b, &n);
    EXPECT_EQ(20.0, b.left);
    EXPECT_EQ(60.0, s->bounds.right);
    MaskPath_Close(s->Path(pi));
    const uint32_t k1 = MaskShape_HashInto(s, key);
    EXPECT_NE(key, k1);
    // Opacity has to be part of the key, or a mask cached under the old key would still match
    // after the change.
    s->Path(pi)->opacity = 0.5;
    EXPECT_NE(k1, MaskShape_HashInto(s, key));
}

TEST(MaskShape, InsertAfterAndBezierSplit)
{
    ShapeHolder h;
    CMaskShape* s = &h.shape;
    CMaskPath* p = AddRect(s, 1, 0, 0, 10, 10);
    CMaskPoint* last = MaskPath_LastPoint(p);
    // Inserted after the last point of a loop, the point becomes the new last one and has to link
    // on to the first, or the path would come open.
    CMaskPoint* q = MaskPath_InsertPointAfter(p, 9, 0, {0, 5}, {0, 5}, {0, 5}, MASKPOINT_CORNER, last);
    ASSERT_NE(nullptr, q);
    p = MaskShape_FindPath(s, 1, 0);
    EXPECT_EQ(q, MaskPath_LastPoint(p));
    EXPECT_TRUE(MaskPath_IsClosed(p));
    EXPECT_EQ(5, p->points.count);

    const tMASKBEZIER c = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}};
    tMASKXY out[5];
    // Halving gives (0, 5), (5, 10), (10, 5), then (2.5, 7.5), (7.5, 7.5), and at last (5, 7.5),
    // the point on the curve, in out[2].
    MaskBezier_SplitAt(c, 0.5, out);
    EXPECT_DOUBLE_EQ(5.0, out[2].x);
    EXPECT_DOUBLE_EQ(7.5, out[2].y);
    EXPECT_DOUBLE_EQ(0.0, out[0].x);
    EXPECT_DOUBLE_EQ(5.0, out[0].y);
    tMASKBEZIER a, m, z;
    // The last of the three pieces must match a single cut at 0.75. A second cut made in what is
    // left after 0.25 needs its parameter rescaled to 0.5 / 0.75 = 2/3.
    MaskBezier_Split3(c, 0.25, 0.75, &a, &m, &z);
    tMASKBEZIER left, right;
    MaskBezier_Split(c, 0.75, &left, &right);
    EXPECT_NEAR(right.p[0].x, z.p[0].x, 1e-12);
    EXPECT_NEAR(right.p[1].y, z.p[1].y, 1e-12);
}

}  // namespace
