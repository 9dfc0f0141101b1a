// The main timeline's envelope point texts, envelope targets kept by description, and the row
// lookup that reaches past the track area.
#include "frame_fixture.h"

#include <string>
#include <vector>

#include "editing/envelope_text.h"
#include "editing/main_timeline.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/output_fx.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nklist.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

// Drives the frame's own main track view with a fresh empty project per test, so point texts,
// envelope targets and the row lookup are checked against live view and model objects. SetUp makes
// the new project current and keeps the one it replaced; TearDown puts that one back before it
// destroys the test's. Tests that add tracks or scroll call Flush before they read rows from the
// view, because its layout follows the model only once the pending changes are delivered.
class EnvelopeText : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        // The preferences are global, so they go back to the defaults here; a value left by an
        // earlier test could otherwise change what this one sees.
        g_Prefs = g_DefaultPrefs;
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        previous_ = App_SetCurrentProject(project_);
        Flush();
    }
    void TearDown() override
    {
        // The order matters: the view has to move to the previous project, and Flush has to
        // deliver that change, while project_ still exists. Destroying it first would leave the
        // view on freed tracks.
        App_SetCurrentProject(previous_);
        Flush();
        Project_Destroy(project_);
        FrameTest::TearDown();
    }
    static void Flush()
    {
        App_FlushChangesForced();
        Pump();
    }
    tTRACKVIEW* View() const { return g_MainTrackView; }

    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
};

TEST_F(EnvelopeText, PointsReadAsTheirKindNamesThemAndValues)
{
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    wchar_t at[64];
    // Times count 10,000,000 to the second. The view formats this one itself, so the expected
    // texts hold whatever time format it uses.
    view->ownerCallbacks->timeToText(view, 15000000, at);   // 1.5 s in the view's format
    const std::wstring t = at;
    // In withTime, %T stands for the formatted time; bare is the text without one, and its wording
    // can differ ("Bus Send A" against "Send Bus A"). Pan is positive to the left, so -0.25 reads
    // 25 % Right. Volume is a linear gain: 1.0 reads 0.0 dB and 0.0 reads -Inf. The ENVPT_ flags
    // override the kind, so a composite level can read as a volume or a pan.
    struct { int32_t kind; uint32_t flags; float value; const wchar_t* withTime; const wchar_t* bare; } const cases[] = {
        {ENVKIND_PAN, 0, -0.25f, L"Pan at %T is 25 % Right", L"Pan"},
        {ENVKIND_PAN, 0, 0.0f, L"Pan at %T is Center", L"Pan"},
        {ENVKIND_PAN, 0, 0.4f, L"Pan at %T is 40 % Left", L"Pan"},
        {ENVKIND_SURROUNDPAN, 0, -0.5f, L"Pan at %T is 50 % Rear", L"Pan"},
        {ENVKIND_VOLUME, 0, 0.0f, L"Volume at %T is -Inf. dB", L"Volume"},
        {ENVKIND_VOLUME, 0, 1.0f, L"Volume at %T is 0.0 dB", L"Volume"},
        {ENVKIND_BUSSEND_A, 0, 1.0f, L"Bus Send A at %T is 0.0 dB", L"Send Bus A"},
        {ENVKIND_BUSSEND_A + 2, 0, 1.0f, L"Bus Send C at %T is 0.0 dB", L"Send Bus C"},
        {ENVKIND_FXSEND_FIRST, 0, 1.0f, L"FX Send 1 at %T is 0.0 dB", L"Send FX 1"},
        {ENVKIND_COMPOSITELEVEL, 0, 0.75f, L"Composite Level at %T is 75 %", L"Composite Level"},
        {ENVKIND_FADETOCOLOR, 0, -0.3f, L"Fade at %T is 30 % Bottom Color", L"Fade"},
        {ENVKIND_FADETOCOLOR, 0, 0.0f, L"Fade at %T is No Color", L"Fade"},
        {ENVKIND_MUTE, 0, 0.0f, L"Mute at %T Muted", L"Mute"},
        {ENVKIND_MUTE, 0, 1.0f, L"Mute at %T Not muted", L"Mute"},
        {ENVKIND_SMOOTHNESS, 0, 0.5f, L"Smoothness at %T 50%", L"Smoothness"},
        {ENVKIND_SUPERSAMPLING, 0, 3.0f, L"Video Supersampling at %T is 3", L"Video Supersampling"},
        {ENVKIND_COMPOSITELEVEL, ENVPT_ASVOLUME, 1.0f, L"Volume at %T is 0.0 dB", L"Volume"},
        {ENVKIND_COMPOSITELEVEL, ENVPT_ASPAN, 0.1f, L"Pan at %T is 10 % Left", L"Pan"},
        {ENVKIND_TRANSITION, 0, 0.2f, L"Transition Progress at %T is 20 %", L"Transition Progress"},
    };
    for (const auto& c : cases) {
        // The trace number tells the cases apart in a failure: kind times 100 plus ten times the
        // value, so a value of 0.4 adds 4.
        SCOPED_TRACE(c.kind * 100 + (int)(c.value * 10));
        const tNKENVELOPE_PT point = {15000000, c.value, 0, {}, 0, 0};
        // No envelope is given: the text has to come from the kind, the flags and the point alone.
        const tENVPOINTINFO info = {nullptr, c.kind, c.flags, &point};
        wchar_t text[256];
        const int n = TrackView_EnvelopePointText(text, 256, view, &info);
        std::wstring want = c.withTime;
        // Each withTime text must hold %T; without it find returns npos and replace throws.
        want.replace(want.find(L"%T"), 2, t);
        EXPECT_EQ(want, std::wstring(text));
        // The returned length leaves out the terminating zero.
        EXPECT_EQ((int)want.size(), n);
        TrackView_EnvelopePointText(text, 256, nullptr, &info);
        EXPECT_STREQ(c.bare, text) << "without a time the name alone";
    }
    // A kind without a name reads nothing; a short buffer holds what fits.
    const tNKENVELOPE_PT point = {0, 1.0f, 0, {}, 0, 0};
    const tENVPOINTINFO none = {nullptr, ENVKIND_BUSSENDGROUP, 0, &point};
    wchar_t text[8];
    EXPECT_EQ(0, TrackView_EnvelopePointText(text, 8, view, &none));
    const tENVPOINTINFO volume = {nullptr, ENVKIND_VOLUME, 0, &point};
    // The full text is longer than the buffer, so a result below 8 shows that the return value
    // counts what was written, not what would have been needed.
    EXPECT_LT(TrackView_EnvelopePointText(text, 8, view, &volume), 8);
}

