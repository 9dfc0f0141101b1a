// Bitmap headers for the kernel's pixel types, palette conversion and the default keyframe type.
#include "nkvideo.h"
#include "nkpixel.h"
#include "result.h"

#include <cstring>
#include <atomic>

namespace {

std::atomic<LONG> g_DefaultKeyframeType{NKKEYFRAME_LINEAR};   // a setting: relaxed

// Bits per pixel of a true-colour type, 0 for a type the kernel does not know.
int BitsOfType(int32_t type)
{
    const bool trueColour = type == NKPIXEL_BGR24 || type == NKPIXEL_BGRX32 || type == NKPIXEL_BGRA32S ||
                            type == NKPIXEL_BGRA32P || type == NKPIXEL_FLOAT128;
    return trueColour ? NkGetPixelBitsPerChannel(type) : 0;
}

}  // namespace

// A palette with a count above 0 makes the bitmap 8-bit indexed, and type is then not looked at;
// otherwise type decides the depth. All checks come before the first write, so a refused call
// leaves the caller's block untouched.
NKAPI int32_t NKCALL NkVideo_InitBitmapInfo(BITMAPINFO* info, int32_t type, int32_t width, int32_t height,
                                            const tNKRGBA* palette, int32_t count, uint32_t)
{
    if (!info)
        return NK_E_INVALIDARG;
    int32_t absHeight = height < 0 ? -height : height;
    bool indexed = palette && count > 0;
    int bits = indexed ? 8 : BitsOfType(type);
    if (!bits || width <= 0 || absHeight <= 0 || width > 32768 || absHeight > 32768 || count > 256 || count < 0)
        return NK_E_INVALIDARG;
    BITMAPINFOHEADER& h = info->bmiHeader;
    std::memset(&h, 0, sizeof h);
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    // The sign is kept, so a negative height still marks a top-down bitmap; the range check and
    // the image size use the absolute value.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = bits == 128 ? NKPIXEL_FLOAT_FOURCC : BI_RGB;
    // Rows are padded to whole 32-bit words: 5 pixels at 8 bits are 40 bits, (40 + 31) / 32 = 2
    // words, so 8 bytes.
    uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    uint64_t image = stride * static_cast<uint64_t>(absHeight);
    // A size that does not fit the 32-bit field is given as 0: 32768 x 32768 at 32 bits is
    // 4294967296 bytes, one more than fits.
    h.biSizeImage = image > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(image);
    if (indexed) {
        h.biClrUsed = static_cast<DWORD>(count);
        h.biClrImportant = static_cast<DWORD>(count);
        // The colours follow the header; the caller's block has room for count of them.
        std::memcpy(reinterpret_cast<BYTE*>(info) + sizeof(BITMAPINFOHEADER), palette,
                    static_cast<size_t>(count) * sizeof(RGBQUAD));
    }
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkVideo_PaletteRGBAFromEntry(tNKRGBA* dest, const PALETTEENTRY* entries, int32_t count)
{
    if (!dest || !entries || count <= 0)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        dest[i].r = entries[i].peRed;
        dest[i].g = entries[i].peGreen;
        dest[i].b = entries[i].peBlue;
        // The entry's peFlags byte is not an alpha value, so it is dropped and the colour made
        // opaque.
        dest[i].a = 0xFF;
    }
    return count;
}

NKAPI int32_t NKCALL NkVideoKeyframe_SetDefaultKeyframeType(int32_t type)
{
    // Types out of range are refused here because NkVideoKeyframe_Shape uses the stored default
    // without checking it again.
    if (type < NKKEYFRAME_LINEAR || type > NKKEYFRAME_SHARP)
        return NK_E_INVALIDARG;
    g_DefaultKeyframeType.store(type, std::memory_order_relaxed);
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkVideoKeyframe_GetDefaultKeyframeType(void)
{
    return g_DefaultKeyframeType.load(std::memory_order_relaxed);
}
