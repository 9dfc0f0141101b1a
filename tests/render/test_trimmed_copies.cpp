// Save As with trimmed copies: each used stretch of each media (with its handles) becomes a file of
// its own beside the new project, the events play the copies and sound and look as before, and a
// failure leaves the project and the folder as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "include/take.h"
#include "include/track.h"
#include "jobs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_media.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "nkerror.h"
#include "persist/persist.h"
#include "render/external_media.h"
#include "render/render_fixture.h"
#include "render/render_request.h"
#include "shell/file_commands.h"
#include "shell/project_jobs.h"

using namespace fixtures;

namespace {

constexpr int64_t kSecond = 10000000;

tEVENT* EventOf(tPROJECT* p, int track)
{
    tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[track];
    return Track_GetEvent(t, 0);
}

// The event plays [offset, offset + length) of its media from the project's start.
void Trim(tPROJECT* p, tEVENT* e, int64_t offset, int64_t length)
{
    e->nLength = length;
    e->pActiveTake->nOffset = offset;
    (void)p;
}

std::vector<std::wstring> TakePaths(tPROJECT* p)
{
    std::vector<std::wstring> out;
    Project_ForEachTake(
        p, [](tTAKE* take, void* list) { static_cast<std::vector<std::wstring>*>(list)->push_back(take->pMedia->szPath); },
        &out);
    return out;
}

TEST(TrimmedCopyNames, NumberedFromTheRangeIndexPastTakenNames)
{
    TempDir dir;
    std::wstring name;
    ASSERT_EQ(NK_S_OK, ExternalMedia_MakeName(dir.Root().c_str(), L"C:\\media\\Interview.avi", L".avi", 0, &name));
    EXPECT_EQ(dir.Root() + L"\\Interview - 000.avi", name);
    WriteBytes(name, {1});
    ASSERT_EQ(NK_S_OK, ExternalMedia_MakeName(dir.Root().c_str(), L"C:\\media\\Interview.avi", L".avi", 0, &name));
    EXPECT_EQ(dir.Root() + L"\\Interview - 001.avi", name) << "a taken name is passed over";
    ASSERT_EQ(NK_S_OK, ExternalMedia_MakeName(dir.Root().c_str(), L"take.two.wav", L".w64", 7, &name));
    EXPECT_EQ(dir.Root() + L"\\take.two - 007.w64", name);
    EXPECT_EQ(NK_E_CREATEFAILED,
              ExternalMedia_MakeName(dir.Root().c_str(), std::wstring(300, L'a').c_str(), L".wav", 0, &name));
}

TEST(TrimmedCopyNames, LongStretchesAreWave64)
{
    // 48 kHz 16-bit stereo: three hours pass the 2,000,000,000-byte threshold, two do not.
    EXPECT_STREQ(L".w64", ExternalMedia_AudioExtension(int64_t(48000) * 3600 * 3, 4));
    EXPECT_STREQ(L".wav", ExternalMedia_AudioExtension(int64_t(48000) * 3600 * 2, 4));
}

// The audio copy holds exactly the used samples plus a handle on each side, the video copy exactly
// those frames; the events play the copies at the same place and the mix is unchanged.
TEST(TrimmedCopies, HoldTheUsedRangesWithHandlesAndPlayTheSame)
{
    RenderProject rp(true);
    RenderManager rm;
    ASSERT_NE(nullptr, rp.project);
    tEVENT* audio = EventOf(rp.project, 0);
    tEVENT* video = EventOf(rp.project, 1);
    Trim(rp.project, audio, 3 * kSecond / 10, 4 * kSecond / 10);
    Trim(rp.project, video, 12 * kSecond / 25, 8 * kSecond / 25);
    TrackSegments_Build(static_cast<tTRACK**>(rp.project->pTracks->pItems)[0], 0);
    const std::vector<uint8_t> before = rp.Reference(48000, 16, 0, 4 * kSecond / 10);
    ASSERT_FALSE(before.empty());
    const std::wstring folder = rp.dir.Path(L"trimmed");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring song = folder + L"\\song.tov";
    NkErrorHandler_DetailsInit();
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectTrimmed(rp.project, song.c_str(), kSecond / 10, JOBCTX_SAVE));

    // 0.2 s to 0.8 s of the ramp: samples 9,600 to 38,400.
    const std::wstring wavCopy = folder + L"\\ramp - 000.wav";
    const Samples got = ReadSamples(rm, wavCopy);
    const Samples source = ReadSamples(rm, rp.wav);
    ASSERT_EQ(28800, got.frames);
    EXPECT_EQ(2, got.format.nChannels);
    EXPECT_EQ(16, got.format.wBitsPerSample);
    EXPECT_TRUE(std::vector<uint8_t>(source.bytes.begin() + 9600 * 4, source.bytes.begin() + 38400 * 4) == got.bytes);
    // Video other than DV is used whole: copied as it is.
    EXPECT_EQ(ReadBytes(rp.avi), ReadBytes(folder + L"\\clip - 000.avi"));

    // The events play the copies, the old media left the pool, and the mix is the same.
    for (const std::wstring& p : TakePaths(rp.project))
        EXPECT_EQ(0u, p.find(folder)) << p;
    EXPECT_EQ(kSecond / 10, audio->pActiveTake->nOffset);
    EXPECT_EQ(1, Event_GetTakeCount(audio));
    tMEDIA* old = nullptr;
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&rp.project->mediaPool, rp.wav.c_str(), &old)) || !old);
    // The engine plays the track as it is built anew after a change.
    TrackSegments_Build(static_cast<tTRACK**>(rp.project->pTracks->pItems)[0], 0);
    EXPECT_TRUE(before == rp.Reference(48000, 16, 0, 4 * kSecond / 10)) << "the copies play what the media played";
    EXPECT_STREQ(song.c_str(), rp.project->szPath);
    tPROJECT* reread = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(song.c_str(), &reread, nullptr)));
    tMEDIA* media = nullptr;
    EXPECT_TRUE(NK_SUCCEEDED(MediaPool_Find(&reread->mediaPool, wavCopy.c_str(), &media)) && media);
    Project_Destroy(reread, 1);
    NkErrorHandler_DetailsInit();
}

