// The image on the Windows clipboard as a video source: a frame reader whose every frame is the
// clipboard's bitmap (the last one seen, or an empty 2 x 2 picture when it never held one).
#pragma once

#include "result.h"

struct INkVideoStream;

// A new source (one reference); copy mode 1 copies the clipboard's image into the source's own
// picture on every frame request. 0x8007000E when memory is short.
NKRESULT ClipboardSource_Create(INkVideoStream** out, int copyMode);
