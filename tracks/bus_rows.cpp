// The bus-track rows under the tracks of the main timeline: geometry and scrolling by whole rows,
// the pane under its divider (layout, hit test, paint, mouse, keys) and the rows' headers.
#include "tracks/bus_rows.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windowsx.h>

#include <utility>
#include <vector>

#include "editing/snap.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_strips.h"
#include "model/model_util.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/output_fx.h"
#include "model/param_set.h"
#include "model/project.h"
#include "nkkernel.h"
#include "nkui.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "tracks/bus_keyframes.h"
#include "tracks/bus_surround_rows.h"
#include "tracks/envelope_lane.h"
#include "tracks/tracks.h"

namespace {

// Stacks the bus rows by height under a divider, scrolls them so that a whole row stands at the
// top, and turns mouse and key input into new heights, focus and scroll positions. Heights live in
// the row objects or, for the video row, in the project; the view's busRows state holds the scroll
// position, the focus and the drag. A height change goes through HeightsChanged to
// BusTrack_SetVerticalRange, which derives the scroll state again. BusTrack_LayoutRows fills the
// shared s_Rects from that state, and painting, hit testing and the mouse code read it, so a
// layout has to come first.
const int kDivider = 6;       // the divider bar over the rows
const int kMinimised = 24;
// Level 43 stands for rows of 64 pixels. Level 0 minimises the rows instead of making them 21
// pixels high.
const int kZoomBase = 21;     // a zoom level is a row height less this

// The rows' display records of the last layout, by shown row.
std::vector<tBUSROWRECT> s_Rects;

tTVBUSROWS& State(tTRACKVIEW* view)
{
    return view->busRows;
}

int PrefRulerHeight()
{
    return g_Prefs.busTrackRulerHeight > 1 ? g_Prefs.busTrackRulerHeight : 1;
}

int DefaultHeight()
{
    return g_Prefs.defaultAudioTrackHeight > 0 ? g_Prefs.defaultAudioTrackHeight : 64;
}

// The least pane height that still shows a row's name.
int LeastPaneHeight()
{
    return NkGetUIFontSize(110).cy + 13;
}

bool AnyGroupShown()
{
    return g_Prefs.audioBusTrackRulerVisible || g_Prefs.videoBusTrackRulerVisible;
}

bool IsVideoRow(tTRACKVIEW* view, int row)
{
    return view->project && BusTrack_GetVideoBus(view->project, row, nullptr, 1) != 0;
}

CBusTrackRow* RowObject(tTRACKVIEW* view, int row)
{
    return view->project ? BusTrack_GetRow(view->project, row, 1) : nullptr;
}

// The video row's envelopes belong to the project, not to a row object. Null without a project or
// a row object, so callers test the result.
tENVELOPESET* RowEnvelopes(tTRACKVIEW* view, int row)
{
    if (IsVideoRow(view, row))
        return Project_GetOutputFxEnvelopes(view->project);
    CBusTrackRow* r = RowObject(view, row);
    return r ? &r->m_envelopes : nullptr;
}

// A row's stored height, minimised or not (the shown area's height while every row is maximised).
int StoredHeight(tTRACKVIEW* view, int row)
{
    tTVBUSROWS& s = State(view);
    // While maximised, a row's height depends on span; as long as span is not positive, the pane
    // height and then the preference stand in for it.
    if (s.maximised)
        return s.span > 0 ? s.span : s.paneHeight > 0 ? s.paneHeight : PrefRulerHeight();
    if (IsVideoRow(view, row))
        return Project_IsOutputFxLaneCollapsed(view->project) ? kMinimised : Project_GetOutputFxLaneHeight(view->project);
    const CBusTrackRow* r = RowObject(view, row);
    if (!r)
        return kMinimised;
    return r->m_bMinimised ? kMinimised : r->m_nHeight;
}

// Minimising leaves the stored height alone, so the row can come back at it; a height passed along
// with minimised set is ignored. The height limits are applied here to bus rows only, while the
// video row's height is handed to the project as given.
void SetRowHeight(tTRACKVIEW* view, int row, int height, int minimised)
{
    if (IsVideoRow(view, row)) {
        Project_SetOutputFxLaneCollapsed(view->project, minimised);
        if (!minimised)
            Project_SetOutputFxLaneHeight(view->project, height);
        return;
    }
    if (CBusTrackRow* r = RowObject(view, row)) {
        r->m_bMinimised = minimised;
        if (!minimised)
            r->m_nHeight = height < BUSROW_MIN_HEIGHT ? BUSROW_MIN_HEIGHT : height > BUSROW_MAX_HEIGHT ? BUSROW_MAX_HEIGHT : height;
    }
}

// The heights changed: the rows are placed again at the next layout.
void HeightsChanged(tTRACKVIEW* view)
{
    TrackView_MarkChanged(view);
    if (view->project)
        Model_OrChanges(view->project, PRJCHG_TRACKNAME);
    tTVBUSROWS& s = State(view);
    // The same top and span go in again because changed heights can move the row starts: the call
    // aligns the top to a row and works out the extent anew.
    BusTrack_SetVerticalRange(view, s.top, s.span, 0);
}

tTVPANE* Pane(tTRACKVIEW* view)
{
    return view->panes[TVP_BUSROWS];
}

tTVPANE* Bar(tTRACKVIEW* view)
{
    return view->panes[TVP_BUSVSCROLL];
}

// Fills through an opaque, empty text output, which needs no brush but leaves the device context's
// background colour changed. Empty and inverted rectangles are skipped, so callers may pass spans
// that clipping has reduced to nothing.
void Fill(HDC dc, int l, int t, int r, int b, COLORREF color)
{
    if (r <= l || b <= t)
        return;
    RECT rc = {l, t, r, b};
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

int64_t TimeAt(const tTRACKVIEW* view, int x)
{
    return TrackView_XToTime(view, x);
}

} // namespace

// ---- Geometry ----

int BusTrack_ShownRowCount(tTRACKVIEW* view)
{
    // Without a project or mainExt there are no rows, so loops over this count simply do not run.
    return view && view->project && view->mainExt ? BusTrack_GetRowCount(view->project, 1) : 0;
}

int BusTrack_GetRowHeight(tTRACKVIEW* view, int row)
{
    // At least one pixel, so a row takes up space in the stack and the sum of the heights is above
    // 0 whenever there is a row.
    const int h = StoredHeight(view, row);
    return h > 0 ? h : 1;
}

int BusTrack_SumRowHeights(tTRACKVIEW* view, int* tallest)
{
    int sum = 0, tall = 0;
    const int n = BusTrack_ShownRowCount(view);
    for (int r = 0; r < n; ++r) {
        const int h = BusTrack_GetRowHeight(view, r);
        sum += h;
        tall = h > tall ? h : tall;
    }
    if (tallest)
        *tallest = tall;
    return sum;
}

// The top is measured from the start of the first row, not from the pane, so it compares directly
// with the scroll position s.top.
int BusTrack_GetRowTop(tTRACKVIEW* view, int row)
{
    int top = 0;
    for (int r = 0; r < row; ++r)
        top += BusTrack_GetRowHeight(view, r);
    return top;
}

// Finds the row that holds *offset and moves *offset back to that row's top. With heights 64, 24
// and 48, offset 70 gives row 1, offset 64 and height 24. An offset past the end gives the last
// row (200 becomes row 2 at 88), a negative one row 0 at 0. Without rows the result, the offset
// and the height are all 0.
int BusTrack_FindRowAtOffset(tTRACKVIEW* view, int* offset, int* height)
{
    const int n = BusTrack_ShownRowCount(view);
    int acc = 0;
    for (int r = 0; r < n; ++r) {
        const int h = BusTrack_GetRowHeight(view, r);
        if (*offset < acc + h || r == n - 1) {
            *offset = acc;
            if (height)
                *height = h;
            return r;
        }
        acc += h;
    }
    *offset = 0;
    if (height)
        *height = 0;
    return 0;
}

// The scrollable height is the sum of the rows plus some slack below them, so that late rows can
// still be scrolled towards the top. It depends on s.span, so a new span has to be stored before
// the result fits it.
int BusTrack_TotalHeight(tTRACKVIEW* view)
{
    if (!view || !view->mainExt)
        return 0;
    const tTVBUSROWS& s = State(view);
    const int pane = s.paneHeight > 0 ? s.paneHeight : PrefRulerHeight();
    const int h = s.span > 0 ? s.span : pane;
    int tall = 0;
    const int sum = BusTrack_SumRowHeights(view, &tall);
    if (sum <= 0)
        return 0;
    int slack = kMinimised;
    int c = h > 0 ? h : pane * DefaultHeight() / TV_ROW_UNIT;
    c = c > 0 ? c : 1;
    // With a pane and span of 200 and rows of 64 and 24, the sum of 88 leaves the pane unfilled
    // and the slack becomes 200 - 88 = 112. The products are taken in 64 bits because tall rows
    // could overflow an int.
    if ((int64_t)(pane / c) * sum < pane)
        slack = (int)((int64_t)(pane - (pane / c) * sum) * c / pane);
    // The slack is raised to twice the tallest row, then held to the shown height, and the second
    // limit wins. In the example above 112 becomes 128, which is under 200, so the total is 88 +
    // 128 = 216.
    slack = slack > 2 * tall ? slack : 2 * tall;
    slack = slack < h ? slack : h;
    return sum + slack;
}

// Brings a wanted top and span within the rows and stores the scroll state that goes with them.
// The stored top is a row's start, so it can lie above the one asked for.
void BusTrack_SetVerticalRange(tTRACKVIEW* view, int top, int span, uint32_t flags)
{
    if (!view || !view->mainExt)
        return;
    tTVBUSROWS& s = State(view);
    // With flag 4 the new span counts before the extent is worked out, since both the slack and
    // the heights of maximised rows read it. Without the flag the old span limits the request, and
    // the extent is worked out again further down, once the new span is stored.
    if (flags & 4)
        s.span = span;
    int extent = BusTrack_TotalHeight(view);
    const int pane = s.paneHeight > 0 ? s.paneHeight : PrefRulerHeight();
    // The extent is applied last and so wins over the pane height: without rows the extent is 0,
    // and the span becomes 0 too.
    span = span < pane ? pane : span;
    span = span > extent ? extent : span;
    top = top < 0 ? 0 : top;
    // The limit comes before the alignment to a row. With an extent of 216, a span of 200 and a
    // first row of 64, a top of 70 is cut to 16 and then goes back to 0, the start of that row.
    if (top + span > extent)
        top = extent - span > 0 ? extent - span : 0;
    int height = 0;
    const int first = BusTrack_FindRowAtOffset(view, &top, &height);
    s.top = top;
    s.span = span;
    s.firstRow = first;
    // One scroll step is the height of the row now at the top, or 24 when there is no row.
    s.step = height > 0 ? height : kMinimised;
    if (!(flags & 4))
        extent = BusTrack_TotalHeight(view);
    s.extent = extent;
    if (tTVPANE* bar = Bar(view))
        bar->verticalExtent = extent;
    TrackView_InvalidateParts(view, TVPART_SPARE9 | TVPART_TRACKLIST | TVPART_VSCROLL | TVPART_HSCROLL);
}

void BusTrack_SetVerticalExtent(tTRACKVIEW* view, int extent)
{
    if (!view || !view->mainExt)
        return;
    tTVBUSROWS& s = State(view);
    extent = extent < 0 ? 0 : extent > 0x70000000 ? 0x70000000 : extent;
    s.extent = extent;
    if (tTVPANE* bar = Bar(view))
        bar->verticalExtent = extent;
    BusTrack_SetVerticalRange(view, s.top, s.span, 0);
}

// Scrolls by pixels but comes to rest on a row's start, so a small move may change nothing: 10
// pixels down from the top of a 64 pixel row lands on the same row and returns 0. The result is 1
// only when the top really moved.
int BusTrack_ScrollBy(tTRACKVIEW* view, int pixels)
{
    if (!view || !view->mainExt)
        return 0;
    tTVBUSROWS& s = State(view);
    const int sum = BusTrack_SumRowHeights(view, nullptr);
    int to = s.top + pixels;
    to = to < 0 ? 0 : to > sum ? sum : to;
    if (to == s.top)
        return 0;
    const int before = s.top;
    BusTrack_SetVerticalRange(view, to, s.span, 0);
    return s.top != before ? 1 : 0;
}

int BusTrack_ScrollRowIntoView(tTRACKVIEW* view, int row, int unlessDragging)
{
    // With unlessDragging set, a mouse mode in progress keeps the rows where they are.
    if (!view || !view->mainExt || (unlessDragging && view->mouseMode != 0))
        return 0;
    tTVBUSROWS& s = State(view);
    const int n = BusTrack_ShownRowCount(view);
    if (n <= 0)
        return 0;
    // A row number outside the rows means the last one.
    if (row < 0 || row >= n)
        row = n - 1;
    const int top = BusTrack_GetRowTop(view, row), h = BusTrack_GetRowHeight(view, row);
    // A row that starts above the shown area, or is too tall to fit in it, is put at the top; the
    // difference is negative when the scroll goes up.
    if (top < s.top || h > s.span)
        return BusTrack_ScrollBy(view, top - s.top);
    if (top + h <= s.top + s.span)
        return 0;
    // Whole rows from the top go until the row fits.
    int by = 0;
    // With rows of 64 and a span of 150 from top 0, row 2 ends at 192. Dropping one row shows up
    // to 64 + 150 = 214, so the loop stops at 64 pixels. It cannot run past the row itself.
    for (int r = s.firstRow; r < row && top + h > s.top + by + s.span; ++r)
        by += BusTrack_GetRowHeight(view, r);
    return BusTrack_ScrollBy(view, by);
}

void BusTrack_OnViewLayout(tTRACKVIEW* view)
{
    if (!view || !view->mainExt)
        return;
    tTVBUSROWS& s = State(view);
    const int p = PrefRulerHeight();
    s.paneHeight = p;
    if (tTVPANE* bar = Bar(view)) {
        // The highest level makes a row as tall as the pane: 200 pixels give level 179. A pane of
        // 21 pixels or less leaves the limit at 0.
        bar->maxZoomLevel = p - kZoomBase > 0 ? p - kZoomBase : 0;
        // A default level of 0 counts as not set yet, so later layouts keep the user's zoom level.
        if (bar->defaultZoomLevel == 0)
            bar->defaultZoomLevel = bar->zoomLevel = DefaultHeight() - kZoomBase;
    }
    // Maximised rows are as tall as the pane, so after a change of pane height row k starts at p *
    // k, and the old top in pixels would point into another row. Bit 4 of the flags stores the
    // span p before the row heights are read from it.
    BusTrack_SetVerticalRange(view, s.maximised ? p * s.firstRow : s.top, p, 5);
}

NKRESULT BusTrack_Rebuild(tTRACKVIEW* view)
{
    if (!view || !view->project)
        return NK_S_FALSE;
    return BusTrack_CreateRows(view->project, view);
}

// ---- Heights ----

int BusTrack_SpanOfZoomLevel(tTRACKVIEW* view, int level)
{
    const int p = State(view).paneHeight > 0 ? State(view).paneHeight : PrefRulerHeight();
    // Level 43 means rows of 64 pixels, so a pane of 200 shows 3.125 of them, and the result is
    // that number times TV_ROW_UNIT. Dividing as double keeps the fraction.
    return (int)((double)p / (level + kZoomBase) * TV_ROW_UNIT);
}

void BusTrack_SetZoomLevel(tTRACKVIEW* view, int, int level)
{
    tTVPANE* bar = view ? Bar(view) : nullptr;
    if (!bar)
        return;
    // The upper limit counts only once it is above 0, since a pane that has not been laid out or
    // is very low has none to offer.
    level = level < 0 ? 0 : level > bar->maxZoomLevel && bar->maxZoomLevel > 0 ? bar->maxZoomLevel : level;
    if (level == bar->zoomLevel)
        return;
    bar->zoomLevel = level;
    // With this flag the level is stored and the view redrawn, but the rows keep their heights.
    if (bar->flags & 0x40) {
        TrackView_InvalidateParts(view, TVPART_ALL);
        return;
    }
    tTVBUSROWS& s = State(view);
    // A zoom level gives the rows heights of their own, so it ends the maximised state, under
    // which those heights would not show.
    s.maximised = 0;
    s.allMinimised = level == 0;
    const int n = BusTrack_ShownRowCount(view);
    // Level 43 sets the rows to 64 pixels. Level 0 minimises them, and the heights stored before
    // stay as they were.
    for (int r = 0; r < n; ++r)
        SetRowHeight(view, r, level + kZoomBase, level == 0);
    HeightsChanged(view);
}

int BusTrack_ZoomBySteps(tTRACKVIEW* view, int horizontal, int vertical)
{
    int changed = 0;
    if (horizontal)
        changed = TrackView_ZoomBySteps(view, horizontal, 0);
    tTVPANE* bar = Bar(view);
    if (!vertical || !bar)
        return changed;
    int level;
    if (vertical == TV_ZOOM_FULLOUT)
        level = 0;
    else if (vertical == TV_ZOOM_FULLIN)
        level = bar->maxZoomLevel;
    else if (vertical == TV_ZOOM_DEFAULT)
        level = bar->defaultZoomLevel;
    else
        level = bar->zoomLevel - vertical;
    // A positive step count lowers the level and so shrinks the rows: level 43 with 2 steps gives
    // 41. When the limits leave the level as it was, the result tells only whether the horizontal
    // zoom was applied.
    level = level < 0 ? 0 : level > bar->maxZoomLevel ? bar->maxZoomLevel : level;
    if (level == bar->zoomLevel)
        return changed;
    BusTrack_SetZoomLevel(view, 0, level);
    TrackView_InvalidateParts(view, TVPART_BUSROWS | TVPART_SPARE9);
    return 1;
}

// Maximised rows hide the minimised state, so the flag alone is not enough.
bool BusTrack_AreAllMinimized(tTRACKVIEW* view)
{
    return view && State(view).allMinimised && !State(view).maximised;
}

void BusTrack_MinimizeAll(tTRACKVIEW* view, int toggle)
{
    if (!view || !view->mainExt)
        return;
    tTVBUSROWS& s = State(view);
    // A toggle clears the minimised state when it is on (and not overridden by maximised rows) and
    // sets it otherwise; without toggle it is cleared and every row comes back at 48 pixels.
    const bool on = toggle ? !(s.allMinimised && !s.maximised) : false;
    s.allMinimised = on ? 1 : 0;
    s.maximised = 0;
    const int n = BusTrack_ShownRowCount(view);
    // The stored height survives minimising, so toggling twice brings rows back at their former
    // heights, while a call without toggle replaces those heights with 48.
    for (int r = 0; r < n; ++r)
        SetRowHeight(view, r, on || toggle ? BusTrack_StoredRowHeight(view, r) : 48, on ? 1 : 0);
    HeightsChanged(view);
}

// Sets the height of the whole pane by way of the preference that the layout reads. Returns the
// last height at which the area stood open, or the default height when there is none yet.
int BusTrack_SetAreaHeight(tTRACKVIEW* view, int height, int dragging)
{
    if (!view || !view->mainExt)
        return DefaultHeight();
    if (dragging)
        view->state |= TVS_BARAPPLY;
    else
        view->state &= ~TVS_BARAPPLY;
    tTVBUSROWS& s = State(view);
    const tTVPANE* pane = Pane(view);
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int a = LeastPaneHeight();
    // The track area keeps at least one default track height. If it is 400 pixels high, the pane
    // 100 and the default 64, the pane may grow to 400 + 100 - 64 = 436.
    const int limit = area->rect.bottom + pane->height - area->rect.top - DefaultHeight();
    if (height != pane->height) {
        height = height > limit ? limit : height;
        // PaneLayout adds these 5 pixels back: a height of 120 is stored as 115 and laid out as
        // 120 when there is room. The least height is applied after the limit and wins over it.
        g_Prefs.busTrackRulerHeight = (height > a ? height : a) - 5;
        TrackView_Relayout(view);
        TrackView_InvalidateParts(view, TVPART_ALL);
    } else if (!dragging) {
        TrackView_InvalidateParts(view, TVPART_ALL);
    }
    // Taken over only when a drag has ended strictly between the two limits, so closing the area
    // or pulling it fully open does not replace the remembered height.
    if (!dragging && g_Prefs.busTrackRulerHeight > a && g_Prefs.busTrackRulerHeight < limit)
        s.lastOpenHeight = g_Prefs.busTrackRulerHeight;
    return s.lastOpenHeight > 0 ? s.lastOpenHeight : DefaultHeight();
}

// ---- Rows in the pane ----

void BusTrack_LayoutRows(tTRACKVIEW* view)
{
    tTVPANE* pane = Pane(view);
    tTVBUSROWS& s = State(view);
    const int n = BusTrack_ShownRowCount(view);
    // The records are sized to the row count even without a pane, so a row number below the count
    // remains a valid index after a layout.
    s_Rects.assign(n > 0 ? (size_t)n : 0, tBUSROWRECT{});
    if (!pane)
        return;
    int t = pane->rect.top + kDivider;
    int offset = 0;
    s.lastBottom = t;
    for (int r = 0; r < n; ++r) {
        const int h = BusTrack_GetRowHeight(view, r);
        tBUSROWRECT& rr = s_Rects[(size_t)r];
        // Rows scrolled off the top get empty rectangles at the first shown row's top but still
        // count in the offset. With the pane's top at 300, heights 64 and 48 and s.top at 64, row
        // 0 is empty at 306 and row 1 ends at 306 + 112 - 64 = 354.
        if (r < s.firstRow) {
            rr.lane = rr.full = {pane->rect.left, t, pane->rect.right, t};
            offset += h;
            continue;
        }
        offset += h;
        // A maximised row reaches the pane's bottom; the rows after it then start and end there
        // and come out empty.
        int o = s.maximised ? pane->rect.bottom : pane->rect.top + kDivider + offset - s.top;
        o = o < TV_PIXEL_MIN ? TV_PIXEL_MIN : o > TV_PIXEL_MAX ? TV_PIXEL_MAX : o;
        // The keyframe area lies under the lane: the video output's effects, a strip's surround pan.
        const int keys = BusTrack_IsRowMinimised(view, r) ? 0
                         : IsVideoRow(view, r)             ? VideoBus_GetKeyframeAreaHeight(view->project, o - t)
                                                           : BusSurround_GetKeyframeAreaHeight(view, r, o - t);
        rr.lane = {pane->rect.left, t, pane->rect.right, o - keys};
        rr.full = {pane->rect.left, o - keys, pane->rect.right, o};
        // The bottom of the last row that starts inside the pane; it may lie below the pane's own
        // bottom.
        if (t < pane->rect.bottom)
            s.lastBottom = o;
        t = o;
    }
}

// The pointer leads into the records of the last layout and must not be kept across another one,
// which refills the vector. Null for a row that layout did not have.
const tBUSROWRECT* BusTrack_GetRowRect(tTRACKVIEW* view, int row)
{
    (void)view;
    return row >= 0 && (size_t)row < s_Rects.size() ? &s_Rects[(size_t)row] : nullptr;
}

// Negative results say why there is no row: -2 when no row lies there or none can be shown, -3
// above the pane, -4 below it. A row's keyframe area counts as part of the row.
int BusTrack_RowAtY(tTRACKVIEW* view, int y)
{
    const tTVPANE* pane = Pane(view);
    const int n = BusTrack_ShownRowCount(view);
    if (!pane || n <= 0)
        return -2;
    if (y < pane->rect.top)
        return -3;
    if (y >= pane->rect.bottom)
        return -4;
    const tTVBUSROWS& s = State(view);
    if (s.maximised)
        return s.firstRow;
    BusTrack_LayoutRows(view);
    for (int r = s.firstRow; r < n; ++r) {
        const tBUSROWRECT& rr = s_Rects[(size_t)r];
        if (y >= rr.lane.top && y < rr.full.bottom)
            return r;
    }
    return -2;
}

// ---- Focus and keys ----

bool BusTrack_HasFocus(tTRACKVIEW* view)
{
    return view && State(view).hasFocus;
}

void BusTrack_SetFocusRow(tTRACKVIEW* view, int row)
{
    if (!view || !view->mainExt)
        return;
    tTVBUSROWS& s = State(view);
    const int n = BusTrack_ShownRowCount(view);
    // The lower limit comes second, so with no rows the focus row is 0 and not -1.
    row = row >= n ? n - 1 : row;
    row = row < 0 ? 0 : row;
    // The same row still goes through when the bus rows do not have the focus, since the call must
    // then give it to them.
    if (row == s.focusRow && s.hasFocus)
        return;
    // The caret is hidden before the focus moves and created again afterwards. That is done only
    // if this window has the keyboard focus and the track list is the focused pane.
    const bool caret = view->hwnd && GetFocus() == view->hwnd && view->focusPane == TVP_TRACKLIST;
    if (caret)
        TrackView_HideCaret(view);
    s.focusRow = row;
    s.hasFocus = 1;
    App_OrChanges(&g_PendingChanges, 0x400);
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
    if (caret) {
        TrackView_CreateCaret(view);
        TrackView_UpdateCaret(view);
    }
}

// Forward goes from the track's header to the track area, to the bus lanes and back to the header.
// Backward goes from the track's header to the bus row's header, the bus lanes, the track area and
// round again. The two headers share one pane, and hasFocus tells which of them is meant. Without
// bus rows only the track list and the track area take part.
void BusTrack_CycleFocus(tTRACKVIEW* view, bool forward)
{
    if (!view)
        return;
    tTVBUSROWS& s = State(view);
    const bool rows = BusTrack_ShownRowCount(view) > 0 && Pane(view) && Pane(view)->height > 0;
    // Gives up the focus but keeps focusRow, so coming back lands on the same row.
    auto leaveBus = [&]() {
        if (s.hasFocus) {
            s.hasFocus = 0;
            TrackView_InvalidateParts(view, TVPART_TRACKLIST);
        }
    };
    if (view->focusPane == TVP_TRACKLIST) {
        if (!rows) {
            leaveBus();
            TrackView_SetFocusPane(view, TVP_TRACKAREA);
        } else if (s.hasFocus) {
            if (forward)
                leaveBus();   // back to the focused track's header
            else
                TrackView_SetFocusPane(view, TVP_BUSROWS);
        } else if (forward) {
            TrackView_SetFocusPane(view, TVP_TRACKAREA);
        } else {
            BusTrack_SetFocusRow(view, s.focusRow);
        }
    } else if (view->focusPane == TVP_BUSROWS) {
        leaveBus();
        TrackView_SetFocusPane(view, forward ? TVP_TRACKLIST : TVP_TRACKAREA);
    } else if (!rows || !forward) {
        leaveBus();
        TrackView_SetFocusPane(view, TVP_TRACKLIST);
    } else {
        TrackView_SetFocusPane(view, TVP_BUSROWS);
        BusTrack_SetFocusRow(view, s.focusRow);
    }
}

void BusTrack_MoveFocus(tTRACKVIEW* view, int delta)
{
    if (!view)
        return;
    // The upper limit is left to BusTrack_SetFocusRow, so the scroll that follows reads the row
    // from the state and not from this sum.
    int row = State(view).focusRow + delta;
    row = row < 0 ? 0 : row;
    BusTrack_SetFocusRow(view, row);
    BusTrack_ScrollRowIntoView(view, State(view).focusRow, 0);
}

// Gives the rows one common height taken from the average of those in view: rows of 64 and 48
// average 56, and an exact step of +1 makes them 57. A delta of 0 sets the default height; without
// exact the next height comes from TrackList_HeightStep.
void BusTrack_ResizeRows(tTRACKVIEW* view, int delta, int exact)
{
    if (!view || !view->mainExt)
        return;
    tTVBUSROWS& s = State(view);
    const int n = BusTrack_ShownRowCount(view);
    if (n <= 0)
        return;
    const int visible = s.span > 0 ? s.span : s.paneHeight > 0 ? s.paneHeight : PrefRulerHeight();
    // The average of the rows that show (every row is the shown height while maximised).
    BusTrack_LayoutRows(view);
    const tTVPANE* pane = Pane(view);
    int sum = 0, count = 0, first = -1;
    for (int r = s.firstRow; pane && r < n; ++r) {
        const tBUSROWRECT& rr = s_Rects[(size_t)r];
        // Rows below the pane and empty ones stay out of the average; if none are left, row 0's
        // height is used.
        if (rr.lane.top >= pane->rect.bottom || rr.full.bottom <= rr.lane.top)
            continue;
        sum += BusTrack_GetRowHeight(view, r);
        ++count;
        if (first < 0)
            first = r;
    }
    const int average = count > 0 ? sum / count : BusTrack_GetRowHeight(view, 0);
    int height = DefaultHeight();
    bool minimise = false;
    if (delta < 0) {
        height = exact ? average + delta : TrackList_HeightStep(visible, 0, average);
        // Below the lowest step the rows minimise (the steps stop above 24).
        minimise = height <= kMinimised || height >= average;
    } else if (delta > 0) {
        height = exact ? average + delta : TrackList_HeightStep(visible, 1, average);
    }
    // Growing to the shown height or beyond sets only the maximised flag. The stored heights stay,
    // so the rows can return to them.
    if (delta > 0 && height >= visible) {
        s.maximised = 1;
    } else {
        s.maximised = 0;
        s.allMinimised = minimise ? 1 : 0;
        for (int r = 0; r < n; ++r) {
            SetRowHeight(view, r, height, minimise ? 1 : 0);
            // Reached when the new height fills the area without growing, such as a default of 64
            // in an area of 50. The rows turn maximised, and the ones after the first shown row
            // keep their stored heights.
            if (!minimise && r == first && height >= visible) {
                s.maximised = 1;
                break;
            }
        }
    }
    HeightsChanged(view);
    BusTrack_ScrollFocusedRowIntoView(view);
}

void BusTrack_ScrollFocusedRowIntoView(tTRACKVIEW* view)
{
    if (!view || !view->mainExt || BusTrack_ShownRowCount(view) <= 0)
        return;
    tTVBUSROWS& s = State(view);
    if (s.maximised) {
        // Every row is as tall as the shown area: the focused one is the one at the top.
        BusTrack_SetVerticalRange(view, BusTrack_GetRowTop(view, s.focusRow), s.span, 0);
        return;
    }
    BusTrack_ScrollRowIntoView(view, s.focusRow, 0);
}

// No stored height changes, so turning this off brings the rows back as they were. The minimised
// state of the whole area is cleared only when turning it on.
void BusTrack_SetMaximised(tTRACKVIEW* view, int on)
{
    if (!view || !view->mainExt)
        return;
    tTVBUSROWS& s = State(view);
    s.maximised = on ? 1 : 0;
    if (on)
        s.allMinimised = 0;
    HeightsChanged(view);
    BusTrack_ScrollFocusedRowIntoView(view);
    TrackView_InvalidateParts(view, TVPART_ALL);
}

bool BusTrack_IsMaximised(tTRACKVIEW* view)
{
    return view && State(view).maximised;
}

// The row's own flag, which maximising does not change: a minimised row has no keyframe area even
// while it fills the pane.
bool BusTrack_IsRowMinimised(tTRACKVIEW* view, int row)
{
    if (!view || !view->project)
        return false;
    if (IsVideoRow(view, row))
        return Project_IsOutputFxLaneCollapsed(view->project) != 0;
    const CBusTrackRow* r = RowObject(view, row);
    return r && r->m_bMinimised;
}

void BusTrack_SetRowMinimised(tTRACKVIEW* view, int row, int minimised)
{
    if (!view || !view->project)
        return;
    // The stored height goes in unchanged, so bringing the row back restores the height it had.
    SetRowHeight(view, row, BusTrack_StoredRowHeight(view, row), minimised);
    HeightsChanged(view);
}

// The height a row has when it is neither minimised nor maximised, whatever its present state.
int BusTrack_StoredRowHeight(tTRACKVIEW* view, int row)
{
    if (!view || !view->project)
        return kMinimised;
    if (IsVideoRow(view, row))
        return Project_GetOutputFxLaneHeight(view->project);
    const CBusTrackRow* r = RowObject(view, row);
    return r ? r->m_nHeight : kMinimised;
}

void BusTrack_SetRowHeight(tTRACKVIEW* view, int row, int height, int dragging)
{
    if (!view || !view->project)
        return;
    if (dragging)
        view->state |= TVS_BARAPPLY;
    else
        view->state &= ~TVS_BARAPPLY;
    // The limits are applied here for the video row's sake, as SetRowHeight passes its height on
    // without them.
    height = height < BUSROW_MIN_HEIGHT ? BUSROW_MIN_HEIGHT : height > BUSROW_MAX_HEIGHT ? BUSROW_MAX_HEIGHT : height;
    // Only a drag may stop here. Its last call, with dragging 0, carries on even at the same
    // height, so the project gets marked as changed.
    if (dragging && height == BusTrack_StoredRowHeight(view, row))
        return;
    // Stored also while the row is minimised: it comes back at this height.
    const int minimised = BusTrack_IsRowMinimised(view, row) ? 1 : 0;
    // Two calls are needed because minimising ignores the height: the first stores it with the row
    // open, the second puts the minimised state back.
    SetRowHeight(view, row, height, 0);
    SetRowHeight(view, row, height, minimised);
    HeightsChanged(view);
    Model_OrChanges(view->project, 0x1000000);
}

namespace {

// The bus area's key commands; 0 when they are not the bus area's.
LRESULT KeyCommand(tTRACKVIEW* view, tTVPANE* pane, int command, bool shift)
{
    switch (command) {
    // The first of these toggles the minimised state; the second clears it and sets the rows to 48
    // pixels.
    case BUSKEY_MINHEIGHT:
    case BUSKEY_MAXHEIGHT:
        BusTrack_MinimizeAll(view, command == BUSKEY_MINHEIGHT ? 1 : 0);
        BusTrack_ScrollFocusedRowIntoView(view);
        return 1;
    case BUSKEY_DEFAULTHEIGHT: BusTrack_ResizeRows(view, 0, 0); return 1;
    case BUSKEY_LESSHEIGHT: BusTrack_ResizeRows(view, -1, 0); return 1;
    case BUSKEY_LESSHEIGHT1: BusTrack_ResizeRows(view, -1, 1); return 1;
    case BUSKEY_MOREHEIGHT: BusTrack_ResizeRows(view, 1, 0); return 1;
    case BUSKEY_MOREHEIGHT1: BusTrack_ResizeRows(view, 1, 1); return 1;
    case BUSKEY_CURSORUP: case BUSKEY_CURSORUP + 1: BusTrack_MoveFocus(view, -1); return 1;
    case BUSKEY_CURSORDOWN: case BUSKEY_CURSORDOWN + 1: BusTrack_MoveFocus(view, 1); return 1;
    case BUSKEY_VIEWVOLUME:
        BusTrack_HeaderCommand(view, pane, BUSCMD_VOLUMEENVELOPE, shift ? 1 : 0, nullptr);
        return 1;
    case BUSKEY_VIEWPAN:
        BusTrack_HeaderCommand(view, pane, BUSCMD_PANENVELOPE, shift ? 1 : 0, nullptr);
        return 1;
    case BUSCMD_VOLUMEENVELOPE:
    case BUSCMD_PANENVELOPE:
        BusTrack_HeaderCommand(view, pane, command, 1, nullptr);
        return 1;
    case BUSCMD_NEXTFXENVELOPE:
    case BUSCMD_PREVFXENVELOPE:
        // With Shift both commands step backwards.
        BusTrack_HeaderCommand(view, pane, shift ? BUSCMD_PREVFXENVELOPE : command, 0, nullptr);
        return 1;
    case BUSCMD_TOGGLEMUTE: case BUSCMD_TOGGLESOLO: case BUSCMD_SHOWAUTOMATION: case BUSCMD_MUTEEXCLUSIVE:
    case BUSCMD_SOLOEXCLUSIVE: case BUSCMD_TRIMMUTE: case BUSCMD_AUTOMATIONOFF: case BUSCMD_AUTOMATIONREAD:
    case BUSCMD_AUTOMATIONTOUCH: case BUSCMD_AUTOMATIONLATCH:
        BusTrack_HeaderCommand(view, pane, command, 0, nullptr);
        return 1;
    default:
        return 0;
    }
}

// Up and Down in the lanes: Alt+Shift moves the focus, Shift resizes every row (Ctrl+Alt+Shift by a
// pixel), alone they move the focus.
LRESULT LaneKey(tTRACKVIEW* view, WPARAM key)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
    if (key != VK_UP && key != VK_DOWN)
        return 0;
    const int sign = key == VK_UP ? -1 : 1;
    if (alt && shift && !ctrl) {
        BusTrack_MoveFocus(view, sign);
        return 1;
    }
    if (shift && (!alt || ctrl)) {
        // Up is -1, which moves the focus to the row above, but for the height it has to mean
        // taller, hence the changed sign. Ctrl, Alt and Shift together ask for the exact step of
        // one pixel, Shift with or without Ctrl for a whole step.
        BusTrack_ResizeRows(view, -sign, ctrl && alt);
        return 1;
    }
    if (!shift && !ctrl && !alt) {
        BusTrack_MoveFocus(view, sign);
        return 1;
    }
    return 0;
}

} // namespace

