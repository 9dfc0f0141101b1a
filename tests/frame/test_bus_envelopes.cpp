// Envelopes on the bus-track rows: the rows' hit test names an envelope's points and lines, a drag
// moves a point as one undo step of the strip, the lanes' menus and the Envelope tool's band work
// there as on the tracks.
#include "bus_rows_fixture.h"
#include "clipboard_helpers.h"
#include "../media/media_fixtures.h"

#include <vector>

#include "editing/clip_stream.h"
#include "editing/envelope_text.h"
#include "editing/event_menu.h"
#include "editing/main_timeline.h"
#include "editing/timeline_edits.h"
#include "editing/tools.h"
#include "include/prefs.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_edit.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/take.h"
#include "model/output_fx.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nkengine.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/bus_rows.h"
#include "tracks/envelope_lane.h"

namespace {

const int64_t kSecond = 10000000;

UINT s_MenuAnswer;
int s_MenuShown;

UINT AnswerMenu(HMENU, UINT, int, int, HWND)
{
    ++s_MenuShown;
    return s_MenuAnswer;
}

class BusEnvelopes : public BusRowsFrame {
protected:
    void SetUp() override
    {
        BusRowsFrame::SetUp();
        g_Prefs.enableSnapping = 0;
        g_Prefs.quantizeToFrames = 0;
        g_Prefs.busTrackRulerHeight = 200;
        master_ = BusTrack_GetRow(project_, 1, 1);
        ASSERT_NE(nullptr, master_);
        // The master's volume: points at 0, 2, 4 and 6 s.
        {
            CProjectLock hold(project_, 1);
            const tNKENVELOPE_PT points[4] = {{0, 1.0f, 1, {}, 0, 0},
                                              {2 * kSecond, 0.5f, 1, {}, 0, 0},
                                              {4 * kSecond, 1.0f, 1, {}, 0, 0},
                                              {6 * kSecond, 1.5f, 1, {}, 0, 0}};
            ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&master_->m_envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f,
                                                          1.0f, ENVKIND_VOLUME, 4, points));
        }
        for (int row = 1; row <= 3; ++row)
            if (CBusTrackRow* r = BusTrack_GetRow(project_, row, 1)) {
                r->m_nHeight = 60;
                r->m_bMinimised = 0;
            }
        Project_SetOutputFxLaneCollapsed(project_, 1);
        TrackView_Relayout(View());
        TrackView_SetVisibleRange(View(), 0, 20 * kSecond, 0);
        BusTrack_SetVerticalRange(View(), 0, View()->busRows.span, 0);
        Flush();
        Paint();
        saved_ = g_TrackViewTrackPopup;
        g_TrackViewTrackPopup = AnswerMenu;
        s_MenuAnswer = 0;
        s_MenuShown = 0;
    }

    void TearDown() override
    {
        g_TrackViewTrackPopup = saved_;
        BusRowsFrame::TearDown();
    }

    // The lane keeps where it was drawn: every pixel the tests use comes from the last paint.
    void Paint()
    {
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    tENVELOPESET* Set() { return &master_->m_envelopes; }
    tENVELOPE* Volume() { return EnvelopeSet_Find(Set(), ENVKIND_VOLUME); }
    POINT At(int point) { return EnvelopeSet_PointToPixel(Set(), Volume(), point, 1); }

    void Drag(int x0, int y0, int x1, int y1, WPARAM keys = 0)
    {
        Mouse(WM_LBUTTONDOWN, x0, y0, keys | MK_LBUTTON);
        for (int i = 1; i <= 4; ++i)
            Mouse(WM_MOUSEMOVE, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x1, y1, keys);
        Flush();
    }
    uint32_t Part(int x, int y)
    {
        TrackView_HitTest(View(), x, y);
        return View()->hitCode;
    }
    uint32_t UndoCount()
    {
        return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)));
    }

    CBusTrackRow* master_ = nullptr;
    UINT (*saved_)(HMENU, UINT, int, int, HWND) = nullptr;
};

