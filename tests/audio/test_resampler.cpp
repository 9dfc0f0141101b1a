// The kernel's resampler and sample routines: a sine's THD+N, the passband's ripple and the stop
// band measured for every quality mode; exact frame counts and the same output however the input
// is cut into blocks; conversions and channel operations against their definitions.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "nkaudio.h"
#include "signal_measure.h"

using namespace audiotest;

namespace {

const double kPi = 3.14159265358979323846;

// Resamples a whole signal in blocks of the given size: output frame j is centred on input
// frame j / factor (the first "delay" frames of history are silence).
std::vector<float> Resample(const std::vector<float>& in, int ch, double factor, uint32_t mode, int32_t outFrames,
                            int32_t block, std::mt19937* random = nullptr)
{
    HNKRESAMPLE h = nullptr;
    EXPECT_EQ(S_OK, NkAudio_Resample2OpenEx(&h, NKSAMPLE_F32, ch, factor, mode));
    if (!h)
        return {};
    const int32_t delay = NkAudio_Resample2GetDelay(h);
    std::vector<float> history(static_cast<size_t>(delay) * ch, 0.0f);
    int32_t p = 0, c = 0;
    EXPECT_EQ(S_OK, NkAudio_Resample2Process(h, nullptr, 0, &p, history.data(), delay, &c));
    std::vector<float> out(static_cast<size_t>(outFrames) * ch);
    std::vector<float> chunk;
    const int64_t inFrames = static_cast<int64_t>(in.size() / ch);
    int64_t read = 0;
    for (int32_t done = 0; done < outFrames;) {
        int32_t n = block;
        if (random)
            n = std::uniform_int_distribution<int32_t>(1, block)(*random);
        if (n > outFrames - done)
            n = outFrames - done;
        int32_t k = NkAudio_Resample2GetSrcFromDst(h, n);
        chunk.assign(static_cast<size_t>(k) * ch, 0.0f);
        for (int32_t i = 0; i < k; ++i)
            for (int j = 0; j < ch; ++j)
                if (read + i < inFrames)
                    chunk[static_cast<size_t>(i) * ch + j] = in[static_cast<size_t>(read + i) * ch + j];
        int32_t produced = -1, consumed = -1;
        EXPECT_EQ(S_OK, NkAudio_Resample2Process(h, out.data() + static_cast<size_t>(done) * ch, n, &produced,
                                                 chunk.data(), k, &consumed));
        EXPECT_EQ(n, produced);
        EXPECT_EQ(k, consumed);
        if (produced != n)
            break;
        read += k;
        done += n;
    }
    NkAudio_Resample2Close(h);
    return out;
}

std::vector<float> Sine(int64_t frames, int ch, double cyclesPerSample, double amplitude)
{
    std::vector<float> v(static_cast<size_t>(frames) * ch);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < ch; ++c)
            v[static_cast<size_t>(i) * ch + c] = static_cast<float>(amplitude * sin(2 * kPi * cyclesPerSample * i + c));
    return v;
}

struct ModeCase {
    const char* name;
    uint32_t mode;
    double thdnDb;       // at most, 1 kHz and 10 kHz, 44.1 to 48 kHz
    double passbandHz;   // flat to here
    double rippleDb;     // within plus or minus
    double stopDb;       // content beyond the lower Nyquist frequency held below
};

const ModeCase kModes[] = {
    // Measured here: THD+N -61, -139, -140 dB (the last two at float's rounding); ripple 0.02 dB,
    // under 0.00001 dB for both others; alias -57, -132, -140 dB.
    {"fast", NKRESAMPLE_FAST, -55, 12000, 0.05, -50},
    {"good", NKRESAMPLE_GOOD, -130, 20000, 0.001, -125},
    {"best", NKRESAMPLE_BEST, -130, 20000, 0.001, -135},
};

