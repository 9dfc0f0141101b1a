// Read-ahead: each track lists the reader blocks of the media around and ahead of the play
// position (read-behind and read-ahead spans, the far side reading a little more), nearest first;
// a looped event wraps inside its media; playing backwards looks the other way; an inaudible track
// keeps nothing; playback fills the lists and its stop empties them; the list operations; the
// prefetch worker's one-command mailbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "audio/io/audio_reader.h"
#include "audio/io/read_ahead.h"
#include "audio_fixtures.h"
#include "framework/helpers.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"

using namespace audiotest;

namespace {

constexpr uint32_t kRate = 48000;
constexpr int64_t kSecond = 10000000;

struct Span {
    int64_t first, end;
    uint32_t deadline;
};

class ReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Prefs = g_DefaultPrefs;
        tMODELHOOKS hooks = {};
        hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
        hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
        Model_SetHooks(&hooks);
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        ASSERT_EQ(S_OK, mixer->SetBusCount(0, 0));
        project = Project_Create();
        ASSERT_TRUE(project);
        g_CurrentProject = project;
        format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        format.nChannels = 2;
        format.nSamplesPerSec = kRate;
        format.wBitsPerSample = 32;
        format.nBlockAlign = 8;
        format.nAvgBytesPerSec = kRate * 8;
    }
    void TearDown() override
    {
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        AudioEngine_Shutdown();
        Model_SetHooks(nullptr);
        mixer->Release();
    }
    // A track playing seconds of a 16-bit stereo file from 0 (looped over a file of loopSeconds).
    tTRACK* Track(double seconds, double fileSeconds)
    {
        const std::wstring path = dir.Path(fileSeconds < seconds ? L"loop.wav" : L"long.wav");
        WavFile f = {WAVE_FORMAT_PCM, 2, kRate, 16};
        frames = static_cast<int64_t>(fileSeconds * kRate);
        WriteWav(path, f, Generate(static_cast<uint32_t>(frames), 2, [](int64_t i, int) { return (i % 100) / 200.0; }));
        tMEDIA* m = nullptr;
        int32_t added = 0;
        EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, &added));
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
        if (!m || !t)
            return nullptr;
        const int64_t length = static_cast<int64_t>(seconds * kSecond);
        tEVENT* e = nullptr;
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, t, 0, length));
        tTAKE source{};
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project, e, m, &source, 0, 1, 1));
        if (fileSeconds >= seconds)
            e->dwFlags &= ~EVF_LOOP;
        else
            e->dwFlags |= EVF_LOOP;
        EXPECT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
        stream = Track_GetSegment(t, 0)->pSlotA->pStream;
        return t;
    }
    static tTRACKENGINE* Engine(tTRACK* t) { return static_cast<tTRACKENGINE*>(t->audioState.pEngineBlock); }
    // The track's listed blocks, in media order.
    std::vector<Span> Listed(tTRACK* t)
    {
        std::vector<Span> v;
        tNKLIST* l = Engine(t)->pReadAhead;
        for (int32_t i = 0; l && i < l->nCount; ++i) {
            tREADBLOCK* b = *static_cast<tREADBLOCK**>(NkList_GetItemAddress(l, i));
            EXPECT_EQ(stream, b->pStream);
            EXPECT_TRUE(b->dwOwner & READOWNER_READAHEAD);
            v.push_back({b->nFirstFrame, b->nFirstFrame + b->nFrames, b->dwDeadline});
        }
        std::sort(v.begin(), v.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
        for (size_t i = 1; i < v.size(); ++i)
            EXPECT_NE(v[i - 1].first, v[i].first) << "a block listed twice";
        return v;
    }
    int64_t BlockFrames() { return AudioReader_GetBlockSize(AudioReader_GetEngineReader()) / 4; }
    // The spans cover [from, to) without a hole.
    // Whether the spans cover from to to without a hole.
    static bool Covers(const std::vector<Span>& v, int64_t from, int64_t to)
    {
        if (v.empty() || v.front().first > from)
            return false;
        int64_t at = v.front().first;
        for (const Span& s : v) {
            if (s.first > at)
                return false;
            at = std::max(at, s.end);
        }
        return at >= to;
    }
    static void ExpectCovers(const std::vector<Span>& v, int64_t from, int64_t to)
    {
        ASSERT_FALSE(v.empty());
        EXPECT_LE(v.front().first, from);
        int64_t at = v.front().first;
        for (const Span& s : v) {
            EXPECT_LE(s.first, at) << "a hole before " << s.first;
            at = std::max(at, s.end);
        }
        EXPECT_GE(at, to);
    }

    INKMixer* mixer = nullptr;
    tPROJECT* project = nullptr;
    tMEDIASTREAM* stream = nullptr;
    int64_t frames = 0;
    WAVEFORMATEX format = {};
    fixtures::TempDir dir;
};

