// Project-wide track computations, recomputed after edits: effective mute and solo, the compositing
// nesting of video tracks, and walks over every event. Each takes the project lock itself.
#pragma once

#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tEVENT;
struct tNKLIST;

// Solo by type (program-wide): 2 audio or 3 video; the current type or any other value turns it off.
NKRESULT Project_SetTypeSolo(tPROJECT* project, int type);
int      Project_GetTypeSolo(tPROJECT* project);
// 1 when some track's effective mute changed.
NKRESULT Project_UpdateEffectiveMute(tPROJECT* project);
void     Project_NormalizeNesting(tNKLIST* tracks);
void     Project_UpdateCompositeNesting(tPROJECT* project);
// True when every video track after the ancestor, up to and including the descendant, is deeper.
bool     Track_IsCompositeAncestor(int32_t descendant, int32_t ancestor, const tNKLIST* tracks);
// True when other is a compositing ancestor of track.
bool     Track_IsCompositeAncestorOf(const tTRACK* other, const tTRACK* track, const tNKLIST* tracks);
bool     Track_HasSoloedSibling(const tNKLIST* tracks, int32_t index);
bool     Track_IsMutedByParent(const tNKLIST* tracks, int32_t index);
NKRESULT Project_ClearEventEditFlags(tPROJECT* project, int all);
// Stops at the first non-zero result; lock mode 0 shared, 1 exclusive, 2 none.
int32_t  Project_ForEachEvent(tPROJECT* project, int32_t (*callback)(tEVENT* event, void* data), void* data,
                              int lockMode);
bool     Project_TrackUsesPort(tPROJECT* project, int32_t type, int32_t port, int input);
