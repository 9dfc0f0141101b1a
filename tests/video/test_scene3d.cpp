// 3D scenes: back-to-front ordering of quads, the scene's rows and pieces, the anti-aliased
// rasteriser's coverage and compositing, and the track texture sampler.
#include "video/aa_rasterizer.h"
#include "video/bsp_tree.h"
#include "video/scene3d.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

tBSPPOLY Quad(const float corners[4][3], int32_t order)
{
    tBSPPOLY p;
    memset(&p, 0, sizeof(p));
    p.count = 4;
    p.order = p.id = order;
    for (int i = 0; i < 4; ++i) {
        p.v[i][0] = corners[i][0];
        p.v[i][1] = corners[i][1];
        p.v[i][2] = corners[i][2];
        p.v[i][3] = 1;
        p.v[i][6] = 1;
    }
    return p;
}

struct tVISIT {
    int32_t order;
    float   x;    // the piece's mean x
};

int32_t Collect(tBSPNODE* node, intptr_t, void* context, void*)
{
    auto* out = static_cast<std::vector<tVISIT>*>(context);
    for (const tBSPPOLY& p : node->polys) {
        float x = 0;
        for (int32_t i = 0; i < p.count; ++i)
            x += p.v[i][0] / p.count;
        out->push_back({p.order, x});
    }
    return 1;
}

std::vector<tVISIT> Walk(tBSPNODE* root, float ex, float ey, float ez)
{
    std::vector<tVISIT> seen;
    const float eye[3] = {ex, ey, ez};
    BspTree_Walk(root, eye, Collect, &seen, nullptr, 0);
    return seen;
}

// Two quads crossing along x = 0: one tilted in the plane z = x, one in z = -x.
TEST(BspTree, CrossingQuadsAreSplitAndWalkedFarPiecesFirst)
{
    const float a[4][3] = {{-1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, -1}};
    const float b[4][3] = {{-1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, 1}};
    tBSPNODE* root = nullptr;
    ASSERT_EQ(NK_S_OK, BspTree_NewNode(&root));
    tBSPPOLY qa = Quad(a, 1), qb = Quad(b, 2);
    ASSERT_EQ(NK_S_OK, BspTree_AddPolygon(root, &qa, 0));
    ASSERT_EQ(NK_S_OK, BspTree_AddPolygon(root, &qb, 1));
    // The splitter is the last quad; the first is cut in two along its plane.
    ASSERT_EQ(1u, root->polys.size());
    EXPECT_EQ(2, root->polys[0].order);
    ASSERT_TRUE(root->front && root->back);
    struct {
        float ex, ez;
        int32_t firstOrder;
        bool firstOnRight;   // the far piece of the split quad
    } cases[] = {
        // On the side z + x < 0 of quad 2's plane, the half of quad 1 with x > 0 lies beyond it.
        {-3, -10, 1, true},
        {10, -2, 1, false},
    };
    for (const auto& c : cases) {
        const std::vector<tVISIT> seen = Walk(root, c.ex, 0, c.ez);
        ASSERT_EQ(3u, seen.size()) << c.ex;
        EXPECT_EQ(c.firstOrder, seen[0].order) << c.ex;
        EXPECT_EQ(c.firstOnRight, seen[0].x > 0) << c.ex;
        EXPECT_EQ(2, seen[1].order) << c.ex;
        EXPECT_EQ(1, seen[2].order) << c.ex;
        EXPECT_EQ(!c.firstOnRight, seen[2].x > 0) << c.ex;
    }
    BspTree_Free(root, nullptr);
}

