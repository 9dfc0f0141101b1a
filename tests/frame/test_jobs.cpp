// Background jobs through a real frame: progress, cancel, holding after a failure, completion and the
// next step on the user-interface thread, modal covers, and closing while a job runs.
#include "frame_fixture.h"

#include <atomic>
#include <string>
#include <wchar.h>

#include "resources/frame_res.h"
#include "shell/cmdline.h"
#include "shell/mainframe_status.h"
#include "shell/shell.h"

namespace {

// A job whose body waits for the test, polls its cancel bit and answers what the test set.
struct tTESTJOB {
    tBGFILEJOB head;
    HANDLE gate;                  // phase 0 waits for it when set
    std::atomic<int> phase0Runs;
    std::atomic<int> phase1Runs;
    std::atomic<int> started;
    DWORD phase0Thread;
    DWORD phase1Thread;
    NKRESULT phase0Result;
    NKRESULT phase1Result;        // 0x7FFFFFFF: phase 1 returns the stored result
    int nextSteps;                // phase 0 asks for this many steps on the user-interface thread
    int progress;                 // set before waiting
    std::vector<int>* order;      // records the job's tag when phase 0 runs
    int tag;
    bool pollCancel;
};

constexpr NKRESULT kStored = 0x7FFFFFFF;

NKRESULT TestRun(tBGJOB* base, int phase)
{
    tTESTJOB* job = reinterpret_cast<tTESTJOB*>(base);
    if (phase == 0) {
        job->phase0Thread = GetCurrentThreadId();
        ++job->phase0Runs;
        ++job->started;
        if (job->order)
            job->order->push_back(job->tag);
        if (job->progress)
            SetJobProgress(base, job->progress);
        if (job->gate) {
            while (WaitForSingleObject(job->gate, 5) == WAIT_TIMEOUT) {
                if (job->pollCancel && Job_IsCancelled(base))
                    return NK_E_CANCELLED;
            }
        }
        if (job->nextSteps > 0) {
            --job->nextSteps;
            return NK_S_NEXTSTEP;
        }
        return job->phase0Result;
    }
    job->phase1Thread = GetCurrentThreadId();
    ++job->phase1Runs;
    return job->phase1Result == kStored ? base->result : job->phase1Result;
}

class Jobs : public FrameTest {
protected:
    tTESTJOB* Make(uint32_t flags = 0, NKRESULT phase0 = NK_S_OK, const wchar_t* path = nullptr)
    {
        tTESTJOB* job = reinterpret_cast<tTESTJOB*>(CreateJob(sizeof(tTESTJOB)));
        EXPECT_NE(nullptr, job);
        new (&job->phase0Runs) std::atomic<int>(0);
        new (&job->phase1Runs) std::atomic<int>(0);
        new (&job->started) std::atomic<int>(0);
        job->head.head.run = TestRun;
        job->head.head.flags = flags;
        job->head.head.errorContext = 5;
        job->phase0Result = phase0;
        job->phase1Result = kStored;
        if (path) {
            job->head.head.flags |= JOBF_NAMEDFILE;
            wcsncpy(job->head.path, path, MAX_PATH - 1);
        }
        return job;
    }
    static tBGJOB* Head(tTESTJOB* job) { return &job->head.head; }

    // Watches a job record after the queue freed it: copies of what the test reads.
    struct Seen {
        int phase0 = 0, phase1 = 0;
        DWORD thread0 = 0, thread1 = 0;
    };

    void TearDown() override
    {
        for (HANDLE h : gates_)
            SetEvent(h);
        FrameTest::TearDown();
        for (HANDLE h : gates_)
            CloseHandle(h);
    }

    HANDLE Gate()
    {
        HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        gates_.push_back(h);
        return h;
    }

