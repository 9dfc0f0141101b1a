// The metronome: offline renders that ask for it carry a click on every beat of the time format's
// grid and the accent on each measure's first beat (found in the rendered samples, at 44.1 kHz equal
// to the program's own click resources); renders that do not ask, a switch that is off and a loop
// shorter than a beat stay silent; malformed click sounds yield nothing and user files fall back.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/audio_frame.h"
#include "audio/engine/engine_host.h"
#include "audio/engine/metronome.h"
#include "audio_fixtures.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "nklang.h"
#include "project.h"
#include "resources/audio_res.h"

using namespace audiotest;

namespace {

// Checks the metronome in two ways: whole offline renders whose samples are searched for clicks,
// and single blocks asked for straight from the engine's dispatch. The expected clicks are worked
// out here from tempo, beats and ruler offset. Tests set the grid in the project, set the
// preferences, call Metronome_Rebuild to prepare the sounds and then render or dispatch. The
// preferences and the current project are globals, which the fixture sets afresh for each test.
// Times are in units of 100 ns, positions in frames.
constexpr int64_t kSecond = 10000000;

// peak has two uses: in found onsets it is the loudest left sample, in expected ones a mark, 1 for
// an accent and 0 for a plain click.
struct Onset {
    int64_t frame;
    float peak;
};

// Where sound starts after at least 400 frames of silence, and the loudest sample of what follows.
std::vector<Onset> FindOnsets(const std::vector<float>& stereo)
{
    std::vector<Onset> out;
    const int64_t frames = static_cast<int64_t>(stereo.size() / 2);
    // Starts as if silence had gone before, so a click on the very first frame counts as an onset.
    int64_t quiet = 400;
    for (int64_t i = 0; i < frames; ++i) {
        const float v = fmaxf(fabsf(stereo[i * 2]), fabsf(stereo[i * 2 + 1]));
        // A frame is quiet when both sides are below 0.01.
        if (v < 0.01f) {
            ++quiet;
            continue;
        }
        // Shorter gaps belong to the same sound. A click's wave passes through zero many times,
        // and without this limit each crossing would count as a new click.
        if (quiet >= 400) {
            float peak = 0;
            for (int64_t j = i; j < frames && j < i + 1500; ++j)
                peak = fmaxf(peak, fabsf(stereo[j * 2]));
            out.push_back({i, peak});
        }
        quiet = 0;
    }
    return out;
}

// The remainder in C++ takes the sign of a, so frames before the grid's origin would come out
// negative: -1 with a beat of 100 gives 99 here. b must be positive.
int64_t NonNegative(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// The samples of a WAVE resource of the program as float, one channel.
std::vector<float> ResourceSamples(UINT id)
{
    HNKLANG lang = nullptr;
    NkLang_Open(&lang, nullptr, 0, 0);
    HRSRC r = NkFindResource(lang, MAKEINTRESOURCEW(id), L"WAVE");
    // A resource that is not found ends as an empty vector, which callers have to check.
    const uint8_t* p = r ? static_cast<const uint8_t*>(NkLoadResource(lang, r)) : nullptr;
    std::vector<float> out;
    if (p) {
        // The little-endian data size at offset 40 of the header. The top byte is made unsigned
        // before the shift, since a set high bit would not fit an int.
        uint32_t bytes = p[40] | (p[41] << 8) | (p[42] << 16) | (static_cast<uint32_t>(p[43]) << 24);
        // The test on i + 1 leaves out an odd last byte, so a sample is not read half beyond the
        // data.
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
            out.push_back(static_cast<int16_t>(p[44 + i] | (p[45 + i] << 8)) / 32768.0f);
    }
    NkLang_Close(lang);
    return out;
}

class MetronomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests write sound paths and switches into the global preferences, so each one starts
        // from the defaults.
        g_Prefs = g_DefaultPrefs;
        tMODELHOOKS hooks = {};
        hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
        hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
        // The hooks and the engine are in place before the project is created, so anything it
        // makes can already use them. TearDown goes the other way: the project is destroyed while
        // the engine and the hooks still exist.
        Model_SetHooks(&hooks);
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        ASSERT_EQ(S_OK, Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&transport)));
        project = Project_Create();
        ASSERT_TRUE(project);
        g_CurrentProject = project;
        // No buses and no tracks added: what can be heard in a render is the click.
        ASSERT_EQ(S_OK, mixer->SetBusCount(0, 0));
    }
    void TearDown() override
    {
        tNKLOOPPOINT none = {};
        transport->SetLoopPoint(&none);
        mixer->CloseDevice();
        // Cleared before the project is destroyed, so the global does not point at freed memory;
        // the device is closed by then.
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        AudioEngine_Shutdown();
        Model_SetHooks(nullptr);
        mixer->Release();
        transport->Release();
    }
    void SetGrid(double tempo, int beats, int64_t offset)
    {
        project->timeFormat.dTempo = tempo;
        // The beats of a measure go in the high 16 bits and the low 16 stay 4, so 3 beats give
        // 0x00030004.
        project->timeFormat.nTimeSignature = (static_cast<uint32_t>(beats) << 16) | 4;
        project->timeFormat.nOffset = offset;
    }
    std::vector<float> Render(int64_t start, int64_t frames, uint32_t rate, uint32_t flags)
    {
        std::wstring out = dir.Path(L"clicks.wav");
        tNKRENDERREQUEST q = {start, frames, rate, 2, 512, out.c_str(), 32, flags};
        EXPECT_EQ(S_OK, mixer->Render(&q));
        std::vector<uint8_t> bytes = fixtures::ReadBytes(out);
        // Skips the 44-byte header and takes the rest as 32-bit floats. A missing or short file
        // gives an empty vector, so callers check the size.
        std::vector<float> samples((bytes.size() > 44 ? bytes.size() - 44 : 0) / 4);
        if (!samples.empty())
            memcpy(samples.data(), bytes.data() + 44, samples.size() * 4);
        return samples;
    }

    INKMixer* mixer = nullptr;
    INKTransport* transport = nullptr;
    tPROJECT* project = nullptr;
    fixtures::TempDir dir;
};

