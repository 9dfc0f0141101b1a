// Services of the motion windows (video motion, Track Motion, Event Pan/Crop, motion tracker)
// that the frame calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tDOCKITEM;
struct tTRACK;

int  VideoMotionWnd_RegisterClasses(HINSTANCE instance);
int  VideoMotionWnd_UnregisterClasses(HINSTANCE instance);
void VideoMotionWnd_OnChange(uint32_t changes, uint32_t projectChanges);
void VideoMotionWnd_ReleaseTarget(tDOCKITEM* item);
void TrackMotionWnd_OnChange(uint32_t changes, uint32_t projectChanges);
void TrackMotionWnd_ReleaseTarget(tDOCKITEM* item);
// Opens the Track Motion window on a video track's motion (kind 2) or its parent motion (kind 10),
// from a rectangle on the screen.
NKRESULT TrackMotionWnd_Show(int32_t kind, tTRACK* track, int32_t index, const RECT* from);
void PanCropWnd_OnChange(uint32_t changes, uint32_t projectChanges);
void PanCropWnd_ReleaseTarget(tDOCKITEM* item);
void MotionTrackerWnd_OnChange(uint32_t changes, uint32_t projectChanges);
void MotionTrackerWnd_ReleaseTarget(tDOCKITEM* item);
