// The video timing record shared by media, video, preview and render. Compared and copied as bytes
// (its first word is its length), so every byte of it is defined.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct tVIDEOFORMATDESC {
    int32_t cbSize;         // 64
    int32_t nReserved1;     // -1
    int32_t nReserved2;     // 0
    int32_t nCode;          // field order: -1 undefined, 0 progressive, 1 upper first, 2 lower first, 3, 4
    double  dFrameRate;     // frames per second
    double  dPixelAspect;   // pixel aspect ratio, 1.0 when none was given
    double  dExtra;         // the fourth value of a video media profile
    int32_t nAlphaType;     // -1 undefined, 0 none, 1 straight, 2 premultiplied, 3 premultiplied dirty
    int32_t nReserved3;
    uint8_t abAlphaDetail[16];
} tVIDEOFORMATDESC;

static_assert(sizeof(tVIDEOFORMATDESC) == 64, "tVIDEOFORMATDESC is 64 bytes");
static_assert(offsetof(tVIDEOFORMATDESC, dFrameRate) == 16, "frame rate at offset 16");
static_assert(offsetof(tVIDEOFORMATDESC, nAlphaType) == 40, "alpha type at offset 40");

// Fills all 64 bytes: size, -1, 0, the code, the rate, the aspect (1.0 unless > 0), and zeros.
tVIDEOFORMATDESC* VideoFormatDesc_Init(tVIDEOFORMATDESC* desc, double frameRate, int32_t formatCode,
                                       double pixelAspect);
