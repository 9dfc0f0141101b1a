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


// A job that holds the worker until it is told to stop, and says how it was told.
std::atomic<bool> g_Holding{false};
std::atomic<uint32_t> g_SeenFlags{0};

NKRESULT HoldingRun(tBGJOB* job, int phase)
{
    if (phase != 0)
        return NK_S_OK;
    g_Holding = true;
    while (!(job->flags & (JOBF_CANCEL | JOBF_DISPOSED)))
        Sleep(1);
    g_SeenFlags = job->flags;
    g_Holding = false;
    return job->flags & JOBF_DISPOSED ? NK_S_FALSE : NK_E_CANCELLED;
}

TEST(JobQueueHeadless, OnlyWhenEveryJobIsDisposableAreTheyDroppedUnasked)
{
    Jobs_SetHooks(nullptr);
    g_Ran = 0;
    ASSERT_EQ(1, StartJobThread(GetModuleHandleW(nullptr)));
    EXPECT_FALSE(DisposeJobsIfAllDisposable()) << "nothing to drop";
    tBGJOB* running = CreateJob(sizeof(tBGJOB));
    running->run = HoldingRun;
    running->flags = JOBF_DISPOSABLE;
    ASSERT_EQ(NK_S_OK, QueueJob(running));
    ASSERT_TRUE(PumpUntil([] { return g_Holding.load(); }, 20000));
    // A job behind it that the user would lose: nothing is dropped.
    tBGJOB* keeper = CreateJob(sizeof(tBGJOB));
    keeper->run = CountingRun;
    ASSERT_EQ(NK_S_OK, QueueJob(keeper));
    EXPECT_FALSE(DisposeJobsIfAllDisposable());
    EXPECT_FALSE(running->flags & JOBF_DISPOSED);
    // (Cancelled as a user would; the job behind it then runs.)
    CancelRunningJob();
    ASSERT_TRUE(PumpUntil([] { return !g_Holding; }, 20000));
    ReleaseHeldJobs(1);
    ASSERT_TRUE(PumpUntil([] { return g_Ran == 1 && !IsJobRunning(); }, 20000));
    // Only disposable ones: all are dropped; the queue runs out and counts no failure.
    tBGJOB* peaks[2];
    for (tBGJOB*& job : peaks) {
        job = CreateJob(sizeof(tBGJOB));
        job->run = HoldingRun;
        job->flags = JOBF_DISPOSABLE;
        ASSERT_EQ(NK_S_OK, QueueJob(job));
    }
    ASSERT_TRUE(PumpUntil([] { return g_Holding.load(); }, 20000));
    EXPECT_TRUE(DisposeJobsIfAllDisposable());
    ASSERT_TRUE(PumpUntil([] { return !IsJobRunning(); }, 20000));
    EXPECT_TRUE(g_SeenFlags & JOBF_DISPOSED);
    EXPECT_EQ(0, GetJobExitCode()) << "dropping is no failure";
    EXPECT_EQ(NK_S_OK, StopJobThread(GetModuleHandleW(nullptr)));
}

// A modal job that shows nothing on the cover runs while the cover goes up; what it then tells the
// frame (here: its end without a frame) waits until the cover is up.
std::atomic<bool> g_BodyReturned{false};
tBGJOB* g_CoveredJob = nullptr;
std::atomic<bool> g_RanUnderCover{false};
std::atomic<bool> g_HeldUntilCovered{false};

NKRESULT CoveredRun(tBGJOB*, int phase)
{
    if (phase == 0) {
        g_BodyReturned = true;
    }
    return NK_S_OK;
}

void CoverWaitingForTheJob()
{
    DWORD start = GetTickCount();
    while (!g_BodyReturned && GetTickCount() - start < 20000)
        Sleep(1);
    g_RanUnderCover = g_BodyReturned.load();
    // The worker finished the body and waits: the job is still its own, not freed.
    for (int i = 0; i < 50; ++i)
        SwitchToThread();
    g_HeldUntilCovered = Job_IsLive(g_CoveredJob) && g_JobQueue->currentJob == g_CoveredJob;
}

TEST(JobQueueHeadless, AModalJobRunsWhileItsCoverGoesUpAndEndsAfter)
{
    tJOBHOOKS hooks = {};
    hooks.pfnBeginCover = CoverWaitingForTheJob;
    Jobs_SetHooks(&hooks);
    ASSERT_EQ(1, StartJobThread(GetModuleHandleW(nullptr)));
    tBGJOB* job = CreateJob(sizeof(tBGJOB));
    ASSERT_NE(nullptr, job);
    job->run = CoveredRun;
    job->flags = JOBF_MODAL;
    g_CoveredJob = job;
    ASSERT_EQ(NK_S_OK, QueueJob(job));
    EXPECT_TRUE(g_RanUnderCover);
    EXPECT_TRUE(g_HeldUntilCovered);
    ASSERT_TRUE(PumpUntil([] { return !IsJobRunning(); }, 20000));
    EXPECT_EQ(0, GetJobExitCode());
    EXPECT_EQ(NK_S_OK, StopJobThread(GetModuleHandleW(nullptr)));
    Jobs_SetHooks(nullptr);
}

} // namespace
