// The video engine's services to the frame and the dispatcher, until the engine is built.
#include "video/video.h"

void VideoFx_OnProjectChanged(uint32_t, uint32_t) {}
NKRESULT PrerenderCache_CleanUpDialog(HWND) { return NK_E_NOTIMPL; }
