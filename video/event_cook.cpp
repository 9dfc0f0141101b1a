// Event layer cooking: the reader of an event's media and the scale it decodes at, the source frame
// a time maps to, frame-rate conversion, and where the event's frame goes in the output.
#include "video/cooked.h"

#include "framework/mem.h"
#include "include/event.h"
#include "include/media.h"
#include "include/take.h"
#include "media/media.h"
#include "model/mask_shape.h"
#include "model/pancrop.h"
#include "model/segments.h"
#include "nkfileio.h"
#include "nkvideofx.h"

#include <string.h>

#include <algorithm>
#include <cmath>

namespace {

// Rectangles here are in 1/16384 pixel, so 1.5 pixels is 24576. Mixing them with the whole-pixel
// SIZE values gives results 16384 times off, and a 32-bit LONG holds less than 131072 pixels at
// this scale.
const LONG kFix = 16384;

LONG Fix(double v)
{
    return static_cast<LONG>(v * kFix);
}

// The layer's description and sizes from the output when no reader can say.
void UseOutput(tCOOKEDEVENT* l, const tRENDERSETTINGS* s)
{
    // Only the description, the sizes and the pixel type are replaced; flags and a held reader
    // stay. Cooking relies on this when it calls the function a second time after a reader is
    // already in the layer.
    l->desc = s->format.timing;
    l->nativeWidth = s->format.nEffWidth;
    l->nativeHeight = s->format.nEffHeight;
    l->pixelType = s->format.nPixelType;
}

} // namespace

int32_t RenderSettings_GetDecodeDivisor(const tRENDERSETTINGS* s)
{
    if (!s->format.bPreviewMode)
        return 1;
    // A divisor of zero or less counts as 1. Draft doubles it and the clamp holds the result to 8:
    // a divisor of 2 becomes 4 in draft, and 8 would become 16 but stays 8.
    int32_t d = s->format.nDivisorX > 0 ? s->format.nDivisorX : 1;
    if (s->format.nEffQuality == VIDEOQUALITY_DRAFT)
        d *= 2;
    return std::clamp(d, 1, 8);
}

// Rectangles come and go in 1/16384 pixel, while source and output are whole pixels. With
// sourceSize set, the whole source is fitted to the output and src keeps its place inside it;
// without it, src itself is fitted. Both dst and src may be changed by the final cut, so a caller
// that needs the src it passed in must keep a copy.
void EventCook_PlaceRect(RECT* dst, RECT* src, RECT* clip, SIZE source, SIZE output, int maintain, int sourceSize,
                         double sourceAspect, double outputAspect)
{
    const double W = static_cast<double>(output.cx), H = static_cast<double>(output.cy);
    const double sw = static_cast<double>(source.cx), sh = static_cast<double>(source.cy);
    if (sourceSize) {
        if (src->left > src->right)
            std::swap(src->left, src->right);
        if (src->top > src->bottom)
            std::swap(src->top, src->bottom);
    }
    const double r = outputAspect > 0 ? sourceAspect / outputAspect : 1.0;
    if (maintain) {
        const double rw = sourceSize ? sw : static_cast<double>(src->right - src->left) / kFix;
        const double rh = sourceSize ? sh : static_cast<double>(src->bottom - src->top) / kFix;
        // The width is restated in output pixels before fitting: 720 source pixels of aspect 1.5
        // count as 1080 in an output of aspect 1.
        const double dw = r * rw;
        double fw, fh;
        // The smaller of the two scales wins, so the picture fits inside the output. A
        // square-pixel 1920x800 source in 1920x1080 has scales 1.35 and 1, so it fills the width
        // at 1920x800; 720x576 has 1.875 and 2.67, so it fills the height at 1350x1080.
        if (rh > 0 && dw > 0 && H / rh > W / dw) {
            fw = W;
            fh = W * rh / dw;
        } else {
            fw = rh > 0 ? H * dw / rh : W;
            fh = H;
        }
        if (sourceSize) {
            // The bars on each side shift everything: for 720x576 in 1920x1080 mx is 285, and a
            // src edge at pixel 180 lands at 285 + 1350 / 720 * 180 = 622.5. The clip is the
            // fitted picture, not the whole output.
            const double mx = (W - fw) / 2, my = (H - fh) / 2;
            *dst = RECT{Fix(mx + fw / sw * src->left / kFix), Fix(my + fh / sh * src->top / kFix),
                        Fix(mx + fw / sw * src->right / kFix), Fix(my + fh / sh * src->bottom / kFix)};
            *clip = RECT{Fix(mx), Fix(my), Fix(mx + fw), Fix(my + fh)};
        } else {
            *dst = RECT{Fix((W - fw) / 2), Fix((H - fh) / 2), Fix((W + fw) / 2), Fix((H + fh) / 2)};
            *clip = *dst;
        }
    } else if (sourceSize) {
        *dst = RECT{static_cast<LONG>(src->left * (W / sw)), static_cast<LONG>(src->top * (H / sh)),
                    static_cast<LONG>(src->right * (W / sw)), static_cast<LONG>(src->bottom * (H / sh))};
        *clip = RECT{0, 0, Fix(W), Fix(H)};
    } else {
        *dst = RECT{0, 0, Fix(W), Fix(H)};
        *clip = *dst;
    }
    // The source rectangle cut to the source; the destination shrinks in proportion.
    const RECT whole = {0, 0, Fix(sw), Fix(sh)};
    RECT cut = {std::max(src->left, whole.left), std::max(src->top, whole.top), std::min(src->right, whole.right),
                std::min(src->bottom, whole.bottom)};
    const double rwid = static_cast<double>(src->right - src->left), rhei = static_cast<double>(src->bottom - src->top);
    // An empty src is left as it is, since the ratios below divide by its width and height.
    if (rwid > 0 && rhei > 0 && memcmp(&cut, src, sizeof(RECT)) != 0) {
        // The ratios must be taken before dst is changed. With src from -100 to 620 on a 720 pixel
        // source and dst from 0 to 1440, kx is 2, so the 100 pixels cut on the left move dst.left
        // to 200 and the scale stays the same.
        const double kx = (dst->right - dst->left) / rwid, ky = (dst->bottom - dst->top) / rhei;
        dst->left += static_cast<LONG>(kx * (cut.left - src->left));
        dst->right -= static_cast<LONG>(kx * (src->right - cut.right));
        dst->top += static_cast<LONG>(ky * (cut.top - src->top));
        dst->bottom -= static_cast<LONG>(ky * (src->bottom - cut.bottom));
        *src = cut;
    }
}

