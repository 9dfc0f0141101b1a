// Envelope lanes as a user works them on the main timeline: the Insert command gives the focused
// track a volume envelope drawn under its events, the Envelope tool adds points with a double-click,
// drags a point or a whole segment as one undo step, resets a point with a double-click and deletes
// it with Shift, and the View command hides and shows the kind.
#include "timeline_tools_fixture.h"

#include "editing/event_menu.h"
#include "model/envelope_edit.h"
#include "persist/undo_buffer.h"
#include "resources/command_ids.h"
#include "view_picture.h"
#include "tracks/envelope_lane.h"
#include "tracks/track_envelopes.h"

#include <string>
#include <vector>

namespace {

class EnvelopeLanes : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        if (View()->mainExt)
            View()->mainExt->focusTrack = upper_->nListIndex;
        Paint();
    }
    void Paint()
    {
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    void Command(UINT id)
    {
        SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        Paint();
    }
    tENVELOPESET* Set() { return &upper_->envelopes; }
    tENVELOPE* Volume() { return EnvelopeSet_Find(Set(), ENVKIND_VOLUME); }
    POINT At(int point) { return EnvelopeSet_PointToPixel(Set(), Volume(), point, 1); }
    uint32_t UndoCount()
    {
        return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)));
    }
    void DoubleClick(int x, int y, WPARAM keys = 0)
    {
        Mouse(WM_LBUTTONDOWN, x, y, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x, y, keys);
        Mouse(WM_LBUTTONDBLCLK, x, y, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x, y, keys);
        Paint();
    }
    void Undo()
    {
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
        Paint();
    }
};

TEST_F(EnvelopeLanes, TheInsertCommandGivesTheFocusedTrackAVolumeLaneAndTakesItAway)
{
    const uint32_t undo = UndoCount();
    Command(ID_INSERT_ENVELOPE_TRACK_VOLUME);
    ASSERT_NE(nullptr, Volume());
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&lower_->envelopes, ENVKIND_VOLUME)) << "only the focused track";
    EXPECT_EQ(undo + 1, UndoCount());
    // Drawn over the track's row: 0 dB at half the lane's height.
    const tTRACKROW* row = TrackView_GetTrackRow(View(), upper_->nListIndex);
    ASSERT_NE(nullptr, row);
    EXPECT_GT(Set()->rcLane.right, Set()->rcLane.left);
    EXPECT_GE(Set()->rcLane.top, row->top);
    EXPECT_LE(Set()->rcLane.bottom, row->bottom);
    const POINT p = At(0);
    EXPECT_NEAR((Set()->rcLane.top + Set()->rcLane.bottom) / 2, p.y, 1);
    // The same command again, the track having it: removed, one more step.
    Command(ID_INSERT_ENVELOPE_TRACK_VOLUME);
    EXPECT_EQ(nullptr, Volume());
    EXPECT_EQ(undo + 2, UndoCount());
    Undo();
    tTRACK* restored = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];
    EXPECT_NE(nullptr, EnvelopeSet_Find(&restored->envelopes, ENVKIND_VOLUME));
}

