// Rasterising, feathering and applying masks.
#include <gtest/gtest.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/parallel.h"
#include "model/mask_raster.h"

namespace {

// Draws small paths into 8-bit coverage buffers and checks the bytes against values worked out by
// hand, or against a plain second implementation of the feather. Shape holds the paths and Cover
// the pixels; Draw sends a path through a raster that lives for one call. Two tests compare whole
// images: the banded filter with the reference sums, and a feathered render with drawing followed
// by feathering. The compositing tests go through the shape and frame functions, where modes,
// opacity, rounding and scaling take part.
struct Shape {
    CMaskShape s;
    Shape() { MaskShape_Init(&s); }
    ~Shape() { MaskShape_Destroy(&s); }

    CMaskPath* Rect(int32_t id, double l, double t, double r, double b, int32_t mode = MASKMODE_POSITIVE,
                    double opacity = 1.0)
    {
        CMaskPath* p = MaskShape_AddPath(&s, id, 0);
        // Keep the index, not the pointer: adding nodes can grow a pool and move them, so the path
        // is fetched again for each use. The returned pointer holds only until the next such move.
        const int32_t pi = s.IndexOf(p);
        const tMASKXY pts[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
        for (int32_t i = 0; i < 4; ++i)
            MaskPath_AppendPoint(s.Path(pi), i, 0, pts[i], pts[i], pts[i], MASKPOINT_CORNER, 0);
        MaskPath_Close(s.Path(pi));
        s.Path(pi)->mode = mode;
        s.Path(pi)->opacity = opacity;
        return s.Path(pi);
    }

    // A circle of four mirrored points at top, right, bottom and left.
    CMaskPath* Circle(int32_t id, double cx, double cy, double r)
    {
        // Distance of each handle from its anchor, along the tangent. With this ratio a cubic
        // follows a quarter circle to within about 0.03 percent of the radius; a radius of 8 gives
        // handles about 4.42 long.
        const double k = 0.5522847498 * r;
        CMaskPath* p = MaskShape_AddPath(&s, id, 0);
        const int32_t pi = s.IndexOf(p);
        MaskPath_AppendPoint(s.Path(pi), 0, 0, {cx, cy - r}, {cx - k, cy - r}, {cx + k, cy - r}, MASKPOINT_MIRRORED, 0);
        MaskPath_AppendPoint(s.Path(pi), 1, 0, {cx + r, cy}, {cx + r, cy - k}, {cx + r, cy + k}, MASKPOINT_MIRRORED, 0);
        MaskPath_AppendPoint(s.Path(pi), 2, 0, {cx, cy + r}, {cx + k, cy + r}, {cx - k, cy + r}, MASKPOINT_MIRRORED, 0);
        MaskPath_AppendPoint(s.Path(pi), 3, 0, {cx - r, cy}, {cx - r, cy + k}, {cx - r, cy - k}, MASKPOINT_MIRRORED, 0);
        MaskPath_Close(s.Path(pi));
        return s.Path(pi);
    }
};

struct Cover {
    tMASKSIZE size;
    int32_t stride;
    std::vector<uint8_t> bytes;
    // Rows are padded to a multiple of eight bytes: a width of 20 gives a stride of 24. bytes is
    // sized from stride, so stride has to stay declared before it. The buffer starts at zero,
    // which is empty coverage.
    Cover(int32_t w, int32_t h) : size{w, h}, stride((w + 7) & ~7), bytes(static_cast<size_t>(stride) * h) {}
    uint8_t At(int32_t x, int32_t y) const { return bytes[static_cast<size_t>(y) * stride + x]; }
};

// The feather one line at a time, in plain sums: what the banded filter must give byte for byte.
namespace reference {

// Filters count parallel lines of n samples, step apart in memory. yc gets the pass from the start
// and ya the one from the end, and the caller adds the two. Both need n * count doubles, because
// outputs are read back as feedback.
template <class T>
void FilterLines(const tMASKGAUSS& g, int32_t n, int32_t count, const T* in, ptrdiff_t step, double* yc, double* ya)
{
    auto x = [&](int32_t i, int32_t c) { return static_cast<double>(in[i * step + c]); };
    for (int32_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < count; ++c) {
            double v = 0;
            if (i >= 4) {
                v = g.n[0] * x(i, c) + g.n[1] * x(i - 1, c) + g.n[2] * x(i - 2, c) + g.n[3] * x(i - 3, c) -
                    g.d[1] * yc[(i - 1) * count + c] - g.d[2] * yc[(i - 2) * count + c] -
                    g.d[3] * yc[(i - 3) * count + c] - g.d[4] * yc[(i - 4) * count + c];
            } else {
                // Terms before the line take the first sample, with bc[k] standing in for the
                // missing feedback. At i = 1, k = 0 and 1 read samples 1 and 0, while k = 2 to 4
                // each add the first sample times n[k] - bc[k]. k = 0 has no feedback, since that
                // output is the one being computed.
                for (int k = 0; k < 5; ++k) {
                    const int32_t j = i - k;
                    if (j < 0)
                        v += x(0, c) * (g.n[k] - g.bc[k]);
                    else
                        v += g.n[k] * x(j, c) - (k ? g.d[k] * yc[j * count + c] : 0.0);
                }
            }
            // Very small sums become exactly zero, so the decaying tail beyond a shape ends
            // instead of feeding ever smaller values back into itself.
            yc[i * count + c] = std::fabs(v) > 1e-15 ? v : 0.0;
        }
    // Runs from the end, since ya[i] needs the four outputs after it. Away from the border the sum
    // starts at sample i + 1, because sample i has already entered through the forward pass.
    for (int32_t i = n - 1; i >= 0; --i)
        for (int32_t c = 0; c < count; ++c) {
            double v = 0;
            if (i + 4 < n) {
                v = g.m[1] * x(i + 1, c) + g.m[2] * x(i + 2, c) + g.m[3] * x(i + 3, c) + g.m[4] * x(i + 4, c) -
                    g.d[1] * ya[(i + 1) * count + c] - g.d[2] * ya[(i + 2) * count + c] -
                    g.d[3] * ya[(i + 3) * count + c] - g.d[4] * ya[(i + 4) * count + c];
            } else {
                for (int k = 0; k < 5; ++k) {
                    const int32_t j = i + k;
                    if (j >= n)
                        v += x(n - 1, c) * (g.m[k] - g.ba[k]);
                    else
                        v += g.m[k] * x(j, c) - (k ? g.d[k] * ya[j * count + c] : 0.0);
                }
            }
            ya[i * count + c] = std::fabs(v) > 1e-15 ? v : 0.0;
        }
}

uint8_t ToByte(double v)
{
    // The conversion follows the processor's rounding mode, by default nearest with ties to even:
    // 127.5 becomes 128 and 0.5 becomes 0. Clamping first keeps an overshoot of the filter from
    // wrapping round in the cast to a byte.
    return static_cast<uint8_t>(_mm_cvtsd_si32(_mm_set_sd(std::clamp(v, 0.0, 255.0))));
}

// Filters the rows into a separate buffer, then the columns of that buffer back into coverage.
// coverage is read only in the first pass and written only in the second, which is why it can work
// in place.
void Feather(const tMASKSIZE& size, uint8_t* coverage, int32_t stride, int32_t type, tMASKXY radii)
{
    double rx = std::fabs(radii.x), ry = std::fabs(radii.y);
    const uint8_t* table = nullptr;
    // Both tables are flat over one half of the byte range, so a one-sided feather shows only half
    // of the blur. The radii are doubled to match: {5, 9} filters with 10 and 18.
    if (type == MASKFEATHER_IN || type == MASKFEATHER_OUT) {
        rx *= 2;
        ry *= 2;
        table = MaskFeather_Table(type);
    }
    tMASKGAUSS gx, gy;
    MaskGauss_Coefficients(rx, &gx);
    MaskGauss_Coefficients(ry, &gy);
    const int32_t W = size.width, H = size.height;
    std::vector<float> rows(static_cast<size_t>(W) * H);
    std::vector<double> yc(std::max(W, H)), ya(std::max(W, H));
    for (int32_t y = 0; y < H; ++y) {
        FilterLines(gx, W, 1, coverage + static_cast<ptrdiff_t>(y) * stride, 1, yc.data(), ya.data());
        // The row result is rounded to float before the columns read it. That rounding is part of
        // the expected result: keeping doubles here could tip a final byte to its neighbour.
        for (int32_t i = 0; i < W; ++i)
            rows[static_cast<size_t>(y) * W + i] = static_cast<float>(yc[i] + ya[i]);
    }
    for (int32_t x = 0; x < W; ++x) {
        FilterLines(gy, H, 1, rows.data() + x, W, yc.data(), ya.data());
        for (int32_t i = 0; i < H; ++i) {
            const uint8_t v = ToByte(yc[i] + ya[i]);
            coverage[static_cast<ptrdiff_t>(i) * stride + x] = table ? table[v] : v;
        }
    }
}

} // namespace reference

// A fresh raster for each call keeps one drawing from depending on another. The result is handed
// back and not asserted here, because NK_S_FALSE is a valid answer for a path with nothing to
// draw.
NKRESULT Draw(CMaskPath* path, Cover& c, int antiAlias, int32_t feather = 0, tMASKXY radii = {0, 0})
{
    CMaskRaster r;
    MaskRaster_Init(&r);
    NKRESULT hr = MaskRaster_Render(&r, path, &c.size, c.bytes.data(), c.stride, nullptr, antiAlias, feather,
                                    feather ? &radii : nullptr, nullptr);
    MaskRaster_Free(&r);
    return hr;
}

TEST(MaskRaster, SquaresOnAndOffThePixelGrid)
{
    // With edges on whole pixels both modes must agree exactly. Right and bottom edges are
    // exclusive: 4 to 12 fills columns 4 to 11.
    for (int aa = 0; aa <= 1; ++aa) {
        Shape sh;
        Cover c(20, 20);
        ASSERT_EQ(NK_S_OK, Draw(sh.Rect(1, 4, 4, 12, 10), c, aa));
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x)
                ASSERT_EQ(x >= 4 && x < 12 && y >= 4 && y < 10 ? 255 : 0, c.At(x, y)) << x << "," << y << " aa " << aa;
    }
    Shape sideways;
    Cover c(20, 20);
    ASSERT_EQ(NK_S_OK, Draw(sideways.Rect(1, 4.5, 4, 12.5, 10), c, 1));
    EXPECT_EQ(128, c.At(4, 5));    // 127.5 rounds to even
    EXPECT_EQ(255, c.At(5, 5));
    EXPECT_EQ(128, c.At(12, 5));
    EXPECT_EQ(0, c.At(13, 5));

