#include "shell/current_project.h"
#include "framework/helpers.h"

#include <stdio.h>
#include <wchar.h>

#include "include/track.h"
#include "model/bus_strips.h"
#include "mixer/mixer.h"
#include "model/project.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "shell/shell.h"
#include "preview/video_preview.h"
#include "transport/extctl.h"
#include "transport/transport.h"

tTIMEFORMAT g_AppTimeFormat;

namespace {

tTIMEFORMAT g_SharedTimeFormat;

} // namespace

tPROJECT* App_SetCurrentProject(tPROJECT* project)
{
    tPROJECT* previous = g_CurrentProject;
    // No frame of the old project is being drawn while the current one changes, and no surface
    // hears of the change half made.
    ExtCtl_SetSuspended(1);
    VideoPreview_PauseRenderers();
    g_CurrentProject = project;
    StatusBar_RecomputeRecordTime();
    g_PendingChanges.store(static_cast<LONG>(0xFFFFFFFF));
    g_ProjectChanges.store(static_cast<LONG>(0xFFFFFFFF));
    if (previous && previous != project)
        previous->pChangeWord = &previous->nOwnChanges;
    if (project) {
        project->pChangeWord = &g_ProjectChanges;
        project->nOwnChanges.store(0);
        g_AppTimeFormat = project->timeFormat;
        if (g_hFrame)
            App_UpdateWindowTitle(project, nullptr);
        App_OrChanges(project->pChangeWord, PCHG_SOLOMUTE | PCHG_TRACKORDER);
        if (project != previous)
            BusModel_SwitchProject(project, previous);
        // The panner's track or strip belongs to the old project.
        SurroundPanner_ResetTarget();
        // The video bus row is rebuilt for the new current project.
        if (tTRACK* ruler = Project_GetVideoRulerTrack(project)) {
            ruler->dwFlags |= TRKF_CONTENTCHANGED;
            App_OrChanges(project->pChangeWord, PCHG_VIDEO);
        }
    }
    VideoPreview_AttachProject(project);
    VideoPreview_ResumeRenderers();
    ExtCtl_SetSuspended(0);
    // Surfaces walk the new project's tracks and strips again.
    if (project != previous)
        (void)ExtCtl_Notify(8, 0, 0, project, nullptr);
    return previous != project ? previous : nullptr;
}

void App_UpdateWindowTitle(tPROJECT* project, const wchar_t* prefix)
{
    if (!g_hFrame)
        return;
    const wchar_t* name = L"";
    if (project)
        name = project->bUntitled ? project->szPath : Str_FileNamePart(project->szPath);
    bool hasPrefix = prefix && *prefix;
    wchar_t title[600];
    swprintf(title, 600, L"%ls%ls%ls%ls - %ls", prefix ? prefix : L"", hasPrefix ? L" - " : L"", name,
             Project_IsDirty(project) ? L" *" : L"", g_AppTitle);
    // Setting a caption costs a round trip to the window system (most of a millisecond) even when
    // it is the same: a project's open and every tick of a job's progress ask for it again.
    wchar_t shown[600];
    const int n = GetWindowTextW(g_hFrame, shown, 600);
    if (n > 0 && n < 599 && wcscmp(shown, title) == 0)
        return;
    SetWindowTextW(g_hFrame, title);
}

const tTIMEFORMAT* App_GetTimeFormat()
{
    g_SharedTimeFormat = g_AppTimeFormat;
    if (g_SharedTimeFormat.nKind == TIMEFMT_CDTIME)
        g_SharedTimeFormat.nOffset = 0;
    if (g_CurrentProject)
        g_SharedTimeFormat.nOffset += Project_GetCdPregapOffset(g_CurrentProject);
    return &g_SharedTimeFormat;
}
