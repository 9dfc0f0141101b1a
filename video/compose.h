// Rendering a cooked slice into a frame of the render context's output cache. The tree is walked
// from the bottom track up: each track's event layers and fade to colour make its own frame, which
// goes onto what is below with the track's composite mode and level; a compositing parent lays its
// own frame onto its children's composite, and that group goes down with the parent record.
// Effects, transitions, motion and 3D scenes are not drawn here yet.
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
// Render flag of the context's switches: try 32-bit decoding (the preference, copied in before
// every frame).
enum : uint32_t {
    VIDEOCTXSW_ATTEMPT32BIT = 0x20,
};
// The reader options of a frame request in this context.
uint32_t VideoCtx_ReadOptions(const tVIDEORENDERCTX* ctx);
tFRAMECACHE* VideoCtx_GetFrameCache(tVIDEORENDERCTX* ctx, int32_t which);
// The context's frame blender (made on first need) and its end.
struct tFRAMEBLENDER;
tFRAMEBLENDER* VideoCtx_GetFrameBlender(tVIDEORENDERCTX* ctx);
void VideoCtx_FreeFrameBlender(tVIDEORENDERCTX* ctx);

// Tests: 0 draws every slice through the walk of its tree and every track of two layers through a
// frame of its own, the pixels that the direct drawing of plain slices and tracks must equal; 1
// draws them directly again.
void Composite_SetDirectPaths(int on);

// Renders the slice; 0 with the frame (one use held), or the failure (0x8007000E with the
// failure record filled when no frame could be had).
NKRESULT Composite_RenderSlice(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, tFRAMECACHEENTRY** out,
                               tFRAMEALLOCFAILURE* failure);
// The slice is one unprocessed source frame (one full-frame track of one untouched event layer at
// the output's size, or a single-source slice of that size): true with its reader and frame.
bool Composite_FindPassThroughSource(tVIDEORENDERCTX* ctx, const tRENDERSLICE* slice, int64_t* frame,
                                     int32_t fieldOrder, int32_t fieldMode, INkVideoStream** reader);
// Reads that frame straight from the reader into a source-cache entry (shared; external when the
// argument is not null, which goes with the frame request): true with the entry (one use held).
bool Composite_PassThroughFrame(tRENDERSLICE* slice, tVIDEORENDERCTX* ctx, tFRAMECACHEENTRY** out, void* passThrough,
                                int32_t fieldOrder, int32_t fieldMode, tFRAMEALLOCFAILURE* failure);
// Replaces one field's rows of first by those of second (lower field rows when lower is set).
void Composite_MergeFields(tFRAMECACHEENTRY* first, const tFRAMECACHEENTRY* second, int lower);
