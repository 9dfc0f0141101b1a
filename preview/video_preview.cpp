// The operations that drive the Video Preview and its two renderers: connecting them to the
// transport's video outputs, their formats and the preview scale, the active output with its
// media sources, frames at the cursor, pauses, play ranges and the RAM preview.
#include "preview/video_preview_wnd.h"

#include <string.h>

#include <algorithm>
#include <cstdlib>

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/video_ctx.h"
#include "nkfileio.h"
#include "nkvideo.h"
#include "nkvideopreview.h"
#include "preview/preview.h"
#include "preview/preview_renderer.h"
#include "preview/video_device.h"
#include "render/render_job.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "transport/transport.h"
#include "video/frame_cache.h"
#include "video/video_engine.h"

namespace {

// A relaxed read is enough for a yes or no look at the counter. It orders no other memory, so the
// answer must not be used to guard shared data.
bool Busy()
{
    return g_BusyCount.load(std::memory_order_relaxed) > 0;
}

// Without a track view the cursor is time 0, so a request for the cursor's frame still has a valid
// time.
int64_t Cursor()
{
    return g_MainTrackView ? TrackView_GetCursor(g_MainTrackView) : 0;
}

void Invalidate(HWND h)
{
    if (h)
        InvalidateRect(h, nullptr, FALSE);
}

bool IsActiveRendererHook(INkAXVideoPreview* renderer)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    // Without a window every renderer draws (a renderer used alone).
    return !w || VideoPreview_IsActiveRenderer(renderer);
}

// Turns the renderer's time, in 100 ns units, into a frame number, which VideoPreview_HasCacheRoom
// turns back into a time. Without a window or a project there is no cache to fill and the answer
// is yes.
bool HasCacheRoomHook(int64_t time)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w || !w->project)
        return true;
    const double rate = VideoCtx_GetFrameRate(w->project, 0);
    // The small addition keeps a truncated frame time from falling into the frame before. At 30
    // fps, frame 1 starts at 333333, which gives 0.99999; with 0.00001 added it truncates to 1
    // instead of 0.
    const int64_t frame = rate > 0 ? static_cast<int64_t>(static_cast<double>(time) * 1e-7 * rate + 0.00001) : 0;
    return VideoPreview_HasCacheRoom(frame) != 0;
}

// Both hooks look the window up at each call and keep no pointer to it, so a change of window or
// project needs no new hooks.
void InstallHooks()
{
    tPREVIEWRENDERERHOOKS hooks = {IsActiveRendererHook, HasCacheRoomHook};
    VideoPreviewRenderer_SetHooks(&hooks);
}

// The render context's output cache under its lock, for a call.
template <class F>
void WithOutputCache(tPROJECT* project, F f)
{
    // The callback runs between acquire and release, on this thread, so it may capture locals by
    // reference. It is not called when the context or its cache is missing, and the caller is not
    // told; VideoPreview_HasCacheRoom sets a flag in its callback to find out.
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, Project_GetVideoCtxIndex(project, 0), 0);
    if (!ctx)
        return;
    // A context without a cache must still reach the release below, so there is no early return
    // here.
    if (auto* cache = static_cast<tFRAMECACHE*>(ctx->apFrameCaches[0]))
        f(cache);
    VideoCtx_Release(project, ctx, 0, 0);
}

