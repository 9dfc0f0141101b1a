#include "video/compose.h"

#include "include/prefs.h"
#include "model/keyframe_lanes.h"
#include "model/mask_raster.h"
#include "model/video_ctx.h"
#include "nkfileio.h"
#include "nkplugin.h"
#include "nkvideohost.h"
#include "framework/parallel.h"
#include "video/frame_blender.h"
#include "video/pixel_rows.h"
#include "video/scene3d.h"
#include "video/shadow_glow.h"
#include "video/source_fetch.h"
#include "video/video_pixels.h"
#include "nksync.h"

#include <string.h>

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {

std::atomic<bool> g_directPaths{true};

LONG Unfix(LONG v)
{
    return (v + 8192) >> 14;
}

RECT Pixels(const RECT& r)
{
    return RECT{Unfix(r.left), Unfix(r.top), Unfix(r.right), Unfix(r.bottom)};
}

tPIXCOLOR Colour(const tMODELCOLOR& c)
{
    return tPIXCOLOR{c.b, c.g, c.r, c.a};
}

// Buffers of scratch frames given back, kept for the next frame (a few, up to a byte cap): a fresh
// buffer of a large frame costs its page faults on every frame.
class CScratchPool {
public:
    static std::vector<uint8_t> Take(size_t bytes)
    {
        std::lock_guard<CSrwLock> lock(Lock());
        std::vector<std::vector<uint8_t>>& kept = Kept();
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i].size() == bytes) {
                std::vector<uint8_t> b = std::move(kept[i]);
                kept.erase(kept.begin() + static_cast<ptrdiff_t>(i));
                return b;
            }
        return {};
    }
    static void Give(std::vector<uint8_t>&& b)
    {
        if (b.empty())
            return;
        std::lock_guard<CSrwLock> lock(Lock());
        std::vector<std::vector<uint8_t>>& kept = Kept();
        size_t held = b.size();
        for (const std::vector<uint8_t>& k : kept)
            held += k.size();
        if (kept.size() >= kMaxKept || held > kMaxBytes)
            return;
        try {
            kept.push_back(std::move(b));
        } catch (const std::bad_alloc&) {
        }
    }

private:
    static const size_t kMaxKept = 4;
    static const size_t kMaxBytes = 64u << 20;
    static CSrwLock& Lock()
    {
        static CSrwLock m;
        return m;
    }
    static std::vector<std::vector<uint8_t>>& Kept()
    {
        static std::vector<std::vector<uint8_t>>* kept = new std::vector<std::vector<uint8_t>>();
        return *kept;
    }
};

// A frame of the output's size with alpha, held only for one walk, transparent black at first
// (unless the caller fills every pixel itself).
class CScratchFrame {
public:
    CScratchFrame() = default;
    CScratchFrame(const CScratchFrame&) = delete;
    CScratchFrame& operator=(const CScratchFrame&) = delete;
    ~CScratchFrame() { CScratchPool::Give(std::move(m_bytes)); }

