// Anti-aliased lines, circles and arcs blended into a 32-bit picture (blue, green, red, fourth byte)
// without the system's drawing functions. Colours blend into the three colour bytes; the fourth byte
// is left alone. Pixel (i, j) covers [i, i + 1) x [j, j + 1); coordinates are continuous.
#pragma once

#include <windows.h>
#include <stdint.h>

// A 32-bit picture reached through the address of its top row and a signed row step.
struct tAAPICTURE {
    uint8_t* top;
    int32_t  step;     // bytes from one row to the next below it (negative for bottom-up memory)
    int32_t  width, height;
};

// Fixed point of the line iterator: 16384 units a pixel, 1024 a sixteenth.
constexpr int32_t AA_ONE = 16384, AA_SUBPIXEL = 1024;

// Steps a line in sixteenths of a pixel through a 3 x 3 coverage window around the pen's pixel and
// hands out each pixel once the pen has left it, with the coverage it gathered.
class CAaLineIterator {
public:
    CAaLineIterator();

    struct tQUEUED {
        int32_t  x, y;
        uint16_t coverage;
    };

    uint16_t window[3][3];          // [row y-1..y+1][column x-1..x+1]
    uint16_t pen[16][16][3][3];     // [sub-row][sub-column] weights one pen position adds
    int32_t  penWidth;              // percent, 20..100
    int32_t  intensity;             // 20 and up
    int32_t  x, y, dx, dy;          // current position and step (18.14)
    int32_t  endX, endY;
    int32_t  left;                  // positions still to take
    int32_t  cellX, cellY;          // the window's centre pixel
    bool     antialias, flush, flushed;
    bool     started;
    int32_t  prevX, prevY;          // the end point of the last line
    tQUEUED  queue[9];
    int32_t  queued;
    tQUEUED  last;
};

// Width clamped to 20..100, intensity at least 20; rebuilds the pen table.
void AaLine_SetPen(CAaLineIterator* it, int32_t width, int32_t intensity);
// Ends in 18.14. A line that starts where the last one ended keeps the window, so that the segments
// of one path meet without a seam.
void AaLine_Begin(CAaLineIterator* it, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool antialias, bool flush);
// 1 and the next pixel (coverage 0..65535), or 0 when the line is done.
int  AaLine_Next(CAaLineIterator* it, int32_t* x, int32_t* y, uint16_t* coverage);

// One anti-aliased line in the colour (blue, green, red bytes), cut to the clip rectangle.
void AaStroke_Line(const tAAPICTURE* picture, const RECT* clip, const uint8_t bgr[3], double x0, double y0, double x1,
                   double y1);
// A whole anti-aliased circle (a ring about two pixels wide).
void AaStroke_Circle(const tAAPICTURE* picture, double cx, double cy, double radius, COLORREF colour);
// The piece of the circle inside the bounding box of the two end points, cut to the clip rectangle;
// nothing for a radius below 1.
void AaStroke_Arc(const tAAPICTURE* picture, double cx, double cy, double radius, double x1, double y1, double x2,
                  double y2, COLORREF colour, const RECT* clip);
// The weight the circle and the arc give a pixel whose centre lies d from the centre.
double AaStroke_RingWeight(double d, double radius);
