// The time boxes along the bottom of the main timeline: where they stand, what each shows (the
// selection, the cursor, the loop's length greyed), what hovering names, and editing one in place,
// by a time or by an amount, as the selection it sets.
#include "timeline_tools_fixture.h"
#include "view_picture.h"

#include <string>

#include "nktime.h"
#include "timeline/time_boxes.h"
#include "resources/command_ids.h"

namespace {

using frametest::ViewPicture;

const wchar_t* s_Typed;   // what the in-place edit answers; null cancels it
// Counts the times an edit was opened, cancelled ones included.
int s_Edits;

// Stands in for the in-place edit so that no test waits for a user. A false return means cancelled
// and leaves the text as it was.
bool Type(const RECT*, wchar_t* text, int capacity)
{
    ++s_Edits;
    if (!s_Typed)
        return false;
    wcsncpy(text, s_Typed, capacity - 1);
    // wcsncpy writes no terminator when the typed text fills the space, so the last character is
    // set here.
    text[capacity - 1] = 0;
    return true;
}

// Swaps the global edit hook for Type, so that a test chooses the typed text through s_Typed and
// sees through s_Edits whether an edit opened. The expected texts and times go through the view's
// own format in both directions, which keeps the cases independent of what that format is.
class TimeBoxes : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        saved_ = g_InPlaceEditHook;
        g_InPlaceEditHook = Type;
        s_Edits = 0;
    }
    void TearDown() override
    {
        // The hook is global and outlives the fixture, so leaving Type in place would answer edits
        // in later tests of the same process.
        g_InPlaceEditHook = saved_;
        TimelineTools::TearDown();
    }
    tTVPANE* Pane() { return View()->panes[TVP_TIMEBOXES]; }
    std::wstring Format(int64_t time, uint32_t mode = 0)
    {
        wchar_t text[NKTIME_MAXCHARS];
        NkNanoTimeToTextEx(text, &View()->timeFormat, time, mode);
        return text;
    }
    std::wstring Shown(int box, bool* greyed)
    {
        wchar_t text[NKTIME_MAXCHARS];
        TimeBox_Text(View(), box, text, NKTIME_MAXCHARS, greyed);
        return text;
    }
    // The time a text of the view's format reads as (the format may hold frames, not seconds).
    int64_t Parsed(const std::wstring& text, uint32_t mode = 0)
    {
        int64_t t = -1;
        const wchar_t* end = nullptr;
        NkTextToNanoTimeTokenEx(text.c_str(), &View()->timeFormat, 0, mode, &t, &end);
        return t;
    }
    POINT Centre(int box)
    {
        // Box ids count from 1 and the array from 0, so id 1 is boxes[0].
        const RECT& r = Pane()->boxes[box - 1];
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    bool (*saved_)(const RECT*, wchar_t*, int) = nullptr;
};

} // namespace

TEST_F(TimeBoxes, TheBoxesStandRightOfTheStripAndShowTheSelectionOrTheLoop)
{
    tTRACKVIEW* view = View();
    const tTVPANE* pane = Pane();
    ASSERT_GT(pane->height, 10);
    EXPECT_GE(pane->rect.top, view->panes[TVP_HSCROLL]->rect.bottom);
    EXPECT_EQ(view->clientHeight, pane->rect.bottom);
    for (int box = 0; box < 3; ++box) {
        const RECT& r = pane->boxes[box];
        ASSERT_GT(r.right - r.left, 20) << box;
        EXPECT_GE(r.top, pane->rect.top);
        EXPECT_LE(r.bottom, pane->rect.bottom);
        if (box > 0) {
            EXPECT_LT(pane->boxes[box - 1].right, r.left) << "position, end, length from the left";
        }
    }
    EXPECT_LE(pane->boxes[2].right, pane->rect.right);

    // A negative length runs back from the cursor: cursor 5 s and length -3 s show as position 2
    // s, end 5 s, length 3 s. With no selection the end box is blank, and the length box is blank
    // too unless a loop length is set.
    struct tCASE {
        const char* what;
        int64_t cursor, length, loopStart, loopLength;
        std::wstring position, end, length_;
        bool greyed;
    } cases[] = {
        {"the cursor alone", 3 * kSecond, 0, 0, 0, Format(3 * kSecond), L"", L"", false},
        {"a selection", 5 * kSecond, -3 * kSecond, 0, 0, Format(2 * kSecond), Format(5 * kSecond),
         Format(3 * kSecond, NKTIME_DURATION), false},
        {"no selection: the loop's length, greyed", 3 * kSecond, 0, kSecond, 4 * kSecond, Format(3 * kSecond), L"",
         Format(4 * kSecond, NKTIME_DURATION), true},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        view->loopStart = c.loopStart;
        view->loopLength = c.loopLength;
        TrackView_SetSelectionEx(view, c.cursor, c.length, 0);
        // The flag is compared after the length box's call, the last of the three, as that is the
        // box that can show the loop's length.
        bool greyed = false;
        EXPECT_EQ(c.position, Shown(TBP_POSITION, &greyed));
        EXPECT_EQ(c.end, Shown(TBP_END, &greyed));
        EXPECT_EQ(c.length_, Shown(TBP_LENGTH, &greyed));
        EXPECT_EQ(c.greyed, greyed);
    }
    // Drawn: text in the position box, the end box blank.
    ViewPicture picture(view);
    picture.Paint();
    auto textPixels = [&](int box) {
        const RECT& r = pane->boxes[box - 1];
        int n = 0;
        // Only pixels of exactly the text colour count, so softened glyph edges are left out;
        // hence the low threshold of 10. The 2 pixel inset keeps the box's border out.
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + 2; x < r.right - 2; ++x)
                n += picture.At(x, y) == (GetSysColor(COLOR_BTNTEXT) & 0xffffff);
        return n;
    };
    EXPECT_GT(textPixels(TBP_POSITION), 10);
    EXPECT_EQ(0, textPixels(TBP_END));
    int grey = 0;
    for (int y = pane->boxes[2].top + 2; y < pane->boxes[2].bottom - 2; ++y)
        for (int x = pane->boxes[2].left + 2; x < pane->boxes[2].right - 2; ++x)
            grey += picture.At(x, y) == (GetSysColor(COLOR_GRAYTEXT) & 0xffffff);
    EXPECT_GT(grey, 10) << "the loop's length, in grey text";

    // A narrow view hides the length box first, then the end box.
    const int width = view->clientWidth, height = view->clientHeight;
    const int boxWidth = pane->boxes[0].right - pane->boxes[0].left;
    // The width is given in box widths beyond the track list, so it follows the size of the boxes.
    // A hidden box keeps its entry in the array as a rectangle of no width.
    TrackView_Layout(view, view->panes[TVP_TRACKLIST]->rect.right + 4 * boxWidth, height);
    EXPECT_EQ(pane->boxes[2].right, pane->boxes[2].left) << "length hidden";
    TrackView_Layout(view, width, height);
    EXPECT_GT(pane->boxes[2].right, pane->boxes[2].left);
}

