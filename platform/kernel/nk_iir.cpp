// The second-order low-pass filter: the analogue prototype 1 / (s^2 + s / q + 1) through the
// bilinear transform, with the cutoff pre-warped so that it lands where it was asked.
#include "nkaudio.h"

#include <math.h>
#include <string.h>

HRESULT NKCALL NkAudio_IIRLowPassInit(tNKIIR* f, int32_t channels, double cutoff, double rate, double q)
{
    if (!f)
        return E_POINTER;
    if (channels < 1 || channels > 8 || !(rate > 0) || !(cutoff > 0) || !(cutoff < rate / 2) || !(q > 0))
        return E_INVALIDARG;
    const double w = 2.0 * 3.14159265358979323846 * cutoff / rate;
    const double alpha = sin(w) / (2.0 * q), c = cos(w);
    const double a0 = 1.0 + alpha;
    f->b0 = (1.0 - c) / 2.0 / a0;
    f->b1 = (1.0 - c) / a0;
    f->b2 = f->b0;
    f->a1 = -2.0 * c / a0;
    f->a2 = (1.0 - alpha) / a0;
    f->channels = channels;
    NkAudio_IIRReset(f);
    return S_OK;
}

void NKCALL NkAudio_IIRReset(tNKIIR* f)
{
    if (!f)
        return;
    memset(f->z1, 0, sizeof(f->z1));
    memset(f->z2, 0, sizeof(f->z2));
}

void NKCALL NkAudio_IIRProcess(tNKIIR* f, float* frames, int32_t count)
{
    if (!f || !frames || f->channels < 1 || f->channels > 8)
        return;
    const int32_t ch = f->channels;
    for (int32_t i = 0; i < count; ++i) {
        float* p = frames + static_cast<size_t>(i) * ch;
        for (int32_t c = 0; c < ch; ++c) {
            // Transposed direct form II: two state words per channel.
            const double x = p[c];
            const double y = f->b0 * x + f->z1[c];
            f->z1[c] = f->b1 * x - f->a1 * y + f->z2[c];
            f->z2[c] = f->b2 * x - f->a2 * y;
            p[c] = static_cast<float>(y);
        }
    }
}
