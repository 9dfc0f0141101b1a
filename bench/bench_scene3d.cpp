// 3D groups at 1920x1080: two full-size pictures turned about the vertical axis, crossing in the
// middle, sorted back to front, projected and drawn by the anti-aliased rasteriser with bilinear
// and with box-filtered texture reads.
#include "bench_clock.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "nkgeom.h"
#include "video/scene3d.h"

namespace {

constexpr int32_t kW = 1920, kH = 1080;

// The view points into the bytes next to it, so the two must stay together. Moving the struct
// keeps the vector's buffer and the pointer valid; a copy would still point into the original.
struct tSOURCE {
    std::vector<uint8_t> bytes;
    tPIXVIEW view;
};

// Makes a pattern that changes from pixel to pixel, with the fourth byte at 255 throughout. The
// seed shifts two of the channels, so the two pictures differ.
tSOURCE Picture(uint8_t seed)
{
    tSOURCE s;
    s.bytes.resize(static_cast<size_t>(kW) * kH * 4);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            uint8_t* p = &s.bytes[(static_cast<size_t>(y) * kW + x) * 4];
            // The cast wraps at 256: x = 300 with seed 90 gives 390, stored as 134.
            p[0] = static_cast<uint8_t>(x + seed);
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = static_cast<uint8_t>((x ^ y) + seed);
            p[3] = 255;
        }
    s.view = {s.bytes.data(), kW * 4, kW, kH, 29, nullptr};
    return s;
}

// Draws the two quads once; the time in seconds.
double Frame(CScene3D* scene, CTrackTextureSampler* a, CTrackTextureSampler* b, tPIXVIEW* out)
{
    // The time covers building the tree, sorting, projecting, drawing and freeing the tree.
    const double t0 = Now();
    tBSPNODE* root = nullptr;
    BspTree_NewNode(&root);
    const double aspect = static_cast<double>(kW) / kH;
    CTrackTextureSampler* samplers[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        tNKMATRIXDP m;
        NkMatrixDP_Identity(&m);
        // The quad's corners are at -1 and 1, so this gives a half width of about 1.42 and a half
        // height of 0.8, the shape of the picture.
        NkMatrixDP_AppendScale(&m, aspect * 0.8, 0.8, 1);
        // Turned 0.6 radians, about 34 degrees, in opposite directions about the same axis, the
        // quads cut through each other along the vertical middle line. Neither is wholly in front,
        // so no drawing order of the two uncut quads would be right.
        NkMatrixDP_AppendRotateY(&m, i ? -0.6 : 0.6);
        tBSPPOLY q;
        memset(&q, 0, sizeof(q));
        q.count = 4;
        q.order = i;
        const double unit[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        // Entry k belongs to corner k of the list above, so both lists must keep the same order.
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            const tNKVECTORDP v = {unit[k][0], unit[k][1], 0, 1};
            tNKVECTORDP r;
            NkVectorDP_Transform(&r, &m, &v);
            // A vertex holds its position in 0 to 2 and its texture coordinates in 4 and 5. A
            // corner ends up about 1.17 from the axis sideways and 0.80 in depth.
            q.v[k][0] = static_cast<float>(r.x);
            q.v[k][1] = static_cast<float>(r.y);
            q.v[k][2] = static_cast<float>(r.z);
            q.v[k][3] = 1;
            q.v[k][4] = uv[k][0];
            q.v[k][5] = uv[k][1];
            q.v[k][6] = 1;
        }
        // Carried through the tree as an untyped pointer and cast back in the walk below, so it
        // must be a texture sampler.
        q.texture = samplers[i];
        BspTree_AddPolygon(root, &q, 0);
    }
    BspTree_AddPolygon(root, nullptr, 1);
    tCAMERASETTINGS camera;
    // The angle is a quarter of pi, 45 degrees.
    NkCamera_Init(&camera, 0.7853981633974483, aspect);
    tNKMATRIXDP view;
    camera.GetMatrix(&view, 0);
    // One scene serves all frames, so it is reset before this frame's settings and polygons go in.
    scene->Reset();
    scene->SetMode(0, 0);
    scene->SetModelView(&view);
    const tVIEWPORT3D vp = {kW, kH, 1.0, camera.dFieldOfView, 1.0};
    scene->SetProjection(&vp);
    // The eye comes from the same camera as the view matrix; the back to front order holds only
    // for the point the picture is seen from.
    const float eye[3] = {0, 0, static_cast<float>(camera.adPosition[2])};
    // The callback captures nothing and gets the scene through the context argument. It hands over
    // the polygons in the order of the walk, before anything is rasterised.
    BspTree_Walk(
        root, eye,
        [](tBSPNODE* node, intptr_t, void* context, void*) -> int32_t {
            for (const tBSPPOLY& p : node->polys) {
                // Room for 36 vertices, which the polygon's count must not exceed.
                double v[36][8];
                for (int32_t i = 0; i < p.count; ++i) {
                    for (int k = 0; k < 6; ++k)
                        v[i][k] = p.v[i][k];
                    // The last two values are set here, not copied from the tree's vertex.
                    v[i][6] = 1;
                    v[i][7] = 1;
                }
                static_cast<CScene3D*>(context)->AddPolygon(v, p.count, static_cast<CTrackTextureSampler*>(p.texture));
            }
            return 1;
        },
        scene, nullptr, 0);
    Scene3D_Rasterise(scene, out, 1, 4);
    BspTree_Free(root, nullptr);
    return Now() - t0;
}

} // namespace

int main()
{
    // The pictures must outlive the drawing, as the samplers are bound to views that point into
    // their bytes.
    tSOURCE pa = Picture(0), pb = Picture(90);
    // Filled once; main does not refill it between frames.
    std::vector<uint8_t> target(static_cast<size_t>(kW) * kH * 4, 128);
    tPIXVIEW out = {target.data(), kW * 4, kW, kH, 29, nullptr};
    CScene3D* scene = CScene3D::Create();
    CTrackTextureSampler* a = CTrackTextureSampler::Create();
    CTrackTextureSampler* b = CTrackTextureSampler::Create();
    // The first round binds both samplers for bilinear reads, the second for box-filtered ones.
    for (int summed = 0; summed < 2; ++summed) {
        a->Bind(&pa.view, summed);
        b->Bind(&pb.view, summed);
        Frame(scene, a, b, &out);   // tables made, caches warm
        const int frames = 10;
        double total = 0;
        for (int i = 0; i < frames; ++i)
            total += Frame(scene, a, b, &out);
        // A total of 0.25 s for the ten frames prints 25.0 ms and 40.0 f/s.
        printf("3D group of two crossing 1920x1080 pictures, %s: %.1f ms a frame (%.1f f/s)\n",
               summed ? "box-filtered reads" : "bilinear reads", total / frames * 1000, frames / total);
    }
    a->Release();
    b->Release();
    scene->Release();
    return 0;
}
