// The anti-aliased polygon rasteriser of the 3D compositor. It works like an A-buffer: every
// polygon piece that touches a pixel carries a 16 x 16 sub-pixel coverage mask, and the pieces of
// a pixel are composited front to back through their masks, so that edges are smooth and
// translucent surfaces show what lies behind them. Pieces come row by row from a polygon source;
// their colours come from shader objects handed out with each piece.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <atomic>

// {2AB00C69-B3E5-438B-8EBA-4FAAB4F19F3D}
inline const GUID IID_IAaRasterizer = {0x2AB00C69, 0xB3E5, 0x438B, {0x8E, 0xBA, 0x4F, 0xAA, 0xB4, 0xF1, 0x9F, 0x3D}};
// {202BC53A-26E7-44D2-BE60-F70C96FECC9A}: a polygon source (the 3D scene).
inline const GUID IID_IAaScene = {0x202BC53A, 0x26E7, 0x44D2, {0xBE, 0x60, 0xF7, 0x0C, 0x96, 0xFE, 0xCC, 0x9A}};
// {65B3C97F-A674-498B-BA8A-6B944E2A1117}: its pieces row by row.
inline const GUID IID_IAaRowSource = {0x65B3C97F, 0xA674, 0x498B, {0xBA, 0x8A, 0x6B, 0x94, 0x4E, 0x2A, 0x11, 0x17}};
// {6726A4D7-E4C9-43FA-B7C5-304046389972}: its polygons as triangles.
inline const GUID IID_IAaTriangles = {0x6726A4D7, 0xE4C9, 0x43FA, {0xB7, 0xC5, 0x30, 0x40, 0x46, 0x38, 0x99, 0x72}};
// {657161BE-2372-4E3D-8111-C77A327567EF}: a fragment shader (the track texture sampler).
inline const GUID IID_IAaShader = {0x657161BE, 0x2372, 0x4E3D, {0x81, 0x11, 0xC7, 0x7A, 0x32, 0x75, 0x67, 0xEF}};

// 256 sub-pixels: (column c, row r) is bit r * 16 + c; full means all of them whatever the bits.
struct tAAMASK {
    uint32_t bits[8];
    uint32_t full;
};

// A scene vertex: x and y in output pixels, depth, w, u, v, 1.0 and a weight.
struct tAAVERTEX {
    double x, y, depth, w, u, v, one, weight;
};

// One polygon piece on the current output row. The vertices' y are relative to the row (0 to 1).
struct tAAFRAGMENT {
    int32_t   firstColumn;
    int32_t   endColumn;
    int32_t   runFirst;       // fully covered columns
    int32_t   runCount;
    int32_t   order;          // larger is in front
    tAAVERTEX v[4];           // top-left, bottom-left, top-right, bottom-right
    double    w0, u0, v0;     // 1/w, u/w and v/w at (x origin, the row piece's middle height)
    double    dwdx, dudx, dvdx;
    double    xOrigin;
    double    altDu, altDv;   // u/w and v/w per row, for the texture footprint
    uint32_t  shadeFlags;
    float     colour[4];      // premultiplied, in the pixel's channel order, alpha last
    int32_t   colourColumn;   // the column mask and colour are for, -1 none
    struct IAaShader* shader;
    tAAMASK   mask;
    double    depth;
    double    depth2;
    int32_t   minDepthIndex;
    int32_t   maxDepthIndex;
};

// Shading input: needs served, then u, v, w, du, dv and 0.
struct tAASHADEINPUT {
    uint32_t needs;
    double   u, v, w, du, dv, zero;
};

enum : uint32_t {
    AANEED_TEXCOORD  = 0x1,
    AANEED_FOOTPRINT = 0x2,
};

struct IAaShader : public IUnknown {
    virtual uint32_t STDMETHODCALLTYPE GetNeeds() = 0;
    // 0, or 1 when it has nothing to shade with (the colour is then zero).
    virtual HRESULT STDMETHODCALLTYPE Shade(float colour[4], const tAASHADEINPUT* input) = 0;
    virtual void STDMETHODCALLTYPE SetNext(IAaShader* next) = 0;
    virtual IAaShader* STDMETHODCALLTYPE Next() = 0;
};

// The viewport of a scene: output size, pixel aspect, field of view and 1.0.
struct tVIEWPORT3D {
    int32_t width;
    int32_t height;
    double  pixelAspect;
    double  fieldOfView;
    double  one;
};

struct IAaScene : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetViewport(tVIEWPORT3D* out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDepthRange(double* nearDepth, double* farDepth) = 0;
};

struct IAaRowSource : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE BeginFrame(void** handle, int32_t firstRow) = 0;
    virtual HRESULT STDMETHODCALLTYPE AdvanceRow(void* handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndFrame(void* handle) = 0;
    // 0 with a piece written and its shader referenced, 1 when the row has no more.
    virtual HRESULT STDMETHODCALLTYPE NextFragment(tAAFRAGMENT* fragment, IAaShader** shader, void* handle) = 0;
};

struct IAaTriangles : public IUnknown {
    virtual void* STDMETHODCALLTYPE TriangleIter_New() = 0;
    virtual HRESULT STDMETHODCALLTYPE TriangleIter_Free(void* iterator) = 0;
    // 0 with three vertices written, 1 after the last triangle.
    virtual HRESULT STDMETHODCALLTYPE TriangleIter_Next(void* iterator, tAAVERTEX out[3]) = 0;
};

// Rasteriser flags.
enum : uint32_t {
    AAF_DEPTHORDER  = 0x1,   // order pieces by depth (draws nothing: no depth is computed)
    AAF_DEPTHMASK   = 0x2,
    AAF_DEPTHREFINE = 0x4,
    AAF_BLEND       = 0x8,   // blend over the destination instead of replacing it
};

class CAaRasterizer : public IUnknown {
public:
    static CAaRasterizer* Create();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    virtual HRESULT STDMETHODCALLTYPE SetSource(IUnknown* source);
    virtual HRESULT STDMETHODCALLTYPE SetFlags(uint32_t mask, uint32_t value);
    // 4: no gamma correction; any other mode writes colours through a 1 / 2.2 curve.
    virtual HRESULT STDMETHODCALLTYPE SetGammaMode(int32_t mode);
    virtual HRESULT STDMETHODCALLTYPE Reserved();
    // Draws the source into rows of 8-bit BGRA (pixel types 28, 29) or four floats (32). The
    // aspect and the time are not used; rect null: the whole destination.
    virtual HRESULT STDMETHODCALLTYPE Render(uint8_t* top, int32_t width, int32_t height, int32_t rowStep,
                                             int32_t pixelType, double aspect, const RECT* rect, int32_t rowStepCount,
                                             int64_t time);

    uint32_t Flags() const { return m_flags; }

private:
    CAaRasterizer() = default;
    virtual ~CAaRasterizer();

    std::atomic<LONG> m_refs{0};
    IUnknown*         m_source = nullptr;
    uint32_t          m_flags = 7;
    int32_t           m_gammaMode = 4;
    uint8_t           m_gamma[4096] = {};
    int32_t           m_gammaTableMode = 4;
};

// Mask helpers, exposed for their tests.
// The sub-pixels right of an edge over the pixel span [a, b) (18.14), the edge from (x0, y0) to
// (x1, y1) with y relative to the row (0 to 16384).
void AaMask_Edge(tAAMASK* out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a, int32_t b);
int32_t AaMask_Count(const tAAMASK* m);
