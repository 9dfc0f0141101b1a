// The script host: runs script files (JScript for ".js", VBScript for ".vbs" and ".vb") through the
// platform's Active Scripting engines against the application object, takes XML messages from other
// programs and the command line, and holds the named numbers of the script subsystem.
//
// A script runs on a thread of its own, so the frame keeps painting and Esc (or ScriptHost_StopScript)
// can stop it; every call the script makes into our objects is carried to the user-interface thread,
// where the objects and the model live. The host is loaded on first use.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;

// ---- named numbers ---------------------------------------------------------------------------

// Operation contexts of the error box.
enum : int32_t {
    SCRIPTCTX_XMLMESSAGE = 45,
    SCRIPTCTX_COMMAND = 46,
};

// The frame message that runs what an XML message left pending.
constexpr UINT WM_SCRIPT_PENDING = 1555;
// The hand-over id of an XML message (WM_COPYDATA).
constexpr ULONG_PTR SCRIPT_XMLMESSAGE_ID = 1656;
// The longest XML message taken, in characters.
constexpr DWORD SCRIPT_XML_MAXCHARS = 32 * 1024;

// Results of the host.
#define SCRIPT_E_NOTFOUND    ((NKRESULT)0x80070002)   // the script file does not exist
#define SCRIPT_E_BADFILE     ((NKRESULT)0x8004E880)   // empty, not text, or of an unknown kind
#define SCRIPT_E_SCRIPT      ((NKRESULT)0x8004E881)   // the script reported an error
#define SCRIPT_E_STOPPED     ((NKRESULT)0x8004E882)   // the run was stopped
#define SCRIPT_E_NORUNTIME   ((NKRESULT)0x8000FFFF)   // the managed runtime is not on this system
#define SCRIPT_E_PATHTOOLONG ((NKRESULT)0x800700CE)   // a path longer than the limit

// ---- what the host asks of the floors above --------------------------------------------------

// A render the host asks for: the output path; the type (null or empty: the path's extension names
// it; "type;template" names one of its templates, else its remembered or first one is used); the
// range (length -1: the whole project; with loopOnly the loop region, or the whole project while the
// region is empty); and the Render As dialog's boxes for the project's markers and stretched video.
struct tSCRIPTRENDER {
    const wchar_t* path = nullptr;
    const wchar_t* type = nullptr;
    int64_t start = 0;
    int64_t length = -1;
    bool loopOnly = false;
    bool markers = true;
    bool stretch = false;
};

struct tSCRIPTHOOKS {
    HWND (*pfnFrameWindow)();
    void (*pfnBeginModalCover)();
    void (*pfnEndModalCover)();
    // Dispatches messages until no background job runs or waits.
    void (*pfnPumpMessages)();
    bool (*pfnIsJobRunning)();
    void (*pfnFlushChanges)(int forced);
    // The frame's error box (owner, style, context, result, detail, detail lines from the last error).
    void (*pfnErrorBox)(HWND owner, UINT style, int context, NKRESULT result, const wchar_t* detail, int fromLast);
    // The main timeline: whether it exists, its transport stop, cursor, loop region and loop switch.
    bool (*pfnHasTimeline)();
    void (*pfnTransportStop)();
    int64_t (*pfnGetCursor)();
    void (*pfnSetCursor)(int64_t time, int flags);
    void (*pfnGetLoopRegion)(int64_t* start, int64_t* length);
    void (*pfnSetLoopRegion)(int64_t start, int64_t length);
    bool (*pfnIsLoopOn)();
    void (*pfnToggleLoop)();
    // File New (1 when the user cancelled the save question), File Save of the project (no path) or a
    // queued save to a path, with the media copied (and trimmed) when asked.
    NKRESULT (*pfnNewProject)(int ask, int dialog);
    NKRESULT (*pfnSaveProject)(tPROJECT* project, const wchar_t* path, int copyMedia, int trimMedia);
    // Opens a file as File Open does (an empty path shows the dialog).
    NKRESULT (*pfnOpenFile)(const wchar_t* path);
    bool (*pfnIsAudioFxBypassed)();
    void (*pfnToggleAudioFxBypass)();
    void (*pfnRebuildBinTree)();
    // A report-only background job whose user-interface step calls fn after every job queued before.
    NKRESULT (*pfnQueueReportJob)(void (*fn)(void* context), void* context);
    void (*pfnCancelJob)();
    int (*pfnGetJobExitCode)();
    HWND (*pfnNotifyWindow)();
    // Sends a text to the notify window (WM_COPYDATA); 0 when there is none.
    int (*pfnForwardToNotifyWindow)(const wchar_t* text);
    const wchar_t* (*pfnVersionText)();
    // Queues a render of the current project (see tSCRIPTRENDER).
    NKRESULT (*pfnRender)(const struct tSCRIPTRENDER* render);
    // The Video Preview's "Display at project size" option changed: lay the window out again.
    void (*pfnPreviewRelayout)();
    // Inserts length of empty time at position on the main timeline as one edit; a negative position
    // asks the amount at the cursor. 1 when nothing was inserted.
    NKRESULT (*pfnInsertTime)(int64_t position, int64_t length);
    // The frame at a time shown by the Video Preview and saved to path (format 1 PNG, 2 JPEG, other
    // the preview's own choice) or, with an empty path, copied to the clipboard; the renderer posts
    // message 1637 when it is done. The end puts the preview's own snapshot settings back.
    NKRESULT (*pfnBeginFrameImage)(const wchar_t* path, int format, int64_t time);
    void (*pfnEndFrameImage)();
    // A tool window of the frame hosting a script's window; its client window, or null.
    HWND (*pfnCreateDockWindow)(HWND hosted, const wchar_t* caption);
    // Hands a network-render request (the XML text of the render-node vocabulary) to the render
    // nodes the program reaches.
    NKRESULT (*pfnNetRender)(const wchar_t* request);
};

