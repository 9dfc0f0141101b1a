// The loop analysis of audio loops: the whole stream loaded into the loop cache in the format the
// slicing reads, the loop cut at its beats where the sound is quietest, and the job that hands the
// result to the stream only while the stream is still the one it read.
#include "media_fixtures.h"
#include "media_test_env.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "include/jobs.h"
#include "include/media.h"

using namespace mediatest;

namespace {

// A job queue that keeps what is queued until the test runs it.
std::vector<tBGJOB*> g_Queued;
std::vector<int> g_Progress;

tBGJOB* CreateTestJob(uint32_t size)
{
    auto* job = static_cast<tBGJOB*>(calloc(1, size));
    job->size = size;
    job->state = JOBSTATE_RUNNABLE;
    return job;
}
NKRESULT QueueTestJob(tBGJOB* job)
{
    g_Queued.push_back(job);
    return NK_S_OK;
}
void FreeTestJob(tBGJOB* job)
{
    free(job);
}
void SetTestProgress(tBGJOB*, int percent)
{
    g_Progress.push_back(percent);
}
bool TestJobCancelled(const tBGJOB* job)
{
    return (job->flags & JOBF_CANCEL) != 0;
}

class LoopAnalysis : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        g_Queued.clear();
        g_Progress.clear();
        tMEDIASERVICES sv = *Media_GetServices();
        sv.pfnCreateJob = CreateTestJob;
        sv.pfnQueueJob = QueueTestJob;
        sv.pfnFreeJob = FreeTestJob;
        sv.pfnSetJobProgress = SetTestProgress;
        sv.pfnIsJobCancelled = TestJobCancelled;
        Media_SetServices(&sv);
    }
    void TearDown() override
    {
        for (tBGJOB* job : g_Queued)
            free(job);
        g_Queued.clear();
        MediaTest::TearDown();
    }

    // Runs the first queued job as the queue would: its work, then its completion.
    NKRESULT RunQueued()
    {
        EXPECT_FALSE(g_Queued.empty());
        if (g_Queued.empty())
            return NK_E_FAIL;
        tBGJOB* job = g_Queued.front();
        g_Queued.erase(g_Queued.begin());
        job->result = job->run(job, 0);
        const NKRESULT done = job->run(job, 1);
        free(job);
        return done;
    }

    tMEDIA* OpenLoop(const wchar_t* name, uint32_t flags, uint32_t beats, uint32_t frames = 8000)
    {
        fixtures::WavSpec spec;
        spec.channels = 1;
        spec.rate = 8000;
        spec.frames = frames;
        spec.loop = fixtures::LoopChunk(flags, beats, 120.0f);
        fixtures::WriteWav(dir.Path(name), spec);
        tMEDIA* m = nullptr;
        EXPECT_EQ(NK_S_OK, Media_Open(dir.Path(name).c_str(), &m, nullptr));
        return m;
    }

    fixtures::TempDir dir;
};

NKRESULT CountProgress(void* data, double fraction)
{
    static_cast<std::vector<double>*>(data)->push_back(fraction);
    return NK_S_OK;
}

NKRESULT CancelAtOnce(void*, double)
{
    return NK_E_CANCELLED;
}

int16_t Pcm16(const tLOOPPCMCACHE& c, size_t index)
{
    int16_t v;
    memcpy(&v, static_cast<const uint8_t*>(c.pBuffer) + index * 2, 2);
    return v;
}

float PcmFloat(const tLOOPPCMCACHE& c, size_t index)
{
    float v;
    memcpy(&v, static_cast<const uint8_t*>(c.pBuffer) + index * 4, 4);
    return v;
}

