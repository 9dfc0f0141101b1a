/*
 * Builds the list of render contexts of a project and moves each between valid and released. A
 * setter changes the format block through Change, whose release in mode 1 drops the working
 * objects and runs VideoCtx_Rebuild once the last nested user is gone. The rebuild derives the
 * effective size, rate and quality, fills in the cache configuration, calls the build hook and
 * signals the context's event. Rendering threads sleep on that event in VideoCtx_WaitValid. The
 * whole scheme leans on the critical section being re-entrant, since release and rebuild acquire
 * the context again while the caller still holds it.
 */
#include "model/video_ctx.h"

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "nklist.h"

#include <cstring>

namespace {

// One table serves the contexts of all projects. It is read at the moment of a build or release,
// so installing hooks does not rebuild contexts that are already valid.
tVIDEOCTXHOOKS g_Hooks = {};

constexpr uint32_t kGenVideoSwitch = 0x10000;

// Clears the whole descriptor first, so a caller has to set its further fields (nReserved2,
// dExtra) afterwards. A pixel aspect of zero or below becomes 1.0, which keeps the display aspect
// usable.
void InitTiming(tVIDEOFORMATDESC* desc, double frameRate, int32_t code, double pixelAspect)
{
    std::memset(desc, 0, sizeof(*desc));
    desc->cbSize = 64;
    desc->nReserved1 = -1;
    desc->nCode = code;
    desc->dFrameRate = frameRate;
    desc->dPixelAspect = pixelAspect > 0.0 ? pixelAspect : 1.0;
}

// Called with the context's lock held, so the flag and the event change together for anyone who
// tests the flag under that lock.
void SetValid(tVIDEORENDERCTX* ctx, bool valid)
{
    ctx->bValid.store(valid ? 1 : 0, std::memory_order_release);
    if (ctx->hValid)
        valid ? SetEvent(ctx->hValid) : ResetEvent(ctx->hValid);
}

// The context must be out of the list and its lock free. Placement new built it in a Mem_Alloc
// block, hence the explicit destructor call before Mem_Free.
void FreeContext(tVIDEORENDERCTX* ctx)
{
    if (ctx->hValid)
        CloseHandle(ctx->hValid);
    DeleteCriticalSection(&ctx->cs);
    ctx->~tVIDEORENDERCTX();
    Mem_Free(ctx);
}

// The settings setters: acquire in mode 1, change, release with rebuild.
template <class F>
NKRESULT Change(tPROJECT* project, int32_t index, F&& change)
{
    // Inside an outer mode-1 acquisition by the same thread the user count only falls from 2 to 1
    // at the release, so nothing is rebuilt yet. Several setters can thus be wrapped in one
    // acquire and release, at the cost of a single rebuild.
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, index, 1);
    if (!ctx)
        return NK_E_INVALIDARG;
    change(ctx->format);
    return VideoCtx_Release(project, ctx, 1, 1);
}

// Returns the value by copy, so it outlives the lock. A missing context gives a value-initialised
// result, 0 or 0.0, which callers cannot tell from a stored zero.
template <class F>
auto Read(tPROJECT* project, int32_t index, F&& read) -> decltype(read(std::declval<tVIDEOCTXFORMAT&>()))
{
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, index, 0);
    if (!ctx)
        return decltype(read(std::declval<tVIDEOCTXFORMAT&>()))();
    auto value = read(ctx->format);
    VideoCtx_Release(project, ctx, 0, 0);
    return value;
}

// Needs the effective size, so it runs after the rebuild has derived it. Only the first cache of
// context 0 can get a memory budget, and only while the preference allows dynamic caching.
void ComputeCaches(tVIDEORENDERCTX* ctx)
{
    const tVIDEOCTXFORMAT& f = ctx->format;
    const tPREFS& p = g_Prefs;
    uint32_t budget = ctx->nIndex == 0 && p.enableDynamicVideoCaching ? p.cbMaxVideoRamBuffer : 0;
    ctx->aCaches[0] = {10, f.nPixelType, f.nEffWidth, f.nEffHeight, budget};
    ctx->aCaches[1] = {7, f.nPixelType, f.nEffWidth, f.nEffHeight, 0};
    ctx->aCaches[2] = {7, f.nPixelType, 0, 0, 0};
    ctx->aCaches[3] = {4, f.nPixelType4, f.nEffWidth, f.nEffHeight, 0};
}

} // namespace