TEST(BspTree, CoplanarQuadsStayWithTheSplitterInOrderOfTheirKeys)
{
    tBSPNODE* root = nullptr;
    ASSERT_EQ(NK_S_OK, BspTree_NewNode(&root));
    const int32_t orders[] = {5, 2, 9};
    for (int32_t i = 0; i < 3; ++i) {
        const float x = static_cast<float>(i);
        // The last lies a hair off the plane (within the tolerance), facing the other way.
        const float dz = i == 2 ? 0.0005f : 0.0f;
        const float fwd[4][3] = {{x - 1, 1, 0}, {x + 1, 1, 0}, {x + 1, -1, dz}, {x - 1, -1, 0}};
        const float rev[4][3] = {{x - 1, -1, dz}, {x + 1, -1, dz}, {x + 1, 1, dz}, {x - 1, 1, dz}};
        tBSPPOLY q = Quad(i == 0 ? rev : fwd, orders[i]);
        ASSERT_EQ(NK_S_OK, BspTree_AddPolygon(root, &q, 0));
    }
    ASSERT_EQ(NK_S_OK, BspTree_AddPolygon(root, nullptr, 1));
    EXPECT_EQ(3u, root->polys.size());
    EXPECT_FALSE(root->front || root->back);
    int calls = 0;
    const float eye[3] = {0, 0, -5};
    BspTree_Walk(
        root, eye, [](tBSPNODE*, intptr_t, void* c, void*) -> int32_t { return ++*static_cast<int*>(c), 1; }, &calls,
        nullptr, 0);
    EXPECT_EQ(1, calls) << "one node, one callback";
    std::vector<int32_t> got;
    for (const tBSPPOLY& p : root->polys)
        got.push_back(p.order);
    EXPECT_EQ((std::vector<int32_t>{2, 5, 9}), got);
    BspTree_Free(root, nullptr);
}

TEST(BspTree, ClassificationUsesATolerance)
{
    const float n[3] = {0, 0, 1};
    struct {
        const char* name;
        float z[4];
        int32_t want;
    } cases[] = {
        {"in front", {1, 1, 2, 0}, BSPCLASS_FRONT},
        {"behind", {-1, -1, 0, -2}, BSPCLASS_BEHIND},
        {"within 0.001", {0.0009f, -0.0009f, 0, 0.0005f}, BSPCLASS_PLANE},
        {"three on the plane", {0, 0, 0, 3}, BSPCLASS_PLANE},
        {"spanning", {-1, 1, 1, -1}, BSPCLASS_SPAN},
    };
    for (const auto& c : cases) {
        const float q[4][3] = {{-1, 1, c.z[0]}, {1, 1, c.z[1]}, {1, -1, c.z[2]}, {-1, -1, c.z[3]}};
        const tBSPPOLY p = Quad(q, 0);
        EXPECT_EQ(c.want, Poly_ClassifyToPlane(n, 0, &p)) << c.name;
    }
    // Clipping keeps what lies in front, cut on the plane itself.
    const float q[4][3] = {{-1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, -1}};
    const tBSPPOLY p = Quad(q, 0);
    tBSPPOLY front;
    ASSERT_TRUE(Poly_ClipToPlaneEps(&front, &p, n, 0));
    for (int32_t i = 0; i < front.count; ++i)
        EXPECT_GE(front.v[i][2], -1e-6f);
}

TEST(BspTree, AnEyeOnThePlaneSeesTheFrontChildFirst)
{
    const float back[4][3] = {{-1, 1, -2}, {1, 1, -2}, {1, -1, -2}, {-1, -1, -2}};
    const float front[4][3] = {{-1, 1, 2}, {1, 1, 2}, {1, -1, 2}, {-1, -1, 2}};
    const float split[4][3] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
    tBSPNODE* root = nullptr;
    ASSERT_EQ(NK_S_OK, BspTree_NewNode(&root));
    tBSPPOLY a = Quad(back, 1), b = Quad(front, 2), s = Quad(split, 3);
    ASSERT_EQ(NK_S_OK, BspTree_AddPolygon(root, &a, 0));
    ASSERT_EQ(NK_S_OK, BspTree_AddPolygon(root, &b, 0));
    ASSERT_EQ(NK_S_OK, BspTree_AddPolygon(root, &s, 1));
    ASSERT_TRUE(root->front && root->back);
    const int32_t frontOrder = root->front->polys[0].order;
    const std::vector<tVISIT> on = Walk(root, 5, 0, 0);
    ASSERT_EQ(3u, on.size());
    EXPECT_EQ(frontOrder, on[0].order);
    // From far away on either side the near quad comes last.
    EXPECT_EQ(1, Walk(root, 0, 0, -10).back().order);
    EXPECT_EQ(2, Walk(root, 0, 0, 10).back().order);
    // One polygon: one callback.
    tBSPNODE* single = nullptr;
    ASSERT_EQ(NK_S_OK, BspTree_NewNode(&single));
    ASSERT_EQ(NK_S_OK, BspTree_AddPolygon(single, &s, 1));
    EXPECT_EQ(1u, Walk(single, 0, 0, -10).size());
    // Freeing a subtree detaches it; a node from another tree frees nothing.
    BspTree_Free(root, single);
    EXPECT_TRUE(root->front != nullptr);
    BspTree_Free(root, root->front);
    EXPECT_EQ(nullptr, root->front);
    BspTree_Free(single, nullptr);
    BspTree_Free(root, nullptr);
}

