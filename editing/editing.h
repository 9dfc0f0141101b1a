// Services of timeline editing that the shell calls: the main timeline window, its command
// handler, Edit Details and the command templates.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tMAINFRAME;
struct tDOCKITEM;
struct tTRACKVIEW;
struct tTRACK;

// The main timeline's dock item in the given slot (the frame passes 99), or null.
tDOCKITEM* TrackView_Create(tMAINFRAME* frame, uint32_t slot);
// Hands a command (focused track index in the high word) to the main timeline's command handler.
NKRESULT   TrackView_ForwardCommand(int word, tTRACK* track);
NKRESULT   TrackView_InsertTrack(int type, int index);
NKRESULT   TrackView_SetGridSpacing(tTRACKVIEW* view, int64_t spacing);
NKRESULT   TrackView_ClampToProject(tTRACKVIEW* view, int rebuildPeaks);
bool       TrackView_CanCopy(tTRACKVIEW* view);
bool       TrackView_CanPaste(tTRACKVIEW* view);
bool       TrackView_CanPasteAttributes(tTRACKVIEW* view);
bool       TrackView_CanEditTimeSelection(tTRACKVIEW* view);
bool       TrackView_CombineSelectedEventFlags(tTRACKVIEW* view, uint32_t* orFlags, uint32_t* andFlags);
void       TrackView_OnProjectChanged(uint32_t changes, uint32_t projectChanges);

int        EditDetails_InitModule(HINSTANCE instance);
void       EditDetails_Cleanup(HINSTANCE instance);
NKRESULT   EditDetails_Show(HWND frame, int close);
void       EditDetails_OnProjectChanged(tDOCKITEM* item, uint32_t changes, uint32_t projectChanges);
void       CommandTemplates_Shutdown(HINSTANCE instance);
