// Services of the preview windows (Video Preview, Trimmer, Video Scopes) that the shell calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tDOCKITEM;

int      VideoPreview_RegisterStatusClass(HINSTANCE instance);
void     VideoPreview_UnregisterStatusClass(HINSTANCE instance);
NKRESULT VideoPreview_Show(HWND frame, int close);
NKRESULT VideoPreview_ShowFrame(int64_t time, int renderer, int reserved, int wait, int reserved2);
NKRESULT VideoPreview_RefreshIfShown();
bool     VideoPreview_CanBuildRamPreview();
NKRESULT VideoPreview_BuildRamPreview();
void     VideoPreview_Redraw(tDOCKITEM* item);
// The preview stops rendering frames at the cursor (the program is not active), and lifts that.
void     VideoPreview_Freeze();
void     VideoPreview_Unfreeze();
bool     VideoPreview_IsFrozen();
NKRESULT Trimmer_Show(HWND frame, int close);
void     Trimmer_OnChange(tDOCKITEM* item, uint32_t changes, uint32_t projectChanges);
NKRESULT Scopes_Show(HWND frame, int close);
// The Video Preview window came or went: the scopes take its frames, or stop waiting for them.
void     Scopes_OnPreviewWindowChanged(tDOCKITEM* item);