    Shape down;
    Cover d(20, 20);
    ASSERT_EQ(NK_S_OK, Draw(down.Rect(1, 4, 4.5, 12, 10.5), d, 1));
    EXPECT_EQ(128, d.At(6, 4));    // eight sub-scanlines of sixteen
    EXPECT_EQ(255, d.At(6, 5));
    EXPECT_EQ(128, d.At(6, 10));
}

TEST(MaskRaster, CircleIsTwoRunsAndClips)
{
    Shape sh;
    CMaskPath* circle = sh.Circle(1, 10, 10, 8);
    CMaskRaster r;
    MaskRaster_Init(&r);
    ASSERT_EQ(NK_S_OK, MaskRaster_BuildEdges(&r, circle, nullptr));
    // Each quarter arc gives one edge. The path changes vertical direction only at the top and the
    // bottom, so the edges form two runs, one for each side.
    EXPECT_EQ(4u, r.edges.size());
    EXPECT_EQ(2u, r.runs.size());
    MaskRaster_Free(&r);

    Cover c(20, 20);
    ASSERT_EQ(NK_S_OK, Draw(circle, c, 1));
    EXPECT_EQ(255, c.At(10, 10));
    EXPECT_EQ(0, c.At(1, 1));
    double area = 0;
    // The sum is the area in pixels, partly covered ones included: about 201.06 for a radius of 8.
    // Padding columns are summed too, so coverage written there would add to it.
    for (uint8_t v : c.bytes)
        area += v / 255.0;
    EXPECT_NEAR(3.14159265 * 64, area, 1.0);

    // Partly outside: nothing is written beyond the buffer's rows.
    Shape off;
    Cover small(8, 8);
    // Adds 64 guard bytes after the eight rows. Their value is neither 0 nor 255, so empty or full
    // coverage written past the end is noticed.
    small.bytes.resize(small.bytes.size() + 64, 0xAA);
    ASSERT_EQ(NK_S_OK, Draw(off.Rect(1, -5, -5, 20, 20), small, 1));
    EXPECT_EQ(255, small.At(0, 0));
    EXPECT_EQ(255, small.At(7, 7));
    for (size_t i = static_cast<size_t>(small.stride) * 8; i < small.bytes.size(); ++i)
        ASSERT_EQ(0xAA, small.bytes[i]);
}

TEST(MaskRaster, OpenOrShortPathsDrawNothing)
{
    Shape sh;
    CMaskPath* p = MaskShape_AddPath(&sh.s, 1, 0);
    MaskPath_AppendPoint(p, 0, 0, {1, 1}, {1, 1}, {1, 1}, MASKPOINT_CORNER, 0);
    Cover c(8, 8);
    EXPECT_EQ(NK_S_FALSE, Draw(p, c, 1));
    p = MaskShape_FindPath(&sh.s, 1, 0);
    MaskPath_AppendPoint(p, 1, 0, {6, 6}, {6, 6}, {6, 6}, MASKPOINT_CORNER, 0);
    EXPECT_EQ(NK_S_FALSE, Draw(p, c, 1));   // open
    for (uint8_t v : c.bytes)
        ASSERT_EQ(0, v);
    CMaskRaster r;
    MaskRaster_Init(&r);
    EXPECT_EQ(NK_E_INVALIDARG, MaskRaster_Render(&r, nullptr, &c.size, c.bytes.data(), c.stride, nullptr, 1, 0,
                                                 nullptr, nullptr));
}

TEST(MaskRaster, SolverFindsRootsInEveryForm)
{
    // Each case is a t^3 + b t^2 + c t + d = y, with want as the root between 0 and 1. For the
    // third, -2 x 0.125 + 3 x 0.25 = 0.5.
    struct { double a, b, c, d, y, want; } cases[] = {
        {0, 0, 10, 0, 5, 0.5},              // linear
        {0, 4, 0, 0, 1, 0.5},               // quadratic
        {-2, 3, 0, 0, 0.5, 0.5},            // smoothstep-like cubic
        {1, 0, 0, 0, 0.125, 0.5},           // v = 0
        {1, 0, 1, 0, 0.625, 0.5},           // v > 0
    };
    for (const auto& c : cases) {
        tMASKSOLVER s;
        MaskSolver_Setup(&s, c.a, c.b, c.c, c.d);
        double t = -1;
        ASSERT_TRUE(MaskSolver_Solve(s, c.y, &t)) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR(c.want, t, 1e-9);
    }
    tMASKSOLVER s;
    MaskSolver_Setup(&s, 0, 0, 10, 0);
    double t;
    // 10 t = 20 needs t = 2, past the end of the range, so there is no root. For y = 10 the root
    // lies on the end itself, which still counts and has to come out as exactly 1.
    EXPECT_FALSE(MaskSolver_Solve(s, 20, &t));
    EXPECT_TRUE(MaskSolver_Solve(s, 10, &t));
    EXPECT_EQ(1.0, t);
}

TEST(MaskFeather, TablesAndConstants)
{
    const uint8_t* in = MaskFeather_Table(MASKFEATHER_IN);
    const uint8_t* out = MaskFeather_Table(MASKFEATHER_OUT);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(0, in[i]);
        EXPECT_EQ(255, out[128 + i]);
    }
    EXPECT_EQ(255 - out[127], in[128]);
    EXPECT_EQ(255, in[255]);