// Handles that reach both ends make the use whole: the file is copied as it is, once.
TEST(TrimmedCopies, AMediaUsedWholeIsCopiedAsItIs)
{
    RenderProject rp(false);
    tEVENT* audio = EventOf(rp.project, 0);
    Trim(rp.project, audio, kSecond / 2, kSecond / 4);
    const std::wstring song = rp.dir.Path(L"whole\\song.tov");
    ASSERT_TRUE(CreateDirectoryW(rp.dir.Path(L"whole").c_str(), nullptr));
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectTrimmed(rp.project, song.c_str(), kSecond, JOBCTX_SAVE));
    EXPECT_EQ(ReadBytes(rp.wav), ReadBytes(rp.dir.Path(L"whole\\ramp - 000.wav")));
    EXPECT_EQ(kSecond / 2, audio->pActiveTake->nOffset) << "the whole copy starts where the media does";
    EXPECT_EQ(2u, ListFolder(rp.dir.Path(L"whole")).size()) << "the copy and the project";
}

// A save that cannot write its copies changes nothing: the project keeps its media, takes and
// name, and nothing is left in the folder.
TEST(TrimmedCopies, AFailureLeavesTheProjectAsItWas)
{
    RenderProject rp(true);
    const std::wstring oldName = rp.project->szPath;
    const std::vector<std::wstring> takes = TakePaths(rp.project);
    Trim(rp.project, EventOf(rp.project, 0), kSecond / 10, kSecond / 2);
    NkErrorHandler_DetailsInit();
    EXPECT_TRUE(NK_FAILED(
        Cmd_SaveProjectTrimmed(rp.project, rp.dir.Path(L"gone\\song.tov").c_str(), kSecond / 10, JOBCTX_SAVE)));
    EXPECT_EQ(takes, TakePaths(rp.project));
    EXPECT_EQ(1, Event_GetTakeCount(EventOf(rp.project, 0)));
    EXPECT_EQ(oldName, rp.project->szPath);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(rp.dir.Path(L"gone").c_str()));
    tMEDIASTREAM* s = Media_FindStream(EventOf(rp.project, 0)->pActiveTake->pMedia, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(nullptr, s->pUsedRanges) << "the ranges are let go";
    NkErrorHandler_DetailsInit();

    // A cancelled job writes nothing either.
    ASSERT_EQ(NK_S_OK, Project_CollectUsedMediaRanges(rp.project, 0, 0));
    tBGJOB job = {};
    job.flags = JOBF_CANCEL;
    std::vector<std::wstring> made;
    EXPECT_EQ(NK_E_CANCELLED, ExternalMedia_WriteCopies(rp.project, rp.dir.Root().c_str(), &job, &made));
    EXPECT_TRUE(made.empty());
    MediaPool_FreeStreamRanges(&rp.project->mediaPool);
}

// A stretch of video: exactly its frames, in order.
TEST(TrimmedCopies, AVideoStretchHoldsItsFramesInOrder)
{
    RenderProject rp(true);
    tMEDIASTREAM* s = Media_FindStream(EventOf(rp.project, 1)->pActiveTake->pMedia, MEDIASTREAM_VIDEO);
    ASSERT_NE(nullptr, s);
    // 0.4 s to 0.92 s at 25 frames per second: frames 10 to 22.
    tSTREAMRANGE range = {10 * kSecond / 25, 13 * kSecond / 25, 0, nullptr};
    CountingProgress go;
    const std::wstring target = rp.dir.Path(L"stretch.avi");
    ASSERT_EQ(NK_S_OK, ExternalMedia_WriteVideoStretch(s, &range, &go, target.c_str()));
    RenderManager rm;
    auto* v = static_cast<INkVideoStream*>(rm.OpenStream(target, NKFIO_STREAM_VIDEO));
    ASSERT_NE(nullptr, v);
    int64_t frames = 0;
    v->GetFrameCount(&frames);
    EXPECT_EQ(13, frames);
    for (int64_t n = 0; n < frames; ++n)
        EXPECT_EQ(10 + n, FrameStamp(v, n)) << n;
    v->Release();
}

// A writer stopped part way leaves no file under the stretch's name.
TEST(TrimmedCopies, AStoppedStretchLeavesNoFile)
{
    RenderProject rp(false);
    tMEDIASTREAM* s = Media_FindStream(EventOf(rp.project, 0)->pActiveTake->pMedia, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, s);
    tSTREAMRANGE range = {kSecond / 10, kSecond / 2, 0, nullptr};
    CountingProgress stop(100);
    const std::wstring target = rp.dir.Path(L"part.wav");
    EXPECT_EQ(NK_E_CANCELLED, ExternalMedia_WriteAudioStretch(s, &range, &stop, target.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(target.c_str()));
    CountingProgress go;
    EXPECT_EQ(NK_S_OK, ExternalMedia_WriteAudioStretch(s, &range, &go, target.c_str()));
    RenderManager rm;
    EXPECT_EQ(24000, ReadSamples(rm, target).frames);
}

} // namespace
