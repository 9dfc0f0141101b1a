// The engine's input side: record ports of the system's wave-in devices (when it has any) or of a
// tone that follows the engine's rate, each listed as an input strip that shows the input's level.
#include "transport_fixture.h"

#include <math.h>
#include <mmsystem.h>
#include <string.h>

#include <vector>

#include "audio/mix/audio_pan.h"
#include "audio/record/record_taps.h"
#include "audio/record/recorder.h"
#include "include/event.h"
#include "include/media.h"
#include "include/take.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "project.h"
#include "track.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

using namespace transporttest;

namespace {

constexpr int64_t kSecond = 10000000;

uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

std::vector<INKMixerStrip*> InputStrips(INKMixer* mixer)
{
    std::vector<INKMixerStrip*> out;
    IEnumUnknown* e = nullptr;
    if (FAILED(mixer->EnumInputPorts(&e)) || !e)
        return out;
    IUnknown* u = nullptr;
    while (e->Next(1, &u, nullptr) == S_OK) {
        out.push_back(static_cast<INKMixerStrip*>(u));
        u = nullptr;
    }
    e->Release();
    return out;
}

void ReleaseAll(std::vector<INKMixerStrip*>& strips)
{
    for (INKMixerStrip* s : strips)
        s->Release();
    strips.clear();
}

class InputPortTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        NkRecordPort_CloseAll();
        wcscpy(project->szRecordFolder, dir.Root().c_str());
    }
    void TearDown() override
    {
        TransportTest::TearDown();
        NkRecordPort_CloseAll();
    }
};

} // namespace

// Every open port is an input strip whose id is the port's number; while playback takes the input
// (monitoring) the strip's peaks are the input's; a closed port's strip leaves the engine.
TEST_F(InputPortTest, OpenPortsAreInputStripsWithTheInputsLevel)
{
    ASSERT_EQ(S_OK, NkRecordPort_OpenTone(2, 0, 2, 1000.0, 0.5));
    ASSERT_EQ(S_OK, NkRecordPort_OpenTone(5, 0, 1, 500.0, 0.25));
    std::vector<INKMixerStrip*> strips = InputStrips(mixer);
    ASSERT_EQ(2u, strips.size());
    EXPECT_EQ(NKSTRIP_INPUTPORT, strips[0]->GetKind());
    EXPECT_EQ(2, strips[0]->GetId());
    EXPECT_EQ(5, strips[1]->GetId());
    wchar_t name[64] = {};
    ASSERT_EQ(S_OK, strips[0]->GetName(name, 64));
    EXPECT_STREQ(L"Input 3", name);
    // The tone opened at rate 0 takes the engine's.
    WAVEFORMATEX f = {};
    ASSERT_EQ(S_OK, NkRecordPort_GetFormat(2, &f));
    EXPECT_EQ(static_cast<DWORD>(kRate), f.nSamplesPerSec);
    EXPECT_EQ(static_cast<DWORD>(kRate * 8), f.nAvgBytesPerSec);
    ASSERT_EQ(NK_S_OK, Transport_StartRecMonitor(project, Transport_GetHooks()->pfnMainView()));
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 10 * kSecond, -1, -1, 0, 1.0));
    // Blocks of both inputs have run through their strips.
    ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) >= kSecond / 10; }, 20000));
    float peaks[2] = {};
    ASSERT_EQ(S_OK, strips[0]->GetPeaks(peaks, 2));
    EXPECT_NEAR(0.5, peaks[0], 0.01);
    EXPECT_NEAR(0.5, peaks[1], 0.01);
    ASSERT_EQ(S_OK, strips[1]->GetPeaks(peaks, 2));
    EXPECT_NEAR(0.25, peaks[0], 0.01);
    EXPECT_NEAR(0.25, peaks[1], 0.01) << "a mono input shows on both channels";
    Transport_StopPlayback(project, -1, -1);
    Transport_StopRecMonitor(project);
    EXPECT_FALSE(Transport_IsRecMonitoring());
    PumpFor(20);
    ASSERT_EQ(S_OK, NkRecordPort_Close(5));
    EXPECT_EQ(-1, strips[1]->GetId());
    ReleaseAll(strips);
    strips = InputStrips(mixer);
    ASSERT_EQ(1u, strips.size());
    EXPECT_EQ(2, strips[0]->GetId());
    ReleaseAll(strips);
}

// The system's wave-in devices become ports 0, 1, ... and record for real; on a system without one
// no port opens (start-up then falls back to a tone) and a device number past the last is refused.
TEST_F(InputPortTest, WaveInDevicesArePortsThatRecord)
{
    const UINT devices = waveInGetNumDevs();
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST), NkRecordPort_OpenWaveIn(0, devices, 0));
    WAVEFORMATEX f = {};
    EXPECT_EQ(E_INVALIDARG, NkRecordPort_GetFormat(0, &f)) << "a refused device left the port open";
    const int32_t opened = NkRecordPort_OpenDevices();
    EXPECT_EQ(static_cast<int32_t>(devices < NKRECORD_MAXPORTS ? devices : NKRECORD_MAXPORTS), opened);
    if (devices == 0) {
        EXPECT_TRUE(InputStrips(mixer).empty());
        return;
    }
    ASSERT_EQ(S_OK, NkRecordPort_GetFormat(0, &f));
    EXPECT_EQ(WAVE_FORMAT_PCM, f.wFormatTag);
    EXPECT_EQ(16, f.wBitsPerSample);
    EXPECT_EQ(static_cast<DWORD>(kRate), f.nSamplesPerSec);
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, L"Mic"));
    t->block.audio.nRecordPort = 0;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
    const std::wstring path = Recorder_GetTrackPath(t);
    ASSERT_EQ(NK_S_OK, Transport_StartRecord(project, 0, -1, -1, -1, 0));
    ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) >= kSecond * 4 / 10; }, 20000));
    Transport_StopRecording(project, 1, 1, -1);
    PumpFor(20);
    // Whatever the device delivered, the recording holds whole engine blocks of its format.
    std::vector<uint8_t> file = fixtures::ReadBytes(path);
    ASSERT_GT(file.size(), 512u);
    const uint32_t bytes = Get32(file.data() + 508);
    EXPECT_GE(bytes, static_cast<uint32_t>(kRate / 5 * f.nBlockAlign));
    EXPECT_EQ(0u, bytes % (kBlock * f.nBlockAlign));
    ASSERT_NE(nullptr, t->pEvents);
    EXPECT_EQ(1, t->pEvents->nCount);
}

