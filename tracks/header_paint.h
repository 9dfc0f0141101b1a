// Painting one track header as the layout placed its controls.
#pragma once

#include <windows.h>

struct tTRACKVIEW;
struct tTRACK;

// Draws the header of a laid-out track (nothing for a track without a shown row).
void TrackList_PaintHeader(tTRACKVIEW* view, HDC dc, tTRACK* track);
// The track's name as the header shows it: control characters become blanks.
void TrackList_GetShownName(const tTRACK* track, wchar_t* name, int capacity);
