// The surround pan control of 5.1 projects on the audio track headers and the bus headers: the
// field's positions and the number pad, where the control lies and what it stands for, a drag as
// one undo step with Esc putting it back, the keys, following automation, and the Film model.
#include "track_headers_fixture.h"
#include "bus_rows_fixture.h"

#include <math.h>

#include "audio/mix/audio_pan.h"
#include "editing/event_menu.h"
#include "model/bus_routing.h"
#include "model/param_set.h"
#include "mixer/mixer.h"
#include "mixer/surround_panner.h"
#include "model/surround_envelopes.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/surround_rows.h"
#include "tracks/bus_surround_rows.h"
#include "tracks/header_sliders.h"
#include "tracks/keyframe_rows.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "model/keyframe_lanes.h"
#include "tracks/surround_pan.h"
#include "view_picture.h"

namespace {

// Tests the surround pan control from its bare geometry up to real mouse and key messages. The
// first test calls the field's functions without a window; the two fixtures then switch the
// project's master to 5.1, one for track headers and one for bus headers. Tests press, drag or
// type at points taken from the control's rectangle, flush, and read the result from the parameter
// set and the undo stack. Undo and Esc are followed by fetching tracks or parameter sets again,
// and pauses longer than the double-click time keep separate presses from merging into a
// double-click.
bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

TEST(SurroundPanField, PositionsOfTheFieldThePadAndTheControlsSize)
{
    // A square of 55 pixels, a size the control really takes, placed off the origin so that a
    // forgotten left or top shows up.
    const RECT r = {10, 20, 65, 75};
    // Round trips within one pixel's worth; front at the top, left at the left.
    const double pixel = 2.0 / (r.right - r.left - 7);
    // The range from -1 to 1 spreads over 55 - 7 = 48 pixels, so one pixel is worth about 0.042.
    struct { double x, y; } const points[] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}, {0, 0}, {0.5, -0.25}, {-0.3, 0.8}};
    for (const auto& p : points) {
        const POINT at = SurroundPan_PointOfPos(r, p.x, p.y);
        EXPECT_TRUE(at.x > r.left && at.x < r.right && at.y > r.top && at.y < r.bottom);
        double x, y;
        SurroundPan_PosAtPoint(r, at.x, at.y, false, &x, &y);
        EXPECT_NEAR(p.x, x, pixel) << p.x << "," << p.y;
        EXPECT_NEAR(p.y, y, pixel) << p.x << "," << p.y;
    }
    // The depth runs against the screen's y axis: front, +1, has the smaller y.
    EXPECT_LT(SurroundPan_PointOfPos(r, 0, 1).y, SurroundPan_PointOfPos(r, 0, -1).y);
    EXPECT_LT(SurroundPan_PointOfPos(r, -1, 0).x, SurroundPan_PointOfPos(r, 1, 0).x);
    // Beyond the field: held to its corner, or (Film) to the circle.
    double x, y;
    SurroundPan_PosAtPoint(r, r.left - 50, r.top - 50, false, &x, &y);
    EXPECT_DOUBLE_EQ(-1.0, x);
    EXPECT_DOUBLE_EQ(1.0, y);
    // The point lies on the diagonal, so the circle holds it where both coordinates have the size
    // of the square root of 0.5, about 0.707.
    SurroundPan_PosAtPoint(r, r.left - 50, r.top - 50, true, &x, &y);
    EXPECT_NEAR(-sqrt(0.5), x, 1e-9);
    EXPECT_NEAR(sqrt(0.5), y, 1e-9);
    // The pad as seen from above, and its key commands.
    struct { int key; bool taken; double x, y; } const keys[] = {
        {7, true, -1, 1}, {8, true, 0, 1}, {9, true, 1, 1}, {4, true, -1, 0}, {5, true, 0, 0}, {6, true, 1, 0},
        {1, true, -1, -1}, {2, true, 0, -1}, {3, true, 1, -1}, {SURROUNDKEY_FIRST, true, -1, -1},
        {SURROUNDKEY_LAST, true, 1, 1}, {0, false, 0, 0}, {10, false, 0, 0}, {SURROUNDKEY_LAST + 1, false, 0, 0},
    };
    for (const auto& k : keys) {
        // 9 lies outside the field, so a coordinate that the function failed to write would be
        // noticed.
        x = y = 9;
        EXPECT_EQ(k.taken, SurroundPan_KeyPos(k.key, &x, &y)) << k.key;
        if (k.taken) {
            EXPECT_EQ(k.x, x) << k.key;
            EXPECT_EQ(k.y, y) << k.key;
        }
    }
    // Only the number pad's digits 1 to 9 count. Its 0 and the 5 of the main keyboard both give 0,
    // which SurroundPan_KeyPos refuses as a key.
    EXPECT_EQ(5, SurroundPan_KeyOfVirtualKey(VK_NUMPAD5));
    EXPECT_EQ(0, SurroundPan_KeyOfVirtualKey(VK_NUMPAD0));
    EXPECT_EQ(0, SurroundPan_KeyOfVirtualKey('5'));
    // The column is at most 73 wide; the square odd, in the column, as tall as the row allows.
    EXPECT_EQ(55, SurroundPan_ColumnWidth(0, 57));
    EXPECT_EQ(73, SurroundPan_ColumnWidth(0, 300));
    EXPECT_EQ(0, SurroundPan_ColumnWidth(0, 1));
    // The smaller of width and height decides: 40 pixels of height leave 39, a width of 20 is
    // brought down to the odd 19, and 16 pixels of height are too few for a control, which gives
    // an empty square.
    struct { int width, top, bottom, side; } const sizes[] = {{55, 0, 90, 55}, {55, 0, 40, 39}, {73, 10, 100, 73},
                                                             {55, 0, 16, 0}, {20, 0, 90, 19}};
    for (const auto& s : sizes) {
        // 200 is the right edge of the column, which reaches left from there by the given width.
        // The square starts one pixel below the row's top.
        const RECT c = SurroundPan_ControlRect(200, s.width, s.top, s.bottom);
        EXPECT_EQ(s.side, c.right - c.left) << s.width << " " << s.bottom;
        EXPECT_EQ(c.right - c.left, c.bottom - c.top);
        if (s.side) {
            EXPECT_GE(c.left, 200 - s.width);
            EXPECT_LE(c.right, 200);
            EXPECT_EQ(s.top + 1, c.top);
        }
    }
}

