// The stream conversion chain: WAV media through the reader, converted to the engine's float
// format, channels and rate, forwards and backwards, against references computed here.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <thread>
#include <vector>

#include "audio/io/conv_chain.h"
#include "audio/io/stretch_stage.h"
#include "media/media.h"
#include "audio_fixtures.h"
#include "event.h"
#include "signal_measure.h"

using namespace audiotest;

namespace {

const double kPi = 3.14159265358979323846;

WAVEFORMATEX EngineFormat(uint32_t rate, uint16_t channels)
{
    WAVEFORMATEX w = {};
    w.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    w.nChannels = channels;
    w.nSamplesPerSec = rate;
    w.wBitsPerSample = 32;
    w.nBlockAlign = static_cast<WORD>(channels * 4);
    w.nAvgBytesPerSec = rate * w.nBlockAlign;
    return w;
}

tCONVSPEC Spec(tMEDIASTREAM* s, uint32_t rate, uint16_t channels, double speed = 1.0, int32_t mode = CHANMODE_UNCHANGED)
{
    tCONVSPEC c;
    memset(&c, 0, sizeof(c));
    c.bPresent = 1;
    c.pStream = s;
    c.nStreamId = s ? s->nStreamId : -1;
    c.nReadKind = READKIND_DIRECT;
    c.dSpeed = speed;
    c.wfxDest = EngineFormat(rate, channels);
    c.dwOwnerBits = READOWNER_READAHEAD;
    c.nResampleQuality = 2;
    c.nChannelMode = mode;
    return c;
}

int StageCount(const CConvChain& c)
{
    int n = 0;
    for (CConvStage* s = c.m_pHead; s; s = s->m_pInput)
        ++n;
    return n;
}

// A chain that lives for one test and is freed before the media it reads.
class Chain {
public:
    Chain() { ConvChainHolder_Init(&chain); }
    ~Chain() { ConvChain_Destroy(&chain, 0); }
    // Frames [from, from + n) in blocks of the given size (the way the engine asks), copied out.
    std::vector<float> Pull(int64_t from, int32_t n, int32_t block, uint16_t channels, uint32_t flags = CONVF_WAIT)
    {
        std::vector<float> out(static_cast<size_t>(n) * channels);
        for (int32_t done = 0; done < n; done += block) {
            int32_t k = n - done < block ? n - done : block;
            void* data = nullptr;
            EXPECT_EQ(NK_S_OK, ConvChain_Process(&chain, nullptr, 0, from + done, k, flags, &data));
            if (!data)
                return {};
            memcpy(out.data() + static_cast<size_t>(done) * channels, data, static_cast<size_t>(k) * channels * 4);
        }
        return out;
    }
    CConvChain chain;
};

class ConvChainTest : public ::testing::Test {
protected:
    void SetUp() override { reader = std::make_unique<EngineReader>(SmallSizes(65536, 32, 65536 * 64)); }
    void TearDown() override { reader.reset(); }
    std::wstring Write(const wchar_t* name, const WavFile& f, const std::vector<double>& samples)
    {
        std::wstring path = dir.Path(name);
        WriteWav(path, f, samples);
        return path;
    }
    fixtures::TempDir dir;
    std::unique_ptr<EngineReader> reader;
};

// Left 1 kHz, right 2.5 kHz (as cycles per second at any rate).
double Stereo(double t, int c)
{
    return c == 0 ? 0.5 * sin(2 * kPi * 1000 * t) : 0.4 * sin(2 * kPi * 2500 * t + 0.3);
}

struct RateCase {
    const char* name;
    WavFile file;
    double speed;
    uint16_t outChannels;
    int32_t mode;
    int expectStages;
    // The output frame j's expected sample on channel c, from time t = j / 48,000 s.
    double (*want)(double t, int c, double length);
};

TEST_F(ConvChainTest, A44k1WavAt48kMatchesTheReferenceForwardsBackwardsAndMonoToStereo)
{
    const uint32_t frames = 44100;  // one second
    const double length = 1.0;
    const RateCase cases[] = {
        {"stereo float forwards", {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32}, 1.0, 2, CHANMODE_UNCHANGED, 2,
         [](double t, int c, double) { return Stereo(t, c); }},
        {"stereo 16-bit forwards", {WAVE_FORMAT_PCM, 2, 44100, 16}, 1.0, 2, CHANMODE_UNCHANGED, 2,
         [](double t, int c, double) { return Stereo(t, c); }},
        // Backwards from the source start at the file's end: the first frame out is the file's last.
        {"stereo reversed", {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32}, -1.0, 2, CHANMODE_UNCHANGED, 3,
         [](double t, int c, double len) { return Stereo(len - 1.0 / 44100 - t, c); }},
        {"mono to stereo", {WAVE_FORMAT_PCM, 1, 44100, 24}, 1.0, 2, CHANMODE_UNCHANGED, 3,
         [](double t, int, double) { return Stereo(t, 0); }},
        {"swapped channels", {WAVE_FORMAT_PCM, 2, 44100, 16}, 1.0, 2, CHANMODE_SWAP, 3,
         [](double t, int c, double) { return Stereo(t, 1 - c); }},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto samples = Generate(frames, c.file.channels, [](int64_t i, int ch) { return Stereo(i / 44100.0, ch); });
        OpenMedia m(Write(L"in.wav", c.file, samples));
        ASSERT_TRUE(m.Stream());
        Chain ch;
        tCONVSPEC spec = Spec(m.Stream(), 48000, c.outChannels, c.speed, c.mode);
        if (c.speed < 0)
            spec.tSourceOffset = 10000000;  // the source starts at the file's end
        ASSERT_EQ(NK_S_OK, ConvChain_Build(&ch.chain, &spec));
        EXPECT_EQ(c.expectStages, StageCount(ch.chain));
        const int32_t n = 46000;
        std::vector<float> out = ch.Pull(0, n, 512, c.outChannels);
        ASSERT_EQ(static_cast<size_t>(n) * c.outChannels, out.size());
        // Away from the file's two ends, within the filter's error and the file's rounding.
        double worst = 0;
        for (int32_t j = 200; j < n - 200; ++j)
            for (int k = 0; k < c.outChannels; ++k) {
                double e = fabs(out[static_cast<size_t>(j) * c.outChannels + k] - c.want(j / 48000.0, k, length));
                worst = e > worst ? e : worst;
            }
        // Measured: 1.4e-6 from float files, 2.2e-5 from 16-bit ones.
        EXPECT_LT(worst, c.file.bits == 16 ? 5e-5 : 5e-6);
        // The 1 kHz sine is clean: THD+N measured (-119 dB from float files, -92 dB from 16-bit ones).
        const int kHz1 = c.mode == CHANMODE_SWAP ? 1 : 0;
        SineFit fit = FitSine(out.data() + 1000 * c.outChannels + kHz1, c.outChannels, 40000, 1000.0 / 48000);
        EXPECT_LT(fit.ThdN(), c.file.bits == 16 ? -88 : -112);
    }
}

TEST_F(ConvChainTest, StagesFollowTheDescription)
{
    WavFile stereo48 = {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32};
    auto samples = Generate(48000, 2, [](int64_t i, int c) { return c ? -0.25 : 0.5 * sin(i * 0.01); });
    OpenMedia m(Write(L"s.wav", stereo48, samples));
    ASSERT_TRUE(m.Stream());
    struct Case {
        const char* name;
        uint32_t rate;
        double speed;
        int32_t mode;
        int stages;
    };
    const Case cases[] = {
        {"same rate, speed 1: only the source", 48000, 1.0, CHANMODE_UNCHANGED, 1},
        {"speed -1: source and reverse", 48000, -1.0, CHANMODE_UNCHANGED, 2},
        {"left only at a lower rate: source, channel, resampler, spread", 44100, 1.0, CHANMODE_LEFT, 4},
        {"swap at a higher rate: source, channel, resampler", 96000, 1.0, CHANMODE_SWAP, 3},
        {"double speed: source, resampler", 48000, 2.0, CHANMODE_UNCHANGED, 2},
    };
    for (const Case& c : cases) {
        Chain ch;
        tCONVSPEC spec = Spec(m.Stream(), c.rate, 2, c.speed, c.mode);
        ASSERT_EQ(NK_S_OK, ConvChain_Build(&ch.chain, &spec)) << c.name;
        EXPECT_EQ(c.stages, StageCount(ch.chain)) << c.name;
    }
    // Speed 1 in the stream's own format hands out the reader's memory, the same samples.
    Chain direct;
    tCONVSPEC spec = Spec(m.Stream(), 48000, 2);
    ASSERT_EQ(NK_S_OK, ConvChain_Build(&direct.chain, &spec));
    std::vector<float> out = direct.Pull(100, 256, 256, 2);
    for (int i = 0; i < 256; ++i) {
        ASSERT_FLOAT_EQ(static_cast<float>(0.5 * sin((100 + i) * 0.01)), out[2 * i]) << i;
        ASSERT_FLOAT_EQ(-0.25f, out[2 * i + 1]);
    }
    // The left channel at 44.1 kHz on both outputs.
    Chain left;
    spec = Spec(m.Stream(), 44100, 2, 1.0, CHANMODE_LEFT);
    ASSERT_EQ(NK_S_OK, ConvChain_Build(&left.chain, &spec));
    out = left.Pull(0, 4000, 441, 2);
    for (int i = 500; i < 4000; ++i) {
        ASSERT_EQ(out[2 * i], out[2 * i + 1]);
        ASSERT_NEAR(0.5 * sin(i * 48000.0 / 44100 * 0.01), out[2 * i], 1e-4) << i;
    }
}

TEST_F(ConvChainTest, ChannelModesAtTheSameRate)
{
    WavFile f = {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32};
    auto samples = Generate(4000, 2, [](int64_t i, int c) { return c ? -0.5 : i / 8000.0; });
    OpenMedia m(Write(L"m.wav", f, samples));
    struct Case {
        int32_t mode;
        double (*l)(double x), (*r)(double x);  // of the left sample x (the right is -0.5)
    };
    const Case cases[] = {
        {CHANMODE_RIGHT, [](double) { return -0.5; }, [](double) { return -0.5; }},
        {CHANMODE_LEFT, [](double x) { return x; }, [](double x) { return x; }},
        {CHANMODE_MUTELEFT, [](double) { return 0.0; }, [](double) { return -0.5; }},
        {CHANMODE_MUTERIGHT, [](double x) { return x; }, [](double) { return 0.0; }},
        {CHANMODE_COMBINE, [](double x) { return (x - 0.5) / 2; }, [](double x) { return (x - 0.5) / 2; }},
        {CHANMODE_SWAP, [](double) { return -0.5; }, [](double x) { return x; }},
    };
    for (const Case& c : cases) {
        Chain ch;
        tCONVSPEC spec = Spec(m.Stream(), 48000, 2, 1.0, c.mode);
        ASSERT_EQ(NK_S_OK, ConvChain_Build(&ch.chain, &spec)) << c.mode;
        std::vector<float> out = ch.Pull(10, 3000, 1000, 2);
        for (int i = 0; i < 3000; ++i) {
            double x = static_cast<float>((10 + i) / 8000.0);
            ASSERT_NEAR(c.l(x), out[2 * i], 1e-6) << c.mode << " at " << i;
            ASSERT_NEAR(c.r(x), out[2 * i + 1], 1e-6) << c.mode << " at " << i;
        }
    }
}

TEST_F(ConvChainTest, SilenceBeforeTheStartAndLoopedSourcesWrap)
{
    WavFile f = {WAVE_FORMAT_PCM, 1, 48000, 16};
    auto samples = Generate(1000, 1, [](int64_t i, int) { return (i + 1) / 2000.0; });
    OpenMedia m(Write(L"l.wav", f, samples));
    // 100 frames before the stream's start are silence, then the stream, then silence past its end.
    {
        Chain ch;
        tCONVSPEC spec = Spec(m.Stream(), 48000, 1);
        spec.tSourceOffset = -100 * 10000000LL / 48000;
        ASSERT_EQ(NK_S_OK, ConvChain_Build(&ch.chain, &spec));
        std::vector<float> out = ch.Pull(0, 1300, 256, 1);
        for (int i = 0; i < 1300; ++i) {
            double want = i < 100 || i >= 1100 ? 0.0 : Quantise(f, (i - 100 + 1) / 2000.0);
            ASSERT_NEAR(want, out[i], 1e-7) << i;
        }
    }
    // Looped: a range across the end continues from the start.
    {
        Chain ch;
        tCONVSPEC spec = Spec(m.Stream(), 48000, 1);
        spec.bLooped = 1;
        ASSERT_EQ(NK_S_OK, ConvChain_Build(&ch.chain, &spec));
        std::vector<float> out = ch.Pull(900, 2500, 300, 1);
        for (int i = 0; i < 2500; ++i)
            ASSERT_NEAR(Quantise(f, ((900 + i) % 1000 + 1) / 2000.0), out[i], 1e-7) << i;
    }
}

TEST_F(ConvChainTest, SpecsDecideRebuildsAndFailuresAreReported)
{
    WavFile f = {WAVE_FORMAT_PCM, 2, 44100, 16};
    OpenMedia m(Write(L"f.wav", f, Generate(1000, 2, [](int64_t, int) { return 0.1; })));
    tCONVSPEC a = Spec(m.Stream(), 48000, 2), b = a;
    EXPECT_EQ(0, ConvSpec_Differs(&a, &b));
    struct Change {
        const char* name;
        void (*apply)(tCONVSPEC*);
    };
    const Change changes[] = {
        {"owner", [](tCONVSPEC* s) { s->nOwnerId = 5; }},
        {"speed", [](tCONVSPEC* s) { s->dSpeed = 1.0000001; }},
        {"rate", [](tCONVSPEC* s) { s->wfxDest.nSamplesPerSec = 44100; }},
        {"quality", [](tCONVSPEC* s) { s->nResampleQuality = 0; }},
        {"mode", [](tCONVSPEC* s) { s->nChannelMode = CHANMODE_LEFT; }},
        {"looped", [](tCONVSPEC* s) { s->bLooped = 1; }},
        {"absent", [](tCONVSPEC* s) { s->bPresent = 0; }},
    };
    for (const Change& c : changes) {
        tCONVSPEC x = a;
        c.apply(&x);
        EXPECT_EQ(1, ConvSpec_Differs(&a, &x)) << c.name;
    }
    // Unbuilt: nothing to process.
    Chain ch;
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(NK_E_UNEXPECTED, ConvChain_Process(&ch.chain, nullptr, 0, 0, 16, 0, &data));
    EXPECT_EQ(nullptr, data);
    // A four-channel source cannot take a stereo channel mode: the failing stage is the answer,
    // and the chain holds nothing to process.
    WavFile quad = {WAVE_FORMAT_PCM, 4, 44100, 16};
    OpenMedia m4(Write(L"q.wav", quad, Generate(1000, 4, [](int64_t, int) { return 0.1; })));
    ASSERT_TRUE(m4.Stream());
    tCONVSPEC q = Spec(m4.Stream(), 48000, 2, 1.0, CHANMODE_SWAP);
    EXPECT_EQ(NK_E_INVALIDARG, ConvChain_Build(&ch.chain, &q));
    EXPECT_EQ(0, StageCount(ch.chain));
    EXPECT_EQ(NK_E_UNEXPECTED, ConvChain_Process(&ch.chain, nullptr, 0, 0, 16, 0, &data));
    // A loop without beats, or without a target tempo, is refused rather than played wrong.
    tCONVSPEC s = a;
    tLOOPINFO noBeats = {};
    s.pLoopInfo = &noBeats;
    s.dStretch = 120.0;
    EXPECT_EQ(NK_E_INVALIDARG, ConvChain_Build(&ch.chain, &s));
    tLOOPINFO beats = {};
    beats.nBeats = 4;
    s.pLoopInfo = &beats;
    s.dStretch = 0.0;
    EXPECT_EQ(NK_E_INVALIDARG, ConvChain_Build(&ch.chain, &s));
    // A good spec after a failed one builds.
    EXPECT_EQ(NK_S_OK, ConvChain_Build(&ch.chain, &a));
    EXPECT_EQ(2, StageCount(ch.chain));
    tAUDIOEVENTPROPS props = {};
    props.nKind = 38;
    props.dPitch = 12;
    EXPECT_DOUBLE_EQ(2.0, EventAudio_PitchFactor(&props));
    props.nKind = 39;
    EXPECT_DOUBLE_EQ(1.0, EventAudio_PitchFactor(&props));
}

TEST_F(ConvChainTest, TheSharedScratchLivesWhileAnyChainDoes)
{
    const int32_t before = ConvScratch_GetLiveChains();
    {
        Chain a, b;
        EXPECT_EQ(before + 2, ConvScratch_GetLiveChains());
    }
    EXPECT_EQ(before, ConvScratch_GetLiveChains());
}

// Stretching changes the duration and keeps the pitch: a 44.1 kHz sine with a gap played at
// 48 kHz twice and half as long keeps its frequency with little besides it, and the gap moves to
// where the factor puts it; the presets' sizes follow the rate.
TEST_F(ConvChainTest, StretchingChangesTheDurationAndKeepsThePitch)
{
    const double hz = 440.0;
    // 2.5 s of sine with a silent gap from 1.0 to 1.5 s.
    auto at = [&](int64_t i, int) { return (i >= 44100 && i < 66150) ? 0.0 : 0.5 * sin(2 * kPi * hz * i / 44100.0); };
    OpenMedia m(Write(L"gap.wav", {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32}, Generate(110250, 2, at)));
    ASSERT_TRUE(m.Stream());
    struct Case {
        const char* name;
        double stretch;
        int32_t preset;
    };
    const Case cases[] = {
        {"twice as long, music", 2.0, 0},
        {"half as long, speech", 0.5, 7},
        {"a third longer, drums", 4.0 / 3.0, 16},
        {"twice as long, drums", 2.0, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain ch;
        tCONVSPEC spec = Spec(m.Stream(), 48000, 2);
        spec.dStretch = c.stretch;
        spec.nStretchMode = c.preset;
        ASSERT_EQ(NK_S_OK, ConvChain_Build(&ch.chain, &spec));
        EXPECT_EQ(3, StageCount(ch.chain)) << "source, stretch, resampler";
        const double f = c.stretch;
        const int32_t frames = static_cast<int32_t>(2.5 * f * 48000);
        std::vector<float> out = ch.Pull(0, frames, 480, 2);
        ASSERT_EQ(static_cast<size_t>(frames) * 2, out.size());
        auto rms = [&](double from, double length) {
            return Rms(out.data() + static_cast<int64_t>(from * 48000) * 2, 2, static_cast<size_t>(length * 48000));
        };
        // Before the gap the pitch is the source's, whatever the duration.
        const int64_t steady = static_cast<int64_t>(0.3 * f * 48000);
        for (int side = 0; side < 2; ++side) {
            SineFit fit = FitSine(out.data() + steady * 2 + side, 2, 4096, hz / 48000.0);
            EXPECT_NEAR(0.5, fit.amplitude, 0.1) << "side " << side;
            EXPECT_LT(fit.ThdN(), -15.0) << "side " << side;
        }
        // The gap sits where the factor puts it: silent once no window reaches back before it or
        // on past it (a hop is a quarter window), sound again right after.
        const double hop = g_StretchPresets[c.preset].nWindow * 0.002 / 4;
        const double quietFrom = f * 1.0 + 2 * hop, quietTo = f * 1.5 - 2 * f * hop - hop;
        if (quietTo > quietFrom) {
            EXPECT_LT(rms(quietFrom, quietTo - quietFrom), 0.01);
        }
        EXPECT_GT(rms(f * 1.5 + 2 * hop, 0.1), 0.2);
        EXPECT_GT(rms(f * 0.5, 0.1), 0.2);
    }
    // The sizes of preset 0 at 44.1 kHz, and its search step at 22,050 Hz.
    struct Size {
        uint32_t rate, window, hop, overlap, range, step;
    };
    const Size sizes[] = {
        {44100, 26460, 6615, 661, 661, 2},
        {22050, 13230, 3307, 330, 330, 1},
    };
    for (const Size& z : sizes) {
        CStretchStage st;
        WAVEFORMATEX f = EngineFormat(z.rate, 2);
        ASSERT_EQ(NK_S_OK, st.Setup(f, 2.0, 0));
        EXPECT_EQ(z.window, st.Window());
        EXPECT_EQ(z.hop, st.Hop());
        EXPECT_EQ(z.overlap, st.Overlap());
        EXPECT_EQ(z.range, st.SearchRange());
        EXPECT_EQ(z.step, st.SearchStep());
    }
    // Formats other than float are not the stage's.
    CStretchStage pcm;
    WAVEFORMATEX f16 = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    EXPECT_EQ(NK_E_FAIL, pcm.Setup(f16, 2.0, 0));
}

// A tempo-matched loop places each beat's slice of the source on the target tempo's grid: faster,
// slices are cut at the next beat; slower, silence follows each slice; looped it repeats; a start
// offset and a subclip region pick where it begins and which beats repeat.
TEST_F(ConvChainTest, LoopsPlayTheirBeatsOnTheTargetTempo)
{
    // Four beats at 120 bpm (2 s at 48 kHz), beat k holding the level (k + 1) / 10.
    OpenMedia m(Write(L"loop.wav", {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32},
                      Generate(96000, 2, [](int64_t i, int) { return (i / 24000 + 1) * 0.1; })));
    ASSERT_TRUE(m.Stream());
    tLOOPINFO info = {};
    info.nBeats = 4;
    struct Case {
        const char* name;
        double tempo;
        int32_t looped;
        int64_t offset, regionStart, regionLength;   // 100 ns
        int64_t frames;
        // The level at output frame t (fades left out: frames near a slice's end are not checked).
        double (*level)(int64_t t);
    };
    const Case cases[] = {
        {"twice as fast, looped", 240.0, 1, 0, 0, 0, 150000,
         [](int64_t t) { return ((t / 12000) % 4 + 1) * 0.1; }},
        {"half as fast, once", 60.0, 0, 0, 0, 0, 240000,
         [](int64_t t) { return t >= 192000 || t % 48000 >= 24000 ? 0.0 : (t / 48000 + 1) * 0.1; }},
        {"from the second beat", 120.0, 0, 5000000, 0, 0, 96000,
         [](int64_t t) { return t >= 72000 ? 0.0 : (t / 24000 + 2) * 0.1; }},
        {"the region of beats 3 and 4, looped", 120.0, 1, 0, 10000000, 10000000, 120000,
         [](int64_t t) { return ((t / 24000) % 2 + 3) * 0.1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain ch;
        tCONVSPEC spec = Spec(m.Stream(), 48000, 2);
        spec.pLoopInfo = &info;
        spec.dStretch = c.tempo;
        spec.bLooped = c.looped;
        spec.tSourceOffset = c.offset;
        spec.tRegionStart = c.regionStart;
        spec.tRegionLength = c.regionLength;
        ASSERT_EQ(NK_S_OK, ConvChain_Build(&ch.chain, &spec));
        std::vector<float> out = ch.Pull(0, static_cast<int32_t>(c.frames), 512, 2);
        ASSERT_EQ(static_cast<size_t>(c.frames) * 2, out.size());
        const int64_t beat = static_cast<int64_t>(48000 * 60.0 / c.tempo);
        int checked = 0;
        for (int64_t t = 0; t < c.frames; t += 500) {
            const int64_t u = t % beat;
            if (u < 100 || beat - u < 200 || (u > 23700 && u < 24100))
                continue;   // near a beat's edge or a slice's fade
            ASSERT_NEAR(c.level(t), out[t * 2], 1e-5) << "frame " << t;
            ASSERT_NEAR(c.level(t), out[t * 2 + 1], 1e-5) << "frame " << t;
            ++checked;
        }
        EXPECT_GT(checked, 100);
    }
}

// A read that waits for its frames while other holders have every block of the pool finds one
// as soon as a block comes free, and plays the file's frames rather than a gap.
TEST_F(ConvChainTest, AWaitingReadOfAFullPoolTakesTheFirstBlockFreedAndPlaysItsFrames)
{
    reader.reset();
    reader = std::make_unique<EngineReader>(SmallSizes(16384, 32, 16384 * 16));   // 16 blocks of 2048 frames
    const WavFile f = {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32};
    OpenMedia m(Write(L"full.wav", f, Generate(48000, 2, [](int64_t i, int c) { return Stereo(i / 48000.0, c); })));
    ASSERT_TRUE(m.Stream());
    tAUDIOREADER* r = AudioReader_GetEngineReader();
    std::vector<tREADBLOCK*> held;
    for (int64_t at = 0;; at += 2048) {
        NKRESULT hr = -1;
        tREADREQUEST q = {READOWNER_READAHEAD, r, m.Stream(), READKIND_SYNC, at, 0, &hr};
        tREADBLOCK* b = AudioReader_FindOrRead(q);
        if (!b) {
            EXPECT_EQ(NK_S_OK, hr) << "a full pool is no error";
            break;
        }
        held.push_back(b);
        ASSERT_LT(held.size(), 20u);
    }
    ASSERT_EQ(16u, held.size());
    Chain ch;
    tCONVSPEC spec = Spec(m.Stream(), 48000, 2);
    ASSERT_EQ(NK_S_OK, ConvChain_Build(&ch.chain, &spec));
    const int64_t from = 40000;   // past every held block
    std::vector<float> got;
    std::thread render([&] {
        got = ch.Pull(from, 1000, 1000, 2);
        ConvScratch_ReleaseThread();
    });
    for (int i = 0; r->nFullWaits.load() == 0 && i < 20000; ++i)
        Sleep(1);
    EXPECT_EQ(1, r->nFullWaits.load());
    ReadBlock_Release(held.back());
    held.pop_back();
    render.join();
    for (tREADBLOCK* b : held)
        ReadBlock_Release(b);
    ASSERT_EQ(2000u, got.size());
    for (int32_t k = 0; k < 1000; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(static_cast<float>(Stereo((from + k) / 48000.0, c)), got[2 * k + c]) << k;
}

} // namespace
