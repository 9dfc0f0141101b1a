// The Normal tool on the main timeline, driven by mouse messages sent to the track view: what lies
// under the pointer, selection by clicks, moves, trims, rolls and fade drags with the model checked
// after each, one undo step per gesture, Esc leaving the project byte for byte as it was, and the
// loop bar and ruler above the tracks.
#include "timeline_tools_fixture.h"
#include "model/event_groups.h"
#include "model/markers.h"
#include "model/video_ctx.h"
#include "nkhelp.h"
#include "nklist.h"
#include "view_picture.h"

namespace {

// Parts under points of one event, at two widths.
TEST_F(TimelineTools, HitPartsOfAnEvent)
{
    // The points below are probed through Part, which gives back the hit code under a pixel of the
    // view. The sections share one view and one event, so each sets or clears the state it needs,
    // such as the cursor position, the lock flag and the modifier keys, before its own probes.
    tTRACKVIEW* view = View();
    const int y = MidY(upper_);
    // S is the event's first pixel. R comes from the conversion that rounds an end time up, so a
    // pixel the event covers in part still counts as inside it. Taking R from X instead could put
    // the right-edge probes one pixel off.
    const int S = X(a_->nStart), R = TrackView_TimeToXCeil(view, a_->nStart + a_->nLength);
    // The table assumes full-size edge zones. At more than 40 pixels, a third of the width less
    // two is above 12, so the limit of 4 applies, and the probes at S + 3 and R - 3 cannot meet in
    // the middle.
    ASSERT_GT(R - S, 40);
    // The outside probes come in neighbouring pairs that pin the limit from both sides: 4 pixels
    // off still hits the edge, 5 pixels off hits the track. The gap probe lies halfway between a's
    // end at 6 s and b's start at 10 s, far from both edge zones.
    struct Row {
        const char* label;
        int x;
        uint32_t part;
    } rows[] = {
        {"body", (S + R) / 2, HIT_BODY},
        {"inside the left edge", S + 3, HIT_LEFTEDGE},
        {"just left of the start", S - 3, HIT_LEFTEDGE},
        {"4 pixels left of the start", S - 4, HIT_LEFTEDGE},
        {"5 pixels left of the start", S - 5, HIT_TRACK},
        {"inside the right edge", R - 3, HIT_RIGHTEDGE},
        {"just right of the end", R + 3, HIT_RIGHTEDGE},
        {"4 pixels right of the end", R + 4, HIT_RIGHTEDGE},
        {"5 pixels right of the end", R + 5, HIT_TRACK},
        {"a gap of the track", (R + X(b_->nStart)) / 2, HIT_TRACK},
    };
    // Keep the cursor and its edges away from the event.
    TrackView_SetSelectionEx(view, 19 * kSecond, 0, 0);
    // The pause is longer than the system's double-click time, so whatever follows stands apart in
    // time from the input before it. The same pause separates the gestures in the tests below.
    Sleep(GetDoubleClickTime() + 20);
    for (const Row& r : rows)
        EXPECT_EQ(r.part, Part(r.x, y)) << r.label;
    // Below the last track: no track.
    const tTRACKROW* last = TrackView_GetTrackRow(view, lower_->nListIndex);
    EXPECT_EQ(HIT_NOTRACK, Part((S + R) / 2, last->bottom + 10));
    // Edge zones inside an event are a third of its width less two pixels, at most 4: a 4-pixel
    // event has none (its edges are the 4 pixels outside), an 8-pixel one 2, a 20-pixel one 4.
    const int yl = MidY(lower_);
    // Traced for 8 pixels: (8 - 2) / 3 = 2, so offset 2 is still the left edge, 3 and 5 are body,
    // and 8 - 2 = 6 starts the right edge. For 20 pixels the result 6 is cut to 4, giving the
    // limits 4 and 16. For 4 pixels it is 0, so even offset 0 is body, and -3 and 7 hit the
    // margins outside.
    struct Width {
        int pixels, x0;
        std::vector<std::pair<int, uint32_t>> points;
    } widths[] = {
        {4, X(9 * kSecond), {{-3, HIT_LEFTEDGE}, {0, HIT_BODY}, {3, HIT_BODY}, {7, HIT_RIGHTEDGE}}},
        {8, X(10 * kSecond), {{2, HIT_LEFTEDGE}, {3, HIT_BODY}, {5, HIT_BODY}, {6, HIT_RIGHTEDGE}}},
        {20, X(11 * kSecond),
         {{-5, HIT_TRACK}, {-4, HIT_LEFTEDGE}, {4, HIT_LEFTEDGE}, {5, HIT_BODY}, {15, HIT_BODY}, {16, HIT_RIGHTEDGE},
          {24, HIT_RIGHTEDGE}, {25, HIT_TRACK}}},
    };
    // The three events are added to the lower track one after another and stay there, each at a
    // start of its own, so a later width is probed with the earlier events still present.
    for (const Width& w : widths) {
        // A length that covers exactly the pixels at this zoom (the rounding of an end may add one).
        const int64_t t0 = TrackView_XToTime(view, w.x0);
        int64_t length = TrackView_XToTime(view, w.x0 + w.pixels) - t0;
        // Shortens the event by about a quarter of a pixel at a time until its rounded end no
        // longer spills into one pixel more. The added 1 guarantees progress at a zoom where a
        // quarter of a pixel rounds down to no time at all.
        while (length > 1 && TrackView_TimeToXCeil(view, t0 + length) - X(t0) > w.pixels)
            length -= TrackView_PixelsToDuration(view, 1) / 4 + 1;
        tEVENT* e = AddEvent(lower_, t0, length);
        Project_UpdateLength(project_, 1, 0);
        Flush();
        // The offsets of the table mean nothing at another width, so a width that did not come out
        // exactly stops the test here instead of failing at several points.
        ASSERT_EQ(w.pixels, TrackView_TimeToXCeil(view, e->nStart + e->nLength) - X(e->nStart));
        // Offsets count from the pixel of the event's stored start and not from x0, because
        // converting x0 to a time and back need not give the same pixel.
        for (const auto& [dx, part] : w.points)
            EXPECT_EQ(part, Part(X(e->nStart) + dx, yl)) << w.pixels << " pixels wide, at " << dx;
    }
    // The lock outranks the parts: S + 2 lies in the left edge zone and the middle is body, yet
    // both answer HIT_LOCKED. The flag is cleared again before the cursor probes, which need the
    // event's ordinary parts underneath.
    Event_SetFlagBits(a_, EVF_LOCK, 1);
    EXPECT_EQ(HIT_LOCKED, Part(S + 2, y));
    EXPECT_EQ(HIT_LOCKED, Part((S + R) / 2, y));
    Event_SetFlagBits(a_, EVF_LOCK, 0);
    // An empty selection at the cursor: the 4 pixels either side are its edges, even over an event.
    TrackView_SetSelectionEx(view, 4 * kSecond, 0, 0);
    Sleep(GetDoubleClickTime() + 20);
    // 4 s is the middle of a, which runs from 2 to 6 s. About the same pixel answered HIT_BODY in
    // the table, so these two results show that the cursor's edges win over the event's body.
    const int cx = X(4 * kSecond);
    EXPECT_EQ(HIT_SELSTART, Part(cx - 2, y));
    EXPECT_EQ(HIT_SELEND, Part(cx + 2, y));
    // The cursors of the edges and, with Ctrl, the stretch.
    tTVPANE* area = view->panes[TVP_TRACKAREA];
    // The cursor function takes the hit code as an argument, so no pointer has to be placed. Only
    // the simulated keys change its answer: SetKeys takes Ctrl first and Alt last, which turns a
    // trim into a stretch with Ctrl and into a roll with Ctrl and Alt.
    EXPECT_EQ(CUR_TRIMLEFT, NormalTool_Cursor(view, area, HIT_LEFTEDGE));
    SetKeys(true, false, false);
    EXPECT_EQ(CUR_STRETCHRIGHT, NormalTool_Cursor(view, area, HIT_RIGHTEDGE));
    SetKeys(true, false, true);
    EXPECT_EQ(CUR_ROLL, NormalTool_Cursor(view, area, HIT_LEFTEDGE));
    // The simulated keys hold their state until they are set again, so they are released here.
    SetKeys(false, false, false);
}

// One running session: each click starts from the selection and the cursor that the click before
// it left, so the blocks cannot be reordered or taken out singly. The closing undo count covers
// the clicks of the whole test.
TEST_F(TimelineTools, ClicksSelectEventsAndMoveTheCursor)
{
    tTRACKVIEW* view = View();
    const int y = MidY(upper_);
    // Clicking in the middle of an event keeps clear of its edge zones, where the press would hit
    // a trim handle instead of the body.
    const int xa = (X(a_->nStart) + X(a_->nStart + a_->nLength)) / 2;
    const int xb = (X(b_->nStart) + X(b_->nStart + b_->nLength)) / 2;
    Mouse(WM_LBUTTONDOWN, xa, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, xa, y, 0);
    Flush();
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED);
    EXPECT_EQ(1, TrackView_GetSelectedEventCount(view));
    EXPECT_EQ(TrackView_XToTime(view, xa), view->cursor) << "the cursor moves to the click";
    // Ctrl+click adds without moving the cursor; again removes.
    const int64_t cursor = view->cursor;
    Mouse(WM_LBUTTONDOWN, xb, y, MK_LBUTTON | MK_CONTROL);
    Mouse(WM_LBUTTONUP, xb, y, MK_CONTROL);
    EXPECT_EQ(2, TrackView_GetSelectedEventCount(view));
    EXPECT_EQ(cursor, view->cursor);
    // This press lands on the same pixel as the one before it. Without the pause the two would
    // fall within one double-click interval, and the test means two separate Ctrl+clicks, the
    // second of which takes b out again.
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDOWN, xb, y, MK_LBUTTON | MK_CONTROL);
    Mouse(WM_LBUTTONUP, xb, y, MK_CONTROL);
    EXPECT_FALSE(b_->dwFlags & EVF_SELECTED);
    // Shift+click selects the range from the anchor: the lower track's event in the time between too.
    Sleep(GetDoubleClickTime() + 20);
    const int xc = (X(c_->nStart) + X(c_->nStart + c_->nLength)) / 2;
    // The click is 40 pixels right of c's middle, about 6 s plus 40 pixels, so the range reaches
    // from a on the upper row into c on the lower one. b starts at 10 s and stays out, although it
    // was the last event clicked, since the Ctrl+clicks did not move the cursor away from a.
    Mouse(WM_LBUTTONDOWN, xc + 40, MidY(lower_), MK_LBUTTON | MK_SHIFT);
    Mouse(WM_LBUTTONUP, xc + 40, MidY(lower_), MK_SHIFT);
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED);
    EXPECT_TRUE(c_->dwFlags & EVF_SELECTED);
    EXPECT_FALSE(b_->dwFlags & EVF_SELECTED);
    // A click on empty track area clears the event selection and moves the cursor.
    Sleep(GetDoubleClickTime() + 20);
    // 8 s lies halfway between a's end at 6 s and b's start at 10 s, so the press falls on bare
    // track.
    const int gap = X(8 * kSecond) + 3;
    Mouse(WM_LBUTTONDOWN, gap, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, gap, y, 0);
    EXPECT_EQ(0, TrackView_GetSelectedEventCount(view));
    EXPECT_EQ(TrackView_XToTime(view, gap), view->cursor);
    EXPECT_EQ(0u, UndoCount()) << "selection is no edit";
}

// Windows reports a double click as down, up, double-click, up, with the third message standing in
// for the second press. The test sends that whole series, so the view also handles the first
// click, which sets the cursor, before the double click turns it into a time range.
TEST_F(TimelineTools, DoubleClickingSelectsTheEventAndDraggingExtendsToSegmentBoundaries)
{
    tTRACKVIEW* view = View();
    const int y = MidY(upper_);
    const int x = (X(a_->nStart) + X(a_->nStart + a_->nLength)) / 2;
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y, 0);
    Mouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y, 0);
    Flush();
    int64_t start, length;
    TrackView_GetSelectionRange(view, &start, &length);
    // The range must equal the event's stored start and length exactly. A range built from pixels
    // would be off by the rounding of the zoom.
    EXPECT_EQ(a_->nStart, start);
    EXPECT_EQ(a_->nLength, length);
    EXPECT_EQ(0u, UndoCount());
    // Again, dragged into the next event: from the event's start to the next boundary past the pointer.
    Sleep(GetDoubleClickTime() + 20);
    // 12 s is inside b, which runs from 10 to 14 s, so the end of the range has to jump past the
    // pointer to 14 s.
    const int x2 = X(12 * kSecond);
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y, 0);
    Mouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
    // The double click's button stays down through both moves, so they extend the range that was
    // just selected. The release ends the gesture, and the mouse mode must then be back at 0.
    Mouse(WM_MOUSEMOVE, (x + x2) / 2, y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, x2, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x2, y, 0);
    Flush();
    TrackView_GetSelectionRange(view, &start, &length);
    EXPECT_EQ(2 * kSecond, start);
    // From a's start at 2 s to b's end at 14 s makes 12 s. A range ending at the pointer itself
    // would be 10 s.
    EXPECT_EQ(12 * kSecond, length) << "to the end of the event under the pointer";
    EXPECT_EQ(start, view->loopStart);
    EXPECT_EQ(0, view->mouseMode);
}

// The three bands build on each other. The first leaves a and c selected, the Ctrl band turns that
// into b and c, and the cancelled one has to come back to exactly b and c.
TEST_F(TimelineTools, TheSelectionToolsBandSelectsWhatItCoversCtrlTogglesAndCancelRestores)
{
    tTRACKVIEW* view = View();
    TrackView_SelectTool(view, TVT_SELECTION);
    ASSERT_EQ(TVT_SELECTION, view->panes[TVP_TRACKAREA]->toolIndex);
    const tTRACKROW* top = TrackView_GetTrackRow(view, upper_->nListIndex);
    ASSERT_NE(nullptr, top);
    // From 1 s on the upper row to 5 s on the lower one: a (2-6 s) and c (4-8 s), not b (10-14 s).
    Hold(X(kSecond), top->top + 3, X(5 * kSecond), MidY(lower_));
    // Hold leaves the button down, so these checks see the band while it is being dragged. The
    // release further down has to clear both the band and the mouse mode.
    EXPECT_EQ(TAM_RANGE, view->mouseMode);
    EXPECT_TRUE(view->rubberBand.active);
    EXPECT_TRUE(view->rubberBand.shown);
    EXPECT_EQ(X(kSecond), view->rubberBand.rect.left);
    EXPECT_EQ(X(5 * kSecond), view->rubberBand.rect.right);
    Mouse(WM_LBUTTONUP, X(5 * kSecond), MidY(lower_), 0);
    Flush();
    EXPECT_FALSE(view->rubberBand.active);
    EXPECT_EQ(0, view->mouseMode);
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED);
    EXPECT_TRUE(c_->dwFlags & EVF_SELECTED);
    EXPECT_FALSE(b_->dwFlags & EVF_SELECTED);
    EXPECT_EQ(2, TrackView_GetSelectedEventCount(view));
    // With Ctrl over 3-12 s of the upper row: a and b change, c stays as it was.
    Drag(X(3 * kSecond), MidY(upper_), X(12 * kSecond), MidY(upper_), MK_CONTROL);
    // Under Ctrl the events the band covers are toggled: a was selected and goes off, b was not
    // and comes on. c lies in the same time range but on the lower row, outside the band, and
    // keeps its state.
    EXPECT_FALSE(a_->dwFlags & EVF_SELECTED);
    EXPECT_TRUE(b_->dwFlags & EVF_SELECTED);
    EXPECT_TRUE(c_->dwFlags & EVF_SELECTED);
    // Losing the capture during a band puts the selection back as it was before it.
    Hold(X(kSecond), MidY(upper_), X(19 * kSecond), MidY(lower_));
    // The selection follows the band during the drag and does not wait for the release. This check
    // proves there is something to take back; otherwise the restoring below would pass without
    // having done anything.
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED);
    // WM_CANCELMODE is what Windows sends to make a window give up a mouse operation, for example
    // when a dialog opens. The gesture ends without a button release, so the release code cannot
    // be what restores the selection.
    SendMessageW(view->hwnd, WM_CANCELMODE, 0, 0);
    Flush();
    EXPECT_FALSE(a_->dwFlags & EVF_SELECTED);
    EXPECT_TRUE(b_->dwFlags & EVF_SELECTED);
    EXPECT_TRUE(c_->dwFlags & EVF_SELECTED);
    EXPECT_EQ(2, TrackView_GetSelectedEventCount(view));
    EXPECT_FALSE(view->rubberBand.active);
    EXPECT_EQ(0u, UndoCount()) << "selection is no edit";
}

