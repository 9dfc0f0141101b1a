// The frame caches: pooling, storing and finding by key, the byte budget and victims.
#include <gtest/gtest.h>

#include "framework/mem.h"
#include "video/frame_cache.h"

#include <vector>

namespace {

// Drives a frame cache through its working cycle: configure it, acquire an entry, store it under a
// key, release it and look it up again. An entry in use is kept from being handed out again, while
// a stored one that nobody uses stays findable until its buffer is needed or a newer frame
// replaces it. The tests vary the byte budget, the preset entries and the loop range to see when
// the pool grows, reuses or evicts. The fixture compares live allocations before and after each
// test, so whatever the cache allocates must be gone once it is freed.
constexpr int32_t kW = 64, kH = 36;

// The size of one test frame, so that budgets can be written as a number of frames.
uint64_t Bytes()
{
    return FrameCache_FrameBytes(28, kW, kH);
}

class FrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override { m_live = Mem_GetLiveCount(); }
    // The cache is freed first and the count compared afterwards; the other way round, its own
    // buffers would look like leaks.
    void TearDown() override
    {
        FrameCache_Free(&cache);
        EXPECT_EQ(m_live, Mem_GetLiveCount());
    }
    tFRAMECACHE cache{};

private:
    int32_t m_live = 0;
};

TEST_F(FrameCacheTest, FrameBytesRoundRowsToFourBytes)
{
    // Three pixels of 3 bytes make 9, rounded up to 12, and two rows give 24. The next case needs
    // no rounding: 5 pixels of 16 bytes are 80. A width of zero gives zero bytes.
    EXPECT_EQ(4u * 3 * 2, FrameCache_FrameBytes(24, 3, 2));   // 9 bytes a row become 12
    EXPECT_EQ(16u * 5 * 1, FrameCache_FrameBytes(32, 5, 1));
    EXPECT_EQ(0u, FrameCache_FrameBytes(28, 0, 10));
}

TEST_F(FrameCacheTest, ADisabledCacheNeverStoresAndGrowsToTheFramesInUse)
{
    // A byte budget of 0 leaves the cache disabled, though up to 10 entries are allowed. It still
    // works as a pool of buffers.
    ASSERT_EQ(NK_S_OK, FrameCache_Configure(&cache, 0, 10, 28, kW, kH, 0, nullptr));
    EXPECT_FALSE(cache.flags & FRAMECACHE_ENABLED);
    std::vector<tFRAMECACHEENTRY*> held;
    for (int i = 0; i < 4; ++i) {
        tFRAMECACHEENTRY* e = FrameCache_AcquireEntry(&cache, 1, nullptr);
        ASSERT_NE(nullptr, e);
        ASSERT_NE(nullptr, e->dib);
        held.push_back(e);
    }
    EXPECT_EQ(4, FrameCache_GetEntryCount(&cache));
    // Storing is accepted but has no effect here, so the lookup of key 7 must find nothing.
    FrameCache_Store(&cache, held[0], 7, 0, 0, FRAMEKIND_OUTPUT);
    EXPECT_EQ(nullptr, FrameCache_FindByKey(&cache, 0, 7));
    for (tFRAMECACHEENTRY* e : held)
        FrameEntry_Release(e);
    // Given back, the entries are reused and the pool does not grow.
    tFRAMECACHEENTRY* again = FrameCache_AcquireEntry(&cache, 1, nullptr);
    EXPECT_EQ(held[0], again);
    FrameEntry_Release(again);
    EXPECT_EQ(4, FrameCache_GetEntryCount(&cache));
}

TEST_F(FrameCacheTest, AStoredFrameIsFoundByItsKeyAndSurvivesUntilEvicted)
{
    ASSERT_EQ(NK_S_OK, FrameCache_Configure(&cache, 0, 2, 28, kW, kH, static_cast<uint32_t>(Bytes() * 2), nullptr));
    tFRAMECACHEENTRY* e = FrameCache_AcquireEntry(&cache, 1, nullptr);
    ASSERT_NE(nullptr, e);
    // Storing does not give up the caller's reference, so the release below is still needed. The
    // frame remains findable after it.
    FrameCache_Store(&cache, e, 0xABCD, 0, 1000, FRAMEKIND_OUTPUT);
    FrameEntry_Release(e);
    // With 1 as the second argument a hit counts as a use and has to be released. With 0, as in
    // the lookups below, it only looks, and nothing is given back.
    tFRAMECACHEENTRY* hit = FrameCache_FindByKey(&cache, 1, 0xABCD);
    EXPECT_EQ(e, hit);
    EXPECT_EQ(1, hit->useCount);
    FrameEntry_Release(hit);
    EXPECT_EQ(nullptr, FrameCache_FindByKey(&cache, 0, 0xABCE));
    // A stored frame is not handed out as a free buffer while the budget allows growing.
    tFRAMECACHEENTRY* other = FrameCache_AcquireEntry(&cache, 1, nullptr);
    EXPECT_NE(e, other);
    FrameEntry_Release(other);
    EXPECT_EQ(e, FrameCache_FindByKey(&cache, 0, 0xABCD));
}