// The window runs from 250 ms behind the position to 1000 ms and the stagger ahead of it (the
// behind span only places the deadlines: reading starts at the position); an entry that is not
// rate-only reads 65,536 frames more on the side it plays towards; reads start on the block grid.
TEST_F(ReadAheadTest, ATrackListsTheBlocksAroundAndAheadOfThePositionNearestFirst)
{
    tTRACK* t = Track(20.0, 20.0);
    ASSERT_TRUE(t && stream);
    const int64_t B = BlockFrames();
    ASSERT_GT(B, 0);
    const struct {
        double speed;
        int64_t position, stagger, from, to;
    } cases[] = {
        // forwards: from the position to the window's end (p - 12000 + 60000 + stagger), 65,536 more
        {1.0, 5 * kRate, 0, 5 * kRate, 5 * kRate + 48000 + 65536},
        {1.0, 5 * kRate, 24000, 5 * kRate, 5 * kRate + 48000 + 24000 + 65536},
        // a speed below 1 counts as 1
        {0.5, 8 * kRate, 0, 8 * kRate, 8 * kRate + 48000 + 65536},
        // twice the speed doubles the spans
        {2.0, 8 * kRate, 0, 8 * kRate, 8 * kRate - 24000 + 120000 + 65536},
        // backwards: the behind span is the ahead span, and the reads begin 65,536 frames and one
        // block before the position
        {-1.0, 10 * kRate, 0, 10 * kRate - 65536 - B, 10 * kRate - 48000 + 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " at " << c.position);
        ReadAhead_ClearAll(project);
        ReadAhead_Schedule(nullptr, project, &format, c.speed, c.position, static_cast<int32_t>(c.stagger));
        std::vector<Span> v = Listed(t);
        const int64_t start = std::max<int64_t>(0, c.from - ((c.from % B) + B) % B);
        ExpectCovers(v, std::max<int64_t>(c.from, 0), std::min(c.to, frames));
        // The first read starts on the block grid below the window (the reader may begin a block
        // a few frames early, where the file's sectors begin).
        EXPECT_LE(v.front().first, start);
        EXPECT_GT(v.front().first, start - B / 8) << "more than the grid's block below the window";
        EXPECT_LT(v.back().first, c.to) << "no block starts past the window";
        // The block holding the play position is due sooner than the one at the window's far edge.
        auto at = [&](int64_t f) {
            for (const Span& s : v)
                if (f >= s.first && f < s.end)
                    return s.deadline;
            return 0xFFFFFFFFu;
        };
        const int64_t edge = c.speed >= 0 ? v.back().first : v.front().first;
        EXPECT_LT(at(c.position), at(edge));
        EXPECT_EQ(c.position + c.stagger, Engine(t)->nReadAheadMark);
    }
    // A second pass keeps what is still wanted without asking twice.
    ReadAhead_ClearAll(project);
    ReadAhead_Schedule(nullptr, project, &format, 1.0, 5 * kRate, 0);
    const size_t once = Listed(t).size();
    ReadAhead_Schedule(nullptr, project, &format, 1.0, 5 * kRate, 0);
    EXPECT_EQ(once, Listed(t).size());
    // Moving on drops the blocks left behind.
    ReadAhead_Schedule(nullptr, project, &format, 1.0, 15 * kRate, 0);
    for (const Span& s : Listed(t))
        EXPECT_GE(s.end, 15 * kRate - 12000);
}

TEST_F(ReadAheadTest, ALoopedEventWrapsInsideItsMediaAndAnInaudibleTrackKeepsNothing)
{
    // Half a second of media looped over ten seconds: the whole window lies in the one short file.
    tTRACK* t = Track(10.0, 0.5);
    ASSERT_TRUE(t && stream);
    ASSERT_TRUE(Track_GetSegment(t, 0)->pSlotA->dwFlags & SEGF_LOOP);
    ReadAhead_Schedule(nullptr, project, &format, 1.0, 3 * kRate, 0);
    std::vector<Span> v = Listed(t);
    ASSERT_FALSE(v.empty());
    for (const Span& s : v) {
        EXPECT_GE(s.first, 0);
        EXPECT_LE(s.end, frames) << "a block past the media's end";
    }
    ExpectCovers(v, 0, frames);
    EXPECT_FALSE(Engine(t)->bReadAheadSilent);

    // Silent on every output: marked, and its blocks let go.
    t->block.audio.fVolume = 0.0f;
    ReadAhead_Schedule(nullptr, project, &format, 1.0, 3 * kRate, 0);
    EXPECT_TRUE(Engine(t)->bReadAheadSilent);
    EXPECT_TRUE(TrackAudio_IsInaudible(t));
    ReadAhead_ClearAll(project);
    ReadAhead_Schedule(nullptr, project, &format, 1.0, 3 * kRate, 0);
    EXPECT_TRUE(Listed(t).empty());
}

