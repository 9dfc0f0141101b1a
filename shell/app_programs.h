// Starting companion programs, and letting go of the media files they may want to change.
#pragma once

#include <windows.h>

#include "result.h"

struct tPROJECT;

// Starts the command line; nonzero when the process started (it is given 10 s to become idle).
int  App_RunProgram(const wchar_t* commandLine, int unused);
// True when nothing renders or plays, so that media files may be released.
bool App_CanReleaseMedia();
// Under the project's exclusive lock, drops the media of the application pool that no project uses
// and closes the files of the rest, then delivers the change at once; the result of that delivery.
int  App_ReleaseProjectMedia(tPROJECT* project);
// Under the project's exclusive lock, drops only the media of the application pool that no project uses.
void App_DropUnusedMedia(tPROJECT* project);
// Reopens the media files closed while the program was not active (under the project's exclusive
// lock, with the wait cursor); a file that went away meanwhile gets the missing-media walk.
NKRESULT App_ReopenOfflineMedia(tPROJECT* project);
