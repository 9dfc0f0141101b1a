// Video render contexts of a project: one per video output, each with its own lock.
// A context holds the output's format, qualities, colours and render options, and the working
// objects the video engine renders with (frame caches, 3D scene, rasteriser, buffer pool). The
// model configures and releases them in order; the engines floor makes them through the hooks
// below. A settings change takes effect when the last user of the context releases it.
//
// Threading: the user-interface thread reads (mode 0) without locking and changes contexts
// through mode 1; every other thread enters the context's critical section. A thread that renders
// waits for a valid context with VideoCtx_WaitValid, which gives up after its time limit.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <atomic>

#include "include/project.h"
#include "include/track.h"
#include "result.h"

// The wait for a valid context ran out of time.
#define NK_E_VIDEOCTXTIMEOUT ((NKRESULT)0x800705B4)

// Quality codes.
enum : int32_t {
    VIDEOQUALITY_DRAFT   = 1,
    VIDEOQUALITY_PREVIEW = 2,
    VIDEOQUALITY_GOOD    = 3,
    VIDEOQUALITY_BEST    = 4,
};

// Colour kinds.
enum : int32_t {
    VIDEOCOLOR_BACKGROUND = 0,
    VIDEOCOLOR_FADETOP    = 3,
    VIDEOCOLOR_FADEBOTTOM = 4,
    VIDEOCOLOR_ERROR      = 5,
};

// Option word B.
enum : uint32_t {
    VIDEOOPT_MUTED  = 0x2,
    VIDEOOPT_SWITCH = 0x4,
};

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

// How a rebuild sets up one of the four frame caches.
struct tFRAMECACHECONFIG {
    int32_t  nEntries;
    int32_t  nPixelType;
    int32_t  nWidth;     // 0: no fixed size
    int32_t  nHeight;
    uint32_t cbBudget;   // 0: no memory budget
};

struct tVIDEORENDERCTX {
    CRITICAL_SECTION   cs;
    std::atomic<LONG>  bValid;          // 1 after a successful rebuild
    LONG               nUsers;          // mode-1 acquisitions not yet released
    LONG               nChangeCount;    // counts every mode-1 acquisition
    int32_t            anCached[3];     // -1 after every rebuild
    tVIDEOCTXFORMAT    format;
    int32_t            nIndex;
    tFRAMECACHECONFIG  aCaches[4];      // what the last rebuild configured
    void*              apFrameCaches[4];   // the video engine's
    void*              pWorking;           // the video engine's other working objects
    uint32_t           scratch[16];        // cleared by every rebuild
    HANDLE             hValid;          // manual-reset event, set while the context is valid
    NKRESULT           hrBuild;         // result of the last rebuild
    std::atomic<LONG>  nBuilds;         // rebuilds run
    int32_t            anPreviewSettings[2];   // preferences 10180 and 10181 when it was last set
};

// What the engines floor does for a context. Each entry may be null: a rebuild then has no
// working objects beyond the frame-cache configuration and still succeeds.
struct tVIDEOCTXHOOKS {
    // Makes the working objects for the context's effective format and its frame-cache
    // configuration (the 3D scene, the rasteriser with its interfaces, the buffer pool of
    // "Max Track Cache Elements for 3D Rendering" buffers). Called under the context's lock.
    NKRESULT (*pfnBuild)(tVIDEORENDERCTX* ctx);
    // Empties the frame caches and releases the working objects (under the context's lock).
    void (*pfnRelease)(tVIDEORENDERCTX* ctx);
};
void VideoCtx_SetHooks(const tVIDEOCTXHOOKS* hooks);

// Fills a format block from the preferences.
void VideoCtx_InitFormat(tVIDEOCTXFORMAT* format);