class SurroundTrackHeaders : public TrackHeadersFrame {
protected:
    void SetUp() override
    {
        TrackHeadersFrame::SetUp();
        // The mode is written straight into the project, so the headers need the repaint that
        // follows to take up their 5.1 layout.
        project_->audio.nMasterMode = NKMIXER_51;
        Paint();
    }
    // Hides the base fixture's Control, which finds the other header controls by ID; a test that
    // needs that one has to name TrackHeadersFrame.
    RECT Control(tTRACK* t) { return TrackList_SurroundPanRect(View(), t, Header(t)); }
    POINT At(tTRACK* t, double x, double y) { return SurroundPan_PointOfPos(Control(t), x, y); }
    // Reads the static value, the one the mouse and the pad set, as opposed to what an envelope
    // gives at the cursor.
    static float Value(tTRACK* t, int32_t type) { return static_cast<CParamSet*>(t->pParamSet)->GetValue(type, 0); }
    static float PanX(tTRACK* t) { return Value(t, PARAM_PAN_STATIC); }
    static float PanY(tTRACK* t) { return Value(t, PARAM_SURROUNDY_STATIC); }
};

TEST_F(SurroundTrackHeaders, TheControlStandsForThePanOfATrackRoutedToTheMaster)
{
    tTRACKVIEW* view = View();
    const RECT header = Header(upper_);
    const RECT c = Control(upper_);
    ASSERT_FALSE(Empty(c));
    EXPECT_EQ(c.right - c.left, c.bottom - c.top) << "a square";
    EXPECT_GE(c.right - c.left, 43);
    EXPECT_LE(c.right, header.right - 5);
    EXPECT_GE(c.top, header.top);
    EXPECT_EQ(TLHP_SURROUNDPAN, Part((c.left + c.right) / 2, (c.top + c.bottom) / 2));
    // In 5.1 the control stands for the pan slider; the volume slider stays, shorter.
    EXPECT_TRUE(Empty(Slider(upper_, 1))) << "no pan slider";
    // The slider is taken while in 5.1; further down the same slider in stereo must reach beyond
    // the left edge of c, which still holds the 5.1 rectangle.
    const RECT fader = Slider(upper_, 0);
    ASSERT_FALSE(Empty(fader));
    EXPECT_LE(fader.right, c.left) << "the volume slider ends before the column";
    // Two pixels inside the right end must still hit the fader, so the shortened slider answers
    // over its whole length.
    EXPECT_EQ(TLH_FADER, Part(fader.right - 2, Centre(fader).y));
    project_->audio.nMasterMode = NKMIXER_STEREO;
    Paint();
    EXPECT_TRUE(Empty(Control(upper_)));
    EXPECT_FALSE(Empty(Slider(upper_, 1))) << "the pan slider is back";
    EXPECT_GT(Slider(upper_, 0).right, c.left) << "the volume slider takes the column back";
    (void)header;
    // Who gets a control: routed to the master and not to the LFE alone, in 5.1.
    struct Case {
        const char* label;
        int32_t bus, speakers, mode;
        bool control, column, area;   // area: the pan area ("LFE" without a control) is a part
    } const cases[] = {
        {"to the master", 0, 0x37, NKMIXER_51, true, true, true},
        {"to a bus", 1, 0x37, NKMIXER_51, false, true, false},
        {"to the LFE alone", 0, 0x8, NKMIXER_51, false, true, true},
        {"stereo", 0, 0x37, NKMIXER_STEREO, false, false, false},
    };
    // The cases probe the spot where the control was at first, even when a case has no control.
    // The mask 0x37 leaves out just the LFE's bit, 0x8. The column depends on the mode alone, so
    // headers stay aligned whatever a track is routed to.
    for (const Case& k : cases) {
        // These fields are set directly, without an undo step or a change notice, so each case
        // repaints before it looks.
        upper_->block.audio.nOutputBus = k.bus;
        upper_->block.audio.nSpeakerMask = k.speakers;
        project_->audio.nMasterMode = k.mode;
        Paint();
        EXPECT_EQ(k.control, TrackList_HasSurroundPan(view, upper_)) << k.label;
        EXPECT_EQ(k.column, TrackList_ReservesSurroundColumn(view, upper_)) << k.label;
        EXPECT_EQ(k.area, Part((c.left + c.right) / 2, (c.top + c.bottom) / 2) == TLHP_SURROUNDPAN) << k.label;
    }
    EXPECT_FALSE(TrackList_HasSurroundPan(view, nullptr));
}

TEST_F(SurroundTrackHeaders, ADragIsOneStepEscPutsItBackAndADoubleClickCentres)
{
    const uint32_t steps = UndoCount();
    // The puck grabbed at the centre and pulled past the front-left corner.
    POINT from = At(upper_, 0, 0);
    const RECT c = Control(upper_);
    // The end lies 20 pixels outside the control on both axes, so the values must be held at
    // exactly -1 and 1, with no rounding to a pixel.
    Drag(from.x, from.y, c.left - 20, c.top - 20);
    EXPECT_FLOAT_EQ(-1.0f, PanX(upper_));
    EXPECT_FLOAT_EQ(1.0f, PanY(upper_));
    EXPECT_FLOAT_EQ(0.0f, PanX(lower_)) << "the other track keeps its pan";
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(93, TopKind()) << "Track Surround Pan Position";
    EXPECT_EQ(nullptr, GetCapture());
    // Undo brings both coordinates back.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_FLOAT_EQ(0.0f, PanX(upper_));
    EXPECT_FLOAT_EQ(0.0f, PanY(upper_));
    // Esc while dragging: the position of the press comes back, no step.
    Sleep(GetDoubleClickTime() + 20);
    from = At(upper_, 0, 0);
    // Hold leaves the button down, so the new position can be checked while the drag is still
    // running and Esc has something to cancel.
    Hold(from.x, from.y, c.right - 6, c.bottom - 6);
    EXPECT_GT(PanX(upper_), 0.5f);
    EXPECT_LT(PanY(upper_), -0.5f);
    SendMessageW(View()->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    // Esc restores the state before the press, so the track is fetched again from the project's
    // list before its values are read.
    upper_ = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];
    EXPECT_FLOAT_EQ(0.0f, PanX(upper_));
    EXPECT_FLOAT_EQ(0.0f, PanY(upper_));
    // The undo above took its step off the count, so a cancelled drag must leave the number the
    // test began with.
    EXPECT_EQ(steps, UndoCount());
    EXPECT_EQ(nullptr, GetCapture());
    // A click on the puck without moving writes nothing; a press elsewhere brings it there.
    Sleep(GetDoubleClickTime() + 20);
    from = At(upper_, 0, 0);
    // The puck is already under the mouse, so the press changes no value and must leave neither a
    // step nor a capture behind.
    Mouse(WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, from.x, from.y);
    Flush();
    upper_ = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];
    EXPECT_EQ(steps, UndoCount());
    EXPECT_EQ(nullptr, GetCapture());
    Sleep(GetDoubleClickTime() + 20);
    const POINT right = At(upper_, 1, 0);
    Mouse(WM_LBUTTONDOWN, right.x, right.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, right.x, right.y);
    Flush();
    // A mouse point can only name whole pixels, so the value is near 1 and not exact, unlike a
    // drag that is held at the edge.
    EXPECT_NEAR(1.0, PanX(upper_), 0.05);
    EXPECT_NEAR(0.0, PanY(upper_), 0.05);
    EXPECT_EQ(steps + 1, UndoCount());
    // A double-click: back to the centre.
    Mouse(WM_LBUTTONDBLCLK, right.x, right.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, right.x, right.y);
    Flush();
    EXPECT_FLOAT_EQ(0.0f, PanX(upper_));
    EXPECT_FLOAT_EQ(0.0f, PanY(upper_));
    // The double-click message follows a complete click that made its own step, hence two steps
    // more than before that click.
    EXPECT_EQ(steps + 2, UndoCount());
}

