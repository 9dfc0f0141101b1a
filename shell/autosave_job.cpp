// Autosave from the shell's side: the 1,000 ms check of whether it is time, the background job that
// writes the current project to the temporary folder, and the restore offer at start-up.
#include "shell/autosave_job.h"

#include <wchar.h>

#include <vector>

#include "include/prefs.h"
#include "jobs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "nkprintf.h"
#include "persist/autosave.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "resources/frame_res.h"
#include "shell/dispatch.h"
#include "shell/file_commands.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/project_jobs.h"
#include "transport/transport.h"

namespace {

struct tAUTOSAVEJOB {
    tBGFILEJOB   head;
    tPROJECT*    project;
    int32_t      value;
    HWND         focus;          // had the keyboard focus when the job was queued
    tPROJFILEJOB file;
};

void OnProgress(void* context, int32_t percent)
{
    SetJobProgress(static_cast<tBGJOB*>(context), percent);
}

// The user is editing on the timeline or in the Trimmer, not typing in a dialog or another window.
bool FocusInEditor()
{
    return g_MainFrame && (Dispatch_FocusIn(g_MainFrame->timelineWindow)
                           || Dispatch_FocusIn(Dispatch_SlotWindow(g_MainFrame, SLOT_TRIMMER)));
}

NKRESULT SaveJob(tBGJOB* head, int phase)
{
    auto* job = reinterpret_cast<tAUTOSAVEJOB*>(head);
    if (phase == 0)
        return Autosave_WriteFile(job->project, job->head.path, g_Prefs.projectBackups ? 1 : 0, &job->file);
    // The interval counts from the end of the save.
    if (job->focus && IsWindow(job->focus))
        SetFocus(job->focus);
    Autosave_MarkDone(GetTickCount());
    return head->result;
}

int Message(UINT style, const wchar_t* text)
{
    return Frame_MsgBox(g_hFrame, style, text);
}

} // namespace

bool Autosave_IsDue()
{
    if (!g_Prefs.enableAutoSave)
        return false;
    const DWORD now = GetTickCount();
    if (!Autosave_IntervalPassed(now))
        return false;
    // Never in the middle of something: a drag, an undo run, a recording, a job, playback, a dialog.
    if ((g_AppFlags & (APPF_INITCOMPLETE | APPF_ACTIVE)) != (APPF_INITCOMPLETE | APPF_ACTIVE) ||
        (g_AppFlags & (APPF_UNDOJOB | APPF_UNDOWRITING | APPF_RECORDING)) || GetCapture())
        return false;
    if (g_BusyCount.load(std::memory_order_acquire) > 0 || IsJobRunning() || Transport_IsPlaying())
        return false;
    if (!FocusInEditor())
        return false;
    Autosave_MarkDone(now);
    return true;
}

NKRESULT Autosave_QueueSave(tPROJECT* project)
{
    if (!project || !UndoBuffer_GetAutosaveFlag(Project_GetUndoManager(project)))
        return 1;
    wchar_t path[MAX_PATH];
    Autosave_FormatPath(path, MAX_PATH, GetCurrentProcessId(), AUTOSAVEPATH_FILE, nullptr);
    UndoBuffer_ClearAutosaveFlag(Project_GetUndoManager(project));
    return Autosave_CreateJob(project, path, 0);
}

NKRESULT Autosave_CreateJob(tPROJECT* project, const wchar_t* path, int value)
{
    auto* job = reinterpret_cast<tAUTOSAVEJOB*>(CreateJob(sizeof(tAUTOSAVEJOB)));
    if (!job)
        return NK_E_OUTOFMEMORY;
    tBGJOB* head = &job->head.head;
    head->run = SaveJob;
    head->title = IDS_JOB_SAVING;
    head->errorContext = JOBCTX_SAVE;
    head->flags |= JOBF_MODAL | JOBF_REPORT | JOBF_NAMEDFILE;
    wcsncpy(job->head.path, path, MAX_PATH - 1);
    job->head.path[MAX_PATH - 1] = 0;
    job->project = project;
    job->value = value;
    job->focus = GetFocus();
    job->file.pFlags = reinterpret_cast<volatile LONG*>(&head->flags);
    job->file.pfnSetProgress = OnProgress;
    job->file.pContext = job;
    const NKRESULT hr = QueueJob(head);
    if (NK_FAILED(hr))
        FreeJob(head);
    return NK_FAILED(hr) ? hr : 1;
}

