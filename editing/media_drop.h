// Media dropped on the main timeline from the shell, the Media Pool or another program.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACKVIEW;
struct tNKLIST;

// Phases the frame's drop site hands a tool window, and the placements of a media drop.
enum : int { TVDROP_OVER = 0, TVDROP_LEAVE = 1, TVDROP_DROP = 2, TVDROP_DROPRIGHT = 3, TVDROP_QUERY = 4 };
enum : int { TVDROP_ACROSSTIME = 0, TVDROP_ACROSSTRACKS = 1, TVDROP_ASTAKES = 2 };
// The right-drop menu's placements.
enum : UINT {
    ID_DROP_ACROSSTRACKS = 32383, ID_DROP_ACROSSTIME = 32384, ID_DROP_ASTAKES = 32385,
    ID_DROP_VIDEOACROSSTRACKS = 32386, ID_DROP_VIDEOACROSSTIME = 32387, ID_DROP_VIDEOASTAKES = 32388,
    ID_DROP_AUDIOACROSSTRACKS = 32389, ID_DROP_AUDIOACROSSTIME = 32390, ID_DROP_AUDIOASTAKES = 32391,
};
// The right-drop menu, and the placement and stream filter (1 audio, 2 video, 3 both) of its
// commands; false for any other id.
HMENU    TrackView_CreateDropMenu();
// Greys what the dropped list cannot do: takes with a project among the files, the video and audio
// submenus without such media, their takes items over an event of the other kind.
void     TrackView_PrepareDropMenu(HMENU menu, tNKLIST* list, int32_t hitEventType);
bool     TrackView_DropMenuPlacement(UINT command, int* mode, uint32_t* filter);

// The drop operation of the main timeline (screen coordinates); the cursor for the over phase.
LRESULT  TrackView_Drop(tTRACKVIEW* view, void* openList, int screenX, int screenY, int phase);
// The one edit of a drop: every readable file of the list at the time from the row (a track index;
// the track count below the last track) in the placement; unreadable files are added to the error
// box's detail lines, which the drop site shows once for the whole drop.
NKRESULT TrackView_PerformMediaDrop(tTRACKVIEW* view, tNKLIST* list, int mode, int row, int64_t time,
                                    uint32_t streamFilter, int onRuler, int64_t* end = nullptr);
// Opening a media file puts it on the main timeline: its streams at the start of the selection from
// the focused track's row, or on new tracks of their own when the entry's caller data is
// TVADD_NEWTRACKS, in a series of small undo steps (the pool addition, each new track, the event,
// the take, the group); the cursor goes to their end. 1 without a timeline or when nothing was added.
enum : intptr_t { TVADD_NEWTRACKS = -2 };
struct tOPENLISTENTRY;
NKRESULT TrackView_AddMediaEntry(const tOPENLISTENTRY* entry);
// The same for a whole file with no caller data.
NKRESULT TrackView_AddMedia(const wchar_t* path, int reserved);
