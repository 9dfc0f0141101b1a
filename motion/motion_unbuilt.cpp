// The motion windows' services to the frame, until those windows are built: their slots stay
// empty, so there is no target to release and no change to show.
#include "motion/motion.h"

#include "notbuilt.h"

int VideoMotionWnd_RegisterClasses(HINSTANCE) { return 1; }
int VideoMotionWnd_UnregisterClasses(HINSTANCE) { return 1; }
void VideoMotionWnd_OnChange(uint32_t, uint32_t) {}
void VideoMotionWnd_ReleaseTarget(tDOCKITEM*) {}
void TrackMotionWnd_OnChange(uint32_t, uint32_t) {}
void TrackMotionWnd_ReleaseTarget(tDOCKITEM*) {}
NKRESULT TrackMotionWnd_Show(int32_t, tTRACK*, int32_t, const RECT*) { return Service_NotBuilt(); }
void MotionTrackerWnd_OnChange(uint32_t, uint32_t) {}
void MotionTrackerWnd_ReleaseTarget(tDOCKITEM*) {}
