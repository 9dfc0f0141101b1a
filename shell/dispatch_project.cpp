// What the dispatcher and the menus ask of the current project: its tracks, their types and its length.
#include "shell/dispatch.h"

#include "include/track.h"
#include "model/project.h"
#include "nklist.h"

int Dispatch_TrackCount(tPROJECT* project)
{
    tNKLIST* tracks = project ? Project_GetTracks(project) : nullptr;
    return tracks ? tracks->nCount : 0;
}

int Dispatch_TrackCountOfType(tPROJECT* project, int type)
{
    return project ? Project_CountTracksOfType(project, type) : 0;
}

int64_t Dispatch_ProjectLength(tPROJECT* project)
{
    return project ? Project_GetLength(project) : 0;
}

tTRACK* Dispatch_TrackAt(tPROJECT* project, int index)
{
    tNKLIST* tracks = project ? Project_GetTracks(project) : nullptr;
    if (!tracks || index < 0 || index >= tracks->nCount)
        return nullptr;
    return static_cast<tTRACK**>(tracks->pItems)[index];
}

int Dispatch_TrackType(const tTRACK* track)
{
    return track ? track->nType : 0;
}

bool Dispatch_TrackIsSelected(const tTRACK* track)
{
    return track && (track->dwFlags & TRKF_SELECTED);
}

int Dispatch_BusCount(tPROJECT* project)
{
    return project ? project->audio.nBusCount : 0;
}
