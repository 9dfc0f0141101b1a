// The scope instruments on known frames: 75 % colour bars put each bar where the arithmetic of
// BT.601 says on the waveform monitor and the vectorscope, a ramp gives the histogram's log bars,
// a saturated colour its parade rows and its composite span; the graticule shows through the
// trace only where the trace is faint.
#include "preview/scopes.h"

#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <vector>

namespace {

// A source frame held as 32-bit words, top row first, with every pixel transparent black until it
// is set.
struct Frame {
    Frame(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    void Set(int x, int y, int r, int g, int b, int a = 255)
    {
        // Alpha is the highest byte and blue the lowest, so in memory the bytes run blue, green,
        // red, alpha: 180, 16, 16 becomes 0xFFB41010.
        pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(b | (g << 8) | (r << 16) | (a << 24));
    }
    // Points into the vector without copying, so the frame must outlive the view. A row takes
    // width * 4 bytes, with no padding.
    tSCOPEFRAME View() const
    {
        return {reinterpret_cast<const uint8_t*>(pixels.data()), width * 4, width, height};
    }
    int width, height;
    std::vector<uint32_t> pixels;
};

// The picture an instrument draws into, empty at first. The view points into the object's own
// pixels, so a copied Picture would still draw into the first one.
struct Picture {
    Picture(int w, int h) : pixels(static_cast<size_t>(w) * h, 0)
    {
        view = {reinterpret_cast<uint8_t*>(pixels.data()), w * 4, w, h};
    }
    // The four bytes of one pixel, blue first. Byte 3 is how strongly the trace covers it, and 0
    // means nothing was drawn there.
    const uint8_t* At(int x, int y) const { return view.top + view.step * y + x * 4; }
    std::vector<uint32_t> pixels;
    tAAPICTURE view;
};

// The 75 % bars (red, green, blue fractions) in their order on a test frame.
constexpr double kBars[7][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75}};

// Studio-level bars: each channel 16 + 219 x fraction, as bytes.
Frame ColourBars(int w, int h)
{
    Frame f(w, h);
    for (int x = 0; x < w; ++x) {
        // Whole-number division spreads the width over the seven bars: 700 columns give 100 each,
        // and the last column, 699, still yields 6.
        const int k = x * 7 / w;
        // A fraction of 0.75 gives 180.25, stored as 180, and 0 gives 16.
        const int r = static_cast<int>(lround(16 + 219 * kBars[k][0])), g = static_cast<int>(lround(16 + 219 * kBars[k][1])),
                  b = static_cast<int>(lround(16 + 219 * kBars[k][2]));
        for (int y = 0; y < h; ++y)
            f.Set(x, y, r, g, b);
    }
    return f;
}

// Builds a pane without a window. The drawing area starts out equal to the whole scope; tests that
// need margins change it afterwards. An option of 0 selects the instrument's default.
tSCOPEPANE Pane(int kind, RECT scope, UINT option = 0)
{
    tSCOPEPANE p{};
    p.kind = kind;
    p.ops = Scope_GetOps(kind);
    p.scope = scope;
    p.data = scope;
    p.optionId = option ? option : Scope_DefaultOption(kind);
    return p;
}

// The weights add up to 1, so a grey keeps its value.
double Luma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

TEST(ScopeWaveform, EachColourBarLandsOnItsLevelAndOnItsReferenceStroke)
{
    const Frame bars = ColourBars(700, 60);
    const struct {
        const char* name;
        uint32_t flags;
    } cases[] = {{"studio", SCOPEF_STUDIORGB}, {"studio with setup", SCOPEF_STUDIORGB | SCOPEF_SETUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tSCOPELEVELS lv = Scope_LevelsOf(c.flags);
        Picture pic(360, 340);
        tSCOPEPANE p = Pane(SCOPE_WAVEFORM, RECT{20, 10, 350, 330});
        p.data.left = 40;   // as if a label margin were drawn
        const tSCOPEFRAME f = bars.View();
        p.ops->analyse(&p, nullptr, &pic.view, &lv, &f);
        // The height of 320 covers 160 units, so a unit is 2 pixels, and zero lies 30 units above
        // the bottom, at row 270. Level 100 is then at row 70.
        const double e = 320 / 160.0, zero = 330 - 30 * e;
        const int dw = 350 - 40;
        for (int j = 0; j < dw; ++j) {
            // Finds the source column that each of the 310 drawn columns takes: column 155 takes
            // 350.
            const int src = std::min(j * 700 / dw, 699);
            const int k = src * 7 / 700;
            // Leaves out two columns on each side of a boundary.
            if (src % 100 < 2 || src % 100 > 97)
                continue;   // next to a bar's edge
            // The first row is enough, since all rows of the bars are equal.
            const uint32_t px = bars.pixels[src];
            // Turns the stored bytes into a level. With black at 16, a range of 219 and no setup,
            // the white bar's 180 gives 74.9 and lands on row 120.
            const double level = lv.setup + (Luma((px >> 16) & 255, (px >> 8) & 255, px & 255) - lv.black) *
                                                 (100 - lv.setup) / lv.range;
            const int row = static_cast<int>(zero - level * e);
            // The bar's nominal level: S + Y(fractions) x (100 - S).
            const double nominal = lv.setup + Luma(kBars[k][0], kBars[k][1], kBars[k][2]) * (100 - lv.setup);
            // The nominal level of that bar is 75, or row 120 exactly. Storing 180 for 180.25
            // costs about a quarter of a pixel and cutting to a whole row less than one, which
            // fits within 1.5.
            EXPECT_NEAR(zero - nominal * e, row, 1.5) << "bar " << k;
            for (int y = 10; y < 330; ++y) {
                const uint8_t* q = pic.At(40 + j, y);
                if (y == row) {
                    EXPECT_GT(q[3], 0) << "bar " << k << " column " << j;
                } else {
                    // Every other row must be empty, so the trace is exactly one pixel high.
                    ASSERT_EQ(0, q[3]) << "bar " << k << " column " << j << " row " << y;
                }
            }
        }
    }
}

TEST(ScopeWaveform, BlackAndWhiteAtStudioLevelsSitAtSetupAndAtAHundred)
{
    // With setup, black stands at 7.5 and its line at row 122 or 123; without setup it stands at
    // row 130. White at 235 reaches row 30.
    const struct {
        uint32_t flags;
        int value;
        double level;
    } cases[] = {{SCOPEF_STUDIORGB | SCOPEF_SETUP, 16, 7.5}, {SCOPEF_STUDIORGB, 16, 0.0}, {SCOPEF_STUDIORGB, 235, 100.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " -> " << c.level);
        Frame f(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                f.Set(x, y, c.value, c.value, c.value);
        const tSCOPELEVELS lv = Scope_LevelsOf(c.flags);
        Picture pic(200, 200);
        tSCOPEPANE p = Pane(SCOPE_WAVEFORM, RECT{0, 0, 200, 160});
        const tSCOPEFRAME v = f.View();
        p.ops->analyse(&p, nullptr, &pic.view, &lv, &v);
        // One row lit in every column, on the level's line (scale 1 pixel a unit, zero at 130).
        for (int x = 0; x < 200; ++x) {
            std::vector<int> rows;
            for (int y = 0; y < 160; ++y)
                if (pic.At(x, y)[3])
                    rows.push_back(y);
            ASSERT_EQ(1u, rows.size()) << x;
            EXPECT_NEAR(130.0 - c.level, rows[0], 1.0) << x;
        }
    }
}

TEST(ScopeWaveform, CompositeOfASaturatedColourIsAVerticalBarAroundItsLuminance)
{
    Frame f(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            f.Set(x, y, 180, 16, 16);
    const tSCOPELEVELS lv = Scope_LevelsOf(SCOPEF_STUDIORGB);
    Picture pic(100, 330);
    tSCOPEPANE p = Pane(SCOPE_WAVEFORM, RECT{0, 0, 100, 320}, SCOPEOPT_WAVE_COMPOSITE);
    const tSCOPEFRAME v = f.View();
    p.ops->analyse(&p, nullptr, &pic.view, &lv, &v);
    // The expected bar is worked out from the same formulas: the luminance gives the middle and
    // the length of the (U, V) vector the reach to each side. Here the middle is about row 215.2
    // and the reach 94.7, so rows 120 to 309 are lit.
    const double e = 2.0, zero = 320 - 60.0, scale = 100.0 / 219;
    const double yf = zero - (Luma(180, 16, 16) - 16) * scale * e;
    const double c = hypot(-0.147 * 180 - 0.289 * 16 + 0.436 * 16, 0.615 * 180 - 0.515 * 16 - 0.1 * 16) * scale * e;
    const int top = static_cast<int>(yf - c), bottom = static_cast<int>(yf + c);
    // Compares both ways: a gap inside the bar fails as well as a lit row outside it.
    for (int y = 0; y < 320; ++y)
        EXPECT_EQ(y >= top && y <= bottom, pic.At(50, y)[3] > 0) << y;
    EXPECT_NEAR((top + bottom) / 2.0, yf, 1.0);
}

TEST(ScopeVectorscope, EachColourBarLandsOnItsTargetAndWhiteOnTheCentre)
{
    const Frame bars = ColourBars(700, 60);
    const tSCOPELEVELS lv = Scope_LevelsOf(SCOPEF_STUDIORGB);
    Picture pic(300, 300);
    tSCOPEPANE p = Pane(SCOPE_VECTORSCOPE, RECT{10, 10, 290, 290});
    const tSCOPEFRAME f = bars.View();
    p.ops->analyse(&p, nullptr, &pic.view, &lv, &f);
    // The radius is half of the 280 pixel pane, and k, about 1.065, turns a U or V in byte units
    // into pixels.
    const double r = 140, cx = 150, cy = 150, k = r / 120 * 100 / 219 * 2;
    // The dots: points hit again and again climb by halves to 219 (their neighbours by quarters
    // to 217).
    std::vector<POINT> dots;
    // Looking for exactly 219 picks the dots themselves, since their neighbours stop at 217.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (pic.At(x, y)[3] == 219)
                dots.push_back({x, y});
    EXPECT_EQ(7u, dots.size());
    for (int b = 0; b < 7; ++b) {
        const double R = 16 + 219 * kBars[b][0], G = 16 + 219 * kBars[b][1], B = 16 + 219 * kBars[b][2];
        const double u = -0.147 * R - 0.289 * G + 0.436 * B, v = 0.615 * R - 0.515 * G - 0.100 * B;
        // V is subtracted because rows count downwards. The red bar has U = -24.1 and V = 101.0,
        // which puts it near column 124 and row 42.
        const double x = cx + u * k, y = cy - v * k;
        bool found = false;
        // One pixel of tolerance in each direction covers the rounding of the stored bytes and of
        // the position.
        for (const POINT& d : dots)
            found = found || (fabs(d.x - x) <= 1.0 && fabs(d.y - y) <= 1.0);
        EXPECT_TRUE(found) << "bar " << b << " at " << x << "," << y;
    }
    EXPECT_EQ(219, pic.At(150, 150)[3]) << "white at the centre";
}

TEST(ScopeVectorscope, AGreyFrameGivesOneDotAtTheCentreWithItsFourNeighbours)
{
    Frame f(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            f.Set(x, y, 128, 128, 128);
    const tSCOPELEVELS lv = Scope_LevelsOf(0);
    Picture pic(101, 101);
    tSCOPEPANE p = Pane(SCOPE_VECTORSCOPE, RECT{0, 0, 101, 101});
    const tSCOPEFRAME v = f.View();
    p.ops->analyse(&p, nullptr, &pic.view, &lv, &v);
    // The centre is (50.5, 50.5); U and V of a grey are 0 but for the coefficients' rounding.
    std::map<std::pair<int, int>, int> lit;
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x)
            if (pic.At(x, y)[3])
                lit[{x, y}] = pic.At(x, y)[3];
    ASSERT_EQ(5u, lit.size());
    int centreX = -1, centreY = -1, brightest = 0;
    // The centre is taken as the brightest point and not assumed, as rounding may move it by a
    // pixel.
    for (const auto& [at, a] : lit)
        if (a > brightest) {
            brightest = a;
            centreX = at.first;
            centreY = at.second;
        }
    EXPECT_NEAR(50.5, centreX, 1.0);
    EXPECT_NEAR(50.5, centreY, 1.0);
    EXPECT_EQ(219, brightest) << "a point hit again and again climbs to 219";
    // Indexing the map adds a 0 for a missing neighbour, so the comparison with 217 fails instead
    // of reading something that isn't there.
    for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        EXPECT_EQ(217, (lit[std::pair{centreX + dx, centreY + dy}]));
}

TEST(ScopeHistogram, ARampFillsEveryBinAndOneColourGivesOneFullBar)
{
    // A red ramp: column x has red x, so every value occurs 40 times.
    Frame ramp(256, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 256; ++x)
            ramp.Set(x, y, x, 0, 0);
    const tSCOPELEVELS lv = Scope_LevelsOf(0);
    Picture pic(300, 200);
    tSCOPEPANE p = Pane(SCOPE_HISTOGRAM, RECT{0, 0, 288, 200}, SCOPEOPT_HIST_RED);
    p.data = {17, 20, 273, 180};   // 256 columns: one bin each
    const tSCOPEFRAME v = ramp.View();
    p.ops->analyse(&p, nullptr, &pic.view, &lv, &v);
    const int gh = 160;
    // Bars are logarithmic: a bin's height is the log of its count against the log of all pixels.
    // Each value occurs 40 times in 10240 pixels, which gives 3.689 * 159 / 9.234 + 0.5 = 64.02,
    // so 64 rows.
    const long want = lround(log(40.0) * (gh - 1) / log(256.0 * 40) + 0.5);
    for (int x = 0; x < 256; ++x) {
        int height = 0;
        // Counts upwards from the bottom row and stops at the first empty pixel, so a bar with a
        // hole comes out too short.
        for (int y = 179; y >= 20 && pic.At(17 + x, y)[3]; --y)
            ++height;
        EXPECT_EQ(want, height) << "bin " << x;
        const uint8_t* bar = pic.At(17 + x, 179);
        EXPECT_EQ(110, bar[0]);
        EXPECT_EQ(110, bar[1]);
        EXPECT_EQ(220, bar[2]) << "red bars";
    }

    Frame one(50, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            one.Set(x, y, 90, 90, 90);
    Picture single(300, 200);
    tSCOPEPANE q = Pane(SCOPE_HISTOGRAM, RECT{0, 0, 288, 200});
    q.data = p.data;
    const tSCOPEFRAME w = one.View();
    q.ops->analyse(&q, nullptr, &single.view, &lv, &w);
    for (int x = 0; x < 256; ++x) {
        int height = 0;
        for (int y = 179; y >= 20 && single.At(17 + x, y)[3]; --y)
            ++height;
        // All 2500 pixels share the value 90, so the two logs are equal and the bar takes the full
        // 160 rows. The other bins are empty and draw nothing.
        EXPECT_EQ(x == 90 ? gh : 0, height) << "bin " << x;
    }
}

TEST(ScopeParade, EachChannelRisesInItsOwnColumnAtItsValue)
{
    Frame f(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            f.Set(x, y, 255, 128, 0);
    const tSCOPELEVELS lv = Scope_LevelsOf(SCOPEF_STUDIORGB);   // the parade ignores the levels
    Picture pic(320, 300);
    tSCOPEPANE p = Pane(SCOPE_PARADE, RECT{0, 0, 310, 288});
    p.data.left = 10;
    const tSCOPEFRAME v = f.View();
    p.ops->analyse(&p, nullptr, &pic.view, &lv, &v);
    // Three columns of 98 pixels, starting at 11, 111 and 211, with a gap of two pixels between
    // them.
    const int m = (300 - 6) / 3;
    const int lefts[3] = {11, 10 + m + 3, 10 + 2 * m + 5};
    const int values[3] = {255, 128, 0};
    for (int c = 0; c < 3; ++c) {
        // One row for each value, with 16 rows free below: red 255 is at row 17, green 128 at row
        // 144 and blue 0 at row 272.
        const int row = static_cast<int>(288 - 16.0 - values[c]);
        for (int j = 0; j < m; ++j) {
            const uint8_t* px = pic.At(lefts[c] + j, row);
            ASSERT_GT(px[3], 0) << "channel " << c << " column " << j;
            // Bytes run blue, green, red, so channel 0 is byte 2. The channel's own byte equals
            // the alpha, and the neighbouring one checked next has half of it.
            EXPECT_EQ(px[3], px[2 - c]) << "its own colour in full";
            EXPECT_EQ(px[3] / 2, px[(2 - c + 1) % 3]) << "the others at half";
            // The row above is empty, so the trace ends at the value.
            EXPECT_EQ(0, pic.At(lefts[c] + j, row - 1)[3]);
        }
    }
}

TEST(ScopeGraticule, RunsShowThroughOnlyWhereTheTraceIsFaint)
{
    Picture pic(8, 2);
    tSCOPEPANE p = Pane(SCOPE_WAVEFORM, RECT{0, 0, 8, 2});
    Scope_Fill(&pic.view, RECT{0, 0, 8, 1}, kScopeMain);
    // The graticule has to be saved while it is still in the picture, before the fill below wipes
    // it. The runs are pairs of length and colour: eight pixels of the main colour, then eight of
    // background.
    ASSERT_TRUE(Scope_SaveRuns(&p, &pic.view));
    EXPECT_EQ((std::vector<uint32_t>{8, 0x00DC9800u, 8, 0}), p.runs)
        << "one run a row: the main colour (bytes blue, green, red), then the background";
    Scope_Fill(&pic.view, RECT{0, 0, 8, 2}, kScopeBackground);
    uint8_t* faint = pic.view.top + 4 * 2;
    uint8_t* strong = pic.view.top + 4 * 5;
    // Two trace pixels in the first row, a faint one in column 2 and a strong one in column 5; the
    // rest stays empty.
    faint[0] = faint[1] = faint[2] = faint[3] = 24;
    strong[0] = strong[1] = strong[2] = strong[3] = 220;
    Scope_ApplyRuns(&p, &pic.view);
    const uint8_t* clear = pic.view.top;
    // The graticule is added in proportion to what the trace leaves free, 255 minus its alpha. On
    // an empty pixel red becomes 220 * 255 >> 8 = 219.
    EXPECT_EQ((0xDC * 255) >> 8, clear[2]);
    EXPECT_EQ((0x98 * 255) >> 8, clear[1]);
    // The faint pixel keeps its 24 and gains 220 * 231 >> 8 = 198, so 222. The strong one gains
    // just 220 * 35 >> 8 = 30 and ends at 250.
    EXPECT_EQ(24 + ((0xDC * (255 - 24)) >> 8), faint[2]);
    EXPECT_EQ(220 + ((0xDC * 35) >> 8), strong[2]);
    EXPECT_EQ(0, pic.view.top[pic.view.step + 8]) << "a background run adds nothing";
}

} // namespace
