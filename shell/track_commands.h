// The shell's track and media operations that many windows share, each one undo step: deleting
// tracks, replacing and renaming media, removing the media no event uses.
#pragma once

#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tMEDIA;

// The selected tracks leave the project (or the given track alone when it is not selected).
[[nodiscard]] NKRESULT Cmd_DeleteTracks(tPROJECT* project, tTRACK* track);
// Every take and media-bin entry of the old media uses the new one instead ("Replace Media File"),
// one undo step when withUndo; replacing a media by itself changes nothing (NK_S_FALSE).
[[nodiscard]] NKRESULT Cmd_ReplaceMediaFile(tPROJECT* project, tMEDIA* oldMedia, tMEDIA* newMedia, int withUndo);
// The media of the pool that no event uses leave it ("Remove Unused Media").
[[nodiscard]] NKRESULT Cmd_RemoveUnusedMedia(tPROJECT* project);
