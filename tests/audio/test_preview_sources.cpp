// The engine's two sources outside the track renderer: the preview's blocks (the stream at the
// position, its chain built once for a spec and again after its media was let go, silence past the
// speed bounds or for a stream that is not audio) and offline event processing (an event's audio as
// the event plays it, rendered to a file by the kernel).
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "audio/engine/varspeed.h"
#include "audio/io/conv_chain.h"
#include "audio/engine/track_render.h"
#include "audio_fixtures.h"
#include "framework/mem.h"
#include "include/segment.h"
#include "signal_measure.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "project.h"

using namespace audiotest;

namespace {

// Spelled out here because math.h defines M_PI only on request under MSVC.
const double kPi = 3.14159265358979323846;
// Model times such as event and take lengths count 10,000,000 to the second, while block positions
// and render lengths below count frames at 48000 to the second.
constexpr int64_t kSecond = 10000000;

// The two channels differ in both level and frequency, so swapped, mixed or doubled channels
// cannot pass for the right ones. Positions are source frames: 200 Hz repeats every 240 frames,
// 300 Hz every 160.
double Left(int64_t i) { return 0.4 * sin(2 * kPi * 200 * i / 48000.0); }
double Right(int64_t i) { return 0.2 * sin(2 * kPi * 300 * i / 48000.0); }

class PreviewSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The preferences are global and one test lowers a speed bound in them, so each test
        // starts from the defaults.
        g_Prefs = g_DefaultPrefs;
        // The hooks go in before the project and its tracks are created and come out only after
        // the project is destroyed, so track audio state is made and freed under the same pair.
        tMODELHOOKS hooks = {};
        hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
        hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
        Model_SetHooks(&hooks);
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        project = Project_Create();
        ASSERT_TRUE(project);
        g_CurrentProject = project;
        // Float samples keep the source exact enough for the 1e-6 comparisons; a 16-bit file's
        // step of about 3e-5 would already exceed them.
        WavFile f = {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32};
        WriteWav(dir.Path(L"src.wav"), f, Generate(48000, 2, [](int64_t i, int c) { return c ? Right(i) : Left(i); }));
        int32_t added = 0;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, dir.Path(L"src.wav").c_str(), &media, 0, &added));
        stream = Media_FindStream(media, MEDIASTREAM_AUDIO);
        ASSERT_NE(nullptr, stream);
        block.pMixer = mixer;
        block.nMixerType = NKMIXER_STEREO;
        // Stereo float: 2 channels of 4 bytes give 8 bytes a frame, hence 48000 * 8 bytes a
        // second.
        block.wfx = {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 48000 * 8, 8, 32, 0};
        block.dRate = 1.0;
    }
    void TearDown() override
    {
        // The context given to the mixer points at the project, its stream and an event, so it is
        // cleared before the project that owns them goes.
        mixer->SetContext(nullptr);
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        AudioEngine_Shutdown();
        Model_SetHooks(nullptr);
        mixer->Release();
    }
    // Sends one host message with the fixture's shared block and context. Position and count are
    // in frames, dst holds two floats a frame, and the dispatcher's answer is returned as it is
    // for the caller to check.
    int32_t Send(int32_t code, float* dst, int32_t count, int64_t position, double rate)
    {
        block.nPosition = position;
        block.dRate = rate;
        return AudioEngine_Dispatch(&block, code, context, 0, dst, count, nullptr, 0);
    }

    INKMixer* mixer = nullptr;
    tPROJECT* project = nullptr;
    tMEDIA* media = nullptr;
    tMEDIASTREAM* stream = nullptr;
    tMIXBLOCK block = {};
    // Project, stream and event, in that order; the preview test leaves the event null.
    const void* context[3] = {};
    fixtures::TempDir dir;
};

