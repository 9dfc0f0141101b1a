// The shell's services to the disc commands (the frame's modal cover, opening extracted files, the
// Preferences sheet at its CD Settings page) and opening a CD project file as a new project.
#include "render/cd.h"

#include <string>

#include "include/project.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nkerror.h"
#include "persist/persist.h"
#include "persist/project_mutesolo.h"
#include "persist/undo_buffer.h"
#include "preview/video_preview.h"
#include "render/render.h"
#include "resources/command_ids.h"
#include "shell/app.h"
#include "shell/current_project.h"
#include "shell/file_commands.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_status.h"
#include "shell/missing_media.h"
#include "shell/preferences.h"
#include "shell/shell.h"
#include "shell/wait_cursor.h"
#include "transport/transport.h"

// Connects the disc commands to the shell and opens a CD project file as a new, untitled project.
// The first function fills a table of callbacks and hands it to the CD layer, which can then reach
// the frame, the open command and the Preferences sheet. The second reads the file into a separate
// project and makes it current only once the read has succeeded. Until that point a failure leaves
// the current project in place.
void App_InstallCdHooks()
{
    tCDSHELLHOOKS hooks = {};
    // The frame is tested at each call, not at installation, so the hooks may be installed before
    // it exists.
    hooks.pfnBeginModalCover = [] {
        if (g_MainFrame)
            MainFrame_BeginModalCover(g_MainFrame);
    };
    hooks.pfnEndModalCover = [] {
        if (g_MainFrame)
            MainFrame_EndModalCover(g_MainFrame);
    };
    hooks.pfnOpenFile = Cmd_OpenPath;
    hooks.pfnShowCdSettings = [](HWND owner) { (void)ShowPreferences(owner, &g_Prefs, PREFPAGE_CDSETTINGS); };
    Cd_SetShellHooks(&hooks);
}

// Returns the reader's own code on success; the steps after the read never change it.
NKRESULT CdProject_OpenAsProject(const wchar_t* path)
{
    if (!path || !*path)
        return NK_E_INVALIDARG;
    if (!Project_QuerySaveChanges(1, 0))
        return NK_E_CANCELLED;
    Transport_StopAllEntry(1, 1);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    tPROJECT* p = Project_Create();
    if (!p) {
        CloseHandle(file);
        return NK_E_OUTOFMEMORY;
    }
    {
        // Empties the new project so that it holds only what the file brings. The last track goes
        // first, and the count is read again each round.
        CProjectLock lock(p, 1);
        while (p->pTracks && p->pTracks->nCount > 0)
            (void)Track_Remove(p, static_cast<tTRACK**>(p->pTracks->pItems)[p->pTracks->nCount - 1], 1);
    }
    NkErrorHandler_DetailsInit();
    bool missing = false;
    NKRESULT hr;
    {
        CWaitCursor wait;
        hr = CdProject_Read(file, path, p, &missing);
    }
    CloseHandle(file);
    // The new project is not yet shown or current, so destroying it is all the undoing needed.
    if (NK_FAILED(hr)) {
        Project_Destroy(p, 1);
        return hr;
    }
    // Untitled, named after the file: a save asks for a name.
    std::wstring stem = path;
    // Only a dot after the last separator starts an extension: in "C:\a.b\disc" the dot is at 4
    // and the backslash at 6, so nothing is cut.
    const size_t dot = stem.rfind(L'.');
    if (dot != std::wstring::npos && stem.find_last_of(L"\\/") < dot)
        stem.resize(dot);
    lstrcpynW(p->szPath, stem.c_str(), MAX_PATH);
    p->bUntitled = 1;
    VideoPreview_PauseRenderers();
    VideoPreview_SetProject(p, 1);
    VideoPreview_ResumeRenderers();
    ModelHook_ScriptFlagChange(1);
    tPROJECT* previous = App_SetCurrentProject(p);
    ModelHook_ScriptFlagChange(2);
    // The old project goes last, when the preview and the current project already point to the new
    // one.
    if (previous) {
        Project_Destroy(previous, 1);
        ModelHook_TrimmerSuspendMedia(p, 1);
    }
    Project_CaptureSavedMuteSolo(p);
    if (missing)
        (void)Project_ResolveMissingMedia(p);
    tNKLIST* layout = nullptr;
    {
        CProjectLock lock(p, 0);
        layout = Project_GetCdTracks(p);
    }
    if (!CdLayout_AlignToSectors(layout, 1, 1))
        Project_SetModified(p, 1);
    if (g_hFrame)
        SendMessageW(g_hFrame, WM_COMMAND, ID_OPTIONS_RULER_FORMAT_CD_TIME, 0);
    VideoPreview_Invalidate(0, 0);
    App_UpdateWindowTitle(p, nullptr);
    App_OrChanges(&g_PendingChanges, GENCHG_DIRTY | 0x80 | 0x200);
    if (g_hFrame)
        UpdateStatusBar();
    // A read that succeeded may still have left details; they are shown as a warning, except in a
    // run without a window.
    if (NkErrorHandler_DetailsGetCount() > 0 && !(g_AppFlags & APPF_NOWINDOW))
        Frame_ErrorBox(g_hFrame, MB_ICONWARNING, 5, hr, path, 0);
    return hr;
}
