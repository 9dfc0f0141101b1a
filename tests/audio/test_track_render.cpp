// Tracks rendered and mixed into the engine's outputs: a crossfade, pans in every law, volume
// envelopes, mute automation, sends and 5.1 groups, each checked against sums computed here from the
// sources; offline renders to 16-bit WAV that match to 1 LSB and repeat byte for byte; missing and
// damaged media that leave their events silent and the rest playing.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "audio/engine/rate_mix.h"
#include "audio/engine/render_file.h"
#include "audio/engine/render_workers.h"
#include "audio/engine/track_mix.h"
#include "audio/mix/audio_pan.h"
#include "audio_fixtures.h"
#include "media/avi_fixtures.h"
#include "framework/helpers.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "model/track_levels.h"
#include "nkplugin.h"
#include "transport/transport.h"

using namespace audiotest;

namespace {

const double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 48000;
// Project times count in units of 100 ns, so a frame at 48 kHz lasts 208.33 units. Event times
// below are written as fractions of kSecond, while the expected sums count frames; half a second
// is 5000000 units and 24000 frames.
constexpr int64_t kSecond = 10000000;

using Signal = std::function<double(int64_t, int)>;

// Each channel gets its own phase: with phase 0.3 the left starts at sin(0.3) and the right at
// sin(0.6). A render that swaps or merges the channels therefore can't match the expected sum.
Signal Tone(double amplitude, double hz, double phase)
{
    // Captures by value, since the returned function is called long after the arguments are gone.
    return [=](int64_t i, int c) { return amplitude * sin(2 * kPi * hz * i / kRate + phase * (c + 1)); };
}

// A 16-bit sample as the media holds it, back in -1..1.
double Pcm16(double v);

// Channel c of frame i of the signal (as the media holds it) through the matrix.
double Matrixed(const tPANMATRIX& m, const Signal& s, int64_t i, int c)
{
    // The first letter of a matrix field is the source channel and the second the output, so fRL
    // is the share of the right source that goes to the left output. The gains already include the
    // fader when the caller put it in the pan input.
    double l = Pcm16(s(i, 0)), r = Pcm16(s(i, 1));
    return c == 0 ? m.fLL * l + m.fRL * r : m.fLR * l + m.fRR * r;
}

// Expected sums start from quantised samples because the file the engine reads holds them that
// way. Using the exact sine would spend part of the one-step tolerance on the media's own
// rounding.
double Pcm16(double v)
{
    static const WavFile f = {WAVE_FORMAT_PCM, 2, kRate, 16};
    return Quantise(f, v);
}

class TrackRenderTest : public ::testing::Test {
protected:
    // The order matters: the hooks must be in place before the project gets any tracks, as they
    // create each track's engine state, and the engine is initialised before its mixer is asked
    // for.
    void SetUp() override
    {
        // Some tests change the preferences, so each one starts from the defaults.
        g_Prefs = g_DefaultPrefs;
        tMODELHOOKS hooks = {};
        hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
        hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
        Model_SetHooks(&hooks);
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        // Starts without buses, whatever bus count an earlier test gave the mixer; tests that need
        // buses ask for them.
        ASSERT_EQ(S_OK, mixer->SetBusCount(0, 0));
        project = Project_Create();
        ASSERT_TRUE(project);
        g_CurrentProject = project;
    }
    // Undoes SetUp while the pieces still exist. The current project is cleared before it is
    // destroyed, so that the global is not left pointing at freed memory, and the hooks stay until
    // after that because the tracks' engine state is freed through them.
    void TearDown() override
    {
        mixer->SetMasterMode(NKMIXER_STEREO, 2);
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        AudioEngine_Shutdown();
        Model_SetHooks(nullptr);
        mixer->Release();
    }
    // A 16-bit stereo file of the signal; the samples it holds are Pcm16 of it.
    tMEDIA* Media(const wchar_t* name, int64_t frames, const Signal& s, int64_t dataSizeDelta = 0)
    {
        WavFile f = {WAVE_FORMAT_PCM, 2, kRate, 16};
        // Makes the header's data size differ from what is written. With 0 they agree; a positive
        // delta promises more bytes than the file holds.
        f.dataSizeDelta = dataSizeDelta;
        std::wstring path = dir.Path(name);
        WriteWav(path, f, Generate(static_cast<uint32_t>(frames), 2, s));
        tMEDIA* m = nullptr;
        int32_t added = 0;
        // A failure is reported here and leaves m null, so callers check the pointer before they
        // use it.
        EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, &added));
        return m;
    }
    tTRACK* Track(float volume)
    {
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
        // The fader is written straight into the track. A new track otherwise keeps its defaults:
        // no event, no mute, and its output on the master until a test sets another bus.
        if (t)
            t->block.audio.fVolume = volume;
        return t;
    }
    // Start, length and offset are in 100 ns units; the offset is where in the media the event
    // begins to read, and the stream picks one of the media's audio streams. Edits to the event
    // come before TrackSegments_Build, which the caller runs once the track's events are complete.
    tEVENT* Event(tTRACK* t, tMEDIA* m, int64_t start, int64_t length, int64_t offset, float gain = 1.0f,
                  int32_t stream = 0)
    {
        tEVENT* e = nullptr;
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, t, start, length));
        if (!e)
            return nullptr;
        tTAKE source{};
        source.nOffset = offset;
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project, e, m, &source, stream, 1, 1));
        Event_EditFades(e)->fGain = gain;
        // Without the loop flag, an event longer than its media falls silent where the media ends.
        // The damaged media test counts on that: half a second of sound in an event of one second.
        e->dwFlags &= ~EVF_LOOP;
        // Hard edges: the expected sums then hold the full gain from the first frame to the last.
        // Tests that want ramps set them on the returned event.
        Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
        return e;
    }
    // A track at the volume playing one second of the signal from 0.
    tTRACK* OneSecondTrack(const wchar_t* name, const Signal& signal, float volume)
    {
        tMEDIA* m = Media(name, kRate, signal);
        tTRACK* t = m ? Track(volume) : nullptr;
        // Answers null when any step fails, so one check in the test covers the media, the track,
        // the event and the segments. Fader, pan and envelopes can still be changed afterwards
        // without building again, as the tests below do between renders.
        if (!t || !Event(t, m, 0, kSecond, 0) || TrackSegments_Build(t, 0) != NK_S_OK)
            return nullptr;
        return t;
    }
    // Renders [0, frames) to a 16-bit WAV and answers its samples in -1..1.
    std::vector<double> Render16(int64_t frames, const wchar_t* name = L"mix.wav", uint32_t* status = nullptr,
                                 uint16_t channels = 2)
    {
        std::wstring out = dir.Path(name);
        // Renders from time 0 in blocks of 1000 frames at 16 bits. The length is converted from
        // frames, so that the file comes out at exactly the frame count asked for.
        tAUDIORENDERREQUEST q = {0, Time_FromSampleCount(frames, kRate), kRate, channels, 16, 1000, out.c_str()};
        uint32_t s = 0;
        NKRESULT hr = AudioRender_ToWave(project, &q, &s);
        EXPECT_TRUE(NK_SUCCEEDED(hr));
        if (status)
            *status = s;
        // Keeps the whole file, header included, for the tests that compare renders byte for byte.
        // The next call replaces it, so a test that needs both copies the first.
        lastBytes = fixtures::ReadBytes(out);
        std::vector<double> v;
        // A file shorter than its 44-byte header gives an empty vector, which then fails the size
        // check in ExpectWithinOneLsb rather than being read out of range.
        if (lastBytes.size() < 44)
            return v;
        // For example, 48000 stereo frames take 44 + 48000 * 2 * 2 = 192044 bytes.
        EXPECT_EQ(44u + static_cast<size_t>(frames) * 2 * channels, lastBytes.size());
        for (size_t i = 44; i + 1 < lastBytes.size(); i += 2) {
            int16_t x;
            memcpy(&x, lastBytes.data() + i, 2);
            // Divides by the same 32768 that ExpectWithinOneLsb multiplies by, so a difference of
            // one there is one step of the file.
            v.push_back(x / 32768.0);
        }
        return v;
    }
    // Every sample within one 16-bit step of the expected sum.
    void ExpectWithinOneLsb(const std::vector<double>& got, const std::function<double(int64_t, int)>& want,
                            int64_t frames, int channels = 2)
    {
        // A wrong size ends this helper but not the test that called it, and keeps the loop below
        // from indexing past the samples.
        ASSERT_EQ(static_cast<size_t>(frames * channels), got.size());
        int64_t bad = 0;
        // Stops after a few failures, so a render that is wrong throughout does not flood the log.
        // The count is looked at once per frame: with four failures so far, a bad stereo frame
        // still reports both channels and ends at six.
        for (int64_t i = 0; i < frames && bad < 5; ++i)
            for (int c = 0; c < channels; ++c) {
                double w = want(i, c);
                // The expected value is not rounded. Rounding the render to the nearest step costs
                // up to half a step, which leaves the other half for the engine's own arithmetic.
                double lsb = fabs(got[i * channels + c] - w) * 32768.0;
                if (lsb > 1.0) {
                    ADD_FAILURE() << "frame " << i << " channel " << c << ": " << got[i * channels + c] << " want " << w;
                    ++bad;
                }
            }
    }

    INKMixer* mixer = nullptr;
    tPROJECT* project = nullptr;
    fixtures::TempDir dir;
    // The file written by the latest Render16, header and samples.
    std::vector<uint8_t> lastBytes;
};

