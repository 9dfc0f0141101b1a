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
