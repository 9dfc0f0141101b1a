// The monitored input is heard through the track's audio effects, standing or playing or
// recording: the device's output (the file device, which writes what it is given) holds the
// input tone as the chain changes it; events played while monitoring keep their pace.
#include "transport_fixture.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/audio_frame.h"
#include "audio/mix/audio_pan.h"
#include "audio/record/recorder.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkplugin.h"
#include "project.h"
#include "track.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

using namespace transporttest;

namespace {

constexpr int64_t kSecond = 10000000;
constexpr float kTone = 0.5f;

class MonitorFxTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        NkRecordPort_CloseAll();
        wcscpy(project->szRecordFolder, dir.Root().c_str());
        ASSERT_EQ(S_OK, NkRecordPort_OpenTone(0, 0, 2, 1000.0, kTone));
        OpenDevice();
    }
    void TearDown() override
    {
        TransportTest::TearDown();
        NkRecordPort_CloseAll();
        g_AppFlags &= ~APPF_BYPASSALLFX;
    }
    void OpenDevice()
    {
        mixer->CloseDevice();
        out = dir.Path(L"device.wav");
        tNKDEVICESETTINGS dev = {NKDEVICE_FILE, kRate, 2, kBlock, out.c_str()};
        ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
    }
    // What the device was given (interleaved stereo); the device is opened again for the next run.
    std::vector<float> DeviceOutput()
    {
        transport->Stop(0, -1);
        EXPECT_EQ(S_OK, mixer->CloseDevice());
        std::vector<uint8_t> bytes = fixtures::ReadBytes(out);
        std::vector<float> v(bytes.size() > 44 ? (bytes.size() - 44) / 4 : 0);
        if (!v.empty())
            memcpy(v.data(), bytes.data() + 44, v.size() * 4);
        OpenDevice();
        return v;
    }
    static float LeftPeak(const std::vector<float>& v, size_t fromFrame)
    {
        float peak = 0.0f;
        for (size_t i = fromFrame * 2; i < v.size(); i += 2)
            peak = std::max(peak, fabsf(v[i]));
        return peak;
    }
    tTRACK* MonitoredTrack()
    {
        tTRACK* t = AddTrack();
        if (!t)
            return nullptr;
        t->block.audio.nRecordPort = 0;
        t->audioState.dwAudioFlags |= TRKAUDIO_MONITOR | (1u << 2);
        EXPECT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
        return t;
    }
    tFXCHAINENTRY* Add(tTRACK* t, const GUID& clsid, const std::vector<float>& values)
    {
        EXPECT_EQ(NK_S_OK, TrackFx_AddByClsid(t, clsid));
        tFXCHAINENTRY* e = TrackFx_GetAt(t, TrackFx_GetCount(t) - 1);
        if (!e)
            return nullptr;
        DWORD i = 0;
        for (float v : values)
            EXPECT_EQ(S_OK, e->pPlugIn->SetParamValue(i++, v));
        return e;
    }
    // The centred pan law's left gain for a stereo source on the track.
    static float CentreLeft(const tTRACK* t)
    {
        tPANINPUT in = {};
        in.fGainL = in.fGainR = 1.0f;
        tPANMATRIX law = {1.0f, 1.0f, 0.0f, 0.0f};
        PanLaw_Compute(&in, &law, t->block.audio.nPanType, PANGROUP_STEREO);
        return law.fLL + law.fRL;
    }

    std::wstring out;
};

enum class ERun { Standing, Playing, Recording };

} // namespace

// The input through the chain in every run: a gain halves it, a delay heard wholly wet keeps the
// tone (its echo line runs on from block to block), "Bypass All Audio FX" and a bypassed plug-in
// leave it dry, and a gain of 0 silences it.
TEST_F(MonitorFxTest, TheMonitoredInputIsHeardThroughTheTracksEffects)
{
    struct tCASE {
        const char* what;
        const GUID* clsid;
        std::vector<float> values;
        bool bypassAll, bypassEntry;
        float gain;   // of the input at the device, before the pan law
    };
    const std::vector<tCASE> cases = {
        {"no effects", nullptr, {}, false, false, 1.0f},
        {"gain 0.5", &CLSID_NkGainPlugIn, {0.5f}, false, false, 0.5f},
        {"delay, wet only", &CLSID_NkDelayPlugIn, {5.0f, 0.0f, 1.0f}, false, false, 1.0f},
        {"gain 0.5, all effects bypassed", &CLSID_NkGainPlugIn, {0.5f}, true, false, 1.0f},
        {"gain 0.5, the plug-in bypassed", &CLSID_NkGainPlugIn, {0.5f}, false, true, 1.0f},
        {"gain 0", &CLSID_NkGainPlugIn, {0.0f}, false, false, 0.0f},
    };
    tTRACK* t = MonitoredTrack();
    ASSERT_NE(nullptr, t);
    const float law = CentreLeft(t);
    for (ERun run : {ERun::Standing, ERun::Playing, ERun::Recording}) {
        for (const tCASE& c : cases) {
            SCOPED_TRACE(std::string(run == ERun::Standing ? "standing: " : run == ERun::Playing ? "playing: " : "recording: ") +
                         c.what);
            while (TrackFx_GetCount(t) > 0)
                ASSERT_EQ(NK_S_OK, TrackFx_Remove(project, t, 0, 0));
            if (c.clsid) {
                tFXCHAINENTRY* e = Add(t, *c.clsid, c.values);
                ASSERT_NE(nullptr, e);
                if (c.bypassEntry)
                    e->dwFlags |= FXENTRY_BYPASSED;
            }
            if (c.bypassAll)
                g_AppFlags |= APPF_BYPASSALLFX;
            ASSERT_EQ(NK_S_OK, Transport_StartRecMonitor(project, Transport_GetHooks()->pfnMainView()));
            if (run == ERun::Playing) {
                ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 10 * kSecond, -1, -1, 0, 1.0));
            } else if (run == ERun::Recording) {
                ASSERT_EQ(NK_S_OK, Transport_StartRecord(project, 0, -1, -1, -1, 0));
                ASSERT_TRUE(Transport_IsRecording());
            }
            // A half second of the input has reached the device (its file), however long that takes.
            ASSERT_TRUE(PumpUntil([&] { return mixer->GetEngineTime() >= kRate / 2; }, 20000));
            if (run == ERun::Recording)
                Transport_StopRecording(project, 1, 1, -1);
            else if (run == ERun::Playing)
                Transport_StopPlayback(project, -1, -1);
            PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 30000);
            ASSERT_EQ(NK_S_OK, Transport_StopRecMonitor(project));
            PumpFor(20);
            const std::vector<float> played = DeviceOutput();
            ASSERT_GE(played.size(), 2u * kRate / 4);
            // Past the first blocks (the delay's line and the start of the run).
            EXPECT_NEAR(kTone * law * c.gain, LeftPeak(played, kRate / 10), 0.01);
            g_AppFlags &= ~APPF_BYPASSALLFX;
        }
    }
    Recorder_DisarmTrack(t);
}

