// The video render engine: a frame of the current project for one output. Under the project's
// shared lock it cooks the frame's slices; without it, holding the output's render context, it
// renders them into a frame of the context's output cache, or finds the frame there by its key.
#include "video/video_engine.h"

#include "framework/mem.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/video_ctx.h"
#include "nkerror.h"
#include "nkfileio.h"
#include "video/compose.h"
#include "video/render_slice.h"
#include "video/video_pixels.h"

#include <string.h>

#include <algorithm>
#include <new>

namespace {

// Snapshots taken again when the context keeps changing before the frame is given up.
const int32_t kMaxRetries = 200;
// How long a render waits for a context that is being rebuilt.
const DWORD kValidWaitMs = 5000;

struct tVIDEOENGINE {
    CRITICAL_SECTION lock;   // one frame render at a time
    tRENDERSLICELIST slices;
    tRENDERSLICELIST auxSlices;
    tVIDEORENDERSTATS last;
};

tVIDEOENGINE* g_VideoEngine;
int64_t (*g_Clock)();
CRITICAL_SECTION g_CreateLock;
bool g_CreateLockReady = [] {
    InitializeCriticalSection(&g_CreateLock);
    return true;
}();

int64_t NowMicroseconds()
{
    if (g_Clock)
        return g_Clock();
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<int64_t>(static_cast<double>(c.QuadPart) * 1e6 / static_cast<double>(f.QuadPart));
}

int64_t Nearest(double v)
{
    return static_cast<int64_t>(v + 0.5);
}

uint32_t ColourWord(const tMODELCOLOR& c)
{
    auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (b(c.a) << 24) | (b(c.r) << 16) | (b(c.g) << 8) | b(c.b);
}

bool HasVideoTrack(tPROJECT* project)
{
    tNKLIST* list = Project_GetTracks(project);
    for (int32_t i = 0; list && i < list->nCount; ++i)
        if (static_cast<tTRACK**>(list->pItems)[i]->nType == TRACKTYPE_VIDEO)
            return true;
    return false;
}

// The engine record, made on first need when the program did not create it (a test, a tool).
tVIDEOENGINE* Engine()
{
    if (!g_VideoEngine)
        VideoEngine_Create();
    return g_VideoEngine;
}

// Plans the frame's slices: one for a progressive frame, two fields for a frame rendered as two
// fields at full size and good quality (one plain frame when both fields are the same picture).
NKRESULT PlanSlices(tPROJECT* project, const tRENDERSETTINGS* s, int64_t frame, tRENDERSLICELIST* list,
                    int fullProcessing)
{
    const bool fullSize = g_BusyCount.load(std::memory_order_relaxed) > 0 ||
                          (!s->format.bPreviewMode || (s->format.nDivisorX <= 1 && s->format.nDivisorY <= 1));
    const int32_t order = s->format.timing.nCode;
    const bool fields = (order == 1 || order == 2) && fullSize && s->format.nEffQuality >= VIDEOQUALITY_GOOD;
    try {
        list->emplace_back();
        if (!fields) {
            const int32_t mode = s->format.nEffQuality >= VIDEOQUALITY_GOOD && fullSize ? 1 : 0;
            return RenderSlice_Build(&list->back(), project, s, frame, frame, mode, 0, 0, fullProcessing);
        }
        NKRESULT hr = RenderSlice_Build(&list->back(), project, s, frame, frame, order == 1 ? 2 : 3, 0, 0,
                                        fullProcessing);
        if (NK_FAILED(hr))
            return hr;
        list->emplace_back();
        hr = RenderSlice_Build(&list->back(), project, s, frame, frame, order == 1 ? 3 : 2, 1, 0, fullProcessing);
        if (NK_FAILED(hr))
            return hr;
        tRENDERSLICE& a = (*list)[0];
        tRENDERSLICE& b = (*list)[1];
        if (RenderSlice_GetKey(&a) == RenderSlice_GetKey(&b) && !a.timeVaryingNodes && !b.timeVaryingNodes &&
            !a.fieldSensitiveNodes && !b.fieldSensitiveNodes) {
            a.fieldMode = 0;
            b.duplicateField = 1;
        }
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

// Takes the output's context for a frame: the settings copied, the slices cooked under the
// project's shared lock. 0 with the context held, 1 when there is nothing to render.
NKRESULT AcquireRenderContext(tVIDEOENGINE* engine, tPROJECT* project, int64_t frame, int32_t output,
                              tVIDEORENDERCTX** out, int64_t* start, uint32_t* errorColour)
{
    *out = nullptr;
    for (int32_t attempt = 0;; ++attempt) {
        if (attempt > kMaxRetries)
            return NK_E_VIDEOCTXBUSY;
        engine->last.retries = attempt;
        tVIDEORENDERCTX* ctx = nullptr;
        NKRESULT hr = VideoCtx_WaitValid(project, output, kValidWaitMs, &ctx);
        if (NK_FAILED(hr)) {
            tMODELCOLOR c = {};
            if (NK_SUCCEEDED(VideoCtx_GetColor(project, output, VIDEOCOLOR_ERROR, &c)) && errorColour)
                *errorColour = ColourWord(c);
            return hr;
        }
        const LONG changes = ctx->nChangeCount;
        tRENDERSETTINGS settings = {};
        settings.format = ctx->format;
        settings.sliceRate = ctx->format.timing.dFrameRate;
        VideoCtx_Release(project, ctx, 0, 0);
        const double rate = settings.format.timing.dFrameRate > 0 ? settings.format.timing.dFrameRate : 25.0;
        *start = Nearest(static_cast<double>(frame) / rate * 1e7);

        NKRESULT built = NK_S_OK;
        {
            CProjectLock lock(project, 0);
            CParamSet* ps = Project_GetParamSet(project);
            const bool bypassed = (settings.format.dwOptionsB & VIDEOOPT_SWITCH) != 0;
            if (!HasVideoTrack(project) || (settings.format.dwOptionsB & VIDEOOPT_MUTED) ||
                (!bypassed && ps && ParamSet_IsAutomated(ps, PARAM_MUTE, 0) &&
                 ParamSet_GetValueAt(ps, PARAM_MUTE, 0, *start) != 0)) {
                built = NK_S_FALSE;
            } else {
                built = PlanSlices(project, &settings, frame, &engine->slices, 1);
            }
        }
        if (built == NK_S_FALSE)
            return NK_S_FALSE;
        // Held again; the frame is good when nothing changed the context meanwhile.
        ctx = VideoCtx_Acquire(project, output, 0);
        if (!ctx)
            return NK_E_INVALIDARG;
        const bool valid = ctx->bValid.load(std::memory_order_acquire) != 0;
        if (valid && ctx->nChangeCount == changes && NK_SUCCEEDED(built)) {
            *out = ctx;
            return NK_S_OK;
        }
        if (valid && ctx->nChangeCount == changes) {
            if (errorColour)
                *errorColour = ColourWord(ctx->format.errorColor);
            VideoCtx_Release(project, ctx, 0, 0);
            return built;
        }
        VideoCtx_Release(project, ctx, 0, 0);
        RenderSliceList_Free(&engine->slices);
        Sleep(1);
    }
}

// Renders the planned slices (held context): from the output cache when it holds the key.
NKRESULT RenderSlices(tVIDEOENGINE* engine, tVIDEORENDERCTX* ctx, int64_t start, uint32_t key,
                      tFRAMECACHEENTRY** out, tFRAMEALLOCFAILURE* failure)
{
    *out = nullptr;
    tFRAMECACHE* oc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_OUTPUT);
    if (!oc)
        return NK_E_OUTOFMEMORY;
    if (oc->flags & FRAMECACHE_ENABLED) {
        if (tFRAMECACHEENTRY* hit = FrameCache_FindByKey(oc, 1, key)) {
            ++hit->hits;
            engine->last.cacheHit = 1;
            *out = hit;
            return NK_S_OK;
        }
    }
    FrameCache_SetPosition(oc, start);
    tFRAMECACHEENTRY* first = nullptr;
    int32_t rendered = 0;
    for (tRENDERSLICE& s : engine->slices) {
        if (s.duplicateField)
            continue;
        tFRAMECACHEENTRY* e = nullptr;
        NKRESULT hr = Composite_RenderSlice(ctx, &s, &e, failure);
        if (NK_FAILED(hr)) {
            if (first)
                FrameEntry_Release(first);
            return hr;
        }
        ++rendered;
        if (!first) {
            first = e;
        } else {
            Composite_MergeFields(first, e, s.fieldMode == 3);
            FrameEntry_Release(e);
        }
    }
    engine->last.slices = rendered;
    if (!first)
        return NK_S_FALSE;
    *out = first;
    return NK_S_OK;
}

// Keeps a frame that rendered slower than real time in the output cache.
void CacheOutputFrame(tVIDEORENDERCTX* ctx, tFRAMECACHEENTRY* e, uint32_t key, int64_t start, int64_t microseconds)
{
    tFRAMECACHE* oc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_OUTPUT);
    if (!oc || !(oc->flags & FRAMECACHE_ENABLED) || (e->flags & (FRAMEF_EXTERNAL | FRAMEF_SHARED)) || e->kind)
        return;
    const double rate = ctx->format.timing.dFrameRate > 0 ? ctx->format.timing.dFrameRate : 25.0;
    const int64_t frameMs = std::max<int64_t>(Nearest(10000000.0 / rate) / 10000, 1);
    if (microseconds / 1000 > frameMs)
        FrameCache_Store(oc, e, key, 0, start, FRAMEKIND_OUTPUT);
}

void ReportAllocationFailure(tVIDEORENDERCTX* ctx, const tFRAMEALLOCFAILURE& f)
{
    // Once per rebuild of the context (a rebuild clears the scratch words): the size asked for and
    // the failing thread's stack go to the next error report, and the source cache's frames still
    // in use are given back.
    if (ctx->scratch[0] == static_cast<uint32_t>(f.hr))
        return;
    ctx->scratch[0] = static_cast<uint32_t>(f.hr);
    NkErrorHandler_DetailsAddString(f.hr, L"cxAlloc = %d, cyAlloc = %d, cBuffersAllocated = %d", f.width, f.height,
                                    f.entries);
    for (int i = 0; i < 32; ++i)
        NkErrorHandler_DetailsAddString(f.hr, L"ESP[%02d] = %08X", i, f.stack[i]);
    if (tFRAMECACHE* sc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_SOURCE))
        while (tFRAMECACHEENTRY* e = FrameCache_FindInUse(sc))
            FrameEntry_Release(e);
}

} // namespace