void VideoCtx_SetHooks(const tVIDEOCTXHOOKS* hooks)
{
    g_Hooks = hooks ? *hooks : tVIDEOCTXHOOKS{};
}

// Fields not assigned below stay 0 from the memset, among them bPreviewMode and dwOptionsB. A new
// context therefore starts at full size with the render quality as its effective one.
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
    // Packs four preferences into bits 1 to 4: with the first and third on, the word is 0x2 | 0x8
    // = 0xA.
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

// The contexts come out configured but not built. They stay invalid until
// Project_SetVideoCtxIndex, Project_ResetVideoBuffers or a setter rebuilds them.
NKRESULT Project_CreateVideoCtxs(tPROJECT* project)
{
    NKRESULT hr = Model_CreateList(&project->pVideoCtxs, 4, 4, 4, 0);
    if (NK_FAILED(hr))
        return hr;
    int32_t outputs = ModelHook_VideoOutputCount(0);
    for (int32_t i = 0; i < outputs; ++i) {
        void* block = Mem_Alloc(sizeof(tVIDEORENDERCTX));
        if (!block)
            return NK_E_OUTOFMEMORY;
        // The parentheses value-initialise the struct, so the user count, the valid flag and the
        // cache pointers all start at zero.
        auto* ctx = new (block) tVIDEORENDERCTX();
        // Must match the context's position in the list, because VideoCtx_Release finds the
        // context again through this index.
        ctx->nIndex = i;
        InitializeCriticalSection(&ctx->cs);
        ctx->hValid = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        VideoCtx_InitFormat(&ctx->format);
        hr = ctx->hValid ? NkList_InsertList(project->pVideoCtxs, -1, &ctx, 1) : NK_E_OUTOFMEMORY;
        if (NK_FAILED(hr)) {
            // This context never reached the list, so Project_DestroyVideoCtxs would not find it
            // and it has to be freed here.
            FreeContext(ctx);
            return hr;
        }
    }
    project->nRenderCtxIndex = -1;
    project->nPreviewCtxIndex = outputs > 0 ? 0 : -1;
    return NK_S_OK;
}

// No other thread may still hold or wait for a context, since its lock and event are destroyed
// here.
void Project_DestroyVideoCtxs(tPROJECT* project)
{
    tNKLIST* list = project->pVideoCtxs;
    if (!list)
        return;
    for (int32_t i = list->nCount - 1; i >= 0; --i) {
        auto* ctx = static_cast<tVIDEORENDERCTX**>(list->pItems)[i];
        // Has to come before the list entry is deleted, as it looks the context up by index. Going
        // from last to first keeps the remaining indices right.
        VideoCtx_ReleaseBuffers(project, i);
        NkList_DeleteList(list, i, 1, 0);
        if (ctx)
            FreeContext(ctx);
    }
    NkList_Destroy(list);
    project->pVideoCtxs = nullptr;
}

// Asking for the render count gives 0, in line with the render index that is always -1.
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

int32_t Project_GetVideoCtxIndex(tPROJECT* project, int render)
{
    if (!project)
        return -1;
    return render ? project->nRenderCtxIndex : project->nPreviewCtxIndex;
}

int32_t Project_SetVideoCtxIndex(tPROJECT* project, int32_t index, int render)
{
    if (!project)
        return -1;
    if (render) {
        // No context is kept for rendering: the index is clamped to the empty range.
        project->nRenderCtxIndex = -1;
        return -1;
    }
    int32_t count = Project_GetVideoCtxCount(project, 0);
    if (project->nPreviewCtxIndex >= 0 && project->nPreviewCtxIndex < count)
        VideoCtx_ReleaseBuffers(project, index);
    // With one context, 5 becomes 0 and -3 becomes -1. With none, everything becomes -1 and the
    // rebuild below is skipped.
    if (index > count - 1)
        index = count - 1;
    if (index < -1)
        index = -1;
    project->nPreviewCtxIndex = index;
    if (index >= 0)
        VideoCtx_Rebuild(project, nullptr, index);
    return index;
}

