/*
 * Blends several source frames into one output frame through a small set of frame buffers, each
 * tagged with the source frame index it holds. After FrameBlender_Init or FrameBlender_Configure,
 * the caller asks FrameBlender_ListNeeded for a time, hands each listed frame to
 * FrameBlender_Store, then calls FrameBlender_Blend for the same time. Listing first matters,
 * because it empties the slots that storing fills. Blending sorts the slots by index, gives each
 * frame the part of the window it covers, and sums the weighted rows. Frames still inside the
 * window stay held for the next time.
 */
#include "video/frame_blender.h"

#include "video/frame_cache.h"
#include "video/motion_blur.h"
#include "video/video_pixels.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace {

// The largest value, so that sorting by key puts empty slots behind the held frames.
const int64_t kEmpty = INT64_MAX;

int32_t BuffersFor(double window, double rate)
{
    if (window <= 0.0)
        return 0;
    // The number matches the longest list FrameBlender_ListNeeded can make: a 0.04 s window at 60
    // fps spans 2.4 frames, rounded up to 3, plus one for the frame cut at the start and one for
    // the extra frame at the end, so 5.
    return std::clamp(static_cast<int32_t>(ceil(window * rate)) + 2, 0, static_cast<int32_t>(FRAMEBLEND_BUFFERS));
}

bool Trailing(int32_t type)
{
    // For these types the window ends at the requested time; for the others it is centred on it.
    return type >= 3 && type <= 5;
}

double Curve(int32_t type, double g, double a, double b)
{
    if (type == 1 || type == 4)
        return MotionBlur_Pyramid(g, a, b);
    if (type == 2 || type == 5)
        return MotionBlur_Box(g, a, b);
    return MotionBlur_Gaussian(g, a, b);
}

void FreeBuffers(tFRAMEBLENDER* b)
{
    // Walks the whole array, not just count, because Grow raises count only after its last
    // allocation and may fail halfway. Keys are not reset here; Grow marks each slot it allocates
    // as empty.
    for (BITMAPINFOHEADER*& d : b->buffers) {
        FrameDib_Free(d);
        d = nullptr;
    }
    b->count = 0;
}

NKRESULT Grow(tFRAMEBLENDER* b, int32_t n)
{
    for (int32_t i = b->count; i < n; ++i) {
        b->buffers[i] = FrameDib_Alloc(b->pixelType, b->allocWidth, b->allocHeight);
        if (!b->buffers[i]) {
            // Failure drops everything, including the sizes and pixel type, so the blender must be
            // set up again before use.
            FrameBlender_Free(b);
            return NK_E_OUTOFMEMORY;
        }
        b->keys[i] = kEmpty;
    }
    b->count = std::max(b->count, n);
    return NK_S_OK;
}

tPIXVIEW View(const BITMAPINFOHEADER* dib)
{
    tPIXVIEW v;
    PixView_FromDib(&v, dib, nullptr, 0);
    return v;
}

void ComputeWeights(tFRAMEBLENDER* b, int64_t time)
{
    // Sorted by key, the empty ones last; the weights go with their buffers.
    for (int32_t i = 0; i < b->count; ++i) {
        int32_t m = i;
        for (int32_t j = i + 1; j < b->count; ++j)
            if (b->keys[j] < b->keys[m])
                m = j;
        if (m != i) {
            std::swap(b->keys[i], b->keys[m]);
            std::swap(b->buffers[i], b->buffers[m]);
        }
    }
    int32_t n = 0;
    while (n < b->count && b->keys[n] != kEmpty)
        ++n;
    for (int32_t i = 0; i < FRAMEBLEND_BUFFERS; ++i)
        b->weights[i] = b->fieldA[i] = b->fieldB[i] = 0;
    const double L = b->window, d = 1.0 / b->rate;
    // Times below are seconds from h, the start of the window, and run from 0 to L. For the
    // trailing types the curve is given 2L while the spans stay within L, so only its first half
    // is used.
    const bool trailing = Trailing(b->blurType);
    const double g = trailing ? 2 * L : L;
    const double h = static_cast<double>(time) * 1e-7 - (trailing ? L : L / 2);
    const bool upper = b->fieldOrder == 1;
    double sum = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double u = static_cast<double>(b->keys[j]) * d;
        // The share of the frame outside the window, signed by side: -0.25 means a quarter of it
        // lies before the start, 0.25 a quarter past the end, and 0 leaves the frame whole.
        double w = 0;
        if (u < h)
            w = std::clamp((u - h) * b->rate, -1.0, 0.0);
        const double start = std::clamp(u - h, 0.0, L);
        double end;
        if (j + 1 < n) {
            // A frame lasts until the next held one, so a missing frame is covered by the one
            // before it. At 50 fps with a centred 0.04 s window at 1 s, frame 49 spans 0 to 0.02,
            // frame 50 spans 0.02 to 0.04, and 51 and 52 get nothing.
            end = static_cast<double>(b->keys[j + 1]) * d - h;
            if (end > L)
                w = std::clamp((end - L) * b->rate, 0.0, 1.0);
            end = std::clamp(end, 0.0, L);
        } else {
            end = L;
            w = std::clamp((d + start - L) * b->rate, 0.0, 1.0);
        }
        b->weights[j] = Curve(b->blurType, g, start, end);
        sum += b->weights[j];
        if (b->fieldOrder != 0 && w != 0) {
            double A;
            if (w < 0) {
                const double inside = 1 + w;
                A = inside < 0.5 ? ((upper ? 0.5 : 1.0) - inside) / (1 - inside) : (upper ? 0.0 : 1.0);
            } else if (w < 0.5) {
                A = upper ? 1.0 : 0.0;
            } else {
                A = upper ? 0.5 / w : (w - 0.5) / w;
            }
            // fieldA is how far odd rows are rebuilt from their neighbours, fieldB the same for
            // even rows. With A at 1 the picture comes from the even rows alone, with A at 0 from
            // the odd ones.
            b->fieldA[j] = A;
            b->fieldB[j] = 1 - A;
        }
    }
    // Dividing by the sum keeps brightness level even when the curve's area over the spans is not
    // 1.
    if (sum >= 1e-7) {
        for (int32_t j = 0; j < n; ++j)
            b->weights[j] /= sum;
        return;
    }
    // Nothing in the window: the frame at the time alone, or the earliest one.
    const int64_t at = static_cast<int64_t>(static_cast<double>(time + 30) * 1e-7 * b->rate);
    int32_t pick = 0;
    for (int32_t j = 0; j < n; ++j)
        if (b->keys[j] == at)
            pick = j;
    for (int32_t j = 0; j < n; ++j)
        b->weights[j] = j == pick ? 1.0 : 0.0;
}

} // namespace

