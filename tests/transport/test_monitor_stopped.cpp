// Record input monitoring while the transport stands: the engine runs the live input alone (no
// track blocks, the position still), playback takes over and gives it back, and armed tracks'
// meters show their input while monitoring and while recording; the position poll redraws them.
#include "transport_fixture.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "audio/engine/engine_host.h"
#include "audio/engine/track_mix.h"
#include "audio/mix/audio_pan.h"
#include "audio/record/recorder.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "model/bus_strips.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/track_levels.h"
#include "project.h"
#include "track.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

using namespace transporttest;

namespace {

constexpr int64_t kSecond = 10000000;

int g_RecordMeterDraws;
std::vector<int64_t> g_MixerMeterTimes;

bool Has(const std::vector<int32_t>& codes, int32_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

size_t Count(const std::vector<int32_t>& codes, int32_t code)
{
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
}

class MonitorStoppedTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        NkRecordPort_CloseAll();
        wcscpy(project->szRecordFolder, dir.Root().c_str());
        ASSERT_EQ(S_OK, NkRecordPort_OpenTone(0, 0, 2, 1000.0, 0.5));
        ASSERT_EQ(S_OK, NkRecordPort_OpenTone(1, 0, 2, 500.0, 0.25));
        g_RecordMeterDraws = 0;
        g_MixerMeterTimes.clear();
        tTRANSPORTHOOKS h = *Transport_GetHooks();
        h.pfnDrawRecordMeters = [](tTRACKVIEW*) { ++g_RecordMeterDraws; };
        h.pfnUpdateMixerMeters = [](int64_t play, int64_t) { g_MixerMeterTimes.push_back(play); };
        Transport_SetHooks(&h);
    }
    void TearDown() override
    {
        TransportTest::TearDown();
        NkRecordPort_CloseAll();
    }
    tTRACK* ArmedTrack(int32_t port, bool monitor, float volume)
    {
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, L"Mic"));
        if (!t)
            return nullptr;
        t->block.audio.nRecordPort = port;
        t->block.audio.fVolume = volume;
        if (monitor)
            t->audioState.dwAudioFlags |= TRKAUDIO_MONITOR;
        EXPECT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
        return t;
    }
    tTRACKVIEW* View() { return Transport_GetHooks()->pfnMainView(); }
};

} // namespace

