// 3D groups of the compositor: each member track's frame is bound to the track's texture sampler
// and its quad, placed by the track's box and its group's boxes, goes into the group's BSP tree;
// when the group closes, the tree is walked back to front from the camera, every quad is clipped
// and projected, and the rasteriser draws the scene onto the frame below the group.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "nkgeom.h"
#include "video/aa_rasterizer.h"
#include "video/bsp_tree.h"
#include "video/texture_sampling.h"
#include "video/video_pixels.h"

struct tCOMPOSITENODE;
struct tRENDERSLICE;
struct tVIDEORENDERCTX;

// The texture of one track: a copy of the frame bound to it, sampled bilinearly, or box-filtered
// over the footprint through a summed-area table when asked to (made on the first shrunk read).
class CTrackTextureSampler : public IAaShader {
public:
    static CTrackTextureSampler* Create();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    uint32_t STDMETHODCALLTYPE GetNeeds() override;
    HRESULT STDMETHODCALLTYPE Shade(float colour[4], const tAASHADEINPUT* input) override;
    void STDMETHODCALLTYPE SetNext(IAaShader* next) override;
    IAaShader* STDMETHODCALLTYPE Next() override;

    // Binds a copy of the frame (null: none); summed-area reads when summedArea is set.
    NKRESULT Bind(const tPIXVIEW* frame, int summedArea);
    bool Bound() const { return m_width > 0; }

private:
    CTrackTextureSampler() = default;
    virtual ~CTrackTextureSampler();
    void Texel(int32_t x, int32_t y, double out[4]) const;

    std::atomic<LONG>      m_refs{0};
    IAaShader*             m_next = nullptr;
    std::vector<uint8_t>   m_pixels;
    int32_t                m_step = 0;
    int32_t                m_width = 0;
    int32_t                m_height = 0;
    int                    m_float = 0;
    int                    m_summedArea = 0;
    std::vector<tSATENTRY> m_table;
};
NKRESULT TrackSampler_Bind(CTrackTextureSampler* sampler, const tPIXVIEW* frame, int summedArea);

// One polygon after projection.
struct tSCENEPOLY {
    tAAVERTEX  v[8];
    int32_t    count;
    int32_t    order;        // polygons before it: later ones lie in front
    int32_t    firstRow;
    int32_t    endRow;
    IAaShader* sampler;      // one reference held
    int32_t    activations;
    int32_t    prepared;
    double     grad[6];      // d(1/w), d(u/w), d(v/w) over x, then over y
    int32_t    nextInBucket; // -1 ends the chain
};

class CScene3D : public IAaScene, public IAaRowSource, public IAaTriangles {
public:
    static CScene3D* Create();   // one reference

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetViewport(tVIEWPORT3D* out) override;
    HRESULT STDMETHODCALLTYPE GetDepthRange(double* nearDepth, double* farDepth) override;
    HRESULT STDMETHODCALLTYPE BeginFrame(void** handle, int32_t firstRow) override;
    HRESULT STDMETHODCALLTYPE AdvanceRow(void* handle) override;
    HRESULT STDMETHODCALLTYPE EndFrame(void* handle) override;
    HRESULT STDMETHODCALLTYPE NextFragment(tAAFRAGMENT* fragment, IAaShader** shader, void* handle) override;
    void* STDMETHODCALLTYPE TriangleIter_New() override;
    HRESULT STDMETHODCALLTYPE TriangleIter_Free(void* iterator) override;
    HRESULT STDMETHODCALLTYPE TriangleIter_Next(void* iterator, tAAVERTEX out[3]) override;

    void Reset();
    // Mode 0: polygons go into row buckets for the row interface; 1: a plain list for triangles.
    // clip bit 0x1: no homogeneous clipping.
    void SetMode(int32_t mode, uint32_t clip);
    void SetModelView(const tNKMATRIXDP* matrix);
    HRESULT SetProjection(const tVIEWPORT3D* viewport);
    // Vertices of x, y, z, w, u, v, 1.0 and a weight in world space.
    HRESULT AddPolygon(const double (*vertices)[8], int32_t count, IAaShader* sampler);
    HRESULT AddProjectedPolygon(const tAAVERTEX* vertices, int32_t count, IAaShader* sampler);
    int32_t PolygonCount() const { return m_count; }

private:
    CScene3D();
    virtual ~CScene3D();
    struct tSCAN;
    HRESULT Activate(tSCAN* scan, int32_t polyIndex);
    void Scan(tSCAN* scan, int32_t bucket);
    void FindCovering(tSCAN* scan);
    void ReleasePolygons();

    std::atomic<LONG>       m_refs{0};
    tVIEWPORT3D             m_viewport = {};
    tNKMATRIXDP             m_modelView;
    tNKMATRIXDP             m_clip;
    tNKMATRIXDP             m_composite;
    tNKMATRIXDP             m_device;
    double                  m_depthRange[2] = {0, 0};
    int32_t                 m_mode = 0;
    uint32_t                m_clipSwitch = 0;
    std::vector<int32_t>    m_buckets;   // 513 heads, the last unused
    int32_t                 m_count = 0;
    std::vector<tSCENEPOLY> m_polys;     // bucket polygons and list polygons alike
};

// The quad of a node: the unit picture with texture corners, placed by the own box (a 2D node:
// the whole frame) and then the node's group matrix; false for the root.
bool Scene3D_BuildTrackQuad(tBSPPOLY* out, const tCOMPOSITENODE* node, int32_t width, int32_t height,
                            double pixelAspect);
// Draws the scene onto the frame (blended over it), or into a cleared frame when blend is 0.
HRESULT Scene3D_Rasterise(CScene3D* scene, const tPIXVIEW* frame, int blend, int gammaMode);

// The walk's group operations (the slice's tree holds the owners).
// A track's frame (its level already applied) goes to its group as a quad.
NKRESULT Composite_AddToGroup3D(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, tCOMPOSITENODE* node,
                                const tPIXVIEW* frame);
// The group the owner closes drawn onto the frame; the members' frames are let go.
NKRESULT Composite_RenderGroup3D(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, tCOMPOSITENODE* owner,
                                 const tPIXVIEW* frame);
tCOMPOSITENODE* Composite_FindGroupOwner(tRENDERSLICE* slice, int32_t group);

// The slice builder's 3D set-up: group matrices handed down the tree, a BSP tree and a scene for
// every node that opens or closes a group, a sampler for every track. Frees them with the slice.
NKRESULT RenderSlice_Prepare3D(tRENDERSLICE* slice);
struct tCOOKEDTRACK;
void RenderSlice_FreeCooked3D(tCOOKEDTRACK* cooked);
