// Image lists and DIB sections, exported for plug-ins and companion modules. An image list is a
// strip of equally sized 32-bit images with alpha, cut from one bitmap into cells, drawn with an
// opacity into a DIB section or a device context. A DIB section record is a GDI DIB section with a
// memory device context of its own.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/image_loaders.h"
#include "result.h"

// As laid out for callers (1076 bytes).
struct tNKDIBSECTION {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
    HBITMAP hBitmap;
    HDC hdc;          // compatible with the screen
    void* pBits;
};
static_assert(sizeof(tNKDIBSECTION) == 1076, "a DIB section record is 1076 bytes");

// As laid out for callers (1096 bytes).
struct tNKIMAGELIST {
    int32_t nCellWidth;
    int32_t nCellHeight;
    int32_t nRows;        // the strip's height / the cell height
    int32_t nColumns;     // the strip's width / the cell width
    tNKDIBSECTION work;   // one cell (pixel type 28), shared by every NkImageList_BltToDC
    BITMAPINFOHEADER* pStrip;  // a packed DIB of pixel type 28 from the kernel
};
static_assert(sizeof(tNKIMAGELIST) == 1096, "an image list record is 1096 bytes");

// An export whose result must be looked at.
#define NKIMAGE_EXPORT_RESULT extern "C" [[nodiscard]] __declspec(dllexport) NKRESULT

// Resources of this type in the language module hold 32-bit uncompressed TGA images.
#define NKIMAGE_TGATYPE L"TGAFILE"

// Fills the record with a DIB section of the size and pixel type. 0, the header's refusal, or
// 0x8007000E when a device context or the section cannot be had.
NKIMAGE_EXPORT_RESULT __cdecl DibSection_Create(tNKDIBSECTION* record, int32_t width, int32_t height,
                                                                int32_t pixelType);
// Releases and zeroes the record.
NKIMAGE_EXPORT void __cdecl DibSection_Free(tNKDIBSECTION* record);

// A list of the image (pixels null: after the header) in cells of the size. On failure nothing stays
// allocated and *out is null.
NKIMAGE_EXPORT_RESULT __cdecl NkImageList_Create(tNKIMAGELIST** out, const BITMAPINFOHEADER* header,
                                                                 const void* pixels, int32_t cellWidth,
                                                                 int32_t cellHeight);
// A list of the language module's TGA resource id: 0x80070057 for a resource that is missing, not a
// 32-bit uncompressed TGA stored left to right, or shorter than its pixels.
NKIMAGE_EXPORT_RESULT __cdecl NkImageList_CreateFromTGA(tNKIMAGELIST** out, UINT resourceId,
                                                                        int32_t cellWidth, int32_t cellHeight);
// Null is accepted.
NKIMAGE_EXPORT void __cdecl NkImageList_Destroy(tNKIMAGELIST* list);
// Not implemented: always 0x80004001.
NKIMAGE_EXPORT_RESULT __cdecl NkImageList_Colorize(const tNKIMAGELIST* list, const uint32_t& colour);
// Composites cell (column, row) at (x, y) of the section, rows in memory order; the rectangle is not
// used. The composite's result.
NKIMAGE_EXPORT_RESULT __cdecl NkImageList_BltToDibSection(const tNKIMAGELIST* list, int32_t column,
                                                                          int32_t row, const tNKDIBSECTION* dest,
                                                                          int32_t x, int32_t y, const RECT* rect,
                                                                          float opacity);
// Composites the cell over what the device context shows at (x, y).
NKIMAGE_EXPORT_RESULT __cdecl NkImageList_BltToDC(const tNKIMAGELIST* list, int32_t column, int32_t row,
                                                                  HDC dc, int32_t x, int32_t y, const RECT* rect,
                                                                  float opacity);

// The list of TGA bytes (the resource's), as NkImageList_CreateFromTGA makes it.
[[nodiscard]] NKRESULT ImageList_CreateFromTgaBytes(tNKIMAGELIST** out, const void* bytes, uint32_t size,
                                                    int32_t cellWidth, int32_t cellHeight);