// The band starts free on both axes. Each right click, made with the left button still down, moves
// it one stage on: whole height, whole width, then free again, which closes the cycle.
TEST_F(TimelineTools, ARightClickDuringABandCyclesItsAxes)
{
    tTRACKVIEW* view = View();
    TrackView_SelectTool(view, TVT_SELECTION);
    const RECT area = view->panes[TVP_TRACKAREA]->rect;
    const int x0 = X(3 * kSecond), y0 = MidY(upper_), x1 = X(5 * kSecond), y1 = y0 + 10;
    Hold(x0, y0, x1, y1);
    struct {
        const char* axes;
        bool fullHeight, fullWidth;
    } steps[] = {{"time only", true, false}, {"tracks only", false, true}, {"both", false, false}};
    for (const auto& step : steps) {
        // The key word keeps MK_LBUTTON set in both messages, because the drag goes on underneath.
        // A view told that the left button was up could take the band as finished.
        Mouse(WM_RBUTTONDOWN, x1, y1, MK_LBUTTON | MK_RBUTTON);
        Mouse(WM_RBUTTONUP, x1, y1, MK_LBUTTON);
        const RECT& r = view->rubberBand.rect;
        // A released axis shows as a rectangle that spans the track area in that direction, with
        // one pixel of slack at the bottom and right. Both flags are tested against each stage, so
        // a stage that opens the wrong axis fails as well.
        EXPECT_EQ(step.fullHeight, r.top <= area.top && r.bottom >= area.bottom - 1) << step.axes;
        EXPECT_EQ(step.fullWidth, r.left <= area.left && r.right >= area.right - 1) << step.axes;
        EXPECT_TRUE(view->rubberBand.active) << step.axes;
    }
    Mouse(WM_LBUTTONUP, x1, y1, 0);
    Flush();
    // Time only over 3-5 s took every track's events there: a and c.
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED);
    EXPECT_FALSE(b_->dwFlags & EVF_SELECTED);
}

// The selection state carries from step to step, and it decides what a drag on a body does: on an
// unselected event it draws a band, on a selected one it moves the event. The order of the steps
// is therefore part of the test.
TEST_F(TimelineTools, TheSelectionToolClicksAndMovesAsTheNormalToolDoes)
{
    tTRACKVIEW* view = View();
    TrackView_SelectTool(view, TVT_SELECTION);
    // A click on a body near its snap point puts the cursor there.
    a_->nSnapOffset = kSecond;
    const int y = MidY(upper_);
    // One pixel right of the snap point, which is at 2 s + 1 s = 3 s. The cursor is expected at
    // exactly 3 s, not at the time of the pixel clicked, which shows that it was pulled there.
    const int xs = X(a_->nStart + a_->nSnapOffset) + 1;
    Mouse(WM_LBUTTONDOWN, xs, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, xs, y, 0);
    Flush();
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED);
    EXPECT_EQ(a_->nStart + a_->nSnapOffset, view->cursor);
    // Shift+click extends the time selection to the click.
    Sleep(GetDoubleClickTime() + 20);
    const int gap = X(8 * kSecond) + 3;
    Mouse(WM_LBUTTONDOWN, gap, y, MK_LBUTTON | MK_SHIFT);
    Mouse(WM_LBUTTONUP, gap, y, MK_SHIFT);
    int64_t start, length;
    TrackView_GetSelectionRange(view, &start, &length);
    // The range starts at 3 s, where the first click left the cursor, and ends at the time of the
    // clicked pixel. The second click therefore extends from the cursor and not from the event's
    // start at 2 s.
    EXPECT_EQ(a_->nStart + a_->nSnapOffset, start);
    EXPECT_EQ(TrackView_XToTime(view, gap), start + length);
    // The Shift+click in the gap left nothing selected: a drag from a body is a band, no move.
    Sleep(GetDoubleClickTime() + 20);
    // The cursor has edges of its own that win over an event, so it is sent to 19 s before the
    // drag begins on a's body.
    TrackView_SetSelectionEx(view, 19 * kSecond, 0, 0);
    const int64_t was = a_->nStart;
    const int x = X(4 * kSecond);
    EXPECT_FALSE(a_->dwFlags & EVF_SELECTED);
    // The same drag is made twice. The first starts with a unselected, so it draws a band that
    // leaves a in place and selects it; that selection is what makes the second drag a move.
    Drag(x, y, x + 40, y);
    EXPECT_EQ(was, a_->nStart);
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED);
    // Dragging a selected event's body moves it, one undo step.
    Sleep(GetDoubleClickTime() + 20);
    Drag(x, y, x + 40, y);
    EXPECT_EQ(was + PixelTime(40), a_->nStart);
    EXPECT_EQ(1u, UndoCount());
}

// A band of at most 10 pixels counts as a click and zooms out fully, one of 11 zooms in. The cases
// at 10 and 11 pixels pin that limit from both sides.
TEST_F(TimelineTools, TheZoomToolZoomsToItsBandOrFullyOutOnAClick)
{
    tTRACKVIEW* view = View();
    tTVPANE* area = view->panes[TVP_TRACKAREA];
    TrackView_SelectTool(view, TVT_ZOOM);
    EXPECT_EQ(CUR_ZOOMTOOL, area->handlers->cursor(view, area, HIT_BODY));
    const int y = MidY(upper_);
    struct {
        const char* what;
        int dx, dy;
        bool zoomsOut;
    } cases[] = {
        {"a click", 0, 0, true},
        {"ten pixels each way", 10, 10, true},
        {"eleven pixels across", 11, 0, false},
        {"a band across", 200, 5, false},
    };
    for (const auto& c : cases) {
        // The previous case changed the zoom, so the view goes back to 0-20 s first. The pixel
        // positions and both times are then worked out before the drag, since the drag itself
        // changes the scale they depend on.
        TrackView_SetVisibleRange(view, 0, 20 * kSecond, 0);
        Flush();
        const int x0 = X(5 * kSecond);
        const int64_t t0 = TrackView_XToTime(view, x0), t1 = TrackView_XToTime(view, x0 + c.dx);
        Sleep(GetDoubleClickTime() + 20);
        Drag(x0, y, x0 + c.dx, y + c.dy);
        EXPECT_EQ(0, view->mouseMode) << c.what;
        if (c.zoomsOut) {
            // Fully out shows more than the 20 s the case began with and starts at time 0. A click
            // that left the zoom alone would fail the first of these two checks.
            EXPECT_GT(view->visibleSpan, 20 * kSecond) << c.what;
            EXPECT_EQ(0, view->leftTime) << c.what;
        } else {
            // The times under the band's two ends become the visible range. A pixel stands for a
            // stretch of time, so both the span and the left end are compared to within one pixel.
            EXPECT_NEAR((double)(t1 - t0), (double)view->visibleSpan, (double)PixelTime(1)) << c.what;
            EXPECT_NEAR((double)t0, (double)view->leftTime, (double)PixelTime(1)) << c.what;
        }
    }
    // Picked for one use (the corner box), it hands the view back to the tool before it.
    TrackView_SetVisibleRange(view, 0, 20 * kSecond, 0);
    // The previous tool is written by hand to stand for a pick from the corner box. Without it the
    // zoom tool stayed selected through the four cases above; with it one band hands the track
    // area back to the Selection tool.
    area->previousTool = TVT_SELECTION;
    Drag(X(2 * kSecond), y, X(6 * kSecond), y);
    EXPECT_EQ(TVT_SELECTION, area->toolIndex);
    EXPECT_EQ(0u, UndoCount());
}

// Selecting the marker tool also sets a focus flag on the marker bar's pane. The press has to do
// two things at once, drop the marker tool together with that flag and reach the tool before it as
// an ordinary press.
TEST_F(TimelineTools, TheMarkerToolHandsTheFirstPressToTheToolBeforeIt)
{
    tTRACKVIEW* view = View();
    tTVPANE* area = view->panes[TVP_TRACKAREA];
    TrackView_SelectTool(view, TVT_MARKER);
    EXPECT_TRUE(view->panes[TVP_MARKERBAR]->flags & TVPF_MARKERFOCUS);
    area->previousTool = TVT_NORMAL;
    const int y = MidY(upper_);
    const int x = (X(a_->nStart) + X(a_->nStart + a_->nLength)) / 2;
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    // Checked between the press and the release: the tool has changed and the mouse mode is that
    // of a press, so the same click selects the event and the user does not have to click again.
    EXPECT_EQ(TVT_NORMAL, area->toolIndex);
    EXPECT_EQ(TAM_PRESSED, view->mouseMode) << "the Normal tool took the press";
    Mouse(WM_LBUTTONUP, x, y, 0);
    Flush();
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED);
    EXPECT_FALSE(view->panes[TVP_MARKERBAR]->flags & TVPF_MARKERFOCUS);
}

// The handle is small and sits at the bottom of the event, so the test takes its height from the
// rectangle the event was last drawn at. Each later grab computes its column again from the
// current offset, because the handle travels with it.
TEST_F(TimelineTools, TheSnapOffsetHandleDragsAlongTheEventAndAClickMovesTheCursorThere)
{
    tTRACKVIEW* view = View();
    TrackView_SetSelectionEx(view, 19 * kSecond, 0, 0);
    a_->nSnapOffset = kSecond;
    // The offset was written straight into the event, which the view does not learn of by itself.
    // Invalidating the area and updating the window at once brings the drawn event up to date
    // before its display rectangle is read.
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    UpdateWindow(view->hwnd);
    const tTVEVENTDISPLAY* d = Event_GetViewDisplay(a_);
    ASSERT_NE(nullptr, d);
    const int y = d->rect.bottom - 3;
    Sleep(GetDoubleClickTime() + 20);
    // The handle at the snap point's bottom; an offset of 0 still has one, at the start, over the
    // lower corner of the left edge.
    EXPECT_EQ(HIT_SNAPOFFSET, Part(X(3 * kSecond) + 2, y));
    // The first 13 characters are the length of the text "Snap offset: ", so the check covers the
    // label and leaves the formatted time after it open.
    EXPECT_EQ(0, wcsncmp(L"Snap offset: ", view->tipText, 13)) << "the tip names the offset";
    // The same columns give other parts halfway up the event: body at a's snap point, left edge at
    // b's start. The handle takes over near the bottom alone and leaves the rest of the edge free
    // for trimming.
    EXPECT_EQ(HIT_BODY, Part(X(3 * kSecond) + 2, MidY(upper_)));
    EXPECT_EQ(HIT_SNAPOFFSET, Part(X(b_->nStart) + 2, y));
    EXPECT_EQ(HIT_LEFTEDGE, Part(X(b_->nStart) + 2, MidY(upper_)));
    // Dragged with Shift (no snapping): to the pointer's time, one step of its own.
    const int hx = X(3 * kSecond) + 2;
    Drag(hx, y, hx + 40, y, MK_SHIFT);
    // The offset is the pointer's own time less the event's start. The grab was 2 pixels right of
    // the handle, and that distance is not carried along, so the handle jumps to the pointer.
    EXPECT_EQ(TrackView_XToTime(view, hx + 40) - a_->nStart, a_->nSnapOffset);
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(45, TopKind());
    EXPECT_EQ(0, view->mouseMode);
    // Past the end it stops at the event's length, past the start at 0.
    struct {
        const char* where;
        int64_t to, offset;
    } ends[] = {{"past the end", 9 * kSecond, 4 * kSecond}, {"past the start", 0, 0}};
    // a runs from 2 to 6 s. A drop at 9 s would give an offset of 7 s and is held at the length, 4
    // s; a drop at 0 would give -2 s and is held at 0. Both still count as edits, which makes
    // three steps with the first drag.
    for (const auto& c : ends) {
        Sleep(GetDoubleClickTime() + 20);
        const int from = X(a_->nStart + a_->nSnapOffset) + 2;
        Drag(from, y, X(c.to), y, MK_SHIFT);
        EXPECT_EQ(c.offset, a_->nSnapOffset) << c.where;
    }
    EXPECT_EQ(3u, UndoCount());
    // A click puts the cursor on the snap point and is no edit.
    a_->nSnapOffset = kSecond;
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    UpdateWindow(view->hwnd);
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDOWN, hx, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, hx, y, 0);
    Flush();
    // The press is 2 pixels right of the snap point, yet the cursor goes to exactly 2 s + 1 s = 3
    // s. Pressing and releasing without a move leaves the undo count at 3.
    EXPECT_EQ(a_->nStart + kSecond, view->cursor);
    EXPECT_EQ(3u, UndoCount());
    // Esc during the drag puts the offset back, with no step left behind.
    Sleep(GetDoubleClickTime() + 20);
    Hold(hx, y, hx + 60, y, MK_SHIFT);
    // Confirms that the offset was already changing during the drag, so that finding it back at 1
    // s after Esc means something.
    EXPECT_NE(kSecond, a_->nSnapOffset);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    // The event is fetched from its track again after the cancel, so the check reads the event the
    // track holds now and does not depend on the old pointer.
    a_ = Track_GetEvent(upper_, 0);
    EXPECT_EQ(kSecond, a_->nSnapOffset);
    EXPECT_EQ(3u, UndoCount());
    EXPECT_EQ(nullptr, GetCapture());
}

