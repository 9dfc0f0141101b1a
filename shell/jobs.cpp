// The background job queue and its worker thread: jobs run one at a time off the user-interface
// thread; their completion, their failures and their progress are shown by the frame.
#include "jobs.h"
#include "framework/helpers.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "resources/frame_res.h"
#include "shell/app_trace.h"
#include "shell/jobs_internal.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_services.h"
#include "shell/mainframe_status.h"
#include "shell/shell.h"

// Null until StartJobThread sets it, and still set after StopJobThread; the IsReady tests are what
// recognise a stopped queue.
tJOBQUEUE* g_JobQueue;

namespace {

tJOBQUEUE s_Queue;

// Every field to zero (the atomics included, which are not plain bytes).
void ResetQueueRecord(tJOBQUEUE* q)
{
    // Rebuilt in place, so g_JobQueue keeps pointing at the same object. The worker must not be
    // running, as its lock and events live in here.
    q->~tJOBQUEUE();
    new (q) tJOBQUEUE();
}

// Worker states.
enum : LONG { WORKER_IDLE = 1, WORKER_WOKEN = 2, WORKER_ENDED = 4 };

// Every job record that CreateJob handed out and FreeJob has not freed: a pointer that arrives in a
// message is acted on only when it is one of these.
std::mutex& LiveLock()
{
    // Code that holds this lock does not take the queue lock, so it may be taken inside a
    // QueueLock without a deadlock.
    static std::mutex lock;
    return lock;
}

// The set holds addresses for comparison, and a stale pointer can be looked up without being read.
// Callers hold LiveLock.
std::unordered_set<const tBGJOB*>& LiveJobs()
{
    static std::unordered_set<const tBGJOB*> jobs;
    return jobs;
}


struct QueueLock {
    // The run queue's critical section also guards the held queue and the counters. Its owner may
    // enter it again, as happens when QueueJob calls ReleaseHeldJobs.
    explicit QueueLock(tJOBQUEUE* q) : queue(q) { EnterCriticalSection(&queue->runQueue.cs); }
    ~QueueLock() { LeaveCriticalSection(&queue->runQueue.cs); }
    tJOBQUEUE* queue;
};

bool IsReady(const tNKQUEUE& q)
{
    // FreeQueueRecords clears the record with memset, which makes this false from then on.
    return q.hEvent != nullptr;
}

bool FrameWindowExists()
{
    HWND frame = g_hFrame;
    return frame && IsWindow(frame);
}

// A C++ exception that escapes a job's body gets the same report.
void ReportEscapedException()
{
    // A catch block has no exception record to pass on, so one is made up here. The captured
    // context is that of the handler, not of the throw.
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = 0xE0000001;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    RtlCaptureContext(&context);
    EXCEPTION_POINTERS info = {&record, &context};
    if (App_ReportException(&info, "ProgMan"))
        ExitProcess(99);
}

// A job's turn on the worker, in the trace: "Job.Run <title>" as it starts and "Job.Ran <title>
// <result>" when its body returns (the title is the job's string, 0 for a job with a text of its
// own; the time between a Ran and the next Run is the user-interface thread's).
void TraceJob(const tBGJOB* job, const NKRESULT* result)
{
    if (!App_IsTracing())
        return;
    char step[64];
    if (result)
        snprintf(step, sizeof step, "Job.Ran %u 0x%08lX", job->title, static_cast<unsigned long>(*result));
    else
        snprintf(step, sizeof step, "Job.Run %u", job->title);
    App_TraceStep(step);
}

// The 0 tells the body that this is its run on the worker; ReleaseHeldJobs passes 1 for the
// completion of a cancelled job. A job without a body yields its stored result.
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
    // Taken out of the live set before the memory goes, so a late message carrying this address is
    // not acted on.
    Job_Forget(job);
    free(job);
}