TEST_F(MetronomeTest, ARenderThatAsksForItClicksOnEveryBeatWithTheAccentOnTheMeasure)
{
    struct Case {
        const char* name;
        double tempo;
        int beats;
        int64_t offset;   // ruler offset, 100 ns
        int64_t start;    // first frame rendered
        uint32_t rate;
    };
    const Case cases[] = {
        {"120 in 4/4 at 48 kHz", 120.0, 4, 0, 0, 48000},
        {"90 in 3/4, ruler moved 0.1 s, from mid-beat", 90.0, 3, kSecond / 10, 30000, 48000},
        {"113 in 4/4: the beat rounds up after the rate change", 113.0, 4, 0, 0, 48000},
        {"a ruler offset later than the start keeps the grid before it", 100.0, 4, kSecond * 3 / 2, 0, 48000},
        {"140 in 7/8 at the click rate", 140.0, 7, 0, 0, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetGrid(c.tempo, c.beats, c.offset);
        g_Prefs.metronomeActive = 1;
        // The sounds are built for 120 in 4 beats in each case, whatever the case's own tempo: the
        // grid in the project has to decide where the clicks fall.
        ASSERT_EQ(NK_S_OK, Metronome_Rebuild(120.0, 4, 1.0, 0, 0, 0));
        ASSERT_EQ(S_OK, Metronome_Enable(1));
        const int64_t frames = 5 * c.rate;
        std::vector<float> out = Render(c.start, frames, c.rate, NKRENDER_METRONOME);
        ASSERT_EQ(static_cast<size_t>(frames) * 2, out.size());
        // The grid: at the click rate a measure of whole beats, at another rate the measure kept and
        // the beat rounded up.
        int64_t beat, measure;
        if (c.rate == METRONOME_CLICKRATE) {
            // 140 with 7 beats: 44100 * 7 * 60 / 140 = 132300 frames a measure, 18900 a beat.
            beat = static_cast<int64_t>(44100.0 * c.beats * 60.0 / c.tempo) / c.beats;
            measure = beat * c.beats;
        } else {
            // 113 with 4 beats at 48 kHz: the measure is cut to 101946 frames, and a quarter of
            // it, 25486.5, is rounded up to a beat of 25487.
            measure = static_cast<int64_t>(c.beats * static_cast<double>(c.rate) * 60.0 / c.tempo);
            beat = (measure + c.beats - 1) / c.beats;
        }
        // The ruler offset in frames, rounded to the nearest: 0.1 s at 48 kHz is 4800.
        const int64_t origin = static_cast<int64_t>(c.offset * 1e-7 * c.rate + 0.5);
        std::vector<Onset> want;
        // An accent is a beat that falls less than one beat into its measure, not just one at its
        // very start. With a rounded beat the two drift apart: four beats of 25487 are 101948, two
        // frames into a measure of 101946.
        for (int64_t f = c.start; f < c.start + frames; ++f)
            if (NonNegative(f - origin, beat) == 0)
                want.push_back({f - c.start, NonNegative(f - origin, measure) < beat ? 1.0f : 0.0f});
        std::vector<Onset> got = FindOnsets(out);
        // Fatal, because the loops below index both lists with one counter.
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i) {
            // One frame of play, as an onset is found where the sound first passes the threshold,
            // which need not be its first sample.
            EXPECT_NEAR(static_cast<double>(want[i].frame), static_cast<double>(got[i].frame), 1.0) << "click " << i;
            if (want[i].peak > 0)
                EXPECT_GT(got[i].peak, 0.65f) << "click " << i << " is no accent";
            else
                EXPECT_LT(got[i].peak, 0.65f) << "click " << i << " is an accent";
        }
        // At the click rate the clicks are the program's own sounds, sample for sample.
        if (c.rate == METRONOME_CLICKRATE) {
            std::vector<float> tick = ResourceSamples(IDW_METRONOME_TICK);
            std::vector<float> accent = ResourceSamples(IDW_METRONOME_ACCENT);
            ASSERT_FALSE(tick.empty());
            for (size_t i = 0; i < want.size(); ++i) {
                // The + 1 below picks the right side; the peaks above were taken from the left, so
                // between them both sides are covered.
                const std::vector<float>& s = want[i].peak > 0 ? accent : tick;
                for (size_t k = 0; k < s.size(); ++k)
                    ASSERT_EQ(s[k], out[(want[i].frame + k) * 2 + 1]) << "click " << i << " frame " << k;
            }
        }
    }
    // A render that does not ask for the metronome, and the switch turned off, give silence.
    for (uint32_t flags : {0u, static_cast<uint32_t>(NKRENDER_METRONOME)}) {
        // The first pass has the switch on but does not ask for the metronome; the second asks
        // with the switch off. Each pass takes away just one of the two conditions.
        if (flags) {
            ASSERT_EQ(S_OK, Metronome_Enable(0));
        }
        std::vector<float> out = Render(0, 96000, 48000, flags);
        EXPECT_TRUE(FindOnsets(out).empty()) << "flags " << flags;
    }
    // Metronome_Enable also writes the preference: it was 1 in the last case.
    EXPECT_EQ(0u, g_Prefs.metronomeActive);
}

