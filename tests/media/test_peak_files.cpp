// Peak files beside the media: written after a build, read back on the next open instead of the
// samples and equal to what was built, for every sample format and channel count; a file that is
// damaged, cut, stale, foreign or forged is never used but built over; a folder that cannot take
// the file sends it to the fallback folder. Levels of takes from the peaks and from the samples.
#include "media_fixtures.h"
#include "media_test_env.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "nkcpu.h"
#include "nkpeaks.h"

using namespace mediatest;

namespace {

// The columns a timeline asks for at three zooms: the whole file, a stretch of single entries and
// a stretch of single frames; each column {min, max} per channel.
std::vector<int16_t> Snapshot(tMEDIASTREAM* s)
{
    const int64_t frames = s->audio.nSampleCount;
    const int channels = s->audio.pFormat->nChannels;
    std::vector<int16_t> all;
    const struct {
        int64_t first, count;
        int columns;
    } views[] = {{0, frames, 97}, {frames / 3, 256 * 40, 40}, {frames / 2, 64, 64}};
    for (const auto& v : views) {
        std::vector<int16_t> out((size_t)v.columns * channels * 2, 0x7777);
        const int got = Stream_GetPeakColumns(s, v.first, v.count, out.data(), v.columns);
        EXPECT_GT(got, 0);
        out.resize((size_t)(got > 0 ? got : 0) * channels * 2);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

class PeakFiles : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        saved_ = g_Prefs;
        g_Prefs.normalPeakRatio = 1.0f;
        g_Prefs.superPeakRatio = 4.0f;
        g_Prefs.tempFolder[0] = 0;
    }
    void TearDown() override
    {
        NkSetCPUSupportMask(0xFFFFFFFFu);
        g_Prefs = saved_;
        MediaTest::TearDown();
    }

    tMEDIA* Open(const std::wstring& path)
    {
        tMEDIA* m = nullptr;
        EXPECT_EQ(NK_S_OK, Media_Open(path.c_str(), &m, nullptr));
        return m;
    }

    // Asks until the build is taken over (ten seconds at most).
    static tMEDIASTREAM* Built(tMEDIA* m)
    {
        tMEDIASTREAM* s = m ? Media_FindStream(m, MEDIASTREAM_AUDIO) : nullptr;
        for (int i = 0; s && i < 1000 && !s->audio.pPeaks; ++i) {
            if (Stream_StartPeakBuilding(s) == 1 || s->audio.pPeaks)
                break;
            Sleep(10);
        }
        EXPECT_TRUE(s && s->audio.pPeaks);
        return s && s->audio.pPeaks ? s : nullptr;
    }

    // Opens the file, builds its peaks and answers their columns and whether they came from a file.
    std::vector<int16_t> PeaksOf(const std::wstring& path, bool* fromFile, std::wstring* peakPath = nullptr)
    {
        tMEDIA* m = Open(path);
        tMEDIASTREAM* s = Built(m);
        std::vector<int16_t> out;
        if (s) {
            out = Snapshot(s);
            *fromFile = Stream_PeaksReadFromFile(s);
            if (peakPath) {
                wchar_t text[MAX_PATH];
                (void)Stream_GetPeakFilePath(s, text, MAX_PATH);
                *peakPath = text;
            }
        }
        Media_Destroy(m);
        return out;
    }

    fixtures::TempDir dir;
    tPREFS saved_;
};

TEST_F(PeakFiles, ReadBackEqualsTheBuiltPeaksForEveryFormat)
{
    struct Case {
        const wchar_t* name;
        uint16_t tag, bits, channels;
        bool wave64;
    } cases[] = {
        {L"pcm8_mono.wav", WAVE_FORMAT_PCM, 8, 1, false},
        {L"pcm16_mono.wav", WAVE_FORMAT_PCM, 16, 1, false},
        {L"pcm16_stereo.wav", WAVE_FORMAT_PCM, 16, 2, false},
        {L"pcm16_three.wav", WAVE_FORMAT_PCM, 16, 3, false},
        {L"pcm16_six.wav", WAVE_FORMAT_PCM, 16, 6, false},
        {L"pcm16_eight.w64", WAVE_FORMAT_PCM, 16, 8, true},
        {L"pcm24_stereo.wav", WAVE_FORMAT_PCM, 24, 2, false},
        {L"pcm32_stereo.wav", WAVE_FORMAT_PCM, 32, 2, false},
        {L"float32_stereo.wav", WAVE_FORMAT_IEEE_FLOAT, 32, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "file " << std::string(c.name, c.name + wcslen(c.name)));
        fixtures::WavSpec spec;
        spec.tag = c.tag;
        spec.bits = c.bits;
        spec.channels = c.channels;
        spec.frames = 300007;   // not a whole number of entries
        const std::wstring path = dir.Path(c.name);
        if (c.wave64)
            fixtures::WriteWave64(path, spec);
        else
            fixtures::WriteWav(path, spec);
        bool fromFile = true;
        std::wstring peakPath;
        const std::vector<int16_t> built = PeaksOf(path, &fromFile, &peakPath);
        EXPECT_FALSE(fromFile);
        EXPECT_EQ(path + L".nkk", peakPath) << "written beside the media";
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + L".nkk").c_str()));

        const std::vector<int16_t> read = PeaksOf(path, &fromFile);
        EXPECT_TRUE(fromFile) << "the next open reads the file";
        EXPECT_EQ(built, read);

        // Built once more from the samples without vectors: the same peaks.
        DeleteFileW((path + L".nkk").c_str());
        NkSetCPUSupportMask(~static_cast<uint32_t>(NKCPU_SSE2));
        const std::vector<int16_t> scalar = PeaksOf(path, &fromFile);
        NkSetCPUSupportMask(0xFFFFFFFFu);
        EXPECT_FALSE(fromFile);
        EXPECT_EQ(built, scalar);
    }
}