void VideoEngine_SourceFrameRelease(tFRAMECACHEENTRY* entry, void*, void* value2)
{
    if (!entry)
        return;
    if (value2)
        static_cast<INkVideoStream*>(value2)->ReleaseFrame(entry->bits);
    entry->flags &= ~(FRAMEF_SHARED | FRAMEF_TRANSPARENT | FRAMEF_EXTERNAL);
    entry->releaseValue1 = entry->releaseValue2 = nullptr;
    if (entry->useCount > 0)
        --entry->useCount;
}

NKRESULT VideoEngine_Create()
{
    EnterCriticalSection(&g_CreateLock);
    if (!g_VideoEngine) {
        g_VideoEngine = new (std::nothrow) tVIDEOENGINE();
        if (g_VideoEngine)
            InitializeCriticalSection(&g_VideoEngine->lock);
    }
    const bool ok = g_VideoEngine != nullptr;
    LeaveCriticalSection(&g_CreateLock);
    return ok ? NK_S_OK : NK_E_OUTOFMEMORY;
}

void VideoEngine_Destroy()
{
    EnterCriticalSection(&g_CreateLock);
    if (g_VideoEngine) {
        RenderSliceList_Free(&g_VideoEngine->slices);
        RenderSliceList_Free(&g_VideoEngine->auxSlices);
        DeleteCriticalSection(&g_VideoEngine->lock);
        delete g_VideoEngine;
        g_VideoEngine = nullptr;
    }
    LeaveCriticalSection(&g_CreateLock);
}