    static bool Idle() { return !IsJobRunning() && g_JobQueue->reportCount <= 0; }
    std::vector<HANDLE> gates_;
};

// Completion hooks keep what the test checks after the record is freed.
std::vector<std::pair<int, DWORD>> g_Completions;   // tag, thread

NKRESULT RecordingRun(tBGJOB* base, int phase)
{
    NKRESULT r = TestRun(base, phase);
    if (phase == 1) {
        tTESTJOB* job = reinterpret_cast<tTESTJOB*>(base);
        g_Completions.push_back({job->tag, GetCurrentThreadId()});
    }
    return r;
}

} // namespace

TEST_F(Jobs, ReportsProgressInTheTitleAndTheStatusBarThenTheOutcome)
{
    tTESTJOB* job = Make(0, NK_S_OK, L"C:\\Media\\clip.avi");
    HANDLE gate = Gate();
    job->gate = gate;
    job->progress = 42;
    Head(job)->title = IDS_JOB_COMPLETE;   // "Complete: %s" formats the file name
    ASSERT_EQ(NK_S_OK, QueueJob(Head(job)));
    EXPECT_EQ(JOB_PROGRESS_TIMER, g_JobQueue->progressTimer);
    ASSERT_TRUE(PumpUntil([&] { return g_JobQueue->progress == 42; }));

    SendMessageW(frame_, WM_TIMER, FRAME_TIMER_JOBS, 0);
    wchar_t title[256];
    GetWindowTextW(frame_, title, 256);
    EXPECT_EQ(0, wcsncmp(title, L"42% - ", 6)) << title;
    EXPECT_TRUE(StatusBar_IsProgressMode());
    wchar_t text[340];
    StatusBar_GetProgressText(text, 340);
    EXPECT_STREQ(L"42 %", text);
    StatusBar_GetText(text, 340);
    EXPECT_STREQ(L"Complete: clip.avi", text);
    EXPECT_NE(nullptr, StatusBar_GetCancelButton());
    // The frame keeps painting while the job runs.
    InvalidateRect(frame_, nullptr, FALSE);
    EXPECT_TRUE(UpdateWindow(frame_));

    SetEvent(gate);
    ASSERT_TRUE(PumpUntil(Idle));
    Pump();
    EXPECT_FALSE(StatusBar_IsProgressMode());
    StatusBar_GetText(text, 340);
    EXPECT_EQ(0, wcsncmp(text, L"Complete: ", 10)) << text;
    EXPECT_EQ(0u, g_JobQueue->progressTimer);
    GetWindowTextW(frame_, title, 256);
    EXPECT_EQ(nullptr, wcschr(title, L'%')) << title;
    EXPECT_EQ(0, GetJobExitCode());
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(Jobs, CountsTheJobsOfARunInTheProgressText)
{
    HANDLE gate = Gate();
    tTESTJOB* jobs[3];
    for (auto& j : jobs)
        j = Make();
    HANDLE first = Gate();
    jobs[0]->gate = first;      // all three queued in one run: the first then finishes, the second waits
    jobs[1]->gate = gate;
    jobs[1]->progress = 10;
    for (auto& j : jobs)
        QueueJob(Head(j));
    SetEvent(first);
    ASSERT_TRUE(PumpUntil([&] { return jobs[1]->started.load() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return g_JobQueue->progress == 10; }));
    SendMessageW(frame_, WM_TIMER, FRAME_TIMER_JOBS, 0);
    wchar_t title[256];
    GetWindowTextW(frame_, title, 256);
    EXPECT_EQ(0, wcsncmp(title, L"10% (2 of 3) - ", 15)) << title;
    wchar_t text[64];
    StatusBar_GetProgressText(text, 64);
    EXPECT_STREQ(L"10 % (2 of 3)", text);
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil(Idle));
}

