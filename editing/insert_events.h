// Inserting events from the Insert menu.
#pragma once

#include "result.h"

struct tPROJECT;
struct tTRACK;

// An empty event over the main timeline's time selection on the track (when it is selected) or on
// every selected track, one undo step; NK_E_FAIL when no track is selected.
[[nodiscard]] NKRESULT Cmd_InsertEmptyEvent(tPROJECT* project, tTRACK* track);
