// Rendering a project through the render request and job (run on this thread, as without a frame):
// each type and template gives the file it names, the audio is the offline mix, the frames are the
// project's, ranges are aligned, and a render that cannot be written leaves nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "model/app_state.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "render/render_request.h"

using fixtures::RenderManager;
using fixtures::RenderProject;

namespace {

const int64_t kSecond = 10000000;

// The audio mixes renders leave in the temporary folder (none once a render ended).
size_t TemporaryMixes()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    size_t n = 0;
    for (const std::wstring& name : fixtures::ListFolder(temp))
        n += name.compare(0, 3, L"tva") == 0;
    return n;
}

struct AudioCase {
    const wchar_t* type;      // "type;template"
    const wchar_t* file;
    uint32_t rate;
    uint16_t channels, bits;
};

class RenderAudio : public ::testing::TestWithParam<AudioCase> {};

// The file holds the project's offline mix in the template's format, sample for sample (a mono
// file: left and right mixed).
TEST_P(RenderAudio, WritesTheOfflineMixInTheTemplatesFormat)
{
    const AudioCase& c = GetParam();
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    const std::wstring out = rp.dir.Path(c.file);
    const size_t temporary = TemporaryMixes();
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), c.type, 0, -1, 0, 0));
    RenderManager rm;
    const fixtures::Samples got = fixtures::ReadSamples(rm, out);
    EXPECT_EQ(c.rate, got.format.nSamplesPerSec);
    EXPECT_EQ(c.channels, got.format.nChannels);
    EXPECT_EQ(c.bits, got.format.wBitsPerSample);
    EXPECT_EQ(int64_t(c.rate), got.frames) << "one second";
    std::vector<uint8_t> want = rp.Reference(c.rate, c.bits, 0, kSecond);
    if (c.channels == 1) {
        std::vector<uint8_t> mono(want.size() / 2);
        for (size_t i = 0; i + 3 < want.size(); i += 4) {
            int16_t l, r;
            memcpy(&l, &want[i], 2);
            memcpy(&r, &want[i + 2], 2);
            const int16_t m = static_cast<int16_t>((l + r) / 2);
            memcpy(&mono[i / 2], &m, 2);
        }
        want = mono;
    }
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(want == got.bytes) << "the offline mix";
    // The temporary mix is gone; beside the output nothing was left.
    EXPECT_EQ(temporary, TemporaryMixes());
    EXPECT_EQ(3u, fixtures::ListFolder(rp.dir.Root()).size()) << "the media, the output and the reference";
    EXPECT_EQ(0, g_ActiveRenders.load());
}

INSTANTIATE_TEST_SUITE_P(
    Templates, RenderAudio,
    ::testing::Values(AudioCase{L"wav;48,000 Hz, 24 Bit, Stereo, PCM", L"a.wav", 48000, 2, 24},
                      AudioCase{L"w64;44,100 Hz, 16 Bit, Stereo, PCM", L"b.w64", 44100, 2, 16},
                      AudioCase{L"wav;48,000 Hz, 32 Bit Float, Stereo", L"c.wav", 48000, 2, 32},
                      AudioCase{L"wav;44,100 Hz, 16 Bit, Mono, PCM", L"d.wav", 44100, 1, 16},
                      // No type text: the extension names the type, its first template follows the project.
                      AudioCase{nullptr, L"e.wav", 48000, 2, 16}));

TEST(RenderVideo, WritesTheProjectsFramesWithTheMixInterleaved)
{
    RenderProject rp(true);
    ASSERT_NE(nullptr, rp.project);
    const std::wstring out = rp.dir.Path(L"movie.avi");
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"avi;Project Video, Uncompressed", 0, -1, 0, 0));
    RenderManager rm;
    INkVideoStream* v = static_cast<INkVideoStream*>(rm.OpenStream(out, NKFIO_STREAM_VIDEO));
    ASSERT_NE(nullptr, v);
    int64_t frames = 0;
    double rate = 0;
    v->GetFrameCount(&frames);
    v->GetFrameRate(&rate);
    EXPECT_EQ(25, frames);
    EXPECT_DOUBLE_EQ(25.0, rate);
    for (int64_t n : {0, 1, 12, 24}) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(n, fixtures::FrameStamp(v, n, &w, &h)) << "frame " << n;
        EXPECT_EQ(RenderProject::kWidth, w);
        EXPECT_EQ(RenderProject::kHeight, h);
    }
    v->Release();
    const fixtures::AviWalk walk = fixtures::WalkAvi(fixtures::ReadBytes(out));
    EXPECT_TRUE(walk.ok);
    EXPECT_EQ(25, walk.videoChunks);
    EXPECT_TRUE(rp.Reference(48000, 16, 0, kSecond) == walk.audio) << "the offline mix";
}

