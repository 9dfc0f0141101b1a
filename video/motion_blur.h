// Motion blur and supersampling: sub-frame samples of an output frame, weighted by a curve over
// the shutter window and summed into an accumulator of four floats per pixel.
#pragma once

#include <stdint.h>

#include <vector>

#include "result.h"

struct tPIXVIEW;

enum : int32_t {
    ACCUM_MAXSAMPLES = 480,
};

// Weight curves (the render settings' motion-blur type); 3 to 5 trail the frame time.
enum : int32_t {
    BLURCURVE_GAUSSIAN      = 0,
    BLURCURVE_PYRAMID       = 1,
    BLURCURVE_BOX           = 2,
    BLURCURVE_GAUSSIAN_TAIL = 3,
    BLURCURVE_PYRAMID_TAIL  = 4,
    BLURCURVE_BOX_TAIL      = 5,
};

struct tACCUMWEIGHT {
    double  weight;
    int64_t sampleIndex;   // -1: empty
    int32_t uses;
    int32_t reserved;
};

struct tACCUMBUFFER {
    std::vector<float> pixels;   // blue, green, red, alpha per pixel; empty until set up
    int32_t            width;
    int32_t            height;
    tACCUMWEIGHT       weights[ACCUM_MAXSAMPLES];
    int32_t            clearPending;
    double             sampleRate;
    double             shutter;   // seconds
    int32_t            curve;
};

// The integral of each curve over [max(a, 0), min(b, D)] of a window of length D.
double MotionBlur_Box(double length, double a, double b);
double MotionBlur_Pyramid(double length, double a, double b);
double MotionBlur_Gaussian(double length, double a, double b);

// Keeps the pixels when the size matches, else makes them anew (0x8007000E when memory is short).
NKRESULT Accum_Setup(tACCUMBUFFER* accum, int32_t width, int32_t height, int32_t curve, double shutter,
                     double sampleRate);
void Accum_Free(tACCUMBUFFER* accum);
// Plans the samples of the window around a frame start time (100-ns): the first sample and the
// end sample (both at the sample rate, the end one inclusive) and their normalised weights.
// 0x8000FFFF when the accumulator is not set up.
NKRESULT Accum_PlanSamples(tACCUMBUFFER* accum, int64_t time, int64_t* first, int64_t* last);
// The weight planned for a sample, 0 when it is not in the table.
double Accum_GetWeight(const tACCUMBUFFER* accum, int64_t sampleIndex);
// Adds a frame of four 8-bit channels with its sample's weight: 0 added (or weight 0), 1 when the
// sample is not planned, 0x8000FFFF for another size or no pixels.
NKRESULT Accum_Add(tACCUMBUFFER* accum, const tPIXVIEW* frame, int64_t sampleIndex);
// Writes the weighted sum as premultiplied 8-bit pixels (colour never above alpha): 0x8000FFFF for
// another size, no pixels or no positive weight added.
NKRESULT Accum_Resolve(tACCUMBUFFER* accum, const tPIXVIEW* frame);
