// Row kernels of the compositor on rows of four bytes a pixel (blue, green, red, alpha;
// premultiplied): each draws one row exactly as the whole-frame calls of video_pixels.h draw it,
// so that a frame can be drawn a band of rows at a time through every step (Pixels_DrawRows).
#pragma once

#include <stdint.h>

// Pixel types with four bytes a pixel (27 opaque, 28 and 29 with alpha).
inline bool PixType_FourBytes(int32_t type)
{
    return type == 27 || type == 28 || type == 29;
}

// A row of w pixels of src (sb 3: 24-bit, or 4 bytes; opaque: the fourth byte is taken as 255)
// over dst at the level L (1/65536 steps).
void PixRow_Over(uint8_t* dst, const uint8_t* src, int32_t w, int32_t sb, bool opaque, uint32_t L);
// A row of 24-bit (sb 3) or four-byte pixels copied onto four-byte pixels: opaque, unless the
// source is a four-byte type with alpha (28, 29), whose bytes are copied as they are.
void PixRow_CopyOpaque(uint8_t* dst, const uint8_t* src, int32_t w, int32_t srcType);
// n bytes: min(255, (a * ka + b * kb + 32768) / 65536) with ka, kb in 1/65536 steps (below 65536),
// whole blocks of 16 through the SSE2 sums, the rest one byte at a time; b may be null (weight 0).
void PixRow_Weigh(uint8_t* d, const uint8_t* a, uint32_t ka, const uint8_t* b, uint32_t kb, int32_t n);
// Two layers mixed by ka and kb (PixRow_Weigh of their four-byte pixels: 24-bit and type 27 read
// as opaque) laid over dst at the level L: the cross-fade of two layer frames and its source-alpha
// composite in one pass.
void PixRow_DissolveOver(uint8_t* dst, const uint8_t* a, int32_t aType, uint32_t ka, const uint8_t* b, int32_t bType,
                         uint32_t kb, int32_t w, uint32_t L);
// Whether PixRow_DissolveOver of these layers sets every pixel without reading what is below: two
// opaque layers whose weights leave the mix opaque, at a full level.
bool PixRow_DissolveReplaces(int32_t aType, uint32_t ka, int32_t bType, uint32_t kb, uint32_t L);