TEST(RenderWorkers, WorkersGiveWayWhenTheyWaitOnTheProcessorAndComeBackWhenItIsFree)
{
    // The workers running now, the number started, the share of time they really got the
    // processor, and how many should run next.
    struct tCASE {
        int32_t active, count;
        double share;
        int32_t want;
    };
    // A low share cuts the running workers to about active * share, but not below half of those
    // started, rounded up. So 10 at 0.65 gives 6.5 and 7 is wanted, 8 at 0.69 gives 5.52 and 6 is
    // wanted, while 10 at 0.05 would give 0.5 and is held at 5. Nine started have a floor of 5,
    // and three one of 2.
    const tCASE cases[] = {
        {10, 10, 1.0, 10},   // all running, none to add
        {6, 10, 0.95, 7},    // free again: one more
        {6, 10, 0.8, 6},     // between: kept
        {10, 10, 0.5, 5},    // half the time: as many as ran
        {10, 10, 0.65, 7},
        {8, 10, 0.69, 6},    // at least one fewer
        {10, 10, 0.05, 5},   // never fewer than half
        {5, 10, 0.1, 5},
        {9, 9, 0.1, 5},
        {4, 4, 0.1, 2},      // nor fewer than two
        {1, 1, 0.1, 1},      // a single worker stays
        {3, 3, 0.0, 2},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << " of " << c.count << " at " << c.share);
        EXPECT_EQ(c.want, RenderWorkers_Adapt(c.active, c.count, c.share));
    }
}

TEST(RenderWorkers, ARenderStartsAtMostTenWorkersUnlessALimitAsksForMore)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // One processor is left for the thread that renders and feeds the workers.
    const int32_t spare = static_cast<int32_t>(info.dwNumberOfProcessors) - 1;
    struct tCASE {
        int32_t limit, most;
    };
    // A limit of -1 stands for the default of ten; a limit above fifteen is cut to fifteen, and 0
    // starts none. The machine caps them all: with eight processors seven are spare, so limits 12
    // and 40 both start seven and limit 3 still starts three.
    const tCASE cases[] = {{-1, 10}, {12, 12}, {15, 15}, {40, 15}, {3, 3}, {0, 0}};
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.limit);
        // The limit goes in before the start, and the old one goes back at the end of the round so
        // that later renders keep their setting.
        const int32_t old = RenderWorkers_SetLimit(c.limit);
        const int32_t started = RenderWorkers_Start();
        EXPECT_EQ(std::max(0, std::min(spare, c.most)), started);
        EXPECT_EQ(started, RenderWorkers_Count());
        RenderWorkers_Stop();
        EXPECT_EQ(0, RenderWorkers_Count());
        RenderWorkers_SetLimit(old);
    }
}

TEST_F(TrackRenderTest, ACrossfadeRendersBothSourcesWithTheirRampsAndRepeatsByteForByte)
{
    Signal sa = Tone(0.5, 440, 0.3), sb = Tone(0.4, 660, 1.1);
    tMEDIA* ma = Media(L"a.wav", 2 * kRate, sa);
    tMEDIA* mb = Media(L"b.wav", 2 * kRate, sb);
    ASSERT_TRUE(ma && mb);
    tTRACK* t = Track(0.9f);
    // a plays 0..1 s from 0.25 s into its file; b plays 0.5..1.5 s fading in over the overlap.
    Event(t, ma, 0, kSecond, kSecond / 4, 0.8f);
    tEVENT* b = Event(t, mb, kSecond / 2, kSecond, 0, 0.6f);
    ASSERT_TRUE(b);
    // The fade-in is as long as the overlap, 0.5 s to 1 s, so it reaches full gain in the frame
    // where a ends.
    Event_EditFades(b)->nFadeIn = kSecond / 2;
    // Linear curves make both ramps straight lines the test can compute. The asserts on the two
    // slots below confirm that the curves reached the segment; with another shape the sums would
    // not match.
    Event_EditFades(b)->nFadeInCurve = ENVCURVE_LINEAR;
    Event_EditFades(b)->nCurve3 = ENVCURVE_LINEAR;
    ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
    // Looks up 0.75 s, the middle of the overlap, where both events must sound from one segment.
    const tSEGMENT* x = Track_GetSegment(t, Track_FindSegmentAt(t, kSecond * 3 / 4));
    ASSERT_TRUE(x && x->pA == b && x->pSlotB->pStream) << "the overlap is a crossfade segment";
    ASSERT_EQ(ENVCURVE_LINEAR, x->pSlotA->nCurve);
    ASSERT_EQ(ENVCURVE_LINEAR, x->pSlotB->nCurve);

    const int64_t frames = 2 * kRate;
    const int64_t n = kRate / 2;
    // In the overlap a falls as b rises. At frame 36000, with n = 24000, a has 0.8 * 12000 / 24000
    // = 0.4 and b has 0.6 * 12000 / 24000 = 0.3; the track's 0.9 then scales the sum. Past frame
    // 72000 neither plays and silence is wanted up to the end at 96000.
    auto want = [&](int64_t i, int c) {
        double v = 0;
        if (i < kRate) {
            double g = i < n ? 0.8 : 0.8 * static_cast<double>(kRate - i) / n;
            // The event starts 0.25 s into its file, which is 12000 frames on.
            v += g * Pcm16(sa(i + kRate / 4, c));
        }
        if (i >= n && i < 3 * n) {
            double g = i < kRate ? 0.6 * static_cast<double>(i - n) / n : 0.6;
            v += g * Pcm16(sb(i - n, c));
        }
        return 0.9 * v;
    };
    std::vector<double> got = Render16(frames, L"x1.wav");
    ExpectWithinOneLsb(got, want, frames);
    // A copy, because the second render overwrites lastBytes.
    std::vector<uint8_t> first = lastBytes;
    Render16(frames, L"x2.wav");
    EXPECT_TRUE(first == lastBytes) << "a second render gives the same bytes";
}

TEST_F(TrackRenderTest, APannedTrackRendersInEveryPanLaw)
{
    Signal s = Tone(0.45, 500, 0.7);
    tTRACK* t = OneSecondTrack(L"p.wav", s, 0.7f);
    ASSERT_TRUE(t);
    // Centred, partly right and fully left.
    const float pans[] = {0.0f, 0.4f, -1.0f};
    // Walks the pan types as numbers, so it covers each law as long as ADDCHANNELS is the first
    // and FILM the last of an unbroken range. A law added outside that range would not be tested
    // here.
    for (int32_t type = PANTYPE_ADDCHANNELS; type <= PANTYPE_FILM; ++type)
        for (float pan : pans) {
            SCOPED_TRACE(testing::Message() << "pan type " << type << " pan " << pan);
            t->block.audio.nPanType = type;
            t->block.audio.fPan[0] = pan;
            // The fader goes in as both channel gains, so the matrix already holds the 0.7 and the
            // expected sum must not multiply by it again. Volume and pan here must match what the
            // track was given.
            tPANINPUT in = {0.7f, 0.7f, pan, 0, 0, 0, 0};
            tPANMATRIX mx = {};
            ASSERT_EQ(0, PanLaw_Compute(&in, &mx, type, PANGROUP_STEREO));
            auto want = [&](int64_t i, int c) { return Matrixed(mx, s, i, c); };
            ExpectWithinOneLsb(Render16(kRate / 4), want, kRate / 4);
        }
}

