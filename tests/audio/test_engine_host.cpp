// The host callback and dispatch: the message table with and without a project, the loop state on
// starts and reverse play, output activity from the third cycle, the per-track engine state the
// model makes and frees, and a simple project rendered by the kernel to a WAV file that equals the
// sum computed here.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <atomic>
#include <thread>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "audio/io/conv_chain.h"
#include "audio/mix/track_render_guard.h"
#include "audio_fixtures.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/param_set.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/event.h"

using namespace audiotest;

namespace {

const double kPi = 3.14159265358979323846;

tMIXBLOCK Block(INKMixer* mixer, int64_t position, double rate = 1.0)
{
    tMIXBLOCK b = {};
    b.pMixer = mixer;
    b.nMixerType = NKMIXER_STEREO;
    b.dwSpeakerMask = 0x3;
    b.wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    b.wfx.nChannels = 2;
    b.wfx.nSamplesPerSec = 48000;
    b.wfx.wBitsPerSample = 32;
    b.wfx.nBlockAlign = 8;
    b.wfx.nAvgBytesPerSec = 48000 * 8;
    b.dRate = rate;
    b.nPosition = position;
    return b;
}

class EngineHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Prefs = g_DefaultPrefs;
        tMODELHOOKS hooks = {};
        hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
        hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
        Model_SetHooks(&hooks);
        ASSERT_EQ(-1, static_cast<int32_t>(AudioEngine_GetThreadId()));
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        EXPECT_EQ(0u, AudioEngine_GetThreadId());
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        ASSERT_EQ(S_OK, Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&transport)));
        project = Project_Create();
        ASSERT_TRUE(project);
        g_CurrentProject = project;
    }
    void TearDown() override
    {
        tNKLOOPPOINT none = {};
        transport->SetLoopPoint(&none);
        g_CurrentProject = nullptr;
        media.clear();
        Project_Destroy(project);
        AudioEngine_Shutdown();
        EXPECT_EQ(-1, static_cast<int32_t>(AudioEngine_GetThreadId()));
        EXPECT_EQ(nullptr, AudioEngine_GetState());
        Model_SetHooks(nullptr);
        mixer->Release();
        transport->Release();
    }
    tMEDIA* Open(const std::wstring& path)
    {
        tMEDIA* m = nullptr;
        int32_t added = 0;
        EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, &added));
        return m;
    }
    tTRACK* AddTrack(float volume, int32_t bus = 0)
    {
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
        if (t) {
            t->block.audio.fVolume = volume;
            t->block.audio.nOutputBus = bus;
        }
        return t;
    }
    void AddEvent(tTRACK* t, tMEDIA* m, int64_t start, int64_t length, int64_t offset)
    {
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, t, start, length));
        tTAKE source{};
        source.nOffset = offset;
        source.nLength = length;
        ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, m, &source, 0, 1, 1));
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
    }

    INKMixer* mixer = nullptr;
    INKTransport* transport = nullptr;
    tPROJECT* project = nullptr;
    fixtures::TempDir dir;
    std::vector<int> media;
};

TEST_F(EngineHostTest, MessagesFollowTheTable)
{
    float buffer[2 * 64] = {};
    tMIXBLOCK b = Block(mixer, 0);
    struct Case {
        int32_t code;
        int32_t result;
    };
    // With a project: nothing to deliver, the pass-through codes and everything else 0.
    const Case cases[] = {{24, NKHOST_SILENT}, {25, NKHOST_SILENT}, {34, 64}, {38, 64}, {27, NKHOST_SILENT},
                          {5, 0}, {8, 0}, {17, 0}, {21, 0}, {30, 0}, {40, 0}, {44, 0}, {48, 0}, {51, 0}, {200, 0},
                          {12, 0}, {36, NKHOST_INPLACE}};
    for (const Case& c : cases)
        EXPECT_EQ(c.result, AudioEngine_HostCallback(&b, c.code, nullptr, 0, buffer, 64, nullptr, 0)) << c.code;
    // Without a current project every message answers 0 and touches nothing.
    g_CurrentProject = nullptr;
    for (int32_t code : {0, 1, 4, 9, 23, 24, 27, 34, 36, 50})
        EXPECT_EQ(0, AudioEngine_HostCallback(&b, code, nullptr, 0, buffer, 64, nullptr, 0)) << code;
    EXPECT_EQ(0, AudioEngine_GetState()->bActive);
    g_CurrentProject = project;
    // Message 50 marks the project changed.
    project->pChangeWord->store(0);
    AudioEngine_HostCallback(&b, 50, nullptr, 0, buffer, 64, nullptr, 0);
    EXPECT_EQ(PRJCHG_ENGINE, project->pChangeWord->load() & PRJCHG_ENGINE);
}