TEST_F(EnvelopeLanes, TheEnvelopeToolAddsDragsResetsAndDeletesPoints)
{
    Command(ID_INSERT_ENVELOPE_TRACK_VOLUME);
    Command(ID_EDIT_TOOL_ENVELOPE);
    ASSERT_EQ(TVT_ENVELOPE, TrackView_GetTool(View()));
    ASSERT_NE(nullptr, Volume());
    const int y = At(0).y;

    // A double-click on the line adds a point at that time, on the line's value.
    uint32_t undo = UndoCount();
    DoubleClick(X(8 * kSecond), y);
    ASSERT_EQ(2, Envelope_GetCount(Volume()));
    EXPECT_NEAR((double)8 * kSecond, (double)Envelope_Points(Volume())[1].nTime, (double)PixelTime(1));
    EXPECT_FLOAT_EQ(1.0f, Envelope_Points(Volume())[1].fValue);
    EXPECT_EQ(undo + 1, UndoCount()) << "the click before the double-click left no step";

    // A drag of the new point: time and value from the pointer, one step.
    undo = UndoCount();
    const POINT p = At(1);
    Drag(p.x, p.y, p.x + 40, p.y - 12);
    const tNKENVELOPE_PT moved = Envelope_Points(Volume())[1];
    EXPECT_NEAR((double)(8 * kSecond + PixelTime(40)), (double)moved.nTime, (double)PixelTime(1));
    EXPECT_GT(moved.fValue, 1.0f);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(0, View()->mouseMode);

    // A double-click on it puts it back to 0 dB.
    undo = UndoCount();
    DoubleClick(At(1).x, At(1).y);
    EXPECT_FLOAT_EQ(Volume()->fDefault, Envelope_Points(Volume())[1].fValue);
    EXPECT_EQ(moved.nTime, Envelope_Points(Volume())[1].nTime);
    EXPECT_EQ(undo + 1, UndoCount());
    // Again: nothing to change, no step.
    DoubleClick(At(1).x, At(1).y);
    EXPECT_EQ(undo + 1, UndoCount());

    // Shift+double-click deletes it; on point 0 it only resets.
    SetKeys(false, true, false);
    DoubleClick(At(1).x, At(1).y, MK_SHIFT);
    EXPECT_EQ(1, Envelope_GetCount(Volume()));
    DoubleClick(At(0).x + 1, At(0).y, MK_SHIFT);
    EXPECT_EQ(1, Envelope_GetCount(Volume())) << "point 0 stays";
    SetKeys(false, false, false);
    EXPECT_EQ(undo + 2, UndoCount());
}

TEST_F(EnvelopeLanes, ASegmentDragMovesBothEndsInValueOnly)
{
    Command(ID_INSERT_ENVELOPE_TRACK_VOLUME);
    Command(ID_EDIT_TOOL_ENVELOPE);
    const int y = At(0).y;
    DoubleClick(X(6 * kSecond), y);
    DoubleClick(X(14 * kSecond), y);
    ASSERT_EQ(3, Envelope_GetCount(Volume()));
    const int64_t t1 = Envelope_Points(Volume())[1].nTime, t2 = Envelope_Points(Volume())[2].nTime;
    const uint32_t undo = UndoCount();
    // Down on the line between points 1 and 2, then 15 pixels up and sideways.
    Drag(X(10 * kSecond), y, X(10 * kSecond) + 30, y - 15);
    const tNKENVELOPE_PT* pts = Envelope_Points(Volume());
    EXPECT_EQ(t1, pts[1].nTime);
    EXPECT_EQ(t2, pts[2].nTime);
    EXPECT_GT(pts[1].fValue, 1.0f);
    EXPECT_FLOAT_EQ(pts[1].fValue, pts[2].fValue);
    EXPECT_FLOAT_EQ(1.0f, pts[0].fValue) << "the segment before stays";
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(0u, Set()->dwSelCount) << "the segment's ends are not left selected";
    // Esc during a segment drag puts the values back with no step.
    Mouse(WM_LBUTTONDOWN, X(10 * kSecond), At(1).y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, X(10 * kSecond), At(1).y + 20, MK_LBUTTON);
    SendMessageW(View()->hwnd, WM_CANCELMODE, 0, 0);
    Paint();
    EXPECT_FLOAT_EQ(pts[2].fValue, Envelope_Points(Volume())[1].fValue);
    EXPECT_EQ(undo + 1, UndoCount());
}