// Makes the top media source current on renderer 1 (none: the timeline output becomes active).
NKRESULT SetSourceOnRenderer(tVIDEOPREVIEWWND* w)
{
    INkAXVideoPreview* r = w->outputs[1].renderer;
    IUnknown* source = w->sourceCount > 0 ? w->sources[w->sourceCount - 1] : nullptr;
    NKRESULT hr = NK_S_OK;
    // A null source is passed on too: that is how the renderer lets go of the last one.
    if (r)
        hr = r->SetMediaSource(source);
    if (!source) {
        // This also asks for the timeline's frame at the cursor, but only if output 1 was active;
        // otherwise it returns at once.
        VideoPreview_SetActiveOutput(0, nullptr, nullptr);
        return hr;
    }
    const tVPMEDIADESC& d = w->descriptions[w->sourceCount - 1];
    // A top-down bitmap has a negative height, so the size takes its absolute value.
    const SIZE size = {d.header.biWidth, std::abs(d.header.biHeight)};
    VideoPreview_SetActiveOutput(1, &size, &d.format);
    // At least 1, because an empty picture rectangle would otherwise divide by zero on the next
    // line.
    const int32_t pictureHeight = std::max<int32_t>(1, w->pane.video.bottom - w->pane.video.top);
    // Whole-number reduction of the source, from 1 to 4. A source 1080 high in a picture 400 high
    // gives 2, so the stream is read at scale 0.5; in a picture 200 high, 5 is held to 4 and the
    // scale is 0.25.
    const int32_t k = std::clamp<int32_t>(size.cy / pictureHeight, 1, 4);
    INkVideoStream* reader = nullptr;
    // A source that is no video stream simply keeps its full size. A successful query adds a
    // reference, which is released right after use.
    if (SUCCEEDED(source->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&reader))) && reader) {
        reader->SetPreviewScale(1.0 / k);
        reader->Release();
    }
    if (r) {
        r->SetFormat(&d.header, &d.format);
        r->SetFrameRate(d.format.dFrameRate);
    }
    VideoPreview_PlacePicture(w);
    return hr;
}

} // namespace

// A negative time means the cursor and a negative renderer means 0; the third and last arguments
// are ignored. NK_S_FALSE means that no frame was requested (frozen, playing, suspended or not
// connected). It is not a failure code, so a caller that depends on the frame must compare with
// NK_S_OK.
NKRESULT VideoPreview_ShowFrame(int64_t time, int renderer, int, int wait, int)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (renderer < 0)
        renderer = 0;
    if (!w || renderer > 1 || !w->outputs[renderer].renderer || w->frozen || Transport_IsPlaying() ||
        Transport_IsSuspended())
        return NK_S_FALSE;
    INkAXVideoPreview* r = w->outputs[renderer].renderer;
    const HRESULT hr = r->ShowFrame(time < 0 ? Cursor() : time);
    if (wait && SUCCEEDED(hr))
        r->Sync();
    return hr;
}

NKRESULT VideoPreview_RefreshIfShown()
{
    VideoPreview_RefreshIfIdle();
    return NK_S_OK;
}

// A range build holds the refresh back, because a frame request is also what
// VideoPreview_CancelRangeBuild uses to break off a build.
void VideoPreview_RefreshIfIdle()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (w && !w->rangeBuild && !Transport_IsPlaying())
        VideoPreview_ShowFrame(-1, 0, 0, 0, 0);
}

// Interrupts the build by asking renderer 0 for the cursor's frame. The flag is not cleared here,
// so VideoPreview_IsBuildingRamPreview may still answer 1 afterwards.
void VideoPreview_CancelRangeBuild()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (w && w->rangeBuild)
        VideoPreview_ShowFrame(-1, 0, 0, 0, 0);
}

int VideoPreview_IsBuildingRamPreview()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    return w && w->rangeBuild ? 1 : 0;
}

// Unlike VideoPreview_ShowFrame, a negative index is refused here and not taken as 0.
NKRESULT VideoPreview_SyncRenderer(int renderer)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w || renderer < 0 || renderer > 1 || !w->outputs[renderer].renderer)
        return NK_S_FALSE;
    return w->outputs[renderer].renderer->Sync();
}

namespace {
// The snapshot format switch a script's frame image set aside.
uint32_t s_ScriptSnapshotPng;
// Set from begin to end of a script's snapshot. It refuses a second begin, which would overwrite
// the saved preference with the temporary one.
bool s_ScriptSnapshot;
}

