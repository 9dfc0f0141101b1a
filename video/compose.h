// Rendering a cooked slice into a frame of the render context's output cache. This draws the
// plain picture: every track's event layers copied or laid over what is below with their level
// and alpha, fades to colour, the compositing groups in order. Composite modes, effects,
// transitions, motion and 3D scenes are drawn by the layer pipeline that replaces this drawing.
#pragma once

#include "video/frame_cache.h"
#include "video/render_slice.h"

struct tVIDEORENDERCTX;

// The context's four caches (made on first need under the context's lock).
enum : int32_t {
    FRAMECACHE_OUTPUT     = 0,
    FRAMECACHE_EFFECT     = 1,
    FRAMECACHE_SOURCE     = 2,
    FRAMECACHE_CONVERSION = 3,
};
tFRAMECACHE* VideoCtx_GetFrameCache(tVIDEORENDERCTX* ctx, int32_t which);

// Renders the slice; 0 with the frame (one use held), or the failure (0x8007000E with the
// failure record filled when no frame could be had).
NKRESULT Composite_RenderSlice(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, tFRAMECACHEENTRY** out,
                               tFRAMEALLOCFAILURE* failure);
// Replaces one field's rows of first by those of second (lower field rows when lower is set).
void Composite_MergeFields(tFRAMECACHEENTRY* first, const tFRAMECACHEENTRY* second, int lower);
