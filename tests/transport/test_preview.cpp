// The preview plays one take through the preview strip beside the timeline: on its own it runs the
// device itself and gives the take's samples, ends by itself at the take's end (the owner told at
// both ends, the media's use given back), loops within its region, runs beside playback, keeps to
// its owner and to the speed bounds.
#include "transport_fixture.h"

#include <math.h>
#include <string.h>

#include "audio/bus/bus_engine.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "media/media.h"
#include "nkplugin.h"
#include "model/project.h"
#include "project.h"
#include "transport/transport.h"

using namespace transporttest;

namespace {

constexpr int64_t kSecond = 10000000;
tTRACKVIEW* const kOwner = reinterpret_cast<tTRACKVIEW*>(0x2000);

class PreviewTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        fixtures::WavSpec spec;
        spec.rate = kRate;
        spec.frames = kRate;   // one second of the ramp
        fixtures::WriteWav(dir.Path(L"take.wav"), spec);
        int32_t added = 0;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, dir.Path(L"take.wav").c_str(), &media, 0, &added));
        take.pMedia = media;
        take.nOffset = kSecond / 4;
        take.nLength = kSecond / 2;
    }
    void TearDown() override
    {
        Transport_EndPreview(0);
        PumpFor(20);
        TransportTest::TearDown();
    }
    tPREVIEWREQUEST Request(double rate = 1.0)
    {
        return tPREVIEWREQUEST{&take, kOwner, -1, -1, 0, rate, nullptr};
    }
    void UseFileDevice()
    {
        mixer->CloseDevice();
        out = dir.Path(L"device.wav");
        tNKDEVICESETTINGS dev = {NKDEVICE_FILE, kRate, 2, kBlock, out.c_str()};
        ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
    }
    std::vector<float> DeviceOutput()
    {
        EXPECT_EQ(S_OK, mixer->CloseDevice());
        std::vector<uint8_t> bytes = fixtures::ReadBytes(out);
        std::vector<float> f((bytes.size() > 44 ? bytes.size() - 44 : 0) / 4);
        if (!f.empty())
            memcpy(f.data(), bytes.data() + 44, f.size() * 4);
        return f;
    }
    float PreviewPeak()
    {
        INKMixerStrip* s = nullptr;
        float peaks[2] = {};
        if (SUCCEEDED(mixer->FindStrip(&s, NKSTRIP_PREVIEW, 0)) && s) {
            s->GetPeaks(peaks, 2);
            s->Release();
        }
        return fmaxf(peaks[0], peaks[1]);
    }

    tMEDIA* media = nullptr;
    tTAKE take = {};
    std::wstring out;
};

} // namespace

TEST_F(PreviewTest, APreviewOnItsOwnPlaysTheTakeAndEndsAtItsEnd)
{
    UseFileDevice();
    const int32_t uses = media->nUseCount;
    const tPREVIEWREQUEST r = Request();
    ASSERT_EQ(NK_S_OK, Transport_StartPreview(&r));
    EXPECT_TRUE(Transport_IsPreviewPlaying());
    EXPECT_FALSE(Transport_IsPlaying());
    EXPECT_EQ(kOwner, Transport_GetPreviewOwner());
    EXPECT_EQ(uses + 1, media->nUseCount) << "the preview holds a use of its media";
    ASSERT_FALSE(s_View.calls.empty());
    EXPECT_EQ("begin@" + std::to_string(kSecond / 4), s_View.calls[0]);
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsPreviewPlaying(); }, 10000));
    // The owner hears of the end from a notice the engine's thread posts after the state changed.
    PumpUntil([] { return s_View.calls.back() == "end"; }, 10000);
    EXPECT_EQ("end", s_View.calls.back());
    EXPECT_EQ(uses, media->nUseCount);
    // The device was given the take: the media from a quarter second on, for half a second.
    std::vector<float> played = DeviceOutput();
    const uint32_t first = kRate / 4, frames = kRate / 2;
    ASSERT_GE(played.size(), frames * 2u);
    EXPECT_LT(played.size(), (frames + 2u * kBlock) * 2u) << "the preview ran past its end";
    for (uint32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < 2; ++c)
            ASSERT_NEAR(fixtures::RampSample(first + i, c) / 32768.0, played[i * 2 + c], 1e-6) << i << "/" << c;
    // A rate past the upper speed bound plays nothing.
    UseFileDevice();
    g_Prefs.audioPlaybackSpeedUpperBound = 4.0f;
    const tPREVIEWREQUEST fast = Request(4.5);
    ASSERT_EQ(NK_S_OK, Transport_StartPreview(&fast));
    // Until the device has taken blocks of it (or it ran to its end).
    PumpUntil([] { return Transport_GetPreviewPos() > kSecond / 4 || !Transport_IsPreviewPlaying(); }, 10000);
    Transport_EndPreview(0);
    PumpFor(20);
    played = DeviceOutput();
    ASSERT_FALSE(played.empty());
    for (float v : played)
        ASSERT_EQ(0.0f, v) << "a rate past the bound was heard";
}