// Takes one job at a time, runs its body, then hands the completion to the frame by a message. A
// failed job puts the waiting ones on hold until ReleaseHeldJobs decides about them. A record in
// the state JOBSTATE_STOP ends the loop.
DWORD WINAPI JobThreadProc(LPVOID param)
{
    tJOBQUEUE* q = static_cast<tJOBQUEUE*>(param);
    // COM comes with the first job: the worker starts before the frame shows, and loading COM then
    // would delay the frame.
    HRESULT com = S_FALSE;
    bool comStarted = false;
    // A fault that escapes a job's body is reported under the worker's name and ends the process.
    App_EnterGuard("ProgMan");
    q->workerState.store(WORKER_IDLE, std::memory_order_release);
    // The idle notice says that the queue ran empty: not at the first look, which would come at a
    // moment of the scheduler's choosing (before or after the frame exists).
    bool worked = false;
    for (;;) {
        tBGJOB* job = static_cast<tBGJOB*>(NkQueueRemove(&q->runQueue, 0));
        if (!job) {
            // The second look is made under the lock so that finding the queue empty and clearing
            // the counters are one step. Otherwise a job queued in between would lose its place in
            // queuedCount.
            EnterCriticalSection(&q->runQueue.cs);
            job = static_cast<tBGJOB*>(NkQueueRemove(&q->runQueue, 0));
            if (!job) {
                q->progress = 0;
                q->currentJob = nullptr;
                q->workerState.store(WORKER_IDLE, std::memory_order_release);
                q->queuedCount = q->doneCount = q->busyTime = 0;
                LeaveCriticalSection(&q->runQueue.cs);
                HWND frame = g_hFrame;
                if (frame && worked)
                    PostMessageW(frame, WM_JOB_IDLE, 0, 0);
                worked = false;
                NkQueueWait(&q->runQueue, INFINITE);
                q->workerState.store(WORKER_WOKEN, std::memory_order_release);
                continue;
            }
            LeaveCriticalSection(&q->runQueue.cs);
        }
        // Left without touching the record again: it lies on the stack of StopJobThread.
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
        // Stands when a cancel request is already pending: the body is skipped, yet the job still
        // goes through the completion below.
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
                // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to
                // 0x10 gives 32 ms.
                q->busyTime += now - start;
                q->startTick = now;
            }
            // The exchange uses the request up, so it does not hit the next job as well. A body
            // that failed for its own reasons keeps its error code.
            if (q->cancelRequest.exchange(0, std::memory_order_acq_rel) != 0) {
                if (NK_SUCCEEDED(result))
                    result = NK_E_CANCELLED;
            }
        }

        job->result = result;
        EnterCriticalSection(&q->runQueue.cs);
        // The jobs behind a failed one move to the held queue in order, and QueueJob adds new ones
        // there while hold is set.
        if (NK_FAILED(result)) {
            q->hold = 1;
            q->heldCount = MoveAll(&q->runQueue, &q->heldQueue);
            // Counted from one: with two jobs done, the third fails and this becomes 3.
            // ReleaseHeldJobs restarts both counters from it.
            q->failedNumber = q->doneCount + 1;
        }
        if (!FrameWindowExists()) {
            LeaveCriticalSection(&q->runQueue.cs);
            FinishWithoutFrame(q, job, result);
            EnterCriticalSection(&q->runQueue.cs);
        } else if (result == NK_S_NEXTSTEP) {
            // The lock must be given up before a send: SendMessageW waits for the user-interface
            // thread, which may itself need the lock to answer.
            LeaveCriticalSection(&q->runQueue.cs);
            SendMessageW(g_hFrame, WM_JOB_UISTEP, 0, reinterpret_cast<LPARAM>(job));
            EnterCriticalSection(&q->runQueue.cs);
            // During the send currentJob stays set, so PumpMessages keeps waiting. Afterwards just
            // the pointer is cleared and the job is not read again, as the frame may have freed
            // it.
            q->currentJob = nullptr;
        } else if (job->flags & JOBF_REPORT) {
            LeaveCriticalSection(&q->runQueue.cs);
            SendMessageW(g_hFrame, WM_JOB_REPORT, 0, reinterpret_cast<LPARAM>(job));
            EnterCriticalSection(&q->runQueue.cs);
            q->currentJob = nullptr;
        } else {
            // A posted job belongs to the frame once the message is out, so the pointer is cleared
            // and the result recorded before posting.
            q->currentJob = nullptr;
            RecordJobResult(job, result);
            PostMessageW(g_hFrame, WM_JOB_DONE, 0, reinterpret_cast<LPARAM>(job));
        }
        // Kept for GetJobStatus, which reports these figures once the idle branch has cleared the
        // running ones.
        q->lastDoneCount = q->doneCount;
        q->lastBusyTime = q->busyTime;
        LeaveCriticalSection(&q->runQueue.cs);
    }
    App_LeaveGuard();
    // COM is closed only if its start succeeded, because a failed CoInitializeEx must not be
    // balanced.
    if (comStarted && SUCCEEDED(com))
        CoUninitialize();
    q->workerState.store(WORKER_ENDED, std::memory_order_release);
    return 0;
}