// Stopped and monitoring, the device plays the armed, monitored tracks' input through fader and
// pan law, while the position stands and no track block or start is asked for; stopping the
// monitoring stops the engine.
TEST_F(MonitorStoppedTest, MonitoringWhileStoppedHearsTheInputAlone)
{
    tTRACK* t = ArmedTrack(0, true, 0.5f);
    ASSERT_NE(nullptr, t);
    INKMixerStrip* master = nullptr;
    ASSERT_EQ(S_OK, mixer->FindStrip(&master, NKSTRIP_MASTER, 0));
    tPANINPUT in = {};
    in.fGainL = in.fGainR = 0.5f;
    tPANMATRIX law = {0.5f, 0.5f, 0.0f, 0.0f};
    PanLaw_Compute(&in, &law, t->block.audio.nPanType, PANGROUP_STEREO);
    ASSERT_EQ(S_OK, transport->SetCurrentPos(kSecond));
    struct Case {
        const char* what;
        bool monitor, muted;
        uint32_t mode;   // of the monitor word: 1 on, 2 only while recording
        float peak;
    };
    const Case cases[] = {
        {"monitoring", true, false, 1, 0.5f * (law.fLL + law.fRL)},
        {"muted", true, true, 1, 0.0f},
        {"monitor switch off", false, false, 0, 0.0f},
        {"monitoring only while recording", true, false, 2, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t->dwFlags = c.muted ? t->dwFlags | TRKF_EFFECTIVEMUTE : t->dwFlags & ~TRKF_EFFECTIVEMUTE;
        t->audioState.dwAudioFlags = c.monitor ? t->audioState.dwAudioFlags | TRKAUDIO_MONITOR
                                               : t->audioState.dwAudioFlags & ~TRKAUDIO_MONITOR;
        t->audioState.dwAudioFlags = (t->audioState.dwAudioFlags & ~TRKAUDIO_MONITORMODE) | (c.mode << 2);
        ClearHostCodes();
        ASSERT_EQ(NK_S_OK, Transport_StartRecMonitor(project, View()));
        // Ten engine cycles of the live input.
        ASSERT_TRUE(PumpUntil([&] { return Count(HostCodes(), HOSTMSG_CYCLE) >= 10; }, 20000));
        EXPECT_FALSE(Transport_IsPlaying());
        EXPECT_TRUE(Transport_IsRecMonitoring());
        EXPECT_EQ(kSecond, Transport_GetPosEx(0)) << "the position moved";
        float peaks[2] = {-1, -1};
        ASSERT_EQ(S_OK, master->GetPeaks(peaks, 2));
        EXPECT_NEAR(c.peak, peaks[0], 0.01);
        EXPECT_NEAR(c.peak, peaks[1], 0.01);
        std::vector<int32_t> codes = HostCodes();
        EXPECT_TRUE(Has(codes, HOSTMSG_CYCLE));
        EXPECT_TRUE(Has(codes, HOSTMSG_MONITORBLOCK));
        EXPECT_FALSE(Has(codes, HOSTMSG_TRACKBLOCK));
        EXPECT_FALSE(Has(codes, HOSTMSG_START));
        EXPECT_FALSE(Has(codes, HOSTMSG_METRONOME));
        ASSERT_EQ(NK_S_OK, Transport_StopRecMonitor(project));
        PumpFor(20);
        ClearHostCodes();
        PumpFor(100);
        EXPECT_TRUE(HostCodes().empty()) << "the engine ran on after monitoring stopped";
    }
    master->Release();
    Recorder_DisarmTrack(t);
}

// Playback stops the monitor run and runs the input itself; when it stops, whether asked or at its
// end, monitoring runs on by itself.
TEST_F(MonitorStoppedTest, PlaybackTakesOverMonitoringAndGivesItBack)
{
    tTRACK* t = ArmedTrack(0, true, 1.0f);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(NK_S_OK, Transport_StartRecMonitor(project, View()));
    PumpFor(60);
    for (bool endsBySelf : {false, true}) {
        SCOPED_TRACE(endsBySelf ? "the run ends at its end" : "the run is stopped");
        ClearHostCodes();
        ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, endsBySelf ? kSecond / 5 : 10 * kSecond, -1, -1, 0, 1.0));
        // The playing run has asked for the tracks and the input a few times (or ended by itself).
        ASSERT_TRUE(PumpUntil([&] {
            const std::vector<int32_t> codes = HostCodes();
            return (Count(codes, HOSTMSG_TRACKBLOCK) >= 3 && Has(codes, HOSTMSG_MONITORBLOCK)) || !Transport_IsPlaying();
        }, 20000));
        if (!endsBySelf) {
            ASSERT_EQ(NK_S_OK, Transport_StopPlayback(project, -1, -1));
        }
        ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 20000));
        // The monitoring run has taken over again.
        ASSERT_TRUE(PumpUntil([&] {
            const std::vector<int32_t> codes = HostCodes();
            auto stop = std::find(codes.begin(), codes.end(), HOSTMSG_STOP);
            return stop != codes.end() && std::find(stop, codes.end(), HOSTMSG_MONITORBLOCK) != codes.end();
        }, 20000));
        std::vector<int32_t> codes = HostCodes();
        auto start = std::find(codes.begin(), codes.end(), HOSTMSG_START);
        auto stop = std::find(codes.begin(), codes.end(), HOSTMSG_STOP);
        ASSERT_NE(codes.end(), start);
        ASSERT_NE(codes.end(), stop);
        // The playing run asks for the tracks and the live input.
        EXPECT_NE(stop, std::find(start, stop, HOSTMSG_TRACKBLOCK));
        EXPECT_NE(stop, std::find(start, stop, HOSTMSG_MONITORBLOCK));
        // After it the live input goes on alone.
        EXPECT_NE(codes.end(), std::find(stop, codes.end(), HOSTMSG_MONITORBLOCK));
        EXPECT_EQ(codes.end(), std::find(stop, codes.end(), HOSTMSG_TRACKBLOCK));
        EXPECT_TRUE(Transport_IsRecMonitoring());
    }
    Transport_StopRecMonitor(project);
    Recorder_DisarmTrack(t);
}

