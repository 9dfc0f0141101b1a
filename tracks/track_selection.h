// Track selection and focus in the track list, and reordering the selected tracks by a drag.
#pragma once

#include <windows.h>

#include <vector>

#include "result.h"

struct tTRACKVIEW;
struct tTRACK;

// Modes of TrackList_SetFocusTrack: 0 the track alone; bit 0 a range from the anchor (bit 1 keeps
// the others); bit 1 alone toggles it; 4 selects it alone unless it already is selected.
enum : int { TLFOCUS_EXCLUSIVE = 0, TLFOCUS_RANGE = 1, TLFOCUS_TOGGLE = 2, TLFOCUS_KEEP = 4, TLFOCUS_NOSELECT = 8 };

// Each reports whether a flag changed.
int  TrackList_DeselectAll(tTRACKVIEW* view);
int  TrackList_SelectAll(tTRACKVIEW* view);
int  TrackList_SelectOnly(tTRACKVIEW* view, tTRACK* track);
int  TrackList_CountSelected(tTRACKVIEW* view);
// Selects from the anchor to index (an index outside the list is the last track; an invalid
// anchor is the index); without keepOthers the tracks outside are deselected.
void TrackList_SelectRangeFromAnchor(int index, tTRACKVIEW* view, int keepOthers);
// A drag selection of tracks first..last; the anchor becomes first and the focus moves there.
void TrackList_SelectTracks(tTRACKVIEW* view, int first, int last, int extend, int clearAll, int state);
// What a header command on a track acts on: the track alone, or when it is selected every selected
// track of its type (of any type when type is 0), in list order.
std::vector<tTRACK*> TrackList_CommandTargets(tTRACKVIEW* view, tTRACK* track, int type);
// Focuses a track (clamped to the list) and selects by mode; the index focused, -1 without tracks.
int  TrackList_SetFocusTrack(tTRACKVIEW* view, int index, int mode, int scroll);

// The insertion line a drag at y shows: (pane left, line - 2, pane right, line).
RECT TrackList_GetDropMarker(tTRACKVIEW* view, int x, int y);
// The marker on the screen now (empty when none).
RECT TrackList_GetShownDropMarker();
int  TrackList_BeginTrackDrag(tTRACKVIEW* view, int x, int y);
void TrackList_TrackDragMove(tTRACKVIEW* view, int x, int y);
void TrackList_EndTrackDrag(tTRACKVIEW* view, int x, int y, int drop);
// Moves the selected tracks to the place a drop at y names; nothing when it is the anchor track.
int  TrackList_DropTracksAt(tTRACKVIEW* view, int x, int y);
// Moves the selected tracks, in their order, before the track at destination (-1 or the count: the
// end) as one undo step "Move Track"; NK_S_FALSE when nothing moves.
[[nodiscard]] NKRESULT TrackList_MoveSelectedTracks(tTRACKVIEW* view, int destination);