// Drops the jobs without running their completion. The worker must have ended, and a second call
// returns at once because the queue is no longer ready.
void FreeQueueRecords(tJOBQUEUE* q, tNKQUEUE* queue)
{
    if (!IsReady(*queue))
        return;
    while (tBGJOB* job = static_cast<tBGJOB*>(NkQueueRemove(queue, 0))) {
        // The stop record did not come from the heap and must not be passed to free.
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
    // SetTimer needs the thread that owns the window. Jobs queued from another thread therefore
    // start no timer here.
    if (q->progressTimer || !g_hFrame || !App_IsUIThread())
        return;
    if (SetTimer(g_hFrame, JOB_PROGRESS_TIMER, JOB_PROGRESS_PERIOD, nullptr))
        q->progressTimer = JOB_PROGRESS_TIMER;
}

} // namespace

// ---- Internal services shared with the frame's side ----

bool Job_IsLive(const tBGJOB* job)
{
    // The answer holds for the moment of the call; the lock is released before the caller uses it.
    if (!job)
        return false;
    std::lock_guard<std::mutex> guard(LiveLock());
    return LiveJobs().count(job) != 0;
}

void Job_Forget(const tBGJOB* job)
{
    std::lock_guard<std::mutex> guard(LiveLock());
    LiveJobs().erase(job);
}

const wchar_t* Job_GetFileName(const tBGJOB* job)
{
    // The flag alone does not prove the longer layout, since CreateJob accepts other sizes; the
    // size is checked before the path is read.
    if (!job || !(job->flags & JOBF_NAMEDFILE) || job->size < sizeof(tBGFILEJOB))
        return nullptr;
    const tBGFILEJOB* named = reinterpret_cast<const tBGFILEJOB*>(job);
    // The path is the creator's: never read past its 260 characters.
    size_t n = wcsnlen(named->path, MAX_PATH);
    // A length of MAX_PATH means that no terminator was found in the array, so the path cannot be
    // used as a string.
    if (n == 0 || n == MAX_PATH)
        return nullptr;
    return Str_FileNamePart(named->path);
}

// ---- The queue's interface ----

tBGJOB* CreateJob(uint32_t size)
{
    // A larger size leaves zeroed room behind the common part for an extended record such as
    // tBGFILEJOB; a smaller one, even 0, is raised to a plain job.
    if (size < sizeof(tBGJOB))
        size = sizeof(tBGJOB);
    tBGJOB* job = static_cast<tBGJOB*>(calloc(1, size));
    if (!job)
        return nullptr;
    job->size = size;
    job->state = JOBSTATE_RUNNABLE;
    job->run = DefaultJobRun;
    job->text = DefaultJobText;
    std::lock_guard<std::mutex> guard(LiveLock());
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
    // Turns a repeated free of the same pointer into nothing, as long as the address has not been
    // given to a new job.
    if (!Job_IsLive(job))
        return;
    Job_Forget(job);
    free(job);
}

// On an error return the job has not been queued and still belongs to the caller.
NKRESULT QueueJob(tBGJOB* job)
{
    tJOBQUEUE* q = g_JobQueue;
    if (!job)
        return NK_E_POINTER;
    if (!q || !IsReady(q->runQueue) || !Job_IsLive(job))
        return NK_E_UNEXPECTED;
    // A job with a callback is completed by the sent WM_JOB_REPORT instead of the posted
    // WM_JOB_DONE, so the worker waits for the frame.
    if (job->notify)
        job->flags |= JOBF_REPORT;
    {
        QueueLock lock(q);
        if (job->flags & JOBF_REPORT)
            ++q->reportCount;
        if (job->flags & JOBF_MODAL) {
            // The first modal job raises the cover and later ones just add to the count.
            if (q->modalCount++ == 0) {
                MainFrame_BeginModalCover(g_MainFrame);
                if (job->notify)
                    job->notify(q, job, JOBNOTIFY_BEGINMODAL);
            }
        }
        if (job->flags & JOBF_NEWGEN) {
            ++q->generation;
            // Cancelling the held jobs also clears hold, so the new job goes to the run queue
            // below instead of behind the failure.
            if (q->hold)
                ReleaseHeldJobs(0);
        }
        job->generation = q->generation;
        // The running job is flagged, not stopped: its body has to ask Job_IsCancelled. The flag
        // touches this one job, unlike cancelRequest.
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
    StartProgressTimer(q);
    return NK_S_OK;
}

// The counters stay as they are, unlike in QueueJob, so a job put back for another step is not
// counted twice.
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

// The job is not looked at, because one runs at a time and the queue holds the percentage. 130 is
// stored as 100 and -5 as 0.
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

// Copies the figures under one lock so that they agree with each other. The job pointer may be
// stale once the lock is left, so check it with Job_IsLive before use.
int GetJobStatus(tJOBQUEUE* q, tJOBSTATUS* status)
{
    tJOBSTATUS s = {};
    int busy = 0;
    if (q && IsReady(q->runQueue)) {
        QueueLock lock(q);
        // A held failure counts as busy although nothing runs, which keeps the progress display up
        // until it is settled.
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
    // With three queued, three done and no current job this is false, while GetJobStatus still
    // says busy until the worker clears its counters.
    return q->currentJob || q->doneCount < q->queuedCount || q->hold;
}

} // namespace

bool IsJobRunning()
{
    tJOBQUEUE* q = g_JobQueue;
    return q && JobsPending(q);
}

// Judges by the last recorded result alone: 0 for success, 1 for a cancel, 2 for another failure.
// An earlier failure followed by a success gives 0.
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
    // Back to zero so that the next job does not start with the percentage of this one.
    q->progress = 0;
}

