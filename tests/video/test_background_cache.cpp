// The background frame cache: a client's frames rendered on the worker thread, found again by
// exact and nearest lookups, evicted oldest first (never while looked at), kept as stale pictures
// across a resize, the worker held by nested pauses, and frames of a project rendered ahead of a
// play position through a slow effect.
#include "video_engine_fixture.h"

#include "video_plugin_fixture.h"
#include "video/video_cache.h"
#include "video/video_pixels.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace {

constexpr int64_t kSecond = 10000000;

// Waits for a condition with a generous limit.
template <class F>
bool WaitFor(F done, int ms = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        Sleep(1);
    }
    return true;
}

// A client whose frames show their position as the first pixel's value; positions in declined
// are refused. Counts the renders of every position.
struct tPAINTER {
    std::mutex lock;
    std::vector<int64_t> rendered;
    std::set<int64_t> declined;
    std::atomic<int> done{0};

    static int32_t Render(void* context, int64_t position, BITMAPINFOHEADER* dib, void* bits, void*)
    {
        auto* p = static_cast<tPAINTER*>(context);
        {
            std::lock_guard<std::mutex> hold(p->lock);
            p->rendered.push_back(position);
            if (p->declined.count(position))
                return 1;
        }
        auto* px = static_cast<uint32_t*>(bits);
        for (int32_t i = 0; i < dib->biWidth * dib->biHeight; ++i)
            px[i] = static_cast<uint32_t>(position / kSecond);
        return 0;
    }
    static void Done(void* value1, void*)
    {
        ++static_cast<tPAINTER*>(value1)->done;
    }
    int Renders(int64_t position)
    {
        std::lock_guard<std::mutex> hold(lock);
        return static_cast<int>(std::count(rendered.begin(), rendered.end(), position));
    }
    size_t Total()
    {
        std::lock_guard<std::mutex> hold(lock);
        return rendered.size();
    }
};

class BackgroundCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(NK_S_OK, VideoCache_Startup());
        ASSERT_EQ(NK_S_OK, VideoCache_CreateClient(&client, 4));
        VideoCache_SetClientCallbacks(client, tPAINTER::Render, &painter, tPAINTER::Done, &painter, nullptr, 200);
        VideoCache_SetClientFrameSize(client, SIZE{8, 4}, 0);
    }
    void TearDown() override
    {
        std::atomic<LONG> busy{0};
        VideoCache_DestroyClient(client, &busy);
        VideoCache_Shutdown();
    }
    static tVIDEOCACHEREQUEST At(int64_t seconds, int32_t match = VIDEOCACHE_EXACT, int32_t rank = 1)
    {
        return tVIDEOCACHEREQUEST{seconds * kSecond, match, 0, rank, nullptr};
    }
    void Submit(std::initializer_list<int64_t> seconds)
    {
        for (int64_t s : seconds) {
            const tVIDEOCACHEREQUEST r = At(s);
            ASSERT_EQ(NK_S_OK, VideoCache_QueueRequest(client, &r));
        }
        ASSERT_EQ(NK_S_OK, VideoCache_SubmitRequests(client));
    }
    // The seconds a lookup finds (its first pixel), -1 for none; the frame is given back.
    int64_t Lookup(int64_t seconds, int32_t match, int wait = 0)
    {
        const tVIDEOCACHEREQUEST r = At(seconds, match);
        tVIDEOCACHEFRAME* f = nullptr;
        if (VideoCache_LookupFrame(client, &r, &f, wait) != 0)
            return -1;
        const int64_t shown = *reinterpret_cast<const uint32_t*>(f->bits);
        EXPECT_EQ(NK_S_OK, VideoCache_ReleaseFrame(client, f));
        return shown;
    }
    tVIDEOCACHESTATS Stats()
    {
        tVIDEOCACHESTATS s = {};
        VideoCache_GetClientStats(client, &s);
        return s;
    }
    tVIDEOCACHECLIENT* client = nullptr;
    tPAINTER painter;
};

