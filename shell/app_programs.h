// Starting companion programs, and letting go of the media files they may want to change.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>

#include "result.h"

struct tPROJECT;

// Starts the command line; nonzero when the process started (it is given 10 s to become idle). The
// command line is not interpreted by any shell.
int  App_RunProgram(const wchar_t* commandLine, int unused);
// Appends one argument to a command line, quoted so that the program receives it as it is.
void App_AppendArgument(std::wstring* commandLine, const wchar_t* argument);
// Opens a media file in the audio editor of the preferences, with a region (in samples) when length
// is above 0, after the project's media files were let go. Every problem ends in one message box;
// nonzero when the editor started.
int  App_OpenInAudioEditor(const wchar_t* mediaPath, int64_t start, int64_t length, uint32_t regionFlags);
// The same for a still in the image editor of the preferences.
int  App_OpenInImageEditor(const wchar_t* mediaPath);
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
