// The Video Preview window's services used by the shell.
#pragma once

#include <windows.h>

// The preview renderer's own palette, or null when it supplies none.
HPALETTE VideoPreview_GetPalette();
void VideoPreview_SetPalette();