TEST_F(BusEnvelopes, TheRowsHitTestNamesPointsAndLines)
{
    ASSERT_GT(Set()->rcLane.right, Set()->rcLane.left) << "the master's lane was drawn";
    const uint32_t pane = (uint32_t)TVP_BUSROWS << 16;
    const POINT p = At(1), q = At(2);
    const int midX = (p.x + q.x) / 2, midY = (p.y + q.y) / 2;
    struct Case {
        const char* label;
        int x, y;
        uint32_t part;
    } cases[] = {
        {"on a point", p.x, p.y, BUSP_ENVELOPE | 1},
        {"5 px left of a point still hits it", p.x + 5, p.y, BUSP_ENVELOPE | 1},
        {"on the line between two points", midX, midY, BUSP_ENVELOPE | 2},
        {"away from the line: the row", midX, Set()->rcLane.bottom - 2, BUSP_ROW},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pane | c.part, Part(c.x, c.y)) << c.label;
    g_Prefs.showTrackEnvelopes = 0;
    EXPECT_EQ(pane | BUSP_ROW, Part(p.x, p.y)) << "hidden envelopes are not hit";
}

TEST_F(BusEnvelopes, ADragMovesAPointAsOneUndoStepOfTheStrip)
{
    const POINT p = At(1);
    const uint32_t undo = UndoCount();
    Drag(p.x, p.y, p.x + 20, p.y - 10);
    const tNKENVELOPE_PT moved = Envelope_Points(Volume())[1];
    EXPECT_GT(moved.fValue, 0.5f);
    EXPECT_NEAR((double)(2 * kSecond + TrackView_PixelsToDuration(View(), 20)), (double)moved.nTime,
                (double)TrackView_PixelsToDuration(View(), 1));
    EXPECT_EQ(0, View()->mouseMode);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(0, Envelope_Points(Volume())[0].nTime) << "point 0 stays";
    // Undo puts the point back where it was.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    master_ = BusTrack_GetRow(project_, 1, 1);
    ASSERT_NE(nullptr, master_);
    ASSERT_NE(nullptr, Volume());
    EXPECT_EQ(2 * kSecond, Envelope_Points(Volume())[1].nTime);
    EXPECT_FLOAT_EQ(0.5f, Envelope_Points(Volume())[1].fValue);
    // A double-click on the line adds a point there.
    Paint();
    const POINT a = At(1), b = At(2);
    const int x = (a.x + b.x) / 2, y = (a.y + b.y) / 2;
    Mouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y, 0);
    Flush();
    EXPECT_EQ(5, Envelope_GetCount(Volume()));
}

TEST_F(BusEnvelopes, TheLanesMenuAndTheEnvelopeToolsBandWorkOnTheRows)
{
    // A right click on a point: the point menu, here its Delete.
    const POINT p = At(2);
    s_MenuAnswer = ID_ENVELOPE_DELETE_POINT;
    Mouse(WM_RBUTTONDOWN, p.x, p.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, p.x, p.y, 0);
    Flush();
    EXPECT_EQ(1, s_MenuShown);
    EXPECT_EQ(3, Envelope_GetCount(Volume()));
    EXPECT_EQ(Set(), TrackView_GetEnvelopeTarget(View(), 0)) << "the row's lane is the one edited";
    // With the Envelope tool a band across the row selects the points it encloses.
    TrackView_SelectTool(View(), TVT_ENVELOPE);
    Paint();
    const RECT lane = Set()->rcLane;
    ASSERT_LT(At(2).x, lane.right) << "6 s is in view";
    Sleep(GetDoubleClickTime() + 20);
    Drag(TrackView_TimeToX(View(), kSecond), lane.top + 2, TrackView_TimeToX(View(), 6 * kSecond + kSecond / 2),
         lane.bottom - 3);
    EXPECT_EQ(1u, Set()->dwSelFirst);
    EXPECT_EQ(2u, Set()->dwSelCount);
    // Without moving the band is a click: the cursor goes there.
    Sleep(GetDoubleClickTime() + 20);
    const int x = TrackView_TimeToX(View(), 3 * kSecond);
    Mouse(WM_LBUTTONDOWN, x, lane.bottom - 3, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, lane.bottom - 3, 0);
    Flush();
    EXPECT_NEAR((double)(3 * kSecond), (double)View()->cursor, (double)TrackView_PixelsToDuration(View(), 1));
    EXPECT_EQ(0, View()->mouseMode);
    TrackView_SelectTool(View(), TVT_NORMAL);
}

