// Cursor, selection, loop region, zoom steps and edge auto-scroll of a view without a window.
#include <gtest/gtest.h>

#include "include/prefs.h"
#include "nkui.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

class ViewState : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Prefs = g_DefaultPrefs;
        g_Prefs.quantizeToFrames = 0;
        view_ = new tTRACKVIEW;
        TrackView_Init(view_, nullptr);
        view_->timeWidth = 1000;
        TrackView_SetTimeExtent(view_, 1000000000);
        TrackView_SetVisibleRange(view_, 0, 100000000, TVR_SYSTEM);
    }
    void TearDown() override { delete view_; }
    tTRACKVIEW* view_ = nullptr;
};

TEST_F(ViewState, SelectionRangeIsNormalisedAndCutAtZero)
{
    view_->cursor = 10;
    view_->selectionLength = -30;
    int64_t start, length;
    TrackView_GetSelectionRange(view_, &start, &length);
    EXPECT_EQ(0, start);
    EXPECT_EQ(10, length);
}

TEST_F(ViewState, TimesAreHeldToTheExtent)
{
    TrackView_SetSelectionEx(view_, -50, 2000000000, 0);
    EXPECT_EQ(0, view_->cursor);
    EXPECT_EQ(1000000000, view_->selectionLength);
    TrackView_SetSelectionEx(view_, 1200000000, -100, 0);
    EXPECT_EQ(1000000000, view_->cursor);
    EXPECT_EQ(-100, view_->selectionLength);
}

TEST_F(ViewState, ExtendPastTheFarEndFlipsTheSelection)
{
    TrackView_SetSelectionEx(view_, 100, 50, 0);   // 100 .. 150, far end 150
    TrackView_SetSelectionEx(view_, 400, 0, TVSEL_EXTEND);
    EXPECT_EQ(400, view_->cursor);
    EXPECT_EQ(-250, view_->selectionLength);
}

TEST_F(ViewState, LoopFollowsTheSelectionByPreference)
{
    struct { int pref; int64_t expectStart, expectLength; } cases[] = {
        {0, 0, 0},                // separate: the loop stays
        {1, 0, 0},                // linked: a click (empty selection) does not move it
        {2, 5000, 0},             // always: the loop becomes the empty region at the cursor
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pref);
        g_Prefs.selectionMode = c.pref;
        view_->loopStart = 0;
        view_->loopLength = 0;
        TrackView_PlaceCursor(view_, 5000, 0);
        EXPECT_EQ(c.expectStart, view_->loopStart);
        EXPECT_EQ(c.expectLength, view_->loopLength);
        TrackView_PlaceCursor(view_, 0, 0);
    }
    g_Prefs.selectionMode = 1;
    TrackView_SetSelection(view_, 7000, -2000);
    EXPECT_EQ(5000, view_->loopStart);
    EXPECT_EQ(2000, view_->loopLength);
}

TEST_F(ViewState, PlaceCursorSnapsToTheGridWithinTolerance)
{
    g_Prefs.snapCursorToGrid = 1;
    view_->gridSpacing = 10000000;   // one second
    view_->gridSnapTolerance = 300000;
    TrackView_PlaceCursor(view_, 10200000, TVSEL_SNAPGRID);
    EXPECT_EQ(10000000, view_->cursor);
    TrackView_PlaceCursor(view_, 10500000, TVSEL_SNAPGRID);
    EXPECT_EQ(10500000, view_->cursor);
    TrackView_PlaceCursor(view_, 10200000, 0);
    EXPECT_EQ(10200000, view_->cursor);
    g_Prefs = g_DefaultPrefs;
}

TEST_F(ViewState, ToggleLoopFlipsTheState)
{
    EXPECT_FALSE(TrackView_IsLoopOn(view_));
    TrackView_ToggleLoop(view_);
    EXPECT_TRUE(TrackView_IsLoopOn(view_));
    view_->loopStart = 2000;
    view_->loopLength = 3000;
    TrackView_CursorToEdge(view_, 1, 0, 0);
    EXPECT_EQ(5000, view_->cursor);
    TrackView_ToggleLoop(view_);
    EXPECT_FALSE(TrackView_IsLoopOn(view_));
}

TEST_F(ViewState, NudgeMovesATenthOfTheViewOrToGridLines)
{
    TrackView_NudgeCursor(view_, 100, 0, 0);
    EXPECT_EQ(10000000, view_->cursor);
    view_->gridSpacing = 3000000;
    TrackView_NudgeCursor(view_, 100, 0, 0);   // past 10 pixels, to the next line
    EXPECT_EQ(12000000, view_->cursor);
    TrackView_NudgeCursor(view_, -100, 0, 0);
    EXPECT_EQ(9000000, view_->cursor);
}

