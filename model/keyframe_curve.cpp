/*
 * Bends a segment's fraction by key type and raises a number to an integer power; neither function
 * keeps state.
 */
#include "model/keyframe_curve.h"

double Keyframe_ApplyCurve(double t, int32_t type)
{
    switch (type) {
    case KEYFRAME_HOLD:
        return t < 1.0 ? 0.0 : 1.0;  // a NaN is not below 1: it holds the right value
    case KEYFRAME_SLOW:
        return t * t;
    case KEYFRAME_FAST:
        return 1.0 - (1.0 - t) * (1.0 - t);
    case KEYFRAME_SMOOTH:
        return t * (3.0 - 2.0 * t) * t;
    default:
        return t;
    }
}

double Int_Power(double x, int32_t n)
{
    // Negating as unsigned also covers INT32_MIN, whose magnitude 2147483648 has no int32_t form.
    uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    double result = 1.0, base = x;
    while (m != 0) {
        if (m & 1u)
            result *= base;
        m >>= 1;
        if (m != 0)
            base *= base;
    }
    return n < 0 ? 1.0 / result : result;
}