TEST(Resampler, SineThdPlusNoiseAt48kFrom44k1)
{
    for (const ModeCase& m : kModes) {
        for (double hz : {1000.0, 10000.0}) {
            SCOPED_TRACE(std::string(m.name) + " " + std::to_string(hz));
            std::vector<float> in = Sine(44100, 2, hz / 44100, 0.5);
            std::vector<float> out = Resample(in, 2, 48000.0 / 44100, m.mode, 40000, 512);
            // Away from the edges; both channels.
            for (int c = 0; c < 2; ++c) {
                SineFit fit = FitSine(out.data() + 2 * 2000 + c, 2, 30000, hz / 48000);
                EXPECT_NEAR(0.5, fit.amplitude, 0.5 * 0.01);
                EXPECT_LT(fit.ThdN(), m.thdnDb) << "channel " << c << " amplitude " << fit.amplitude;
                // In time: output frame j is the sine at j / 48,000 s.
                double phase = remainder(fit.phase - (c + 2 * kPi * hz * 2000 / 48000), 2 * kPi);
                EXPECT_LT(fabs(phase), 2 * kPi * hz / 48000 * 0.01) << "channel " << c;
            }
        }
    }
}

TEST(Resampler, PassbandIsFlatAndTheStopBandHeldDown)
{
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        // Up: 44.1 to 48 kHz; down: 48 to 44.1 kHz. Gains across the passband.
        for (double factor : {48000.0 / 44100, 44100.0 / 48000}) {
            double inRate = factor > 1 ? 44100 : 48000, outRate = inRate * factor;
            double lo = 1e9, hi = -1e9;
            for (double hz = 50; hz <= m.passbandHz; hz *= 1.37) {
                std::vector<float> in = Sine(24000, 1, hz / inRate, 0.5);
                std::vector<float> out = Resample(in, 1, factor, m.mode, 20000, 700);
                SineFit fit = FitSine(out.data() + 3000, 1, 15000, hz / outRate);
                double db = Db(fit.amplitude / 0.5);
                lo = db < lo ? db : lo;
                hi = db > hi ? db : hi;
            }
            EXPECT_LT(hi, m.rippleDb) << factor;
            EXPECT_GT(lo, -m.rippleDb) << factor;
        }
        // Down from 48 kHz: a 23.5 kHz sine lies past the new Nyquist frequency and must not
        // come back as an alias.
        std::vector<float> in = Sine(24000, 1, 23500.0 / 48000, 0.5);
        std::vector<float> out = Resample(in, 1, 44100.0 / 48000, m.mode, 20000, 512);
        EXPECT_LT(Db(Rms(out.data() + 3000, 1, 15000) / (0.5 / sqrt(2.0))), m.stopDb);
    }
}

// The render's filters at 44.1 to 48 kHz: tones at the top of the audible band keep their level,
// and no tone's image (at 44.1 kHz less the tone, folded about 24 kHz) reaches the output.
TEST(Resampler, AudibleBandKeptAndImagesRejectedAt48kFrom44k1)
{
    struct tTONE {
        double hz;
        double gainDb;   // expected, within 0.01 dB; below -100: the tone itself is past the band
    };
    const tTONE tones[] = {{1000, 0}, {10000, 0}, {19500, 0}, {20000, 0}, {21600, -200}};
    // The exact ratio's own rows, and rows interpolated for a ratio a hair away from it.
    for (double factor : {48000.0 / 44100, 48000.0 / 44100 * 1.00001}) {
        for (uint32_t mode : {NKRESAMPLE_GOOD, NKRESAMPLE_BEST}) {
            for (const tTONE& t : tones) {
                SCOPED_TRACE(std::to_string(factor) + " " + std::to_string(mode) + " " + std::to_string(t.hz));
                std::vector<float> in = Sine(30000, 1, t.hz / 44100, 0.5);
                std::vector<float> out = Resample(in, 1, factor, mode, 30000, 1024);
                const double outRate = 44100 * factor;
                SineFit tone = FitSine(out.data() + 4000, 1, 24000, t.hz / outRate);
                if (t.gainDb > -100) {
                    EXPECT_NEAR(t.gainDb, Db(tone.amplitude / 0.5), 0.01);
                }
                // The tone taken out first: off the bins of the span, its leakage would hide the image.
                std::vector<float> rest(out.begin() + 4000, out.begin() + 28000);
                for (size_t i = 0; i < rest.size(); ++i)
                    rest[i] -= static_cast<float>(
                        tone.amplitude * sin(2 * kPi * t.hz / outRate * static_cast<double>(i) + tone.phase) +
                        tone.offset);
                double image = 44100 - t.hz;
                if (image > outRate / 2)
                    image = outRate - image;
                SineFit fit = FitSine(rest.data(), 1, rest.size(), image / outRate);
                // Measured: -132 dB at worst (the image of 21.6 kHz, at 22.5 kHz).
                EXPECT_LT(Db(fit.amplitude / 0.5), -125) << "image at " << image << " Hz";
            }
        }
    }
}

