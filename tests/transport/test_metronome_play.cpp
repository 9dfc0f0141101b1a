// The metronome is heard while the transport plays and while it records: the device's output (the
// file device, which writes what it is given) holds a click on every beat from where the run began,
// the accent on the first beat of each measure, and nothing once the switch is off.
#include "transport_fixture.h"

#include <math.h>
#include <string.h>

#include "audio/audio_engine.h"
#include "audio/audio_frame.h"
#include "audio/record/recorder.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "project.h"
#include "transport/transport.h"

using namespace transporttest;

namespace {

constexpr int64_t kSecond = 10000000;

class MetronomePlayTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        mixer->CloseDevice();
        out = dir.Path(L"device.wav");
        tNKDEVICESETTINGS dev = {NKDEVICE_FILE, kRate, 2, kBlock, out.c_str()};
        ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
        project->timeFormat.dTempo = 150.0;            // a beat is 0.4 s: 19,200 frames
        project->timeFormat.nTimeSignature = 0x30004;  // 3/4
        project->timeFormat.nOffset = 0;
        g_Prefs.metronomeActive = 1;
        ASSERT_EQ(NK_S_OK, Metronome_Rebuild(120.0, 4, 1.0, 0, 0, 0));
    }
    // What the device was given, from the first frame (left channel).
    std::vector<float> DeviceOutput()
    {
        transport->Stop(0, -1);   // a run that ended by itself lets go of the device
        EXPECT_EQ(S_OK, mixer->CloseDevice());
        std::vector<uint8_t> bytes = fixtures::ReadBytes(out);
        std::vector<float> left;
        for (size_t i = 44; i + 8 <= bytes.size(); i += 8) {
            float v;
            memcpy(&v, bytes.data() + i, 4);
            left.push_back(v);
        }
        return left;
    }
    // Click onsets (after 400 frames of silence) with their peaks.
    static std::vector<std::pair<int64_t, float>> Onsets(const std::vector<float>& s)
    {
        std::vector<std::pair<int64_t, float>> found;
        int64_t quiet = 400;
        for (size_t i = 0; i < s.size(); ++i) {
            if (fabsf(s[i]) < 0.01f) {
                ++quiet;
                continue;
            }
            if (quiet >= 400) {
                float peak = 0;
                for (size_t j = i; j < s.size() && j < i + 1500; ++j)
                    peak = fmaxf(peak, fabsf(s[j]));
                found.emplace_back(static_cast<int64_t>(i), peak);
            }
            quiet = 0;
        }
        return found;
    }
    // Beats from the start of the run (at frame 0 of the timeline), every third accented.
    static void ExpectBeats(const std::vector<std::pair<int64_t, float>>& got, int64_t frames)
    {
        const int64_t beat = 19200;
        ASSERT_EQ(static_cast<size_t>((frames + beat - 1) / beat), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(i * beat), static_cast<double>(got[i].first), 1.0) << "beat " << i;
            EXPECT_EQ(i % 3 == 0, got[i].second > 0.65f) << "beat " << i << " peak " << got[i].second;
        }
    }

    std::wstring out;
};

} // namespace

TEST_F(MetronomePlayTest, PlaybackClicksOnTheBeatsUntilTheSwitchIsOff)
{
    ASSERT_EQ(S_OK, Metronome_Enable(1));
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, kSecond * 2, -1, -1, 0, 1.0));
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 10000));
    std::vector<float> played = DeviceOutput();
    ASSERT_GE(played.size(), 96000u);
    played.resize(96000);
    ExpectBeats(Onsets(played), 96000);
    // Off: the same run is silent.
    tNKDEVICESETTINGS dev = {NKDEVICE_FILE, kRate, 2, kBlock, out.c_str()};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
    ASSERT_EQ(S_OK, Metronome_Enable(0));
    EXPECT_EQ(0u, g_Prefs.metronomeActive);
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, kSecond * 2, -1, -1, 0, 1.0));
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 10000));
    played = DeviceOutput();
    ASSERT_GE(played.size(), 96000u);
    EXPECT_TRUE(Onsets(played).empty());
}

TEST_F(MetronomePlayTest, RecordingClicksOnTheBeatsToo)
{
    OpenPcm16Port(0);
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    wcscpy(project->szRecordFolder, dir.Root().c_str());
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
    ASSERT_EQ(S_OK, Metronome_Enable(1));
    ASSERT_EQ(NK_S_OK, Transport_StartRecord(project, 0, kSecond * 2, -1, -1, 0));
    EXPECT_TRUE(Transport_IsRecording());
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsRecording() && !Transport_IsStopPending(); }, 10000));
    PumpFor(20);
    std::vector<float> played = DeviceOutput();
    ASSERT_GE(played.size(), 96000u);
    played.resize(96000);
    ExpectBeats(Onsets(played), 96000);
    NkRecordPort_Close(0);
}

// The Mixer's Dim switch: what the device is given is 20 dB down while it is on, and back after.
TEST_F(MetronomePlayTest, DimmedOutputReachesTheDeviceTwentyDecibelsDown)
{
    ASSERT_EQ(S_OK, Metronome_Enable(1));
    auto peak = [&] {
        EXPECT_EQ(NK_S_OK, Transport_Play(project, 0, kSecond, -1, -1, 0, 1.0));
        EXPECT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 10000));
        float most = 0;
        for (float v : DeviceOutput())
            most = fmaxf(most, fabsf(v));
        tNKDEVICESETTINGS dev = {NKDEVICE_FILE, kRate, 2, kBlock, out.c_str()};
        EXPECT_EQ(S_OK, mixer->OpenDevice(&dev));
        return most;
    };
    const float full = peak();
    ASSERT_GT(full, 0.5f);
    ASSERT_EQ(S_OK, mixer->SetPref(NKPREF_DIMOUTPUT, 1));
    const float dimmed = peak();
    ASSERT_EQ(S_OK, mixer->SetPref(NKPREF_DIMOUTPUT, 0));
    EXPECT_NEAR(full * 0.1f, dimmed, 1e-4f);
    EXPECT_NEAR(full, peak(), 1e-6f);
}
