/* Packed DIBs (a BITMAPINFOHEADER, its colour table, then the bits, in one block) and the PNG and
   JPEG loaders and savers over the platform's imaging. Decoded images are 32-bit, bottom-up, with
   straight alpha in the fourth byte (blue, green, red, alpha). Every DIB the kernel hands out is
   freed with NkDibFree. Images larger than NKDIB_MAXPIXELS pixels are refused: this is a 32-bit
   process. */
#pragma once
#include "nkbase.h"
#include "nklang.h"

#define NKDIB_MAXPIXELS (64 * 1024 * 1024)
#define NKDIB_MAXSIDE   32768

/* Pixel type of 32-bit pixels with alpha. */
#define NKPIXEL_BGRA32 28

/* NkLoadPngDib / NkLoadJpegDib sources. */
#define NKIMAGE_FROMRESOURCE 0
#define NKIMAGE_FROMFILE     1

typedef struct tNKPNGSAVEOPTIONS {
    int32_t nPixelType;   /* NKPIXEL_BGRA32 keeps the alpha; anything else writes RGB */
    int32_t nReserved;
} tNKPNGSAVEOPTIONS;

typedef struct tNKJPEGSAVEOPTIONS {
    int32_t nQuality;     /* 1..100; 0 or no options: 90 */
    int32_t nReserved;
} tNKJPEGSAVEOPTIONS;

/* Decodes PNG (or any image the platform reads) bytes into a new DIB; null when they are not one. */
NKAPI BITMAPINFOHEADER* NKCALL NkDibFromPng(const void* bytes, uint32_t size);
/* Loads an image from the language module's resource of that name (types "PNG", "JPEG", RCDATA,
   "BINARY") or from a file. 0 with *dib set, 0x8004E00A missing, 0x8004E008 not an image,
   0x8007000E too large or no memory. */
NKAPI int32_t NKCALL NkLoadPngDib(HNKLANG lang, const wchar_t* nameOrPath, int32_t source, BITMAPINFOHEADER** dib);
NKAPI int32_t NKCALL NkLoadJpegDib(HNKLANG lang, const wchar_t* nameOrPath, int32_t source, BITMAPINFOHEADER** dib);
/* Writes a DIB (8-bit with palette, 24- or 32-bit) as PNG or JPEG. bits may be null for a packed
   DIB; palette may be null to use the header's own colours. The file is written beside the target
   and replaces it only when complete. 0, 0x80070057 for a DIB we cannot read, 0x8004E009 when the
   file cannot be written. */
NKAPI int32_t NKCALL NkSaveDiskPngDib(const wchar_t* path, const BITMAPINFOHEADER* dib, const void* bits,
                                      const RGBQUAD* palette, const tNKPNGSAVEOPTIONS* options);
NKAPI int32_t NKCALL NkSaveDiskJpegDib(const wchar_t* path, const BITMAPINFOHEADER* dib, const void* bits,
                                       const RGBQUAD* palette, const tNKJPEGSAVEOPTIONS* options);

/* A new zero-filled 32-bit DIB (bottom-up), or null. */
NKAPI BITMAPINFOHEADER* NKCALL NkDibCreate32(int32_t width, int32_t height);
/* Frees a DIB from the kernel; null is ignored. flags are 0. */
NKAPI void NKCALL NkDibFree(BITMAPINFOHEADER* dib, int32_t flags);
/* The bits of a packed DIB (after the header and its colour table). */
NKAPI void* NKCALL NkDibGetBits(const BITMAPINFOHEADER* dib);
/* Bytes of one row (DWORD-aligned). */
NKAPI int32_t NKCALL NkDibGetStride(const BITMAPINFOHEADER* dib);

/* ---- Pixel operations on areas of DIBs ----------------------------------------------------------
   An area is a rectangle of the image in pixels, rows counted in memory order from the start of the
   pixel data (row 0 is the bottom row of a bottom-up DIB), intersected with the image; null is the
   whole image. pixels null means the bits after the header; stride 0 means the header's row size. */

/* One pixel in DIB order. */
typedef struct tNKRGBA tNKRGBA;
/* A colour as hue, saturation, lightness and alpha, each 0 to 1. */
typedef struct tNKHSL {
    float h, s, l, a;
} tNKHSL;
NKAPI void NKCALL NKRGBA_To_NKHSL(const tNKRGBA* rgba, tNKHSL* hsl);
/* Channels rounded to the nearest byte; values outside 0 to 1 are clamped first. */
NKAPI void NKCALL NKHSL_To_NKRGBA(const tNKHSL* hsl, tNKRGBA* rgba);

/* The operation applied to every pixel of an area. */
typedef void(NKCALL* PFNNKPIXELOP)(tNKRGBA* pixel, void* data);
/* Calls op for every pixel of the area of a 32-bit DIB. 0; 0x80004001 for another bit depth;
   0x80070057 without a DIB or an operation. */
NKAPI int32_t NKCALL NkDibCustomBlend(const BITMAPINFOHEADER* dib, void* pixels, const RECT* rect, int32_t stride,
                                      PFNNKPIXELOP op, void* data);
/* Moves every colour channel of the area the amount (0 to 1) toward the pixel's grey level
   (blue + green + red) / 3; alpha is kept. Results as NkDibCustomBlend. */
NKAPI int32_t NKCALL NkDibDesaturate(const BITMAPINFOHEADER* dib, void* pixels, const RECT* rect, int32_t stride,
                                     float amount);
/* Moves every colour channel of the area the amount (0 to 1) toward a colour given as three reals
   0 to 1: c + (colour x 255 - c) x amount, rounded to the nearest; alpha is kept. */
NKAPI int32_t NKCALL NkDibFadeToColor(const BITMAPINFOHEADER* dib, void* pixels, const RECT* rect, int32_t stride,
                                      float blue, float green, float red, float amount);

/* Copies the source area into the destination area of a 32-bit DIB pixel for pixel (mode 3),
   converting 1-, 4- and 8-bit indexed, 24-bit and 32-bit sources; the areas' common top-left part is
   copied. Indexed and 24-bit pixels become opaque; 32-bit ones keep their fourth byte. 0; 0x80004001
   for another mode or pixel layout; 0x80070057 without both headers. */
#define NKDIBCOPY_CONVERT 3
NKAPI int32_t NKCALL NkDibCopy(const BITMAPINFOHEADER* dst, void* dstPixels, const RECT* dstRect, int32_t dstStride,
                               const BITMAPINFOHEADER* src, const void* srcPixels, const RECT* srcRect,
                               int32_t srcStride, int32_t mode);

/* Whether the system meets a level: below 6 always; 6 when 32-bit image lists keep their per-pixel
   alpha (common controls 6 or later); 0 for higher levels. */
NKAPI int NKCALL NkOSVersionOK(int level);