NKRESULT Project_ResetVideoBuffers(tPROJECT* project)
{
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < Project_GetVideoCtxCount(project, 0); ++i) {
        tVIDEORENDERCTX* ctx = Project_GetVideoCtx(project, i);
        // Held across both calls so that no rendering thread gets in between the release and the
        // rebuild. Contexts other than the preview one are left invalid, and only the preview
        // rebuild's result is returned.
        EnterCriticalSection(&ctx->cs);
        VideoCtx_ReleaseBuffers(project, i);
        if (i == project->nPreviewCtxIndex)
            hr = VideoCtx_Rebuild(project, nullptr, i);
        LeaveCriticalSection(&ctx->cs);
    }
    return hr;
}

// Pair it with VideoCtx_Release on the same thread and with the same mode: the release works out
// from those two whether there is a lock to leave.
tVIDEORENDERCTX* VideoCtx_Acquire(tPROJECT* project, int32_t index, int mode)
{
    tVIDEORENDERCTX* ctx = Project_GetVideoCtx(project, index);
    if (!ctx)
        return nullptr;
    // The user-interface thread is the only one that changes contexts: its reads need no lock.
    if (mode == 0 && App_IsUIThread())
        return ctx;
    EnterCriticalSection(&ctx->cs);
    if (mode == 1) {
        // Changed only under the lock, which a mode-1 holder keeps until its release. A count
        // above 1 therefore means nested acquisitions on one thread, not several threads.
        ++ctx->nUsers;
        ++ctx->nChangeCount;
    }
    return ctx;
}

// The result is the rebuild's when one ran, otherwise NK_S_OK. A null context is accepted and does
// nothing.
NKRESULT VideoCtx_Release(tPROJECT* project, tVIDEORENDERCTX* ctx, int mode, int rebuild)
{
    if (!ctx)
        return NK_S_OK;
    NKRESULT hr = NK_S_OK;
    if (mode == 1) {
        --ctx->nUsers;
        if (rebuild && ctx->nUsers == 0) {
            // Remembered before the rebuild, which derives nEffQuality anew. Changing the render
            // quality while preview mode is on leaves the effective quality alone and so raises no
            // change flag.
            int32_t quality = ctx->format.nEffQuality;
            VideoCtx_ReleaseBuffers(project, ctx->nIndex);
            hr = VideoCtx_Rebuild(project, nullptr, ctx->nIndex);
            if (ctx->format.nEffQuality != quality)
                Model_OrChanges(project, PRJCHG_VIDEOQUALITY);
        }
    } else if (App_IsUIThread()) {
        return NK_S_OK;   // nothing was entered
    }
    LeaveCriticalSection(&ctx->cs);
    return hr;
}

NKRESULT VideoCtx_ReleaseByIndex(tPROJECT* project, int32_t index, int mode, int rebuild)
{
    tVIDEORENDERCTX* ctx = Project_GetVideoCtx(project, index);
    return ctx ? VideoCtx_Release(project, ctx, mode, rebuild) : NK_E_INVALIDARG;
}

// Does not release the old working objects; callers here run VideoCtx_ReleaseBuffers first. A null
// format keeps the current settings and only derives the rest again.
NKRESULT VideoCtx_Rebuild(tPROJECT* project, const tVIDEOCTXFORMAT* format, int32_t index)
{
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, index, 1);
    if (!ctx)
        return NK_E_INVALIDARG;
    if (format)
        ctx->format = *format;
    ctx->anCached[0] = ctx->anCached[1] = ctx->anCached[2] = -1;
    tVIDEOCTXFORMAT& f = ctx->format;
    f.nEffQuality = f.bPreviewMode ? f.nPreviewQuality : f.nRenderQuality;
    int32_t d = f.nEffQuality == VIDEOQUALITY_DRAFT ? 2 : 1;
    // Scaling applies in preview mode only, and draft quality doubles the divisors. For 1920 x
    // 1080 with divisors of 2 in draft, both become 4 and the effective size is 480 x 270. The
    // lines below keep at least one pixel each way.
    int32_t dx = f.bPreviewMode ? d * (f.nDivisorX > 0 ? f.nDivisorX : 1) : 1;
    int32_t dy = f.bPreviewMode ? d * (f.nDivisorY > 0 ? f.nDivisorY : 1) : 1;
    f.nEffWidth = f.nWidth / dx > 0 ? f.nWidth / dx : 1;
    f.nEffHeight = f.nHeight / dy > 0 ? f.nHeight / dy : 1;
    f.dEffFrameRate = f.timing.dFrameRate / (f.nFieldCount > 0 ? f.nFieldCount : 1);
    std::memset(ctx->scratch, 0, sizeof(ctx->scratch));
    ComputeCaches(ctx);
    NKRESULT hr = g_Hooks.pfnBuild ? g_Hooks.pfnBuild(ctx) : NK_S_OK;
    // Kept even when the build fails, because VideoCtx_WaitValid reports it once its time has run
    // out.
    ctx->hrBuild = hr;
    ctx->nBuilds.fetch_add(1, std::memory_order_relaxed);
    if (NK_SUCCEEDED(hr))
        SetValid(ctx, true);
    else
        VideoCtx_ReleaseBuffers(project, index);
    // Rebuild is 0 here, since this is the rebuild itself; asking for another would recurse.
    VideoCtx_Release(project, ctx, 1, 0);
    return hr;
}