TEST_F(BackgroundCacheTest, SubmittedFramesAreRenderedOnceAndFoundByExactAndNearestLookups)
{
    Submit({2, 4, 4, 6});
    ASSERT_TRUE(WaitFor([&] { return Stats().cached == 3 && Stats().queued == 0; }));
    EXPECT_EQ(1, painter.Renders(4 * kSecond)) << "the same position twice is queued once";
    EXPECT_GE(painter.done.load(), 1) << "the client hears when its queue ran empty";
    EXPECT_GE(Stats().capacity, 4 + 8) << "capacity grows to the submission + 8";
    // Submitting what is cached renders nothing again.
    Submit({2, 4, 6});
    EXPECT_EQ(0, Stats().queued);
    const struct {
        int64_t seconds;
        int32_t match;
        int64_t want;
    } cases[] = {
        {4, VIDEOCACHE_EXACT, 4},      {5, VIDEOCACHE_EXACT, -1},      {5, VIDEOCACHE_ATORBEFORE, 4},
        {5, VIDEOCACHE_ATORAFTER, 6},  {1, VIDEOCACHE_ATORBEFORE, 2},  {7, VIDEOCACHE_ATORAFTER, 6},
        {3, VIDEOCACHE_NEAREST, 2},    {6, VIDEOCACHE_NEAREST, 6},     {100, VIDEOCACHE_NEAREST, 6},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.want, Lookup(k.seconds, k.match)) << k.seconds << " match " << k.match;
}

TEST_F(BackgroundCacheTest, AWaitingLookupGetsItsFrameOrEndsWhenTheRenderIsDeclined)
{
    EXPECT_EQ(9, Lookup(9, VIDEOCACHE_EXACT, 1));
    {
        std::lock_guard<std::mutex> hold(painter.lock);
        painter.declined.insert(3 * kSecond);
    }
    EXPECT_EQ(-1, Lookup(3, VIDEOCACHE_EXACT, 1));
    EXPECT_EQ(1, Stats().cached) << "a declined render leaves nothing cached";
    // More references given back than taken.
    const tVIDEOCACHEREQUEST r = At(9);
    tVIDEOCACHEFRAME* f = nullptr;
    ASSERT_EQ(0, VideoCache_LookupFrame(client, &r, &f, 0));
    EXPECT_EQ(NK_S_OK, VideoCache_ReleaseFrame(client, f));
    EXPECT_EQ(NK_E_INVALIDARG, VideoCache_ReleaseFrame(client, f));
}

namespace {

// A render callback that throws at one position and faults at another; the others it paints.
struct tBADPAINTER {
    static int32_t Render(void*, int64_t position, BITMAPINFOHEADER* dib, void* bits, void*)
    {
        if (position == 1 * kSecond)
            throw std::runtime_error("thumbnail decoder gave up");
        if (position == 2 * kSecond)
            return *static_cast<volatile int32_t*>(nullptr);
        auto* px = static_cast<uint32_t*>(bits);
        for (int32_t i = 0; i < dib->biWidth * dib->biHeight; ++i)
            px[i] = static_cast<uint32_t>(position / kSecond);
        return 0;
    }
};

std::vector<std::string> g_Reports;
std::vector<DWORD> g_ReportCodes;

int Report(EXCEPTION_POINTERS* pointers, const char* name)
{
    g_Reports.push_back(name ? name : "");
    g_ReportCodes.push_back(pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 0);
    return 1;
}

} // namespace

// A render callback that throws or faults: the worker reports the first one under its name, declines
// those requests and goes on with the next.
TEST_F(BackgroundCacheTest, ARenderCallbackThatThrowsOrFaultsIsReportedOnceAndTheWorkerGoesOn)
{
    g_Reports.clear();
    g_ReportCodes.clear();
    VideoCache_SetFaultReport(Report);
    VideoCache_SetClientCallbacks(client, tBADPAINTER::Render, nullptr, nullptr, nullptr, nullptr, 200);
    // Each lookup waits until the worker rendered or declined its frame.
    EXPECT_EQ(-1, Lookup(1, VIDEOCACHE_EXACT, 1)) << "the one that threw";
    EXPECT_EQ(-1, Lookup(2, VIDEOCACHE_EXACT, 1)) << "the one that faulted";
    EXPECT_EQ(3, Lookup(3, VIDEOCACHE_EXACT, 1)) << "the worker went on";
    EXPECT_EQ(2, VideoCache_GetFaultCount());
    EXPECT_EQ(2, Stats().declined);
    ASSERT_EQ(1u, g_Reports.size()) << "one report";
    EXPECT_EQ("VideoCache", g_Reports[0]);
    EXPECT_EQ(0xE0435050u, g_ReportCodes[0]) << "the first was the C++ exception";
    VideoCache_SetFaultReport(nullptr);
}

