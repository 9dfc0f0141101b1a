/*
 * Records a time shift with Ripple_Record, carries it out with Ripple_Apply or Ripple_ApplyByMode,
 * and compares where events, markers and envelope points end up. Most cases start from the
 * fixture's small layout and read it back in whole seconds. A recorded ripple waits in the project
 * until it is applied, so the record comes first and the pending state is checked too.
 * Event_ShuffleToTime and Project_InsertTime are called without a record. Preferences are global,
 * so teardown puts the defaults back.
 */
#include "model_fixture.h"

#include "include/prefs.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event_groups.h"
#include "model/markers.h"
#include "model/ripple.h"

#include <cwchar>
#include <vector>

namespace {

// One second in the model's time units, so 12 * kS is 120000000. The tables below hold seconds and
// are scaled by this.
constexpr int64_t kS = 10000000;

class RippleTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Build();
    }
    // A fresh project with the layout.
    void Rebuild()
    {
        // Tracks, events and markers go with the project, so pointers taken before this call must
        // not be used after it. Build sets the fixture's own again.
        Project_Destroy(project);
        project = Project_Create();
        Build();
    }
    // Track a holds 0 to 5 s and 12 to 15 s, track b 15 to 17 s. A ripple at 10 s thus falls in
    // the gap on a, behind a0 and ahead of a1.
    void Build()
    {
        a = AddTrack(TRACKTYPE_AUDIO);
        b = AddTrack(TRACKTYPE_AUDIO);
        a0 = AddEvent(a, 0, 5 * kS);
        a1 = AddEvent(a, 12 * kS, 3 * kS);
        b0 = AddEvent(b, 15 * kS, 2 * kS);
        m0 = AddMarker(11 * kS);
        m1 = AddMarker(20 * kS);
    }
    void TearDown() override
    {
        g_Prefs = g_DefaultPrefs;
        ModelTest::TearDown();
    }
    _nkmarker* AddMarker(int64_t pos)
    {
        void* block = nullptr;
        EXPECT_EQ(NK_S_OK, NkList_AllocItem(project->pMarkers, sizeof(_nkmarker), &block));
        NkList_InsertList(project->pMarkers, -1, nullptr, -1);
        static_cast<_nkmarker*>(block)->nPosition = pos;
        return static_cast<_nkmarker*>(block);
    }
    // The order is a0, a1, b0, m0, m1. Division drops fractions, so a start at 10.9 s would still
    // read as 10.
    std::vector<int64_t> Starts()
    {
        return {a0->nStart / kS, a1->nStart / kS, b0->nStart / kS, m0->nPosition / kS, m1->nPosition / kS};
    }
    tTRACK *a = nullptr, *b = nullptr;
    tEVENT *a0 = nullptr, *a1 = nullptr, *b0 = nullptr;
    _nkmarker *m0 = nullptr, *m1 = nullptr;
};

// Deleting 2 s at 10 s on track a, applied in each mode.
TEST_F(RippleTest, EachModeMovesWhatItCovers)
{
    // Where markers follow, m0 shows the lower bound: 11 s less 2 s would be 9 s, before the
    // ripple's start, so it stops at 10 s, while m1 goes from 20 s to 18 s.
    struct Row {
        uint32_t mode;
        bool selectB;
        std::vector<int64_t> starts;
    } rows[] = {
        {3, false, {0, 10, 15, 11, 20}},   // affected tracks
        {5, false, {0, 10, 15, 10, 18}},   // affected tracks, markers and regions
        {2, false, {0, 10, 13, 10, 18}},   // all tracks, markers and regions
        {1, false, {0, 12, 13, 11, 20}},   // one track: b
        {4, true, {0, 12, 13, 11, 20}},    // selected tracks
    };
    for (const Row& r : rows) {
        Rebuild();
        if (r.selectB)
            b->dwFlags |= TRKF_SELECTED;
        ASSERT_EQ(NK_S_OK, Ripple_Record(project, a, 10 * kS, 10 * kS, -2 * kS, 0, 0, 1));
        int64_t time = 0, amount = 0;
        ASSERT_TRUE(Ripple_GetPending(project, &time, &amount));
        EXPECT_EQ(-2 * kS, amount);
        // The id given is b's although the ripple was recorded on a. Only mode 1 goes by it: b0
        // moves from 15 s to 13 s and a1 stays at 12 s.
        ASSERT_EQ(NK_S_OK, Ripple_Apply(project, static_cast<int32_t>(b->dwId), r.mode | RIPPLEF_APPLY_CLEAR, -1));
        EXPECT_EQ(r.starts, Starts()) << "mode " << r.mode;
        EXPECT_FALSE(Ripple_GetPending(project, nullptr, nullptr));
    }
}