NKRESULT FrameBlender_Init(tFRAMEBLENDER* b, double window, int32_t blurType, double rate, int32_t fieldOrder,
                           SIZE size, int32_t pixelType)
{
    // Does not release earlier buffers; a blender in use goes through FrameBlender_Free first.
    memset(b, 0, sizeof(*b));
    b->window = window;
    b->blurType = blurType;
    b->rate = rate;
    b->fieldOrder = fieldOrder == -1 ? 0 : fieldOrder;
    b->width = b->allocWidth = size.cx;
    b->height = b->allocHeight = size.cy;
    b->pixelType = pixelType;
    for (int64_t& k : b->keys)
        k = kEmpty;
    return Grow(b, BuffersFor(window, rate));
}

NKRESULT FrameBlender_Configure(tFRAMEBLENDER* b, double window, double rate, int32_t fieldOrder, SIZE size,
                                int32_t extra1, int32_t extra2)
{
    const int32_t n = BuffersFor(window, rate);
    // Exceeding the allocation in either direction frees all buffers and the frames in them. A
    // smaller size reuses them, so width and height may be less than what is allocated.
    if (size.cx > b->allocWidth || size.cy > b->allocHeight) {
        FreeBuffers(b);
        b->allocWidth = size.cx;
        b->allocHeight = size.cy;
    }
    if (!b->pixelType)
        b->pixelType = 28;
    const NKRESULT hr = Grow(b, n);
    if (NK_FAILED(hr))
        return hr;
    b->rate = rate;
    b->window = window;
    b->width = size.cx;
    b->height = size.cy;
    b->fieldOrder = fieldOrder == -1 ? 0 : fieldOrder;
    b->extra[0] = extra1;
    b->extra[1] = extra2;
    return NK_S_OK;
}

NKRESULT FrameBlender_InvalidateAll(tFRAMEBLENDER* b)
{
    for (int64_t& k : b->keys)
        k = kEmpty;
    return NK_S_OK;
}

NKRESULT FrameBlender_ListNeeded(tFRAMEBLENDER* b, int64_t time, int64_t* needed, int32_t* count)
{
    *count = 0;
    const int64_t E = static_cast<int64_t>(b->window * 1e7);
    const int64_t S = Trailing(b->blurType) ? time - E : time - E / 2;
    // The 30 ticks (3 microseconds) make up for truncated times: frame 1 at 30 fps starts at
    // 333333, which alone gives 0.99999 and would fall to frame 0.
    int64_t first = static_cast<int64_t>(static_cast<double>(S + 30) * 1e-7 * b->rate);
    if (first <= 0)
        first = 0;
    const int64_t last = static_cast<int64_t>(static_cast<double>(S + E + 30) * 1e-7 * b->rate) + 1;
    for (int32_t i = 0; i < b->count; ++i)
        if (b->keys[i] != kEmpty && (b->keys[i] < first || b->keys[i] > last))
            b->keys[i] = kEmpty;
    // The needed array must have room for 16 entries, the cap used here.
    for (int64_t k = first; k <= last && *count < FRAMEBLEND_BUFFERS; ++k) {
        bool held = false;
        for (int32_t i = 0; i < b->count && !held; ++i)
            held = b->keys[i] == k;
        if (!held)
            needed[(*count)++] = k;
    }
    return NK_S_OK;
}