// A tap holds its input's latest block; a track reads it as float stereo in its record channel
// mode. An input without a tap answers an invalid argument and gives nothing.
TEST_F(InputPortTest, TapsGiveTheLatestBlockInTheTracksChannelMode)
{
    WAVEFORMATEX stereo = {WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
    WAVEFORMATEX mono = {WAVE_FORMAT_PCM, 1, 48000, 48000 * 2, 2, 16, 0};
    const int16_t block[4] = {16384, -8192, 16384, -8192};   // L 0.5, R -0.25
    float out[4] = {};
    EXPECT_EQ(NK_E_INVALIDARG, RecordInput_FeedTap(7, &stereo, block, 2));
    EXPECT_EQ(0, RecordInput_ReadTap(7, out, 2, 0));
    ASSERT_EQ(NK_S_OK, RecordInput_CreateTap(7, &stereo, kBlock));
    ASSERT_EQ(NK_S_OK, RecordInput_FeedTap(7, &stereo, block, 2));
    struct tCASE {
        int32_t mode;
        float l, r;
    };
    for (const tCASE& c : {tCASE{0, 0.5f, -0.25f}, tCASE{1, 0.5f, 0.5f}, tCASE{2, -0.25f, -0.25f},
                           tCASE{3, 0.125f, 0.125f}}) {
        ASSERT_EQ(2, RecordInput_ReadTap(7, out, 4, c.mode)) << c.mode;
        EXPECT_FLOAT_EQ(c.l, out[2]) << c.mode;
        EXPECT_FLOAT_EQ(c.r, out[3]) << c.mode;
    }
    EXPECT_EQ(NK_S_OK, RecordInput_DestroyTap(7));
    EXPECT_FALSE(RecordInput_HasTap(7));
    ASSERT_EQ(NK_S_OK, RecordInput_CreateTap(8, &mono, kBlock));
    ASSERT_EQ(NK_S_OK, RecordInput_FeedTap(8, &mono, block, 1));
    ASSERT_EQ(1, RecordInput_ReadTap(8, out, 4, 0));
    EXPECT_FLOAT_EQ(0.5f, out[0]);
    EXPECT_FLOAT_EQ(0.5f, out[1]) << "a mono input is heard on both sides";
    RecordInput_DestroyTap(8);
}

// While playback monitors the input, an armed track whose monitor switch is on is heard with its
// fader and pan law in the master; muted, unarmed or not monitoring it is not.
TEST_F(InputPortTest, AMonitoringTrackIsHeardThroughItsFader)
{
    ASSERT_EQ(S_OK, NkRecordPort_OpenTone(0, 0, 2, 1000.0, 0.5));
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, L"Mic"));
    t->block.audio.nRecordPort = 0;
    t->block.audio.fVolume = 0.5f;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
    INKMixerStrip* master = nullptr;
    ASSERT_EQ(S_OK, mixer->FindStrip(&master, NKSTRIP_MASTER, 0));
    tPANINPUT in = {};
    in.fGainL = in.fGainR = 0.5f;
    tPANMATRIX law = {0.5f, 0.5f, 0.0f, 0.0f};
    PanLaw_Compute(&in, &law, t->block.audio.nPanType, PANGROUP_STEREO);
    struct tCASE {
        const char* what;
        bool armed, monitor, muted;
        float peak;
    };
    const std::vector<tCASE> cases = {
        {"monitoring", true, true, false, 0.5f * (law.fLL + law.fRL)},
        {"muted", true, true, true, 0.0f},
        {"monitor switch off", true, false, false, 0.0f},
        {"not armed", false, true, false, 0.0f},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        t->dwFlags = c.armed ? t->dwFlags | TRKF_ARMED : t->dwFlags & ~TRKF_ARMED;
        t->dwFlags = c.muted ? t->dwFlags | TRKF_EFFECTIVEMUTE : t->dwFlags & ~TRKF_EFFECTIVEMUTE;
        t->audioState.dwAudioFlags = c.monitor ? t->audioState.dwAudioFlags | TRKAUDIO_MONITOR
                                               : t->audioState.dwAudioFlags & ~TRKAUDIO_MONITOR;
        ASSERT_EQ(NK_S_OK, Transport_StartRecMonitor(project, Transport_GetHooks()->pfnMainView()));
        ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 10 * kSecond, -1, -1, 0, 1.0));
        ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) >= kSecond / 10; }, 20000));
        float peaks[2] = {};
        ASSERT_EQ(S_OK, master->GetPeaks(peaks, 2));
        EXPECT_NEAR(c.peak, peaks[0], 0.01);
        EXPECT_NEAR(c.peak, peaks[1], 0.01);
        Transport_StopPlayback(project, -1, -1);
        Transport_StopRecMonitor(project);
        PumpFor(20);
    }
    master->Release();
    t->dwFlags |= TRKF_ARMED;
    Recorder_DisarmTrack(t);
}
