// Helper threads counted while they run their owner's code: the owner may go once every one has
// left, without waiting for the threads to end.
#include "framework/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