    tMASKGAUSS tiny, clamp;
    MaskGauss_Coefficients(0.01, &tiny);
    // This radius is about 1.997. A radius of 0.01 must give the same coefficient, so very small
    // radii are raised to a floor instead of being used as they are.
    MaskGauss_Coefficients(0.6 * std::sqrt(-2.0 * std::log(1.0 / 255.0)), &clamp);
    EXPECT_DOUBLE_EQ(clamp.n[1], tiny.n[1]);

    // A flat image has to come back unchanged right up to its borders, which takes a gain of one
    // and borders that continue the edge value. The negative x radius has to be accepted.
    for (uint8_t fill : {uint8_t(0), uint8_t(255)}) {
        Cover c(33, 17);
        std::fill(c.bytes.begin(), c.bytes.end(), fill);
        CMaskRaster r;
        MaskRaster_Init(&r);
        ASSERT_EQ(NK_S_OK, MaskRaster_Feather(&r, c.size, c.bytes.data(), c.stride, MASKFEATHER_BOTH, {-6, 6}));
        MaskRaster_Free(&r);
        for (int32_t y = 0; y < 17; ++y)
            for (int32_t x = 0; x < 33; ++x)
                ASSERT_EQ(fill, c.At(x, y)) << x << "," << y;
    }
}