TEST_F(PreviewSourcesTest, PreviewBlocksPlayTheStreamAndBuildTheirChainOnce)
{
    context[0] = project;
    context[1] = stream;
    ASSERT_EQ(0, Send(HOSTMSG_VARSPEEDBEGIN, nullptr, 0, 0, 1.0));
    std::vector<float> out(2 * 480);
    for (int k = 0; k < 3; ++k) {
        // Adjacent blocks at 4800, 5280 and 5760: a chain that lost its place between blocks would
        // miss the expected sine at a seam.
        const int64_t at = 4800 + k * 480;
        ASSERT_EQ(480, Send(HOSTMSG_VARSPEEDBLOCK, out.data(), 480, at, 1.0));
        for (int i = 0; i < 480; ++i) {
            ASSERT_NEAR(Left(at + i), out[i * 2], 1e-6) << "block " << k << " frame " << i;
            ASSERT_NEAR(Right(at + i), out[i * 2 + 1], 1e-6) << "block " << k << " frame " << i;
        }
    }
    EXPECT_EQ(1, VarSpeed_GetBuildCount()) << "identical specs rebuilt the chain";
    // The media let go: the chain is reset and built anew on the next block, which plays on.
    AudioEngine_ReleaseMedia(stream);
    ASSERT_EQ(480, Send(HOSTMSG_VARSPEEDBLOCK, out.data(), 480, 9600, 1.0));
    EXPECT_EQ(2, VarSpeed_GetBuildCount());
    // Samples are interleaved, so index 200 is the left channel of frame 100.
    EXPECT_NEAR(Left(9600 + 100), out[200], 1e-6);
    // Past the speed bounds: silence for the whole block; a video stream is not the preview's.
    g_Prefs.audioPlaybackSpeedUpperBound = 4.0f;
    // A value the source never reaches, so the zeros found afterwards must have been written by
    // the call.
    out.assign(out.size(), 7.0f);
    // The speed 4.5 lies above the bound of 4.0, yet the answer is still the full frame count,
    // with the silence written into the buffer.
    ASSERT_EQ(480, Send(HOSTMSG_VARSPEEDBLOCK, out.data(), 480, 9600, 4.5));
    for (float v : out)
        ASSERT_EQ(0.0f, v);
    EXPECT_EQ(2, VarSpeed_GetBuildCount());
    // A shallow copy differing only in type. It lives on this stack, so the context is pointed
    // back at the real stream before the end message.
    tMEDIASTREAM notAudio = *stream;
    notAudio.nType = MEDIASTREAM_VIDEO;
    context[1] = &notAudio;
    // Here the answer itself says silent, unlike the speed-bound case, so the buffer is not looked
    // at.
    EXPECT_EQ(NKHOST_SILENT, Send(HOSTMSG_VARSPEEDBLOCK, out.data(), 480, 0, 1.0));
    context[1] = stream;
    EXPECT_EQ(0, Send(HOSTMSG_VARSPEEDEND, nullptr, 0, 0, 1.0));
    // Without a chain (after the end) a block is silence.
    out.assign(out.size(), 7.0f);
    EXPECT_EQ(480, Send(HOSTMSG_VARSPEEDBLOCK, out.data(), 480, 0, 1.0));
    EXPECT_EQ(0.0f, out[0]);
}

TEST_F(PreviewSourcesTest, AnEventRendersOfflineAsItPlays)
{
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, t, 0, kSecond / 2));
    tTAKE source{};
    source.nLength = kSecond;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, media, &source, 0, 1, 1));
    ASSERT_NE(nullptr, e->props.pAudio);
    // Taken before the first render, as the baseline for the check at the end that no render
    // leaves a chain alive.
    const int32_t chains = ConvScratch_GetLiveChains();
    struct Case {
        const char* name;
        double rate;
        int32_t channelMode;
        // Unchanged speed passes samples through almost exactly; at double speed they go through
        // resampling, which earns the wider tolerance.
        double tolerance;
    };
    const Case cases[] = {
        {"as it is", 1.0, CHANMODE_UNCHANGED, 1e-6},
        {"twice as fast, pitch following", 2.0, CHANMODE_UNCHANGED, 2e-3},
        {"the left channel on both", 1.0, CHANMODE_LEFT, 1e-6},
    };
    const std::wstring file = dir.Path(L"event.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e->dRate = c.rate;
        Event_EditAudioProps(e)->nChannelMode = c.channelMode;
        Event_EditAudioProps(e)->dwAudioFlags = EVAUDIO_LOCKPITCH;   // varispeed
        const void* ctx[3] = {project, stream, e};
        ASSERT_EQ(S_OK, mixer->SetContext(ctx));
        // The 12000 frames are a quarter second, inside the half-second event; at twice the rate
        // they use 24000 of the source's 48000 frames.
        tNKRENDERREQUEST q = {0, 12000, 48000, 2, 512, file.c_str(), 32, NKRENDER_EVENT};
        ASSERT_EQ(S_OK, mixer->Render(&q));
        std::vector<uint8_t> bytes = fixtures::ReadBytes(file);
        // A 44-byte header, then 12000 frames of 8 bytes: 96044 bytes.
        ASSERT_EQ(44u + 12000u * 8u, bytes.size());
        const float* f = reinterpret_cast<const float*>(bytes.data() + 44);
        double worst = 0;
        // The first 64 frames are not compared, so the tolerance says nothing about the render's
        // very start.
        for (int64_t i = 64; i < 12000; ++i) {
            // At rate 2, output frame 5000 should hold source frame 10000, which makes the 200 Hz
            // sine sound at 400 Hz.
            const int64_t src = static_cast<int64_t>(i * c.rate);
            const double wantL = Left(src);
            const double wantR = c.channelMode == CHANMODE_LEFT ? Left(src) : Right(src);
            worst = fmax(worst, fmax(fabs(wantL - f[i * 2]), fabs(wantR - f[i * 2 + 1])));
        }
        EXPECT_LT(worst, c.tolerance);
    }
    // Without varispeed the rate keeps the pitch: twice as fast is the same sine.
    e->dRate = 2.0;
    Event_EditAudioProps(e)->nChannelMode = CHANMODE_UNCHANGED;
    Event_EditAudioProps(e)->dwAudioFlags = 0;
    Event_EditAudioProps(e)->nStretchPreset = 16;
    const void* ctx[3] = {project, stream, e};
    ASSERT_EQ(S_OK, mixer->SetContext(ctx));
    tNKRENDERREQUEST q = {0, 12000, 48000, 2, 512, file.c_str(), 32, NKRENDER_EVENT};
    ASSERT_EQ(S_OK, mixer->Render(&q));
    std::vector<uint8_t> bytes = fixtures::ReadBytes(file);
    ASSERT_EQ(44u + 12000u * 8u, bytes.size());
    const float* f = reinterpret_cast<const float*>(bytes.data() + 44);
    // Stretched audio need not match the source frame by frame, so a 200 Hz sine is fitted
    // instead, to the left channel over frames 4000 to 8095, clear of both ends. Had the pitch
    // followed the rate, the tone would be at 400 Hz and the fit would fail.
    SineFit fit = FitSine(f + 4000 * 2, 2, 4096, 200.0 / 48000.0);
    EXPECT_NEAR(0.4, fit.amplitude, 0.08);
    EXPECT_LT(fit.ThdN(), -15.0);
    EXPECT_EQ(chains, ConvScratch_GetLiveChains()) << "the offline chain outlived its render";
}

