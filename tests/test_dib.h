// A packed DIB (header, colour table, bits) held in a vector, for tests of pixel code.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

namespace testdib {

struct tDIB {
    std::vector<uint8_t> block;
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
    RGBQUAD* colours() { return reinterpret_cast<RGBQUAD*>(block.data() + sizeof(BITMAPINFOHEADER)); }
    int colourCount() { return static_cast<int>(header()->biClrUsed); }
    int stride() { return ((header()->biWidth * header()->biBitCount + 31) / 32) * 4; }
    uint8_t* bits() { return block.data() + sizeof(BITMAPINFOHEADER) + 4 * colourCount(); }
    int height() { return header()->biHeight < 0 ? -header()->biHeight : header()->biHeight; }
    // Row y in memory order (the bottom row first in a bottom-up DIB).
    uint8_t* memoryRow(int y) { return bits() + stride() * y; }
    // The row of a visual y (0 at the top).
    uint8_t* row(int y) { return memoryRow(header()->biHeight < 0 ? y : height() - 1 - y); }
    uint32_t& pixel32(int x, int y) { return reinterpret_cast<uint32_t*>(row(y))[x]; }
};

// Zeroed bits; a negative height makes a top-down DIB.
inline tDIB MakeDib(int width, int height, int bitCount, int colours = 0)
{
    tDIB d;
    const int stride = ((width * bitCount + 31) / 32) * 4;
    d.block.assign(sizeof(BITMAPINFOHEADER) + 4 * colours + stride * abs(height), 0);
    BITMAPINFOHEADER* h = d.header();
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bitCount);
    h->biClrUsed = static_cast<DWORD>(colours);
    return d;
}

} // namespace testdib
