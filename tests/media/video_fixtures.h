// Video files made by the tests: AVI clips and image sequences whose frames carry their number,
// drawn as digits and stamped as bits into the top row so that a test can read it back.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string>
#include <vector>

namespace fixtures {

// One frame of a clip: 32-bit pixels, top row first.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;   // 0xAARRGGBB
};

// A frame showing number n: a colour of its own, the digits drawn, the bits stamped in the top row
// (32 cells of 4 pixels, white for a set bit; the width should be 128 or more).
Frame NumberedFrame(int32_t width, int32_t height, uint32_t n);
// The number stamped in the top row of pixels laid out as a frame of the given stride (bytes from
// one row down to the next; negative for bottom-up memory), 32 bits per pixel; -1 when the row
// holds no stamp (a cell neither black nor white).
int64_t ReadStamp(const uint8_t* topRow, int32_t width, int32_t bytesPerPixel);

struct AviSpec {
    int32_t width = 128;
    int32_t height = 72;
    uint16_t bits = 24;          // 24 or 32
    bool topDown = false;        // a negative height: rows stored top first
    uint32_t rate = 25;          // frames per second as rate / scale
    uint32_t scale = 1;
    uint32_t frames = 10;
    bool index = true;           // write an idx1 chunk
};
// Writes an uncompressed AVI of numbered frames.
void WriteAvi(const std::wstring& path, const AviSpec& spec);
// Writes count PNG files stem0007.png, stem0008.png ... (file numbers from first), the k-th
// showing number k.
void WritePngSequence(const std::wstring& stem, int32_t first, int32_t count, int32_t width, int32_t height);
void WritePng(const std::wstring& path, const Frame& frame);

} // namespace fixtures
