// BMP files as the file-format layer and the kernel's image loader read them: the headers of any
// version checked against the file's size.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace fio {

constexpr uint32_t kBmpFormatArea = sizeof(BITMAPINFOHEADER) + 256 * 4;

// What a BMP file's headers say.
struct tBMPLAYOUT {
    uint8_t format[kBmpFormatArea];  // a 40-byte header (bottom-up height), then its masks or colours
    uint32_t cbFormat;
    uint64_t pixelOffset;
    uint32_t stride;
    int32_t height;
    bool topDown;
    bool hasAlphaMask;               // a header of the third version or later
    uint32_t alphaMask;
};

// Reads bytes of the file at an offset; false when they are not all there.
typedef bool (*PFNBMPREAD)(void* context, uint64_t offset, void* buffer, uint32_t bytes);

// 0x8004E008 (NKFIO_E_BADDATA) for a file that is no uncompressed BMP of 1 to 32 bits, or whose
// masks, colours or rows do not lie where its headers say inside fileSize bytes.
HRESULT Bmp_ReadLayout(PFNBMPREAD read, void* context, uint64_t fileSize, tBMPLAYOUT* layout);

} // namespace fio
