// Tovin has no video motion window and no motion tracker window: their slots stay empty, so
// there is no target to release and no change to show.
#include "motion/motion.h"

int VideoMotionWnd_RegisterClasses(HINSTANCE) { return 1; }
int VideoMotionWnd_UnregisterClasses(HINSTANCE) { return 1; }
void VideoMotionWnd_OnChange(uint32_t, uint32_t) {}
void VideoMotionWnd_ReleaseTarget(tDOCKITEM*) {}
void MotionTrackerWnd_OnChange(uint32_t, uint32_t) {}
void MotionTrackerWnd_ReleaseTarget(tDOCKITEM*) {}
