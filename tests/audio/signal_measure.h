// Measurements of a sine in a signal: a least-squares fit at a known frequency, and what is left.
#pragma once

#include <math.h>

#include <vector>

namespace audiotest {

struct SineFit {
    double amplitude = 0;
    double phase = 0;          // of sin(w n + phase) at the first sample
    double offset = 0;
    double residualRms = 0;
    // THD+N in dB: everything but the sine, against the sine.
    double ThdN() const { return 20.0 * log10(residualRms / (amplitude / sqrt(2.0)) + 1e-300); }
};

// Fits a sin + b cos + c at cycles per sample over n samples spaced stride apart.
inline SineFit FitSine(const float* x, size_t stride, size_t n, double cyclesPerSample)
{
    const double w = 2.0 * 3.14159265358979323846 * cyclesPerSample;
    double m[3][4] = {};
    for (size_t i = 0; i < n; ++i) {
        double v[3] = {sin(w * i), cos(w * i), 1.0};
        double y = x[i * stride];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += v[r] * v[c];
            m[r][3] += v[r] * y;
        }
    }
    for (int p = 0; p < 3; ++p) {
        for (int r = p + 1; r < 3; ++r) {
            double f = m[r][p] / m[p][p];
            for (int c = p; c < 4; ++c)
                m[r][c] -= f * m[p][c];
        }
    }
    double s[3];
    for (int r = 2; r >= 0; --r) {
        double t = m[r][3];
        for (int c = r + 1; c < 3; ++c)
            t -= m[r][c] * s[c];
        s[r] = t / m[r][r];
    }
    SineFit fit;
    fit.amplitude = sqrt(s[0] * s[0] + s[1] * s[1]);
    fit.phase = atan2(s[1], s[0]);
    fit.offset = s[2];
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        double e = x[i * stride] - (s[0] * sin(w * i) + s[1] * cos(w * i) + s[2]);
        sum += e * e;
    }
    fit.residualRms = sqrt(sum / (n ? n : 1));
    return fit;
}

inline double Rms(const float* x, size_t stride, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i * stride]) * x[i * stride];
    return sqrt(sum / (n ? n : 1));
}

inline double Db(double ratio)
{
    return 20.0 * log10(ratio + 1e-300);
}

} // namespace audiotest