LRESULT BusTrack_HeaderKey(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM)
{
    // Without the focus on a bus row the keys are left to the caller, since the bus headers share
    // the track list's pane.
    if (!view || !BusTrack_HasFocus(view))
        return 0;
    if (msg == TVQ_KEYCOMMAND) {
        const int command = LOWORD(wParam);
        if (command == BUSKEY_CURSORUP || command == BUSKEY_CURSORUP + 1 || command == BUSKEY_CURSORDOWN
            || command == BUSKEY_CURSORDOWN + 1) {
            // The comparison relies on the codes for up being lower than the codes for down.
            BusTrack_MoveFocus(view, command <= BUSKEY_CURSORUP + 1 ? -1 : 1);
            return 1;
        }
        return 0;
    }
    if (msg != WM_KEYDOWN)
        return 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    tMIXERSTRIP* strip = view->project ? BusTrack_GetStripForRow(view->project, State(view).focusRow, 1) : nullptr;
    switch (wParam) {
    case VK_UP:
    case VK_DOWN: {
        const int sign = wParam == VK_UP ? -1 : 1;
        if (ctrl && shift)
            BusTrack_ResizeRows(view, -sign, GetKeyState(VK_MENU) < 0);
        else
            BusTrack_MoveFocus(view, sign);
        return 1;
    }
    // Delete and F2 count as handled even when the focused row has no strip to act on, as for the
    // video row.
    case VK_DELETE:
        if (strip)
            BusTrack_HeaderCommand(view, pane, BUSCMD_DELETE, 0, strip);
        return 1;
    case VK_F2:
        if (strip)
            BusTrack_HeaderCommand(view, pane, BUSCMD_RENAMENAME, 0, strip);
        return 1;
    default:
        return 0;
    }
}