// Borrows the user's snapshot preference and renderer 0's snapshot request for one frame. After
// NK_S_OK the caller must call VideoPreview_EndScriptSnapshot to give them back; after a failure
// that has already been done.
NKRESULT VideoPreview_BeginScriptSnapshot(const wchar_t* path, int format, int64_t time)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w || !w->outputs[0].renderer || !w->project || s_ScriptSnapshot)
        return NK_E_FAIL;
    INkAXVideoPreview* r = w->outputs[0].renderer;
    r->Sync();
    s_ScriptSnapshotPng = g_Prefs.saveSnapshotAsPNG;
    s_ScriptSnapshot = true;
    const bool toFile = path && path[0];
    // Any other format leaves the user's own preference to choose the file type.
    if (toFile && (format == 1 || format == 2))
        g_Prefs.saveSnapshotAsPNG = format == 1 ? 1 : 0;
    // No path gives kind 1, whatever the format. With a path, format 1 gives 3 and format 2 gives
    // 4; format 0 gives 3 or 4 as the preference stands.
    const int32_t kind = !toFile ? 1 : g_Prefs.saveSnapshotAsPNG ? 3 : 4;
    // The script's frame is its own: it does not become media of the project.
    w->addSnapshotToPool = 0;
    NKRESULT hr = r->RequestSnapshot(kind, toFile ? path : nullptr);
    // NK_S_FALSE counts as a failure here: with no frame shown, the request would stay pending and
    // catch a later frame.
    if (SUCCEEDED(hr) && VideoPreview_ShowFrame(time, 0, 0, 0, 0) != NK_S_OK)
        hr = NK_E_FAIL;
    if (FAILED(hr)) {
        VideoPreview_EndScriptSnapshot();
        return hr;
    }
    return NK_S_OK;
}

// Does nothing without a matching begin, so it can be called twice.
void VideoPreview_EndScriptSnapshot()
{
    if (!s_ScriptSnapshot)
        return;
    // The flag and the preference are restored before the window is looked up, so they come back
    // even if the window has closed since the begin.
    s_ScriptSnapshot = false;
    g_Prefs.saveSnapshotAsPNG = s_ScriptSnapshotPng;
    if (tVIDEOPREVIEWWND* w = VideoPreview_Get()) {
        // A frame that was never shown leaves no request for the user's next one.
        if (w->outputs[0].renderer)
            w->outputs[0].renderer->RequestSnapshot(0, nullptr);
        w->addSnapshotToPool = 1;
    }
}

namespace {
// Follows every freeze and unfreeze, with or without a window, but is read only while there is no
// window; otherwise the window's own flag decides.
bool s_FrozenWithoutWindow;
}

void VideoPreview_Freeze()
{
    s_FrozenWithoutWindow = true;
    if (tVIDEOPREVIEWWND* w = VideoPreview_Get())
        w->frozen = 1;
}

void VideoPreview_Unfreeze()
{
    s_FrozenWithoutWindow = false;
    if (tVIDEOPREVIEWWND* w = VideoPreview_Get()) {
        w->frozen = 0;
        // Posted, not sent: the pane handles it from its message queue after this call has
        // returned.
        if (w->outputPaneWnd)
            PostMessageW(w->outputPaneWnd, PREVIEWMSG_DISPLAYSTATUS, 0, PREVIEWSTATUS_SHOWN);
    }
}

bool VideoPreview_IsFrozen()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    return w ? w->frozen != 0 : s_FrozenWithoutWindow;
}

// Pauses nest: only the first one reaches the renderers. After two pauses and one resume the count
// is 1 and they are still paused, so each pause needs its own resume.
void VideoPreview_PauseRenderers()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w || w->pauseCount++ != 0)
        return;
    for (tVPOUTPUTPAIR& o : w->outputs)
        if (o.renderer)
            o.renderer->Pause();
}

void VideoPreview_ResumeRenderers()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    // A resume without a pause is ignored, so the count never drops below zero and cannot swallow
    // a later pause.
    if (!w || w->pauseCount <= 0 || --w->pauseCount != 0)
        return;
    for (tVPOUTPUTPAIR& o : w->outputs)
        if (o.renderer)
            o.renderer->Resume();
}

