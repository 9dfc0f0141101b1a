// The frame-blend resampler: an output frame made from every source frame in its time window when
// a source gives more frames than the output shows, weighted by a blur curve; interlaced sources
// take only the field inside the window from a frame that lies partly outside it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPIXVIEW;

enum : int32_t {
    FRAMEBLEND_BUFFERS = 16,
};

struct tFRAMEBLENDER {
    BITMAPINFOHEADER* buffers[FRAMEBLEND_BUFFERS];
    int64_t           keys[FRAMEBLEND_BUFFERS];   // source frame held; INT64_MAX when empty
    double            weights[FRAMEBLEND_BUFFERS];
    double            fieldA[FRAMEBLEND_BUFFERS];
    double            fieldB[FRAMEBLEND_BUFFERS];
    int32_t           count;                      // buffers allocated
    double            rate;                       // source frames per second
    double            window;                     // seconds of source time in one output frame
    int32_t           width;                      // requested
    int32_t           height;
    int32_t           allocWidth;
    int32_t           allocHeight;
    int32_t           pixelType;
    int32_t           extra[2];
    int32_t           fieldOrder;                 // 0 progressive, 1 upper first, 2 lower first
    int32_t           blurType;                   // the motion-blur curve types; others: Gaussian
};

NKRESULT FrameBlender_Init(tFRAMEBLENDER* b, double window, int32_t blurType, double rate, int32_t fieldOrder,
                           SIZE size, int32_t pixelType);
// Grows the ring to the frames the window needs (never shrinks it; a larger size frees it first).
NKRESULT FrameBlender_Configure(tFRAMEBLENDER* b, double window, double rate, int32_t fieldOrder, SIZE size,
                                int32_t extra1, int32_t extra2);
NKRESULT FrameBlender_InvalidateAll(tFRAMEBLENDER* b);
// The source frames the time needs that the ring does not hold (at most 16); frames outside the
// window are let go.
NKRESULT FrameBlender_ListNeeded(tFRAMEBLENDER* b, int64_t time, int64_t* needed, int32_t* count);
// A copy of the frame into the first free buffer; 0x8000FFFF when none is free.
NKRESULT FrameBlender_Store(tFRAMEBLENDER* b, const tPIXVIEW* frame, int64_t index);
// The blend for the time into a frame of the configured size (0x8000FFFF for another size).
NKRESULT FrameBlender_Blend(tFRAMEBLENDER* b, const tPIXVIEW* dst, int64_t time);
void FrameBlender_Free(tFRAMEBLENDER* b);
