// A strip's stages in the audio engine: input gain, the output stage (levels by group, pan, mute,
// dim, the LFE low-pass) and the folding of a 5.1 master into stereo or mono.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/bus/bus_out.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "audio/mix/audio_pan.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "model/project.h"
#include "model/surround_envelopes.h"
#include "model/track.h"
#include "model/track_levels.h"
#include "include/track.h"
#include "nkengine.h"
#include "signal_measure.h"

namespace {

const double kPi = 3.14159265358979323846;

class BusOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Prefs = g_DefaultPrefs;
        g_Prefs.defaultBusCount = 0;
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        mixer->SetBusCount(0, 0);
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        project = Project_Create();
        ASSERT_TRUE(project);
        project->audio.nBusCount = 2;
        g_CurrentProject = project;
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    }
    void TearDown() override
    {
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        AudioEngine_Shutdown();
        mixer->SetBusCount(0, 0);
        mixer->SetMasterMode(NKMIXER_STEREO, 2);
        mixer->Release();
    }
    tMIXBLOCK Block(INKMixerStrip* strip, uint32_t mask = NKMASK_FRONT, int32_t type = NKMIXER_STEREO)
    {
        tMIXBLOCK b = {};
        b.pMixer = mixer;
        b.pStrip = strip;
        b.nMixerType = type;
        b.dwSpeakerMask = mask;
        b.wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        b.wfx.nChannels = 2;
        b.wfx.nSamplesPerSec = 48000;
        b.wfx.wBitsPerSample = 32;
        b.wfx.nBlockAlign = 8;
        b.wfx.nAvgBytesPerSec = 48000 * 8;
        b.dRate = 1.0;
        return b;
    }
    INKMixerStrip* Strip(int32_t kind, int32_t index)
    {
        INKMixerStrip* s = nullptr;
        return SUCCEEDED(mixer->FindStrip(&s, kind, index)) ? s : nullptr;
    }
    tPROJECT* project = nullptr;
    INKMixer* mixer = nullptr;
};

TEST_F(BusOutTest, OutputStagesApplyLevelsPanMuteAndDim)
{
    INKMixerStrip* master = Strip(NKSTRIP_MASTER, 0);
    INKMixerStrip* busA = Strip(NKSTRIP_BUS, 0);
    INKMixerStrip* busB = Strip(NKSTRIP_BUS, 1);
    ASSERT_TRUE(master && busA && busB);
    // Bus B feeds bus A (no hardware output); bus A goes to a port (hardware).
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 1, 0, STRIPKIND_BUS, 3, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 2, static_cast<int32_t>(0x80000001u), STRIPKIND_BUS, 3, 0));
    tENGINESTATE* state = AudioEngine_GetState();
    struct Row {
        const char* name;
        INKMixerStrip* strip;
        void (*setup)(INKMixerStrip* s);
        int32_t mode;
        int32_t result;
        float left, right;   // of a block of (1, 1)
    };
    const Row rows[] = {
        {"levels per channel", master, [](INKMixerStrip* s) { s->SetLevel(0.5, 1); }, ENGINEMODE_PLAYBACK,
         NKHOST_INPLACE, 0.5f, 1.0f},
        {"dim while playing on a hardware output", master,
         [](INKMixerStrip*) { g_Prefs.dimMixerOutput = 1; }, ENGINEMODE_PLAYBACK, NKHOST_INPLACE, 0.1f, 0.1f},
        {"no dim during a render", master, [](INKMixerStrip*) { g_Prefs.dimMixerOutput = 1; }, ENGINEMODE_RENDER,
         NKHOST_INPLACE, 1.0f, 1.0f},
        {"a bus to a port is dimmed too", busA, [](INKMixerStrip*) { g_Prefs.dimMixerOutput = 1; },
         ENGINEMODE_PLAYBACK, NKHOST_INPLACE, 0.1f, 0.1f},
        {"a bus feeding a bus is never dimmed and pans as a balance", busB,
         [](INKMixerStrip* s) {
             g_Prefs.dimMixerOutput = 1;
             tNKPAN pan = {-1, 0, 1, 0, 0, 0};
             s->SetPan(&pan, 2);
         },
         ENGINEMODE_PLAYBACK, NKHOST_INPLACE, 1.0f, 0.0f},
        {"a muted bus is silent", busB, [](INKMixerStrip* s) { s->SetMute(1); }, ENGINEMODE_PLAYBACK, NKHOST_INPLACE,
         0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        g_Prefs.dimMixerOutput = 0;
        for (INKMixerStrip* s : {master, busA, busB}) {
            s->SetLevel(1.0, 0xFF);
            s->SetMute(0);
            tNKPAN centre = {0, 0, 1, 0, 0, 0};
            s->SetPan(&centre, 0);
        }
        r.setup(r.strip);
        state->nMode = r.mode;
        std::vector<float> block(2 * 64, 1.0f);
        tMIXBLOCK b = Block(r.strip);
        EXPECT_EQ(r.result, BusOut_ProcessBlock(state, project, &b, block.data(), 64));
        EXPECT_NEAR(r.left, block[10], 1e-6);
        EXPECT_NEAR(r.right, block[11], 1e-6);
    }
    state->nMode = ENGINEMODE_IDLE;
    g_Prefs.dimMixerOutput = 0;

    // The input gain: both input levels, answered as done in place.
    busA->SetInputLevel(0.25, 2);
    std::vector<float> block(2 * 16, 1.0f);
    tMIXBLOCK b = Block(busA);
    EXPECT_EQ(NKHOST_INPLACE, BusOut_ApplyStripGain(&b, block.data(), 16));
    EXPECT_EQ(1.0f, block[0]);
    EXPECT_EQ(0.25f, block[1]);
    // A strip taken out of the mixer silences its block.
    INKMixerStrip* gone = busB;
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 2, STRIPKIND_BUS, 0));
    b = Block(gone);
    EXPECT_EQ(NKHOST_SILENT, BusOut_ProcessBlock(state, project, &b, block.data(), 16));
    EXPECT_EQ(0.0f, block[0]);
    for (INKMixerStrip* s : {master, busA, busB})
        s->Release();
}