NKRESULT VideoPreview_SetPlayRange(int loop, int64_t playStart, int64_t loopStart, int64_t loopLength)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w)
        return NK_S_FALSE;
    // Playback that starts past the loop's end would never run into it, so looping is turned off.
    // With a loop from 20000000 of length 10000000, a start at 35000000 clears it, while a start
    // at exactly 30000000 keeps it. A negative start skips the test.
    if (playStart >= 0 && loopStart >= 0 && playStart > loopStart + loopLength)
        loop = 0;
    for (tVPOUTPUTPAIR& o : w->outputs)
        if (o.renderer)
            o.renderer->SetPlayRange(loop, loopStart, loopLength);
    // The cache gets the same loop switch and range as the renderers, including a switch cleared
    // above.
    if (w->project)
        WithOutputCache(w->project,
                        [&](tFRAMECACHE* cache) { FrameCache_SetLoopRange(cache, loop, loopStart, loopLength, 0); });
    return NK_S_OK;
}

void VideoPreview_StopRenderers()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w)
        return;
    // Here 1 suspends and 0 resumes, in spite of the function's name. Suspending before the close
    // matters: a closed device is opened again when output next needs it, which a renderer that is
    // still running could cause.
    VideoDevice_SetOutputEnabled(&g_VideoDeviceMgr, 1);
    VideoDevice_CloseCurrent(&g_VideoDeviceMgr);
    for (tVPOUTPUTPAIR& o : w->outputs)
        if (o.renderer && o.output)
            o.renderer->Stop();
    VideoDevice_SetOutputEnabled(&g_VideoDeviceMgr, 0);
    // A range build is broken off by a frame request, as in VideoPreview_CancelRangeBuild.
    if (w->rangeBuild && !w->frozen && !Transport_IsPlaying())
        VideoPreview_ShowFrame(-1, 0, 0, 0, 0);
}

NKRESULT VideoPreview_RegisterFrameCallback(PFNPREVIEWFRAME callback, void* context)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w || !w->outputs[0].renderer)
        return NK_S_FALSE;
    return w->outputs[0].renderer->SetFrameCallback(callback, context);
}

// Gives the format after the preview scale and returns the frame rate. Each output pointer may be
// null. 1920x1080 with divisors of 4 gives 480x270.
double VideoPreview_GetRenderFormat(tPROJECT* project, int32_t output, BITMAPINFOHEADER* header,
                                    tVIDEOFORMATDESC* format, SIZE* size, void*)
{
    // The single-media output shares the timeline's context until it has its own.
    const int32_t index = output < Project_GetVideoCtxCount(project, 0) ? output : 0;
    int32_t type = 0;
    tVIDEOFORMATDESC timing = {};
    SIZE s = {};
    const double rate = VideoCtx_GetFormat(project, index, &type, &timing, &s);
    POINT d = {1, 1};
    // Both divisors are reset on failure, in case the call had already written one of them.
    if (NK_FAILED(VideoCtx_GetPreviewScale(project, index, &d, nullptr, nullptr)))
        d = {1, 1};
    // A divisor of 0 or less becomes 1, which keeps the divisions below valid.
    d.x = std::max<LONG>(d.x, 1);
    d.y = std::max<LONG>(d.y, 1);
    s.cx /= d.x;
    s.cy /= d.y;
    // The minimum of 8 applies only to a side that was really divided: 16 wide by 4 would be 4 and
    // becomes 8, while an undivided width of 4 stays 4.
    if (d.x > 1)
        s.cx = std::max<LONG>(s.cx, 8);
    if (d.y > 1)
        s.cy = std::max<LONG>(s.cy, 8);
    // Only a reduced height clears the code; a divisor on the width alone leaves it as it was.
    if (!Busy() && d.y != 1)
        timing.nCode = 0;
    if (size)
        *size = s;
    if (format)
        *format = timing;
    if (header) {
        BITMAPINFO info = {};
        // The header is held to at least 1x1, while the size handed out above is not. If the
        // header cannot be built it is zeroed, so the caller reads a width of 0 and no leftovers.
        if (NkVideo_InitBitmapInfo(&info, type ? type : 28, std::max<LONG>(s.cx, 1), std::max<LONG>(s.cy, 1),
                                   nullptr, 0, 0) == 0)
            *header = info.bmiHeader;
        else
            *header = BITMAPINFOHEADER{};
    }
    return rate;
}

