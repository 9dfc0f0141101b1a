// Hue, saturation and luminance from red, green and blue and back, every value 0 to 1, in the
// precision the caller works in (the DIB operations in float, the colour picker in double).
#pragma once

#include <algorithm>

// One channel of a colour from the two luminance bounds p and q at hue offset t (-1/3 to 4/3).
template <class T>
T NkHsl_HueChannel(T p, T q, T t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < T(1) / 6)
        return p + (q - p) * 6 * t;
    if (t < T(0.5))
        return q;
    if (t < T(2) / 3)
        return p + (q - p) * (T(2) / 3 - t) * 6;
    return p;
}

// Hue 0 to 1 (red at 0), saturation and luminance to red, green and blue; a grey without saturation.
template <class T>
void NkHsl_ToRgb(T h, T s, T l, T* r, T* g, T* b)
{
    if (s <= 0) {
        *r = *g = *b = l;
        return;
    }
    const T q = l < T(0.5) ? l * (1 + s) : l + s - l * s;
    const T p = 2 * l - q;
    *r = NkHsl_HueChannel(p, q, h + T(1) / 3);
    *g = NkHsl_HueChannel(p, q, h);
    *b = NkHsl_HueChannel(p, q, h - T(1) / 3);
}

// Red, green and blue to hue, saturation and luminance; a grey has hue and saturation 0.
template <class T>
void NkHsl_FromRgb(T r, T g, T b, T* h, T* s, T* l)
{
    const T hi = std::max({r, g, b}), lo = std::min({r, g, b});
    *l = (hi + lo) / 2;
    if (hi == lo) {
        *h = *s = 0;
        return;
    }
    const T d = hi - lo;
    *s = *l > T(0.5) ? d / (2 - hi - lo) : d / (hi + lo);
    T hue;
    if (hi == r)
        hue = (g - b) / d + (g < b ? 6 : 0);
    else if (hi == g)
        hue = (b - r) / d + 2;
    else
        hue = (r - g) / d + 4;
    *h = hue / 6;
}
