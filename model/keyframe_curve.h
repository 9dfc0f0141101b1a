// The interpolation type of every video keyframe and the one function that shapes a segment's
// fraction by it.
#pragma once

#include <stdint.h>

enum EKEYFRAMETYPE : int32_t {
    KEYFRAME_LINEAR = 0,
    KEYFRAME_HOLD   = 1,
    KEYFRAME_SLOW   = 2,
    KEYFRAME_FAST   = 3,
    KEYFRAME_SMOOTH = 4,
    KEYFRAME_SHARP  = 5,
};

// Shapes the fraction t (0 at the left key, 1 at the right) by the left key's type; t is not
// clamped. Unknown types are linear.
double Keyframe_ApplyCurve(double t, int32_t type);

// x to the integer power n by squaring; n 0 gives 1.
double Int_Power(double x, int32_t n);

// The fraction of time between two key times; 0 when they are equal.
inline double Keyframe_Fraction(int64_t time, int64_t left, int64_t right)
{
    return right != left ? static_cast<double>(time - left) / static_cast<double>(right - left) : 0.0;
}
