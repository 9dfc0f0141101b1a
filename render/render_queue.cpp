#include "render/render_queue.h"

#include <windows.h>

#include "jobs.h"
#include "timeline/window_hooks.h"

namespace {

struct tNOTIFYQUITJOB {
    tBGJOB head;
    int quit;
};

// Closes the frame once the job queue is idle (a frame asked to close while a job runs would ask the
// user whether to cancel it).
void CALLBACK CloseWhenIdle(HWND, UINT, UINT_PTR id, DWORD)
{
    if (IsJobRunning())
        return;
    KillTimer(nullptr, id);
    HWND frame = WindowHook_FrameOpen() ? WindowHook_FrameWindow() : nullptr;
    if (frame)
        PostMessageW(frame, WM_CLOSE, 0, 0);
    else
        PostQuitMessage(GetJobExitCode());
}

void SendCompletionAndQuit(int quit, bool cancelled)
{
    // A cancelled run sends no completion notice; a batch run still ends.
    HWND notify = WindowHook_NotifyWindow();
    if (notify && !cancelled) {
        COPYDATASTRUCT cds = {};
        cds.dwData = 2;
        SendMessageW(notify, WM_COPYDATA, reinterpret_cast<WPARAM>(WindowHook_FrameWindow()),
                     reinterpret_cast<LPARAM>(&cds));
    }
    if (!quit)
        return;
    // Usually the queue is idle by now; otherwise the frame closes once it is.
    if (!IsJobRunning() || !SetTimer(nullptr, 0, 20, CloseWhenIdle))
        CloseWhenIdle(nullptr, 0, 0, 0);
}

// Phase 0 has nothing to do; the completion (phase 1, on the user-interface thread after every job
// queued before it) sends the notice and closes the frame.
NKRESULT NotifyAndQuitRun(tBGJOB* job, int phase)
{
    if (phase == 0)
        return NK_S_OK;
    auto* self = reinterpret_cast<tNOTIFYQUITJOB*>(job);
    SendCompletionAndQuit(self->quit, (job->flags & JOBF_CANCEL) != 0);
    return NK_S_OK;
}

} // namespace

void App_QueueNotifyAndQuitJob(int quit)
{
    if (g_JobQueue) {
        auto* job = reinterpret_cast<tNOTIFYQUITJOB*>(CreateJob(sizeof(tNOTIFYQUITJOB)));
        if (job) {
            job->head.run = NotifyAndQuitRun;
            job->quit = quit;
            if (NK_SUCCEEDED(QueueJob(&job->head)))
                return;
        }
    }
    SendCompletionAndQuit(quit, false);
}