TEST_F(TrackRenderTest, VolumeEnvelopesAndMuteAutomationShapeTheTrack)
{
    Signal s = Tone(0.5, 300, 0.2);
    tTRACK* t = OneSecondTrack(L"v.wav", s, 0.8f);
    ASSERT_TRUE(t);
    // Volume: 1 at 0, a linear ramp to 0.25 at 0.5 s, then held.
    tNKENVELOPE_PT vp[2] = {{0, 1.0f, ENVCURVE_LINEAR, {}, 0, 0}, {kSecond / 2, 0.25f, ENVCURVE_HOLD, {}, 0, 0}};
    {
        // The project is locked just for the change to the model; the block ends the lock before
        // the render starts.
        CProjectLock lock(project, 1);
        ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_CreateEnvelope(&t->envelopes, 0, 0, 0.0f, 2.0f, 1.0f, ENVKIND_VOLUME, 2, vp)));
    }
    const int64_t half = kRate / 2;
    // The envelope multiplies the fader. At frame 12000 the ramp is at 1 - 0.75 * 0.5 = 0.625, so
    // the track plays at 0.8 * 0.625 = 0.5; from frame 24000 it stays at 0.8 * 0.25 = 0.2.
    auto gain = [&](int64_t i) { return i < half ? 1.0 - 0.75 * static_cast<double>(i) / half : 0.25; };
    auto want = [&](int64_t i, int c) { return 0.8 * gain(i) * Pcm16(s(i, c)); };
    ExpectWithinOneLsb(Render16(kRate), want, kRate);

    // Mute automation: muted (value 0) over [0.25 s, 0.5 s).
    tNKENVELOPE_PT mp[3] = {{0, 1.0f, ENVCURVE_HOLD, {}, 0, 0},
                            {kSecond / 4, 0.0f, ENVCURVE_HOLD, {}, 0, 0},
                            {kSecond / 2, 1.0f, ENVCURVE_HOLD, {}, 0, 0}};
    {
        CProjectLock lock(project, 1);
        ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_CreateEnvelope(&t->envelopes, 0, 0, 0.0f, 1.0f, 1.0f, ENVKIND_MUTE, 3, mp)));
    }
    // The volume envelope is still on the track, so the two combine. Frame 12000 is the first
    // silent one and frame 24000 the first to sound again, at the gain the volume envelope has
    // there.
    auto muted = [&](int64_t i, int c) { return i >= kRate / 4 && i < half ? 0.0 : want(i, c); };
    ExpectWithinOneLsb(Render16(kRate, L"mute.wav"), muted, kRate);
}

TEST_F(TrackRenderTest, AnOfflineRenderOnWorkersIsTheSameToTheByteAsOnItsOwnThread)
{
    // Mono and stereo media at the render's rate and at 44.1 kHz, panned, with event gains, fades,
    // a volume envelope, mute automation and a bus: every stage the workers run or mix ahead.
    struct tSOURCE {
        uint16_t channels;
        uint32_t rate;
        float pan;
        int32_t panType;
    };
    const tSOURCE sources[] = {{1, 44100, -0.6f, PANTYPE_CONSTANTPOWER}, {2, 44100, 0.3f, PANTYPE_BALANCE3},
                               {1, kRate, 0.0f, PANTYPE_ADDCHANNELS},      {2, kRate, 0.9f, PANTYPE_ADDCHANNELS},
                               {1, kRate, 0.4f, PANTYPE_FILM},             {2, 44100, -1.0f, PANTYPE_BALANCE0}};
    const int64_t seconds = 4;
    std::vector<tTRACK*> tracks;
    for (size_t i = 0; i < std::size(sources); ++i) {
        // Frequency, fader, start and gain all depend on i, so a track that is mixed twice, left
        // out or given another's settings changes the bytes.
        const tSOURCE& src = sources[i];
        WavFile f = {WAVE_FORMAT_PCM, src.channels, src.rate, 16};
        std::wstring path = dir.Path((L"w" + std::to_wstring(i) + L".wav").c_str());
        WriteWav(path, f, Generate(static_cast<uint32_t>(seconds * src.rate), src.channels,
                                   [&](int64_t n, int c) { return 0.3 * sin(2 * kPi * (200.0 + 97 * i) * n / src.rate + c); }));
        tMEDIA* m = nullptr;
        int32_t added = 0;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, &added));
        tTRACK* t = Track(0.3f + 0.1f * static_cast<float>(i));
        ASSERT_TRUE(t);
        t->block.audio.fPan[0] = src.pan;
        t->block.audio.nPanType = src.panType;
        // Track i starts i tenths of a second in. The offset of a seventh of a second is about
        // 6857.14 frames at 48 kHz, so it falls between two samples. Track 3 plays for one second,
        // from 0.3 s to 1.3 s, and the others for three.
        tEVENT* e = Event(t, m, kSecond / 10 * static_cast<int64_t>(i), (i == 3 ? 1 : seconds - 1) * kSecond, kSecond / 7,
                          0.5f + 0.05f * static_cast<float>(i));
        ASSERT_TRUE(e);
        // Set before the segments are built. The second event of track 3 is added later and keeps
        // the hard edges the helper gives it.
        Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = kSecond / 3;
        Event_EditFades(e)->nFadeInCurve = ENVCURVE_LINEAR;
        Event_EditFades(e)->nFadeOutCurve = ENVCURVE_FAST;
        // One track falls silent for over a second and plays again: its end, found in one batch,
        // is taken back in a later one.
        if (i == 3) {
            ASSERT_TRUE(Event(t, m, kSecond * 5 / 2, kSecond, kSecond / 5, 0.4f));
        }
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
        tracks.push_back(t);
    }
    tNKENVELOPE_PT vp[2] = {{0, 1.0f, ENVCURVE_SMOOTH, {}, 0, 0}, {2 * kSecond, 0.3f, ENVCURVE_HOLD, {}, 0, 0}};
    tNKENVELOPE_PT mp[3] = {{0, 1.0f, ENVCURVE_HOLD, {}, 0, 0},
                            {kSecond, 0.0f, ENVCURVE_HOLD, {}, 0, 0},
                            {kSecond * 3 / 2, 1.0f, ENVCURVE_HOLD, {}, 0, 0}};
    {
        CProjectLock lock(project, 1);
        ASSERT_TRUE(NK_SUCCEEDED(
            EnvelopeSet_CreateEnvelope(&tracks[1]->envelopes, 0, 0, 0.0f, 2.0f, 1.0f, ENVKIND_VOLUME, 2, vp)));
        ASSERT_TRUE(NK_SUCCEEDED(
            EnvelopeSet_CreateEnvelope(&tracks[4]->envelopes, 0, 0, 0.0f, 1.0f, 1.0f, ENVKIND_MUTE, 3, mp)));
    }
    // The mixer and the project each keep their own buses, so the bus is made in both before a
    // track is sent to it.
    ASSERT_EQ(S_OK, mixer->SetBusCount(1, 0));
    {
        CProjectLock lock(project, 1);
        BusModel_AddStrip(project, 3, 0, 0, 0);
    }
    // Output 0 is the master and 1 the first bus. Each run below sets this again from its own bus
    // flag.
    tracks[2]->block.audio.nOutputBus = 1;

    // Short batches: the render's thread goes through the blocks mixed ahead of one batch while
    // the workers fill the next (overlapped), or waits for every batch first.
    struct tRUN {
        const char* name;
        int32_t workers;
        int32_t block;
        int32_t overlap;
        int32_t aheadLimit;
        bool bus;   // track 2 on bus 1, else on the master
        double (*share)() = nullptr;   // the workers' measured share of the processor, when given
    };
    // A machine so busy the workers run a third of the time, and one that comes and goes.
    double (*crowded)() = [] { return 0.3; };
    // Gives 0.2, 0.2, 1.0 and repeats, so workers are taken away and given back within a render.
    // The counter is static and goes on from one run to the next, so the second such run may start
    // at another point of the cycle; the bytes must not depend on it.
    double (*changing)() = [] {
        static int32_t windows = 0;
        return ++windows % 3 ? 0.2 : 1.0;
    };
    // The order counts: the first run of each kind sets the bytes the later ones must match, and
    // in each kind that first run is the one on the render's own thread.
    const tRUN runs[] = {{"on its own thread", 0, 1000, 1, 0, true},
                         {"on the workers", -1, 1000, 1, 0, true},
                         {"on one worker", 1, 1000, 1, 0, true},
                         {"short batches, each waited for", -1, 1000, 0, 24000, true},
                         {"short batches, overlapped", -1, 1000, 1, 24000, true},
                         {"on its own thread, 4096-frame blocks", 0, 4096, 1, 0, true},
                         {"on the workers, 4096", -1, 4096, 1, 0, true},
                         {"4096, short batches, overlapped", -1, 4096, 1, 40000, true},
                         {"master only, on its own thread", 0, 1000, 1, 0, false},
                         {"master only, short batches, each waited for", -1, 1000, 0, 24000, false},
                         {"master only, short batches, overlapped", -1, 1000, 1, 24000, false},
                         {"master only, short batches, overlapped again", -1, 1000, 1, 24000, false},
                         {"short batches on a crowded machine", -1, 1000, 1, 24000, true, crowded},
                         {"short batches, each waited for, as load changes", -1, 1000, 0, 24000, true, changing},
                         {"4096, short batches, as load changes", -1, 4096, 1, 40000, true, changing}};
    // The reference files: with the bus at 1000-frame blocks, with the bus at 4096, and with
    // everything on the master. Different block sizes are not held to the same bytes.
    std::vector<uint8_t> want[3];
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    for (const tRUN& r : runs) {
        // The count keeps growing over the renders, so a run is judged by how much it adds.
        const int32_t overlappedBefore = TrackMix_CountOverlapped();
        // Each setter answers the old value. All of them are put back before the first ASSERT in
        // the loop, so a run that fails there does not leave its settings to later tests.
        const int32_t old = RenderWorkers_SetLimit(r.workers);
        const int32_t oldOverlap = TrackMix_SetRenderOverlap(r.overlap);
        const int32_t oldLimit = TrackMix_SetAheadLimit(r.aheadLimit);
        auto oldShare = RenderWorkers_SetShareProbe(r.share);
        tracks[2]->block.audio.nOutputBus = r.bus ? 1 : 0;
        std::wstring out = dir.Path(L"workers.wav");
        // At 32 bits a small difference in the sums still shows; 16-bit rounding would hide most
        // of it. A frame takes 8 bytes, as the size check below expects.
        tAUDIORENDERREQUEST q = {0, seconds * kSecond, kRate, 2, 32, r.block, out.c_str()};
        uint32_t status = 0;
        EXPECT_EQ(NK_S_OK, AudioRender_ToWave(project, &q, &status)) << r.name;
        RenderWorkers_SetShareProbe(oldShare);
        const int32_t started = std::min(static_cast<int32_t>(info.dwNumberOfProcessors) - 1, 10);
        // Both probes report a low share, so the workers must at some point have dropped to their
        // floor of half, rounded up: 5 of 10, or 4 of 7. With three or fewer started this is not
        // checked.
        if (r.share && started > 3) {
            EXPECT_EQ((started + 1) / 2, RenderWorkers_Fewest()) << r.name << ": the workers did not give way";
        }
        TrackMix_SetAheadLimit(oldLimit);
        TrackMix_SetRenderOverlap(oldOverlap);
        RenderWorkers_SetLimit(old);
        // Overlapping needs short batches, workers and a second processor; a run without one of
        // these has nothing to count.
        if (r.overlap && r.aheadLimit && r.workers && info.dwNumberOfProcessors > 1) {
            EXPECT_GT(TrackMix_CountOverlapped(), overlappedBefore) << r.name << ": no batch filled while it went on";
        }
        const std::vector<uint8_t> got = fixtures::ReadBytes(out);
        ASSERT_EQ(44u + static_cast<size_t>(seconds * kRate) * 8, got.size()) << r.name;
        // Picks the reference by routing first and then by block size.
        std::vector<uint8_t>& first = want[!r.bus ? 2 : r.block == 1000 ? 0 : 1];
        if (first.empty()) {
            first = got;
            // Files of pure silence would all match one another, so the reference itself must hold
            // at least one sample that is not zero.
            bool sound = false;
            for (size_t i = 44; i + 4 <= got.size() && !sound; i += 4)
                sound = got[i] || got[i + 1] || got[i + 2] || got[i + 3];
            EXPECT_TRUE(sound) << "the mix is not silent";
        } else {
            EXPECT_TRUE(first == got) << r.name << " gives other bytes";
        }
    }
}

