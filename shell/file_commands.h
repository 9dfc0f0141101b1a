// The File commands of the current project: open, save, save as, and the question before a
// modified project is closed or replaced.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "include/project.h"
#include "nklist.h"
#include "result.h"

struct tMAINFRAME;

// Error-box contexts of opening and saving.
enum : int {
    FILECTX_OPEN = 22,
    FILECTX_SAVE = 23,
    FILECTX_RENDER = 7,
};

// Opens a project file as the current project (asking first to save a modified one). A failure
// leaves the current project as it was; the caller reports it.
NKRESULT Cmd_OpenProjectPath(const wchar_t* path);
// Saves under the project's own name (Save As for an untitled or foreign project); a project read
// with content this build drops asks before saving over its file. chosen (MAX_PATH, may be null)
// gets the file written to, for the report of a failure.
NKRESULT Cmd_SaveProject(tPROJECT* project, wchar_t* chosen);
// Saves under path, or under a name the Save As dialog asks for when path is null or empty.
NKRESULT Cmd_SaveProjectAs(tPROJECT* project, const wchar_t* path, wchar_t* chosen);
// Saves under path as Save As does: with copyMedia the project's media are first copied into
// the path's folder (a job of their own) and the project plays the copies.
NKRESULT Cmd_SaveProjectTo(tPROJECT* project, const wchar_t* path, int copyMedia, int context);
// Save As with trimmed copies: the used stretches of the media (widened by margin, 100-ns units)
// copied beside path and played by the project, then the project saved there. A failed or
// cancelled copy leaves the project and its file as they were.
NKRESULT Cmd_SaveProjectTrimmed(tPROJECT* project, const wchar_t* path, int64_t margin, int context);
// File Render As: the Save dialog with the template pane; a media file renders as a job. A project
// with nothing to render gets Save As. S_FALSE after a reported failure or a cancel.
NKRESULT Cmd_RenderAs(tPROJECT* project);
// File Save (saveAs 0) and File Save As: a failure gets one box naming the file; S_FALSE then,
// and for a cancel.
NKRESULT Cmd_SaveCommand(tPROJECT* project, int saveAs);
// The Save As dialog for a project file: path in (the start name) and out; copyMedia (may be
// null) gets the choice to copy the media with the project. 0x8004E00C when cancelled,
// 0x8004E00D when the path leaves no room for the backup names.
NKRESULT Project_SaveAsDlg(wchar_t* path, int capacity, int* copyMedia = nullptr);
// Adds a path to an open list as the command line and drops do (a ".tov" file as a project).
NKRESULT Cmd_AddToOpenList(tNKLIST** list, const wchar_t* path);
// Opens a CD project file as a new, untitled project named after it (the current one is offered
// for saving first: 0x8004E00C when the user cancels); its ruler shows CD time.
NKRESULT CdProject_OpenAsProject(const wchar_t* path);
// Opens a file the user chose: a project, or media onto the main timeline.
NKRESULT Cmd_OpenPath(const wchar_t* path);
// Opens an open list: its project as the current project, its media into the current project's
// pool (one undo step). The result of the last entry opened.
NKRESULT Cmd_OpenFileList(tNKLIST* list);
// The same; with mediaOnly the media join the project's pool (not the timeline) and projects are
// refused (0x80004001).
NKRESULT Cmd_OpenFileListTo(tNKLIST* list, int mediaOnly);
// File > Import Media: the Open dialog titled "Import Media", several files at once; what was chosen
// opens as an open list (media only: into the project's pool). S_FALSE when cancelled.
NKRESULT Cmd_ImportMedia(int mediaOnly);
// File > Download Media: the service's media chosen in a dialog, downloaded as a job and added to
// the project's media pool.
NKRESULT Cmd_DownloadMedia(tMAINFRAME* frame);
// One box naming the file for a failure (none for a cancel); S_FALSE then, else the result.
NKRESULT Cmd_ReportFailure(NKRESULT hr, int context, const wchar_t* path);
// Files dropped on the frame (shell/frame_drop.cpp): opened as an open list; a drop of nothing
// that could be opened gets one box.
void MainFrame_OnDropFiles(HWND frame, HDROP drop);
