/*
 * Draws the tracks of a slice that are placed in 3D. RenderSlice_Prepare3D first hands matrices
 * down the tree and gives nodes a sampler, and group owners a BSP tree and a scene as well. During
 * compositing, Composite_AddToGroup3D copies a finished track picture into its sampler and puts a
 * quad into the owner's BSP tree. Composite_RenderGroup3D then walks that tree from the camera's
 * position, fills the CScene3D and lets the rasteriser pull it row by row as fragments, shaded by
 * the samplers. After that the group is emptied, ready to collect again. The cooked track owns
 * these objects until RenderSlice_FreeCooked3D.
 */
#include "video/scene3d.h"

#include "include/prefs.h"
#include "model/video_ctx.h"
#include "video/composite_tree.h"
#include "video/cooked.h"
#include "video/render_slice.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

namespace {

// Polygons are filed by first row modulo this number, so rows 88 and 600 share bucket 88 and a
// scan has to check the real rows too.
constexpr int32_t kBuckets = 512;
// Tolerance, in pixels, below which two heights or edge positions count as the same.
constexpr double kTiny = 0.0000001;

// Row-major access: row 1, column 2 is element 6.
double& At(tNKMATRIXDP* m, int r, int c)
{
    return m->m[r * 4 + c];
}

// Reads the input into a copy first, because the result overwrites v. There is no division by w
// here; AddPolygon does that itself after clipping.
void Transform(const tNKMATRIXDP& m, double v[4])
{
    const tNKVECTORDP in = {v[0], v[1], v[2], v[3]};
    tNKVECTORDP out;
    NkVectorDP_Transform(&out, &m, &in);
    v[0] = out.x;
    v[1] = out.y;
    v[2] = out.z;
    v[3] = out.w;
}

} // namespace

// ---- The texture sampler ----

CTrackTextureSampler* CTrackTextureSampler::Create()
{
    // The caller receives the first reference and gives it back with Release. Null means out of
    // memory.
    auto* s = new (std::nothrow) CTrackTextureSampler();
    if (s)
        s->AddRef();
    return s;
}

CTrackTextureSampler::~CTrackTextureSampler()
{
    if (m_next)
        m_next->Release();
}

