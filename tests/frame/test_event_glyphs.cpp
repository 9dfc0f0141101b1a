// The glyphs at event edges: the top corners cut on a diagonal in the outline colour, and the fade
// handles in them, which a drag pulls into a fade.
#include "timeline_tools_fixture.h"

#include "framework/skin.h"
#include "include/segment.h"

namespace {

class EventGlyphs : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        g_Prefs.eventOutlineColor = 0x404040;
        g_Prefs.showXFadeMode = 0;
        ASSERT_NE(nullptr, g_Skin.handleFont) << "the skin's handle font is installed";
    }
    void Paint()
    {
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    const tTVDISPLAYITEM* ItemOf(tEVENT* e)
    {
        const tTVDISPLAYLIST* list = View()->displayList;
        for (int i = 0; list && i < list->count; ++i)
            if (list->items[i].object == e && !(list->items[i].flags & (TVDI_TRACK | TVDI_TRANSITION)))
                return &list->items[i];
        return nullptr;
    }
    COLORREF PixelAt(int x, int y)
    {
        HDC dc = GetDC(View()->hwnd);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(View()->hwnd, dc);
        return c;
    }
    RECT RectOf(tEVENT* e)
    {
        const tTVDISPLAYITEM* item = ItemOf(e);
        EXPECT_NE(nullptr, item);
        return item ? item->rect : RECT{};
    }
    static COLORREF Outline() { return NkGetUIColorAbsolute(g_Prefs.eventOutlineColor); }
    static COLORREF Row() { return NkGetUIColorAbsolute(g_Prefs.emptyTrackColor); }
    static COLORREF Blue() { return RGB(0, 0, 255); }
};

struct tPIXEL {
    const char* what;
    int dx, dy;   // from the item's top left (left corner) or its top right column (right corner)
    bool right;
    int expect;   // 0 the row, 1 the outline, 2 neither (the event's body)
};

TEST_F(EventGlyphs, BothTopCornersAreCutOnADiagonalInTheOutlineColour)
{
    Paint();
    const RECT r = RectOf(a_);
    ASSERT_GT(r.right - r.left, 12);
    const tPIXEL pixels[] = {
        {"the top edge past the corner", 7, 0, false, 1},
        {"the diagonal's top end", 6, 0, false, 1},
        {"cut above the diagonal", 5, 0, false, 0},
        {"the corner pixel", 0, 0, false, 0},
        {"the diagonal's middle", 3, 3, false, 1},
        {"cut beside the middle", 2, 3, false, 0},
        {"inside below the diagonal", 4, 3, false, 2},
        {"the left edge cut", 0, 5, false, 0},
        {"the diagonal's low end", 0, 6, false, 1},
        {"the right top edge past the corner", -7, 0, true, 1},
        {"cut right of the diagonal", -5, 0, true, 0},
        {"the right corner pixel", 0, 0, true, 0},
        {"the right diagonal's middle", -3, 3, true, 1},
        {"inside left of it", -4, 3, true, 2},
        {"the right edge cut", 0, 5, true, 0},
        {"the right diagonal's low end", 0, 6, true, 1},
    };
    for (const tPIXEL& p : pixels) {
        SCOPED_TRACE(p.what);
        const int x = p.right ? r.right - 1 + p.dx : r.left + p.dx;
        const COLORREF c = PixelAt(x, r.top + p.dy);
        if (p.expect == 0)
            EXPECT_EQ(Row(), c);
        else if (p.expect == 1)
            EXPECT_EQ(Outline(), c);
        else
            EXPECT_TRUE(c != Row() && c != Outline()) << std::hex << c;
    }
}

// The cut shows the row behind it: blended inside the time selection, whole without the font.
TEST_F(EventGlyphs, TheCutTakesTheSelectionColourAndNeedsTheFont)
{
    TrackView_SetSelection(View(), 0, 3 * kSecond);   // over the first event's start
    Paint();
    const RECT r = RectOf(a_);
    const COLORREF selected = Color_Blend(Row(), GetSysColor(COLOR_HIGHLIGHT), g_Prefs.heavySelectionAlpha);
    EXPECT_EQ(selected, PixelAt(r.left + 5, r.top)) << "inside the selection";
    EXPECT_EQ(Row(), PixelAt(r.right - 1, r.top)) << "its end lies outside";
    HFONT font = g_Skin.handleFont;
    g_Skin.handleFont = nullptr;
    Paint();
    EXPECT_EQ(Outline(), PixelAt(r.left + 5, r.top)) << "no font: the outline stays whole";
    EXPECT_EQ(Outline(), PixelAt(r.right - 3, r.top));
    g_Skin.handleFont = font;
    // An event 12 pixels wide or narrower keeps its corners.
    TrackView_SetSelection(View(), 0, 0);
    {
        CProjectLock hold(project_, 1);
        int64_t length = PixelTime(12);
        ASSERT_TRUE(NK_SUCCEEDED(Event_SetExtent(b_, nullptr, &length, 0, nullptr)));
    }
    Paint();
    const RECT n = RectOf(b_);
    EXPECT_LE(n.right - n.left, 12);
    EXPECT_EQ(Outline(), PixelAt(n.left + 1, n.top));
    // Nor its fade handles.
    g_Prefs.showXFadeMode = 1;
    Paint();
    EXPECT_NE(Blue(), PixelAt(n.left + 1, n.top + 1));
    EXPECT_NE(Blue(), PixelAt(n.right - 2, n.top + 1));
    EXPECT_EQ(Blue(), PixelAt(RectOf(a_).left + 1, RectOf(a_).top + 1)) << "a wider event shows them";
}

