/*
 * Draws antialiased lines, circles and arcs by blending a colour into a picture with four bytes
 * per pixel. For lines, AaLine_Begin sets up a segment in fixed point, and repeated AaLine_Next
 * calls slide a 3x3 window of accumulated coverage along it, handing out pixels as the window
 * leaves them behind. The pen table must be filled before such stepping, which the constructor
 * does through AaLine_SetPen. Circles and arcs bypass the iterator and weight a pixel by how far
 * its centre lies from the ring.
 */
#include "framework/aa_draw.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

namespace {

// Coordinates carry 14 fraction bits, so 16384 is one pixel, and a shift by 10 gives sixteenths of
// a pixel. For example, 24576 is pixel 1 and sixteenth 24, which is 8 within that pixel.
constexpr int32_t kShiftPixel = 14;
constexpr int32_t kShiftSub = 10;
constexpr uint32_t kFull = 65535;

// Nine entries are enough for a flush, which empties three columns of three. An entry beyond that
// is dropped.
void Push(CAaLineIterator* it, int32_t x, int32_t y, uint16_t coverage)
{
    if (it->queued < 9)
        it->queue[it->queued++] = {x, y, coverage};
}

// The window's column c (0 left, 2 right) or row r queued when it is left behind.
void QueueColumn(CAaLineIterator* it, int c)
{
    for (int r = 0; r < 3; ++r)
        if (it->window[r][c])
            Push(it, it->cellX + c - 1, it->cellY + r - 1, it->window[r][c]);
}

void QueueRow(CAaLineIterator* it, int r)
{
    for (int c = 0; c < 3; ++c)
        if (it->window[r][c])
            Push(it, it->cellX + c - 1, it->cellY + r - 1, it->window[r][c]);
}

void MoveRight(CAaLineIterator* it)
{
    // Queue before shifting: the shift overwrites column 0, and the queued position is computed
    // from the old cellX.
    QueueColumn(it, 0);
    for (auto& row : it->window) {
        row[0] = row[1];
        row[1] = row[2];
        row[2] = 0;
    }
    ++it->cellX;
}

void MoveLeft(CAaLineIterator* it)
{
    QueueColumn(it, 2);
    for (auto& row : it->window) {
        row[2] = row[1];
        row[1] = row[0];
        row[0] = 0;
    }
    --it->cellX;
}

void MoveDown(CAaLineIterator* it)
{
    QueueRow(it, 0);
    // Source and destination share a row, so this has to be memmove rather than memcpy.
    memmove(it->window[0], it->window[1], sizeof(it->window[0]) * 2);
    memset(it->window[2], 0, sizeof(it->window[2]));
    ++it->cellY;
}

void MoveUp(CAaLineIterator* it)
{
    QueueRow(it, 2);
    memmove(it->window[1], it->window[0], sizeof(it->window[0]) * 2);
    memset(it->window[0], 0, sizeof(it->window[0]));
    --it->cellY;
}

// Length shared by the range lo to hi and the 16 units starting at cellLo, or zero when they do
// not meet.
int32_t Overlap(int32_t lo, int32_t hi, int32_t cellLo)
{
    return std::max(0, std::min(hi, cellLo + 16) - std::max(lo, cellLo));
}

// The weight a is the share of the new colour, from 0 to 1. The cast drops the fraction, so 255
// over 0 at 0.5 gives 127.
uint8_t Blend(double a, int colour, int old)
{
    const int v = static_cast<int>(a * colour + (1.0 - a) * old);
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Does no bounds check, so the caller must have limited x and y to the picture. The fourth byte of
// the pixel stays as it was.
void BlendPixel(const tAAPICTURE* p, int32_t x, int32_t y, const uint8_t bgr[3], double a)
{
    uint8_t* px = p->top + static_cast<intptr_t>(p->step) * y + static_cast<intptr_t>(x) * 4;
    for (int k = 0; k < 3; ++k)
        px[k] = Blend(a, bgr[k], px[k]);
}

void ColourBytes(COLORREF c, uint8_t bgr[3])
{
    bgr[0] = GetBValue(c);
    bgr[1] = GetGValue(c);
    bgr[2] = GetRValue(c);
}

// A clip outside the picture gives an empty or inverted rectangle, for which Inside rejects every
// pixel.
RECT Bounds(const tAAPICTURE* p, const RECT* clip)
{
    RECT r = {0, 0, p->width, p->height};
    if (clip) {
        r.left = std::max<LONG>(r.left, clip->left);
        r.top = std::max<LONG>(r.top, clip->top);
        r.right = std::min<LONG>(r.right, clip->right);
        r.bottom = std::min<LONG>(r.bottom, clip->bottom);
    }
    return r;
}

bool Inside(const RECT& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

CAaLineIterator::CAaLineIterator()
{
    memset(window, 0, sizeof(window));
    x = y = dx = dy = endX = endY = left = cellX = cellY = prevX = prevY = 0;
    antialias = flush = flushed = started = false;
    queued = 0;
    last = {};
    AaLine_SetPen(this, 65, 100);
}

// Precomputes, for 16 by 16 pen positions within a pixel, what one step adds to the nine pixels
// around it, so that AaLine_Next only has to look up and add.
void AaLine_SetPen(CAaLineIterator* it, int32_t width, int32_t intensity)
{
    // The limit of 100 keeps w at 16 or less, so the square pen spans at most i to i + 32 and
    // stays within the window's 48 units.
    it->penWidth = std::clamp<int32_t>(width, 20, 100);
    it->intensity = std::max<int32_t>(intensity, 20);
    const int32_t w = it->penWidth * 16 / 100;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    // Width 65 gives w = 10. At i = 0 the pen spans 6 to 26, so columns 0, 1 and 2
                    // get 10, 10 and 0; at i = 8 it spans 14 to 34 and they get 2, 16 and 2.
                    const int32_t ox = Overlap(i + 16 - w, i + 16 + w, 16 * c);
                    const int32_t oy = Overlap(j + 16 - w, j + 16 + w, 16 * r);
                    const uint32_t area = static_cast<uint32_t>(ox * oy) * 65535u / 256u;
                    // At intensity 100 a fully covered pixel gains 4095 per step, so 16 steps,
                    // about one pixel of travel, sum to 65520. Intensity has no upper limit here,
                    // hence the 64-bit product.
                    const uint64_t v = static_cast<uint64_t>(area) * static_cast<uint32_t>(it->intensity) / 1600u;
                    it->pen[j][i][r][c] = static_cast<uint16_t>(std::min<uint64_t>(v, kFull));
                }
}

// Pass flush as false while a joined segment follows and true on the last one; without a flush,
// coverage still in the window is not handed out.
void AaLine_Begin(CAaLineIterator* it, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool antialias, bool flush)
{
    // Consecutive segments of one path share their window.
    const bool joined = it->started && x0 == it->prevX && y0 == it->prevY;
    it->started = true;
    it->prevX = x1;
    it->prevY = y1;
    it->antialias = antialias;
    it->flush = flush;
    it->flushed = false;
    it->queued = 0;
    it->endX = x1;
    it->endY = y1;
    if (antialias) {
        const int32_t n = std::max(std::abs((x1 >> kShiftSub) - (x0 >> kShiftSub)),
                                   std::abs((y1 >> kShiftSub) - (y0 >> kShiftSub)));
        if (n > 0) {
            it->dx = (x1 - x0) / n;
            it->dy = (y1 - y0) / n;
            // The position starts one step before x0, so these steps run from x0 through roughly
            // x1 to one step beyond it.
            it->left = n + 2;
        } else if (x0 == x1 && y0 == y1) {
            // A point: one pixel in full.
            it->antialias = false;
            // With antialias off and a zero step, AaLine_Next returns this position once and then
            // ends.
            it->dx = it->dy = 0;
            it->left = 1;
            it->x = x0;
            it->y = y0;
            it->cellX = x0 >> kShiftPixel;
            it->cellY = y0 >> kShiftPixel;
            return;
        } else {
            // Both ends share one sixteenth of a pixel, so two steps visit exactly the start and
            // the end.
            it->dx = x1 - x0;
            it->dy = y1 - y0;
            it->left = 2;
        }
        it->x = x0 - it->dx;
        it->y = y0 - it->dy;
        // A joined segment keeps the window and its cell, so coverage from both segments adds up
        // at the joint.
        if (!joined) {
            memset(it->window, 0, sizeof(it->window));
            it->cellX = it->x >> kShiftPixel;
            it->cellY = it->y >> kShiftPixel;
        }
        return;
    }
    const int32_t n = std::max(std::abs((x1 >> kShiftPixel) - (x0 >> kShiftPixel)),
                               std::abs((y1 >> kShiftPixel) - (y0 >> kShiftPixel)));
    it->dx = n ? (x1 - x0) / n : 0;
    it->dy = n ? (y1 - y0) / n : 0;
    // One more than n so that both ends are drawn: going from pixel 0 to pixel 3 gives n = 3 and
    // four pixels.
    it->left = n + 1;
    it->x = x0 - it->dx;
    it->y = y0 - it->dy;
}

// Returns 1 with one pixel, or 0 when the segment is finished.
int AaLine_Next(CAaLineIterator* it, int32_t* x, int32_t* y, uint16_t* coverage)
{
    if (!it->antialias) {
        if (it->left <= 0)
            return 0;
        --it->left;
        it->x += it->dx;
        it->y += it->dy;
        it->last = {it->x >> kShiftPixel, it->y >> kShiftPixel, static_cast<uint16_t>(kFull)};
        *x = it->last.x;
        *y = it->last.y;
        *coverage = it->last.coverage;
        return 1;
    }
    // One step often pushes nothing out of the window, so keep stepping until a pixel is queued or
    // the steps run out.
    while (it->queued == 0) {
        if (it->left <= 0) {
            if (!it->flush || it->flushed)
                return 0;
            it->flushed = true;
            // Three moves to the right push out all three columns, which empties the window.
            for (int k = 0; k < 3; ++k)
                MoveRight(it);
            if (it->queued == 0)
                return 0;
            break;
        }
        --it->left;
        it->x += it->dx;
        it->y += it->dy;
        const int32_t px = it->x >> kShiftPixel, py = it->y >> kShiftPixel;
        // Move the window to the pen's pixel before adding weights, since the pen table is laid
        // out around the centre cell.
        while (px > it->cellX)
            MoveRight(it);
        while (px < it->cellX)
            MoveLeft(it);
        while (py > it->cellY)
            MoveDown(it);
        while (py < it->cellY)
            MoveUp(it);
        const uint16_t(&weights)[3][3] = it->pen[(it->y >> kShiftSub) & 15][(it->x >> kShiftSub) & 15];
        // Sums stop at 65535; wrapping round would turn a heavily covered pixel nearly
        // transparent.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                it->window[r][c] = static_cast<uint16_t>(std::min<uint32_t>(kFull, it->window[r][c] + weights[r][c]));
    }
    // Taken from the end of the queue, so pixels do not arrive strictly in order along the line.
    it->last = it->queue[--it->queued];
    *x = it->last.x;
    *y = it->last.y;
    *coverage = it->last.coverage;
    return 1;
}

void AaStroke_Line(const tAAPICTURE* picture, const RECT* clip, const uint8_t bgr[3], double x0, double y0, double x1,
                   double y1)
{
    if (!picture || !picture->top)
        return;
    const RECT box = Bounds(picture, clip);
    if (box.right <= box.left || box.bottom <= box.top)
        return;
    // Clipping takes one axis at a time, with the ends sorted along it so that each border
    // concerns one known end.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double l = box.left, r = box.right - 1.0, t = box.top, b = box.bottom - 1.0;
    if (x0 != x1) {
        if (x1 < l || x0 > r)
            return;
        const double slope = (y1 - y0) / (x1 - x0);
        // Moving an end onto the border shifts the other coordinate along the slope: from (-10, 0)
        // to (10, 20) with l = 0, the start becomes (0, 10).
        if (x0 < l) {
            y0 += (l - x0) * slope;
            x0 = l;
        }
        if (x1 > r) {
            y1 -= (x1 - r) * slope;
            x1 = r;
        }
    } else if (x0 < l || x0 > r) {
        return;
    }
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (y1 < t || y0 > b)
        return;
    if (y0 != y1) {
        const double slope = (x1 - x0) / (y1 - y0);
        if (y0 < t) {
            x0 += (t - y0) * slope;
            y0 = t;
        }
        if (y1 > b) {
            x1 -= (y1 - b) * slope;
            y1 = b;
        }
    }
    CAaLineIterator it;
    AaLine_Begin(&it, static_cast<int32_t>(x0 * AA_ONE), static_cast<int32_t>(y0 * AA_ONE),
                 static_cast<int32_t>(x1 * AA_ONE), static_cast<int32_t>(y1 * AA_ONE), true, true);
    int32_t px, py;
    uint16_t coverage;
    // The window reaches a pixel to either side of the clipped line, so pixels outside the box can
    // still arrive and need the test.
    while (AaLine_Next(&it, &px, &py, &coverage))
        if (Inside(box, px, py))
            BlendPixel(picture, px, py, bgr, (coverage >> 8) / 255.0);
}

// Weight 1 on the ring, falling to 0 at a distance of 0.9. The root lifts the middle: 0.45 away
// gives about 0.71 instead of 0.5.
double AaStroke_RingWeight(double d, double radius)
{
    return sqrt(std::clamp(1.0 - fabs(d - radius) / 0.9, 0.0, 1.0));
}

// Computes only the upper right quarter and mirrors each pixel into the other three.
void AaStroke_Circle(const tAAPICTURE* picture, double cx, double cy, double radius, COLORREF colour)
{
    if (!picture || !picture->top || radius <= 0)
        return;
    const RECT box = Bounds(picture, nullptr);
    uint8_t bgr[3];
    ColourBytes(colour, bgr);
    const double inner = radius - 1.0, outer = (radius + 1.0) * (radius + 1.0);
    // For a radius of 1 or less there is no hole; -1 makes the test below skip nothing, where
    // squaring a negative inner would skip pixels near the centre.
    const double inner2 = inner > 0 ? inner * inner : -1.0;
    const int32_t top = static_cast<int32_t>(ceil(cy - radius - 1.0)), lastRow = static_cast<int32_t>(ceil(cy)) - 1;
    const int32_t firstCol = static_cast<int32_t>(floor(cx));
    const int32_t endCol = static_cast<int32_t>(ceil(cx + radius + 1.0));
    int32_t start = firstCol;
    for (int32_t j = top; j <= lastRow; ++j) {
        // Rows approach the centre, so columns inside the hole here are inside it on the next row
        // too, and that row can start at the first column past them.
        int32_t nextStart = -1;
        for (int32_t i = start; i < endCol; ++i) {
            const double ex = i + 0.5 - cx, ey = j + 0.5 - cy;
            const double d2 = ex * ex + ey * ey;
            if (d2 < inner2)
                continue;
            if (nextStart < 0)
                nextStart = i;
            if (d2 > outer)
                break;
            const double a = AaStroke_RingWeight(sqrt(d2), radius);
            // Reflects the pixel centre about cx: with cx = 10 and i = 12, 12 - 5 gives 7, and
            // centres 12.5 and 7.5 are equally far from 10.
            const int32_t mi = i - static_cast<int32_t>(2.0 * (i + 0.5 - cx));
            const int32_t mj = j + static_cast<int32_t>(2.0 * (cy - j) - 1.0);
            const int32_t xs[2] = {i, mi}, ys[2] = {j, mj};
            for (int v = 0; v < 2; ++v)
                for (int u = 0; u < 2; ++u) {
                    // On an axis through the pixel the mirror image is the pixel itself, and
                    // blending it twice would make it too strong.
                    if ((u && mi == i) || (v && mj == j))
                        continue;
                    if (Inside(box, xs[u], ys[v]))
                        BlendPixel(picture, xs[u], ys[v], bgr, a);
                }
        }
        if (nextStart >= 0)
            start = nextStart;
    }
}

// The two points only span a rectangle; ring pixels within it are drawn, with no test of angle or
// direction.
void AaStroke_Arc(const tAAPICTURE* picture, double cx, double cy, double radius, double x1, double y1, double x2,
                  double y2, COLORREF colour, const RECT* clip)
{
    // A radius below 1 would make radius - 1.0 negative, and its square would no longer mark the
    // inner edge.
    if (!picture || !picture->top || radius < 1.0)
        return;
    const RECT box = Bounds(picture, clip);
    uint8_t bgr[3];
    ColourBytes(colour, bgr);
    const int32_t c0 = std::max<int32_t>(box.left, static_cast<int32_t>(floor(std::min(x1, x2))));
    const int32_t c1 = std::min<int32_t>(box.right, static_cast<int32_t>(ceil(std::max(x1, x2))));
    const int32_t r0 = std::max<int32_t>(box.top, static_cast<int32_t>(floor(std::min(y1, y2))));
    // The last row itself, unlike c1, which is one past the last column; the loops below compare
    // accordingly.
    const int32_t r1 = std::min<int32_t>(box.bottom - 1, static_cast<int32_t>(floor(std::max(y1, y2))));
    const double inner = (radius - 1.0) * (radius - 1.0), outer = (radius + 1.0) * (radius + 1.0);
    for (int32_t j = r0; j <= r1; ++j)
        for (int32_t i = c0; i < c1; ++i) {
            const double ex = i + 0.5 - cx, ey = j + 0.5 - cy;
            const double d2 = ex * ex + ey * ey;
            if (d2 > inner && d2 < outer)
                BlendPixel(picture, i, j, bgr, AaStroke_RingWeight(sqrt(d2), radius));
        }
}