// The bytes of a peak file as its writer lays them out, for forging one that passes its sums.
struct tFORGER {
    static uint64_t Fnv(const uint8_t* p, size_t n)
    {
        uint64_t h = 0xCBF29CE484222325ull;
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001B3ull;
        }
        return h;
    }
    static void Seal(std::vector<uint8_t>& file)
    {
        uint64_t a = 0, b = 0;
        for (size_t i = NKPEAKFILE_HEADER; i + 4 <= file.size(); i += 4) {
            uint32_t w;
            memcpy(&w, &file[i], 4);
            a += w;
            b += a;
        }
        const uint64_t sum = a ^ (b * 0x9E3779B97F4A7C15ull);
        memcpy(&file[64], &sum, 8);
        const uint64_t head = Fnv(file.data(), 72);
        memcpy(&file[72], &head, 8);
    }
};

TEST_F(PeakFiles, ADamagedStaleForeignOrForgedFileIsBuiltOverNeverTrusted)
{
    fixtures::WavSpec spec;
    spec.frames = 200000;
    const std::wstring path = dir.Path(L"voice.wav");
    fixtures::WriteWav(path, spec);
    const std::wstring peakFile = path + L".nkk";
    bool fromFile = true;
    const std::vector<int16_t> truth = PeaksOf(path, &fromFile);
    ASSERT_FALSE(fromFile);
    const std::vector<uint8_t> good = fixtures::ReadBytes(peakFile);
    ASSERT_GT(good.size(), NKPEAKFILE_HEADER + 1000u);

    // Another media's file of the same format and length, with its name.
    const std::wstring other = dir.Path(L"other.wav");
    fixtures::WavSpec otherSpec = spec;
    otherSpec.channels = 2;
    fixtures::WriteWav(other, otherSpec);
    (void)PeaksOf(other, &fromFile);
    const std::vector<uint8_t> foreign = fixtures::ReadBytes(other + L".nkk");

    const size_t table = NKPEAKFILE_HEADER + 400;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        bool touchMedia;
    } cases[] = {
        {"cut short by a byte", [](std::vector<uint8_t>& f) { f.pop_back(); }, false},
        {"cut to its header", [](std::vector<uint8_t>& f) { f.resize(NKPEAKFILE_HEADER); }, false},
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); }, false},
        {"a table byte changed", [&](std::vector<uint8_t>& f) { f[table] ^= 0x10; }, false},
        {"the frame count changed", [](std::vector<uint8_t>& f) { f[32] ^= 1; }, false},
        {"another program's file", [](std::vector<uint8_t>& f) { memcpy(f.data(), "RIFF", 4); }, false},
        {"a later version", [](std::vector<uint8_t>& f) { f[4] = 2; tFORGER::Seal(f); }, false},
        {"longer than its tables", [](std::vector<uint8_t>& f) { f.insert(f.end(), 64, 0); }, false},
        {"another media's file", [&](std::vector<uint8_t>& f) { f = foreign; }, false},
        {"forged: a cell with its minimum above its maximum, sums right",
         [&](std::vector<uint8_t>& f) {
             const int16_t cell[2] = {1000, -1000};
             memcpy(&f[table], cell, 4);
             tFORGER::Seal(f);
         },
         false},
        {"forged: an overview that is not made of its entries, sums right",
         [](std::vector<uint8_t>& f) {
             const int16_t cell[2] = {-1, 1};
             memcpy(&f[f.size() - 4], cell, 4);
             tFORGER::Seal(f);
         },
         false},
        // Last: the media's new time makes every older file stale.
        {"the media changed since", [](std::vector<uint8_t>&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        fixtures::WriteBytes(peakFile, bad);
        if (c.touchMedia) {
            HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
            FILETIME t;
            GetSystemTimeAsFileTime(&t);
            t.dwHighDateTime += 1;
            SetFileTime(h, nullptr, nullptr, &t);
            CloseHandle(h);
        }
        EXPECT_EQ(truth, PeaksOf(path, &fromFile));
        EXPECT_FALSE(fromFile) << "built from the samples";
        // The file was written over: the next open reads it.
        EXPECT_EQ(truth, PeaksOf(path, &fromFile));
        EXPECT_TRUE(fromFile);
    }
}

