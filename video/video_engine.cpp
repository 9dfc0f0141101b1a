// The video render engine: a frame of the current project for one output. Under the project's
// shared lock it cooks the frame's slices; without it, holding the output's render context, it
// renders them into a frame of the context's output cache, or finds the frame there by its key.
#include "video/video_engine.h"

#include "framework/helpers.h"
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
#include "nkvideohost.h"
#include "nkvideopreview.h"
#include "resources/command_ids.h"
#include "video/clipboard_source.h"
#include "video/compose.h"
#include "video/motion_blur.h"
#include "video/prerender_cache.h"
#include "video/render_slice.h"
#include "video/video_pixels.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// The plug-in faults the change broadcasts have been told of (any rendering thread).
std::atomic<int32_t> g_ReportedFaults{0};

} // namespace

namespace {

// Snapshots taken again when the context keeps changing before the frame is given up.
const int32_t kMaxRetries = 200;
// How long a render waits for a context that is being rebuilt.
const DWORD kValidWaitMs = 5000;

// One record serves a render from planning to drawing. PlanSlices writes the lists, the flags and
// the accumulators, and RenderSlices reads them back, so they are only meaningful together and
// only while the lock is held. The flags describe the main list; both lists are emptied before the
// lock is left.
struct tVIDEOENGINE {
    CRITICAL_SECTION lock;   // one frame render at a time
    tRENDERSLICELIST slices;
    tRENDERSLICELIST auxSlices;
    tACCUMBUFFER     accum[2];   // the second only for a blurred frame of two fields
    bool             accumulate;   // the planned slices are sub-frame samples
    bool             twoFields;
    // Samples per second of the current plan, set only together with accumulate. RenderSamples
    // divides a sample's index by it to get the sample's time.
    double           sampleRate;
    tVIDEORENDERSTATS last;
    INKVideoOutput*  outputs[2];   // the transport's video outputs
    // Null when it could not be made; a split screen asking for it is then turned off.
    INkVideoStream*  clipboard;    // the clipboard image source (one reference)
    int32_t          outputCount;
};

// Calls back into the application. A hook may be null, so each is tested before it is used.
tVIDEOENGINEHOOKS g_EngineHooks;

tVIDEOENGINE* g_VideoEngine;
// Replaces the performance counter when set; it has to count in microseconds, as the caching
// decision compares its differences with a frame's length.
int64_t (*g_Clock)();
CRITICAL_SECTION g_CreateLock;
// The initialiser is run for its side effect: the lock is set up while the program's statics are
// built, so VideoEngine_Create and VideoEngine_Destroy can enter it without a set-up call.
bool g_CreateLockReady = [] {
    InitializeCriticalSection(&g_CreateLock);
    return true;
}();

// The product is taken in double because the count times a million could overflow 64 bits. With a
// 10 MHz counter, 25,000,000 counts give 2,500,000 microseconds.
int64_t NowMicroseconds()
{
    if (g_Clock)
        return g_Clock();
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<int64_t>(static_cast<double>(c.QuadPart) * 1e6 / static_cast<double>(f.QuadPart));
}

// The cast cuts toward zero, so this rounds to the nearest only for values from zero up: 2.4 gives
// 2 and 2.5 gives 3.
int64_t Nearest(double v)
{
    return static_cast<int64_t>(v + 0.5);
}

// Packs alpha, red, green and blue from the top byte down. Channels are clamped first so that none
// spills into its neighbour: 0.5 becomes 128, and opaque red becomes 0xFFFF0000.
uint32_t ColourWord(const tMODELCOLOR& c)
{
    auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (b(c.a) << 24) | (b(c.r) << 16) | (b(c.g) << 8) | b(c.b);
}

// Walks the project's own track list, so the caller holds the project's lock. A project without a
// list counts as having no video.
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
    // VideoEngine_Create tests the pointer again under g_CreateLock, so two threads arriving here
    // together end up with one engine. A null result means the allocation failed, and callers have
    // to test for it.
    if (!g_VideoEngine)
        VideoEngine_Create();
    return g_VideoEngine;
}

// Full size and fields: a long job or both preview divisors 1 give full size; two fields for an
// interlaced output at full size and good quality.
void GetFieldRendering(const tRENDERSETTINGS* s, bool* fullSize, bool* fields)
{
    *fullSize = g_BusyCount.load(std::memory_order_relaxed) > 0 || !s->format.bPreviewMode ||
                (s->format.nDivisorX <= 1 && s->format.nDivisorY <= 1);
    // Codes 1 and 2 are the two interlaced orders; with any other code the frame is planned as a
    // single picture.
    const int32_t order = s->format.timing.nCode;
    *fields = (order == 1 || order == 2) && *fullSize && s->format.nEffQuality >= VIDEOQUALITY_GOOD;
}

// The slice joins the list before it is built, so a failed build leaves it there. The list has to
// be freed after a failure, which the retry loop and the public render calls do.
NKRESULT AppendSlice(tRENDERSLICELIST* list, tPROJECT* project, const tRENDERSETTINGS* s, int64_t sliceFrame,
                     int64_t frame, int32_t mode, int shift, int allowPrerender, int fullProcessing)
{
    list->emplace_back();
    return RenderSlice_Build(&list->back(), project, s, sliceFrame, frame, mode, shift, allowPrerender, fullProcessing);
}

