// Loop notches: where an event's media wrap around or run out, a V is cut into its top edge.
#include "timeline_tools_fixture.h"

#include "include/take.h"
#include "model/take.h"
#include "timeline/displaylist.h"

#include <vector>

namespace {

// Moves an event's start within its media, repaints the timeline, then checks the loop points in
// two ways: as times worked out from the view's display list, and as pixels of the notch on
// screen. Both read what the last paint left behind, so Paint() has to follow each change to an
// event.
class LoopNotches : public TimelineTools {
protected:
    void Paint()
    {
        // The tests write take fields directly, so the track area is invalidated by hand;
        // UpdateWindow then paints before returning.
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    const tTVDISPLAYITEM* ItemOf(tEVENT* e)
    {
        // The pointer goes into the view's own list, so fetch it again after a repaint. Null means
        // no list yet, or no stretch of this event in it.
        const tTVDISPLAYLIST* list = View()->displayList;
        if (!list)
            return nullptr;
        for (int i = 0; i < list->count; ++i)
            if (list->items[i].object == e && !(list->items[i].flags & (TVDI_TRACK | TVDI_TRANSITION)))
                return &list->items[i];
        return nullptr;
    }
    std::vector<int64_t> LoopPoints(tEVENT* e)
    {
        std::vector<int64_t> times;
        const tTVDISPLAYITEM* item = ItemOf(e);
        // EXPECT, since ASSERT cannot return from a function with a result; a missing item is thus
        // told apart from an event without loop points.
        EXPECT_NE(nullptr, item);
        if (item)
            TrackView_FindLoopPoints(View(), &View()->panes[TVP_TRACKAREA]->rect, item, &times);
        return times;
    }
    COLORREF PixelAt(int x, int y)
    {
        HDC dc = GetDC(View()->hwnd);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(View()->hwnd, dc);
        return c;
    }
};

// The media are 20 s long; the events play them from 5 s on unless moved.
TEST_F(LoopNotches, LoopPointsFallWhereTheMediaWrapOrEnd)
{
    struct Case {
        tEVENT** event;
        int64_t offset;
        bool looped;
        // Times on the timeline, not within the event: from 17 s, 3 s of the 20 s remain, so a_,
        // starting at 2 s, gets 5 s.
        std::vector<int64_t> expected;
    } cases[] = {
        {&a_, 5 * kSecond, true, {}},                  // 2-6 s plays 5-9 s of the media: no wrap
        {&a_, 17 * kSecond, true, {5 * kSecond}},      // the media wrap 3 s in
        {&a_, 17 * kSecond, false, {5 * kSecond}},     // not looped: where the media end
        {&b_, 15 * kSecond, false, {}},                // the media end only after the event
        {&b_, 18 * kSecond, true, {12 * kSecond}},
    };
    for (const Case& k : cases) {
        tEVENT* e = *k.event;
        e->pActiveTake->nOffset = k.offset;
        Event_SetFlagBits(e, k.looped ? (uint32_t)EVF_LOOP : 0u, k.looped ? 0u : (uint32_t)EVF_LOOP);
        Paint();
        EXPECT_EQ(k.expected, LoopPoints(e)) << k.offset / kSecond << (k.looped ? " looped" : "");
    }
}

TEST_F(LoopNotches, ALoopedEventShowsANotchAtItsLoopPoint)
{
    a_->pActiveTake->nOffset = 17 * kSecond;
    Event_SetFlagBits(a_, EVF_LOOP, 0);
    View()->selPixelWidth = 0;
    Paint();
    const std::vector<int64_t> times = LoopPoints(a_);
    ASSERT_EQ(1u, times.size());
    const tTVDISPLAYITEM* item = ItemOf(a_);
    ASSERT_NE(nullptr, item);
    const int x = TrackView_TimeToX(View(), times[0]);
    const int top = item->rect.top;
    const COLORREF row = NkGetUIColorAbsolute(g_Prefs.emptyTrackColor);
    const COLORREF outline = g_Prefs.eventOutlineColor == 0xffffffffu ? GetSysColor(COLOR_BTNSHADOW)
                                                                     : NkGetUIColorAbsolute(g_Prefs.eventOutlineColor);
    const COLORREF body = PixelAt(x, top + 10);
    // If body and row looked alike, the notch checks below would prove nothing.
    ASSERT_NE(row, body);
    EXPECT_EQ(row, PixelAt(x, top + 1)) << "the notch is cut to the row's colour";
    EXPECT_EQ(row, PixelAt(x, top + 3));
    EXPECT_EQ(outline, PixelAt(x, top + 4)) << "its point is outlined";
    // The sides slope one pixel a row: the point is 4 down, so 1 down they stand 4 - 1 = 3 away.
    EXPECT_EQ(outline, PixelAt(x - 3, top + 1));
    EXPECT_EQ(outline, PixelAt(x + 3, top + 1));
    EXPECT_EQ(body, PixelAt(x, top + 5));
    EXPECT_NE(row, PixelAt(x - 8, top + 1)) << "away from the loop point the edge is whole";
}

} // namespace