int VideoEngine_Exists()
{
    return g_VideoEngine != nullptr;
}

void VideoEngine_SetClock(int64_t (*clock)())
{
    g_Clock = clock;
}

void VideoEngine_GetLastStats(tVIDEORENDERSTATS* stats)
{
    if (stats)
        *stats = g_VideoEngine ? g_VideoEngine->last : tVIDEORENDERSTATS{};
}

NKRESULT VideoEngine_BuildContext(tVIDEORENDERCTX* ctx)
{
    for (int32_t i = 0; i < 4; ++i)
        if (!VideoCtx_GetFrameCache(ctx, i))
            return NK_E_OUTOFMEMORY;
    return NK_S_OK;
}

void VideoEngine_ReleaseContext(tVIDEORENDERCTX* ctx)
{
    for (void*& p : ctx->apFrameCaches) {
        auto* cache = static_cast<tFRAMECACHE*>(p);
        if (cache) {
            FrameCache_Free(cache);
            delete cache;
        }
        p = nullptr;
    }
}

NKRESULT VideoEngine_RenderProjectFrame(tPROJECT* project, int64_t frame, int32_t output, BITMAPINFOHEADER** dib,
                                        void** bits, int32_t* stride, tFRAMECACHEENTRY** entry, uint32_t* errorColour,
                                        uint32_t flags, void* passThrough, int direct, int, int32_t)
{
    if (dib)
        *dib = nullptr;
    if (bits)
        *bits = nullptr;
    if (stride)
        *stride = 0;
    if (entry)
        *entry = nullptr;
    if (!project)
        return NK_S_FALSE;
    tVIDEOENGINE* engine = Engine();
    if (!engine)
        return NK_E_OUTOFMEMORY;
    EnterCriticalSection(&engine->lock);
    engine->last = tVIDEORENDERSTATS{};
    const int64_t began = NowMicroseconds();
    tVIDEORENDERCTX* ctx = nullptr;
    int64_t start = 0;
    NKRESULT hr = AcquireRenderContext(engine, project, frame, output, &ctx, &start, errorColour);
    tFRAMECACHEENTRY* result = nullptr;
    if (hr == NK_S_OK) {
        if (direct || ((flags & 2) && passThrough)) {
            // A pass-through of the unprocessed source is not offered: the caller renders.
            hr = NK_S_FALSE;
        } else {
            const uint32_t key = RenderSliceList_GetKey(&engine->slices);
            engine->last.key = key;
            tFRAMEALLOCFAILURE failure = {};
            try {
                hr = RenderSlices(engine, ctx, start, key, &result, &failure);
            } catch (...) {
                hr = NK_E_FAIL;
            }
            if (hr == NK_E_OUTOFMEMORY && failure.hr)
                ReportAllocationFailure(ctx, failure);
            if (hr == NK_S_OK && !engine->last.cacheHit) {
                engine->last.microseconds = NowMicroseconds() - began;
                CacheOutputFrame(ctx, result, key, start, engine->last.microseconds);
            }
        }
        if (hr != NK_S_OK) {
            if (errorColour && NK_FAILED(hr))
                *errorColour = ColourWord(ctx->format.errorColor);
            VideoCtx_Release(project, ctx, 0, 0);
        }
    }
    RenderSliceList_Free(&engine->slices);
    RenderSliceList_Free(&engine->auxSlices);
    if (!engine->last.microseconds)
        engine->last.microseconds = NowMicroseconds() - began;
    LeaveCriticalSection(&engine->lock);
    if (hr == NK_S_OK && result) {
        if (entry)
            *entry = result;
        if (dib)
            *dib = const_cast<BITMAPINFOHEADER*>(FrameEntry_GetHeader(result));
        if (bits)
            *bits = FrameEntry_GetBits(result);
        if (stride)
            *stride = result->stride;
    }
    return hr;
}

