// The crash guard and the track render-use guard: faults inside a guarded read come back as codes,
// and so does what code of others raises and leaves unhandled; held tracks and bad lists give none, and the idle event follows the passes that use a track.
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

// Code of others: what its own handlers leave to the guard comes back as the exception's code, and
// those handlers unwind first; what they handle themselves never reaches the guard.
struct tOWNFRAME {
    tOWNFRAME* next;
    void* handler;
    int* unwound;
};

DWORD g_Raise = 0;

extern "C" EXCEPTION_DISPOSITION __cdecl OwnHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*)
{
    auto* f = static_cast<tOWNFRAME*>(frame);
    if (record->ExceptionFlags & EXCEPTION_UNWINDING) {
        *f->unwound = 1;
        return ExceptionContinueSearch;
    }
    // It handles its own notice (a continuable code) and passes everything else on.
    return record->ExceptionCode == 0x6E6B0042 && !(record->ExceptionFlags & EXCEPTION_NONCONTINUABLE)
               ? ExceptionContinueExecution
               : ExceptionContinueSearch;
}

// A plug-in's call: a handler frame of its own (on its own stack, as a compiler puts it) around a
// raise (or a fault); *p is set when that frame unwinds.
__attribute__((noinline)) int32_t NKCALL RaiseInside(void* p)
{
    tOWNFRAME frame = {};
    tOWNFRAME* own = &frame;
    own->unwound = static_cast<int*>(p);
    void* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    own->next = static_cast<tOWNFRAME*>(head);
    own->handler = reinterpret_cast<void*>(OwnHandler);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(own) : "memory");
    if (g_Raise == EXCEPTION_ACCESS_VIOLATION)
        (void)*static_cast<volatile int32_t*>(nullptr);
    else if (g_Raise == 0xE06D7363) {
        const ULONG_PTR what[3] = {0x19930520, 0, 0};
        RaiseException(g_Raise, EXCEPTION_NONCONTINUABLE, 3, what);
    } else
        RaiseException(g_Raise, 0, 0, nullptr);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(own->next) : "memory");
    return 9;
}

TEST(CrashGuard, CodeOfOthersComesBackAfterItsOwnHandlersHadTheirTurn)
{
    const struct {
        const char* name;
        DWORD code;
        uint32_t answer;   // 0: handled inside, the call returns
    } cases[] = {
        {"a C++ throw of another compiler", 0xE06D7363, 0xE06D7363},
        {"a code with error severity", 0xE0424242, 0xE0424242},
        {"a code without error severity", 0x6E6B0001, 0x6E6B0001},
        {"a fault", EXCEPTION_ACCESS_VIOLATION, EXCEPTION_ACCESS_VIOLATION},
        {"a notice it handles itself", 0x6E6B0042, 0},
    };
    for (const auto& c : cases) {
        void* before;
        __asm__ volatile("movl %%fs:0, %0" : "=r"(before));
        int unwound = 0;
        g_Raise = c.code;
        int32_t result = -1;
        EXPECT_EQ(c.answer, NkGuard_CallForeign(RaiseInside, &unwound, &result)) << c.name;
        EXPECT_EQ(c.answer ? -1 : 9, result) << c.name;
        EXPECT_EQ(c.answer ? 1 : 0, unwound) << c.name << ": its frames unwound";
        void* after;
        __asm__ volatile("movl %%fs:0, %0" : "=r"(after));
        EXPECT_EQ(before, after) << c.name << ": the thread's handler chain is as it was";
    }
    // The guard nests inside the kernel's own and is gone again after a fault.
    int32_t value = 42, result = 0;
    g_Raise = 0xE0424242;
    int unwound = 0;
    struct tNEST {
        int* unwound;
        uint32_t code;
    } nest = {&unwound, 0};
    EXPECT_EQ(0u, NkGuard_Call(
                      [](void* p) -> int32_t {
                          auto* n = static_cast<tNEST*>(p);
                          n->code = NkGuard_CallForeign(RaiseInside, n->unwound, nullptr);
                          return 3;
                      },
                      &nest, &result));
    EXPECT_EQ(0xE0424242u, nest.code);
    EXPECT_EQ(3, result);
    EXPECT_EQ(static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION), NkGuard_CallForeign(ReadAt, nullptr, &result));
    EXPECT_EQ(0u, NkGuard_CallForeign(ReadAt, &value, &result));
    EXPECT_EQ(42, result);
}

struct FakeTrack {
    // A track as made has no idle event until a wait needs one.
    explicit FakeTrack(bool withEvent = true)
    {
        track = static_cast<tTRACK*>(calloc(1, sizeof(tTRACK)));
        track->nType = TRACKTYPE_AUDIO;
        if (withEvent)
            track->audioState.hIdle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    }
    ~FakeTrack()
    {
        if (track->audioState.hIdle)
            CloseHandle(track->audioState.hIdle);
        free(track);
    }
    bool Idle() const
    {
        return !track->audioState.hIdle || WaitForSingleObject(track->audioState.hIdle, 0) == WAIT_OBJECT_0;
    }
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
    for (bool withEvent : {true, false}) {
        SCOPED_TRACE(withEvent ? "idle event made" : "no idle event yet");
        FakeTrack t(withEvent);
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
        EXPECT_EQ(withEvent, t.track->audioState.hIdle != nullptr) << "a pass makes no event";
        t.track->audioState.nLive.store(1);
        TrackRender_WaitIdle(t.track);
        EXPECT_EQ(1, passDone.load()) << "the wait returned while the pass still used the track";
        pass.join();
        EXPECT_NE(nullptr, t.track->audioState.hIdle) << "the wait made the event it waited on";
        EXPECT_TRUE(t.Idle());
        {
            CTrackRenderUse late(t.track);
            EXPECT_TRUE(late.Held());
            EXPECT_EQ(0, t.track->audioState.nRenderUse.load());
        }
        t.track->audioState.nLive.store(0);
        {
            CTrackRenderUse after(t.track);
            EXPECT_FALSE(after.Held());
            EXPECT_EQ(1, t.track->audioState.nRenderUse.load());
        }
    }
}

} // namespace