// Every format loads whole, in blocks, into 16-bit PCM or (deeper than 16 bits) 32-bit float, with
// the start repeated after the end.
TEST_F(LoopAnalysis, TheCacheHoldsTheWholeStreamInTheFormatTheSlicingReads)
{
    struct Case {
        const char* label;
        uint16_t tag, bits;
        uint16_t cacheTag, cacheBits;
    } cases[] = {
        {"16-bit PCM stays as read", WAVE_FORMAT_PCM, 16, WAVE_FORMAT_PCM, 16},
        {"8-bit PCM becomes 16-bit", WAVE_FORMAT_PCM, 8, WAVE_FORMAT_PCM, 16},
        {"24-bit PCM becomes float", WAVE_FORMAT_PCM, 24, WAVE_FORMAT_IEEE_FLOAT, 32},
        {"float becomes 16-bit", WAVE_FORMAT_IEEE_FLOAT, 32, WAVE_FORMAT_PCM, 16},
    };
    const uint32_t frames = 10000;   // two blocks, the second short
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        fixtures::WavSpec spec;
        spec.tag = k.tag;
        spec.bits = k.bits;
        spec.frames = frames;
        const std::wstring path = dir.Path((L"pcm" + std::to_wstring(n++) + L".wav").c_str());
        fixtures::WriteWav(path, spec);
        tMEDIA* m = nullptr;
        ASSERT_EQ(NK_S_OK, Media_Open(path.c_str(), &m, nullptr));
        tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
        ASSERT_NE(nullptr, s);
        tLOOPPCMCACHE cache = {};
        std::vector<double> steps;
        ASSERT_EQ(NK_S_OK, Stream_LoadLoopPcm(s, &cache, CountProgress, &steps));
        EXPECT_EQ(k.cacheTag, cache.wFormatTag);
        EXPECT_EQ(k.cacheBits, cache.wBitsPerSample);
        EXPECT_EQ(2, cache.nChannels);
        EXPECT_EQ((frames + 256u) * cache.nBlockAlign, cache.cbBuffer);
        EXPECT_EQ(1, cache.bLoaded);
        ASSERT_EQ(2u, steps.size());
        EXPECT_DOUBLE_EQ(1.0, steps.back());
        for (uint32_t f : {0u, 1u, 4321u, 8192u, frames - 1}) {
            for (uint16_t c = 0; c < 2; ++c) {
                const int16_t v = fixtures::RampSample(f, c);
                const size_t at = static_cast<size_t>(f) * 2 + c;
                if (k.cacheTag == WAVE_FORMAT_IEEE_FLOAT)
                    EXPECT_NEAR(v / 32768.0, PcmFloat(cache, at), 1.0 / 65536) << f;
                else if (k.bits == 8)
                    EXPECT_EQ((v >> 8) * 256, Pcm16(cache, at)) << f;
                else
                    EXPECT_NEAR(v, Pcm16(cache, at), 1) << f;
            }
        }
        // Reading may run past the end: the start follows it.
        const size_t sample = cache.nBlockAlign / cache.nChannels;
        EXPECT_EQ(0, memcmp(static_cast<uint8_t*>(cache.pBuffer) + static_cast<size_t>(frames) * cache.nBlockAlign,
                            cache.pBuffer, 256 * cache.nBlockAlign))
            << sample;
        Mem_Free(cache.pBuffer);
        // A cancel from the progress keeps nothing.
        tLOOPPCMCACHE cancelled = {};
        EXPECT_EQ(NK_E_CANCELLED, Stream_LoadLoopPcm(s, &cancelled, CancelAtOnce, nullptr));
        EXPECT_EQ(nullptr, cancelled.pBuffer);
        Media_Destroy(m);
    }
}