// Affected-track ripples over a table of layouts (times in seconds).
TEST_F(RippleTest, LayoutsOfOneTrack)
{
    // In row two the event from 8 s to 12 s starts before the ripple and keeps its place, while 14
    // s becomes 12 s. In row four 1 s less 3 s is below zero and becomes 0, while 6 s becomes 3 s.
    struct Row {
        std::vector<std::pair<int64_t, int64_t>> events;   // start, length
        int64_t at, amount;
        std::vector<int64_t> starts;
    } rows[] = {
        {{{0, 5}, {12, 3}}, 10, -2, {0, 10}},              // closing time after a gap
        {{{8, 4}, {14, 2}}, 10, -2, {8, 12}},              // an event across the start stays
        {{{0, 5}, {5, 5}, {10, 5}}, 5, 3, {0, 8, 13}},     // inserting time moves everything from the start
        {{{1, 4}, {6, 1}}, 1, -3, {0, 3}},                 // the first is cut at 0, the second follows
        {{{20, 1}}, 30, -5, {20}},                         // nothing after the start
    };
    for (const Row& r : rows) {
        Rebuild();
        tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
        std::vector<tEVENT*> evs;
        for (auto [start, length] : r.events)
            evs.push_back(AddEvent(t, start * kS, length * kS));
        ASSERT_EQ(NK_S_OK, Ripple_Record(project, t, r.at * kS, r.at * kS, r.amount * kS, 0, 0, 1));
        ASSERT_EQ(NK_S_OK, Ripple_Apply(project, -1, 3 | RIPPLEF_APPLY_CLEAR, -1));
        std::vector<int64_t> starts;
        for (tEVENT* e : evs)
            starts.push_back(e->nStart / kS);
        EXPECT_EQ(r.starts, starts) << "ripple of " << r.amount << " s at " << r.at << " s";
        EXPECT_EQ((std::vector<int64_t>{0, 12, 15, 11, 20}), Starts()) << "the other tracks stay";
    }
}

TEST_F(RippleTest, UnknownModesAndNothingPending)
{
    EXPECT_EQ(NK_S_FALSE, Ripple_Apply(project, -1, 3, -1));
    Ripple_Record(project, a, 10 * kS, 10 * kS, -2 * kS, 0, 0, 1);
    for (uint32_t mode : {0u, 6u, 7u})
        EXPECT_EQ(NK_E_NOTIMPL, Ripple_Apply(project, -1, mode, -1));
    EXPECT_EQ((std::vector<int64_t>{0, 12, 15, 11, 20}), Starts());
}

TEST_F(RippleTest, AnEventPushedBeforeZeroKeepsItsEnd)
{
    tEVENT* e = AddEvent(b, kS, 4 * kS);
    // The event runs from 1 s to 5 s. Shifted by -2 s it would run from -1 s to 3 s; the start is
    // held at 0 and the length drops to 3 s.
    Ripple_Record(project, b, 0, 0, -2 * kS, 0, 0, 1);
    ASSERT_EQ(NK_S_OK, Ripple_Apply(project, -1, 3, -1));
    EXPECT_EQ(0, e->nStart);
    EXPECT_EQ(3 * kS, e->nLength);
}

