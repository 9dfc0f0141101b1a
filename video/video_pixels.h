// Pixel work of the video engine on frames of its pixel types: 8-bit with colours, 24-bit, 32-bit
// (blue, green, red, alpha) and four floats. Frames are seen through a view: the top row's address
// and the byte step from one row to the one below it (negative for bottom-up memory).
#pragma once

#include <windows.h>
#include <stdint.h>

struct tPIXVIEW {
    uint8_t*       top;
    int32_t        pitch;
    int32_t        width;
    int32_t        height;
    int32_t        pixelType;   // 8, 16, 24, 27, 28, 29 or 32
    const RGBQUAD* colours;     // 8-bit frames
};

// A view of a DIB. bits null: the pixels follow the header and its colours. stride 0: GDI's rows
// (bottom-up unless the height is negative) from bits; otherwise bits is the top row and stride
// its step. False for a header the engine does not read (a compressed one, a zero size).
bool PixView_FromDib(tPIXVIEW* view, const BITMAPINFOHEADER* header, const void* bits, int32_t stride);

// Colour of four floats (blue, green, red, alpha), 0 to 1.
struct tPIXCOLOR {
    float b, g, r, a;
};

// Copies src's rectangle (whole frame: null) onto dst's rectangle (null: whole), converting the
// pixel type and scaling by nearest pixel when the sizes differ. Rectangles are cut to the frames.
void Pixels_Copy(const tPIXVIEW* dst, const RECT* dstRect, const tPIXVIEW* src, const RECT* srcRect);
// Copies all of src onto all of dst with a filter: sizes shrunk average the pixels each output
// pixel covers, sizes grown mix the two nearest. Either view of any type; dst is not 8 or 16 bit.
void Pixels_Resample(const tPIXVIEW* dst, const tPIXVIEW* src);
// Draws src over dst within dst's rectangle with src's alpha (premultiplied) times level.
void Pixels_AlphaOver(const tPIXVIEW* dst, const RECT* dstRect, const tPIXVIEW* src, const RECT* srcRect, float level);
// Composites src onto dst with one of the track modes (COMPOSITE_*) at a level, premultiplied:
// add and subtract change colour and lay alpha over; multiply scales every channel of dst by
// (1 - level + level * src); any other mode is source alpha.
void Pixels_Composite(const tPIXVIEW* dst, const RECT* dstRect, const tPIXVIEW* src, const RECT* srcRect, int32_t mode,
                      float level);
// Composites src onto dst through a parallelogram: dq holds where the corners 0 (top-left), 1
// (top-right), 2 and 3 (bottom-left) of the picture land in dst, sq the source points they show.
// Nearest samples; the edges are covered by four samples a pixel.
void Pixels_AffineComposite(const tPIXVIEW* dst, const float dq[4][2], const tPIXVIEW* src, const float sq[4][2],
                            int32_t mode, float level);
// The same through any convex quadrilateral (a picture seen in perspective): the whole of src
// onto dq's corners 0 (top-left), 1, 2 (bottom-right) and 3.
void Pixels_ProjectiveComposite(const tPIXVIEW* dst, const float dq[4][2], const tPIXVIEW* src, int32_t mode,
                                float level);
// Moves every channel of the frame by amount towards colour (premultiplied).
void Pixels_FadeToColour(const tPIXVIEW* dst, const tPIXCOLOR& colour, float amount);
// Brightness and contrast on premultiplied pixels: each colour channel x of alpha a becomes
// (x - a/2) * contrast + a/2 + offset * a, held to 0..a (offset -1..1, contrast 0..2, 1 unchanged).
void Pixels_Brighten(const tPIXVIEW* dst, float offset, float contrast);
// dst = wa * a + wb * b over frames of one size (dst may be a or b), every channel limited to 1.
void Pixels_CrossFade(const tPIXVIEW* dst, const tPIXVIEW* a, float wa, const tPIXVIEW* b, float wb);
// Every channel times level: the frame fades towards transparent black.
void Pixels_Scale(const tPIXVIEW* dst, float level);
// Fills a rectangle (null: whole) with one colour.
void Pixels_Fill(const tPIXVIEW* dst, const RECT* rect, const tPIXCOLOR& colour);

// What Pixels_DrawRows draws, step after step.
enum : int32_t {
    PIXSTEP_FILL = 0,       // the colour over the whole frame, as Pixels_Fill
    PIXSTEP_OVER = 1,       // a's rectangle over the whole frame at the level, as Pixels_AlphaOver
    PIXSTEP_DISSOLVE = 2,   // a's and b's rectangles weighed by wa and wb, over the whole frame at the level
};
struct tPIXSTEP {
    int32_t         kind;
    tPIXCOLOR       colour;
    const tPIXVIEW* a;
    RECT            aRect;
    float           wa;
    const tPIXVIEW* b;
    RECT            bRect;
    float           wb;
    float           level;
};
// Whether src's rectangle can be a layer of Pixels_DrawRows onto dst: of dst's size, inside src,
// of 24-bit or four-byte pixels, and dst of four bytes a pixel.
bool Pixels_IsRowSource(const tPIXVIEW* dst, const tPIXVIEW* src, const RECT& rect);
// Draws the steps one after the other over the whole of dst, taking each band of rows through
// every step before the next band: the pixels of the whole-frame calls in turn, in one pass over
// memory. A dissolve's layers are each drawn at full level onto transparent black (Pixels_AlphaOver),
// mixed as Pixels_CrossFade mixes them and laid over dst by Pixels_AlphaOver at the level. False,
// with nothing drawn, unless every layer is a row source of dst.
bool Pixels_DrawRows(const tPIXVIEW* dst, const tPIXSTEP* steps, int32_t count);
