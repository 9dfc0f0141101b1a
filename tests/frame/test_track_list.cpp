// The track list of the main timeline: Minimize All Tracks and its restore from the View menu, the
// keys and the scroll bar's corner box; the list closed to 3 pixels and opened again from the View
// menu, the splitter and the keyboard; the header buttons that commands press by number.
#include "track_headers_fixture.h"

#include "editing/timeline_edits.h"
#include "resources/command_ids.h"
#include "tracks/tracks.h"

namespace {

class TrackList : public TrackHeadersFrame {
protected:
    void SetUp() override
    {
        TrackHeadersFrame::SetUp();
        lower_->nHeight = 70;
        Paint();
    }
    void TearDown() override
    {
        TrackList_SetPaneWidth(View(), TRACKLIST_DEFAULT_WIDTH, 0);
        View()->mainExt->listFlags = 0;
        TrackHeadersFrame::TearDown();
    }
    int Shown(tTRACK* t)
    {
        Paint();
        const tTRACKROW* row = TrackView_GetTrackRow(View(), t->nListIndex);
        return row ? row->fullBottom - row->top : -1;
    }
    void Command(int id)
    {
        SendMessageW(frame_, WM_COMMAND, (WPARAM)id, 0);
        Paint();
    }
    void Key(int id)
    {
        TrackView_TrackAreaMessage(View(), View()->panes[TVP_TRACKAREA], TVQ_KEYCOMMAND, (WPARAM)id, 0);
        Paint();
    }
    const RECT& List() { return ListPane(); }
    int ListWidth() { return List().right - List().left; }
};

TEST_F(TrackList, MinimizeAllTracksAndRestoreReachEveryTrack)
{
    ASSERT_EQ(90, Shown(upper_));
    // The View menu's command toggles: every row minimised, then back at its own height.
    Command(ID_VIEW_MINIMIZE_ALL_TRACKS);
    EXPECT_EQ(24, Shown(upper_));
    EXPECT_EQ(24, Shown(lower_));
    EXPECT_TRUE(TrackList_AreAllTracksMinimized(View()));
    Command(ID_VIEW_MINIMIZE_ALL_TRACKS);
    EXPECT_EQ(90, Shown(upper_));
    EXPECT_EQ(70, Shown(lower_));
    EXPECT_FALSE(TrackList_AreAllTracksMinimized(View()));
    // The keys: minimise, then restore, which gives every track the restored height.
    Key(ID_TRACKVIEW_MIN_TRACK_HEIGHT);
    EXPECT_EQ(24, Shown(lower_));
    EXPECT_TRUE(TrackList_AreAllTracksMinimized(View()));
    Key(ID_TRACKVIEW_MAX_TRACK_HEIGHT);
    EXPECT_EQ(48, Shown(upper_));
    EXPECT_EQ(48, Shown(lower_));
    EXPECT_FALSE(upper_->dwFlags & TRKF_MINIMISED);
    EXPECT_FALSE(TrackList_AreAllTracksMinimized(View()));
    // A track opened again by itself leaves Minimize All off: the toggle minimises once more.
    Command(ID_VIEW_MINIMIZE_ALL_TRACKS);
    Track_SetFlags(lower_, 0, TRKF_MINIMISED);
    EXPECT_FALSE(TrackList_AreAllTracksMinimized(View()));
    Command(ID_VIEW_MINIMIZE_ALL_TRACKS);
    EXPECT_EQ(24, Shown(lower_));
    EXPECT_TRUE(TrackList_AreAllTracksMinimized(View()));
}

// While every track is minimised a new track comes minimised too; a track opened again by itself
// stays open, and once Minimize All is off new tracks come at their own height.
TEST_F(TrackList, NewTracksFollowMinimizeAll)
{
    Command(ID_VIEW_MINIMIZE_ALL_TRACKS);
    ASSERT_TRUE(TrackList_AreAllTracksMinimized(View()));
    tTRACK* added = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&added, project_, TRACKTYPE_AUDIO, -1, L"Added"));
    added->nHeight = 80;
    EXPECT_EQ(24, Shown(added));
    EXPECT_TRUE(added->dwFlags & TRKF_MINIMISED);
    EXPECT_TRUE(TrackList_AreAllTracksMinimized(View())) << "the new track keeps Minimize All on";
    Track_SetFlags(added, 0, TRKF_MINIMISED);
    EXPECT_EQ(80, Shown(added)) << "only a track laid out for the first time follows";
    Track_SetFlags(added, TRKF_MINIMISED, TRKF_MINIMISED);
    Command(ID_VIEW_MINIMIZE_ALL_TRACKS);
    ASSERT_FALSE(TrackList_AreAllTracksMinimized(View()));
    tTRACK* later = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&later, project_, TRACKTYPE_AUDIO, -1, L"Later"));
    later->nHeight = 80;
    EXPECT_EQ(80, Shown(later));
}

