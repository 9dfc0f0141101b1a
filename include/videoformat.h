// The video timing record shared by media, video, preview and render. Compared and copied as bytes
// (its first word is its length), so every byte of it is defined.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct tVIDEOFORMATDESC {
    uint32_t cbSize;        // 64
    int32_t  nReserved1;    // -1
    uint32_t dwReserved2;   // 0
    int32_t  nFormatCode;   // the caller's format code
    double   dFrameRate;    // frames per second
    double   dPixelAspect;  // pixel aspect ratio, 1.0 when none was given
    double   dReserved3;    // 0.0
    uint8_t  abReserved[24];
} tVIDEOFORMATDESC;

static_assert(sizeof(tVIDEOFORMATDESC) == 64, "tVIDEOFORMATDESC is 64 bytes");
static_assert(offsetof(tVIDEOFORMATDESC, dFrameRate) == 16, "frame rate at offset 16");
static_assert(offsetof(tVIDEOFORMATDESC, abReserved) == 40, "reserved tail at offset 40");

// Fills all 64 bytes: size, -1, 0, the code, the rate, the aspect (1.0 unless > 0), 0.0, zeros.
tVIDEOFORMATDESC* VideoFormatDesc_Init(tVIDEOFORMATDESC* desc, double frameRate, int32_t formatCode,
                                       double pixelAspect);
