/* The kernel's pixel types of DIB headers, its pixel converters, DIB allocation by pixel type and the
   composite of one DIB's area over another's. Rectangles are in pixels of the whole image: left and
   top inclusive, right and bottom exclusive, rows counted in memory order from the start of the
   pixel data. A row's address is pixels + row x stride. */
#pragma once
#include "nkbase.h"
#include "nkvideo.h"

/* Pixel types beyond those of nkvideo.h. */
#define NKPIXEL_INDEX1   16   /* 1 bit, colour table */
#define NKPIXEL_INDEX4   17   /* 4 bits, colour table */
#define NKPIXEL_INDEX8   18   /* 8 bits, colour table */
#define NKPIXEL_RGB555   22   /* 16 bits: x, 5 red, 5 green, 5 blue (BI_RGB, or those bit fields) */
#define NKPIXEL_RGB565   23   /* 16 bits: 5 red, 6 green, 5 blue (bit fields) */

/* The image's whole area intersected with a rectangle (null: the whole area); an empty result
   keeps its left and top. */
NKAPI void NKCALL NkDibGetArea(const BITMAPINFOHEADER* header, const RECT* limit, RECT* area);
/* The pixel type of a header: NKPIXEL_* above or of nkvideo.h (a 32-bit header without a fourth-byte
   mask of 0 is 28); 0 for a layout the kernel does not know (compressed, other bit fields). */
NKAPI int32_t NKCALL NkGetPixelType(const BITMAPINFOHEADER* header);
/* Bits of one pixel of a type; 0 for an unknown type. */
NKAPI int32_t NKCALL NkGetPixelBitsPerChannel(int32_t pixelType);
/* The colour table of an indexed header (after the header and its masks) and its entry count; 0 for
   a header that has none. */
NKAPI int32_t NKCALL NkDibGetColorTable(const BITMAPINFOHEADER* header, const tNKRGBA** colours);

/* A converter turns pixels first, first + 1, ... of a source row into blue, green, red, alpha bytes:
   four pixels or one, by the record's member. Indexed pixels take their colour table's entry
   (opaque; an index past the table is opaque black); pixels without alpha become opaque. */
typedef void (NKCALL* PFNNKXCHGCONVERT)(tNKRGBA* dest, const void* sourceRow, int32_t first, const tNKRGBA* colours,
                                       int32_t colourCount);
#define NKXCHG_ONEATATIME 0x1   /* convert with pfnConvert1 only */
typedef struct tNKXCHGFUNCS {
    PFNNKXCHGCONVERT pfnConvert4;
    PFNNKXCHGCONVERT pfnConvert1;
    uint32_t         dwFlags;
} tNKXCHGFUNCS;
/* The converters from a source type to a 32-bit destination type (27, 28 or 29); mode 3 converts.
   flags are 0. 0, 0x80004001 for a pair the kernel cannot convert, 0x80004003 without a record. */
NKAPI int32_t NKCALL NkXCHGGetFunctionPointers(int32_t destType, int32_t sourceType, int32_t mode,
                                               tNKXCHGFUNCS* funcs, uint32_t flags);

/* Converts count pixels of a source row from first on: four at a time, then one at a time (one at a
   time throughout when the record says so). */
NKAPI void NKCALL NkXCHGConvertRow(const tNKXCHGFUNCS* funcs, tNKRGBA* dest, const void* sourceRow, int32_t first,
                                   int32_t count, const tNKRGBA* colours, int32_t colourCount);

/* A new zero-filled packed DIB of a pixel type (height negative for top-down) with the given colours
   (count 1 to 256: an 8-bit indexed one), freed with NkDibFree. flags are 0. 0, 0x80070057 for a
   type or size NkVideo_InitBitmapInfo refuses or one larger than NKDIB_MAXPIXELS, 0x80004003 without
   out, 0x8007000E. */
NKAPI int32_t NKCALL NkDibAlloc(BITMAPINFOHEADER** out, int32_t pixelType, int32_t width, int32_t height,
                                const tNKRGBA* colours, int32_t count, uint32_t flags);

/* Composite parameters: the record's size (16), the mode, the level (1.0 full strength) and a
   compositor (null). */
#define NKCOMPOSITE_SOURCEALPHA 4   /* the source over the destination by its alpha and the level */
typedef struct tNKCOMPOSITEPARAMS {
    uint32_t cbSize;
    int32_t  nMode;
    float    fLevel;
    void*    pCompositor;
} tNKCOMPOSITEPARAMS;
/* Composites the source area over the destination area, both 32-bit (types 27 to 29), their common
   top-left part; the source alpha is straight. pixels null: after the header; stride 0: the
   header's. flags are 3. 0; 0x80004001 for another mode or pixel type; 0x80070057 for a missing
   header or record. */
NKAPI int32_t NKCALL NkDibComposite(const BITMAPINFOHEADER* dest, void* destPixels, const RECT* destRect,
                                    int32_t destStride, const BITMAPINFOHEADER* source, const void* sourcePixels,
                                    const RECT* sourceRect, int32_t sourceStride, const tNKCOMPOSITEPARAMS* params,
                                    uint32_t flags);
