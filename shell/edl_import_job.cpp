// Opening an edit decision list into the current project: the import runs on the user-interface
// thread once the jobs queued before it are done (so that a project opened first is the one the list
// goes into), then the changes are delivered, the missing media are offered and the loops analysed.
// What could not be imported, and what stayed offline, is told in one box.
#include "shell/edl_import_job.h"

#include <wchar.h>

#include <vector>

#include "editing/tools.h"
#include "framework/helpers.h"
#include "jobs.h"
#include "media/media.h"
#include "media/open_list.h"
#include "model/app_state.h"
#include "model/project_media.h"
#include "nkerror.h"
#include "persist/edl_import.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "shell/app_loop.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/missing_media.h"
#include "timeline/timeline.h"
#include "transport/transport.h"
#include "shell/wait_cursor.h"

namespace {

// The media of the pool that are offline and not yet left so: the ones the list brought.
std::vector<tMEDIA*> OfflineMedia(tPROJECT* project)
{
    std::vector<tMEDIA*> out;
    tMEDIAPOOL* pool = &project->mediaPool;
    if (!pool->bTree)
        return out;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool); n = MediaPoolIter_Next(pool, n))
        if (n->pMedia && (n->pMedia->dwFlags & MEDIAF_OFFLINE) && !(n->pMedia->dwFlags & MEDIAF_LEFTOFFLINE))
            out.push_back(n->pMedia);
    return out;
}

// The jobs queued before the list run first.
void WaitForQueuedJobs()
{
    while (IsJobRunning()) {
        PumpMessages();
        if (IsJobRunning())
            MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

} // namespace

NKRESULT Edl_ImportFile(const wchar_t* path, tPROJECT* project, int32_t kind)
{
    if (!path || !*path || !project)
        return NK_E_INVALIDARG;
    if (kind < OPENKIND_EDL_OWN || kind > OPENKIND_EDL_KWT)
        return OPENLIST_E_CANNOTOPEN;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    NKRESULT hr;
    {
        CWaitCursor wait;
        hr = kind == OPENKIND_EDL_OWN ? Edl_Import(file, path, project, nullptr)
                                      : CmxEdl_Import(file, path, project, kind, nullptr);
    }
    CloseHandle(file);
    return hr;
}

NKRESULT Edl_QueueImportJob(const wchar_t* path, tPROJECT* project, int32_t kind)
{
    if (!project)
        return NK_E_UNEXPECTED;
    WaitForQueuedJobs();
    Transport_StopAllEntry(1, 1);
    NkErrorHandler_DetailsInit();
    // The list and the answers about its missing media are one step: a cancel of either takes the
    // whole import back, and the project is as it was before.
    const wchar_t* name = Str_FileNamePart(path);
    const bool step = EditTx_Begin(project, EDITKIND_IMPORTEDL, name) == NK_S_OK;
    NKRESULT hr = Edl_ImportFile(path, project, kind);
    if (NK_FAILED(hr) && hr != NK_E_CANCELLED) {
        if (step)
            (void)EditTx_End(project, 0);
        return hr;
    }
    App_FlushChangesForced();
    if (g_MainTrackView)
        TrackView_ClearEventSelection(g_MainTrackView);
    // Media the list names that are not where it says are offered now; what stays offline is named
    // with the lines that could not be read.
    const std::vector<tMEDIA*> missing = OfflineMedia(project);
    const NKRESULT resolved = hr == NK_E_CANCELLED ? NK_E_CANCELLED : Project_ResolveMissingMedia(project);
    if (hr == NK_E_CANCELLED || resolved == NK_E_CANCELLED) {
        if (step)
            (void)EditTx_End(project, 1);
        NkErrorHandler_DetailsInit();
        App_OrChanges(&g_PendingChanges, static_cast<uint32_t>(CHG_MEDIAPOOL) | GENCHG_DIRTY);
        App_FlushChangesForced();
        return NK_E_CANCELLED;
    }
    if (step)
        (void)EditTx_End(project, 0);
    for (tMEDIA* m : missing)
        if (m->dwFlags & MEDIAF_OFFLINE) {
            wchar_t text[520] = L"";
            NKRESULT code = NK_E_NOTFOUND;
            Media_GetError(m, &code, text, 520);
            NkErrorHandler_DetailsAddString(NK_E_NOTFOUND, L"%s\r\n%s", text, m->szPath);
        }
    Project_QueueLoopAnalysis(project);
    App_OrChanges(&g_PendingChanges, static_cast<uint32_t>(CHG_MEDIAPOOL) | GENCHG_DIRTY);
    if (NkErrorHandler_DetailsGetCount() > 0 && !(g_AppFlags & APPF_NOWINDOW))
        Frame_ErrorBox(g_hFrame, MB_ICONWARNING, EDLCTX_IMPORT, hr == NK_S_OK ? NK_S_MEDIAOFFLINE : hr, path, 0);
    return hr;
}