// Three frames share position 500. Key 2 is of another kind and leaves key 1 alone; key 3 has the
// kind of key 1 and pushes it out, so keys 2 and 3 remain.
TEST_F(FrameCacheTest, StoringAtAPositionAndKindHeldElsewhereDropsTheOlderFrame)
{
    ASSERT_EQ(NK_S_OK, FrameCache_Configure(&cache, 0, 4, 28, kW, kH, static_cast<uint32_t>(Bytes() * 4), nullptr));
    tFRAMECACHEENTRY* a = FrameCache_AcquireEntry(&cache, 1, nullptr);
    FrameCache_Store(&cache, a, 1, 0, 500, FRAMEKIND_OUTPUT);
    FrameEntry_Release(a);
    tFRAMECACHEENTRY* b = FrameCache_AcquireEntry(&cache, 1, nullptr);
    ASSERT_NE(a, b);
    FrameCache_Store(&cache, b, 2, 0, 500, FRAMEKIND_SAMPLE);   // another kind: both stay
    FrameEntry_Release(b);
    EXPECT_EQ(a, FrameCache_FindByKey(&cache, 0, 1));
    tFRAMECACHEENTRY* c = FrameCache_AcquireEntry(&cache, 1, nullptr);
    FrameCache_Store(&cache, c, 3, 0, 500, FRAMEKIND_OUTPUT);
    FrameEntry_Release(c);
    EXPECT_EQ(nullptr, FrameCache_FindByKey(&cache, 0, 1));
    EXPECT_EQ(b, FrameCache_FindByKey(&cache, 0, 2));
    EXPECT_EQ(c, FrameCache_FindByKey(&cache, 0, 3));
}

TEST_F(FrameCacheTest, PastTheBudgetStoredFramesAreEvictedAndWithAllInUseTheCacheStillGrows)
{
    ASSERT_EQ(NK_S_OK, FrameCache_Configure(&cache, 0, 1, 28, kW, kH, static_cast<uint32_t>(Bytes() * 2), nullptr));
    // A budget of two frames results in a limit of three here, which is why the loop below can
    // store three frames without losing one.
    EXPECT_EQ(Bytes() * 3, cache.byteLimit);
    for (uint32_t k = 1; k <= 3; ++k) {
        tFRAMECACHEENTRY* e = FrameCache_AcquireEntry(&cache, 1, nullptr);
        ASSERT_NE(nullptr, e);
        FrameCache_Store(&cache, e, k, 0, k * 100, FRAMEKIND_OUTPUT);
        FrameEntry_Release(e);
    }
    EXPECT_EQ(3, FrameCache_GetEntryCount(&cache));
    // Budget reached: the next frame takes a victim's buffer.
    tFRAMECACHEENTRY* e = FrameCache_AcquireEntry(&cache, 1, nullptr);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(3, FrameCache_GetEntryCount(&cache));
    // Counts the survivors and does not name them, so the test holds whichever frame was chosen as
    // the victim.
    int stored = 0;
    for (uint32_t k = 1; k <= 3; ++k)
        stored += FrameCache_FindByKey(&cache, 0, k) != nullptr;
    EXPECT_EQ(2, stored);
    // Every entry in use and the budget spent: a new entry all the same.
    std::vector<tFRAMECACHEENTRY*> held{e};
    // One of the three entries is already held as e. The first two rounds take the buffers of the
    // two stored frames, and the third finds all in use and has to add a fourth entry, past the
    // limit.
    for (int i = 0; i < 3; ++i) {
        tFRAMECACHEENTRY* x = FrameCache_AcquireEntry(&cache, 1, nullptr);
        ASSERT_NE(nullptr, x);
        held.push_back(x);
    }
    EXPECT_EQ(4, FrameCache_GetEntryCount(&cache));
    EXPECT_EQ(held[0], FrameCache_FindInUse(&cache));
    for (tFRAMECACHEENTRY* x : held)
        FrameEntry_Release(x);
}

TEST_F(FrameCacheTest, AZeroSizedCacheHandsOutEntriesWithoutPixels)
{
    // The first number is how many entries exist right after configuring, before any is acquired.
    // With no frame size they have no bitmap and add nothing to the bytes used.
    ASSERT_EQ(NK_S_OK, FrameCache_Configure(&cache, 2, 7, 28, 0, 0, 0, nullptr));
    EXPECT_EQ(2, FrameCache_GetEntryCount(&cache));
    tFRAMECACHEENTRY* e = FrameCache_AcquireEntry(&cache, 1, nullptr);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(nullptr, e->dib);
    EXPECT_EQ(0u, cache.bytesUsed);
    FrameEntry_Release(e);
}

