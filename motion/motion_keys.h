// The keyframe sources of the motion windows' strips: a video track's own or parent motion (its
// Position, 2D Shadow and 2D Glow lanes) and an event's pan/crop (its Position and Mask rows).
// Each edit through them is one undo step; copied keys go to the clipboard in the records'
// stream forms, so they paste between tracks or between events.
#pragma once

#include <stdint.h>

#include "tracks/keyframes/keyframe_source.h"

struct tTRACK;
struct tEVENT;

enum : int32_t { TRACKMOTIONKEYS_OWN = 2, TRACKMOTIONKEYS_PARENT = 10 };

// tTRACKMOTIONKEYS: the source over a track's own (parent 0) or parent motion.
using tTRACKMOTIONKEYS = tKEYFRAMESOURCE;
void TrackMotionKeys_Init(tTRACKMOTIONKEYS* source, tTRACK* owner, int parent);
// The source over an event's pan/crop record (made when the event has none).
void PanCropKeys_InitSource(tKEYFRAMESOURCE* source, tEVENT* owner);

// What the windows do when keys change or a strip moves its cursor.
void TrackMotionWnd_KeysChanged(tTRACK* track);
void TrackMotionWnd_StripSought(tTRACK* track, int64_t time);
void PanCropWnd_KeysChanged(tEVENT* event, int modeChanged);
