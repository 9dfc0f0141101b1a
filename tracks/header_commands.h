// The header's commands: a button or box of a track header pressed by the mouse, a key or another
// window.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACKVIEW;
struct tTRACK;

// A flag of TrackHeaderCommand's keys: a composite mode command sets the parent mode.
enum : WPARAM { THCMD_PARENT = 0x10000 };

// Runs the command of a hit code (tracks/header_layout.h) on a track (keys: the MK_* modifiers of
// the press), or of a header menu's command; NK_S_FALSE when the code has none for it.
[[nodiscard]] NKRESULT TrackHeaderCommand(tTRACKVIEW* view, uint32_t code, tTRACK* track, POINT at, WPARAM keys);
// Renames a track in an edit box over its name box: one undo step "Track Name Change" when the
// name changes (cut to the longest name a track keeps); NK_S_FALSE when cancelled or unchanged.
[[nodiscard]] NKRESULT TrackList_RenameTrack(tTRACKVIEW* view, tTRACK* track, const RECT& nameBox);
// Whether the track fills the view (its maximise button pressed).
int TrackList_IsTrackMaximised(tTRACKVIEW* view, const tTRACK* track);