// Armed tracks' meters show their input: the monitored one through its level source at the
// position, the other from its input port, stopped and while recording; the poll redraws the
// record meters and, stopped, has the Mixer window's meters follow.
TEST_F(MonitorStoppedTest, ArmedTracksMetersShowTheirInput)
{
    tTRACK* monitored = ArmedTrack(0, true, 0.25f);   // the fader does not move the meter
    tTRACK* plain = ArmedTrack(1, false, 1.0f);
    ASSERT_TRUE(monitored && plain);
    Track_AddLevelUser(monitored, 1);
    Track_AddLevelUser(plain, 1);
    ASSERT_EQ(NK_S_OK, BusModel_LoadStrips(project, 0));
    auto level = [](tTRACK* t, int64_t time) {
        float levels[2] = {}, peaks[2] = {};
        Track_GetRecordLevels(t, time, levels, peaks);
        return std::max(levels[0], levels[1]);
    };
    ASSERT_EQ(NK_S_OK, Transport_StartRecMonitor(project, View()));
    ASSERT_TRUE(PumpUntil([&] {
        return g_RecordMeterDraws > 0 && !g_MixerMeterTimes.empty() && fabsf(level(monitored, 0) - 0.5f) < 0.01f &&
               fabsf(level(plain, 0) - 0.25f) < 0.01f;
    }, 20000));
    EXPECT_NEAR(0.5, level(monitored, 0), 0.01);
    EXPECT_NEAR(0.25, level(plain, 0), 0.01);
    EXPECT_GT(g_RecordMeterDraws, 0);
    ASSERT_FALSE(g_MixerMeterTimes.empty());
    EXPECT_EQ(kSecond, g_MixerMeterTimes.back());
    // Recording: the meters still show the input, at the play position.
    ASSERT_EQ(NK_S_OK, Transport_StartRecord(project, 0, -1, -1, -1, 0));
    ASSERT_TRUE(Transport_IsRecording());
    ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) >= kSecond / 5; }, 20000));
    const int64_t p = Transport_GetPosEx(0);
    EXPECT_GT(p, 0);
    EXPECT_NEAR(0.25, level(plain, p), 0.01);
    EXPECT_NEAR(0.5, level(monitored, p - kSecond / 20), 0.01);
    g_MixerMeterTimes.clear();
    ASSERT_TRUE(PumpUntil([&] { return !g_MixerMeterTimes.empty() && g_MixerMeterTimes.back() > p - 1; }, 20000));
    ASSERT_FALSE(g_MixerMeterTimes.empty());
    EXPECT_GT(g_MixerMeterTimes.back(), p - 1) << "the Mixer meters follow the play position";
    Transport_StopRecording(project, 1, 1, -1);
    PumpFor(20);
    // Monitoring stopped, no run reads the input: the port's level falls to nothing.
    ASSERT_EQ(NK_S_OK, Transport_StopRecMonitor(project));
    ASSERT_TRUE(PumpUntil([&] { return level(plain, 0) == 0.0f; }, 20000));
    EXPECT_EQ(0.0f, level(plain, 0));
    Track_AddLevelUser(monitored, 0);
    Track_AddLevelUser(plain, 0);
    Recorder_DisarmTrack(monitored);
    Recorder_DisarmTrack(plain);
}