// A drag on one of several selected tracks' controls moves every selected track's pan by the
// same amount from its own place (held inside the field), in one undo step; Esc puts all back.
TEST_F(SurroundTrackHeaders, ADragOnASelectedTrackMovesEverySelectedTracksPanByAsMuch)
{
    // The lower track starts away from the centre, so moving it by the same amount can be told
    // from setting it to the same position.
    SurroundPan_SetPosition(static_cast<CParamSet*>(lower_->pParamSet), 0, 0.25, -0.25);
    for (tTRACK* t : {upper_, lower_})
        Track_SetFlags(t, TRKF_SELECTED, TRKF_SELECTED);
    Flush();
    const uint32_t steps = UndoCount();
    const POINT from = At(upper_, 0, 0), to = At(upper_, -0.5, 0.5);
    Drag(from.x, from.y, to.x, to.y);
    tTRACK** tracks = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems);
    upper_ = tracks[0];
    lower_ = tracks[1];
    // The distance is read back from the dragged track because the mouse moves in whole pixels. If
    // it comes to -0.5, the lower track must go from 0.25 to -0.25.
    const float dx = PanX(upper_), dy = PanY(upper_);
    EXPECT_LT(dx, -0.3f);
    EXPECT_GT(dy, 0.3f);
    EXPECT_NEAR(0.25 + dx, PanX(lower_), 0.001) << "moved from its own place";
    EXPECT_NEAR(-0.25 + dy, PanY(lower_), 0.001);
    EXPECT_EQ(steps + 1, UndoCount()) << "one step for both";
    // A single undo has to bring back both tracks, which also shows that the step holds the second
    // one's old value and not the centre.
    ASSERT_EQ(NK_S_OK, Undo());
    tracks = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems);
    EXPECT_FLOAT_EQ(0.0f, PanX(tracks[0]));
    EXPECT_FLOAT_EQ(0.25f, PanX(tracks[1]));
    EXPECT_FLOAT_EQ(-0.25f, PanY(tracks[1]));
    // Past the field's edge each stays inside it; Esc brings both back without a step.
    upper_ = tracks[0];
    lower_ = tracks[1];
    Sleep(GetDoubleClickTime() + 20);
    const RECT c = Control(upper_);
    const POINT centre = At(upper_, 0, 0);
    Hold(centre.x, centre.y, c.right + 30, c.bottom + 30);
    // The lower track starts at 0.25 and is pulled by about 1 or more, which would take it past
    // the edge, so it stops at 1 and -1.
    EXPECT_FLOAT_EQ(1.0f, PanX(lower_)) << "held at the edge";
    EXPECT_FLOAT_EQ(-1.0f, PanY(lower_));
    SendMessageW(View()->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    tracks = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems);
    EXPECT_FLOAT_EQ(0.25f, PanX(tracks[1]));
    EXPECT_FLOAT_EQ(-0.25f, PanY(tracks[1]));
    EXPECT_EQ(steps, UndoCount());
}

TEST_F(SurroundTrackHeaders, TheNumberPadSetsTheFocusedTracksPosition)
{
    tTRACKVIEW* view = View();
    // A click on the lower header's number focuses it and the headers' column.
    const POINT number = Centre(TrackHeadersFrame::Control(lower_, TLH_NUMBER));
    Mouse(WM_LBUTTONDOWN, number.x, number.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, number.x, number.y);
    Flush();
    // The pad works on the focused track while the headers' column has the focus, so nothing below
    // would mean anything without these two.
    ASSERT_EQ(TVP_TRACKLIST, view->focusPane);
    ASSERT_EQ(lower_->nListIndex, view->mainExt->focusTrack);
    const uint32_t steps = UndoCount();
    // The keys arrive by two routes, as key messages and as a command from the key table.
    // SURROUNDKEY_FIRST stands for pad 1, so adding 7 gives pad 8.
    struct { const char* label; bool command; int key; float x, y; } const cases[] = {
        {"pad 7: front left", false, VK_NUMPAD7, -1, 1},
        {"pad 3: rear right", false, VK_NUMPAD3, 1, -1},
        {"command of pad 8: front centre", true, SURROUNDKEY_FIRST + 7, 0, 1},
        {"pad 5: centre", false, VK_NUMPAD5, 0, 0},
    };
    uint32_t n = 0;
    for (const auto& k : cases) {
        if (k.command)
            TrackView_KeyDispatchCommand(view, k.key, 0, 0);
        else
            SendMessageW(view->hwnd, WM_KEYDOWN, k.key, 0);
        Flush();
        EXPECT_FLOAT_EQ(k.x, PanX(lower_)) << k.label;
        EXPECT_FLOAT_EQ(k.y, PanY(lower_)) << k.label;
        EXPECT_FLOAT_EQ(0.0f, PanX(upper_)) << k.label;
        // No two neighbouring cases set the same position, so each one is a real change and must
        // add exactly one step.
        EXPECT_EQ(steps + ++n, UndoCount()) << "one step each: " << k.label;
    }
    // In stereo the pad is not the control's: the pan stays.
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_NUMPAD7, 0);
    Flush();
    project_->audio.nMasterMode = NKMIXER_STEREO;
    // Pad 7 has just put the pan at -1. Pad 9 would make it 1, so a key wrongly taken in stereo
    // could not go unnoticed.
    const float before = PanX(lower_);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_NUMPAD9, 0);
    Flush();
    EXPECT_FLOAT_EQ(before, PanX(lower_));
}

