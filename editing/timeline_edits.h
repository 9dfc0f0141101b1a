// Edits of the main timeline's events without the mouse: cut, copy, paste and delete (of the
// selected events or of the time selection), split at the cursor or the selection's ends, trim to
// the selection. Each is one undo step.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACKVIEW;
struct tEVENT;
struct tTVPANE;

// Keyboard commands of the track area that nudge the selected events.
enum : int {
    ID_NUDGE_LEFT_PIXELS = 30164, ID_NUDGE_LEFT_FRAMES = 30165, ID_NUDGE_RIGHT_PIXELS = 30170,
    ID_NUDGE_RIGHT_FRAMES = 30171, ID_NUDGE_DOWN = 30172, ID_NUDGE_UP = 30173, ID_EXIT_EVENT_TRIM_MODE = 30163,
};

// The clipboard: copies of events held apart from the project until pasted or cleared.
bool     TrackView_CanCopy(tTRACKVIEW* view);
bool     TrackView_CanPaste(tTRACKVIEW* view);
NKRESULT TrackView_Copy(tTRACKVIEW* view);
void     TrackView_Cut(tTRACKVIEW* view);
// Pastes the clipboard at the cursor, count times end to end (count < 1 asks); insert opens a gap
// of the pasted length on every track first.
NKRESULT TrackView_Paste(tTRACKVIEW* view, int insert, int count);
// The number of events the clipboard holds (0 when it belongs to no project or another one).
int      TrackView_ClipboardEventCount(tTRACKVIEW* view);
void     TrackView_ClearClipboard(tTRACKVIEW* view);
// The first copied event (of the lowest source row), or null when the clipboard holds no event of
// the view's project.
tEVENT*  TrackView_ClipboardFirstEvent(tTRACKVIEW* view);

// Delete: the selected tracks while the track list has the focus, else the time selection (of the
// selected events, or of every track), else the selected events.
void     TrackView_DeleteSelection(tTRACKVIEW* view);
// Deletes the selected events inside an edit the caller opened; the number deleted.
int      TrackView_DeleteSelectedEvents(tTRACKVIEW* view);
// Removes [start, start + length) as one edit of the kind.
void     TrackView_EditTimeRange(tTRACKVIEW* view, int64_t start, int64_t length, int32_t kind);

void     TrackView_Split(tTRACKVIEW* view);
void     TrackView_Trim(tTRACKVIEW* view);
void     TrackView_TrimToRange(tTRACKVIEW* view, int64_t start, int64_t end, int32_t kind);
// Pieces tagged by splits leave their groups: pieces of one group with the same tag form a new one.
void     TrackView_RegroupSplitEvents(tTRACKVIEW* view);

// The same with the group mates of the selected events.
NKRESULT TrackView_CopyWithGroups(tTRACKVIEW* view);
void     TrackView_CutWithGroups(tTRACKVIEW* view);
void     TrackView_DeleteWithGroups(tTRACKVIEW* view);
// Opens a gap of the amount at the time on every track, or on the tracks of the selected events
// (negative values ask, from the time selection).
void     TrackView_InsertTime(tTRACKVIEW* view, int64_t time, int64_t amount);

// Cut, copy, paste and clear messages and the edit queries of the main timeline.
LRESULT  TrackView_EditMessage(tTRACKVIEW* view, UINT msg, WPARAM wParam, LPARAM lParam);
// The track area's key slot: the nudge keys and commands; nonzero when taken.
LRESULT  TrackView_TrackAreaMessage(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