// Sources at another rate than the render's, summed at their own rate and resampled once, render
// what each resampled on its own renders, within a step: mono and stereo, every pan law, inverted,
// from other offsets, with their fades, nine of a rate in one group; a track with an effect, one at
// the render's rate and one whose fades differ keep their own path, and so does a rate with one track.
TEST_F(TrackRenderTest, SourcesSummedAtTheirRateBeforeOneResamplerRenderAsEachResampledAlone)
{
    struct tSOURCE {
        uint16_t channels;
        uint32_t rate;
        float pan;
        int32_t panType;
        int64_t start;      // the event's, in tenths of a second
        int32_t fadeOut;    // the fade-out's curve
        bool effect;
        bool invert;
        bool grouped;       // expected in a group
    };
    // Nine tracks at 44.1 kHz share their event times and fade curves, and so do two at 32 kHz;
    // these eleven are expected in groups. Each of the other four differs in one thing that keeps
    // it out.
    const tSOURCE sources[] = {
        {2, 44100, -0.5f, PANTYPE_CONSTANTPOWER, 2, ENVCURVE_FAST, false, false, true},
        {1, 44100, 0.7f, PANTYPE_BALANCE3, 2, ENVCURVE_FAST, false, false, true},
        {2, 44100, 0.0f, PANTYPE_ADDCHANNELS, 2, ENVCURVE_FAST, false, true, true},
        {1, 44100, -0.2f, PANTYPE_FILM, 2, ENVCURVE_FAST, false, false, true},
        {2, 44100, 0.8f, PANTYPE_BALANCE6, 2, ENVCURVE_FAST, false, false, true},
        {1, 44100, -0.9f, PANTYPE_ADDCHANNELS, 2, ENVCURVE_FAST, false, false, true},
        {2, 44100, 0.5f, PANTYPE_ADDCHANNELS, 2, ENVCURVE_FAST, false, false, true},
        {1, 44100, 1.0f, PANTYPE_CONSTANTPOWER, 2, ENVCURVE_FAST, false, false, true},
        {2, 44100, -1.0f, PANTYPE_BALANCE3, 2, ENVCURVE_FAST, false, false, true},
        {2, 44100, 0.3f, PANTYPE_BALANCE0, 2, ENVCURVE_FAST, true, false, false},    // an effect
        {2, 44100, 0.1f, PANTYPE_CONSTANTPOWER, 2, ENVCURVE_SMOOTH, false, false, false},   // its own fades
        {2, kRate, 0.4f, PANTYPE_CONSTANTPOWER, 2, ENVCURVE_FAST, false, false, false},    // the render's rate
        {1, 32000, 0.6f, PANTYPE_CONSTANTPOWER, 5, ENVCURVE_LINEAR, false, false, true},
        {2, 32000, -0.6f, PANTYPE_BALANCE3, 5, ENVCURVE_LINEAR, false, false, true},
        {2, 22050, 0.0f, PANTYPE_ADDCHANNELS, 1, ENVCURVE_LINEAR, false, false, false},   // alone at its rate
    };
    const int64_t seconds = 3;
    int32_t grouped = 0;
    for (size_t i = 0; i < std::size(sources); ++i) {
        const tSOURCE& src = sources[i];
        WavFile f = {WAVE_FORMAT_PCM, src.channels, src.rate, 16};
        std::wstring path = dir.Path((L"r" + std::to_wstring(i) + L".wav").c_str());
        // Tones and noise up to the top of the band, so that the resampler's whole response counts.
        uint32_t seed = 12345u + 977u * static_cast<uint32_t>(i);
        // The noise state is captured by reference and moves on with each sample, so the channels
        // get different noise. Each file starts from its own seed, so the noises do not line up
        // when the tracks are summed.
        WriteWav(path, f, Generate(static_cast<uint32_t>(seconds * src.rate), src.channels, [&](int64_t n, int c) {
                     seed = seed * 1664525u + 1013904223u;
                     // Drops the low 8 bits, the least random ones of such a generator, and maps
                     // the 24 that remain to -1 up to just under 1: 0 gives -1 and 8388608 gives
                     // 0.
                     const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
                     return 0.05 * sin(2 * kPi * (300.0 + 211 * i) * n / src.rate + c) + 0.03 * noise;
                 }));
        tMEDIA* m = nullptr;
        int32_t added = 0;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, &added));
        tTRACK* t = Track(0.4f + 0.05f * static_cast<float>(i));
        ASSERT_TRUE(t);
        t->block.audio.fPan[0] = src.pan;
        t->block.audio.nPanType = src.panType;
        // The offsets go through 0, 0.1 and 0.2 s, so tracks of one group read from different
        // places in their files. At most 2.2 s are needed of the 3 s each file holds, so no source
        // runs out inside its event.
        tEVENT* e = Event(t, m, kSecond / 10 * src.start, 2 * kSecond, kSecond / 10 * static_cast<int64_t>(i % 3),
                          0.5f + 0.05f * static_cast<float>(i));
        ASSERT_TRUE(e);
        Event_EditFades(e)->nFadeIn = kSecond / 4;
        Event_EditFades(e)->nFadeOut = kSecond / 3;
        Event_EditFades(e)->nFadeInCurve = ENVCURVE_LINEAR;
        Event_EditFades(e)->nFadeOutCurve = src.fadeOut;
        if (src.invert)
            t->audioState.dwAudioFlags |= TRKAUDIO_INVERTPHASE;
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
        if (src.effect) {
            // Grouped sources are summed before their one resampler, so no buffer of a single
            // track is left for an effect to work on; this track has to stay by itself.
            ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, CLSID_NkEqPlugIn));
        }
        // Adds 1 for each track expected in a group, 11 by the end.
        grouped += src.grouped;
    }
    // Renders the same project with grouping off and then on. The counts are read straight after
    // each render, as they tell of the latest one.
    const int32_t was = RateMix_SetEnabled(0);
    const std::vector<double> alone = Render16(seconds * kRate, L"alone.wav");
    EXPECT_EQ(0, RateMix_CountGrouped());
    RateMix_SetEnabled(1);
    const std::vector<double> summed = Render16(seconds * kRate, L"summed.wav");
    EXPECT_EQ(grouped, RateMix_CountGrouped());
    EXPECT_EQ(2, RateMix_CountGroups());   // nine at 44.1 kHz, two at 32 kHz
    // However many lanes resample a group, the same bytes; also from a start inside the sources,
    // off the resampler's phase period.
    auto renderFrom = [&](int64_t start, const wchar_t* name) {
        std::wstring out = dir.Path(name);
        // The length stays at 3 s whatever the start, so a render from inside the sources runs
        // past their end into silence.
        tAUDIORENDERREQUEST q = {start, seconds * kSecond, kRate, 2, 16, 1000, out.c_str()};
        uint32_t status = 0;
        EXPECT_TRUE(NK_SUCCEEDED(AudioRender_ToWave(project, &q, &status)));
        EXPECT_EQ(0u, status);
        return fixtures::ReadBytes(out);
    };
    // At 44.1 kHz the resampler's phase repeats every 160 output frames. 0.7 s is frame 33600, a
    // multiple of 160, and 37 times 208 units moves the start on to about frame 33636.94, off that
    // period. The events have begun at 0.2 s and 0.5 s, so the start lies inside both groups.
    const int64_t inside = kSecond * 7 / 10 + kSecond / kRate * 37;
    // Keeps the former number of lanes, which is also the one the summed render ran with. That
    // render is the reference for one lane and for four.
    const int32_t lanes = RateMix_SetLanes(1);
    const std::vector<double> oneLane = Render16(seconds * kRate, L"one_lane.wav");
    const std::vector<uint8_t> oneLaneInside = renderFrom(inside, L"one_lane_inside.wav");
    RateMix_SetLanes(4);
    const std::vector<double> fourLanes = Render16(seconds * kRate, L"four_lanes.wav");
    const std::vector<uint8_t> fourLanesInside = renderFrom(inside, L"four_lanes_inside.wav");
    RateMix_SetLanes(lanes);
    EXPECT_TRUE(oneLane == summed) << "one lane renders other bytes";
    EXPECT_TRUE(fourLanes == summed) << "four lanes render other bytes";
    // More than one second of 16-bit stereo, so two empty or broken files can't pass as equal.
    EXPECT_GT(oneLaneInside.size(), 44u + kRate * 4u);
    EXPECT_TRUE(oneLaneInside == fourLanesInside) << "from inside the sources, four lanes render other bytes";
    // Put back before the next ASSERT can leave the test.
    RateMix_SetEnabled(was);
    ASSERT_EQ(alone.size(), summed.size());
    double loudest = 0, worst = 0;
    for (size_t k = 0; k < alone.size(); ++k) {
        loudest = std::max(loudest, fabs(alone[k]));
        worst = std::max(worst, fabs(alone[k] - summed[k]) * 32768.0);
    }
    // Two silent renders would agree perfectly, so the mix must also be loud enough for the
    // comparison to mean something.
    EXPECT_GT(loudest, 0.05) << "the mix is all but silent";
    EXPECT_LE(worst, 1.0) << "steps apart at most";
}