TEST_F(EnvelopeLanes, TheViewCommandHidesAndShowsTheKind)
{
    Command(ID_INSERT_ENVELOPE_TRACK_VOLUME);
    Command(ID_EDIT_TOOL_ENVELOPE);
    DoubleClick(X(8 * kSecond), At(0).y);
    ASSERT_EQ(2, Envelope_GetCount(Volume()));
    ASSERT_TRUE(TrackEnvelope_IsKindShown(ENVKIND_VOLUME, nullptr));
    Command(ID_VIEW_ENVELOPE_TRACK_VOLUME);
    EXPECT_FALSE(TrackEnvelope_IsKindShown(ENVKIND_VOLUME, nullptr));
    // A hidden lane takes no clicks: the double-click adds nothing.
    DoubleClick(X(12 * kSecond), MidY(upper_));
    EXPECT_EQ(2, Envelope_GetCount(Volume()));
    Command(ID_VIEW_ENVELOPE_TRACK_VOLUME);
    EXPECT_TRUE(TrackEnvelope_IsKindShown(ENVKIND_VOLUME, nullptr));
    // Inserting a hidden kind that the track has only shows it again.
    Command(ID_VIEW_ENVELOPE_TRACK_VOLUME);
    Command(ID_INSERT_ENVELOPE_TRACK_VOLUME);
    EXPECT_TRUE(TrackEnvelope_IsKindShown(ENVKIND_VOLUME, nullptr));
    EXPECT_EQ(2, Envelope_GetCount(Volume()));
}


std::vector<std::wstring> s_Texts;
UINT s_MenuAnswer;

UINT ReadMenu(HMENU menu, UINT, int, int, HWND)
{
    s_Texts.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[96] = {};
        GetMenuStringW(menu, (UINT)i, text, 96, MF_BYPOSITION);
        if (text[0])
            s_Texts.push_back(text);
    }
    return s_MenuAnswer;
}

// A point's menu names its values by what they mean for the kind.
TEST_F(EnvelopeLanes, ThePointMenuNamesTheValuesOfTheKind)
{
    Command(ID_INSERT_ENVELOPE_TRACK_VOLUME);
    Command(ID_INSERT_ENVELOPE_TRACK_PAN);
    Command(ID_EDIT_TOOL_ENVELOPE);
    auto* saved = g_TrackViewTrackPopup;
    g_TrackViewTrackPopup = ReadMenu;
    struct tCASE {
        int32_t kind;
        std::vector<std::wstring> first;   // the value items, in the menu's order
    } const cases[] = {
        {ENVKIND_VOLUME, {L"Set to &6.0 dB", L"Set to &0.0 dB", L"Set to -&Inf dB"}},
        {ENVKIND_PAN, {L"Set to &Left", L"Set to &Center", L"Set to &Right"}},
    };
    for (const tCASE& c : cases) {
        tENVELOPE* e = EnvelopeSet_Find(Set(), c.kind);
        ASSERT_NE(nullptr, e);
        const POINT p = EnvelopeSet_PointToPixel(Set(), e, 0, 1);
        // Set to the maximum through the named item.
        s_MenuAnswer = ID_ENVELOPE_SET_MAXIMUM;
        Mouse(WM_RBUTTONDOWN, p.x + 1, p.y, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, p.x + 1, p.y, 0);
        Paint();
        ASSERT_GE(s_Texts.size(), 3u);
        EXPECT_EQ(c.first, std::vector<std::wstring>(s_Texts.begin(), s_Texts.begin() + 3)) << c.kind;
        EXPECT_FLOAT_EQ(e->fMax, Envelope_Points(e)[0].fValue) << c.kind;
    }
    g_TrackViewTrackPopup = saved;
}