TEST_F(SurroundTrackHeaders, ItFollowsAutomationCannotBeMovedWhileReadingAndFilmKeepsItOnTheCircle)
{
    tTRACKVIEW* view = View();
    CParamSet* set = static_cast<CParamSet*>(upper_->pParamSet);
    {
        // The envelopes are created under the project lock, and the block lets go of it before
        // anything is painted.
        CProjectLock hold(project_, 1);
        // Over ten seconds the pan runs from left to right and the depth from front to rear. At
        // 2.5 s the two stand at -0.5 and 0.5, at 5 s both at 0.
        const tNKENVELOPE_PT pan[2] = {{0, -1.0f, ENVCURVE_LINEAR, {}, 0, 0}, {10 * kSecond, 1.0f, 0, {}, 0, 0}};
        const tNKENVELOPE_PT depth[2] = {{0, 1.0f, ENVCURVE_LINEAR, {}, 0, 0}, {10 * kSecond, -1.0f, 0, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&upper_->envelopes, 0, ENVSET_SPAN_TRACK, -1.0f, 1.0f, 0.0f,
                                                      ENVKIND_PAN, 2, pan));
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&upper_->envelopes, 0, ENVSET_SPAN_TRACK, -1.0f, 1.0f, 0.0f,
                                                      ENVKIND_SURROUNDPAN, 2, depth));
    }
    // In this state the control shows the envelopes' values and refuses edits. Without it the
    // static pan would be shown.
    set->SetAutomationState(AUTOSTATE_READ);
    Track_SetFlags(upper_, TRKF_AUTOMATIONUI, TRKF_AUTOMATIONUI);
    Paint();
    for (int64_t t : {2 * kSecond + kSecond / 2, 5 * kSecond, 8 * kSecond}) {
        TrackView_PlaceCursor(view, t, 0);
        // The return value counts the controls that changed; others on the header may follow
        // automation too, hence at least one.
        EXPECT_GE(TrackList_UpdateAutomatedControls(view, t, 0), 1) << t;
        double x, y;
        TrackList_SyncSurroundPan(view, upper_, &x, &y);
        EXPECT_NEAR(ParamSet_GetEnvelopeValueAt(set, PARAM_PAN, 0, t), x, 1e-5) << t;
        EXPECT_NEAR(ParamSet_GetEnvelopeValueAt(set, PARAM_SURROUNDY, 0, t), y, 1e-5) << t;
    }
    // Reading, the control does not move under the mouse or the pad.
    const uint32_t steps = UndoCount();
    const RECT c = Control(upper_);
    Drag((c.left + c.right) / 2, (c.top + c.bottom) / 2, c.left, c.top);
    // The focus is set directly, so the key fails because the track is reading and not for want of
    // a focused track.
    view->mainExt->focusTrack = upper_->nListIndex;
    TrackList_SurroundPanKey(view, upper_, 9);
    EXPECT_EQ(steps, UndoCount());
    // The Film model: a corner of the envelopes shows on the circle.
    upper_->block.audio.nPanType = PANTYPE_FILM;
    // At the start the envelopes are in the corner (-1, 1), which has a length of about 1.41. Film
    // shows it at length 1 with both signs kept.
    TrackView_PlaceCursor(view, 0, 0);
    double x, y;
    TrackList_SyncSurroundPan(view, upper_, &x, &y);
    EXPECT_NEAR(1.0, hypot(x, y), 1e-6);
    EXPECT_EQ(ParamSet_GetEnvelopeValueAt(set, PARAM_PAN, 0, 0) < 0, x < 0);
    EXPECT_EQ(ParamSet_GetEnvelopeValueAt(set, PARAM_SURROUNDY, 0, 0) < 0, y < 0);
    // The change handler's refresh repaints the controls alone.
    UpdateWindow(view->hwnd);
    // Clears what is still to be painted, so the update rectangle read below can come only from
    // the refresh.
    ValidateRect(view->hwnd, nullptr);
    // Both tracks have a control in 5.1, so the count is 2 although only one of them has
    // envelopes.
    EXPECT_EQ(2, TrackList_RefreshSurroundPans(view));
    RECT update;
    ASSERT_TRUE(GetUpdateRect(view->hwnd, &update, FALSE));
    EXPECT_GE(update.left, c.left);
    EXPECT_LE(update.right, c.right);
    project_->audio.nMasterMode = NKMIXER_STEREO;
    EXPECT_EQ(0, TrackList_RefreshSurroundPans(view));
}

TEST_F(SurroundTrackHeaders, ItsKeyframeRowsLieUnderTheEventsAndDragBothCoordinatesAsOneStep)
{
    tTRACKVIEW* view = View();
    {
        CProjectLock hold(project_, 1);
        // Pan and depth get points at the same times, 0 and 4 s, and so count as two keyframes of
        // one position.
        const tNKENVELOPE_PT x[2] = {{0, 0.0f, ENVCURVE_LINEAR, {}, 0, 0}, {4 * kSecond, 0.5f, 0, {}, 0, 0}};
        const tNKENVELOPE_PT one[1] = {{0, 0.5f, 0, {}, 0, 0}};
        for (int32_t kind : {ENVKIND_PAN, ENVKIND_SURROUNDPAN})
            ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&upper_->envelopes, 0, ENVSET_SPAN_TRACK, -1, 1, 0, kind, 2, x));
        for (int32_t kind : {ENVKIND_CENTER, ENVKIND_SMOOTHNESS})
            ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&upper_->envelopes, 0, ENVSET_SPAN_TRACK, 0, 1, 0, kind, 1, one));
    }
    // Four envelopes make three lanes: position, which joins pan and depth, then centre and
    // smoothness.
    ASSERT_EQ(3, Track_GetKeyframeLaneSummary(upper_, 1, nullptr));
    EXPECT_EQ(0, Track_GetKeyframeLaneSummary(lower_, 1, nullptr));
    // The row is made tall enough to hold the control with the lanes below it.
    upper_->nHeight = 140;
    Track_SetFlags(upper_, TRKF_KEYFRAMELANES, TRKF_KEYFRAMELANES);
    Paint();
    const RECT lanes = KeyframeRows_GetRect(view, upper_);
    ASSERT_GT(lanes.bottom, lanes.top);
    EXPECT_LE(Control(upper_).bottom, lanes.top) << "the control stays above the lanes";
    // The position keyframe at 4 s, 40 pixels right: both coordinates move; one step.
    const int y = lanes.top + 1 + KeyframeStrip_GetRowHeight(1) / 2;
    const uint32_t steps = UndoCount();
    Drag(X(4 * kSecond), y, X(4 * kSecond) + 40, y);
    // Captures by reference, so it follows upper_ when that is fetched again after Esc. Index 1 is
    // the later keyframe, the one being dragged.
    auto timeOf = [&](int32_t kind) {
        return Envelope_Points(EnvelopeSet_Find(&upper_->envelopes, kind))[1].nTime;
    };
    // The mouse moves in whole pixels, so the new time may be off by one pixel's worth. The pan
    // and the depth, however, must agree exactly, or they would fall apart into two keyframes.
    EXPECT_NEAR((double)(4 * kSecond + PixelTime(40)), (double)timeOf(ENVKIND_PAN), (double)PixelTime(1));
    EXPECT_EQ(timeOf(ENVKIND_PAN), timeOf(ENVKIND_SURROUNDPAN));
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(73, TopKind()) << "Move Keyframe";
    // Esc during a drag puts it back.
    Sleep(GetDoubleClickTime() + 20);
    const int64_t before = timeOf(ENVKIND_PAN);
    Hold(X(before), y, X(before) + 60, y);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    upper_ = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];
    EXPECT_EQ(before, timeOf(ENVKIND_PAN));
    EXPECT_EQ(steps + 1, UndoCount());
    // A double-click on the centre level's lane adds a keyframe there.
    Sleep(GetDoubleClickTime() + 20);
    // One and a half row heights down is the middle of the second lane.
    const int yc = lanes.top + 1 + KeyframeStrip_GetRowHeight(1) * 3 / 2;
    Mouse(WM_LBUTTONDBLCLK, X(8 * kSecond), yc, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, X(8 * kSecond), yc, 0);
    Flush();
    // The envelope began with one point, so the double-click adds exactly one.
    EXPECT_EQ(2, Envelope_GetCount(EnvelopeSet_Find(&upper_->envelopes, ENVKIND_CENTER)));
    EXPECT_EQ(steps + 2, UndoCount());
    EXPECT_EQ(71, TopKind()) << "Insert Keyframe";
}