// The press near the cursor with Ctrl starts playback, and the pointer's distance from that origin
// sets the speed and the direction. The loop repeats this in both slider laws, and the checks at
// the end pin the slider's conversion functions by themselves.
TEST_F(TimelineTools, CtrlDraggingFromTheCursorScrubsAtARateSetByTheDistance)
{
    tTRACKVIEW* view = View();
    TrackView_SetSelectionEx(view, 8 * kSecond, 0, 0);
    Flush();
    Sleep(GetDoubleClickTime() + 20);
    const int y = MidY(upper_);
    // A probe one pixel from the cursor makes the view note that the pointer is near it. The
    // assertion matters because the scrub cursor and the Ctrl+press below depend on that state.
    Part(X(8 * kSecond) + 1, y);
    ASSERT_TRUE(view->viewFlags & TVF_NEARCURSOR);
    SetKeys(true, false, false);
    EXPECT_EQ(CUR_SCRUB, NormalTool_Cursor(view, view->panes[TVP_TRACKAREA], view->hitCode & 0xffff));
    SetKeys(false, false, false);
    // Each step's distance from the origin: the slider's rate for 15 positions a pixel, in octaves or
    // (Linear Scrub) straight up to 4x and on to the maximum scrub speed.
    struct {
        bool linear;
        int dx;
        // Worked for 40 pixels: 40 * 15 = 600 positions. 512 is three octaves below 1280, so 1/8,
        // and 600 is 88/256 of the way on, giving 1/8 * 1.34375 = 0.16796875; within an octave the
        // rate rises in a straight line. For 100 pixels, 1500 would give about 1.86 and snaps to
        // 2.0.
        double rate;
    } steps[] = {
        {false, 100, 2.0}, {false, -100, -2.0}, {false, 0, 0.0}, {false, 40, 0.16796875},
        {true, 100, 18.0}, {true, -60, -3.125}, {true, 3, 0.0}, {true, 200, 20.0},
    };
    for (bool linear : {false, true}) {
        // The preference is set before the press. The steps of the other law are skipped, so each
        // pass starts one scrub and sends four moves.
        g_Prefs.linearScrub = linear;
        Sleep(GetDoubleClickTime() + 20);
        // The scrub left the cursor where it stopped: the origin is there.
        const int x = X(view->cursor);
        // The first pass left the cursor wherever playback stopped, so the origin is read again
        // and the pointer brought back next to it. Reusing the old pixel could miss the cursor and
        // start another gesture.
        Part(x + 1, y);
        Mouse(WM_LBUTTONDOWN, x + 1, y, MK_LBUTTON | MK_CONTROL);
        EXPECT_EQ(TAM_SCRUB, view->mouseMode);
        for (const auto& step : steps) {
            if (step.linear != linear)
                continue;
            Mouse(WM_MOUSEMOVE, x + step.dx, y, MK_LBUTTON | MK_CONTROL);
            // The transport and the view keep the rate separately, and both must hold it after
            // every move. Exact comparison works because the expected rates are binary fractions.
            EXPECT_DOUBLE_EQ(step.rate, Transport_GetPlayRate()) << step.dx << " pixels, linear " << linear;
            EXPECT_DOUBLE_EQ(step.rate, view->mainExt->shuttleRate) << step.dx << " pixels, linear " << linear;
        }
        EXPECT_TRUE(view->state & TVS_PLAYING) << "the scrub plays";
        Mouse(WM_LBUTTONUP, x + 40, y, 0);
        Flush();
        EXPECT_EQ(0, view->mouseMode);
        EXPECT_FALSE(view->state & TVS_PLAYING) << "and stops at the release";
    }
    EXPECT_EQ(0u, UndoCount());
    // The slider's octaves: 1280 is normal speed, 256 positions an octave, snap zones near the top.
    g_Prefs.linearScrub = 0;
    // The checks go both ways: one octave up or down is 256 positions from 1280, so a rate of 2
    // gives 1536 and 0.5 gives 1024. Position 1400 would be about 1.47 and snaps to 1.5, and
    // -1200, about -0.84, snaps to -1.0.
    EXPECT_EQ(1280, RateSlider_RateToPos(1.0));
    EXPECT_EQ(1536, RateSlider_RateToPos(2.0));
    EXPECT_EQ(1024, RateSlider_RateToPos(0.5));
    EXPECT_DOUBLE_EQ(1.5, RateSlider_PosToRate(1400));
    EXPECT_DOUBLE_EQ(-1.0, RateSlider_PosToRate(-1200));
    g_Prefs.linearScrub = 1;
    // Below 4x the linear law gives 288 positions per unit of rate: 4 * 288 = 1152, and 60 pixels
    // left is -900 / 288 = -3.125. Position 1200 still reads 4.0. From there on the checks fit 18
    // positions per unit: 1392 gives 12, 1500 gives 18 and 1536 the limit of 20, where 200 pixels,
    // or 3000 positions, also end.
    EXPECT_EQ(1152, RateSlider_RateToPos(4.0));
    EXPECT_DOUBLE_EQ(4.0, RateSlider_PosToRate(1200));
    EXPECT_DOUBLE_EQ(12.0, RateSlider_PosToRate(1392));
    EXPECT_DOUBLE_EQ(20.0, RateSlider_PosToRate(1536));
}

// Moving changes where the event stands and not which part of its media plays, so the offset into
// the media is checked beside the start. The second drag begins after an undo, from the same
// pixel, so a is under it again.
TEST_F(TimelineTools, DraggingABodyMovesTheEventAsOneUndoStep)
{
    const int y = MidY(upper_);
    const int x = (X(a_->nStart) + X(a_->nStart + a_->nLength)) / 2;
    const int64_t before = a_->nStart;
    Drag(x, y, x + 50, y);
    // The expected shift is the difference between the times of the two pixels the pointer went
    // between, the same conversion at both ends, so no rounding tolerance is needed.
    EXPECT_EQ(before + TrackView_XToTime(View(), x + 50) - TrackView_XToTime(View(), x), a_->nStart);
    EXPECT_EQ(5 * kSecond, Offset(a_)) << "a move keeps the media";
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(EDITKIND_MOVEEVENT, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(before, a_->nStart);
    // Far to the left: it stops at time 0.
    Drag(x, y, x - 400, y);
    // a starts at 2 s, and the drag asks for a position far before the project's beginning. The
    // start is held at 0, so a start time never becomes negative here.
    EXPECT_EQ(0, a_->nStart);
}

// The pointer keeps its column, so only the row changes and the start must stay at 2 s exactly. a_
// remains valid across the move: the same event now names the lower track as its own.
TEST_F(TimelineTools, DraggingToAnotherRowMovesTheEventThere)
{
    const int x = (X(a_->nStart) + X(a_->nStart + a_->nLength)) / 2;
    Drag(x, MidY(upper_), x, MidY(lower_));
    EXPECT_EQ(1, Track_GetEventCount(upper_));
    ASSERT_EQ(3, Track_GetEventCount(lower_));
    EXPECT_EQ(lower_, a_->pTrack);
    EXPECT_EQ(2 * kSecond, a_->nStart);
    EXPECT_EQ(1u, UndoCount());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(2, Track_GetEventCount(upper_));
}

// The ghosts are a list the view keeps for the length of the drag, while the model stays
// untouched. The test looks at the list, at the pixels painted from it, and at its removal when
// the pointer goes back to the home row and at the release.
TEST_F(TimelineTools, MovingToAnotherRowShowsGhostFramesWhereTheEventsWouldLand)
{
    tTRACKVIEW* view = View();
    const int y = MidY(upper_), x = X(4 * kSecond);
    Hold(x, y, x + 40, MidY(lower_));
    ASSERT_EQ(1, view->ghostCount);
    ASSERT_NE(nullptr, view->ghostRects);
    const tTRACKROW* row = TrackView_GetTrackRow(view, lower_->nListIndex);
    ASSERT_NE(nullptr, row);
    const RECT ghost = view->ghostRects[0];
    // The frame sits 2 pixels inside the row at top and bottom. Its sides are the event's two ends
    // moved by 40 pixels' worth of time, compared to one pixel because each end is rounded
    // separately.
    EXPECT_EQ(row->top + 2, ghost.top);
    EXPECT_EQ(row->bottom - 2, ghost.bottom);
    EXPECT_NEAR(X(a_->nStart + PixelTime(40)), ghost.left, 1);
    EXPECT_NEAR(X(a_->nStart + a_->nLength + PixelTime(40)), ghost.right, 1);
    EXPECT_EQ(2 * kSecond, a_->nStart) << "the event stays until the release";
    // The paint inverts the frame's pixels and leaves those inside it.
    HDC screen = GetDC(view->hwnd);
    // The view is painted into a bitmap in memory, so what lies over the window on the screen
    // cannot affect the pixels that are read.
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, view->clientWidth, view->clientHeight);
    HGDIOBJ old = SelectObject(mem, bitmap);
    RECT client = {0, 0, view->clientWidth, view->clientHeight};
    // The bitmap is whitened before each paint, so the picture with the ghost and the one without
    // start from the same background and differ by the ghost alone.
    auto paint = [&]() {
        PatBlt(mem, 0, 0, client.right, client.bottom, WHITENESS);
        TrackView_Paint(view, mem, &client, 0);
    };
    paint();
    const COLORREF edge = GetPixel(mem, ghost.left, ghost.top + 6), inside = GetPixel(mem, ghost.left + 6, ghost.top + 6);
    const int count = view->ghostCount;
    // Hiding the ghost by its count gives the picture underneath for comparison. The count must be
    // put back afterwards, because the drag is still running and the rest of the test goes on with
    // it.
    view->ghostCount = 0;
    paint();
    const COLORREF plainEdge = GetPixel(mem, ghost.left, ghost.top + 6);
    EXPECT_EQ(inside, GetPixel(mem, ghost.left + 6, ghost.top + 6));
    view->ghostCount = count;
    // Inverting is an exclusive or with white, so the plain pixel combined with 0xffffff has to
    // equal the pixel on the frame. Six pixels further in, both pictures show the same colour.
    EXPECT_EQ(plainEdge ^ 0xffffff, edge & 0xffffff);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one is
    // selected back first.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(view->hwnd, screen);
    // Back on its own row the ghosts go; the release there moves the event in its track.
    Mouse(WM_MOUSEMOVE, x + 40, y, MK_LBUTTON);
    // On its own row the event needs no ghost and the list empties in mid-drag. Returning to the
    // lower row has to build it again, which shows that it follows the pointer in both directions.
    EXPECT_EQ(0, view->ghostCount);
    Mouse(WM_MOUSEMOVE, x + 40, MidY(lower_), MK_LBUTTON);
    EXPECT_EQ(1, view->ghostCount);
    Mouse(WM_LBUTTONUP, x + 40, MidY(lower_), 0);
    Flush();
    EXPECT_EQ(0, view->ghostCount);
    EXPECT_EQ(nullptr, view->ghostRects);
    EXPECT_EQ(3, Track_GetEventCount(lower_)) << "dropped on the lower track";
}

// The rows between the events are kept: c goes two rows down to the second new track, and a, one
// row above it, lands on the first. The second half copies with Ctrl, after an undo has put the
// project back to two tracks.
TEST_F(TimelineTools, EventsDraggedBelowTheLastTrackGoOntoNewTracksAsOneUndoStep)
{
    tTRACKVIEW* view = View();
    // Both helpers ask the project again on every call, because the drop and the undo change the
    // number of tracks and what stands at an index.
    auto tracks = [&]() { return Project_GetTracks(project_)->nCount; };
    auto track = [&](int i) { return static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[i]; };
    // Identifiers and starts are noted in advance, so that after the move and again after the undo
    // an event can be recognised as the same one wherever it stands.
    const uint64_t aId = a_->nId, cId = c_->nId;
    const int64_t aStart = a_->nStart, cStart = c_->nStart;
    // a on the upper track and c on the lower (the last) one, selected together.
    const int xa = X(3 * kSecond), xc = X(5 * kSecond);
    Mouse(WM_LBUTTONDOWN, xa, MidY(upper_), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, xa, MidY(upper_), 0);
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDOWN, xc, MidY(lower_), MK_LBUTTON | MK_CONTROL);
    Mouse(WM_LBUTTONUP, xc, MidY(lower_), MK_CONTROL);
    ASSERT_EQ(2, TrackView_GetSelectedEventCount(view));
    Sleep(GetDoubleClickTime() + 20);
    // c is dragged to the second row below the last track: a comes one row under the last track,
    // c one more; the frames stand where the new tracks' rows will be.
    const tTRACKROW* last = TrackView_GetTrackRow(view, lower_->nListIndex);
    ASSERT_NE(nullptr, last);
    const int lastBottom = last->fullBottom, height = g_Prefs.defaultAudioTrackHeight;
    ASSERT_EQ(64, height);
    // With rows of 64 pixels this is 64 + 32 = 96 pixels below the last track, the middle of the
    // second new row. The height was asserted just before, because new tracks take it from the
    // preferences and the whole layout rests on it.
    const int y = lastBottom + height + height / 2;
    Hold(xc, MidY(lower_), xc, y);
    ASSERT_EQ(2, view->ghostCount);
    std::vector<RECT> ghosts(view->ghostRects, view->ghostRects + 2);
    // Sorting by the top edge makes the checks independent of the order in which the drag listed
    // its frames.
    std::sort(ghosts.begin(), ghosts.end(), [](const RECT& p, const RECT& q) { return p.top < q.top; });
    EXPECT_EQ(lastBottom, ghosts[0].top);
    EXPECT_EQ(lastBottom + height, ghosts[0].bottom);
    EXPECT_NEAR(X(aStart), ghosts[0].left, 1) << "the upper track's event on the first new row";
    EXPECT_EQ(lastBottom + height, ghosts[1].top);
    EXPECT_EQ(lastBottom + 2 * height, ghosts[1].bottom);
    EXPECT_NEAR(X(cStart), ghosts[1].left, 1);
    // The frames are a preview: the project still has its two tracks, and the release creates both
    // new ones inside the same undo step as the move.
    EXPECT_EQ(2, tracks()) << "nothing is made before the release";
    Mouse(WM_LBUTTONUP, xc, y, 0);
    Flush();
    EXPECT_EQ(0, view->ghostCount);
    ASSERT_EQ(4, tracks());
    tTRACK* first = track(2);
    tTRACK* second = track(3);
    EXPECT_EQ(TRACKTYPE_AUDIO, first->nType);
    EXPECT_EQ(TRACKTYPE_AUDIO, second->nType);
    ASSERT_EQ(1, Track_GetEventCount(first));
    ASSERT_EQ(1, Track_GetEventCount(second));
    EXPECT_EQ(aId, Track_GetEvent(first, 0)->nId);
    EXPECT_EQ(aStart, Track_GetEvent(first, 0)->nStart);
    EXPECT_EQ(cId, Track_GetEvent(second, 0)->nId);
    EXPECT_EQ(cStart, Track_GetEvent(second, 0)->nStart);
    EXPECT_EQ(1, Track_GetEventCount(upper_));
    EXPECT_EQ(1, Track_GetEventCount(lower_));
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(EDITKIND_MOVEEVENTS, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(2, tracks());
    // One undo step takes the tracks away and puts the events back.
    EXPECT_EQ(2, Track_GetEventCount(upper_));
    EXPECT_EQ(2, Track_GetEventCount(lower_));
    EXPECT_EQ(aId, a_->nId);
    EXPECT_EQ(aStart, a_->nStart);
    EXPECT_EQ(cId, c_->nId);
    EXPECT_EQ(cStart, c_->nStart);
    // A Ctrl drag copies: the upper track's event onto a new track below the last, the original kept.
    Sleep(GetDoubleClickTime() + 20);
    // A click in the gap at 8 s clears the selection first. With a and c still selected the Ctrl
    // drag would copy both.
    Mouse(WM_LBUTTONDOWN, X(8 * kSecond), MidY(upper_), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, X(8 * kSecond), MidY(upper_), 0);
    Sleep(GetDoubleClickTime() + 20);
    // Ctrl is given twice, as simulated key state and in the messages' key word, so that it is
    // seen as held whichever of the two is asked.
    SetKeys(true, false, false);
    Hold(xa, MidY(upper_), xa, lastBottom + height / 2, MK_CONTROL);
    Mouse(WM_LBUTTONUP, xa, lastBottom + height / 2, MK_CONTROL);
    SetKeys(false, false, false);
    Flush();
    ASSERT_EQ(3, tracks());
    ASSERT_EQ(1, Track_GetEventCount(track(2)));
    // The new track's event has another identifier but the same start, and the upper track still
    // has two events, so it is a copy and not the original moved.
    EXPECT_NE(aId, Track_GetEvent(track(2), 0)->nId) << "a copy";
    EXPECT_EQ(aStart, Track_GetEvent(track(2), 0)->nStart);
    EXPECT_EQ(2, Track_GetEventCount(upper_));
    EXPECT_EQ(1u, UndoCount());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(2, tracks());
}

