// Plug-ins dragged from the Plug-In Manager onto the main timeline: video effects onto a video
// event (and the other selected events) or a video track, a transition onto an event's fade edge
// (and the same fades of the other selected events), audio effects onto an audio track or an audio
// event (rendered through them into a new take). A plug-in the target cannot take is refused.
#pragma once

#include <windows.h>

#include "nklist.h"

struct tTRACKVIEW;

// Phase 0 (over) answers 16 (a drop goes there), 56 (and also to the other selected events) or
// 32648 (IDC_NO); a left-button drop (3) adds the plug-ins as one undo step and answers 1; a
// right-button drop (2) does nothing but answers 1; other phases answer 0.
LRESULT TrackView_PlugInDrop(tTRACKVIEW* view, const tNKLIST* list, int screenX, int screenY, int phase);
// The main timeline takes the Plug-In Manager's drags while it exists.
void    TrackView_RegisterPlugInDrops(tTRACKVIEW* view);
void    TrackView_UnregisterPlugInDrops();
