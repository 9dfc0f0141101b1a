// The project's events as a plain-text edit decision list: a header line of the 28 column names and
// one line per event with an active take, in UTF-16 (no byte-order mark) or the system code page,
// lines ending in CR LF.
#pragma once

#include <windows.h>

#include "include/project.h"
#include "result.h"

struct tTRACK;

// How the export asks whether to stop and tells how far it came (either may be null).
struct tEDLPROGRESS {
    void* context;
    bool (*isCancelled)(void* context);
    void (*setProgress)(void* context, int percent);
};

// Writes the whole list into file (progress may be null). NK_S_OK;
// 0x4E001 when the project has no track and the video ruler track no event (nothing written);
// 0x8004E009 when a write fails; 0x8004E00C when cancelled. Takes the project lock shared.
NKRESULT Edl_Export(HANDLE file, tPROJECT* project, int unicode, const tEDLPROGRESS* progress);
// The lines of one track's events; number is the track's among the tracks of its type; *id counts
// every event looked at, from 1.
NKRESULT Edl_ExportTrackEvents(HANDLE file, tPROJECT* project, tTRACK* track, int32_t number, int32_t* id,
                               int unicode);
