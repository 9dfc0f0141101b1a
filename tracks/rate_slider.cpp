// The rate slider's mapping between positions (-1536 to 1536) and playback rates: octaves of 256
// positions (1280 is 1.0), or with "Linear Scrub" a straight line up to the upper bound and a
// steeper one from there to the maximum scrub speed.
#include "tracks/tracks.h"

#include <math.h>
#include <string.h>

#include "include/prefs.h"

namespace {

double UpperBound()
{
    return g_Prefs.audioPlaybackSpeedUpperBound > 0 ? g_Prefs.audioPlaybackSpeedUpperBound : 4.0;
}

double MaximumScrub()
{
    const double m = g_Prefs.maximumScrubSpeed > 0 ? g_Prefs.maximumScrubSpeed : 20.0;
    return m > UpperBound() ? m : UpperBound() + 1.0;
}

} // namespace

int32_t RateSlider_RateToPos(double rate)
{
    const double c = fabs(rate);
    const int s = rate < 0 ? -1 : 1;
    if (g_Prefs.linearScrub) {
        const double T = UpperBound(), M = MaximumScrub();
        if (c <= T)
            return s * (int32_t)floor(c * 1152 / T + 0.5);
        return s * ((int32_t)floor((c - T) * 288 / (M - T) + 0.5) + 1248);
    }
    if (c == 0)
        return 0;
    const float f = (float)c;
    uint32_t bits;
    memcpy(&bits, &f, 4);
    int32_t pos = (int32_t)((bits >> 15) & 0xFFFF) - 0x7A00;
    pos = pos < 0 ? 0 : pos > 1536 ? 1536 : pos;
    return s * pos;
}

double RateSlider_PosToRate(int32_t position)
{
    const int s = position < 0 ? -1 : 1;
    int32_t b = position < 0 ? -position : position;
    b = b > 1536 ? 1536 : b;
    if (g_Prefs.linearScrub) {
        const double T = UpperBound(), M = MaximumScrub();
        if (b >= 1152 && b <= 1248)
            b = 1152;
        if (b > 1248)
            return s * floor(T + (M - T) * (b - 1248) / 288 + 0.5);
        const double d = T * b / 1152;
        const double q = floor(4 * d + 0.5) / 4;
        return s * (fabs(d - q) <= 0.02 ? q : d);
    }
    if (b == 0)
        return 0.0;
    if (b >= 1473)
        b = 1536;
    else if (b >= 1345)
        b = 1408;
    else if (b >= 1153)
        b = 1280;
    const int exponent = 128 - (1791 - b) / 256;
    const uint32_t bits = ((uint32_t)(exponent & 0xff) << 23) | ((uint32_t)(b & 255) << 15);
    float f;
    memcpy(&f, &bits, 4);
    return s * (double)f;
}

double TrackList_SliderToRate(int32_t position)
{
    return RateSlider_PosToRate(position);
}