// With room for two frames, a third evicts the oldest one nobody looks at; when all are looked at
// the client grows instead.
TEST_F(BackgroundCacheTest, TheOldestUnreferencedFrameIsEvicted)
{
    VideoCache_SetClientCapacity(client, 2);
    ASSERT_EQ(1, Lookup(1, VIDEOCACHE_EXACT, 1));
    ASSERT_EQ(2, Lookup(2, VIDEOCACHE_EXACT, 1));
    ASSERT_EQ(3, Lookup(3, VIDEOCACHE_EXACT, 1));
    EXPECT_EQ(-1, Lookup(1, VIDEOCACHE_EXACT));
    EXPECT_EQ(2, Lookup(2, VIDEOCACHE_EXACT));
    // Both frames held: the next render gets a buffer of its own.
    tVIDEOCACHEFRAME* held[2] = {};
    for (int64_t s : {2, 3}) {
        const tVIDEOCACHEREQUEST r = At(s);
        ASSERT_EQ(0, VideoCache_LookupFrame(client, &r, &held[s - 2], 0));
    }
    ASSERT_EQ(4, Lookup(4, VIDEOCACHE_EXACT, 1));
    EXPECT_EQ(3, Stats().capacity);
    EXPECT_EQ(2, Lookup(2, VIDEOCACHE_EXACT));
    EXPECT_EQ(3, Lookup(3, VIDEOCACHE_EXACT));
    for (tVIDEOCACHEFRAME* f : held)
        EXPECT_EQ(NK_S_OK, VideoCache_ReleaseFrame(client, f));
}

// A resize keeps the pictures, scaled and stale: nearest lookups still show them, exact ones ask
// for new renders, which replace them in place.
TEST_F(BackgroundCacheTest, AResizeKeepsStalePicturesUntilTheyAreRenderedAgain)
{
    Submit({1, 2});
    ASSERT_TRUE(WaitFor([&] { return Stats().cached == 2 && Stats().queued == 0; }));
    VideoCache_SetClientFrameSize(client, SIZE{16, 8}, 0);
    SIZE size = {};
    VideoCache_GetClientFrameSize(client, &size);
    EXPECT_EQ(16, size.cx);
    EXPECT_EQ(-1, Lookup(1, VIDEOCACHE_EXACT));
    EXPECT_EQ(1, Lookup(1, VIDEOCACHE_ATORBEFORE));
    EXPECT_EQ(1, Lookup(1, VIDEOCACHE_EXACT, 1));
    EXPECT_EQ(2, painter.Renders(kSecond));
    EXPECT_EQ(2, Stats().frames) << "rendered again in its own buffer";
    VideoCache_FlushClient(client);
    EXPECT_EQ(0, Stats().cached);
}

// Nested pauses hold the worker until the last resume.
TEST_F(BackgroundCacheTest, NestedPausesHoldTheWorkerUntilTheLastResume)
{
    VideoCache_Pause();
    VideoCache_Pause();
    Submit({1, 2, 3});
    EXPECT_EQ(-1, Lookup(1, VIDEOCACHE_EXACT, 1)) << "a waiting lookup does not wait for a paused worker";
    VideoCache_Resume();
    EXPECT_EQ(0u, painter.Total());
    EXPECT_EQ(3, Stats().queued);
    VideoCache_Resume();
    ASSERT_TRUE(WaitFor([&] { return Stats().cached == 3; }));
}

// The background cache renders the project ahead of a play position through a slow effect on the
// worker thread; the frames played are then served from it at once, and scrubbing back finds them.
class CacheAheadTest : public VideoEnginePathsTest {
protected:
    static int32_t RenderProject(void* context, int64_t position, BITMAPINFOHEADER* dib, void* bits, void*)
    {
        auto* self = static_cast<CacheAheadTest*>(context);
        BITMAPINFOHEADER* frame = nullptr;
        void* pixels = nullptr;
        tFRAMECACHEENTRY* entry = nullptr;
        const int64_t n = static_cast<int64_t>(static_cast<double>(position) * 1e-7 * 25.0 + 0.00001);
        if (VideoEngine_RenderProjectFrame(self->project, n, 0, &frame, &pixels, nullptr, &entry, nullptr, 0, nullptr,
                                           0, 0, -1) != NK_S_OK)
            return -1;
        tPIXVIEW from, to;
        if (PixView_FromDib(&from, frame, pixels, 0) && PixView_FromDib(&to, dib, bits, 0))
            Pixels_Copy(&to, nullptr, &from, nullptr);
        VideoEngine_ReleaseProjectFrame(self->project, 0, entry);
        return 0;
    }
    // The worker started and a client of output-sized frames that renders this project.
    tVIDEOCACHECLIENT* StartClient(int32_t capacity)
    {
        EXPECT_EQ(NK_S_OK, VideoCache_Startup());
        tVIDEOCACHECLIENT* client = nullptr;
        EXPECT_EQ(NK_S_OK, VideoCache_CreateClient(&client, capacity));
        if (!client)
            return nullptr;
        VideoCache_SetClientFormat(client, 28);
        VideoCache_SetClientFrameSize(client, SIZE{kW, kH}, 0);
        VideoCache_SetClientCallbacks(client, RenderProject, this, nullptr, nullptr, nullptr, 0);
        return client;
    }
    static void StopClient(tVIDEOCACHECLIENT* client)
    {
        std::atomic<LONG> busy{0};
        VideoCache_DestroyClient(client, &busy);
        VideoCache_Shutdown();
    }
};

