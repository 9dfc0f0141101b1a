// The Trimmer's and the Video Scopes' services to the frame and the dispatcher, until those
// windows are built: they answer "not implemented".
#include "preview/preview.h"

#include "notbuilt.h"

NKRESULT Trimmer_Show(HWND, int) { return Service_NotBuilt(); }
void Trimmer_OnChange(tDOCKITEM*, uint32_t, uint32_t) {}
NKRESULT Scopes_Show(HWND, int) { return Service_NotBuilt(); }
void Scopes_OnPlaybackChanged(tDOCKITEM*) {}
