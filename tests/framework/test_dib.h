// Packed DIBs of any depth and header the tests lay out by hand.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string.h>

#include <vector>

struct tTESTDIB {
    std::vector<uint32_t> block;   // 32-bit words: the header stays aligned
    int32_t stride = 0;

    BITMAPINFOHEADER* Header() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
    uint8_t* Bits() { return reinterpret_cast<uint8_t*>(block.data()) + bitsAt; }
    uint8_t* Row(int y) { return Bits() + static_cast<size_t>(y) * stride; }
    size_t bitsAt = 0;
};

// bits 1 to 128; compression BI_RGB or BI_BITFIELDS (masks red, green, blue, alpha given in masks);
// headerSize 40 puts the three masks after the header, 108 inside it with the alpha mask.
inline tTESTDIB MakeTestDib(int bits, int32_t width, int32_t height, DWORD compression = BI_RGB,
                            const RGBQUAD* colours = nullptr, int colourCount = 0, const uint32_t* masks = nullptr,
                            uint32_t headerSize = 40)
{
    tTESTDIB d;
    const int32_t rows = height < 0 ? -height : height;
    d.stride = ((width * bits + 31) / 32) * 4;
    size_t extra = 0;
    if (compression == BI_BITFIELDS && headerSize == 40)
        extra = 12;
    d.bitsAt = headerSize + extra + static_cast<size_t>(colourCount) * 4;
    const size_t bytes = d.bitsAt + static_cast<size_t>(d.stride) * rows;
    d.block.assign((bytes + 3) / 4, 0);
    BITMAPINFOHEADER* h = d.Header();
    h->biSize = headerSize;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bits);
    h->biCompression = compression;
    h->biClrUsed = static_cast<DWORD>(colourCount);
    uint8_t* base = reinterpret_cast<uint8_t*>(d.block.data());
    if (masks)
        memcpy(base + 40, masks, headerSize >= 56 ? 16 : 12);
    if (colourCount)
        memcpy(base + headerSize + extra, colours, static_cast<size_t>(colourCount) * 4);
    return d;
}

// A 32-bit pixel in DIB order.
struct tBGRA {
    uint8_t b, g, r, a;
    bool operator==(const tBGRA& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

inline tBGRA PixelAt(tTESTDIB& d, int x, int y)
{
    tBGRA p;
    memcpy(&p, d.Row(y) + x * 4, 4);
    return p;
}

inline void SetPixel32(tTESTDIB& d, int x, int y, tBGRA p)
{
    memcpy(d.Row(y) + x * 4, &p, 4);
}