TEST_F(EngineHostTest, StartsStopsLoopsAndOutputActivity)
{
    tENGINESTATE* s = AudioEngine_GetState();
    // Loop frames 4,800 to 9,600 at the kernel's 48 kHz.
    tNKDEVICESETTINGS dev = {NKDEVICE_NULL, 48000, 2, 480, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
    tNKLOOPPOINT loop = {};
    loop.tStart = 1000000;
    loop.tLength = 1000000;
    loop.bLoop = 1;
    transport->SetLoopPoint(&loop);
    // A start after the loop end turns looping off for the run.
    tMIXBLOCK b = Block(mixer, 12000);
    EXPECT_EQ(0, AudioEngine_HostCallback(&b, HOSTMSG_START, nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(1, s->bActive);
    EXPECT_EQ(ENGINEMODE_PLAYBACK, s->nMode);
    EXPECT_EQ(0, s->loop.bLoop);
    EXPECT_EQ(48000u, AudioEngine_GetPlayContext()->nSamplesPerSec);
    EXPECT_EQ(1, s->wfxMono.nChannels);
    EXPECT_EQ(4, s->wfxMono.nBlockAlign);
    // A start inside the loop keeps it; reverse play from before its start suspends it.
    b = Block(mixer, 5000);
    AudioEngine_HostCallback(&b, HOSTMSG_START, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(1, s->loop.bLoop);
    EXPECT_EQ(4800, s->loop.nStartFrames);
    float buffer[2 * 480];
    b = Block(mixer, 4000, -1.0);
    AudioEngine_HostCallback(&b, HOSTMSG_TRACKBLOCK, nullptr, 0, buffer, 480, nullptr, 0);
    EXPECT_EQ(0, s->loop.bLoop);
    EXPECT_EQ(1, s->loop.bLoop2);
    EXPECT_EQ(1, s->bVariableRate);
    b = Block(mixer, 4000, 1.0);
    AudioEngine_HostCallback(&b, HOSTMSG_TRACKBLOCK, nullptr, 0, buffer, 480, nullptr, 0);
    EXPECT_EQ(1, s->loop.bLoop);
    EXPECT_EQ(0, s->loop.bLoop2);
    // Outputs: served ones advance; from the third cycle one never served turns idle.
    ASSERT_EQ(1, s->nBuses);  // the master only
    EXPECT_EQ(960, s->pBuses[0].nServed);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        AudioEngine_HostCallback(&b, HOSTMSG_CYCLE, nullptr, 0, nullptr, 0, nullptr, 0);
        EXPECT_EQ(cycle, AudioEngine_GetCycleCount());
    }
    EXPECT_EQ(0, s->pBuses[0].bIdle);
    EXPECT_EQ(1, s->pBuses[0].nCycles);
    ASSERT_EQ(1, s->nMasterGroups);  // a stereo mixer has one master group, never served here
    EXPECT_EQ(1, s->pMasterGroups[0].bIdle);
    // A pause with the run active stops it; a second pause does nothing; a stop still flushes.
    AudioEngine_HostCallback(&b, HOSTMSG_PAUSE, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(0, s->bActive);
    EXPECT_EQ(nullptr, s->pBuses);
    AudioEngine_HostCallback(&b, HOSTMSG_PAUSE2, nullptr, 0, nullptr, 0, nullptr, 0);
    AudioEngine_HostCallback(&b, HOSTMSG_STOP, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(ENGINEMODE_IDLE, s->nMode);
    // A render runs from 11 to 12, after which the mode stays until the next start.
    AudioEngine_HostCallback(&b, HOSTMSG_RENDERSTART, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(1, AudioEngine_IsRenderActive());
    AudioEngine_HostCallback(&b, HOSTMSG_RENDEREND, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(0, AudioEngine_IsRenderActive());
    EXPECT_EQ(ENGINEMODE_RENDER, s->nMode);
    mixer->CloseDevice();
}

// What a track's buffer must keep: the least served of the outputs that hear it and are not idle.
TEST_F(EngineHostTest, ATrackBufferKeepsWhatItsSlowestAudibleOutputNeeds)
{
    {
        CProjectLock lock(project, 1);
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_AddStrip(project, 3, 0, 0, 0)));
    }
    ASSERT_EQ(S_OK, mixer->SetBusCount(1, 0));
    tTRACK* both = AddTrack(1.0f);          // the master, and bus 1 through a send
    tTRACK* master = AddTrack(1.0f);        // the master only
    tTRACK* none = AddTrack(0.0f);          // heard nowhere
    ASSERT_TRUE(both && master && none);
    both->block.audio.aBusSends[0] = {0x1, 0.5f};
    tENGINESTATE* s = AudioEngine_GetState();
    tMIXBLOCK b = Block(mixer, 0);
    ASSERT_EQ(0, AudioEngine_HostCallback(&b, HOSTMSG_START, nullptr, 0, nullptr, 0, nullptr, 0));
    ASSERT_EQ(2, s->nBuses);
    const int64_t none64 = 0x7FFFFFFFFFFFFFFFLL;
    const struct {
        int64_t master, bus;
        int32_t busIdle;
        int64_t both, masterOnly, nowhere;
    } cases[] = {
        {9600, 4800, 0, 4800, 9600, none64},
        {4800, 9600, 0, 4800, 4800, none64},
        {9600, 4800, 1, 9600, 9600, none64},   // an idle output holds nobody back
    };
    for (const auto& c : cases) {
        s->pBuses[0].nServed = c.master;
        s->pBuses[1].nServed = c.bus;
        s->pBuses[0].bIdle = 0;
        s->pBuses[1].bIdle = c.busIdle;
        EXPECT_EQ(c.both, OutputPos_MinForTrack(s, both));
        EXPECT_EQ(c.masterOnly, OutputPos_MinForTrack(s, master));
        EXPECT_EQ(c.nowhere, OutputPos_MinForTrack(s, none));
    }
    AudioEngine_HostCallback(&b, HOSTMSG_STOP, nullptr, 0, nullptr, 0, nullptr, 0);
    mixer->SetBusCount(0, 0);
}

TEST_F(EngineHostTest, AudioTracksGetTheirEngineStateAndFreeIt)
{
    const int32_t chains = ConvScratch_GetLiveChains();
    tTRACK* t = AddTrack(1.0f);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->audioState.apConvChain[0]);
    EXPECT_TRUE(t->audioState.apConvChain[1]);
    EXPECT_TRUE(t->audioState.pEngineBlock);
    EXPECT_EQ(0, t->audioState.nLive.load());  // made: no longer held
    EXPECT_EQ(chains + 2, ConvScratch_GetLiveChains());
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project, TRACKTYPE_VIDEO, -1, nullptr));
    EXPECT_EQ(nullptr, video->audioState.apConvChain[0]);
    EXPECT_EQ(NK_S_OK, Track_Remove(project, t, 1));
    Project_DestroyRemovedTracks(project);
    EXPECT_EQ(chains, ConvScratch_GetLiveChains());
}

TEST_F(EngineHostTest, TheFirstHoldWhilePlayingWaitsForThePassesOnTheTrack)
{
    tTRACK* t = AddTrack(1.0f);
    ASSERT_TRUE(t);
    tNKDEVICESETTINGS dev = {NKDEVICE_NULL, 48000, 2, 480, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
    ASSERT_EQ(S_OK, transport->Start(NKSTART_REQUEST | NKSTART_PLAY, 0));
    std::atomic<int> passDone{0};
    std::atomic<int> inPass{0};
    std::thread pass([&] {
        CTrackRenderGuard guard(t);
        inPass = 1;
        Sleep(150);
        passDone = 1;
    });
    while (!inPass)
        Sleep(1);
    TrackAudio_HoldRendering(t, 1);
    EXPECT_EQ(1, passDone.load()) << "the hold returned while a pass still used the track";
    pass.join();
    EXPECT_EQ(nullptr, Track_GetForRender(project->pTracks, 0));
    TrackAudio_HoldRendering(t, 1);  // nested: no wait
    TrackAudio_HoldRendering(t, 0);
    EXPECT_EQ(nullptr, Track_GetForRender(project->pTracks, 0));
    TrackAudio_HoldRendering(t, 0);
    EXPECT_EQ(t, Track_GetForRender(project->pTracks, 0));
    EXPECT_EQ(1, static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock)->bRestart);
    TrackAudio_HoldRendering(t, 0);  // never below zero
    EXPECT_EQ(0, t->audioState.nLive.load());
    transport->Stop(0, -1);
    mixer->CloseDevice();
}

// Tracks to the master and a bus, rendered by the kernel; the file equals the sum made here.
TEST_F(EngineHostTest, ASimpleProjectRendersTheSumOfItsTracks)
{
    WavFile f48 = {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32};
    auto a = [](int64_t i, int c) { return 0.3 * sin(2 * kPi * 440 * i / 48000.0 + c); };
    auto b = [](int64_t i, int c) { return 0.25 * sin(2 * kPi * 1000 * i / 48000.0 + 2 * c); };
    std::wstring pa = dir.Path(L"a.wav"), pb = dir.Path(L"b.wav");
    WriteWav(pa, f48, Generate(96000, 2, a));
    WriteWav(pb, f48, Generate(96000, 2, b));
    tMEDIA* ma = Open(pa);
    tMEDIA* mb = Open(pb);
    ASSERT_TRUE(ma && mb);
    // Track 1 at full volume plays a from 0.5 s for 1 s, starting 0.25 s into the file; track 2 at half
    // volume plays b from 0 for 2 s; track 3 is muted.
    tTRACK* t1 = AddTrack(1.0f);
    tTRACK* t2 = AddTrack(0.5f);
    tTRACK* t3 = AddTrack(1.0f);
    AddEvent(t1, ma, 5000000, 10000000, 2500000);
    AddEvent(t2, mb, 0, 20000000, 0);
    AddEvent(t3, ma, 0, 20000000, 0);
    t3->dwFlags |= TRKF_MUTE;
    std::wstring out = dir.Path(L"mix.wav");
    tNKRENDERREQUEST q = {0, 96000, 48000, 2, 1000, out.c_str()};
    ASSERT_EQ(S_OK, mixer->SetBusCount(0, 0));
    ASSERT_EQ(S_OK, mixer->Render(&q));
    std::vector<uint8_t> bytes = fixtures::ReadBytes(out);
    ASSERT_EQ(44u + 96000u * 8u, bytes.size());
    const float* mix = reinterpret_cast<const float*>(bytes.data() + 44);
    for (int64_t i = 0; i < 96000; ++i)
        for (int c = 0; c < 2; ++c) {
            double want = 0.5 * static_cast<float>(b(i, c));
            if (i >= 24000 && i < 72000)
                want += static_cast<float>(a(i - 24000 + 12000, c));
            ASSERT_NEAR(want, mix[i * 2 + c], 1e-6) << "frame " << i << " channel " << c;
        }
    // The same project from 44.1 kHz media: resampled on the way, within the resampler's error.
    WavFile f44 = {WAVE_FORMAT_PCM, 2, 44100, 24};
    auto s44 = [](int64_t i, int c) { return 0.4 * sin(2 * kPi * 700 * i / 44100.0 + c); };
    std::wstring p44 = dir.Path(L"c.wav");
    WriteWav(p44, f44, Generate(88200, 2, s44));
    tMEDIA* mc = Open(p44);
    ASSERT_TRUE(mc);
    tTRACK* t4 = AddTrack(1.0f);
    AddEvent(t4, mc, 0, 20000000, 0);
    t1->dwFlags |= TRKF_MUTE;
    t2->dwFlags |= TRKF_MUTE;
    project->audio.nResampleQuality = 2;
    ASSERT_EQ(S_OK, mixer->Render(&q));
    bytes = fixtures::ReadBytes(out);
    ASSERT_EQ(44u + 96000u * 8u, bytes.size());
    mix = reinterpret_cast<const float*>(bytes.data() + 44);
    double worst = 0;
    for (int64_t i = 200; i < 95800; ++i)
        for (int c = 0; c < 2; ++c)
            worst = fmax(worst, fabs(mix[i * 2 + c] - 0.4 * sin(2 * kPi * 700 * i / 48000.0 + c)));
    EXPECT_LT(worst, 5e-5);
    EXPECT_FALSE(AudioEngine_IsRenderActive());
}

// A bus's automation is heard in a render: a track through bus A, whose row's volume envelope
// holds the bus at full level for the first second and silences it after.
TEST_F(EngineHostTest, ABussesVolumeEnvelopeShapesWhatItsTracksRenderThrough)
{
    WavFile f48 = {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32};
    auto tone = [](int64_t i, int c) { return 0.3 * sin(2 * kPi * 440 * i / 48000.0 + c); };
    std::wstring path = dir.Path(L"tone.wav");
    WriteWav(path, f48, Generate(96000, 2, tone));
    tMEDIA* m = Open(path);
    ASSERT_TRUE(m);
    project->audio.nBusCount = 1;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    tTRACK* t = AddTrack(1.0f, 1);
    AddEvent(t, m, 0, 20000000, 0);
    CBusTrackRow* row = BusTrackRow_Get(BusModel_FindStrip(project, STRIPKIND_BUS, 1));
    ASSERT_NE(nullptr, row);
    CBusParamSet* set = BusTrackRow_GetParamSet(row);
    set->SetAutomationState(AUTOSTATE_WRITE);
    tENVELOPE* volume = set->GetEnvelope(PARAM_VOLUME, 0);
    ASSERT_NE(nullptr, volume);
    {
        CProjectLock lock(project, 1);
        Envelope_SetPointValueAndCurve(volume, 0, 1.0f, ENVCURVE_HOLD);
        Envelope_InsertPoint(BusTrackRow_GetEnvelopeSet(row, 0), volume, 10000000, 0.0f, 0);
    }
    set->SetAutomationState(AUTOSTATE_READ);
    std::wstring out = dir.Path(L"bus.wav");
    tNKRENDERREQUEST q = {0, 96000, 48000, 2, 1000, out.c_str()};
    ASSERT_EQ(S_OK, mixer->Render(&q));
    std::vector<uint8_t> bytes = fixtures::ReadBytes(out);
    ASSERT_EQ(44u + 96000u * 8u, bytes.size());
    const float* mix = reinterpret_cast<const float*>(bytes.data() + 44);
    double early = 0, late = 0;
    for (int64_t i = 0; i < 96000; ++i)
        for (int c = 0; c < 2; ++c) {
            const double v = mix[i * 2 + c];
            if (i < 47000) {
                EXPECT_NEAR(static_cast<float>(tone(i, c)), v, 1e-5) << "frame " << i;
            }
            (i < 48000 ? early : late) += v * v;
        }
    EXPECT_GT(early, 1000.0);
    EXPECT_EQ(0.0, late) << "the bus is silent after its envelope falls to 0";
    mixer->SetBusCount(0, 0);
}

} // namespace
