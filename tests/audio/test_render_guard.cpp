// The crash guard and the track render-use guard: faults inside a guarded read come back as codes,
// held tracks and bad lists give none, and the idle event follows the passes that use a track.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <thread>

#include "audio/mix/track_render_guard.h"
#include "nkguard.h"
#include "track.h"

namespace {

int32_t NKCALL ReadAt(void* p)
{
    return *static_cast<volatile int32_t*>(p);
}

int32_t NKCALL Divide(void* p)
{
    volatile int32_t zero = *static_cast<int32_t*>(p);
    return 100 / zero;
}

int32_t NKCALL Nested(void* p)
{
    int32_t inner = 0;
    uint32_t code = NkGuard_Call(ReadAt, nullptr, &inner);
    *static_cast<uint32_t*>(p) = code;
    return 7;
}

TEST(CrashGuard, FaultsComeBackAsCodesAndResultsPassThrough)
{
    int32_t value = 42, result = 0;
    EXPECT_EQ(0u, NkGuard_Call(ReadAt, &value, &result));
    EXPECT_EQ(42, result);
    struct Case {
        const char* name;
        PFNNKGUARDED fn;
        void* context;
        uint32_t code;
    };
    int32_t zero = 0;
    void* gone = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    VirtualFree(gone, 0, MEM_RELEASE);
    const Case cases[] = {
        {"null read", ReadAt, nullptr, EXCEPTION_ACCESS_VIOLATION},
        {"freed page", ReadAt, gone, EXCEPTION_ACCESS_VIOLATION},
        {"divide by zero", Divide, &zero, EXCEPTION_INT_DIVIDE_BY_ZERO},
    };
    for (const Case& c : cases) {
        result = -5;
        EXPECT_EQ(c.code, NkGuard_Call(c.fn, c.context, &result)) << c.name;
        EXPECT_EQ(-5, result) << c.name;
    }
    // An inner guard catches its own fault; the outer call completes.
    uint32_t inner = 0;
    EXPECT_EQ(0u, NkGuard_Call(Nested, &inner, &result));
    EXPECT_EQ(static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION), inner);
    EXPECT_EQ(7, result);
    // And the guards are gone again: the thread keeps running guarded calls.
    EXPECT_EQ(0u, NkGuard_Call(ReadAt, &value, &result));
}

struct FakeTrack {
    FakeTrack()
    {
        track = static_cast<tTRACK*>(calloc(1, sizeof(tTRACK)));
        track->nType = TRACKTYPE_AUDIO;
        track->audioState.hIdle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    }
    ~FakeTrack()
    {
        CloseHandle(track->audioState.hIdle);
        free(track);
    }
    bool Idle() const { return WaitForSingleObject(track->audioState.hIdle, 0) == WAIT_OBJECT_0; }
    tTRACK* track;
};

TEST(TrackRenderGuard, HeldTracksAndBadListsGiveNone)
{
    FakeTrack a, b;
    tNKLIST* list = nullptr;
    ASSERT_GE(NkList_CreateExZ(&list, 4, -1, -1, 0, 0, nullptr, nullptr), 0);
    NkList_InsertList(list, -1, &a.track, 1);
    NkList_InsertList(list, -1, &b.track, 1);
    EXPECT_EQ(a.track, Track_GetForRender(list, 0));
    EXPECT_EQ(b.track, Track_GetForRender(list, 1));
    EXPECT_EQ(nullptr, Track_GetForRender(list, 2));   // the count
    EXPECT_EQ(nullptr, Track_GetForRender(list, -1));
    EXPECT_EQ(nullptr, Track_GetForRender(nullptr, 0));
    b.track->audioState.nLive = 1;                      // held
    EXPECT_EQ(nullptr, Track_GetForRender(list, 1));
    b.track->audioState.nLive = 0;
    // A list whose memory is gone, and a track pointer into freed memory.
    void* gone = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    VirtualFree(gone, 0, MEM_RELEASE);
    EXPECT_EQ(nullptr, Track_GetForRender(static_cast<tNKLIST*>(gone), 0));
    tNKLIST fake = *list;
    fake.pItems = gone;
    EXPECT_EQ(nullptr, Track_GetForRender(&fake, 0));
    tTRACK* dangling = static_cast<tTRACK*>(gone);
    NkList_InsertList(list, -1, &dangling, 1);
    EXPECT_EQ(nullptr, Track_GetForRender(list, 2));
    NkList_Destroy(list);
}

TEST(TrackRenderGuard, TheIdleEventWaitsForEveryPass)
{
    FakeTrack t;
    EXPECT_TRUE(t.Idle());
    {
        CTrackRenderGuard first(t.track);
        EXPECT_FALSE(t.Idle());
        {
            CTrackRenderGuard second(t.track);
            EXPECT_EQ(2, t.track->audioState.nRenderUse.load());
        }
        EXPECT_FALSE(t.Idle());
        EXPECT_EQ(1, t.track->audioState.nRenderUse.load());
    }
    EXPECT_TRUE(t.Idle());
    EXPECT_EQ(0, t.track->audioState.nRenderUse.load());
    // A guard made on the heap is freed by its deleting destructor.
    CTrackRenderGuard* g = new CTrackRenderGuard(t.track);
    EXPECT_FALSE(t.Idle());
    delete g;
    EXPECT_TRUE(t.Idle());
}

// The renderer's count of a pass touches no event; a hold still waits for the pass, and a pass that
// finds the track held after its lookup gives it up.
TEST(TrackRenderGuard, ARenderUseIsWaitedForAndGivesUpAHeldTrack)
{
    FakeTrack t;
    std::atomic<int> inPass{0}, passDone{0};
    std::thread pass([&] {
        CTrackRenderUse use(t.track);
        EXPECT_FALSE(use.Held());
        inPass = 1;
        Sleep(100);
        passDone = 1;
    });
    while (!inPass)
        Sleep(1);
    EXPECT_TRUE(t.Idle()) << "a pass leaves the event alone";
    t.track->audioState.nLive.store(1);
    TrackRender_WaitIdle(t.track);
    EXPECT_EQ(1, passDone.load()) << "the wait returned while the pass still used the track";
    pass.join();
    EXPECT_TRUE(t.Idle());
    {
        CTrackRenderUse late(t.track);
        EXPECT_TRUE(late.Held());
        EXPECT_EQ(0, t.track->audioState.nRenderUse.load());
    }
    t.track->audioState.nLive.store(0);
    CTrackRenderUse after(t.track);
    EXPECT_FALSE(after.Held());
    EXPECT_EQ(1, t.track->audioState.nRenderUse.load());
}

} // namespace