// Works from one snapshot and feeds the window title, the notify window, the job's callback and
// the status bar. The first call that finds the queue idle shows the closing text and stops the
// timer.
void UpdateJobProgress()
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q)
        return;
    tJOBSTATUS s;
    int busy = GetJobStatus(q, &s);

    wchar_t prefix[24] = L"";
    // A single job shows its percentage alone. With more, the running one is numbered from one: 2
    // done of 7 gives "3 of 7".
    if (busy && s.total <= 1)
        Frame_PrintF(prefix, 21, L"$d%%", s.progress);
    else if (busy)
        Frame_PrintF(prefix, 21, L"$d%% ($d of $d)", s.progress, s.done + 1, s.total);
    App_UpdateWindowTitle(g_CurrentProject, prefix);

    HWND notify = g_NotifyWnd;
    if (notify && s.total != 0) {
        uint32_t now = Frame_GetMilliseconds();
        // A clock that has gone back below the last value, as after a wrap, lets a notice through
        // instead of blocking it for a long time.
        if (now < q->lastNotifyTime || now - q->lastNotifyTime > g_NotifyInterval) {
            q->lastNotifyTime = now;
            // Spreads the percentage over the jobs: 2 of 4 done and the third at 50 gives (200 +
            // 50) / 4 = 62.
            uint32_t overall = (s.done * 100 + static_cast<uint32_t>(s.progress)) / s.total;
            COPYDATASTRUCT cds = {1, sizeof(overall), &overall};
            SendMessageW(notify, WM_COPYDATA, reinterpret_cast<WPARAM>(g_hFrame), reinterpret_cast<LPARAM>(&cds));
        }
    }

    // The job may have been freed since the snapshot, and this callback may take time too, so
    // liveness is tested again before the text is asked for.
    if (s.currentJob && Job_IsLive(s.currentJob) && s.currentJob->notify)
        s.currentJob->notify(q, s.currentJob, JOBNOTIFY_TICK);

    if (busy) {
        wchar_t text[340] = L"";
        if (s.currentJob && Job_IsLive(s.currentJob) && s.currentJob->text)
            s.currentJob->text(s.currentJob, text, 340);
        text[339] = 0;
        StatusBar_SetProgressMode(1, text);
        StatusBar_SetProgress(s.progress, static_cast<int>(s.done), static_cast<int>(s.total));
        return;
    }

    if (StatusBar_IsProgressMode()) {
        wchar_t text[340] = L"";
        if (s.done >= 1) {
            UINT id = IDS_JOB_COMPLETE;
            if (s.lastResult == NK_E_CANCELLED)
                id = IDS_JOB_CANCELLED;
            else if (NK_FAILED(s.lastResult))
                id = IDS_JOB_FAILED;
            wchar_t time[64];
            // Milliseconds become units of 100 ns, 2500 giving 25,000,000. The cast comes before
            // the product, which would outgrow 32 bits after about seven minutes.
            Frame_TimeToText(time, 64, static_cast<int64_t>(s.busyTime) * 10000, 1, 1);
            Frame_FormatString(text, 340, id, time);
        }
        StatusBar_SetProgressMode(0, text);
    }
    // An idle queue needs no ticks; the next QueueJob on the user-interface thread sets the timer
    // again.
    if (q->progressTimer) {
        if (g_hFrame)
            KillTimer(g_hFrame, q->progressTimer);
        q->progressTimer = 0;
    }
}