// Plans the frame's slices: one for a progressive frame, two fields for a frame rendered as two
// fields at full size and good quality (one plain frame when both fields are the same picture),
// or the sub-frame samples of motion blur and supersampling.
NKRESULT PlanSlices(tVIDEOENGINE* engine, tPROJECT* project, tRENDERSETTINGS* s, int64_t frame,
                    tRENDERSLICELIST* list, bool accumulators, int fullProcessing, int allowPrerender)
{
    if (allowPrerender) {
        // A prerendered file that covers the frame stands in for it: one plain slice.
        const double rate = s->format.timing.dFrameRate > 0 ? s->format.timing.dFrameRate : 25.0;
        // Frames become 100-ns times: frame 50 at 25 per second is 2 s, or 20,000,000. The
        // fallback rate keeps the division defined, and must match the one in AcquireRenderContext
        // or the two would speak of different times.
        if (PrerenderCache_Lookup(project, Nearest(static_cast<double>(frame) / rate * 1e7))) {
            // The flags still hold the previous frame's plan. Left set, accumulate would send this
            // plain slice into the sub-frame accumulators.
            engine->accumulate = false;
            engine->twoFields = false;
            RenderSliceList_Free(list);
            return AppendSlice(list, project, s, frame, frame, 0, 0, 1, fullProcessing);
        }
    }
    bool fullSize = false, fields = false;
    GetFieldRendering(s, &fullSize, &fields);
    const int32_t order = s->format.timing.nCode;
    // Modes 2 and 3 stand for the two fields, and the order decides which comes first: order 1
    // plans 2 then 3, order 2 plans 3 then 2. RenderSlices later tells from mode 3 how to merge
    // them.
    const int32_t firstMode = order == 1 ? 2 : 3, secondMode = order == 1 ? 3 : 2;
    // Mode 1 is kept for a progressive output at full size and good quality or better; other
    // single pictures use mode 0.
    const int32_t plain = order != 0 || s->format.nEffQuality < VIDEOQUALITY_GOOD || !fullSize ? 0 : 1;
    const double r = s->format.timing.dFrameRate > 0 ? s->format.timing.dFrameRate : 25.0;
    const int64_t t = Nearest(static_cast<double>(frame) / r * 1e7);
    engine->accumulate = false;
    engine->twoFields = fields;
    // Blur length and samples, unless the quality is draft or the output's processing is off.
    double blur = 0;
    int32_t samples = 1;
    CParamSet* ps = Project_GetParamSet(project);
    if (ps && s->format.nEffQuality >= VIDEOQUALITY_PREVIEW && !(s->format.dwOptionsB & VIDEOOPT_SWITCH)) {
        blur = ParamSet_GetValueAt(ps, PARAM_MOTIONBLUR, 0, t);
        samples = static_cast<int32_t>(ParamSet_GetValueAt(ps, PARAM_SUPERSAMPLING, 0, t) + 0.5f);
    }
    // A blur no longer than about one frame without supersampling renders plainly.
    const bool accumulate = accumulators && fullProcessing && (blur > 1.02 / r || samples >= 2);
    list->clear();
    try {
        if (!accumulate) {
            if (!fields)
                return AppendSlice(list, project, s, frame, frame, plain, 0, 0, fullProcessing);
            NKRESULT hr = AppendSlice(list, project, s, frame, frame, firstMode, 0, 0, fullProcessing);
            if (NK_FAILED(hr))
                return hr;
            hr = AppendSlice(list, project, s, frame, frame, secondMode, 1, 0, fullProcessing);
            if (NK_FAILED(hr))
                return hr;
            tRENDERSLICE& a = (*list)[0];
            tRENDERSLICE& b = (*list)[1];
            // Equal keys are not enough, since a node that depends on time or on the field may
            // still draw the two fields differently. When none does, the first slice becomes a
            // whole picture and the second is marked, so that RenderSlices skips it and
            // CountRendered gives 1.
            if (RenderSlice_GetKey(&a) == RenderSlice_GetKey(&b) && !a.timeVaryingNodes && !b.timeVaryingNodes &&
                !a.fieldSensitiveNodes && !b.fieldSensitiveNodes) {
                a.fieldMode = 0;
                b.duplicateField = 1;
            }
            return NK_S_OK;
        }
        // A curve number outside 0 to 5 falls back to curve 0.
        const int32_t curve = s->format.nRenderOption3 < 0 || s->format.nRenderOption3 > 5 ? 0 : s->format.nRenderOption3;
        // The shutter is open for at least a whole frame, so supersampling with little or no blur
        // still averages over the frame: at 25 per second a blur of 0.01 is widened to 0.04.
        const double shutter = std::max(blur, 1.0 / r);
        // The second field lies half a frame after the first. Two samples per frame put a sample
        // step exactly there: at 25 frames per second the samples are 0.02 s apart, which is half
        // of 0.04.
        if (fields && samples < 2)
            samples = 2;
        double R = r;
        int64_t nR = frame;
        if (samples >= 2) {
            R = samples * r;
            // The frame's number counted at the sampling rate. The time was rounded to 100 ns and
            // can fall just short, which the small addition makes up for: frame 1 at 30 per second
            // is 333,333, and with two samples 60 * 0.0333333 is 1.999998, which would be cut to 1
            // instead of 2.
            nR = static_cast<int64_t>(R * static_cast<double>(t) * 1e-7 + 0.00001);
        }
        const int32_t W = s->format.nEffWidth, H = s->format.nEffHeight;
        int64_t i1 = 0, j1 = 0;
        NKRESULT hr = Accum_Setup(&engine->accum[0], W, H, curve, shutter, R);
        if (NK_SUCCEEDED(hr))
            hr = Accum_PlanSamples(&engine->accum[0], t, &i1, &j1);
        if (NK_SUCCEEDED(hr) && fields) {
            // Half a frame in 100-ns units, the distance of the second field's window: 200,000 at
            // 25 frames per second.
            const int64_t half = Nearest(1e7 / r) / 2;
            int64_t i2 = 0, j2 = 0;
            hr = Accum_Setup(&engine->accum[1], W, H, curve, shutter, R);
            if (NK_SUCCEEDED(hr))
                hr = Accum_PlanSamples(&engine->accum[1], t + half, &i2, &j2);
            // One run of samples serves both fields, from the start of the first window to the end
            // of the second, so a sample in the overlap is rendered once and not once per field.
            j1 = j2;
        }
        if (NK_FAILED(hr))
            return hr;
        // Set only after the accumulators are ready; a failure above leaves the plan marked as
        // plain.
        engine->accumulate = true;
        engine->sampleRate = R;
        // Slices of the samples are built at the sampling rate; the table caps them.
        s->format.timing.dFrameRate = R;
        s->sliceRate = R;
        int32_t planned = 0;
        // Samples before time zero are left out, which shortens the window at the start of the
        // project. The count also goes up for samples skipped below, so the cap limits the span of
        // indices looked at and not just the slices appended.
        for (int64_t k = std::max<int64_t>(i1, 0); k <= j1 && NK_SUCCEEDED(hr) && planned < 2 * ACCUM_MAXSAMPLES;
             ++k, ++planned) {
            if (Accum_GetWeight(&engine->accum[0], k) <= 0 && (!fields || Accum_GetWeight(&engine->accum[1], k) <= 0))
                continue;   // adds nothing: not rendered
            hr = AppendSlice(list, project, s, k, nR, fields ? 4 : plain, 0, 0, fullProcessing);
        }
        // The same settings are used again for the split screen's second list, which would
        // otherwise be planned at the sampling rate, with its frame number read as a much earlier
        // time.
        s->format.timing.dFrameRate = r;
        s->sliceRate = r;
        return hr;
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
}

// Fills the slice lists of one snapshot (under the project's shared lock): the edit-point preview
// when one is set, else the frame's plan; the split-screen source beside it when asked for.
NKRESULT BuildSlices(tVIDEOENGINE* engine, tPROJECT* project, tRENDERSETTINGS* s, int64_t frame, int32_t auxSource,
                     int allowPrerender)
{
    int64_t id = -1, id2 = -1;
    int32_t edge = 0, edge2 = 0;
    // The target counts only when the upper half of its id lies in this range. The initial -1 has
    // a negative upper half and so does not pass.
    if (g_Prefs.editPointPreview && Project_GetEditPreviewTarget(project, &id, &edge, &id2, &edge2) &&
        (id >> 32) >= 0x30000000 && (id >> 32) <= 0x3FFFFFFF) {
        NKRESULT hr = RenderSlice_BuildEditPreview(project, s, &engine->slices, id, edge, id2, edge2);
        // An edit preview is drawn from plain slices whatever the last frame's plan was, so both
        // flags are cleared.
        engine->accumulate = false;
        engine->twoFields = false;
        // A split needs a second list, so the same preview is built into it. Where the two lists
        // then have equal keys, VideoEngine_RenderProjectFrame drops the split and draws the first
        // list alone.
        if (hr == NK_S_OK && auxSource != -1)
            hr = RenderSlice_BuildEditPreview(project, s, &engine->auxSlices, id, edge, id2, edge2);
        return hr;
    }
    NKRESULT hr = PlanSlices(engine, project, s, frame, &engine->slices, true, 1, allowPrerender);
    // The source is -1 for no split, 0 for the bypassed project and above 0 for the clipboard
    // image.
    if (NK_SUCCEEDED(hr) && auxSource > 0) {
        // The split screen's other half: the clipboard image.
        hr = RenderSlice_BuildClipboardImage(s, &engine->auxSlices, engine->clipboard);
    } else if (NK_SUCCEEDED(hr) && auxSource == 0) {
        // The split screen's other half: the project with its processing bypassed.
        const bool accumulate = engine->accumulate, fields = engine->twoFields;
        // Without accumulators this plan cannot disturb the ones the main list has just set up. It
        // does overwrite the two flags, which have to go on describing the main list and are
        // therefore put back.
        hr = PlanSlices(engine, project, s, frame, &engine->auxSlices, false, 0, 0);
        engine->accumulate = accumulate;
        engine->twoFields = fields;
    }
    return hr;
}

// Takes the output's context for a frame: the settings copied, the slices cooked under the
// project's shared lock. 0 with the context held, 1 when there is nothing to render.
NKRESULT AcquireRenderContext(tVIDEOENGINE* engine, tPROJECT* project, int64_t frame, int32_t output,
                              int32_t auxSource, int allowPrerender, tVIDEORENDERCTX** out, int64_t* start,
                              uint32_t* errorColour)
{
    *out = nullptr;
    // An optimistic snapshot: the settings are copied, the context is let go while the slices are
    // cooked, then it is taken again and its change count compared. This way the context and the
    // project's lock are not held together here, at the price of starting over when the context
    // changed in between.
    for (int32_t attempt = 0;; ++attempt) {
        // Attempts run from 0 to 200, so up to 201 snapshots are taken before the frame is given
        // up as busy.
        if (attempt > kMaxRetries)
            return NK_E_VIDEOCTXBUSY;
        engine->last.retries = attempt;
        tVIDEORENDERCTX* ctx = nullptr;
        NKRESULT hr = VideoCtx_WaitValid(project, output, kValidWaitMs, &ctx);
        if (NK_FAILED(hr)) {
            tMODELCOLOR c = {};
            // No context is held after a failed wait, so the error colour is asked for through the
            // project instead of being read from the context.
            if (NK_SUCCEEDED(VideoCtx_GetColor(project, output, VIDEOCOLOR_ERROR, &c)) && errorColour)
                *errorColour = ColourWord(c);
            return hr;
        }
        // Read while the context is held, together with the settings, so that the number and the
        // copy describe the same state.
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
            // A muted output renders nothing. Mute automation is evaluated at the frame's own
            // time, and is ignored while the processing is bypassed, as the bypass leaves out the
            // project's parameters.
            if (!HasVideoTrack(project) || (settings.format.dwOptionsB & VIDEOOPT_MUTED) ||
                (!bypassed && ps && ParamSet_IsAutomated(ps, PARAM_MUTE, 0) &&
                 ParamSet_GetValueAt(ps, PARAM_MUTE, 0, *start) != 0)) {
                built = NK_S_FALSE;
            } else {
                built = BuildSlices(engine, project, &settings, frame, auxSource, allowPrerender);
            }
        }
        // The context was released above, so the caller must not release it after this result.
        if (built == NK_S_FALSE)
            return NK_S_FALSE;
        // Held again; the frame is good when nothing changed the context meanwhile.
        ctx = VideoCtx_Acquire(project, output, 0);
        if (!ctx)
            return NK_E_INVALIDARG;
        // The context may have been invalidated while it was let go; a context that is not valid
        // is treated like a changed one and the snapshot is repeated.
        const bool valid = ctx->bValid.load(std::memory_order_acquire) != 0;
        if (valid && ctx->nChangeCount == changes && NK_SUCCEEDED(built)) {
            *out = ctx;
            return NK_S_OK;
        }
        // The build failed although nothing changed, so another try would meet the same state: the
        // failure is returned. A failure with a changed context is tried again, because outdated
        // settings may have caused it.
        if (valid && ctx->nChangeCount == changes) {
            if (errorColour)
                *errorColour = ColourWord(ctx->format.errorColor);
            VideoCtx_Release(project, ctx, 0, 0);
            return built;
        }
        VideoCtx_Release(project, ctx, 0, 0);
        // These slices were cooked from outdated settings; they go before the next attempt fills
        // the lists again.
        RenderSliceList_Free(&engine->slices);
        RenderSliceList_Free(&engine->auxSlices);
        Sleep(1);
    }
}

