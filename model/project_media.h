// The project's media operations: subclips and the reversed subclip of a media.
//
// Threading: Project_CreateSubclip takes the project lock exclusively; the other calls do not lock.
#pragma once

#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tMEDIA;
struct tMEDIAPOOL;

// 1 + the largest serial among the pool's SubClip media of the parent (1 when there is none).
int64_t Project_NextSubclipSerial(const wchar_t* parentPath, const tMEDIAPOOL* pool);
// The SubClip media of the parent's range in the project's pool, found or opened, with the next
// serial; named when a name is given. 0x80070057 for a parent path too long for a SubClip path.
NKRESULT Project_CreateSubclip(tPROJECT* project, const wchar_t* parentPath, int64_t start, int64_t length,
                               int32_t reversed, const wchar_t* name, tMEDIA** out, int recordUndo);
// The full-length reversed subclip of a media (made when missing and asked for); for a reversed
// subclip its parent. Null when there is none.
tMEDIA* Project_GetReversedMedia(tPROJECT* project, tMEDIA* media, int32_t streamType, int create);

// Queues the loop analysis of every online media of the project's pool that needs one; the first
// failure stops it and is returned.
NKRESULT Project_QueueLoopAnalysis(tPROJECT* project);
// Starts building the missing peaks of every media of the project's pool when peaks are wanted as
// media arrive.
void Project_BuildMissingPeaks(tPROJECT* project);