// Returns the rate that was set before, so a caller can put it back later: going from 25 to 30
// returns 25. Without a renderer it returns 0.
double VideoPreview_SetDisplayRate(double rate)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w || !w->outputs[0].renderer)
        return 0;
    double rates[2] = {};
    w->outputs[0].renderer->GetRates(rates);
    if (rates[0] != rate) {
        w->outputs[0].renderer->SetFrameRate(rate);
        Invalidate(w->statusPane);
    }
    return rates[0];
}

// Pane 1 repaints the toolbar, 2 only the status pane, and any other value everything, with a new
// layout. The status pane is redrawn in every case, at once and not at the next paint message. The
// second argument is ignored.
void VideoPreview_Invalidate(int pane, int)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w)
        return;
    if (pane == 1) {
        Invalidate(w->toolbarPane);
    } else if (pane != 2) {
        for (HWND h : {w->hwnd, w->toolbarPane, w->outputPaneWnd})
            Invalidate(h);
        VideoPreview_UpdateToolbar(w);
        VideoPreview_Layout(w);
    }
    if (w->statusPane)
        RedrawWindow(w->statusPane, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void VideoPreview_Relayout(int recompute, int force)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w)
        return;
    // The layout comes first because the preview scale is worked out from the output pane's client
    // size. The picture is placed last, once the scale is settled.
    VideoPreview_Layout(w);
    for (HWND h : {w->hwnd, w->toolbarPane, w->outputPaneWnd, w->statusPane})
        Invalidate(h);
    if (recompute)
        VideoPreview_UpdatePreviewScale(force);
    VideoPreview_PlacePicture(w);
}

void VideoPreview_SetupFormat(tVIDEOPREVIEWWND* w, tPROJECT* project, const SIZE* size, int32_t pixelType,
                              double rate)
{
    // The renderers stay paused while the context, their formats and the external device change
    // one after another. No return may be added before the resume below, or the pause count would
    // stay raised.
    VideoPreview_PauseRenderers();
    int32_t type = 0;
    tVIDEOFORMATDESC timing = {};
    SIZE current = {};
    const double was = VideoCtx_GetFormat(project, 0, &type, &timing, &current);
    if (rate <= 0)
        rate = was;
    // A null size or a zero pixel type keeps the current one. A rate given without either is not
    // written to the context.
    if (size || pixelType)
        VideoCtx_SetFormat(project, 0, pixelType ? pixelType : type, &timing, size ? size : &current, rate);
    BITMAPINFOHEADER header = {};
    tVIDEOFORMATDESC format = {};
    // Read back from the context, because the preview scale may make the picture smaller than the
    // size just set. The external device below gets this reduced size as well.
    const double r = VideoPreview_GetRenderFormat(project, 0, &header, &format, nullptr, nullptr);
    if (INkAXVideoPreview* renderer = w->outputs[0].renderer) {
        renderer->SetFormat(&header, &format);
        renderer->SetFrameRate(r);
    }
    // The external device follows the preview's format, with the monitor's pulldown.
    const int32_t pulldown = g_Prefs.pulldownModeForExternalMonitor;
    VideoDevice_Configure(&g_VideoDeviceMgr, SIZE{header.biWidth, std::abs(header.biHeight)}, r, &pulldown);
    VideoPreview_ResumeRenderers();
    VideoPreview_Layout(w);
    VideoPreview_PlacePicture(w);
}