// A frame whose two fields are the same picture counts as 1, which lets it pass through unrendered
// like a progressive one.
int32_t CountRendered(const tRENDERSLICELIST& list)
{
    int32_t n = 0;
    for (const tRENDERSLICE& s : list)
        n += s.duplicateField ? 0 : 1;
    return n;
}

// The view stands over the entry's own pixels: what Accum_Resolve or Pixels_Copy writes through it
// lands in the frame, so the entry has to be held for as long as the view is used.
bool View(tPIXVIEW* v, tFRAMECACHEENTRY* e)
{
    return PixView_FromDib(v, FrameEntry_GetHeader(e), FrameEntry_GetBits(e), e->stride);
}

// A writable frame: a shared one is copied into a fresh output-cache entry first.
NKRESULT Unshare(tFRAMECACHE* oc, tFRAMECACHEENTRY** e, tFRAMEALLOCFAILURE* failure)
{
    // An entry with a kind is already kept in a cache under a key. Drawing into it would change
    // the picture that later lookups of that key receive, so it is copied even when it is not
    // shared.
    if (!((*e)->flags & FRAMEF_SHARED) && (*e)->kind == FRAMEKIND_NONE)
        return NK_S_OK;
    tFRAMECACHEENTRY* copy = FrameCache_CopyToNewEntry(oc, *e, nullptr, failure);
    if (!copy) {
        // On failure the caller's reference is given up here and its pointer cleared, so the
        // caller has nothing left to release.
        FrameEntry_Release(*e);
        *e = nullptr;
        return NK_E_OUTOFMEMORY;
    }
    *e = copy;
    return NK_S_OK;
}

