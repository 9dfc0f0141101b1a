// Video compositing in the track list: nesting video tracks as parents and children, their own and
// parent composite modes, the mode menus and the buttons that show them.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACKVIEW;
struct tTRACK;
struct tPROJECT;

// One more than the depth of the nearest video track above index (0 when none): the deepest the
// track at index may become.
int  TrackList_PrevVideoDepthPlusOne(tTRACKVIEW* view, int index);
// The depth of the nearest video track below index (0 when none).
int  TrackList_NextVideoDepth(tTRACKVIEW* view, int index);
// Whether every track of the group a video track heads, the head included, is selected.
bool TrackList_IsCompositeGroupSelected(tTRACKVIEW* view, int index);

// The make-child button: the selected video tracks one level deeper (Ctrl, or an unselected track:
// the track, with Ctrl its whole group), each no deeper than the track above allows; one undo step
// "Compositing Parent/Child Switch". NK_S_FALSE when nothing moved.
[[nodiscard]] NKRESULT TrackList_MakeCompositingChild(tPROJECT* project, tTRACKVIEW* view, tTRACK* track, int ctrl);
// The make-parent button: the selected video tracks (or the track alone) one level up.
[[nodiscard]] NKRESULT TrackList_MakeCompositingParent(tPROJECT* project, tTRACKVIEW* view, tTRACK* track);

// The mode table: the six modes offered, a separator, then the compositor plug-ins.
int  CompositeMode_FixedCount();
// The text of a mode (a compositor's name for -1): 1 when known; the buffer is left as it was for
// a mode not known.
int  CompositeMode_GetName(wchar_t* buffer, int length, int32_t mode, const GUID* id);
// The command of a mode (43550 + i for compositor i), 0 for none.
UINT CompositeMode_CommandOf(int32_t mode, const GUID* id);
// The mode a menu command chooses: -1 with the compositor's id, a table mode, or -2 for none.
int32_t CompositeMode_FromCommand(UINT command, GUID* id);
// The popup of the modes with the current one radio-marked (the caller destroys it).
HMENU CompositeMode_BuildMenu(int32_t mode, const GUID* id);
// Positions in the mode list (the six fixed modes, then the compositors): -1 when not found.
int  CompositeMode_ToListIndex(int32_t mode, const GUID* id);
int  CompositeMode_FromListIndex(int position, int32_t* mode, GUID* id);
// The button image of a mode (the compositor's for -1 or a mode not in the table).
int  CompositeMode_IconOf(int32_t mode);

// Asks before a track's motion changes dimension (to3D entering 3D Source Alpha, else leaving it)
// when the switch would lose keyframes and the warning is on; true to go ahead.
bool TrackMotion_ConfirmDimensionSwitch(HWND owner, tTRACK* track, int to3D);
// Tests answer the dimension question here (null: the dialog): 1 Yes, 2 No; *dontAsk set ticks
// the box.
extern int (*g_MotionDimensionDlgHook)(int to3D, int* dontAsk);

// Sets a video track's own (parent 0) or parent composite mode inside the caller's edit; Custom
// opens the compositor chooser first (from: where its window comes from). 1 when it changed.
int  TrackList_ApplyCompositeMode(tTRACK* track, int parent, int32_t mode, const GUID* id, const RECT* from);
// A mode command (43500-43599) for the track, and the selected video tracks with it when it is
// selected, as one undo step "Track Overlay Type Change".
NKRESULT TrackList_CompositeModeCommand(tTRACKVIEW* view, tTRACK* track, UINT command, int parent);
// The mode button's popup under the button; the choice runs as a mode command.
NKRESULT TrackList_RunCompositeModeMenu(tTRACKVIEW* view, tTRACK* track, int parent);

// Draws a video header's compositing buttons (mode, make-parent, make-child, parent mode, parent
// motion) and the depth gutter of a parent, selected when the whole group is.
void TrackList_DrawCompositeButtons(HDC dc, tTRACKVIEW* view, tTRACK* track, int index);