// An impulse comes out centred where its input frame lands at the new rate, and the filter is of
// linear phase: the response is the same on both sides of its peak.
TEST(Resampler, ImpulseIsCentredAndSymmetric)
{
    struct tCASE {
        double factor;
        int64_t at;   // input frame of the impulse; at x factor is a whole output frame
        int64_t peak;
    };
    const tCASE cases[] = {{48000.0 / 44100, 1470, 1600}, {44100.0 / 48000, 1600, 1470}, {2.0, 700, 1400}};
    for (uint32_t mode : {NKRESAMPLE_FAST, NKRESAMPLE_GOOD, NKRESAMPLE_BEST})
        for (const tCASE& c : cases) {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(c.factor));
            std::vector<float> in(4000, 0.0f);
            in[static_cast<size_t>(c.at)] = 1.0f;
            std::vector<float> out = Resample(in, 1, c.factor, mode, 3000, 777);
            size_t top = 0;
            for (size_t i = 0; i < out.size(); ++i)
                if (fabs(out[i]) > fabs(out[top]))
                    top = i;
            EXPECT_EQ(static_cast<size_t>(c.peak), top);
            double energy = 0;
            for (int d = 1; d < 400; ++d) {
                EXPECT_NEAR(out[c.peak - d], out[c.peak + d], 1e-6) << "at " << d;
                energy += out[c.peak - d] * out[c.peak - d];
            }
            EXPECT_GT(energy, 0.0);
        }
}

TEST(Resampler, CountsAreExactAndBlocksDoNotChangeTheOutput)
{
    const double factors[] = {48000.0 / 44100, 44100.0 / 48000, 2.0, 0.5, 1.0001, 0.73, 3.3, 1.0 / 6};
    for (double f : factors) {
        for (uint32_t mode : {NKRESAMPLE_FAST, NKRESAMPLE_BEST}) {
            SCOPED_TRACE(f);
            std::vector<float> in = Sine(30000, 2, 0.01, 0.7);
            const int32_t n = static_cast<int32_t>(20000 * (f < 1 ? f : 1));
            std::vector<float> whole = Resample(in, 2, f, mode, n, n);
            std::mt19937 random(7);
            std::vector<float> blocks = Resample(in, 2, f, mode, n, 900, &random);
            ASSERT_EQ(whole.size(), blocks.size());
            EXPECT_EQ(0, memcmp(whole.data(), blocks.data(), whole.size() * sizeof(float)));
        }
    }
}

TEST(Resampler, AFreshStartAtAWholePeriodContinuesTheRunExactly)
{
    struct Case {
        double factor;
        int32_t period;   // 0: interpolated phases
    };
    const Case cases[] = {{48000.0 / 44100, 160}, {44100.0 / 48000, 147}, {2.0, 2}, {0.5, 1}, {32000.0 / 48000, 2},
                          {1.0001, 0}};
    std::vector<float> in = Sine(40000, 2, 0.013, 0.6);
    for (const Case& c : cases) {
        for (uint32_t mode : {NKRESAMPLE_FAST, NKRESAMPLE_GOOD, NKRESAMPLE_BEST}) {
            SCOPED_TRACE(c.factor);
            HNKRESAMPLE h = nullptr;
            ASSERT_EQ(S_OK, NkAudio_Resample2OpenEx(&h, NKSAMPLE_F32, 2, c.factor, mode));
            EXPECT_EQ(c.period, NkAudio_Resample2GetPeriod(h));
            const int32_t delay = NkAudio_Resample2GetDelay(h);
            NkAudio_Resample2Close(h);
            if (!c.period)
                continue;
            const int32_t n = static_cast<int32_t>(20000 * (c.factor < 1 ? c.factor : 1));
            const std::vector<float> whole = Resample(in, 2, c.factor, mode, n, 1000);
            // Output frame start is centred on input frame start / factor, a whole frame here.
            const int32_t start = (n / 2 / c.period) * c.period;
            const int64_t centre = static_cast<int64_t>(floor(start / c.factor + 0.5));
            std::vector<float> from(in.begin() + 2 * (centre - delay), in.end());
            ASSERT_EQ(S_OK, NkAudio_Resample2OpenEx(&h, NKSAMPLE_F32, 2, c.factor, mode));
            std::vector<float> out(2 * static_cast<size_t>(n - start));
            int32_t produced = 0, consumed = 0;
            ASSERT_EQ(S_OK, NkAudio_Resample2Process(h, out.data(), n - start, &produced, from.data(),
                                                     static_cast<int32_t>(from.size() / 2), &consumed));
            NkAudio_Resample2Close(h);
            ASSERT_EQ(n - start, produced);
            EXPECT_EQ(0, memcmp(whole.data() + 2 * static_cast<size_t>(start), out.data(), out.size() * sizeof(float)));
        }
    }
}

