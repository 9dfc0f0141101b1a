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
// The Media Pool's replace and rename of a media, one undo step "Replace Media File" when withUndo.
// Without a new name the Open dialog chooses the file that takes the media's place (NK_S_FALSE when
// cancelled); with one the media's file is renamed in its folder and every use re-pointed to it (a
// failed move leaves the file and the media where they were: NK_E_FAIL, NK_E_INVALIDARG for a bad
// name). A file that cannot be opened or lacks the streams the media's events play is shown in an
// error box and changes nothing. outMediaId gets the id of the media now in use.
[[nodiscard]] NKRESULT Cmd_ReplaceOrRenameMedia(tPROJECT* project, tMEDIA* media, int32_t* outMediaId,
                                                const wchar_t* newName, int withUndo);
// The media of the pool that no event uses leave it ("Remove Unused Media").
[[nodiscard]] NKRESULT Cmd_RemoveUnusedMedia(tPROJECT* project);