NKRESULT Autosave_OfferRestore()
{
    if (!g_Prefs.enableAutoSave || (g_AppFlags & APPF_NOWINDOW))
        return 1;
    std::vector<DWORD> instances;
    NKRESULT hr = Autosave_ListInstances(&instances);
    if (NK_FAILED(hr))
        return hr;
    wchar_t orphan[MAX_PATH];
    if (!Autosave_FindOrphan(nullptr, instances, orphan, MAX_PATH) || GetFileAttributesW(orphan) == INVALID_FILE_ATTRIBUTES)
        return 1;
    wchar_t backup[MAX_PATH + 8];
    Autosave_BackupPath(orphan, backup, MAX_PATH + 8);
    const wchar_t* offered = orphan;
    int verdict = Autosave_CheckFile(orphan, nullptr);
    bool fromBackup = false;
    // A save cut short by the end of the run leaves the one before it as the backup.
    if (verdict == AUTOSAVEFILE_DAMAGED && GetFileAttributesW(backup) != INVALID_FILE_ATTRIBUTES) {
        const int older = Autosave_CheckFile(backup, nullptr);
        if (older == AUTOSAVEFILE_WHOLE || older == AUTOSAVEFILE_OLDER) {
            verdict = older;
            offered = backup;
            fromBackup = true;
        }
    }
    wchar_t text[2048], part[1024];
    if (verdict == AUTOSAVEFILE_DAMAGED || verdict == AUTOSAVEFILE_NEWER) {
        // Nothing of it is opened; it is kept aside for the user and not offered again.
        wchar_t kept[MAX_PATH] = L"";
        if (NK_FAILED(Autosave_MoveToRestored(orphan, nullptr, kept, MAX_PATH)))
            DeleteFileW(orphan);
        DeleteFileW(backup);
        Frame_FormatString(text, 2048, verdict == AUTOSAVEFILE_NEWER ? IDS_AUTOSAVE_NEWER : IDS_AUTOSAVE_DAMAGED,
                           kept[0] ? kept : orphan);
        Message(MB_OK | MB_ICONEXCLAMATION, text);
        return 1;
    }
    Frame_FormatString(text, 2048, IDS_AUTOSAVE_OFFER);
    if (fromBackup) {
        Frame_FormatString(part, 1024, IDS_AUTOSAVE_FROMBACKUP);
        wcsncat(text, part, 2047 - wcslen(text));
    }
    if (verdict == AUTOSAVEFILE_OLDER) {
        Frame_FormatString(part, 1024, IDS_AUTOSAVE_OLDER);
        wcsncat(text, part, 2047 - wcslen(text));
    }
    if (Message(MB_YESNO | MB_ICONEXCLAMATION, text) != IDYES) {
        DeleteFileW(orphan);
        DeleteFileW(backup);
        return 1;
    }
    wchar_t restored[MAX_PATH];
    if (NK_FAILED(Autosave_MoveToRestored(offered, nullptr, restored, MAX_PATH)))
        return 1;
    DeleteFileW(fromBackup ? orphan : backup);
    hr = Project_Open(restored, 0, PROJJOB_WAIT, nullptr);
    if (NK_FAILED(hr)) {
        // The current project stays as it was; the copy stays for the user.
        Cmd_ReportFailure(hr, FILECTX_OPEN, restored);
        return 1;
    }
    // Restored work is not saved anywhere of the user's yet.
    if (g_CurrentProject)
        Project_SetDirtyFlag(g_CurrentProject, 1);
    App_OrChanges(&g_PendingChanges, GENCHG_DIRTY);
    return 0;
}
