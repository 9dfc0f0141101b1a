// The Trimmer's services to the frame and the dispatcher, until that window is built: they answer
// "not implemented".
#include "preview/preview.h"

#include "notbuilt.h"

NKRESULT Trimmer_Show(HWND, int) { return Service_NotBuilt(); }
void Trimmer_OnChange(tDOCKITEM*, uint32_t, uint32_t) {}