TEST_F(MetronomeTest, TheBlockStaysUntouchedWhenThereIsNothingToPlay)
{
    SetGrid(120.0, 4, 0);
    g_Prefs.metronomeActive = 1;
    ASSERT_EQ(NK_S_OK, Metronome_Rebuild(120.0, 4, 1.0, 0, 0, 0));
    tMETRONOME* m = AudioEngine_GetMetronome();
    ASSERT_NE(nullptr, m);
    // Built at the click rate: 120 beats a minute in 4/4.
    EXPECT_EQ(22050, m->nSamplesPerBeat);
    // 44100 * 60 / 120 = 22050 frames a beat, and four of them make the measure.
    EXPECT_EQ(88200, m->nSamplesPerMeasure);
    EXPECT_EQ(44100u, m->wfx.nSamplesPerSec);
    // The metronome's own format is handed back in the mix block, so no rate change comes into
    // these cases.
    WAVEFORMATEX f = m->wfx;
    // The loop's frames come from its times at the device's rate: 10 ms is 441 frames.
    tNKDEVICESETTINGS dev = {NKDEVICE_NULL, 44100, 2, 512, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
    auto loop = [](int64_t start, int64_t length) {
        tNKLOOPPOINT l = {};
        l.tStart = start;
        l.tLength = length;
        l.nReserved = -1;
        l.bLoop = 1;
        return l;
    };
    struct Case {
        const char* name;
        uint32_t active;
        tNKLOOPPOINT loop;
        int64_t position;
        int32_t result;
    };
    const tNKLOOPPOINT shortLoop = loop(kSecond / 100, kSecond * 45 / 100);   // 441 + 19,845 frames
    // The loop runs from 441 for 19845 frames, less than a beat of 22050. Its end, 441 + 19845 =
    // 20286, still counts as inside and is silent; one frame later the metronome plays. The loop
    // of 0.5 s is exactly one beat and not shorter, so it plays too.
    const Case cases[] = {
        {"switched off", 0, {}, 0, NKHOST_SILENT},
        {"a loop shorter than a beat, inside it", 1, shortLoop, 1000, NKHOST_SILENT},
        {"the same loop, at its end", 1, shortLoop, 20286, NKHOST_SILENT},
        {"the same loop, past it", 1, shortLoop, 20287, 256},
        {"a loop of a whole beat", 1, loop(kSecond / 100, kSecond / 2), 1000, 256},
        {"playing", 1, {}, 0, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Prefs.metronomeActive = c.active;
        ASSERT_EQ(S_OK, transport->SetLoopPoint(&c.loop));
        tMIXBLOCK b = {};
        b.pMixer = mixer;
        b.nPosition = c.position;
        b.wfx = f;
        // Each case announces its position before it asks for a block, so that it does not depend
        // on where the case before it stood.
        ASSERT_EQ(0, AudioEngine_Dispatch(&b, HOSTMSG_POSITION, nullptr, 0, nullptr, 0, nullptr, 0));
        // 7.0 stands for untouched and lies far outside the range of a click. A silent answer must
        // leave all 512 floats alone, and an answer of 256 frames must overwrite each of them, the
        // silent parts included.
        std::vector<float> block(512, 7.0f);
        EXPECT_EQ(c.result,
                  AudioEngine_Dispatch(&b, HOSTMSG_METRONOME, nullptr, 0, block.data(), 256, nullptr, 0));
        if (c.result == NKHOST_SILENT)
            EXPECT_EQ(std::vector<float>(512, 7.0f), block);
        else
            EXPECT_EQ(0, std::count(block.begin(), block.end(), 7.0f));
    }
}

TEST_F(MetronomeTest, MalformedClickSoundsYieldNoClick)
{
    // A canonical header: 16-bit mono at 22,050 Hz with 100 frames of a ramp.
    auto wave = [](uint32_t dataSize, uint32_t frames) {
        // The data size in the header is given apart from the frames really appended, so a case
        // can make the two disagree. The ramp rises by 100 a frame up to 9900, well inside 16
        // bits.
        std::vector<uint8_t> b;
        fixtures::PutId(b, "RIFF");
        fixtures::Put32(b, 36 + frames * 2);
        fixtures::PutId(b, "WAVE");
        fixtures::PutId(b, "fmt ");
        fixtures::Put32(b, 16);
        fixtures::Put16(b, WAVE_FORMAT_PCM);
        fixtures::Put16(b, 1);
        fixtures::Put32(b, 22050);
        fixtures::Put32(b, 44100);
        fixtures::Put16(b, 2);
        fixtures::Put16(b, 16);
        fixtures::PutId(b, "data");
        fixtures::Put32(b, dataSize);
        for (uint32_t i = 0; i < frames; ++i)
            fixtures::Put16(b, static_cast<uint16_t>(i * 100));
        return b;
    };
    // The format the clicks are turned into: stereo float at 44100, 8 bytes a frame.
    WAVEFORMATEX click = {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 44100 * 8, 8, 32, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t frames;
    };
    std::vector<uint8_t> noRiff = wave(200, 100);
    noRiff[0] = 'X';
    std::vector<uint8_t> noWave = wave(200, 100);
    noWave[8] = 'X';
    std::vector<uint8_t> header(wave(0, 0));
    // 100 frames at 22,050 Hz become 200 at 44,100. A stated size of 100000 is limited to the 200
    // bytes present, so it gives the same 200 frames; a stated size of 0 gives none, although
    // samples follow.
    const Case cases[] = {
        {"a header and nothing else (44 bytes)", header, 0},
        {"no RIFF at 0", noRiff, 0},
        {"no WAVE at 8", noWave, 0},
        {"a data size of 0", wave(0, 100), 0},
        {"mono at 22,050 Hz: stereo, twice as long", wave(200, 100), 200},
        {"a data size past the end reads what is there", wave(100000, 100), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A made-up pointer that is not null: a call that yields nothing has to set it to null
        // itself, or the check below fails.
        float* buffer = reinterpret_cast<float*>(1);
        EXPECT_EQ(c.frames, Metronome_ClickFromWave(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &buffer, &click));
        EXPECT_EQ(c.frames == 0, buffer == nullptr);
        if (buffer) {
            // Both sides alike, the ramp rising.
            for (int32_t i = 0; i < c.frames; ++i)
                ASSERT_EQ(buffer[i * 2], buffer[i * 2 + 1]);
            // Frames 50 and 150 correspond to about 25 and 75 of the source, so the second must be
            // louder if the order was kept.
            EXPECT_GT(buffer[150 * 2], buffer[50 * 2]);
        }
        // The buffer belongs to the caller once the call returns.
        Mem_Free(buffer);
    }
}

TEST_F(MetronomeTest, UserSoundsAreCutToOneBeatAndFailuresFallBackToTheDefaults)
{
    SetGrid(120.0, 4, 0);   // a beat is 22,050 frames at the click rate
    // One second of mono at 48 kHz, 44100 frames after the rate change and so twice as long as a
    // beat, which forces the cut to 22050.
    WavFile f48 = {WAVE_FORMAT_PCM, 1, 48000, 16};
    const std::wstring longClick = dir.Path(L"long.wav"), shortClick = dir.Path(L"short.wav");
    WriteWav(longClick, f48, Generate(48000, 1, [](int64_t, int) { return 0.5; }));
    WavFile f44 = {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32};
    // Already in the click format, and with opposite signs on the two sides so that a swap or a
    // mix to mono would show.
    WriteWav(shortClick, f44, Generate(1000, 2, [](int64_t, int c) { return c ? -0.25 : 0.25; }));
    const std::wstring missing = dir.Path(L"none.wav");
    // The lengths of the built-in sounds, used below to recognise that a default has taken the
    // place of a file.
    const int32_t tick = static_cast<int32_t>(ResourceSamples(IDW_METRONOME_TICK).size());
    const int32_t accent = static_cast<int32_t>(ResourceSamples(IDW_METRONOME_ACCENT).size());
    struct Case {
        const char* name;
        std::wstring tickFile, accentFile;
        int32_t tickFrames, accentFrames;
        bool tickKept, accentKept;
        uint32_t useDefaults;
    };
    // The useDefaults flag changes just when both files fail. With one missing it stays 0, and the
    // file that did load is still used.
    const Case cases[] = {
        {"both files: a long one is cut to a beat", longClick, shortClick, 22050, 1000, true, true, 0},
        {"one missing: its path is cleared and its default used", shortClick, missing, 1000, accent, true, false, 0},
        {"both missing: the defaults from then on", missing, missing, tick, accent, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, as are the paths, because a rebuild writes to them: it clears
        // the path of a file that fails and may raise the flag.
        g_Prefs.useDefaultTicks = 0;
        g_Prefs.metronomeActive = 1;
        wcscpy(g_Prefs.tickSoundFile, c.tickFile.c_str());
        wcscpy(g_Prefs.accentTickSoundFile, c.accentFile.c_str());
        ASSERT_EQ(NK_S_OK, Metronome_Rebuild(120.0, 4, 1.0, 0, 0, 0));
        // Fetched again after the rebuild instead of being kept from case to case.
        tMETRONOME* m = AudioEngine_GetMetronome();
        EXPECT_EQ(c.tickFrames, m->nTickFrames);
        EXPECT_EQ(c.accentFrames, m->nAccentFrames);
        EXPECT_EQ(c.tickKept, g_Prefs.tickSoundFile[0] != 0);
        EXPECT_EQ(c.accentKept, g_Prefs.accentTickSoundFile[0] != 0);
        EXPECT_EQ(c.useDefaults, g_Prefs.useDefaultTicks);
        // A missing sound must not switch the metronome off.
        EXPECT_EQ(1u, g_Prefs.metronomeActive);
    }
    // The short file's samples as they were, each side its own.
    wcscpy(g_Prefs.tickSoundFile, shortClick.c_str());
    wcscpy(g_Prefs.accentTickSoundFile, shortClick.c_str());
    // The last case left this at 1, which asks for the built-in sounds in place of the files.
    g_Prefs.useDefaultTicks = 0;
    ASSERT_EQ(NK_S_OK, Metronome_Rebuild(120.0, 4, 1.0, 0, 0, 0));
    tMETRONOME* m = AudioEngine_GetMetronome();
    // Fatal, since frame 500 is read from the buffer next.
    ASSERT_EQ(1000, m->nTickFrames);
    EXPECT_FLOAT_EQ(0.25f, m->pTick[500 * 2]);
    EXPECT_FLOAT_EQ(-0.25f, m->pTick[500 * 2 + 1]);
}

} // namespace
