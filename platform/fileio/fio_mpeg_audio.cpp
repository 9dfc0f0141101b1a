// MPEG-1 Layer II audio, stereo, for the 44.1 kHz rates of 96 kbit/s a channel and above: a
// 32-band cosine-modulated filter bank, three scale factors a band and frame, and the bits given
// band by band to where the quantising noise stands highest above nothing but the signal.
#include "platform/fileio/fio_mpeg.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace fio {
namespace mpeg {

namespace {

constexpr double kPi = 3.14159265358979323846;

const int32_t kBands = 30;   // the bands coded at these rates

// Allocation bits a band and the quantiser steps its allocation indexes stand for.
int32_t AllocationBits(int32_t sb) { return sb < 11 ? 4 : (sb < 23 ? 3 : 2); }

const int32_t kStepsLow[16] = {0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
const int32_t kStepsMid[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
const int32_t kStepsHigh[8] = {0, 3, 5, 7, 9, 15, 31, 65535};
const int32_t kStepsTop[4] = {0, 3, 5, 65535};

int32_t Steps(int32_t sb, int32_t index)
{
    if (sb < 3)
        return kStepsLow[index];
    if (sb < 11)
        return kStepsMid[index];
    if (sb < 23)
        return kStepsHigh[index];
    return kStepsTop[index];
}

bool Grouped(int32_t steps) { return steps == 3 || steps == 5 || steps == 9; }

// Bits of one group of three samples.
int32_t GroupBits(int32_t steps)
{
    switch (steps) {
    case 3: return 5;
    case 5: return 7;
    case 9: return 10;
    default: {
        int32_t b = 0;
        while ((1 << b) < steps + 1)
            ++b;
        return 3 * b;
    }
    }
}

// The signal-to-noise ratio each quantiser gives (dB).
double StepSnr(int32_t steps)
{
    switch (steps) {
    case 3: return 7.0;
    case 5: return 11.0;
    case 7: return 16.0;
    case 9: return 20.84;
    default: return 6.02 * log2(static_cast<double>(steps + 1)) + 1.76 - 1.8;
    }
}

// The analysis window: a 512-tap low-pass prototype, root raised cosine to the band edge at
// pi/64, with the sign of each 64-tap section folded in for the modulation.
struct tWINDOW {
    alignas(16) float c[512];
    alignas(16) float m[64][32];   // m[i][k], the modulation of band k
    tWINDOW()
    {
        const double beta = 0.6;
        const double edge = kPi / 64.0;
        const int32_t steps = 4096;
        const double top = edge * (1 + beta);
        std::vector<double> at(steps), weight(steps);
        for (int32_t i = 0; i < steps; ++i) {
            at[i] = (i + 0.5) * top / steps;
            const double f = at[i] / edge;
            double r = 1;
            if (f > 1 - beta)
                r = 0.5 * (1 + cos(kPi * (f - (1 - beta)) / (2 * beta)));
            weight[i] = sqrt(r);
        }
        double h[512];
        // The prototype is even about its middle tap: the second half mirrors the first.
        for (int32_t n = 0; n <= 256; ++n) {
            const double t = n - 256.0;
            double acc = 0;
            for (int32_t i = 0; i < steps; ++i)
                acc += weight[i] * cos(at[i] * t);
            // A gentle taper keeps the cut ends from ringing.
            const double taper = n == 0 ? 0 : 0.5 + 0.5 * cos(kPi * t / 256.0);
            h[n] = acc * top / steps / kPi * (0.25 + 0.75 * sqrt(taper));
        }
        for (int32_t n = 257; n < 512; ++n)
            h[n] = h[512 - n];
        double sum = 0;
        for (int32_t n = 0; n < 512; ++n)
            sum += h[n];
        for (int32_t n = 0; n < 512; ++n)
            c[n] = static_cast<float>(h[n] / sum * 2.0 * (((n / 64) & 1) ? -1 : 1));
        for (int32_t k = 0; k < 32; ++k)
            for (int32_t i = 0; i < 64; ++i)
                m[i][k] = static_cast<float>(cos((2 * k + 1) * (i - 16) * kPi / 64.0));
    }
};

const tWINDOW& Window()
{
    static const tWINDOW w;
    return w;
}

// The 63 scale factors, largest first.
struct tSCALEFACTORS {
    double at[63];
    tSCALEFACTORS()
    {
        for (int32_t i = 0; i < 63; ++i)
            at[i] = 2.0 * pow(2.0, -i / 3.0);
    }
};
const tSCALEFACTORS kScaleFactors;

double ScaleFactor(int32_t i) { return kScaleFactors.at[i]; }

} // namespace

CAudioEncoder::CAudioEncoder(const tAUDIOSETTINGS& settings) : m_s(settings)
{
    for (int32_t ch = 0; ch < 2; ++ch)
        m_history[ch].assign(512, 0.0f);
    Window();
}

void CAudioEncoder::Analyse(int32_t ch, const float* in32, float* out32)
{
    const tWINDOW& w = Window();
    float* x = m_history[ch].data();
    // Newest first: x[0] the last of the 32 new samples.
    memmove(x + 32, x, 480 * sizeof(float));
    for (int32_t i = 0; i < 32; ++i)
        x[31 - i] = in32[i];
    // Four taps, then four bands, at a time; each sum in the order of one at a time.
    alignas(16) float y[64];
    for (int32_t i = 0; i < 64; i += 4) {
        __m128 s = _mm_setzero_ps();
        for (int32_t j = 0; j < 8; ++j)
            s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(w.c + i + 64 * j), _mm_loadu_ps(x + i + 64 * j)));
        _mm_store_ps(y + i, s);
    }
    for (int32_t k = 0; k < 32; k += 4) {
        __m128 s = _mm_setzero_ps();
        for (int32_t i = 0; i < 64; ++i)
            s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(&w.m[i][k]), _mm_set1_ps(y[i])));
        _mm_storeu_ps(out32 + k, s);
    }
}

