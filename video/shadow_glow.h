// 2D shadow and glow: a track's image, blurred in its alpha, darkens (shadow) or tints (glow) the
// composite below the track before the track is drawn over it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPIXVIEW;

enum : int32_t {
    SHADOWGLOW_SHADOW = 1,
    SHADOWGLOW_GLOW   = 2,
};

struct tSHADOWGLOWPARAMS {
    float   colour[4];   // blue, green, red, and the effect's opacity
    double  blur;        // a fraction of the frame's larger side
    double  intensity;   // 0 and up: coverage boosted
    int32_t kind;        // SHADOWGLOW_*
};

// Applies the effect of src (the track's image, its alpha blurred in place) onto dst, src's
// origin at (left, top) of dst; scales turn the blur fraction into pixels. 0x80070057 without
// parameters.
NKRESULT ShadowGlow_Apply(const tPIXVIEW* dst, int32_t left, int32_t top, const tPIXVIEW* src,
                          const tSHADOWGLOWPARAMS* params, double scaleX, double scaleY);
// The levels table: entries (256 on 0-255 for kind 4, 65536 on 0-65535 otherwise) mapping input
// black..white onto output black..white with a power; 0 without a table.
int32_t ShadowGlow_BuildLevelsTable(void* table, int32_t kind, double inBlack, double inWhite, double outBlack,
                                    double outWhite, double power);
// How far the effect spreads beyond the track's image, in pixels.
void ShadowGlow_GetMargin(const tSHADOWGLOWPARAMS* params, int32_t* marginX, int32_t* marginY, double scaleX,
                          double scaleY);
// Blurs the alpha channel of a 4-byte or float frame in place with a Gaussian of the given sizes (pixels),
// inside the rectangle.
void Pixels_BlurAlpha(const tPIXVIEW* frame, const RECT* rect, double sizeX, double sizeY);