TEST_F(RippleTest, GroupMatesPullTheirTracksInUnlessTheTimelockIsDefeated)
{
    tEVENTGROUP* g = nullptr;
    ASSERT_EQ(NK_S_OK, EventGroup_Create(project, 3, &g, nullptr));
    EventGroup_AddEvent(project, g, a1);
    EventGroup_AddEvent(project, g, b0);
    g_Prefs.autoExecutePostEditRipple = 1;
    g_Prefs.defeatGroupTimelock = 1;
    Ripple_Record(project, a, 10 * kS, 10 * kS, -2 * kS, 0, 0, 1);
    ASSERT_EQ(NK_S_OK, Ripple_ApplyByMode(project, 0));
    EXPECT_EQ((std::vector<int64_t>{0, 10, 15, 11, 20}), Starts());
    g_Prefs.defeatGroupTimelock = 0;
    // a1 starts at 10 s after the first ripple, so this one at 9 s still catches it: a1 goes to 9
    // s and its group mate b0 from 15 s to 14 s.
    Ripple_Record(project, a, 9 * kS, 9 * kS, -1 * kS, 0, 0, 1);
    ASSERT_EQ(NK_S_OK, Ripple_ApplyByMode(project, 0));
    EXPECT_EQ((std::vector<int64_t>{0, 9, 14, 11, 20}), Starts()) << "b's grouped event moved with a's";
}

TEST_F(RippleTest, LockedEventsStayAndEnvelopePointsFollow)
{
    a1->dwFlags |= EVF_LOCK;
    tNKENVELOPE_PT p[3] = {};
    p[1].nTime = 13 * kS;
    p[2].nTime = 16 * kS;
    {
        CProjectLock lock(project, 1);
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&b->envelopes, 0, ENVSET_SPAN_TRACK, 0, 2, 1, 0, 3, p));
    }
    Ripple_Record(project, a, 10 * kS, 10 * kS, -2 * kS, 0, 0, 1);
    ASSERT_EQ(NK_E_INVALIDARG, Ripple_AddMovableEvent(project, nullptr));
    EXPECT_EQ(NK_S_FALSE, Ripple_AddMovableEvent(project, a1)) << "a locked event is never made to follow";
    ASSERT_EQ(NK_S_OK, Ripple_Apply(project, -1, 2, -1));
    EXPECT_EQ((std::vector<int64_t>{0, 12, 13, 10, 18}), Starts());
    tENVELOPE* e = EnvelopeSet_Find(&b->envelopes, 0);
    EXPECT_EQ(11 * kS, Envelope_Points(e)[1].nTime);
    EXPECT_EQ(14 * kS, Envelope_Points(e)[2].nTime);
}

TEST_F(RippleTest, RecordsExtendAndTheAutomaticRippleFollowsItsPreferences)
{
    Ripple_Record(project, a, 10 * kS, 12 * kS, -2 * kS, 0, 0, 0);
    Ripple_Record(project, a, 8 * kS, 12 * kS, -1 * kS, 0, 2, 0);
    // The second record decides the amount: it is -1 s, not the sum of -3 s, and the start is the
    // earlier 8 s.
    EXPECT_EQ(8 * kS, project->ripple.nStart);
    EXPECT_EQ(-1 * kS, project->ripple.nAmount);
    EXPECT_EQ(NK_S_OK, Ripple_ApplyByMode(project, 0)) << "off by default";
    g_Prefs.autoExecutePostEditRipple = 1;
    g_Prefs.autoExecutePostEditRippleCommand = 32195;
    EXPECT_EQ(3, Ripple_ApplyByMode(project, 0));
    EXPECT_TRUE(Ripple_GetPending(project, nullptr, nullptr));
    // Only a near miss snaps: 5 units short of 10000000 is pulled up to it, 10 units short is left
    // alone.
    EXPECT_EQ(10000000, Time_SnapToFrame(9999995, 10.0));
    EXPECT_EQ(9999990, Time_SnapToFrame(9999990, 10.0));
}