// The polarity switch turns the monitored input over: frame for frame the negated input, in
// recordings of the same length from the same position.
TEST_F(MonitorFxTest, ThePolaritySwitchTurnsTheMonitoredInputOver)
{
    tTRACK* t = MonitoredTrack();
    ASSERT_NE(nullptr, t);
    std::vector<float> runs[2];
    for (int inverted = 0; inverted < 2; ++inverted) {
        NkRecordPort_CloseAll();
        ASSERT_EQ(S_OK, NkRecordPort_OpenTone(0, 0, 2, 1000.0, kTone));   // the tone from its phase 0
        t->audioState.dwAudioFlags = inverted ? t->audioState.dwAudioFlags | TRKAUDIO_INVERTPHASE
                                              : t->audioState.dwAudioFlags & ~TRKAUDIO_INVERTPHASE;
        ASSERT_EQ(NK_S_OK, Transport_StartRecord(project, 0, kSecond / 2, -1, -1, 0));
        ASSERT_TRUE(PumpUntil([] { return !Transport_IsRecording() && !Transport_IsStopPending(); }, 10000));
        PumpFor(20);
        runs[inverted] = DeviceOutput();
    }
    const size_t n = std::min(runs[0].size(), runs[1].size());
    ASSERT_GE(n, 2u * kRate / 2);
    double energy = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(kRate); ++i) {
        ASSERT_NEAR(-runs[0][i], runs[1][i], 1e-6) << "sample " << i;
        energy += runs[0][i] * runs[0][i];
    }
    EXPECT_GT(energy, 100.0) << "the input was not heard";
    Recorder_DisarmTrack(t);
}

// Events played while an armed track monitors keep their pace: the device output equals the same
// playback without monitoring, sample for sample, when the monitored input's chain silences it.
TEST_F(MonitorFxTest, PlaybackWhileMonitoringPlaysTheEventsAsWithout)
{
    ASSERT_NE(nullptr, AddRampTrack());
    tTRACK* mic = MonitoredTrack();
    ASSERT_NE(nullptr, mic);
    ASSERT_NE(nullptr, Add(mic, CLSID_NkGainPlugIn, {0.0f}));
    std::vector<float> runs[2];
    for (int monitoring = 0; monitoring < 2; ++monitoring) {
        if (monitoring) {
            ASSERT_EQ(NK_S_OK, Transport_StartRecMonitor(project, Transport_GetHooks()->pfnMainView()));
        }
        ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, kSecond, -1, -1, 0, 1.0));
        ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 10000));
        if (monitoring) {
            ASSERT_EQ(NK_S_OK, Transport_StopRecMonitor(project));
        }
        PumpFor(20);
        runs[monitoring] = DeviceOutput();
    }
    // The monitoring run wrote its silent blocks before the playback: both from the event's first frame.
    size_t first[2];
    for (int i = 0; i < 2; ++i) {
        first[i] = 0;
        while (first[i] < runs[i].size() && runs[i][first[i]] == 0.0f)
            ++first[i];
        ASSERT_GE(runs[i].size(), first[i] + 2u * kRate);
    }
    EXPECT_EQ(0u, first[0]);
    float loudest = 0.0f;
    for (size_t i = 0; i < 2u * kRate; ++i) {
        ASSERT_EQ(runs[0][first[0] + i], runs[1][first[1] + i]) << "sample " << i;
        loudest = std::max(loudest, fabsf(runs[0][i]));
    }
    EXPECT_GT(loudest, 0.1f) << "the event was not heard";
    Recorder_DisarmTrack(mic);
}