LRESULT BusTrack_Message(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case TVQ_CARETSIZE:
        // The caret is one pixel wide and starts 5 pixels below the pane's top, as the position
        // reply says, so its height is 5 less than the pane's and at least 0.
        if (SIZE* size = reinterpret_cast<SIZE*>(lParam))
            *size = {1, pane->height - 5 > 0 ? pane->height - 5 : 0};
        return 1;
    case TVQ_CARETPOS:
        if (POINT* pt = reinterpret_cast<POINT*>(lParam))
            *pt = {TrackView_TimeToX(view, view->cursor), pane->rect.top + 5};
        return 1;
    case TVQ_FOCUSPANE:
        return (lParam >> 16) & 0xf;
    case 1028:
        State(view).hasFocus = 1;
        return 0;
    case WM_KEYDOWN:
        return LaneKey(view, wParam);
    case TVQ_KEYCOMMAND:
        return KeyCommand(view, pane, LOWORD(wParam), GetKeyState(VK_SHIFT) < 0);
    default:
        return 0;
    }
}

int BusTrack_RefreshSurroundPans(tTRACKVIEW* view)
{
    // The headers show the pans: each shown row's header is drawn again.
    if (!view || !view->hwnd)
        return 0;
    const tTVPANE* list = view->panes[TVP_TRACKLIST];
    // The layout comes first because the rows may have moved since the records were last filled.
    BusTrack_LayoutRows(view);
    const RECT column = BusTrack_HeaderRect(view, list->rect);
    int count = 0;
    for (int r = State(view).firstRow; r < (int)s_Rects.size(); ++r) {
        const tBUSROWRECT& rr = s_Rects[(size_t)r];
        RECT h = {column.left, rr.lane.top, column.right, rr.full.bottom};
        // The rows run downwards, so the first one below the column ends the search. The result
        // counts the headers marked for redrawing.
        if (h.top >= column.bottom)
            break;
        if (h.bottom > column.bottom)
            h.bottom = column.bottom;
        if (h.bottom <= h.top)
            continue;
        InvalidateRect(view->hwnd, &h, FALSE);
        ++count;
    }
    return count;
}