TEST_F(RippleTest, ShuffleSwapsAnEventWithTheOnesBetween)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* x = AddEvent(t, 0, 10 * kS);
    tEVENT* y = AddEvent(t, 10 * kS, 10 * kS);
    tEVENT* z = AddEvent(t, 20 * kS, 10 * kS);
    for (tEVENT* e : {x, y, z})
        Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
    // NK_S_FALSE is the result when events did move. y and z each close up by the 10 s that x
    // leaves, and x lands at 20 s, right behind them.
    ASSERT_EQ(NK_S_FALSE, Event_ShuffleToTime(project, x, 25 * kS, 0));
    EXPECT_EQ((std::vector<int64_t>{20, 0, 10}), (std::vector<int64_t>{x->nStart / kS, y->nStart / kS, z->nStart / kS}));
    // Going back, 5 s lies in y, now from 0 s to 10 s, so x takes 0 s and y and z each move up by
    // 10 s.
    ASSERT_EQ(NK_S_FALSE, Event_ShuffleToTime(project, x, 5 * kS, 0));
    EXPECT_EQ((std::vector<int64_t>{0, 10, 20}), (std::vector<int64_t>{x->nStart / kS, y->nStart / kS, z->nStart / kS}));
    EXPECT_EQ(NK_S_OK, Event_ShuffleToTime(project, x, 45 * kS, 0)) << "a gap: nothing moves";
    EXPECT_FALSE(Ripple_GetPending(project, nullptr, nullptr));
}

}  // namespace

// Insert Time at 13 s for 4 s: the event across the time is cut there and its right part moves with
// everything after it; a locked event stays; markers follow only when asked; envelope points follow
// when asked.
TEST_F(RippleTest, InsertTimeCutsAcrossTheTimeAndMovesWhatFollows)
{
    struct Row {
        const char* label;
        bool lockB;
        int markers, envelopes;
        std::vector<int64_t> starts;   // a0, a1, b0, m0, m1
        int64_t pointAfter;
    } rows[] = {
        {"markers and envelopes follow", false, 1, 1, {0, 12, 19, 11, 24}, 20},
        {"markers stay", false, 0, 1, {0, 12, 19, 11, 20}, 20},
        {"envelopes stay, locked event stays", true, 1, 0, {0, 12, 15, 11, 24}, 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Rebuild();
        if (r.lockB)
            b0->dwFlags |= EVF_LOCK;
        tNKENVELOPE_PT p[2] = {};
        p[1].nTime = 16 * kS;
        {
            CProjectLock lock(project, 1);
            ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&b->envelopes, 0, ENVSET_SPAN_TRACK, 0, 2, 1, 0, 2, p));
        }
        ASSERT_EQ(NK_S_OK, Project_InsertTime(project, 13 * kS, 4 * kS, r.markers, r.envelopes));
        EXPECT_EQ(r.starts, Starts());
        // a1 (12 s to 15 s) was cut at 13 s: its right part now starts at 17 s and ends at 19 s.
        ASSERT_EQ(3, Track_GetEventCount(a));
        EXPECT_EQ(kS, a1->nLength);
        // The cut-off part is a new event that Starts() does not list, so it is fetched by index,
        // after a0 and a1.
        tEVENT* right = Track_GetEvent(a, 2);
        EXPECT_EQ(17 * kS, right->nStart);
        EXPECT_EQ(2 * kS, right->nLength);
        EXPECT_EQ(r.pointAfter * kS, Envelope_Points(EnvelopeSet_Find(&b->envelopes, 0))[1].nTime);
        EXPECT_FALSE(Project_HoldsLock(project, 1));
    }
    // Nothing to insert, or an amount that cannot be, changes nothing.
    Rebuild();
    // Zero time gives a success code, while a negative amount or a negative time is an error.
    EXPECT_EQ(NK_S_FALSE, Project_InsertTime(project, 13 * kS, 0, 1, 1));
    EXPECT_EQ(NK_E_INVALIDARG, Project_InsertTime(project, 13 * kS, -kS, 1, 1));
    EXPECT_EQ(NK_E_INVALIDARG, Project_InsertTime(project, -1, kS, 1, 1));
    EXPECT_EQ((std::vector<int64_t>{0, 12, 15, 11, 20}), Starts());
}