// An AVI's audio streams play through the takes that name them, the second stream's samples and
// not the first's, across the file's RIFFs.
TEST_F(TrackRenderTest, EachAudioStreamOfAnAviPlaysThroughTheTakeThatNamesIt)
{
    // The streams differ in level, pitch and phase, so playing the wrong one fails at once.
    const Signal signals[2] = {Tone(0.5, 440, 0.3), Tone(0.4, 660, 1.1)};
    fixtures::OdmlSpec spec;
    spec.frames = 25;
    // One second of each stream is 192000 bytes, far more than a RIFF of this size takes, so the
    // audio has to go on into further RIFFs. The assert on the written file confirms that there
    // are at least two.
    spec.riffBytes = 60000;
    for (const Signal& signal : signals) {
        fixtures::AviAudioSpec a;
        a.rate = kRate;
        for (int64_t i = 0; i < kRate; ++i)
            for (int c = 0; c < 2; ++c) {
                // Stores the quantised value exactly, low byte first as PCM in an AVI is laid out.
                // The tones reach 0.5 at most, so the conversion to 16 bits can't overflow.
                const int16_t v = static_cast<int16_t>(lrint(Pcm16(signal(i, c)) * 32768.0));
                a.data.push_back(static_cast<uint8_t>(v));
                a.data.push_back(static_cast<uint8_t>(v >> 8));
            }
        spec.audio.push_back(a);
    }
    const std::wstring path = dir.Path(L"two.avi");
    ASSERT_GE(fixtures::WriteOdmlAvi(path, spec).riffs.size(), 2u);
    tMEDIA* m = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, nullptr));
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        tTRACK* t = Track(1.0f);
        // Both tracks use the one media object; the stream number in the take is what tells them
        // apart.
        ASSERT_TRUE(t && Event(t, m, 0, kSecond, 0, 1.0f, k));
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
        const Signal& signal = signals[k];
        ExpectWithinOneLsb(Render16(kRate, k ? L"second.wav" : L"first.wav"),
                           [&](int64_t i, int c) { return Pcm16(signal(i, c)); }, kRate);
        // The first stream's track must be gone before the second renders, or both would be in the
        // mix.
        ASSERT_EQ(NK_S_OK, Track_Remove(project, t, 1));
    }
}

TEST_F(TrackRenderTest, MissingAndDamagedMediaPlaySilenceAndTheRestPlays)
{
    // Offline and short media hold the same signal. Half a second of it is wanted, from the short
    // file; if the offline one sounded too, that part would come out doubled.
    Signal good = Tone(0.3, 440, 0.1), lost = Tone(0.3, 880, 0.5), cut = Tone(0.2, 330, 0.9);
    tMEDIA* mg = Media(L"good.wav", kRate, good);
    tMEDIA* mo = Media(L"offline.wav", kRate, lost);
    // The header promises two seconds more than the file holds.
    tMEDIA* md = Media(L"short.wav", kRate / 2, lost, 2LL * kRate * 2 * 2);
    tMEDIA* mc = Media(L"cut.wav", kRate, cut);
    ASSERT_TRUE(mg && mo && md && mc);
    tTRACK* t1 = Track(1.0f);
    tTRACK* t2 = Track(1.0f);
    tTRACK* t3 = Track(1.0f);
    tTRACK* t4 = Track(1.0f);
    Event(t1, mg, 0, kSecond, 0);
    Event(t2, mo, 0, kSecond, 0);
    Event(t3, md, 0, kSecond, 0);
    Event(t4, mc, 0, kSecond, 0);
    // The file itself stays readable on disk; the flag alone must keep the event silent.
    mo->dwFlags |= MEDIAF_OFFLINE;
    for (tTRACK* t : {t1, t2, t3, t4})
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
    uint32_t status = 0;
    auto want = [&](int64_t i, int c) {
        double v = Pcm16(good(i, c)) + Pcm16(cut(i, c));
        // The short file really holds 24000 frames, whatever its header says, and its event runs
        // on in silence after them.
        if (i < kRate / 2)
            v += Pcm16(lost(i, c));
        return v;
    };
    ExpectWithinOneLsb(Render16(kRate, L"lost.wav", &status), want, kRate);
    EXPECT_EQ(0u, status) << "offline media and a short file are no read failures";

    // cut.wav loses everything after its first 0.3 s while it is open: that part reads as silence
    // (never as what memory held before) and the render says so; the other tracks still play.
    HANDLE h = CreateFileW(dir.Path(L"cut.wav").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // Sharing both reading and writing is what lets the file be opened here while the engine still
    // has it open.
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LARGE_INTEGER at;
    // The header and 14400 frames of 4 bytes: 44 + 57600 = 57644 bytes are kept.
    at.QuadPart = 44 + static_cast<int64_t>(kRate) * 3 / 10 * 4;
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h));
    CloseHandle(h);
    ASSERT_EQ(0, AudioEngine_RestartReader());
    auto wantCut = [&](int64_t i, int c) {
        double v = want(i, c);
        // From frame 14400 the cut track adds nothing, while the good and the short one are still
        // wanted in full.
        if (i >= kRate * 3 / 10)
            v -= Pcm16(cut(i, c));
        return v;
    };
    ExpectWithinOneLsb(Render16(kRate, L"cut.wav.out", &status), wantCut, kRate);
    // Exactly this flag and no other. Samples that were there when the file was opened and then
    // vanish count as a failure, unlike the short file above, which never held them.
    EXPECT_EQ(static_cast<uint32_t>(AUDIORENDER_READFAILED), status);
}