// The sub-frame samples into the accumulators, each rendered once: a sample the output cache
// holds is taken from it, a rendered one is kept there for the next frame's overlapping window.
NKRESULT RenderSamples(tVIDEOENGINE* engine, tVIDEORENDERCTX* ctx, tRENDERSLICELIST& list, bool fields,
                       tFRAMECACHEENTRY** out, tFRAMEALLOCFAILURE* failure)
{
    tFRAMECACHE* oc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_OUTPUT);
    const bool enabled = (oc->flags & FRAMECACHE_ENABLED) != 0;
    int32_t rendered = 0;
    for (tRENDERSLICE& s : list) {
        const uint32_t key = RenderSlice_GetKey(&s);
        tFRAMECACHEENTRY* e = enabled ? FrameCache_FindByKey(oc, 1, key) : nullptr;
        if (!e) {
            const NKRESULT hr = Composite_RenderSlice(ctx, &s, &e, failure);
            if (NK_FAILED(hr))
                return hr;
            ++rendered;
        }
        tPIXVIEW v;
        NKRESULT hr = View(&v, e) ? Accum_Add(&engine->accum[0], &v, s.sampleIndex) : NK_E_UNEXPECTED;
        // The second field takes the same picture with its own weights, so a two-field frame costs
        // no second render of a sample.
        if (NK_SUCCEEDED(hr) && fields)
            hr = Accum_Add(&engine->accum[1], &v, s.sampleIndex);
        // A sample found in the cache already has a kind and is not stored twice; shared and
        // external frames are not kept. The stored position is the sample's own time: sample 40 at
        // 100 per second is 0.4 s, or 4,000,000.
        if (NK_SUCCEEDED(hr) && enabled && !(e->flags & (FRAMEF_SHARED | FRAMEF_EXTERNAL)) &&
            e->kind == FRAMEKIND_NONE)
            FrameCache_Store(oc, e, key, 0, Nearest(static_cast<double>(s.sampleIndex) / engine->sampleRate * 1e7),
                             FRAMEKIND_SAMPLE);
        FrameEntry_Release(e);
        if (NK_FAILED(hr))
            return hr;
    }
    // Samples taken from the cache are not counted, so a low number here shows how well the
    // windows of successive frames overlap.
    engine->last.slices = rendered;
    tFRAMECACHEENTRY* frames[2] = {};
    for (int32_t i = 0; i < (fields ? 2 : 1); ++i) {
        // The sums are resolved only after the whole list has been added, into a fresh entry for
        // each field.
        frames[i] = FrameCache_AcquireEntry(oc, 1, failure);
        tPIXVIEW v;
        NKRESULT hr = !frames[i] ? NK_E_OUTOFMEMORY
                                 : (View(&v, frames[i]) ? Accum_Resolve(&engine->accum[i], &v) : NK_E_UNEXPECTED);
        if (NK_FAILED(hr)) {
            FrameEntry_Release(frames[0]);
            FrameEntry_Release(frames[1]);
            return hr;
        }
    }
    // The second field's lines go into the first frame, which alone is handed out; the second
    // entry is no longer needed after that.
    if (frames[1]) {
        Composite_MergeFields(frames[0], frames[1], ctx->format.timing.nCode == 1);
        FrameEntry_Release(frames[1]);
    }
    *out = frames[0];
    return NK_S_OK;
}

// Renders the planned slices (held context): from the output cache when it holds the key.
NKRESULT RenderSlices(tVIDEOENGINE* engine, tVIDEORENDERCTX* ctx, tRENDERSLICELIST& list, int64_t start,
                      uint32_t key, void* passThrough, tFRAMECACHEENTRY** out, tFRAMEALLOCFAILURE* failure)
{
    *out = nullptr;
    tFRAMECACHE* oc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_OUTPUT);
    if (!oc)
        return NK_E_OUTOFMEMORY;
    const int32_t count = CountRendered(list);
    // NK_S_FALSE tells the caller that the frame needs real rendering. PlanSlices marks only the
    // second of two fields as a duplicate, so with a count of 1 the slice to draw is the first in
    // the list.
    if (passThrough) {
        // Only the source frame itself: one slice, nothing done to it.
        if (count != 1 || engine->accumulate)
            return NK_S_FALSE;
        const tRENDERSLICE& s = list[0];
        return Composite_PassThroughFrame(&list[0], ctx, out, passThrough, ctx->format.timing.nCode, s.fieldMode,
                                          failure)
                   ? NK_S_OK
                   : NK_S_FALSE;
    }
    if (oc->flags & FRAMECACHE_ENABLED) {
        // A frame that is found goes out just like a rendered one, and the caller releases it in
        // the same way. The hit flag also keeps it from being timed and stored again.
        if (tFRAMECACHEENTRY* hit = FrameCache_FindByKey(oc, 1, key)) {
            ++hit->hits;
            engine->last.cacheHit = 1;
            *out = hit;
            return NK_S_OK;
        }
    }
    FrameCache_SetPosition(oc, start);
    if (engine->accumulate)
        return RenderSamples(engine, ctx, list, engine->twoFields, out, failure);
    tFRAMECACHEENTRY* first = nullptr;
    int32_t rendered = 0;
    for (tRENDERSLICE& s : list) {
        if (s.duplicateField)
            continue;
        tFRAMECACHEENTRY* e = nullptr;
        NKRESULT hr = Composite_RenderSlice(ctx, &s, &e, failure);
        // Only the first of several frames has another field merged into it and must be writable;
        // a single picture may go out shared, without the cost of a copy.
        if (NK_SUCCEEDED(hr) && !first && count > 1)
            hr = Unshare(oc, &e, failure);
        if (NK_FAILED(hr)) {
            FrameEntry_Release(first);
            return hr;
        }
        ++rendered;
        if (!first) {
            first = e;
        } else {
            // With order 1 the second slice has mode 3, so this gives the same answer as the order
            // test in RenderSamples.
            Composite_MergeFields(first, e, s.fieldMode == 3);
            FrameEntry_Release(e);
        }
    }
    engine->last.slices = rendered;
    // Nothing was drawn, as with an empty list: no frame, but no failure either.
    if (!first)
        return NK_S_FALSE;
    *out = first;
    return NK_S_OK;
}

