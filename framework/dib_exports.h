// The DIB helpers exported for plug-ins and companion modules (and used by the system): a blend of
// two rows with two alpha channels, an image's alpha over a checkerboard, the bounding rectangle of
// the pixels whose channel reaches a threshold, a converting copy with orientation, level, contrast,
// inversion and greyscale, and the rectangles for scaling one picture into another. They work on
// packed DIBs: pixels null means the bits after the header, stride 0 the header's row size.
// Rectangles are in pixels of the whole image, rows in memory order (see nkpixel.h). Standard calling
// convention, names decorated with their argument types. They keep no state: any thread, on
// disjoint images.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/dibpixel.h"
#include "nkpixel.h"
#include "result.h"

#define NKDIB_EXPORT __declspec(dllexport)

// NkDibAdjust's orders, as laid out for callers.
#pragma pack(push, 1)
struct tNKDIBADJUST {
    int8_t orientation;    // 0 transposes; positive straight; negative straight and mirrored
    int8_t columnsFromRight;  // transposed: negative fills the columns from right to left
    int8_t rowsFromBottom;    // transposed: negative fills each column from the bottom row up
    int8_t reverseRows;       // straight: negative writes the rows in reverse order
    uint32_t reserved;
    double level;          // 0 to 1; 0.5 leaves the picture nearly as it is
    double contrast;       // 0 to 1; 0.5 leaves it as it is
    uint32_t flags;        // NKDIBADJUST_*
};
#pragma pack(pop)
static_assert(sizeof(tNKDIBADJUST) == 28, "the adjust record is 28 bytes");
enum : uint32_t { NKDIBADJUST_GREYSCALE = 1, NKDIBADJUST_INVERT = 2 };

// NkDibCalculateScalingRectangles' properties; without a record mode 1 and both alignments 0.5.
struct tNKDIBCSRPROPS {
    int32_t mode;          // NKCSR_*
    float alignX;          // 0 left, 1 right, 0.5 centred (clamped to 0 to 1)
    float alignY;          // 0 top, 1 bottom
};
static_assert(sizeof(tNKDIBCSRPROPS) == 12, "the scaling properties are 12 bytes");
enum : int32_t {
    NKCSR_FIT = 1,             // the whole source inside the destination, keeping its aspect
    NKCSR_FILL = 2,            // the destination filled, the source cropped
    NKCSR_NOSCALE = 3,         // the source at its own size, placed
    NKCSR_NOSCALECROP = 4,     // at its own size, cropped to the destination where larger
    NKCSR_NOSCALECROPH = 5,    // mode 4 across only
    NKCSR_NOSCALECROPV = 6,    // mode 4 down only
    NKCSR_FITUNLESSSMALL = 8,  // mode 3 for a source smaller both ways, else mode 1
    NKCSR_CROPVIFSMALL = 9,    // mode 6 for a source less high, else nothing
};

// For each of count pixel pairs the union of the two alphas, the colours mixed by it and the
// result scaled back by the alphas' mean. The fourth argument has no effect.
NKDIB_EXPORT void __stdcall PMBlend_DUALALPHACH(tNKRGBA* dest, tNKRGBA* source, unsigned int count,
                                                unsigned char unused);
// A premultiplied source (null: the destination itself) over a checkerboard of 8 x 8 squares of the
// two colours, into the destination's rectangle; alpha becomes 255. Both of type 28 or 29, the same
// width and absolute height, else 0x80004001. The two int arguments are not used.
[[nodiscard]] NKDIB_EXPORT NKRESULT __stdcall NkDibAlphaToCheckers(
    const BITMAPINFOHEADER* dest, void* destPixels, const RECT* rect, int32_t destStride,
    const BITMAPINFOHEADER* source, const void* sourcePixels, int32_t sourceStride, int squareWidth,
    int squareHeight, const tNKDIBPIXEL* first, const tNKDIBPIXEL* second);
// The bounding rectangle, within the limit, of the pixels whose byte channel (0 blue ... 3 alpha) is
// at least the threshold; empty (top = bottom, right = left) when none is. 0x80004005 without a
// header or for another channel, 0x80004001 for a type other than 28 and 29.
[[nodiscard]] NKDIB_EXPORT NKRESULT __stdcall NkDibGetDataRect(RECT* out, const BITMAPINFOHEADER* header,
                                                               const void* pixels, const RECT* limit, int32_t stride,
                                                               int32_t channel, int32_t threshold);
// Copies a source of any type 16 to 32 into a destination of type 28 or 29 with the orientation,
// the tone table of level, contrast and inversion, and greyscale. A negative stride starts at the
// buffer's last row. 0, 0x80004001 for other types.
[[nodiscard]] NKDIB_EXPORT NKRESULT __stdcall NkDibAdjust(const BITMAPINFOHEADER* dest, void* destPixels,
                                                          const RECT* destRect, int32_t destStride,
                                                          const BITMAPINFOHEADER* source, const void* sourcePixels,
                                                          const RECT* sourceRect, int32_t sourceStride,
                                                          const tNKDIBADJUST* adjust);
// The destination and source rectangles for showing the source in the destination by the mode and
// the alignments, each aspect the width of one pixel. Always 0.
NKDIB_EXPORT NKRESULT __stdcall NkDibCalculateScalingRectangles(RECT* dest, double destAspect, RECT* source,
                                                                double sourceAspect, const tNKDIBCSRPROPS* props);

// The 256-entry tone table of NkDibAdjust.
void DibAdjust_MakeToneTable(uint8_t table[256], double level, double contrast, bool invert);