// The video output's row edits its envelopes too, as an undo step of the output's envelopes.
TEST_F(BusEnvelopes, TheVideoOutputsRowEditsItsEnvelopes)
{
    tENVELOPESET* output = Project_GetOutputFxEnvelopes(project_);
    ASSERT_NE(nullptr, output);
    {
        CProjectLock hold(project_, 1);
        const tNKENVELOPE_PT points[2] = {{0, 0.0f, 1, {}, 0, 0}, {3 * kSecond, 0.0f, 1, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(output, 0, ENVSET_SPAN_TRACK, 0.0f, 1.0f, 0.0f,
                                                      ENVKIND_MOTIONBLUR, 2, points));
    }
    Project_SetOutputFxLaneCollapsed(project_, 0);
    TrackView_Relayout(View());
    Paint();
    tENVELOPE* blur = EnvelopeSet_Find(output, ENVKIND_MOTIONBLUR);
    ASSERT_NE(nullptr, blur);
    ASSERT_GT(output->rcLane.bottom - output->rcLane.top, 20) << "the video row's lane was drawn";
    const POINT p = EnvelopeSet_PointToPixel(output, blur, 1, 1);
    EXPECT_EQ(((uint32_t)TVP_BUSROWS << 16) | BUSP_ENVELOPE | 1, Part(p.x, p.y));
    const uint32_t undo = UndoCount();
    Drag(p.x, p.y, p.x, p.y - 15);
    blur = EnvelopeSet_Find(Project_GetOutputFxEnvelopes(project_), ENVKIND_MOTIONBLUR);
    EXPECT_GT(Envelope_Points(blur)[1].fValue, 0.1f);
    EXPECT_NEAR((double)(3 * kSecond), (double)Envelope_Points(blur)[1].nTime,
                (double)TrackView_PixelsToDuration(View(), 1)) << "a drag straight up keeps its pixel's time";
    EXPECT_EQ(undo + 1, UndoCount());
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    blur = EnvelopeSet_Find(Project_GetOutputFxEnvelopes(project_), ENVKIND_MOTIONBLUR);
    ASSERT_NE(nullptr, blur);
    EXPECT_FLOAT_EQ(0.0f, Envelope_Points(blur)[1].fValue);
}

// The View menu's envelope kinds hide and show the bus rows' lanes as they do the tracks': the lane
// draws no hidden kind and its hit test does not name it; the video output's row follows its own
// kinds.
TEST_F(BusEnvelopes, TheViewMenusEnvelopeKindsHideTheBusLanesToo)
{
    const uint32_t pane = (uint32_t)TVP_BUSROWS << 16;
    const POINT p = At(1);
    ASSERT_EQ(pane | BUSP_ENVELOPE | 1, Part(p.x, p.y));
    const auto shown = [](tENVELOPE* e) { return e && !(e->dwFlags & ENVF_NOTSHOWN); };
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_ENVELOPE_TRACK_VOLUME, 0);
    Paint();
    EXPECT_FALSE(g_Prefs.trackEnvelopeMask & 0x1);
    EXPECT_FALSE(shown(Volume())) << "the master's volume is hidden";
    EXPECT_EQ(pane | BUSP_ROW, Part(p.x, p.y)) << "and not hit";
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_ENVELOPE_TRACK_VOLUME, 0);
    Paint();
    EXPECT_TRUE(shown(Volume()));
    EXPECT_EQ(pane | BUSP_ENVELOPE | 1, Part(p.x, p.y));
    // The video output's motion blur follows the video bus's kinds.
    tENVELOPESET* output = Project_GetOutputFxEnvelopes(project_);
    ASSERT_NE(nullptr, output);
    {
        CProjectLock hold(project_, 1);
        const tNKENVELOPE_PT points[2] = {{0, 0.0f, 1, {}, 0, 0}, {3 * kSecond, 0.5f, 1, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(output, 0, ENVSET_SPAN_TRACK, 0.0f, 1.0f, 0.0f,
                                                      ENVKIND_MOTIONBLUR, 2, points));
    }
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_ENVELOPE_MOTION_BLUR_AMOUNT, 0);
    Paint();
    EXPECT_FALSE(shown(EnvelopeSet_Find(output, ENVKIND_MOTIONBLUR)));
    EXPECT_TRUE(shown(Volume())) << "the other kinds stay";
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_ENVELOPE_MOTION_BLUR_AMOUNT, 0);
    Paint();
    EXPECT_TRUE(shown(EnvelopeSet_Find(output, ENVKIND_MOTIONBLUR)));
}