// Returns 1 when the scale was worked out, even if it did not change, and 0 when the preview is in
// no state for it.
int VideoPreview_UpdatePreviewScale(int force)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w || (g_AppFlags & APPF_RECORDING) || !w->project || Busy() || w->active != 0 || !w->outputPaneWnd)
        return 0;
    RECT pane;
    GetClientRect(w->outputPaneWnd, &pane);
    if (pane.right <= 0 || pane.bottom <= 0)
        return 0;
    tVIDEOFORMATDESC timing = {};
    SIZE size = {};
    VideoCtx_GetFormat(w->project, 0, nullptr, &timing, &size);
    int32_t s = 1;
    if (g_Prefs.previewProjectSize) {
        const double aspect = g_Prefs.simulateDeviceAspect ? timing.dPixelAspect : 0.0;
        const SIZE fit = VideoPreview_FitSize(size.cx, size.cy, pane.right, pane.bottom, aspect);
        if (fit.cx > 0 && fit.cy > 0) {
            // Adding 0.5 and truncating rounds the larger of the two ratios. A picture 1080 high
            // fitted to 600 gives 1.8, so 2; fitted to 400 it gives 2.7, so 3, which becomes 4
            // below. Only 1, 2 and 4 come out.
            s = static_cast<int32_t>(std::max(static_cast<double>(size.cy) / fit.cy + 0.5,
                                              static_cast<double>(size.cx) / fit.cx + 0.5));
            if (s < 1)
                s = 1;
            if (s > 4 || s == 3)
                s = 4;
        } else {
            s = 4;
        }
    }
    tVIDEORENDERCTX* ctx = Project_GetVideoCtx(w->project, 0);
    // Comparing one divisor is enough for scales set here, since both are always set to the same
    // value.
    const int32_t current = ctx ? ctx->format.nDivisorX : 1;
    if (s == current && !force)
        return 1;
    const POINT divisors = {s, s};
    // The scale must be set before VideoPreview_SetupFormat, which reads it back to build the
    // renderer's format. The frame is then requested again because the shown one has the old
    // scale.
    VideoCtx_SetPreviewScale(w->project, 0, &divisors, static_cast<int32_t>(std::clamp<uint32_t>(g_Prefs.videoPreviewQuality, 1, 4)),
                             1);
    VideoPreview_SetupFormat(w, w->project, nullptr, 0, 0);
    VideoPreview_ShowFrame(-1, 0, 0, 0, 0);
    return 1;
}

void VideoPreview_SetProject(tPROJECT* project, int)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w)
        return;
    // The plain pointer is kept, with no reference taken, so the project must be replaced or set
    // to null before it is destroyed.
    w->project = project;
    if (project) {
        VideoPreview_SetupFormat(w, project, nullptr, 0, 0);
        // Forced, because the new project's context may already have the right divisor, and then
        // no frame would be requested.
        VideoPreview_UpdatePreviewScale(1);
    }
    VideoPreview_Relayout(0, 0);
}

void VideoPreview_AttachProject(tPROJECT* project)
{
    if (VideoPreview_Get())
        VideoPreview_SetProject(project, 0);
}

void VideoPreview_SetActiveOutput(int32_t output, const SIZE* size, const tVIDEOFORMATDESC* format)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w || w->active == output || output < 0 || output > 1)
        return;
    const RECT none = {};
    // The output taking over gets the picture's rectangle and the other an empty one, so that the
    // two do not draw over each other.
    if (w->outputs[output].renderer)
        w->outputs[output].renderer->SetOutputRect(&w->pane.video, 0);
    if (w->outputs[1 - output].renderer)
        w->outputs[1 - output].renderer->SetOutputRect(&none, 0);
    // Changed before the calls below, since the renderers' hook compares against this value to
    // decide who draws.
    w->active = output;
    // With a single context, output 1 shares the timeline's, whose format must not be replaced by
    // the media's.
    if (output == 1 && size && format && w->project && Project_GetVideoCtxCount(w->project, 0) > 1)
        VideoCtx_SetFormat(w->project, 1, 0, format, size, format->dFrameRate);
    VideoPreview_Invalidate(0, 1);
    VideoPreview_PlacePicture(w);
    if (output == 0)
        VideoPreview_ShowFrame(-1, 0, 0, 0, 0);
}