TEST_F(Jobs, CancelFromTheStatusBarEndsTheJobWithCancelled)
{
    tTESTJOB* job = Make(JOBF_REPORT);
    job->gate = Gate();
    job->pollCancel = true;
    job->tag = 7;
    Head(job)->run = RecordingRun;
    g_Completions.clear();
    QueueJob(Head(job));
    ASSERT_TRUE(PumpUntil([&] { return job->started.load() == 1; }));
    SendMessageW(frame_, WM_TIMER, FRAME_TIMER_JOBS, 0);
    HWND cancel = StatusBar_GetCancelButton();
    ASSERT_NE(nullptr, cancel);
    SendMessageW(cancel, BM_CLICK, 0, 0);
    EXPECT_TRUE(JobQueue_IsCancelPending());
    ASSERT_TRUE(PumpUntil(Idle));
    Pump();
    ASSERT_EQ(1u, g_Completions.size());
    EXPECT_EQ(1, GetJobExitCode());
    EXPECT_EQ(NK_E_CANCELLED, g_JobQueue->lastResult);
    wchar_t text[340];
    StatusBar_GetText(text, 340);
    EXPECT_EQ(0, wcsncmp(text, L"Cancelled: ", 11)) << text;
    // Its one report carries the job's own context.
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(NK_E_CANCELLED, s_Boxes[0].result);
}

TEST_F(Jobs, AFailureHoldsTheJobsBehindItUntilShownThenCancelsThem)
{
    HANDLE gate = Gate();
    std::vector<int> order;
    tTESTJOB* failing = Make(0, NK_E_FAIL, L"D:\\Projects\\song.tov");
    failing->gate = gate;
    failing->order = &order;
    failing->tag = 1;
    tTESTJOB* behind[2] = {Make(), Make()};
    for (int i = 0; i < 2; ++i) {
        behind[i]->order = &order;
        behind[i]->tag = 2 + i;
        Head(behind[i])->run = RecordingRun;
    }
    g_Completions.clear();
    QueueJob(Head(failing));
    QueueJob(Head(behind[0]));
    QueueJob(Head(behind[1]));
    ASSERT_TRUE(PumpUntil([&] { return failing->started.load() == 1; }));
    SendMessageW(frame_, WM_TIMER, FRAME_TIMER_JOBS, 0);

    // The failure: both waiting jobs move to the held queue; nothing runs until the frame decides.
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil(Idle));
    Pump();
    EXPECT_EQ(std::vector<int>{1}, order);
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(5, s_Boxes[0].context);
    EXPECT_EQ(NK_E_FAIL, s_Boxes[0].result);
    EXPECT_EQ(L"song.tov", s_Boxes[0].detail);
    // Each held job got its completion once, cancelled, on this thread.
    ASSERT_EQ(2u, g_Completions.size());
    EXPECT_EQ(2, g_Completions[0].first);
    EXPECT_EQ(3, g_Completions[1].first);
    EXPECT_EQ(GetCurrentThreadId(), g_Completions[0].second);
    EXPECT_EQ(0, g_JobQueue->hold);
    EXPECT_EQ(2, GetJobExitCode());
    wchar_t text[340];
    StatusBar_GetText(text, 340);
    EXPECT_EQ(0, wcsncmp(text, L"Failed: ", 8)) << text;
}

TEST_F(Jobs, HeldJobsRunWhenTheFailedJobsCompletionSucceeds)
{
    HANDLE gate = Gate();
    std::vector<int> order;
    tTESTJOB* failing = Make(0, NK_E_FAIL);
    failing->gate = gate;
    failing->phase1Result = NK_S_OK;     // its completion recovers
    failing->order = &order;
    failing->tag = 1;
    tTESTJOB* behind = Make();
    behind->order = &order;
    behind->tag = 2;
    QueueJob(Head(failing));
    QueueJob(Head(behind));
    ASSERT_TRUE(PumpUntil([&] { return failing->started.load() == 1; }));
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil(Idle));
    Pump();
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ(0, GetJobExitCode());
}

