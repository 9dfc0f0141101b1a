// The background job queue and its worker thread: jobs run one at a time off the user-interface
// thread; their completion, their failures and their progress are shown by the frame, which the
// queue reaches through the hooks the shell fills (framework/jobs.h).
#include "include/jobs.h"
#include "framework/helpers.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "framework/jobs.h"
#include "nksync.h"

tJOBQUEUE* g_JobQueue;

namespace {

tJOBQUEUE s_Queue;
tJOBHOOKS s_Hooks;   // written at start-up, before the worker starts
// Woken when the cover of a job run while it went up is up (under the queue lock).
CONDITION_VARIABLE s_CoverUp = CONDITION_VARIABLE_INIT;

HWND FrameWindow()
{
    return s_Hooks.pfnFrameWindow ? s_Hooks.pfnFrameWindow() : nullptr;
}

bool FrameOpen()
{
    return s_Hooks.pfnFrameOpen && s_Hooks.pfnFrameOpen();
}

// Every field to zero (the atomics included, which are not plain bytes).
void ResetQueueRecord(tJOBQUEUE* q)
{
    q->~tJOBQUEUE();
    new (q) tJOBQUEUE();
}

// Worker states.
enum : LONG { WORKER_IDLE = 1, WORKER_WOKEN = 2, WORKER_ENDED = 4 };

// Every job record that CreateJob handed out and FreeJob has not freed: a pointer that arrives in a
// message is acted on only when it is one of these.
CSrwLock& LiveLock()
{
    static CSrwLock lock;
    return lock;
}

std::unordered_set<const tBGJOB*>& LiveJobs()
{
    static std::unordered_set<const tBGJOB*> jobs;
    return jobs;
}


struct QueueLock {
    explicit QueueLock(tJOBQUEUE* q) : queue(q) { EnterCriticalSection(&queue->runQueue.cs); }
    ~QueueLock() { LeaveCriticalSection(&queue->runQueue.cs); }
    tJOBQUEUE* queue;
};

bool IsReady(const tNKQUEUE& q)
{
    return q.hEvent != nullptr;
}

bool FrameWindowExists()
{
    HWND frame = FrameWindow();
    return frame && IsWindow(frame);
}

// A C++ exception that escapes a job's body gets the same report.
void ReportEscapedException()
{
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = 0xE0000001;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    RtlCaptureContext(&context);
    EXCEPTION_POINTERS info = {&record, &context};
    if (s_Hooks.pfnReportException && s_Hooks.pfnReportException(&info, "ProgMan"))
        ExitProcess(99);
}

// A job's turn on the worker, in the trace: "Job.Run <title>" as it starts and "Job.Ran <title>
// <result>" when its body returns (the title is the job's string, 0 for a job with a text of its
// own; the time between a Ran and the next Run is the user-interface thread's).
void TraceJob(const tBGJOB* job, const NKRESULT* result)
{
    if (!s_Hooks.pfnTrace)
        return;
    char step[64];
    if (result)
        snprintf(step, sizeof step, "Job.Ran %u 0x%08lX", job->title, static_cast<unsigned long>(*result));
    else
        snprintf(step, sizeof step, "Job.Run %u", job->title);
    s_Hooks.pfnTrace(step);
}

NKRESULT RunPhase0(tBGJOB* job)
{
    try {
        return job->run ? job->run(job, 0) : job->result;
    } catch (...) {
        ReportEscapedException();
        return NK_E_EXCEPTION;
    }
}

// Moves every job of one queue, in order, to the tail of another; returns how many moved.
uint32_t MoveAll(tNKQUEUE* from, tNKQUEUE* to)
{
    uint32_t moved = 0;
    while (void* item = NkQueueRemove(from, 0)) {
        NkQueueInsert(to, item);
        ++moved;
    }
    return moved;
}

// Finishes a job when there is no frame to complete it: its result counts, nothing is shown.
void FinishWithoutFrame(tJOBQUEUE* q, tBGJOB* job, NKRESULT result)
{
    QueueLock lock(q);
    RecordJobResult(job, result);
    if ((job->flags & JOBF_REPORT) && q->reportCount > 0)
        --q->reportCount;
    if ((job->flags & JOBF_MODAL) && q->modalCount > 0)
        --q->modalCount;
    if (q->currentJob == job)
        q->currentJob = nullptr;
    Job_Forget(job);
    free(job);
}

DWORD WINAPI JobThreadProc(LPVOID param)
{
    tJOBQUEUE* q = static_cast<tJOBQUEUE*>(param);
    // COM comes with the first job: the worker starts before the frame shows, and loading COM then
    // would delay the frame.
    HRESULT com = S_FALSE;
    bool comStarted = false;
    // A fault that escapes a job's body is reported under the worker's name and ends the process.
    if (s_Hooks.pfnEnterGuard)
        s_Hooks.pfnEnterGuard("ProgMan");
    q->workerState.store(WORKER_IDLE, std::memory_order_release);
    // The idle notice says that the queue ran empty: not at the first look, which would come at a
    // moment of the scheduler's choosing (before or after the frame exists).
    bool worked = false;
    for (;;) {
        tBGJOB* job = static_cast<tBGJOB*>(NkQueueRemove(&q->runQueue, 0));
        if (!job) {
            EnterCriticalSection(&q->runQueue.cs);
            job = static_cast<tBGJOB*>(NkQueueRemove(&q->runQueue, 0));
            if (!job) {
                q->progress = 0;
                q->currentJob = nullptr;
                q->workerState.store(WORKER_IDLE, std::memory_order_release);
                q->queuedCount = q->doneCount = q->busyTime = 0;
                LeaveCriticalSection(&q->runQueue.cs);
                HWND frame = FrameWindow();
                if (frame && worked)
                    PostMessageW(frame, WM_JOB_IDLE, 0, 0);
                worked = false;
                NkQueueWait(&q->runQueue, INFINITE);
                q->workerState.store(WORKER_WOKEN, std::memory_order_release);
                continue;
            }
            LeaveCriticalSection(&q->runQueue.cs);
        }
        if (job->state == JOBSTATE_STOP)
            break;
        worked = true;
        if (job->state == JOBSTATE_IGNORED)
            continue;
        if (!comStarted) {
            com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            comStarted = true;
        }

        {
            QueueLock lock(q);
            q->currentJob = job;
        }
        NKRESULT result = NK_E_CANCELLED;
        if (!q->cancelRequest.load(std::memory_order_acquire)) {
            DWORD start = GetTickCount();
            q->startTick = start;
            TraceJob(job, nullptr);
            result = RunPhase0(job);
            TraceJob(job, &result);
            DWORD now = GetTickCount();
            {
                QueueLock lock(q);
                q->busyTime += now - start;
                q->startTick = now;
            }
            if (q->cancelRequest.exchange(0, std::memory_order_acq_rel) != 0) {
                if (NK_SUCCEEDED(result))
                    result = NK_E_CANCELLED;
            }
        }

        job->result = result;
        EnterCriticalSection(&q->runQueue.cs);
        // Its outcome goes to the frame once its cover is up.
        while (job->flags & JOBF_COVERING)
            SleepConditionVariableCS(&s_CoverUp, &q->runQueue.cs, INFINITE);
        if (NK_FAILED(result)) {
            q->hold = 1;
            q->heldCount = MoveAll(&q->runQueue, &q->heldQueue);
            q->failedNumber = q->doneCount + 1;
        }
        if (!FrameWindowExists()) {
            LeaveCriticalSection(&q->runQueue.cs);
            FinishWithoutFrame(q, job, result);
            EnterCriticalSection(&q->runQueue.cs);
        } else if (result == NK_S_NEXTSTEP) {
            LeaveCriticalSection(&q->runQueue.cs);
            SendMessageW(FrameWindow(), WM_JOB_UISTEP, 0, reinterpret_cast<LPARAM>(job));
            EnterCriticalSection(&q->runQueue.cs);
            q->currentJob = nullptr;
        } else if (job->flags & JOBF_REPORT) {
            LeaveCriticalSection(&q->runQueue.cs);
            SendMessageW(FrameWindow(), WM_JOB_REPORT, 0, reinterpret_cast<LPARAM>(job));
            EnterCriticalSection(&q->runQueue.cs);
            q->currentJob = nullptr;
        } else {
            q->currentJob = nullptr;
            RecordJobResult(job, result);
            PostMessageW(FrameWindow(), WM_JOB_DONE, 0, reinterpret_cast<LPARAM>(job));
        }
        q->lastDoneCount = q->doneCount;
        q->lastBusyTime = q->busyTime;
        LeaveCriticalSection(&q->runQueue.cs);
    }
    if (s_Hooks.pfnLeaveGuard)
        s_Hooks.pfnLeaveGuard();
    if (comStarted && SUCCEEDED(com))
        CoUninitialize();
    q->workerState.store(WORKER_ENDED, std::memory_order_release);
    return 0;
}

void FreeQueueRecords(tJOBQUEUE* q, tNKQUEUE* queue)
{
    if (!IsReady(*queue))
        return;
    while (tBGJOB* job = static_cast<tBGJOB*>(NkQueueRemove(queue, 0))) {
        if (job->state == JOBSTATE_STOP)
            continue;
        if (q->currentJob == job)
            q->currentJob = nullptr;
        Job_Forget(job);
        free(job);
    }
    NkQueueDelete(queue);
    memset(queue, 0, sizeof(*queue));
}

void StartProgressTimer(tJOBQUEUE* q)
{
    HWND frame = FrameWindow();
    if (q->progressTimer || !frame || !s_Hooks.pfnIsUIThread || !s_Hooks.pfnIsUIThread())
        return;
    if (SetTimer(frame, JOB_PROGRESS_TIMER, JOB_PROGRESS_PERIOD, nullptr))
        q->progressTimer = JOB_PROGRESS_TIMER;
}

} // namespace

