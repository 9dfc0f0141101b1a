// Painting one track header as the layout placed its controls.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTRACKVIEW;
struct tTRACK;

// Draws the header of a laid-out track (nothing for a track without a shown row).
void TrackList_PaintHeader(tTRACKVIEW* view, HDC dc, tTRACK* track);
// Whether a header drawn wholly from part pictures is copied as one picture (on by default; off,
// each part is copied on its own).
void TrackList_SetWholeHeaderPictures(bool on);
// Whether a header button of the track is held down with the pointer on it.
bool TrackList_IsButtonHeld(tTRACKVIEW* view, const tTRACK* track, uint32_t code);
// A header button: its face lit when on, sunk while held (or its menu open), greyed when disabled.
void TrackList_DrawHeaderButton(tTRACKVIEW* view, HDC dc, const RECT& r, uint32_t code, const tTRACK* track,
                                const wchar_t* text, bool on, bool held, bool enabled = true, COLORREF lit = 0);
// The track's name as the header shows it: control characters become blanks.
void TrackList_GetShownName(const tTRACK* track, wchar_t* name, int capacity);