// Keeps the windows alive while waiting for the queue to empty, including jobs whose report is
// outstanding and a failure still on hold. It returns early when the frame is gone or the program
// is quitting.
void PumpMessages()
{
    tJOBQUEUE* q = g_JobQueue;
    if (!g_MainFrame) {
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
            // Tested after the dispatch, so the window that has the focus sees Escape first and
            // the job is cancelled as well.
            if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_CANCELMODE)
                CancelRunningJob();
        }
        if (!g_MainFrame) {
            PostQuitMessage(GetJobExitCode());
            return;
        }
        // The worker can change the queue without sending a message here, so the wait ends after
        // 50 ms to look again. MWMO_INPUTAVAILABLE also wakes it for input that was already
        // waiting.
        if (q->currentJob || q->queuedCount || q->hold || q->reportCount > 0)
            MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// Answers 1 when closing may go on and 0 when the user declines. After a yes it waits in
// PumpMessages for the cancelled work to wind up.
int ConfirmCancelJobs()
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q || !JobsPending(q))
        return 1;
    Splash_Close();
    wchar_t text[512];
    Frame_FormatString(text, 512, IDS_JOB_CLOSE_QUESTION);
    if (Frame_MsgBox(g_hFrame, 0x124, text) != IDYES)
        return 0;
    CancelRunningJob();
    PumpMessages();
    return 1;
}

// Answers 0 unless the current job has interface state and a dialog is open; otherwise the dialog
// gets the same command as from its Cancel button.
int CancelJobDialog()
{
    tJOBQUEUE* q = g_JobQueue;
    tMAINFRAME* frame = g_MainFrame;
    if (!q || !frame)
        return 0;
    tBGJOB* current = q->currentJob;
    HWND dialog = frame->coverDialog ? frame->coverDialog : RenderProgress_GetDialog();
    if (!current || !RenderJob_GetUiState(current) || !dialog)
        return 0;
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return 1;
}

int StartJobThread(HINSTANCE)
{
    tJOBQUEUE* q = &s_Queue;
    if (q->thread)
        return 1;
    // Done before the queues and the worker exist, since rebuilding the record later would wipe a
    // lock in use. A call while the thread runs has already returned above.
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
    App_InstallExceptionFilter();
    // The flag makes 256 KB the reserved stack size; without it the figure would be the amount
    // committed at the start.
    q->thread = CreateThread(nullptr, 256 * 1024, JobThreadProc, q, STACK_SIZE_PARAM_IS_A_RESERVATION, &q->threadId);
    return q->thread ? 1 : 0;
}

NKRESULT StopJobThread(HINSTANCE)
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q)
        return NK_S_OK;
    // Raised before the stop record goes in, so that a running body which asks Job_IsCancelled can
    // finish early.
    q->cancelRequest.store(1, std::memory_order_release);
    if (q->thread) {
        tBGJOB stop = {};
        stop.state = JOBSTATE_STOP;
        NkQueueInsert(&q->runQueue, &stop);
        // The wait also keeps the stop record on this stack valid while the worker may still read
        // it.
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

// A nonzero argument resumes the jobs held after a failure; zero cancels them. Both ways end the
// hold and drop a pending cancel request.
void ReleaseHeldJobs(int release)
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q || !IsReady(q->runQueue))
        return;
    std::vector<tBGJOB*> cancelled;
    {
        QueueLock lock(q);
        if (release) {
            // Counting resumes behind the failed job: when number 3 failed and four were held,
            // queuedCount becomes 7 and doneCount 3.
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
        // The queue's own request was cleared above, so this flag is what makes Job_IsCancelled
        // answer true during the completion call.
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
    // A job without a file name passes an empty string, so the formatter does not get a null
    // argument.
    Frame_FormatString(buffer, capacity, job->title, name ? name : L"");
}

// Joins the mark on one job with the request to the whole queue. A null job asks about the request
// alone.
bool Job_IsCancelled(const tBGJOB* job)
{
    tJOBQUEUE* q = g_JobQueue;
    return (job && (job->flags & JOBF_CANCEL)) || (q && q->cancelRequest.load(std::memory_order_acquire));
}
