// The File commands of the current project: opening a project file (the Open dialog, a dropped
// file, the command line), saving it under its name or a new one, and asking to save a modified
// project before it is closed or replaced.
#include "shell/file_commands.h"

#include <commdlg.h>
#include <shellapi.h>
#include <wchar.h>

#include <string>

#include "editing/media_drop.h"
#include "framework/helpers.h"
#include "model/app_state.h"
#include "model/project.h"
#include "nkerror.h"
#include "notbuilt.h"
#include "media/media_frame.h"
#include "persist/persist.h"
#include "resources/frame_res.h"
#include "shell/app.h"
#include "shell/cmdline.h"
#include "shell/current_project.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/edl_import_job.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/open_dialog.h"
#include "shell/open_list_kinds.h"
#include "resources/open_res.h"
#include "shell/project_jobs.h"
#include "shell/wait_cursor.h"
#include "media/media.h"
#include "media/open_list.h"
#include "mediapool/mediapool.h"
#include "model/project_lock.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "render/render.h"
#include "render/render_request.h"

namespace {

HWND Owner()
{
    return g_hFrame;
}

const wchar_t* ProjectName(tPROJECT* project)
{
    return project->bUntitled ? project->szPath : Str_FileNamePart(project->szPath);
}

bool EndsWithTov(const wchar_t* path)
{
    size_t n = wcslen(path);
    return n >= 4 && _wcsicmp(path + n - 4, L".tov") == 0;
}

// The question before a save over the project's file drops what this build could not keep of it.
int AskSaveOver(tPROJECT* project, UINT buttons)
{
    wchar_t what[400], text[1200];
    ProjectFile_DescribeUnkept(project->dwUnkept, what, 400);
    Frame_FormatString(text, 1200, IDS_FILE_SAVEOVER, Str_FileNamePart(project->szPath), what);
    return Frame_MsgBox(Owner(), buttons | MB_ICONWARNING | MB_DEFBUTTON2, text);
}

// One box naming the file for a failure; a cancel shows none. What is left to the caller: S_FALSE
// for a failure reported or a cancel.
NKRESULT ReportFailure(NKRESULT hr, int context, const wchar_t* path)
{
    if (hr == NK_E_CANCELLED)
        return NK_S_FALSE;
    if (NK_FAILED(hr)) {
        Frame_ErrorBox(Owner(), MB_ICONEXCLAMATION, context, hr, path, 0);
        return NK_S_FALSE;
    }
    return hr;
}

} // namespace

NKRESULT Cmd_OpenProjectPath(const wchar_t* path)
{
    if (!path || !*path)
        return NK_E_INVALIDARG;
    NKRESULT hr = Project_Open(path, 0, PROJJOB_WAIT, nullptr);
    // A failure leaves the current project as it was; the caller's box names the file.
    if (NK_FAILED(hr))
        return hr;
    // What the file holds and this build cannot keep is told once, now.
    if (hr == NK_S_FEATURESDROPPED && !App_IsUnattended())
        Frame_ErrorBox(Owner(), MB_ICONINFORMATION, FILECTX_OPEN, hr, path, 0);
    return NK_S_OK;
}

NKRESULT Cmd_OpenOrImport(tMAINFRAME*, int import, int mediaOnly)
{
    if (import || mediaOnly)
        return Cmd_ImportMedia(mediaOnly);
    // Projects and media, several at once, in the dialog that tells what each file is.
    tNKLIST* list = nullptr;
    std::wstring chosen;
    NKRESULT hr = OpenDlg_ChooseFiles(Owner(), nullptr, 0, &list, &chosen);
    if (NK_SUCCEEDED(hr)) {
        CWaitCursor wait;
        hr = Cmd_OpenFileList(list);
    }
    OpenList_Destroy(list);
    return ReportFailure(hr, FILECTX_OPEN, chosen.c_str());
}