TEST(Resampler, ConstantsPassAndBadArgumentsAreRefused)
{
    std::vector<float> in(20000, 0.25f);
    for (double f : {48000.0 / 44100, 0.37, 1.0}) {
        std::vector<float> out = Resample(in, 1, f, NKRESAMPLE_GOOD, 5000, 333);
        for (int i = 1000; i < 5000; ++i)
            ASSERT_NEAR(0.25, out[i], 1e-6) << f << " at " << i;
    }
    HNKRESAMPLE h = reinterpret_cast<HNKRESAMPLE>(1);
    EXPECT_EQ(E_NOTIMPL, NkAudio_Resample2OpenEx(&h, NKSAMPLE_I16, 2, 1.5, NKRESAMPLE_GOOD));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(E_INVALIDARG, NkAudio_Resample2OpenEx(&h, NKSAMPLE_F32, 0, 1.5, NKRESAMPLE_GOOD));
    EXPECT_EQ(E_INVALIDARG, NkAudio_Resample2OpenEx(&h, NKSAMPLE_F32, 2, 0.0, NKRESAMPLE_GOOD));
    EXPECT_EQ(E_INVALIDARG, NkAudio_Resample2OpenEx(&h, NKSAMPLE_F32, 2, 1000.0, NKRESAMPLE_GOOD));
}

WAVEFORMATEX Format(WORD tag, WORD ch, WORD bits)
{
    WAVEFORMATEX w = {};
    w.wFormatTag = tag;
    w.nChannels = ch;
    w.nSamplesPerSec = 44100;
    w.wBitsPerSample = bits;
    w.nBlockAlign = static_cast<WORD>(ch * bits / 8);
    w.nAvgBytesPerSec = w.nBlockAlign * 44100;
    return w;
}