// The track renderer's chains: varispeed resamples by the rate alone; otherwise the pitch
// resamples and the stretch makes the duration the rate's; a tempo-matched loop (stretch method 1
// with loop information) plays at its own tempo times the rate.
TEST_F(PreviewSourcesTest, TrackChainsSplitRateAndPitchBetweenResamplingAndStretch)
{
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    // The stream's loop information: 4 beats over its second, 240 bpm.
    tLOOPINFO* info = static_cast<tLOOPINFO*>(Mem_Alloc(sizeof(tLOOPINFO)));
    ASSERT_NE(nullptr, info);
    memset(info, 0, sizeof(*info));
    // Four beats in one second are 4 * 60 = 240 beats a minute, the base of the loop cases'
    // stretch values.
    info->nBeats = 4;
    stream->audio.pLoopResult = info;
    struct Case {
        const char* name;
        double rate, pitch;
        bool varispeed, loop;
        // What the chain's spec should hold. A stretch of 0 means none; otherwise it is a duration
        // ratio, or for a loop the tempo to play at.
        double speed, stretch;
    };
    // The ratio is speed over rate: an octave up resamples at 2^(12/12) = 2, halving the duration,
    // and a stretch of 2 restores it; rate 2 at kept pitch needs 1 / 2 = 0.5. A loop takes its
    // tempo times the rate, 240 * 2 = 480.
    const Case cases[] = {
        {"an octave up at the normal rate", 1.0, 12.0, false, false, 2.0, 2.0},
        {"twice the rate, pitch kept", 2.0, 0.0, false, false, 1.0, 0.5},
        {"twice the rate, varispeed", 2.0, 0.0, true, false, 2.0, 0.0},
        {"as recorded", 1.0, 0.0, false, false, 1.0, 0.0},
        {"a loop at twice the rate", 2.0, 0.0, false, true, 1.0, 480.0},
        {"a loop at its tempo", 1.0, 0.0, false, true, 1.0, 240.0},
    };
    int64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tSEGSLOT slot = {};
        slot.pStream = stream;
        slot.dRate = c.rate;
        slot.dPitch = c.pitch;
        slot.nStretchPreset = 3;
        // The loop information hangs on the stream in every case, so these bits alone decide
        // whether the chain takes it.
        slot.dwFlags = (c.varispeed ? static_cast<uint32_t>(SEGF_LOCKPITCH) : 0u) | (c.loop ? 0x10u : 0u);
        CConvChain* chain = TrackRender_PrepareChain(nullptr, t, &slot, 0, id++, -1);
        ASSERT_NE(nullptr, chain);
        EXPECT_DOUBLE_EQ(c.speed, chain->m_spec.dSpeed);
        EXPECT_DOUBLE_EQ(c.stretch, chain->m_spec.dStretch);
        // Checked both ways: loops must carry the information, and the other cases must not pick
        // it up from the stream.
        EXPECT_EQ(c.loop, chain->m_spec.pLoopInfo == info);
        // The slot's preset is compared only where the spec has a stretch to apply it to.
        if (c.stretch != 0.0) {
            EXPECT_EQ(3, chain->m_spec.nStretchMode);
        }
    }
}

} // namespace