// The menu the control last showed and the command a test answers with.
struct tPANMENU {
    // 0 stands for a menu closed without a choice.
    UINT answer = 0;
    bool surroundChecked = false, lfeChecked = false, panTypeGreyed = false, pannerGreyed = false;
    // The command ID of the checked pan model, or 0 when none is checked.
    UINT modelChecked = 0;
} s_PanMenu;

// Takes the place of the popup call through g_TrackViewTrackPopup. It notes the checks and greyed
// items as the menu opens, before the command has any effect, and returns the prepared answer as
// if a user had picked it, so the test never waits for input.
UINT AnswerPanMenu(HMENU menu, UINT, int, int, HWND)
{
    s_PanMenu.surroundChecked = (GetMenuState(menu, SURROUNDCMD_SURROUND, MF_BYCOMMAND) & MF_CHECKED) != 0;
    s_PanMenu.lfeChecked = (GetMenuState(menu, SURROUNDCMD_LFEONLY, MF_BYCOMMAND) & MF_CHECKED) != 0;
    s_PanMenu.pannerGreyed = (GetMenuState(menu, SURROUNDCMD_PANNER, MF_BYCOMMAND) & MF_GRAYED) != 0;
    // The pan models are in a submenu, which has no command ID of its own and must be asked about
    // by position; it is the menu's last item.
    const int last = GetMenuItemCount(menu) - 1;
    s_PanMenu.panTypeGreyed = (GetMenuState(menu, (UINT)last, MF_BYPOSITION) & MF_GRAYED) != 0;
    s_PanMenu.modelChecked = 0;
    if (HMENU models = GetSubMenu(menu, last))
        for (UINT id = SURROUNDCMD_MODEL_FIRST; id <= SURROUNDCMD_MODEL_LAST; ++id)
            if (GetMenuState(models, id, MF_BYCOMMAND) & MF_CHECKED)
                s_PanMenu.modelChecked = id;
    return s_PanMenu.answer;
}

TEST_F(SurroundTrackHeaders, ItsMenuChoosesTheLfeAloneOrSurroundAndAPanModelAndCtrlClickTurnsASpeakerOff)
{
    tTRACKVIEW* view = View();
    g_TrackViewTrackPopup = AnswerPanMenu;
    const RECT c = Control(upper_);
    const POINT mid = {(c.left + c.right) / 2, (c.top + c.bottom) / 2};
    auto rightClick = [&](UINT answer) {
        // The old record is cleared first, so the flags seen afterwards come from this menu alone.
        s_PanMenu = tPANMENU{};
        s_PanMenu.answer = answer;
        Mouse(WM_RBUTTONDOWN, mid.x, mid.y, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, mid.x, mid.y);
        Flush();
    };
    const uint32_t steps = UndoCount();
    // The columns marked Before describe the menu as it opens, thus the result of the case above:
    // choosing the LFE alone leaves surround unchecked and the panner greyed in the second case. A
    // model of 0 means that the track keeps the one it began with.
    struct Case {
        const char* label;
        UINT answer;
        bool surroundBefore, greyedBefore;
        int32_t speakers, model;
        int32_t kind;
    } const cases[] = {
        {"LFE only", SURROUNDCMD_LFEONLY, true, false, 0x8, 0, 90},
        {"surround again", SURROUNDCMD_SURROUND, false, true, g_Prefs.defaultSpeakerMask, 0, 90},
        {"the Film model", SURROUNDCMD_MODEL_LAST, true, false, g_Prefs.defaultSpeakerMask, PANTYPE_FILM, 90},
    };
    // Kept from before the first command, because the first two cases must leave the model alone.
    const int32_t model = upper_->block.audio.nPanType;
    uint32_t n = 0;
    for (const Case& k : cases) {
        rightClick(k.answer);
        EXPECT_EQ(k.greyedBefore, s_PanMenu.pannerGreyed) << k.label << ": the panner, not for the LFE alone";
        EXPECT_EQ(k.surroundBefore, s_PanMenu.surroundChecked) << k.label;
        EXPECT_EQ(!k.surroundBefore, s_PanMenu.lfeChecked) << k.label;
        EXPECT_EQ(k.greyedBefore, s_PanMenu.panTypeGreyed) << k.label;
        EXPECT_EQ(k.speakers, upper_->block.audio.nSpeakerMask) << k.label;
        EXPECT_EQ(k.model ? k.model : model, upper_->block.audio.nPanType) << k.label;
        EXPECT_EQ(steps + ++n, UndoCount()) << k.label;
        EXPECT_EQ(k.kind, TopKind()) << k.label;
    }
    rightClick(0);
    // The Film choice of the last case shows as the check in the next menu, and closing that menu
    // without a choice adds no step.
    EXPECT_EQ((UINT)SURROUNDCMD_MODEL_LAST, s_PanMenu.modelChecked);
    EXPECT_EQ(steps + n, UndoCount()) << "no choice, no step";
    // Ctrl+click on the front-left speaker: the track stops feeding it, and starts again.
    const int32_t speakers = upper_->block.audio.nSpeakerMask;
    const POINT fl = SurroundPan_PointOfPos(c, -1, 1);
    // Makes sure the point really belongs to the front-left speaker; otherwise the Ctrl+click
    // below would test an ordinary press.
    ASSERT_EQ((uint32_t)PANSPK_FRONTLEFT, SurroundPan_SpeakerAt(c, fl.x, fl.y));
    Mouse(WM_LBUTTONDOWN, fl.x, fl.y, MK_LBUTTON | MK_CONTROL);
    Mouse(WM_LBUTTONUP, fl.x, fl.y, MK_CONTROL);
    Flush();
    // Just the speaker's own bit goes out of the mask; the others stay as they were.
    EXPECT_EQ(speakers & ~(int32_t)PANSPK_FRONTLEFT, upper_->block.audio.nSpeakerMask);
    EXPECT_EQ(96, TopKind()) << "Track Surround Pan Speaker Mutes";
    EXPECT_FLOAT_EQ(0.0f, PanX(upper_)) << "the puck stays";
    // Both clicks land on the same spot, so without the pause the second could count as a
    // double-click.
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDOWN, fl.x, fl.y, MK_LBUTTON | MK_CONTROL);
    Mouse(WM_LBUTTONUP, fl.x, fl.y, MK_CONTROL);
    Flush();
    EXPECT_EQ(speakers, upper_->block.audio.nSpeakerMask);
    // The hook is global and has to be taken out, or later tests would get this test's answers.
    g_TrackViewTrackPopup = nullptr;
    (void)view;
}