// Three right drags end in the same menu with different answers: copy, shuffle and dismissal. The
// undo count runs on through them, 1, 2 and still 2, so each drag is checked against what the ones
// before it left.
TEST_F(TimelineTools, ARightDragEndsWithAMenuThatMovesCopiesOrShuffles)
{
    tTRACKVIEW* view = View();
    const int y = MidY(upper_), x = X(4 * kSecond);
    // Four equal moves carry the pointer from one point to the other with the right button held,
    // so the drag is well under way before the release.
    auto rightDrag = [&](int x0, int y0, int x1, int y1) {
        Sleep(GetDoubleClickTime() + 20);
        Mouse(WM_RBUTTONDOWN, x0, y0, MK_RBUTTON);
        for (int i = 1; i <= 4; ++i)
            Mouse(WM_MOUSEMOVE, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, MK_RBUTTON);
    };
    // The menu answers a key typed while it is open.
    auto release = [&](int x1, int y1, WPARAM key, bool isChar) {
        // The key is posted before the release is sent. The release opens the menu, which runs a
        // message loop of its own and does not return until it is answered, so a key sent after it
        // would come too late. The posted one waits in the queue for that loop to read.
        PostMessageW(view->hwnd, isChar ? WM_CHAR : WM_KEYDOWN, key, 0);
        Mouse(WM_RBUTTONUP, x1, y1, 0);
        Flush();
    };
    // Onto the lower row: Shuffle is off there; Copy leaves a on its track and adds one below.
    rightDrag(x, y, x + 40, MidY(lower_));
    ASSERT_EQ(TAM_MOVING, view->mouseMode);
    EXPECT_EQ(1, view->ghostCount);
    const int lowerRow = lower_->nListIndex;
    // A second copy of the menu is built in the middle of the drag to look at its items, without
    // showing it. It is separate from the one the release opens and has to be destroyed here.
    HMENU menu = EventMove_CreateRightDragMenu(view, lowerRow, TrackView_XToTime(view, x + 40));
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ((UINT)ID_RIGHTDRAG_MOVE, GetMenuItemID(menu, 0));
    EXPECT_EQ((UINT)ID_RIGHTDRAG_COPY, GetMenuItemID(menu, 1));
    EXPECT_EQ((UINT)ID_RIGHTDRAG_SHUFFLE, GetMenuItemID(menu, 2));
    EXPECT_TRUE(GetMenuState(menu, ID_RIGHTDRAG_SHUFFLE, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);
    release(x + 40, MidY(lower_), 'c', true);
    EXPECT_EQ(0, view->mouseMode);
    EXPECT_EQ(0, view->ghostCount);
    EXPECT_EQ(2, Track_GetEventCount(upper_));
    EXPECT_EQ(3, Track_GetEventCount(lower_)) << "a copy below";
    EXPECT_EQ(1u, UndoCount());
    // Along its own row over a: Shuffle puts b in a's place and a after it.
    const uint64_t aId = a_->nId, bId = b_->nId;
    // b is taken from 12 s, inside its 10-14 s, and dropped at 3 s over a. Shuffle gives b the
    // start a had, 2 s, and as b is 4 s long a follows at 2 + 4 = 6 s.
    rightDrag(X(12 * kSecond), y, X(3 * kSecond), y);
    menu = EventMove_CreateRightDragMenu(view, upper_->nListIndex, 3 * kSecond);
    EXPECT_FALSE(GetMenuState(menu, ID_RIGHTDRAG_SHUFFLE, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);
    release(X(3 * kSecond), y, 's', true);
    ASSERT_EQ(2, Track_GetEventCount(upper_));
    EXPECT_EQ(bId, Track_GetEvent(upper_, 0)->nId);
    EXPECT_EQ(2 * kSecond, Track_GetEvent(upper_, 0)->nStart);
    EXPECT_EQ(aId, Track_GetEvent(upper_, 1)->nId);
    EXPECT_EQ(6 * kSecond, Track_GetEvent(upper_, 1)->nStart);
    EXPECT_EQ(2u, UndoCount());
    // Dismissed: nothing changes and no step is left.
    a_ = Track_GetEvent(upper_, 1);
    // After the shuffle a stands at 6-10 s, so the drag from 7 s takes hold of it. The target is
    // the lower row, where a move would have changed both tracks' counts.
    rightDrag(X(7 * kSecond), y, X(9 * kSecond), MidY(lower_));
    release(X(9 * kSecond), MidY(lower_), VK_ESCAPE, false);
    EXPECT_EQ(2, Track_GetEventCount(upper_));
    EXPECT_EQ(3, Track_GetEventCount(lower_));
    EXPECT_EQ(2u, UndoCount());
    EXPECT_EQ(0, view->mouseMode);
    EXPECT_EQ(nullptr, GetCapture());
}

// The test edits one volume envelope of the upper track by dragging, cancelling and
// double-clicking. The envelope is looked up again after each edit before its points are read, so
// that no pointer from before the edit is used.
TEST_F(TimelineTools, TheEnvelopeToolDragsPointsAndAddsThemOnTheLine)
{
    tTRACKVIEW* view = View();
    {
        // The lock covers the creation of the envelope and ends with this block, before the view
        // and the tool start working on the project.
        CProjectLock hold(project_, 1);
        // Two points of equal value 1.0 at 0 and 8 s make a flat line in the middle of the range 0
        // to 2, so a point can be dragged either up or down without meeting a limit.
        const tNKENVELOPE_PT points[2] = {{0, 1.0f, 1, {}, 0, 0}, {8 * kSecond, 1.0f, 1, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&upper_->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f, 1.0f,
                                                      ENVKIND_VOLUME, 2, points));
    }
    TrackView_SelectTool(view, TVT_ENVELOPE);
    TrackView_SetSelectionEx(view, 19 * kSecond, 0, 0);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    UpdateWindow(view->hwnd);   // the lane keeps where it was drawn
    tENVELOPE* e = EnvelopeSet_Find(&upper_->envelopes, ENVKIND_VOLUME);
    ASSERT_NE(nullptr, e);
    const POINT p = EnvelopeSet_PointToPixel(&upper_->envelopes, e, 1, 1);
    ASSERT_EQ(X(8 * kSecond), p.x);
    // Up by 10 pixels: a higher value at the same time, one step.
    Drag(p.x + 2, p.y + 1, p.x + 2, p.y - 9);
    e = EnvelopeSet_Find(&upper_->envelopes, ENVKIND_VOLUME);
    ASSERT_EQ(2, Envelope_GetCount(e));
    // The grab is 2 pixels right and 1 below the point, and the pointer goes straight up 10
    // pixels. The value has to rise clearly above 1.0, while the time may differ from 8 s by a
    // pixel at most.
    EXPECT_GT(Envelope_Points(e)[1].fValue, 1.2f);
    EXPECT_NEAR((double)(8 * kSecond), (double)Envelope_Points(e)[1].nTime, (double)PixelTime(1));
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(77, TopKind());
    EXPECT_EQ(0, view->mouseMode);
    // Esc during a drag puts the point back and leaves no step.
    const float before = Envelope_Points(e)[1].fValue;
    const POINT q = EnvelopeSet_PointToPixel(&upper_->envelopes, e, 1, 1);
    // The cancelled drag moves both left and down, so it would change the time and the value
    // together. The value must come back bit for bit and the undo count stay at 1.
    Hold(q.x, q.y, q.x - 30, q.y + 20);
    EXPECT_EQ(TAM_ENVELOPE, view->mouseMode);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    e = EnvelopeSet_Find(&upper_->envelopes, ENVKIND_VOLUME);
    EXPECT_EQ(before, Envelope_Points(e)[1].fValue);
    EXPECT_EQ(1u, UndoCount());
    // A double-click on the line adds a point there.
    Sleep(GetDoubleClickTime() + 20);
    const int lx = X(3 * kSecond);
    const tTRACKROW* row = TrackView_GetTrackRow(view, upper_->nListIndex);
    ASSERT_NE(nullptr, row);
    // After the first drag the line slopes from the point at 0 up to the one at 8 s, so the click
    // has to be placed on the slope: at 3 s the line has covered 3/8 of the height between the two
    // points.
    const int y0 = EnvelopeSet_PointToPixel(&upper_->envelopes, e, 0, 1).y;
    const int ly = y0 + (q.y - y0) * 3 / 8;   // the line at 3 s of the segment 0-8 s
    Mouse(WM_LBUTTONDOWN, lx, ly, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, lx, ly, 0);
    Mouse(WM_LBUTTONDBLCLK, lx, ly, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, lx, ly, 0);
    Flush();
    e = EnvelopeSet_Find(&upper_->envelopes, ENVKIND_VOLUME);
    EXPECT_EQ(3, Envelope_GetCount(e));
    EXPECT_EQ(2u, UndoCount());
    // Away from every envelope the tool clicks as the Normal tool: the event is selected.
    Sleep(GetDoubleClickTime() + 20);
    // 12 s is inside b, and 6 pixels under the row's top is away from the line, so the press falls
    // through to the event.
    const int ex = X(12 * kSecond), ey = row->top + 6;
    Mouse(WM_LBUTTONDOWN, ex, ey, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, ex, ey, 0);
    Flush();
    EXPECT_TRUE(Track_GetEvent(upper_, 1)->dwFlags & EVF_SELECTED);
}

// The three drags share one starting position, since each trim is undone before the next begins.
// The pixel positions of a's start and b's end are those of the untouched events.
TEST_F(TimelineTools, EdgeDragsTrimAndRoll)
{
    tTRACKVIEW* view = View();
    const int y = MidY(upper_);
    // Trim the start inwards by 40 pixels: the media stays in place.
    const int s = X(a_->nStart);
    // The drag starts 2 pixels inside the event, in the edge zone, and d is the time between the
    // pixels where it starts and ends. Start and media offset grow by d while the length shrinks
    // by d, so the end stays at 6 s and the same sound stays under the same time.
    const int64_t d = TrackView_XToTime(view, s + 42) - TrackView_XToTime(view, s + 2);
    Drag(s + 2, y, s + 42, y);
    EXPECT_EQ(2 * kSecond + d, a_->nStart);
    EXPECT_EQ(4 * kSecond - d, a_->nLength);
    EXPECT_EQ(5 * kSecond + d, Offset(a_));
    EXPECT_EQ(EDITKIND_SIZEEVENT, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    // Trim the end outwards.
    const int r = TrackView_TimeToXCeil(view, b_->nStart + b_->nLength);
    Drag(r - 2, y, r + 38, y);
    // Trimming the end changes the length alone: b's 4 s grow by the time of 40 pixels, and its
    // start and offset are not involved.
    EXPECT_EQ(4 * kSecond + TrackView_XToTime(view, r + 38) - TrackView_XToTime(view, r - 2), b_->nLength);
    ASSERT_EQ(NK_S_OK, Undo());
    // Roll the cut between two adjacent events (Ctrl+Alt on the later one's start).
    int64_t length = 8 * kSecond;
    // a runs from 2 s for 8 s and so ends at 10 s, exactly where b begins. A roll moves a cut, and
    // it needs the two events to touch.
    Event_SetExtent(a_, nullptr, &length, 0, nullptr);   // a_ now ends where b_ starts
    Flush();
    const int cut = X(b_->nStart);
    SetKeys(true, false, true);
    // The message's key word has no bit for Alt, so Alt comes from the simulated key state alone,
    // while Ctrl is given in both.
    Drag(cut + 2, y, cut - 38, y, MK_CONTROL);
    SetKeys(false, false, false);
    const int64_t moved = TrackView_XToTime(view, cut - 38) - TrackView_XToTime(view, cut + 2);
    // The cut goes left, so the moved time is negative. b starts earlier by it and its media
    // offset drops by the same amount, which uncovers sound before the old start, and a gets
    // shorter so that no gap or overlap opens.
    EXPECT_EQ(10 * kSecond + moved, b_->nStart);
    EXPECT_EQ(a_->nStart + a_->nLength, b_->nStart) << "the earlier event's end follows";
    EXPECT_EQ(5 * kSecond + moved, Offset(b_));
}

// Each gesture is started, cancelled with Esc and then released, and the project's bytes are
// compared with a picture taken at the beginning. One picture serves the whole table, because a
// gesture that left something behind would fail its own row first.
TEST_F(TimelineTools, EscapeDuringADragLeavesTheProjectAsItWas)
{
    tTRACKVIEW* view = View();
    const int y = MidY(upper_);
    Tools_Of(view)->hit = {upper_->nListIndex, upper_, 0, a_};
    // a is selected before the picture is taken. Otherwise the press that opens a gesture would
    // select it, and that change could show up in the comparison although it has nothing to do
    // with the cancelled edit.
    TrackView_SelectHitEvent(view, &Tools_Of(view)->hit, 0);
    Flush();
    const std::vector<uint8_t> before = Image();
    struct Gesture {
        const char* label;
        int x0;
        int dx;
        WPARAM keys;
        bool alt;
    };
    const int s = X(a_->nStart), r = TrackView_TimeToXCeil(view, a_->nStart + a_->nLength);
    const Gesture gestures[] = {
        {"move", (s + r) / 2, 60, 0, false},
        {"trim start", s + 2, 30, 0, false},
        {"trim end", r - 2, 50, 0, false},
        {"stretch end", r - 2, 50, MK_CONTROL, false},
        {"slide", (s + r) / 2, 30, MK_CONTROL, true},
        {"offset drag", (s + r) / 2, 30, 0, true},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.label);
        SetKeys((g.keys & MK_CONTROL) != 0, false, g.alt);
        // The last argument keeps Drag from releasing the button, which leaves the gesture open
        // for Esc. The next check makes sure that a drag is really running.
        Drag(g.x0, y, g.x0 + g.dx, y, g.keys, false);
        EXPECT_NE(0, view->mouseMode) << "the drag is running";
        SendMessageW(view->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
        SetKeys(false, false, false);
        // The user lets go of the button after Esc, so the release still arrives. It must find
        // nothing left to finish: no mouse mode, no capture, no change and no undo step.
        Mouse(WM_LBUTTONUP, g.x0 + g.dx, y, 0);
        Flush();
        EXPECT_EQ(0, view->mouseMode);
        EXPECT_NE(view->hwnd, GetCapture());
        EXPECT_EQ(before, Image());
        EXPECT_EQ(0u, UndoCount());
        Sleep(GetDoubleClickTime() + 20);
    }
}

TEST_F(TimelineTools, DraggingTheFadeInHandleLengthensTheFade)
{
    tTRACKVIEW* view = View();
    // The event's fades are copied first and one field is changed, so setting them back leaves the
    // other fade values as they were.
    tEVENTFADES f = *a_->pFades;
    f.nFadeIn = kSecond;
    Event_SetFades(a_, &f);
    Flush();
    const int y = MidY(upper_);
    const int x = X(a_->nStart + kSecond);
    // A hit on a fade carries two facts in one code, the class and which of the event's fades it
    // is, and the drag needs both. With a fade of 1 s the handle stands at 3 s, between the
    // event's edge zones.
    ASSERT_EQ((uint32_t)HITCLASS_FADE | FADE_IN, Part(x, y));
    Drag(x, y, x + 40, y);
    const int64_t expected = TrackView_XToTime(view, x + 40) - a_->nStart;
    // The handle goes to the pointer, so the new length is the pointer's time less the event's
    // start, to within one pixel.
    EXPECT_NEAR((double)expected, (double)a_->pFades->nFadeIn, (double)PixelTime(1));
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(46, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(kSecond, a_->pFades->nFadeIn);
    // A click on the handle moves the cursor to the fade's end and edits nothing.
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y, 0);
    // The undo above brought the fade back to 1 s, so its end is at 2 + 1 = 3 s again, and the
    // click finds the handle at the same pixel.
    EXPECT_EQ(a_->nStart + kSecond, view->cursor);
    EXPECT_EQ(0u, UndoCount());
}

// The middle of the bar is used both for a plain click, which sets the cursor, and for a drag,
// which sets a range. Both results are the exact times of the pixels used.
TEST_F(TimelineTools, TheLoopBarSetsTheCursorAndTheLoopRegion)
{
    tTRACKVIEW* view = View();
    const RECT& bar = view->panes[TVP_MARKERBAR]->rect;
    ASSERT_GT(bar.bottom, bar.top);
    const int y = (bar.top + bar.bottom) / 2;
    const int x = X(7 * kSecond);
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y, 0);
    Flush();
    EXPECT_EQ(TrackView_XToTime(view, x), view->cursor);
    Sleep(GetDoubleClickTime() + 20);
    const int x1 = X(3 * kSecond), x2 = X(9 * kSecond);
    Drag(x1, y, x2, y);
    int64_t start, length;
    TrackView_GetSelectionRange(view, &start, &length);
    EXPECT_EQ(TrackView_XToTime(view, x1), start);
    EXPECT_EQ(TrackView_XToTime(view, x2) - TrackView_XToTime(view, x1), length);
    // One drag fills two pairs of fields: the time selection, read through its function, and the
    // loop region kept in the view.
    EXPECT_EQ(start, view->loopStart) << "the loop region follows the time selection";
    EXPECT_EQ(length, view->loopLength);
}

TEST_F(TimelineTools, DraggingTheRulerPansAndItsMenuSwitchesTheFormat)
{
    tTRACKVIEW* view = View();
    // The view starts at 5 s to leave room on the left. Starting at 0, a pan towards earlier times
    // would have nowhere to go.
    TrackView_SetVisibleRange(view, 5 * kSecond, 10 * kSecond, 0);
    Flush();
    const RECT& ruler = view->panes[TVP_RULER]->rect;
    ASSERT_GT(ruler.bottom, ruler.top);
    const int y = (ruler.top + ruler.bottom) / 2;
    const int x = (ruler.left + ruler.right) / 2;
    const int64_t left = view->leftTime;
    Drag(x, y, x + 100, y);
    // The content moves with the pointer, so 100 pixels to the right lower the left time by what
    // 100 pixels last. The tolerance of 10 units is a millionth of a second and takes up rounding
    // alone.
    EXPECT_NEAR((double)(left - TrackView_PixelsToDuration(view, 100)), (double)view->leftTime, 10.0)
        << "dragging right shows earlier times";
    // A format's command is the first identifier of the range plus the format's number. The answer
    // 1 means the command was handled, and the format must then stand in the view and in the
    // project as well.
    EXPECT_EQ(1, TrackView_TimeFormatCommand(view, view->panes[TVP_RULER], ID_RULER_FORMAT_FIRST + (UINT)TIMEFMT_SMPTE_EBU));
    EXPECT_EQ(TIMEFMT_SMPTE_EBU, view->timeFormat.nKind);
    EXPECT_EQ(TIMEFMT_SMPTE_EBU, Project_GetTimeFormat(project_)->nKind) << "the project keeps the format";
}

TEST_F(TimelineTools, TheFormatMenuMarksTheFormatAndOffersCdTimeOnlyWithCdTracks)
{
    tTRACKVIEW* view = View();
    view->timeFormat.nKind = TIMEFMT_SMPTE_EBU;
    HMENU menu = CreatePopupMenu();
    // The test builds a bare menu with one item per format command, since preparing it needs the
    // identifiers and not the real texts.
    for (UINT id = ID_RULER_FORMAT_FIRST; id <= ID_RULER_FORMAT_LAST; ++id)
        AppendMenuW(menu, MF_STRING, id, L"format");
    const UINT cd = ID_RULER_FORMAT_FIRST + (UINT)TIMEFMT_CDTIME;
    TimeRuler_PrepareFormatMenu(view, menu);
    EXPECT_TRUE(GetMenuState(menu, cd, MF_BYCOMMAND) & MF_GRAYED) << "no CD track yet";
    EXPECT_TRUE(GetMenuState(menu, ID_RULER_FORMAT_FIRST + (UINT)TIMEFMT_SMPTE_EBU, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, ID_RULER_FORMAT_FIRST + (UINT)TIMEFMT_SECONDS, MF_BYCOMMAND) & MF_CHECKED);
    // A track of the disc layout: CD time can count from it.
    tNKLIST* tracks = Project_GetCdTracks(project_);
    ASSERT_NE(nullptr, tracks);
    void* block = nullptr;
    ASSERT_EQ(NK_S_OK, NkList_AllocItem(tracks, (int32_t)(sizeof(_nkmarker) + 4), &block));
    NkList_InsertList(tracks, -1, nullptr, -1);
    auto* m = static_cast<_nkmarker*>(block);
    m->nLength = 10 * kSecond;
    m->wFlags = 1;
    // The same menu is prepared a second time and the CD item has to lose its gray. Preparing must
    // therefore write the state in both directions, since a menu may be prepared again after the
    // project has changed.
    TimeRuler_PrepareFormatMenu(view, menu);
    EXPECT_FALSE(GetMenuState(menu, cd, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);
}

// The main view is turned for a while into a view of one media by setting its media field. The
// first part checks that the ordinary timeline has no frame-rate items, the middle switches
// between the two sources, and the last part uses a sound, which has none.
TEST_F(TimelineTools, AViewOfOneMediaTakesItsFrameRateFromTheMediaOrTheProject)
{
    tTRACKVIEW* view = View();
    tTVPANE* ruler = view->panes[TVP_RULER];
    const tTIMEFORMAT saved = view->timeFormat;
    // The menu as the ruler builds it: the formats, a separator, the two frame-rate items.
    auto formatMenu = [&] {
        // Builds a fresh menu on every call, because preparing it may delete items. The caller has
        // to destroy what it gets back.
        HMENU menu = CreatePopupMenu();
        for (UINT id = ID_RULER_FORMAT_FIRST; id <= ID_RULER_FORMAT_LAST; ++id)
            AppendMenuW(menu, MF_STRING, id, L"format");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, ID_RULER_MEDIA_FRAME_RATE, L"media");
        AppendMenuW(menu, MF_STRING, ID_RULER_PROJECT_FRAME_RATE, L"project");
        TimeRuler_PrepareFormatMenu(view, menu);
        return menu;
    };
    auto checked = [](HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    // The timeline of a project: the items and their separator go, and the commands are not its own.
    HMENU menu = formatMenu();
    // GetMenuState answers -1 for an item that does not exist, so these two checks prove that the
    // items were removed and not just grayed.
    EXPECT_EQ(UINT(-1), GetMenuState(menu, ID_RULER_MEDIA_FRAME_RATE, MF_BYCOMMAND));
    EXPECT_EQ(UINT(-1), GetMenuState(menu, ID_RULER_PROJECT_FRAME_RATE, MF_BYCOMMAND));
    EXPECT_EQ(int(ID_RULER_FORMAT_LAST - ID_RULER_FORMAT_FIRST + 1), GetMenuItemCount(menu)) << "no separator left";
    DestroyMenu(menu);
    EXPECT_EQ(0, TrackView_TimeFormatCommand(view, ruler, ID_RULER_MEDIA_FRAME_RATE));
    // A view of a picture whose stream runs at 12.5 frames a second.
    const std::wstring path = dir_.Path(L"still.bmp");
    fixtures::WriteBmp(path, 32, 24, 24);
    tMEDIA* picture = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &picture, 0, nullptr)));
    tMEDIASTREAM* video = Media_FindStream(picture, MEDIASTREAM_VIDEO);
    ASSERT_NE(nullptr, video);
    // The rate is written into the picture's stream by hand. It must differ from the project's,
    // which is asserted below, or a switch between the two could not be seen.
    video->video.desc.dFrameRate = 12.5;
    const double projectRate = VideoCtx_GetFrameRate(project_, Project_GetVideoCtxIndex(project_, 0));
    ASSERT_GT(projectRate, 0);
    ASSERT_NE(12.5, projectRate);
    view->media = picture;
    g_Prefs.trimmerUsesMediaFrameRate = 1;
    menu = formatMenu();
    EXPECT_TRUE(checked(menu, ID_RULER_MEDIA_FRAME_RATE));
    EXPECT_FALSE(checked(menu, ID_RULER_PROJECT_FRAME_RATE));
    DestroyMenu(menu);
    const struct {
        UINT   command;
        double rate;
        UINT   usesMedia;
    } steps[] = {
        {ID_RULER_PROJECT_FRAME_RATE, projectRate, 0},
        {ID_RULER_MEDIA_FRAME_RATE, 12.5, 1},
    };
    // The preference starts at the media's rate, so the project's comes first and then the media's
    // again. In this order each command changes something.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        EXPECT_EQ(1, TrackView_TimeFormatCommand(view, ruler, step.command));
        EXPECT_DOUBLE_EQ(step.rate, view->timeFormat.dFrameRate);
        // A frame's duration is in units of which ten million make a second: at 12.5 frames that
        // gives 10000000 / 12.5 = 800000.
        EXPECT_DOUBLE_EQ(10000000.0 / step.rate, view->frameDuration) << "frames are counted at the new rate";
        EXPECT_EQ(step.usesMedia, g_Prefs.trimmerUsesMediaFrameRate);
        menu = formatMenu();
        EXPECT_TRUE(checked(menu, step.usesMedia ? ID_RULER_MEDIA_FRAME_RATE : ID_RULER_PROJECT_FRAME_RATE));
        EXPECT_FALSE(checked(menu, step.usesMedia ? ID_RULER_PROJECT_FRAME_RATE : ID_RULER_MEDIA_FRAME_RATE));
        DestroyMenu(menu);
    }
    // A sound has no frame rate: neither item changes anything.
    view->media = media_;
    // Both commands are still answered as handled, but the rate stays at 12.5 and the preference
    // at 1, the values the last step left.
    for (UINT command : {ID_RULER_PROJECT_FRAME_RATE, ID_RULER_MEDIA_FRAME_RATE}) {
        EXPECT_EQ(1, TrackView_TimeFormatCommand(view, ruler, command));
        EXPECT_DOUBLE_EQ(12.5, view->timeFormat.dFrameRate);
        EXPECT_EQ(1u, g_Prefs.trimmerUsesMediaFrameRate);
    }
    // The view goes back to being the project's timeline with its saved format. The grid is set
    // again because it had been worked out while the other frame rate was in force.
    view->media = nullptr;
    view->timeFormat = saved;
    TrackView_SetGridSpacing(view, g_Prefs.gridSpacing);
}