// ---- The pane ----

namespace {

int PaneInit(tTRACKVIEW* view, tTVPANE*, int teardown)
{
    if (!teardown) {
        State(view).hitRow = -1;
        State(view).focusRow = 0;
    }
    return 1;
}

// Takes the pane from the bottom of the space that remains and leaves the rest to the panes placed
// after it.
void PaneLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    const int a = LeastPaneHeight();
    int ruler = PrefRulerHeight();
    ruler = ruler < a ? a : ruler;
    int d = remaining->bottom - remaining->top;
    // With a ruler height of 115, a space of 500 gives a pane of 120, while a space of 100 gives
    // 94. If what is left falls below the least useful height, the pane closes altogether rather
    // than cutting off the row's name.
    if (d < ruler + 6) {
        d -= 6;
        if (d < a)
            d = 0;
    } else {
        d = ruler + 5;
    }
    // A hidden pane is still placed, with height 0, so it takes no space from the others.
    if (!AnyGroupShown() || !view->mainExt)
        d = 0;
    remaining->bottom -= d;
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->bottom;
    pane->width = remaining->right - remaining->left > 1 ? remaining->right - remaining->left : 1;
    pane->height = d;
}

uint32_t PaneHitTest(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    tTVBUSROWS& s = State(view);
    // PaneMouse reads hitRow later to find the row under the pointer, so a row from an earlier
    // test must not remain.
    s.hitRow = -1;
    // The divider can be gripped from 2 pixels above the pane. It is tested first; then come
    // keyframes, envelopes and the selection's edges, and the plain row is what remains.
    if (y >= pane->rect.top - 2 && y <= pane->rect.top + 5)
        return BUSP_DIVIDER;
    uint32_t part = BUSP_EMPTY;
    const int row = BusTrack_RowAtY(view, y);
    if (row >= 0) {
        s.hitRow = row;
        part = BUSP_ROW;
        // The keyframe part fills the low four bits of the code, which is why other code masks
        // them off before comparing with BUSP_KEYFRAMES.
        if (const uint32_t key = IsVideoRow(view, row) ? VideoBus_KeyframeHitTest(view, s_Rects[(size_t)row], x, y)
                                                       : BusSurround_KeyframeHitTest(view, row, s_Rects[(size_t)row], x, y))
            return BUSP_KEYFRAMES | key;
    }
    if (row >= 0)
        if (const uint32_t envelope = BusTrack_EnvelopeHitTest(view, row, x, y))
            return envelope;
    // The selection's edges: four pixels either side (a third of a short selection).
    if (view->timeWidth > 0 && view->visibleSpan > 0) {
        const int64_t t = TimeAt(view, x);
        const int64_t d = Time_MulDivRound(4, view->visibleSpan, view->timeWidth);
        if (view->selectionLength != 0 || g_Prefs.edgeGrabWithoutSelection) {
            // The selection length can be negative, with the cursor at the later end, so the ends
            // are put in order first.
            int64_t lo = view->cursor, hi = view->cursor + view->selectionLength;
            if (lo > hi)
                std::swap(lo, hi);
            if (t >= lo - d && t < hi + d) {
                // Inside the selection an edge reaches no further than a third of its length. A
                // selection 9 pixels wide is gripped by its start from -4 to 3 and by its end from
                // 6 to 13, and the middle stays free for the row.
                const int64_t z = (hi - lo) / 3 < d ? (hi - lo) / 3 : d;
                if (t < lo + z)
                    return BUSP_SELSTART;
                if (t >= hi - z)
                    return BUSP_SELEND;
            }
        }
    }
    return part;
}

