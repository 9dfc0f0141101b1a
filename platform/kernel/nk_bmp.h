// BMP files decoded by the kernel itself: every size is checked against the file before a pixel is
// read, so a file that lies about its size or depth is refused, never over-read.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "result.h"

// A BMP of 1, 4, 8, 16, 24 or 32 bits, uncompressed or with bit fields, into a new bottom-up 32-bit
// DIB (straight alpha: a 32-bit file's fourth bytes by its alpha mask, or, without one, unless they
// are all 0). 1 for a sound file of another
// form (run-length encoded, an embedded image): the caller decodes it another way; 0x8004E008 for a
// file that is not a BMP or does not hold what its header says; 0x8007000E for one too large.
NKRESULT NkBmp_Decode(const uint8_t* bytes, size_t size, BITMAPINFOHEADER** out);
