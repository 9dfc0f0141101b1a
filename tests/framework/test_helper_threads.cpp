// Helper threads counted while they run their owner's code: the owner may go once every one has
// left, without waiting for the threads to end.
#include "framework/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

struct tOWNER {
    CHelperThreads helpers;
    std::vector<HANDLE> threads;
    std::atomic<int> worked{0};
    HANDLE go = nullptr;   // the helpers work only once the owner waits
    static DWORD WINAPI Main(void* self)
    {
        auto* o = static_cast<tOWNER*>(self);
        WaitForSingleObject(o->go, INFINITE);
        Sleep(1);
        o->worked.fetch_add(1);
        o->helpers.Leave();
        return 0;
    }
};

TEST(HelperThreads, TheOwnerGoesOnceEveryHelperHasLeftAndTheThreadsEndOnTheirOwn)
{
    for (int round = 0; round < 40; ++round) {
        auto* o = new tOWNER;
        o->go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(nullptr, o->go);
        const size_t started = o->helpers.Start(4, 0, 1u << 20, 64 * 1024, tOWNER::Main, o, &o->threads);
        ASSERT_GT(started, 0u);
        ASSERT_EQ(started, o->threads.size());
        SetEvent(o->go);
        o->helpers.WaitAllLeft();
        EXPECT_EQ(static_cast<int>(started), o->worked.load()) << "round " << round;
        // Gone at once: no helper touches it again.
        std::vector<HANDLE> threads = o->threads;
        CloseHandle(o->go);
        delete o;
        EXPECT_EQ(WAIT_OBJECT_0,
                  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 60000));
        for (HANDLE t : threads)
            CloseHandle(t);
    }
}

TEST(HelperThreads, NoneStartedIsNoneToWaitFor)
{
    tOWNER o;
    EXPECT_EQ(0u, o.helpers.Start(4, ~0ull, 1u << 20, 64 * 1024, tOWNER::Main, &o, &o.threads));
    EXPECT_TRUE(o.threads.empty());
    o.helpers.WaitAllLeft();
    CHelperThreads never;
    never.WaitAllLeft();
}

// Band jobs back to back, small and large in turn: a helper that wakes late for one job must
// neither take a band of the next nor count one twice. Every item is done once a job, and no job
// waits forever (the rounds run on a thread of their own so a stuck job fails instead of hanging).
struct tBANDROUNDS {
    std::atomic<int> wrong{0};
    int rounds = 0;
    static DWORD WINAPI Main(void* self)
    {
        auto* r = static_cast<tBANDROUNDS*>(self);
        std::vector<std::atomic<int>> hits(4096);
        for (int round = 0; round < 20000; ++round) {
            const int32_t count = round % 3 == 0 ? 4096 : 1 + round % 7;
            for (int32_t i = 0; i < count; ++i)
                hits[i].store(0);
            Parallel_ForBands(count, 1 << 20, [&](int32_t first, int32_t end) {
                for (int32_t i = first; i < end; ++i)
                    hits[i].fetch_add(1);
            });
            for (int32_t i = 0; i < count; ++i)
                if (hits[i].load() != 1)
                    r->wrong.fetch_add(1);
            r->rounds = round + 1;
        }
        return 0;
    }
};

TEST(BandJobs, BackToBackJobsOfEverySizeDoEachItemOnceAndEnd)
{
    tBANDROUNDS r;
    HANDLE t = CreateThread(nullptr, 0, tBANDROUNDS::Main, &r, 0, nullptr);
    ASSERT_NE(nullptr, t);
    if (WaitForSingleObject(t, 240000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "a band job never ended, after %d rounds\n", r.rounds);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    CloseHandle(t);
    EXPECT_EQ(0, r.wrong.load());
}

TEST(BandJobs, AnExceptionInABandReachesTheCallerAndThePoolGoesOn)
{
    std::atomic<int> done{0};
    EXPECT_THROW(Parallel_ForBands(1000, 1 << 20,
                                   [&](int32_t first, int32_t end) {
                                       if (first <= 500 && 500 < end)
                                           throw std::runtime_error("band");
                                       done.fetch_add(end - first);
                                   }),
                 std::runtime_error);
    EXPECT_LT(done.load(), 1000);
    done = 0;
    Parallel_ForBands(1000, 1 << 20, [&](int32_t first, int32_t end) { done.fetch_add(end - first); });
    EXPECT_EQ(1000, done.load());
}

// A spinning wait ends as soon as its flag is set, from this thread or another, and gives up
// once its time has gone by when the flag stays clear.
struct tSETTER {
    std::atomic<bool> flag{false};
    static DWORD WINAPI Main(void* self)
    {
        static_cast<tSETTER*>(self)->flag.store(true);
        return 0;
    }
};

TEST(BandJobs, ASpinningWaitEndsWithItsFlagOrItsTime)
{
    struct tCASE {
        const char* label;
        bool set;
        int32_t microseconds;
        bool seen;
    } cases[] = {
        {"set beforehand, no time to spin", true, 0, true},
        {"clear, no time to spin", false, 0, false},
        {"clear for the whole spin", false, 2000, false},
        {"set beforehand", true, 2000, true},
    };
    for (const tCASE& c : cases) {
        std::atomic<bool> flag{c.set};
        EXPECT_EQ(c.seen, Parallel_SpinUntil(flag, c.microseconds)) << c.label;
    }
    tSETTER s;
    HANDLE t = CreateThread(nullptr, 0, tSETTER::Main, &s, 0, nullptr);
    ASSERT_NE(nullptr, t);
    // Set by the other thread while this one spins (or before): seen well inside a minute.
    EXPECT_TRUE(Parallel_SpinUntil(s.flag, 60 * 1000 * 1000));
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
}

}  // namespace
