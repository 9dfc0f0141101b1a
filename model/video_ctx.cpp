#include "model/video_ctx.h"

#include "include/prefs.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "nklist.h"

#include <cstring>

namespace {

void InitTiming(tVIDEOFORMATDESC* desc, double frameRate, int32_t code, double pixelAspect)
{
    std::memset(desc, 0, sizeof(*desc));
    desc->cbSize = 64;
    desc->nReserved1 = -1;
    desc->nCode = code;
    desc->dFrameRate = frameRate;
    desc->dPixelAspect = pixelAspect > 0.0 ? pixelAspect : 1.0;
}

} // namespace

void VideoCtx_InitFormat(tVIDEOCTXFORMAT* f)
{
    const tPREFS& p = g_Prefs;
    std::memset(f, 0, sizeof(*f));
    f->nPixelType = p.videoPixelType;
    f->nWidth = p.defVidRenderWidth;
    f->nHeight = p.defVidRenderHeight;
    InitTiming(&f->timing, p.defaultFrameRate, p.videoFieldOrder, p.videoPixelAspect);
    f->timing.nReserved2 = p.videoFormatWord;
    f->timing.dExtra = p.videoFormatExtra;
    f->nDivisorX = 1;
    f->nDivisorY = 1;
    f->nEffWidth = f->nWidth;
    f->nEffHeight = f->nHeight;
    f->nFieldCount = 1;
    f->dEffFrameRate = p.defaultFrameRate;
    f->dwSwitchesA = (p.videoSwitch1 ? 0x2u : 0u) | (p.videoSwitch2 ? 0x4u : 0u) | (p.videoSwitch3 ? 0x8u : 0u) |
                     (p.videoSwitch4 ? 0x10u : 0u);
    f->nRenderQuality = p.videoRenderQuality;
    f->nPreviewQuality = static_cast<int32_t>(p.videoPreviewQuality);
    f->nEffQuality = p.videoRenderQuality;
    f->background = Model_ColorFromPrefs(p.videoBackground);
    f->errorColor = Model_ColorFromPrefs(p.videoErrorColor);
    f->fadeTop = Model_ColorFromPrefs(p.fadeTopColor);
    f->fadeBottom = Model_ColorFromPrefs(p.fadeBottomColor);
    f->nRenderOption1 = p.videoRenderOption1;
    f->dRenderOption2 = p.videoRenderOption2;
    f->nRenderOption3 = p.videoMotionBlurType;
    f->nDeinterlace = p.videoDeinterlace;
}

NKRESULT Project_CreateVideoCtxs(tPROJECT* project)
{
    NKRESULT hr = Model_CreateList(&project->pVideoCtxs, 4, 4, 4, 0);
    if (NK_FAILED(hr))
        return hr;
    int32_t outputs = ModelHook_VideoOutputCount(0);
    for (int32_t i = 0; i < outputs; ++i) {
        auto* ctx = Model_AllocRecord<tVIDEORENDERCTX>();
        if (!ctx)
            return NK_E_OUTOFMEMORY;
        ctx->nIndex = i;
        InitializeCriticalSection(&ctx->cs);
        VideoCtx_InitFormat(&ctx->format);
        hr = NkList_InsertList(project->pVideoCtxs, -1, &ctx, 1);
        if (NK_FAILED(hr)) {
            DeleteCriticalSection(&ctx->cs);
            Mem_Free(ctx);
            return hr;
        }
    }
    project->nRenderCtxIndex = -1;
    project->nPreviewCtxIndex = outputs > 0 ? 0 : -1;
    return NK_S_OK;
}

void Project_DestroyVideoCtxs(tPROJECT* project)
{
    tNKLIST* list = project->pVideoCtxs;
    if (!list)
        return;
    for (int32_t i = list->nCount - 1; i >= 0; --i) {
        auto* ctx = static_cast<tVIDEORENDERCTX**>(list->pItems)[i];
        NkList_DeleteList(list, i, 1, 0);
        if (ctx) {
            DeleteCriticalSection(&ctx->cs);
            Mem_Free(ctx);
        }
    }
    NkList_Destroy(list);
    project->pVideoCtxs = nullptr;
}

int32_t Project_GetVideoCtxCount(tPROJECT* project, int render)
{
    if (render || !project || !project->pVideoCtxs)
        return 0;
    return project->pVideoCtxs->nCount;
}

tVIDEORENDERCTX* Project_GetVideoCtx(tPROJECT* project, int32_t index)
{
    if (!project || !project->pVideoCtxs || index < 0 || index >= project->pVideoCtxs->nCount)
        return nullptr;
    return static_cast<tVIDEORENDERCTX**>(project->pVideoCtxs->pItems)[index];
}

NKRESULT VideoCtx_Rebuild(tPROJECT* project, const tVIDEOCTXFORMAT* format, int32_t index)
{
    tVIDEORENDERCTX* ctx = Project_GetVideoCtx(project, index);
    if (!ctx)
        return NK_E_INVALIDARG;
    EnterCriticalSection(&ctx->cs);
    if (format)
        ctx->format = *format;
    ctx->anCached[0] = ctx->anCached[1] = ctx->anCached[2] = -1;
    tVIDEOCTXFORMAT& f = ctx->format;
    f.nEffQuality = f.bPreviewMode ? f.nPreviewQuality : f.nRenderQuality;
    int32_t d = f.nEffQuality == 1 ? 2 : 1;
    int32_t dx = f.bPreviewMode ? d * (f.nDivisorX > 0 ? f.nDivisorX : 1) : 1;
    int32_t dy = f.bPreviewMode ? d * (f.nDivisorY > 0 ? f.nDivisorY : 1) : 1;
    f.nEffWidth = f.nWidth / dx > 0 ? f.nWidth / dx : 1;
    f.nEffHeight = f.nHeight / dy > 0 ? f.nHeight / dy : 1;
    f.dEffFrameRate = f.timing.dFrameRate / (f.nFieldCount > 0 ? f.nFieldCount : 1);
    ctx->bValid = 1;
    LeaveCriticalSection(&ctx->cs);
    return NK_S_OK;
}

double VideoCtx_GetFormat(tPROJECT* project, int32_t index, int32_t* pixelType, tVIDEOFORMATDESC* timing,
                          SIZE* size)
{
    tVIDEORENDERCTX* ctx = Project_GetVideoCtx(project, index);
    if (!ctx)
        return 0.0;
    EnterCriticalSection(&ctx->cs);
    const tVIDEOCTXFORMAT& f = ctx->format;
    if (pixelType)
        *pixelType = f.nPixelType;
    if (timing)
        *timing = f.timing;
    if (size)
        *size = SIZE{f.nWidth, f.nHeight};
    double rate = f.dEffFrameRate > 0.0 ? f.dEffFrameRate : f.timing.dFrameRate;
    LeaveCriticalSection(&ctx->cs);
    return rate;
}
