/*
 * Blends several rendered samples into one output frame. After Accum_Setup, each output frame
 * takes one Accum_PlanSamples, an Accum_Add per sample and a final Accum_Resolve. The weight table
 * links these steps: planning fills it and marks the pixels for clearing, adding looks samples up
 * in it and counts their uses, and resolving divides by the weight that really arrived. Planning
 * must therefore come before the first add of each frame.
 */
#include "video/motion_blur.h"

#include "video/video_pixels.h"

#include <math.h>

#include <algorithm>
#include <new>

namespace {

int64_t Nearest(double v)
{
    return static_cast<int64_t>(v + 0.5);
}

bool Trailing(int32_t curve)
{
    return curve >= BLURCURVE_GAUSSIAN_TAIL;
}

double CurveWeight(int32_t curve, double length, double a, double b)
{
    // The remainder maps each trailing curve to its centred twin, 4 to 1 for instance, so both
    // groups of constants must keep the same order.
    switch (curve % 3) {
    case BLURCURVE_PYRAMID:
        return MotionBlur_Pyramid(length, a, b);
    case BLURCURVE_BOX:
        return MotionBlur_Box(length, a, b);
    default:
        return MotionBlur_Gaussian(length, a, b);
    }
}

// Gives each sample the curve's integral over its own time slice, then scales the weights to a sum
// of 1. A box of 0.04 s at 100 samples per second around time 1 s covers samples 98 to 103 with
// weights 0.125, 0.25, 0.25, 0.25, 0.125 and 0.
void ComputeWeights(tACCUMBUFFER* accum, int64_t time, int64_t first, int64_t last)
{
    const double s = accum->shutter, rate = accum->sampleRate;
    const int64_t step = Nearest(1e7 / rate);
    double start, length;
    if (Trailing(accum->curve)) {
        start = static_cast<double>(time + step) * 1e-7 - s;
        length = 2 * s;   // only the rising half: the weights grow towards the frame time
    } else {
        // Half a sample step centres the window on the middle of the sample that starts at the
        // frame time.
        start = static_cast<double>(time + step / 2) * 1e-7 - s / 2;
        length = s;
    }
    double sum = 0;
    int32_t n = 0;
    // Samples beyond the table's 480 places get no weight, and Accum_Add answers NK_S_FALSE for
    // them.
    for (int64_t k = first; k <= last && n < ACCUM_MAXSAMPLES; ++k, ++n) {
        double a = static_cast<double>(k) / rate - start;
        double b = k == last ? s : static_cast<double>(k + 1) / rate - start;
        a = std::clamp(a, 0.0, s);
        b = std::clamp(b, 0.0, s);
        const double w = CurveWeight(accum->curve, length, a, b);
        accum->weights[n] = tACCUMWEIGHT{w, k, 0, 0};
        sum += w;
    }
    // With a shutter of 0 all integrals are 0; the weights then stay 0 instead of being divided by
    // zero, and Accum_Resolve reports failure.
    for (int32_t i = 0; i < n; ++i)
        accum->weights[i].weight = sum > 0 ? accum->weights[i].weight / sum : 0;
    // FindSample stops at the first -1, so the unused tail must be marked or samples of an earlier
    // plan would still be found.
    for (int32_t i = n; i < ACCUM_MAXSAMPLES; ++i)
        accum->weights[i] = tACCUMWEIGHT{0, -1, 0, 0};
    accum->clearPending = 1;
}

tACCUMWEIGHT* FindSample(tACCUMBUFFER* accum, int64_t index)
{
    for (tACCUMWEIGHT& w : accum->weights) {
        if (w.sampleIndex == -1)
            return nullptr;
        if (w.sampleIndex == index)
            return &w;
    }
    return nullptr;
}

bool FourBytes(const tPIXVIEW* v)
{
    return v && v->top && (v->pixelType == 27 || v->pixelType == 28 || v->pixelType == 29);
}

} // namespace

double MotionBlur_Box(double length, double a, double b)
{
    const double lo = std::max(a, 0.0), hi = std::min(b, length);
    return hi > lo ? hi - lo : 0.0;
}

// area(u) is the area from 0 to u, so a slice is a difference of two values. For length 4, the
// slice 1 to 3 gives 1.75 - 0.25 = 1.5 of a total of 2.
double MotionBlur_Pyramid(double length, double a, double b)
{
    const double lo = std::max(a, 0.0), hi = std::min(b, length);
    if (!(hi > lo) || length <= 0)
        return 0.0;
    // The rising and the falling side of a triangle of height 1 at length / 2.
    auto area = [length](double u) {
        return u <= length / 2 ? u * u / length : length / 2 - (length - u) * (length - u) / length;
    };
    return area(hi) - area(lo);
}

double MotionBlur_Gaussian(double length, double a, double b)
{
    const double lo = std::max(a, 0.0), hi = std::min(b, length);
    if (!(hi > lo) || length <= 0)
        return 0.0;
    // The window is mapped to -2..2, where the curve falls from 1 in the middle to 1/256 at the
    // ends. The result is in these units and not in seconds, which cancels out when the weights
    // are normalised.
    const double x0 = (lo / length - 0.5) * 4, x1 = (hi / length - 0.5) * 4;
    const int steps = 36;
    const double h = (x1 - x0) / steps;
    auto f = [](double x) { return exp2(-2 * x * x); };
    // Trapezoid rule: the two end points count half, the 35 inner points in full.
    double sum = (f(x0) + f(x1)) / 2;
    for (int i = 1; i < steps; ++i)
        sum += f(x0 + h * i);
    return sum * h;
}