// Keeps a frame that rendered slower than real time in the output cache, and every frame of a RAM
// preview being built (the user asked for the range to be held).
void CacheOutputFrame(tVIDEORENDERCTX* ctx, tFRAMECACHEENTRY* e, uint32_t key, int64_t start, int64_t microseconds)
{
    tFRAMECACHE* oc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_OUTPUT);
    // Pixels that belong to someone else cannot be kept, and an entry with a kind is in a cache
    // already.
    if (!oc || !(oc->flags & FRAMECACHE_ENABLED) || (e->flags & (FRAMEF_EXTERNAL | FRAMEF_SHARED)) || e->kind)
        return;
    const double rate = ctx->format.timing.dFrameRate > 0 ? ctx->format.timing.dFrameRate : 25.0;
    // At 25 frames per second the limit is 40 ms. A render of 40,900 microseconds counts as 40 and
    // is not kept, one of 41,000 is. The lower bound of 1 covers rates whose frames last less than
    // a millisecond.
    const int64_t frameMs = std::max<int64_t>(Nearest(10000000.0 / rate) / 10000, 1);
    // Both ends of the loop count as inside it.
    const bool building = (oc->flags & FRAMECACHE_RAMBUILD) && oc->loopActive && start >= oc->loopStart &&
                          start <= oc->loopStart + oc->loopLength;
    if (building || microseconds / 1000 > frameMs)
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
    // The hr comes first in each line because the details are filed under it, the same code for
    // the sizes and for the stack words.
    for (int i = 0; i < 32; ++i)
        NkErrorHandler_DetailsAddString(f.hr, L"ESP[%02d] = %08X", i, f.stack[i]);
    if (tFRAMECACHE* sc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_SOURCE))
        while (tFRAMECACHEENTRY* e = FrameCache_FindInUse(sc))
            FrameEntry_Release(e);
    // Interactive playback stops, and the preview comes forward to show why.
    if (g_BusyCount.load(std::memory_order_relaxed) < 1 && g_EngineHooks.pfnFrameWindow) {
        if (HWND frame = g_EngineHooks.pfnFrameWindow()) {
            if (g_EngineHooks.pfnRequestStop)
                g_EngineHooks.pfnRequestStop();
            // The command is posted and not sent: the engine's lock is held here, and sending
            // would make the render wait for the window's thread.
            if (g_EngineHooks.pfnPreviewWindowExists && g_EngineHooks.pfnPreviewWindowExists())
                PostMessageW(frame, WM_COMMAND, ID_VIEW_VIDEO_PREVIEW, 0);
        }
    }
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Works on the bytes of the value, so any change of the rectangle changes the key.
uint32_t AddFloat(uint32_t seed, float v)
{
    return Crc32_Update(seed, &v, sizeof(v));
}

// Lays the split-screen source's rectangle over the main frame (made writable first).
NKRESULT ComposeSplit(tFRAMECACHE* oc, tFRAMECACHEENTRY** main, tFRAMECACHEENTRY* aux, const float sel[4],
                      tFRAMEALLOCFAILURE* failure)
{
    NKRESULT hr = Unshare(oc, main, failure);
    if (NK_FAILED(hr))
        return hr;
    tPIXVIEW a, b;
    if (View(&a, *main) && View(&b, aux)) {
        // The right and bottom edges are rounded from the sums and not from a rounded width. At
        // 1920 pixels a start of 0.25 and a width of 0.5 cover columns 480 to 1440. The same
        // rectangle is used in both pictures, so the halves line up; when either cannot be viewed,
        // the main frame stays unsplit.
        const double W = a.width, H = a.height;
        const RECT r = {static_cast<LONG>(Nearest(W * sel[0])), static_cast<LONG>(Nearest(H * sel[1])),
                        static_cast<LONG>(Nearest(W * (sel[0] + sel[2]))),
                        static_cast<LONG>(Nearest(H * (sel[1] + sel[3])))};
        Pixels_Copy(&a, &r, &b, &r);
    }
    return NK_S_OK;
}

} // namespace

// The end of an entry that stood over a reader's buffer. The buffer goes back before the reader's
// reference, which may be the last one. Clearing the flags and both values afterwards lets the
// entry be used again without releasing anything twice.
void VideoEngine_SourceFrameRelease(tFRAMECACHEENTRY* entry, void* value1, void* value2)
{
    if (!entry)
        return;
    if (value2)
        static_cast<INkVideoStream*>(value2)->ReleaseFrame(entry->bits);
    // A frame handed out past its slice holds its own reference to the reader.
    if (value1)
        static_cast<IUnknown*>(value1)->Release();
    entry->flags &= ~(FRAMEF_SHARED | FRAMEF_TRANSPARENT | FRAMEF_EXTERNAL);
    entry->releaseValue1 = entry->releaseValue2 = nullptr;
    // The count stops at zero, so a release of an entry nobody holds does not push it below.
    if (entry->useCount > 0)
        --entry->useCount;
}