TEST(MaskFeather, BandsGiveTheOneLineSumsExactly)
{
    struct Case {
        const char* name;
        int32_t w, h, type;
        tMASKXY radii;
        double x, y, r;   // the circle, of the smaller side
        bool noise;
    } cases[] = {
        {"full HD, both sides", 1920, 1080, MASKFEATHER_BOTH, {21.6, 21.6}, 0.5, 0.5, 1 / 3.0, true},
        {"odd width, inward", 333, 97, MASKFEATHER_IN, {5, 9}, 0.5, 0.5, 1 / 3.0, true},
        {"one strip and a bit, outward", 33, 70, MASKFEATHER_OUT, {30, 2}, 0.5, 0.5, 1 / 3.0, true},
        {"narrower than the edge runs", 3, 5, MASKFEATHER_BOTH, {1, 1}, 0.5, 0.5, 1 / 3.0, true},
        {"one row", 100, 1, MASKFEATHER_BOTH, {4, 4}, 0.5, 0.5, 1 / 3.0, true},
        // Blank margins, which the filter skips until its tails die away.
        {"full HD, clean edges", 1920, 1080, MASKFEATHER_BOTH, {21.6, 21.6}, 0.5, 0.5, 0.37, false},
        {"off centre, inward", 700, 300, MASKFEATHER_IN, {12, 3}, 0.3, 0.6, 0.2, false},
        {"touching the corner, outward", 500, 260, MASKFEATHER_OUT, {2, 25}, 0.05, 0.1, 0.25, false},
        {"a dot", 400, 200, MASKFEATHER_BOTH, {8, 8}, 0.8, 0.4, 0.004, false},
        // Whole strips of columns blank beside the edge's, the last strip part wide.
        {"blank strips, odd size", 1001, 203, MASKFEATHER_BOTH, {3, 6}, 0.5, 0.5, 0.2, false},
        {"blank strips, inward", 1001, 203, MASKFEATHER_IN, {6, 3}, 0.9, 0.5, 0.2, false},
    };
    for (const Case& c : cases) {
        Shape sh;
        Cover mask(c.w, c.h);
        // The centre is a fraction of width and height. The dot has a radius of 0.004 x 200 = 0.8
        // pixels; the corner case is centred at 25, 26 with a radius of 65, so the frame cuts it
        // off on two sides.
        Draw(sh.Circle(1, c.w * c.x, c.h * c.y, std::min(c.w, c.h) * c.r), mask, 1);
        // Some noise so that no sum is trivially flat.
        for (size_t i = 0; c.noise && i < mask.bytes.size(); i += 7)
            mask.bytes[i] ^= static_cast<uint8_t>(i * 31);
        Cover banded = mask, expected = mask;
        CMaskRaster r;
        MaskRaster_Init(&r);
        ASSERT_EQ(NK_S_OK, MaskRaster_Feather(&r, banded.size, banded.bytes.data(), banded.stride, c.type, c.radii))
            << c.name;
        MaskRaster_Free(&r);
        reference::Feather(expected.size, expected.bytes.data(), expected.stride, c.type, c.radii);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                ASSERT_EQ(expected.At(x, y), banded.At(x, y)) << c.name << " at " << x << "," << y;
    }
}

