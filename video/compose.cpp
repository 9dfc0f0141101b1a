#include "video/compose.h"

#include "model/video_ctx.h"
#include "nkfileio.h"
#include "video/video_pixels.h"

#include <string.h>

#include <algorithm>

namespace {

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

void DrawLayer(tVIDEORENDERCTX* ctx, const tPIXVIEW* dst, const tCOOKEDEVENT& l, float level)
{
    if (!l.reader || level <= 0)
        return;
    void* pixels = nullptr;
    const BITMAPINFOHEADER* header = nullptr;
    int64_t got = -1;
    const HRESULT hr = l.reader->GetFrame(l.sourceFrame, &pixels, nullptr, &header, nullptr, &got, 0, nullptr);
    const RECT d = Pixels(l.dstRect);
    if (hr == S_OK && pixels && header) {
        tPIXVIEW src;
        if (PixView_FromDib(&src, header, pixels, 0)) {
            RECT s = Pixels(l.srcRect);
            s.right = std::min<LONG>(s.right, src.width);
            s.bottom = std::min<LONG>(s.bottom, src.height);
            Pixels_AlphaOver(dst, &d, &src, &s, level);
        }
        l.reader->ReleaseFrame(pixels);
    } else if (FAILED(hr)) {
        // A frame the media cannot give shows as the error colour.
        Pixels_Fill(dst, &d, Colour(ctx->format.errorColor));
    }
}

void FadeToColour(const tPIXVIEW* dst, float amount, const float colour[4])
{
    if (amount <= 0)
        return;
    tPIXVIEW solid = {};
    uint8_t px[4] = {static_cast<uint8_t>(std::clamp(colour[0], 0.0f, 1.0f) * 255),
                     static_cast<uint8_t>(std::clamp(colour[1], 0.0f, 1.0f) * 255),
                     static_cast<uint8_t>(std::clamp(colour[2], 0.0f, 1.0f) * 255),
                     static_cast<uint8_t>(std::clamp(colour[3], 0.0f, 1.0f) * 255)};
    solid.top = px;
    solid.pitch = 0;
    solid.width = 1;
    solid.height = 1;
    solid.pixelType = 29;
    Pixels_AlphaOver(dst, nullptr, &solid, nullptr, std::min(amount, 1.0f));
}

// Lower tracks first: the children from the last (lowest) to the first, then the node's own frame.
void DrawNode(tVIDEORENDERCTX* ctx, const tPIXVIEW* dst, const tCOMPOSITENODE& node)
{
    if (node.children)
        for (size_t i = node.children->size(); i-- > 0;)
            DrawNode(ctx, dst, (*node.children)[i]);
    const tCOOKEDTRACK* t = node.cooked;
    if (!t || (t->last & 1) || (t->flags & COOKEDF_HIDDEN))
        return;
    for (int32_t i = t->layerCount; i-- > 0;)
        DrawLayer(ctx, dst, t->layers[i], t->layers[i].gain * t->own.level);
    FadeToColour(dst, t->fadeAmount, t->fadeColour);
}

} // namespace

void VideoEngine_SourceFrameRelease(tFRAMECACHEENTRY* entry, void*, void* value2);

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

NKRESULT Composite_RenderSlice(tVIDEORENDERCTX* ctx, tRENDERSLICE* slice, tFRAMECACHEENTRY** out,
                               tFRAMEALLOCFAILURE* failure)
{
    *out = nullptr;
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
    Pixels_Fill(&dst, nullptr, Colour(ctx->format.background));
    DrawNode(ctx, &dst, slice->tree);
    FadeToColour(&dst, slice->fadeAmount, slice->fadeColour);
    *out = e;
    return NK_S_OK;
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
