// The frame's side of the background jobs: completion on the user-interface thread (messages 1544,
// 1545 and 1546), the one failure box of a job, the progress in the title, the status bar and the
// notify window, the question before closing, and the hooks through which the queue reaches the frame.
#include "jobs.h"

#include "framework/jobs.h"
#include "model/app_state.h"
#include "resources/frame_res.h"
#include "shell/app.h"
#include "shell/app_exception.h"
#include "shell/app_trace.h"
#include "shell/cmdline.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_services.h"
#include "shell/mainframe_status.h"
#include "shell/shell.h"

namespace {

// Shows a job's outcome once: a failure of its completion, or the error it left with the kernel.
void ShowOutcome(tMAINFRAME* frame, tBGJOB* job, NKRESULT result)
{
    // A quiet job shows no box even when its completion failed; the callers still pass the result
    // on to the held jobs.
    if (job->flags & JOBF_QUIET)
        return;
    NKRESULT outcome = result;
    int fromLast = 0;
    // A completion that succeeded can still have left an error behind, so the last error is asked
    // for and fromLast tells the box where the code came from. A failed completion is shown as it
    // is, and the last error isn't read.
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

// Settles the held jobs by how this one ended: 1 goes to ReleaseHeldJobs on success, 0 on failure.
// Without a queue or a hold nothing happens.
void ReleaseOrCancelHeld(NKRESULT result)
{
    tJOBQUEUE* q = g_JobQueue;
    if (q && q->hold)
        ReleaseHeldJobs(NK_SUCCEEDED(result) ? 1 : 0);
}

} // namespace

void App_InstallJobHooks()
{
    tJOBHOOKS hooks = {};
    // The lambdas read the globals when they are called, not now, so a frame made or destroyed
    // after the installation is still seen.
    hooks.pfnFrameWindow = [] { return g_hFrame; };
    hooks.pfnFrameOpen = [] { return g_MainFrame != nullptr; };
    hooks.pfnBeginCover = [] { MainFrame_BeginModalCover(g_MainFrame); };
    hooks.pfnEndCover = [] { MainFrame_EndModalCover(g_MainFrame); };
    hooks.pfnReportException = App_ReportException;
    hooks.pfnEnterGuard = App_EnterGuard;
    hooks.pfnLeaveGuard = App_LeaveGuard;
    hooks.pfnInstallExceptionFilter = App_InstallExceptionFilter;
    hooks.pfnIsUIThread = [] { return App_IsUIThread(); };
    hooks.pfnFormatString = [](wchar_t* buffer, int capacity, UINT id, const wchar_t* name) {
        return Frame_FormatString(buffer, capacity, id, name);
    };
    hooks.pfnTrace = [](const char* step) {
        if (App_IsTracing())
            App_TraceStep(step);
    };
    Jobs_SetHooks(&hooks);
}

void UpdateJobProgress()
{
    tJOBQUEUE* q = g_JobQueue;
    if (!q)
        return;
    tJOBSTATUS s;
    int busy = GetJobStatus(q, &s);

    wchar_t prefix[24] = L"";
    // With progress 40, done 1 and total 3 the running job is given as 2 of 3; a lone job gets the
    // percentage only. When nothing is busy the prefix stays empty, and that resets the title.
    if (busy && s.total <= 1)
        Frame_PrintF(prefix, 21, L"$d%%", s.progress);
    else if (busy)
        Frame_PrintF(prefix, 21, L"$d%% ($d of $d)", s.progress, s.done + 1, s.total);
    App_UpdateWindowTitle(g_CurrentProject, prefix);

    HWND notify = g_NotifyWnd;
    // The test for a zero total also guards the division below.
    if (notify && s.total != 0) {
        uint32_t now = Frame_GetMilliseconds();
        // A clock reading below the last one means the counter has started over; sending at once
        // then restarts the interval.
        if (now < q->lastNotifyTime || now - q->lastNotifyTime > g_NotifyInterval) {
            q->lastNotifyTime = now;
            // The share of the whole batch: one job done, the next at 50 and four in total give
            // 150 / 4 = 37.
            uint32_t overall = (s.done * 100 + static_cast<uint32_t>(s.progress)) / s.total;
            COPYDATASTRUCT cds = {1, sizeof(overall), &overall};
            SendMessageW(notify, WM_COPYDATA, reinterpret_cast<WPARAM>(g_hFrame), reinterpret_cast<LPARAM>(&cds));
        }
    }

    // The status is a snapshot, so its job pointer is tested before use, and again below because
    // this callback runs in between.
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

    // The progress mode is still on only at the first idle call after a run, so the closing text
    // is written once and later calls leave the status bar alone.
    if (StatusBar_IsProgressMode()) {
        wchar_t text[340] = L"";
        if (s.done >= 1) {
            UINT id = IDS_JOB_COMPLETE;
            if (s.lastResult == NK_E_CANCELLED)
                id = IDS_JOB_CANCELLED;
            else if (NK_FAILED(s.lastResult))
                id = IDS_JOB_FAILED;
            wchar_t time[64];
            // Widened to 64 bits before the multiplication: from a busy time of 429497 on, the
            // product no longer fits in 32 bits.
            Frame_TimeToText(time, 64, static_cast<int64_t>(s.busyTime) * 10000, 1, 1);
            Frame_FormatString(text, 340, id, time);
        }
        StatusBar_SetProgressMode(0, text);
    }
    if (q->progressTimer) {
        if (g_hFrame)
            KillTimer(g_hFrame, q->progressTimer);
        q->progressTimer = 0;
    }
}

// Returns 1 when the caller may go on closing and 0 when the user wants to keep the jobs. An
// answer other than Yes counts as a refusal.
int ConfirmCancelJobs()
{
    if (!IsJobRunning())
        return 1;
    // Peak builds and the like are dropped without a question: nothing of the user's is lost.
    if (DisposeJobsIfAllDisposable()) {
        PumpMessages();
        return 1;
    }
    Splash_Close();
    wchar_t text[512];
    Frame_FormatString(text, 512, IDS_JOB_CLOSE_QUESTION);
    if (Frame_MsgBox(g_hFrame, 0x124, text) != IDYES)
        return 0;
    CancelRunningJob();
    PumpMessages();
    return 1;
}

// Presses Cancel in the dialog for the user. The 1 it returns says that the message was delivered,
// not that the job has ended.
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

LRESULT MainFrame_OnJobDone(tMAINFRAME* frame, tBGJOB* job)
{
    // The pointer arrives in a message and may name a job freed in the meantime, so it is tested
    // before any field is read.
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
    // After a user-interface step the result is already in the job, and running it again would
    // repeat the step.
    if (!stepDone && job->run)
        result = job->run(job, 1);
    // Ending the modal phase or showing the box can move the focus, so it is noted here and given
    // back at the end if its window still exists.
    HWND focus = GetFocus();
    tJOBQUEUE* q = g_JobQueue;
    if (q) {
        EnterCriticalSection(&q->runQueue.cs);
        RecordJobResult(job, result);
        LeaveCriticalSection(&q->runQueue.cs);
    }
    if (job->flags & JOBF_MODAL)
        EndJobModalPhase(job, 1);
    // Unlike in MainFrame_OnJobDone, the cover is gone and the frame repainted before a failure is
    // shown.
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

// A step that succeeds puts the job back at the head of the queue, still alive. A failed one ends
// in MainFrame_OnJobReport, which frees it.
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