void VideoCtx_ReleaseBuffers(tPROJECT* project, int32_t index)
{
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, index, 1);
    if (!ctx)
        return;
    // The context is marked invalid before anything is torn down, and the pointers are cleared
    // only after the hook, which may still need them to free what they refer to.
    SetValid(ctx, false);
    if (g_Hooks.pfnRelease)
        g_Hooks.pfnRelease(ctx);
    ctx->apFrameCaches[0] = ctx->apFrameCaches[1] = ctx->apFrameCaches[2] = ctx->apFrameCaches[3] = nullptr;
    ctx->pWorking = nullptr;
    VideoCtx_Release(project, ctx, 1, 0);
}

// A timeout of 0 tests the context once without sleeping. Apart from the user-interface thread,
// the caller gets the context with its lock held and must release it.
NKRESULT VideoCtx_WaitValid(tPROJECT* project, int32_t index, DWORD timeoutMs, tVIDEORENDERCTX** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    tVIDEORENDERCTX* ctx = Project_GetVideoCtx(project, index);
    if (!ctx)
        return NK_E_INVALIDARG;
    DWORD start = GetTickCount();
    for (;;) {
        EnterCriticalSection(&ctx->cs);
        if (ctx->bValid.load(std::memory_order_acquire)) {
            // Entered, released with mode 0; the user-interface thread reads without the lock.
            if (App_IsUIThread())
                LeaveCriticalSection(&ctx->cs);
            *out = ctx;
            return NK_S_OK;
        }
        NKRESULT last = ctx->hrBuild;
        LeaveCriticalSection(&ctx->cs);
        // Unsigned subtraction stays right when the tick counter wraps. The next wait gets only
        // what is left: with a limit of 500 ms and 120 spent, 380.
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs)
            return NK_FAILED(last) ? last : NK_E_VIDEOCTXTIMEOUT;
        // A rebuild sets the event when it succeeds; a failed one leaves the wait to run out.
        WaitForSingleObject(ctx->hValid, timeoutMs == INFINITE ? INFINITE : timeoutMs - spent);
    }
}

// Gives the full frame size, not the scaled preview size, while the returned rate is the effective
// one when that is above zero. Null outputs are skipped.
double VideoCtx_GetFormat(tPROJECT* project, int32_t index, int32_t* pixelType, tVIDEOFORMATDESC* timing,
                          SIZE* size)
{
    tVIDEORENDERCTX* ctx = Project_GetVideoCtx(project, index);
    if (!ctx)
        return 0.0;
    // Read under the lock whatever the thread: callers hand the values to other threads.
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

NKRESULT VideoCtx_SetFormat(tPROJECT* project, int32_t index, int32_t pixelType, const tVIDEOFORMATDESC* timing,
                            const SIZE* size, double frameRate)
{
    // A pixel type of 0, a null pointer or a rate not above zero leaves that setting as it is. The
    // separate rate is applied last and wins over the one in timing: 25 in timing with a frameRate
    // of 30 gives 30.
    NKRESULT hr = Change(project, index, [&](tVIDEOCTXFORMAT& f) {
        if (pixelType)
            f.nPixelType = pixelType;
        if (timing) {
            f.timing = *timing;
            f.dEffFrameRate = timing->dFrameRate / (f.nFieldCount > 0 ? f.nFieldCount : 1);
        }
        if (size) {
            f.nWidth = size->cx;
            f.nHeight = size->cy;
        }
        if (frameRate > 0.0) {
            f.timing.dFrameRate = frameRate;
            f.dEffFrameRate = frameRate;
        }
    });
    Model_OrChanges(project, PRJCHG_VIDEOCTX);
    return hr;
}

double VideoCtx_GetFrameRate(tPROJECT* project, int32_t index)
{
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, index, 0);
    if (!ctx)
        return 0.0;
    // The default is stored as well as returned, and lasts until a rebuild derives the rate again
    // from the timing.
    if (ctx->format.dEffFrameRate <= 0.0)
        ctx->format.dEffFrameRate = g_Prefs.defaultFrameRate;
    double rate = ctx->format.dEffFrameRate;
    VideoCtx_Release(project, ctx, 0, 0);
    return rate;
}