NKRESULT Cmd_OpenPath(const wchar_t* path)
{
    // What the file is decides: a project opens, a media file goes onto the timeline.
    tNKLIST* one = nullptr;
    NKRESULT hr = Cmd_AddToOpenList(&one, path);
    if (NK_SUCCEEDED(hr))
        hr = Cmd_OpenFileList(one);
    OpenList_Destroy(one);
    return hr;
}

NKRESULT Project_SaveAsDlg(wchar_t* path, int capacity, int* copyMedia)
{
    if (copyMedia)
        *copyMedia = 0;
    if (!path || capacity < 1)
        return NK_E_INVALIDARG;
    wchar_t name[MAX_PATH];
    if (path[0])
        wcsncpy(name, path, MAX_PATH - 1);
    else
        Frame_FormatString(name, MAX_PATH - 5, IDS_FILE_UNTITLED);
    name[MAX_PATH - 5] = 0;
    uint32_t kind = 0;
    int copy = 0;
    tPROJECT* project = g_CurrentProject;
    NKRESULT hr = project ? SaveRender_SaveAsDialog(project, Owner(), name, &kind, &copy) : NK_E_UNEXPECTED;
    if (hr != NK_S_OK)
        return NK_FAILED(hr) ? hr : NK_E_CANCELLED;
    // The events as an EDL text file: nothing more to do here once it is queued.
    if (kind == RENDERKIND_EDL) {
        hr = Project_QueueEdlExport(project, name, 0);
        return NK_FAILED(hr) ? hr : NK_S_FALSE;
    }
    if (!EndsWithTov(name) && wcslen(name) + 4 < MAX_PATH)
        wcscat(name, L".tov");
    // Room for the backup names beside the project.
    if (wcslen(name) + 4 > 259)
        return NK_E_PATHTOOLONG;
    wcsncpy(path, name, capacity - 1);
    path[capacity - 1] = 0;
    if (copyMedia)
        *copyMedia = copy;
    return NK_S_OK;
}

NKRESULT Cmd_SaveProjectAs(tPROJECT* project, const wchar_t* path, wchar_t* chosen)
{
    if (chosen)
        chosen[0] = 0;
    if (!project)
        return NK_E_POINTER;
    wchar_t target[MAX_PATH];
    int copyMedia = 0;
    if (path && *path) {
        wcsncpy(target, path, MAX_PATH - 1);
        target[MAX_PATH - 1] = 0;
    } else {
        wcscpy(target, project->bUntitled ? L"" : project->szPath);
        NKRESULT hr = Project_SaveAsDlg(target, MAX_PATH, &copyMedia);
        if (hr != NK_S_OK)
            return hr;
    }
    if (chosen)
        wcscpy(chosen, target);
    // Saving over its own file what this build could not keep of it drops that: asked first.
    if (!(path && *path) && project->dwUnkept && !project->bUntitled && _wcsicmp(target, project->szPath) == 0 &&
        !App_IsUnattended() && AskSaveOver(project, MB_YESNO) != IDYES)
        return NK_E_CANCELLED;
    if (copyMedia) {
        // The copies go beside the project.
        int trim = 0;
        double extra = 2.0;
        if (!CopyMediaDlg_Run(Owner(), &trim, &extra))
            return NK_E_CANCELLED;
        if (trim)
            return Cmd_SaveProjectTrimmed(project, target, static_cast<int64_t>(extra * 10000000.0 + 0.5),
                                          (path && *path) ? JOBCTX_SAVE_CMDLINE : JOBCTX_SAVE);
    }
    return Cmd_SaveProjectTo(project, target, copyMedia, (path && *path) ? JOBCTX_SAVE_CMDLINE : JOBCTX_SAVE);
}

// A file at the path that is not a project file of this version (an older project, or another
// file) is replaced only when the user agrees; an unattended run asks nobody.
bool MayReplace(const wchar_t* path)
{
    if (App_IsUnattended())
        return true;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    const bool older = ProjectFile_IsOlderOrForeign(file) != 0;
    CloseHandle(file);
    if (!older)
        return true;
    wchar_t text[600];
    Frame_FormatString(text, 600, IDS_FILE_OLDERPROJECT);
    return Frame_MsgBox(nullptr, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, text) == IDYES;
}