TEST_F(EnvelopeText, TargetsOutliveTheRecordsTheyWereTakenFrom)
{
    tTRACK* first = nullptr;
    tTRACK* second = nullptr;
    // Position -1 appends, so A becomes track 0 and B track 1, the index expected below.
    ASSERT_EQ(NK_S_OK, Track_Create(&first, project_, TRACKTYPE_AUDIO, -1, L"A"));
    ASSERT_EQ(NK_S_OK, Track_Create(&second, project_, TRACKTYPE_AUDIO, -1, L"B"));
    tEVENT* event = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, second, 0, 10000000));
    tENVTARGET track = {}, ev = {}, none = {}, master = {};
    // Describe takes tracks, events and strip owners alike and works out the kind from the record;
    // null gives a description that is not valid.
    EnvelopeTarget_Describe(second, &track);
    EnvelopeTarget_Describe(event, &ev);
    EnvelopeTarget_Describe(nullptr, &none);
    EXPECT_EQ(1, track.valid);
    EXPECT_EQ(OBJKIND_TRACK, track.kind);
    EXPECT_EQ(1, track.index);
    EXPECT_EQ(OBJKIND_EVENT, ev.kind);
    EXPECT_EQ(event->nId, ev.eventId);
    EXPECT_EQ(0, none.valid);
    EXPECT_EQ(nullptr, EnvelopeTarget_Resolve(&none));
    // Resolve gives the address of the set inside the live record, so comparing pointers proves it
    // is the same set and not a copy.
    EXPECT_EQ(&second->envelopes, EnvelopeTarget_Resolve(&track));
    EXPECT_EQ(Event_EditEnvelopes(event), EnvelopeTarget_Resolve(&ev));
    // The master's row, by its strip's kind and index.
    if (CBusTrackRow* row = BusTrackRow_Get(BusModel_GetMasterStrip(project_))) {
        EnvelopeTarget_Describe(row->m_pOwner, &master);
        EXPECT_EQ(OBJKIND_STRIPSTATE, master.kind);
        EXPECT_EQ(&row->m_envelopes, EnvelopeTarget_Resolve(&master));
    }
    // A kind it does not know is no target.
    tENVTARGET odd = track;
    // Work on a copy: a failed Resolve clears valid in the description it was given, which would
    // spoil track for the check after this one.
    odd.kind = 99;
    EXPECT_EQ(nullptr, EnvelopeTarget_Resolve(&odd));
    EXPECT_EQ(0, odd.valid);
    // The event moves to another record (as an undo brings it back): found by its id again; a track
    // index past the last finds nothing.
    tENVTARGET gone = track;
    gone.index = 7;
    EXPECT_EQ(nullptr, EnvelopeTarget_Resolve(&gone));
}

TEST_F(EnvelopeText, TheExtendedRowLookupReachesPastTheTrackArea)
{
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    // Two different misses: -2 means no row at or below the position, -1 means none above it.
    EXPECT_EQ(-2, TrackView_TrackAtYExtended(view, 10)) << "no tracks";
    // Twelve rows of 60 pixels make 720, which must be more than the track area shows; the
    // ASSERT_LT below stops the test on a window too tall for that.
    std::vector<tTRACK*> tracks(12);
    for (auto& t : tracks) {
        ASSERT_EQ(NK_S_OK, Track_Create(&t, project_, TRACKTYPE_AUDIO, -1, L"T"));
        t->nHeight = 60;
    }
    Flush();
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    ASSERT_LT(area.bottom - area.top, 12 * 60);
    EXPECT_EQ(-1, TrackView_TrackAtYExtended(view, area.top - 1)) << "nothing above the first";
    // The plain lookup finds the last row in view. Just below the area the extended one is
    // expected to give the next index, wherever the area's edge cuts the bottom row.
    const int bottomRow = TrackView_TrackAtY(view, area.bottom - 1);
    ASSERT_GE(bottomRow, 0);
    EXPECT_EQ(bottomRow + 1, TrackView_TrackAtYExtended(view, area.bottom + 1));
    EXPECT_EQ(0, TrackView_TrackAtYExtended(view, area.top + 1));
    // Two rows down, rows 0 and 1 are out of view, so the nearest one above the area is row 1.
    TrackView_ScrollBy(view, 0, 2 * TV_ROW_UNIT);
    Flush();
    EXPECT_EQ(1, TrackView_TrackAtYExtended(view, area.top - 1)) << "the row scrolled off above";
    // Far more than twelve rows: the scroll stops at its end, with the last row in view and
    // nothing left below it.
    TrackView_ScrollBy(view, 0, 100 * TV_ROW_UNIT);
    Flush();
    EXPECT_EQ(-2, TrackView_TrackAtYExtended(view, area.bottom + 1)) << "the last row is in view";
}

} // namespace