// Width times pixel aspect over height: 1440 x 1080 with a pixel aspect of 4/3 gives about 1.78. A
// height of 0 gives 0.0 instead of dividing.
double VideoCtx_GetDisplayAspect(tPROJECT* project, int32_t index)
{
    return Read(project, index, [](tVIDEOCTXFORMAT& f) {
        return f.nHeight > 0 ? f.nWidth * f.timing.dPixelAspect / f.nHeight : 0.0;
    });
}

// Without full this returns the effective quality, which equals the preview quality only in
// preview mode. VideoCtx_SetQuality without full writes the preview quality in either mode.
int32_t VideoCtx_GetQuality(tPROJECT* project, int32_t index, int full)
{
    return Read(project, index, [full](tVIDEOCTXFORMAT& f) { return full ? f.nRenderQuality : f.nEffQuality; });
}

NKRESULT VideoCtx_SetQuality(tPROJECT* project, int32_t index, int32_t value, int full)
{
    NKRESULT hr = Change(project, index, [&](tVIDEOCTXFORMAT& f) { (full ? f.nRenderQuality : f.nPreviewQuality) = value; });
    // Success is reported as NK_S_FALSE, so callers should test with NK_FAILED rather than compare
    // with NK_S_OK.
    return NK_FAILED(hr) ? hr : NK_S_FALSE;
}

NKRESULT VideoCtx_GetPreviewScale(tPROJECT* project, int32_t index, POINT* divisors, int32_t* quality,
                                  int32_t* previewMode)
{
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, index, 0);
    if (!ctx)
        return NK_E_INVALIDARG;
    const tVIDEOCTXFORMAT& f = ctx->format;
    // The divisors returned include the draft doubling, while VideoCtx_SetPreviewScale stores them
    // without it: a stored 2 x 2 in draft reads as 4 x 4.
    int32_t d = f.nPreviewQuality == VIDEOQUALITY_DRAFT ? 2 : 1;
    if (divisors)
        *divisors = POINT{f.nDivisorX * d, f.nDivisorY * d};
    if (quality)
        *quality = f.nPreviewQuality;
    if (previewMode)
        *previewMode = f.bPreviewMode;
    VideoCtx_Release(project, ctx, 0, 0);
    return NK_S_OK;
}

NKRESULT VideoCtx_SetPreviewScale(tPROJECT* project, int32_t index, const POINT* divisors, int32_t quality,
                                  int32_t previewMode)
{
    return Change(project, index, [&](tVIDEOCTXFORMAT& f) {
        // Null divisors keep the stored ones, and values below 1 become 1. The quality and the
        // mode are written on every call.
        if (divisors) {
            f.nDivisorX = divisors->x > 0 ? divisors->x : 1;
            f.nDivisorY = divisors->y > 0 ? divisors->y : 1;
        }
        f.nPreviewQuality = quality;
        f.bPreviewMode = previewMode;
    });
}

NKRESULT VideoCtx_GetRenderOptions(tPROJECT* project, int32_t index, int32_t* option1, double* option2,
                                   int32_t* option3)
{
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, index, 0);
    if (!ctx)
        return NK_E_INVALIDARG;
    if (option1)
        *option1 = ctx->format.nRenderOption1;
    if (option2)
        *option2 = ctx->format.dRenderOption2;
    if (option3)
        *option3 = ctx->format.nRenderOption3;
    VideoCtx_Release(project, ctx, 0, 0);
    return NK_S_OK;
}