TEST_F(TrackList, ADoubleClickOnTheCornerBoxMinimisesEveryTrack)
{
    tTVPANE* bar = View()->panes[TVP_HSCROLL];
    ASSERT_EQ(3u, bar->flags & 0x7) << "the horizontal bar has the tool corner box";
    ASSERT_GT(bar->bar.hi[TVB_CORNER], bar->bar.lo[TVB_CORNER]);
    const int x = (bar->bar.lo[TVB_CORNER] + bar->bar.hi[TVB_CORNER]) / 2, y = (bar->rect.top + bar->rect.bottom) / 2;
    ASSERT_EQ((uint32_t)TVB_CORNER, Part(x, y));
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y);
    Mouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y);
    EXPECT_EQ(24, Shown(upper_));
    EXPECT_EQ(24, Shown(lower_));
    EXPECT_TRUE(TrackList_AreAllTracksMinimized(View()));
    // Already minimised, a second double-click leaves them so.
    Mouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y);
    EXPECT_TRUE(TrackList_AreAllTracksMinimized(View()));
}

TEST_F(TrackList, TheListClosesToThreePixelsAndOpensToItsWidth)
{
    const int open = ListWidth();
    ASSERT_EQ(TRACKLIST_DEFAULT_WIDTH, open);
    const int areaLeft = View()->panes[TVP_TRACKAREA]->rect.left;
    // View.ToggleLabels and View.MinimizeLabels both toggle.
    Command(ID_VIEW_TOGGLE_LABELS);
    EXPECT_EQ(3, ListWidth());
    EXPECT_EQ(areaLeft - (open - 3), View()->panes[TVP_TRACKAREA]->rect.left) << "the track area takes the room";
    EXPECT_EQ(1u, g_Prefs.trackListMinimized);
    Command(ID_VIEW_MINIMIZE_LABELS);
    EXPECT_EQ(open, ListWidth());
    EXPECT_EQ(0u, g_Prefs.trackListMinimized);
    // The splitter along the right edge: a double-click closes and opens; a drag sizes.
    const int y = List().top + 40;
    EXPECT_EQ(TLH_PANEEDGE, Part(List().right - 2, y) & 0xffff) << "the splitter";
    Mouse(WM_LBUTTONDBLCLK, List().right - 2, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, List().right - 2, y);
    Paint();
    EXPECT_EQ(3, ListWidth());
    Mouse(WM_LBUTTONDBLCLK, List().right - 1, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, List().right - 1, y);
    Paint();
    EXPECT_EQ(open, ListWidth());
    Drag(List().right - 2, y, List().right - 52, y);
    Paint();
    EXPECT_EQ(open - 50, ListWidth());
    EXPECT_EQ(open - 50, g_Prefs.trackListWidth) << "remembered";
    // Closed and opened again, the list comes back at the width it was given.
    Command(ID_VIEW_TOGGLE_LABELS);
    Command(ID_VIEW_TOGGLE_LABELS);
    EXPECT_EQ(open - 50, ListWidth());
    // Dragged narrower than 12 pixels, it closes.
    Drag(List().right - 2, y, List().left + 6, y);
    Paint();
    EXPECT_EQ(3, ListWidth());
    EXPECT_EQ(1u, g_Prefs.trackListMinimized);
    // The keyboard moving onto the closed list opens it; closing the list while it holds the
    // keyboard hands the keyboard to the track area.
    SetFocus(View()->hwnd);
    if (GetFocus() == View()->hwnd) {
        TrackView_SetFocusPane(View(), TVP_TRACKAREA);
        TrackView_SetFocusPane(View(), TVP_TRACKLIST);
        Paint();
        EXPECT_EQ(open - 50, ListWidth());
        TrackList_SetMinimized(View(), 1);
        EXPECT_EQ(TVP_TRACKAREA, View()->focusPane);
    }
}

TEST_F(TrackList, HeaderButtonsByNumber)
{
    struct Case {
        int button;
        bool known;
        int command, flags;
    } const cases[] = {
        {0, false, 0, 0},
        {1, true, TLCMD_FX, 0},
        {2, true, TLCMD_FX, 1},
        {3, true, TLCMD_SURROUNDPANNER, 0},
        {4, true, TLCMD_TRACKMOTION, 0},
        {5, false, 0, 0},
        {-1, false, 0, 0},
    };
    for (const Case& c : cases) {
        int command = -7, flags = -7;
        EXPECT_EQ(c.known, TrackList_TrackButtonCommand(c.button, &command, &flags)) << c.button;
        if (c.known) {
            EXPECT_EQ(c.command, command) << c.button;
            EXPECT_EQ(c.flags, flags) << c.button;
        } else {
            EXPECT_EQ(NK_S_FALSE, TrackList_PressTrackButton(View(), upper_, c.button, 0)) << c.button;
        }
    }
    // A button of the other track type, or no track, does nothing.
    EXPECT_EQ(NK_S_FALSE, TrackList_PressTrackButton(View(), upper_, 4, 0)) << "no track motion on audio";
    EXPECT_EQ(NK_S_FALSE, TrackList_PressTrackButton(View(), nullptr, 1, 0));
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, -1, L"Video"));
    EXPECT_EQ(NK_S_FALSE, TrackList_PressTrackButton(View(), video, 3, 0)) << "no surround panner on video";
}

} // namespace