TEST_F(ReadAheadTest, PlaybackFillsTheListsAndItsStopEmptiesThem)
{
    tTRACK* t = Track(20.0, 20.0);
    ASSERT_TRUE(t && stream);
    INKTransport* transport = nullptr;
    ASSERT_EQ(S_OK, Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&transport)));
    tNKDEVICESETTINGS dev = {NKDEVICE_NULL, kRate, 2, 512, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
    ASSERT_EQ(S_OK, transport->Start(NKSTART_REQUEST | NKSTART_PLAY, 2 * kSecond));
    // Held still, the lists can be read; read until the reads have caught up with the position.
    std::vector<Span> v;
    int64_t at = 0;
    const DWORD start = GetTickCount();
    do {
        Sleep(10);
        transport->Suspend();
        v = Listed(t);
        at = transport->GetPosEx(0) * kRate / kSecond;
        transport->Resume();
    } while (!Covers(v, at, at + kRate / 2) && GetTickCount() - start < 20000);
    ASSERT_FALSE(v.empty());
    ExpectCovers(v, at, at + kRate / 2);
    ASSERT_EQ(S_OK, transport->Stop(0, -1));
    EXPECT_TRUE(Listed(t).empty());
    mixer->CloseDevice();
    transport->Release();
}

TEST_F(ReadAheadTest, ListOperationsKeepOneReferencePerBlockAndTheOwnerBits)
{
    tTRACK* t = Track(2.0, 2.0);
    ASSERT_TRUE(t && stream);
    tAUDIOREADER* reader = AudioReader_GetEngineReader();
    tNKLIST* list = nullptr;
    ReadAheadList_Reset(&list, READOWNER_READAHEAD);
    ASSERT_TRUE(list);
    EXPECT_EQ(-1, ReadAheadList_FindCovering(nullptr, stream, 0, 0));
    EXPECT_EQ(0, ReadAheadList_Contains(nullptr, 1, nullptr));
    tREADREQUEST q = {READOWNER_READAHEAD, reader, stream, READKIND_SYNC, 0, 500, nullptr};
    tREADBLOCK* b = AudioReader_FindOrRead(q);
    ASSERT_TRUE(b);
    ReadBlock_WaitReady(b);
    const int32_t refs = b->nRef.load();
    ReadAheadList_AddFront(list, READOWNER_READAHEAD, b);
    EXPECT_EQ(refs, b->nRef.load()) << "the list took over the caller's reference";
    EXPECT_EQ(1, ReadAheadList_Contains(list, READOWNER_READAHEAD, b));
    EXPECT_EQ(b->nFirstFrame + b->nFrames, ReadAheadList_FindCovering(list, stream, 10, 100));
    EXPECT_EQ(100u, b->dwDeadline) << "the deadline only comes nearer";
    ReadAheadList_FindCovering(list, stream, 10, 900);
    EXPECT_EQ(100u, b->dwDeadline);
    EXPECT_EQ(-1, ReadAheadList_FindCovering(list, stream, b->nFirstFrame + b->nFrames, 0));
    // Another stream's bits are left; this stream's cleared, then the unowned block goes.
    ReadAheadList_ClearBitsOfStream(list, READOWNER_READAHEAD, nullptr);
    EXPECT_TRUE(b->dwOwner & READOWNER_READAHEAD);
    ReadAheadList_DropUnowned(list, READOWNER_READAHEAD);
    EXPECT_EQ(1, list->nCount);
    ReadBlock_AddRef(b);   // to look at it after the list lets go
    ReadAheadList_ResetStream(&list, READOWNER_READAHEAD, stream);
    EXPECT_EQ(0, list->nCount);
    EXPECT_EQ(refs, b->nRef.load());
    ReadBlock_Release(b);
    NkList_Destroy(list);
}

TEST_F(ReadAheadTest, TheWorkerRunsTheLastOfTwoCommandsAndLetsAReplacedWaiterGo)
{
    tPREFETCHER* w = nullptr;
    ASSERT_EQ(NK_S_OK, Prefetch_Create(&w, 0));
    ASSERT_TRUE(w);
    // Without a thread posting does nothing and waiting returns at once.
    Prefetch_Reset(w);
    Prefetch_Post(w, PREFETCH_CLEARALL, nullptr, 0, nullptr, project, nullptr, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(0, w->bPosted);
    Prefetch_Destroy(&w);
    EXPECT_EQ(nullptr, w);

    tTRACK* t = Track(20.0, 20.0);
    ASSERT_TRUE(t && stream);
    ASSERT_EQ(NK_S_OK, Prefetch_Create(&w, 1));
    // A waiter whose command is replaced before the worker takes it is released, not left waiting.
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Prefetch_Post(w, PREFETCH_RESET, nullptr, 0, first, nullptr, nullptr, 0, 0, nullptr, 0, nullptr);
    Prefetch_RestartAt(w, project, &format, 4 * kRate);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 2000));
    CloseHandle(first);
    // The restart ran on the worker: the track's list is filled around 4 s.
    std::vector<Span> v = Listed(t);
    ASSERT_FALSE(v.empty());
    ExpectCovers(v, 4 * kRate, 4 * kRate + kRate / 2);
    Prefetch_ClearAll(w, project);
    EXPECT_TRUE(Listed(t).empty());
    Prefetch_Destroy(&w);
}

} // namespace