// Can be called again at no cost: an existing engine is kept and the call succeeds.
NKRESULT VideoEngine_Create()
{
    EnterCriticalSection(&g_CreateLock);
    if (!g_VideoEngine) {
        // The parentheses zero the record, so the flags, the counts and the clipboard pointer have
        // defined values before they are filled in.
        g_VideoEngine = new (std::nothrow) tVIDEOENGINE();
        if (g_VideoEngine) {
            InitializeCriticalSection(&g_VideoEngine->lock);
            // The array has two places, so the count is capped even if the transport reports more
            // outputs.
            g_VideoEngine->outputCount = std::min<int32_t>(Transport_GetVideoOutputs(g_VideoEngine->outputs, 2), 2);
            ClipboardSource_Create(&g_VideoEngine->clipboard, 1);
        }
    }
    const bool ok = g_VideoEngine != nullptr;
    LeaveCriticalSection(&g_CreateLock);
    return ok ? NK_S_OK : NK_E_OUTOFMEMORY;
}

// Enters only the creation lock and not the engine's own, so every render must have ended before
// the call. A later call that needs the engine makes a new one.
void VideoEngine_Destroy()
{
    EnterCriticalSection(&g_CreateLock);
    if (g_VideoEngine) {
        RenderSliceList_Free(&g_VideoEngine->slices);
        RenderSliceList_Free(&g_VideoEngine->auxSlices);
        if (g_VideoEngine->clipboard)
            g_VideoEngine->clipboard->Release();
        DeleteCriticalSection(&g_VideoEngine->lock);
        delete g_VideoEngine;
        g_VideoEngine = nullptr;
    }
    LeaveCriticalSection(&g_CreateLock);
}

// Makes the engine if there is none yet; an index beyond what the transport delivered gives null.
INKVideoOutput* VideoEngine_GetVideoOutput(int32_t index)
{
    tVIDEOENGINE* engine = Engine();
    return engine && index >= 0 && index < engine->outputCount ? engine->outputs[index] : nullptr;
}

// Only looks, where most other calls here would create the engine.
int VideoEngine_Exists()
{
    return g_VideoEngine != nullptr;
}

// Null goes back to the performance counter.
void VideoEngine_SetClock(int64_t (*clock)())
{
    g_Clock = clock;
}

// Does not create an engine just to be asked: without one the numbers are all zero.
void VideoEngine_GetLastStats(tVIDEORENDERSTATS* stats)
{
    if (stats)
        *stats = g_VideoEngine ? g_VideoEngine->last : tVIDEORENDERSTATS{};
}

NKRESULT VideoEngine_BuildContext(tVIDEORENDERCTX* ctx)
{
    // A cache made for another configuration (type, size, entries, budget) is made again, unless
    // someone still holds one of its frames.
    for (int32_t i = 0; i < 4; ++i) {
        auto* cache = static_cast<tFRAMECACHE*>(ctx->apFrameCaches[i]);
        const tFRAMECACHECONFIG& c = ctx->aCaches[i];
        // A cache with a frame in use stays as it is, in its old configuration, because freeing it
        // would take the pixels from whoever holds that frame.
        if (cache && (cache->pixelType != c.nPixelType || cache->width != c.nWidth || cache->height != c.nHeight ||
                      cache->maxEntries != c.nEntries || cache->budget != c.cbBudget) &&
            !FrameCache_FindInUse(cache)) {
            FrameCache_Free(cache);
            delete cache;
            ctx->apFrameCaches[i] = nullptr;
        }
    }
    // The caches dropped above are asked for again here, so that running out of memory shows while
    // the context is built and not in the middle of a frame.
    for (int32_t i = 0; i < 4; ++i)
        if (!VideoCtx_GetFrameCache(ctx, i))
            return NK_E_OUTOFMEMORY;
    return NK_S_OK;
}

// Unlike VideoEngine_BuildContext this does not look for frames in use, so all frames must have
// been released before. The slots are cleared so that the context does not point at freed caches.
void VideoEngine_ReleaseContext(tVIDEORENDERCTX* ctx)
{
    VideoCtx_FreeFrameBlender(ctx);
    for (void*& p : ctx->apFrameCaches) {
        auto* cache = static_cast<tFRAMECACHE*>(p);
        if (cache) {
            FrameCache_Free(cache);
            delete cache;
        }
        p = nullptr;
    }
}

namespace {

// A frame goes out in the output's own pixel type when the context names one (an external frame
// as it is): a copy in the output-conversion cache.
NKRESULT ConvertForOutput(tVIDEORENDERCTX* ctx, tFRAMECACHEENTRY** frame)
{
    const int32_t want = ctx->format.nPixelType4;
    if (!want || ((*frame)->flags & FRAMEF_EXTERNAL) || want == FrameDib_GetPixelType(FrameEntry_GetHeader(*frame)))
        return NK_S_OK;
    tFRAMECACHE* cc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_CONVERSION);
    tFRAMEALLOCFAILURE failure = {};
    tFRAMECACHEENTRY* converted = cc ? FrameCache_CopyToNewEntry(cc, *frame, nullptr, &failure) : nullptr;
    if (!converted) {
        // The unconverted frame is given up as well: the caller gets either a frame in the wanted
        // type or none.
        FrameEntry_Release(*frame);
        *frame = nullptr;
        // Without details there is nothing to report, as when the conversion cache itself could
        // not be had.
        if (failure.hr)
            ReportAllocationFailure(ctx, failure);
        return NK_E_OUTOFMEMORY;
    }
    *frame = converted;
    return NK_S_OK;
}

} // namespace

