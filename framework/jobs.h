// The background job queue's services for the frame that completes its jobs, and the frame's side as
// the queue calls it: the shell fills the hooks at start-up. Without them the queue runs headless:
// a finished job is counted and freed on the worker, nothing is shown.
#pragma once

#include <windows.h>

#include "include/jobs.h"

struct tJOBHOOKS {
    HWND (*pfnFrameWindow)();     // the window that completes jobs (messages 1544 to 1547), or null
    bool (*pfnFrameOpen)();       // the frame record exists (PumpMessages waits only then)
    void (*pfnBeginCover)();      // the first modal job was queued: cover the frame
    void (*pfnEndCover)();        // the last modal job completed: take the cover down
    // A fault or an escaped exception on the worker; non-zero ends the process.
    int (*pfnReportException)(EXCEPTION_POINTERS* pointers, const char* threadName);
    void (*pfnEnterGuard)(const char* threadName);
    void (*pfnLeaveGuard)();
    void (*pfnInstallExceptionFilter)();
    bool (*pfnIsUIThread)();
    // The string resource id formatted with the file name (the default progress text).
    int (*pfnFormatString)(wchar_t* buffer, int capacity, UINT id, const wchar_t* name);
    void (*pfnTrace)(const char* step);   // a step of the start-up trace, or null when not tracing
};

// Copies the table; null clears it.
void Jobs_SetHooks(const tJOBHOOKS* hooks);

// The job is one that CreateJob handed out and that has not been freed.
bool Job_IsLive(const tBGJOB* job);
void Job_Forget(const tBGJOB* job);
// The file-name part of a named-file job's path, or null.
const wchar_t* Job_GetFileName(const tBGJOB* job);