// Insert > Video Envelopes > Motion Blur Amount and Video Supersampling, from the frame's menu: the
// video bus row gets the envelope, and loses it again at the second command, whichever row has the
// focus among the tracks.
TEST_F(BusEnvelopes, TheInsertMenusVideoBusEnvelopesToggleOnTheVideoBusRow)
{
    tENVELOPESET* output = Project_GetOutputFxEnvelopes(project_);
    ASSERT_NE(nullptr, output);
    for (const auto& [id, kind] : {std::pair{ID_INSERT_VIDEO_ENVELOPES_MOTION_BLUR_AMOUNT, ENVKIND_MOTIONBLUR},
                                   std::pair{ID_INSERT_VIDEO_ENVELOPES_VIDEO_SUPERSAMPLING, ENVKIND_SUPERSAMPLING}}) {
        ASSERT_EQ(nullptr, EnvelopeSet_Find(output, kind)) << id;
        s_Boxes.clear();
        SendMessageW(frame_, WM_COMMAND, id, 0);
        Flush();
        output = Project_GetOutputFxEnvelopes(project_);
        EXPECT_NE(nullptr, EnvelopeSet_Find(output, kind)) << id;
        EXPECT_TRUE(s_Boxes.empty()) << id;
        SendMessageW(frame_, WM_COMMAND, id, 0);
        Flush();
        output = Project_GetOutputFxEnvelopes(project_);
        EXPECT_EQ(nullptr, EnvelopeSet_Find(output, kind)) << id;
    }
}

} // namespace

namespace {

std::vector<int64_t> PointTimes(const tENVELOPE* e)
{
    std::vector<int64_t> out;
    for (int i = 0; e && i < Envelope_GetCount(e); ++i)
        out.push_back(Envelope_Points(e)[i].nTime / kSecond);
    return out;
}

} // namespace

// Deleting the time from 1 s to 3 s on the timeline takes the bus rows' points with it, as it does
// the tracks' envelopes.
TEST_F(BusEnvelopes, ADeletedTimeRangeMovesTheBusRowsPoints)
{
    struct tCASE {
        const char* name;
        uint32_t lock, ripple;
        std::vector<int64_t> after;   // seconds
    } const cases[] = {
        {"locked, rippled: the point inside goes and the later ones close up", 1, 1, {0, 2, 4}},
        {"locked, not rippled: the point inside goes, the rest stay", 1, 0, {0, 4, 6}},
        {"not locked: the bus envelopes stay", 0, 1, {0, 2, 4, 6}},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.name);
        g_Prefs.lockEnvelopesToEvents = c.lock;
        g_Prefs.autoExecutePostEditRipple = c.ripple;
        g_Prefs.autoExecutePostEditRippleCommand = 32190;   // all tracks, markers and buses
        TrackView_SetSelectionEx(View(), 1 * kSecond, 2 * kSecond, 0);
        const uint32_t undo = UndoCount();
        SendMessageW(View()->hwnd, WM_CLEAR, 0, 0);   // Delete with the timeline focused
        Flush();
        EXPECT_EQ(c.after, PointTimes(Volume()));
        if (c.after.size() == 4)
            continue;
        EXPECT_LT(undo, UndoCount());
        // Undo gives the points back.
        while (UndoCount() > undo)
            ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
        Flush();
        master_ = BusTrack_GetRow(project_, 1, 1);
        ASSERT_NE(nullptr, master_);
        EXPECT_EQ((std::vector<int64_t>{0, 2, 4, 6}), PointTimes(Volume()));
    }
}

// Inserting two seconds at 1 s moves every later bus point two seconds later.
TEST_F(BusEnvelopes, InsertedTimeMovesTheBusRowsLaterPoints)
{
    g_Prefs.lockEnvelopesToEvents = 1;
    TrackView_InsertTime(View(), 1 * kSecond, 2 * kSecond);
    Flush();
    EXPECT_EQ((std::vector<int64_t>{0, 4, 6, 8}), PointTimes(Volume()));
}