TEST_F(Jobs, CompletionAndNextStepsRunOnTheInterfaceThread)
{
    HANDLE gate = Gate();
    std::vector<int> order;
    tTESTJOB* stepping = Make(JOBF_REPORT);
    stepping->nextSteps = 2;
    stepping->gate = gate;
    stepping->order = &order;
    stepping->tag = 1;
    Head(stepping)->run = RecordingRun;
    g_Completions.clear();
    QueueJob(Head(stepping));
    ASSERT_TRUE(PumpUntil([&] { return stepping->started.load() == 1; }));
    tTESTJOB* later = Make();
    later->order = &order;
    later->tag = 2;
    QueueJob(Head(later));      // queued while the first runs: it waits for all of the first's steps
    DWORD worker = stepping->phase0Thread;
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil(Idle));
    Pump();
    EXPECT_EQ((std::vector<int>{1, 1, 1, 2}), order);
    // Two steps and the completion, all on this thread; the body on the worker.
    ASSERT_EQ(3u, g_Completions.size());
    for (auto& c : g_Completions)
        EXPECT_EQ(GetCurrentThreadId(), c.second);
    EXPECT_NE(GetCurrentThreadId(), worker);
    EXPECT_EQ(2u, g_JobQueue->lastDoneCount);    // the stepping job counted once
    EXPECT_EQ(0, g_JobQueue->reportCount);
}

TEST_F(Jobs, TwoModalJobsRaiseTheCoverOnceUntilTheSecondCompletes)
{
    HANDLE gate = Gate();
    tTESTJOB* a = Make(JOBF_MODAL | JOBF_REPORT);
    tTESTJOB* b = Make(JOBF_MODAL | JOBF_REPORT);
    a->gate = gate;
    b->gate = gate;
    QueueJob(Head(a));
    QueueJob(Head(b));
    tMAINFRAME* frame = g_MainFrame;
    EXPECT_EQ(1, frame->coverCount);
    EXPECT_NE(nullptr, frame->coverWindow);
    EXPECT_EQ(2, g_JobQueue->modalCount);
    ASSERT_TRUE(PumpUntil([&] { return a->started.load() == 1; }));
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil(Idle));
    Pump();
    EXPECT_EQ(0, frame->coverCount);
    EXPECT_EQ(nullptr, frame->coverWindow);
    EXPECT_EQ(0, g_JobQueue->modalCount);
}

// A modal job whose completion fails shows its box under the cover; the cover then passes on, and the
// modal job waiting at the head of the queue is told.
std::vector<std::pair<int, int>> g_Notices;   // tag, code

void RecordNotice(tJOBQUEUE*, tBGJOB* base, int code)
{
    if (code == JOBNOTIFY_BEGINMODAL || code == JOBNOTIFY_ENDMODAL)
        g_Notices.push_back({reinterpret_cast<tTESTJOB*>(base)->tag, code});
}

TEST_F(Jobs, AFinishedModalJobShowsItsFailureUnderTheCoverAndTellsTheNext)
{
    HANDLE gate = Gate();
    tTESTJOB* jobs[3] = {Make(JOBF_MODAL), Make(JOBF_MODAL), Make(JOBF_MODAL)};
    // The first has no notice of its own, so its completion comes posted; the others report.
    for (int i = 0; i < 3; ++i) {
        jobs[i]->tag = i + 1;
        if (i > 0)
            Head(jobs[i])->notify = RecordNotice;
    }
    jobs[0]->phase1Result = NK_E_FAIL;
    jobs[1]->gate = gate;
    g_Notices.clear();
    for (tTESTJOB* job : jobs)
        QueueJob(Head(job));
    // The first's completion waits in the queue until the worker has taken the second, so the third
    // is at the head when the completion is handled.
    for (int i = 0; i < 20000 && jobs[1]->started.load() == 0; ++i)
        Sleep(1);
    ASSERT_EQ(1, jobs[1]->started.load());
    ASSERT_TRUE(PumpUntil([&] { return !s_Boxes.empty(); }));
    Pump();
    EXPECT_TRUE(s_Boxes[0].covered);
    EXPECT_EQ(NK_E_FAIL, s_Boxes[0].result);
    // The third, waiting while the second runs, is told that the cover is its own now.
    std::vector<std::pair<int, int>> expected = {{3, JOBNOTIFY_BEGINMODAL}};
    EXPECT_EQ(expected, g_Notices);
    EXPECT_NE(nullptr, g_MainFrame->coverWindow);
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil(Idle));
    Pump();
    EXPECT_EQ(nullptr, g_MainFrame->coverWindow);
    EXPECT_EQ(0, g_JobQueue->modalCount);
}