int PaneCursor(tTRACKVIEW* view, tTVPANE*, uint32_t code)
{
    // Strip rows report their surround keyframes under the same code, so they get their cursor
    // here too.
    if ((code & 0xffff & ~0xfu) == BUSP_KEYFRAMES)
        return VideoBus_KeyframeCursor(view, code & 0xf);
    if ((code & 0xff00) == BUSP_ENVELOPE)
        return 15;
    switch (code & 0xffff) {
    case BUSP_DIVIDER:
        return 12;
    case BUSP_SELSTART:
    case BUSP_SELEND:
        return 13;
    default:
        return 32512;
    }
}

// The mute shading of a row: all of it while its automation is off and it is muted, otherwise the
// stretches of its mute envelope that start at a point of value 0.
void PaintMuteShading(tTRACKVIEW* view, HDC dc, const RECT& clip, int row, const tBUSROWRECT& rr)
{
    CBusTrackRow* o = RowObject(view, row);
    if (!o)
        return;
    CParamSet* params = o->GetParamSet();
    const int top = rr.lane.top, bottom = rr.full.bottom;
    // With automation off the mute envelope has no say and the fixed value decides for the whole
    // width, so the envelope is not looked at.
    if (ParamSet_GetAutomationState(params) == AUTOSTATE_OFF) {
        if (params->GetValue(15, 0) != 0.0f)
            TrackArea_Darken(dc, clip.left, top, clip.right, bottom, 0x50);
        return;
    }
    const tENVELOPE* mute = EnvelopeSet_Find(&o->m_envelopes, ENVKIND_MUTE);
    if (mute && Envelope_GetCount(mute) > 0)
        TrackView_DarkenMutedStretches(view, dc, &clip, mute, o->m_envelopes.nTimeOffset, top, bottom, 0x50);
}

