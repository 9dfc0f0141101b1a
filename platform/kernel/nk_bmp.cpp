// The kernel's BMP reader: the file header, the bitmap header of any version, masks, colour table
// and rows, each bounded by what the file holds, then the rows through the pixel converters.
#include "nk_bmp.h"

#include "nkdib.h"
#include "nkpixel.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kMostHeader = 124;   // BITMAPV5HEADER
constexpr uint32_t kMaskBytes = 12;

uint32_t Le32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool KnownHeaderSize(uint32_t size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

} // namespace

NKRESULT NkBmp_Decode(const uint8_t* bytes, size_t size, BITMAPINFOHEADER** out)
{
    *out = nullptr;
    if (!bytes || size < kFileHeader + 40 || bytes[0] != 'B' || bytes[1] != 'M')
        return NK_E_BADDATA;
    const uint32_t offBits = Le32(bytes + 10);
    const uint32_t headerSize = Le32(bytes + kFileHeader);
    if (!KnownHeaderSize(headerSize) || kFileHeader + headerSize > size)
        return NK_E_BADDATA;
    // The header, with room for the masks that follow a short one, aligned for reading.
    uint8_t store[kMostHeader + kMaskBytes] = {};
    std::memcpy(store, bytes + kFileHeader, headerSize);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(store);
    const int64_t width = h->biWidth, height = h->biHeight < 0 ? -static_cast<int64_t>(h->biHeight) : h->biHeight;
    if (width <= 0 || height <= 0 || h->biPlanes != 1)
        return NK_E_BADDATA;
    if (width > NKDIB_MAXSIDE || height > NKDIB_MAXSIDE || width * height > NKDIB_MAXPIXELS)
        return NK_E_OUTOFMEMORY;
    const WORD bits = h->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return NK_E_BADDATA;
    if (h->biCompression == BI_RLE8 || h->biCompression == BI_RLE4) {
        // Handed on once the data it names lies inside the file.
        const bool fits = (h->biCompression == BI_RLE8 ? bits == 8 : bits == 4) && offBits < size &&
                          h->biSizeImage <= size - offBits && h->biHeight > 0;
        return fits ? NK_S_FALSE : NK_E_BADDATA;
    }
    if (h->biCompression != BI_RGB && h->biCompression != BI_BITFIELDS)
        return NK_E_BADDATA;
    size_t tableAt = kFileHeader + headerSize;
    if (h->biCompression == BI_BITFIELDS && headerSize == 40) {
        if (tableAt + kMaskBytes > size)
            return NK_E_BADDATA;
        std::memcpy(store + 40, bytes + tableAt, kMaskBytes);
        tableAt += kMaskBytes;
    }
    // A 32-bit file without an alpha mask keeps nothing in its fourth byte: opaque.
    int32_t type = NkGetPixelType(h);
    if (type == NKPIXEL_BGRA32S && (h->biCompression == BI_RGB || headerSize < 56))
        type = NKPIXEL_BGRX32;
    std::vector<tNKRGBA> colours;
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        if (h->biClrUsed > 256)
            return NK_E_BADDATA;
        const uint32_t count = h->biClrUsed ? h->biClrUsed : most;
        if (tableAt + static_cast<size_t>(count) * 4 > size)
            return NK_E_BADDATA;
        colours.resize(count);
        std::memcpy(colours.data(), bytes + tableAt, static_cast<size_t>(count) * 4);
        tableAt += static_cast<size_t>(count) * 4;
    }
    const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    if (offBits < tableAt || offBits > size || stride * static_cast<uint64_t>(height) > size - offBits)
        return NK_E_BADDATA;
    // Bit fields of another layout (a 16-bit alpha, say) in a file that holds its rows: handed on.
    tNKXCHGFUNCS funcs;
    NKRESULT hr = NkXCHGGetFunctionPointers(NKPIXEL_BGRA32S, type, 3, &funcs, 0);
    if (NK_FAILED(hr))
        return NK_S_FALSE;
    BITMAPINFOHEADER* dib = nullptr;
    hr = NkDibAlloc(&dib, NKPIXEL_BGRA32S, static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr, 0, 0);
    if (NK_FAILED(hr))
        return NK_E_OUTOFMEMORY;
    auto* to = static_cast<uint8_t*>(NkDibGetBits(dib));
    const size_t toStride = static_cast<size_t>(width) * 4;
    const bool topDown = h->biHeight < 0;
    const int32_t count = static_cast<int32_t>(colours.size());
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = bytes + offBits + static_cast<size_t>(stride * static_cast<uint64_t>(y));
        auto* dest = reinterpret_cast<tNKRGBA*>(to + toStride * static_cast<size_t>(topDown ? height - 1 - y : y));
        NkXCHGConvertRow(&funcs, dest, row, 0, static_cast<int32_t>(width), colours.data(), count);
    }
    *out = dib;
    return NK_S_OK;
}
