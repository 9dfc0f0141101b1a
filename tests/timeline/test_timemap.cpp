// Time mapping, visible range and zoom of the track view.
#include <gtest/gtest.h>

#include <stdint.h>

#include "include/prefs.h"
#include "timeline/trackview.h"

namespace {

// Sets by hand the geometry a window's layout would supply, so the mapping can be tested without
// one. It is a plain struct and not a test fixture, so one test can build several views of
// different sizes.
struct ViewFixture {
    tTRACKVIEW view;

    ViewFixture(int areaLeft, int areaWidth, int64_t extent, int rightMargin = 0)
    {
        TrackView_Init(&view, nullptr);
        view.rightMargin = rightMargin;
        tTVPANE* area = view.panes[TVP_TRACKAREA];
        area->rect = RECT{areaLeft, 0, areaLeft + areaWidth, 200};
        area->width = areaWidth;
        area->height = 200;
        // The time width leaves out the right margin and is kept at 1 or more, since it divides
        // the span.
        view.timeWidth = areaWidth - rightMargin > 1 ? areaWidth - rightMargin : 1;
        // Comes last, because a new extent shows itself whole and its zoom levels depend on
        // timeWidth.
        TrackView_SetTimeExtent(&view, extent);
    }
};

// The largest extent a view keeps; longer ones are cut to it.
const int64_t kExtent62 = (int64_t)1 << 62;

// Pixel to time to pixel is exact; time to pixel to time lands within one pixel's time.
TEST(TimeMapping, RoundTripsAtEveryZoomLevel)
{
    struct Case {
        int areaLeft, areaWidth, rightMargin;
        int64_t extent;
    } cases[] = {
        {0, 1, 0, 1000000},
        {0, 7, 0, 10000000000LL},
        {120, 1000, 24, 36000000000LL},     // an hour
        {300, 1917, 24, kExtent62},
        {5, 3840, 16, kExtent62 - 12345},
    };
    for (const Case& c : cases) {
        ViewFixture f(c.areaLeft, c.areaWidth, c.extent, c.rightMargin);
        tTRACKVIEW& v = f.view;
        const int maxLevel = v.panes[TVP_HSCROLL]->maxZoomLevel;
        ASSERT_GT(maxLevel, 0);
        for (int level = 0; level <= maxLevel; ++level) {
            const int64_t span = TrackView_ZoomLevelToSpan(&v, level);
            // Start, an odd offset, an uneven third and the last full page. Positions too far
            // right for the extent are pulled back by TrackView_SetVisibleRange, so the failure
            // text prints v.leftTime and not left.
            const int64_t lefts[] = {0, 987654321, c.extent / 3 + 7, c.extent - span};
            for (int64_t left : lefts) {
                TrackView_SetVisibleRange(&v, left, span, TVR_SYSTEM);
                // A span has at least 11 units for each pixel: a time width of 976 cannot show
                // less than 10,736.
                ASSERT_EQ(v.visibleSpan, span < v.timeWidth * 11 ? v.timeWidth * 11 : span);
                const int64_t onePixel = TrackView_PixelsToDuration(&v, 1);
                // Wide views test every seventh pixel to keep the number of checks down; narrow
                // ones test them all.
                const int step = v.timeWidth > 400 ? 7 : 1;
                for (int x = c.areaLeft; x <= c.areaLeft + v.timeWidth; x += step) {
                    const int64_t t = TrackView_XToTime(&v, x);
                    // Can be exact only because a pixel covers several time units, so no two
                    // pixels share a time.
                    ASSERT_EQ(TrackView_TimeToX(&v, t), x)
                        << "width " << c.areaWidth << " level " << level << " left " << v.leftTime;
                    // A time a little off the pixel's own maps to the same pixel and back within a pixel.
                    const int64_t offTime = t + onePixel / 3;
                    const int64_t back = TrackView_XToTime(&v, TrackView_TimeToX(&v, offTime));
                    ASSERT_LE(back > offTime ? back - offTime : offTime - back, onePixel)
                        << "width " << c.areaWidth << " level " << level;
                }
            }
        }
    }
}

TEST(TimeMapping, FarTimesClampAndNeverOverflow)
{
    ViewFixture f(100, 1000, kExtent62);
    tTRACKVIEW& v = f.view;
    // 11,000 units over 1000 pixels gives 11 units a pixel, and the area starts at x = 100.
    TrackView_SetVisibleRange(&v, kExtent62 / 2, 11000, TVR_SYSTEM);
    EXPECT_EQ(TrackView_TimeToX(&v, INT64_MAX), TV_PIXEL_MAX);
    EXPECT_EQ(TrackView_TimeToX(&v, INT64_MIN), TV_PIXEL_MIN);
    // Time 0 lies 2^61 units to the left, far more pixels than an int can hold, so the result
    // stops at the limit instead of wrapping.
    EXPECT_EQ(TrackView_TimeToX(&v, 0), TV_PIXEL_MIN);
    EXPECT_EQ(TrackView_TimeToX(&v, kExtent62 / 2 + 11), 101);
    // 12 units are 1.09 pixels; rounded up, that is 2, so x = 102.
    EXPECT_EQ(TrackView_TimeToXCeil(&v, kExtent62 / 2 + 12), 102);
    EXPECT_EQ(TrackView_XToTime(&v, 101), kExtent62 / 2 + 11);
}

TEST(TimeMapping, NoSpanMapsToMinusOne)
{
    // An extent of 0 leaves a span of 0, which the mapping would otherwise divide by; it answers
    // -1 instead.
    ViewFixture f(0, 500, 0);
    EXPECT_EQ(f.view.visibleSpan, 0);
    EXPECT_EQ(TrackView_TimeToX(&f.view, 1234), -1);
    EXPECT_EQ(TrackView_DurationToPixels(&f.view, 1234), -1);
}

TEST(TimeMapping, MulDivHelpersRoundHalfAwayFromZero)
{
    // 15 / 2 = 7.5 becomes 8, and -7.5 becomes -8, not -7.
    EXPECT_EQ(Time_MulDivRound(5, 3, 2), 8);
    EXPECT_EQ(Time_MulDivRound(-5, 3, 2), -8);
    // The product 2^62 x 1000 does not fit in 64 bits, so the helper must multiply in a wider form
    // before it divides.
    EXPECT_EQ(Time_MulDivRound(kExtent62, 1000, 1000), kExtent62);
    EXPECT_EQ(Int_MulDivRound(7, 3, 2), 11);
    EXPECT_EQ(Int_MulDivRound(-7, 3, 2), -11);
    EXPECT_EQ(Int_MulDivRound(7, -3, 2), -11);
}

TEST(VisibleRange, ClampsSpanExtentAndLeftEdge)
{
    ViewFixture f(0, 1000, 100000000);
    tTRACKVIEW& v = f.view;
    EXPECT_EQ(v.leftTime, 0);
    EXPECT_EQ(v.visibleSpan, 100000000);       // a new extent shows itself whole
    TrackView_SetVisibleRange(&v, 500, 5, TVR_SYSTEM);
    EXPECT_EQ(v.visibleSpan, 11000);           // 11 units a pixel at the least
    TrackView_SetVisibleRange(&v, 99999000, 20000000, TVR_SYSTEM);
    // The span is kept and the left edge gives way: 100,000,000 - 20,000,000.
    EXPECT_EQ(v.leftTime, 80000000);           // the view ends at the extent
    TrackView_SetVisibleRange(&v, 99999000, 20000000, TVR_SYSTEM | TVR_PASTEND);
    // With TVR_PASTEND a quarter of the span must stay before the end: 100,000,000 - 5,000,000.
    EXPECT_EQ(v.leftTime, 95000000);           // three quarters past the end
    TrackView_SetVisibleRange(&v, -5, -5, TVR_SYSTEM);
    EXPECT_EQ(v.leftTime, 0);
    EXPECT_EQ(v.visibleSpan, 11000);
    // The snap tolerance follows the span: 7 pixels at 11 units a pixel.
    EXPECT_EQ(v.gridSnapTolerance, 77);
}

TEST(VisibleRange, UserScrollStopsFollowing)
{
    ViewFixture f(0, 1000, 100000000);
    tTRACKVIEW& v = f.view;
    // Assigning the whole state clears other bits, so the comparisons below show exactly which
    // ones change.
    v.state = TVS_RESTORESCROLL;
    TrackView_SetVisibleRange(&v, 1000, v.visibleSpan, TVR_SYSTEM);
    EXPECT_EQ(v.state, (uint32_t)TVS_RESTORESCROLL);
    // Without TVR_SYSTEM the call counts as the user's, which replaces the restore bit with the
    // scrolled one.
    TrackView_SetVisibleRange(&v, 2000, v.visibleSpan, 0);
    EXPECT_EQ(v.state, (uint32_t)TVS_USERSCROLLED);
}

TEST(VisibleRange, ExtentIsHeldTo2Pow62)
{
    ViewFixture f(0, 1000, INT64_MAX);
    EXPECT_EQ(TrackView_GetTimeExtent(&f.view), kExtent62);
    TrackView_SetTimeExtent(&f.view, 0);
    EXPECT_EQ(f.view.visibleSpan, 0);
    EXPECT_EQ(f.view.leftTime, 0);
}

TEST(ZoomLevels, LevelsStepByOneAndAHalfAndFourThirds)
{
    ViewFixture f(0, 1000, kExtent62);
    tTRACKVIEW& v = f.view;
    EXPECT_EQ(TrackView_ZoomLevelToSpan(&v, 0), 11000);
    EXPECT_EQ(TrackView_ZoomLevelToSpan(&v, -3), 11000);
    // 11,000 x 3/2 = 16,500, and x 4/3 = 22,000: two levels together double the span, so the
    // ladder stays in whole steps.
    EXPECT_EQ(TrackView_ZoomLevelToSpan(&v, 1), 16500);
    EXPECT_EQ(TrackView_ZoomLevelToSpan(&v, 2), 22000);
    EXPECT_EQ(TrackView_ZoomLevelToSpan(&v, 3), 33000);
    // Stops short of the top level, whose span is the extent itself and not a step of the ladder.
    for (int level = 0; level < v.panes[TVP_HSCROLL]->maxZoomLevel; ++level)
        EXPECT_EQ(TrackView_SpanToZoomLevel(&v, TrackView_ZoomLevelToSpan(&v, level)), level) << level;
}

TEST(ZoomLevels, FullyOutShowsTheWholeExtent)
{
    ViewFixture f(0, 1000, 123456789);
    tTRACKVIEW& v = f.view;
    const int maxLevel = v.panes[TVP_HSCROLL]->maxZoomLevel;
    EXPECT_EQ(TrackView_ZoomLevelToSpan(&v, maxLevel), 123456789);
    TrackView_SetVisibleRange(&v, 0, 11000, TVR_SYSTEM);
    EXPECT_TRUE(TrackView_ZoomBySteps(&v, TV_ZOOM_FULLOUT, 0));
    EXPECT_EQ(v.visibleSpan, 123456789);
    EXPECT_EQ(v.leftTime, 0);
    // The return value tells whether the view changed; already fully out, a further step has
    // nothing to do.
    EXPECT_FALSE(TrackView_ZoomBySteps(&v, 1, 0));
    EXPECT_TRUE(TrackView_ZoomBySteps(&v, TV_ZOOM_FULLIN, 0));
    EXPECT_EQ(v.visibleSpan, 11000);
}

// Zooming in and out around the cursor leaves it on the pixel where it was.
TEST(Zoom, AroundTheCursorKeepsItsPixel)
{
    const int widths[] = {999, 1000, 1917};
    for (int width : widths) {
        ViewFixture f(40, width, kExtent62, 24);
        tTRACKVIEW& v = f.view;
        v.cursor = (int64_t)1 << 50;
        const int64_t span = TrackView_ZoomLevelToSpan(&v, 30);
        // The cursor a third of the way across.
        TrackView_SetVisibleRange(&v, v.cursor - span / 3, span, TVR_SYSTEM);
        const int x = TrackView_TimeToX(&v, v.cursor);
        int moves = 0;
        for (int step = 0; step < 30; ++step) {
            // Negative steps zoom in and positive ones out. Checking the pixel after each step
            // would show rounding errors that add up over the run.
            moves += TrackView_ZoomBySteps(&v, -1, 0);
            ASSERT_EQ(TrackView_TimeToX(&v, v.cursor), x) << "in, width " << width << " step " << step;
        }
        EXPECT_EQ(v.panes[TVP_HSCROLL]->zoomLevel, 0);
        for (int step = 0; step < 60; ++step) {
            moves += TrackView_ZoomBySteps(&v, 1, 0);
            ASSERT_EQ(TrackView_TimeToX(&v, v.cursor), x) << "out, width " << width << " step " << step;
        }
        // 30 steps in and 60 out must all have changed the view.
        EXPECT_EQ(moves, 90);
    }
}

TEST(Zoom, CursorOutOfViewComesToTheCentre)
{
    ViewFixture f(0, 1000, kExtent62);
    tTRACKVIEW& v = f.view;
    TrackView_SetVisibleRange(&v, 0, TrackView_ZoomLevelToSpan(&v, 10), TVR_SYSTEM);
    v.cursor = 5000000000LL;
    ASSERT_TRUE(TrackView_ZoomBySteps(&v, -1, 0));
    // The cursor had no pixel in view to keep, so it goes to half of the 1000-pixel width.
    EXPECT_EQ(TrackView_TimeToX(&v, v.cursor), 500);
}

TEST(Zoom, ToSelectionCentresItAcrossTheMargin)
{
    ViewFixture f(0, 1024, kExtent62, 24);
    tTRACKVIEW& v = f.view;
    v.cursor = 50000000;
    v.selectionLength = -10000000;
    ASSERT_EQ(TrackView_ZoomToSelection(&v), 1);
    // A negative length reaches back from the cursor, so the selection is 40,000,000 to
    // 50,000,000, and its length becomes the span.
    EXPECT_EQ(v.visibleSpan, 10000000);
    // At 10,000 units a pixel, 120,000 is 12 pixels, half the margin of 24, which centres the
    // selection in the full 1024.
    EXPECT_EQ(v.leftTime, 40000000 - 120000);
    // Zero, because the view already shows this range.
    EXPECT_EQ(TrackView_ZoomToSelection(&v), 0);
}

TEST(Scroll, ToCursorKeepVisibleAndCentre)
{
    ViewFixture f(0, 1000, 1000000000);
    tTRACKVIEW& v = f.view;
    TrackView_SetVisibleRange(&v, 0, 10000000, TVR_SYSTEM);
    v.cursor = 9999999;
    TrackView_ScrollToCursor(&v, 15);
    // The cursor is still in view, if only just, so nothing scrolls.
    EXPECT_EQ(v.leftTime, 0);
    v.cursor = 25000000;
    TrackView_ScrollToCursor(&v, 15);
    // Out of view to the right, the cursor is brought back to nine tenths of the span: 16,000,000
    // + 9,000,000.
    EXPECT_EQ(v.leftTime, 16000000);
    TrackView_ScrollToCursor(&v, 0);
    // Passing 0 centres the cursor even though it is in view: 25,000,000 - 5,000,000.
    EXPECT_EQ(v.leftTime, 20000000);
    // A scroll cut short at time 0 still counts as a move; the next one, starting at 0, does not.
    EXPECT_TRUE(TrackView_ScrollBy(&v, -30000000, 0));
    EXPECT_EQ(v.leftTime, 0);
    EXPECT_FALSE(TrackView_ScrollBy(&v, -1, 0));
}

TEST(Grid, LinesAroundAnOffsetOrigin)
{
    ViewFixture f(0, 1000, 1000000000);
    tTRACKVIEW& v = f.view;
    v.gridSpacing = 1000;
    v.timeFormat.nOffset = 300;
    EXPECT_EQ(TrackView_GridNearest(&v, 1799), 1300);
    // 1800 is exactly halfway between the lines at 1300 and 2300, and the half goes up.
    EXPECT_EQ(TrackView_GridNearest(&v, 1800), 2300);
    EXPECT_EQ(TrackView_GridNext(&v, 1300), 1300);
    EXPECT_EQ(TrackView_GridNext(&v, 1301), 2300);
    EXPECT_EQ(TrackView_GridPrevious(&v, 2299), 1300);
    // Rounds down below the origin too: -1 lies between -700 and 300, and cutting towards zero
    // would wrongly give 300.
    EXPECT_EQ(TrackView_GridPrevious(&v, -1), -700);
    v.gridSnapTolerance = 100;
    // The tolerance is inclusive: 100 away snaps, 101 away keeps its time.
    EXPECT_EQ(TrackView_GridNearestWithin(&v, 1400), 1300);
    EXPECT_EQ(TrackView_GridNearestWithin(&v, 1401), 1401);
    v.gridSpacing = 0;
    EXPECT_EQ(TrackView_GridNearest(&v, 1799), 1799);
}

TEST(Grid, SpacingOfEachSetting)
{
    ViewFixture f(0, 1000, 1000000000);
    tTRACKVIEW& v = f.view;
    v.timeFormat.dTempo = 120;            // a beat is 0.5 s
    v.timeFormat.nTimeSignature = 0x30004;
    v.rulerMarkSpacing = 0.25;
    v.frameDuration = 400000;
    // A positive setting is the spacing itself; zero and negative ones choose a rule.
    EXPECT_EQ(TrackView_GridSpacingOf(&v, 10000000), 10000000.0);
    // The ruler's mark spacing is 0.25 here, yet the result is one whole time unit.
    EXPECT_EQ(TrackView_GridSpacingOf(&v, 0), 1.0);
    EXPECT_EQ(TrackView_GridSpacingOf(&v, -1), 400000.0);
    // A measure of three beats: 3 x 5,000,000.
    EXPECT_EQ(TrackView_GridSpacingOf(&v, -2), 15000000.0);
    EXPECT_EQ(TrackView_GridSpacingOf(&v, -4), 5000000.0);
    // A twelfth of a whole note, which lasts four beats, or 20,000,000 units.
    EXPECT_EQ(TrackView_GridSpacingOf(&v, -12), 20000000.0 / 12);
    EXPECT_EQ(TrackView_GridSpacingOf(&v, -3), 1.0);
}

// Pixels as a time span at the view's zoom, the half rounded up for either sign.
TEST(TimeMapping, PixelDistancesBecomeTimeSpansRoundedHalfUp)
{
    // The conversion needs just the span and the width, so a zeroed view does without
    // TrackView_Init.
    tTRACKVIEW v = {};
    const struct {
        int64_t span;
        int width;
        int32_t n;
        int64_t want;
    } cases[] = {
        {10000000, 1000, 4, 40000}, {3, 2, 1, 2}, {3, 2, -1, -1}, {3, 2, 0, 0}, {10000000, 1000, -4, -40000},
    };
    for (const auto& k : cases) {
        v.visibleSpan = k.span;
        v.timeWidth = k.width;
        // One pixel is 3 / 2 = 1.5 units, which becomes 2, while -1.5 becomes -1. Time_MulDivRound
        // would give -2 there, so the two are not interchangeable.
        EXPECT_EQ(k.want, TrackView_PixelsToTime(&v, k.n)) << k.span << "/" << k.width << " x " << k.n;
    }
}

} // namespace
