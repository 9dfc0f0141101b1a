// Peaks of audio streams: built on the worker from the stream's samples, taken over on the asking
// thread, answering column queries exactly for the samples they cover.
#include "media_fixtures.h"
#include "media_test_env.h"

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "include/jobs.h"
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

    // A stereo ramp of so many frames, opened; its audio stream.
    tMEDIASTREAM* OpenAudio(uint32_t frames, const wchar_t* name, tMEDIA** media)
    {
        fixtures::WavSpec spec;
        spec.frames = frames;
        *media = Open(spec, name);
        return *media ? Media_FindStream(*media, MEDIASTREAM_AUDIO) : nullptr;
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

// A job queue of the test's own: jobs are kept to be run by the test, progress is recorded.
struct FakeJobQueue {
    static std::vector<tBGJOB*>& Jobs()
    {
        static std::vector<tBGJOB*> jobs;
        return jobs;
    }
    static std::vector<int>& Percents()
    {
        static std::vector<int> percents;
        return percents;
    }
    FakeJobQueue()
    {
        Jobs().clear();
        Percents().clear();
        tMEDIASERVICES sv = *Media_GetServices();
        sv.pfnCreateJob = [](uint32_t size) {
            tBGJOB* job = static_cast<tBGJOB*>(calloc(1, size));
            job->size = size;
            job->state = JOBSTATE_RUNNABLE;
            job->flags = JOBF_MODAL;   // what a queue's default might hold: the build must clear it
            return job;
        };
        sv.pfnQueueJob = [](tBGJOB* job) {
            Jobs().push_back(job);
            return NK_S_OK;
        };
        sv.pfnFreeJob = [](tBGJOB* job) { free(job); };
        sv.pfnSetJobProgress = [](tBGJOB*, int percent) { Percents().push_back(percent); };
        Media_SetServices(&sv);
    }
    ~FakeJobQueue()
    {
        for (tBGJOB* job : Jobs())
            free(job);
        Jobs().clear();
    }
    // As the queue's worker does, then its completion on this thread.
    static NKRESULT Run(tBGJOB* job)
    {
        job->result = job->run(job, 0);
        EXPECT_EQ(NK_S_OK, job->run(job, 1));
        return job->result;
    }
    static std::wstring Text(tBGJOB* job)
    {
        wchar_t text[340] = L"";
        job->text(job, text, 340);
        return text;
    }
};

TEST_F(MediaPeaks, OnTheApplicationsQueueABuildShowsItsNameAndProgress)
{
    FakeJobQueue queue;
    tMEDIA* m = nullptr;
    tMEDIASTREAM* s = OpenAudio(2500000, L"voice take.wav", &m);   // read in a few blocks
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0, Stream_StartPeakBuilding(s));
    ASSERT_EQ(1u, queue.Jobs().size());
    tBGJOB* job = queue.Jobs()[0];
    EXPECT_TRUE(job->flags & JOBF_NAMEDFILE);
    EXPECT_FALSE(job->flags & (JOBF_MODAL | JOBF_REPORT)) << "the user goes on working meanwhile";
    EXPECT_EQ(L"Building peaks for voice take.wav", queue.Text(job));
    // Asked again while it waits: still the one job.
    EXPECT_EQ(0, Stream_StartPeakBuilding(s));
    EXPECT_EQ(1u, queue.Jobs().size());
    EXPECT_EQ(nullptr, s->audio.pPeaks);

    g_PendingChanges = 0;
    EXPECT_EQ(NK_S_OK, queue.Run(job));
    EXPECT_TRUE(g_PendingChanges & 0x40) << "waveforms are drawn again";
    // The percent climbs to 100.
    ASSERT_GE(queue.Percents().size(), 3u);
    EXPECT_LT(queue.Percents().front(), 100);
    EXPECT_TRUE(std::is_sorted(queue.Percents().begin(), queue.Percents().end()));
    EXPECT_EQ(100, queue.Percents().back());
    EXPECT_EQ(L"Building peaks for voice take.wav", queue.Text(job));
    // The stream takes the build when next asked.
    EXPECT_EQ(0, Stream_StartPeakBuilding(s));
    EXPECT_NE(nullptr, s->audio.pPeaks);
    EXPECT_EQ(nullptr, s->audio.pPeakJob);
    std::vector<int16_t> out(4);
    EXPECT_EQ(1, Stream_GetPeakColumns(s, 0, 1000, out.data(), 1));
    Media_Destroy(m);
}

TEST_F(MediaPeaks, ACancelledBuildSaysSoAndAStoppedOneLeavesTheStreamAlone)
{
    FakeJobQueue queue;
    tMEDIA* m = nullptr;
    tMEDIASTREAM* s = OpenAudio(300000, L"crowd.wav", &m);
    ASSERT_NE(nullptr, s);

    // Cancelled from the status bar while it runs: the text names the code, the stream keeps no
    // peaks and is not tried again until they are discarded.
    EXPECT_EQ(0, Stream_StartPeakBuilding(s));
    ASSERT_EQ(1u, queue.Jobs().size());
    tBGJOB* job = queue.Jobs()[0];
    job->flags |= JOBF_CANCEL;
    EXPECT_EQ(NK_E_CANCELLED, queue.Run(job));
    EXPECT_EQ(L"Error 0x8004E00C building peaks for crowd.wav", queue.Text(job));
    EXPECT_EQ(1, Stream_StartPeakBuilding(s));
    EXPECT_EQ(nullptr, s->audio.pPeaks);
    EXPECT_EQ(nullptr, s->audio.pPeakJob);
    Media_DiscardPeaks(m);

    // Stopped while it waits (the media closes): the job later finds nothing to build and the
    // stream is left as the stop left it.
    EXPECT_EQ(0, Stream_StartPeakBuilding(s));
    ASSERT_EQ(2u, queue.Jobs().size());
    job = queue.Jobs()[1];
    Stream_StopPeaks(s, 0, 1);
    EXPECT_EQ(nullptr, s->audio.pPeakJob);
    queue.Percents().clear();
    EXPECT_EQ(NK_E_CANCELLED, queue.Run(job));
    EXPECT_TRUE(queue.Percents().empty()) << "nothing was read";
    EXPECT_EQ(nullptr, s->audio.pPeaks);
    EXPECT_EQ(nullptr, s->audio.pPeakJob);

    // Destroyed with a job still waiting: the job outlives it harmlessly.
    EXPECT_EQ(0, Stream_StartPeakBuilding(s));
    ASSERT_EQ(3u, queue.Jobs().size());
    Media_Destroy(m);
    EXPECT_EQ(NK_E_CANCELLED, queue.Run(queue.Jobs()[2]));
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