NKRESULT Cmd_SaveProjectTo(tPROJECT* project, const wchar_t* path, int copyMedia, int context)
{
    if (!project || !path || !*path)
        return NK_E_INVALIDARG;
    if (!MayReplace(path))
        return NK_E_CANCELLED;
    if (copyMedia) {
        wchar_t folder[MAX_PATH];
        wcsncpy(folder, path, MAX_PATH - 1);
        folder[MAX_PATH - 1] = 0;
        wchar_t* name = const_cast<wchar_t*>(Str_FileNamePart(folder));
        *name = 0;
        NKRESULT copied = Project_QueueMediaCopy(project, folder);
        // A copy that failed was reported; the project is saved all the same, with its media where
        // they were.
        if (NK_FAILED(copied) && copied != NK_E_CANCELLED)
            ReportFailure(copied, FILECTX_SAVE, path);
        if (copied == NK_E_CANCELLED)
            return copied;
    }
    NKRESULT hr = Project_QueueSave(project, path, context, PROJJOB_WAIT, nullptr);
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

NKRESULT Cmd_SaveProjectTrimmed(tPROJECT* project, const wchar_t* path, int64_t margin, int context)
{
    if (!project || !path || !*path || margin < 0)
        return NK_E_INVALIDARG;
    if (!MayReplace(path))
        return NK_E_CANCELLED;
    wchar_t folder[MAX_PATH];
    wcsncpy(folder, path, MAX_PATH - 1);
    folder[MAX_PATH - 1] = 0;
    *const_cast<wchar_t*>(Str_FileNamePart(folder)) = 0;
    // The project is saved only once it plays the copies.
    NKRESULT hr = Project_SaveTrimmedCopies(project, folder, margin);
    if (NK_FAILED(hr))
        return hr;
    hr = Project_QueueSave(project, path, context, PROJJOB_WAIT, nullptr);
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

NKRESULT Cmd_RenderAs(tPROJECT* project)
{
    if (!project)
        return NK_E_POINTER;
    wchar_t path[MAX_PATH];
    wcscpy(path, project->bUntitled ? L"" : project->szPath);
    uint32_t kind = 0;
    int copy = 0;
    NKRESULT hr = SaveRender_Run(project, Owner(), path, &kind, &copy);
    // Nothing to render: the project can still be saved.
    if (hr == NK_S_NOTHINGTORENDER)
        return Cmd_SaveCommand(project, 1);
    if (NK_FAILED(hr))
        return ReportFailure(hr, FILECTX_RENDER, path);
    if (kind == RENDERKIND_PROJECT)
        return ReportFailure(Cmd_SaveProjectTo(project, path, copy, JOBCTX_SAVE), FILECTX_SAVE, path);
    if (kind == RENDERKIND_EDL)
        return ReportFailure(Project_QueueEdlExport(project, path, 0), FILECTX_SAVE, path);
    return hr;
}

NKRESULT Cmd_SaveProject(tPROJECT* project, wchar_t* chosen)
{
    if (chosen)
        chosen[0] = 0;
    if (!project)
        return NK_E_POINTER;
    if (project->bUntitled || project->bForeignFile)
        return Cmd_SaveProjectAs(project, nullptr, chosen);
    // Saving over a file that held more than this build keeps drops it: asked first.
    if (project->dwUnkept && !App_IsUnattended()) {
        switch (AskSaveOver(project, MB_YESNOCANCEL)) {
        case IDYES: break;
        case IDNO: return Cmd_SaveProjectAs(project, nullptr, chosen);
        default: return NK_E_CANCELLED;
        }
    }
    return Cmd_SaveProjectAs(project, project->szPath, chosen);
}

NKRESULT Cmd_SaveCommand(tPROJECT* project, int saveAs)
{
    wchar_t chosen[MAX_PATH];
    NKRESULT hr = saveAs ? Cmd_SaveProjectAs(project, nullptr, chosen) : Cmd_SaveProject(project, chosen);
    return ReportFailure(hr, FILECTX_SAVE, chosen);
}

int Project_QuerySaveChanges(int ask, int)
{
    tPROJECT* project = g_CurrentProject;
    if (!project || !Project_IsDirty(project))
        return 1;
    // An unattended run saves only what its command line names: the changes go unsaved. With a
    // window they may be the user's own, made while the line ran: their loss ends the run with 2,
    // and it is told (in a box that waits for nobody: to the notify window).
    if (App_IsUnattended()) {
        if (!(g_AppFlags & APPF_NOWINDOW)) {
            CmdLine_NoteOutcome(NK_E_FAIL);
            wchar_t text[600];
            Frame_FormatString(text, 600, IDS_FILE_CHANGESNOTSAVED, ProjectName(project));
            Frame_MsgBox(Owner(), MB_OK | MB_ICONEXCLAMATION, text);
        }
        return 1;
    }
    wchar_t text[600];
    Frame_FormatString(text, 600, IDS_FILE_SAVECHANGES, ProjectName(project));
    UINT buttons = ask ? MB_YESNOCANCEL : MB_YESNO;
    switch (Frame_MsgBox(Owner(), buttons | MB_ICONQUESTION, text)) {
    case IDYES: {
        wchar_t chosen[MAX_PATH];
        NKRESULT hr = Cmd_SaveProject(project, chosen);
        if (hr == NK_E_CANCELLED)
            return 0;
        if (NK_FAILED(hr)) {
            ReportFailure(hr, FILECTX_SAVE, chosen);
            return 0;
        }
        return 1;
    }
    case IDNO: return 1;
    default: return 0;
    }
}

namespace {

// The window the user works in belongs to this program.
bool AppIsForeground()
{
    DWORD process = 0;
    HWND foreground = GetForegroundWindow();
    return foreground && GetWindowThreadProcessId(foreground, &process) && process == GetCurrentProcessId();
}

} // namespace

NKRESULT Cmd_AddToOpenList(tNKLIST** list, const wchar_t* path)
{
    if (!path || !*path)
        return NK_E_INVALIDARG;
    // A project file that does not read as one still opens as a project: its error names the file.
    return OpenList_AddEntry(list, path, 0, 0, -1, 0, OPENLIST_NODATA, EndsWithTov(path) ? OPENKIND_PROJECT : 0, 0);
}

NKRESULT Cmd_OpenFileList(tNKLIST* list)
{
    return Cmd_OpenFileListTo(list, 0);
}

NKRESULT Cmd_OpenFileListTo(tNKLIST* list, int mediaOnly)
{
    if (!OpenList_GetCount(list))
        return list ? NK_S_FALSE : NK_S_OK;
    // Modules that register themselves are asked about and leave the list; CD tracks become files.
    // (Each tells its own failures: a track that was not extracted keeps its result in its entry.)
    (void)OpenList_RegisterPlugIns(list, Owner());
    (void)OpenList_ExtractCdTracks(list, Owner());
    const int32_t count = OpenList_GetCount(list);
    NKRESULT result = count ? NK_S_FALSE : NK_S_OK;
    tPROJECT* project = nullptr;
    bool undoOpen = false, added = false;
    // Of several files, each one that does not open is named with the box.
    auto failed = [&](const tOPENLISTENTRY* e, NKRESULT hr) {
        if (count > 1 && NK_FAILED(hr) && hr != NK_E_CANCELLED) {
            wchar_t text[800];
            Frame_FormatString(text, 800, IDS_OPEN_FILEFAILED, e->szPath);
            NkErrorHandler_DetailsAddString(hr, L"%s", text);
        }
    };
    for (int32_t i = 0; i < count; ++i) {
        tOPENLISTENTRY* e = OpenList_GetEntry(list, i);
        if (!e)
            continue;
        if (e->nKind == OPENKIND_UNSNIFFED)
            e->hrResult = OpenList_SniffPath(e->szPath, &e->nKind, e);
        if (NK_FAILED(e->hrResult)) {
            result = e->hrResult;
            failed(e, result);
            continue;
        }
        switch (e->nKind) {
        case OPENKIND_PROJECT:
            // Importing media never replaces the project.
            result = mediaOnly ? NK_E_NOTIMPL : Cmd_OpenProjectPath(e->szPath);
            failed(e, result);
            break;
        case OPENKIND_EDL_OWN:
        case OPENKIND_EDL_CMX_PREMIERE:
        case OPENKIND_EDL_CMX:
        case OPENKIND_EDL_KWT_PREMIERE:
        case OPENKIND_EDL_KWT:
            // Into the project current now: one the list opened before it, or the user's. A list
            // replaces every event, which importing media never does.
            result = mediaOnly ? NK_E_NOTIMPL : Edl_QueueImportJob(e->szPath, g_CurrentProject, e->nKind);
            failed(e, result);
            break;
        case OPENKIND_DISCLAYOUT:
            // A disc-layout project becomes a new, untitled project.
            result = mediaOnly ? NK_E_NOTIMPL : CdProject_OpenAsProject(e->szPath);
            failed(e, result);
            break;
        case OPENKIND_MEDIA:
        case OPENKIND_AUDIO:
        case OPENKIND_VIDEO:
        case OPENKIND_AUDIOVIDEO: {
            // Media go onto the main timeline at the cursor, each its own step; without a timeline
            // they join the project's pool, all of one list in one undo step.
            if (const NKRESULT placed = mediaOnly ? NK_S_FALSE : TrackView_AddMediaEntry(e); placed != NK_S_FALSE) {
                result = placed;
                break;
            }
            if (!project)
                project = g_CurrentProject;
            if (!project) {
                result = NK_E_UNEXPECTED;
                break;
            }
            if (!undoOpen && NK_SUCCEEDED(EditTx_Begin(project, EDITKIND_ADDFILES, L"OpenList_OpenFiles"))) {
                undoOpen = true;
                EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
            }
            tMEDIA* media = nullptr;
            int32_t fresh = 0;
            {
                CProjectLock lock(project, 1);
                result = MediaPool_FindOrOpen(&project->mediaPool, e->szPath, &media, 0, &fresh);
            }
            if (NK_SUCCEEDED(result) && fresh) {
                added = true;
                EditTx_MarkDirty(project);
            }
            if (NK_SUCCEEDED(result) && media) {
                // A new image sequence asks for its settings inside this step.
                if ((media->dwFlags & MEDIAF_IMAGESEQUENCE) && !(media->dwFlags & MEDIAF_RATECONFIRMED)
                    && !App_IsUnattended())
                    MediaProperties_Show(Owner(), media, 0);
                Media_QueueLoopAnalysis(media);
                if (Media_WantsPeaksOnArrival() && AppIsForeground())
                    Media_BuildMissingPeaks(media);
            }
            failed(e, result);
            break;
        }
        case OPENKIND_ZIP:
            // Extracted where the user says; the project inside opens.
            result = mediaOnly ? NK_E_NOTIMPL : OpenList_OpenZipArchive(Owner(), e->szPath);
            failed(e, result);
            break;
        default:
            // Disc layouts and plug-ins are not opened by this build.
            result = Service_NotBuilt();
            failed(e, result);
            break;
        }
    }
    if (undoOpen)
        (void)EditTx_End(project, 0);
    if (added)
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return result;
}

NKRESULT Cmd_ReportFailure(NKRESULT hr, int context, const wchar_t* path)
{
    return ReportFailure(hr, context, path);
}