TEST(MaskRaster, AnyNumberOfThreadsDrawsTheSameMask)
{
    auto draw = [](int32_t threads) {
        Parallel_SetThreadLimit(threads);
        Shape sh;
        Cover c(1280, 720);
        sh.Circle(1, 640, 360, 300)->featherType = MASKFEATHER_BOTH;
        MaskShape_FirstPath(&sh.s)->feather = 0.03;
        sh.Rect(2, 100.25, 80.5, 1100.75, 650.125, MASKMODE_NEGATIVE, 0.5);
        MaskShape_RenderCoverage(&sh.s, c.size, c.bytes.data(), c.stride, 1.0, nullptr, 1);
        // Puts the limit back to 0, so later tests do not inherit the one set here.
        Parallel_SetThreadLimit(0);
        return c.bytes;
    };
    const std::vector<uint8_t> one = draw(1);
    EXPECT_EQ(one, draw(2));
    EXPECT_EQ(one, draw(0));
}

TEST(MaskFeather, RenderedFeatherIsTheRasterFeathered)
{
    // A feathered render draws in the feather's bands: the same as drawing, then feathering, also
    // when the frame held coverage of its own beside the path.
    struct Case {
        const char* name;
        int32_t w, h, type, antiAlias;
        tMASKXY radii;
        int32_t strayX, strayY;   // a stray byte already in the frame (-1: none)
    } cases[] = {
        {"full HD, both sides", 1920, 1080, MASKFEATHER_BOTH, 1, {21.6, 21.6}, -1, -1},
        {"odd size, inward", 333, 97, MASKFEATHER_IN, 1, {5, 9}, -1, -1},
        {"aliased, outward", 500, 260, MASKFEATHER_OUT, 0, {12, 3}, -1, -1},
        {"stray left of the path", 1001, 203, MASKFEATHER_BOTH, 1, {6, 6}, 3, 100},
        {"stray right of the path", 1001, 203, MASKFEATHER_IN, 1, {6, 3}, 990, 40},
        {"stray in a row above it", 700, 300, MASKFEATHER_BOTH, 0, {8, 8}, 350, 2},
    };
    for (const Case& c : cases) {
        Shape sh;
        CMaskPath* circle = sh.Circle(1, c.w * 0.5, c.h * 0.5, std::min(c.w, c.h) * 0.3);
        Cover rendered(c.w, c.h);
        // The stray byte lies far from the circle: at x = 3, say, with the circle centred at 500.5
        // and 60.9 in radius. Feathering blurs it too, so a render that filtered only round the
        // path would fail.
        if (c.strayX >= 0)
            rendered.bytes[static_cast<size_t>(c.strayY) * rendered.stride + c.strayX] = 200;
        Cover drawn = rendered;
        ASSERT_EQ(NK_S_OK, Draw(circle, rendered, c.antiAlias, c.type, c.radii)) << c.name;
        ASSERT_EQ(NK_S_OK, Draw(circle, drawn, c.antiAlias)) << c.name;
        CMaskRaster r;
        MaskRaster_Init(&r);
        ASSERT_EQ(NK_S_OK, MaskRaster_Feather(&r, drawn.size, drawn.bytes.data(), drawn.stride, c.type, c.radii))
            << c.name;
        MaskRaster_Free(&r);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                ASSERT_EQ(drawn.At(x, y), rendered.At(x, y)) << c.name << " at " << x << "," << y;
    }
}