TEST_F(TimelineTools, F1OverTheRulerAsksItsTopicAndOverAPaneWithoutHelpNothing)
{
    // The hook is a plain function pointer, and a lambda converts to one only if it captures
    // nothing. The list it fills is therefore static, and it is cleared because a static keeps its
    // content if the test is repeated in the same process.
    static std::vector<tNKHELPREQUEST> s_Asked;
    s_Asked.clear();
    PFNNKHELPHOOK previous = NkHelp_SetHook([](const tNKHELPREQUEST* r) {
        s_Asked.push_back(*r);
        // The request is copied, but its path points to text owned by the caller, which need not
        // outlive the call. The copy drops the pointer so that nothing can read it later.
        s_Asked.back().path = nullptr;
        return 1;
    });
    tTRACKVIEW* view = View();
    // Sends the message as Windows does for F1: the pointer's position in screen coordinates and
    // the window the request is for. Passing the window separately lets the test point at the
    // ruler while naming another window.
    auto f1 = [&](HWND window, const RECT& over) {
        HELPINFO info = {sizeof(info)};
        info.iContextType = HELPINFO_WINDOW;
        info.hItemHandle = window;
        info.iCtrlId = GetDlgCtrlID(window);
        POINT at = {(over.left + over.right) / 2, (over.top + over.bottom) / 2};
        ClientToScreen(view->hwnd, &at);
        info.MousePos = at;
        return SendMessageW(view->hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    };
    const RECT& ruler = view->panes[TVP_RULER]->rect;
    ASSERT_GT(ruler.bottom, ruler.top);
    EXPECT_EQ(1, f1(view->hwnd, ruler));
    ASSERT_EQ(1u, s_Asked.size());
    EXPECT_EQ(IDH_TIME_RULER, s_Asked[0].topic);
    EXPECT_EQ(static_cast<uint32_t>(HELP_CONTEXTPOPUP), s_Asked[0].command);
    EXPECT_EQ(NKHELP_WINHELP, s_Asked[0].kind);
    EXPECT_EQ(GetParent(view->hwnd), s_Asked[0].owner);
    // The scroll bar has no topic of its own, and a request that names another window is not the
    // ruler's even over it.
    const RECT& bar = view->panes[TVP_HSCROLL]->rect;
    ASSERT_GT(bar.bottom, bar.top);
    f1(view->hwnd, bar);
    f1(GetParent(view->hwnd), ruler);
    // Neither of the two requests reached the hook, so the list still has the single entry from
    // the ruler.
    EXPECT_EQ(1u, s_Asked.size());
    NkHelp_SetHook(previous);
}

// The origin is chosen so that the cursor's time less the offset reads as typed. With the cursor
// at 4 s, typing 10 gives 4 - 10 = -6 s, and typing 0 gives 4 s.
TEST_F(TimelineTools, SetTimeAtCursorMovesTheOriginSoThatTheCursorReadsAsTyped)
{
    tTRACKVIEW* view = View();
    view->timeFormat.nKind = TIMEFMT_SECONDS;
    view->timeFormat.nOffset = 0;
    TrackView_SetSelectionEx(view, 4 * kSecond, 0, 0);
    Flush();
    // The hook below cannot capture, so the text to type, the box it was given and the number of
    // calls go through static variables.
    static std::wstring s_Typed;
    static RECT s_Box;
    static int s_Shown;
    // The hook stands in for the edit box: it notes where the box would appear and answers with
    // the case's text, or with false as if Esc had been pressed.
    g_InPlaceEditHook = [](const RECT* r, wchar_t* text, int capacity) {
        s_Box = *r;
        ++s_Shown;
        if (s_Typed.empty())
            return false;   // Esc
        wcsncpy(text, s_Typed.c_str(), (size_t)capacity - 1);
        // wcsncpy writes no terminator when the text fills the space it was given, so the last
        // character is set by hand.
        text[capacity - 1] = 0;
        return true;
    };
    struct Case {
        const char* label;
        const wchar_t* typed;
        int64_t offset;
    } cases[] = {
        {"ten seconds", L"10.000", 4 * kSecond - 10 * kSecond},
        {"cancelled", L"", 4 * kSecond - 10 * kSecond},
        {"zero makes the cursor the origin", L"0", 4 * kSecond},
        {"text that is no time changes nothing", L"soon", 4 * kSecond},
    };
    s_Shown = 0;
    for (const Case& c : cases) {
        s_Typed = c.typed;
        // The frame's Options menu sends the command; the ruler opens the box.
        EXPECT_EQ(NK_S_OK, TrackView_ForwardCommand(ID_OPTIONS_SET_TIME_AT_CURSOR, nullptr)) << c.label;
        EXPECT_EQ(c.offset, view->timeFormat.nOffset) << c.label;
        EXPECT_EQ(c.offset, Project_GetTimeFormat(project_)->nOffset) << c.label << ": the project keeps it";
    }
    // The box opened for all four cases, also for the two that changed nothing.
    EXPECT_EQ(4, s_Shown);
    const RECT& ruler = view->panes[TVP_RULER]->rect;
    EXPECT_EQ(ruler.top + 1, s_Box.top);
    EXPECT_EQ(X(4 * kSecond), s_Box.left) << "the box stands at the cursor";
    g_InPlaceEditHook = nullptr;
    view->timeFormat.nOffset = 0;
}

// ---- Media dropped from the shell through the frame's drop target ----

class TimelineDrop : public TimelineTools {
protected:
    // The files are made anew for each test in its own directory. At 8000 samples a second, 8000 *
    // 3 samples last 3 s and 8000 * 2 last 2 s, and the expected positions below are built from
    // these lengths. The list of message boxes is shared between tests, so it is emptied.
    void SetUp() override
    {
        TimelineTools::SetUp();
        fixtures::WavSpec one;
        one.channels = 1;
        one.rate = 8000;
        one.frames = 8000 * 3;   // three seconds
        fixtures::WavSpec two = one;
        two.frames = 8000 * 2;
        wavA_ = dir_.Path(L"a.wav");
        wavB_ = dir_.Path(L"b.wav");
        bmp_ = dir_.Path(L"still.bmp");
        fixtures::WriteWav(wavA_, one);
        fixtures::WriteWav(wavB_, two);
        fixtures::WriteBmp(bmp_, 64, 48, 24);
        s_Boxes.clear();
    }

    // Drags the files over the view's point and drops them there, as the shell does.
    void DropAt(const std::vector<std::wstring>& files, int x, int y, int mode)
    {
        // The mode is written both to the preference and to the view before the target sees the
        // files, so the drop uses the same mode whichever of the two is read.
        g_Prefs.defaultExplorerDragMode = mode;
        View()->dropMode = mode;
        IDropTarget* target = FrameDropTarget_Create(g_MainFrame);
        ASSERT_NE(nullptr, target);
        POINT s = {x, y};
        // A drop target is given screen coordinates, while the tests think in the view's own, so
        // the point is converted once and then used for entering, moving and dropping.
        ClientToScreen(View()->hwnd, &s);
        POINTL at = {s.x, s.y};
        CFileData data(files);
        DWORD effect = 0;
        // The calls keep the order of a real drag: enter, at least one move, then the drop. The
        // data object lives on the stack and outlasts them all, and the target is destroyed when
        // the drop is done.
        EXPECT_EQ(S_OK, target->DragEnter(&data, 0, at, &effect));
        target->DragOver(0, at, &effect);
        EXPECT_EQ(S_OK, target->Drop(&data, 0, at, &effect));
        FrameDropTarget_Destroy(target);
        Flush();
    }

    // A shell link at link to target (OLE initialised by the caller).
    static void MakeShortcut(const std::wstring& link, const std::wstring& target)
    {
        // A shortcut is written through two interfaces of one object: the link interface takes the
        // target's path and the file interface saves it. Each holds a reference of its own, so
        // both are released.
        IShellLinkW* shell = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                         reinterpret_cast<void**>(&shell)));
        shell->SetPath(target.c_str());
        IPersistFile* file = nullptr;
        ASSERT_EQ(S_OK, shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
        EXPECT_EQ(S_OK, file->Save(link.c_str(), TRUE));
        file->Release();
        shell->Release();
    }

    std::wstring wavA_, wavB_, bmp_;
};