TEST(AudioRoutines, ConversionsRoundTripAndSaturate)
{
    // Integers through float and back are exact; integer to integer keeps the top bits.
    std::vector<int16_t> s16 = {0, 1, -1, 32767, -32768, 12345, -23456};
    std::vector<float> f(s16.size());
    NkAudio_GetCopyFunction2(NKSAMPLE_F32, NKSAMPLE_I16)(f.data(), s16.data(), static_cast<int32_t>(s16.size()), 1.0f);
    EXPECT_FLOAT_EQ(-1.0f, f[4]);
    EXPECT_FLOAT_EQ(12345 / 32768.0f, f[5]);
    std::vector<int16_t> back(s16.size());
    NkAudio_GetCopyFunction2(NKSAMPLE_I16, NKSAMPLE_F32)(back.data(), f.data(), static_cast<int32_t>(f.size()), 1.0f);
    EXPECT_EQ(s16, back);
    std::vector<uint8_t> s24(3 * s16.size());
    NkAudio_GetCopyFunction2(NKSAMPLE_I24, NKSAMPLE_I16)(s24.data(), s16.data(), static_cast<int32_t>(s16.size()), 1.0f);
    NkAudio_GetCopyFunction2(NKSAMPLE_I16, NKSAMPLE_I24)(back.data(), s24.data(), static_cast<int32_t>(s16.size()), 1.0f);
    EXPECT_EQ(s16, back);
    // Float beyond full scale saturates, NaN becomes silence, 8-bit is offset.
    float loud[4] = {1.5f, -2.0f, NAN, 0.0f};
    int16_t i16[4];
    uint8_t u8[4];
    NkAudio_GetCopyFunction2(NKSAMPLE_I16, NKSAMPLE_F32)(i16, loud, 4, 1.0f);
    NkAudio_GetCopyFunction2(NKSAMPLE_U8, NKSAMPLE_F32)(u8, loud, 4, 1.0f);
    EXPECT_EQ(32767, i16[0]);
    EXPECT_EQ(-32768, i16[1]);
    EXPECT_EQ(0, i16[2]);
    EXPECT_EQ(255, u8[0]);
    EXPECT_EQ(0, u8[1]);
    EXPECT_EQ(128, u8[3]);
    // Gain scales.
    float half[2];
    float one[2] = {0.5f, -0.25f};
    NkAudio_GetCopyFunction2(NKSAMPLE_F32, NKSAMPLE_F32)(half, one, 2, 0.5f);
    EXPECT_FLOAT_EQ(0.25f, half[0]);
    EXPECT_EQ(nullptr, NkAudio_GetCopyFunction2(NKSAMPLE_NONE, NKSAMPLE_F32));
    WAVEFORMATEX adpcm = Format(2, 2, 4);
    EXPECT_EQ(NKSAMPLE_NONE, NkAudio_GetSampleType(&adpcm));
}

// Float to 16-bit many samples at a time gives what one sample at a time gives: ties round up,
// the ends clip, NaN is silence.
TEST(AudioRoutines, FloatTo16BitInBlocksEqualsOneByOne)
{
    std::vector<float> v = {0.0f, -0.0f, 0.5f / 32768, -0.5f / 32768, 1.5f / 32768, -1.5f / 32768,
                            2.5f / 32768, -2.5f / 32768, 32766.5f / 32768, -32767.5f / 32768, 0.999f, -0.999f,
                            1.0f, -1.0f, 1.00001f, -1.00001f, 7.0f, -7.0f, NAN, INFINITY, -INFINITY, 1e-30f,
                            0.3f, -0.7f, 12345.49f / 32768, -12345.51f / 32768, 100.25f / 32768};
    for (int i = 0; i < 101; ++i)
        v.push_back(static_cast<float>(sin(i * 0.37) * 1.2));
    PFNNKAUDIOCOPY copy = NkAudio_GetCopyFunction2(NKSAMPLE_I16, NKSAMPLE_F32);
    std::vector<int16_t> block(v.size()), single(v.size());
    copy(block.data(), v.data(), static_cast<int32_t>(v.size()), 1.0f);
    for (size_t i = 0; i < v.size(); ++i)
        copy(&single[i], &v[i], 1, 1.0f);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(single[i], block[i]) << "sample " << i << " = " << v[i];
    EXPECT_EQ(1, block[2]);
    EXPECT_EQ(0, block[3]);
    EXPECT_EQ(-1, block[5]);
    EXPECT_EQ(32767, block[8]);
    EXPECT_EQ(-32767, block[9]);
    EXPECT_EQ(0, block[18]);
    EXPECT_EQ(32767, block[19]);
    EXPECT_EQ(-32768, block[20]);
}

