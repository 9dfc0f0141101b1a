// Services of the timeline view that the shell calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACKVIEW;

// Messages of the track view's window (the Trimmer's view takes TVM_SELECTALL too).
enum : UINT {
    TVM_PASTESPECIAL = 32519,   // wParam 1 paste repeat, 2 paste event attributes, 0 paste insert
    TVM_SELECTALL    = 32521,   // wParam 1 while Shift is held
};

// The main timeline's view, or null before it exists.
extern tTRACKVIEW* g_MainTrackView;

int      TrackView_RegisterClass(HINSTANCE instance);
int      TrackView_FreeSharedResources(HINSTANCE instance);

NKRESULT TrackView_TransportPlay(tTRACKVIEW* view, int startMode);
NKRESULT TrackView_TransportStop(tTRACKVIEW* view, void* reserved);
NKRESULT TrackView_TransportPlayStop(tTRACKVIEW* view, int shiftHeld);
NKRESULT TrackView_TransportPlayStopKeep(tTRACKVIEW* view);
NKRESULT TrackView_TransportRecord(tTRACKVIEW* view, int mode);
NKRESULT TrackView_NudgeCursor(tTRACKVIEW* view, int amount, int reserved, int stop);
NKRESULT TrackView_SetCursor(tTRACKVIEW* view, int64_t time, int flags);
NKRESULT TrackView_ShowCursor(tTRACKVIEW* view, int centre);
NKRESULT TrackView_ToggleLoop(tTRACKVIEW* view);
bool     TrackView_IsLoopOn(tTRACKVIEW* view);
int      TrackView_GetTool(tTRACKVIEW* view);
NKRESULT TrackView_FocusPane(tTRACKVIEW* view, void* pane);
// The index of the pane that has the keyboard focus (0 the first, the event area).
int      TrackView_GetFocusPaneIndex(tTRACKVIEW* view);
NKRESULT TrackView_InvalidateAll(tTRACKVIEW* view, int repaintNow);
NKRESULT TrackView_Refresh(tTRACKVIEW* view);
void     TrackView_GetSelection(tTRACKVIEW* view, int64_t* cursor, int64_t* length);
bool     CdLayout_CanInsertTrackIndex(tTRACKVIEW* view);
bool     CdLayout_CanInsertTrackRegion(tTRACKVIEW* view);
