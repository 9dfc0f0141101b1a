/*
 * Checks that Mem_Alloc gives zeroed, fixed global blocks and that the live count follows each
 * allocation and free, also under injected failures and from several threads. The count is shared,
 * so tests compare it with a value read at their start, not with 0. The failure countdown is
 * switched off with -1 before anything is checked.
 */
#include "framework/mem.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

namespace {

TEST(MemTest, BlocksAreZeroFilledAndCounted)
{
    const int32_t before = Mem_GetLiveCount();
    auto* a = static_cast<unsigned char*>(Mem_Alloc(1000));
    // A size of 0 still gives a real block, which counts and must be freed.
    void* b = Mem_Alloc(0);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0, a[i]) << i;
    EXPECT_EQ(before + 2, Mem_GetLiveCount());
    EXPECT_EQ(nullptr, Mem_Free(a));
    EXPECT_EQ(before + 1, Mem_GetLiveCount()) << "a block never freed stays counted";
    EXPECT_EQ(nullptr, Mem_Free(b));
    EXPECT_EQ(before, Mem_GetLiveCount());
    EXPECT_EQ(nullptr, Mem_Free(nullptr));
    EXPECT_EQ(before, Mem_GetLiveCount());
}

TEST(MemTest, BlocksAreFixedGlobalBlocks)
{
    void* p = Mem_Alloc(24);
    ASSERT_NE(nullptr, p);
    // For fixed global memory the handle is the pointer itself.
    EXPECT_EQ(p, GlobalHandle(p));
    EXPECT_EQ(24u, GlobalSize(GlobalHandle(p)));
    Mem_Free(p);
}

TEST(MemTest, ARecycledBlockIsZeroFilledAgain)
{
    for (int round = 0; round < 100; ++round) {
        auto* p = static_cast<unsigned char*>(Mem_Alloc(64));
        ASSERT_NE(nullptr, p);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(0, p[i]);
        // Dirties the block, so a reused one shows whether it is cleared again.
        memset(p, 0xAB, 64);
        Mem_Free(p);
    }
}

TEST(MemTest, FailureInjectionCountsDown)
{
    const int32_t before = Mem_GetLiveCount();
    // Two allocations succeed and the third returns null, uncounted.
    Mem_SetFailAfter(2);
    void* a = Mem_Alloc(8);
    void* b = Mem_Alloc(8);
    void* c = Mem_Alloc(8);
    Mem_SetFailAfter(-1);
    EXPECT_NE(nullptr, a);
    EXPECT_NE(nullptr, b);
    EXPECT_EQ(nullptr, c);
    EXPECT_EQ(before + 2, Mem_GetLiveCount());
    Mem_Free(a);
    Mem_Free(b);
    EXPECT_EQ(before, Mem_GetLiveCount());
}

TEST(MemTest, ThreadsAllocateAndFreeTogether)
{
    const int32_t before = Mem_GetLiveCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            std::vector<void*> blocks;
            for (int i = 0; i < 5000; ++i)
                blocks.push_back(Mem_Alloc(16 + i % 64));
            for (void* p : blocks)
                Mem_Free(p);
        });
    for (std::thread& t : threads)
        t.join();
    // Read after the joins; a lost update would leave a difference.
    EXPECT_EQ(before, Mem_GetLiveCount());
}

} // namespace
