// AVI files as media: every stream of the file is a media stream, the audio streams counted by
// their type index; a file that can be read only in part opens with its warning, told once when it
// comes into a project.
#include "avi_fixtures.h"
#include "media_fixtures.h"
#include "media_test_env.h"
#include "nkfileio.h"

#include <string>
#include <vector>

using namespace mediatest;

namespace {

class MediaAviTest : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        MediaPool_Construct(&project);
        ASSERT_EQ(MediaPool_InitForProject(&project, FakeProject()), NK_S_OK);
        ASSERT_NE(MediaPool_GetAppPool(), nullptr);
    }
    void TearDown() override
    {
        for (const Posted& p : g_Posted)
            if (p.message == MEDIA_MSG_READINPART)
                LocalFree(reinterpret_cast<HLOCAL>(p.lParam));
        MediaPool_Destruct(&project);
        MediaTest::TearDown();
    }
    // The warnings posted so far.
    static std::vector<std::wstring> Warnings()
    {
        std::vector<std::wstring> texts;
        for (const Posted& p : g_Posted)
            if (p.message == MEDIA_MSG_READINPART)
                texts.push_back(reinterpret_cast<const wchar_t*>(p.lParam));
        return texts;
    }
    static fixtures::OdmlSpec TwoAudioStreams()
    {
        fixtures::OdmlSpec spec;
        spec.frames = 50;
        spec.riffBytes = 80000;
        for (uint32_t k = 0; k < 2; ++k) {
            fixtures::AviAudioSpec a;
            a.rate = 48000;
            a.data = fixtures::PcmPattern(96000, 2, 16, 30 + k);
            spec.audio.push_back(a);
        }
        return spec;
    }
    tMEDIAPOOL project;
    fixtures::TempDir dir;
};

TEST_F(MediaAviTest, EveryStreamOfAnAviIsAMediaStream)
{
    const fixtures::OdmlSpec spec = TwoAudioStreams();
    const std::wstring path = dir.Path(L"two.avi");
    fixtures::WriteOdmlAvi(path, spec);
    tMEDIA* m = nullptr;
    ASSERT_EQ(Media_Open(path.c_str(), &m, nullptr), NK_S_OK);
    ASSERT_EQ(Media_GetStreamCount(m), 3);
    tMEDIASTREAM* video = Media_FindStream(m, MEDIASTREAM_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->video.nFrameCount, 50);
    EXPECT_EQ(video->tLength, 20000000);
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        tMEDIASTREAM* s = Media_FindNthStream(m, MEDIASTREAM_AUDIO, k);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->nTypeIndex, k);
        EXPECT_EQ(s->nStreamNumber, k + 1);
        EXPECT_FALSE(Stream_IsOffline(s));
        EXPECT_EQ(s->audio.nSampleCount, 96000);
        EXPECT_EQ(s->audio.pFormat->nChannels, 2);
        EXPECT_EQ(s->audio.pFormat->wBitsPerSample, 16);
        INkAudioStream* audio = nullptr;
        ASSERT_EQ(Stream_GetAudioInterface(s, &audio), NK_S_OK);
        std::vector<uint8_t> got(4 * 1000);
        int32_t read = 0;
        ASSERT_EQ(audio->ReadSamples(50000, got.data(), 1000, &read), S_OK);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), spec.audio[static_cast<size_t>(k)].data.begin() + 200000))
            << "the stream's own samples";
        audio->Release();
    }
    // Closed and opened again, each stream finds its own object by its type index.
    ASSERT_EQ(Media_CloseFile(m, 0), NK_S_OK);
    ASSERT_EQ(Media_Reopen(m, 1), NK_S_OK);
    tMEDIASTREAM* second = Media_FindNthStream(m, MEDIASTREAM_AUDIO, 1);
    INkAudioStream* audio = nullptr;
    ASSERT_EQ(Stream_GetAudioInterface(second, &audio), NK_S_OK);
    std::vector<uint8_t> got(4 * 10);
    int32_t read = 0;
    ASSERT_EQ(audio->ReadSamples(0, got.data(), 10, &read), S_OK);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), spec.audio[1].data.begin()));
    audio->Release();
    Media_Destroy(m);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(MediaAviTest, AFileReadInPartOpensWithItsWarningToldOnceInAProject)
{
    const fixtures::OdmlSpec spec = TwoAudioStreams();
    const std::wstring path = dir.Path(L"cut.avi");
    const fixtures::OdmlLayout layout = fixtures::WriteOdmlAvi(path, spec);
    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    bytes.resize(static_cast<size_t>(layout.chunks[0][30] + 50));   // inside frame 30
    fixtures::WriteBytes(path, bytes);

    // Opened alone: the code and the stored text say how much could be read.
    tMEDIA* alone = nullptr;
    ASSERT_EQ(Media_Open(path.c_str(), &alone, nullptr), NK_S_READINPART);
    ASSERT_NE(alone, nullptr);
    EXPECT_TRUE(alone->dwFlags & MEDIAF_READINPART);
    EXPECT_EQ(Media_FindStream(alone, MEDIASTREAM_VIDEO)->video.nFrameCount, 30);
    NKRESULT code = 0;
    wchar_t text[1024];
    ASSERT_TRUE(NK_SUCCEEDED(Media_GetError(alone, &code, text, 1024)));
    EXPECT_EQ(code, NK_S_READINPART);
    const std::wstring warning = text;
    EXPECT_NE(warning.find(L"1.20 seconds"), std::wstring::npos) << "30 frames at 25 per second";
    EXPECT_NE(warning.find(path), std::wstring::npos);
    EXPECT_NE(warning.find(L"damaged or missing"), std::wstring::npos);
    Media_Destroy(alone);
    EXPECT_TRUE(Warnings().empty()) << "no project: nobody is told";

    // Into the application's pool (a drag over the timeline): no warning yet.
    tMEDIA* m = nullptr;
    ASSERT_EQ(MediaPool_FindOrOpen(MediaPool_GetAppPool(), path.c_str(), &m, 0, nullptr), NK_S_READINPART);
    EXPECT_TRUE(Warnings().empty());
    // Into the project: told once, however often it is found again.
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project, path.c_str(), &m, 0, nullptr)));
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project, path.c_str(), &m, 0, nullptr)));
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], warning);
    EXPECT_TRUE(m->dwFlags & MEDIAF_TOLDINPART);

    // Closed and opened again, it is still read in part, and nobody is told again.
    ASSERT_EQ(Media_CloseFile(m, 0), NK_S_OK);
    EXPECT_EQ(MediaPool_FindOrOpen(&project, path.c_str(), &m, 0, nullptr), NK_S_READINPART);
    EXPECT_FALSE(m->dwFlags & MEDIAF_OFFLINE);
    EXPECT_EQ(Warnings().size(), 1u);
    // A record made anew for the same file (as an undo or a second project makes one): not again.
    tMEDIAPOOL other;
    MediaPool_Construct(&other);
    ASSERT_EQ(MediaPool_InitForProject(&other, FakeProject()), NK_S_OK);
    tMEDIA* again = nullptr;
    ASSERT_EQ(Media_Open(path.c_str(), &again, nullptr), NK_S_READINPART);
    ASSERT_EQ(MediaPool_Insert(&other, again), NK_S_OK);
    EXPECT_EQ(Warnings().size(), 1u);
    MediaPool_Destruct(&other);
    Media_Destroy(again);
}

} // namespace
