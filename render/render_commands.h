// Render to New Track, Preview in Player and the temporary preview files.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tRENDEROUTPUT;

// The first "New track n.*" (n from 1) that matches no file of the folder, without the folder.
void Render_MakeNewTrackName(const wchar_t* folder, wchar_t* buffer, int32_t size);
// Deletes the files (not folders) of folder (the system's temporary folder when empty) whose name
// begins with prefix, case aside, and every ".class" file; read-only ones too.
void TempFiles_DeleteByPrefix(const wchar_t* folder, const wchar_t* prefix);
// Asks where to render, then queues the render; when it is done the files lie on the timeline as
// new tracks from the render's start. offered: the kinds to offer (0: what the project has).
NKRESULT Render_ToNewTrack(tPROJECT* project, int offered, int restrict);
// Asks for a type and template (the preview dialog), renders the project to a temporary file the
// system names and, with open, opens it with the program of its type. prerender: a video prerender
// into the temporary folder with its own names.
NKRESULT Render_PreviewInPlayer(tPROJECT* project, int prerender, int open);
// The extension of a type: its pattern list after the first "." up to the first ";".
struct INkWriteFileClass;
void FileTypeClass_GetDefaultExtension(wchar_t* buffer, int32_t size, INkWriteFileClass* cls);
// After a new-track render: each file opened onto the main timeline as new tracks at start, the
// tracks named after it; the list is freed.
void RenderNewTrack_AddFinished(tPROJECT* project, tRENDEROUTPUT* finished, int64_t start);
