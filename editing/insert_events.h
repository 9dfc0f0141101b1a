// Inserting events from the Insert menu.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;

// An empty event over the main timeline's time selection on the track (when it is selected) or on
// every selected track, one undo step; NK_E_FAIL when no track is selected.
[[nodiscard]] NKRESULT Cmd_InsertEmptyEvent(tPROJECT* project, tTRACK* track);
// An event of a new generated media of the generator on the track (when selected) or every
// selected video track; with one, the media's effect window opens on it. NK_E_FAIL without a
// selected video track.
[[nodiscard]] NKRESULT Cmd_InsertGeneratedMedia(tPROJECT* project, tTRACK* track, const GUID& generator);
// A media generator dropped on the timeline: an event of a new generated media of it on the track
// from the time, a still's default length long, one undo step; the media's effect window opens.
[[nodiscard]] NKRESULT Cmd_DropGeneratedMedia(tPROJECT* project, tTRACK* track, const GUID& generator, int64_t start);
// Insert > Text Media: generated media of the text generator, as above.
[[nodiscard]] NKRESULT Cmd_InsertTextMedia(tPROJECT* project, tTRACK* track);
// A media generator package dropped on a video track: generated media of the package's generator
// with its settings and keyframes, as long as its last keyframe lies (10 s with one keyframe), one
// undo step. A package that cannot be read changes nothing and gives its failure.
[[nodiscard]] NKRESULT Cmd_DropGeneratorPackage(tPROJECT* project, tTRACK* track, const GUID& package, int64_t start);
// The Plug-In Chooser over the media generators; a single choice inserts it as above. 0 when cancelled.
[[nodiscard]] NKRESULT Cmd_ChooseGeneratedMedia(tPROJECT* project, tTRACK* track);