    bool Make(const tPIXVIEW& like, int32_t width = 0, int32_t height = 0, bool clear = true)
    {
        view = like;
        if (width > 0) {
            view.width = width;
            view.height = height;
        }
        const int32_t bpp = like.pixelType == 32 ? 16 : 4;
        const size_t pitch = (static_cast<size_t>(view.width) * bpp + 3) & ~size_t(3);
        const size_t bytes = pitch * view.height;
        if (m_bytes.size() != bytes) {
            CScratchPool::Give(std::move(m_bytes));
            m_bytes = CScratchPool::Take(bytes);
        }
        try {
            if (m_bytes.size() != bytes) {
                m_bytes.assign(bytes, 0);
                clear = false;
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (clear)
            Parallel_ForBands(view.height, static_cast<int64_t>(pitch) / 4, [&](int32_t first, int32_t end) {
                memset(m_bytes.data() + pitch * first, 0, pitch * (end - first));
            });
        view.top = m_bytes.data();
        view.pitch = static_cast<int32_t>(pitch);
        view.colours = nullptr;
        if (view.pixelType != 32)
            view.pixelType = 29;   // keeps the alpha a track frame carries
        return true;
    }
    tPIXVIEW view = {};

private:
    std::vector<uint8_t> m_bytes;
};

// The slice this thread renders now: effects and transitions read its field mode and time.
thread_local const tRENDERSLICE* t_slice = nullptr;

class CSliceScope {
public:
    explicit CSliceScope(const tRENDERSLICE* slice) : m_outer(t_slice) { t_slice = slice; }
    ~CSliceScope() { t_slice = m_outer; }

private:
    const tRENDERSLICE* m_outer;
};

// The render information handed to plug-ins with a frame of this size: a single field runs at
// twice the frame rate.
tNKVIDEORENDERINFO RenderInfo(const tVIDEORENDERCTX* ctx, const tPIXVIEW& frame, int64_t timeOffset)
{
    tNKVIDEORENDERINFO info = {};
    info.nWidth = frame.width;
    info.nHeight = frame.height;
    info.dPixelAspect = ctx->format.timing.dPixelAspect > 0 ? ctx->format.timing.dPixelAspect : 1.0;
    info.dFrameRate = ctx->format.timing.dFrameRate;
    const int32_t fieldMode = t_slice ? t_slice->fieldMode : 0;
    if (fieldMode == 2 || fieldMode == 3)
        info.dFrameRate *= 2;
    info.nFieldOrder = ctx->format.timing.nCode;
    info.nQuality = ctx->format.nEffQuality;
    info.nTimeOffset = timeOffset;
    return info;
}

// A frame as a plug-in is handed it; false for a type no plug-in takes.
bool FrameIo(const tPIXVIEW& v, int64_t time, tNKVIDEOFRAMEIO* io)
{
    if (v.pixelType != 27 && v.pixelType != 28 && v.pixelType != 29 && v.pixelType != 32)
        return false;
    *io = tNKVIDEOFRAMEIO{v.pixelType, v.width, v.height, v.pitch, v.top, time};
    return true;
}

IUnknown* PlugInHost()
{
    return t_slice ? t_slice->pluginHost : nullptr;
}

uint32_t ValueCount(const tCOOKEDFILTER& f)
{
    return f.block1 ? f.block1Bytes / sizeof(float) : 0;
}

// Runs a transition or compositor plug-in: out from first and second (out may be either of them).
bool ApplyTransition(tVIDEORENDERCTX* ctx, IUnknown* plugin, const float* values, uint32_t count, double progress,
                     int64_t time, const tPIXVIEW& out, const tPIXVIEW& first, const tPIXVIEW& second, int32_t position)
{
    tNKVIDEOFRAMEIO o, a, b;
    if (!FrameIo(out, time, &o) || !FrameIo(first, time, &a) || !FrameIo(second, time, &b))
        return false;
    const tNKVIDEORENDERINFO info = RenderInfo(ctx, out, time);
    uint32_t result = 0;
    tNKVIDEOFXFAULT fault = {};
    fault.nPosition = position;
    return NkVideoPlugin_ApplyTransitionCooked(PlugInHost(), plugin, nullptr, values, count, progress, &info, &o, &a, &b,
                                               info.nQuality, &result, &fault) == 0;
}

// Runs a chain over a frame, effect after effect. The engine draws the built-in brightness effect
// itself (its values: brightness, contrast); every other effect runs through the plug-in host. An
// effect that fails ends the chain: the frame stays as the effects before it left it (the host
// reports the plug-in once and keeps it out of the run).
void FilterChain_Apply(tVIDEORENDERCTX* ctx, const tPIXVIEW* frame, const tCOOKEDFILTERS& chain)
{
    for (int32_t i = 0; i < chain.count; ++i) {
        const tCOOKEDFILTER& f = chain.items[i];
        if (IsEqualGUID(f.clsid, CLSID_NkBrightnessFx)) {
            if (f.block1 && f.block1Bytes >= 2 * sizeof(float)) {
                const float* v = static_cast<const float*>(f.block1);
                Pixels_Brighten(frame, v[0], v[1]);
            }
            continue;
        }
        tNKVIDEOFRAMEIO io;
        if (!FrameIo(*frame, f.timeOffset, &io))
            return;
        const tNKVIDEORENDERINFO info = RenderInfo(ctx, *frame, f.timeOffset);
        uint32_t result = 0;
        tNKVIDEOFXFAULT fault = {};
        fault.nPosition = i;
        if (NkVideoPlugin_ApplyFilterAutoCooked(PlugInHost(), f.plugin, f.instance, static_cast<const float*>(f.block1),
                                                ValueCount(f), &info, &io, info.nQuality, &result, &fault) != 0)
            return;
    }
}

// One source frame as the reader gives it (S_FALSE: none); *pixels goes back with ReleaseFrame.
HRESULT ReadFrame(tVIDEORENDERCTX* ctx, const tCOOKEDEVENT& l, int64_t n, void** pixels, tPIXVIEW* view)
{
    const BITMAPINFOHEADER* header = nullptr;
    int64_t got = -1;
    *pixels = nullptr;
    const HRESULT hr = l.reader->GetFrame(n, pixels, nullptr, &header, nullptr, &got, VideoCtx_ReadOptions(ctx), nullptr);
    if (hr == S_OK && *pixels && header && PixView_FromDib(view, header, *pixels, 0))
        return S_OK;
    if (hr == S_OK && *pixels)
        l.reader->ReleaseFrame(*pixels);
    *pixels = nullptr;
    return FAILED(hr) ? hr : S_FALSE;
}

// A frame converted to the output's rate: every source frame in the output frame's window blended
// (the source gives more frames than the output shows), or the current and the next frame mixed
// by the fraction between them. Into work at the source's size; false when neither applies.
bool ConvertRate(tVIDEORENDERCTX* ctx, const tCOOKEDEVENT& l, const tPIXVIEW& like, CScratchFrame* work)
{
    if (!(l.flags & LAYERF_RATECONVERT) || l.desc.dFrameRate <= 0 || l.nativeWidth <= 0 || l.nativeHeight <= 0)
        return false;
    const double out = ctx->format.timing.dFrameRate > 0 ? ctx->format.timing.dFrameRate : 25.0;
    const int64_t last = std::max<int64_t>(l.frameCount - 1, 0);
    tFRAMEBLENDER* blender = l.desc.dFrameRate * l.speed > out + 1e-6 ? VideoCtx_GetFrameBlender(ctx) : nullptr;
    if (blender) {
        const int64_t time =
            static_cast<int64_t>(std::llround((static_cast<double>(l.sourceFrame) + l.fraction) / l.desc.dFrameRate * 1e7)) +
            l.sourceOffset;
        FrameBlender_InvalidateAll(blender);
        blender->blurType = 2;
        if (NK_FAILED(FrameBlender_Configure(blender, l.speed / out, l.desc.dFrameRate, l.desc.nCode,
                                             SIZE{l.nativeWidth, l.nativeHeight}, 0, 0)))
            return false;
        int64_t needed[FRAMEBLEND_BUFFERS];
        int32_t count = 0;
        FrameBlender_ListNeeded(blender, time, needed, &count);
        for (int32_t i = 0; i < count; ++i) {
            if (needed[i] > last)
                continue;
            void* pixels = nullptr;
            tPIXVIEW v;
            if (ReadFrame(ctx, l, needed[i], &pixels, &v) == S_OK) {
                FrameBlender_Store(blender, &v, needed[i]);
                l.reader->ReleaseFrame(pixels);
            }
        }
        return work->Make(like, l.nativeWidth, l.nativeHeight) && NK_SUCCEEDED(FrameBlender_Blend(blender, &work->view, time));
    }
    if (l.fraction <= 0)
        return false;
    void* a = nullptr;
    void* b = nullptr;
    tPIXVIEW va, vb;
    if (ReadFrame(ctx, l, l.sourceFrame, &a, &va) != S_OK)
        return false;
    bool made = work->Make(like, va.width, va.height);
    if (made)
        Pixels_Copy(&work->view, nullptr, &va, nullptr);
    // Given back before the next frame of the same reader is asked for.
    l.reader->ReleaseFrame(a);
    if (made) {
        // The last frame has no next one: it shows alone.
        if (l.sourceFrame < last && ReadFrame(ctx, l, l.sourceFrame + 1, &b, &vb) == S_OK) {
            CScratchFrame next;
            if (next.Make(like, va.width, va.height)) {
                Pixels_Copy(&next.view, nullptr, &vb, nullptr);
                Pixels_CrossFade(&work->view, &work->view, static_cast<float>(1 - l.fraction), &next.view,
                                 static_cast<float>(l.fraction));
            }
            l.reader->ReleaseFrame(b);
        }
    }
    return made;
}

// The layer's mask on a frame of 8-bit BGRA at the source's size (or the decoded size): outside it the
// frame becomes transparent.
NKRESULT EventLayer_ApplyMask(const tPIXVIEW* frame, const tCOOKEDEVENT& l)
{
    // Four bytes a pixel only (the float frames are left unmasked).
    if (frame->pixelType != 27 && frame->pixelType != 28 && frame->pixelType != 29)
        return NK_S_FALSE;
    const tMASKSIZE source = {l.nativeWidth > 0 ? l.nativeWidth : frame->width,
                              l.nativeHeight > 0 ? l.nativeHeight : frame->height};
    const tMASKSIZE size = {frame->width, frame->height};
    const NKRESULT hr = PanCrop_RenderMaskRows(static_cast<const CMaskShape*>(l.mask), &source, &size, frame->top,
                                               frame->pitch, l.desc.dPixelAspect > 0 ? l.desc.dPixelAspect : 1.0);
    return hr == NK_E_OUTOFMEMORY ? hr : NK_S_OK;
}

// A layer placed by its polygon: the output corners (x, y) show the source points (u, v).
void DrawPolygon(const tPIXVIEW* dst, const tCOOKEDEVENT& l, const tPIXVIEW& from, float level)
{
    float dq[4][2], sq[4][2];
    for (int i = 0; i < 4; ++i) {
        dq[i][0] = l.poly.vertices[i][0];
        dq[i][1] = l.poly.vertices[i][1];
        sq[i][0] = l.poly.vertices[i][4] * static_cast<float>(from.width);
        sq[i][1] = l.poly.vertices[i][5] * static_cast<float>(from.height);
    }
    Pixels_AffineComposite(dst, dq, &from, sq, COMPOSITE_SRCALPHA, level);
}

// Draws one event layer onto dst with its source's alpha times level: the source frame read from
// the reader (converted to the output's rate when the event asks), its media and pre-placement
// effects at source size, placed through its rectangles, then its post-placement effects (these
// need the layer on a frame of its own: dst is then a transparent frame). A frame the media
// cannot give shows as the error colour.
NKRESULT DrawLayer(tVIDEORENDERCTX* ctx, const tPIXVIEW* dst, const tCOOKEDEVENT& l, float level)
{
    if (!l.reader || level <= 0)
        return NK_S_OK;
    const RECT d = Pixels(l.dstRect);
    CScratchFrame work;
    void* pixels = nullptr;
    tPIXVIEW src;
    HRESULT hr = S_OK;
    if (ConvertRate(ctx, l, *dst, &work))
        src = work.view;
    else
        hr = ReadFrame(ctx, l, l.sourceFrame, &pixels, &src);
    if (hr != S_OK) {
        if (FAILED(hr))
            Pixels_Fill(dst, &d, Colour(ctx->format.errorColor));
        return NK_S_OK;
    }
    NKRESULT result = NK_S_OK;
    RECT s = Pixels(l.srcRect);
    s.right = std::min<LONG>(s.right, src.width);
    s.bottom = std::min<LONG>(s.bottom, src.height);
    if (l.media.count || l.pre.count || l.mask) {
        // Effects and the mask before placement work on a copy at the source's size.
        if (!work.view.top) {
            if (work.Make(*dst, src.width, src.height))
                Pixels_Copy(&work.view, nullptr, &src, nullptr);
            else
                result = NK_E_OUTOFMEMORY;
        }
        if (NK_SUCCEEDED(result)) {
            FilterChain_Apply(ctx, &work.view, l.media);
            FilterChain_Apply(ctx, &work.view, l.pre);
            if (l.mask)
                result = EventLayer_ApplyMask(&work.view, l);
        }
    }
    const tPIXVIEW* from = work.view.top ? &work.view : &src;
    if (NK_SUCCEEDED(result)) {
        if (l.post.count) {
            if ((l.flags & LAYERF_POLYGON) && l.poly.count == 4)
                DrawPolygon(dst, l, *from, 1.0f);
            else
                Pixels_Copy(dst, &d, from, &s);
            FilterChain_Apply(ctx, dst, l.post);
            Pixels_Scale(dst, level);
        } else if ((l.flags & LAYERF_POLYGON) && l.poly.count == 4) {
            DrawPolygon(dst, l, *from, level);
        } else {
            Pixels_AlphaOver(dst, &d, from, &s, level);
        }
    }
    if (pixels)
        l.reader->ReleaseFrame(pixels);
    return result;
}

void FadeToColour(const tPIXVIEW* dst, float amount, const float colour[4])
{
    if (amount > 0)
        Pixels_FadeToColour(dst, tPIXCOLOR{colour[0], colour[1], colour[2], colour[3]}, amount);
}

// The modes a track frame is laid over what is below with by source alpha.
bool LaysOver(int32_t mode)
{
    return mode == 0 || mode == COMPOSITE_SRCALPHA || mode == COMPOSITE_CUSTOM || mode == COMPOSITE_3DSRCALPHA ||
           mode == COMPOSITE_PLUGIN;
}

bool OneLayerOver(const tCOOKEDTRACK* t, int32_t mode)
{
    return t->layerCount <= 1 && !t->transition && (t->layerCount == 0 || !t->layers[0].post.count) &&
           t->fadeAmount <= 0 && t->pre.count == 0 && LaysOver(mode);
}

// The transition the engine draws: the built-in dissolve; any other leaves the layers to their
// fade gains.
bool Dissolves(const tCOOKEDFILTER* transition)
{
    return transition && IsEqualGUID(transition->clsid, CLSID_NkDissolve);
}

// A layer's weight under a dissolve: its share of the progress, times its fade gain only when
// the fade does not reach full level.
float DissolveWeight(const tCOOKEDEVENT& l, double share)
{
    return static_cast<float>(share) * (l.peak != 1.0f ? l.gain : 1.0f);
}

// The weights two layers of a track mix by: the dissolve's progress, or their fade gains.
void LayerWeights(const tCOOKEDTRACK* t, float* wa, float* wb)
{
    const bool dissolve = Dissolves(t->transition);
    const double p = dissolve ? std::clamp(t->transition->progress, 0.0, 1.0) : 0.0;
    *wa = dissolve ? DissolveWeight(t->layers[0], 1.0 - p) : t->layers[0].gain;
    *wb = dissolve ? DissolveWeight(t->layers[1], p) : t->layers[1].gain;
}

// The track's event layers onto frame (transparent black: the track's own frame, or the frame
// below for a single plain layer) at level. Two layers mix by the dissolve's progress or by their
// fade gains; a single layer's dissolve runs against transparency: (layer, transparent) on a
// fade-out, (transparent, layer) on a fade-in.
// A transition that runs as a plug-in (any but the built-in dissolve).
bool PlugInTransition(const tCOOKEDFILTER* transition)
{
    return transition && transition->plugin && !IsEqualGUID(transition->clsid, CLSID_NkDissolve);
}

// The track's layers joined by its transition plug-in into a frame of their own, laid onto frame
// at level: two layers go in as (first, second), a single one against transparency, (layer,
// transparent) on a fade-out and (transparent, layer) on a fade-in. False when the plug-in did not
// draw: the caller then joins the layers without it.
bool DrawByTransition(tVIDEORENDERCTX* ctx, const tPIXVIEW* frame, const tCOOKEDTRACK* t, float level, NKRESULT* hr)
{
    const tCOOKEDFILTER& tr = *t->transition;
    CScratchFrame f[2];
    *hr = NK_S_OK;
    for (int32_t i = 0; i < 2; ++i)
        if (!f[i].Make(*frame)) {
            *hr = NK_E_OUTOFMEMORY;
            return true;
        }
    int32_t layer = 0;
    if (t->layerCount == 2) {
        *hr = DrawLayer(ctx, &f[0].view, t->layers[0], 1.0f);
        if (NK_SUCCEEDED(*hr))
            *hr = DrawLayer(ctx, &f[1].view, t->layers[1], 1.0f);
    } else {
        // The layer with its fade peak only: the transition makes the fade.
        const tCOOKEDEVENT& l = t->layers[0];
        layer = (l.flags & LAYERF_FADEOUT) ? 0 : 1;
        *hr = DrawLayer(ctx, &f[layer].view, l, l.peak != 1.0f ? l.gain : 1.0f);
    }
    if (NK_FAILED(*hr))
        return true;
    if (!ApplyTransition(ctx, tr.plugin, static_cast<const float*>(tr.block1), ValueCount(tr),
                         std::clamp(tr.progress, 0.0, 1.0), t->transitionTime, f[1].view, f[0].view, f[1].view, 0))
        return false;
    Pixels_AlphaOver(frame, nullptr, &f[1].view, nullptr, level);
    return true;
}

NKRESULT DrawLayers(tVIDEORENDERCTX* ctx, const tPIXVIEW* frame, const tCOOKEDTRACK* t, float level)
{
    NKRESULT drawn = NK_S_OK;
    if ((t->layerCount == 1 || t->layerCount == 2) && PlugInTransition(t->transition) &&
        DrawByTransition(ctx, frame, t, level, &drawn))
        return drawn;
    const bool dissolve = Dissolves(t->transition);
    const double p = dissolve ? std::clamp(t->transition->progress, 0.0, 1.0) : 0.0;
    if (t->layerCount == 1) {
        const tCOOKEDEVENT& l = t->layers[0];
        const float g = dissolve ? DissolveWeight(l, (l.flags & LAYERF_FADEOUT) ? 1.0 - p : p) : l.gain;
        return DrawLayer(ctx, frame, l, g * level);
    }
    if (t->layerCount != 2)
        return NK_S_OK;
    CScratchFrame f[2];
    for (int32_t i = 0; i < 2; ++i) {
        if (!f[i].Make(*frame))
            return NK_E_OUTOFMEMORY;
        const NKRESULT hr = DrawLayer(ctx, &f[i].view, t->layers[i], 1.0f);
        if (NK_FAILED(hr))
            return hr;
    }
    float wa, wb;
    LayerWeights(t, &wa, &wb);
    Pixels_CrossFade(&f[1].view, &f[0].view, wa, &f[1].view, wb);
    Pixels_AlphaOver(frame, nullptr, &f[1].view, nullptr, level);
    return NK_S_OK;
}

// A layer drawn as its source frame comes, over the whole output: read straight from its reader,
// no effects, mask, polygon or rate conversion, a part of the source of the output's size placed
// over every output pixel (a scaled one is not: its frame would be read for nothing).
bool PlainLayer(const tCOOKEDEVENT& l, const tPIXVIEW& frame)
{
    const RECT d = Pixels(l.dstRect), s = Pixels(l.srcRect);
    return l.reader && !(l.flags & LAYERF_RATECONVERT) && !((l.flags & LAYERF_POLYGON) && l.poly.count == 4) &&
           !l.media.count && !l.pre.count && !l.post.count && !l.mask && d.left == 0 && d.top == 0 &&
           d.right == frame.width && d.bottom == frame.height && s.right - s.left == frame.width &&
           s.bottom - s.top == frame.height;
}

// The part of a source frame a layer shows, as DrawLayer cuts it.
RECT ShownRect(const tCOOKEDEVENT& l, const tPIXVIEW& src)
{
    RECT s = Pixels(l.srcRect);
    s.right = std::min<LONG>(s.right, src.width);
    s.bottom = std::min<LONG>(s.bottom, src.height);
    return s;
}

// Two layers that mix and go over what is below with nothing done to the mix.
bool TwoLayersOver(const tCOOKEDTRACK* t, int32_t mode)
{
    return t->layerCount == 2 && !t->layers[0].post.count && !t->layers[1].post.count && t->fadeAmount <= 0 &&
           t->pre.count == 0 && !PlugInTransition(t->transition) && LaysOver(mode);
}

// TwoLayersOver's track straight onto the frame below at level: the mix of its layers goes over it
// in one pass, as the mix drawn into the track's own frame and laid over would. A layer with
// nothing done to it is its source frame itself; the others (and a first layer whose reader the
// second needs too) are drawn into frames of their own first.
NKRESULT DrawTwoLayersOver(tVIDEORENDERCTX* ctx, const tPIXVIEW* below, const tCOOKEDTRACK* t, float level)
{
    float w[2];
    LayerWeights(t, &w[0], &w[1]);
    CScratchFrame own[2];
    tPIXVIEW view[2];
    RECT shown[2];
    void* pixels[2] = {};
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < 2 && NK_SUCCEEDED(hr); ++i) {
        const tCOOKEDEVENT& l = t->layers[i];
        if (PlainLayer(l, *below) && !(i == 0 && l.reader == t->layers[1].reader)) {
            if (ReadFrame(ctx, l, l.sourceFrame, &pixels[i], &view[i]) == S_OK) {
                shown[i] = ShownRect(l, view[i]);
                if (Pixels_IsRowSource(below, &view[i], shown[i]))
                    continue;
                l.reader->ReleaseFrame(pixels[i]);
                pixels[i] = nullptr;
            }
        }
        if (!own[i].Make(*below)) {
            hr = NK_E_OUTOFMEMORY;
            break;
        }
        hr = DrawLayer(ctx, &own[i].view, l, 1.0f);
        view[i] = own[i].view;
        shown[i] = RECT{0, 0, below->width, below->height};
    }
    if (NK_SUCCEEDED(hr)) {
        const tPIXSTEP step = {PIXSTEP_DISSOLVE, {}, &view[0], shown[0], w[0], &view[1], shown[1], w[1], level};
        Pixels_DrawRows(below, &step, 1);
    }
    for (int32_t i = 0; i < 2; ++i)
        if (pixels[i])
            t->layers[i].reader->ReleaseFrame(pixels[i]);
    return hr;
}

// The track's own frame: its event layers, its effects before compositing, then its fade to
// colour.
NKRESULT DrawTrackFrame(tVIDEORENDERCTX* ctx, const tPIXVIEW* frame, const tCOOKEDTRACK* t, float level)
{
    const NKRESULT hr = DrawLayers(ctx, frame, t, level);
    if (NK_FAILED(hr))
        return hr;
    FilterChain_Apply(ctx, frame, t->pre);
    FadeToColour(frame, t->fadeAmount, t->fadeColour);
    return NK_S_OK;
}

// A turned or mirrored placement, or a 3D track: the record's quad.
bool PlacedByQuad(const tCOMPOSITEREC& rec)
{
    return (rec.flags & COMPRECF_QUAD) != 0;
}

// Where a record places a track frame on a frame of that size, in whole pixels; false for the
// whole frame.
bool PlacedRect(const tCOMPOSITEREC& rec, const tPIXVIEW& frame, RECT* out)
{
    *out = Pixels(rec.rect);
    return PlacedByQuad(rec) || out->left != 0 || out->top != 0 || out->right != frame.width ||
           out->bottom != frame.height;
}

// How much of the track a compositor plug-in lets through: the blend compositor's amount (its
// first value; 1 when the record names it without a chain), 1 for any other compositor, which
// is drawn as source alpha.
float CompositorAmount(const tCOMPOSITEREC& rec)
{
    if (rec.mode == COMPOSITE_CUSTOM && rec.custom && IsEqualGUID(rec.custom->clsid, CLSID_NkBlendCompositor) &&
        rec.custom->block1 && rec.custom->block1Bytes >= sizeof(float))
        return std::clamp(*static_cast<const float*>(rec.custom->block1), 0.0f, 1.0f);
    return 1.0f;
}

// The compositor plug-in a record joins its track with (not the built-in blend, which the engine
// draws): a custom chain's first compositor with its values, or the plug-in a mode -1 names with
// its present values. Null for any other record.
IUnknown* CompositorPlugIn(const tCOMPOSITEREC& rec, std::vector<float>* values)
{
    if (rec.mode == COMPOSITE_CUSTOM && rec.custom && rec.custom->plugin &&
        !IsEqualGUID(rec.custom->clsid, CLSID_NkBlendCompositor)) {
        const float* v = static_cast<const float*>(rec.custom->block1);
        values->assign(v, v + ValueCount(*rec.custom));
        return rec.custom->plugin;
    }
    if (rec.mode != COMPOSITE_PLUGIN || IsEqualGUID(rec.clsid, CLSID_NkBlendCompositor) || IsEqualGUID(rec.clsid, GUID_NULL))
        return nullptr;
    IUnknown* plugin = NkOverlay_GetCompositor(&rec.clsid);
    float v[64];
    const int32_t n = plugin ? NkVideoPlugin_GetParamValues(plugin, v, 64) : 0;
    values->assign(v, v + std::max(n, 0));
    return plugin;
}

void LayFrame(tVIDEORENDERCTX* ctx, const tPIXVIEW* below, const tPIXVIEW& frame, const tCOMPOSITEREC& recIn);

// A record with a compositor plug-in: the track is laid as Source Alpha onto a transparent frame,
// which the plug-in joins with what is below. A plug-in that does not draw leaves the track laid
// as Source Alpha. False for a record without a compositor plug-in.
bool LayByCompositor(tVIDEORENDERCTX* ctx, const tPIXVIEW* below, const tPIXVIEW& frame, const tCOMPOSITEREC& rec)
{
    std::vector<float> values;
    IUnknown* plugin = CompositorPlugIn(rec, &values);
    if (!plugin)
        return false;
    tCOMPOSITEREC plain = rec;
    plain.mode = COMPOSITE_SRCALPHA;
    plain.custom = nullptr;
    CScratchFrame layer;
    if (!layer.Make(*below)) {
        LayFrame(ctx, below, frame, plain);
        return true;
    }
    LayFrame(ctx, &layer.view, frame, plain);
    const int64_t time = rec.custom ? rec.custom->timeOffset : 0;
    const double progress = rec.custom ? rec.custom->progress : 0.0;
    if (!ApplyTransition(ctx, plugin, values.data(), static_cast<uint32_t>(values.size()), progress, time, *below, *below,
                         layer.view, 0))
        Pixels_AlphaOver(below, nullptr, &layer.view, nullptr, 1.0f);
    return true;
}

// Lays a track (or group) frame onto what is below where its record places it.
void LayFrame(tVIDEORENDERCTX* ctx, const tPIXVIEW* below, const tPIXVIEW& frame, const tCOMPOSITEREC& recIn)
{
    if (LayByCompositor(ctx, below, frame, recIn))
        return;
    tCOMPOSITEREC rec = recIn;
    rec.level *= CompositorAmount(recIn);
    if (PlacedByQuad(rec)) {
        const float w = static_cast<float>(frame.width), h = static_cast<float>(frame.height);
        const float dq[4][2] = {{rec.quad[0][0], rec.quad[0][1]}, {rec.quad[1][0], rec.quad[1][1]},
                                {rec.quad[2][0], rec.quad[2][1]}, {rec.quad[3][0], rec.quad[3][1]}};
        const float sq[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        if ((rec.flags & COMPRECF_PERSPECTIVE) && frame.pixelType != 32)
            Pixels_ProjectiveComposite(below, dq, &frame, rec.mode, rec.level);
        else
            Pixels_AffineComposite(below, dq, &frame, sq, rec.mode, rec.level);
        return;
    }
    RECT placed;
    const bool moved = PlacedRect(rec, *below, &placed);
    Pixels_Composite(below, moved ? &placed : nullptr, &frame, nullptr, rec.mode, rec.level);
}

// The record's shadow and glow onto what is below: each draws the track's frame (at the track's
// level) where its own box places it into a cleared frame, whose alpha is blurred; the blur scales
// with the frame's larger side. A frame that cannot be had skips the effect; the track is still
// composited.
void ApplyShadowGlow(tVIDEORENDERCTX* ctx, const tPIXVIEW* below, const tPIXVIEW& frame, const tCOMPOSITEREC& rec)
{
    if (!rec.shadowGlow)
        return;
    const double aspect = ctx->format.timing.dPixelAspect > 0 ? ctx->format.timing.dPixelAspect : 1.0;
    const double side = std::max(below->width, below->height);
    const float w = static_cast<float>(frame.width), h = static_cast<float>(frame.height);
    const float sq[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int32_t i = 0; i < rec.shadowGlow->count; ++i) {
        const tSHADOWGLOWREC& r = rec.shadowGlow->items[i];
        CScratchFrame effect;
        if (!effect.Make(*below))
            return;
        if (r.byQuad) {
            const float dq[4][2] = {{r.quad[0][0], r.quad[0][1]}, {r.quad[1][0], r.quad[1][1]},
                                    {r.quad[2][0], r.quad[2][1]}, {r.quad[3][0], r.quad[3][1]}};
            Pixels_AffineComposite(&effect.view, dq, &frame, sq, COMPOSITE_SRCALPHA, rec.level);
        } else {
            Pixels_Composite(&effect.view, &r.rect, &frame, nullptr, COMPOSITE_SRCALPHA, rec.level);
        }
        ShadowGlow_Apply(below, 0, 0, &effect.view, &r.params, side / aspect, side);
    }
}

// Lays a track frame onto what is below with a composite record, placed by the track's motion. A
// single source-alpha layer without fade that fills the frame is drawn straight onto the frame
// below.
NKRESULT CompositeTrack(tVIDEORENDERCTX* ctx, const tPIXVIEW* below, const tCOOKEDTRACK* t, const tCOMPOSITEREC& rec)
{
    RECT placed;
    const bool moved = PlacedRect(rec, *below, &placed);
    std::vector<float> unused;
    const bool shadows = (rec.shadowGlow && rec.shadowGlow->count > 0) || CompositorPlugIn(rec, &unused);
    if (!moved && !shadows && OneLayerOver(t, rec.mode))
        return DrawTrackFrame(ctx, below, t, rec.level * CompositorAmount(rec));
    if (!moved && !shadows && TwoLayersOver(t, rec.mode) && PixType_FourBytes(below->pixelType) && g_directPaths)
        return DrawTwoLayersOver(ctx, below, t, rec.level * CompositorAmount(rec));
    CScratchFrame own;
    if (!own.Make(*below))
        return NK_E_OUTOFMEMORY;
    const NKRESULT hr = DrawTrackFrame(ctx, &own.view, t, 1.0f);
    if (NK_FAILED(hr))
        return hr;
    ApplyShadowGlow(ctx, below, own.view, rec);
    LayFrame(ctx, below, own.view, rec);
    return NK_S_OK;
}

// A track's own frame onto what is below; its effects after compositing then act on everything
// composited so far (for a compositing parent: its whole group).
NKRESULT CompositeOwn(tVIDEORENDERCTX* ctx, const tPIXVIEW* below, const tCOOKEDTRACK* t)
{
    const NKRESULT hr = CompositeTrack(ctx, below, t, t->own);
    if (NK_SUCCEEDED(hr))
        FilterChain_Apply(ctx, below, t->post);
    return hr;
}

bool Visible(const tCOMPOSITENODE& node)
{
    const tCOOKEDTRACK* t = node.cooked;
    return t && !(t->last & 1) && !(t->flags & COOKEDF_HIDDEN);
}

NKRESULT WalkChildren(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, const tPIXVIEW* acc, tCOMPOSITENODE& node);

// Everything composited so far goes into the node's 3D group as one full-frame quad; the frame
// then starts again from transparent black.
NKRESULT HandBelowToGroup(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, const tPIXVIEW* acc, tCOMPOSITENODE& node)
{
    const NKRESULT hr = Composite_AddToGroup3D(ctx, slice, &node, acc);
    Pixels_Fill(acc, nullptr, tPIXCOLOR{0, 0, 0, 0});
    return hr;
}

// A track in 3D Source Alpha mode: its frame, faded by its level, becomes a quad of its group;
// the group is drawn when its closing member is merged.
NKRESULT MergeOwn3D(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, const tPIXVIEW* acc, tCOMPOSITENODE& node)
{
    const tCOOKEDTRACK* t = node.cooked;
    CScratchFrame own;
    if (!own.Make(*acc))
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = DrawTrackFrame(ctx, &own.view, t, 1.0f);
    if (NK_FAILED(hr))
        return hr;
    if (t->own.level < 1.0f)
        Pixels_Scale(&own.view, std::clamp(t->own.level, 0.0f, 1.0f));
    hr = Composite_AddToGroup3D(ctx, slice, &node, &own.view);
    if (NK_SUCCEEDED(hr) && (node.flags & CNODEF_CLOSESOWN))
        hr = Composite_RenderGroup3D(ctx, slice, &node, acc);
    return hr;
}

bool Is3D(const tCOMPOSITENODE& node, const tCOMPOSITEREC& rec)
{
    return node.group >= 0 && rec.mode == COMPOSITEMODE_3D;
}

// One child onto the accumulated frame: a leaf with its own record; a compositing parent draws its
// children into a group frame, lays its own frame onto them with its own record, and the group
// goes onto what is below with the parent record. A muted parent takes its children with it.
// Members of a 3D group go to their group instead; a 2D member carries everything below it in.
NKRESULT MergeChild(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, const tPIXVIEW* acc, tCOMPOSITENODE& child)
{
    const tCOOKEDTRACK* t = child.cooked;
    const bool leaf = CompositeNode_IsLeaf(&child) && !(child.flags & CNODEF_GROUP);
    if (!Visible(child)) {
        // A closing member that cannot be seen still draws what its group collected.
        if (t && !(t->last & 1) && child.group >= 0 && (child.flags & (leaf ? CNODEF_CLOSESOWN : CNODEF_CLOSESGROUP)))
            return Composite_RenderGroup3D(ctx, slice, &child, acc);
        return NK_S_OK;
    }
    if (leaf) {
        if (Is3D(child, t->own))
            return MergeOwn3D(ctx, slice, acc, child);
        const NKRESULT hr = CompositeOwn(ctx, acc, t);
        if (NK_FAILED(hr) || child.group < 0)
            return hr;
        return HandBelowToGroup(ctx, slice, acc, child);
    }
    CScratchFrame group;
    if (!group.Make(*acc))
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = WalkChildren(ctx, slice, &group.view, child);
    if (NK_SUCCEEDED(hr))
        hr = Is3D(child, t->own) ? MergeOwn3D(ctx, slice, &group.view, child) : CompositeOwn(ctx, &group.view, t);
    if (NK_FAILED(hr))
        return hr;
    if (Is3D(child, t->parent)) {
        // A parent in 3D itself has handed everything to the group already.
        if (!(child.kind & CNODEKIND_OWN3D))
            hr = Composite_AddToGroup3D(ctx, slice, &child, &group.view);
        if (NK_SUCCEEDED(hr) && (child.flags & CNODEF_CLOSESGROUP))
            hr = Composite_RenderGroup3D(ctx, slice, &child, acc);
        return hr;
    }
    LayFrame(ctx, acc, group.view, t->parent);
    if (child.group >= 0 && !(child.flags & CNODEF_CLOSESOWN))
        return HandBelowToGroup(ctx, slice, acc, child);
    return NK_S_OK;
}

// The lowest child first (children are listed top track first).
NKRESULT WalkChildren(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, const tPIXVIEW* acc, tCOMPOSITENODE& node)
{
    if (!node.children)
        return NK_S_OK;
    for (size_t i = node.children->size(); i-- > 0;) {
        const NKRESULT hr = MergeChild(ctx, slice, acc, (*node.children)[i]);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

} // namespace

void VideoEngine_SourceFrameRelease(tFRAMECACHEENTRY* entry, void*, void* value2);

void Composite_SetDirectPaths(int on)
{
    g_directPaths = on != 0;
}

uint32_t VideoCtx_ReadOptions(const tVIDEORENDERCTX* ctx)
{
    return ctx && (ctx->format.dwSwitchesA & VIDEOCTXSW_ATTEMPT32BIT) ? 8u : 0u;
}

tFRAMECACHE* VideoCtx_GetFrameCache(tVIDEORENDERCTX* ctx, int32_t which)
{
    if (!ctx || which < 0 || which > 3)
        return nullptr;
    if (!ctx->apFrameCaches[which]) {
        auto* cache = new (std::nothrow) tFRAMECACHE();
        if (!cache)
            return nullptr;
        const tFRAMECACHECONFIG& c = ctx->aCaches[which];
        if (NK_FAILED(FrameCache_Configure(cache, 0, c.nEntries, c.nPixelType, c.nWidth, c.nHeight, c.cbBudget,
                                           VideoEngine_SourceFrameRelease))) {
            delete cache;
            return nullptr;
        }
        ctx->apFrameCaches[which] = cache;
    }
    return static_cast<tFRAMECACHE*>(ctx->apFrameCaches[which]);
}

tFRAMEBLENDER* VideoCtx_GetFrameBlender(tVIDEORENDERCTX* ctx)
{
    if (!ctx)
        return nullptr;
    if (!ctx->pWorking) {
        auto* b = new (std::nothrow) tFRAMEBLENDER();
        if (!b || NK_FAILED(FrameBlender_Init(b, 0.0, 2, 25.0, 0, SIZE{0, 0}, ctx->format.nPixelType == 32 ? 32 : 28))) {
            delete b;
            return nullptr;
        }
        ctx->pWorking = b;
    }
    return static_cast<tFRAMEBLENDER*>(ctx->pWorking);
}

void VideoCtx_FreeFrameBlender(tVIDEORENDERCTX* ctx)
{
    if (auto* b = static_cast<tFRAMEBLENDER*>(ctx->pWorking)) {
        FrameBlender_Free(b);
        delete b;
    }
    ctx->pWorking = nullptr;
}

namespace {

// One track of a flat slice: one or two plain layers over what is below.
struct tFLATTRACK {
    const tCOOKEDEVENT* layers[2];
    int32_t count;
    float weights[2];   // two layers
    float level;
};

// The slice's tracks when every one that shows is a plain leaf (outside groups and 3D, unmoved,
// without shadows or effects after compositing) of one or two plain layers laid over what is
// below: bottom first, those that draw nothing left out. False for any other slice.
bool PlanFlat(const tRENDERSLICE* slice, const tPIXVIEW& frame, std::vector<tFLATTRACK>* plan)
{
    const tCOMPOSITENODE& root = slice->tree;
    if (!PixType_FourBytes(frame.pixelType) || !g_directPaths)
        return false;
    for (size_t i = root.children ? root.children->size() : 0; i-- > 0;) {
        const tCOMPOSITENODE& child = (*root.children)[i];
        if (!CompositeNode_IsLeaf(&child) || (child.flags & CNODEF_GROUP) || child.group >= 0)
            return false;
        if (!Visible(child))
            continue;
        const tCOOKEDTRACK* t = child.cooked;
        const tCOMPOSITEREC& rec = t->own;
        RECT placed;
        std::vector<float> unused;
        if (PlacedRect(rec, frame, &placed) || (rec.shadowGlow && rec.shadowGlow->count > 0) || t->post.count ||
            CompositorPlugIn(rec, &unused))
            return false;
        const float level = rec.level * CompositorAmount(rec);
        tFLATTRACK f = {};
        if (OneLayerOver(t, rec.mode)) {
            if (t->layerCount == 0)
                continue;
            const tCOOKEDEVENT& l = t->layers[0];
            const float g = l.gain * level;
            if (!l.reader || g <= 0)
                continue;   // drawn as nothing
            if (!PlainLayer(l, frame))
                return false;
            f = {{&l, nullptr}, 1, {0, 0}, g};
        } else if (TwoLayersOver(t, rec.mode)) {
            if (!PlainLayer(t->layers[0], frame) || !PlainLayer(t->layers[1], frame) ||
                t->layers[0].reader == t->layers[1].reader)
                return false;
            f = {{&t->layers[0], &t->layers[1]}, 2, {0, 0}, level};
            LayerWeights(t, &f.weights[0], &f.weights[1]);
        } else {
            return false;
        }
        try {
            plan->push_back(f);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

// A flat slice drawn in banded passes, the background and then every track in turn row by row,
// after reading its source frames side by side: one pass for each run of tracks whose readers
// differ (a reader gives one frame at a time). NK_S_FALSE for a slice that is not flat, or a frame
// that cannot be drawn this way: the walk then draws all of it again.
NKRESULT RenderFlat(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, const tPIXVIEW* dst)
{
    std::vector<tFLATTRACK> plan;
    if (!PlanFlat(slice, *dst, &plan))
        return NK_S_FALSE;
    const uint32_t options = VideoCtx_ReadOptions(ctx);
    std::vector<tSOURCEREAD> reads;
    std::vector<tPIXVIEW> views;
    std::vector<RECT> shown;
    std::vector<tPIXSTEP> steps;
    try {
        reads.reserve(2 * plan.size());
        views.resize(2 * plan.size());
        shown.resize(2 * plan.size());
        steps.reserve(plan.size() + 1);
    } catch (const std::bad_alloc&) {
        return NK_S_FALSE;
    }
    auto uses = [&](INkVideoStream* reader) {
        for (const tSOURCEREAD& r : reads)
            if (r.reader == reader)
                return true;
        return false;
    };
    size_t next = 0;
    do {
        // The run: tracks up to the first that asks a reader of the run for a frame again.
        reads.clear();
        steps.clear();
        if (next == 0)
            steps.push_back({PIXSTEP_FILL, Colour(ctx->format.background), nullptr, {}, 0, nullptr, {}, 0, 0});
        const size_t first = next;
        for (; next < plan.size(); ++next) {
            const tFLATTRACK& f = plan[next];
            if ((next > first && uses(f.layers[0]->reader)) || (f.count == 2 && uses(f.layers[1]->reader)))
                break;
            for (int32_t k = 0; k < f.count; ++k)
                reads.push_back({f.layers[k]->reader, f.layers[k]->sourceFrame, options, S_OK, nullptr, nullptr, -1});
        }
        SourceFetch_Read(reads.data(), static_cast<int32_t>(reads.size()));
        bool drawable = true;
        for (size_t i = 0; i < reads.size() && drawable; ++i)
            drawable = reads[i].hr == S_OK && reads[i].pixels && reads[i].header &&
                       PixView_FromDib(&views[i], reads[i].header, reads[i].pixels, 0);
        size_t at = 0;
        for (size_t t = first; t < next && drawable; ++t) {
            const tFLATTRACK& f = plan[t];
            for (int32_t k = 0; k < f.count && drawable; ++k) {
                shown[at + k] = ShownRect(*f.layers[k], views[at + k]);
                drawable = Pixels_IsRowSource(dst, &views[at + k], shown[at + k]);
            }
            if (f.count == 1)
                steps.push_back({PIXSTEP_OVER, {}, &views[at], shown[at], 0, nullptr, {}, 0, f.level});
            else
                steps.push_back({PIXSTEP_DISSOLVE, {}, &views[at], shown[at], f.weights[0], &views[at + 1],
                                 shown[at + 1], f.weights[1], f.level});
            at += f.count;
        }
        if (drawable)
            drawable = Pixels_DrawRows(dst, steps.data(), static_cast<int32_t>(steps.size()));
        SourceFetch_Release(reads.data(), static_cast<int32_t>(reads.size()));
        if (!drawable)
            return NK_S_FALSE;
    } while (next < plan.size());
    return NK_S_OK;
}

} // namespace

NKRESULT Composite_RenderSlice(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, tFRAMECACHEENTRY** out,
                               tFRAMEALLOCFAILURE* failure)
{
    *out = nullptr;
    const CSliceScope scope(slice);
    tFRAMECACHE* oc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_OUTPUT);
    if (!oc)
        return NK_E_OUTOFMEMORY;
    tFRAMECACHEENTRY* e = FrameCache_AcquireEntry(oc, 1, failure);
    if (!e)
        return NK_E_OUTOFMEMORY;
    tPIXVIEW dst;
    if (!PixView_FromDib(&dst, FrameEntry_GetHeader(e), FrameEntry_GetBits(e), e->stride)) {
        FrameEntry_Release(e);
        return NK_E_FAIL;
    }
    if (slice->flags & SLICEF_SINGLESOURCE) {
        // One source frame over the whole frame (a prerendered file, the clipboard image); one that
        // cannot be read leaves the frame black.
        Pixels_Fill(&dst, nullptr, tPIXCOLOR{0, 0, 0, 1});
        INkVideoStream* reader = slice->sourceReader;
        void* pixels = nullptr;
        const BITMAPINFOHEADER* header = nullptr;
        const uint32_t options = VideoCtx_ReadOptions(ctx);
        if (reader && reader->GetFrame(slice->sourceFrame, &pixels, nullptr, &header, nullptr, nullptr, options,
                                       nullptr) == S_OK) {
            tPIXVIEW src;
            if (pixels && header && PixView_FromDib(&src, header, pixels, 0))
                Pixels_Copy(&dst, nullptr, &src, nullptr);
            reader->ReleaseFrame(pixels ? pixels : reinterpret_cast<void*>(1));
        }
        *out = e;
        return NK_S_OK;
    }
    NKRESULT hr = RenderFlat(ctx, slice, &dst);
    if (hr == NK_S_FALSE) {
        Pixels_Fill(&dst, nullptr, Colour(ctx->format.background));
        hr = WalkChildren(ctx, slice, &dst, slice->tree);
    }
    if (NK_FAILED(hr)) {
        FrameEntry_Release(e);
        return hr;
    }
    // The project's output effects, then its fade to colour, over everything the walk drew.
    FilterChain_Apply(ctx, &dst, slice->outputFx);
    FadeToColour(&dst, slice->fadeAmount, slice->fadeColour);
    *out = e;
    return NK_S_OK;
}

namespace {

bool NearRect(const RECT& a, const RECT& b)
{
    return std::abs(a.left - b.left) <= 3 && std::abs(a.top - b.top) <= 3 && std::abs(a.right - b.right) <= 3 &&
           std::abs(a.bottom - b.bottom) <= 3;
}

// A record that lays its frame over the whole output unchanged.
bool PlainRecord(const tCOMPOSITEREC& r, const RECT& whole)
{
    return r.level == 1.0f && (r.mode == 0 || r.mode == COMPOSITE_SRCALPHA) && !(r.flags & COMPRECF_QUAD) &&
           !r.shadowGlow && NearRect(r.rect, whole);
}

} // namespace

bool Composite_FindPassThroughSource(tVIDEORENDERCTX* ctx, const tRENDERSLICE* slice, int64_t* frame,
                                     int32_t fieldOrder, int32_t fieldMode, INkVideoStream** reader)
{
    *frame = 0;
    *reader = nullptr;
    const int32_t W = ctx->format.nEffWidth, H = ctx->format.nEffHeight;
    if (slice->flags & SLICEF_SINGLESOURCE) {
        const double aspect = ctx->format.timing.dPixelAspect > 0 ? ctx->format.timing.dPixelAspect : 1.0;
        const double own = slice->sourceFormat.dPixelAspect > 0 ? slice->sourceFormat.dPixelAspect : 1.0;
        if (!slice->sourceReader || (fieldMode != 0 && slice->sourceFormat.nCode != fieldOrder) ||
            std::fabs(aspect - own) > 0.0001 || slice->sourceWidth != W || slice->sourceHeight != H)
            return false;
        *frame = slice->sourceFrame;
        *reader = slice->sourceReader;
        return true;
    }
    const tCOMPOSITENODE& root = slice->tree;
    if (!root.children || root.children->size() != 1 || slice->outputFx.count || slice->fadeAmount != 0)
        return false;
    const tCOMPOSITENODE& node = (*root.children)[0];
    const tCOOKEDTRACK* t = node.cooked;
    const RECT whole = {0, 0, static_cast<LONG>(W) << 14, static_cast<LONG>(H) << 14};
    if (!t || (t->flags & COOKEDF_HIDDEN) || t->layerCount != 1 || t->transition || t->pre.count || t->post.count ||
        t->fadeAmount > 0 || !PlainRecord(t->own, whole))
        return false;
    if ((!CompositeNode_IsLeaf(&node) || (node.flags & CNODEF_GROUP)) && !PlainRecord(t->parent, whole))
        return false;
    const tCOOKEDEVENT& l = t->layers[0];
    // The frame goes out as the source gave it: so it must already be the output's size.
    if (!l.reader || (l.flags & (LAYERF_PANCROP | LAYERF_RATECONVERT | LAYERF_FLICKER)) || !NearRect(l.dstRect, whole) ||
        l.media.count || l.pre.count || l.post.count || l.gain != 1.0f || l.options != 0 || l.mask ||
        l.nativeWidth != W || l.nativeHeight != H || (fieldMode != 0 && l.desc.nCode != fieldOrder))
        return false;
    *frame = l.sourceFrame;
    *reader = l.reader;
    return true;
}

bool Composite_PassThroughFrame(tRENDERSLICE* slice, tVIDEORENDERCTX* ctx, tFRAMECACHEENTRY** out, void* passThrough,
                                int32_t fieldOrder, int32_t fieldMode, tFRAMEALLOCFAILURE* failure)
{
    *out = nullptr;
    int64_t n = 0;
    INkVideoStream* reader = nullptr;
    if (!Composite_FindPassThroughSource(ctx, slice, &n, fieldOrder, fieldMode, &reader))
        return false;
    tFRAMECACHE* sc = VideoCtx_GetFrameCache(ctx, FRAMECACHE_SOURCE);
    tFRAMECACHEENTRY* e = sc ? FrameCache_AcquireEntry(sc, 0, failure) : nullptr;
    if (!e)
        return false;
    void* pixels = nullptr;
    const BITMAPINFOHEADER* header = nullptr;
    // The readers here decode every frame they give; the raw-sample bit would make them decline.
    const uint32_t options = VideoCtx_ReadOptions(ctx);
    const HRESULT hr = reader->GetFrame(n, &pixels, nullptr, &header, nullptr, nullptr, options, passThrough);
    if (hr != S_OK || !pixels || !header) {
        if (hr == S_OK && pixels)
            reader->ReleaseFrame(pixels);
        return false;
    }
    uint32_t bytes = header->biSize;
    if (header->biCompression == BI_BITFIELDS)
        bytes += 12;
    else if (header->biBitCount <= 8)
        bytes += 4 * (header->biClrUsed ? header->biClrUsed : (1u << header->biBitCount));
    if (header->biSize < sizeof(BITMAPINFOHEADER) || bytes > sizeof(e->header) || header->biWidth <= 0 ||
        header->biHeight == 0) {
        reader->ReleaseFrame(pixels);
        return false;
    }
    memcpy(e->header, header, bytes);
    e->dib = nullptr;
    e->bits = static_cast<uint8_t*>(pixels);
    e->stride = 0;
    e->flags = FRAMEF_SHARED | (passThrough ? uint32_t(FRAMEF_EXTERNAL) : 0u);
    // The entry outlives the slice: it holds its own reference to the reader.
    reader->AddRef();
    e->releaseValue1 = reader;
    e->releaseValue2 = reader;
    ++e->useCount;
    *out = e;
    return true;
}

void Composite_MergeFields(tFRAMECACHEENTRY* first, const tFRAMECACHEENTRY* second, int lower)
{
    tPIXVIEW a, b;
    if (!PixView_FromDib(&a, FrameEntry_GetHeader(first), FrameEntry_GetBits(first), first->stride) ||
        !PixView_FromDib(&b, FrameEntry_GetHeader(second), FrameEntry_GetBits(second), second->stride) ||
        a.pixelType != b.pixelType || a.width != b.width || a.height != b.height)
        return;
    const size_t bytes = static_cast<size_t>(std::abs(a.pitch));
    for (int32_t y = lower ? 1 : 0; y < a.height; y += 2)
        memcpy(a.top + static_cast<intptr_t>(a.pitch) * y, b.top + static_cast<intptr_t>(b.pitch) * y, bytes);
}