// The drop is at 15 s, past b's end at 14 s, so the new events come last on the upper track, at
// the indexes 2 and 3. The positions are compared with the time of the pixel, which need not be
// exactly 15 s.
TEST_F(TimelineDrop, AcrossTimePlacesFilesEndToEndAndTheVideoAbove)
{
    const int64_t t = 15 * kSecond;
    const int x = X(t);
    DropAt({wavA_, wavB_, bmp_}, x, MidY(upper_), TVDROP_ACROSSTIME);
    ASSERT_EQ(1u, UndoCount()) << "one step";
    EXPECT_EQ(598, TopKind());
    EXPECT_TRUE(s_Boxes.empty());
    // The audio files one after the other on the track under the pointer.
    ASSERT_EQ(4, Track_GetEventCount(upper_));
    const int64_t t0 = TrackView_XToTime(View(), x);
    tEVENT* first = Track_GetEvent(upper_, 2);
    tEVENT* second = Track_GetEvent(upper_, 3);
    EXPECT_EQ(t0, first->nStart);
    EXPECT_EQ(3 * kSecond, first->nLength);
    EXPECT_EQ(t0 + 3 * kSecond, second->nStart);
    EXPECT_EQ(2 * kSecond, second->nLength);
    // The still image on a new video track above, after them, as long as the still length.
    tTRACK* video = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];
    ASSERT_EQ(TRACKTYPE_VIDEO, video->nType);
    ASSERT_EQ(1, Track_GetEventCount(video));
    // The picture shares the run of time with the sounds: 3 s and 2 s come before it, so it starts
    // 5 s after the drop point although it stands on another track.
    EXPECT_EQ(t0 + 5 * kSecond, Track_GetEvent(video, 0)->nStart);
    EXPECT_EQ(g_Prefs.defVideoStillLength, Track_GetEvent(video, 0)->nLength);
    ASSERT_NE(nullptr, first->pActiveTake);
    EXPECT_EQ(0, first->pActiveTake->nOffset);
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(2, Track_GetEventCount(upper_));
    EXPECT_EQ(2, Project_GetTracks(project_)->nCount) << "the new track goes with the undo";
}

// The first file goes to the lower row, the row under the pointer. That is the last track, so the
// second file needs a new one below it, and both start at the same time.
TEST_F(TimelineDrop, AcrossTracksPutsEachFileOnItsOwnRow)
{
    const int x = X(9 * kSecond);
    DropAt({wavA_, wavB_}, x, MidY(lower_), TVDROP_ACROSSTRACKS);
    const int64_t t0 = TrackView_XToTime(View(), x);
    ASSERT_EQ(3, Project_GetTracks(project_)->nCount) << "a new track for the second file";
    tTRACK* third = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[2];
    ASSERT_EQ(1, Track_GetEventCount(third));
    EXPECT_EQ(t0, Track_GetEvent(third, 0)->nStart);
    bool onLower = false;
    // The new event is searched for by its start and length, because the lower track has other
    // events and the test makes no claim about its index among them.
    for (int i = 0; i < Track_GetEventCount(lower_); ++i)
        onLower |= Track_GetEvent(lower_, i)->nStart == t0 && Track_GetEvent(lower_, i)->nLength == 3 * kSecond;
    EXPECT_TRUE(onLower);
    EXPECT_EQ(1u, UndoCount());
}

TEST_F(TimelineDrop, AsTakesOnAnEventAddsTheFilesAsItsTakes)
{
    const int x = (X(c_->nStart) + X(c_->nStart + c_->nLength)) / 2;
    const int events = Track_GetEventCount(lower_);
    DropAt({wavA_, wavB_}, x, MidY(lower_), TVDROP_ASTAKES);
    EXPECT_EQ(events, Track_GetEventCount(lower_)) << "no new event";
    // The event had one take and gets one from each file, 1 + 2 = 3. The event count stays the
    // same, and a single undo takes both takes away again.
    EXPECT_EQ(3, Event_GetTakeCount(c_));
    ASSERT_NE(nullptr, c_->pActiveTake);
    EXPECT_EQ(media_ != c_->pActiveTake->pMedia, true) << "the last dropped take is active";
    EXPECT_EQ(1u, UndoCount());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(1, Event_GetTakeCount(c_));
}

TEST_F(TimelineDrop, UnreadableFilesAreNamedInOneBoxAndTheRestGoesIn)
{
    const std::wstring text = dir_.Path(L"notes.txt");
    fixtures::WriteBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    const std::wstring truncated = dir_.Path(L"cut.wav");
    fixtures::WavSpec wave;
    wave.truncate = 8000 * 2 * 2 + 30;   // into the header
    wave.frames = 8000;
    wave.channels = 2;
    wave.rate = 8000;
    fixtures::WriteWav(truncated, wave);
    const std::wstring folder = dir_.Path(L"folder");
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring link = dir_.Path(L"gone.lnk");
    // The program initialises OLE at start-up; the test thread does it here.
    const HRESULT com = CoInitialize(nullptr);
    {
        // The shortcut is made while its target exists, and the target is deleted afterwards. What
        // remains is a well-formed link that leads nowhere, a different failure from a file that
        // cannot be read.
        const std::wstring gone = dir_.Path(L"gone.wav");
        fixtures::WavSpec small;
        small.frames = 100;
        fixtures::WriteWav(gone, small);
        MakeShortcut(link, gone);
        DeleteFileW(gone.c_str());
    }
    const int events = Track_GetEventCount(upper_);
    DropAt({text, truncated, folder, link, wavA_}, X(15 * kSecond), MidY(upper_), TVDROP_ACROSSTIME);
    // The text file, the cut sound, the folder and the dead link all fail in one drop and are
    // reported together. The sound that can be read is added all the same, as one event.
    ASSERT_EQ(1u, s_Boxes.size()) << "one message for the lot";
    EXPECT_EQ(NK_E_OPENFAILED, s_Boxes[0].result);
    EXPECT_EQ(events + 1, Track_GetEventCount(upper_)) << "the readable file went in";
    EXPECT_EQ(2, Project_GetTracks(project_)->nCount);
    // Nothing readable at all: the message, and nothing changes.
    s_Boxes.clear();
    DropAt({text, folder}, X(15 * kSecond), MidY(upper_), TVDROP_ACROSSTIME);
    EXPECT_EQ(1u, s_Boxes.size());
    // The count stays at the one step of the first drop: a drop with nothing readable leaves no
    // empty step behind.
    EXPECT_EQ(1u, UndoCount());
    // CoUninitialize has to be paired with a successful CoInitialize, which includes the answer
    // that the thread was already initialised. After a failure it must not be called.
    if (SUCCEEDED(com))
        CoUninitialize();
}

TEST_F(TimelineDrop, TheRightDropMenuOffersVideoOnlyAndAudioOnlyPlacements)
{
    HMENU menu = TrackView_CreateDropMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ((UINT)ID_DROP_ACROSSTIME, GetMenuItemID(menu, 0));
    // The two submenus stand at the positions 3 and 4. They are fetched by position because a
    // submenu's entry has no command identifier to look for.
    HMENU video = GetSubMenu(menu, 3), audio = GetSubMenu(menu, 4);
    ASSERT_NE(nullptr, video);
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ((UINT)ID_DROP_VIDEOACROSSTRACKS, GetMenuItemID(video, 1));
    EXPECT_EQ((UINT)ID_DROP_AUDIOASTAKES, GetMenuItemID(audio, 2));
    DestroyMenu(menu);
    const struct {
        UINT id;
        int mode;
        // The filter has one bit per kind: 1 lets sound through, 2 pictures, and 3 both. The
        // menu's plain items give 3, and the items of the submenus give a single bit.
        uint32_t filter;
    } cases[] = {
        {ID_DROP_ACROSSTIME, TVDROP_ACROSSTIME, 3},         {ID_DROP_ASTAKES, TVDROP_ASTAKES, 3},
        {ID_DROP_VIDEOACROSSTRACKS, TVDROP_ACROSSTRACKS, 2}, {ID_DROP_VIDEOASTAKES, TVDROP_ASTAKES, 2},
        {ID_DROP_AUDIOACROSSTIME, TVDROP_ACROSSTIME, 1},     {ID_DROP_AUDIOACROSSTRACKS, TVDROP_ACROSSTRACKS, 1},
    };
    for (const auto& c : cases) {
        // Both results start with values that no case expects, so a call that reported success
        // without filling them in would fail the comparison.
        int mode = -1;
        uint32_t filter = 0;
        ASSERT_TRUE(TrackView_DropMenuPlacement(c.id, &mode, &filter)) << c.id;
        EXPECT_EQ(c.mode, mode) << c.id;
        EXPECT_EQ(c.filter, filter) << c.id;
    }
    int mode = -1;
    uint32_t filter = 0;
    EXPECT_FALSE(TrackView_DropMenuPlacement(IDCANCEL, &mode, &filter));
    // Audio only: the still image of the drop stays out; the sound goes in.
    tNKLIST* list = nullptr;
    // The list starts as a null pointer and the first call creates it; the second adds to the same
    // one. The test owns it and destroys it after the drop.
    ASSERT_TRUE(NK_SUCCEEDED(Cmd_AddToOpenList(&list, wavA_.c_str())));
    ASSERT_TRUE(NK_SUCCEEDED(Cmd_AddToOpenList(&list, bmp_.c_str())));
    const int tracks = Project_GetTracks(project_)->nCount;
    // The argument 1 is the filter for sound. The list holds a sound and a picture, and the drop
    // must add one event to the upper track, making three, and no track.
    ASSERT_EQ(NK_S_OK, TrackView_PerformMediaDrop(View(), list, TVDROP_ACROSSTIME, upper_->nListIndex, 15 * kSecond,
                                                  1, 0));
    OpenList_Destroy(list);
    Flush();
    EXPECT_EQ(tracks, Project_GetTracks(project_)->nCount) << "no video track for the image";
    EXPECT_EQ(3, Track_GetEventCount(upper_));
}

// Without a pointer position, the focused track and the cursor say where the file goes. The cursor
// then stands at 20 + 3 = 23 s, so a second file added now would follow the first without a gap.
TEST_F(TimelineDrop, AddingMediaPutsItAtTheSelectionOnTheFocusedTrackAndTheCursorAfterIt)
{
    tTRACKVIEW* view = View();
    g_Prefs.autoOverlapMedia = 0;
    view->mainExt->focusTrack = lower_->nListIndex;
    TrackView_SetSelectionEx(view, 20 * kSecond, 0, 0);
    const int events = Track_GetEventCount(lower_);
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(wavA_.c_str(), 1));
    Flush();
    ASSERT_EQ(events + 1, Track_GetEventCount(lower_));
    tEVENT* added = nullptr;
    for (int i = 0; i < Track_GetEventCount(lower_); ++i)
        if (Track_GetEvent(lower_, i)->nStart == 20 * kSecond)
            added = Track_GetEvent(lower_, i);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(3 * kSecond, added->nLength);
    EXPECT_EQ(23 * kSecond, view->cursor) << "the cursor after the new event";
    EXPECT_EQ(3u, UndoCount()) << "the pool addition, the event and its take: a step each";
    // A file nothing reads adds nothing and says so once.
    const std::wstring text = dir_.Path(L"notes.txt");
    fixtures::WriteBytes(text, std::vector<uint8_t>{'h', 'i'});
    TrackView_AddMedia(text.c_str(), 1);
    Flush();
    EXPECT_EQ(events + 1, Track_GetEventCount(lower_));
}

// The whole drag runs without a drop. The ghosts come from the lengths of the files, so these have
// to be read, and the last checks show that reading them put nothing into the media pool, the
// tracks or the undo list.
TEST_F(TimelineDrop, DraggingFilesShowsGhostsWhereTheyWouldLandAndAddsNothing)
{
    tTRACKVIEW* view = View();
    IDropTarget* target = FrameDropTarget_Create(g_MainFrame);
    ASSERT_NE(nullptr, target);
    const int64_t at = 16 * kSecond;
    POINT s = {X(at), MidY(lower_)};
    ClientToScreen(view->hwnd, &s);
    const POINTL point = {s.x, s.y};
    CFileData data({wavA_, wavB_});
    const int events = Track_GetEventCount(lower_);
    // Reports the same point again with another mode. The pointer does not move, so a change in
    // the ghosts can come from the mode alone.
    auto over = [&](int mode) {
        view->dropMode = mode;
        DWORD effect = DROPEFFECT_COPY;
        target->DragOver(0, point, &effect);
    };
    DWORD effect = DROPEFFECT_COPY;
    g_Prefs.defaultExplorerDragMode = TVDROP_ACROSSTIME;
    ASSERT_EQ(S_OK, target->DragEnter(&data, 0, point, &effect));
    over(TVDROP_ACROSSTIME);
    // Across time: the 3 s file, then the 2 s one after it, on the lower track.
    const tTRACKROW* row = TrackView_GetTrackRow(view, lower_->nListIndex);
    ASSERT_EQ(2, view->ghostCount);
    const RECT a = view->ghostRects[0], b = view->ghostRects[1];
    // The first frame runs from 16 to 19 s and the second from 19 to 21 s. Each edge is rounded to
    // a pixel by itself, hence the tolerance of one.
    EXPECT_NEAR(X(at), a.left, 1);
    EXPECT_NEAR(X(at + 3 * kSecond), a.right, 1);
    EXPECT_NEAR(a.right, b.left, 1);
    EXPECT_NEAR(X(at + 5 * kSecond), b.right, 1);
    EXPECT_EQ(row->top + 3, a.top);
    EXPECT_EQ(row->top + 3, b.top);
    // Across tracks: the second file goes on a new track below the last one.
    over(TVDROP_ACROSSTRACKS);
    ASSERT_EQ(2, view->ghostCount);
    EXPECT_EQ(row->top + 3, view->ghostRects[0].top);
    EXPECT_GE(view->ghostRects[1].top, row->fullBottom);
    EXPECT_NEAR(X(at), view->ghostRects[1].left, 1);
    // Leaving: no ghost is left and the project holds nothing new.
    target->DragLeave();
    Flush();
    EXPECT_EQ(0, view->ghostCount);
    EXPECT_EQ(0u, UndoCount());
    tMEDIA* inPool = nullptr;
    // A failed search and a successful one that gives no media both mean that the file is not in
    // the pool, so either is accepted.
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&project_->mediaPool, wavA_.c_str(), &inPool)) || !inPool)
        << "the dragged files are read, not added";
    EXPECT_EQ(events, Track_GetEventCount(lower_));
    FrameDropTarget_Destroy(target);
}