TEST_F(PeakFiles, AFolderThatCannotTakeTheFileSendsItToTheFallbackFolder)
{
    fixtures::WavSpec spec;
    spec.frames = 50000;
    const std::wstring path = dir.Path(L"disc.wav");
    fixtures::WriteWav(path, spec);
    // Something that is no file stands where the peak file would go.
    ASSERT_TRUE(CreateDirectoryW((path + L".nkk").c_str(), nullptr));
    const std::wstring fallback = dir.Path(L"temp");
    ASSERT_TRUE(CreateDirectoryW(fallback.c_str(), nullptr));
    wcscpy(g_Prefs.tempFolder, fallback.c_str());
    bool fromFile = true;
    std::wstring where;
    const std::vector<int16_t> built = PeaksOf(path, &fromFile, &where);
    EXPECT_FALSE(fromFile);
    EXPECT_EQ(fallback + L"\\disc.wav.nkk", where);
    EXPECT_EQ(built, PeaksOf(path, &fromFile, &where));
    EXPECT_TRUE(fromFile) << "found in the fallback folder";
    // Without a fallback folder nothing is written, and the peaks are only built.
    g_Prefs.tempFolder[0] = 0;
    DeleteFileW(where.c_str());
    EXPECT_EQ(built, PeaksOf(path, &fromFile, &where));
    EXPECT_FALSE(fromFile);
    EXPECT_TRUE(where.empty());
    RemoveDirectoryW((path + L".nkk").c_str());
}

TEST_F(PeakFiles, DiscardingPeaksDeletesTheirFileAndRefreshWritesAMissingOne)
{
    fixtures::WavSpec spec;
    spec.frames = 40000;
    const std::wstring path = dir.Path(L"take.wav");
    fixtures::WriteWav(path, spec);
    tMEDIA* m = Open(path);
    tMEDIASTREAM* s = Built(m);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, Media_AllPeaksReady(m));
    const std::wstring file = path + L".nkk";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str()));
    DeleteFileW(file.c_str());
    EXPECT_EQ(NK_S_OK, Media_RefreshPeaks(m));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str())) << "written again";
    Media_DiscardPeaks(m);
    EXPECT_EQ(nullptr, s->audio.pPeaks);
    EXPECT_EQ(0, Media_AllPeaksReady(m));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str()));
    Media_Destroy(m);
}

// A 16-bit stereo file that is silent but for a burst of the level in [from, to) of channel 1.
void WriteBurst(const std::wstring& path, uint32_t frames, uint32_t from, uint32_t to, int16_t level)
{
    std::vector<uint8_t> f;
    const uint32_t data = frames * 4;
    fixtures::PutId(f, "RIFF");
    fixtures::Put32(f, 36 + data);
    fixtures::PutId(f, "WAVE");
    fixtures::PutId(f, "fmt ");
    fixtures::Put32(f, 16);
    fixtures::Put16(f, WAVE_FORMAT_PCM);
    fixtures::Put16(f, 2);
    fixtures::Put32(f, 1000);
    fixtures::Put32(f, 4000);
    fixtures::Put16(f, 4);
    fixtures::Put16(f, 16);
    fixtures::PutId(f, "data");
    fixtures::Put32(f, data);
    for (uint32_t i = 0; i < frames; ++i) {
        fixtures::Put16(f, 0);
        fixtures::Put16(f, static_cast<uint16_t>(i >= from && i < to ? (i & 1 ? -level : level) : 0));
    }
    fixtures::WriteBytes(path, f);
}

TEST_F(PeakFiles, ATakesLevelIsItsLoudestSampleWithOrWithoutPeaks)
{
    // One second at 1,000 frames a second, the burst at half scale in [400, 450).
    const std::wstring path = dir.Path(L"burst.wav");
    WriteBurst(path, 1000, 400, 450, 16384);
    tMEDIA* m = Open(path);
    ASSERT_NE(nullptr, m);
    constexpr int64_t ms = 10000;
    struct Case {
        const char* what;
        int64_t offset, length;
        double factor, level;
    } cases[] = {
        {"over the burst", 300 * ms, 300 * ms, 1.0, 0.5},
        {"silence only: full scale", 0, 200 * ms, 1.0, 1.0},
        {"an empty stretch", 100 * ms, 0, 1.0, 1.0},
        {"at double rate the stretch reaches the burst", 100 * ms, 200 * ms, 2.0, 0.5},
    };
    for (int withPeaks = 0; withPeaks < 2; ++withPeaks) {
        if (withPeaks) {
            ASSERT_NE(nullptr, Built(m));
        }
        for (const Case& c : cases) {
            tTAKE take = {};
            take.pMedia = m;
            take.nOffset = c.offset;
            take.nLength = c.length;
            double level = -1.0;
            EXPECT_EQ(NK_S_OK, Take_GetPeakLevel(&take, c.factor, &level)) << c.what;
            // Peak tables may take in a neighbouring entry; the burst is far from the edges.
            EXPECT_DOUBLE_EQ(c.level, level) << c.what << (withPeaks ? " (peaks)" : " (samples)");
        }
    }
    Media_Destroy(m);
}

} // namespace
