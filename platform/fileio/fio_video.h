// What the video readers share: the 64-byte timing record, decode scales and frame reduction.
#pragma once

#include "platform/fileio/fio_internal.h"

#include <stdint.h>

namespace fio {

// Room for a frame header and 256 colours.
const uint32_t kVideoFormatArea = 1064;
// Largest frame side any reader accepts.
const int32_t kMaxVideoSide = 32768;
// A frame is one allocation: at most a quarter of the address space.
const uint64_t kMaxVideoFrameBytes = 0x20000000ull;

// Fills the 64-byte timing record: size, -1, 0, field order, rate, aspect, alpha type.
void VideoFormat_Make(uint8_t out[64], double rate, int32_t fieldOrder, double pixelAspect, int32_t alphaType);
// The divisor of a decode scale 1/d for d of 1 to 8 (within a millionth); 0 for other scales.
int32_t DecodeScale_Divisor(double scale);
// Bytes of one row of a width at a bit count (rows are DWORD aligned).
uint32_t Dib_RowBytes(int32_t width, int32_t bits);
// True for a frame header the readers can hand out or reduce without a decoder: 8, 16, 24 or
// 32 bits of BI_RGB (or 16/32-bit bit fields), a size within kMaxVideoSide.
bool Dib_IsPlain(const BITMAPINFOHEADER* h);
// Reduces a plain frame (its pixels as GDI lays them out for the header) by the divisor into a
// 32-bit bottom-up frame of (width / d) x (height / d), at least 1 x 1, taking every d-th pixel.
void Frame_Reduce(const BITMAPINFOHEADER* h, const RGBQUAD* colours, const uint8_t* bits, int32_t divisor,
                  uint8_t* out);
// Fills a 32-bit bottom-up header of the size.
void Dib_Make32(BITMAPINFOHEADER* h, int32_t width, int32_t height);

// A still image's frame size from the first bytes of a PNG or JPEG file (0 when not found).
bool Image_PeekSize(const uint8_t* bytes, uint32_t size, int32_t* width, int32_t* height);

// The stand-alone readers of generated media: one video stream of BGRA frames drawn per frame
// number. kind 1 test pattern (bars with the frame number drawn and its bits in the first
// row), kind 2 solid colour (colour as 0xAARRGGBB).
HRESULT Generator_CreateReader(int32_t kind, int32_t width, int32_t height, double rate, int64_t length,
                               uint32_t colour, INkFileReader** out);
// A reader of a numbered run of images named from firstPath: count frames at the rate; each
// frame is read through the manager's reader for its file.
HRESULT ImageSequence_CreateReader(INkFileIOManager* manager, const wchar_t* firstPath, int32_t count, double rate,
                                   INkFileReader** out);
// The name of frame offset of the run firstPath starts (its number + offset, padded to the digit
// count of firstPath's number); false without a number in the name.
bool ImageSequence_FrameName(const wchar_t* firstPath, int32_t offset, wchar_t* out, int32_t capacity);

} // namespace fio