void CAudioEncoder::EncodeFrame(std::vector<uint8_t>* out)
{
    // Subband samples: [channel][band][36].
    static thread_local float sb[2][32][36];
    for (int32_t ch = 0; ch < 2; ++ch) {
        for (int32_t t = 0; t < 36; ++t) {
            float bands[32];
            Analyse(ch, m_pending[ch].data() + t * 32, bands);
            for (int32_t k = 0; k < 32; ++k)
                sb[ch][k][t] = bands[k];
        }
        m_pending[ch].erase(m_pending[ch].begin(), m_pending[ch].begin() + kFrameSamples);
    }
    // Scale factors of the three parts of twelve samples.
    int32_t scf[2][32][3];
    double level[2][32];
    for (int32_t ch = 0; ch < 2; ++ch)
        for (int32_t k = 0; k < kBands; ++k) {
            double top = 0;
            for (int32_t p = 0; p < 3; ++p) {
                float peak = 0;
                for (int32_t t = 0; t < 12; ++t)
                    peak = std::max(peak, fabsf(sb[ch][k][p * 12 + t]));
                int32_t i = 62;
                while (i > 0 && ScaleFactor(i) < peak)
                    --i;
                scf[ch][k][p] = i;
                top = std::max(top, ScaleFactor(i));
            }
            level[ch][k] = 20.0 * log10(top);
        }
    // The frame's size: 144 x rate / sample rate bytes, one more now and then.
    const uint64_t whole = 144ull * m_s.bitRate / m_s.sampleRate;
    m_padAcc += 144ull * m_s.bitRate % m_s.sampleRate;
    bool pad = false;
    if (m_padAcc >= m_s.sampleRate) {
        m_padAcc -= m_s.sampleRate;
        pad = true;
    }
    const int32_t bytes = static_cast<int32_t>(whole + (pad ? 1 : 0));
    int32_t budget = bytes * 8 - 32;
    for (int32_t k = 0; k < kBands; ++k)
        budget -= 2 * AllocationBits(k);
    int32_t alloc[2][32] = {};
    for (;;) {
        int32_t bestCh = -1, bestK = -1, bestCost = 0;
        double bestNoise = -1e9;
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t k = 0; k < kBands; ++k) {
                const int32_t a = alloc[ch][k];
                if (a + 1 >= (1 << AllocationBits(k)))
                    continue;
                const int32_t now = a ? Steps(k, a) : 0;
                const int32_t next = Steps(k, a + 1);
                const int32_t cost = 4 * GroupBits(next) - (a ? 4 * GroupBits(now) : -20);
                if (cost > budget)
                    continue;
                // Noise of an unallocated band is the band itself.
                const double noise = level[ch][k] - (a ? StepSnr(now) : 0.0);
                if (noise > bestNoise) {
                    bestNoise = noise;
                    bestCh = ch;
                    bestK = k;
                    bestCost = cost;
                }
            }
        if (bestCh < 0 || bestNoise < -100.0)
            break;
        ++alloc[bestCh][bestK];
        budget -= bestCost;
    }
    CBitWriter w;
    w.Put(0xFFF, 12);
    w.Put(1, 1);          // MPEG-1
    w.Put(2, 2);          // Layer II
    w.Put(1, 1);          // no CRC
    static const uint32_t kRates[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    uint32_t rateIndex = 11;
    for (uint32_t i = 1; i < 15; ++i)
        if (kRates[i] * 1000 == m_s.bitRate)
            rateIndex = i;
    w.Put(rateIndex, 4);
    w.Put(m_s.sampleRate == 48000 ? 1 : (m_s.sampleRate == 32000 ? 2 : 0), 2);
    w.Put(pad ? 1 : 0, 1);
    w.Put(0, 1);
    w.Put(0, 2);          // stereo
    w.Put(0, 2);
    w.Put(0, 1);
    w.Put(1, 1);          // an original
    w.Put(0, 2);
    for (int32_t k = 0; k < kBands; ++k)
        for (int32_t ch = 0; ch < 2; ++ch)
            w.Put(static_cast<uint32_t>(alloc[ch][k]), AllocationBits(k));
    for (int32_t k = 0; k < kBands; ++k)
        for (int32_t ch = 0; ch < 2; ++ch)
            if (alloc[ch][k])
                w.Put(0, 2);   // three scale factors
    for (int32_t k = 0; k < kBands; ++k)
        for (int32_t ch = 0; ch < 2; ++ch)
            if (alloc[ch][k])
                for (int32_t p = 0; p < 3; ++p)
                    w.Put(static_cast<uint32_t>(scf[ch][k][p]), 6);
    for (int32_t gr = 0; gr < 12; ++gr)
        for (int32_t k = 0; k < kBands; ++k)
            for (int32_t ch = 0; ch < 2; ++ch) {
                if (!alloc[ch][k])
                    continue;
                const int32_t n = Steps(k, alloc[ch][k]);
                const double sf = ScaleFactor(scf[ch][k][gr / 4]);
                uint32_t c[3];
                for (int32_t j = 0; j < 3; ++j) {
                    const double x = sb[ch][k][gr * 3 + j] / sf;
                    const double v = floor((x * n + (n - 1)) / 2.0 + 0.5);
                    c[j] = static_cast<uint32_t>(std::clamp(v, 0.0, static_cast<double>(n - 1)));
                }
                if (Grouped(n)) {
                    w.Put(c[0] + n * (c[1] + n * c[2]), GroupBits(n));
                } else {
                    const int32_t b = GroupBits(n) / 3;
                    for (int32_t j = 0; j < 3; ++j)
                        w.Put(c[j], b);
                }
            }
    std::vector<uint8_t>& b = w.Bytes();
    b.resize(static_cast<size_t>(bytes), 0);
    out->swap(b);
    ++m_frames;
}

void CAudioEncoder::Encode(const int16_t* pcm, int32_t frames, std::vector<std::vector<uint8_t>>* out)
{
    for (int32_t i = 0; i < frames; ++i) {
        m_pending[0].push_back(pcm[2 * i] / 32768.0f);
        m_pending[1].push_back(pcm[2 * i + 1] / 32768.0f);
    }
    while (static_cast<int32_t>(m_pending[0].size()) >= kFrameSamples) {
        out->emplace_back();
        EncodeFrame(&out->back());
    }
}

void CAudioEncoder::Finish(std::vector<std::vector<uint8_t>>* out)
{
    if (m_pending[0].empty())
        return;
    for (int32_t ch = 0; ch < 2; ++ch)
        m_pending[ch].resize(kFrameSamples, 0.0f);
    out->emplace_back();
    EncodeFrame(&out->back());
}

} // namespace mpeg
} // namespace fio