// The loop is cut once a beat: each cut after the first moves to the quietest frame within reach
// of its beat, and the slices cover the loop end to end.
TEST_F(LoopAnalysis, SlicesStartAtTheQuietestFrameNearEachBeat)
{
    const int64_t frames = 8000;
    std::vector<int16_t> samples(static_cast<size_t>(frames + 256), 20000);
    samples[2000 + 37] = 0;       // beat 1: a silent frame inside the reach
    samples[4000 - 100] = 100;    // beat 2: a quiet one before it
    samples[6000 + 300] = 0;      // beat 3: silence too far away ...
    samples[6000 - 200] = 5000;   // ... so the quieter frame within reach wins
    tLOOPPCMCACHE pcm = {};
    pcm.bLoaded = 1;
    pcm.pBuffer = samples.data();
    pcm.cbBuffer = static_cast<uint32_t>(samples.size() * 2);
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = 1;
    pcm.nSamplesPerSec = 8000;
    pcm.nBlockAlign = 2;
    pcm.wBitsPerSample = 16;
    tMEDIASTREAM stream = {};
    stream.nType = MEDIASTREAM_AUDIO;
    stream.audio.nSampleCount = frames;
    tLOOPINFO info = {};
    info.nBeats = 4;
    info.wMeterNum = info.wMeterDen = 4;

    tLOOPRESULT* r = nullptr;
    ASSERT_EQ(NK_S_OK, Media_AnalyzeLoop(&stream, &info, &pcm, &r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(4u, r->info.nBeats);
    ASSERT_EQ(4, r->nSegments);
    const int64_t starts[] = {0, 2037, 3900, 5800};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(starts[i], r->aSegments[i].nStart) << i;
        EXPECT_EQ((i < 3 ? starts[i + 1] : frames) - starts[i], r->aSegments[i].nLength) << i;
    }
    EXPECT_EQ(16, r->nFadeFrames) << "two milliseconds";
    Mem_Free(r);

    // Without samples, or without beats, there is nothing to slice.
    struct Case {
        const char* label;
        const tLOOPPCMCACHE* pcm;
        uint32_t beats;
    } empty[] = {{"no samples", nullptr, 4}, {"no beats", &pcm, 0}};
    for (const Case& k : empty) {
        info.nBeats = k.beats;
        ASSERT_EQ(NK_S_OK, Media_AnalyzeLoop(&stream, &info, k.pcm, &r)) << k.label;
        EXPECT_EQ(0, r->nSegments) << k.label;
        Mem_Free(r);
    }
}

// A file that calls itself a loop of beats is analysed once: the job stores the slices and the
// cache on the stream; one-shots, beatmapped files and files without loop information are not.
TEST_F(LoopAnalysis, ALoopOfBeatsIsAnalysedOnceInTheBackground)
{
    struct Case {
        const char* label;
        uint32_t flags, beats;
        bool analysed;
    } cases[] = {
        {"a loop of 4 beats", 0x0, 4, true},
        {"a loop without beats plays as a one-shot", 0x0, 0, false},
        {"a one-shot", 0x1, 4, false},
        {"beatmapped", 0x4, 0, false},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        tMEDIA* m = OpenLoop((L"loop" + std::to_wstring(n++) + L".wav").c_str(), k.flags, k.beats);
        ASSERT_NE(nullptr, m);
        tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
        EXPECT_EQ(k.analysed, Media_NeedsLoopAnalysis(m));
        if (!k.analysed) {
            EXPECT_EQ(NK_S_FALSE, Media_QueueLoopAnalysis(m));
            EXPECT_TRUE(g_Queued.empty());
            Media_Destroy(m);
            continue;
        }
        ASSERT_EQ(NK_S_OK, Media_QueueLoopAnalysis(m));
        ASSERT_EQ(1u, g_Queued.size());
        EXPECT_EQ(1, s->audio.bLoopQueued);
        EXPECT_TRUE(g_Queued[0]->flags & JOBF_NAMEDFILE);
        EXPECT_FALSE(g_Queued[0]->flags & (JOBF_MODAL | JOBF_REPORT));
        EXPECT_STREQ(m->szPath, reinterpret_cast<tBGFILEJOB*>(g_Queued[0])->path);
        EXPECT_EQ(NK_S_FALSE, Media_QueueLoopAnalysis(m)) << "one waits already";
        ASSERT_EQ(NK_S_OK, RunQueued());
        ASSERT_NE(nullptr, s->audio.pLoopResult);
        const auto* r = static_cast<const tLOOPRESULT*>(s->audio.pLoopResult);
        EXPECT_EQ(4, r->nSegments);
        EXPECT_EQ(0, r->aSegments[0].nStart);
        EXPECT_EQ(1, s->audio.loopPcm.bLoaded);
        EXPECT_EQ(0, s->audio.bLoopQueued);
        EXPECT_FALSE(Media_NeedsLoopAnalysis(m));
        EXPECT_EQ(NK_S_FALSE, Media_QueueLoopAnalysis(m));
        ASSERT_FALSE(g_Progress.empty());
        EXPECT_EQ(100, g_Progress.back());
        double tempo = 0.0;
        EXPECT_EQ(NK_S_OK, Stream_GetLoopTempo(s, &tempo));
        EXPECT_DOUBLE_EQ(240.0, tempo) << "4 beats in one second";
        Media_Destroy(m);
    }
    // No job queue, no analysis.
    Media_SetServices(nullptr);
    tMEDIA* m = OpenLoop(L"unqueued.wav", 0x0, 4);
    EXPECT_EQ(NK_S_FALSE, Media_QueueLoopAnalysis(m));
    Media_Destroy(m);
}

// The file's loop kind is asked of its reader once and kept with the record; a media whose file
// changed is asked again once it opens the file again, and answers as its reader now does (a new
// reader, as reading afresh makes, reads what the file now says).
TEST_F(LoopAnalysis, TheKeptLoopAnswerIsAskedAgainWhenTheMediaChanges)
{
    struct Case {
        const char* label;
        uint32_t before, after;   // the loop flags of the file, then of the file written over it
        bool readAfresh;          // read afresh by a new reader; else reopened by the one it had
    } cases[] = {
        {"a loop becomes a one-shot, read afresh", 0x0, 0x1, true},
        {"a one-shot becomes a loop, read afresh", 0x1, 0x0, true},
        {"a loop becomes a one-shot, reopened", 0x0, 0x1, false},
        {"a one-shot becomes a loop, reopened", 0x1, 0x0, false},
    };
    auto readerSaysLoop = [](tMEDIA* m) {
        tLOOPINFO info = {};
        return Media_ReadLoopInfo(m, &info) == NK_S_OK && LoopInfo_GetType(&info) == LOOPTYPE_LOOP;
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const std::wstring name = L"changing" + std::to_wstring(n++) + L".wav";
        tMEDIA* m = OpenLoop(name.c_str(), k.before, 4);
        ASSERT_NE(nullptr, m);
        const bool loopBefore = k.before == 0x0;
        EXPECT_EQ(loopBefore, Media_NeedsLoopAnalysis(m));
        EXPECT_EQ(loopBefore ? MEDIALOOP_LOOP : MEDIALOOP_NOLOOP, m->nLoopAsked) << "kept with the record";
        EXPECT_EQ(loopBefore, Media_NeedsLoopAnalysis(m)) << "the kept answer";
        ASSERT_EQ(NK_S_OK, Media_CloseFile(m, 0));
        EXPECT_EQ(MEDIALOOP_UNASKED, m->nLoopAsked) << "forgotten with the closed file";
        // Another length too: the reopen sees a file other than the one it read.
        fixtures::WavSpec spec;
        spec.channels = 1;
        spec.rate = 8000;
        spec.frames = 8800;
        spec.loop = fixtures::LoopChunk(k.after, 4, 120.0f);
        fixtures::WriteWav(dir.Path(name.c_str()), spec);
        ASSERT_TRUE(NK_SUCCEEDED(k.readAfresh ? Media_ReadAfresh(m) : Media_Reopen(m, 0)));
        const bool loopNow = readerSaysLoop(m);
        if (k.readAfresh) {
            EXPECT_EQ(!loopBefore, loopNow) << "a new reader reads the file as it is now";
        }
        EXPECT_EQ(loopNow, Media_NeedsLoopAnalysis(m));
        EXPECT_EQ(loopNow ? NK_S_OK : NK_S_FALSE, Media_QueueLoopAnalysis(m));
        if (loopNow) {
            ASSERT_EQ(NK_S_OK, RunQueued());
            EXPECT_FALSE(Media_NeedsLoopAnalysis(m)) << "analysed";
        }
        Media_Destroy(m);
    }
}

// A media closed while its analysis waits, and a cancelled analysis, leave the stream as it was;
// the closed one can be analysed again once it is open.
TEST_F(LoopAnalysis, AClosedMediaOrACancelledJobLeavesTheStreamUntouched)
{
    tMEDIA* m = OpenLoop(L"closed.wav", 0x0, 4);
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(NK_S_OK, Media_QueueLoopAnalysis(m));
    Media_CloseFile(m, 0);
    EXPECT_EQ(NK_S_OK, RunQueued());
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(nullptr, s->audio.pLoopResult);
    EXPECT_EQ(0u, s->dwFlags & STREAMF_UNUSABLE);
    ASSERT_EQ(NK_S_OK, Media_Reopen(m, 1));
    s = Media_FindStream(m, MEDIASTREAM_AUDIO);
    ASSERT_EQ(NK_S_OK, Media_QueueLoopAnalysis(m));
    g_Queued.front()->flags |= JOBF_CANCEL;
    EXPECT_EQ(NK_E_CANCELLED, RunQueued());
    EXPECT_EQ(nullptr, s->audio.pLoopResult);
    EXPECT_EQ(0, s->audio.bLoopQueued);
    EXPECT_EQ(0u, m->dwFlags & MEDIAF_OFFLINE);
    ASSERT_EQ(NK_S_OK, Media_QueueLoopAnalysis(m)) << "a cancelled analysis may be asked for again";
    EXPECT_EQ(NK_S_OK, RunQueued());
    EXPECT_NE(nullptr, s->audio.pLoopResult);
    Media_Destroy(m);
}

// Peaks of every usable audio stream are started at once; an offline media starts none.
TEST_F(LoopAnalysis, MissingPeaksAreStartedForUsableStreamsOfOnlineMedia)
{
    tMEDIA* m = OpenLoop(L"peaks.wav", 0x1, 0);
    ASSERT_NE(nullptr, m);
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
    m->dwFlags |= MEDIAF_OFFLINE;
    Media_BuildMissingPeaks(m);
    EXPECT_EQ(nullptr, s->audio.pPeakJob);
    m->dwFlags &= ~MEDIAF_OFFLINE;
    s->dwFlags |= STREAMF_UNUSABLE;
    Media_BuildMissingPeaks(m);
    EXPECT_EQ(nullptr, s->audio.pPeakJob);
    s->dwFlags &= ~STREAMF_UNUSABLE;
    Media_BuildMissingPeaks(m);
    EXPECT_TRUE(s->audio.pPeakJob || s->audio.pPeaks);
    Media_Destroy(m);
}

} // namespace
