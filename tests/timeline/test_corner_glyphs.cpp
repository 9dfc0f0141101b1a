// Where an event item's corner glyphs go: the item's own rectangle and the event's display
// rectangle, narrowed by a pixel at each event edge of an item that shows two overlapping events
// on one layer; none for items without an event edge or on displays of 12 pixels or less.
#include <gtest/gtest.h>

#include <windows.h>

#include "include/segment.h"
#include "timeline/displaylist.h"

namespace {

struct tGLYPHCASE {
    const char* what;
    RECT item, display;
    uint32_t flags;
    bool twoEvents;   // the item's segment holds event B
    bool drawn;
    // In the expected values, cells comes from item and measured from display; cases with drawn
    // false leave both empty, and the loop never compares them.
    RECT cells, measured;
};

TEST(CornerGlyphs, TheItemAndDisplayRectanglesTheGlyphsUse)
{
    const uint32_t kBoth = TVDI_ATSTART | TVDI_ATEND;
    // Narrowing takes one pixel per edge flag from both rectangles: with TVDI_ATSTART alone, item
    // 30..60 and display 30..90 become 31..60 and 31..90. TVDI_FADE without a second event, or
    // with TVDI_LAYERS, leaves them whole. The width limit counts after narrowing: 15 pixels with
    // both edges leave 13 and are drawn, 14 leave 12 and are not.
    const tGLYPHCASE cases[] = {
        {"one event, both edges", {10, 5, 60, 45}, {10, 5, 60, 45}, kBoth, false, true,
         {10, 5, 60, 45}, {10, 5, 60, 45}},
        {"one event in a fade segment keeps its edges", {10, 5, 60, 45}, {10, 5, 60, 45}, kBoth | TVDI_FADE, false,
         true, {10, 5, 60, 45}, {10, 5, 60, 45}},
        {"two events: both edges narrowed", {10, 5, 60, 45}, {10, 5, 60, 45}, kBoth | TVDI_FADE, true, true,
         {11, 5, 59, 45}, {11, 5, 59, 45}},
        {"two events: only the start is this event's", {30, 5, 60, 45}, {30, 5, 90, 45}, TVDI_ATSTART | TVDI_FADE,
         true, true, {31, 5, 60, 45}, {31, 5, 90, 45}},
        {"two events: only the end is this event's", {30, 5, 60, 45}, {0, 5, 60, 45}, TVDI_ATEND | TVDI_FADE, true,
         true, {30, 5, 59, 45}, {0, 5, 59, 45}},
        {"two events on expanded layers keep their edges", {10, 5, 60, 45}, {10, 5, 60, 45},
         kBoth | TVDI_FADE | TVDI_LAYERS, true, true, {10, 5, 60, 45}, {10, 5, 60, 45}},
        {"no event edge in the item", {10, 5, 60, 45}, {0, 5, 90, 45}, TVDI_STARTSINSIDE | TVDI_ENDSINSIDE, false,
         false, {}, {}},
        {"a display 12 pixels wide", {10, 5, 22, 45}, {10, 5, 22, 45}, kBoth, false, false, {}, {}},
        {"13 pixels wide", {10, 5, 23, 45}, {10, 5, 23, 45}, kBoth, false, true, {10, 5, 23, 45}, {10, 5, 23, 45}},
        {"14 pixels of two events narrowed to 12", {10, 5, 24, 45}, {10, 5, 24, 45}, kBoth | TVDI_FADE, true, false,
         {}, {}},
        {"15 pixels of two events narrowed to 13", {10, 5, 25, 45}, {10, 5, 25, 45}, kBoth | TVDI_FADE, true, true,
         {11, 5, 24, 45}, {11, 5, 24, 45}},
        {"13 pixels, two events, one edge narrowed to 12", {10, 5, 23, 45}, {10, 5, 23, 45},
         TVDI_ATSTART | TVDI_FADE, true, false, {}, {}},
        {"a transition item", {10, 5, 60, 45}, {10, 5, 60, 45}, kBoth | TVDI_TRANSITION, false, false, {}, {}},
    };
    // Stands for a second event just by being non-null; no tEVENT lies at this address, so the
    // tested function may compare pB but must not read through it.
    tEVENT* const other = reinterpret_cast<tEVENT*>(0x1000);
    for (const tGLYPHCASE& c : cases) {
        SCOPED_TRACE(c.what);
        tSEGMENT segment = {};
        segment.pB = c.twoEvents ? other : nullptr;
        tTVEVENTDISPLAY display = {};
        display.rect = c.display;
        tTVDISPLAYITEM item = {};
        item.rect = c.item;
        item.display = &display;
        item.segment = &segment;
        item.flags = c.flags;
        // No expected rectangle holds -1, so an output that a successful call leaves unwritten
        // fails the comparisons below.
        RECT cells = {-1, -1, -1, -1}, measured = {-1, -1, -1, -1};
        // A wrong result ends the whole test here, before the rectangles are compared, and the
        // later cases do not run; the trace names the case.
        ASSERT_EQ(c.drawn, TrackView_CornerGlyphRects(&item, &cells, &measured));
        if (!c.drawn)
            continue;
        EXPECT_TRUE(EqualRect(&c.cells, &cells)) << cells.left << "," << cells.right;
        EXPECT_TRUE(EqualRect(&c.measured, &measured)) << measured.left << "," << measured.right;
    }
    // Without an item the call has to return false and write nothing, as both outputs are null
    // too.
    EXPECT_FALSE(TrackView_CornerGlyphRects(nullptr, nullptr, nullptr));
}

} // namespace
