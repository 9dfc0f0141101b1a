// Peaks of audio streams: built on the worker from the stream's samples, taken over on the asking
// thread, answering column queries exactly for the samples they cover.
#include "media_fixtures.h"
#include "media_test_env.h"

#include <algorithm>
#include <string>
#include <vector>

#include "include/media.h"

using namespace mediatest;

namespace {

class MediaPeaks : public MediaTest {
protected:
    tMEDIA* Open(const fixtures::WavSpec& spec, const wchar_t* name)
    {
        fixtures::WriteWav(dir.Path(name), spec);
        tMEDIA* m = nullptr;
        EXPECT_EQ(NK_S_OK, Media_Open(dir.Path(name).c_str(), &m, nullptr));
        return m;
    }

    // Asks until the build is taken over (or half a minute passes).
    static int WaitForPeaks(tMEDIASTREAM* s)
    {
        int r = 0;
        for (int i = 0; i < 3000 && !s->audio.pPeaks; ++i) {
            r = Stream_StartPeakBuilding(s);
            if (r == 1 || s->audio.pPeaks)
                break;
            Sleep(10);
        }
        return r;
    }

    fixtures::TempDir dir;
};

struct tRANGE {
    int16_t lo, hi;
};

tRANGE RampRange(uint32_t from, uint32_t to, uint16_t channel)
{
    tRANGE r = {INT16_MAX, INT16_MIN};
    for (uint32_t f = from; f < to; ++f) {
        const int16_t v = fixtures::RampSample(f, channel);
        r.lo = std::min(r.lo, v);
        r.hi = std::max(r.hi, v);
    }
    return r;
}

TEST_F(MediaPeaks, ColumnsHoldTheMinimumAndMaximumOfTheirSamples)
{
    fixtures::WavSpec spec;
    spec.frames = 100000;
    tMEDIA* m = Open(spec, L"ramp.wav");
    ASSERT_NE(nullptr, m);
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(-1, Stream_GetPeakColumns(s, 0, 1000, std::vector<int16_t>(4).data(), 1));
    EXPECT_EQ(0, WaitForPeaks(s));
    ASSERT_NE(nullptr, s->audio.pPeaks);
    EXPECT_EQ(nullptr, s->audio.pPeakJob);

    // Coarse (whole entries of 256 frames), fine (fewer frames than an entry a column) and one
    // frame a column: each column's range covers its samples.
    struct {
        int64_t first, count;
        int columns;
    } cases[] = {{0, 100000, 50}, {25600, 25600, 10}, {1000, 400, 20}, {5000, 16, 16}, {99990, 10, 10}};
    for (const auto& c : cases) {
        std::vector<int16_t> out((size_t)c.columns * 2 * 2);
        ASSERT_EQ(c.columns, Stream_GetPeakColumns(s, c.first, c.count, out.data(), c.columns)) << c.first;
        for (int k = 0; k < c.columns; ++k) {
            const uint32_t a = (uint32_t)(c.first + c.count * k / c.columns);
            const uint32_t b = (uint32_t)(c.first + c.count * (k + 1) / c.columns);
            for (uint16_t ch = 0; ch < 2; ++ch) {
                const tRANGE want = RampRange(a, b, ch);
                const int16_t lo = out[(size_t)(k * 2 + ch) * 2], hi = out[(size_t)(k * 2 + ch) * 2 + 1];
                // Table columns may take in a neighbour's entry at their edges, never less.
                EXPECT_LE(lo, want.lo) << c.first << " column " << k;
                EXPECT_GE(hi, want.hi) << c.first << " column " << k;
                if (c.count <= c.columns * 256) {
                    EXPECT_EQ(want.lo, lo) << c.first << " column " << k;
                    EXPECT_EQ(want.hi, hi) << c.first << " column " << k;
                }
            }
        }
    }
    // Past the end fewer columns come back; from past the end none.
    std::vector<int16_t> out(40 * 4);
    EXPECT_EQ(10, Stream_GetPeakColumns(s, 99990, 40, out.data(), 40));
    EXPECT_EQ(0, Stream_GetPeakColumns(s, 200000, 40, out.data(), 40));
    Media_Destroy(m);
}

TEST_F(MediaPeaks, StoppingABuildLeavesNoPeaksAndDiscardingClearsTheMark)
{
    fixtures::WavSpec spec;
    spec.frames = 400000;
    tMEDIA* m = Open(spec, L"long.wav");
    ASSERT_NE(nullptr, m);
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0, Stream_StartPeakBuilding(s));
    Stream_StopPeaks(s, 1, 1);
    EXPECT_EQ(nullptr, s->audio.pPeakJob);
    EXPECT_EQ(nullptr, s->audio.pPeaks);
    // Marked unavailable: no new attempt.
    EXPECT_EQ(1, Stream_StartPeakBuilding(s));
    EXPECT_EQ(nullptr, s->audio.pPeakJob);
    Stream_StopPeaks(s, 0, 1);
    EXPECT_EQ(0, WaitForPeaks(s));
    EXPECT_NE(nullptr, s->audio.pPeaks);
    // Destroying a media with a build queued or running waits for it.
    EXPECT_EQ(0, Stream_StartPeakBuilding(s));
    Media_Destroy(m);
}

TEST_F(MediaPeaks, OfflineMediaBuildNoPeaks)
{
    tMEDIA* m = Media_Construct();
    tMEDIASTREAM* s = nullptr;
    ASSERT_EQ(NK_S_OK, Media_AddStream(m, MEDIASTREAM_AUDIO, &s));
    EXPECT_EQ(1, Stream_StartPeakBuilding(s));
    EXPECT_EQ(nullptr, s->audio.pPeakJob);
    Media_Destroy(m);
}

} // namespace