// ---- Internal services shared with the frame's side ----

void Jobs_SetHooks(const tJOBHOOKS* hooks)
{
    s_Hooks = hooks ? *hooks : tJOBHOOKS{};
}

bool Job_IsLive(const tBGJOB* job)
{
    if (!job)
        return false;
    std::lock_guard<CSrwLock> guard(LiveLock());
    return LiveJobs().count(job) != 0;
}

void Job_Forget(const tBGJOB* job)
{
    std::lock_guard<CSrwLock> guard(LiveLock());
    LiveJobs().erase(job);
}

const wchar_t* Job_GetFileName(const tBGJOB* job)
{
    if (!job || !(job->flags & JOBF_NAMEDFILE) || job->size < sizeof(tBGFILEJOB))
        return nullptr;
    const tBGFILEJOB* named = reinterpret_cast<const tBGFILEJOB*>(job);
    // The path is the creator's: never read past its 260 characters.
    size_t n = wcsnlen(named->path, MAX_PATH);
    if (n == 0 || n == MAX_PATH)
        return nullptr;
    return Str_FileNamePart(named->path);
}

// ---- The queue's interface ----

tBGJOB* CreateJob(uint32_t size)
{
    if (size < sizeof(tBGJOB))
        size = sizeof(tBGJOB);
    tBGJOB* job = static_cast<tBGJOB*>(calloc(1, size));
    if (!job)
        return nullptr;
    job->size = size;
    job->state = JOBSTATE_RUNNABLE;
    job->run = DefaultJobRun;
    job->text = DefaultJobText;
    std::lock_guard<CSrwLock> guard(LiveLock());
    LiveJobs().insert(job);
    return job;
}

