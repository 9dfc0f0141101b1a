// Shared helpers of the mixing tests: a float play format, envelope points and the per-frame matrix
// a mixer applied.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <vector>

#include "audio/mix/audio_pan.h"

// At this rate a point's time in 100-ns units is its frame position.
constexpr uint32_t kMixUnitRate = 10000000;

inline WAVEFORMATEX MixFormat(uint32_t rate = kMixUnitRate)
{
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    f.nChannels = 2;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 32;
    f.nBlockAlign = 8;
    f.nAvgBytesPerSec = rate * 8;
    return f;
}

inline tNKENVELOPE_PT MixPoint(int64_t frame, float value, int32_t curve = ENVCURVE_LINEAR)
{
    tNKENVELOPE_PT p = {};
    p.nTime = frame;
    p.fValue = value;
    p.nCurve = curve;
    return p;
}

// The matrix a mixer applied per frame, read back from unit left and right sources.
template <typename FMix>
std::vector<tPANMATRIX> MeasureMatrix(int frames, FMix mix)
{
    std::vector<float> left(2 * frames), right(2 * frames), outL(2 * frames, 9.0f), outR(2 * frames, 9.0f);
    for (int k = 0; k < frames; ++k) {
        left[2 * k] = 1.0f;
        right[2 * k + 1] = 1.0f;
    }
    mix(left.data(), outL.data());
    mix(right.data(), outR.data());
    std::vector<tPANMATRIX> m(frames);
    for (int k = 0; k < frames; ++k)
        m[k] = {outL[2 * k], outR[2 * k + 1], outL[2 * k + 1], outR[2 * k]};
    return m;
}