TEST_F(Jobs, EscapeWhileWaitingForTheQueueCancelsTheRunningJob)
{
    tTESTJOB* job = Make(JOBF_REPORT);
    job->gate = Gate();
    job->pollCancel = true;
    QueueJob(Head(job));
    ASSERT_TRUE(PumpUntil([&] { return job->started.load() == 1; }));
    PostMessageW(frame_, WM_KEYDOWN, VK_ESCAPE, 0);
    PumpMessages();
    EXPECT_TRUE(Idle());
    EXPECT_EQ(1, GetJobExitCode());
}

TEST_F(Jobs, ASupersedableJobIsCancelledWhenAnotherIsQueued)
{
    tTESTJOB* first = Make(JOBF_SUPERSEDABLE);
    first->gate = Gate();
    first->pollCancel = true;
    QueueJob(Head(first));
    ASSERT_TRUE(PumpUntil([&] { return first->started.load() == 1; }));
    EXPECT_FALSE(Head(first)->flags & JOBF_CANCEL);
    tTESTJOB* second = Make();
    QueueJob(Head(second));
    EXPECT_TRUE(Head(first)->flags & JOBF_CANCEL);
    ASSERT_TRUE(PumpUntil(Idle));
}

TEST_F(Jobs, ClosingWhileAJobRunsAsksAndOnlyYesCloses)
{
    EXPECT_EQ(1, ConfirmCancelJobs());     // idle: no question
    EXPECT_TRUE(s_Questions.empty());

    tTESTJOB* job = Make();
    job->gate = Gate();
    job->pollCancel = true;
    QueueJob(Head(job));
    ASSERT_TRUE(PumpUntil([&] { return job->started.load() == 1; }));

    s_Answer = IDNO;
    SendMessageW(frame_, WM_CLOSE, 0, 0);
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"Tovin cannot shut down until this operation"));
    EXPECT_TRUE(IsWindow(frame_));
    EXPECT_TRUE(IsJobRunning());

    s_Answer = IDYES;
    SendMessageW(frame_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(frame_));
    EXPECT_FALSE(IsJobRunning());
    PumpUntil([] { return s_QuitCode >= 0; });
    EXPECT_EQ(1, s_QuitCode);       // the last job was cancelled
}

namespace {
int g_HeldCompletions = 0;

// Completes on the interface thread and keeps the queue's lock, so the worker cannot resume yet.
NKRESULT HoldingRun(tBGJOB* base, int phase)
{
    NKRESULT r = TestRun(base, phase);
    if (phase == 1) {
        EnterCriticalSection(&g_JobQueue->runQueue.cs);
        ++g_HeldCompletions;
    }
    return r;
}
} // namespace

TEST_F(Jobs, AReportedJobStopsCountingAsRunningWhenItsCompletionReturns)
{
    g_HeldCompletions = 0;
    tTESTJOB* job = Make(JOBF_REPORT);
    Head(job)->run = HoldingRun;
    QueueJob(Head(job));
    ASSERT_TRUE(PumpUntil([] { return g_HeldCompletions == 1; }));
    // The worker is still inside its hand-over; a close now must not ask about this job.
    bool running = IsJobRunning();
    s_Questions.clear();
    int closeAllowed = ConfirmCancelJobs();
    LeaveCriticalSection(&g_JobQueue->runQueue.cs);
    EXPECT_FALSE(running);
    EXPECT_EQ(1, closeAllowed);
    EXPECT_TRUE(s_Questions.empty());
    ASSERT_TRUE(PumpUntil(Idle));
}