void FreeJob(tBGJOB* job)
{
    if (!job)
        return;
    tJOBQUEUE* q = g_JobQueue;
    if (q && IsReady(q->runQueue)) {
        QueueLock lock(q);
        if (q->currentJob == job)
            q->currentJob = nullptr;
    }
    if (!Job_IsLive(job))
        return;
    Job_Forget(job);
    free(job);
}

NKRESULT QueueJob(tBGJOB* job)
{
    tJOBQUEUE* q = g_JobQueue;
    if (!job)
        return NK_E_POINTER;
    if (!q || !IsReady(q->runQueue) || !Job_IsLive(job))
        return NK_E_UNEXPECTED;
    if (job->notify)
        job->flags |= JOBF_REPORT;
    bool covering = false;
    {
        QueueLock lock(q);
        if (job->flags & JOBF_REPORT)
            ++q->reportCount;
        if (job->flags & JOBF_MODAL) {
            if (q->modalCount++ == 0) {
                // A job that shows nothing of its own on the cover starts while the cover goes up
                // (raising it costs the frame some milliseconds); one that would wait behind a
                // failure, or shows its progress there, waits for it.
                covering = !job->notify && !q->hold && s_Hooks.pfnBeginCover;
                if (covering) {
                    job->flags |= JOBF_COVERING;
                } else {
                    if (s_Hooks.pfnBeginCover)
                        s_Hooks.pfnBeginCover();
                    if (job->notify)
                        job->notify(q, job, JOBNOTIFY_BEGINMODAL);
                }
            }
        }
        if (job->flags & JOBF_NEWGEN) {
            ++q->generation;
            if (q->hold)
                ReleaseHeldJobs(0);
        }
        job->generation = q->generation;
        if (q->currentJob && (q->currentJob->flags & JOBF_SUPERSEDABLE))
            q->currentJob->flags |= JOBF_CANCEL;
        if (q->hold) {
            ++q->heldCount;
            NkQueueInsert(&q->heldQueue, job);
        } else {
            ++q->queuedCount;
            NkQueueInsert(&q->runQueue, job);
        }
    }
    if (covering) {
        // The job is not freed meanwhile: its outcome waits for this.
        s_Hooks.pfnBeginCover();
        {
            QueueLock lock(q);
            job->flags &= ~JOBF_COVERING;
        }
        WakeAllConditionVariable(&s_CoverUp);
    }
    StartProgressTimer(q);
    return NK_S_OK;
}

