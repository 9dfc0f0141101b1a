// Services of project persistence and undo that the shell's frame and dispatcher call.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;

// 0 when the user cancelled, else nonzero (nothing to save, saved, or not saved by choice).
int      Project_QuerySaveChanges(int ask, int reserved);
void     AutoSave_DeleteOwnFiles();
NKRESULT NewProject(int withDialog);
NKRESULT UndoHistory_OnCommand(int id, int kind);
void     UpdateUndoMenu(HMENU popup);
NKRESULT ProjectProps_Show(HWND frame, int reserved, void* pageCallbacks, tPROJECT* project);