class SurroundBusHeaders : public BusRowsFrame {
protected:
    void SetUp() override
    {
        BusRowsFrame::SetUp();
        InstallEngineHooks();
        // Five rows of 50 need 250 pixels, so 300 keeps them all in sight.
        g_Prefs.busTrackRulerHeight = 300;
        project_->audio.nMasterMode = NKMIXER_51;
        TrackView_Relayout(View());
        Flush();
        SetPlainRows({50, 50, 50, 50, 50});
        // No menu may wait for a user here.
        g_TrackViewTrackPopup = [](HMENU, UINT, int, int, HWND) -> UINT { return 0; };
        Paint();
    }
    // The popup hook and the 5.1 mode are undone first, while the project that the base class
    // takes down still exists.
    void TearDown() override
    {
        g_TrackViewTrackPopup = nullptr;
        project_->audio.nMasterMode = NKMIXER_STEREO;
        BusRowsFrame::TearDown();
    }
    // Flushing comes first so that waiting changes reach the layout, and UpdateWindow then paints
    // at once instead of when the queue runs empty.
    void Paint()
    {
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    const RECT& List() { return View()->panes[TVP_TRACKLIST]->rect; }
    // The part's extent along a row's header (empty when it has none).
    RECT Find(int row, uint32_t part)
    {
        // Asks the hit test about every pixel of the row's header, so a part is found where the
        // mouse would find it and not where a layout claims it is. The result is the box around
        // all hits; the top is set by the first one because the scan runs downwards.
        BusTrack_LayoutRows(View());
        const tBUSROWRECT* rr = BusTrack_GetRowRect(View(), row);
        RECT r = {};
        bool any = false;
        for (int y = rr->lane.top; y < rr->full.bottom - 3; ++y)
            for (int x = List().left; x < List().right; ++x)
                if (BusTrack_HeaderHitTest(View(), List(), x, y, nullptr) == part) {
                    if (!any)
                        r = {x, y, x + 1, y + 1};
                    any = true;
                    r.left = std::min<LONG>(r.left, x);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = y + 1;
                }
        return r;
    }
    // Fetched from the row on each call, so a test can get the current set after Esc has restored
    // the strip.
    CParamSet* Params(int row) { return BusTrack_GetRow(project_, row, 1)->GetParamSet(); }
    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    int32_t TopKind()
    {
        int32_t kind = 0;
        UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), &kind);
        return kind;
    }
    void Drag(int x0, int y0, int x1, int y1, bool release = true)
    {
        Mouse(WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
        // Four equal moves, the last exactly on the end point: from 0 to 40 they are 10, 20, 30
        // and 40. Without a release the drag goes on, ready for Esc.
        for (int i = 1; i <= 4; ++i)
            Mouse(WM_MOUSEMOVE, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, MK_LBUTTON);
        if (release)
            Mouse(WM_LBUTTONUP, x1, y1);
        Flush();
    }
};

TEST_F(SurroundBusHeaders, BusesFeedingTheMasterHaveAControlAndEveryRowKeepsItsColumn)
{
    tTRACKVIEW* view = View();
    // Row 1 is the master, rows 2-5 the buses.
    EXPECT_FALSE(BusTrack_HasSurroundPanControl(view, 1));
    EXPECT_TRUE(Empty(Find(1, BUSHP_SURROUNDPAN)));
    // The master has no control but keeps the column free, so its solo button is the measure for
    // the buses' buttons.
    const RECT solo1 = Find(1, BUSCMD_SOLO);
    for (int row = 2; row <= 3; ++row) {
        EXPECT_TRUE(BusTrack_HasSurroundPanControl(view, row)) << row;
        const RECT c = Find(row, BUSHP_SURROUNDPAN);
        ASSERT_FALSE(Empty(c)) << row;
        EXPECT_NEAR(c.right - c.left, c.bottom - c.top, 1) << "a square";
        const RECT solo = Find(row, BUSCMD_SOLO);
        // The buttons stay in line across rows with and without a control, and end to the left of
        // it.
        EXPECT_EQ(solo1.left, solo.left) << "the buttons line up: " << row;
        EXPECT_LT(solo.right, c.left) << row;
    }
    BusTrack_SetHeaderTip(view, BUSHP_SURROUNDPAN, 2);
    EXPECT_STREQ(L"Surround Pan", view->tipText);
    // Stereo: no column, the buttons move right.
    project_->audio.nMasterMode = NKMIXER_STEREO;
    Paint();
    EXPECT_TRUE(Empty(Find(2, BUSHP_SURROUNDPAN)));
    EXPECT_GT(Find(2, BUSCMD_SOLO).left, solo1.left);
}

TEST_F(SurroundBusHeaders, ARightClickOnTheControlShowsTheStripsSurroundPanMenu)
{
    g_TrackViewTrackPopup = AnswerPanMenu;
    const RECT c = Find(2, BUSHP_SURROUNDPAN);
    ASSERT_FALSE(Empty(c));
    const POINT mid = {(c.left + c.right) / 2, (c.top + c.bottom) / 2};
    tMIXERSTRIP* strip = BusTrack_GetStripForRow(project_, 2, 1);
    const uint32_t steps = UndoCount();
    s_PanMenu = tPANMENU{};
    // The answer picks the model by its place in the submenu; the check below expects Film from
    // it.
    s_PanMenu.answer = SURROUNDCMD_MODEL_FIRST + 5;
    Mouse(WM_RBUTTONDOWN, mid.x, mid.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, mid.x, mid.y);
    Flush();
    EXPECT_TRUE(s_PanMenu.surroundChecked);
    EXPECT_FALSE(s_PanMenu.pannerGreyed);
    EXPECT_EQ(PANTYPE_FILM, strip->pEngine->GetPanType()) << "Film from Pan Type";
    EXPECT_EQ(steps + 1, UndoCount());
    // The LFE channel alone (the control shows "LFE" and takes no drag), then surround again.
    s_PanMenu.answer = SURROUNDCMD_LFEONLY;
    Mouse(WM_RBUTTONDOWN, mid.x, mid.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, mid.x, mid.y);
    Paint();
    // The strip is asked for again by its row instead of trusting the pointer taken before the
    // command.
    EXPECT_TRUE(MixerStrip_IsLfeOnly(BusTrack_GetStripForRow(project_, 2, 1)));
    EXPECT_EQ(steps + 2, UndoCount());
    // Taken just before the drag, so it must come back unchanged whatever the position was.
    const float x = Params(2)->GetValue(PARAM_PAN_STATIC, 0);
    Drag(mid.x, mid.y, c.left, c.top);
    EXPECT_EQ(x, Params(2)->GetValue(PARAM_PAN_STATIC, 0));
    EXPECT_EQ(steps + 2, UndoCount());
    // A fresh record, so the checks below show the menu as it opened with the LFE still chosen.
    s_PanMenu = tPANMENU{};
    s_PanMenu.answer = SURROUNDCMD_SURROUND;
    Mouse(WM_RBUTTONDOWN, mid.x, mid.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, mid.x, mid.y);
    Flush();
    EXPECT_TRUE(s_PanMenu.lfeChecked);
    EXPECT_TRUE(s_PanMenu.pannerGreyed) << "no panner while LFE only";
    EXPECT_FALSE(MixerStrip_IsLfeOnly(BusTrack_GetStripForRow(project_, 2, 1)));
}