TEST_F(TrackRenderTest, TracksReachTheMasterThroughTheirBusAndTheirSends)
{
    Signal sa = Tone(0.3, 200, 0.2), sb = Tone(0.3, 700, 0.8);
    tMEDIA* ma = Media(L"bus_a.wav", kRate, sa);
    tMEDIA* mb = Media(L"bus_b.wav", kRate, sb);
    ASSERT_TRUE(ma && mb);
    {
        CProjectLock lock(project, 1);
        // The bus is added to the project here and to the mixer below; the two must agree for a to
        // reach it.
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_AddStrip(project, 3, 0, 0, 0)));
    }
    ASSERT_EQ(1, BusModel_GetBusCount(project));
    ASSERT_EQ(S_OK, mixer->SetBusCount(1, 0));
    // a feeds bus 1 at 0.5; b plays on the master at 0.8 and sends a quarter of that post-fader to bus 1.
    tTRACK* a = Track(0.5f);
    tTRACK* b = Track(0.8f);
    a->block.audio.nOutputBus = 1;
    // Entry 0 is the send to bus 1. State 0x1 is post-fader, so the amount is taken after the
    // fader: 0.8 * 0.25 = 0.2.
    b->block.audio.aBusSends[0] = {0x1, 0.25f};
    Event(a, ma, 0, kSecond, 0);
    Event(b, mb, 0, kSecond, 0);
    ASSERT_EQ(NK_S_OK, TrackSegments_Build(a, 0));
    ASSERT_EQ(NK_S_OK, TrackSegments_Build(b, 0));
    // The bus feeds the master at unity. So b arrives twice, 0.8 directly and 0.2 through the bus,
    // and 0.8 * 1.25 = 1.0 of it is wanted.
    auto want = [&](int64_t i, int c) { return 0.5 * Pcm16(sa(i, c)) + 0.8 * 1.25 * Pcm16(sb(i, c)); };
    ExpectWithinOneLsb(Render16(kRate / 2, L"bus.wav"), want, kRate / 2);
    // Soloing a leaves b out; its send goes with it.
    a->dwFlags |= TRKF_SOLO;
    // No new segments are needed: the flags are taken up by the next render.
    auto solo = [&](int64_t i, int c) { return 0.5 * Pcm16(sa(i, c)); };
    ExpectWithinOneLsb(Render16(kRate / 2, L"solo.wav"), solo, kRate / 2);
}

// The meters follow what the tracks play: the track buffer's peaks at the play time, whichever
// outputs hear the track; a track nobody meters keeps no levels.
TEST_F(TrackRenderTest, MetersShowEachTrackAtThePlayTime)
{
    Signal sa = Tone(0.5, 300, 0.1), sb = Tone(0.25, 500, 0.4);
    tMEDIA* ma = Media(L"meter_a.wav", kRate, sa);
    tMEDIA* mb = Media(L"meter_b.wav", kRate, sb);
    ASSERT_TRUE(ma && mb);
    {
        CProjectLock lock(project, 1);
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_AddStrip(project, 3, 0, 0, 0)));
    }
    ASSERT_EQ(S_OK, mixer->SetBusCount(1, 0));
    // a plays 0..1 s on the master and sends to bus 1; b plays 0.5..1 s; c is not metered.
    tTRACK* a = Track(0.5f);
    tTRACK* b = Track(1.0f);
    tTRACK* c = Track(1.0f);
    a->block.audio.aBusSends[0] = {0x1, 0.5f};
    Event(a, ma, 0, kSecond, 0);
    Event(b, mb, kSecond / 2, kSecond / 2, 0);
    Event(c, ma, 0, kSecond, 0);
    for (tTRACK* t : {a, b, c})
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
    // Levels are kept for a track with a level user, so the users are added before the render that
    // fills them.
    Track_AddLevelUser(a, 1);
    Track_AddLevelUser(b, 1);
    Render16(kRate, L"meter.wav");

    // Levels are taken before the fader: a has a tone of 0.5 and a fader at 0.5, yet 0.45 to 0.5
    // is wanted and not 0.25. At 0.25 s b has not started and shows 0. The same media sounds on c,
    // but with no level user it shows 0 too.
    struct {
        tTRACK* track;
        int64_t time;
        float low, high;    // the louder channel's level
    } cases[] = {
        {a, kSecond / 4, 0.45f, 0.5f},
        {a, kSecond * 3 / 4, 0.45f, 0.5f},
        {b, kSecond / 4, 0.0f, 0.0f},
        {b, kSecond * 3 / 4, 0.22f, 0.25f},
        {c, kSecond / 4, 0.0f, 0.0f},
    };
    for (const auto& k : cases) {
        // Starts below any real level, so values that were not filled in fail against a low bound
        // of 0 instead of passing as silence.
        float levels[2] = {-1, -1}, peaks[2] = {-1, -1};
        Track_GetRecordLevels(k.track, k.time, levels, peaks);
        const float got = std::max(levels[0], levels[1]);
        EXPECT_GE(got, k.low) << "track " << (k.track == a ? "a" : k.track == b ? "b" : "c") << " at " << k.time;
        EXPECT_LE(got, k.high + 1e-4f) << "track " << (k.track == a ? "a" : k.track == b ? "b" : "c") << " at " << k.time;
        // The held peak can't lie below the level of the same moment.
        EXPECT_GE(std::max(peaks[0], peaks[1]), got);
    }
    EXPECT_EQ(nullptr, c->audioState.pLevelSource);
    // Each user added above is taken away again, so the counts return to where they were.
    Track_AddLevelUser(a, 0);
    Track_AddLevelUser(b, 0);
}