TEST_F(CacheAheadTest, FramesAheadOfThePlayPositionAreReadyWhenPlaybackGetsThere)
{
    ASSERT_TRUE(fixtures::vfx::UseTestPlugIns());
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 60);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 50, 5);
    tNKVIDEOFILTERCACHE* slow = VideoFx_InsertPlugIn(VideoFx_ChainSlot(VFXCHAIN_TRACK, track),
                                                     fixtures::vfx::CLSID_TestInvert, -1, -1);
    ASSERT_NE(nullptr, slow);
    fixtures::vfx::SetValues(slow, fixtures::vfx::MODE_SLOW, 5.0f);
    tVIDEOCACHECLIENT* client = StartClient(8);
    ASSERT_NE(nullptr, client);
    auto frameTime = [](int64_t n) { return TimeOf(n, 25.0); };
    auto cached = [&](int64_t n) {
        const tVIDEOCACHEREQUEST r = {frameTime(n), VIDEOCACHE_EXACT, 0, 1, nullptr};
        tVIDEOCACHEFRAME* f = nullptr;
        if (VideoCache_LookupFrame(client, &r, &f, 0) != 0)
            return std::vector<uint8_t>();
        std::vector<uint8_t> rows;
        tPIXVIEW v;
        if (PixView_FromDib(&v, f->dib, f->bits, 0))
            for (int32_t y = 0; y < v.height; ++y)
                rows.insert(rows.end(), v.top + static_cast<intptr_t>(v.pitch) * y, v.top + static_cast<intptr_t>(v.pitch) * y + 4 * kW);
        EXPECT_EQ(NK_S_OK, VideoCache_ReleaseFrame(client, f));
        return rows;
    };
    // Each time the play position reaches a new second of frames, the next eight are asked for;
    // the worker fills them on its own, and playback then finds every one of them cached.
    auto allCached = [&](int64_t first) {
        for (int64_t n = first; n < first + 8; ++n)
            if (cached(n).empty())
                return false;
        return true;
    };
    for (int64_t play : {0, 8}) {
        for (int64_t n = play; n < play + 8; ++n) {
            const tVIDEOCACHEREQUEST r = {frameTime(n), VIDEOCACHE_EXACT, n == play, 1, nullptr};
            ASSERT_EQ(NK_S_OK, VideoCache_QueueRequest(client, &r));
        }
        ASSERT_EQ(NK_S_OK, VideoCache_SubmitRequests(client));
        ASSERT_TRUE(WaitFor([&] { return allCached(play); })) << play;
    }
    tVIDEOCACHESTATS stats = {};
    VideoCache_GetClientStats(client, &stats);
    EXPECT_EQ(16, stats.rendered) << "each frame rendered once";
    // Scrubbing back: the frames played are there at once, drawn through the effect.
    for (int64_t n : {15, 9, 3}) {
        const std::vector<uint8_t> got = cached(n);
        ASSERT_EQ(size_t(kW) * kH * 4, got.size()) << n;
        const std::vector<float> source = SourceFrame(static_cast<uint32_t>(n + 5));
        int wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const float want = i % 4 == 3 ? source[i] : 255.0f - source[i];
            if (std::fabs(want - got[i]) > 1.01f && wrong++ < 3)
                ADD_FAILURE() << "frame " << n << " byte " << i << ": " << int(got[i]) << ", want " << want;
        }
        EXPECT_EQ(0, wrong);
    }
    StopClient(client);
}

// A source slower than the output mixes two of its frames; both are given back before the frame
// is done, so that the worker can read the same media on its own thread afterwards.
TEST_F(CacheAheadTest, AFrameMixedFromTwoSourceFramesLeavesItsReaderFree)
{
    Configure(30.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 30, 0);
    ASSERT_EQ(NK_S_OK, Render(1).hr);   // 1/30 s: between source frames 0 and 1
    tVIDEOCACHECLIENT* client = StartClient(4);
    ASSERT_NE(nullptr, client);
    const tVIDEOCACHEREQUEST r = {TimeOf(2, 30.0), VIDEOCACHE_EXACT, 0, 1, nullptr};
    ASSERT_EQ(NK_S_OK, VideoCache_QueueRequest(client, &r));
    ASSERT_EQ(NK_S_OK, VideoCache_SubmitRequests(client));
    tVIDEOCACHESTATS stats = {};
    EXPECT_TRUE(WaitFor([&] {
        VideoCache_GetClientStats(client, &stats);
        return stats.rendered == 1;
    }));
    StopClient(client);
}

} // namespace