TEST_F(TimeBoxes, HoveringABoxNamesWhatItShows)
{
    tTRACKVIEW* view = View();
    struct tCASE {
        const char* what;
        int64_t length;
        int box;
        const wchar_t* tip;
    } cases[] = {
        {"the cursor", 0, TBP_POSITION, L"Cursor Position"},
        {"a selection's start", 2 * kSecond, TBP_POSITION, L"Selection Start"},
        {"its end", 2 * kSecond, TBP_END, L"Selection End"},
        {"its length", 2 * kSecond, TBP_LENGTH, L"Selection Length"},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        TrackView_SetSelectionEx(view, kSecond, c.length, 0);
        const POINT at = Centre(c.box);
        // Part has to come first: the hit code and the tip checked below are those of the point it
        // hovers.
        EXPECT_EQ((uint32_t)c.box, Part(at.x, at.y));
        // The upper 16 bits of the hit code hold the pane; the part within it is in the lower
        // bits, so they are masked off.
        EXPECT_EQ((uint32_t)TVP_TIMEBOXES << 16, view->hitCode & 0xffff0000u);
        EXPECT_STREQ(c.tip, view->tipText);
    }
}

TEST_F(TimeBoxes, AnEditedBoxSetsTheSelection)
{
    tTRACKVIEW* view = View();
    const std::wstring four = Format(4 * kSecond), eight = Format(8 * kSecond);
    const std::wstring one = Format(kSecond, NKTIME_DURATION);
    // The cases keep bare pointers into these strings, so each needs a name that lives as long as
    // the loop. A temporary's c_str() would dangle.
    const std::wstring plusOne = L"+" + one, minusOne = L"-" + one;
    // Expected times are read back from the formatted text instead of using 4 or 8 seconds
    // directly, since formatting may round to what the format can express.
    const int64_t t4 = Parsed(four), t8 = Parsed(eight), d1 = Parsed(one, NKTIME_DURATION);
    const int64_t s = 2 * kSecond, l = 3 * kSecond;
    // Each case edits a selection of 2 to 5 s. Typing 4 s as the start gives 4 to 7 s when the
    // selection moves, and 4 to 5 s when the end stays. Typing 8 s as the end gives 5 to 8 s or 2
    // to 8 s. A leading sign makes the text an amount: +1 s on the length gives 3 + 1 = 4 s, and
    // -1 s on the start gives 1 to 4 s.
    struct tCASE {
        const char* what;
        int box;
        const wchar_t* typed;   // null: cancelled
        bool move;              // "Move Selection on Edit"
        int64_t start, length;  // the selection after, from 2-5 s
    } cases[] = {
        {"the start moves the selection", TBP_POSITION, four.c_str(), true, t4, l},
        {"the start, the end staying", TBP_POSITION, four.c_str(), false, t4, s + l - t4},
        {"the end moves the selection", TBP_END, eight.c_str(), true, t8 - l, l},
        {"the end, the start staying", TBP_END, eight.c_str(), false, s, t8 - s},
        {"a length", TBP_LENGTH, four.c_str(), true, s, Parsed(four, NKTIME_DURATION)},
        {"a unit more", TBP_LENGTH, plusOne.c_str(), true, s, l + d1},
        {"a unit earlier", TBP_POSITION, minusOne.c_str(), true, s - d1, l},
        {"a length of 0 clears it", TBP_LENGTH, L"0", true, s, 0},
        {"garbage changes nothing", TBP_POSITION, L"xyz", true, s, l},
        {"a cancelled edit changes nothing", TBP_END, nullptr, true, s, l},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        g_Prefs.moveSelectionOnEdit = c.move;
        // The previous case's edit has changed the selection, so it is set afresh each time.
        TrackView_SetSelectionEx(view, s, l, 0);
        s_Typed = c.typed;
        TrackView_EditTimeBox(view, c.box);
        int64_t start = -1, length = -1;
        TrackView_GetSelectionRange(view, &start, &length);
        EXPECT_EQ(c.start, start);
        EXPECT_EQ(c.length, length);
    }
    // A double-click on a box opens its edit; a start off the view scrolls it into view.
    g_Prefs.moveSelectionOnEdit = 1;
    TrackView_SetSelectionEx(view, 2 * kSecond, 0, 0);
    const std::wstring later = Format(35 * kSecond);
    s_Typed = later.c_str();
    // The cases above have raised the count, and the checks below need it from zero.
    s_Edits = 0;
    const POINT at = Centre(TBP_POSITION);
    // These are the four messages Windows sends for a double-click: the second press arrives as
    // WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN.
    Mouse(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, at.x, at.y);
    EXPECT_EQ(0, s_Edits) << "a single click edits nothing";
    Mouse(WM_LBUTTONDBLCLK, at.x, at.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, at.x, at.y);
    EXPECT_EQ(1, s_Edits);
    EXPECT_EQ(Parsed(later), view->cursor);
    EXPECT_LE(view->leftTime, view->cursor);
    // The right edge is exclusive: a cursor exactly at leftTime plus visibleSpan would be out of
    // view.
    EXPECT_GT(view->leftTime + view->visibleSpan, view->cursor);
}

