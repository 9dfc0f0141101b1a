// The kernel's BMP reader for the image loaders: the file-format layer's reading of the headers
// (every size checked against the bytes), then the rows through the pixel converters.
#include "nk_bmp.h"

#include "nkdib.h"
#include "nkpixel.h"
#include "platform/fileio/fio_bmp.h"

#include <cstring>

namespace {

struct tBYTES {
    const uint8_t* data;
    size_t size;
};

bool ReadBytes(void* context, uint64_t offset, void* buffer, uint32_t bytes)
{
    const tBYTES* b = static_cast<const tBYTES*>(context);
    if (offset > b->size || bytes > b->size - offset)
        return false;
    std::memcpy(buffer, b->data + offset, bytes);
    return true;
}

uint32_t Le32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Run-length encoded files go to the platform once the data they name lies inside the file.
NKRESULT CheckRunLengths(const uint8_t* bytes, size_t size)
{
    const uint32_t offBits = Le32(bytes + 10), compression = Le32(bytes + 30), sizeImage = Le32(bytes + 34);
    const uint16_t bits = static_cast<uint16_t>(bytes[28] | (bytes[29] << 8));
    int32_t height;
    std::memcpy(&height, bytes + 22, 4);
    const bool fits = (compression == BI_RLE8 ? bits == 8 : bits == 4) && offBits < size && sizeImage <= size - offBits &&
                      height > 0;
    return fits ? NK_S_FALSE : NK_E_BADDATA;
}

// Whether the fourth bytes of 32-bit rows hold alpha: by the header's alpha mask when it has one;
// else unless every one of them is 0 (the fourth byte of most such files is unused).
bool HoldsAlpha(const fio::tBMPLAYOUT& layout, const uint8_t* bytes, int64_t width)
{
    if (layout.hasAlphaMask)
        return layout.alphaMask == 0xFF000000u;
    for (int32_t y = 0; y < layout.height; ++y) {
        const uint8_t* row = bytes + layout.pixelOffset + static_cast<uint64_t>(layout.stride) * y;
        for (int64_t x = 0; x < width; ++x)
            if (row[x * 4 + 3])
                return true;
    }
    return false;
}

} // namespace

NKRESULT NkBmp_Decode(const uint8_t* bytes, size_t size, BITMAPINFOHEADER** out)
{
    *out = nullptr;
    if (!bytes || size < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return NK_E_BADDATA;
    const uint32_t headerSize = Le32(bytes + 14);
    if (headerSize >= 40 && (Le32(bytes + 30) == BI_RLE8 || Le32(bytes + 30) == BI_RLE4))
        return CheckRunLengths(bytes, size);
    tBYTES source = {bytes, size};
    fio::tBMPLAYOUT layout;
    if (FAILED(fio::Bmp_ReadLayout(ReadBytes, &source, size, &layout)))
        return NK_E_BADDATA;
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(layout.format);
    const int64_t width = h->biWidth, height = layout.height;
    if (width * height > NKDIB_MAXPIXELS)
        return NK_E_OUTOFMEMORY;
    int32_t type = NkGetPixelType(h);
    if (h->biBitCount == 32 && type == NKPIXEL_BGRA32S && !HoldsAlpha(layout, bytes, width))
        type = NKPIXEL_BGRX32;
    // Bit fields of another layout (a 16-bit alpha, say) in a file that holds its rows: handed on.
    tNKXCHGFUNCS funcs;
    if (NK_FAILED(NkXCHGGetFunctionPointers(NKPIXEL_BGRA32S, type, 3, &funcs, 0)))
        return NK_S_FALSE;
    BITMAPINFOHEADER* dib = nullptr;
    if (NK_FAILED(NkDibAlloc(&dib, NKPIXEL_BGRA32S, static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr,
                             0, 0)))
        return NK_E_OUTOFMEMORY;
    const tNKRGBA* colours = nullptr;
    const int32_t count = NkDibGetColorTable(h, &colours);
    auto* to = static_cast<uint8_t*>(NkDibGetBits(dib));
    const size_t toStride = static_cast<size_t>(width) * 4;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = bytes + layout.pixelOffset + static_cast<uint64_t>(layout.stride) * static_cast<uint64_t>(y);
        auto* dest = reinterpret_cast<tNKRGBA*>(to + toStride * static_cast<size_t>(layout.topDown ? height - 1 - y : y));
        NkXCHGConvertRow(&funcs, dest, row, 0, static_cast<int32_t>(width), colours, count);
    }
    *out = dib;
    return NK_S_OK;
}