NKRESULT RequeueJobAtHead(tBGJOB* job)
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q || !job)
        return NK_E_UNEXPECTED;
    {
        QueueLock lock(q);
        NkQueueInsertHead(&q->runQueue, job);
    }
    StartProgressTimer(q);
    return NK_S_OK;
}

void SetJobProgress(tBGJOB*, int percent)
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q)
        return;
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    QueueLock lock(q);
    q->progress = percent;
}

int GetJobStatus(tJOBQUEUE* q, tJOBSTATUS* status)
{
    tJOBSTATUS s = {};
    int busy = 0;
    if (q && IsReady(q->runQueue)) {
        QueueLock lock(q);
        busy = (q->currentJob || q->queuedCount || q->hold) ? 1 : 0;
        s.currentJob = q->currentJob;
        s.progress = q->progress;
        s.startTick = q->startTick;
        s.lastResult = q->lastResult;
        if (busy) {
            s.total = q->queuedCount;
            s.done = q->doneCount;
            s.busyTime = q->busyTime;
        } else {
            s.total = s.done = q->lastDoneCount;
            s.busyTime = q->lastBusyTime;
        }
    }
    if (status)
        *status = s;
    return busy;
}

namespace {

// A job is queued, runs or waits for its completion, or a failure is held. The counts run until the
// worker next goes idle: a finished job no longer counts once its result is recorded.
bool JobsPending(const tJOBQUEUE* q)
{
    return q->currentJob || q->doneCount < q->queuedCount || q->hold;
}

} // namespace

