// The offline render's workers: every job of every batch runs exactly once, batches of any size
// follow each other without a job of one leaking into the next, and a render's workers stop.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "audio/engine/render_workers.h"

namespace {

struct tTALLY {
    std::vector<std::atomic<int32_t>>* runs;
    uint32_t batch;
    std::atomic<int32_t> wrongBatch{0};
    std::atomic<uint32_t>* current;
};

void CountJob(void* context, int32_t index)
{
    tTALLY* t = static_cast<tTALLY*>(context);
    (*t->runs)[static_cast<size_t>(index)].fetch_add(1);
    if (t->current->load() != t->batch)
        t->wrongBatch.fetch_add(1);
    // Some jobs take a while, so that batches end with workers still busy or not yet awake.
    if (index % 7 == 0)
        Sleep(index % 3 == 0 ? 1 : 0);
}

TEST(RenderWorkers, EveryJobOfEveryBatchRunsOnceAndOnlyInItsBatch)
{
    const int32_t old = RenderWorkers_SetLimit(-1);
    const int32_t started = RenderWorkers_Start();
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    if (info.dwNumberOfProcessors > 1) {
        EXPECT_GT(started, 0);
    }
    std::atomic<uint32_t> current{0};
    // Sizes below, at and above the worker count, one, and batches after a pause long enough for
    // the workers to go to sleep.
    const int32_t sizes[] = {1, 2, 3, 15, 16, 17, 64, 2, 300, 5};
    for (int round = 0; round < 40; ++round) {
        for (int32_t size : sizes) {
            std::vector<std::atomic<int32_t>> runs(static_cast<size_t>(size));
            tTALLY tally;
            tally.runs = &runs;
            tally.batch = current.fetch_add(1) + 1;
            tally.current = &current;
            RenderWorkers_Run(size, CountJob, &tally);
            for (int32_t i = 0; i < size; ++i)
                ASSERT_EQ(1, runs[static_cast<size_t>(i)].load()) << "job " << i << " of " << size;
            ASSERT_EQ(0, tally.wrongBatch.load());
        }
        if (round % 10 == 9)
            Sleep(60);
    }
    RenderWorkers_Stop();
    EXPECT_EQ(0, RenderWorkers_Count());
    RenderWorkers_SetLimit(old);
}

// Threads the render keeps busy beside the workers take processors from them, down to two, and
// batches still run every job; the next render starts with all of them again.
TEST(RenderWorkers, ThreadsReservedBesideThemLeaveThemTheRestOfTheProcessors)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int32_t processors = static_cast<int32_t>(info.dwNumberOfProcessors);
    const int32_t old = RenderWorkers_SetLimit(-1);
    for (int32_t reserved : {0, 1, 3, 6, 40}) {
        SCOPED_TRACE(reserved);
        const int32_t started = RenderWorkers_Start();
        ASSERT_EQ(started, RenderWorkers_Active());
        RenderWorkers_Reserve(reserved);
        const int32_t want = std::max(std::min(started, 2), std::min(started, processors - 1 - reserved));
        EXPECT_EQ(want, RenderWorkers_Active());
        std::vector<std::atomic<int32_t>> runs(50);
        std::atomic<uint32_t> current{1};
        tTALLY tally;
        tally.runs = &runs;
        tally.batch = 1;
        tally.current = &current;
        RenderWorkers_Run(50, CountJob, &tally);
        for (const std::atomic<int32_t>& r : runs)
            ASSERT_EQ(1, r.load());
        RenderWorkers_Stop();
    }
    RenderWorkers_SetLimit(old);
}

} // namespace