TEST(MaskFeather, InStaysInsideOutGrows)
{
    auto feathered = [](int32_t type) {
        Shape sh;
        Cover c(64, 64);
        Draw(sh.Rect(1, 16, 16, 48, 48), c, 1, type, {4, 4});
        return c;
    };
    const Cover both = feathered(MASKFEATHER_BOTH);
    const Cover in = feathered(MASKFEATHER_IN);
    const Cover out = feathered(MASKFEATHER_OUT);
    EXPECT_GT(both.At(14, 32), 0);         // soft on both sides of the edge
    EXPECT_LT(both.At(17, 32), 255);
    EXPECT_EQ(255, both.At(32, 32));
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // At a straight edge the blur is about half of full. Pixels just inside reach 128 or
            // more, where the OUT table gives 255; pixels just outside stay below, where the IN
            // table gives 0. At a corner the blur is only about a quarter, so OUT does not reach
            // full there and the corners are left out.
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            const bool awayFromCorners = (x >= 24 && x < 40) || (y >= 24 && y < 40);
            if (!inside) {
                ASSERT_EQ(0, in.At(x, y)) << x << "," << y;   // never beyond the path
            } else if (awayFromCorners) {
                ASSERT_EQ(255, out.At(x, y)) << x << "," << y;
            }
        }
    EXPECT_GT(out.At(14, 32), 0);
    EXPECT_LT(in.At(17, 32), 255);
    // The profile across the edge falls monotonically.
    for (int32_t x = 8; x < 24; ++x)
        EXPECT_LE(both.At(x, 32), both.At(x + 1, 32)) << x;
}

