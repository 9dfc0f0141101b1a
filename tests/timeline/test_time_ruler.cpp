// The time ruler's tick spacings in the formats' own units, and its grid snapping.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <windows.h>

#include "include/timeformat.h"
#include "nktime.h"
#include "timeline/time_ruler.h"
#include "timeline/trackview.h"

namespace {

// The spacing may fall below the minimum asked for: 1.2 gives 1, while 3 gives 5. It does not go
// under 1, as 0.3 shows. The divisions follow the leading digit: 10 for a 1, 20 for a 2 and 5 for
// a 5.
TEST(RulerSpacing, DecimalStepsAreTheNearestOfOneTwoFiveAndTen)
{
    struct Row {
        double minimum, spacing;
        int divisions;
    } rows[] = {
        {1.2, 1, 10}, {3, 5, 5}, {8.1, 10, 10}, {1.5, 2, 20}, {120, 100, 10}, {450, 500, 5}, {0.3, 1, 10},
    };
    for (const Row& r : rows) {
        int n = 0;
        EXPECT_DOUBLE_EQ(r.spacing, Ruler_DecimalTickSpacing(r.minimum, &n)) << r.minimum;
        EXPECT_EQ(r.divisions, n) << r.minimum;
    }
}

// The minimum comes as hours, minutes, seconds and frames, and the result is in seconds. The frame
// steps divide a second evenly, 4 into 24 and 5 into 25 or 30, so ticks fall on whole seconds too.
// Milliseconds are passed as frames at 1000 a second.
TEST(RulerSpacing, ClockStepsRoundToTheClocksOwnUnits)
{
    struct Row {
        const char* label;
        int h, m, s, f;
        double fps, seconds;
    } rows[] = {
        {"3 frames at 24 fps: 4 frames", 0, 0, 0, 3, 24, 4.0 / 24},
        {"5 frames at 24 fps: 4 frames", 0, 0, 0, 5, 24, 4.0 / 24},
        {"3 frames at 25 fps: 5 frames", 0, 0, 0, 3, 25, 5.0 / 25},
        {"4 frames at 30 fps: 5 frames", 0, 0, 0, 4, 30, 5.0 / 30},
        {"most of a second: one second", 0, 0, 0, 20, 25, 1},
        {"7 seconds: 10", 0, 0, 7, 0, 25, 10},
        {"50 seconds: a minute", 0, 0, 50, 0, 25, 60},
        {"12 minutes: 15", 0, 12, 0, 0, 25, 900},
        {"8 hours: 12", 8, 0, 0, 0, 25, 12 * 3600},
        {"130 milliseconds: 200", 0, 0, 0, 130, 1000, 0.2},
    };
    for (const Row& r : rows) {
        int n = 0;
        EXPECT_NEAR(r.seconds, Ruler_ClockTickSpacing(r.h, r.m, r.s, r.f, r.fps, &n), 1e-9) << r.label;
    }
}

class RulerView : public ::testing::Test {
protected:
    void SetUp() override
    {
        TrackView_Init(&view_, nullptr);
        view_.timeWidth = 1000;
        view_.timeFormat.nKind = TIMEFMT_MEASURES;
        view_.timeFormat.dTempo = 120;   // a measure of 4/4 lasts two seconds
        // Beats per measure stand in the upper 16 bits and the note value in the lower: 4/4. At
        // 120 beats a minute, a beat is 5,000,000 units and a measure 20,000,000.
        view_.timeFormat.nTimeSignature = 0x40004;
        view_.timeFormat.nSampleRate = 44100;
        view_.timeFormat.dFrameRate = 30;
    }
    tTRACKVIEW view_{};
};

TEST_F(RulerView, MeasureStepsArePowersOfTwoMeasuresAbove)
{
    int n = 0;
    uint32_t c = 0;
    EXPECT_NEAR(2 * 2e7, Ruler_MeasureTickSpacing(&view_, 2e7, &n, &c), 1) << "one measure: two";
    // A minimum of exactly one measure moves up to two, and three move up to four, but two beats
    // below stay at two.
    EXPECT_NEAR(4 * 2e7, Ruler_MeasureTickSpacing(&view_, 3 * 2e7, &n, &c), 1) << "three measures: four";
    EXPECT_EQ(1u, c);
    EXPECT_NEAR(2 * 5e6, Ruler_MeasureTickSpacing(&view_, 2 * 5e6, &n, &c), 1) << "two beats";
}

TEST_F(RulerView, GridSnapsMeasureFromTheRulersOrigin)
{
    view_.gridSpacing = 1e7;
    view_.timeFormat.nOffset = 2500000;
    // The lines stand at 2,500,000, 12,500,000 and 22,500,000. 14,000,000 is 1,500,000 past the
    // second, and 19,000,000 is nearer the third.
    EXPECT_EQ(12500000, TrackView_SnapToGridSpacing(&view_, 14000000));
    EXPECT_EQ(22500000, TrackView_SnapToGridSpacing(&view_, 19000000));
    EXPECT_EQ(22500000, TrackView_CeilToGridSpacing(&view_, 12500001));
    // A time already on a line stays there; one unit later it would go to the next.
    EXPECT_EQ(12500000, TrackView_CeilToGridSpacing(&view_, 12500000));
    // Spacing 0 means no grid, so the time comes back unchanged.
    view_.gridSpacing = 0;
    EXPECT_EQ(14000000, TrackView_SnapToGridSpacing(&view_, 14000000));
}

TEST_F(RulerView, EveryFormatSpacesItsLabelsApartAndEachLabelReadsBackAsItsTick)
{
    // A memory DC is enough to measure label text, so no window is needed.
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, dc);
    // From a second to ten hours across the view (below a frame the clock formats keep one frame).
    const int64_t spans[] = {10000000, 200000000, 36000000000LL, 360000000000LL};
    for (int kind = 0; kind < TIMEFMT_COUNT; ++kind) {
        for (int64_t span : spans) {
            SCOPED_TRACE(::testing::Message() << "format " << kind << ", span " << span);
            view_.timeFormat.nKind = kind;
            view_.visibleSpan = span;
            if (view_.panes[TVP_HSCROLL])
                view_.panes[TVP_HSCROLL]->timeExtent = 10 * span;   // the label's widest text
            int n = 0, labelWidth = 0;
            uint32_t c = 0;
            const double S = Ruler_TickSpacing(&view_, dc, &n, &c, &labelWidth);
            ASSERT_GE(S, 1.0);
            ASSERT_GT(labelWidth, 0);
            // Labels stand more than their own width apart.
            const double pixels = S * view_.timeWidth / (double)span;
            EXPECT_GT(pixels, (double)labelWidth);
            // Every label names its own tick: read back it lies nearer that tick than any other.
            for (int k = 1; k <= 3; ++k) {
                const int64_t t = llround(k * S);
                wchar_t text[NKTIME_MAXCHARS] = {};
                ASSERT_GT(NkNanoTimeToTextN(text, NKTIME_MAXCHARS, &view_.timeFormat, t, c), 0);
                int64_t read = -1;
                const wchar_t* end = nullptr;
                ASSERT_EQ(0, NkTextToNanoTimeToken(text, &view_.timeFormat, &read, &end)) << text;
                // Half a tick is the limit beyond which the text would name a neighbouring tick;
                // the extra 1 allows for rounding S to whole units.
                EXPECT_LE(llabs(read - t), S / 2 + 1) << text;
            }
        }
    }
    DeleteDC(dc);
}

} // namespace
