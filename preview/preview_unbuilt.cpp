// The preview windows' services to the frame and the dispatcher, until the preview windows are
// built: preparation succeeds, the windows answer "not implemented".
#include "preview/preview.h"

#include "notbuilt.h"

int VideoPreview_RegisterStatusClass(HINSTANCE) { return 1; }
void VideoPreview_UnregisterStatusClass(HINSTANCE) {}
NKRESULT VideoPreview_Show(HWND, int) { return Service_NotBuilt(); }
NKRESULT VideoPreview_ShowFrame(int64_t, int, int, int, int) { return NK_S_FALSE; }
NKRESULT VideoPreview_RefreshIfShown() { return NK_S_FALSE; }
bool VideoPreview_CanBuildRamPreview() { return false; }
NKRESULT VideoPreview_BuildRamPreview() { return Service_NotBuilt(); }
void VideoPreview_Redraw(tDOCKITEM*) {}

namespace {
bool s_Frozen;
}

void VideoPreview_Freeze() { s_Frozen = true; }
void VideoPreview_Unfreeze() { s_Frozen = false; }
bool VideoPreview_IsFrozen() { return s_Frozen; }
NKRESULT Trimmer_Show(HWND, int) { return Service_NotBuilt(); }
void Trimmer_OnChange(tDOCKITEM*, uint32_t, uint32_t) {}
NKRESULT Scopes_Show(HWND, int) { return Service_NotBuilt(); }
void Scopes_OnPlaybackChanged(tDOCKITEM*) {}
