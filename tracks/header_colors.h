// Track colours from the header menus: the display colour submenu (a swatch per palette colour)
// and the colours picked in the framework's colour picker: a video track's colour and fade colours,
// and the video bus row's fade colours. Each change is one undo step; a dialog left with Cancel or
// with the colour it started with records nothing; a track shows the colours the dialog shows
// while it is open.
//
// Threading: user-interface thread.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACKVIEW;
struct tTRACK;
struct tMODELCOLOR;

// Which colour a picker changes (the track's video colours; the video bus uses top and bottom).
enum : int32_t {
    TRACKCOLOR_VIDEO = 1,
    TRACKCOLOR_FADETOP = 3,
    TRACKCOLOR_FADEBOTTOM = 4,
};

// The popup of the palette's colours (the caller destroys it), the track's checked.
HMENU    TrackList_BuildColorMenu(tTRACKVIEW* view, tTRACK* track);
// Appends that popup to a header menu after a separator ("Track Display Color").
void     TrackList_AppendColorMenu(tTRACKVIEW* view, tTRACK* track, HMENU menu);
void     Track_SetColorIndex(tTRACKVIEW* view, tTRACK* track, int32_t index);
// The colour items (on the track, or on every selected track when it is selected) and the colour
// pickers of a video track; false for another id.
bool     TrackList_ColorCommand(tTRACKVIEW* view, tTRACK* track, UINT id);
// NK_S_OK when the dialog was left with OK, NK_S_FALSE on Cancel; 0x80004001 for another colour.
NKRESULT TrackList_PickTrackColor(tTRACKVIEW* view, tTRACK* track, int32_t which);
// The video bus row's fade colour (top or bottom) of a video output context.
NKRESULT BusTrack_PickFadeColor(tTRACKVIEW* view, int32_t context, int32_t which);