// The transport buttons stand left of the boxes; a click on one runs its command, a release away
// from it runs nothing, and the loop button shows the loop's state.
TEST_F(TimeBoxes, TheTransportButtonsRunTheirCommands)
{
    tTRACKVIEW* view = View();
    RECT play = {}, loop = {}, record = {};
    ASSERT_TRUE(TimeBox_GetButtonRect(view, ID_TRANSPORT_PLAY, &play));
    ASSERT_TRUE(TimeBox_GetButtonRect(view, ID_TRANSPORT_LOOP_PLAYBACK, &loop));
    ASSERT_TRUE(TimeBox_GetButtonRect(view, ID_TRANSPORT_RECORD, &record));
    EXPECT_LT(record.right, loop.left) << "in the layout's order";
    EXPECT_LT(loop.right, play.left);
    for (const RECT& box : Pane()->boxes) {
        // A box hidden for lack of room has no width, and its position says nothing about the
        // order.
        if (box.right > box.left) {
            EXPECT_LE(play.right, box.left) << "left of the boxes";
        }
    }
    const POINT at = {(loop.left + loop.right) / 2, (loop.top + loop.bottom) / 2};
    // The mask drops the low seven bits, so any part from 128 to 255 passes, whichever button it
    // is.
    EXPECT_EQ(128u, Part(at.x, at.y) & 0xff80u) << "an enabled button";
    EXPECT_NE(L'\0', view->tipText[0]) << "the tip names its command";
    // The loop may be on or off at the start, so the checks compare with this value and not with a
    // fixed state.
    const bool before = (view->state & TVS_LOOP) != 0;
    // Pressed and released away from it: nothing.
    Mouse(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    // The button is still held during the move, so this is a drag off the button to 40 pixels
    // above the pane.
    Mouse(WM_MOUSEMOVE, at.x, Pane()->rect.top - 40, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, at.x, Pane()->rect.top - 40);
    // Flushing before the state is read gives a command wrongly queued by the release the chance
    // to show.
    Flush();
    EXPECT_EQ(before, (view->state & TVS_LOOP) != 0);
    // A click: the loop turns over.
    Part(at.x, at.y);
    Mouse(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, at.x, at.y);
    Flush();
    EXPECT_NE(before, (view->state & TVS_LOOP) != 0);
    ViewPicture picture(view);
    picture.Paint();
    picture.Shot("TOVIN_TRANSPORT_SHOT");
    // A second click turns it back (the loop's state outlives the view).
    Part(at.x, at.y);
    Mouse(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, at.x, at.y);
    Flush();
    EXPECT_EQ(before, (view->state & TVS_LOOP) != 0);
}