// A range is aligned to whole frames (with video) or samples, and renders that stretch.
TEST(RenderRange, RangesAlignToFramesOrSamples)
{
    struct {
        uint32_t streams;
        int64_t start, length;
        int64_t wantStart, wantLength, wantSamples;
    } cases[] = {
        // Audio at 48 kHz: whole samples, at least one.
        {RENDERKIND_AUDIO, 2000000, 5000000, 2000000, 5000000, 24000},
        {RENDERKIND_AUDIO, 1000, 10, 833, 208, 1},
        // Video at 25 fps: whole frames, at least one.
        {RENDERKIND_AUDIO | RENDERKIND_VIDEO, 500000, 1000000, 400000, 1200000, 5760},
        {RENDERKIND_AUDIO | RENDERKIND_VIDEO, 410000, 10, 400000, 400000, 1920},
    };
    for (const auto& c : cases) {
        tRENDERREQUEST r = {};
        r.dwStreams = c.streams;
        r.nVideoStreams = (c.streams & RENDERKIND_VIDEO) ? 1 : 0;
        r.videoFormat.dFrameRate = 25.0;
        r.audioFormat.Format.nSamplesPerSec = 48000;
        r.tStart = c.start;
        r.tLength = c.length;
        RenderRequest_AlignRange(&r);
        EXPECT_EQ(c.wantStart, r.tStart) << c.start << "+" << c.length;
        EXPECT_EQ(c.wantLength, r.tLength) << c.start << "+" << c.length;
        EXPECT_EQ(c.wantSamples, r.nSamples) << c.start << "+" << c.length;
    }
    // A rendered range holds that stretch of the mix.
    RenderProject rp(false);
    const std::wstring out = rp.dir.Path(L"range.wav");
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"wav;48,000 Hz, 16 Bit, Stereo, PCM", 2000000,
                                                 5000000, 0, 0));
    RenderManager rm;
    const fixtures::Samples got = fixtures::ReadSamples(rm, out);
    EXPECT_EQ(24000, got.frames);
    const std::vector<uint8_t> whole = rp.Reference(48000, 16, 0, kSecond);
    ASSERT_EQ(size_t(48000 * 4), whole.size());
    EXPECT_TRUE(std::vector<uint8_t>(whole.begin() + 9600 * 4, whole.begin() + 33600 * 4) == got.bytes);
}

TEST(RenderProgress, OverallPercentOverTheOutputFiles)
{
    struct {
        int filesDone, outputs;
        int64_t done, total;
        int want;
    } cases[] = {
        {0, 1, 0, 100, 0},    {0, 1, 50, 100, 50}, {0, 1, 1, 1, 100},   {1, 2, 50, 100, 75},
        {0, 0, 1, 1, 100},    {2, 3, 0, 10, 67},   {0, 1, 7, 0, 100},  {0, 1, 200, 100, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, RenderProgress_Overall(c.filesDone, c.outputs, c.done, c.total))
            << c.filesDone << "/" << c.outputs << " " << c.done << "/" << c.total;
}

// What cannot be rendered is refused with one code and leaves nothing behind.
TEST(RenderFailures, RendersThatCannotBeWrittenLeaveNoFile)
{
    RenderProject rp(false);
    const std::vector<std::wstring> before = fixtures::ListFolder(rp.dir.Root());
    const std::vector<uint8_t> media = fixtures::ReadBytes(rp.wav);
    struct {
        const char* what;
        std::wstring path;
        const wchar_t* type;
        NKRESULT want;
    } cases[] = {
        {"a folder that does not exist", rp.dir.Path(L"nowhere\\out.wav"), L"wav", NK_E_CREATEFAILED},
        {"a refused name", rp.dir.Path(L"out?.wav"), L"wav", NK_E_CREATEFAILED},
        {"no such template", rp.dir.Path(L"out.wav"), L"wav;No Such Template", NK_E_FAIL},
        {"no such type", rp.dir.Path(L"out.mp3"), nullptr, NK_E_NOTINSTALLED},
        {"the project's own media", rp.wav, L"wav", NK_E_OUTPUTISMEDIA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.want, Render_QueueNamedTemplate(c.path.c_str(), c.type, 0, -1, 0, 0)) << c.what;
        EXPECT_EQ(before, fixtures::ListFolder(rp.dir.Root())) << c.what;
        EXPECT_EQ(0, g_ActiveRenders.load()) << c.what;
    }
    EXPECT_EQ(media, fixtures::ReadBytes(rp.wav));
    // A disk that fills while the file is written.
    NkFileIO_SetWriteSpaceLimit(50000);
    EXPECT_EQ(NKFIO_E_DISKFULL, Render_QueueNamedTemplate(rp.dir.Path(L"full.wav").c_str(), L"wav", 0, -1, 0, 0));
    NkFileIO_SetWriteSpaceLimit(-1);
    EXPECT_EQ(before, fixtures::ListFolder(rp.dir.Root()));
}

// Files of a rendered project for the probe script, which checks them with ffprobe.
TEST(RenderJobProbe, RendersTheProjectForTheProbe)
{
    char folder[MAX_PATH];
    if (!GetEnvironmentVariableA("TOVIN_PROBE_DIR", folder, MAX_PATH))
        GTEST_SKIP() << "run by the probe script";
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, folder, -1, wide, MAX_PATH);
    const std::wstring root = wide;
    RenderProject rp(true);
    struct {
        const wchar_t* type;
        const wchar_t* name;
    } renders[] = {
        {L"wav;48,000 Hz, 24 Bit, Stereo, PCM", L"project.wav"},
        {L"w64;44,100 Hz, 16 Bit, Stereo, PCM", L"project.w64"},
        {L"avi;Project Video, Uncompressed", L"project.avi"},
    };
    for (const auto& r : renders)
        EXPECT_EQ(NK_S_OK, Render_QueueNamedTemplate((root + L"\\" + r.name).c_str(), r.type, 0, -1, 0, 0)) << r.name;
    // The mix as the audio engine renders it, for comparing what ffmpeg decodes.
    const std::vector<uint8_t> mix = rp.Reference(48000, 16, 0, kSecond);
    fixtures::WriteBytes(root + L"\\project-mix.s16", mix);
}

} // namespace