TEST_F(FrameCacheTest, VictimWeightsFollowTheLoopAndTheRamPreviewBuild)
{
    ASSERT_EQ(NK_S_OK, FrameCache_Configure(&cache, 0, 1, 28, kW, kH, 1, nullptr));
    // This entry lives on the stack and never belongs to the cache; the weight is worked out from
    // the values set here. A higher weight means a likelier victim.
    tFRAMECACHEENTRY e{};
    e.hits = 1;
    e.position = 100;
    EXPECT_EQ(10000u, FrameCache_Weight(&cache, &e));
    // The range is a start and a length, 200 up to 300, so position 100 lies outside and 250
    // inside. Outside, 10000 becomes 500000.
    FrameCache_SetLoopRange(&cache, 1, 200, 100, 0);
    EXPECT_EQ(500000u, FrameCache_Weight(&cache, &e));   // outside the loop: 50 times likelier
    e.position = 250;
    EXPECT_EQ(10000u, FrameCache_Weight(&cache, &e));
    FrameCache_SetLoopRange(&cache, 1, -1, -1, 1);
    // During a RAM preview build the current position divides the frames: 250 lies behind 260 and
    // weighs 1, while 270 lies ahead and weighs 1000000000, so it goes first.
    FrameCache_SetPosition(&cache, 260);
    EXPECT_EQ(1u, FrameCache_Weight(&cache, &e));   // built part of the RAM preview stays
    e.position = 270;
    EXPECT_EQ(1000000000u, FrameCache_Weight(&cache, &e));
    // More hits do not take the weight of a built frame below 1.
    e.hits = 4;
    e.position = 250;
    EXPECT_EQ(1u, FrameCache_Weight(&cache, &e));
}

TEST_F(FrameCacheTest, ProbingRoomChangesNothing)
{
    ASSERT_EQ(NK_S_OK, FrameCache_Configure(&cache, 0, 0, 28, kW, kH, static_cast<uint32_t>(Bytes() * 2), nullptr));
    for (uint32_t k = 1; k <= 2; ++k) {
        tFRAMECACHEENTRY* e = FrameCache_AcquireEntry(&cache, 1, nullptr);
        FrameCache_Store(&cache, e, k, 0, k * 100, FRAMEKIND_OUTPUT);
        FrameEntry_Release(e);
    }
    FrameCache_SetLoopRange(&cache, 1, 0, 1000, 1);
    // Starts at -1 so that a probe which leaves it unwritten fails the test. The frames stored at
    // 100 and 200 both lie within the loop set above.
    int32_t inRange = -1;
    EXPECT_EQ(2, FrameCache_ProbeRoom(&cache, 300, 5, &inRange));
    EXPECT_EQ(2, inRange);
    // The probe must leave no trace: the same number of entries, none in use, and both keys still
    // found.
    EXPECT_EQ(2, FrameCache_GetEntryCount(&cache));
    EXPECT_EQ(nullptr, FrameCache_FindInUse(&cache));
    EXPECT_NE(nullptr, FrameCache_FindByKey(&cache, 0, 1));
    EXPECT_NE(nullptr, FrameCache_FindByKey(&cache, 0, 2));
}

TEST_F(FrameCacheTest, ResizeKeepsTheSettingsAndDropAllKeepsTheBuffers)
{
    ASSERT_EQ(NK_S_OK, FrameCache_Configure(&cache, 1, 3, 28, kW, kH, 4096, nullptr));
    tFRAMECACHEENTRY* e = FrameCache_AcquireEntry(&cache, 1, nullptr);
    FrameCache_Store(&cache, e, 9, 0, 0, FRAMEKIND_OUTPUT);
    FrameEntry_Release(e);
    // Dropping removes the key but keeps the entry for reuse, so the count stays at 1.
    FrameCache_DropAll(&cache);
    EXPECT_EQ(nullptr, FrameCache_FindByKey(&cache, 0, 9));
    EXPECT_EQ(1, FrameCache_GetEntryCount(&cache));
    ASSERT_EQ(NK_S_OK, FrameCache_Resize(&cache, 32, 16));
    // Resizing lets go of the old entries and does not create the one preset entry again. The
    // entry limit, pixel type and enabled flag carry over.
    EXPECT_EQ(0, FrameCache_GetEntryCount(&cache));
    EXPECT_EQ(3, cache.maxEntries);
    EXPECT_EQ(28, cache.pixelType);
    EXPECT_EQ(32, cache.width);
    EXPECT_TRUE(cache.flags & FRAMECACHE_ENABLED);
}

} // namespace