// Entering the Envelope tool selects the focused track's points inside the time selection, and
// Delete then takes them.
TEST_F(EnvelopeLanes, EnteringTheToolSelectsThePointsInTheTimeSelection)
{
    Command(ID_INSERT_ENVELOPE_TRACK_VOLUME);
    {
        CProjectLock hold(project_, 1);
        for (int64_t t : {4 * kSecond, 8 * kSecond, 12 * kSecond})
            EnvelopeSet_AddPointAtTime(Set(), Volume(), t);
    }
    ASSERT_EQ(4, Envelope_GetCount(Volume()));
    TrackView_SetSelectionEx(View(), 3 * kSecond, 6 * kSecond, 0);
    Command(ID_EDIT_TOOL_ENVELOPE);
    EXPECT_EQ(1u, Set()->dwSelFirst);
    EXPECT_EQ(2u, Set()->dwSelCount);
    SendMessageW(View()->hwnd, WM_CLEAR, 0, 0);
    Paint();
    ASSERT_EQ(2, Envelope_GetCount(Volume()));
    EXPECT_EQ(12 * kSecond, Envelope_Points(Volume())[1].nTime);
    // Leaving the tool forgets the selection.
    Command(ID_EDIT_TOOL_NORMAL);
    EXPECT_EQ(0u, Set()->dwSelCount);
}


// Ctrl drags a point's value in fine steps (a thousandth of the range a pixel) and holds its time;
// Alt holds the value and moves the time alone.
TEST_F(EnvelopeLanes, CtrlDragsInFineStepsAndAltHoldsTheValue)
{
    Command(ID_INSERT_ENVELOPE_TRACK_VOLUME);
    Command(ID_EDIT_TOOL_ENVELOPE);
    DoubleClick(X(8 * kSecond), At(0).y);
    ASSERT_EQ(2, Envelope_GetCount(Volume()));
    const tNKENVELOPE_PT before = Envelope_Points(Volume())[1];
    const POINT p = At(1);
    SetKeys(true, false, false);
    Drag(p.x, p.y, p.x + 30, p.y - 20, MK_CONTROL);
    SetKeys(false, false, false);
    const tNKENVELOPE_PT fine = Envelope_Points(Volume())[1];
    EXPECT_EQ(before.nTime, fine.nTime) << "the time is held";
    EXPECT_NEAR(before.fValue + 20 * 0.001 * (Volume()->fMax - Volume()->fMin), fine.fValue, 1e-4);
    // Alt: the time moves, the value stays.
    SetKeys(false, false, true);
    Drag(At(1).x, At(1).y, At(1).x + 30, At(1).y - 20);
    SetKeys(false, false, false);
    const tNKENVELOPE_PT held = Envelope_Points(Volume())[1];
    EXPECT_FLOAT_EQ(fine.fValue, held.fValue);
    EXPECT_NEAR((double)(fine.nTime + PixelTime(30)), (double)held.nTime, (double)PixelTime(1));
}


// The lane is drawn over the track's row: the line and its point handles in the volume colour,
// the row's own colour away from them.
TEST_F(EnvelopeLanes, TheLaneIsDrawnOverTheTracksRow)
{
    Command(ID_INSERT_ENVELOPE_TRACK_VOLUME);
    Command(ID_EDIT_TOOL_ENVELOPE);
    DoubleClick(X(8 * kSecond), At(0).y);
    DoubleClick(X(16 * kSecond), At(0).y);
    const POINT p = At(2);
    Drag(p.x, p.y, p.x, p.y - 15);
    ASSERT_GT(Envelope_Points(Volume())[2].fValue, 1.0f);
    frametest::ViewPicture picture(View());
    picture.Paint();
    const COLORREF line = EnvelopeColors_Get(EnvelopeKind_ColourIndex(ENVKIND_VOLUME), 0) & 0xffffff;
    // Past the last point the line runs level at its height, on empty track space.
    const int x = X(18 * kSecond), y = At(2).y;
    int onLine = 0;
    for (int dy = -1; dy <= 1; ++dy)
        onLine += picture.At(x, y + dy) == line;
    EXPECT_GT(onLine, 0);
    EXPECT_NE(line, picture.At(x, y + 8)) << "below the line is the row";
    picture.Shot("TOVIN_ENVELOPE_LANES_SHOT");
}

} // namespace
