// What the dispatcher and the menus ask of the current project: its tracks, their types and its length.
#include "shell/dispatch.h"

#include "shell/current_project.h"

// The project record of this build holds no track list yet: a project has no tracks and no length.
int Dispatch_TrackCount(tPROJECT*) { return 0; }
int Dispatch_TrackCountOfType(tPROJECT*, int) { return 0; }
int64_t Dispatch_ProjectLength(tPROJECT*) { return 0; }
tTRACK* Dispatch_TrackAt(tPROJECT*, int) { return nullptr; }
int Dispatch_TrackType(const tTRACK*) { return 0; }
bool Dispatch_TrackIsSelected(const tTRACK*) { return false; }
int Dispatch_BusCount(tPROJECT*) { return 0; }