// The bus track row's automation is heard in the output stage: the automated volume and pan as
// values or envelopes, and the mute as a switch or as runs of its envelope.
TEST_F(BusOutTest, TheOutputStageFollowsTheBusRowsAutomation)
{
    INKMixerStrip* busB = Strip(NKSTRIP_BUS, 1);
    ASSERT_TRUE(busB);
    // Bus B feeds bus A: no hardware output, so it pans.
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 2, static_cast<int32_t>(0x80000001u), STRIPKIND_BUS, 3, 0));
    CBusTrackRow* row = BusTrackRow_Get(BusModel_FindStrip(project, STRIPKIND_BUS, 2));
    ASSERT_NE(nullptr, row);
    CBusParamSet* set = BusTrackRow_GetParamSet(row);
    tENVELOPESET* envelopes = BusTrackRow_GetEnvelopeSet(row, 0);
    tENGINESTATE* state = AudioEngine_GetState();
    state->nMode = ENGINEMODE_PLAYBACK;
    // An envelope of the kind with a first value and, from frame 480 (10 ms at 48 kHz), a second.
    auto envelope = [&](int32_t type, float first, float second) {
        set->SetAutomationState(AUTOSTATE_WRITE);
        tENVELOPE* e = set->GetEnvelope(type, 0);
        ASSERT_NE(nullptr, e);
        CProjectLock lock(project, 1);
        Envelope_SetValueAt(e, 0, first);
        Envelope_SetPointValueAndCurve(e, 0, first, ENVCURVE_HOLD);
        Envelope_InsertPoint(envelopes, e, 100000, second, 0);
        Envelope_SetPointValueAndCurve(e, 100000, second, ENVCURVE_HOLD);
    };
    struct Case {
        const char* name;
        std::function<void()> setup;
        float early[2], late[2];   // frames 100 and 700 of a block of (1, 1)
    };
    const Case cases[] = {
        {"no automation", [] {}, {1, 1}, {1, 1}},
        {"the automated volume's value", [&] { set->SetValue(PARAM_VOLUME, 0, 0, 0.25f); }, {0.25f, 0.25f},
         {0.25f, 0.25f}},
        {"the volume envelope", [&] { envelope(PARAM_VOLUME, 0.5f, 0.0f); }, {0.5f, 0.5f}, {0, 0}},
        {"the automated pan as an offset", [&] { set->SetValue(PARAM_PAN, 0, 0, -1.0f); }, {1, 0}, {1, 0}},
        {"the mute switch", [&] { set->SetValue(PARAM_MUTE, 0, 0, 1.0f); }, {0, 0}, {0, 0}},
        {"a mute envelope silences its run at 0", [&] { envelope(PARAM_MUTE, 1.0f, 0.0f); }, {1, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        busB->SetLevel(1.0, 0xFF);
        tNKPAN centre = {0, 0, 1, 0, 0, 0};
        busB->SetPan(&centre, 2);
        {
            CProjectLock lock(project, 1);
            for (int32_t kind : {ENVKIND_VOLUME, ENVKIND_PAN, ENVKIND_MUTE})
                EnvelopeSet_RemoveKind(envelopes, nullptr, kind);
        }
        set->SetAutomationState(AUTOSTATE_OFF);
        set->SetValue(PARAM_VOLUME, 0, 0, 1.0f);
        set->SetValue(PARAM_PAN, 0, 0, 0.0f);
        set->SetValue(PARAM_MUTE, 0, 0, 0.0f);
        c.setup();
        set->SetAutomationState(AUTOSTATE_READ);
        std::vector<float> block(2 * 960, 1.0f);
        tMIXBLOCK b = Block(busB);
        EXPECT_EQ(NKHOST_INPLACE, BusOut_ProcessBlock(state, project, &b, block.data(), 960));
        EXPECT_NEAR(c.early[0], block[200], 1e-5);
        EXPECT_NEAR(c.early[1], block[201], 1e-5);
        EXPECT_NEAR(c.late[0], block[1400], 1e-5);
        EXPECT_NEAR(c.late[1], block[1401], 1e-5);
    }
    state->nMode = ENGINEMODE_IDLE;
    busB->Release();
}

// In 5.1 a bus that feeds the master is placed by its surround pan as it is mixed in: the output
// stage leaves its pan alone, and the mix puts it front or rear, left or right, by the strip's pan,
// the row's automated values and its pan envelope.
TEST_F(BusOutTest, ABusFeedingAFiveOneMasterIsMixedAtItsSurroundPosition)
{
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    INKMixerStrip* busA = Strip(NKSTRIP_BUS, 0);
    ASSERT_TRUE(busA);
    CBusTrackRow* row = BusTrackRow_Get(BusModel_FindStrip(project, STRIPKIND_BUS, 1));
    ASSERT_NE(nullptr, row);
    CBusParamSet* set = BusTrackRow_GetParamSet(row);
    tENGINESTATE* state = AudioEngine_GetState();
    state->nMode = ENGINEMODE_PLAYBACK;

    // The output stage keeps a panned bus's block whole: the pan is the surround mix's.
    tNKPAN left = {-1, 0, 1, 0, 1, 0};
    busA->SetPan(&left, PANTYPE_BALANCE0);
    std::vector<float> block(2 * 64, 1.0f);
    tMIXBLOCK b = Block(busA, NKMASK_FRONT, NKMIXER_51);
    EXPECT_EQ(NKHOST_INPLACE, BusOut_ProcessBlock(state, project, &b, block.data(), 64));
    EXPECT_EQ(1.0f, block[10]);
    EXPECT_EQ(1.0f, block[11]);

    struct Case {
        const char* name;
        float x, y;              // the strip's pan
        std::function<void()> setup;
        float early[6], late[6];   // frames 100 and 700 of the 5.1 block, (1, 1) in
        float tolerance = 1e-4f;
    };
    const Case cases[] = {
        {"front", 0, 1, [] {}, {1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}},
        {"rear", 0, -1, [] {}, {0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1}},
        {"the row's automated front-back moves it back", 0, 0,
         [&] { set->SetValue(PARAM_SURROUNDY, 0, 0, -1.0f); }, {0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1}},
        {"a pan envelope from left to right", 0, 1,
         [&] {
             set->SetAutomationState(AUTOSTATE_WRITE);
             tENVELOPE* e = set->GetEnvelope(PARAM_PAN, 0);
             ASSERT_NE(nullptr, e);
             CProjectLock lock(project, 1);
             // Pan envelope values run opposite to the pan: +1 is full left.
             Envelope_SetPointValueAndCurve(e, 0, 1.0f, ENVCURVE_HOLD);
             Envelope_InsertPoint(BusTrackRow_GetEnvelopeSet(row, 0), e, 100000, -1.0f, 0);
             Envelope_SetPointValueAndCurve(e, 100000, -1.0f, ENVCURVE_HOLD);
         },
         // Between its points the position follows a smoothed path: near, not at, full left.
         {2, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tNKPAN pan = {c.x, c.y, 1, 0, 0, 0};
        busA->SetPan(&pan, PANTYPE_ADDCHANNELS);
        {
            CProjectLock lock(project, 1);
            EnvelopeSet_RemoveKind(BusTrackRow_GetEnvelopeSet(row, 0), nullptr, ENVKIND_PAN);
        }
        set->SetAutomationState(AUTOSTATE_OFF);
        set->SetValue(PARAM_PAN, 0, 0, 0.0f);
        set->SetValue(PARAM_SURROUNDY, 0, 0, 0.0f);
        set->SetValue(PARAM_CENTER, 0, 0, 0.0f);
        c.setup();
        set->SetAutomationState(AUTOSTATE_READ);
        std::vector<float> src(2 * 960, 1.0f), dst(6 * 960, 0.0f);
        tMIXBLOCK m = Block(busA, NKMASK_FRONT, NKMIXER_51);
        EXPECT_EQ(NKHOST_INPLACE, Bus_MixCallback(&m, dst.data(), src.data(), 960));
        for (int ch = 0; ch < 6; ++ch) {
            SCOPED_TRACE(ch);
            EXPECT_NEAR(c.early[ch], dst[100 * 6 + ch], c.tolerance);
            EXPECT_NEAR(c.late[ch], dst[700 * 6 + ch], c.tolerance);
        }
    }
    // A stereo master leaves the mix to the mixer.
    std::vector<float> src(2 * 16, 1.0f), dst(6 * 16, 0.0f);
    tMIXBLOCK stereo = Block(busA);
    EXPECT_EQ(0, Bus_MixCallback(&stereo, dst.data(), src.data(), 16));
    state->nMode = ENGINEMODE_IDLE;
    busA->Release();
}

// A bus's speaker mask acts in the surround mix as a track's does: a speaker switched off gets
// nothing of the bus, a mask of the LFE alone feeds the LFE only, and a value that is no mask
// stands for the default speakers.
TEST_F(BusOutTest, ABussSpeakerMaskSilencesTheSpeakersSwitchedOff)
{
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    INKMixerStrip* busA = Strip(NKSTRIP_BUS, 0);
    ASSERT_TRUE(busA);
    tMIXERSTRIP* strip = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_NE(nullptr, strip);
    CBusParamSet* set = BusTrackRow_GetParamSet(BusTrackRow_Get(strip));
    ASSERT_NE(nullptr, set);
    set->SetValue(PARAM_CENTER, 0, 0, 1.0f);
    tENGINESTATE* state = AudioEngine_GetState();
    state->nMode = ENGINEMODE_PLAYBACK;
    // FL, FR, C, LFE, RL, RR of frame 200 of a mix of (1, 1), centred, with the strip's mask value.
    auto render = [&](double mask) {
        tNKPAN pan = {0, 0, 1, 0, 1, mask};
        busA->SetPan(&pan, PANTYPE_ADDCHANNELS);
        std::vector<float> src(2 * 400, 1.0f), dst(6 * 400, 0.0f);
        tMIXBLOCK m = Block(busA, NKMASK_FRONT, NKMIXER_51);
        EXPECT_EQ(NKHOST_INPLACE, Bus_MixCallback(&m, dst.data(), src.data(), 400));
        return std::vector<float>(dst.begin() + 200 * 6, dst.begin() + 201 * 6);
    };
    const std::vector<float> all = render(0x3F);
    for (int ch = 0; ch < 6; ++ch)
        ASSERT_GT(all[ch], 0.1f) << "every speaker takes part at the centre, channel " << ch;
    const struct {
        const char* name;
        double value;
        uint32_t speakers;   // the channels that keep their share, bit n for channel n
    } cases[] = {
        {"all six", 0x3F, 0x3F},
        {"front right off", 0x3D, 0x3D},
        {"centre and rear left off", 0x2B, 0x2B},
        {"LFE only", 0x8, 0x8},
        {"no value: the default speakers, no LFE", 0, 0x37},
        {"a fraction is no mask", 0.5, 0x37},
        {"bits above the speakers are no mask", 0x1000, 0x37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> got = render(c.value);
        for (int ch = 0; ch < 6; ++ch)
            EXPECT_FLOAT_EQ((c.speakers >> ch) & 1 ? all[ch] : 0.0f, got[ch]) << "channel " << ch;
    }
    // The model's edits reach the mix: LFE only, then the front pair switched off.
    render(0);
    ASSERT_EQ(1, MixerStrip_SetSpeakerMask(project, strip, 0x8));
    std::vector<float> dst(6 * 400, 0.0f), src(2 * 400, 1.0f);
    tMIXBLOCK m = Block(busA, NKMASK_FRONT, NKMIXER_51);
    Bus_MixCallback(&m, dst.data(), src.data(), 400);
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_FLOAT_EQ(ch == 3 ? all[3] : 0.0f, dst[200 * 6 + ch]) << "LFE only, channel " << ch;
    ASSERT_EQ(1, MixerStrip_SetSpeakerMask(project, strip, 0x3C));
    std::fill(dst.begin(), dst.end(), 0.0f);
    Bus_MixCallback(&m, dst.data(), src.data(), 400);
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_FLOAT_EQ(ch >= 2 ? all[ch] : 0.0f, dst[200 * 6 + ch]) << "front off, channel " << ch;
    state->nMode = ENGINEMODE_IDLE;
    busA->Release();
}

TEST_F(BusOutTest, TheLfeOfASurroundGroupIsLowPassedAndTheRestIsNot)
{
    project->lowPass.bEnabled = 1;
    project->lowPass.nCutoffHz = 120;
    project->lowPass.nOrder = 2;   // "Best"
    INKMixerStrip* master = Strip(NKSTRIP_MASTER, 0);
    tENGINESTATE* state = AudioEngine_GetState();
    // 30 Hz and 2 kHz on both channels of the centre/LFE group and of the front group.
    const int32_t n = 9600;
    std::vector<float> low(2 * n), high(2 * n);
    for (int32_t i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c) {
            low[i * 2 + c] = static_cast<float>(0.5 * sin(2 * kPi * 30 * i / 48000.0));
            high[i * 2 + c] = static_cast<float>(0.5 * sin(2 * kPi * 2000 * i / 48000.0));
        }
    auto rms = [&](const std::vector<float>& v, int c) {
        double sum = 0;
        for (int32_t i = n / 2; i < n; ++i)
            sum += v[i * 2 + c] * v[i * 2 + c];
        return sqrt(sum / (n / 2));
    };
    const double in = 0.5 / sqrt(2.0);
    for (uint32_t mask : {NKMASK_CENTER, NKMASK_FRONT}) {
        SCOPED_TRACE(mask);
        std::vector<float> a = low, z = high;
        tMIXBLOCK b = Block(master, mask, NKMIXER_51);
        // Each signal from a fresh filter, in blocks as the engine hands them.
        for (std::vector<float>* v : {&a, &z}) {
            Mem_Free(project->lowPass.pFilter);
            project->lowPass.pFilter = nullptr;
            for (int32_t at = 0; at < n; at += 480)
                BusOut_ProcessBlock(state, project, &b, v->data() + at * 2, 480);
        }
        EXPECT_NEAR(in, rms(a, 0), 0.01 * in) << "the centre passes";
        EXPECT_NEAR(in, rms(z, 0), 0.01 * in) << "the centre passes";
        EXPECT_NEAR(in, rms(a, 1), 0.05 * in) << "30 Hz passes";
        if (mask == NKMASK_CENTER)
            EXPECT_LT(rms(z, 1), in * 1e-4) << "2 kHz on the LFE is gone (8th order)";
        else
            EXPECT_NEAR(in, rms(z, 1), 0.01 * in) << "the front is untouched";
    }
    master->Release();
}

TEST_F(BusOutTest, AFiveOneBlockFoldsIntoStereoAndMonoAtTheDownmixRatios)
{
    WAVEFORMATEX six = {WAVE_FORMAT_IEEE_FLOAT, 6, 48000, 48000 * 24, 24, 32, 0};
    WAVEFORMATEX two = six, one = six, four = six;
    two.nChannels = 2;
    one.nChannels = 1;
    four.nChannels = 4;
    struct Row {
        const char* name;
        float frame[6];
        float left, right, mono;
    };
    const Row rows[] = {
        {"front", {1, 0.5f, 0, 0, 0, 0}, 1.0f, 0.5f, 0.75f},
        {"rear at 0.707", {0, 0, 0, 0, 1, 1}, 0.707f, 0.707f, 0.707f},
        {"centre on both sides, LFE dropped in stereo", {0, 0, 1, 1, 0, 0}, 0.707f, 0.707f, 0.707f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        float stereo[2] = {0.25f, 0.25f}, mono[1] = {0};
        ASSERT_EQ(0, Mixer_ChannelConvertCallback(&two, stereo, &six, r.frame, 1));
        EXPECT_NEAR(0.25f + r.left, stereo[0], 1e-6);
        EXPECT_NEAR(0.25f + r.right, stereo[1], 1e-6);
        ASSERT_EQ(0, Mixer_ChannelConvertCallback(&one, mono, &six, r.frame, 1));
        EXPECT_NEAR(r.mono, mono[0], 1e-6);
    }
    float out[4] = {};
    const float frame[6] = {};
    EXPECT_EQ(1, Mixer_ChannelConvertCallback(&four, out, &six, frame, 1));
    EXPECT_EQ(1, Mixer_ChannelConvertCallback(&two, out, &two, frame, 1));

    // A 5.1 master rendered to a stereo file goes through the fold.
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    EXPECT_EQ(NKMIXER_51, mixer->GetMixerType());
}

TEST_F(BusOutTest, AMeteredTrackShowsThePeaksItPlayedAndNothingElse)
{
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project, TRACKTYPE_VIDEO, -1, nullptr));
    float levels[2] = {9, 9}, peaks[2] = {9, 9};
    EXPECT_EQ(NK_S_FALSE, Track_GetRecordLevels(video, 0, levels, peaks));
    std::vector<float> block(2 * 480);
    for (int32_t i = 0; i < 480; ++i) {
        block[i * 2] = i == 7 ? -0.5f : 0.1f;
        block[i * 2 + 1] = 0.25f;
    }
    // Without a meter nothing is kept.
    TrackAudio_NoteLevels(t, 48000, 48000, block.data(), 480, 2);
    EXPECT_EQ(nullptr, t->audioState.pLevelSource);
    EXPECT_EQ(NK_S_FALSE, Track_GetRecordLevels(t, 10000000, levels, peaks));
    EXPECT_EQ(0.0f, levels[0]);
    Track_AddLevelUser(t, 1);
    TrackAudio_NoteLevels(t, 48000, 48000, block.data(), 480, 2);
    ASSERT_NE(nullptr, t->audioState.pLevelSource);
    struct Row {
        const char* name;
        int64_t time;
        NKRESULT result;
        float level[2], peak[2];
    };
    const Row rows[] = {
        {"inside the block", 10050000, NK_S_OK, {0.5f, 0.25f}, {0.5f, 0.25f}},
        {"after it: the peak holds", 15000000, NK_S_FALSE, {0, 0}, {0.5f, 0.25f}},
        {"long after it", 30000000, NK_S_FALSE, {0, 0}, {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.result, Track_GetRecordLevels(t, r.time, levels, peaks));
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(r.level[c], levels[c]);
            EXPECT_EQ(r.peak[c], peaks[c]);
        }
    }
    // Armed and stopped it shows its record input, which does not exist here; monitoring its input
    // it shows what it played.
    t->dwFlags |= TRKF_ARMED;
    EXPECT_EQ(NK_S_FALSE, Track_GetRecordLevels(t, 10050000, levels, peaks));
    EXPECT_EQ(0.0f, levels[0]);
    t->audioState.dwAudioFlags |= TRKAUDIO_MONITOR;
    g_Prefs.recordInputMonitoring = 1;
    EXPECT_EQ(NK_S_OK, Track_GetRecordLevels(t, 10050000, levels, peaks));
    EXPECT_EQ(0.5f, levels[0]);
    Track_AddLevelUser(t, 0);
    EXPECT_EQ(NK_S_FALSE, Track_GetRecordLevels(t, 10050000, levels, peaks));
}

} // namespace