// The fade handles sit on the events' top corners in blue, an inner quarter of a diamond each.
TEST_F(EventGlyphs, FadeHandlesShowInTheTopCornersWithTheCrossfadeDisplay)
{
    Paint();
    const RECT r = RectOf(a_);
    EXPECT_NE(Blue(), PixelAt(r.left, r.top)) << "not without the fade display";
    g_Prefs.showXFadeMode = 1;
    Paint();
    const struct {
        const char* what;
        int x, y;
        bool blue;
    } pixels[] = {
        {"the corner", r.left, r.top, true},
        {"along the top", r.left + 3, r.top, true},
        {"past the diamond", r.left + 4, r.top, false},
        {"inside", r.left + 1, r.top + 1, true},
        {"beside its slope", r.left + 3, r.top + 1, false},
        {"down the edge", r.left, r.top + 3, true},
        {"the right corner", r.right - 1, r.top, true},
        {"along the right top", r.right - 4, r.top, true},
        {"inside the right one", r.right - 2, r.top + 1, true},
        {"past the right diamond", r.right - 5, r.top, false},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(p.blue, PixelAt(p.x, p.y) == Blue()) << p.what;
}

// Where two events overlap on the one layer of an audio row, the later event's corner is cut a
// pixel in from the overlap's left edge, whose outline column stays whole.
TEST_F(EventGlyphs, InAnOverlapTheCornerKeepsClearOfItsLeftEdge)
{
    {
        CProjectLock hold(project_, 1);
        int64_t start = 5 * kSecond;
        ASSERT_TRUE(NK_SUCCEEDED(Event_SetExtent(b_, &start, nullptr, 0, nullptr)));
    }
    Paint();
    const tTVDISPLAYITEM* item = ItemOf(b_);
    ASSERT_NE(nullptr, item);
    ASSERT_TRUE(item->segment && item->segment->pB == a_) << "the first item of the later event is the overlap";
    ASSERT_TRUE(item->flags & TVDI_ATSTART);
    const RECT r = item->rect;
    EXPECT_EQ(X(5 * kSecond), r.left);
    const tPIXEL pixels[] = {
        {"the overlap's left edge below the top", 0, 3, false, 1},
        {"the cut a pixel in", 1, 3, false, 0},
        {"the corner cell's origin", 1, 0, false, 0},
        {"the diagonal's middle, a pixel in", 4, 3, false, 1},
        {"the diagonal's low end, a pixel in", 1, 6, false, 1},
    };
    for (const tPIXEL& p : pixels) {
        SCOPED_TRACE(p.what);
        const COLORREF c = PixelAt(r.left + p.dx, r.top + p.dy);
        EXPECT_EQ(p.expect == 0 ? Row() : Outline(), c) << std::hex << c;
    }
}

// A drag from the handle at an event's start pulls out a fade-in: one undo step that undo and
// redo take back and give again.
TEST_F(EventGlyphs, DraggingTheFadeHandleMakesAFadeInAsOneUndoStep)
{
    g_Prefs.showXFadeMode = 1;
    Paint();
    const RECT r = RectOf(a_);
    ASSERT_EQ(0, a_->pFades->nFadeIn);
    ASSERT_EQ(Blue(), PixelAt(r.left + 1, r.top + 1));
    ASSERT_EQ((uint32_t)HITCLASS_FADE | FADE_INGAIN, Part(r.left + 1, r.top + 1));
    Drag(r.left + 1, r.top + 1, r.left + 41, r.top + 1);
    const int64_t expected = TrackView_XToTime(View(), r.left + 40) - a_->nStart;
    EXPECT_NEAR((double)expected, (double)a_->pFades->nFadeIn, (double)PixelTime(1));
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(46, TopKind());
    const int64_t made = a_->pFades->nFadeIn;
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(0, a_->pFades->nFadeIn);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    EXPECT_EQ(made, Track_GetEvent(upper_, 0)->pFades->nFadeIn);
}

} // namespace