TEST_F(SurroundBusHeaders, ADragIsOneStepOfTheStripEscPutsItBackAndThePadSetsIt)
{
    tTRACKVIEW* view = View();
    CParamSet* bus = Params(2);
    const RECT c = Find(2, BUSHP_SURROUNDPAN);
    ASSERT_FALSE(Empty(c));
    const uint32_t steps = UndoCount();
    const POINT centre = {(c.left + c.right) / 2, (c.top + c.bottom) / 2};
    // The drag ends 30 pixels beyond the bottom left corner, so both values are held at exactly
    // -1, which is rear left.
    Drag(centre.x, centre.y, c.left - 30, c.bottom + 30);
    EXPECT_FLOAT_EQ(-1.0f, bus->GetValue(PARAM_PAN_STATIC, 0));
    EXPECT_FLOAT_EQ(-1.0f, bus->GetValue(PARAM_SURROUNDY_STATIC, 0));
    EXPECT_FLOAT_EQ(0.0f, Params(3)->GetValue(PARAM_PAN_STATIC, 0)) << "the other buses keep theirs";
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_BUSSURROUNDPAN, TopKind());
    EXPECT_EQ(nullptr, GetCapture());
    // Pressing on the control also gives its row the focus.
    EXPECT_EQ(2, view->busRows.focusRow);
    // Esc while dragging puts it back without a step.
    Sleep(GetDoubleClickTime() + 20);
    const POINT puck = SurroundPan_PointOfPos(c, -1, -1);
    // Grabs the puck in the corner where the first drag left it and keeps the button down, so the
    // position moves before Esc takes it back.
    Drag(puck.x, puck.y, c.right + 30, c.top - 30, false);
    EXPECT_FLOAT_EQ(1.0f, bus->GetValue(PARAM_PAN_STATIC, 0));
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Flush();
    // Fetched again, because Esc restores the strip's earlier state.
    bus = Params(2);
    EXPECT_FLOAT_EQ(-1.0f, bus->GetValue(PARAM_PAN_STATIC, 0));
    EXPECT_FLOAT_EQ(-1.0f, bus->GetValue(PARAM_SURROUNDY_STATIC, 0));
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(nullptr, GetCapture());
    // The pad while the bus header has the focus; the master has no control to take it.
    // A click on the row's badge focuses it (the headers' column takes the keys).
    Sleep(GetDoubleClickTime() + 20);
    const RECT badge = Find(2, BUSHP_BADGE);
    ASSERT_FALSE(Empty(badge));
    Click(badge.left + 2, badge.top + 2);
    Flush();
    // Without the focus on this row the key below would have no bus to go to.
    ASSERT_TRUE(BusTrack_HasFocus(view));
    ASSERT_EQ(2, view->busRows.focusRow);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_NUMPAD9, 0);
    Flush();
    EXPECT_FLOAT_EQ(1.0f, bus->GetValue(PARAM_PAN_STATIC, 0));
    EXPECT_FLOAT_EQ(1.0f, bus->GetValue(PARAM_SURROUNDY_STATIC, 0));
    EXPECT_EQ(steps + 2, UndoCount());
    // 0 is no pad key and is not taken. In the next call the key is valid, but the focus is on the
    // master, which has no control.
    EXPECT_EQ(0, BusTrack_SurroundPanKey(view, 0));
    view->busRows.focusRow = 1;
    EXPECT_EQ(0, BusTrack_SurroundPanKey(view, 5));
}

TEST_F(SurroundBusHeaders, ControlsRepaintWhenTheirPositionChanges)
{
    tTRACKVIEW* view = View();
    const RECT c = Find(3, BUSHP_SURROUNDPAN);
    UpdateWindow(view->hwnd);
    // Clears the window's update region, so that what is read from it below comes from the control
    // alone.
    ValidateRect(view->hwnd, nullptr);
    EXPECT_EQ(0, BusTrack_UpdateAllSurroundPans(view, 0)) << "nothing moved";
    // The value is set behind the view's back. The update call has to notice it by comparing with
    // the position last shown, and a second call finds nothing more to do.
    Params(3)->SetValue(PARAM_SURROUNDY_STATIC, 0, 0, 0.5f);
    EXPECT_EQ(1, BusTrack_UpdateAllSurroundPans(view, 0));
    RECT update;
    ASSERT_TRUE(GetUpdateRect(view->hwnd, &update, FALSE));
    EXPECT_EQ(c.left, update.left);
    EXPECT_EQ(c.top, update.top);
    EXPECT_EQ(0, BusTrack_UpdateAllSurroundPans(view, 0));
    int shown = 0;
    for (int row = 2; row <= 5; ++row)
        shown += Empty(Find(row, BUSHP_SURROUNDPAN)) ? 0 : 1;
    EXPECT_GE(shown, 2);
    // With the second argument set, each control in sight is repainted although none has moved, so
    // the result equals the number found by the hit test.
    EXPECT_EQ(shown, BusTrack_UpdateAllSurroundPans(view, 1)) << "forced: every bus shown";
    // A picture of the headers in 5.1.
    frametest::ViewPicture picture(view);
    picture.Paint();
    const POINT puck = SurroundPan_PointOfPos(c, 0, 0.5);
    // The puck stands at (0, 0.5), the depth set above. It is compared with a spot near the bottom
    // left of the field, far from the puck.
    EXPECT_NE(picture.At(puck.x, puck.y), picture.At(c.left + 6, c.bottom - 8)) << "the puck shows";
    picture.Shot("TOVIN_SURROUND_PAN_SHOT");
}

