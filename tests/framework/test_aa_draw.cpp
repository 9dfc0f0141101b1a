// Anti-aliased lines, circles and arcs against a reference rasteriser computed here: a line is the
// pen (a square 1.25 pixels wide) swept along it, each pixel lit by the area the pen covers of it
// per pixel of travel along the line's major axis (saturating at full); a circle is a ring whose
// weight falls off with the distance of a pixel's centre from it.
#include "framework/aa_draw.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

namespace {

struct Picture {
    Picture(int w, int h, bool bottomUp = false) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0)
    {
        uint8_t* base = reinterpret_cast<uint8_t*>(pixels.data());
        view = bottomUp ? tAAPICTURE{base + static_cast<size_t>(w) * 4 * (h - 1), -w * 4, w, h}
                        : tAAPICTURE{base, w * 4, w, h};
    }
    // The byte of a channel at (x, y), in the picture's own row order.
    int At(int x, int y, int channel = 0) const
    {
        return view.top[static_cast<intptr_t>(view.step) * y + x * 4 + channel];
    }
    int width, height;
    std::vector<uint32_t> pixels;
    tAAPICTURE view;
};

// Length of [a0, a1) inside [b0, b1).
double Overlap(double a0, double a1, double b0, double b1)
{
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// The reference line: for each pixel, the integral along the major axis of the area of the pen
// square (side 1.25) that covers the pixel, clamped to 1.
std::vector<double> ReferenceLine(int w, int h, double x0, double y0, double x1, double y1)
{
    std::vector<double> cover(static_cast<size_t>(w) * h, 0.0);
    const bool xMajor = fabs(x1 - x0) >= fabs(y1 - y0);
    const double length = xMajor ? fabs(x1 - x0) : fabs(y1 - y0);
    const int samples = std::max(1, static_cast<int>(length * 256));
    const double dt = length / samples, half = 0.625;
    for (int s = 0; s < samples; ++s) {
        const double f = (s + 0.5) / samples;
        const double px = x0 + (x1 - x0) * f, py = y0 + (y1 - y0) * f;
        for (int y = std::max(0, static_cast<int>(py - 2)); y < std::min(h, static_cast<int>(py + 3)); ++y)
            for (int x = std::max(0, static_cast<int>(px - 2)); x < std::min(w, static_cast<int>(px + 3)); ++x)
                cover[static_cast<size_t>(y) * w + x] +=
                    Overlap(px - half, px + half, x, x + 1) * Overlap(py - half, py + half, y, y + 1) * dt;
    }
    for (double& c : cover)
        c = std::min(1.0, c);
    return cover;
}

TEST(AaLine, AHorizontalLineThroughPixelCentresLightsItsRowFullyAndTheNeighboursAtThePensOverlap)
{
    CAaLineIterator it;
    const int32_t y = 5 * AA_ONE + AA_ONE / 2;
    AaLine_Begin(&it, 2 * AA_ONE + AA_ONE / 2, y, 12 * AA_ONE + AA_ONE / 2, y, true, true);
    int cover[16][16] = {};
    int32_t px, py;
    uint16_t c;
    int count = 0;
    while (AaLine_Next(&it, &px, &py, &c)) {
        ASSERT_TRUE(px >= 0 && px < 16 && py >= 0 && py < 16) << px << "," << py;
        EXPECT_EQ(0, cover[py][px]) << "pixel " << px << "," << py << " handed out twice";
        cover[py][px] = c >> 8;
        ++count;
    }
    EXPECT_GT(count, 0);
    // After about one pixel of travel the row saturates; the rows beside it get 2 of the pen's 20
    // sixteenths: 0.156 of full.
    for (int x = 4; x <= 11; ++x) {
        EXPECT_EQ(255, cover[5][x]) << x;
        EXPECT_NEAR(0.156 * 255, cover[4][x], 2.0) << x;
        EXPECT_NEAR(0.156 * 255, cover[6][x], 2.0) << x;
        EXPECT_EQ(0, cover[3][x]);
        EXPECT_EQ(0, cover[7][x]);
    }
}

TEST(AaLine, LinesOfEveryDirectionMatchTheSweptPenWithinATenthOfFull)
{
    // Stated error: every pixel within 0.1 of full coverage of the reference (26 of 255 levels).
    const struct {
        double x0, y0, x1, y1;
    } lines[] = {
        {3.5, 10.5, 36.5, 10.5}, {10.5, 3.5, 10.5, 36.5}, {4.2, 5.7, 35.1, 22.3}, {5.0, 5.0, 35.0, 35.0},
        {30.3, 4.1, 12.6, 36.2}, {35.5, 30.25, 4.75, 8.5},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << l.x0 << "," << l.y0 << " - " << l.x1 << "," << l.y1);
        Picture pic(40, 40, true);
        const uint8_t white[3] = {255, 255, 255};
        AaStroke_Line(&pic.view, nullptr, white, l.x0, l.y0, l.x1, l.y1);
        const std::vector<double> ref = ReferenceLine(40, 40, l.x0, l.y0, l.x1, l.y1);
        double worst = 0;
        int lit = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const double got = pic.At(x, y) / 255.0;
                worst = std::max(worst, fabs(got - ref[static_cast<size_t>(y) * 40 + x]));
                lit += pic.At(x, y) > 0;
                EXPECT_EQ(0, pic.At(x, y, 3)) << "the fourth byte is left alone";
            }
        EXPECT_LE(worst, 0.1);
        EXPECT_GT(lit, 30);
    }
}