NKRESULT VideoCtx_SetRenderOptions(tPROJECT* project, int32_t index, int32_t option1, double option2,
                                   int32_t option3)
{
    Model_OrChanges(project, PRJCHG_VIDEOCTX);
    return Change(project, index, [&](tVIDEOCTXFORMAT& f) {
        f.nRenderOption1 = option1;
        f.dRenderOption2 = option2;
        f.nRenderOption3 = option3;
    });
}

namespace {

// Points into the format block, so use the result only while the context is acquired. Kinds
// outside the four give null.
tMODELCOLOR* ColorOf(tVIDEOCTXFORMAT& f, int32_t kind)
{
    switch (kind) {
    case VIDEOCOLOR_BACKGROUND: return &f.background;
    case VIDEOCOLOR_FADETOP:    return &f.fadeTop;
    case VIDEOCOLOR_FADEBOTTOM: return &f.fadeBottom;
    case VIDEOCOLOR_ERROR:      return &f.errorColor;
    default:                    return nullptr;
    }
}

} // namespace

NKRESULT VideoCtx_GetColor(tPROJECT* project, int32_t index, int32_t kind, tMODELCOLOR* color)
{
    if (!color)
        return NK_E_POINTER;
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, index, 0);
    if (!ctx)
        return NK_E_INVALIDARG;
    // For an unknown kind the caller's colour is left untouched and the result is NK_S_FALSE.
    // After the release the pointer is only tested, not read.
    const tMODELCOLOR* c = ColorOf(ctx->format, kind);
    if (c)
        *color = *c;
    VideoCtx_Release(project, ctx, 0, 0);
    return c ? NK_S_OK : NK_S_FALSE;
}

NKRESULT VideoCtx_SetColor(tPROJECT* project, int32_t index, int32_t kind, const tMODELCOLOR* color)
{
    Model_OrChanges(project, PRJCHG_VIDEOCTX);
    return Change(project, index, [&](tVIDEOCTXFORMAT& f) {
        tMODELCOLOR* c = ColorOf(f, kind);
        // An unknown kind or a null colour changes nothing, yet the release still rebuilds the
        // context.
        if (c && color)
            *c = *color;
    });
}

int32_t VideoCtx_GetDeinterlaceMethod(tPROJECT* project, int32_t index)
{
    return Read(project, index, [](tVIDEOCTXFORMAT& f) { return f.nDeinterlace; });
}

NKRESULT VideoCtx_SetDeinterlaceMethod(tPROJECT* project, int32_t index, int32_t method)
{
    return Change(project, index, [&](tVIDEOCTXFORMAT& f) { f.nDeinterlace = method; });
}

int VideoCtx_GetFlagBit1(tPROJECT* project, int32_t index)
{
    return Read(project, index, [](tVIDEOCTXFORMAT& f) { return (f.dwOptionsB & VIDEOOPT_MUTED) ? 1 : 0; });
}

// Sets or clears one bit and leaves the rest of the option word alone. Like the other setters it
// goes through a full release and rebuild.
NKRESULT VideoCtx_SetFlagBit1(tPROJECT* project, int32_t index, int on)
{
    NKRESULT hr = Change(project, index, [&](tVIDEOCTXFORMAT& f) {
        f.dwOptionsB = on ? f.dwOptionsB | VIDEOOPT_MUTED : f.dwOptionsB & ~VIDEOOPT_MUTED;
    });
    Model_OrChanges(project, PRJCHG_SOLOMUTE);
    return hr;
}

int VideoCtx_GetFlagBit2(tPROJECT* project, int32_t index)
{
    return Read(project, index, [](tVIDEOCTXFORMAT& f) { return (f.dwOptionsB & VIDEOOPT_SWITCH) ? 1 : 0; });
}

NKRESULT VideoCtx_SetFlagBit2(tPROJECT* project, int32_t index, int on)
{
    NKRESULT hr = Change(project, index, [&](tVIDEOCTXFORMAT& f) {
        f.dwOptionsB = on ? f.dwOptionsB | VIDEOOPT_SWITCH : f.dwOptionsB & ~VIDEOOPT_SWITCH;
    });
    // Reported through the general change flags, unlike the mute bit above, which goes through the
    // project's change flags.
    Model_OrGeneralChanges(kGenVideoSwitch);
    return hr;
}