// A bus row counts as enabled when it has a strip with an engine object behind it. The others are
// painted in the shaded colour with dimmed envelopes.
bool RowEnabled(tTRACKVIEW* view, int row)
{
    if (IsVideoRow(view, row))
        return true;
    const CBusTrackRow* o = RowObject(view, row);
    return o && o->m_pStrip && o->m_pStrip->pEngine;
}

void PanePaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* update)
{
    RECT clip;
    if (!IntersectRect(&clip, update, &pane->rect))
        return;
    // The rectangles come from this layout, so painting does not depend on an earlier one.
    BusTrack_LayoutRows(view);
    RECT bar = {clip.left, pane->rect.top, clip.right, pane->rect.top + kDivider};
    if (bar.bottom > clip.top)
        DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_TOP | BF_BOTTOM | BF_MIDDLE);
    const COLORREF base = NkGetUIColorAbsolute(g_Prefs.emptyTrackColor);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF baseSelected = Color_Blend(base, highlight, 110);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF below = RGB((GetRValue(face) + GetRValue(shadow) + 1) / 2, (GetGValue(face) + GetGValue(shadow) + 1) / 2,
                               (GetBValue(face) + GetBValue(shadow) + 1) / 2);
    const COLORREF belowSelected = Color_Blend(below, highlight, 110);
    const int top = pane->rect.top + kDivider;
    int selLeft, selRight;
    TrackView_SelectionPixels(view, view->cursor, view->selectionLength, &selLeft, &selRight);
    if (view->selectionLength == 0)
        selLeft = selRight;
    // Cut to the clip, a selection wholly outside it ends up with its right edge at or before its
    // left one, which the fills below take as no selection.
    selLeft = selLeft < clip.left ? clip.left : selLeft;
    selRight = selRight > clip.right ? clip.right : selRight;
    // Paints a band in up to three pieces, so the selected part gets its own colour directly
    // instead of being laid over the normal one. Nothing is painted above the divider's lower
    // edge.
    auto spans = [&](int t, int b, COLORREF normal, COLORREF selected) {
        t = t < top ? top : t;
        if (b <= t)
            return;
        if (selRight > selLeft) {
            Fill(dc, clip.left, t, selLeft, b, normal);
            Fill(dc, selLeft, t, selRight, b, selected);
            Fill(dc, selRight, t, clip.right, b, normal);
        } else {
            Fill(dc, clip.left, t, clip.right, b, normal);
        }
    };
    tTVBUSROWS& s = State(view);
    const int n = (int)s_Rects.size();
    int rowsEnd = top;
    // The backgrounds are painted in a pass of their own, because the grid lines must lie over
    // them but under the envelopes and keyframes of the second pass.
    for (int r = s.firstRow; r < n; ++r) {
        const tBUSROWRECT& rr = s_Rects[(size_t)r];
        if (rr.lane.top >= clip.bottom)
            break;
        const COLORREF c = RowEnabled(view, r) ? base : Color_Shade(base);
        spans(rr.lane.top, rr.full.bottom, c, RowEnabled(view, r) ? baseSelected : Color_Blend(c, highlight, 110));
        rowsEnd = rr.full.bottom;
    }
    spans(rowsEnd, pane->rect.bottom, below, belowSelected);
    TrackView_DrawGridLines(view, dc, &clip);
    for (int r = s.firstRow; r < n; ++r) {
        const tBUSROWRECT& rr = s_Rects[(size_t)r];
        if (rr.lane.top >= clip.bottom)
            break;
        // Rows after a maximised one are empty; without this test their separator would be drawn
        // again inside the row above.
        if (rr.full.bottom <= rr.lane.top)
            continue;
        Fill(dc, clip.left, rr.full.bottom - 1, clip.right, rr.full.bottom, shadow);
        tENVELOPESET* set = RowEnvelopes(view, r);
        if (g_Prefs.showTrackEnvelopes && set && EnvelopeSet_GetCount(set) > 0) {
            RECT lane = rr.lane;
            // The row's last pixel line belongs to the separator just drawn.
            lane.bottom -= 1;
            const CBusTrackRow* o = RowObject(view, r);
            const bool dimmed = o && (!RowEnabled(view, r)
                                      || ParamSet_GetAutomationState(const_cast<CBusTrackRow*>(o)->GetParamSet())
                                             == AUTOSTATE_OFF);
            // The set's points count from its own time offset, so the left edge is shifted by it,
            // while the width in time stays the same.
            const int64_t left = TimeAt(view, lane.left), right = TimeAt(view, lane.right);
            EnvelopeSet_Draw(set, dc, nullptr, &lane, left - set->nTimeOffset, right - left, &clip, dimmed);
        }
        PaintMuteShading(view, dc, clip, r, rr);
        if (IsVideoRow(view, r))
            VideoBus_PaintKeyframeArea(view, dc, rr, clip, selLeft, selRight);
        else
            BusSurround_PaintKeyframeArea(view, dc, r, rr, clip, selLeft, selRight);
    }
    if (pane->flags > 0x0FFFFFFF)
        TrackView_DrawMarkerLines(view, pane, dc, &clip);
    const int x = TrackView_TimeToX(view, view->cursor);
    if (x >= clip.left && x < clip.right)
        PatBlt(dc, x, top > clip.top ? top : clip.top, 1, clip.bottom - (top > clip.top ? top : clip.top), BLACKNESS);
}