bool IsJobRunning()
{
    tJOBQUEUE* q = g_JobQueue;
    return q && JobsPending(q);
}

int GetJobExitCode()
{
    tJOBQUEUE* q = g_JobQueue;
    NKRESULT last = q ? q->lastResult : 0;
    if (NK_SUCCEEDED(last))
        return 0;
    return last == NK_E_CANCELLED ? 1 : 2;
}

void RecordJobResult(tBGJOB*, NKRESULT result)
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q)
        return;
    q->lastResult = result;
    ++q->doneCount;
    q->progress = 0;
}

void PumpMessages()
{
    tJOBQUEUE* q = g_JobQueue;
    if (!FrameOpen()) {
        PostQuitMessage(GetJobExitCode());
        return;
    }
    for (;;) {
        if (!q || (!q->currentJob && !q->queuedCount && !q->hold && q->reportCount <= 0))
            return;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                CancelRunningJob();
                // The quit belongs to the loop that waits outside: give it back.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_CANCELMODE)
                CancelRunningJob();
        }
        if (!FrameOpen()) {
            PostQuitMessage(GetJobExitCode());
            return;
        }
        if (q->currentJob || q->queuedCount || q->hold || q->reportCount > 0)
            MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

int StartJobThread(HINSTANCE)
{
    tJOBQUEUE* q = &s_Queue;
    if (q->thread)
        return 1;
    ResetQueueRecord(q);
    g_JobQueue = q;
    q->workerState.store(WORKER_IDLE, std::memory_order_relaxed);
    if (!NkQueueInitialize(&q->runQueue)) {
        memset(&q->runQueue, 0, sizeof(q->runQueue));
        return 0;
    }
    if (!NkQueueInitialize(&q->heldQueue)) {
        NkQueueDelete(&q->runQueue);
        memset(&q->runQueue, 0, sizeof(q->runQueue));
        memset(&q->heldQueue, 0, sizeof(q->heldQueue));
        return 0;
    }
    if (s_Hooks.pfnInstallExceptionFilter)
        s_Hooks.pfnInstallExceptionFilter();
    q->thread = CreateThread(nullptr, 256 * 1024, JobThreadProc, q, STACK_SIZE_PARAM_IS_A_RESERVATION, &q->threadId);
    return q->thread ? 1 : 0;
}

NKRESULT StopJobThread(HINSTANCE)
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q)
        return NK_S_OK;
    q->cancelRequest.store(1, std::memory_order_release);
    if (q->thread) {
        tBGJOB stop = {};
        stop.state = JOBSTATE_STOP;
        NkQueueInsert(&q->runQueue, &stop);
        WaitForSingleObject(q->thread, INFINITE);
        CloseHandle(q->thread);
        q->thread = nullptr;
        q->threadId = 0;
    }
    FreeQueueRecords(q, &q->heldQueue);
    FreeQueueRecords(q, &q->runQueue);
    q->currentJob = nullptr;
    // The last result outlives the queue: it is the process exit code.
    NKRESULT last = q->lastResult;
    ResetQueueRecord(q);
    q->lastResult = last;
    return NK_S_OK;
}

void ReleaseHeldJobs(int release)
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q || !IsReady(q->runQueue))
        return;
    std::vector<tBGJOB*> cancelled;
    {
        QueueLock lock(q);
        if (release) {
            q->queuedCount = q->doneCount = q->failedNumber;
            while (void* item = NkQueueRemove(&q->heldQueue, 0)) {
                NkQueueInsert(&q->runQueue, item);
                ++q->queuedCount;
            }
        } else {
            while (tBGJOB* job = static_cast<tBGJOB*>(NkQueueRemove(&q->heldQueue, 0))) {
                if ((job->flags & JOBF_REPORT) && q->reportCount > 0)
                    --q->reportCount;
                cancelled.push_back(job);
            }
        }
        q->cancelRequest.store(0, std::memory_order_release);
        q->hold = 0;
        q->heldCount = 0;
        q->failedNumber = 0;
    }
    // Each cancelled job still gets its completion, outside the lock: it may touch windows.
    for (tBGJOB* job : cancelled) {
        job->result = NK_E_CANCELLED;
        job->flags |= JOBF_CANCEL;
        if (job->run)
            job->run(job, 1);
        if (job->flags & JOBF_MODAL)
            EndJobModalPhase(job, 1);
        FreeJob(job);
    }
    if (release)
        StartProgressTimer(q);
}