NKRESULT VideoPreview_PushMediaSource(IUnknown* source, const tVPMEDIADESC* description)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w)
        return NK_S_FALSE;
    if (!source || !description)
        return NK_E_POINTER;
    // Refused before the reference is taken, so there is nothing to undo.
    if (w->sourceCount >= 16)
        return static_cast<NKRESULT>(0x8000FFFF);
    if (w->sourceCount > 0 && w->outputs[1].renderer)
        w->outputs[1].renderer->SetMediaSource(nullptr);
    // The stack holds its own reference until VideoPreview_ReleaseMediaSources pops the entry. The
    // description is copied, so the caller's may go away after the call.
    source->AddRef();
    w->sources[w->sourceCount] = source;
    w->descriptions[w->sourceCount] = *description;
    ++w->sourceCount;
    SetSourceOnRenderer(w);
    return NK_S_FALSE;   // 1: pushed
}

// Pops the top source, or all of them, and returns how many are left. With three sources and all
// at 0, it returns 2 and the second one pushed becomes current again.
int32_t VideoPreview_ReleaseMediaSources(int all)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w)
        return 0;
    if (w->sourceCount == 0)
        return 0;
    // The renderer lets go of the source before the stack's reference is released, which may be
    // the last one.
    if (w->outputs[1].renderer)
        w->outputs[1].renderer->SetMediaSource(nullptr);
    do {
        --w->sourceCount;
        w->sources[w->sourceCount]->Release();
        w->sources[w->sourceCount] = nullptr;
    } while (all && w->sourceCount > 0);
    SetSourceOnRenderer(w);
    return w->sourceCount;
}

bool VideoPreview_CanBuildRamPreview()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    return w && !Transport_IsSuspended() && !Transport_IsPlaying() && g_Prefs.enableDynamicVideoCaching &&
           g_Prefs.cbMaxVideoRamBuffer != 0 && g_MainTrackView && g_MainTrackView->loopLength > 0;
}

NKRESULT VideoPreview_BuildRamPreview()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!VideoPreview_CanBuildRamPreview() || !w->project || !w->outputs[0].renderer)
        return NK_S_FALSE;
    const int64_t start = g_MainTrackView->loopStart, length = g_MainTrackView->loopLength;
    const double rate = VideoCtx_GetFrameRate(w->project, 0);
    g_ActiveRenders.fetch_add(1);
    // The cache learns the range before the build starts, so the frames to come already fall under
    // it.
    WithOutputCache(w->project, [&](tFRAMECACHE* cache) { FrameCache_SetLoopRange(cache, 1, start, length, 1); });
    // Set before the build is started, so that a refresh arriving meanwhile finds it and does not
    // break the build off.
    w->rangeBuild = 1;
    return w->outputs[0].renderer->BuildRange(start, length, rate);
}

// Calls the cache with a last argument of 0 where VideoPreview_BuildRamPreview passed 1. The loop
// switch is read from the cache under its lock and handed back unchanged. The window's rangeBuild
// flag is not touched.
void VideoPreview_EndRangeBuild(tVIDEOPREVIEWWND* w)
{
    if (w && w->project)
        WithOutputCache(w->project, [&](tFRAMECACHE* cache) { FrameCache_SetLoopRange(cache, cache->loopActive, -1, -1, 0); });
}