NKRESULT VideoEngine_RenderFrame(int64_t frame, int32_t output, BITMAPINFOHEADER** dib, void** bits, int32_t* stride,
                                 tFRAMECACHEENTRY** entry, uint32_t* errorColour, uint32_t flags, void* passThrough,
                                 int direct, int allowPrerender, int32_t auxSource)
{
    return VideoEngine_RenderProjectFrame(g_CurrentProject, frame, output, dib, bits, stride, entry, errorColour, flags,
                                          passThrough, direct, allowPrerender, auxSource);
}

NKRESULT VideoEngine_RenderPreviewFrame(int64_t frame, int64_t, int32_t output, BITMAPINFOHEADER** dib, void*,
                                        void** bits, int32_t* stride, void*, tFRAMECACHEENTRY** entry,
                                        uint32_t* errorColour, uint32_t flags, void* passThrough)
{
    const int allowPrerender = g_BusyCount.load(std::memory_order_relaxed) < 1 || (flags & 2);
    // The split screen is not drawn: no auxiliary source.
    return VideoEngine_RenderFrame(frame, output, dib, bits, stride, entry, errorColour, flags, passThrough, 0,
                                   allowPrerender, -1);
}

NKRESULT VideoEngine_ReleaseProjectFrame(tPROJECT* project, int32_t output, tFRAMECACHEENTRY* entry)
{
    if (entry)
        FrameEntry_Release(entry);
    VideoCtx_ReleaseByIndex(project, output, 0, 0);
    return NK_S_OK;
}

