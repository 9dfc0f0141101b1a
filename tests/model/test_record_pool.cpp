#include "model_fixture.h"

#include "model/record_pool.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
#include <windows.h>

namespace {

bool AllZero(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

// Records of many sizes (pooled and heap ones), freed and made again in a random order: each is
// zero-filled when handed out, 8-aligned, keeps what is written into it, and overlaps no other.
TEST(RecordPoolTest, RecordsAreZeroFilledAlignedAndApart)
{
    int32_t before = Mem_GetLiveCount();
    tRECORDPOOL* pool = RecordPool_Create();
    ASSERT_NE(nullptr, pool);
    struct tLIVE {
        uint8_t* p;
        size_t n;
        uint8_t mark;
    };
    std::vector<tLIVE> live;
    std::mt19937 random(11);
    const size_t sizes[] = {0, 1, 7, 8, 9, 24, 380, 1000, 1016, 1017, 4000};
    for (int round = 0; round < 20000; ++round) {
        if (!live.empty() && random() % 3 == 0) {
            size_t i = random() % live.size();
            for (size_t k = 0; k < live[i].n; ++k)
                ASSERT_EQ(live[i].mark, live[i].p[k]) << "record of " << live[i].n << " bytes was overwritten";
            RecordPool_Free(live[i].p);
            live[i] = live.back();
            live.pop_back();
            continue;
        }
        size_t n = sizes[random() % (sizeof sizes / sizeof sizes[0])];
        auto* p = static_cast<uint8_t*>(RecordPool_Alloc(pool, n));
        ASSERT_NE(nullptr, p);
        ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 8);
        ASSERT_TRUE(AllZero(p, n)) << n << " bytes";
        uint8_t mark = static_cast<uint8_t>(1 + random() % 255);
        std::memset(p, mark, n);
        live.push_back({p, n, mark});
    }
    EXPECT_EQ(static_cast<int>(live.size()), RecordPool_GetLiveCount(pool));
    EXPECT_EQ(before + static_cast<int32_t>(live.size()), Mem_GetLiveCount());
    for (const tLIVE& l : live) {
        for (size_t k = 0; k < l.n; ++k)
            ASSERT_EQ(l.mark, l.p[k]);
        RecordPool_Free(l.p);
    }
    EXPECT_EQ(0, RecordPool_GetLiveCount(pool));
    EXPECT_EQ(before, Mem_GetLiveCount());
    RecordPool_Release(pool);
    RecordPool_WaitForReleases();
}

// A big block filled to within a few bytes of its end: the next record comes from a new block and
// what was left serves small records, never reaching past the old block.
TEST(RecordPoolTest, WhatIsLeftOfAFullBlockServesSmallRecords)
{
    int32_t before = Mem_GetLiveCount();
    for (size_t left : {8u, 16u, 24u, 40u}) {
        tRECORDPOOL* pool = RecordPool_Create();
        ASSERT_NE(nullptr, pool);
        std::vector<void*> made;
        // The first block holds 65,520 bytes of records: 63 of 1,024 bytes (head included), then
        // one that leaves `left`.
        for (int i = 0; i < 63; ++i)
            made.push_back(RecordPool_Alloc(pool, 1016));
        made.push_back(RecordPool_Alloc(pool, 1008 - left - 8));
        made.push_back(RecordPool_Alloc(pool, 1016));  // from a new block
        for (size_t small : {8u, 16u, 1u})
            made.push_back(RecordPool_Alloc(pool, small));
        for (void* p : made) {
            ASSERT_NE(nullptr, p) << left;
            EXPECT_TRUE(AllZero(p, 8)) << left;
            std::memset(p, 0x5A, 8);
        }
        for (void* p : made)
            RecordPool_Free(p);
        RecordPool_Release(pool);
    }
    EXPECT_EQ(before, Mem_GetLiveCount());
}

// Pools that grow to many big blocks one after another, as large loads do: every record of the
// big blocks (touched ahead of use by another thread) is zero-filled, and no block serves two pools.
TEST(RecordPoolTest, BigBlocksComeZeroFilledAndApartAcrossPools)
{
    int32_t before = Mem_GetLiveCount();
    const size_t kRecord = 376;
    const int kCount = 30000;  // about 11 MB
    std::vector<uint8_t*> first;  // the first pool's records outlive it
    for (int round = 0; round < 3; ++round) {
        tRECORDPOOL* pool = RecordPool_Create();
        ASSERT_NE(nullptr, pool);
        std::vector<uint8_t*> others;
        std::vector<uint8_t*>& made = round == 0 ? first : others;
        for (int i = 0; i < kCount; ++i) {
            auto* p = static_cast<uint8_t*>(RecordPool_Alloc(pool, kRecord));
            ASSERT_NE(nullptr, p);
            ASSERT_TRUE(AllZero(p, kRecord)) << "round " << round << ", record " << i;
            std::memset(p, 0x30 + round, kRecord);
            made.push_back(p);
        }
        // The first pool's records kept their marks through the later pools.
        for (uint8_t* p : first)
            ASSERT_EQ(0x30, p[0]);
        for (uint8_t* p : others) {
            ASSERT_EQ(0x30 + round, p[kRecord - 1]);
            RecordPool_Free(p);
        }
        RecordPool_Release(pool);
    }
    for (uint8_t* p : first)
        RecordPool_Free(p);
    RecordPool_WaitForReleases();
    EXPECT_EQ(before, Mem_GetLiveCount());
}

// A record the owner forgot stays valid after the pool is let go and still counts as a leak;
// freeing it then takes the pool with it.
TEST(RecordPoolTest, AForgottenRecordOutlivesTheReleaseAndShowsAsALeak)
{
    int32_t before = Mem_GetLiveCount();
    tRECORDPOOL* pool = RecordPool_Create();
    ASSERT_NE(nullptr, pool);
    auto* kept = static_cast<uint32_t*>(RecordPool_Alloc(pool, 64));
    void* other = RecordPool_Alloc(pool, 64);
    ASSERT_TRUE(kept && other);
    RecordPool_Free(other);
    RecordPool_Release(pool);
    EXPECT_EQ(before + 1, Mem_GetLiveCount());
    kept[15] = 0xABCD;  // still writable
    EXPECT_EQ(0xABCDu, kept[15]);
    RecordPool_Free(kept);
    EXPECT_EQ(before, Mem_GetLiveCount());
    RecordPool_Free(nullptr);
    EXPECT_EQ(nullptr, RecordPool_Alloc(nullptr, 16));
}

// The allocation-failure hook refuses pooled and heap records alike, and nothing is counted.
TEST(RecordPoolTest, TheFailureHookRefusesRecords)
{
    int32_t before = Mem_GetLiveCount();
    tRECORDPOOL* pool = RecordPool_Create();
    ASSERT_NE(nullptr, pool);
    Mem_SetFailAfter(1);
    void* first = RecordPool_Alloc(pool, 100);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, RecordPool_Alloc(pool, 100));
    EXPECT_EQ(nullptr, RecordPool_Alloc(pool, 5000));
    Mem_SetFailAfter(-1);
    EXPECT_EQ(1, RecordPool_GetLiveCount(pool));
    EXPECT_EQ(before + 1, Mem_GetLiveCount());
    RecordPool_Free(first);
    RecordPool_Release(pool);
    EXPECT_EQ(before, Mem_GetLiveCount());
}