TEST(AudioRoutines, ChannelOperationsAndReversal)
{
    WAVEFORMATEX st = Format(WAVE_FORMAT_IEEE_FLOAT, 2, 32), mono = Format(WAVE_FORMAT_IEEE_FLOAT, 1, 32),
                 quad = Format(WAVE_FORMAT_IEEE_FLOAT, 4, 32);
    const float src[6] = {1, 2, 3, 4, 5, 6};  // three stereo frames
    struct Case {
        const char* name;
        std::function<void(float*)> run;
        std::vector<float> want;
    };
    const std::vector<Case> cases = {
        {"right to left", [&](float* b) { NkAudio_CopyChannelToChannel(&st, b, 3, 1, 0); }, {2, 2, 4, 4, 6, 6}},
        {"mute right", [&](float* b) { NkAudio_MuteChannel(&st, b, 3, 1); }, {1, 0, 3, 0, 5, 0}},
        {"mono", [&](float* b) { NkAudio_MonoChannel(&st, b, 3); }, {1.5, 1.5, 3.5, 3.5, 5.5, 5.5}},
        {"swap", [&](float* b) { NkAudio_SwapStereoChannels(&st, b, 3); }, {2, 1, 4, 3, 6, 5}},
        {"extract right in place", [&](float* b) { NkAudio_ExtractChannel(&mono, b, &st, b, 3, 1); }, {2, 4, 6}},
        {"average in place", [&](float* b) { NkAudio_ChannelChangeAvg(&mono, b, &st, b, 3); }, {1.5, 3.5, 5.5}},
        {"reverse in place", [&](float* b) { NkAudio_Reverse(&st, b, &st, b, 3, 1.0f); }, {5, 6, 3, 4, 1, 2}},
        {"left to four in place",
         [&](float* b) { NkAudio_CopyChannelToMultiMono(&quad, b, &st, b, 3, 0); },
         {1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        float b[12] = {};
        memcpy(b, src, sizeof(src));
        c.run(b);
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(c.want[i], b[i]) << c.name << " at " << i;
    }
    float d[6];
    EXPECT_EQ(S_OK, NkAudio_CopySwapStereoChannels(&st, d, src, 3));
    EXPECT_EQ(2, d[0]);
    EXPECT_EQ(1, d[1]);
    EXPECT_EQ(S_OK, NkAudio_CopyChannelToAll(&st, d, src, 3, 1));
    EXPECT_EQ(6, d[4]);
    EXPECT_EQ(6, d[5]);
    EXPECT_EQ(E_INVALIDARG, NkAudio_MuteChannel(&st, d, 3, 2));
    EXPECT_EQ(E_INVALIDARG, NkAudio_ExtractChannel(&mono, d, &st, src, 3, 5));
    // Reversal converts between types.
    int16_t r16[4] = {100, 200, 300, 400};
    float rf[4];
    WAVEFORMATEX st16 = Format(WAVE_FORMAT_PCM, 2, 16);
    EXPECT_EQ(S_OK, NkAudio_Reverse(&st, rf, &st16, r16, 2, 1.0f));
    EXPECT_FLOAT_EQ(300 / 32768.0f, rf[0]);
    EXPECT_FLOAT_EQ(200 / 32768.0f, rf[3]);
}

} // namespace

namespace {

TEST(AudioRoutines, LowPassFilterResponse)
{
    struct Case {
        double hz;
        double minDb, maxDb;
    };
    // A 1 kHz cutoff at 48 kHz, q 0.7071: flat below, -3 dB at the cutoff, -12 dB an octave in the
    // stop band; near the Nyquist frequency the slope steepens (the zero at 24 kHz).
    const Case cases[] = {{50, -0.01, 0.01}, {200, -0.05, 0.01}, {1000, -3.1, -2.9}, {4000, -24.5, -23.5},
                          {10000, -44, -41}};
    for (const Case& c : cases) {
        CNkIIR f;
        ASSERT_EQ(S_OK, f.SetLowPass(2, 1000, 48000));
        std::vector<float> x = Sine(48000, 2, c.hz / 48000, 0.5);
        // In blocks: the state carries across calls.
        for (int at = 0; at < 48000; at += 1000)
            f.Process(x.data() + 2 * at, 1000);
        for (int ch = 0; ch < 2; ++ch) {
            SineFit fit = FitSine(x.data() + 2 * 24000 + ch, 2, 24000, c.hz / 48000);
            double db = Db(fit.amplitude / 0.5);
            EXPECT_GE(db, c.minDb) << c.hz;
            EXPECT_LE(db, c.maxDb) << c.hz;
        }
    }
    tNKIIR raw;
    EXPECT_EQ(E_INVALIDARG, NkAudio_IIRLowPassInit(&raw, 2, 30000, 48000, 0.7));
    EXPECT_EQ(E_INVALIDARG, NkAudio_IIRLowPassInit(&raw, 9, 1000, 48000, 0.7));
    EXPECT_EQ(E_INVALIDARG, NkAudio_IIRLowPassInit(&raw, 2, 1000, 48000, 0));
}

} // namespace