NKRESULT VideoEngine_ReleaseFrame(int32_t output, BITMAPINFOHEADER*, void*, tFRAMECACHEENTRY* entry)
{
    return VideoEngine_ReleaseProjectFrame(g_CurrentProject, output, entry);
}

NKRESULT VideoEngine_DrawSourceFrame(tPROJECT* project, tEVENT* event, int64_t mediaTime,
                                     const BITMAPINFOHEADER* header, void* pixels, const RECT* source, int32_t,
                                     int32_t fieldSelect, int32_t, int32_t reserved)
{
    if (fieldSelect != -1 || reserved != 0)
        return NK_E_NOTIMPL;
    tPIXVIEW dst;
    if (!header || !PixView_FromDib(&dst, header, pixels, 0) || (dst.pixelType != 24 && dst.pixelType < 27))
        return NK_E_INVALIDARG;
    const tPIXCOLOR error = {g_Prefs.videoErrorColor.blue, g_Prefs.videoErrorColor.green, g_Prefs.videoErrorColor.red, 0};
    NKRESULT result = NK_E_FAIL;
    if (mediaTime < 0) {
        Pixels_Fill(&dst, nullptr, error);
        return result;
    }
    tTAKE* take = event ? event->pActiveTake : nullptr;
    tPIXCOLOR fill = {0, 0, 0, 1};
    if (event && event->props.pVideo) {
        const tMODELCOLOR& c = event->props.pVideo->color;
        fill = tPIXCOLOR{c.b, c.g, c.r, c.a};
    }
    if (!take) {
        Pixels_Fill(&dst, nullptr, fill);
        return NK_S_OK;
    }
    CProjectLock lock(project, 0);
    tMEDIASTREAM* stream = take->pMedia ? Media_FindStream(take->pMedia, MEDIASTREAM_VIDEO) : nullptr;
    INkVideoStream* reader = nullptr;
    if (!stream || NK_FAILED(Stream_GetVideoInterface(stream, &reader)) || !reader) {
        Pixels_Fill(&dst, nullptr, fill);
        result = NK_S_FALSE;
        if (stream && Stream_IsOffline(stream))
            Pixels_Fill(&dst, nullptr, error);
        return result;
    }
    const double rate = stream->video.desc.dFrameRate;
    const int64_t n = rate > 0 ? static_cast<int64_t>(static_cast<double>(mediaTime) * 1e-7 * rate + 0.00001) : 0;
    void* frame = nullptr;
    const BITMAPINFOHEADER* fh = nullptr;
    HRESULT hr = reader->GetFrame(n, &frame, nullptr, &fh, nullptr, nullptr, g_Prefs.attempt32BitDecompression ? 8 : 0,
                                  nullptr);
    tPIXVIEW src;
    if (hr == S_OK && frame && fh && PixView_FromDib(&src, fh, frame, 0)) {
        Pixels_Copy(&dst, nullptr, &src, source);
        reader->ReleaseFrame(frame);
        reader->Release();
        return NK_S_OK;
    }
    if (hr == S_OK && frame)
        reader->ReleaseFrame(frame);
    reader->Release();
    Pixels_Fill(&dst, nullptr, error);
    return hr == S_FALSE || Stream_IsOffline(stream) ? NK_S_FALSE : (FAILED(hr) ? hr : NK_E_FAIL);
}