tBGJOB* CancelRunningJob()
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q)
        return nullptr;
    q->cancelRequest.store(1, std::memory_order_release);
    EnterCriticalSection(&q->runQueue.cs);
    tBGJOB* job = q->currentJob;
    if (job)
        job->flags |= JOBF_CANCEL;
    LeaveCriticalSection(&q->runQueue.cs);
    return job;
}

bool DisposeJobsIfAllDisposable()
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q)
        return false;
    QueueLock lock(q);
    NkQueueLock(&q->heldQueue);
    std::vector<tBGJOB*> jobs;
    if (q->currentJob)
        jobs.push_back(q->currentJob);
    for (tNKQUEUE* queue : {&q->runQueue, &q->heldQueue})
        for (tNKQUEUEITEM* item = queue->pHead; item; item = item->pNext)
            jobs.push_back(reinterpret_cast<tBGJOB*>(item));
    bool all = !jobs.empty();
    for (tBGJOB* job : jobs)
        all = all && (job->flags & JOBF_DISPOSABLE);
    if (all)
        for (tBGJOB* job : jobs)
            job->flags |= JOBF_DISPOSED | JOBF_CANCEL;
    NkQueueUnlock(&q->heldQueue);
    return all;
}

bool JobQueue_IsCancelPending()
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q)
        return false;
    if (q->cancelRequest.load(std::memory_order_acquire))
        return true;
    tBGJOB* job = q->currentJob;
    return job && (job->flags & JOBF_CANCEL);
}

void EndJobModalPhase(tBGJOB* job, int startNext)
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q || !job)
        return;
    int remaining;
    {
        EnterCriticalSection(&q->runQueue.cs);
        if (q->modalCount > 0)
            --q->modalCount;
        remaining = q->modalCount;
        LeaveCriticalSection(&q->runQueue.cs);
    }
    if (job->notify)
        job->notify(q, job, JOBNOTIFY_ENDMODAL);
    if (remaining == 0) {
        if (s_Hooks.pfnEndCover)
            s_Hooks.pfnEndCover();
        return;
    }
    if (startNext) {
        // The cover passes to the next job before it could come down.
        EnterCriticalSection(&q->runQueue.cs);
        tBGJOB* next = static_cast<tBGJOB*>(NkQueueRemove(&q->runQueue, 0));
        if (next) {
            if (next->notify)
                next->notify(q, next, JOBNOTIFY_BEGINMODAL);
            NkQueueInsertHead(&q->runQueue, next);
        }
        LeaveCriticalSection(&q->runQueue.cs);
    }
}

NKRESULT DefaultJobRun(tBGJOB* job, int)
{
    return job ? job->result : NK_E_POINTER;
}

void DefaultJobText(tBGJOB* job, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return;
    buffer[0] = 0;
    if (!job || !job->title)
        return;
    const wchar_t* name = Job_GetFileName(job);
    if (s_Hooks.pfnFormatString)
        s_Hooks.pfnFormatString(buffer, capacity, job->title, name ? name : L"");
}

bool Job_IsCancelled(const tBGJOB* job)
{
    tJOBQUEUE* q = g_JobQueue;
    return (job && (job->flags & JOBF_CANCEL)) || (q && q->cancelRequest.load(std::memory_order_acquire));
}