// ---- Scenes and the rasteriser ----

// A frame of one colour (blue, green, red, alpha; premultiplied), w x h, 32-bit.
struct tSOLID {
    std::vector<uint8_t> bytes;
    tPIXVIEW view;
};

tSOLID Solid(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    tSOLID s;
    s.bytes.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < s.bytes.size(); i += 4) {
        s.bytes[i] = b;
        s.bytes[i + 1] = g;
        s.bytes[i + 2] = r;
        s.bytes[i + 3] = a;
    }
    s.view = {s.bytes.data(), w * 4, w, h, 29, nullptr};
    return s;
}

tAAVERTEX V(double x, double y, double u, double v)
{
    return tAAVERTEX{x, y, 1.0, 1.0, u, v, 1.0, 1.0};
}

struct tTARGET {
    int32_t w, h;
    std::vector<uint8_t> px;
    explicit tTARGET(int32_t width, int32_t height, uint8_t fill = 0)
        : w(width), h(height), px(static_cast<size_t>(width) * height * 4, fill)
    {
    }
    const uint8_t* At(int32_t x, int32_t y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = CScene3D::Create();
        ASSERT_NE(nullptr, scene);
        scene->SetMode(0, 0);
    }
    void TearDown() override
    {
        for (CTrackTextureSampler* s : samplers)
            s->Release();
        scene->Release();
    }
    CTrackTextureSampler* Sampler(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
    {
        const tSOLID s = Solid(4, 4, b, g, r, a);
        CTrackTextureSampler* t = CTrackTextureSampler::Create();
        EXPECT_EQ(NK_S_OK, t->Bind(&s.view, 0));
        samplers.push_back(t);
        return t;
    }
    void Rect(double x0, double y0, double x1, double y1, CTrackTextureSampler* s)
    {
        const tAAVERTEX v[4] = {V(x0, y0, 0, 0), V(x1, y0, 1, 0), V(x1, y1, 1, 1), V(x0, y1, 0, 1)};
        ASSERT_EQ(S_OK, scene->AddProjectedPolygon(v, 4, s));
    }
    HRESULT Draw(tTARGET& t, uint32_t flags, int32_t type = 29, int32_t gamma = 4)
    {
        CAaRasterizer* r = CAaRasterizer::Create();
        r->SetFlags(~0u, flags);
        if (gamma != 4)
            r->SetGammaMode(gamma);
        r->SetSource(static_cast<IAaScene*>(scene));
        const HRESULT hr = r->Render(t.px.data(), t.w, t.h, t.w * 4, type, 1.0, nullptr, 1, 0);
        r->Release();
        return hr;
    }
    CScene3D* scene = nullptr;
    std::vector<CTrackTextureSampler*> samplers;
};

TEST_F(SceneTest, CoverageOfWholeAndPartPixelsAndSharedEdges)
{
    CTrackTextureSampler* white = Sampler(255, 255, 255, 255);
    Rect(2.5, 1, 6, 3, white);
    // Two opaque pieces meeting at x = 9.3 cover that pixel without a seam.
    Rect(8, 1, 9.3, 3, white);
    Rect(9.3, 1, 11, 3, white);
    tTARGET t(14, 4);
    ASSERT_EQ(S_OK, Draw(t, 4));
    struct {
        int32_t x, y;
        int want;
    } cases[] = {
        {3, 1, 255}, {5, 2, 255},   // whole pixels
        {2, 1, 128},                // half a pixel
        {9, 2, 255},                // the shared edge
        {6, 1, 0},  {0, 0, 0},      // outside
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.want, t.At(c.x, c.y)[2], 1) << c.x << "," << c.y;
        EXPECT_NEAR(c.want, t.At(c.x, c.y)[3], 1) << c.x << "," << c.y;
    }
}