// With envelopes locked to events, a time range cut takes the bus rows' and the video output's
// points in the range with the events, and a paste brings them back at the cursor in the same undo
// step: the automation survives a cut and paste, in this program and through another's copy.
TEST_F(BusEnvelopes, ACutTimeRangeTakesTheBusAndVideoOutputAutomationAlongForThePaste)
{
    g_Prefs.lockEnvelopesToEvents = 1;
    g_Prefs.autoExecutePostEditRipple = 0;
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_AUDIO, -1, L"Audio"));
    // An event of a WAV file, so that another program's copy has media to paste.
    fixtures::TempDir dir;
    fixtures::WavSpec wave;
    wave.channels = 1;
    wave.rate = 8000;
    wave.frames = 8000 * 10;
    const std::wstring wav = dir.Path(L"tone.wav");
    fixtures::WriteWav(wav, wave);
    tMEDIA* media = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, wav.c_str(), &media, 0, nullptr)));
    tEVENT* event = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, track, 0, 8 * kSecond));
    tTAKE source = {};
    source.nLength = 8 * kSecond;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, event, media, &source, 0, 1, 1));
    tENVELOPESET* output = Project_GetOutputFxEnvelopes(project_);
    {
        CProjectLock hold(project_, 1);
        const tNKENVELOPE_PT points[3] = {{0, 0.0f, 1, {}, 0, 0}, {2 * kSecond, 0.5f, 1, {}, 0, 0},
                                          {6 * kSecond, 0.0f, 1, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(output, 0, ENVSET_SPAN_TRACK, 0.0f, 1.0f, 0.0f,
                                                      ENVKIND_MOTIONBLUR, 3, points));
    }
    Project_UpdateLength(project_, 1, 0);
    Flush();
    auto masterAt = [this](int64_t t) {
        master_ = BusTrack_GetRow(project_, 1, 1);
        return master_ && Volume() && Envelope_HasPointAt(Volume(), t);
    };
    auto outputAt = [this](int64_t t) {
        const tENVELOPE* blur = EnvelopeSet_Find(Project_GetOutputFxEnvelopes(project_), ENVKIND_MOTIONBLUR);
        return blur && Envelope_HasPointAt(blur, t);
    };
    TrackView_DeselectAllEvents(View());
    TrackView_SetSelectionEx(View(), 1 * kSecond, 2 * kSecond, 0);
    SendMessageW(View()->hwnd, WM_CUT, 0, 0);
    Flush();
    EXPECT_FALSE(masterAt(2 * kSecond)) << "the cut takes the master's point in the range";
    EXPECT_FALSE(outputAt(2 * kSecond)) << "and the video output's";
    EXPECT_TRUE(masterAt(4 * kSecond));
    const std::vector<uint8_t> bytes = cliptest::Bytes(ClipStream_DataFormat());
    tCLIPHEADER header = {};
    ASSERT_GE(bytes.size(), sizeof(header));
    memcpy(&header, bytes.data(), sizeof(header));
    EXPECT_EQ(2, header.busRanges) << "the master's range and the video output's follow the items";
    // Pasted at 10 s: the points come back a second after it, one step with the event.
    TrackView_SetSelectionEx(View(), 10 * kSecond, 0, 0);
    const uint32_t undo = UndoCount();
    SendMessageW(View()->hwnd, WM_PASTE, 0, 0);
    Flush();
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_TRUE(masterAt(11 * kSecond));
    EXPECT_TRUE(outputAt(11 * kSecond));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    EXPECT_FALSE(masterAt(11 * kSecond)) << "undo takes them away with the event";
    EXPECT_FALSE(outputAt(11 * kSecond));
    // Another program's copy pastes them too; a copy whose count of bus ranges is forged changes
    // none of the bus rows.
    HWND owner = cliptest::ForeignCopy(bytes);
    Flush();
    TrackView_SetSelectionEx(View(), 7 * kSecond, 0, 0);
    SendMessageW(View()->hwnd, WM_PASTE, 0, 0);
    Flush();
    EXPECT_TRUE(masterAt(8 * kSecond));
    EXPECT_TRUE(outputAt(8 * kSecond));
    cliptest::DropForeign(owner);
    std::vector<uint8_t> forged = bytes;
    reinterpret_cast<tCLIPHEADER*>(forged.data())->busRanges = 5000;
    owner = cliptest::ForeignCopy(forged);
    Flush();
    const int before = Envelope_GetCount(Volume());
    TrackView_SetSelectionEx(View(), 9 * kSecond, 0, 0);
    SendMessageW(View()->hwnd, WM_PASTE, 0, 0);
    Flush();
    EXPECT_FALSE(masterAt(10 * kSecond));
    EXPECT_EQ(before, Envelope_GetCount(Volume()));
    cliptest::DropForeign(owner);
}
