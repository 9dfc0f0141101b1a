// Services of the motion windows (video motion, Track Motion, Event Pan/Crop, motion tracker)
// that the frame calls.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tDOCKITEM;

int  VideoMotionWnd_RegisterClasses(HINSTANCE instance);
int  VideoMotionWnd_UnregisterClasses(HINSTANCE instance);
void VideoMotionWnd_OnChange(uint32_t changes, uint32_t projectChanges);
void VideoMotionWnd_ReleaseTarget(tDOCKITEM* item);
void TrackMotionWnd_OnChange(uint32_t changes, uint32_t projectChanges);
void TrackMotionWnd_ReleaseTarget(tDOCKITEM* item);
void PanCropWnd_OnChange(uint32_t changes, uint32_t projectChanges);
void PanCropWnd_ReleaseTarget(tDOCKITEM* item);
void MotionTrackerWnd_OnChange(uint32_t changes, uint32_t projectChanges);
void MotionTrackerWnd_ReleaseTarget(tDOCKITEM* item);