HRESULT CTrackTextureSampler::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IAaShader)) {
        *out = static_cast<IAaShader*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CTrackTextureSampler::AddRef()
{
    // fetch_add returns the count before the change, so one is added to report the new count.
    return static_cast<ULONG>(m_refs.fetch_add(1) + 1);
}

ULONG CTrackTextureSampler::Release()
{
    const LONG n = m_refs.fetch_sub(1) - 1;
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

uint32_t CTrackTextureSampler::GetNeeds()
{
    // The footprint is requested only when a summed-area table may be used, so the answer depends
    // on the last Bind.
    return m_summedArea ? (AANEED_TEXCOORD | AANEED_FOOTPRINT) : AANEED_TEXCOORD;
}

void CTrackTextureSampler::SetNext(IAaShader* next)
{
    // The new shader is referenced before the old one is released. In the other order, setting the
    // same shader again could destroy it in between.
    if (next)
        next->AddRef();
    if (m_next)
        m_next->Release();
    m_next = next;
}

IAaShader* CTrackTextureSampler::Next()
{
    // A borrowed pointer: no reference is added for the caller.
    return m_next;
}

NKRESULT CTrackTextureSampler::Bind(const tPIXVIEW* frame, int summedArea)
{
    // Everything from the earlier picture goes first, the summed-area table included, since a
    // table left over would be sampled with the new pixels. A null or empty frame stops here and
    // so serves to unbind.
    m_pixels.clear();
    m_table.clear();
    m_width = m_height = m_step = 0;
    m_summedArea = 0;
    if (!frame || !frame->top || frame->width <= 0 || frame->height <= 0)
        return NK_S_OK;
    if (frame->pixelType != 28 && frame->pixelType != 29 && frame->pixelType != 27 && frame->pixelType != 32)
        return NK_E_INVALIDARG;
    m_float = frame->pixelType == 32;
    // Type 32 has four floats a pixel (16 bytes), the other accepted types four bytes. Rows are
    // stored without padding, whatever the frame's pitch.
    const size_t row = static_cast<size_t>(frame->width) * (m_float ? 16 : 4);
    try {
        m_pixels.resize(row * frame->height);
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    // The pixels are copied, so the caller may reuse the frame as soon as this returns. The signed
    // product lets a negative pitch step upwards from top.
    for (int32_t y = 0; y < frame->height; ++y)
        memcpy(&m_pixels[row * y], frame->top + static_cast<intptr_t>(frame->pitch) * y, row);
    // The sizes are set only once the copy exists. After a failure the width is still 0, and Shade
    // treats the sampler as unbound.
    m_step = static_cast<int32_t>(row);
    m_width = frame->width;
    m_height = frame->height;
    // The table sums 8-bit channels.
    m_summedArea = summedArea && !m_float;
    return NK_S_OK;
}

NKRESULT TrackSampler_Bind(CTrackTextureSampler* sampler, const tPIXVIEW* frame, int summedArea)
{
    return sampler ? sampler->Bind(frame, summedArea) : NK_E_POINTER;
}

// Float channels are multiplied by 255 to match the range of bytes, and Shade divides by 255 again
// at the end. The caller keeps x and y inside the picture.
void CTrackTextureSampler::Texel(int32_t x, int32_t y, double out[4]) const
{
    const uint8_t* p = &m_pixels[static_cast<size_t>(m_step) * y + static_cast<size_t>(x) * (m_float ? 16 : 4)];
    if (m_float) {
        const float* f = reinterpret_cast<const float*>(p);
        for (int i = 0; i < 4; ++i)
            out[i] = f[i] * 255.0;
    } else {
        for (int i = 0; i < 4; ++i)
            out[i] = p[i];
    }
}

HRESULT CTrackTextureSampler::Shade(float colour[4], const tAASHADEINPUT* in)
{
    // With no picture bound the sample is transparent black, and the result 1 tells it from a
    // shaded one.
    if (m_width <= 0) {
        colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
        return 1;
    }
    // Texel centres sit at (i + 0.5) / size: a picture shown at its own size reads its pixels exactly.
    const double fu = std::clamp(in->u, 0.0, 1.0) * m_width, fv = std::clamp(in->v, 0.0, 1.0) * m_height;
    // Size of the sample's footprint in texels. Above 1 the picture is being shrunk, and four
    // texels would miss some of those covered.
    const double bw = fabs(in->du) * m_width, bh = fabs(in->dv) * m_height;
    if (m_summedArea && (in->needs & AANEED_FOOTPRINT) && (bw > 1.0 || bh > 1.0)) {
        // Built by the first sample that needs it, so a picture that is never shrunk costs no
        // table. It holds 16 bytes for each texel.
        if (m_table.empty()) {
            try {
                m_table.resize(static_cast<size_t>(m_width) * m_height);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            SummedAreaTable_Prepare(m_table.data(), m_width, m_height, m_width * 16,
                                    reinterpret_cast<const tNKRGBA*>(m_pixels.data()), m_width, m_height, m_step);
        }
        // The footprint's box around the sample point.
        const double w = std::max(bw, 1.0), h = std::max(bh, 1.0);
        tNKDIBPIXEL px;
        SummedAreaTable_GetIntegratedTexel(&px, m_table.data(), m_width, m_height, m_width * 16,
                                           static_cast<int32_t>((fu - w / 2) * 16384), static_cast<int32_t>((fv - h / 2) * 16384),
                                           static_cast<int32_t>(w * 16384), static_cast<int32_t>(h * 16384));
        for (int i = 0; i < 4; ++i)
            colour[i] = px.c[i];
        return 0;
    }
    // Shifts from texel edges to texel centres and repeats the border texels beyond them. In a
    // picture 4 wide, u = 0.375 gives 1.5 and then 1.0, which is texel 1 with no blending.
    const double fx0 = std::clamp(fu - 0.5, 0.0, static_cast<double>(m_width - 1));
    const double fy0 = std::clamp(fv - 0.5, 0.0, static_cast<double>(m_height - 1));
    int32_t c = static_cast<int32_t>(fx0), r = static_cast<int32_t>(fy0);
    double fx = fx0 - c, fy = fy0 - r;
    // Within a hair of a texel centre: that texel alone.
    if (fx > 1 - 1e-7 && c + 1 < m_width) {
        ++c;
        fx = 0;
    }
    if (fy > 1 - 1e-7 && r + 1 < m_height) {
        ++r;
        fy = 0;
    }
    // At the last column or row the neighbour is the texel itself, so the reads stay inside the
    // picture.
    const int32_t c1 = c + 1 < m_width ? c + 1 : c, r1 = r + 1 < m_height ? r + 1 : r;
    if (!m_float) {
        const uint8_t* row0 = &m_pixels[static_cast<size_t>(m_step) * r];
        const uint8_t* row1 = &m_pixels[static_cast<size_t>(m_step) * r1];
        const uint8_t *a = row0 + c * 4, *b = row0 + c1 * 4, *d = row1 + c * 4, *e = row1 + c1 * 4;
        // Bilinear weights with the division by 255 folded in: they add up to 1/255, so a white
        // byte comes out as 1.0.
        const double w00 = (1 - fx) * (1 - fy) / 255.0, w10 = fx * (1 - fy) / 255.0, w01 = (1 - fx) * fy / 255.0,
                     w11 = fx * fy / 255.0;
        for (int i = 0; i < 4; ++i)
            colour[i] = static_cast<float>(w00 * a[i] + w10 * b[i] + w01 * d[i] + w11 * e[i]);
        return 0;
    }
    double p00[4], p10[4], p01[4], p11[4];
    Texel(c, r, p00);
    Texel(c1, r, p10);
    Texel(c, r1, p01);
    Texel(c1, r1, p11);
    for (int i = 0; i < 4; ++i)
        colour[i] = static_cast<float>((fx * fy * p11[i] + (1 - fx) * fy * p01[i] + fx * (1 - fy) * p10[i] +
                                        (1 - fx) * (1 - fy) * p00[i]) /
                                       255.0);
    return 0;
}

// ---- The scene ----

struct tSLAB {
    // A slab is the band of a polygon between two neighbouring vertex heights, with one left and
    // one right edge. endRow is exclusive: a slab from 2.5 to 4.25 touches rows 2 to 4 and has
    // endRow 5.
    int32_t   firstRow;
    int32_t   endRow;
    double    top, bottom;
    tAAVERTEX lt, lb;
    // Change of all eight values down the whole left edge; rd is the same for the right edge.
    // Along scales it by a fraction of the slab's height.
    double    ld[8];
    tAAVERTEX rt, rb;
    double    rd[8];
    // One over the slab's height, which turns a distance from top into the fraction that Along
    // takes.
    double    k;
};

// A polygon in work on the current row, named by its index in m_polys. Eight slabs are enough,
// since eight vertices have at most seven bands between them. FindCovering sets first and covering
// anew for every row.
struct tACTIVE {
    int32_t poly;
    tSLAB   slabs[8];
    int32_t count;
    int32_t first;
    int32_t covering;
};

struct CScene3D::tSCAN {
    // State of one scan, behind the opaque handle of BeginFrame. polyIndex and slabIndex are the
    // cursor with which NextFragment goes through the active polygons of the row.
    std::vector<tACTIVE> active;
    int32_t              row;
    size_t               polyIndex;
    int32_t              slabIndex;
};

namespace {

// Treats a vertex as eight doubles in a row starting at x, so the type has to keep that layout.
// Lerp, Along and BuildSlabs all rely on it.
double* Values(tAAVERTEX& v)
{
    return &v.x;
}
const double* Values(const tAAVERTEX& v)
{
    return &v.x;
}

// Blends all eight values, from a at t = 0 to b at t = 1. For the texture terms this is right only
// after Prepare, as only the divided values are linear on the screen.
tAAVERTEX Lerp(const tAAVERTEX& a, const tAAVERTEX& b, double t)
{
    tAAVERTEX r;
    for (int i = 0; i < 8; ++i)
        Values(r)[i] = Values(a)[i] + t * (Values(b)[i] - Values(a)[i]);
    return r;
}

void Prepare(tSCENEPOLY* p)
{
    // The step below changes the vertices in place, so running it twice would divide u and v by w
    // twice.
    if (p->prepared)
        return;
    p->prepared = 1;
    for (int32_t i = 0; i < p->count; ++i) {
        tAAVERTEX& v = p->v[i];
        // 1/w, u/w and v/w change linearly across the screen, and dividing by 1/w gives the true
        // coordinate back. With w = 2 and u = 0.5 the stored values are 0.5 and 0.25, and 0.25 /
        // 0.5 is 0.5 again.
        const double r = v.w != 0 ? 1.0 / v.w : 0.0;
        v.depth = r;
        v.u *= r;
        v.v *= r;
    }
    const int32_t n = p->count;
    // Three consecutive vertices fix the gradients of the whole polygon. The triple with the
    // largest area is taken, because nearly collinear points would magnify rounding errors.
    int32_t best = 0;
    double area = -1;
    for (int32_t i = 0; i < n; ++i) {
        const tAAVERTEX& a = p->v[i];
        const tAAVERTEX& b = p->v[(i + 1) % n];
        const tAAVERTEX& c = p->v[(i + 2) % n];
        const double cross = fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        if (cross > area) {
            area = cross;
            best = i;
        }
    }
    const tAAVERTEX& s = p->v[best];
    const tAAVERTEX& q = p->v[(best + 1) % n];
    const tAAVERTEX& r = p->v[(best + 2) % n];
    const double det = (q.x - r.x) * (s.y - r.y) - (s.x - r.x) * (q.y - r.y);
    // A polygon seen edge on has no usable area; its gradients become 0 instead of infinite.
    const double c = fabs(det) < 0.000000001 ? 0.0 : 1.0 / det;
    const double As[3] = {s.depth, s.u, s.v}, Aq[3] = {q.depth, q.u, q.v}, Ar[3] = {r.depth, r.u, r.v};
    // grad[0] to grad[2] are the changes of depth, u and v for a pixel in x, and grad[3] to
    // grad[5] those for a pixel in y.
    for (int k = 0; k < 3; ++k) {
        p->grad[k] = c * ((Aq[k] - Ar[k]) * (s.y - r.y) - (As[k] - Ar[k]) * (q.y - r.y));
        p->grad[3 + k] = -c * ((Aq[k] - Ar[k]) * (s.x - r.x) - (As[k] - Ar[k]) * (q.x - r.x));
    }
}

// The slabs of a polygon between its distinct heights; false when it has fewer than two.
bool BuildSlabs(tSCENEPOLY* p, tACTIVE* a)
{
    // Has to come first, since the slab ends are interpolated from the divided texture terms.
    Prepare(p);
    a->count = 0;
    if (p->count < 2)
        return false;
    // Collects the distinct vertex heights. The array has room for eight, the limit that
    // AddProjectedPolygon sets on the vertex count.
    double heights[8];
    int32_t nh = 0;
    for (int32_t i = 0; i < p->count; ++i) {
        bool seen = false;
        for (int32_t j = 0; j < nh; ++j)
            if (fabs(heights[j] - p->v[i].y) < kTiny)
                seen = true;
        if (!seen)
            heights[nh++] = p->v[i].y;
    }
    if (nh < 2)
        return false;
    std::sort(heights, heights + nh);
    // One slab for each pair of neighbouring heights: a triangle with heights 0, 4 and 10 gives
    // bands 0 to 4 and 4 to 10.
    for (int32_t h = 0; h + 1 < nh; ++h) {
        const double top = heights[h], bottom = heights[h + 1];
        tAAVERTEX et[2], eb[2];
        int32_t found = 0;
        for (int32_t i = 0; i < p->count && found < 2; ++i) {
            const tAAVERTEX* u = &p->v[i];
            const tAAVERTEX* l = &p->v[(i + 1) % p->count];
            if (u->y > l->y)
                std::swap(u, l);
            // Only edges that span the whole band count. Horizontal edges are skipped, as the
            // division below would be by zero. The search ends at two edges, which suits convex
            // polygons.
            if (!(u->y < top + kTiny && l->y > bottom - kTiny) || l->y - u->y <= 0)
                continue;
            et[found] = Lerp(*u, *l, (top - u->y) / (l->y - u->y));
            eb[found] = Lerp(*u, *l, (bottom - u->y) / (l->y - u->y));
            ++found;
        }
        if (found < 2)
            continue;   // left out
        // The left edge is the one further left at the top. Where both start in one point, as at a
        // triangle's tip, the bottom ends decide.
        int32_t left = 0;
        if (et[1].x < et[0].x - kTiny || (fabs(et[1].x - et[0].x) <= kTiny && !(eb[1].x > eb[0].x)))
            left = 1;
        tSLAB& s = a->slabs[a->count++];
        s.firstRow = static_cast<int32_t>(floor(top));
        s.endRow = static_cast<int32_t>(ceil(bottom));
        s.top = top;
        s.bottom = bottom;
        s.lt = et[left];
        s.lb = eb[left];
        s.rt = et[1 - left];
        s.rb = eb[1 - left];
        for (int i = 0; i < 8; ++i) {
            s.ld[i] = Values(s.lb)[i] - Values(s.lt)[i];
            s.rd[i] = Values(s.rb)[i] - Values(s.rt)[i];
        }
        s.k = 1.0 / (bottom - top);
    }
    return true;
}

tAAVERTEX Along(const tAAVERTEX& start, const double* change, double t)
{
    tAAVERTEX r = start;
    for (int i = 0; i < 8; ++i)
        Values(r)[i] += t * change[i];
    return r;
}

} // namespace

CScene3D::CScene3D()
{
    NkMatrixDP_Identity(&m_modelView);
    NkMatrixDP_Identity(&m_clip);
    NkMatrixDP_Identity(&m_composite);
    NkMatrixDP_Identity(&m_device);
    // -1 marks an empty bucket; the other values are indexes into m_polys.
    m_buckets.assign(kBuckets + 1, -1);
}

CScene3D::~CScene3D()
{
    ReleasePolygons();
}

CScene3D* CScene3D::Create()
{
    try {
        auto* s = new CScene3D();
        s->AddRef();
        return s;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HRESULT CScene3D::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // Each interface gets its own cast, since with several base classes the pointers can differ.
    // IUnknown always goes through IAaScene, so it has one identity.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IAaScene))
        *out = static_cast<IAaScene*>(this);
    else if (IsEqualGUID(iid, IID_IAaRowSource))
        *out = static_cast<IAaRowSource*>(this);
    else if (IsEqualGUID(iid, IID_IAaTriangles))
        *out = static_cast<IAaTriangles*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CScene3D::AddRef()
{
    return static_cast<ULONG>(m_refs.fetch_add(1) + 1);
}

ULONG CScene3D::Release()
{
    const LONG n = m_refs.fetch_sub(1) - 1;
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

HRESULT CScene3D::GetViewport(tVIEWPORT3D* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = m_viewport;
    return S_OK;
}

HRESULT CScene3D::GetDepthRange(double* nearDepth, double* farDepth)
{
    if (nearDepth)
        *nearDepth = m_depthRange[0];
    if (farDepth)
        *farDepth = m_depthRange[1];
    return S_OK;
}

void CScene3D::ReleasePolygons()
{
    // Gives back the references that AddProjectedPolygon took. The buckets still hold the old
    // indexes afterwards, so Reset clears them too.
    for (tSCENEPOLY& p : m_polys)
        if (p.sampler)
            p.sampler->Release();
    m_polys.clear();
}

void CScene3D::Reset()
{
    // Matrices, viewport and mode are kept. No scan may be open here, because its handle refers to
    // polygons by index and EndFrame still looks them up.
    ReleasePolygons();
    std::fill(m_buckets.begin(), m_buckets.end(), -1);
    m_count = 0;
}

void CScene3D::SetMode(int32_t mode, uint32_t clip)
{
    // Mode 0 files polygons by row for BeginFrame, mode 1 only lists them for the triangle
    // iterator. The mode has to be set before polygons are added, as only mode 0 fills the
    // buckets. Bit 0 of clip turns clipping off.
    m_mode = mode;
    m_clipSwitch = clip;
}

void CScene3D::SetModelView(const tNKMATRIXDP* matrix)
{
    if (matrix)
        m_modelView = *matrix;
    else
        NkMatrixDP_Identity(&m_modelView);
    // Both setters rebuild the product, so view and projection can be set in either order.
    // Polygons already added keep the matrices they were transformed with.
    NkMatrixDP_Multiply(&m_composite, &m_clip, &m_modelView);
}

HRESULT CScene3D::SetProjection(const tVIEWPORT3D* vp)
{
    if (!vp)
        return E_UNEXPECTED;
    m_viewport = *vp;
    Nk3D_CreateClipspaceMatrix(&m_clip, vp->width, vp->height, vp->pixelAspect, vp->fieldOfView);
    Nk3D_CreateDeviceMatrix(&m_device, vp->width, vp->height);
    NkMatrixDP_Multiply(&m_composite, &m_clip, &m_modelView);
    return S_OK;
}

HRESULT CScene3D::AddPolygon(const double (*vertices)[8], int32_t count, IAaShader* sampler)
{
    // Each vertex is eight doubles: x, y, z, w, u, v and two more values passed through. The
    // result 1 means that nothing was added, also when clipping leaves nothing, and it is not a
    // failure.
    if (!vertices || count <= 0)
        return 1;
    std::vector<tNK3DVERTEX> in(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        double p[4] = {vertices[i][0], vertices[i][1], vertices[i][2], vertices[i][3]};
        Transform(m_composite, p);
        in[i] = tNK3DVERTEX{p[0], p[1], p[2], p[3], vertices[i][4], vertices[i][5], vertices[i][6], vertices[i][7]};
    }
    tNK3DVERTEX clipped[54];
    int32_t n = count;
    const tNK3DVERTEX* src = in.data();
    // Clipping happens before the division by w, where points behind the eye can still be told
    // apart. Clipping can add vertices, so the result goes into its own array. Without clipping, a
    // polygon of more than 54 vertices is dropped.
    if (!(m_clipSwitch & 1)) {
        n = Nk3D_ClipInHomogeneousSpace(clipped, 54, in.data(), count, 0);
        src = clipped;
    } else if (count > 54) {
        n = 0;
    }
    if (n <= 0)
        return 1;
    std::vector<tAAVERTEX> out(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const tNK3DVERTEX& c = src[i];
        // Keeps the division finite for w = 0. The vertex still passes on its original w, and
        // Prepare handles the zero there.
        const double w = c.w != 0 ? c.w : 1e-12;
        double p[4] = {c.x / w, c.y / w, c.z / w, 1.0};
        Transform(m_device, p);
        out[i] = tAAVERTEX{p[0], p[1], p[2], c.w, c.u, c.v, c.a, c.b};
    }
    if (n <= 8)
        return AddProjectedPolygon(out.data(), n, sampler);
    // The slab arrays take eight vertices, so a larger convex polygon is cut into a fan around its
    // first vertex: ten vertices give eight triangles, each filed as a polygon of its own.
    for (int32_t i = 1; i + 1 < n; ++i) {
        const tAAVERTEX tri[3] = {out[0], out[i], out[i + 1]};
        const HRESULT hr = AddProjectedPolygon(tri, 3, sampler);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CScene3D::AddProjectedPolygon(const tAAVERTEX* vertices, int32_t count, IAaShader* sampler)
{
    if (count > 8 || count < 0 || (m_mode != 0 && m_mode != 1))
        return E_UNEXPECTED;
    tSCENEPOLY p = {};
    memcpy(p.v, vertices, sizeof(tAAVERTEX) * count);
    p.count = count;
    p.sampler = sampler;
    p.nextInBucket = -1;
    if (m_mode == 0) {
        double lo = 1e300, hi = -1e300;
        for (int32_t i = 0; i < count; ++i) {
            lo = std::min(lo, vertices[i].y);
            hi = std::max(hi, vertices[i].y);
        }
        p.order = m_count;
        // Rows above the frame count as row 0, which keeps the bucket index from going negative.
        p.firstRow = std::max(0, static_cast<int32_t>(floor(lo)));
        p.endRow = static_cast<int32_t>(ceil(hi));
        const int32_t b = p.firstRow % kBuckets;
        for (int32_t i = m_buckets[b]; i >= 0; i = m_polys[i].nextInBucket)
            if (m_polys[i].order == p.order)
                return static_cast<HRESULT>(0x8004E0A9);
        // The new polygon becomes the head of its bucket's list. The head is changed only after
        // the push has succeeded, so a failed one leaves the list intact.
        p.nextInBucket = m_buckets[b];
        try {
            m_polys.push_back(p);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        m_buckets[b] = static_cast<int32_t>(m_polys.size() - 1);
        ++m_count;
    } else {
        p.order = static_cast<int32_t>(m_polys.size());
        try {
            m_polys.push_back(p);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // The scene's reference is taken last, when the polygon is stored for certain; the error
    // returns above have nothing to give back.
    if (sampler)
        sampler->AddRef();
    return S_OK;
}

HRESULT CScene3D::Activate(tSCAN* scan, int32_t index)
{
    tSCENEPOLY& p = m_polys[index];
    tACTIVE a = {};
    a.poly = index;
    if (!BuildSlabs(&p, &a) || a.count == 0)
        return E_UNEXPECTED;   // dropped from the active set
    try {
        scan->active.push_back(a);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Marks the polygon as active, so that Scan does not add it twice. If slabs or memory fail,
    // the count stays as it was and the polygon is simply missing from the row.
    ++p.activations;
    return S_OK;
}

void CScene3D::Scan(tSCAN* scan, int32_t bucket)
{
    for (int32_t i = m_buckets[bucket]; i >= 0; i = m_polys[i].nextInBucket) {
        const tSCENEPOLY& p = m_polys[i];
        // Polygons whose first rows lie 512 apart share a bucket, so the row range is checked
        // here. The range is half open: endRow itself is no longer covered.
        if (p.activations == 0 && p.firstRow <= scan->row && p.endRow > scan->row)
            Activate(scan, i);
    }
}

void CScene3D::FindCovering(tSCAN* scan)
{
    const int32_t y = scan->row;
    // Slabs are sorted by height, so those touching a row follow one another and the search can
    // stop after the run. With slabs from 0 to 4.5 and 4.5 to 10, row 4 is covered by both and
    // gets two fragments.
    for (tACTIVE& a : scan->active) {
        a.first = -1;
        a.covering = 0;
        for (int32_t i = 0; i < a.count; ++i)
            if (a.slabs[i].firstRow <= y && y < a.slabs[i].endRow) {
                if (a.first < 0)
                    a.first = i;
                ++a.covering;
            } else if (a.first >= 0) {
                break;
            }
    }
    scan->polyIndex = 0;
    scan->slabIndex = 0;
}

HRESULT CScene3D::BeginFrame(void** handle, int32_t firstRow)
{
    if (!handle)
        return E_POINTER;
    *handle = nullptr;
    if (m_mode != 0)
        return E_UNEXPECTED;
    auto* scan = new (std::nothrow) tSCAN();
    if (!scan)
        return E_OUTOFMEMORY;
    scan->row = firstRow;
    // Polygons that begin above the first row can still reach into it, so all buckets up to that
    // row are searched: 11 buckets for row 10, and never more than 512.
    const int32_t buckets = std::min(std::max(firstRow, 0) + 1, kBuckets);
    for (int32_t b = 0; b < buckets; ++b)
        Scan(scan, b);
    FindCovering(scan);
    *handle = scan;
    return S_OK;
}

HRESULT CScene3D::AdvanceRow(void* handle)
{
    auto* scan = static_cast<tSCAN*>(handle);
    if (!scan)
        return E_POINTER;
    ++scan->row;
    // Finished polygons leave before new ones enter. Going backwards keeps the erase from skipping
    // an entry.
    for (size_t i = scan->active.size(); i-- > 0;) {
        tSCENEPOLY& p = m_polys[scan->active[i].poly];
        if (p.endRow <= scan->row) {
            --p.activations;
            scan->active.erase(scan->active.begin() + static_cast<ptrdiff_t>(i));
        }
    }
    // Rows advance one at a time, so only the bucket of the new row can hold polygons that start
    // on it.
    if (scan->row >= 0)
        Scan(scan, scan->row % kBuckets);
    FindCovering(scan);
    return S_OK;
}

HRESULT CScene3D::EndFrame(void* handle)
{
    auto* scan = static_cast<tSCAN*>(handle);
    if (scan) {
        // Polygons still active are released, or the next BeginFrame would take them for active
        // already and leave them out.
        for (tACTIVE& a : scan->active)
            --m_polys[a.poly].activations;
        delete scan;
    }
    return S_OK;
}

HRESULT CScene3D::NextFragment(tAAFRAGMENT* f, IAaShader** shader, void* handle)
{
    auto* scan = static_cast<tSCAN*>(handle);
    if (!scan || !f || !shader)
        return E_POINTER;
    *shader = nullptr;
    // Returns one fragment for each call, slab by slab and polygon by polygon, and 1 when the row
    // is done. AdvanceRow then sets up the next row.
    while (scan->polyIndex < scan->active.size()) {
        tACTIVE& a = scan->active[scan->polyIndex];
        if (a.first < 0 || scan->slabIndex >= a.covering) {
            ++scan->polyIndex;
            scan->slabIndex = 0;
            continue;
        }
        const tSLAB& s = a.slabs[a.first + scan->slabIndex++];
        const tSCENEPOLY& p = m_polys[a.poly];
        const double y = scan->row;
        // The part of the slab inside this row, as fractions of the slab's height. For a slab from
        // 2.5 to 4.5 and row 3, t0 is 0.25 and t1 is 0.75.
        const double top = std::max(y, s.top), bottom = std::min(y + 1, s.bottom);
        const double t0 = (top - s.top) * s.k, t1 = (bottom - s.top) * s.k;
        // The corners come in the order top left, bottom left, top right, bottom right. Their
        // heights are then made relative to the row, from 0 to 1.
        f->v[0] = Along(s.lt, s.ld, t0);
        f->v[1] = Along(s.lt, s.ld, t1);
        f->v[2] = Along(s.rt, s.rd, t0);
        f->v[3] = Along(s.rt, s.rd, t1);
        for (tAAVERTEX& v : f->v)
            v.y = std::clamp(v.y - y, 0.0, 1.0);
        // The texture terms at the middle height of the row's piece.
        const double mid = (top + bottom) / 2 - (f->v[0].y + y);
        f->w0 = f->v[0].depth + p.grad[3] * mid;
        f->u0 = f->v[0].u + p.grad[4] * mid;
        f->v0 = f->v[0].v + p.grad[5] * mid;
        f->dwdx = p.grad[0];
        f->dudx = p.grad[1];
        f->dvdx = p.grad[2];
        f->xOrigin = f->v[0].x;
        f->altDu = p.grad[4];
        f->altDv = p.grad[5];
        f->runFirst = f->runCount = 0;
        // For a piece that fills the row's height, this finds the pixels that are covered
        // completely. With left ends 10.2 and 10.6 and right ends 20.3 and 20.9, the run is pixels
        // 11 to 18.
        if (f->v[0].y < kTiny && f->v[1].y > 1 - kTiny) {
            const int32_t first = static_cast<int32_t>(std::max(f->v[0].x, f->v[1].x) + 1);
            const int32_t end = static_cast<int32_t>(std::min(f->v[2].x, f->v[3].x) - 1);
            if (end > first) {
                f->runFirst = first;
                f->runCount = end - first;
            }
        }
        // The outer limits, partly covered pixels included; endColumn is exclusive.
        f->firstColumn = static_cast<int32_t>(floor(std::min(f->v[0].x, f->v[1].x)));
        f->endColumn = static_cast<int32_t>(ceil(std::max(f->v[2].x, f->v[3].x)));
        f->order = p.order;
        // The fragment's shader comes with its own reference, which the caller has to release.
        if (p.sampler)
            p.sampler->AddRef();
        *shader = p.sampler;
        return S_OK;
    }
    return 1;
}

namespace {
// Position in the triangle list: the polygon and the next triangle of its fan.
struct tTRIITER {
    size_t  poly;
    int32_t tri;
};
} // namespace

void* CScene3D::TriangleIter_New()
{
    return new (std::nothrow) tTRIITER{0, 0};
}

HRESULT CScene3D::TriangleIter_Free(void* iterator)
{
    delete static_cast<tTRIITER*>(iterator);
    return S_OK;
}

HRESULT CScene3D::TriangleIter_Next(void* iterator, tAAVERTEX out[3])
{
    auto* it = static_cast<tTRIITER*>(iterator);
    if (!it || m_mode != 1)
        return 1;
    while (it->poly < m_polys.size()) {
        const tSCENEPOLY& p = m_polys[it->poly];
        // A polygon is given out as a fan around vertex 0: a quad yields vertices 0, 1, 2 and then
        // 0, 2, 3. Polygons with fewer than three vertices yield none.
        if (it->tri < p.count - 2) {
            out[0] = p.v[0];
            out[1] = p.v[it->tri + 1];
            out[2] = p.v[(it->tri + 2) % p.count];
            ++it->tri;
            return S_OK;
        }
        ++it->poly;
        it->tri = 0;
    }
    return 1;
}

// ---- Quads, groups and rendering ----

bool Scene3D_BuildTrackQuad(tBSPPOLY* out, const tCOMPOSITENODE* node, int32_t width, int32_t height,
                            double pixelAspect)
{
    if (!node || node->trackId == -1 || !node->cooked)
        return false;
    const tCOOKEDTRACK* t = node->cooked;
    memset(out, 0, sizeof(*out));
    out->count = 4;
    out->order = out->id = out->order2 = node->visit;
    // A borrowed pointer to the cooked track, through which AddBspNodePolygons finds the sampler.
    // The track has to outlive the quad's stay in the tree.
    out->texture = node->cooked;
    tNKMATRIXDP m;
    if (node->kind & CNODEKIND_OWN2D) {
        NkMatrixDP_Identity(&m);
        // The quad runs from -1 to 1 on both axes, so a flat track has its width stretched to the
        // picture's shape: 1920 by 1080 with square pixels gives 1.78.
        At(&m, 0, 0) = height > 0 ? width * (pixelAspect > 0 ? pixelAspect : 1.0) / height : 1.0;
    } else {
        tBOUNDINGEDITBOX box;
        memcpy(&box, t->own.box, sizeof(box));
        box.GetMatrix(&m);
    }
    // The matrix stored by HandDown is applied after the track's own placement, so it moves the
    // track along with its group. RenderSlice_Prepare3D must have run by then.
    tNKMATRIXDP group;
    memcpy(group.m, t->matrix, sizeof(group.m));
    NkMatrixDP_Multiply(&m, &group, &m);
    // Corners start at the top left. The scene's y points up while v runs down the picture, so y =
    // 1 goes with v = 0.
    const double unit[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        double v[4] = {unit[i][0], unit[i][1], 0, 1};
        Transform(m, v);
        // Values this small become exact zeros, which keeps denormal floats out of the quad.
        for (int k = 0; k < 4; ++k)
            out->v[i][k] = fabs(v[k]) < 1.1754944e-37 ? 0.0f : static_cast<float>(v[k]);
        out->v[i][4] = uv[i][0];
        out->v[i][5] = uv[i][1];
        out->v[i][6] = 1.0f;
    }
    return true;
}

HRESULT Scene3D_Rasterise(CScene3D* scene, const tPIXVIEW* frame, int blend, int gammaMode)
{
    if (!scene || !frame || !frame->top)
        return E_POINTER;
    if (frame->pixelType != 27 && frame->pixelType != 28 && frame->pixelType != 29 && frame->pixelType != 32) {
        // Frames of fewer bytes a pixel: through a 32-bit copy.
        std::vector<uint8_t> bytes;
        try {
            bytes.assign(static_cast<size_t>(frame->width) * frame->height * 4, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // The frame goes through a copy of type 29, which the recursive call takes directly. When
        // blending, the copy first needs the picture underneath. The frame is written only after
        // success, so a failure leaves it untouched.
        tPIXVIEW copy = {bytes.data(), frame->width * 4, frame->width, frame->height, 29, nullptr};
        if (blend)
            Pixels_Copy(&copy, nullptr, frame, nullptr);
        const HRESULT hr = Scene3D_Rasterise(scene, &copy, blend, gammaMode);
        if (SUCCEEDED(hr))
            Pixels_Copy(frame, nullptr, &copy, nullptr);
        return hr;
    }
    CAaRasterizer* r = CAaRasterizer::Create();
    if (!r)
        return E_OUTOFMEMORY;
    // Mode 4 leaves the rasteriser's gamma mode as it is.
    if (gammaMode != 4)
        r->SetGammaMode(gammaMode);
    r->SetFlags(~0u, blend ? 12u : 4u);
    r->SetSource(static_cast<IAaScene*>(scene));
    const int32_t type = frame->pixelType == 32 ? 32 : 29;
    const HRESULT hr = r->Render(frame->top, frame->width, frame->height, frame->pitch, type, 1.0, nullptr, 1, 0);
    r->Release();
    return hr;
}

namespace {

bool IsOwner(const tCOMPOSITENODE* node, intptr_t, int32_t group)
{
    return CompositeNode_IsGroupOwner(node, group);
}

struct tADDCTX {
    CScene3D* scene;
};

int32_t AddBspNodePolygons(tBSPNODE* node, intptr_t, void* context, void*)
{
    auto* c = static_cast<tADDCTX*>(context);
    for (const tBSPPOLY& p : node->polys) {
        // Room for 36 vertices, which is the limit for a polygon of the BSP tree. Its seventh
        // value moves to the last place, and the place before that is set to 1.
        double v[36][8];
        for (int32_t i = 0; i < p.count; ++i) {
            for (int k = 0; k < 6; ++k)
                v[i][k] = p.v[i][k];
            v[i][6] = 1.0;
            v[i][7] = p.v[i][6];
        }
        const auto* t = static_cast<const tCOOKEDTRACK*>(p.texture);
        auto* sampler = t ? static_cast<CTrackTextureSampler*>(t->sampler) : nullptr;
        // Polygons enter the scene in the order of the walk, and the scene numbers them as they
        // arrive, so the walk decides their drawing order.
        if (FAILED(c->scene->AddPolygon(v, p.count, sampler)))
            return 1;   // the node ends; the walk goes on
    }
    return 1;
}

void UnbindMembers(tCOMPOSITENODE* node, int32_t group)
{
    if (!node->children)
        return;
    for (tCOMPOSITENODE& c : *node->children) {
        // Binding null empties the sampler's picture. The search goes through all levels below the
        // owner, as members of the group need not be its direct children.
        if (c.group == group && c.cooked && c.cooked->sampler)
            static_cast<CTrackTextureSampler*>(c.cooked->sampler)->Bind(nullptr, 0);
        UnbindMembers(&c, group);
    }
}

} // namespace

tCOMPOSITENODE* Composite_FindGroupOwner(tRENDERSLICE* slice, int32_t group)
{
    return group < 0 ? nullptr : CompositeTree_FindPreOrder(&slice->tree, IsOwner, 0, group);
}

NKRESULT Composite_AddToGroup3D(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, tCOMPOSITENODE* node,
                                const tPIXVIEW* frame)
{
    // A node without a sampler, or a group without an equipped owner, is not an error: nothing is
    // collected, and the call succeeds.
    if (!frame || !node->cooked || !node->cooked->sampler)
        return NK_S_OK;
    tCOMPOSITENODE* owner = Composite_FindGroupOwner(slice, node->group);
    if (!owner || !owner->cooked || !owner->cooked->bsp)
        return NK_S_OK;
    const int good = ctx->format.nEffQuality >= 3;
    // The frame is copied into the sampler here, so it can be reused before the group is rendered.
    // The summed-area table is allowed from quality 3 up.
    NKRESULT hr = TrackSampler_Bind(static_cast<CTrackTextureSampler*>(node->cooked->sampler), frame, good);
    if (NK_FAILED(hr))
        return hr;
    const double aspect = ctx->format.timing.dPixelAspect > 0 ? ctx->format.timing.dPixelAspect : 1.0;
    tBSPPOLY* quad = new (std::nothrow) tBSPPOLY;
    if (!quad)
        return NK_E_OUTOFMEMORY;
    if (Scene3D_BuildTrackQuad(quad, node, frame->width, frame->height, aspect))
        hr = BspTree_AddPolygon(static_cast<tBSPNODE*>(owner->cooked->bsp), quad, 0);
    // The quad is deleted whether or not it was added, so the tree must not hold on to this
    // pointer.
    delete quad;
    return hr;
}

NKRESULT Composite_RenderGroup3D(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, tCOMPOSITENODE* owner,
                                 const tPIXVIEW* frame)
{
    if (!owner->cooked || !owner->cooked->bsp || !owner->cooked->scene)
        return NK_S_OK;
    auto* bsp = static_cast<tBSPNODE*>(owner->cooked->bsp);
    auto* scene = static_cast<CScene3D*>(owner->cooked->scene);
    NKRESULT result = NK_S_OK;
    // The call without a quad closes the collecting. If it fails, nothing is drawn, but the
    // cleanup below still runs.
    if (NK_SUCCEEDED(BspTree_AddPolygon(bsp, nullptr, 1))) {
        tCAMERASETTINGS camera;
        memcpy(&camera, slice->camera, sizeof(camera));
        // The scene stays with the cooked track between renders, so it is emptied first. Mode,
        // view and projection have to be set before the walk, because AddPolygon transforms each
        // vertex at once.
        scene->Reset();
        scene->SetMode(0, 0);
        tNKMATRIXDP view;
        camera.GetMatrix(&view, 0);
        scene->SetModelView(&view);
        const tVIEWPORT3D vp = {frame->width, frame->height,
                                ctx->format.timing.dPixelAspect > 0 ? ctx->format.timing.dPixelAspect : 1.0,
                                camera.dFieldOfView, 1.0};
        scene->SetProjection(&vp);
        const float eye[3] = {static_cast<float>(camera.adPosition[0]), static_cast<float>(camera.adPosition[1]),
                              static_cast<float>(camera.adPosition[2])};
        tADDCTX add = {scene};
        // The eye is given in the same space as the quads, so the walk can order them by the side
        // of each plane the camera is on.
        BspTree_Walk(bsp, eye, AddBspNodePolygons, &add, nullptr, 0);
        const int gamma = g_Prefs.applyGammaCorrectionIn3DRasterizer && ctx->format.nEffQuality >= 3 ? 0 : 4;
        const HRESULT hr = Scene3D_Rasterise(scene, frame, 1, gamma);
        if (FAILED(hr)) {
            // The group and what lay below it are lost for this frame.
            Pixels_Fill(frame, nullptr, tPIXCOLOR{0, 0, 0, 0});
            // Only a lack of memory is reported to the caller; after other failures the cleared
            // frame stands and rendering goes on.
            result = hr == E_OUTOFMEMORY ? NK_E_OUTOFMEMORY : NK_S_OK;
        }
        scene->Reset();
    }
    // The tree collects the next walk's quads afresh.
    if (bsp->front)
        BspTree_Free(bsp, bsp->front);
    if (bsp->back)
        BspTree_Free(bsp, bsp->back);
    bsp->polys.clear();
    bsp->sorted = 0;
    bsp->hasPlane = 0;
    UnbindMembers(owner, owner->group);
    // UnbindMembers visits only nodes below the owner, so the owner's own sampler is emptied
    // separately.
    if (owner->cooked->sampler)
        static_cast<CTrackTextureSampler*>(owner->cooked->sampler)->Bind(nullptr, 0);
    return result;
}

namespace {

struct tMATRIXCTX {
    tNKMATRIXDP handed;
};

void HandDown(tCOMPOSITENODE* node, const tNKMATRIXDP& handed)
{
    tCOOKEDTRACK* t = node->cooked;
    tNKMATRIXDP own = handed;
    if (t) {
        // A group whose composite is 3D moves its whole group with its parent box.
        if ((node->kind & CNODEKIND_PARENT3D) && ((node->children && !node->children->empty()) || (node->flags & CNODEF_GROUP))) {
            tBOUNDINGEDITBOX box;
            memcpy(&box, t->parent.box, sizeof(box));
            tNKMATRIXDP m;
            box.GetMatrix(&m);
            NkMatrixDP_Multiply(&own, &handed, &m);
        }
        // The matrix that Scene3D_BuildTrackQuad later applies to this track's quad, including the
        // node's own parent box where it moves a group.
        memcpy(t->matrix, own.m, sizeof(t->matrix));
    }
    if (!node->children)
        return;
    tNKMATRIXDP identity;
    NkMatrixDP_Identity(&identity);
    // Below the root or a node that is flattened to 2D the children start from identity, since
    // movement above it applies to the finished flat picture and not to each child.
    const bool flat = node->trackId == -1 || (node->kind & (CNODEKIND_PARENT2D | CNODEKIND_OWN2D));
    bool after2D = false;
    for (tCOMPOSITENODE& c : *node->children) {
        // The flag is set after the child has been handled, so a 2D child still gets the parent's
        // matrix and only its later siblings get identity. With children A in 3D, B in 2D and C in
        // 3D, A and B get it and C does not.
        HandDown(&c, flat || after2D ? identity : own);
        if (c.kind & (CNODEKIND_PARENT2D | CNODEKIND_OWN2D))
            after2D = true;
    }
}

int32_t Count3D(tCOMPOSITENODE* node, void* context, intptr_t)
{
    if (node->trackId != -1 && (node->kind & (CNODEKIND_OWN3D | CNODEKIND_PARENT3D)))
        ++*static_cast<int32_t*>(context);
    return 0;
}

int32_t Equip(tCOMPOSITENODE* node, void*, intptr_t)
{
    tCOOKEDTRACK* t = node->cooked;
    if (node->trackId == -1 || !t)
        return 0;
    // Objects already present are kept. After a failure those made so far stay with their cooked
    // tracks and are freed with the slice, so no cleanup is needed here.
    if (!t->sampler && !(t->sampler = CTrackTextureSampler::Create()))
        return NK_E_OUTOFMEMORY;
    // Only the node that closes a group needs the BSP tree and the scene; the members just need
    // samplers.
    if (node->group >= 0 && (node->flags & (CNODEF_CLOSESOWN | CNODEF_CLOSESGROUP))) {
        if (!t->bsp) {
            tBSPNODE* root = nullptr;
            if (NK_FAILED(BspTree_NewNode(&root)))
                return NK_E_OUTOFMEMORY;
            t->bsp = root;
        }
        if (!t->scene && !(t->scene = CScene3D::Create()))
            return NK_E_OUTOFMEMORY;
    }
    return 0;
}

} // namespace

NKRESULT RenderSlice_Prepare3D(tRENDERSLICE* slice)
{
    int32_t nodes3D = 0;
    CompositeTree_VisitPostOrder(&slice->tree, Count3D, &nodes3D, 0, 1, nullptr);
    // A slice without 3D nodes gets no samplers at all, and Composite_AddToGroup3D then returns at
    // once for its nodes. With a single 3D node, all cooked tracks but the root are equipped.
    if (!nodes3D)
        return NK_S_OK;
    tNKMATRIXDP identity;
    NkMatrixDP_Identity(&identity);
    HandDown(&slice->tree, identity);
    return CompositeTree_VisitPostOrder(&slice->tree, Equip, nullptr, 0, 1, nullptr);
}

void RenderSlice_FreeCooked3D(tCOOKEDTRACK* t)
{
    if (!t)
        return;
    // Must run before the record is deleted, since these untyped pointers are the record's only
    // hold on the objects. They are cleared at the end, so a second call finds nothing to release.
    if (t->bsp)
        BspTree_Free(static_cast<tBSPNODE*>(t->bsp), nullptr);
    if (t->scene)
        static_cast<CScene3D*>(t->scene)->Release();
    if (t->sampler)
        static_cast<CTrackTextureSampler*>(t->sampler)->Release();
    t->bsp = t->scene = t->sampler = nullptr;
}