// One context per video output; 0x8007000E when memory is short (the contexts made so far stay).
NKRESULT Project_CreateVideoCtxs(tPROJECT* project);
// Releases and frees every context, last to first, and the list.
void Project_DestroyVideoCtxs(tPROJECT* project);
int32_t Project_GetVideoCtxCount(tPROJECT* project, int render);
tVIDEORENDERCTX* Project_GetVideoCtx(tPROJECT* project, int32_t index);
int32_t Project_GetVideoCtxIndex(tPROJECT* project, int render);
// Render: always -1. Preview: releases the working objects of the context at the index asked
// (when a preview context was selected), clamps the index, stores it and rebuilds that context.
int32_t Project_SetVideoCtxIndex(tPROJECT* project, int32_t index, int render);
// After a project was opened: every context released, the preview context rebuilt.
NKRESULT Project_ResetVideoBuffers(tPROJECT* project);

// Mode 0 reads, mode 1 changes (counted as a user). Null for an index outside the list.
tVIDEORENDERCTX* VideoCtx_Acquire(tPROJECT* project, int32_t index, int mode);
// Mode 1 with rebuild: the last user's release rebuilds the working objects.
NKRESULT VideoCtx_Release(tPROJECT* project, tVIDEORENDERCTX* ctx, int mode, int rebuild);
NKRESULT VideoCtx_ReleaseByIndex(tPROJECT* project, int32_t index, int mode, int rebuild);
// Applies the format block (or none) and makes the working objects again, under the lock.
NKRESULT VideoCtx_Rebuild(tPROJECT* project, const tVIDEOCTXFORMAT* format, int32_t index);
// Marks the context invalid and releases its working objects.
void VideoCtx_ReleaseBuffers(tPROJECT* project, int32_t index);
// For threads that render: waits at most timeoutMs for the context to be valid and returns it
// entered (release with VideoCtx_Release mode 0). NK_E_VIDEOCTXTIMEOUT when the time ran out, or
// the last rebuild's failure when that is why the context is not valid; 0x80070057 for no context.
NKRESULT VideoCtx_WaitValid(tPROJECT* project, int32_t index, DWORD timeoutMs, tVIDEORENDERCTX** out);

// Settings (index = context index); each setter acquires in mode 1 and releases with rebuild.
double VideoCtx_GetFormat(tPROJECT* project, int32_t index, int32_t* pixelType, tVIDEOFORMATDESC* timing,
                          SIZE* size);
NKRESULT VideoCtx_SetFormat(tPROJECT* project, int32_t index, int32_t pixelType, const tVIDEOFORMATDESC* timing,
                            const SIZE* size, double frameRate);
double VideoCtx_GetFrameRate(tPROJECT* project, int32_t index);
double VideoCtx_GetDisplayAspect(tPROJECT* project, int32_t index);
int32_t VideoCtx_GetQuality(tPROJECT* project, int32_t index, int full);
NKRESULT VideoCtx_SetQuality(tPROJECT* project, int32_t index, int32_t value, int full);
NKRESULT VideoCtx_GetPreviewScale(tPROJECT* project, int32_t index, POINT* divisors, int32_t* quality,
                                  int32_t* previewMode);
NKRESULT VideoCtx_SetPreviewScale(tPROJECT* project, int32_t index, const POINT* divisors, int32_t quality,
                                  int32_t previewMode);
NKRESULT VideoCtx_GetRenderOptions(tPROJECT* project, int32_t index, int32_t* option1, double* option2,
                                   int32_t* option3);
NKRESULT VideoCtx_SetRenderOptions(tPROJECT* project, int32_t index, int32_t option1, double option2,
                                   int32_t option3);
NKRESULT VideoCtx_GetColor(tPROJECT* project, int32_t index, int32_t kind, tMODELCOLOR* color);
NKRESULT VideoCtx_SetColor(tPROJECT* project, int32_t index, int32_t kind, const tMODELCOLOR* color);
int32_t VideoCtx_GetDeinterlaceMethod(tPROJECT* project, int32_t index);
NKRESULT VideoCtx_SetDeinterlaceMethod(tPROJECT* project, int32_t index, int32_t method);
int VideoCtx_GetFlagBit1(tPROJECT* project, int32_t index);
NKRESULT VideoCtx_SetFlagBit1(tPROJECT* project, int32_t index, int on);
int VideoCtx_GetFlagBit2(tPROJECT* project, int32_t index);
NKRESULT VideoCtx_SetFlagBit2(tPROJECT* project, int32_t index, int on);
