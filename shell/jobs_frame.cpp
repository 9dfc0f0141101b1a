// The frame's side of the background jobs: completion on the user-interface thread (messages 1544,
// 1545 and 1546), the one failure box of a job, cancelling, and the end of a modal job's cover.
#include "jobs.h"

#include "shell/jobs_internal.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_services.h"

namespace {

// Shows a job's outcome once: a failure of its completion, or the error it left with the kernel.
void ShowOutcome(tMAINFRAME* frame, tBGJOB* job, NKRESULT result)
{
    if (job->flags & JOBF_QUIET)
        return;
    NKRESULT outcome = result;
    int fromLast = 0;
    if (NK_SUCCEEDED(result)) {
        outcome = Frame_GetLastError();
        fromLast = 1;
    }
    if (outcome == 0 || outcome == 1)
        return;
    Splash_Close();
    Frame_ErrorBox(frame ? frame->hwnd : nullptr, MB_ICONEXCLAMATION, job->errorContext, outcome,
                   Job_GetFileName(job), fromLast);
}

void ReleaseOrCancelHeld(NKRESULT result)
{
    tJOBQUEUE* q = g_JobQueue;
    if (q && q->hold)
        ReleaseHeldJobs(NK_SUCCEEDED(result) ? 1 : 0);
}

} // namespace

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
        MainFrame_EndModalCover(g_MainFrame);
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

LRESULT MainFrame_OnJobDone(tMAINFRAME* frame, tBGJOB* job)
{
    if (!Job_IsLive(job))
        return 0;
    NKRESULT result = job->run ? job->run(job, 1) : job->result;
    // The failure is shown while the cover still keeps the user from starting anything else.
    ShowOutcome(frame, job, result);
    if (job->flags & JOBF_MODAL)
        EndJobModalPhase(job, 1);
    ReleaseOrCancelHeld(result);
    FreeJob(job);
    return 0;
}

LRESULT MainFrame_OnJobReport(tMAINFRAME* frame, tBGJOB* job, int stepDone)
{
    if (!Job_IsLive(job))
        return 0;
    NKRESULT result = job->result;
    if (!stepDone && job->run)
        result = job->run(job, 1);
    HWND focus = GetFocus();
    tJOBQUEUE* q = g_JobQueue;
    if (q) {
        EnterCriticalSection(&q->runQueue.cs);
        RecordJobResult(job, result);
        LeaveCriticalSection(&q->runQueue.cs);
    }
    if (job->flags & JOBF_MODAL)
        EndJobModalPhase(job, 1);
    App_FlushChangesForced();
    if (frame && frame->hwnd)
        UpdateWindow(frame->hwnd);
    ShowOutcome(frame, job, result);
    ReleaseOrCancelHeld(result);
    if (q && (job->flags & JOBF_REPORT)) {
        EnterCriticalSection(&q->runQueue.cs);
        if (q->reportCount > 0)
            --q->reportCount;
        LeaveCriticalSection(&q->runQueue.cs);
    }
    FreeJob(job);
    if (focus && IsWindow(focus))
        SetFocus(focus);
    return 0;
}

LRESULT MainFrame_OnJobUiStep(tMAINFRAME* frame, tBGJOB* job)
{
    if (!Job_IsLive(job))
        return 0;
    Splash_Close();
    if (job->run)
        job->result = job->run(job, 1);
    if (NK_SUCCEEDED(job->result)) {
        RequeueJobAtHead(job);
        return 0;
    }
    return MainFrame_OnJobReport(frame, job, 1);
}