TEST_F(SurroundBusHeaders, ABusShowsItsSurroundKeyframesUnderItsLaneAndTheyDragAsOneStep)
{
    tTRACKVIEW* view = View();
    CBusTrackRow* bus = BusTrack_GetRow(project_, 2, 1);
    ASSERT_NE(nullptr, bus);
    EXPECT_EQ(0, BusSurround_GetLaneCount(view, 2)) << "no points, no rows";
    {
        CProjectLock hold(project_, 1);
        // The points are at 0 and 4 s. Pan and depth both get this curve, so that their points
        // pair up as positions.
        const tNKENVELOPE_PT x[2] = {{0, 0.0f, ENVCURVE_LINEAR, {}, 0, 0}, {4 * 10000000LL, 0.5f, 0, {}, 0, 0}};
        const tNKENVELOPE_PT one[1] = {{0, 0.5f, 0, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&bus->m_envelopes, 0, ENVSET_SPAN_TRACK, -1, 1, 0, ENVKIND_PAN, 2, x));
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&bus->m_envelopes, 0, ENVSET_SPAN_TRACK, -1, 1, 0,
                                                      ENVKIND_SURROUNDPAN, 2, x));
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&bus->m_envelopes, 0, ENVSET_SPAN_TRACK, 0, 1, 0, ENVKIND_CENTER, 1, one));
        ASSERT_EQ(NK_S_OK,
                  EnvelopeSet_CreateEnvelope(&bus->m_envelopes, 0, ENVSET_SPAN_TRACK, 0, 1, 0, ENVKIND_SMOOTHNESS, 1, one));
    }
    // Twenty seconds are in view, so that 2, 4 and 6 s, where the mouse goes below, all have a
    // place on the screen.
    TrackView_SetVisibleRange(view, 0, 20 * 10000000LL, 0);
    bus->m_nHeight = 100;
    BusTrack_SetVerticalRange(view, 0, view->busRows.span, 0);
    Paint();
    // Four envelopes but three lanes, since pan and depth share one.
    EXPECT_EQ(3, BusSurround_GetLaneCount(view, 2));
    EXPECT_EQ(0, BusSurround_GetLaneCount(view, 1)) << "the master";
    // Collapsed: one lane under the row's envelope lane; the keyframe button opens the three.
    BusTrack_LayoutRows(view);
    const tBUSROWRECT* rr = BusTrack_GetRowRect(view, 2);
    const int collapsed = rr->full.bottom - rr->full.top;
    EXPECT_EQ(KeyframeStrip_GetRowHeight(0), collapsed);
    const RECT button = Find(2, BUSCMD_KEYFRAMES);
    ASSERT_FALSE(Empty(button));
    Mouse(WM_LBUTTONDOWN, button.left + 1, button.top + 1, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, button.left + 1, button.top + 1);
    Paint();
    EXPECT_TRUE(BusSurround_IsExpanded(view, 2));
    BusTrack_LayoutRows(view);
    // The rectangle is asked for again after the layout, since opening the lanes changed the row.
    // Three full rows and one extra pixel make up its height.
    rr = BusTrack_GetRowRect(view, 2);
    EXPECT_EQ(3 * KeyframeStrip_GetRowHeight(1) + 1, rr->full.bottom - rr->full.top);
    // The position row's second keyframe at 4 s, dragged to 6 s: both coordinates, one step.
    const int y = rr->full.top + KeyframeStrip_GetRowHeight(1) / 2;
    const int x4 = TrackView_TimeToX(view, 4 * 10000000LL), x6 = TrackView_TimeToX(view, 6 * 10000000LL);
    // The low 16 bits of the hit hold the part together with the kind of thing hit in it. This
    // proves that the keyframe is under the mouse before the drag begins.
    EXPECT_EQ((uint32_t)BUSP_KEYFRAMES | (uint32_t)BSKEY_KEYFRAME, TrackView_HitTest(view, x4, y) & 0xffff);
    const uint32_t steps = UndoCount();
    Drag(x4, y, x6, y);
    int64_t t = 0;
    {
        CProjectLock hold(project_, 0);
        // Reads point 1 of row 0, the position row. Its time must equal the depth envelope's
        // exactly, for otherwise only one coordinate was moved.
        SurroundRow_GetPoint(&bus->m_envelopes, 0, 1, nullptr, &t, nullptr, nullptr);
        EXPECT_EQ(Envelope_Points(EnvelopeSet_Find(&bus->m_envelopes, ENVKIND_SURROUNDPAN))[1].nTime, t);
    }
    EXPECT_NEAR(6 * 10000000LL, t, TrackView_PixelsToDuration(view, 1));
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(73, TopKind()) << "Move Keyframe";
    // A double-click on the centre row adds a keyframe there.
    const int yc = rr->full.top + KeyframeStrip_GetRowHeight(1) * 3 / 2;
    Mouse(WM_LBUTTONDBLCLK, TrackView_TimeToX(view, 2 * 10000000LL), yc, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, TrackView_TimeToX(view, 2 * 10000000LL), yc);
    Flush();
    {
        CProjectLock hold(project_, 0);
        // Row 1 is the centre level, which began with a single point.
        EXPECT_EQ(2, SurroundRow_GetPointCount(&bus->m_envelopes, 1));
    }
    EXPECT_EQ(steps + 2, UndoCount());
    // A double-click on a keyframe opens the Surround Panner on the bus, and moves nothing.
    Sleep(GetDoubleClickTime() + 20);
    // The position keyframe was dragged to this spot. On a keyframe the double-click opens the
    // panner, where on an empty part of a lane it would insert one, so the undo count must stay
    // the same.
    Mouse(WM_LBUTTONDBLCLK, x6, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x6, y);
    Flush();
    ASSERT_NE(nullptr, SurroundPanner_GetTarget());
    EXPECT_EQ(BusTrack_GetStripForRow(project_, 2, 1), SurroundPanner_GetTarget()->target);
    EXPECT_EQ(steps + 2, UndoCount());
    // With the panner already open this call closes it, as the check below shows, so no window is
    // left for later tests.
    SurroundPanner_Show(frame_, 1);
    Flush();
    EXPECT_EQ(nullptr, SurroundPanner_GetWindow());
    // The button, now at the top of the lanes, closes them again.
    Sleep(GetDoubleClickTime() + 20);
    // Searched for again, because the button moved when the lanes were opened.
    const RECT close = Find(2, BUSCMD_KEYFRAMES);
    ASSERT_FALSE(Empty(close));
    EXPECT_GE(close.top, rr->full.top - 1);
    Mouse(WM_LBUTTONDOWN, close.left + 1, close.top + 1, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, close.left + 1, close.top + 1);
    EXPECT_FALSE(BusSurround_IsExpanded(view, 2));
}

} // namespace