// Looks the video row up by kind instead of using hitRow, because a keyframe drag goes on when the
// pointer is over another row.
const tBUSROWRECT* VideoRowRect(tTRACKVIEW* view)
{
    for (size_t r = 0; r < s_Rects.size(); ++r)
        if (IsVideoRow(view, (int)r))
            return &s_Rects[r];
    return nullptr;
}

void EndDrag(tTRACKVIEW* view)
{
    // Cleared before the capture goes, because ReleaseCapture sends WM_CAPTURECHANGED at once and
    // that message should find no drag in progress.
    State(view).drag = 0;
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
}

// Runs the pane's drags through s.drag: 0 is none, 1 a press on the divider, 15 the divider
// moving, 16 a press in the rows and 17 a time selection. A press turns into a drag only past the
// threshold, so 1 ends without effect and 16 ends as a click.
LRESULT PaneMouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTVBUSROWS& s = State(view);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const uint32_t part = view->hitCode & 0xffff;
    // A strip's surround keyframes, then the video row's, take what falls on them; a drag keeps the
    // mouse.
    {
        // During a surround drag the row is the one where the drag began, wherever the pointer is
        // now.
        const int row = BusSurround_KeyframeDragActive() ? BusSurround_DragRow()
                        : (part & ~0xfu) == BUSP_KEYFRAMES  ? s.hitRow
                                                            : -1;
        if (row >= 0 && (size_t)row < s_Rects.size() && !IsVideoRow(view, row)
            && BusSurround_KeyframeMouse(view, row, s_Rects[(size_t)row], msg, wParam, {x, y}))
            return 0;
    }
    if (VideoBus_KeyframeDragActive() || (part & ~0xfu) == BUSP_KEYFRAMES)
        if (const tBUSROWRECT* video = VideoRowRect(view))
            if (VideoBus_KeyframeMouse(view, *video, msg, wParam, {x, y}))
                return 0;
    // Envelope points and lines, and the Envelope tool's band, are the lanes' own; a band that
    // ended without moving is a click here.
    if (!s.drag)
        if (const int envelope = BusTrack_EnvelopeMouse(view, msg, wParam, lParam)) {
            // An answer of 2 on button up means a band that did not move. The state is set as if
            // the press had happened here, so the button-up case below treats it as a click.
            if (envelope != 2 || msg != WM_LBUTTONUP)
                return 0;
            s.drag = 16;
            s.pressX = x;
            s.pressY = y;
            s.pressPart = BUSP_ROW;
        }
    switch (msg) {
    case WM_CANCELMODE:
        // Cancelling undoes what the drag has shown so far: the area gets its first height back,
        // or the selection drag is called off.
        if (s.drag == 15)
            BusTrack_SetAreaHeight(view, s.startHeight, 0);
        else if (s.drag == 17)
            TrackView_CancelSelectionDrag(view);
        EndDrag(view);
        if (view->hwnd)
            UpdateWindow(view->hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (s.drag)
            return 0;
        TrackView_StopFollowingPlayback(view);
        s.pressX = x;
        s.pressY = y;
        // Kept from the press because hitCode may change while the pointer moves, and the
        // selection drag has to start from the part that was pressed.
        s.pressPart = part;
        if (part == BUSP_DIVIDER) {
            if (msg == WM_LBUTTONDBLCLK) {
                // The area fits its first row.
                const int first = BusTrack_ShownRowCount(view) > 0 ? BusTrack_GetRowHeight(view, 0) : kMinimised;
                // The divider takes 6 pixels and one is left over: a first row of 64 asks for an
                // area of 71.
                BusTrack_SetAreaHeight(view, first + 7, 0);
                return 0;
            }
            s.drag = 1;
            s.startHeight = pane->height;
        } else if (msg == WM_LBUTTONDBLCLK) {
            if (view->project)
                TrackView_SetSelection(view, 0, Project_GetLength(view->project));
            return 0;
        } else {
            s.drag = 16;
        }
        if (view->hwnd)
            SetCapture(view->hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s.drag == 1 && (abs(y - s.pressY) > view->dragThresholdY || abs(x - s.pressX) > view->dragThresholdX))
            s.drag = 15;
        // The pane hangs from the bottom, so moving up makes it taller: a start height of 120
        // pressed at 400 and dragged to 380 gives 140. Measuring from the press keeps rounding and
        // limits from adding up.
        if (s.drag == 15)
            BusTrack_SetAreaHeight(view, s.startHeight + s.pressY - y, 1);
        // Across time the press becomes a time selection, from its edges when it took one.
        if (s.drag == 16 && abs(x - s.pressX) > 2 * view->dragThresholdX) {
            s.drag = 17;
            TrackView_AnchorSelectionDrag(view, 0, s.pressX, s.pressY, (int)s.pressPart);
        }
        // Tested after the change to 17, so the move that passes the threshold already extends the
        // selection.
        if (s.drag == 17)
            TrackView_DragSelectTo(view, x, y, 0);
        return 0;
    case WM_LBUTTONUP: {
        // EndDrag clears the state, so the kind of drag is copied first.
        const int drag = s.drag;
        EndDrag(view);
        if (drag == 15) {
            BusTrack_SetAreaHeight(view, s.startHeight + s.pressY - y, 0);
        } else if (drag == 17) {
            TrackView_FinishSelectionDrag(view, x, y);
        } else if (drag == 16) {
            POINT pt = {x, y};
            // A click puts the cursor at the snapped time, not before 0, with an empty selection
            // unless Shift extends the present one.
            const int64_t t = TrackView_SnapTime(view, &pt, TimeAt(view, x));
            TrackView_SetSelectionEx(view, t < 0 ? 0 : t, 0,
                                     ((wParam & MK_SHIFT) ? TVSEL_EXTEND : 0) | (part == BUSP_EMPTY ? TVSEL_JUMP : 0));
            // The focus goes to the row that was pressed, even if the pointer slipped onto another
            // before the release.
            const int row = BusTrack_RowAtY(view, s.pressY);
            if (row >= 0)
                BusTrack_SetFocusRow(view, row);
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        return 0;
    default:
        return view->hwnd ? DefWindowProcW(view->hwnd, msg, wParam, lParam) : 0;
    }
}

} // namespace

const tTVPANEHANDLERS BusTrack_PaneHandlers = {PaneInit, PaneLayout, PaneHitTest, PaneMouse, PanePaint,
                                              PaneCursor, nullptr, BusTrack_Message, nullptr};

// The row number is checked here, so a caller may pass the negative results of BusTrack_RowAtY and
// gets null.
tENVELOPESET* BusTrack_GetRowEnvelopes(tTRACKVIEW* view, int row)
{
    return view && row >= 0 && row < BusTrack_ShownRowCount(view) ? RowEnvelopes(view, row) : nullptr;
}