// Gain plans of the output kinds: (routing, send state, send level, muted) -> simplified mode and gain.
TEST_F(TrackRenderTest, GainPlansFollowRoutingSendsAndMute)
{
    tTRACK* t = Track(1.0f);
    ASSERT_TRUE(t);
    // One question to the planner: where the track is routed, which output asks, and the state and
    // level of the send to that output. Bit 0x2 of the state marks the rows whose send is
    // pre-fader.
    struct Case {
        const char* what;
        int32_t routing;
        int32_t bus;         // output asked
        uint32_t sendState;  // of the send to that bus
        float level;
        bool muted;
        int32_t mode;
        float gain;
    } cases[] = {
        {"master, fader only", 0, 0, 0x1, 0.0f, false, GAINPLAN_CONSTANT, 1.0f},
        {"muted on the master", 0, 0, 0x1, 0.0f, true, GAINPLAN_SILENT, 0.0f},
        {"muted, pre-fader send reaches its bus", 0, 2, 0x3, 0.5f, true, GAINPLAN_CONSTANT, 0.5f},
        {"muted, post-fader send does not", 0, 2, 0x1, 0.5f, true, GAINPLAN_SILENT, 0.0f},
        {"own bus with a pre-fader send adds", 2, 2, 0x3, 0.5f, false, GAINPLAN_CONSTANT, 1.5f},
        {"own bus, post-fader send of 0 counts as 1", 2, 2, 0x1, 0.0f, false, GAINPLAN_CONSTANT, 1.0f},
        {"another bus, post-fader send", 0, 3, 0x1, 0.25f, false, GAINPLAN_CONSTANT, 0.25f},
        {"another bus without a send", 0, 3, 0x1, 0.0f, false, GAINPLAN_SILENT, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t->block.audio.nOutputBus = c.routing;
        // Clears the sends the previous row set. A post-fader send at level 0 adds nothing on a
        // bus the track is not routed to.
        for (auto& s : t->block.audio.aBusSends)
            s = {0x1, 0.0f};
        // Buses count from 1 and sends from 0, so bus 2 is entry 1. Output 0 is the master, which
        // has no send.
        if (c.bus >= 1)
            t->block.audio.aBusSends[c.bus - 1] = {c.sendState, c.level};
        t->dwFlags = c.muted ? (t->dwFlags | TRKF_MUTE) : (t->dwFlags & ~TRKF_MUTE);
        tGAINPLAN plan;
        // On its own bus the track's direct path and its send add up: the fader at 1 and a
        // pre-fader send of 0.5 give 1.5. Mute silences the direct path and post-fader sends but
        // not a pre-fader one, which still gives 0.5.
        TrackMix_BuildGainPlan(t, HOSTMSG_TRACKBLOCK, NKMIXER_STEREO, 0x3, c.bus, &plan);
        TrackMix_SimplifyPlan(&plan);
        EXPECT_EQ(c.mode, plan.nMode);
        tENVELOPE* e1;
        tENVELOPE* e2;
        float g = -1;
        TrackMix_PlanToStageGains(&plan, &e1, &e2, &g);
        EXPECT_FLOAT_EQ(c.gain, g);
        // The quick silence test must agree with the full plan. If it called an audible output
        // silent, that track would go missing there.
        EXPECT_EQ(c.mode == GAINPLAN_SILENT, TrackMix_IsOutputSilent(t, HOSTMSG_TRACKBLOCK, NKMIXER_STEREO, 0x3, c.bus) != 0);
    }
}

// The 5.1 master's three groups, asked as the mixer asks them: each gets the law of its group.
TEST_F(TrackRenderTest, SurroundGroupsGetTheirShareOfThePan)
{
    Signal s = Tone(0.4, 250, 0.4);
    tTRACK* t = OneSecondTrack(L"s.wav", s, 0.9f);
    ASSERT_TRUE(t);
    t->block.audio.fPan[0] = 0.3f;
    t->block.audio.fPan[1] = -0.5f;
    t->block.audio.fPan[2] = 0.0f;
    t->block.audio.nSpeakerMask = 0x3F;
    // Asks the engine directly, in the mixer's place: each group is a stereo pair of 32-bit
    // floats, 8 bytes a frame.
    tMIXBLOCK b = {};
    b.nMixerType = NKMIXER_51;
    b.wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    b.wfx.nChannels = 2;
    b.wfx.nSamplesPerSec = kRate;
    b.wfx.wBitsPerSample = 32;
    b.wfx.nBlockAlign = 8;
    b.wfx.nAvgBytesPerSec = kRate * 8;
    b.dRate = 1.0;
    // A render has to be started before track blocks are asked for and ended after the last one,
    // as the end of the test does.
    ASSERT_EQ(0, AudioEngine_Dispatch(&b, HOSTMSG_RENDERSTART, nullptr, 0, nullptr, 0, nullptr, 0));
    const int32_t block = 1024;
    const uint32_t groups[3] = {PANGROUP_FRONT, PANGROUP_CENTRE, PANGROUP_REAR};
    for (int32_t type : {PANTYPE_CONSTANTPOWER, PANTYPE_FILM}) {
        t->block.audio.nPanType = type;
        std::vector<float> out(2 * block);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "type " << type << " group " << groups[k]);
            tPANINPUT in = {0.9f, 0.9f, 0.3f, -0.5f, 0.0f, 0, 0x3F};
            tPANMATRIX mx = {};
            ASSERT_EQ(0, PanLaw_Compute(&in, &mx, type, groups[k]));
            b.dwSpeakerMask = groups[k];
            // Frame 4096, so the source is checked away from its start; the expected samples below
            // use the same position.
            b.nPosition = 4 * block;
            // The buffer starts full of 9s, a value the mix can't reach. A frame the engine skips,
            // or adds to instead of setting, then shows up.
            std::fill(out.begin(), out.end(), 9.0f);
            ASSERT_EQ(block, AudioEngine_Dispatch(&b, HOSTMSG_TRACKBLOCK, nullptr, 0, out.data(), block, nullptr, 0));
            for (int32_t i = 0; i < block; ++i) {
                // These are floats straight from the engine with no 16-bit rounding in between, so
                // the tolerance is far tighter than one step of a file.
                ASSERT_NEAR(Matrixed(mx, s, 4 * block + i, 0), out[2 * i], 2e-6) << i;
                ASSERT_NEAR(Matrixed(mx, s, 4 * block + i, 1), out[2 * i + 1], 2e-6) << i;
            }
        }
    }
    ASSERT_EQ(0, AudioEngine_Dispatch(&b, HOSTMSG_RENDEREND, nullptr, 0, nullptr, 0, nullptr, 0));
}

// The same 5.1 project rendered by the kernel to a six-channel WAV (L R C LFE Ls Rs).
TEST_F(TrackRenderTest, ASurroundProjectRendersToSixChannels)
{
    Signal s = Tone(0.4, 250, 0.4);
    // The project's mode and the mixer's are set separately and must both say 5.1.
    project->audio.nMasterMode = 2;
    ASSERT_EQ(S_OK, mixer->SetMasterMode(NKMIXER_51, 6));
    // The master's pairs to the file's three channel pairs.
    INKMixerStrip* master = nullptr;
    ASSERT_EQ(S_OK, mixer->FindStrip(&master, NKSTRIP_MASTER, 0));
    ASSERT_EQ(S_OK, master->SetOutput(0, NKMASK_FRONT));
    ASSERT_EQ(S_OK, master->SetOutput(1, NKMASK_CENTER));
    ASSERT_EQ(S_OK, master->SetOutput(2, NKMASK_REAR));
    // Every speaker at unity and no LFE crossover: the file holds the pan laws' sums.
    ASSERT_EQ(S_OK, master->SetLevel(1.0, 0x3F));
    project->lowPass.bEnabled = 0;
    master->Release();
    tTRACK* t = OneSecondTrack(L"s51.wav", s, 0.9f);
    ASSERT_TRUE(t);
    t->block.audio.fPan[0] = 0.3f;
    t->block.audio.fPan[1] = -0.5f;
    t->block.audio.fPan[2] = 0.5f;
    t->block.audio.nSpeakerMask = 0x3F;
    t->block.audio.nPanType = PANTYPE_FILM;
    const uint32_t groups[3] = {PANGROUP_FRONT, PANGROUP_CENTRE, PANGROUP_REAR};
    // One matrix for each of the master's pairs, in the order of the file's channel pairs.
    tPANMATRIX mx[3] = {};
    for (int g = 0; g < 3; ++g) {
        tPANINPUT in = {0.9f, 0.9f, 0.3f, -0.5f, 0.5f, 0, 0x3F};
        ASSERT_EQ(0, PanLaw_Compute(&in, &mx[g], PANTYPE_FILM, groups[g]));
    }
    // The pair is c / 2 and the side c % 2: channel 3, the LFE, is the right side of the centre
    // matrix, and channel 4, Ls, the left side of the rear one.
    auto want = [&](int64_t i, int c) { return Matrixed(mx[c / 2], s, i, c % 2); };
    ExpectWithinOneLsb(Render16(kRate / 2, L"s51out.wav", nullptr, 6), want, kRate / 2, 6);
    ASSERT_EQ(S_OK, mixer->SetMasterMode(NKMIXER_STEREO, 2));
}

} // namespace