int VideoPreview_HasCacheRoom(int64_t frame)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w || !w->project)
        return 1;
    const double rate = VideoCtx_GetFrameRate(w->project, 0);
    // Frame number to 100 ns units, rounded to the nearest: frame 50 at 25 fps gives 20000000.
    const int64_t t = rate > 0 ? static_cast<int64_t>(static_cast<double>(frame) / rate * 1e7 + 0.5) : 0;
    int32_t evicted = 0;
    bool known = false;
    WithOutputCache(w->project, [&](tFRAMECACHE* cache) {
        FrameCache_ProbeRoom(cache, t, 5, &evicted);
        known = true;
    });
    // Reads as (not known, or nothing evicted) ? 1 : 0. Without a cache there is no limit to run
    // into, so the answer is yes; two frames to evict would give 0.
    return !known || evicted == 0 ? 1 : 0;
}

int32_t VideoPreview_GetActiveOutput()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    return w ? w->active : -1;
}

// A null renderer never matches. Without that test it would equal the empty slot of an output that
// is not connected.
int VideoPreview_IsActiveRenderer(INkAXVideoPreview* renderer)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    return w && renderer && w->active >= 0 && w->outputs[w->active].renderer == renderer ? 1 : 0;
}

int VideoPreview_AreOverlaysOn()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    return w && w->overlays ? 1 : 0;
}

void VideoPreview_OnBroadcast()
{
    if (tVIDEOPREVIEWWND* w = VideoPreview_Get())
        VideoPreview_UpdateToolbar(w);
}

NKRESULT VideoPreview_ConnectRenderers()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w)
        return NK_S_FALSE;
    // Runs even when there is no project to connect, so calling this after the project has gone
    // leaves both outputs disconnected.
    VideoPreview_DisconnectRenderers();
    if (!w->project || Project_GetVideoCtxCount(w->project, 0) < 1)
        return NK_S_FALSE;
    InstallHooks();
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < 2; ++i) {
        tVPOUTPUTPAIR& o = w->outputs[i];
        INKVideoOutput* output = VideoEngine_GetVideoOutput(i);
        if (!output) {
            hr = NK_E_FAIL;
            continue;
        }
        if (!o.renderer && NK_FAILED(NkAXFunc_GetVideoPreviewClass2(&o.renderer))) {
            o.renderer = nullptr;
            hr = NK_E_OUTOFMEMORY;
            continue;
        }
        BITMAPINFOHEADER header = {};
        tVIDEOFORMATDESC format = {};
        const double rate = VideoPreview_GetRenderFormat(w->project, i, &header, &format, nullptr, nullptr);
        // Holds pointers to this pass's local header and format, which are valid only until the
        // end of the pass.
        const tVIDEOPREVIEWINIT init = {&header, &format, rate, 0, VideoEngine_RenderPreviewFrame,
                                        VideoEngine_ReleaseFrame, i, nullptr, nullptr};
        hr = output->Connect(w->outputPaneWnd, o.renderer, &init);
        if (FAILED(hr)) {
            // An output that could not connect stays empty.
            o.renderer->Release();
            o.renderer = nullptr;
            continue;
        }
        // Set only after a successful connect: this pointer is what marks the pair as connected
        // for VideoPreview_DisconnectRenderers. No reference is taken, and none is released there.
        o.output = output;
    }
    VideoPreview_PlacePicture(w);
    return hr;
}

void VideoPreview_DisconnectRenderers()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w)
        return;
    // Suspended, as the 1 means here, until both outputs are disconnected, so that a late frame
    // cannot open the device again.
    VideoDevice_SetOutputEnabled(&g_VideoDeviceMgr, 1);
    VideoDevice_CloseCurrent(&g_VideoDeviceMgr);
    for (tVPOUTPUTPAIR& o : w->outputs) {
        if (!o.output)
            continue;
        // The output is disconnected while its renderer still exists; the renderer's reference is
        // released only afterwards.
        o.output->Disconnect();
        o.output = nullptr;
        if (o.renderer)
            o.renderer->Release();
        o.renderer = nullptr;
    }
    VideoDevice_SetOutputEnabled(&g_VideoDeviceMgr, 0);
}

HPALETTE VideoPreview_GetPalette()
{
    return nullptr;
}

void VideoPreview_SetPalette()
{
    // The renderers draw true colour: there is no palette to pass.
}