NKRESULT Accum_Setup(tACCUMBUFFER* accum, int32_t width, int32_t height, int32_t curve, double shutter,
                     double sampleRate)
{
    if (!accum || width <= 0 || height <= 0 || sampleRate <= 0)
        return NK_E_INVALIDARG;
    accum->curve = curve < 0 || curve > 5 ? 0 : curve;
    accum->shutter = shutter;
    accum->sampleRate = sampleRate;
    // The new curve, shutter and rate are already stored, but the weight table follows them only
    // at the next Accum_PlanSamples.
    if (accum->width == width && accum->height == height && !accum->pixels.empty())
        return NK_S_OK;
    // The old pixels are released first so that both buffers need not fit in memory together.
    accum->pixels.clear();
    accum->pixels.shrink_to_fit();
    try {
        accum->pixels.assign(static_cast<size_t>(width) * height * 4, 0.0f);
    } catch (const std::bad_alloc&) {
        accum->width = accum->height = 0;
        return NK_E_OUTOFMEMORY;
    }
    accum->width = width;
    accum->height = height;
    return NK_S_OK;
}

void Accum_Free(tACCUMBUFFER* accum)
{
    accum->pixels.clear();
    accum->pixels.shrink_to_fit();
    accum->width = accum->height = 0;
}

NKRESULT Accum_PlanSamples(tACCUMBUFFER* accum, int64_t time, int64_t* first, int64_t* last)
{
    if (accum->pixels.empty())
        return NK_E_UNEXPECTED;
    // The shutter in 100-ns units. A trailing window starts a whole shutter before the frame time,
    // a centred one half a shutter.
    const double e = accum->shutter * 1e7;
    const double d = Trailing(accum->curve) ? 1.0 : 2.0;
    const int64_t ws = static_cast<int64_t>(static_cast<double>(time) - e / d);
    // 30 units (3 us) absorb the rounding at sample boundaries.
    int64_t i = static_cast<int64_t>(static_cast<double>(ws + 30) * 1e-7 * accum->sampleRate);
    if (i < 0)
        i = 0;
    // The end sample lies one past the one containing the window's end, so its weight may well be
    // 0.
    const int64_t j =
        static_cast<int64_t>(static_cast<double>(ws + static_cast<int64_t>(e) + 30) * 1e-7 * accum->sampleRate) + 1;
    ComputeWeights(accum, time, i, j);
    if (first)
        *first = i;
    if (last)
        *last = j;
    return NK_S_OK;
}

double Accum_GetWeight(const tACCUMBUFFER* accum, int64_t sampleIndex)
{
    tACCUMWEIGHT* w = FindSample(const_cast<tACCUMBUFFER*>(accum), sampleIndex);
    return w ? w->weight : 0.0;
}

NKRESULT Accum_Add(tACCUMBUFFER* accum, const tPIXVIEW* frame, int64_t sampleIndex)
{
    if (accum->pixels.empty() || !FourBytes(frame) || frame->width != accum->width || frame->height != accum->height)
        return NK_E_UNEXPECTED;
    // Clearing waits for the first add after a plan. Resolving before that fails because all use
    // counts are 0, so the previous frame's sums are not written out.
    if (accum->clearPending) {
        std::fill(accum->pixels.begin(), accum->pixels.end(), 0.0f);
        accum->clearPending = 0;
    }
    tACCUMWEIGHT* w = FindSample(accum, sampleIndex);
    if (!w)
        return NK_S_FALSE;
    if (w->weight <= 0)
        return NK_S_OK;
    const float g = static_cast<float>(w->weight);
    const int32_t n = accum->width * 4;
    for (int32_t y = 0; y < accum->height; ++y) {
        const uint8_t* s = frame->top + static_cast<intptr_t>(frame->pitch) * y;
        float* d = accum->pixels.data() + static_cast<size_t>(y) * n;
        for (int32_t x = 0; x < n; ++x)
            d[x] += g * static_cast<float>(s[x]);
    }
    // Only samples that really contributed are counted; those of weight 0 returned earlier.
    ++w->uses;
    return NK_S_OK;
}

NKRESULT Accum_Resolve(tACCUMBUFFER* accum, const tPIXVIEW* frame)
{
    if (accum->pixels.empty() || !FourBytes(frame) || frame->width != accum->width || frame->height != accum->height)
        return NK_E_UNEXPECTED;
    double sum = 0;
    for (const tACCUMWEIGHT& w : accum->weights)
        sum += w.uses * w.weight;
    if (!(sum > 0))
        return NK_E_UNEXPECTED;
    // Makes up for samples that were left out or added twice. If a sample of weight 0.125 is
    // missing, a steady value of 200 has summed to 175, and 175 / 0.875 restores 200.
    const double g = 1.0 / sum;
    // Within half a code value of the whole: stored as summed.
    const float scale = g >= 1 - 0.5 / 255 && g <= 1 + 0.5 / 255 ? 1.0f : static_cast<float>(g);
    for (int32_t y = 0; y < accum->height; ++y) {
        const float* s = accum->pixels.data() + static_cast<size_t>(y) * accum->width * 4;
        uint8_t* d = frame->top + static_cast<intptr_t>(frame->pitch) * y;
        for (int32_t x = 0; x < accum->width; ++x, s += 4, d += 4) {
            // Alpha is limited first because it is the upper bound for the colours below; adding
            // 0.5 before the cast rounds to nearest.
            const float a = std::min(s[3] * scale, 255.0f);
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(std::clamp(s[c] * scale, 0.0f, a) + 0.5f);
            d[3] = static_cast<uint8_t>(std::max(a, 0.0f) + 0.5f);
        }
    }
    return NK_S_OK;
}