// The live input follows the track's automation where the transport stands: the volume envelope's
// value there, the mute envelope, the pan envelope on the track's own routing; an envelope with its
// automation off is not heard.
TEST_F(MonitorStoppedTest, TheLiveInputFollowsTheTracksAutomation)
{
    tTRACK* t = ArmedTrack(0, true, 1.0f);
    ASSERT_NE(nullptr, t);
    INKMixerStrip* master = nullptr;
    ASSERT_EQ(S_OK, mixer->FindStrip(&master, NKSTRIP_MASTER, 0));
    auto point = [](int64_t time, float value, int32_t curve) {
        tNKENVELOPE_PT p = {};
        p.nTime = time;
        p.fValue = value;
        p.nCurve = curve;
        return p;
    };
    // Hard left by the pan envelope: the static pan minus the envelope's value.
    tPANINPUT in = {};
    in.fGainL = in.fGainR = 1.0f;
    in.fPan = -1.0f;
    tPANMATRIX left = {1.0f, 1.0f, 0.0f, 0.0f};
    PanLaw_Compute(&in, &left, t->block.audio.nPanType, PANGROUP_STEREO);
    struct tCASE {
        const char* what;
        int32_t kind;
        std::vector<tNKENVELOPE_PT> points;
        bool automationOff;
        int64_t at;
        float left, right;   // the master's peaks
    };
    const float tone = 0.5f;
    const std::vector<tCASE> cases = {
        {"volume halfway down a ramp", ENVKIND_VOLUME, {point(0, 1.0f, ENVCURVE_LINEAR), point(2 * kSecond, 0.0f, ENVCURVE_LINEAR)}, false,
         kSecond, tone * 0.5f, tone * 0.5f},
        {"volume further down", ENVKIND_VOLUME, {point(0, 1.0f, ENVCURVE_LINEAR), point(2 * kSecond, 0.0f, ENVCURVE_LINEAR)}, false,
         kSecond * 3 / 2, tone * 0.25f, tone * 0.25f},
        {"volume with its automation off", ENVKIND_VOLUME, {point(0, 0.1f, 0), point(2 * kSecond, 0.1f, 0)}, true,
         kSecond, tone, tone},
        {"muted there", ENVKIND_MUTE, {point(0, 1.0f, ENVCURVE_HOLD), point(kSecond / 2, 0.0f, ENVCURVE_HOLD)}, false,
         kSecond, 0.0f, 0.0f},
        {"not yet muted", ENVKIND_MUTE, {point(0, 1.0f, ENVCURVE_HOLD), point(kSecond / 2, 0.0f, ENVCURVE_HOLD)},
         false, kSecond / 4, tone, tone},
        {"panned left", ENVKIND_PAN, {point(0, 1.0f, 0), point(2 * kSecond, 1.0f, 0)}, false, kSecond,
         tone * (left.fLL + left.fRL), tone * (left.fRR + left.fLR)},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CProjectLock lock(project, 1);
            ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&t->envelopes, 0, ENVSET_SPAN_TRACK,
                                                          c.kind == ENVKIND_PAN ? -1.0f : 0.0f,
                                                          c.kind == ENVKIND_VOLUME ? 2.0f : 1.0f,
                                                          c.kind == ENVKIND_PAN ? 0.0f : 1.0f, c.kind,
                                                          static_cast<int32_t>(c.points.size()), c.points.data()));
            tENVELOPE* e = EnvelopeSet_Find(&t->envelopes, c.kind);
            ASSERT_NE(nullptr, e);
            if (c.automationOff)
                e->dwFlags |= TRACKMIX_ENVF_AUTOMATIONOFF;
        }
        ASSERT_EQ(S_OK, transport->SetCurrentPos(c.at));
        ClearHostCodes();
        ASSERT_EQ(NK_S_OK, Transport_StartRecMonitor(project, View()));
        ASSERT_TRUE(PumpUntil([&] { return Count(HostCodes(), HOSTMSG_CYCLE) >= 10; }, 20000));
        float peaks[2] = {-1, -1};
        ASSERT_EQ(S_OK, master->GetPeaks(peaks, 2));
        EXPECT_NEAR(c.left, peaks[0], 0.01);
        EXPECT_NEAR(c.right, peaks[1], 0.01);
        ASSERT_EQ(NK_S_OK, Transport_StopRecMonitor(project));
        PumpFor(20);
        CProjectLock lock(project, 1);
        EnvelopeSet_RemoveKind(&t->envelopes, nullptr, c.kind);
    }
    master->Release();
    Recorder_DisarmTrack(t);
}