// One thread's share of the carving test: records of several sizes, each marked with the thread.
constexpr int kCarved = 20000;  // several big blocks
struct tCARVEWORK {
    tRECORDPOOL* pool;
    int index;
    std::vector<uint8_t*> made;
    std::vector<size_t> sizes;
    bool zero = true, aligned = true;
};

DWORD WINAPI CarveRecords(void* arg)
{
    auto* w = static_cast<tCARVEWORK*>(arg);
    tRECORDCARVER carver = {w->pool, nullptr, nullptr, 0, 0};
    const size_t sizes[] = {1, 8, 60, 376, 1000, 1016, 2000};
    for (int i = 0; i < kCarved; ++i) {
        size_t n = sizes[(i + w->index) % 7];
        auto* p = static_cast<uint8_t*>(RecordPool_CarveAlloc(&carver, n));
        if (!p)
            break;
        w->zero = w->zero && AllZero(p, n);
        w->aligned = w->aligned && reinterpret_cast<uintptr_t>(p) % 8 == 0;
        std::memset(p, 1 + w->index, n);
        w->made.push_back(p);
        w->sizes.push_back(n);
    }
    RecordPool_EndCarving(&carver);
    return 0;
}

// Threads carving records of one pool at once, each with its own carver: every record is
// zero-filled, 8-aligned and apart from all others; the pool and the leak count see them all once
// carving ended, a forgotten one still shows as a leak, and the failure hook refuses carved ones.
TEST(RecordPoolTest, CarversOnSeveralThreadsMakeRecordsOfThePool)
{
    int32_t before = Mem_GetLiveCount();
    tRECORDPOOL* pool = RecordPool_Create();
    ASSERT_NE(nullptr, pool);
    constexpr int kThreads = 4;
    tCARVEWORK work[kThreads];
    HANDLE threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        work[t].pool = pool;
        work[t].index = t;
        threads[t] = CreateThread(nullptr, 0, CarveRecords, &work[t], 0, nullptr);
        ASSERT_NE(nullptr, threads[t]);
    }
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (HANDLE h : threads)
        CloseHandle(h);
    for (const tCARVEWORK& w : work) {
        ASSERT_EQ(static_cast<size_t>(kCarved), w.made.size()) << "thread " << w.index;
        EXPECT_TRUE(w.zero && w.aligned) << "thread " << w.index;
        for (size_t i = 0; i < w.made.size(); ++i)
            for (size_t k = 0; k < w.sizes[i]; ++k)
                ASSERT_EQ(1 + w.index, w.made[i][k]) << "thread " << w.index << ", record " << i << " overwritten";
    }
    EXPECT_EQ(kThreads * kCarved, RecordPool_GetLiveCount(pool));
    EXPECT_EQ(before + kThreads * kCarved, Mem_GetLiveCount());
    // What is left of the carvers' blocks serves ordinary records, apart from the carved ones.
    std::vector<uint8_t*> plain;
    for (int i = 0; i < 200; ++i) {
        auto* p = static_cast<uint8_t*>(RecordPool_Alloc(pool, 8 + i % 64));
        ASSERT_NE(nullptr, p);
        ASSERT_TRUE(AllZero(p, 8 + i % 64));
        std::memset(p, 0x77, 8 + i % 64);
        plain.push_back(p);
    }
    for (const tCARVEWORK& w : work)
        for (size_t i = 0; i < w.made.size(); ++i)
            ASSERT_EQ(1 + w.index, w.made[i][w.sizes[i] - 1]);
    for (uint8_t* p : plain)
        RecordPool_Free(p);
    uint8_t* forgotten = work[0].made.back();
    work[0].made.pop_back();
    for (tCARVEWORK& w : work)
        for (uint8_t* p : w.made)
            RecordPool_Free(p);
    RecordPool_Release(pool);
    EXPECT_EQ(before + 1, Mem_GetLiveCount()) << "the forgotten record is a leak";
    RecordPool_Free(forgotten);
    EXPECT_EQ(before, Mem_GetLiveCount());

    tRECORDPOOL* refusing = RecordPool_Create();
    ASSERT_NE(nullptr, refusing);
    tRECORDCARVER carver = {refusing, nullptr, nullptr, 0, 0};
    Mem_SetFailAfter(1);
    void* first = RecordPool_CarveAlloc(&carver, 100);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, RecordPool_CarveAlloc(&carver, 100));
    Mem_SetFailAfter(-1);
    RecordPool_EndCarving(&carver);
    EXPECT_EQ(1, RecordPool_GetLiveCount(refusing));
    EXPECT_EQ(before + 1, Mem_GetLiveCount());
    RecordPool_Free(first);
    RecordPool_Release(refusing);
    RecordPool_WaitForReleases();
    EXPECT_EQ(before, Mem_GetLiveCount());
}