// Adding a file is a series of small steps, each undone on its own: the post-edit ripple, the
// take, the event, the pool addition.
TEST_F(TimelineDrop, AddingMediaIsASeriesOfSmallStepsWithTheRippleLast)
{
    // The file covers 9 to 12 s on the upper track, where b starts at 10 s. The ripple pushes b by
    // the file's full 3 s to 13 s, while c on the other track keeps its 4 s.
    tTRACKVIEW* view = View();
    g_Prefs.autoOverlapMedia = 0;
    g_Prefs.autoExecutePostEditRipple = 1;
    g_Prefs.autoExecutePostEditRippleCommand = 32192;   // the tracks the edit touched
    view->mainExt->focusTrack = upper_->nListIndex;
    TrackView_SetSelectionEx(view, 9 * kSecond, 0, 0);
    const std::vector<uint8_t> before = Image();
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(wavA_.c_str(), 1));
    Flush();
    ASSERT_EQ(3, Track_GetEventCount(upper_));
    EXPECT_EQ(9 * kSecond, Track_GetEvent(upper_, 1)->nStart);
    EXPECT_EQ(13 * kSecond, Track_GetEvent(upper_, 2)->nStart) << "the next event makes room";
    EXPECT_EQ(4 * kSecond, c_->nStart) << "another track stays";
    // The kinds are listed newest first, the order in which undo meets them. The ripple is the
    // last edit and so comes off before the take, the event and the pool entry.
    const int32_t steps[] = {EDITKIND_POSTEDITRIPPLE, EDITKIND_ADDTAKE, EDITKIND_ADDEVENT, EDITKIND_MEDIAADDED};
    ASSERT_EQ(4u, UndoCount());
    for (int32_t kind : steps) {
        EXPECT_EQ(kind, TopKind());
        ASSERT_EQ(NK_S_OK, Undo());
    }
    g_Prefs.autoExecutePostEditRipple = 0;
    // Undoing four steps has to give back the same bytes as before the addition, so none of the
    // small steps may leave a trace.
    EXPECT_EQ(before, Image());
}

// Added on new tracks (the caller's mark), a file's streams get tracks of their own at the end, or
// at the top when the project puts new tracks there; nothing after the time moves. Otherwise a
// picture added from a sound track goes on a new track above it.
TEST_F(TimelineDrop, AddingMediaOnNewTracksOrAboveASoundTrackMakesTheTracksItNeeds)
{
    // The ripple stays switched on for the whole table. Each case puts its file at 9 s, just
    // before b at 10 s, so b would be pushed if the edit counted as one on its track.
    tTRACKVIEW* view = View();
    g_Prefs.autoExecutePostEditRipple = 1;
    g_Prefs.autoExecutePostEditRippleCommand = 32192;
    struct Case {
        const char* label;
        const std::wstring* file;
        bool newTracks, atTop;
        tTRACK* focus;
        int32_t type;
        int index;   // of the track made; -1 the last
    } cases[] = {
        {"a sound on new tracks at the end", &wavA_, true, false, upper_, TRACKTYPE_AUDIO, -1},
        {"a picture on new tracks at the end", &bmp_, true, false, upper_, TRACKTYPE_VIDEO, -1},
        {"a sound on new tracks at the top", &wavA_, true, true, lower_, TRACKTYPE_AUDIO, 0},
        {"a picture from the first sound track", &bmp_, false, false, upper_, TRACKTYPE_VIDEO, 0},
        {"a picture from the second sound track", &bmp_, false, false, lower_, TRACKTYPE_VIDEO, 1},
    };
    // Each case undoes its own steps and compares the project with its picture at the end, so the
    // next one starts from the same two tracks, and the indexes in the table hold for all of them.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const std::vector<uint8_t> before = Image();
        const uint32_t undo = UndoCount();
        const int tracks = Project_GetTracks(project_)->nCount;
        project_->bInsertTracksAtTop = k.atTop ? 1 : 0;
        view->mainExt->focusTrack = k.focus->nListIndex;
        TrackView_SetSelectionEx(view, 9 * kSecond, 0, 0);
        tNKLIST* list = nullptr;
        ASSERT_TRUE(NK_SUCCEEDED(OpenList_AddEntry(&list, k.file->c_str(), 0, 0, -1, 0,
                                                   k.newTracks ? TVADD_NEWTRACKS : OPENLIST_NODATA, 0, 0)));
        ASSERT_EQ(NK_S_OK, TrackView_AddMediaEntry(OpenList_GetEntry(list, 0)));
        OpenList_Destroy(list);
        Flush();
        ASSERT_EQ(tracks + 1, Project_GetTracks(project_)->nCount);
        // The old number of tracks is also the index of a track appended at the end, so -1 in the
        // table turns into that number.
        const int index = k.index < 0 ? tracks : k.index;
        tTRACK* made = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[index];
        EXPECT_EQ(k.type, made->nType);
        ASSERT_EQ(1, Track_GetEventCount(made));
        EXPECT_EQ(9 * kSecond, Track_GetEvent(made, 0)->nStart);
        EXPECT_EQ(index, view->mainExt->focusTrack) << "the new track has the focus";
        EXPECT_EQ(10 * kSecond, b_->nStart) << "nothing moves for new tracks or another track";
        // Media added on new tracks takes 4 steps. Without that mark the picture also gets a track
        // of its own, but the ripple runs as a fifth step, even though here it moves nothing.
        EXPECT_EQ(undo + (k.newTracks ? 4 : 5), UndoCount()) << "the pool, the track, the event, the take (and the ripple)";
        while (UndoCount() > undo)
            ASSERT_EQ(NK_S_OK, Undo());
        // The setting belongs to the project, and undo does not cover a field written by hand, so
        // it is put back before the bytes are compared.
        project_->bInsertTracksAtTop = 0;
        EXPECT_EQ(before, Image());
    }
    g_Prefs.autoExecutePostEditRipple = 0;
}

// Across tracks, new tracks that go in above one row share its band: one double frame reaching as
// far as the longest file, not frames drawn over each other.
TEST_F(TimelineDrop, NewTracksAcrossTracksAboveOneRowShowOneDoubleFrame)
{
    tTRACKVIEW* view = View();
    const std::wstring bmp2 = dir_.Path(L"still2.bmp");
    fixtures::WriteBmp(bmp2, 32, 24, 24);
    // The stills get a length of 2 s, shorter than the 3 s sound. The right edge of the shared
    // frame then shows that its width comes from the pictures above the row and not from the
    // sound.
    g_Prefs.defVideoStillLength = 2 * kSecond;
    IDropTarget* target = FrameDropTarget_Create(g_MainFrame);
    ASSERT_NE(nullptr, target);
    CFileData data({bmp_, bmp2, wavA_});
    const int64_t at = 16 * kSecond;
    POINT s = {X(at), MidY(lower_)};
    ClientToScreen(view->hwnd, &s);
    DWORD effect = DROPEFFECT_COPY;
    g_Prefs.defaultExplorerDragMode = TVDROP_ACROSSTRACKS;
    ASSERT_EQ(S_OK, target->DragEnter(&data, 0, POINTL{s.x, s.y}, &effect));
    view->dropMode = TVDROP_ACROSSTRACKS;
    target->DragOver(0, POINTL{s.x, s.y}, &effect);
    // The two pictures need new tracks above the sound track; the sound goes onto it.
    const tTRACKROW* row = TrackView_GetTrackRow(view, lower_->nListIndex);
    // Three files give two ghosts: one double frame for the two pictures and one plain frame for
    // the sound. The double one is a band of 5 pixels across the row's upper edge, from 3 above it
    // to 2 below, where the new tracks will go in.
    ASSERT_EQ(2, view->ghostCount);
    ASSERT_NE(nullptr, view->ghostKinds);
    EXPECT_EQ(TVGHOST_DOUBLE, view->ghostKinds[0]);
    EXPECT_EQ(row->top - 3, view->ghostRects[0].top);
    EXPECT_EQ(row->top + 2, view->ghostRects[0].bottom);
    EXPECT_NEAR(X(at + 2 * kSecond), view->ghostRects[0].right, 1);
    EXPECT_EQ(TVGHOST_FRAME, view->ghostKinds[1]);
    EXPECT_EQ(row->top + 3, view->ghostRects[1].top) << "the sound on the track itself";
    target->DragLeave();
    Flush();
    FrameDropTarget_Destroy(target);
}

// A loop tagged with its tempo, or with its beats, goes in at its length at the project's tempo and
// plays at the rate that fills it, keeping its pitch; a one-shot keeps its own length.
TEST_F(TimelineDrop, ATempoTaggedLoopGoesInAtTheProjectsTempo)
{
    // Each loop is added at 40 s, measured and deleted again, so the next finds the place empty.
    // The last part drops a loop with the mouse to show that both ways of adding use the same
    // calculation.
    tTRACKVIEW* view = View();
    g_Prefs.autoOverlapMedia = 0;
    project_->timeFormat.dTempo = 120.0;
    struct Case {
        const char* label;
        uint32_t flags, beats;
        float tempo;
        // The rate is the project's tempo over the loop's, and the length is 3 s over the rate.
        // For 60 that is 120 / 60 = 2 and 1.5 s. Eight beats in 3 s make 160 a minute, so 0.75 and
        // 4 s. A loop at 480 gets 0.25 and 12 s, one at 30 gets 4 and 0.75 s.
        int64_t length;   // of the 3 s loop on the timeline
        double rate;
    } cases[] = {
        {"a stored tempo of 60", 0x4, 0, 60.0f, 15000000, 2.0},
        {"8 beats: 160 a minute", 0x0, 8, 0.0f, 4 * kSecond, 0.75},
        {"a stored tempo of 480: the slowest rate", 0x4, 0, 480.0f, 12 * kSecond, 0.25},
        {"a stored tempo of 30: the fastest rate", 0x4, 0, 30.0f, 7500000, 4.0},
        {"a one-shot", 0x1, 8, 60.0f, 3 * kSecond, 1.0},
        {"one-shot by bit 3", 0x8, 8, 60.0f, 3 * kSecond, 1.0},
        {"no beats", 0x0, 0, 60.0f, 3 * kSecond, 1.0},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        fixtures::WavSpec spec;
        spec.channels = 1;
        spec.rate = 8000;
        spec.frames = 8000 * 3;
        tLOOPINFO info = {};
        // The flags decide which fields count. With 0x4 the stored tempo is used, without it the
        // beats and the file's length give the tempo. In the last case neither applies, so the
        // stored 60 is ignored and the rate stays 1.0.
        info.dwFlags = k.flags;
        info.dwRootNote = 0x8000003C;
        info.nBeats = k.beats;
        info.wMeterNum = info.wMeterDen = 4;
        info.fTempo = k.tempo;
        // The loop record goes into the file as raw bytes, 24 of them, the fields filled in above.
        spec.loop.assign(reinterpret_cast<const uint8_t*>(&info), reinterpret_cast<const uint8_t*>(&info) + 24);
        // The running number gives each case a file name of its own, so a case cannot be served by
        // media already opened from the path of an earlier one.
        const std::wstring path = dir_.Path((L"loop" + std::to_wstring(n++) + L".wav").c_str());
        fixtures::WriteWav(path, spec);
        view->mainExt->focusTrack = lower_->nListIndex;
        TrackView_SetSelectionEx(view, 40 * kSecond, 0, 0);
        ASSERT_EQ(NK_S_OK, TrackView_AddMedia(path.c_str(), 1));
        Flush();
        // The event at 40 s is the last one on the lower track, and the start is asserted before
        // anything else about it is judged.
        tEVENT* e = Track_GetEvent(lower_, Track_GetEventCount(lower_) - 1);
        ASSERT_EQ(40 * kSecond, e->nStart);
        EXPECT_EQ(k.length, e->nLength);
        EXPECT_DOUBLE_EQ(k.rate, e->dRate);
        // The mask picks the stretch method out of the audio flags and the shift brings it down to
        // a plain number. It has to be 1 for a loop whose rate was changed and 0 for one left at
        // 1.0.
        const uint32_t method = (e->props.pAudio->dwAudioFlags & EVAUDIO_STRETCH) >> 2;
        EXPECT_EQ(k.rate != 1.0 ? 1u : 0u, method) << "the loop keeps its pitch";
        EXPECT_EQ(40 * kSecond + k.length, view->cursor);
        // The event is deleted directly under the project lock, which is held to the end of this
        // pass of the loop.
        CProjectLock hold(project_, 1);
        Track_DeleteEvent(project_, e, 1);
    }
    // A drop lays it out alike.
    fixtures::WavSpec spec;
    spec.channels = 1;
    spec.rate = 8000;
    spec.frames = 8000 * 3;
    tLOOPINFO info = {};
    info.dwFlags = 0x4;
    info.fTempo = 60.0f;
    spec.loop.assign(reinterpret_cast<const uint8_t*>(&info), reinterpret_cast<const uint8_t*>(&info) + 24);
    const std::wstring dropped = dir_.Path(L"dropped-loop.wav");
    fixtures::WriteWav(dropped, spec);
    TrackView_SetVisibleRange(view, 0, 20 * kSecond, 0);   // the adds scrolled to their ends
    Flush();
    const int x = X(15 * kSecond);
    // The drop's time is read after the visible range was set back and before the drop, so it
    // belongs to the scale in which the drop is made.
    const int64_t t0 = TrackView_XToTime(view, x);
    DropAt({dropped}, x, MidY(upper_), TVDROP_ACROSSTIME);
    ASSERT_EQ(3, Track_GetEventCount(upper_));
    tEVENT* e = Track_GetEvent(upper_, 2);
    EXPECT_EQ(t0, e->nStart);
    EXPECT_EQ(15000000, e->nLength);
    EXPECT_DOUBLE_EQ(2.0, e->dRate);
}

// An added take is named after the media's region its range matches, else after the media.
TEST_F(TimelineDrop, AnAddedTakeIsNamedAfterTheRegionItsRangeMatches)
{
    tTRACKVIEW* view = View();
    fixtures::WavSpec spec;
    spec.channels = 1;
    spec.rate = 8000;
    spec.frames = 8000 * 4;
    // Positions and lengths are in samples: at 8000 a second the first cue is a region from 1 s to
    // 2 s, and the second a mark at 3 s without length. The first case asks for exactly that
    // region and gets its name.
    spec.cues = {{8000, 8000, "Chorus"}, {24000, 0, "Mark"}};
    const std::wstring song = dir_.Path(L"song.wav");
    fixtures::WriteWav(song, spec);
    struct Case {
        const char* label;
        int64_t start, length;
        const wchar_t* name;
    } cases[] = {
        {"the region's range", kSecond, kSecond, L"Chorus"},
        {"a range no region matches", 0, kSecond, L"song"},
        {"the whole file", 0, -1, L"song"},
    };
    int64_t at = 10 * kSecond;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        view->mainExt->focusTrack = lower_->nListIndex;
        TrackView_SetSelectionEx(view, at, 0, 0);
        tNKLIST* list = nullptr;
        ASSERT_TRUE(NK_SUCCEEDED(OpenList_AddEntry(&list, song.c_str(), 0, k.start, k.length, 0, OPENLIST_NODATA, 0, 0)));
        ASSERT_EQ(NK_S_OK, TrackView_AddMediaEntry(OpenList_GetEntry(list, 0)));
        OpenList_Destroy(list);
        Flush();
        tEVENT* e = nullptr;
        // The starting time is 5 s further on for each case, so the search by start finds the
        // event just added and not one from an earlier case.
        for (int i = 0; i < Track_GetEventCount(lower_); ++i)
            if (Track_GetEvent(lower_, i)->nStart == at)
                e = Track_GetEvent(lower_, i);
        ASSERT_NE(nullptr, e);
        ASSERT_NE(nullptr, e->pActiveTake);
        EXPECT_STREQ(k.name, e->pActiveTake->pszName);
        // The take begins at the requested place in the media, while the event stands at the
        // cursor; the two times are independent of each other.
        EXPECT_EQ(k.start, e->pActiveTake->nOffset);
        at += 5 * kSecond;
    }
}

TEST_F(TimelineDrop, OpeningAMediaFilePutsItOnTheTimelineAtTheCursor)
{
    tTRACKVIEW* view = View();
    // The upper track gets the focus, since opening a file uses the focused track and the cursor
    // in the same way as adding one.
    if (view->mainExt)
        view->mainExt->focusTrack = upper_->nListIndex;
    TrackView_SetSelectionEx(view, 15 * kSecond, 0, 0);
    Flush();
    const int before = Track_GetEventCount(upper_);
    EXPECT_TRUE(NK_SUCCEEDED(Cmd_OpenPath(wavA_.c_str())));
    Flush();
    ASSERT_EQ(before + 1, Track_GetEventCount(upper_));
    // 15 s is past b's end at 14 s, so the new event is the last on its track, and its index is
    // the number of events there before.
    tEVENT* e = Track_GetEvent(upper_, before);
    EXPECT_EQ(15 * kSecond, e->nStart);
    EXPECT_EQ(3 * kSecond, e->nLength);
    EXPECT_EQ(3u, UndoCount()) << "the pool addition, the event and its take: a step each";
    EXPECT_EQ(18 * kSecond, view->cursor) << "the cursor after it";
}