TEST(AaLine, AZeroLengthLineDrawsOnePixelInFullAndALineOutsideTheClipNothing)
{
    Picture pic(20, 20);
    const uint8_t colour[3] = {10, 20, 30};
    AaStroke_Line(&pic.view, nullptr, colour, 7.25, 9.75, 7.25, 9.75);
    int lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            lit += pic.pixels[static_cast<size_t>(y) * 20 + x] != 0;
    EXPECT_EQ(1, lit);
    EXPECT_EQ(10, pic.At(7, 9, 0));
    EXPECT_EQ(20, pic.At(7, 9, 1));
    EXPECT_EQ(30, pic.At(7, 9, 2));

    Picture empty(20, 20);
    const RECT clip = {10, 10, 20, 20};
    AaStroke_Line(&empty.view, &clip, colour, 1.0, 1.0, 8.0, 5.0);
    AaStroke_Line(&empty.view, &clip, colour, 2.0, 12.0, 8.0, 18.0);
    // A line crossing the clip draws only inside it.
    AaStroke_Line(&empty.view, &clip, colour, 0.5, 15.5, 19.5, 15.5);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (x < 10 || y < 10) {
                EXPECT_EQ(0u, empty.pixels[static_cast<size_t>(y) * 20 + x]) << x << "," << y;
            }
    EXPECT_GT(empty.At(15, 15, 0), 0);
}

TEST(AaCircle, ACircleOnAPixelCornerIsSymmetricInItsFourQuartersAndCarriesTheRingsInk)
{
    Picture pic(40, 40);
    AaStroke_Circle(&pic.view, 20.0, 20.0, 10.0, RGB(255, 255, 255));
    double ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int v = pic.At(x, y);
            EXPECT_EQ(v, pic.At(39 - x, y)) << x << "," << y;
            EXPECT_EQ(v, pic.At(x, 39 - y)) << x << "," << y;
            const double d = hypot(x + 0.5 - 20.0, y + 0.5 - 20.0);
            if (fabs(d - 10.0) >= 1.0) {
                EXPECT_EQ(0, v) << "far from the ring at " << x << "," << y;
            }
            if (fabs(d - 10.0) < 0.3) {
                EXPECT_GE(v, 0.6 * 255) << "on the ring at " << x << "," << y;
            }
            ink += v / 255.0;
        }
    // The ring's weight sqrt(1 - |d - R| / 0.9) integrates to 1.2 across it: 2 pi R x 1.2.
    EXPECT_NEAR(2 * 3.14159265 * 10.0 * 1.2, ink, 0.06 * 2 * 3.14159265 * 10.0 * 1.2);
}

TEST(AaCircle, AnArcIsTheCircleInsideTheBoxOfItsEndsAndNothingBelowARadiusOfOne)
{
    Picture circle(40, 40), arc(40, 40);
    AaStroke_Circle(&circle.view, 20.0, 20.0, 12.0, RGB(200, 100, 50));
    const double a0 = 20 * 3.14159265 / 180, a1 = 60 * 3.14159265 / 180;
    const double x1 = 20 + 12 * cos(a0), y1 = 20 - 12 * sin(a0), x2 = 20 + 12 * cos(a1), y2 = 20 - 12 * sin(a1);
    AaStroke_Arc(&arc.view, 20.0, 20.0, 12.0, x1, y1, x2, y2, RGB(200, 100, 50), nullptr);
    int drawn = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inBox = x >= floor(std::min(x1, x2)) && x < ceil(std::max(x1, x2)) &&
                               y >= floor(std::min(y1, y2)) && y <= floor(std::max(y1, y2));
            const uint32_t got = arc.pixels[static_cast<size_t>(y) * 40 + x];
            EXPECT_EQ(inBox ? circle.pixels[static_cast<size_t>(y) * 40 + x] : 0u, got) << x << "," << y;
            drawn += got != 0;
        }
    EXPECT_GT(drawn, 8);

    Picture tiny(10, 10);
    AaStroke_Arc(&tiny.view, 5.0, 5.0, 0.9, 4.0, 4.0, 6.0, 6.0, RGB(255, 255, 255), nullptr);
    for (uint32_t p : tiny.pixels)
        EXPECT_EQ(0u, p);
}

} // namespace