TEST_F(SceneTest, ATranslucentPieceShowsWhatLiesBehind)
{
    Rect(0, 0, 4, 2, Sampler(255, 0, 0, 255));   // opaque blue, drawn first: behind
    Rect(0, 0, 4, 2, Sampler(0, 0, 128, 128));   // red at half alpha, premultiplied, in front
    tTARGET t(4, 2);
    ASSERT_EQ(S_OK, Draw(t, 4));
    const uint8_t* p = t.At(1, 1);
    EXPECT_NEAR(128, p[0], 1) << "half the blue behind";
    EXPECT_NEAR(128, p[2], 1) << "the red in front";
    EXPECT_EQ(255, p[3]);
}

TEST_F(SceneTest, RowsWithoutPiecesAndPixelTypes)
{
    Rect(0, 1, 4, 2, Sampler(0, 0, 255, 255));
    struct {
        uint32_t flags;
        int32_t type;
        HRESULT want;
        int row0;   // what stays in row 0 (filled with 7)
    } cases[] = {
        {4, 29, S_OK, 0},          // replace: cleared
        {12, 29, S_OK, 7},         // blend: left as it was
        {4, 30, E_NOTIMPL, 7},
    };
    for (const auto& c : cases) {
        tTARGET t(4, 3, 7);
        EXPECT_EQ(c.want, Draw(t, c.flags, c.type)) << c.flags << "/" << c.type;
        EXPECT_EQ(c.row0, t.At(1, 0)[0]) << c.flags << "/" << c.type;
        if (c.want == S_OK) {
            EXPECT_EQ(255, t.At(1, 1)[2]);
        }
    }
}

TEST_F(SceneTest, TheGammaTableWritesHalfAs186)
{
    Rect(0, 0, 2, 1, Sampler(128, 128, 128, 255));
    tTARGET t(2, 1);
    ASSERT_EQ(S_OK, Draw(t, 4, 29, 0));
    // 128 / 255 is a hair over 0.5.
    EXPECT_NEAR(186, t.At(0, 0)[0], 1);
    EXPECT_EQ(255, t.At(0, 0)[3]);
}

TEST_F(SceneTest, SlabsAndRowsOfPolygons)
{
    CTrackTextureSampler* s = Sampler(0, 255, 0, 255);
    // A triangle with heights 10.2, 10.2 and 20.7: rows 10 to 20.
    const tAAVERTEX tri[3] = {V(2, 10.2, 0, 0), V(12, 10.2, 1, 0), V(7, 20.7, 0.5, 1)};
    ASSERT_EQ(S_OK, scene->AddProjectedPolygon(tri, 3, s));
    // A rectangle over rows 5 to 9 (from 5.0 to 10.0) from x 20 to 30.
    Rect(20, 5, 30, 10, s);
    void* h = nullptr;
    ASSERT_EQ(S_OK, scene->BeginFrame(&h, 0));
    std::vector<int> triRows, rectRows;
    for (int32_t y = 0; y < 24; ++y) {
        for (;;) {
            tAAFRAGMENT f = {};
            IAaShader* sh = nullptr;
            if (scene->NextFragment(&f, &sh, h) != S_OK)
                break;
            sh->Release();
            for (const tAAVERTEX& v : f.v) {
                EXPECT_GE(v.y, 0.0);
                EXPECT_LE(v.y, 1.0);
            }
            if (f.firstColumn >= 20) {
                rectRows.push_back(y);
                EXPECT_EQ(21, f.runFirst) << y;
                EXPECT_EQ(8, f.runCount) << y;
            } else {
                triRows.push_back(y);
                if (y == 10) {
                    EXPECT_NEAR(0.2, f.v[0].y, 1e-9) << "the slab's top within the row";
                }
            }
        }
        ASSERT_EQ(S_OK, scene->AdvanceRow(h));
    }
    scene->EndFrame(h);
    EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}), triRows);
    EXPECT_EQ((std::vector<int>{5, 6, 7, 8, 9}), rectRows);
}