// Fills the layer for time t, with tf as the time of the whole frame when t is one of its fields.
// A missing reader is no failure: the result is still NK_S_OK and LAYERF_NOREADER tells it.
// fieldSensitive is only ever raised here, so the caller sets its starting value. EventCook_Free
// gives back what the layer takes hold of.
NKRESULT EventCook_Cook(tCOOKEDEVENT* l, int32_t* fieldSensitive, const tRENDERSETTINGS* s, tPROJECT* project,
                        tEVENT* event, float gain, float peak, int64_t t, int64_t tf, int noEffects, int32_t fieldMode)
{
    // The old contents are wiped, not released, so a layer that was cooked before has to go
    // through EventCook_Free first or its reader and mask leak.
    memset(l, 0, sizeof(*l));
    const double x = s->sliceRate > 0 ? s->sliceRate : s->format.timing.dFrameRate;
    tTAKE* take = event->pActiveTake;
    tMEDIA* media = take ? take->pMedia : nullptr;
    tMEDIASTREAM* stream = media ? Media_FindStream(media, MEDIASTREAM_VIDEO) : nullptr;
    const bool usable = media && !(media->dwFlags & MEDIAF_OFFLINE) && stream && !(stream->dwFlags & STREAMF_UNUSABLE);
    // The output's values go in first, so that the paths without a reader still have sizes and
    // rates for the mapping and placement below.
    UseOutput(l, s);
    if (usable) {
        INkVideoStream* reader = nullptr;
        if (NK_FAILED(Stream_GetVideoInterface(stream, &reader)) || !reader) {
            l->flags |= LAYERF_NOREADER;
        } else {
            l->reader = reader;
            l->desc = stream->video.desc;
            if (stream->video.pFormat) {
                const BITMAPINFOHEADER& h = stream->video.pFormat->bmiHeader;
                l->nativeWidth = h.biWidth;
                // A negative biHeight marks a top-down bitmap; only its magnitude is a size.
                l->nativeHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
            }
            // Decode scale: smaller in the preview qualities.
            double scale = 1.0;
            if (s->format.nEffQuality <= VIDEOQUALITY_PREVIEW && s->format.nEffHeight > 0) {
                // The division is a whole-number one: a 1080 line source for a 270 line preview
                // gives 4, which beats a decode divisor of 2, and the scale becomes 0.25. Eight is
                // the limit however small the preview is.
                const int32_t d = std::min(8, std::max(RenderSettings_GetDecodeDivisor(s), l->nativeHeight / s->format.nEffHeight));
                scale = 1.0 / std::max(d, 1);
            }
            // Once the reader has accepted a scale other than 1, the layer's nCode is cleared,
            // which turns off the field handling further down that depends on it.
            if (reader->SetPreviewScale(scale) == S_OK && (scale < 0.999999 || scale > 1.0000001))
                l->desc.nCode = 0;
            BITMAPINFOHEADER delivered = {};
            uint32_t size = 0, size2 = 0;
            // The format is asked for after the scale is set, because the reader may deliver
            // another size than the stream describes. Placement and pan/crop must work in the
            // delivered pixels.
            if (SUCCEEDED(reader->GetFormat(&delivered, sizeof(delivered), &size, nullptr, 0, &size2)) &&
                delivered.biWidth > 0) {
                l->nativeWidth = delivered.biWidth;
                l->nativeHeight = delivered.biHeight < 0 ? -delivered.biHeight : delivered.biHeight;
                l->pixelType = delivered.biBitCount == 24 ? 24 : (delivered.biBitCount == 128 ? 32 : 28);
            } else {
                UseOutput(l, s);
            }
        }
    } else {
        l->flags |= LAYERF_NOREADER;
    }
    // Snapping to the output's aspect and rate.
    if (std::fabs(l->desc.dPixelAspect - s->format.timing.dPixelAspect) < 0.0001)
        l->desc.dPixelAspect = s->format.timing.dPixelAspect;
    // Rates closer than 0.005 become exactly equal, which the == test below needs: 29.97 and
    // 30000/1001 are joined, 23.976 and 24 are not.
    if (std::fabs(l->desc.dFrameRate - x) < 0.005)
        l->desc.dFrameRate = x;
    l->frameCount = stream ? stream->video.nFrameCount : 0;
    // The source frame.
    double speed = 1.0, fraction = 0.0;
    if ((l->desc.nCode == 1 || l->desc.nCode == 2) && t != tf && l->desc.dFrameRate == x) {
        // At normal speed both fields of an output frame take the source frame found at tf, and
        // sourceOffset carries the field's distance from it. Mapping each field by its own time
        // could land them on different source frames. At another speed the lookup is repeated at
        // t.
        l->sourceFrame = Event_MapTimelineToSourceFrame(project, event, std::max(tf, event->nStart), &speed, &fraction);
        if (speed < 0.99999 || speed > 1.00001)
            l->sourceFrame = Event_MapTimelineToSourceFrame(project, event, t, &speed, &fraction);
        // With a frame count of zero the upper bound is 0 rather than -1, so the clamp always has
        // a valid range.
        l->sourceFrame = std::clamp<int64_t>(l->sourceFrame, 0, std::max<int64_t>(l->frameCount - 1, 0));
        l->sourceOffset = t - tf;
    } else {
        l->sourceFrame = Event_MapTimelineToSourceFrame(project, event, t, &speed, &fraction);
    }
    l->speed = std::fabs(speed);
    l->fraction = fraction;
    const tVIDEOEVENTPROPS* vp = event->props.pVideo;
    const uint32_t sw = vp ? vp->dwSwitches : 0;
    // Source frames used up per second of output. A 50 fps source at speed 0.5 gives 25 and needs
    // no conversion for a 25 fps output. Reverse play counts the same, as speed is already
    // absolute.
    const double product = l->speed * l->desc.dFrameRate;
    // A source of one frame (a still) shows that frame at any rate: there is nothing to convert.
    if ((product < x - 0.005 || product > x + 0.005) && s->format.nEffQuality >= VIDEOQUALITY_GOOD &&
        l->desc.dFrameRate != 1000.0 && l->frameCount > 1) {
        // The smart switch is tested first and so overrides the force switch; it asks for a slice
        // rate of at least 23. With neither switch set, bit 0 of the render flags decides.
        if ((sw & EVVIDEO_SMARTRESAMPLE) ? s->sliceRate >= 23.0
                                         : (sw & EVVIDEO_FORCERESAMPLE) ? true : (s->renderFlags & 1) != 0)
            l->flags |= LAYERF_RATECONVERT;
    }
    if ((sw & EVVIDEO_REDUCEFLICKER) && (fieldMode == 2 || fieldMode == 3)) {
        l->flags |= LAYERF_FLICKER;
        *fieldSensitive = 1;
    }
    if (vp && vp->dUndersample > 0 && vp->dUndersample != 1.0) {
        // Undersampling excludes rate conversion: the flag set just above is taken back and the
        // fraction between frames dropped.
        l->fraction = 0;
        l->flags = (l->flags & ~LAYERF_RATECONVERT) | LAYERF_UNDERSAMPLE;
        *fieldSensitive = 1;
    }
    // A generator draws what its plug-in's values at the frame say: the key holds them, and the
    // generator keeps them for the render thread.
    if (media && media->ppGenPlugInList && l->reader) {
        INkMediaGenerator* generator = nullptr;
        uint32_t key = 0;
        if (SUCCEEDED(l->reader->QueryInterface(IID_INkMediaGenerator, reinterpret_cast<void**>(&generator))) && generator) {
            // genState means something only when LAYERF_GENSTATE is set; a generator that gives no
            // key leaves both untouched.
            if (SUCCEEDED(generator->GetFrameKey(l->sourceFrame, &key))) {
                l->flags |= LAYERF_GENSTATE;
                l->genState = key;
            }
            generator->Release();
        }
    }
    // What the key must see of the media and the reader.
    if (media) {
        l->keyWord = RenderKey_AddValue(l->keyWord, media->nMediaId);
        l->keyWord = RenderKey_AddValue(l->keyWord, stream ? stream->nStreamId : 0);
        // Media effects run on the media's own clock in 100 ns units, not the timeline's: frame 50
        // at 25 fps is 20000000. A rate near zero gives time 0 instead of a division by it.
        const int64_t mediaTime =
            l->desc.dFrameRate > 0.005
                ? l->sourceOffset + static_cast<int64_t>(std::llround(static_cast<double>(l->sourceFrame) /
                                                                      l->desc.dFrameRate * 10000000.0))
                : 0;
        FilterArray_Cook(&l->media, fieldSensitive, static_cast<tNKLIST*>(media->pMediaFx), mediaTime, 0,
                         stream ? stream->tLength : 0, 0, noEffects, 0);
    }
    const uintptr_t identity = reinterpret_cast<uintptr_t>(l->reader);
    l->keyWord = RenderKey_AddValue(l->keyWord, identity);
    if (fieldMode != 0 && l->desc.nCode != 0 && l->desc.nCode != s->format.timing.nCode)
        *fieldSensitive = 1;
    // Placement: the pan/crop box at this time picks the source rectangle; the whole source when
    // it neither moves nor crops. A turned or mirrored box is placed by its bounds.
    l->options = vp ? vp->dwReserved2 : 0;
    l->timeInEvent = std::max<int64_t>(0, t - event->nStart);
    // The shift by 14 is the same scale as kFix, so this compares directly with the rectangles of
    // EventCook_PlaceRect.
    const RECT whole = {0, 0, static_cast<LONG>(l->nativeWidth) << 14, static_cast<LONG>(l->nativeHeight) << 14};
    l->srcRect = whole;
    const tPANCROP* panCrop = vp ? static_cast<const tPANCROP*>(vp->pPanCrop) : nullptr;
    if (panCrop && (panCrop->dwFlags & PCF_INITIALISED)) {
        tPANCROPBOX box;
        RECT src = whole;
        const SIZE sourceSize = {l->nativeWidth, l->nativeHeight};
        if (PanCrop_EvaluateAt(&src, &box, panCrop, t, event->nStart, 16384, &sourceSize, 0) & 1) {
            l->flags |= LAYERF_PANCROP;
            // Corners run clockwise from the top left, so corner 0 at or right of corner 1 means
            // mirrored sideways, and at or below corner 3 means upside down. A plain rectangle
            // can't express either, hence the polygon.
            if (std::fabs(box.angle) > 1e-8 || box.corner[0].x >= box.corner[1].x || box.corner[0].y >= box.corner[3].y)
                l->flags |= LAYERF_POLYGON;
            l->srcRect = src;
        }
        if (l->flags & LAYERF_POLYGON) {
            // The turned box shows upright: its corners are the texture of the output rectangle
            // that a box of its size would fill.
            const double bw = std::hypot(box.corner[1].x - box.corner[0].x, box.corner[1].y - box.corner[0].y);
            const double bh = std::hypot(box.corner[3].x - box.corner[0].x, box.corner[3].y - box.corner[0].y);
            RECT region = {0, 0, static_cast<LONG>(bw * 16384), static_cast<LONG>(bh * 16384)}, dst, clip;
            EventCook_PlaceRect(&dst, &region, &clip, SIZE{std::max<LONG>(1, static_cast<LONG>(bw)),
                                                          std::max<LONG>(1, static_cast<LONG>(bh))},
                                SIZE{s->format.nEffWidth, s->format.nEffHeight}, (sw & EVVIDEO_KEEPASPECT) != 0, 0,
                                l->desc.dPixelAspect, s->format.timing.dPixelAspect);
            const double px[4] = {dst.left / 16384.0, dst.right / 16384.0, dst.right / 16384.0, dst.left / 16384.0};
            const double py[4] = {dst.top / 16384.0, dst.top / 16384.0, dst.bottom / 16384.0, dst.bottom / 16384.0};
            const double nw = std::max(1, l->nativeWidth), nh = std::max(1, l->nativeHeight);
            memset(&l->poly, 0, sizeof(l->poly));
            for (int i = 0; i < 4; ++i) {
                // Each vertex pairs an output position in pixels with a source position as a share
                // of the native size. The px and py order has to match the box's corner order, or
                // the picture would come out twisted.
                float* v = l->poly.vertices[i];
                v[0] = static_cast<float>(px[i]);
                v[1] = static_cast<float>(py[i]);
                v[3] = 1.0f;
                v[4] = static_cast<float>(box.corner[i].x / nw);
                v[5] = static_cast<float>(box.corner[i].y / nh);
                v[6] = 1.0f;
            }
            l->poly.count = 4;
            *fieldSensitive = 1;
        }
        if (!(panCrop->dwFlags & PCF_STRETCH))
            l->flags |= LAYERF_WHOLESOURCE;
    }
    // Three units of 1/16384 pixel absorb rounding, so a box that covers the source to within that
    // counts as no crop.
    constexpr LONG kNear = 3;
    if (!(l->flags & LAYERF_PANCROP) ||
        (std::abs(l->srcRect.left - whole.left) <= kNear && std::abs(l->srcRect.top - whole.top) <= kNear &&
         std::abs(l->srcRect.right - whole.right) <= kNear && std::abs(l->srcRect.bottom - whole.bottom) <= kNear)) {
        l->flags &= ~LAYERF_PANCROP;
        l->srcRect = whole;
    }
    // Kept because EventCook_PlaceRect may cut srcRect. The test below compares dstRect with the
    // rectangle as chosen: if they differ, an interlaced source is moved or scaled and its lines
    // no longer match the output's.
    const RECT chosen = l->srcRect;
    EventCook_PlaceRect(&l->dstRect, &l->srcRect, &l->clip, SIZE{l->nativeWidth, l->nativeHeight},
                        SIZE{s->format.nEffWidth, s->format.nEffHeight}, (sw & EVVIDEO_KEEPASPECT) != 0,
                        (l->flags & LAYERF_WHOLESOURCE) != 0, l->desc.dPixelAspect, s->format.timing.dPixelAspect);
    if (l->flags & LAYERF_PANCROP)
        *fieldSensitive = 1;
    else if (l->desc.nCode != 0 &&
             (std::abs(l->dstRect.left - chosen.left) > kNear || std::abs(l->dstRect.top - chosen.top) > kNear ||
              std::abs(l->dstRect.right - chosen.right) > kNear || std::abs(l->dstRect.bottom - chosen.bottom) > kNear))
        *fieldSensitive = 1;
    // The mask at this time, owned by the layer.
    l->mask = panCrop ? PanCrop_GetMaskAt(panCrop, t, event->nStart) : nullptr;
    // Event effects, before and after placement.
    if (vp) {
        // The same chain is cooked twice, the last argument picking the effects before placement
        // (1) or after it (2). These run on timeline time, unlike the media effects.
        FilterArray_Cook(&l->pre, fieldSensitive, vp->pFxChain, t, event->nStart, event->nLength, 0, noEffects, 1);
        FilterArray_Cook(&l->post, fieldSensitive, vp->pFxChain, t, event->nStart, event->nLength, 0, noEffects, 2);
    }
    l->gain = gain;
    l->peak = peak;
    return NK_S_OK;
}

// Releases what the layer holds but not the layer itself. The reader and mask pointers are
// cleared, so a second call does not release them again.
void EventCook_Free(tCOOKEDEVENT* l)
{
    if (!l)
        return;
    if (l->reader)
        l->reader->Release();
    l->reader = nullptr;
    FilterArray_Free(&l->pre);
    FilterArray_Free(&l->post);
    FilterArray_Free(&l->media);
    MaskShape_Delete(static_cast<CMaskShape*>(l->mask));
    l->mask = nullptr;
}

// Gives the gain only for a picture without alpha, effects or mask; otherwise 0, even at full
// gain, so 0 does not mean invisible. Placement is not looked at: a layer with bars around it
// still returns its gain.
float EventLayer_GetOpacity(const tCOOKEDEVENT* l)
{
    if (!l->reader || (l->flags & LAYERF_NOREADER))
        return 0;
    if (l->desc.nAlphaType != 0 && l->desc.nAlphaType != -1)
        return 0;
    if (l->pre.count || l->post.count || l->media.count || l->mask)
        return 0;
    return l->gain;
}