TEST_F(PreviewTest, APreviewLoopsRunsBesidePlaybackAndKeepsToItsOwner)
{
    // Looped over 0.3 to 0.4 s of the media, it stays there.
    tPREVIEWREQUEST r = Request();
    r.nLoopStart = kSecond * 3 / 10;
    r.nLoopLength = kSecond / 10;
    r.bLoop = 1;
    ASSERT_EQ(NK_S_OK, Transport_StartPreview(&r));
    EXPECT_EQ(NK_S_FALSE, Transport_StartPreview(&r)) << "a second preview while one plays";
    // Until it has come round its loop once.
    int64_t last = Transport_GetPreviewPos();
    ASSERT_TRUE(PumpUntil([&] {
        const int64_t q = Transport_GetPreviewPos();
        const bool wrapped = q < last;
        last = q;
        return wrapped;
    }, 20000));
    EXPECT_TRUE(Transport_IsPreviewPlaying());
    for (int i = 0; i < 5; ++i) {
        const int64_t q = Transport_GetPreviewPos();
        EXPECT_GE(q, kSecond / 4);
        EXPECT_LE(q, kSecond * 4 / 10 + kSecond / 50);
        PumpFor(20);
    }
    EXPECT_GT(PreviewPeak(), 0.0f);
    // Playback of the timeline runs beside it; neither stops the other.
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 10 * kSecond, -1, -1, 0, 1.0));
    ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) >= kSecond / 10; }, 20000));
    EXPECT_TRUE(Transport_IsPlaying());
    EXPECT_TRUE(Transport_IsPreviewPlaying());
    ASSERT_EQ(NK_S_OK, Transport_StopPlayback(project, -1, -1));
    PumpFor(50);
    EXPECT_TRUE(Transport_IsPreviewPlaying());
    // Only its owner ends it.
    EXPECT_EQ(NK_S_FALSE, Transport_EndPreviewOf(reinterpret_cast<tTRACKVIEW*>(0x3000)));
    EXPECT_TRUE(Transport_IsPreviewPlaying());
    EXPECT_EQ(NK_S_OK, Transport_EndPreviewOf(kOwner));
    PumpUntil([] { return !Transport_IsPreviewPlaying(); }, 20000);
    EXPECT_FALSE(Transport_IsPreviewPlaying());
    EXPECT_EQ(0, Transport_GetPreviewPos());
    // A loop that ends before the start plays unlooped, at twice the speed in half the time.
    r.nLoopStart = 0;
    r.nLoopLength = kSecond / 10;
    r.dRate = 2.0;
    UseFileDevice();
    ASSERT_EQ(NK_S_OK, Transport_StartPreview(&r));
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsPreviewPlaying(); }, 20000));
    // The half second of the take took a quarter second of the device's frames.
    const size_t frames = DeviceOutput().size() / 2;
    EXPECT_GE(frames + 2u * kBlock, kRate / 4u);
    EXPECT_LE(frames, kRate / 4u + 2u * kBlock);
    // No take: refused.
    tPREVIEWREQUEST none = {};
    EXPECT_EQ(NK_E_FAIL, Transport_StartPreview(&none));
}

// A chain put on the preview strip is what the preview is heard through: a gain at a half and one
// bypassed at zero give the take at half its level; taken off, the take plays as it is.
TEST_F(PreviewTest, APreviewIsHeardThroughThePreviewStripsChain)
{
    INkTrackPlugIn* half = nullptr;
    INkTrackPlugIn* silent = nullptr;
    ASSERT_EQ(NK_S_OK, NkPlugIn_Create(&CLSID_NkGainPlugIn, &IID_INkTrackPlugIn, reinterpret_cast<void**>(&half)));
    ASSERT_EQ(NK_S_OK, NkPlugIn_Create(&CLSID_NkGainPlugIn, &IID_INkTrackPlugIn, reinterpret_cast<void**>(&silent)));
    ASSERT_EQ(S_OK, half->SetParamValue(0, 0.5f));
    ASSERT_EQ(S_OK, silent->SetParamValue(0, 0.0f));
    IUnknown* chain[] = {half, silent};
    const int32_t enabled[] = {1, 0};
    for (float level : {0.5f, 1.0f}) {
        if (level < 1.0f)
            ASSERT_EQ(NK_S_OK, BusEngine_SetPreviewFx(chain, 2, enabled));
        else
            ASSERT_EQ(NK_S_OK, BusEngine_SetPreviewFx(nullptr, 0, nullptr));
        EXPECT_EQ(level < 1.0f ? 2 : 0, BusEngine_GetPreviewFxCount());
        UseFileDevice();
        const tPREVIEWREQUEST r = Request();
        ASSERT_EQ(NK_S_OK, Transport_StartPreview(&r));
        ASSERT_TRUE(PumpUntil([] { return !Transport_IsPreviewPlaying(); }, 10000));
        std::vector<float> played = DeviceOutput();
        const uint32_t first = kRate / 4, frames = kRate / 2;
        ASSERT_GE(played.size(), frames * 2u) << level;
        for (uint32_t i = 0; i < frames; ++i)
            for (uint16_t c = 0; c < 2; ++c)
                ASSERT_NEAR(level * fixtures::RampSample(first + i, c) / 32768.0, played[i * 2 + c], 1e-6)
                    << level << " " << i << "/" << c;
    }
    half->Release();
    silent->Release();
}