struct Frame {
    BITMAPINFOHEADER h = {};
    std::vector<uint32_t> px;
    // A 32-bit row needs no padding, so w * hh pixels are the whole image. The positive height
    // makes it bottom-up.
    Frame(int32_t w, int32_t hh, uint32_t fill) : px(static_cast<size_t>(w) * hh, fill)
    {
        h.biSize = sizeof h;
        h.biWidth = w;
        h.biHeight = hh;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
    }
    // Top-down row y of a bottom-up frame.
    uint32_t At(int32_t x, int32_t y) const { return px[static_cast<size_t>(h.biHeight - 1 - y) * h.biWidth + x]; }
};

NKRESULT Apply(Shape& sh, Frame& f, tMASKSIZE mask)
{
    const tMASKSIZE size = {f.h.biWidth, f.h.biHeight};
    return PanCrop_RenderMask(&sh.s, &mask, &size, &f.h, f.px.data(), 0, 1.0);
}

TEST(MaskCompositing, CombinesPathsAndMasksTheFrame)
{
    const uint32_t white = 0xFFFFFFFFu;
    {
        Shape sh;
        sh.Rect(1, 2, 2, 6, 6, MASKMODE_DISABLED);
        Frame f(8, 8, white);
        EXPECT_EQ(NK_S_FALSE, Apply(sh, f, {8, 8}));
        for (uint32_t p : f.px)
            ASSERT_EQ(0u, p);                      // every path disabled: transparent
    }
    {
        Shape sh;
        CMaskPath* p = MaskShape_AddPath(&sh.s, 1, 0);
        MaskPath_AppendPoint(p, 0, 0, {1, 1}, {1, 1}, {1, 1}, MASKPOINT_CORNER, 0);
        Frame f(8, 8, white);
        // The result is the same NK_S_FALSE as with every path disabled, but there the frame was
        // cleared and here it is left alone: the code does not tell the two apart.
        EXPECT_EQ(NK_S_FALSE, Apply(sh, f, {8, 8}));
        for (uint32_t px : f.px)
            ASSERT_EQ(white, px);                  // open paths only: untouched
    }
    {
        Shape sh;
        // With a negative path first, coverage starts full and the path cuts from it. Starting
        // from empty would clear the whole frame.
        sh.Rect(1, 2, 2, 6, 6, MASKMODE_NEGATIVE);   // a hole
        Frame f(8, 8, white);
        EXPECT_EQ(NK_S_OK, Apply(sh, f, {8, 8}));
        EXPECT_EQ(0u, f.At(3, 3));
        EXPECT_EQ(white, f.At(0, 0));
        EXPECT_EQ(white, f.At(7, 1));
    }
    {
        Shape sh;
        sh.Rect(1, 2, 2, 6, 6, MASKMODE_NEGATIVE, 0.0);
        Frame f(8, 8, white);
        Apply(sh, f, {8, 8});
        EXPECT_EQ(white, f.At(3, 3));               // full coverage stays
    }
    {
        Shape sh;
        sh.Rect(1, 0, 0, 8, 8, MASKMODE_POSITIVE, 0.5);
        sh.Rect(2, 0, 0, 4, 8, MASKMODE_NEGATIVE, 0.5);
        const tMASKSIZE size = {8, 8};
        Cover c(8, 8);
        ASSERT_EQ(NK_S_OK, MaskShape_RenderCoverage(&sh.s, size, c.bytes.data(), c.stride, 1.0, nullptr, 1));
        EXPECT_EQ(128, c.At(6, 3));                 // 255 x 0.5
        EXPECT_EQ(0, c.At(1, 3));                   // 128 - 127.5 rounds to even
    }
    {
        Shape sh;
        sh.Rect(1, 0, 0, 8, 8);
        sh.Rect(2, 0, 0, 4, 8, MASKMODE_NEGATIVE, 0.5);
        const tMASKSIZE size = {8, 8};
        Cover c(8, 8);
        MaskShape_RenderCoverage(&sh.s, size, c.bytes.data(), c.stride, 1.0, nullptr, 1);
        EXPECT_EQ(128, c.At(1, 3));                 // 255 - 127.5
        EXPECT_EQ(255, c.At(6, 3));
    }
    {
        Shape sh;
        // The first two paths overlap in columns 2 to 5, where 255 + 255 has to stop at 255; a
        // wrapping byte would give 254. The third path then removes columns 0 to 2.
        sh.Rect(1, 0, 0, 6, 8);
        sh.Rect(2, 2, 0, 8, 8);
        sh.Rect(3, 0, 0, 3, 8, MASKMODE_NEGATIVE);
        const tMASKSIZE size = {8, 8};
        Cover c(8, 8);
        MaskShape_RenderCoverage(&sh.s, size, c.bytes.data(), c.stride, 1.0, nullptr, 1);
        EXPECT_EQ(0, c.At(1, 3));
        EXPECT_EQ(255, c.At(4, 3));                 // added with saturation
        EXPECT_EQ(255, c.At(7, 3));
    }
}

