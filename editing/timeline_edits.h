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
// A part of one stream of a media file that a window of one media (the Trimmer) hands over.
struct tTVCLIPSOURCE {
    const wchar_t* path;     // the media file
    int32_t  type;           // TRACKTYPE_AUDIO or TRACKTYPE_VIDEO
    int32_t  stream;         // the stream index among the media's streams of that type
    int64_t  start, length;  // in the media
    const wchar_t* name;     // the take's name, or null
};
// The sources as clips on the clipboard, one row each, from origin 0; the media join the main
// view's project pool (the clips refer to it). 0x80004005 without a project or a length.
[[nodiscard]] NKRESULT TrackView_PutOnClipboard(tTRACKVIEW* view, const tTVCLIPSOURCE* sources, int count);
// The number of events the clipboard holds (0 when it belongs to no project or another one).
int      TrackView_ClipboardEventCount(tTRACKVIEW* view);
void     TrackView_ClearClipboard(tTRACKVIEW* view);
// The view's clipboard messages: the clips written under the data format when asked for
// (WM_RENDERFORMAT, WM_RENDERALLFORMATS) and dropped when another copy replaces them
// (WM_DESTROYCLIPBOARD).
LRESULT  TrackView_RenderClipboard(tTRACKVIEW* view, UINT msg, UINT format);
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
// The track area's message slot: its keys (looked up in the timeline's bindings) and the keyboard
// commands the frame resolved for it.
LRESULT  TrackView_TrackAreaMessage(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
// The cursor's steps of the key commands (by pixel, frame or grid, to the loop's edges; of each
// pair the odd id extends the selection as Shift does). True when the command was one of them.
bool     TrackView_CursorStepCommand(tTRACKVIEW* view, int command, bool shift);

// The shuttle: a step faster in the direction (0 only ends fine steps), a rate of the speed
// setting's row, the key that asks for quarter steps while held, and the end of fine steps.
void     TrackView_ShuttleStep(tTRACKVIEW* view, int direction);
void     TrackView_SetShuttleRate(tTRACKVIEW* view, int index, int reverse);
void     Shuttle_SetModifierKey(tTRACKVIEW* view, int key);
void     Shuttle_ResetFineStep(tTRACKVIEW* view);
// Stops the transport keeping the position.
void     TrackView_TransportStopKeep(tTRACKVIEW* view);
// Stops what plays, or plays the duration around the cursor and returns the cursor there after.
void     TrackView_CursorPreview(tTRACKVIEW* view, int64_t duration);
// The n-th segment start after (n > 0) or before (n < 0) the time on the track, held to the project.
int64_t  TrackView_SegmentBoundary(tTRACKVIEW* view, int trackIndex, int64_t time, int n);
// The track list's keyboard commands: the focused track moves (up, down, first, last, a page, to a
// digit's track) and becomes the selection, with Shift the tracks from the anchor. Nonzero when handled.
int      TrackList_KeyCommand(tTRACKVIEW* view, int command, int shift, int count);
// Scrolls the rows so that the focused track's row shows whole (when it can).
void     TrackView_ScrollToFocusTrack(tTRACKVIEW* view);
