// Mask rasterising: one closed path to 8-bit coverage (exact on the curves, 16 sub-scanlines when
// anti-aliased), the recursive Gaussian feather, and the combination of a shape's paths applied to
// a 32-bit frame.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <memory>
#include <utility>
#include <vector>

#include "include/result.h"
#include "model/mask_shape.h"

struct tMASKSEGMENT {
    tMASKXY p[4];
    tMASKXY a, b, c;       // B(t) = a t^3 + b t^2 + c t + P0
    int32_t straight;
};

struct tMASKSOLVER {
    double  a, b, c, d;
    int32_t form;          // 0 none, 1 cubic, 2 quadratic, 3 linear
    double  v, u, w, bp, k;
    double  v3, rootV, rootV3;   // v cubed, and the roots of -v and -v3 where they are positive
};

struct tMASKEDGE {
    tMASKSEGMENT seg;
    tMASKSOLVER  solver;
    double       left, top, right, bottom;
    int32_t      direction; // 1 when reversed to run downwards
};

struct tMASKRUN {
    int32_t first, last;
    double  left, top, right, bottom;
    int32_t cursor;
};

struct tMASKCROSSING {
    int32_t antiAlias;
    int32_t count;
    double  x[16];          // -DBL_MAX: no crossing in that band
    double  minX, maxX;
    double  top, bottom;
};

struct tMASKSIZE {
    int32_t width, height;
};

struct tMASKRECT {
    int32_t left, top, right, bottom;
};

struct tMASKGAUSS {
    double n[5], d[5], m[5], bc[5], ba[5];
};

// Floats left unset when made (whoever takes them writes each before reading it): a frame's worth
// set to nought first costs a pass over it.
struct tMASKFLOATS {
    std::unique_ptr<float[]> cells;
    size_t                   size = 0;
    float* data() const { return cells.get(); }
    void   swap(tMASKFLOATS& other)
    {
        cells.swap(other.cells);
        std::swap(size, other.size);
    }
};

struct CMaskRaster {
    std::vector<tMASKEDGE>     edges;
    std::vector<tMASKRUN>      runs;
    tMASKFLOATS                feather;
    CMaskBounds                bounds;
};

// Sets round-to-nearest for the mask code and gives back the caller's control word.
class CFpuRoundNearest {
public:
    CFpuRoundNearest();
    ~CFpuRoundNearest();
    CFpuRoundNearest(const CFpuRoundNearest&) = delete;
    CFpuRoundNearest& operator=(const CFpuRoundNearest&) = delete;
private:
    unsigned int m_saved;
};

void     MaskRaster_Init(CMaskRaster* raster);
void     MaskRaster_Free(CMaskRaster* raster);
NKRESULT MaskRaster_Reserve(CMaskRaster* raster, const tMASKSIZE* size, int32_t points, int feather);
NKRESULT MaskRaster_BuildEdges(CMaskRaster* raster, CMaskPath* path, const tMASKXY* scale);
NKRESULT MaskRaster_Render(CMaskRaster* raster, CMaskPath* path, const tMASKSIZE* size, uint8_t* coverage,
                           int32_t stride, const tMASKXY* scale, int antiAlias, int32_t featherType,
                           const tMASKXY* radii, tMASKRECT* written);
NKRESULT MaskRaster_Feather(CMaskRaster* raster, const tMASKSIZE& size, uint8_t* coverage, int32_t stride,
                            int32_t featherType, const tMASKXY& radii);
void     MaskGauss_Coefficients(double radius, tMASKGAUSS* out);
// The 256-entry remap tables of the one-sided feathers (1 in, 2 out).
const uint8_t* MaskFeather_Table(int32_t featherType);

// Solves y(t) = Y on an edge; false when no root lies in [0, 1].
bool   MaskSolver_Solve(const tMASKSOLVER& s, double y, double* t);
void   MaskSolver_Setup(tMASKSOLVER* s, double a, double b, double c, double d);
double MaskRun_XAt(CMaskRaster* raster, tMASKRUN* run, double y0, double y1);

NKRESULT MaskShape_RenderCoverage(const CMaskShape* shape, const tMASKSIZE& size, uint8_t* coverage, int32_t stride,
                                  double pixelAspect, const tMASKXY* scale, int useOpacity);
NKRESULT PanCrop_RenderMask(const CMaskShape* shape, const tMASKSIZE* maskSize, const tMASKSIZE* frameSize,
                            const BITMAPINFOHEADER* header, void* bits, int32_t stride, double pixelAspect);
// The same on 32-bit rows from the picture's top row, rowStep bytes apart (either sign).
NKRESULT PanCrop_RenderMaskRows(const CMaskShape* shape, const tMASKSIZE* maskSize, const tMASKSIZE* frameSize,
                                uint8_t* topRow, ptrdiff_t rowStep, double pixelAspect);