TEST_F(ViewState, PlaybackFollowPagesAndEndRestoresTheView)
{
    g_Prefs.followPlayback = 1;
    tTVPANE* area = view_->panes[TVP_TRACKAREA];
    area->rect = {0, 0, 1024, 200};
    view_->rightMargin = 24;
    TrackView_BeginPlayback(view_, -1);
    EXPECT_TRUE(view_->state & TVS_PLAYING);
    TrackView_SetPlayPosition(view_, 50000000);
    EXPECT_EQ(0, view_->leftTime);
    TrackView_SetPlayPosition(view_, 105000000);   // past the right edge: a page on
    EXPECT_GT(view_->leftTime, 0);
    TrackView_EndPlayback(view_);
    EXPECT_FALSE(view_->state & TVS_PLAYING);
    EXPECT_EQ(0, view_->leftTime);   // the user did not scroll: back where it began
    // After a user scroll the view stays.
    TrackView_BeginPlayback(view_, -1);
    TrackView_SetPlayPosition(view_, 150000000);
    TrackView_ScrollBy(view_, 300000000, 0);
    const int64_t left = view_->leftTime;
    view_->cursor = left + 1000;   // kept visible where the user put the view
    TrackView_EndPlayback(view_);
    EXPECT_EQ(left, view_->leftTime);
    g_Prefs = g_DefaultPrefs;
}

TEST_F(ViewState, ZoomStepKeysAndSelection)
{
    view_->cursor = 500000000;
    const int level = view_->panes[TVP_HSCROLL]->zoomLevel;
    TrackView_ZoomStep(view_, 1, 0, 0, 0);
    EXPECT_EQ(level - 1, view_->panes[TVP_HSCROLL]->zoomLevel);
    EXPECT_EQ(500000000 - view_->visibleSpan / 2, view_->leftTime);
    // Alt with no spaced thumbnail strip: zoom in does nothing.
    const int64_t span = view_->visibleSpan;
    EXPECT_EQ(0, TrackView_ZoomStep(view_, 1, 0, 0, 1));
    EXPECT_EQ(span, view_->visibleSpan);
    // To the selection, and out to the whole timeline.
    TrackView_SetSelectionEx(view_, 200000000, 50000000, 0);
    TrackView_ZoomStep(view_, 1, 0, 1, 0);
    EXPECT_EQ(50000000, view_->visibleSpan);
    view_->selectionLength = 0;
    TrackView_ZoomStep(view_, 0, 0, 1, 0);
    EXPECT_EQ(1000000000, view_->visibleSpan);
}

TEST_F(ViewState, WheelZoomOnANarrowViewKeepsASpanOfAtLeastItsWidth)
{
    view_->timeWidth = 1;
    TrackView_SetVisibleRange(view_, 0, 1000, TVR_SYSTEM);
    for (int i = 0; i < 5; ++i)
        TrackView_DefaultWheel(view_, 120, 0, 0, 0, 0);
    EXPECT_GE(view_->visibleSpan, 1);
}

TEST_F(ViewState, VerticalExtentStartsAtTheDefaultTrackHeight)
{
    view_->verticalHeight = 512;
    view_->panes[TVP_TRACKAREA]->rect = {0, 0, 1000, 512};
    view_->rowCount = 20;
    TrackView_SetVerticalExtent(view_, 20 * TV_ROW_UNIT);
    EXPECT_EQ(20 * TV_ROW_UNIT, view_->panes[TVP_VSCROLL]->verticalExtent);
    EXPECT_EQ(0, view_->verticalTop);
    // The span is raised to the track area's height.
    EXPECT_GE(view_->verticalSpan, 512);
    TrackView_SetVerticalExtent(view_, 0);
    EXPECT_EQ(0, view_->verticalSpan);
    EXPECT_EQ(0, view_->verticalTop);
    TrackView_SetVerticalExtent(view_, 0x7fffffff);
    EXPECT_EQ(0x70000000, view_->panes[TVP_VSCROLL]->verticalExtent);
}

TEST_F(ViewState, EdgeAutoScrollAtTimeZeroStopsInsteadOfSpinning)
{
    const RECT area = {100, 0, 400, 100};
    // No window: the pointer counts as (0, 0), left of the area.
    view_->edgeScroll.mode = 0x1;
    view_->edgeScroll.hot = area;
    view_->edgeScroll.speed = 25;
    view_->edgeScroll.lastTick = NkGetMillisec() - 100;
    EXPECT_EQ(0, TrackView_AutoScrollStep(view_, nullptr));
    // Scrolled right, the same step moves the view left.
    TrackView_SetVisibleRange(view_, 500000000, 100000000, TVR_SYSTEM);
    view_->edgeScroll.lastTick = NkGetMillisec() - 100;
    EXPECT_EQ(1, TrackView_AutoScrollStep(view_, nullptr));
    EXPECT_LT(view_->leftTime, 500000000);
    // A right button press toggles the slow bit, and it stays for the next drag.
    MSG press = {};
    press.message = WM_RBUTTONDOWN;
    view_->mouseMode = 17;
    TrackView_AutoScrollStep(view_, &press);
    EXPECT_TRUE(view_->edgeScroll.mode & 0x20);
    TrackView_StartAutoScroll(view_, 0, 0, &area, nullptr, 0x1);
    EXPECT_TRUE(view_->edgeScroll.mode & 0x20);
    TrackView_AutoScrollStep(view_, &press);
    EXPECT_FALSE(view_->edgeScroll.mode & 0x20);
}

} // namespace