TEST_F(SceneTest, PolygonsPastTheBucketsAndAboveTheFirstRowAreFound)
{
    CTrackTextureSampler* s = Sampler(0, 0, 255, 255);
    Rect(0, 700, 2, 702, s);   // bucket 700 - 512
    Rect(2, -5, 4, 3, s);      // starts above the render
    tTARGET t(4, 720);
    ASSERT_EQ(S_OK, Draw(t, 4));
    EXPECT_EQ(0, t.At(0, 699)[2]);
    EXPECT_EQ(255, t.At(0, 700)[2]);
    EXPECT_EQ(255, t.At(1, 701)[2]);
    EXPECT_EQ(0, t.At(0, 702)[2]);
    EXPECT_EQ(0, t.At(0, 188)[2]);
    EXPECT_EQ(255, t.At(3, 0)[2]);
    EXPECT_EQ(255, t.At(3, 2)[2]);
    EXPECT_EQ(0, t.At(3, 3)[2]);
    // The rasteriser draws from a first row of its own too.
    tTARGET part(4, 720);
    CAaRasterizer* r = CAaRasterizer::Create();
    r->SetFlags(~0u, 4);
    r->SetSource(static_cast<IAaScene*>(scene));
    const RECT below = {0, 600, 4, 720};
    ASSERT_EQ(S_OK, r->Render(part.px.data(), 4, 720, 16, 29, 1.0, &below, 1, 0));
    r->Release();
    EXPECT_EQ(255, part.At(0, 700)[2]);
    EXPECT_EQ(0, part.At(3, 0)[2]) << "outside the rectangle";
}

TEST(AaMask, EdgesOnBoundariesAndUpsideDown)
{
    tAAMASK m;
    // An edge on the pixel's left boundary: whole rows.
    AaMask_Edge(&m, 16384, 0, 16384, 16384, 16384, 32768);
    EXPECT_EQ(256, AaMask_Count(&m));
    // Upside down (bottom above top): nothing.
    AaMask_Edge(&m, 20000, 16000, 20000, 2000, 16384, 32768);
    EXPECT_EQ(0, AaMask_Count(&m));
    // Half way across: half the sub-pixels.
    AaMask_Edge(&m, 16384 + 8192, 0, 16384 + 8192, 16384, 16384, 32768);
    EXPECT_EQ(128, AaMask_Count(&m));
    // Right of the pixel: nothing.
    AaMask_Edge(&m, 40000, 0, 40000, 16384, 16384, 32768);
    EXPECT_EQ(0, AaMask_Count(&m));
}

TEST(TrackSampler, ReadsTexelsClampedAtTheEdges)
{
    // Two pixels: blue 0 and 200.
    std::vector<uint8_t> px = {0, 0, 0, 255, 200, 0, 0, 255};
    const tPIXVIEW v = {px.data(), 8, 2, 1, 29, nullptr};
    CTrackTextureSampler* s = CTrackTextureSampler::Create();
    float c[4];
    tAASHADEINPUT in = {AANEED_TEXCOORD, 1.0, 0.5, 1.0, 0, 0, 0};
    EXPECT_EQ(1, s->Shade(c, &in)) << "nothing bound";
    EXPECT_EQ(0.0f, c[0]);
    ASSERT_EQ(NK_S_OK, s->Bind(&v, 0));
    struct {
        double u;
        float want;
    } cases[] = {{1.0, 200}, {0.75, 200}, {0.5, 100}, {0.25, 0}, {0.0, 0}};
    for (const auto& k : cases) {
        in.u = k.u;
        EXPECT_EQ(0, s->Shade(c, &in));
        EXPECT_NEAR(k.want / 255.0f, c[0], 1e-4) << k.u;
    }
    // A footprint wider than the picture at good quality: the box average.
    ASSERT_EQ(NK_S_OK, s->Bind(&v, 1));
    EXPECT_EQ(AANEED_TEXCOORD | AANEED_FOOTPRINT, s->GetNeeds());
    tAASHADEINPUT wide = {AANEED_TEXCOORD | AANEED_FOOTPRINT, 0.5, 0.5, 1.0, 1.0, 1.0, 0};
    EXPECT_EQ(0, s->Shade(c, &wide));
    EXPECT_NEAR(100 / 255.0f, c[0], 0.01);
    s->Release();
}

} // namespace
