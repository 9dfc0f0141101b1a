// The render job: a built request moved into a background job that writes one output file per
// worker turn, with progress, cancel and its completion on the user-interface thread.
#pragma once

#include <windows.h>

#include <atomic>

#include "include/jobs.h"
#include "render/render_request.h"

struct tPROJECT;

struct tRENDERJOB {
    tBGFILEJOB head;                  // the path: the output being rendered
    wchar_t szTypeText[260];          // named-template jobs
    wchar_t szTemplate[260];
    int64_t tNamedStart;
    int64_t tNamedLength;             // -1: to the end
    tPROJECT* project;                // null for a named-template job until its first step
    tRENDERREQUEST request;
    int32_t nFilesDone;
    int32_t bCompletionWait;
    std::atomic<LONG> nUiState;       // 1 once the dialog shows the render complete
    int32_t nStep;                    // what phase 1 finishes: 1 a file between files, 2 the end
    int32_t bPostRender;
    int32_t bInline;                  // the phases run on the caller's thread
    int32_t bCounted;                 // holds one of the active renders
    int32_t bPrerender;               // the file becomes a prerendered range of the project
    uint32_t dwSwitches;              // named-template jobs: RENDERSWITCH_*, 0 for the defaults
    tRENDEROUTPUT* pFinished;         // new-track renders: the files rendered, in order
};

// Boxes of the Render As dialog a named-template render may ask for; without RENDERSWITCH_SET the
// project's markers go into the file and video is not stretched.
enum : uint32_t {
    RENDERSWITCH_SET = 0x1,
    RENDERSWITCH_MARKERS = 0x2,
    RENDERSWITCH_STRETCH = 0x4,
    RENDERSWITCH_LOOPREGION = 0x8,    // the loop region (the whole project while it is empty)
};

// The number of render jobs queued or running (other subsystems read it).
extern std::atomic<LONG> g_ActiveRenders;

// Queues a built request (moved in; the caller's copy is cleared). Without a job worker or frame
// the job runs here, one phase after the other, and the result is the render's.
NKRESULT RenderJob_Queue(tPROJECT* project, tRENDERREQUEST* request);
// Queues a render of the current project that plans itself at its first step: the path, the type
// text ("wav", ".avi", or "type;template"; null: the path's extension names the type and the
// type's remembered or first template is used), and the range (start 0 and length -1: the whole
// project).
NKRESULT Render_QueueNamedTemplate(const wchar_t* path, const wchar_t* typeText, int64_t start, int64_t length,
                                   int postRender, int completionWait);
// The same with the dialog's boxes (RENDERSWITCH_*); the loop region box takes the place of the range.
NKRESULT Render_QueueNamedTemplateWith(const wchar_t* path, const wchar_t* typeText, int64_t start, int64_t length,
                                       uint32_t switches);

// The same for a prerendered range: when the render succeeds the file is registered with the
// project's prerendered files, which the video engine shows in place of the range.
NKRESULT Render_QueuePrerender(const wchar_t* path, const wchar_t* typeText, int64_t start, int64_t length);

NKRESULT RenderJob_Work(tBGJOB* job, int phase);
void RenderJob_GetText(tBGJOB* job, wchar_t* buffer, int capacity);

// Percent of the whole request when a file of files is done of total units.
int RenderProgress_Overall(int filesDone, int outputs, int64_t done, int64_t total);
// The progress and cancel interface handed to a writer for a job.
IRenderProgress* RenderProgressSink_Create(tRENDERJOB* job);
// The same for any other job: the writer's progress is the job's.
IRenderProgress* JobProgressSink_Create(tBGJOB* job);
// Runs a job's phases here, as the worker and the frame would when there are none: phase 0, then
// phase 1, again while phase 0 asks for a next step; frees the job. The first failure, else phase
// 1's result.
NKRESULT Job_RunInline(tBGJOB* job);
// True when jobs go to the worker: there is one, and the frame runs on this thread.
bool RenderJob_CanQueue();
// Holds one of the active renders and the busy state for a job (*counted set; the job's own end
// gives them back), then queues it, or runs it here without a worker. When it cannot be queued,
// undo ends it and it is freed.
NKRESULT RenderJob_SubmitCounted(tBGJOB* job, int32_t* counted, void (*undo)(tBGJOB* job));
// Gives them back at the job's end, once (*counted cleared).
void RenderJob_ReleaseCounted(int32_t* counted);
// The same within [low, high] percent of the job (one file of several).
IRenderProgress* JobProgressSink_CreateRange(tBGJOB* job, int low, int high);

// The progress dialog of render jobs (the job's notify callback) and its window.
void RenderProgress_Notify(tJOBQUEUE* queue, tBGJOB* job, int code);
HWND RenderProgress_GetDialog();
// After the last file: the dialog turns complete and, unless it closes by itself, waits for
// the user.
void RenderProgress_Complete(tRENDERJOB* job);
// The choice "Close this dialog box when rendering completes" (kept while the program runs).
void RenderProgress_SetCloseWhenDone(int close);