// After NK_S_OK the caller owns a reference to the entry and the output's context stays held; both
// are given back with VideoEngine_ReleaseProjectFrame. After any other result nothing is held and
// the out pointers are null. NK_S_FALSE means that there was nothing to render, or that a
// pass-through or direct copy was asked for and is not possible.
NKRESULT VideoEngine_RenderProjectFrame(tPROJECT* project, int64_t frame, int32_t output, BITMAPINFOHEADER** dib,
                                        void** bits, int32_t* stride, tFRAMECACHEENTRY** entry, uint32_t* errorColour,
                                        uint32_t flags, void* passThrough, int direct, int allowPrerender,
                                        int32_t auxSource)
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
    // Without a clipboard image source that split screen is not drawn.
    if (auxSource > 0 && !engine->clipboard)
        auxSource = -1;
    if (auxSource < -1)
        auxSource = -1;
    // Held for the whole render, since the lists and accumulators belong to the engine and not to
    // the call. Renders for different outputs therefore wait for each other.
    EnterCriticalSection(&engine->lock);
    engine->last = tVIDEORENDERSTATS{};
    const int64_t began = NowMicroseconds();
    tVIDEORENDERCTX* ctx = nullptr;
    int64_t start = 0;
    NKRESULT hr =
        AcquireRenderContext(engine, project, frame, output, auxSource, allowPrerender, &ctx, &start, errorColour);
    tFRAMECACHEENTRY* result = nullptr;
    // The pass-through argument counts only with bit 2 of the flags; otherwise the frame is
    // rendered normally.
    void* const sink = (flags & 2) ? passThrough : nullptr;
    if (hr == NK_S_OK) {
        // The readers are asked for 32-bit frames as the preference says at this frame.
        if (g_Prefs.attempt32BitDecompression)
            ctx->format.dwSwitchesA |= VIDEOCTXSW_ATTEMPT32BIT;
        else
            ctx->format.dwSwitchesA &= ~uint32_t(VIDEOCTXSW_ATTEMPT32BIT);
        uint32_t key = RenderSliceList_GetKey(&engine->slices);
        bool split = false;
        float sel[4] = {};
        if (auxSource != -1) {
            const uint32_t ka = RenderSliceList_GetKey(&engine->auxSlices);
            sel[0] = Clamp01(g_Prefs.videoBypassSelectionX);
            sel[1] = Clamp01(g_Prefs.videoBypassSelectionY);
            sel[2] = Clamp01(g_Prefs.videoBypassSelectionWidth);
            sel[3] = Clamp01(g_Prefs.videoBypassSelectionHeight);
            // Both sources would draw the same picture, so there is nothing to split.
            if (ka == key) {
                RenderSliceList_Free(&engine->auxSlices);
            } else if (sel[0] == 0 && sel[1] == 0 && sel[2] == 1 && sel[3] == 1) {
                // The other source covers the whole frame.
                RenderSliceList_Free(&engine->slices);
                // The second list takes the place of the main one and keeps its own key, so the
                // cache treats it as the ordinary picture it is. It was planned without samples,
                // hence accumulate is cleared with it.
                std::swap(engine->slices, engine->auxSlices);
                engine->accumulate = false;
                key = ka;
            } else {
                // Mixes the rectangle with both keys, so moving the split or changing either half
                // gives a new key.
                uint32_t k = AddFloat(0, sel[0]);
                k += AddFloat(k, sel[1]);
                k += AddFloat(k, sel[2]);
                k += AddFloat(k, sel[3]);
                k += ka + key;
                split = true;
                engine->last.split = 1;
                // The main half is still looked up under its own key, so a frame cached while no
                // split was shown can serve here.
                const uint32_t km = key;
                key = k;
                tFRAMECACHE* oc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_OUTPUT);
                tFRAMEALLOCFAILURE failure = {};
                if (sink) {
                    hr = NK_S_FALSE;   // a split frame is never the source itself
                } else if (oc && (oc->flags & FRAMECACHE_ENABLED) && (result = FrameCache_FindByKey(oc, 1, k))) {
                    engine->last.cacheHit = 1;
                } else {
                    try {
                        hr = RenderSlices(engine, ctx, engine->slices, start, km, nullptr, &result, &failure);
                        tFRAMECACHEENTRY* aux = nullptr;
                        const bool accumulate = engine->accumulate;
                        // The second list holds plain slices; with the flag set they would be
                        // added to the main frame's accumulators.
                        engine->accumulate = false;
                        if (hr == NK_S_OK)
                            hr = RenderSlices(engine, ctx, engine->auxSlices, start, ka, nullptr, &aux, &failure);
                        engine->accumulate = accumulate;
                        if (hr == NK_S_OK && aux)
                            hr = ComposeSplit(oc, &result, aux, sel, &failure);
                        FrameEntry_Release(aux);
                        // A second half that had nothing to show also lands here: half a split is
                        // not handed out.
                        if (hr != NK_S_OK) {
                            FrameEntry_Release(result);
                            result = nullptr;
                        }
                    } catch (...) {
                        // An exception must not leave this function, or the engine's lock and the
                        // context would stay held. It becomes a failure and takes the normal way
                        // out below.
                        hr = NK_E_FAIL;
                    }
                    if (hr == NK_E_OUTOFMEMORY && failure.hr)
                        ReportAllocationFailure(ctx, failure);
                }
            }
        }
        engine->last.key = key;
        if (!split) {
            if (direct) {
                // The stream-copy path: no reader here hands out undecoded samples.
                hr = NK_S_FALSE;
            } else {
                tFRAMEALLOCFAILURE failure = {};
                try {
                    hr = RenderSlices(engine, ctx, engine->slices, start, key, sink, &result, &failure);
                } catch (...) {
                    hr = NK_E_FAIL;
                }
                if (hr == NK_E_OUTOFMEMORY && failure.hr)
                    ReportAllocationFailure(ctx, failure);
            }
        }
        // Stored before the conversion, so the output cache receives the frame it allocated and
        // not the converted copy. The time measured covers the wait for the context and the
        // cooking as well as the drawing.
        if (hr == NK_S_OK && !engine->last.cacheHit) {
            engine->last.microseconds = NowMicroseconds() - began;
            CacheOutputFrame(ctx, result, key, start, engine->last.microseconds);
        }
        if (hr == NK_S_OK && result)
            hr = ConvertForOutput(ctx, &result);
        // Only a success keeps the context held for the caller; every other result gives it back
        // here.
        if (hr != NK_S_OK) {
            if (errorColour && NK_FAILED(hr))
                *errorColour = ColourWord(ctx->format.errorColor);
            VideoCtx_Release(project, ctx, 0, 0);
        }
    }
    RenderSliceList_Free(&engine->slices);
    RenderSliceList_Free(&engine->auxSlices);
    // Cache hits and failed frames have not been timed yet; for them the whole call is measured.
    if (!engine->last.microseconds)
        engine->last.microseconds = NowMicroseconds() - began;
    LeaveCriticalSection(&engine->lock);
    // A plug-in that faulted in this frame waits for the next change broadcast to be reported.
    const int32_t faults = NkVideoFx_GetFaultCount();
    // The exchange lets only the first thread that sees a new count raise the change, so one fault
    // is not broadcast once per rendering thread. It runs outside the engine's lock.
    if (faults != g_ReportedFaults.exchange(faults, std::memory_order_acq_rel) && project->pChangeWord)
        App_OrChanges(project->pChangeWord, PRJCHG_ENGINE);
    // The header, bits and stride describe memory of the entry and end with it, so the caller must
    // not use them after the release.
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

