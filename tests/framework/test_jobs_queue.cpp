// The job queue on the framework floor alone: without the frame's hooks a job runs on the worker,
// its result counts and it is freed there; nothing is shown.
#include <gtest/gtest.h>

#include <atomic>

#include "framework/jobs.h"
#include "tracker_window.h"

namespace {

std::atomic<int> g_Ran{0};

NKRESULT CountingRun(tBGJOB*, int phase)
{
    if (phase == 0)
        ++g_Ran;
    return NK_S_OK;
}

NKRESULT FailingRun(tBGJOB*, int phase)
{
    return phase == 0 ? NK_E_BADDATA : NK_S_OK;
}

TEST(JobQueueHeadless, JobsRunAndFinishWithoutAFrame)
{
    Jobs_SetHooks(nullptr);
    ASSERT_EQ(1, StartJobThread(GetModuleHandleW(nullptr)));
    for (int i = 0; i < 5; ++i) {
        tBGJOB* job = CreateJob(sizeof(tBGJOB));
        ASSERT_NE(nullptr, job);
        job->run = CountingRun;
        job->flags = i == 2 ? uint32_t(JOBF_MODAL) : 0u;   // no cover to raise: it simply runs
        ASSERT_EQ(NK_S_OK, QueueJob(job));
    }
    ASSERT_TRUE(PumpUntil([] { return g_Ran == 5 && !IsJobRunning(); }, 20000));
    EXPECT_EQ(0, GetJobExitCode());
    // A failure is the exit code, and the jobs behind it wait until it is dealt with.
    tBGJOB* failing = CreateJob(sizeof(tBGJOB));
    failing->run = FailingRun;
    ASSERT_EQ(NK_S_OK, QueueJob(failing));
    ASSERT_TRUE(PumpUntil([] { return g_JobQueue->lastResult == NK_E_BADDATA; }, 20000));
    EXPECT_EQ(2, GetJobExitCode());
    tBGJOB* after = CreateJob(sizeof(tBGJOB));
    after->run = CountingRun;
    ASSERT_EQ(NK_S_OK, QueueJob(after));
    ReleaseHeldJobs(1);
    ASSERT_TRUE(PumpUntil([] { return g_Ran == 6 && !IsJobRunning(); }, 20000));
    EXPECT_EQ(NK_S_OK, StopJobThread(GetModuleHandleW(nullptr)));
}

} // namespace