// Events come from their project's pool: a project's events count one live record each, and a
// failed creation leaves nothing behind.
TEST_F(ModelTest, EventsAreRecordsOfTheirProjectsPool)
{
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project, TRACKTYPE_AUDIO, -1, nullptr));
    int before = RecordPool_GetLiveCount(project->pRecordPool);
    int32_t blocks = Mem_GetLiveCount();
    std::vector<tEVENT*> events;
    for (int i = 0; i < 100; ++i) {
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_Create(&e, project, track, TRACKTYPE_AUDIO, i * 1000, L"clip", 500));
        events.push_back(e);
    }
    EXPECT_EQ(before + 100, RecordPool_GetLiveCount(project->pRecordPool));
    EXPECT_EQ(blocks + 100, Mem_GetLiveCount());
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(NK_S_OK, Track_DeleteEvent(project, events[static_cast<size_t>(i)], 1));
    EXPECT_EQ(before + 50, RecordPool_GetLiveCount(project->pRecordPool));
    // A record made again from a freed one reads as new.
    tEVENT* again = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Create(&again, project, track, TRACKTYPE_AUDIO, 0, nullptr, 500));
    EXPECT_EQ(nullptr, again->pszName);
    EXPECT_EQ(nullptr, again->pTakes);
    EXPECT_EQ(nullptr, again->pActiveTake);
    EXPECT_EQ(1.0, again->dRate);
    Mem_SetFailAfter(0);
    tEVENT* refused = nullptr;
    EXPECT_EQ(NK_E_OUTOFMEMORY, Event_Create(&refused, project, track, TRACKTYPE_AUDIO, 0, nullptr, 500));
    Mem_SetFailAfter(-1);
    EXPECT_EQ(nullptr, refused);
    EXPECT_EQ(51, Track_GetEventCount(track));
    EXPECT_EQ(before + 51, RecordPool_GetLiveCount(project->pRecordPool));
}

} // namespace