// A render set up around renders to file: the mix as a render on its own gives it; a selected bus
// that feeds a bus renders by itself without reaching the bus it fed; the end gives the routing
// back, so what plays afterwards is what played before; an end without a begin does nothing.
TEST_F(TrackRenderTest, BeginAndEndSetUpARenderAndGiveTheRoutingBack)
{
    Signal sa = Tone(0.3, 200, 0.2), sb = Tone(0.3, 700, 0.8);
    tMEDIA* ma = Media(L"setup_a.wav", kRate, sa);
    tMEDIA* mb = Media(L"setup_b.wav", kRate, sb);
    ASSERT_TRUE(ma && mb);
    {
        CProjectLock lock(project, 1);
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_AddStrip(project, 3, 0, 0, 0)));
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_AddStrip(project, 3, 0, 0, 0)));
    }
    ASSERT_EQ(S_OK, mixer->SetBusCount(2, 0));
    // Bus 2 feeds bus 1, bus 1 the master; a plays into bus 2, b into bus 1.
    const int32_t toBus1 = BUSROUTE_MASTER | 1;
    // Reads where a bus feeds, with the index from 0, so routing(1) is bus 2. The odd starting
    // value matches none of the routes expected here, so a strip that isn't found fails the check.
    auto routing = [&](int32_t index) {
        INKMixerStrip* s = nullptr;
        int32_t v = 0x7777;
        if (SUCCEEDED(mixer->FindStrip(&s, NKSTRIP_BUS, index)) && s) {
            s->GetOutput(3, &v);
            s->Release();
        }
        return v;
    };
    {
        INKMixerStrip* bus2 = nullptr;
        ASSERT_EQ(S_OK, mixer->FindStrip(&bus2, NKSTRIP_BUS, 1));
        ASSERT_EQ(S_OK, bus2->SetOutput(toBus1, 3));
        bus2->Release();
    }
    // The route is set in the mixer and in the project alike, so that both hold the same one when
    // a render is set up and later undone.
    project->audio.aBusRouting[1] = toBus1;
    ASSERT_EQ(NKROUTE_MASTER, routing(0));
    tTRACK* a = Track(0.5f);
    tTRACK* b = Track(0.8f);
    a->block.audio.nOutputBus = 2;
    b->block.audio.nOutputBus = 1;
    Event(a, ma, 0, kSecond, 0);
    Event(b, mb, 0, kSecond, 0);
    ASSERT_EQ(NK_S_OK, TrackSegments_Build(a, 0));
    ASSERT_EQ(NK_S_OK, TrackSegments_Build(b, 0));
    const int64_t frames = kRate / 4;
    // Strip 0 is the master and strip n is bus n. The bytes are kept instead of samples, since
    // renders before, during and after the setup must be identical.
    auto render = [&](const wchar_t* name, int32_t strip) {
        std::wstring out = dir.Path(name);
        tAUDIORENDERREQUEST q = {0, Time_FromSampleCount(frames, kRate), kRate, 2, 16, 1000, out.c_str(), strip};
        uint32_t status = 0;
        EXPECT_EQ(NK_S_OK, AudioRender_ToWave(project, &q, &status));
        return fixtures::ReadBytes(out);
    };
    // Both tracks reach the master once, a through bus 2 and then bus 1, b through bus 1. Bus 1
    // carries the same sum.
    ExpectWithinOneLsb(Render16(frames, L"setup_mix.wav"),
                       [&](int64_t i, int c) { return 0.5 * Pcm16(sa(i, c)) + 0.8 * Pcm16(sb(i, c)); }, frames);
    const std::vector<uint8_t> mix = render(L"mix0.wav", 0), bus1 = render(L"bus1.wav", 1), bus2 = render(L"bus2.wav", 2);
    ASSERT_EQ(44u + frames * 4, bus1.size());

    // Every bus and the master: the renders are the ones a render on its own gives.
    ASSERT_EQ(NK_S_OK, Transport_BeginRender(project, 0, 0, Time_FromSampleCount(frames, kRate), -1));
    EXPECT_EQ(1, ProjectAudio_IsRendering(project));
    // A second begin is refused while one is open, and the renders after it show that the open one
    // is unharmed.
    EXPECT_EQ(NK_E_UNEXPECTED, ProjectAudio_BeginRender(project, 0, 0, 0, -1));
    EXPECT_EQ(mix, render(L"mix0_set.wav", 0));
    EXPECT_EQ(bus1, render(L"bus1_set.wav", 1));
    EXPECT_EQ(bus2, render(L"bus2_set.wav", 2));
    EXPECT_EQ(1, ProjectAudio_IsRendering(project));
    EXPECT_EQ(NK_S_OK, Transport_EndRender(-1));
    EXPECT_EQ(0, ProjectAudio_IsRendering(project));

    // Bit n of the mask selects bus n: 0x2 is bus 1, 0x4 is bus 2 and 0x6 both.
    struct Row {
        const char* name;
        int32_t mask;
        bool bus1HearsBus2;
    };
    const Row rows[] = {
        {"bus 2 alone: bus 1 no longer hears it", 0x4, false},
        {"bus 1 alone: it still hears bus 2", 0x2, true},
        {"both buses", 0x6, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(NK_S_OK, ProjectAudio_BeginRender(project, 0, 0, Time_FromSampleCount(frames, kRate), r.mask));
        // A selected bus feeds nothing while the setup lasts, so its route reads 0. A bus that
        // isn't selected keeps its route, which is why bus 1 still hears bus 2 in the second row.
        if (r.mask & 0x4) {
            EXPECT_EQ(0, routing(1));
        }
        if (r.mask & 0x2) {
            EXPECT_EQ(0, routing(0));
        }
        EXPECT_EQ(bus2, render(L"bus2_mask.wav", 2));
        const std::vector<uint8_t> got = render(L"bus1_mask.wav", 1);
        if (r.bus1HearsBus2) {
            EXPECT_EQ(bus1, got);
        } else {
            std::vector<double> v;
            for (size_t i = 44; i + 1 < got.size(); i += 2) {
                int16_t x;
                memcpy(&x, got.data() + i, 2);
                v.push_back(x / 32768.0);
            }
            // With bus 2 cut off, just b is left on bus 1, at its fader of 0.8.
            ExpectWithinOneLsb(v, [&](int64_t i, int c) { return 0.8 * Pcm16(sb(i, c)); }, frames);
        }
        // Ends with the mask it began with. Both routes must read as before, and the mix and bus 1
        // must render the reference bytes again; the next row builds on that.
        EXPECT_EQ(NK_S_OK, ProjectAudio_EndRender(project, r.mask));
        EXPECT_EQ(toBus1, routing(1));
        EXPECT_EQ(NKROUTE_MASTER, routing(0));
        EXPECT_EQ(mix, render(L"mix0_after.wav", 0));
        EXPECT_EQ(bus1, render(L"bus1_after.wav", 1));
    }

    // Without a begin the end changes nothing.
    EXPECT_EQ(NK_S_FALSE, Transport_EndRender(0x4));
    EXPECT_EQ(NK_S_FALSE, ProjectAudio_EndRender(project, -1));
    EXPECT_EQ(toBus1, routing(1));
    EXPECT_EQ(bus1, render(L"bus1_noend.wav", 1));
    EXPECT_EQ(NK_E_INVALIDARG, ProjectAudio_BeginRender(nullptr, 0, 0, 0, -1));
    EXPECT_EQ(0, ProjectAudio_IsRendering(project));
}

// A render source carries the range and strip asked for, and the rendering preferences as flags;
// a render asked to run at high priority gives the same file and leaves the thread as it found it.
TEST_F(TrackRenderTest, RenderSourcesCarryTheRenderingPreferences)
{
    struct Row {
        const char* name;
        uint32_t threaded, highPriority, expected;
    };
    const Row rows[] = {
        {"neither", 0, 0, AUDIORENDERF_STEREO},
        {"threaded", 1, 0, AUDIORENDERF_STEREO | AUDIORENDERF_THREADED},
        {"high priority", 0, 1, AUDIORENDERF_STEREO | AUDIORENDERF_HIGHPRIORITY},
        {"both", 1, 1, AUDIORENDERF_STEREO | AUDIORENDERF_THREADED | AUDIORENDERF_HIGHPRIORITY},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        g_Prefs.useThreadedRenderingMixer = r.threaded;
        g_Prefs.useHighPriorityRenderingThread = r.highPriority;
        // A fresh request for each row, so flags from the row before can't carry over.
        tAUDIORENDERREQUEST q = {};
        // The caller passes the stereo flag and the preferences add theirs; the check is for
        // equality, so a stray flag fails as well. Strip -1 asks for the whole mix and comes back
        // as strip 0.
        ASSERT_EQ(NK_S_OK, ProjectAudio_CreateRenderSource(project, &q, -1, AUDIORENDERF_STEREO, 5, 70));
        EXPECT_EQ(r.expected, q.dwFlags);
        EXPECT_EQ(5, q.tStart);
        EXPECT_EQ(70, q.tLength);
        EXPECT_EQ(0, q.nStrip);
    }
    tAUDIORENDERREQUEST bus = {};
    ASSERT_EQ(NK_S_OK, ProjectAudio_CreateRenderSource(project, &bus, 2, 0, 0, 1));
    EXPECT_EQ(2, bus.nStrip);
    EXPECT_EQ(NK_E_INVALIDARG, ProjectAudio_CreateRenderSource(nullptr, &bus, -1, 0, 0, 1));

    Signal s = Tone(0.4, 300, 0.1);
    tMEDIA* m = Media(L"prio.wav", kRate, s);
    ASSERT_TRUE(m);
    tTRACK* t = Track(0.7f);
    Event(t, m, 0, kSecond, 0);
    ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
    const int64_t frames = kRate / 8;
    auto render = [&](const wchar_t* name, uint32_t highPriority) {
        g_Prefs.useHighPriorityRenderingThread = highPriority;
        std::wstring out = dir.Path(name);
        tAUDIORENDERREQUEST q = {};
        EXPECT_EQ(NK_S_OK,
                  ProjectAudio_CreateRenderSource(project, &q, -1, AUDIORENDERF_STEREO, 0, Time_FromSampleCount(frames, kRate)));
        // The format and file are filled in here, after the source was created with its range,
        // strip and flags. The path string must live until the render returns, as the request just
        // points at it.
        q.nRate = kRate;
        q.nChannels = 2;
        q.wBits = 16;
        q.pszFile = out.c_str();
        uint32_t status = 0;
        EXPECT_EQ(NK_S_OK, AudioRender_ToWave(project, &q, &status));
        return fixtures::ReadBytes(out);
    };
    // The render runs on the calling thread, so that thread's priority is read before the first
    // render and again after the one at high priority.
    const int before = GetThreadPriority(GetCurrentThread());
    const std::vector<uint8_t> normal = render(L"prio_normal.wav", 0);
    // 6000 frames of 4 bytes and the header make 24044 bytes, so the comparison below is not
    // between two empty files.
    ASSERT_EQ(44u + frames * 4, normal.size());
    EXPECT_EQ(normal, render(L"prio_high.wav", 1));
    EXPECT_EQ(before, GetThreadPriority(GetCurrentThread()));
}
