#include "preview/video_preview.h"

HPALETTE VideoPreview_GetPalette()
{
    return nullptr;
}

void VideoPreview_SetPalette()
{
}