void ScriptHost_SetHooks(const tSCRIPTHOOKS* hooks);
const tSCRIPTHOOKS* ScriptHost_GetHooks();

// ---- the host --------------------------------------------------------------------------------

struct tSCRIPTNETRENDER;

// The host record (start-up's last step); nothing is loaded. 0, or 0x8007000E.
NKRESULT ScriptHost_Create();
// Shutdown's first step: stops a script still running, releases the engines and the record.
NKRESULT ScriptHost_Destroy();
// The managed runtime that ".cs" scripts would need: loaded once, its first answer stands for the
// whole run (0x8000FFFF with a detail line when it is missing).
NKRESULT ScriptHost_LoadRuntime();
// Makes the application object on first use: 1 when it was there, 0 when made now, else a failure.
NKRESULT ScriptHost_EnsureStarted();

// Runs a script file as one undo step; a failed or stopped run changes nothing. Failures leave
// detail lines for the caller's error box (context 46, the path as detail).
NKRESULT ScriptHost_RunScript(HWND owner, const wchar_t* path);
// Asks the running script to stop (from any thread); false when none runs.
bool ScriptHost_StopScript();
bool ScriptHost_IsRunning();
// The last run's error position (1-based; 0 when it had none) and message.
void ScriptHost_GetLastError(uint32_t* line, int32_t* column, wchar_t* text, int capacity);

// An XML message (WM_COPYDATA 1656, its sender already checked): the answer (0 refused, 1 taken,
// with work left for message 1555).
LRESULT ScriptHost_HandleXmlMessage(const COPYDATASTRUCT* data);
// A network render of the project to a target (output, file format, markers, save type): the loop
// region when loopOnly (the project's length from the region's start when the region is empty), else
// the whole project, asked of the render nodes. 0x80004003 without a project or target, 0x8000FFFF
// without the main timeline, the file-I/O layer's failure when the format is not installed,
// 0x80004001 when no render node is reachable.
NKRESULT ScriptHost_RequestNetRender(tPROJECT* project, const tSCRIPTNETRENDER* target, bool loopOnly);
// The command line's XMLMESSAGE: its requests run from the frame's queue, as a handed-over message's
// do. 0x80070057 when the text is not one the host takes (not a message, too long, too many
// requests waiting).
[[nodiscard]] NKRESULT ScriptHost_PostXmlMessage(const wchar_t* text);
// Message 1555: runs what an XML message left pending; a failure is shown (context 45).
LRESULT ScriptHost_ProcessPending();

// Notices of long operations (nothing while no script runs).
void ScriptHost_NotifyBusyBegin();
void ScriptHost_NotifyProgress(int percent);
void ScriptHost_NotifyBusyEnd(NKRESULT code);

// Takes and dispatches messages until message id comes: id (its parameters stored), 18 after
// WM_QUIT (posted again), 31 when Esc or WM_CANCELMODE came first.
UINT ScriptHost_WaitForMessage(UINT id, WPARAM* wParam, LPARAM* lParam);
// Waits, dispatching messages, until no background job runs.
void ScriptHost_WaitForJobs();

// The change flush hands both change words to the host first; no script listens for them.
void ScriptHost_SendChanges(uint32_t pending, uint32_t project);
void ScriptHost_FlagChange(int position);