NKRESULT FrameBlender_Store(tFRAMEBLENDER* b, const tPIXVIEW* frame, int64_t index)
{
    for (int32_t i = 0; i < b->count; ++i) {
        if (b->keys[i] != kEmpty)
            continue;
        // The view is narrowed to the configured size, as the buffer may be larger.
        tPIXVIEW d = View(b->buffers[i]);
        d.width = std::min(d.width, b->width);
        d.height = std::min(d.height, b->height);
        const RECT r = {0, 0, b->width, b->height};
        Pixels_Copy(&d, &r, frame, nullptr);
        b->keys[i] = index;
        return NK_S_OK;
    }
    return NK_E_UNEXPECTED;
}

NKRESULT FrameBlender_Blend(tFRAMEBLENDER* b, const tPIXVIEW* dst, int64_t time)
{
    if (dst->width != b->width || dst->height != b->height || b->count == 0)
        return NK_E_UNEXPECTED;
    ComputeWeights(b, time);
    struct tTERM {
        tPIXVIEW view;
        int32_t W, FA, FB;
        float w, fa, fb;
    } terms[FRAMEBLEND_BUFFERS];
    int32_t n = 0;
    for (int32_t j = 0; j < b->count; ++j) {
        if (b->weights[j] == 0 || b->keys[j] == kEmpty)
            continue;
        tTERM& t = terms[n++];
        t.view = View(b->buffers[j]);
        t.w = static_cast<float>(b->weights[j]);
        // Weights get 14 fractional bits for the byte path; the float path uses w, fa and fb.
        t.W = static_cast<int32_t>(t.w * 16384);
        t.FA = static_cast<int32_t>(b->fieldA[j] * 16384);
        t.FB = static_cast<int32_t>(b->fieldB[j] * 16384);
        t.fa = static_cast<float>(b->fieldA[j]);
        t.fb = static_cast<float>(b->fieldB[j]);
    }
    const bool floats = dst->pixelType == 32;
    const int32_t channels = b->width * 4;
    for (int32_t y = 0; y < b->height; ++y) {
        // The first and last rows stand in for their missing neighbours.
        const int32_t up = std::max(y - 1, 0), down = std::min(y + 1, b->height - 1);
        uint8_t* out = dst->top + static_cast<intptr_t>(dst->pitch) * y;
        for (int32_t i = 0; i < channels; ++i) {
            if (floats) {
                float s = 0;
                for (int32_t k = 0; k < n; ++k) {
                    const tTERM& t = terms[k];
                    auto at = [&](int32_t row) {
                        return reinterpret_cast<const float*>(t.view.top + static_cast<intptr_t>(t.view.pitch) * row)[i];
                    };
                    // Both shares are zero for a frame wholly inside the window, whose rows are
                    // taken as they are.
                    if (t.FA == 0 && t.FB == 0) {
                        s += t.w * at(y);
                    } else {
                        const float fa = (y & 1) ? t.fa : t.fb, fb = (y & 1) ? t.fb : t.fa;
                        s += t.w * ((at(up) + at(down)) * fa / 2 + fb * at(y));
                    }
                }
                reinterpret_cast<float*>(out)[i] = s;
                continue;
            }
            int64_t s = 0;
            for (int32_t k = 0; k < n; ++k) {
                const tTERM& t = terms[k];
                auto at = [&](int32_t row) { return static_cast<int64_t>(t.view.top[static_cast<intptr_t>(t.view.pitch) * row + i]); };
                if (t.FA == 0 && t.FB == 0) {
                    s += t.W * at(y);
                } else {
                    // Odd rows belong to the lower field: row 0 is the top line.
                    const int64_t fa = (y & 1) ? t.FA : t.FB, fb = (y & 1) ? t.FB : t.FA;
                    s += t.W * (((at(up) + at(down)) * fa / 2 + fb * at(y)) / 16384);
                }
            }
            // Adding 8192 rounds to nearest, which also hides truncated weights: three of 1/3 add
            // up to 16383, yet white still comes out as 255.
            out[i] = static_cast<uint8_t>(std::clamp<int64_t>((s + 8192) / 16384, 0, 255));
        }
    }
    return NK_S_OK;
}

void FrameBlender_Free(tFRAMEBLENDER* b)
{
    // Buffer pointers must be valid or null on entry. Afterwards the pixel type is 0, so
    // FrameBlender_Configure would start again with 28.
    FreeBuffers(b);
    memset(b, 0, sizeof(*b));
    for (int64_t& k : b->keys)
        k = kEmpty;
}
