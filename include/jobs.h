// Background jobs: one queue for the process, one worker thread that runs the jobs one at a time.
// A job kind declares its own record that begins with tBGJOB and hands the full size to CreateJob.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <atomic>

#include "nkqueue.h"
#include "result.h"

struct tBGJOB;
struct tJOBQUEUE;

// The job's body: phase 0 on the worker thread, phase 1 on the user-interface thread.
typedef NKRESULT (*PFNJOBRUN)(tBGJOB* job, int phase);
// Told JOBNOTIFY_BEGINMODAL, JOBNOTIFY_ENDMODAL or JOBNOTIFY_TICK.
typedef void (*PFNJOBNOTIFY)(tJOBQUEUE* queue, tBGJOB* job, int code);
// Writes the job's progress text (capacity in characters, terminator included).
typedef void (*PFNJOBTEXT)(tBGJOB* job, wchar_t* buffer, int capacity);

// Job states.
enum : int32_t {
    JOBSTATE_IGNORED  = 0,    // taken off the queue, neither run nor freed
    JOBSTATE_RUNNABLE = 1,
    JOBSTATE_STOP     = -1,   // ends the worker
};

// Job flags.
enum : uint32_t {
    JOBF_CANCEL       = 0x01,  // a cancel was requested; the body polls it and stops with NK_E_CANCELLED
    JOBF_MODAL        = 0x02,  // the frame is covered while modal jobs are queued
    JOBF_SUPERSEDABLE = 0x04,  // cancelled when any job is queued while it runs
    JOBF_NEWGEN       = 0x08,  // starts a new generation; cancels jobs held after a failure
    JOBF_REPORT       = 0x10,  // completes synchronously on the user-interface thread while the worker waits
    JOBF_NAMEDFILE    = 0x20,  // a 260-character path follows the head (tBGFILEJOB)
    JOBF_QUIET        = 0x40,  // the caller waits for the job and shows its outcome itself
    JOBF_DISPOSABLE   = 0x80,  // what it makes is made again when wanted: closing drops it unasked
    JOBF_DISPOSED     = 0x100, // dropped so: its body returns at once with NK_S_FALSE
    JOBF_COVERING     = 0x200, // run while its cover goes up: what it tells the frame waits for the cover
};

// Codes of the notify callback.
enum : int {
    JOBNOTIFY_BEGINMODAL = 1,
    JOBNOTIFY_ENDMODAL   = 2,
    JOBNOTIFY_TICK       = 275,   // WM_TIMER: one progress tick
};

// Messages between the worker and the frame window.
enum : UINT {
    WM_JOB_DONE    = 1544,   // posted: lParam the finished job, already counted
    WM_JOB_UISTEP  = 1545,   // sent: lParam a job that returned NK_S_NEXTSTEP
    WM_JOB_REPORT  = 1546,   // sent: lParam a finished report job
    WM_JOB_IDLE    = 1547,   // posted: the run queue is empty
};

// The frame's progress timer.
enum : UINT_PTR { JOB_PROGRESS_TIMER = 1 };
enum : UINT { JOB_PROGRESS_PERIOD = 250 };

// The common head of every job record.
struct tBGJOB {
    tNKQUEUEITEM links;         // the kernel queue's links while queued; zero otherwise
    uint32_t     size;          // full size as requested from CreateJob
    int32_t      state;         // JOBSTATE_*
    uint32_t     generation;    // the queue's generation when the job was queued
    NKRESULT     result;        // result of the last run call
    int32_t      errorContext;  // operation context of the error box that shows the job's failure
    uint32_t     flags;         // JOBF_*
    PFNJOBRUN    run;
    PFNJOBNOTIFY notify;        // optional
    PFNJOBTEXT   text;
    uint32_t     title;         // string id of the default progress text's format; 0 none
};

// The head of a named-file job: the path follows the head directly.
struct tBGFILEJOB {
    tBGJOB   head;
    wchar_t  path[MAX_PATH];
};

// The one job queue of the process.
struct tJOBQUEUE {
    tNKQUEUE  runQueue;         // its lock is the job queue lock; its event wakes the worker
    tNKQUEUE  heldQueue;        // jobs queued while a failure is pending
    uint32_t  queuedCount;      // jobs put into the run queue since the worker last went idle
    uint32_t  doneCount;        // jobs finished since the worker last went idle
    uint32_t  busyTime;         // ms spent in phase 0 since the worker last went idle
    int32_t   reportCount;      // report jobs queued and not yet completed
    int32_t   modalCount;       // modal jobs queued and not yet completed
    std::atomic<LONG> cancelRequest;  // stop the running job (or the next one to start); release/acquire
    int32_t   hold;             // a job failed and its failure has not yet been shown
    uint32_t  heldCount;
    uint32_t  failedNumber;     // done count including the failed job, at the moment of the failure
    uint32_t  startTick;        // GetTickCount when the current job's phase 0 began
    int32_t   progress;         // percent of the current job, 0-100
    tBGJOB*   currentJob;
    uint32_t  lastDoneCount;
    uint32_t  lastBusyTime;
    NKRESULT  lastResult;
    HANDLE    thread;
    DWORD     threadId;
    std::atomic<LONG> workerState;    // 1 idle, 2 woken, 4 ended (written by the worker); release/acquire
    UINT_PTR  progressTimer;    // frame timer 1 while it runs, else 0
    uint32_t  generation;
    uint32_t  lastNotifyTime;   // when the last progress notice went to the notify window
};

// A snapshot of the queue (GetJobStatus).
struct tJOBSTATUS {
    tBGJOB*   currentJob;
    int32_t   progress;
    uint32_t  startTick;
    uint32_t  total;
    uint32_t  done;
    uint32_t  busyTime;
    NKRESULT  lastResult;
};

// The range of a copy's progress within its job.
struct tCOPYPROGRESS {
    int32_t  low;
    int32_t  high;
    tBGJOB*  job;
};

extern tJOBQUEUE* g_JobQueue;

tBGJOB*  CreateJob(uint32_t size);
void     FreeJob(tBGJOB* job);
NKRESULT QueueJob(tBGJOB* job);
NKRESULT RequeueJobAtHead(tBGJOB* job);
void     SetJobProgress(tBGJOB* job, int percent);
int      GetJobStatus(tJOBQUEUE* queue, tJOBSTATUS* status);
bool     IsJobRunning();
int      GetJobExitCode();
void     PumpMessages();
int      StartJobThread(HINSTANCE instance);
NKRESULT StopJobThread(HINSTANCE instance);
void     ReleaseHeldJobs(int release);
void     RecordJobResult(tBGJOB* job, NKRESULT result);
NKRESULT CopyFileWithProgress(const wchar_t* source, const wchar_t* destination, int failIfExists,
                              const tCOPYPROGRESS* range);

NKRESULT DefaultJobRun(tBGJOB* job, int phase);
void     DefaultJobText(tBGJOB* job, wchar_t* buffer, int capacity);

// Cancelling and the end of a modal job's cover (the cover itself is the frame's).
tBGJOB*  CancelRunningJob();
// When every job running, queued or held is disposable, marks them all disposed and answers true
// (the caller then lets the queue run out); otherwise changes nothing.
bool     DisposeJobsIfAllDisposable();
bool     JobQueue_IsCancelPending();
void     EndJobModalPhase(tBGJOB* job, int startNext);
// True when the job's cancel bit or the queue's cancel request is set; job bodies poll it.
bool     Job_IsCancelled(const tBGJOB* job);