// Files of two kinds cannot be takes of one event, so the drop makes a sound event with two takes
// and a picture event, starts them together and groups them. It is one step, and the undo removes
// the track and the group with the events.
TEST_F(TimelineDrop, AsTakesOnEmptySpaceMakesOneEventOfEachKindAndGroupsThem)
{
    const int x = X(16 * kSecond);
    const int tracks = Project_GetTracks(project_)->nCount;
    DropAt({wavA_, wavB_, bmp_}, x, MidY(upper_), TVDROP_ASTAKES);
    ASSERT_EQ(1u, UndoCount());
    ASSERT_EQ(tracks + 1, Project_GetTracks(project_)->nCount) << "a video track for the image";
    ASSERT_EQ(3, Track_GetEventCount(upper_));
    tEVENT* sound = Track_GetEvent(upper_, 2);
    EXPECT_EQ(2, Event_GetTakeCount(sound)) << "both sound files are takes of one event";
    tTRACK* video = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];
    ASSERT_EQ(TRACKTYPE_VIDEO, video->nType);
    ASSERT_EQ(1, Track_GetEventCount(video));
    tEVENT* picture = Track_GetEvent(video, 0);
    EXPECT_EQ(sound->nStart, picture->nStart);
    // The search takes its position by reference, so it is set back to 0 before the second search,
    // which has to look from the beginning as well.
    int32_t position = 0;
    tEVENTGROUP* group = EventGroup_FindOfEvent(project_, &position, sound);
    ASSERT_NE(nullptr, group) << "the two kinds play together";
    position = 0;
    EXPECT_EQ(group, EventGroup_FindOfEvent(project_, &position, picture));
    EXPECT_EQ(2, group->pMembers->nCount);
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(tracks, Project_GetTracks(project_)->nCount);
    EXPECT_EQ(0, Project_GetEventGroupCount(project_));
}

// The event under the pointer decides what can be used: c is a sound event, so the sound becomes
// its second take and the picture is left out, not placed on a track of its own.
TEST_F(TimelineDrop, AsTakesOnASoundEventAddsOnlyTheSounds)
{
    const int x = (X(c_->nStart) + X(c_->nStart + c_->nLength)) / 2;
    const int tracks = Project_GetTracks(project_)->nCount;
    DropAt({wavA_, bmp_}, x, MidY(lower_), TVDROP_ASTAKES);
    EXPECT_EQ(2, Event_GetTakeCount(c_));
    EXPECT_EQ(tracks, Project_GetTracks(project_)->nCount) << "the image stays out: no video track";
    EXPECT_EQ(1u, UndoCount());
}

TEST_F(TimelineDrop, WithPostEditRippleOnTheDropPushesWhatFollowsOnItsTrack)
{
    g_Prefs.autoExecutePostEditRipple = 1;
    g_Prefs.autoExecutePostEditRippleCommand = 32192;   // the tracks the edit touched
    const std::vector<uint8_t> before = Image();
    // The drop is at 9 s and the file lasts 3 s, so it would lie over b, which starts at 10 s. The
    // ripple moves b by the file's whole length, to 13 s, and not just by the overlap.
    const int x = X(9 * kSecond);
    const int64_t t0 = TrackView_XToTime(View(), x);
    DropAt({wavA_}, x, MidY(upper_), TVDROP_ACROSSTIME);
    ASSERT_EQ(3, Track_GetEventCount(upper_));
    EXPECT_EQ(t0, Track_GetEvent(upper_, 1)->nStart) << "the dropped file";
    EXPECT_EQ(10 * kSecond + 3 * kSecond, Track_GetEvent(upper_, 2)->nStart) << "the next event makes room";
    EXPECT_EQ(2 * kSecond, Track_GetEvent(upper_, 0)->nStart);
    EXPECT_EQ(4 * kSecond, c_->nStart) << "another track stays";
    // Unlike adding a file by command, which leaves a step for each part, a drop with its ripple
    // is undone by a single undo, and the project's bytes are then the same as before.
    EXPECT_EQ(1u, UndoCount()) << "the drop and its ripple are one step";
    ASSERT_EQ(NK_S_OK, Undo());
    g_Prefs.autoExecutePostEditRipple = 0;
    EXPECT_EQ(before, Image());
}

TEST_F(TimelineDrop, TheRightDropMenuGreysWhatTheFilesCannotDo)
{
    tNKLIST* sound = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Cmd_AddToOpenList(&sound, wavA_.c_str())));
    tNKLIST* both = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Cmd_AddToOpenList(&both, wavA_.c_str())));
    ASSERT_TRUE(NK_SUCCEEDED(Cmd_AddToOpenList(&both, bmp_.c_str())));
    // The files decide whether a submenu is usable at all, the event under the pointer whether its
    // takes item is. With the sound alone the video submenu is grayed, yet the takes item inside
    // it is expected ungrayed, since no event lies under the pointer.
    struct Case {
        const char* label;
        tNKLIST* list;
        int32_t hitType;
        bool video, audio, videoTakes, audioTakes;
    } cases[] = {
        {"sound only", sound, 0, false, true, true, true},
        {"sound and image over empty space", both, 0, true, true, true, true},
        {"sound and image over a sound event", both, TRACKTYPE_AUDIO, true, true, false, true},
        {"sound and image over a video event", both, TRACKTYPE_VIDEO, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HMENU menu = TrackView_CreateDropMenu();
        ASSERT_NE(nullptr, menu);
        TrackView_PrepareDropMenu(menu, c.list, c.hitType);
        HMENU video = nullptr, audio = nullptr;
        int videoAt = -1, audioAt = -1;
        // The submenus are told apart by their first command, and their positions are noted for
        // the checks below, because the gray of a submenu's own entry can be read by position
        // only.
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            if (HMENU sub = GetSubMenu(menu, i)) {
                if (GetMenuItemID(sub, 0) == ID_DROP_VIDEOACROSSTIME)
                    video = sub, videoAt = i;
                else
                    audio = sub, audioAt = i;
            }
        ASSERT_TRUE(video && audio);
        EXPECT_FALSE(GetMenuState(menu, ID_DROP_ASTAKES, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_EQ(!c.video, (GetMenuState(menu, videoAt, MF_BYPOSITION) & MF_GRAYED) != 0);
        EXPECT_EQ(!c.audio, (GetMenuState(menu, audioAt, MF_BYPOSITION) & MF_GRAYED) != 0);
        EXPECT_EQ(!c.videoTakes, (GetMenuState(video, ID_DROP_VIDEOASTAKES, MF_BYCOMMAND) & MF_GRAYED) != 0);
        EXPECT_EQ(!c.audioTakes, (GetMenuState(audio, ID_DROP_AUDIOASTAKES, MF_BYCOMMAND) & MF_GRAYED) != 0);
        DestroyMenu(menu);
    }
    OpenList_Destroy(sound);
    OpenList_Destroy(both);
}

// One drag passes over two places with different modes, and the ghosts are rebuilt at each. The
// files stay the same throughout, 3 s and 2 s of sound.
TEST_F(TimelineDrop, TakesShowDoubleFramesAndADropOnTheRulerOneBarAtTheTop)
{
    tTRACKVIEW* view = View();
    IDropTarget* target = FrameDropTarget_Create(g_MainFrame);
    ASSERT_NE(nullptr, target);
    CFileData data({wavA_, wavB_});
    auto over = [&](int x, int y, int mode) {
        view->dropMode = mode;
        POINT s = {x, y};
        ClientToScreen(view->hwnd, &s);
        DWORD effect = DROPEFFECT_COPY;
        target->DragOver(0, POINTL{s.x, s.y}, &effect);
    };
    POINT s = {X(16 * kSecond), MidY(upper_)};
    ClientToScreen(view->hwnd, &s);
    DWORD effect = DROPEFFECT_COPY;
    g_Prefs.defaultExplorerDragMode = TVDROP_ASTAKES;
    ASSERT_EQ(S_OK, target->DragEnter(&data, 0, POINTL{s.x, s.y}, &effect));
    // As takes: one ghost for both files, drawn as two frames.
    over(X(16 * kSecond), MidY(upper_), TVDROP_ASTAKES);
    ASSERT_EQ(1, view->ghostCount);
    ASSERT_NE(nullptr, view->ghostKinds);
    EXPECT_EQ(TVGHOST_DOUBLE, view->ghostKinds[0]);
    const RECT g = view->ghostRects[0];
    // The height is halfway down the frame, away from its horizontal lines, so the two pixels
    // compared next differ by the upright line alone.
    const int y = (g.top + 5 + g.bottom) / 2;
    frametest::ViewPicture with(view);
    with.Paint();
    const COLORREF second = with.At(g.left + 5, y), inside = with.At(g.left + 8, y);
    EXPECT_NE(second, inside) << "the second frame's left side, 5 pixels in";
    // Over the ruler: every file on new tracks at the top, shown as one bar along the top.
    const RECT& ruler = view->panes[TVP_RULER]->rect;
    over(X(16 * kSecond), (ruler.top + ruler.bottom) / 2, TVDROP_ACROSSTIME);
    ASSERT_EQ(1, view->ghostCount);
    const RECT bar = view->ghostRects[0];
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    // The bar takes the top 8 pixels of the track area, although the pointer is on the ruler above
    // it. Its right end lies 3 + 2 = 5 s after the drop point, where the second file ends.
    EXPECT_EQ(area.top, bar.top);
    EXPECT_EQ(area.top + 8, bar.bottom);
    EXPECT_NEAR(X(16 * kSecond + 5 * kSecond), bar.right, 1) << "to the end of both files";
    target->DragLeave();
    Flush();
    EXPECT_EQ(0, view->ghostCount);
    FrameDropTarget_Destroy(target);
}

TEST_F(TimelineDrop, ADropOnTheRulerPutsEveryFileOnNewTracksAtTheTop)
{
    const RECT& ruler = View()->panes[TVP_RULER]->rect;
    const int events = Track_GetEventCount(upper_);
    DropAt({wavA_, bmp_}, X(16 * kSecond), (ruler.top + ruler.bottom) / 2, TVDROP_ACROSSTIME);
    tNKLIST* tracks = Project_GetTracks(project_);
    // The two existing tracks are pushed down and keep their events. The picture's track goes
    // above the sound's, although the sound is first in the list of files.
    ASSERT_EQ(4, tracks->nCount) << "a new video and a new audio track";
    tTRACK* first = static_cast<tTRACK**>(tracks->pItems)[0];
    tTRACK* second = static_cast<tTRACK**>(tracks->pItems)[1];
    EXPECT_EQ(TRACKTYPE_VIDEO, first->nType) << "video above audio";
    EXPECT_EQ(TRACKTYPE_AUDIO, second->nType);
    EXPECT_EQ(1, Track_GetEventCount(first));
    EXPECT_EQ(1, Track_GetEventCount(second));
    EXPECT_EQ(events, Track_GetEventCount(upper_)) << "the tracks there keep what they had";
    EXPECT_EQ(1u, UndoCount());
}

TEST_F(TimelineDrop, AShortcutToAFileDropsTheFileItNames)
{
    // Both writing the shortcut and following it need COM on this thread. The result is kept so
    // that the call at the end is made only if this one succeeded.
    const HRESULT com = CoInitialize(nullptr);
    const std::wstring link = dir_.Path(L"a shortcut.lnk");
    MakeShortcut(link, wavA_);
    const int x = X(15 * kSecond);
    DropAt({link}, x, MidY(upper_), TVDROP_ACROSSTIME);
    EXPECT_TRUE(s_Boxes.empty());
    ASSERT_EQ(3, Track_GetEventCount(upper_));
    tEVENT* e = Track_GetEvent(upper_, 2);
    EXPECT_EQ(3 * kSecond, e->nLength) << "the three seconds of the file the shortcut names";
    ASSERT_NE(nullptr, e->pActiveTake);
    ASSERT_NE(nullptr, e->pActiveTake->pMedia);
    // The pool must know the media by the path of the real file, and the take must use that same
    // entry. An entry under the shortcut's own path would fail here.
    tMEDIA* named = nullptr;
    EXPECT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project_->mediaPool, wavA_.c_str(), &named)));
    EXPECT_EQ(named, e->pActiveTake->pMedia);
    if (SUCCEEDED(com))
        CoUninitialize();
}

} // namespace

namespace {

// Keeps the two values of a help request that the test compares. They are copied out as numbers,
// so nothing in the list refers to the request after the hook has returned.
struct tHELPASKED {
    uint32_t command;
    int32_t topic;
};
// Filled by the hook and read by the test. It lives at file level because the hook is a plain
// function without a parameter for the test's own data, and it is emptied before each case.
std::vector<tHELPASKED> s_HelpAsked;

// Takes the place of the help viewer: it notes the request and answers 1, so no help window opens
// during the test.
int NKCALL TakeHelp(const tNKHELPREQUEST* r)
{
    s_HelpAsked.push_back({r->command, r->topic});
    return 1;
}

} // namespace

// F1 over the track area asks the help of the part under the pointer: a topic of its own for the
// parts that have one, the part's pop-up help otherwise; a pane without help leaves F1 alone.
TEST_F(TimelineTools, HelpOverTheTrackAreaNamesThePartUnderThePointer)
{
    tTRACKVIEW* view = View();
    // The cursor's edges would win over the event's parts at the same pixels, so it is moved to 19
    // s, away from the points probed below.
    TrackView_SetSelectionEx(view, 19 * kSecond, 0, 0);
    const PFNNKHELPHOOK previous = NkHelp_SetHook(TakeHelp);
    const int y = MidY(upper_);
    const int S = X(a_->nStart), R = TrackView_TimeToXCeil(view, a_->nStart + a_->nLength);
    const tTRACKROW* last = TrackView_GetTrackRow(view, lower_->nListIndex);
    const tTRACKROW* upper = TrackView_GetTrackRow(view, upper_->nListIndex);
    struct tCASE {
        const char* what;
        POINT at;
        // A case with topic 0 expects the key to be left alone, and the checks then ask for an
        // empty list as well as an unhandled answer.
        int32_t topic;   // 0: not handled
    } cases[] = {
        {"an event's body", {(S + R) / 2, y}, 37100},
        {"an event's edge", {S + 3, y}, 37100},
        {"a gap of the track", {(R + X(b_->nStart)) / 2, y}, 37050},
        {"below the tracks", {(S + R) / 2, last->bottom + 10}, 37000},
        {"a fade handle", {S + 1, upper->top + 3}, 37250},
        {"the headers have no help of their own", {view->panes[TVP_TRACKLIST]->rect.left + 20, y}, 0},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        s_HelpAsked.clear();
        HELPINFO info = {sizeof(info)};
        info.iContextType = HELPINFO_WINDOW;
        info.hItemHandle = view->hwnd;
        info.MousePos = c.at;
        // The table holds points of the view, while a help request carries screen coordinates, so
        // the copy in the request is converted and the table stays as it is.
        ClientToScreen(view->hwnd, &info.MousePos);
        ASSERT_NE(nullptr, view->ownerCallbacks->help);
        // The owner's help callback is called directly with the arguments of the message, and its
        // presence is asserted just before the call.
        const LRESULT handled = view->ownerCallbacks->help(view, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(c.topic != 0, handled != 0);
        ASSERT_EQ(c.topic ? 1u : 0u, s_HelpAsked.size());
        if (c.topic) {
            EXPECT_EQ(c.topic, s_HelpAsked[0].topic);
            EXPECT_EQ((uint32_t)HELP_CONTEXTPOPUP, s_HelpAsked[0].command);
        }
    }
    // The earlier hook goes back in, so that later help requests no longer end up in this test's
    // list.
    NkHelp_SetHook(previous);
}