// Returns 0 when the frame can be copied straight from its source or there is nothing to render, 1
// when it must be rendered, and otherwise the failure. It plans the frame as a render would,
// prerendered files included, but draws nothing and gives the context back itself.
NKRESULT VideoEngine_FrameNeedsRender(tPROJECT* project, int64_t frame, int32_t output)
{
    if (!project)
        return NK_E_INVALIDARG;
    tVIDEOENGINE* engine = Engine();
    if (!engine)
        return NK_E_OUTOFMEMORY;
    EnterCriticalSection(&engine->lock);
    tVIDEORENDERCTX* ctx = nullptr;
    int64_t start = 0;
    NKRESULT hr = AcquireRenderContext(engine, project, frame, output, -1, 1, &ctx, &start, nullptr);
    if (hr == NK_S_OK) {
        int64_t n = 0;
        INkVideoStream* reader = nullptr;
        // A blurred or supersampled frame needs rendering even if only one sample was left in its
        // list.
        const bool one = CountRendered(engine->slices) == 1 && !engine->accumulate;
        const tRENDERSLICE* s = one ? &engine->slices[0] : nullptr;
        hr = s && Composite_FindPassThroughSource(ctx, s, &n, ctx->format.timing.nCode, s->fieldMode, &reader) ? 0 : 1;
        VideoCtx_Release(project, ctx, 0, 0);
    } else if (hr == NK_S_FALSE) {
        hr = 0;   // nothing to render at all
    }
    RenderSliceList_Free(&engine->slices);
    RenderSliceList_Free(&engine->auxSlices);
    LeaveCriticalSection(&engine->lock);
    return hr;
}

// The hooks are copied, so the caller's record need not outlive the call; null removes them all.
void VideoEngine_SetHooks(const tVIDEOENGINEHOOKS* hooks)
{
    g_EngineHooks = hooks ? *hooks : tVIDEOENGINEHOOKS{};
}

// Works on the project that is current at the call. VideoEngine_ReleaseFrame also uses the current
// project, so the frame has to be released before another project takes its place.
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
    // A long job never gets the split screen, whatever the preview settings say, and uses
    // prerendered files only when it asks for a pass-through.
    const bool idle = g_BusyCount.load(std::memory_order_relaxed) < 1;
    const int allowPrerender = idle || (flags & 2);
    // A rectangle without width or height would show nothing of the other source, so the second
    // render is saved.
    const int32_t aux = idle && g_Prefs.enableVideoBypassSelection && g_Prefs.videoBypassSelectionWidth != 0 &&
                                g_Prefs.videoBypassSelectionHeight != 0
                            ? g_Prefs.auxilaryVideoSource
                            : -1;
    return VideoEngine_RenderFrame(frame, output, dib, bits, stride, entry, errorColour, flags, passThrough, 0,
                                   allowPrerender, aux);
}

// The entry goes first: it lives in one of the context's caches, which may be rebuilt by another
// thread as soon as the context is free.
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

// Draws one frame of the event's active take straight from its reader, past the engine's slices
// and caches. Except for rejected arguments the buffer is always filled, with the picture, the
// event's colour or the error colour, so the caller can show it whatever the result.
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
    // A time before the start of the media shows the error colour and returns a failure.
    if (mediaTime < 0) {
        Pixels_Fill(&dst, nullptr, error);
        return result;
    }
    tTAKE* take = event ? event->pActiveTake : nullptr;
    tPIXCOLOR fill = {0, 0, 0, 1};
    if (event && event->props.pVideo) {
        const tMODELCOLOR& c = event->props.pVideo->color;
        // The pixel colour is ordered blue, green, red, alpha, the reverse of the way the model's
        // colour is usually written.
        fill = tPIXCOLOR{c.b, c.g, c.r, c.a};
    }
    if (!take) {
        Pixels_Fill(&dst, nullptr, fill);
        return NK_S_OK;
    }
    // Held until the return, decoding included, because the stream found below belongs to the
    // project.
    CProjectLock lock(project, 0);
    tMEDIASTREAM* stream = take->pMedia ? Media_FindStream(take->pMedia, MEDIASTREAM_VIDEO) : nullptr;
    INkVideoStream* reader = nullptr;
    if (!stream || NK_FAILED(Stream_GetVideoInterface(stream, &reader)) || !reader) {
        Pixels_Fill(&dst, nullptr, fill);
        result = NK_S_FALSE;
        // Offline media shows the error colour in place of the event's; the result is the same for
        // both.
        if (stream && Stream_IsOffline(stream))
            Pixels_Fill(&dst, nullptr, error);
        return result;
    }
    const double rate = stream->video.desc.dFrameRate;
    // The small addition makes up for times rounded down to 100 ns. Frame 1 at 30 per second
    // starts at 333,333, which gives 0.999999 and would be cut to frame 0. A stream without a rate
    // shows its first frame.
    const int64_t n = rate > 0 ? static_cast<int64_t>(static_cast<double>(mediaTime) * 1e-7 * rate + 0.00001) : 0;
    void* frame = nullptr;
    const BITMAPINFOHEADER* fh = nullptr;
    HRESULT hr = reader->GetFrame(n, &frame, nullptr, &fh, nullptr, nullptr, g_Prefs.attempt32BitDecompression ? 8 : 0,
                                  nullptr);
    tPIXVIEW src;
    if (hr == S_OK && frame && fh && PixView_FromDib(&src, fh, frame, 0)) {
        Pixels_Copy(&dst, nullptr, &src, source);
        // The frame belongs to the reader, so it is given back before the reader's reference is
        // dropped.
        reader->ReleaseFrame(frame);
        reader->Release();
        return NK_S_OK;
    }
    // A frame that was delivered but cannot be viewed still has to go back to the reader.
    if (hr == S_OK && frame)
        reader->ReleaseFrame(frame);
    reader->Release();
    Pixels_Fill(&dst, nullptr, error);
    // Missing media is not an error: offline streams and readers without a frame give NK_S_FALSE.
    // A reader that succeeded with a frame that could not be used has no failure code of its own,
    // so NK_E_FAIL stands in.
    return hr == S_FALSE || Stream_IsOffline(stream) ? NK_S_FALSE : (FAILED(hr) ? hr : NK_E_FAIL);
}