TEST(MaskCompositing, ScalesToTheFrameAndRefusesOtherFormats)
{
    Shape sh;
    sh.Rect(1, 0, 0, 360, 240);          // the left half of a 720 x 480 source
    Frame f(360, 240, 0x80402010u);
    // Halved, the rectangle covers columns 0 to 179 and rows 0 to 119 of the frame, so the checks
    // sit on its last inner pixel and just past it.
    ASSERT_EQ(NK_S_OK, Apply(sh, f, {720, 480}));
    EXPECT_EQ(0x80402010u, f.At(10, 10));
    EXPECT_EQ(0x80402010u, f.At(179, 119));
    EXPECT_EQ(0u, f.At(181, 10));
    EXPECT_EQ(0u, f.At(10, 121));

    Frame g(8, 8, 0xFFFFFFFFu);
    g.h.biBitCount = 24;
    const tMASKSIZE size = {8, 8};
    EXPECT_EQ(NK_E_NOTIMPL, PanCrop_RenderMask(&sh.s, &size, &size, &g.h, g.px.data(), 0, 1.0));
    EXPECT_EQ(0xFFFFFFFFu, g.px[0]);
    // The header still says 24 bits, so this result also shows that missing pixels are refused
    // before the format is looked at.
    EXPECT_EQ(NK_E_INVALIDARG, PanCrop_RenderMask(&sh.s, &size, &size, &g.h, nullptr, 0, 1.0));

    // Partial coverage scales colour and alpha alike.
    Shape half;
    half.Rect(1, 0.5, 0, 8, 8);
    Frame h(8, 8, 0xFFFFFFFFu);
    ASSERT_EQ(NK_S_OK, Apply(half, h, {8, 8}));
    EXPECT_EQ(0x80808080u, h.At(0, 3));
}

}  // namespace
