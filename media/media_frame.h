// Services of the media model that the shell's dispatcher and frame call: the recent-files entries of
// the File menu and the media pool's peak state.
#pragma once

#include <windows.h>

#include "result.h"

NKRESULT RecentFiles_OpenEntry(HWND frame, int index, void* list);
void     RecentFiles_Rebuild(HWND frame, void* list);
void     RecentFiles_Save(void* list);
// True when some media of the application pool is marked as missing its peaks.
bool     MediaPool_AnyMissingPeaks();