TEST_F(Jobs, PostedCompletionOfAFreedJobIsIgnored)
{
    tTESTJOB* job = Make();
    tBGJOB* head = Head(job);
    FreeJob(head);
    PostMessageW(frame_, WM_JOB_DONE, 0, reinterpret_cast<LPARAM>(head));
    Pump();
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ(NK_E_UNEXPECTED, QueueJob(head));   // a freed record is not taken either
}

namespace {

// A controlling program's window: counts the idle notices and whether the queue had work again when
// each arrived.
int g_IdleNotices;
int g_StaleIdleNotices;

LRESULT CALLBACK NoticeWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (cds && cds->dwData == 3 && cds->lpData && wcsncmp(static_cast<const wchar_t*>(cds->lpData), L"Idle", 4) == 0) {
            ++g_IdleNotices;
            if (g_JobQueue->currentJob || g_JobQueue->queuedCount)
                ++g_StaleIdleNotices;
        }
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

NKRESULT SlowRun(tBGJOB*, int phase)
{
    if (phase == 0)
        Sleep(20);
    return NK_S_OK;
}

} // namespace

TEST_F(Jobs, TheIdleNoticeComesOnlyWhenTheQueueIsEmpty)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = NoticeWindow;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovinTestNotice";
    RegisterClassW(&wc);
    HWND notify = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, notify);
    HWND saved = g_NotifyWnd;
    g_NotifyWnd = notify;
    g_IdleNotices = g_StaleIdleNotices = 0;

    // Each time the worker has gone idle and posted its notice, a new job starts before the frame
    // reads the notice: the notice it finds then is stale.
    auto queueOne = [] {
        tBGJOB* job = CreateJob(sizeof(tBGJOB));
        job->run = SlowRun;
        QueueJob(job);
    };
    for (int i = 0; i < 5; ++i) {
        queueOne();
        // Done and idle, its notice posted.
        for (int k = 0; k < 20000 && !(g_JobQueue->workerState == 1 && !IsJobRunning()); ++k)
            Sleep(1);
        queueOne();         // running while the frame reads the notice
        PumpOnce(0);
    }
    ASSERT_TRUE(PumpUntil(Idle));
    ASSERT_TRUE(PumpUntil([] { return g_IdleNotices >= 1; }));
    Pump(100);
    EXPECT_GE(g_IdleNotices, 1);
    EXPECT_EQ(0, g_StaleIdleNotices);
    EXPECT_EQ(0u, g_JobQueue->progressTimer);   // the last notice ended the run's progress

    g_NotifyWnd = saved;
    DestroyWindow(notify);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

TEST_F(Jobs, ANewGenerationCancelsTheJobsHeldBehindAFailure)
{
    std::vector<int> order;
    tTESTJOB* failing = Make(0, NK_E_FAIL);
    failing->order = &order;
    failing->tag = 1;
    failing->gate = Gate();
    tTESTJOB* held = Make();
    held->order = &order;
    held->tag = 2;
    Head(held)->run = RecordingRun;
    g_Completions.clear();
    QueueJob(Head(failing));
    QueueJob(Head(held));
    SetEvent(failing->gate);
    // The failure is not shown yet (nothing pumped): the job behind it waits in the held queue.
    for (int i = 0; i < 4000 && !g_JobQueue->hold; ++i)
        Sleep(5);
    ASSERT_EQ(1, g_JobQueue->hold);
    uint32_t generation = g_JobQueue->generation;

    tTESTJOB* fresh = Make(JOBF_NEWGEN);
    fresh->order = &order;
    fresh->tag = 3;
    QueueJob(Head(fresh));
    // The held job got its completion at once, cancelled; the new generation's job runs.
    ASSERT_EQ(1u, g_Completions.size());
    EXPECT_EQ(2, g_Completions[0].first);
    EXPECT_EQ(0, g_JobQueue->hold);
    EXPECT_EQ(generation + 1, g_JobQueue->generation);
    ASSERT_TRUE(PumpUntil(Idle));
    Pump();
    EXPECT_EQ((std::vector<int>{1, 3}), order);
    // The failure is still shown once.
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(NK_E_FAIL, s_Boxes[0].result);
}
