// File New and File Close: a new, empty project from the new-project defaults (edited first on the
// "New Project" sheet when asked) replaces the current one.
#include "persist/persist.h"

#include <wchar.h>

#include "jobs.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "persist/autosave.h"
#include "persist/new_project.h"
#include "persist/project_mutesolo.h"
#include "preview/video_preview.h"
#include "shell/current_project.h"
#include "shell/mainframe.h"
#include "shell/mainframe_status.h"
#include "shell/shell.h"
#include "transport/transport.h"

NKRESULT NewProject(int withDialog)
{
    Transport_StopAllEntry(1, 1);
    // A background operation in progress is cancelled first, or File New does not happen.
    if (!ConfirmCancelJobs())
        return NK_E_CANCELLED;
    tNEWPROJECTPROPS record = {};
    NewProjectProps_InitDefaults(&record);
    if (withDialog) {
        ProjectProps_ShowEx(g_hFrame, PROPSPAGE_VIDEO, NewProjectProps_LoadIntoSheet, NewProjectProps_ApplyFromSheet,
                            ProjectProps_SaveAsDefaults, &record);
        if (record.bCancelled) {
            NewProjectProps_Free(&record);
            return NK_S_FALSE;
        }
    }
    tPROJECT* p = Project_Create();
    if (!p) {
        NewProjectProps_Free(&record);
        return NK_E_OUTOFMEMORY;
    }
    NewProjectProps_ApplyToProject(&record, p);
    NewProjectProps_Free(&record);
    VideoPreview_PauseRenderers();
    VideoPreview_SetProject(p, 1);
    VideoPreview_ResumeRenderers();

    // The old project goes only once the new one is current.
    ModelHook_ScriptFlagChange(1);
    tPROJECT* previous = App_SetCurrentProject(p);
    ModelHook_ScriptFlagChange(2);
    if (previous) {
        Project_Destroy(previous, 1);
        ModelHook_TrimmerSuspendMedia(p, 1);
    }
    wcsncpy(g_RecordFolder, p->szRecordFolder, 259);
    g_RecordFolder[259] = 0;
    wcscpy(g_RecordFolder2, g_RecordFolder);
    Project_PublishPathName(p);
    // What was autosaved belongs to the project the user just closed.
    Autosave_DeleteOwnFiles();
    Project_CaptureSavedMuteSolo(p);
    VideoPreview_Invalidate(0, 0);
    App_UpdateWindowTitle(p, nullptr);
    App_OrChanges(&g_PendingChanges, GENCHG_DIRTY | 0x80);
    if (g_hFrame)
        UpdateStatusBar();
    return NK_S_OK;
}
