#include "shell/app_programs.h"

#include <wchar.h>

#include <vector>

#include "jobs.h"
#include "media/media.h"
#include "model/project_lock.h"
#include "shell/app_loop.h"
#include "shell/missing_media.h"
#include "shell/shell.h"
#include "transport/transport.h"

int App_RunProgram(const wchar_t* commandLine, int)
{
    if (!commandLine)
        return 0;
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(commandLine, commandLine + wcslen(commandLine) + 1);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si,
                        &pi))
        return 0;
    WaitForInputIdle(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return 1;
}

bool App_CanReleaseMedia()
{
    return !IsJobRunning() && Transport_IsStopped();
}

namespace {

// Under the project's exclusive lock, drops the unused media of the application pool and, when asked,
// closes the files of the rest.
void TrimAppPool(tPROJECT* project, bool closeFiles)
{
    CProjectLock lock(project, 1);
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    if (!pool)
        return;
    MediaPool_RemoveUnused(pool);
    if (closeFiles)
        MediaPool_CloseAllFiles(pool);
}

} // namespace

int App_ReleaseProjectMedia(tPROJECT* project)
{
    TrimAppPool(project, true);
    App_OrChanges(&g_PendingChanges, 0x8061);
    return App_FlushChangesForced();
}

void App_DropUnusedMedia(tPROJECT* project)
{
    TrimAppPool(project, false);
}

NKRESULT App_ReopenOfflineMedia(tPROJECT* project)
{
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    if (!project || !pool)
        return NK_S_FALSE;
    NKRESULT hr;
    {
        HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        CProjectLock lock(project, 1);
        // The files closed while another program was active open again; one that went away meanwhile
        // is dealt with as after opening the project.
        hr = MediaPool_ReopenOffline(pool);
        NKRESULT missing = Project_ResolveMissingMedia(project);
        if (NK_FAILED(missing))
            hr = missing;
        SetCursor(cursor);
    }
    App_OrChanges(&g_PendingChanges, 0x20);
    App_OrChanges(project->pChangeWord, 0x8041);
    return hr;
}

