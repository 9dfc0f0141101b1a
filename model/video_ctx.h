// Video render contexts of a project: one per video output, each with its own lock.
// The model core creates them with the default format and frees them; the working objects that
// the video engine renders with (frame caches, 3D scene, rasteriser, buffer pool) are its own.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/project.h"
#include "include/track.h"
#include "result.h"

// The format block of a render context.
struct tVIDEOCTXFORMAT {
    int32_t          nPixelType;
    int32_t          nWidth;
    int32_t          nHeight;
    tVIDEOFORMATDESC timing;
    int32_t          nDivisorX;
    int32_t          nDivisorY;
    int32_t          nEffWidth;
    int32_t          nEffHeight;
    int32_t          nFieldCount;
    double           dEffFrameRate;
    uint32_t         dwSwitchesA;
    uint32_t         dwOptionsB;
    int32_t          nRenderQuality;
    int32_t          nPreviewQuality;
    int32_t          nEffQuality;
    int32_t          nPixelType4;
    int32_t          bPreviewMode;
    tMODELCOLOR      background;
    tMODELCOLOR      errorColor;
    tMODELCOLOR      fadeTop;
    tMODELCOLOR      fadeBottom;
    int32_t          nRenderOption1;
    double           dRenderOption2;
    int32_t          nRenderOption3;
    int32_t          nDeinterlace;
};

struct tVIDEORENDERCTX {
    CRITICAL_SECTION cs;
    volatile LONG    bValid;
    volatile LONG    nUsers;
    volatile LONG    nChangeCount;
    int32_t          anCached[3];
    tVIDEOCTXFORMAT  format;
    int32_t          nIndex;
    void*            apFrameCaches[4];   // the video engine's
    void*            pWorking;           // the video engine's working objects
};

// Fills a format block from the preferences.
void VideoCtx_InitFormat(tVIDEOCTXFORMAT* format);

// One context per video output; 0x8007000E when memory is short (the contexts made so far stay).
NKRESULT Project_CreateVideoCtxs(tPROJECT* project);
// Frees every context, last to first, and the list.
void Project_DestroyVideoCtxs(tPROJECT* project);
int32_t Project_GetVideoCtxCount(tPROJECT* project, int render);
tVIDEORENDERCTX* Project_GetVideoCtx(tPROJECT* project, int32_t index);
// The context's pixel type, timing record and frame size, read under its lock; each out may be null.
// Returns the effective frame rate (the timing record's when none was computed); 0 when there is no
// such context (the outs are then left alone).
double VideoCtx_GetFormat(tPROJECT* project, int32_t index, int32_t* pixelType, tVIDEOFORMATDESC* timing,
                          SIZE* size);
// Applies the format block (or only recomputes the derived values) under the context's lock.
NKRESULT VideoCtx_Rebuild(tPROJECT* project, const tVIDEOCTXFORMAT* format, int32_t index);
